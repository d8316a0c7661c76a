// The layout plug-in's life: the kit's pane-plug-in life (the tool-bar tile
// "Mode" 4001 at position 4, the pane docked at the left with key 2000) with
// the hot keys and the mode editor's hook at start, and further listeners:
// the preview's opened and replaced windows and the save-mode request of
// other plug-ins (0x8481 to the pane). Stop withdraws every listener, the
// hot-key table, the options page, the notifier and the wall-drop handler,
// stops the pane's worker and destroys the pane, so nothing calls into the
// library after it is unloaded.
//
// Threads: the main-window, tool-bar and save-mode events on the GUI
// thread; the opened and replaced windows on the client core's message
// thread, where the listener only copies them and posts them to the pane.
#pragma once

#include <QCL_PluginKit/PanePluginModule.h>

#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/PluginManager.h>

#include <cstdint>

class QWidget;

namespace modeplugin {

class CModeDlg;

inline constexpr std::int32_t kModeToolbarCommand = 4001, kModeToolbarPosition = 4, kModePaneKey = 2000;

class CModeModule : public pluginkit::CPanePluginModule {
public:
    static CModeModule &Instance();
    CModeDlg *Pane() const;

protected:
    QWidget *MakePane() override;
    std::wstring Caption() const override;
    void BeforeStart() override;
    void AfterStart() override;
    void BeforePaneDestroyed() override;
    void AfterStop() override;
    void OnOtherEvent(MONITOR_EVENT *event) override;

private:
    CModeModule();
};

} // namespace modeplugin
