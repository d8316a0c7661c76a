// The skinned date or time picker (see SUIDateTimeCtrl.h).
#include <QCL_SoftwareUI/ImageTool.h>
#include <QCL_SoftwareUI/SUIDateTimeCtrl.h>
#include <QCL_SoftwareUI/SUIMonthCalCtrl.h>
#include <QCL_SoftwareUI/SUISlider.h>

#include <QFontMetrics>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

namespace {
const QColor kPickerFace(0x21, 0x21, 0x21);
const QColor kFieldHighlight(0, 120, 215);
constexpr int kButtonWidth = 20;
constexpr int kSpinWidth = 16;
} // namespace

CSUIDateTiemCtrl::CSUIDateTiemCtrl(QWidget *parent) : QDateTimeEdit(parent)
{
    CSUIImageTool::LoadImageFromFile(&m_button, L"Skin\\common\\calBtn.png");
    setButtonSymbols(QAbstractSpinBox::NoButtons);
    setCalendarPopup(false);
    setFrame(false);
    setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    // Qt's line edit keeps the typing and the caret logic; the face is ours.
    QLineEdit *edit = lineEdit();
    // The inner edit is a child and paints over this widget, so its text, selection and base are
    // made transparent. Otherwise its own text would show on top of the one paintEvent draws.
    QPalette pal = edit->palette();
    for (auto role : {QPalette::Text, QPalette::Base, QPalette::Highlight, QPalette::HighlightedText, QPalette::Window})
        pal.setColor(role, Qt::transparent);
    edit->setPalette(pal);
    // Clicks on the text pass through to this widget, which lets mousePressEvent pick the field
    // itself.
    edit->setAttribute(Qt::WA_TransparentForMouseEvents);
    edit->setFrame(false);
    m_cal = new CSUIMonthCalCtrl(nullptr);
}

CSUIDateTiemCtrl::~CSUIDateTiemCtrl()
{
    // The calendar is created without a parent. If it has become a child of this widget, QObject
    // deletes it with the other children; otherwise it has to be deleted here.
    if (m_cal && m_cal->parentWidget() != this)
        delete m_cal.data();
}

bool CSUIDateTiemCtrl::CreateDateCtrl(const QRect &rect, QWidget *parent, unsigned id, std::uint32_t style)
{
    if (parent)
        setParent(parent);
    // The mode must be settled before show(), because InitSubCtrls runs once, from the first show,
    // paint or press, and makes the spin only in time mode.
    m_timeMode = (style & ui::DTS_UPDOWN) != 0;
    setDisplayFormat(m_timeMode ? QStringLiteral("HH:mm:ss") : QStringLiteral("yyyy/MM/dd"));
    setGeometry(rect);
    ui::SetCtrlId(this, static_cast<int>(id));
    if (style & ui::WS_VISIBLE)
        show();
    return true;
}

void CSUIDateTiemCtrl::InitSubCtrls()
{
    if (m_subCtrlsMade)
        return;
    // Set once so that later calls do not connect the signals twice or make a second spin.
    m_subCtrlsMade = true;
    m_cal->InitWin(this);
    connect(m_cal, &CSUIMonthCalCtrl::SelChanged, this, [this](const QDate &d) { setDate(d); });
    if (m_timeMode) {
        m_spin = new CSUISpinBtnCtrl(this);
        m_spin->SetAlignRight(true);
        m_spin->SetRange(-1000000, 1000000);
        // Only the delta is used. The time itself lives in QDateTimeEdit, not in the spin's
        // position.
        connect(m_spin, &CSUISpinBtnCtrl::DeltaPos, this, [this](int, int delta) { StepSelected(delta); });
        m_spin->setGeometry(width() - kSpinWidth, 0, kSpinWidth, height());
        m_spin->show();
    }
}

QString CSUIDateTiemCtrl::FaceText() const
{
    return m_timeMode ? dateTime().toString(QStringLiteral("HH:mm:ss"))
                      : dateTime().toString(QStringLiteral("yyyy/MM/dd"));
}

QRect CSUIDateTiemCtrl::ButtonRect() const
{
    if (m_timeMode)
        return m_spin ? m_spin->geometry() : QRect(width() - kSpinWidth, 0, kSpinWidth, height());
    // A 120 x 24 picker gives a 20 x 20 button at (98, 2). The max keeps the height from going
    // negative on a very flat control.
    return QRect(width() - kButtonWidth - 2, 2, kButtonWidth, std::max(0, height() - 4));
}

void CSUIDateTiemCtrl::MeasureFields()
{
    // Once, at the first time-mode paint: later font changes keep the areas.
    if (!m_fieldMap.empty())
        return;
    const QFontMetrics fm(font());
    const QString text = FaceText();
    // Width of the first characters of "HH:mm:ss". With digits of 7 and colons of 3 pixels, end(2)
    // is 14, end(3) 17, end(6) 34 and end(8) 48.
    auto end = [&](int chars) { return fm.horizontalAdvance(text.left(chars)); };
    const int top = (height() - fm.height()) / 2, h = fm.height();
    const int colon = end(3) - end(2);
    auto area = [&](int x0, int x1) { return QRect(x0 + 2, top, x1 - x0, h); };
    m_fieldMap["hour"] = area(0, end(2));
    // The colon's width is taken off end(6), so the highlight covers the two minute digits only:
    // 17 to 31 in the example, moved right by 2.
    m_fieldMap["min"] = area(end(3), end(6) - colon);
    m_fieldMap["sec"] = area(end(6), end(8));
    // The hit areas include the colon after the field, which leaves no gap between neighbours.
    m_hitHour = area(0, end(3));
    m_hitMin = area(end(3), end(6));
    m_hitSec = area(end(6), end(8));
}

QRect CSUIDateTiemCtrl::HighlightRect() const
{
    // An empty rectangle tells paintEvent to draw no highlight; a field not yet chosen gives the
    // same.
    if (!m_focused || !m_timeMode)
        return {};
    const auto it = m_fieldMap.find(m_selected);
    return it == m_fieldMap.end() ? QRect() : it->second;
}

void CSUIDateTiemCtrl::paintEvent(QPaintEvent *)
{
    InitSubCtrls();
    if (m_spin)
        m_spin->update();
    QPainter p(this);
    p.fillRect(rect(), kPickerFace);
    const QRect b = ButtonRect();
    if (!m_timeMode && !m_button.isNull() && !b.isEmpty()) {
        QRect src = m_button.rect();
        // A picture taller than the button loses equal strips at top and bottom instead of being
        // squashed: 24 rows on a height of 20 cut 2 from each end.
        if (b.height() < src.height()) {
            const int cut = (src.height() - b.height()) / 2;
            src.adjust(0, cut, 0, -cut);
        }
        p.drawImage(b, m_button, src);
    }
    if (m_timeMode) {
        MeasureFields();
        const QRect hl = HighlightRect();
        if (!hl.isEmpty())
            p.fillRect(hl, kFieldHighlight);
    }
    p.setPen(Qt::white);
    p.setFont(font());
    // The shift by 2 matches the one in MeasureFields; change both together or the highlight
    // leaves its digits. The text comes after the highlight so that it stays visible.
    p.drawText(rect().translated(2, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, FaceText());
}

void CSUIDateTiemCtrl::SelectField(const std::string &field)
{
    m_selected = field;
    setCurrentSection(field == "hour" ? QDateTimeEdit::HourSection
                      : field == "min" ? QDateTimeEdit::MinuteSection
                                       : QDateTimeEdit::SecondSection);
    update();
}

void CSUIDateTiemCtrl::StepSelected(int delta)
{
    // The caret may have moved to another section since the click, and stepBy changes the current
    // section, so the highlighted field is made current again first.
    if (!m_selected.empty())
        SelectField(m_selected);
    stepBy(delta);
    update();
}

void CSUIDateTiemCtrl::mousePressEvent(QMouseEvent *event)
{
    InitSubCtrls();
    const QPoint pos = event->position().toPoint();
    if (m_timeMode) {
        MeasureFields();
        if (!hasFocus())
            setFocus(Qt::MouseFocusReason);
        // Only x counts: left of the text means hours, and everything past the minutes means
        // seconds.
        SelectField(pos.x() <= m_hitHour.right() ? "hour" : pos.x() <= m_hitMin.right() ? "min" : "sec");
        return;
    }
    if (event->button() == Qt::LeftButton && ButtonRect().contains(pos)) {
        if (m_cal->isVisible()) {
            m_cal->UnShow();
        } else {
            // The calendar takes over the current date before it opens; a second click on the
            // button closes it.
            m_cal->SetCurSel(date());
            m_cal->Show();
        }
        return;
    }
    QDateTimeEdit::mousePressEvent(event);
}

void CSUIDateTiemCtrl::mouseReleaseEvent(QMouseEvent *event)
{
    // The left press on the button was kept from the base class, so its release is too.
    if (!m_timeMode && ButtonRect().contains(event->position().toPoint()))
        return;
    QDateTimeEdit::mouseReleaseEvent(event);
}

void CSUIDateTiemCtrl::focusInEvent(QFocusEvent *event)
{
    QDateTimeEdit::focusInEvent(event);
    m_focused = true;
    update();
}

void CSUIDateTiemCtrl::focusOutEvent(QFocusEvent *event)
{
    QDateTimeEdit::focusOutEvent(event);
    m_focused = false;
    update();
}

void CSUIDateTiemCtrl::showEvent(QShowEvent *event)
{
    InitSubCtrls();
    QDateTimeEdit::showEvent(event);
}

void CSUIDateTiemCtrl::hideEvent(QHideEvent *event)
{
    if (m_cal)
        m_cal->UnShow();
    QDateTimeEdit::hideEvent(event);
}

void CSUIDateTiemCtrl::resizeEvent(QResizeEvent *event)
{
    QDateTimeEdit::resizeEvent(event);
    // Before InitSubCtrls there is no spin to move; it is then placed from the size of that
    // moment.
    if (m_spin)
        m_spin->setGeometry(width() - kSpinWidth, 0, kSpinWidth, height());
}
