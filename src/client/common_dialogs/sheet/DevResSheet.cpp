// The device resource sheet (see DevResSheet.h).
#include "DevResSheet.h"

#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QCL_SoftwareUI/TabCtrlStyle.h>
#include <QCL_SoftwareUI/XmlPropertyGrid.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>

#include <algorithm>

namespace commontip {

namespace {
// Runs a wizard dialog over one shared resource record. The constructor makes the buttons, the tab
// control and the pages and picks the pages that take part; OnInitDialog then adds those as tabs,
// sizes the window and, last, subscribes to tab changes. Next lets the current page refuse to move
// on, and on the last tab runs its finish step. Commit sends the record on the worker, and its
// answer returns to the UI thread in OnCommitAnswer, which closes the sheet or goes back to the
// first tab. While a request runs, navigation and closing through reject are held off.
constexpr unsigned kTimeoutMs = 3000;
}

// ---- Creation ---------------------------------------------------------------------------------

CDevResSheet::CDevResSheet(const std::shared_ptr<TVK_RESOURCE> &record, int mode, QWidget *parent)
    : CSUIDialog(parent), CResourceSheetHost(record, mode), m_winSize(this), m_basic(this, record ? record->type : 0),
      m_output(this), m_input(this),
      m_worker(std::make_unique<pluginkit::RequestWorker>(this, L"resource sheet"))
{
    setObjectName(QStringLiteral("DevResSheet"));
    ui::SetCtrlId(this, kIdd);
    QWidget *client = Client();
    auto button = [client](int id, const char *name) {
        auto *b = new CSUIButton(client);
        b->CreatePushButton(QRect(0, 0, kButtonWidth, kButtonHeight), client, static_cast<unsigned>(id), L"",
                            ui::WS_CHILD | ui::WS_VISIBLE);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    m_back = button(kIdBack, "back");
    m_next = button(kIdNext, "next");
    m_cancel = button(kIdCancel, "cancel");
    m_back->setText(QStringLiteral("< Back"));
    m_next->setText(QStringLiteral("Next >"));
    m_cancel->setText(QStringLiteral("Cancel"));
    m_back->setDefault(true);
    connect(m_back, &QPushButton::clicked, this, &CDevResSheet::OnBtnBack);
    connect(m_next, &QPushButton::clicked, this, &CDevResSheet::OnBtnNext);
    connect(m_cancel, &QPushButton::clicked, this, &CDevResSheet::reject);
    // Without a record the sheet keeps its buttons but has no tab control and no pages; m_created
    // stays false, and the methods below test m_tab or m_pages for this state.
    if (!m_resource)
        return;

    // The column headings of the channel lists, replaced by every sheet.
    Headings() = {Text(L"IDS_PHYSICAL_CHANNEL"), Text(L"IDS_LOGICAL_CHANNEL"), Text(L"IDS_SIGNAL_OUTPUT"),
                  Text(L"IDS_CHANNEL_CODE"), Text(L"IDS_CHANNEL_REMARK")};

    m_tab = new CSUITabCtrlComplex(client);
    if (!m_tab->Create(client, ui::WS_CHILD | ui::WS_VISIBLE, QRect(), kTabId))
        return;
    m_tab->setObjectName(QStringLiteral("pages"));
    for (CDevResPageBase *page : std::initializer_list<CDevResPageBase *>{&m_basic, &m_input, &m_output, &m_winSize}) {
        // The pages are members of the sheet, not heap objects. They are destroyed before the
        // dialog base deletes its child widgets, and each leaves its parent's child list then, so
        // m_tab does not delete them a second time.
        page->setParent(m_tab);
        page->hide();
    }
    // Every page initialises now; the page list was decided from the
    // record's class already (CResourceSheetHost), so the basic page's first
    // parameter load knows whether the record has output ports.
    for (CDevResPageBase *page : std::initializer_list<CDevResPageBase *>{&m_basic, &m_input, &m_output, &m_winSize})
        if (!page->OnInitDialog())
            return;
    // The order here is the tab order, and UpdateNextText compares a tab index with the size of
    // this list, so list and tabs must match one to one.
    m_pages.push_back(&m_basic);
    if (m_hasInputPage)
        m_pages.push_back(&m_input);
    if (m_hasOutputPage)
        m_pages.push_back(&m_output);
    if (m_hasWinSizePage)
        m_pages.push_back(&m_winSize);
    m_created = true;
}

CDevResSheet::~CDevResSheet()
{
    // Answers go to pages: the worker ends before they do.
    m_worker->Stop(std::chrono::milliseconds(4000));
    // The tab control outlives this destructor body as a child widget; once detached, it can't
    // call OnTabSelected on a sheet whose pages are going away.
    if (m_tab)
        m_tab->SetNotifyManager(nullptr);
}

bool CDevResSheet::OnInitDialog()
{
    // The code below uses m_tab and m_resource unchecked, which only a fully created sheet has.
    if (!m_created)
        return CSUIDialog::OnInitDialog();
    for (CDevResPageBase *page : m_pages)
        if (!IsPageAdded(page))
            m_tab->AddTab(page, page->windowTitle().toStdWString().c_str(), -1, true, true);
    // The first page is shown without an activation: its initialisation
    // prepared it.
    if (CSUITabCtrl::HTAB first = m_tab->GetTabHandleByIndex(0); first && m_tab->GetSelectedTab() != first)
        m_tab->SelectTab(first);
    // Goes over all four pages instead of m_pages, so those left out of the tab list stay hidden
    // too.
    for (CDevResPageBase *page : {static_cast<CDevResPageBase *>(&m_basic), static_cast<CDevResPageBase *>(&m_input),
                                  static_cast<CDevResPageBase *>(&m_output), static_cast<CDevResPageBase *>(&m_winSize)})
        if (page != CurrentPage())
            page->hide();
    // Sized before the base adds the caption and the borders to the client.
    AdjustSheetSize();
    const bool result = CSUIDialog::OnInitDialog();
    RepositionControls();
    setWindowTitle(QString::fromStdWString(DeviceType2LocalStr(m_resource->type)));
    // A key missing from the language table keeps the English caption set in the constructor.
    if (!Text(L"ID_WIZBACK").empty())
        m_back->setText(QString::fromStdWString(Text(L"ID_WIZBACK")));
    if (!Text(L"IDCANCEL").empty())
        m_cancel->setText(QString::fromStdWString(Text(L"IDCANCEL")));
    UpdateNextText();
    if (const QFont *font = ui::GlobalManager::GetFont(101211)) {
        m_tab->SetFontNormalRef(font);
        m_tab->SetFontSelectRef(font);
    }
    // Subscribed only after the first tab is selected; earlier, that selection would reach
    // OnTabSelected and activate the page.
    m_tab->SetNotifyManager(this);
    m_tab->HideAllTab(true);
    m_tab->style_DULUI_client.Install(m_tab);
    m_tab->Update(true);
    return result;
}

bool CDevResSheet::IsPageAdded(QWidget *page) const
{
    for (int i = 0; m_tab && i < m_tab->GetNumberTabs(); ++i)
        if (m_tab->GetTabWindow(m_tab->GetTabHandleByIndex(i)) == page)
            return true;
    return false;
}

void CDevResSheet::AdjustSheetSize()
{
    int w = 0, h = 0;
    for (CDevResPageBase *page : m_pages) {
        (void)page; // every page has the one design size
        w = std::max(w, CDevResPageBase::kPageWidth);
        h = std::max(h, CDevResPageBase::kPageHeight);
    }
    // The client: the largest page, the side margins and the button band.
    resize(w + 22, h + kButtonBand);
}

// Places the buttons from right to left. For a client of 600 by 450, y is 450 - 10 - 30 = 410 and
// Cancel, Next and Back start at x 496, 392 and 288; the tab control gets 580 by 400, ending 10
// above the buttons. The + 1 is there because QRect's right() and bottom() are one less than left
// plus width and top plus height.
void CDevResSheet::RepositionControls()
{
    const QRect client = Client()->rect();
    const int y = client.bottom() + 1 - 10 - kButtonHeight;
    int x = client.right() + 1 - 10 - kButtonWidth;
    m_cancel->setGeometry(x, y, kButtonWidth, kButtonHeight);
    x -= kButtonWidth + 10;
    m_next->setGeometry(x, y, kButtonWidth, kButtonHeight);
    x -= kButtonWidth + 10;
    m_back->setGeometry(x, y, kButtonWidth, kButtonHeight);
    if (m_tab)
        m_tab->setGeometry(10, 0, std::max(0, client.width() - 20), std::max(0, client.height() - kButtonBand));
}

void CDevResSheet::__ES__RepositionControls(bool init)
{
    // The base goes first, so the controls are placed from the client rectangle as its layout
    // leaves it.
    CSUIDialog::__ES__RepositionControls(init);
    RepositionControls();
}

// ---- Pages and navigation -------------------------------------------------------------------

CDevResPageBase *CDevResSheet::CurrentPage() const
{
    if (!m_tab)
        return nullptr;
    QWidget *w = m_tab->GetTabWindow(m_tab->GetSelectedTab());
    for (CDevResPageBase *page : m_pages)
        if (page == w)
            return page;
    return nullptr;
}

int CDevResSheet::CurrentIndex() const { return m_tab ? m_tab->GetTabIndexByHandle(m_tab->GetSelectedTab()) : -1; }

void CDevResSheet::UpdateNextText()
{
    // With no pages the last index would be -1, which equals what CurrentIndex gives without a tab
    // control, and the button would read Finish.
    if (m_pages.empty())
        return;
    const bool last = CurrentIndex() == static_cast<int>(m_pages.size()) - 1;
    const std::wstring &text = Text(last ? L"ID_WIZFINISH" : L"ID_WIZNEXT");
    m_next->setText(!text.empty() ? QString::fromStdWString(text)
                                  : (last ? QStringLiteral("Finish") : QStringLiteral("Next >")));
}

void CDevResSheet::OnTabSelected(CSUITabCtrl *ctrl, CSUITabCtrl::HTAB tab)
{
    // The page being left is told first, so the new page's OnSetActive runs after whatever the old
    // one does on leaving.
    if (CSUITabCtrl::HTAB before = ctrl->GetPreSelectedTab())
        if (auto *page = qobject_cast<CDevResPageBase *>(ctrl->GetTabWindow(before)))
            page->OnKillActive();
    if (auto *page = qobject_cast<CDevResPageBase *>(ctrl->GetTabWindow(tab))) {
        // Set before OnSetActive, so a title the page sets while activating is not overwritten.
        setWindowTitle(page->windowTitle());
        update();
        page->OnSetActive();
    }
    UpdateNextText();
}

void CDevResSheet::SelectTab(CSUITabCtrl::HTAB tab)
{
    if (tab)
        m_tab->SelectTab(tab);
}

void CDevResSheet::OnBtnBack()
{
    // The busy test is needed although the button is disabled then: Enter calls this method
    // directly from PreTranslateMessage.
    if (!m_tab || IsBusy())
        return;
    SelectTab(m_tab->GetPrevEnableTab(m_tab->GetSelectedTab()));
}

void CDevResSheet::OnBtnNext()
{
    CDevResPageBase *page = CurrentPage();
    if (!page || IsBusy())
        return;
    // A following enabled tab decides between moving on and finishing. OnWizardNext must answer 0
    // to let the sheet move; any other answer keeps the page.
    if (CSUITabCtrl::HTAB next = m_tab->GetNextEnableTab(m_tab->GetSelectedTab())) {
        if (page->OnWizardNext() == 0)
            SelectTab(next);
        return;
    }
    // A pending commit leaves the sheet open here; OnCommitAnswer closes it if the record is
    // accepted.
    if (page->OnFinish() == kFinishDone)
        accept();
}

bool CDevResSheet::PreTranslateMessage(QObject *target, QEvent *event)
{
    // Enter outside a control that takes it acts as the default button, Back.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        auto *w = qobject_cast<QWidget *>(target);
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && w && !w->property("plexaWantReturn").toBool()) {
            // The key may arrive at an inner child, such as an editor inside the grid, so the
            // parents are searched for a control that handles Enter itself.
            for (QWidget *p = w; p; p = p->parentWidget())
                if (qobject_cast<CXMLPropertyGridCtrl *>(p) || qobject_cast<CSUIListCtrl *>(p) ||
                    qobject_cast<QComboBox *>(p))
                    return CSUIDialog::PreTranslateMessage(target, event);
            OnBtnBack();
            return true;
        }
    }
    return CSUIDialog::PreTranslateMessage(target, event);
}

void CDevResSheet::reject()
{
    // A press during a request is dropped, not remembered for later.
    if (!IsBusy())
        CSUIDialog::reject();
}

void CDevResSheet::OnBusyChanged(bool busy)
{
    // Disabling m_tab also disables the pages inside it, so the user can't edit the record while
    // the worker is reading it.
    for (QWidget *w : std::initializer_list<QWidget *>{m_back, m_next, m_cancel, m_tab})
        if (w)
            w->setEnabled(!busy);
}

// ---- What the pages ask ----------------------------------------------------------------------

void CDevResSheet::SetTitle(const std::wstring &text) { setWindowTitle(QString::fromStdWString(text)); }

bool CDevResSheet::GetPropertyValue(const wchar_t *key, std::wstring &value)
{
    return m_basic.Grid() && m_basic.Grid()->GetData(std::wstring(key), value) != 0;
}

int CDevResSheet::Commit()
{
    // Viewing counts as done, so a page that returns this answer from OnFinish makes OnBtnNext
    // close the sheet with nothing sent.
    if (m_mode != kModeAdd && m_mode != kModeModify)
        return kFinishDone;
    struct Outcome {
        std::uint64_t code = 0;
        std::list<RESOURCE_ERROR_INFO> errors;
    };
    ++m_commits;
    // The work captures copies of the pointer and the mode, not the sheet: the record stays alive
    // for the raw pointer in the list, and the worker touches no sheet member.
    const std::shared_ptr<TVK_RESOURCE> record = m_resource;
    const int mode = m_mode;
    const bool posted = Request<std::shared_ptr<Outcome>>(
        [record, mode] {
            auto o = std::make_shared<Outcome>();
            const TVK_RES_TYPE type = static_cast<TVK_RES_TYPE>(record->type);
            const std::list<TVK_RESOURCE *> list{record.get()};
            std::wstring end;
            o->code = mode == kModeAdd ? AddResourceSTL(&type, L"", list, end, kTimeoutMs)
                                       : ModifyResourceSTL(&type, list, end, kTimeoutMs);
            // Only the low 32 bits tell success from failure: 0x100000000 counts as success,
            // 0x100000001 as failure. The details are fetched here, still on the worker, so the UI
            // thread does not wait for them.
            if (static_cast<std::uint32_t>(o->code) != 0)
                GetResourceErrorInfoSTL(end, o->errors, kTimeoutMs, nullptr);
            return o;
        },
        [this](std::shared_ptr<Outcome> o) { OnCommitAnswer(o->code, o->errors); });
    return posted ? kFinishPending : kFinishRefused;
}

void CDevResSheet::OnCommitAnswer(std::uint64_t code, const std::list<RESOURCE_ERROR_INFO> &errors)
{
    // Same low 32-bit test as in Commit, while the error window below gets the whole code. The
    // request has already ended, so the buttons work again.
    if (static_cast<std::uint32_t>(code) == 0) {
        accept();
        return;
    }
    const std::wstring language = ResultLanguage();
    ShowErrorResSUIWnd(code, &errors, nullptr, false, &language);
    // Back to the first page to correct the record and finish again.
    CSUITabCtrl::HTAB first = m_tab->GetFirstEnableTab();
    // Selecting another tab runs the leave and enter steps through OnTabSelected. If the first tab
    // is already current, as on a one-page sheet, there is no change to report, so the branch
    // below calls both steps itself in the same order.
    if (first && first != m_tab->GetSelectedTab()) {
        m_tab->SelectTab(first);
    } else if (CDevResPageBase *page = CurrentPage()) {
        page->OnKillActive();
        page->OnSetActive();
    }
}

} // namespace commontip
