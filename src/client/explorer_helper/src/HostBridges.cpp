// Forwarders to the client program's exports, looked up at each call.
#include <QCL_PlexaExplorerHelper/DefaultWndAgent.h> // GetBeginEndTimeFn
#include <QCL_PlexaExplorerHelper/HostBridges.h>

#include <plexa_os/Library.h>

#include <chrono>

namespace {

template <class Fn> Fn Host(const char *name) { return reinterpret_cast<Fn>(plexa::os::FindHostSymbol(name)); }

} // namespace

ITVKExplorer::~ITVKExplorer() = default;

void GetTVKExplorerName(std::wstring &out)
{
    if (auto get = Host<GetExplorerNameFn>("GetExplorerName"))
        get(out);
    if (out.empty())
        out = L"PlexaExplorer";
}

void GetPlayBackTime(const std::wstring &id, const std::wstring &name, std::int64_t *t1, std::int64_t *t2)
{
    if (auto ask = Host<GetBeginEndTimeFn>("GetBeginEndTime")) {
        ask(id, name, t1, t2);
        return;
    }
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    if (t1)
        *t1 = now;
    if (t2)
        *t2 = now - 86400;
}

void GetAudioProp(bool &out)
{
    if (auto get = Host<GetWndAudioPropFn>("GetWndAudioProp"))
        get(out);
}

void SetAudioExtraProp(const std::wstring &windowId, std::uint32_t value, bool flag)
{
    if (auto set = Host<SetWndAudioExtraPropFn>("SetWndAudioExtraProp"))
        set(windowId, value, flag);
}

void SetWndAudioValue(const std::wstring &windowId, std::uint32_t handle, const std::wstring &text, bool flag1,
                      AudioValue_t volume, std::int32_t value, bool flag2)
{
    if (auto set = Host<SetWndAudioValueFn>("SetWndAudioValue"))
        set(windowId, handle, text, flag1, volume.volume, volume.minVolume, volume.maxVolume, volume.defaultVolume,
            value, flag2);
}

void TVKWebBrowser2Dlg(const std::wstring &address, const std::wstring &title, QRect rect, bool flag)
{
    if (auto show = Host<WebBrowser2DlgFn>("WebBrowser2Dlg"))
        show(address, title, rect, flag);
}

void TVKTirvoBrowser2Dlg(const std::wstring &address, QRect rect, std::wstring &text1, std::wstring &text2,
                         QWidget *parent)
{
    if (auto show = Host<TirvoBrowser2DlgFn>("TirvoBrowser2Dlg"))
        show(address, rect, text1, text2, parent);
}
