// The signal pane's search box (see SearchEditCtrl.h).
#include "search/SearchEditCtrl.h"

#include "module/SignalModule.h"

#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/ImageTool.h>
#include <QCL_SoftwareUI/SUIDialog.h>
#include <QCL_SoftwareUI/Types.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace signalplugin {

namespace {

// Swaps the outer bytes: 0x00112233 becomes 0x00332211. Applying it twice gives the first value
// back.
constexpr std::uint32_t RgbOf(std::uint32_t colorRef)
{
    return ((colorRef & 0xFF) << 16) | (colorRef & 0xFF00) | ((colorRef >> 16) & 0xFF);
}

} // namespace

CSearchEditCtrl::CSearchEditCtrl(QWidget *parent)
    : CSUIEdit(parent), m_border(ui::GlobalManager::GetTextColorRef(L"clr_border_4")),
      m_background(ui::GlobalManager::GetTextColorRef(L"clr_lbl_bk_noraml")),
      m_text(ui::GlobalManager::GetTextColorRef(L"clr_txt_noraml"))
{
    SetBkColor(m_background);
    // This setter is given red in the high byte, unlike SetBkColor above, which takes the COLORREF
    // as it is.
    SetBtTextColor(RgbOf(m_text));
    // paintEvent draws the border itself, with or without the focus.
    SetIsFoucsBorder(false);
    setAutoFillBackground(true);
    // Without tracking, moves arrive only while a button is held, and the cursor would not change
    // on hovering.
    setMouseTracking(true);
    // If the file cannot be loaded the pixmap is null and the button falls back to "...".
    m_image = QPixmap(QString::fromStdWString(HostFolder() + L"Skin/signal/3026.png"));
    PlaceText();
}

CSearchEditCtrl::~CSearchEditCtrl() = default;

void CSearchEditCtrl::SetBrowseImage(const QPixmap &image)
{
    m_image = image;
    // A picture of another width changes the button, so the text margins are set again before the
    // repaint.
    PlaceText();
    update();
}

QRect CSearchEditCtrl::BrowseButtonRect() const
{
    // In a box of 200 x 26 with a picture 30 wide, inner is 20 and w is 34, so the button starts
    // at x = 163 and ends just before the border at 197. A picture of 16 gives a square of 20.
    const int inner = std::max(height() - 2 * kBorder, 0);
    const int w = std::max(inner, m_image.isNull() ? fontMetrics().horizontalAdvance(QStringLiteral("...")) + 6
                                                   : m_image.width() + 4);
    return QRect(width() - kBorder - w, kBorder, w, inner);
}

// The right margin covers the button and the border, so that the text does not run under the
// picture.
void CSearchEditCtrl::PlaceText() { setTextMargins(kBorder, 0, kBorder + BrowseButtonRect().width(), 0); }

void CSearchEditCtrl::OnBrowse()
{
    QWidget *target = parentWidget();
    // Takes the nearest dialog above the box, however deeply it is nested. Without one the message
    // goes to the direct parent, and without a parent nowhere.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (qobject_cast<CSUIDialog *>(w)) {
            target = w;
            break;
        }
    if (!target)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ui::PostMessage(target, kSearchMessage, 0, 0);
    QApplication::restoreOverrideCursor();
}

void CSearchEditCtrl::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        OnBrowse();
    CSUIEdit::keyReleaseEvent(event);
}

void CSearchEditCtrl::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    if (event->button() == Qt::LeftButton && BrowseButtonRect().contains(event->position().toPoint())) {
        // The base class does not see this press, so a click on the button neither moves the caret
        // nor starts a selection.
        m_buttonPressed = true;
        event->accept();
        return;
    }
    CSUIEdit::mousePressEvent(event);
}

void CSearchEditCtrl::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_buttonPressed && event->button() == Qt::LeftButton) {
        m_buttonPressed = false;
        // Only a release over the button counts as a click; dragging off it first abandons the
        // click. The pressed state ends either way.
        if (BrowseButtonRect().contains(event->position().toPoint()))
            OnBrowse();
        event->accept();
        return;
    }
    CSUIEdit::mouseReleaseEvent(event);
}

void CSearchEditCtrl::mouseMoveEvent(QMouseEvent *event)
{
    setCursor(BrowseButtonRect().contains(event->position().toPoint()) ? Qt::ArrowCursor : Qt::IBeamCursor);
    // While the button is held the base class gets no moves, as it never got the press they belong
    // to.
    if (!m_buttonPressed)
        CSUIEdit::mouseMoveEvent(event);
}

void CSearchEditCtrl::resizeEvent(QResizeEvent *event)
{
    CSUIEdit::resizeEvent(event);
    // The button's width depends on the box's height, so each resize may change the margin.
    PlaceText();
}

void CSearchEditCtrl::paintEvent(QPaintEvent *event)
{
    // The base class paints first; the button and the border then go over it.
    CSUIEdit::paintEvent(event);
    QPainter p(this);
    const QColor background = ui::ColorRefToQColor(m_background);
    const QRect button = BrowseButtonRect();
    p.fillRect(button, background);
    if (!m_image.isNull()) {
        p.drawPixmap(button.left() + (button.width() - m_image.width()) / 2,
                     button.top() + (button.height() - m_image.height()) / 2, m_image);
    } else {
        p.setPen(ui::ColorRefToQColor(m_text));
        p.drawText(button, Qt::AlignCenter, QStringLiteral("..."));
    }
    // The border over the whole box, unfilled.
    const QColor border = ui::ColorRefToQColor(m_border);
    const QRect r = rect();
    p.fillRect(QRect(r.left(), r.top(), r.width(), kBorder), border);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1: at a height of 26 it is
    // 25, and the strip fills rows 23 to 25.
    p.fillRect(QRect(r.left(), r.bottom() - kBorder + 1, r.width(), kBorder), border);
    p.fillRect(QRect(r.left(), r.top(), kBorder, r.height()), border);
    p.fillRect(QRect(r.right() - kBorder + 1, r.top(), kBorder, r.height()), border);
}

} // namespace signalplugin
