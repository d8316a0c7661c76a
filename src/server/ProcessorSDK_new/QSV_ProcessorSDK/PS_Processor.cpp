// A connected processor: see PS_Processor.h.
#include "PS_Processor.h"

#include "IocpInterface/PS_IocpBase.h"
#include "PS_ProcessorCmd.h"
#include "PS_ProcessorMsg.h"
#include "PS_ProcessorSDKInstance.h"
#include "PS_SDKTimer.h"

#include <QCL_CommonHelper/StringUtil.h>

#include <ctime>
#include <cwchar>

namespace psdk {

using namespace shared; // the text conversions

namespace {

const wchar_t kProcessorWhere[] = L"src/server/ProcessorSDK_new/QSV_ProcessorSDK/PS_Processor";

constexpr std::pair<const wchar_t *, std::uint32_t> kWindowAttributeBits[] = {
    {L"bShow", 1},       {L"bCaption", 2},  {L"bFrame", 4},          {L"bTopMost", 8},
    {L"bBottomMost", 16}, {L"bPlay", 32},    {L"bLocked", 64},        {L"bTop", 128},
    {L"bBottom", 256},    {L"bEnableAudio", 512}, {L"bAudio", 1024}, {L"bAudioSilence", 2048},
};

// The fields of one pushed message, in arrival order.
class Fields {
public:
    explicit Fields(const std::vector<ResultItem> &items)
    {
        for (const auto &item : items)
            list_.emplace_back(item.name, item.value);
    }
    // Removes the first field of the name; false when there is none.
    bool Take(const std::wstring &name, std::wstring &value)
    {
        for (auto it = list_.begin(); it != list_.end(); ++it)
            if (it->first == name) {
                value = it->second;
                list_.erase(it);
                return true;
            }
        return false;
    }
    std::wstring Take(const std::wstring &name)
    {
        std::wstring value;
        Take(name, value);
        return value;
    }
    bool Read(const std::wstring &name, std::wstring &value) const
    {
        for (const auto &[n, v] : list_)
            if (n == name) {
                value = v;
                return true;
            }
        return false;
    }
    std::list<std::pair<std::wstring, std::wstring>> &List() { return list_; }

private:
    std::list<std::pair<std::wstring, std::wstring>> list_;
};

std::int32_t Num(const std::wstring &text) { return static_cast<std::int32_t>(ReadNumberText(text)); }

// The intermediate window record of a window message.
struct WindowRecord {
    std::int32_t id = 0, left = 0, top = 0, right = 0, bottom = 0;
    std::uint32_t attributes = 0;
    std::wstring title;
};

WindowRecord ReadWindowRecord(Fields &fields)
{
    WindowRecord r;
    auto &list = fields.List();
    for (auto it = list.begin(); it != list.end();) {
        const auto &[name, value] = *it;
        if (name == L"WinID")
            r.id = Num(value);
        else if (name == L"WinX")
            r.left = Num(value);
        else if (name == L"WinY")
            r.top = Num(value);
        else if (name == L"WinW")
            r.right = r.left + Num(value);
        else if (name == L"WinH")
            r.bottom = r.top + Num(value);
        else if (name == L"WinAttr")
            r.attributes = static_cast<std::uint32_t>(Num(value));
        else if (name == L"Title")
            r.title = value;
        else {
            ++it;
            continue;
        }
        it = list.erase(it);
    }
    return r;
}

// Takes the attribute keys present: (style, mask).
std::pair<std::uint32_t, std::uint32_t> TakeAttributes(Fields &fields, std::uint32_t style)
{
    std::uint32_t mask = 0;
    for (const auto &[key, bit] : kWindowAttributeBits) {
        std::wstring value;
        if (!fields.Take(key, value))
            continue;
        style &= 0x7FFFFFFFu;
        mask |= bit;
        if (EqualsNoCase(value, L"true"))
            style |= bit;
        else
            style &= ~bit;
    }
    return {style, mask};
}

} // namespace

std::wstring EventTimeText()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    wchar_t text[64];
    std::swprintf(text, 64, L"%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                  tm.tm_min, tm.tm_sec);
    return text;
}

CProcessor::CProcessor(CProcessorSDKInstance *instance, std::wstring key, std::shared_ptr<const CCoder> coder,
                       std::wstring model)
    : instance_(instance), key_(std::move(key)), coder_(std::move(coder)), model_(std::move(model))
{
    processorType_ = static_cast<int>(std::max<std::int64_t>(ConfigNumber(*coder_, L"ProcessorType"), 0));
    externalWinId_ = coder_->ReadConfigExternalWinId();
}

CProcessor::~CProcessor() = default;

CProcessorSDKInstance *CProcessor::Instance()
{
    std::lock_guard lk(instanceMu_);
    return instance_;
}

void CProcessor::ClearInstance()
{
    std::lock_guard lk(instanceMu_);
    instance_ = nullptr;
}

std::wstring CProcessor::SysId()
{
    std::lock_guard lk(mu_);
    return sysId_;
}

void CProcessor::SetSysId(const std::wstring &id)
{
    std::lock_guard lk(mu_);
    sysId_ = id;
}

void CProcessor::SetInfo(std::map<std::wstring, std::wstring> info)
{
    std::lock_guard lk(mu_);
    info_ = std::move(info);
}

std::map<std::wstring, std::wstring> CProcessor::Info()
{
    std::lock_guard lk(mu_);
    return info_;
}

std::wstring CProcessor::HostAddress()
{
    std::lock_guard lk(mu_);
    return host_;
}

bool CProcessor::Connect(const std::wstring &host, int port, const std::list<PARAM_CONTENT> &overridesIn)
{
    std::list<PARAM_CONTENT> overrides = overridesIn;
    // The secondary main board's address is the "ProcSlaveIP" entry (link
    // port segments may stand before it in the list).
    std::wstring slave;
    for (const auto &o : overrides)
        if (EqualsNoCase(o.oid, L"ProcSlaveIP")) {
            slave = o.value;
            break;
        }
    std::wstring version;
    {
        const auto info = Info();
        auto it = info.find(L"ProtocolVersion");
        int a = 0, b = 0, c = 0;
        if (it != info.end() && std::swscanf(it->second.c_str(), L"%d.%d.%d", &a, &b, &c) == 3) {
            wchar_t text[32];
            std::swprintf(text, 32, L"0x%.2x%.2x%.2x", a, b, c);
            version = text;
        }
    }
    bool isNew = false;
    bool changed = false;
    CProcessorCmd *link = nullptr;
    {
        std::lock_guard lk(mu_);
        host_ = host;
        if (!link_) {
            link_ = new CProcessorCmd(shared_from_this(), coder_, version);
            std::weak_ptr<CProcessor> self = weak_from_this();
            link_->SetMessageSink([self](const OUT_STATUS &message) {
                if (auto p = self.lock())
                    p->OnProcessorMessage(message);
            });
            isNew = true;
        }
        link = link_;
        overrides.push_back(PARAM_CONTENT{L"CommandLink", std::to_wstring(port), {}, {}, {}, {}});
        std::vector<ProcessLinkRecord> links;
        std::wstring heartName;
        coder_->ReadConfigProcessLink(links, heartName);
        bool commandSeen = false;
        for (const auto &record : links) {
            int linkPort = static_cast<int>(ReadNumberText(record.port));
            for (const auto &o : overrides)
                if (o.oid == record.name && ReadNumberText(o.value) != 0) {
                    linkPort = static_cast<int>(ReadNumberText(o.value));
                    break;
                }
            const bool heart = heartName == record.name || (heartName.empty() && record.name == L"CommandLink");
            if (record.name == L"CommandLink") {
                if (commandSeen)
                    continue;
                changed = link_->SetCommandAddress(UTF16ToUTF8(host), linkPort, heart, UTF16ToUTF8(slave));
                commandSeen = true;
            } else if (!isNew) {
                for (CProcessorMsg *m : messageLinks_)
                    m->SetLinkAddress(linkPort, heart);
            } else if (record.name == L"MessageLink") {
                auto *m = new CProcessorMsg(shared_from_this(), coder_);
                m->SetLinkAddress(linkPort, heart);
                messageLinks_.push_back(m);
            } else {
                LogSdkInfo(kProcessorWhere, L"link " + record.name + L" of " + model_ + L" is not used");
            }
        }
        if (!commandSeen)
            changed = link_->SetCommandAddress(UTF16ToUTF8(host), port, true, UTF16ToUTF8(slave));
    }
    stopping_ = false;
    if (!isNew) {
        if (changed)
            link->Stop(false);
        if (changed || !link->LinkedUp())
            link->StartLink();
        return true;
    }
    return link->StartLink();
}

void CProcessor::Stop()
{
    CProcessorCmd *link = nullptr;
    std::vector<CProcessorMsg *> messageLinks;
    {
        std::lock_guard lk(mu_);
        stopping_ = true;
        link = link_;
        link_ = nullptr;
        messageLinks.swap(messageLinks_);
    }
    if (link)
        link->Stop(true);
    for (CProcessorMsg *m : messageLinks) {
        m->CloseLink();
        m->Release();
    }
}

std::vector<CProcessorMsg *> CProcessor::HeldMessageLinks()
{
    std::lock_guard lk(mu_);
    for (CProcessorMsg *m : messageLinks_)
        m->AddRef();
    return messageLinks_;
}

CProcessorCmd *CProcessor::AcquireLink()
{
    std::lock_guard lk(mu_);
    if (link_)
        link_->AddRef();
    return link_;
}

bool CProcessor::IsOnline()
{
    std::lock_guard lk(mu_);
    return link_ && link_->IsOpen() && link_->LinkedUp();
}

void CProcessor::RequestCloseAllAtFirstConnection()
{
    std::lock_guard lk(mu_);
    if (firstConnection_)
        closeAllRequested_ = true;
}

void CProcessor::OnCommandLinkUp(bool restarted, const std::string &address)
{
    CProcessorCmd *link = nullptr;
    bool closeAll = false;
    {
        std::lock_guard lk(mu_);
        if (firstConnection_) {
            if (link_ && !sysId_.empty())
                link_->SetStandingValue(L"SysId", sysId_);
            closeAll = closeAllRequested_;
            firstConnection_ = false;
        }
        link = link_;
        if (link)
            link->AddRef();
    }
    if (closeAll && link) {
        // A close-all that failed before the first connection is made good now.
        if (EqualsNoCase(model_, L"Moravik Noxa100")) {
            CloseAllByEnumWindows(*link);
        } else {
            OUT_STATUS out;
            link->Run(L"CLOSEALLWINDOW", {}, out);
        }
    }
    if (link)
        link->Release();
    // Message links follow the command link to its current address; one
    // that cannot connect stays closed until the next link-up.
    for (CProcessorMsg *m : HeldMessageLinks()) {
        m->ConnectTo(address);
        m->Release();
    }
    LogSdkInfo(kProcessorWhere, L"processor " + key_ + L" up at " + UTF8ToUTF16(address));
    OnProcComingUp(restarted);
}

void CProcessor::CloseAllByEnumWindows(CProcessorCmd &link)
{
    ValuesMap values;
    if (const std::wstring sysId = SysId(); !sysId.empty())
        values[L"SysId"] = sysId;
    OUT_STATUS list;
    if (CodeStatus(link.Run(L"ENUMWINDOWS", values, list, 2)) > kStatusPartly) {
        LogSdkInfo(kProcessorWhere, L"enum windows failed");
        return;
    }
    for (const auto &window : list.windows) {
        ValuesMap close = values;
        close[L"WinID"] = std::to_wstring(window.id);
        OUT_STATUS out;
        if (CodeStatus(link.Run(L"CLOSEWINDOW", close, out)) > kStatusPartly)
            LogSdkInfo(kProcessorWhere, L"enum windows failed");
    }
}

bool CProcessor::AdoptWindow(int processorId, std::int32_t &reportedId)
{
    CProcessorSDKInstance *instance = Instance();
    if (!instance)
        return false;
    const std::int64_t masterId = instance->NewMasterWindowId();
    if (masterId < 0)
        return false;
    CProcessorCmd *link = AcquireLink();
    if (!link)
        return false;
    OUT_STATUS out;
    const std::uint64_t code = link->Run(
        L"SETEXTERNALWINID", {{L"WinID", std::to_wstring(processorId)}, {L"ExternalWinID", std::to_wstring(masterId)}},
        out);
    link->Release();
    if (CodeStatus(code) > kStatusPartly)
        return false;
    if (externalWinId_) {
        reportedId = static_cast<std::int32_t>(masterId);
    } else {
        // Its later messages name it by the processor's id: the map
        // translates them, the open included.
        instance->RecordWindow(static_cast<std::uint32_t>(masterId), *this, processorId);
        reportedId = processorId;
    }
    return true;
}

void CProcessor::AdoptAndReport(std::unique_ptr<CProOpenWndMsg> open, int processorId)
{
    auto held = std::make_shared<std::unique_ptr<CProOpenWndMsg>>(std::move(open));
    std::weak_ptr<CProcessor> self = weak_from_this();
    auto task = [self, held, processorId](void *, bool) {
        auto processor = self.lock();
        std::int32_t id = -1;
        if (processor && *held && processor->AdoptWindow(processorId, id)) {
            (*held)->wndId = id;
            processor->DeliverMessage(std::move(*held), 0);
        }
        held->reset();
        return false;
    };
    if (!CSDKTimer::Instance().StartTimer(1, task, nullptr))
        LogSdkInfo(kProcessorWhere, L"a window the processor opened is not reported: no timer");
}

void CProcessor::OnProcComingUp(bool restarted)
{
    const auto delay = static_cast<std::uint32_t>(std::max<std::int64_t>(ConfigNumber(*coder_, L"OnlineMsgDelay"), 0));
    DeliverMessage(MakeProcessorStatusEvent(true, !restarted), delay);
    if (!coder_->FindPath(L"PROCESSORCOMMANDINFO/COMMAND/NOXABOARDONLINESTATUS"))
        return;
    CProcessorCmd *link = AcquireLink();
    if (!link)
        return;
    OUT_STATUS out;
    const std::uint32_t status = CodeStatus(link->Run(L"NOXABOARDONLINESTATUS", {}, out));
    link->Release();
    if (status != kStatusOk && status != kStatusPartly) {
        LogSdkInfo(kProcessorWhere, L"GetNoxaBoardOnlineStatus failed");
        return;
    }
    for (const auto &item : out.results)
        if (item.name == L"InputSlotID")
            DeliverMessage(MakeBoardStatusEvent(static_cast<int>(ReadNumberText(item.value)), true), delay);
}

void CProcessor::OnLinkDown(bool heart)
{
    if (!heart)
        return;
    ReportOffline();
    for (CProcessorMsg *m : HeldMessageLinks()) {
        m->CloseLink();
        m->Release();
    }
    if (stopping_.load())
        return;
    if (CProcessorCmd *link = AcquireLink()) {
        link->StartLink();
        link->Release();
    }
}

void CProcessor::ReportOffline()
{
    std::vector<int> boards;
    {
        std::lock_guard lk(boardMu_);
        boards.assign(boards_.begin(), boards_.end());
    }
    for (int slot : boards)
        DeliverMessage(MakeBoardStatusEvent(slot, false), 0);
    DeliverMessage(MakeProcessorStatusEvent(false, false), 0);
}

std::wstring CProcessor::SourceOfSlot(int slot)
{
    std::wstring source = HostAddress();
    const auto dot = source.rfind(L'.');
    if (dot != std::wstring::npos)
        source = source.substr(0, dot + 1) + std::to_wstring(slot & 0xFF);
    return source;
}

std::unique_ptr<CProSdkMsg> CProcessor::MakeProcessorStatusEvent(bool online, bool relink)
{
    auto event = std::make_unique<CProEventMsg>(online ? (relink ? 8199u : 8197u) : 8198u);
    event->description = online ? (relink ? L"the processor is relink" : L"the processor is online")
                                : L"the processor is offline";
    event->source = HostAddress();
    event->slotId = 9;
    event->time = EventTimeText();
    return event;
}

std::unique_ptr<CProSdkMsg> CProcessor::MakeBoardStatusEvent(int slot, bool online)
{
    const std::uint32_t code = online ? (slot < 9 ? 8195u : 8193u) : (slot < 9 ? 8196u : 8194u);
    auto event = std::make_unique<CProEventMsg>(code);
    event->description = online ? L"the board is online" : L"the board is offline";
    event->eventId = online ? 1 : 2;
    event->eventCode = 224;
    event->slotId = slot;
    event->source = SourceOfSlot(slot);
    event->time = EventTimeText();
    return event;
}

void CProcessor::DeliverMessage(std::unique_ptr<CProSdkMsg> message, std::uint32_t delayMs)
{
    if (!message)
        return;
    if (auto *event = dynamic_cast<CProEventMsg *>(message.get()); event && event->eventCode == 224) {
        std::lock_guard lk(boardMu_);
        if (event->msgCode == 8193 || event->msgCode == 8195)
            boards_.insert(event->slotId);
        else if (event->msgCode == 8194 || event->msgCode == 8196)
            boards_.erase(event->slotId);
    }
    CProcessorSDKInstance *instance = Instance();
    if (!instance)
        return;
    instance->PostMessage(shared_from_this(), std::move(message), delayMs);
}

void CProcessor::OnProcessorMessage(const OUT_STATUS &decoded)
{
    std::wstring idText;
    if (!FindResultPair(decoded.results, L"MessageID", idText)) {
        auto it = decoded.headerValues.find(L"MessageID");
        if (it == decoded.headerValues.end())
            return;
        idText = it->second;
    }
    Fields fields(decoded.results);
    fields.Take(L"MessageID");
    const std::int64_t code = ReadNumberText(idText);
    std::unique_ptr<CProSdkMsg> message;
    switch (code) {
    case 4096: {
        auto warn = std::make_unique<CProWarnMsg>();
        warn->time = fields.Take(L"Time");
        warn->alarmCode = Num(fields.Take(L"AlarmCode"));
        warn->description = fields.Take(L"Desc");
        warn->alarmLevel = Num(fields.Take(L"AlarmLevel"));
        message = std::move(warn);
        break;
    }
    case 8192: {
        auto event = std::make_unique<CProEventMsg>(8192);
        event->time = fields.Take(L"Time");
        event->slotId = Num(fields.Take(L"SlotId"));
        event->eventCode = Num(fields.Take(L"EventCode"));
        event->eventId = Num(fields.Take(L"EventId"));
        event->description = fields.Take(L"Desc");
        event->source = SourceOfSlot(event->slotId);
        std::wstring param = L"0x";
        for (int n = 1; n <= 5; ++n) {
            wchar_t digits[16];
            std::swprintf(digits, 16, L"%02x",
                          static_cast<unsigned>(ReadNumberText(fields.Take(L"EventParam" + std::to_wstring(n)))));
            param += digits;
        }
        event->eventParam = param;
        if (processorType_ == 5000 || processorType_ == 700) {
            if (event->eventId == 52)
                event->msgCode = event->eventCode == 1 ? 8195u : event->eventCode == 2 ? 8196u : 8192u;
        } else if (event->eventCode == 224) {
            if (event->eventId == 1)
                event->msgCode = 8195;
            else if (event->eventId == 2)
                event->msgCode = 8196;
        }
        message = std::move(event);
        break;
    }
    case 12289: {
        const WindowRecord r = ReadWindowRecord(fields);
        auto open = std::make_unique<CProOpenWndMsg>(12289);
        open->wndType = 2;
        open->wndId = r.id;
        open->left = r.left, open->top = r.top, open->right = r.right, open->bottom = r.bottom;
        open->name = r.title;
        open->attributes = r.attributes;
        message = std::move(open);
        break;
    }
    case 12290: {
        auto style = std::make_unique<CProChangeStyleMsg>();
        std::tie(style->style, style->mask) = TakeAttributes(fields, 0x80000000u);
        std::wstring id;
        if (fields.Take(L"WinID", id))
            style->wndId = Num(id);
        message = std::move(style);
        break;
    }
    case 12291: {
        const WindowRecord r = ReadWindowRecord(fields);
        auto close = std::make_unique<CProCloseWndMsg>();
        close->wndId = r.id;
        message = std::move(close);
        break;
    }
    case 12292: {
        const WindowRecord r = ReadWindowRecord(fields);
        std::wstring volume;
        if (!fields.Read(L"AudioOutVolume", volume))
            return;
        auto change = std::make_unique<CProAduioVolumeChangeMsg>();
        change->wndId = r.id;
        change->volume = Num(volume);
        message = std::move(change);
        break;
    }
    case 12288: {
        WindowRecord r = ReadWindowRecord(fields);
        std::wstring value;
        bool hasAttr = false;
        for (const auto &item : decoded.results)
            hasAttr = hasAttr || item.name == L"WinAttr";
        if (!hasAttr)
            r.attributes = TakeAttributes(fields, 0).first & 0x7FFFFFFFu;
        if (fields.Read(L"bPlay", value)) {
            if (EqualsNoCase(value, L"true"))
                r.attributes |= 32u;
            else
                r.attributes &= ~32u;
        }
        const std::wstring type = fields.Take(L"WinType");
        std::unique_ptr<CProOpenWndMsg> open;
        if (type == L"DAP" || type == L"DVP") {
            std::unique_ptr<CProOpenDAPWndMsg> app;
            if (type == L"DAP")
                app = std::make_unique<CProOpenDAPWndMsg>(12288);
            else
                app = std::make_unique<CProOpenDVPWndMsg>(12288);
            app->wndType = type == L"DAP" ? 4 : 6;
            app->command = fields.Take(L"command");
            open = std::move(app);
        } else if (type == L"DSP" || type == L"DNP") {
            const int slot = Num(fields.Take(L"InputSlotID"));
            const int channel = Num(fields.Take(L"InputChannelID"));
            const auto number = static_cast<std::uint16_t>(slot * 256 + (channel % 256));
            if (type == L"DSP") {
                auto dsp = std::make_unique<CProOpenDSPWndMsg>(12288);
                dsp->wndType = 2;
                dsp->channels[key_].insert(number);
                open = std::move(dsp);
            } else {
                auto dnp = std::make_unique<CProOpenDNPWndMsg>(12288);
                dnp->wndType = 3;
                dnp->channel = number;
                dnp->host = fields.Take(L"HostIp");
                dnp->port = Num(fields.Take(L"Port"));
                open = std::move(dnp);
            }
        } else {
            open = std::make_unique<CProOpenWndMsg>(12288);
        }
        open->wndId = r.id;
        open->left = r.left, open->top = r.top, open->right = r.right, open->bottom = r.bottom;
        open->name = r.title;
        open->attributes = r.attributes;
        std::wstring intrinsic;
        if (open->wndId == 0 && fields.Read(L"IntrinsicWinID", intrinsic)) {
            AdoptAndReport(std::move(open), Num(intrinsic));
            return;
        }
        // Without an id to be known by, the open is not reported.
        if (open->wndId == 0 || open->wndId == -1)
            return;
        message = std::move(open);
        break;
    }
    default: return;
    }
    DeliverMessage(std::move(message), 0);
}

} // namespace psdk
