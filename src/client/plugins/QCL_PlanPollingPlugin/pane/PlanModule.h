// The plan plug-in's life: start (the three listeners; the hot keys: the
// options page offered, the table loaded so bound plans show their key, the
// keys registered), the main window's creation (the
// tile "Plan" announced, the pane docked at the left: a press of the tile
// shows, a release hides the pane), and stop, which withdraws the listeners
// and the hot keys and destroys the pane (its worker and notifier go with
// it), so nothing calls into the library after it is unloaded. The life
// every pane plug-in shares is the kit's CPaneModuleBase.
// GUI thread only.
#pragma once

#include <QCL_PluginKit/PaneModule.h>

#include <QCL_PlexaExplorerHelper/PluginManager.h>

#include <cstdint>

namespace planplugin {

class CPlanDlg;

inline constexpr std::int32_t kPlanToolbarCommand = 4002, kPlanToolbarPosition = 6, kPlanPaneKey = 6;

class CPlanModule : public pluginkit::CPaneModuleBase {
public:
    static CPlanModule &Instance();
    std::int32_t Start(const EXPLORER_HOST_INFO *host);
    void Stop();
    CPlanDlg *Pane() const;
    void OnMainWndCreated();
    void AnnounceTile();

private:
    CPlanModule();
    static void OnEvent(MONITOR_EVENT *event, void *context);
    static std::int32_t OnTileClick(std::int32_t commandId, std::int32_t *state, std::int32_t clickParam);
    static std::int32_t OnTileState(std::int32_t commandId, std::int32_t *state);
};

} // namespace planplugin
