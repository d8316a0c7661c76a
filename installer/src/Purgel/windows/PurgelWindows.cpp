/*
 * Builds and paints the remover's dialogs on one shared base, which draws the rounded shape,
 * handles dragging and swallows Escape and Enter. Each constructor lays out its controls in fixed
 * pixels and ties them to done(code); RunModal runs the loop and hands that code back. The
 * progress dialog adds a flow of its own: its first show calls the start routine, then notes
 * arrive as posted events, pass through event() to ShowProgress and move the bar. Its close button
 * and close requests go through ConfirmExit, which opens a warning box in a nested loop.
 */
#include "windows/PurgelWindows.h"

#include "paths/PathVariables.h"
#include "record/InstallRecord.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QFontDatabase>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

namespace purgel {

namespace {

constexpr int kCornerRadius = 5;
constexpr int kCaptionBand = 22;

// Sizes are in pixels, not points, so the text keeps its proportion to the fixed pixel layouts
// whatever the logical DPI.
QFont Face(int pixels, bool bold = false)
{
    QFont font(WindowFontFamily());
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QString Expanded(const std::wstring &text) { return QString::fromStdWString(ExpandPathVariables(text)); }

// The parent owns the label and deletes it, so callers may ignore the returned pointer.
QLabel *AddLabel(QWidget *parent, const char *name, const QString &text, const QRect &rect, const QFont &font)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(rect);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: #FFFFFF; background: transparent;"));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

} // namespace

QString WindowFontFamily() { return QStringLiteral("WenQuanYi Micro Hei"); }

QString DetailText(const std::wstring &noteText)
{
    QString text = QString::fromStdWString(noteText);
    // indexOf gives -1 when nothing is doubled, and the text stays as it is. Otherwise one
    // character goes: "/opt//app//x" becomes "/opt/app//x", and a run of three slashes still
    // leaves two.
    const qsizetype doubled = text.indexOf(QLatin1String("//"));
    if (doubled >= 0)
        text.remove(doubled, 1);
    return text;
}

// ---- Picture button ----------------------------------------------------------

PictureButton::PictureButton(const QString &normal, const QString &hot, QWidget *parent)
    : QAbstractButton(parent), m_normal(normal), m_hot(hot)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void PictureButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // isDown() also shows the hot picture for a press from the keyboard, when the pointer is
    // elsewhere.
    const QPixmap &picture = (underMouse() || isDown()) ? m_hot : m_normal;
    // Drawing into rect() scales the picture, so its own size need not match the button's
    // geometry.
    p.drawPixmap(rect(), picture);
    if (!text().isEmpty()) {
        p.setPen(Qt::white);
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, text());
    }
}

// ---- Common window -----------------------------------------------------------

PurgelWindow::PurgelWindow(QWidget *owner, const QSize &size, const QColor &background, const QString &picture,
                           const QString &caption)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), m_background(background), m_picture(picture)
{
    // Needed for the rounded corners: paintEvent leaves the area outside them unpainted, and it
    // would otherwise not be see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(size);
    setModal(true);
    setWindowTitle(caption);
    setWindowIcon(QIcon(QStringLiteral(":/purgel/icon.png")));
    setFont(Face(12));
}

// Connects the minimise button but not the close button, whose meaning is left to each dialog. A
// constructor must connect m_btnClose after this call, since the pointer is null before it.
void PurgelWindow::AddTitleButtons()
{
    // A row of height 20, 16 pixels in from the left and right, 6 from the
    // top, holding the two 16 x 16 buttons 10 pixels apart at its right end.
    const int right = width() - 16;
    m_btnClose = new PictureButton(QStringLiteral(":/purgel/image/close_n.png"),
                                   QStringLiteral(":/purgel/image/close_h.png"), this);
    m_btnClose->setObjectName(QStringLiteral("btnClose"));
    // In a window 497 wide, right is 481: close starts at 465, and minimise spans 439 to 455. The
    // y of 8 centres 16 pixels in the row of 20.
    m_btnClose->setGeometry(right - 16, 8, 16, 16);
    m_btnMin =
        new PictureButton(QStringLiteral(":/purgel/image/min_n.png"), QStringLiteral(":/purgel/image/min_h.png"), this);
    m_btnMin->setObjectName(QStringLiteral("btnMin"));
    m_btnMin->setGeometry(right - 16 - 10 - 16, 8, 16, 16);
    connect(m_btnMin, &QAbstractButton::clicked, this, [this] { showMinimized(); });
}

QPushButton *PurgelWindow::AddTextButton(const char *name, const QString &text, const QRect &rect, const QString &style)
{
    auto *button = new QPushButton(text, this);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(rect);
    button->setCursor(Qt::PointingHandCursor);
    // QDialog's push buttons are auto-default unless told otherwise, which makes them candidates
    // for Enter. Without focus they cannot be reached by Tab or pressed with Space either.
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(style);
    return button;
}

int PurgelWindow::RunModal()
{
    // The available area leaves out panels and docks. With 1920 x 1080 free at the origin, the
    // centre is (959, 539), and a 497 x 357 window moves to (711, 361). With no screen the
    // position is left alone.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    return exec();
}

void PurgelWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    // The clip must be set before the fill and the picture, or both would cover the square
    // corners.
    p.setClipPath(shape);
    p.fillRect(rect(), m_background);
    if (!m_picture.isNull())
        p.drawPixmap(0, 0, m_picture);
}

void PurgelWindow::keyPressEvent(QKeyEvent *event)
{
    // Escape closes none of the remover's windows; Enter presses nothing.
    switch (event->key()) {
    // Passed on, Escape would make QDialog call reject(), and Enter would click a default button.
    // Key_Return is the main key, Key_Enter the keypad's.
    case Qt::Key_Escape:
    case Qt::Key_Enter:
    case Qt::Key_Return: event->accept(); return;
    default: QDialog::keyPressEvent(event);
    }
}

void PurgelWindow::mousePressEvent(QMouseEvent *event)
{
    // A frameless window has no system title bar to drag, so a left press at y below 22 starts the
    // move here.
    if (event->button() == Qt::LeftButton && event->position().y() < kCaptionBand) {
        m_dragging = true;
        // The offset from the window's corner to the pointer stays fixed during a drag. Pressed at
        // (500, 110) with the window at (300, 100), it is (200, 10); a pointer at (520, 130) then
        // puts the window at (320, 120).
        m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
        event->accept();
        return;
    }
    QDialog::mousePressEvent(event);
}

void PurgelWindow::mouseMoveEvent(QMouseEvent *event)
{
    // The flag says the drag began in the caption band, the button mask that the left button is
    // still held; both must be true.
    if (m_dragging && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - m_dragOffset);
        event->accept();
        return;
    }
    QDialog::mouseMoveEvent(event);
}

void PurgelWindow::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragging = false;
    QDialog::mouseReleaseEvent(event);
}

// ---- Option ------------------------------------------------------------------

DlgPurgelOption::DlgPurgelOption(const QString &caption)
    : PurgelWindow(nullptr, QSize(497, 357), Qt::white, QStringLiteral(":/purgel/image/unbg1.png"), caption)
{
    AddTitleButtons();
    // Two buttons of 110 with a gap of 11 make 231, so x is 133 and the second button starts at
    // 254. Changing a width means changing the offset of 121 below too.
    const int row = 110 + 11 + 110;
    const int x = (width() - row) / 2;
    const int y = 6 + 20 + 180 + 44;
    QPushButton *next = AddTextButton("btnNext", QStringLiteral("狠心卸载"), QRect(x, y, 110, 32),
                                      QStringLiteral("QPushButton { background: #202020; color: #FF7F00;"
                                                     " border: 1px solid #FF7F00; }"));
    next->setFont(Face(13));
    QPushButton *keep = AddTextButton("btnKeepUse", QStringLiteral("继续使用"), QRect(x + 121, y, 110, 32),
                                      QStringLiteral("QPushButton { background: #FF7F00; color: #FFFFFF;"
                                                     " border: none; }"));
    keep->setFont(Face(13));
    // 1 goes on with the removal; 2 keeps the program, and the close button counts as keeping it.
    connect(next, &QPushButton::clicked, this, [this] { done(1); });
    connect(keep, &QPushButton::clicked, this, [this] { done(2); });
    connect(m_btnClose, &QAbstractButton::clicked, this, [this] { done(2); });
}

void DlgPurgelOption::closeEvent(QCloseEvent *event)
{
    // QDialog's own handler would reject with 0. Ignoring the event and calling done(2) makes a
    // close request read as "keep using".
    event->ignore();
    done(2);
}

// ---- Progress ----------------------------------------------------------------

DlgPurgelProgress::DlgPurgelProgress(const QString &caption, StartRoutine start)
    : PurgelWindow(nullptr, QSize(497, 357), QColor(0x19, 0x1B, 0x27), QStringLiteral(":/purgel/image/unbg1.png"),
                   caption),
      m_start(std::move(start))
{
    AddTitleButtons();
    const int w = width() - 32;
    // The layout grows upwards from a bottom margin of 16: at height 357 the bar is at 337, the
    // detail line at 317 and the status line at 297.
    const int barY = height() - 16 - 4;
    m_lblProgress =
        AddLabel(this, "lblProgress", QStringLiteral("正在卸载中..."), QRect(16, barY - 40, w, 20), Face(12));
    m_lblDetail = AddLabel(this, "lblDetail", QString(), QRect(16, barY - 20, w, 20), Face(12));
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progress"));
    m_progress->setGeometry(16, barY, w, 4);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_progress->setStyleSheet(QStringLiteral("QProgressBar { background: #333333; border: none; }"
                                             " QProgressBar::chunk { background: #FF7C00; }"));
    connect(m_btnClose, &QAbstractButton::clicked, this, &DlgPurgelProgress::ConfirmExit);
}

void DlgPurgelProgress::ShowProgress(const ProgressReport &note)
{
    // A total of 0 would divide by zero, so the bar then keeps its value while the detail line
    // still changes. The cast drops the fraction: 3 of 8 gives 37.5, shown as 37.
    if (m_progress && note.total > 0)
        m_progress->setValue(
            static_cast<int>(static_cast<float>(note.current) * 100.0f / static_cast<float>(note.total)));
    if (m_lblDetail)
        m_lblDetail->setText(DetailText(note.text));
}

void DlgPurgelProgress::ConfirmExit()
{
    // Just the OK code, 1, ends the window; the box's other results leave it open. Notes are still
    // handled while the question is up, because the box runs its own event loop.
    if (ShowWarningBox(this, ExpandPathVariables(TheRemoverConfig().productName), L"你确定退出卸载吗?", true) == 1)
        done(2);
}

bool DlgPurgelProgress::event(QEvent *event)
{
    // The cast below relies on this type number belonging to ProgressEvent alone. Take() moves the
    // note out, so the event holds nothing when Qt deletes it.
    if (event->type() == ProgressEvent::kType) {
        // The note is freed here, handled or not.
        const std::unique_ptr<ProgressReport> note = static_cast<ProgressEvent *>(event)->Take();
        if (note)
            ShowProgress(*note);
        return true;
    }
    return PurgelWindow::event(event);
}

void DlgPurgelProgress::showEvent(QShowEvent *event)
{
    PurgelWindow::showEvent(event);
    // The worker starts once, when the window first shows.
    if (!m_started && m_start) {
        // Set before the call, so a show event arriving during the start routine, or a later one
        // after a restore, cannot start it again.
        m_started = true;
        m_start(this);
    }
}

void DlgPurgelProgress::closeEvent(QCloseEvent *event)
{
    // The window must stay open until the user has answered, so the close is refused first.
    event->ignore();
    ConfirmExit();
}

// ---- Finish ------------------------------------------------------------------

DlgPurgelFinish::DlgPurgelFinish(const QString &caption)
    : PurgelWindow(nullptr, QSize(496, 356), QColor(0x12, 0x12, 0x12), QStringLiteral(":/purgel/image/unbg2.png"),
                   caption)
{
    AddTitleButtons();
    QPushButton *finish =
        AddTextButton("btnFinish", QStringLiteral("完成"), QRect((width() - 260) / 2, height() - 50 - 36, 260, 36),
                      QStringLiteral("QPushButton { background: #FF7F00; color: #FFFFFF; border: none;"
                                     " border-radius: 3px; }"));
    finish->setFont(Face(16));
    // There is no closeEvent override here, so a close request from the system ends with QDialog's
    // 0 instead of 1 or 2.
    connect(finish, &QPushButton::clicked, this, [this] { done(1); });
    connect(m_btnClose, &QAbstractButton::clicked, this, [this] { done(2); });
}

// ---- Warning -----------------------------------------------------------------

DlgPurgelWarning::DlgPurgelWarning(QWidget *owner, const QString &caption, const QString &title, const QString &message,
                                   bool showCancel)
    : PurgelWindow(owner, QSize(460, 168), QColor(0x2D, 0x2E, 0x39), QStringLiteral(":/purgel/image/warn.png"), caption)
{
    AddLabel(this, "lblTitle", title, QRect(6 + 30, 8, 200, 20), Face(13, true));
    QLabel *msg = AddLabel(this, "lblMsg", message, QRect(6 + 73, 31, width() - 12 - 73, 80), Face(14));
    // The text wraps within 375 x 80 pixels; the label does not grow, so a longer message is cut
    // off.
    msg->setWordWrap(true);
    // AddTitleButtons is not used, since this box has no minimise button; the inherited m_btnClose
    // therefore stays null.
    auto *close = new PictureButton(QStringLiteral(":/purgel/image/close_n.png"),
                                    QStringLiteral(":/purgel/image/close_h.png"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    close->setGeometry(width() - 6 - 16, 10, 16, 16);
    auto *ok =
        new PictureButton(QStringLiteral(":/purgel/image/ok_n.png"), QStringLiteral(":/purgel/image/ok_h.png"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setText(QStringLiteral("确定"));
    ok->setFont(Face(12));
    ok->setGeometry(6 + 356, height() - 20 - 30, 94, 30);
    connect(ok, &QAbstractButton::clicked, this, [this] { done(1); });
    connect(close, &QAbstractButton::clicked, this, [this] { done(3); });
    // The layout has no cancel button: the flag finds nothing to show.
    (void)showCancel;
}

int ShowWarningBox(QWidget *owner, const std::wstring &title, const std::wstring &message, bool showCancel)
{
    // The caption is expanded here, but title and message are shown as given, so a caller expands
    // them itself, as ConfirmExit does. The box lives on the stack, and RunModal returns before it
    // is destroyed.
    DlgPurgelWarning box(owner, Expanded(TheRemoverConfig().productName), QString::fromStdWString(title),
                         QString::fromStdWString(message), showCancel);
    return box.RunModal();
}

} // namespace purgel
