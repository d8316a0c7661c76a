// The central-control plug-in's life: the kit's pane-plug-in life (the
// tool-bar button 6000 at position 12, the pane handed over as
// {pane, 0x108, key 3}) with one further listener, the pushed host states.
//
// Threads: the main-window and tool-bar events on the GUI thread; the
// pushed states on the client core's message thread, where the listener
// only copies the list of pushed records (shared, never changed) and posts
// it to the pane.
#pragma once

#include <QCL_PlexaExplorerHelper/PluginManager.h>
#include <QCL_PluginKit/PanePluginModule.h>

#include <atomic>
#include <cstdint>

namespace centralctl {

class CCentralControlSystemDlg;

inline constexpr std::int32_t kCentralToolbarCommand = 6000, kCentralToolbarPosition = 12, kCentralPaneKey = 3,
                              kCentralPanePlacement = 0x108;

class CCentralModule : public pluginkit::CPanePluginModule {
public:
    static CCentralModule &Instance();
    CCentralControlSystemDlg *Pane() const;
    // Pushed-state lists posted to the pane (tests).
    int StatesPosted() const { return m_statesPosted.load(); }

protected:
    QWidget *MakePane() override;
    std::wstring Caption() const override;
    void BeforeStart() override;
    void OnOtherEvent(MONITOR_EVENT *event) override;

private:
    CCentralModule();
    std::atomic<int> m_statesPosted{0};
};

} // namespace centralctl
