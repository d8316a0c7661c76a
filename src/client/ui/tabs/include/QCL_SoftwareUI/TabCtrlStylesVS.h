// The alternative tab looks that CSUITabCtrlComplex carries for callers.
// Included by TabCtrlStyle.h (include that header, not this one).
//
// VS2003: flat looks in system colours. Client styles frame the windows area
// and join a light selected tab to it; bar styles outline the selected tab in
// dark lines. In these styles "dark" is 55 % shadow and 45 % black, and the
// windows-area colour is the button face.
#pragma once

class PLEXA_API TabCtrlStyle_VS2003_base : public TabCtrlStyle_base {
public:
    std::uint32_t GetCtrlAreaBackColor(const CSUITabCtrl *ctrl) override;
    std::uint32_t GetTabTextColor(const CSUITabCtrl *ctrl, HTAB tab) override;
    std::uint32_t GetButtonCloseColor(const CSUITabCtrl *ctrl, bool hover, bool pushed) override;
    std::uint32_t GetButtonMenuColor(const CSUITabCtrl *ctrl, bool hover, bool pushed) override;
    void DrawButtonFrame(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect, bool hover, bool pushed) override;
    void DrawButtonClose(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect, bool hover, bool pushed) override;
    void DrawButtonMenu(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect, bool hover, bool pushed,
                        bool partialView) override;
    void DrawButtonScrollLeft(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect, bool hover, bool pushed,
                              bool canScroll) override;
    void DrawButtonScrollRight(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect, bool hover, bool pushed,
                               bool canScroll) override;

protected:
    static std::uint32_t DarkColor();
    // The glyph rectangle of a button: one pixel right and down while hot and pushed.
    static ui::CRect GlyphRect(const ui::CRect *rect, bool hover, bool pushed);
};

class PLEXA_API TabCtrlStyle_VS2003_client : public TabCtrlStyle_VS2003_base {
public:
    std::uint32_t GetTabBorderColor(const CSUITabCtrl *ctrl) override;
    ui::CRect GetControlAreaPadding(const CSUITabCtrl *ctrl, IRecalc *base) override;
    ui::CRect GetWindowsAreaPadding(const CSUITabCtrl *ctrl, IRecalc *base) override;
    ui::CRect GetTabPadding(const CSUITabCtrl *, IRecalc *) override { return {6, 3, 6, 3}; }
    ui::CRect GetButtonsHorzMargin(const CSUITabCtrl *, IRecalc *) override { return {9, 0, 0, 0}; }
    void DrawTabBack(const CSUITabCtrl *ctrl, QPainter *dc, HTAB tab, const ui::CRect *rect, QRegion *rgn) override;
    void DrawControlAreaBack(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect) override;
    void DrawWindowsAreaBack(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect) override;
};

// The client look with the base style's highlight-mix button frame and no
// pushed glyph offset.
class PLEXA_API TabCtrlStyle_VS2003_client_custom1 : public TabCtrlStyle_VS2003_client {
public:
    void DrawButtonFrame(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect, bool hover, bool pushed) override;
    void DrawButtonClose(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect, bool hover, bool pushed) override;
    void DrawButtonMenu(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect, bool hover, bool pushed,
                        bool partialView) override;
    void DrawButtonScrollLeft(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect, bool hover, bool pushed,
                              bool canScroll) override;
    void DrawButtonScrollRight(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect, bool hover, bool pushed,
                               bool canScroll) override;
};

class PLEXA_API TabCtrlStyle_VS2003_bars : public TabCtrlStyle_VS2003_base {
public:
    std::uint32_t GetTabBorderColor(const CSUITabCtrl *ctrl) override;
    int GetBorderWidth(const CSUITabCtrl *, IRecalc *) override { return 0; }
    ui::CRect GetControlAreaPadding(const CSUITabCtrl *, IRecalc *) override { return {5, 2, 5, 2}; }
    ui::CRect GetTabPadding(const CSUITabCtrl *, IRecalc *) override { return {6, 2, 6, 2}; }
    ui::CRect GetButtonsHorzMargin(const CSUITabCtrl *, IRecalc *) override { return {9, 0, 0, 0}; }
    void DrawTabBack(const CSUITabCtrl *ctrl, QPainter *dc, HTAB tab, const ui::CRect *rect, QRegion *rgn) override;
    void DrawControlAreaBack(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect) override;
};

class PLEXA_API TabCtrlStyle_VS2003_bars_custom1 : public TabCtrlStyle_VS2003_bars {
public:
    std::uint32_t GetTabBorderColor(const CSUITabCtrl *ctrl) override;
    ui::CRect GetControlAreaPadding(const CSUITabCtrl *ctrl, IRecalc *base) override;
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
