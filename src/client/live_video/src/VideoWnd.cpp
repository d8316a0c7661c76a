// The video widget (see LiveVideo.h).
#include <QCL_LiveVideo/LiveVideo.h>

#include <QCL_LanguageHelper/LanguageHelper.h>

#include <QPainter>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace livevideo {

namespace {
constexpr int kStripHeight = 20;
QColor FromColorRef(std::uint32_t v) { return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF); }

// A decoded 24-bit picture larger than the widget, sampled down to `size`
// by the nearest pixel as the painter's scaled drawImage picks it: the
// painter converts the whole picture to 32 bits on every paint (on its
// thread pool) and then steps through it in 16.16 fixed point from half a
// step in. This picks the same pixels from the 24-bit picture directly;
// where the painter's rounding would step past the last row or column it
// leaves that line unpainted, and this repeats the last one instead.
QImage SampledDown(const QImage &picture, const QSize &size)
{
    const int w = size.width(), h = size.height(), pw = picture.width(), ph = picture.height();
    const double sx = double(pw) / w, sy = double(ph) / h;
    const auto ix = static_cast<std::uint32_t>(int(0x10000 * sx)), iy = static_cast<std::uint32_t>(int(0x10000 * sy));
    const auto basex = static_cast<std::uint32_t>(int(std::ceil(0.5 * sx * 65536)) - 1);
    std::uint32_t srcy = static_cast<std::uint32_t>(int(std::ceil(0.5 * sy * 65536)) - 1);
    std::vector<int> columns(static_cast<std::size_t>(w));
    std::uint32_t srcx = basex;
    for (int x = 0; x < w; ++x, srcx += ix)
        columns[std::size_t(x)] = std::min(int(srcx >> 16), pw - 1) * 3;
    // Columns whose three bytes can be read as one four-byte word without
    // passing the row's end (the last picture row ends the buffer): the
    // loads, not the arithmetic, are what this loop waits on.
    const int rowBytes = int(picture.bytesPerLine());
    int wordColumns = w;
    while (wordColumns > 0 && columns[std::size_t(wordColumns - 1)] + 4 > rowBytes)
        --wordColumns;
    QImage out(size, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y, srcy += iy) {
        const uchar *src = picture.constScanLine(std::min(int(srcy >> 16), ph - 1));
        // The next source row lies rows on (four for a quarter), past where
        // the hardware's stride guess follows: ask for its lines now.
        if (y + 1 < h) {
            const uchar *ahead = picture.constScanLine(std::min(int((srcy + iy) >> 16), ph - 1));
            for (int b = 0; b < pw * 3; b += 64)
                __builtin_prefetch(ahead + b);
        }
        auto *dst = reinterpret_cast<QRgb *>(out.scanLine(y));
        int x = 0;
        for (; x < wordColumns; ++x) {
            // Bytes R, G, B and the next pixel's first, read as one word.
            dst[x] = 0xFF000000u | (qFromBigEndian<quint32>(src + columns[std::size_t(x)]) >> 8);
        }
        for (; x < w; ++x) {
            const uchar *px = src + columns[std::size_t(x)];
            dst[x] = 0xFF000000u | (uint(px[0]) << 16) | (uint(px[1]) << 8) | uint(px[2]);
        }
    }
    return out;
}
} // namespace

CVideoWnd::CVideoWnd(QWidget *parent) : QWidget(parent)
{
    // Clicks fall through to the window beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CVideoWnd::SetPicture(const QImage &picture)
{
    m_picture = picture;
    m_strip = false;
    update();
}

void CVideoWnd::ClearPicture()
{
    m_picture = QImage();
    update();
}

namespace {

// The strip's words: the UI library's language file (loaded with the UI),
// English where no file is loaded.
QString StripWords(const wchar_t *key, const wchar_t *english)
{
    const std::wstring &text = getLangDesc(L"QCL_SoftwareUI", key);
    return QString::fromStdWString(text.empty() ? std::wstring(english) : text);
}

} // namespace

void CVideoWnd::OnPlayerNotice(int kind, int count)
{
    switch (kind) {
    case -1:
        m_strip = true;
        m_stripText = StripWords(L"IDS_STR_VIDEO_DECODE_FAILED", L"Decoding failed");
        m_stripColour = FromColorRef(0x0000C8);
        break;
    case 0:
        m_strip = false;
        m_stripText.clear();
        break;
    case 2:
        if (count > 100)
            return;
        m_strip = true;
        m_stripText = StripWords(L"IDS_STR_VIDEO_LOADING", L"loading") + QString(count, QLatin1Char('.'));
        m_stripColour = FromColorRef(0xFF7D00);
        break;
    default:
        return;
    }
    update(QRect(0, height() - kStripHeight, width(), kStripHeight));
}

void CVideoWnd::SetKeepAspect(bool on)
{
    if (m_keepAspect == on)
        return;
    m_keepAspect = on;
    update();
}

void CVideoWnd::paintEvent(QPaintEvent *)
{
    ++m_paints;
    QPainter p(this);
    if (m_picture.isNull()) {
        p.fillRect(rect(), FromColorRef(0x343434));
    } else {
        QRect target = rect();
        if (m_keepAspect) {
            QSize fitted = m_picture.size();
            fitted.scale(size(), Qt::KeepAspectRatio);
            target = QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
            p.fillRect(rect(), Qt::black);
        }
        if (m_picture.format() == QImage::Format_RGB888 && m_picture.width() > target.width() &&
            m_picture.height() > target.height() && devicePixelRatioF() == 1.0 &&
            p.worldTransform().type() <= QTransform::TxTranslate)
            p.drawImage(target.topLeft(), SampledDown(m_picture, target.size()));
        else
            p.drawImage(target, m_picture);
    }
    if (m_strip) {
        const QRect strip(0, height() - kStripHeight, width(), kStripHeight);
        p.fillRect(strip, FromColorRef(0x343434));
        p.setPen(m_stripColour);
        p.drawText(strip.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, m_stripText);
    }
}

} // namespace livevideo
