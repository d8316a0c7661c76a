// The skinned edit and its multi-line form.
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/ImageTool.h>
#include <QCL_SoftwareUI/SUIEdit.h>
#include <QCL_SoftwareUI/SkinScrollBar.h>
#include <QCL_SoftwareUI/SoftwareUI.h>

#include <QCL_LanguageHelper/LanguageHelper.h>

#include <QFontInfo>
#include <QPainter>
#include <QStyle>

namespace {

// Gives a single-line edit and its multi-line form the skin's colours. CSUIEdit keeps its colours
// as COLORREFs, and each colour setter ends in ApplyColours, which turns them into the palette
// QLineEdit paints with. An enabled field is painted by QLineEdit and then framed on top, while a
// disabled one is drawn here through a render context. The input switch is separate from the
// enabled state: event() swallows keys and mouse, yet the field keeps its enabled look. SwapRB
// converts between 0xRRGGBB and COLORREF in both directions, so 0x112233 becomes 0x332211 and
// back.
std::uint32_t SwapRB(std::uint32_t rgb) { return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF); }

// A COLORREF made opaque in skin order (0xAARRGGBB).
std::uint32_t EditOpaque(std::uint32_t colorRef) { return 0xFF000000u | SwapRB(colorRef); }

// ShortcutOverride belongs in the list because Qt sends it ahead of the key press to let a field
// claim the key. Focus and paint events are left out, so a field with its input off still tracks
// focus and redraws.
bool IsInputEvent(QEvent::Type t)
{
    switch (t) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::InputMethod:
    case QEvent::ShortcutOverride:
        return true;
    default:
        return false;
    }
}

// A one-pixel pen makes drawRect cover one pixel more than the rectangle's size, hence the minus
// 1. A 100 x 20 widget passes 99 x 19, and the right and bottom lines land on its last column and
// row.
void DrawEditFrame(QWidget *w, QPainter &p, std::uint32_t argb)
{
    p.setPen(QColor::fromRgba(argb));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(0, 0, w->width() - 1, w->height() - 1));
}

} // namespace

CSUIEdit::CSUIEdit(QWidget *parent) : QLineEdit(parent)
{
    ui::SetWndClassName(this, "Edit");
    m_bkColor = ui::GlobalManager::GetTextColorRef(L"clr_lbl_bk_noraml");
    m_borderColor = ui::GlobalManager::GetTextColorRef(L"clr_border_1");
    // Qt's own frame is dropped because paintEvent draws the skinned one along the same edge.
    setFrame(false);
    setTextMargins(3, 0, 2, 0);
    if (const QFont *f = ui::GlobalManager::GetFont(m_fontId))
        setFont(*f);
    ApplyColours();
}

CSUIEdit::~CSUIEdit() = default;

// Starts from the current palette, so roles not set here keep their colours. The three fields must
// hold COLORREFs by now; a 0xRRGGBB value would show with red and blue exchanged.
void CSUIEdit::ApplyColours()
{
    QPalette pal = palette();
    pal.setColor(QPalette::Base, ui::ColorRefToQColor(m_bkColor));
    pal.setColor(QPalette::Window, ui::ColorRefToQColor(m_bkColor));
    pal.setColor(QPalette::Text, ui::ColorRefToQColor(m_textColor));
    pal.setColor(QPalette::PlaceholderText, ui::ColorRefToQColor(m_cueColor));
    setPalette(pal);
}

// Sets up this same object and returns it; nothing is allocated. The last two parameters are
// ignored. The password and read-only bits only switch their modes on, so a second call without
// them leaves those modes as they were.
CSUIEdit *CSUIEdit::CreateEdit(const QRect &rect, QWidget *parent, unsigned id, const wchar_t *text,
                               std::uint32_t style, std::uint32_t, bool)
{
    setParent(parent);
    setGeometry(rect);
    ui::SetCtrlId(this, static_cast<int>(id));
    if (const QFont *f = ui::GlobalManager::GetFont(m_fontId))
        setFont(*f);
    if (style & ui::ES_PASSWORD)
        setEchoMode(QLineEdit::Password);
    if (style & ui::ES_READONLY)
        setReadOnly(true);
    // Centre wins when both the centre and right bits are set, and neither bit means left.
    setAlignment((style & ui::ES_CENTER) ? Qt::AlignHCenter : (style & ui::ES_RIGHT) ? Qt::AlignRight : Qt::AlignLeft);
    setText(QString::fromWCharArray(text ? text : L""));
    // Needed after setParent, which hides a widget even when it was visible before.
    show();
    return this;
}

// Takes 0xRRGGBB, unlike SetBkColor, which takes a COLORREF and stores it as it is. An orange of
// 0xFF8000 is kept as 0x0080FF.
void CSUIEdit::SetBtTextColor(std::uint32_t rgb)
{
    m_textColor = SwapRB(rgb);
    ApplyColours();
}

void CSUIEdit::SetBtTextColor(std::uint32_t rgb, std::uint32_t cueRgb)
{
    m_textColor = SwapRB(rgb);
    m_cueColor = SwapRB(cueRgb);
    ApplyColours();
}

void CSUIEdit::SetBkColor(std::uint32_t colorRef)
{
    m_bkColor = colorRef;
    ApplyColours();
}

void CSUIEdit::SetEnable(bool enable)
{
    m_enabled = enable;
    setEnabled(enable);
    update();
}

// 0 to 2 choose left, centre and right. 4 to 6 choose the same and also recompute the margins, so
// 5 reads entry 1, centre. 3 and values above 6 change nothing.
void CSUIEdit::SetAlignText(std::uint32_t align)
{
    static const Qt::Alignment horizontal[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    if (align <= 2) {
        setAlignment(horizontal[align] | Qt::AlignVCenter);
    } else if (align >= 4 && align <= 6) {
        setAlignment(horizontal[align - 4] | Qt::AlignVCenter);
        DrawTextArea();
    }
}

void CSUIEdit::DrawTextArea()
{
    // pixelSize() is -1 for a font sized in points, so QFontInfo supplies the resolved size
    // instead.
    int h = font().pixelSize();
    if (h <= 0)
        h = QFontInfo(font()).pixelSize();
    if (height() <= 0 || h <= 0)
        return;
    // Half of the space above a centred line. With a height of 30 and a font of 14 it is (15 - 7)
    // / 2 = 4, and the same margin goes above and below.
    const int m = ((height() / 2) - (std::abs(h) / 2)) / 2;
    setTextMargins(3, m, 0, m);
}

bool CSUIEdit::SetCueBanner(const wchar_t *text, int)
{
    m_cue = text ? text : L"";
    // The placeholder is shown, never made the field's text.
    setPlaceholderText(QString::fromStdWString(m_cue));
    repaint();
    return true;
}

// Id 0 clears the cue without a language lookup. Any other id is looked up under the current
// resource module's name.
bool CSUIEdit::SetCueBanner(unsigned stringId, int reserved)
{
    const std::wstring text = stringId == 0 ? std::wstring() : getLangDescFromId(ui::CurrentResourceModuleName(),
                                                                                 static_cast<int>(stringId));
    return SetCueBanner(text.c_str(), reserved);
}

// Returns the previous state as 1 or 0, so a caller can switch input off for a while and then put
// back what it found.
int CSUIEdit::EnableKbInput(int enable)
{
    const int old = m_inputEnabled ? 1 : 0;
    m_inputEnabled = enable != 0;
    return old;
}

// The disabled field is drawn by paintEvent and not by QLineEdit, so password text has to be
// masked here or it would appear in clear. The mask has one character for each wchar_t of the
// text.
std::wstring CSUIEdit::DisabledDisplayText() const
{
    const std::wstring t = text().toStdWString();
    if (echoMode() == QLineEdit::Password || echoMode() == QLineEdit::PasswordEchoOnEdit) {
        const auto mask = static_cast<wchar_t>(style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, this));
        return std::wstring(t.size(), mask);
    }
    return t;
}

// m_enabled is this control's own flag, while isEnabled() also turns false under a disabled
// parent. Both must hold, along with m_focusBorder, for the skin's border colours; otherwise the
// frame is a fixed grey.
std::uint32_t CSUIEdit::FrameColor() const
{
    if (m_enabled && isEnabled() && m_focusBorder)
        return EditOpaque(m_focused ? m_focusBorderColor : m_borderColor);
    return 0xFF404040;
}

bool CSUIEdit::event(QEvent *e)
{
    // With input switched off neither keys nor the mouse reach the field.
    if (!m_inputEnabled && IsInputEvent(e->type())) {
        // Accepting ends the event here; Qt offers an ignored key or mouse event to the parent
        // widget.
        e->accept();
        return true;
    }
    return QLineEdit::event(e);
}

void CSUIEdit::focusInEvent(QFocusEvent *e)
{
    // Set before the base class runs, so a repaint it triggers already picks the focus colour.
    m_focused = true;
    QLineEdit::focusInEvent(e);
}

void CSUIEdit::focusOutEvent(QFocusEvent *e)
{
    m_focused = false;
    QLineEdit::focusOutEvent(e);
}

void CSUIEdit::changeEvent(QEvent *e)
{
    // This event also arrives when a parent is enabled or disabled, which SetEnable would not see.
    if (e->type() == QEvent::EnabledChange) {
        m_enabled = isEnabled();
        update();
    }
    QLineEdit::changeEvent(e);
}

void CSUIEdit::paintEvent(QPaintEvent *e)
{
    if (isEnabled()) {
        QLineEdit::paintEvent(e);
        // Made only after QLineEdit has finished, as a widget can have just one active painter at
        // a time. Drawing last also puts the frame over the field's background.
        QPainter p(this);
        DrawEditFrame(this, p, FrameColor());
        return;
    }
    QPainter p(this);
    auto render = ui::GlobalManager::CreateRenderContext(&p);
    if (!render)
        return;
    const ui::CRect client(rect());
    render->DrawColor(client, ui::GlobalManager::GetTextColor(L"clr_btn_bk_disable"), 255);
    render->DrawRect(ui::CRect(0, 0, width() - 1, height() - 1), 1, ui::GlobalManager::GetTextColor(L"clr_border_1"));
    ui::CRect textRect = client;
    // The same left inset as the text margin set in the constructor, so left-aligned text doesn't
    // shift when the field is disabled.
    textRect.left += 3;
    render->DrawTextW(textRect, DisabledDisplayText(), ui::GlobalManager::GetTextColor(L"clr_txt_disable"), m_fontId,
                      ui::DT_VCENTER | ui::DT_SINGLELINE, 255, false);
}

// ---- Multi-line form ------------------------------------------------------------------

CSUIMultiLineEdit::CSUIMultiLineEdit(QWidget *parent, bool wantReturn) : QPlainTextEdit(parent)
{
    ui::SetWndClassName(this, "Edit");
    setFrameShape(QFrame::NoFrame);
    setViewportMargins(3, 2, 2, 2);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, ui::SkinColor(L"clr_lbl_bk_noraml"));
    pal.setColor(QPalette::Window, ui::SkinColor(L"clr_lbl_bk_noraml"));
    pal.setColor(QPalette::Text, QColor(255, 255, 255));
    setPalette(pal);
    if (const QFont *f = ui::GlobalManager::GetFont(111210))
        setFont(*f);
    SetWantReturn(wantReturn);
    // Its bars are the library's skinned ones.
    SkinSB_Init(this, nullptr);
}

// Kept as a dynamic property, so code that holds only a QObject pointer can read it through
// property().
void CSUIMultiLineEdit::SetWantReturn(bool on) { setProperty("plexaWantReturn", on); }

void CSUIMultiLineEdit::paintEvent(QPaintEvent *e)
{
    QPlainTextEdit::paintEvent(e);
}

void CSUIMultiLineEdit::focusInEvent(QFocusEvent *e)
{
    QPlainTextEdit::focusInEvent(e);
    update();
}

void CSUIMultiLineEdit::focusOutEvent(QFocusEvent *e)
{
    QPlainTextEdit::focusOutEvent(e);
    update();
}
