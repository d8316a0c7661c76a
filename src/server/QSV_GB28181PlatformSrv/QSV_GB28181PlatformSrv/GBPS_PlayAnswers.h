// The answers of decoder plays, made off the command thread. A decoder play
// is answered once its peers (the decoder, then the camera's lower platform)
// have answered, or at its bound (kDecoderPlayWait); waiting for that on the
// command pool's one thread made every later command of every connection
// wait too: the plays of one switch, sent together and awaited within one
// bound by the master's decoder link, were answered one after another, and
// one silent decoder held every other connection's commands. Here a play
// request is placed on the command thread and then waits in this table,
// whose one thread answers each request as soon as its plays settled (an
// outcome that settles wakes it) or its deadline passed, whichever request
// came first. Requests of one connection answered later than the commands
// behind them is no harm: every link matches an answer to its request by
// its number.
//
// Cost: a connection has at most kMaxAwaitedPerConnection requests waiting,
// the service kMaxAwaitedRequests; one beyond is answered "send it again
// later" at once and places nothing (CTransmitMgr::Play checks Room first).
//
// Threads: Add and Room on the command thread, Stop on the service's; the
// answers are made and sent on the table's own thread (Stop: on the
// caller's), outside the table's lock.
#pragma once

#include <QSV_ResourceRecords/Response.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace gbps {
class SIP_GB28181;
class DecoderPlayOutcome;
} // namespace gbps

namespace gbsrv {

// The status of an item that could not be carried out.
inline constexpr std::uint32_t kStatusFailed = 0xFFFFFFFFu;
// An identifier of a request, as its refusal names it: cut, since it is
// the sender's text.
std::wstring Shown(const std::wstring &id);

// The answer being made of one play request: the items that failed so far.
// Its text names the first few of them only: a request's size is its
// sender's, the answer's need not be.
class PlayVerdict {
public:
    static constexpr std::size_t kNamedFailures = 8;
    void NotPlayed(std::uint32_t status, const std::wstring &camera, const std::wstring &reason);
    // Success when nothing failed, else the first failure's status with the
    // reasons (module: the service's result module).
    std::unique_ptr<CRespon> Answer() const;

private:
    std::uint32_t m_failure = 0;
    std::size_t m_failures = 0;
    std::wstring m_why;
};

// A decoder play placed and not answered yet.
struct AwaitedPlay {
    std::shared_ptr<gbps::SIP_GB28181> server;
    std::shared_ptr<gbps::DecoderPlayOutcome> outcome;
    std::wstring camera, decoderChannel;
};

class CPlayAnswers {
public:
    static constexpr std::size_t kMaxAwaitedPerConnection = 64;
    static constexpr std::size_t kMaxAwaitedRequests = 1024;

    using Send = std::function<void(std::unique_ptr<CRespon>)>;
    struct Waiting {
        std::uint64_t requester = 0; // the connection's serial
        PlayVerdict verdict;         // what failed when the plays were placed
        std::vector<AwaitedPlay> plays;
        std::chrono::steady_clock::time_point deadline{};
        Send send; // sends the answer on the request's connection
    };

    CPlayAnswers() = default;
    ~CPlayAnswers();
    CPlayAnswers(const CPlayAnswers &) = delete;
    CPlayAnswers &operator=(const CPlayAnswers &) = delete;

    // Whether a request of `requester` may wait now.
    bool Room(std::uint64_t requester) const;
    // Takes a request whose plays are placed; its answer is sent once they
    // settled or its deadline passed. Starts the thread when it is not
    // running.
    void Add(Waiting waiting);
    // Every waiting request is answered now (what is still pending fails
    // with its bound) and the thread ends; Add starts it again.
    void Stop();
    std::size_t WaitingCount() const;

    // The verdict of a request's plays at its end: a play still pending
    // fails with the bound and is ended (its requester gives up on it).
    static void Settle(Waiting &waiting);

private:
    // What wakes the thread: an outcome settling (on the SIP loop), a new
    // request, the stop. Shared with the outcomes' callbacks, which may
    // outlive the table.
    struct Bell {
        std::mutex lock;
        std::condition_variable rung;
        bool ringing = false;
        void Ring();
    };
    void Run();
    // The requests settled or past their deadline at `now`, taken out.
    std::list<Waiting> TakeDue(std::chrono::steady_clock::time_point now,
                               std::chrono::steady_clock::time_point &next);
    void Answer(std::list<Waiting> &due);

    const std::shared_ptr<Bell> m_bell = std::make_shared<Bell>();
    mutable std::mutex m_lock; // the list, the counts, the flags
    std::list<Waiting> m_waiting;
    std::map<std::uint64_t, std::size_t> m_perRequester;
    bool m_stopping = false;
    std::thread m_thread;
    std::mutex m_threadLock; // starts and stops of the thread
};

} // namespace gbsrv
