// The client program's exports.
#include "app/HostExports.h"

#include "app/ExplorerApp.h"
#include "app/Profile.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_PlexaExplorerHelper/HostApi.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <platform/export.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace explorer {

namespace {

std::atomic<IHostFrame *> g_frame{nullptr};

// The list lock and the two lists the exports hand out.
struct HostLists {
    std::mutex lock;
    std::shared_ptr<std::list<std::wstring>> baudRates;
    std::shared_ptr<std::list<std::wstring>> serialPorts;
    ComPortLister lister;
};

HostLists &Lists()
{
    static HostLists lists;
    return lists;
}

void LogCaught(const wchar_t *where)
{
    LogHelper::GetInstance()->Error(where, __LINE__, L"an export failed with an exception");
}

} // namespace

void SetHostFrame(IHostFrame *frame) { g_frame = frame; }
IHostFrame *HostFrame() { return g_frame; }

void ReplaceComPortLister(ComPortLister lister)
{
    HostLists &l = Lists();
    std::lock_guard<std::mutex> g(l.lock);
    l.lister = std::move(lister);
    l.serialPorts.reset();
}

} // namespace explorer

using explorer::HostFrame;

// ---- Lists --------------------------------------------------------------------------------

extern "C" PLEXA_API void GetBaudRate(std::shared_ptr<std::list<std::wstring>> *out)
{
    try {
        explorer::HostLists &l = explorer::Lists();
        std::lock_guard<std::mutex> g(l.lock);
        if (!l.baudRates)
            l.baudRates = std::make_shared<std::list<std::wstring>>(std::list<std::wstring>{
                L"1048576,n,8,1", L"115200,n,8,1", L"57600,n,8,1", L"19200,n,8,1", L"9600,n,8,1"});
        if (out)
            *out = l.baudRates;
    } catch (...) {
        explorer::LogCaught(L"GetBaudRate");
    }
}

extern "C" PLEXA_API void GetSeriPort(std::shared_ptr<std::list<std::wstring>> *out, const std::wstring &address)
{
    try {
        explorer::HostLists &l = explorer::Lists();
        std::lock_guard<std::mutex> g(l.lock);
        std::shared_ptr<std::list<std::wstring>> previous = l.serialPorts;
        if (out)
            *out = previous;
        auto fresh = std::make_shared<std::list<std::wstring>>();
        l.serialPorts = fresh;
        const unsigned timeoutMs = previous && !previous->empty() ? 1500 : 3000;
        if (l.lister) {
            l.lister(fresh.get(), address, timeoutMs);
        } else {
            std::wstring end;
            EnumComPortList(fresh.get(), address, timeoutMs, &end);
        }
        if (!out)
            return;
        if (!fresh->empty()) {
            *out = fresh;
        } else if (!previous || previous->empty()) {
            // The usual names when nothing is known (not kept).
            auto names = std::make_shared<std::list<std::wstring>>();
            for (int i = 1; i <= 32; ++i)
                names->push_back(L"COM" + std::to_wstring(i));
            *out = names;
        }
    } catch (...) {
        explorer::LogCaught(L"GetSeriPort");
    }
}

// ---- The program --------------------------------------------------------------------------

extern "C" PLEXA_API void GetExplorerName(std::wstring &out)
{
    try {
        out = L"PlexaExplorer";
    } catch (...) {
        explorer::LogCaught(L"GetExplorerName");
    }
}

extern "C" PLEXA_API bool IsStelk()
{
    const CPlexaExplorerApp *app = CPlexaExplorerApp::Get();
    return app && app->IsStelk();
}

extern "C" PLEXA_API bool GetSceneId(std::wstring *out)
{
    try {
        const CPlexaExplorerApp *app = CPlexaExplorerApp::Get();
        return app && app->GetSceneId(out);
    } catch (...) {
        explorer::LogCaught(L"GetSceneId");
        return false;
    }
}

// The profile write's success is not reported (the client core's type).
extern "C" PLEXA_API void LockREKUVirtualIp(const wchar_t *address)
{
    try {
        explorer::CExplorerProfile::SetString(QStringLiteral("Settings"), QStringLiteral("REKUVirtualIp"),
                                              address ? QString::fromWCharArray(address) : QString());
    } catch (...) {
        explorer::LogCaught(L"LockREKUVirtualIp");
    }
}

// ---- The main window ----------------------------------------------------------------------

extern "C" PLEXA_API void GetMainWindowRect(QRect *out)
{
    if (explorer::IHostFrame *frame = HostFrame(); frame && out)
        *out = frame->HostWindowRect();
}

extern "C" PLEXA_API void GetUserPassword(std::wstring *out)
{
    try {
        if (explorer::IHostFrame *frame = HostFrame(); frame && out)
            *out = frame->HostUserPassword();
    } catch (...) {
        explorer::LogCaught(L"GetUserPassword");
    }
}

extern "C" PLEXA_API void RestartExplorer(const std::wstring *scene, bool close)
{
    try {
        if (explorer::IHostFrame *frame = HostFrame())
            frame->HostRestart(scene, close);
    } catch (...) {
        explorer::LogCaught(L"RestartExplorer");
    }
}

// 1 when the settings were saved, 0 otherwise (nothing without a main window).
extern "C" PLEXA_API int SetDefaultWndOSD(const wchar_t *target, int)
{
    try {
        if (explorer::IHostFrame *frame = HostFrame())
            return frame->HostDefaultCaption(target);
    } catch (...) {
        explorer::LogCaught(L"SetDefaultWndOSD");
    }
    return 0;
}

// The playback range or record player of a channel (nothing without a main window).
extern "C" PLEXA_API void GetBeginEndTime(const std::wstring &resourceId, const std::wstring &stream,
                                          std::int64_t *begin, std::int64_t *end)
{
    try {
        if (explorer::IHostFrame *frame = HostFrame())
            frame->HostPlaybackTime(resourceId, stream, begin, end);
    } catch (...) {
        explorer::LogCaught(L"GetBeginEndTime");
    }
}

// ---- The audio bar -----------------------------------------------------------------------

extern "C" PLEXA_API void GetWndAudioProp(bool &out)
{
    if (explorer::IHostFrame *frame = HostFrame())
        out = frame->HostAudioBarVisible();
}

// The text and the number are not used.
extern "C" PLEXA_API void SetWndAudioExtraProp(const std::wstring &, std::uint32_t, bool visible)
{
    try {
        if (explorer::IHostFrame *frame = HostFrame())
            frame->HostSetAudioMuteVisible(visible);
    } catch (...) {
        explorer::LogCaught(L"SetWndAudioExtraProp");
    }
}

extern "C" PLEXA_API void SetWndAudioValue(const std::wstring &wallId, std::uint32_t windowId,
                                           const std::wstring &caption, bool show, std::int32_t current,
                                           std::int32_t minimum, std::int32_t maximum, std::int32_t defaultValue,
                                           std::int32_t mute, bool playing)
{
    try {
        if (explorer::IHostFrame *frame = HostFrame())
            frame->HostSetAudioValue(wallId, windowId, caption, show, current, minimum, maximum, defaultValue, mute,
                                     playing);
    } catch (...) {
        explorer::LogCaught(L"SetWndAudioValue");
    }
}

// The types hold: a changed signature fails to build here.
static_assert(std::is_same_v<decltype(&GetBaudRate), GetBaudRateFn>);
static_assert(std::is_same_v<decltype(&GetSeriPort), GetSeriPortFn>);
static_assert(std::is_same_v<decltype(&GetExplorerName), GetExplorerNameFn>);
static_assert(std::is_same_v<decltype(&IsStelk), IsStelkFn>);
static_assert(std::is_same_v<decltype(&GetSceneId), GetSceneIdFn>);
static_assert(std::is_same_v<decltype(&LockREKUVirtualIp), LockREKUVirtualIpFn>);
static_assert(std::is_same_v<decltype(&GetMainWindowRect), GetMainWindowRectFn>);
static_assert(std::is_same_v<decltype(&GetUserPassword), GetUserPasswordFn>);
static_assert(std::is_same_v<decltype(&RestartExplorer), RestartExplorerFn>);
static_assert(std::is_same_v<decltype(&SetDefaultWndOSD), SetDefaultWndOSDFn>);
static_assert(std::is_same_v<decltype(&GetWndAudioProp), GetWndAudioPropFn>);
static_assert(std::is_same_v<decltype(&SetWndAudioExtraProp), SetWndAudioExtraPropFn>);
// Overloaded by the client core's forwarder of the same name: the cast picks this one.
[[maybe_unused]] static const SetWndAudioValueFn kSetWndAudioValueType = &SetWndAudioValue;
static_assert(std::is_same_v<decltype(&GetBeginEndTime), GetBeginEndTimeFn>);
