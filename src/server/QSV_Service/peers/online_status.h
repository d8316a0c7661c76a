// The signal online-status poller: signals whose output kind is BRELO (17)
// are network sources the master can only see by their address (the
// "command" entry of the signal's "extra", up to the first blank). One
// thread pings one of them every period (2 s), in rotation, with an ICMP
// echo (1 s time-out) and tells the clients with MESSAGE_SIGNAL_ONLINE_STATUS
// when a source's state changes (its first result counts as a change), so
// each change is announced once, and stores the state in the signal's record
// (its "online"), so a client that logs in later reads it as it is now. A
// watched signal without an address is passed over. The watched list follows
// the resource manager's change delegates for signals (added, modified,
// deleted).
#pragma once

#include <QSV_ResourceRecords/MessageRecords.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <condition_variable>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace qsv {

class CSignalOnlineStatusBroadcaster {
public:
    static constexpr int kBreloOutput = 17;

    static CSignalOnlineStatusBroadcaster &GetInstance();
    ~CSignalOnlineStatusBroadcaster();

    // Starts the polling thread (false when it cannot start).
    bool Init();
    // Ends the thread and empties the list; the delegates stay usable.
    void Stop();
    // Whether the polling thread runs (between Init and Stop; start thread).
    bool Running() const { return m_thread.joinable(); }

    // Change delegates for RT_SIGNAL.
    void OnSignalsAdded(const std::list<TVK_RESOURCE_PTR> &records);
    void OnSignalsModified(const std::list<TVK_RESOURCE_PTR> &records);
    void OnSignalsDeleted(const std::list<TVK_RESOURCE_PTR> &records);

    // True when the address answers an echo within the time-out.
    bool Ping(const std::wstring &address);

    // Tests: the period, the ping and where the messages go (default: the
    // broadcaster).
    void SetPeriodMs(int ms) { m_periodMs = ms; }
    void ReplacePing(std::function<bool(const std::wstring &)> ping) { m_ping = std::move(ping); }
    void SetReportSink(std::function<void(TVKMSG_PTR)> sink) { m_sink = std::move(sink); }
    // Tests: where a changed state is stored (default: the resource
    // manager's ModifyValue); the store's result.
    void SetStateStore(std::function<TVKRESULT(const std::wstring &oid, bool online)> store)
    {
        m_store = std::move(store);
    }
    // One polling step (what the thread does every period).
    void PollOnce();

private:
    CSignalOnlineStatusBroadcaster() = default;
    bool PickCurrent(DEVICE_ONLINE_STATUS &entry, std::wstring &address);
    void Advance();
    std::size_t WatchedCount();
    void ThreadProc();

    std::mutex m_stopLock;
    std::condition_variable m_stopCv;
    bool m_stop = false;
    std::thread m_thread;
    int m_periodMs = 2000;
    std::function<bool(const std::wstring &)> m_ping;
    std::function<void(TVKMSG_PTR)> m_sink;
    std::function<TVKRESULT(const std::wstring &, bool)> m_store;

    std::mutex m_listLock; // before m_currentLock
    std::list<std::shared_ptr<SIGNAL_RESOURCE>> m_list;
    std::mutex m_currentLock;
    std::shared_ptr<SIGNAL_RESOURCE> m_current;
    std::map<std::wstring, bool> m_lastState; // oid -> last reported state (polling thread only)
};

} // namespace qsv
