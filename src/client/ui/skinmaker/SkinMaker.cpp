// The skin maker: draws every picture of the UI library's skin (the table in
// SkinTable.h) at its size and cell layout, in the system's dark look, and
// writes the Qt resource list of the pictures compiled into the library.
//
//   ui_skinmaker <runtime dir> <resource dir>
// writes <runtime dir>/Skin/common/..., <resource dir>/<TYPE>/<number>.<ext>
// and <resource dir>/QCL_SoftwareUI.qrc. Run at build time.
#include "GifWriter.h"
#include "SkinTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <functional>

namespace {

using skinmaker::Art;
using skinmaker::Picture;

// Shared by many of the drawings below, so a change here reaches frames, buttons, strips and
// thumbs together. Shades used in one place are written there as literals and do not follow.
const QColor kBody(52, 52, 52);
const QColor kBorder(74, 76, 80);
const QColor kAccent(255, 126, 0);
const QColor kGlyph(214, 216, 220);

// The fill is needed because QImage leaves new pixels uninitialised. Whatever a drawing does not
// touch stays transparent in the saved PNG.
QImage Blank(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// Runs draw(painter, cellRect, cellIndex) for every cell of a strip.
void ForCells(QImage &image, const Picture &p, const std::function<void(QPainter &, QRectF, int)> &draw)
{
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The division is whole-numbered: a width of 64 in 4 cells gives 16, so cell 2 starts at x 32.
    // A remainder would stay as an unpainted margin at the end, and p.cells must not be 0.
    const int cw = p.vertical ? p.width : p.width / p.cells;
    const int ch = p.vertical ? p.height / p.cells : p.height;
    for (int i = 0; i < p.cells; ++i) {
        const QRectF cell(p.vertical ? 0 : i * cw, p.vertical ? i * ch : 0, cw, ch);
        // Callbacks change pen, brush and more without tidying up; save and restore keep that from
        // leaking into the next cell. There is no clipping, so a callback that draws past its
        // rectangle paints over its neighbour.
        painter.save();
        draw(painter, cell, i);
        painter.restore();
    }
}

void DrawFrame(QImage &image, bool active, bool main)
{
    QPainter p(&image);
    const int w = image.width(), h = image.height();
    // The caption height fixes both the gradient and the dark line on its last row. The start-up
    // test expects 35 as the dialog's caption height, so the two values belong together.
    const int caption = main ? 38 : 35;
    p.fillRect(0, 0, w, h, kBody);
    QLinearGradient g(0, 0, 0, caption);
    g.setColorAt(0, active ? QColor(58, 61, 66) : QColor(54, 55, 58));
    g.setColorAt(1, active ? QColor(40, 42, 46) : QColor(44, 45, 48));
    p.fillRect(0, 0, w, caption, g);
    // A thin accent under the caption of the active frame.
    p.fillRect(0, caption - 1, w, 1, active ? QColor(28, 29, 32) : QColor(36, 37, 40));
    p.setPen(active ? kBorder : QColor(64, 64, 66));
    // A one-pixel outline adds a pixel to the given size, so w - 1 and h - 1 put the right and
    // bottom edges on the last column and row instead of outside the picture.
    p.drawRect(0, 0, w - 1, h - 1);
}

// Caption buttons: cell 0 normal, 1 hot, 2 pressed (3-5 the same for restore).
void DrawCaptionButton(QImage &image, const Picture &pic, Art art)
{
    ForCells(image, pic, [art](QPainter &p, QRectF cell, int i) {
        // Splits the cell number into look and kind: cell 4 gives state 1 with restore set, the
        // hot restore button. Arts other than CaptionMax ignore restore, and a strip of three
        // cells never reaches it.
        const int state = i % 3;
        const bool restore = i >= 3;
        const QRectF box = cell.adjusted(3, 3, -3, -3);
        // The normal state gets no plate, so the frame behind the button shows through the
        // transparent cell.
        if (state > 0) {
            const QColor back = art == Art::CaptionClose ? (state == 1 ? QColor(200, 56, 58) : QColor(150, 40, 42))
                                                         : (state == 1 ? QColor(80, 84, 90) : QColor(34, 36, 40));
            p.setPen(Qt::NoPen);
            p.setBrush(back);
            p.drawRoundedRect(box, 2, 2);
        }
        QPen pen(state == 0 ? kGlyph : QColor(255, 255, 255), 1.4);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // Glyph coordinates are offsets from the cell's centre, reaching up to 7 pixels out. They
        // do not scale, so a cell much below 16 pixels would cut them.
        const QPointF c = cell.center();
        switch (art) {
        case Art::CaptionClose:
            p.drawLine(c + QPointF(-5, -5), c + QPointF(5, 5));
            p.drawLine(c + QPointF(-5, 5), c + QPointF(5, -5));
            break;
        case Art::CaptionMin: p.drawLine(c + QPointF(-5, 3), c + QPointF(5, 3)); break;
        case Art::CaptionMax:
            if (!restore) {
                p.drawRect(QRectF(c + QPointF(-5, -5), QSizeF(10, 10)));
            } else {
                // The front window is a full square. The one behind it is an open line that traces
                // just the part not hidden by the front, since with no brush set a second full
                // square would show through.
                p.drawRect(QRectF(c + QPointF(-5, -2), QSizeF(8, 8)));
                p.drawPolyline(QPolygonF() << c + QPointF(-2, -2) << c + QPointF(-2, -5) << c + QPointF(5, -5)
                                           << c + QPointF(5, 2) << c + QPointF(3, 2));
            }
            break;
        case Art::Lock:
        case Art::Unlock:
            p.drawRect(QRectF(c + QPointF(-5, -1), QSizeF(10, 7)));
            // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock.
            // Lock sweeps the full half circle of 180 degrees; Unlock stops at 140 and so leaves
            // the left leg of the shackle open.
            p.drawArc(QRectF(c + QPointF(-3.5, -7), QSizeF(7, 8)), 0, art == Art::Lock ? 180 * 16 : 140 * 16);
            break;
        case Art::Settings:
            p.drawEllipse(c, 5, 5);
            p.drawEllipse(c, 1.5, 1.5);
            break;
        case Art::ShowTool:
        case Art::HideTool:
            p.drawRect(QRectF(c + QPointF(-6, -5), QSizeF(12, 10)));
            // The line marks the edge of a tool area, above the middle for ShowTool and below it
            // for HideTool.
            p.drawLine(c + QPointF(-6, art == Art::ShowTool ? -2 : 2), c + QPointF(6, art == Art::ShowTool ? -2 : 2));
            break;
        default: break;
        }
    });
}

void DrawWallGlyph(QPainter &p, QRectF r)
{
    // Three gaps of an eighth and two panes fill the width exactly: for 32 the gap is 4 and a pane
    // 10, and 4 + 10 + 4 + 10 + 4 = 32. The height is not consulted, so the rectangle should be
    // square.
    const qreal gap = r.width() / 8.0;
    const qreal cell = (r.width() - 3 * gap) / 2.0;
    const QColor colours[] = {kAccent, QColor(240, 240, 240), QColor(240, 240, 240), kAccent};
    for (int i = 0; i < 4; ++i) {
        const QRectF c(r.left() + gap + (i % 2) * (cell + gap), r.top() + gap + (i / 2) * (cell + gap), cell, cell);
        p.fillRect(c, colours[i]);
    }
}

void DrawRoundIcon(QImage &image, QColor fill, const QString &glyph, QColor glyphColour)
{
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    // The inset of one pixel keeps the smoothed rim of the disc inside the picture.
    p.drawEllipse(QRectF(1, 1, image.width() - 2, image.height() - 2));
    QFont font;
    font.setPixelSize(image.height() * 2 / 3);
    font.setBold(true);
    p.setFont(font);
    p.setPen(glyphColour);
    p.drawText(QRectF(0, 0, image.width(), image.height()), Qt::AlignCenter, glyph);
}

// Declared ahead because Draw calls it and its definition comes after Draw.
void DrawScrollBarSkin(QImage &image);

// The sign a central-control picture carries, by its file name.
QString CentralGlyph(const char *path)
{
    // Searched from the top, and the first part found anywhere in the path wins. No entry is
    // contained in another at present (btn_mute1 does not occur in btn_unmute1); a new part that
    // is contained in a longer one has to be placed after it.
    static const struct {
        const char *part;
        const char16_t *glyph;
    } kGlyphs[] = {
        {"btn_on1", u"\u25CF"}, {"btn_off1", u"\u25CB"}, {"btn_dec", u"\u2212"}, {"btn_inc", u"+"},
        {"btn_mute1", u"\u00D7"}, {"btn_unmute1", u"\u266A"}, {"curtain_open", u"\u25C0\u25B6"},
        {"curtain_pause", u"\u2016"}, {"curtain_close", u"\u25B6\u25C0"}, {"cold1", u"\u2744"},
        {"heat1", u"\u2600"}, {"wall_ico", u"\u25AD"}, {"volume_ico", u"\u266B"}, {"light_ico", u"\u2606"},
        {"air_conditioner_ico", u"\u2744"}, {"window_ico", u"\u2637"}, {"slider_min", u"\u2212"},
        {"slider_max", u"+"},
    };
    const QString name = QString::fromUtf8(path);
    for (const auto &g : kGlyphs)
        if (name.contains(QLatin1String(g.part)))
            return QString::fromUtf16(g.glyph);
    // A name without an entry still yields a picture, marked with a visible question mark, and the
    // build does not fail.
    return QStringLiteral("?");
}

void DrawCentralGlyph(QPainter &p, QRectF box, const QString &glyph, QColor colour)
{
    QFont font;
    // The text is 55 percent of the box height but never under 8 pixels: a height of 28 gives 15,
    // while a height of 10 would give 5 and is raised to 8.
    font.setPixelSize(std::max(8, static_cast<int>(box.height() * 0.55)));
    font.setBold(true);
    p.setFont(font);
    p.setPen(colour);
    p.drawText(box, Qt::AlignCenter, glyph);
}

// A page button's glyph: a circular arrow (refresh) or one or two chevrons
// with a bar at the end they point to (first, last) or without (previous,
// next).
void DrawPageGlyph(QPainter &p, QPointF c, Art art, QColor colour)
{
    p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    if (art == Art::PageRefresh) {
        // The arc starts at 60 degrees and sweeps 290, which leaves a gap of 70 at the upper
        // right. The filled triangle after it sits at the start of the arc and serves as the arrow
        // head.
        p.drawArc(QRectF(c - QPointF(7, 7), QSizeF(14, 14)), 60 * 16, 290 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawPolygon(QPolygonF() << c + QPointF(3, -10) << c + QPointF(8, -6) << c + QPointF(2, -4));
        return;
    }
    const bool left = art == Art::PageFirst || art == Art::PagePrevious;
    const bool twice = art == Art::PageFirst || art == Art::PageLast;
    // Mirrors the whole glyph: offsets are multiplied by d, so one set of coordinates serves both
    // directions.
    const qreal d = left ? -1 : 1;
    auto chevron = [&](qreal x) {
        p.drawPolyline(QPolygonF() << QPointF(x - 3 * d, c.y() - 6) << QPointF(x + 3 * d, c.y())
                                   << QPointF(x - 3 * d, c.y() + 6));
    };
    if (twice) {
        // First and last get one chevron moved back by 2 and a bar in front of it. The chevron's
        // tip then lies 1 past the centre and the bar 4 past it, which keeps 3 pixels between
        // them.
        chevron(c.x() - 2 * d);
        p.drawLine(QPointF(c.x() + 4 * d, c.y() - 6), QPointF(c.x() + 4 * d, c.y() + 6));
    } else {
        chevron(c.x());
    }
}

// A tool-bar tile's picture: a warning triangle or a log sheet.
void DrawToolbarTile(QImage &image, Art art)
{
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Each known art draws itself and returns; an art that matches none of the tests reaches the
    // end and becomes the log sheet. The coordinates are fixed for a 32 x 32 picture, so a smaller
    // one has to be painted at 32 and scaled.
    if (art == Art::ToolbarWarning) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(240, 173, 78));
        p.drawPolygon(QPolygonF() << QPointF(16, 3) << QPointF(30, 28) << QPointF(2, 28));
        p.setBrush(QColor(40, 40, 40));
        p.drawRect(QRectF(14.5, 11, 3, 10));
        p.drawEllipse(QRectF(14.5, 23, 3, 3));
        return;
    }
    if (art == Art::ToolbarPlan) {
        // A clipboard with a ticked list: a sequence of steps.
        p.setPen(QPen(QColor(200, 202, 206), 1));
        p.setBrush(QColor(240, 240, 240));
        p.drawRoundedRect(QRectF(6.5, 5.5, 19, 23), 2, 2);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(120, 124, 130));
        p.drawRoundedRect(QRectF(11, 3, 10, 5), 1.5, 1.5);
        // The rows are 5 pixels apart, at y 13, 18 and 23. The pen is set twice per row because
        // the tick and its text line have different colours and widths.
        for (int i = 0; i < 3; ++i) {
            p.setPen(QPen(QColor(68, 170, 80), 1.6));
            p.drawPolyline(QPolygonF() << QPointF(9.5, 13 + i * 5) << QPointF(11, 14.5 + i * 5)
                                       << QPointF(13.5, 11.5 + i * 5));
            p.setPen(QPen(QColor(45, 111, 179), 2));
            p.drawLine(QPointF(15.5, 13 + i * 5), QPointF(22.5, 13 + i * 5));
        }
        return;
    }
    if (art == Art::ToolbarMode) {
        // A wall of four panes, one highlighted: a layout.
        p.setPen(QPen(QColor(200, 202, 206), 1));
        p.setBrush(QColor(60, 62, 66));
        p.drawRoundedRect(QRectF(3.5, 6.5, 25, 19), 2, 2);
        p.setPen(Qt::NoPen);
        const QColor panes[] = {QColor(45, 111, 179), QColor(230, 230, 230), QColor(230, 230, 230),
                                QColor(230, 230, 230)};
        // The remainder picks the column and the quotient the row: pane 3 lands at x 17, y 17. The
        // blue pane is number 0, top left.
        for (int i = 0; i < 4; ++i) {
            p.setBrush(panes[i]);
            p.drawRect(QRectF(6 + (i % 2) * 11, 9 + (i / 2) * 8, 9, 6));
        }
        return;
    }
    if (art == Art::ToolbarApplication) {
        // A program window with its title bar and a start arrow.
        p.setPen(QPen(QColor(200, 202, 206), 1));
        p.setBrush(QColor(60, 62, 66));
        p.drawRoundedRect(QRectF(3.5, 5.5, 25, 21), 2, 2);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(45, 111, 179));
        p.drawRect(QRectF(4, 6, 24, 5));
        p.setBrush(QColor(68, 170, 80));
        p.drawPolygon(QPolygonF() << QPointF(13, 14) << QPointF(21, 19) << QPointF(13, 24));
        return;
    }
    if (art == Art::ToolbarRunInfo) {
        // A monitor showing three list rows and a green status lamp.
        p.setPen(QPen(QColor(200, 202, 206), 1));
        p.setBrush(QColor(60, 62, 66));
        p.drawRoundedRect(QRectF(3.5, 4.5, 25, 19), 2, 2);
        p.drawRect(QRectF(12.5, 23.5, 7, 3));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(230, 230, 230));
        for (int i = 0; i < 3; ++i)
            p.drawRect(QRectF(7, 8 + i * 5, 12, 2.5));
        p.setBrush(QColor(92, 184, 92));
        p.drawEllipse(QPointF(23, 17), 2.5, 2.5);
        return;
    }
    if (art == Art::ToolbarCentral) {
        // A wall plate with a rocker switch and a dimmer knob.
        p.setPen(QPen(QColor(200, 202, 206), 1));
        p.setBrush(QColor(60, 62, 66));
        p.drawRoundedRect(QRectF(4.5, 4.5, 23, 23), 4, 4);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(230, 230, 230));
        p.drawRoundedRect(QRectF(8, 8, 7, 16), 2, 2);
        p.setBrush(QColor(92, 184, 92));
        p.drawRoundedRect(QRectF(9, 9, 5, 7), 1, 1);
        p.setBrush(QColor(45, 111, 179));
        p.drawEllipse(QRectF(17, 12, 8, 8));
        return;
    }
    if (art == Art::ToolbarMatrix) {
        // A crossbar: four inputs on the left meet four outputs on the right.
        p.setPen(QPen(QColor(200, 202, 206), 1));
        p.setBrush(QColor(60, 62, 66));
        p.drawRoundedRect(QRectF(3.5, 3.5, 25, 25), 3, 3);
        p.setPen(QPen(QColor(45, 111, 179), 1.5));
        // Both sets of lines share the steps 8, 13.3, 18.6 and 23.9, so the dots drawn later can
        // use the same formula to sit on the crossings.
        for (int i = 0; i < 4; ++i) {
            p.drawLine(QPointF(7, 8 + i * 5.3), QPointF(25, 8 + i * 5.3));
            p.drawLine(QPointF(8 + i * 5.3, 7), QPointF(8 + i * 5.3, 25));
        }
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(92, 184, 92));
        // The rows (i * 3) % 4 come out as 0, 3, 2, 1, so every input and every output carries
        // exactly one dot.
        for (int i = 0; i < 4; ++i)
            p.drawEllipse(QPointF(8 + i * 5.3, 8 + ((i * 3) % 4) * 5.3), 1.8, 1.8);
        return;
    }
    if (art == Art::ToolbarDvs) {
        // A power strip: a bar of four sockets, two lit, and its cord.
        p.setPen(QPen(QColor(200, 202, 206), 1));
        p.setBrush(QColor(60, 62, 66));
        p.drawRoundedRect(QRectF(2.5, 10.5, 27, 12), 3, 3);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 4; ++i) {
            p.setBrush(i < 2 ? QColor(92, 184, 92) : QColor(230, 230, 230));
            p.drawEllipse(QRectF(5 + i * 6, 14, 4, 4));
        }
        p.setPen(QPen(QColor(240, 173, 78), 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(16, 23), QPointF(16, 29));
        return;
    }
    // Reached by ToolbarLog and by any art without a branch of its own. The fourth text line stops
    // at x 17 instead of 22, like the end of a paragraph.
    p.setPen(QPen(QColor(200, 202, 206), 1));
    p.setBrush(QColor(240, 240, 240));
    p.drawRoundedRect(QRectF(6.5, 3.5, 19, 25), 2, 2);
    p.setPen(QPen(QColor(45, 111, 179), 2));
    for (int i = 0; i < 4; ++i)
        p.drawLine(QPointF(10, 10 + i * 5), QPointF(i == 3 ? 17 : 22, 10 + i * 5));
}

// A person's head and shoulders, the user plug-in's sign.
void DrawPerson(QPainter &p, QPointF centre, double scale, const QColor &colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // At scale 1 the figure spans 16 by 16 around centre, with the head's top 8 above and the
    // shoulders' base 8 below. At 1.6 it is 25.6 high, which fits a 32-pixel tile.
    p.drawEllipse(centre + QPointF(0, -4 * scale), 4 * scale, 4 * scale);
    QPainterPath body;
    body.moveTo(centre + QPointF(-8 * scale, 8 * scale));
    body.cubicTo(centre + QPointF(-8 * scale, 0), centre + QPointF(8 * scale, 0), centre + QPointF(8 * scale, 8 * scale));
    body.closeSubpath();
    p.drawPath(body);
}

// The account buttons: the person with a plus, a minus or a pencil.
void DrawUserButtonCell(QPainter &p, QRectF cell, int state, Art art)
{
    static const QColor glyphs[] = {QColor(200, 202, 206), QColor(255, 255, 255), QColor(255, 255, 255),
                                    QColor(100, 100, 104)};
    // The state is the cell number and is not checked, so an account strip may have at most four
    // cells. Entry 3 is the grey of the disabled look.
    const QColor glyph = glyphs[state];
    // Moving the person 3 to the left makes room for the sign, which is placed 9 to the right of
    // the moved centre.
    const QPointF c = cell.center() + QPointF(-3, 0);
    DrawPerson(p, c, 0.9, glyph);
    const QColor mark = state == 3 ? glyph : art == Art::UserDelete ? QColor(217, 83, 79) : QColor(92, 184, 92);
    // In cell 3 the sign takes the person's grey whatever the button does. In the others it is
    // green for add, red for delete and orange for modify; the value in mark is not used for
    // modify.
    p.setPen(QPen(art == Art::UserModify ? (state == 3 ? glyph : QColor(240, 173, 78)) : mark, 2));
    const QPointF m = c + QPointF(9, 5);
    if (art == Art::UserModify) {
        p.drawLine(m + QPointF(-3, 3), m + QPointF(3, -3));
    } else {
        // Add and delete share this horizontal stroke; the vertical one that follows turns the
        // minus into a plus.
        p.drawLine(m + QPointF(-3, 0), m + QPointF(3, 0));
        if (art == Art::UserAdd)
            p.drawLine(m + QPointF(0, -3), m + QPointF(0, 3));
    }
}

// The signal pane's pictures: a stack of source tiles, the same with a play
// mark (the preview), a magnifier, and a server box with a signal arc.
void DrawSignalArt(QImage &image, Art art)
{
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    switch (art) {
    case Art::ToolbarSignal:
    case Art::ToolbarSignalPreview:
    case Art::ToolbarSignalPoll:
        // Drawn from back to front, each tile 3 right and 4 down from the last, so the blue one
        // ends on top. The third reaches x 30.5 and y 27.5, which needs a 32-pixel picture.
        for (int i = 0; i < 3; ++i) {
            p.setPen(QPen(QColor(200, 202, 206), 1));
            p.setBrush(i == 2 ? QColor(45, 111, 179) : QColor(80, 84, 90));
            p.drawRoundedRect(QRectF(4.5 + i * 3, 6.5 + i * 4, 20, 13), 2, 2);
        }
        if (art == Art::ToolbarSignalPreview) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255));
            p.drawPolygon(QPolygonF() << QPointF(17, 17) << QPointF(24, 21) << QPointF(17, 25));
        }
        if (art == Art::ToolbarSignalPoll) {
            // Three quarters of a circle with its arrow head: the signals in turn.
            p.setPen(QPen(QColor(255, 255, 255), 2));
            p.setBrush(Qt::NoBrush);
            // From twelve o'clock the arc runs anticlockwise for 270 degrees and ends at three
            // o'clock, leaving the upper right quarter open. The arrow head sits at its start and
            // points into that gap.
            p.drawArc(QRectF(15, 15, 11, 11), 90 * 16, 270 * 16);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255));
            p.drawPolygon(QPolygonF() << QPointF(20.5, 12.5) << QPointF(24.5, 15.5) << QPointF(20.5, 18.5));
        }
        break;
    case Art::PollingList:
        for (int i = 0; i < 2; ++i) {
            p.setPen(QPen(QColor(200, 202, 206), 1));
            p.setBrush(i == 1 ? QColor(45, 111, 179) : QColor(80, 84, 90));
            p.drawRoundedRect(QRectF(1.5 + i * 3, 2.5 + i * 3, 10, 7), 1, 1);
        }
        p.setPen(QPen(QColor(255, 255, 255), 1.4));
        p.setBrush(Qt::NoBrush);
        // The same three-quarter arc as on the tool-bar tile, without the arrow head; this drawing
        // keeps within 16 pixels.
        p.drawArc(QRectF(8.5, 8.5, 6, 6), 90 * 16, 270 * 16);
        break;
    case Art::SearchButton:
        p.setPen(QPen(QColor(220, 220, 220), 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(2.5, 2.5, 8, 8));
        p.drawLine(QPointF(9.5, 9.5), QPointF(14, 14));
        break;
    case Art::PlatformHost:
        p.setPen(QPen(QColor(230, 230, 230), 1));
        p.setBrush(QColor(40, 120, 200));
        p.drawRoundedRect(QRectF(1.5, 6.5, 13, 8), 1.5, 1.5);
        p.setBrush(QColor(120, 230, 120));
        p.drawEllipse(QRectF(3, 9, 3, 3));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(230, 230, 230), 1.2));
        // A sweep from 30 to 150 degrees is a dome centred above the box.
        p.drawArc(QRectF(5, 1, 6, 6), 30 * 16, 120 * 16);
        break;
    case Art::BoxTicked:
    case Art::BoxUnavailable:
    case Art::BoxUnticked: {
        // A box with a light frame: white and empty, white with a blue
        // tick, or filled grey where the group cannot be chosen.
        p.setPen(QPen(QColor(200, 200, 200), 1));
        p.setBrush(art == Art::BoxUnavailable ? QColor(128, 128, 128) : QColor(255, 255, 255));
        p.drawRect(QRectF(2.5, 2.5, 11, 11));
        if (art == Art::BoxTicked) {
            p.setPen(QPen(QColor(30, 100, 200), 2));
            p.drawPolyline(QPolygonF() << QPointF(4.5, 8) << QPointF(7, 10.5) << QPointF(11.5, 5));
        }
        break;
    }
    // An art that is not handled here leaves the picture fully transparent.
    default:
        break;
    }
}

QImage Draw(const Picture &pic)
{
    // Every picture starts transparent at the size given in the table, and the switch fills it.
    // The two animated arts would come back blank, so main sends them to their own writers and
    // never here.
    QImage image = Blank(pic.width, pic.height);
    switch (pic.art) {
    case Art::FrameActive: DrawFrame(image, true, false); break;
    case Art::FrameInactive: DrawFrame(image, false, false); break;
    case Art::FrameMain: DrawFrame(image, true, true); break;
    case Art::CaptionClose:
    case Art::CaptionMax:
    case Art::CaptionMin:
    case Art::Lock:
    case Art::Unlock:
    case Art::Settings:
    case Art::ShowTool:
    case Art::HideTool: DrawCaptionButton(image, pic, pic.art); break;
    case Art::ButtonBack: {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QColor(96, 100, 106));
        p.setBrush(QColor(70, 74, 80));
        // The half-pixel inset centres the one-pixel outline on whole pixels. On whole coordinates
        // smoothing would spread it over two rows and make it look blurred.
        p.drawRoundedRect(QRectF(0.5, 0.5, pic.width - 1, pic.height - 1), 3, 3);
        break;
    }
    case Art::Logo:
    case Art::IconDialog:
    case Art::IconGroup: {
        QPainter p(&image);
        DrawWallGlyph(p, QRectF(0, 0, pic.width, pic.height));
        break;
    }
    case Art::PushStrip:
        ForCells(image, pic, [](QPainter &p, QRectF cell, int i) {
            // Both tables are indexed with the cell number: 1 has the orange border, 2 the blue
            // fill and 3 the dull look. A push strip with more than four cells would read past
            // their end.
            static const QColor fills[] = {QColor(74, 78, 84), QColor(88, 93, 100), QColor(45, 111, 179), QColor(60, 60, 60)};
            static const QColor borders[] = {QColor(98, 103, 110), QColor(255, 126, 0), QColor(59, 134, 212), QColor(72, 72, 72)};
            p.setPen(borders[i]);
            p.setBrush(fills[i]);
            p.drawRoundedRect(cell.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
        });
        break;
    case Art::CheckStrip:
    case Art::RadioStrip:
        ForCells(image, pic, [&pic](QPainter &p, QRectF cell, int i) {
            // The six cells are clear, clear hot, checked, checked hot, disabled clear and
            // disabled checked. Cell 5 is thus both checked and disabled, which is why the colour
            // choices below test disabled first.
            const bool checked = i == 2 || i == 3 || i == 5;
            const bool hot = i == 1 || i == 3;
            const bool disabled = i >= 4;
            const QRectF box = cell.adjusted(1.5, 1.5, -1.5, -1.5);
            p.setPen(disabled ? QColor(85, 85, 85) : hot ? kAccent : QColor(150, 150, 150));
            p.setBrush(checked ? (disabled ? QColor(90, 90, 90) : kAccent) : QColor(36, 36, 38));
            if (pic.art == Art::RadioStrip) {
                p.drawEllipse(box);
                if (checked) {
                    p.setPen(Qt::NoPen);
                    p.setBrush(disabled ? QColor(150, 150, 150) : QColor(255, 255, 255));
                    p.drawEllipse(box.center(), 2.5, 2.5);
                }
            } else {
                p.drawRoundedRect(box, 2, 2);
                if (checked) {
                    p.setPen(QPen(disabled ? QColor(150, 150, 150) : QColor(255, 255, 255), 1.8));
                    // The tick is laid out from the box's top left corner and reaches 10.5 pixels
                    // right and 9.5 down. That suits the 13-pixel box left by a 16-pixel cell
                    // after the inset of 1.5 on each side.
                    const QPointF o = box.topLeft();
                    p.drawPolyline(QPolygonF() << o + QPointF(2.5, 6.5) << o + QPointF(5.5, 9.5) << o + QPointF(10.5, 3.5));
                }
            }
        });
        break;
    case Art::ToggleStrip:
        ForCells(image, pic, [](QPainter &p, QRectF cell, int i) {
            // A track wide enough for its caption: the knob at the left
            // (off, caption from x 35) or at the right (on, caption from x 17).
            const QRectF pill = cell.adjusted(1, 2, -1, -2);
            p.setPen(i == 1 ? QColor(255, 150, 50) : QColor(110, 112, 116));
            p.setBrush(i == 1 ? kAccent : QColor(70, 72, 76));
            p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(245, 245, 245));
            // The knob is 6 less than the track's height, which leaves 3 pixels above, below and
            // beside it. A cell 22 high gives a track of 18 and a knob of 12.
            const qreal d = pill.height() - 6;
            p.drawEllipse(QRectF(i == 1 ? pill.right() - d - 3 : pill.left() + 3, pill.top() + 3, d, d));
        });
        break;
    case Art::SwitchStrip:
        ForCells(image, pic, [](QPainter &p, QRectF cell, int i) {
            // A rocker: green with the knob at the right when on, grey with
            // the knob at the left when off; dimmed while disabled.
            const bool on = i == 2 || i == 3 || i == 5;
            const bool hot = i == 1 || i == 3;
            const bool disabled = i >= 4;
            const QRectF pill = cell.adjusted(4, 3, -4, -3);
            QColor track = on ? QColor(68, 170, 80) : QColor(90, 92, 96);
            // A factor of 160 divides the brightness by 1.6, so a disabled switch that is on still
            // looks greenish and can be told from one that is off.
            if (disabled)
                track = track.darker(160);
            p.setPen(hot ? kAccent : QColor(40, 40, 42));
            p.setBrush(track);
            p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
            p.setPen(Qt::NoPen);
            p.setBrush(disabled ? QColor(150, 150, 150) : QColor(245, 245, 245));
            const qreal d = pill.height() - 6;
            p.drawEllipse(QRectF(on ? pill.right() - d - 3 : pill.left() + 3, pill.top() + 3, d, d));
        });
        break;
    case Art::PowerOnIcon:
    case Art::PowerOffIcon: {
        // The power sign, green for on, red for off.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor c = pic.art == Art::PowerOnIcon ? QColor(92, 184, 92) : QColor(217, 83, 79);
        p.setPen(QPen(c, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // The arc starts at 120 degrees and sweeps 300, ending at 60. That leaves a gap of 60
        // degrees centred at the top, and the upright stroke at x 10, the circle's middle, passes
        // through it.
        p.drawArc(QRectF(3, 4, 14, 14), 120 * 16, 300 * 16);
        p.drawLine(QPointF(10, 2.5), QPointF(10, 10));
        break;
    }
    case Art::CentralButton:
        // The glyph is looked up once per picture, when the lambda is made, and kept in it by
        // value for all cells.
        ForCells(image, pic, [glyph = CentralGlyph(pic.path)](QPainter &p, QRectF cell, int i) {
            // A round button: grey, lit when hot, the accent when pressed, dim when disabled.
            static const QColor fills[] = {QColor(70, 72, 76), QColor(86, 90, 96), kAccent, QColor(50, 50, 52)};
            const QRectF disc = cell.adjusted(2, 2, -2, -2);
            p.setPen(QPen(i == 1 ? kAccent : kBorder, 1.2));
            // One fill per cell number, so a strip of this art may have at most four cells.
            p.setBrush(fills[i]);
            p.drawEllipse(disc);
            DrawCentralGlyph(p, disc, glyph, i == 3 ? QColor(110, 110, 114) : QColor(240, 240, 240));
        });
        break;
    case Art::CentralRadio:
        ForCells(image, pic, [glyph = CentralGlyph(pic.path)](QPainter &p, QRectF cell, int i) {
            // Cells as the radio strips: 0-1 clear, 2-3 selected, 4-5 disabled.
            const bool on = i == 2 || i == 3 || i == 5;
            const QRectF disc = cell.adjusted(2, 2, -2, -2);
            QColor fill = on ? QColor(45, 111, 179) : QColor(70, 72, 76);
            // Darkens after the choice of fill, so that selected and clear stay distinguishable
            // while disabled.
            if (i >= 4)
                fill = fill.darker(170);
            p.setPen(QPen(i == 1 || i == 3 ? kAccent : kBorder, 1.2));
            p.setBrush(fill);
            p.drawEllipse(disc);
            DrawCentralGlyph(p, disc, glyph, i >= 4 ? QColor(120, 120, 124) : QColor(240, 240, 240));
        });
        break;
    case Art::CentralKindIcon:
    case Art::CentralSliderEnd: {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        DrawCentralGlyph(p, QRectF(0, 0, image.width(), image.height()), CentralGlyph(pic.path), kGlyph);
        break;
    }
    case Art::SegmentStrip:
    case Art::MenuStrip:
    case Art::SliderThumb:
        // A round thumb: light grey, orange while pressed.
        ForCells(image, pic, [](QPainter &p, QRectF cell, int i) {
            p.setPen(QPen(QColor(40, 40, 42), 1));
            p.setBrush(i == 0 ? QColor(214, 214, 214) : kAccent);
            p.drawEllipse(cell.adjusted(1.5, 1.5, -1.5, -1.5));
        });
        break;
    case Art::Combo:
    case Art::ComboDisabled: {
        // The combo box face: a 5-pixel left cap, a stretchable body and a
        // square arrow cell as high as the picture at the right end.
        QPainter p(&image);
        const bool enabled = pic.art == Art::Combo;
        const int h = pic.height, w = pic.width;
        p.fillRect(0, 0, w, h, enabled ? QColor(42, 43, 46) : QColor(58, 58, 58));
        p.fillRect(0, 0, 5, h, enabled ? QColor(52, 54, 58) : QColor(64, 64, 64));
        // The square starts at w - h, so its centre lies h / 2 in from the right: a face of 100 x
        // 22 has the arrow cell at x 78 and the arrow around (89, 11). The width has to exceed h +
        // 5 for any body to remain.
        p.fillRect(w - h, 0, h, h, enabled ? QColor(52, 54, 58) : QColor(64, 64, 64));
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(enabled ? kGlyph : QColor(120, 120, 120));
        const QPointF c(w - h / 2.0, h / 2.0);
        p.drawPolygon(QPolygonF() << c + QPointF(-4.5, -2) << c + QPointF(4.5, -2) << c + QPointF(0, 3));
        break;
    }
    case Art::CalendarButton: {
        // A small calendar sheet: header band and a 3 x 3 grid of days.
        QPainter p(&image);
        // The sheet follows the smaller side, but the days have fixed steps. The third column ends
        // 15 right of the sheet's edge and the third row 14 below its top, so they fit once s is
        // 19 or more.
        const int s = std::min(pic.width, pic.height);
        const QRect sheet(2, 3, s - 4, s - 5);
        p.fillRect(sheet, QColor(220, 220, 220));
        p.fillRect(sheet.x(), sheet.y(), sheet.width(), 4, kAccent);
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                p.fillRect(sheet.x() + 2 + k * 5, sheet.y() + 6 + r * 3, 3, 2, QColor(60, 60, 60));
        break;
    }
    case Art::DropButton:
        ForCells(image, pic, [](QPainter &p, QRectF cell, int i) {
            // Cell 0 is grey, cell 1 lighter, and every later cell takes the blue.
            p.fillRect(cell.adjusted(0, 0, 0, 0), i == 0 ? QColor(64, 66, 70) : i == 1 ? QColor(84, 88, 94) : QColor(45, 111, 179));
            p.setPen(Qt::NoPen);
            p.setBrush(kGlyph);
            const QPointF c = cell.center();
            p.drawPolygon(QPolygonF() << c + QPointF(-4, -2) << c + QPointF(4, -2) << c + QPointF(0, 3));
        });
        break;
    case Art::IconError: DrawRoundIcon(image, QColor(217, 83, 79), QStringLiteral("!"), Qt::white); break;
    case Art::IconQuestion: DrawRoundIcon(image, QColor(59, 134, 212), QStringLiteral("?"), Qt::white); break;
    case Art::IconInformation: DrawRoundIcon(image, QColor(59, 134, 212), QStringLiteral("i"), Qt::white); break;
    case Art::IconWarning: {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(240, 173, 78));
        const qreal w = pic.width, h = pic.height;
        p.drawPolygon(QPolygonF() << QPointF(w / 2, 1) << QPointF(w - 1, h - 2) << QPointF(1, h - 2));
        p.setBrush(QColor(40, 40, 40));
        // Bar and dot follow the picture's height: at 32 the bar runs from about y 10.6 to 21.1
        // and the dot sits near 25. Their thickness stays fixed.
        p.drawRect(QRectF(w / 2 - 2, h * 0.33, 4, h * 0.33));
        p.drawEllipse(QPointF(w / 2, h * 0.78), 2.2, 2.2);
        break;
    }
    case Art::ScrollBarSkin: DrawScrollBarSkin(image); break;
    case Art::ScrollPart: {
        QPainter p(&image);
        p.fillRect(image.rect(), QColor(44, 44, 46));
        // Whole 16-pixel squares are drawn as long as they fit; a rest at the right or bottom
        // keeps the background.
        for (int y = 0; y + 16 <= pic.height; y += 16) {
            for (int x = 0; x + 16 <= pic.width; x += 16) {
                p.setPen(QColor(70, 72, 76));
                p.drawRect(x, y, 15, 15);
                // The red part grows by 6 per column, so neighbouring squares differ slightly.
                // Column 24 reaches 254, the last value QColor accepts, which limits the picture
                // to 25 columns or 400 pixels.
                p.fillRect(x + 5, y + 5, 6, 6, QColor(110 + (x / 16) * 6, 112, 118));
            }
        }
        break;
    }
    case Art::ListBox: {
        // The top half is the selected line (the selection blue), the bottom
        // half a normal one (the list's ground, "clr_gridCtrl_item_selected").
        QPainter p(&image);
        p.fillRect(QRect(0, 0, pic.width, pic.height / 2), QColor(45, 111, 179));
        // Taking the height minus its half gives the spare row of an odd height to the lower part:
        // 41 splits into 20 and 21, with no row left transparent.
        p.fillRect(QRect(0, pic.height / 2, pic.width, pic.height - pic.height / 2), QColor(58, 60, 65));
        break;
    }
    case Art::SliderBack:
    case Art::SliderChannel:
        image.fill(QColor(64, 66, 70));
        break;
    case Art::SliderChannelLight: image.fill(kAccent); break;
    case Art::ComboDelete: {
        QPainter p(&image);
        p.setPen(QPen(kGlyph, 1.5));
        // Both strokes keep 2 pixels from each edge, hence the - 3 on the far side, where the last
        // pixel is at width - 1.
        p.drawLine(2, 2, pic.width - 3, pic.height - 3);
        p.drawLine(2, pic.height - 3, pic.width - 3, 2);
        break;
    }
    case Art::ArrowUp:
    case Art::ArrowDown:
    case Art::ArrowLeft:
    case Art::ArrowRight: {
        image.fill(QColor(60, 62, 66));
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kGlyph);
        // The triangle is defined once, pointing up around the origin. Moving the origin to (8, 8)
        // before turning makes it spin about the middle of a 16 x 16 picture; in the other order
        // it would swing out of place.
        p.translate(8, 8);
        p.rotate(pic.art == Art::ArrowUp ? 0 : pic.art == Art::ArrowRight ? 90 : pic.art == Art::ArrowDown ? 180 : 270);
        p.drawPolygon(QPolygonF() << QPointF(0, -3) << QPointF(4, 2) << QPointF(-4, 2));
        break;
    }
    case Art::DeskTopState: {
        // A small screen on its stand: the windows counted under a wall.
        image.fill(QColor(52, 52, 52));
        QPainter p(&image);
        p.setPen(QColor(230, 230, 230));
        p.setBrush(QColor(45, 111, 179));
        p.drawRect(1, 2, 13, 9);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(230, 230, 230));
        p.drawRect(6, 12, 4, 1);
        p.drawRect(4, 13, 8, 2);
        break;
    }
    case Art::SignalPicture: {
        // A camera body with its lens: a signal source, on the caption's grey.
        image.fill(QColor(191, 205, 219));
        QPainter p(&image);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(60, 62, 66));
        p.drawRect(1, 4, 10, 8);
        p.drawPolygon(QPolygon() << QPoint(11, 7) << QPoint(15, 4) << QPoint(15, 12) << QPoint(11, 9));
        p.setBrush(QColor(45, 111, 179));
        p.drawEllipse(QRect(3, 6, 4, 4));
        break;
    }
    case Art::SignalPictureOffline: {
        // The camera greyed, a red bar across it: a source that is offline.
        image.fill(QColor(191, 205, 219));
        QPainter p(&image);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(140, 140, 140));
        p.drawRect(1, 4, 10, 8);
        p.drawPolygon(QPolygon() << QPoint(11, 7) << QPoint(15, 4) << QPoint(15, 12) << QPoint(11, 9));
        p.setBrush(QColor(210, 40, 40));
        // Drawn last so that it crosses the camera, over the full 16-pixel width.
        p.drawRect(0, 7, 16, 2);
        break;
    }
    case Art::SignalPictureAudio: {
        // The camera with a green sound wave above it: a source with audio.
        image.fill(QColor(191, 205, 219));
        QPainter p(&image);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(60, 62, 66));
        p.drawRect(1, 6, 10, 8);
        p.drawPolygon(QPolygon() << QPoint(11, 9) << QPoint(15, 6) << QPoint(15, 14) << QPoint(11, 11));
        p.setBrush(QColor(40, 170, 70));
        p.drawRect(2, 1, 2, 3);
        p.drawRect(5, 0, 2, 4);
        p.drawRect(8, 2, 2, 2);
        break;
    }
    case Art::SignalPicturePreview:
    case Art::SignalPictureAudioPreview: {
        // The camera (with its sound wave when with audio) and an orange
        // play mark in the corner: a source whose picture can be previewed.
        image.fill(QColor(191, 205, 219));
        QPainter p(&image);
        p.setPen(Qt::NoPen);
        const bool audio = pic.art == Art::SignalPictureAudioPreview;
        // With audio the camera moves down by 2 to clear rows 0 to 3 for the sound bars. The body
        // and the hood are both placed from top, so they move together.
        const int top = audio ? 6 : 4;
        p.setBrush(QColor(60, 62, 66));
        p.drawRect(1, top, 10, 8);
        p.drawPolygon(QPolygon() << QPoint(11, top + 3) << QPoint(15, top) << QPoint(15, top + 8)
                                 << QPoint(11, top + 5));
        if (audio) {
            p.setBrush(QColor(40, 170, 70));
            p.drawRect(2, 1, 2, 3);
            p.drawRect(5, 0, 2, 4);
            p.drawRect(8, 2, 2, 2);
        } else {
            p.setBrush(QColor(45, 111, 179));
            p.drawEllipse(QRect(3, 6, 4, 4));
        }
        // The play mark comes last because it overlaps the camera's body and hood.
        p.setBrush(kAccent);
        p.drawPolygon(QPolygon() << QPoint(9, 9) << QPoint(15, 12) << QPoint(9, 15));
        break;
    }
    case Art::ModeGroup:
    case Art::PlanGroup: {
        // A folder.
        image.fill(QColor(52, 52, 52));
        QPainter p(&image);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(222, 170, 60));
        p.drawRect(1, 3, 6, 2);
        p.drawRect(1, 4, 14, 10);
        break;
    }
    case Art::ModePlain:
    case Art::ModeDesktop:
    case Art::ModeReplace:
    case Art::ModeDesktopReplace: {
        // Four panes of a layout; a desktop mode has a blue stand under it,
        // a replace mode a green circular arrow in the corner.
        image.fill(QColor(52, 52, 52));
        QPainter p(&image);
        p.setPen(Qt::NoPen);
        // Four arts reduce to two independent flags, so each part is drawn by one test and the
        // combined art gets both.
        const bool desktop = pic.art == Art::ModeDesktop || pic.art == Art::ModeDesktopReplace;
        const bool replace = pic.art == Art::ModeReplace || pic.art == Art::ModeDesktopReplace;
        p.setBrush(QColor(230, 230, 230));
        p.drawRect(1, 1, 14, desktop ? 10 : 13);
        p.setBrush(QColor(45, 111, 179));
        // With a stand the sheet is 10 high instead of 13, so the panes shrink to 4 and their rows
        // start at y 2 and 7. Without it they are 5 high and start at 2 and 8.
        const int h = desktop ? 4 : 5;
        p.drawRect(2, 2, 5, h);
        p.drawRect(9, 2, 5, h);
        p.drawRect(2, 3 + h, 5, h);
        p.drawRect(9, 3 + h, 5, h);
        if (desktop) {
            p.setBrush(QColor(80, 150, 220));
            p.drawRect(6, 12, 4, 1);
            p.drawRect(3, 13, 10, 2);
        }
        if (replace) {
            p.setRenderHint(QPainter::Antialiasing);
            // A disc in the ground colour first clears a spot over the lower right pane; without
            // it the thin green arc would be lost on the blue.
            p.setBrush(QColor(52, 52, 52));
            p.drawEllipse(QRectF(8.5, 8.5, 7, 7));
            p.setPen(QPen(QColor(68, 200, 80), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawArc(QRectF(9.5, 9.5, 5, 5), 30 * 16, 280 * 16);
        }
        break;
    }
    case Art::ToolbarMode:
    case Art::ToolbarPlan:
    case Art::ToolbarCentral:
    case Art::ToolbarDvs:
    case Art::ToolbarMatrix:
    case Art::ToolbarApplication:
    case Art::ToolbarRunInfo: DrawToolbarTile(image, pic.art); break;
    case Art::BilxIdle:
    case Art::BilxBusy: {
        // A channel cell: a lit square on a dark frame.
        QPainter p(&image);
        p.fillRect(image.rect(), QColor(40, 40, 40));
        p.fillRect(image.rect().adjusted(3, 3, -3, -3), pic.art == Art::BilxIdle ? QColor(92, 184, 92) : QColor(217, 83, 79));
        break;
    }
    // A resource's list picture: its tool-bar tile scaled down.
    case Art::CentralHost:
    case Art::DvsBox:
    case Art::MatrixDevice: {
        // DrawToolbarTile works in fixed 32 x 32 coordinates, so the tile is painted at that size
        // and then shrunk with smoothing. That way a change to a tool-bar drawing reaches the list
        // picture too.
        QImage tile(32, 32, QImage::Format_ARGB32_Premultiplied);
        tile.fill(Qt::transparent);
        DrawToolbarTile(tile, pic.art == Art::DvsBox         ? Art::ToolbarDvs
                              : pic.art == Art::MatrixDevice ? Art::ToolbarMatrix
                                                             : Art::ToolbarCentral);
        QPainter p(&image);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRect(0, 0, image.width(), image.height()), tile);
        break;
    }
    case Art::PlanManual: {
        // A page of steps.
        image.fill(QColor(52, 52, 52));
        QPainter p(&image);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(235, 235, 235));
        p.drawRect(2, 1, 12, 14);
        p.setBrush(QColor(45, 111, 179));
        for (int i = 0; i < 4; ++i)
            p.drawRect(4, 3 + i * 3, i == 3 ? 5 : 8, 2);
        break;
    }
    case Art::PlanAutomatic: {
        // A clock: the master runs it at its times.
        image.fill(QColor(52, 52, 52));
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(235, 235, 235), 1.2));
        p.setBrush(QColor(68, 170, 80));
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.setPen(QPen(QColor(255, 255, 255), 1.6));
        p.drawLine(QPointF(8, 8), QPointF(8, 4));
        p.drawLine(QPointF(8, 8), QPointF(11, 9.5));
        break;
    }
    case Art::LoadingGif: break; // written by WriteLoadingGif
    case Art::LoadingSpinner: break; // written by WriteLoadingSpinner
    case Art::PageRefresh:
    case Art::PageFirst:
    case Art::PagePrevious:
    case Art::PageNext:
    case Art::PageLast:
        ForCells(image, pic, [art = pic.art](QPainter &p, QRectF cell, int i) {
            // The cell number indexes both tables unchecked, so a page button has at most four
            // cells. The last is the dim one.
            static const QColor fills[] = {QColor(60, 62, 66), QColor(80, 84, 90), QColor(45, 111, 179),
                                           QColor(48, 48, 50)};
            static const QColor glyphs[] = {kGlyph, QColor(255, 255, 255), QColor(255, 255, 255),
                                            QColor(100, 100, 104)};
            p.setPen(QPen(i == 1 ? kAccent : kBorder, 1));
            p.setBrush(fills[i]);
            p.drawRoundedRect(cell.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
            DrawPageGlyph(p, cell.center(), art, glyphs[i]);
        });
        break;
    case Art::ToolbarWarning:
    case Art::ToolbarLog: DrawToolbarTile(image, pic.art); break;
    case Art::ToolbarUser: {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // The centre is one pixel below the tile's middle; at this scale the figure runs from
        // about y 4.2 to 29.8.
        DrawPerson(p, QPointF(16, 17), 1.6, QColor(45, 111, 179));
        break;
    }
    case Art::UserAdd:
    case Art::UserDelete:
    case Art::UserModify:
        ForCells(image, pic, [art = pic.art](QPainter &p, QRectF cell, int i) { DrawUserButtonCell(p, cell, i, art); });
        break;
    case Art::ToolbarSignal:
    case Art::ToolbarSignalPreview:
    case Art::ToolbarSignalPoll:
    case Art::PollingList:
    case Art::SearchButton:
    case Art::PlatformHost:
    case Art::BoxTicked:
    case Art::BoxUnavailable:
    case Art::BoxUnticked: DrawSignalArt(image, pic.art); break;
    case Art::MenuArrow:
    case Art::MenuCheck:
        // Top cell normal (grey glyph), bottom cell selected (white glyph).
        ForCells(image, pic, [art = pic.art](QPainter &p, QRectF cell, int i) {
            const QColor glyph = i == 0 ? kGlyph : QColor(255, 255, 255);
            const QPointF c = cell.center();
            if (art == Art::MenuArrow) {
                p.setPen(Qt::NoPen);
                p.setBrush(glyph);
                p.drawPolygon(QPolygonF() << c + QPointF(-2, -4) << c + QPointF(2.5, 0) << c + QPointF(-2, 4));
            } else {
                p.setPen(QPen(glyph, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                p.setBrush(Qt::NoBrush);
                p.drawPolyline(QPolygonF() << c + QPointF(-5, 0) << c + QPointF(-1.5, 3.5) << c + QPointF(5, -4));
            }
        });
        break;
    case Art::Splash: {
        // A dark blue field with a wall of screens; the texts are drawn by the splash.
        QPainter p(&image);
        QLinearGradient g(0, 0, 0, pic.height);
        g.setColorAt(0, QColor(22, 34, 56));
        g.setColorAt(1, QColor(8, 12, 22));
        p.fillRect(image.rect(), g);
        p.setPen(QPen(QColor(70, 110, 170), 1));
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 5; ++col) {
                // The steps exceed the size by 4, which is the gap between the screens. Five
                // columns end at x 400 and three rows at y 156, so a smaller picture would cut the
                // wall off.
                const QRectF screen(124 + col * 56, 40 + row * 40, 52, 36);
                // The gradient's ends are picture coordinates, not relative to the shape, so each
                // screen needs one of its own.
                QLinearGradient sg(screen.topLeft(), screen.bottomRight());
                sg.setColorAt(0, QColor(40, 80, 140));
                sg.setColorAt(1, QColor(20, 40, 80));
                p.setBrush(sg);
                p.drawRect(screen);
            }
        }
        p.fillRect(QRectF(0, pic.height - 4, pic.width, 4), kAccent);
        break;
    }
    case Art::TabButtons: {
        QPainter g(&image);
        g.fillRect(image.rect(), QColor(255, 0, 255));
        // Without smoothing every pixel is either pure magenta or pure black. Smoothed edges would
        // add mixed shades of the two.
        g.setRenderHint(QPainter::Antialiasing, false);
        g.setPen(Qt::NoPen);
        g.setBrush(Qt::black);
        const int w = pic.width / pic.cells;
        for (int i = 0; i < pic.cells; ++i) {
            const QPointF c(i * w + w / 2.0, pic.height / 2.0);
            QPolygonF glyph;
            switch (i) {
            case 0: // close: a cross
                // The cross needs a pen and the other glyphs must have none, or they would grow by
                // an outline. So the pen is set for two lines and taken away again.
                g.setPen(QPen(Qt::black, 2));
                g.drawLine(c + QPointF(-3, -3), c + QPointF(3, 3));
                g.drawLine(c + QPointF(-3, 3), c + QPointF(3, -3));
                g.setPen(Qt::NoPen);
                break;
            case 1: glyph << c + QPointF(-4, -1) << c + QPointF(4, -1) << c + QPointF(0, 3); break;
            case 2:
                // This case draws its bar at once and leaves the triangle in glyph for the shared
                // drawing after the switch. Cases that fill nothing into glyph are skipped there.
                glyph << c + QPointF(-4, 0) << c + QPointF(4, 0) << c + QPointF(0, 4);
                g.drawRect(QRectF(c.x() - 4, c.y() - 4, 8, 2));
                break;
            case 3: glyph << c + QPointF(2, -4) << c + QPointF(2, 4) << c + QPointF(-2, 0); break;
            case 4: g.drawRect(QRectF(c.x() - 1, c.y() - 1, 2, 2)); break;
            case 5: glyph << c + QPointF(-2, -4) << c + QPointF(-2, 4) << c + QPointF(2, 0); break;
            default: g.drawRect(QRectF(c.x() - 1, c.y() - 1, 2, 2)); break;
            }
            if (!glyph.isEmpty())
                g.drawPolygon(glyph);
        }
        break;
    }
    }
    return image;
}

// The window scroll bars' picture, 256 x 48 in cells of 16: row 0 the
// vertical bar, row 1 the horizontal; per row arrow 1 in states 0-3 (normal,
// hot, pressed, disabled), arrow 2 in states 0-3, thumb body 0-2, thumb grip
// 0-2, track; row 2 the size box (right-hand, left-hand bar).
void DrawScrollBarSkin(QImage &image)
{
    const QColor track(30, 31, 34);
    const QColor arrowBack[4] = {QColor(44, 45, 49), QColor(64, 66, 71), QColor(84, 88, 95), QColor(40, 40, 43)};
    const QColor glyph[4] = {QColor(200, 202, 206), QColor(245, 245, 245), QColor(255, 255, 255), QColor(92, 93, 96)};
    const QColor body[3] = {QColor(86, 88, 94), QColor(112, 115, 122), QColor(140, 143, 150)};
    QPainter p(&image);
    // The whole picture gets the track colour first, so cells that nothing else paints, such as
    // the last one in rows 0 and 1, are plain track.
    p.fillRect(image.rect(), track);
    for (int row = 0; row < 2; ++row) {
        const bool vertical = row == 0;
        const int y = row * 16;
        for (int state = 0; state < 4; ++state) {
            for (int which = 0; which < 2; ++which) {
                // Arrow 1 takes columns 0 to 3 and arrow 2 columns 4 to 7: arrow 2 pressed is (4 +
                // 2) * 16 = 96. Code that cuts the picture up has to use the same order.
                const int x = (which * 4 + state) * 16;
                p.fillRect(x, y, 16, 16, arrowBack[state]);
                p.save();
                p.setRenderHint(QPainter::Antialiasing);
                // The origin moves to the cell's centre before the turn, so the one upward
                // triangle serves all four directions. The surrounding save and restore bring the
                // plain coordinates back for the next fill.
                p.translate(x + 8, y + 8);
                // arrow 1 points up (vertical) or left; arrow 2 down or right.
                p.rotate(vertical ? (which == 0 ? 0 : 180) : (which == 0 ? 270 : 90));
                p.setPen(Qt::NoPen);
                p.setBrush(glyph[state]);
                p.drawPolygon(QPolygonF() << QPointF(0, -3) << QPointF(4, 2) << QPointF(-4, 2));
                p.restore();
            }
        }
        for (int state = 0; state < 3; ++state) {
            // Thumb body: a rounded bar 10 pixels across, centred in the cell.
            const int bx = 128 + state * 16;
            p.fillRect(bx, y, 16, 16, track);
            p.save();
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(body[state]);
            // The bar is 10 across but fills the cell from end to end along its length, so that
            // repeated or stretched body cells join without a seam.
            const QRectF bar = vertical ? QRectF(bx + 3, y, 10, 16) : QRectF(bx, y + 3, 16, 10);
            p.drawRect(bar);
            // Rounded ends live in the first and last 4 pixels of the cell.
            p.restore();
            // The four fills put the body's corner pixels back to the track colour, which rounds
            // the ends by one pixel.
            p.fillRect(vertical ? QRect(bx + 3, y, 1, 1) : QRect(bx, y + 3, 1, 1), track);
            p.fillRect(vertical ? QRect(bx + 12, y, 1, 1) : QRect(bx, y + 12, 1, 1), track);
            p.fillRect(vertical ? QRect(bx + 3, y + 15, 1, 1) : QRect(bx + 15, y + 3, 1, 1), track);
            p.fillRect(vertical ? QRect(bx + 12, y + 15, 1, 1) : QRect(bx + 15, y + 12, 1, 1), track);
            // Grip: the body with three ridges across it.
            const int gx = 176 + state * 16;
            p.fillRect(vertical ? QRect(gx + 3, y, 10, 16) : QRect(gx, y + 3, 16, 10), body[state]);
            const QColor ridge = body[state].lighter(135);
            for (int k = 0; k < 3; ++k) {
                // The ridges lie at 5, 8 and 11 along the bar and are 6 long, leaving 2 pixels of
                // body on either side.
                const int o = 5 + k * 3;
                p.fillRect(vertical ? QRect(gx + 5, y + o, 6, 1) : QRect(gx + o, y + 5, 1, 6), ridge);
            }
        }
        p.fillRect(224, y, 16, 16, track);
    }
    // Size boxes: a few dots towards the outer corner.
    for (int k = 0; k < 2; ++k) {
        const int x = k * 16;
        p.fillRect(x, 32, 16, 16, arrowBack[0]);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j <= i; ++j) {
                // Row i holds i + 1 dots, counted inwards from the outer edge: for the right-hand
                // box the last row has them at x 12, 9 and 6, for the left-hand one at 2, 5 and 8.
                // The triangle so formed fills the lower outer corner.
                const int dx = k == 0 ? 12 - j * 3 : 2 + j * 3;
                p.fillRect(x + dx, 32 + 6 + i * 3, 2, 2, glyph[3].lighter(150));
            }
    }
}

bool WriteLoadingGif(const QString &path, const Picture &pic)
{
    std::vector<QImage> frames;
    std::vector<int> delays;
    // Here the table's cell count is the number of frames, not a division of the width: every
    // frame has the picture's full size.
    for (int i = 0; i < pic.cells; ++i) {
        QImage frame(pic.width, pic.height, QImage::Format_RGB32);
        frame.fill(QColor(40, 40, 40));
        QPainter p(&frame);
        const int seg = pic.width / 4;
        // The bar is centred on the step position, so it starts partly outside. With a width of
        // 200 and a bar of 50, frame 0 has x -25 and shows 25 pixels at the left; the second fill,
        // one width further on, shows the other 25 at the right.
        const int x = (i * pic.width / pic.cells) - seg / 2;
        p.fillRect(x, 0, seg, pic.height, kAccent);
        p.fillRect(x + pic.width, 0, seg, pic.height, kAccent);
        // The painter is still open on frame. QImage makes a full copy in that situation, so the
        // stored frame does not share pixels with it.
        frames.push_back(frame);
        delays.push_back(8);
    }
    return skinmaker::WriteGif(path, frames, delays);
}

// Twelve spokes, the bright one moving round, on a transparent field.
bool WriteLoadingSpinner(const QString &path, const Picture &pic)
{
    std::vector<QImage> frames;
    std::vector<int> delays;
    for (int i = 0; i < pic.cells; ++i) {
        QImage frame(pic.width, pic.height, QImage::Format_ARGB32);
        // The opaque ground is what the fading spokes blend into. The GIF writer keeps no
        // transparency, so their alpha has to be resolved here.
        frame.fill(QColor(40, 40, 40));
        QPainter p(&frame);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(pic.width / 2.0, pic.height / 2.0);
        for (int k = 0; k < pic.cells; ++k) {
            // Counts how many steps ago spoke k was the bright one. Adding pic.cells keeps the
            // left side of the remainder from going negative: with 12 cells, frame 0 and spoke 11
            // give 1, the one just left behind.
            const int age = (i - k + pic.cells) % pic.cells;
            QColor c = kAccent;
            // Alpha falls from 255 towards 55 but never gets there: with 12 cells the oldest spoke
            // has age 11, 2200 / 12 is 183, and 72 remains.
            c.setAlpha(255 - age * 200 / pic.cells);
            p.save();
            p.rotate(k * 360.0 / pic.cells);
            p.setPen(QPen(c, pic.width / 14.0, Qt::SolidLine, Qt::RoundCap));
            // Drawn straight up from the centre and turned by the rotation above, 30 degrees per
            // spoke for 12. Spokes run from 22 to 40 percent of the height, which leaves a hole in
            // the middle and a margin for the round caps.
            p.drawLine(QPointF(0, -pic.height * 0.22), QPointF(0, -pic.height * 0.40));
            p.restore();
        }
        frames.push_back(frame);
        // Eight hundredths of a second per frame, so 12 frames make one turn in just under a
        // second.
        delays.push_back(8);
    }
    return skinmaker::WriteGif(path, frames, delays);
}

// Maps the first part of a resource path to a file suffix. The comparison is case-sensitive, and a
// type other than GIF or BMP becomes a PNG.
QString Extension(const QString &type)
{
    if (type == QLatin1String("GIF"))
        return QStringLiteral("gif");
    if (type == QLatin1String("BMP"))
        return QStringLiteral("bmp");
    return QStringLiteral("png");
}

} // namespace

int main(int argc, char **argv)
{
    // Has to come before the application object, which picks its platform plug-in when it is
    // constructed. With "offscreen" the tool runs on build machines without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The drawings use fonts, which need a QGuiApplication. Its constructor also removes Qt's own
    // options from argc, so the count is checked after it.
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: ui_skinmaker <runtime dir> <resource dir>\n");
        return 2;
    }
    const QDir runtime(QString::fromLocal8Bit(argv[1]));
    const QDir resources(QString::fromLocal8Bit(argv[2]));
    QString qrc = QStringLiteral("<RCC>\n  <qresource prefix=\"/QCL_SoftwareUI\">\n");
    // A picture that cannot be written is counted and the loop goes on, so one run reports every
    // failure. The exit code is 1 in that case and 2 for wrong arguments.
    int failures = 0;
    for (const Picture &pic : skinmaker::kPictures) {
        QString file;
        // Resource paths in the table have the form type/name without a suffix, which is added
        // here; runtime paths already carry theirs.
        if (pic.resource) {
            const QString path = QString::fromLatin1(pic.path);
            const QString type = path.section('/', 0, 0);
            file = resources.filePath(path + '.' + Extension(type));
            // The alias keeps the path without its suffix, so GIF/7 is found under that name
            // although the file is GIF/7.gif. The Qt resource compiler resolves a relative file
            // path from the list's own folder, so the resource directory is best passed as an
            // absolute path.
            qrc += QStringLiteral("    <file alias=\"%1\">%2</file>\n").arg(path, file);
        } else {
            file = runtime.filePath(QString::fromLatin1(pic.path));
        }
        // Saving does not create folders, so the target's folder has to exist first.
        QDir().mkpath(QFileInfo(file).absolutePath());
        bool ok = false;
        if (pic.art == Art::LoadingGif) {
            ok = WriteLoadingGif(file, pic);
        } else if (pic.art == Art::LoadingSpinner) {
            ok = WriteLoadingSpinner(file, pic);
        } else {
            QImage image = Draw(pic);
            // The BMP files are written without alpha. Pixels left transparent by Draw have zero
            // in all channels and therefore turn black.
            if (file.endsWith(QLatin1String(".bmp")))
                image = image.convertToFormat(QImage::Format_RGB32);
            // QImage picks the file format from the suffix, which is why the suffix must be right
            // by now.
            ok = image.save(file);
        }
        if (!ok) {
            std::fprintf(stderr, "ui_skinmaker: cannot write %s\n", qPrintable(file));
            ++failures;
        }
    }
    qrc += QStringLiteral("  </qresource>\n</RCC>\n");
    // Written after the loop, when the list is complete. It also names pictures that failed to
    // save, so the exit code has to be heeded before the list is used.
    QFile out(resources.filePath(QStringLiteral("QCL_SoftwareUI.qrc")));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(qrc.toUtf8()) < 0)
        ++failures;
    return failures == 0 ? 0 : 1;
}
