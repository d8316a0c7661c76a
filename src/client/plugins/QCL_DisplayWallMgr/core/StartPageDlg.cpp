// The start page (see StartPageDlg.h).
#include "StartPageDlg.h"

#include "WallMgrModule.h"

#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/Types.h>

#include <QEvent>
#include <QMainWindow>
#include <QLabel>
#include <QPainter>

#include <algorithm>

namespace wallmgr {

namespace {
constexpr QColor kBackground(237, 240, 243);
// The template's 316 x 182 dialog units and its button at 109,81 (74 x 20) in pixels.
constexpr int kPageWidth = 474, kPageHeight = 296;
// The sizes match 1.5 pixels per unit across and 1.625 down: 109 gives 163.5, so 164, and 81 gives
// 131.6, so 132.
const QRect kButtonRect(164, 132, 111, 32);
} // namespace

CStartPageDlg::CStartPageDlg(QWidget *parent, std::function<void()> addWall)
    : QWidget(parent), m_onAddWall(std::move(addWall))
{
    setObjectName(QStringLiteral("WallMgrStartPage"));
    ui::SetCtrlId(this, kStartPageTemplate);
    setWindowTitle(QString::fromStdWString(Text(L"IDS_STR_STARTPAGE")));
    m_addWall = new CSUIButton(this);
    ui::SetCtrlId(m_addWall, kAddWallButton);
    m_addWall->setText(QString::fromStdWString(Text(L"IDC_BUTTON_ADDWALL")));
    m_addWall->setGeometry(kButtonRect);
    // The page needs its size before the label is placed, since the label's geometry is taken from
    // rect(): 474 - 48 = 426 wide and 296 - 48 = 248 high.
    resize(kPageWidth, kPageHeight);
    m_unread = new QLabel(this);
    m_unread->setObjectName(QStringLiteral("unread"));
    m_unread->setWordWrap(true);
    m_unread->setAlignment(Qt::AlignCenter);
    m_unread->setGeometry(rect().adjusted(24, 24, -24, -24));
    m_unread->hide();
    connect(m_addWall, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function throws, so a page created without a callback ignores the
        // click.
        if (m_onAddWall)
            m_onAddWall();
    });
}

void CStartPageDlg::ShowOnMainWindow(bool shown)
{
    QWidget *main = parentWidget();
    if (!shown) {
        if (main)
            main->removeEventFilter(this);
        hide();
        return;
    }
    if (main) {
        main->removeEventFilter(this); // installed once
        main->installEventFilter(this);
        // The central widget can change its place while the window keeps its size, for example
        // when a dock is opened, so it is watched as well.
        if (auto *frame = qobject_cast<QMainWindow *>(main); frame && frame->centralWidget())
            frame->centralWidget()->installEventFilter(this);
    }
    // Placed before it is shown, so that it does not appear at an old position first. The raise
    // then puts it above its sibling widgets.
    Place();
    show();
    raise();
}

void CStartPageDlg::SetUnreadText(const QString &text)
{
    m_unread->setText(text);
    m_unread->setVisible(!text.isEmpty());
    m_addWall->setVisible(text.isEmpty());
}

// isVisible also depends on the page itself, so the result is empty while the page is hidden, even
// if a text is set.
QString CStartPageDlg::UnreadText() const { return m_unread->isVisible() ? m_unread->text() : QString(); }

void CStartPageDlg::Place()
{
    QWidget *main = parentWidget();
    if (!main)
        return;
    QRect area = main->rect();
    // The central widget's geometry is in the main window's coordinates, the same ones setGeometry
    // uses for this page.
    if (auto *frame = qobject_cast<QMainWindow *>(main); frame && frame->centralWidget())
        area = frame->centralWidget()->geometry();
    const QSize size(kPageWidth, kPageHeight);
    QRect page(QPoint(0, 0), size);
    // In an area that starts at 50 and is 300 wide, the centre is 199 and the page's left edge
    // would be -37; the clamp below moves it back to 50.
    page.moveCenter(area.center());
    // A window smaller than the page shows its top-left part.
    page.moveLeft(std::max(area.left(), page.left()));
    page.moveTop(std::max(area.top(), page.top()));
    setGeometry(page);
}

// The page only observes. The event is passed on to the base, so the watched widget still handles
// it, and a hidden page is not moved.
bool CStartPageDlg::eventFilter(QObject *watched, QEvent *event)
{
    if ((event->type() == QEvent::Resize || event->type() == QEvent::Move) && isVisible() &&
        watched != this)
        Place();
    return QWidget::eventFilter(watched, event);
}

void CStartPageDlg::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), kBackground);
}

} // namespace wallmgr
