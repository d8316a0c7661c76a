// The layout plug-in's life: start (listeners, hot keys), the main window's
// creation (the pane docked at the left, the tool-bar tile "Mode": a press
// shows, a release hides the pane), the save-mode request of other plug-ins
// (0x8481 to the pane), and stop, which withdraws every listener, the hot-key
// table, the options page, the notifier and the wall-drop handler, stops the
// pane's worker and destroys the pane, so nothing calls into the library
// after it is unloaded. The life every pane plug-in shares is the kit's
// CPaneModuleBase. GUI thread only.
#pragma once

#include <QCL_PluginKit/PaneModule.h>

#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/PluginManager.h>

#include <cstdint>

class QWidget;

namespace modeplugin {

class CModeDlg;

inline constexpr std::int32_t kModeToolbarCommand = 4001, kModeToolbarPosition = 4, kModePaneKey = 2000;

class CModeModule : public pluginkit::CPaneModuleBase {
public:
    static CModeModule &Instance();
    std::int32_t Start(const EXPLORER_HOST_INFO *host);
    void Stop();

    CModeDlg *Pane() const;
    // The main window exists: make (or show again) the pane, add the tile.
    void OnMainWndCreated();
    void AnnounceTile();

private:
    CModeModule();
    static void OnEvent(MONITOR_EVENT *event, void *context);
    static std::int32_t OnTileClick(std::int32_t commandId, std::int32_t *state, std::int32_t clickParam);
    static std::int32_t OnTileState(std::int32_t commandId, std::int32_t *state);
};

} // namespace modeplugin
