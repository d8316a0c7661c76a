// The seat binding page's parts (see SeatBindPage.h): the display window of a
// placed screen, the add dialog and the scrolled button columns.
#include "seats/SeatBindPage.h"
#include "seats/SeatBindPage_p.h"

#include "core/BusyRunner.h"
#include "core/WallMgrModule.h"
#include "seats/SeatUi_p.h"
#include "seats/SeatSettingDlg.h"

#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/Format.h>
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/SUIBox.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIEdit.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_SoftwareUI/SUIScrollBar.h>
#include <QCL_SoftwareUI/SUIStatic.h>
#include <QCL_SoftwareUI/TabCtrlStyle.h>
#include <QCL_SoftwareUI/Types.h>
#include <QSV_CommonHelper/CtrlString.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardItemModel>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>

namespace wallmgr::seats {
// ---- Display window -------------------------------------------------------------------------------------

CSeatBindDisplayWnd::CSeatBindDisplayWnd(std::shared_ptr<const TConnection::TS_BOX_INFO> box,
                                         std::shared_ptr<const TConnection::TS_SEAT_SCREEN_INFO> screen, int id,
                                         QWidget *page)
    : QWidget(page), m_box(std::move(box)), m_screen(std::move(screen)), m_id(id),
      m_format(TextOr(L"IDS_STR_SCREEN_NAME_FORMAT", L"Screen %d"))
{
    ui::SetCtrlId(this, id);
    setObjectName(QStringLiteral("seatScreen%1").arg(id));
    m_close = new CSUIButton(this);
    // The close button takes the window's id plus one, so ids given to display windows must leave
    // that number free.
    m_close->CreatePushButton(QRect(0, 0, 26, 26), this, static_cast<unsigned>(id + 1), L"",
                              ui::WS_CHILD | ui::WS_VISIBLE);
    m_close->SetZARNImage(L"Skin\\common\\Button\\sys_close.png", 0, 3, 0);
    m_close->setObjectName(QStringLiteral("close"));
    // The window does not remove itself. It posts its id to the page, which finds the entry in
    // RemoveScreen and takes down window and record together.
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        if (QWidget *parent = parentWidget())
            ui::PostMessage(parent, WM_SEAT_SCREEN_CLOSE, static_cast<std::uintptr_t>(m_id), 0);
    });
    resize(kCellWidth, kCellHeight);
    show();
}

// Gives the screen's name, the box's name, its address and the timing, such as 1920x1080@60. The
// timing is the screen's own and not the box's. paintEvent has a height for exactly these four
// lines.
std::vector<std::wstring> CSeatBindDisplayWnd::Lines() const
{
    const auto &d = m_screen->display;
    return {ScreenDisplayName(*m_screen, m_format), W(m_box->name), W(m_box->ip),
            ui::FormatLangText(L"%dx%d@%d", {static_cast<long long>(d.act_hsize), static_cast<long long>(d.act_vsize),
                                             static_cast<long long>(d.rate)})};
}

void CSeatBindDisplayWnd::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Keeps the button in the top right corner at every size.
    m_close->setGeometry(width() - 26, 0, 26, 26);
}

void CSeatBindDisplayWnd::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Skin(L"clr_wallArea_hot"));
    p.setPen(Skin(L"clr_txt_noraml"));
    const QRect area = rect().adjusted(8, 8, -4, -8);
    const std::vector<std::wstring> lines = Lines();
    int top = area.top();
    // Indexed by line number, so a line added to Lines() needs a height here too.
    const int heights[] = {18, 16, 16, 16};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // If the font is missing, the painter keeps the one it has.
        if (const QFont *f = ui::GlobalManager::GetFont(i == 0 ? 101411 : 101210))
            p.setFont(*f);
        // A small gap under the name. With the area starting at 8, the lines begin at 8, 31, 47
        // and 63.
        if (i == 1)
            top += 5;
        p.drawText(QRect(area.left(), top, area.width(), heights[i]), Qt::AlignLeft | Qt::AlignVCenter,
                   Q(lines[i]));
        top += heights[i];
    }
}

// ---- Add dialog -----------------------------------------------------------------------------------------

CSeatAddDlg::CSeatAddDlg(QWidget *parent) : CSUIDialog(parent)
{
    EnsureTexts();
    ui::SetCtrlId(this, 6000);
    setModal(true);
    QWidget *c = Client();
    auto *label = new CSUIStatic(c);
    label->SetText(L"名称");
    label->setGeometry(16, 20, 60, 28);
    ui::SetCtrlId(label, 6001);
    m_edit = new CSUIEdit(c);
    m_edit->setGeometry(80, 20, 200, 28);
    ui::SetCtrlId(m_edit, 6002);
    auto *ok = new CSUIButton(c);
    ok->CreatePushButton(QRect(110, 70, 80, 28), c, 1, TextOr(L"IDOK", L"OK").c_str(), ui::WS_CHILD | ui::WS_VISIBLE);
    auto *cancel = new CSUIButton(c);
    cancel->CreatePushButton(QRect(200, 70, 80, 28), c, 2, TextOr(L"IDCANCEL", L"Cancel").c_str(),
                             ui::WS_CHILD | ui::WS_VISIBLE);
    // OK goes through OnOK and not straight to accept(), so that an empty name can keep the dialog
    // open.
    connect(ok, &QAbstractButton::clicked, this, &CSeatAddDlg::OnOK);
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    resize(300, 112);
}

bool CSeatAddDlg::OnInitDialog()
{
    const bool r = CSUIDialog::OnInitDialog();
    // Without a text for the caption the title stays as it was.
    if (!Text(L"IDD_DLG_SEAT_ADD").empty())
        setWindowTitle(Q(Text(L"IDD_DLG_SEAT_ADD")));
    m_edit->setFocus();
    return r;
}

// Closes the dialog only with a name. After an empty one the user is told, through the message
// function if it is set and a box otherwise, and can go on typing; m_name is not changed.
void CSeatAddDlg::OnOK()
{
    const std::wstring name = m_edit->text().toStdWString();
    if (name.empty()) {
        if (message)
            message(L"IDS_STR_SEAT_NAME_EMPTY");
        else
            CSUIMsgBox(this, Text(L"IDS_STR_SEAT_NAME_EMPTY").c_str(), Text(L"IDS_INFORMATION").c_str(), ui::MB_OK);
        return;
    }
    m_name = name;
    accept();
}

// ---- Button columns -------------------------------------------------------------------------------------

CSeatButtonColumn::CSeatButtonColumn(QWidget *page, int barFrom) : QWidget(page), m_barFrom(barFrom)
{
    // The bar's parent is the page and not this column, so it uses page coordinates, does not
    // scroll with the rows and has to be shown and hidden separately.
    m_bar = new CSUIScrollBar(page);
    m_bar->CreateFromRect(CSUIScrollBar::SBS_VERT, page, QRect(0, 0, CSUIScrollBar::kArrow, 100), 0);
    m_bar->hide();
}

// Asks whether the bar was hidden explicitly. isVisible() would also be false whenever the page
// itself is not on screen.
bool CSeatButtonColumn::BarShown() const { return !m_bar->isHidden(); }

// Must run before LayoutRows, which takes the column's place from the rectangle stored here.
void CSeatButtonColumn::PlaceBar(const QRect &listRect)
{
    m_listRect = listRect;
    // QRect::right() is the last pixel inside, hence the + 1: for a list from x 10 with width 200
    // it is 209, and a bar 17 wide starts at 193 and ends at 209.
    m_bar->setGeometry(listRect.right() - CSUIScrollBar::kArrow + 1, listRect.top(), CSUIScrollBar::kArrow,
                       listRect.height());
}

void CSeatButtonColumn::LayoutRows(const std::vector<CSUIButton *> &shown, const std::vector<CSUIButton *> &hidden)
{
    m_shown = shown;
    m_count = static_cast<int>(shown.size());
    // The bar depends on the number of rows alone, not on whether they fit. When shown it takes
    // its width from the rows.
    const bool bar = m_count >= m_barFrom;
    m_bar->setVisible(bar);
    const int width = kListWidth - (bar ? CSUIScrollBar::kArrow : 0);
    setGeometry(m_listRect.left(), m_listRect.top(), width, m_listRect.height());
    for (CSUIButton *b : hidden)
        b->hide();
    // At least one row counts as visible, even while the column has no height yet.
    const int visibleRows = std::max(1, height() / kRowHeight);
    const int range = std::max(0, m_count - visibleRows);
    m_bar->SetScrollRange(0, range, true);
    // A shorter list can leave the old position past the end: 12 rows with 8 visible allow 0 to 4,
    // so a position of 6 becomes 4.
    m_pos = std::clamp(m_pos, 0, range);
    m_bar->SetScrollPos(m_pos, true);
    Apply();
    // Hidden buttons get the row numbers after the shown ones, so with 5 shown the first hidden
    // one has row 5. Apply() does not move them; they stay there until the next layout.
    int row = m_count;
    for (CSUIButton *b : hidden)
        b->setGeometry(0, (row++ - m_pos) * kRowHeight, width, kRowHeight);
    update();
}

// Puts the shown rows where the scroll position wants them. At position 2, row 0 lies two row
// heights above the top edge, where the column clips it, so rows outside the view need no hiding.
void CSeatButtonColumn::Apply()
{
    const int width = this->width();
    for (int i = 0; i < m_count; ++i) {
        m_shown[static_cast<std::size_t>(i)]->setGeometry(0, (i - m_pos) * kRowHeight, width, kRowHeight);
        m_shown[static_cast<std::size_t>(i)]->show();
    }
}

// Turns a scroll code into a new first row. The thumb value counts only for the two thumb codes,
// and an unknown code changes nothing.
void CSeatButtonColumn::Scroll(int code, int thumb)
{
    const int visibleRows = std::max(1, height() / kRowHeight);
    const int range = std::max(0, m_count - visibleRows);
    int pos = m_pos;
    switch (code) {
    case ui::SB_LINEUP: --pos; break;
    case ui::SB_LINEDOWN: ++pos; break;
    case ui::SB_PAGEUP: pos -= visibleRows; break;
    case ui::SB_PAGEDOWN: pos += visibleRows; break;
    case ui::SB_THUMBPOSITION:
    case ui::SB_THUMBTRACK: pos = thumb; break;
    case ui::SB_TOP: pos = 0; break;
    case ui::SB_BOTTOM: pos = range; break;
    default: return;
    }
    // The steps above may overshoot; paging up from row 3 with 8 visible rows gives -5 and ends at
    // 0.
    m_pos = std::clamp(pos, 0, range);
    m_bar->SetScrollPos(m_pos, true);
    Apply();
    update();
}

// One row for each step, upwards for positive steps as Qt counts them. Scroll() stops at either
// end.
void CSeatButtonColumn::Wheel(int steps)
{
    for (int i = 0; i < std::abs(steps); ++i)
        Scroll(steps < 0 ? ui::SB_LINEDOWN : ui::SB_LINEUP);
}

} // namespace wallmgr::seats
