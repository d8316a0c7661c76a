// CTVKVisualManager: the client program's visual style, a QProxyStyle set on
// the main frame. It owns the flat dark-grey scheme (colours, fonts, sizes)
// and the caption bar's glyphs, and paints the backgrounds of the caption
// bar, the status bar and (later) the tool bar, docks and tabs. Whoever draws
// chrome asks Current(widget) and falls back to its own defaults without one.
//
// Glyph lists: three states (0 normal, 1 hot, 2 pressed) of the minimise,
// maximise, restore and close glyphs (26 x 26) and of the main button
// (135 x 34), the program's resources "IDB_..._<1..3>". UI thread only.
#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QProxyStyle>
#include <QSize>

class QMainWindow;
class QPainter;
class QWidget;

class CTVKVisualManager : public QProxyStyle {
    Q_OBJECT
public:
    // Ids of the caption bar's buttons.
    static constexpr unsigned kMainButtonId = 2024, kLockButtonId = 2025;

    CTVKVisualManager();
    ~CTVKVisualManager() override;

    // The visual manager of the widget's style; null when it has another.
    static CTVKVisualManager *Current(const QWidget *widget);

    // Rebuilds fonts, sizes, colours and glyphs.
    void OnUpdateSystemColors();

    // Fills `rect` one line at a time from `first` to `second` (vertical
    // unless `horizontal`); an empty rectangle draws nothing.
    static void FillGradient(QPainter *p, const QRect &rect, const QColor &first, const QColor &second,
                             bool horizontal);
    // The caption bar: its gradient and the blue bottom line.
    void FillCaptionBarBackground(QPainter *p, const QRect &client) const;
    // The status bar: its gradient (reaching 10 pixels below) and the light top line.
    void FillStatusBarBackground(QPainter *p, const QRect &client) const;
    // The tool bar: its picture stretched with 2-pixel borders.
    void FillToolBarBackground(QPainter *p, const QRect &client) const;
    // A docked pane's caption (the caption widget's whole rectangle): the
    // gradient and the line pattern over the caption band and the three
    // lines below it. Returns the caption text colour.
    QColor DrawPaneCaption(QPainter *p, const QRect &widgetRect) const;
    // A floating pane's caption band: the gradient, a dark band 4 to 2
    // pixels above its bottom and a light band in its last 2 pixels; the
    // light band 2 pixels above it falls into the border. Returns the text colour.
    QColor FillMiniFrameCaption(QPainter *p, const QRect &caption) const;
    // A floating pane's border: the whole rectangle in the dark caption colour
    // (the caption and the content cover their parts), the light band over
    // the caption.
    void DrawMiniFrameBorder(QPainter *p, const QRect &border, const QRect &caption) const;
    // The divider between docked panes (and the splitters inside the frame).
    void DrawPaneDivider(QPainter *p, const QRect &rect) const;
    // The dividers of a main window: the parts of the docked panes' and the
    // view's bounding rectangle that no child covers. The frame paints over
    // the separators Qt draws before its paintEvent, so it calls this after.
    void PaintPaneDividers(QPainter *p, const QMainWindow *frame) const;
    // The floating pane's border width.
    static constexpr int kMiniFrameBorder = 3;
    // The caption's three lines below the band.
    static constexpr int kPaneCaptionBelow = 3;

    // Draws the glyph of a caption-bar button; state 0 normal, 1 pressed,
    // 2 highlighted. Ids 2025, 2028, 2029 and unknown ids draw nothing.
    void DrawCaptionButtonImage(QPainter *p, const QRect &rect, int state, unsigned id) const;

    int m_nCaptionHeight = 37;
    QSize m_sizeSysButton{26, 26};
    QSize m_sizeMainButton{135, 34};
    QFont m_fontRegular, m_fontCaption;
    QPixmap m_imgMinimize[3], m_imgMaximize[3], m_imgRestore[3], m_imgClose[3], m_imgMainButton[3];
    QColor m_clrCaptionDark{20, 20, 20};
    QColor m_clrCaptionLight{65, 65, 65};
    QColor m_clrCaptionBorder{29, 29, 29};
    QColor m_clrTitleText{255, 255, 255};
    QColor m_clrText{255, 255, 255};
    QColor m_clrDivider{38, 38, 38};
    QColor m_clrMiniFrameText{255, 255, 255};
    QColor m_clrCaptionGradientEnd{29, 29, 29}, m_clrCaptionGradientStart{29, 29, 29};
    QColor m_clrStatusGradientEnd{52, 52, 52}, m_clrStatusGradientStart{52, 52, 52};
    QColor m_clrCaptionBarGradientEnd{29, 29, 29}, m_clrCaptionBarGradientStart{29, 29, 29};
    // The caption bar's bottom line: the colour value 0xFFFF0000 read
    // with red in the lowest byte, that is pure blue.
    QColor m_clrCaptionBarLine{0, 0, 255};

    void polish(QPalette &palette) override;
    // Dividers between docked panes and splitter handles in m_clrDivider;
    // the floating pane's border width.
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;

private:
    QPixmap m_toolBarBackground;
};
