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


if __name__ == "__main__":
    main()
    sip_corpora()
