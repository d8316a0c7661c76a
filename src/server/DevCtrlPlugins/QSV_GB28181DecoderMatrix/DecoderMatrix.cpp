// The GB28181 decoder-matrix plug-in (see DecoderMatrix.h).
#include "DecoderMatrix.h"

#include "GbLog.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_NetworkHelper/CmdBuffer.h>
#include <plexa_os/Library.h>

#include <tuple>
#include <utility>
#include <vector>

namespace gbdecoder {

namespace {

std::wstring ExtraOf(const StringMap &extra, const wchar_t *key)
{
    auto it = extra.find(key);
    return it == extra.end() ? std::wstring() : it->second;
}

// The service's words for the last operation this thread called that it
// refused (TakeFailureReason): the manager asks on the thread that called.
thread_local std::wstring t_failureReason;

void AddReason(std::wstring &why, std::uint32_t output, const std::wstring &reason)
{
    why += (why.empty() ? L"" : L"; ") + (L"decoder output " + std::to_wstring(output) + L": " + reason);
}

// An operation whose deadline passed before it sent anything (its batch's
// earlier operations, or the wait for the controller's lock, took the whole
// bound) sends nothing: a play or stop sent now could not be answered in
// time, and the service might carry out what the master reports failed.
bool BoundSpent(std::chrono::steady_clock::time_point deadline) { return std::chrono::steady_clock::now() >= deadline; }

std::wstring BoundSpentReason()
{
    return L"not sent: the " + std::to_wstring(gblink::kDefaultAnswerWait.count() / 1000) +
           L" s the request may wait on this matrix had passed before it (its earlier switches or releases of the "
           L"matrix took them)";
}

} // namespace

// ---------------------------------------------------------------------------
// Supervision timer
// ---------------------------------------------------------------------------

CGBDecoderTimer::CGBDecoderTimer(CVIoRuntime *runtime, unsigned periodMs) : CVTimer(periodMs, runtime)
{
    const auto frame = gblink::BuildKeepAliveFrame();
    m_keepAlive = CCmdBuffer::Create(frame.data(), frame.size());
}

CGBDecoderTimer::~CGBDecoderTimer()
{
    DestroyTimer();
    if (m_keepAlive)
        m_keepAlive->Release();
}

void CGBDecoderTimer::Add(const std::shared_ptr<gblink::CGB28181Client> &client)
{
    std::lock_guard lk(m_lock);
    m_links[client.get()] = client;
}

void CGBDecoderTimer::Remove(const gblink::CGB28181Client *client)
{
    std::lock_guard lk(m_lock);
    m_links.erase(client);
}

std::uint32_t CGBDecoderTimer::Ticks() const
{
    std::lock_guard lk(m_lock);
    return m_tick;
}

void CGBDecoderTimer::OnTimer()
{
    std::vector<std::shared_ptr<gblink::CGB28181Client>> links;
    std::uint32_t tick = 0;
    {
        std::lock_guard lk(m_lock);
        for (const auto &[raw, link] : m_links)
            links.push_back(link);
        tick = m_tick++;
    }
    // Reconnects asked for on the previous ticks, outside every lock.
    for (const auto &link : links)
        if (link->TakeReconnect())
            link->Connect();
    for (const auto &link : links)
        if (link->SuperviseTick(tick, m_keepAlive))
            link->QueueReconnect(); // found dead: reconnected on the next tick
}

// ---------------------------------------------------------------------------
// Controller
// ---------------------------------------------------------------------------

CGBDecoderController::CGBDecoderController(PluginContext context) : m_context(context) {}

CGBDecoderController::~CGBDecoderController()
{
    std::shared_ptr<gblink::CGB28181Client> link;
    {
        std::lock_guard lk(m_lock);
        link.swap(m_link);
        m_outputs.clear();
    }
    if (!link)
        return;
    if (m_context.timer)
        m_context.timer->Remove(link.get());
    link->Close(); // state 2: nothing reconnects any more
}

const std::wstring &CGBDecoderController::GetModel()
{
    static const std::wstring empty;
    return empty;
}

std::shared_ptr<gblink::CGB28181Client> CGBDecoderController::Link() const
{
    std::lock_guard lk(m_lock);
    return m_link;
}

devctl::Result CGBDecoderController::Update(const devctl::ResourceRef &device)
{
    const auto *matrix = dynamic_cast<const MATRIX_RESOURCE *>(device.get());
    if (!matrix)
        return kLacking;
    const std::wstring sipId = ExtraOf(matrix->extra, L"SipID");
    if (sipId.empty())
        return kLacking;
    std::shared_ptr<gblink::CGB28181Client> link;
    {
        std::lock_guard lk(m_lock);
        if (m_link) {
            // An edited matrix plays under its new identity.
            m_link->SetSubPlatformId(sipId);
            return devctl::kOk;
        }
        m_link = gblink::CGB28181Client::Create(gblink::CGB28181Client::Policy::Decoder, m_context.runtime, nullptr);
        m_link->SetHost("127.0.0.1", gblink::kDefaultPort);
        m_link->SetSubPlatformId(sipId);
        link = m_link;
    }
    if (m_context.timer)
        m_context.timer->Add(link);
    return devctl::kOk;
}

std::shared_ptr<SIGNAL_RESOURCE> CGBDecoderController::FetchSignal(const void *params)
{
    const auto *source = static_cast<const devctl::SwitchParams *>(params);
    std::shared_ptr<TVK_RESOURCE> record;
    try {
        m_context.getResource(source->sourceType, source->sourceId, 1, record);
    } catch (...) {
        return nullptr;
    }
    return std::dynamic_pointer_cast<SIGNAL_RESOURCE>(record);
}

std::wstring CGBDecoderController::TakeFailureReason() { return std::exchange(t_failureReason, {}); }

devctl::BatchHandle CGBDecoderController::BeginBatch()
{
    std::lock_guard lk(m_batchLock);
    if (++m_lastBatch == 0)
        ++m_lastBatch; // 0 is "no batch"
    m_batches[m_lastBatch] = std::chrono::steady_clock::now() + gblink::kDefaultAnswerWait;
    return m_lastBatch;
}

devctl::Result CGBDecoderController::EndBatch(devctl::BatchHandle batch)
{
    std::lock_guard lk(m_batchLock);
    m_batches.erase(batch);
    return devctl::kOk;
}

std::chrono::steady_clock::time_point CGBDecoderController::DeadlineOf(devctl::BatchHandle batch) const
{
    std::lock_guard lk(m_batchLock);
    const auto it = m_batches.find(batch);
    return it != m_batches.end() ? it->second : std::chrono::steady_clock::now() + gblink::kDefaultAnswerWait;
}

devctl::Result CGBDecoderController::Switch(devctl::BatchHandle batch, const devctl::MatrixSwitchMap &data,
                                            const void *params, std::uint32_t *, std::intptr_t)
{
    t_failureReason.clear();
    // One bound for the whole switch (or its whole batch), taken before
    // anything is sent: the wait for a link that is connecting (its connect
    // and the service's proof) and every play's answer end by it, however
    // many outputs the switch names, so the master answers the client
    // within the client's own wait with this matrix's reason.
    const auto deadline = DeadlineOf(batch);
    std::lock_guard lk(m_lock);
    if (!params || !m_context.getResource || !m_link)
        return kLacking;
    const auto signal = FetchSignal(params);
    const std::wstring device = signal ? ExtraOf(signal->extra, L"deviceID") : std::wstring();
    const std::wstring platform = signal ? ExtraOf(signal->extra, L"platformID") : std::wstring();
    if (BoundSpent(deadline)) {
        std::wstring why;
        for (const auto &[input, outputs] : data)
            for (std::uint32_t n : outputs)
                AddReason(why, n, BoundSpentReason());
        t_failureReason = std::move(why);
        return kNotCarriedOut;
    }
    // Every play is sent first, then their answers are awaited together.
    std::vector<std::pair<std::uint32_t, gblink::CGB28181Client::Sent>> sent;
    for (const auto &[input, outputs] : data)
        for (std::uint32_t n : outputs)
            sent.emplace_back(n, m_link->PlayOnDecoder(device, platform, n, deadline));
    devctl::Result result = devctl::kOk;
    std::wstring why;
    for (const auto &[n, request] : sent) {
        const gblink::ServiceAnswer answer = m_link->AwaitAnswer(request, deadline);
        if (answer.Succeeded()) {
            m_outputs[n] = {device, true};
            continue;
        }
        GB_LOG_WARN(L"GB28181 decoder matrix {0}: the play of camera {1} on decoder output {2} failed: {3}",
                    m_link->SubPlatformId(), device, n, answer.reason);
        // The service may have placed a play it did not answer: its stop is
        // sent at the release all the same.
        if (request.result == 0 && (answer.status == gblink::kAnswerTimedOut ||
                                    answer.status == gblink::kAnswerConnectionLost))
            m_outputs[n] = {device, false};
        if (result == devctl::kOk)
            result = request.result != 0 ? request.result : kNotCarriedOut; // the first failure's
        AddReason(why, n, answer.reason);
    }
    t_failureReason = std::move(why);
    return result;
}

devctl::Result CGBDecoderController::Control(devctl::BatchHandle batch, const void *data, std::intptr_t value,
                                             std::intptr_t extra)
{
    // A release (value 0) is the only operation this matrix knows.
    if (value != 0 || !data)
        return kLacking;
    return Release(*static_cast<const devctl::MatrixSwitchMap *>(data),
                   reinterpret_cast<const devctl::SwitchParams *>(extra), DeadlineOf(batch));
}

devctl::Result CGBDecoderController::Release(const devctl::MatrixSwitchMap &data, const devctl::SwitchParams *params,
                                             std::chrono::steady_clock::time_point deadline)
{
    t_failureReason.clear();
    std::lock_guard lk(m_lock);
    if (!params || !m_context.getResource || !m_link)
        return kLacking;
    const auto signal = FetchSignal(params);
    const std::wstring subId = signal ? ExtraOf(signal->extra, L"SubID") : std::wstring();
    // Every output is tried; the first stop that was not sent, or that the
    // service refused or left unanswered, answers (the decoder may keep
    // playing that camera). The stops are sent first and answered together,
    // all within one bound taken before the first is sent (as a switch's).
    // With that bound spent already no awaited stop is sent and its output
    // stays recorded, so a later release stops it.
    const bool spent = BoundSpent(deadline);
    devctl::Result result = devctl::kOk;
    std::wstring why;
    std::vector<std::tuple<std::uint32_t, std::wstring, gblink::CGB28181Client::Sent>> sent;
    for (const auto &[input, outputs] : data) {
        for (std::uint32_t n : outputs) {
            auto it = m_outputs.find(n);
            if (it == m_outputs.end() || it->second.camera.empty())
                continue; // never played: nothing to stop
            const std::wstring camera = it->second.camera;
            if (!it->second.confirmed) {
                // A play the service never confirmed: its stop is sent in
                // case it was placed, and its answer only logged, so a
                // window that failed for a silent service is not held up a
                // second time by its road's release.
                const std::wstring matrix = m_link->SubPlatformId();
                auto logged = [matrix, camera, n](const gblink::ServiceAnswer &answer) {
                    if (!answer.Succeeded())
                        GB_LOG_WARN(L"GB28181 decoder matrix {0}: the stop of the unconfirmed play of camera {1} on "
                                    L"decoder output {2} failed: {3}",
                                    matrix, camera, n, answer.reason);
                };
                m_link->StopOnDecoder(camera, subId, n, deadline, std::move(logged));
                m_outputs.erase(it);
                continue;
            }
            if (spent) {
                result = kNotCarriedOut;
                AddReason(why, n, BoundSpentReason());
                continue;
            }
            sent.emplace_back(n, camera, m_link->StopOnDecoder(camera, subId, n, deadline));
        }
    }
    for (const auto &[n, camera, request] : sent) {
        const gblink::ServiceAnswer answer = m_link->AwaitAnswer(request, deadline);
        if (answer.Succeeded())
            continue;
        GB_LOG_WARN(L"GB28181 decoder matrix {0}: the stop of camera {1} on decoder output {2} failed: {3}",
                    m_link->SubPlatformId(), camera, n, answer.reason);
        if (result == devctl::kOk)
            result = request.result != 0 ? request.result : kNotCarriedOut;
        AddReason(why, n, answer.reason);
    }
    t_failureReason = std::move(why);
    return result;
}

// ---------------------------------------------------------------------------
// Plug-in
// ---------------------------------------------------------------------------

CDecoderPlugin &CDecoderPlugin::Instance()
{
    static CDecoderPlugin plugin;
    return plugin;
}

bool CDecoderPlugin::Init()
{
    std::lock_guard lk(m_lock);
    if (m_runtime)
        return true;
    auto runtime = std::make_unique<CVIoRuntime>();
    if (!VSucceeded(runtime->Start(2)))
        return true; // kept; controllers then fail their sends
    m_runtime = std::move(runtime);
    m_timer = std::make_unique<CGBDecoderTimer>(m_runtime.get());
    if (!VSucceeded(m_timer->CreateTimer())) {
        GB_LOG_WARN(L"GB28181 decoder matrix: the supervision timer did not start");
        m_timer.reset();
    }
    return true;
}

void CDecoderPlugin::Uninit()
{
    std::unique_ptr<CVIoRuntime> runtime;
    std::unique_ptr<CGBDecoderTimer> timer;
    {
        std::lock_guard lk(m_lock);
        runtime = std::move(m_runtime);
        timer = std::move(m_timer);
    }
    // The timer goes before the runtime stops; the runtime's Stop closes
    // what controllers still hold and runs the last callbacks.
    timer.reset();
    if (runtime)
        runtime->Stop();
}

devctl::CDeviceController *CDecoderPlugin::CreateController(const devctl::ResourceRef &device)
{
    if (!device || device->type != RT_MATRIX)
        return nullptr;
    std::lock_guard lk(m_lock);
    if (!m_getResource)
        m_getResource = reinterpret_cast<GetResourceFn>(plexa::os::FindHostSymbol("GetTVKResouceEx"));
    PluginContext context{m_runtime.get(), m_timer.get(), m_getResource};
    auto *controller = new CGBDecoderController(context);
    controller->Update(device);
    return controller;
}

} // namespace gbdecoder
