// The signal list's context menu and its commands (see SignalListCtrl.h).
// None of the commands changes the rows: they follow the master's notices.
#include "list/SignalListCtrl.h"

#include "groups/SelectSignalGroupDlg.h"
#include "kvm/OuterMouseDlg.h"
#include "module/SignalModule.h"
#include "trees/SignalMenus.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/KeyState.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/WindowAudio.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PluginKit/ResourceTree.h>
#include <QCL_SoftwareUI/SUIMenu.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMouseEvent>

namespace signalplugin {

namespace {

constexpr int kVkF5 = 0x74, kVkT = 0x54;

// One chooser is shared by all signal lists. It starts empty, in which case CopyToGroups asks
// through ChooseCopyTargets; setting an empty function brings that back.
CSignalListCtrl::GroupChooser &Chooser()
{
    static CSignalListCtrl::GroupChooser chooser;
    return chooser;
}

} // namespace

void CSignalListCtrl::ReplaceGroupChooser(GroupChooser chooser) { Chooser() = std::move(chooser); }

// Runs work on the list's worker and hands its result to done, with the wait cursor shown in
// between. Menu, KVM, delete and copy requests all pass through here, so work must not touch the
// list's members.
template <class R> void CSignalListCtrl::Run(std::function<R()> work, std::function<void(R)> done)
{
    // Created at the first request, so a list that never sends one has no worker.
    if (!m_worker)
        m_worker = std::make_unique<pluginkit::RequestWorker>(this, L"signal list");
    // Override cursors stack in Qt, so every set needs its own restore. m_running counts those
    // outstanding, which lets the destructor undo the ones whose answer never arrives.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    ++m_running;
    const bool posted = m_worker->Post<R>(std::move(work), [this, done = std::move(done)](R result) {
        --m_running;
        // The cursor is restored before done runs, because done may open a menu or a message box
        // and stay in it for a long time.
        QGuiApplication::restoreOverrideCursor();
        done(std::move(result));
    });
    // A refused job never reaches the answer above, so its count and cursor are undone here. done
    // is not called in that case.
    if (!posted) {
        --m_running;
        QGuiApplication::restoreOverrideCursor();
    }
}

void CSignalListCtrl::contextMenuEvent(QContextMenuEvent *event)
{
    // A menu opened from the keyboard has no useful mouse position and appears at the viewport's
    // top left corner.
    const bool byMouse = event->reason() == QContextMenuEvent::Mouse;
    OpenMenu(byMouse ? event->globalPos() : viewport()->mapToGlobal(QPoint(0, 0)), byMouse);
    event->accept();
}

// Collects the menu's input at the moment of the click, reads the copy state on the worker and
// opens the menu when that answer arrives. Without a selection the menu opens at once.
void CSignalListCtrl::OpenMenu(const QPoint &globalPos, bool byMouse)
{
    SignalListMenuInput in;
    const ResourceList selected = GetSelectedResources();
    in.first = selected.empty() ? nullptr : selected.front();
    in.selected = selected.size();
    in.group = m_shownGroup;
    // Keys are sampled now and not when the menu opens, since the user may have released them by
    // the time the worker answers.
    in.shiftCtrl = IsKeyDown(VK_SHIFT) && IsKeyDown(VK_CONTROL);
    in.ctrlWithF5OrT = IsKeyDown(VK_CONTROL) && (IsKeyDown(kVkF5) || IsKeyDown(kVkT));
    in.administrator = IsAdmin() != 0;
    in.byMouse = byMouse;
    in.sortMode = m_sortMode;
    // in.first is tested first, so GetSignalIpAddr is not called without a resource.
    in.controlAvailable = in.first && !GetKorbClientFile().empty() && GetSignalIpAddr(in.first, nullptr);
    // A ticket for this click. After two quick right clicks the tickets are 1 and 2; the answer to
    // the first finds m_menuRequest at 2 and returns without a menu.
    const std::uint64_t request = ++m_menuRequest;
    // The lambda is mutable because it writes copyState into its own copy of the input. The state
    // pointer is good just for the call, which suffices because the menu is tracked and its
    // command run before returning.
    auto show = [this, globalPos, request, in](const CopyState *state) mutable {
        if (request != m_menuRequest)
            return; // a later right click supersedes this one
        in.copyState = state;
        CSUIMenu menu;
        CSUIMenu *popup = LoadSignalMenu(menu, kSignalListMenu);
        if (!popup)
            return;
        PrepareSignalListMenu(*popup, in);
        if (const int id = popup->TrackPopupMenu(ui::TPM_RETURNCMD, globalPos.x(), globalPos.y(), this);
            id > 0)
            OnCommand(static_cast<unsigned>(id));
    };
    if (selected.empty()) {
        show(nullptr);
        return;
    }
    // Group and selection are copied here so that the worker does not read members the GUI thread
    // may change.
    const std::wstring group = m_shownGroup;
    const std::list<std::shared_ptr<TVK_RESOURCE>> list(selected.begin(), selected.end());
    Run<CopyState>(
        [group, list] {
            CopyState state;
            QuerySignalCopyState(group, list, state);
            return state;
        },
        [show](CopyState state) mutable { show(&state); });
}

void CSignalListCtrl::OnCommand(unsigned id)
{
    switch (id) {
    case ID_SL_VIEW:
        ViewOrModify(false);
        break;
    case ID_SL_MODIFY:
        ViewOrModify(true);
        break;
    case ID_SL_SORT_NAMEUP:
        SortRows(kNameUp);
        break;
    case ID_SL_SORT_NAMEDOWN:
        SortRows(kNameDown);
        break;
    case ID_SL_SORT_TYPE:
        SortRows(kByType);
        break;
    case ID_SL_ADDGROUP:
        // A new group needs a parent, so nothing opens while no group is shown.
        if (!m_shownGroup.empty())
            ShowSignalGroupDialog(1, m_shownGroup, L"", this);
        break;
    case ID_SL_ADDSIGNAL:
        if (!m_shownGroup.empty())
            ShowSignalPropertyDialog(1, L"", m_shownGroup, this);
        break;
    case ID_SL_DELETE:
        DeleteSelected();
        break;
    case ID_SL_COPY:
        CopyToGroups();
        break;
    case ID_SL_COPYID:
        CopySelectedIds(IsKeyDown(VK_SHIFT));
        break;
    case ID_SL_REFRESH:
        // A plain refresh reads the group again without a refetch unless its id contains VORLA.
        // ShowGroup can still turn it into a refetch when Ctrl is held.
        if (!m_shownGroup.empty())
            ShowGroup(m_shownGroup, m_shownGroup.find(L"VORLA") != std::wstring::npos);
        break;
    case ID_SL_CONTROL:
        if (const auto s = GetFirstSelectedResource(); s && !StartKorbClient(s))
            AskOrTell(this, Text(L"IDS_STR_SIGNAL_CONTROL"), L"", ui::MB_OK);
        break;
    case ID_SL_KVM:
        if (const auto s = GetFirstSelectedResource()) {
            // The id is copied out because the job runs later, when the selection may be another.
            const std::wstring signalId = s->oid;
            Run<KvmRefresh>([signalId] { return RefreshKvmDevices(signalId); },
                     [this](const KvmRefresh &refresh) { TellKvmRefresh(this, refresh); });
        }
        break;
    case ID_SL_OUTERMOUSE:
        // Opened for resources of type 3 only. exec() blocks until the window closes, and the
        // dialog's destructor then stops its worker.
        if (const auto s = GetFirstSelectedResource(); s && s->type == 3) {
            COuterMouseDlg dialog(s->oid, this);
            dialog.exec();
        }
        break;
    default:
        break;
    }
}

// Serves the menu's view and modify commands and the double click. The property and group dialogs
// take 0 for viewing, 1 for adding (see OnCommand) and 2 for modifying.
void CSignalListCtrl::ViewOrModify(bool modify)
{
    const auto s = GetFirstSelectedResource();
    if (m_shownGroup.empty() || !s)
        return;
    // A group with the outside prefix can be viewed, but a request to modify it does nothing.
    if (pluginkit::CResourceTreeBase::IsGroupType(s->type)) {
        if (!modify)
            ShowSignalGroupDialog(0, m_shownGroup, s->oid, this);
        else if (!BeginsWith(s->oid, kOutsidePrefix))
            ShowSignalGroupDialog(2, m_shownGroup, s->oid, this);
        return;
    }
    ShowSignalPropertyDialog(modify ? 2 : 0, s->oid, m_shownGroup, this);
}

void CSignalListCtrl::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        ViewOrModify(true);
    CMyListCtrl::mouseDoubleClickEvent(event);
}

void CSignalListCtrl::DeleteSelected()
{
    // The selection of this moment is what the question names and what is
    // deleted: it may change while the modes are read.
    std::vector<std::wstring> names, shown;
    std::list<std::wstring> ids;
    for (const auto &r : GetSelectedResources()) {
        if (!r)
            continue;
        // names and shown cover the whole selection, while ids holds what the master is asked to
        // remove. With two signals and one platform channel selected, shown has three entries and
        // ids two.
        names.push_back(r->name);
        shown.push_back(r->oid);
        // A platform's channels are not the master's to remove.
        if (!BeginsWith(r->oid, kOutsidePrefix))
            ids.push_back(r->oid);
    }
    if (names.empty())
        return;
    // The question names the modes showing the signals: read on a worker,
    // asked when the answer is in or the read's bound has passed; a delete
    // pressed meanwhile asks nothing more.
    if (!m_deleteQuestion)
        m_deleteQuestion = new DeleteQuestion(this, ModesReadBound());
    const std::wstring group = m_shownGroup;
    const std::vector<std::wstring> signalIds(ids.begin(), ids.end());
    // Everything is captured by value, since the answer arrives after this method has returned.
    m_deleteQuestion->Start(signalIds, [this, names, shown, ids, group](const ModesShowing &modes) {
        if (AskDeleteSignals(this, names, modes) != ui::IDYES)
            return;
        {
            // Forgets the reported online states, those of platform channels included. The lock is
            // exclusive because GetResourceImage reads the map under a shared one, and its scope
            // ends before the request is posted.
            std::unique_lock<std::shared_mutex> g(m_onlineLock);
            for (const auto &id : shown)
                m_online.erase(id);
        }
        // When the selection held platform channels alone, there is nothing to ask of the master.
        if (ids.empty())
            return;
        const std::map<std::wstring, std::list<std::wstring>> byGroup{{group, ids}};
        Run<std::shared_ptr<ResourceErrors>>([byGroup] { return RemoveSignalsFromGroups(byGroup); },
                                             [](std::shared_ptr<ResourceErrors> errors) { errors->Show(); });
    });
}

// Read once, when the first delete creates the DeleteQuestion; later deletes reuse that object and
// its bound.
std::chrono::milliseconds CSignalListCtrl::ModesReadBound() const { return std::chrono::milliseconds(kModesReadBoundMs); }

void CSignalListCtrl::CopyToGroups()
{
    const ResourceList selected = GetSelectedResources();
    if (selected.empty())
        return;
    std::list<std::wstring> groups;
    // An installed chooser replaces the dialog. Either one fills groups and returns whether a
    // choice was made.
    const bool chosen = Chooser() ? Chooser()(m_shownGroup, selected, groups, this)
                                  : ChooseCopyTargets(m_shownGroup, selected, groups, this);
    if (!chosen || groups.empty())
        return;
    const TVK_RESOURCE_LIST resources(selected.begin(), selected.end());
    Run<std::shared_ptr<ResourceErrors>>([groups, resources] { return CopySignalsToGroups(groups, resources); },
                                         [](std::shared_ptr<ResourceErrors> errors) { errors->Show(); });
}

void CSignalListCtrl::CopySelectedIds(bool shiftHeld)
{
    const ResourceList selected = GetSelectedResources();
    if (selected.empty())
        return;
    // Exactly one row without Shift gives the short form. One row with Shift, or two or more rows,
    // give the detailed one.
    const bool detail = !(selected.size() == 1 && !shiftHeld);
    std::wstring text;
    for (const auto &r : selected)
        CopyResToString(r.get(), detail, text);
    CopyStrToClipboard(this, text);
}

} // namespace signalplugin
