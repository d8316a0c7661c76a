// The signal-polling plug-in's life (see PollingModule.h).
#include "pane/PollingModule.h"

#include "PollingPlugin.h"
#include "pane/SignalPollingDlg.h"

#include <QCL_PlexaExplorerHelper/WindowAgents.h>

namespace pollplugin {

CSignalPollingModule::CSignalPollingModule()
    : CPanePluginModule({&kPollingPluginGuid, {}, kPollingToolbarCommand, kPollingToolbarPosition,
                         kPollingPanePlacement, kPollingPaneKey, L"/Skin/toolbar/signalpoll.png", kPluginFile, true})
{}

CSignalPollingModule &CSignalPollingModule::Instance()
{
    // A function-local static is built on the first call, and each later call returns that same
    // module.
    static CSignalPollingModule module;
    return module;
}

// Null while there is no pane widget, or when the widget is not a CSignalPollingDlg.
CSignalPollingDlg *CSignalPollingModule::Pane() const { return qobject_cast<CSignalPollingDlg *>(PaneWidget()); }

QWidget *CSignalPollingModule::MakePane() { return new CSignalPollingDlg(nullptr); }

std::wstring CSignalPollingModule::Caption() const { return Text(L"IDS_STR_SIGNALPOLLING", L"信号轮询"); }

void CSignalPollingModule::BeforeStart() { EnsureTexts(); }

void CSignalPollingModule::AfterStart()
{
    // The same agent object is registered here and unregistered in AfterStop, so the two calls
    // must stay paired.
    RegisterITVKWndAgent(&ViewMgr().Agent());
    m_agentRegistered = true;
}

void CSignalPollingModule::AfterStop()
{
    UnRegisterITVKWndAgent(&ViewMgr().Agent());
    // The agent outlives the pane, so its stored selection is emptied here; otherwise it would
    // hold those lists after the stop.
    ViewMgr().Agent().ClearSelection();
    m_agentRegistered = false;
}

} // namespace pollplugin
