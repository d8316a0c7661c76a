// The plan plug-in's life (see PlanModule.h).
#include "pane/PlanModule.h"
#include "common/PlanPlugin.h"
#include "pane/PlanDlg.h"
#include "pane/PlanHotKeyOptManager.h"
#include "run/ExecutePlanDlg.h"

#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>

namespace planplugin {

CPlanModule &CPlanModule::Instance()
{
    static CPlanModule module;
    return module;
}

CPlanModule::CPlanModule()
    : CPanePluginModule({&kPlanPluginGuid, {}, kPlanToolbarCommand, kPlanToolbarPosition, kPaneLeft, kPlanPaneKey,
                         L"/Skin/toolbar/plan.png", kPluginFile})
{}

CPlanDlg *CPlanModule::Pane() const { return static_cast<CPlanDlg *>(PaneWidget()); }

QWidget *CPlanModule::MakePane() { return new CPlanDlg(nullptr); }

std::wstring CPlanModule::Caption() const { return Text(L"IDS_STR_PLAN", L"Plan"); }

void CPlanModule::BeforeStart() { EnsureTexts(); }

void CPlanModule::AfterStart()
{
    SetMainWindow(HostMainWindow());
    SetPlanRunHook(&ShowExecutePlanDialog);
    SetHotKeyTextLookup(&CPlanHotKeyOptManager::KeyTextOf);
    CPlanHotKeyOptManager::Instance().Initialize(); // the page, the table, the keys, one group
}

void CPlanModule::BeforePaneDestroyed()
{
    StopOpenRunDialogs(); // their runs end and their workers are joined before the plug-in goes
    CPlanHotKeyOptManager::Instance().Stop();
}

void CPlanModule::AfterStop()
{
    SetPlanRunHook(nullptr);
    SetHotKeyTextLookup(nullptr);
    SetMainWindow(nullptr);
}

} // namespace planplugin
