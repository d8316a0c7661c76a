// The group choice and its check tree (see SelectSignalGroupDlg.h).
#include "groups/SelectSignalGroupDlg.h"

#include "module/SignalModule.h"

#include <QCL_PluginKit/LangFiles.h>
#include <QCL_SoftwareUI/DialogUnits.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QIcon>
#include <QMouseEvent>
#include <QPushButton>

#include <algorithm>

namespace signalplugin {

namespace {

// Box pictures of the skin: unticked, ticked, unavailable (list index =
// state + 1; index 0 is the tree's "no picture").
constexpr const wchar_t *kBoxFiles[] = {L"Skin/signal/3032.png", L"Skin/signal/3030.png", L"Skin/signal/3031.png"};

// Every group from the root with its children, parents before children.
struct Listing {
    std::shared_ptr<TVK_RESOURCE> root;
    ChildrenByGroup children;
};

// Runs on the worker and touches no tree item. The walk uses a stack instead of recursion, and the
// keys of out.children double as the list of visited groups, so a group that contains itself
// doesn't keep it going. Without a manager, a factory or a root the listing stays empty, with root
// null.
Listing ListAllGroups(pluginkit::CVPluginResourceMgrBase *manager)
{
    Listing out;
    if (!manager || !manager->Factory())
        return out;
    const wchar_t *rootId = GetRootGroupID(manager->Factory()->GetResourceType());
    manager->FindResource(rootId ? rootId : L"", out.root);
    if (!out.root)
        return out;
    std::vector<std::wstring> pending{out.root->oid};
    while (!pending.empty()) {
        const std::wstring id = pending.back();
        pending.pop_back();
        if (out.children.count(id))
            continue; // a group reached twice is listed once
        auto &children = out.children[id];
        manager->EnumResourcesOfGroup(id, children, false);
        // Null entries go first, since the loop below and the building of the items read the type
        // of what is left.
        children.remove(nullptr);
        // Signals and servers stay in the list, because their names decide later whether a group
        // is unavailable; only groups (type 1) are walked further.
        for (const auto &c : children)
            if (c->type == 1)
                pending.push_back(c->oid);
    }
    return out;
}

} // namespace

CSignalTreeBase::CSignalTreeBase(QWidget *parent) : CResourceTreeBaseEx(parent)
{
    SetGroupsOnly(true);
    QPalette p = palette();
    p.setColor(QPalette::Base, QColor(0x34, 0x34, 0x34));
    p.setColor(QPalette::Window, QColor(0x34, 0x34, 0x34));
    p.setColor(QPalette::Text, Qt::white);
    setPalette(p);
    m_worker = std::make_unique<pluginkit::RequestWorker>(this, L"group choice");
}

CSignalTreeBase::~CSignalTreeBase()
{
    // Stopped while the tree's members still exist, because the answer to a listing writes into
    // them.
    if (m_worker)
        m_worker->Stop();
}

// Call this before Load: both values are read while the items are built, and setting them later
// changes no box. An empty list counts as held by every group, so all boxes would turn grey.
void CSignalTreeBase::SetCopySource(const std::wstring &sourceGroup, std::list<std::shared_ptr<TVK_RESOURCE>> toCopy)
{
    m_sourceGroup = sourceGroup;
    m_toCopy = std::move(toCopy);
}

// Index 1 is the unticked box (kUnticked 0 + 1), the picture a group has until UpdateGroupState
// sets its real state.
int CSignalTreeBase::GetItemImage(const TVK_RESOURCE &resource) { return IsGroupType(resource.type) ? 1 : -1; }

void CSignalTreeBase::InitImageList()
{
    // The base goes first so that its own entry keeps index 0 and the boxes follow it; SetState
    // relies on that offset.
    CResourceTreeBaseEx::InitImageList();
    for (const wchar_t *file : kBoxFiles)
        Images().push_back(QPixmap(QString::fromStdWString(HostFolder() + file)));
}

// Only the listing runs on the worker, and it gets the manager fetched here rather than the tree.
// The answer then throws away the old items and builds all of them in one go.
void CSignalTreeBase::Load()
{
    InitImageList();
    m_loaded = false;
    pluginkit::CVPluginResourceMgrBase *manager = ResourceMgr();
    m_worker->Post<std::shared_ptr<Listing>>(
        [manager] { return std::make_shared<Listing>(ListAllGroups(manager)); },
        [this](std::shared_ptr<Listing> listing) {
            clear();
            // clear() has deleted the items, so everything that holds item pointers must be
            // emptied with it, or clicks and CollectChecked would use dangling pointers.
            m_items.clear();
            m_states.clear();
            m_unavailable.clear();
            m_ticked.clear();
            m_tickedUnavailable.clear();
            m_children.clear();
            m_highlighted = m_sourceItem = nullptr;
            m_listed = std::move(listing->children);
            if (listing->root) {
                HTREEITEM root = InsertResourceItem(nullptr, listing->root, {});
                if (root) {
                    m_items[listing->root->oid].loaded = true;
                    // The root is compared here because InsertResourceItems only compares the
                    // children it inserts.
                    if (pluginkit::SameTextNoCase(listing->root->oid, m_sourceGroup))
                        m_sourceItem = root;
                    InsertResourceItems(root, m_listed[listing->root->oid], {});
                    root->setExpanded(true);
                }
            }
            // Set before the signal so that a receiver already sees Loaded() as true. Both also
            // happen when no root was found and the tree is empty.
            m_loaded = true;
            emit LoadFinished();
        });
}

// Fills one group and, through m_listed, everything below it. The subgroups are finished first;
// then the group's own children are recorded and its box is set.
void CSignalTreeBase::InsertResourceItems(HTREEITEM parent, std::list<std::shared_ptr<TVK_RESOURCE>> resources,
                                          const std::set<std::wstring> &rights)
{
    // Only the root has no parent item, so it starts as the highlighted group and the first click
    // on another group takes the highlight from it.
    if (parent && !parent->parent())
        m_highlighted = parent;
    for (const auto &child : resources) {
        // Other resources get no item, but they remain in resources and so still count in
        // m_children and UpdateGroupState below.
        if (!child || child->type != 1)
            continue;
        HTREEITEM item = InsertResourceItem(parent, child, rights);
        if (!item)
            continue;
        if (pluginkit::SameTextNoCase(child->oid, m_sourceGroup))
            m_sourceItem = item;
        // Opened at once and filled from the listing (never listed again
        // when the operator opens it).
        m_items[child->oid].loaded = true;
        const auto it = m_listed.find(child->oid);
        InsertResourceItems(item, it != m_listed.end() ? it->second : std::list<std::shared_ptr<TVK_RESOURCE>>{}, rights);
        item->setExpanded(true);
    }
    const auto *data = ItemData(parent);
    if (data && data->resource) {
        auto &seen = m_children[data->resource->oid];
        // Appended, not replaced, so that a group filled by more than one call keeps all the
        // children seen; Load empties the map.
        seen.insert(seen.end(), resources.begin(), resources.end());
    }
    UpdateGroupState(parent, resources);
}

// Names are compared without regard to case, and ids play no part. Copying "Cam1" and "Cam2" into
// a group holding "cam1" and "Cam3" leaves it tickable, since Cam2 is absent; once it also holds
// "CAM2" it is unavailable. A null entry in m_toCopy matches nothing, so then no group is
// unavailable.
void CSignalTreeBase::UpdateGroupState(HTREEITEM item, const std::list<std::shared_ptr<TVK_RESOURCE>> &children)
{
    if (!item)
        return;
    const bool holdsAll = std::all_of(m_toCopy.begin(), m_toCopy.end(), [&](const std::shared_ptr<TVK_RESOURCE> &r) {
        return r && std::any_of(children.begin(), children.end(), [&](const std::shared_ptr<TVK_RESOURCE> &c) {
                   return c && pluginkit::SameTextNoCase(c->name, r->name);
               });
    });
    if (holdsAll) {
        SetState(item, kUnavailable);
        m_unavailable.insert(item);
    } else {
        SetState(item, kUnticked);
    }
}

// The state is stored even if its picture is missing; the item then merely keeps its former icon.
// Example: kTicked (1) takes image 2, which is kBoxFiles[1].
void CSignalTreeBase::SetState(HTREEITEM item, int state)
{
    m_states[item] = state;
    const std::size_t image = static_cast<std::size_t>(state) + 1;
    if (image < Images().size() && !Images()[image].isNull())
        item->setIcon(0, QIcon(Images()[image]));
}

int CSignalTreeBase::StateOf(HTREEITEM item) const
{
    const auto it = m_states.find(item);
    // An item without a recorded state counts as unticked.
    return it == m_states.end() ? kUnticked : it->second;
}

HTREEITEM CSignalTreeBase::FindGroupItem(const std::wstring &id) const
{
    const auto it = m_items.find(id);
    return it == m_items.end() ? nullptr : it->second.item;
}

void CSignalTreeBase::ToggleCheckAt(const QPoint &viewportPoint)
{
    HTREEITEM item = itemAt(viewportPoint);
    // A click beside the items or on a grey box changes neither the tick nor the highlight.
    if (!item || StateOf(item) == kUnavailable)
        return;
    if (m_highlighted != item) {
        if (m_highlighted)
            m_highlighted->setSelected(false);
        m_highlighted = item;
        // The view's current item follows, or the group shown first keeps
        // a faint current-item band beside the highlighted one.
        setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
    }
    SetState(item, StateOf(item) == kTicked ? kUnticked : kTicked);
    // Must follow SetState, because RecordCheck reads the new state back.
    RecordCheck(item);
}

// Keeps the sets that CollectChecked reads in step with the boxes; the boxes themselves are not
// consulted on OK.
void CSignalTreeBase::RecordCheck(HTREEITEM item)
{
    const int state = StateOf(item);
    if (state == kUnavailable)
        return;
    // A group once marked unavailable stays in m_unavailable even if a later UpdateGroupState
    // makes it tickable. Its tick then goes to the second set and comes out in ids2 instead of
    // ids.
    auto &set = m_unavailable.count(item) ? m_tickedUnavailable : m_ticked;
    if (state == kTicked)
        set.insert(item);
    else
        set.erase(item);
}

// The sets are ordered by item pointer, so the order of the ids says nothing about the order in
// the tree. A ticked item without a resource is skipped, and the result depends on the ids found
// rather than on the ticks.
bool CSignalTreeBase::CollectChecked(std::list<std::wstring> &ids, std::list<std::wstring> &ids2,
                                     ChildrenByGroup &children) const
{
    ids.clear();
    ids2.clear();
    children.clear();
    for (const auto &[set, out] : {std::pair{&m_ticked, &ids}, std::pair{&m_tickedUnavailable, &ids2}})
        for (HTREEITEM item : *set)
            if (const auto *d = ItemData(item); d && d->resource)
                out->push_back(d->resource->oid);
    children = m_children;
    return !ids.empty() || !ids2.empty();
}

void CSignalTreeBase::mousePressEvent(QMouseEvent *event)
{
    // The whole row reacts, not just the box. The event's position is already in viewport
    // coordinates, as ToggleCheckAt expects.
    if (event->button() == Qt::LeftButton)
        ToggleCheckAt(event->position().toPoint());
    CResourceTreeBaseEx::mousePressEvent(event);
}

void CSignalTreeBase::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double click arrives as a press of its own and
    // has toggled the box again: a double click toggles twice and neither
    // opens nor closes the group.
    event->accept();
}

// ---- The dialog ---------------------------------------------------------------------------------

CSelectSignalGroupDlg::CSelectSignalGroupDlg(std::wstring sourceGroup, std::list<std::shared_ptr<TVK_RESOURCE>> toCopy,
                                             QWidget *parent)
    : CSUIDialog(parent), m_sourceGroup(std::move(sourceGroup)), m_toCopy(std::move(toCopy))
{
    // Loads the texts before the first TextOr below asks for one.
    EnsureTexts();
    ui::SetCtrlId(this, kTemplate);
    setModal(true);
    QWidget *client = Client();
    m_tree = new CSignalTreeBase(client);
    ui::SetCtrlId(m_tree, kTreeId);
    m_tree->setGeometry(DialogUnitsRect(7, 7, 226, 148));
    m_ok = new QPushButton(TextOr(L"IDC_BUTTON_SIGNALGROUP_OK", L"确定"), client);
    ui::SetCtrlId(m_ok, kOkId);
    m_ok->setGeometry(DialogUnitsRect(120, 162, 50, 14));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(TextOr(L"IDC_BUTTON_SIGNALGROUP_CANCEL", L"取消"), client);
    ui::SetCtrlId(m_cancel, kCancelId);
    m_cancel->setGeometry(DialogUnitsRect(180, 162, 50, 14));
    const QSize size = ui::DialogUnitsToPixels(240, 183);
    resize(size.width(), size.height());
    setWindowTitle(TextOr(L"IDD_DIALOG_SIGNALGROUP", L"复制信号源到组"));
    connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(m_tree, &CSignalTreeBase::LoadFinished, this, [this] {
        // The items exist only after the worker has answered, so the source group can't be
        // selected in OnInitDialog. This marks it as the current row but doesn't tick it.
        if (HTREEITEM source = m_tree->SourceItem()) {
            m_tree->setCurrentItem(source);
            source->setSelected(true);
        }
    });
}

CSelectSignalGroupDlg::~CSelectSignalGroupDlg() = default;

bool CSelectSignalGroupDlg::OnInitDialog()
{
    CSUIDialog::OnInitDialog();
    m_tree->SetResourceMgr(m_manager ? m_manager : &ViewMgr());
    // The manager and the copy source must both be set before Load, which fetches the manager at
    // once and uses the source when its answer arrives.
    m_tree->SetCopySource(m_sourceGroup, m_toCopy);
    m_tree->Load();
    return true;
}

void CSelectSignalGroupDlg::OnOK()
{
    // The selection is copied into the dialog's members, where GetSelection finds it after the
    // dialog has closed. OK pressed before the listing has arrived finds no tick and ends in the
    // message.
    if (m_tree->CollectChecked(m_ids, m_ids2, m_childrenByGroup)) {
        accept();
        return;
    }
    AskOrTell(this, L"error", L"", ui::MB_ICONINFORMATION);
}

void CSelectSignalGroupDlg::GetSelection(std::list<std::wstring> &ids, std::list<std::wstring> &ids2,
                                         ChildrenByGroup &children) const
{
    ids = m_ids;
    ids2 = m_ids2;
    children = m_childrenByGroup;
}

bool ChooseCopyTargets(const std::wstring &sourceGroup, const std::vector<std::shared_ptr<TVK_RESOURCE>> &resources,
                       std::list<std::wstring> &groups, QWidget *owner)
{
    CSelectSignalGroupDlg dialog(sourceGroup, {resources.begin(), resources.end()}, owner);
    // On cancel the caller's list is left as it was.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    std::list<std::wstring> unavailable;
    ChildrenByGroup children;
    // Only the tickable groups reach the caller; the second list and the children are dropped
    // here.
    dialog.GetSelection(groups, unavailable, children);
    return true;
}

} // namespace signalplugin
