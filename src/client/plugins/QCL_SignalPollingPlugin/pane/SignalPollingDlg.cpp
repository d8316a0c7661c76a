// The signal-polling pane (see SignalPollingDlg.h).
#include "pane/SignalPollingDlg.h"

#include "PollingPlugin.h"
#include "dialogs/SignalPollingProperty.h"
#include "walls/PollingWalls.h"

#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/KeyState.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PluginKit/MenuByUserRole.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_PluginKit/ResourceNotifier.h>
#include <QCL_SignalCommon/SignalWndAgent.h>
#include <QCL_SoftwareUI/SUIMenu.h>

#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QScreen>

#include <set>

namespace pollplugin {

namespace {

// No is the default answer of the delete question.
constexpr unsigned kDefaultSecondButton = 0x100;

void RegisterPollingMenu()
{
    // BuildContextMenu calls this each time the menu opens; the flag lets the registration run
    // once. A plain bool is enough because only the GUI thread comes here.
    static bool done = false;
    if (done)
        return;
    done = true;
    // The items' words are set from their keys as the menu opens.
    ui::RegisterMenuResource(kPollingMenu, {
                                               {ui::MF_STRING, kCmdView, L"", {}},
                                               {ui::MF_SEPARATOR, 0, L"", {}},
                                               {ui::MF_STRING, kCmdAdd, L"", {}},
                                               {ui::MF_STRING, kCmdModify, L"", {}},
                                               {ui::MF_STRING, kCmdDelete, L"", {}},
                                               {ui::MF_SEPARATOR, 0, L"", {}},
                                               {ui::MF_STRING, kCmdRefresh, L"", {}},
                                           });
}

// 0x4BC: the copies of one wall drop, owned by the message.
class CWallDropEvent : public ui::WindowMessageEvent {
public:
    // Both message parameters are zero because the payload travels in the members. Qt deletes a
    // posted event after delivery or when its receiver dies, so an undelivered drop frees its
    // records too.
    CWallDropEvent(std::vector<std::shared_ptr<TVK_RESOURCE>> d, std::unique_ptr<signalcommon::WALL_DROP_RECORD> r)
        : ui::WindowMessageEvent(kMsgWallDrop, 0, 0), dropped(std::move(d)), record(std::move(r))
    {}
    std::vector<std::shared_ptr<TVK_RESOURCE>> dropped;
    std::unique_ptr<signalcommon::WALL_DROP_RECORD> record;
};

} // namespace

// ---- Life -------------------------------------------------------------------------------------------

CSignalPollingDlg::CSignalPollingDlg(QWidget *parent) : CDevicePane(kPollingType, PollingMgr(), L"signal polling pane", parent)
{
    // Only a Yes deletes: any other answer makes the comparison false.
    askDelete = [](QWidget *owner) {
        return AskOrTell(owner, Text(L"IDS_STR_DELETERESOURCE", L"Delete the selected polling lists?"),
                         Text(L"IDS_STR_DELETE_CAPTION", L"Delete"),
                         ui::MB_YESNO | ui::MB_ICONQUESTION | kDefaultSecondButton) ==
               ui::IDYES;
    };
    showResourceFailure = [](std::uint64_t code, const std::list<RESOURCE_ERROR_INFO> &list) {
        ShowResourceErrors(code, list);
    };
    tellNotOperable = [this](const std::wstring &text) { AskOrTell(this, text, L"", ui::MB_OK); };

    setWindowTitle(QString::fromStdWString(Text(L"IDD_DIALOG_POLLING_RESOURCE", L"信号轮询")));
    setAcceptDrops(true);
    m_list = new CSignalPollingListCtrl(this);
    m_list->setWindowTitle(QStringLiteral("Mdevice list"));
    InitList(m_list, kPollingListId, kPaneMargin, windowTitle().toStdWString());
    m_list->SetBorder(false);
    m_list->LoadResources(true); // the pane shows whole names
    m_list->beginDrag = [this](int row) { BeginDragList(row); };
    // The handler looks at the newly selected rows only, so a change that merely deselects
    // publishes nothing and the agent keeps what it had. PublishSelection then reads the whole
    // selection, not just the rows that were added.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection &selected, const QItemSelection &) {
                if (!selected.isEmpty())
                    PublishSelection();
            });
    // The format must be set before RaiseDropHandler, which copies DragFormat() into the event it
    // sends.
    SetDragFormat(GetDragDropFormatFromHelper(kPollingPluginGuid));
    RaiseDropHandler(true);
}

CSignalPollingDlg::~CSignalPollingDlg()
{
    if (m_dropHandlerGiven)
        RaiseDropHandler(false); // the wall view must never call into unloaded code
    // The dialog holds pointers to m_min and m_max, so it has to go while these members exist.
    // Left to the parent's child clean-up, it would outlive them. Deleting null is harmless when
    // no dialog is open.
    delete m_property.data();
    Shutdown();
}

// One event serves both ways: with a callback it gives the handler, with a null one it withdraws
// it. The info is a local passed by address, so it is valid only until this function returns.
void CSignalPollingDlg::RaiseDropHandler(bool give)
{
    DEVICE_KEYINFO info;
    info.format = DragFormat();
    info.handler = give ? &PollingWallDropCallback : nullptr;
    signalcommon::RaisePluginEvent(EVENT_DEVICE_KEYINFO, kPollingPluginGuid, &info,
                                   static_cast<std::int32_t>(sizeof info));
    // The destructor reads this flag to decide whether there is a handler to withdraw.
    m_dropHandlerGiven = give;
}

// ---- Menu -------------------------------------------------------------------------------------------

std::unique_ptr<CSUIMenu> CSignalPollingDlg::BuildContextMenu(std::optional<QPoint> viewportPoint)
{
    if (!viewportPoint)
        return nullptr; // the menu key shows nothing
    const int row = m_list->HitTest(*viewportPoint);
    // A click on a row outside the selection makes that row the only selected one; a click on a
    // selected row or on free space leaves the selection alone. With rows 1 to 3 selected, a click
    // on row 2 keeps all three, while a click on row 5 leaves only row 5.
    if (row >= 0 && !m_list->selectionModel()->isRowSelected(row, QModelIndex())) {
        m_list->clearSelection();
        m_list->SetItemState(row, ui::LVIS_SELECTED | ui::LVIS_FOCUSED, ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
    }
    RegisterPollingMenu();
    auto menu = std::make_unique<CSUIMenu>();
    if (!menu->LoadMenuW(kPollingMenu))
        return nullptr;
    pluginkit::SetMenuLabels(menu.get(),
                             {
                                 {kCmdView, L"ID_POLLING_RESOURCE_VIEW", L"查看"},
                                 {kCmdAdd, L"ID_POLLING_RESOURCE_ADD", L"添加"},
                                 {kCmdModify, L"ID_POLLING_RESOURCE_MODIFY", L"修改"},
                                 {kCmdDelete, L"ID_POLLING_RESOURCE_DELETE", L"删除"},
                                 {kCmdRefresh, L"ID_POLLING_RESOURCE_REFRESH", L"刷新"},
                             },
                             [](const wchar_t *key, const wchar_t *fallback) { return Text(key, fallback); });
    // View, modify and delete need a selected list; add and refresh stay available without one.
    if (!m_list->GetSelectedResource())
        for (unsigned id : {kCmdView, kCmdModify, kCmdDelete})
            menu->EnableMenuItem(id, ui::MF_BYCOMMAND | ui::MF_GRAYED);
    m_list->setFocus();
    return menu;
}

void CSignalPollingDlg::OnCommand(unsigned command)
{
    // Read once for view and modify, which work on a single list and do nothing without it,
    // whatever the menu had greyed. Delete ignores this value and works from the list's own
    // selection.
    const auto selected = m_list->GetSelectedResource();
    switch (command) {
    case kCmdView:
        if (selected)
            ShowPropertyDialog(0, selected->oid, true);
        break;
    case kCmdAdd: ShowPropertyDialog(1, L"", false); break;
    case kCmdModify:
        if (selected)
            ShowPropertyDialog(2, selected->oid, false);
        break;
    case kCmdDelete: DeleteSelectedLists(); break;
    case kCmdRefresh: Refresh(); break;
    default: break;
    }
}

void CSignalPollingDlg::ShowPropertyDialog(int mode, const std::wstring &pollingId, bool readOnly)
{
    delete m_property.data(); // closed without saving
    // The dialog gets the addresses of the pane's limits, so limits changed in one dialog are
    // still in force in the next one opened.
    m_property = new CSignalPollingProperty(&m_min, &m_max, mode, pollingId, readOnly, this);
    m_property->show();
    // Centred over the pane's screen, as a dialog opens.
    const QScreen *screen = this->screen();
    if (screen) {
        // The frame's size is dependable only once the window is shown, hence the move after
        // show(). On an available area of 1920 x 1040 at the origin, the centre is (959, 519), and
        // a frame of 600 x 400 gets its top left at (660, 320).
        QRect r = m_property->frameGeometry();
        r.moveCenter(screen->availableGeometry().center());
        m_property->move(r.topLeft());
    }
}

// The argument says whether to ask: Ctrl held at this moment gives false, and the question is
// skipped.
void CSignalPollingDlg::DeleteSelectedLists() { DeleteSelected(!IsKeyDown(VK_CONTROL)); }

void CSignalPollingDlg::Refresh() { m_list->LoadResources(true); }

// ---- Selection and drag -----------------------------------------------------------------------------

void CSignalPollingDlg::PublishSelection()
{
    // The event and the agent receive the same list of shared records, so both speak of the same
    // selection. An empty selection would be passed on as an empty list.
    const auto records = m_list->SelectedRecords();
    std::list<std::shared_ptr<TVK_RESOURCE>> selection(records.begin(), records.end());
    signalcommon::RaiseSelectionEvent(EVENT_SIGNALPOLL_SELECTION_CHANGED, kPollingPluginGuid, selection);
    ViewMgr().Agent().SetSelectedResources(selection);
}

void CSignalPollingDlg::BeginDragList(int pressedRow)
{
    auto dragged = m_list->SelectedRecords();
    if (dragged.empty())
        return;
    // The row only decides the drag picture; the drag carries all the selected lists. A negative
    // row falls back to the first selected one.
    const int row = pressedRow >= 0 ? pressedRow : m_list->GetNextItem(-1, ui::LVNI_SELECTED);
    BeginPollingDrag(m_list, std::move(dragged), m_list->RowPicture(row));
}

// ---- Store changes ----------------------------------------------------------------------------------

void CSignalPollingDlg::OnResourceChanged()
{
    pluginkit::CITVKNotifier *notifier = PollingMgr().Notifier();
    if (!notifier)
        return;
    // One call can bring several changes, which are applied in the order they were taken. Added
    // and modified lists share one path; a kind not named here reloads the whole list.
    for (const auto &record : notifier->TakeEvents()) {
        switch (record.kind) {
        case pluginkit::CITVKNotifier::kAdded:
        case pluginkit::CITVKNotifier::kModified: m_list->OnResourcesAdded(record.resources, true); break;
        case pluginkit::CITVKNotifier::kDeleted: {
            std::set<std::wstring> ids;
            for (const auto &r : record.resources)
                if (r)
                    ids.insert(r->oid);
            m_list->OnResourcesRemoved(record.resources);
            // A removed list must not stay the source of new windows.
            ViewMgr().Agent().RemoveFromSelection(ids);
            break;
        }
        case pluginkit::CITVKNotifier::kMoved: break;
        default: m_list->LoadResources(true); break; // a reload of the whole type
        }
    }
}

// ---- Drops --------------------------------------------------------------------------------------------

void CSignalPollingDlg::dragEnterEvent(QDragEnterEvent *event)
{
    // FromMime yields something only for data in this pane's own drag format, which is how polling
    // lists are told from everything else.
    if (CResourceDragData::FromMime(event->mimeData(), DragFormat()))
        event->acceptProposedAction();
    else
        event->ignore(); // the signal plug-in's drags and foreign data
}

void CSignalPollingDlg::dragMoveEvent(QDragMoveEvent *event)
{
    if (CResourceDragData::FromMime(event->mimeData(), DragFormat()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CSignalPollingDlg::dropEvent(QDropEvent *event)
{
    // Lists dropped back onto the pane: nothing to do.
    if (CResourceDragData::FromMime(event->mimeData(), DragFormat()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CSignalPollingDlg::PostWallDrop(std::vector<std::shared_ptr<TVK_RESOURCE>> dropped,
                                     std::unique_ptr<signalcommon::WALL_DROP_RECORD> record)
{
    // Posting returns at once, so the caller does not wait for the rights check or the request.
    // Qt's queue owns the event from here on.
    QCoreApplication::postEvent(this, new CWallDropEvent(std::move(dropped), std::move(record)));
}

void CSignalPollingDlg::OnWallDrop(std::vector<std::shared_ptr<TVK_RESOURCE>> dropped,
                                   std::unique_ptr<signalcommon::WALL_DROP_RECORD> record)
{
    // A drop without a record or a wall id ends here, before the cursor changes, and WallDropDone
    // is not emitted.
    if (!record || record->wall.oid.empty())
        return;
    struct Outcome {
        // kAllowed is the starting value because a drop on free space skips the check; its outcome
        // is then judged by the request alone.
        signalcommon::WindowDropCheck check = signalcommon::WindowDropCheck::kAllowed;
        WindowRequestResult request;
    };
    // The key is read now, on the GUI thread, because it may be released before the worker reaches
    // the job.
    const bool ctrl = IsKeyDown(VK_CONTROL);
    // A shared pointer keeps the job's lambda copyable, which a captured unique_ptr would not.
    std::shared_ptr<const signalcommon::WALL_DROP_RECORD> shared(std::move(record));
    // Override cursors stack, so this one needs exactly one restore: in the answer when the job
    // was posted, or at the end of this function when it was not.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // The first function runs on the worker and captures only its own copies, no pane member. The
    // second handles the answer and may touch the pane and its windows.
    const bool posted = Worker()->Post<Outcome>(
        [shared, dropped, ctrl] {
            Outcome out;
            const auto &r = *shared;
            // Free space has no window to check: the lists' windows open in the dropped rectangle,
            // and Ctrl plays no part.
            if (r.OnEmptyArea()) {
                out.request = OpenPollingWindows(r, r.rect, dropped, r.windowType);
                return out;
            }
            std::uint64_t unread = 0;
            out.check = signalcommon::CheckWindowDrop(r, &unread);
            // Rights that could not be read refuse the drop and say why, in
            // the result window of a failed window request.
            if (out.check == signalcommon::WindowDropCheck::kRightsUnread) {
                out.request.result = unread;
                out.request.sent = true;
            }
            // With any other check result the request is not made, and the outcome carries the
            // reason back.
            if (out.check == signalcommon::WindowDropCheck::kAllowed)
                out.request = ApplyPollingToWindow(r, dropped, ctrl);
            return out;
        },
        [this](Outcome out) {
            QGuiApplication::restoreOverrideCursor();
            // A window that may not be operated gets its own message. Unread rights are a
            // different check value, so they pass on to the request errors below.
            if (out.check == signalcommon::WindowDropCheck::kNotOperable && tellNotOperable)
                tellNotOperable(signalcommon::FormatWndNotOperableText([](const wchar_t *key) { return Text(key); }));
            else if (out.request.Failed())
                signalcommon::ShowWndRequestErrors(out.request.result, out.request.errors);
            // Emitted for accepted, failed and refused drops alike, after any message has been
            // raised.
            emit WallDropDone();
        });
    if (!posted)
        QGuiApplication::restoreOverrideCursor();
}

bool CSignalPollingDlg::event(QEvent *event)
{
    if (event->type() == ui::WindowMessageEvent::EventType()) {
        auto *message = static_cast<ui::WindowMessageEvent *>(event);
        if (message->message == kMsgWallDrop) {
            // The cast confirms that the message carries a drop. The records are moved out,
            // leaving the event empty; a plain message with this number is consumed without
            // effect.
            if (auto *drop = dynamic_cast<CWallDropEvent *>(message))
                OnWallDrop(std::move(drop->dropped), std::move(drop->record));
            return true;
        }
        if (message->message == kMsgModifyPolling) {
            // The row may have gone since the double click.
            if (auto *m = dynamic_cast<CPollingIdEvent *>(message); m && !m->id.empty() && m_list->FindResourceItem(m->id) >= 0)
                ShowPropertyDialog(2, m->id, false);
            return true;
        }
    }
    // Other events and message numbers, including those the device pane handles itself, go on to
    // the base class.
    return CDevicePane::event(event);
}

} // namespace pollplugin
