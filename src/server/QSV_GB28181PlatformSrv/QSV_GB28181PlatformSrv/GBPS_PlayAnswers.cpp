// The answers of decoder plays (see GBPS_PlayAnswers.h).
#include "GBPS_PlayAnswers.h"

#include "GBPS_SIP_GB28181.h"
#include "GBPS_SipTypes.h"
#include "GBPS_TransmitMgr.h"

#include <GB28181CmdProtocol/GB28181CmdProtocol.h>

#include <QCL_CommonHelper/StringUtil.h>
#include <QSV_Logger/TvkLoggerMgr.h>

#include <log4cplus/loggingmacros.h>

namespace gbsrv {

namespace {

log4cplus::Logger AnswerLog() { return tvk_logger::CTvkLoggerMgr::GetLog("GB28181"); }

} // namespace

// An id of 64 characters passes unchanged; one of 65 comes back as its first 64 and three dots.
std::wstring Shown(const std::wstring &id) { return id.size() > 64 ? id.substr(0, 64) + L"..." : id; }

// ---- verdict ------------------------------------------------------------------------

void PlayVerdict::NotPlayed(std::uint32_t status, const std::wstring &camera, const std::wstring &reason)
{
    // The first status stays, later ones are only counted. Answer reads 0 as "nothing failed", so
    // a caller must pass a status other than 0.
    if (!m_failure)
        m_failure = status;
    // Counted before the limit is tested, so Answer knows the total: of 11 failures 8 are logged
    // and named, and the answer adds "3 more items".
    if (++m_failures > kNamedFailures)
        return;
    LOG4CPLUS_WARN(AnswerLog(), "play of camera " << shared::UTF16ToUTF8(Shown(camera))
                                                  << " failed: " << shared::UTF16ToUTF8(reason));
    m_why += (m_why.empty() ? L"" : L" ") + (L"Camera " + Shown(camera) + L" was not played: " + reason);
}

std::unique_ptr<CRespon> PlayVerdict::Answer() const
{
    // The module fills the upper 32 bits and the status the lower 32; the status is unsigned, so
    // even 0xFFFFFFFF leaves the module's bits alone.
    const auto result = [](std::uint32_t status) { return (std::uint64_t(gbproto::kModule) << 32) | status; };
    if (!m_failure)
        return std::make_unique<CRespon>(result(0));
    std::wstring why = m_why;
    if (m_failures > kNamedFailures) {
        const std::size_t more = m_failures - kNamedFailures;
        LOG4CPLUS_WARN(AnswerLog(), more << " more plays of the request failed");
        why += L" " + std::to_wstring(more) + L" more items of the request were not played either.";
    }
    auto failed = std::make_unique<CMD_RESULT_NOT_SERIALIZE>(result(m_failure));
    failed->AppendErrorInfo(why);
    return failed;
}

// ---- table --------------------------------------------------------------------------

void CPlayAnswers::Bell::Ring()
{
    {
        // Set under the lock the thread waits with: a ring between its test of the flag and its
        // sleep is not lost.
        std::lock_guard lk(lock);
        ringing = true;
    }
    rung.notify_all();
}

CPlayAnswers::~CPlayAnswers() { Stop(); }

bool CPlayAnswers::Room(std::uint64_t requester) const
{
    std::lock_guard lk(m_lock);
    // A requester with nothing waiting has no entry, which counts as none. Add does not check the
    // limits itself.
    const auto it = m_perRequester.find(requester);
    return m_waiting.size() < kMaxAwaitedRequests &&
           (it == m_perRequester.end() || it->second < kMaxAwaitedPerConnection);
}

std::size_t CPlayAnswers::WaitingCount() const
{
    std::lock_guard lk(m_lock);
    return m_waiting.size();
}

void CPlayAnswers::Add(Waiting waiting)
{
    // Installed before the request is listed: an outcome settling between
    // the two rings a bell whose next round finds it settled.
    std::weak_ptr<Bell> bell = m_bell;
    for (const AwaitedPlay &play : waiting.plays)
        play.outcome->OnSettled([bell] {
            // Only a weak reference is held, so an outcome that settles after the table is gone
            // finds no bell and does nothing.
            if (auto b = bell.lock())
                b->Ring();
        });
    {
        // Taken before m_lock, as in Stop. Run never takes m_threadLock, which is why Stop can
        // join the thread while holding it.
        std::lock_guard threadLk(m_threadLock);
        {
            std::lock_guard lk(m_lock);
            ++m_perRequester[waiting.requester];
            m_waiting.push_back(std::move(waiting));
            // Takes back an earlier Stop; otherwise the new thread would end after its first
            // round.
            m_stopping = false;
        }
        if (!m_thread.joinable())
            m_thread = std::thread([this] { Run(); });
    }
    // The thread may be asleep until a later deadline than the new request's, or without any.
    m_bell->Ring();
}

void CPlayAnswers::Stop()
{
    std::lock_guard threadLk(m_threadLock);
    {
        std::lock_guard lk(m_lock);
        m_stopping = true;
    }
    m_bell->Ring();
    if (m_thread.joinable())
        m_thread.join();
    // What the thread left (it answers what is due, then ends): answered
    // now, each pending play failing with its bound and ended.
    std::list<Waiting> left;
    {
        std::lock_guard lk(m_lock);
        // Moved to a local list so that Settle and the sends run without m_lock.
        left.swap(m_waiting);
        m_perRequester.clear();
    }
    Answer(left);
}

std::list<CPlayAnswers::Waiting> CPlayAnswers::TakeDue(std::chrono::steady_clock::time_point now,
                                                       std::chrono::steady_clock::time_point &next)
{
    using State = gbps::DecoderPlayOutcome::State;
    std::list<Waiting> due;
    next = std::chrono::steady_clock::time_point::max();
    std::lock_guard lk(m_lock);
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        // A passed deadline is enough, whatever the plays say. A request without plays counts as
        // settled in the first round, since the loop below finds nothing pending.
        bool settled = it->deadline <= now;
        if (!settled) {
            settled = true;
            for (const AwaitedPlay &play : it->plays)
                settled = settled && play.outcome->Current() != State::Pending;
        }
        if (!settled) {
            next = std::min(next, it->deadline);
            ++it;
            continue;
        }
        if (auto count = m_perRequester.find(it->requester); count != m_perRequester.end() && --count->second == 0)
            m_perRequester.erase(count);
        // The iterator moves on before the splice: afterwards the node belongs to `due`, and
        // stepping from it would walk the wrong list.
        auto taken = it++;
        due.splice(due.end(), m_waiting, taken);
    }
    return due;
}

void CPlayAnswers::Settle(Waiting &waiting)
{
    using State = gbps::DecoderPlayOutcome::State;
    // Tenths are cut, not rounded: a bound of 5250 ms would read "5.2 s.".
    const std::wstring bound = std::to_wstring(kDecoderPlayWait.count() / 1000) + L"." +
                               std::to_wstring(kDecoderPlayWait.count() % 1000 / 100) + L" s.";
    for (const AwaitedPlay &a : waiting.plays) {
        // Read once, because the outcome may settle on another thread meanwhile; the test and the
        // choice of reason then use the same state.
        const State state = a.outcome->Current();
        if (state == State::Playing)
            continue;
        const std::wstring reason =
            state == State::Failed ? a.outcome->Reason()
            : a.outcome->WasDecoderAnswered()
                ? L"its lower platform did not answer the play within " + bound
                : L"the decoder did not answer the play on its channel " + Shown(a.decoderChannel) + L" within " + bound;
        a.server->EndPlayOf(a.outcome);
        waiting.verdict.NotPlayed(kStatusFailed, a.camera, reason);
    }
}

void CPlayAnswers::Answer(std::list<Waiting> &due)
{
    for (Waiting &w : due) {
        Settle(w);
        if (w.send)
            w.send(w.verdict.Answer());
    }
    // Run's list lives on through its sleep, so clearing it here lets go of the servers and
    // outcomes before the thread waits.
    due.clear();
}

void CPlayAnswers::Run()
{
    for (;;) {
        std::chrono::steady_clock::time_point next{};
        std::list<Waiting> due = TakeDue(std::chrono::steady_clock::now(), next);
        Answer(due);
        {
            // Tested after the round's answers and before the sleep; what is not due yet is left
            // for Stop to answer.
            std::lock_guard lk(m_lock);
            if (m_stopping)
                return;
        }
        std::unique_lock bell(m_bell->lock);
        if (next == std::chrono::steady_clock::time_point::max())
            m_bell->rung.wait(bell, [&] { return m_bell->ringing; });
        else
            m_bell->rung.wait_until(bell, next, [&] { return m_bell->ringing; });
        // Cleared before the next TakeDue: a ring during that round sets it again and causes one
        // more round instead of being lost.
        m_bell->ringing = false;
    }
}

} // namespace gbsrv
