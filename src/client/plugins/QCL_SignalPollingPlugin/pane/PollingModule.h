// The signal-polling plug-in's life: the kit's pane-plug-in life (tool-bar
// button 5003 at position 2, the pane handed over as {pane, 264, key 5010};
// the button's down and up count only for this plug-in's GUID text and its
// own button text) with the window agent of polling lists registered while
// the plug-in runs: the stop withdraws the listeners, destroys the pane
// (which withdraws its drop handler and notifier and stops its worker) and
// unregisters the agent, so nothing calls into the library once unloaded.
// GUI thread.
#pragma once

#include <QCL_PluginKit/PanePluginModule.h>

namespace pollplugin {

class CSignalPollingDlg;

inline constexpr std::int32_t kPollingToolbarCommand = 5003, kPollingToolbarPosition = 2, kPollingPaneKey = 5010,
                              kPollingPanePlacement = 264;

class CSignalPollingModule : public pluginkit::CPanePluginModule {
public:
    static CSignalPollingModule &Instance();
    CSignalPollingDlg *Pane() const;
    bool AgentRegistered() const { return m_agentRegistered; }

protected:
    QWidget *MakePane() override;
    std::wstring Caption() const override;
    void BeforeStart() override;
    void AfterStart() override;
    void AfterStop() override;

private:
    CSignalPollingModule();
    bool m_agentRegistered = false;
};

} // namespace pollplugin
