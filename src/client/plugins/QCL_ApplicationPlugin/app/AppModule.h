// The application plug-in's life: the programs read at start, one tool-bar
// tile per valid program (command ids 5024 upwards, position 0, no state
// callback) at the main window's creation and at the plug-in's own button
// press, and the launch of a tile's program with the current wall's
// description. GUI thread.
#pragma once

#include "app/AppLaunch.h"

#include <QCL_PlexaExplorerHelper/EventManager.h>

#include <functional>
#include <map>

namespace appplugin {

class CAppModule {
public:
    static CAppModule &Instance();
    std::int32_t Start(const EXPLORER_HOST_INFO *host);
    void Stop();

    void AddButtons();
    // The launch of the tile with this command id.
    void Launch(std::int32_t commandId);
    const std::vector<APPLICATION_ITEM> &Programs() const { return m_programs; }
    const std::map<std::int32_t, std::wstring> &Commands() const { return m_commands; }

    // ---- Replaceable parts (tests) ---------------------------------------------------------------
    std::filesystem::path localAppData, runtimeDir, programDir, skinFolder;
    std::function<void(const std::wstring &text)> warn;

private:
    CAppModule();
    static void OnEvent(MONITOR_EVENT *event, void *context);
    static std::int32_t OnClick(std::int32_t commandId, std::int32_t *state, std::int32_t clickParam);

    bool m_started = false;
    std::vector<APPLICATION_ITEM> m_programs;
    std::map<std::int32_t, std::wstring> m_commands;
    std::map<std::wstring, APPLICATION_ITEM> m_byPath;
};

} // namespace appplugin
