// The matrix plug-in's life (see MatrixModule.h).
#include "pane/MatrixModule.h"
#include "channel_view/MatrixPlugin.h"
#include "pane/MatrixDlg.h"

#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QSV_ResourceRecords/MessageRecords.h>

#include <QPointer>

namespace matrixplugin {

CMatrixModule::CMatrixModule()
    : CPanePluginModule({&kMatrixPluginGuid, {&EVENT_DEVICE_EVENT}, kMatrixToolbarCommand, kMatrixToolbarPosition,
                         kMatrixPanePlacement, kMatrixPaneKey, L"/Skin/toolbar/matrix.png", kPluginFile})
{}

CMatrixModule &CMatrixModule::Instance()
{
    static CMatrixModule module;
    return module;
}

CMatrixDlg *CMatrixModule::Pane() const { return qobject_cast<CMatrixDlg *>(PaneWidget()); }

QWidget *CMatrixModule::MakePane() { return new CMatrixDlg(nullptr); }

std::wstring CMatrixModule::Caption() const { return Text(L"IDS_STR_MATRIX", L"Matrix"); }

void CMatrixModule::BeforeStart() { EnsureTexts(); }

void CMatrixModule::OnOtherEvent(MONITOR_EVENT *event)
{
    if (!event->event || !IsEqualGUID(*event->event, EVENT_DEVICE_EVENT) || !event->in)
        return;
    // The pushed-message thread: one more reference to the event record,
    // handed to the pane's thread; events before the pane exists are dropped.
    QPointer<CMatrixDlg> pane = Pane();
    if (!pane)
        return;
    std::shared_ptr<STU_EVENT_INFO> info = *static_cast<const std::shared_ptr<STU_EVENT_INFO> *>(event->in);
    QMetaObject::invokeMethod(
        pane.data(),
        [pane, info] {
            if (pane)
                pane->OnDeviceEvent(info);
        },
        Qt::QueuedConnection);
}

} // namespace matrixplugin
