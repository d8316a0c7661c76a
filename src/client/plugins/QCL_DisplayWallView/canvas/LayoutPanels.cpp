// The layout panels of a wall canvas (see LayoutPanels.h).
#include "LayoutPanels.h"

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QSV_CommonHelper/TVKHelper.h>

#include <QPointer>

namespace wallview {

namespace {

// A null panel counts as unbound, so a map slot or the result of At can be passed in unchecked.
// Every read of GetMDeviceLayoutResource in this code is guarded by this test first.
bool Bound(const LayoutPanels::Panel &p)
{
    return p && p->CheckMDeviceLayoutWndBindRes();
}

std::wstring LayoutId(const LayoutPanels::Panel &p)
{
    return Bound(p) ? p->GetMDeviceLayoutResource()->oid : std::wstring();
}

// The panel's rectangle in the canvas's coordinates.
QRect Place(const LayoutPanels::Panel &p)
{
    return p ? p->geometry() : QRect();
}

// A panel is a child of the canvas: the canvas may delete it first, so the
// last owner lets it go only while it still lives.
LayoutPanels::Panel Own(CMDeviceLayoutWnd *w)
{
    // Qt clears the QPointer when the widget dies, so a canvas destroyed first leaves the deleter
    // nothing to do. deleteLater waits for the event loop, which lets a panel be released while
    // one of its own handlers is still running.
    QPointer<CMDeviceLayoutWnd> alive(w);
    return LayoutPanels::Panel(w, [alive](CMDeviceLayoutWnd *) {
        if (alive)
            alive->deleteLater();
    });
}

} // namespace

LayoutPanels::Panel LayoutPanels::MakeUnbound(const QRect &rect)
{
    Panel p = Own(new CMDeviceLayoutWnd(m_canvas, nullptr, m_canvas, m_form));
    p->setGeometry(rect);
    p->hide();
    return p;
}

void LayoutPanels::Ensure(const QRect &firstRect)
{
    // A side that already holds a panel, bound or not, is kept, so a repeated call only fills the
    // gaps.
    for (int side = 1; side <= 4; ++side)
        if (!m_panels[side])
            m_panels[side] = MakeUnbound(firstRect);
}

void LayoutPanels::Reset()
{
    // Clearing the map only schedules the deletion, and another holder of the pointer can delay it
    // further; hiding first takes the panel off the canvas at once.
    for (auto &[side, p] : m_panels)
        if (p)
            p->hide();
    m_panels.clear();
}

void LayoutPanels::HideUnbound()
{
    for (const auto &[side, p] : m_panels)
        if (p && !Bound(p))
            p->hide();
}

void LayoutPanels::ShowAll()
{
    for (const auto &[side, p] : m_panels)
        if (p)
            p->show();
}

LayoutPanels::Panel LayoutPanels::Put(int side, const std::shared_ptr<TVK_RESOURCE> &layout, const QRect &rect)
{
    Panel p = Own(new CMDeviceLayoutWnd(m_canvas, layout, m_canvas, m_form));
    p->setGeometry(rect);
    // A panel whose layout did not bind stays hidden, as an unbound one does.
    p->setVisible(p->CheckMDeviceLayoutWndBindRes());
    if (Panel old = m_panels[side])
        old->hide();
    m_panels[side] = p;
    return p;
}

LayoutPanels::Panel LayoutPanels::At(int side) const
{
    auto it = m_panels.find(side);
    return it != m_panels.end() ? it->second : nullptr;
}

// Left and right take a sixth of the width over the full height; top and bottom take a sixth of
// the height between them. A 600 x 300 client at (0, 0) gives left x 0 to 99, right x 500 to 599,
// top y 0 to 49 and bottom y 250 to 299, the last two over x 100 to 499.
bool LayoutPanels::Arrange(const QRect &client, bool boundOnly, const QRect &wallRect)
{
    const int w = client.width(), h = client.height();
    // r and b lie one past the last pixel, while a QRect built from two points includes both
    // corners; hence the - 1 in the rectangles below.
    const int l = client.left(), t = client.top(), r = client.left() + w, b = client.top() + h;
    bool overlaps = false;
    for (const auto &[side, p] : m_panels) {
        // A skipped panel keeps its old geometry and has no say in the overlap answer.
        if (!p || (boundOnly && !Bound(p)))
            continue;
        QRect at;
        switch (side) {
        case 1: at = QRect(QPoint(l, t), QPoint(l + w / 6 - 1, b - 1)); break;
        case 2: at = QRect(QPoint(r - w / 6, t), QPoint(r - 1, b - 1)); break;
        case 3: at = QRect(QPoint(l + w / 6, t), QPoint(r - w / 6 - 1, t + h / 6 - 1)); break;
        case 4: at = QRect(QPoint(l + w / 6, b - h / 6), QPoint(r - w / 6 - 1, b - 1)); break;
        default: continue;
        }
        p->setGeometry(at);
        p->update();
        overlaps = overlaps || at.intersects(wallRect);
    }
    return overlaps;
}

// Takes the panels' present geometry, so Arrange has to run first. Each setter moves one edge and
// leaves the opposite one: x 0 to 599 with 100 pixel panels left and right becomes 100 to 499.
QRect LayoutPanels::ShrinkByPanels(QRect r) const
{
    for (const auto &[side, p] : m_panels) {
        if (!Bound(p))
            continue;
        const QRect at = Place(p);
        switch (side) {
        case 1: r.setLeft(r.left() + at.width()); break;
        case 2: r.setRight(r.right() - at.width()); break;
        case 3: r.setTop(r.top() + at.height()); break;
        case 4: r.setBottom(r.bottom() - at.height()); break;
        default: break;
        }
    }
    return r;
}

int LayoutPanels::PanelAtPoint(const QPoint &p, QRect *rect) const
{
    // The map runs in side order, so where panels overlap the lowest side wins. Hidden panels are
    // hit as well, since only their geometry is tested.
    for (const auto &[side, panel] : m_panels)
        if (panel && Place(panel).contains(p)) {
            if (rect)
                *rect = Place(panel);
            return side;
        }
    return 0;
}

LayoutPanels::Panel LayoutPanels::FindByLayout(const std::wstring &id) const
{
    for (const auto &[side, p] : m_panels)
        if (Bound(p) && LayoutId(p) == id)
            return p;
    return nullptr;
}

bool LayoutPanels::DropLayout(const std::shared_ptr<TVK_RESOURCE> &layout, const QPoint &point, const Ask &ask,
                              const std::list<MDEVICE_POSITION> *unsaved)
{
    auto *record = dynamic_cast<MDEVICE_LAYOUT_RESOURCE *>(layout.get());
    if (!record)
        return false;
    QRect target;
    const int side = PanelAtPoint(point, &target);
    // The drag is over: every panel but the target goes back to being visible only when bound.
    // With side 0 no panel is spared.
    for (const auto &[s, p] : m_panels)
        if (p && s != side)
            p->setVisible(Bound(p));
    if (side == 0)
        return false;
    int old = 0;
    // This comparison ignores case, whereas FindByLayout and Clear want the exact id.
    for (const auto &[s, p] : m_panels)
        if (Bound(p) && IsSameTextNoCase(LayoutId(p), record->oid)) {
            old = s;
            break;
        }
    Panel here = At(side);
    // An empty target needs no question; only a side holding another layout asks before it is
    // replaced.
    auto otherThere = [&] {
        return !Bound(here) ||
               ask(L"IDS_ERROR_OTHERMDEVICELAYOUTEXIST", record->name, here->GetMDeviceLayoutResource()->name);
    };
    if (old == side)
        return false;
    if (old == 0) {
        if (!otherThere())
            return false;
    } else {
        // The layout is docked on another side, so the move is confirmed first and the replacement
        // second. On a no, an unbound target is hidden again because the loop above spared it.
        if (!ask(L"IDS_ERROR_MDEVICELAYOUTEXIST", record->name, L"")) {
            if (!Bound(here))
                here->hide();
            return false;
        }
        if (!otherThere())
            return false;
        // The rectangle is read before the slot is replaced, so the empty successor lies where the
        // old panel lay. The old side is emptied before Put, which keeps one layout from being
        // docked twice.
        const QRect oldRect = Place(At(old));
        if (Panel gone = At(old))
            gone->hide();
        m_panels[old] = MakeUnbound(oldRect);
    }
    Panel docked = Put(side, layout, target);
    if (unsaved)
        docked->SetUnSavedMDevicePos(*unsaved);
    return true;
}

bool LayoutPanels::Clear(const std::wstring &layoutId)
{
    if (layoutId.empty())
        return false;
    // p refers to the map's slot, so assigning to it swaps the panel in place without disturbing
    // the map.
    for (auto &[side, p] : m_panels)
        if (Bound(p) && LayoutId(p) == layoutId) {
            const QRect at = Place(p);
            p->hide();
            p = MakeUnbound(at);
            return true;
        }
    return false;
}

std::list<WALL_MDEVICE_LAYOUT> LayoutPanels::DockedList() const
{
    std::list<WALL_MDEVICE_LAYOUT> out;
    for (const auto &[side, p] : m_panels)
        if (Bound(p))
            out.push_back({LayoutId(p), static_cast<std::uint16_t>(side)});
    return out;
}

bool LayoutPanels::DockingChanged(const std::list<WALL_MDEVICE_LAYOUT> &held, const std::list<WALL_MDEVICE_LAYOUT> &now)
{
    if (held.empty() && now.empty())
        return false;
    if (held.size() != now.size())
        return true;
    // Order does not matter: (a, 1), (b, 2) equals (b, 2), (a, 1), but (a, 3) in place of (a, 1)
    // is a change. With equal sizes one direction is enough, as long as no entry is listed twice.
    for (const auto &h : held) {
        bool found = false;
        for (const auto &n : now)
            found = found || (n.oid == h.oid && n.position == h.position);
        if (!found)
            return true;
    }
    return false;
}

int MDeviceChannelAt(const QPoint &p, const QRect &client, const QRect &wallRect, int cellWidth, int cellHeight,
                     int rows, int columns)
{
    // Only the sizes are used, so p must be relative to the client's top-left corner. Client 420 x
    // 320 and grid 400 x 300 give an origin of (10, 10); with 100 x 100 cells in 4 columns, (215,
    // 120) is column 2, row 1, channel 2 + 1 * 4 + 1 = 7.
    const int ox = (client.width() - wallRect.width()) / 2;
    const int oy = (client.height() - wallRect.height()) / 2;
    const QRect grid(ox, oy, wallRect.width(), wallRect.height());
    // Runs before the division: it keeps out zero divisors, and negative offsets that truncation
    // would put into cell 0.
    if (!grid.contains(p) || cellWidth == 0 || cellHeight == 0)
        return -1;
    const int column = (p.x() - ox) / cellWidth, row = (p.y() - oy) / cellHeight;
    // A grid size that is no multiple of the cell leaves a strip at the edge: offset 401 in a 403
    // wide grid of four 100 pixel columns gives column 4, which is no channel.
    if (column >= columns || row >= rows)
        return -1;
    return column + row * columns + 1;
}

} // namespace wallview
