// The scroll-value editor (see HsrollbarCtrl.h).
#include <QCL_SoftwareUI/HsrollbarCtrl.h>
#include <QCL_SoftwareUI/ImageTool.h>
#include <QCL_SoftwareUI/PropertyGrid.h>
#include <QCL_SoftwareUI/Render.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIInputs.h>
#include <QCL_SoftwareUI/SUIScrollBar.h>
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/SkinScrollBar.h>
#include <QCL_SoftwareUI/SoftwareUI.h>

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

#include <cstdlib>

// Edits one whole number through three linked children: a digits-only field, a horizontal scroll
// bar and a default button. Create must run before the control is used, since it builds the
// children and the layout and value code work on them. Bar messages, the field's focus loss and
// button clicks all end in SetValue, which checks the number against the range, stores it,
// refreshes the children and tells the owning row. m_value is the one held value; the field's text
// and the bar's position are derived from it.
CHsrollbarCtrl::CHsrollbarCtrl(int value, int minimum, int maximum, int defaultValue, CMFCPropertyGridProperty *row)
    : m_value(value), m_min(minimum), m_max(maximum), m_default(defaultValue), m_row(row)
{
    setWindowTitle(QStringLiteral("xt.srollbarctrl"));
}

CHsrollbarCtrl::~CHsrollbarCtrl() = default;

bool CHsrollbarCtrl::Create(const QRect &rect, QWidget *parent, unsigned id)
{
    if (parent)
        setParent(parent);
    setGeometry(rect);
    ui::SetCtrlId(this, static_cast<int>(id));
    m_edit = new CSUIMaskedEdit(this);
    ui::SetCtrlId(m_edit, kEditId);
    m_edit->DisableMask();
    m_edit->SetValidChars(L"0123456789"); // no sign can be typed
    m_edit->SetIsFoucsBorder(false);
    m_edit->SetWindowTextW(std::to_wstring(m_value).c_str());
    m_edit->installEventFilter(this);
    m_bar = new CSUIScrollBar(this);
    m_bar->CreateContol(this, true, QRect(0, 0, 0, 0), kScrollId);
    // A range of up to 100 keeps a factor of 1.0; a wider one takes a hundredth of itself, so 0 to
    // 250 gives 2.5.
    m_stepFactor = m_max - m_min <= 100 ? 1.0 : (m_max - m_min) / 100.0;
    SCROLLINFO info;
    info.nMin = m_min;
    info.nMax = m_max;
    info.nPage = 1;
    // Bar positions count from 0 at m_min: with a minimum of 10, the value 35 sits at position 25.
    // ShowValue subtracts m_min in the same way and OnHScroll adds it back.
    info.nPos = m_value - m_min;
    m_bar->SetScrollInfo(&info, true);
    m_button = new CSUIButton(this);
    ui::SetCtrlId(m_button, kButtonId);
    m_button->setText(QString::fromStdWString(g_strCaptionDefault.empty() ? L"Default" : g_strCaptionDefault));
    m_button->setFocusPolicy(Qt::NoFocus);
    connect(m_button, &QPushButton::clicked, this, [this] { SetValue(m_default); });
    RecalcLayout();
    show();
    return true;
}

void CHsrollbarCtrl::RecalcLayout()
{
    // m_edit stays null until Create, so an earlier layout call has nothing to place.
    if (!m_edit)
        return;
    const QFont *skinFont = ui::GlobalManager::GetFont(m_edit->GetiFont());
    const int w = QFontMetrics(skinFont ? *skinFont : font()).horizontalAdvance(QStringLiteral("99999"));
    const int c = QFontMetrics(QApplication::font()).horizontalAdvance(m_button->text());
    const QRect r = rect();
    // QRect::right() is the last pixel inside, hence the + 1. With a width of 200 and a caption of
    // 40, the button starts at 154 and is 46 wide, ending flush with the edge.
    const int buttonX = r.right() + 1 - c - 6;
    m_button->setGeometry(buttonX, r.top(), c + 6, r.height());
    const int barX = r.left() + w + 3;
    m_bar->setGeometry(barX, r.top() + 2, std::max(0, buttonX - barX - 1), std::max(0, r.height() - 4));
    m_edit->setGeometry(r.left(), r.top() + 1, w + 3, std::max(0, r.height() - 2));
    m_edit->SetAlignText(4);
}

void CHsrollbarCtrl::ShowValue()
{
    m_edit->SetWindowTextW(std::to_wstring(m_value).c_str());
    m_bar->SetScrollPos(m_value - m_min, true);
}

void CHsrollbarCtrl::SetValue(int value)
{
    // Values outside the range are dropped, not clamped, and an unchanged value stops here so the
    // row is not told again.
    if (!m_row || value == m_value || value < m_min || value > m_max)
        return;
    // The value is stored before the row is told, so a row that reads it back finds the new one.
    m_value = value;
    ShowValue();
    m_row->OnUpdateValue();
}

void CHsrollbarCtrl::OnHScroll(int code, int pos)
{
    // The skinned bar answers no page request: a page step moves by 0.
    const int page = 0;
    long long v = m_value;
    switch (code) {
    case 0: v -= 1; break;                                                    // SB_LINELEFT
    case 1: v += 1; break;                                                    // SB_LINERIGHT
    case 2: v -= static_cast<long long>(page * m_stepFactor); break;          // SB_PAGELEFT
    case 3: v += static_cast<long long>(page * m_stepFactor); break;          // SB_PAGERIGHT
    case 4: case 5: v = static_cast<long long>(m_min) + pos; break;           // SB_THUMBPOSITION, SB_THUMBTRACK
    case 6: v = m_min; break;                                                 // SB_LEFT
    case 7: v = m_max; break;                                                 // SB_RIGHT
    default: break;
    }
    // Line steps at either end stay on the limit; without the clamp SetValue would reject them as
    // out of range.
    v = std::clamp<long long>(v, m_min, m_max);
    SetValue(static_cast<int>(v));
}

void CHsrollbarCtrl::OnEditKillFocus()
{
    const std::wstring text = m_edit->GetWindowTextW();
    // Leading digits; none gives 0.
    const long long typed = std::wcstoll(text.c_str(), nullptr, 10);
    SetValue(static_cast<int>(std::clamp<long long>(typed, INT_MIN, INT_MAX)));
    // Puts the held value back after a rejected entry: with a range of 0 to 100 and a value of 40,
    // typing 250 changes nothing and the field shows 40 again.
    m_edit->SetWindowTextW(std::to_wstring(m_value).c_str());
}

bool CHsrollbarCtrl::event(QEvent *e)
{
    if (e->type() == ui::WindowMessageEvent::EventType()) {
        auto *m = static_cast<ui::WindowMessageEvent *>(e);
        if (m->message == ui::WM_HSCROLL) {
            // The low 16 bits hold the scroll code and the high 16 the position, read as signed:
            // 0x00190005 is code 5 at position 25.
            OnHScroll(static_cast<int>(m->wParam & 0xFFFF), static_cast<int>(static_cast<short>((m->wParam >> 16) & 0xFFFF)));
            m->result = 1;
            return true;
        }
    }
    return QWidget::event(e);
}

bool CHsrollbarCtrl::eventFilter(QObject *watched, QEvent *e)
{
    // The event is only observed, so the field still handles its own focus loss.
    if (watched == m_edit && e->type() == QEvent::FocusOut)
        OnEditKillFocus();
    return QWidget::eventFilter(watched, e);
}

void CHsrollbarCtrl::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ui::SkinColor(L"clr_bk_body"));
}

void CHsrollbarCtrl::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    RecalcLayout();
}
