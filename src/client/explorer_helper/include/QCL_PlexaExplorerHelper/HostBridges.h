// What the plug-ins reach of the client program through the client core:
// its name, its playback-range dialog, window audio properties and browser
// dialogs. Each is an export of the client program looked up by name at the
// time of the call; without it the call does nothing (or answers the stated
// default). Any thread may call; the host's functions run on the caller's.
//
// Also the interfaces the host and the plug-ins share for the system-options
// dialog: a page (ISysOptTabBasePage) handed over with the two page events.
#pragma once

#include <QCL_PlexaExplorerHelper/WindowAudio.h> // AudioValue_t

#include <QSV_CommonHelper/MD5Maker.h> // GUID

#include <platform/export.h>

#include <QRect>

#include <cstdint>
#include <string>

class QWidget;

// One page of the system-options dialog.
class PLEXA_API ISysOptTabBasePage {
public:
    virtual void Reset() = 0;
    virtual std::int32_t Apply() = 0;
    virtual std::int32_t SetValue(const wchar_t *key, const wchar_t *value) = 0;
    virtual std::wstring &GetValue(std::wstring &out, const wchar_t *key) = 0;
    virtual std::wstring &GetTitle(std::wstring &out) = 0;
    virtual std::wstring &GetXmlUI(std::wstring &out) = 0;

protected:
    ~ISysOptTabBasePage() = default;
};

// Nothing implements or calls it; kept for the plug-ins that name it.
class PLEXA_API ITVKExplorer {
public:
    ITVKExplorer() = default;
    ITVKExplorer(const ITVKExplorer &) = default;
    ITVKExplorer &operator=(const ITVKExplorer &) = default;
    virtual ~ITVKExplorer();
    virtual void Reserved() = 0;
};

inline constexpr GUID EVENT_SYSOPT_PAGE_ADD = {
    0x0D90D596, 0xF176, 0x4CA6, {0x90, 0x00, 0xB5, 0xF3, 0xED, 0xDE, 0xD6, 0x72}};
inline constexpr GUID EVENT_SYSOPT_PAGE_REMOVE = {
    0x6C92003F, 0x0310, 0x4BA0, {0xB1, 0xB7, 0x74, 0x81, 0xF3, 0x54, 0xEA, 0xA8}};

// The program's name; "PlexaExplorer" without the export or an answer.
PLEXA_API void GetTVKExplorerName(std::wstring &out);
// The operator's playback range; without the host: now and 86400 s earlier.
PLEXA_API void GetPlayBackTime(const std::wstring &id, const std::wstring &name, std::int64_t *t1, std::int64_t *t2);
PLEXA_API void GetAudioProp(bool &out);
PLEXA_API void SetAudioExtraProp(const std::wstring &windowId, std::uint32_t value, bool flag);
PLEXA_API void SetWndAudioValue(const std::wstring &windowId, std::uint32_t handle, const std::wstring &text,
                                bool flag1, AudioValue_t volume, std::int32_t value, bool flag2);
PLEXA_API void TVKWebBrowser2Dlg(const std::wstring &address, const std::wstring &title, QRect rect, bool flag);
PLEXA_API void TVKTirvoBrowser2Dlg(const std::wstring &address, QRect rect, std::wstring &text1, std::wstring &text2,
                                   QWidget *parent);

// The client program's exports.
using GetExplorerNameFn = void (*)(std::wstring &out);
using GetWndAudioPropFn = void (*)(bool &out);
using SetWndAudioExtraPropFn = void (*)(const std::wstring &windowId, std::uint32_t value, bool flag);
// The volume as four numbers: value, minimum, maximum, default.
using SetWndAudioValueFn = void (*)(const std::wstring &windowId, std::uint32_t handle, const std::wstring &text,
                                    bool flag1, std::int32_t volume, std::int32_t minVolume, std::int32_t maxVolume,
                                    std::int32_t defaultVolume, std::int32_t value, bool flag2);
using WebBrowser2DlgFn = void (*)(const std::wstring &address, const std::wstring &title, QRect rect, bool flag);
using TirvoBrowser2DlgFn = void (*)(const std::wstring &address, QRect rect, std::wstring &text1, std::wstring &text2,
                                    QWidget *parent);
