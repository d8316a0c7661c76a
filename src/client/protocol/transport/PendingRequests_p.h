// The requests of the request connection that wait for their answers, keyed
// by request id. A waiting call registers, sends, and blocks on its own entry
// until the answer with its id arrives, the time-out passes, it is cancelled,
// or the connection goes (then every entry is answered locally at once).
// An answer for an id that is not waiting (timed out, cancelled and gone, a
// duplicate) is dropped; an entry answered once ignores later answers.
#pragma once

#include <QSV_Wire/Packet.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace plexa::protocol {

// Local answers: the exact response texts the library gives waiting calls.
std::wstring LocalResponse(std::uint64_t result);
std::wstring LostConnectionResponse(); // status (0x50001, 0x1008)
std::wstring CancelledResponse();      // status (0x50001, 0xFFFFFFFF)

// Request ids: unique among pending requests, never 0 (0 marks pushed messages).
class RequestIdCounter {
public:
    std::uint32_t Next()
    {
        for (;;) {
            const std::uint32_t id = next_.fetch_add(1, std::memory_order_relaxed);
            if (id != 0)
                return id;
        }
    }

private:
    std::atomic<std::uint32_t> next_{1};
};

class PendingRequests {
public:
    struct Entry {
        std::wstring *reply = nullptr;
        // Or the answer as it came, UTF-16 (a caller that parses it as such
        // saves converting a large answer twice).
        std::u16string *reply16 = nullptr;
        // Or ready for the XML parser (wire::Utf8Text): a large answer is
        // then read once, from the received bytes, and never copied.
        wire::Utf8Text *reply8 = nullptr;
        bool answered = false;
        std::condition_variable cv;
    };

    // Registers entry under id (replacing an entry of the same id).
    void Register(std::uint32_t id, Entry &entry);
    // Waits until the entry is answered or the time-out passes; true if answered.
    bool Wait(Entry &entry, std::chrono::milliseconds timeout);
    // Removes id if it is still this entry.
    void Erase(std::uint32_t id, Entry &entry);
    // Wait, then Erase, under one hold of the lock; true if answered.
    bool WaitThenErase(std::uint32_t id, Entry &entry, std::chrono::milliseconds timeout);
    // True once the entry is answered (no wait).
    bool Answered(const Entry &entry) const;

    // Hands an answer body (UTF-16) to the waiting call; false when dropped.
    bool Answer(std::uint32_t id, std::u16string_view body);
    // The same for a body the caller gives away (kept as it is when the caller
    // waits for UTF-16).
    bool AnswerTaking(std::uint32_t id, std::u16string &&body);
    // A received packet's body, taken in the form the waiting call asks for;
    // the bytes are read outside the lock.
    bool AnswerPacket(std::uint32_t id, const wire::PacketView &packet);
    void Cancel(std::uint32_t id);
    // Answers every waiting entry with the lost-connection response and forgets them.
    void FailAll();
    std::size_t Size() const;

private:
    void Give(Entry &e, std::wstring text);
    mutable std::mutex lock_;
    std::map<std::uint32_t, Entry *> map_;
};

} // namespace plexa::protocol
