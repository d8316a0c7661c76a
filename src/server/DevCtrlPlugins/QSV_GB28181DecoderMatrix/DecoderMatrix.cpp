// The GB28181 decoder-matrix plug-in (see DecoderMatrix.h).
#include "DecoderMatrix.h"

#include "GbLog.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_NetworkHelper/CmdBuffer.h>
#include <plexa_os/Library.h>

#include <algorithm>
#include <deque>
#include <set>
#include <thread>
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

// A stop sent with its request's bound spent: nobody waits for its answer.
std::wstring BoundSpentStopReason()
{
    return L"sent, its answer not awaited: the " + std::to_wstring(gblink::kDefaultAnswerWait.count() / 1000) +
           L" s the request may wait on this matrix had passed (its switches took them)";
}

// The switches of the batch this thread last ended, each one's result and
// words, for the manager to take (TakeBatchedResult) right after.
struct EndedBatch {
    const void *controller = nullptr;
    devctl::BatchHandle batch = 0;
    std::deque<std::pair<devctl::Result, std::wstring>> each;
};
thread_local EndedBatch t_ended;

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
    m_batches[m_lastBatch] = {std::chrono::steady_clock::now() + gblink::kDefaultAnswerWait, {}};
    return m_lastBatch;
}

devctl::Result CGBDecoderController::EndBatch(devctl::BatchHandle batch)
{
    Batch ended;
    {
        std::lock_guard lk(m_batchLock);
        const auto it = m_batches.find(batch);
        if (it != m_batches.end()) {
            ended = std::move(it->second);
            m_batches.erase(it);
        }
    }
    // Every play of the batch went out before any is awaited here: each
    // switch's outcome is its own plays' answers, all by the batch's one
    // deadline.
    t_ended = {this, batch, {}};
    const auto link = Link();
    devctl::Result first = devctl::kOk;
    for (const SentSwitch &sent : ended.switches) {
        Outcome outcome = link ? AwaitSwitch(link, sent) : Outcome{kLacking, {}};
        if (first == devctl::kOk)
            first = outcome.result;
        t_ended.each.emplace_back(outcome.result, std::move(outcome.reason));
    }
    return first;
}

bool CGBDecoderController::TakeBatchedResult(devctl::BatchHandle batch, devctl::Result &result, std::wstring &reason)
{
    if (t_ended.controller != this || t_ended.batch != batch || t_ended.each.empty())
        return false;
    result = t_ended.each.front().first;
    reason = std::move(t_ended.each.front().second);
    t_ended.each.pop_front();
    return true;
}

std::chrono::steady_clock::time_point CGBDecoderController::DeadlineOf(devctl::BatchHandle batch) const
{
    std::lock_guard lk(m_batchLock);
    const auto it = m_batches.find(batch);
    return it != m_batches.end() ? it->second.deadline : std::chrono::steady_clock::now() + gblink::kDefaultAnswerWait;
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
    std::shared_ptr<gblink::CGB28181Client> link;
    SentSwitch sent;
    {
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
        sent = SendSwitch(data, device, platform, deadline);
        link = m_link;
    }
    // In a batch the answers are awaited at its end, with the other
    // switches' (EndBatch, TakeBatchedResult).
    if (batch != 0) {
        std::lock_guard lk(m_batchLock);
        if (const auto it = m_batches.find(batch); it != m_batches.end()) {
            it->second.switches.push_back(std::move(sent));
            return devctl::kOk;
        }
    }
    Outcome outcome = AwaitSwitch(link, sent);
    t_failureReason = std::move(outcome.reason);
    return outcome.result;
}

CGBDecoderController::SentSwitch CGBDecoderController::SendSwitch(const devctl::MatrixSwitchMap &data,
                                                                  const std::wstring &device,
                                                                  const std::wstring &platform,
                                                                  std::chrono::steady_clock::time_point deadline)
{
    // Every play is sent first, then their answers are awaited together.
    // Until its answer an output counts as played unconfirmed: a release
    // meanwhile sends its stop all the same.
    SentSwitch sent{device, deadline, {}};
    for (const auto &[input, outputs] : data)
        for (std::uint32_t n : outputs) {
            SentSwitch::Output out;
            out.n = n;
            if (const auto it = m_outputs.find(n); it != m_outputs.end())
                out.previous = it->second;
            out.play = ++m_plays;
            out.request = m_link->PlayOnDecoder(device, platform, n, deadline);
            m_outputs[n] = {device, false, out.play};
            for (auto &[thread, undo] : m_undo)
                undo.outputs.erase(n); // played again: no failed switch's undo
            sent.outputs.push_back(std::move(out));
        }
    return sent;
}

CGBDecoderController::Outcome CGBDecoderController::AwaitSwitch(const std::shared_ptr<gblink::CGB28181Client> &link,
                                                                const SentSwitch &sent)
{
    std::vector<gblink::ServiceAnswer> answers;
    for (const auto &out : sent.outputs)
        answers.push_back(link->AwaitAnswer(out.request, sent.deadline));
    std::lock_guard lk(m_lock);
    Outcome outcome;
    std::set<std::uint32_t> failed;
    for (std::size_t i = 0; i < sent.outputs.size(); ++i) {
        const auto &out = sent.outputs[i];
        const gblink::ServiceAnswer &answer = answers[i];
        // A later switch of the output recorded its own play.
        const auto it = m_outputs.find(out.n);
        const bool ours = it != m_outputs.end() && it->second.play == out.play;
        if (answer.Succeeded()) {
            if (ours)
                it->second.confirmed = true;
            continue;
        }
        GB_LOG_WARN(L"GB28181 decoder matrix {0}: the play of camera {1} on decoder output {2} failed: {3}",
                    link->SubPlatformId(), sent.device, out.n, answer.reason);
        // The service may have placed a play it did not answer: its stop is
        // sent at the release all the same. A refused one left the output as
        // it was.
        const bool mayBePlaced = out.request.result == 0 && (answer.status == gblink::kAnswerTimedOut ||
                                                              answer.status == gblink::kAnswerConnectionLost);
        if (ours && !mayBePlaced) {
            if (out.previous)
                it->second = *out.previous;
            else
                m_outputs.erase(it);
        }
        failed.insert(out.n);
        if (outcome.result == devctl::kOk)
            outcome.result = out.request.result != 0 ? out.request.result : kNotCarriedOut; // the first failure's
        AddReason(outcome.reason, out.n, answer.reason);
    }
    if (!failed.empty()) {
        // The master gives this switch's road back next, on this thread.
        const auto now = std::chrono::steady_clock::now();
        std::erase_if(m_undo, [&](const auto &entry) { return now >= entry.second.deadline + kUndoGrace; });
        Undo &undo = m_undo[std::this_thread::get_id()];
        if (undo.deadline != sent.deadline)
            undo = {sent.deadline, {}};
        for (const auto &out : sent.outputs)
            undo.outputs.insert(out.n);
    }
    return outcome;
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
    // The undo of this thread's failed switch has what is left of that
    // switch's deadline (see m_undo).
    if (const auto undo = m_undo.find(std::this_thread::get_id()); undo != m_undo.end()) {
        bool undoes = false;
        if (std::chrono::steady_clock::now() < undo->second.deadline + kUndoGrace)
            for (const auto &[input, outputs] : data)
                for (std::uint32_t n : outputs)
                    undoes = undo->second.outputs.erase(n) > 0 || undoes;
        if (undoes)
            deadline = std::min(deadline, undo->second.deadline);
        if (undo->second.outputs.empty() || !undoes)
            m_undo.erase(undo);
    }
    // Every output is tried; the first stop that was not sent, or that the
    // service refused or left unanswered, answers (the decoder may keep
    // playing that camera). The stops are sent first and answered together,
    // all within one bound taken before the first is sent (as a switch's).
    // With that bound spent already a stop is sent all the same and its
    // answer only logged; its output stays recorded, unconfirmed, so a
    // later release stops it again, and the release fails with the reason.
    const bool spent = BoundSpent(deadline);
    devctl::Result result = devctl::kOk;
    std::wstring why;
    std::vector<std::tuple<std::uint32_t, std::wstring, gblink::CGB28181Client::Sent>> sent;
    const std::wstring matrix = m_link->SubPlatformId();
    for (const auto &[input, outputs] : data) {
        for (std::uint32_t n : outputs) {
            auto it = m_outputs.find(n);
            if (it == m_outputs.end() || it->second.camera.empty())
                continue; // never played: nothing to stop
            const std::wstring camera = it->second.camera;
            if (!it->second.confirmed || spent) {
                // A play the service never confirmed, or a stop nothing can
                // wait for: the stop is sent in case the play was placed,
                // and its answer only logged, so a window that failed for a
                // silent service is not held up a second time by its road's
                // release.
                const bool confirmed = it->second.confirmed;
                auto logged = [matrix, camera, n, confirmed](const gblink::ServiceAnswer &answer) {
                    if (!answer.Succeeded())
                        GB_LOG_WARN(L"GB28181 decoder matrix {0}: the stop of the {1}play of camera {2} on decoder "
                                    L"output {3} failed: {4}",
                                    matrix, confirmed ? L"" : L"unconfirmed ", camera, n, answer.reason);
                };
                const auto stop = m_link->StopOnDecoder(camera, subId, n, deadline, std::move(logged));
                if (!confirmed) {
                    m_outputs.erase(it);
                    continue;
                }
                it->second.confirmed = false;
                result = stop.result != 0 ? stop.result : kNotCarriedOut;
                AddReason(why, n, stop.result != 0 ? L"not sent" : BoundSpentStopReason());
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
                    matrix, camera, n, answer.reason);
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
