// A client plug-in for the plug-in manager's tests, built in variants:
// PLUGIN_ID sets its GUID and name, PLUGIN_MINIMAL leaves every optional
// entry out, PLUGIN_NO_STOP leaves dllStopPlugin out, PLUGIN_START_THROWS
// makes dllStartPlugin throw (after tracing it). Every call is reported
// to the test program's export "PluginTrace" as "<name>:<entry>".
#include <QCL_PlexaExplorerHelper/PluginManager.h>

#include <plexa_os/Library.h>

#include <stdexcept>
#include <string>

namespace {

#define PLUGIN_TEXT2(x) L## #x
#define PLUGIN_TEXT(x) PLUGIN_TEXT2(x)
const std::wstring kName = L"plugin" PLUGIN_TEXT(PLUGIN_ID);

PLUGIN_DATA g_data = {
    {0xC0DE0000u + PLUGIN_ID, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}}, kName.c_str(), L"test plug-in", 1, 0};

void Trace(const std::wstring &entry)
{
    using TraceFn = void (*)(const wchar_t *);
    if (auto trace = reinterpret_cast<TraceFn>(plexa::os::FindHostSymbol("PluginTrace")))
        trace((kName + L":" + entry).c_str());
}

} // namespace

PLEXA_EXTERN_C PLUGIN_DATA *dllGetPluginData()
{
    Trace(L"data");
    return &g_data;
}

PLEXA_EXTERN_C std::int32_t dllStartPlugin(EXPLORER_HOST_INFO *host)
{
    Trace(L"start " + std::to_wstring(host ? host->number1 : -1));
#ifdef PLUGIN_START_THROWS
    throw std::runtime_error("the plug-in failed to start");
#endif
    return 0;
}

#ifndef PLUGIN_NO_STOP
PLEXA_EXTERN_C void dllStopPlugin() { Trace(L"stop"); }
#endif

#ifndef PLUGIN_MINIMAL
PLEXA_EXTERN_C void dllOnMainWndCreate(QWidget *) { Trace(L"create"); }
PLEXA_EXTERN_C void dllOnMainWndDestroy() { Trace(L"destroy"); }
PLEXA_EXTERN_C void dllOnLoadPluginFinish() { Trace(L"finish"); }
PLEXA_EXTERN_C void dllGetPluginSnapshot(std::wstring *snapshot)
{
    Trace(L"snapshot");
    // Plug-in 2 has nothing to keep.
    if (PLUGIN_ID != 2)
        *snapshot = L"state of " + kName;
}
PLEXA_EXTERN_C void dllRevertPluginSnapshot(const wchar_t *snapshot, std::int32_t length)
{
    Trace(L"revert " + std::wstring(snapshot, std::size_t(length)));
}
#endif
