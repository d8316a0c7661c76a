// The skinned property sheet and page.
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIPropertySheet.h>
#include <QCL_SoftwareUI/SoftwareUI.h>

#include <QPainter>
#include <QTabBar>
#include <QTabWidget>

namespace {

constexpr int kSheetMargin = 8, kSheetButtonWidth = 80, kSheetButtonHeight = 28, kSheetButtonGap = 8;

QColor SheetSkinColor(const wchar_t *key)
{
    const std::uint32_t c = ui::GlobalManager::GetTextColor(key);
    return QColor(static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>(c & 0xFF));
}

} // namespace

// ---- Page -----------------------------------------------------------------------------

CSUIPropertyPage::CSUIPropertyPage(const QString &title, QWidget *parent) : QWidget(parent)
{
    setWindowTitle(title);
    setAutoFillBackground(false);
}

CSUIPropertyPage::~CSUIPropertyPage() = default;

bool CSUIPropertyPage::OnSetActive()
{
    if (m_sheet) {
        m_sheet->setWindowTitle(windowTitle());
        m_sheet->update();
    }
    return true;
}

void CSUIPropertyPage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), SheetSkinColor(L"clr_bk_body"));
}

// ---- Sheet ----------------------------------------------------------------------------

CSUIPropertySheet::CSUIPropertySheet(const QString &caption, QWidget *parent, int selectPage)
    : CSUIDialog(parent, ui::WS_CAPTION | ui::WS_SYSMENU | ui::WS_MAXIMIZEBOX | ui::WS_THICKFRAME),
      m_selectPage(selectPage)
{
    setWindowTitle(caption);
    m_tabs = new QTabWidget(Client());
    m_tabs->setObjectName(QStringLiteral("SUIPropertySheetTabs"));
    m_tabs->setStyleSheet(QStringLiteral(
        "QTabWidget::pane { border: 1px solid #4A4C50; top: -1px; }"
        "QTabBar::tab { background: #3D3F43; color: #E6E6E6; padding: 6px 14px; border: 1px solid #4A4C50; }"
        "QTabBar::tab:selected { background: #2D6FB3; color: #FFFFFF; }"));
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) { OnCurrentChanged(index); });

    struct Def {
        int id;
        const wchar_t *key;
        const wchar_t *fallback;
    };
    const Def defs[] = {{kOk, L"IDC_BTN_OK", L"OK"},
                        {kCancel, L"IDC_BTN_CANCEL", L"Cancel"},
                        {kApply, L"IDC_BTN_APPLY", L"Apply"},
                        {kBack, L"IDC_BTN_BACK", L"< Back"},
                        {kNext, L"IDC_BTN_NEXT", L"Next >"},
                        {kFinish, L"IDC_BTN_FINISH", L"Finish"}};
    for (const Def &d : defs) {
        auto *button = new CSUIButton(Client());
        const std::wstring text = ui::LibText(d.key, d.fallback);
        button->CreatePushButton(QRect(0, 0, kSheetButtonWidth, kSheetButtonHeight), Client(),
                                 static_cast<unsigned>(d.id), text.c_str(), ui::BS_PUSHBUTTON);
        const int id = d.id;
        connect(button, &QAbstractButton::clicked, this, [this, id] {
            switch (id) {
            case kOk:
                if (Apply())
                    accept();
                break;
            case kCancel: Cancel(); break;
            case kApply: Apply(); break;
            case kBack:
                if (GetActivePage() && GetActivePage()->OnWizardBack() != -1)
                    SetActivePage(GetActiveIndex() - 1);
                break;
            case kNext:
                if (GetActivePage() && GetActivePage()->OnWizardNext() != -1)
                    SetActivePage(GetActiveIndex() + 1);
                break;
            case kFinish:
                if (!GetActivePage() || GetActivePage()->OnWizardFinish())
                    accept();
                break;
            default: break;
            }
        });
        m_buttons.push_back(button);
    }
    resize(480, 360);
}

CSUIPropertySheet::~CSUIPropertySheet() = default;

CSUIButton *CSUIPropertySheet::Button(int id) const
{
    for (CSUIButton *b : m_buttons) {
        if (ui::GetCtrlId(b) == id)
            return b;
    }
    return nullptr;
}

void CSUIPropertySheet::AddPage(CSUIPropertyPage *page)
{
    if (!page)
        return;
    page->m_sheet = this;
    m_tabs->addTab(page, page->windowTitle());
}

void CSUIPropertySheet::RemovePage(int index)
{
    if (CSUIPropertyPage *page = GetPage(index)) {
        m_tabs->removeTab(index);
        page->m_sheet = nullptr;
    }
}

int CSUIPropertySheet::GetPageCount() const { return m_tabs->count(); }

CSUIPropertyPage *CSUIPropertySheet::GetPage(int index) const
{
    return qobject_cast<CSUIPropertyPage *>(m_tabs->widget(index));
}

CSUIPropertyPage *CSUIPropertySheet::GetActivePage() const { return GetPage(m_tabs->currentIndex()); }

int CSUIPropertySheet::GetActiveIndex() const { return m_tabs->currentIndex(); }

bool CSUIPropertySheet::SetActivePage(int index)
{
    if (index < 0 || index >= m_tabs->count())
        return false;
    m_tabs->setCurrentIndex(index);
    return true;
}

void CSUIPropertySheet::SetWizardMode()
{
    m_wizard = true;
    m_tabs->tabBar()->hide();
}

void CSUIPropertySheet::OnCurrentChanged(int index)
{
    if (m_lastActive >= 0 && m_lastActive != index) {
        if (CSUIPropertyPage *old = GetPage(m_lastActive))
            old->OnKillActive();
    }
    m_lastActive = index;
    if (CSUIPropertyPage *page = GetPage(index))
        page->OnSetActive();
    if (m_wizard) {
        Button(kBack)->setEnabled(index > 0);
        Button(kNext)->setVisible(index < m_tabs->count() - 1);
        Button(kFinish)->setVisible(index == m_tabs->count() - 1);
    }
}

bool CSUIPropertySheet::Apply()
{
    for (int i = 0; i < m_tabs->count(); ++i) {
        if (CSUIPropertyPage *page = GetPage(i); page && !page->OnApply())
            return false;
    }
    return true;
}

void CSUIPropertySheet::Cancel()
{
    for (int i = 0; i < m_tabs->count(); ++i) {
        if (CSUIPropertyPage *page = GetPage(i))
            page->OnCancel();
    }
    reject();
}

void CSUIPropertySheet::PlaceInitially()
{
    const QSize client = Client()->size();
    const int buttonsTop = client.height() - kSheetMargin - kSheetButtonHeight;
    m_tabs->setGeometry(kSheetMargin, kSheetMargin, client.width() - 2 * kSheetMargin,
                        buttonsTop - 2 * kSheetMargin);
    // Right to left: Apply, Cancel, OK (wizards: Finish/Next, Back, Cancel).
    std::vector<int> order = m_wizard ? std::vector<int>{kFinish, kNext, kBack, kCancel}
                                      : std::vector<int>{kApply, kCancel, kOk};
    int x = client.width() - kSheetMargin - kSheetButtonWidth;
    for (CSUIButton *b : m_buttons)
        b->hide();
    for (int id : order) {
        CSUIButton *b = Button(id);
        b->move(x, buttonsTop);
        b->show();
        if (id != kFinish)
            x -= kSheetButtonWidth + kSheetButtonGap;
    }
    if (m_wizard)
        Button(kNext)->move(Button(kFinish)->pos());
}

bool CSUIPropertySheet::OnInitDialog()
{
    PlaceInitially();
    m_lastClient = Client()->size();
    m_initialised = true;
    SetActivePage(std::clamp(m_selectPage, 0, std::max(m_tabs->count() - 1, 0)));
    OnCurrentChanged(m_tabs->currentIndex());
    return CSUIDialog::OnInitDialog();
}

void CSUIPropertySheet::__ES__RepositionControls(bool init)
{
    CSUIDialog::__ES__RepositionControls(init);
    if (!m_initialised || init)
        return;
    const QSize client = Client()->size();
    const int dx = client.width() - m_lastClient.width(), dy = client.height() - m_lastClient.height();
    m_lastClient = client;
    if (dx == 0 && dy == 0)
        return;
    // Buttons move with the corner; the tabs (and the pages in them) grow.
    for (CSUIButton *b : m_buttons)
        b->move(b->pos() + QPoint(dx, dy));
    m_tabs->resize(m_tabs->width() + dx, m_tabs->height() + dy);
}
