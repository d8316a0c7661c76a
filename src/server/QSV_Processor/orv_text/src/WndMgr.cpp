// The window table (see WndMgr.h).
#include <QSV_OrvText/WndMgr.h>

#include <QCL_CommonHelper/NumberConvert.h>
#include <QSV_DriverFramework/CommandBuilders.h>
#include <QSV_DriverFramework/DriverLog.h>

#include <cwchar>
#include <cwctype>
#include <vector>

namespace orv {

namespace {

constexpr PROC_RESULT kOk = MakeDriverResult(0);
constexpr PROC_RESULT kNothing = MakeDriverResult(kStatusNothing);

bool EqualsNoCase(const std::wstring &a, const wchar_t *b)
{
    std::wstring l;
    for (wchar_t c : a)
        l += static_cast<wchar_t>(std::towupper(c));
    return l == b;
}

struct DecodeRecord {
    uint32_t word = 0;
    int uses[4] = {0, 0, 0, 0};
};
std::mutex g_decodeLock;
std::map<int32_t, DecodeRecord> g_decode;

const wchar_t *const kCropKeys[] = {L"TailorLeft", L"TailorTop", L"TailorRight", L"TailorBottom"};

PROC_RESULT SendList(COrvTcpClient *link, drvfw::TextCommandList &list) { return link->SendCmdList(list, false); }

} // namespace

int TakeIpDecodeFlag(int32_t channel, int kind)
{
    std::lock_guard l(g_decodeLock);
    DecodeRecord &r = g_decode[channel];
    const int slots = kind == 1 ? 4 : kind == 2 ? 2 : 1;
    const int base = kind == 0 ? 3 : 17;
    int slot = 0;
    for (int i = 0; i < slots; ++i)
        if (r.uses[i] < 1) {
            slot = i;
            break;
        }
    ++r.uses[slot];
    return base + slot;
}

void ReleaseIpDecodeFlag(int32_t channel, int flag)
{
    std::lock_guard l(g_decodeLock);
    auto it = g_decode.find(channel);
    if (it == g_decode.end())
        return;
    // The flag names its slot: 3 the one slot of kind 0, 17 and up the slots
    // of kinds 1 and 2 (TakeIpDecodeFlag).
    const int slot = flag >= 17 ? flag - 17 : flag - 3;
    if (slot < 0 || slot >= 4 || it->second.uses[slot] < 1)
        return;
    --it->second.uses[slot];
    for (int used : it->second.uses)
        if (used > 0)
            return;
    g_decode.erase(it);
}

int IpDecodeFlagsHeld(int32_t channel)
{
    std::lock_guard l(g_decodeLock);
    auto it = g_decode.find(channel);
    int held = 0;
    if (it != g_decode.end())
        for (int used : it->second.uses)
            held += used;
    return held;
}

PROC_RESULT AnswerWindowFlags(const PROC_PARAM_MAP &params, PROC_RESULT result)
{
    const bool raised = !TextParam(params, L"WinImageSetTop").empty();
    if (raised && ProcResultStatus(result) != 0)
        return result;
    for (const wchar_t *k : {L"WinImageHide", L"WinImageShow"})
        if (!TextParam(params, k).empty())
            return MakeDriverResult(kProcStatusNotSupported);
    for (const wchar_t *k : {L"WinLock", L"WinUnock"})
        if (!TextParam(params, k).empty())
            return raised ? result : kOk;
    return result;
}

// ---- text-protocol link ------------------------------------------------------

PROC_RESULT TextWindowLink::Open(PROC_PARAM_MAP &params, const SystemRects &systems)
{
    drvfw::TextCommandList list;
    if (!m_family.Open(params, list, &systems))
        return MakeDriverResult(kStatusSystemFull); // a number outside the system's block
    return SendList(m_client.get(), list);
}

PROC_RESULT TextWindowLink::Move(PROC_PARAM_MAP &params, const SystemRects *systems)
{
    drvfw::TextCommandList list;
    if (!m_family.Move(params, list, systems))
        return MakeDriverResult(kStatusSystemFull);
    return SendList(m_client.get(), list);
}

PROC_RESULT TextWindowLink::Close(PROC_PARAM_MAP &params)
{
    drvfw::TextCommandList list;
    if (!m_family.Shut(params, list))
        return kNothing;
    return SendList(m_client.get(), list);
}

PROC_RESULT TextWindowLink::CloseAll(PROC_PARAM_MAP &params)
{
    drvfw::TextCommandList list;
    m_family.Rset(params, list);
    return SendList(m_client.get(), list);
}

PROC_RESULT TextWindowLink::SetOption(PROC_PARAM_MAP &params)
{
    PROC_RESULT result = kNothing;
    drvfw::TextCommandList list;
    if (!TextParam(params, L"WinImageSetTop").empty() && m_family.Torb(params, list))
        result = SendList(m_client.get(), list);
    return AnswerWindowFlags(params, result);
}

void TextWindowLink::DescribeWindow(PROC_PARAM_MAP &params, PROPERTY_DESCRIPTION &description)
{
    // The window's number in its system's block, as the table gave it.
    const int32_t id = DeviceWindow(params);
    if (id >= 0)
        m_client->GetWindowOptions(id, description);
}

// ---- window table ------------------------------------------------------------

void WndMgr::SetLink(std::shared_ptr<WindowLink> link)
{
    std::lock_guard l(m_lock);
    m_link = std::move(link);
}

size_t WndMgr::Count()
{
    std::lock_guard l(m_lock);
    return m_windows.size();
}

int32_t WndMgr::FreeNumber(const std::wstring &sysId, const std::wstring &exceptId) const
{
    std::vector<bool> taken(kWindowsPerSystem, false);
    for (const auto &[id, w] : m_windows)
        if (w && id != exceptId && w->sysId == sysId && w->number >= 0 && w->number < kWindowsPerSystem)
            taken[static_cast<size_t>(w->number)] = true;
    for (int32_t n = 0; n < kWindowsPerSystem; ++n)
        if (!taken[static_cast<size_t>(n)])
            return n;
    return -1;
}

void WndMgr::PutNumber(const Window &w, PROC_PARAM_MAP &params)
{
    params[L"DevWinNo"] = shared::DecimalText16(w.number);
    params[L"SysId"] = w.sysId;
}

PROC_RESULT WndMgr::OpenWnd(PROC_PARAM_MAP &params, const SystemRects &systems, bool restore)
{
    std::lock_guard l(m_lock);
    const std::wstring id = TextParam(params, L"WinID");
    const std::wstring sysId = TextParam(params, L"SysId");
    auto window = std::make_unique<Window>();
    window->ipVideo = EqualsNoCase(TextParam(params, L"type"), L"IPVIDEO");
    window->sysId = sysId;
    // A window opened again under its id may take its old number.
    window->number = FreeNumber(sysId, id);
    if (window->number < 0) {
        LogHelper::GetInstance()->Info(L"WndMgr::OpenWnd", __LINE__, L"system {0} has no window number free", sysId);
        return MakeDriverResult(kStatusSystemFull);
    }
    params[L"DevWinNo"] = shared::DecimalText16(window->number);
    // Only a window the processor shows is kept (a restored one it shows
    // already): one whose creation could not be sent is forgotten.
    if (!m_link && !restore)
        return kNothing;
    Window &w = *window;
    if (!restore) {
        if (w.ipVideo) {
            drvfw::NormalizeIpVideoParams(params);
            w.flag = TakeIpDecodeFlag(ReadParam(params, L"CollectChannel"), 0);
            params[L"IpDecode_Control_Flag"] = shared::DecimalText16(w.flag);
        }
        const PROC_RESULT result = m_link->Open(params, systems);
        if (ProcResultStatus(result) != 0) {
            if (w.ipVideo)
                ReleaseIpDecodeFlag(ReadParam(params, L"CollectChannel"), w.flag);
            return result;
        }
        LogHelper::GetInstance()->Debug(L"WndMgr::OpenWnd", __LINE__, L"Window opened: {0}", id);
    }
    w.winId = id;
    w.winType = TextParam(params, L"WinType");
    w.type = TextParam(params, L"type");
    w.channel = TextParam(params, L"CollectChannel");
    w.x = TextParam(params, L"WinX");
    w.y = TextParam(params, L"WinY");
    w.w = TextParam(params, L"WinW");
    w.h = TextParam(params, L"WinH");
    m_windows[id] = std::move(window);
    return m_link ? kOk : kNothing;
}

PROC_RESULT WndMgr::MoveWnd(PROC_PARAM_MAP &params, const SystemRects &systems)
{
    std::lock_guard l(m_lock);
    auto it = m_windows.find(TextParam(params, L"WinID"));
    if (it == m_windows.end())
        return kNothing;
    if (!m_link)
        return m_rules.moveNeedsLink ? kNothing : kOk;
    Window &w = *it->second;
    params[L"CollectChannel"] = w.channel;
    params[L"WinID"] = w.winId;
    PutNumber(w, params);
    for (int i = 0; i < 4; ++i)
        params[kCropKeys[i]] = w.crop[i];
    const PROC_RESULT result = m_link->Move(params, &systems);
    if (ProcResultStatus(result) == 0) {
        w.x = TextParam(params, L"WinX");
        w.y = TextParam(params, L"WinY");
        w.w = TextParam(params, L"WinW");
        w.h = TextParam(params, L"WinH");
        w.channel = TextParam(params, L"CollectChannel");
        LogHelper::GetInstance()->Debug(L"WndMgr::MoveWnd", __LINE__, L"Window moved: {0}", w.winId);
    }
    return result;
}

PROC_RESULT WndMgr::CloseWnd(PROC_PARAM_MAP &params)
{
    std::lock_guard l(m_lock);
    auto it = m_windows.find(TextParam(params, L"WinID"));
    if (it == m_windows.end() || !it->second)
        return kOk;
    if (!m_link)
        return kNothing;
    Window &w = *it->second;
    PROC_PARAM_MAP own{{L"CollectChannel", w.channel}, {L"WinID", w.winId}};
    PutNumber(w, own);
    const PROC_RESULT result = m_link->Close(own);
    if (ProcResultStatus(result) == 0) {
        if (w.ipVideo)
            ReleaseIpDecodeFlag(ReadParam(own, L"CollectChannel"), w.flag);
        m_windows.erase(it);
    }
    return result;
}

PROC_RESULT WndMgr::CloseAllWnd(PROC_PARAM_MAP &params)
{
    std::lock_guard l(m_lock);
    if (!m_link)
        return kNothing;
    const PROC_RESULT result = m_link->CloseAll(params);
    if (ProcResultStatus(result) == 0 && !m_rules.closeAllKeepsWindows) {
        for (const auto &[id, w] : m_windows)
            if (w && w->ipVideo)
                ReleaseIpDecodeFlag(static_cast<int32_t>(std::wcstol(w->channel.c_str(), nullptr, 10)), w->flag);
        m_windows.clear();
    }
    return result;
}

PROC_RESULT WndMgr::SetWndOption(PROC_PARAM_MAP &params)
{
    std::lock_guard l(m_lock);
    params[L"WinCount"] = shared::DecimalText16(m_windows.size());
    auto it = m_windows.find(TextParam(params, L"WinID"));
    if (it == m_windows.end())
        return kNothing;
    if (!m_link)
        return kNothing;
    PutNumber(*it->second, params);
    return m_link->SetOption(params);
}

PROC_RESULT WndMgr::GetWndPropertyXml(PROC_PARAM_MAP &params, PROPERTY_DESCRIPTION &description)
{
    std::lock_guard l(m_lock);
    auto it = m_windows.find(TextParam(params, L"WinID"));
    if (it == m_windows.end())
        return kNothing;
    PutNumber(*it->second, params);
    if (m_link)
        m_link->DescribeWindow(params, description);
    return kOk;
}

PROC_RESULT WndMgr::GetWndProperty(PROC_PARAM_MAP &params, PROC_OPTION_LIST &values)
{
    std::lock_guard l(m_lock);
    auto it = m_windows.find(TextParam(params, L"WinID"));
    if (it == m_windows.end())
        return kNothing;
    for (int i = 0; i < 4; ++i)
        values.push_back(DEVICE_OPTION_VALUE{kCropKeys[i], it->second->crop[i], L"", L"", L"", L""});
    return kOk;
}

PROC_RESULT WndMgr::SetWndProperty(PROC_PARAM_MAP &params)
{
    std::lock_guard l(m_lock);
    auto it = m_windows.find(TextParam(params, L"WinID"));
    if (it == m_windows.end() || !m_link)
        return kNothing;
    Window &w = *it->second;
    params[L"WinX"] = w.x;
    params[L"WinY"] = w.y;
    params[L"WinW"] = w.w;
    params[L"WinH"] = w.h;
    params[L"CollectChannel"] = w.channel;
    PutNumber(w, params);
    if (TextParam(params, L"TailorLeft").empty())
        return kOk;
    const PROC_RESULT result = m_link->SetCrop(params);
    if (ProcResultStatus(result) == 0)
        for (int i = 0; i < 4; ++i)
            w.crop[i] = TextParam(params, kCropKeys[i]);
    return result;
}

} // namespace orv
