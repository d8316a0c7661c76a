// The inside of QSV_DigibirdMatrix:
//
//   Plugin              start-up settings, the plug-in's own network runtime,
//                       the keep-alive timer and the ordered worker thread
//   CDigibirdController one matrix (a CDeviceController): switches, batches
//   CDigibirdClient     its TCP link: commands paced by "SendCmdDelay",
//                       reconnection, pushed messages
//   CDigibirdTimer      keep-alive "<PING>" and reconnections of all clients
//
// Threads: the master calls controllers on its command threads; socket and
// timer callbacks run on the plug-in's runtime; pushed messages are handed
// to the plug-in's one worker thread, which calls the host and the platform
// client (those calls write the database and may wait seconds), so no
// network thread ever waits on them. Nothing sleeps on a network thread.
//
// Locks: a client's lock may be taken under the timer's table lock, never the
// other way; the reconnect queue's lock is taken under a client's lock (a
// failed connect queues the client) and never held while a client's lock is
// taken.
#pragma once

#include "DigibirdProtocol.h"

#include <QSV_DeviceControl/DeviceController.h>
#include <QSV_NetworkHelper/CmdBuffer.h>
#include <QSV_NetworkHelper/VIoRuntime.h>
#include <QSV_NetworkHelper/VSocketIO.h>
#include <QSV_NetworkHelper/VTimer.h>

#include <log4cplus/logger.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace digibird {

log4cplus::Logger Log();

constexpr std::uint16_t kDefaultPort = 5000;
constexpr unsigned kDefaultHeartbeatMs = 5000;
constexpr devctl::Result kAllBits = ~devctl::Result{0};
// A switch of a matrix the plug-in cannot reach: the master's "device off line".
constexpr devctl::Result kNoLink = devctl::MakeResult(0x1005);

// Calls out of the plug-in; tests install their own.
struct Hooks {
    void (*updateParams)(int type, const ParamMap &params) = nullptr;
    std::uint64_t (*getResLst)(const std::wstring &groupId, void *ignored, bool groupOnly) = nullptr;
};

class CDigibirdClient;
class CDigibirdTimer;

class Plugin {
public:
    struct Options {
        std::filesystem::path configFile; // config.ini, section VORLAROOT, key HEARTBEAT
        Hooks hooks;
        int threads = 2;
    };
    Plugin() = default;
    ~Plugin();
    Plugin(const Plugin &) = delete;
    Plugin &operator=(const Plugin &) = delete;

    bool Init(Options options);
    // Stops the timer (its last tick ends first), closes every socket with
    // its last callbacks run, joins the worker.
    void Uninit();

    CVIoRuntime *Runtime() { return &m_runtime; }
    CDigibirdTimer *Timer() { return m_timer.get(); }
    unsigned PeriodMs() const { return m_periodMs; }
    // Hands a pushed message to the worker thread.
    void Deliver(PushedMessage message);

private:
    void WorkerLoop();

    Options m_options;
    unsigned m_periodMs = kDefaultHeartbeatMs;
    CVIoRuntime m_runtime;
    std::unique_ptr<CDigibirdTimer> m_timer;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<PushedMessage> m_queue;
    bool m_stopping = false;
    std::thread m_worker;
};

// The process's plug-in (the exports').
Plugin &ThePlugin();

class CSocketClient;

class CDigibirdClient : public std::enable_shared_from_this<CDigibirdClient> {
public:
    enum State { Connected = 0, Disconnected = 1, Stopping = 2, Connecting = 3 };
    explicit CDigibirdClient(Plugin &plugin);
    ~CDigibirdClient();

    // Stores the link's settings and connects anew (port 0: 5000).
    devctl::Result Configure(const std::wstring &address, std::uint16_t port, int pauseMs);
    devctl::Result ProcessCmd(const devctl::MatrixSwitchMap &map);
    // Under the lock, unless stopping.
    void Reconnect();
    // The controller is gone: no reconnection, the socket closed.
    void Stop();
    // Keep-alive of the timer: TrySend when connected.
    void SendKeepAlive(IBuffer *ping);

    int GetState();
    int ConnectAttempts();

    // Socket callbacks.
    void OnConnect(int error, CSocketClient *socket);
    void OnClose(CSocketClient *socket);
    void OnSent(CSocketClient *socket);
    void OnPace();

private:
    void ConnectDigibirdBoxLocked();
    void SendNextLocked();
    void LostLocked(CSocketClient *socket);

    Plugin &m_plugin;
    std::mutex m_lock;
    int m_state = Disconnected;
    std::string m_address;
    std::uint16_t m_port = kDefaultPort;
    int m_pauseMs = 0;
    CSocketClient *m_socket = nullptr; // one reference held
    std::deque<std::string> m_commands;
    bool m_sending = false;
    std::chrono::steady_clock::time_point m_lastSent{};
    std::unique_ptr<CVTimer> m_pace;
    int m_attempts = 0;
};

class CDigibirdTimer : public CVTimer {
public:
    CDigibirdTimer(unsigned periodMs, CVIoRuntime *runtime);
    ~CDigibirdTimer() override;
    void OnTimer() override;
    void Add(const std::shared_ptr<CDigibirdClient> &client);
    void Remove(const CDigibirdClient *client);
    void QueueReconnect(const std::shared_ptr<CDigibirdClient> &client);
    unsigned Ticks() const { return m_ticks; }
    // Waits until the timer has ticked `count` more times; false when
    // `bound` passed first.
    bool WaitTicks(unsigned count, std::chrono::milliseconds bound);

private:
    std::mutex m_tableLock;
    std::map<const CDigibirdClient *, std::shared_ptr<CDigibirdClient>> m_clients;
    std::mutex m_queueLock;
    std::deque<std::shared_ptr<CDigibirdClient>> m_reconnect;
    IBuffer *m_ping = nullptr;
    std::atomic<unsigned> m_ticks{1};
    std::mutex m_tickLock;
    std::condition_variable m_tickCv;
};

class CDigibirdController : public devctl::CDeviceController {
public:
    explicit CDigibirdController(Plugin &plugin);
    ~CDigibirdController() override;

    const std::wstring &GetModel() override;
    devctl::Result Update(const devctl::ResourceRef &device) override;
    // The plug-in specific slots: this controller has no operation for them.
    devctl::Result DeviceOp2(void *) override { return devctl::kNoController; }
    devctl::Result DeviceOp3(void *) override { return devctl::kNoController; }
    devctl::Result Switch(devctl::BatchHandle batch, const devctl::MatrixSwitchMap &data, const void *params,
                          std::uint32_t *outValue, std::intptr_t extra) override;
    // The release of a switch (the map in `data`, value 0): refused with all
    // bits set, as the matrix has no release command.
    devctl::Result Control(devctl::BatchHandle batch, const void *data, std::intptr_t value,
                           std::intptr_t extra) override;
    // The plug-in specific slots: this controller has no operation for them.
    devctl::Result DeviceOp6(void *) override { return devctl::kNoController; }
    devctl::Result DeviceOp7(void *) override { return devctl::kNoController; }
    devctl::Result GetChannelParamXmlUi(const std::wstring &, int, const std::wstring &, std::wstring &) override
    {
        return kAllBits;
    }
    devctl::Result GetChannelParam(const std::wstring &, int, std::wstring &) override { return kAllBits; }
    devctl::Result SetChannelParam(const std::wstring &, const std::wstring &) override { return kAllBits; }
    devctl::Result EnumDeviceOption(const std::wstring &, std::wstring &) override { return kAllBits; }
    devctl::BatchHandle BeginBatch() override;
    devctl::Result EndBatch(devctl::BatchHandle batch) override;

    std::shared_ptr<CDigibirdClient> Client() { return m_client; }

private:
    struct Batch {
        devctl::MatrixSwitchMap switches;
    };
    Plugin &m_plugin;
    std::mutex m_lock;
    std::shared_ptr<CDigibirdClient> m_client;
    int m_pauseMs = 0;
    std::uint32_t m_delayMs = 0;
};

} // namespace digibird
