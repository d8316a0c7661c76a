// The video widget (see LiveVideo.h).
#include <QCL_LiveVideo/LiveVideo.h>

#include <QPainter>

namespace livevideo {

namespace {
constexpr int kStripHeight = 20;
QColor FromColorRef(std::uint32_t v) { return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF); }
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

void CVideoWnd::OnPlayerNotice(int kind, int count)
{
    switch (kind) {
    case -1:
        m_strip = true;
        m_stripText = QString::fromUtf8("解析失败");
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
        m_stripText = QStringLiteral("loading") + QString(count, QLatin1Char('.'));
        m_stripColour = FromColorRef(0xFF7D00);
        break;
    default:
        return;
    }
    update(QRect(0, height() - kStripHeight, width(), kStripHeight));
}

void CVideoWnd::paintEvent(QPaintEvent *)
{
    ++m_paints;
    QPainter p(this);
    if (m_picture.isNull())
        p.fillRect(rect(), FromColorRef(0x343434));
    else
        p.drawImage(rect(), m_picture);
    if (m_strip) {
        const QRect strip(0, height() - kStripHeight, width(), kStripHeight);
        p.fillRect(strip, FromColorRef(0x343434));
        p.setPen(m_stripColour);
        p.drawText(strip.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, m_stripText);
    }
}

} // namespace livevideo
