// Drawing styles of the tab control and the control that carries them.
//
// TabCtrlStyle_base: the root of every style. One object plays all of the
// control's drawing, recalc, behavior and tooltip roles; it draws a plain
// look in the system colours, answers every size question with the
// control's defaults, and carries small drawing utilities for derived
// styles. Colours are COLORREF values (0x00BBGGRR) as the styles compute
// them; they are converted at the QPainter boundary.
//
// TabCtrlStyle_DULUI_client: the system's own look, fixed 90 x 32 tabs in
// the skin's colours; every window of the client installs it.
//
// CSUITabCtrlComplex: a CSUITabCtrl carrying one object of each built-in
// style as a public member (style_base, style_DULUI_client and the 27
// alternative looks of TabCtrlStylesVS.h); a window
// installs the member it wants (member.Install(this)) and calls Update(true).
// Styles hold no data; one style object may serve several controls. UI
// thread only.
#pragma once

#include <QCL_SoftwareUI/SUITabCtrl.h>

class PLEXA_API ITabCtrlStyle {
public:
    virtual ~ITabCtrlStyle() = default;
    virtual void Install(CSUITabCtrl *ctrl) = 0;

    // Size and behavior questions forwarded unchanged to the control's defaults.
    // A stub asked without them (by another stub, which passes none on) has
    // nothing to forward to and answers 0, an empty rectangle, no tab or false.
    class RecalcStub : public CSUITabCtrl::IRecalc {
    public:
        int GetBorderWidth(const CSUITabCtrl *c, IRecalc *base) override
        {
            return base ? base->GetBorderWidth(c, nullptr) : 0;
        }
        ui::CRect GetControlAreaPadding(const CSUITabCtrl *c, IRecalc *base) override
        {
            return base ? base->GetControlAreaPadding(c, nullptr) : ui::CRect();
        }
        ui::CRect GetWindowsAreaPadding(const CSUITabCtrl *c, IRecalc *base) override
        {
            return base ? base->GetWindowsAreaPadding(c, nullptr) : ui::CRect();
        }
        ui::CRect GetTabHorzMargin(const CSUITabCtrl *c, IRecalc *base) override
        {
            return base ? base->GetTabHorzMargin(c, nullptr) : ui::CRect();
        }
        ui::CRect GetTabPadding(const CSUITabCtrl *c, IRecalc *base) override
        {
            return base ? base->GetTabPadding(c, nullptr) : ui::CRect();
        }
        int GetTabImageTextSpace(const CSUITabCtrl *c, IRecalc *base) override
        {
            return base ? base->GetTabImageTextSpace(c, nullptr) : 0;
        }
        int GetTabExtraWidth(const CSUITabCtrl *c, IRecalc *base, CSUITabCtrl::HTAB t) override
        {
            return base ? base->GetTabExtraWidth(c, nullptr, t) : 0;
        }
        int GetTabMinWidth(const CSUITabCtrl *c, IRecalc *base) override
        {
            return base ? base->GetTabMinWidth(c, nullptr) : 0;
        }
        ui::CRect GetButtonsHorzMargin(const CSUITabCtrl *c, IRecalc *base) override
        {
            return base ? base->GetButtonsHorzMargin(c, nullptr) : ui::CRect();
        }
        ui::CRect GetButtonCloseHorzMargin(const CSUITabCtrl *c, IRecalc *base) override
        {
            return base ? base->GetButtonCloseHorzMargin(c, nullptr) : ui::CRect();
        }
        ui::CRect GetButtonMenuHorzMargin(const CSUITabCtrl *c, IRecalc *base) override
        {
            return base ? base->GetButtonMenuHorzMargin(c, nullptr) : ui::CRect();
        }
        ui::CRect GetButtonScrollLeftHorzMargin(const CSUITabCtrl *c, IRecalc *base) override
        {
            return base ? base->GetButtonScrollLeftHorzMargin(c, nullptr) : ui::CRect();
        }
        ui::CRect GetButtonScrollRightHorzMargin(const CSUITabCtrl *c, IRecalc *base) override
        {
            return base ? base->GetButtonScrollRightHorzMargin(c, nullptr) : ui::CRect();
        }
    };
    class BehaviorStub : public CSUITabCtrl::IBehavior {
    public:
        CSUITabCtrl::HTAB HitTest(const CSUITabCtrl *c, IBehavior *base, QPoint pt) override
        {
            return base ? base->HitTest(c, nullptr, pt) : nullptr;
        }
        bool SetCursor(const CSUITabCtrl *c, IBehavior *base) override
        {
            return base ? base->SetCursor(c, nullptr) : false;
        }
    };
};

class PLEXA_API TabCtrlStyle_base : public ITabCtrlStyle,
                                    public CSUITabCtrl::Draw,
                                    public ITabCtrlStyle::RecalcStub,
                                    public ITabCtrlStyle::BehaviorStub,
                                    public CSUITabCtrl::ToolTip {
public:
    enum Side { SideTop = 0, SideBottom = 1 };
    using HTAB = CSUITabCtrl::HTAB;

    void Install(CSUITabCtrl *ctrl) override;

    virtual std::uint32_t GetBorderColor(const CSUITabCtrl *ctrl);
    virtual std::uint32_t GetTabBorderColor(const CSUITabCtrl *ctrl);
    virtual std::uint32_t GetCtrlAreaBackColor(const CSUITabCtrl *ctrl);
    virtual std::uint32_t GetWndsAreaBackColor(const CSUITabCtrl *ctrl);
    virtual std::uint32_t GetTabSelectedBackColor(const CSUITabCtrl *ctrl);
    virtual std::uint32_t GetTabTextColor(const CSUITabCtrl *ctrl, HTAB tab);
    virtual std::uint32_t GetButtonCloseColor(const CSUITabCtrl *ctrl, bool hover, bool pushed);
    virtual std::uint32_t GetButtonMenuColor(const CSUITabCtrl *ctrl, bool hover, bool pushed);
    virtual std::uint32_t GetButtonScrollLeftColor(const CSUITabCtrl *ctrl, bool hover, bool pushed);
    virtual std::uint32_t GetButtonScrollRightColor(const CSUITabCtrl *ctrl, bool hover, bool pushed);
    virtual std::uint32_t GetChildWndBackColor(const CSUITabCtrl *ctrl);
    virtual std::uint32_t GetEmptyWndsAreaBackColor(const CSUITabCtrl *ctrl);
    virtual void DrawTabBack(const CSUITabCtrl *ctrl, QPainter *dc, HTAB tab, const ui::CRect *rect, QRegion *rgn);
    virtual void DrawTabContext(const CSUITabCtrl *ctrl, QPainter *dc, HTAB tab, const ui::CRect *rect, QRegion *rgn);
    virtual void DrawTabImage(const CSUITabCtrl *ctrl, QPainter *dc, HTAB tab, const ui::CRect *rect, QRegion *rgn);
    virtual void DrawTabText(const CSUITabCtrl *ctrl, QPainter *dc, HTAB tab, const ui::CRect *rect, QRegion *rgn);
    virtual void DrawButtonFrame(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect, bool hover, bool pushed);

    // ---- CSUITabCtrl::Draw ----
    bool IsDrawTabsStraightOrder(const CSUITabCtrl *ctrl) override;
    void DrawBegin(const CSUITabCtrl *, QPainter *) override {}
    void DrawBorder(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect) override;
    void DrawControlAreaBack(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect) override;
    void DrawTab(const CSUITabCtrl *ctrl, QPainter *dc, HTAB tab, QRegion *rgn) override;
    void DrawButtonClose(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect, bool hover,
                         bool pushed) override;
    void DrawButtonMenu(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect, bool hover, bool pushed,
                        bool partialView) override;
    void DrawButtonScrollLeft(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect, bool hover, bool pushed,
                              bool canScroll) override;
    void DrawButtonScrollRight(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect, bool hover, bool pushed,
                               bool canScroll) override;
    void DrawWindowsAreaBack(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect) override;
    void DrawEnd(const CSUITabCtrl *, QPainter *) override {}

    // ---- CSUITabCtrl::ToolTip ----
    CSUITabToolTip *CreateToolTip(CSUITabCtrl *ctrl) override;
    void DestroyToolTip(CSUITabToolTip *tip) override;

    // ---- Drawing utilities ----
    void DrawMarker(const CSUITabCtrl *ctrl, QPainter *dc, const QImage *strip, const ui::CRect *rect, int index,
                    std::uint32_t transp, std::uint32_t color);
    void DrawImage(const CSUITabCtrl *ctrl, QPainter *dc, const QImage *strip, QPoint pt, int index, QSize cell,
                   std::uint32_t transp);
    static void DrawHalfRoundFrame(QPainter *dc, const ui::CRect *rect, Side side, int radius, std::uint32_t border,
                                   std::uint32_t fill);
    static void DrawFrame(QPainter *dc, const QPoint *pts, int count, std::uint32_t border, std::uint32_t fill);
    static void DrawFrame(QPainter *dc, const QPoint *pts, int count, std::uint32_t border);
    static void DrawGradient(QPainter *dc, const ui::CRect *rect, bool horz, std::uint32_t first, std::uint32_t second);
    static void DrawLine(QPainter *dc, int x1, int y1, int x2, int y2, std::uint32_t color);
    static void DrawRect(QPainter *dc, int x1, int y1, int x2, int y2, std::uint32_t color);
    static void DrawRect(QPainter *dc, const ui::CRect *rect, std::uint32_t color);
    static std::uint32_t MixingColors(std::uint32_t a, std::uint32_t b, int percentA);
    static void FillSolidRect(QPainter *dc, const ui::CRect *rect, std::uint32_t color);
    static QColor ToQColor(std::uint32_t colorRef);
    // The skin colour of a key as a COLORREF (0 when the skin lacks it).
    static std::uint32_t SkinColorRef(const wchar_t *key);
    static bool IsLastTab(const CSUITabCtrl *ctrl, HTAB tab);
    // A system colour (COLOR_BTNFACE 15, COLOR_BTNSHADOW 16 ...) as a COLORREF.
    static std::uint32_t SystemColorRef(int index);
    // The strip shows no tab: all hidden, or one tab with single-tab hiding.
    static bool IsTabStripHidden(const CSUITabCtrl *ctrl);
    // A one-pixel 3-D edge around rect: raised has its light side top-left,
    // sunken its dark side (the palette's light and dark colours).
    static void DrawEdge(QPainter *dc, const ui::CRect *rect, bool raised);
    // Three sides of rect, open towards the tabs (top: the top side is open).
    static void DrawFrameOpenTowardsTabs(QPainter *dc, const ui::CRect *rect, bool top, std::uint32_t color);
};

class PLEXA_API TabCtrlStyle_DULUI_client : public TabCtrlStyle_base {
public:
    void Install(CSUITabCtrl *ctrl) override;
    void Install(CSUITabCtrl *ctrl, bool fixedWidth, bool fixedHeight);

    std::uint32_t GetBorderColor(const CSUITabCtrl *ctrl) override;
    std::uint32_t GetCtrlAreaBackColor(const CSUITabCtrl *ctrl) override;
    std::uint32_t GetTabTextColor(const CSUITabCtrl *ctrl, HTAB tab) override;
    std::uint32_t GetButtonCloseColor(const CSUITabCtrl *ctrl, bool hover, bool pushed) override;
    std::uint32_t GetButtonMenuColor(const CSUITabCtrl *ctrl, bool hover, bool pushed) override;
    std::uint32_t GetEmptyWndsAreaBackColor(const CSUITabCtrl *ctrl) override;
    void DrawTabBack(const CSUITabCtrl *ctrl, QPainter *dc, HTAB tab, const ui::CRect *rect, QRegion *rgn) override;
    void DrawButtonFrame(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect, bool hover,
                         bool pushed) override;
    void DrawControlAreaBack(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect) override;
    void DrawWindowsAreaBack(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect) override;
    int GetBorderWidth(const CSUITabCtrl *, IRecalc *) override { return 1; }
    ui::CRect GetControlAreaPadding(const CSUITabCtrl *, IRecalc *) override { return {}; }
    ui::CRect GetWindowsAreaPadding(const CSUITabCtrl *, IRecalc *) override { return {1, 1, 1, 1}; }
    ui::CRect GetTabPadding(const CSUITabCtrl *ctrl, IRecalc *) override;
    ui::CRect GetButtonsHorzMargin(const CSUITabCtrl *, IRecalc *) override { return {9, 0, 5, 0}; }

    virtual void DrawWindowsAreaBack(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect, bool top,
                                     bool active);
    virtual void DrawTabBack(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect, bool top, bool active,
                             bool selected, bool hover);

    // The selected or hot tab with tabs at the bottom, and the button frame:
    // drawings the dark-blue looks share with this style.
    static void DrawTabBackBottom(QPainter *dc, const ui::CRect *rect, bool active, bool selected, bool hover);
    static void DrawProductButtonFrame(QPainter *dc, const ui::CRect *rect, bool hover, bool pushed);
};

// The alternative looks (flat, slanted, dark-blue, light/dark/blue).
#include <QCL_SoftwareUI/TabCtrlStylesVS.h>

class PLEXA_API CSUITabCtrlComplex : public CSUITabCtrl {
    Q_OBJECT
public:
    explicit CSUITabCtrlComplex(QWidget *parent = nullptr);
    ~CSUITabCtrlComplex() override;

    TabCtrlStyle_base style_base;
    TabCtrlStyle_DULUI_client style_DULUI_client;
    TabCtrlStyle_VS2003_client style_VS2003_client;
    TabCtrlStyle_VS2003_client_custom1 style_VS2003_client_custom1;
    TabCtrlStyle_VS2003_bars style_VS2003_bars;
    TabCtrlStyle_VS2003_bars_custom1 style_VS2003_bars_custom1;
    TabCtrlStyle_VS2008_client_classic style_VS2008_client_classic;
    TabCtrlStyle_VS2008_client_blue style_VS2008_client_blue;
    TabCtrlStyle_VS2008_client_silver style_VS2008_client_silver;
    TabCtrlStyle_VS2008_client_olive style_VS2008_client_olive;
    TabCtrlStyle_VS2008_bars_classic style_VS2008_bars_classic;
    TabCtrlStyle_VS2008_bars_classic_custom1 style_VS2008_bars_classic_custom1;
    TabCtrlStyle_VS2008_bars_blue style_VS2008_bars_blue;
    TabCtrlStyle_VS2008_bars_blue_custom1 style_VS2008_bars_blue_custom1;
    TabCtrlStyle_VS2008_bars_silver style_VS2008_bars_silver;
    TabCtrlStyle_VS2008_bars_silver_custom1 style_VS2008_bars_silver_custom1;
    TabCtrlStyle_VS2008_bars_olive style_VS2008_bars_olive;
    TabCtrlStyle_VS2008_bars_olive_custom1 style_VS2008_bars_olive_custom1;
    TabCtrlStyle_VS2010_client style_VS2010_client;
    TabCtrlStyle_VS2010_client_custom1 style_VS2010_client_custom1;
    TabCtrlStyle_VS2010_client_custom2 style_VS2010_client_custom2;
    TabCtrlStyle_VS2010_bars style_VS2010_bars;
    TabCtrlStyle_VS2019_client_light style_VS2019_client_light;
    TabCtrlStyle_VS2019_client_light_custom1 style_VS2019_client_light_custom1;
    TabCtrlStyle_VS2019_client_dark style_VS2019_client_dark;
    TabCtrlStyle_VS2019_client_blue style_VS2019_client_blue;
    TabCtrlStyle_VS2019_bars_light style_VS2019_bars_light;
    TabCtrlStyle_VS2019_bars_dark style_VS2019_bars_dark;
    TabCtrlStyle_VS2019_bars_blue style_VS2019_bars_blue;
};
