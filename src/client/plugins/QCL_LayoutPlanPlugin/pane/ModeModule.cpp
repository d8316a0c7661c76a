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
#include <QImage>
#include <QPixmap>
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
    SetModeEditorHook(&RunModeEditor);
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
    SetModeEditorHook(nullptr);
    SetMainWindow(nullptr);
}

void CModeModule::OnMainWndCreated()
{
    if (!g_pane) {
        g_pane = new CModeDlg(nullptr);
        PANE_INFO info;
        info.widget = g_pane;
        info.placement = kPaneLeft;
        info.paneKey = kModePaneKey;
        MONITOR_EVENT e;
        e.event = &EVENT_PANE_ADD;
        e.sender = &kModePluginGuid;
        e.in = &info;
        e.inSize = static_cast<std::int32_t>(sizeof(info));
        InvokeTVKEvent(&e);
    } else {
        g_pane->show();
    }
    AnnounceTile();
}

void CModeModule::AnnounceTile()
{
    const std::wstring folder = m_imageFolder.empty() ? QPath::GetAppPath() : m_imageFolder;
    const QImage picture(QString::fromStdWString(folder + L"/Skin/toolbar/mode.png"));
    const std::wstring caption = Text(L"IDS_MODE", L"Mode");
    TOOLBAR_BUTTON_DESC desc;
    desc.commandId = kModeToolbarCommand;
    desc.state = g_pane && pluginkit::IsPluginPaneVisible(g_pane) ? kToolbarStateChecked : 0;
    desc.text = caption.c_str();
    if (!picture.isNull())
        desc.icon = QPixmap::fromImage(picture.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    desc.click = &CModeModule::OnTileClick;
    desc.getState = &CModeModule::OnTileState;
    desc.module = kPluginFile;
    TOOLBAR_BUTTON_ADD add;
    add.kind = kToolbarAddButton;
    add.position = kModeToolbarPosition;
    add.desc = &desc;
    MONITOR_EVENT e;
    e.event = &EVENT_TOOLBAR_ADD_BUTTON;
    e.sender = &kModePluginGuid;
    e.in = &add;
    e.inSize = static_cast<std::int32_t>(sizeof(add));
    InvokeTVKEvent(&e);
}

std::int32_t CModeModule::OnTileClick(std::int32_t, std::int32_t *, std::int32_t)
{
    ++Instance().m_calls;
    if (!g_pane)
        return 0;
    pluginkit::ShowPluginPane(g_pane, !pluginkit::IsPluginPaneVisible(g_pane));
    return 1;
}

std::int32_t CModeModule::OnTileState(std::int32_t, std::int32_t *state)
{
    ++Instance().m_calls;
    const bool visible = g_pane && pluginkit::IsPluginPaneVisible(g_pane);
    if (state)
        *state = visible ? (*state | kToolbarStateChecked) : (*state & ~kToolbarStateChecked);
    return visible ? 1 : 0;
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
    const bool down = Is(event->event, EVENT_TOOLBAR_BUTTON_DOWN);
    if (!down && !Is(event->event, EVENT_TOOLBAR_BUTTON_UP))
        return;
    if (!event->in || event->inSize != static_cast<std::int32_t>(sizeof(TOOLBAR_BUTTON_INFO)))
        return;
    std::wstring mine;
    ConvertUuidToTString(kModePluginGuid, mine);
    if (static_cast<const TOOLBAR_BUTTON_INFO *>(event->in)->pluginId != mine)
        return; // exact: upper case, no braces
    if (down) {
        self.AnnounceTile();
        if (g_pane)
            pluginkit::ShowPluginPane(g_pane, true);
    } else if (g_pane) {
        pluginkit::ShowPluginPane(g_pane, false);
    }
}

} // namespace modeplugin
