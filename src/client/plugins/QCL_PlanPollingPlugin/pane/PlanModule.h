// The plan plug-in's life: the kit's pane-plug-in life (the tool-bar tile
// "Plan" 4002 at position 6, the pane docked at the left with key 6) with
// the hot keys at start (the options page offered, the table loaded so bound
// plans show their key, the keys registered) and the plan run's hook; stop
// withdraws the listeners and the hot keys and destroys the pane (its
// worker and notifier go with it), so nothing calls into the library after
// it is unloaded. GUI thread only.
#pragma once

#include <QCL_PluginKit/PanePluginModule.h>

#include <QCL_PlexaExplorerHelper/PluginManager.h>

#include <cstdint>

namespace planplugin {

class CPlanDlg;

inline constexpr std::int32_t kPlanToolbarCommand = 4002, kPlanToolbarPosition = 6, kPlanPaneKey = 6;

class CPlanModule : public pluginkit::CPanePluginModule {
public:
    static CPlanModule &Instance();
    CPlanDlg *Pane() const;

protected:
    QWidget *MakePane() override;
    std::wstring Caption() const override;
    void BeforeStart() override;
    void AfterStart() override;
    void BeforePaneDestroyed() override;
    void AfterStop() override;

private:
    CPlanModule();
};

} // namespace planplugin
