// The audio volume row: value text, colour slider, spin button, sound/quiet button.
#include <QCL_SoftwareUI/AudioCtrl.h>
#include <QCL_SoftwareUI/ImageTool.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUISlider.h>
#include <QCL_SoftwareUI/SoftwareUI.h>

#include <QCL_LanguageHelper/LanguageHelper.h>

#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionSlider>

#include <algorithm>

// ---- Value text ---------------------------------------------------------------------------

void CReadOnlyText::SetText(const std::wstring &text)
{
    m_text = text;
    update();
}

// With a height of 20, a text height of 16 and a descent of 3, the baseline is 18 - 3 = 15, so the
// text fills 2 to 18. A text wider than the control gets a negative x and is cut at both ends.
void CReadOnlyText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(Qt::black);
    const QFontMetrics m(font());
    const QString t = QString::fromStdWString(m_text);
    // Centred, with the baseline at (height + text height) / 2.
    const int baseline = (height() + m.height()) / 2 - m.descent();
    p.drawText(QPoint((width() - m.horizontalAdvance(t)) / 2, baseline), t);
}

// ---- Colour slider ----------------------------------------------------------------------

CColorSlider::CColorSlider(QWidget *parent) : QSlider(Qt::Horizontal, parent) {}

void CColorSlider::SetBkColor(std::uint32_t colorRef)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ui::ColorRefToQColor(colorRef));
    pal.setColor(QPalette::Button, ui::ColorRefToQColor(colorRef));
    pal.setColor(QPalette::Highlight, QColor(255, 126, 0)); // the skin's accent, not the style's blue
    setPalette(pal);
    // Without this a child widget does not paint its own Window colour.
    setAutoFillBackground(true);
}

// Maps a mouse x to a value along the groove. With range 0 to 100, groove left 5 and width 200, x
// 105 gives 100 * 100 / 200 = 50. An x beyond the groove gives a value outside the range, such as
// 105 for x 215; CAudioCtrl clamps it.
int CColorSlider::PositionAt(int x) const
{
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const QRect c = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
    // Guards the division below while the groove has no width.
    if (c.width() <= 0)
        return minimum();
    // Multiply first, then divide truncating toward zero.
    return static_cast<int>(static_cast<long long>(maximum() - minimum()) * (x - c.left()) / c.width()) + minimum();
}

// Does not call the base class, so a click moves the handle straight to the mouse instead of by a
// page step.
void CColorSlider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !isEnabled())
        return;
    int p = PositionAt(event->position().toPoint().x());
    // The parent gets the address of p and may change the value, so setValue must come after the
    // message. The pointer is good only during this call.
    ui::SendMessage(parentWidget(), CAudioCtrl::kMsgRefreshVal, 0, reinterpret_cast<std::intptr_t>(&p));
    setValue(p);
    m_dragging = true; // the implicit grab keeps the mouse with the slider
}

void CColorSlider::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging || rect().isEmpty())
        return;
    int p = PositionAt(event->position().toPoint().x());
    ui::SendMessage(parentWidget(), CAudioCtrl::kMsgRefreshVal, 0, reinterpret_cast<std::intptr_t>(&p));
    setValue(p);
}

// Sends kMsgSliderUp, at which CAudioCtrl asks its callback. If the value is refused, p comes back
// as the value before the drag and the handle returns there.
void CColorSlider::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_dragging)
        return;
    m_dragging = false;
    int p = PositionAt(event->position().toPoint().x());
    ui::SendMessage(parentWidget(), CAudioCtrl::kMsgSliderUp, 0, reinterpret_cast<std::intptr_t>(&p));
    setValue(p);
}

// ---- The row -------------------------------------------------------------------------------

CAudioCtrl::CAudioCtrl(const AudioValue_t &value, int textIndex, std::uint32_t bkColorRef, Callback callback,
                       void *user, QWidget *parent)
    : QWidget(parent), m_value(value), m_bkColor(bkColorRef), m_callback(callback), m_user(user),
      m_textIndex(textIndex)
{
    const std::wstring module = ui::CurrentResourceModuleName();
    m_texts = {getLangDesc(module, L"IDS_SOUND"), getLangDesc(module, L"IDS_QUIET")};
    setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    m_text = new CReadOnlyText(this);
    ui::SetCtrlId(m_text, kTextId);
    m_slider = new CColorSlider(this);
    ui::SetCtrlId(m_slider, kSliderId);
    m_slider->SetBkColor(bkColorRef);
    m_spin = new CSUISpinBtnCtrl(this);
    m_spin->SetAlignRight(true);
    ui::SetCtrlId(m_spin, kSpinId);
    // The ranges are set before UpdateCtrlValue at the end, because a slider limits any value to
    // the range it has at that time.
    m_slider->setRange(m_value.minimum, m_value.maximum);
    m_slider->setTickInterval(1);
    m_spin->SetRange(m_value.minimum, m_value.maximum);
    m_button = new CSUIButton(this);
    ui::SetCtrlId(m_button, kButtonId);
    m_button->setText(textIndex >= 0 && textIndex < static_cast<int>(m_texts.size())
                          ? QString::fromStdWString(m_texts[static_cast<size_t>(textIndex)])
                          : QString());
    connect(m_spin, &CSUISpinBtnCtrl::DeltaPos, this, &CAudioCtrl::OnDeltaPos);
    connect(m_button, &QPushButton::clicked, this, &CAudioCtrl::OnButton);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ui::ColorRefToQColor(bkColorRef));
    setPalette(pal);
    // The row first shows 0; the value handed in stays in m_value.
    UpdateCtrlValue(0);
}

CAudioCtrl::~CAudioCtrl() = default;

// std::clamp needs its lower bound first, so the limits are sorted in case minimum is the larger
// one. With 0 to 100, 105 becomes 100.
int CAudioCtrl::Clamp(long long v) const
{
    const int lo = std::min(m_value.minimum, m_value.maximum), hi = std::max(m_value.minimum, m_value.maximum);
    return static_cast<int>(std::clamp<long long>(v, lo, hi));
}

// Brings the three displays in line without touching m_value or asking the callback; callers store
// the value themselves.
void CAudioCtrl::UpdateCtrlValue(long value)
{
    m_slider->setValue(static_cast<int>(value));
    m_spin->SetPos(static_cast<int>(value));
    m_text->SetText(std::to_wstring(value));
}

// The caption is refreshed in any case, but a maximum of 0 leaves range and value as they were.
// With apply false the new value is stored while the controls show 0.
void CAudioCtrl::RefreshAudioValue(const AudioValue_t &value, int textIndex, bool apply)
{
    ResfreshAudioText(textIndex);
    if (value.maximum == 0)
        return;
    // The range must change before the value: going from 0..10 to 0..100 with value 50, the slider
    // would otherwise stop at 10.
    if (value.minimum != m_value.minimum || value.maximum != m_value.maximum) {
        m_value = value;
        m_slider->setRange(value.minimum, value.maximum);
        m_spin->SetRange(value.minimum, value.maximum);
    }
    m_value.value = value.value;
    UpdateCtrlValue(apply ? value.value : 0);
}

// The user pointer is handed back as the callback's first argument and is not owned, so the two
// are replaced together.
void CAudioCtrl::RefreshCallBack(Callback callback, void *user)
{
    m_callback = callback;
    m_user = user;
}

void CAudioCtrl::EnableChangeAudioVal(bool enable)
{
    m_slider->setEnabled(enable);
    m_spin->setEnabled(enable);
}

void CAudioCtrl::ResfreshAudioText(int index)
{
    if (index < 0 || index >= static_cast<int>(m_texts.size())) {
        // Index 3 hides the button; any other index without a caption disables it. Both leave
        // m_textIndex and the caption alone. A valid index later enables the button but does not
        // show it again; setBtnVisible does.
        if (index == 3)
            m_button->hide();
        else
            m_button->setEnabled(false);
        return;
    }
    m_textIndex = index;
    m_button->setEnabled(true);
    // The button shows the caption the index does not name: index 0 gives m_texts[1] and index 1
    // gives m_texts[0].
    m_button->setText(QString::fromStdWString(index == 0 ? m_texts[1] : m_texts[static_cast<size_t>(index - 1)]));
}

void CAudioCtrl::setBtnEnable(int enable) { m_button->setEnabled(enable != 0); }
void CAudioCtrl::setBtnVisible(int visible) { m_button->setVisible(visible != 0); }

void CAudioCtrl::SetTextVal(const wchar_t *text) { m_text->SetText(text ? text : L""); }

// Moves the handle only; the number, the spin button and m_value stay as they are.
void CAudioCtrl::SetSliderPos(int pos) { m_slider->setValue(pos); }

// Measures the number with a space on each side, so 100 is measured as " 100 ".
long CAudioCtrl::GetNumberWidth(long value, const QFontMetrics &metrics)
{
    return metrics.horizontalAdvance(QStringLiteral(" %1 ").arg(value));
}

// Receives the slider's messages, whose lParam points to the slider's own int. The value is read
// from there and the accepted one written back.
bool CAudioCtrl::event(QEvent *e)
{
    if (e->type() == ui::WindowMessageEvent::EventType()) {
        auto *m = static_cast<ui::WindowMessageEvent *>(e);
        int *p = reinterpret_cast<int *>(m->lParam);
        if (p && m->message == kMsgRefreshVal) {
            // Dragging: shown at once, nobody asked.
            if (!m_dragStarted) {
                // Each move overwrites m_value.value, so the value to return to is saved at the
                // first message of a drag.
                m_dragStarted = true;
                m_valueBeforeDrag = m_value.value;
            }
            *p = Clamp(*p);
            m_value.value = *p;
            UpdateCtrlValue(*p);
            m->result = 0;
            return true;
        }
        // Example: the value is 30 and the drag ends at 80. The callback is asked with kind 0 and
        // value 80; if it returns false, 30 goes back into *p, m_value and the controls. Without a
        // callback 80 stays.
        if (p && m->message == kMsgSliderUp) {
            *p = Clamp(*p);
            const int before = m_dragStarted ? m_valueBeforeDrag : m_value.value;
            m_dragStarted = false;
            // A value the host refuses is not shown as set.
            if (m_callback && !m_callback(m_user, 0, *p))
                *p = before;
            m_value.value = *p;
            UpdateCtrlValue(*p);
            m->result = 0;
            return true;
        }
    }
    return QWidget::event(e);
}

// A pos equal to the current value is taken as the position before the step, any other pos as the
// target itself. At value 50, pos 50 with delta 1 gives 51, while pos 53 gives 53. The change is
// made only if a callback is set and accepts it.
void CAudioCtrl::OnDeltaPos(int pos, int delta)
{
    int next = pos;
    if (pos == m_value.value) {
        if (pos + delta == m_value.value)
            return;
        next = pos + delta;
    }
    next = Clamp(next);
    if (m_callback && m_callback(m_user, 0, next)) {
        m_value.value = next;
        UpdateCtrlValue(next);
    }
}

void CAudioCtrl::OnButton()
{
    // Also keeps the remainder below from dividing by zero.
    if (m_texts.empty())
        return;
    const int next = (m_textIndex + 1) % static_cast<int>(m_texts.size());
    // Kind 1 tells the callback that this is the button's state, not the volume. With two captions
    // the state goes 0, 1, 0; a refusal leaves the button as it is, and without a callback the
    // change is made.
    if (!m_callback || m_callback(m_user, 1, next))
        ResfreshAudioText(next);
}

void CAudioCtrl::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Layout();
}

// Text, spin button and button get fixed widths and the slider takes the rest. With widths 30, 18,
// 18 and 60 in a row of 300, 174 are free; a gap of 3 counted four times leaves 162, so the slider
// becomes 180 wide. In a row that is too narrow the widths stay and the right end runs past the
// edge.
void CAudioCtrl::Layout()
{
    const QFontMetrics m(font());
    const int textWidth =
        static_cast<int>(std::max({GetNumberWidth(m_value.maximum, m), GetNumberWidth(m_value.value, m),
                                   GetNumberWidth(m_value.minimum, m)})) + 2;
    // The button holds the longest of its captions with the skin's padding:
    // sized to the caption it happened to show, it was a sliver.
    int captionWidth = m.horizontalAdvance(m_button->text());
    for (const std::wstring &caption : m_texts)
        captionWidth = std::max(captionWidth, m.horizontalAdvance(QString::fromStdWString(caption)));
    const int buttonWidth = std::max(captionWidth + 16, 44);
    int widths[4] = {textWidth, 18, 18, buttonWidth};
    QWidget *row[4] = {m_text, m_slider, m_spin, m_button};
    const int sum = widths[0] + widths[1] + widths[2] + widths[3];
    const int w = width(), n = 4;
    int gap = 0;
    if (w - sum > 0) {
        // Takes the largest gap that still leaves the slider something: with 7 pixels free, 3 and
        // 2 need too much, so the gap is 1 and the slider gains 3. The 0 always fits here.
        for (int g : {3, 2, 1, 0})
            if (w - sum - n * g > 0) {
                gap = g;
                break;
            }
        widths[1] += w - sum - n * gap;
    }
    int x = 0;
    for (int i = 0; i < 4; ++i) {
        // Leaves one pixel free above and below; the limit keeps the height from going negative in
        // a very low row.
        row[i]->setGeometry(x, 1, widths[i], std::max(height() - 2, 0));
        x += widths[i] + gap;
    }
}

void CAudioCtrl::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ui::ColorRefToQColor(m_bkColor));
}
