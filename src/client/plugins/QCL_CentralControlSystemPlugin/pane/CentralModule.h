// The central-control plug-in's life: start (four listeners: the main
// window's creation, the tool-bar button's down and up, the pushed host
// states), the main window's creation (the tool-bar button 6000 again each
// time, the pane once, handed to the host hidden at the bottom), and stop,
// which withdraws the listeners and destroys the pane (its notifier and
// worker go with it), so nothing calls into the library after it is
// unloaded.
//
// Threads: the main-window and tool-bar events on the GUI thread; the
// pushed states on the client core's message thread, where the listener
// only copies the list of pushed records (shared, never changed) and posts
// it to the pane.
#pragma once

#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/PluginManager.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace centralctl {

class CCentralControlSystemDlg;

inline constexpr std::int32_t kCentralToolbarCommand = 6000, kCentralToolbarPosition = 12, kCentralPaneKey = 3,
                              kCentralPanePlacement = 0x108;

class CCentralModule {
public:
    static CCentralModule &Instance();
    std::int32_t Start(const EXPLORER_HOST_INFO *host);
    void Stop();
    bool Started() const { return m_started; }

    CCentralControlSystemDlg *Pane() const;
    void OnMainWndCreated();
    void AddToolbarButton();
    // Tool-bar buttons announced and panes handed to the host (tests).
    int ButtonsAdded() const { return m_buttons; }
    int PanesAdded() const { return m_panes; }
    // Pushed-state lists posted to the pane (tests).
    int StatesPosted() const { return m_statesPosted.load(); }
    // The folder the button's picture is read from (the host program's).
    void SetImageFolderForTest(const std::wstring &folder) { m_imageFolder = folder; }

    static void OnEvent(MONITOR_EVENT *event, void *context);
    static std::int32_t OnToolbarButtonClick(std::int32_t commandId, std::int32_t *state, std::int32_t clickParam);
    static std::int32_t GetToolbarButtonState(std::int32_t commandId, std::int32_t *state);

private:
    CCentralModule() = default;

    bool m_started = false;
    int m_buttons = 0;
    int m_panes = 0;
    std::atomic<int> m_statesPosted{0};
    std::wstring m_imageFolder;
};

} // namespace centralctl
