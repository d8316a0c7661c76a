// Pane requests by widget (see PaneRequests.h).
#include <QCL_PluginKit/PaneRequests.h>

#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/TextHelpers.h>

#include <QImage>
#include <QPixmap>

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

std::int32_t TogglePluginPane(QWidget *pane)
{
    if (!pane)
        return 0;
    ShowPluginPane(pane, !IsPluginPaneVisible(pane));
    return 1;
}

std::int32_t PluginPaneButtonState(QWidget *pane, std::int32_t *state)
{
    const bool visible = pane && IsPluginPaneVisible(pane);
    if (state)
        *state = visible ? (*state | kToolbarStateChecked) : (*state & ~kToolbarStateChecked);
    return visible ? 1 : 0;
}

int OwnToolbarButtonEvent(const MONITOR_EVENT *event, const GUID &plugin)
{
    if (!event || !event->event)
        return -1;
    const bool down = IsEqualGUID(*event->event, EVENT_TOOLBAR_BUTTON_DOWN);
    if (!down && !IsEqualGUID(*event->event, EVENT_TOOLBAR_BUTTON_UP))
        return -1;
    if (!event->in || event->inSize != static_cast<std::int32_t>(sizeof(TOOLBAR_BUTTON_INFO)))
        return -1;
    std::wstring mine;
    ConvertUuidToTString(plugin, mine);
    if (static_cast<const TOOLBAR_BUTTON_INFO *>(event->in)->pluginId != mine)
        return -1;
    return down ? 1 : 0;
}

void AddPluginToolbarButton(const GUID &plugin, TOOLBAR_BUTTON_DESC &desc, std::int32_t position,
                            const std::wstring &pictureFile)
{
    const QImage picture(QString::fromStdWString(pictureFile));
    if (!picture.isNull())
        desc.icon = QPixmap::fromImage(picture.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    TOOLBAR_BUTTON_ADD add;
    add.kind = kToolbarAddButton;
    add.position = position;
    add.desc = &desc;
    MONITOR_EVENT e;
    e.event = &EVENT_TOOLBAR_ADD_BUTTON;
    e.sender = &plugin;
    e.in = &add;
    e.inSize = static_cast<std::int32_t>(sizeof(add));
    InvokeTVKEvent(&e);
}

void AddPluginPane(const GUID &plugin, QWidget *pane, std::int32_t placement, std::int32_t paneKey)
{
    PANE_INFO info;
    info.widget = pane;
    info.placement = placement;
    info.paneKey = paneKey;
    MONITOR_EVENT e;
    e.event = &EVENT_PANE_ADD;
    e.sender = &plugin;
    e.in = &info;
    e.inSize = static_cast<std::int32_t>(sizeof(info));
    InvokeTVKEvent(&e);
}

} // namespace pluginkit
