// The layout plug-in's life (see ModeModule.h).
#include "pane/ModeModule.h"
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

namespace {

QPointer<CModeDlg> g_pane;

const GUID *const kEvents[] = {&EVENT_MAIN_WND_CREATED, &EVENT_TOOLBAR_BUTTON_DOWN, &EVENT_TOOLBAR_BUTTON_UP,
                               &EVENT_WND_OPENED,       &EVENT_WND_REPLACED,        &EVENT_SAVE_MODE_REQUEST};

bool Is(const GUID *a, const GUID &b) { return a && IsEqualGUID(*a, b); }

} // namespace

CModeModule &CModeModule::Instance()
{
    static CModeModule module;
    return module;
}

CModeDlg *CModeModule::Pane() const { return g_pane.data(); }

std::int32_t CModeModule::Start(const EXPLORER_HOST_INFO *host)
{
    EnsureTexts();
    if (m_started)
        return 1;
    m_started = true;
    SetMainWindow(host ? host->mainWnd : nullptr);
    for (const GUID *e : kEvents)
        RegisterMonitorEvent(e, &kModePluginGuid, &CModeModule::OnEvent, nullptr);
    CModeHotKeyOptManager::Instance().Initialize();
    return 1;
}

void CModeModule::Stop()
{
    if (!m_started)
        return;
    m_started = false;
    // Removal waits for deliveries in progress: afterwards none reaches us.
    for (const GUID *e : kEvents)
        RemoveMonitorEvent(e, &CModeModule::OnEvent);
    CModeHotKeyOptManager::Instance().Stop();
    // The pane withdraws its wall-drop handler and notifier and stops its
    // worker as it goes.
    delete g_pane.data();
    g_pane = nullptr;
    SetMainWindow(nullptr);
}

void CModeModule::OnMainWndCreated()
{
    if (!g_pane) {
        g_pane = new CModeDlg(nullptr);
        pluginkit::AddPluginPane(kModePluginGuid, g_pane, kPaneLeft, kModePaneKey);
    } else {
        g_pane->show();
    }
    AnnounceTile();
}

void CModeModule::AnnounceTile()
{
    pluginkit::PluginTile tile;
    tile.commandId = kModeToolbarCommand;
    tile.position = kModeToolbarPosition;
    tile.caption = Text(L"IDS_MODE", L"Mode");
    tile.imageFile = (m_imageFolder.empty() ? QPath::GetAppPath() : m_imageFolder) + L"/Skin/toolbar/mode.png";
    tile.module = kPluginFile;
    tile.click = &CModeModule::OnTileClick;
    tile.getState = &CModeModule::OnTileState;
    pluginkit::AnnouncePluginTile(kModePluginGuid, tile, g_pane);
}

std::int32_t CModeModule::OnTileClick(std::int32_t, std::int32_t *, std::int32_t)
{
    ++Instance().m_calls;
    return pluginkit::TogglePluginPane(g_pane);
}

std::int32_t CModeModule::OnTileState(std::int32_t, std::int32_t *state)
{
    ++Instance().m_calls;
    return pluginkit::PluginPaneTileState(g_pane, state);
}

void CModeModule::OnEvent(MONITOR_EVENT *event, void *)
{
    if (!event)
        return;
    CModeModule &self = Instance();
    ++self.m_calls;
    if (Is(event->event, EVENT_MAIN_WND_CREATED)) {
        self.OnMainWndCreated();
        return;
    }
    if (Is(event->event, EVENT_WND_OPENED) || Is(event->event, EVENT_WND_REPLACED)) {
        // The pushed-message thread: copy the preview's windows and hand them
        // to the GUI thread; nothing else happens here.
        if (!event->in || !g_pane)
            return;
        std::vector<TVK_WINDOW> opened;
        for (const auto &m : *static_cast<const TVKMSG_LIST *>(event->in))
            if (const auto *open = dynamic_cast<const MSG_OPEN_WND *>(m.get()); open && open->window &&
                                                                                 open->window->ModePreviewWinType)
                opened.push_back(*open->window);
        if (opened.empty())
            return;
        QMetaObject::invokeMethod(
            g_pane.data(),
            [opened] {
                if (CWallModeDlg *preview = CModeDlg::CurrentPreview())
                    for (const TVK_WINDOW &w : opened)
                        preview->OnModeWndOpenReplace(w);
            },
            Qt::QueuedConnection);
        return;
    }
    if (Is(event->event, EVENT_SAVE_MODE_REQUEST)) {
        if (!g_pane || !event->in || event->inSize != static_cast<std::int32_t>(sizeof(SAVE_MODE_REQUEST)))
            return;
        CSaveModeEvent message(*static_cast<const SAVE_MODE_REQUEST *>(event->in));
        QCoreApplication::sendEvent(g_pane, &message);
        return;
    }
    switch (pluginkit::TileEventOf(event, kModePluginGuid)) {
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

} // namespace modeplugin
