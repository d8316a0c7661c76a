// The client plug-in manager: finds the plug-in libraries, loads them in a
// fixed order by the user's rights, starts each with the host's record,
// tells them that the main window exists, that all are loaded and that the
// main window goes, keeps their snapshots across a restart of the program,
// and stops and unloads them in reverse order.
//
// "plugin_load.xml" in the host's folder names the plug-ins (one "item" per
// plug-in under "Plugin": "dll", "value" pane visibility, "rights" "user" for
// every user else the administrator only, "enable" "true"). "dll" is a bare
// file name in "plugins/" (a ".dll" name means the ".so" of the same base);
// "tvkexplorer/PLUGIN_MGR_CONFIG.xml" may name the folders searched in mode 0
// ("PluginMgr"/"tsSearchPath", relative folders separated by '|').
// Every library passes the plug-in folder checks (owner, write bits) and
// must export dllGetPluginData, dllStartPlugin and dllStopPlugin.
// The rights filter is the client's convenience: the master enforces rights.
//
// All functions run on the host's UI thread; the manager takes no lock.
#pragma once

#include <QSV_CommonHelper/MD5Maker.h> // GUID

#include <platform/export.h>

#include <cstdint>
#include <map>
#include <string>

class QWidget;

// The record every plug-in's dllStartPlugin gets.
struct EXPLORER_HOST_INFO {
    void *hostInstance = nullptr;
    QWidget *mainWnd = nullptr;
    std::int32_t number1 = 6;
    std::int32_t number2 = 0;
    std::uint16_t uiLanguage = 0;
};

// What dllGetPluginData answers; owned by the plug-in.
struct PLUGIN_DATA {
    GUID guid;
    const wchar_t *name;
    const wchar_t *description;
    std::int32_t number1;
    std::int32_t number2;
};

// The plug-in contract, exported by name from every plug-in library.
using DllGetPluginDataFn = PLUGIN_DATA *(*)();
using DllStartPluginFn = std::int32_t (*)(EXPLORER_HOST_INFO *host);
using DllStopPluginFn = void (*)();
using DllOnMainWndCreateFn = void (*)(QWidget *mainWnd);
using DllOnMainWndDestroyFn = void (*)();
using DllOnLoadPluginFinishFn = void (*)();
// The plug-in fills the text; empty: no snapshot.
using DllGetPluginSnapshotFn = void (*)(std::wstring *snapshot);
using DllRevertPluginSnapshotFn = void (*)(const wchar_t *snapshot, std::int32_t length);

typedef void (*PLUGIN_PROGRESS_CALLBACK)(const wchar_t *text, void *context);

PLEXA_EXTERN_C void InitPluginManager();
PLEXA_EXTERN_C void UnInitPluginManager();
// hostDir: the host's folder with its trailing '/', may be null. visible:
// plug-in file name -> pane visible, for the candidates the user gets.
PLEXA_EXTERN_C void GetPluginDefaultVisibleStatus(const wchar_t *hostDir, std::map<std::wstring, bool> &visible);
// mode 1: the candidates of GetPluginDefaultVisibleStatus from "plugins/";
// mode 0: every ".so" of the search folders too. The number of plug-ins
// loaded; -1 without a folder.
PLEXA_EXTERN_C int LoadExplorerPlugins_Ex(const wchar_t *hostDir, const EXPLORER_HOST_INFO *host,
                                          PLUGIN_PROGRESS_CALLBACK progress, void *context, std::uint8_t mode);
PLEXA_EXTERN_C int LoadExplorerPlugins(const wchar_t *hostDir, const EXPLORER_HOST_INFO *host);
// A plug-in without dllOnMainWndCreate gets EVENT_MAIN_WND_CREATED targeted at
// its GUID instead.
PLEXA_EXTERN_C void OnMainWndCreate(QWidget *mainWnd, PLUGIN_PROGRESS_CALLBACK progress, void *context);
PLEXA_EXTERN_C void OnLoadPluginFinish();
PLEXA_EXTERN_C void OnMainWndDestroy();
PLEXA_EXTERN_C void UnLoadExplorerPlugins();
// Called after each plug-in's dllStopPlugin and before its library is
// unloaded, with an address inside the library (its dllStopPlugin) and its
// path: the host closes what the plug-in left behind while its code is still
// there (an object of an unloaded library that is reached later, a window or
// an application-wide event filter, ends the program). Null: none.
using PLUGIN_STOPPED_HOOK = void (*)(const void *addressInLibrary, const wchar_t *path);
PLEXA_EXTERN_C void SetPluginStoppedHook(PLUGIN_STOPPED_HOOK hook);
// Keys: the plug-in GUIDs as lower-case text without braces.
PLEXA_EXTERN_C void GetPluginSnapshot(std::map<std::wstring, std::wstring> &snapshots);
PLEXA_EXTERN_C void RevertPluginSnapshot(const std::map<std::wstring, std::wstring> &snapshots);
// Qt needs no window class: always 1.
PLEXA_EXTERN_C int myRegisterExternWndClass(void *module);

// Unloads every plug-in and forgets the candidates, which otherwise stay for
// the life of the process (tests).
PLEXA_API void ResetPluginManagerForTest();
