// The program's tab control.
#include "chrome/TabCtrl.h"

#include "app/Texts.h"

#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_SoftwareUI/ImageTool.h>
#include <QCL_SoftwareUI/Types.h>

#include <QPainter>
#include <QStyleOptionTab>
#include <QToolButton>

#include <map>
#include <memory>
#include <string>

namespace {
constexpr int kTabHeight = 26;
constexpr int kMinTabWidth = 100;

// The wall-manager button: as high as the tab row. The tab widget places a
// corner widget by its size hint, centred on the row and below the row's
// frame: a hint taller than the row (the style's button margins) put it
// some pixels low. The tab control pins it to the row (eventFilter).
class CWallMgrButton : public QToolButton {
public:
    explicit CWallMgrButton(QWidget *parent) : QToolButton(parent) {}
    QSize sizeHint() const override { return QSize(QToolButton::sizeHint().width(), kTabHeight); }
    QSize minimumSizeHint() const override { return sizeHint(); }
};

void RaiseWithRecord(const GUID &event, void *record)
{
    MONITOR_EVENT e;
    e.event = &event;
    e.in = record;
    e.inSize = sizeof(EXPLORER_HEAP_RECORD);
    InvokeTVKEvent(&e);
}
} // namespace

// ---- Tab row --------------------------------------------------------------------------------

CTVKTabBar::CTVKTabBar(QWidget *parent) : QTabBar(parent)
{
    setDrawBase(false);
    setExpanding(false);
    setElideMode(Qt::ElideRight);
    setUsesScrollButtons(true);
}

QSize CTVKTabBar::tabSizeHint(int index) const
{
    const int text = fontMetrics().horizontalAdvance(tabText(index)) + 24;
    return QSize(std::max(kMinTabWidth, text), kTabHeight);
}

void CTVKTabBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect client = rect();
    p.fillRect(client, QColor(20, 20, 20));
    p.setPen(QColor(65, 65, 65));
    p.drawLine(client.left() + 1, client.top() + 1, client.right() - 1, client.top() + 1);
    p.setPen(QColor(20, 20, 20));
    p.drawLine(client.left() + 1, client.top() + 24, client.right() - 1, client.top() + 24);
    p.setPen(QColor(65, 65, 65));
    p.drawLine(client.left() + 1, client.top() + 25, client.right() - 1, client.top() + 25);
    const QColor band = ui::SkinColor(L"clr_btn_bk_selected");
    for (int i = count() - 1; i >= 0; --i) {
        const QRect r = tabRect(i).adjusted(0, 1, 0, 0);
        if (i == currentIndex()) {
            p.fillRect(r, QColor(52, 52, 52));
            p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), band.isValid() ? band : QColor(255, 126, 0));
        } else {
            p.fillRect(r, QColor(29, 29, 29));
            p.fillRect(QRect(r.right() + 1, r.top() + 5, 1, r.height() - 10), QColor(63, 63, 63));
            p.setPen(QColor(20, 20, 20));
            p.drawLine(r.left(), r.bottom() - 1, r.right(), r.bottom() - 1);
            p.setPen(QColor(65, 65, 65));
            p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        }
        p.setPen(Qt::white);
        const QRect text = r.adjusted(4, 4, -4, 0);
        p.drawText(text, Qt::AlignHCenter | Qt::AlignTop,
                   fontMetrics().elidedText(tabText(i).trimmed(), Qt::ElideRight, text.width()));
    }
}

// ---- Control --------------------------------------------------------------------------------

CTVKTabCtrl::CTVKTabCtrl(QWidget *parent, bool superUser) : QTabWidget(parent), m_superUser(superUser)
{
    setTabBar(new CTVKTabBar(this));
    setDocumentMode(true);
    setObjectName(QStringLiteral("TVKTabCtrl"));
    setMinimumSize(200, 100);
}

void CTVKTabCtrl::SetShowWallMgrButton(bool show)
{
    if (!show || !m_superUser) {
        // Nobody else sees the button, and its place holds no click back.
        if (m_wallMgr)
            m_wallMgr->hide();
        setCornerWidget(nullptr, Qt::TopRightCorner);
        delete m_wallMgr;
        m_wallMgr = nullptr;
        return;
    }
    if (m_wallMgr)
        return;
    m_wallMgr = new CWallMgrButton(this);
    m_wallMgr->setObjectName(QStringLiteral("WallMgrButton"));
    m_wallMgr->setText(explorer::QText(L"IDS_STR_WALL_MGR"));
    m_wallMgr->setFixedHeight(kTabHeight);
    m_wallMgr->setStyleSheet(QStringLiteral("QToolButton { color: white; background: #3a3a3a; border: none; "
                                            "padding: 0 8px; } QToolButton:hover { background: #4a4a4a; }"));
    connect(m_wallMgr, &QToolButton::clicked, this, &CTVKTabCtrl::OnWallManager);
    m_wallMgr->installEventFilter(this);
    setCornerWidget(m_wallMgr, Qt::TopRightCorner);
    if (QWidget *corner = cornerWidget(Qt::TopRightCorner))
        corner->setContentsMargins(0, 0, 0, 0);
    m_wallMgr->show();
}

void CTVKTabCtrl::OnWallManager()
{
    std::map<std::wstring, std::wstring> command = {{L"dst", L"QCL_DisplayWallMgr.so"}, {L"cmd", L"open"}};
    MONITOR_EVENT e;
    e.event = &EVENT_PLUGIN_COMMAND;
    e.in = &command;
    e.inSize = sizeof(command);
    InvokeTVKEvent(&e);
}

bool CTVKTabCtrl::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_wallMgr && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        const QRect row = tabBar()->geometry();
        const QRect want(m_wallMgr->x(), row.top(), m_wallMgr->width(), row.height());
        if (m_wallMgr->geometry() != want)
            m_wallMgr->setGeometry(want);
    }
    return QTabWidget::eventFilter(watched, event);
}

bool CTVKTabCtrl::event(QEvent *event)
{
    if (event->type() == ui::WindowMessageEvent::EventType()) {
        auto *message = static_cast<ui::WindowMessageEvent *>(event);
        if (message->message == kMsgWallDragOut || message->message == kMsgWallDropForward) {
            // The record is ours from here on, whatever happens below.
            std::unique_ptr<EXPLORER_HEAP_RECORD> record(reinterpret_cast<EXPLORER_HEAP_RECORD *>(message->wParam));
            if (record)
                RaiseWithRecord(message->message == kMsgWallDragOut ? EVENT_WALL_DRAG_OUT : EVENT_WALL_DROP_FORWARD,
                                record.get());
            message->result = 0;
            return true;
        }
    }
    return QTabWidget::event(event);
}
