// The VS2008 tab looks: slanted client tabs and gradient bar tabs, each in a
// classic (system colours), blue, silver and olive palette (see
// TabCtrlStylesVS.h).
#include <QCL_SoftwareUI/TabCtrlStyle.h>

#include <QPainter>
#include <QPolygon>
#include <QRegion>

namespace {

// Packs red into the low byte, green into the next and blue into the third, so Vs08Rgb(255, 182,
// 115) gives 0x73B6FF. Nothing is masked: a channel above 255 would spill into its neighbour, so
// arguments must stay within 0 to 255.
constexpr std::uint32_t Vs08Rgb(int r, int g, int b)
{
    return static_cast<std::uint32_t>(r) | (static_cast<std::uint32_t>(g) << 8) | (static_cast<std::uint32_t>(b) << 16);
}
constexpr std::uint32_t kVs08White = Vs08Rgb(255, 255, 255);
// Indices for SystemColorRef, not colours. They become colours only through Vs08Sys; handing one
// straight to a drawing call would compile and give a nearly black red.
constexpr int kVs08Window = 5, kVs08Face = 15, kVs08Shadow = 16, kVs08Highlight = 20, kVs08Text = 18, kVs08Gray = 17,
              kVs08DkShadow = 21;

std::uint32_t Vs08Sys(int index) { return TabCtrlStyle_base::SystemColorRef(index); }
// Decides between two mirrored geometries throughout this code: a layout other than LayoutTop is
// drawn and measured as a bottom strip.
bool Vs08Top(const CSUITabCtrl *ctrl) { return ctrl->GetLayout() == CSUITabCtrl::LayoutTop; }

// ---- Client palettes ----------------------------------------------------------------

struct Vs08ClientPalette {
    // The palettes below are filled by position, so the member order is part of the contract. Each
    // member has the same type, and swapping two of them would compile and silently exchange
    // colours.
    std::uint32_t borderSelected, borderOther;
    // A disabled tab takes outlineRestRight on both sides; outlineRestLeft is reached only by an
    // enabled tab at rest.
    std::uint32_t outlineRestLeft, outlineRestRight; // enabled, not hover, not selected (right also disabled)
    std::uint32_t lightSelected, lightHover, lightRest, lightDisabled;
    std::uint32_t darkSelected, darkHover, darkRest, darkDisabled;
};

// The last entry of the light row equals the last of the dark row, here (207, 223, 237), so a
// disabled tab gets a gradient between equal colours and looks flat. The silver and olive palettes
// keep the same rule.
const Vs08ClientPalette kVs08ClientBlue = {
    Vs08Rgb(105, 161, 191), Vs08Rgb(145, 150, 162), Vs08Rgb(242, 250, 255), Vs08Rgb(140, 171, 204),
    Vs08Rgb(252, 253, 254), Vs08Rgb(247, 252, 254), Vs08Rgb(236, 245, 252), Vs08Rgb(207, 223, 237),
    Vs08Rgb(210, 230, 250), Vs08Rgb(129, 208, 241), Vs08Rgb(152, 180, 210), Vs08Rgb(207, 223, 237)};
// Selected and hovered tabs share the light colour (247, 247, 253), so only the dark end, the
// border and the outlines can tell them apart.
const Vs08ClientPalette kVs08ClientSilver = {
    Vs08Rgb(147, 145, 176), Vs08Rgb(157, 157, 161), kVs08White, Vs08Rgb(172, 171, 196),
    Vs08Rgb(247, 247, 253), Vs08Rgb(247, 247, 253), Vs08Rgb(234, 235, 240), Vs08Rgb(203, 205, 217),
    Vs08Rgb(225, 226, 236), Vs08Rgb(182, 185, 201), Vs08Rgb(172, 171, 196), Vs08Rgb(203, 205, 217)};
const Vs08ClientPalette kVs08ClientOlive = {
    Vs08Rgb(147, 160, 112), Vs08Rgb(172, 168, 153), kVs08White, Vs08Rgb(165, 179, 133),
    Vs08Rgb(250, 251, 247), Vs08Rgb(245, 247, 240), Vs08Rgb(241, 244, 233), Vs08Rgb(208, 217, 181),
    Vs08Rgb(173, 190, 126), Vs08Rgb(197, 210, 165), Vs08Rgb(165, 179, 133), Vs08Rgb(208, 217, 181)};

// The classic palette in system colours, read when asked (the desktop's scheme may change).
Vs08ClientPalette Vs08ClientClassic()
{
    const std::uint32_t f = Vs08Sys(kVs08Face), h = Vs08Sys(kVs08Highlight),
                        border = Vs08Sys(kVs08Shadow);
    // Read by position, a selected tab shades from highlight to face, a hovered one is plain
    // highlight, and resting and disabled tabs are plain face. With resting outlines also in the
    // face colour, only the border sets such a tab off from a face-coloured background.
    return {border, border, f, f, h, h, f, f, f, h, f, f};
}

std::uint32_t Vs08Border(const Vs08ClientPalette &p, bool selected) { return selected ? p.borderSelected : p.borderOther; }
// The order of the tests ranks the states: selected, then disabled, then hover, then rest. A
// disabled tab under the cursor therefore gets no highlight, while a selected one keeps it even
// when disabled. The caller supplies highlit because the classic look uses the window colour where
// the others use white.
std::uint32_t Vs08Outline(const Vs08ClientPalette &p, std::uint32_t highlit, bool selected, bool hover, bool disabled,
                          bool left)
{
    if (selected)
        return highlit;
    if (disabled)
        return p.outlineRestRight;
    if (hover)
        return highlit;
    return left ? p.outlineRestLeft : p.outlineRestRight;
}
std::uint32_t Vs08Light(const Vs08ClientPalette &p, bool selected, bool hover, bool disabled)
{
    // Ranks the states as Vs08Outline and Vs08Dark do. All three must agree, or a tab that is both
    // hovered and disabled would mix colours of two states.
    return selected ? p.lightSelected : disabled ? p.lightDisabled : hover ? p.lightHover : p.lightRest;
}
std::uint32_t Vs08Dark(const Vs08ClientPalette &p, bool selected, bool hover, bool disabled)
{
    return selected ? p.darkSelected : disabled ? p.darkDisabled : hover ? p.darkHover : p.darkRest;
}

// ---- Bar palettes -------------------------------------------------------------------

struct Vs08BarPalette {
    // Holds no selected colours, because the selected bar tab is filled flat with
    // GetTabSelectedBackColor. Rest comes before hover within each pair, unlike the client
    // palette, where hover precedes rest; keep this in mind when copying values across.
    std::uint32_t border, borderHot, lightRest, lightHover, darkRest, darkHover;
};
// The blue, silver and olive bars share border, lightRest and darkRest, so they look alike until a
// tab is hovered; borderHot, lightHover and darkHover carry the theme.
const Vs08BarPalette kVs08BarBlue = {Vs08Rgb(137, 140, 149), Vs08Rgb(60, 127, 177),  Vs08Rgb(252, 252, 252),
                                     Vs08Rgb(250, 253, 254), Vs08Rgb(207, 207, 207), Vs08Rgb(167, 217, 245)};
const Vs08BarPalette kVs08BarSilver = {Vs08Rgb(137, 140, 149), Vs08Rgb(119, 119, 146), Vs08Rgb(252, 252, 252),
                                       Vs08Rgb(247, 247, 253), Vs08Rgb(207, 207, 207), Vs08Rgb(180, 179, 202)};
const Vs08BarPalette kVs08BarOlive = {Vs08Rgb(137, 140, 149), Vs08Rgb(143, 158, 116), Vs08Rgb(252, 252, 252),
                                      Vs08Rgb(250, 251, 247), Vs08Rgb(207, 207, 207), Vs08Rgb(182, 198, 141)};
// Built anew on each call, so a change of system colours shows at the next paint. The light end is
// the window colour in both states; hovering changes only the dark end and the border.
Vs08BarPalette Vs08BarClassic()
{
    const std::uint32_t shadow = Vs08Sys(kVs08Shadow), window = Vs08Sys(kVs08Window);
    return {shadow,
            Vs08Sys(kVs08DkShadow),
            window,
            window,
            TabCtrlStyle_base::MixingColors(shadow, kVs08White, 55),
            TabCtrlStyle_base::MixingColors(shadow, kVs08White, 75)};
}
std::uint32_t Vs08BarLight(const Vs08BarPalette &p, bool hover, bool disabled)
{
    // Bars have no disabled gradient: a disabled tab keeps the resting colours even under the
    // cursor, and is set apart by its text colour.
    return hover && !disabled ? p.lightHover : p.lightRest;
}
std::uint32_t Vs08BarDark(const Vs08BarPalette &p, bool hover, bool disabled)
{
    return hover && !disabled ? p.darkHover : p.darkRest;
}

// Leaves the painter's pen changed, so a caller that needs the old pen must save and restore
// around it, as DrawWindowsAreaBack does.
void Vs08Pixel(QPainter *dc, int x, int y, std::uint32_t color)
{
    dc->setPen(TabCtrlStyle_base::ToQColor(color));
    dc->drawPoint(x, y);
}

} // namespace

// ---- Client: geometry -----------------------------------------------------------------

bool TabCtrlStyle_VS2008_client_base::IsHover(const CSUITabCtrl *ctrl, HTAB tab)
{
    // While some tab is held pushed, no tab counts as hovered, not even the one under the cursor.
    return tab == ctrl->GetTabUnderCursor() && !ctrl->GetPushedTab();
}

// Making the slant as wide as the strip is high gives an edge of roughly 45 degrees.
// GetTabExtraWidth and GetTabMinWidth reserve room from the same height, so a change here must be
// carried over to them.
int TabCtrlStyle_VS2008_client_base::GetSlantWidth(const CSUITabCtrl *ctrl) const { return ctrl->GetTabsArea().Height(); }

// Yields the eight corners shared by painting and hit testing, running from the windows-area end
// of the slant, along the outer edge, to the foot of the right side. Example for the top layout,
// strip height 24 and an unselected later tab at left 100, top 0, right 180, bottom 24: s is 20, L
// is 86, and the points begin (86, 22), (87, 21), (104, 4), (109, 2), (177, 2), (179, 4).
void TabCtrlStyle_VS2008_client_base::GetTabOutline(const CSUITabCtrl *ctrl, HTAB tab, const ui::CRect *rect, bool top,
                                                    QPoint pts[8], ui::CRect *bounds) const
{
    int s = GetSlantWidth(ctrl);
    ui::CRect r = *rect;
    const bool sel = tab == ctrl->GetSelectedTab();
    const bool first = ctrl->GetTabHandleByIndex(0) == tab;
    // An unselected tab is 4 pixels lower in total, 2 at each edge, so its slant is shortened by 4
    // to keep the angle.
    if (!sel) {
        s -= 4;
        r.top += 2;
        r.bottom -= 2;
    }
    // The new left edge subtracts s and the points add it again, so the slant ends at rect->left +
    // 4 whether or not the tab is selected. For the first tab, the shift of 4 makes up for the
    // shortened s in the same way. Without this, the top of the slant would jump when the
    // selection changes.
    if (!first)
        r.left = r.left - s + 6; // the slant reaches under the left neighbour
    else if (!sel)
        r.left += 4;
    const int L = r.left, T = r.top, Rt = r.right, B = r.bottom;
    if (top) {
        pts[0] = QPoint(sel ? L + 2 : L, B);
        pts[1] = sel ? QPoint(L + 2, B - 2) : QPoint(L + 1, B - 1);
        pts[2] = QPoint(L + s - 2, T + 2);
        pts[3] = QPoint(L + s + 3, T);
        pts[4] = QPoint(Rt - 3, T);
        pts[5] = QPoint(Rt - 1, T + 2);
        pts[6] = sel ? QPoint(Rt - 1, B - 1) : QPoint(Rt - 1, B);
        pts[7] = QPoint(Rt - 1, B);
    } else {
        // Mirror image of the branch above, but not a plain swap of T and B: right and bottom are
        // exclusive, so the outer edge is drawn on row B - 1 here and on row T there.
        pts[0] = QPoint(sel ? L + 2 : L, T);
        pts[1] = sel ? QPoint(L + 2, T + 1) : QPoint(L + 1, T);
        pts[2] = QPoint(L + s - 2, B - 3);
        pts[3] = QPoint(L + s + 3, B - 1);
        pts[4] = QPoint(Rt - 3, B - 1);
        pts[5] = QPoint(Rt - 1, B - 3);
        pts[6] = sel ? QPoint(Rt - 1, T) : QPoint(Rt - 1, T - 1);
        pts[7] = QPoint(Rt - 1, T);
    }
    // The gradient needs a rectangle as well as the outline. For an unselected tab that is not the
    // first, it starts at the original left edge, which keeps the fill off the left neighbour; the
    // selected tab keeps the wider one and paints its slant over that neighbour. Hit testing
    // passes null because it needs only the points.
    if (bounds) {
        *bounds = r;
        if (!sel && !first)
            bounds->left = rect->left;
    }
}

// Tests the same outline that DrawTabBack paints, so a click on a slanted corner goes to the shape
// the user sees and not to the tab's rectangle.
bool TabCtrlStyle_VS2008_client_base::HitTest(const CSUITabCtrl *ctrl, HTAB tab, bool top, QPoint pt) const
{
    QPoint pts[8];
    const ui::CRect rect = ctrl->GetTabRect(tab);
    GetTabOutline(ctrl, tab, &rect, top, pts, nullptr);
    return QRegion(QPolygon(QList<QPoint>(pts, pts + 8)), Qt::WindingFill).contains(pt);
}

CSUITabCtrl::HTAB TabCtrlStyle_VS2008_client_base::HitTest(const CSUITabCtrl *ctrl, IBehavior *, QPoint pt)
{
    // Slants can reach outside their own tab's rectangle, so points beyond the tabs area are
    // rejected before the outlines are tried.
    if (!ctrl->GetTabsArea().PtInRect(pt))
        return nullptr;
    const bool top = Vs08Top(ctrl);
    // The selected tab lies on top of its neighbours; then the others, each
    // of which covers the slant of its right neighbour.
    const HTAB sel = ctrl->GetSelectedTab();
    if (sel && HitTest(ctrl, sel, top, pt))
        return sel;
    // Ascending order settles overlaps in favour of the left tab. If one tab ends at 100 and the
    // next one's slant starts at 86, a point at x = 95 near the foot of the slant lies in both
    // outlines and yields the left tab. Reversing the loop would make clicks disagree with the
    // stacking.
    for (int i = 0; i < ctrl->GetNumberTabs(); ++i) {
        const HTAB tab = ctrl->GetTabHandleByIndex(i);
        if (tab != sel && HitTest(ctrl, tab, top, pt))
            return tab;
    }
    return nullptr;
}

// Draws a closed octagon that cuts b pixels off each corner. The first point is repeated at the
// end, so nine points give eight segments. For a 10 by 10 rectangle at the origin and b = 2, it
// runs (0, 2), (0, 7), (2, 9), (7, 9), (9, 7), (9, 2), (7, 0), (2, 0) and back.
void TabCtrlStyle_VS2008_client_base::DrawBeveledRect(QPainter *dc, const ui::CRect *rect, int b, std::uint32_t color)
{
    const ui::CRect &r = *rect;
    const QPoint pts[] = {{r.left, r.top + b},          {r.left, r.bottom - b - 1},     {r.left + b, r.bottom - 1},
                          {r.right - b - 1, r.bottom - 1}, {r.right - 1, r.bottom - b - 1}, {r.right - 1, r.top + b},
                          {r.right - b - 1, r.top},     {r.left + b, r.top},            {r.left, r.top + b}};
    for (int i = 0; i + 1 < 9; ++i)
        DrawLine(dc, pts[i].x(), pts[i].y(), pts[i + 1].x(), pts[i + 1].y(), color);
}

// These widths are the room for the frame painted by DrawWindowsAreaBack. Its innermost line lies
// 4 pixels in, or 2 on the side facing the strip, so 5 and 3 leave the windows just inside it.
// Change both together, or the windows will cover the frame or leave a gap.
ui::CRect TabCtrlStyle_VS2008_client_base::GetWindowsAreaPadding(const CSUITabCtrl *ctrl, IRecalc *)
{
    if (IsTabStripHidden(ctrl))
        return {5, 5, 5, 5};
    return Vs08Top(ctrl) ? ui::CRect(5, 3, 5, 5) : ui::CRect(5, 5, 5, 3);
}

ui::CRect TabCtrlStyle_VS2008_client_base::GetTabPadding(const CSUITabCtrl *ctrl, IRecalc *)
{
    // The vertical padding adds up to 8 in both layouts (3 + 5 and 4 + 4), so moving the strip
    // does not change how much height it asks for; only the position of the content shifts.
    return Vs08Top(ctrl) ? ui::CRect(6, 3, 6, 5) : ui::CRect(6, 4, 6, 4);
}

// Later tabs run their slant under the left neighbour, but the first has none and must hold the
// slant in its own width. With a strip height of 24 it gets 18 extra pixels. The 6 left out
// matches the 6 in GetTabOutline, so the slant ends equally far into the content of first and
// later tabs.
int TabCtrlStyle_VS2008_client_base::GetTabExtraWidth(const CSUITabCtrl *ctrl, IRecalc *, HTAB tab)
{
    return ctrl->GetTabHandleByIndex(0) == tab ? ctrl->GetTabsArea().Height() - 6 : 0;
}

int TabCtrlStyle_VS2008_client_base::GetTabMinWidth(const CSUITabCtrl *ctrl, IRecalc *base)
{
    // A missing base counts as a minimum of 0. The slant's share is added for all tabs, since this
    // call does not know which tab is meant.
    return (base ? base->GetTabMinWidth(ctrl, base) : 0) + ctrl->GetTabsArea().Height() - 6;
}

// ---- Client: drawing --------------------------------------------------------------------

void TabCtrlStyle_VS2008_client_base::DrawTabBack(const CSUITabCtrl *ctrl, QPainter *dc, HTAB tab,
                                                  const ui::CRect *rect, QRegion *rgn)
{
    const bool top = Vs08Top(ctrl);
    const bool sel = tab == ctrl->GetSelectedTab(), hover = IsHover(ctrl, tab), dis = ctrl->IsTabDisabled(tab);
    const std::uint32_t border = GetTabBorderColor(ctrl, sel, dis);
    const std::uint32_t light = GetTabGradientLightColor(ctrl, sel, hover, dis);
    const std::uint32_t dark = GetTabGradientDarkColor(ctrl, sel, hover, dis);
    const std::uint32_t outlineL = GetTabOutlineColor(ctrl, sel, hover, dis, true);
    const std::uint32_t outlineR = GetTabOutlineColor(ctrl, sel, hover, dis, false);
    QPoint p[8];
    ui::CRect bounds;
    // Passes the given rect, not GetTabRect, so the shape follows the rectangle being painted.
    GetTabOutline(ctrl, tab, rect, top, p, &bounds);

    dc->save();
    // Both clips intersect with what is already set, so the fill stays within the caller's region,
    // when one is given, and within the slanted outline. The gradient itself covers a plain
    // rectangle and would otherwise fill the cut corners.
    if (rgn)
        dc->setClipRegion(*rgn, Qt::IntersectClip);
    dc->setClipRegion(QRegion(QPolygon(QList<QPoint>(p, p + 8)), Qt::WindingFill), Qt::IntersectClip);
    // Swapping the two colours with the layout mirrors the shading, so the light end faces away
    // from the windows in both.
    DrawGradient(dc, &bounds, false, top ? light : dark, top ? dark : light);
    // The inner outline follows the border one pixel inside it: the slant is shifted right, the
    // outer edge and right corner are shifted left. Two colours are needed because a resting tab
    // is lit on the left and shaded on the right.
    DrawLine(dc, p[0].x() + 1, p[0].y(), p[1].x() + 1, p[1].y(), outlineL);
    DrawLine(dc, p[1].x() + 1, p[1].y(), p[2].x() + 1, p[2].y(), outlineL);
    DrawLine(dc, p[3].x() - 1, p[3].y(), p[4].x() - 1, p[4].y(), outlineR);
    DrawLine(dc, p[4].x() - 1, p[4].y(), p[5].x() - 1, p[5].y(), outlineR);
    // The shape clip has to go before the border is drawn: a polygon region leaves out pixels on
    // its right and bottom edges, and border pixels lying there would be lost.
    dc->restore();
    // The border stays open towards the windows area.
    for (int i = 0; i < 5; ++i)
        DrawLine(dc, p[i].x(), p[i].y(), p[i + 1].x(), p[i + 1].y(), border);
}

void TabCtrlStyle_VS2008_client_base::DrawTabContext(const CSUITabCtrl *ctrl, QPainter *dc, HTAB tab,
                                                     const ui::CRect *rect, QRegion *rgn)
{
    ui::CRect r = *rect;
    // Follows the lower outline of unselected tabs by taking 2 pixels off the outer side, so the
    // icon and text sit nearer the windows area than on the selected tab.
    if (tab != ctrl->GetSelectedTab()) {
        if (Vs08Top(ctrl))
            r.top += 2;
        else
            r.bottom -= 2;
    }
    // Skips the room reserved for the slant. By GetTabExtraWidth this moves only the first tab's
    // content; without it, the text would start on the slant.
    r.left += ctrl->GetTabExtraWidth(tab);
    TabCtrlStyle_base::DrawTabContext(ctrl, dc, tab, &r, rgn);
}

// Paints the strip's background and the two rows, border and inner outline, that form the near
// edge of the windows-area frame. DrawWindowsAreaBack leaves that edge open, so the two methods
// must agree on the coordinates where they meet.
void TabCtrlStyle_VS2008_client_base::DrawControlAreaBack(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect)
{
    const ui::CRect &r = *rect;
    FillSolidRect(dc, rect, GetCtrlAreaBackColor(ctrl));
    const bool none = !ctrl->GetSelectedTab();
    // The flag passed as disabled only says that nothing is selected. The palettes here ignore it
    // in both calls: the border does not look at it, and the outline tests selected first.
    const std::uint32_t border = GetTabBorderColor(ctrl, true, none);
    const std::uint32_t outline = GetTabOutlineColor(ctrl, true, false, none, true);
    if (Vs08Top(ctrl)) {
        // With a selection, the line bends at both ends to meet the bevelled frame below. Without
        // one, DrawWindowsAreaBack falls back to the base drawing and there is no bevel to meet,
        // so the line runs straight across the full width.
        if (!none) {
            DrawLine(dc, r.left + 1, r.bottom - 1, r.left + 2, r.bottom - 2, border);
            DrawLine(dc, r.left + 2, r.bottom - 2, r.right - 3, r.bottom - 2, border);
            DrawLine(dc, r.right - 3, r.bottom - 2, r.right - 1, r.bottom, border);
            DrawLine(dc, r.left + 2, r.bottom - 1, r.right - 2, r.bottom - 1, outline);
        } else {
            DrawLine(dc, r.left, r.bottom - 2, r.right, r.bottom - 2, border);
            DrawLine(dc, r.left, r.bottom - 1, r.right, r.bottom - 1, outline);
        }
    } else {
        if (!none) {
            DrawLine(dc, r.left + 1, r.top, r.left + 2, r.top + 1, border);
            DrawLine(dc, r.left + 2, r.top + 1, r.right - 3, r.top + 1, border);
            DrawLine(dc, r.right - 3, r.top + 1, r.right - 1, r.top - 1, border);
            DrawLine(dc, r.left + 2, r.top, r.right - 2, r.top, outline);
        } else {
            DrawLine(dc, r.left, r.top + 1, r.right, r.top + 1, border);
            DrawLine(dc, r.left, r.top, r.right, r.top, outline);
        }
    }
}

void TabCtrlStyle_VS2008_client_base::DrawWindowsAreaBack(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect)
{
    // The layered frame belongs to a selected tab and takes its colours, so without one the base
    // look is used.
    if (ctrl->GetNumberTabs() == 0 || !ctrl->GetSelectedTab()) {
        TabCtrlStyle_base::DrawWindowsAreaBack(ctrl, dc, rect);
        return;
    }
    const std::uint32_t border = GetTabBorderColor(ctrl, true, false);
    const std::uint32_t outline = GetTabOutlineColor(ctrl, true, false, false, true);
    const std::uint32_t dark = GetTabGradientDarkColor(ctrl, true, false, false);
    const std::uint32_t back = GetWndsAreaBackColor(ctrl);
    ui::CRect R = *rect;
    const int l = R.left, t = R.top, rt = R.right, b = R.bottom;
    // Puts the background back on the three pixels outside each bevel. The bevel runs from (l, t +
    // 2) to (l + 2, t), which leaves (l, t), (l + 1, t) and (l, t + 1) outside it.
    auto topCorners = [&] {
        Vs08Pixel(dc, l, t, back), Vs08Pixel(dc, l + 1, t, back), Vs08Pixel(dc, l, t + 1, back);
        Vs08Pixel(dc, rt - 1, t, back), Vs08Pixel(dc, rt - 2, t, back), Vs08Pixel(dc, rt - 1, t + 1, back);
    };
    auto bottomCorners = [&] {
        Vs08Pixel(dc, l, b - 1, back), Vs08Pixel(dc, l + 1, b - 1, back), Vs08Pixel(dc, l, b - 2, back);
        Vs08Pixel(dc, rt - 1, b - 1, back), Vs08Pixel(dc, rt - 2, b - 1, back), Vs08Pixel(dc, rt - 1, b - 2, back);
    };
    const bool hidden = IsTabStripHidden(ctrl), top = Vs08Top(ctrl);
    // Guards the pen, which Vs08Pixel changes when the corners are painted.
    dc->save();
    if (hidden) {
        DrawBeveledRect(dc, &R, 2, border);
        topCorners();
        bottomCorners();
        R.DeflateRect(4);
    } else if (!top) {
        // Five segments leave the side facing the strip open, because DrawControlAreaBack draws
        // it. The last point lies one pixel past the frame to join the strip's line.
        const QPoint pts[] = {{l, b - 1}, {l, t + 2}, {l + 2, t}, {rt - 3, t}, {rt - 1, t + 2}, {rt - 1, b}};
        for (int i = 0; i < 5; ++i)
            DrawLine(dc, pts[i].x(), pts[i].y(), pts[i + 1].x(), pts[i + 1].y(), border);
        topCorners();
        R = ui::CRect(l + 4, t + 4, rt - 4, b - 2);
    } else {
        const QPoint pts[] = {{l, t}, {l, b - 3}, {l + 2, b - 1}, {rt - 3, b - 1}, {rt - 1, b - 3}, {rt - 1, t - 1}};
        for (int i = 0; i < 5; ++i)
            DrawLine(dc, pts[i].x(), pts[i].y(), pts[i + 1].x(), pts[i + 1].y(), border);
        bottomCorners();
        // Only 2 pixels are left at the strip side against 4 elsewhere, as the strip itself
        // supplies the outer rows there. The bottom layout does the same with b - 2.
        R = ui::CRect(l + 4, t + 2, rt - 4, b - 4);
    }
    dc->restore();
    // From here the frame is built outwards from R. Each step tests for emptiness again, since
    // growing can bring R back: in an area 8 pixels wide, R runs from l + 4 to l + 4 and is empty,
    // but one step later it is 2 pixels wide.
    if (!R.IsRectEmpty())
        DrawRect(dc, &R, border);
    // A negative deflation grows R by a pixel on each side. Counted from the left edge with a
    // visible strip, the columns become border at 0, outline at 1, dark at 2 and 3, border at 4,
    // which uses up the padding of 5.
    R.DeflateRect(-1);
    if (!R.IsRectEmpty())
        DrawRect(dc, &R, dark);
    R.DeflateRect(-1);
    if (!R.IsRectEmpty())
        DrawRect(dc, &R, dark);
    // Steps out to the column between the dark band and the outer border. Top and bottom are not
    // moved here because only the side away from the strip has room; the branches below move that
    // side.
    R.left -= 1;
    R.right += 1;
    // The flags come in the order left, top, bottom, right. Single lines are used in place of a
    // rectangle so that the side joining the strip can stay open.
    auto side = [&](bool leftSide, bool topSide, bool bottomSide, bool rightSide) {
        if (R.IsRectEmpty())
            return;
        if (leftSide)
            DrawLine(dc, R.left, R.top, R.left, R.bottom, outline);
        if (topSide)
            DrawLine(dc, R.left, R.top, R.right, R.top, outline);
        if (bottomSide)
            DrawLine(dc, R.left, R.bottom - 1, R.right, R.bottom - 1, outline);
        if (rightSide)
            DrawLine(dc, R.right - 1, R.top, R.right - 1, R.bottom, outline);
    };
    if (hidden) {
        R.DeflateRect(-1);
        side(true, false, true, true);
    } else if (!top) {
        R.top -= 1;
        side(true, true, false, true);
    } else {
        R.bottom += 1;
        side(true, false, true, true);
    }
}

void TabCtrlStyle_VS2008_client_base::DrawWarmButtonFrame(QPainter *dc, const ui::CRect *rect, bool hover, bool pushed,
                                                          std::uint32_t outline)
{
    // An idle button gets neither fill nor frame, so the strip shows through.
    if (!hover && !pushed)
        return;
    // The deeper colour needs both hover and pushed. A button still pushed after the cursor has
    // left looks the same as one merely hovered.
    FillSolidRect(dc, rect, hover && pushed ? Vs08Rgb(255, 182, 115) : Vs08Rgb(255, 227, 173));
    DrawRect(dc, rect->left, rect->top, rect->right - 1, rect->bottom - 1, outline);
}

// ---- Client: palettes ---------------------------------------------------------------------

std::uint32_t TabCtrlStyle_VS2008_client_classic::GetTabBorderColor(const CSUITabCtrl *, bool selected, bool)
{
    return Vs08Border(Vs08ClientClassic(), selected);
}
std::uint32_t TabCtrlStyle_VS2008_client_classic::GetTabOutlineColor(const CSUITabCtrl *, bool selected, bool hover,
                                                                     bool disabled, bool left)
{
    // Uses the system window colour as the highlight, where the fixed palettes pass white, so the
    // classic tab follows a dark or tinted scheme.
    return Vs08Outline(Vs08ClientClassic(), Vs08Sys(kVs08Window), selected, hover, disabled, left);
}
std::uint32_t TabCtrlStyle_VS2008_client_classic::GetTabGradientLightColor(const CSUITabCtrl *, bool selected,
                                                                           bool hover, bool disabled)
{
    return Vs08Light(Vs08ClientClassic(), selected, hover, disabled);
}
std::uint32_t TabCtrlStyle_VS2008_client_classic::GetTabGradientDarkColor(const CSUITabCtrl *, bool selected, bool hover,
                                                                          bool disabled)
{
    return Vs08Dark(Vs08ClientClassic(), selected, hover, disabled);
}

// Generates the four colour overrides for one class. They differ between the fixed palettes only
// in the table they read, and a new palette needs one table and one line here. The classic class
// is written out by hand because its highlight is not white.
#define PLEXA_VS08_CLIENT_PALETTE(Class, palette)                                                                      \
    std::uint32_t Class::GetTabBorderColor(const CSUITabCtrl *, bool selected, bool)                                   \
    {                                                                                                                  \
        return Vs08Border(palette, selected);                                                                          \
    }                                                                                                                  \
    std::uint32_t Class::GetTabOutlineColor(const CSUITabCtrl *, bool selected, bool hover, bool disabled, bool left)  \
    {                                                                                                                  \
        return Vs08Outline(palette, kVs08White, selected, hover, disabled, left);                                      \
    }                                                                                                                  \
    std::uint32_t Class::GetTabGradientLightColor(const CSUITabCtrl *, bool selected, bool hover, bool disabled)       \
    {                                                                                                                  \
        return Vs08Light(palette, selected, hover, disabled);                                                          \
    }                                                                                                                  \
    std::uint32_t Class::GetTabGradientDarkColor(const CSUITabCtrl *, bool selected, bool hover, bool disabled)        \
    {                                                                                                                  \
        return Vs08Dark(palette, selected, hover, disabled);                                                           \
    }
PLEXA_VS08_CLIENT_PALETTE(TabCtrlStyle_VS2008_client_blue, kVs08ClientBlue)
PLEXA_VS08_CLIENT_PALETTE(TabCtrlStyle_VS2008_client_silver, kVs08ClientSilver)
PLEXA_VS08_CLIENT_PALETTE(TabCtrlStyle_VS2008_client_olive, kVs08ClientOlive)
#undef PLEXA_VS08_CLIENT_PALETTE

void TabCtrlStyle_VS2008_client_silver::DrawButtonFrame(const CSUITabCtrl *, QPainter *dc, const ui::CRect *rect,
                                                        bool hover, bool pushed)
{
    // The outline (74, 73, 107) is repeated in both silver bar classes, so change it in all three
    // places to keep the buttons alike.
    DrawWarmButtonFrame(dc, rect, hover, pushed, Vs08Rgb(74, 73, 107));
}
void TabCtrlStyle_VS2008_client_olive::DrawButtonFrame(const CSUITabCtrl *, QPainter *dc, const ui::CRect *rect,
                                                       bool hover, bool pushed)
{
    DrawWarmButtonFrame(dc, rect, hover, pushed, Vs08Rgb(118, 128, 95));
}

// ---- Bars ---------------------------------------------------------------------------------

ui::CRect TabCtrlStyle_VS2008_bars_base::GetControlAreaPadding(const CSUITabCtrl *ctrl, IRecalc *)
{
    // The 2 pixels on the windows side pair with the inset of 2 in DrawControlAreaBack: the base
    // line then falls on the row of the tabs nearest the windows, where the selected tab can
    // interrupt it.
    return Vs08Top(ctrl) ? ui::CRect(0, 1, 0, 2) : ui::CRect(0, 2, 0, 1);
}

ui::CRect TabCtrlStyle_VS2008_bars_base::GetTabPadding(const CSUITabCtrl *ctrl, IRecalc *)
{
    return Vs08Top(ctrl) ? ui::CRect(3, 4, 3, 2) : ui::CRect(3, 2, 3, 4);
}

std::uint32_t TabCtrlStyle_VS2008_bars_base::GetTabTextColor(const CSUITabCtrl *ctrl, HTAB tab)
{
    // Disabled is tested first, so a tab that is both selected and disabled still gets grey text.
    // The remaining tabs use the shadow colour mixed with black, which keeps them apart from both.
    if (ctrl->IsTabDisabled(tab))
        return Vs08Sys(kVs08Gray);
    if (tab == ctrl->GetSelectedTab())
        return Vs08Sys(kVs08Text);
    return MixingColors(Vs08Sys(kVs08Shadow), 0, 55);
}

// Fills the strip and draws the base line inset pixels in from the edge facing the windows. With a
// top strip, a bottom of 25 and an inset of 2, the line is at y = 22; with an inset of 0 it is at
// y = 24. The inset has to match the windows-side value of GetControlAreaPadding.
void TabCtrlStyle_VS2008_bars_base::DrawControlAreaBackAt(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect,
                                                          int inset)
{
    FillSolidRect(dc, rect, GetCtrlAreaBackColor(ctrl));
    const int y = Vs08Top(ctrl) ? rect->bottom - 1 - inset : rect->top + inset;
    DrawLine(dc, rect->left, y, rect->right, y, GetTabBorderColor(ctrl, false));
}

void TabCtrlStyle_VS2008_bars_base::DrawControlAreaBack(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect)
{
    DrawControlAreaBackAt(ctrl, dc, rect, 2);
}

void TabCtrlStyle_VS2008_bars_base::DrawTabBack(const CSUITabCtrl *ctrl, QPainter *dc, HTAB tab, const ui::CRect *rect,
                                                QRegion *)
{
    const ui::CRect &rc = *rect;
    const bool top = Vs08Top(ctrl);
    const std::uint32_t border = GetTabBorderColor(ctrl, false);
    const HTAB sel = ctrl->GetSelectedTab();
    const bool first = ctrl->GetTabHandleByIndex(0) == tab, last = IsLastTab(ctrl, tab);
    // The selected tab is filled over its full height, which covers the base line, and is bordered
    // on three sides only, so it opens into the windows area.
    if (tab == sel) {
        FillSolidRect(dc, rect, GetTabSelectedBackColor(ctrl));
        // At the ends of the strip the side lines run one pixel longer. For a top strip with
        // rc.bottom = 25, the left line starts at 24 for the first tab and at 23 otherwise; the
        // right line goes to 25 only when the last tab touches the right edge of the control area.
        const bool flush = last && rc.right == ctrl->GetCtrlArea().right;
        if (!top) {
            DrawLine(dc, rc.left, first ? rc.top : rc.top + 1, rc.left, rc.bottom - 1, border);
            DrawLine(dc, rc.left, rc.bottom - 1, rc.right - 1, rc.bottom - 1, border);
            DrawLine(dc, rc.right - 1, rc.bottom - 1, rc.right - 1, flush ? rc.top - 1 : rc.top, border);
        } else {
            DrawLine(dc, rc.left, first ? rc.bottom - 1 : rc.bottom - 2, rc.left, rc.top, border);
            DrawLine(dc, rc.left, rc.top, rc.right - 1, rc.top, border);
            DrawLine(dc, rc.right - 1, rc.top, rc.right - 1, flush ? rc.bottom : rc.bottom - 1, border);
        }
        return;
    }
    const bool hover = tab == ctrl->GetTabUnderCursor() && !ctrl->GetPushedTab();
    const bool dis = ctrl->IsTabDisabled(tab), hot = hover && !dis;
    const std::uint32_t light = GetTabGradientLightColor(ctrl, hover, dis);
    const std::uint32_t dark = GetTabGradientDarkColor(ctrl, hover, dis);
    // Positions are needed because the side on which a tab draws its divider depends on whether it
    // comes before or after the selected one.
    int index = 0, selIndex = -1;
    for (int i = 0; i < ctrl->GetNumberTabs(); ++i) {
        if (ctrl->GetTabHandleByIndex(i) == tab)
            index = i;
        if (ctrl->GetTabHandleByIndex(i) == sel)
            selIndex = i;
    }
    // Tabs before the selection draw their left edge, tabs after it their right edge, and the
    // selected tab draws both of its own. Each boundary is thus drawn by one tab and no double
    // lines appear. With nothing selected, selIndex stays -1 and all tabs count as left-side ones.
    const bool leftSide = selIndex < 0 || index < selIndex;
    ui::CRect r = rc;
    // The fill stays 2 pixels short of the outer edge, so unselected tabs look lower than the
    // selected one, and 1 pixel short of the windows side, so the base line drawn by the strip
    // survives.
    if (!top) {
        r.top += 1;
        r.bottom -= 2;
        DrawGradient(dc, &r, false, dark, light);
    } else {
        r.top += 2;
        r.bottom -= 1;
        DrawGradient(dc, &r, false, light, dark);
    }
    // Only an enabled, hovered tab gets the hot border; it covers the divider and the outer edge
    // that this tab draws itself.
    const std::uint32_t sideColor = hot ? GetTabBorderColor(ctrl, true) : border;
    if (leftSide) {
        if (!top) {
            DrawLine(dc, rc.left, r.top, rc.left, r.bottom - 1, sideColor);
            DrawLine(dc, rc.left, r.bottom - 1, r.right, r.bottom - 1, sideColor);
            DrawLine(dc, rc.left + 1, r.top, rc.left + 1, r.bottom - 1, light);
        } else {
            DrawLine(dc, rc.left, r.bottom - 1, rc.left, r.top, sideColor);
            DrawLine(dc, rc.left, r.top, r.right, r.top, sideColor);
            DrawLine(dc, rc.left + 1, r.top + 1, rc.left + 1, r.bottom, light);
        }
        // Closes the row on the right. This happens only when nothing is selected: with a
        // selection, the last tab is either selected itself or lies after it and draws its own
        // right edge.
        if (last)
            DrawLine(dc, rc.right - 1, r.top, rc.right - 1, r.bottom, border);
    } else {
        if (!top) {
            DrawLine(dc, rc.left, r.bottom - 1, rc.right - 1, r.bottom - 1, sideColor);
            DrawLine(dc, rc.right - 1, r.bottom - 1, rc.right - 1, r.top - 1, sideColor);
            DrawLine(dc, rc.right - 2, r.top, rc.right - 2, r.bottom - 1, light);
        } else {
            DrawLine(dc, rc.left, r.top, rc.right - 1, r.top, sideColor);
            DrawLine(dc, rc.right - 1, r.top, rc.right - 1, r.bottom, sideColor);
            DrawLine(dc, rc.right - 2, r.top + 1, rc.right - 2, r.bottom, light);
        }
    }
}

void TabCtrlStyle_VS2008_bars_base::DrawTabContext(const CSUITabCtrl *ctrl, QPainter *dc, HTAB tab,
                                                   const ui::CRect *rect, QRegion *rgn)
{
    ui::CRect r = *rect;
    // Stretches the content area 2 pixels outwards for the selected tab, matching the 2 pixels by
    // which it stands above the others.
    if (tab == ctrl->GetSelectedTab()) {
        if (Vs08Top(ctrl))
            r.top -= 2;
        else
            r.bottom += 2;
    }
    TabCtrlStyle_base::DrawTabContext(ctrl, dc, tab, &r, rgn);
}

ui::CRect TabCtrlStyle_VS2008_bars_custom1_base::GetControlAreaPadding(const CSUITabCtrl *ctrl, IRecalc *)
{
    // No space is left on the windows side, because this variant draws its base line with an inset
    // of 0, right on the edge of the strip.
    return Vs08Top(ctrl) ? ui::CRect(0, 1, 0, 0) : ui::CRect(0, 0, 0, 1);
}

ui::CRect TabCtrlStyle_VS2008_bars_custom1_base::GetWindowsAreaPadding(const CSUITabCtrl *ctrl, IRecalc *)
{
    // One pixel is kept for the frame line on each side that has one. The side facing the strip
    // gets 0, since the strip's base line closes the frame there; with the strip hidden, that side
    // needs its own pixel too.
    if (IsTabStripHidden(ctrl))
        return {1, 1, 1, 1};
    return Vs08Top(ctrl) ? ui::CRect(1, 0, 1, 1) : ui::CRect(1, 1, 1, 0);
}

void TabCtrlStyle_VS2008_bars_custom1_base::DrawControlAreaBack(const CSUITabCtrl *ctrl, QPainter *dc,
                                                                const ui::CRect *rect)
{
    DrawControlAreaBackAt(ctrl, dc, rect, 0);
}

void TabCtrlStyle_VS2008_bars_custom1_base::DrawWindowsAreaBack(const CSUITabCtrl *ctrl, QPainter *dc,
                                                                const ui::CRect *rect)
{
    if (ctrl->GetNumberTabs() == 0 || !ctrl->GetSelectedTab()) {
        TabCtrlStyle_base::DrawWindowsAreaBack(ctrl, dc, rect);
        return;
    }
    const std::uint32_t color = GetTabBorderColor(ctrl, false);
    // A hidden strip draws no base line, so the frame must be closed here; otherwise the side
    // towards the tabs stays open to avoid a double line.
    if (IsTabStripHidden(ctrl))
        DrawRect(dc, rect, color);
    else
        DrawFrameOpenTowardsTabs(dc, rect, Vs08Top(ctrl), color);
}

// The palette argument is an expression evaluated on each call. For the classic classes it is a
// call to Vs08BarClassic, so system colours are read again each time, while the others name a
// constant table.
#define PLEXA_VS08_BAR_PALETTE(Class, palette)                                                                         \
    std::uint32_t Class::GetTabBorderColor(const CSUITabCtrl *, bool hot)                                              \
    {                                                                                                                  \
        return hot ? (palette).borderHot : (palette).border;                                                           \
    }                                                                                                                  \
    std::uint32_t Class::GetTabGradientLightColor(const CSUITabCtrl *, bool hover, bool disabled)                      \
    {                                                                                                                  \
        return Vs08BarLight(palette, hover, disabled);                                                                 \
    }                                                                                                                  \
    std::uint32_t Class::GetTabGradientDarkColor(const CSUITabCtrl *, bool hover, bool disabled)                       \
    {                                                                                                                  \
        return Vs08BarDark(palette, hover, disabled);                                                                  \
    }
// Each palette is applied to a plain and a custom1 class, so the two share colours and differ in
// padding and frame. A new bar class must be listed here to receive its colours.
PLEXA_VS08_BAR_PALETTE(TabCtrlStyle_VS2008_bars_classic, Vs08BarClassic())
PLEXA_VS08_BAR_PALETTE(TabCtrlStyle_VS2008_bars_classic_custom1, Vs08BarClassic())
PLEXA_VS08_BAR_PALETTE(TabCtrlStyle_VS2008_bars_blue, kVs08BarBlue)
PLEXA_VS08_BAR_PALETTE(TabCtrlStyle_VS2008_bars_blue_custom1, kVs08BarBlue)
PLEXA_VS08_BAR_PALETTE(TabCtrlStyle_VS2008_bars_silver, kVs08BarSilver)
PLEXA_VS08_BAR_PALETTE(TabCtrlStyle_VS2008_bars_silver_custom1, kVs08BarSilver)
PLEXA_VS08_BAR_PALETTE(TabCtrlStyle_VS2008_bars_olive, kVs08BarOlive)
PLEXA_VS08_BAR_PALETTE(TabCtrlStyle_VS2008_bars_olive_custom1, kVs08BarOlive)
#undef PLEXA_VS08_BAR_PALETTE

void TabCtrlStyle_VS2008_bars_silver::DrawButtonFrame(const CSUITabCtrl *, QPainter *dc, const ui::CRect *rect,
                                                      bool hover, bool pushed)
{
    // Reuses the client tabs' button drawing, so buttons look the same on both kinds of strip in
    // the silver theme.
    TabCtrlStyle_VS2008_client_base::DrawWarmButtonFrame(dc, rect, hover, pushed, Vs08Rgb(74, 73, 107));
}
void TabCtrlStyle_VS2008_bars_silver_custom1::DrawButtonFrame(const CSUITabCtrl *, QPainter *dc, const ui::CRect *rect,
                                                              bool hover, bool pushed)
{
    TabCtrlStyle_VS2008_client_base::DrawWarmButtonFrame(dc, rect, hover, pushed, Vs08Rgb(74, 73, 107));
}
void TabCtrlStyle_VS2008_bars_olive::DrawButtonFrame(const CSUITabCtrl *, QPainter *dc, const ui::CRect *rect,
                                                     bool hover, bool pushed)
{
    // Same outline as the olive client tabs; the custom1 class below repeats it, and the values
    // must be kept equal by hand.
    TabCtrlStyle_VS2008_client_base::DrawWarmButtonFrame(dc, rect, hover, pushed, Vs08Rgb(118, 128, 95));
}
void TabCtrlStyle_VS2008_bars_olive_custom1::DrawButtonFrame(const CSUITabCtrl *, QPainter *dc, const ui::CRect *rect,
                                                             bool hover, bool pushed)
{
    TabCtrlStyle_VS2008_client_base::DrawWarmButtonFrame(dc, rect, hover, pushed, Vs08Rgb(118, 128, 95));
}
