// The alternative tab looks that CSUITabCtrlComplex carries for callers.
// Included by TabCtrlStyle.h (include that header, not this one).
//
// VS2003: flat looks in system colours. Client styles frame the windows area
// and join a light selected tab to it; bar styles outline the selected tab in
// dark lines. In these styles "dark" is 55 % shadow and 45 % black, and the
// windows-area colour is the button face.
#pragma once

// Supplies the interchangeable tab looks as overrides of the drawing, colour and size methods of
// TabCtrlStyle_base, which must be completely defined before this point. A family base holds the
// geometry and painting its looks share, and asks virtual colour getters for what it paints with.
// A palette class below it mostly just answers those getters, while a custom1 or custom2 class
// varies an existing look. The size answers and the painting belong together: padding reserves the
// pixels that a frame or band is later painted into, so change both at once. No class here
// declares a field, so the state behind an answer comes from the arguments.
class PLEXA_API TabCtrlStyle_VS2003_base : public TabCtrlStyle_base {
public:
    std::uint32_t GetCtrlAreaBackColor(const CSUITabCtrl *ctrl) override;
    std::uint32_t GetTabTextColor(const CSUITabCtrl *ctrl, HTAB tab) override;
    std::uint32_t GetButtonCloseColor(const CSUITabCtrl *ctrl, bool hover, bool pushed) override;
    std::uint32_t GetButtonMenuColor(const CSUITabCtrl *ctrl, bool hover, bool pushed) override;
    // The four glyph drawings below are separate from this frame, so a subclass that wants another
    // button look without the pushed offset has to replace all five methods, as the custom1
    // classes do.
    void DrawButtonFrame(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect, bool hover, bool pushed) override;
    // The rectangle passed in is the whole button. The glyph goes into the rectangle that
    // GlyphRect derives from it, which is why hover and pushed matter here beyond the choice of
    // colour. For a button at (10, 4, 24, 18), hover and pushed together give (11, 5, 25, 19).
    // Pushed with the cursor moved off the button gives the unshifted rectangle.
    void DrawButtonClose(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect, bool hover, bool pushed) override;
    void DrawButtonMenu(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect, bool hover, bool pushed,
                        bool partialView) override;
    void DrawButtonScrollLeft(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect, bool hover, bool pushed,
                              bool canScroll) override;
    void DrawButtonScrollRight(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect, bool hover, bool pushed,
                               bool canScroll) override;

protected:
    // Example of the mix: a shadow grey of 160 per channel gives 160 * 55 / 100 = 88, as the black
    // part adds nothing, so 0x00A0A0A0 becomes 0x00585858. The result follows the system palette,
    // so it should be asked for at each paint and not kept across a theme change.
    static std::uint32_t DarkColor();
    // The glyph rectangle of a button: one pixel right and down while hot and pushed.
    static ui::CRect GlyphRect(const ui::CRect *rect, bool hover, bool pushed);
};

// Adds the framed windows area to the flat VS2003 look. The border width is not overridden, so it
// stays the control's own default through RecalcStub, unlike the bar look, which fixes it at 0.
class PLEXA_API TabCtrlStyle_VS2003_client : public TabCtrlStyle_VS2003_base {
public:
    std::uint32_t GetTabBorderColor(const CSUITabCtrl *ctrl) override;
    // The second argument is the control's default recalc object. An override that leaves it
    // unnamed, such as GetTabPadding below, never consults the defaults, so a changed default has
    // no effect on that value.
    ui::CRect GetControlAreaPadding(const CSUITabCtrl *ctrl, IRecalc *base) override;
    // Keeps room between the windows area's edge and the child window. DrawWindowsAreaBack paints
    // the frame there, so a smaller padding would let the child cover part of it.
    ui::CRect GetWindowsAreaPadding(const CSUITabCtrl *ctrl, IRecalc *base) override;
    // Order is left, top, right, bottom: 6 + 6 = 12 pixels of horizontal and 3 + 3 = 6 pixels of
    // vertical padding for each tab. The bar look uses 2 at top and bottom, which makes 4 and so a
    // lower tab.
    ui::CRect GetTabPadding(const CSUITabCtrl *, IRecalc *) override { return {6, 3, 6, 3}; }
    // Keeps 9 pixels free to the left of the button group, between it and the tabs, and none to
    // its right.
    ui::CRect GetButtonsHorzMargin(const CSUITabCtrl *, IRecalc *) override { return {9, 0, 0, 0}; }
    void DrawTabBack(const CSUITabCtrl *ctrl, QPainter *dc, HTAB tab, const ui::CRect *rect, QRegion *rgn) override;
    void DrawControlAreaBack(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect) override;
    void DrawWindowsAreaBack(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect) override;
};

// The client look with the base style's highlight-mix button frame and no
// pushed glyph offset.
class PLEXA_API TabCtrlStyle_VS2003_client_custom1 : public TabCtrlStyle_VS2003_client {
public:
    // Takes the place of the VS2003 frame inherited through the client look. Colours, paddings and
    // the tab and area painting are still inherited, so a change to those in the client class
    // shows here too.
    void DrawButtonFrame(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect, bool hover, bool pushed) override;
    // This and the three glyph drawings below exist to bypass the versions in
    // TabCtrlStyle_VS2003_base, which shift the glyph while the button is pressed. Removing one of
    // them would bring the shift back for that button alone.
    void DrawButtonClose(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect, bool hover, bool pushed) override;
    void DrawButtonMenu(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect, bool hover, bool pushed,
                        bool partialView) override;
    void DrawButtonScrollLeft(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect, bool hover, bool pushed,
                              bool canScroll) override;
    void DrawButtonScrollRight(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect, bool hover, bool pushed,
                               bool canScroll) override;
};

// The tool-window variant of the flat look. It has no border and overrides neither the
// windows-area padding nor the windows-area painting, so those stay with the control's defaults
// and TabCtrlStyle_base. The custom1 class below overrides both.
class PLEXA_API TabCtrlStyle_VS2003_bars : public TabCtrlStyle_VS2003_base {
public:
    std::uint32_t GetTabBorderColor(const CSUITabCtrl *ctrl) override;
    int GetBorderWidth(const CSUITabCtrl *, IRecalc *) override { return 0; }
    // With the zero right margin of the buttons below, 5 pixels stay free at the right end of the
    // strip: 5 from this padding plus 0 from the margin.
    ui::CRect GetControlAreaPadding(const CSUITabCtrl *, IRecalc *) override { return {5, 2, 5, 2}; }
    ui::CRect GetTabPadding(const CSUITabCtrl *, IRecalc *) override { return {6, 2, 6, 2}; }
    ui::CRect GetButtonsHorzMargin(const CSUITabCtrl *, IRecalc *) override { return {9, 0, 0, 0}; }
    void DrawTabBack(const CSUITabCtrl *ctrl, QPainter *dc, HTAB tab, const ui::CRect *rect, QRegion *rgn) override;
    void DrawControlAreaBack(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect) override;
};

// Bar look with its own windows-area painting and the same five button drawings replaced as in the
// client custom1 class. The zero border width, the tab padding, the button margin and DrawTabBack
// still come from TabCtrlStyle_VS2003_bars.
class PLEXA_API TabCtrlStyle_VS2003_bars_custom1 : public TabCtrlStyle_VS2003_bars {
public:
    std::uint32_t GetTabBorderColor(const CSUITabCtrl *ctrl) override;
    ui::CRect GetControlAreaPadding(const CSUITabCtrl *ctrl, IRecalc *base) override;
    // Goes with DrawWindowsAreaBack below: the border width is 0 in this look, so whatever is
    // painted around the child window has to fit into this padding.
    ui::CRect GetWindowsAreaPadding(const CSUITabCtrl *ctrl, IRecalc *base) override;
    void DrawButtonFrame(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect, bool hover, bool pushed) override;
    void DrawButtonClose(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect, bool hover, bool pushed) override;
    void DrawButtonMenu(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect, bool hover, bool pushed,
                        bool partialView) override;
    void DrawButtonScrollLeft(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect, bool hover, bool pushed,
                              bool canScroll) override;
    void DrawButtonScrollRight(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect, bool hover, bool pushed,
                               bool canScroll) override;
    void DrawControlAreaBack(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect) override;
    void DrawWindowsAreaBack(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect) override;
};

// VS2008 client: slanted document tabs (each tab's left edge slopes across
// the strip's height and slides under its left neighbour), a two-colour
// gradient face and a bevelled frame around the windows area. The base holds
// the geometry and drawing; the four palettes supply the colours.
class PLEXA_API TabCtrlStyle_VS2008_client_base : public TabCtrlStyle_base {
public:
    using TabCtrlStyle_base::GetTabBorderColor;
    using TabCtrlStyle_base::HitTest;
    // An overload beside the one-argument getter of TabCtrlStyle_base, not an override of it. The
    // using-declaration above keeps the one-argument form visible in this class, since a method
    // declared here would otherwise hide every inherited one of the same name. The pure virtuals
    // make this class abstract, so only the palettes can be created.
    virtual std::uint32_t GetTabBorderColor(const CSUITabCtrl *ctrl, bool selected, bool disabled) = 0;
    // The left flag separates the left side of the outline from the rest, so one tab can have two
    // line colours in the same state. The state flags are independent arguments, so a palette must
    // return a colour for every combination, for example a selected tab that is also under the
    // cursor.
    virtual std::uint32_t GetTabOutlineColor(const CSUITabCtrl *ctrl, bool selected, bool hover, bool disabled,
                                             bool left) = 0;
    // One end of the face gradient; GetTabGradientDarkColor gives the other. Both receive the same
    // state flags, so a palette should decide on them in the same order in both methods, or a tab
    // could mix the ends of two different states. Returning the same colour from both gives a flat
    // face.
    virtual std::uint32_t GetTabGradientLightColor(const CSUITabCtrl *ctrl, bool selected, bool hover,
                                                   bool disabled) = 0;
    virtual std::uint32_t GetTabGradientDarkColor(const CSUITabCtrl *ctrl, bool selected, bool hover,
                                                  bool disabled) = 0;

    // The tab's eight outline points and the rectangle its gradient covers.
    void GetTabOutline(const CSUITabCtrl *ctrl, HTAB tab, const ui::CRect *rect, bool top, QPoint pts[8],
                       ui::CRect *bounds) const;
    // Whether pt lies inside the tab's outline (winding rule).
    bool HitTest(const CSUITabCtrl *ctrl, HTAB tab, bool top, QPoint pt) const;
    // Takes no tab, so one slant width holds for the whole strip. Anything that depends on the
    // slope, such as the outline, the padding and the extra width, has to use the same value, or
    // text and hit areas drift away from the painted edge.
    int GetSlantWidth(const CSUITabCtrl *ctrl) const;
    // Works from its arguments alone and takes a single colour, so a bevel made of several shades
    // needs one call per line, each with its own rectangle.
    static void DrawBeveledRect(QPainter *dc, const ui::CRect *rect, int bevel, std::uint32_t color);

    // The tabs overlap, so the paint order decides which edge stays visible. With tabs A, B and C
    // the order is C, B, A: B paints over the slanted left edge of C, and A over that of B. In
    // straight order each slant would lie on top of its left neighbour instead of sliding under
    // it.
    bool IsDrawTabsStraightOrder(const CSUITabCtrl *) override { return false; }
    // No separate border: the bevelled frame is painted by DrawWindowsAreaBack inside the room
    // that GetWindowsAreaPadding keeps free, so those two must agree on its thickness.
    int GetBorderWidth(const CSUITabCtrl *, IRecalc *) override { return 0; }
    ui::CRect GetControlAreaPadding(const CSUITabCtrl *, IRecalc *) override { return {0, 0, 5, 0}; }
    ui::CRect GetWindowsAreaPadding(const CSUITabCtrl *ctrl, IRecalc *base) override;
    ui::CRect GetTabPadding(const CSUITabCtrl *ctrl, IRecalc *base) override;
    // Asked for each tab, so the extra width may differ from one tab to the next, while
    // GetTabMinWidth below gives a single lower limit for the whole control.
    int GetTabExtraWidth(const CSUITabCtrl *ctrl, IRecalc *base, HTAB tab) override;
    int GetTabMinWidth(const CSUITabCtrl *ctrl, IRecalc *base) override;
    ui::CRect GetButtonsHorzMargin(const CSUITabCtrl *, IRecalc *) override { return {9, 0, 0, 0}; }
    void DrawTabBack(const CSUITabCtrl *ctrl, QPainter *dc, HTAB tab, const ui::CRect *rect, QRegion *rgn) override;
    void DrawTabContext(const CSUITabCtrl *ctrl, QPainter *dc, HTAB tab, const ui::CRect *rect, QRegion *rgn) override;
    void DrawControlAreaBack(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect) override;
    void DrawWindowsAreaBack(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect) override;
    // Replaces the control's own hit test because slanted tabs overlap: a point near a sloping
    // edge can lie in the rectangles of two neighbours while only one outline shows there. The
    // overload above that takes a tab answers for a single outline; this one has to name the tab,
    // or null when the point is on none. It must follow the same outline that is painted, or
    // clicks near a slope select the wrong tab.
    HTAB HitTest(const CSUITabCtrl *ctrl, IBehavior *base, QPoint pt) override;

    // The silver and olive button frame (client and bars): a warm fill and an outline.
    static void DrawWarmButtonFrame(QPainter *dc, const ui::CRect *rect, bool hover, bool pushed, std::uint32_t outline);

protected:
    // Hover: the tab is under the cursor and no tab is pushed.
    static bool IsHover(const CSUITabCtrl *ctrl, HTAB tab);
};

// Palette only: geometry, painting and hit test come from the base, and the button frame from
// TabCtrlStyle_base. Declaring the three-argument GetTabBorderColor here hides the one-argument
// form again for calls through this type; calls through a base reference still find it.
class PLEXA_API TabCtrlStyle_VS2008_client_classic : public TabCtrlStyle_VS2008_client_base {
public:
    std::uint32_t GetTabBorderColor(const CSUITabCtrl *ctrl, bool selected, bool disabled) override;
    std::uint32_t GetTabOutlineColor(const CSUITabCtrl *ctrl, bool selected, bool hover, bool disabled,
                                     bool left) override;
    std::uint32_t GetTabGradientLightColor(const CSUITabCtrl *ctrl, bool selected, bool hover, bool disabled) override;
    std::uint32_t GetTabGradientDarkColor(const CSUITabCtrl *ctrl, bool selected, bool hover, bool disabled) override;
};

// Same four colour answers as the classic palette, and likewise no button frame of its own. A
// colour method added as pure virtual to the base must be implemented in all four client palettes
// before CSUITabCtrlComplex compiles again, since it holds one object of each.
class PLEXA_API TabCtrlStyle_VS2008_client_blue : public TabCtrlStyle_VS2008_client_base {
public:
    std::uint32_t GetTabBorderColor(const CSUITabCtrl *ctrl, bool selected, bool disabled) override;
    std::uint32_t GetTabOutlineColor(const CSUITabCtrl *ctrl, bool selected, bool hover, bool disabled,
                                     bool left) override;
    std::uint32_t GetTabGradientLightColor(const CSUITabCtrl *ctrl, bool selected, bool hover, bool disabled) override;
    std::uint32_t GetTabGradientDarkColor(const CSUITabCtrl *ctrl, bool selected, bool hover, bool disabled) override;
};
class PLEXA_API TabCtrlStyle_VS2008_client_silver : public TabCtrlStyle_VS2008_client_base {
public:
    std::uint32_t GetTabBorderColor(const CSUITabCtrl *ctrl, bool selected, bool disabled) override;
    std::uint32_t GetTabOutlineColor(const CSUITabCtrl *ctrl, bool selected, bool hover, bool disabled,
                                     bool left) override;
    std::uint32_t GetTabGradientLightColor(const CSUITabCtrl *ctrl, bool selected, bool hover, bool disabled) override;
    std::uint32_t GetTabGradientDarkColor(const CSUITabCtrl *ctrl, bool selected, bool hover, bool disabled) override;
    // Overridden here and in the olive palette, while classic and blue keep the frame of
    // TabCtrlStyle_base. The shared drawing is the static DrawWarmButtonFrame, to which each
    // palette can hand its own outline colour.
    void DrawButtonFrame(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect, bool hover, bool pushed) override;
};
class PLEXA_API TabCtrlStyle_VS2008_client_olive : public TabCtrlStyle_VS2008_client_base {
public:
    std::uint32_t GetTabBorderColor(const CSUITabCtrl *ctrl, bool selected, bool disabled) override;
    std::uint32_t GetTabOutlineColor(const CSUITabCtrl *ctrl, bool selected, bool hover, bool disabled,
                                     bool left) override;
    std::uint32_t GetTabGradientLightColor(const CSUITabCtrl *ctrl, bool selected, bool hover, bool disabled) override;
    std::uint32_t GetTabGradientDarkColor(const CSUITabCtrl *ctrl, bool selected, bool hover, bool disabled) override;
    void DrawButtonFrame(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect, bool hover, bool pushed) override;
};

// VS2008 bars: rectangular tool-window tabs with a gradient face, separated
// by single lines; the selected tab is flat and joined to the window. The
// custom1 line frames the windows area with a thin line instead.
class PLEXA_API TabCtrlStyle_VS2008_bars_base : public TabCtrlStyle_base {
public:
    using TabCtrlStyle_base::GetTabBorderColor;
    // Has one flag where the client family has two, and again stands beside the one-argument
    // getter of TabCtrlStyle_base without overriding it.
    virtual std::uint32_t GetTabBorderColor(const CSUITabCtrl *ctrl, bool hot) = 0;
    // There is no selected flag because the selected tab of this family is flat. The gradient pair
    // is needed just for unselected tabs, in their hover and disabled states.
    virtual std::uint32_t GetTabGradientLightColor(const CSUITabCtrl *ctrl, bool hover, bool disabled) = 0;
    virtual std::uint32_t GetTabGradientDarkColor(const CSUITabCtrl *ctrl, bool hover, bool disabled) = 0;

    int GetBorderWidth(const CSUITabCtrl *, IRecalc *) override { return 0; }
    ui::CRect GetControlAreaPadding(const CSUITabCtrl *ctrl, IRecalc *base) override;
    ui::CRect GetTabPadding(const CSUITabCtrl *ctrl, IRecalc *base) override;
    // The client family leaves the text colour to TabCtrlStyle_base; this family answers it here,
    // once for all its palettes.
    std::uint32_t GetTabTextColor(const CSUITabCtrl *ctrl, HTAB tab) override;
    void DrawControlAreaBack(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect) override;
    void DrawTabBack(const CSUITabCtrl *ctrl, QPainter *dc, HTAB tab, const ui::CRect *rect, QRegion *rgn) override;
    void DrawTabContext(const CSUITabCtrl *ctrl, QPainter *dc, HTAB tab, const ui::CRect *rect, QRegion *rgn) override;

protected:
    // The line across the control area: rows from the edge next to the windows.
    void DrawControlAreaBackAt(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect, int inset);
};

// Still abstract: it changes the paddings and the area painting but leaves the three colour
// getters open. The custom1 palettes derive from it to get the thin frame, so they are siblings of
// the plain palettes and not their subclasses.
class PLEXA_API TabCtrlStyle_VS2008_bars_custom1_base : public TabCtrlStyle_VS2008_bars_base {
public:
    ui::CRect GetControlAreaPadding(const CSUITabCtrl *ctrl, IRecalc *base) override;
    // The plain bar look does not override this. It is needed here because the thin line around
    // the windows area is painted in the padding, as the border width inherited from the bars base
    // is 0.
    ui::CRect GetWindowsAreaPadding(const CSUITabCtrl *ctrl, IRecalc *base) override;
    void DrawControlAreaBack(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect) override;
    void DrawWindowsAreaBack(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect) override;
};
class PLEXA_API TabCtrlStyle_VS2008_bars_classic : public TabCtrlStyle_VS2008_bars_base {
public:
    std::uint32_t GetTabBorderColor(const CSUITabCtrl *ctrl, bool hot) override;
    std::uint32_t GetTabGradientLightColor(const CSUITabCtrl *ctrl, bool hover, bool disabled) override;
    std::uint32_t GetTabGradientDarkColor(const CSUITabCtrl *ctrl, bool hover, bool disabled) override;
};
// Declares its colours anew because its base is the custom1 layout and not
// TabCtrlStyle_VS2008_bars_classic. A colour changed in the plain classic palette does not reach
// this one; the same holds for the blue, silver and olive pairs.
class PLEXA_API TabCtrlStyle_VS2008_bars_classic_custom1 : public TabCtrlStyle_VS2008_bars_custom1_base {
public:
    std::uint32_t GetTabBorderColor(const CSUITabCtrl *ctrl, bool hot) override;
    std::uint32_t GetTabGradientLightColor(const CSUITabCtrl *ctrl, bool hover, bool disabled) override;
    std::uint32_t GetTabGradientDarkColor(const CSUITabCtrl *ctrl, bool hover, bool disabled) override;
};
class PLEXA_API TabCtrlStyle_VS2008_bars_blue : public TabCtrlStyle_VS2008_bars_base {
public:
    std::uint32_t GetTabBorderColor(const CSUITabCtrl *ctrl, bool hot) override;
    std::uint32_t GetTabGradientLightColor(const CSUITabCtrl *ctrl, bool hover, bool disabled) override;
    std::uint32_t GetTabGradientDarkColor(const CSUITabCtrl *ctrl, bool hover, bool disabled) override;
};
class PLEXA_API TabCtrlStyle_VS2008_bars_blue_custom1 : public TabCtrlStyle_VS2008_bars_custom1_base {
public:
    std::uint32_t GetTabBorderColor(const CSUITabCtrl *ctrl, bool hot) override;
    std::uint32_t GetTabGradientLightColor(const CSUITabCtrl *ctrl, bool hover, bool disabled) override;
    std::uint32_t GetTabGradientDarkColor(const CSUITabCtrl *ctrl, bool hover, bool disabled) override;
};
class PLEXA_API TabCtrlStyle_VS2008_bars_silver : public TabCtrlStyle_VS2008_bars_base {
public:
    std::uint32_t GetTabBorderColor(const CSUITabCtrl *ctrl, bool hot) override;
    std::uint32_t GetTabGradientLightColor(const CSUITabCtrl *ctrl, bool hover, bool disabled) override;
    std::uint32_t GetTabGradientDarkColor(const CSUITabCtrl *ctrl, bool hover, bool disabled) override;
    // The warm frame is drawn by a public static method of TabCtrlStyle_VS2008_client_base. It has
    // to be public, since the bar styles do not derive from that class.
    void DrawButtonFrame(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect, bool hover, bool pushed) override;
};
class PLEXA_API TabCtrlStyle_VS2008_bars_silver_custom1 : public TabCtrlStyle_VS2008_bars_custom1_base {
public:
    std::uint32_t GetTabBorderColor(const CSUITabCtrl *ctrl, bool hot) override;
    std::uint32_t GetTabGradientLightColor(const CSUITabCtrl *ctrl, bool hover, bool disabled) override;
    std::uint32_t GetTabGradientDarkColor(const CSUITabCtrl *ctrl, bool hover, bool disabled) override;
    // Repeated from the plain silver palette because the two share no silver base class. The olive
    // pair below is built the same way.
    void DrawButtonFrame(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect, bool hover, bool pushed) override;
};
class PLEXA_API TabCtrlStyle_VS2008_bars_olive : public TabCtrlStyle_VS2008_bars_base {
public:
    std::uint32_t GetTabBorderColor(const CSUITabCtrl *ctrl, bool hot) override;
    std::uint32_t GetTabGradientLightColor(const CSUITabCtrl *ctrl, bool hover, bool disabled) override;
    std::uint32_t GetTabGradientDarkColor(const CSUITabCtrl *ctrl, bool hover, bool disabled) override;
    void DrawButtonFrame(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect, bool hover, bool pushed) override;
};
class PLEXA_API TabCtrlStyle_VS2008_bars_olive_custom1 : public TabCtrlStyle_VS2008_bars_custom1_base {
public:
    std::uint32_t GetTabBorderColor(const CSUITabCtrl *ctrl, bool hot) override;
    std::uint32_t GetTabGradientLightColor(const CSUITabCtrl *ctrl, bool hover, bool disabled) override;
    std::uint32_t GetTabGradientDarkColor(const CSUITabCtrl *ctrl, bool hover, bool disabled) override;
    void DrawButtonFrame(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect, bool hover, bool pushed) override;
};

// VS2010: dark-blue looks with light text. Resting tabs are not drawn; the
// hot tab is a dark gradient box and the selected one a pale two-tone face
// joined to the window by 4-pixel bands. custom1 keeps the active colouring,
// custom2 the inactive one.
class PLEXA_API TabCtrlStyle_VS2010_client : public TabCtrlStyle_base {
public:
    using TabCtrlStyle_base::DrawTabBack;
    using TabCtrlStyle_base::DrawWindowsAreaBack;
    // Used for the one-pixel border that GetBorderWidth below asks for. Returning a width of 0
    // there would leave this colour without a border to show in.
    std::uint32_t GetBorderColor(const CSUITabCtrl *ctrl) override;
    std::uint32_t GetCtrlAreaBackColor(const CSUITabCtrl *ctrl) override;
    std::uint32_t GetEmptyWndsAreaBackColor(const CSUITabCtrl *ctrl) override;
    std::uint32_t GetTabTextColor(const CSUITabCtrl *ctrl, HTAB tab) override;
    std::uint32_t GetButtonCloseColor(const CSUITabCtrl *ctrl, bool hover, bool pushed) override;
    std::uint32_t GetButtonMenuColor(const CSUITabCtrl *ctrl, bool hover, bool pushed) override;
    void DrawButtonFrame(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect, bool hover, bool pushed) override;
    void DrawControlAreaBack(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect) override;
    int GetBorderWidth(const CSUITabCtrl *, IRecalc *) override { return 1; }
    ui::CRect GetControlAreaPadding(const CSUITabCtrl *, IRecalc *) override { return {}; }
    // Reserves 4 pixels above and 4 below the child window for the bands that join it to the
    // selected tab, so the area loses 8 pixels of height and no width. The height has to match the
    // bands painted by DrawWindowsAreaBack.
    ui::CRect GetWindowsAreaPadding(const CSUITabCtrl *, IRecalc *) override { return {0, 4, 0, 4}; }
    ui::CRect GetTabPadding(const CSUITabCtrl *ctrl, IRecalc *base) override;
    // The 5 pixels at the right end come from this margin, as the control area padding is zero: 0
    // + 5 = 5. The VS2008 client look reaches the same total the other way round, with 5 from the
    // padding and 0 from the margin.
    ui::CRect GetButtonsHorzMargin(const CSUITabCtrl *, IRecalc *) override { return {9, 0, 5, 0}; }
    // The entry point the control's drawing uses, with a tab handle. The overload further down
    // takes the state as plain flags. The two differ in argument count, 5 against 7, so a call
    // cannot pick the wrong one by conversion.
    void DrawTabBack(const CSUITabCtrl *ctrl, QPainter *dc, HTAB tab, const ui::CRect *rect, QRegion *rgn) override;
    void DrawWindowsAreaBack(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect) override;

    // Receives the tab side and the activity as flags, so a caller can paint the area in a state
    // other than the control's present one. Being virtual, it lets a subclass change the picture
    // without touching the choice of state.
    virtual void DrawWindowsAreaBack(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect, bool top,
                                     bool active);
    // Paints one tab face from explicit flags. Resting tabs are left undrawn, so with selected and
    // hover both false the strip's background stays visible.
    virtual void DrawTabBack(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect, bool top, bool active,
                             bool selected, bool hover);

protected:
    // Leaves just the activity to the caller, which is the one point where the normal, custom1 and
    // custom2 looks differ. The tab handle is passed along because the selected and hover state
    // still depend on the tab.
    void DrawTabBackAs(const CSUITabCtrl *ctrl, QPainter *dc, HTAB tab, const ui::CRect *rect, bool active);
    void DrawWindowsAreaBackAs(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect, bool active);
};

// Overrides just the two entry points that choose the activity. The using-declarations keep the
// flag overloads visible, which the overrides would otherwise hide. Selected and hover still vary
// as in the parent.
class PLEXA_API TabCtrlStyle_VS2010_client_custom1 : public TabCtrlStyle_VS2010_client {
public:
    using TabCtrlStyle_VS2010_client::DrawTabBack;
    using TabCtrlStyle_VS2010_client::DrawWindowsAreaBack;
    void DrawTabBack(const CSUITabCtrl *ctrl, QPainter *dc, HTAB tab, const ui::CRect *rect, QRegion *rgn) override;
    void DrawWindowsAreaBack(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect) override;
};

// Counterpart of custom1 with the activity fixed the other way. The colours, paddings and flag
// overloads are the parent's in both, so a change to the picture belongs in
// TabCtrlStyle_VS2010_client and reaches all three looks.
class PLEXA_API TabCtrlStyle_VS2010_client_custom2 : public TabCtrlStyle_VS2010_client {
public:
    using TabCtrlStyle_VS2010_client::DrawTabBack;
    using TabCtrlStyle_VS2010_client::DrawWindowsAreaBack;
    void DrawTabBack(const CSUITabCtrl *ctrl, QPainter *dc, HTAB tab, const ui::CRect *rect, QRegion *rgn) override;
    void DrawWindowsAreaBack(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect) override;
};

// Derives from TabCtrlStyle_base and not from the client look, so its colours are answered
// separately and must be changed separately. It does not override the windows-area padding or
// painting, so it reserves no room for bands as the client look does.
class PLEXA_API TabCtrlStyle_VS2010_bars : public TabCtrlStyle_base {
public:
    std::uint32_t GetBorderColor(const CSUITabCtrl *ctrl) override;
    std::uint32_t GetCtrlAreaBackColor(const CSUITabCtrl *ctrl) override;
    std::uint32_t GetEmptyWndsAreaBackColor(const CSUITabCtrl *ctrl) override;
    std::uint32_t GetTabTextColor(const CSUITabCtrl *ctrl, HTAB tab) override;
    std::uint32_t GetButtonCloseColor(const CSUITabCtrl *ctrl, bool hover, bool pushed) override;
    std::uint32_t GetButtonMenuColor(const CSUITabCtrl *ctrl, bool hover, bool pushed) override;
    void DrawButtonFrame(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect, bool hover, bool pushed) override;
    void DrawControlAreaBack(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect) override;
    int GetBorderWidth(const CSUITabCtrl *, IRecalc *) override { return 1; }
    ui::CRect GetControlAreaPadding(const CSUITabCtrl *, IRecalc *) override { return {}; }
    ui::CRect GetTabPadding(const CSUITabCtrl *, IRecalc *) override { return {5, 2, 5, 2}; }
    void DrawTabBack(const CSUITabCtrl *ctrl, QPainter *dc, HTAB tab, const ui::CRect *rect, QRegion *rgn) override;
};

// VS2019: flat single-colour looks in light, dark and blue palettes. Client
// styles show the selected tab as a solid block continued by a 2-pixel band;
// bar styles show it in the window's colour with a thin outline. A control
// that watches its activity shows its selection in a passive colour while
// inactive.
class PLEXA_API TabCtrlStyle_VS2019_client_base : public TabCtrlStyle_base {
public:
    virtual std::uint32_t GetTabHighlightedBackColor(const CSUITabCtrl *ctrl) = 0;
    // Together with the passive colour below this feeds GetTabSelectedBackColor, so a palette
    // supplies both and leaves the choice to the base.
    virtual std::uint32_t GetTabSelectedActiveBackColor(const CSUITabCtrl *ctrl) = 0;
    virtual std::uint32_t GetTabSelectedPassiveBackColor(const CSUITabCtrl *ctrl) = 0;
    // Has a default and is not pure: light and dark override it, while blue does not need to,
    // because its DrawButtonFrame paints nothing.
    virtual std::uint32_t GetButtonFrameHighlightBackColor(const CSUITabCtrl *ctrl);

    // Chooses between the two selected colours. A control that watches its activity and is
    // inactive gets the passive one; one that watches and is active gets the active one. A control
    // that does not watch also gets the active one, since IsPassive needs both conditions.
    std::uint32_t GetTabSelectedBackColor(const CSUITabCtrl *ctrl) override;
    int GetBorderWidth(const CSUITabCtrl *, IRecalc *) override { return 0; }
    ui::CRect GetControlAreaPadding(const CSUITabCtrl *ctrl, IRecalc *base) override;
    // Leaves room for the 2-pixel band that continues the selected tab along the windows area.
    // With a border width of 0 there is no other space for it.
    ui::CRect GetWindowsAreaPadding(const CSUITabCtrl *ctrl, IRecalc *base) override;
    void DrawTabBack(const CSUITabCtrl *ctrl, QPainter *dc, HTAB tab, const ui::CRect *rect, QRegion *rgn) override;
    void DrawTabContext(const CSUITabCtrl *ctrl, QPainter *dc, HTAB tab, const ui::CRect *rect, QRegion *rgn) override;
    void DrawButtonFrame(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect, bool hover, bool pushed) override;
    void DrawControlAreaBack(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect) override;
    void DrawWindowsAreaBack(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect) override;

    // Passive: the control watches its activity and is not active.
    static bool IsPassive(const CSUITabCtrl *ctrl);
    // Hot: under the cursor, no tab pushed, enabled.
    static bool IsHot(const CSUITabCtrl *ctrl, HTAB tab);
};

// Answers colours and nothing else; the geometry and the painting are inherited. The dark palette
// overrides the same eight methods, so the two can be compared line by line.
class PLEXA_API TabCtrlStyle_VS2019_client_light : public TabCtrlStyle_VS2019_client_base {
public:
    std::uint32_t GetCtrlAreaBackColor(const CSUITabCtrl *ctrl) override;
    std::uint32_t GetTabHighlightedBackColor(const CSUITabCtrl *ctrl) override;
    std::uint32_t GetTabSelectedActiveBackColor(const CSUITabCtrl *ctrl) override;
    std::uint32_t GetTabSelectedPassiveBackColor(const CSUITabCtrl *ctrl) override;
    std::uint32_t GetButtonFrameHighlightBackColor(const CSUITabCtrl *ctrl) override;
    std::uint32_t GetTabTextColor(const CSUITabCtrl *ctrl, HTAB tab) override;
    std::uint32_t GetButtonCloseColor(const CSUITabCtrl *ctrl, bool hover, bool pushed) override;
    std::uint32_t GetButtonMenuColor(const CSUITabCtrl *ctrl, bool hover, bool pushed) override;
};

// Changes one padding of the light look. It derives from the light palette itself, so colour
// changes there carry over, unlike in the VS2008 custom1 palettes.
class PLEXA_API TabCtrlStyle_VS2019_client_light_custom1 : public TabCtrlStyle_VS2019_client_light {
public:
    ui::CRect GetControlAreaPadding(const CSUITabCtrl *ctrl, IRecalc *base) override;
};

class PLEXA_API TabCtrlStyle_VS2019_client_dark : public TabCtrlStyle_VS2019_client_base {
public:
    std::uint32_t GetCtrlAreaBackColor(const CSUITabCtrl *ctrl) override;
    std::uint32_t GetTabHighlightedBackColor(const CSUITabCtrl *ctrl) override;
    std::uint32_t GetTabSelectedActiveBackColor(const CSUITabCtrl *ctrl) override;
    std::uint32_t GetTabSelectedPassiveBackColor(const CSUITabCtrl *ctrl) override;
    std::uint32_t GetButtonFrameHighlightBackColor(const CSUITabCtrl *ctrl) override;
    std::uint32_t GetTabTextColor(const CSUITabCtrl *ctrl, HTAB tab) override;
    std::uint32_t GetButtonCloseColor(const CSUITabCtrl *ctrl, bool hover, bool pushed) override;
    std::uint32_t GetButtonMenuColor(const CSUITabCtrl *ctrl, bool hover, bool pushed) override;
};

// Differs from light and dark in layout as well as colour: it has a one-pixel border, no
// windows-area padding, and its own tab and windows-area painting. A change to those drawings in
// the base therefore does not reach this palette.
class PLEXA_API TabCtrlStyle_VS2019_client_blue : public TabCtrlStyle_VS2019_client_base {
public:
    std::uint32_t GetCtrlAreaBackColor(const CSUITabCtrl *ctrl) override;
    std::uint32_t GetTabHighlightedBackColor(const CSUITabCtrl *ctrl) override;
    std::uint32_t GetTabSelectedActiveBackColor(const CSUITabCtrl *ctrl) override;
    std::uint32_t GetTabSelectedPassiveBackColor(const CSUITabCtrl *ctrl) override;
    std::uint32_t GetTabTextColor(const CSUITabCtrl *ctrl, HTAB tab) override;
    std::uint32_t GetButtonCloseColor(const CSUITabCtrl *ctrl, bool hover, bool pushed) override;
    std::uint32_t GetButtonMenuColor(const CSUITabCtrl *ctrl, bool hover, bool pushed) override;
    std::uint32_t GetBorderColor(const CSUITabCtrl *ctrl) override;
    // The colour of a tab that is neither selected nor hot. The base declares no such colour,
    // which is one reason DrawTabBack is overridden below.
    virtual std::uint32_t GetTabNormalBackColor(const CSUITabCtrl *ctrl);
    int GetBorderWidth(const CSUITabCtrl *, IRecalc *) override { return 1; }
    ui::CRect GetControlAreaPadding(const CSUITabCtrl *ctrl, IRecalc *base) override;
    ui::CRect GetWindowsAreaPadding(const CSUITabCtrl *, IRecalc *) override { return {}; }
    // Deliberately empty, so no box appears behind a button. Hover and pushed can then show just
    // in the glyph, through the flags that GetButtonCloseColor and GetButtonMenuColor receive.
    void DrawButtonFrame(const CSUITabCtrl *, QPainter *, const ui::CRect *, bool, bool) override {}
    void DrawTabBack(const CSUITabCtrl *ctrl, QPainter *dc, HTAB tab, const ui::CRect *rect, QRegion *rgn) override;
    void DrawWindowsAreaBack(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect) override;
};

class PLEXA_API TabCtrlStyle_VS2019_bars_base : public TabCtrlStyle_base {
public:
    // The only pure method, and the reason this class is abstract. It declares no active and
    // passive pair as the client base does, so each bar palette overrides GetTabSelectedBackColor
    // directly.
    virtual std::uint32_t GetTabHighlightedBackColor(const CSUITabCtrl *ctrl) = 0;
    virtual std::uint32_t GetButtonFrameBackColorA(const CSUITabCtrl *ctrl);
    virtual std::uint32_t GetButtonFrameBackColorB(const CSUITabCtrl *ctrl);

    int GetBorderWidth(const CSUITabCtrl *, IRecalc *) override { return 0; }
    ui::CRect GetControlAreaPadding(const CSUITabCtrl *, IRecalc *) override { return {}; }
    // The thin outline of this look needs its room here, as the border width is 0. The blue
    // palette goes the other way, with a border of 1 and an empty padding.
    ui::CRect GetWindowsAreaPadding(const CSUITabCtrl *ctrl, IRecalc *base) override;
    ui::CRect GetTabPadding(const CSUITabCtrl *ctrl, IRecalc *base) override;
    void DrawTabBack(const CSUITabCtrl *ctrl, QPainter *dc, HTAB tab, const ui::CRect *rect, QRegion *rgn) override;
    void DrawButtonFrame(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect, bool hover, bool pushed) override;
    void DrawControlAreaBack(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect) override;
    void DrawWindowsAreaBack(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect) override;

protected:
    // Takes the control and no tab, so the answer counts for the strip as a whole and tabs with
    // and without an image are treated alike.
    static bool HasTabImages(const CSUITabCtrl *ctrl);
};
// Unlike the client light palette this one also answers GetTabBorderColor, because a bar tab is
// outlined where a client tab is a solid block.
class PLEXA_API TabCtrlStyle_VS2019_bars_light : public TabCtrlStyle_VS2019_bars_base {
public:
    std::uint32_t GetCtrlAreaBackColor(const CSUITabCtrl *ctrl) override;
    std::uint32_t GetTabBorderColor(const CSUITabCtrl *ctrl) override;
    std::uint32_t GetTabSelectedBackColor(const CSUITabCtrl *ctrl) override;
    std::uint32_t GetTabHighlightedBackColor(const CSUITabCtrl *ctrl) override;
    std::uint32_t GetButtonFrameBackColorA(const CSUITabCtrl *ctrl) override;
    std::uint32_t GetButtonFrameBackColorB(const CSUITabCtrl *ctrl) override;
    std::uint32_t GetTabTextColor(const CSUITabCtrl *ctrl, HTAB tab) override;
    std::uint32_t GetButtonCloseColor(const CSUITabCtrl *ctrl, bool hover, bool pushed) override;
    std::uint32_t GetButtonMenuColor(const CSUITabCtrl *ctrl, bool hover, bool pushed) override;
};

// Overrides the same nine colour methods as the light palette and nothing else, so layout changes
// belong in the base, where they reach both.
class PLEXA_API TabCtrlStyle_VS2019_bars_dark : public TabCtrlStyle_VS2019_bars_base {
public:
    std::uint32_t GetCtrlAreaBackColor(const CSUITabCtrl *ctrl) override;
    std::uint32_t GetTabBorderColor(const CSUITabCtrl *ctrl) override;
    std::uint32_t GetTabSelectedBackColor(const CSUITabCtrl *ctrl) override;
    std::uint32_t GetTabHighlightedBackColor(const CSUITabCtrl *ctrl) override;
    std::uint32_t GetButtonFrameBackColorA(const CSUITabCtrl *ctrl) override;
    std::uint32_t GetButtonFrameBackColorB(const CSUITabCtrl *ctrl) override;
    std::uint32_t GetTabTextColor(const CSUITabCtrl *ctrl, HTAB tab) override;
    std::uint32_t GetButtonCloseColor(const CSUITabCtrl *ctrl, bool hover, bool pushed) override;
    std::uint32_t GetButtonMenuColor(const CSUITabCtrl *ctrl, bool hover, bool pushed) override;
};

// The exception among the bar palettes, as its client counterpart is in that family: it replaces
// the border width, both paddings and the tab and area painting, and does not use the layout of
// light and dark.
class PLEXA_API TabCtrlStyle_VS2019_bars_blue : public TabCtrlStyle_VS2019_bars_base {
public:
    std::uint32_t GetCtrlAreaBackColor(const CSUITabCtrl *ctrl) override;
    std::uint32_t GetTabSelectedBackColor(const CSUITabCtrl *ctrl) override;
    std::uint32_t GetTabHighlightedBackColor(const CSUITabCtrl *ctrl) override;
    std::uint32_t GetButtonFrameBackColorA(const CSUITabCtrl *ctrl) override;
    std::uint32_t GetButtonFrameBackColorB(const CSUITabCtrl *ctrl) override;
    std::uint32_t GetTabTextColor(const CSUITabCtrl *ctrl, HTAB tab) override;
    std::uint32_t GetButtonCloseColor(const CSUITabCtrl *ctrl, bool hover, bool pushed) override;
    std::uint32_t GetButtonMenuColor(const CSUITabCtrl *ctrl, bool hover, bool pushed) override;
    std::uint32_t GetBorderColor(const CSUITabCtrl *ctrl) override;
    // Declared here and again in the client blue class, without a common base, so overriding or
    // changing one has no effect on the other.
    virtual std::uint32_t GetTabNormalBackColor(const CSUITabCtrl *ctrl);
    int GetBorderWidth(const CSUITabCtrl *, IRecalc *) override { return 1; }
    ui::CRect GetWindowsAreaPadding(const CSUITabCtrl *, IRecalc *) override { return {}; }
    ui::CRect GetTabPadding(const CSUITabCtrl *ctrl, IRecalc *base) override;
    void DrawControlAreaBack(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect) override;
    // Empty as in the client blue look: the strip's background stays visible behind the buttons,
    // and their state shows through the glyph colours alone.
    void DrawButtonFrame(const CSUITabCtrl *, QPainter *, const ui::CRect *, bool, bool) override {}
    void DrawWindowsAreaBack(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect) override;
    void DrawTabBack(const CSUITabCtrl *ctrl, QPainter *dc, HTAB tab, const ui::CRect *rect, QRegion *rgn) override;
};
