// The layout plug-in's life (see ModeModule.h).
#include "pane/ModeModule.h"
#include "editor/DlgModeProperty.h"
#include "execute/ModePlugin.h"
#include "pane/ModeDlg.h"
#include "pane/ModeHotKeyOptManager.h"
#include "preview/WallModeDlg.h"

#include <QCL_PlexaExplorerHelper/MessageDispatch.h>
#include <QSV_ResourceRecords/MessageRecords.h>

#include <QCL_CommonHelper/FileUtil.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/TextHelpers.h>
#include <QCL_PluginKit/PaneRequests.h>

#include <QCoreApplication>
#include <QPointer>

namespace modeplugin {

// Supplies the layout plug-in's part of the kit's pane-plug-in life. The constructor hands the
// base the identity, the extra events to listen to and the tool-bar and pane settings; AfterStart
// sets the plug-in's main window, editor hook and hot keys, which BeforePaneDestroyed and
// AfterStop take back. OnOtherEvent routes by event: window records are copied and queued to the
// GUI thread for the open preview, a save-mode request is delivered to the pane at once.
CModeModule &CModeModule::Instance()
{
    static CModeModule module;
    return module;
}

CModeModule::CModeModule()
    : CPanePluginModule({&kModePluginGuid,
                         {&EVENT_WND_OPENED, &EVENT_WND_REPLACED, &EVENT_SAVE_MODE_REQUEST},
                         kModeToolbarCommand,
                         kModeToolbarPosition,
                         kPaneLeft,
                         kModePaneKey,
                         L"/Skin/toolbar/mode.png",
                         kPluginFile})
{}

// The static cast holds because MakePane creates a CModeDlg; it must change together with that
// method.
CModeDlg *CModeModule::Pane() const { return static_cast<CModeDlg *>(PaneWidget()); }

QWidget *CModeModule::MakePane() { return new CModeDlg(nullptr); }

std::wstring CModeModule::Caption() const { return Text(L"IDS_MODE", L"Mode"); }

void CModeModule::BeforeStart() { EnsureTexts(); }

void CModeModule::AfterStart()
{
    SetMainWindow(HostMainWindow());
    SetModeEditorHook(&RunModeEditor);
    CModeHotKeyOptManager::Instance().Initialize();
}

void CModeModule::BeforePaneDestroyed()
{
    // The hot keys go first; the pane then withdraws its wall-drop handler
    // and notifier and stops its worker as it goes.
    CModeHotKeyOptManager::Instance().Stop();
}

void CModeModule::AfterStop()
{
    SetModeEditorHook(nullptr);
    SetMainWindow(nullptr);
}

void CModeModule::OnOtherEvent(MONITOR_EVENT *event)
{
    // GUIDs are compared by value, after a null check, as the event only carries a pointer.
    auto is = [event](const GUID &e) { return event->event && IsEqualGUID(*event->event, e); };
    CModeDlg *pane = Pane();
    if (is(EVENT_WND_OPENED) || is(EVENT_WND_REPLACED)) {
        // The pushed-message thread: copy the preview's windows and hand them
        // to the GUI thread; nothing else happens here.
        if (!event->in || !pane)
            return;
        std::vector<TVK_WINDOW> opened;
        for (const auto &m : *static_cast<const TVKMSG_LIST *>(event->in))
            if (const auto *open = dynamic_cast<const MSG_OPEN_WND *>(m.get()); open && open->window &&
                                                                                 open->window->ModePreviewWinType)
                opened.push_back(*open->window);
        if (opened.empty())
            return;
        // The list is captured by value because the message's records belong to the sender. With
        // the pane as context, Qt drops the queued call if the pane is destroyed first.
        QMetaObject::invokeMethod(
            pane,
            [opened] {
                // Looked up only now, on the GUI thread: the preview may have been closed or
                // replaced since the message came.
                if (CWallModeDlg *preview = CModeDlg::CurrentPreview())
                    for (const TVK_WINDOW &w : opened)
                        preview->OnModeWndOpenReplace(w);
            },
            Qt::QueuedConnection);
        return;
    }
    if (is(EVENT_SAVE_MODE_REQUEST)) {
        // The size must match exactly before the untyped pointer is read as a request.
        if (!pane || !event->in || event->inSize != static_cast<std::int32_t>(sizeof(SAVE_MODE_REQUEST)))
            return;
        CSaveModeEvent message(*static_cast<const SAVE_MODE_REQUEST *>(event->in));
        // sendEvent returns only after the pane has handled the event, so the event can live on
        // the stack.
        QCoreApplication::sendEvent(pane, &message);
    }
}

} // namespace modeplugin
