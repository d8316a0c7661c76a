// The program's wiring: the start-up steps that need the login dialog and
// the main frame, installed into the application object, and the run
// function main() calls. The program's exports are app/HostExports.cpp's.
#pragma once

#include <QStringList>

#include <string>

class CPlexaExplorerApp;

namespace explorer {

// Installs the login and main-frame steps into the application object.
// uiRoot / programDir: see StartupSteps (empty: the executable's folder).
void WireStartup(CPlexaExplorerApp &app, const std::wstring &uiRoot = {}, const std::wstring &programDir = {});

// The whole program on an existing QApplication: start-up, event loop,
// shut-down. Returns the exit code.
int RunPlexaExplorer(const QStringList &arguments, const std::wstring &uiRoot = {},
                     const std::wstring &programDir = {});

} // namespace explorer
