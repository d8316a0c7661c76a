// The close-window area dialog (see WallZoneDlg.h).
#include "editor/WallZoneDlg.h"
#include "editor/ModeEditUtil.h"
#include "execute/ModePlugin.h"
#include "preview/PreviewDrawing.h"

#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/KeyState.h>
#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_PlexaExplorerHelper/TextHelpers.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_SoftwareUI/Types.h>

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QRubberBand>
#include <QXmlStreamReader>

#include <algorithm>
#include <set>

namespace modeplugin {

namespace {

// Lets the user mark areas of a wall and turns them into the clear areas a mode stores. Mouse
// drags on the grid become ranges of whole cells in DrawArea; AddDrawnArea checks them against the
// user's cells and picks a colour, and Paint shows the outcome from m_drawn. The four edits are
// read in OnOK, where ZoneResult joins them to the drawn areas before the caller's list is
// replaced. Built-in colours serve until the worker brings a palette from the master, and
// SetPalette then recolours the areas. Cells count from 0 and become wall pixels through the unit
// size.
constexpr unsigned kOptionTimeoutMs = 2000;

bool Overlap(const TVK_RECT &a, const TVK_RECT &b)
{
    // On both axes the centres are nearer than half the sizes together.
    const auto axis = [](std::int64_t a0, std::int64_t as, std::int64_t b0, std::int64_t bs) {
        // Both sides are doubled so that the centres stay whole numbers. Spans 0 to 100 and 100 to
        // 200 give |100 - 300| = 200 against 100 + 100 = 200, which is not less: sharing an edge
        // is no overlap.
        return std::llabs((2 * a0 + as) - (2 * b0 + bs)) < as + bs;
    };
    return axis(a.left, a.width, b.left, b.width) && axis(a.top, a.height, b.top, b.height);
}

bool Touch(const TVK_RECT &a, const TVK_RECT &b)
{
    // With overlap ruled out, the inclusive comparisons below can only mean a shared edge or
    // corner. Squares of size 100 at (0,0) and (100,100) meet in one point and count as touching,
    // so they need different colours.
    if (Overlap(a, b))
        return false;
    // Widened to 64 bits before adding, since left is signed and width is unsigned with 32 bits
    // each; the far edge cannot wrap.
    const std::int64_t al = a.left, ar = al + a.width, at = a.top, ab = at + a.height;
    const std::int64_t bl = b.left, br = bl + b.width, bt = b.top, bb = bt + b.height;
    return al <= br && bl <= ar && at <= bb && bt <= ab; // sharing an edge or a corner
}

bool AllDigits(const std::wstring &s)
{
    // Turns down the empty text, signs and inner blanks. std::stoull would throw on text without a
    // number and would accept a minus sign by wrapping the value.
    return !s.empty() && std::all_of(s.begin(), s.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

} // namespace

std::vector<QRgb> ParseAreaPalette(const std::wstring &xml)
{
    QXmlStreamReader reader(QString::fromStdWString(xml));
    // The set drops repeated texts and sorts them as text, not by number: "RGB(10,0,0)" comes
    // before "RGB(9,0,0)". This order decides which colour AddDrawnArea tries first.
    std::set<QString> values;
    int depth = 0;
    bool inColor = false, colorDone = false;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            // The document's root has depth 1, so "color" counts only as its direct child and
            // "item" only directly inside that. Same names nested deeper are ignored.
            if (!colorDone && !inColor && depth == 2 && reader.name() == QStringLiteral("color"))
                inColor = true;
            else if (inColor && depth == 3 && reader.name() == QStringLiteral("item"))
                values.insert(reader.attributes().value(QStringLiteral("value")).toString());
        } else if (token == QXmlStreamReader::EndElement) {
            if (inColor && depth == 2) {
                inColor = false;
                // Later "color" elements are skipped once the first has ended.
                colorDone = true;
            }
            --depth;
        }
    }
    // Values gathered before a syntax error are dropped too, so a damaged text gives no half
    // palette and the caller keeps the colours it has.
    if (reader.hasError())
        return {};
    static const QRegularExpression rgb(QStringLiteral("^RGB\\((\\d+),(\\d+),(\\d+)\\)"));
    std::vector<QRgb> out;
    for (const QString &v : values) {
        const QRegularExpressionMatch m = rgb.match(v);
        // The pattern allows no blanks, and a value without a match is left out. Each part is cut
        // to its low 8 bits, so 300 becomes 44.
        if (m.hasMatch())
            out.push_back(qRgb(m.captured(1).toInt() & 0xFF, m.captured(2).toInt() & 0xFF, m.captured(3).toInt() & 0xFF));
    }
    return out;
}

bool AddDrawnArea(std::vector<ZoneArea> &areas, int firstColumn, int firstRow, int endColumn, int endRow, bool black,
                  const BASE_WALL_RESOURCE &wall, const std::vector<QRgb> &palette, bool admin,
                  const std::list<unsigned long> &allowed)
{
    // The ends are exclusive, so an end equal to its start is an empty range. A zero unit size
    // would give an area without extent.
    if (endColumn <= firstColumn || endRow <= firstRow || wall.unitwidth == 0 || wall.unitheight == 0)
        return false;
    ZoneArea area;
    // With units of 1920 x 1080, columns [1, 3) and rows [0, 1) give left 1920, top 0, width 3840
    // and height 1080.
    area.rect = {static_cast<std::int32_t>(firstColumn * wall.unitwidth),
                 static_cast<std::int32_t>(firstRow * wall.unitheight),
                 static_cast<std::uint32_t>(endColumn - firstColumn) * wall.unitwidth,
                 static_cast<std::uint32_t>(endRow - firstRow) * wall.unitheight};
    area.black = black;
    // Overlapped areas go before the colour search, so their colours are free again for the new
    // area.
    areas.erase(std::remove_if(areas.begin(), areas.end(), [&](const ZoneArea &a) { return Overlap(a.rect, area.rect); }),
                areas.end());
    // A cell's id is row * 256 + column, the same formula Paint uses: row 2, column 3 is 515. One
    // cell missing from the list refuses the whole area.
    if (!admin)
        for (int r = firstRow; r < endRow; ++r)
            for (int c = firstColumn; c < endColumn; ++c)
                if (std::find(allowed.begin(), allowed.end(), static_cast<unsigned long>(r * 256 + c)) == allowed.end())
                    return false;
    // Palette order is the priority. Areas that do not touch may share a colour, so a few colours
    // serve many areas; an empty palette adds nothing.
    for (QRgb colour : palette) {
        const bool taken = std::any_of(areas.begin(), areas.end(),
                                       [&](const ZoneArea &a) { return a.colour == colour && Touch(a.rect, area.rect); });
        if (taken)
            continue;
        area.colour = colour;
        areas.push_back(area);
        return true;
    }
    return false; // every colour taken by a neighbour
}

std::optional<std::list<MODE_CLEAR_AREA>> ZoneResult(const std::vector<ZoneArea> &drawn,
                                                     const std::array<std::wstring, 4> &typed,
                                                     const BASE_WALL_RESOURCE &wall)
{
    std::list<MODE_CLEAR_AREA> out;
    for (const ZoneArea &a : drawn)
        out.push_back({a.rect, a.black});
    const auto filled = std::count_if(typed.begin(), typed.end(), [](const std::wstring &t) { return !t.empty(); });
    if (filled == 0)
        return out;
    // Four empty texts were dealt with above, so a partly filled set or a text with anything but
    // digits ends here. The check must precede std::stoull.
    if (filled != 4 || !std::all_of(typed.begin(), typed.end(), AllDigits))
        return std::nullopt;
    const std::uint64_t sx = std::stoull(typed[0]), sy = std::stoull(typed[1]), ex = std::stoull(typed[2]),
                        ey = std::stoull(typed[3]);
    const std::uint64_t width = std::uint64_t(wall.column) * wall.unitwidth,
                        height = std::uint64_t(wall.row) * wall.unitheight;
    // The end is exclusive and may equal the wall size: on two columns of 1920 pixels, an end X of
    // 3840 is valid and 3841 is not. The first two tests also keep the subtractions below from
    // wrapping.
    if (ex <= sx || ey <= sy || ex > width || ey > height)
        return std::nullopt;
    out.push_back({{static_cast<std::int32_t>(sx), static_cast<std::int32_t>(sy), static_cast<std::uint32_t>(ex - sx),
                    static_cast<std::uint32_t>(ey - sy)},
                   false});
    return out;
}

// The grid of units: painted by the dialog, the mouse draws areas.
class CZoneGrid : public QWidget {
public:
    explicit CZoneGrid(CDlgWallZone *owner) : QWidget(owner->Client()), m_owner(owner) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        m_owner->Paint(p);
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        m_from = e->position().toPoint();
        // Created on the first press and reused afterwards; as a child of the grid it is deleted
        // with it.
        if (!m_band)
            m_band = new QRubberBand(QRubberBand::Rectangle, this);
        m_band->setGeometry(QRect(m_from, QSize()));
        m_band->show();
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        if (m_band && m_band->isVisible())
            m_band->setGeometry(QRect(m_from, e->position().toPoint()).normalized().intersected(rect()));
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // A visible band marks a drag in progress, so a release without a press draws nothing.
        if (!m_band || !m_band->isVisible())
            return;
        m_band->hide();
        const QPoint to = e->position().toPoint();
        const bool grey = IsKeyDown(VK_CONTROL) || IsKeyDown(VK_SHIFT);
        // The release point can lie outside the widget because the mouse stays grabbed during a
        // drag, hence the clamp. The keys are read at release, not at press.
        m_owner->DrawArea(m_from, QPoint(std::clamp(to.x(), 0, width() - 1), std::clamp(to.y(), 0, height() - 1)), !grey);
    }

private:
    CDlgWallZone *m_owner;
    QRubberBand *m_band = nullptr;
    QPoint m_from;
};

// Keeps a reference to the caller's list, which must outlive the dialog.
CDlgWallZone::CDlgWallZone(std::shared_ptr<WALL_RESOURCE> wall, std::list<MODE_CLEAR_AREA> &areas, QWidget *parent)
    : CSUIDialog(parent), m_wall(std::move(wall)), m_areas(areas),
      m_worker(std::make_unique<pluginkit::RequestWorker>(this, L"close-window areas"))
{
    setWindowTitle(QString::fromStdWString(Text(L"IDD_DIALOG_WALL_ZONE", L"定义关窗区域")));
    resize(720, 520);
    m_grid = new CZoneGrid(this);
    ui::SetCtrlId(m_grid, 6083);
    m_grid->setGeometry(12, 12, 696, 360);
    const struct {
        unsigned id, label;
        const wchar_t *key, *fallback;
    } edits[] = {{6078, 6173, L"IDC_STATIC_ZONE_START_X", L"Start X"},
                 {6081, 6174, L"IDC_STATIC_ZONE_START_Y", L"Start Y"},
                 {6086, 6175, L"IDC_STATIC_ZONE_END_X", L"End X"},
                 {6090, 6176, L"IDC_STATIC_ZONE_END_Y", L"End Y"}};
    for (int i = 0; i < 4; ++i) {
        auto *l = new QLabel(QString::fromStdWString(Text(edits[i].key, edits[i].fallback)), Client());
        ui::SetCtrlId(l, static_cast<int>(edits[i].label));
        l->setGeometry(12 + i * 174, 384, 70, 24);
        m_edits[i] = new QLineEdit(Client());
        ui::SetCtrlId(m_edits[i], static_cast<int>(edits[i].id));
        // Nine digits stay below 1,000,000,000, which fits both std::stoull and the signed 32-bit
        // coordinates ZoneResult produces.
        m_edits[i]->setMaxLength(9);
        m_edits[i]->setGeometry(84 + i * 174, 384, 90, 24);
    }
    auto *tips = new QLabel(QString::fromStdWString(Text(
                                L"IDC_STATIC_CLOSE_AREA_TIPS",
                                L"1. Black border: the windows crossing the area close (drawn without Ctrl)\n"
                                L"2. Grey border: the windows inside the area close (drawn with Ctrl held)")),
                            Client());
    ui::SetCtrlId(tips, 6170);
    tips->setGeometry(12, 418, 520, 40);
    const struct {
        int id;
        const wchar_t *key, *fallback;
        void (CDlgWallZone::*slot)();
        int x;
    } buttons[] = {{3, L"IDC_BUTTON_RESET", L"Reset", &CDlgWallZone::Reset, 448},
                   {1, L"IDOK", L"OK", &CDlgWallZone::OnOK, 536},
                   {2, L"IDCANCEL", L"Cancel", nullptr, 624}};
    for (const auto &b : buttons) {
        auto *button = new QPushButton(QString::fromStdWString(Text(b.key, b.fallback)), Client());
        ui::SetCtrlId(button, b.id);
        button->setGeometry(b.x, 476, 84, 28);
        if (b.slot)
            connect(button, &QPushButton::clicked, this, b.slot);
        else
            connect(button, &QPushButton::clicked, this, &QDialog::reject);
    }
    // A caller may replace this function or empty it, which is why it is tested before each use.
    showMessage = [this](const std::wstring &text) {
        const std::wstring caption = Text(L"IDS_INFORMATION", L"Information");
        CSUIMsgBox(this, text.c_str(), caption.c_str(), 0);
    };
    m_admin = IsAdmin() != 0;
    if (m_wall)
        m_allowed = AllowedCubesOfCurrentUser(m_wall->oid, &m_allowedUnread);
    int count = 0;
    const QRgb *builtIn = GetAreaColor(count);
    // Must follow the creation of the grid and the reading of the rights. This first call also
    // brings the mode's stored areas into m_drawn.
    SetPalette(std::vector<QRgb>(builtIn, builtIn + count));
}

// The palette answer captures this, so the worker is stopped before the members go.
CDlgWallZone::~CDlgWallZone() { m_worker->Stop(); }

bool CDlgWallZone::Busy() const { return m_worker->Busy(); }

bool CDlgWallZone::OnInitDialog()
{
    CSUIDialog::OnInitDialog();
    if (m_initDone)
        return true;
    m_initDone = true;
    // The request part captures nothing and so touches no member of the dialog from the worker. A
    // failed read, a missing value and an unreadable text all come back as an empty palette, which
    // leaves the built-in colours in place.
    m_worker->Post<std::vector<QRgb>>(
        [] {
            std::list<DEVICE_OPTION_VALUE> values;
            std::wstring end;
            if (static_cast<std::uint32_t>(GetSysOption({L"AreaColor"}, values, end, kOptionTimeoutMs)) != 0 ||
                values.empty())
                return std::vector<QRgb>();
            return ParseAreaPalette(values.front().value);
        },
        [this](std::vector<QRgb> palette) {
            if (!palette.empty())
                SetPalette(std::move(palette));
        });
    return true;
}

void CDlgWallZone::SetPalette(std::vector<QRgb> palette)
{
    m_palette = std::move(palette);
    // The areas given (or drawn so far) coloured as if drawn again in order.
    std::vector<ZoneArea> before = m_drawn;
    if (m_drawn.empty() && m_wall)
        for (const MODE_CLEAR_AREA &a : m_areas)
            before.push_back({a.rect, a.closeCrossingWnd, 0});
    m_drawn.clear();
    if (m_wall && m_wall->unitwidth && m_wall->unitheight)
        for (const ZoneArea &a : before) {
            // Starts round down and ends round up, so an area typed to the pixel grows to whole
            // cells. With units of 1920, left 100 and width 2000 give c0 = 0 and c1 = (2100 +
            // 1919) / 1920 = 2, that is pixels 0 to 3840.
            const int c0 = a.rect.left / static_cast<int>(m_wall->unitwidth);
            const int r0 = a.rect.top / static_cast<int>(m_wall->unitheight);
            const int c1 = static_cast<int>((a.rect.left + a.rect.width + m_wall->unitwidth - 1) / m_wall->unitwidth);
            const int r1 = static_cast<int>((a.rect.top + a.rect.height + m_wall->unitheight - 1) / m_wall->unitheight);
            // Passed as administrator so that areas already in the mode are not refused for lying
            // on cells the user may not draw on.
            AddDrawnArea(m_drawn, c0, r0, c1, r1, a.black, *m_wall, m_palette, true, m_allowed);
        }
    if (m_grid)
        m_grid->update();
}

QRect CDlgWallZone::GridRect() const
{
    if (!m_wall)
        return {};
    // CellWidth and CellHeight use the same calculation with the same input, so the cells hit by
    // the mouse match the painted ones.
    return ComputeWallDrawing(m_grid->rect(), static_cast<int>(m_wall->row), static_cast<int>(m_wall->column)).wall;
}

int CDlgWallZone::CellWidth() const
{
    return m_wall ? ComputeWallDrawing(m_grid->rect(), m_wall->row, m_wall->column).cellWidth : 0;
}

int CDlgWallZone::CellHeight() const
{
    return m_wall ? ComputeWallDrawing(m_grid->rect(), m_wall->row, m_wall->column).cellHeight : 0;
}

bool CDlgWallZone::DrawArea(QPoint from, QPoint to, bool black)
{
    const QRect grid = GridRect();
    const int cw = CellWidth(), ch = CellHeight();
    if (!m_wall || grid.isEmpty() || cw <= 0 || ch <= 0)
        return false;
    // His cells are unknown, never none: the area is not drawn, and he is
    // told why with the read's status.
    if (!m_admin && m_allowedUnread != 0) {
        if (showMessage)
            showMessage(ReadFailureText(
                Text(L"IDS_STR_UNREAD_WALLRIGHT", L"Your rights on the wall could not be read from the master: %s"),
                m_allowedUnread));
        return false;
    }
    const QRect r = QRect(from, to).normalized();
    const auto cells = [](int v, int origin, int size, int count) { return std::clamp((v - origin) / size, 0, count); };
    // With cells 40 wide from x = 10, a drag from 55 to 95 gives c0 = 45 / 40 = 1 and c1 = 86 / 40
    // + 1 = 3, so columns 1 and 2. A drag wholly right of the wall gives c0 = c1 = column, which
    // AddDrawnArea refuses as empty.
    const int c0 = cells(r.left(), grid.left(), cw, m_wall->column), r0 = cells(r.top(), grid.top(), ch, m_wall->row);
    const int c1 = std::min(cells(r.right() + 1, grid.left(), cw, m_wall->column) + 1, int(m_wall->column));
    const int r1 = std::min(cells(r.bottom() + 1, grid.top(), ch, m_wall->row) + 1, int(m_wall->row));
    const bool added = AddDrawnArea(m_drawn, c0, r0, c1, r1, black, *m_wall, m_palette, m_admin, m_allowed);
    // Repainted even when nothing was added, because the attempt may have removed overlapped
    // areas.
    m_grid->update();
    return added;
}

void CDlgWallZone::Reset()
{
    // The caller's list and the typed coordinates stay as they are; an emptied drawing takes
    // effect only through OnOK.
    m_drawn.clear();
    m_grid->update();
}

void CDlgWallZone::OnOK()
{
    if (!m_wall)
        return;
    std::array<std::wstring, 4> typed;
    for (int i = 0; i < 4; ++i)
        typed[i] = TrimBlanks(m_edits[i]->text().toStdWString());
    const std::optional<std::list<MODE_CLEAR_AREA>> result = ZoneResult(m_drawn, typed, *m_wall);
    if (!result) {
        if (showMessage)
            showMessage(Text(L"IDS_STR_ZONE_INVALID_DATA", L"请输入有效数据！"));
        return;
    }
    // Reached only with a valid result, so a refused entry leaves the caller's list and the
    // drawing untouched.
    m_areas = *result;
    accept();
}

void CDlgWallZone::Paint(QPainter &p)
{
    if (!m_wall || m_wall->row == 0 || m_wall->column == 0)
        return;
    const QRect grid = GridRect();
    const int cw = CellWidth(), ch = CellHeight();
    if (grid.isEmpty() || cw <= 0 || ch <= 0)
        return;
    const std::uint32_t uw = m_wall->unitwidth, uh = m_wall->unitheight;
    const auto areaRect = [&](const TVK_RECT &r) {
        if (uw == 0 || uh == 0)
            return QRect();
        // Scales wall pixels to widget pixels, multiplying in 64 bits before dividing: left 3840
        // with units of 1920 and cells of 40 gives 80.
        const int l = grid.left() + static_cast<int>(std::int64_t(r.left) * cw / uw);
        const int t = grid.top() + static_cast<int>(std::int64_t(r.top) * ch / uh);
        const int rr = grid.left() + static_cast<int>((std::int64_t(r.left) + r.width) * cw / uw);
        const int bb = grid.top() + static_cast<int>((std::int64_t(r.top) + r.height) * ch / uh);
        return QRect(QPoint(l + 1, t + 1), QPoint(rr - 2, bb - 2));
    };
    // Borders come before the cells, whose fills below are drawn over them and leave room only at
    // the area's edges.
    for (const ZoneArea &a : m_drawn) {
        p.setPen(QPen(a.black ? QColor(0, 0, 0) : QColor(207, 207, 207), 5));
        p.setBrush(Qt::NoBrush);
        p.drawRect(areaRect(a.rect));
    }
    for (std::uint32_t r = 0; r < m_wall->row; ++r)
        for (std::uint32_t c = 0; c < m_wall->column; ++c) {
            const QRect cell(grid.left() + int(c) * cw, grid.top() + int(r) * ch, cw, ch);
            const unsigned long id = r * 256ul + c;
            const bool allowed = std::find(m_allowed.begin(), m_allowed.end(), id) != m_allowed.end();
            // The list of cells decides the look first: a cell that is not in it is painted dark
            // even inside an area.
            if (allowed) {
                const TVK_RECT wallCell{static_cast<std::int32_t>(c * uw), static_cast<std::int32_t>(r * uh), uw, uh};
                const auto area = std::find_if(m_drawn.begin(), m_drawn.end(),
                                               [&](const ZoneArea &a) { return Overlap(a.rect, wallCell); });
                if (area != m_drawn.end()) {
                    const std::int64_t al = area->rect.left, at = area->rect.top;
                    const std::int64_t ar = al + area->rect.width, ab = at + area->rect.height;
                    // A side on the area's edge is inset by 6 so the 5 pixel border stays visible;
                    // inner sides leave 1. For an area from 1920 to 5760, the cell at 1920 gets 6
                    // on the left and 1 on the right.
                    const int left = wallCell.left == al ? 6 : 1, top = wallCell.top == at ? 6 : 1;
                    const int right = std::int64_t(wallCell.left) + uw == ar ? 6 : 1;
                    const int bottom = std::int64_t(wallCell.top) + uh == ab ? 6 : 1;
                    p.fillRect(cell.adjusted(left, top, -right, -bottom), QColor::fromRgb(area->colour));
                } else {
                    p.fillRect(cell, (r + c) % 2 == 0 ? QColor(189, 232, 252) : QColor(220, 222, 240));
                }
            } else {
                p.fillRect(cell, QColor(100, 100, 100));
            }
            p.setPen(Qt::white);
            p.setBrush(Qt::NoBrush);
            // drawRect with a one pixel pen reaches one pixel past the given size, so the outline
            // is shrunk to stay within its cell.
            p.drawRect(cell.adjusted(0, 0, -1, -1));
            // Narrow cells get no label. Numbers are row and column from 0, so the top left cell
            // reads "0-0".
            if (cw > 30) {
                p.setPen(Qt::black);
                p.drawText(cell.center() + QPoint(-10, -2), QStringLiteral("%1-%2").arg(r).arg(c));
            }
        }
}

} // namespace modeplugin
