// The skinned sliders (plain, two-colour, temperature setter) and the spin button.
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/ImageTool.h>
#include <QCL_SoftwareUI/SUISlider.h>
#include <QCL_SoftwareUI/SUIStatic.h>

#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariant>

#include <algorithm>
#include <climits>
#include <cwchar>

namespace {

// Draws and drives horizontal sliders whose geometry comes from two computed rectangles, the
// system channel and the system thumb, which the styled variants shift or reshape. A change of
// value reaches the buddy widget through sliderChange: at once while m_userMove is set around a
// mouse or wheel move, otherwise by a queued call. The other direction runs through
// GetValFromBuddy, and both sides compare numbers before writing, so they settle instead of
// chasing each other. The spin button keeps its own position, rereads it from its buddy before a
// step and writes the result back.
QColor SliderSkinColor(const wchar_t *key)
{
    const std::uint32_t c = ui::GlobalManager::GetTextColor(key);
    return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}

// The buddy's text as a number: leading blanks, a sign and digits; anything
// else reads 0, as the platform's conversion does.
long long SliderNumberOf(const QString &text)
{
    // Reading stops at the first character that is no digit, so "25 C" gives 25. Too many digits
    // saturate at the long long limits, so callers clamp before narrowing to int.
    const std::wstring w = text.toStdWString();
    return std::wcstoll(w.c_str(), nullptr, 10);
}

} // namespace

// ---- Plain slider ------------------------------------------------------------------------

CSUISlider::CSUISlider(QWidget *parent) : QSlider(Qt::Horizontal, parent)
{
    // Moves must arrive with no button held, or mouseMoveEvent could not keep m_hot current.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
}

void CSUISlider::LoadPictures()
{
    // Read at the first paint: a view of many sliders reads none for the
    // ones it never shows.
    if (m_picturesLoaded)
        return;
    // Set before the loads, so a picture that cannot be read is not tried again at each paint; the
    // drawing code skips null images.
    m_picturesLoaded = true;
    CSUIImageTool::LoadImageFromFile(&m_bk, L"Skin\\common\\sliderBk.png");
    CSUIImageTool::LoadImageFromFile(&m_channel, L"Skin\\common\\sliderChannel.png");
    CSUIImageTool::LoadImageFromFile(&m_channelLight, L"Skin\\common\\sliderChannelLight.png");
    CSUIImageTool::LoadImageFromFile(&m_thumb, L"Skin\\common\\sliderThumb.png");
}

CSUISlider::~CSUISlider() = default;

bool CSUISlider::CreateSlider(const QRect &rect, QWidget *parent, unsigned id, std::uint32_t style, std::uint32_t)
{
    ui::PlaceControl(this, parent, rect, static_cast<int>(id));
    if (style & ui::WS_VISIBLE)
        show();
    return true;
}

// Tries the known widget types in turn and falls back to the "text" property; no buddy gives an
// empty string.
QString CSUISlider::BuddyText(const QWidget *buddy)
{
    if (!buddy)
        return {};
    if (auto *e = qobject_cast<const QLineEdit *>(buddy))
        return e->text();
    if (auto *l = qobject_cast<const QLabel *>(buddy))
        return l->text();
    if (auto *s = qobject_cast<const CSUIStatic *>(buddy))
        return QString::fromStdWString(s->ShownText());
    return buddy->property("text").toString();
}

// Uses the same order of types as BuddyText, so a text written here is read back the same way. On
// a widget with no "text" property the last branch creates a dynamic one.
void CSUISlider::SetBuddyText(QWidget *buddy, const QString &text)
{
    if (!buddy)
        return;
    if (auto *e = qobject_cast<QLineEdit *>(buddy))
        e->setText(text);
    else if (auto *l = qobject_cast<QLabel *>(buddy))
        l->setText(text);
    else if (auto *s = qobject_cast<CSUIStatic *>(buddy))
        s->SetText(text.toStdWString());
    else
        buddy->setProperty("text", text);
}

void CSUISlider::GetValFromBuddy()
{
    const QString text = BuddyText(m_buddy);
    // An emptied edit leaves the slider where it is instead of sending it to 0.
    if (text.isEmpty())
        return;
    const long long v = SliderNumberOf(text);
    if (v == value())
        return;
    // Clamped before the cast so that 5000000000 becomes INT_MAX and does not wrap; setValue then
    // bounds it to the range.
    setValue(static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)));
    // With a range of 0 to 100, "150" sets the slider to 100 and the text to "100". The text is
    // written here because a slider already at 100 sees no change, and sliderChange would not run.
    if (v < minimum())
        SetBuddyText(m_buddy, QString::number(maximum() < minimum() ? maximum() : minimum()));
    else if (v > maximum())
        SetBuddyText(m_buddy, QString::number(maximum()));
}

void CSUISlider::SetValToBuddy()
{
    if (!m_buddy)
        return;
    // Numbers are compared, not texts: "007" stays as typed while the value is 7, and an empty
    // buddy stays empty while the value is 0.
    if (SliderNumberOf(BuddyText(m_buddy)) != value())
        SetBuddyText(m_buddy, QString::number(value()));
}

void CSUISlider::SetPos(int pos) { setValue(pos); }

// The queued call reads value() when it runs, so after several changes from code in a row the
// buddy ends at the last one.
void CSUISlider::sliderChange(SliderChange change)
{
    QSlider::sliderChange(change);
    if (change != SliderValueChange)
        return;
    if (m_userMove) {
        // The user's move (the design's WM_HSCROLL): the buddy at once.
        SetValToBuddy();
        return;
    }
    // A position from code: the buddy follows through the queued call.
    QMetaObject::invokeMethod(this, &CSUISlider::SetValToBuddy, Qt::QueuedConnection);
}

void CSUISlider::DrawTransparent(int mode)
{
    if (mode == 1) {
        update();
        setEnabled(false);
        setEnabled(true);
    }
}

QRect CSUISlider::SystemChannelRect() const
{
    // The track bar's channel: 8 pixels in from each side, 4 high, centred.
    const int cy = height() / 2;
    // QRect corners are inclusive: a 200 by 30 widget gives x 8 to 191 and y 13 to 16, so 184 by
    // 4. The max keeps a very narrow widget from producing an inverted rectangle.
    return QRect(QPoint(8, cy - 2), QPoint(std::max(width() - 9, 8), cy + 1));
}

QRect CSUISlider::SystemThumbRect() const
{
    const QRect c = SystemChannelRect();
    // At least 1, since a range with equal ends would otherwise divide by zero below.
    const int span = std::max(maximum() - minimum(), 1);
    // With 0 to 100, value 50 and a channel 184 wide, x is 8 + 92 = 100, and the 11-pixel thumb
    // covers 95 to 105. The product is taken in long long because a large range times the width
    // can exceed int.
    const int x = c.left() + static_cast<int>((static_cast<long long>(value() - minimum()) * c.width()) / span);
    const int h = std::min(height(), 20);
    return QRect(x - 5, height() / 2 - h / 2, 11, h);
}

// The inverse of SystemThumbRect: both must use the same channel, or the thumb would not land
// under the pointer.
int CSUISlider::PositionAt(int x) const
{
    const QRect c = SystemChannelRect();
    const int span = maximum() - minimum();
    if (c.width() <= 1 || span <= 0)
        return minimum();
    // A drag beyond either end of the channel holds the slider at its minimum or maximum.
    const int along = std::clamp(x - c.left(), 0, c.width());
    // Half the width is added to round to the nearest position: x 100 gives (92 * 100 + 92) / 184
    // = 50.
    return minimum() + static_cast<int>((static_cast<long long>(along) * span + c.width() / 2) / c.width());
}

QRect CSUISlider::GetThumbCustomRect() const
{
    QRect t = SystemThumbRect();
    // Five pixels come off the top and the bottom, so a system thumb 20 high is drawn 10 high.
    t.setTop(t.top() + 5);
    t.setRight(t.right() - 5 + 5); // keep the thumb's width: the picture cell is narrow
    t.setBottom(t.bottom() - 5);
    return t;
}

QRect CSUISlider::GetChannelCustomRect() const { return SystemChannelRect(); }

QRect CSUISlider::GetImgRect(int cell) const
{
    if (m_thumb.isNull())
        return {};
    // The picture holds two cells side by side, 0 for the normal thumb and 1 for the pressed one.
    const int w = m_thumb.width() / 2;
    return QRect(cell * w, 0, w, m_thumb.height());
}

void CSUISlider::DrawChannel(QPainter *dc)
{
    QRect c = GetChannelCustomRect();
    c.setRight(c.right() - 5);
    if (!m_channel.isNull())
        dc->drawImage(c, m_channel);
    // First column still to be filled: the channel's left edge, or the column after the light
    // picture when there is one.
    int lit = c.left();
    if (!m_channelLight.isNull()) {
        const QRect light(c.left(), c.top(), m_channelLight.width(), c.height());
        dc->drawImage(light, m_channelLight);
        lit = light.right() + 1;
    }
    const QRect thumb = GetThumbCustomRect();
    // At the minimum the thumb's left edge lies 5 pixels before the channel, so there is nothing
    // to fill and the width would be negative.
    if (thumb.left() > lit)
        dc->fillRect(QRect(lit, c.top(), thumb.left() - lit, c.height()), QColor(255, 156, 3));
}

void CSUISlider::DrawThumb(QPainter *dc, bool pressed, bool)
{
    if (m_thumb.isNull())
        return;
    dc->drawImage(GetThumbCustomRect(), m_thumb, GetImgRect(pressed ? 1 : 0));
}

void CSUISlider::paintEvent(QPaintEvent *)
{
    LoadPictures();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The channel goes first so that the thumb covers the end of the fill.
    DrawChannel(&p);
    DrawThumb(&p, m_dragging, m_hot);
}

void CSUISlider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        event->ignore();
        return;
    }
    m_dragging = true;
    setSliderDown(true);
    // Raised only around setValue, which makes sliderChange write the buddy before this call
    // returns. Left set, it would make later changes from code count as the user's.
    m_userMove = true;
    // The thumb jumps straight to the click; there is no page step.
    setValue(PositionAt(event->position().toPoint().x()));
    m_userMove = false;
    update();
    event->accept();
}

void CSUISlider::mouseMoveEvent(QMouseEvent *event)
{
    const bool hot = GetThumbCustomRect().contains(event->position().toPoint());
    // Repaints only when the pointer crosses the thumb's edge, not at each move.
    if (hot != m_hot) {
        m_hot = hot;
        update();
    }
    if (m_dragging) {
        m_userMove = true;
        setValue(PositionAt(event->position().toPoint().x()));
        m_userMove = false;
    }
    event->accept();
}

void CSUISlider::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_dragging) {
        m_dragging = false;
        setSliderDown(false);
        update();
    }
    event->accept();
}

void CSUISlider::leaveEvent(QEvent *event)
{
    // No further moves arrive once the pointer has left, so the hot state has to end here.
    m_hot = false;
    update();
    QSlider::leaveEvent(event);
}

void CSUISlider::wheelEvent(QWheelEvent *event)
{
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    // The wheel's delta alone, turned round when the wheel is reversed.
    QPoint delta = event->angleDelta();
    if (m_reversedWheel)
        delta = -delta;
    // The modifiers are dropped because QAbstractSlider turns Ctrl or Shift with the wheel into
    // page steps.
    QWheelEvent turned(event->position(), event->globalPosition(), event->pixelDelta(), delta, event->buttons(),
                       Qt::NoModifier, event->phase(), event->inverted(), event->source());
    m_userMove = true;
    QSlider::wheelEvent(&turned);
    m_userMove = false;
    // The base class answered on the copy; passing its answer on lets a parent have a wheel turn
    // the slider did not use.
    event->setAccepted(turned.isAccepted());
}

// ---- Style 1: two-colour line, round thumb ------------------------------------------------

QRect CSUISliderCustom1::GetThumbCustomRect() const
{
    const QPoint c = SystemThumbRect().center();
    return QRect(c.x() - 10, c.y() - 10, 20, 20);
}

void CSUISliderCustom1::DrawChannel(QPainter *dc)
{
    const QRect c = GetChannelCustomRect();
    const int cy = c.center().y();
    const QRect t = GetThumbCustomRect();
    // A line two pixels high, in the hot colour up to the thumb. The max holds the right end at
    // the channel's left edge when the thumb sits at the minimum and reaches beyond it.
    dc->fillRect(QRect(QPoint(c.left(), cy - 1), QPoint(std::max(t.left() - 1, c.left()), cy)),
                 SliderSkinColor(L"clr_slider_channel_hot1"));
    if (t.right() < c.right())
        dc->fillRect(QRect(QPoint(t.right() + 1, cy - 1), QPoint(c.right(), cy)),
                     SliderSkinColor(L"clr_slider_channel_noraml1"));
}

void CSUISliderCustom1::DrawThumb(QPainter *dc, bool pressed, bool hot)
{
    // Disabled comes first, so a disabled slider shows no hot colour under the pointer.
    const wchar_t *key = !isEnabled() ? L"clr_slider_thumb_disable1"
                         : (pressed || hot) ? L"clr_slider_thumb_hot1"
                                            : L"clr_slider_thumb_noraml1";
    dc->setPen(Qt::NoPen);
    dc->setBrush(SliderSkinColor(key));
    dc->drawEllipse(QRectF(GetThumbCustomRect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

// ---- Style 2: temperature setter -------------------------------------------------------------

CSUISliderCustom2::CSUISliderCustom2(QWidget *parent) : CSUISlider(parent) { m_fontId = 101410; }

bool CSUISliderCustom2::CreateSlider(const QRect &rect, QWidget *parent, unsigned id, std::uint32_t style,
                                     std::uint32_t exStyle)
{
    CSUISlider::CreateSlider(rect, parent, id, style, exStyle);
    return true;
}

QString CSUISliderCustom2::ValueText() const { return QString::number(value()) + QChar(0x2103); }

QRect CSUISliderCustom2::GetThumbCustomRect() const
{
    const QPoint c = SystemThumbRect().translated(0, 4).center();
    // A bar 5 wide and 17 high around the centre, moved down 4 pixels like the channel.
    return QRect(QPoint(c.x() - 2, c.y() - 9), QPoint(c.x() + 2, c.y() + 7));
}

QRect CSUISliderCustom2::GetChannelCustomRect() const
{
    const QRect s = SystemChannelRect().translated(0, 4);
    const int cy = s.center().y();
    // Still 15 high around the moved centre; a 200-pixel widget gives x 14 to 184.
    return QRect(QPoint(s.left() + 6, cy - 7), QPoint(s.right() - 7, cy + 7));
}

std::uint32_t CSUISliderCustom2::GetLineClolor(int x) const
{
    const QRect c = GetChannelCustomRect();
    const int pitch = m_line1 + m_line2;
    const std::uint32_t n = ui::GlobalManager::GetTextColor(L"clr_slider_channel_noraml2");
    const std::uint32_t t = ui::GlobalManager::GetTextColor(L"clr_slider_channel_hot2");
    // Integer division gives the index of the line, so all columns within one pitch share a colour
    // and the thumb matches the line under it. The pitch must not be zero.
    const double i = (x - c.left()) / pitch;
    const double count = std::max((c.width()) / pitch, 1);
    auto mix = [&](int shift) {
        const double a = (n >> shift) & 0xFF, b = (t >> shift) & 0xFF;
        return static_cast<std::uint32_t>(static_cast<int>(a + (b - a) / count * i)) & 0xFF;
    };
    return 0xFF000000u | (mix(16) << 16) | (mix(8) << 8) | mix(0);
}

void CSUISliderCustom2::DrawChannel(QPainter *dc)
{
    const QRect c = GetChannelCustomRect();
    const int pitch = m_line1 + m_line2;
    const int count = GetLineCount(c.width());
    for (int k = 0; k < count; ++k) {
        const int x = c.left() + pitch * k;
        dc->fillRect(QRect(x, c.top(), 1, c.height()), QColor::fromRgba(GetLineClolor(x)));
    }
}

void CSUISliderCustom2::DrawThumb(QPainter *dc, bool, bool)
{
    const QRect t = GetThumbCustomRect();
    dc->fillRect(t, QColor::fromRgba(GetLineClolor(t.left() + 2)));
    // The pointer triangle and the value text both hang on this middle column, so they travel with
    // the thumb. For a thumb from 98 to 102 it is 100.
    const int m = (t.left() + t.right() + 1) / 2;
    QPainterPath pointer;
    // bottom() + 1 is the first row below the thumb; the tip starts 2 pixels under it and the base
    // is 10 pixels lower.
    pointer.moveTo(m, t.bottom() + 1 + 2);
    pointer.lineTo(m - 5, t.bottom() + 1 + 12);
    pointer.lineTo(m + 5, t.bottom() + 1 + 12);
    pointer.closeSubpath();
    dc->fillPath(pointer, SliderSkinColor(L"clr_line_2"));
    const QRect c = GetChannelCustomRect();
    if (const QFont *f = ui::GlobalManager::GetFont(m_fontId))
        dc->setFont(*f);
    dc->setPen(SliderSkinColor(L"clr_txt_noraml"));
    dc->drawText(QRect(QPoint(m - 30, c.top() - 20), QPoint(m + 30, c.top() - 1)), Qt::AlignCenter, ValueText());
}

void CSUISliderCustom2::mousePressEvent(QMouseEvent *event)
{
    // Only the thumb and the channel take a click.
    const QPoint p = event->position().toPoint();
    // The thumb is tested by its system rectangle, up to 20 high and 11 wide, so it is easier to
    // grab than the narrow bar that is painted.
    if (!SystemThumbRect().contains(p) && !GetChannelCustomRect().contains(p)) {
        // Accepted so that the click does not go on to the parent; m_dragging stays off, so the
        // moves that follow change nothing.
        event->accept();
        return;
    }
    CSUISlider::mousePressEvent(event);
}

// ---- Spin button -----------------------------------------------------------------------------

CSUISpinBtnCtrl::CSUISpinBtnCtrl(QWidget *parent) : QWidget(parent)
{
    CSUIImageTool::LoadImageFromFile(&m_up, L"Skin\\common\\btn_up.bmp");
    CSUIImageTool::LoadImageFromFile(&m_down, L"Skin\\common\\btn_down.bmp");
    resize(16, 24);
}

void CSUISpinBtnCtrl::SetImages(const QImage &up, const QImage &down)
{
    m_up = up;
    m_down = down;
    update();
}

void CSUISpinBtnCtrl::SetBuddy(QWidget *buddy)
{
    // Taken off before the pointer changes, as the old buddy cannot be reached afterwards.
    if (m_buddy)
        m_buddy->removeEventFilter(this);
    m_buddy = buddy;
    if (m_buddy && m_arrowKeys)
        m_buddy->installEventFilter(this);
    PlaceBesideBuddy();
}

void CSUISpinBtnCtrl::SetArrowKeys(bool on)
{
    m_arrowKeys = on;
    if (!m_buddy)
        return;
    if (on)
        m_buddy->installEventFilter(this);
    else
        m_buddy->removeEventFilter(this);
}

bool CSUISpinBtnCtrl::eventFilter(QObject *watched, QEvent *event)
{
    if (m_arrowKeys && watched == m_buddy && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            Step(key == Qt::Key_Up ? 1 : -1);
            // The key is consumed, so the buddy does not act on it as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The buddy's text is the starting point. DeltaPos goes out first with the old position, even if
// the step is then refused, and a directly connected handler that calls SetPos moves the start of
// the step.
void CSUISpinBtnCtrl::Step(int delta)
{
    if (m_buddy)
        m_pos = static_cast<int>(std::clamp<long long>(SliderNumberOf(CSUISlider::BuddyText(m_buddy)), INT_MIN, INT_MAX));
    emit DeltaPos(m_pos, delta);
    const long long next = static_cast<long long>(m_pos) + delta;
    // A step that leaves the range is dropped, not shortened: with 0 to 10, going up from 10
    // changes nothing.
    if (next >= m_lo && next <= m_hi) {
        m_pos = static_cast<int>(next);
        if (m_buddy)
            CSUISlider::SetBuddyText(m_buddy, QString::number(m_pos));
    }
}

void CSUISpinBtnCtrl::SetRange(int lo, int hi)
{
    // The ends may come in either order; SetPos relies on m_lo not exceeding m_hi, which
    // std::clamp requires.
    m_lo = std::min(lo, hi);
    m_hi = std::max(lo, hi);
}

// The buddy is not written, and the next Step rereads its text, so a number shown there replaces
// this position.
void CSUISpinBtnCtrl::SetPos(int pos) { m_pos = std::clamp(pos, m_lo, m_hi); }

void CSUISpinBtnCtrl::PlaceBesideBuddy()
{
    // The buddy's geometry is in its parent's coordinates, so it can be used only when both share
    // that parent.
    if (m_alignRight || !m_buddy || m_buddy->parentWidget() != parentWidget())
        return;
    const QRect b = m_buddy->geometry();
    setGeometry(b.right() + 1, b.top(), 16, b.height());
}

void CSUISpinBtnCtrl::paintEvent(QPaintEvent *)
{
    // Repeated at each paint to follow a buddy that has moved; setGeometry with an unchanged
    // rectangle causes no new paint.
    PlaceBesideBuddy();
    QPainter p(this);
    p.fillRect(rect(), SliderSkinColor(L"clr_barBtn_bk_selected"));
    const int half = height() / 2;
    auto drawHalf = [&](const QImage &image, QRect area, bool pressed) {
        if (pressed)
            area.adjust(1, 1, -1, -1);
        if (image.isNull())
            return;
        QRect source = image.rect();
        if (image.height() > half) {
            // A picture taller than its half is cut evenly: 17 rows for a half of 12 lose 2 above
            // and 3 below.
            const int cut = (image.height() - half) / 2;
            source.adjust(0, cut, 0, -(image.height() - half - cut));
        }
        p.drawImage(area, image, source);
    };
    drawHalf(m_up, QRect(0, 0, width(), half), m_pressed == 1);
    drawHalf(m_down, QRect(0, half, width(), height() - half), m_pressed == 2);
}

void CSUISpinBtnCtrl::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // 1 is the upper half and 2 the lower; mouseReleaseEvent sets 3, which matches neither, so
    // both are drawn raised.
    m_pressed = event->position().y() < height() / 2 ? 1 : 2;
    Step(m_pressed == 1 ? 1 : -1);
    update();
}

void CSUISpinBtnCtrl::mouseReleaseEvent(QMouseEvent *)
{
    m_pressed = 3;
    update();
}
