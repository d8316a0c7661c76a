// Draws the manager's pictures at build time into the runtime tree: the
// strip's three 16 x 16 state pictures (not installed, running, stopped) and
// the program icon. Usage: svcmgr_artmaker <runtime folder>.
#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

QImage Dot(QColor fill, QColor rim)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(rim, 1.2));
    p.setBrush(fill);
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 90));
    p.drawEllipse(QRectF(4.5, 3.5, 5, 3.5));
    return image;
}

// A rounded square with three stacked bars: the services of one machine.
QImage ProgramIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x23, 0x5a, 0x9c));
    p.drawRoundedRect(QRectF(s * 0.04, s * 0.04, s * 0.92, s * 0.92), s * 0.18, s * 0.18);
    const QColor bars[3] = {QColor(0x5c, 0xd6, 0x6a), QColor(0xf2, 0xc1, 0x3d), QColor(0xe6, 0xe9, 0xee)};
    for (int i = 0; i < 3; ++i) {
        p.setBrush(bars[i]);
        p.drawRoundedRect(QRectF(s * 0.2, s * (0.2 + 0.22 * i), s * 0.6, s * 0.15), s * 0.04, s * 0.04);
    }
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: svcmgr_artmaker <runtime folder>\n");
        return 2;
    }
    const QString bk = QString::fromLocal8Bit(argv[1]) + "/Skin/common/bk";
    if (!QDir().mkpath(bk))
        return 1;
    bool ok = Dot(QColor(0x9a, 0x9e, 0xa6), QColor(0x60, 0x64, 0x6b)).save(bk + "/unable.png");
    ok = Dot(QColor(0x38, 0xc1, 0x4a), QColor(0x1d, 0x7a, 0x2a)).save(bk + "/running.png") && ok;
    ok = Dot(QColor(0xe0, 0x3b, 0x30), QColor(0x8c, 0x1d, 0x16)).save(bk + "/stop.png") && ok;
    ok = ProgramIcon(256).save(bk + "/QSV_ServiceMgr.png") && ok;
    return ok ? 0 : 1;
}
