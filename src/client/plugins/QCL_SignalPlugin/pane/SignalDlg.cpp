// The signal pane (see SignalDlg.h).
#include "SignalDlg.h"

#include "module/SignalModule.h"
#include "trees/SignalTreeCtrl.h"
#include "list/SignalListCtrl.h"
#include "search/DlgSearchProcess.h"
#include "preview/SignalPreview.h"

#include <QCL_LiveVideo/LiveVideo.h>

#include <QSV_ResourceRecords/MessageRecords.h>

#include <QCL_PluginKit/ClientSettings.h>
#include <QCL_PluginKit/LangFiles.h>

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/Rights.h>
#include <QCL_PlexaExplorerHelper/WindowAgents.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIEdit.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QAction>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QSettings>

#include <algorithm>

namespace signalplugin {

namespace {

// These hold only red, green and blue. QColor built from a QRgb ignores the alpha byte, so the
// zero top byte still gives an opaque colour.
constexpr QRgb kPaneColour = 0x343434, kSearchColour = 0x212121;
constexpr int kSearchMaxWidth = 300;

// A window message whose payload the event owns: freed with the event,
// whether it was delivered or its receiver went first.
template <class T> class OwnedMessage : public ui::WindowMessageEvent {
public:
    // The base class is constructed before the member, so payload.get() is read while the pointer
    // is still filled and only then moved into owned. The address in wParam therefore stays valid
    // for as long as the event lives.
    OwnedMessage(unsigned message, std::unique_ptr<T> payload)
        : WindowMessageEvent(message, reinterpret_cast<std::uintptr_t>(payload.get()), 0), owned(std::move(payload))
    {}
    std::unique_ptr<T> owned;
};

// What message 1324 carries of the platform's state.
struct PlatformState {
    std::wstring id;
    bool online = false;
};

// One posted message carries both parts of a wall drop, so the resources and the record arrive
// together or are freed together.
struct WallDropMessage {
    ResourceVector dropped;
    std::unique_ptr<signalcommon::WALL_DROP_RECORD> record;
};

QSettings Settings()
{
    // QSettings cannot be copied, so the object has to be built in the return statement itself.
    // Values a caller sets are written to the file at the latest when its temporary or local is
    // destroyed.
    return QSettings(pluginkit::ClientSettingsFile(), QSettings::IniFormat);
}

// The id is set twice on purpose: as the control id and, in decimal, as the object name, so tree
// 3003 can also be found by the name "3003".
void SetupTree(CSignalTreeCtrl *tree, int id)
{
    ui::SetCtrlId(tree, id);
    tree->setObjectName(QString::number(id));
    tree->setHeaderHidden(true);
    QPalette p = tree->palette();
    p.setColor(QPalette::Base, QColor(kPaneColour));
    p.setColor(QPalette::Window, QColor(kPaneColour));
    p.setColor(QPalette::Text, Qt::white);
    tree->setPalette(p);
}

} // namespace

// ---- Construction --------------------------------------------------------------------------

CSignalDlg::CSignalDlg(QWidget *parent) : CSUIDialog(parent, 0)
{
    setWindowTitle(QString::fromStdWString(Text(L"IDD_DIALOG_SIGNAL")));
    setAcceptDrops(true);
    QWidget *client = Client();
    m_search = new CSearchEditCtrl(client);
    ui::SetCtrlId(m_search, 3006);
    m_search->setObjectName(QStringLiteral("3006"));
    m_search->setProperty("plexaWantReturn", true);
    m_exactBox = new CSUIButton(client);
    m_exactBox->CreateCheckBox(QRect(0, 0, 90, 25), client, 3033, Text(L"IDC_CHECK_EXACT").c_str(), ui::BS_AUTOCHECKBOX);
    m_exactBox->setObjectName(QStringLiteral("3033"));
    m_groupTree = new CSignalTreeCtrl(client);
    SetupTree(m_groupTree, 3000);
    m_groupTree->SetGroupsOnly(true);
    m_tree = new CSignalTreeCtrlVer(false, client);
    SetupTree(m_tree, 3003);
    m_searchTree = new CSignalTreeCtrlVer(true, client);
    SetupTree(m_searchTree, 3004);
    m_list = new CSignalListCtrl(client);
    ui::SetCtrlId(m_list, 3001);
    m_list->setObjectName(QStringLiteral("3001"));
    m_separator = new QWidget(client);
    ui::SetCtrlId(m_separator, 3047);
    m_worker = std::make_unique<pluginkit::RequestWorker>(this, L"signal pane");

    // The box posts the search (1125) itself, on Enter and its browse button.
    static_assert(CSearchEditCtrl::kSearchMessage == WM_SIGNAL_SEARCH);
    // Search reads m_exact and not the button, so a change of the box made in code without a click
    // does not alter how the next search runs.
    connect(m_exactBox, &QPushButton::clicked, this, [this] { m_exact = m_exactBox->GetCheck(); });
    // Only the signal tree and the search tree start drags and report a selected signal; the group
    // tree is left out. The lambdas capture the tree so that one handler can tell the two apart.
    for (CSignalTreeCtrlVer *tree : {m_tree, m_searchTree}) {
        connect(tree, &pluginkit::CTreeCtrlEx::BeginDrag, this,
                [this, tree](QTreeWidgetItem *pressed, QPoint) { BeginDragFromTree(tree, pressed); });
        connect(tree, &CSUITreeCtrl::SelChanged, this,
                [this, tree](QTreeWidgetItem *, QTreeWidgetItem *item) { OnSignalItemSelected(tree, item); });
    }
    // The preview controls have to exist before OnInitDialog runs, because it sets the visibility
    // of the title and the video box through their pointers.
    CreatePreviewControls();
}

CSignalDlg::~CSignalDlg() { Shutdown(); }

bool CSignalDlg::Create()
{
    // Read before OnInitDialog, which shows or hides the preview controls by this flag and then
    // lays the pane out. A missing entry counts as 0, so the preview starts hidden.
    m_previewShown = Settings().value(QStringLiteral("QCL_SignalPlugin/PrewiewWnd/IsShow"), 0).toInt() != 0;
    resize(320, 400);
    OnInitDialog();
    return true;
}

bool CSignalDlg::OnInitDialog()
{
    // A second initialisation would hide the search tree and show the signal tree again, so it
    // returns early and leaves the operator's view as it is.
    if (m_initialised)
        return true;
    CSUIDialog::OnInitDialog();
    m_exactRect = QRect(0, 0, 90, 25);
    m_groupTree->hide();
    m_searchTree->hide();
    m_list->hide();
    m_separator->hide();
    m_tree->show();
    m_previewTitle->setVisible(m_previewShown);
    m_videoBox->setVisible(m_previewShown);
    // Until this is set, resizeEvent skips the layout, including for the resize made in Create.
    // That is why the first Layout is called by hand here, after m_exactRect has its width of 90,
    // which the width of the search box is computed from.
    m_initialised = true;
    Layout();
    return true;
}

void CSignalDlg::StartPane()
{
    // Starting twice would replace the notifiers while the store still has the first ones
    // registered, so a repeated start message does nothing.
    if (m_started)
        return;
    CSignalViewMgr &manager = ViewMgr();
    m_groupTree->SetResourceMgr(&manager);
    m_groupTree->InitImageList();
    m_groupTree->ReloadResources();
    // Without a factory the type falls back to 0; the pane still starts and only the notifier's
    // type differs.
    const int type = manager.Factory() ? manager.Factory()->GetResourceType() : 0;
    m_signalNotifier = std::make_unique<pluginkit::CITVKNotifier>(type);
    m_signalNotifier->SetTargetWnd(this);
    RegisterLocalResourceINotifier(m_signalNotifier.get());
    m_serverNotifier = std::make_unique<pluginkit::CITVKNotifier>(0x9001);
    m_serverNotifier->SetTargetWnd(this);
    RegisterLocalResourceINotifier(m_serverNotifier.get());
    m_tree->SetResourceMgr(&manager);
    m_tree->InitImageList();
    m_tree->ReloadResources();
    // The list's own notices join the signal notifier's queue and are
    // applied at once.
    m_list->SetResourceMgr(&manager);
    // The list's own changes go through the same queue as the store's, so they are applied in
    // order behind whatever is already waiting. The check covers the time after Shutdown, when the
    // notifier is gone but the list may still call.
    m_list->pushNotice = [this](pluginkit::CITVKNotifier::EventRecord record) {
        if (m_signalNotifier)
            m_signalNotifier->PostEvent(record);
    };
    m_list->applyNotices = [this] { DrainNotifiers(); };
    m_list->Reset();
    m_searchTree->SetResourceMgr(&manager);
    m_searchTree->InitImageList();
    // This must come before RaiseDropHandler, which sends the current DragFormat() along with the
    // handler. In the other order the handler would be announced for the format used before the
    // pane started.
    SetDragFormat(GetDragDropFormatFromHelper(kSignalPluginGuid));
    RaiseDropHandler(true);
    m_started = true;
}

// Giving and withdrawing use the same event: the handler's address registers it, a null handler
// takes it back. The record is a local, so its address is valid only until the raise returns.
// m_dropHandlerGiven remembers what was last sent, so that Shutdown withdraws only a handler that
// was given.
void CSignalDlg::RaiseDropHandler(bool give)
{
    DEVICE_KEYINFO info;
    info.format = DragFormat();
    info.handler = give ? &SignalWallDropCallback : nullptr;
    signalcommon::RaisePluginEvent(EVENT_DEVICE_KEYINFO, kSignalPluginGuid, &info, static_cast<std::int32_t>(sizeof info));
    m_dropHandlerGiven = give;
}

// Runs from the destructor and may have run before it. A second run finds the handler flag
// cleared, the notifiers null and m_started false, so it withdraws nothing twice and writes no
// setting again.
void CSignalDlg::Shutdown()
{
    if (m_dropHandlerGiven)
        RaiseDropHandler(false); // the wall view must never call into unloaded code
    for (auto *n : {&m_signalNotifier, &m_serverNotifier})
        if (*n) {
            // Unregister first, then free: the store holds the raw pointer, and freeing first
            // would leave it with the address of a destroyed notifier.
            UnRegisterLocalResourceINotifier(n->get());
            n->reset();
        }
    if (m_worker)
        m_worker->Stop(std::chrono::milliseconds(4000));
    StopPlayer();
    // A pane that was created but never started leaves the stored preview setting untouched.
    if (m_started) {
        QSettings s = Settings();
        s.setValue(QStringLiteral("QCL_SignalPlugin/PrewiewWnd/IsShow"), m_previewShown ? 1 : 0);
    }
    m_started = false;
}

int CSignalDlg::Message(const std::wstring &text, const std::wstring &caption, unsigned type)
{
    return AskOrTell(this, text, caption, type);
}

// ---- Painting and layout ------------------------------------------------------------------------

void CSignalDlg::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(kPaneColour));
}

// The search box and the exact box are shown again on each resize and the separator is hidden
// again, whatever their state was before.
void CSignalDlg::resizeEvent(QResizeEvent *event)
{
    CSUIDialog::resizeEvent(event);
    Client()->setGeometry(rect());
    if (!m_initialised)
        return;
    Layout();
    m_separator->hide();
    m_search->show();
    m_exactBox->show();
    // Each resize restarts the timer, so the preview is announced one second after the last of a
    // series of resizes and not during it. timerEvent clears the flag, after which later resizes
    // no longer start it.
    if (m_firstSizePending)
        m_timer1.start(1000, this);
}

void CSignalDlg::Layout()
{
    const int w = width(), h = height();
    if (w == 0)
        return;
    int bottom = 0, x = 0;
    // Fills both arguments: bottom is the height kept free below the trees, and x is the left edge
    // that the trees and the search row start from.
    PlacePreview(bottom, x);
    // Both trees get the same place, since one stands in for the other. They reach one pixel past
    // the pane at the left and right. With a pane of 320 by 400, x 0 and bottom 0, a tree is at
    // -1, 23 and measures 322 by 376.
    for (CSignalTreeCtrlVer *tree : {m_tree, m_searchTree})
        tree->setGeometry(x - 1, 23, w - x + 2, std::max(h - bottom - 24, 0));
    // The search box takes what the exact box and a gap of 10 leave, at most 300 and never below
    // 0. With x 0 and an exact box of 90, a width of 320 gives 220, a width of 600 gives 500 cut
    // to 300, and a width of 80 gives -20 raised to 0.
    const int searchWidth = std::max(std::min(w - x - 10 - m_exactRect.width(), kSearchMaxWidth), 0);
    m_search->setGeometry(x, 0, searchWidth, 24);
    m_exactBox->setGeometry(x + searchWidth, -1, w, 25);
    QPalette p = m_search->palette();
    p.setColor(QPalette::Base, QColor(kSearchColour));
    p.setColor(QPalette::Text, Qt::white);
    m_search->setPalette(p);
    m_search->setStyleSheet(QStringLiteral("background-color:#212121;color:white;"));
}

void CSignalDlg::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_timer1.timerId()) {
        m_timer1.stop();
        m_firstSizePending = false;
        AnnouncePreviewVisible();
        return;
    }
    if (event->timerId() == m_timer2.timerId()) {
        // While a drag hovers over the pane, DragEffectAt moves the selection to the item under
        // the cursor. Once the cursor has left the pane this puts it back on the dragged item, so
        // the tree again shows what is being dragged. Of several dragged items only the last one
        // is selected again.
        if (m_draggedItem && !rect().contains(mapFromGlobal(QCursor::pos()))) {
            m_tree->ClearSelection();
            m_tree->SelectItemsEx(m_draggedItem, true);
        }
        return;
    }
    CSUIDialog::timerEvent(event);
}

// ---- Messages ------------------------------------------------------------------------------------

bool CSignalDlg::event(QEvent *e)
{
    // The message number, not the event type, tells the pane's messages apart. Numbers without a
    // case go on to the base class, which then also decides the result.
    if (e->type() != ui::WindowMessageEvent::EventType())
        return CSUIDialog::event(e);
    auto *m = static_cast<ui::WindowMessageEvent *>(e);
    switch (m->message) {
    case WM_SIGNAL_START:
        StartPane();
        break;
    case WM_SIGNAL_SEARCH:
        Search();
        break;
    case WM_SIGNAL_STATUS:
        DrawStatus(m->wParam, m->lParam);
        break;
    case WM_SIGNAL_WALL_DROP: {
        // The cast is unchecked: this number may be sent only with an OwnedMessage of exactly this
        // payload, as PostWallDrop does. The payload is moved out, so the event frees only an
        // emptied shell.
        auto *owned = static_cast<OwnedMessage<WallDropMessage> *>(m);
        if (owned->owned)
            OnWallDrop(std::move(owned->owned->dropped), std::move(owned->owned->record));
        break;
    }
    case WM_SIGNAL_DRAG_OUT:
        LogHelper::GetInstance()->Debug(L"CSignalDlg", __LINE__, L"OnDragOut");
        break;
    case WM_SIGNAL_DRAIN:
        DrainNotifiers();
        break;
    case WM_SIGNAL_PREVIEW_TOGGLE:
        OnPreviewToggle(m->wParam != 0);
        break;
    case WM_SIGNAL_ONLINE_STATUS: {
        auto *owned = static_cast<OwnedMessage<MSG_DEVICE_ONLINE_STATUS> *>(m);
        if (owned->owned)
            m_list->UpdateOnlineStatus(*owned->owned);
        break;
    }
    case WM_SIGNAL_PLATFORM_STATE: {
        // Also sent bare (no payload) by whoever holds only the number.
        auto *owned = dynamic_cast<OwnedMessage<PlatformState> *>(m);
        if (!owned || !owned->owned) {
            // Tells a direct sender that nothing was applied. It returns here because the common
            // end of the switch would overwrite the result with 0.
            m->result = -1;
            return true;
        }
        OnPlatformState(owned->owned->id, owned->owned->online);
        break;
    }
    case WM_PANE_DOCKING_CHANGED:
        m_groupTree->hide();
        m_tree->show();
        Layout();
        break;
    default:
        return CSUIDialog::event(e);
    }
    m->result = 0;
    return true;
}

// Turns the player's state into the status line. State -1 arrives as an unsigned value and is
// compared after a cast back to signed. State 2 appends n dots, so n = 3 gives "Loading..." and a
// negative n gives none; with n above 100 the call changes nothing, like an unknown state.
void CSignalDlg::DrawStatus(std::uintptr_t w, std::intptr_t n)
{
    if (static_cast<std::intptr_t>(w) == -1) {
        // The player's stream failed to open or ended.
        m_status = TextOr(L"IDS_STR_PREVIEW_STREAM_FAILED", L"The stream could not be played").toStdWString();
        m_statusColour = 200;
    } else if (w == 0) {
        // Only the text is cleared; the colour stays until the next state that sets one.
        m_status.clear();
    } else if (w == 2 && n <= 100) {
        m_status = TextOr(L"IDS_STR_PREVIEW_LOADING", L"Loading").toStdWString() + std::wstring(static_cast<std::size_t>(std::max<std::intptr_t>(n, 0)), L'.');
        m_statusColour = 0xFF7D00;
    } else {
        return;
    }
    if (m_statusLine) {
        // The colours are kept as 0x00BBGGRR.
        const std::uint32_t c = m_statusColour;
        QPalette palette = m_statusLine->palette();
        // The lowest byte is red. 200 gives red 200 with no green or blue, and 0xFF7D00 gives red
        // 0, green 125 and blue 255, a blue and not an orange.
        palette.setColor(QPalette::WindowText, QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
        m_statusLine->setPalette(palette);
        m_statusLine->setText(QString::fromStdWString(m_status));
    }
}

// ---- The notifiers' queue ---------------------------------------------------------------------------

void CSignalDlg::DrainNotifiers()
{
    // A drain message can still be in the event queue when Shutdown has freed the notifiers.
    if (!m_signalNotifier)
        return;
    ++m_drains;
    std::list<pluginkit::CITVKNotifier::EventRecord> records = m_signalNotifier->TakeEvents();
    // The server events are put behind all signal events. Order is kept within each queue, but not
    // between the two.
    if (m_serverNotifier)
        records.splice(records.end(), m_serverNotifier->TakeEvents());
    // Consecutive additions to one group are applied together: each
    // application sorts the group once, and a burst of 10,000 additions
    // would otherwise sort a group of thousands 10,000 times.
    for (auto it = records.begin(); it != records.end(); ++it) {
        // Only neighbours are merged, so an addition never moves across a deletion or a move. Two
        // additions to G, a deletion in G and another addition to G become three applications, not
        // two. Erasing from a std::list leaves the iterator to the current record valid, which
        // makes this possible inside the loop.
        if (it->kind == pluginkit::CITVKNotifier::kAdded)
            for (auto next = std::next(it);
                 next != records.end() && next->kind == it->kind && next->group == it->group;
                 next = records.erase(next))
                it->resources.insert(it->resources.end(), next->resources.begin(), next->resources.end());
        ApplyRecord(*it);
    }
}

void CSignalDlg::ApplyRecord(const pluginkit::CITVKNotifier::EventRecord &r)
{
    switch (r.kind) {
    case pluginkit::CITVKNotifier::kAdded:
        m_tree->OnResourcesAdded(r.group, r.resources);
        m_groupTree->OnResourcesAdded(r.group, r.resources);
        m_list->AddRows(r.group, r.resources);
        break;
    case pluginkit::CITVKNotifier::kDeleted:
        // The removal of a whole group's signals concerns the signal list only.
        if (r.resources.size() == 1 && r.resources.front() && pluginkit::SameTextNoCase(r.resources.front()->name, L"all-signal")) {
            // The marker is a record with exactly one resource whose name matches without regard
            // to case. A record with two or more resources is treated as an ordinary deletion,
            // whatever their names are.
            m_list->PublishGroupSignalsRemoval(r.group);
            break;
        }
        m_tree->OnResourcesRemoved(r.group, r.resources);
        // The search results follow removals only. Additions, changes, moves and reloads leave
        // them as the last search found them, until the next search replaces them.
        m_searchTree->OnResourcesRemoved(r.group, r.resources);
        m_groupTree->OnResourcesRemoved(r.group, r.resources);
        m_list->RemoveRows(r.group, r.resources);
        break;
    case pluginkit::CITVKNotifier::kModified:
        m_tree->OnResourcesModified(r.group, r.resources);
        m_groupTree->OnResourcesModified(r.group, r.resources);
        m_list->UpdateRows(r.group, r.resources);
        break;
    case pluginkit::CITVKNotifier::kMoved:
        m_tree->OnResourceMoved(r.group, r.resources, r.second);
        m_groupTree->OnResourceMoved(r.group, r.resources, r.second);
        m_list->MoveRows(r.group, r.resources, r.second);
        break;
    case 5: // reload
        m_tree->ReloadResources();
        m_groupTree->ReloadResources();
        m_list->Reset();
        break;
    default:
        break;
    }
}

// ---- Modified signals ----------------------------------------------------------------------------------

void CSignalDlg::OnSignalModified(const std::wstring &id)
{
    // The stamp lets the newest modification of an id win. If id X is modified with stamps 5 and
    // 6, the answer for 5 finds 6 in the map and is dropped; the answer for 6 matches, removes the
    // entry and is used.
    const std::uint64_t stamp = ++m_modificationCount;
    m_modifications[id] = stamp;
    m_worker->Post<std::shared_ptr<TVK_RESOURCE>>(
        [id] {
            const TVK_RES_TYPE type = 3;
            TVK_RESOURCE_PTR out;
            std::wstring end;
            GetResourceDetailByIDSTL(&type, id, out, 3000, end);
            return out;
        },
        [this, id, stamp](std::shared_ptr<TVK_RESOURCE> record) {
            auto it = m_modifications.find(id);
            if (it == m_modifications.end() || it->second != stamp)
                return; // a newer modification of this id is on its way
            m_modifications.erase(it);
            // A failed read gives a null record, and a record of another type fails the cast; in
            // both cases m_current keeps the signal it had.
            if (auto signal = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(record))
                m_current = std::move(signal);
        });
}

// ---- Search -------------------------------------------------------------------------------------------

void CSignalDlg::Search()
{
    const std::wstring text = m_search->text().toStdWString();
    // An empty text ends the search view: the full signal tree comes back and no request is made.
    // A text of blanks is not empty and is searched for.
    if (text.empty()) {
        ShowSignalTree();
        return;
    }
    // The search runs behind its progress window, which closes itself.
    QPointer<CSignalDlg> pane(this);
    auto *progress = new CDlgSearchProcess(
        m_exact, text,
        [pane](CDlgSearchProcess::Found &found) {
            if (pane)
                pane->ShowSearchResults(found);
        },
        this);
    // open() returns at once, so the window outlives this call and has to delete itself on
    // closing. The guarded pointer in the callback covers a pane that went while the search was
    // running.
    progress->setAttribute(Qt::WA_DeleteOnClose);
    progress->open();
}

void CSignalDlg::ShowSignalTree()
{
    if (m_searchTree->isVisible())
        m_searchTree->hide();
    m_tree->show();
}

void CSignalDlg::ShowSearchResults(const std::list<std::shared_ptr<SEARCH_RESOURCE>> &found)
{
    ++m_searches;
    m_searchTree->ClearFlat();
    // The old root item belonged to the content just cleared. BeginDragFromTree compares items
    // with this pointer, so it must not keep the old address, above all when no new root is found
    // below.
    m_searchRoot = nullptr;
    CSignalViewMgr &manager = ViewMgr();
    const wchar_t *rootId = manager.Factory() ? GetRootGroupID(manager.Factory()->GetResourceType()) : L" ";
    std::shared_ptr<TVK_RESOURCE> root;
    manager.FindResource(rootId ? rootId : L" ", root);
    if (root) {
        m_searchRoot = m_searchTree->InsertResourceWithGroup(nullptr, root, nullptr);
        m_searchTree->InsertBatch(m_searchRoot, [&] {
            for (const auto &hit : found) {
                if (!hit || !hit->resource)
                    continue;
                // A hit brings only the id of its group, so a bare record with that id and type 1
                // stands for the group. A hit without a group id is inserted with a null group.
                std::shared_ptr<TVK_RESOURCE> group;
                if (!hit->group.empty()) {
                    group = std::make_shared<TVK_RESOURCE>();
                    group->oid = hit->group;
                    group->type = 1;
                }
                m_searchTree->InsertResourceWithGroup(m_searchRoot, hit->resource, group);
            }
        });
        if (m_searchRoot)
            m_searchRoot->setExpanded(true);
    }
    // Done even when no root was found; the operator then sees an empty result tree and not the
    // full signal tree.
    m_searchTree->show();
    m_tree->hide();
}

// ---- Drags out of the trees ---------------------------------------------------------------------------

void CSignalDlg::BeginDragFromTree(CSignalTreeCtrlVer *tree, QTreeWidgetItem *pressed)
{
    ResourceVector dragged;
    QTreeWidgetItem *last = nullptr;
    bool refuse = false;
    tree->ForEachVisible([&](HTREEITEM item) {
        if (!tree->IsItemSelected(item))
            return true;
        const auto *d = CSignalTreeCtrlVer::ItemData(item);
        if ((tree == m_tree && tree->IsRootItem(item)) || (tree == m_searchTree && item == m_searchRoot) ||
            (d && d->resource && BeginsWith(d->resource->oid, kOutsideHostPrefix))) {
            refuse = true;
            return false;
        }
        if (d && d->resource) {
            dragged.push_back(d->resource);
            last = item;
        }
        return true;
    });
    if (refuse || dragged.empty())
        return;
    QPixmap image;
    if (pressed && !pressed->icon(0).isNull())
        image = pressed->icon(0).pixmap(16, 16);
    // The timer matters only while BeginSignalDrag runs; its ticks restore the selection once the
    // cursor has left the pane. Both are reset straight after, so no later tick uses the item.
    // Drags from the search tree need neither, since hovering changes only the selection of the
    // signal tree.
    if (tree == m_tree) {
        m_draggedItem = last;
        m_timer2.start(300, this);
    }
    BeginSignalDrag(tree, std::move(dragged), image);
    if (tree == m_tree) {
        m_timer2.stop();
        m_draggedItem = nullptr;
    }
}

// ---- Drops onto the pane ---------------------------------------------------------------------------------

bool CSignalDlg::IsOverSignalTree(const QPoint &point) const
{
    // The point is in pane coordinates while the tree's geometry is in those of the client widget,
    // hence the mapping. While search results are shown the signal tree is hidden, so the pane
    // refuses drops then.
    return m_tree->isVisible() && m_tree->geometry().contains(Client()->mapFrom(this, point));
}

Qt::DropAction CSignalDlg::DragEffectAt(const CResourceDragData *payload, const QPoint &point)
{
    if (!payload || !IsOverSignalTree(point))
        return Qt::IgnoreAction;
    const auto &list = payload->Resources();
    if (!list)
        return Qt::CopyAction;
    m_tree->setFocus();
    QTreeWidgetItem *item = m_tree->ItemAt(m_tree->viewport()->mapFrom(this, point));
    if (!item)
        return Qt::CopyAction;
    // The item under the cursor is selected before the refusals below, so the highlight follows
    // the cursor even over targets that take nothing. The answer is only a hint for the cursor
    // shape: DropSignalsOnGroup examines the target again and accepts only type 1.
    m_tree->ClearSelection();
    m_tree->SelectItemsEx(item, true);
    for (const auto &r : *list)
        if (r && (BeginsWith(r->oid, kOutsidePrefix) || BeginsWith(r->oid, kJoinedPrefix)))
            return Qt::IgnoreAction;
    const auto *d = CSignalTreeCtrlVer::ItemData(item);
    if (d && d->resource) {
        // The type matters here: a target with the id ZORQ.7 refuses when its type is 3 but not
        // when it is 0x9001. The joined prefix below refuses for every type.
        if (d->resource->type != 0x9001 && BeginsWith(d->resource->oid, kOutsidePrefix))
            return Qt::IgnoreAction;
        if (BeginsWith(d->resource->oid, kJoinedPrefix))
            return Qt::IgnoreAction;
    }
    return Qt::CopyAction;
}

void CSignalDlg::dragEnterEvent(QDragEnterEvent *event)
{
    if (CResourceDragData::FromMime(event->mimeData(), DragFormat()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CSignalDlg::dragMoveEvent(QDragMoveEvent *event)
{
    const Qt::DropAction effect =
        DragEffectAt(CResourceDragData::FromMime(event->mimeData(), DragFormat()), event->position().toPoint());
    if (effect == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(event->proposedAction());
    event->accept();
}

void CSignalDlg::dropEvent(QDropEvent *event)
{
    event->acceptProposedAction();
    const CResourceDragData *payload = CResourceDragData::FromMime(event->mimeData(), DragFormat());
    if (!payload || !payload->Resources())
        return;
    const auto &list = *payload->Resources();
    if (std::any_of(list.begin(), list.end(), [](const auto &r) { return r && BeginsWith(r->oid, kOutsidePrefix); }))
        return;
    DropSignalsOnGroup(ResourceVector(list.begin(), list.end()), event->position().toPoint());
}

void CSignalDlg::DropSignalsOnGroup(const ResourceVector &dragged, const QPoint &point)
{
    if (dragged.empty() || !IsOverSignalTree(point))
        return;
    QTreeWidgetItem *item = m_tree->ItemAt(m_tree->viewport()->mapFrom(this, point));
    const auto *d = CSignalTreeCtrlVer::ItemData(item);
    if (!d || !d->resource || d->resource->type != 1)
        return;
    ResourceVector remaining;
    m_tree->FilterExistingChildren(dragged, remaining, item);
    if (remaining.empty())
        return;
    // The worker keeps its own reference to the group's record. The item data belongs to the tree,
    // and a reload can remove the item while the move is still running.
    std::shared_ptr<TVK_RESOURCE> target = d->resource;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    m_worker->Post<MoveOutcome>(
        [remaining, target] { return MoveResourcesIntoGroup(remaining, target, ViewMgr()); },
        [this](MoveOutcome outcome) {
            QGuiApplication::restoreOverrideCursor();
            if (outcome.refused) {
                Message(outcome.message, Text(L"IDS_ERROR_TIPS"), ui::MB_OK);
            } else if (outcome.nothingMovable) {
                Message(Text(L"7036"), L"", ui::MB_OK);
            } else {
                outcome.errors.Show();
            }
        });
}

// ---- Drops on walls -----------------------------------------------------------------------------------

void CSignalDlg::PostWallDrop(ResourceVector dropped, std::unique_ptr<signalcommon::WALL_DROP_RECORD> record)
{
    auto payload = std::make_unique<WallDropMessage>();
    payload->dropped = std::move(dropped);
    payload->record = std::move(record);
    QCoreApplication::postEvent(this, new OwnedMessage<WallDropMessage>(WM_SIGNAL_WALL_DROP, std::move(payload)));
}

// Copies the records themselves and not just the shared pointers, so the sender may change or free
// its own while the message waits. Null entries are left out of the copy.
void CSignalDlg::PostOnlineStatus(const MSG_DEVICE_ONLINE_STATUS &message)
{
    auto copy = std::make_unique<MSG_DEVICE_ONLINE_STATUS>();
    if (message.single)
        copy->single = std::make_shared<DEVICE_ONLINE_STATUS>(*message.single);
    for (const auto &item : message.list)
        if (item)
            copy->list.push_back(std::make_shared<DEVICE_ONLINE_STATUS>(*item));
    QCoreApplication::postEvent(this, new OwnedMessage<MSG_DEVICE_ONLINE_STATUS>(WM_SIGNAL_ONLINE_STATUS, std::move(copy)));
}

void CSignalDlg::PostPlatformState(const GB28181_PLATFORM_ON_OFFLINE_MSG *message)
{
    // A null message is still posted, without a payload; the handler then answers -1 and changes
    // no picture.
    std::unique_ptr<PlatformState> copy;
    if (message) {
        copy = std::make_unique<PlatformState>();
        copy->id = message->ResID;
        copy->online = message->bOnline;
    }
    QCoreApplication::postEvent(this, new OwnedMessage<PlatformState>(WM_SIGNAL_PLATFORM_STATE, std::move(copy)));
}

void CSignalDlg::OnPlatformState(const std::wstring &platformId, bool online)
{
    // The platform's item shows picture 0 while it is on line and picture 1
    // while it is off line; a platform the tree does not hold is left alone.
    if (HTREEITEM item = m_groupTree->FindItemByResource(platformId)) {
        const int image = online ? 0 : 1;
        m_groupTree->SetItemImage(item, image, image);
    }
}

void CSignalDlg::OnWallDrop(ResourceVector dropped, std::unique_ptr<signalcommon::WALL_DROP_RECORD> record)
{
    if (!record || record->wall.oid.empty())
        return;
    struct Outcome {
        bool refusedByPriority = false;
        bool refusedByUnits = false;
        WindowRequestResult request;
    };
    // The shared record keeps the drop's data alive on the worker after this function has
    // returned, and const keeps the worker from changing it. A lambda holding a unique_ptr could
    // not be copied.
    std::shared_ptr<const signalcommon::WALL_DROP_RECORD> shared(std::move(record));
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const bool posted = m_worker->Post<Outcome>(
        [shared, dropped] {
            Outcome out;
            const auto &r = *shared;
            // A drop beside the windows opens new ones in the drop's rectangle. There is no window
            // to examine, so the check below is skipped.
            if (r.OnEmptyArea()) {
                out.request = OpenSignalWindows(r, r.rect, dropped, r.windowType);
                return out;
            }
            std::uint64_t unread = 0;
            const signalcommon::WindowDropCheck check = signalcommon::CheckWindowDrop(r, &unread);
            // Rights that could not be read refuse the drop and say why, in
            // the result window of a failed window request.
            if (check == signalcommon::WindowDropCheck::kRightsUnread) {
                // No window request went out here. The status of the failed read is put in its
                // place so that the one error path at the end shows it.
                out.request.result = unread;
                out.request.sent = true;
                return out;
            }
            out.refusedByPriority = check == signalcommon::WindowDropCheck::kNotOperable;
            out.refusedByUnits = check == signalcommon::WindowDropCheck::kUnitsRefused;
            if (check != signalcommon::WindowDropCheck::kAllowed)
                return out;
            out.request = ReplaceWindowSignals(r, dropped);
            return out;
        },
        [this](Outcome out) {
            QGuiApplication::restoreOverrideCursor();
            if (out.refusedByPriority) {
                Message(signalcommon::FormatWndNotOperableText([](const wchar_t *key) { return Text(key); }), L"",
                        ui::MB_OK);
                return;
            }
            if (out.request.Failed())
                signalcommon::ShowWndRequestErrors(out.request.result, out.request.errors);
        });
    // When nothing was posted, the completion that restores the cursor never runs. Override
    // cursors are stacked, so each set needs exactly one restore.
    if (!posted)
        QGuiApplication::restoreOverrideCursor();
}

// Opens a window with the first signal of a DIST model at the dropped place, then clears style bit
// 0 on the wall's windows that show such a signal. Everything slow runs on the worker; the
// completion only shows a failure and does not touch the pane.
void CSignalDlg::OnWallDropForward(const DISPALYWALLDROPINFO *info)
{
    auto record = signalcommon::WALL_DROP_RECORD::FromDropInfo(info);
    if (!record)
        return;
    std::shared_ptr<const signalcommon::WALL_DROP_RECORD> shared(std::move(record));
    m_worker->Post<WindowRequestResult>(
        [shared] {
            WindowRequestResult none;
            std::list<std::shared_ptr<TVK_RESOURCE>> cached;
            // Signals that could not be read are no "no DIST signal": the
            // forward fails with the read's result, shown as a failed
            // window request is.
            if (const std::uint64_t read = EnumLocalResourceByType(3, cached); (read & 0xFFFFFFFFu) != 0) {
                WindowRequestResult unread;
                unread.sent = true;
                unread.result = read;
                return unread;
            }
            std::shared_ptr<TVK_RESOURCE> dist;
            for (const auto &r : cached)
                if (const auto *s = dynamic_cast<const BASE_SIGNAL_RESOURCE *>(r.get()); s && IsDistModel(s->model)) {
                    dist = r;
                    break;
                }
            // Having no DIST signal is not an error: the untouched default result is returned and
            // no window is opened.
            if (!dist)
                return none;
            WindowRequestResult opened = OpenSignalWindows(*shared, shared->rect, {dist}, shared->windowType);
            if (!opened.sent || opened.Failed())
                return opened;
            std::list<std::shared_ptr<TVK_WINDOW>> windows;
            // The new window is already open, so a failed listing ends the work with the result of
            // the opening and no window style is changed.
            if (static_cast<std::uint32_t>(EnumWallWndFromHelper(shared->wall.oid, windows, 2)) != 0)
                return opened;
            for (const auto &w : windows) {
                if (!w || w->spathroad.empty())
                    continue;
                std::shared_ptr<TVK_RESOURCE> first;
                const auto &src = w->spathroad.front().src;
                if (!FindLocalResourceByID(3, src.oid, first) || !first)
                    continue;
                const auto *s = dynamic_cast<const BASE_SIGNAL_RESOURCE *>(first.get());
                // Only windows whose first signal is of a DIST model and whose bit 0 is still set
                // get a request; the others are already in the wanted state or show something
                // else.
                if (!s || !IsDistModel(s->model) || !(w->style & 1u))
                    continue;
                // The change is made on a copy, so the listed window keeps its style if the
                // request is refused. Clearing bit 0 turns a style of 5 into 4 and leaves the
                // other bits alone.
                TVK_WINDOW copy = *w;
                copy.style &= ~1u;
                // A processor that cannot hide a window's picture refuses: the
                // operator is told, as of any window request that failed.
                const std::uint64_t hidden =
                    ViewMgr().Agent().SetWndStyleOption(shared->wall.oid, copy, L"WinImageHide");
                // The first refusal ends the loop and replaces the result of the opening. Windows
                // changed before it stay changed, and the opened window stays open.
                if (static_cast<std::uint32_t>(hidden) != 0) {
                    opened.result = hidden;
                    break;
                }
            }
            return opened;
        },
        [](WindowRequestResult r) {
            if (r.Failed())
                signalcommon::ShowWndRequestErrors(r.result, r.errors);
        });
}

} // namespace signalplugin
