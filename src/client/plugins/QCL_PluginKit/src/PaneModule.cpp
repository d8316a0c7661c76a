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

void AnnouncePluginTile(const GUID &sender, const PluginTile &tile, QWidget *pane)
{
    TOOLBAR_BUTTON_DESC desc;
    desc.commandId = tile.commandId;
    desc.state = pane && IsPluginPaneVisible(pane) ? kToolbarStateChecked : 0;
    desc.text = tile.caption.c_str();
    desc.click = tile.click;
    desc.getState = tile.getState;
    desc.module = tile.module;
    AddPluginToolbarButton(sender, desc, tile.position, tile.imageFile);
}

TileEvent TileEventOf(const MONITOR_EVENT *event, const GUID &mine)
{
    switch (OwnToolbarButtonEvent(event, mine)) {
    case 1: return TileEvent::kPressed;
    case 0: return TileEvent::kReleased;
    default: return TileEvent::kNone;
    }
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
