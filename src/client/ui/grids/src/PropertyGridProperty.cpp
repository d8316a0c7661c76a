// The property grid's rows (see PropertyGrid.h): CMFCPropertyGridProperty, its
// sub-items and options, values and their text, drawing and in-place edits.
#include <QCL_SoftwareUI/PropertyGrid.h>

#include <QCL_SoftwareUI/ColorBar.h>
#include <QCL_SoftwareUI/ImageTool.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cwchar>

namespace {

std::wstring GridNumber(const char *format, double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return QString::fromLatin1(buf).toStdWString();
}

constexpr auto kOneLine = Qt::TextSingleLine | Qt::AlignVCenter;

// Draws text cut with an ellipsis; answers whether it was cut.
bool GridElided(QPainter *dc, const QRect &r, const std::wstring &text, Qt::Alignment align = Qt::AlignLeft)
{
    const QString full = QString::fromStdWString(text);
    // A narrow name column less the indent of a deep row can give a negative width, so it is
    // clamped to 0. Text that fits comes back unchanged, which is why comparing it with the full
    // text tells whether it was cut.
    const QString shown = dc->fontMetrics().elidedText(full, Qt::ElideRight, std::max(0, r.width()));
    dc->drawText(r, int(kOneLine | align), shown);
    return shown != full;
}

} // namespace
// ---- CMFCPropertyGridProperty ----------------------------------------------------------

CMFCPropertyGridProperty::CMFCPropertyGridProperty(const std::wstring &groupName, std::uintptr_t data, bool isValueList)
    : m_strName(groupName), m_dwData(data), m_bGroup(true), m_bIsValueList(isValueList)
{
}

// The value is stored twice, as the current and as the original one, so a new row starts out
// unmodified. The three mask arguments may be null and then become empty strings, because a
// std::wstring must not be built from a null pointer.
CMFCPropertyGridProperty::CMFCPropertyGridProperty(const std::wstring &name, const QVariant &value,
                                                   const std::wstring &description, std::uintptr_t data,
                                                   const wchar_t *editMask, const wchar_t *editTemplate,
                                                   const wchar_t *validChars)
    : m_strName(name), m_strDescr(description), m_strEditMask(editMask ? editMask : L""),
      m_strEditTempl(editTemplate ? editTemplate : L""), m_strValidChars(validChars ? validChars : L""),
      m_varValue(value), m_varValueOrig(value), m_dwData(data)
{
}

// A row owns its sub-items and deletes the whole branch below it. The editor and the combo are
// children of the grid's viewport and may already have gone with it; their QPointers are then
// null, so neither is deleted twice.
CMFCPropertyGridProperty::~CMFCPropertyGridProperty()
{
    if (m_pWndInPlace)
        delete m_pWndInPlace.data();
    if (m_pWndCombo)
        delete m_pWndCombo.data();
    for (CMFCPropertyGridProperty *p : m_lstSubItems)
        delete p;
}

// Passes the grid down the whole branch, so a group that was filled before it joined a grid
// reaches it with each descendant. A null owner is stored the same way, and the methods that need
// the grid then do without it.
void CMFCPropertyGridProperty::SetOwnerList(CMFCPropertyGridCtrl *owner)
{
    m_pWndList = owner;
    for (CMFCPropertyGridProperty *p : m_lstSubItems)
        p->SetOwnerList(owner);
}

// Only a group takes sub-items; for another row or a null prop nothing changes and the answer is
// false. On success this row owns prop and deletes it in its destructor. No layout is done here,
// so the new row gets its rectangle at the next Reposition.
bool CMFCPropertyGridProperty::AddSubItem(CMFCPropertyGridProperty *prop)
{
    if (!prop || !m_bGroup)
        return false;
    prop->m_pParent = this;
    prop->SetOwnerList(m_pWndList);
    m_lstSubItems.push_back(prop);
    return true;
}

// Looks among the direct sub-items first and then searches each branch depth first, so prop may
// lie at any depth. The pointer is taken by reference: after a deletion the caller's own pointer
// is null. With deleteIt false the row is only unlinked and the caller owns it from then on.
bool CMFCPropertyGridProperty::RemoveSubItem(CMFCPropertyGridProperty *&prop, bool deleteIt)
{
    const auto it = std::find(m_lstSubItems.begin(), m_lstSubItems.end(), prop);
    if (it == m_lstSubItems.end()) {
        for (CMFCPropertyGridProperty *child : m_lstSubItems)
            if (child->RemoveSubItem(prop, deleteIt))
                return true;
        return false;
    }
    // The grid is told first, while prop is still alive and still linked to its parent.
    if (m_pWndList)
        m_pWndList->DetachFromGrid(prop);
    m_lstSubItems.erase(it);
    if (deleteIt) {
        delete prop;
        prop = nullptr;
    } else {
        prop->m_pParent = nullptr;
    }
    return true;
}

// Without all, only the direct sub-items count. With it, each branch adds its own: a group with
// two rows, one of which holds three more, gives 2 or 5. Hidden and collapsed rows are counted
// too.
int CMFCPropertyGridProperty::GetSubItemsCount(bool all) const
{
    int n = static_cast<int>(m_lstSubItems.size());
    if (all)
        for (const CMFCPropertyGridProperty *p : m_lstSubItems)
            n += p->GetSubItemsCount(true);
    return n;
}

CMFCPropertyGridProperty *CMFCPropertyGridProperty::GetSubItem(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_lstSubItems.size()))
        return nullptr;
    return *std::next(m_lstSubItems.begin(), index);
}

// Tests the ancestors only, not this row's own flag, so a collapsed group still counts as
// reachable and a top-level row gets true. Visibility is a separate matter that Reposition checks
// for itself.
bool CMFCPropertyGridProperty::IsParentExpanded() const
{
    for (const CMFCPropertyGridProperty *p = m_pParent; p; p = p->m_pParent)
        if (!p->m_bExpanded)
            return false;
    return true;
}

// Searches at any depth. A row is not its own sub-item, which Expand relies on: collapsing a group
// that is itself selected leaves the selection alone.
bool CMFCPropertyGridProperty::IsSubItem(const CMFCPropertyGridProperty *prop) const
{
    for (const CMFCPropertyGridProperty *p : m_lstSubItems)
        if (p == prop || p->IsSubItem(prop))
            return true;
    return false;
}

bool CMFCPropertyGridProperty::AddOption(const wchar_t *option, bool insertUnique)
{
    assert(option && "AddOption needs a text");
    // The assert vanishes in builds with NDEBUG, so the null test has to be made again here.
    if (!option)
        return false;
    if (insertUnique && std::find(m_lstOptions.begin(), m_lstOptions.end(), option) != m_lstOptions.end())
        return false;
    m_lstOptions.emplace_back(option);
    return true;
}

std::wstring CMFCPropertyGridProperty::GetOption(int index) const
{
    return index < 0 || index >= GetOptionCount() ? std::wstring() : m_lstOptions[static_cast<size_t>(index)];
}

// Only the flag changes at once; the row keeps its old rectangle until the next layout. Passing
// adjustLayout as false lets a caller switch several rows and lay the grid out once at the end.
void CMFCPropertyGridProperty::Show(bool show, bool adjustLayout)
{
    m_bIsVisible = show;
    if (adjustLayout && m_pWndList)
        m_pWndList->AdjustLayout();
}

void CMFCPropertyGridProperty::Expand(bool expand)
{
    if (!m_bGroup && m_lstSubItems.empty())
        return;
    m_bExpanded = expand;
    if (m_pWndList) {
        // A selected row inside the closing branch is about to lose its place, so the selection
        // moves up to this group before the layout is redone.
        if (!expand && m_pWndList->m_pSel && IsSubItem(m_pWndList->m_pSel))
            m_pWndList->SetCurSel(this);
        m_pWndList->AdjustLayout();
    }
}

bool CMFCPropertyGridProperty::IsSelected() const { return m_pWndList && m_pWndList->m_pSel == this; }

void CMFCPropertyGridProperty::SetName(const std::wstring &name, bool redraw)
{
    m_strName = name;
    if (redraw)
        Redraw();
}

void CMFCPropertyGridProperty::Redraw()
{
    // The area reaches one pixel below the row so that the line under it is repainted as well.
    if (m_pWndList)
        m_pWndList->viewport()->update(m_Rect.adjusted(0, 0, 0, 1));
}

// Sets the value from code: an open editor gets the new text, but OnPropertyChanged is not called,
// unlike in OnUpdateValue. The value must be stored before the text is formatted, since
// FormatProperty reads it.
void CMFCPropertyGridProperty::SetValue(const QVariant &value)
{
    m_varValue = value;
    m_bIsModified = IsValueChanged();
    if (m_pWndInPlace)
        SetInPlaceText(FormatProperty());
    Redraw();
}

void CMFCPropertyGridProperty::SetOriginalValue(const QVariant &value)
{
    m_varValueOrig = value;
    m_bIsModified = IsValueChanged();
}

void CMFCPropertyGridProperty::ResetOriginalValue()
{
    m_bIsModified = false;
    SetValue(m_varValueOrig);
}

// A row whose original value is invalid does not count as modified, whatever it holds now. With an
// original of 5, setting 7 marks the row and setting 5 again clears the mark.
bool CMFCPropertyGridProperty::IsValueChanged() const { return m_varValueOrig.isValid() && m_varValue != m_varValueOrig; }

// Turns the value into the text that is drawn and edited; TextToVar is the way back, so a type
// added to one needs its case in the other. OnUpdateValue also compares against this text to find
// out whether the user changed anything.
std::wstring CMFCPropertyGridProperty::FormatProperty()
{
    switch (m_varValue.typeId()) {
    case QMetaType::Short: return std::to_wstring(m_varValue.value<short>());
    case QMetaType::Int: return std::to_wstring(m_varValue.toInt());
    case QMetaType::Float: return GridNumber("%f", m_varValue.toFloat());
    case QMetaType::Double: return GridNumber("%lf", m_varValue.toDouble());
    case QMetaType::QString: return m_varValue.toString().toStdWString();
    case QMetaType::Bool:
        return m_pWndList ? (m_varValue.toBool() ? m_pWndList->TrueText() : m_pWndList->FalseText())
                          : std::wstring(m_varValue.toBool() ? L"True" : L"False");
    // An unsigned char is shown as a character, not as a number: 65 gives "A". Zero gives an empty
    // text, and TextToVar turns an empty text back into zero.
    case QMetaType::UChar: {
        const auto c = m_varValue.value<uchar>();
        return c == 0 ? std::wstring() : std::wstring(1, static_cast<wchar_t>(c));
    }
    case QMetaType::UShort: return std::to_wstring(m_varValue.value<ushort>());
    case QMetaType::UInt: return std::to_wstring(m_varValue.toUInt());
    case QMetaType::UnknownType: return {};
    default: return m_varValue.toString().toStdWString();
    }
}

// The type the row holds now decides how the text is read, so editing keeps an int an int. Numbers
// are read from the trimmed text, while a string takes the text as typed, outer spaces included. A
// row without a value becomes a string.
bool CMFCPropertyGridProperty::TextToVar(const std::wstring &text)
{
    const QString t = QString::fromStdWString(text).trimmed();
    bool ok = true;
    switch (m_varValue.typeId()) {
    case QMetaType::Short: m_varValue = QVariant::fromValue<short>(static_cast<short>(t.toInt(&ok))); break;
    case QMetaType::Int: m_varValue = t.toInt(&ok); break;
    case QMetaType::Float: m_varValue = t.toFloat(&ok); break;
    case QMetaType::Double: m_varValue = t.toDouble(&ok); break;
    // The grid's own word for true is the only text that gives true; any other text gives false.
    // The comparison is exact, in case and in spaces.
    case QMetaType::Bool: m_varValue = text == (m_pWndList ? m_pWndList->TrueText() : L"True"); break;
    case QMetaType::UChar: m_varValue = QVariant::fromValue<uchar>(t.isEmpty() ? 0 : static_cast<uchar>(t.at(0).unicode())); break;
    case QMetaType::UShort: m_varValue = QVariant::fromValue<ushort>(static_cast<ushort>(t.toUInt(&ok))); break;
    case QMetaType::UInt: m_varValue = t.toUInt(&ok); break;
    default: m_varValue = QString::fromStdWString(text); break;
    }
    m_bIsModified = IsValueChanged();
    return ok;
}

bool CMFCPropertyGridProperty::HasList() const
{
    return !m_lstOptions.empty() || m_varValue.typeId() == QMetaType::Bool;
}

bool CMFCPropertyGridProperty::HasButton() const { return HasList(); }

// The button is a square as high as the row, at its right end. QRect::right() is the last pixel
// inside, hence the + 1: a row from 0 to 199 that is 20 high gets a button from 180 to 199.
void CMFCPropertyGridProperty::AdjustButtonRect()
{
    m_rectButton = m_Rect;
    m_rectButton.setLeft(m_Rect.right() + 1 - m_Rect.height());
}

// The editor covers the value column, one pixel in from the top and bottom of the row, and stops
// just before the button if there is one. The spin rectangle comes back empty.
void CMFCPropertyGridProperty::AdjustInPlaceEditRect(QRect &edit, QRect &spin)
{
    const QRect list = m_pWndList ? m_pWndList->GetListRect() : m_Rect;
    edit = m_Rect.adjusted(0, 1, 0, -1);
    edit.setLeft(list.left() + (m_pWndList ? m_pWndList->GetLeftColumnWidth() : 0) + 1);
    spin = QRect();
    if (HasButton()) {
        AdjustButtonRect();
        edit.setRight(m_rectButton.left() - 1);
    }
}

// Lays out this row and then its branch, with y running on through all of them. With rows 20 high,
// a shown group at 0 puts its first shown child at 20 and leaves y at 40. The row must belong to a
// grid by now, as m_pWndList is used without a test.
void CMFCPropertyGridProperty::Reposition(int &y, int depth)
{
    m_nDepth = depth;
    const QRect list = m_pWndList->GetListRect();
    const QRect old = m_Rect;
    // A row under a hidden group takes no place either (as VisibleRows counts).
    bool parentsShown = true;
    for (const CMFCPropertyGridProperty *p = m_pParent; p; p = p->m_pParent)
        parentsShown = parentsShown && p->m_bIsVisible;
    if (m_bIsVisible && parentsShown && IsParentExpanded()) {
        m_Rect = QRect(list.left(), y, list.width(), m_pWndList->GetRowHeight());
        y += m_pWndList->GetRowHeight();
    } else {
        // A row that is not shown gets an empty rectangle and leaves y alone; OnDraw skips it by
        // that. The recursion below still runs, so that its sub-items lose their old rectangles
        // too.
        m_Rect = QRect();
    }
    if (old != m_Rect)
        OnPosSizeChanged(old);
    for (CMFCPropertyGridProperty *p : m_lstSubItems)
        p->Reposition(y, depth + 1);
}

// Each depth level indents by one row height. At depth 1, with rows 20 high, the list at 0 and a
// name column of 100, the expand box takes 20 to 39, the name 40 to 99, and the value starts at
// 101.
void CMFCPropertyGridProperty::OnDraw(QPainter *dc)
{
    if (!m_pWndList || m_Rect.isEmpty())
        return;
    const int rowH = m_Rect.height();
    const int nameRight = m_pWndList->GetListRect().left() + m_pWndList->GetLeftColumnWidth();
    const int indent = m_nDepth * rowH;
    if (m_bGroup || !m_lstSubItems.empty())
        OnDrawExpandBox(dc, QRect(m_Rect.left() + indent, m_Rect.top(), rowH, rowH), m_bExpanded);
    QRect name(m_Rect.left() + indent + rowH, m_Rect.top(), nameRight - m_Rect.left() - indent - rowH, rowH);
    // A plain group has no value cell, so its name may run on to the right edge of the row.
    if (m_bGroup && !m_bIsValueList)
        name.setRight(m_Rect.right());
    OnDrawName(dc, name);
    if (HasValueField()) {
        QRect value(nameRight + 1, m_Rect.top(), m_Rect.right() - nameRight, rowH);
        // The button is drawn on the selected row only, and the value gives up that space just
        // there; on other rows the text uses the full cell.
        if (HasButton() && IsSelected()) {
            AdjustButtonRect();
            value.setRight(m_rectButton.left() - 1);
            OnDrawButton(dc, m_rectButton);
        }
        OnDrawValue(dc, value);
    }
}

void CMFCPropertyGridProperty::OnDrawExpandBox(QPainter *dc, QRect rect, bool expanded)
{
    const int side = std::min(9, rect.width());
    const QRect box(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    dc->setPen(m_pWndList && m_pWndList->m_clrText.isValid() ? m_pWndList->m_clrText : QColor(Qt::black));
    dc->drawRect(box);
    dc->drawLine(box.left() + 2, box.center().y(), box.right() - 2, box.center().y());
    // The horizontal line alone is a minus; the vertical one makes it a plus for a collapsed row.
    if (!expanded)
        dc->drawLine(box.center().x(), box.top() + 2, box.center().x(), box.bottom() - 2);
}

void CMFCPropertyGridProperty::OnDrawName(QPainter *dc, QRect rect)
{
    if (m_bGroup && m_pWndList && m_pWndList->m_clrGroupText.isValid())
        dc->setPen(m_pWndList->m_clrGroupText);
    else if (m_pWndList)
        dc->setPen(m_pWndList->RowTextColor(this));
    m_bNameIsTruncated = GridElided(dc, rect.adjusted(3, 0, -3, 0), m_strName);
}

void CMFCPropertyGridProperty::OnDrawValue(QPainter *dc, QRect rect)
{
    if (m_bGroup && !m_bIsValueList)
        return;
    dc->save();
    // The font has to be set before GridElided runs, since that measures with the painter's
    // current font and bold text is cut sooner. The save and restore around it keep the bold font
    // and the colour from the next thing drawn.
    if (m_bIsModified && m_pWndList && m_pWndList->IsMarkModifiedProperties())
        dc->setFont(m_pWndList->GetBoldFont());
    if (m_pWndList)
        dc->setPen(m_pWndList->RowTextColor(this));
    m_bValueIsTruncated = GridElided(dc, rect.adjusted(4, 0, -4, 0), FormatProperty());
    dc->restore();
}

void CMFCPropertyGridProperty::OnDrawButton(QPainter *dc, QRect rect)
{
    dc->fillRect(rect, QApplication::palette().button());
    dc->setPen(QApplication::palette().buttonText().color());
    dc->drawText(rect, Qt::AlignCenter, HasList() ? QStringLiteral("\u25BE") : QStringLiteral("..."));
}

void CMFCPropertyGridProperty::OnDrawDescription(QPainter *dc, QRect rect)
{
    dc->save();
    QFont bold = m_pWndList ? m_pWndList->GetBoldFont() : dc->font();
    dc->setFont(bold);
    const int h = QFontMetrics(bold).height();
    dc->drawText(QRect(rect.left(), rect.top(), rect.width(), h), Qt::TextSingleLine, QString::fromStdWString(m_strName));
    dc->restore();
    // The description starts two pixels below the bold name: with a name 16 high in a box of 60,
    // the text gets the lower 42. In a box too low for both, its height stops at 0.
    const QRect text(rect.left(), rect.top() + h + 2, rect.width(), std::max(0, rect.height() - h - 2));
    dc->drawText(text, Qt::TextWordWrap, QString::fromStdWString(m_strDescr));
}

QComboBox *CMFCPropertyGridProperty::GetComboWnd() const { return qobject_cast<QComboBox *>(m_pWndCombo.data()); }

// Answers the text of a line editor. With no editor open, or one of another widget class, the text
// is empty, and SetInPlaceText does nothing.
std::wstring CMFCPropertyGridProperty::InPlaceText() const
{
    if (auto *edit = qobject_cast<QLineEdit *>(m_pWndInPlace.data()))
        return edit->text().toStdWString();
    return {};
}

void CMFCPropertyGridProperty::SetInPlaceText(const std::wstring &text)
{
    if (auto *edit = qobject_cast<QLineEdit *>(m_pWndInPlace.data()))
        edit->setText(QString::fromStdWString(text));
}

// The viewport is the parent, so the editor scrolls and clips with the rows. A disabled row, or
// one that bars typing, still gets its editor, but read-only. Setting defaultFormat asks OnEdit to
// fill in the formatted value.
QWidget *CMFCPropertyGridProperty::CreateInPlaceEdit(QRect rect, bool &defaultFormat)
{
    if (!m_pWndList)
        return nullptr;
    auto *edit = new QLineEdit(m_pWndList->viewport());
    edit->setFrame(false);
    edit->setGeometry(rect);
    edit->setReadOnly(!(m_bEnabled && m_bAllowEdit));
    defaultFormat = true;
    return edit;
}

QComboBox *CMFCPropertyGridProperty::CreateCombo(QWidget *parent, QRect rect)
{
    auto *combo = new QComboBox(parent);
    combo->setGeometry(rect);
    return combo;
}

// Opens the editor and, for a row with options, a hidden combo that OnClickButton shows later. The
// usual course is OnEdit, then OnUpdateValue to store the text, then OnEndEdit. End one edit
// before starting the next, because both widget pointers are simply overwritten here.
bool CMFCPropertyGridProperty::OnEdit(const QPoint *)
{
    if (!HasValueField() || !m_pWndList)
        return false;
    QRect edit, spin;
    AdjustInPlaceEditRect(edit, spin);
    bool defaultFormat = false;
    QWidget *w = CreateInPlaceEdit(edit, defaultFormat);
    if (!w)
        return false;
    m_pWndInPlace = w;
    if (defaultFormat)
        SetInPlaceText(FormatProperty());
    // A yes/no row steps, drops and types through its two texts as options
    // while it is edited (OnEndEdit takes them away again).
    if (m_varValue.typeId() == QMetaType::Bool)
        for (const std::wstring *t : {&m_pWndList->TrueText(), &m_pWndList->FalseText()})
            AddOption(t->c_str());
    if (!m_lstOptions.empty()) {
        QComboBox *combo = CreateCombo(m_pWndList->viewport(), edit.adjusted(-4, 0, 0, 0));
        if (combo) {
            combo->setFont(m_pWndList->font());
            for (const std::wstring &o : m_lstOptions)
                combo->addItem(QString::fromStdWString(o));
            combo->hide();
            // The activated signal comes only from a choice by the user, so setting the index from
            // code does not run OnSelectCombo. With the combo as context object, the connection
            // ends with it.
            QObject::connect(combo, QOverload<int>::of(&QComboBox::activated), combo, [this](int) { OnSelectCombo(); });
            m_pWndCombo = combo;
        }
    }
    w->setFont(m_bIsModified && m_pWndList->IsMarkModifiedProperties() ? m_pWndList->GetBoldFont() : m_pWndList->font());
    w->show();
    w->setFocus(Qt::OtherFocusReason);
    m_bInPlaceEdit = true;
    return true;
}

bool CMFCPropertyGridProperty::OnUpdateValue()
{
    if (!m_pWndInPlace)
        return true;
    const std::wstring text = InPlaceText();
    // Comparing texts, not values, keeps an untouched row exact: a double of 0.1234567 shows as
    // "0.123457", and leaving the editor without typing must not write the rounded number back or
    // report a change.
    if (text != FormatProperty()) {
        TextToVar(text);
        if (m_pWndList)
            m_pWndList->OnPropertyChanged(this);
    }
    return true;
}

// Closes the edit without storing the text; OnUpdateValue has to run before if the input is to be
// kept. The pointers are cleared at once, so the row counts as having no editor even while the
// widgets wait for their deletion.
bool CMFCPropertyGridProperty::OnEndEdit()
{
    m_bInPlaceEdit = false;
    m_bButtonIsDown = false;
    if (m_varValue.typeId() == QMetaType::Bool && m_pWndList)
        std::erase_if(m_lstOptions, [this](const std::wstring &o) {
            return o == m_pWndList->TrueText() || o == m_pWndList->FalseText();
        });
    // The editor may be ending from its own key handler: it goes later.
    for (QPointer<QWidget> *w : {&m_pWndInPlace, &m_pWndCombo}) {
        if (*w) {
            (*w)->hide();
            (*w)->deleteLater();
        }
        *w = nullptr;
    }
    Redraw();
    return true;
}

void CMFCPropertyGridProperty::OnClickButton(QPoint)
{
    if (QComboBox *combo = GetComboWnd()) {
        m_bButtonIsDown = true;
        Redraw();
        // Preselects the option that matches the editor's text. If none matches, findText gives -1
        // and the list opens with nothing chosen.
        combo->setCurrentIndex(combo->findText(QString::fromStdWString(InPlaceText()), Qt::MatchExactly));
        // The open list box takes the whole value cell, the row's own drop
        // button included: its arrow stands where the button was, one arrow.
        AdjustButtonRect();
        const int left = combo->geometry().left();
        const int right = std::max(m_rectButton.right(), combo->geometry().right());
        combo->setGeometry(left, m_Rect.top(), right - left + 1, m_Rect.height());
        combo->show();
        combo->setFocus();
        combo->showPopup();
    }
}

bool CMFCPropertyGridProperty::OnClickValue(Qt::MouseButton, QPoint) { return m_pWndInPlace != nullptr; }

bool CMFCPropertyGridProperty::OnDblClk(QPoint)
{
    if (!m_pWndInPlace)
        return false;
    // A list row steps to its next option; a plain button row presses its
    // button, and the grid hears of it when the shown value changed.
    if (GetOptionCount() > 1)
        return OnRotateListValue(true);
    if (HasButton() && !HasList()) {
        const std::wstring before = FormatProperty();
        OnClickButton(QPoint(-1, -1));
        if (m_pWndList && FormatProperty() != before)
            m_pWndList->OnPropertyChanged(this);
        return true;
    }
    return false;
}

// The choice goes through the editor, because OnUpdateValue reads its text from there. Closing
// comes last and hands the focus back to the editor.
void CMFCPropertyGridProperty::OnSelectCombo()
{
    QComboBox *combo = GetComboWnd();
    if (!combo || combo->currentIndex() < 0)
        return;
    SetInPlaceText(combo->currentText().toStdWString());
    OnUpdateValue();
    OnCloseCombo();
}

void CMFCPropertyGridProperty::OnCloseCombo()
{
    m_bButtonIsDown = false;
    if (QComboBox *combo = GetComboWnd())
        combo->hide();
    if (m_pWndInPlace)
        m_pWndInPlace->setFocus();
    Redraw();
}

bool CMFCPropertyGridProperty::OnRotateListValue(bool forward)
{
    const int n = GetOptionCount();
    if (n < 2 || !m_pWndInPlace)
        return false;
    const std::wstring now = InPlaceText();
    int at = 0;
    // The step wraps at both ends: with three options, forward from index 2 gives (2 + 1) % 3 = 0,
    // and back from 0 gives (0 + 3 - 1) % 3 = 2. A text that is not in the list leaves at on 0, so
    // either direction lands on the first option.
    for (int i = 0; i < n; ++i)
        if (m_lstOptions[static_cast<size_t>(i)] == now)
            at = forward ? (i + 1) % n : (i + n - 1) % n;
    SetInPlaceText(m_lstOptions[static_cast<size_t>(at)]);
    OnUpdateValue();
    return true;
}

// Picks the first option, in list order, that starts with the typed letter, whatever its case.
// Typing the same letter again gives the same option, not the next one with that initial.
bool CMFCPropertyGridProperty::PushChar(wchar_t ch)
{
    if (!m_pWndInPlace || m_lstOptions.empty())
        return false;
    for (const std::wstring &o : m_lstOptions)
        if (!o.empty() && towupper(o[0]) == towupper(ch)) {
            SetInPlaceText(o);
            OnUpdateValue();
            return true;
        }
    return false;
}

bool CMFCPropertyGridProperty::OnActivateByTab()
{
    if (m_bInPlaceEdit && m_pWndInPlace) {
        if (auto *edit = qobject_cast<QLineEdit *>(m_pWndInPlace.data()))
            edit->selectAll();
        return true;
    }
    return false;
}
