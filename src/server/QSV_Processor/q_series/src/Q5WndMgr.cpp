// The Q Series window table (see Q5WndMgr.h).
//
// Where the processor's answer decides the outcome it is read: a close, a
// lock and an unlock succeed only on a reply with status 0. A second open
// under a "WinID" that still has a layer deletes that layer first, so no
// orphan layer stays on the screen. A screen without output interfaces has
// its origin at 0.
#include <QSV_QSeries/Q5WndMgr.h>

#include <QSV_DriverFramework/CommandBuilders.h>
#include <QSV_DriverFramework/ConnectionString.h>

#include <cwctype>

namespace qseries {

namespace {

constexpr PROC_RESULT kOk = MakeDriverResult(0);
constexpr PROC_RESULT kFailure = MakeDriverResult(kStatusFailure);

std::wstring Text(const PROC_PARAM_MAP &params, const wchar_t *key)
{
    auto it = params.find(key);
    return it == params.end() ? std::wstring() : it->second;
}

int32_t Number(const PROC_PARAM_MAP &params, const wchar_t *key)
{
    return static_cast<int32_t>(drvfw::ParseNumberText(Text(params, key)));
}

bool Succeeded(const std::shared_ptr<HttpReply> &reply) { return reply && reply->status == 0; }

bool IsIpVideoNoCase(const std::wstring &type)
{
    std::wstring upper;
    for (wchar_t c : type)
        upper += static_cast<wchar_t>(std::towupper(c));
    return upper == L"IPVIDEO";
}

int32_t Origin(int32_t value) { return value == -1 ? 0 : value; }

} // namespace

// ---- OrdinalyWnd ------------------------------------------------------------

PROC_RESULT OrdinalyWnd::SetLink(std::shared_ptr<CQProHttpClient> l)
{
    link = std::move(l);
    return kOk;
}

PROC_RESULT OrdinalyWnd::SetContext(int32_t value)
{
    context = value;
    return kOk;
}

void OrdinalyWnd::StoreTexts(const PROC_PARAM_MAP &params)
{
    winType = Text(params, L"WinType");
    type = Text(params, L"type");
    winId = Text(params, L"WinID");
    sysId = Text(params, L"SysId");
    channel = Text(params, L"CollectChannel");
    x = Text(params, L"WinX");
    y = Text(params, L"WinY");
    w = Text(params, L"WinW");
    h = Text(params, L"WinH");
}

void OrdinalyWnd::RefreshScreen()
{
    screenInfo = link->ReadScreenDetailHttp(screenId, 0);
    if (screenInfo && !screenInfo->outputMode.screenInterfaces.empty()) {
        originX = screenInfo->outputMode.screenInterfaces.front().x;
        originY = screenInfo->outputMode.screenInterfaces.front().y;
    }
}

int32_t OrdinalyWnd::FindLayer()
{
    RefreshScreen();
    if (!screenInfo)
        return -1;
    for (const auto &layer : screenInfo->screenLayers)
        if (layer.general.name == winId)
            return layer.layerId;
    return -1;
}

PROC_RESULT OrdinalyWnd::Open(PROC_PARAM_MAP &params)
{
    if (!link)
        return kFailure;
    auto layer = std::make_shared<QProcessor::QPorScreenLayer>();
    layer->screenId = screenId;
    layer->general.name = Text(params, L"WinID");
    layer->window.x = Number(params, L"WinX");
    layer->window.y = Number(params, L"WinY");
    layer->window.width = Number(params, L"WinW");
    layer->window.height = Number(params, L"WinH");
    const int32_t c = Number(params, L"CollectChannel");
    if (originX == -1 || originY == -1)
        RefreshScreen();
    layer->window.x += Origin(originX);
    layer->window.y += Origin(originY);
    type = Text(params, L"type");
    // The source test is exact: only "IPVIDEO" names a stream.
    if (type == L"IPVIDEO") {
        sourceType = 3;
        layer->source.streamId = c - 128;
        layer->source.inputId = 255;
    } else {
        sourceType = 1;
        layer->source.inputId = c;
    }
    layer->source.sourceType = sourceType;
    // A new layer goes on top of those the screen has.
    if (auto detail = link->ReadScreenDetailHttp(screenId, 0); Succeeded(detail))
        layer->general.zorder = static_cast<int32_t>(detail->screenLayers.size());
    auto created = link->CreateLayerHttp(layer);
    if (!Succeeded(created))
        return RequestFailure();
    StoreTexts(params);
    layerId = created->id;
    return kOk;
}

PROC_RESULT OrdinalyWnd::Restore(PROC_PARAM_MAP &params)
{
    if (!link)
        return kFailure;
    StoreTexts(params);
    layerId = FindLayer();
    return kOk;
}

PROC_RESULT OrdinalyWnd::Close()
{
    if (!link)
        return kFailure;
    return Succeeded(link->DeleteLayerHttp(screenId, layerId, 0)) ? kOk : RequestFailure();
}

PROC_RESULT OrdinalyWnd::Move(PROC_PARAM_MAP &params)
{
    if (!link)
        return kFailure;
    if (layerId == -1)
        layerId = FindLayer();
    const int32_t width = Number(params, L"WinW"), height = Number(params, L"WinH");
    int32_t left = Number(params, L"WinX"), top = Number(params, L"WinY");
    if (originX == -1 || originY == -1)
        RefreshScreen();
    left += Origin(originX);
    top += Origin(originY);
    return Succeeded(link->WriteLayerWindowHttp(screenId, layerId, width, height, left, top, 0))
               ? kOk
               : RequestFailure(kStatusMoveRefused);
}

PROC_RESULT OrdinalyWnd::SetOption(PROC_PARAM_MAP &params)
{
    PROC_RESULT result = kFailure;
    if (!link)
        return result;
    if (layerId == -1)
        layerId = FindLayer();
    // Every step given is carried out; the first that fails is the answer,
    // so a later step's success never hides it.
    bool failed = false;
    auto step = [&](PROC_RESULT r) {
        if (failed)
            return;
        result = r;
        failed = ProcResultStatus(r) != 0;
    };
    auto status = [](bool ok) { return ok ? kOk : RequestFailure(); };
    if (!Text(params, L"WinImageSetTop").empty())
        step(status(Succeeded(link->WriteLayerZIndexHttp(3, screenId, layerId, 0))));
    // The processor's HTTP API has no request that hides or shows a layer's
    // image: both are refused as not supported, so no caller takes an image
    // for hidden that still shows.
    if (!Text(params, L"WinImageHide").empty())
        step(MakeDriverResult(kProcStatusNotSupported));
    if (!Text(params, L"WinImageShow").empty())
        step(MakeDriverResult(kProcStatusNotSupported));
    if (!Text(params, L"WinLock").empty())
        step(status(Succeeded(link->WriteLayerLockHttp(1, screenId, layerId, 0))));
    if (!Text(params, L"WinUnock").empty())
        step(status(Succeeded(link->WriteLayerLockHttp(0, screenId, layerId, 0))));
    return result;
}

// An ordinary window has no parameters beyond its place: the extra ones and
// a description are not served, and not answered as read.
PROC_RESULT OrdinalyWnd::GetExtraParams(PROC_PARAM_MAP &, PROC_OPTION_LIST &)
{
    return MakeDriverResult(kProcStatusNotSupported);
}

PROC_RESULT OrdinalyWnd::GetPropertyXml(PROC_PARAM_MAP &, PROPERTY_DESCRIPTION &) { return kFailure; }

// ---- TailorWnd and IpVideoWnd ---------------------------------------------

PROC_RESULT TailorWnd::Move(PROC_PARAM_MAP &params) { return OrdinalyWnd::Move(params); }

PROC_RESULT TailorWnd::GetExtraParams(PROC_PARAM_MAP &, PROC_OPTION_LIST &values)
{
    values.push_back(DEVICE_OPTION_VALUE{L"TailorLeft", tailorLeft, L"", L"", L"", L""});
    values.push_back(DEVICE_OPTION_VALUE{L"TailorTop", tailorTop, L"", L"", L"", L""});
    values.push_back(DEVICE_OPTION_VALUE{L"TailorRight", tailorRight, L"", L"", L"", L""});
    values.push_back(DEVICE_OPTION_VALUE{L"TailorBottom", tailorBottom, L"", L"", L"", L""});
    return kOk;
}

// A cut window's properties are its extra parameters above; it has no
// description of its own to answer.
PROC_RESULT TailorWnd::GetPropertyXml(PROC_PARAM_MAP &, PROPERTY_DESCRIPTION &)
{
    return MakeDriverResult(kProcStatusNotSupported);
}

PROC_RESULT IpVideoWnd::Open(PROC_PARAM_MAP &params)
{
    drvfw::NormalizeIpVideoParams(params);
    params[L"IpDecode_Control_Flag"] = L"3";
    return OrdinalyWnd::Open(params);
}

PROC_RESULT IpVideoWnd::Close() { return OrdinalyWnd::Close(); }

// ---- WndMgr -----------------------------------------------------------------

PROC_RESULT WndMgr::SetLink(std::shared_ptr<CQProHttpClient> link)
{
    // The screen list is read only over a login: a client not yet logged in
    // (the processor unreachable so far) is kept and logs in on first use.
    std::shared_ptr<QProcessor::QProScreenInfoList> screens;
    if (link && link->IsLogin())
        screens = link->ReadScreenListHttp(0);
    std::lock_guard l(m_lock);
    m_link = std::move(link);
    m_screenList = std::move(screens);
    return m_link ? kOk : kFailure;
}

size_t WndMgr::Count()
{
    std::lock_guard l(m_lock);
    return m_windows.size();
}

int32_t WndMgr::LayerOf(const std::wstring &winId)
{
    std::lock_guard l(m_lock);
    auto it = m_windows.find(winId);
    return it == m_windows.end() ? -1 : it->second->layerId;
}

PROC_RESULT WndMgr::OpenOrRestore(PROC_PARAM_MAP &params, bool restore)
{
    std::lock_guard l(m_lock);
    const std::wstring winId = Text(params, L"WinID");
    auto &entry = m_windows[winId];
    // A window opened again under its id: its layer goes first, so the
    // screen keeps one layer per window.
    if (entry && !restore && entry->link && entry->layerId != -1)
        entry->Close();
    entry.reset();
    if (IsIpVideoNoCase(Text(params, L"type")))
        entry = std::make_unique<IpVideoWnd>();
    else
        entry = std::make_unique<TailorWnd>();
    entry->SetLink(m_link);
    if (entry->screenId == -1)
        entry->screenId = Number(params, L"SysId");
    return restore ? entry->Restore(params) : entry->Open(params);
}

PROC_RESULT WndMgr::CreateWnd(PROC_PARAM_MAP &params) { return OpenOrRestore(params, false); }

PROC_RESULT WndMgr::RestoreWnd(PROC_PARAM_MAP &params) { return OpenOrRestore(params, true); }

template <class Fn> PROC_RESULT WndMgr::WithWindow(PROC_PARAM_MAP &params, Fn &&fn)
{
    std::lock_guard l(m_lock);
    auto it = m_windows.find(Text(params, L"WinID"));
    if (it == m_windows.end())
        return kFailure;
    return fn(*it->second);
}

PROC_RESULT WndMgr::MoveWnd(PROC_PARAM_MAP &params)
{
    return WithWindow(params, [&](OrdinalyWnd &w) { return w.Move(params); });
}

PROC_RESULT WndMgr::CloseWnd(PROC_PARAM_MAP &params)
{
    std::lock_guard l(m_lock);
    auto it = m_windows.find(Text(params, L"WinID"));
    if (it == m_windows.end())
        return kOk;
    const PROC_RESULT result = it->second->Close();
    if (ProcResultStatus(result) == 0)
        m_windows.erase(it);
    return result;
}

PROC_RESULT WndMgr::CloseAllWnd(PROC_PARAM_MAP &params)
{
    std::shared_ptr<CQProHttpClient> link;
    {
        std::lock_guard l(m_lock);
        link = m_link;
    }
    if (!link)
        return kFailure;
    std::lock_guard l(m_lock);
    const int32_t screen = Number(params, L"SysId");
    if (!Succeeded(link->DeleteLayerBatchHttp(screen, 0)))
        return RequestFailure();
    for (auto it = m_windows.begin(); it != m_windows.end();)
        it = it->second->screenId == screen ? m_windows.erase(it) : std::next(it);
    return kOk;
}

PROC_RESULT WndMgr::SetWndOption(PROC_PARAM_MAP &params)
{
    std::lock_guard l(m_lock);
    params[L"WinCount"] = std::to_wstring(m_windows.size());
    auto it = m_windows.find(Text(params, L"WinID"));
    if (it == m_windows.end())
        return kFailure;
    return it->second->SetOption(params);
}

PROC_RESULT WndMgr::GetWndExtraParams(PROC_PARAM_MAP &params, PROC_OPTION_LIST &values)
{
    return WithWindow(params, [&](OrdinalyWnd &w) { return w.GetExtraParams(params, values); });
}

PROC_RESULT WndMgr::GetWndPropertyXml(PROC_PARAM_MAP &params, PROPERTY_DESCRIPTION &description)
{
    return WithWindow(params, [&](OrdinalyWnd &w) { return w.GetPropertyXml(params, description); });
}

} // namespace qseries
