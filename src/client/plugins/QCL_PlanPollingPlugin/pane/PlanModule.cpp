// The plan plug-in's life (see PlanModule.h).
#include "pane/PlanModule.h"
#include "common/PlanPlugin.h"
#include "pane/PlanDlg.h"
#include "pane/PlanHotKeyOptManager.h"
#include "run/ExecutePlanDlg.h"

#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PluginKit/PaneRequests.h>

namespace planplugin {

CPlanModule &CPlanModule::Instance()
{
    static CPlanModule module;
    return module;
}

CPlanModule::CPlanModule()
    : CPaneModuleBase(kPlanPluginGuid, {&EVENT_MAIN_WND_CREATED, &EVENT_TOOLBAR_BUTTON_DOWN, &EVENT_TOOLBAR_BUTTON_UP},
                      &CPlanModule::OnEvent)
{}

CPlanDlg *CPlanModule::Pane() const { return static_cast<CPlanDlg *>(PaneWidget()); }

std::int32_t CPlanModule::Start(const EXPLORER_HOST_INFO *host)
{
    EnsureTexts();
    if (!StartListening())
        return 1;
    SetMainWindow(host ? host->mainWnd : nullptr);
    SetPlanRunHook(&ShowExecutePlanDialog);
    CPlanHotKeyOptManager::Instance().Initialize(); // the page, the table, the keys, one group
    return 1;
}

void CPlanModule::Stop()
{
    if (!StopListening())
        return;
    CPlanHotKeyOptManager::Instance().Stop();
    DestroyPane();
    SetPlanRunHook(nullptr);
    SetMainWindow(nullptr);
}

void CPlanModule::OnMainWndCreated()
{
    AnnounceTile();
    CreateOrShowPane([] { return new CPlanDlg(nullptr); }, kPaneLeft, kPlanPaneKey);
}

void CPlanModule::AnnounceTile()
{
    pluginkit::PluginTile tile;
    tile.commandId = kPlanToolbarCommand;
    tile.position = kPlanToolbarPosition;
    tile.caption = Text(L"IDS_STR_PLAN", L"Plan");
    tile.module = kPluginFile;
    tile.click = &CPlanModule::OnTileClick;
    tile.getState = &CPlanModule::OnTileState;
    Announce(tile, L"plan.png");
}

std::int32_t CPlanModule::OnTileClick(std::int32_t, std::int32_t *, std::int32_t)
{
    Instance().CountCall();
    return pluginkit::TogglePluginPane(Instance().PaneWidget());
}

std::int32_t CPlanModule::OnTileState(std::int32_t, std::int32_t *state)
{
    Instance().CountCall();
    return pluginkit::PluginPaneButtonState(Instance().PaneWidget(), state);
}

void CPlanModule::OnEvent(MONITOR_EVENT *event, void *)
{
    if (!event)
        return;
    CPlanModule &self = Instance();
    self.CountCall();
    if (event->event && IsEqualGUID(*event->event, EVENT_MAIN_WND_CREATED)) {
        self.OnMainWndCreated();
        return;
    }
    self.HandleTileEvent(event, [&self] { self.AnnounceTile(); });
}

} // namespace planplugin
