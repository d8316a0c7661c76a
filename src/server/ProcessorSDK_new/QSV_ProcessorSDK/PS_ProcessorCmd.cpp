// The command link of a processor: see PS_ProcessorCmd.h.
#include "PS_ProcessorCmd.h"

#include "IocpInterface/PS_IocpBase.h"
#include "PS_Processor.h"
#include "PS_ProcessorSDKInstance.h"
#include "PS_SDKTimer.h"

#include <QCL_CommonHelper/StringUtil.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <sstream>

namespace psdk {

using namespace shared; // the text conversions

namespace {

const wchar_t kCmdWhere[] = L"src/server/ProcessorSDK_new/QSV_ProcessorSDK/PS_ProcessorCmd";
constexpr unsigned kLinkPeriodMs = 2000;

std::wstring Wide(const std::string &text) { return UTF8ToUTF16(text); }

// The lookup's result is dropped, so a caller cannot tell a missing name from an empty value;
// HasPair answers that.
std::wstring Pair(const OUT_STATUS &out, const wchar_t *name)
{
    std::wstring value;
    FindResultPair(out.results, name, value);
    return value;
}

bool HasPair(const OUT_STATUS &out, const wchar_t *name)
{
    std::wstring value;
    return FindResultPair(out.results, name, value);
}

// The reference a running connect timer holds on its link.
struct LinkHold {
    // Takes over a reference the caller has already added; it does not add one itself. It is
    // shared through a shared_ptr because a copy would release the same reference twice.
    explicit LinkHold(CProcessorCmd *link) : link(link) {}
    ~LinkHold() { link->Release(); }
    CProcessorCmd *link;
};

} // namespace

// The base is initialised before the members, so *coder is still valid there although the pointer
// is moved into coder_ afterwards. The body has to use processor_ and coder_, since the parameters
// are empty by then.
CProcessorCmd::CProcessorCmd(std::shared_ptr<CProcessor> processor, std::shared_ptr<const CCoder> coder,
                             const std::wstring &version)
    : CProcessLink(*coder, false), processor_(std::move(processor)), coder_(std::move(coder))
{
    if (!version.empty())
        SetStandingValue(processor_->ProcessorType() == 3000 ? L"M.SoftVersion" : L"Main.ProtocolVersion", version);
    SetReleaseIpBoard(ReleaseNoxa3000IpBoard());
    // An absent entry reads as 0. The clamp keeps the narrowing from changing the value's sign: -5
    // becomes 0 and 3000000000 becomes 2147483647.
    SetPacing(static_cast<std::int32_t>(std::clamp<std::int64_t>(ConfigNumber(*coder_, L"CmdDelay"), 0, INT32_MAX)),
              static_cast<std::int32_t>(std::clamp<std::int64_t>(ConfigNumber(*coder_, L"MaxCmdBuff"), 0, INT32_MAX)));
}

CProcessorCmd::~CProcessorCmd() = default;

// The heart flag and the dual flag are taken over even when the addresses are unchanged and the
// call returns false.
bool CProcessorCmd::SetCommandAddress(const std::string &host, int port, bool heart, const std::string &slave)
{
    std::lock_guard lk(addressMu_);
    heart_ = heart;
    dual_ = !slave.empty();
    if (primary_ == host && port_ == port && slave_ == slave) {
        if (!dual_) {
            probeLimit_ = 0;
            probeCount_ = 0;
        }
        return false;
    }
    primary_ = host;
    port_ = port;
    slave_ = slave;
    probeCount_ = 0;
    const std::int64_t limit = ConfigNumber(*coder_, L"ProbeMaxCount");
    // A missing or non-positive limit becomes 0, which lets the first answer of a board that is
    // not primary go straight to SETDUALMC in SendLogin.
    probeLimit_ = limit > 0 ? static_cast<std::uint32_t>(limit) : 0u;
    return true;
}

std::string CProcessorCmd::CurrentAddress()
{
    std::lock_guard lk(addressMu_);
    return current_;
}

bool CProcessorCmd::StartLink()
{
    stopped_ = false;
    StartLinkTimer();
    return true;
}

bool CProcessorCmd::StartLinkTimer()
{
    // Added before the timer exists, so a callback cannot run on a link without it; LinkHold
    // adopts it. When the timer does not start, the hold is dropped on return and the reference
    // goes with it.
    AddRef();
    auto hold = std::make_shared<LinkHold>(this);
    LogSdkInfo(kCmdWhere, L"StartLinkTimer");
    // The hold lives as long as the timer's callback: it drops the
    // reference when the timer ends, however it ends.
    const bool started = CSDKTimer::Instance().StartTimer(
        kLinkPeriodMs, [hold](void *, bool) { return !hold->link->ConnectDevice(); }, nullptr);
    if (!started)
        LogSdkInfo(kCmdWhere, L"the connect timer cannot be created");
    return started;
}

bool CProcessorCmd::ConnectDevice()
{
    if (stopped_.load())
        return true;
    std::lock_guard connect(connectMu_);
    // Checked again because a final stop, or another timer's successful attempt, may have come
    // while this one waited for connectMu_.
    if (stopped_.load() || IsOpen())
        return true;
    std::string address;
    bool alternating = false;
    int port = 0;
    {
        // With a slave, each attempt takes the other board: primary, slave, primary and so on.
        // Without one it stays on the primary. The address is copied out so that addressMu_ is
        // free during Open and the login, which itself locks it through CurrentAddress.
        std::lock_guard lk(addressMu_);
        if (current_.empty()) {
            current_ = primary_;
        } else if (current_ == slave_) {
            current_ = primary_;
            alternating = true;
        } else if (current_ == primary_ && !slave_.empty()) {
            current_ = slave_;
            alternating = true;
        }
        address = current_;
        port = port_;
    }
    if (Open(address.c_str(), port) != 0) {
        LogSdkInfo(kCmdWhere, L" Cmd Socket connect= " + Wide(address) + L" Failed");
        return false;
    }
    LogSdkInfo(kCmdWhere, L" Cmd Socket connect " + Wide(address) + L" Ok");
    if (!LoginAndInit()) {
        // A dual-board login that found no primary yet: try the next board.
        Close();
        return false;
    }
    bool primary = false;
    {
        std::lock_guard lk(addressMu_);
        primary = current_ == primary_;
    }
    const int restart = CheckSystemRestart(primary);
    if (restart < 0) {
        Close();
        return false;
    }
    // The login and the commands after it wait for answers, so a final stop may have arrived
    // meanwhile. The socket is closed again and true ends the timer.
    if (stopped_.load()) {
        Close();
        return true;
    }
    // Set only after login and the restart question, and before the processor is told:
    // OnDisconnect reports a loss only while this is set, so a link lost during the login brings
    // no "down" without an "up".
    linkedUp_ = true;
    // A change of board counts as a restart, even when the new board answers that it did not
    // restart.
    processor_->OnCommandLinkUp(restart == 0 || alternating, address);
    return true;
}

std::uint64_t CProcessorCmd::Run(const std::wstring &command, const ValuesMap &values, OUT_STATUS &out,
                                 std::int32_t mode)
{
    tagMulDataSend request;
    request.outputForm = mode;
    request.commands = {command};
    request.values = values;
    CRWControl control;
    return Execute(request, out, control);
}

bool CProcessorCmd::LoginAndInit()
{
    // A description without a LOGIN command counts as logged in. InitProcessor's outcome does not
    // decide the attempt either.
    if (coder_->FindPath(L"PROCESSORCOMMANDINFO/COMMAND/LOGIN")) {
        if (!SendLogin())
            return false;
    }
    InitProcessor();
    return true;
}

bool CProcessorCmd::SendLogin()
{
    // The login carries the connection string's keys (credentials among
    // them): neither request nor reply is logged or traced.
    ValuesMap values;
    for (const auto &[name, value] : processor_->Info())
        values[name] = value;
    if (dual_)
        values[L"DualMainBoard"] = L"1";
    OUT_STATUS out;
    const std::uint64_t code = Run(L"LOGIN", values, out);
    const std::uint32_t status = CodeStatus(code);
    if (!dual_) {
        // A single board connects whatever the login answers; the failure is logged.
        if (status != kStatusOk && status != kStatusPartly)
            LogSdkInfo(kCmdWhere,
                       L"LOGIN failed on " + Wide(CurrentAddress()) + L", status " + std::to_wstring(status));
        return true;
    }
    const std::wstring probes = L" ProbeCount=" + std::to_wstring(probeCount_.load());
    if (status == kStatusTimeout) {
        LogSdkInfo(kCmdWhere, L"LOGIN Recv Timeout" + probes);
        return false;
    }
    if (status == kStatusLinkDown) {
        LogSdkInfo(kCmdWhere, L"LOGIN Send Failed" + probes);
        return false;
    }
    // Only an answered login counts as a probe; a timeout or a lost link returned above. With a
    // limit of 3, the first two answers without role 0 send the next attempt to the other board,
    // and the third asks this board to become primary.
    ++probeCount_;
    if (EqualsNoCase(Pair(out, L"M.Role"), L"0")) {
        LogSdkInfo(kCmdWhere, L"DualMainBoard Get Primary");
        probeCount_ = 0;
        return true;
    }
    if (probeCount_.load() < probeLimit_.load()) {
        LogSdkInfo(kCmdWhere, L"DualMainBoard Get Salve ProbCout=" + std::to_wstring(probeCount_.load()));
        return false;
    }
    OUT_STATUS set;
    const std::uint32_t setStatus = CodeStatus(Run(L"SETDUALMC", values, set));
    if (setStatus == kStatusTimeout || setStatus == kStatusLinkDown) {
        // Takes the probe back, as the board never answered the request. With a limit of 3 the
        // count returns to 2, so the next answer without role 0 reaches 3 and tries SETDUALMC
        // again.
        --probeCount_;
        LogSdkInfo(kCmdWhere, L"DualMainBoard SETDUALMC failed, status " + std::to_wstring(setStatus));
        return false;
    }
    // Either an explicit status pair of 0, or an OK code from a board that sends no status pair at
    // all, counts as accepted.
    if (EqualsNoCase(Pair(set, L"status"), L"0") || (setStatus == kStatusOk && !HasPair(set, L"status"))) {
        LogSdkInfo(kCmdWhere, L"DualMainBoard Set Primary Ok");
        probeCount_ = 0;
        return true;
    }
    // A refusal leaves the count at or above the limit, so later answers without role 0 lead
    // straight to SETDUALMC until a board is primary.
    LogSdkInfo(kCmdWhere,
               L"DualMainBoard SETDUALMC Send Primary Failed ProbeCount=" + std::to_wstring(probeCount_.load()));
    return false;
}

void CProcessorCmd::InitProcessor()
{
    if (!coder_->FindPath(L"PROCESSORCOMMANDINFO/COMMAND/INITPROCESSOR"))
        return;
    OUT_STATUS out;
    const std::uint32_t status = CodeStatus(Run(L"INITPROCESSOR", {}, out));
    if (status != kStatusOk && status != kStatusPartly)
        return;
    std::map<std::wstring, bool> previews;
    for (const auto &item : out.results) {
        if (EqualsNoCase(item.name, L"ModePreviewState")) {
            const auto cut = item.value.find(L'=');
            // Exactly one '=' with text on both sides is accepted: "12=1" switches the preview of
            // 12 on, while "12=", "=1" and "1=2=3" are skipped.
            if (cut != std::wstring::npos && cut > 0 && cut + 1 < item.value.size() &&
                item.value.find(L'=', cut + 1) == std::wstring::npos)
                previews[item.value.substr(0, cut)] = ReadNumberText(item.value.substr(cut + 1)) != 0;
        } else if (!item.value.empty()) {
            // Every other non-empty result becomes a standing value, merged into the commands that
            // follow.
            SetStandingValue(item.name, item.value);
        }
    }
    if (!previews.empty()) {
        auto message = std::make_unique<CProModePreviewMsg>();
        message->states = std::move(previews);
        processor_->DeliverMessage(std::move(message), 0);
    }
}

int CProcessorCmd::CheckSystemRestart(bool primary)
{
    if (!coder_->FindPath(L"PROCESSORCOMMANDINFO/COMMAND/ISSYSTEMRESTART"))
        return 0;
    OUT_STATUS out;
    const std::uint32_t status = CodeStatus(Run(L"ISSYSTEMRESTART", {{L"Slot", primary ? L"40" : L"20"}}, out));
    // Only a lost link fails the attempt. A timeout without results falls through to 0, so the
    // processor is treated as restarted; results without a "true" for M.DeviceRestart give 1.
    if (status == kStatusLinkDown)
        return -1;
    if (out.results.empty())
        return 0;
    return EqualsNoCase(Pair(out, L"M.DeviceRestart"), L"true") ? 0 : 1;
}

void CProcessorCmd::Stop(bool final)
{
    // A stop that is not final clears the flag, so connect attempts may go on and bring the link
    // up again.
    stopped_ = final;
    Close();
    if (final) {
        linkedUp_ = false;
        // Kept last: this may drop the final reference and destroy the link, so no member may be
        // used after it.
        Release();
    }
}

void CProcessorCmd::OnDisconnect()
{
    CProcessLink::OnDisconnect();
    // The exchange makes sure that each link-up is followed by one report at most, even if two
    // notices arrive together.
    if (linkedUp_.exchange(false)) {
        bool heart = true;
        {
            std::lock_guard lk(addressMu_);
            heart = heart_;
        }
        processor_->OnLinkDown(heart);
    }
}

} // namespace psdk
