// The VS2019 tab looks: flat light, dark and blue palettes (see
// TabCtrlStylesVS.h).
#include <QCL_SoftwareUI/TabCtrlStyle.h>

#include <QPainter>

namespace {

// Two painting bases, one for client tabs and one for bars, hold the drawing steps and ask
// overridable getters for their colours, so the light and dark palettes mostly supply values. The
// blue palettes also replace some drawing, because their resting tabs are boxes of their own
// rather than bare text. Text colour goes through one shared lookup by tab state, and the bars
// reuse the client base's static tests for passive and hot. The control area is the ground the
// tabs are painted on, so tab painting leaves parts of it showing.
constexpr std::uint32_t Vs19Rgb(int r, int g, int b)
{
    return static_cast<std::uint32_t>(r) | (static_cast<std::uint32_t>(g) << 8) | (static_cast<std::uint32_t>(b) << 16);
}
// Zero works as black because the colours are packed with one byte per component and nothing above
// them.
constexpr std::uint32_t kVs19White = Vs19Rgb(255, 255, 255), kVs19Black = 0;
bool Vs19Top(const CSUITabCtrl *ctrl) { return ctrl->GetLayout() == CSUITabCtrl::LayoutTop; }

// Tab text of one palette.
struct Vs19Text {
    // The tables below are filled by position, so reordering these fields silently swaps colours
    // in the six palettes.
    std::uint32_t disabled, selected, selectedPassive, hot, other;
};
// The first match decides: disabled beats selected, and selected beats hot. IsHot is false while a
// tab is pushed, so a pressed but unselected tab falls through to the last colour.
std::uint32_t Vs19TextOf(const Vs19Text &t, const CSUITabCtrl *ctrl, CSUITabCtrl::HTAB tab)
{
    if (ctrl->IsTabDisabled(tab))
        return t.disabled;
    if (tab == ctrl->GetSelectedTab())
        return TabCtrlStyle_VS2019_client_base::IsPassive(ctrl) ? t.selectedPassive : t.selected;
    if (TabCtrlStyle_VS2019_client_base::IsHot(ctrl, tab))
        return t.hot;
    return t.other;
}

// A passive selection uses the same grey as disabled text here, since its background turns pale
// and white would be hard to read.
const Vs19Text kVs19ClientLightText = {Vs19Rgb(109, 109, 109), kVs19White, Vs19Rgb(109, 109, 109), kVs19White,
                                       kVs19Black};
// White serves each enabled state, because the dark palette's tab backgrounds are dark or strongly
// coloured throughout.
const Vs19Text kVs19ClientDarkText = {Vs19Rgb(160, 160, 160), kVs19White, kVs19White, kVs19White, kVs19White};
// Selected and hot tabs have light faces in this palette and take dark text, while resting boxes
// are dark blue and take white.
const Vs19Text kVs19ClientBlueText = {Vs19Rgb(197, 203, 224), Vs19Rgb(30, 30, 30), Vs19Rgb(1, 36, 96),
                                      Vs19Rgb(33, 52, 73), kVs19White};
// Bars mark the selected tab mainly by a blue text colour, as its background differs little from
// the area.
const Vs19Text kVs19BarLightText = {Vs19Rgb(109, 109, 109), Vs19Rgb(14, 112, 192), Vs19Rgb(109, 109, 109),
                                    Vs19Rgb(30, 30, 30), Vs19Rgb(68, 68, 68)};
const Vs19Text kVs19BarDarkText = {Vs19Rgb(160, 160, 160), Vs19Rgb(14, 151, 221), Vs19Rgb(160, 160, 160),
                                   Vs19Rgb(85, 170, 255), Vs19Rgb(208, 208, 208)};
// The hot and selected texts match because both sit on pale faces. Only the resting boxes are dark
// enough for pale text.
const Vs19Text kVs19BarBlueText = {Vs19Rgb(197, 203, 224), Vs19Rgb(30, 30, 30), Vs19Rgb(80, 80, 80),
                                   Vs19Rgb(30, 30, 30), Vs19Rgb(217, 225, 250)};

// Shared by the client and bar palettes of the same theme, so a change here affects both.
constexpr std::uint32_t kVs19LightArea = Vs19Rgb(238, 238, 242), kVs19DarkArea = Vs19Rgb(45, 45, 48),
                        kVs19BlueArea = Vs19Rgb(93, 107, 153);

// The close button follows the menu button while a tab is selected.
std::uint32_t Vs19Close(const CSUITabCtrl *ctrl, std::uint32_t menu, std::uint32_t idle)
{
    // The caller has already computed the menu colour with hover and pushed, so both states are
    // ignored once nothing is selected.
    return ctrl->GetSelectedTab() ? menu : idle;
}

} // namespace

// ---- Client line --------------------------------------------------------------------------

bool TabCtrlStyle_VS2019_client_base::IsPassive(const CSUITabCtrl *ctrl)
{
    // A control that doesn't watch activity never counts as passive, so its selected tab keeps the
    // active colours.
    return ctrl->IsWatchCtrlActivity() && !ctrl->IsActive();
}

bool TabCtrlStyle_VS2019_client_base::IsHot(const CSUITabCtrl *ctrl, HTAB tab)
{
    // The null test comes first because the tab under the cursor may be none as well, and two
    // nulls would compare equal. While a tab is pushed, no tab is hot, including the pushed one.
    return tab && tab == ctrl->GetTabUnderCursor() && !ctrl->GetPushedTab() && !ctrl->IsTabDisabled(tab);
}

// By default this equals the area colour, so the fill behind a hovered button can't be seen.
// Palettes that want a visible highlight override it.
std::uint32_t TabCtrlStyle_VS2019_client_base::GetButtonFrameHighlightBackColor(const CSUITabCtrl *ctrl)
{
    return GetCtrlAreaBackColor(ctrl);
}

std::uint32_t TabCtrlStyle_VS2019_client_base::GetTabSelectedBackColor(const CSUITabCtrl *ctrl)
{
    // Painting code asks for this colour and leaves the choice to the passive test. The button
    // frame and the band need a definite state and call the two specific getters directly.
    return IsPassive(ctrl) ? GetTabSelectedPassiveBackColor(ctrl) : GetTabSelectedActiveBackColor(ctrl);
}

ui::CRect TabCtrlStyle_VS2019_client_base::GetControlAreaPadding(const CSUITabCtrl *ctrl, IRecalc *)
{
    // The 2 pixels on the windows side make room for the band that DrawControlAreaBack paints
    // there. Change both together.
    return Vs19Top(ctrl) ? ui::CRect(1, 0, 1, 2) : ui::CRect(1, 2, 1, 0);
}

ui::CRect TabCtrlStyle_VS2019_client_base::GetWindowsAreaPadding(const CSUITabCtrl *ctrl, IRecalc *)
{
    // No padding on the side facing the tabs, which matches the frame left open there by
    // DrawWindowsAreaBack.
    return Vs19Top(ctrl) ? ui::CRect(1, 0, 1, 1) : ui::CRect(1, 1, 1, 0);
}

// Selected is tested first, so hovering doesn't change a selected tab. A resting or disabled
// unselected tab paints nothing and shows the area behind it.
void TabCtrlStyle_VS2019_client_base::DrawTabBack(const CSUITabCtrl *ctrl, QPainter *dc, HTAB tab,
                                                  const ui::CRect *rect, QRegion *)
{
    if (tab == ctrl->GetSelectedTab()) {
        FillSolidRect(dc, rect, GetTabSelectedBackColor(ctrl));
    } else if (IsHot(ctrl, tab)) {
        FillSolidRect(dc, rect, GetTabHighlightedBackColor(ctrl));
        // The last row before the windows area is painted back in the area colour, so a hot tab
        // stays visibly detached from the band while the selected tab runs down to it. For a top
        // layout with bottom at 22 that is row 21.
        const int y = Vs19Top(ctrl) ? rect->bottom - 1 : rect->top;
        DrawLine(dc, rect->left, y, rect->right, y, GetCtrlAreaBackColor(ctrl));
    }
}

void TabCtrlStyle_VS2019_client_base::DrawTabContext(const CSUITabCtrl *ctrl, QPainter *dc, HTAB tab,
                                                     const ui::CRect *rect, QRegion *rgn)
{
    ui::CRect r = *rect;
    // The selected tab's content moves one pixel towards the windows area: down for top tabs, up
    // for bottom ones. The shift is made on a copy because the caller's rectangle is const.
    if (tab == ctrl->GetSelectedTab())
        r.OffsetRect(0, Vs19Top(ctrl) ? 1 : -1);
    TabCtrlStyle_base::DrawTabContext(ctrl, dc, tab, &r, rgn);
}

void TabCtrlStyle_VS2019_client_base::DrawButtonFrame(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect,
                                                      bool hover, bool pushed)
{
    // Exactly one of the two states gives the highlight, for example a button pressed with the
    // cursor dragged off it. Both together give the active colour, and neither leaves the area
    // untouched.
    if (hover != pushed)
        FillSolidRect(dc, rect, GetButtonFrameHighlightBackColor(ctrl));
    else if (hover && pushed)
        FillSolidRect(dc, rect, GetTabSelectedActiveBackColor(ctrl));
}

void TabCtrlStyle_VS2019_client_base::DrawControlAreaBack(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect)
{
    FillSolidRect(dc, rect, GetCtrlAreaBackColor(ctrl));
    // The padding is asked for again so that a style overriding it also moves the band. The
    // implementations here ignore the second argument, which is why null is enough.
    const ui::CRect p = GetControlAreaPadding(ctrl, nullptr);
    const bool top = Vs19Top(ctrl);
    // A strip 2 pixels high along the windows side, inset by the side padding. With a width of 200
    // and padding 1 it covers columns 1 to 198, and with padding 0 the full width.
    const ui::CRect band(rect->left + p.left, top ? rect->bottom - 2 : rect->top, rect->right - p.right,
                         top ? rect->bottom : rect->top + 2);
    // With no selection the band takes the passive colour, even in an active control.
    const bool active = ctrl->GetSelectedTab() && !IsPassive(ctrl);
    FillSolidRect(dc, &band, active ? GetTabSelectedActiveBackColor(ctrl) : GetTabSelectedPassiveBackColor(ctrl));
}

void TabCtrlStyle_VS2019_client_base::DrawWindowsAreaBack(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect)
{
    const bool top = Vs19Top(ctrl);
    // The inside is filled only when no window is selected to cover it. The frame below is drawn
    // in either case.
    if (ctrl->GetNumberTabs() == 0 || !ctrl->GetSelectedTab()) {
        ui::CRect inner = *rect;
        // One pixel is left free on the three framed sides. The side facing the tabs isn't inset,
        // since the frame has no line there.
        inner.DeflateRect(1, top ? 0 : 1, 1, top ? 1 : 0);
        FillSolidRect(dc, &inner, GetEmptyWndsAreaBackColor(ctrl));
    }
    // The frame uses the passive colour even when the control is active. Only the selected tab and
    // the band show activity.
    DrawFrameOpenTowardsTabs(dc, rect, top, GetTabSelectedPassiveBackColor(ctrl));
}

// ---- Client palettes ------------------------------------------------------------------------

std::uint32_t TabCtrlStyle_VS2019_client_light::GetCtrlAreaBackColor(const CSUITabCtrl *) { return kVs19LightArea; }
std::uint32_t TabCtrlStyle_VS2019_client_light::GetTabHighlightedBackColor(const CSUITabCtrl *)
{
    return Vs19Rgb(28, 151, 234);
}
std::uint32_t TabCtrlStyle_VS2019_client_light::GetTabSelectedActiveBackColor(const CSUITabCtrl *)
{
    return Vs19Rgb(0, 122, 204);
}
std::uint32_t TabCtrlStyle_VS2019_client_light::GetTabSelectedPassiveBackColor(const CSUITabCtrl *)
{
    return Vs19Rgb(204, 206, 219);
}
std::uint32_t TabCtrlStyle_VS2019_client_light::GetButtonFrameHighlightBackColor(const CSUITabCtrl *)
{
    return Vs19Rgb(201, 222, 245);
}
std::uint32_t TabCtrlStyle_VS2019_client_light::GetTabTextColor(const CSUITabCtrl *ctrl, HTAB tab)
{
    return Vs19TextOf(kVs19ClientLightText, ctrl, tab);
}
std::uint32_t TabCtrlStyle_VS2019_client_light::GetButtonMenuColor(const CSUITabCtrl *ctrl, bool hover, bool pushed)
{
    // The glyph follows the fill in DrawButtonFrame: grey with no fill, the accent colour on the
    // pale highlight, and white once hover and pushed together fill the frame with that same
    // accent. Using the accent there would make the glyph vanish.
    if (!hover && !pushed)
        return Vs19Rgb(113, 113, 113);
    return hover && pushed ? kVs19White : GetTabSelectedActiveBackColor(ctrl);
}
std::uint32_t TabCtrlStyle_VS2019_client_light::GetButtonCloseColor(const CSUITabCtrl *ctrl, bool hover, bool pushed)
{
    // The grey here is lighter than the menu glyph's resting grey, so the close button looks
    // unavailable when there is no tab to close.
    return Vs19Close(ctrl, GetButtonMenuColor(ctrl, hover, pushed), Vs19Rgb(160, 160, 160));
}

ui::CRect TabCtrlStyle_VS2019_client_light_custom1::GetControlAreaPadding(const CSUITabCtrl *ctrl, IRecalc *)
{
    // Without side padding the coloured band runs from edge to edge. The 2 pixels for its height
    // must stay.
    return Vs19Top(ctrl) ? ui::CRect(0, 0, 0, 2) : ui::CRect(0, 2, 0, 0);
}

std::uint32_t TabCtrlStyle_VS2019_client_dark::GetCtrlAreaBackColor(const CSUITabCtrl *) { return kVs19DarkArea; }
std::uint32_t TabCtrlStyle_VS2019_client_dark::GetTabHighlightedBackColor(const CSUITabCtrl *)
{
    return Vs19Rgb(28, 151, 234);
}
std::uint32_t TabCtrlStyle_VS2019_client_dark::GetTabSelectedActiveBackColor(const CSUITabCtrl *)
{
    return Vs19Rgb(0, 122, 204);
}
std::uint32_t TabCtrlStyle_VS2019_client_dark::GetTabSelectedPassiveBackColor(const CSUITabCtrl *)
{
    return Vs19Rgb(63, 63, 70);
}
std::uint32_t TabCtrlStyle_VS2019_client_dark::GetButtonFrameHighlightBackColor(const CSUITabCtrl *)
{
    // Only slightly lighter than the dark area, so the accent-coloured glyph carries most of the
    // hover effect.
    return Vs19Rgb(62, 62, 64);
}
std::uint32_t TabCtrlStyle_VS2019_client_dark::GetTabTextColor(const CSUITabCtrl *ctrl, HTAB tab)
{
    return Vs19TextOf(kVs19ClientDarkText, ctrl, tab);
}
std::uint32_t TabCtrlStyle_VS2019_client_dark::GetButtonMenuColor(const CSUITabCtrl *ctrl, bool hover, bool pushed)
{
    // Same three steps as in the light palette, with a near-white resting glyph to stand out on
    // the dark area.
    if (!hover && !pushed)
        return Vs19Rgb(241, 241, 241);
    return hover && pushed ? kVs19White : GetTabSelectedActiveBackColor(ctrl);
}
std::uint32_t TabCtrlStyle_VS2019_client_dark::GetButtonCloseColor(const CSUITabCtrl *ctrl, bool hover, bool pushed)
{
    return Vs19Close(ctrl, GetButtonMenuColor(ctrl, hover, pushed), Vs19Rgb(160, 160, 160));
}

std::uint32_t TabCtrlStyle_VS2019_client_blue::GetCtrlAreaBackColor(const CSUITabCtrl *) { return kVs19BlueArea; }
std::uint32_t TabCtrlStyle_VS2019_client_blue::GetTabHighlightedBackColor(const CSUITabCtrl *)
{
    return Vs19Rgb(187, 198, 241);
}
std::uint32_t TabCtrlStyle_VS2019_client_blue::GetTabSelectedActiveBackColor(const CSUITabCtrl *)
{
    // The selected tab is a warm yellow here, and the same value colours the band and a button
    // that is both hovered and pushed.
    return Vs19Rgb(245, 204, 132);
}
std::uint32_t TabCtrlStyle_VS2019_client_blue::GetTabSelectedPassiveBackColor(const CSUITabCtrl *)
{
    return Vs19Rgb(204, 213, 240);
}
std::uint32_t TabCtrlStyle_VS2019_client_blue::GetTabTextColor(const CSUITabCtrl *ctrl, HTAB tab)
{
    return Vs19TextOf(kVs19ClientBlueText, ctrl, tab);
}
std::uint32_t TabCtrlStyle_VS2019_client_blue::GetButtonMenuColor(const CSUITabCtrl *, bool hover, bool pushed)
{
    // Hover and pushed look alike for the glyph. In this palette the frame highlight isn't
    // overridden here, so a plain hover shows through the glyph turning white.
    return hover || pushed ? kVs19White : Vs19Rgb(217, 224, 248);
}
std::uint32_t TabCtrlStyle_VS2019_client_blue::GetButtonCloseColor(const CSUITabCtrl *ctrl, bool hover, bool pushed)
{
    return Vs19Close(ctrl, GetButtonMenuColor(ctrl, hover, pushed), Vs19Rgb(197, 203, 224));
}
std::uint32_t TabCtrlStyle_VS2019_client_blue::GetBorderColor(const CSUITabCtrl *) { return kVs19BlueArea; }
// Needed only because DrawTabBack below gives resting tabs a face, which the base doesn't do.
std::uint32_t TabCtrlStyle_VS2019_client_blue::GetTabNormalBackColor(const CSUITabCtrl *) { return Vs19Rgb(59, 79, 129); }
ui::CRect TabCtrlStyle_VS2019_client_blue::GetControlAreaPadding(const CSUITabCtrl *ctrl, IRecalc *)
{
    return Vs19Top(ctrl) ? ui::CRect(0, 0, 0, 2) : ui::CRect(0, 2, 0, 0);
}

// Each tab gets a filled box, including resting and disabled ones. The selected tab goes to the
// base version, which picks the active or passive colour and adds no outline.
void TabCtrlStyle_VS2019_client_blue::DrawTabBack(const CSUITabCtrl *ctrl, QPainter *dc, HTAB tab,
                                                  const ui::CRect *rect, QRegion *rgn)
{
    if (tab == ctrl->GetSelectedTab()) {
        TabCtrlStyle_VS2019_client_base::DrawTabBack(ctrl, dc, tab, rect, rgn);
        return;
    }
    FillSolidRect(dc, rect, IsHot(ctrl, tab) ? GetTabHighlightedBackColor(ctrl) : GetTabNormalBackColor(ctrl));
    // Drawn after the fill, the outline in the area colour eats one pixel off each side of the
    // box. Neighbouring boxes therefore look separated without any change to their rectangles.
    DrawRect(dc, rect, GetCtrlAreaBackColor(ctrl));
}

void TabCtrlStyle_VS2019_client_blue::DrawWindowsAreaBack(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect)
{
    // No frame is drawn in this palette, so the fill covers the whole rectangle without the inset
    // used by the base. With a tab selected nothing is painted.
    if (!ctrl->GetSelectedTab())
        FillSolidRect(dc, rect, GetEmptyWndsAreaBackColor(ctrl));
}

// ---- Bar line -----------------------------------------------------------------------------

std::uint32_t TabCtrlStyle_VS2019_bars_base::GetButtonFrameBackColorA(const CSUITabCtrl *ctrl)
{
    // Colour for a button that is hovered or pushed but not both. The default blends into the
    // area, so a palette must override it to get a visible frame.
    return GetCtrlAreaBackColor(ctrl);
}
std::uint32_t TabCtrlStyle_VS2019_bars_base::GetButtonFrameBackColorB(const CSUITabCtrl *ctrl)
{
    // Colour for a button hovered and pushed at once, with the same invisible default.
    return GetCtrlAreaBackColor(ctrl);
}

bool TabCtrlStyle_VS2019_bars_base::HasTabImages(const CSUITabCtrl *ctrl)
{
    // Both pointers start as null so that the checks below stay valid for an image that is not
    // supplied.
    const QImage *normal = nullptr, *disabled = nullptr;
    ctrl->GetImages(&normal, &disabled);
    // One usable image of either kind is enough. A QImage that exists but holds no data counts as
    // absent.
    return (normal && !normal->isNull()) || (disabled && !disabled->isNull());
}

ui::CRect TabCtrlStyle_VS2019_bars_base::GetWindowsAreaPadding(const CSUITabCtrl *ctrl, IRecalc *)
{
    return Vs19Top(ctrl) ? ui::CRect(1, 0, 1, 1) : ui::CRect(1, 1, 1, 0);
}

ui::CRect TabCtrlStyle_VS2019_bars_base::GetTabPadding(const CSUITabCtrl *ctrl, IRecalc *)
{
    // With images the vertical padding drops from 4 to 3 on each side, leaving the tab 2 pixels
    // less padding in height to offset the image.
    return HasTabImages(ctrl) ? ui::CRect(6, 3, 5, 3) : ui::CRect(6, 4, 5, 4);
}

// The selected tab reaches beyond its rectangle, so the windows area has to be painted before it
// or its frame would cover the overlap. Resting tabs paint nothing.
void TabCtrlStyle_VS2019_bars_base::DrawTabBack(const CSUITabCtrl *ctrl, QPainter *dc, HTAB tab, const ui::CRect *rect,
                                                QRegion *)
{
    const bool top = Vs19Top(ctrl);
    ui::CRect r = *rect;
    if (tab == ctrl->GetSelectedTab()) {
        // Reaches one pixel into the windows area, over its frame.
        if (top)
            r.bottom += 1;
        else
            r.top -= 1;
        FillSolidRect(dc, &r, GetTabSelectedBackColor(ctrl));
        // The negated flag opens the frame on the opposite side from the windows area's own frame,
        // so tab and area join without a line. For a top tab with bottom at 22, the fill reaches
        // 23 and hides the border there.
        DrawFrameOpenTowardsTabs(dc, &r, !top, GetTabBorderColor(ctrl));
    } else if (TabCtrlStyle_VS2019_client_base::IsHot(ctrl, tab)) {
        // A hot tab stops one pixel short on the windows side, where DrawControlAreaBack puts the
        // border line, so the line stays unbroken under it.
        if (top)
            r.bottom -= 1;
        else
            r.top += 1;
        FillSolidRect(dc, &r, GetTabHighlightedBackColor(ctrl));
    }
}

void TabCtrlStyle_VS2019_bars_base::DrawButtonFrame(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect,
                                                    bool hover, bool pushed)
{
    // Same scheme as the client buttons: one state gives colour A, both give B, and neither paints
    // nothing.
    if (hover != pushed)
        FillSolidRect(dc, rect, GetButtonFrameBackColorA(ctrl));
    else if (hover && pushed)
        FillSolidRect(dc, rect, GetButtonFrameBackColorB(ctrl));
}

void TabCtrlStyle_VS2019_bars_base::DrawControlAreaBack(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect)
{
    FillSolidRect(dc, rect, GetCtrlAreaBackColor(ctrl));
    // The border line lies on the last row facing the windows area. The selected tab later covers
    // its part of it, so this background must be drawn before the tabs.
    const int y = Vs19Top(ctrl) ? rect->bottom - 1 : rect->top;
    DrawLine(dc, rect->left, y, rect->right, y, GetTabBorderColor(ctrl));
}

void TabCtrlStyle_VS2019_bars_base::DrawWindowsAreaBack(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect)
{
    const bool top = Vs19Top(ctrl);
    // As in the client base, the inside is filled only without a selection, inset on the framed
    // sides so that fill and frame don't overlap.
    if (ctrl->GetNumberTabs() == 0 || !ctrl->GetSelectedTab()) {
        ui::CRect inner = *rect;
        inner.DeflateRect(1, top ? 0 : 1, 1, top ? 1 : 0);
        FillSolidRect(dc, &inner, GetEmptyWndsAreaBackColor(ctrl));
    }
    DrawFrameOpenTowardsTabs(dc, rect, top, GetTabBorderColor(ctrl));
}

// ---- Bar palettes ---------------------------------------------------------------------------

std::uint32_t TabCtrlStyle_VS2019_bars_light::GetCtrlAreaBackColor(const CSUITabCtrl *) { return kVs19LightArea; }
// One colour serves the line under the tabs, the selected tab's outline and the windows frame, so
// they connect without a visible break.
std::uint32_t TabCtrlStyle_VS2019_bars_light::GetTabBorderColor(const CSUITabCtrl *) { return Vs19Rgb(204, 206, 219); }
std::uint32_t TabCtrlStyle_VS2019_bars_light::GetTabSelectedBackColor(const CSUITabCtrl *)
{
    return Vs19Rgb(245, 245, 245);
}
std::uint32_t TabCtrlStyle_VS2019_bars_light::GetTabHighlightedBackColor(const CSUITabCtrl *)
{
    return Vs19Rgb(201, 222, 245);
}
std::uint32_t TabCtrlStyle_VS2019_bars_light::GetButtonFrameBackColorA(const CSUITabCtrl *)
{
    return Vs19Rgb(201, 222, 245);
}
std::uint32_t TabCtrlStyle_VS2019_bars_light::GetButtonFrameBackColorB(const CSUITabCtrl *)
{
    // A stronger blue than colour A, so pressing a hovered button gives a visible second step.
    return Vs19Rgb(159, 200, 244);
}
std::uint32_t TabCtrlStyle_VS2019_bars_light::GetTabTextColor(const CSUITabCtrl *ctrl, HTAB tab)
{
    return Vs19TextOf(kVs19BarLightText, ctrl, tab);
}
std::uint32_t TabCtrlStyle_VS2019_bars_light::GetButtonMenuColor(const CSUITabCtrl *, bool hover, bool pushed)
{
    // The glyph has just two states, because the press is already shown by the darker frame colour
    // behind it.
    return hover || pushed ? Vs19Rgb(0, 122, 204) : Vs19Rgb(113, 113, 113);
}
std::uint32_t TabCtrlStyle_VS2019_bars_light::GetButtonCloseColor(const CSUITabCtrl *ctrl, bool hover, bool pushed)
{
    return Vs19Close(ctrl, GetButtonMenuColor(ctrl, hover, pushed), Vs19Rgb(160, 160, 160));
}

std::uint32_t TabCtrlStyle_VS2019_bars_dark::GetCtrlAreaBackColor(const CSUITabCtrl *) { return kVs19DarkArea; }
std::uint32_t TabCtrlStyle_VS2019_bars_dark::GetTabBorderColor(const CSUITabCtrl *) { return Vs19Rgb(63, 63, 70); }
// Darker than the surrounding area, so the selected tab looks sunken into the window below, while
// the hot colour is lighter than the area.
std::uint32_t TabCtrlStyle_VS2019_bars_dark::GetTabSelectedBackColor(const CSUITabCtrl *) { return Vs19Rgb(37, 37, 38); }
std::uint32_t TabCtrlStyle_VS2019_bars_dark::GetTabHighlightedBackColor(const CSUITabCtrl *)
{
    return Vs19Rgb(62, 62, 64);
}
std::uint32_t TabCtrlStyle_VS2019_bars_dark::GetButtonFrameBackColorA(const CSUITabCtrl *) { return Vs19Rgb(62, 62, 64); }
std::uint32_t TabCtrlStyle_VS2019_bars_dark::GetButtonFrameBackColorB(const CSUITabCtrl *) { return Vs19Rgb(79, 79, 81); }
std::uint32_t TabCtrlStyle_VS2019_bars_dark::GetTabTextColor(const CSUITabCtrl *ctrl, HTAB tab)
{
    return Vs19TextOf(kVs19BarDarkText, ctrl, tab);
}
std::uint32_t TabCtrlStyle_VS2019_bars_dark::GetButtonMenuColor(const CSUITabCtrl *, bool hover, bool pushed)
{
    // Brightens to the same blue that marks selected text in the dark bar table.
    return hover || pushed ? Vs19Rgb(14, 151, 221) : Vs19Rgb(208, 208, 208);
}
std::uint32_t TabCtrlStyle_VS2019_bars_dark::GetButtonCloseColor(const CSUITabCtrl *ctrl, bool hover, bool pushed)
{
    // With no selection the glyph dims to the grey also used for disabled text.
    return Vs19Close(ctrl, GetButtonMenuColor(ctrl, hover, pushed), Vs19Rgb(160, 160, 160));
}

std::uint32_t TabCtrlStyle_VS2019_bars_blue::GetCtrlAreaBackColor(const CSUITabCtrl *) { return kVs19BlueArea; }
std::uint32_t TabCtrlStyle_VS2019_bars_blue::GetTabSelectedBackColor(const CSUITabCtrl *)
{
    return Vs19Rgb(247, 249, 254);
}
std::uint32_t TabCtrlStyle_VS2019_bars_blue::GetTabHighlightedBackColor(const CSUITabCtrl *)
{
    return Vs19Rgb(187, 198, 241);
}
std::uint32_t TabCtrlStyle_VS2019_bars_blue::GetButtonFrameBackColorA(const CSUITabCtrl *ctrl)
{
    // Both frame colours equal the area in this palette, so button feedback comes only from the
    // glyph turning white in GetButtonMenuColor.
    return GetCtrlAreaBackColor(ctrl);
}
std::uint32_t TabCtrlStyle_VS2019_bars_blue::GetButtonFrameBackColorB(const CSUITabCtrl *ctrl)
{
    return GetCtrlAreaBackColor(ctrl);
}
std::uint32_t TabCtrlStyle_VS2019_bars_blue::GetTabTextColor(const CSUITabCtrl *ctrl, HTAB tab)
{
    return Vs19TextOf(kVs19BarBlueText, ctrl, tab);
}
std::uint32_t TabCtrlStyle_VS2019_bars_blue::GetButtonMenuColor(const CSUITabCtrl *, bool hover, bool pushed)
{
    return hover || pushed ? kVs19White : Vs19Rgb(217, 224, 248);
}
std::uint32_t TabCtrlStyle_VS2019_bars_blue::GetButtonCloseColor(const CSUITabCtrl *ctrl, bool hover, bool pushed)
{
    return Vs19Close(ctrl, GetButtonMenuColor(ctrl, hover, pushed), Vs19Rgb(197, 203, 224));
}
std::uint32_t TabCtrlStyle_VS2019_bars_blue::GetBorderColor(const CSUITabCtrl *) { return kVs19BlueArea; }
// Face of a resting or disabled tab. It is darker than the area, so the box stands out without an
// outline.
std::uint32_t TabCtrlStyle_VS2019_bars_blue::GetTabNormalBackColor(const CSUITabCtrl *) { return Vs19Rgb(64, 86, 141); }

// With images the padding is symmetric. Without them the spare pixel goes to the outer side,
// giving 4 and 3 for top tabs and 3 and 4 for bottom ones, a total of 7 either way.
ui::CRect TabCtrlStyle_VS2019_bars_blue::GetTabPadding(const CSUITabCtrl *ctrl, IRecalc *)
{
    if (HasTabImages(ctrl))
        return {6, 3, 5, 3};
    return Vs19Top(ctrl) ? ui::CRect(6, 4, 5, 3) : ui::CRect(6, 3, 5, 4);
}

// Leaves out the border line drawn by the base, since the boxes in this palette have no frame to
// connect it to.
void TabCtrlStyle_VS2019_bars_blue::DrawControlAreaBack(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect)
{
    FillSolidRect(dc, rect, GetCtrlAreaBackColor(ctrl));
}

void TabCtrlStyle_VS2019_bars_blue::DrawWindowsAreaBack(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect)
{
    // There is no frame to spare, so the fill covers the full rectangle, and a selected tab means
    // nothing is painted.
    if (!ctrl->GetSelectedTab())
        FillSolidRect(dc, rect, GetEmptyWndsAreaBackColor(ctrl));
}

// Differs from the base in giving unselected tabs a box too and in never painting outside the
// tab's rectangle. The gap is cut from a copy, so the control's layout is unaffected.
void TabCtrlStyle_VS2019_bars_blue::DrawTabBack(const CSUITabCtrl *ctrl, QPainter *dc, HTAB tab, const ui::CRect *rect,
                                                QRegion *)
{
    ui::CRect r = *rect;
    const int n = ctrl->GetNumberTabs();
    // Each inner edge gives up one pixel and the outer ends stay flush. With three tabs the first
    // loses its right column, the middle one a column on both sides and the last its left, so two
    // neighbours end up 2 pixels apart. A single tab keeps its full width.
    if (n >= 2) {
        // A 2-pixel gap between neighbouring boxes.
        if (ctrl->GetTabHandleByIndex(0) != tab)
            r.left += 1;
        if (!IsLastTab(ctrl, tab))
            r.right -= 1;
    }
    // The selected box keeps its full height and so touches the windows area. It has already been
    // narrowed for the gap.
    if (tab == ctrl->GetSelectedTab()) {
        FillSolidRect(dc, &r, GetTabSelectedBackColor(ctrl));
        return;
    }
    // Other boxes lose one row at the top and one at the bottom, which makes them look smaller
    // than the selected tab and keeps them off the windows area.
    r.top += 1;
    r.bottom -= 1;
    FillSolidRect(dc, &r, TabCtrlStyle_VS2019_client_base::IsHot(ctrl, tab) ? GetTabHighlightedBackColor(ctrl)
                                                                             : GetTabNormalBackColor(ctrl));
}
