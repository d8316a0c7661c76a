// The start-up splash and the wait box.
#include <QCL_SoftwareUI/ImageTool.h>
#include <QCL_SoftwareUI/SUIAutoProgress.h>
#include <QCL_SoftwareUI/SoftwareUI.h>

#include <QCL_LanguageHelper/LanguageHelper.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <chrono>

namespace {

constexpr unsigned kMaxZones = 10;

QString SplashLangText(const wchar_t *key)
{
    return QString::fromStdWString(getLangDesc(ui::CurrentResourceModuleName(), key));
}

QRect SplashScreenRect()
{
    QScreen *s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect(0, 0, 1280, 800);
}

} // namespace

// ---- CSUIAutoProgress -----------------------------------------------------------------

CSUIAutoProgress::CSUIAutoProgress()
{
    for (unsigned i = 0; i < kMaxZones; ++i)
        m_freeIds.insert(i);
}

CSUIAutoProgress::~CSUIAutoProgress() { UnInit(); }

void CSUIAutoProgress::Init(const QPixmap &splash) { Init(splash, QRect()); }

void CSUIAutoProgress::Init(const QPixmap &splash, const QRect &rect)
{
    if (m_wnd)
        return; // one splash at a time
    m_splash = splash;
    auto *wnd = new CSUIAutoProgressWnd(this, m_splash);
    if (!rect.isEmpty())
        wnd->setGeometry(rect);
    m_wnd = wnd;
    wnd->show();
    wnd->repaint();
}

void CSUIAutoProgress::AddTextZone(unsigned &id, const QRect &rect, const wchar_t *text)
{
    if (m_freeIds.empty())
        return;
    const unsigned next = *m_freeIds.begin();
    m_freeIds.erase(m_freeIds.begin());
    m_zones[next] = SUIProgressZone{next, rect, text ? std::wstring(text) : std::wstring()};
    id = next;
}

void CSUIAutoProgress::DelTextZone(unsigned id)
{
    m_zones.erase(id);
    // Only the ten ids go back: an outside id would let an eleventh zone in.
    if (id < kMaxZones)
        m_freeIds.insert(id);
}

std::wstring CSUIAutoProgress::ZoneText(unsigned id, bool *exists) const
{
    auto it = m_zones.find(id);
    if (exists)
        *exists = it != m_zones.end();
    return it == m_zones.end() ? std::wstring() : it->second.text;
}

void CSUIAutoProgress::UpdateText(unsigned id, const wchar_t *text)
{
    if (auto it = m_zones.find(id); it != m_zones.end())
        it->second.text = text ? std::wstring(text) : std::wstring();
    if (m_wnd)
        ui::SendMessage(m_wnd, ui::WM_SUIPROGRESS_UPDATETEXT, 0, static_cast<std::intptr_t>(id));
}

void CSUIAutoProgress::EndProgress()
{
    if (m_wnd)
        ui::SendMessage(m_wnd, ui::WM_SUIPROGRESS_END, 0, 0);
}

bool CSUIAutoProgress::Prepare2Close()
{
    if (!m_wnd)
        return false;
    ui::SendMessage(m_wnd, ui::WM_SUIPROGRESS_CLOSE, 0, 0);
    m_wnd = nullptr; // later requests do nothing
    return true;
}

void CSUIAutoProgress::UnInit()
{
    if (m_wnd) {
        ui::SendMessage(m_wnd, ui::WM_SUIPROGRESS_CLOSE, 0, 0);
        m_wnd = nullptr;
    }
}

QWidget *CSUIAutoProgress::GetWnd() const { return m_wnd; }

// ---- The splash window ----------------------------------------------------------------

CSUIAutoProgressWnd::CSUIAutoProgressWnd(CSUIAutoProgress *owner, const QPixmap &splash)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_owner(owner),
      m_background(splash)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("PlexaExplorer"));
    m_name = SplashLangText(L"IDC_SOFTWARE_NAME");
    m_version = SplashLangText(L"IDC_SOFTWARE_VERSION");
    m_notice = SplashLangText(L"IDC_SOFTWARE_COPYRIGHT");
    QFont base = QGuiApplication::font();
    m_titleFont = m_progressFont = m_noticeFont = base;
    m_titleFont.setPixelSize(14);
    m_progressFont.setPixelSize(14);
    m_noticeFont.setPixelSize(12);

    // Sized to the picture and centred.
    const QSize size = m_background.isNull() ? QSize(528, 336) : m_background.size();
    const QRect screen = SplashScreenRect();
    setGeometry(screen.x() + (screen.width() - size.width()) / 2, screen.y() + (screen.height() - size.height()) / 2,
                size.width(), size.height());

    // The loading strip: the library's animated picture, stepped on a UI-thread timer.
    m_strip.SetOwner(this);
    m_strip.SetPosition(StripRect().topLeft());
    m_strip.SetDrawSize(StripRect().size());
    if (m_strip.FrameCount() > 1)
        m_strip.Resume();
}

CSUIAutoProgressWnd::~CSUIAutoProgressWnd() { m_strip.Stop(); }

void CSUIAutoProgressWnd::StepStrip() { m_strip.Step(); }

bool CSUIAutoProgressWnd::event(QEvent *event)
{
    if (event->type() != ui::WindowMessageEvent::EventType())
        return QWidget::event(event);
    auto *msg = static_cast<ui::WindowMessageEvent *>(event);
    switch (msg->message) {
    case ui::WM_SUIPROGRESS_CLOSE:
        m_strip.Stop();
        m_owner = nullptr;
        close(); // deletes the window (WA_DeleteOnClose)
        break;
    case ui::WM_SUIPROGRESS_UPDATETEXT:
        m_progress = m_owner ? QString::fromStdWString(m_owner->ZoneText(static_cast<unsigned>(msg->lParam)))
                             : QString();
        repaint();
        break;
    case ui::WM_SUIPROGRESS_END:
        m_strip.Pause();
        m_strip.SetActiveFrame(m_strip.FrameCount() - 1);
        repaint();
        break;
    default: return QWidget::event(event);
    }
    return true;
}

void CSUIAutoProgressWnd::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_background.isNull())
        painter.drawPixmap(rect(), m_background);
    m_strip.DrawAnimFrame(&painter);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (!m_name.isEmpty()) {
        painter.setFont(m_titleFont);
        painter.setPen(QColor(0xF5, 0x82, 0x20));
        painter.drawText(TitleRect(), Qt::AlignCenter | Qt::TextSingleLine, Title().left(259));
    }
    if (!m_progress.isEmpty()) {
        painter.setFont(m_progressFont);
        painter.setPen(Qt::white);
        painter.drawText(ProgressRect(), Qt::AlignCenter | Qt::TextSingleLine, m_progress);
    }
    if (!m_notice.isEmpty()) {
        painter.setFont(m_noticeFont);
        painter.setPen(QColor(0xC0, 0xC0, 0xC0));
        painter.drawText(NoticeRect(), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, m_notice);
    }
}

void CSUIAutoProgressWnd::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // One pixel off each corner.
    const int w = width(), h = height();
    QRegion shape(0, 0, w, h);
    for (const QPoint corner : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1)})
        shape -= QRegion(corner.x(), corner.y(), 1, 1);
    setMask(shape);
}

// ---- The wait box ---------------------------------------------------------------------

CSUIProgressDlg::CSUIProgressDlg(std::shared_future<int> worker, const std::wstring &text, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_worker(std::move(worker))
{
    setObjectName(QStringLiteral("SUIProgressDlg"));
    setStyleSheet(QStringLiteral("#SUIProgressDlg { background: #2B2B2D; border: 1px solid #5A5D62; }"
                                 "QLabel { color: #E6E6E6; }"));
    // 212 x 47 dialog units of the 8-point dialog font.
    setFixedSize(318, 76);
    auto *layout = new QVBoxLayout(this);
    m_label = new QLabel(QString::fromStdWString(text), this);
    m_label->setAlignment(Qt::AlignCenter);
    ui::SetCtrlId(m_label, 7007);
    layout->addWidget(m_label);
    m_timer.setInterval(300);
    connect(&m_timer, &QTimer::timeout, this, &CSUIProgressDlg::Poll);
    m_timer.start();
}

CSUIProgressDlg::~CSUIProgressDlg() { m_timer.stop(); }

QString CSUIProgressDlg::Text() const { return m_label->text(); }

void CSUIProgressDlg::Poll()
{
    if (!m_worker.valid() || m_worker.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        m_timer.stop();
        accept();
    }
}

int TrackSUIProgressWnd(std::shared_future<int> worker, const wchar_t *text, QWidget *parent)
{
    CSUIAutoChangeInstance library;
    int code = -1;
    {
        CSUIProgressDlg box(worker, text ? std::wstring(text) : std::wstring(), parent);
        if (box.exec() != QDialog::Accepted)
            return ui::STILL_ACTIVE; // ended early: the worker goes on
    }
    if (!worker.valid())
        return -1;
    try {
        code = worker.get();
    } catch (...) {
        code = -1;
    }
    return code;
}
