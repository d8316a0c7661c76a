// The resource panes' shared part (see ResourcePane.h).
#include <QCL_PluginKit/ResourcePane.h>
#include <QCL_PluginKit/ResourceRequests.h>
#include <QCL_PluginKit/RequestWorker.h>

#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_PlexaExplorerHelper/DragPayload.h>
#include <QCL_PlexaExplorerHelper/KeyState.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>

#include <QCL_PluginKit/ResourceNotifier.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_SoftwareUI/Types.h>

#include <QGuiApplication>

namespace pluginkit {

// Gives a resource pane its tree, its commands and the worker that runs their requests.
// InstallTree ties a tree to a manager and its notifier, and UninstallTree takes them apart again.
// The commands collect records from the tree, ask the user through replaceable callbacks such as
// askDelete, and hand what they collected by value to RunResourceRequest, which posts it and emits
// RequestDone once the outcome is back. The commands themselves add, remove or rename no tree
// items.
CResourcePaneBase::CResourcePaneBase(QWidget *parent, const std::wstring &workerName, int resourceType,
                                     std::uint32_t dragFormat, std::wstring deleteText, std::wstring deleteCaption)
    : QWidget(parent), m_worker(std::make_unique<RequestWorker>(this, workerName)), m_resourceType(resourceType),
      m_dragFormat(dragFormat)
{
    // Both texts are copied here because askDeleteUsed below still needs them; only that second
    // callback may move them.
    askDelete = [text = deleteText, caption = deleteCaption](QWidget *owner) {
        return CSUIMsgBox(owner, text.c_str(), caption.c_str(), 0x124) == ui::IDYES;
    };
    askDeleteUsed = [text = std::move(deleteText), caption = std::move(deleteCaption)](QWidget *owner,
                                                                                     const std::wstring &uses) {
        const std::wstring question = uses + L"\n\n" + text;
        return CSUIMsgBox(owner, question.c_str(), caption.c_str(), 0x124) == ui::IDYES;
    };
    showResourceFailure = [](std::uint64_t code, const std::list<RESOURCE_ERROR_INFO> &list) {
        ShowErrorResSUIWnd(code, &list, nullptr, false, &ResultWindowLanguage());
    };
}

// Stopped here, while the members still exist, because the callbacks of posted requests capture
// this.
CResourcePaneBase::~CResourcePaneBase() { StopWorker(); }

void CResourcePaneBase::StopWorker() { m_worker->Stop(); }

bool CResourcePaneBase::Busy() const { return m_worker->Busy(); }

void CResourcePaneBase::InstallTree(CSortableTreeCtrl *tree, int ctrlId, CVPluginResourceMgr &manager)
{
    m_baseTree = tree;
    ui::SetCtrlId(tree, ctrlId);
    tree->setStyleSheet(QStringLiteral("QTreeWidget { background: rgb(52, 52, 52); color: white; }"));
    QPalette palette = tree->palette();
    palette.setColor(QPalette::Base, QColor(52, 52, 52));
    palette.setColor(QPalette::Text, Qt::white);
    tree->setPalette(palette);
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    // The tree needs its manager and its pictures before ReloadResources fills it further down.
    tree->SetResourceMgr(&manager);
    tree->InitImageList();
    // Groups open as they arrive, so the tree shows every level.
    connect(tree->model(), &QAbstractItemModel::rowsInserted, this,
            [this] { QMetaObject::invokeMethod(this, [this] { m_baseTree->ExpandAllItems(); }, Qt::QueuedConnection); });
    connect(tree, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) { ShowContextMenu(p); });
    tree->viewport()->installEventFilter(this);
    tree->ReloadResources();
    // CreateNotifier destroys the notifier the manager had before, so one manager can serve one
    // installed tree at a time.
    tree->SetNotifier(manager.CreateNotifier(tree));
}

void CResourcePaneBase::UninstallTree(CVPluginResourceMgr &manager)
{
    // The worker stops first, so no job or callback is using the tree or the manager any more.
    // Next the notifier leaves the store and is deleted, and then the tree drops its pointers to
    // both.
    StopWorker();
    manager.DestroyNotifier();
    if (m_baseTree) {
        m_baseTree->SetNotifier(nullptr);
        m_baseTree->SetResourceMgr(nullptr);
    }
}

// ---- Look-ups ---------------------------------------------------------------------------------------

std::shared_ptr<TVK_RESOURCE> CResourcePaneBase::ResourceAtMenuPoint() const
{
    std::shared_ptr<TVK_RESOURCE> out;
    // With no menu point stored the selection decides. Otherwise the point is converted from
    // viewport to global coordinates, which is what GetResourceAtPoint takes.
    if (!m_menuPoint) {
        m_baseTree->GetSelectedResource(out);
        return out;
    }
    const QPoint global = m_baseTree->viewport()->mapToGlobal(*m_menuPoint);
    m_baseTree->GetResourceAtPoint(out, global.x(), global.y());
    return out;
}

std::vector<std::pair<HTREEITEM, std::shared_ptr<TVK_RESOURCE>>> CResourcePaneBase::SelectedEntries() const
{
    std::vector<std::pair<HTREEITEM, std::shared_ptr<TVK_RESOURCE>>> out;
    for (HTREEITEM item = m_baseTree->GetFirstSelectedItem(); item; item = m_baseTree->GetNextSelectedItem(item)) {
        std::shared_ptr<TVK_RESOURCE> r;
        m_baseTree->GetItemResource(r, item);
        // An item without a record stays in the result with a null pointer, so callers have to
        // test the second member.
        out.emplace_back(item, std::move(r));
    }
    return out;
}

std::shared_ptr<TVK_RESOURCE> CResourcePaneBase::SelectedResource() const
{
    std::shared_ptr<TVK_RESOURCE> out;
    m_baseTree->GetSelectedResource(out);
    return out;
}

// ---- Requests ---------------------------------------------------------------------------------------

void CResourcePaneBase::RunResourceRequest(std::function<std::uint64_t(std::wstring &end)> request,
                                           std::function<void(bool ok)> then)
{
    PostResourceRequest(
        *m_worker, std::move(request),
        [this, then](const ResourceOutcome &o) {
            // A failure is shown first, then the command's own follow-up runs, and RequestDone
            // comes last, so whoever waits for the signal finds the outcome fully handled. Either
            // callback may be unset.
            if (!o.Ok() && showResourceFailure)
                showResourceFailure(o.code, o.errors);
            if (then)
                then(o.Ok());
            emit RequestDone();
        },
        kRequestTimeoutMs);
}

// ---- Commands ---------------------------------------------------------------------------------------

void CResourcePaneBase::DeleteSelected()
{
    TVK_RESOURCE_LIST doomed;
    // The root is left out even when it is selected along with others: the root and two groups
    // selected means that two groups are deleted.
    for (const auto &[item, r] : SelectedEntries())
        if (r && !m_baseTree->IsRootItem(item))
            doomed.push_back(r);
    if (doomed.empty())
        return; // nothing to ask about, nothing to send
    // The key as it was at the command, not when the uses are known.
    const bool ctrlHeld = IsKeyDown(VK_CONTROL);
    // Without describeUses the question comes at once. Otherwise the uses are collected on the
    // worker and the question follows later; doomed is captured by value, so a selection changed
    // in the meantime does not alter what gets deleted.
    if (!describeUses) {
        ConfirmAndDelete(doomed, {}, ctrlHeld);
        return;
    }
    m_worker->Post<std::wstring>([describe = describeUses, doomed] { return describe(doomed); },
                                 [this, doomed, ctrlHeld](std::wstring uses) { ConfirmAndDelete(doomed, uses, ctrlHeld); });
}

void CResourcePaneBase::ConfirmAndDelete(const TVK_RESOURCE_LIST &doomed, const std::wstring &uses, bool ctrlHeld)
{
    // Ctrl skips only the plain question: resources in use are asked about even while it is held.
    // A question callback that is not set counts as a refusal.
    if (!uses.empty()) {
        if (!(askDeleteUsed && askDeleteUsed(this, uses)))
            return;
    } else if (!ctrlHeld && !(askDelete && askDelete(this))) {
        return;
    }
    RunResourceRequest([doomed](std::wstring &end) { return RemoveResourceSTLEx(doomed, end, kRequestTimeoutMs); });
    // The selection moves to the root without waiting for the outcome, so a repeated delete
    // command finds nothing but the root and ends at the empty list.
    if (HTREEITEM root = m_baseTree->RootItem()) {
        m_baseTree->ClearSelection();
        m_baseTree->SelectItemsEx(root, true);
    }
}

std::optional<std::wstring> CResourcePaneBase::AskGroupName(const std::shared_ptr<TVK_RESOURCE> &group,
                                                            const std::shared_ptr<TVK_RESOURCE> &, bool adding)
{
    // An empty optional means that no name was given, and both AddGroup and RenameGroup then send
    // nothing. Adding starts from an empty name, renaming from the present one.
    if (!askGroupName)
        return std::nullopt;
    return askGroupName(this, adding ? std::wstring() : group->name);
}

void CResourcePaneBase::AddGroup()
{
    const auto parent = ResourceAtMenuPoint();
    if (!parent)
        return;
    // The id is made before the name is asked for, so AskGroupName already sees the record that
    // will be sent.
    auto group = std::make_shared<TVK_RESOURCE>(CreateResourceFactory(1 /* RT_GROUP */)->MakeResourceID(L""), 1,
                                                L"", 0u);
    const std::optional<std::wstring> name = AskGroupName(group, parent, true);
    if (!name)
        return;
    group->name = *name;
    // The request captures the group, the parent's id and the type, not this, so it reads nothing
    // from the pane while it runs on the worker.
    const std::wstring parentId = parent->oid;
    const TVK_RES_TYPE type = m_resourceType;
    RunResourceRequest([group, parentId, type](std::wstring &end) {
        const TVK_RESOURCE_LIST added{group};
        return AddResourceSTL_s(&type, parentId, added, end, kRequestTimeoutMs);
    });
}

void CResourcePaneBase::RenameGroup(const std::shared_ptr<TVK_RESOURCE> &group)
{
    if (!group)
        return;
    // Works on a copy, because the record passed in may be shared with the tree. Writing the name
    // into it would show the change before it is accepted and leave it there after a failure.
    auto copy = std::make_shared<TVK_RESOURCE>(*group);
    std::shared_ptr<TVK_RESOURCE> parent;
    m_baseTree->GetParentResourceByID(parent, group->oid);
    const std::optional<std::wstring> name = AskGroupName(copy, parent, false);
    if (!name)
        return;
    copy->name = *name;
    const TVK_RES_TYPE type = m_resourceType;
    // ModifyResourceSTL gets a raw pointer; the captured shared pointer keeps the copy alive
    // during the call.
    RunResourceRequest([copy, type](std::wstring &end) { return ModifyResourceSTL(&type, {copy.get()}, end, kRequestTimeoutMs); });
}

void CResourcePaneBase::SortChildren(int mode)
{
    const auto at = ResourceAtMenuPoint();
    m_baseTree->SetSortMode(at ? at->oid : std::wstring(), mode);
}

void CResourcePaneBase::Refresh() { m_baseTree->ReloadResources(); }

void CResourcePaneBase::CopySelectedIds()
{
    std::vector<std::shared_ptr<TVK_RESOURCE>> selected;
    for (const auto &entry : SelectedEntries())
        if (entry.second)
            selected.push_back(entry.second);
    // One entry without Shift is copied without its name; several entries, or Shift, add the
    // names.
    const bool withName = selected.size() != 1 || IsKeyDown(VK_SHIFT);
    std::wstring text;
    for (const auto &r : selected)
        CopyResToString(r.get(), withName, text);
    CopyStrToClipboard(m_baseTree, text);
}

// ---- Drops ------------------------------------------------------------------------------------------

std::shared_ptr<TVK_RESOURCE> CResourcePaneBase::DropTarget(const QMimeData *data, QPoint viewportPoint) const
{
    const CResourceDragData *payload = CResourceDragData::FromMime(data, m_dragFormat);
    if (!payload || payload->Resources()->empty())
        return nullptr;
    HTREEITEM item = m_baseTree->itemAt(viewportPoint);
    if (!item)
        return nullptr; // empty space
    std::shared_ptr<TVK_RESOURCE> r;
    m_baseTree->GetItemResource(r, item);
    if (!r)
        return nullptr;
    // A drop on a group goes into that group, a drop on any other resource into the group that
    // holds it. An item without a parent gives null, and so no target.
    if (r->type == 1 /* RT_GROUP */)
        return r;
    std::shared_ptr<TVK_RESOURCE> parent;
    m_baseTree->GetParentResource(parent, item);
    return parent;
}

bool CResourcePaneBase::DropOnTree(const QMimeData *data, QPoint viewportPoint)
{
    const auto target = DropTarget(data, viewportPoint);
    if (!target)
        return false;
    // Not null here: DropTarget found a target only after reading a payload from the same data in
    // the same format.
    const CResourceDragData *payload = CResourceDragData::FromMime(data, m_dragFormat);
    TVK_RESOURCE_LIST moved;
    std::list<std::wstring> ids;
    for (const auto &r : *payload->Resources())
        if (r) {
            moved.push_back(r);
            ids.push_back(r->oid);
        }
    // The ids are tested as a set, so one that the target cannot take stops the whole drop and
    // nothing is moved.
    if (moved.empty() || !m_baseTree->CanDropResources(ids, m_baseTree->FindItemByResource(target->oid)))
        return false;
    const std::wstring groupId = target->oid;
    RunResourceRequest(
        [groupId, moved](std::wstring &end) { return MoveResourceSTLEx(groupId, moved, end, kRequestTimeoutMs); });
    // True means that the move was accepted as a drop, not that it succeeded; a failure is
    // reported later by RunResourceRequest.
    return true;
}

} // namespace pluginkit
