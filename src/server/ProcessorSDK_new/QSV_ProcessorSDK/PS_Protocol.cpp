// Command packet building and parsing: see PS_Protocol.h.
#include "PS_Protocol.h"

#include <algorithm>

namespace psdk {

namespace {

std::wstring ToText(std::int64_t v) { return std::to_wstring(v); }

} // namespace

// ---------------------------------------------------------------------------
// Receive assembly
// ---------------------------------------------------------------------------

CProtocol::CProtocol(const CCoder &coder, std::uint64_t maxBodyBytes) : coder_(coder), maxBody_(maxBodyBytes)
{
    ResetReceive();
}

std::int32_t CProtocol::NextSessionId()
{
    for (;;) {
        const std::int32_t id = static_cast<std::int32_t>(
            static_cast<std::uint32_t>(counter_.fetch_add(1, std::memory_order_relaxed)) + 1u);
        if (id != 0 && id != -1)
            return id;
    }
}

void CProtocol::ResetReceive(std::vector<std::pair<std::int32_t, OUT_STATUS>> *dropped)
{
    SpinRWLockGuard guard(lock_, true);
    receive_.clear();
    awaitingBody_ = false;
    expected_.store(coder_.HeaderLength(L"Recv"));
    counter_.store(0);
    ResetPendingLocked(dropped);
}

bool CProtocol::IsMessage() const { return coder_.IsMessage(receive_.data(), receive_.size()); }

std::int32_t CProtocol::RemainingLength(const std::uint8_t *header, std::size_t count) const
{
    HeadFieldAccessor head;
    head.SelectHead(coder_, L"Recv");
    std::wstring text;
    if (head.ReadField(header, count, L"PackLen", text) >= 1) {
        const std::int64_t whole = static_cast<std::uint32_t>(ParseNumberText(text));
        const std::int64_t rest = whole - static_cast<std::int64_t>(count);
        if (rest < 1)
            return 0;
        return rest > static_cast<std::int64_t>(maxBody_) ? -1 : static_cast<std::int32_t>(rest);
    }
    text = L"0";
    head.ReadField(header, count, L"DataLen", text);
    const std::int64_t rest = ParseNumberText(text);
    // A negative count or one over the body limit cannot be allocated: the
    // connection gives up on this stream.
    if (rest < 0 || rest > static_cast<std::int64_t>(maxBody_))
        return -1;
    return static_cast<std::int32_t>(rest);
}

bool CProtocol::AppendReceived(const std::uint8_t *bytes, std::size_t count)
{
    SpinRWLockGuard guard(lock_, true);
    if (awaitingBody_) {
        receive_.insert(receive_.end(), bytes, bytes + count);
        awaitingBody_ = false;
    } else {
        const std::int32_t rest = RemainingLength(bytes, count);
        receive_.assign(bytes, bytes + count);
        if (rest < 0) {
            expected_.store(-1);
            return false;
        }
        expected_.store(rest);
        if (rest != 0) {
            awaitingBody_ = true;
            return false;
        }
    }
    expected_.store(coder_.HeaderLength(L"Recv"));
    return true;
}

} // namespace psdk

namespace psdk {

// ---------------------------------------------------------------------------
// Building and stamping
// ---------------------------------------------------------------------------

void CCommandProtocol::ResetPendingLocked(std::vector<std::pair<std::int32_t, OUT_STATUS>> *dropped)
{
    // Requests still waiting are completed with "connection down" rather than
    // dropped, so no requester is left without an answer.
    for (auto &[id, entry] : pending_) {
        if (!dropped)
            continue;
        OUT_STATUS out;
        Complete(entry, out, kStatusLinkDown);
        dropped->emplace_back(id, std::move(out));
    }
    pending_.clear();
}

std::size_t CCommandProtocol::PendingCount()
{
    SpinRWLockGuard guard(lock_, true);
    return pending_.size();
}

void CCommandProtocol::Complete(PendingCommand &entry, OUT_STATUS &out, std::uint32_t defaultLow)
{
    entry.status.resultXml = entry.status.resultDocument.Print();
    out = entry.status;
    ResolveStatus(out.status, defaultLow, kModuleSdk);
}

std::int32_t CCommandProtocol::StampHeader(Packet &packet)
{
    HeadFieldAccessor head;
    head.SelectHead(coder_, L"Send");
    const std::int32_t id = NextSessionId();
    if (head.WriteField(L"SessionID", ToText(id), packet) < 1)
        return 0;
    head.WriteField(L"PackLen", ToText(static_cast<std::int64_t>(packet.size())), packet);
    head.WriteField(L"DataLen", ToText(static_cast<std::int64_t>(packet.size()) - coder_.HeaderLength(L"Send")),
                    packet);
    return id;
}

bool CCommandProtocol::CollectPackets(std::vector<EncodedPacket> &packets, Packet &bytes, PendingCommand &entry)
{
    bool ignore = false;
    auto it = entry.status.values.find(L"IgnoreResponse");
    if (it != entry.status.values.end())
        ignore = it->second == L"1" || EqualsNoCase(it->second, L"true");
    for (auto &packet : packets) {
        if (packet.bytes.empty()) {
            const pugi::xml_node layout = coder_.FindPath(L"PROCESSORCOMMANDINFO/COMMAND/" + packet.name + L"/Recv");
            const CParamBase *kind = FindParamKind(layout);
            static const std::uint8_t none = 0;
            const std::uint8_t *cursor = &none;
            long long remaining = 0;
            const int r = kind ? kind->Decode(layout, cursor, remaining, entry.status) : -1;
            if (packet.node)
                packet.node->SetCode(r < 1 ? kStatusUndecodable : kStatusOk, kModuleSdk);
            continue;
        }
        const std::int32_t id = StampHeader(packet.bytes);
        if (id == 0)
            continue;
        if (!ignore && !packet.forced)
            packet.noWait = false;
        if (!packet.noWait)
            entry.packets.emplace(id, PacketWait{packet.name, packet.node});
        bytes.insert(bytes.end(), packet.bytes.begin(), packet.bytes.end());
    }
    return ignore;
}

std::uint32_t CCommandProtocol::EncodeLocked(std::int32_t &sessionId, const tagMulDataSend &request, Packet &bytes,
                                             OUT_STATUS &out, bool alreadyQueued, const std::wstring *mode)
{
    PendingCommand prepared;
    prepared.status = out;
    prepared.status.outputForm = request.outputForm;
    prepared.status.values = request.values;
    auto [slot, inserted] = pending_.emplace(sessionId, std::move(prepared));
    PendingCommand &entry = slot->second;
    (void)inserted;

    std::vector<EncodedPacket> packets;
    ValuesMap working = request.values;
    CommandArgs args{&working, &packets, nullptr, nullptr};
    // With packets already queued for the request, a description that has
    // nothing to add leaves no failure behind.
    const std::uint64_t rootBefore = entry.status.status.code;
    const std::size_t childrenBefore = entry.status.status.children.size();
    std::uint32_t r = 0;
    if (mode) {
        r = coder_.ApplyCommandList(*mode, request.commands, entry.status.status, &CCoder::EncodePacket, args);
    } else {
        const std::wstring first = request.commands.empty() ? std::wstring() : request.commands.front();
        r = request.commands.empty() ? (entry.status.status.SetCode(kStatusNotApplicable, 0), kStatusNotApplicable)
                                     : coder_.ApplyCommand(first, entry.status.status, &CCoder::EncodePacket, args);
        for (const auto &[key, value] : working)
            entry.status.values.emplace(key, value);
    }
    if ((mode || !alreadyQueued) && r != 0 && r != 1) {
        out = entry.status;
        ResolveStatus(out.status, kStatusOk, kModuleSdk);
        pending_.erase(slot);
        return r;
    }
    if (alreadyQueued && r != 0 && r != 1 && packets.empty() && !entry.packets.empty()) {
        entry.status.status.code = rootBefore;
        while (entry.status.status.children.size() > childrenBefore)
            entry.status.status.children.pop_back();
    }
    if (!entry.packets.empty()) {
        // Native packets of the request report into nodes of their own: the
        // description's packets do the same, so the root sums up both.
        for (auto &packet : packets) {
            if (packet.node != &entry.status.status)
                continue;
            StatusNode &node = entry.status.status.children.emplace_back();
            node.name = packet.name;
            packet.node = &node;
        }
    }
    const bool ignore = CollectPackets(packets, bytes, entry);
    if (ignore || entry.packets.empty()) {
        Complete(entry, out, kStatusOk);
        pending_.erase(slot);
        sessionId = 0;
        return CodeStatus(out.status.code);
    }
    return 0;
}

std::uint32_t CCommandProtocol::EncodeCommand(std::int32_t &sessionId, const tagMulDataSend &request, Packet &bytes,
                                              OUT_STATUS &out, bool alreadyQueued)
{
    SpinRWLockGuard guard(lock_, true);
    return EncodeLocked(sessionId, request, bytes, out, alreadyQueued, nullptr);
}

std::uint32_t CCommandProtocol::EncodeCommandList(std::int32_t &sessionId, const std::wstring &mode,
                                                  const tagMulDataSend &request, Packet &bytes, OUT_STATUS &out)
{
    SpinRWLockGuard guard(lock_, true);
    return EncodeLocked(sessionId, request, bytes, out, false, &mode);
}

// ---------------------------------------------------------------------------
// Answers and messages
// ---------------------------------------------------------------------------

int CCommandProtocol::DecodeMessage(OUT_STATUS &out)
{
    return coder_.DecodeMessage(receive_.data(), receive_.size(), out);
}

int CMessageProtocol::DecodeMessage(OUT_STATUS &out)
{
    return coder_.DecodeMessage(receive_.data(), receive_.size(), out);
}

void CCommandProtocol::BuildMessages(const std::wstring &name, PendingCommand &request,
                                     std::vector<OUT_STATUS> &messages)
{
    auto makeMessage = [&](OUT_STATUS &m) {
        m.statusId = 0;
        m.outputForm = 1;
        m.values = request.status.values;
        for (const auto &item : request.status.results)
            m.values[item.name] = item.value;
    };
    const ValuesMap &values = request.status.values;
    if (values.count(L"SVR.NoUserDefinedMsg")) {
        const bool audioCommand = EqualsNoCase(name, L"SETWINDOWPROPERTY/WINDOW_OPTION/TOPWINDOW") ||
                                  EqualsNoCase(name, L"SETWINDOWPROPERTY/PAUSEORACTIVELED");
        if (!audioCommand || (!values.count(L"AudioSignal") && !values.count(L"bAudio")))
            return;
        for (const wchar_t *command :
             {L"SETWINDOWPROPERTY/WINDOW_OPTION/HADAUDIO", L"SETWINDOWPROPERTY/WINDOW_OPTION/AUDIOPLAY"}) {
            std::vector<std::wstring> names;
            coder_.MessagesOfCommand(command, names);
            for (const auto &message : names) {
                OUT_STATUS m;
                makeMessage(m);
                if (coder_.BuildMessage(message, m) <= 0)
                    continue;
                for (auto &item : m.results) {
                    if (!EqualsNoCase(item.name, L"bAudio"))
                        continue;
                    auto audio = values.find(L"AudioSignal");
                    auto own = values.find(L"bAudio");
                    if (audio != values.end() && audio->second == L"0")
                        item.value = L"false";
                    else if (own != values.end() && EqualsNoCase(own->second, L"false"))
                        item.value = L"false";
                    break;
                }
                messages.push_back(std::move(m));
            }
        }
        return;
    }
    std::vector<std::wstring> names;
    coder_.MessagesOfCommand(name, names);
    for (const auto &message : names) {
        OUT_STATUS m;
        makeMessage(m);
        if (coder_.BuildMessage(message, m) > 0)
            messages.push_back(std::move(m));
    }
}

std::int32_t CCommandProtocol::DecodeResponse(OUT_STATUS &out, std::vector<OUT_STATUS> &messages)
{
    std::vector<std::pair<std::int32_t, OUT_STATUS>> done;
    DecodeResponses(done, messages);
    if (done.empty())
        return 0;
    out = std::move(done.front().second);
    return done.front().first;
}

void CCommandProtocol::DecodeResponses(std::vector<std::pair<std::int32_t, OUT_STATUS>> &done,
                                       std::vector<OUT_STATUS> &messages)
{
    HeadFieldAccessor head;
    head.SelectHead(coder_, L"Recv");
    std::wstring text;
    head.ReadField(receive_.data(), receive_.size(), L"SessionID", text);
    const std::int32_t id = ParseNumberText(text);

    SpinRWLockGuard guard(lock_, true);
    bool first = true;
    for (auto request = pending_.begin(); request != pending_.end();) {
        auto packet = request->second.packets.find(id);
        if (packet == request->second.packets.end()) {
            ++request;
            continue;
        }
        PendingCommand &entry = request->second;
        const PacketWait wait = packet->second;
        const int r = coder_.DecodeResponse(wait.name, receive_.data(), receive_.size(), entry.status);
        const std::uint32_t high =
            kModuleDevice | (static_cast<std::uint32_t>(coder_.ReadConfigDeviceErrCode()) & 0xFFFF);
        if (r < 1) {
            if (wait.node)
                wait.node->SetCode(kStatusUndecodable, kModuleSdk);
        } else {
            const std::int32_t st = entry.status.statusId;
            const bool ok = coder_.IsSuccessStatus(st);
            if (wait.node)
                wait.node->SetCode(ok ? 0 : static_cast<std::uint32_t>(st), high);
            // A batch packet carries several requests: its messages once.
            if (ok && first)
                BuildMessages(wait.name, entry, messages);
        }
        first = false;
        entry.packets.erase(packet);
        if (!entry.packets.empty()) {
            ++request;
            continue;
        }
        OUT_STATUS out;
        Complete(entry, out, kStatusOk);
        if (!entry.windowStatus.empty()) {
            const auto &results = entry.status.results;
            for (std::size_t i = 0; i + 1 < results.size(); ++i) {
                if (!EqualsNoCase(results[i].name, L"StatusID"))
                    continue;
                const std::int32_t window = ParseNumberText(results[i].value);
                const std::int32_t status = ParseNumberText(results[i + 1].value);
                auto w = entry.windowStatus.find(window);
                if (w != entry.windowStatus.end() && w->second)
                    w->second->SetCode(coder_.IsSuccessStatus(status) ? 0 : static_cast<std::uint32_t>(status), high);
                ++i;
            }
        }
        done.emplace_back(request->first, std::move(out));
        request = pending_.erase(request);
    }
}

void CCommandProtocol::DropRequest(std::int32_t sessionId)
{
    SpinRWLockGuard guard(lock_, true);
    pending_.erase(sessionId);
}

bool CCommandProtocol::AbandonRequest(std::int32_t sessionId, OUT_STATUS &out)
{
    SpinRWLockGuard guard(lock_, true);
    auto it = pending_.find(sessionId);
    if (it == pending_.end()) {
        out.status.SetCode(kStatusNotAccepted, kModuleSdk);
        return true;
    }
    Complete(it->second, out, kStatusTimeout);
    pending_.erase(it);
    return true;
}

} // namespace psdk
