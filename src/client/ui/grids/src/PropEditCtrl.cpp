// The property edit control (see PropEditCtrl.h).
#include <QCL_SoftwareUI/PropEditCtrl.h>
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIEdit.h>
#include <QCL_SoftwareUI/SUIInputs.h>
#include <QCL_SoftwareUI/SoftwareUI.h>
#include <QCL_SoftwareUI/XmlGridRows.h>

#include <QCL_LanguageHelper/LanguageHelper.h>
#include <plexa_http/PercentEncode.h>

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QTextCursor>

#include <cstdint>
#include <cstdio>
#include <cwchar>

namespace {

// One dialog callback shared by all controls of this class, created empty on first use.
// SetBrowserDialog replaces it for all of them, and OnButtonClicked tests it before calling.
CPropEditCtrl::BrowserDialog &Browser()
{
    static CPropEditCtrl::BrowserDialog dialog;
    return dialog;
}

// The C library's readings of a number's leading characters (none gives 0).
double PropWtof(const std::wstring &s) { return std::wcstod(s.c_str(), nullptr); }
// Text beyond the 64-bit range stops at the nearest 64-bit limit, as wcstoll does.
long long PropWtoi64(const std::wstring &s) { return std::wcstoll(s.c_str(), nullptr, 10); }
// Keeps the low 32 bits, so 4294967295 reads as -1. ValidateText casts back to unsigned where it
// compares limits.
int PropWtoi(const std::wstring &s) { return static_cast<int>(PropWtoi64(s)); }

std::wstring PropFormat(const char *format, double v)
{
    char buf[512];
    std::snprintf(buf, sizeof buf, format, v);
    return QString::fromLatin1(buf).toStdWString();
}

// Turns bare line feeds into CR LF pairs. Text that already holds a pair is returned as it is, so
// a second call does not double the carriage returns.
std::wstring WithCrLf(std::wstring text)
{
    if (text.find(L"\r\n") != std::wstring::npos)
        return text;
    std::wstring out;
    for (wchar_t c : text) {
        if (c == L'\n')
            out += L'\r';
        out += c;
    }
    return out;
}

} // namespace

CPropEditCtrl::CPropEditCtrl(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("PropEditCtrl"));
}

CPropEditCtrl::~CPropEditCtrl() = default;

void CPropEditCtrl::SetBrowserDialog(BrowserDialog dialog) { Browser() = std::move(dialog); }


// Used both for the button's text and for its width in RecalcLayout, so the two agree. The reset
// caption wins if both button flags are set, as the reset branch does in OnButtonClicked.
QString CPropEditCtrl::ButtonCaption() const
{
    return QString::fromStdWString(resetButton ? g_strCaptionDefault : g_strCaptionChoose);
}

// Reads the public settings (mode, texts, flags) once to build the field and the button, so they
// have to be set before this call.
bool CPropEditCtrl::Create(const QRect &rect, QWidget *parent, unsigned id)
{
    if (parent)
        setParent(parent);
    setGeometry(rect);
    ui::SetCtrlId(this, static_cast<int>(id));
    // Number modes keep their texts in one form.
    for (std::wstring *t : {&valueText, &defaultText}) {
        if (t->empty())
            continue;
        // In decimal mode "1.5" becomes "1.500000"; in whole mode "007" becomes "7" and
        // "4294967295" becomes "-1", the same 32 bits read as signed. Empty texts were skipped
        // above and so do not turn into zeros.
        if (mode == kDecimal)
            *t = PropFormat("%f", PropWtof(*t));
        else if (mode == kWhole)
            *t = std::to_wstring(static_cast<std::int32_t>(PropWtoi64(*t) & 0xFFFFFFFF));
    }
    const QFont *font = ui::GlobalManager::GetFont(101210);
    if (mode == kMultiLine) {
        m_multi = new CSUIMultiLineEdit(this, true);
        m_multi->setReadOnly(readOnly || uiKind == L"readonly");
        m_multi->setPlainText(QString::fromStdWString(valueText));
        // The filter drives the multi-line behaviour: placing on focus, line breaks on Return and
        // storing the text on focus loss.
        m_multi->installEventFilter(this);
        m_field = m_multi;
    } else {
        m_line = new CSUIMaskedEdit(this);
        m_line->DisableMask();
        m_line->SetValidChars(validChars.empty() ? nullptr : validChars.c_str());
        m_line->SetWindowTextW(valueText.c_str());
        if (password)
            m_line->setEchoMode(QLineEdit::Password);
        m_line->setReadOnly(readOnly || uiKind == L"readonly");
        m_field = m_line;
    }
    ui::SetCtrlId(m_field, kFieldId);
    if (font)
        m_field->setFont(*font);
    // Focus given to the control goes straight to the field, so the owner need not know which kind
    // was built.
    setFocusProxy(m_field);
    if (resetButton || browseButton) {
        if (browseButton && m_line)
            m_line->setReadOnly(true); // the text only changes through the page dialog
        else if (browseButton && m_multi)
            m_multi->setReadOnly(true);
        m_button = new CSUIButton(this);
        m_button->setText(ButtonCaption());
        ui::SetCtrlId(m_button, kButtonId);
        if (font)
            m_button->setFont(*font);
        m_button->setEnabled(!readOnly);
        connect(m_button, &QPushButton::clicked, this, [this] { OnButtonClicked(); });
    }
    m_created = true;
    RecalcLayout();
    show();
    return true;
}

void CPropEditCtrl::RecalcLayout()
{
    if (!m_field)
        return;
    QRect fieldRect = rect();
    if (m_button) {
        // Caption width plus 12 pixels: a 40-pixel caption in a control 300 wide gives a button of
        // 52 and leaves 248 for the field.
        const int w = QFontMetrics(QApplication::font()).horizontalAdvance(ButtonCaption()) + 12;
        m_button->setGeometry(width() - w, 0, w, height());
        fieldRect.setWidth(std::max(0, width() - w));
    }
    m_field->setGeometry(fieldRect);
    if (m_line)
        m_line->SetAlignText(4);
}

void CPropEditCtrl::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    RecalcLayout();
}

void CPropEditCtrl::paintEvent(QPaintEvent *)
{
    if (!background.isValid())
        return;
    QPainter p(this);
    p.fillRect(rect(), background);
}

// Multi-line text comes back with CR LF line ends, although the editor itself holds bare line
// feeds. Before Create there is no field and the result is empty.
std::wstring CPropEditCtrl::FieldText() const
{
    if (m_multi)
        return WithCrLf(m_multi->toPlainText().toStdWString());
    return m_line ? m_line->GetWindowTextW() : std::wstring();
}

void CPropEditCtrl::SetFieldText(const std::wstring &text)
{
    if (m_multi)
        m_multi->setPlainText(QString::fromStdWString(text).remove(QLatin1Char('\r')));
    else if (m_line)
        m_line->SetWindowTextW(text.c_str());
}

// Moves the focused control to the bottom of its parent at the fixed multi-line height and reloads
// the stored text. With a parent 300 wide and a button of 52, the control is 280 wide and the
// field 226, two pixels short of the button at 228.
void CPropEditCtrl::PlaceMultiLine()
{
    QWidget *parent = parentWidget();
    if (!parent || !m_multi)
        return;
    const int pw = parent->width(), ph = parent->height();
    setGeometry(2, ph - kMultiLineHeight, pw - 20, kMultiLineHeight);
    const int buttonWidth = m_button ? m_button->width() : 0;
    // Has to follow setGeometry, whose resize event runs RecalcLayout and would otherwise replace
    // this field size.
    m_multi->setGeometry(0, 0, std::max(0, pw - buttonWidth - 22), kMultiLineHeight);
    // Keeps the reload from being signalled as a change made by the user.
    const QSignalBlocker quiet(m_multi);
    m_multi->setPlainText(QString::fromStdWString(WithCrLf(valueText)).remove(QLatin1Char('\r')));
}

void CPropEditCtrl::InsertLineBreak()
{
    // At the selection's start; the caret after the break, kept in view.
    QTextCursor c = m_multi->textCursor();
    const int at = c.selectionStart();
    // The selection is dropped first because insertText replaces selected text; here the selected
    // words stay and move below the break.
    c.clearSelection();
    c.setPosition(at);
    c.insertText(QStringLiteral("\n"));
    m_multi->setTextCursor(c);
    m_multi->ensureCursorVisible();
}

bool CPropEditCtrl::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_multi) {
        if (event->type() == QEvent::FocusIn) {
            PlaceMultiLine();
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                InsertLineBreak();
                // The key is consumed, so the editor does not add a second break of its own.
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            valueText = FieldText();
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Appends the current value as a query parameter, joined with & when the address already has a
// question mark. The value is percent-encoded from its UTF-8 bytes, so its own separators cannot
// split the query.
std::wstring CPropEditCtrl::BrowseAddress() const
{
    std::wstring url = urlText;
    if (!valueText.empty()) {
        url += url.find(L'?') == std::wstring::npos ? L"?value=" : L"&value=";
        url += QString::fromStdString(plexa::http::PercentEncode(QString::fromStdWString(valueText).toStdString()))
                   .toStdWString();
    }
    return url;
}

void CPropEditCtrl::OnButtonClicked()
{
    if (resetButton) {
        SetFieldText(defaultText);
        // Read back from the field, so valueText has the same line-end form as text the user
        // typed.
        valueText = FieldText();
    } else if (browseButton && !readOnly && !urlText.empty()) {
        const std::wstring url = BrowseAddress();
        // Cleared before the dialog opens, so a payload from an earlier choice does not survive a
        // cancelled one.
        payloadText.clear();
        std::wstring result;
        QWidget *owner = parentWidget() ? parentWidget()->parentWidget() : nullptr;
        if (Browser() && Browser()(url, owner, QRect(0, 0, 1050, 600), result, payloadText) && !result.empty()) {
            valueText = result;
            SetFieldText(result);
        }
    }
    // Runs after either button kind, even if the dialog was cancelled or did not open.
    if (ownerUpdate)
        ownerUpdate();
}

// Stores the field's text, corrects it for the mode and returns it in text; the field itself is
// not rewritten here. The result is that of the named pattern check, while a non-empty message
// marks an IP address that was replaced by the default.
bool CPropEditCtrl::ValidateText(std::wstring &text, std::wstring &message)
{
    valueText = FieldText();
    message.clear();
    if (mode == kDecimal) {
        // Both limits are compared with the number as typed, and the limit's own text is taken
        // over: 5 with limits 10 and 20 gives the text of the lower limit.
        const double v = PropWtof(valueText);
        if (!minText.empty() && PropWtof(minText) > v)
            valueText = minText;
        if (!maxText.empty() && v > PropWtof(maxText))
            valueText = maxText;
    } else if (mode == kWhole) {
        int n = PropWtoi(valueText);
        if (n < 0) {
            // Negative input loses its sign, so "-5" becomes "5". INT32_MIN has no positive int
            // counterpart and is left alone; the unsigned cast below writes it as 2147483648.
            n = n == INT32_MIN ? n : -n;
            valueText = std::to_wstring(static_cast<std::uint32_t>(n));
        }
        // The limits compare as unsigned 32-bit numbers.
        const auto un = static_cast<std::uint32_t>(n);
        if (!minText.empty() && static_cast<std::uint32_t>(PropWtoi(minText)) > un)
            valueText = minText;
        if (!maxText.empty() && static_cast<std::uint32_t>(PropWtoi(maxText)) < un)
            valueText = maxText;
    } else if (mode == kIpAddress) {
        // The -1 start values fail the range test, and fewer than four numbers fail the count; a
        // part of 256 also sends the value back to the default.
        int a = -1, b = -1, c = -1, d = -1;
        const int got = std::swscanf(valueText.c_str(), L"%d.%d.%d.%d", &a, &b, &c, &d);
        const auto part = [](int v) { return v >= 0 && v <= 255; };
        if (got != 4 || !part(a) || !part(b) || !part(c) || !part(d)) {
            message = getLangDesc(L"Dului", L"ERROR_IP_ADDRESS");
            valueText = defaultText;
        }
    }
    text = valueText;
    return MatchesNamedRegex(text, regexKey);
}
