// The explorer-side services of the layout window: a window's audio read
// and set on the master, the master's web address and the web page dialog,
// and the device views. Kept apart from the window's sources because the
// explorer helper's audio value record and the UI library's share a name.
#include "MDeviceLayout_p.h"

#include <QCL_CommonTipPlugin/CommonTipPlugin.h>
#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_PlexaExplorerHelper/HostBridges.h>
#include <QCL_PlexaExplorerHelper/SysOptions.h>
#include <QCL_PlexaExplorerHelper/WindowAudio.h>

namespace mdevice {

AudioRead ReadWndAudio(unsigned wndId)
{
    AudioRead r;
    bool playKnown = false, muteKnown = false, play = false;
    AudioValue_t v{15, 0, 0, 15};
    int silence = 3;
    r.ok = getAudioParam(L"", wndId, r.hadAudio, playKnown, muteKnown, play, silence, v);
    r.silence = silence;
    r.value[0] = v.defaultVolume;
    r.value[1] = v.minVolume;
    r.value[2] = v.maxVolume;
    r.value[3] = v.volume;
    return r;
}

bool SendWndAudio(unsigned wndId, const std::wstring &key, int value)
{
    DEVICE_OPTION_VALUE item;
    item.oid = key;
    item.value = std::to_wstring(value);
    return setAudioParam(L"", wndId, item);
}

std::wstring WebAddress()
{
    std::wstring host;
    GetWebAddr(host);
    return L"http://" + host;
}

void OpenWebPage(const std::wstring &address, const std::wstring &title, const QRect &rect)
{
    if (Prompts::Instance().webPage) {
        Prompts::Instance().webPage(address, title, rect);
        return;
    }
    TVKWebBrowser2Dlg(address, title, rect, true);
}

void ViewResource(int type, const std::wstring &id)
{
    if (Prompts::Instance().viewResource) {
        Prompts::Instance().viewResource(type, id);
        return;
    }
    // The shared dialog library's read-only sheet (this library links it;
    // it never links this one).
    ViewTVKResource(type, id);
}

void ModifyResource(int type, const std::wstring &id)
{
    if (Prompts::Instance().modifyResource) {
        Prompts::Instance().modifyResource(type, id);
        return;
    }
    ModifyTVKResource(type, id);
}

} // namespace mdevice
