// SIP_GB28181: media play (plain and decoder form), the INVITE answers, ACK
// and BYE, and the process-wide call table and counters.
//
// A play is filed under its play key (requester serial, channel) in the
// object's play table; each INVITE of ours has an entry in the process-wide
// call table under its Call-ID that names its play key, so an answer is
// matched through its Call-ID alone. A 2xx that no entry or record wants
// (the play was stopped or replaced while it was pending) is acknowledged and
// ended at once; a stop of a pending play cancels its INVITE.
#include "GBPS_SIP_GB28181.h"
#include "GBPS_SipShared_p.h"

#include <QCL_CommonHelper/StringUtil.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <QSV_Logger/TvkLoggerMgr.h>
#include <plexa_sip/SipAgent.h>

#include <log4cplus/loggingmacros.h>

#include <cstdio>
#include <vector>

namespace gbps {

// ---------------------------------------------------------------------------
// Process-wide state
// ---------------------------------------------------------------------------

log4cplus::Logger GbLog() { return tvk_logger::CTvkLoggerMgr::GetLog("GB28181"); }

CallTable &GlobalCallTable()
{
    static CallTable table;
    return table;
}

namespace {
std::atomic<int> g_ssrc{100000001};
std::atomic<std::uint64_t> g_mediaSequence{0};

std::string Uri(const std::string &user, const std::string &host, int port)
{
    return "sip:" + user + "@" + host + ":" + std::to_string(port);
}

std::string Subject(const std::string &channel, const std::string &gbid, std::uint64_t seq)
{
    char buf[256];
    std::snprintf(buf, sizeof(buf), "%s:%020llu,%s:%020llu", channel.c_str(), static_cast<unsigned long long>(seq),
                  gbid.c_str(), static_cast<unsigned long long>(seq));
    return buf;
}

// A decoder play is one camera on one channel of one decoder: the same
// camera may play on two channels at once (a window moved or copied onto
// another output), and each is stopped on its own.
std::string DecoderPlayKey(RequesterId requester, const std::string &cameraChannel,
                           const std::wstring &decoderPlatformId, const std::wstring &decoderChannel)
{
    return MakePlayKey(requester, cameraChannel + "|" + CutTo(Narrow(decoderPlatformId), 31) + "|" +
                                      CutTo(Narrow(decoderChannel), 31));
}

// A peer's text for a reason: its printable ASCII, anything else as "?".
std::wstring ShownAscii(const std::string &text)
{
    std::wstring out;
    for (char c : text)
        out += (c >= 0x20 && c < 0x7F) ? static_cast<wchar_t>(c) : L'?';
    return out;
}
} // namespace

std::string TakeSsrc()
{
    int value = g_ssrc.load();
    int next = 0;
    do {
        next = value + 1;
        if (next > 999999999)
            next = next / 10 + 1;
    } while (!g_ssrc.compare_exchange_weak(value, next));
    return std::to_string(value);
}

std::uint64_t TakeMediaSequence() { return g_mediaSequence.fetch_add(1); }

void SIP_GB28181::SetSsrcCounter(int value) { g_ssrc = value; }
void SIP_GB28181::SetMediaSequence(std::uint64_t value) { g_mediaSequence = value; }

std::size_t SIP_GB28181::CallTableSize()
{
    std::lock_guard lk(GlobalCallTable().lock);
    return GlobalCallTable().entries.size();
}

std::size_t SIP_GB28181::PlayCount() const
{
    std::lock_guard lk(m_playLock);
    return m_plays.size();
}

bool SIP_GB28181::GetPlay(const std::string &playKey, PlayRecord &out) const
{
    std::lock_guard lk(m_playLock);
    auto it = m_plays.find(playKey);
    if (it == m_plays.end())
        return false;
    out = it->second;
    return true;
}

// ---------------------------------------------------------------------------
// Sending
// ---------------------------------------------------------------------------

osip_message_t *SIP_GB28181::BuildInvite(const std::string &to, const std::string &from, const std::string &subject,
                                         const std::string *sdp, std::string &callId)
{
    m_ctx->Lock();
    osip_message_t *invite = nullptr;
    if (m_ctx->CallBuildInitialInvite(&invite, to.c_str(), from.c_str(), nullptr, subject.c_str()) != psip::kOk) {
        m_ctx->Unlock();
        return nullptr;
    }
    if (sdp) {
        // The offer is sent with its terminating zero, as peers of this
        // system have always received it.
        psip::MessageSetBody(invite, sdp->c_str(), sdp->size() + 1);
        psip::MessageSetContentType(invite, "application/sdp");
    }
    callId = psip::MessageCallId(invite);
    m_ctx->Unlock();
    return invite;
}

int SIP_GB28181::SendBuiltInvite(osip_message_t *invite)
{
    m_ctx->Lock();
    const int cid = m_ctx->CallSendInitialInvite(invite);
    TakeMediaSequence();
    m_ctx->Unlock();
    return cid > 0 ? cid : -2;
}

int SIP_GB28181::PlaceCall(const std::string &key, PlayRecord record, int kind, osip_message_t *invite,
                           const std::string &callId)
{
    // The entry and the record exist before the INVITE leaves: its answer
    // may be handled on the SIP loop before the send call returns here.
    {
        std::lock_guard lk(GlobalCallTable().lock);
        GlobalCallTable().entries[callId] = CallEntry{record.requester, kind, key, this};
    }
    PlayRecord replaced;
    bool hadReplaced = false;
    {
        std::lock_guard lk(m_playLock);
        auto it = m_plays.find(key);
        if (it != m_plays.end()) {
            replaced = it->second;
            hadReplaced = true;
        }
        m_plays[key] = record;
    }
    if (hadReplaced)
        EndPlay(replaced); // a play of the same key raced with this one
    const int cid = SendBuiltInvite(invite);
    {
        std::lock_guard lk(m_playLock);
        auto it = m_plays.find(key);
        const bool ours = it != m_plays.end() &&
                          (it->second.callIdText == callId || it->second.decoderCallIdText == callId);
        if (ours && cid > 0) {
            if (kind == kCallDecoderLeg)
                it->second.decoderCallId = cid;
            else
                it->second.callId = cid;
        } else if (ours) {
            m_plays.erase(it);
        }
    }
    if (cid < 0) {
        std::lock_guard lk(GlobalCallTable().lock);
        GlobalCallTable().entries.erase(callId);
    }
    return cid < 0 ? cid : 0;
}

void SIP_GB28181::EndPlay(const PlayRecord &record)
{
    if (record.outcome)
        record.outcome->Set(DecoderPlayOutcome::State::Failed, L"it was stopped before its peers answered.");
    // A leg is ended by its call or by its dialog: a decoder's answer (and
    // the camera's refusal after it) can be handled on the SIP loop before
    // PlaceCall has stored the call's id, and the leg the decoder took must
    // still get its BYE.
    m_ctx->Lock();
    if (record.callId > 0 || record.dialogId > 0)
        m_ctx->CallTerminate(record.callId, record.dialogId);
    if (record.decoderCallId > 0 || record.decoderDialogId > 0)
        m_ctx->CallTerminate(record.decoderCallId, record.decoderDialogId);
    m_ctx->Unlock();
    std::lock_guard lk(GlobalCallTable().lock);
    GlobalCallTable().entries.erase(record.callIdText);
    if (!record.decoderCallIdText.empty())
        GlobalCallTable().entries.erase(record.decoderCallIdText);
}

void SIP_GB28181::AckAndEnd(int cid, int did)
{
    m_ctx->Lock();
    osip_message_t *ack = nullptr;
    if (m_ctx->CallBuildAck(did, &ack) == psip::kOk)
        m_ctx->CallSendAck(did, ack);
    m_ctx->CallTerminate(cid, did);
    m_ctx->Unlock();
}

// ---------------------------------------------------------------------------
// Plain play
// ---------------------------------------------------------------------------

int SIP_GB28181::Play(RequesterId requester, const std::wstring &subPlatformId, const PlayParam &param)
{
    const std::string ssrc = TakeSsrc();
    const std::string channel = CutTo(Narrow(param.channelId), 31);
    const std::string key = MakePlayKey(requester, channel);
    // An earlier play of the same key ends first, answered or not.
    StopPlay(key);

    SubPlatformRec sub;
    if (!GetSubPlatform(subPlatformId, sub))
        return -1;
    const std::string subIp = CutTo(Narrow(sub.address), 31);
    const std::string gbid = CutTo(Narrow(GetGBID()), 31);
    const std::string gbip = CutTo(Narrow(GetGBIP()), 31);
    const int gbport = GetGBPort();
    const std::string receiver = CutTo(Narrow(param.receiverIp), 31);

    const std::string to = Uri(channel, subIp, sub.port);
    const std::string from = Uri(gbid, gbip, gbport);
    const std::string transport = sub.inviteType == L"UDP" ? "RTP/AVP" : "tcp";
    const std::string sdp = "v=0\r\no=" + gbid + " 0 0 IN IP4 " + gbip + "\r\ns=Play\r\nc=IN IP4 " + receiver +
                            "\r\nt=0 0\r\nm=video " + std::to_string(param.receiverPort) + " " + transport +
                            " 96 98 97\r\na=recvonly\r\na=rtpmap:96 PS/90000\r\na=rtpmap:98 H264/90000\r\n"
                            "a=rtpmap:97 MPEG-4/90000\r\ny=0" +
                            ssrc + "\r\nf=";
    std::string callId;
    osip_message_t *invite = BuildInvite(to, from, Subject(channel, gbid, g_mediaSequence.load()), &sdp, callId);
    if (!invite)
        return -1;
    PlayRecord record;
    record.requester = requester;
    record.kind = kPlainPlay;
    record.callIdText = callId;
    record.channel = param.channelId;
    return PlaceCall(key, record, kCallPlain, invite, callId);
}

// ---------------------------------------------------------------------------
// Decoder play
// ---------------------------------------------------------------------------

int SIP_GB28181::PlayToDecoder(RequesterId requester, const std::wstring &cameraPlatformId, const PlayParam &camera,
                               const std::wstring &decoderPlatformId, const std::wstring &decoderChannel,
                               std::shared_ptr<DecoderPlayOutcome> outcome)
{
    std::wstring decoderCh = decoderChannel;
    if (auto server = GetServerRecord(decoderPlatformId)) {
        auto it = server->extra.find(L"channel" + decoderChannel);
        if (it != server->extra.end())
            decoderCh = it->second;
    }
    const std::string cameraChannel = CutTo(Narrow(camera.channelId), 31);
    const std::string key = DecoderPlayKey(requester, cameraChannel, decoderPlatformId, decoderChannel);
    SubPlatformRec cam, dec;
    if (!GetSubPlatform(cameraPlatformId, cam) || !GetSubPlatform(decoderPlatformId, dec))
        return -1;
    // What the platform record maps the channel to enters the INVITE's
    // address and the SDP's origin line as it stands.
    if (!IsGbDecoderChannel(decoderCh)) {
        LOG4CPLUS_WARN(GbLog(), "decoder play refused: the channel " << Narrow(decoderChannel) << " of decoder "
                                                                     << Narrow(decoderPlatformId)
                                                                     << " maps to a text that is not a number");
        return kBadDecoderChannel;
    }
    StopPlay(key);

    const std::string decCh = CutTo(Narrow(decoderCh), 31);
    const std::string decIp = CutTo(Narrow(dec.address), 31);
    const std::string gbid = CutTo(Narrow(GetGBID()), 31);
    const std::string gbip = CutTo(Narrow(GetGBIP()), 31);
    const std::string to = Uri(decCh, decIp, dec.port);
    const std::string from = Uri(gbid, gbip, GetGBPort());
    std::string callId;
    osip_message_t *invite = BuildInvite(to, from, Subject(decCh, gbid, g_mediaSequence.load()), nullptr, callId);
    if (!invite)
        return -1;
    PlayRecord record;
    record.requester = requester;
    record.kind = kDecoderPlay;
    record.channel = camera.channelId;
    record.cameraIp = CutTo(Narrow(cam.address), 31);
    record.cameraPort = cam.port;
    record.decoderChannel = decoderCh;
    record.decoderIp = decIp;
    record.decoderMediaAddresses = dec.mediaAddresses;
    record.decoderCallIdText = callId;
    record.originLine = "o=" + decCh + " 0 0 IN IP4 " + decIp + "\r\n";
    record.outcome = std::move(outcome);
    return PlaceCall(key, record, kCallDecoderLeg, invite, callId);
}

void SIP_GB28181::EndPlayOf(const std::shared_ptr<DecoderPlayOutcome> &outcome)
{
    if (!outcome)
        return;
    PlayRecord taken;
    bool found = false;
    {
        std::lock_guard lk(m_playLock);
        for (auto it = m_plays.begin(); it != m_plays.end(); ++it)
            if (it->second.outcome == outcome) {
                taken = it->second;
                found = true;
                m_plays.erase(it);
                break;
            }
    }
    if (found)
        EndPlay(taken);
}

int SIP_GB28181::InviteCamera(PlayRecord &record, const std::string &cameraChannel, const std::string &cameraIp,
                              int cameraPort, const std::string &mediaIp, const std::string &mediaPort)
{
    const std::string gbid = CutTo(Narrow(GetGBID()), 31);
    const std::string gbip = CutTo(Narrow(GetGBIP()), 31);
    const std::string to = Uri(cameraChannel, cameraIp, cameraPort);
    const std::string from = Uri(gbid, gbip, GetGBPort());
    const std::string sdp = "v=0\r\no=" + gbid + " 0 0 IN IP4 " + gbip + "\r\ns=Play\r\nc=IN IP4 " + mediaIp +
                            "\r\nt=0 0\r\nm=video " + mediaPort +
                            " RTP/AVP 96 98 97\r\na=recvonly\r\na=rtpmap:96 PS/90000\r\na=rtpmap:98 H264/90000\r\n"
                            "a=rtpmap:97 MPEG-4/90000\r\ny=0100000001\r\nf=";
    // Called on the SIP loop, which handles this call's answer only after
    // the current event: the entry made by the caller is in time.
    std::string callId;
    osip_message_t *invite = BuildInvite(to, from, Subject(cameraChannel, gbid, g_mediaSequence.load()), &sdp, callId);
    if (!invite)
        return -1;
    const int cid = SendBuiltInvite(invite);
    if (cid < 0)
        return -1;
    record.callId = cid;
    record.callIdText = callId;
    return cid;
}

// ---------------------------------------------------------------------------
// Answers (SIP loop)
// ---------------------------------------------------------------------------

bool SIP_GB28181::FindCall(const std::string &callId, bool erase, CallEntry &out)
{
    std::lock_guard lk(GlobalCallTable().lock);
    auto it = GlobalCallTable().entries.find(callId);
    if (it == GlobalCallTable().entries.end() || it->second.owner != this)
        return false;
    out = it->second;
    if (erase)
        GlobalCallTable().entries.erase(it);
    return true;
}

void SIP_GB28181::OnCallAnswered(psip::Event &ev)
{
    const std::string callId = psip::MessageCallId(ev.response);
    CallEntry entry;
    if (!FindCall(callId, false, entry)) {
        AckAndEnd(ev.cid, ev.did); // nobody wants this call any more
        return;
    }
    const std::string body = psip::MessageBody(ev.response);
    std::string port, address;
    ParseSdpMedia(body, port, address);
    if (entry.kind == kCallDecoderLeg) {
        if (port.empty() || body.rfind("m=video") == std::string::npos)
            LOG4CPLUS_WARN(GbLog(), "m=video not found!\r\n");
        if (address.empty())
            LOG4CPLUS_WARN(GbLog(), "c=IN IP4 not found!\r\n");
    }
    bool wanted = false;
    bool refused = false;
    PlayRecord refusedPlay;
    std::string cameraCallId;
    {
        std::lock_guard lk(m_playLock);
        auto it = m_plays.find(entry.playKey);
        if (it != m_plays.end()) {
            PlayRecord &record = it->second;
            if (entry.kind == kCallDecoderLeg && record.decoderCallIdText == callId &&
                !DecoderMediaAllowed(address, port, record.decoderIp, record.decoderMediaAddresses)) {
                // The camera's stream would go wherever the answer says: only
                // to the decoder itself (or where it may receive), never to a
                // privileged port.
                refused = true;
                refusedPlay = record;
                if (record.outcome)
                    record.outcome->Set(DecoderPlayOutcome::State::Failed,
                                        L"the decoder answered with media at " + ShownAscii(address) + L":" + ShownAscii(port) +
                                            L", where it may not receive.");
                m_plays.erase(it);
            } else if (entry.kind == kCallDecoderLeg && record.decoderCallIdText == callId) {
                wanted = true;
                record.decoderDialogId = ev.did;
                if (record.outcome)
                    record.outcome->DecoderAnswered();
                const std::string cameraChannel = CutTo(Narrow(record.channel), 31);
                if (InviteCamera(record, cameraChannel, record.cameraIp, record.cameraPort, address, port) > 0)
                    cameraCallId = record.callIdText;
                else if (record.outcome)
                    record.outcome->Set(DecoderPlayOutcome::State::Failed,
                                        L"its INVITE to the lower platform could not be built or sent.");
            } else if ((entry.kind == kCallPlain || entry.kind == kCallCameraLeg) && record.callIdText == callId) {
                wanted = true;
                if (entry.kind == kCallCameraLeg) {
                    std::string ackBody;
                    if (BuildAckBody(body, record.originLine, ackBody) == 0) {
                        m_ctx->Lock();
                        osip_message_t *ack = nullptr;
                        if (m_ctx->CallBuildAck(record.decoderDialogId, &ack) == psip::kOk) {
                            psip::MessageSetBody(ack, ackBody.data(), ackBody.size());
                            psip::MessageSetContentType(ack, "application/sdp");
                            m_ctx->CallSendAck(record.decoderDialogId, ack);
                        }
                        m_ctx->Unlock();
                    }
                }
                record.dialogId = ev.did;
                if (entry.kind == kCallCameraLeg && record.outcome)
                    record.outcome->Set(DecoderPlayOutcome::State::Playing);
                m_ctx->Lock();
                osip_message_t *ack = nullptr;
                if (m_ctx->CallBuildAck(ev.did, &ack) == psip::kOk)
                    m_ctx->CallSendAck(ev.did, ack);
                m_ctx->Unlock();
            }
        }
    }
    if (refused) {
        LOG4CPLUS_WARN(GbLog(), "play to decoder " << refusedPlay.decoderIp << " failed: its answer names media "
                                                   << address << ":" << port << ", which it may not receive at");
        refusedPlay.decoderCallId = 0; // this leg is ended here
        refusedPlay.decoderDialogId = 0;
        EndPlay(refusedPlay);
    }
    if (!wanted) {
        AckAndEnd(ev.cid, ev.did);
        std::lock_guard lk(GlobalCallTable().lock);
        GlobalCallTable().entries.erase(callId);
        return;
    }
    std::lock_guard lk(GlobalCallTable().lock);
    if (!cameraCallId.empty())
        GlobalCallTable().entries[cameraCallId] = CallEntry{entry.requester, kCallCameraLeg, entry.playKey, this};
    if (entry.kind != kCallDecoderLeg)
        GlobalCallTable().entries.erase(callId);
}

void SIP_GB28181::OnCallFailed(psip::Event &ev)
{
    LOG4CPLUS_ERROR(GbLog(), "play failed, error: " << ev.status);
    const std::string callId = psip::MessageCallId(ev.request ? ev.request : ev.response);
    CallEntry entry;
    if (!FindCall(callId, true, entry))
        return;
    PlayRecord failed;
    bool erased = false;
    {
        std::lock_guard lk(m_playLock);
        auto it = m_plays.find(entry.playKey);
        if (it != m_plays.end() && (it->second.callIdText == callId || it->second.decoderCallIdText == callId)) {
            failed = it->second;
            erased = true;
            m_plays.erase(it);
        }
    }
    if (erased && failed.outcome) {
        // 408 (or no status) is the peer's silence as the SIP layer saw it.
        const bool silent = ev.status == 408 || ev.status == 0;
        const std::wstring status = L" (SIP status " + std::to_wstring(ev.status) + L").";
        if (entry.kind == kCallDecoderLeg)
            failed.outcome->Set(DecoderPlayOutcome::State::Failed,
                                std::wstring(silent ? L"the decoder did not answer" : L"the decoder refused") +
                                    L" the play on its channel " + failed.decoderChannel + status);
        else
            failed.outcome->Set(DecoderPlayOutcome::State::Failed,
                                std::wstring(silent ? L"its lower platform did not answer" : L"its lower platform refused") +
                                    L" the play" + status);
    }
    if (erased)
        EndPlay(failed); // the other leg of a decoder play ends too
}

void SIP_GB28181::OnCallClosed(psip::Event &ev)
{
    const std::string callId = psip::MessageCallId(ev.request);
    PlayRecord closed;
    bool erased = false;
    {
        std::lock_guard lk(m_playLock);
        for (auto it = m_plays.begin(); it != m_plays.end(); ++it) {
            if (it->second.callIdText == callId || it->second.decoderCallIdText == callId) {
                closed = it->second;
                erased = true;
                m_plays.erase(it);
                break;
            }
        }
    }
    if (!erased)
        return;
    // Nobody here asked for this end: said, so that a window left without
    // its picture can be traced.
    if (closed.kind == kDecoderPlay)
        LOG4CPLUS_WARN(GbLog(), "the play of camera " << Narrow(closed.channel) << " on decoder channel "
                                                      << Narrow(closed.decoderChannel)
                                                      << " was ended by a peer (BYE); it is no longer played");
    else
        LOG4CPLUS_WARN(GbLog(), "the play of camera " << Narrow(closed.channel)
                                                      << " was ended by the lower platform (BYE); it is no longer played");
    if (closed.outcome)
        closed.outcome->Set(DecoderPlayOutcome::State::Failed, L"a peer ended the call (BYE) before both had answered.");
    // The leg the peer ended is gone already; the other leg of a decoder play
    // is ended by us.
    if (closed.callIdText == callId)
        closed.callId = closed.dialogId = 0;
    if (closed.decoderCallIdText == callId)
        closed.decoderCallId = closed.decoderDialogId = 0;
    EndPlay(closed);
}

// ---------------------------------------------------------------------------
// Stops
// ---------------------------------------------------------------------------

bool SIP_GB28181::StopPlay(const std::string &key)
{
    PlayRecord record;
    {
        std::lock_guard lk(m_playLock);
        auto it = m_plays.find(key);
        if (it == m_plays.end())
            return false;
        record = it->second;
        m_plays.erase(it);
    }
    EndPlay(record);
    return true;
}

int SIP_GB28181::UnPlay(RequesterId requester, const std::wstring & /*subPlatformId*/, const PlayParam &param)
{
    StopPlay(MakePlayKey(requester, CutTo(Narrow(param.channelId), 31)));
    return 0;
}

int SIP_GB28181::UnPlayDecoder(RequesterId requester, const std::wstring &decoderPlatformId,
                               const std::wstring &cameraChannel, const std::wstring &decoderChannel)
{
    // Only the play on the channel named: a window moved onto another
    // decoder channel has its new play started before the old one's stop
    // arrives, and that stop must leave the new play running.
    StopPlay(DecoderPlayKey(requester, CutTo(Narrow(cameraChannel), 31), decoderPlatformId, decoderChannel));
    return 0;
}

int SIP_GB28181::UnPlayAll(RequesterId requester)
{
    const std::string prefix = PlayKeyPrefix(requester);
    std::vector<PlayRecord> taken;
    {
        std::lock_guard lk(m_playLock);
        for (auto it = m_plays.begin(); it != m_plays.end();) {
            if (it->first.compare(0, prefix.size(), prefix) == 0) {
                taken.push_back(it->second);
                it = m_plays.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const PlayRecord &record : taken)
        EndPlay(record);
    return 0;
}

} // namespace gbps
