// The in-place cell editors (see SUIInplaceItem.h).
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIEdit.h>
#include <QCL_SoftwareUI/SUIInplaceItem.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QCL_SoftwareUI/SUISlider.h>

#include <QDateTime>
#include <QLineEdit>

#include <cassert>

namespace {

// Writes a text into whichever editor window the item made.
void SetEditorText(QWidget *w, const QString &text)
{
    if (auto *edit = qobject_cast<QLineEdit *>(w)) {
        edit->setText(text);
    } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
        // A text that is not listed selects nothing.
        combo->setCurrentIndex(combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
    } else if (auto *slider = qobject_cast<QSlider *>(w)) {
        // A text that is not a number becomes 0, and the slider then limits the value to its
        // range.
        slider->setValue(text.toInt());
    }
}

void SelectAllAndFocus(QWidget *w)
{
    if (auto *edit = qobject_cast<QLineEdit *>(w)) {
        edit->selectAll();
        edit->end(true);
        edit->selectAll();
    }
    // Shown before the focus is set, because a hidden widget does not take the focus at once.
    w->show();
    w->setFocus(Qt::OtherFocusReason);
}

// Formats with a fixed six decimals, so 1.5 becomes 1.500000.
std::wstring PrintfNumber(const char *format, double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return QString::fromLatin1(buf).toStdWString();
}

} // namespace

CSUIInplaceItem::CSUIInplaceItem(CSUIListCtrl *owner) : m_owner(owner) {}

CSUIInplaceItem::~CSUIInplaceItem()
{
    if (m_wnd) {
        m_wnd->hide();
        delete m_wnd.data();
    }
    m_options.clear();
    m_value.clear();
}

// Editors are children of the viewport, not of the list, so cell rectangles in viewport
// coordinates serve directly as their geometry.
QWidget *CSUIInplaceItem::OwnerViewport() const { return m_owner ? m_owner->viewport() : nullptr; }

bool CSUIInplaceItem::IsComboEditor() const { return qobject_cast<QComboBox *>(m_wnd.data()) != nullptr; }

std::wstring CSUIInplaceItem::GetCtrlTypeName() const
{
    return m_wnd ? QString::fromLatin1(m_wnd->metaObject()->className()).left(55).toStdWString() : std::wstring();
}

// Opens the editor on a cell. The window is made on the first edit and reused later, so the id
// matters only for that first call.
bool CSUIInplaceItem::OnEdit(const QRect &rect, unsigned id, int row, int col, const std::wstring &text)
{
    m_row = row;
    m_col = col;
    m_shouldShow = true;
    QRect r = rect;
    if (m_wnd) {
        // The same inset as in RedrawInplaceWnd: a cell of 100 by 28 gives a combo of 98 by 25. If
        // the two differed, the combo would jump at the next paint.
        if (IsComboEditor())
            r.adjust(1, 2, -1, -1);
        m_wnd->setGeometry(r);
        SetValue(QString::fromStdWString(text));
        SelectAllAndFocus(m_wnd);
        return true;
    }
    CreateInPlaceEdit(r, id, text);
    // Success is judged by m_wnd, so a CreateInPlaceEdit that leaves it empty counts as a failed
    // edit.
    return m_wnd != nullptr;
}

bool CSUIInplaceItem::OnEndEdit()
{
    OnDestroyWindow();
    return true;
}

// Hides the window and keeps it for the next OnEdit; the destructor is what deletes it.
void CSUIInplaceItem::OnDestroyWindow()
{
    // Cleared before hiding, so that a repaint in between does not make the list show the editor
    // again.
    m_shouldShow = false;
    if (!m_wnd)
        return;
    m_wnd->hide();
    // Clears the choice, after which EditorText returns an empty text. A commit must therefore
    // come before this call.
    if (auto *combo = qobject_cast<QComboBox *>(m_wnd.data()))
        combo->setCurrentIndex(-1);
}

std::wstring CSUIInplaceItem::EditorText() const
{
    if (auto *edit = qobject_cast<QLineEdit *>(m_wnd.data()))
        return edit->text().toStdWString();
    return {};
}

// Stores and reports a text only if it differs from the current value, so closing an untouched
// line edit sends no change. m_value is updated first because the list reads the new text back
// through FormatProperty.
bool CSUIInplaceItem::OnUpdateValue()
{
    const std::wstring text = EditorText();
    if (text != FormatProperty()) {
        m_value = QString::fromStdWString(text);
        if (m_owner)
            m_owner->OnCellValueChanged(this);
    }
    return true;
}

QWidget *CSUIInplaceItem::CreateInPlaceEdit(const QRect &rect, unsigned id, const std::wstring &text)
{
    // Set even before the parent check, as the starting value that OnUpdateValue later compares
    // against.
    m_value = QString::fromStdWString(text);
    QWidget *parent = OwnerViewport();
    if (!parent)
        return nullptr;
    auto *edit = new CSUIEdit(parent);
    ui::SetCtrlId(edit, static_cast<int>(id));
    // Both flags must be on for typing; otherwise the text can still be selected and copied.
    edit->setReadOnly(!(m_enabled && m_allowEdit));
    edit->setGeometry(rect);
    edit->setFont(m_owner->font());
    edit->setText(QString::fromStdWString(text));
    TakeWindow(edit);
    SelectAllAndFocus(edit);
    return edit;
}

void CSUIInplaceItem::SetValue(const QVariant &value)
{
    m_value = value;
    if (m_wnd)
        SetEditorText(m_wnd, QString::fromStdWString(FormatProperty()));
}

// False for the editor window itself, since a widget is not its own ancestor. The list tests that
// case separately.
bool CSUIInplaceItem::IsChildWnd(const QWidget *w) const
{
    return w && m_wnd && m_wnd->isAncestorOf(w);
}

void CSUIInplaceItem::RedrawInplaceWnd(const QRect &rect)
{
    if (!m_wnd)
        return;
    QRect r = rect;
    // The limits at 0 matter for cells out of view, for which the list passes a rectangle of zero
    // width.
    if (IsComboEditor())
        r = QRect(rect.left() + 1, rect.top() + 2, std::max(0, rect.width() - 2), std::max(0, rect.height() - 3));
    m_wnd->setGeometry(r);
    m_wnd->update();
}

bool CSUIInplaceItem::AddOption(const wchar_t *text, bool unique)
{
    assert(text && "AddOption needs a text");
    if (!text)
        return false;
    const QString t = QString::fromWCharArray(text);
    // The comparison is exact and case-sensitive, so "On" and "on" can both be options.
    if (unique && m_options.contains(t))
        return false;
    m_options.push_back(t);
    return true;
}

// Turns the value into cell text by its stored type. A bool takes the owner's two texts, and a
// byte becomes one character, so 65 gives "A" and 0 an empty text. A type not listed, including an
// unset value, gives the error marker.
std::wstring CSUIInplaceItem::FormatProperty() const
{
    switch (m_value.typeId()) {
    case QMetaType::Short: return std::to_wstring(m_value.value<short>());
    case QMetaType::Int: return std::to_wstring(m_value.toInt());
    case QMetaType::Float: return PrintfNumber("%f", m_value.toFloat());
    case QMetaType::Double: return PrintfNumber("%lf", m_value.toDouble());
    case QMetaType::QString: return m_value.toString().toStdWString();
    case QMetaType::Bool:
        return m_owner ? (m_value.toBool() ? m_owner->TrueText() : m_owner->FalseText()) : std::wstring();
    case QMetaType::UChar: {
        const auto c = m_value.value<uchar>();
        return c == 0 ? std::wstring() : std::wstring(1, static_cast<wchar_t>(c));
    }
    case QMetaType::UShort: return std::to_wstring(m_value.value<ushort>());
    case QMetaType::UInt: return std::to_wstring(m_value.toUInt());
    default: return L"*** error ***";
    }
}

// ---- CSUIInplaceCombo ------------------------------------------------------------------

QWidget *CSUIInplaceCombo::CreateInPlaceEdit(const QRect &rect, unsigned id, const std::wstring &text)
{
    m_value = QString::fromStdWString(text);
    QWidget *parent = OwnerViewport();
    if (!parent)
        return nullptr;
    auto *combo = new CSUIComboBox(parent);
    std::uint32_t style = ui::WS_CHILD | ui::WS_BORDER | ui::WS_VSCROLL | ui::WS_HSCROLL | ui::CBS_DROPDOWNLIST;
    if (!(m_enabled && m_allowEdit))
        style |= ui::CBS_DISABLENOSCROLL;
    // The window is as high as the cell: Qt's drop-down opens below it, so the
    // design's three-row-high window is not needed.
    combo->CreateComboBox(rect, parent, id, style);
    combo->setEnabled(m_enabled && m_allowEdit);
    combo->setFont(m_owner->font());
    // The options must be in the list before SetEditorText runs, because it selects the cell's
    // text by searching them.
    for (const QString &o : m_options)
        combo->addItem(o);
    TakeWindow(combo);
    combo->show();
    combo->setFocus(Qt::OtherFocusReason);
    SetEditorText(combo, QString::fromStdWString(text));
    combo->ListBox()->SetItemHeight(22);
    return combo;
}

// With no selection the text is empty, whatever the combo might display.
std::wstring CSUIInplaceCombo::EditorText() const
{
    auto *combo = qobject_cast<QComboBox *>(m_wnd.data());
    return combo && combo->currentIndex() >= 0 ? combo->currentText().toStdWString() : std::wstring();
}

// ---- CInplaceSlider ----------------------------------------------------------------------

QWidget *CInplaceSlider::CreateInPlaceEdit(const QRect &rect, unsigned id, const std::wstring &text)
{
    m_value = QString::fromStdWString(text);
    QWidget *parent = OwnerViewport();
    if (!parent)
        return nullptr;
    auto *slider = new CSUISlider(parent);
    slider->setOrientation(Qt::Horizontal);
    ui::SetCtrlId(slider, static_cast<int>(id));
    // Leaves 20 pixels free on the left and 2 on the right: a cell 100 pixels wide gets a slider
    // of 78.
    slider->setGeometry(rect.adjusted(20, 0, -2, 0));
    slider->setFont(m_owner->font());
    // The range has to precede the value, which the slider limits to the range in force. With a
    // range of 0 to 10, the text "25" ends up as 10.
    slider->setRange(m_min, m_max);
    slider->setTickInterval(1);
    slider->setValue(QString::fromStdWString(text).toInt());
    TakeWindow(slider);
    slider->show();
    slider->setFocus(Qt::OtherFocusReason);
    return slider;
}

std::wstring CInplaceSlider::EditorText() const
{
    auto *slider = qobject_cast<QSlider *>(m_wnd.data());
    return slider ? std::to_wstring(slider->value()) : std::wstring();
}
