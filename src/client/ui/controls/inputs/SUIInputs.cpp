// The IP address control, the masked edit and the skinned list box.
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/ImageTool.h>
#include <QCL_SoftwareUI/SUIInputs.h>
#include <QCL_SoftwareUI/SkinScrollBar.h>

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>

#include <cassert>
#include <cwctype>
#include <utility>

// ---- IP address ------------------------------------------------------------------------

CSUIIpAddress::CSUIIpAddress(QWidget *parent) : QWidget(parent)
{
    ui::SetWndClassName(this, "SysIPAddress32");
    QPalette pal = palette();
    pal.setColor(QPalette::Base, ui::SkinColor(L"clr_bk_box"));
    pal.setColor(QPalette::Text, ui::SkinColor(L"clr_txt_noraml"));
    for (size_t i = 0; i < m_fields.size(); ++i) {
        auto *f = new QLineEdit(this);
        f->setFrame(false);
        f->setAlignment(Qt::AlignCenter);
        f->setMaxLength(3);
        f->setPalette(pal);
        ui::SetWndClassName(f, "Edit");
        // The control sees each field's key presses before the field does; eventFilter decides
        // which ones the field still gets.
        f->installEventFilter(this);
        m_fields[i] = f;
    }
    resize(120, 24);
}

CSUIIpAddress::~CSUIIpAddress() = default;

void CSUIIpAddress::LayoutFields()
{
    // Four equal fields; the space between two holds the separator dot.
    const int w = width(), h = height();
    // At the default 120 pixels a field slot is (120 - 2) / 4 = 29, so the fields start at 1, 30,
    // 59 and 88. Each is 25 wide, which leaves 4 pixels for the dot.
    const int field = std::max((w - 2) / 4, 1);
    for (size_t i = 0; i < m_fields.size(); ++i)
        m_fields[i]->setGeometry(1 + static_cast<int>(i) * field, 1, std::max(field - 4, 1), std::max(h - 2, 1));
    // Setting the geometry undoes the vertical centring, so the next paint has to do it again.
    m_firstPaintDone = false;
}

void CSUIIpAddress::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    LayoutFields();
}

// Painting also finishes the layout: the first paint after LayoutFields insets the fields
// vertically, and every paint places the dots from the fields' right edges and records them in
// m_dots.
void CSUIIpAddress::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect client = rect();
    p.fillRect(client, ui::SkinColor(L"clr_bk_box"));
    p.setPen(ui::SkinColor(L"clr_border_4"));
    // A one pixel pen draws the right and bottom lines just past the rectangle, so it is shrunk by
    // one to stay inside the control.
    p.drawRect(client.adjusted(0, 0, -1, -1));
    const QColor dot = isEnabled() ? ui::SkinColor(L"clr_txt_noraml") : ui::SkinColor(L"clr_btn_bk_disable");
    m_dots.clear();
    const int mid = client.height() / 2;
    for (QLineEdit *f : m_fields) {
        if (!m_firstPaintDone) {
            // Centre the field's line vertically.
            const int h = f->fontMetrics().height(), H = client.height();
            // With a control height of 24 and a text height of 16 the inset is (12 - 8) / 2 + 1 =
            // 3, so the field becomes 18 high. The check below leaves the field alone when the
            // inset would use up its height.
            const int inset = ((H / 2) - (h / 2)) / 2 + 1;
            const QRect g = f->geometry();
            if (!g.isEmpty() && g.height() > 2 * inset)
                f->setGeometry(g.left(), inset, g.width(), H - 2 * inset);
        }
        const int right = f->geometry().right() + 1; // the platform's exclusive right edge
        // This keeps a dot from following the last field. At a width of 120 the third field ends
        // at 84, and 120 > 97 draws a dot; the fourth ends at 113, and 120 > 126 fails.
        if (client.right() + 1 > right + 3 + 10) {
            const QRect d(QPoint(right + 1, mid), QPoint(right + 2, mid + 1));
            p.fillRect(d, dot);
            m_dots.push_back(d);
        }
    }
    m_firstPaintDone = true;
}

// Returning true keeps the key from the field. Keys not handled here, such as the arrows, Delete
// and Ctrl shortcuts, fall through to the line edit's own handling.
bool CSUIIpAddress::eventFilter(QObject *watched, QEvent *event)
{
    auto *f = qobject_cast<QLineEdit *>(watched);
    if (!f || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto *k = static_cast<QKeyEvent *>(event);
    const int i = static_cast<int>(std::find(m_fields.begin(), m_fields.end(), f) - m_fields.begin());
    const QString t = k->text();
    // The flag lasts for one key press. It is set when a third digit has already moved the focus
    // on, so that the period in "192." is swallowed instead of jumping over another field.
    const bool advanced = std::exchange(m_advanced, false);
    if (k->key() == Qt::Key_Period || k->key() == Qt::Key_Space) {
        if (advanced)
            return true;
        // An empty field does not let the caret go on, and the last field has nowhere to go; the
        // key is swallowed in both cases.
        if (i < 3 && !f->text().isEmpty()) {
            m_fields[static_cast<size_t>(i + 1)]->setFocus();
            m_fields[static_cast<size_t>(i + 1)]->selectAll();
        }
        return true;
    }
    // In an empty field Backspace goes to the end of the previous field. This press deletes
    // nothing there; the next one does.
    if (k->key() == Qt::Key_Backspace && f->text().isEmpty() && i > 0) {
        m_fields[static_cast<size_t>(i - 1)]->setFocus();
        m_fields[static_cast<size_t>(i - 1)]->end(false);
        return true;
    }
    if (!t.isEmpty() && t.at(0).isPrint() && !(k->modifiers() & Qt::ControlModifier)) {
        if (!t.at(0).isDigit()) {
            QApplication::beep();
            return true;
        }
        // The new text is built aside and checked first, so a refused digit leaves the field, its
        // caret and its selection as they were.
        QString next = f->text();
        int at = std::min(f->cursorPosition(), static_cast<int>(next.size()));
        if (f->hasSelectedText()) {
            at = f->selectionStart();
            next.remove(at, f->selectedText().size());
        }
        // A field that holds only "0" (an address not typed yet) takes the
        // digit in its place: a field never keeps a leading zero ("07"),
        // which would read as another number than the one typed.
        if (next == QStringLiteral("0")) {
            next.clear();
            at = 0;
        }
        next.insert(at, t.at(0));
        // A zero typed in front of other digits is dropped again: "0" before "12" gives "012",
        // which becomes "12" with the caret at its end.
        if (next.size() > 1 && next.startsWith(QLatin1Char('0'))) {
            next = QString::number(next.toInt());
            at = static_cast<int>(next.size()) - 1;
        }
        // A 6 typed after "25" would make 256, so it is refused with a beep.
        if (next.size() > 3 || next.toInt() > 255) {
            QApplication::beep();
            return true;
        }
        f->setText(next);
        f->setCursorPosition(std::min(at + 1, static_cast<int>(next.size())));
        // Three digits complete a field and move on by themselves; a shorter number such as "10"
        // waits for a period or a space. The next field is selected whole, so typing replaces what
        // it holds.
        if (next.size() == 3 && i < 3) {
            m_fields[static_cast<size_t>(i + 1)]->setFocus();
            m_fields[static_cast<size_t>(i + 1)]->selectAll();
            m_advanced = true;
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CSUIIpAddress::SetAddress(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d)
{
    const std::uint8_t v[4] = {a, b, c, d};
    for (size_t i = 0; i < 4; ++i)
        m_fields[i]->setText(QString::number(v[i]));
}

int CSUIIpAddress::GetAddress(std::uint8_t &a, std::uint8_t &b, std::uint8_t &c, std::uint8_t &d) const
{
    std::uint8_t *out[4] = {&a, &b, &c, &d};
    int filled = 0;
    for (size_t i = 0; i < 4; ++i) {
        *out[i] = static_cast<std::uint8_t>(std::clamp(m_fields[i]->text().toInt(), 0, 255));
        filled += m_fields[i]->text().isEmpty() ? 0 : 1;
    }
    return filled;
}

// Empty fields keep their place, so a cleared control reads as "..." and not as an empty string.
std::wstring CSUIIpAddress::Text() const
{
    QStringList parts;
    for (QLineEdit *f : m_fields)
        parts << f->text();
    return parts.join(QLatin1Char('.')).toStdWString();
}

void CSUIIpAddress::ClearAddress()
{
    for (QLineEdit *f : m_fields)
        f->clear();
}

// ---- Masked edit ---------------------------------------------------------------------------

CSUIMaskedEdit::CSUIMaskedEdit(QWidget *parent) : CSUIEdit(parent) {}

void CSUIMaskedEdit::EnableMask(const wchar_t *mask, const wchar_t *inputTemplate, wchar_t fillChar,
                                const wchar_t *validChars)
{
    // Where asserts are compiled out, a null mask or template leaves the control unchanged.
    assert(mask && inputTemplate && "EnableMask needs a mask and a template");
    if (!mask || !inputTemplate)
        return;
    m_mask = mask;
    m_template = inputTemplate;
    m_fill = fillChar;
    m_value.clear();
    // The value holds the whole shown text, delimiters included, so one index fits the value, the
    // template, the mask and the caret. The template "__/__" with a space as fill gives "  /  ".
    // Earlier contents are dropped.
    for (wchar_t t : m_template)
        m_value += t == L'_' ? m_fill : t;
    m_valid = validChars ? validChars : L"";
    Show();
}

// An empty mask is what the other methods test for plain editing. The value, the shown text and
// the valid characters stay as they are.
void CSUIMaskedEdit::DisableMask()
{
    m_mask.clear();
    m_template.clear();
}

// An empty set means no restriction. The present value is not checked against the new set.
void CSUIMaskedEdit::SetValidChars(const wchar_t *chars) { m_valid = chars ? chars : L""; }

void CSUIMaskedEdit::Beep()
{
    ++m_beeps;
    QApplication::beep();
}

void CSUIMaskedEdit::Show()
{
    const QString shown = QString::fromStdWString(m_value);
    // setText drops the selection and moves the caret to the end, so it runs only when the text
    // differs, and the caret is put back afterwards.
    if (text() != shown) {
        const int caret = cursorPosition();
        setText(shown);
        setCursorPosition(std::min(caret, static_cast<int>(shown.size())));
    }
}

// The upper-case mask letters need a real character; their lower-case forms also take a space. '+'
// takes a sign or a space, and '*' any printable character. An unknown mask letter accepts
// nothing, so its position cannot be typed into.
bool CSUIMaskedEdit::IsMaskedChar(wchar_t c, wchar_t maskChar) const
{
    const bool digit = std::iswdigit(static_cast<wint_t>(c)) != 0;
    const bool letter = std::iswalpha(static_cast<wint_t>(c)) != 0;
    switch (maskChar) {
    case L'D': return digit;
    case L'd': return digit || c == L' ';
    case L'+': return c == L'+' || c == L'-' || c == L' ';
    case L'C': return letter;
    case L'c': return letter || c == L' ';
    case L'A': return letter || digit;
    case L'a': return letter || digit || c == L' ';
    case L'*': return std::iswprint(static_cast<wint_t>(c)) != 0;
    default: return false;
    }
}

// Without a mask the position is ignored and only the valid set counts, which is why callers pass
// 0. With one, the position, its mask letter and the set must all agree: 'A' with the set
// "0123ABC" takes 'B' but refuses 'b' and 'Z'.
bool CSUIMaskedEdit::CheckChar(wchar_t c, size_t pos) const
{
    const bool inValid = m_valid.empty() || m_valid.find(c) != std::wstring::npos;
    if (m_mask.empty())
        return inValid;
    if (!InGroup(pos) || pos >= m_mask.size())
        return false;
    return IsMaskedChar(c, m_mask[pos]) && inValid;
}

// Gives the run of input positions around pos as a half-open range. In "__/__" position 3 gives 3
// to 5; the delimiter at 2 gives 0 to 2, the group that ends there. Without a template the whole
// value is one group.
void CSUIMaskedEdit::GroupBounds(size_t pos, size_t &start, size_t &end) const
{
    if (m_template.empty()) {
        start = 0;
        end = m_value.size();
        return;
    }
    start = end = pos;
    while (start > 0 && InGroup(start - 1))
        --start;
    while (end < m_template.size() && InGroup(end))
        ++end;
}

void CSUIMaskedEdit::SelectGroup(size_t pos)
{
    if (!m_selectByGroup)
        return;
    size_t start = 0, end = 0;
    GroupBounds(pos, start, end);
    setSelection(static_cast<int>(start), static_cast<int>(end - start));
}

// Returns from itself when it already is an input position, and the template's size when none is
// left, so callers must test the result before indexing.
size_t CSUIMaskedEdit::NextInputPos(size_t from) const
{
    size_t p = from;
    while (p < m_template.size() && !InGroup(p))
        ++p;
    return p;
}

void CSUIMaskedEdit::TypeChar(wchar_t c)
{
    // Case is converted before the checks, so the valid set sees the converted character. A
    // password echo mode leaves the character as typed.
    if (echoMode() == QLineEdit::Normal) {
        // Upper- and lower-case styles are carried as properties here.
        if (property("plexaUpperCase").toBool())
            c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
        else if (property("plexaLowerCase").toBool())
            c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    }
    if (m_mask.empty()) {
        if (!CheckChar(c, 0)) {
            Beep();
            return;
        }
        std::wstring t = text().toStdWString();
        const int start = hasSelectedText() ? selectionStart() : cursorPosition();
        const int length = hasSelectedText() ? static_cast<int>(selectedText().size()) : 0;
        // Replaces the selection, or inserts at the caret when the length is 0. The length limit
        // is checked on this copy before anything is stored.
        t.replace(static_cast<size_t>(start), static_cast<size_t>(length), 1, c);
        if (maxLength() > 0 && static_cast<int>(t.size()) > maxLength()) {
            Beep();
            return;
        }
        m_value = t;
        setText(QString::fromStdWString(t));
        setCursorPosition(start + 1);
        return;
    }
    // With a mask, typing overwrites one position and does not insert. A selection only says where
    // to start; the rest of it keeps its characters.
    size_t pos = static_cast<size_t>(hasSelectedText() ? selectionStart() : cursorPosition());
    // A caret on a delimiter moves on to the next group: in "__/__" a digit typed at 2 lands at 3.
    pos = NextInputPos(pos);
    if (pos >= m_template.size() || !InGroup(pos)) {
        Beep();
        SelectGroup(pos >= m_template.size() ? (m_template.empty() ? 0 : m_template.size() - 1) : pos);
        return;
    }
    if (!CheckChar(c, pos)) {
        Beep();
        SelectGroup(pos);
        return;
    }
    m_value[pos] = c;
    Show();
    size_t next = pos + 1;
    // The caret skips the delimiters too: after typing at 1 in "__/__" it stands at 3. After the
    // last group it goes to the end of the text.
    if (next < m_template.size() && !InGroup(next))
        next = NextInputPos(next);
    setCursorPosition(static_cast<int>(std::min(next, m_value.size())));
}

// Only works out the new caret position; MoveCaret applies it. In "__/__" single steps go 0, 1, 2,
// 3, 4, 5, where the step from 2 to 3 crosses the delimiter; by group they go 0, 3, 5.
size_t CSUIMaskedEdit::StepRight(size_t pos, bool byGroup) const
{
    const size_t size = m_template.size();
    if (pos >= size)
        return size;
    if (byGroup) {
        // The start of the next group; from the last group, its end.
        size_t start = 0, end = pos;
        if (InGroup(pos))
            GroupBounds(pos, start, end);
        const size_t next = NextInputPos(end);
        if (next < size)
            return next;
        // Delimiters at the end of the template are not part of the last group: in "(__)" the step
        // from 1 ends at 3, not 4. The maximum keeps a caret already past that point from moving
        // left.
        size_t last = size;
        while (last > 0 && !InGroup(last - 1))
            --last;
        return std::max(last, pos);
    }
    // At a group's end the caret jumps the delimiters to the next group.
    if (pos > 0 && InGroup(pos - 1) && !InGroup(pos)) {
        const size_t next = NextInputPos(pos);
        return next < size ? next : pos;
    }
    if (!InGroup(pos)) {
        const size_t next = NextInputPos(pos);
        return next < size ? next : pos;
    }
    return pos + 1;
}

// The mirror of StepRight: in "__/__" single steps go 5, 4, 3, 2, 1, 0, and by group 5, 3, 0. The
// result is pos itself when there is no group further left.
size_t CSUIMaskedEdit::StepLeft(size_t pos, bool byGroup) const
{
    pos = std::min(pos, m_template.size());
    if (pos == 0)
        return 0;
    // The end of the group before `from`, or `keep` when there is none.
    auto previousGroupEnd = [this](size_t from, size_t keep) {
        size_t q = from;
        while (q > 0 && !InGroup(q - 1))
            --q;
        return q > 0 ? q : keep;
    };
    // pos is above 0 here, so looking at pos - 1 is valid.
    const bool atGroupStart = InGroup(pos) && !InGroup(pos - 1);
    const bool afterGroup = !InGroup(pos) && InGroup(pos - 1);
    if (byGroup) {
        // The start of this group, or of the one before when already there.
        size_t anchor = pos;
        if (atGroupStart || (!InGroup(pos) && !afterGroup)) {
            const size_t end = previousGroupEnd(pos, 0);
            if (end == 0)
                return pos;
            anchor = end - 1;
        } else {
            // The caret may stand just past the group, on a delimiter or at the end of the text,
            // so the position before it is the one sure to lie in the group.
            anchor = pos - 1;
        }
        size_t start = 0, end = 0;
        GroupBounds(anchor, start, end);
        return start;
    }
    if (atGroupStart || (!InGroup(pos) && !afterGroup))
        return previousGroupEnd(pos, pos);
    return pos - 1;
}

// cursorForward and cursorBackward can extend the selection from its anchor, which
// setCursorPosition cannot. When not extending, the selection is dropped even if the caret already
// is at the target.
void CSUIMaskedEdit::MoveCaret(size_t to, bool extend)
{
    const int from = cursorPosition();
    const int target = static_cast<int>(to);
    if (!extend)
        deselect();
    if (target > from)
        cursorForward(extend, target - from);
    else if (target < from)
        cursorBackward(extend, from - target);
}

void CSUIMaskedEdit::ClearSelection(bool copy)
{
    if (!hasSelectedText())
        return;
    const size_t start = static_cast<size_t>(selectionStart());
    const size_t end = std::min(start + static_cast<size_t>(selectedText().size()), m_value.size());
    if (copy)
        QApplication::clipboard()->setText(selectedText());
    if (m_mask.empty()) {
        m_value.erase(start, end - start);
    } else {
        // With a mask nothing shifts: the input positions are blanked and the delimiters stay.
        // "12/34" with positions 1 to 3 selected and '_' as fill becomes "1_/_4".
        for (size_t p = start; p < end; ++p)
            if (InGroup(p))
                m_value[p] = m_fill;
    }
    setText(QString::fromStdWString(m_value));
    setCursorPosition(static_cast<int>(start));
}

// A paste goes in whole or not at all: the first character that does not fit beeps and leaves the
// value as it was.
void CSUIMaskedEdit::PasteText()
{
    const std::wstring clip = QApplication::clipboard()->text().toStdWString();
    if (clip.empty())
        return;
    const size_t start = static_cast<size_t>(hasSelectedText() ? selectionStart() : cursorPosition());
    if (m_mask.empty()) {
        for (wchar_t c : clip)
            if (!CheckChar(c, 0)) {
                Beep();
                return;
            }
        std::wstring t = m_value;
        const size_t length = hasSelectedText() ? static_cast<size_t>(selectedText().size()) : 0;
        t.replace(std::min(start, t.size()), length, clip);
        if (maxLength() > 0 && static_cast<int>(t.size()) > maxLength()) {
            Beep();
            return;
        }
        m_value = t;
        setText(QString::fromStdWString(m_value));
        setCursorPosition(static_cast<int>(std::min(start + clip.size(), m_value.size())));
        return;
    }
    // The loop fills a copy, which replaces the value only after the last character has passed.
    // Positions the text does not reach keep their contents.
    std::wstring value = m_value;
    size_t pos = start;
    for (wchar_t c : clip) {
        // A delimiter of the template in the text stands for itself.
        if (pos < m_template.size() && !InGroup(pos) && c == m_template[pos]) {
            ++pos;
            continue;
        }
        // Delimiters may be left out of the pasted text: in "__/__" both "12/34" and "1234" end as
        // "12/34".
        pos = NextInputPos(pos);
        if (pos >= m_template.size() || !CheckChar(c, pos)) {
            Beep();
            SelectGroup(std::min(pos, m_template.empty() ? 0 : m_template.size() - 1));
            return;
        }
        value[pos++] = c;
    }
    m_value = value;
    setText(QString::fromStdWString(m_value));
    setCursorPosition(static_cast<int>(std::min(pos, m_value.size())));
}

// Printable characters, paste and cut are handled first for both modes, then the keys that a mask
// changes; the rest goes to the plain edit, after which the value and the shown text are brought
// back in step.
void CSUIMaskedEdit::keyPressEvent(QKeyEvent *event)
{
    const QString t = event->text();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    if (!ctrl && !t.isEmpty() && t.at(0).isPrint()) {
        TypeChar(static_cast<wchar_t>(t.at(0).unicode()));
        return;
    }
    // Cut and paste go through the value, with or without a mask: the
    // plain edit's own would change the text behind the value's back.
    if (event->matches(QKeySequence::Paste)) {
        if (!isReadOnly())
            PasteText();
        return;
    }
    if (event->matches(QKeySequence::Cut)) {
        // Cutting needs the normal echo mode, so text hidden by a password mode does not reach the
        // clipboard this way.
        if (!isReadOnly() && echoMode() == QLineEdit::Normal)
            ClearSelection(true);
        return;
    }
    if (!m_mask.empty()) {
        const int key = event->key();
        const bool noInput = m_template.find(L'_') == std::wstring::npos;
        if ((key == Qt::Key_Left || key == Qt::Key_Right) && !noInput) {
            const size_t pos = static_cast<size_t>(cursorPosition());
            MoveCaret(key == Qt::Key_Right ? StepRight(pos, ctrl) : StepLeft(pos, ctrl), shift);
            return;
        }
        if ((key == Qt::Key_Backspace || key == Qt::Key_Delete) && hasSelectedText() && !noInput) {
            ClearSelection(false);
            return;
        }
        if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
            size_t pos = static_cast<size_t>(cursorPosition());
            // Backspace is a delete at the position before the caret. When that position is a
            // delimiter it beeps and the caret stays.
            if (key == Qt::Key_Backspace) {
                if (pos == 0)
                    return;
                --pos;
            }
            if (!InGroup(pos)) {
                Beep();
                return;
            }
            // Remove within the group: the rest of the group shifts left.
            size_t start = 0, end = 0;
            GroupBounds(pos, start, end);
            for (size_t i = pos; i + 1 < end; ++i)
                m_value[i] = m_value[i + 1];
            // The position freed at the group's end becomes blank, and other groups are not
            // touched: deleting the 2 in "1234/56" gives "134_/56" with '_' as fill. The group
            // holds at least pos, so end - 1 is a valid index.
            m_value[end - 1] = m_fill;
            Show();
            setCursorPosition(static_cast<int>(pos));
            return;
        }
        if (key == Qt::Key_Home || key == Qt::Key_End) {
            // Home goes to the first input position, past any leading delimiters; End goes behind
            // the whole template.
            const size_t p = key == Qt::Key_Home ? NextInputPos(0) : m_template.size();
            setCursorPosition(static_cast<int>(p));
            return;
        }
        // A template without input positions accepts no editing, but Tab and Backtab must pass so
        // that the focus can leave.
        if (noInput && key != Qt::Key_Tab && key != Qt::Key_Backtab) {
            Beep();
            return;
        }
    }
    CSUIEdit::keyPressEvent(event);
    if (m_mask.empty())
        m_value = text().toStdWString();
    else
        Show(); // whatever the plain edit did (undo, a shortcut) gives way to the value
}

void CSUIMaskedEdit::focusInEvent(QFocusEvent *event)
{
    // The plain edit runs first because it may set its own selection on focus, which would replace
    // the group selected below.
    CSUIEdit::focusInEvent(event);
    if (!m_mask.empty())
        SelectGroup(NextInputPos(0));
}

void CSUIMaskedEdit::mouseReleaseEvent(QMouseEvent *event)
{
    CSUIEdit::mouseReleaseEvent(event);
    // Only a plain click selects the group under the caret; a selection made by dragging is kept.
    if (!m_mask.empty() && !hasSelectedText() && InGroup(static_cast<size_t>(cursorPosition())))
        SelectGroup(static_cast<size_t>(cursorPosition()));
}

// Stores the value without showing it; SetWindowTextW does both. On false the old value stays, as
// the new one is built aside.
bool CSUIMaskedEdit::SetValue(const wchar_t *textIn, bool withDelimiters)
{
    if (!textIn)
        return false;
    const std::wstring t = textIn;
    if (m_mask.empty()) {
        if (!m_valid.empty())
            for (wchar_t c : t)
                if (m_valid.find(c) == std::wstring::npos)
                    return false;
        m_value = t;
        return true;
    }
    size_t inputs = 0;
    for (wchar_t c : m_template)
        inputs += c == L'_' ? 1 : 0;
    // For "__/__" the limit is 5 characters with delimiters and 4 without.
    if (t.size() > (withDelimiters ? m_template.size() : inputs))
        return false;
    std::wstring result;
    for (wchar_t c : m_template)
        result += c == L'_' ? m_fill : c;
    size_t from = 0;
    // Without delimiters "1234" becomes "12/34"; with them "12/34" must match the template's own
    // at each delimiter. A shorter text is accepted and the remaining positions stay blank, so
    // "12" gives "12/" followed by two fill characters.
    for (size_t p = 0; p < m_template.size() && from < t.size(); ++p) {
        if (InGroup(p)) {
            const wchar_t c = t[from++];
            // The fill character stands for a blank and passes without a check, even where the
            // mask would refuse it.
            if (c != m_fill && !CheckChar(c, p))
                return false;
            result[p] = c;
        } else if (withDelimiters) {
            if (t[from++] != m_template[p])
                return false;
        }
    }
    m_value = result;
    return true;
}

std::wstring CSUIMaskedEdit::GetMaskedValue(bool withSpaces) const
{
    if (m_mask.empty())
        return m_value;
    std::wstring out;
    // With '_' as fill, "1_/34" gives "1_34" when blanks are kept and "134" when not; in the
    // second form the original positions can no longer be told.
    for (size_t p = 0; p < m_template.size() && p < m_value.size(); ++p)
        if (InGroup(p) && (withSpaces || m_value[p] != m_fill))
            out += m_value[p];
    return out;
}

bool CSUIMaskedEdit::SetWindowTextW(const wchar_t *t)
{
    // m_setMaskedOnly says that the given text comes without the template's delimiters. A refused
    // text changes neither the value nor the display.
    if (!t || !SetValue(t, !m_setMaskedOnly))
        return false;
    setText(QString::fromStdWString(m_value));
    return true;
}

std::wstring CSUIMaskedEdit::GetWindowTextW() const
{
    // Without a mask the shown text is the source, so a change made through setText is seen too.
    // With one, the value is returned whole, or without delimiters but with its blanks when
    // m_getMaskedOnly is set.
    return m_getMaskedOnly && !m_mask.empty() ? GetMaskedValue(true) : (m_mask.empty() ? text().toStdWString() : m_value);
}

int CSUIMaskedEdit::GetWindowTextW(wchar_t *buffer, int size) const
{
    if (!buffer || size <= 0)
        return 0;
    const std::wstring t = GetWindowTextW();
    // One place is kept for the terminator: a buffer of 5 takes "12/3" from "12/34" and the result
    // is 4.
    const int n = std::min(static_cast<int>(t.size()), size - 1);
    std::copy(t.begin(), t.begin() + n, buffer);
    buffer[n] = L'\0';
    return n;
}

void CSUIMaskedEdit::InitCtrl(const std::wstring &tags)
{
    std::wstring mask, tmpl, fill, valid;
    bool haveMask = false, haveTemplate = false;
    size_t start = 0;
    // The tags are key=value lines. A last line without a line break is still read, and then start
    // becomes size + 1, which ends the loop. Lines without '=' and unknown keys are skipped; a
    // repeated key overwrites the earlier one.
    while (start <= tags.size()) {
        size_t end = tags.find(L'\n', start);
        if (end == std::wstring::npos)
            end = tags.size();
        const std::wstring line = tags.substr(start, end - start);
        // The line is split at its first '=', so a value may contain further ones.
        const size_t eq = line.find(L'=');
        if (eq != std::wstring::npos) {
            const std::wstring key = line.substr(0, eq), value = line.substr(eq + 1);
            if (key == L"MFCMaskedEdit_SelectByGroup")
                m_selectByGroup = value == L"TRUE" || value == L"true" || value == L"1";
            else if (key == L"MFCMaskedEdit_Mask")
                mask = value, haveMask = true;
            else if (key == L"MFCMaskedEdit_InputTemplate")
                tmpl = value, haveTemplate = true;
            else if (key == L"MFCMaskedEdit_DefaultChar")
                fill = value;
            else if (key == L"MFCMaskedEdit_ValidChars")
                valid = value;
        }
        start = end + 1;
    }
    m_fill = fill.size() >= 2 ? fill[0] : L'_';
    // The mask and the template are read at the same index, so they must be equally long;
    // otherwise the control falls back to plain editing.
    if (haveMask && haveTemplate && !mask.empty() && mask.size() == tmpl.size())
        EnableMask(mask.c_str(), tmpl.c_str(), m_fill, valid.empty() ? nullptr : valid.c_str());
    else
        DisableMask();
    // DisableMask does not set the valid characters, so they are stored here to apply in plain
    // editing too.
    if (!valid.empty())
        m_valid = valid;
}

// ---- List box ------------------------------------------------------------------------------

class ListBoxDelegate : public QStyledItemDelegate {
public:
    // The box is the delegate's parent and so deletes it; setItemDelegate does not take ownership.
    explicit ListBoxDelegate(CSUIListBox *box) : QStyledItemDelegate(box), m_box(box) {}
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Without the image the row is not drawn at all, its text included.
        if (m_box->m_image.isNull())
            return;
        QRect r = option.rect;
        p->fillRect(r, m_box->m_listColor);
        r.adjust(3, 0, -3, 0);
        const bool selected = option.state & QStyle::State_Selected;
        // The image holds two states, one above the other. With an odd height the bottom half
        // takes the extra line: 41 splits into 20 and 21.
        const int half = m_box->m_image.height() / 2;
        const QRect source = selected ? QRect(0, 0, m_box->m_image.width(), half)
                                      : QRect(0, half, m_box->m_image.width(), m_box->m_image.height() - half);
        // Selected: the top half with no margins; normal: the bottom half, 5-pixel corners.
        CSUIImageTool::StretchImage(p, ui::CRect(r), m_box->m_image, ui::CRect(source), selected ? 0 : 5,
                                    selected ? 0 : 5);
        // The last row also paints the space below it: in a viewport 100 high with the row ending
        // at 60, it fills the 40 pixels left.
        if (index.row() == m_box->count() - 1) {
            const int bottom = m_box->viewport()->height();
            if (option.rect.bottom() + 1 < bottom)
                p->fillRect(QRect(0, option.rect.bottom() + 1, m_box->viewport()->width(), bottom - option.rect.bottom() - 1),
                            m_box->m_listColor);
        }
        p->setPen(m_box->m_textColor);
        if (const QFont *f = ui::GlobalManager::GetFont(101210))
            p->setFont(*f);
        // Moving the top down by 6 pixels lowers the centred text by 3.
        p->drawText(r.adjusted(0, 6, 0, 0), Qt::AlignCenter | Qt::TextSingleLine, index.data().toString());
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), m_box->m_itemHeight);
    }

private:
    CSUIListBox *m_box;
};

CSUIListBox::CSUIListBox(QWidget *parent) : QListWidget(parent)
{
    // Each box attaches once here and detaches once in the destructor; the two calls must stay
    // paired.
    CSUIScrollBarImpl::GetInstance()->DetourAttachScollBar();
    m_textColor = ui::SkinColor(L"clr_txt_noraml");
    m_borderColor = ui::SkinColor(L"clr_border_2");
    m_listColor = ui::SkinColor(L"clr_gridCtrl_item_selected");
    CSUIImageTool::LoadImageFromFile(&m_image, L"Skin\\common\\listbox.png");
    setItemDelegate(new ListBoxDelegate(this));
    setFrameShape(QFrame::NoFrame);
    QPalette pal = palette();
    // The area without rows gets the same colour that the delegate puts behind each row.
    pal.setColor(QPalette::Base, m_listColor);
    setPalette(pal);
    viewport()->setAutoFillBackground(true);
    SkinSB_Init(this, nullptr);
}

CSUIListBox::~CSUIListBox() { CSUIScrollBarImpl::GetInstance()->DetourDetachScollBar(); }

// Runs the focus handlers with made-up events before clearing; the real keyboard focus does not
// move. sendEvent returns only after the handlers have run, so the events can live on the stack.
void CSUIListBox::ResetContent()
{
    QFocusEvent in(QEvent::FocusIn, Qt::OtherFocusReason);
    QApplication::sendEvent(this, &in);
    QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
    QApplication::sendEvent(this, &out);
    clear();
}

void CSUIListBox::paintEvent(QPaintEvent *event)
{
    QListWidget::paintEvent(event);
    // The rows are painted on the viewport, so the border is drawn there too, after them, or they
    // would cover it.
    QPainter p(viewport());
    p.setPen(m_borderColor);
    p.drawRect(viewport()->rect().adjusted(0, 0, -1, -1));
}
