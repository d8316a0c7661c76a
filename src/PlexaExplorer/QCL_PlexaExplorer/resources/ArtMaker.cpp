// The client program's art maker: draws the pictures of the login dialog,
// the caption bar's glyphs, the splash, the tool-bar background and its tiles at the
// sizes and cell layouts the program's code expects, and writes the Qt
// resource list that rcc compiles into the program (prefix
// ":/PlexaExplorer/<TYPE>/<name>"). Run at build time:
//   explorer_artmaker <resource dir>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <functional>

namespace {

const QColor kPanel(38, 40, 44);
const QColor kPanelLight(58, 61, 66);
const QColor kBorder(84, 88, 94);
const QColor kAccent(255, 126, 0);
const QColor kGlyph(214, 216, 220);

QImage Blank(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// Draws each of `cells` cells stacked from the top.
QImage Strip(int w, int cellH, int cells, const std::function<void(QPainter &, QRectF, int)> &draw)
{
    QImage image = Blank(w, cellH * cells);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < cells; ++i) {
        p.save();
        draw(p, QRectF(0, i * cellH, w, cellH), i);
        p.restore();
    }
    return image;
}

void UserGlyph(QPainter &p, QPointF c, QColor colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(c + QPointF(0, -5), 5, 5);
    QPainterPath body;
    body.moveTo(c + QPointF(-9, 10));
    body.quadTo(c + QPointF(0, -4), c + QPointF(9, 10));
    body.closeSubpath();
    p.drawPath(body);
}

void LockGlyph(QPainter &p, QPointF c, QColor colour)
{
    p.setPen(QPen(colour, 2.2));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(c.x() - 5, c.y() - 11, 10, 12), 0, 180 * 16);
    p.drawLine(c + QPointF(-5, -5), c + QPointF(-5, -1));
    p.drawLine(c + QPointF(5, -5), c + QPointF(5, -1));
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(c.x() - 8, c.y() - 1, 16, 12), 2, 2);
}

void HostGlyph(QPainter &p, QPointF c, QColor colour)
{
    p.setPen(QPen(colour, 1.8));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, 9, 9);
    p.drawEllipse(c, 4, 9);
    p.drawLine(c + QPointF(-9, 0), c + QPointF(9, 0));
}

// The login background: a rounded dark panel with a title band; the title
// text is painted by the dialog in its language. Transparent corners.
QImage LoginBackground()
{
    QImage image = Blank(536, 420);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient body(0, 0, 0, 420);
    body.setColorAt(0, QColor(46, 49, 54));
    body.setColorAt(1, QColor(28, 30, 33));
    p.setPen(QPen(kBorder, 1));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(0.5, 0.5, 535, 419), 10, 10);
    QLinearGradient band(0, 0, 0, 130);
    band.setColorAt(0, QColor(70, 74, 80));
    band.setColorAt(1, QColor(40, 43, 47));
    QPainterPath top;
    top.addRoundedRect(QRectF(1, 1, 534, 140), 9, 9);
    QPainterPath cut;
    cut.addRect(QRectF(1, 120, 534, 30));
    p.setPen(Qt::NoPen);
    p.setBrush(band);
    p.drawPath(top.subtracted(cut));
    p.fillRect(QRectF(1, 120, 534, 2), kAccent);
    // Boxes' glyphs left of the boxes (users 176-210, password 221-255, host 267-301).
    UserGlyph(p, QPointF(156, 193), kGlyph);
    LockGlyph(p, QPointF(156, 238), kGlyph);
    HostGlyph(p, QPointF(156, 284), kGlyph);
    return image;
}

QImage EditBox()
{
    QImage image = Blank(223, 34);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kBorder, 1));
    p.setBrush(QColor(22, 23, 26));
    p.drawRoundedRect(QRectF(0.5, 0.5, 222, 33), 3, 3);
    return image;
}

QImage LoginButton()
{
    return Strip(258, 36, 3, [](QPainter &p, QRectF cell, int i) {
        QLinearGradient g(cell.topLeft(), cell.bottomLeft());
        // Deep enough for the white caption to read well on every state.
        const QColor base = i == 0 ? QColor(214, 96, 0) : i == 1 ? QColor(236, 112, 10) : QColor(176, 76, 0);
        g.setColorAt(0, base.lighter(112));
        g.setColorAt(1, base.darker(112));
        p.setPen(QPen(base.darker(140), 1));
        p.setBrush(g);
        p.drawRoundedRect(cell.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    });
}

QImage RecentUsersButton()
{
    return Strip(35, 34, 3, [](QPainter &p, QRectF cell, int i) {
        p.setPen(QPen(kBorder, 1));
        p.setBrush(i == 0 ? QColor(22, 23, 26) : i == 1 ? QColor(44, 46, 50) : QColor(16, 17, 19));
        p.drawRoundedRect(cell.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        const QPointF c = cell.center();
        QPainterPath arrow;
        arrow.moveTo(c + QPointF(-6, -3));
        arrow.lineTo(c + QPointF(6, -3));
        arrow.lineTo(c + QPointF(0, 4));
        arrow.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(i == 0 ? kGlyph : kAccent);
        p.drawPath(arrow);
    });
}

// unchecked, unchecked highlighted, checked, checked highlighted
QImage CheckBox()
{
    return Strip(20, 20, 4, [](QPainter &p, QRectF cell, int i) {
        const QRectF box = cell.adjusted(3.5, 3.5, -3.5, -3.5);
        p.setPen(QPen(i % 2 ? kAccent : kBorder, 1.2));
        p.setBrush(QColor(22, 23, 26));
        p.drawRoundedRect(box, 2, 2);
        if (i >= 2) {
            p.setPen(QPen(kAccent, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            QPainterPath tick;
            tick.moveTo(box.left() + 2.5, box.center().y());
            tick.lineTo(box.center().x() - 1, box.bottom() - 3);
            tick.lineTo(box.right() - 2.2, box.top() + 2.5);
            p.setBrush(Qt::NoBrush);
            p.drawPath(tick);
        }
    });
}

QImage PopupBackground()
{
    QImage image = Blank(260, 148);
    QPainter p(&image);
    p.setPen(QPen(kBorder, 1));
    p.setBrush(QColor(30, 32, 35));
    p.drawRect(QRectF(0.5, 0.5, 259, 147));
    return image;
}

QImage PopupHighlight()
{
    QImage image = Blank(256, 28);
    QPainter p(&image);
    p.fillRect(image.rect(), QColor(74, 78, 86));
    p.fillRect(QRect(0, 0, 3, 28), kAccent);
    return image;
}

// Two states stacked (normal, hover), 30 pixels each.
QImage DeleteIcon()
{
    return Strip(20, 30, 2, [](QPainter &p, QRectF cell, int i) {
        const QPointF c = cell.center();
        p.setPen(QPen(i ? kAccent : kGlyph, 1.8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c + QPointF(-4, -4), c + QPointF(4, 4));
        p.drawLine(c + QPointF(-4, 4), c + QPointF(4, -4));
    });
}

QImage Splash()
{
    QImage image(528, 336, QImage::Format_ARGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 0, 336);
    g.setColorAt(0, QColor(58, 62, 68));
    g.setColorAt(1, QColor(24, 26, 29));
    p.fillRect(image.rect(), g);
    p.fillRect(QRect(0, 214, 528, 2), kAccent);
    p.setPen(QPen(kBorder, 1));
    p.drawRect(QRect(0, 0, 527, 335));
    return image;
}

QImage ToolBarBackground()
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(QColor(45, 45, 45));
    QPainter p(&image);
    p.setPen(QColor(65, 65, 65));
    p.drawLine(0, 0, 15, 0);
    p.setPen(QColor(29, 29, 29));
    p.drawLine(0, 15, 15, 15);
    return image;
}

// A tool-bar tile's background, 86 x 82: a flat dark square with a faint
// rim (normal), or lighter with the accent line along its bottom (hot and
// checked). The icon and caption are drawn over it at run time.
QImage ToolBarTile(bool hot)
{
    QImage image(86, 82, QImage::Format_ARGB32);
    image.fill(hot ? QColor(62, 62, 62) : QColor(45, 45, 45));
    QPainter p(&image);
    p.setPen(hot ? QColor(84, 84, 84) : QColor(52, 52, 52));
    p.drawRect(QRect(0, 0, 85, 81));
    if (hot)
        p.fillRect(QRect(1, 79, 84, 2), kAccent);
    return image;
}

enum class Glyph { Minimize, Maximize, Restore, Close };

// A 26 x 26 system-button glyph; state 0 normal, 1 hot, 2 pressed.
QImage SystemGlyph(Glyph glyph, int state)
{
    QImage image = Blank(26, 26);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (state > 0)
        p.fillRect(image.rect(), glyph == Glyph::Close ? (state == 1 ? QColor(200, 40, 40) : QColor(150, 24, 24))
                                                       : (state == 1 ? QColor(70, 70, 70) : QColor(40, 40, 40)));
    p.setPen(QPen(state ? Qt::white : kGlyph, 1.6));
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
    case Glyph::Minimize: p.drawLine(QPointF(8, 17), QPointF(18, 17)); break;
    case Glyph::Maximize: p.drawRect(QRectF(8, 8, 10, 10)); break;
    case Glyph::Restore:
        p.drawRect(QRectF(7, 10, 9, 9));
        p.drawPolyline(QPolygonF({QPointF(10, 10), QPointF(10, 7), QPointF(19, 7), QPointF(19, 16), QPointF(16, 16)}));
        break;
    case Glyph::Close:
        p.drawLine(QPointF(8, 8), QPointF(18, 18));
        p.drawLine(QPointF(8, 18), QPointF(18, 8));
        break;
    }
    return image;
}

// The caption bar's main button, 135 x 34: the menu mark, the program's
// four-square mark and its short name over the bar's background, with an
// accent line at the bottom.
QImage MainButton(int state)
{
    QImage image = Blank(135, 34);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(image.rect(), state == 0 ? QColor(29, 29, 29) : state == 1 ? QColor(52, 52, 52) : QColor(20, 20, 20));
    p.fillRect(QRect(0, 31, 135, 3), kAccent);
    const QColor ink = state ? Qt::white : kGlyph;
    p.setPen(QPen(ink, 2));
    for (int y : {10, 16, 22})
        p.drawLine(QPointF(10, y), QPointF(24, y));
    p.setPen(Qt::NoPen);
    const QRectF squares[] = {{34, 7, 8, 8}, {44, 7, 8, 8}, {34, 17, 8, 8}, {44, 17, 8, 8}};
    for (int i = 0; i < 4; ++i) {
        p.setBrush(i == 3 ? kAccent.lighter(130) : kAccent);
        p.drawRoundedRect(squares[i], 1.5, 1.5);
    }
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(16);
    font.setBold(true);
    p.setFont(font);
    p.setPen(ink);
    p.drawText(QRectF(58, 0, 62, 31), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Plexa"));
    // The menu arrow.
    QPainterPath arrow;
    arrow.moveTo(121, 14);
    arrow.lineTo(129, 14);
    arrow.lineTo(125, 19);
    arrow.closeSubpath();
    p.fillPath(arrow, ink);
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: explorer_artmaker <resource dir>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(out.filePath(QStringLiteral("PNG")));
    std::vector<std::pair<QString, QImage>> pictures = {
        {"PNG/395", LoginBackground()}, {"PNG/385", EditBox()},        {"PNG/387", LoginButton()},
        {"PNG/388", RecentUsersButton()}, {"PNG/389", CheckBox()},     {"PNG/392", PopupBackground()},
        {"PNG/393", PopupHighlight()},   {"PNG/399", DeleteIcon()},    {"PNG/361", Splash()},
        {"PNG/365", ToolBarBackground()}, {"PNG/397", ToolBarTile(false)}, {"PNG/338", ToolBarTile(true)},
    };
    const std::pair<const char *, Glyph> glyphs[] = {{"IDB_SYS_BTNS_MINIMIZE", Glyph::Minimize},
                                                     {"IDB_SYS_BTNS_MAXIMIZE", Glyph::Maximize},
                                                     {"IDB_SYS_BTNS_RESTORE", Glyph::Restore},
                                                     {"IDB_SYS_BTNS_CLOSE", Glyph::Close}};
    for (int state = 0; state < 3; ++state) {
        for (const auto &[name, glyph] : glyphs)
            pictures.emplace_back(QStringLiteral("PNG/%1%2").arg(QLatin1String(name)).arg(state + 1),
                                  SystemGlyph(glyph, state));
        pictures.emplace_back(QStringLiteral("PNG/IDB_MAIN_BTNS%1").arg(state + 1), MainButton(state));
    }
    QString qrc = QStringLiteral("<RCC>\n  <qresource prefix=\"/PlexaExplorer\">\n");
    int failures = 0;
    for (const auto &[name, image] : pictures) {
        const QString file = out.filePath(name + QStringLiteral(".png"));
        if (!image.save(file)) {
            std::fprintf(stderr, "explorer_artmaker: cannot write %s\n", qPrintable(file));
            ++failures;
        }
        qrc += QStringLiteral("    <file alias=\"%1\">%2</file>\n").arg(name, file);
    }
    qrc += QStringLiteral("  </qresource>\n</RCC>\n");
    QFile list(out.filePath(QStringLiteral("PlexaExplorer.qrc")));
    if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate) || list.write(qrc.toUtf8()) < 0)
        ++failures;
    return failures == 0 ? 0 : 1;
}
