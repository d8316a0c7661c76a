// A plug-in's pane and tile (see PaneModule.h).
#include <QCL_PluginKit/PaneModule.h>
#include <QCL_PluginKit/PaneRequests.h>

#include <QCL_CommonHelper/FileUtil.h>
#include <QCL_PlexaExplorerHelper/TextHelpers.h>

#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace pluginkit {

namespace {

bool Is(const GUID *a, const GUID &b) { return a && IsEqualGUID(*a, b); }

} // namespace

void AddPluginPane(const GUID &sender, QWidget *pane, std::int32_t placement, std::int32_t paneKey)
{
    PANE_INFO info;
    info.widget = pane;
    info.placement = placement;
    info.paneKey = paneKey;
    MONITOR_EVENT e;
    e.event = &EVENT_PANE_ADD;
    e.sender = &sender;
    e.in = &info;
    e.inSize = static_cast<std::int32_t>(sizeof(info));
    InvokeTVKEvent(&e);
}

void AnnouncePluginTile(const GUID &sender, const PluginTile &tile, QWidget *pane)
{
    const QImage picture(QString::fromStdWString(tile.imageFile));
    TOOLBAR_BUTTON_DESC desc;
    desc.commandId = tile.commandId;
    desc.state = pane && IsPluginPaneVisible(pane) ? kToolbarStateChecked : 0;
    desc.text = tile.caption.c_str();
    if (!picture.isNull())
        desc.icon = QPixmap::fromImage(picture.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    desc.click = tile.click;
    desc.getState = tile.getState;
    desc.module = tile.module;
    TOOLBAR_BUTTON_ADD add;
    add.kind = kToolbarAddButton;
    add.position = tile.position;
    add.desc = &desc;
    MONITOR_EVENT e;
    e.event = &EVENT_TOOLBAR_ADD_BUTTON;
    e.sender = &sender;
    e.in = &add;
    e.inSize = static_cast<std::int32_t>(sizeof(add));
    InvokeTVKEvent(&e);
}

std::int32_t TogglePluginPane(QWidget *pane)
{
    if (!pane)
        return 0;
    ShowPluginPane(pane, !IsPluginPaneVisible(pane));
    return 1;
}

std::int32_t PluginPaneTileState(QWidget *pane, std::int32_t *state)
{
    const bool visible = pane && IsPluginPaneVisible(pane);
    if (state)
        *state = visible ? (*state | kToolbarStateChecked) : (*state & ~kToolbarStateChecked);
    return visible ? 1 : 0;
}

TileEvent TileEventOf(const MONITOR_EVENT *event, const GUID &mine)
{
    if (!event)
        return TileEvent::kNone;
    const bool down = Is(event->event, EVENT_TOOLBAR_BUTTON_DOWN);
    if (!down && !Is(event->event, EVENT_TOOLBAR_BUTTON_UP))
        return TileEvent::kNone;
    if (!event->in || event->inSize != static_cast<std::int32_t>(sizeof(TOOLBAR_BUTTON_INFO)))
        return TileEvent::kNone;
    std::wstring text;
    ConvertUuidToTString(mine, text);
    if (static_cast<const TOOLBAR_BUTTON_INFO *>(event->in)->pluginId != text)
        return TileEvent::kNone; // exact: upper case, no braces
    return down ? TileEvent::kPressed : TileEvent::kReleased;
}

CPaneModuleBase::CPaneModuleBase(const GUID &plugin, std::vector<const GUID *> events, MONITOR_CALLBACK listener)
    : m_plugin(plugin), m_events(std::move(events)), m_listener(listener)
{}

bool CPaneModuleBase::StartListening()
{
    if (m_started)
        return false;
    m_started = true;
    for (const GUID *e : m_events)
        RegisterMonitorEvent(e, &m_plugin, m_listener, nullptr);
    return true;
}

bool CPaneModuleBase::StopListening()
{
    if (!m_started)
        return false;
    m_started = false;
    // Removal waits for deliveries in progress: afterwards none reaches us.
    for (const GUID *e : m_events)
        RemoveMonitorEvent(e, m_listener);
    return true;
}

void CPaneModuleBase::DestroyPane()
{
    delete m_pane.data();
    m_pane = nullptr;
}

void CPaneModuleBase::CreateOrShowPane(const std::function<QWidget *()> &make, std::int32_t placement,
                                       std::int32_t paneKey)
{
    if (!m_pane) {
        m_pane = make();
        AddPluginPane(m_plugin, m_pane, placement, paneKey);
    } else {
        m_pane->show();
    }
}

void CPaneModuleBase::Announce(PluginTile tile, const wchar_t *picture)
{
    tile.imageFile = (m_imageFolder.empty() ? QPath::GetAppPath() : m_imageFolder) + L"/Skin/toolbar/" + picture;
    AnnouncePluginTile(m_plugin, tile, m_pane);
}

bool CPaneModuleBase::HandleTileEvent(const MONITOR_EVENT *event, const std::function<void()> &announce)
{
    switch (TileEventOf(event, m_plugin)) {
    case TileEvent::kPressed:
        announce();
        if (m_pane)
            ShowPluginPane(m_pane, true);
        return true;
    case TileEvent::kReleased:
        if (m_pane)
            ShowPluginPane(m_pane, false);
        return true;
    case TileEvent::kNone: break;
    }
    return false;
}

} // namespace pluginkit
