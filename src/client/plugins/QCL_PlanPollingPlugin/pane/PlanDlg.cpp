// The plan pane (see PlanDlg.h).
#include "pane/PlanDlg.h"
#include "common/PlanPlugin.h"
#include "editor/PlanPropertyDlg.h"
#include "pane/PlanGroupDlg.h"
#include "pane/PlanHotKeyOptManager.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/DragPayload.h>
#include <QCL_PlexaExplorerHelper/KeyState.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PluginKit/MenuByUserRole.h>
#include <QCL_PluginKit/ResourceNotifier.h>
#include <QCL_SoftwareUI/SUIMenu.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QMouseEvent>
#include <QPainter>

namespace planplugin {

namespace {

// Runs the plan pane: it hosts the plan tree, builds the context menu and carries out the chosen
// command. BuildContextMenu remembers the clicked point, loads the menu and greys entries, first
// by the item hit and then by the operator's right. OnCommand then works on the resource at that
// point and on the selection, handing over to the editor, the group dialog, a plan run or a
// request. A double click and a drop on the tree reach ExecuteSelected and MovePlans without the
// menu. The constructor registers the pane with two longer-lived managers, and Shutdown takes it
// out again.
constexpr wchar_t kAdminId[] = L"RT_USER.admin";
constexpr wchar_t kPlanDragFormatName[] = L"{5d3c1f0e-8a43-4f7b-9a55-3f2f7c1b0a64}";
// Index of the sort popup in the template below, separators included: view 0, separator 1, execute
// 2, separator 3, sort 4. An entry inserted before it must change this number.
constexpr int kSortPosition = 4;

// Registers the menu template once per process; later calls return at the flag. BuildContextMenu
// calls this before it loads menu 8004. The captions here are fallbacks for keys without a text.
void RegisterPlanMenu()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    using ui::MenuTemplateItem;
    const MenuTemplateItem sep{ui::MF_SEPARATOR, 0, L"", {}};
    ui::RegisterMenuResource(
        8004u, {
                   {ui::MF_STRING, kCmdView, L"查看", {}},
                   sep,
                   {ui::MF_STRING, kCmdExecute, L"执行", {}},
                   sep,
                   {ui::MF_POPUP,
                    0,
                    L"排序",
                    {{ui::MF_STRING, kCmdSortByNameUp, L"按名称升序", {}},
                     {ui::MF_STRING, kCmdSortByNameDown, L"按名称降序", {}},
                     {ui::MF_STRING, kCmdSortByType, L"按类型", {}}}},
                   sep,
                   {ui::MF_STRING, kCmdAddGroup, L"添加分组", {}},
                   {ui::MF_STRING, kCmdAddPlan, L"添加预案", {}},
                   {ui::MF_STRING, kCmdModify, L"修改", {}},
                   {ui::MF_STRING, kCmdDelete, L"删除", {}},
                   {ui::MF_STRING, kCmdCopyId, L"Copy ID", {}},
                   sep,
                   {ui::MF_STRING, kCmdRefresh, L"刷新", {}},
               });
}

} // namespace

// One manager for the process, created on first use. InstallTree and UninstallTree must be given
// the same one, so both get it from here.
pluginkit::CVPluginResourceMgr &PlanViewMgr()
{
    static pluginkit::CVPluginResourceMgr manager(std::make_unique<pluginkit::CPlanFactory>());
    return manager;
}

// The system returns the same number for the same format name, so the number is asked for once and
// kept.
std::uint32_t PlanDragFormat()
{
    static const std::uint32_t format = RegisterClipboardFormatW(kPlanDragFormatName);
    return format;
}

// ---- Life -------------------------------------------------------------------------------------------

CPlanDlg::CPlanDlg(QWidget *parent)
    : CResourcePaneBase(parent, L"plan pane", RT_PLAN, PlanDragFormat(),
                        Text(L"IDS_STR_DELETESELECTEDRESOURCE", L"Delete the selected resources?"),
                        Text(L"IDS_CONFIRM", L"Confirm"))
{
    // The editor and the refusal box are replaceable hooks. Their callers test them first, so an
    // empty hook means that nothing opens.
    openEditor = &OpenPlanEditor;
    tellRefusal = [](QWidget *owner, const std::wstring &text) { CSUIMsgBox(owner, text.c_str(), nullptr, 0); };

    setWindowTitle(QString::fromStdWString(Text(L"IDS_STR_PLAN", L"Plan")));
    m_tree = new CPlanTreeCtrl(this);
    // Asked anew at each call, so the answer follows the current login. Either the stored user
    // record or IsAdmin() is enough.
    m_tree->isAdministrator = [] {
        bool admin = false;
        OperatorPlanRight(&admin);
        return admin || IsAdmin();
    };
    m_tree->onPlansDropped = [this](const std::vector<std::shared_ptr<TVK_RESOURCE>> &plans, HTREEITEM target) {
        MovePlans(plans, target);
    };
    InstallTree(m_tree, 8016, PlanViewMgr());
    CPlanHotKeyOptManager::Instance().SetPane(this);
}

CPlanDlg::~CPlanDlg() { Shutdown(); }

void CPlanDlg::Shutdown()
{
    // Undoes the constructor's registrations, so that neither the view manager nor the hot key
    // manager goes on using a pane that is being destroyed.
    UninstallTree(PlanViewMgr());
    CPlanHotKeyOptManager::Instance().SetPane(nullptr);
}

void CPlanDlg::resizeEvent(QResizeEvent *event)
{
    CResourcePaneBase::resizeEvent(event);
    // A resize can arrive before the constructor has made the tree.
    if (m_tree)
        m_tree->setGeometry(rect());
}

void CPlanDlg::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(52, 52, 52));
}

// ---- Menu -------------------------------------------------------------------------------------------

int CPlanDlg::OperatorPlanRight(bool *administrator)
{
    // Gives the operator's plan right: 0 for the administrator, otherwise the user record's
    // planoption. BuildContextMenu treats 1 as a right decided item by item and 2 as no right to
    // change anything. The out parameter may be null; if given, it is set on both paths.
    LOGIN_INFO login;
    GetLoginInfo(&login);
    std::shared_ptr<TVK_RESOURCE> user;
    if (!FindLocalResourceByName(RT_USER, login.userName, user) || !user) {
        if (administrator)
            *administrator = false;
        return 2; // unknown to the store: nothing that changes
    }
    const bool admin = user->oid == kAdminId;
    if (administrator)
        *administrator = admin;
    if (admin)
        return 0;
    const auto *u = dynamic_cast<const BASE_USER_RESOURCE *>(user.get());
    // A record that is not a user record gets the strictest right.
    return u ? u->planoption : 2;
}

std::unique_ptr<CSUIMenu> CPlanDlg::BuildContextMenu(std::optional<QPoint> viewportPoint)
{
    // Must come first: the commands run later ask ResourceAtMenuPoint, which relies on the point
    // stored here.
    SetMenuPoint(viewportPoint);
    RegisterPlanMenu();
    auto menu = std::make_unique<CSUIMenu>();
    if (!menu->LoadMenuW(8004u))
        return nullptr;
    struct Label {
        unsigned id;
        const wchar_t *key;
    };
    static const Label labels[] = {
        {kCmdView, L"ID_PLANMENU_VIEW"},         {kCmdExecute, L"ID_PLANMENU_EXECUTE"},
        {kCmdAddGroup, L"ID_PLANMENU_ADDGROUP"}, {kCmdAddPlan, L"ID_PLANMENU_ADDOPERATION"},
        {kCmdModify, L"ID_PLANMENU_MODIFY"},     {kCmdDelete, L"ID_PLANMENU_DELETE"},
        {kCmdCopyId, L"ID_COPY_RESOURCE_ID"},    {kCmdRefresh, L"ID_PLANMENU_REFRESH"},
    };
    for (const Label &l : labels)
        if (const std::wstring text = Text(l.key); !text.empty())
            menu->ModifyMenuW(l.id, ui::MF_BYCOMMAND | ui::MF_STRING, l.id, text.c_str());
    // A popup has no command id, so its caption is set by position. The check makes sure that the
    // entry there really is a popup.
    if (const std::wstring sortText = Text(L"ID_PLANMENU_SORT"); !sortText.empty()) {
        const QList<QAction *> actions = menu->Menu()->actions();
        if (actions.size() > kSortPosition && actions[kSortPosition]->menu())
            menu->SetItemTextByPosition(kSortPosition, sortText);
    }
    // Copy ID stays only if Shift and Ctrl are both down while the menu is built. It stands after
    // the sort popup, so removing it does not shift kSortPosition.
    if (!(IsKeyDown(VK_SHIFT) && IsKeyDown(VK_CONTROL)))
        menu->RemoveMenu(kCmdCopyId, ui::MF_BYCOMMAND);

    bool admin = false;
    const int planRight = OperatorPlanRight(&admin);
    // Passing false leaves the entry as it is and does not enable it. The checks below therefore
    // add up: what one has greyed, a later call of this helper cannot bring back.
    auto grey = [&menu](unsigned id, bool greyed) {
        if (greyed)
            menu->EnableMenuItem(id, ui::MF_BYCOMMAND | ui::MF_GRAYED);
    };

    HTREEITEM hit = nullptr;
    bool hitRoot = false;
    // Without a point there is no item to judge, so these checks and the sort entries' captions
    // and tick are skipped, and hit stays null for the rights below.
    if (viewportPoint) {
        hit = m_tree->itemAt(*viewportPoint);
        if (!hit) {
            for (unsigned id : {kCmdView, kCmdExecute, kCmdModify, kCmdDelete})
                grey(id, true);
        } else {
            std::shared_ptr<TVK_RESOURCE> r;
            m_tree->GetItemResource(r, hit);
            const bool isGroup = r && r->type == RT_GROUP;
            grey(kCmdView, isGroup);
            grey(kCmdExecute, isGroup);
            // Only plans marked manual can be started by hand; ExecuteSelected tests this again on
            // the detailed record.
            if (const auto *plan = dynamic_cast<const BASE_PLAN_RESOURCE *>(r.get()); plan && !plan->manual)
                grey(kCmdExecute, true);
            hitRoot = m_tree->IsRootItem(hit);
            // The anchor is tested as well as the item hit, so Modify is also grey when the anchor
            // is the root and the click landed elsewhere.
            grey(kCmdModify, hitRoot || m_tree->IsRootItem(m_tree->Anchor()));
            grey(kCmdDelete, hitRoot);
        }
        if (CSUIMenu *sort = menu->GetSubMenu(kSortPosition)) {
            const Label sorts[] = {{kCmdSortByNameUp, L"ID_SORT_BYNAMEUP"},
                                   {kCmdSortByNameDown, L"ID_SORT_BYNAMEDOWN"},
                                   {kCmdSortByType, L"ID_SORT_BYTYPE"}};
            // The sort mode is the index into sorts, and OnCommand passes the same 0, 1 and 2 to
            // SortChildren. Keep the three in step, or the tick lands on the wrong entry.
            const int mode = m_tree->GetSortMode();
            for (int i = 0; i < 3; ++i) {
                if (const std::wstring text = Text(sorts[i].key); !text.empty())
                    sort->ModifyMenuW(sorts[i].id, ui::MF_BYCOMMAND | ui::MF_STRING, sorts[i].id, text.c_str());
                sort->CheckMenuItem(sorts[i].id, ui::MF_BYCOMMAND | (mode == i ? ui::MF_CHECKED : 0u));
            }
        }
    }
    m_tree->setFocus();

    if (!admin && planRight == 1) {
        // Full right on one item as a number: 1 for IsAdmin(), otherwise the item's own flag, and
        // 0 for no item or an item without data.
        auto right = [](HTREEITEM item) {
            if (IsAdmin())
                return 1;
            const pluginkit::RESOURCE_ITEM_DATA *d = item ? CPlanTreeCtrl::ItemData(item) : nullptr;
            return d ? d->fullRight : 0;
        };
        if (hit) {
            // A full right on the parent leaves the menu as it is. Without it the item's own right
            // decides: a group with right 1 under a root with right 0 loses just Delete, while an
            // item with right 0 has the whole menu handed to EditMenuByUserRole.
            if (!hit->parent() || right(hit->parent()) == 0) {
                if (right(hit) != 0)
                    menu->EnableMenuItem(kCmdDelete, ui::MF_BYCOMMAND | ui::MF_GRAYED | ui::MF_DISABLED);
                else
                    pluginkit::EditMenuByUserRole(menu.get(), false);
            }
        } else if (!m_tree->RootItem() || right(m_tree->RootItem()) == 0) {
            // With no item hit, the root's right stands in for the item's.
            grey(kCmdAddPlan, true);
            grey(kCmdRefresh, true);
        }
    } else if (!admin && planRight == 2) {
        for (unsigned id : {kCmdAddPlan, kCmdModify, kCmdDelete, kCmdRefresh})
            grey(id, true);
    }
    // Applies to administrators too. hitRoot is still false over empty space and for a menu opened
    // without a point, so Add group is grey there as well.
    grey(kCmdAddGroup, !hitRoot); // groups go under the root only
    return menu;
}

void CPlanDlg::ShowContextMenu(std::optional<QPoint> viewportPoint)
{
    std::unique_ptr<CSUIMenu> menu = BuildContextMenu(viewportPoint);
    if (!menu)
        return;
    // A menu opened without a point appears at the top left corner of the tree's viewport.
    const QPoint global = m_tree->viewport()->mapToGlobal(viewportPoint.value_or(QPoint(0, 0)));
    // TPM_RETURNCMD makes the call return the chosen id instead of sending a command; 0 means the
    // menu was dismissed.
    const int command = menu->TrackPopupMenu(ui::TPM_LEFTALIGN | ui::TPM_RETURNCMD, global.x(), global.y(), this);
    if (command > 0)
        OnCommand(static_cast<unsigned>(command));
}

void CPlanDlg::OnCommand(unsigned command)
{
    switch (command) {
    case kCmdView: {
        // Two sources are combined: the resource at the menu point supplies the group id, the
        // selection supplies the plan. Nothing opens if either is missing or the selection is not
        // a plan.
        const auto group = ResourceAtMenuPoint();
        const auto plan = SelectedResource();
        if (group && plan && plan->type == RT_PLAN && openEditor)
            openEditor(kEditorView, group->oid, plan->oid, this);
        break;
    }
    case kCmdAddPlan:
        // The plan id is empty because the plan does not exist yet.
        if (const auto group = ResourceAtMenuPoint(); group && openEditor)
            openEditor(kEditorAdd, group->oid, L"", this);
        break;
    case kCmdExecute: ExecuteSelected(); break;
    case kCmdSortByNameUp: SortChildren(0); break;
    case kCmdSortByNameDown: SortChildren(1); break;
    case kCmdSortByType: SortChildren(2); break;
    case kCmdAddGroup: AddGroup(); break;
    case kCmdModify: ModifySelected(); break;
    case kCmdDelete: DeleteSelected(); break;
    case kCmdCopyId: CopySelectedIds(); break;
    case kCmdRefresh: Refresh(); break;
    default: break;
    }
}

// ---- Commands ---------------------------------------------------------------------------------------

std::optional<std::wstring> CPlanDlg::AskGroup(const std::shared_ptr<TVK_RESOURCE> &group,
                                               const std::shared_ptr<TVK_RESOURCE> &parent, int mode)
{
    // The dialog works on a copy, so cancelling leaves the shared record untouched and only the
    // new name goes back to the caller. The group must not be null, as it is dereferenced here.
    auto record = std::make_shared<TVK_RESOURCE>(*group);
    CPlanGroupDlg dialog(record, parent, mode, this);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return record->name;
}

std::optional<std::wstring> CPlanDlg::AskGroupName(const std::shared_ptr<TVK_RESOURCE> &group,
                                                   const std::shared_ptr<TVK_RESOURCE> &parent, bool adding)
{
    if (askGroupName) // replaced by a test
        return CResourcePaneBase::AskGroupName(group, parent, adding);
    return AskGroup(group, parent, adding ? CPlanGroupDlg::kAdd : CPlanGroupDlg::kModify);
}

void CPlanDlg::ExecuteSelected()
{
    const auto selected = SelectedResource();
    if (!selected || selected->type != RT_PLAN)
        return;
    // The test needs the detailed record from the local store. If the lookup finds nothing, detail
    // stays null, the cast yields null, and the operator gets the same refusal as for an automatic
    // plan. A double click arrives here without passing the greyed menu, so the test cannot be
    // left to the menu.
    std::shared_ptr<TVK_RESOURCE> detail;
    FindLocalResourceDetailByID(RT_PLAN, selected->oid, detail);
    const auto *plan = dynamic_cast<const PLAN_RESOURCE *>(detail.get());
    if (!plan || !plan->manual) {
        if (tellRefusal)
            tellRefusal(this, Text(L"IDS_STR_ERROR_AUTOPLAN", L"An automatic plan cannot be run by hand."));
        return;
    }
    RunPlan(detail, -1, MainWindow());
}

void CPlanDlg::ModifySelected()
{
    const auto group = ResourceAtMenuPoint();
    const auto selected = SelectedResource();
    if (!group || !selected)
        return;
    // The selection's type decides: a plan opens in the editor, a group is renamed, and other
    // types are ignored.
    if (selected->type == RT_PLAN) {
        if (openEditor)
            openEditor(kEditorModify, group->oid, selected->oid, this);
    } else if (selected->type == RT_GROUP) {
        RenameGroup(selected);
    }
}

void CPlanDlg::MovePlans(const std::vector<std::shared_ptr<TVK_RESOURCE>> &plans, HTREEITEM target)
{
    if (plans.empty() || !target)
        return;
    std::shared_ptr<TVK_RESOURCE> onto;
    m_tree->GetItemResource(onto, target);
    if (!onto)
        return;
    // Finds the receiving group. A drop on a group uses that group; a drop on a plan uses the
    // group the plan stands in, so dropping onto a plan inside group G moves the plans to G. If
    // the parent is missing or is no group, the root group takes them.
    std::wstring groupId = onto->oid;
    if (onto->type != RT_GROUP) {
        std::shared_ptr<TVK_RESOURCE> parent;
        m_tree->GetParentResource(parent, target);
        groupId = parent && parent->type == RT_GROUP ? parent->oid : std::wstring(GetRootGroupID(RT_PLAN));
    }
    // The list and the group id are captured by value, so the request does not depend on this
    // call's arguments, whenever it runs. Copying the list copies shared pointers, which keep the
    // records alive.
    const TVK_RESOURCE_LIST moved(plans.begin(), plans.end());
    RunResourceRequest(
        [groupId, moved](std::wstring &end) { return MoveResourceSTLEx(groupId, moved, end, kRequestTimeoutMs); });
}

void CPlanDlg::RelabelHotKeys() { m_tree->RelabelHotKeys(CPlanHotKeyOptManager::Instance().LiveSet()); }

bool CPlanDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (m_tree && watched == m_tree->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        // The tree selects the item on the double click; the plan then runs
        // once the click has been handled.
        auto *e = static_cast<QMouseEvent *>(event);
        // Having the pane as context drops the queued call if the pane is destroyed first. A
        // double click on empty space or with another button starts nothing.
        if (e->button() == Qt::LeftButton && m_tree->itemAt(e->position().toPoint()))
            QMetaObject::invokeMethod(this, [this] { ExecuteSelected(); }, Qt::QueuedConnection);
        // Returning false passes the event on to the tree, which must still make the selection
        // that ExecuteSelected reads.
        return false;
    }
    return CResourcePaneBase::eventFilter(watched, event);
}

} // namespace planplugin
