// The wall view manager, its event handlers, the two resource notifiers and
// the option page (see ViewWallMgr.h).
#include "ViewWallMgr.h"
#include "led/TVKLedWall.h"
#include "wall_window/TVKWnd.h"

#include "options/DesktopDialogs.h"

#include <QTimer>

#include "menus/WallMenuManager.h"
#include "DropHandlers.h"
#include "canvas/CanvasPrompts.h"
#include <QSV_CommonHelper/TVKHelper.h>

#include "WallMessages.h"
#include "WallViewConstants.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_CommonHelper/Process.h>
#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_MDeviceLayout/MDeviceLayoutWnd.h>
#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/ExplorerConfig.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/HotKeys.h>
#include <QCL_PlexaExplorerHelper/MessageDispatch.h>
#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_PlexaExplorerHelper/SysOptions.h>
#include <QCL_PlexaExplorerHelper/TextHelpers.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <QCoreApplication>
#include <QString>
#include <QWidget>

#include <pugixml.hpp>

#include <algorithm>
#include <cwctype>
#include <sstream>
#include <set>

namespace wallview {

namespace {


// Runs the wall view: keeps a canvas for each open wall, feeds the canvases from resource
// notifiers and plug-in events, and takes everything down in order at the stop. Start subscribes,
// OnMainWndCreate then opens the walls the user may see, and Stop undoes both. News reaches a
// canvas either as a message posted while m_wallLock guards the map, or through a function queued
// with OnGui. The current wall has a lock of its own. The option page gathers edits until Apply
// passes them to the shared options.
bool ContainsNoCase(const std::wstring &text, const std::wstring &part)
{
    auto lower = [](std::wstring s) {
        for (auto &c : s)
            c = static_cast<wchar_t>(std::towlower(c));
        return s;
    };
    return lower(text).find(lower(part)) != std::wstring::npos;
}

// The shared texts with their English start values.
const std::pair<const wchar_t *, const wchar_t *> kTexts[] = {
    {L"IDM_STOP_BLT", L"Close"},
    {L"IDS_STR_RELEASEMDEVICE", L"Release mdevice"},
    {L"IDS_STR_MODIFY", L"Modify"},
    {L"IDS_STR_VIEW", L"View"},
    {L"IDS_STR_INPUTSIGNALPATH", L"View signal path"},
    {L"IDS_STR_CLOSEDEVICESIGNAL", L"Close device signal"},
    {L"IDS_STR_CLOSECHANNELSIGNAL", L"Close channel signal"},
    {L"IDS_SOUND", L" Sound"},
    {L"IDS_QUIET", L"Slient"},
    {L"IDS_STR_RETURNTOLAYOUT", L"Return to layout "},
    {L"IDS_STR_RELEASELAYOUT", L"Release layout"},
    {L"IDS_STR_MDEVICELAYOUT", L"Layout"},
    {L"IDS_STR_MDEVICE", L"MDevice"},
    {L"IDS_STR_INFORMATION", L"Information"},
    {L"IDS_CONFIRM", L"Confirm"},
    {L"IDS_STR_NEED_CENT_WALL",
     L"Windows of this wall need a centralised wall: open a wall driven by another processor."},
    {L"IDS_STR_CONTAINER_NOT_FULL", L"The processor's outputs do not fill the wall %s."},
    {L"IDS_STR_FULLSCREENWND", L"Are maximize the window?"},
    {L"IDS_STR_NORIGHTTOOPERUNIT", L"Sorry, you have no right to operate this unit!"},
    {L"IDS_ERROR_SOMEWNDNOTCLOSED_REASON_PRIORITY", L"(2)User priority is not allowed to operate window."},
    {L"IDS_ERROR_SOMEWNDNOTCLOSED_REASON_POS", L"(1)Window beyond controlable wall area granted to user."},
    {L"IDS_ERROR_SOMEWNDNOTCLOSED_REASON", L"Operate some windows failed, possible reasons as below:"},
    {L"IDS_STR_WNDENABLEAUDIO", L"PlayAudio"},
    {L"IDS_STR_HOTPROTECTSTATUS", L"Under thermal protection..."},
    {L"210", L"Top"},
    {L"211", L"Bottom"},
    {L"IDS_STR_WNDSTATIC", L"Static"},
    {L"IDS_STR_WNDTRANSPARENT", L"Transparent"},
    {L"IDS_STR_WNDHIDE", L"Hide"},
    {L"IDS_STR_WNDLOCKED", L"locked"},
    {L"IDS_STR_CHANNEL", L"Channel"},
    {L"IDS_ERROR_OTHERMDEVICELAYOUTEXIST", L"Layout %s will replace layout %s on this side. Continue?"},
    {L"IDS_ERROR_MDEVICELAYOUTEXIST", L"Layout %s is already docked on another side. Move it here?"},
    {L"ID_MDEVICEMENU_SIGNAL_PATH", L"View signal path"},
    {L"IDS_STR_VIEWSIGNALPATH", L"View signal path"},
    {L"IDS_STR_CHANGEPARTITIONFAILED", L"The partition cannot be changed."},
    {L"IDS_STR_PARTITIONINFO", L"Partition %s: rows %d-%d, columns %d-%d"},
    {L"IDS_STR_ANYPARTITIONWNDINTRACT", L"Some windows cross the edge of the partition."},
    {L"IDS_STR_MOVEWINDOIW", L"Move those windows"},
    {L"IDS_STR_CLOSEWINDOW", L"or close them."},
};

std::wstring g_name = L"DisplayWall View Plugin";
std::wstring g_description = L"Wall plugin for TVK6.0";
// The descriptor borrows the characters of the two strings above, so its pointers must be set
// again whenever one of them is assigned, as LoadTexts does.
PLUGIN_DATA g_descriptor{kWallViewPluginGuid, g_name.c_str(), g_description.c_str(), 1, 0};

// The events of the handler map.
const GUID *const kHandledEvents[] = {
    &EVENT_WND_OPENED,         &EVENT_WND_MOVED,          &EVENT_WND_CLOSED,
    &EVENT_WND_STYLE_CHANGED,  &EVENT_WND_REPLACED,       &EVENT_WALL_CLEARED,
    &EVENT_WND_PARAM_FILE_UPDATED, &EVENT_AUDIO_VOLUME_CHANGED, &EVENT_WALL_MODE_PREVIEW,
    &EVENT_DEVICE_EVENT,       &EVENT_GET_CURRENT_WALL,   &EVENT_QUERY_WALL_STATE,
    &EVENT_QUERY_WALLS_OF_DEVICE, &EVENT_MAIN_TAB_REMOVE,    &EVENT_DEVICE_KEYINFO,
    &EVENT_ECHO_MODE_SWITCH,   &EVENT_USE_PLAYER,         &EVENT_SIGNAL_PREVIEW_WINDOW,
    &EVENT_WALL_MENU_ADD_ITEMS, &EVENT_WALL_MENU_MODIFY_ITEMS, &EVENT_WALL_MENU_SET_SUBITEMS,
    &EVENT_SPLIT_SCREEN_ADDED, &EVENT_WALL_REGION_SET,   &EVENT_WALL_REGION_SELECT,
    &EVENT_WALL_REGION_CLEAR,  &EVENT_WALL_REGION_REFRESH, &EVENT_MDEVICE_LAYOUT_RESET,
    &EVENT_MDEVICE_LAYOUT_MODIFIED, &EVENT_MDEVICE_REMOVED_FROM_LAYOUT, &EVENT_MDEVICE_ADDED_TO_LAYOUT,
    &EVENT_AUDIO_CONTROL_CHANGED,
};

// An unchecked cast: the caller must have matched the event's GUID first, since that alone says
// which record the pointer means. Null stays null.
template <class T> T *In(MONITOR_EVENT *e) { return static_cast<T *>(e->in); }


// ---- Resource notifiers ----------------------------------------------------------------------
// Both are called on the client library's message thread: they hand over
// and return.

class CWallResNotifier : public CIResourceNotifier {
public:
    void OnMultiModify(const std::wstring &, const std::vector<std::shared_ptr<TVK_RESOURCE>> &records) override
    {
        // Null entries and records that are no walls are filtered out by OnModify.
        for (const auto &r : records)
            OnModify(L"", r);
    }
    void OnDelete(const std::wstring &, const std::shared_ptr<TVK_RESOURCE> &record) override
    {
        if (!record || record->oid.empty())
            return;
        const std::wstring id = record->oid;
        // The id alone is carried to the GUI thread, so the deleted record is not kept alive by
        // the queued call.
        CViewWallMgr::GetInstance().OnGui([id] { CViewWallMgr::GetInstance().CloseWall(id); });
    }
    void OnMove(const std::wstring &, const std::wstring &, const std::shared_ptr<TVK_RESOURCE> &) override {}
    void OnModify(const std::wstring &, const std::shared_ptr<TVK_RESOURCE> &record) override
    {
        if (!record || !dynamic_cast<BASE_WALL_RESOURCE *>(record.get()))
            return;
        // The captured shared pointer keeps the record alive until the GUI thread runs the
        // function.
        CViewWallMgr::GetInstance().OnGui([record] { CViewWallMgr::GetInstance().UpdateWall(record); });
    }
    void OnAdd(const std::wstring &, const std::shared_ptr<TVK_RESOURCE> &record) override
    {
        if (!record || !dynamic_cast<BASE_WALL_RESOURCE *>(record.get()))
            return;
        CViewWallMgr::GetInstance().OnGui([record] {
            // A user may not see every wall added: the same rule as at start.
            auto &m = CViewWallMgr::GetInstance();
            if (!m.MayShow(record->oid))
                return;
            m.OpenWall(record, true);
        });
    }
    TVK_RES_TYPE GetResourceType() override { return RT_WALL; }
};

class CSignalNotifier : public CIResourceNotifier {
public:
    void OnMultiModify(const std::wstring &, const std::vector<std::shared_ptr<TVK_RESOURCE>> &records) override
    {
        // This switch holds back batches alone; single changes and additions below go through
        // without it.
        if (IsEnableWndSignalStatus())
            CViewWallMgr::GetInstance().PostSignalsModified(records);
    }
    void OnDelete(const std::wstring &, const std::shared_ptr<TVK_RESOURCE> &record) override
    {
        CViewWallMgr::GetInstance().PostSignalDeleted(record);
    }
    void OnMove(const std::wstring &, const std::wstring &, const std::shared_ptr<TVK_RESOURCE> &) override {}
    // A signal this client had not cached yet: windows showing placeholders
    // for it resolve it now.
    void OnModify(const std::wstring &, const std::shared_ptr<TVK_RESOURCE> &record) override
    {
        // The null test belongs here because PostSignalsModified checks for an empty list, not for
        // empty entries.
        if (record)
            CViewWallMgr::GetInstance().PostSignalsModified({record});
    }
    void OnAdd(const std::wstring &, const std::shared_ptr<TVK_RESOURCE> &record) override
    {
        if (record)
            CViewWallMgr::GetInstance().PostSignalsModified({record});
    }
    TVK_RES_TYPE GetResourceType() override { return RT_SIGNAL; }
};

} // namespace

// ---- CWallThread -------------------------------------------------------------------------------

CWallThread::CWallThread(bool led, std::shared_ptr<TVK_RESOURCE> wall, bool newWall)
    : m_led(led), m_newWall(newWall), m_wall(std::move(wall))
{}

CWallThread::~CWallThread() { Destroy(false); }

void CWallThread::Create(ICanvasHost *host, QWidget *parent)
{
    // An LED wall has its own canvas: a custom grid and the LED commands.
    m_canvas = m_led ? new CTVKLedWall(m_wall, host, parent) : new CTVKWall(m_wall, host, parent);
    m_canvas->hide();
    m_canvas->SetLedLayout(m_led);
}

void CWallThread::Destroy(bool later)
{
    // There is no canvas when Create never ran, as for a wall opened without a main window.
    if (!m_canvas)
        return;
    // The worker first (its pending requests dropped, the running one given
    // a bound), then the canvas and its windows.
    m_canvas->Worker()->Stop(std::chrono::milliseconds(3000));
    m_canvas->hide();
    if (later)
        m_canvas->deleteLater(); // after the host's queued removal of its tab
    else
        delete m_canvas.data();
}

// ---- The manager ---------------------------------------------------------------------------------

CViewWallMgr::CViewWallMgr() { m_resources.SetFactory(std::make_unique<pluginkit::CWallFactory>()); }

CViewWallMgr &CViewWallMgr::GetInstance()
{
    static CViewWallMgr instance;
    return instance;
}

PLUGIN_DATA *CViewWallMgr::Descriptor() { return &g_descriptor; }

// Returns a reference into the text table, or to a static empty string for an unknown key. The
// reference is good until LoadTexts clears the table, so a text that must last longer has to be
// copied.
const std::wstring &CViewWallMgr::Text(const std::wstring &key) const
{
    static const std::wstring none;
    const auto it = m_texts.find(key);
    return it == m_texts.end() ? none : it->second;
}

void CViewWallMgr::LoadTexts()
{
    std::wstring langFolder;
    GetLangFilePath(langFolder);
    // The language file has to be loaded before the lookups that follow.
    if (!langFolder.empty())
        LoadLangDesc(langFolder, kModuleName);
    m_noSignal = getLangDesc(kModuleName, L"NoSignal");
    g_description = getLangDesc(kModuleName, L"IDS_PLUGIN_DESC");
    g_name = getLangDesc(kModuleName, L"IDS_PLUGIN_NAME");
    g_descriptor.name = g_name.c_str();
    g_descriptor.description = g_description.c_str();
    m_texts.clear();
    for (const auto &[key, fallback] : kTexts) {
        (void)fallback;
        m_texts[key] = getLangDesc(kModuleName, key);
    }
    // The layout windows show this view's texts.
    mdevice::SetTextLookup([](const std::wstring &key) { return CViewWallMgr::GetInstance().Text(key); });
}

void CViewWallMgr::SetDataFolderForTest(const std::filesystem::path &folder)
{
    // Has to be called before Start, which works out a folder of its own just when this one is
    // empty.
    m_dataFolder = folder;
    m_options.SetFolder(folder);
}

void CViewWallMgr::Subscribe(const GUID &event, MONITOR_CALLBACK callback)
{
    // A registration that failed is not noted, so Stop removes exactly those that took effect.
    if (RegisterMonitorEvent(&event, &kWallViewPluginGuid, callback, nullptr) == 0)
        m_subscribed.emplace_back(&event, callback);
}

void CViewWallMgr::Start(const EXPLORER_HOST_INFO *host)
{
    // A second start does nothing until Stop has cleared the flag.
    if (m_started)
        return;
    // The host's data is copied, so the caller's record need not outlive this call. Its main
    // window decides later whether OpenWall makes canvases.
    m_host = host ? *host : EXPLORER_HOST_INFO{};
    // Queued functions run in the thread this object belongs to, so Start must be called on the
    // GUI thread. The object has to exist before the first subscription, because OnGui drops calls
    // made without it.
    m_gui = std::make_unique<QObject>();
    if (m_dataFolder.empty()) {
        // Looking the module up by the address of one of its own functions gives the folder of
        // this library, which can differ from that of the program.
        const std::wstring folder =
            shared::win32::GetModuleDirectory(shared::win32::GetModuleHandleFromAddress(
                reinterpret_cast<const void *>(&CViewWallMgr::Descriptor)));
        if (!folder.empty()) {
            m_dataFolder = std::filesystem::path(folder) / ".displaywallview";
            m_options.SetFolder(m_dataFolder);
        }
    }
    if (!m_dataFolder.empty()) {
        // With an error code the call does not throw; a folder that cannot be made does not stop
        // the start.
        std::error_code ec;
        std::filesystem::create_directories(m_dataFolder, ec);
    }
    LoadTexts();
    CWallMenuManager::GetInstance().Init(m_dataFolder.empty() ? std::wstring() : m_dataFolder.wstring() + L"/");
    for (const GUID *e : kHandledEvents)
        Subscribe(*e, &CViewWallMgr::OnPluginEvent);
    m_wallNotifier = std::make_unique<CWallResNotifier>();
    m_signalNotifier = std::make_unique<CSignalNotifier>();
    // The registration takes raw pointers while the manager owns the notifiers, so Stop must
    // unregister them before it destroys them.
    RegisterLocalResourceINotifier(m_wallNotifier.get());
    RegisterLocalResourceINotifier(m_signalNotifier.get());
    StartEcho();
    m_started = true;
}

// Tells whether the logged-in user may see a wall. An administrator may see every one. For others
// walloption decides: 2 shows none, 1 those named by the user's wall right, and other values all.
// A user that is not found, or a record of another class, sees none.
bool CViewWallMgr::MayShow(const std::wstring &wallId) const
{
    if (IsAdmin())
        return true;
    LOGIN_INFO login;
    GetLoginInfo(&login);
    std::shared_ptr<TVK_RESOURCE> user;
    if (!FindLocalResourceByName(RT_USER, login.userName, user))
        return false;
    auto *u = dynamic_cast<BASE_USER_RESOURCE *>(user.get());
    if (!u)
        return false;
    if (u->walloption == 2)
        return false;
    if (u->walloption != 1)
        return true;
    // A right not read shows no wall added meanwhile: it is asked again at
    // the next start, and nothing shows on a guess.
    for (const auto &id : WallsOfRight(user->oid, nullptr))
        if (id == wallId)
            return true;
    return false;
}

// Collects the ids of the walls named in a user's wall right, in the order of its areas. The list
// is empty both when there is no right and when it could not be read; unread tells these apart, as
// it takes the result of the read in the second case and is 0 otherwise.
std::list<std::wstring> CViewWallMgr::WallsOfRight(const std::wstring &userId, std::uint64_t *unread)
{
    if (unread)
        *unread = 0;
    std::list<std::wstring> ids;
    std::shared_ptr<USER_RIGHT> right;
    std::uint64_t read = 0;
    const LocalLookup got = LookUpLocalUserRightByID(userId, RT_WALL, L"", right, &read);
    if (got == LocalLookup::kNotRead && unread)
        *unread = read;
    if (got != LocalLookup::kFound)
        return ids;
    // Several areas can name the same wall. Areas on walls A, B and A give the list A, B, so no
    // wall is opened twice from it.
    if (auto *w = dynamic_cast<WALL_RIGHT *>(right.get()))
        for (const auto &area : w->areas)
            if (std::find(ids.begin(), ids.end(), area.wallid) == ids.end())
                ids.push_back(area.wallid);
    return ids;
}

void CViewWallMgr::OnMainWndCreate()
{
    m_options.LoadConfig();
    std::list<std::shared_ptr<TVK_RESOURCE>> walls;
    std::uint64_t read = 0; // the walls' read, where the whole list is read
    std::uint64_t rightRead = 0; // the wall right's read, where it names the walls
    bool offerPage = true;
    if (IsAdmin()) {
        read = EnumLocalResourceByType(RT_WALL, walls);
    } else {
        LOGIN_INFO login;
        GetLoginInfo(&login);
        std::shared_ptr<TVK_RESOURCE> user;
        if (FindLocalResourceByName(RT_USER, login.userName, user)) {
            auto *u = dynamic_cast<BASE_USER_RESOURCE *>(user.get());
            const int mode = u ? u->walloption : 0;
            if (mode == 1) {
                for (const auto &id : WallsOfRight(user->oid, &rightRead)) {
                    std::shared_ptr<TVK_RESOURCE> wall;
                    // An id in the right whose wall is not found is passed over, and the rest
                    // still open.
                    if (FindLocalResourceByID(RT_WALL, id, wall) && wall)
                        walls.push_back(wall);
                }
            } else if (mode == 2) {
                // A user who may see no walls is not offered the view's option page either.
                offerPage = false;
            } else {
                read = EnumLocalResourceByType(RT_WALL, walls);
            }
        }
    }
    // These walls existed before the start and are opened as not new; the notifier passes true for
    // walls added later.
    for (const auto &w : walls)
        OpenWall(w, false);
    // Walls that could not be read open no tab: the operator is told why
    // once the main window is up, instead of a view without walls.
    // So is a wall right the master could not read: no tab is no "no wall".
    if ((read & 0xFFFFFFFFu) != 0 || rightRead != 0) {
        // The two results cannot both be set, since each branch above fills at most one. A clean
        // wall read therefore means that the failure came from the right.
        const bool right = (read & 0xFFFFFFFFu) == 0;
        const std::wstring &sentence = Text(right ? L"IDS_STR_UNREAD_WALLRIGHT" : L"IDS_STR_UNREAD_WALL");
        const std::wstring text =
            ReadFailureText(!sentence.empty() ? sentence
                            : right ? std::wstring(L"Your rights on the walls could not be read from the master: %s")
                                    : std::wstring(L"The walls could not be read from the master: %s"),
                            right ? rightRead : read);
        // Queued, so that this method finishes before the message box opens. The texts are
        // captured by value because the locals are gone by then.
        QMetaObject::invokeMethod(
            qApp,
            [text, caption = Text(L"IDS_STR_INFORMATION").empty() ? std::wstring(L"Information")
                                                                   : Text(L"IDS_STR_INFORMATION")] {
                CanvasPrompts::Instance().MessageBox(nullptr, text, caption, ui::MB_OK | ui::MB_ICONWARNING);
            },
            Qt::QueuedConnection);
    }
    if (offerPage) {
        // The page goes out as a pointer to its interface, and the removal in Stop makes the same
        // conversion, so the host gets the same address both times.
        ISysOptTabBasePage *page = &m_page;
        RaiseWallViewEvent(EVENT_SYSOPT_PAGE_ADD, page, 4);
        m_pageOffered = true;
    }
    // The toolbar events are taken on last, after the walls are open, so a press cannot ask for
    // the pane before then.
    Subscribe(EVENT_TOOLBAR_BUTTON_UP, &CViewWallMgr::OnToolbarButtonEvent);
    Subscribe(EVENT_TOOLBAR_BUTTON_DOWN, &CViewWallMgr::OnToolbarButtonEvent);
}

void CViewWallMgr::Stop()
{
    // After this no delivery reaches the plug-in's code: removal waits for
    // the deliveries in progress.
    for (const auto &[event, callback] : m_subscribed)
        RemoveMonitorEvent(event, callback);
    m_subscribed.clear();
    // The hot keys point into this library: they go before it may be unloaded.
    RemoveSupportHotKeys_Common(&CViewWallMgr::OnWallHotKey);
    // So does the option page the host's System options would call.
    if (m_pageOffered) {
        m_pageOffered = false;
        RaiseWallViewEvent(EVENT_SYSOPT_PAGE_REMOVE, static_cast<ISysOptTabBasePage *>(&m_page), 4);
    }
    // So do the drop handlers of the plug-ins that registered with this view,
    // and the layout windows' text look-up.
    CDropHandlerRegistry::Instance().Clear();
    mdevice::SetTextLookup(nullptr);
    if (m_wallNotifier)
        UnRegisterLocalResourceINotifier(m_wallNotifier.get());
    if (m_signalNotifier)
        UnRegisterLocalResourceINotifier(m_signalNotifier.get());
    // Destroyed just after both have been unregistered: the library held raw pointers to them
    // until then.
    m_wallNotifier.reset();
    m_signalNotifier.reset();
    StopEcho();
    // Comes after the subscriptions and notifiers are gone, so that no new event posts to a canvas
    // being destroyed.
    CloseAllWalls();
    CWallMenuManager::GetInstance().Uninit();
    if (m_pane) {
        delete m_pane.data();
        m_pane = nullptr;
    }
    // Hops still queued for the GUI thread go with their context object.
    m_gui.reset();
    {
        std::unique_lock<std::shared_mutex> g(m_currentLock);
        // SetCurrentWall ignores a wall that is already current. Without this, the same wall would
        // not be announced again after a new start.
        m_currentWall.clear();
    }
    m_started = false;
}

void CViewWallMgr::OnGui(std::function<void()> f)
{
    // Before Start and after Stop there is no context object, and the function is dropped.
    if (!m_gui)
        return;
    // Queued even when called on the GUI thread, so the function runs after the caller has
    // returned. It must own what it uses; references to the caller's locals would dangle.
    QMetaObject::invokeMethod(m_gui.get(), std::move(f), Qt::QueuedConnection);
}

bool CViewWallMgr::IsLedWallRecord(const std::wstring &wallId) { return CTVKWall::IsLedWallRecord(wallId); }

// Opens a tab for a wall and returns its entry. A wall already open is returned as it is, without
// a second tab, and a missing record or one that is no wall gives null.
CWallThread *CViewWallMgr::OpenWall(const std::shared_ptr<TVK_RESOURCE> &wall, bool newWall)
{
    if (!wall || !dynamic_cast<BASE_WALL_RESOURCE *>(wall.get()))
        return nullptr;
    CWallThread *thread = nullptr;
    {
        // One lock spans the search and the insertion, so two callers cannot both file the same
        // wall.
        std::unique_lock<std::shared_mutex> g(m_wallLock);
        if (auto it = m_walls.find(wall->oid); it != m_walls.end())
            return it->second.get(); // already open: keep it
        auto made = std::make_unique<CWallThread>(IsLedWallRecord(wall->oid), wall, newWall);
        // The plain pointer stays good after the move, because the map takes over the owner and
        // the object itself stays in place.
        thread = made.get();
        m_walls.emplace(wall->oid, std::move(made));
    }
    // Without a main frame there is nowhere to show the canvas: the wall stays
    // filed without a tab until it is closed.
    if (!m_host.mainWnd)
        return thread;
    // Made after the lock is released. The canvas gets this manager as its host, and a call back
    // into Canvas while the lock is held exclusively would block for good.
    thread->Create(this, m_host.mainWnd);
    thread->Canvas()->Start();
    PANE_INFO info;
    info.widget = thread->Canvas();
    info.placement = kPaneMainTab;
    info.paneKey = 0;
    info.options[L"NewWall"] = newWall ? L"true" : L"false";
    RaiseWallViewEvent(EVENT_PANE_ADD, &info, static_cast<std::int32_t>(sizeof info));
    return thread;
}

void CViewWallMgr::CloseWall(const std::wstring &wallId)
{
    std::unique_ptr<CWallThread> thread;
    // Becomes true just when this call took out the last wall; closing an id that is not open does
    // not tell the pane anything.
    bool empty = false;
    {
        std::unique_lock<std::shared_mutex> g(m_wallLock);
        auto it = m_walls.find(wallId);
        if (it != m_walls.end()) {
            // The entry is moved out under the lock and destroyed after it. Destroy may wait up to
            // three seconds for the worker, and threads posting to other walls would be held up
            // meanwhile.
            thread = std::move(it->second);
            m_walls.erase(it);
            empty = m_walls.empty();
        }
    }
    if (empty)
        PostCurrentWallToPane(L"");
    if (!thread)
        return;
    if (CTVKWall *canvas = thread->Canvas()) {
        // The host is told to drop the tab while the widget still exists.
        PANE_INFO info;
        info.widget = canvas;
        RaiseWallViewEvent(EVENT_PANE_DELETE, &info, static_cast<std::int32_t>(sizeof info));
    }
    thread->Destroy(true);
}

// Passes a changed wall record on to its canvas. A wall that is not open, or has no canvas, is
// ignored.
void CViewWallMgr::UpdateWall(const std::shared_ptr<TVK_RESOURCE> &wall)
{
    if (!wall)
        return;
    bool reopen = false;
    {
        std::shared_lock<std::shared_mutex> g(m_wallLock);
        auto it = m_walls.find(wall->oid);
        if (it == m_walls.end() || !it->second->Canvas())
            return;
        // LED walls and other walls use different canvas classes, so a wall that changed its kind
        // cannot be updated in place and has to be closed and opened again.
        if (!wall->oid.empty() && IsLedWallRecord(wall->oid) != it->second->Led()) {
            // Just noted here and done after the block: CloseWall takes the same lock exclusively,
            // and calling it now would deadlock.
            reopen = true;
        } else {
            // The canvas gets a new header with id, type and name, not the full record. Ownership
            // passes with the message.
            auto header = std::make_unique<TVK_RESOURCE>(wall->oid, wall->type, wall->name, 0);
            header->order = -1;
            PostOwned(it->second->Canvas(), WM_WALL_MODIFIED, std::move(header));
        }
    }
    if (reopen) {
        CloseWall(wall->oid);
        OpenWall(wall, false);
    }
}

void CViewWallMgr::CloseAllWalls()
{
    std::map<std::wstring, std::unique_ptr<CWallThread>> walls;
    {
        std::unique_lock<std::shared_mutex> g(m_wallLock);
        // After the swap other threads find an empty map, so nothing is posted to these canvases
        // while they are taken down without the lock.
        walls.swap(m_walls);
    }
    for (auto &[id, thread] : walls) {
        (void)id;
        if (CTVKWall *canvas = thread->Canvas()) {
            PANE_INFO info;
            info.widget = canvas;
            RaiseWallViewEvent(EVENT_PANE_DELETE, &info, static_cast<std::int32_t>(sizeof info));
        }
        // Synchronously: the library may be unloaded right after.
        thread->Destroy(false);
    }
}

std::list<std::wstring> CViewWallMgr::OpenWallIds() const
{
    std::shared_lock<std::shared_mutex> g(m_wallLock);
    std::list<std::wstring> ids;
    // The ids come in the order of the map, sorted by text and not by when the walls were opened.
    for (const auto &[id, t] : m_walls)
        ids.push_back(id);
    return ids;
}

// Gives the canvas of an open wall, or null. The lock ends with the call, so the pointer is to be
// used on the GUI thread, where canvases are deleted; the event handlers below call this inside
// OnGui for that reason.
CTVKWall *CViewWallMgr::Canvas(const std::wstring &wallId) const
{
    std::shared_lock<std::shared_mutex> g(m_wallLock);
    auto it = m_walls.find(wallId);
    return it == m_walls.end() ? nullptr : it->second->Canvas();
}

// Finds the first open canvas that does not need a central wall, going by the order of the
// resource list and not by the sorted map. unread receives the result of a failed list read, and 0
// otherwise, so a null answer can be told from a list that was not read.
CTVKWall *CViewWallMgr::GetFirstWallCanvas(std::uint64_t *unread) const
{
    std::list<std::shared_ptr<TVK_RESOURCE>> walls;
    const std::uint64_t read = EnumLocalResourceByType(RT_WALL, walls);
    if (unread)
        *unread = (read & 0xFFFFFFFFu) != 0 ? read : 0;
    // Taken after the list has been read, so the lock is not held during that read.
    std::shared_lock<std::shared_mutex> g(m_wallLock);
    for (const auto &wall : walls) {
        if (!wall)
            continue;
        const auto it = m_walls.find(wall->oid);
        if (it == m_walls.end())
            continue;
        if (CTVKWall *canvas = it->second->Canvas(); canvas && !canvas->NeedsCentralWall())
            return canvas;
    }
    return nullptr;
}

// ---- Current wall ----------------------------------------------------------------------------------

void CViewWallMgr::PostCurrentWallToPane(const std::wstring &id)
{
    // Without a pane the id is dropped; ShowPluginPane sends the current wall once it has made
    // one.
    if (QWidget *pane = m_pane.data())
        PostOwned(pane, WM_CURRENT_WALL, std::make_unique<std::wstring>(id), true);
}

void CViewWallMgr::SetCurrentWall(const std::wstring &wallId)
{
    {
        std::unique_lock<std::shared_mutex> g(m_currentLock);
        // Ids are compared without regard to case. Setting the same wall again raises no event.
        if (IsSameTextNoCase(m_currentWall, wallId))
            return;
        m_currentWall = wallId;
    }
    // The lock is already released here. A receiver of the event may ask for the current wall, and
    // taking the lock again on the same thread would deadlock.
    PostCurrentWallToPane(wallId);
    std::wstring copy = wallId;
    RaiseWallViewEvent(EVENT_CURRENT_WALL_CHANGED, const_cast<wchar_t *>(copy.c_str()), static_cast<std::int32_t>(copy.size()));
}

std::wstring CViewWallMgr::CurrentWall() const
{
    std::shared_lock<std::shared_mutex> g(m_currentLock);
    return m_currentWall;
}

// Adds to out the open walls that use a processor or a display unit. The list is not cleared
// first, and other device types add nothing.
void CViewWallMgr::FindWallsOfDevice(const DEVICE_WALL_QUERY &query, std::list<std::wstring> &out) const
{
    if (query.type != RT_PROCESSOR && query.type != RT_CUBE)
        return;
    // Read before the wall lock is taken, so this method does not hold both locks at once.
    const std::wstring current = CurrentWall();
    std::shared_lock<std::shared_mutex> g(m_wallLock);
    for (const auto &[id, thread] : m_walls) {
        (void)thread;
        std::shared_ptr<TVK_RESOURCE> r;
        // The full record is needed for the processors and units bound to the wall. A wall whose
        // details are not found is skipped.
        if (!FindLocalResourceDetailByID(RT_WALL, id, r))
            continue;
        auto *wall = dynamic_cast<WALL_RESOURCE *>(r.get());
        if (!wall)
            continue;
        bool match = false;
        if (query.type == RT_PROCESSOR) {
            for (const auto &p : wall->pro)
                match = match || IsSameTextNoCase(p.oid, query.deviceId);
            // When no processor has the asked id, part of a model name is enough. An empty model
            // must be kept out, because ContainsNoCase finds an empty text in every string.
            if (!match && !query.model.empty())
                for (const auto &p : wall->pro) {
                    std::shared_ptr<TVK_RESOURCE> proc;
                    if (FindLocalResourceByID(RT_PROCESSOR, p.oid, proc))
                        if (auto *pr = dynamic_cast<BASE_PROCESSOR_RESOURCE *>(proc.get()))
                            match = match || ContainsNoCase(pr->model, query.model);
                }
        } else {
            for (const auto &u : wall->lsp)
                match = match || IsSameTextNoCase(u.oid, query.deviceId);
        }
        if (!match)
            continue;
        // The current wall goes to the front. If A, B and C match and B is current, an empty list
        // becomes B, A, C.
        if (IsSameTextNoCase(id, current))
            out.push_front(id);
        else
            out.push_back(id);
    }
}

// ---- Posting ------------------------------------------------------------------------------------------

namespace {
// Gives the wall id of a window record, or null for other kinds of record, which PostWindowsByWall
// then leaves out. The pointer leads into the record and is good as long as that is.
const std::wstring *WallIdOf(const TVKMSG &m)
{
    if (auto *w = dynamic_cast<const MSG_WND *>(&m))
        return &w->oid;
    if (auto *o = dynamic_cast<const MSG_OPEN_WND *>(&m))
        return &o->oid;
    if (auto *c = dynamic_cast<const MSG_CLEAR_WND *>(&m))
        return &c->oid;
    return nullptr;
}
} // namespace

// Sorts the records by wall and posts one message to each canvas concerned. Records for A, B and A
// become two messages, the one for A holding both of its records in their first order.
void CViewWallMgr::PostWindowsByWall(unsigned message, const TVKMSG_LIST &list)
{
    std::map<std::wstring, std::unique_ptr<TVKMSG_LIST>> byWall;
    for (const auto &record : list) {
        if (!record)
            continue;
        const std::wstring *id = WallIdOf(*record);
        if (!id)
            continue;
        auto &entry = byWall[*id];
        if (!entry)
            entry = std::make_unique<TVKMSG_LIST>();
        entry->push_back(record);
    }
    std::shared_lock<std::shared_mutex> g(m_wallLock);
    for (auto &[id, records] : byWall) {
        // A record with an empty wall id is meant for all open walls and is handled below this
        // block.
        if (!id.empty()) {
            auto it = m_walls.find(id);
            if (it != m_walls.end() && it->second->Canvas())
                PostOwned(it->second->Canvas(), message, std::move(records));
            continue;
        }
        // Each message owns its list, so each canvas gets a copy of its own.
        for (const auto &[wallId, thread] : m_walls)
            if (!wallId.empty() && thread->Canvas())
                PostOwned(thread->Canvas(), message, std::make_unique<TVKMSG_LIST>(*records));
    }
    // Records of walls that are not open go with byWall.
}

void CViewWallMgr::PostModePreview(const MSG_WALL_MODE_PREVIEW &msg)
{
    std::shared_lock<std::shared_mutex> g(m_wallLock);
    auto it = m_walls.find(msg.wallid);
    if (it == m_walls.end() || !it->second->Canvas())
        return;
    // The event's record belongs to the sender, and the canvas reads the message later, so a copy
    // is posted.
    auto copy = std::make_unique<MSG_WALL_MODE_PREVIEW>();
    copy->wallid = msg.wallid;
    copy->flag = msg.flag;
    PostOwned(it->second->Canvas(), WM_MODE_PREVIEW, std::move(copy));
}

void CViewWallMgr::PostDeviceEvent(const std::shared_ptr<STU_EVENT_INFO> &info)
{
    if (!info)
        return;
    // Events about a wall pass with any code; those of other resources pass just with one of these
    // four. The rest are dropped before the lock is taken.
    const std::uint32_t code = info->code;
    if (info->type != RT_WALL && code != 49 && code != 50 && code != 136 && code != 137)
        return;
    std::shared_lock<std::shared_mutex> g(m_wallLock);
    for (const auto &[id, thread] : m_walls)
        if (thread->Canvas())
            PostOwned(thread->Canvas(), WM_DEVICE_EVENT, std::make_unique<std::shared_ptr<STU_EVENT_INFO>>(info), true);
}

void CViewWallMgr::PostSignalsModified(const std::vector<TVK_RESOURCE_PTR> &records)
{
    if (records.empty())
        return;
    // The records are copied once into a constant vector that all messages share, so more open
    // walls do not mean more copies.
    SignalBatch batch = std::make_shared<const std::vector<TVK_RESOURCE_PTR>>(records);
    std::shared_lock<std::shared_mutex> g(m_wallLock);
    for (const auto &[id, thread] : m_walls)
        if (thread->Canvas())
            PostOwned(thread->Canvas(), WM_SIGNALS_MODIFIED, std::make_unique<SignalBatch>(batch));
}

void CViewWallMgr::PostSignalDeleted(const TVK_RESOURCE_PTR &record)
{
    if (!record)
        return;
    // One holder is shared by all canvases; each message owns just a pointer to it.
    SignalHolder holder = std::make_shared<TVK_RESOURCE_PTR>(record);
    std::shared_lock<std::shared_mutex> g(m_wallLock);
    for (const auto &[id, thread] : m_walls)
        if (thread->Canvas())
            PostOwned(thread->Canvas(), WM_SIGNAL_DELETED, std::make_unique<SignalHolder>(holder));
}

void CViewWallMgr::NotifyOptionsChanged()
{
    std::shared_lock<std::shared_mutex> g(m_wallLock);
    for (const auto &[id, thread] : m_walls)
        if (thread->Canvas())
            PostPlain(thread->Canvas(), WM_OPTIONS_CHANGED);
}

// ---- Event handlers ----------------------------------------------------------------------------

void CViewWallMgr::OnPluginEvent(MONITOR_EVENT *event, void *)
{
    if (!event || !event->event)
        return;
    GetInstance().Handle(event);
}

// Hands an event to the first group that knows it: echo, window changes, menu items, canvas views,
// and then the single events below. It may run outside the GUI thread, so it posts to canvases or
// queues functions. Queries fill e->out before it returns, because the sender reads the answer
// then.
void CViewWallMgr::Handle(MONITOR_EVENT *e)
{
    const GUID &g = *e->event;
    if (HandleEchoEvent(e))
        return;
    // A new window event needs a line here and one in kHandledEvents; without the second it is not
    // subscribed and does not arrive.
    static const std::pair<const GUID *, unsigned> kWindowEvents[] = {
        {&EVENT_WND_OPENED, WM_WNDS_OPENED},          {&EVENT_WND_MOVED, WM_WNDS_MOVED},
        {&EVENT_WND_CLOSED, WM_WNDS_CLOSED},          {&EVENT_WND_STYLE_CHANGED, WM_WNDS_STYLE_CHANGED},
        {&EVENT_WND_REPLACED, WM_WNDS_REPLACED},      {&EVENT_WALL_CLEARED, WM_WALL_CLEARED},
        {&EVENT_WND_PARAM_FILE_UPDATED, WM_WND_PARAM_FILE}, {&EVENT_AUDIO_VOLUME_CHANGED, WM_AUDIO_VOLUME},
    };
    for (const auto &[event, message] : kWindowEvents)
        if (IsEqualGUID(g, *event)) {
            // An event without a list is dropped, yet counts as handled and is not tried further
            // down.
            if (const auto *list = In<TVKMSG_LIST>(e))
                PostWindowsByWall(message, *list);
            return;
        }
    // Other plug-ins' menu items: the sender owns them (the nil GUID when
    // the event names none).
    using MenuRequest = void (CXmlMenuManger::*)(const GUID &, const MENU_ITEMS_PARAM *);
    static const std::pair<const GUID *, MenuRequest> kMenuEvents[] = {
        {&EVENT_WALL_MENU_ADD_ITEMS, &CXmlMenuManger::AddItems},
        {&EVENT_WALL_MENU_MODIFY_ITEMS, &CXmlMenuManger::ModifyItems},
        {&EVENT_WALL_MENU_SET_SUBITEMS, &CXmlMenuManger::RemoveItems},
    };
    for (const auto &[event, request] : kMenuEvents)
        if (IsEqualGUID(g, *event)) {
            static constexpr GUID kNil{};
            if (const auto *param = In<MENU_ITEMS_PARAM>(e))
                (CWallMenuManager::GetInstance().*request)(e->sender ? *e->sender : kNil, param);
            return;
        }
    if (HandleCanvasViewEvent(e))
        return;
    if (IsEqualGUID(g, EVENT_WALL_MODE_PREVIEW)) {
        if (const auto *m = In<MSG_WALL_MODE_PREVIEW>(e))
            PostModePreview(*m);
    } else if (IsEqualGUID(g, EVENT_DEVICE_EVENT)) {
        if (const auto *info = In<std::shared_ptr<STU_EVENT_INFO>>(e))
            PostDeviceEvent(*info);
    } else if (IsEqualGUID(g, EVENT_GET_CURRENT_WALL)) {
        if (auto *out = static_cast<std::wstring *>(e->out))
            *out = CurrentWall();
    } else if (IsEqualGUID(g, EVENT_QUERY_WALL_STATE)) {
        const auto *id = In<std::wstring>(e);
        auto *out = static_cast<std::int32_t *>(e->out);
        if (!id || !out)
            return;
        // Held while the canvas is asked, so the wall cannot be taken out of the map meanwhile. A
        // wall that is not open, or has no canvas, answers 0.
        std::shared_lock<std::shared_mutex> lock(m_wallLock);
        auto it = m_walls.find(*id);
        *out = it != m_walls.end() && it->second->Canvas() ? it->second->Canvas()->WallStateFlag() : 0;
    } else if (IsEqualGUID(g, EVENT_DEVICE_KEYINFO)) {
        // A shorter record is no registration (the size tells it apart).
        if (const auto *k = In<DEVICE_KEYINFO>(e); k && e->inSize == static_cast<std::int32_t>(sizeof(DEVICE_KEYINFO)))
            CDropHandlerRegistry::Instance().Set(k->format, k->handler);
    } else if (IsEqualGUID(g, EVENT_QUERY_WALLS_OF_DEVICE)) {
        const auto *q = In<DEVICE_WALL_QUERY>(e);
        auto *out = static_cast<std::list<std::wstring> *>(e->out);
        if (q && out)
            FindWallsOfDevice(*q, *out);
    }
}

// Handles the events that change what a canvas shows. True means the event belongs here, even if
// its record was missing or of the wrong size; false lets Handle go on looking.
bool CViewWallMgr::HandleCanvasViewEvent(MONITOR_EVENT *e)
{
    const GUID &g = *e->event;
    // The records live only during the call: each hop to the GUI thread
    // takes a copy.
    if (IsEqualGUID(g, EVENT_MAIN_TAB_REMOVE)) {
        const auto *r = In<TVK_RESOURCE>(e);
        if (!r)
            return true;
        // Either the type or the class marks a wall. This has to be settled now, since the copy
        // made next is a plain header that has lost the class.
        const bool wall = r->type == RT_WALL || dynamic_cast<const BASE_WALL_RESOURCE *>(r);
        auto copy = std::make_shared<TVK_RESOURCE>(r->oid, r->type, r->name, 0);
        OnGui([this, copy, wall] {
            // A wall returns from the multi-device view; another record is
            // shown on the current wall.
            if (CTVKWall *c = Canvas(wall ? copy->oid : CurrentWall()))
                c->ShowMDevice(wall ? nullptr : copy.get());
        });
        return true;
    }
    if (IsEqualGUID(g, EVENT_SPLIT_SCREEN_ADDED)) {
        const auto *m = In<MSG_ADD_SPLITSCEEN>(e);
        if (!m || !m->desc)
            return true;
        SplitScreenData d;
        d.topHeight = m->desc->topHeightDisable;
        d.leftWidth = m->desc->leftWidthDisable;
        d.rightWidth = m->desc->rightWidthDisable;
        d.regions = m->desc->areas;
        const std::wstring wallId = m->desc->wallid;
        OnGui([this, d, wallId] {
            // An empty wall id applies the areas to all canvases, while an id that is not open
            // changes nothing.
            if (wallId.empty())
                ForEachCanvas([&](CTVKWall *c) { c->ApplySplitScreenCustomData(d); });
            else if (CTVKWall *c = Canvas(wallId))
                c->ApplySplitScreenCustomData(d);
        });
        return true;
    }
    const GUID *const layoutEvents[] = {&EVENT_MDEVICE_LAYOUT_RESET, &EVENT_MDEVICE_LAYOUT_MODIFIED,
                                        &EVENT_MDEVICE_REMOVED_FROM_LAYOUT, &EVENT_MDEVICE_ADDED_TO_LAYOUT};
    // The matching address is captured by the queued function, which compares pointers and not
    // GUID contents. That works because the array holds the addresses of the same global
    // constants.
    for (const GUID *layoutEvent : layoutEvents) {
        if (!IsEqualGUID(g, *layoutEvent))
            continue;
        const auto *l = In<MDEVICE_LAYOUT_RESOURCE>(e);
        // The size has to fit the record exactly, since the whole of it is copied next.
        if (!l || l->oid.empty() || e->inSize != static_cast<std::int32_t>(sizeof(MDEVICE_LAYOUT_RESOURCE)))
            return true;
        auto copy = std::make_shared<MDEVICE_LAYOUT_RESOURCE>(*l);
        OnGui([this, copy, layoutEvent] {
            ForEachCanvas([&](CTVKWall *c) {
                // A reset goes to all canvases; the other three events reach just those with a
                // panel for this layout.
                if (layoutEvent == &EVENT_MDEVICE_LAYOUT_RESET) {
                    // The canvas empties the panel as for the panel's own request.
                    QCoreApplication::postEvent(c, new MDeviceLayoutReleaseEvent(copy->oid));
                    return;
                }
                auto panel = c->FindPanelByLayout(copy.get());
                if (!panel)
                    return;
                if (layoutEvent == &EVENT_MDEVICE_LAYOUT_MODIFIED) {
                    panel->RefreshMDeviceLayoutRes(copy.get());
                } else if (layoutEvent == &EVENT_MDEVICE_REMOVED_FROM_LAYOUT) {
                    panel->OnDelMDeviceFromLayout(copy.get());
                } else {
                    // The panel keeps the windows it knows while the device joins.
                    std::list<std::shared_ptr<TVK_WINDOW>> windows;
                    // The windows are read from the panel first and given back to it, so that they
                    // are in place before the device is added.
                    panel->GetLayoutWindowList(windows);
                    panel->InitWindowList(panel->WindowsByChannel(), windows);
                    panel->OnAddMDeviceToLayout(copy.get());
                }
            });
        });
        return true;
    }
    if (IsEqualGUID(g, EVENT_AUDIO_CONTROL_CHANGED)) {
        // The host's audio bar: the named wall's window takes the value.
        const auto *c = In<AUDIO_CONTROL_CHANGE>(e);
        if (!c || e->inSize != static_cast<std::int32_t>(sizeof(AUDIO_CONTROL_CHANGE)))
            return true;
        // The change is captured by value. A wall or window closed before the function runs is
        // passed over.
        OnGui([this, change = *c] {
            if (CTVKWall *canvas = Canvas(change.wallId))
                if (CTVKWnd *wnd = canvas->FindWnd(static_cast<std::uint32_t>(change.windowId)))
                    wnd->SetAudioOutput(change.kind, change.value);
        });
        return true;
    }
    if (IsEqualGUID(g, EVENT_WALL_REGION_SET)) {
        const auto *p = In<WALL_PARTITION_INFO>(e);
        if (!p || e->inSize != static_cast<std::int32_t>(sizeof(WALL_PARTITION_INFO)))
            return true;
        OnGui([this, partition = *p] {
            if (CTVKWall *c = Canvas(partition.wallId))
                c->EnterPartition(partition);
        });
        return true;
    }
    if (IsEqualGUID(g, EVENT_WALL_REGION_SELECT)) {
        const auto *l = In<WALL_PARTITION_LIST>(e);
        if (!l || e->inSize != static_cast<std::int32_t>(sizeof(WALL_PARTITION_LIST)))
            return true;
        // The current wall is read when the function runs, so a switch made in between is
        // respected.
        OnGui([this, list = *l] {
            if (CTVKWall *c = Canvas(CurrentWall()))
                c->UpdatePartition(list);
        });
        return true;
    }
    if (IsEqualGUID(g, EVENT_WALL_REGION_CLEAR)) {
        OnGui([this] {
            if (CTVKWall *c = Canvas(CurrentWall()))
                c->LeavePartition();
        });
        return true;
    }
    if (IsEqualGUID(g, EVENT_WALL_REGION_REFRESH)) {
        OnGui([this] {
            CTVKWall *c = Canvas(CurrentWall());
            if (!c || !c->DesktopMode() || !c->PartitionMode())
                return;
            // The desktop settles first; the canvas may be gone by then.
            QPointer<CTVKWall> canvas(c);
            // With the canvas as context, Qt drops the timer call if the canvas is destroyed. The
            // partition is read when the timer fires, so a change within the 300 ms is kept.
            QTimer::singleShot(300, c, [canvas] {
                if (canvas)
                    canvas->EnterPartition(canvas->Partition());
            });
        });
        return true;
    }
    return false;
}

void CViewWallMgr::OnToolbarButtonEvent(MONITOR_EVENT *event, void *)
{
    if (!event || !event->event)
        return;
    // The two events differ just in what they ask for: down shows the pane and up hides it.
    const bool down = IsEqualGUID(*event->event, EVENT_TOOLBAR_BUTTON_DOWN);
    if (!down && !IsEqualGUID(*event->event, EVENT_TOOLBAR_BUTTON_UP))
        return;
    const auto *id = static_cast<const std::wstring *>(event->in);
    if (!id)
        return;
    std::wstring own;
    ConvertUuidToTString(kWallViewPluginGuid, own);
    // Other plug-ins' buttons raise the same events; the id tells whether this one is meant.
    if (*id != own)
        return;
    GetInstance().ShowPluginPane(down);
}

// Shows or hides the pane, which is made at the first request to show it. A request to hide before
// that does nothing.
void CViewWallMgr::ShowPluginPane(bool show)
{
    if (m_pane) {
        m_pane->setVisible(show);
        return;
    }
    if (!show)
        return;
    auto *pane = new CDlgDesktopPorM(nullptr);
    m_pane = pane;
    PANE_INFO info;
    info.widget = pane;
    info.placement = kPaneRight;
    info.paneKey = kPluginPaneKey;
    RaiseWallViewEvent(EVENT_PANE_ADD, &info, static_cast<std::int32_t>(sizeof info));
    // The new pane has missed earlier changes of the current wall, so it is told now. This works
    // just after m_pane has been set, since the posting goes through it.
    PostCurrentWallToPane(CurrentWall());
}

// ---- Option page --------------------------------------------------------------------------------------

std::function<void(const std::wstring &)> &CWallViewOptPage::MessageSink()
{
    // Kept in a replaceable function and returned by reference, so a caller can catch the message
    // instead of opening a box.
    static std::function<void(const std::wstring &)> sink = [](const std::wstring &text) {
        CSUIMsgBox(text.c_str(), CViewWallMgr::GetInstance().Text(L"IDS_STR_INFORMATION").c_str(), 0);
    };
    return sink;
}

void CWallViewOptPage::Reset()
{
    // Edits not yet applied are dropped first; GetValue would otherwise go on showing them in
    // place of the restored values.
    m_pending.clear();
    CViewWallMgr::GetInstance().MutableOptions().RestoreSnapshot();
    CViewWallMgr::GetInstance().NotifyOptionsChanged();
}

std::int32_t CWallViewOptPage::SetValue(const wchar_t *key, const wchar_t *value)
{
    // An unknown key changes nothing.
    if (!key || !value || !CViewWallMgr::GetInstance().Options().Has(key))
        return 1;
    // Just noted here: the options stay as they are until Apply. A later value for the same key
    // replaces the earlier one, and the answer is 1 for an unknown key too.
    m_pending[key] = value;
    return 1;
}

std::int32_t CWallViewOptPage::Apply()
{
    auto &options = CViewWallMgr::GetInstance().MutableOptions();
    std::map<std::wstring, std::wstring> values;
    // The swap empties the page's pending edits, also when a colour is refused below.
    values.swap(m_pending);
    // Colours are decimal numbers: a text that is none is refused with the
    // page's own message and changes nothing.
    for (const auto &[key, value] : values) {
        // A search limited to position 0 tests for the prefix. The value -1 and keys without a
        // colour prefix are not checked.
        if (value == L"-1" || (key.rfind(L"WallColor_", 0) != 0 && key.rfind(L"WndColor_", 0) != 0))
            continue;
        // For a colour key 255 passes, while an empty text, 0xFF or #FF0000 is refused.
        const bool digits = !value.empty() && std::all_of(value.begin(), value.end(), [](wchar_t c) {
            return c >= L'0' && c <= L'9';
        });
        if (!digits) {
            MessageSink()(L"Invalid colour value for " + key);
            return 0;
        }
    }
    // Auxiliary keys go through SetValue so two never share a combination.
    for (const auto &[key, value] : values)
        if (key.rfind(kWndKeyPrefix, 0) == 0)
            options.SetValue(key, value);
    options.ApplyValues(values);
    CViewWallMgr::GetInstance().NotifyOptionsChanged();
    return 1;
}

// Reads an edit not yet applied before the stored option, so the page shows what was just entered.
// A null key is asked of the options as an empty one.
std::wstring &CWallViewOptPage::GetValue(std::wstring &out, const wchar_t *key)
{
    if (key)
        if (auto it = m_pending.find(key); it != m_pending.end())
            return out = it->second;
    return CViewWallMgr::GetInstance().Options().GetValue(out, key ? key : L"");
}

std::wstring &CWallViewOptPage::GetTitle(std::wstring &out)
{
    out = getLangDesc(kModuleName, L"ID_DISPALYWALLVIEW_PAGE");
    if (out.empty())
        out = L"Wall view";
    return out;
}

std::wstring &CWallViewOptPage::GetXmlUI(std::wstring &out)
{
    CViewWallMgr::GetInstance().MutableOptions().GetXmlUI(out);
    // The names are translated in the text handed out, not in the stored options.
    out = LocaliseOptionNames(out, [](const std::wstring &key) { return getLangDesc(kModuleName, key); });
    return out;
}

std::wstring LocaliseOptionNames(const std::wstring &xml, const std::function<std::wstring(const std::wstring &)> &text)
{
    // The option file's names are its maker's words: what the page shows is
    // each entry's text in the interface's language ("IDS_OPT_" and its oid),
    // the file's own name where the language has none. Values stay.
    const QByteArray utf8 = QString::fromStdWString(xml).toUtf8();
    // pugixml reads UTF-8 here, so the wide text is converted once on the way in and once on the
    // way out.
    pugi::xml_document doc;
    // A text that does not parse is returned as it came.
    if (!doc.load_buffer(utf8.constData(), static_cast<std::size_t>(utf8.size())))
        return xml;
    bool changed = false;
    // Picks the elements at any depth that carry both attributes. One with oid Foo is looked up as
    // IDS_OPT_Foo.
    for (pugi::xpath_node found : doc.select_nodes("//*[@oid and @name]")) {
        pugi::xml_node node = found.node();
        const std::wstring oid = QString::fromUtf8(node.attribute("oid").value()).toStdWString();
        if (oid.empty())
            continue;
        const std::wstring localised = text(L"IDS_OPT_" + oid);
        if (localised.empty())
            continue;
        node.attribute("name").set_value(QString::fromStdWString(localised).toUtf8().constData());
        changed = true;
    }
    // With nothing replaced, the input is returned character for character and is not written
    // anew.
    if (!changed)
        return xml;
    std::ostringstream written;
    // Written without indentation and without an XML declaration.
    doc.save(written, "", pugi::format_raw | pugi::format_no_declaration);
    return QString::fromUtf8(written.str().c_str()).toStdWString();
}

// ---- Hot keys ------------------------------------------------------------------------------

void CViewWallMgr::RegisterHotKeys()
{
    for (std::uint32_t key : {0x45u, 0x65u, 0x25u, 0x27u, 0x54u, 0x74u}) {
        COMMON_HOTKEY hotKey;
        // OnWallHotKey turns away any other modifier value, so the two places have to be changed
        // together.
        hotKey.modifier = 0x11;
        hotKey.key = key;
        hotKey.callback = &CViewWallMgr::OnWallHotKey;
        RegisterSupportHotKey_Common(&hotKey);
    }
}

// Passes a hot key to the canvas of the current wall. It does nothing when there is no current
// wall, or when that wall is not open or has no canvas.
void CViewWallMgr::OnWallHotKey(std::uint32_t modifier, std::uint32_t key)
{
    if (modifier != 0x11)
        return;
    CViewWallMgr &mgr = GetInstance();
    const std::wstring wallId = mgr.CurrentWall();
    if (wallId.empty())
        return;
    // Filled under the lock and used after it. The guarded pointer turns null if the canvas is
    // deleted, where a plain one would dangle.
    QPointer<CTVKWall> canvas;
    {
        std::shared_lock<std::shared_mutex> g(mgr.m_wallLock);
        const auto it = mgr.m_walls.find(wallId);
        if (it != mgr.m_walls.end())
            canvas = it->second->Canvas();
    }
    if (!canvas)
        return;
    // Queued on the canvas, so the key is handled in the canvas's own thread after this callback
    // has returned.
    QMetaObject::invokeMethod(
        canvas.data(), [canvas, modifier, key] {
            if (canvas)
                canvas->HandleHotKey(modifier, key);
        },
        Qt::QueuedConnection);
}

} // namespace wallview
