// The caption bar of the main window.
#include "chrome/CaptionBar.h"

#include "chrome/VisualManager.h"

#include <QCL_SoftwareUI/SUIFrameWnd.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

// ---- Buttons --------------------------------------------------------------------------------

CTVKCaptionBarButton::CTVKCaptionBarButton(unsigned id, QWidget *parent) : QToolButton(parent), m_id(id)
{
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

void CTVKCaptionBarButton::SetId(unsigned id)
{
    if (m_id != id) {
        m_id = id;
        update();
    }
}

int CTVKCaptionBarButton::FaceState() const
{
    if (m_id == CTVKVisualManager::kLockButtonId)
        return 0;
    if (isDown())
        return 1;
    return underMouse() ? 2 : 0;
}

void CTVKCaptionBarButton::paintEvent(QPaintEvent *)
{
    const CTVKVisualManager *vm = CTVKVisualManager::Current(this);
    if (!vm || m_id == 0)
        return;
    QPainter p(this);
    vm->DrawCaptionButtonImage(&p, rect(), FaceState(), m_id);
}

// ---- Bar ------------------------------------------------------------------------------------

CTVKCaptionBar::CTVKCaptionBar(CSUIFrameWnd *frame) : QWidget(frame), m_frame(frame)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (const CTVKVisualManager *vm = CTVKVisualManager::Current(frame))
        m_nHeight = vm->m_nCaptionHeight;
    const auto make = [this](unsigned id, const QString &tip) {
        auto *b = new CTVKCaptionBarButton(id, this);
        b->setToolTip(tip);
        connect(b, &QAbstractButton::clicked, this, [this, b] { OnButton(b->Id()); });
        return b;
    };
    m_btnMinimize = make(ui::SC_MINIMIZE, QStringLiteral("Minimize"));
    m_btnMaximize = make(ui::SC_MAXIMIZE, QStringLiteral("Maximize"));
    m_btnClose = make(ui::SC_CLOSE, QStringLiteral("Close"));
    m_btnMain = make(CTVKVisualManager::kMainButtonId, QStringLiteral("Main"));
    m_btnLock = make(CTVKVisualManager::kLockButtonId, QStringLiteral("LockLayout"));
    if (frame && !(frame->Style() & ui::WS_MAXIMIZEBOX))
        m_btnMaximize->hide();
    setFixedHeight(m_nHeight);
}

QSize CTVKCaptionBar::sizeHint() const { return QSize(32767, m_nHeight); }

CTVKCaptionBarButton *CTVKCaptionBar::Button(unsigned id) const
{
    for (CTVKCaptionBarButton *b : {m_btnMinimize, m_btnMaximize, m_btnClose, m_btnMain, m_btnLock})
        if (b->Id() == id)
            return b;
    return nullptr;
}

void CTVKCaptionBar::SetTitle(const QString &title)
{
    m_strTitle = title;
    update();
}

QString CTVKCaptionBar::ShownTitle() const
{
    return m_strTitle.isEmpty() ? QStringLiteral("PlexaExplorer") : m_strTitle;
}

QString CTVKCaptionBar::DrawnTitle() const
{
    const CTVKVisualManager *vm = CTVKVisualManager::Current(this);
    const QFont font = vm ? vm->m_fontCaption : this->font();
    return QFontMetrics(font).elidedText(ShownTitle(), Qt::ElideRight, TitleRect().width());
}

QRect CTVKCaptionBar::TitleRect() const
{
    const CTVKCaptionBarButton *probe = m_btnMain;
    const CTVKVisualManager *vm = CTVKVisualManager::Current(probe);
    const QSize sys = vm ? vm->m_sizeSysButton : QSize(26, 26);
    const QSize main = vm ? vm->m_sizeMainButton : QSize(135, 34);
    return rect().adjusted(main.width(), 0, -(3 * sys.width() + 9), -8);
}

void CTVKCaptionBar::UpdateMaximizeButton(bool zoomed)
{
    const unsigned id = zoomed ? ui::SC_RESTORE : ui::SC_MAXIMIZE;
    m_btnMaximize->SetId(id);
    m_btnMaximize->setToolTip(zoomed ? QStringLiteral("Restore") : QStringLiteral("Maximize"));
    if (zoomed != m_bMaximized) {
        m_bMaximized = zoomed;
        update();
    }
}

void CTVKCaptionBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_frame)
        UpdateMaximizeButton(m_frame->IsOwnMaximized());
    const CTVKVisualManager *vm = CTVKVisualManager::Current(this);
    const QSize sys = vm ? vm->m_sizeSysButton : QSize();
    const QSize main = vm ? vm->m_sizeMainButton : QSize();
    const int cx = width();
    m_btnMain->setGeometry(QRect(QPoint(0, 0), main));
    m_btnClose->setGeometry(QRect(QPoint(cx - sys.width() - 9, 0), sys));
    m_btnMaximize->setGeometry(QRect(QPoint(cx - 2 * sys.width() - 9, 0), sys));
    m_btnMinimize->setGeometry(QRect(QPoint(cx - 3 * sys.width() - 9, 0), sys));
    m_btnLock->setGeometry(QRect(QPoint(cx - 4 * sys.width() - 9, 0), sys));
}

void CTVKCaptionBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const CTVKVisualManager *vm = CTVKVisualManager::Current(this);
    if (!vm) {
        p.fillRect(rect(), QColor(29, 29, 29));
        return;
    }
    vm->FillCaptionBarBackground(&p, rect());
    const QRect title = TitleRect();
    p.setFont(vm->m_fontCaption);
    const QString text = DrawnTitle();
    p.setPen(Qt::white);
    p.drawText(title.translated(1, 1), Qt::AlignCenter | Qt::TextSingleLine, text);
    p.setPen(vm->m_clrTitleText);
    p.drawText(title, Qt::AlignCenter | Qt::TextSingleLine, text);
}

// ---- Commands -------------------------------------------------------------------------------

void CTVKCaptionBar::PostSysCommand(unsigned command)
{
    QPointer<CSUIFrameWnd> frame = m_frame;
    QMetaObject::invokeMethod(
        this,
        [frame, command] {
            if (frame)
                frame->OnSysCommand(command);
        },
        Qt::QueuedConnection);
}

void CTVKCaptionBar::OnButton(unsigned id)
{
    if (id >= ui::SC_SIZE && id <= 0xF180) {
        PostSysCommand(id);
        return;
    }
    if (id == CTVKVisualManager::kMainButtonId)
        emit mainButtonClicked();
    else if (id == CTVKVisualManager::kLockButtonId)
        emit lockButtonClicked();
}

// ---- Mouse on the bar's empty area ----------------------------------------------------------

namespace {

// The same mouse event for the frame, in its coordinates.
void ForwardToFrame(QWidget *frame, QMouseEvent *event)
{
    if (!frame)
        return;
    const QPointF global = event->globalPosition();
    QMouseEvent copy(event->type(), frame->mapFromGlobal(global), global, event->button(), event->buttons(),
                     event->modifiers());
    QCoreApplication::sendEvent(frame, &copy);
}

} // namespace

void CTVKCaptionBar::mousePressEvent(QMouseEvent *event)
{
    // In Stelk mode the window stays where it is.
    if (event->button() != Qt::LeftButton || !m_frame || ui::IsStelkMode())
        return;
    m_pressed = true;
    m_frame->OnNcLButtonDown(ui::HTCAPTION, event->globalPosition().toPoint());
}

void CTVKCaptionBar::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pressed)
        ForwardToFrame(m_frame, event);
}

void CTVKCaptionBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    m_pressed = false;
    ForwardToFrame(m_frame, event);
}

void CTVKCaptionBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_frame || !(m_frame->Style() & ui::WS_MAXIMIZEBOX))
        return;
    PostSysCommand(m_frame->IsOwnMaximized() ? ui::SC_RESTORE : ui::SC_MAXIMIZE);
}

void CTVKCaptionBar::contextMenuEvent(QContextMenuEvent *event)
{
    // Buttons take their own right clicks: only the empty area shows the menu.
    if (childAt(event->pos()))
        return;
    ShowSysMenu(event->globalPos());
}

QMenu *CTVKCaptionBar::ShowSysMenu(const QPoint &globalPos)
{
    if (!m_frame)
        return nullptr;
    delete m_sysMenu;
    m_sysMenu = new QMenu(this);
    const bool maximised = m_frame->IsOwnMaximized();
    const bool canMaximise = (m_frame->Style() & ui::WS_MAXIMIZEBOX) != 0;
    const struct {
        const char *text;
        unsigned id;
        bool enabled;
    } items[] = {
        {"Restore", ui::SC_RESTORE, maximised},
        {"Move", ui::SC_MOVE, !maximised},
        {"Size", ui::SC_SIZE, !maximised},
        {"Minimize", ui::SC_MINIMIZE, true},
        {"Maximize", ui::SC_MAXIMIZE, !maximised && canMaximise},
        {"Close", ui::SC_CLOSE, true},
    };
    for (const auto &item : items) {
        if (item.id == ui::SC_CLOSE)
            m_sysMenu->addSeparator();
        QAction *a = m_sysMenu->addAction(QString::fromLatin1(item.text));
        a->setData(item.id);
        a->setEnabled(item.enabled);
        if (item.id == ui::SC_CLOSE)
            m_sysMenu->setDefaultAction(a);
        connect(a, &QAction::triggered, this, [this, id = item.id] { PostSysCommand(id); });
    }
    m_sysMenu->popup(globalPos);
    return m_sysMenu;
}
