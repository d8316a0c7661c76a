// The whole-wall echo window (see WallEchoView.h).
#include "WallEchoView.h"

#include "EchoPainting.h"

#include <QPainter>
#include <QTimer>

namespace wallview {

namespace {
constexpr int kPollMs = 100;
// The upper 32 bits hold 0x10001 and the lower 32 bits 0x1012, together 0x1000100001012; StateText
// compares the full 64-bit status with it.
constexpr std::int64_t kStatusRefused = (0x10001ll << 32) | 0x1012;
} // namespace

CWallEchoView::CWallEchoView(const std::wstring &wallId, const std::wstring &wallName, QWidget *parent)
    : QWidget(parent, Qt::Window), m_wallId(wallId), m_client(std::make_unique<CWallEchoClient>())
{
    // Closing deletes the view and with it the client it owns, so the view must live on the heap
    // and no pointer to it may be used after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("WallEchoView"));
    setWindowTitle(tr("Whole-wall echo: %1").arg(QString::fromStdWString(wallName)));
    resize(960, 540);
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, [this] { Poll(); });
    m_timer->start(kPollMs);
}

CWallEchoView::~CWallEchoView() = default;

void CWallEchoView::Start(const std::string &host, int port, const std::wstring &ticket)
{
    m_client->Start(host, port, ticket, m_wallId);
}

void CWallEchoView::Poll()
{
    cv::Mat picture;
    std::uint64_t number = 0;
    // Compares numbers, not pixels. If the number went from 3 to 7 between two ticks, only picture
    // 7 is taken and m_shown rises by one.
    if (m_client->LatestPicture(picture, number) && number != m_number) {
        m_picture = picture;
        m_number = number;
        ++m_shown;
    }
    // Repainted on every tick, even without a new picture, because a change of the client's status
    // reaches the state line only this way.
    update();
}

QString CWallEchoView::StateText() const
{
    if (!m_picture.empty())
        return {};
    // Tested before Failed(): when a refused connection has also ended, the more exact reason is
    // still the one shown.
    if (m_client->PullStatus() == kStatusRefused)
        return tr("The wall echo was refused: this login may not see the wall.");
    if (m_client->Failed())
        return tr("The preview service cannot be reached.");
    return tr("Waiting for the wall echo...");
}

void CWallEchoView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (m_picture.empty()) {
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, StateText());
        return;
    }
    // The whole picture, its proportions kept, centred.
    DrawEchoPictureFitted(painter, rect(), m_picture);
}

} // namespace wallview
