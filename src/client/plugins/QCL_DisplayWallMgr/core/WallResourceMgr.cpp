// The wall resource manager (see WallResourceMgr.h).
#include "WallResourceMgr.h"

#include <QCL_PluginKit/ClientSettings.h>
#include <QCL_PluginKit/ResourceUses.h>

#include "StartPageDlg.h"
#include "WallMgrModule.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/Format.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_SoftwareUI/Types.h>
#include <QCL_XmlMenu/XmlMenu.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/CtrlString.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/MD5Maker.h>
#include <QSV_CommonHelper/ServiceAuth.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <plexa_os/NaturalCompare.h>
#include <plexa_os/Paths.h>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QUrl>

#include <algorithm>
#include <cwctype>
#include <system_error>

namespace wallmgr {

namespace {

// The one manager: GetInstance makes it on demand, Destroy clears and deletes it, and Instance
// hands it out as it is, null included. The static menu callbacks reach the object through it.
CWallResourceMgr *g_manager = nullptr;

// The text goes in as an argument of the "{}" format, so braces inside a wall name or an id are
// printed and not parsed. The line logged is the one in here, so `what` has to tell the caller.
void Log(const wchar_t *what, const std::wstring &text)
{
    LogHelper::GetInstance()->Info(what, __LINE__, L"{}", text);
}

// A window message whose wall-id text belongs to the event.
class WallIdMessage : public ui::WindowMessageEvent {
public:
    // wParam is set in the body because the base is built before m_id exists. The event owns the
    // text and Qt deletes a posted event after delivery, so a receiver must copy the id while it
    // handles the message and not keep the pointer.
    WallIdMessage(unsigned message, std::wstring id)
        : ui::WindowMessageEvent(message, 0, 0), m_id(std::make_unique<std::wstring>(std::move(id)))
    {
        wParam = reinterpret_cast<std::uintptr_t>(m_id.get());
    }

private:
    std::unique_ptr<std::wstring> m_id;
};

// Sets the wait cursor while it lives.
class WaitCursor {
public:
    // Qt stacks override cursors, so each set needs exactly one restore. Tying the pair to a scope
    // keeps it balanced on early returns too. Waits that outlast a function are counted in
    // m_waitCursors instead.
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

// The event only borrows: it points at the caller's param, which points at the caller's item
// array, whose entries point at the caller's strings. All three must stay alive and unmoved until
// this returns.
void RaiseMenuRequest(const GUID &event, const MENU_ITEMS_PARAM &param)
{
    MONITOR_EVENT e;
    e.event = &event;
    e.sender = &kWallMgrPluginGuid;
    e.in = const_cast<MENU_ITEMS_PARAM *>(&param);
    e.inSize = sizeof(MENU_ITEMS_PARAM);
    InvokeTVKEvent(&e); // fire and forget
}

// Walls with an order value first, by it; then by name in natural order.
bool WallBefore(const std::shared_ptr<TVK_RESOURCE> &a, const std::shared_ptr<TVK_RESOURCE> &b)
{
    // An order of -1 means none was given. Orders 2 and 1 with two unordered walls "Wall 10" and
    // "Wall 2" sort as 1, 2, "Wall 2", "Wall 10". Both pointers are dereferenced, so null entries
    // must be taken out of the list before sorting.
    const bool ordered = a->order != -1, otherOrdered = b->order != -1;
    if (ordered != otherOrdered)
        return ordered;
    if (ordered)
        return a->order < b->order;
    return plexa::os::StrCmpLogicalW(a->name.c_str(), b->name.c_str()) < 0;
}

// The client's settings file (the program's profile INI).
QString SettingsFile() { return pluginkit::ClientSettingsFile(); }

// The encoder boxes' shared five-letter prefix; empty when missing or malformed.
std::string EncoderPrefix()
{
    // The file is consulted at each call, so a prefix entered later is found without a restart. A
    // missing key reads as an empty string and fails the length test. "ABCDE" passes, while
    // "ABcDE" and "ABCD" both give an empty result.
    QSettings settings(SettingsFile(), QSettings::IniFormat);
    const QString value = settings.value(QStringLiteral("DisplayWallMgr/EncoderAuthPrefix")).toString();
    if (value.size() != 5)
        return {};
    for (QChar c : value)
        if (c < QLatin1Char('A') || c > QLatin1Char('Z'))
            return {};
    return value.toStdString();
}

// Each byte gives two digits, the high half first and leading zeros kept, so 0x0A becomes "0A" and
// 16 bytes always make 32 characters.
std::wstring HexUpper(const std::array<unsigned char, 16> &digest)
{
    static const wchar_t kHex[] = L"0123456789ABCDEF";
    std::wstring out;
    for (unsigned char b : digest) {
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 0xF]);
    }
    return out;
}

// The host of a control string when it is an address or a host name.
std::wstring EncoderHost(const std::wstring &ctrlString)
{
    std::wstring host;
    CCtrlString(ctrlString).GetHostName(host);
    if (host.empty())
        return {};
    // The URL is built only to test the host: strict mode refuses text that cannot stand as a
    // host, such as one with a space. The host is returned as it was written, not in the form QUrl
    // gives it.
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QString::fromStdWString(host), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    return host;
}

} // namespace

// ---- Life ------------------------------------------------------------------------------------

CWallResourceMgr *CWallResourceMgr::Instance() { return g_manager; }

// Makes the manager on the first call, and again on a call after Destroy. Code that must not bring
// it back to life uses Instance and checks for null. There is no lock, so calls belong on the GUI
// thread.
CWallResourceMgr &CWallResourceMgr::GetInstance()
{
    if (!g_manager)
        g_manager = new CWallResourceMgr();
    return *g_manager;
}

void CWallResourceMgr::Destroy()
{
    // The global is cleared before the delete, so a menu callback that arrives while the
    // destructor runs finds no manager and does nothing, instead of entering a half-destroyed
    // object.
    CWallResourceMgr *m = g_manager;
    g_manager = nullptr;
    delete m;
}

CWallResourceMgr::CWallResourceMgr()
    : m_resources(std::make_unique<pluginkit::CWallFactory>()),
      m_worker(std::make_unique<pluginkit::RequestWorker>(this, L"wall manager"))
{
    // The question and the result window are held as replaceable functions, and DeleteWall's steps
    // go through them rather than opening windows themselves. A replacement for `ask` must return
    // IDOK to let a deletion go ahead.
    ask = [](QWidget *owner, const std::wstring &text) {
        return CSUIMsgBox(owner, text.c_str(), nullptr, ui::MB_OKCANCEL | ui::MB_ICONQUESTION);
    };
    showResult = [](std::uint64_t code, const std::list<RESOURCE_ERROR_INFO> &list) {
        // Static because its address is handed to the result window, so it stays valid however
        // long that is used.
        static const std::wstring kLanguage = L"CHS";
        ShowErrorResSUIWnd(code, &list, nullptr, false, &kLanguage);
    };
}

// The order matters: the worker stops first so that no task or answer meets a dying manager, then
// the cursors it left are undone, then the menus are emptied while the id maps still exist, and
// last the windows go. Deleting a window that was never made is a no-op.
CWallResourceMgr::~CWallResourceMgr()
{
    // Pending requests go; a running one is waited for within its bound.
    m_worker->Stop(std::chrono::milliseconds(4000));
    while (m_waitCursors > 0) // answers dropped with the worker
        RestoreWaitCursor();
    RemoveAllMenuItems();
    delete m_wallConfig.data();
    delete m_modePreEdit.data();
    delete m_startPage.data();
}

// m_waitCursors counts the override cursors set around worker requests, not those of WaitCursor.
// The guard keeps a surplus call from taking away a cursor that someone else has set.
void CWallResourceMgr::RestoreWaitCursor()
{
    if (m_waitCursors <= 0)
        return;
    --m_waitCursors;
    QGuiApplication::restoreOverrideCursor();
}

QWidget *CWallResourceMgr::StartPage() const { return m_startPage; }

// The wall, delete and encoder sub-menus draw from this one counter, so an id belongs to one item
// across all three. Rebuilt menus get new numbers, so a command sent with an old id is not found
// in the maps and is ignored.
std::uint32_t CWallResourceMgr::NextCommandId()
{
    if (m_nextCommandId == 0) // wrapped round: never 0
        m_nextCommandId = kFirstCommandId;
    return m_nextCommandId++;
}

// ---- The main window and the wall list --------------------------------------------------------

void CWallResourceMgr::OnMainWndCreated()
{
    // The list comes first because the menus and the start page are worked out from it. The main
    // items must precede UpdateWallMenus: they are the parents of its sub-items, and adding them
    // sets m_wallItemsAdded. A repeated call reloads the list but makes neither the page nor the
    // main items twice.
    ReloadWallList();
    if (!m_startPage) {
        // The page starts hidden, and UpdateStartPage alone decides whether it is seen. Its
        // callback captures this manager, which is why the destructor deletes the page.
        m_startPage = new CStartPageDlg(MainWnd(), [this] { AddNewWall(); });
        m_startPage->hide();
    }
    AddMainMenuItems();
    UpdateWallMenus();
    UpdateStartPage();
}

bool CWallResourceMgr::MayAdministerWalls() const
{
    if (IsAdmin())
        return true;
    // Making, configuring and deleting walls is the administration of
    // devices: the master allows it to the administrator and to accounts
    // holding the right for it, whatever walls an account may use.
    const auto user = LoginUser();
    // Without a usable user record nothing can be proved about the account, so the answer is no.
    if (!user)
        return false;
    const std::wstring_view right = serviceauth::kRightAdminDevices;
    // Rights match as whole strings without regard to case. The length test comes first because
    // std::equal walks `held` and would otherwise read past the end of a shorter `right`.
    const auto same = [right](const std::wstring &held) {
        return held.size() == right.size() &&
               std::equal(held.begin(), held.end(), right.begin(),
                          [](wchar_t a, wchar_t b) { return std::towlower(a) == std::towlower(b); });
    };
    const auto &permission = static_cast<const BASE_USER_RESOURCE &>(*user).permission;
    return std::any_of(permission.begin(), permission.end(), same);
}

bool CWallResourceMgr::MayAddWalls() const { return MayAdministerWalls(); }

void CWallResourceMgr::UpdateStartPage()
{
    if (!m_startPage)
        return;
    // Null entries do not count as walls, so a list holding nothing else is treated as empty.
    const bool none = std::none_of(m_walls.begin(), m_walls.end(), [](const auto &w) { return w != nullptr; });
    // Walls that could not be read are said to whoever would see them, in
    // place of the button that adds a first wall.
    const bool unread = (m_wallsRead & 0xFFFFFFFFu) != 0;
    // The low 32 bits of m_wallsRead carry the failure, zero meaning the read went well. The flag
    // tells which read failed, that of the user's wall right or that of the walls themselves, and
    // picks the sentence.
    const wchar_t *sentence = m_wallRightUnread ? L"IDS_STR_UNREAD_WALLRIGHT" : L"IDS_STR_UNREAD_WALL";
    m_startPage->SetUnreadText(unread ? QString::fromStdWString(ReadFailureText(Text(sentence), m_wallsRead))
                                      : QString());
    // A failed read is shown to everyone, even to those who may not add walls. Without one the
    // page appears only when the list is empty and the user may add a wall, so an ordinary user
    // with no walls does not see it.
    m_startPage->ShowOnMainWindow(unread || (none && MayAddWalls()));
}

std::shared_ptr<TVK_RESOURCE> CWallResourceMgr::LoginUser() const
{
    LOGIN_INFO info;
    GetLoginInfo(&info);
    std::shared_ptr<TVK_RESOURCE> user;
    if (info.userName.empty() || !FindLocalResourceByName(RT_USER, info.userName, user))
        return nullptr;
    // The cast is a check only: a record of another class counts as no user. Callers rely on this
    // when they static_cast the result to BASE_USER_RESOURCE without testing again.
    return dynamic_cast<BASE_USER_RESOURCE *>(user.get()) ? user : nullptr;
}

// The read state is reset with the list, so an earlier failure does not linger on the start page.
// The administrator and users with walloption 0 get every wall, walloption 1 gets the walls named
// in the user's right, and another value leaves the list empty.
void CWallResourceMgr::ReloadWallList()
{
    m_walls.clear();
    m_wallsRead = 0;
    m_wallRightUnread = false;
    if (IsAdmin()) {
        m_wallsRead = EnumLocalResourceByType(RT_WALL, m_walls);
        return;
    }
    const auto user = LoginUser();
    if (!user)
        return;
    const auto &u = static_cast<const BASE_USER_RESOURCE &>(*user);
    if (u.walloption == 0) {
        m_wallsRead = EnumLocalResourceByType(RT_WALL, m_walls);
    } else if (u.walloption == 1) {
        std::shared_ptr<USER_RIGHT> right;
        // A right the master could not read lists no wall, and the start
        // page says why instead of offering a first wall to add.
        std::uint64_t read = 0;
        // Only kNotRead is a failure to report. A right that does not exist, or is not a
        // WALL_RIGHT, ends at the cast below with an empty list and no error.
        if (LookUpLocalUserRightByID(user->oid, RT_WALL, L"", right, &read) == LocalLookup::kNotRead) {
            m_wallsRead = read;
            m_wallRightUnread = true;
            return;
        }
        const auto *walls = dynamic_cast<const WALL_RIGHT *>(right.get());
        if (!walls)
            return;
        for (const WALL_AREA &area : walls->areas) {
            // Several areas may lie on the same wall: areas on A, B and A list A and B once each,
            // in the order they first appear. The entries can be dereferenced unchecked because
            // this branch starts from an empty list and adds no null.
            const bool listed = std::any_of(m_walls.begin(), m_walls.end(),
                                            [&](const std::shared_ptr<TVK_RESOURCE> &w) { return w->oid == area.wallid; });
            std::shared_ptr<TVK_RESOURCE> wall;
            // A wall that the right still names but the local store cannot find is left out
            // without failing the others.
            if (!listed && FindLocalResourceByID(RT_WALL, area.wallid, wall) && wall)
                m_walls.push_back(wall);
        }
    }
}

// Matches are appended to `out`, which is not cleared. False means either that the listing failed
// or that no processor has the model, and callers treat both as having no encoders.
bool CWallResourceMgr::EnumProcessorsOfModel(const std::wstring &model,
                                             std::list<std::shared_ptr<PROCESSOR_RESOURCE>> &out) const
{
    std::list<std::shared_ptr<TVK_RESOURCE>> cached;
    // Only the menus ask: processors that could not be read leave them
    // without encoder items, and the log says why.
    if (const std::uint64_t read = EnumLocalResourceByType(RT_PROCESSOR, cached); (read & 0xFFFFFFFFu) != 0) {
        Log(L"EnumProcessorsOfModel", L"the processors could not be read from the master: " +
                                          ReadFailureText(L"%s", read));
        return false;
    }
    bool found = false;
    for (const auto &entry : cached) {
        std::shared_ptr<TVK_RESOURCE> record;
        // The listing holds the base records; the model is in the detailed one.
        if (!entry || !FindLocalResourceDetailByID(RT_PROCESSOR, entry->oid, record))
            continue;
        // The model must match exactly, case included. A record of another class is passed over
        // like one whose detail cannot be had.
        if (auto processor = std::dynamic_pointer_cast<PROCESSOR_RESOURCE>(record); processor && processor->model == model) {
            out.push_back(processor);
            found = true;
        }
    }
    return found;
}

// ---- Menus ---------------------------------------------------------------------------------------

void CWallResourceMgr::AddMainMenuItems()
{
    if (m_topLevelAdded)
        return;
    std::list<std::shared_ptr<PROCESSOR_RESOURCE>> encoders;
    // The encoders are looked up here only to learn whether there are any. The answer is kept
    // because RemoveAllMenuItems must know whether this item was added.
    m_visualControlAdded = EnumProcessorsOfModel(MORAVIK_TESSIK_MODEL, encoders);
    // The items keep bare pointers to their texts, so these are named locals that live until the
    // request has been raised, not temporaries built inside the add calls.
    const std::wstring signalPath = Text(L"IDS_STR_SPATHSETTINGS"), configure = Text(L"IDS_STR_CONFIGWALL"),
                       remove = Text(L"IDS_STR_DELETEWALL"), visual = Text(L"IDS_STR_VISCONTROL");
    std::vector<MENU_ITEM_DATA> items;
    auto add = [&](std::uint32_t type, std::uint32_t id, const std::wstring &text, MENU_ITEM_CALLBACK callback) {
        MENU_ITEM_DATA d;
        d.type = type;
        d.state = 1;
        d.id = id;
        d.text = text.c_str();
        d.callback = callback;
        items.push_back(d);
    };
    static const std::wstring kEmpty;
    // The signal paths are shown to everyone, read-only to a user who may
    // not administer them; configuring and deleting walls only to one who may.
    add(1, kSignalPathItem, signalPath, &CWallResourceMgr::OnSignalPathSettingsCommand);
    add(2, kSeparator1, kEmpty, nullptr);
    // The decision is stored, not asked again: UpdateWallMenus fills the configure and delete
    // sub-menus only if their parent items were really added here.
    m_wallItemsAdded = MayAdministerWalls();
    if (m_wallItemsAdded) {
        add(3, kConfigWallItem, configure, nullptr);
        add(3, kDeleteWallItem, remove, nullptr);
    }
    if (m_visualControlAdded)
        add(3, kVisualControlItem, visual, nullptr);
    add(2, kSeparator2, kEmpty, nullptr);
    // The array's address is taken only after the last add, since a growing vector may move its
    // elements.
    MENU_ITEMS_PARAM param;
    param.menuId = kMainMenu;
    param.parentId = kMenuRoot;
    param.parentIsOwn = 0;
    param.targetId = kMenuBefore;
    param.count = static_cast<std::uint32_t>(items.size());
    param.items = items.data();
    RaiseMenuRequest(EVENT_MAIN_MENU_ADD_ITEMS, param);
    m_topLevelAdded = true;
}

// Items are removed by id alone, so the other fields stay zero. With no ids no request is raised,
// which lets callers pass the keys of an empty map.
void CWallResourceMgr::RemoveSubItems(std::uint32_t parent, const std::vector<std::uint32_t> &ids)
{
    if (ids.empty())
        return;
    std::vector<MENU_ITEM_DATA> items(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        items[i] = MENU_ITEM_DATA{};
        items[i].type = 0;
        items[i].state = 0;
        items[i].id = ids[i];
    }
    MENU_ITEMS_PARAM param;
    param.menuId = kMainMenu;
    param.parentId = parent;
    param.parentIsOwn = 1;
    param.count = static_cast<std::uint32_t>(items.size());
    param.items = items.data();
    RaiseMenuRequest(EVENT_MAIN_MENU_REMOVE_ITEMS, param);
}

void CWallResourceMgr::AddSubItems(std::uint32_t parent,
                                   const std::vector<std::pair<std::uint32_t, std::wstring>> &entries,
                                   void (*callback)(std::uint32_t, std::uint32_t *, std::uint32_t))
{
    if (entries.empty())
        return;
    std::vector<MENU_ITEM_DATA> items;
    // The loop binds by reference on purpose: the text pointers must lead into the caller's
    // `entries`, which outlive the request. A copy made per round would be gone before the request
    // is raised.
    for (const auto &[id, text] : entries) {
        MENU_ITEM_DATA d;
        d.type = 1;
        d.state = 1;
        d.id = id;
        d.text = text.c_str();
        d.callback = callback;
        items.push_back(d);
    }
    MENU_ITEMS_PARAM param;
    param.menuId = kMainMenu;
    param.parentId = parent;
    param.parentIsOwn = 1;
    param.count = static_cast<std::uint32_t>(items.size());
    param.items = items.data();
    RaiseMenuRequest(EVENT_MAIN_MENU_ADD_ITEMS, param);
}

namespace {
template <class Map> std::vector<std::uint32_t> Keys(const Map &map)
{
    std::vector<std::uint32_t> keys;
    for (const auto &entry : map)
        keys.push_back(entry.first);
    return keys;
}
} // namespace

// Rebuilds the sub-menus from m_walls instead of patching them, so an add, a rename, a new order
// value and a deletion all take the same path.
void CWallResourceMgr::UpdateWallMenus()
{
    ++m_rebuilds;
    // The old ids must be read from the maps before these are cleared, because the maps are the
    // only record of what the host's menu holds.
    RemoveSubItems(kConfigWallItem, Keys(m_wallMenu));
    RemoveSubItems(kDeleteWallItem, Keys(m_deleteMenu));
    m_wallMenu.clear();
    m_deleteMenu.clear();
    if (m_walls.empty())
        return; // the encoder sub-menu stays as it is
    // WallBefore dereferences both sides, so the nulls have to go before the sort.
    m_walls.remove(nullptr);
    m_walls.sort(&WallBefore); // stable
    std::vector<std::pair<std::uint32_t, std::wstring>> configure, remove;
    // Without the configure and delete items there is nothing to fill.
    for (const auto &wall : m_wallItemsAdded ? m_walls : decltype(m_walls){}) {
        // Each wall takes two ids, one per sub-menu. With the counter at n, the first wall gets n
        // and n+1, the second n+2 and n+3. The maps hold the record itself, so a press needs no
        // search by name or position.
        const std::uint32_t configureId = NextCommandId(), removeId = NextCommandId();
        m_wallMenu[configureId] = wall;
        m_deleteMenu[removeId] = wall;
        configure.emplace_back(configureId, wall->name);
        remove.emplace_back(removeId, wall->name);
    }
    AddSubItems(kConfigWallItem, configure, &CWallResourceMgr::OnWallMenuCommand);
    AddSubItems(kDeleteWallItem, remove, &CWallResourceMgr::OnDeleteWallMenuCommand);

    // One item per encoder host, the first processor of each host.
    std::list<std::shared_ptr<PROCESSOR_RESOURCE>> encoders;
    if (!EnumProcessorsOfModel(MORAVIK_TESSIK_MODEL, encoders))
        return;
    std::vector<std::wstring> hosts;
    for (const auto &processor : encoders) {
        const std::wstring host = EncoderHost(processor->ctrlstring);
        if (host.empty()) {
            Log(L"UpdateWallMenus", L"encoder control string without a usable host: " + processor->oid);
            continue;
        }
        // Processors on hosts A, B and A yield two items, A then B. The comparison is by exact
        // text, so two spellings of one host count as two.
        if (std::find(hosts.begin(), hosts.end(), host) == hosts.end())
            hosts.push_back(host);
    }
    if (hosts.empty())
        return;
    // The old encoder items go only once there are new hosts to replace them. When the processors
    // cannot be read, the earlier items stay and still match m_encoderMenu.
    RemoveSubItems(kVisualControlItem, Keys(m_encoderMenu));
    m_encoderMenu.clear();
    std::vector<std::pair<std::uint32_t, std::wstring>> entries;
    for (const auto &host : hosts) {
        const std::uint32_t id = NextCommandId();
        m_encoderMenu[id] = host;
        entries.emplace_back(id, host);
    }
    AddSubItems(kVisualControlItem, entries, &CWallResourceMgr::OnEncoderMenuCommand);
}

void CWallResourceMgr::RemoveAllMenuItems()
{
    // The host's menu must not call into a library that is going away.
    RemoveSubItems(kConfigWallItem, Keys(m_wallMenu));
    RemoveSubItems(kDeleteWallItem, Keys(m_deleteMenu));
    RemoveSubItems(kVisualControlItem, Keys(m_encoderMenu));
    m_wallMenu.clear();
    m_deleteMenu.clear();
    m_encoderMenu.clear();
    if (!m_topLevelAdded)
        return;
    std::vector<std::uint32_t> top{kSignalPathItem, kSeparator1, kConfigWallItem, kDeleteWallItem, kSeparator2};
    if (m_visualControlAdded)
        top.push_back(kVisualControlItem);
    std::vector<MENU_ITEM_DATA> items(top.size());
    for (std::size_t i = 0; i < top.size(); ++i)
        items[i].id = top[i];
    MENU_ITEMS_PARAM param;
    param.menuId = kMainMenu;
    param.parentId = kMenuRoot;
    param.parentIsOwn = 0;
    param.count = static_cast<std::uint32_t>(items.size());
    param.items = items.data();
    RaiseMenuRequest(EVENT_MAIN_MENU_REMOVE_ITEMS, param);
    // Cleared so that a second call does nothing and AddMainMenuItems could add the items afresh.
    m_topLevelAdded = false;
}

// ---- Wall changes -----------------------------------------------------------------------------------

void CWallResourceMgr::PostWallChange(Change change, std::shared_ptr<TVK_RESOURCE> wall)
{
    // The queued call runs later from this object's event loop, so a notifier on another thread
    // does not touch the list or the menus itself. The lambda shares ownership of the record until
    // then, changes run in the order they were posted, and Qt drops those still waiting when the
    // manager is destroyed.
    QMetaObject::invokeMethod(
        this,
        [this, change, wall = std::move(wall)] {
            switch (change) {
            case Change::Added: OnWallAdded(wall); break;
            case Change::Modified: OnWallModified(wall); break;
            case Change::Deleted: OnWallDeleted(wall); break;
            }
        },
        Qt::QueuedConnection);
}

void CWallResourceMgr::PostToPreEdit(unsigned message, const std::wstring &wallId)
{
    // The event is made only when there is a window to receive it. postEvent takes ownership, and
    // the id is copied into the event because delivery happens after this call has returned.
    if (m_modePreEdit)
        QCoreApplication::postEvent(m_modePreEdit, new WallIdMessage(message, wallId));
}

// Skips null entries, which stay in the list until UpdateWallMenus removes them. A wall not listed
// gives end(), which callers must test before dereferencing or erasing.
std::list<std::shared_ptr<TVK_RESOURCE>>::iterator CWallResourceMgr::FindWall(const std::wstring &oid)
{
    return std::find_if(m_walls.begin(), m_walls.end(),
                        [&](const std::shared_ptr<TVK_RESOURCE> &w) { return w && w->oid == oid; });
}

void CWallResourceMgr::OnWallAdded(const std::shared_ptr<TVK_RESOURCE> &wall)
{
    if (!wall || wall->type != RT_WALL)
        return;
    // The list changes first because both updates are computed from it. The pre-edit window hears
    // of the wall last, when the manager's own state is already current.
    m_walls.push_back(wall);
    UpdateWallMenus();
    UpdateStartPage();
    PostToPreEdit(WM_WALL_RESOURCE_ADDED, wall->oid);
}

void CWallResourceMgr::OnWallModified(const std::shared_ptr<TVK_RESOURCE> &wall)
{
    if (!wall || wall->type != RT_WALL)
        return;
    // The record is swapped in place, and a wall that is not listed is not added. The menus are
    // rebuilt because the name or the order may have changed. The start page is left alone, since
    // the number of walls is the same.
    if (auto it = FindWall(wall->oid); it != m_walls.end())
        *it = wall;
    UpdateWallMenus();
    PostToPreEdit(WM_WALL_RESOURCE_MODIFIED, wall->oid);
}

void CWallResourceMgr::OnWallDeleted(const std::shared_ptr<TVK_RESOURCE> &wall)
{
    if (!wall || wall->type != RT_WALL)
        return;
    // Erasing drops only the list's share of the record. The caller's pointer keeps it alive, so
    // its id can still be used for the view file and the message below.
    if (auto it = FindWall(wall->oid); it != m_walls.end())
        m_walls.erase(it);
    UpdateWallMenus();
    UpdateStartPage();
    DeleteViewFile(wall->oid);
    PostToPreEdit(WM_WALL_RESOURCE_DELETED, wall->oid);
}

// The file is named after the wall: the id "ab12" gives "ab12.xml". The test is made on the
// finished name, as an id like "../x" would lead out of the folder. The empty id needs its own
// test because its name would be ".xml".
void CWallResourceMgr::DeleteViewFile(const std::wstring &wallId)
{
    std::string name;
    w2utf8(wallId.c_str(), static_cast<int>(wallId.size()), name);
    name += ".xml";
    // The id comes from the master: only a plain name inside the folder.
    if (wallId.empty() || !plexa::os::IsPlainFileName(name)) {
        Log(L"OnWallDeleted", L"no view file deleted for the wall id " + wallId);
        return;
    }
    // A folder set in m_viewFolder wins, and the one beside the program is worked out only when
    // none is set.
    std::filesystem::path folder = m_viewFolder;
    if (folder.empty()) {
        const std::wstring *program = GetModulePath();
        if (!program)
            return;
        folder = std::filesystem::path(*program) / "plugins" / ".displaywallview";
    }
    std::error_code ec;
    std::filesystem::remove(folder / name, ec); // a missing file is no error
}

// ---- Commands ----------------------------------------------------------------------------------------

void CWallResourceMgr::AddNewWall()
{
    // The dialogs come in as hooks, and one that is not set is logged and otherwise ignored. The
    // hook's first argument tells the uses apart: 0 here, 1 for an existing wall in ModifyWall and
    // -1 for the stand-alone window.
    if (!m_hooks.wallConfig) {
        Log(L"AddNewWall", L"no wall configuration dialog");
        return;
    }
    WaitCursor wait;
    auto wall = std::make_shared<WALL_RESOURCE>();
    wall->type = RT_WALL;
    m_hooks.wallConfig(0, MainWnd(), wall, true);
}

void CWallResourceMgr::ModifyWall(std::uint32_t commandId)
{
    // An id that is no longer in the map belongs to a menu rebuilt since the press, and is
    // ignored.
    auto it = m_wallMenu.find(commandId);
    if (it == m_wallMenu.end())
        return;
    if (!m_hooks.wallConfig) {
        Log(L"ModifyWall", L"no wall configuration dialog");
        return;
    }
    std::shared_ptr<WALL_RESOURCE> copy;
    {
        WaitCursor wait;
        // The dialog works on what CloneResourceDetail returns, not on the listed record, so a
        // cancelled edit leaves the list as it was. The inner block ends the wait cursor before
        // the dialog opens. If the clone fails or is not a wall, no dialog opens.
        copy = std::dynamic_pointer_cast<WALL_RESOURCE>(m_resources.CloneResourceDetail(it->second->oid));
    }
    if (copy)
        m_hooks.wallConfig(1, nullptr, copy, true);
}

// Runs in two rounds on the worker: first the uses of the wall are gathered, then, back here,
// AskAndDeleteWall puts the question and posts the removal. `done` may be empty. It gets true only
// when the removal succeeded, and false on a refusal, an error or a request that could not be
// posted.
void CWallResourceMgr::DeleteWall(const std::shared_ptr<TVK_RESOURCE> &wall, std::function<void(bool)> done)
{
    auto finish = [done](bool deleted) {
        if (done)
            done(deleted);
    };
    if (!wall) {
        finish(false);
        return;
    }
    // The modes and plans that name the wall, and the plans that run one of
    // its modes, are named before the question: the whole lists are read,
    // from the master when the store lacks them (a client just started, or
    // whose mode and plan panes listed only some groups).
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    ++m_waitCursors;
    // The first function runs on the worker, so it takes the wall and the already loaded texts by
    // value and leaves the manager alone. The second gets its result and may use the manager and
    // its windows.
    const bool looked = m_worker->Post<std::shared_ptr<std::wstring>>(
        [wall, line = Text(L"IDS_STR_WALL_USED_LINE"), planLine = Text(L"IDS_STR_WALL_USED_PLAN_LINE")] {
            const auto uses = pluginkit::FindResourceUses({wall}, true);
            return std::make_shared<std::wstring>(uses.empty() ? std::wstring()
                                                               : pluginkit::ResourceUsesText(uses, line, 10, planLine));
        },
        [this, wall, finish](std::shared_ptr<std::wstring> uses) {
            RestoreWaitCursor();
            AskAndDeleteWall(wall, *uses, finish);
        });
    // A request that was not accepted brings no answer, so the cursor and the caller are dealt
    // with here instead.
    if (!looked) {
        RestoreWaitCursor();
        finish(false);
    }
}

void CWallResourceMgr::AskAndDeleteWall(const std::shared_ptr<TVK_RESOURCE> &wall, const std::wstring &uses,
                                        std::function<void(bool)> finish)
{
    std::wstring question = ui::FormatLangText(Text(L"IDS_STR_DELETESELECTEDWALL"), {wall->name});
    // The uses are put above the question, so the user reads what depends on the wall before
    // deciding. With no uses only the plain question is asked.
    if (!uses.empty())
        question = Text(L"IDS_STR_WALL_USED_BY") + L"\n" + uses + L"\n\n" + question;
    // Anything but OK counts as a refusal, closing the box included.
    if (ask(MainWnd(), question) != ui::IDOK) {
        finish(false);
        return;
    }
    struct Outcome {
        std::uint64_t code = 0;
        std::list<RESOURCE_ERROR_INFO> errors;
    };
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    ++m_waitCursors;
    // The type and the id are copied out so that the worker's function needs neither the wall
    // record nor the manager.
    const int type = wall->type;
    const std::wstring id = wall->oid;
    const bool posted = m_worker->Post<std::shared_ptr<Outcome>>(
        [type, id] {
            auto outcome = std::make_shared<Outcome>();
            std::wstring end;
            outcome->code = RemoveResourceByIDSTL(type, {id}, end, 3000);
            // Only the low 32 bits decide: 0x0000000500000000 counts as success because its low
            // half is zero. Error details are fetched only after a failure, still on the worker,
            // using the `end` text from the removal call.
            if (static_cast<std::uint32_t>(outcome->code) != 0)
                GetResourceErrorInfoSTL(end, outcome->errors, 3000, nullptr);
            return outcome;
        },
        [this, finish](std::shared_ptr<Outcome> outcome) {
            RestoreWaitCursor();
            if (static_cast<std::uint32_t>(outcome->code) == 0) {
                finish(true); // the list and menus follow the master's push
                return;
            }
            showResult(outcome->code, outcome->errors);
            finish(false);
        });
    if (!posted) {
        RestoreWaitCursor();
        finish(false);
    }
}

// Builds the page address with a tick and an MD5 over prefix and tick. For "ABCDE" and 1234 the
// digest covers "ABCDE1234", and the query reads tick=1234&auth= followed by 32 upper-case hex
// digits. One tick text serves both places, because the digest matches only the tick sent with it.
// A malformed prefix or host gives an empty string.
std::wstring CWallResourceMgr::EncoderAddress(const std::wstring &host, std::uint64_t tick, const std::string &prefix)
{
    if (prefix.size() != 5 || !std::all_of(prefix.begin(), prefix.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
        return {};
    const std::string tickText = std::to_string(tick);
    const std::wstring auth = HexUpper(CMD5Maker::GetInstance().Digest(prefix + tickText));
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QString::fromStdWString(host), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    url.setPort(8080);
    url.setPath(QStringLiteral("/encoder"));
    url.setQuery(QStringLiteral("tick=") + QString::fromStdString(tickText) + QStringLiteral("&auth=") +
                 QString::fromStdWString(auth));
    return url.toString(QUrl::FullyEncoded).toStdWString();
}

void CWallResourceMgr::OpenEncoderWebPage(std::uint32_t commandId)
{
    auto it = m_encoderMenu.find(commandId);
    if (it == m_encoderMenu.end())
        return;
    const std::string prefix = EncoderPrefix();
    // The tick is taken at the press, so each opening has its own digest. The hosts in
    // m_encoderMenu already passed the same URL test in EncoderHost, so what leaves the address
    // empty here is the prefix.
    const std::wstring address = prefix.empty() ? std::wstring() : EncoderAddress(it->second, GetSysTickCount64(), prefix);
    if (address.empty()) {
        Log(L"OpenEncoderWebPage", L"no encoder prefix set (DisplayWallMgr/EncoderAuthPrefix)");
        CSUIMsgBox(MainWnd(), Text(L"IDS_ERROR_ENCODERPREFIX").c_str(), nullptr, ui::MB_OK | ui::MB_ICONWARNING);
        return;
    }
    QDesktopServices::openUrl(QUrl(QString::fromStdWString(address), QUrl::StrictMode));
}

void CWallResourceMgr::OpenSignalPathSettings()
{
    if (!m_hooks.signalPathSheet) {
        Log(L"OpenSignalPathSettings", L"no signal-path sheet");
        return;
    }
    // The right is evaluated at each press. The item is there for everyone, and this flag is what
    // makes the sheet read-only for a user who may not administer walls.
    m_hooks.signalPathSheet(MainWnd(), !MayAdministerWalls());
}

void CWallResourceMgr::OpenWallConfigWindow()
{
    if (!m_hooks.wallConfig) {
        Log(L"OpenWallConfigWindow", L"no wall configuration dialog");
        return;
    }
    // One stand-alone window at a time: a second open replaces the first.
    delete m_wallConfig.data();
    QWidget *window = m_hooks.wallConfig(-1, nullptr, nullptr, false);
    // Stored before the null test, so a hook that makes no window also clears the pointer to the
    // one just deleted.
    m_wallConfig = window;
    if (!window)
        return;
    window->show();
    // The window is shown first so that its size is settled when it is centred. On a 1920 by 1040
    // available area at the origin, the centre is (959, 519). An 800 by 600 window has its own at
    // (399, 299), so its corner goes to (560, 220).
    if (const QScreen *screen = window->screen())
        window->move(screen->availableGeometry().center() - window->rect().center());
}

// Administrators and users with modeoption 0 have the entry. With modeoption 1 it depends on the
// user's right, and other values deny it.
bool CWallResourceMgr::IsModePreEditEnabled() const
{
    if (IsAdmin())
        return true;
    const auto user = LoginUser();
    if (!user)
        return false;
    const auto &u = static_cast<const BASE_USER_RESOURCE &>(*user);
    if (u.modeoption == 0)
        return true;
    if (u.modeoption != 1)
        return false;
    // A right the master could not read keeps the entry: its press says why
    // (OpenModePreEdit) rather than the entry going as if he had no right.
    return ModePreEditRight(user->oid, nullptr) != LocalLookup::kNotFound;
}

// kFound means more than that a right exists: it must contain the root group of the modes. A right
// to single mode groups only therefore comes back as kNotFound. The status of a failed read goes
// to `unread`, which may be null when the caller does not need it.
LocalLookup CWallResourceMgr::ModePreEditRight(const std::wstring &userId, std::uint64_t *unread)
{
    std::shared_ptr<USER_RIGHT> right;
    const LocalLookup got = LookUpLocalUserRightByID(userId, RT_GROUP, L"", right, unread);
    if (got != LocalLookup::kFound)
        return got;
    const auto *resources = dynamic_cast<const RESOURCE_RIGHT *>(right.get());
    const wchar_t *modeRoot = GetRootGroupID(RT_MODE);
    return resources && modeRoot && resources->oids.count(modeRoot) > 0 ? LocalLookup::kFound : LocalLookup::kNotFound;
}

void CWallResourceMgr::OpenModePreEdit()
{
    // The right is read again at the press: one not read opens nothing, and
    // the result window shows the read's status.
    if (!IsAdmin())
        if (const auto user = LoginUser(); user && static_cast<const BASE_USER_RESOURCE &>(*user).modeoption == 1) {
            std::uint64_t unread = 0;
            const LocalLookup got = ModePreEditRight(user->oid, &unread);
            if (got == LocalLookup::kNotRead) {
                Log(L"OpenModePreEdit", L"the mode rights could not be read: " + ReadFailureText(L"%s", unread));
                if (showResult)
                    showResult(unread, {});
                return;
            }
            if (got != LocalLookup::kFound)
                return;
        }
    // The window is made once and reused by later presses. While it exists it is also the target
    // of PostToPreEdit, so it hears of wall changes between presses.
    if (!m_modePreEdit) {
        if (!m_hooks.modePreEdit) {
            Log(L"OpenModePreEdit", L"no mode pre-edit dialog");
            return;
        }
        m_modePreEdit = m_hooks.modePreEdit(MainWnd());
        if (!m_modePreEdit)
            return;
    }
    m_modePreEdit->show();
    if (const QScreen *screen = m_modePreEdit->screen())
        m_modePreEdit->move(screen->availableGeometry().center() - m_modePreEdit->rect().center());
}

// The new selection replaces the old one. Nulls and resources of other types are dropped, so a
// list without a match leaves the selection empty.
void CWallResourceMgr::SetSelection(const std::list<std::shared_ptr<TVK_RESOURCE>> &resources, int type)
{
    m_selected.clear();
    for (const auto &r : resources)
        if (r && r->type == type)
            m_selected.push_back(r);
}

// ---- Menu callbacks -------------------------------------------------------------------------------------

void CWallResourceMgr::OnWallMenuCommand(std::uint32_t id, std::uint32_t *, std::uint32_t)
{
    // Instance is used here and not GetInstance, so a press that arrives after Destroy is dropped
    // instead of making a new manager.
    if (CWallResourceMgr *m = Instance())
        m->ModifyWall(id);
}

void CWallResourceMgr::OnDeleteWallMenuCommand(std::uint32_t id, std::uint32_t *, std::uint32_t)
{
    CWallResourceMgr *m = Instance();
    if (!m)
        return;
    auto it = m->m_deleteMenu.find(id);
    // DeleteWall gets its own shared pointer, not a reference into the map. The map may be rebuilt
    // by a wall change while the question is open, and the record must outlast that.
    if (it != m->m_deleteMenu.end())
        m->DeleteWall(std::shared_ptr<TVK_RESOURCE>(it->second));
}

void CWallResourceMgr::OnEncoderMenuCommand(std::uint32_t id, std::uint32_t *, std::uint32_t)
{
    if (CWallResourceMgr *m = Instance())
        m->OpenEncoderWebPage(id);
}

void CWallResourceMgr::OnSignalPathSettingsCommand(std::uint32_t, std::uint32_t *, std::uint32_t)
{
    if (CWallResourceMgr *m = Instance())
        m->OpenSignalPathSettings();
}

} // namespace wallmgr
