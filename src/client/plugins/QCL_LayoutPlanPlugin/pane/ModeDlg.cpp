// The mode pane (see ModeDlg.h).
#include "pane/ModeDlg.h"
#include "editor/NameDlgs.h"
#include "execute/ModeExecuteDlg.h"
#include "execute/ModePlugin.h"
#include "pane/ModeHotKeyOptManager.h"
#include "preview/WallModeDlg.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/KeyState.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PluginKit/ResourceUses.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_PlexaExplorerHelper/TextHelpers.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PlexaProtocolHelper/WindowApi.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_PluginKit/ResourceNotifier.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/SUIDialog.h>
#include <QCL_PluginKit/MenuByUserRole.h>
#include <QCL_SoftwareUI/SUIMenu.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QDrag>
#include <QMouseEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QPushButton>
#include <QVBoxLayout>

namespace modeplugin {

namespace {

// Set by Init and cleared by Shutdown. OnWallDrop is a plain function pointer with no object of
// its own and finds the pane through this.
CModeDlg *g_current = nullptr;
// Turns null by itself when the preview is destroyed with its parent pane, so the deletes in
// OpenModePreview and Shutdown cannot hit a stale pointer.
QPointer<CWallModeDlg> g_preview;
constexpr wchar_t kAdminId[] = L"RT_USER.admin";
constexpr wchar_t kWallMgrFile[] = L"QCL_DisplayWallMgr.so";

// The menu's items in their order; position 8 is the sort sub-menu.
void RegisterModeMenu()
{
    // The template is registered once per process; each later menu is loaded from it by its
    // number, 6007.
    static bool done = false;
    if (done)
        return;
    done = true;
    using ui::MenuTemplateItem;
    // Adding or removing an entry before the sort sub-menu moves it away from position 8, which
    // BuildContextMenu uses to find and relabel it.
    const MenuTemplateItem sep{ui::MF_SEPARATOR, 0, L"", {}};
    ui::RegisterMenuResource(
        6007u, {
                   {ui::MF_STRING, kCmdView, L"View", {}},
                   {ui::MF_STRING, kCmdExecute, L"Execute", {}},
                   {ui::MF_STRING, kCmdCloseMode, L"Close mode", {}},
                   sep,
                   {ui::MF_STRING, kCmdModePreview, L"Mode preview", {}},
                   sep,
                   {ui::MF_STRING, kCmdAddGroup, L"Add group", {}},
                   {ui::MF_STRING, kCmdAddMode, L"Add mode", {}},
                   {ui::MF_POPUP,
                    0,
                    L"Sort",
                    {{ui::MF_STRING, kCmdSortByNameUp, L"By name ascending", {}},
                     {ui::MF_STRING, kCmdSortByNameDown, L"By name descending", {}},
                     {ui::MF_STRING, kCmdSortByType, L"By type", {}}}},
                   {ui::MF_STRING, kCmdModify, L"Modify", {}},
                   {ui::MF_STRING, kCmdDelete, L"Delete", {}},
                   sep,
                   {ui::MF_STRING, kCmdRefresh, L"Refresh", {}},
                   {ui::MF_STRING, kCmdCopyId, L"Copy ID", {}},
                   {ui::MF_STRING, kCmdPreEdit, L"Pre-edit", {}},
                   {ui::MF_STRING, 32808, L"", {}},
                   {ui::MF_STRING, 32809, L"", {}},
               });
}

// Asks the wall manager a command; its "out" answer.
std::wstring AskWallMgr(const wchar_t *command)
{
    // The map carries both the question and the answer: the receiver adds "out" to it. It lives on
    // this stack frame, so the answer must be there when InvokeTVKEvent returns; without one the
    // result is an empty string, which callers read as "no".
    std::map<std::wstring, std::wstring> payload{{L"dst", kWallMgrFile}, {L"cmd", command}};
    MONITOR_EVENT e;
    e.event = &EVENT_PLUGIN_COMMAND;
    e.sender = &kModePluginGuid;
    e.in = &payload;
    e.inSize = static_cast<std::int32_t>(sizeof(payload));
    InvokeTVKEvent(&e);
    const auto it = payload.find(L"out");
    return it == payload.end() ? std::wstring() : it->second;
}

// Keeps only separators and the commands 32800 to 32803 (a user without the
// rights of the item and its group).
void KeepViewCommandsOnly(CSUIMenu &menu)
{
    // Runs from the last position down, because removing an entry shifts those after it and an
    // upward loop would skip the next one.
    for (int pos = menu.GetMenuItemCount() - 1; pos >= 0; --pos) {
        const int id = menu.GetMenuItemID(pos);
        // A sub-menu must not pass for a separator, so an id of 0 counts as one only when no
        // pop-up hangs on the position. The sort sub-menu is therefore removed as well.
        const bool separator = id == 0 && !menu.GetSubMenu(pos);
        if (separator || (id >= static_cast<int>(kCmdView) && id <= static_cast<int>(kCmdExecute)))
            continue;
        menu.RemoveMenu(static_cast<unsigned>(pos), ui::MF_BYPOSITION);
    }
}

// The store's wall changes, on its pushed-message thread: only posted to
// the pane, which relabels the modes of deleted walls.
class WallWatch final : public CIResourceNotifier {
public:
    explicit WallWatch(CModeDlg *pane) : m_pane(pane) {}
    void OnDelete(const std::wstring &, const std::shared_ptr<TVK_RESOURCE> &record) override
    {
        // A missing record posts an empty id, which the pane receives just as it does for an added
        // or modified wall.
        Post(record ? record->oid : std::wstring());
    }
    void OnMove(const std::wstring &, const std::wstring &, const std::shared_ptr<TVK_RESOURCE> &) override {}
    void OnModify(const std::wstring &, const std::shared_ptr<TVK_RESOURCE> &) override { Post({}); }
    void OnAdd(const std::wstring &, const std::shared_ptr<TVK_RESOURCE> &) override { Post({}); }
    TVK_RES_TYPE GetResourceType() override { return RT_WALL; }

private:
    void Post(std::wstring deletedId)
    {
        // Dropped by Qt when the pane is gone before the call runs.
        CModeDlg *pane = m_pane;
        // The id is moved into the call, so nothing of the store's record is needed when it runs
        // later on the pane's thread.
        QMetaObject::invokeMethod(
            pane, [pane, id = std::move(deletedId)] { pane->OnWallsChanged(id); }, Qt::QueuedConnection);
    }
    // Not owned. It stays valid because Shutdown withdraws and destroys the watch while the pane
    // still exists.
    CModeDlg *m_pane;
};

} // namespace

pluginkit::CVPluginResourceMgr &ModeViewMgr()
{
    // One manager for the process, created on first use. Init hands it to InstallTree and Shutdown
    // to UninstallTree, so it outlives any single pane.
    static pluginkit::CVPluginResourceMgr manager(std::make_unique<pluginkit::CModeFactory>());
    return manager;
}

std::uint32_t ModeDragFormat()
{
    // Registered by name once and then reused: the drag data, the wall's drop entry and the check
    // in OnWallDrop all have to compare the same number.
    static const std::uint32_t format = RegisterClipboardFormatW(kModeDragFormatName);
    return format;
}

// ---- Life -------------------------------------------------------------------------------------------

CModeDlg::CModeDlg(QWidget *parent)
    : CResourcePaneBase(parent, L"mode pane", RT_MODE, ModeDragFormat(),
                        Text(L"IDS_DELETE_SELECTEDRESOURCE", L"Delete the selected resources?"),
                        Text(L"IDS_CONFIRM", L"Confirm"))
{
    askGroupName = &modeplugin::AskGroupName;
    // A plan whose step runs a mode about to go is named before the question
    // (on the pane's worker: the plans' steps may have to be read).
    describeUses = [intro = Text(L"IDS_MODE_USED_BY_PLANS",
                                 L"These plans run the modes to be deleted; their steps will name a deleted mode:"),
                    line = Text(L"IDS_MODE_USED_LINE", L"Plan \"%s\" runs mode \"%s\""),
                    unreadPlans = Text(L"IDS_MODE_USES_UNREAD",
                                       L"Whether a plan runs the modes to be deleted is not known: the plans could "
                                       L"not be read from the master: %s")](
                       const TVK_RESOURCE_LIST &doomed) -> std::wstring {
        // Collects the resource types that could not be read, with their status. Only an unread
        // RT_PLAN matters here: it replaces the list of uses with the failure text, even when some
        // uses were found.
        std::vector<std::pair<int, std::uint64_t>> unread;
        const auto uses = pluginkit::FindResourceUses(doomed, true, &unread);
        // Plans that could not be read are no "no plan runs them".
        for (const auto &[type, status] : unread)
            if (type == RT_PLAN)
                return ReadFailureText(unreadPlans, status);
        // An empty text means there is nothing to warn about.
        if (uses.empty())
            return {};
        return intro + L"\n" + pluginkit::ResourceUsesText(uses, line);
    };
    Init();
}

CModeDlg::~CModeDlg() { Shutdown(); }

CModeDlg *CModeDlg::Current() { return g_current; }

// Called at the end of the constructor. The tree is created and installed before the hot-key
// manager, the wall drop and the wall watch are connected, since what these lead to works on
// m_tree.
void CModeDlg::Init()
{
    g_current = this;
    setWindowTitle(QString::fromStdWString(Text(L"IDS_MODE", L"Mode")));
    m_tree = new CModeTreeCtrl(this);
    InstallTree(m_tree, 6001, ModeViewMgr());
    // The item and point of the signal are ignored: a drag takes the whole selection, which
    // MakeDragData reads itself.
    connect(m_tree, &pluginkit::CTreeCtrlEx::BeginDrag, this, [this](QTreeWidgetItem *, QPoint) { StartDrag(); });
    // Qt delivers drag events of an item view to its viewport, not to the view; eventFilter picks
    // them up there.
    m_tree->viewport()->setAcceptDrops(true);
    CModeHotKeyOptManager::Instance().SetPane(this);
    RegisterWallDrop(true);
    m_wallWatch = std::make_unique<WallWatch>(this);
    // The store gets a plain pointer while m_wallWatch keeps ownership, so the watch has to be
    // unregistered before it is reset.
    RegisterLocalResourceINotifier(m_wallWatch.get());
}

// Takes down in an order that matters: first the source of calls from another thread, then the
// preview and the wall's drop entry, and only then the tree and the hot-key manager's link to this
// pane.
void CModeDlg::Shutdown()
{
    // Waits for a call in progress: afterwards nothing is posted.
    if (m_wallWatch)
        UnRegisterLocalResourceINotifier(m_wallWatch.get());
    m_wallWatch.reset();
    delete g_preview.data();
    RegisterWallDrop(false);
    UninstallTree(ModeViewMgr());
    CModeHotKeyOptManager::Instance().SetPane(nullptr);
    // A pane created later may already have taken the place; its entry must not be cleared by the
    // older one.
    if (g_current == this)
        g_current = nullptr;
}

// The flag makes repeated calls with the same value do nothing, so one registration is matched by
// one withdrawal.
void CModeDlg::RegisterWallDrop(bool on)
{
    if (on == m_wallDropRegistered)
        return;
    m_wallDropRegistered = on;
    DEVICE_KEYINFO info;
    info.format = ModeDragFormat();
    info.handler = on ? &CModeDlg::OnWallDrop : nullptr; // null withdraws the format's entry
    MONITOR_EVENT e;
    e.event = &EVENT_DEVICE_KEYINFO;
    e.sender = &kModePluginGuid;
    // Points at a local, so the receiver has to take what it needs before InvokeTVKEvent returns.
    e.in = &info;
    e.inSize = static_cast<std::int32_t>(sizeof(info));
    InvokeTVKEvent(&e);
}

void CModeDlg::resizeEvent(QResizeEvent *event)
{
    CResourcePaneBase::resizeEvent(event);
    // A resize can arrive before Init has created the tree.
    if (m_tree)
        m_tree->setGeometry(rect());
}

void CModeDlg::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(52, 52, 52));
}

// ---- Menu ----------------------------------------------------------------------------------------------

std::unique_ptr<CSUIMenu> CModeDlg::BuildContextMenu(std::optional<QPoint> viewportPoint)
{
    // Kept for later: OnCommand runs after the menu has closed and asks ResourceAtMenuPoint which
    // item it was opened on.
    SetMenuPoint(viewportPoint);
    RegisterModeMenu();
    auto menu = std::make_unique<CSUIMenu>();
    if (!menu->LoadMenuW(6007u))
        return nullptr;
    const auto text = [](const wchar_t *key, const wchar_t *fallback) { return Text(key, fallback); };
    pluginkit::SetMenuLabels(menu.get(),
                             {
                                 {kCmdView, L"ID_MODEMENU_VIEW", L"View"},
                                 {kCmdExecute, L"ID_MODEMENU_EXECUTE", L"Execute"},
                                 {kCmdCloseMode, L"ID_MODEMENU_CLOSE_MODE", L"Close mode"},
                                 {kCmdAddGroup, L"ID_MODEMENU_ADDGROUP", L"Add group"},
                                 {kCmdAddMode, L"ID_MODEMENU_ADDOPERATION", L"Add mode"},
                                 {kCmdModify, L"ID_MODEMENU_MODIFY", L"Modify"},
                                 {kCmdDelete, L"ID_MODEMENU_DELETE", L"Delete"},
                                 {kCmdRefresh, L"ID_MODEMENU_REFRESH", L"Refresh"},
                                 {kCmdModePreview, L"ID_MODEMENU_MODEVIEW", L"Mode preview"},
                                 {kCmdPreEdit, L"ID_MODEMENU_PRE_EDIT", L"Pre-edit"},
                                 {kCmdCopyId, L"ID_COPY_RESOURCE_ID", L"Copy ID"},
                             },
                             text);
    const std::wstring sortText = Text(L"ID_MDEVICEMENU_SORT", L"Sort");
    // Has to come before any RemoveMenu on this menu, as the sort sub-menu is found by position
    // and not by a command id.
    if (CSUIMenu *sort = menu->GetSubMenu(8)) {
        // The sub-menu's own item keeps its pop-up; only its text changes.
        const QList<QAction *> actions = menu->Menu()->actions();
        if (actions.size() > 8 && actions[8]->menu())
            menu->SetItemTextByPosition(8, sortText);
        pluginkit::SetMenuLabels(sort,
                                 {{kCmdSortByNameUp, L"ID_SORT_BYNAMEUP", L"By name ascending"},
                                  {kCmdSortByNameDown, L"ID_SORT_BYNAMEDOWN", L"By name descending"},
                                  {kCmdSortByType, L"ID_SORT_BYTYPE", L"By type"}},
                                 text);
        // Any mode other than 0 and 1 falls through to "by type" here, so the range test that
        // follows is what keeps a mode such as 3 from ticking that entry.
        const unsigned checked = m_tree->GetSortMode() == 0   ? kCmdSortByNameUp
                                 : m_tree->GetSortMode() == 1 ? kCmdSortByNameDown
                                                              : kCmdSortByType;
        if (m_tree->GetSortMode() >= 0 && m_tree->GetSortMode() <= 2)
            sort->CheckMenuItem(checked, ui::MF_BYCOMMAND | ui::MF_CHECKED);
    }
    // The keys are read while the menu is being built: Copy ID shows only if Shift and Ctrl are
    // both down at that moment.
    if (!(IsKeyDown(VK_SHIFT) && IsKeyDown(VK_CONTROL)))
        menu->RemoveMenu(kCmdCopyId, ui::MF_BYCOMMAND);

    // The logged-in user decides what may be changed.
    LOGIN_INFO login;
    GetLoginInfo(&login);
    std::shared_ptr<TVK_RESOURCE> user;
    if (!FindLocalResourceByName(RT_USER, login.userName, user) || !user)
        return nullptr;
    const bool admin = user->oid == kAdminId;
    // 0 adds no limits and is what the administrator keeps; 1 decides by the rights on the item
    // and its parent; 2 blocks changes. A user record of an unexpected class gets 2, the
    // strictest.
    int modeOption = 0;
    if (!admin) {
        const auto *u = dynamic_cast<const BASE_USER_RESOURCE *>(user.get());
        modeOption = u ? u->modeoption : 2;
    }
    // Sets the state outright instead of adding to it, so the last call for a command wins. The
    // rights part comes after the item part and only greys; a call with false placed there would
    // undo a limit set before.
    auto grey = [&menu](unsigned id, bool greyed) {
        menu->EnableMenuItem(id, ui::MF_BYCOMMAND | (greyed ? ui::MF_GRAYED : 0u));
    };

    HTREEITEM hit = viewportPoint ? m_tree->itemAt(*viewportPoint) : nullptr;
    bool preEdit = false;
    // The wall manager is asked only for a menu opened at a point; otherwise Pre-edit stays grey.
    if (viewportPoint)
        preEdit = AskWallMgr(L"getEnablePreEdit") == L"1";
    std::shared_ptr<TVK_RESOURCE> hitResource;
    bool hitRoot = false;
    if (hit) {
        // May leave the resource null. The three flags are then false, so Add mode is greyed
        // because there is no group to add to.
        m_tree->GetItemResource(hitResource, hit);
        const bool isDefault = hitResource && ISTVKDefault(hitResource->oid);
        // The master's own last state of the walls ("Last-Mode"): kept in
        // no database, so nothing can delete it.
        const bool isLastState = hitResource && __StrIStrW(hitResource->oid.c_str(), LAST_ID.c_str());
        const bool isGroup = hitResource && hitResource->type == RT_GROUP;
        hitRoot = m_tree->IsRootItem(hit);
        for (unsigned id : {kCmdView, kCmdModePreview, kCmdCloseMode, kCmdRefresh})
            grey(id, isGroup || isDefault);
        grey(kCmdExecute, isGroup);
        // Enabled only on a group that is not a default one. A mode gives !(false) and a default
        // group !(true && false), both grey; an ordinary group gives !(true && true), enabled.
        grey(kCmdAddMode, !(isGroup && !isDefault));
        // Modify works on the selection, not on the item under the pointer, so the tree's anchor
        // is tested for the root as well.
        grey(kCmdModify, hitRoot || isDefault || m_tree->IsRootItem(m_tree->Anchor()));
        grey(kCmdDelete, hitRoot || isDefault || isLastState);
    } else {
        for (unsigned id : {kCmdView, kCmdModePreview, kCmdExecute, kCmdCloseMode, kCmdModify, kCmdDelete})
            grey(id, true);
    }
    grey(kCmdPreEdit, !preEdit);
    m_tree->setFocus();

    if (!admin && modeOption == 2) {
        for (unsigned id : {kCmdAddMode, kCmdModify, kCmdDelete, kCmdRefresh})
            grey(id, true);
    } else if (!admin && modeOption == 1) {
        // A null item or one without data counts as not permitted. This covers the root, whose
        // parent() is null.
        auto permitted = [](HTREEITEM item) {
            const pluginkit::RESOURCE_ITEM_DATA *d = item ? CModeTreeCtrl::ItemData(item) : nullptr;
            return d && d->fullRight != 0;
        };
        if (hit) {
            // Three cases. With rights on the parent nothing more is limited. With rights on the
            // item alone only Delete is greyed, as deleting also needs the parent. With neither,
            // just the viewing commands remain.
            const bool parentPermitted = permitted(hit->parent());
            if (!parentPermitted && !permitted(hit)) {
                KeepViewCommandsOnly(*menu);
                grey(kCmdRefresh, true);
            } else if (!parentPermitted) {
                grey(kCmdDelete, true);
            }
        } else if (!permitted(m_tree->RootItem())) {
            grey(kCmdAddMode, true);
            grey(kCmdRefresh, true);
        }
    }
    // The two entries with blank labels are taken out of each menu before it is shown. They go by
    // command, so it does not matter if KeepViewCommandsOnly has already removed them.
    menu->RemoveMenu(32808, ui::MF_BYCOMMAND);
    menu->RemoveMenu(32809, ui::MF_BYCOMMAND);
    // Groups are created directly under the root, hence enabled only when the root itself was hit.
    grey(kCmdAddGroup, !(hit && hitRoot));
    return menu;
}

void CModeDlg::ShowContextMenu(std::optional<QPoint> viewportPoint)
{
    std::unique_ptr<CSUIMenu> menu = BuildContextMenu(viewportPoint);
    if (!menu)
        return;
    // A menu without a point opens at the top left corner of the tree's viewport.
    const QPoint global = m_tree->viewport()->mapToGlobal(viewportPoint.value_or(QPoint(0, 0)));
    // TPM_RETURNCMD makes the call return the chosen id instead of sending it; 0 means the menu
    // was dismissed and nothing runs.
    const int command = menu->TrackPopupMenu(ui::TPM_LEFTALIGN | ui::TPM_RETURNCMD, global.x(), global.y(), this);
    if (command > 0)
        OnCommand(static_cast<unsigned>(command));
}

void CModeDlg::OnCommand(unsigned command)
{
    switch (command) {
    case kCmdView:
        if (const auto r = SelectedResource(); r && r->type == RT_MODE) {
            const auto at = ResourceAtMenuPoint();
            OpenModeEditor(kEditorView, at ? at->oid : L"", r->oid, this);
        }
        break;
    case kCmdExecute: ExecuteSelected(); break;
    case kCmdCloseMode: CloseSelectedMode(); break;
    case kCmdSortByNameUp: SortChildren(0); break;
    case kCmdSortByNameDown: SortChildren(1); break;
    case kCmdSortByType: SortChildren(2); break;
    case kCmdAddGroup: AddGroup(); break;
    case kCmdAddMode:
        // The new mode goes into the group the menu was opened on, not into the selected one;
        // without a resource there the command does nothing.
        if (const auto group = ResourceAtMenuPoint())
            OpenModeEditor(kEditorAdd, group->oid, L"", this);
        break;
    case kCmdModify: ModifySelected(); break;
    case kCmdDelete: DeleteSelected(); break;
    case kCmdCopyId: CopySelectedIds(); break;
    case kCmdRefresh: Refresh(); break;
    case kCmdPreEdit: PreEdit(); break;
    case kCmdModePreview: OpenModePreview(SelectedResource(), CWallModeDlg::kLivePreview); break;
    default: break;
    }
}

// ---- Commands -------------------------------------------------------------------------------------------

void CModeDlg::Execute(const std::shared_ptr<TVK_RESOURCE> &mode, const std::wstring &newWallId)
{
    if (!mode || mode->type != RT_MODE)
        return;
    // Modal: returns after the box has closed. The outcome is dropped because RunModeExecute has
    // already shown a failure.
    RunModeExecute(this, mode->oid, newWallId, L"");
}

void CModeDlg::ExecuteSelected() { Execute(SelectedResource()); }

void CModeDlg::CloseSelectedMode()
{
    const auto mode = SelectedResource();
    if (!mode || mode->type != RT_MODE)
        return;
    // Only the id is copied into the request, so a changed selection or a replaced record does not
    // alter which mode is closed.
    const std::wstring id = mode->oid;
    RunResourceRequest([id](std::wstring &end) {
        std::map<std::uint32_t, std::uint64_t> results;
        return CloseMultiWndSTLEx(NIL_ID_M, {}, {id}, {}, 0, results, end, kRequestTimeoutMs);
    });
}

void CModeDlg::ModifySelected()
{
    const auto selected = SelectedResource();
    if (!selected)
        return;
    // One menu entry for two kinds: a group is renamed in place, a mode opens the editor.
    if (selected->type == RT_GROUP)
        RenameGroup(selected);
    else if (selected->type == RT_MODE) {
        const auto at = ResourceAtMenuPoint();
        OpenModeEditor(kEditorModify, at ? at->oid : L"", selected->oid, this);
    }
}

// The answer is of no interest here; the command only triggers the wall manager.
void CModeDlg::PreEdit() { AskWallMgr(L"openModePreEdit"); }

CWallModeDlg *CModeDlg::CurrentPreview() { return g_preview.data(); }

void CModeDlg::OpenModePreview(const std::shared_ptr<TVK_RESOURCE> &mode, int kind)
{
    if (!mode || mode->oid == kModeRootId || mode->type == RT_GROUP)
        return;
    delete g_preview.data(); // one preview at a time
    g_preview = new CWallModeDlg(mode, mode->oid, kind, this);
    // Closing only hides the window. The object stays until the next preview replaces it or
    // Shutdown deletes it, so CurrentPreview can still return a closed one.
    g_preview->setAttribute(Qt::WA_DeleteOnClose, false);
    if (QScreen *screen = g_preview->screen())
        g_preview->move(screen->availableGeometry().center() - g_preview->rect().center());
    g_preview->show();
}

// Hot-key labels first, then the marks for deleted walls, so one call brings both up to date.
void CModeDlg::RelabelHotKeys()
{
    m_tree->RelabelHotKeys(CModeHotKeyOptManager::Instance().LiveSet());
    m_tree->MarkModesOfDeletedWalls();
}

// Reached through WallWatch's queued call, thus on the pane's thread. The id is empty when a wall
// was added or modified and not deleted.
void CModeDlg::OnWallsChanged(const std::wstring &deletedWallId)
{
    m_tree->WallsChanged(deletedWallId);
    RelabelHotKeys();
}

// ---- Drag and drop -----------------------------------------------------------------------------------

std::unique_ptr<CResourceDragData> CModeDlg::MakeDragData() const
{
    CResourceDragData::List modes;
    for (const auto &[item, r] : SelectedEntries()) {
        if (!r || r->type != RT_MODE || m_tree->IsRootItem(item))
            return nullptr; // a group (or the root) in the selection: nothing is dragged
        modes.push_back(r);
    }
    if (modes.empty())
        return nullptr;
    return std::make_unique<CResourceDragData>(ModeDragFormat(), RT_MODE,
                                               std::make_shared<const CResourceDragData::List>(std::move(modes)));
}

void CModeDlg::StartDrag()
{
    std::unique_ptr<CResourceDragData> data = MakeDragData();
    if (!data)
        return;
    auto *drag = new QDrag(m_tree);
    // The drag takes ownership of the data, hence release(); Qt also disposes of the QDrag itself
    // once exec has finished.
    drag->setMimeData(data.release());
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

// Called by the wall, outside any pane object, so the pane is looked up in g_current and the drop
// is ignored when there is none.
void CModeDlg::OnWallDrop(std::uint32_t format, const QMimeData *data, DISPALYWALLDROPINFO *info)
{
    CModeDlg *pane = g_current;
    if (!pane || format != ModeDragFormat())
        return;
    // Only our own data object: another process's data under the same name is refused.
    const CResourceDragData *payload = CResourceDragData::FromMime(data, ModeDragFormat());
    if (!payload || payload->Resources()->empty())
        return;
    // Copies the shared pointers, because the dragged data may be gone by the time the posted
    // event is handled.
    std::vector<std::shared_ptr<TVK_RESOURCE>> modes(payload->Resources()->begin(), payload->Resources()->end());
    // Without a wall in the drop information the id stays empty, and the mode runs on its own
    // wall.
    const std::wstring wallId = info && info->wall ? info->wall->oid : std::wstring();
    // Posted, not run here: applying opens a modal box, which must not happen inside the drag that
    // is still in progress. Qt's queue owns the event from here on.
    QCoreApplication::postEvent(pane, new CWallDropEvent(std::move(modes), wallId));
}

bool CModeDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (m_tree && watched == m_tree->viewport()) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop: {
            // One cast serves all three cases, since Qt derives the enter and move events from
            // QDropEvent.
            auto *e = static_cast<QDropEvent *>(event);
            const QPoint at = e->position().toPoint();
            // Only the drop itself changes anything; enter and move merely ask whether there is a
            // target, which decides the cursor.
            const bool ok = event->type() == QEvent::Drop ? DropOnTree(e->mimeData(), at)
                                                          : DropTarget(e->mimeData(), at) != nullptr;
            if (ok)
                e->acceptProposedAction();
            else
                e->ignore();
            // Consumed even when refused, so that the tree widget's own drop handling never moves
            // items.
            return true;
        }
        case QEvent::MouseButtonRelease: {
            // Space (the drawing alone) or Alt (the live preview) held while
            // releasing opens the preview for the tree's anchor.
            auto *e = static_cast<QMouseEvent *>(event);
            // Space is tested first and wins when both keys are down; 0 stands for an ordinary
            // release.
            const int kind = IsKeyDown(' ') ? CWallModeDlg::kLayoutOnly
                             : IsKeyDown(VK_MENU) ? CWallModeDlg::kLivePreview : 0;
            if (e->button() == Qt::LeftButton && kind != 0 && m_tree->Anchor()) {
                std::shared_ptr<TVK_RESOURCE> anchor;
                m_tree->GetItemResource(anchor, m_tree->Anchor());
                // Queued so that the tree finishes its mouse handling first. The resource is
                // captured now, so a later change of the anchor does not change what is previewed.
                QMetaObject::invokeMethod(this, [this, anchor, kind] { OpenModePreview(anchor, kind); },
                                          Qt::QueuedConnection);
            }
            // Not consumed: the tree still needs the release for its own selection and drag state.
            return false;
        }
        case QEvent::MouseButtonDblClick: {
            // The tree selects the item on the double click; the mode then runs
            // once the click has been handled.
            auto *e = static_cast<QMouseEvent *>(event);
            // The hit test keeps a double click on empty space from running whatever mode is still
            // selected.
            if (e->button() == Qt::LeftButton && m_tree->itemAt(e->position().toPoint()))
                QMetaObject::invokeMethod(this, [this] { ExecuteSelected(); }, Qt::QueuedConnection);
            return false;
        }
        default: break;
        }
    }
    return CResourcePaneBase::eventFilter(watched, event);
}

// ---- Messages ----------------------------------------------------------------------------------------

void CModeDlg::OnSaveModeRequest(const SAVE_MODE_REQUEST *request)
{
    if (!request || request->groupId.empty())
        return;
    // The editor opens over the window that asked, or over the pane when the request names none.
    OpenModeEditor(kEditorAdd, request->groupId, L"", request->requester ? request->requester : this);
}

bool CModeDlg::event(QEvent *event)
{
    if (event->type() == ui::WindowMessageEvent::EventType()) {
        auto *message = static_cast<ui::WindowMessageEvent *>(event);
        if (message->message == kMsgWallDrop) {
            // The cast guards against an event with the same message number but another class;
            // such an event, like an empty drop, is swallowed without effect.
            if (auto *drop = dynamic_cast<CWallDropEvent *>(message); drop && !drop->modes.empty())
                Execute(drop->modes.front(), drop->wallId); // the first dropped mode only
            return true;
        }
        if (message->message == kMsgSaveModeRequest) {
            // Set before the editor opens, so the sender finds 0 even if the event is not a
            // CSaveModeEvent or names no group.
            message->result = 0;
            if (auto *save = dynamic_cast<CSaveModeEvent *>(message))
                OnSaveModeRequest(&save->request);
            return true;
        }
    }
    return CResourcePaneBase::event(event);
}

} // namespace modeplugin
