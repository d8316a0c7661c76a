#!/usr/bin/env python3
"""Writes the hand-made seed corpus of each fuzz entry into fuzz/corpus/<entry>/.

The seeds are small, valid or nearly valid inputs of each reader, so the
fuzzer starts inside the formats instead of searching for them. Run it again
after changing a seed; the files it writes are committed.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
MARKER = 0x8877


def u16(text):
    return text.encode("utf-16-le")


def packet(request_id, code, body=b"", marker=MARKER, length=None):
    if length is None:
        length = len(body)
    return struct.pack("<9I", marker, request_id, code, 0, 0, 0, 0, 0, length) + body


def write(entry, name, data):
    folder = os.path.join(HERE, "corpus", entry)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


VERSION_REQ = u16('<request version="1"/>')
LIST_REQ = u16('<request version="1"><record type="RT_SIGNAL" groupid="g1" detail="true"/></request>')

MESSAGES = {
    "disk_full": (0x10903, '<message version="1"><record action="MESSAGE_DISKFREEBYTES_NOTENOUGH" detail="false" MsgSendLevel="0"/></message>'),
    "login": (0x10001, '<message version="1"><record action="MESSAGE_USER_LOGIN" detail="false" MsgSendLevel="2" type="RT_USER" '
              'oid="u1" name="Zo\u00eb" Section="" order="-1" kvmID="0"><client>127.0.0.1:4000</client>'
              '<time>2024-01-02 03:04:05</time><User-Agent>kvm-msg</User-Agent><oid>u1</oid><name>Zo\u00eb</name>'
              '<ip>127.0.0.1:4000</ip></record></message>'),
    "logout": (0x10002, '<message version="1"><record action="MESSAGE_USER_LOGOUT" detail="false" MsgSendLevel="0">'
               '<timelogout>2024-01-02 03:04:06</timelogout><reason>-3</reason></record></message>'),
    "delete_wall": (0x10103, '<message version="1"><record action="MESSAGE_DELETE_RESOURCE" detail="true" MsgSendLevel="0" groupid="g1">'
                    '<item type="RT_WALL" oid="w1" name="Wall" Section="" order="3" kvmID="9"/></record></message>'),
    "move": (0x10104, '<message version="1"><record action="MESSAGE_MOVE_RESOURCE" detail="false" MsgSendLevel="0" groupid="a" '
             'user="u" newgroupid="b"><item type="RT_LEDCELL" oid="x" name="cell" Section="" order="-1" kvmID="0"/></record></message>'),
    "refresh": (0x10105, '<message version="1"><record action="MESSAGE_REFRESH_GROUP_RESOURCE" detail="false" MsgSendLevel="0" '
                'type="RT_SIGNAL" groupid="g"/></message>'),
    "kvm": (0x10601, '<message version="1"><record><item action="1" seat="2"><param>x</param></item><item/></record></message>'),
}

# Indexes into the code table of MessageBodyFuzz.cpp.
MESSAGE_INDEX = {0x10001: 0, 0x10002: 1, 0x10103: 4, 0x10104: 5, 0x10105: 6, 0x10601: 24, 0x10903: 27}


def proc_packet(cmd, session, body=b"", msg=0, status=0, pack_len=None):
    """A packet of the test processor: 16-byte big-endian header, then the body."""
    if pack_len is None:
        pack_len = 16 + len(body)
    return struct.pack(">HHiIHH", 0xAA55, cmd, session, pack_len, msg, status) + body


def main():
    # --- wire_packets: first byte = arrivals and body limit (low 2 bits: 0, 16, 4096, 64 MiB).
    write("wire_packets", "version_request", b"\x03" + packet(7, 0x1001, VERSION_REQ))
    write("wire_packets", "three_with_keepalive", b"\x2b" + packet(11, 0x2001) + packet(0, 1) + packet(12, 0x2002, LIST_REQ))
    write("wire_packets", "tail_incomplete", b"\x07" + packet(1, 0x1001, VERSION_REQ) + packet(2, 0x1001, VERSION_REQ)[:50])
    write("wire_packets", "over_limit", b"\x01" + packet(3, 0x2001, b"ab" * 10) + packet(4, 0x2001, length=0xF0F0F0F0))
    write("wire_packets", "odd_body", b"\x02" + packet(5, 0x2003, b"<\x00r\x00/\x00>\x00!"))

    # --- xml_node: UTF-16LE text.
    write("xml_node", "request", LIST_REQ)
    write("xml_node", "record_fields", u16('<request version="2" id="9" detail="TRUE"><record><name>n &amp; m</name><id>0x10</id>'
                                           '<type>-1</type><x> +7</x><port>70000</port><level>300</level><enable>1</enable>'
                                           '<users><item>a</item><item>b</item></users><time>-5</time>'
                                           '<list><item x="3" flag="true"><name>i</name><id>2</id><children><item><name>c</name>'
                                           '</item></children></item><junk/><item/></list></record></request>'))
    write("xml_node", "cdata_text", u16('<response version="1"><![CDATA[<x>]]><record>t\u20ac\U0001F600</record></response>'))
    write("xml_node", "not_xml", u16("<request><record><item></request>"))

    # --- resource_xml: UTF-8 (or UTF-16 with a byte-order mark) documents.
    write("resource_xml", "signal_list", b'<response version="1" type="RT_SIGNAL" detail="true"><list>'
          b'<item type="RT_SIGNAL" oid="s1" name="Cam 1" Section="" order="1" kvmID="0"><url>rtsp://x</url></item>'
          b'<item type="RT_SIGNAL" oid="s2" name="Cam 2"/></list></response>')
    write("resource_xml", "wall_list", b'<response version="1" type="RT_WALL" detail="false"><list>'
          b'<item type="RT_WALL" oid="w1" name="Wall" Section="" order="3" kvmID="9"><item/><list><item type="RT_WALL"/></list></item>'
          b'</list><record><item handle="1"><left>0</left><top>0</top><right>100</right><bottom>50</bottom></item></record></response>')
    write("resource_xml", "utf16_bom", b"\xff\xfe" + u16('<response type="RT_USER"><list><item oid="u"/></list></response>'))
    write("resource_xml", "group_detail", b'<r type="RT_GROUP" detail="true"><list><item type="RT_GROUP" oid="g" name="G">'
          b'<children><item oid="c"/></children></item></list></r>')

    # --- request_readers: UTF-16LE request bodies.
    write("request_readers", "list_request", LIST_REQ)
    write("request_readers", "window_request", u16('<request version="1"><record><item oid="W" type="RT_SIGNAL" handle="-1" count="3">'
                                                   '<window><item handle="1"><left>1</left><top>2</top><right>3</right><bottom>4</bottom>'
                                                   '</item></window><lsp><item x="1"/></lsp><outport><item>5</item></outport></item>'
                                                   '<device><item/></device><param><item/></param></record></request>'))
    write("request_readers", "table_request", u16('<request><table name="x" match="true"><record><item oid="k"><data><a><b><c/></b></a>'
                                                  '</data></item></record></table></request>'))
    write("request_readers", "seat_request", u16('<request version="1"><record><Seat_Id_param><item>7</item></Seat_Id_param>'
                                                 '<list><item><splitScreenArea/></item></list></record></request>'))

    # --- client_stream: first byte = arrivals (odd: 2 KiB body limit); then the master's stream.
    stream = packet(0, 1)
    stream += packet(5, 0x1001, u16('<response version="1"><record version="6.0.0" name="PLEXA"/></response>'))
    for name in ("login", "delete_wall", "refresh"):
        code, text = MESSAGES[name]
        stream += packet(0, code, u16(text))
    write("client_stream", "answers_and_messages", b"\x10" + stream)
    write("client_stream", "kvm_pair", b"\x22" + packet(0, 0x10601, u16(MESSAGES["kvm"][1])) * 2)
    write("client_stream", "limited", b"\x01" + packet(0, 0x10002, u16(MESSAGES["logout"][1])) + packet(0, 0x10001, length=4096))
    write("client_stream", "unknown_code", b"\x04" + packet(0, 0x7FFF0001, u16(MESSAGES["move"][1])))

    # --- message_body: first byte = index in the code table, then the UTF-16LE body.
    for name, (code, text) in MESSAGES.items():
        write("message_body", name, bytes([MESSAGE_INDEX[code]]) + u16(text))

    # --- processor_packets: first byte = arrivals and body limit (low 2 bits: 0, 64, 4096, 64 MiB);
    # requests wait under the stamped session ids 1 (GETVERSION), 2 (ECHO) and 3 (FIELDS).
    version = proc_packet(1, 1, struct.pack(">HH", 2, 7) + b"SIM\0\0\0\0\0")
    echo = proc_packet(4, 2, struct.pack(">H", 2) + b"hi")
    signal = proc_packet(0x20, 0, struct.pack(">HB", 9, 1), msg=1)
    write("processor_packets", "answers_and_message", b"\x13" + version + signal + echo)
    write("processor_packets", "unmatched_and_short", b"\x22" + proc_packet(1, 99) + version[:20])
    write("processor_packets", "over_limit", b"\x01" + proc_packet(1, 1, pack_len=0x7FFFFFF0) + version)
    write("processor_packets", "packlen_below_header", b"\x0a" + proc_packet(1, 1, pack_len=3) + echo)

    # --- processor_fields: first byte = layout (0 GETVERSION, 1 ECHO, 2 FIELDS, 3 shared blocks,
    # 4 signal description blocks), then the packet.
    fields = (struct.pack(">b", -1) + struct.pack("<Q", 2**64 - 1) + struct.pack("<f", 1.5)
              + bytes(range(16)) + struct.pack(">I", 3) + b"abc" + bytes([4]) + "\u00e9x".encode("utf-16-le")
              + b"\x01" + struct.pack(">i", 5) + struct.pack("<h", -2) + "end".encode("utf-16-le"))
    write("processor_fields", "version", b"\x00" + version)
    write("processor_fields", "echo_lying_prefix", b"\x01" + proc_packet(4, 2, struct.pack(">H", 0xFFFF) + b"hi"))
    write("processor_fields", "every_field", b"\x02" + proc_packet(6, 3, fields))
    write("processor_fields", "blocks", b"\x03" + proc_packet(7, 4, bytes([0x1A, 0, 5, 2, 7, 8, 0, 6, 0])))
    signal = bytes([2]) + struct.pack("<H", 21) + b"abc" + struct.pack("<H", 9) + bytes(16)
    write("processor_fields", "signal_blocks", b"\x04" + proc_packet(8, 5, signal + b"xyz" + bytes(18)))
    write("processor_fields", "signal_lying_length", b"\x04" + proc_packet(8, 6, bytes([2, 0xFF, 0x7F, 1, 2])))
    write("processor_fields", "huge_free_prefix", b"\x02" + proc_packet(6, 3, fields[:29] + struct.pack(">I", 0xFFFFFFF0)))
    # --- processor_lists: first byte = layout (0 nested "free" lists, 1 count from a value,
    # 2 list without a count, 3 marks and a decomposer in a list, 4 items without bytes), then the body.
    write("processor_lists", "nested_free", b"\x00" + bytes([2, 7, 1, 0, 0xFF, 0xFF, 8, 0, 0]))
    write("processor_lists", "count_from_value", b"\x01" + bytes([2, 2]) + b"ab" + bytes([1]) + b"c")
    write("processor_lists", "lying_free_count", b"\x00" + bytes([0xFF, 1, 0x10, 0]))
    write("processor_lists", "unfixed_items", b"\x02" + bytes([1, 1, 3, 0, 0, 0, 9, 9, 9, 2, 0, 5]))
    write("processor_lists", "marks_and_decomposer", b"\x03" + struct.pack(">I", 2) + bytes([1, 0x12, 0x34, 0, 2, 0xAB, 0xCD]))
    write("processor_lists", "huge_count", b"\x03" + struct.pack(">I", 0xFFFFFFFF) + bytes([1, 2, 3]))
    write("processor_lists", "no_progress", b"\x04" + bytes([3, 1, 2]))
    # --- seek_path: two switch bytes, matrix count, signal outputs, matrices,
    # a distributor, processors, then operations (search, made-up road, release).
    graph = bytes([0, 0, 2, 0, 1, 2, 3, 0, 0,
                   2, 2, 0, 1, 0, 1, 3, 0, 0, 0, 0,      # M0: 2 x 2, inputs fed by S0 and S1
                   0, 0, 1, 4, 1, 0, 0, 0,               # M1: 1 x 1, fed by M0 output 1
                   1, 1, 0, 1, 4, 1])                    # P0: 1 input, fed by M1 output 1
    write("seek_path", "search_capture_release", graph + bytes([0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0]))
    write("seek_path", "made_up_roads", graph + bytes([1, 1, 2, 0, 1, 0, 1, 0, 0, 1, 0, 0x11, 0, 0, 0, 0, 2, 2, 1, 3]))
    write("seek_path", "cycle", bytes([1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 4, 1, 0, 0, 0, 0, 1, 0, 1, 4, 1, 0, 0, 0]))
    write("seek_path", "many_ops", graph + bytes(range(0, 200, 3)))
    # Every processor, several sources, replacement and the audio road.
    write("seek_path", "query_forms", graph + bytes([0x20, 0, 0, 0x30, 0, 0, 1, 1, 0x40, 0, 0, 2, 0, 0x50, 0, 0, 3, 0]))
    # A processor joined to a matrix that does not exist (a finding: the
    # search once kept a candidate of a join it had just erased).
    write("seek_path", "dangling_join", bytes([0x00, 0x3c, 0x07, 0x00, 0x01, 0x02, 0x03, 0x00, 0x00, 0x02, 0x02, 0x00, 0x01,
                                              0x00, 0x01, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x04, 0x36, 0x00,
                                              0x7a, 0x00, 0x01, 0x01, 0x00, 0x01, 0x04, 0x01, 0x01, 0x01, 0x02, 0x00, 0x01,
                                              0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x11, 0x00, 0x00, 0x00, 0x00, 0x02, 0x02,
                                              0x01, 0x03]))


def sip_corpora():
    # --- sip_datagram: requests a lower platform sends, an answer nobody
    # asked for, a body longer than the datagram, bytes that are no SIP.
    srv = "sip:34020000002000000001@127.0.0.1:5060"

    def req(method, cid, extra="", body=""):
        return (f"{method} {srv} SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:9;rport;branch=z9hG4bK{cid}\r\n"
                f"From: <sip:34020000002000000011@127.0.0.1>;tag=1\r\nTo: <{srv}>\r\nCall-ID: {cid}\r\n"
                f"CSeq: 1 {method}\r\nMax-Forwards: 70\r\n{extra}Content-Length: {len(body.encode())}\r\n\r\n{body}").encode()
    manscdp = "Content-Type: Application/MANSCDP+xml\r\n"
    write("sip_datagram", "register_plain", req("REGISTER", "r1", "Expires: 3600\r\n"))
    write("sip_datagram", "register_digest", req("REGISTER", "r2",
          'Authorization: Digest username="34020000002000000011", realm="3402000000", '
          'nonce="00112233445566778899aabbccddeeff", uri="' + srv + '", response="5ba86610624c094f0ce38579770e0264", '
          'algorithm=MD5, qop=auth, nc=00000001, cnonce="abc"\r\n'))
    write("sip_datagram", "keepalive", req("MESSAGE", "m1", manscdp,
          '<?xml version="1.0"?>\r\n<Notify>\r\n<CmdType>Keepalive</CmdType>\r\n<SN>1</SN>\r\n'
          '<DeviceID>34020000002000000011</DeviceID>\r\n<Status>OK</Status>\r\n</Notify>\r\n'))
    write("sip_datagram", "catalog", req("MESSAGE", "m2", manscdp,
          '<?xml version="1.0" encoding="UTF-8"?>\r\n<Response><CmdType>Catalog</CmdType><SN>1</SN>'
          '<DeviceID>34020000002000000011</DeviceID><SumNum>1</SumNum><DeviceList Num="1"><Item>'
          '<DeviceID>34020000001320000001</DeviceID><Name>cam</Name></Item></DeviceList></Response>'))
    write("sip_datagram", "notify", req("NOTIFY", "n1"))
    write("sip_datagram", "options", req("OPTIONS", "o1"))
    write("sip_datagram", "bye_unknown", req("BYE", "b1"))
    write("sip_datagram", "length_too_big", req("MESSAGE", "m3").replace(b"Content-Length: 0", b"Content-Length: 9000"))
    write("sip_datagram", "answer_200_invite",
          b"SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP 127.0.0.1:5060;branch=z9hG4bKx\r\n"
          b"From: <sip:34020000002000000001@127.0.0.1>;tag=a\r\nTo: <sip:34020000001320000001@127.0.0.1>;tag=b\r\n"
          b"Call-ID: nobody\r\nCSeq: 20 INVITE\r\nContact: <sip:34020000001320000001@127.0.0.1:9>\r\n"
          b"Content-Type: application/sdp\r\nContent-Length: 32\r\n\r\nv=0\r\nc=IN IP4 127.0.0.1\r\nm=video 1\r\n")
    write("sip_datagram", "garbage", b"\x00\xff\r\n\r\nSIP/2.0\r\n")
    # Registrations: a refresh, an unregistration, digest answers with a
    # stale nonce, a wrong realm, no qop, a lying username; a second Contact.
    auth = ('Authorization: Digest username="{u}", realm="{r}", nonce="{n}", uri="' + srv + '", '
            'response="00000000000000000000000000000000"{q}\r\n')
    write("sip_datagram", "register_refresh", req("REGISTER", "r1", "Expires: 3600\r\nContact: <sip:34020000002000000011@"
                                                  "127.0.0.1:9>\r\nContact: <sip:x@127.0.0.1:10>;expires=1\r\n"))
    write("sip_datagram", "unregister", req("REGISTER", "r3", "Expires: 0\r\n" + auth.format(
        u="34020000002000000011", r="3402000000", n="00112233445566778899aabbccddeeff", q="")))
    write("sip_datagram", "register_stale_nonce", req("REGISTER", "r4", "Expires: 60\r\n" + auth.format(
        u="34020000002000000011", r="3402000000", n="ffffffff", q=", algorithm=MD5, qop=auth, nc=ffffffff, cnonce=\"\"")))
    write("sip_datagram", "register_other_user", req("REGISTER", "r5", auth.format(
        u="3402000000200000009\\\"9", r="x" * 200, n="", q=", qop=auth-int, algorithm=SHA-256")))
    write("sip_datagram", "register_no_digest", req("REGISTER", "r6", "Authorization: Basic YWRtaW46YWRtaW4=\r\n"
                                                    "Expires: 99999999999999999999\r\n"))
    # Dialogs: an answer to an INVITE with its SDP, ACK and BYE of a dialog
    # nobody opened, a CANCEL, an INVITE from below (refused), provisional
    # and failure answers, a re-sent request.
    sdp = ("v=0\r\no=34020000001320000001 0 0 IN IP4 127.0.0.1\r\ns=Play\r\nc=IN IP4 127.0.0.1\r\n"
           "t=0 0\r\nm=video 6000 RTP/AVP 96 98\r\na=recvonly\r\na=rtpmap:96 PS/90000\r\ny=0100000001\r\n")
    write("sip_datagram", "ack_in_dialog", req("ACK", "d1").replace(b"To: <" + srv.encode() + b">",
                                                                      b"To: <" + srv.encode() + b">;tag=9"))
    write("sip_datagram", "bye_in_dialog", req("BYE", "d1").replace(b"CSeq: 1 BYE", b"CSeq: 2 BYE")
          .replace(b"To: <" + srv.encode() + b">", b"To: <" + srv.encode() + b">;tag=9"))
    write("sip_datagram", "cancel", req("CANCEL", "d2"))
    write("sip_datagram", "invite_from_below", req("INVITE", "d3", "Content-Type: APPLICATION/SDP\r\n"
                                                   "Contact: <sip:34020000002000000011@127.0.0.1:9>\r\n", sdp))
    answer = ("SIP/2.0 {st}\r\nVia: SIP/2.0/UDP 127.0.0.1:5060;branch=z9hG4bK{b}\r\n"
              "From: <sip:34020000002000000001@127.0.0.1>;tag=a\r\nTo: <sip:34020000001320000001@127.0.0.1>{tt}\r\n"
              "Call-ID: {c}\r\nCSeq: {cs}\r\n{x}Content-Length: {n}\r\n\r\n{body}")
    write("sip_datagram", "answer_100_trying", answer.format(st="100 Trying", b="t", tt="", c="i1", cs="20 INVITE",
                                                             x="", n=0, body="").encode())
    write("sip_datagram", "answer_486", answer.format(st="486 Busy Here", b="u", tt=";tag=b", c="i1",
                                                      cs="20 INVITE", x="", n=0, body="").encode())
    write("sip_datagram", "answer_200_sdp", answer.format(st="200 OK", b="v", tt=";tag=b", c="i2", cs="21 INVITE",
                                                          x="Content-Type: application/sdp\r\n", n=len(sdp),
                                                          body=sdp).encode())
    write("sip_datagram", "answer_401_message", answer.format(
        st="401 Unauthorized", b="w", tt=";tag=c", c="m9", cs="3 MESSAGE",
        x='WWW-Authenticate: Digest realm="3402000000", nonce="abc", qop="auth"\r\n', n=0, body="").encode())
    # Bodies: MANSCDP in each declared encoding and none, an answer to a
    # device query, an alarm, a body shorter than announced, a multipart body.
    def manscdp_req(cid, xml, encoding="utf-8", ctype=manscdp):
        body = xml.encode(encoding)
        head = req("MESSAGE", cid, ctype).split(b"Content-Length: 0")[0]
        return head + b"Content-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body
    write("sip_datagram", "body_gb2312_catalog", manscdp_req("b1",
          '<?xml version="1.0" encoding="GB2312"?>\r\n<Response><CmdType>Catalog</CmdType><SN>2</SN>'
          '<DeviceID>34020000002000000011</DeviceID><SumNum>2</SumNum><DeviceList Num="1"><Item>'
          '<DeviceID>34020000001320000002</DeviceID><Name>\u4e1c\u95e8</Name><Status>OFF</Status></Item>'
          '</DeviceList></Response>', "gb2312"))
    write("sip_datagram", "body_device_info", manscdp_req("b2",
          '<?xml version="1.0"?><Response><CmdType>DeviceInfo</CmdType><SN>3</SN><DeviceID>34020000002000000011'
          '</DeviceID><Result>OK</Result><Manufacturer>m</Manufacturer></Response>'))
    write("sip_datagram", "body_alarm", manscdp_req("b3",
          '<?xml version="1.0"?><Notify><CmdType>Alarm</CmdType><SN>4</SN><DeviceID>34020000001320000001</DeviceID>'
          '<AlarmPriority>1</AlarmPriority><AlarmMethod>2</AlarmMethod></Notify>'))
    write("sip_datagram", "body_no_declaration_gbk", manscdp_req("b4",
          '<Response><CmdType>Catalog</CmdType><SumNum>99999999999</SumNum><DeviceList Num="-1"><Item><Name>'
          '\u95e8</Name></Item></DeviceList></Response>', "gbk"))
    write("sip_datagram", "body_cut_short", manscdp_req("b5", '<?xml version="1.0"?><Notify><CmdType>Keepalive'
                                                              '</CmdType></Notify>')[:-20])
    write("sip_datagram", "body_multipart", manscdp_req("b6", "--x\r\nContent-Type: text/plain\r\n\r\nhi\r\n--x--\r\n",
                                                        ctype="Content-Type: multipart/mixed;boundary=x\r\n"))
    write("sip_datagram", "body_multipart_repeated_type", manscdp_req("b7", "--x\r\nContent-Type: text/a\r\n"
                                                                      "Content-Type: text/b\r\n\r\nhi\r\n--x--\r\n",
                                                                      ctype="c: multipart/mixed;boundary=x\r\n"))
    # --- catalog_body: one catalogue in each declared encoding, none, cut
    # short, a query, odd DeviceList children.
    head = ('<Response>\r\n<CmdType>Catalog</CmdType>\r\n<SN>1</SN>\r\n<DeviceID>34020000002000000011</DeviceID>\r\n'
            '<SumNum>2</SumNum>\r\n<DeviceList Num="2">\r\n')
    items = ('<Item><DeviceID>34020000001320000001</DeviceID><Name>\u4e1c\u95e8</Name>'
             '<ParentID>34020000002000000011</ParentID><CivilCode>340200</CivilCode><Status>ON</Status></Item>\r\n'
             '<Item><DeviceID>3402000000</DeviceID><Name>area &amp; <![CDATA[x]]></Name></Item>\r\n')
    tail = '</DeviceList>\r\n</Response>\r\n'
    write("catalog_body", "gb2312", ('<?xml version="1.0" encoding="GB2312"?>\r\n' + head + items + tail).encode("gb2312"))
    write("catalog_body", "utf8", ('<?xml version="1.0" encoding="UTF-8"?>\r\n' + head + items + tail).encode("utf-8"))
    write("catalog_body", "no_declaration", (head + items + tail).encode("gbk"))
    write("catalog_body", "cut", ('<?xml version="1.0"?>' + head + items)[:180].encode())
    write("catalog_body", "query", b'<?xml version="1.0"?>\r\n<Query>\r\n<CmdType>Catalog</CmdType>\r\n'
          b'<SN>17430</SN>\r\n<DeviceID>1</DeviceID>\r\n</Query>\r\n')
    write("catalog_body", "sumnum_hex", b'<Response><SumNum>0x10</SumNum><DeviceList><Other/><Item/></DeviceList></Response>')


def service_corpora():
    # --- preview_commands: command frames of the preview port (start, stop,
    # quality, a pull of signals and a wall), a keep-alive, a frame of
    # another code, a body that is no XML, a body over the port's limit.
    start = u16('<request version="1"><record><oid>RT_SIGNAL.s1</oid><info>start</info><channel>2</channel>'
                '<width>1920</width><height>1080</height></record></request>')
    write("preview_commands", "start_and_keepalive", packet(1, 0x8001, start) + packet(0, 1))
    write("preview_commands", "stop_quality", packet(2, 0x8001, u16('<request><record><oid>s1</oid><info>stop</info>'
                                                                    '</record></request>'))
          + packet(3, 0x8001, u16('<request><record><info>quality 0.5</info><channel>99999999999</channel>'
                                  '<width>-7</width></record></request>')))
    write("preview_commands", "pull", packet(4, 0x90001, u16('<request><record><item>RT_SIGNAL.s1</item><!--c-->'
                                                              '<item>RT_WALL.w1</item><item/><x>y</x></record></request>')))
    write("preview_commands", "other_code", packet(5, 0x8002, u16('<request><record><item>a &amp; b</item></record>')))
    write("preview_commands", "not_xml_odd", packet(6, 0x90001, b"<\x00r\x00e\x00q\x00!"))
    write("preview_commands", "over_limit", packet(7, 0x8001, length=0xF0000000) + start)

    # --- kandor_frames: first byte even, client packets (big-endian length,
    # system id, cube id, command, payload); odd, cube frames.
    def be(fmt, *v):
        return struct.pack(">" + fmt, *v)

    def client(system, cube, command, payload=b""):
        body = be("iHI", system, cube, command) + payload
        return be("I", len(body)) + body

    def cube_body(command, data=b""):
        return struct.pack("<HI", command, len(data)) + data

    def items(entries, keyed=False):
        out = be("i", len(entries))
        for i, (cube, body) in enumerate(entries):
            if keyed:
                out += be("I", 100 + i)
            out += be("HI", cube, len(body)) + body
        return out

    relay = items([(1, cube_body(0x6029, b"\x01\x02")), (2, cube_body(0x6001))])
    write("kandor_frames", "login_list_relay", b"\x00" + client(1, 0, 23) + client(1, 0, 4)
          + client(1, 0, 13, be("I", 3000) + relay))
    write("kandor_frames", "keyed_and_power", b"\x02" + client(2, 5, 14, be("I", 1000) + items(
          [(3, cube_body(0x6002, b"x"))], keyed=True)) + client(2, 0, 20, be("II", 10, 500) + relay))
    write("kandor_frames", "registration", b"\x04" + client(0, 0, 8, be("iiHHH", -1, 3, 0x6029, 0x6030, 7)))
    write("kandor_frames", "lying_counts", b"\x00" + client(1, 0, 13, be("Ii", 5, 0x7FFFFFFF) + be("HI", 1, 0xFFFFFFF0))
          + client(0, 0, 8, be("ii", 0, 0x40000000)))
    write("kandor_frames", "empty_and_short", b"\x00" + be("I", 0) + be("I", 3) + b"abc" + be("I", 0xFFFFFFFF))
    frame = struct.pack("<I", 9) + cube_body(0x6029, b"\x00\x01\x02\x03")
    secret = b"<request version=\"1\"><secret>" + b"0f" * 32 + b"</secret></request>"
    ticket = b"<request><ticket>" + b"a" * 32 + b"</ticket></request>"
    write("kandor_frames", "credentials", b"\x06" + client(0, 0, 23, be("I", len(secret)) + secret)
          + client(0, 0, 23, be("I", len(ticket)) + ticket) + client(0, 0, 23, be("I", 4000) + secret))
    write("kandor_frames", "cube_answers", b"\x01" + frame + struct.pack("<I", 10) + cube_body(0x6001) + frame[:7])
    write("kandor_frames", "cube_lying_length", b"\x03" + struct.pack("<IHI", 1, 0x6029, 0xFFFFFFFF) + b"ab")

    # --- sending_box_replies: first byte picks the record, then its bytes.
    def text(t, width):
        return t.encode("utf-8")[:width].ljust(width, b"\x00")

    network = b"".join(text(t, 24) for t in ("00:11:22:33:44:55", "127.0.0.1", "255.255.255.0", "127.0.0.254"))
    write("sending_box_replies", "network", b"\x00" + network)
    write("sending_box_replies", "network_short", b"\x00" + network[:30])
    write("sending_box_replies", "signal_prop", b"\x01" + struct.pack("<HIIII", 1, 1920, 1080, 60, 8))
    write("sending_box_replies", "area", b"\x02" + struct.pack("<iiii", -1, 2, 640, 480))
    write("sending_box_replies", "output_signal", b"\x03" + struct.pack("<HIIIII", 2, 1, 2, 3, 4, 1)
          + struct.pack("<8i", 0, 0, 10, 10, 5, 5, 20, 20))
    write("sending_box_replies", "bright_block", b"\x04" + bytes(range(40)))
    write("sending_box_replies", "scan", b"\x05" + bytes(64))
    write("sending_box_replies", "gamma", b"\x06" + struct.pack("<I", 1) + bytes(range(256)) * 3)
    write("sending_box_replies", "version", b"\x07" + text("R5", 8) + text("pcb1", 8) + text("a", 8) + text("\u00e9f", 8))
    write("sending_box_replies", "search_answer", b"\x08" + struct.pack("<I", 2) + text("S-01", 40)
          + struct.pack("<Q", 77) + text("MF-01", 40) + network)
    write("sending_box_replies", "wall_cards", b"\x09" + struct.pack("<II", 3, 1000) + text("MF-01", 40)
          + text("127.0.0.1", 24) + text("MF-02", 40) + b"tail")
    write("sending_box_replies", "timer", b"\x0a" + struct.pack("<I", 4) + bytes([1, 0, 1, 1])
          + struct.pack("<7I", 2026, 12, 28, 1, 13, 30, 0))
    write("sending_box_replies", "system_time", b"\x0b" + struct.pack("<6i", 2026, 12, 28, 13, 30, 5))
    write("sending_box_replies", "text_field", b"\x0c" + b"\xe4\xb8\x9c\xff\xfe" + bytes(35))

    # --- q_series_json: first byte picks the reader, then the reply body.
    def js(index, body):
        return bytes([index]) + body.encode()
    write("q_series_json", "envelope", js(0, '{"status":0,"msg":"ok","data":null}'))
    write("q_series_json", "login", js(1, '{"status":0,"msg":"","data":{"deviceId":1,"isAdmin":true,"token":"t",'
                                          '"userId":2,"userName":"\\u4e1c"}}'))
    write("q_series_json", "screens", js(2, '{"status":0,"data":[{"screenId":1,"name":"s","row":2,"column":2,'
                                            '"screenLayers":[{"layerId":3,"x":0,"y":0,"width":1.5e1,"zOrder":1,'
                                            '"source":{"sourceId":4}}],"screenInterfaces":[{"interfaceId":1}]},7]}'))
    write("q_series_json", "create_layer", js(4, '{"status":0,"data":{"id":9,"layers":[{"layerId":9}]}}'))
    write("q_series_json", "inputs_wrong_types", js(6, '{"status":0,"data":[{"inputId":"1","name":2,'
                                                       '"general":[],"timing":{"refreshRate":59.94}}]}'))
    write("q_series_json", "refused", js(13, '{"status":17,"msg":"busy","data":[{"outputId":1}]}'))
    write("q_series_json", "ip_sources", js(7, '{"status":0,"data":{"nums":2,"sourceList":[{"sourceId":1,'
                                               '"rtsp":{"rtspUrl":"rtsp://127.0.0.1/1","rtspPassWord":"x"},'
                                               '"onvif":{"onvifIp":"127.0.0.1"}}]}}'))
    write("q_series_json", "not_json", js(11, '{"status":0,"data":{"deviceId":'))
    write("q_series_json", "huge_fraction", js(4, '{"status":0,"data":{"id":9e65,"layers":[{"layerId":-1e300}]}}'))
    write("q_series_json", "big_numbers", js(9, '{"status":0,"data":{"status":1e300,"type":-9223372036854775809}}'))

    # --- settings_files: first byte = bytes of the key file at the end.
    settings = ('<?xml version="1.0" encoding="UTF-8"?>\n<ServiceMgrConfig>\n'
                '<item key="SERVERIP" value="127.0.0.1" name="server"/>\n'
                '<item key="MASTER_SRV_USERNAME" value="admin"/>\n'
                '<item key="MASTER_SRV_PASSWORD" value="enc1:AAAAAAAAAAAAAAAAAAAAAAAA"/>\n'
                '<item key="PREVIEW_SRV_PORT" value="9500"><child a="1"/>text</item>\n'
                '</ServiceMgrConfig>\n')
    write("settings_files", "plain", b"\x00" + settings.encode())
    write("settings_files", "with_key", b"\x20" + settings.encode() + bytes(range(32)))
    write("settings_files", "plain_password", b"\x00" + settings.replace("enc1:AAAAAAAAAAAAAAAAAAAAAAAA", "pw").encode())
    write("settings_files", "utf16", b"\x00\xff\xfe" + settings.replace("UTF-8", "UTF-16").encode("utf-16-le"))
    write("settings_files", "broken", b"\x05" + settings[:120].encode() + b"\x00\x01\x02\x03\x04")
    write("settings_files", "doubled_items", b"\x00" + settings.replace("</ServiceMgrConfig>",
          '<item key="SERVERIP" value="10.0.0.1"/><item key="SERVERIP"/></ServiceMgrConfig>').encode())


if __name__ == "__main__":
    main()
    sip_corpora()
    service_corpora()
