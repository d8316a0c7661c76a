// Draws the remover's pictures (the project's own artwork) and writes the Qt
// resource list that compiles them, with the settings document, into the
// program:
//   purgel_art <resource dir> <settings document>
// writes <resource dir>/image/*.png, icon.png and Purgel.qrc. Run at build time.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>

namespace {

const QColor kOrange(0xFF, 0x7F, 0x00);
const QColor kLight(0xE8, 0xE9, 0xEE);

// A new QImage holds uninitialised pixels, so pictures that leave parts uncovered start from this
// transparent one.
QImage Blank(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// Sized in pixels, not points, so the text keeps its place in the fixed layouts whatever the
// resolution.
QFont Face(int pixels, bool bold = false)
{
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// The emblem: a three-by-three wall of screens, the centre one lit.
void DrawEmblem(QPainter &p, QPointF centre, qreal cell)
{
    const qreal gap = cell / 6;
    // Side of the square the grid is laid out in: a cell of 26 gives gaps of 4.33 and a side of
    // 86.67.
    const qreal whole = 3 * cell + 2 * gap;
    const QPointF origin = centre - QPointF(whole / 2, whole / 2);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // Rows advance by a full cell although a screen is only 0.8 of one high. The drawn
            // emblem therefore sits a tenth of a cell above the given centre.
            const QRectF screen(origin + QPointF(c * (cell + gap), r * (cell + gap)), QSizeF(cell, cell * 0.8));
            p.setPen(Qt::NoPen);
            p.setBrush(r == 1 && c == 1 ? kOrange : QColor(0x3A, 0x3D, 0x4C));
            p.drawRoundedRect(screen, 2, 2);
        }
}

// Draws the backdrop of the option and progress look (finish false) or of the finish look. The
// gradient covers every pixel first, so no transparent start is needed.
QImage Background(int w, int h, bool finish)
{
    QImage image(w, h, QImage::Format_ARGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, finish ? QColor(0x1C, 0x1C, 0x1E) : QColor(0x22, 0x25, 0x35));
    g.setColorAt(1, finish ? QColor(0x12, 0x12, 0x12) : QColor(0x19, 0x1B, 0x27));
    p.fillRect(image.rect(), g);
    if (!finish) {
        DrawEmblem(p, QPointF(w / 2.0, 110), 26);
        p.setPen(kLight);
        p.setFont(Face(30, true));
        p.drawText(QRect(0, 160, w, 40), Qt::AlignCenter, QStringLiteral("Plexa"));
        p.setPen(QColor(0xA0, 0xA4, 0xB4));
        p.setFont(Face(14));
        p.drawText(QRect(0, 200, w, 24), Qt::AlignCenter, QStringLiteral("卸载 Plexa 显示墙控制系统"));
    } else {
        // A success emblem: a check mark in an orange ring.
        const QPointF c(w / 2.0, 130);
        p.setPen(QPen(kOrange, 5));
        // Without a brush the ellipse stays a ring, and the open tick path below is stroked but
        // not filled.
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, 46, 46);
        QPainterPath tick;
        // The tick's points are offsets from the ring's centre. The farthest, (24, -16), is about
        // 29 pixels out, well inside the ring's inner edge at 43.5.
        tick.moveTo(c + QPointF(-22, 2));
        tick.lineTo(c + QPointF(-6, 18));
        tick.lineTo(c + QPointF(24, -16));
        p.setPen(QPen(kOrange, 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(tick);
        p.setPen(kLight);
        p.setFont(Face(18, true));
        p.drawText(QRect(0, 196, w, 30), Qt::AlignCenter, QStringLiteral("Plexa 已从本机卸载"));
    }
    return image;
}

// A body colour with a darker strip over the top 31 rows, and the sign below it. The message
// itself is not part of the picture.
QImage Warning()
{
    QImage image(460, 168, QImage::Format_ARGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(image.rect(), QColor(0x2D, 0x2E, 0x39));
    p.fillRect(QRect(0, 0, 460, 31), QColor(0x25, 0x26, 0x30));
    // The warning sign at the left of the message.
    QPainterPath sign;
    const QPointF top(40, 48);
    // The triangle runs from (40, 48) down to a base at y 90, from x 16 to 64.
    sign.moveTo(top);
    sign.lineTo(top + QPointF(24, 42));
    sign.lineTo(top + QPointF(-24, 42));
    sign.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(kOrange);
    p.drawPath(sign);
    // Painting the exclamation mark in the body colour makes it look cut out of the sign. Bar and
    // dot are both centred on x 40, the sign's axis.
    p.setBrush(QColor(0x2D, 0x2E, 0x39));
    p.drawRoundedRect(QRectF(37.5, 62, 5, 16), 2, 2);
    p.drawEllipse(QPointF(40, 83), 3, 3);
    return image;
}

// One 16 by 16 window button: a cross when close is true, otherwise a low dash. The hot form adds
// a filled plate, red for close and grey for the other; the normal form stays transparent around
// the strokes.
QImage Glyph(bool close, bool hot)
{
    QImage image = Blank(16, 16);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (hot) {
        p.setPen(Qt::NoPen);
        p.setBrush(close ? QColor(0xD0, 0x3A, 0x3C) : QColor(0x55, 0x58, 0x66));
        p.drawRoundedRect(QRectF(0, 0, 16, 16), 2, 2);
    }
    p.setPen(QPen(hot ? Qt::white : QColor(0xC8, 0xCA, 0xD2), 1.5));
    if (close) {
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(4, 12), QPointF(12, 4));
    } else {
        p.drawLine(QPointF(4, 10), QPointF(12, 10));
    }
    return image;
}

// Only the plate is drawn, without a caption; hot lightens the orange.
QImage OkButton(bool hot)
{
    QImage image = Blank(94, 30);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(hot ? QColor(0xFF, 0x99, 0x33) : kOrange);
    p.drawRoundedRect(QRectF(0, 0, 94, 30), 3, 3);
    return image;
}

QImage Icon()
{
    QImage image = Blank(32, 32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x22, 0x25, 0x35));
    p.drawRoundedRect(QRectF(0, 0, 32, 32), 5, 5);
    // The centre is one pixel below the middle to offset most of the emblem's upward shift: 17 -
    // 0.7 puts it at 16.3.
    DrawEmblem(p, QPointF(16, 17), 7);
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    // Must be set before the application object, which picks its platform plugin when constructed.
    // With it the tool runs on a build machine that has no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The fonts used by the painters need this object, so it has to exist before any picture is
    // drawn.
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: purgel_art <resource dir> <settings document>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // Also creates the resource directory itself. A failure is not tested here; it shows up when
    // the first picture cannot be saved.
    QDir().mkpath(out.filePath(QStringLiteral("image")));
    // Each name serves twice: as the path below the resource directory and as the alias in the
    // resource list. The program thus finds a picture under /purgel/ plus this name, and renaming
    // one here changes that path too.
    const struct {
        const char *name;
        QImage image;
    } pictures[] = {
        {"image/unbg1.png", Background(497, 357, false)},
        {"image/unbg2.png", Background(496, 356, true)},
        {"image/warn.png", Warning()},
        {"image/min_n.png", Glyph(false, false)},
        {"image/min_h.png", Glyph(false, true)},
        {"image/close_n.png", Glyph(true, false)},
        {"image/close_h.png", Glyph(true, true)},
        {"image/ok_n.png", OkButton(false)},
        {"image/ok_h.png", OkButton(true)},
        {"icon.png", Icon()},
    };
    int failures = 0;
    QString qrc = QStringLiteral("<RCC>\n  <qresource prefix=\"/purgel\">\n");
    for (const auto &picture : pictures) {
        const QString file = out.filePath(QString::fromLatin1(picture.name));
        // The file suffix selects the PNG format. A failed save is counted and the loop goes on,
        // so one run reports every picture that could not be written.
        if (!picture.image.save(file)) {
            std::fprintf(stderr, "purgel_art: cannot write %s\n", qPrintable(file));
            ++failures;
        }
        qrc += QStringLiteral("    <file alias=\"%1\">%2</file>\n").arg(QString::fromLatin1(picture.name), file);
    }
    // The document's path is made absolute because a resource list resolves relative names from
    // its own folder, not from the directory this tool was started in.
    qrc += QStringLiteral("    <file alias=\"config.json\">%1</file>\n")
               .arg(QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath());
    qrc += QStringLiteral("  </qresource>\n</RCC>\n");
    QFile list(out.filePath(QStringLiteral("Purgel.qrc")));
    if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate) || list.write(qrc.toUtf8()) < 0)
        ++failures;
    // Exit code 1 means something could not be written, 2 a wrong argument count; either one lets
    // the build stop.
    return failures == 0 ? 0 : 1;
}
