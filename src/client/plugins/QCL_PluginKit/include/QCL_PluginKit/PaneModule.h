// What the life of a plug-in with a docked pane and a tool-bar tile shares:
// handing the pane to the host (EVENT_PANE_ADD), announcing the tile
// (EVENT_TOOLBAR_ADD_BUTTON, announced again at every press), the tile's
// click (toggles the pane) and state (bit kToolbarStateChecked while the
// pane is visible, the other bits kept), and telling the host's tile press
// and release events of this plug-in (its GUID exactly as the host writes
// it: upper case, no braces) from everything else.
// GUI thread.
#pragma once

#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>

#include <cstdint>
#include <string>

class QWidget;

namespace pluginkit {

// EVENT_PANE_ADD with {pane, placement, key, no options}.
void AddPluginPane(const GUID &sender, QWidget *pane, std::int32_t placement, std::int32_t paneKey);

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
// The tile's click: toggles the pane; 0 without a pane.
std::int32_t TogglePluginPane(QWidget *pane);
// The tile's state: sets or clears the checked bit, keeps the others; 1 when visible.
std::int32_t PluginPaneTileState(QWidget *pane, std::int32_t *state);

enum class TileEvent { kNone, kPressed, kReleased };
// A tool-bar press or release of this plug-in's tile (exact GUID text).
TileEvent TileEventOf(const MONITOR_EVENT *event, const GUID &mine);

} // namespace pluginkit
