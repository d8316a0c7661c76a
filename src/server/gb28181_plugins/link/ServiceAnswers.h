// What the GB28181 platform service answers on its command port, as the
// links read it: the answer frames (the request's own 36-byte header, words
// 1 and 2 its number and command, word 8 the body's bytes, then a UTF-16LE
// "response" body with "status" and, on a refusal, "errorinfo" in its
// "record"), and the table of a link's requests waiting for their answers.
//
// A request is a failure unless the service answers it with success within
// the link's bound: a refusal carries the service's own words, an answer
// that does not come, or cannot be read, or is lost with its connection,
// carries a reason of the link's.
//
// Threads: the table is called from the requesting threads (Expect, Await,
// Forget), from the link's receive thread (Deliver, FailSentOn) and from
// its supervision tick (ExpireOverdue). Nothing in it waits on the receive
// thread: handlers run there, outside the table's lock, and must not block.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gblink {

// The link's own results (module 0x50001, as the PTZ link's).
inline constexpr std::uint32_t kLinkModule = 0x50001;
constexpr std::uint64_t LinkResult(std::uint32_t status) { return (std::uint64_t(kLinkModule) << 32) | status; }
inline constexpr std::uint64_t kAnswerUnreadable = LinkResult(0x1002);
inline constexpr std::uint64_t kAnswerTimedOut = LinkResult(0x1004);
inline constexpr std::uint64_t kAnswerConnectionLost = LinkResult(0x1006);
// An answer frame announcing a body longer than this closes the connection.
inline constexpr std::uint32_t kMaxAnswerBody = 64u << 20;
// How long a request waits for its answer, and a decoder switch or release
// in all: taken before its first request, it covers the wait for a link
// that is connecting (the connect and the service's proof) and every
// answer. The service answers a play once its peers have or within its own
// bound (1.5 s), so this is only ever reached by a service that hangs or is
// not reached. It stays below the client's wait for a window's answer
// (3 s) with a second to spare, so the client gets the master's answer
// with this reason rather than a time-out of its own.
inline constexpr std::chrono::milliseconds kDefaultAnswerWait{2000};

struct ServiceAnswer {
    std::uint64_t status = kAnswerTimedOut;
    // The service's words ("errorinfo") on a refusal, or the link's reason
    // when no answer was read; empty on success.
    std::wstring reason;
    bool Succeeded() const { return (status & 0xFFFFFFFFu) == 0; }
};

// The reason of an answer that did not come within `wait`.
std::wstring NoAnswerReason(std::chrono::milliseconds wait);

// One frame of the service's stream.
struct AnswerFrame {
    std::uint32_t number = 0;  // header word 1
    std::uint32_t command = 0; // header word 2
    std::u16string body;
};

// Cuts the complete frames off the front of `data` and hands each to
// onFrame; the rest stays for the next bytes. The bytes taken, or -1 when a
// frame announces a body over maxBody (logged: the stream cannot be cut
// any further, the connection is to close).
long CutAnswerFrames(const std::uint8_t *data, std::size_t size, std::uint32_t maxBody,
                     const std::function<void(AnswerFrame &&)> &onFrame);

// Reads an answer body as the service writes it (CRespon / CMD_RESULT_NOT_
// SERIALIZE: "response", "status" in decimal, "record" with "errorinfo").
// A body that is not such a document is kAnswerUnreadable with the reason.
ServiceAnswer ReadServiceAnswer(std::u16string_view body);

class CAnswerTable {
public:
    using Clock = std::chrono::steady_clock;
    // Called once with the answer (or the link's failure) of a request that
    // nobody awaits: on the receive thread or the supervision tick.
    using Handler = std::function<void(const ServiceAnswer &)>;

    // Registers request `number` of `command` before it is sent on the
    // connection `connection` (an identity only). With a handler the answer
    // goes to it, and one not come by `deadline` is the time-out; without,
    // Await takes it.
    void Expect(std::uint32_t number, std::uint32_t command, const void *connection, Handler handler = {},
                Clock::time_point deadline = {});
    // A request whose send failed: no answer will come.
    void Forget(std::uint32_t number);
    // Waits until `deadline` for the answer of `number` and takes it out; the
    // time-out answer (NoAnswerReason(wait)) when none came.
    ServiceAnswer Await(std::uint32_t number, Clock::time_point deadline, std::chrono::milliseconds wait);
    // An answer frame read from `connection`: true when a request of that
    // number and command waited for it (a late or unknown one is dropped).
    bool Deliver(const void *connection, const AnswerFrame &frame);
    // The connection closed: every request sent on it fails with `why`.
    void FailSentOn(const void *connection, const std::wstring &why);
    // Handlers of requests whose deadline has passed get the time-out.
    void ExpireOverdue(Clock::time_point now, std::chrono::milliseconds wait);
    std::size_t Waiting() const;

private:
    struct Entry {
        std::uint32_t command = 0;
        const void *connection = nullptr;
        Handler handler;
        Clock::time_point deadline{};
        std::optional<ServiceAnswer> answer;
    };
    mutable std::mutex m_lock;
    std::condition_variable m_answered;
    std::map<std::uint32_t, Entry> m_entries;
};

} // namespace gblink
