// The probe plug-in of the client program's tests: reports every entry the
// plug-in manager calls to the test program's export "PluginTrace" (with the
// host record's numbers and main window), and registers the hot keys of the
// keyboard-filter table, whose calls it reports as "hotkey <modifier> <key>".
#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/HostBridges.h>
#include <QCL_PlexaExplorerHelper/HotKeys.h>
#include <QCL_PlexaExplorerHelper/PluginManager.h>

#include <plexa_os/Library.h>

#include <atomic>
#include <string>

namespace {

PLUGIN_DATA g_data = {{0x9B0BE000u, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}}, L"probe", L"probe plug-in", 1, 0};

void Trace(const std::wstring &entry)
{
    using TraceFn = void (*)(const wchar_t *);
    if (auto trace = reinterpret_cast<TraceFn>(plexa::os::FindHostSymbol("PluginTrace")))
        trace(entry.c_str());
}

void OnHotKey(std::uint32_t modifier, std::uint32_t key)
{
    Trace(L"hotkey " + std::to_wstring(modifier) + L" " + std::to_wstring(key));
}

} // namespace

PLEXA_EXTERN_C PLUGIN_DATA *dllGetPluginData() { return &g_data; }

PLEXA_EXTERN_C std::int32_t dllStartPlugin(EXPLORER_HOST_INFO *host)
{
    Trace(L"start " + std::to_wstring(host->number1) + L" " + std::to_wstring(host->number2) + L" " +
          std::to_wstring(reinterpret_cast<std::uintptr_t>(host->mainWnd)));
    for (std::uint32_t modifier : {0x11u, 0x10u}) {
        PLUGIN_HOTKEYS keys;
        keys.plugin = g_data.guid;
        keys.modifier = modifier;
        for (std::uint32_t key = 0x70; key <= 0x7B; ++key) {
            HOTKEY_DATA k;
            k.key = key;
            keys.keys.push_back(k);
        }
        keys.callback = &OnHotKey;
        RegisterPluginSupportHotKey(&keys);
    }
    for (std::uint32_t key : {0x25u, 0x27u, 0x45u, 0x54u, 0x65u}) {
        COMMON_HOTKEY k;
        k.modifier = 0x11;
        k.key = key;
        k.callback = &OnHotKey;
        RegisterSupportHotKey_Common(&k);
    }
    return 0;
}

PLEXA_EXTERN_C void dllStopPlugin() { Trace(L"stop"); }
PLEXA_EXTERN_C void dllOnMainWndCreate(QWidget *wnd)
{
    Trace(L"create " + std::to_wstring(reinterpret_cast<std::uintptr_t>(wnd)));
}
PLEXA_EXTERN_C void dllOnMainWndDestroy() { Trace(L"destroy"); }
PLEXA_EXTERN_C void dllOnLoadPluginFinish() { Trace(L"finish"); }

// The host's exports as a plug-in finds them: by name on the program.
PLEXA_EXTERN_C void *ProbeHostSymbol(const char *name) { return plexa::os::FindHostSymbol(name); }

// An options page of the plug-in's own, handed to the host with the page
// events on whatever thread the test calls from. Every call of the host is
// counted, so a test sees a page that is called after its removal.
namespace {
std::atomic<int> g_pageCalls{0};

class ProbePage : public ISysOptTabBasePage {
public:
    explicit ProbePage(std::wstring title) : m_title(std::move(title)) {}
    void Reset() override { ++g_pageCalls; }
    std::int32_t Apply() override { return ++g_pageCalls, 1; }
    std::int32_t SetValue(const wchar_t *, const wchar_t *) override { return ++g_pageCalls, 1; }
    std::wstring &GetValue(std::wstring &out, const wchar_t *) override { return ++g_pageCalls, out; }
    std::wstring &GetTitle(std::wstring &out) override { return ++g_pageCalls, out = m_title; }
    std::wstring &GetXmlUI(std::wstring &out) override
    {
        ++g_pageCalls;
        return out = L"<xml_ui version=\"1\"><param><item oid=\"p\" name=\"P\" value=\"1\"/></param></xml_ui>";
    }

private:
    std::wstring m_title;
};
} // namespace

PLEXA_EXTERN_C ISysOptTabBasePage *ProbeNewOptionPage(const wchar_t *title) { return new ProbePage(title); }
// Raises EVENT_SYSOPT_PAGE_ADD (add) or EVENT_SYSOPT_PAGE_REMOVE through the
// event bus; the bus's answer.
PLEXA_EXTERN_C int ProbeRaiseOptionPage(ISysOptTabBasePage *page, int add)
{
    return InvokeTVKEvent2(add ? &EVENT_SYSOPT_PAGE_ADD : &EVENT_SYSOPT_PAGE_REMOVE, page, nullptr);
}
PLEXA_EXTERN_C void ProbeDeleteOptionPage(ISysOptTabBasePage *page) { delete static_cast<ProbePage *>(page); }
PLEXA_EXTERN_C int ProbeOptionPageCalls() { return g_pageCalls.load(); }

// Opens the host's browser dialog as a plug-in does: the export
// "WebBrowser2Dlg" found by name on the program; false when it is missing.
PLEXA_EXTERN_C bool ProbeOpenBrowser(const wchar_t *address, const wchar_t *title, int x, int y, int width,
                                     int height, bool modal)
{
    auto open = reinterpret_cast<WebBrowser2DlgFn>(plexa::os::FindHostSymbol("WebBrowser2Dlg"));
    if (!open)
        return false;
    open(address, title, QRect(x, y, width, height), modal);
    return true;
}
