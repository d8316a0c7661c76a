// The plug-in's start and stop, its worker thread, and the controller.
#include "DigibirdMatrix_p.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <QSV_Logger/TvkLoggerMgr.h>
#include <plexa_os/Ini.h>

#include <log4cplus/loggingmacros.h>

#include <cstdlib>
#include <cwchar>

namespace digibird {

log4cplus::Logger Log() { return tvk_logger::CTvkLoggerMgr::GetLog("DIGIBIRDMATRIX"); }

// ---- plug-in ---------------------------------------------------------------------

Plugin::~Plugin() { Uninit(); }

// A running worker thread marks the plug-in as started, so a second call changes nothing and
// ignores its options.
bool Plugin::Init(Options options)
{
    if (m_worker.joinable())
        return true;
    m_options = std::move(options);
    tvk_logger::CTvkLoggerMgr::Init();
    LOG4CPLUS_INFO(Log(), "==========CDigibirdController::Init()==========");
    const std::string heartbeat = plexa::os::IniReadString(m_options.configFile, "VORLAROOT", "HEARTBEAT");
    m_periodMs = kDefaultHeartbeatMs;
    // A missing value is written back as the default, so the key appears in the file. Failing to
    // write it is only logged.
    if (heartbeat.empty()) {
        std::string error;
        if (!plexa::os::IniWriteString(m_options.configFile, "VORLAROOT", "HEARTBEAT", "5000", &error))
            LOG4CPLUS_INFO(Log(), "HEARTBEAT could not be written to " << m_options.configFile.string() << ": "
                                                                       << error);
    } else {
        const long v = std::strtol(heartbeat.c_str(), nullptr, 10);
        // Values outside 1 to 10000 fall back to the default: "250" gives 250 ms, while "12000"
        // and "abc" (read as 0) give 5000 ms.
        m_periodMs = v < 1 || v > 10000 ? kDefaultHeartbeatMs : static_cast<unsigned>(v);
    }
    {
        std::lock_guard l(m_lock);
        // Reset so that Init works again after an Uninit.
        m_stopping = false;
    }
    m_runtime.Start(m_options.threads);
    m_worker = std::thread([this] { WorkerLoop(); });
    m_timer = std::make_unique<CDigibirdTimer>(m_periodMs, &m_runtime);
    if (!VSucceeded(m_timer->CreateTimer())) {
        LOG4CPLUS_INFO(Log(), "the keep-alive timer did not start; running without it");
        // Timer() now returns null, which the clients take as the sign to reconnect on the next
        // command or Update instead of on a tick.
        m_timer.reset();
    }
    return true;
}

// The order matters. The ticks end first, then the runtime with its socket callbacks, and only
// then the worker, so messages delivered by the last callbacks are still applied. The timer object
// outlives the runtime because a closing socket may still queue a reconnection on it.
void Plugin::Uninit()
{
    if (!m_worker.joinable())
        return;
    if (m_timer)
        m_timer->DestroyTimer();
    m_runtime.Stop();
    {
        std::lock_guard l(m_lock);
        // Set under the lock, so the worker cannot miss it between testing its condition and going
        // to sleep.
        m_stopping = true;
    }
    m_wake.notify_all();
    m_worker.join();
    m_timer.reset();
    tvk_logger::CTvkLoggerMgr::UnInit();
}

// Only queues the message, so the calling network thread does not wait for the host. Messages of
// kind Other, and those arriving once stopping has begun, are discarded.
void Plugin::Deliver(PushedMessage message)
{
    if (message.kind == PushedMessage::Other)
        return;
    {
        std::lock_guard l(m_lock);
        if (m_stopping)
            return;
        m_queue.push_back(std::move(message));
    }
    m_wake.notify_one();
}

void Plugin::WorkerLoop()
{
    for (;;) {
        PushedMessage m;
        {
            std::unique_lock l(m_lock);
            m_wake.wait(l, [this] { return m_stopping || !m_queue.empty(); });
            // The loop ends only with an empty queue: after m_stopping is set, the messages still
            // waiting are worked off first.
            if (m_queue.empty())
                return;
            m = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // The hooks run without m_lock, so Deliver is not held up by a slow one. An exception is
        // caught here because one leaving the thread function would terminate the process.
        try {
            switch (m.kind) {
            case PushedMessage::StatusChanged:
            case PushedMessage::NameChanged:
                if (!m.params.empty() && m_options.hooks.updateParams)
                    m_options.hooks.updateParams(RT_SIGNAL, m.params);
                break;
            case PushedMessage::DeptChange:
                if (m_options.hooks.getResLst)
                    m_options.hooks.getResLst(L"RT_GROUP.VORLA.ROOT", nullptr, false);
                break;
            case PushedMessage::SignalChange:
                // One call per listed id, whereas DeptChange makes a single call for the root
                // group.
                if (m_options.hooks.getResLst)
                    for (const auto &id : m.ids)
                        m_options.hooks.getResLst(id, nullptr, true);
                break;
            case PushedMessage::Other:
                break;
            }
        } catch (...) {
            LOG4CPLUS_INFO(Log(), "a pushed message could not be applied");
        }
    }
}

// ---- controller ------------------------------------------------------------------

CDigibirdController::CDigibirdController(Plugin &plugin)
    : m_plugin(plugin), m_client(std::make_shared<CDigibirdClient>(plugin))
{
    if (auto *timer = plugin.Timer())
        timer->Add(m_client);
}

// Remove comes first, so the table no longer sends through the client; Stop then bars any
// reconnection queued in between and closes the socket.
CDigibirdController::~CDigibirdController()
{
    if (auto *timer = m_plugin.Timer())
        timer->Remove(m_client.get());
    m_client->Stop();
}

const std::wstring &CDigibirdController::GetModel()
{
    // Static because the caller receives a reference, which must outlive the call.
    static const std::wstring none;
    return none;
}

// Reads the link settings from the record's extra parameters and has the client connect anew. A
// null device, one of another type, or one without HostIp is answered with an error before the
// client is touched, so an existing link stays as it was.
devctl::Result CDigibirdController::Update(const devctl::ResourceRef &device)
{
    std::lock_guard l(m_lock);
    const auto *matrix = dynamic_cast<const MATRIX_RESOURCE *>(device.get());
    if (!matrix)
        return devctl::MakeResult(0x1012);
    auto value = [matrix](const wchar_t *key) -> const std::wstring * {
        auto it = matrix->extra.find(key);
        return it == matrix->extra.end() ? nullptr : &it->second;
    };
    std::uint16_t port = kDefaultPort;
    const std::wstring *portText = value(L"Port");
    const long p = portText ? std::wcstol(portText->c_str(), nullptr, 10) : 0;
    // A missing, non-numeric or out-of-range port, such as "70000", leaves the default in place.
    if (p >= 1 && p <= 65535)
        port = static_cast<std::uint16_t>(p);
    else
        LOG4CPLUS_INFO(Log(), "The matrix's extra parameters name no Port: using the default port " << kDefaultPort);
    const std::wstring *host = value(L"HostIp");
    if (!host) {
        LOG4CPLUS_INFO(Log(), "The matrix's extra parameters name no HostIp: the Digibird decoder cannot be connected.");
        return devctl::MakeResult(0x1012);
    }
    const std::wstring *pause = value(L"SendCmdDelay");
    m_pauseMs = pause ? static_cast<int>(std::wcstol(pause->c_str(), nullptr, 10)) : 0;
    if (const std::wstring *delay = value(L"Delay"))
        m_delayMs = static_cast<std::uint32_t>(std::wcstoul(delay->c_str(), nullptr, 10));
    std::string narrow;
    w2s(host->c_str(), static_cast<int>(host->size()), narrow);
    LOG4CPLUS_INFO(Log(), "Connecting the Digibird decoder matrix, HostIp: " << narrow << ", Port: " << port);
    return m_client ? m_client->Configure(*host, port, m_pauseMs) : kAllBits;
}

// Without a batch the switch goes to the client at once. With one it is only collected, and
// EndBatch sends the whole as a single command: input 1 to output 2, then input 1 to output 3,
// become one entry for input 1 with both outputs.
devctl::Result CDigibirdController::Switch(devctl::BatchHandle batch, const devctl::MatrixSwitchMap &data,
                                           const void *, std::uint32_t *outValue, std::intptr_t)
{
    if (!batch)
        return m_client ? m_client->ProcessCmd(data) : kAllBits;
    // Each entry's outputs go under the entry's own input, as unbatched.
    auto *b = reinterpret_cast<Batch *>(batch);
    for (const auto &[input, outputs] : data)
        b->switches[input].insert(outputs.begin(), outputs.end());
    // The delay is reported only for a batched switch; an unbatched one leaves outValue untouched.
    if (outValue) {
        std::lock_guard l(m_lock);
        *outValue = m_delayMs;
    }
    return devctl::kOk;
}

devctl::Result CDigibirdController::Control(devctl::BatchHandle, const void *, std::intptr_t value, std::intptr_t)
{
    // The matrix's text protocol has a switch and a keep-alive and no
    // release: an output keeps its input until the next switch. Nothing can
    // be sent, so a release answers just that (in a batch as outside one)
    // instead of reporting an output freed that still shows its input; any
    // other operation is none of this matrix's.
    if (value != 0)
        return kAllBits;
    LOG4CPLUS_INFO(Log(), "the matrix has no release command; its output keeps its input");
    return devctl::kNoReleaseCommand;
}

// The handle is the address of a heap object that EndBatch frees, so each handle must be ended
// exactly once and not used afterwards.
devctl::BatchHandle CDigibirdController::BeginBatch() { return reinterpret_cast<devctl::BatchHandle>(new Batch); }

devctl::Result CDigibirdController::EndBatch(devctl::BatchHandle batch)
{
    if (!batch)
        return devctl::kOk;
    // Takes ownership first, so the batch is freed on every way out. A batch that collected
    // nothing is answered kOk by ProcessCmd without sending.
    std::unique_ptr<Batch> b(reinterpret_cast<Batch *>(batch));
    if (!m_client)
        return kAllBits;
    // The switches of the batch go out now: their answer is the batch's.
    return m_client->ProcessCmd(b->switches);
}

} // namespace digibird
