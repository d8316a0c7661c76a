// Pane requests by widget (see PaneRequests.h).
#include <QCL_PluginKit/PaneRequests.h>

#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>

namespace pluginkit {

void ShowPluginPane(QWidget *pane, bool show)
{
    if (!pane)
        return;
    PANE_INFO info;
    info.widget = pane;
    info.placement = show ? 1 : 0;
    MONITOR_EVENT e;
    e.event = &EVENT_PANE_SHOW;
    e.in = &info;
    e.inSize = static_cast<std::int32_t>(sizeof(PANE_INFO));
    InvokeTVKEvent(&e);
}

bool IsPluginPaneVisible(QWidget *pane)
{
    if (!pane)
        return false;
    PANE_INFO info;
    info.widget = pane;
    info.placement = 0;
    MONITOR_EVENT e;
    e.event = &EVENT_PANE_IS_VISIBLE;
    e.out = &info;
    e.outSize = static_cast<std::int32_t>(sizeof(PANE_INFO));
    InvokeTVKEvent(&e);
    return info.placement == 1;
}

} // namespace pluginkit
