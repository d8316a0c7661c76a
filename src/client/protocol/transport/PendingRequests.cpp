// Waiting requests of the request connection and the local answers.
#include "PendingRequests_p.h"

#include <QCL_PlexaProtocolHelper/ResultCodes.h>
#include <QCL_CommonHelper/StringUtil.h>

namespace plexa::protocol {

std::wstring LocalResponse(std::uint64_t result)
{
    return L"<?xml version=\"1.0\"?><response version=\"1\"><status>" + std::to_wstring(result) +
           L"</status></response>";
}

std::wstring LostConnectionResponse() { return LocalResponse(MakeResult(kModuleProtocol, kStatusConnectionLost)); }

std::wstring CancelledResponse() { return LocalResponse(MakeResult(kModuleProtocol, kStatusCancelled)); }

void PendingRequests::Register(std::uint32_t id, Entry &entry)
{
    std::lock_guard<std::mutex> g(lock_);
    map_[id] = &entry;
}

bool PendingRequests::Wait(Entry &entry, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> g(lock_);
    return entry.cv.wait_for(g, timeout, [&] { return entry.answered; });
}

void PendingRequests::Erase(std::uint32_t id, Entry &entry)
{
    std::lock_guard<std::mutex> g(lock_);
    auto it = map_.find(id);
    if (it != map_.end() && it->second == &entry)
        map_.erase(it);
}

bool PendingRequests::WaitThenErase(std::uint32_t id, Entry &entry, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> g(lock_);
    const bool answered = entry.cv.wait_for(g, timeout, [&] { return entry.answered; });
    auto it = map_.find(id);
    if (it != map_.end() && it->second == &entry)
        map_.erase(it);
    return answered;
}

bool PendingRequests::Answered(const Entry &entry) const
{
    std::lock_guard<std::mutex> g(lock_);
    return entry.answered;
}

void PendingRequests::Give(Entry &e, std::wstring text)
{
    if (e.answered)
        return;
    if (e.reply)
        *e.reply = std::move(text);
    else if (e.reply16)
        *e.reply16 = shared::WideToU16String(text); // a local answer: short
    else if (e.reply8)
        *e.reply8 = wire::Utf8FromUtf16(shared::WideToU16String(text));
    e.answered = true;
    e.cv.notify_all();
}

bool PendingRequests::Answer(std::uint32_t id, std::u16string_view body)
{
    std::wstring text = shared::U16StringToWide(body.data(), body.size()); // converted outside the lock
    std::lock_guard<std::mutex> g(lock_);
    auto it = map_.find(id);
    if (it == map_.end() || it->second->answered)
        return false;
    Give(*it->second, std::move(text));
    return true;
}

bool PendingRequests::AnswerTaking(std::uint32_t id, std::u16string &&body)
{
    {
        std::lock_guard<std::mutex> g(lock_);
        auto it = map_.find(id);
        if (it == map_.end() || it->second->answered)
            return false;
        Entry &e = *it->second;
        if (!e.reply) { // kept as it came: nothing to convert
            if (e.reply16)
                *e.reply16 = std::move(body);
            else if (e.reply8)
                *e.reply8 = wire::Utf8FromUtf16(body);
            e.answered = true;
            e.cv.notify_all();
            return true;
        }
    }
    return Answer(id, std::u16string_view(body)); // converted outside the lock
}

bool PendingRequests::AnswerPacket(std::uint32_t id, const wire::PacketView &packet)
{
    Entry *waiting = nullptr;
    wire::Utf8Text text;
    {
        std::lock_guard<std::mutex> g(lock_);
        auto it = map_.find(id);
        if (it == map_.end() || it->second->answered)
            return false;
        waiting = it->second->reply8 ? it->second : nullptr;
        // The caller's kept block, if it gave one, is written into again.
        if (waiting)
            text = std::move(*waiting->reply8);
    }
    if (!waiting)
        return AnswerTaking(id, packet.BodyText());
    packet.BodyUtf8Into(text);
    std::lock_guard<std::mutex> g(lock_);
    // The call may have stopped waiting meanwhile (its time-out): then the
    // entry is no longer under its id and is not touched.
    auto it = map_.find(id);
    if (it == map_.end() || it->second != waiting || waiting->answered)
        return false;
    *waiting->reply8 = std::move(text);
    waiting->answered = true;
    waiting->cv.notify_all();
    return true;
}

void PendingRequests::Cancel(std::uint32_t id)
{
    std::lock_guard<std::mutex> g(lock_);
    auto it = map_.find(id);
    if (it != map_.end())
        Give(*it->second, CancelledResponse());
}

void PendingRequests::FailAll()
{
    const std::wstring text = LostConnectionResponse();
    std::lock_guard<std::mutex> g(lock_);
    for (auto &[id, e] : map_)
        Give(*e, text);
    map_.clear();
}

std::size_t PendingRequests::Size() const
{
    std::lock_guard<std::mutex> g(lock_);
    return map_.size();
}

} // namespace plexa::protocol
