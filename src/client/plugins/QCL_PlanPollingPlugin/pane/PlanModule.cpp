// The plan plug-in's life (see PlanModule.h).
#include "pane/PlanModule.h"
#include "common/PlanPlugin.h"
#include "pane/PlanDlg.h"
#include "pane/PlanHotKeyOptManager.h"

#include <QCL_CommonHelper/FileUtil.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PluginKit/PaneModule.h>
#include <QCL_PluginKit/PaneRequests.h>

#include <QPointer>

namespace planplugin {

namespace {

QPointer<CPlanDlg> g_pane;

const GUID *const kEvents[] = {&EVENT_MAIN_WND_CREATED, &EVENT_TOOLBAR_BUTTON_DOWN, &EVENT_TOOLBAR_BUTTON_UP};

} // namespace

CPlanModule &CPlanModule::Instance()
{
    static CPlanModule module;
    return module;
}

CPlanDlg *CPlanModule::Pane() const { return g_pane.data(); }

std::int32_t CPlanModule::Start(const EXPLORER_HOST_INFO *host)
{
    EnsureTexts();
    if (m_started)
        return 1;
    m_started = true;
    SetMainWindow(host ? host->mainWnd : nullptr);
    for (const GUID *e : kEvents)
        RegisterMonitorEvent(e, &kPlanPluginGuid, &CPlanModule::OnEvent, nullptr);
    CPlanHotKeyOptManager::Instance().LoadTable();
    return 1;
}

void CPlanModule::Stop()
{
    if (!m_started)
        return;
    m_started = false;
    // Removal waits for deliveries in progress: afterwards none reaches us.
    for (const GUID *e : kEvents)
        RemoveMonitorEvent(e, &CPlanModule::OnEvent);
    CPlanHotKeyOptManager::Instance().Stop();
    delete g_pane.data(); // its worker and notifier go with it
    g_pane = nullptr;
    SetMainWindow(nullptr);
}

void CPlanModule::OnMainWndCreated()
{
    AnnounceTile();
    if (!g_pane) {
        g_pane = new CPlanDlg(nullptr);
        pluginkit::AddPluginPane(kPlanPluginGuid, g_pane, kPaneLeft, kPlanPaneKey);
    } else {
        g_pane->show();
    }
}

void CPlanModule::AnnounceTile()
{
    pluginkit::PluginTile tile;
    tile.commandId = kPlanToolbarCommand;
    tile.position = kPlanToolbarPosition;
    tile.caption = Text(L"IDS_STR_PLAN", L"Plan");
    tile.imageFile = (m_imageFolder.empty() ? QPath::GetAppPath() : m_imageFolder) + L"/Skin/toolbar/plan.png";
    tile.module = kPluginFile;
    tile.click = &CPlanModule::OnTileClick;
    tile.getState = &CPlanModule::OnTileState;
    pluginkit::AnnouncePluginTile(kPlanPluginGuid, tile, g_pane);
}

std::int32_t CPlanModule::OnTileClick(std::int32_t, std::int32_t *, std::int32_t)
{
    ++Instance().m_calls;
    return pluginkit::TogglePluginPane(g_pane);
}

std::int32_t CPlanModule::OnTileState(std::int32_t, std::int32_t *state)
{
    ++Instance().m_calls;
    return pluginkit::PluginPaneTileState(g_pane, state);
}

void CPlanModule::OnEvent(MONITOR_EVENT *event, void *)
{
    if (!event)
        return;
    CPlanModule &self = Instance();
    ++self.m_calls;
    if (event->event && IsEqualGUID(*event->event, EVENT_MAIN_WND_CREATED)) {
        self.OnMainWndCreated();
        return;
    }
    switch (pluginkit::TileEventOf(event, kPlanPluginGuid)) {
    case pluginkit::TileEvent::kPressed:
        self.AnnounceTile();
        if (g_pane)
            pluginkit::ShowPluginPane(g_pane, true);
        break;
    case pluginkit::TileEvent::kReleased:
        if (g_pane)
            pluginkit::ShowPluginPane(g_pane, false);
        break;
    case pluginkit::TileEvent::kNone: break;
    }
}

} // namespace planplugin
