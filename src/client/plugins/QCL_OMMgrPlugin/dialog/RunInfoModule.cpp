// The run-information plug-in's life (see RunInfoModule.h).
#include "dialog/RunInfoModule.h"
#include "dialog/RunInfoPlugin.h"

#include <QCL_CommonHelper/FileUtil.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PluginKit/PaneRequests.h>

#include <QCoreApplication>

#include <cwchar>

namespace ommgr {

namespace {

// Carries events raised by the client core to the run-information window, and runs that window
// from its tile. Start registers the static listeners and the two delete notifiers; the listeners
// reach the one module through Instance. Wall-window events and deletions become a
// CRunInfoMessage, which Post queues for the window that RunDialog has published in m_dialog.
// m_dialogLock guards that pointer, because events may come from other threads while the GUI
// thread opens or closes the window. Stop withdraws the registrations first and rejects the window
// last.
bool Is(const MONITOR_EVENT *event, const GUID &guid)
{
    // An event that is null or carries no GUID matches nothing, so callers may pass one unchecked.
    return event && event->event && IsEqualGUID(*event->event, guid);
}

// The events of the window, in the order they are registered after the
// main window's and the tile's.
const GUID *const kWallWindowEvents[] = {&EVENT_RESOURCE_ADDED, &EVENT_RESOURCE_MODIFIED,
                                         &EVENT_CURRENT_WALL_CHANGED, &EVENT_WND_OPENED,
                                         &EVENT_WND_CLOSED, &EVENT_WND_REPLACED,
                                         &EVENT_WALL_CLEARED, &EVENT_WALL_STATE_TOGGLED};
const GUID *const kExplorerEvents[] = {&EVENT_MAIN_WND_CREATED, &EVENT_TOOLBAR_BUTTON_DOWN, &EVENT_TOOLBAR_BUTTON_UP};

// The longest wall id a change carries.
constexpr std::size_t kWallIdChars = 259;

} // namespace

CRunInfoModule &CRunInfoModule::Instance()
{
    // A function-local static is built once even if listeners on several threads make the first
    // call together.
    static CRunInfoModule module;
    return module;
}

std::int32_t CRunInfoModule::Start(const EXPLORER_HOST_INFO *host)
{
    // Runs ahead of the started check, so a repeated Start still ensures the texts; that Start
    // then returns 1 without registering twice.
    EnsureTexts();
    if (m_started)
        return 1;
    m_mainWnd = host ? host->mainWnd : nullptr;
    for (const GUID *e : kExplorerEvents)
        RegisterMonitorEvent(e, &kRunInfoPluginGuid, &CRunInfoModule::OnExplorerEvent, nullptr);
    // A deleted mode or wall changes the window's cache.
    auto posted = [this](const std::shared_ptr<TVK_RESOURCE> &record) {
        auto message = std::make_unique<CRunInfoMessage>(WM_RUNINFO_RES_DELETED);
        message->resource = record;
        Post(std::move(message));
    };
    // Set before the notifiers are registered, so that the first deletion already finds its
    // handler.
    m_modes.SetDeleteHandler(posted);
    m_walls.SetDeleteHandler(posted);
    int registered = 0;
    for (const GUID *e : kWallWindowEvents) {
        RegisterMonitorEvent(e, &kRunInfoPluginGuid, &CRunInfoModule::OnWallWindowEvent, nullptr);
        // The count reaches 2 after EVENT_RESOURCE_MODIFIED, so the notifiers come between the two
        // resource events and the window's own events; reordering kWallWindowEvents would move
        // that point.
        if (++registered == 2) {
            RegisterLocalResourceINotifier(&m_modes);
            RegisterLocalResourceINotifier(&m_walls);
        }
    }
    m_started = true;
    return 1;
}

void CRunInfoModule::Stop()
{
    if (!m_started)
        return;
    m_started = false;
    // Each removal waits for the calls in progress: afterwards nothing posts.
    for (const GUID *e : kExplorerEvents)
        RemoveMonitorEvent(e, &CRunInfoModule::OnExplorerEvent);
    for (const GUID *e : kWallWindowEvents)
        RemoveMonitorEvent(e, &CRunInfoModule::OnWallWindowEvent);
    UnRegisterLocalResourceINotifier(&m_modes);
    UnRegisterLocalResourceINotifier(&m_walls);
    // Cleared only once the notifiers are withdrawn: a handler must not be replaced while another
    // thread may be calling it.
    m_modes.SetDeleteHandler(nullptr);
    m_walls.SetDeleteHandler(nullptr);
    // An open window's exec returns; it and its workers go before the library.
    if (CRunInfoMgrDlg *dialog = OpenDialog())
        dialog->reject();
    m_mainWnd = nullptr;
}

void CRunInfoModule::SetOpenDialog(CRunInfoMgrDlg *dialog)
{
    std::lock_guard<std::recursive_mutex> g(m_dialogLock);
    m_dialog = dialog;
}

CRunInfoMgrDlg *CRunInfoModule::OpenDialog() const
{
    // The lock covers only the read of the pointer. Post therefore reads m_dialog itself and holds
    // the lock until the event is queued.
    std::lock_guard<std::recursive_mutex> g(m_dialogLock);
    return m_dialog;
}

void CRunInfoModule::RunDialog()
{
    // exec runs a nested event loop, so the tile can be pressed again while the first call is
    // still on the stack.
    if (OpenDialog())
        return;
    CRunInfoMgrDlg dialog(m_state, m_mainWnd);
    SetOpenDialog(&dialog);
    if (beforeRun)
        beforeRun(dialog);
    dialog.exec();
    SetOpenDialog(nullptr);
}

void CRunInfoModule::Post(std::unique_ptr<CRunInfoMessage> message)
{
    // Under the lock the window's opening and closing take: a live window
    // or none; a message still queued when it goes is dropped with its copy.
    std::lock_guard<std::recursive_mutex> g(m_dialogLock);
    // postEvent takes ownership, hence the release; with no window open the unique_ptr frees the
    // message on return.
    if (m_dialog)
        QCoreApplication::postEvent(m_dialog, message.release());
}

void CRunInfoModule::OnExplorerEvent(MONITOR_EVENT *event, void *)
{
    CRunInfoModule &self = Instance();
    if (Is(event, EVENT_MAIN_WND_CREATED)) {
        self.AnnounceTile();
        return;
    }
    const int button = pluginkit::OwnToolbarButtonEvent(event, kRunInfoPluginGuid);
    if (button == 1)
        self.AnnounceTile();
    else if (button == 0)
        if (CRunInfoMgrDlg *dialog = self.OpenDialog())
            pluginkit::ShowPluginPane(dialog, false);
}

void CRunInfoModule::OnWallWindowEvent(MONITOR_EVENT *event, void *)
{
    CRunInfoModule &self = Instance();
    // Spares copying the input when no window is open; the window may still close after this test,
    // so Post checks again under the lock.
    if (!event || !self.OpenDialog())
        return;
    // Handled before the input check below, since the toggle needs no input and would be dropped
    // there if it came without any.
    if (Is(event, EVENT_WALL_STATE_TOGGLED)) {
        self.Post(std::make_unique<CRunInfoMessage>(WM_RUNINFO_WALL_STATE));
        return;
    }
    // Additions and changes of resources are heard and ignored.
    if (!event->in)
        return;
    if (Is(event, EVENT_CURRENT_WALL_CHANGED)) {
        const auto *text = static_cast<const wchar_t *>(event->in);
        // A size of 20 gives a limit of 20, while 1000 or 0 gives 259; wcsnlen stops at the limit
        // if no terminator comes first.
        const std::size_t limit = event->inSize > 0 ? std::min<std::size_t>(event->inSize, kWallIdChars) : kWallIdChars;
        auto message = std::make_unique<CRunInfoMessage>(WM_RUNINFO_WALL_CHANGED);
        message->wallId.assign(text, wcsnlen(text, limit));
        self.Post(std::move(message));
        return;
    }
    unsigned code = 0;
    if (Is(event, EVENT_WND_OPENED))
        code = WM_RUNINFO_WND_OPENED;
    else if (Is(event, EVENT_WND_CLOSED))
        code = WM_RUNINFO_WND_CLOSED;
    else if (Is(event, EVENT_WND_REPLACED))
        code = WM_RUNINFO_WND_REPLACED;
    else if (Is(event, EVENT_WALL_CLEARED))
        code = WM_RUNINFO_WALL_CLEARED;
    else
        return;
    auto message = std::make_unique<CRunInfoMessage>(code);
    message->records = *static_cast<const TVKMSG_LIST *>(event->in); // one more reference each
    self.Post(std::move(message));
}

void CRunInfoModule::AnnounceTile()
{
    const std::wstring folder = m_imageFolder.empty() ? QPath::GetAppPath() : m_imageFolder;
    // desc.text points into this string, so it has to outlive the AddPluginToolbarButton call.
    const std::wstring caption = Text(L"IDS_STR_RUNINFO", L"Run information");
    TOOLBAR_BUTTON_DESC desc;
    desc.commandId = kRunInfoCommand;
    desc.text = caption.c_str();
    desc.click = &CRunInfoModule::OnTileClick;
    desc.getState = &CRunInfoModule::OnTileState;
    desc.module = kPluginFile;
    pluginkit::AddPluginToolbarButton(kRunInfoPluginGuid, desc, kRunInfoTilePosition,
                                      folder + L"/" + kRunInfoTileImage);
}

std::int32_t CRunInfoModule::OnTileClick(std::int32_t, std::int32_t *, std::int32_t)
{
    // Returns only after the window has closed, because RunDialog runs it modally.
    Instance().RunDialog();
    return 0;
}

std::int32_t CRunInfoModule::OnTileState(std::int32_t, std::int32_t *state)
{
    if (!state)
        return 0;
    CRunInfoMgrDlg *dialog = Instance().OpenDialog();
    // Only the checked bit is changed; the caller's other state bits pass through.
    if (dialog && dialog->isVisible())
        *state |= kToolbarStateChecked;
    else
        *state &= ~kToolbarStateChecked;
    return 0;
}

} // namespace ommgr
