// The signal list (see SignalListCtrl.h).
#include "list/SignalListCtrl.h"

#include <QGuiApplication>

#include "module/SignalModule.h"

#include <QCL_PlexaExplorerHelper/KeyState.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/TextHelpers.h>
#include <QCL_PluginKit/ResourceFactory.h>
#include <QCL_PluginKit/ResourceTree.h>
#include <QCL_SignalCommon/SignalSort.h>
#include <QCL_SignalCommon/SignalWndAgent.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/MessageRecords.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QItemSelectionModel>
#include <QPainter>

#include <algorithm>
#include <cwctype>
#include <set>

namespace signalplugin {

namespace {

// Compared with a signal's output: the first switches the audio mark off in GetItemImageInfo, the
// second picks the signals whose status may come from their detail record.
constexpr int kAudioOutput = 19, kIpVideo = 3;

std::wstring Upper(std::wstring text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towupper(c); });
    return text;
}

// Groups of an outside platform or a joined system, whose children the
// master fetches from there.
bool IsRemoteGroup(const std::wstring &id)
{
    // The two prefixes must match in case and stand at the start, while VORLA may stand anywhere
    // and in any case.
    return BeginsWith(id, kOutsidePrefix) || BeginsWith(id, kJoinedPrefix) || Upper(id).find(L"VORLA") != std::wstring::npos;
}

bool IsPlatformChannel(const std::wstring &id)
{
    return id.find(L"GB28181") != std::wstring::npos || id.find(L"IVMS8200") != std::wstring::npos;
}

std::list<std::shared_ptr<TVK_RESOURCE>> AsList(const CSignalListCtrl::ResourceList &rows)
{
    return {rows.begin(), rows.end()};
}

} // namespace

// Fits names as AdjuestText does with a painter of the list's font, for a
// batch of rows: one font measure for all of them, and a text's width the
// sum of its characters' advances (kept per character), as a text extent
// without kerning. Shaping each whole name only to compare it with the
// limit cost a fill of 1,000 rows twice the rows' insertion and painting.
class CSignalListCtrl::NameFitter {
public:
    // Font and limit are taken once, so a fitter serves one batch and is then dropped; a later
    // change of the list's font is picked up by the next fitter.
    explicit NameFitter(const QFont &font) : m_metrics(font, &Surface()), m_limit(GetMaxNamePixel(true)) {}
    std::wstring operator()(const std::wstring &name)
    {
        std::wstring fitted;
        // FitTextToWidth gets the measure as a callback, so the widths it compares with the limit
        // come from the cached advances.
        FitTextToWidth([this](const std::wstring &text) { return Measure(text); }, name.c_str(),
                       static_cast<int>(name.size()), m_limit, fitted);
        return fitted;
    }

private:
    // The device a painter of the list measures on outside its paint event.
    static QImage &Surface()
    {
        static QImage surface(1, 1, QImage::Format_RGB32);
        return surface;
    }
    int Measure(const std::wstring &text)
    {
        int width = 0;
        for (const wchar_t c : text) {
            // try_emplace reports whether the character is new, and only then is the font asked.
            // For "ABBA" the font is asked twice, and the width is the sum of four advances.
            const auto [it, fresh] = m_advance.try_emplace(c, 0);
            if (fresh) {
                const char32_t code = static_cast<char32_t>(c);
                it->second = m_metrics.horizontalAdvance(QString::fromUcs4(&code, 1));
            }
            width += it->second;
        }
        return width;
    }
    QFontMetrics m_metrics;
    int m_limit;
    // Valid for m_metrics alone, which does not change during the fitter's life.
    std::unordered_map<wchar_t, int> m_advance;
};

CSignalListCtrl::CSignalListCtrl(QWidget *parent) : CMyListCtrl(parent)
{
    InsertColumn(0, L"", ui::LVCFMT_LEFT, 240);
    setHeaderHidden(true);
    QPalette p = palette();
    p.setColor(QPalette::Base, QColor(0x34, 0x34, 0x34));
    p.setColor(QPalette::Text, Qt::white);
    setPalette(p);
    SetUniformRowHeight(20); // a 16-pixel picture and a line of text
    // A row newly selected publishes the selection; the current row is the
    // anchor of Shift ranges.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection &selected, const QItemSelection &) {
                // A change that only deselects rows publishes nothing here. RemoveRows tells the
                // agent itself about selected rows that disappear.
                if (!selected.isEmpty())
                    PublishListSelection();
            });
    // Without a valid current row the anchor is -1, the value FillRows also sets.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current, const QModelIndex &) { m_anchor = current.isValid() ? current.row() : -1; });
}

CSignalListCtrl::~CSignalListCtrl()
{
    // A request still running drops its answer with the worker: the wait
    // cursor it set goes with the list.
    m_worker.reset();
    // The worker is gone by now, so no answer can change the count any more. Two requests still
    // open mean two cursors on Qt's stack and two restores here.
    while (m_running-- > 0)
        QGuiApplication::restoreOverrideCursor();
}

// A manager set on the list takes precedence for reading resources. The selection does not follow
// it: that always goes to the agent of ViewMgr().
pluginkit::CVPluginResourceMgrBase *CSignalListCtrl::Manager() const { return m_manager ? m_manager : &ViewMgr(); }

// Hands a change to whoever set pushNotice, and does nothing when it is unset. ShowGroup and
// PublishGroupSignalsRemoval use it to tell of groups and signals that came or went.
void CSignalListCtrl::Push(int kind, const std::wstring &group, const ResourceList &resources)
{
    if (!pushNotice)
        return;
    pluginkit::CITVKNotifier::EventRecord record;
    record.kind = kind;
    record.group = group;
    record.resources = resources;
    pushNotice(std::move(record));
}

// ---- Groups -------------------------------------------------------------------------------------

void CSignalListCtrl::Reset()
{
    InitImageList();
    ShowRootGroup();
}

void CSignalListCtrl::ShowRootGroup()
{
    pluginkit::CVPluginResourceMgrBase *manager = Manager();
    // The root's id depends on the resource type of the manager's factory. Without a factory, or
    // without an id for its type, a single space is shown as the group id.
    const wchar_t *root = manager->Factory() ? GetRootGroupID(manager->Factory()->GetResourceType()) : nullptr;
    ShowGroup(root ? root : L" ", false);
    // Cleared last, because filling the rows publishes the list's selection to the same agent;
    // cleared earlier, the agent could be left with the old selection.
    ViewMgr().Agent().ClearSelection();
}

void CSignalListCtrl::ShowGroup(const std::wstring &groupId, bool refetch)
{
    ShowStatusText(L"", L"");
    m_shownGroup = groupId;
    // Ctrl forces a refetch for remote groups only. For another group, or without Ctrl, the
    // caller's refetch stands.
    const bool again = IsKeyDown(VK_CONTROL) && IsRemoteGroup(groupId) ? true : refetch;
    pluginkit::CVPluginResourceMgrBase *manager = Manager();
    std::list<std::shared_ptr<TVK_RESOURCE>> old, children;
    if (again) {
        // The children as they were are read before the request with the suffixed id, because the
        // deletion notice below needs the old list. The second call gives the rows to show.
        manager->EnumResourcesOfGroup(groupId, old, false);
        manager->EnumResourcesOfGroup(groupId + L"####", children, false);
    } else {
        manager->EnumResourcesOfGroup(groupId, children, false);
    }
    FillRows(children);
    // Showing a group without a refetch changes nothing for others, so no notices are sent.
    if (!again || !pushNotice)
        return;
    ResourceList kept;
    const std::wstring upper = Upper(groupId);
    // Old groups are announced as deleted unless the id contains VORLA without VORLA.ROOT, in any
    // case. So VORLA.ROOT lists its old groups, while an id such as VORLA.5 sends an empty
    // deletion.
    if (!(upper.find(L"VORLA") != std::wstring::npos && upper.find(L"VORLA.ROOT") == std::wstring::npos))
        for (const auto &r : old)
            if (r && pluginkit::CResourceTreeBase::IsGroupType(r->type))
                kept.push_back(r);
    // Deletion goes before addition: a group present in both lists would otherwise be added and
    // then removed again. Signals already shown do no harm in the added list, since CanAddRow
    // turns away ids that have a row.
    Push(pluginkit::CITVKNotifier::kDeleted, groupId, kept);
    Push(pluginkit::CITVKNotifier::kAdded, groupId, ResourceList(children.begin(), children.end()));
    if (applyNotices)
        applyNotices();
}

void CSignalListCtrl::FillRows(const std::list<std::shared_ptr<TVK_RESOURCE>> &children)
{
    // Must come before the rows go, since the selection is read from them.
    PublishListSelection();
    // The items go before m_rows is cleared because their data are plain pointers to resources
    // that m_rows keeps alive.
    DeleteAllItems();
    m_rows.clear();
    // Needed after every change of row positions, since the id index stores row numbers.
    RowsReordered();
    m_anchor = -1;
    for (const auto &r : children)
        if (r && !pluginkit::CResourceTreeBase::IsGroupType(r->type))
            m_rows.push_back(r);
    // Besides ordering the rows this also creates their items, so nothing is inserted here.
    SortRows(m_sortMode);
}

// ---- Sorting ------------------------------------------------------------------------------------

void CSignalListCtrl::SortRows(int mode)
{
    // Remembered so that the next group is filled in the same order and the context menu knows the
    // current mode.
    m_sortMode = mode;
    const SIGNAL_COMMON::ResourceCompare *found = SIGNAL_COMMON::CSortFunMgr::Instance().Find(mode);
    // A mode without a registered comparison falls back to comparing by name.
    const SIGNAL_COMMON::ResourceCompare compare =
        found ? *found : [](const std::shared_ptr<TVK_RESOURCE> &a, const std::shared_ptr<TVK_RESOURCE> &b) {
            return SIGNAL_COMMON::CompareByName(a.get(), b.get());
        };
    const bool descending = mode == kNameDown;
    // Descending order turns the comparison round instead of reversing the result, so rows that
    // compare equal keep their relative order in both directions. For c = -1, a goes first when
    // ascending and not when descending.
    std::stable_sort(m_rows.begin(), m_rows.end(), [&](const auto &a, const auto &b) {
        const int c = compare(a, b);
        return descending ? c > 0 : c < 0;
    });
    RowsReordered();
    RebuildItems();
}

// Recreates the items so that item i again stands for m_rows[i], the rule by which the rest of the
// class turns a row number into a resource. One fitter serves the whole run.
void CSignalListCtrl::RebuildItems()
{
    DeleteAllItems();
    NameFitter fit(font());
    for (int i = 0; i < static_cast<int>(m_rows.size()); ++i)
        InsertRowItem(i, fit);
}

void CSignalListCtrl::InsertRowItem(int row, NameFitter &fit)
{
    const auto &r = m_rows[static_cast<std::size_t>(row)];
    const int item = InsertItem(row, fit(r->name).c_str());
    // A plain pointer that m_rows keeps alive; UpdateRows must therefore replace it whenever it
    // replaces the resource.
    SetItemData(item, reinterpret_cast<std::uintptr_t>(r.get()));
}

// ---- Pictures -----------------------------------------------------------------------------------

void CSignalListCtrl::GetItemImageInfo(const TVK_RESOURCE *resource, int &type, int &output, bool &withAudio)
{
    type = resource ? static_cast<int>(resource->type) : 0;
    output = 0;
    withAudio = false;
    // Output and audio come from signals of type 3. Other resources, and null, keep output 0 and
    // no audio.
    if (const auto *s = dynamic_cast<const BASE_SIGNAL_RESOURCE *>(resource); s && resource->type == 3) {
        output = s->output;
        withAudio = s->AttachAudo && s->output != kAudioOutput;
    }
}

// Reads the status text of a platform's signal. A resource of another class or one without a
// status counts as online; with a status, "1" and "on" in any case mean online and everything else
// offline.
bool CSignalListCtrl::PlatformOnline(const TVK_RESOURCE *resource)
{
    const auto *s = dynamic_cast<const SIGNAL_RESOURCE *>(resource);
    if (!s)
        return true;
    const auto it = s->extra.find(L"status");
    if (it == s->extra.end())
        return true;
    const std::wstring v = Upper(it->second);
    return v == L"1" || v == L"ON";
}

int CSignalListCtrl::GetRowImage(int row)
{
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return 0;
    return GetResourceImage(m_rows[static_cast<std::size_t>(row)].get());
}

// Chooses the picture by the best knowledge of the online state: first what UpdateOnlineStatus
// stored, then the record itself or its detail. Without a resource or an image cache the answer is
// 0.
int CSignalListCtrl::GetResourceImage(const TVK_RESOURCE *r)
{
    if (!r || !ImageCache())
        return 0;
    int type = 0, output = 0;
    bool audio = false;
    GetItemImageInfo(r, type, output, audio);
    {
        // The shared lock covers just this lookup. It is released before the detail search below,
        // so updates do not wait for that.
        std::shared_lock<std::shared_mutex> g(m_onlineLock);
        if (const auto it = m_online.find(r->oid); it != m_online.end())
            return ImageCache()->GetSignalImageIndex(type, output, it->second, audio, false, false);
    }
    auto detailOnline = [&] {
        std::shared_ptr<TVK_RESOURCE> detail;
        // A resource that is already the full signal record carries its own status, so the local
        // store is not searched.
        if (dynamic_cast<const SIGNAL_RESOURCE *>(r))
            return PlatformOnline(r);
        // A missing detail counts as online, so a signal is not drawn offline merely because its
        // detail is not there yet.
        if (!FindLocalResourceDetailByID(3, r->oid, detail) || !detail)
            return true;
        return PlatformOnline(detail.get());
    };
    if (!IsPlatformChannel(r->oid)) {
        bool online = true;
        // The detail is consulted for IP video of this one model, compared without regard to case.
        // Other signals use their own online field.
        if (const auto *s = dynamic_cast<const BASE_SIGNAL_RESOURCE *>(r))
            online = s->output == kIpVideo && Upper(s->model) == L"DIGIBIRD" ? detailOnline() : s->online;
        return ImageCache()->GetSignalImageIndex(type, output, online, audio, false, false);
    }
    std::shared_ptr<TVK_RESOURCE> detail;
    // Offline requires a detail that was found and says so; the || chain stops at the first reason
    // to assume online, which also keeps the null detail from being read.
    const bool online = !FindLocalResourceDetailByID(3, r->oid, detail) || !detail || PlatformOnline(detail.get());
    return ImageCache()->GetSignalImageIndex(type, output, online, audio, true, false);
}

void CSignalListCtrl::UpdateOnlineStatus(const MSG_DEVICE_ONLINE_STATUS &message)
{
    std::wstring first;
    {
        // Exclusive, since the map is written. The block ends before the repaint below, as drawing
        // a row takes the same lock in GetResourceImage.
        std::unique_lock<std::shared_mutex> g(m_onlineLock);
        // Stores one state and remembers the first id seen. The single status is stored ahead of
        // the list, so an id present in both ends with the list's value.
        auto store = [&](const std::shared_ptr<DEVICE_ONLINE_STATUS> &s) {
            if (!s)
                return;
            m_online[s->oid] = s->online;
            if (first.empty())
                first = s->oid;
        };
        store(message.single);
        for (const auto &s : message.list)
            store(s);
    }
    // Only the first item's row is drawn again (when it is in view).
    QRect rect;
    if (!first.empty() && GetItemRect(RowOfId(first), &rect))
        viewport()->update(rect);
}

// ---- Notices ------------------------------------------------------------------------------------

int CSignalListCtrl::FindRow(const TVK_RESOURCE *resource) const { return resource ? RowOfId(resource->oid) : -1; }

// Gives the row of an id, or -1. The index is built on the first question after a reorder, so a
// batch of lookups walks the rows once instead of once per resource.
int CSignalListCtrl::RowOfId(const std::wstring &id) const
{
    if (!m_rowOfValid) {
        m_rowOf.clear();
        m_rowOf.reserve(m_rows.size());
        for (std::size_t i = 0; i < m_rows.size(); ++i)
            if (m_rows[i])
                m_rowOf.try_emplace(m_rows[i]->oid, static_cast<int>(i)); // the first row of an id
        m_rowOfValid = true;
    }
    const auto it = m_rowOf.find(id);
    return it == m_rowOf.end() ? -1 : it->second;
}

bool CSignalListCtrl::CanAddRow(const TVK_RESOURCE &resource) const
{
    // By id, not by name: a refetch lists the shown rows again, while a new
    // signal may well carry a shown signal's name.
    return !pluginkit::CResourceTreeBase::IsGroupType(resource.type) && FindRow(&resource) < 0;
}

// Appends new rows at the end without sorting; they take their sorted place at the next SortRows.
// Notices for a group other than the shown one are ignored.
void CSignalListCtrl::AddRows(const std::wstring &groupId, const ResourceList &resources)
{
    if (groupId != m_shownGroup)
        return;
    NameFitter fit(font());
    for (const auto &r : resources)
        if (r && CanAddRow(*r)) {
            m_rows.push_back(r);
            // The index is extended instead of dropped, so the next CanAddRow sees this row
            // without a rebuild: an id listed twice in one notice gets one row.
            if (m_rowOfValid)
                m_rowOf.try_emplace(r->oid, static_cast<int>(m_rows.size()) - 1);
            InsertRowItem(static_cast<int>(m_rows.size()) - 1, fit);
        }
}

// Replaces the resources of rows already shown and never adds any: an id without a row is skipped.
// Positions stay as they are even if a new name would sort elsewhere.
void CSignalListCtrl::UpdateRows(const std::wstring &groupId, const ResourceList &resources)
{
    if (groupId != m_shownGroup)
        return;
    int firstUpdated = -1;
    NameFitter fit(font());
    for (const auto &r : resources) {
        const int row = FindRow(r.get());
        if (row < 0)
            continue;
        m_rows[static_cast<std::size_t>(row)] = r; // the same id: the index stands
        SetItemText(row, 0, fit(r->name).c_str());
        // The former resource may be freed once m_rows lets go of it, so the item's pointer has to
        // follow.
        SetItemData(row, reinterpret_cast<std::uintptr_t>(r.get()));
        // Keeps the topmost row touched: updates to rows 7 and 3, in that order, leave 3.
        firstUpdated = firstUpdated < 0 ? row : std::min(firstUpdated, row);
    }
    if (firstUpdated < 0)
        return;
    // With nothing selected, the topmost updated row becomes selected, which publishes it through
    // the selectionChanged handler.
    if (!GetFirstSelectedResource())
        SetItemState(firstUpdated, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    viewport()->update();
}

void CSignalListCtrl::RemoveRows(const std::wstring &groupId, const ResourceList &resources)
{
    if (groupId != m_shownGroup) {
        // The shown group itself removed from its parent: shown again from
        // what the store holds.
        for (const auto &r : resources)
            if (r && r->oid == m_shownGroup) {
                ShowGroup(m_shownGroup, false);
                return;
            }
        return;
    }
    // The rows found first, then erased from the last: the index holds
    // until the first erase.
    std::set<int, std::greater<int>> gone;
    for (const auto &r : resources)
        if (const int row = FindRow(r.get()); row >= 0)
            gone.insert(row);
    std::set<std::wstring> deselected;
    for (const int row : gone) {
        // The id has to be read before the erase below takes the resource away.
        if (GetItemState(row, ui::LVIS_SELECTED) & ui::LVIS_SELECTED)
            deselected.insert(m_rows[static_cast<std::size_t>(row)]->oid);
        // Row and item go together, which keeps item i and m_rows[i] in step.
        m_rows.erase(m_rows.begin() + row);
        DeleteItem(row);
    }
    if (!gone.empty())
        RowsReordered();
    // Fewer rows may leave the anchor past the end, and it is then dropped.
    if (m_anchor >= static_cast<int>(m_rows.size()))
        m_anchor = -1;
    if (!deselected.empty())
        ViewMgr().Agent().RemoveFromSelection(deselected);
}

// Each half checks its own group, so a move out of the shown group only removes and a move into it
// only adds. The removal goes first: with the same group on both sides the rows end up at the
// bottom.
void CSignalListCtrl::MoveRows(const std::wstring &newGroupId, const ResourceList &resources,
                               const std::wstring &oldGroupId)
{
    RemoveRows(oldGroupId, resources);
    AddRows(newGroupId, resources);
}

void CSignalListCtrl::PublishGroupSignalsRemoval(const std::wstring &groupId)
{
    if (!pushNotice)
        return;
    ResourceList resources;
    if (groupId == m_shownGroup) {
        // A copy, so notices applied below can erase rows without changing the list they carry.
        resources = m_rows;
    } else {
        std::list<std::shared_ptr<TVK_RESOURCE>> children;
        Manager()->EnumResourcesOfGroup(groupId, children, false);
        for (const auto &c : children)
            if (c && pluginkit::CResourceTreeBase::IsGroupType(c->type))
                resources.push_back(c);
    }
    Push(pluginkit::CITVKNotifier::kDeleted, groupId, resources);
    if (applyNotices)
        applyNotices();
}

// ---- Selection ----------------------------------------------------------------------------------

CSignalListCtrl::ResourceList CSignalListCtrl::GetSelectedResources() const
{
    // Collected in row order and not in the order of clicking, so the first entry is the topmost
    // selected row. Commands for a single resource act on that one.
    ResourceList out;
    for (int i = 0; i < static_cast<int>(m_rows.size()); ++i)
        if (m_rows[static_cast<std::size_t>(i)] && (GetItemState(i, ui::LVIS_SELECTED) & ui::LVIS_SELECTED))
            out.push_back(m_rows[static_cast<std::size_t>(i)]);
    return out;
}

std::shared_ptr<TVK_RESOURCE> CSignalListCtrl::GetFirstSelectedResource() const
{
    const ResourceList selected = GetSelectedResources();
    return selected.empty() ? nullptr : selected.front();
}

// Tells both the selection event's listeners and the agent, with the same list. An empty selection
// is published too.
void CSignalListCtrl::PublishListSelection()
{
    auto list = AsList(GetSelectedResources());
    signalcommon::RaiseSignalSelectionEvent(kSignalPluginGuid, list);
    ViewMgr().Agent().SetSelectedResources(list);
}

void CSignalListCtrl::SelectAllRows()
{
    for (int i = static_cast<int>(m_rows.size()) - 1; i >= 0; --i)
        SetItemState(i, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
}

// Finds the next row whose name begins with the text, ignoring case, or returns -1. The search
// wraps round: with 5 rows and start 3 the order is 3, 4, 0, 1, 2.
int CSignalListCtrl::FindRowByText(const std::wstring &text, int start) const
{
    const int n = static_cast<int>(m_rows.size());
    if (n == 0)
        return -1;
    // A start outside the rows means from the top.
    if (start < 0 || start >= n)
        start = 0;
    const std::wstring wanted = Upper(text);
    for (int k = 0; k < n; ++k) {
        const int i = (start + k) % n;
        const auto &r = m_rows[static_cast<std::size_t>(i)];
        // A name shorter than the text compares as different, so no length check is needed. An
        // empty text matches the first row looked at.
        if (r && Upper(r->name).compare(0, wanted.size(), wanted) == 0)
            return i;
    }
    return -1;
}

// ---- Keys and clicks ----------------------------------------------------------------------------

void CSignalListCtrl::keyPressEvent(QKeyEvent *event)
{
    // The state is noted for keyReleaseEvent, where the shortcuts run. Ctrl itself is not passed
    // to the base class.
    if (event->key() == Qt::Key_Control) {
        m_ctrlDown = true;
        event->accept();
        return;
    }
    CMyListCtrl::keyPressEvent(event);
}

void CSignalListCtrl::keyReleaseEvent(QKeyEvent *event)
{
    // Shortcuts act when the letter is released while Ctrl is still noted as down; letting go of
    // Ctrl first cancels them. The copy also takes Shift into account, for the detailed form.
    if (event->key() == Qt::Key_Control)
        m_ctrlDown = false;
    else if (m_ctrlDown && event->key() == Qt::Key_A)
        SelectAllRows();
    else if (m_ctrlDown && event->key() == Qt::Key_C)
        CopySelectedIds((event->modifiers() & Qt::ShiftModifier) || IsKeyDown(VK_SHIFT));
    CMyListCtrl::keyReleaseEvent(event);
}

void CSignalListCtrl::mouseReleaseEvent(QMouseEvent *event)
{
    // The base class goes first so that its handling of the click is finished before the row is
    // published.
    CMyListCtrl::mouseReleaseEvent(event);
    // Clicks with Ctrl or Shift build a multiple selection, which publishing one row would
    // replace.
    if (event->button() != Qt::LeftButton || (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)))
        return;
    const int row = indexAt(event->position().toPoint()).row();
    if (row < 0 || row >= static_cast<int>(m_rows.size()) || !m_rows[static_cast<std::size_t>(row)])
        return;
    // A click on a row that is already selected causes no selectionChanged, so the row is
    // published here to make it the current selection again.
    std::list<std::shared_ptr<TVK_RESOURCE>> one{m_rows[static_cast<std::size_t>(row)]};
    signalcommon::RaiseSignalSelectionEvent(kSignalPluginGuid, one);
    ViewMgr().Agent().SetSelectedResources(one);
}

} // namespace signalplugin
