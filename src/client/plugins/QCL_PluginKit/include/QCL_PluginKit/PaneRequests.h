// Showing, hiding and asking about a plug-in's own pane by its widget: the
// host's pane events with the widget record (PANE_INFO, inSize or outSize
// its sizeof), which the host tells from the pane-id form of the client
// core's ShowPanePlugin/IsPanePluginVisible by that size. A plug-in knows
// its pane widget, never the id the host gave it. Any thread; the host
// answers the visibility question during the raise.
#pragma once

#include <cstdint>
#include <string>

class QWidget;
struct GUID;
struct MONITOR_EVENT;
struct TOOLBAR_BUTTON_DESC;

namespace pluginkit {

// EVENT_PANE_SHOW with {pane, placement bit 0 = show}.
void ShowPluginPane(QWidget *pane, bool show);
// EVENT_PANE_IS_VISIBLE: true when the host answered "visible"; false for a
// null pane or no answer.
bool IsPluginPaneVisible(QWidget *pane);


// The tool-bar button of a pane: the click toggles the pane (0 without one,
// else 1); the state callback sets kToolbarStateChecked while the pane
// shows and clears it otherwise, other bits left (1 while visible).
std::int32_t TogglePluginPane(QWidget *pane);
std::int32_t PluginPaneButtonState(QWidget *pane, std::int32_t *state);
// A button down or up of this plug-in's own button, told by the owner's id
// text (ConvertUuidToTString: upper case, no braces, compared exactly): 1
// down, 0 up, -1 anything else (another event, another plug-in's button, no
// or a short input).
int OwnToolbarButtonEvent(const MONITOR_EVENT *event, const GUID &plugin);
// Adds (again) a plug-in's tool-bar button: the picture file (none when it
// cannot be read) as the icon, then EVENT_TOOLBAR_ADD_BUTTON {add, position,
// desc} with the plug-in as sender. The desc's texts need only live during
// the call (the host copies them).
void AddPluginToolbarButton(const GUID &plugin, TOOLBAR_BUTTON_DESC &desc, std::int32_t position,
                            const std::wstring &pictureFile);
// Hands a plug-in's pane to the host: EVENT_PANE_ADD with {pane, placement,
// key, no options}, the plug-in as sender. GUI thread (the host docks it
// during the raise).
void AddPluginPane(const GUID &plugin, QWidget *pane, std::int32_t placement, std::int32_t paneKey);

} // namespace pluginkit
