// The skinned controls of the login dialog.
#include "login/SkinControls.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpressionValidator>

namespace skin {

// Draws the login dialog's buttons, check box, label and text boxes from pictures. A paint event
// goes through PaintSelf to the control's DrawOnCanvas, which finds its rectangle in the target,
// lets SkinLook::Layout place picture and text, and has SkinLook::Draw paint the frame for the
// current draw state. CSkinEdit works without a SkinLook and paints background, selection, text
// and caret itself. The mouse and focus handlers of the other controls feed SetMouse, which the
// draw state follows.
SkinLook::SkinLook()
{
    font.setFamily(QStringLiteral("Arial"));
    font.setPixelSize(16);
}

int SkinLook::FrameSize() const
{
    // Zero means that there is no usable strip, and Draw then leaves the picture out. The test of
    // frameCount also keeps the division below from dividing by zero.
    if (!image || image->isNull() || frameCount < 1)
        return 0;
    return horizontal ? image->width() / frameCount : image->height() / frameCount;
}

QSize SkinLook::FrameExtent() const
{
    if (!image || image->isNull())
        return {};
    return horizontal ? QSize(FrameSize(), image->height()) : QSize(image->width(), FrameSize());
}

void SkinLook::Layout(const QRect &r, int gap, double topAdjust)
{
    // Mode 0 lays the text over the picture, 1 puts the picture at the left with the text beside
    // it, 2 places text only and 3 the picture only. A rectangle that a mode does not set keeps
    // its earlier value.
    switch (layoutMode) {
    case 0:
        imageRect = r;
        textRect = r;
        break;
    case 1:
        if (image && !image->isNull()) {
            const QSize frame = FrameExtent();
            // Centres the frame; dividing by 2.0 keeps the half pixel for topAdjust. A 21-pixel
            // frame in a 30-pixel row at 0 with -0.5 gives 4.5 - 0.5 = 4.
            const int top = static_cast<int>(r.top() + (r.height() - frame.height()) / 2.0 + topAdjust);
            imageRect = QRect(QPoint(r.left(), top), frame);
            // right() is the last pixel inside the picture, hence the 1 added before the gap.
            textRect = QRect(QPoint(imageRect.right() + 1 + gap, r.top()), QPoint(r.right(), r.bottom()));
        }
        break;
    case 2: textRect = r; break;
    case 3: imageRect = r; break;
    default: break;
    }
}

void SkinLook::Draw(QPainter *p, int frame, const QColor &colour, const QString &text) const
{
    // A frame of -1, as disabled controls pass it, draws no picture but still the text.
    if (frame >= 0 && image && !image->isNull() && FrameSize() > 0) {
        const QSize extent = FrameExtent();
        // In a vertical strip with 34-pixel frames, frame 2 starts at y = 68.
        const QRect source = horizontal ? QRect(QPoint(frame * FrameSize(), 0), extent)
                                        : QRect(QPoint(0, frame * FrameSize()), extent);
        p->drawPixmap(imageRect, *image, source);
    }
    if (layoutMode < 3 && !text.isEmpty()) {
        p->save();
        p->setFont(font);
        p->setPen(colour);
        p->drawText(textRect, static_cast<int>(textFormat) | Qt::TextSingleLine, text.left(259));
        p->restore();
    }
}

QRect SkinLook::RectIn(const QWidget *control, const QWidget *target)
{
    if (control == target)
        return control->rect();
    // Going through global coordinates works for two widgets that are not parent and child.
    return QRect(target->mapFromGlobal(control->mapToGlobal(QPoint(0, 0))), control->size());
}

namespace {

// Paints a control through its DrawOnCanvas, in the attached target's
// coordinates when it has one.
template <class Control> void PaintSelf(Control *control, QWidget *target)
{
    QPainter painter(control);
    QWidget *t = target ? target : control;
    // DrawOnCanvas uses the target's coordinates, while the painter starts at the control's
    // corner. For a control at (174, 176) the shift of (-174, -176) brings its drawing back to (0,
    // 0).
    if (t != control)
        painter.translate(-SkinLook::RectIn(control, t).topLeft());
    control->DrawOnCanvas(&painter, t, true);
}

} // namespace

} // namespace skin

using namespace skin;

// ---- Push button ----------------------------------------------------------------------------

CSkinButton::CSkinButton(const QPixmap *image, int frameCount, bool horizontal, QWidget *parent)
    : SkinLookControl(image, frameCount, horizontal, parent)
{
    setAttribute(Qt::WA_Hover);
}

// The text brush of each draw state: normal, pressed, hover, disabled.
static const QColor &StateColour(const SkinLook &look, int state)
{
    // Hover has no colour of its own and takes the normal one.
    return state == kDisabled ? look.disabled : state == kPressed ? look.pressed : look.normal;
}

int CSkinButton::DrawOnCanvas(QPainter *canvas, QWidget *target, bool)
{
    if (!canvas || !target)
        return 0;
    m_look.Layout(SkinLook::RectIn(this, target), 10, 0.0);
    static constexpr int kFrame[] = {0, 2, 1, -1}; // by draw state: normal, pressed, hover, disabled
    // Indexes the table, so it must stay within 0 to 3. The strip holds hover before pressed while
    // the states count pressed first, which is why 2 and 1 are swapped.
    const int state = DrawState();
    m_look.Draw(canvas, kFrame[state], StateColour(m_look, state), text());
    return 1;
}

void CSkinButton::paintEvent(QPaintEvent *) { PaintSelf(this, m_look.target); }

void CSkinButton::mousePressEvent(QMouseEvent *event)
{
    QAbstractButton::mousePressEvent(event);
    SetMouse(kDown);
}

void CSkinButton::mouseReleaseEvent(QMouseEvent *event)
{
    // Judged before the base handler, which emits clicked() and so runs slots that may change the
    // dialog.
    const int state = rect().contains(event->position().toPoint()) ? kOver : kOutside;
    QAbstractButton::mouseReleaseEvent(event);
    SetMouse(state);
}

void CSkinButton::focusOutEvent(QFocusEvent *event)
{
    QAbstractButton::focusOutEvent(event);
    // Another window taking the focus can keep the release from arriving; without this the pressed
    // look would stay.
    SetMouse(kOutside);
}

// A key release never completes a click (the space bar does nothing).
void CSkinButton::keyReleaseEvent(QKeyEvent *event)
{
    // setDown(false) lifts the button without emitting clicked(), and the base class is not given
    // the release.
    if (isDown())
        setDown(false);
    event->accept();
}

// ---- Check box ------------------------------------------------------------------------------

CSkinCheckButton::CSkinCheckButton(const QPixmap *image, int frameCount, bool horizontal, QWidget *parent)
    : CSkinButton(image, frameCount, horizontal, parent)
{
}

void CSkinCheckButton::SetCheck(bool checked)
{
    m_check = checked;
    update();
}

int CSkinCheckButton::DrawOnCanvas(QPainter *canvas, QWidget *target, bool)
{
    if (!canvas || !target)
        return 0;
    m_look.Layout(SkinLook::RectIn(this, target), 6, -0.5);
    const int state = DrawState();
    // Frames 0 and 1 show the clear box, 2 and 3 the ticked one; the second of each pair serves
    // hover and press alike. Disabled stays at -1.
    int frame = -1;
    QColor colour = m_look.disabled;
    if (state != kDisabled) {
        if (m_check)
            frame = state == kNormal ? 2 : 3;
        else
            frame = state == kNormal ? 0 : 1;
        // A ticked box keeps the pressed colour even at rest.
        colour = (state == kNormal && !m_check) ? m_look.normal : m_look.pressed;
    }
    m_look.Draw(canvas, frame, colour, text());
    return 1;
}

void CSkinCheckButton::paintEvent(QPaintEvent *) { PaintSelf(this, m_look.target); }

// ---- Static ---------------------------------------------------------------------------------

CSkinStatic::CSkinStatic(const QPixmap *image, int frameCount, bool horizontal, QWidget *parent)
    : SkinLookControl(image, frameCount, horizontal, parent)
{
}

int CSkinStatic::DrawOnCanvas(QPainter *canvas, QWidget *target, bool)
{
    if (!canvas || !target)
        return 0;
    m_look.Layout(SkinLook::RectIn(this, target), 10, 0.0);
    static constexpr int kFrame[] = {0, 2, 1, -1};
    const int state = DrawState();
    m_look.Draw(canvas, kFrame[state], StateColour(m_look, state), m_text);
    return 1;
}

void CSkinStatic::SetText(const QString &text)
{
    m_text = text;
    update();
}

void CSkinStatic::paintEvent(QPaintEvent *) { PaintSelf(this, m_look.target); }

void CSkinStatic::mousePressEvent(QMouseEvent *event)
{
    SetMouse(kDown);
    event->ignore(); // the dialog behind drags on its background
}

void CSkinStatic::mouseReleaseEvent(QMouseEvent *event)
{
    SetMouse(rect().contains(event->position().toPoint()) ? kOver : kOutside);
    // Passed on like the press, so that the dialog behind ends its drag.
    event->ignore();
}

// ---- Edit -----------------------------------------------------------------------------------

CSkinEdit::CSkinEdit(const QPixmap *background, bool digitsOnly, QWidget *parent)
    : QLineEdit(parent), m_background(background)
{
    setFrame(false);
    setTextMargins(0, 0, 0, 0);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    SetTextFont(QStringLiteral("Arial"), 16);
    // Digits however they arrive: typed, pasted or set.
    if (digitsOnly)
        setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
}

void CSkinEdit::AttachCanvas(QPainter *canvas, QWidget *target)
{
    m_canvas = canvas;
    m_target = target;
}

void CSkinEdit::SetTextFont(const QString &face, int pixelHeight)
{
    QFont f(face.left(31));
    f.setPixelSize(pixelHeight);
    setFont(f);
}

void CSkinEdit::SetTextColor(const QColor &colour)
{
    m_textColour = colour;
    update();
}

void CSkinEdit::SetText(const QString &text)
{
    setText(text);
    update();
}

// Refuses drops at the widget; the key, mouse, menu and drag handlers test the flag for the other
// ways to paste.
void CSkinEdit::SetNoPaste(bool noPaste)
{
    m_noPaste = noPaste;
    setAcceptDrops(!noPaste);
}

QString CSkinEdit::ShownText() const
{
    const QString t = text().left(255);
    // One asterisk for each character, so cursor and selection positions in the real text also fit
    // the masked one.
    return echoMode() == QLineEdit::Normal ? t : QString(t.size(), QLatin1Char('*'));
}

int CSkinEdit::DrawOnCanvas(QPainter *canvas, QWidget *target, bool)
{
    if (!canvas || !target)
        return 0;
    const QRect r = SkinLook::RectIn(this, target);
    // The source has the size of the box, so the picture is cut to it and not scaled.
    if (m_background && !m_background->isNull())
        canvas->drawPixmap(r.topLeft(), *m_background, QRect(QPoint(0, 0), r.size()));
    const QString shown = ShownText();
    const QFontMetrics metrics(font());
    const int x0 = r.left() + kTextLeft;
    const bool focused = hasFocus();
    if (focused && hasSelectedText()) {
        const int start = selectionStart();
        // The selection may reach past the 255 characters shown, so its end is held to their
        // length.
        const int end = std::min<int>(start + selectedText().size(), shown.size());
        const int left = x0 + metrics.horizontalAdvance(shown.left(start));
        const int right = x0 + metrics.horizontalAdvance(shown.left(end));
        canvas->fillRect(QRect(QPoint(left, r.top()), QPoint(right, r.bottom())), m_selectionColour);
    }
    canvas->save();
    canvas->setFont(font());
    canvas->setPen(m_textColour);
    canvas->setClipRect(r);
    canvas->drawText(QRect(QPoint(x0, r.top()), r.bottomRight()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     shown);
    canvas->restore();
    if (focused) {
        // The caret stands after the width of the text before it. In a 34-pixel box it is 34 - 10
        // = 24 high.
        const int x = x0 + metrics.horizontalAdvance(shown.left(cursorPosition()));
        canvas->fillRect(QRect(x, r.top() + 5, 1, std::max(1, r.height() - 10)), m_textColour);
    }
    return 1;
}

void CSkinEdit::paintEvent(QPaintEvent *) { PaintSelf(this, m_target.data()); }

void CSkinEdit::keyPressEvent(QKeyEvent *event)
{
    // Shift+Insert is tested by itself because the platform's Paste binding need not include it.
    if (m_noPaste && (event->matches(QKeySequence::Paste) ||
                      (event->key() == Qt::Key_Insert && event->modifiers() == Qt::ShiftModifier))) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
    // A key can move the cursor without changing the text, and the caret painted here has to
    // follow.
    update();
}

void CSkinEdit::mousePressEvent(QMouseEvent *event)
{
    if (m_noPaste && event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    QLineEdit::mousePressEvent(event);
}

void CSkinEdit::mouseReleaseEvent(QMouseEvent *event)
{
    // The middle button pastes the selection on X11.
    if (m_noPaste && event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void CSkinEdit::mouseDoubleClickEvent(QMouseEvent *event)
{
    QLineEdit::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
}

void CSkinEdit::contextMenuEvent(QContextMenuEvent *event)
{
    // The standard menu offers Paste, so a no-paste box shows none.
    if (m_noPaste) {
        event->accept();
        return;
    }
    QLineEdit::contextMenuEvent(event);
}

void CSkinEdit::dragEnterEvent(QDragEnterEvent *event)
{
    if (m_noPaste) {
        event->ignore();
        return;
    }
    QLineEdit::dragEnterEvent(event);
}

void CSkinEdit::dropEvent(QDropEvent *event)
{
    // Holds even if drops are switched on again after SetNoPaste.
    if (m_noPaste) {
        event->ignore();
        return;
    }
    QLineEdit::dropEvent(event);
}
