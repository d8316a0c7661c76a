// What the life of a plug-in with a docked pane and a tool-bar tile shares:
// handing the pane to the host (EVENT_PANE_ADD), announcing the tile
// (EVENT_TOOLBAR_ADD_BUTTON, announced again at every press), the tile's
// click (toggles the pane) and state (bit kToolbarStateChecked while the
// pane is visible, the other bits kept), and telling the host's tile press
// and release events of this plug-in (its GUID exactly as the host writes
// it: upper case, no braces) from everything else.
// GUI thread.
#pragma once

#include <QCL_PluginKit/PaneRequests.h>

#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pluginkit {

// EVENT_PANE_ADD: AddPluginPane (PaneRequests.h).

struct PluginTile {
    std::int32_t commandId = 0;
    std::int32_t position = 0;
    std::wstring caption;
    // "Skin/toolbar/<name>.png" of this folder; no picture when missing.
    std::wstring imageFile;
    const wchar_t *module = nullptr;
    TOOLBAR_CLICK_CALLBACK click = nullptr;
    TOOLBAR_STATE_CALLBACK getState = nullptr;
};
// EVENT_TOOLBAR_ADD_BUTTON; checked while the pane is visible.
void AnnouncePluginTile(const GUID &sender, const PluginTile &tile, QWidget *pane);
// The tile's click and state: TogglePluginPane and PluginPaneButtonState
// (PaneRequests.h).

enum class TileEvent { kNone, kPressed, kReleased };
// A tool-bar press or release of this plug-in's tile (exact GUID text).
TileEvent TileEventOf(const MONITOR_EVENT *event, const GUID &mine);

// The life a pane plug-in's module shares: start (its listeners, once),
// stop (the listeners withdrawn, waiting for deliveries in progress, then
// the pane destroyed), the pane made on the first main-window event and
// shown again on the next ones, the tile announced with its picture from
// "Skin/toolbar/" of the host program's folder, and the tile's press and
// release. The derived module supplies the pane, the tile and its own
// start and stop steps. GUI thread only.
class CPaneModuleBase {
public:
    CPaneModuleBase(const GUID &plugin, std::vector<const GUID *> events, MONITOR_CALLBACK listener);
    virtual ~CPaneModuleBase() = default;

    bool Started() const { return m_started; }
    QWidget *PaneWidget() const { return m_pane.data(); }
    // Calls of the listeners and tile callbacks (counted for tests).
    int Calls() const { return m_calls; }
    void CountCall() { ++m_calls; }
    // The folder the tile's picture is read from (the host program's).
    void SetImageFolderForTest(const std::wstring &folder) { m_imageFolder = folder; }

    // Registers the listeners and keeps the host's main window; false when
    // the module was started already.
    bool StartListening();
    // Withdraws the listeners; false when the module was not started.
    bool StopListening();
    // Destroys the pane (the derived pane withdraws what it registered).
    void DestroyPane();
    // Makes the pane with `make` and hands it to the host, or shows it again.
    void CreateOrShowPane(const std::function<QWidget *()> &make, std::int32_t placement, std::int32_t paneKey);
    // Announces the tile with the picture "Skin/toolbar/<picture>".
    void Announce(PluginTile tile, const wchar_t *picture);
    // A press of the tile announces it and shows the pane; a release hides
    // it. False for any other event.
    bool HandleTileEvent(const MONITOR_EVENT *event, const std::function<void()> &announce);

private:
    const GUID &m_plugin;
    std::vector<const GUID *> m_events;
    MONITOR_CALLBACK m_listener = nullptr;
    bool m_started = false;
    int m_calls = 0;
    std::wstring m_imageFolder;
    QPointer<QWidget> m_pane;
};

} // namespace pluginkit
