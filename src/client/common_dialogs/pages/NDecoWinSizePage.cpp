// The decoder's window-size page (see NDecoWinSizePage.h).
#include "NDecoWinSizePage.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_SoftwareUI/Format.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIEdit.h>
#include <QCL_SoftwareUI/SUIStatic.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <QIntValidator>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QTabBar>

namespace commontip {

namespace {
// Lets the user split a decoder's outputs into rows and columns of windows and draws the split as
// numbered 4:3 cells. m_split keeps the splits by tab, while m_rows and m_columns hold the one on
// show. Build checks the typed values against the input count and stores them, and OnFinish puts
// m_split into the record before the commit. paintEvent draws from a cached cell size and grid, so
// Recompute must follow every change of rows, columns or frame size.
const QColor kCellColor(68, 231, 50);
} // namespace

CNDecoWinSizePage::CNDecoWinSizePage(CResourceSheetHost *sheet, QWidget *parent)
    : CDevResPageBase(sheet, kIdd, parent)
{
    setObjectName(QStringLiteral("NDecoWinSizePage"));
    resize(kPageWidth, kPageHeight);
    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("outputTabs"));
    ui::SetCtrlId(m_tabs, 3013);
    m_tabs->setGeometry(0, 0, kPageWidth, 28);
    m_tabs->setExpanding(false);
    m_tabs->setDrawBase(false);
    // The skin's dark look: light captions on grey tabs, the selected one lighter.
    m_tabs->setStyleSheet(QStringLiteral(
        "QTabBar::tab { color: rgb(220,220,220); background: rgb(62,62,62); border: 1px solid rgb(30,30,30);"
        " padding: 4px 14px; min-width: 70px; }"
        "QTabBar::tab:selected { background: rgb(90,90,90); color: white; }"));
    m_rowsLabel = new CSUIStatic(this);
    m_rowsLabel->CreateStatic(QRect(15, 40, 60, 26), this, 3007, L"", ui::WS_CHILD | ui::WS_VISIBLE);
    m_rowsEdit = new CSUIEdit(this);
    m_rowsEdit->setObjectName(QStringLiteral("rows"));
    ui::SetCtrlId(m_rowsEdit, 3010);
    m_rowsEdit->setGeometry(80, 40, 70, 26);
    m_columnsLabel = new CSUIStatic(this);
    m_columnsLabel->CreateStatic(QRect(165, 40, 60, 26), this, 3008, L"", ui::WS_CHILD | ui::WS_VISIBLE);
    m_columnsEdit = new CSUIEdit(this);
    m_columnsEdit->setObjectName(QStringLiteral("columns"));
    ui::SetCtrlId(m_columnsEdit, 3011);
    m_columnsEdit->setGeometry(230, 40, 70, 26);
    // The validator still lets a field be empty while typing, so ReadField checks the text again.
    for (QLineEdit *e : {m_rowsEdit, m_columnsEdit})
        e->setValidator(new QIntValidator(0, 0x7FFFFFFF, e));
    auto *build = new CSUIButton(this);
    build->CreatePushButton(QRect(320, 38, 94, 30), this, 3014, L"Build", ui::WS_CHILD | ui::WS_VISIBLE);
    build->setObjectName(QStringLiteral("build"));
    m_build = build;
    m_frame = new QWidget(this);
    m_frame->setObjectName(QStringLiteral("frame"));
    ui::SetCtrlId(m_frame, 3012);
    m_frame->setGeometry(15, 80, kPageWidth - 30, kPageHeight - 95);
    // The frame only marks the area; the page paints the cells itself. Letting the mouse through
    // makes presses over the grid reach the page, where the rubber band starts.
    m_frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_band = new QRubberBand(QRubberBand::Rectangle, this);
    connect(m_tabs, &QTabBar::currentChanged, this, &CNDecoWinSizePage::OnTabChanged);
    connect(m_build, &QPushButton::clicked, this, &CNDecoWinSizePage::OnBuild);
}

bool CNDecoWinSizePage::OnInitDialog()
{
    // Without a translated text the button keeps the caption from the constructor.
    if (!Text(L"IDC_WALL_BUILD").empty())
        m_build->setText(QString::fromStdWString(Text(L"IDC_WALL_BUILD")));
    if (!Text(L"IDC_STATIC_NDECOLLATOR_COL").empty())
        m_columnsLabel->SetWindowText(Text(L"IDC_STATIC_NDECOLLATOR_COL"));
    if (!Text(L"IDC_STATIC_NDECOLLATOR_ROW").empty())
        m_rowsLabel->SetWindowText(Text(L"IDC_STATIC_NDECOLLATOR_ROW"));
    setWindowTitle(QString::fromStdWString(Text(L"IDD_PROPPAGE_WINSIZE")));
    return true;
}

void CNDecoWinSizePage::ComputeGrid(const QRect &frame, std::uint32_t rows, std::uint32_t columns, int &cellWidth,
                                    int &cellHeight, QRect &grid)
{
    // With no rows or columns the outputs keep their earlier values; Drawable tests for zero
    // itself, so these are not painted.
    if (rows == 0 || columns == 0)
        return;
    const std::int64_t h = frame.height(), w = frame.width();
    // Compares 4 x cell height with 3 x cell width to find which side limits a 4:3 cell. In a 450
    // x 375 frame, 3 rows and 2 columns give 500 <= 675: height 125, width 166. 2 rows and 2
    // columns give 750 > 675: width 225, height 168.
    if (4 * h / rows <= 3 * w / columns) {
        cellHeight = static_cast<int>(h / rows);
        cellWidth = 4 * cellHeight / 3;
    } else {
        cellWidth = static_cast<int>(w / columns);
        cellHeight = 3 * cellWidth / 4;
    }
    // The products are taken in 64 bits because stored counts can be large. The rest of the space
    // is halved to centre the grid: 2 x 2 cells of 225 x 168 leave 39 pixels of height, so the
    // grid starts 19 below the frame's top.
    const std::int64_t gw = static_cast<std::int64_t>(columns) * cellWidth;
    const std::int64_t gh = static_cast<std::int64_t>(rows) * cellHeight;
    grid = QRect(frame.left() + static_cast<int>((w - gw) / 2), frame.top() + static_cast<int>((h - gh) / 2),
                 static_cast<int>(std::min<std::int64_t>(gw, 0x7FFFFFFF)),
                 static_cast<int>(std::min<std::int64_t>(gh, 0x7FFFFFFF)));
}

void CNDecoWinSizePage::Recompute()
{
    ComputeGrid(m_frame->geometry(), m_rows, m_columns, m_cellWidth, m_cellHeight, m_grid);
    update(m_frame->geometry());
}

void CNDecoWinSizePage::WriteFields()
{
    m_rowsEdit->setText(QString::number(m_rows));
    m_columnsEdit->setText(QString::number(m_columns));
}

bool CNDecoWinSizePage::ReadField(QLineEdit *edit, std::uint32_t &value)
{
    bool ok = false;
    // Read in 64 bits, so that the range is tested before the value is narrowed. Empty text fails
    // as well; `value` then stays as the caller set it and goes back into the field.
    const qlonglong v = edit->text().trimmed().toLongLong(&ok);
    if (!ok || v < 0 || v > 0xFFFFFFFFLL) {
        // A field that holds no number keeps its value.
        edit->setText(QString::number(value));
        return false;
    }
    value = static_cast<std::uint32_t>(v);
    return true;
}

bool CNDecoWinSizePage::OnSetActive()
{
    setEnabled(true);
    const bool view = m_sheet->m_mode == kModeView;
    m_rowsEdit->setEnabled(!view);
    m_columnsEdit->setEnabled(!view);
    m_frame->setEnabled(!view);
    // Null when the sheet's record is of another kind; the other methods test for that.
    m_resource = dynamic_cast<NDECOLLATOR_RESOURCE *>(m_sheet->m_resource.get());
    // LoadTabs blocks the tab signal, so OnTabChanged does not supply the first values; they are
    // taken here.
    if (m_resource && !m_resource->decollator.empty()) {
        m_rows = m_resource->decollator.front().row;
        m_columns = m_resource->decollator.front().column;
    }
    // Comes before the next two calls because it sets rows and columns back to 0 for a new record.
    LoadTabs();
    Recompute();
    WriteFields();
    return CDevResPageBase::OnSetActive();
}

void CNDecoWinSizePage::LoadTabs()
{
    // Removing and inserting tabs would otherwise emit currentChanged and run OnTabChanged while
    // m_split is only half built.
    const QSignalBlocker block(m_tabs);
    while (m_tabs->count() > 0)
        m_tabs->removeTab(0);
    if (!m_resource)
        return;
    m_split.clear();
    std::map<std::uint32_t, int> tabOfChannel;
    for (std::size_t i = 0; i < m_resource->outport.size(); ++i) {
        const std::uint32_t channel = m_resource->outport[i].logicno;
        const int tab = static_cast<int>(i);
        m_tabs->insertTab(tab, QString::fromStdWString(ui::FormatLangText(Text(L"IDS_STR_OUTPUTCHANNEL"),
                                                                          {static_cast<long long>(channel)})));
        // A new record starts with a 0 x 0 entry for every output, which gives Build an entry to
        // write into.
        if (m_sheet->m_mode == kModeAdd) {
            m_rows = m_columns = 0;
            DECODER_OUTPUT item;
            item.row = 0;
            item.column = 0;
            item.outport = channel;
            m_split[tab] = item;
        }
        // If two ports share a channel number, the first one's tab keeps it.
        tabOfChannel.emplace(channel, tab);
    }
    // Stored splits replace the entries made above. Of several for one output the last wins, which
    // is how a split appended by OnBuild prevails over an older one. Entries whose channel has no
    // tab are left out.
    for (const DECODER_OUTPUT &item : m_resource->decollator)
        if (auto it = tabOfChannel.find(item.outport); it != tabOfChannel.end())
            m_split[it->second] = item;
    m_tabs->setCurrentIndex(m_tabs->count() > 0 ? 0 : -1);
}

void CNDecoWinSizePage::OnTabChanged(int index)
{
    // A tab without an entry, or index -1 for no tab, shows 0 x 0.
    auto it = m_split.find(index);
    m_rows = it == m_split.end() ? 0 : it->second.row;
    m_columns = it == m_split.end() ? 0 : it->second.column;
    WriteFields();
    Recompute();
}

void CNDecoWinSizePage::OnBuild()
{
    if (!m_resource)
        return;
    // Starts from the values on show, so a field that cannot be read keeps its old number and the
    // other one still counts.
    std::uint32_t rows = m_rows, columns = m_columns;
    ReadField(m_rowsEdit, rows);
    ReadField(m_columnsEdit, columns);
    // In 64 bits: 65536 x 65536 must not pass as 0.
    const std::uint64_t windows = static_cast<std::uint64_t>(rows) * columns;
    // Using every input is allowed: 4 x 4 passes with 16 inputs, 4 x 5 does not.
    if (windows > m_resource->inportcount) {
        MessageBox(this,
                   Text(L"IDS_ERROR_WRONGROWCOL") + L"\n" +
                       ui::FormatLangText(Text(L"IDS_ERROR_WRONGROWCOL_DETAIL"),
                                          {static_cast<long long>(rows), static_cast<long long>(columns),
                                           static_cast<long long>(m_resource->inportcount)}),
                   {}, 0);
        // The refused numbers are replaced by the last accepted ones; m_rows and m_columns have
        // not been touched yet.
        WriteFields();
        return;
    }
    m_rows = rows;
    m_columns = columns;
    Recompute();
    auto it = m_split.find(m_tabs->currentIndex());
    if (it == m_split.end())
        return;
    it->second.row = rows;
    it->second.column = columns;
    // Appended so that the split survives leaving the page and coming back, as LoadTabs reads the
    // record again. OnFinish clears these extra entries.
    m_resource->decollator.push_back(it->second);
}

int CNDecoWinSizePage::OnFinish()
{
    // View mode finishes without a commit. With no decoder record there is nothing to collect, and
    // the sheet commits as it is.
    if (m_sheet->m_mode == kModeView || !m_resource)
        return m_sheet->m_mode == kModeView ? kFinishDone : m_sheet->Commit();
    // The list is rebuilt from m_split, which leaves one entry per tab however often Build was
    // pressed.
    m_resource->decollator.clear();
    for (const auto &[tab, item] : m_split)
        m_resource->decollator.push_back(item);
    return m_sheet->Commit();
}

bool CNDecoWinSizePage::Drawable() const
{
    // A cell size of 0 comes from more rows or columns than the frame has pixels for.
    if (m_rows == 0 || m_columns == 0 || m_cellWidth <= 0 || m_cellHeight <= 0)
        return false;
    // A stored grid larger than the decoder's inputs is not drawn cell by cell.
    const std::uint64_t windows = static_cast<std::uint64_t>(m_rows) * m_columns;
    return windows <= (m_resource ? m_resource->inportcount : kMaxPortCount);
}

void CNDecoWinSizePage::paintEvent(QPaintEvent *event)
{
    CDevResPageBase::paintEvent(event);
    // Reset before the early return, so that it tells the cells of the latest paint, 0 when none
    // was drawn.
    m_painted = 0;
    if (!Drawable())
        return;
    QPainter p(this);
    // Opaque mode puts a white background behind the label text.
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(Qt::white);
    const std::wstring format = Text(L"IDS_STR_INPUTCHANNEL");
    int n = 0;
    for (std::uint32_t r = 0; r < m_rows; ++r)
        for (std::uint32_t c = 0; c < m_columns; ++c) {
            // Windows are numbered from 1, row by row: with 3 columns the second row starts at 4.
            ++n;
            const QRect cell(m_grid.left() + static_cast<int>(c) * m_cellWidth,
                             m_grid.top() + static_cast<int>(r) * m_cellHeight, m_cellWidth, m_cellHeight);
            p.fillRect(cell, kCellColor);
            p.setPen(Qt::white);
            p.setBrush(Qt::NoBrush);
            // A one-pixel outline drawn by drawRect reaches one pixel past the rectangle's width
            // and height; the adjustment keeps it inside the cell.
            p.drawRect(cell.adjusted(0, 0, -1, -1));
            const QPoint centre = cell.center();
            const QRect label(centre.x() - 60, centre.y() - 10, 120, 20);
            p.setPen(Qt::black);
            p.drawText(label, Qt::AlignHCenter | Qt::AlignVCenter,
                       QString::fromStdWString(ui::FormatLangText(format, {static_cast<long long>(n)})));
        }
    m_painted = n;
}

void CNDecoWinSizePage::resizeEvent(QResizeEvent *event)
{
    CDevResPageBase::resizeEvent(event);
    m_tabs->setGeometry(0, 0, width(), m_tabs->height());
    // Keeps a margin of 15 at the right and bottom, and at least 10 pixels when the page gets very
    // small. Recompute has to follow, since it reads this geometry.
    m_frame->setGeometry(m_frame->x(), m_frame->y(), std::max(10, width() - 15 - m_frame->x()),
                         std::max(10, height() - 15 - m_frame->y()));
    Recompute();
}

void CNDecoWinSizePage::mousePressEvent(QMouseEvent *event)
{
    CDevResPageBase::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    m_bandStart = event->position().toPoint();
    // Starts with an empty size at the pressed point, so the band does not flash up at its last
    // place.
    m_band->setGeometry(QRect(m_bandStart, QSize()));
    m_band->show();
}

void CNDecoWinSizePage::mouseMoveEvent(QMouseEvent *event)
{
    // The band's visibility serves as the sign that a drag is on. normalized() lets the drag go up
    // or left as well, where width or height would be negative.
    if (m_band->isVisible())
        m_band->setGeometry(QRect(m_bandStart, event->position().toPoint()).normalized());
}

void CNDecoWinSizePage::mouseReleaseEvent(QMouseEvent *event)
{
    CDevResPageBase::mouseReleaseEvent(event);
    m_band->hide(); // the band selects nothing
}

} // namespace commontip
