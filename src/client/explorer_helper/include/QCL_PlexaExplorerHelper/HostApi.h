// The client program's exports that its libraries and plug-ins look up by
// name (plexa::os::FindHostSymbol) and call; a caller does nothing when the
// name is missing. The function types of the exports the client core calls
// itself are declared beside their callers and gathered here; the program
// defines every one of them against this header.
#pragma once

#include <QCL_PlexaExplorerHelper/DefaultWndAgent.h> // GetBeginEndTimeFn
#include <QCL_PlexaExplorerHelper/HostBridges.h>     // GetExplorerNameFn, audio, WebBrowser2DlgFn
#include <QCL_PlexaExplorerHelper/Startup.h>         // GetSceneIdFn
#include <QCL_PlexaExplorerHelper/SysOptions.h>      // LockREKUVirtualIpFn

#include <QRect>

#include <list>
#include <memory>
#include <string>

// The baud rates the program offers, one list shared by every caller.
using GetBaudRateFn = void (*)(std::shared_ptr<std::list<std::wstring>> *out);
// The serial ports of the device at an address, asked of the master (the
// program may wait up to 3000 ms); "COM1" to "COM32" when none are known.
using GetSeriPortFn = void (*)(std::shared_ptr<std::list<std::wstring>> *out, const std::wstring &address);
// Whether the program was restarted in the locked-down mode.
using IsStelkFn = bool (*)();
// The main window's rectangle in screen coordinates (nothing without one).
using GetMainWindowRectFn = void (*)(QRect *out);
// The logged-in user's password as the main window holds it.
using GetUserPasswordFn = void (*)(std::wstring *out);
// Restarts the program, into a scene when one is given.
using RestartExplorerFn = void (*)(const std::wstring *scene, bool close);
// Runs the default window caption settings for the key.
using SetDefaultWndOSDFn = int (*)(const wchar_t *key, int unused);
