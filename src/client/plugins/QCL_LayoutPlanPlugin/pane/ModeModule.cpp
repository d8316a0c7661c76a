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
#include <QCL_PluginKit/PaneModule.h>
#include <QCL_PluginKit/PaneRequests.h>

#include <QCoreApplication>
#include <QPointer>

namespace modeplugin {

CModeModule &CModeModule::Instance()
{
    static CModeModule module;
    return module;
}

CModeModule::CModeModule()
    : CPaneModuleBase(kModePluginGuid,
                      {&EVENT_MAIN_WND_CREATED, &EVENT_TOOLBAR_BUTTON_DOWN, &EVENT_TOOLBAR_BUTTON_UP, &EVENT_WND_OPENED,
                       &EVENT_WND_REPLACED, &EVENT_SAVE_MODE_REQUEST},
                      &CModeModule::OnEvent)
{}

CModeDlg *CModeModule::Pane() const { return static_cast<CModeDlg *>(PaneWidget()); }

std::int32_t CModeModule::Start(const EXPLORER_HOST_INFO *host)
{
    EnsureTexts();
    if (!StartListening())
        return 1;
    SetMainWindow(host ? host->mainWnd : nullptr);
    SetModeEditorHook(&RunModeEditor);
    CModeHotKeyOptManager::Instance().Initialize();
    return 1;
}

void CModeModule::Stop()
{
    if (!StopListening())
        return;
    CModeHotKeyOptManager::Instance().Stop();
    // The pane withdraws its wall-drop handler and notifier and stops its
    // worker as it goes.
    DestroyPane();
    SetModeEditorHook(nullptr);
    SetMainWindow(nullptr);
}

void CModeModule::OnMainWndCreated()
{
    CreateOrShowPane([] { return new CModeDlg(nullptr); }, kPaneLeft, kModePaneKey);
    AnnounceTile();
}

void CModeModule::AnnounceTile()
{
    pluginkit::PluginTile tile;
    tile.commandId = kModeToolbarCommand;
    tile.position = kModeToolbarPosition;
    tile.caption = Text(L"IDS_MODE", L"Mode");
    tile.module = kPluginFile;
    tile.click = &CModeModule::OnTileClick;
    tile.getState = &CModeModule::OnTileState;
    Announce(tile, L"mode.png");
}

std::int32_t CModeModule::OnTileClick(std::int32_t, std::int32_t *, std::int32_t)
{
    Instance().CountCall();
    return pluginkit::TogglePluginPane(Instance().PaneWidget());
}

std::int32_t CModeModule::OnTileState(std::int32_t, std::int32_t *state)
{
    Instance().CountCall();
    return pluginkit::PluginPaneButtonState(Instance().PaneWidget(), state);
}

void CModeModule::OnEvent(MONITOR_EVENT *event, void *)
{
    if (!event)
        return;
    CModeModule &self = Instance();
    self.CountCall();
    auto is = [event](const GUID &e) { return event->event && IsEqualGUID(*event->event, e); };
    CModeDlg *pane = self.Pane();
    if (is(EVENT_MAIN_WND_CREATED)) {
        self.OnMainWndCreated();
        return;
    }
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
        QMetaObject::invokeMethod(
            pane,
            [opened] {
                if (CWallModeDlg *preview = CModeDlg::CurrentPreview())
                    for (const TVK_WINDOW &w : opened)
                        preview->OnModeWndOpenReplace(w);
            },
            Qt::QueuedConnection);
        return;
    }
    if (is(EVENT_SAVE_MODE_REQUEST)) {
        if (!pane || !event->in || event->inSize != static_cast<std::int32_t>(sizeof(SAVE_MODE_REQUEST)))
            return;
        CSaveModeEvent message(*static_cast<const SAVE_MODE_REQUEST *>(event->in));
        QCoreApplication::sendEvent(pane, &message);
        return;
    }
    self.HandleTileEvent(event, [&self] { self.AnnounceTile(); });
}

} // namespace modeplugin
