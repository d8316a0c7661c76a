// The plan plug-in's life: start (the three listeners, the hot-key table
// loaded so bound plans show their key), the main window's creation (the
// pane docked at the left, the tool-bar tile "Plan": a press shows, a
// release hides the pane), and stop, which withdraws the listeners and the
// hot keys, stops the pane's worker and destroys the pane (the notifier
// goes with it), so nothing calls into the library after it is unloaded.
// GUI thread only.
#pragma once

#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/PluginManager.h>

#include <cstdint>
#include <string>

namespace planplugin {

class CPlanDlg;

inline constexpr std::int32_t kPlanToolbarCommand = 4002, kPlanToolbarPosition = 6, kPlanPaneKey = 6;

class CPlanModule {
public:
    static CPlanModule &Instance();
    std::int32_t Start(const EXPLORER_HOST_INFO *host);
    void Stop();
    bool Started() const { return m_started; }

    CPlanDlg *Pane() const;
    void OnMainWndCreated();
    void AnnounceTile();
    // Calls of the listeners and tile callbacks (counted for tests).
    int Calls() const { return m_calls; }
    void SetImageFolderForTest(const std::wstring &folder) { m_imageFolder = folder; }

private:
    CPlanModule() = default;
    static void OnEvent(MONITOR_EVENT *event, void *context);
    static std::int32_t OnTileClick(std::int32_t commandId, std::int32_t *state, std::int32_t clickParam);
    static std::int32_t OnTileState(std::int32_t commandId, std::int32_t *state);

    bool m_started = false;
    int m_calls = 0;
    std::wstring m_imageFolder;
};

} // namespace planplugin
