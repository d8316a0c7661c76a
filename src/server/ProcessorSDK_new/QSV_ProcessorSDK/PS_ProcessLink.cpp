// Processor connection (least form): see PS_ProcessLink.h.
#include "PS_ProcessLink.h"

#include "IocpInterface/PS_IocpBase.h"
#include "PS_Trace.h"

#include <QCL_CommonHelper/StringUtil.h>

namespace psdk {

using namespace shared; // the text conversions

namespace {

const wchar_t kWhere[] = L"src/server/ProcessorSDK_new/QSV_ProcessorSDK/PS_ProcessLink";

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

std::uint64_t CProcessLink::EncodeAndSend(const tagMulDataSend &requestIn, CRWControl &control, OUT_STATUS &out)
{
    if (!command_ || !IsOpen()) {
        LogSdkInfo(kWhere, L"m_bConnect =false");
        return MakeCode(kStatusLinkDown, kModuleSdk);
    }
    std::int32_t id = NextRequestId();
    tagMulDataSend request = requestIn;
    {
        std::lock_guard lk(mu_);
        for (const auto &[key, value] : standing_)
            request.values.emplace(key, value);
    }
    Packet bytes;
    const std::uint32_t r = command_->EncodeCommand(id, request, bytes, out, false);
    if (r != 0 && r != 1)
        return CodeStatus(out.status.code) != kStatusOk ? out.status.code : MakeCode(r, kModuleSdk);
    if (const std::int32_t t = command_->ReadConfigRecvTimeouts(); t != 0)
        control.waitTime = std::chrono::milliseconds(t);
    if (!bytes.empty()) {
        control.sessionId = id;
        if (id != 0) {
            std::lock_guard lk(mu_);
            waiting_[id] = &control;
        }
        void *user = nullptr;
        if (trace_.load() && !IsLoginRequest(request))
            user = new TraceCopy{bytes};
        if (!Send(bytes.data(), bytes.size(), user)) {
            delete static_cast<TraceCopy *>(user);
            bool mine = false;
            {
                std::lock_guard lk(mu_);
                mine = waiting_.erase(id) > 0;
            }
            if (!mine)
                control.Wait(std::chrono::hours(1)); // a disconnect is completing it now
            OUT_STATUS abandoned;
            command_->AbandonRequest(id, abandoned);
            return MakeCode(kStatusLinkDown, kModuleSdk);
        }
    }
    if (bytes.empty() || id == 0)
        control.Complete(out);
    // Sent (or complete): the requester waits on the control for the status.
    return MakeCode(kStatusOk, kModuleSdk);
}

std::uint64_t CProcessLink::Execute(const tagMulDataSend &request, OUT_STATUS &out)
{
    CRWControl control;
    const std::uint64_t sent = EncodeAndSend(request, control, out);
    if (CodeStatus(sent) != kStatusOk)
        return sent;
    if (!control.Wait(control.waitTime)) {
        bool mine = false;
        {
            std::lock_guard lk(mu_);
            mine = waiting_.erase(control.sessionId) > 0;
        }
        if (mine) {
            // Time-out: the protocol reports every unanswered packet with 4098.
            command_->AbandonRequest(control.sessionId, out);
            return out.status.code;
        }
        // The answer (or the disconnect) took the control just now: its
        // completion is on its way and must land before the control goes.
        control.Wait(std::chrono::hours(1));
    }
    out = control.Status();
    return out.status.code;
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
            OUT_STATUS out;
            std::vector<OUT_STATUS> messages;
            const std::int32_t id = protocol_->DecodeResponse(out, messages);
            if (sink)
                for (const auto &m : messages)
                    sink(m);
            if (id != 0) {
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
        LogSdkInfo(kWhere, L"receive length refused, closing " + UTF8ToUTF16(ip_));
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
    LogSdkInfo(kWhere, L"CProcessorCmd disconnect " + UTF8ToUTF16(ip_));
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

} // namespace psdk
