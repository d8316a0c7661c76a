// The run-information plug-in's life: its tile (command 4025, position 16,
// "Skin/toolbar/running_info.png") that runs the run-information window
// modally, the eleven listeners (the main window's creation and the tile's
// down and up; additions and changes of resources, which it ignores; the
// current wall's change, the pushed window opens, closes, replacements and
// clears, the desktop flag's toggle) and the notifiers of deleted modes and
// walls. Listeners and notifiers run on the thread that raises the event
// (the client core's message thread for pushes): they only copy the input
// into a CRunInfoMessage and post it to the open window, under the lock
// the window's opening and closing take, so it reaches a live window or
// none. Stop withdraws every listener and notifier (waiting for calls in
// progress) and closes an open window, so nothing calls into the library
// after it is unloaded. GUI thread but the listeners and notifiers.
#pragma once

#include "dialog/RunInfoMgrDlg.h"

#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/PluginManager.h>
#include <QCL_PluginKit/TVKResNotifier.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <functional>
#include <mutex>
#include <string>

namespace ommgr {

inline constexpr std::int32_t kRunInfoCommand = 4025, kRunInfoTilePosition = 16;
inline constexpr wchar_t kRunInfoTileImage[] = L"Skin/toolbar/running_info.png";

class CRunInfoModule {
public:
    static CRunInfoModule &Instance();

    std::int32_t Start(const EXPLORER_HOST_INFO *host);
    // Removes the listeners and notifiers and closes the open window; a
    // second call does nothing.
    void Stop();
    bool Started() const { return m_started; }
    void AnnounceTile();
    void SetImageFolderForTest(const std::wstring &folder) { m_imageFolder = folder; }

    // The window's state kept between openings.
    CRunInfoState &State() { return m_state; }
    // The window while it is open (null otherwise): set by whoever runs it,
    // on the GUI thread, before it shows and before it is destroyed.
    void SetOpenDialog(CRunInfoMgrDlg *dialog);
    CRunInfoMgrDlg *OpenDialog() const;
    // Runs the window modally (the tile's press); nothing while one is open.
    void RunDialog();
    // Called with the window before it runs (tests drive it from here).
    std::function<void(CRunInfoMgrDlg &)> beforeRun;

    // The tool-bar callbacks (public for the tests).
    static std::int32_t OnTileClick(std::int32_t commandId, std::int32_t *state, std::int32_t clickParam);
    static std::int32_t OnTileState(std::int32_t commandId, std::int32_t *state);

private:
    CRunInfoModule() = default;
    static void OnExplorerEvent(MONITOR_EVENT *event, void *context);
    static void OnWallWindowEvent(MONITOR_EVENT *event, void *context);
    void Post(std::unique_ptr<CRunInfoMessage> message);

    QWidget *m_mainWnd = nullptr;
    CRunInfoState m_state;
    pluginkit::CTVKResNotifier<RT_MODE> m_modes;
    pluginkit::CTVKResNotifier<RT_WALL> m_walls;
    mutable std::recursive_mutex m_dialogLock;
    CRunInfoMgrDlg *m_dialog = nullptr;
    std::wstring m_imageFolder;
    bool m_started = false;
};

} // namespace ommgr
