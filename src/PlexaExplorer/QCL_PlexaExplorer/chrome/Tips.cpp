// The notice pop-up and the waiting panel.
#include "chrome/Tips.h"

#include "app/Texts.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QToolButton>

#include <chrono>

namespace {
constexpr int kBubbleWidth = 326, kBubbleHeight = 200, kBubbleCaption = 28;

std::int64_t SteadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

// ---- Notice pop-up ------------------------------------------------------------------------

CBubbleTipsDlg::CBubbleTipsDlg(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_clock(&SteadyMs)
{
    setObjectName(QStringLiteral("BubbleTips"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setModal(false);
    m_size = QSize(kBubbleWidth, kBubbleHeight);
    setFixedSize(m_size);
    setWindowTitle(explorer::QText(L"IDD_DIALOG_BUBBLE"));

    m_title = new QLabel(windowTitle(), this);
    m_title->setGeometry(10, 0, kBubbleWidth - 50, kBubbleCaption);
    m_title->setStyleSheet(QStringLiteral("color: white;"));
    m_closeButton = new QToolButton(this);
    m_closeButton->setObjectName(QStringLiteral("BubbleClose"));
    m_closeButton->setText(QStringLiteral("\u2715"));
    m_closeButton->setGeometry(kBubbleWidth - 30, 2, 26, 24);
    m_closeButton->setStyleSheet(QStringLiteral("QToolButton { color: white; background: transparent; border: none; }"
                                                "QToolButton:hover { background: #c82828; }"));
    connect(m_closeButton, &QToolButton::clicked, this, &CBubbleTipsDlg::reject);

    m_edit = new QPlainTextEdit(this);
    m_edit->setReadOnly(true);
    m_edit->setGeometry(12, kBubbleCaption + 8, kBubbleWidth - 24, 120);
    m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_edit->setStyleSheet(QStringLiteral("QPlainTextEdit { background: #1d1d1d; color: white; "
                                         "border: 1px solid #3f3f3f; }"));
    m_offBox = new QCheckBox(this);
    const QString off = explorer::QText(L"IDC_BUTTON_BUBBLETIPS_CONFIRM");
    m_offBox->setText(off.isEmpty() ? QStringLiteral("Do not show again") : off);
    m_offBox->setGeometry(16, kBubbleCaption + 136, kBubbleWidth - 32, 22);
    m_offBox->setStyleSheet(QStringLiteral("QCheckBox { color: white; }"));
    // Ticking hides nothing at once: the next tip simply does not come.
    connect(m_offBox, &QCheckBox::clicked, this, [this] { m_enabled = false; });

    connect(&m_timer, &QTimer::timeout, this, &CBubbleTipsDlg::OnTimer);
}

void CBubbleTipsDlg::AddTip(const QString &text)
{
    if (text.isEmpty() || !m_shown.insert(text).second)
        return;
    if (!m_text.isEmpty())
        m_text += QStringLiteral("\n");
    m_text += text;
    m_edit->setPlainText(m_text);
}

void CBubbleTipsDlg::SetTimerPeriod(int ms) { m_timerPeriodMs = ms > 0 ? ms : 1; }

void CBubbleTipsDlg::Popup()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect work = screen->availableGeometry();
        const int x = screen->geometry().width() - m_size.width() - 2;
        const int y = work.bottom() + 1 - m_size.height();
        move(x, y);
    }
    m_shownTickMs = m_clock();
    m_timer.start(m_timerPeriodMs);
}

void CBubbleTipsDlg::OnTimer()
{
    if (m_clock() - m_shownTickMs <= kSlideAfterMs)
        return;
    QScreen *screen = QGuiApplication::primaryScreen();
    const int screenBottom = screen ? screen->geometry().bottom() : 0;
    if (y() > screenBottom) {
        // Out of view: the slide ends here (the next tip places it again).
        m_timer.stop();
        hide();
        return;
    }
    move(x(), y() + kSlideStepPx);
}

void CBubbleTipsDlg::reject()
{
    m_timer.stop();
    hide();
    m_text.clear();
    m_shown.clear();
    m_edit->clear();
}

void CBubbleTipsDlg::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(45, 45, 45));
    p.fillRect(QRect(0, 0, width(), kBubbleCaption), QColor(29, 29, 29));
    p.setPen(QColor(63, 63, 63));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// The caption strip moves the pop-up, as a caption would.
void CBubbleTipsDlg::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && event->position().y() < kBubbleCaption)
        m_dragFrom = event->globalPosition().toPoint() - pos();
    QDialog::mousePressEvent(event);
}

void CBubbleTipsDlg::mouseMoveEvent(QMouseEvent *event)
{
    if ((event->buttons() & Qt::LeftButton) && !m_dragFrom.isNull())
        move(event->globalPosition().toPoint() - m_dragFrom);
    QDialog::mouseMoveEvent(event);
}

// ---- Waiting panel ------------------------------------------------------------------------

CWaitingTipsDlg::CWaitingTipsDlg(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("WaitingTips"));
    setFixedSize(420, 136);
    m_text = explorer::QText(L"IDS_STR_WAITINGTIPS");
    // The painted text is the panel's name for assistive tools (and tests).
    setAccessibleName(m_text);
    connect(&m_watcher, &QFutureWatcher<void>::finished, this, &CWaitingTipsDlg::Done);
}

void CWaitingTipsDlg::WaitFor(QFuture<void> work)
{
    m_watcher.setFuture(work);
}

void CWaitingTipsDlg::Done()
{
    m_finishing = true;
    accept();
    m_finishing = false;
}

void CWaitingTipsDlg::SetText(const QString &text)
{
    m_text = text.isEmpty() ? explorer::QText(L"IDS_STR_WAITINGTIPS") : text;
    setAccessibleName(m_text);
    update();
}

void CWaitingTipsDlg::ShowCentred()
{
    if (QWidget *owner = parentWidget()) {
        const QRect g = owner->frameGeometry();
        move(g.left() + g.width() / 2 - width() / 2, g.top() + g.height() / 2 - height() / 2);
    }
    show();
}

void CWaitingTipsDlg::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, QColor(245, 245, 245));
    p.setPen(QColor(160, 160, 160));
    p.drawRect(r.adjusted(0, 0, -1, -1));
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(16);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QRect(r.left() + 10, r.top() + r.height() / 2 - 10, r.width() - 20, 20), Qt::AlignCenter, m_text);
}

void CWaitingTipsDlg::closeEvent(QCloseEvent *event)
{
    if (m_finishing)
        QDialog::closeEvent(event);
    else
        event->ignore();
}
