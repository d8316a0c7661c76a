// The VS2003 tab looks (see TabCtrlStylesVS.h).
#include <QCL_SoftwareUI/TabCtrlStyle.h>

#include <QPainter>

namespace {

// These are indices for SystemColorRef, not colours. Both are plain integers, so an index passed
// straight to a drawing call would still compile; send it through Vs03Sys first.
constexpr int kVs03Face = 15, kVs03Shadow = 16, kVs03Highlight = 20, kVs03Text = 18, kVs03Gray = 17;

// The colour is looked up on every call and nothing is cached here, so each paint uses whatever
// SystemColorRef returns at that moment.
std::uint32_t Vs03Sys(int index) { return TabCtrlStyle_base::SystemColorRef(index); }
// Any layout other than LayoutTop takes the bottom branch throughout these styles, so a new layout
// value would be drawn as a bottom strip.
bool Vs03Top(const CSUITabCtrl *ctrl) { return ctrl->GetLayout() == CSUITabCtrl::LayoutTop; }

} // namespace

// ---- Common base ------------------------------------------------------------------------

std::uint32_t TabCtrlStyle_VS2003_base::DarkColor() { return MixingColors(Vs03Sys(kVs03Shadow), 0, 55); }

// The client and bars strips fill with this blend too, so changing the weight of 45 shifts their
// backgrounds together.
std::uint32_t TabCtrlStyle_VS2003_base::GetCtrlAreaBackColor(const CSUITabCtrl *)
{
    return MixingColors(Vs03Sys(kVs03Face), Vs03Sys(kVs03Highlight), 45);
}

std::uint32_t TabCtrlStyle_VS2003_base::GetTabTextColor(const CSUITabCtrl *ctrl, HTAB tab)
{
    // The selected tab is tested first, so a tab that is both selected and disabled never gets the
    // gray colour. It dims to DarkColor only when the control watches activity and is currently
    // inactive.
    if (tab == ctrl->GetSelectedTab())
        return ctrl->IsWatchCtrlActivity() && !ctrl->IsActive() ? DarkColor() : Vs03Sys(kVs03Text);
    return ctrl->IsTabDisabled(tab) ? Vs03Sys(kVs03Gray) : DarkColor();
}

std::uint32_t TabCtrlStyle_VS2003_base::GetButtonCloseColor(const CSUITabCtrl *ctrl, bool, bool)
{
    // Hover and pushed states don't affect the colour. With no tab selected there is nothing to
    // close, so the glyph turns gray.
    return ctrl->GetSelectedTab() ? DarkColor() : Vs03Sys(kVs03Gray);
}

std::uint32_t TabCtrlStyle_VS2003_base::GetButtonMenuColor(const CSUITabCtrl *, bool, bool) { return DarkColor(); }

void TabCtrlStyle_VS2003_base::DrawButtonFrame(const CSUITabCtrl *, QPainter *dc, const ui::CRect *rect, bool hover,
                                               bool pushed)
{
    // A button at rest has no frame, and neither does one that is pushed while the pointer is
    // elsewhere. On hover the last argument is true when the button is up and false when it is
    // pressed, which flips the edge.
    if (hover)
        DrawEdge(dc, rect, !pushed);
}

// Works on a copy, so the caller's rectangle, also used for the frame, stays where it is.
ui::CRect TabCtrlStyle_VS2003_base::GlyphRect(const ui::CRect *rect, bool hover, bool pushed)
{
    ui::CRect r = *rect;
    // The glyph moves only in the state where DrawButtonFrame flips its edge, so the two read as
    // one press. For example, (10, 4, 24, 18) becomes (11, 5, 25, 19).
    if (hover && pushed)
        r.OffsetRect(1, 1);
    return r;
}

void TabCtrlStyle_VS2003_base::DrawButtonClose(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect,
                                               bool hover, bool pushed)
{
    // The frame goes down first so that the glyph lands on top of it; the other buttons below
    // follow the same order.
    DrawButtonFrame(ctrl, dc, rect, hover, pushed);
    const ui::CRect g = GlyphRect(rect, hover, pushed);
    // The number after the rectangle picks the marker within GetSystemImages. These drawing
    // methods use 0 for close, 1 and 2 for the menu, 3 and 4 for scroll left, 5 and 6 for scroll
    // right, so the image order must match.
    DrawMarker(ctrl, dc, ctrl->GetSystemImages(), &g, 0, ctrl->GetSystemImagesTranspColor(),
               GetButtonCloseColor(ctrl, hover, pushed));
}

void TabCtrlStyle_VS2003_base::DrawButtonMenu(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect, bool hover,
                                              bool pushed, bool partialView)
{
    DrawButtonFrame(ctrl, dc, rect, hover, pushed);
    const ui::CRect g = GlyphRect(rect, hover, pushed);
    // Marker 2 is chosen when partialView is set and marker 1 otherwise; the frame and colour
    // don't depend on it.
    DrawMarker(ctrl, dc, ctrl->GetSystemImages(), &g, partialView ? 2 : 1, ctrl->GetSystemImagesTranspColor(),
               GetButtonMenuColor(ctrl, hover, pushed));
}

void TabCtrlStyle_VS2003_base::DrawButtonScrollLeft(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect,
                                                    bool hover, bool pushed, bool canScroll)
{
    DrawButtonFrame(ctrl, dc, rect, hover, pushed);
    const ui::CRect g = GlyphRect(rect, hover, pushed);
    // canScroll changes only the marker, 3 when scrolling is possible and 4 when not. The hover
    // frame is drawn in both cases.
    DrawMarker(ctrl, dc, ctrl->GetSystemImages(), &g, canScroll ? 3 : 4, ctrl->GetSystemImagesTranspColor(),
               GetButtonScrollLeftColor(ctrl, hover, pushed));
}

void TabCtrlStyle_VS2003_base::DrawButtonScrollRight(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect,
                                                     bool hover, bool pushed, bool canScroll)
{
    DrawButtonFrame(ctrl, dc, rect, hover, pushed);
    const ui::CRect g = GlyphRect(rect, hover, pushed);
    // Same scheme as scroll left, with marker 5 when scrolling is possible and 6 when it is not.
    DrawMarker(ctrl, dc, ctrl->GetSystemImages(), &g, canScroll ? 5 : 6, ctrl->GetSystemImagesTranspColor(),
               GetButtonScrollRightColor(ctrl, hover, pushed));
}

// ---- Client ---------------------------------------------------------------------------

std::uint32_t TabCtrlStyle_VS2003_client::GetTabBorderColor(const CSUITabCtrl *) { return Vs03Sys(kVs03Highlight); }

ui::CRect TabCtrlStyle_VS2003_client::GetControlAreaPadding(const CSUITabCtrl *ctrl, IRecalc *)
{
    // The order is left, top, right, bottom. The 2 pixels go on the outer edge and 0 on the edge
    // facing the pages, so the selected tab can reach the page area.
    return Vs03Top(ctrl) ? ui::CRect(5, 2, 5, 0) : ui::CRect(5, 0, 5, 2);
}

ui::CRect TabCtrlStyle_VS2003_client::GetWindowsAreaPadding(const CSUITabCtrl *ctrl, IRecalc *)
{
    if (IsTabStripHidden(ctrl))
        return {2, 2, 2, 2};
    // The side next to the strip gets 3 pixels and the others 2. With the strip hidden no side is
    // special, so all four get 2.
    return Vs03Top(ctrl) ? ui::CRect(2, 3, 2, 2) : ui::CRect(2, 2, 2, 3);
}

void TabCtrlStyle_VS2003_client::DrawControlAreaBack(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect)
{
    const ui::CRect &r = *rect;
    // The fill must come first, since the lines below are painted over it.
    FillSolidRect(dc, rect, GetCtrlAreaBackColor(ctrl));
    // Right and bottom lie just outside the rectangle, so the last row is bottom - 1. The line
    // sits on the edge facing the pages: with top 0 and bottom 24 it is row 23 for a top strip and
    // row 0 for a bottom one.
    const int y = Vs03Top(ctrl) ? r.bottom - 1 : r.top;
    DrawLine(dc, r.left, y, r.right, y, Vs03Sys(kVs03Highlight));
    const std::uint32_t c4 = GetWndsAreaBackColor(ctrl);
    // The side columns are drawn after the highlight line and overwrite its two ends, so the line
    // stops short of the strip's sides.
    DrawLine(dc, r.left, r.top, r.left, r.bottom, c4);
    DrawLine(dc, r.right - 1, r.top, r.right - 1, r.bottom, c4);
}

void TabCtrlStyle_VS2003_client::DrawTabBack(const CSUITabCtrl *ctrl, QPainter *dc, HTAB tab, const ui::CRect *rect,
                                             QRegion *)
{
    const ui::CRect &r = *rect;
    if (tab == ctrl->GetSelectedTab()) {
        // This is the same colour DrawWindowsAreaBack fills the pages with, which makes the
        // selected tab look joined to its page.
        FillSolidRect(dc, rect, GetWndsAreaBackColor(ctrl));
        const std::uint32_t border = GetTabBorderColor(ctrl), text = Vs03Sys(kVs03Text);
        // Only three sides are outlined; the one facing the page stays open. The right side uses
        // the text colour instead of the border colour, giving a raised look.
        if (Vs03Top(ctrl)) {
            DrawLine(dc, r.left, r.bottom - 1, r.left, r.top, border);
            DrawLine(dc, r.left, r.top, r.right, r.top, border);
            DrawLine(dc, r.right - 1, r.top + 1, r.right - 1, r.bottom, text);
        } else {
            DrawLine(dc, r.left, r.top, r.left, r.bottom - 1, border);
            DrawLine(dc, r.left, r.bottom - 1, r.right, r.bottom - 1, border);
            DrawLine(dc, r.right - 1, r.top, r.right - 1, r.bottom - 1, text);
        }
        return;
    }
    const ui::CRect p = ctrl->GetTabPadding();
    // An unselected tab draws just a separator on its right. Normally x is one column past its own
    // rectangle, but the last tab keeps it inside: a tab spanning 10 to 60 uses column 60, or 59
    // if it is last.
    const int x = IsLastTab(ctrl, tab) ? r.right - 1 : r.right;
    // The separator's end points lie one pixel beyond the padded area at each end. With top 0,
    // bottom 20 and padding of 3 above and below, they are 2 and 18.
    DrawLine(dc, x, r.top + p.top - 1, x, r.bottom - p.bottom + 1, Vs03Sys(kVs03Shadow));
}

void TabCtrlStyle_VS2003_client::DrawWindowsAreaBack(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect)
{
    // Without a selected tab there is no page to frame, so the common base style paints the area.
    if (ctrl->GetNumberTabs() == 0 || !ctrl->GetSelectedTab()) {
        TabCtrlStyle_base::DrawWindowsAreaBack(ctrl, dc, rect);
        return;
    }
    FillSolidRect(dc, rect, GetWndsAreaBackColor(ctrl));
    // Passing nullptr is fine for the GetWindowsAreaPadding above, which ignores its IRecalc
    // argument.
    const ui::CRect p = GetWindowsAreaPadding(ctrl, nullptr);
    ui::CRect r = *rect;
    r.DeflateRect(p.left, p.top, p.right, p.bottom);
    // The negative deflate grows the rectangle back by a pixel, putting the border just outside
    // the page. For a top strip, (0, 0, 200, 100) shrinks to (2, 3, 198, 98) and then becomes (1,
    // 2, 199, 99).
    r.DeflateRect(-1);
    // A very small area can collapse after the padding is taken off: a width of 2 leaves left and
    // right both at 1. The border is then skipped, while the background is still filled.
    if (!r.IsRectEmpty())
        DrawRect(dc, r.left, r.top, r.right - 1, r.bottom - 1, GetBorderColor(ctrl));
}

// ---- Client, custom 1 ---------------------------------------------------------------------

void TabCtrlStyle_VS2003_client_custom1::DrawButtonFrame(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect,
                                                         bool hover, bool pushed)
{
    // The qualified name goes straight to the common base, bypassing the VS2003 edge. An
    // unqualified call would re-enter this method without end. The button overrides below rely on
    // the same rule.
    TabCtrlStyle_base::DrawButtonFrame(ctrl, dc, rect, hover, pushed);
}
void TabCtrlStyle_VS2003_client_custom1::DrawButtonClose(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect,
                                                         bool hover, bool pushed)
{
    TabCtrlStyle_base::DrawButtonClose(ctrl, dc, rect, hover, pushed);
}
void TabCtrlStyle_VS2003_client_custom1::DrawButtonMenu(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect,
                                                        bool hover, bool pushed, bool partialView)
{
    TabCtrlStyle_base::DrawButtonMenu(ctrl, dc, rect, hover, pushed, partialView);
}
void TabCtrlStyle_VS2003_client_custom1::DrawButtonScrollLeft(const CSUITabCtrl *ctrl, QPainter *dc,
                                                              const ui::CRect *rect, bool hover, bool pushed,
                                                              bool canScroll)
{
    TabCtrlStyle_base::DrawButtonScrollLeft(ctrl, dc, rect, hover, pushed, canScroll);
}
void TabCtrlStyle_VS2003_client_custom1::DrawButtonScrollRight(const CSUITabCtrl *ctrl, QPainter *dc,
                                                               const ui::CRect *rect, bool hover, bool pushed,
                                                               bool canScroll)
{
    TabCtrlStyle_base::DrawButtonScrollRight(ctrl, dc, rect, hover, pushed, canScroll);
}

// ---- Bars -----------------------------------------------------------------------------

std::uint32_t TabCtrlStyle_VS2003_bars::GetTabBorderColor(const CSUITabCtrl *) { return Vs03Sys(kVs03Text); }

void TabCtrlStyle_VS2003_bars::DrawControlAreaBack(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect)
{
    // For a top strip with rows 0 to 23, row 0 gets the page colour, rows 1 to 20 the strip
    // background, row 21 the dark line and rows 22 and 23 the page colour. A bottom strip mirrors
    // this.
    const ui::CRect &r = *rect;
    const std::uint32_t c4 = GetWndsAreaBackColor(ctrl), back = GetCtrlAreaBackColor(ctrl), text = Vs03Sys(kVs03Text);
    if (Vs03Top(ctrl)) {
        DrawLine(dc, r.left + 1, r.top, r.right - 1, r.top, c4);
        // The bottom of the fill is exclusive, so it ends just above the dark line at bottom - 3.
        const ui::CRect mid(r.left, r.top + 1, r.right, r.bottom - 3);
        FillSolidRect(dc, &mid, back);
        DrawLine(dc, r.left + 1, r.bottom - 3, r.right - 1, r.bottom - 3, text);
        const ui::CRect low(r.left, r.bottom - 2, r.right, r.bottom);
        FillSolidRect(dc, &low, c4);
    } else {
        DrawLine(dc, r.left + 1, r.bottom - 1, r.right - 1, r.bottom - 1, c4);
        // Filling starts at top + 3 because rows top and top + 1 form the page-coloured band and
        // top + 2 holds the dark line.
        const ui::CRect mid(r.left, r.top + 3, r.right, r.bottom - 1);
        FillSolidRect(dc, &mid, back);
        DrawLine(dc, r.left + 1, r.top + 2, r.right - 1, r.top + 2, text);
        const ui::CRect high(r.left, r.top, r.right, r.top + 2);
        FillSolidRect(dc, &high, c4);
    }
    // The fills above span the full width, so the side columns have to be painted last to keep the
    // page colour from top to bottom.
    DrawLine(dc, r.left, r.top, r.left, r.bottom, c4);
    DrawLine(dc, r.right - 1, r.top, r.right - 1, r.bottom, c4);
}

void TabCtrlStyle_VS2003_bars::DrawTabBack(const CSUITabCtrl *ctrl, QPainter *dc, HTAB tab, const ui::CRect *rect,
                                           QRegion *)
{
    const ui::CRect &r = *rect;
    const bool top = Vs03Top(ctrl);
    if (tab == ctrl->GetSelectedTab()) {
        const std::uint32_t border = GetTabBorderColor(ctrl), c4 = GetWndsAreaBackColor(ctrl);
        if (top) {
            // The face leaves out the left, right and outer edges, which the three lines below
            // paint. It runs to the full bottom, so no border separates the tab from the page.
            const ui::CRect face(r.left + 1, r.top + 1, r.right - 1, r.bottom);
            FillSolidRect(dc, &face, c4);
            DrawLine(dc, r.left + 1, r.top, r.right - 1, r.top, border);
            DrawLine(dc, r.right - 1, r.top, r.right - 1, r.bottom, border);
            DrawLine(dc, r.left, r.top, r.left, r.bottom - 1, Vs03Sys(kVs03Highlight));
        } else {
            const ui::CRect face(r.left + 1, r.top, r.right - 1, r.bottom - 1);
            FillSolidRect(dc, &face, c4);
            DrawLine(dc, r.left + 1, r.bottom - 1, r.right - 1, r.bottom - 1, border);
            // This edge is drawn upwards, from the last row to an end point one row above the
            // rectangle.
            DrawLine(dc, r.right - 1, r.bottom - 1, r.right - 1, r.top - 1, border);
            DrawLine(dc, r.left, r.top + 1, r.left, r.bottom, Vs03Sys(kVs03Highlight));
        }
        return;
    }
    const ui::CRect p = ctrl->GetTabPadding();
    // As in the client style, the separator sits one column past the tab, except for the last tab,
    // where it stays inside.
    const int x = IsLastTab(ctrl, tab) ? r.right - 1 : r.right;
    // The separator has the same length in both layouts but sits one pixel lower in a bottom
    // strip. With top 0, bottom 20 and padding of 3 above and below, the end points are 3 and 16
    // for top, 4 and 17 for bottom.
    if (top)
        DrawLine(dc, x, r.top + p.top, x, r.bottom - p.bottom - 1, Vs03Sys(kVs03Shadow));
    else
        DrawLine(dc, x, r.top + p.top + 1, x, r.bottom - p.bottom, Vs03Sys(kVs03Shadow));
}

// ---- Bars, custom 1 -------------------------------------------------------------------

std::uint32_t TabCtrlStyle_VS2003_bars_custom1::GetTabBorderColor(const CSUITabCtrl *) { return Vs03Sys(kVs03Shadow); }

ui::CRect TabCtrlStyle_VS2003_bars_custom1::GetControlAreaPadding(const CSUITabCtrl *ctrl, IRecalc *)
{
    // Tighter than the client style: 4 pixels at the sides, 1 on the outer edge and none towards
    // the pages.
    return Vs03Top(ctrl) ? ui::CRect(4, 1, 4, 0) : ui::CRect(4, 0, 4, 1);
}

ui::CRect TabCtrlStyle_VS2003_bars_custom1::GetWindowsAreaPadding(const CSUITabCtrl *ctrl, IRecalc *)
{
    // A visible strip draws the dividing line itself in DrawControlAreaBack, so the side facing it
    // needs no padding. With the strip hidden, DrawWindowsAreaBack draws a full frame and needs a
    // pixel on all four sides.
    if (IsTabStripHidden(ctrl))
        return {1, 1, 1, 1};
    return Vs03Top(ctrl) ? ui::CRect(1, 0, 1, 1) : ui::CRect(1, 1, 1, 0);
}

void TabCtrlStyle_VS2003_bars_custom1::DrawButtonFrame(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect,
                                                       bool hover, bool pushed)
{
    // As in the client variant, the explicit base name skips the VS2003 drawing and prevents
    // endless self-calls.
    TabCtrlStyle_base::DrawButtonFrame(ctrl, dc, rect, hover, pushed);
}
void TabCtrlStyle_VS2003_bars_custom1::DrawButtonClose(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect,
                                                       bool hover, bool pushed)
{
    TabCtrlStyle_base::DrawButtonClose(ctrl, dc, rect, hover, pushed);
}
void TabCtrlStyle_VS2003_bars_custom1::DrawButtonMenu(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect,
                                                      bool hover, bool pushed, bool partialView)
{
    TabCtrlStyle_base::DrawButtonMenu(ctrl, dc, rect, hover, pushed, partialView);
}
void TabCtrlStyle_VS2003_bars_custom1::DrawButtonScrollLeft(const CSUITabCtrl *ctrl, QPainter *dc,
                                                            const ui::CRect *rect, bool hover, bool pushed,
                                                            bool canScroll)
{
    TabCtrlStyle_base::DrawButtonScrollLeft(ctrl, dc, rect, hover, pushed, canScroll);
}
void TabCtrlStyle_VS2003_bars_custom1::DrawButtonScrollRight(const CSUITabCtrl *ctrl, QPainter *dc,
                                                             const ui::CRect *rect, bool hover, bool pushed,
                                                             bool canScroll)
{
    TabCtrlStyle_base::DrawButtonScrollRight(ctrl, dc, rect, hover, pushed, canScroll);
}

void TabCtrlStyle_VS2003_bars_custom1::DrawControlAreaBack(const CSUITabCtrl *ctrl, QPainter *dc,
                                                           const ui::CRect *rect)
{
    const ui::CRect &r = *rect;
    const std::uint32_t border = GetTabBorderColor(ctrl);
    if (Vs03Top(ctrl)) {
        // The fill stops one row short, leaving the row facing the pages for the border line. With
        // rows 0 to 23 in a top strip, the fill covers 0 to 22 and the line takes row 23.
        const ui::CRect fill(r.left, r.top, r.right, r.bottom - 1);
        FillSolidRect(dc, &fill, GetCtrlAreaBackColor(ctrl));
        DrawLine(dc, r.left, r.bottom - 1, r.right, r.bottom - 1, border);
    } else {
        DrawLine(dc, r.left, r.top, r.right, r.top, border);
        const ui::CRect fill(r.left, r.top + 1, r.right, r.bottom);
        FillSolidRect(dc, &fill, GetCtrlAreaBackColor(ctrl));
    }
}

void TabCtrlStyle_VS2003_bars_custom1::DrawWindowsAreaBack(const CSUITabCtrl *ctrl, QPainter *dc,
                                                           const ui::CRect *rect)
{
    // As in the client style, an area with no selected tab is left to the common base.
    if (ctrl->GetNumberTabs() == 0 || !ctrl->GetSelectedTab()) {
        TabCtrlStyle_base::DrawWindowsAreaBack(ctrl, dc, rect);
        return;
    }
    const ui::CRect &r = *rect;
    const std::uint32_t border = GetTabBorderColor(ctrl);
    // When a tab is selected, only the frame is drawn here and the interior is not filled. A
    // hidden strip supplies no dividing line, so the frame must be closed on all four sides.
    if (IsTabStripHidden(ctrl)) {
        DrawRect(dc, r.left, r.top, r.right - 1, r.bottom - 1, border);
    } else {
        // The side towards the tabs can stay open because the strip's own line runs there. Both
        // take their colour from GetTabBorderColor, so the pieces match.
        DrawFrameOpenTowardsTabs(dc, rect, Vs03Top(ctrl), border);
    }
}
