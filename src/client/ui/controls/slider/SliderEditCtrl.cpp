// The slider-edit popup (see SliderEditCtrl.h).
#include <QCL_SoftwareUI/SliderEditCtrl.h>

#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIToolkitExtras.h>
#include <QCL_SoftwareUI/SoftwareUI.h>

#include <QCL_LanguageHelper/LanguageHelper.h>

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cwctype>
#include <limits>

namespace ui {

// Runs a popup in which an edit, a slider, spin arrows and a default button all act on one
// integer, m_value. In decimal mode that integer is a scaled number: text is read into millionths,
// so "1.25" becomes 1250000, and is shown again after division by kScale. Create must run first to
// build the parts; each handler then changes m_value and calls Follow to bring the other parts,
// and sometimes the owner, up to date. While visible the popup grabs the mouse, so it forwards
// presses to its children itself and notices clicks outside.
std::int64_t ScaleDecimalText(const std::wstring &textIn)
{
    std::wstring text;
    // Blanks are dropped wherever they stand, so "1 234.5" reads as 1234.5.
    for (wchar_t c : textIn)
        if (!std::iswspace(c))
            text += c;
    // An exponent goes through a double and comes back here from ScaleDecimal in fixed notation,
    // so this happens only once.
    if (text.find_first_of(L"eE") != std::wstring::npos)
        return ScaleDecimal(std::wcstod(text.c_str(), nullptr));
    std::size_t i = 0;
    // Kept apart from the digits, because the whole part of "-0.5" is 0 and could not carry the
    // sign.
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-'))
        negative = text[i++] == L'-';
    std::int64_t whole = 0, fraction = 0;
    // Whole digits beyond what the scaled number can hold stop the reading.
    for (; i < text.size() && std::iswdigit(text[i]); ++i) {
        if (whole > std::numeric_limits<std::int64_t>::max() / 10 / 1000000)
            break;
        whole = whole * 10 + (text[i] - L'0');
    }
    // Steps over the digits the loop above left unread, so that the decimal point is still found.
    while (i < text.size() && std::iswdigit(text[i]))
        ++i;
    if (i < text.size() && text[i] == L'.') {
        ++i;
        int digits = 0;
        // Only six decimals count and the rest are cut, not rounded: "0.1234567" gives 123456.
        // Missing ones are filled with zeros, so ".25" gives 250000.
        for (; i < text.size() && std::iswdigit(text[i]); ++i)
            if (digits < 6) {
                fraction = fraction * 10 + (text[i] - L'0');
                ++digits;
            }
        for (; digits < 6; ++digits)
            fraction *= 10;
    }
    const std::int64_t scaled = whole * 1000000 + fraction;
    return negative ? -scaled : scaled;
}

std::int64_t ScaleDecimal(double value)
{
    if (!std::isfinite(value))
        return 0;
    // The shortest text that reads back as the same double, so 0.3 is "0.3"
    // and not 0.29999...
    char buf[400];
    // Fixed notation is needed: an exponent in this text would make ScaleDecimalText call back
    // here without end.
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (r.ec != std::errc())
        return 0;
    return ScaleDecimalText(QString::fromLatin1(buf, static_cast<int>(r.ptr - buf)).toStdWString());
}

} // namespace ui

// ---- Slider and spin ----------------------------------------------------------------------

CMySliderCtrl::CMySliderCtrl(QColor background, QWidget *parent) : QSlider(Qt::Horizontal, parent)
{
    // Qt paints the palette's Window colour behind a child widget only when autoFillBackground is
    // on, so both settings are needed.
    QPalette p = palette();
    p.setColor(QPalette::Window, background);
    setPalette(p);
    setAutoFillBackground(true);
}

CMySpinButtonCtrl::CMySpinButtonCtrl(QWidget *parent) : QWidget(parent) {}

void CMySpinButtonCtrl::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QStyleOption option;
    option.initFrom(this);
    // With an odd height the lower arrow gets the extra row.
    const int half = height() / 2;
    option.rect = QRect(0, 0, width(), half);
    style()->drawPrimitive(QStyle::PE_IndicatorArrowUp, &option, &p, this);
    option.rect = QRect(0, half, width(), height() - half);
    style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &option, &p, this);
}

void CMySpinButtonCtrl::mousePressEvent(QMouseEvent *event)
{
    // With the mouse held here the release arrives even if the pointer has left the arrows.
    if (isVisible())
        grabMouse();
    emit DeltaPos(event->position().y() < height() / 2 ? 1 : -1);
}

void CMySpinButtonCtrl::mouseReleaseEvent(QMouseEvent *)
{
    // A popup hidden during the press does not get the mouse back.
    releaseMouse();
    // The popup holds the mouse again.
    if (auto *popup = qobject_cast<CSliderEditCtrl *>(parentWidget()); popup && popup->isVisible())
        popup->grabMouse();
}

// ---- CSliderEditCtrl ----------------------------------------------------------------------

CSliderEditCtrl::CSliderEditCtrl(int value, int minimum, int maximum, int defaultValue,
                                 std::function<void()> ownerUpdate, QColor colour, bool showButton, bool decimal)
    : m_value(value), m_min(minimum), m_max(maximum), m_default(defaultValue), m_ownerUpdate(std::move(ownerUpdate)),
      m_colour(colour), m_bShowButton(showButton), m_bDecimal(decimal)
{
    setWindowTitle(QStringLiteral("xt.slider.edit"));
}

CSliderEditCtrl::~CSliderEditCtrl()
{
    // A grab held by another widget is left alone.
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
}

std::wstring CSliderEditCtrl::ValueText() const
{
    char buf[64];
    // %f writes six decimals, as many as ScaleDecimalText reads.
    if (m_bDecimal)
        std::snprintf(buf, sizeof buf, "%f", static_cast<double>(m_value) / kScale);
    else
        std::snprintf(buf, sizeof buf, "%d", m_value);
    return QString::fromLatin1(buf).toStdWString();
}

bool CSliderEditCtrl::Create(const QRect &rect, QWidget *parent, unsigned id)
{
    if (parent)
        setParent(parent);
    // This may trigger a resize before any part exists; Layout returns early while m_edit is null.
    setGeometry(rect);
    ui::SetCtrlId(this, static_cast<int>(id));
    m_edit = new CSUIMaskEdit2(this);
    ui::SetCtrlId(m_edit, kEditId);
    m_edit->setAlignment(Qt::AlignCenter);
    if (m_bShowSlider) {
        m_slider = new CMySliderCtrl(m_colour, this);
        ui::SetCtrlId(m_slider, kSliderId);
        // The range goes before the value, which would otherwise be cut to the slider's default
        // range.
        m_slider->setRange(m_min, m_max);
        m_slider->setTickInterval(std::max(1, (m_max - m_min) / 100));
        // A hundredth of the range, at least 1: 0 to 1000 steps by 10, 0 to 50 by 1.
        m_slider->setSingleStep(std::max(1, (m_max - m_min) / 100));
        m_slider->setValue(m_value);
        // Covers moves by key and page click, while sliderMoved covers dragging. Both may report
        // the same position, and OnSliderMoved ignores the repeat.
        connect(m_slider, &QSlider::actionTriggered, this, [this](int) {
            // The action's position is applied after this signal.
            QMetaObject::invokeMethod(this, [this] { OnSliderMoved(m_slider->sliderPosition()); },
                                      Qt::QueuedConnection);
        });
        connect(m_slider, &QSlider::sliderMoved, this, &CSliderEditCtrl::OnSliderMoved);
    }
    if (m_bShowSpin) {
        m_spin = new CMySpinButtonCtrl(this);
        ui::SetCtrlId(m_spin, kSpinId);
        connect(m_spin, &CMySpinButtonCtrl::DeltaPos, this, &CSliderEditCtrl::OnSpinDelta);
    }
    if (m_bShowButton) {
        m_button = new CSUIButton(this);
        ui::SetCtrlId(m_button, kButtonId);
        m_button->setText(QString::fromStdWString(g_strCaptionDefault.empty() ? L"Default" : g_strCaptionDefault));
        connect(m_button, &QAbstractButton::clicked, this, &CSliderEditCtrl::OnDefaultClicked);
    }
    m_edit->DisableMask();
    m_edit->SetValidChars(L"-+.1234567890");
    m_edit->SetWindowTextW(ValueText().c_str());
    connect(m_edit, &QLineEdit::editingFinished, this, &CSliderEditCtrl::OnEditKillFocus);
    // Focus given to the popup lands in the edit.
    setFocusProxy(m_edit);
    Layout();
    return true;
}

void CSliderEditCtrl::resizeEvent(QResizeEvent *) { Layout(); }

// Places the parts from right to left; x is the column just after the space still free. In a 200
// by 20 popup with a 40-pixel caption, the button starts at 147 and the spin at 124; with texts 50
// wide the slider runs from 50 to 123 and the edit takes the rest.
void CSliderEditCtrl::Layout()
{
    if (!m_edit)
        return;
    const QRect r = rect();
    const QFontMetrics fm(font());
    int textWidth = 0;
    char buf[64];
    // Both ends are measured, since a minus sign can make the minimum the wider text.
    for (int v : {m_max, m_min}) {
        if (m_bDecimal)
            std::snprintf(buf, sizeof buf, "%f", static_cast<double>(v) / kScale);
        else
            std::snprintf(buf, sizeof buf, "%d", v);
        textWidth = std::max(textWidth, fm.horizontalAdvance(QString::fromLatin1(buf) + QStringLiteral("  ")));
    }
    textWidth = std::max(textWidth, fm.horizontalAdvance(m_edit->text() + QStringLiteral("  ")));
    int x = r.right() + 1;
    if (m_button) {
        const int c = fm.horizontalAdvance(m_button->text()) + 12;
        x = r.right() + 1 - c - 1;
        m_button->setGeometry(x, r.top(), r.right() + 1 - x, r.height());
    }
    if (m_spin) {
        const int left = x - r.height() - 3;
        m_spin->setGeometry(left, r.top(), x - left, r.height() + 1);
        x = left;
    }
    if (m_slider) {
        // Bounded by x so that a long text cannot push the slider's left edge past its right one.
        const int left = std::min(textWidth, x);
        m_slider->setGeometry(left, r.top(), std::max(0, x - left), r.height());
        x = left;
    }
    QRect edit(r.left(), r.top() + 1, std::max(0, x - r.left()), std::max(0, r.height() - 2));
    // Centres a single text line: a 28-pixel edit with a 16-pixel font loses 6 above and 6 below.
    const int surplus = edit.height() - fm.height();
    if (surplus > 0)
        edit.adjust(0, surplus / 2, 0, -(surplus / 2));
    m_edit->setGeometry(edit);
}

void CSliderEditCtrl::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    grabMouse();
}

void CSliderEditCtrl::hideEvent(QHideEvent *event)
{
    // Released on hiding, so that other widgets receive mouse events again.
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
    QWidget::hideEvent(event);
}

// While the popup holds the mouse its parts get their presses from here.
bool CSliderEditCtrl::Forward(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    // A press picks the child under the pointer, and later events stay with that child, so a
    // slider drag goes on after the pointer leaves the slider.
    QWidget *target = event->type() == QEvent::MouseButtonPress ? childAt(pos) : m_pressTarget;
    if (event->type() == QEvent::MouseButtonPress)
        m_pressTarget = target;
    if (!target)
        return false;
    // The child expects positions in its own coordinates, not the popup's.
    const QPointF local = target->mapFrom(this, event->position());
    QMouseEvent copy(event->type(), local, target->mapToGlobal(local), event->button(), event->buttons(),
                     event->modifiers());
    QApplication::sendEvent(target, &copy);
    if (event->type() == QEvent::MouseButtonRelease)
        m_pressTarget = nullptr;
    return true;
}

void CSliderEditCtrl::mousePressEvent(QMouseEvent *event)
{
    // Presses outside arrive here only because the popup holds the mouse; they are reported and
    // not forwarded.
    if (!rect().contains(event->position().toPoint())) {
        if (outsideClick)
            outsideClick();
        return;
    }
    Forward(event);
}

void CSliderEditCtrl::mouseMoveEvent(QMouseEvent *event) { Forward(event); }

void CSliderEditCtrl::mouseReleaseEvent(QMouseEvent *event) { Forward(event); }

int CSliderEditCtrl::ReadEdit() const
{
    const std::wstring text = m_edit ? m_edit->text().toStdWString() : ValueText();
    const std::int64_t v = m_bDecimal ? ui::ScaleDecimalText(text) : std::wcstoll(text.c_str(), nullptr, 10);
    // Bounded to int only, not to m_min and m_max, so that RangeCheck can still tell a number that
    // is out of range. "5000000000" becomes 2147483647 in whole-number mode.
    return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

void CSliderEditCtrl::Follow(bool text, bool slider, bool tellOwner)
{
    if (text && m_edit)
        m_edit->SetWindowTextW(ValueText().c_str());
    if (slider && m_slider) {
        // Signals stay quiet, so bringing the slider into line is not taken for a move. The slider
        // bounds the number to its range while m_value keeps it as it is.
        const QSignalBlocker quiet(m_slider);
        m_slider->setValue(m_value);
    }
    // Comes last, so the owner finds the parts already in step.
    if (tellOwner && m_ownerUpdate)
        m_ownerUpdate();
}

void CSliderEditCtrl::OnSliderMoved(int position)
{
    if (position == m_value)
        return;
    m_value = position;
    // The slider already stands at this position, so only the text and the owner follow.
    Follow(true, false, true);
}

void CSliderEditCtrl::OnEditKillFocus()
{
    m_value = ReadEdit();
    // The typed text stays as it is and the owner is not told; a number out of range remains in
    // m_value until RangeCheck reports it.
    Follow(false, true, false);
}

void CSliderEditCtrl::OnDefaultClicked()
{
    m_value = m_default;
    Follow(true, true, true);
}

void CSliderEditCtrl::OnSpinDelta(int delta)
{
    // Only the direction counts; the size of the step is worked out below.
    const int s = delta > 0 ? 1 : delta < 0 ? -1 : 0;
    if (s == 0)
        return;
    // The step goes from what the edit shows; a decimal step is the slider's
    // tick step (a hundredth of the range, at least one unit).
    const std::int64_t current = ReadEdit();
    // A decimal range of 0 to 5000000 steps by 50000. The difference is taken in 64 bits because
    // the ends may lie further apart than an int can hold.
    const std::int64_t step = m_bDecimal ? std::max<std::int64_t>(1, (std::int64_t(m_max) - m_min) / 100) : 1;
    // Text out of range is not pulled back in: with 0 to 100 and "150" in the edit, neither arrow
    // acts.
    if (current < m_min || current > m_max || (s > 0 && current >= m_max) || (s < 0 && current <= m_min))
        return;
    // A last step that would pass the end stops on it: 4980000 + 50000 gives 5000000.
    m_value = static_cast<int>(std::clamp<std::int64_t>(current + s * step, m_min, m_max));
    Follow(true, true, true);
}

int CSliderEditCtrl::RangeCheck(int &inRange, std::wstring &message)
{
    // Read afresh, so text still being typed counts. Both ends are in range, and the number is
    // returned even when it is not, so the caller must look at inRange.
    m_value = ReadEdit();
    if (m_value < m_min || m_value > m_max) {
        inRange = 0;
        message = getLangDesc(ui::CurrentResourceModuleName(), L"IDS_OUT_OF_RANGE_STR");
    } else {
        inRange = 1;
        message.clear();
    }
    return m_value;
}
