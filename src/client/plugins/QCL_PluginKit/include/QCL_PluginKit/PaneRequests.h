// Showing, hiding and asking about a plug-in's own pane by its widget: the
// host's pane events with the widget record (PANE_INFO, inSize or outSize
// its sizeof), which the host tells from the pane-id form of the client
// core's ShowPanePlugin/IsPanePluginVisible by that size. A plug-in knows
// its pane widget, never the id the host gave it. Any thread; the host
// answers the visibility question during the raise.
#pragma once

class QWidget;

namespace pluginkit {

// EVENT_PANE_SHOW with {pane, placement bit 0 = show}.
void ShowPluginPane(QWidget *pane, bool show);
// EVENT_PANE_IS_VISIBLE: true when the host answered "visible"; false for a
// null pane or no answer.
bool IsPluginPaneVisible(QWidget *pane);

} // namespace pluginkit
