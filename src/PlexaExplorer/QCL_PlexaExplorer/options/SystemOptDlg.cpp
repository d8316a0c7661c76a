// The system options: page registry, dialog, tab control and page grids.
#include "options/SystemOptDlg.h"

#include "app/Texts.h"
#include "options/OptionPages.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_PlexaExplorerHelper/HostBridges.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/ImageTool.h>
#include <QCL_SoftwareUI/SUIButton.h>

#include <QApplication>
#include <QFutureWatcher>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QThread>
#include <QtConcurrent>

#include <algorithm>

using explorer::OptionValues;

namespace {

// Template 353 (409 x 343 dialog units) in pixels.
constexpr int kClientWidth = 614, kClientHeight = 557;
// Positions for a client area of 614 x 557. __ES__RepositionControls starts from them and applies
// the difference to the current size.
const QRect kPlaceholderRect(10, 11, 590, 489);
const QRect kOkRect(429, 515, 75, 23);
const QRect kCancelRect(519, 515, 75, 23);
// Every tab is this wide, or as wide as the widest title needs.
constexpr int kTabWidth = 110;
// Beyond the tabs themselves: the row's frame.
constexpr int kTabRowRoom = 4;
constexpr int kTabFont = 101410;

// The starting positions, held once for the process and shared by every instance of the dialog;
// recorded stays false until the first initial layout.
struct OptDlgLayout {
    bool recorded = false;
    QRect placeholder, ok, cancel;
};

OptDlgLayout &Layout()
{
    static OptDlgLayout layout;
    return layout;
}

} // namespace

// ---- Registry ---------------------------------------------------------------------------------

namespace explorer {

CSysOptPageManager &CSysOptPageManager::GetInstance()
{
    static CSysOptPageManager manager;
    return manager;
}

void CSysOptPageManager::AddPage(ISysOptTabBasePage *page)
{
    // The registry keeps the bare pointer, so the page's owner must call RemovePage before
    // deleting it. A dialog already open does not gain the page, as it works from the copy Pages()
    // gave it.
    if (!page)
        return;
    std::lock_guard<std::mutex> g(m_lock);
    m_pages.insert(page);
}

void CSysOptPageManager::RemovePage(ISysOptTabBasePage *page)
{
    if (!page)
        return;
    {
        // The lock ends with this block on purpose: DropPage calls MarkShown, which takes the same
        // non-recursive mutex, and holding it here would deadlock.
        std::lock_guard<std::mutex> g(m_lock);
        if (!m_pages.erase(page))
            return;
    }
    // The tab goes before the caller may delete the page.
    QPointer<CSystemOptDlg> dialog = m_dialog;
    if (!dialog)
        return;
    // On the dialog's own thread the call must be direct, since a blocking queued call to the own
    // thread never returns. From another thread RemovePage waits until the tab is gone, so that
    // thread must not hold anything the UI thread is waiting for.
    if (QThread::currentThread() == dialog->thread())
        dialog->DropPage(page);
    else
        QMetaObject::invokeMethod(
            dialog, [dialog, page] { if (dialog) dialog->DropPage(page); }, Qt::BlockingQueuedConnection);
}

std::vector<ISysOptTabBasePage *> CSysOptPageManager::Pages() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return {m_pages.begin(), m_pages.end()};
}

CSystemOptDlg *CSysOptPageManager::ShowOptionsDialog()
{
    // A dialog that is still there is brought to the front and not made again, so pages added
    // since do not appear in it.
    if (m_dialog) {
        m_dialog->show();
        m_dialog->raise();
        m_dialog->activateWindow();
        return m_dialog;
    }
    auto *dialog = new CSystemOptDlg(Pages(), nullptr);
    // The dialog deletes itself once it has finished, by OK or Cancel, so callers must not keep
    // the pointer beyond that.
    QObject::connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    m_dialog = dialog;
    dialog->show();
    return dialog;
}

bool CSysOptPageManager::IsShown(const ISysOptTabBasePage *page) const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_shown.count(page) != 0;
}

void CSysOptPageManager::MarkShown(const ISysOptTabBasePage *page, bool shown)
{
    if (!page)
        return;
    // Unmarking takes out a single entry, and a page that is not marked is left as it is.
    std::lock_guard<std::mutex> g(m_lock);
    if (shown)
        m_shown.insert(page);
    else if (auto it = m_shown.find(page); it != m_shown.end())
        m_shown.erase(it);
}

// Empties the registered pages only; the shown marks and an open dialog stay.
void CSysOptPageManager::ClearForTest()
{
    std::lock_guard<std::mutex> g(m_lock);
    m_pages.clear();
}

} // namespace explorer

// ---- One page's grid --------------------------------------------------------------------------

COptXmlPage::COptXmlPage(ISysOptTabBasePage *page, QWidget *parent)
    : CXMLPropertyGridCtrl(nullptr, parent), m_page(page)
{
    // Both are null for a page of another kind. They point at the same object as m_page, so they
    // may be used only while m_page is set; the methods below test m_page first for that reason.
    m_server = dynamic_cast<IServerOptPage *>(page);
    m_caption = dynamic_cast<IDefaultWndCaptionSettingPage *>(page);
    setObjectName(QStringLiteral("OptXmlPage"));
    // An empty list of models or signal types filters nothing: the row says
    // so, dimmed, instead of standing blank.
    if (m_caption)
        ShowEmptyChoiceTexts(*this);
}

COptXmlPage::~COptXmlPage() = default;

std::wstring COptXmlPage::TabTitle() const
{
    std::wstring title;
    if (!m_page)
        return L"Unknown Tab";
    return m_page->GetTitle(title);
}

void COptXmlPage::SetLoading(bool loading)
{
    // A count and not a flag, because requests can overlap: with two running it goes 1, 2, 1, 0
    // and the grid is enabled again at 0. Each call with true needs exactly one with false.
    m_loading += loading ? 1 : -1;
    const bool busy = m_loading > 0;
    setEnabled(!busy);
    if (busy && !m_waiting) {
        m_waiting = new QLabel(explorer::QText(L"IDS_STR_WAITINGTIPS"), this);
        m_waiting->setObjectName(QStringLiteral("OptPageWaiting"));
        m_waiting->setAlignment(Qt::AlignCenter);
        m_waiting->setAutoFillBackground(true);
    }
    if (m_waiting) {
        // Covers the whole grid and is raised above its children, so the rows cannot be seen while
        // a request runs.
        m_waiting->setGeometry(rect());
        m_waiting->setVisible(busy);
        m_waiting->raise();
    }
}

void COptXmlPage::resizeEvent(QResizeEvent *event)
{
    // Option names are long ("EnableProcessorModePreview"): the grid's
    // 150-pixel name column cut most of them.
    const bool wider = event->size().width() != event->oldSize().width();
    CXMLPropertyGridCtrl::resizeEvent(event);
    if (wider)
        FitNameColumn();
    if (m_waiting)
        m_waiting->setGeometry(rect());
}

void COptXmlPage::ShowEmptyChoiceTexts(CXMLPropertyGridCtrl &grid)
{
    // The identifiers are the two that EmptyChoiceText knows; a new one has to be added in both
    // places.
    for (const wchar_t *oid : {L"SignalModel", L"SignalOutput"})
        grid.SetEmptyValueText(oid, EmptyChoiceText(oid));
}

std::wstring COptXmlPage::EmptyChoiceText(const std::wstring &oid)
{
    if (oid == L"SignalModel")
        return explorer::Text(L"IDS_OSD_ALLMODELS");
    if (oid == L"SignalOutput")
        return explorer::Text(L"IDS_OSD_ALLOUTPUTS");
    return {};
}

void COptXmlPage::ShowDescription(std::wstring xml, const OptionValues &values)
{
    // A page of one list of settings gets no group heading over it (the grid
    // would head loose items with its own "MISC"), as the caption dialog.
    SetIsShowGrouIfOneGroup(false);
    // The rows must exist before values can be set on them and before their names can be measured,
    // hence the order of the calls from here on.
    UpdateXML(xml);
    if (!values.empty())
        SetValue(values);
    // Also switches the description band on or off, so it must run before IsDescriptionArea is
    // asked below.
    FitNameColumn();
    // With no row selected the description band under the rows is an empty
    // grey box: the page opens on its first described option.
    if (IsDescriptionArea() && !GetCurSel())
        for (CMFCPropertyGridProperty *row : VisibleRows())
            if (!row->IsGroup() && !row->GetDescription().empty()) {
                SetCurSel(row);
                break;
            }
}

void COptXmlPage::FitNameColumn()
{
    const QFontMetrics metrics(font());
    int widest = 0;
    bool described = false;
    for (const CMFCPropertyGridProperty *row : VisibleRows()) {
        // The names are drawn right of the expand box, one step in per level.
        int depth = 0;
        // Counts the ancestors: 0 for a row at the top, 1 for a row inside a group.
        for (const CMFCPropertyGridProperty *p = row->GetParent(); p; p = p->GetParent())
            ++depth;
        // With a row height of 20, a name 200 pixels wide inside one group needs 200 + 20 * 3 + 12
        // = 272 pixels.
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdWString(row->GetName())) +
                                      GetRowHeight() * (depth + 2) + 12);
        described = described || !row->GetDescription().empty();
    }
    const int page = width();
    // Keeps the column between two and three fifths of the page, but at least 150. At a width of
    // 590 the limits are 236 and 354, so a need of 272 stands; at 200 both limits are 150. The
    // shared floor keeps the lower limit from passing the upper one, which std::clamp requires.
    SetColumnWidth(std::clamp(widest, std::max(150, page * 2 / 5), std::max(150, page * 3 / 5)));
    // An empty description band under the rows is only a grey gap.
    EnableDescriptionArea(described);
    AdjustLayout();
}

// Fills the grid along one of three ways. The server and caption pages fetch on a worker and are
// shown when the watcher reports back on the UI thread; another page is shown before the method
// returns.
void COptXmlPage::LoadPage()
{
    if (!m_page)
        return;
    if (m_server) {
        SetLoading(true);
        // A child of the grid, with the grid as the connection's context too: if the grid is
        // deleted first, the handler does not run. The worker is not stopped by that, but Fetch is
        // static and touches no page.
        auto *watcher = new QFutureWatcher<IServerOptPage::Loaded>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
            // Deletion waits for the event loop, so the result can still be read below.
            watcher->deleteLater();
            // The page may have been removed while the request ran; m_server must not be touched
            // then.
            if (m_page) {
                m_server->TakeLoaded(watcher->result());
                std::wstring xml;
                m_server->GetXmlUI(xml);
                ShowDescription(xml, watcher->result().values);
            }
            // Comes before Settled, because the dialog's slots ask IsLoading and would still find
            // this grid busy.
            SetLoading(false);
            emit Settled();
        });
        // Set after the connection is made, so that the finished signal cannot be missed.
        watcher->setFuture(QtConcurrent::run(&IServerOptPage::Fetch));
        return;
    }
    if (m_caption) {
        SetLoading(true);
        auto *watcher = new QFutureWatcher<explorer::CaptionFetch>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
            watcher->deleteLater();
            if (m_page) {
                m_caption->TakeLoaded(watcher->result());
                std::wstring xml;
                m_caption->GetXmlUI(xml);
                // Takes the values from the page and not from the fetch: after a failed load
                // TakeLoaded has left them empty.
                ShowDescription(xml, m_caption->Values());
            }
            SetLoading(false);
            emit Settled();
        });
        watcher->setFuture(QtConcurrent::run([] { return explorer::FetchCaption(explorer::CaptionKey(L"")); }));
        return;
    }
    // No request and no Settled here, and no values are handed over with the description.
    std::wstring xml;
    m_page->GetXmlUI(xml);
    ShowDescription(xml, {});
}

// The callback the grid is given in AddPageTab, with the grid itself as context. It returns -1
// without a context, and 0 with values untouched when the page is gone.
int COptXmlPage::OptPageEnumValues(const std::list<std::wstring> &ids, OptionValues &values, void *context)
{
    auto *grid = static_cast<COptXmlPage *>(context);
    if (!grid)
        return -1;
    if (!grid->m_page)
        return 0;
    for (const std::wstring &id : ids) {
        std::wstring value;
        values[id] = grid->m_page->GetValue(value, id.c_str());
        // Remembered so that FlushServerEdits reads these items back together with the edited
        // ones.
        if (grid->m_server)
            grid->m_askedIds.push_back(id);
    }
    return 0;
}

void COptXmlPage::ForwardChanges(const PROPERTY_ITEM_ARRAY &items)
{
    if (!m_page)
        return;
    for (const PROPERTY_ITEM_DATA &item : items)
        m_page->SetValue(item.oid.c_str(), item.value.c_str());
    // The flag joins several changes into one flush: later changes only add to the page's edits
    // until the posted call runs.
    if (m_server && !m_flushPosted) {
        // After the grid has asked for the related items (they are read back too).
        m_flushPosted = true;
        QMetaObject::invokeMethod(this, &COptXmlPage::FlushServerEdits, Qt::QueuedConnection);
    }
}

void COptXmlPage::FlushServerEdits()
{
    // Cleared first, so a change made from now on posts a new flush.
    m_flushPosted = false;
    if (!m_page || !m_server)
        return;
    const std::list<DEVICE_OPTION_VALUE> edits = m_server->TakeEdits();
    std::list<std::wstring> readBack;
    // Keeps the order of first appearance and drops repeats: edits A, B, A and asked items B, C
    // give A, B, C.
    auto add = [&readBack](const std::wstring &id) {
        if (std::find(readBack.begin(), readBack.end(), id) == readBack.end())
            readBack.push_back(id);
    };
    for (const DEVICE_OPTION_VALUE &e : edits)
        add(e.oid);
    // Emptied even when there turns out to be nothing to send, so identifiers asked for earlier do
    // not pile up for a later edit.
    for (const std::wstring &id : std::exchange(m_askedIds, {}))
        add(id);
    // Normal when SendPendingEdits has already sent what a posted flush was meant for.
    if (edits.empty())
        return;
    SetLoading(true);
    auto *watcher = new QFutureWatcher<IServerOptPage::Sent>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        const IServerOptPage::Sent sent = watcher->result();
        SetLoading(false);
        if (m_page) {
            // The page takes the master's values before the grid shows them, so GetValue and the
            // rows agree.
            m_server->TakeValues(sent.values);
            if (!sent.values.empty())
                SetValue(sent.values);
            // Must be set before Settled is emitted: OnPageSettled reads it to decide whether the
            // dialog may close.
            m_lastSendFailed = explorer::RequestFailed(sent.result);
            if (m_lastSendFailed) {
                const std::wstring language = L"CHS";
                ShowErrorDeviceSUIWnd(sent.result, &sent.errors, nullptr, false, &language);
            }
        }
        emit Settled();
    });
    // The lists are captured by copy, since this function returns long before the worker is done
    // with them.
    watcher->setFuture(QtConcurrent::run([edits, readBack] { return IServerOptPage::Send(edits, readBack); }));
}

bool COptXmlPage::SendPendingEdits()
{
    // The editor's value becomes the row's (and, through the changed row,
    // the page's edit), whether or not Return was pressed.
    FinalUpdate();
    // Asked after FinalUpdate, which may have just produced the edit. The result tells OnOK
    // whether a send was started and it has to wait for Settled.
    if (!m_page || !m_server || !m_server->HasEdits())
        return false;
    FlushServerEdits();
    return true;
}

// Hands the grid's values to the page and lets it save. False means the page refused, and OnOK
// then keeps the dialog open.
bool COptXmlPage::ApplyPage()
{
    if (!m_page)
        return true;
    FinalUpdate();
    OptionValues values;
    GetData(values);
    for (const auto &[oid, value] : values)
        m_page->SetValue(oid.c_str(), value.c_str());
    // m_page is tested anew before and after Apply, because the page can be removed while a save
    // is waited for.
    const bool applied = m_page && m_page->Apply() != 0;
    // The server page's hand-over repeats what the master holds: nothing to send.
    if (m_page && m_server)
        m_server->TakeEdits();
    // A page that vanished meanwhile has nothing left to save and does not hold up the others.
    return applied || !m_page;
}

void COptXmlPage::ResetPage()
{
    if (m_page)
        m_page->Reset();
}

// ---- Tab control ------------------------------------------------------------------------------

std::intptr_t CSysOptTabCtrl::PropertyChanged(const PROPERTY_ITEM_ARRAY *items)
{
    // The message names no grid, so the change is credited to the one on the selected tab.
    const HTAB selected = GetSelectedTab();
    auto *grid = selected ? qobject_cast<COptXmlPage *>(GetTabWindow(selected)) : nullptr;
    if (!grid || !items)
        return -1;
    // Override cursors stack, so this needs the one matching restore below; there must be no
    // return in between.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    grid->ForwardChanges(*items);
    QApplication::restoreOverrideCursor();
    return 0;
}

bool CSysOptTabCtrl::event(QEvent *e)
{
    if (e->type() == ui::WindowMessageEvent::EventType()) {
        auto *m = static_cast<ui::WindowMessageEvent *>(e);
        if (m->message == AFX_WM_PROPERTY_CHANGED) {
            // The array is read within this call and the pointer is not kept. The answer goes back
            // to the sender through the event's result.
            m->result = PropertyChanged(reinterpret_cast<const PROPERTY_ITEM_ARRAY *>(m->lParam));
            return true;
        }
    }
    return CSUITabCtrlComplex::event(e);
}

// ---- Dialog -----------------------------------------------------------------------------------

CSystemOptDlg::CSystemOptDlg(std::vector<ISysOptTabBasePage *> pages, QWidget *parent)
    : CSUIDialog(parent, ui::WS_CAPTION | ui::WS_SYSMENU | ui::WS_THICKFRAME), m_pageSet(std::move(pages))
{
    setObjectName(QStringLiteral("SystemOptDlg"));
    // This title and the two button captions stand until OnInitDialog finds texts in the user's
    // language.
    setWindowTitle(QStringLiteral("系统选项"));
    resize(kClientWidth, kClientHeight);
    m_placeholder = new QWidget(Client());
    m_placeholder->setGeometry(kPlaceholderRect);
    m_placeholder->hide();
    ui::SetCtrlId(m_placeholder, kPlaceholderId);
    m_tabs = new CSysOptTabCtrl(Client());
    // A failure is only logged; m_tabs stays a valid object, so the calls on it further down need
    // no null test.
    if (!m_tabs->Create(Client(), ui::WS_CHILD | ui::WS_VISIBLE, QRect(), kTabCtrlId))
        LogHelper::GetInstance()->Error(L"CSystemOptDlg", __LINE__, L"the tab control could not be made");
    m_ok = new CSUIButton(Client());
    m_ok->CreatePushButton(kOkRect, Client(), ui::IDOK, L"确定", 0);
    m_cancel = new CSUIButton(Client());
    m_cancel->CreatePushButton(kCancelRect, Client(), ui::IDCANCEL, L"取消", 0);
    connect(m_ok, &QAbstractButton::clicked, this, [this] { OnOK(); });
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { OnCancel(); });
}

CSystemOptDlg::~CSystemOptDlg()
{
    // Unmarks the pages still on a tab; those removed earlier were unmarked by DropPage and are no
    // longer among the grids.
    for (COptXmlPage *grid : Grids())
        explorer::CSysOptPageManager::GetInstance().MarkShown(grid->Page(), false);
}

bool CSystemOptDlg::OnInitDialog()
{
    if (!CSUIDialog::OnInitDialog())
        return false;
    if (const std::wstring &t = explorer::Text(L"IDD_SYSTEMOPERATIONDLG"); !t.empty())
        setWindowTitle(QString::fromStdWString(t));
    if (const std::wstring &t = explorer::Text(L"IDOK"); !t.empty())
        m_ok->setText(QString::fromStdWString(t));
    if (const std::wstring &t = explorer::Text(L"IDCANCEL"); !t.empty())
        m_cancel->setText(QString::fromStdWString(t));
    // The tab control was created with an empty rectangle and gets its place here.
    m_tabs->setGeometry(m_placeholder->geometry());
    for (ISysOptTabBasePage *page : m_pageSet) {
        AddPageTab(new COptXmlPage(page, m_tabs));
        m_tabs->Update(true);
    }
    if (const QFont *font = ui::GlobalManager::GetFont(kTabFont)) {
        m_tabs->SetFontNormal(*font);
        m_tabs->SetFontSelect(*font);
    }
    m_tabs->SetNotifyManager(this);
    m_tabs->style_DULUI_client.Install(m_tabs);
    m_tabs->SetIsCtrlFixedWidth(true);
    // Measured after the tabs are added and the fonts set, because it depends on both.
    const int tabWidth = FittingTabWidth();
    m_tabs->SetCtrlFixedWidth(tabWidth);
    // Tabs wider together than their row would be squeezed and their titles
    // cut: the dialog grows until the row holds them all.
    const int row = tabWidth * m_tabs->GetNumberTabs() + kTabRowRoom;
    // Adds back the 614 - 590 = 24 pixels beside the tab row. Six tabs of 110 need 660 + 4 + 24 =
    // 688, so the dialog grows; five need 578 and fit into 614.
    const int needed = row + kClientWidth - kPlaceholderRect.width();
    if (needed > width())
        resize(needed, height());
    if (!m_tabs->GetSelectedTab() && m_tabs->GetNumberTabs() > 0)
        m_tabs->SelectTab(m_tabs->GetTabHandleByIndex(0));
    m_tabs->Update(true);
    UpdateButtons();
    return true;
}

void CSystemOptDlg::AddPageTab(COptXmlPage *grid)
{
    ui::SetCtrlId(grid, 0);
    grid->EnableHeaderCtrl(false, L"Property", L"Value");
    grid->MarkModifiedProperties(true);
    // Connected before LoadPage starts a request, and in this order: Qt calls slots in the order
    // of connection, so the OK button is up to date before OnPageSettled may go on with OnOK.
    connect(grid, &COptXmlPage::Settled, this, &CSystemOptDlg::UpdateButtons);
    connect(grid, &COptXmlPage::Settled, this, &CSystemOptDlg::OnPageSettled);
    grid->LoadPage();
    grid->SetEnumer(&COptXmlPage::OptPageEnumValues, grid);
    const std::wstring title = grid->TabTitle();
    m_tabs->AddTab(grid, title.c_str());
    // Balanced by DropPage or by the dialog's destructor, whichever comes first for this page.
    explorer::CSysOptPageManager::GetInstance().MarkShown(grid->Page(), true);
}

// One width for all tabs, taken from the widest title, in case the selected font runs wider than
// the normal one.
int CSystemOptDlg::FittingTabWidth() const
{
    const QFont &normal = m_tabs->GetFontNormal() ? *m_tabs->GetFontNormal() : m_tabs->font();
    const QFont &select = m_tabs->GetFontSelect() ? *m_tabs->GetFontSelect() : m_tabs->font();
    const QFontMetrics normalMetrics(normal), selectMetrics(select);
    const ui::CRect pad = m_tabs->GetTabPadding();
    // A little room on each side beyond the style's padding, so no title
    // touches its tab's edge.
    constexpr int kRoom = 8;
    int width = kTabWidth;
    for (int i = 0; i < m_tabs->GetNumberTabs(); ++i) {
        const QString text = m_tabs->GetTabText(m_tabs->GetTabHandleByIndex(i));
        // A title of 120 pixels in the normal font and 130 in the selected one, with 5 pixels of
        // padding on each side, needs 130 + 10 + 16 = 156.
        const int needed = std::max(normalMetrics.horizontalAdvance(text), selectMetrics.horizontalAdvance(text)) +
                           pad.left + pad.right + 2 * kRoom;
        width = std::max(width, needed);
    }
    return width;
}

// A fresh list in tab order on each call, so a tab dropped in the meantime is not in the next one.
// Tab windows of another type are left out.
std::vector<COptXmlPage *> CSystemOptDlg::Grids() const
{
    std::vector<COptXmlPage *> grids;
    for (int i = 0; i < m_tabs->GetNumberTabs(); ++i)
        if (auto *grid = qobject_cast<COptXmlPage *>(m_tabs->GetTabWindow(m_tabs->GetTabHandleByIndex(i))))
            grids.push_back(grid);
    return grids;
}

COptXmlPage *CSystemOptDlg::GridOf(const ISysOptTabBasePage *page) const
{
    for (COptXmlPage *grid : Grids())
        if (grid->Page() == page)
            return grid;
    return nullptr;
}

bool CSystemOptDlg::IsLoading() const
{
    const std::vector<COptXmlPage *> grids = Grids();
    return std::any_of(grids.begin(), grids.end(), [](const COptXmlPage *g) { return g->IsLoading(); });
}

// OK is barred while a grid is loading, because ApplyPage would hand over the values of rows that
// are not filled yet.
void CSystemOptDlg::UpdateButtons() { m_ok->setEnabled(!IsLoading()); }

void CSystemOptDlg::DropPage(ISysOptTabBasePage *page)
{
    std::erase(m_pageSet, page);
    for (int i = 0; i < m_tabs->GetNumberTabs(); ++i) {
        const CSUITabCtrl::HTAB tab = m_tabs->GetTabHandleByIndex(i);
        auto *grid = qobject_cast<COptXmlPage *>(m_tabs->GetTabWindow(tab));
        if (!grid || grid->Page() != page)
            continue;
        // Comes first, so that a request still running finds no page when it reports back.
        grid->ForgetPage();
        m_tabs->DeleteTab(tab);
        explorer::CSysOptPageManager::GetInstance().MarkShown(page, false);
        grid->hide();
        // Not deleted at once, since the removal can come while one of the grid's own methods is
        // still running further up the stack.
        grid->deleteLater();
        m_tabs->Update(true);
        break;
    }
    // The dropped grid may have been the one still loading, so OK can become available here.
    UpdateButtons();
}

void CSystemOptDlg::OnPageSettled()
{
    // Goes on only when OK is waiting for its edits and the last busy grid has settled; with two
    // grids sending, the first Settled ends here.
    if (!m_okWhenSettled || IsLoading())
        return;
    // Cleared before the results are looked at: after a refusal the user has to press OK again.
    m_okWhenSettled = false;
    // A refused edit keeps the dialog open with the master's message shown.
    for (COptXmlPage *grid : Grids())
        if (grid->LastSendFailed())
            return;
    // Starts OnOK from the top, which also sends an edit that has turned up in the meantime.
    OnOK();
}

void CSystemOptDlg::OnOK()
{
    // Ignores a second press during a save, a call after the dialog has ended and one while a
    // request is running.
    if (m_applying || m_ended || IsLoading())
        return;
    // An edit still open (no Return, no other row clicked) is taken, and
    // the server's options not sent yet go first: OK closes once they are in.
    bool sending = false;
    // The call stands left of || on purpose: the other way round, the first grid that sends would
    // stop the rest from being asked.
    for (COptXmlPage *grid : Grids())
        sending = grid->SendPendingEdits() || sending;
    // Nothing is applied in this pass; OnPageSettled calls OnOK again once the answers are in.
    if (sending) {
        m_okWhenSettled = true;
        UpdateButtons();
        return;
    }
    // Blocks OK, Cancel and reject until the loop is through, so the dialog cannot go away under a
    // page that is still saving.
    m_applying = true;
    // By index each time: a page removed during a save drops its tab.
    for (int i = 0; i < m_tabs->GetNumberTabs(); ++i) {
        const CSUITabCtrl::HTAB tab = m_tabs->GetTabHandleByIndex(i);
        auto *grid = qobject_cast<COptXmlPage *>(m_tabs->GetTabWindow(tab));
        if (!grid)
            continue;
        // Pages applied before the refusal stay saved; the next OK starts again with the first
        // tab.
        if (!grid->ApplyPage()) {
            // The page showed its own message; its tab is selected.
            if (m_tabs->IsTabExist(tab))
                m_tabs->SelectTab(tab);
            m_applying = false;
            return;
        }
    }
    m_applying = false;
    // Set before done, so that a later reject does not reset pages that were just applied.
    m_ended = true;
    done(QDialog::Accepted);
}

void CSystemOptDlg::OnCancel()
{
    if (m_applying)
        return;
    reject();
}

void CSystemOptDlg::reject()
{
    if (m_applying)
        return;
    // The pages are reset once, however often reject is called. Server options already sent are
    // not taken back by this.
    if (!m_ended) {
        m_ended = true;
        for (COptXmlPage *grid : Grids())
            grid->ResetPage();
    }
    CSUIDialog::reject();
}

void CSystemOptDlg::__ES__RepositionControls(bool init)
{
    CSUIDialog::__ES__RepositionControls(init);
    // Covers a call that comes before the constructor has made the placeholder, which happens
    // after its first resize.
    if (!m_placeholder)
        return;
    OptDlgLayout &l = Layout();
    // The first pass records the constants and not the current geometry, so a dialog already
    // widened for its tabs cannot shift the starting point.
    if (init) {
        if (!l.recorded) {
            l.recorded = true;
            l.placeholder = kPlaceholderRect;
            l.ok = kOkRect;
            l.cancel = kCancelRect;
        }
        return;
    }
    if (!l.recorded)
        return;
    // Worked out from the recorded positions each time, so repeated resizing adds up no error. At
    // 714 x 607 the differences are 100 and 50: the tab area grows to 690 x 539, and OK moves from
    // 429, 515 to 529, 565 at its old size.
    const int dx = Client()->width() - kClientWidth, dy = Client()->height() - kClientHeight;
    m_placeholder->setGeometry(l.placeholder.adjusted(0, 0, dx, dy));
    m_ok->setGeometry(l.ok.translated(dx, dy));
    m_cancel->setGeometry(l.cancel.translated(dx, dy));
    if (m_tabs)
        m_tabs->setGeometry(m_placeholder->geometry());
}
