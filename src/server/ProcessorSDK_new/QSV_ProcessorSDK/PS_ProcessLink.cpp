// Processor connection (least form): see PS_ProcessLink.h.
#include "PS_ProcessLink.h"

#include "IocpInterface/PS_IocpBase.h"
#include "PS_Trace.h"

#include <QCL_CommonHelper/StringUtil.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace psdk {

using namespace shared; // the text conversions

namespace {

const wchar_t kLinkWhere[] = L"src/server/ProcessorSDK_new/QSV_ProcessorSDK/PS_ProcessLink";

// A copy of sent bytes travelling as the send's user data, for the trace.
struct TraceCopy {
    std::vector<std::uint8_t> bytes;
};

// Login requests carry credentials: they are never traced.
bool IsLoginRequest(const tagMulDataSend &request)
{
    for (const auto &name : request.commands)
        if (ToUpperAscii(name).find(L"LOGIN") != std::wstring::npos)
            return true;
    for (const auto &[key, value] : request.values)
        if (ToUpperAscii(key).find(L"PASSWORD") != std::wstring::npos)
            return true;
    return false;
}

} // namespace

// ---------------------------------------------------------------------------
// CRWControl
// ---------------------------------------------------------------------------

void CRWControl::Complete(const OUT_STATUS &status)
{
    // Notified under the lock: the waiter owns the control and may destroy
    // it as soon as it sees done_, so nothing here may touch it afterwards.
    std::lock_guard lk(mu_);
    if (done_)
        return;
    status_ = status;
    done_ = true;
    cv_.notify_all();
}

bool CRWControl::Wait(std::chrono::milliseconds limit)
{
    std::unique_lock lk(mu_);
    return cv_.wait_for(lk, limit, [this] { return done_; });
}

OUT_STATUS CRWControl::Status()
{
    std::lock_guard lk(mu_);
    return status_;
}

// ---------------------------------------------------------------------------
// CProcessLink
// ---------------------------------------------------------------------------

CProcessLink::CProcessLink(const CCoder &coder, bool messageOnly, CVIoRuntime *runtime) : CIocpTcpObject(runtime)
{
    target_.processorType = coder.ReadConfigProcessorType();
    if (messageOnly) {
        protocol_ = std::make_unique<CMessageProtocol>(coder);
    } else {
        auto command = std::make_unique<CCommandProtocol>(coder);
        command_ = command.get();
        protocol_ = std::move(command);
    }
}

CProcessLink::~CProcessLink() = default;

void CProcessLink::SetMessageSink(MessageSink sink)
{
    std::lock_guard lk(mu_);
    sink_ = std::move(sink);
}

void CProcessLink::SetStandingValue(const std::wstring &name, const std::wstring &value)
{
    std::lock_guard lk(mu_);
    standing_[name] = value;
}

std::size_t CProcessLink::WaitingCount()
{
    std::lock_guard lk(mu_);
    return waiting_.size();
}

int CProcessLink::Open(const char *ip, int port)
{
    ip_ = ip;
    port_ = port;
    protocol_->ResetReceive();
    if (Connect(ip, port) != 0)
        return -1;
    const std::int32_t expected = protocol_->ExpectedLength();
    if (expected <= 0 || Recv(static_cast<std::size_t>(expected), nullptr) != 1) {
        Close();
        return -1;
    }
    return 0;
}

std::int32_t CProcessLink::NextRequestId()
{
    for (;;) {
        const std::int32_t id =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(requestCounter_.fetch_add(1)) + 1u);
        if (id != 0 && id != -1)
            return id;
    }
}

void CProcessLink::SetProcessorType(int type)
{
    std::lock_guard lk(mu_);
    target_.processorType = type;
}

void CProcessLink::SetReleaseIpBoard(bool on)
{
    std::lock_guard lk(mu_);
    target_.releaseIpBoard = on;
}

void CProcessLink::SetInputDeviceResolver(std::function<int(const std::wstring &)> resolver)
{
    std::lock_guard lk(mu_);
    target_.inputDeviceOf = std::move(resolver);
}

bool CProcessLink::SendBytes(const Packet &bytes, bool traceable)
{
    void *user = nullptr;
    if (trace_.load() && traceable)
        user = new TraceCopy{bytes};
    if (!Send(bytes.data(), bytes.size(), user)) {
        delete static_cast<TraceCopy *>(user);
        return false;
    }
    return true;
}

// A request whose bytes did not go out: its wait ends with `status`.
void CProcessLink::Forget(CRWControl &control, OUT_STATUS &out, std::uint32_t status)
{
    bool mine = false;
    {
        std::lock_guard lk(mu_);
        mine = waiting_.erase(control.sessionId) > 0;
    }
    if (!mine) {
        control.Wait(std::chrono::hours(1)); // a disconnect is completing it now
        return;
    }
    OUT_STATUS abandoned;
    command_->AbandonRequest(control.sessionId, abandoned);
    out.status.SetCode(status, kModuleSdk);
    control.Complete(out);
}

std::uint64_t CProcessLink::EncodeAndSend(const tagMulDataSend &requestIn, CRWControl &control, OUT_STATUS &out,
                                          Batch *batch)
{
    if (!command_ || !IsOpen()) {
        LogSdkInfo(kLinkWhere, L"m_bConnect =false");
        return MakeCode(kStatusLinkDown, kModuleSdk);
    }
    std::int32_t id = NextRequestId();
    tagMulDataSend request = requestIn;
    NativeTarget target;
    {
        std::lock_guard lk(mu_);
        for (const auto &[key, value] : standing_)
            request.values.emplace(key, value);
        target = target_;
    }
    NativeBatch single;
    NativeBatch &native = batch ? batch->native : single;
    std::uint32_t failure = 0;
    const NativeOutcome offered =
        OfferNativeBuilders(*command_, target, batch != nullptr, id, request, native, out, failure);
    if (offered == NativeOutcome::Failed) {
        out.status.SetCode(failure, kModuleSdk);
        return MakeCode(failure, kModuleSdk);
    }
    Packet bytes;
    if (offered != NativeOutcome::Done) {
        // Once native packets are queued their answers decide; the
        // description adds what they do not carry.
        const bool queued = offered == NativeOutcome::Continue;
        const std::uint32_t r = request.listMode.empty()
                                    ? command_->EncodeCommand(id, request, bytes, out, queued)
                                    : command_->EncodeCommandList(id, request.listMode, request, bytes, out);
        if (r != 0 && r != 1)
            return CodeStatus(out.status.code) != kStatusOk ? out.status.code : MakeCode(r, kModuleSdk);
    }
    const std::int32_t t = command_->ReadConfigRecvTimeouts();
    control.waitTime = t > 0 ? std::chrono::milliseconds(t) : CRWControl::kDefaultWait;
    control.sessionId = id;
    if (id != 0) {
        std::lock_guard lk(mu_);
        waiting_[id] = &control;
    }
    const bool traceable = !IsLoginRequest(request);
    if (batch) {
        batch->native.plain.push_back(bytes);
        batch->traceable = batch->traceable && traceable;
    } else {
        Packet all;
        native.AppendTo(all);
        all.insert(all.end(), bytes.begin(), bytes.end());
        if (!all.empty() && !SendBytes(all, traceable)) {
            if (id != 0)
                Forget(control, out, kStatusLinkDown);
            return MakeCode(kStatusLinkDown, kModuleSdk);
        }
    }
    if (id == 0)
        control.Complete(out);
    // Sent, queued or complete: the requester waits on the control.
    return MakeCode(kStatusOk, kModuleSdk);
}

std::uint64_t CProcessLink::Finish(CRWControl &control, OUT_STATUS &out, bool *timedOut)
{
    if (timedOut)
        *timedOut = false;
    if (!control.Wait(control.waitTime)) {
        bool mine = false;
        {
            std::lock_guard lk(mu_);
            mine = waiting_.erase(control.sessionId) > 0;
        }
        if (mine) {
            // Time-out: the protocol reports every unanswered packet with 4098.
            command_->AbandonRequest(control.sessionId, out);
            if (timedOut)
                *timedOut = true;
            return out.status.code;
        }
        // The answer (or the disconnect) took the control just now: its
        // completion is on its way and must land before the control goes.
        control.Wait(std::chrono::hours(1));
    }
    out = control.Status();
    return out.status.code;
}

std::uint64_t CProcessLink::Execute(const tagMulDataSend &request, OUT_STATUS &out)
{
    Batch *batch = nullptr;
    {
        std::lock_guard lk(mu_);
        auto it = batches_.find(std::this_thread::get_id());
        if (it != batches_.end())
            batch = &it->second;
    }
    if (batch) {
        // Only this thread touches its batch.
        auto control = std::make_unique<CRWControl>();
        const std::uint64_t queued = EncodeAndSend(request, *control, out, batch);
        if (CodeStatus(queued) != kStatusOk) {
            BatchResult failed;
            failed.code = queued;
            failed.status = out;
            batch->early.push_back(std::move(failed));
            batch->controls.push_back(nullptr);
        } else {
            batch->controls.push_back(std::move(control));
        }
        return queued;
    }
    CRWControl control;
    return Execute(request, out, control);
}

std::uint64_t CProcessLink::Execute(const tagMulDataSend &request, OUT_STATUS &out, CRWControl &control)
{
    const std::uint64_t sent = EncodeAndSend(request, control, out, nullptr);
    if (CodeStatus(sent) != kStatusOk)
        return sent;
    return Finish(control, out);
}

void CProcessLink::BeginBatch()
{
    std::lock_guard lk(mu_);
    batches_.try_emplace(std::this_thread::get_id());
}

bool CProcessLink::TakeBatch(Batch &batch)
{
    std::lock_guard lk(mu_);
    auto it = batches_.find(std::this_thread::get_id());
    if (it == batches_.end())
        return false;
    batch = std::move(it->second);
    batches_.erase(it);
    return true;
}

void CProcessLink::SetPacing(std::int32_t delayMs, std::int32_t maxBytes)
{
    std::lock_guard lk(mu_);
    cmdDelay_ = std::max(delayMs, 0);
    maxCmdBuff_ = std::max(maxBytes, 0);
}

bool CProcessLink::SendBatch(Batch &batch)
{
    std::int32_t delay = 0, most = 0;
    {
        std::lock_guard lk(mu_);
        delay = cmdDelay_;
        most = maxCmdBuff_;
    }
    bool sent = true;
    if (delay > 0) {
        // A processor with a small receive buffer takes the batch in portions.
        std::vector<Packet> packets;
        batch.native.Packets(packets);
        std::int64_t since = 0;
        for (const auto &packet : packets) {
            if (!IsOpen() || !SendBytes(packet, batch.traceable)) {
                sent = false;
                break;
            }
            since += static_cast<std::int64_t>(packet.size());
            if (since >= most) {
                std::this_thread::sleep_for(std::chrono::milliseconds(delay));
                since = 0;
            }
        }
    } else {
        Packet all;
        batch.native.AppendTo(all);
        sent = all.empty() || (IsOpen() && SendBytes(all, batch.traceable));
    }
    if (!sent)
        for (CRWControl *control : batch.borrowed) {
            OUT_STATUS down;
            if (control->sessionId != 0)
                Forget(*control, down, kStatusLinkDown);
        }
    return sent;
}

std::uint64_t CProcessLink::Queue(const tagMulDataSend &request, OUT_STATUS &out, CRWControl &control)
{
    Batch *batch = nullptr;
    {
        std::lock_guard lk(mu_);
        auto it = batches_.find(std::this_thread::get_id());
        if (it != batches_.end())
            batch = &it->second;
    }
    // Only this thread touches its batch.
    const std::uint64_t queued = EncodeAndSend(request, control, out, batch);
    if (batch && CodeStatus(queued) == kStatusOk)
        batch->borrowed.push_back(&control);
    return queued;
}

bool CProcessLink::FlushBatch()
{
    Batch batch;
    if (!TakeBatch(batch))
        return true;
    const bool sent = SendBatch(batch);
    // Requests queued through Execute own their controls here: their
    // answers are awaited before the controls go.
    for (auto &control : batch.controls) {
        if (!control)
            continue;
        OUT_STATUS ignored;
        if (!sent && control->sessionId != 0)
            Forget(*control, ignored, kStatusLinkDown);
        Finish(*control, ignored);
    }
    return sent;
}

std::uint64_t CProcessLink::Await(CRWControl &control, OUT_STATUS &out, bool &timedOut)
{
    return Finish(control, out, &timedOut);
}

std::vector<CProcessLink::BatchResult> CProcessLink::EndBatch()
{
    Batch batch;
    if (!TakeBatch(batch))
        return {};
    const bool sent = SendBatch(batch);
    std::vector<BatchResult> results;
    std::size_t early = 0;
    for (auto &control : batch.controls) {
        if (!control) {
            results.push_back(std::move(batch.early[early++]));
            continue;
        }
        BatchResult r;
        if (!sent && control->sessionId != 0)
            Forget(*control, r.status, kStatusLinkDown);
        r.code = Finish(*control, r.status);
        results.push_back(std::move(r));
    }
    return results;
}

void CProcessLink::OnRecv(const std::uint8_t *buffer, std::size_t size, std::size_t received, void *)
{
    if (received != static_cast<std::size_t>(protocol_->ExpectedLength()))
        return;
    if (protocol_->AppendReceived(buffer, size)) {
        MessageSink sink;
        {
            std::lock_guard lk(mu_);
            sink = sink_;
        }
        if (protocol_->IsMessage()) {
            OUT_STATUS message;
            message.outputForm = 1;
            if (protocol_->DecodeMessage(message) != 0 && sink)
                sink(message);
        } else {
            std::vector<std::pair<std::int32_t, OUT_STATUS>> done;
            std::vector<OUT_STATUS> messages;
            if (command_) {
                command_->DecodeResponses(done, messages);
            } else {
                OUT_STATUS out;
                if (const std::int32_t id = protocol_->DecodeResponse(out, messages); id != 0)
                    done.emplace_back(id, std::move(out));
            }
            if (sink)
                for (const auto &m : messages)
                    sink(m);
            for (auto &[id, out] : done) {
                CRWControl *control = nullptr;
                {
                    std::lock_guard lk(mu_);
                    auto it = waiting_.find(id);
                    if (it != waiting_.end()) {
                        control = it->second;
                        waiting_.erase(it);
                    }
                }
                if (control)
                    control->Complete(out);
            }
        }
    }
    const std::int32_t next = protocol_->ExpectedLength();
    if (next <= 0) {
        LogSdkInfo(kLinkWhere, L"receive length refused, closing " + UTF8ToUTF16(ip_));
        Close();
        return;
    }
    Recv(static_cast<std::size_t>(next), nullptr);
}

void CProcessLink::OnSend(void *userData)
{
    auto *copy = static_cast<TraceCopy *>(userData);
    if (!copy)
        return;
    TraceWrite(L"-->" + UTF8ToUTF16(ip_) + L":" + std::to_wstring(port_), copy->bytes.data(), copy->bytes.size());
    delete copy;
}

void CProcessLink::OnDisconnect()
{
    LogSdkInfo(kLinkWhere, L"CProcessorCmd disconnect " + UTF8ToUTF16(ip_));
    std::vector<std::pair<std::int32_t, OUT_STATUS>> dropped;
    protocol_->ResetReceive(&dropped);
    std::map<std::int32_t, CRWControl *> waiting;
    {
        std::lock_guard lk(mu_);
        waiting.swap(waiting_);
    }
    for (auto &[id, status] : dropped) {
        auto it = waiting.find(id);
        if (it == waiting.end())
            continue;
        status.status.code = MakeCode(kStatusLinkDown, kModuleSdk);
        it->second->Complete(status);
        waiting.erase(it);
    }
    for (auto &[id, control] : waiting) {
        OUT_STATUS down;
        down.status.SetCode(kStatusLinkDown, kModuleSdk);
        control->Complete(down);
    }
}

// ---------------------------------------------------------------------------
// Options of connected processors
// ---------------------------------------------------------------------------

bool CProcessLink::QueryOption(const std::wstring &name, std::wstring &value)
{
    std::lock_guard lk(mu_);
    if (EqualsNoCase(name, L"Main.ProtocolVersion") && !standing_.count(L"Main.ProtocolVersion") &&
        !protocolVersion_.empty())
        standing_[L"Main.ProtocolVersion"] = protocolVersion_;
    auto it = standing_.find(name);
    if (it == standing_.end())
        return false;
    value = it->second;
    return true;
}

void CProcessLink::SetProtocolVersion(const std::wstring &version)
{
    std::lock_guard lk(mu_);
    protocolVersion_ = version;
}

void ProcessorDirectory::Add(const std::wstring &key, CProcessLink *link)
{
    SpinRWLockGuard guard(lock_, true);
    links_[key] = link;
}

void ProcessorDirectory::Remove(const std::wstring &key)
{
    SpinRWLockGuard guard(lock_, true);
    links_.erase(key);
}

bool ProcessorDirectory::QueryProcessorOption(const std::wstring &processorKey, const std::wstring &name,
                                              std::wstring &value)
{
    SpinRWLockGuard guard(lock_, false);
    auto it = links_.find(processorKey);
    return it != links_.end() && it->second->QueryOption(name, value);
}

} // namespace psdk
