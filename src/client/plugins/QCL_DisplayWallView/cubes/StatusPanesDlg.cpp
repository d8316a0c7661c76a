// The shared two-pane status dialog (see StatusPanesDlg.h).
#include "StatusPanesDlg.h"

#include "../options/AwaitWorker.h"
#include "../options/OptionTexts.h"

#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_SoftwareUI/DarkLook.h>
#include <QCL_SoftwareUI/GlobalManager.h>

#include <QApplication>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPainter>
#include <QPaintEvent>
#include <QPushButton>
#include <QScreen>

namespace wallview::cubes {

namespace {
constexpr int kPaneWidth = 450, kPaneGap = 20, kMargin = 10;
constexpr int kGridTop = 80, kGridHeight = 400;
constexpr int kButtonsTop = kGridTop + kGridHeight + 10;
constexpr int kClientHeight = kButtonsTop + 40;

bool IsStatusTab(int index) { return index == 0; }

// The first words a step of the failure's detail gives, depth first.
QString ReasonIn(const std::list<OPERATION_ERROR_INFO> &steps)
{
    for (const OPERATION_ERROR_INFO &s : steps) {
        if (!s.reason.empty())
            return QString::fromStdWString(s.reason);
        if (QString inner = ReasonIn(s.subroutine); !inner.isEmpty())
            return inner;
    }
    return {};
}
} // namespace

// ---- One device's status read ---------------------------------------------------------------------

StatusAnswer ReadDeviceStatus(const std::wstring &wallId, const std::wstring &deviceId, int type,
                              const std::wstring &address, bool status)
{
    StatusAnswer a;
    const std::wstring flag = status ? L"Status" : L"Version";
    const auto resourceType = static_cast<TVK_RES_TYPE>(type);
    a.result = status
                   ? QueryDeviceStatusSTL(wallId, deviceId, resourceType, address, a.devices, a.reply, flag, kStatusReadWaitMs)
                   : QueryDeviceVersionSTL(wallId, deviceId, resourceType, address, a.devices, a.reply, flag, kStatusReadWaitMs);
    // A failure's words, which the master keeps for the answer's stamp.
    if (options::StatusOf(a.result) != 0 && a.result != kStatusReadTimedOut && !a.reply.empty())
        GetErrorInfoSTL(a.reply, a.details, 3000, nullptr);
    return a;
}

QString WhyNotRead(const StatusAnswer &answer)
{
    if (answer.result == kStatusReadTimedOut)
        return options::QText(L"IDS_STATUS_MASTER_SILENT", L"主控在 %1 秒内没有应答。").arg(kStatusReadWaitMs / 1000);
    if (QString words = ReasonIn(answer.details); !words.isEmpty())
        return words;
    std::wstring text;
    TVKStatus2StrEx(options::StatusOf(answer.result), static_cast<unsigned>(answer.result >> 32), text);
    if (text.empty())
        return QStringLiteral("0x%1").arg(answer.result, 0, 16);
    return QString::fromStdWString(text);
}

// ---- CKeepSelHighLightList ------------------------------------------------------------------------

CKeepSelHighLightList::CKeepSelHighLightList(QWidget *parent) : CSUIListCtrl(parent) {}

QColor CKeepSelHighLightList::SelectedBack() { return QApplication::palette().color(QPalette::Active, QPalette::Highlight); }

void CKeepSelHighLightList::paintEvent(QPaintEvent *event)
{
    CSUIListCtrl::paintEvent(event);
    // Selected rows are painted over in the highlight colour, focused or not.
    QPainter p(viewport());
    p.setFont(font());
    const int count = GetItemCount(), columns = GetColumnCounts();
    const int top = GetTopIndex(), last = std::min(count - 1, top + GetCountPerPage());
    for (int row = std::max(top, 0); row <= last; ++row) {
        if (!GetItemState(row, ui::LVIS_SELECTED))
            continue;
        for (int col = 0; col < columns; ++col) {
            QRect r;
            if (!GetSubItemRect(row, col, ui::LVIR_LABEL, &r))
                continue;
            r.adjust(1, 0, 0, -1);
            p.fillRect(r, SelectedBack());
            p.setPen(SelectedText());
            p.drawText(r.adjusted(5, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       ListModel()->Text(row, col));
        }
    }
}

// ---- CStatusPanesDlg -----------------------------------------------------------------------------------

CStatusPanesDlg::CStatusPanesDlg(QWidget *parent, const QString &caption)
    : CSUIDialog(parent), m_worker(std::make_unique<pluginkit::RequestWorker>(this, L"StatusPanes"))
{
    setWindowTitle(caption);
    setModal(true);
    QWidget *c = Client();
    // Its labels over the skin's dark ground in the skin's text colour, its
    // boxes and buttons dark.
    ui::UseDarkLookOn(c);
    for (int i = 0; i < 2; ++i) {
        PaneWidgets &w = m_pane[i];
        const int x = kMargin + i * (kPaneWidth + kPaneGap);
        w.label = new QLabel(c);
        w.label->setGeometry(x, 12, 90, 22);
        w.selector = new QComboBox(c);
        w.selector->setObjectName(i == 0 ? QStringLiteral("leftSelector") : QStringLiteral("rightSelector"));
        w.selector->setGeometry(x + 95, 10, kPaneWidth - 95, 24);
        w.tabs = new CSUITabCtrlComplex(c);
        w.tabs->setObjectName(i == 0 ? QStringLiteral("leftTabs") : QStringLiteral("rightTabs"));
        const QRect tabRect(x, 44, kPaneWidth, 30);
        w.tabs->Create(c, ui::WS_CHILD | ui::WS_VISIBLE, tabRect, i == 0 ? 5018 : 5019);
        w.tabs->setGeometry(tabRect);
        if (const QFont *font = ui::GlobalManager::GetFont(101410)) {
            w.tabs->SetFontNormal(*font);
            w.tabs->SetFontSelect(*font);
        }
        w.tabs->style_DULUI_client.Install(w.tabs, false, true);
        w.tabs->AddTab(nullptr, options::Text(L"DEVICESTATEINFO", L"状态").c_str());
        w.tabs->AddTab(nullptr, options::Text(L"DEVICEVERSION", L"版本").c_str());
        w.tabs->SetNotifyManager(this);
        w.tabs->Update(true);
        w.grid = new CKeepSelHighLightList(c);
        w.grid->setObjectName(i == 0 ? QStringLiteral("leftGrid") : QStringLiteral("rightGrid"));
        w.grid->setGeometry(x, kGridTop, kPaneWidth, kGridHeight);
        w.grid->header()->hide();
        w.grid->SetReadOnly(true);
        w.grid->SetRowHeight(18);
        w.grid->InsertColumn(0, options::Text(L"DEVICPROJECT", L"项目").c_str(), ui::LVCFMT_LEFT, 280);
        w.grid->InsertColumn(1, options::Text(L"DEVICESTATE", L"状态").c_str(), ui::LVCFMT_LEFT, 150);
        w.note = new QLabel(w.grid->viewport());
        w.note->setObjectName(i == 0 ? QStringLiteral("leftNote") : QStringLiteral("rightNote"));
        w.note->setGeometry(0, 8, kPaneWidth - 16, 60);
        w.note->setWordWrap(true);
        w.note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        w.note->hide();
        const Pane pane = static_cast<Pane>(i);
        connect(w.selector, qOverload<int>(&QComboBox::activated), this, [this, pane] { OnSelectorChanged(pane); });
        connect(w.grid->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this, pane] { OnSelectionChanged(pane); });
    }
    m_buttons = new QWidget(c);
    m_buttons->setGeometry(kMargin, kButtonsTop, kPaneWidth, 30);
    m_refresh = new QPushButton(options::QText(L"IDC_BUTTON_REFRESH", L"刷新"), m_buttons);
    m_refresh->setObjectName(QStringLiteral("refresh"));
    m_refresh->setGeometry(kPaneWidth - 170, 0, 80, 28);
    m_toggle = new QPushButton(QStringLiteral(">>"), m_buttons);
    m_toggle->setObjectName(QStringLiteral("toggle"));
    m_toggle->setGeometry(kPaneWidth - 80, 0, 80, 28);
    connect(m_refresh, &QPushButton::clicked, this, &CStatusPanesDlg::OnRefresh);
    connect(m_toggle, &QPushButton::clicked, this, &CStatusPanesDlg::OnToggleCompare);

    // Until the first show the dialog's size is its client size.
    resize(2 * kMargin + 2 * kPaneWidth + kPaneGap, kClientHeight);
}

bool CStatusPanesDlg::OnInitDialog()
{
    const bool ok = CSUIDialog::OnInitDialog();
    // Only the left pane shows at first; the right one only widens the window.
    m_expanded = size();
    m_collapsedSize = QSize(m_expanded.width() - kPaneWidth - kPaneGap / 2, m_expanded.height());
    setMinimumSize(m_collapsedSize);
    resize(m_collapsedSize);
    // Placed by its own hand, centred over its opener's window, before it is
    // first mapped: left to Qt's placement, a dialog run from the wall view
    // was placed by the window manager while Qt kept it at the screen's
    // corner, and the processor lists dropped down there.
    if (QWidget *opener = parentWidget() ? parentWidget()->window() : nullptr) {
        QRect place(QPoint(0, 0), size());
        place.moveCenter(opener->frameGeometry().center());
        if (const QScreen *s = opener->screen()) {
            const QRect area = s->availableGeometry();
            place.moveRight(std::min(place.right(), area.right()));
            place.moveBottom(std::min(place.bottom(), area.bottom()));
            place.moveLeft(std::max(place.left(), area.left()));
            place.moveTop(std::max(place.top(), area.top()));
        }
        move(place.topLeft());
    }
    return ok;
}

CStatusPanesDlg::~CStatusPanesDlg()
{
    for (PaneWidgets &w : m_pane)
        if (w.tabs)
            w.tabs->SetNotifyManager(nullptr);
    m_worker->Stop(std::chrono::milliseconds(4000));
}

void CStatusPanesDlg::SetEntries(std::vector<Entry> entries, int leftSelection)
{
    m_entries = std::move(entries);
    for (PaneWidgets &w : m_pane) {
        w.selector->clear();
        w.grid->DeleteAllItems();
        for (std::size_t i = 0; i < m_entries.size(); ++i)
            w.selector->addItem(m_entries[i].label, static_cast<int>(i));
        w.selector->setCurrentIndex(-1);
    }
    if (leftSelection >= 0 && leftSelection < static_cast<int>(m_entries.size())) {
        m_pane[Left].selector->setCurrentIndex(leftSelection);
        FillPane(Left);
    }
}

int CStatusPanesDlg::Selected(Pane p) const
{
    const QComboBox *s = m_pane[p].selector;
    return s->currentIndex() < 0 ? -1 : s->currentData().toInt();
}

int CStatusPanesDlg::TabIndex(Pane p) const
{
    const CSUITabCtrl *t = m_pane[p].tabs;
    return t->GetSelectedTab() ? t->GetTabIndexByHandle(t->GetSelectedTab()) : -1;
}

void CStatusPanesDlg::SelectTab(Pane p, int index)
{
    if (auto tab = m_pane[p].tabs->GetTabHandleByIndex(index))
        m_pane[p].tabs->SelectTab(tab);
}

void CStatusPanesDlg::OnTabSelected(CSUITabCtrl *ctrl, CSUITabCtrl::HTAB)
{
    for (int i = 0; i < 2; ++i)
        if (ctrl == m_pane[i].tabs && Selected(static_cast<Pane>(i)) >= 0)
            FillPane(static_cast<Pane>(i));
}

void CStatusPanesDlg::OnSelectorChanged(Pane p)
{
    m_pane[p].grid->DeleteAllItems();
    ShowNote(p, {});
    if (Selected(p) >= 0)
        FillPane(p);
}

void ShowGridNote(QLabel *note, CKeepSelHighLightList *grid, const QString &text)
{
    note->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; padding: 4px 8px; }")
                            .arg(grid->OnGetCellTextColor(0, 0).name(), grid->OnGetCellBkColor(0, 0).name()));
    note->setText(text);
    if (!text.isEmpty()) {
        note->ensurePolished();
        note->resize(note->width(), note->heightForWidth(note->width()));
    }
    note->setVisible(!text.isEmpty());
}

void CStatusPanesDlg::ShowNote(Pane p, const QString &text) { ShowGridNote(m_pane[p].note, m_pane[p].grid, text); }

void CStatusPanesDlg::FillPane(Pane p)
{
    PaneWidgets &w = m_pane[p];
    w.grid->DeleteAllItems();
    ShowNote(p, {});
    const int index = Selected(p);
    if (index < 0)
        return;
    const bool status = IsStatusTab(TabIndex(p));
    std::list<DEVICE_OPTION_VALUE> &cached = m_cache[status ? 0 : 1][m_entries[static_cast<std::size_t>(index)].cacheKey];
    if (cached.empty()) {
        QPointer<CStatusPanesDlg> self(this);
        std::optional<StatusAnswer> answer =
            options::AwaitOnWorker<StatusAnswer>(*m_worker, this, this, MakeQuery(index, status));
        if (!self || !answer)
            return;
        // The operator may have moved on while the answer was on its way.
        if (Selected(p) != index || IsStatusTab(TabIndex(p)) != status)
            return;
        const bool failed = options::StatusOf(answer->result) != 0;
        std::list<DEVICE_OPTION_VALUE> rows = TakeAnswer(*answer, status);
        if (!self)
            return;
        if (rows.empty()) {
            // An empty pane says whether the device was not read or had
            // nothing to tell.
            QString note = failed ? options::QText(L"IDS_STATUS_NOT_READ", L"未能读取设备的信息。")
                                  : options::QText(L"IDS_STATUS_NO_ITEMS", L"设备没有返回信息。");
            if (failed && !answer->why.isEmpty())
                note += QLatin1Char('\n') + answer->why;
            ShowNote(p, note);
            return;
        }
        cached = std::move(rows);
    }
    ShowRows(w.grid, cached);
}

void CStatusPanesDlg::ShowRows(CKeepSelHighLightList *grid, const std::list<DEVICE_OPTION_VALUE> &rows)
{
    int i = 0;
    for (const DEVICE_OPTION_VALUE &r : rows) {
        grid->InsertItem(i, r.oid.c_str());
        grid->SetItemText(i, 1, r.value.c_str());
        ++i;
    }
}

void CStatusPanesDlg::OnRefresh()
{
    options::BusyScope busy(nullptr);
    m_cache[0].clear();
    m_cache[1].clear();
    QPointer<CStatusPanesDlg> self(this);
    OnSelectorChanged(Left);
    if (self)
        OnSelectorChanged(Right);
}

QRect CStatusPanesDlg::ToggledGeometry(const QRect &now, const QSize &target) const
{
    return QRect(now.topLeft(), target);
}

void CStatusPanesDlg::OnToggleCompare()
{
    m_collapsed = !m_collapsed;
    m_toggle->setText(m_collapsed ? QStringLiteral(">>") : QStringLiteral("<<"));
    setGeometry(ToggledGeometry(geometry(), m_collapsed ? m_collapsedSize : m_expanded));
}

void CStatusPanesDlg::OnSelectionChanged(Pane p)
{
    // Mirror the reporting grid's selected rows in the other, while both
    // panes show the same tab of a selected device.
    if (m_mirroring || m_collapsed || TabIndex(Left) != TabIndex(Right) || Selected(Left) < 0 || Selected(Right) < 0)
        return;
    CKeepSelHighLightList *from = m_pane[p].grid, *to = m_pane[p == Left ? Right : Left].grid;
    if (to->hasFocus())
        return;
    m_mirroring = true;
    const int n = std::min(from->GetItemCount(), to->GetItemCount());
    for (int row = 0; row < n; ++row) {
        const unsigned s = from->GetItemState(row, ui::LVIS_SELECTED);
        if (s != to->GetItemState(row, ui::LVIS_SELECTED))
            to->SetItemState(row, s, ui::LVIS_SELECTED);
    }
    m_mirroring = false;
    to->viewport()->update();
}

} // namespace wallview::cubes
