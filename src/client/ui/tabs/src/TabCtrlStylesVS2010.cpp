// The VS2010 tab looks: dark blue with light text (see TabCtrlStylesVS.h).
#include <QCL_SoftwareUI/TabCtrlStyle.h>

#include <QPainter>

namespace {

// These looks paint themselves on a dark slate ground in two groups, client and bars, both
// choosing text and glyph colours through the helpers at the top. The client entry points fetch
// the activity state, or fix it, and pass it to DrawTabBackAs and DrawWindowsAreaBackAs, which
// work out selection and hover before the detailed overloads paint. Fills go down first and single
// corner pixels last, because the rounding is only a few blended pixels laid over square shapes.
// The selected tab ends in the same colour as the band of the windows area, so the two read as one
// surface.
constexpr std::uint32_t Vs10Rgb(int r, int g, int b)
{
    return static_cast<std::uint32_t>(r) | (static_cast<std::uint32_t>(g) << 8) | (static_cast<std::uint32_t>(b) << 16);
}
// Red sits in the lowest byte, so 46, 64, 94 packs to 0x5E402E. Components are not clamped, and a
// value above 255 would spill into the next colour.
constexpr std::uint32_t kVs10Slate = Vs10Rgb(46, 64, 94);

bool Vs10Top(const CSUITabCtrl *ctrl) { return ctrl->GetLayout() == CSUITabCtrl::LayoutTop; }

// Saving and restoring the painter keeps this pen from leaking into whatever the caller draws
// next.
void Vs10Pixel(QPainter *dc, int x, int y, std::uint32_t color)
{
    dc->save();
    dc->setPen(TabCtrlStyle_base::ToQColor(color));
    dc->drawPoint(x, y);
    dc->restore();
}

// Only selection matters here: near-black suits the light selected face, near-white the slate and
// the hot gradient. Disabled tabs get no colour of their own.
std::uint32_t Vs10TextColor(const CSUITabCtrl *ctrl, CSUITabCtrl::HTAB tab)
{
    return tab == ctrl->GetSelectedTab() ? Vs10Rgb(13, 0, 5) : Vs10Rgb(248, 255, 255);
}
// Zero is black in this packing, so hovering or pressing turns the light grey glyph black.
std::uint32_t Vs10ButtonColor(bool hover, bool pushed) { return hover || pushed ? 0 : Vs10Rgb(206, 212, 221); }

// The four pixels that round a hot tab's corner: the corner, the one beside
// it along the edge, the one inwards from it and the diagonal one. dx and dy
// point from the corner into the tab.
void Vs10HotCorner(QPainter *dc, int x, int y, int dx, int dy)
{
    Vs10Pixel(dc, x, y, Vs10Rgb(50, 65, 93));
    Vs10Pixel(dc, x + dx, y, Vs10Rgb(120, 135, 157));
    Vs10Pixel(dc, x, y + dy, Vs10Rgb(117, 130, 150));
    Vs10Pixel(dc, x + dx, y + dy, Vs10Rgb(115, 126, 139));
}

} // namespace

// ---- Client -------------------------------------------------------------------------------

std::uint32_t TabCtrlStyle_VS2010_client::GetBorderColor(const CSUITabCtrl *) { return kVs10Slate; }
std::uint32_t TabCtrlStyle_VS2010_client::GetCtrlAreaBackColor(const CSUITabCtrl *) { return kVs10Slate; }
std::uint32_t TabCtrlStyle_VS2010_client::GetEmptyWndsAreaBackColor(const CSUITabCtrl *) { return kVs10Slate; }
std::uint32_t TabCtrlStyle_VS2010_client::GetTabTextColor(const CSUITabCtrl *ctrl, HTAB tab)
{
    return Vs10TextColor(ctrl, tab);
}
std::uint32_t TabCtrlStyle_VS2010_client::GetButtonCloseColor(const CSUITabCtrl *, bool hover, bool pushed)
{
    return Vs10ButtonColor(hover, pushed);
}
std::uint32_t TabCtrlStyle_VS2010_client::GetButtonMenuColor(const CSUITabCtrl *, bool hover, bool pushed)
{
    return Vs10ButtonColor(hover, pushed);
}
void TabCtrlStyle_VS2010_client::DrawButtonFrame(const CSUITabCtrl *, QPainter *dc, const ui::CRect *rect, bool hover,
                                                 bool pushed)
{
    TabCtrlStyle_DULUI_client::DrawProductButtonFrame(dc, rect, hover, pushed);
}
void TabCtrlStyle_VS2010_client::DrawControlAreaBack(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect)
{
    FillSolidRect(dc, rect, GetCtrlAreaBackColor(ctrl));
}
ui::CRect TabCtrlStyle_VS2010_client::GetTabPadding(const CSUITabCtrl *ctrl, IRecalc *)
{
    // The values run left, top, right, bottom. The larger vertical padding is on the outer side,
    // away from the windows area, and the sum stays 7 in both layouts, so switching layout doesn't
    // change the padded height.
    return Vs10Top(ctrl) ? ui::CRect(5, 4, 5, 3) : ui::CRect(5, 3, 5, 4);
}

// The activity state is a parameter rather than read from the control, which lets the custom
// variants force one colouring and still share the selection and hover logic.
void TabCtrlStyle_VS2010_client::DrawTabBackAs(const CSUITabCtrl *ctrl, QPainter *dc, HTAB tab, const ui::CRect *rect,
                                               bool active)
{
    // A disabled tab gets no background even when it is selected or under the cursor, so the
    // control area shows through behind its text.
    if (ctrl->IsTabDisabled(tab))
        return;
    DrawTabBack(ctrl, dc, rect, Vs10Top(ctrl), active, tab == ctrl->GetSelectedTab(), tab == ctrl->GetTabUnderCursor());
}

void TabCtrlStyle_VS2010_client::DrawWindowsAreaBackAs(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect,
                                                       bool active)
{
    // The detailed overload shapes its corners around the selected tab, so without tabs or a
    // selection the plain base background is used instead.
    if (ctrl->GetNumberTabs() > 0 && ctrl->GetSelectedTab())
        DrawWindowsAreaBack(ctrl, dc, rect, Vs10Top(ctrl), active);
    else
        TabCtrlStyle_base::DrawWindowsAreaBack(ctrl, dc, rect);
}

void TabCtrlStyle_VS2010_client::DrawTabBack(const CSUITabCtrl *ctrl, QPainter *dc, HTAB tab, const ui::CRect *rect,
                                             QRegion *)
{
    // The activity is read at each paint, so the tab changes colour with the control's state on
    // its next repaint.
    DrawTabBackAs(ctrl, dc, tab, rect, ctrl->IsActive());
}

void TabCtrlStyle_VS2010_client::DrawWindowsAreaBack(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect)
{
    DrawWindowsAreaBackAs(ctrl, dc, rect, ctrl->IsActive());
}

// Selected wins over hover, and a selected tab under the cursor looks the same as without it. The
// bottom layout borrows its drawing from TabCtrlStyle_DULUI_client, so colour changes below affect
// the top layout only.
void TabCtrlStyle_VS2010_client::DrawTabBack(const CSUITabCtrl *, QPainter *dc, const ui::CRect *rect, bool top,
                                             bool active, bool selected, bool hover)
{
    const ui::CRect &o = *rect;
    if (!top) {
        if (selected || hover)
            TabCtrlStyle_DULUI_client::DrawTabBackBottom(dc, rect, active, selected, hover);
        return;
    }
    if (selected) {
        // Right and bottom are exclusive. For top 0 and bottom 21, mid is 10: the gradient gets
        // rows 0 to 9 and the solid part rows 10 to 20, so an odd row goes to the solid part.
        const int mid = (o.top + o.bottom) / 2;
        const ui::CRect upper(o.left, o.top, o.right, mid), lower(o.left, mid, o.right, o.bottom);
        // These two colours must match the band colour in DrawWindowsAreaBack, otherwise a seam
        // shows where the selected tab meets the windows area.
        FillSolidRect(dc, &lower, active ? Vs10Rgb(255, 232, 166) : Vs10Rgb(206, 212, 223));
        DrawGradient(dc, &upper, false, active ? Vs10Rgb(255, 252, 242) : Vs10Rgb(251, 252, 252),
                     active ? Vs10Rgb(255, 243, 207) : Vs10Rgb(215, 220, 228));
        // Blends of slate and face: c1 for the corner itself, c2 for its neighbour along the top
        // edge, c3 for the pixel below it. Only the top corners are softened, as the bottom runs
        // on into the windows area.
        const std::uint32_t c1 = active ? Vs10Rgb(94, 109, 133) : Vs10Rgb(93, 109, 135);
        const std::uint32_t c2 = active ? Vs10Rgb(195, 198, 199) : Vs10Rgb(192, 198, 206);
        const std::uint32_t c3 = active ? Vs10Rgb(195, 197, 197) : Vs10Rgb(190, 196, 204);
        // These pixels have to come after both fills, which would otherwise cover them.
        Vs10Pixel(dc, o.left, o.top, c1);
        Vs10Pixel(dc, o.right - 1, o.top, c1);
        Vs10Pixel(dc, o.left + 1, o.top, c2);
        Vs10Pixel(dc, o.right - 2, o.top, c2);
        Vs10Pixel(dc, o.left, o.top + 1, c3);
        Vs10Pixel(dc, o.right - 1, o.top + 1, c3);
        return;
    }
    if (!hover)
        return; // a resting tab shows only its text on the slate area
    // The outline has three sides. The bottom stays open towards the windows area.
    const std::uint32_t pen = Vs10Rgb(155, 167, 183);
    DrawLine(dc, o.left, o.bottom, o.left, o.top, pen);
    DrawLine(dc, o.left, o.top, o.right - 1, o.top, pen);
    DrawLine(dc, o.right - 1, o.top, o.right - 1, o.bottom, pen);
    // The face is inset by one pixel on the three outlined sides to keep the outline visible, but
    // reaches the full bottom, where there is no line.
    const ui::CRect face(o.left + 1, o.top + 1, o.right - 1, o.bottom);
    DrawGradient(dc, &face, false, Vs10Rgb(111, 119, 118), Vs10Rgb(79, 95, 116));
    // The corners overwrite ends of the outline and one face pixel each, so they come last. On the
    // right dx is -1: with o.right at 80 the corner is column 79 and its neighbour column 78.
    Vs10HotCorner(dc, o.left, o.top, 1, 1);
    Vs10HotCorner(dc, o.right - 1, o.top, -1, 1);
}

// Paints only a 4-pixel band along the top and one along the bottom, then rounds the corners. The
// rows between the bands are left as they were.
void TabCtrlStyle_VS2010_client::DrawWindowsAreaBack(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect,
                                                     bool top, bool active)
{
    const ui::CRect &r = *rect;
    // Same pair as the lower half of the selected tab, so the tab flows into the band.
    const std::uint32_t back = active ? Vs10Rgb(255, 232, 166) : Vs10Rgb(206, 212, 223);
    const ui::CRect upper(r.left, r.top, r.right, r.top + 4), lower(r.left, r.bottom - 4, r.right, r.bottom);
    FillSolidRect(dc, &upper, back);
    FillSolidRect(dc, &lower, back);

    // Resting colours: left (corner, along, inwards), right (corner, along, inwards).
    const std::uint32_t l0 = active ? Vs10Rgb(86, 95, 105) : Vs10Rgb(76, 91, 116);
    const std::uint32_t l1 = active ? Vs10Rgb(198, 188, 149) : Vs10Rgb(163, 173, 190);
    const std::uint32_t in = active ? Vs10Rgb(195, 184, 144) : Vs10Rgb(160, 169, 185);
    const std::uint32_t r0 = active ? Vs10Rgb(100, 106, 109) : Vs10Rgb(87, 100, 124);
    const std::uint32_t r1 = active ? Vs10Rgb(205, 192, 148) : Vs10Rgb(168, 176, 192);
    // Used on the tab side in place of the resting colours when the tab next to that corner is
    // hot. Left and right share these three, unlike the resting set.
    const std::uint32_t h0 = active ? Vs10Rgb(175, 180, 180) : Vs10Rgb(165, 176, 191);
    const std::uint32_t h1 = active ? Vs10Rgb(205, 194, 152) : Vs10Rgb(170, 179, 193);
    const std::uint32_t h2 = active ? Vs10Rgb(227, 214, 171) : Vs10Rgb(192, 199, 212);
    // A corner: x, the outer row y0 and the next row y1.
    auto corner = [&](bool left, bool upperRow, bool hot) {
        // The right side mirrors the left: with r.right at 100, x is 99 and its neighbour along
        // the edge is 98.
        const int x = left ? r.left : r.right - 1, dx = left ? 1 : -1;
        // The outer row is the extreme one and y1 lies one row inwards, so for r.bottom at 50 they
        // are rows 49 and 48.
        const int y0 = upperRow ? r.top : r.bottom - 1, y1 = upperRow ? r.top + 1 : r.bottom - 2;
        Vs10Pixel(dc, x, y0, hot ? h0 : (left ? l0 : r0));
        Vs10Pixel(dc, x + dx, y0, hot ? h1 : (left ? l1 : r1));
        Vs10Pixel(dc, x, y1, hot ? h2 : in);
    };
    // The side away from the tabs: always rounded.
    corner(true, !top, false);
    corner(false, !top, false);
    // The tab side.
    if (ctrl->GetBehavior() == CSUITabCtrl::BehaviorScroll)
        return;
    // The count is checked again because index 0 and n - 1 are valid only with at least one tab.
    const int n = ctrl->GetNumberTabs();
    const HTAB first = n > 0 ? ctrl->GetTabHandleByIndex(0) : nullptr;
    const HTAB last = n > 0 ? ctrl->GetTabHandleByIndex(n - 1) : nullptr;
    const HTAB sel = ctrl->GetSelectedTab(), under = ctrl->GetTabUnderCursor();
    // With the strip hidden no tab adjoins the area, so both tab-side corners are rounded in
    // resting colours.
    if (IsTabStripHidden(ctrl)) {
        corner(true, top, false);
        corner(false, top, false);
        return;
    }
    // A selected first tab joins the area at its left edge, so that corner must stay square. The
    // test of under for null stops a missing tab from matching a missing first tab and counting as
    // hot.
    if (sel != first)
        corner(true, top, under && under == first);
    // A single visible button is enough to make this false, and the right corner is then rounded
    // however far the selected tab reaches.
    const bool noButtons = ctrl->GetButtonCloseRect().IsRectEmpty() && ctrl->GetButtonMenuRect().IsRectEmpty() &&
                           ctrl->GetButtonScrollLeftRect().IsRectEmpty() &&
                           ctrl->GetButtonScrollRightRect().IsRectEmpty();
    // A selected tab ending within 2 pixels of the right edge counts as touching it: for r.right
    // at 200, a tab right of 198 qualifies and 197 does not.
    const bool flush = sel && ctrl->GetTabRect(sel).right + 2 >= r.right;
    if (!(noButtons && flush))
        corner(false, top, under && under == last);
}

// ---- Frozen colourings ------------------------------------------------------------------

void TabCtrlStyle_VS2010_client_custom1::DrawTabBack(const CSUITabCtrl *ctrl, QPainter *dc, HTAB tab,
                                                     const ui::CRect *rect, QRegion *)
{
    // Fixed to active, so the tab keeps its warm colours when the control loses activity. The
    // windows area override below must pass the same value, or tab and band would differ.
    DrawTabBackAs(ctrl, dc, tab, rect, true);
}
void TabCtrlStyle_VS2010_client_custom1::DrawWindowsAreaBack(const CSUITabCtrl *ctrl, QPainter *dc,
                                                             const ui::CRect *rect)
{
    DrawWindowsAreaBackAs(ctrl, dc, rect, true);
}
void TabCtrlStyle_VS2010_client_custom2::DrawTabBack(const CSUITabCtrl *ctrl, QPainter *dc, HTAB tab,
                                                     const ui::CRect *rect, QRegion *)
{
    // Fixed to inactive: the grey-blue colours stay even while the control is active. The windows
    // area override passes the same value.
    DrawTabBackAs(ctrl, dc, tab, rect, false);
}
void TabCtrlStyle_VS2010_client_custom2::DrawWindowsAreaBack(const CSUITabCtrl *ctrl, QPainter *dc,
                                                             const ui::CRect *rect)
{
    DrawWindowsAreaBackAs(ctrl, dc, rect, false);
}

// ---- Bars ---------------------------------------------------------------------------------

std::uint32_t TabCtrlStyle_VS2010_bars::GetBorderColor(const CSUITabCtrl *) { return kVs10Slate; }
std::uint32_t TabCtrlStyle_VS2010_bars::GetCtrlAreaBackColor(const CSUITabCtrl *) { return kVs10Slate; }
std::uint32_t TabCtrlStyle_VS2010_bars::GetEmptyWndsAreaBackColor(const CSUITabCtrl *) { return kVs10Slate; }
std::uint32_t TabCtrlStyle_VS2010_bars::GetTabTextColor(const CSUITabCtrl *ctrl, HTAB tab)
{
    return Vs10TextColor(ctrl, tab);
}
std::uint32_t TabCtrlStyle_VS2010_bars::GetButtonCloseColor(const CSUITabCtrl *, bool hover, bool pushed)
{
    return Vs10ButtonColor(hover, pushed);
}
std::uint32_t TabCtrlStyle_VS2010_bars::GetButtonMenuColor(const CSUITabCtrl *, bool hover, bool pushed)
{
    return Vs10ButtonColor(hover, pushed);
}
void TabCtrlStyle_VS2010_bars::DrawButtonFrame(const CSUITabCtrl *, QPainter *dc, const ui::CRect *rect, bool hover,
                                               bool pushed)
{
    TabCtrlStyle_DULUI_client::DrawProductButtonFrame(dc, rect, hover, pushed);
}
void TabCtrlStyle_VS2010_bars::DrawControlAreaBack(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect)
{
    FillSolidRect(dc, rect, GetCtrlAreaBackColor(ctrl));
}

// Unlike the client look, this one never asks whether the control is active. Both layouts share
// one path, with y and dy choosing which edge gets the rounded corners.
void TabCtrlStyle_VS2010_bars::DrawTabBack(const CSUITabCtrl *ctrl, QPainter *dc, HTAB tab, const ui::CRect *rect,
                                           QRegion *)
{
    if (ctrl->IsTabDisabled(tab))
        return;
    const ui::CRect &o = *rect;
    const bool top = Vs10Top(ctrl);
    // The corners on the side away from the windows area.
    const int y = top ? o.top : o.bottom - 1, dy = top ? 1 : -1;
    // Tested before the cursor, so a selected tab stays white while hovered.
    if (tab == ctrl->GetSelectedTab()) {
        FillSolidRect(dc, rect, Vs10Rgb(255, 255, 255));
        // Three pixels at each outer corner blend white into the slate. In the bottom layout with
        // o.bottom at 24, y is 23 and the inward pixel lies on row 22.
        for (const bool left : {true, false}) {
            const int x = left ? o.left : o.right - 1, dx = left ? 1 : -1;
            Vs10Pixel(dc, x, y, Vs10Rgb(103, 116, 138));
            Vs10Pixel(dc, x + dx, y, Vs10Rgb(221, 224, 228));
            Vs10Pixel(dc, x, y + dy, Vs10Rgb(197, 202, 210));
        }
        return;
    }
    // A resting tab paints nothing and shows only its text on the slate.
    if (tab != ctrl->GetTabUnderCursor())
        return;
    DrawRect(dc, rect, Vs10Rgb(155, 167, 183));
    // Shrinking a copy by one pixel on each side keeps the gradient inside the outline just drawn.
    ui::CRect face = o;
    face.DeflateRect(1);
    // The two ends swap with the layout, which makes the bottom look a mirror image of the top
    // one.
    const std::uint32_t light = Vs10Rgb(111, 119, 118), dark = Vs10Rgb(76, 92, 116);
    DrawGradient(dc, &face, false, top ? dark : light, top ? light : dark);
    Vs10HotCorner(dc, o.left, y, 1, dy);
    Vs10HotCorner(dc, o.right - 1, y, -1, dy);
}
