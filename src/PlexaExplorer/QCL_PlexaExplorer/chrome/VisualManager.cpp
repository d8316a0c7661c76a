// The visual style of the client program.
#include "chrome/VisualManager.h"

#include <QCL_SoftwareUI/Types.h>

#include <QDockWidget>
#include <QMainWindow>
#include <QPainter>
#include <QStyleOption>
#include <QStyleFactory>
#include <QWidget>

// The proxy style takes ownership of the Fusion style and hands it whatever is not overridden
// here. Pixmaps are loaded at once, so the application object must already exist.
CTVKVisualManager::CTVKVisualManager() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
    OnUpdateSystemColors();
}

CTVKVisualManager::~CTVKVisualManager() = default;

// Starts with the widget itself and climbs its parents. The result is null when none of them uses
// this style, so callers need a fallback.
CTVKVisualManager *CTVKVisualManager::Current(const QWidget *widget)
{
    // A widget's style is not inherited by its children: the frame holds it.
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (auto *vm = qobject_cast<CTVKVisualManager *>(w->style()))
            return vm;
    return nullptr;
}

void CTVKVisualManager::OnUpdateSystemColors()
{
    m_nCaptionHeight = 37;
    m_sizeSysButton = QSize(26, 26);
    m_sizeMainButton = QSize(135, 34);
    // Index 0 to 2 loads the pictures whose names end in 1 to 3, such as IDB_SYS_BTNS_CLOSE1. A
    // picture that cannot be loaded stays null, and DrawCaptionButtonImage then draws nothing.
    const auto load = [](QPixmap (&list)[3], const char *prefix) {
        for (int i = 0; i < 3; ++i)
            list[i] = QPixmap(QStringLiteral(":/PlexaExplorer/PNG/%1%2").arg(QLatin1String(prefix)).arg(i + 1));
    };
    load(m_imgClose, "IDB_SYS_BTNS_CLOSE");
    load(m_imgRestore, "IDB_SYS_BTNS_RESTORE");
    load(m_imgMaximize, "IDB_SYS_BTNS_MAXIMIZE");
    load(m_imgMinimize, "IDB_SYS_BTNS_MINIMIZE");
    load(m_imgMainButton, "IDB_MAIN_BTNS");
    // Cell heights of the fonts: Arial 20 and 15 (a metric twin through fontconfig).
    m_fontCaption = QFont(QStringLiteral("Arial"));
    m_fontCaption.setPixelSize(20);
    m_fontRegular = QFont(QStringLiteral("Arial"));
    m_fontRegular.setPixelSize(15);
    m_toolBarBackground = QPixmap(QStringLiteral(":/PlexaExplorer/PNG/365"));
}

void CTVKVisualManager::polish(QPalette &palette)
{
    // The base style goes first, so that the colours set below replace its own; roles not named
    // here keep the Fusion values.
    QProxyStyle::polish(palette);
    palette.setColor(QPalette::Window, QColor(52, 52, 52));
    palette.setColor(QPalette::WindowText, m_clrText);
    palette.setColor(QPalette::ButtonText, m_clrText);
    palette.setColor(QPalette::Text, m_clrText);
    palette.setColor(QPalette::Base, QColor(38, 38, 38));
    palette.setColor(QPalette::Button, QColor(52, 52, 52));
}

// Draws one-pixel strips, each computed from the first colour so that rounding does not add up.
// From 100 to 50 over 10 rows the step is -5 and the last row gets 55: the second colour itself is
// not reached.
void CTVKVisualManager::FillGradient(QPainter *p, const QRect &rect, const QColor &first, const QColor &second,
                                     bool horizontal)
{
    // Also keeps n above zero for the divisions below.
    if (rect.isEmpty())
        return;
    const int n = horizontal ? rect.width() : rect.height();
    const double dr = double(second.red() - first.red()) / n;
    const double dg = double(second.green() - first.green()) / n;
    const double db = double(second.blue() - first.blue()) / n;
    for (int i = 0; i < n; ++i) {
        const QColor c(first.red() + int(i * dr), first.green() + int(i * dg), first.blue() + int(i * db));
        if (horizontal)
            p->fillRect(QRect(rect.left() + i, rect.top(), 1, rect.height()), c);
        else
            p->fillRect(QRect(rect.left(), rect.top() + i, rect.width(), 1), c);
    }
}

void CTVKVisualManager::FillCaptionBarBackground(QPainter *p, const QRect &client) const
{
    FillGradient(p, client, m_clrCaptionBarGradientStart, m_clrCaptionBarGradientEnd, false);
    // Drawn after the gradient, since it replaces its bottom row.
    p->fillRect(QRect(client.left(), client.bottom(), client.width(), 1), m_clrCaptionBarLine);
}

void CTVKVisualManager::FillStatusBarBackground(QPainter *p, const QRect &client) const
{
    // The gradient is stretched ten rows past the bottom, so the bar shows just its upper part. In
    // a bar 30 high the last row is 29/40 of the way to the end colour.
    FillGradient(p, client.adjusted(0, 0, 0, 10), m_clrStatusGradientStart, m_clrStatusGradientEnd, false);
    p->fillRect(QRect(client.left(), client.top(), client.width(), 1), m_clrCaptionLight);
}

void CTVKVisualManager::FillToolBarBackground(QPainter *p, const QRect &client) const
{
    if (m_toolBarBackground.isNull() || client.isEmpty())
        return;
    // Nine parts with 2-pixel fixed borders.
    const QPixmap &img = m_toolBarBackground;
    const int b = 2, w = img.width(), h = img.height();
    const QRect r = client;
    // Edges of the three columns, each exclusive on the right, hence the + 1 on the inclusive
    // right(). A client 100 wide from 0 gives 0, 2, 98, 100: the outer columns keep their 2 pixels
    // and the middle one is stretched to 96.
    const int xs[] = {r.left(), r.left() + b, r.right() + 1 - b, r.right() + 1};
    const int ys[] = {r.top(), r.top() + b, r.bottom() + 1 - b, r.bottom() + 1};
    const int sx[] = {0, b, w - b, w};
    const int sy[] = {0, b, h - b, h};
    // The - 1 turns the exclusive edges back into the inclusive corners that QRect expects from
    // two points.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            p->drawPixmap(QRect(QPoint(xs[col], ys[row]), QPoint(xs[col + 1] - 1, ys[row + 1] - 1)), img,
                          QRect(QPoint(sx[col], sy[row]), QPoint(sx[col + 1] - 1, sy[row + 1] - 1)));
}

// Paints the background and lines and returns the colour for the caption text, which the caller
// draws on top. The order matters, because later lines overwrite the ends of earlier ones.
QColor CTVKVisualManager::DrawPaneCaption(QPainter *p, const QRect &widgetRect) const
{
    // l, t, r, b: the caption band with exclusive right and bottom edges; the
    // widget holds the band and the three lines drawn below it.
    const int l = widgetRect.left(), t = widgetRect.top(), r = widgetRect.right() + 1;
    const int b = widgetRect.bottom() + 1 - kPaneCaptionBelow;
    FillGradient(p, QRect(QPoint(l, t), QPoint(r - 1, b + 1)), m_clrCaptionGradientStart, m_clrCaptionGradientEnd,
                 false);
    const auto hline = [p](int x0, int x1, int y, const QColor &c) { // x1 exclusive
        if (x1 > x0)
            p->fillRect(QRect(x0, y, x1 - x0, 1), c);
    };
    const auto vline = [p](int x, int y0, int y1, const QColor &c) { // y0 .. y1 inclusive
        if (y1 >= y0)
            p->fillRect(QRect(x, y0, 1, y1 - y0 + 1), c);
    };
    hline(l, r, t + 1, m_clrCaptionLight);
    hline(l, r, b, m_clrCaptionDark);
    hline(l, r, b + 1, QColor(65, 65, 65));
    // The outline: the top edge, the left edge from b + 2 up to below the
    // top, the right edge inside the band down to b + 1, and the line
    // under the band (over the light one just drawn).
    hline(l, r, t, m_clrCaptionBorder);
    // Reaches one row lower than the right edge, which stops at b + 1.
    vline(l, t + 1, b + 2, m_clrCaptionBorder);
    hline(l + 1, r - 1, t, m_clrCaptionBorder);
    vline(r - 1, t + 1, b + 1, m_clrCaptionBorder);
    hline(l, r - 1, b + 1, m_clrCaptionBorder);
    return m_clrText;
}

// Like DrawPaneCaption, this returns the text colour and leaves the text to the caller. In a
// caption 30 high from 0, rows 26 and 27 become dark and rows 28 and 29 light.
QColor CTVKVisualManager::FillMiniFrameCaption(QPainter *p, const QRect &caption) const
{
    FillGradient(p, caption, m_clrCaptionGradientStart, m_clrCaptionGradientEnd, false);
    const int l = caption.left(), r = caption.right() + 1, b = caption.bottom() + 1;
    p->fillRect(QRect(l, b - 4, r - l, 2), m_clrCaptionDark);
    p->fillRect(QRect(l, b - 2, r - l, 2), m_clrCaptionLight);
    return m_clrMiniFrameText;
}

void CTVKVisualManager::DrawMiniFrameBorder(QPainter *p, const QRect &border, const QRect &caption) const
{
    // Fills the whole rectangle and not just its rim, so the border has to be drawn before
    // anything that lies inside it.
    p->fillRect(border, m_clrCaptionDark);
    if (!caption.isEmpty())
        p->fillRect(QRect(caption.left(), caption.top() - 2, caption.width(), 2), m_clrCaptionLight);
}

// Resize handles, splitters and the gaps between panes all come through here, which keeps their
// look the same.
void CTVKVisualManager::DrawPaneDivider(QPainter *p, const QRect &rect) const { p->fillRect(rect, m_clrDivider); }

// Takes the rectangle around the docked panes and the central view, cuts out the visible children
// and paints what is left. With a pane ending at x = 199 and the view starting at 204, the strip
// from 200 to 203 remains.
void CTVKVisualManager::PaintPaneDividers(QPainter *p, const QMainWindow *frame) const
{
    QRect bounds;
    for (const QDockWidget *dock : frame->findChildren<QDockWidget *>(Qt::FindDirectChildrenOnly))
        if (dock->isVisible() && !dock->isFloating())
            bounds |= dock->geometry();
    if (bounds.isNull())
        return; // no docked pane, no divider
    if (const QWidget *view = frame->centralWidget(); view && view->isVisible())
        bounds |= view->geometry();
    QRegion gaps(bounds);
    for (const QObject *o : frame->children()) {
        const auto *w = qobject_cast<const QWidget *>(o);
        // Children that are windows, such as floating panes, are left out because their geometry
        // is in screen coordinates and not in the frame's.
        if (w && w->isVisible() && !w->isWindow())
            gaps -= w->geometry();
    }
    for (const QRect &r : gaps)
        DrawPaneDivider(p, r);
}

void CTVKVisualManager::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                      const QWidget *widget) const
{
    // Without an option there is no rectangle to fill, so that case goes to the base style.
    if (element == PE_IndicatorDockWidgetResizeHandle && option) {
        DrawPaneDivider(painter, option->rect);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void CTVKVisualManager::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                    const QWidget *widget) const
{
    if (element == CE_Splitter && option) {
        DrawPaneDivider(painter, option->rect);
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

int CTVKVisualManager::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    // Makes the frame Qt reserves around a floating dock widget as wide as this style's mini-frame
    // border.
    if (metric == PM_DockWidgetFrameWidth)
        return kMiniFrameBorder;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

void CTVKVisualManager::DrawCaptionButtonImage(QPainter *p, const QRect &rect, int state, unsigned id) const
{
    // State 1 picks the third picture, state 2 the second and any other value the first. The
    // numbers do not follow the picture order, so the state cannot serve as the index.
    const int index = state == 1 ? 2 : state == 2 ? 1 : 0;
    const QPixmap *list = nullptr;
    switch (id) {
    case ui::SC_MINIMIZE: list = m_imgMinimize; break;
    case ui::SC_MAXIMIZE: list = m_imgMaximize; break;
    case ui::SC_CLOSE: list = m_imgClose; break;
    case ui::SC_RESTORE: list = m_imgRestore; break;
    case kMainButtonId: list = m_imgMainButton; break;
    default: return;
    }
    const QPixmap &img = list[index];
    if (img.isNull())
        return;
    // The picture is centred at its own size, not scaled: 26 pixels in a width of 30 start 2 in. A
    // picture larger than the rectangle extends beyond it.
    const QPoint at(rect.left() + (rect.width() - img.width()) / 2, rect.top() + (rect.height() - img.height()) / 2);
    p->drawPixmap(at, img);
}
