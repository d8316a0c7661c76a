// The signal online-status poller (see online_status.h).
#include "online_status.h"

#include "msg_broadcaster.h"
#include "service_log.h"
#include "text_p.h"

#include <QSV_ResourceMgr/ResourceMgr.h>

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_NetworkHelper/IcmpProbe.h>

#include <cstdio>

namespace qsv {

namespace {
// Polls the watched signals one at a time on a background thread and reports a signal only when
// its ping result differs from the last one reported. The three change handlers keep m_list under
// m_listLock, while m_current, under m_currentLock, marks the next signal to ping. PollOnce copies
// the oid and address out, pings with neither lock held and then moves the rotation on. The map of
// last states has no lock of its own, so Stop clears it after joining the thread.
std::shared_ptr<SIGNAL_RESOURCE> AsBrelo(const TVK_RESOURCE_PTR &r)
{
    auto s = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(r);
    return s && s->output == CSignalOnlineStatusBroadcaster::kBreloOutput ? s : nullptr;
}
} // namespace

CSignalOnlineStatusBroadcaster &CSignalOnlineStatusBroadcaster::GetInstance()
{
    static CSignalOnlineStatusBroadcaster instance;
    return instance;
}

// Destroying a std::thread that is still joinable ends the process through std::terminate, so the
// thread is joined first.
CSignalOnlineStatusBroadcaster::~CSignalOnlineStatusBroadcaster() { Stop(); }

bool CSignalOnlineStatusBroadcaster::Init()
{
    if (m_thread.joinable())
        return true;
    {
        // Clears the flag a previous Stop left set; otherwise the new thread's first wait would
        // return true and end the loop at once.
        std::lock_guard lock(m_stopLock);
        m_stop = false;
    }
    try {
        m_thread = std::thread([this] { ThreadProc(); });
    } catch (...) {
        return false;
    }
    return true;
}

void CSignalOnlineStatusBroadcaster::Stop()
{
    {
        // The flag changes under the mutex the wait's predicate is checked under, so the
        // notification cannot fall between the check and the sleep.
        std::lock_guard lock(m_stopLock);
        m_stop = true;
    }
    m_stopCv.notify_all();
    // Waits for a poll already running, so Stop can last as long as one ping and its report.
    if (m_thread.joinable())
        m_thread.join();
    {
        std::lock_guard list(m_listLock);
        m_list.clear();
        std::lock_guard current(m_currentLock);
        m_current.reset();
    }
    m_lastState.clear();
}

void CSignalOnlineStatusBroadcaster::ThreadProc()
{
    std::unique_lock lock(m_stopLock);
    // The wait returns the predicate: false after a full period, which runs a poll, and true once
    // m_stop is set. The first poll therefore comes one period after Init.
    while (!m_stopCv.wait_for(lock, std::chrono::milliseconds(m_periodMs), [this] { return m_stop; })) {
        // Released for the poll so that Stop can set the flag while a ping is still waiting for
        // its answer.
        lock.unlock();
        PollOnce();
        lock.lock();
    }
}

void CSignalOnlineStatusBroadcaster::PollOnce()
{
    DEVICE_ONLINE_STATUS entry;
    entry.type = RT_SIGNAL;
    entry.online = true;
    std::wstring address;
    // A watched signal without an address is passed over, so that it never
    // stops the polling of the others; each is looked at once a round.
    bool picked = false;
    // With two signals, the first lacking a command entry: tries is 2, the pick fails, Advance
    // moves on, tries is 1 and the pick succeeds. An empty list gives no tries at all.
    for (std::size_t tries = WatchedCount(); tries > 0 && !(picked = PickCurrent(entry, address)); --tries)
        Advance();
    if (!picked)
        return; // nothing watched, or no watched signal has an address
    entry.online = Ping(address);
    // Moves on before the unchanged check can return; otherwise a signal with a steady state would
    // be pinged forever.
    Advance();
    auto last = m_lastState.find(entry.oid);
    if (last != m_lastState.end() && last->second == entry.online)
        return; // unchanged: already told
    m_lastState[entry.oid] = entry.online;
    // Stored as well: a client that logs in later reads the signal's state
    // as it is now, not the "online" every record starts with.
    const TVKRESULT stored = m_store ? m_store(entry.oid, entry.online)
                                     : CTVKResourceMgr::GetInstance().ModifyValue(
                                           {DEVICE_ONLINE_ITEM{entry.oid, RT_SIGNAL, entry.online}});
    // A signal deleted since it was picked answers "not found": told once,
    // as every failure, and not stored again each round (the state is kept
    // as told, so the next round with the same state sends nothing).
    if (static_cast<std::uint32_t>(stored) != 0) {
        char code[24];
        std::snprintf(code, sizeof code, "0x%llX", static_cast<unsigned long long>(stored));
        ServiceLog(LogLevel::Warn, __func__,
                   "the online state of signal " + ToUtf8(entry.oid) + " (" + (entry.online ? "online" : "offline") +
                       ") could not be stored (" + code + "); clients that log in later show the stored one");
    }
    auto msg = std::make_unique<MSG_DEVICE_ONLINE_STATUS>();
    msg->single = std::make_shared<DEVICE_ONLINE_STATUS>(entry);
    if (m_sink)
        m_sink(std::move(msg));
    else
        CTVKMsgBroadcaster::GetInstance().Broadcast(TVKMSG_PTR(std::move(msg)));
}

bool CSignalOnlineStatusBroadcaster::Ping(const std::wstring &address)
{
    if (m_ping)
        return m_ping(address);
    // Not a dotted IPv4 address (a host name): offline without a packet.
    return !IcmpEchoTimedOut(ToUtf8(address).c_str(), 1000);
}

bool CSignalOnlineStatusBroadcaster::PickCurrent(DEVICE_ONLINE_STATUS &entry, std::wstring &address)
{
    std::lock_guard lock(m_currentLock);
    if (!m_current)
        return false;
    auto it = m_current->extra.find(L"command");
    if (it == m_current->extra.end())
        return false;
    entry.oid = m_current->oid;
    // Without a blank, find gives npos and substr keeps the whole text; "cam1 8000" gives "cam1".
    address = it->second.substr(0, it->second.find(L' '));
    return true;
}

std::size_t CSignalOnlineStatusBroadcaster::WatchedCount()
{
    std::lock_guard list(m_listLock);
    return m_list.size();
}

void CSignalOnlineStatusBroadcaster::Advance()
{
    std::lock_guard list(m_listLock);
    std::lock_guard current(m_currentLock);
    if (m_list.empty()) {
        m_current.reset();
        return;
    }
    auto it = m_list.begin();
    for (; it != m_list.end(); ++it)
        if (*it == m_current)
            break;
    // A current signal that is last, or no longer in the list, sends the rotation to the front: in
    // A, B, C the one after C is A.
    if (it == m_list.end() || std::next(it) == m_list.end())
        m_current = m_list.front();
    else
        m_current = *std::next(it);
}

void CSignalOnlineStatusBroadcaster::OnSignalsAdded(const std::list<TVK_RESOURCE_PTR> &records)
{
    std::lock_guard list(m_listLock);
    const bool wasEmpty = m_list.empty();
    for (const auto &r : records)
        if (auto s = AsBrelo(r))
            m_list.push_back(s);
    // m_current is set only when the list was empty; otherwise the rotation keeps its place and
    // reaches the new signals at the end.
    if (wasEmpty && !m_list.empty()) {
        std::lock_guard current(m_currentLock);
        m_current = m_list.front();
    }
}

void CSignalOnlineStatusBroadcaster::OnSignalsModified(const std::list<TVK_RESOURCE_PTR> &records)
{
    std::lock_guard list(m_listLock);
    for (const auto &r : records) {
        auto s = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(r);
        if (!s)
            continue;
        for (auto it = m_list.begin(); it != m_list.end(); ++it) {
            if ((*it)->oid != s->oid)
                continue;
            std::lock_guard current(m_currentLock);
            if (s->output == kBreloOutput) {
                *it = s;
                m_current = s; // pinged next
            } else {
                // m_current is moved off the entry before the erase: to the next one, to the front
                // if the entry is last of several, or to null if it is the only one.
                if (m_current == *it) {
                    auto next = std::next(it);
                    m_current = next != m_list.end() ? *next : (m_list.size() > 1 ? m_list.front() : nullptr);
                }
                m_list.erase(it);
            }
            // The erase has invalidated the iterator, so the search must end here.
            break;
        }
    }
}

void CSignalOnlineStatusBroadcaster::OnSignalsDeleted(const std::list<TVK_RESOURCE_PTR> &records)
{
    std::lock_guard list(m_listLock);
    for (const auto &r : records) {
        if (!r)
            continue;
        for (auto it = m_list.begin(); it != m_list.end(); ++it) {
            // Matched by oid without a cast to SIGNAL_RESOURCE, so a deleted record of a signal
            // that was not watched simply finds nothing.
            if ((*it)->oid != r->oid)
                continue;
            std::lock_guard current(m_currentLock);
            if (m_current == *it) {
                auto next = std::next(it);
                m_current = next != m_list.end() ? *next : (m_list.size() > 1 ? m_list.front() : nullptr);
            }
            m_list.erase(it);
            break;
        }
    }
}

} // namespace qsv
