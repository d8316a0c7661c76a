// The echo worker (CEchoWorker): the one thread of the wall view that keeps
// the connection to the preview service. An echo switch records the state
// the operator wants and wakes the worker, which applies it: it connects the
// echo client (bounded; a client that lost its connection is replaced),
// sends "start" or "stop" for every signal and sets the client's echo flag.
// A switch that comes while an apply runs is applied once more afterwards
// with the latest state, so a quick on-off never leaves the service
// streaming against the operator's last choice. Between applies it waits
// for the client's pictures (30 ms at a time) and hands every batch of new
// pictures to its owner.
//
// The owner's hooks run on the worker thread: they may ask the master but
// must hand anything for widgets to the GUI thread.
#pragma once

#include "SignalEchoClient.h"

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace wallview {

// The newest picture of each signal that received one since the last batch.
using EchoPictures = std::map<std::wstring, EchoImage>;
using EchoBatch = std::shared_ptr<const EchoPictures>;

class CEchoWorker {
public:
    struct Hooks {
        // The ids of every signal (the master asked, 3000 ms); empty on failure.
        std::function<std::set<std::wstring>()> signalIds;
        // A batch of new pictures; null after a quiet wait (the owner may
        // send what it held back).
        std::function<void(const EchoBatch &)> picturesReady;
        // Echo went off: every stream decoder is to be freed.
        std::function<void()> echoOff;
        // The preview service's host (the master's address as text).
        std::function<std::string()> host;
        // The session ticket of the current login (presented first on the
        // preview connection); empty when there is none.
        std::function<std::wstring()> ticket;
    };

    explicit CEchoWorker(Hooks hooks);
    ~CEchoWorker();
    CEchoWorker(const CEchoWorker &) = delete;
    CEchoWorker &operator=(const CEchoWorker &) = delete;

    void Start();
    // Ends the thread within boundMs (logged when it overruns) and drops the
    // client.
    void Stop(int boundMs = 2000);

    // Any thread: the operator's latest choice, applied on the worker.
    void Switch(bool on);
    // Waits until every switch made so far has been applied (tests).
    bool WaitApplied(int timeoutMs);
    std::uint64_t Applies() const { return m_applies.load(); }

    std::shared_ptr<CSignalEchoClient> Client() const;
    bool GetLatestEchoImage(const std::wstring &signalId, EchoImage &out) const;

    // Where "ServiceMgrConfig.xml" is read: beside the client program unless
    // a test gives another folder.
    void SetConfigFolder(const std::filesystem::path &folder);
    // The decimal "PREVIEW_SRV_PORT" of a ServiceMgrConfig.xml; false when
    // the file, the item or a number 1..65535 is missing.
    static bool ReadPreviewPort(const std::filesystem::path &file, int &port);
    // Where the preview service is and the ticket to present there (the
    // hooks' host and ticket, the configured port); false without a port.
    bool Endpoint(std::string &host, int &port, std::wstring &ticket) const;

private:
    void Loop();
    void Apply(bool on);
    void ConnectVps();
    void SendEchoCommandForAllSignals(bool on);

    Hooks m_hooks;
    std::filesystem::path m_configFolder;

    mutable std::mutex m_lock; // the switch state, the client pointer
    std::condition_variable m_cv;
    bool m_pending = false;
    bool m_wanted = false;
    bool m_stop = false;
    std::uint64_t m_requested = 0, m_done = 0;
    std::shared_ptr<CSignalEchoClient> m_client;
    std::atomic<std::uint64_t> m_applies{0};

    std::mutex m_endLock;
    std::condition_variable m_ended;
    bool m_finished = true;
    std::thread m_thread;
};

} // namespace wallview
