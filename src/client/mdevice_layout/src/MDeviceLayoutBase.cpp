// The layout grid record, the texts and prompts of the layout window, and
// CMDeviceLayoutWndBase: the window's copy of the layout, the unsaved device
// positions, the cell hit tests, the bare drawing and the two-item menu.
#include "MDeviceLayout_p.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/SUIMenu.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_CommonHelper/TVKHelper.h>

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QPainter>

#include <cwctype>
#include <mutex>

// ---- Texts and prompts --------------------------------------------------------------------

namespace mdevice {

namespace {

const std::map<std::wstring, std::wstring> &Defaults()
{
    // Built on the first call and kept until exit, so the returned reference stays valid and no
    // other static has to be initialised before it.
    static const std::map<std::wstring, std::wstring> texts = {
        {L"IDS_STR_RELEASEMDEVICE", L"Release mdevice"},
        {L"IDS_STR_RELEASELAYOUT", L"Release layout"},
        {L"IDS_STR_RELEASEMDEVICELAYOUT", L"Release layout"},
        {L"IDS_STR_MODIFY", L"Modify"},
        {L"IDS_STR_VIEW", L"View"},
        {L"IDS_STR_INPUTSIGNALPATH", L"View signal path"},
        {L"IDS_STR_CLOSEDEVICESIGNAL", L"Close device signal"},
        {L"IDS_STR_CLOSECHANNELSIGNAL", L"Close channel signal"},
        {L"IDS_STR_RETURNTOLAYOUT", L"Return to layout "},
        {L"IDM_STOP_BLT", L"Close"},
        {L"PULP_CLOSE", L"Close"},
        {L"ID_MDEVICEMENU_SIGNAL_PATH", L"Signal path"},
        {L"IDS_STR_MDEVICE", L"MDevice"},
        {L"IDS_STR_MDEVICELAYOUT", L"Layout"},
        {L"IDS_STR_CHANNEL", L"Channel"},
        {L"IDS_STR_COLLAPSE_MDEVICE", L"The cell is already taken by another device of the layout."},
    };
    return texts;
}

// The English text of a key the language tables lack; the key itself when
// none is known.
std::wstring DefaultText(const std::wstring &key)
{
    auto it = Defaults().find(key);
    return it != Defaults().end() ? it->second : key;
}

// Guards g_lookup, which SetTextLookup replaces and Text copies.
std::mutex g_textLock;
TextLookup g_lookup;

} // namespace

// An empty lookup switches Text(key) back to the built-in texts.
void SetTextLookup(TextLookup lookup)
{
    std::lock_guard<std::mutex> g(g_textLock);
    g_lookup = std::move(lookup);
}

std::wstring Text(const std::wstring &key)
{
    TextLookup lookup;
    {
        std::lock_guard<std::mutex> g(g_textLock);
        // The lookup is copied under the lock and called after its release: std::mutex is not
        // recursive, so a lookup that itself calls Text or SetTextLookup would otherwise deadlock.
        lookup = g_lookup;
    }
    if (lookup) {
        std::wstring t = lookup(key);
        // An empty answer counts as a missing text and falls through to the built-in one, and from
        // there to the key itself, so a gap in the tables shows up as a readable key.
        if (!t.empty())
            return t;
    }
    return DefaultText(key);
}

// A named module goes straight to the language tables and passes by the lookup set with
// SetTextLookup; that one is asked for an empty module only.
std::wstring Text(const std::wstring &key, const std::wstring &module)
{
    if (module.empty())
        return Text(key);
    const std::wstring &t = getLangDesc(module, key);
    return t.empty() ? DefaultText(key) : t;
}

Form Form::WallManager()
{
    Form f;
    f.oneWindowPerChannel = true;
    f.dropChannel = Form::DropChannel::ChannelViewOnly;
    f.languageModule = L"QCL_DisplayWallMgr";
    // The constructor of the window copies this into the grid as the fill of its channel cells.
    // DialogLibrary() sets no colour and so keeps the form's default.
    f.channelColour = QColor(45, 80, 108);
    f.closeKey = L"PULP_CLOSE";
    f.signalPathKey = L"ID_MDEVICEMENU_SIGNAL_PATH";
    return f;
}

Form Form::DialogLibrary()
{
    Form f;
    f.oneWindowPerChannel = true;
    f.dropChannel = Form::DropChannel::OneSignalBlockOrChannelView;
    f.languageModule = L"QCL_CommonTipPlugin";
    f.closeKey = L"PULP_CLOSE";
    f.signalPathKey = L"ID_MDEVICEMENU_SIGNAL_PATH";
    return f;
}

// One set of hooks for the whole process. ShowMessage, ShowWndErrors and ShowFailure each call
// their hook when it is set and open their own dialog only when it is not.
Prompts &Prompts::Instance()
{
    static Prompts prompts;
    return prompts;
}

int ShowMessage(QWidget *owner, const std::wstring &text)
{
    if (Prompts::Instance().messageBox)
        return Prompts::Instance().messageBox(owner, text);
    return CSUIMsgBox(owner, text.c_str(), L"", ui::MB_OK | ui::MB_ICONWARNING);
}

void ShowWndErrors(std::uint64_t code, const std::list<WND_ERROR_INFO> &items)
{
    if (Prompts::Instance().wndErrors) {
        Prompts::Instance().wndErrors(code, items);
        return;
    }
    // Static, so the address passed on stays valid after this function returns.
    static const std::wstring language = L"CHS";
    ShowErrorWallSUIWnd(code, &items, nullptr, false, &language);
}

void ShowFailure(std::uint64_t code)
{
    if (Prompts::Instance().failure) {
        Prompts::Instance().failure(code);
        return;
    }
    static const std::wstring language = L"CHS";
    ShowErrorSUIWnd(&code, false, &language);
}

// The begin index belongs to the device and the end index does not: begin (1, 0) with end (2, 1)
// covers the single cell (1, 0). The widening to long long keeps a column of -1 negative in the
// comparison with the unsigned indices, so it is never inside.
bool Contains(const MDEVICE_POSITION &p, int column, int row)
{
    const long long x = column, y = row;
    return p.beginindex.x <= x && x < p.endindex.x && p.beginindex.y <= y && y < p.endindex.y;
}

std::shared_ptr<MDEVICE_RESOURCE> FindDevice(const std::wstring &id, bool detail)
{
    if (id.empty())
        return nullptr;
    std::shared_ptr<TVK_RESOURCE> r;
    const bool found = detail ? FindLocalResourceDetailByID(RT_MDEVICE, id, r) : FindLocalResourceByID(RT_MDEVICE, id, r);
    // The cast also gives null when the store holds the id under this type but the object is of
    // another class, so callers have a single null test for every kind of miss.
    return found ? std::dynamic_pointer_cast<MDEVICE_RESOURCE>(r) : nullptr;
}

QString Q(const std::wstring &s) { return QString::fromStdWString(s); }

} // namespace mdevice

MDEVICE_LAYOUT_RESOURCE_MOVE::~MDEVICE_LAYOUT_RESOURCE_MOVE() = default;

MDeviceLayoutReleaseEvent::MDeviceLayoutReleaseEvent(std::wstring layoutId)
    : ui::WindowMessageEvent(WM_MDEVICE_LAYOUT_RELEASE, 0, 0), m_layoutId(std::move(layoutId))
{
    // wParam points into the event's own string, so it can only be set once that member exists,
    // and it is valid no longer than the event. Qt deletes a posted event after delivery, so a
    // receiver that keeps the id has to copy it.
    wParam = reinterpret_cast<std::uintptr_t>(m_layoutId.c_str());
}

// ---- The grid record ----------------------------------------------------------------------

MDeviceLayoutGrid::MDeviceLayoutGrid()
{
    // The face the layout was designed with; Qt falls back to a near face
    // where it is not installed.
    titleFont.setFamily(QStringLiteral("宋体"));
    titleFont.setPixelSize(12);
    titleFont.setBold(true);
    titleFont.setStyleHint(QFont::SansSerif);
    cellFont.setFamily(QStringLiteral("宋体"));
    cellFont.setPixelSize(11);
    cellFont.setWeight(QFont::Normal);
    cellFont.setStyleHint(QFont::SansSerif);
}

// The area is measured in whole cells, not by gridRect's width, and the extra 1 takes in the
// closing line. Three columns of 33 pixels accept offsets 0 to 99 from the left edge.
bool MDeviceLayoutGrid::PtInGrid(const QPoint &point) const
{
    const long long l = gridRect.left(), t = gridRect.top();
    const long long r = l + static_cast<long long>(columns) * cellWidth + 1;
    const long long b = t + static_cast<long long>(rows) * cellHeight + 1;
    return point.x() >= l && point.x() < r && point.y() >= t && point.y() < b;
}

bool MDeviceLayoutGrid::HitTestCell(const QPoint &point, int &column, int &row) const
{
    if (!PtInGrid(point) || cellWidth == 0 || cellHeight == 0)
        return false;
    // A point on the closing line gives an index one past the last cell: offset 99 with cells of
    // 33 is column 3 of a grid with columns 0 to 2. Whoever uses the result checks it against the
    // grid, as HitTestChannel does.
    column = (point.x() - gridRect.left()) / cellWidth;
    row = (point.y() - gridRect.top()) / cellHeight;
    return true;
}

bool MDeviceLayoutGrid::HitTestChannel(const QPoint &point, int &channel) const
{
    // An undivided area is channel 1 wherever the point lies, even outside the grid.
    if (columns == 1 && rows == 1) {
        channel = 1;
        return true;
    }
    int c = 0, r = 0;
    if (!HitTestCell(point, c, r) || c < 0 || r < 0 || c >= columns || r >= rows)
        return false;
    // Channels count from 1 along the rows, the same numbering DrawMDeviceBlock uses for its
    // labels: in a 2 x 2 grid, column 0 of row 1 is channel 3.
    channel = r * columns + c + 1;
    return true;
}

QRect MDeviceLayoutGrid::CellRect(int column, int row) const
{
    const int l = gridRect.left() + column * cellWidth;
    const int t = gridRect.top() + row * cellHeight;
    int r = l + cellWidth, b = t + cellHeight;
    if (column == columns - 1) {
        // The last column runs to the edge of the grid and so takes what the division left over:
        // 100 pixels in three columns become 33, 33 and 34.
        r = gridRect.left() + gridRect.width();
        if (row == rows - 1)
            b = gridRect.top() + gridRect.height();
    }
    return QRect(l, t, r - l, b - t);
}

MDeviceLayoutGrid MDeviceLayoutGrid::Over(const QRect &rect, int rows, int columns)
{
    MDeviceLayoutGrid g;
    // Frame and grid coincide because a device block has no title band of its own, unlike the
    // window's grid set up in LayoutGridRect.
    g.gridRect = g.frameRect = rect;
    g.rows = rows;
    g.columns = columns;
    if (rows > 0 && columns > 0) {
        g.cellWidth = rect.width() / columns;
        g.cellHeight = rect.height() / rows;
    }
    return g;
}

// Either fill flag alone selects the fill colour. Cells past the last row or column are skipped
// silently, while a negative index is not filtered, so callers count from 0.
void MDeviceLayoutGrid::DrawCell(QPainter *dc, int column, int row, const std::wstring &text,
                                 const std::wstring &cornerText, bool fillA, bool fillB) const
{
    if (column >= columns || row >= rows)
        return;
    dc->save();
    dc->setFont(cellFont);
    const QRect cell = CellRect(column, row);
    dc->fillRect(cell, (fillA || fillB) ? fillColour : mdevice::kBackground);
    mdevice::Frame(dc, cell, mdevice::kLine);
    dc->setPen(mdevice::kText);
    // A channel's label and its signal names stand on lines of their own.
    mdevice::DrawLines(dc, cell, text);
    if (!cornerText.empty()) {
        const QRect inner = cell.adjusted(1, 1, -1, -1);
        // A corner text alone in its cell is centred; next to a main text it moves to the bottom
        // right to leave the middle free.
        const int flags = text.empty() ? Qt::AlignCenter : (Qt::AlignRight | Qt::AlignBottom);
        dc->drawText(inner, flags | Qt::TextSingleLine,
                     dc->fontMetrics().elidedText(mdevice::Q(cornerText), Qt::ElideRight, inner.width()));
    }
    dc->restore();
}

namespace mdevice {

void Frame(QPainter *dc, const QRect &r, const QColor &colour)
{
    if (r.width() <= 0 || r.height() <= 0)
        return;
    dc->save();
    dc->setPen(colour);
    dc->setBrush(Qt::NoBrush);
    // With a one pixel pen drawRect covers one pixel more than the given width and height, so the
    // rectangle is shrunk by one to keep the line inside r and off the neighbouring cell.
    dc->drawRect(r.adjusted(0, 0, -1, -1));
    dc->restore();
}

// Uses the font and pen already set on the painter, so callers choose them first. Nothing is
// clipped here: lines that do not fit spill over evenly above and below r.
void DrawLines(QPainter *dc, const QRect &r, const std::wstring &text)
{
    if (text.empty())
        return;
    const QStringList lines = Q(text).split(QLatin1Char('\n'));
    const QFontMetrics fm = dc->fontMetrics();
    const int lineHeight = fm.height();
    const int total = lineHeight * static_cast<int>(lines.size());
    // Centres the lines as one group: two lines of 14 pixels in a height of 100 start 36 below the
    // top.
    int y = r.top() + (r.height() - total) / 2;
    for (const QString &line : lines) {
        const QRect lr(r.left(), y, r.width(), lineHeight);
        dc->drawText(lr, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine,
                     fm.elidedText(line, Qt::ElideRight, r.width()));
        y += lineHeight;
    }
}

} // namespace mdevice

// ---- Construction --------------------------------------------------------------------------

CMDeviceLayoutWndBase::CMDeviceLayoutWndBase(QWidget *parent, const std::shared_ptr<TVK_RESOURCE> &layout,
                                             QWidget *notify, mdevice::Form form)
    : QWidget(parent), m_form(std::move(form)), m_notifyWnd(notify), m_parentWnd(parent)
{
    m_grid.fillColour = m_form.channelColour;
    // Qt no longer clears the background before a paint, so Draw has to cover the whole rectangle
    // itself, which its first fill does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (auto *source = dynamic_cast<MDEVICE_LAYOUT_RESOURCE *>(layout.get())) {
        // The window works on its own copy, so a device released from the menu disappears here
        // without touching the caller's resource.
        auto copy = std::make_shared<MDEVICE_LAYOUT_RESOURCE>();
        // This assignment covers the fields of the base class only. Those of the layout class
        // follow one by one, and a field added to that class needs a line here too.
        static_cast<TVK_RESOURCE &>(*copy) = static_cast<const TVK_RESOURCE &>(*source);
        copy->row = source->row;
        copy->column = source->column;
        copy->device = source->device;
        m_layout = copy;
        m_grid.rows = static_cast<int>(source->row);
        m_grid.columns = static_cast<int>(source->column);
        m_grid.title = source->name;
    } else if (layout) {
        // A resource that is not a layout gets a single cell and no m_layout, which is why the
        // methods below test that pointer before using it.
        m_grid.rows = m_grid.columns = 1;
    }
    InitRightMenu();
}

CMDeviceLayoutWndBase::~CMDeviceLayoutWndBase() = default;

// ---- Layout model --------------------------------------------------------------------------

bool CMDeviceLayoutWndBase::CheckMDeviceExistInLayout(const std::wstring &deviceId) const
{
    // Saved and unsaved positions both count, so a device dropped into the window but not yet
    // stored is already found. Ids are compared without regard to case.
    if (m_layout)
        for (const auto &p : m_layout->device)
            if (IsSameTextNoCase(p.oid, deviceId))
                return true;
    for (const auto &p : m_unsavedPositions)
        if (IsSameTextNoCase(p.oid, deviceId))
            return true;
    return false;
}

bool CMDeviceLayoutWndBase::Check2MDeviceLayoutSame(const MDEVICE_LAYOUT_RESOURCE &a, const MDEVICE_LAYOUT_RESOURCE &b)
{
    if (a.type != b.type || !IsSameTextNoCase(a.oid, b.oid) || !IsSameTextNoCase(a.name, b.name) ||
        a.row != b.row || a.column != b.column || a.device.size() != b.device.size())
        return false;
    // The order of the devices does not matter: each position of a is searched for in b, with the
    // same cells and the same id apart from case.
    for (const auto &p : a.device) {
        bool found = false;
        for (const auto &q : b.device)
            if (p.beginindex == q.beginindex && p.endindex == q.endindex && IsSameTextNoCase(p.oid, q.oid)) {
                found = true;
                break;
            }
        if (!found)
            return false;
    }
    return true;
}

bool CMDeviceLayoutWndBase::InsertMDeviceToLayout(const std::wstring &deviceId, const WALL_CUBE_INDEX &cell)
{
    bool taken = false;
    if (m_layout)
        for (const auto &p : m_layout->device)
            taken = taken || mdevice::Contains(p, cell.x, cell.y);
    for (const auto &p : m_unsavedPositions)
        taken = taken || mdevice::Contains(p, cell.x, cell.y);
    // A point outside the grid arrives as -1 from the hit tests and is turned down with the same
    // message as an occupied cell. The far edge of the grid and a device already placed elsewhere
    // are not tested here.
    if (taken || cell.x < 0 || cell.y < 0) {
        mdevice::ShowMessage(this, Tr(L"IDS_STR_COLLAPSE_MDEVICE"));
        return false;
    }
    MDEVICE_POSITION p;
    p.oid = deviceId;
    p.beginindex = {static_cast<std::uint32_t>(cell.x), static_cast<std::uint32_t>(cell.y)};
    // The end is exclusive, as Contains expects: cell (2, 1) is stored as begin (2, 1) and end (3,
    // 2). The new position goes to the unsaved list and leaves m_layout alone.
    p.endindex = {static_cast<std::uint32_t>(cell.x + 1), static_cast<std::uint32_t>(cell.y + 1)};
    m_unsavedPositions.push_back(p);
    return true;
}

void CMDeviceLayoutWndBase::DivideChannelNum(const MDEVICE_RESOURCE *device, int &rows, int &columns)
{
    // Set first, so that each early return below leaves the device drawn as one channel.
    rows = columns = 1;
    if (!device)
        return;
    long long n = 0;
    if (device->model == L"LCD") {
        n = device->inportcount;
        if (n == 4) {
            rows = columns = 2;
            return;
        }
    } else {
        auto it = device->extra.find(L"N-Screen");
        if (it == device->extra.end())
            return;
        try {
            // stoll throws for text without a leading number and for one too large for long long;
            // both end as 0 and so as a single channel.
            n = std::stoll(it->second);
        } catch (...) {
            n = 0;
        }
    }
    if (n <= 1)
        return;
    // Has to come before the cast to int below, and keeps a wild count from a device's data from
    // turning each paint into a loop over a huge number of cells.
    if (n > mdevice::kMaxChannels) {
        LogHelper::GetInstance()->Warn(L"CMDeviceLayoutWndBase::DivideChannelNum", __LINE__,
                                       L"device {} claims {} channels: drawn as one", device->oid, n);
        return;
    }
    GetSquareRowCol(static_cast<int>(n), &rows, &columns);
}

// ---- Hit tests -----------------------------------------------------------------------------

namespace {

// The cell of a rows x columns division of area under point; the last row
// and column take the remainder. (-1, -1) for none.
WALL_CUBE_INDEX ScanCells(const QRect &area, int rows, int columns, const QPoint &point)
{
    WALL_CUBE_INDEX none{-1, -1};
    if (rows <= 0 || columns <= 0)
        return none;
    const int w = area.width() / columns, h = area.height() / rows;
    for (int r = 0; r < rows; ++r) {
        const int top = area.top() + r * h;
        // The last row takes the remainder, so a height of 100 in three rows is cut into 33, 33
        // and 34 and no pixel of the area falls between cells. Columns work the same way.
        const int height = r == rows - 1 ? area.height() - h * (rows - 1) : h;
        for (int c = 0; c < columns; ++c) {
            const int left = area.left() + c * w;
            const int width = c == columns - 1 ? area.width() - w * (columns - 1) : w;
            if (QRect(left, top, width, height).contains(point))
                return {c, r};
        }
    }
    return none;
}

// The slice of a division of [start, start + length) into count parts (the
// last takes the remainder) that holds value; -1 for none.
int ScanAxis(int start, int length, int count, int value)
{
    // Divides by count, so callers rule out zero beforehand.
    const int step = length / count;
    for (int i = 0; i < count; ++i) {
        const int from = start + i * step;
        const int size = i == count - 1 ? length - step * (count - 1) : step;
        if (value >= from && value < from + size)
            return i;
    }
    return -1;
}

} // namespace

WALL_CUBE_INDEX CMDeviceLayoutWndBase::FindInnerMDeviceIndexByPoint(const QPoint &screenPoint) const
{
    QRect area = rect();
    // setTop moves the upper edge and keeps the bottom, so the title band is cut off and a point
    // on it hits no cell.
    area.setTop(area.top() + mdevice::kTitleBand);
    return ScanCells(area, m_grid.rows, m_grid.columns, mapFromGlobal(screenPoint));
}

// Point and windowRect have to be in the same coordinates, as nothing is mapped here. The division
// comes from the layout and not from m_grid, so without a layout there is no hit.
WALL_CUBE_INDEX CMDeviceLayoutWndBase::FindMDeviceIndexByPoint(const QPoint &point, const QRect &windowRect) const
{
    WALL_CUBE_INDEX none{-1, -1};
    if (!m_layout)
        return none;
    const int rows = static_cast<int>(m_layout->row), columns = static_cast<int>(m_layout->column);
    // With a single cell the point is not looked at: even one on the title band gives (0, 0).
    if (rows == 1 && columns == 1)
        return {0, 0};
    QRect area = windowRect;
    area.setTop(area.top() + mdevice::kTitleBand);
    if (rows <= 0 || columns <= 0)
        return none;
    // With one column or one row only the other axis is tested. A miss then reads (0, -1) or (-1,
    // 0) instead of (-1, -1), so a caller has to check both parts.
    if (columns == 1)
        return {0, ScanAxis(area.top(), area.height(), rows, point.y())};
    if (rows == 1)
        return {ScanAxis(area.left(), area.width(), columns, point.x()), 0};
    return ScanCells(area, rows, columns, point);
}

// ---- Sizing and painting -------------------------------------------------------------------

void CMDeviceLayoutWndBase::LayoutGridRect()
{
    QRect r = rect();
    r.setTop(r.top() + mdevice::kTitleBand);
    m_grid.frameRect = m_grid.gridRect = r;
    // With no rows or columns the cell size keeps its former value, which avoids a division by
    // zero.
    if (m_grid.columns >= 1 && m_grid.rows > 0) {
        m_grid.cellWidth = r.width() / m_grid.columns;
        m_grid.cellHeight = r.height() / m_grid.rows;
    }
}

void CMDeviceLayoutWndBase::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The grid follows each resize before the next paint, so drawing and hit tests that read
    // m_grid agree on the cell size.
    LayoutGridRect();
}

void CMDeviceLayoutWndBase::paintEvent(QPaintEvent *)
{
    // Qt paints widgets through its own back buffer: drawing straight onto
    // the widget does not flicker.
    QPainter p(this);
    Draw(&p, rect());
}

void CMDeviceLayoutWndBase::DrawTitle(QPainter *dc, const std::wstring &text) const
{
    const QRect band(m_grid.gridRect.left(), 0, m_grid.gridRect.width(), mdevice::kTitleBand);
    mdevice::Frame(dc, band, mdevice::kLine);
    dc->save();
    dc->setFont(m_grid.titleFont);
    dc->setPen(mdevice::kText);
    const QRect textRect = band.adjusted(8, 0, 0, 0);
    dc->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                 dc->fontMetrics().elidedText(mdevice::Q(text), Qt::ElideRight, textRect.width()));
    dc->restore();
}

// The order matters, as later steps paint over earlier ones: background and empty cells first,
// then the saved devices, then the unsaved ones on top.
void CMDeviceLayoutWndBase::Draw(QPainter *dc, const QRect &r)
{
    dc->fillRect(r, mdevice::kBackground);
    mdevice::Frame(dc, m_grid.frameRect, mdevice::kLine);
    for (int row = 0; row < m_grid.rows; ++row)
        for (int c = 0; c < m_grid.columns; ++c)
            m_grid.DrawCell(dc, c, row, L"", L"", false, false);
    DrawTitle(dc, Tr(L"IDS_STR_MDEVICELAYOUT") + L" " + (m_layout ? m_layout->name : std::wstring()));
    if (!m_layout)
        return;
    for (const auto &p : m_layout->device)
        DrawMDeviceBlock(dc, p, false);
    for (const auto &p : m_unsavedPositions)
        DrawMDeviceBlock(dc, p, false);
}

void CMDeviceLayoutWndBase::DrawMDeviceBlock(QPainter *dc, const MDEVICE_POSITION &position, bool withSignals)
{
    auto device = mdevice::FindDevice(position.oid, true);
    int rows = 0, columns = 0;
    std::map<unsigned, std::set<std::wstring>> map;
    // rows stays 0 when the store has no such device, and that selects the plain block further
    // down.
    if (device)
        DivideChannelNum(device.get(), rows, columns);
    if (withSignals)
        map = ChannelSignals(position.oid);
    const QRect &g = m_grid.gridRect;
    const int l = g.left() + static_cast<int>(position.beginindex.x) * m_grid.cellWidth;
    const int t = g.top() + static_cast<int>(position.beginindex.y) * m_grid.cellHeight;
    // The end index is exclusive, so its left edge is the block's right edge: with cells of 33
    // pixels, begin 1 and end 3 span 33 to 99.
    const int r = g.left() + static_cast<int>(position.endindex.x) * m_grid.cellWidth;
    const int b = g.top() + static_cast<int>(position.endindex.y) * m_grid.cellHeight;
    const QRect block(l, t, r - l, b - t);
    dc->save();
    dc->setFont(m_grid.cellFont);
    if (rows > 0 && columns > 0) {
        MDeviceLayoutGrid sub = MDeviceLayoutGrid::Over(block, rows, columns);
        sub.fillColour = m_grid.fillColour;
        for (int row = 0; row < rows; ++row)
            for (int c = 0; c < columns; ++c) {
                const int k = row * columns + c + 1;
                sub.DrawCell(dc, c, row,
                             Tr(L"IDS_STR_CHANNEL") + std::to_wstring(k) +
                                 CMDeviceLayoutWnd::GetChannelSignalText(k, map),
                             L"", true, false);
            }
        QRect nameRect = block;
        // The name gets the upper two thirds of the block. QRect::bottom() is the last pixel
        // inside, hence the 1 added here and taken off again below: a block from 20 with height 90
        // gives 110 - 30 = 80, and the name ends at pixel 79.
        int bottom = block.bottom() + 1 - block.height() / 3;
        if (bottom < 1)
            bottom = block.top();
        nameRect.setBottom(bottom - 1);
        dc->setFont(m_grid.cellFont);
        dc->setPen(mdevice::kText);
        dc->drawText(nameRect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     dc->fontMetrics().elidedText(mdevice::Q(device->name), Qt::ElideRight, nameRect.width()));
    } else {
        // A device the store does not hold: one block with its id and the
        // names of the signals open on it, those on a second line.
        dc->fillRect(block, m_grid.fillColour);
        mdevice::Frame(dc, block, mdevice::kLine);
        std::wstring text = position.oid;
        CMDeviceLayoutWnd::ChannelSignal names;
        // Joins the names of one channel with commas. The set keeps them sorted, so the text does
        // not change order from one paint to the next.
        for (const auto &[channel, set] : map)
            for (const auto &name : set)
                names[channel] = names[channel].empty() ? name : names[channel] + L", " + name;
        CMDeviceLayoutWnd::AppendSignalJoin(names, text);
        dc->setPen(mdevice::kText);
        // A line break means that signal names were added below the id. Both lines are then held
        // to a band of 24 pixels around the middle, and the clip ends with the restore() below.
        if (text.find(L'\n') != std::wstring::npos) {
            const QRect band(block.left(), block.top() + block.height() / 2 - 12, block.width(), 24);
            dc->setClipRect(band);
            mdevice::DrawLines(dc, band, text);
        } else {
            dc->drawText(block, Qt::AlignCenter | Qt::TextSingleLine,
                         dc->fontMetrics().elidedText(mdevice::Q(text), Qt::ElideRight, block.width()));
        }
    }
    dc->restore();
}

// ---- Menu ----------------------------------------------------------------------------------

void CMDeviceLayoutWndBase::InitRightMenu()
{
    m_rightMenu = std::make_unique<CSUIMenu>();
    // The ids 11 and 12 are the ones OnCommand tells apart, so both places have to change
    // together.
    m_rightMenu->AppendMenuW(ui::MF_STRING, 11, Tr(L"IDS_STR_RELEASEMDEVICELAYOUT").c_str());
    m_rightMenu->AppendMenuW(ui::MF_STRING, 12, Tr(L"IDS_STR_RELEASEMDEVICE").c_str());
}

void CMDeviceLayoutWndBase::TrackMenu(const QPoint &screenPoint)
{
    if (m_rightMenu)
        m_rightMenu->TrackPopupMenu(ui::TPM_LEFTALIGN, screenPoint.x(), screenPoint.y(), this);
}

void CMDeviceLayoutWndBase::DoContextMenu(const QPoint &screenPoint)
{
    if (!m_rightMenu)
        return;
    // Kept before the menu opens, because the command arrives after the cursor has moved to the
    // menu item, and OnMenuReleaseMDevice needs the point that was clicked.
    m_menuPoint = screenPoint;
    TrackMenu(screenPoint);
}

void CMDeviceLayoutWndBase::contextMenuEvent(QContextMenuEvent *event)
{
    DoContextMenu(event->globalPos());
}

bool CMDeviceLayoutWndBase::event(QEvent *e)
{
    if (e->type() == ui::WindowMessageEvent::EventType()) {
        auto *m = static_cast<ui::WindowMessageEvent *>(e);
        if (m->message == ui::WM_COMMAND) {
            // The command id sits in the low 16 bits of wParam, as in the Windows message; the
            // upper half is masked off.
            OnCommand(static_cast<unsigned>(m->wParam & 0xFFFF));
            return true;
        }
    }
    return QWidget::event(e);
}

void CMDeviceLayoutWndBase::OnCommand(unsigned id)
{
    if (id == 11)
        OnMenuReleaseMDeviceLayout();
    else if (id == 12)
        OnMenuReleaseMDevice();
}

void CMDeviceLayoutWndBase::PostRelease(QWidget *to) const
{
    if (!to || !m_layout)
        return;
    // The event holds its own copy of the id and belongs to Qt once posted. The call returns
    // before the receiver has acted, so nothing here may count on the layout being released
    // already.
    QCoreApplication::postEvent(to, new MDeviceLayoutReleaseEvent(m_layout->oid));
}

void CMDeviceLayoutWndBase::OnMenuReleaseMDeviceLayout()
{
    PostRelease(m_notifyWnd);
}

void CMDeviceLayoutWndBase::OnMenuReleaseMDevice()
{
    if (!m_layout)
        return;
    QRect area = rect();
    area.setTop(area.top() + mdevice::kTitleBand);
    const QPoint pt = mapFromGlobal(m_menuPoint);
    if (!area.contains(pt) || m_grid.columns <= 0 || m_grid.rows <= 0)
        return;
    const int w = area.width() / m_grid.columns, h = area.height() / m_grid.rows;
    if (w == 0 || h == 0)
        return;
    // Only y needs the title band taken off, since the area starts at x 0. A click on leftover
    // pixels gives an index past the grid, such as 99 / 33 = 3 of three columns, which matches no
    // device placed inside it.
    const int column = pt.x() / w, row = (pt.y() - area.top()) / h;
    auto drop = [&](std::list<MDEVICE_POSITION> &list) {
        for (auto it = list.begin(); it != list.end(); ++it)
            if (mdevice::Contains(*it, column, row)) {
                m_grid.title = m_layout->name;
                // The erase ends the use of the iterator, so the loop is left right after it and
                // one call drops at most one device.
                list.erase(it);
                update();
                return true;
            }
        return false;
    };
    // An unsaved device goes first, and the saved list is searched only when no unsaved one covers
    // the cell. Either way the change stays in this window's copy.
    if (!drop(m_unsavedPositions))
        drop(m_layout->device);
}
