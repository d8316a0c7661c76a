// The central-control plug-in's life (see CentralModule.h).
#include "pane/CentralModule.h"
#include "config/CentralPlugin.h"
#include "pane/CentralControlSystemDlg.h"

#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/MessageDispatch.h>

#include <QPointer>

namespace centralctl {

// Tells the kit's base class what sets this plug-in apart. EVENT_CENTRAL_CONTROL is the further
// event it listens to, handled in OnOtherEvent. The constructor is private, so Instance() is the
// way to the one module.
CCentralModule::CCentralModule()
    : CPanePluginModule({&kCentralPluginGuid, {&EVENT_CENTRAL_CONTROL}, kCentralToolbarCommand,
                         kCentralToolbarPosition, kCentralPanePlacement, kCentralPaneKey,
                         L"/Skin/toolbar/centralcontrol.png", kPluginFile})
{}

CCentralModule &CCentralModule::Instance()
{
    static CCentralModule module;
    return module;
}

CCentralControlSystemDlg *CCentralModule::Pane() const
{
    // Null while there is no pane, so callers must check.
    return qobject_cast<CCentralControlSystemDlg *>(PaneWidget());
}

QWidget *CCentralModule::MakePane() { return new CCentralControlSystemDlg(nullptr); }

std::wstring CCentralModule::Caption() const { return Text(L"IDS_STR_CENTRAL_CENTROL", L"Central control"); }

void CCentralModule::BeforeStart() { EnsureTexts(); }

void CCentralModule::OnOtherEvent(MONITOR_EVENT *event)
{
    if (!event->event || !IsEqualGUID(*event->event, EVENT_CENTRAL_CONTROL))
        return;
    // The client core's message thread: copy the list of shared records
    // and hand it to the GUI thread; the thread is not held.
    QPointer<CCentralControlSystemDlg> pane = Pane();
    if (!event->in || !pane)
        return;
    CentralStateList records;
    // Copies the pointers, not the records. The copy is needed because the lambda runs later, when
    // the sender's list may be gone.
    for (const auto &m : *static_cast<const TVKMSG_LIST *>(event->in))
        records.push_back(m);
    // Counts lists posted, not delivered; atomic because the posting thread is not the GUI thread.
    ++m_statesPosted;
    // The pane is tested again inside the lambda, since it may be destroyed between posting and
    // running.
    QMetaObject::invokeMethod(
        pane.data(),
        [pane, records] {
            if (pane)
                pane->OnCentralControlState(records);
        },
        Qt::QueuedConnection);
}

} // namespace centralctl
