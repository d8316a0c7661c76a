// Rows of the XML property grid: base, text and date-time rows (see
// XmlGridRows.h).
#include <QCL_SoftwareUI/XmlGridRows.h>

#include <QCL_SoftwareUI/ColorBar.h>
#include <QCL_SoftwareUI/PropEditCtrl.h>
#include <QCL_SoftwareUI/HsrollbarCtrl.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIInputs.h>
#include <QCL_SoftwareUI/SliderEditCtrl.h>
#include <QCL_SoftwareUI/SUIToolkitExtras.h>
#include <QCL_SoftwareUI/XmlUiModel.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_SoftwareUI/SoftwareUI.h>

#include "XmlUiText_p.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_PlexaExplorerHelper/SysOptions.h>
#include <QSV_CommonHelper/Constants.h>

#include <QApplication>
#include <QAbstractItemView>
#include <QDateTimeEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QFontMetrics>
#include <QRegularExpression>

#include <cstdio>

namespace {

// Null means the system clock. SetClockForTest puts a replacement here, and it then serves all
// date-time rows at once.
QDateTime (*g_rowClock)() = nullptr;

// The date-time rows take the present from here, both to fill an empty picker and to refuse past
// times, so a replaced clock steers both.
QDateTime RowNow() { return g_rowClock ? g_rowClock() : QDateTime::currentDateTime(); }

void ShowRowMessage(const std::wstring &text)
{
    CSUIMsgBox(text.c_str(), ui::MB_OK);
}

// Shared by the character lists that EditorChars builds.
const wchar_t kDigits[] = L"0123456789";

} // namespace

// ---- Utilities ----------------------------------------------------------------------------

bool MatchesNamedRegex(const std::wstring &text, const std::wstring &name)
{
    // Nothing to check counts as a match: an empty text passes under any rule name, so a field
    // that must be filled needs its own test.
    if (text.empty() || name.empty())
        return true;
    // A name with no patterns registered puts no restriction on the text.
    const std::list<std::wstring> *patterns = GetTVKRegex(name);
    if (!patterns || patterns->empty())
        return true;
    const QString subject = QString::fromStdWString(text);
    for (const std::wstring &p : *patterns) {
        // Perl-compatible patterns run with match limits instead of recursing
        // per character, so a long text cannot end the client.
        const QRegularExpression re(QString::fromStdWString(p));
        // A pattern that does not compile rejects the text at once, and the patterns after it are
        // not tried. One that matched earlier in the list has already returned true.
        if (!re.isValid()) {
            LogHelper::GetInstance()->Error(L"MatchesNamedRegex", __LINE__, L"pattern \"{}\" of \"{}\": {}", p, name,
                                            re.errorString().toStdWString());
            return false;
        }
        // One matching pattern is enough. The search is not anchored, so a pattern such as [0-9]
        // accepts "a1"; a pattern for the whole text must carry its own ^ and $.
        if (re.match(subject).hasMatch())
            return true;
    }
    return false;
}

// Shrinks the rect to the text height around its middle. With a rect 20 high and text 12 high,
// space is 8, so top moves down 4 and bottom up 4. An odd remainder leaves one pixel spare, and a
// rect no taller than the text stays as it is.
void CenterEditRectVertically(QRect &rect, QWidget *window)
{
    if (!window)
        return;
    const QFont font = window->font();
    // pixelSize() is -1 for a font set in points, so the height then comes from the font metrics.
    const int textHeight = font.pixelSize() > 0 ? font.pixelSize() : QFontMetrics(font).height();
    const int space = rect.height() - textHeight;
    if (space > 0) {
        rect.setTop(rect.top() + space / 2);
        rect.setBottom(rect.bottom() - space / 2);
    }
}

// ---- CVPropertyGridPropertyBase -----------------------------------------------------------

void CVPropertyGridPropertyBase::OnDrawName(QPainter *dc, QRect rect)
{
    // Only group rows inside a grid get the bold font, since that font belongs to the grid.
    if (!m_bGroup || !m_pWndList) {
        CMFCPropertyGridPropertyEx::OnDrawName(dc, rect);
        return;
    }
    // The caller's painter goes on to draw other things, so its font is put back after the name.
    const QFont old = dc->font();
    dc->setFont(m_pWndList->GetBoldFont());
    CMFCPropertyGridPropertyEx::OnDrawName(dc, rect);
    dc->setFont(old);
}

// ---- CEditProperty ------------------------------------------------------------------------

std::wstring CEditProperty::ValueText() { return CMFCPropertyGridProperty::FormatProperty(); }

// What the grid displays, with one star for each character of a password: "abc" gives "***". Code
// that compares or edits the value must use ValueText, or the stars would be taken for the value
// itself.
std::wstring CEditProperty::FormatProperty()
{
    const std::wstring text = ValueText();
    return m_bPassword ? std::wstring(text.size(), L'*') : text;
}

// Picks the permitted characters and the check mode for the editor. The row's edit kind goes
// before the type of the value, so an address held as a string still gets digits and dots only.
// False means that the type has no text editor.
bool CEditProperty::EditorChars(std::wstring &chars, int &mode) const
{
    if (m_nEditKind == kIpAddress) {
        chars = std::wstring(kDigits) + L".";
        mode = CPropEditCtrl::kIpAddress;
        return true;
    }
    if (m_nEditKind == kIdentifier) {
        chars = L"{-}ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz" + std::wstring(kDigits);
        mode = CPropEditCtrl::kIdentifier;
        return true;
    }
    switch (m_varValue.typeId()) {
    case QMetaType::Short:
    case QMetaType::Int:
        chars = L"+-" + std::wstring(kDigits);
        mode = CPropEditCtrl::kWhole;
        return true;
    // The letters e and E let exponents through, as in 1.5e3.
    case QMetaType::Float:
    case QMetaType::Double:
        chars = L"+-." + std::wstring(kDigits) + L"eE";
        mode = CPropEditCtrl::kDecimal;
        return true;
    // Unsigned types get no sign characters, so a minus is not in their list.
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
        chars = kDigits;
        mode = CPropEditCtrl::kWhole;
        return true;
    // Text and boolean values have no character list; the row's own edit kind becomes the mode.
    case QMetaType::QString:
    case QMetaType::Bool:
        chars.clear();
        mode = m_nEditKind;
        return true;
    default: return false;
    }
}

CPropEditCtrl *CEditProperty::Editor() const { return qobject_cast<CPropEditCtrl *>(m_pWndInPlace.data()); }

// Builds the text editor and copies the row's rules into it. A read-only row, or a value type
// EditorChars does not know, gets no editor at all, while a row that is merely disabled or closed
// to editing still gets one in read-only state.
QWidget *CEditProperty::CreateInPlaceEdit(QRect rect, bool &defaultFormat)
{
    CMFCPropertyGridCtrlEx *grid = SkinnedOwner();
    std::wstring chars;
    int mode = CPropEditCtrl::kText;
    if (!grid || m_bReadOnly || !EditorChars(chars, mode))
        return nullptr;
    // A number stored with blanks around it is edited as its trimmed text.
    auto trimmed = [](QVariant &v) {
        if (v.typeId() == QMetaType::UnknownType)
            return;
        const QString text = v.toString();
        const QString t = text.trimmed();
        // The value is replaced only if blanks were really removed, because the assignment turns
        // it into a string; other values keep their type.
        if (t.size() != text.size())
            v = t;
    };
    // Trimming comes before the editor is filled, so valueText and the later comparison in
    // OnUpdateValue both see the trimmed text and the lost blanks do not count as an edit.
    trimmed(m_varValue);
    trimmed(m_varDefault);
    const bool editable = m_bEnabled && m_bAllowEdit;
    // The reset button gives way to the browse button, and it has no use where the text cannot be
    // changed.
    if (!editable || m_bUrlEdit)
        m_bDefaultButton = false;

    auto *edit = new CPropEditCtrl(grid->viewport());
    edit->validChars = chars;
    // The real text, not the starred one; the password flag set below tells the editor to treat it
    // as a password.
    edit->valueText = ValueText();
    edit->defaultText = m_varDefault.toString().toStdWString();
    edit->minText = m_strMin;
    edit->maxText = m_strMax;
    edit->urlText = m_strUrl;
    edit->uiKind = m_strUiKind;
    edit->regexKey = m_strRegexName;
    edit->password = m_bPassword;
    edit->resetButton = m_bDefaultButton;
    edit->browseButton = m_bUrlEdit;
    edit->readOnly = !editable;
    edit->mode = mode;
    edit->background = grid->m_clrBackground.isValid() ? grid->m_clrBackground : grid->palette().base().color();
    // A button that changed the text: the row takes it (and the payload).
    edit->ownerUpdate = [this] { OnUpdateValue(); };
    // The fields above are set before Create, so the editor already has its rules when its window
    // is made. If Create fails, the editor is deleted here and the row stays without one.
    if (!edit->Create(rect, grid->viewport(), 3)) {
        delete edit;
        return nullptr;
    }
    edit->show();
    defaultFormat = false;
    return edit;
}

// Takes the editor's text into the row: validate, tell the person, store, then notify the grid.
// The result is true even for rejected text; the row then simply keeps its old value.
bool CEditProperty::OnUpdateValue()
{
    CPropEditCtrl *edit = Editor();
    if (!(m_bEnabled && m_bAllowEdit) || !edit)
        return true;
    std::wstring text, message;
    // ValidateText receives text by reference and fills it, so everything below works with the
    // editor's checked version.
    const bool accepted = edit->ValidateText(text, message);
    // The editor may have put the text right (a malformed address becomes the
    // default); the person is told why either way.
    if (!message.empty())
        ShowRowMessage(message);
    if (accepted) {
        // The payload counts as well: choosing another file with the same displayed text is still
        // a change. ValueText is compared because FormatProperty would return stars for a
        // password.
        const bool changed = text != ValueText() || edit->payloadText != browseExtra;
        // TextToVar stores the value. If it refuses the text, neither the payload nor the grid is
        // touched, so value and payload stay a pair.
        if (changed && TextToVar(text)) {
            browseExtra = edit->payloadText;
            if (m_pWndList)
                m_pWndList->OnPropertyChanged(this);
        }
    }
    return true;
}

// Reports the click as handled and does nothing else with it.
bool CEditProperty::OnClickValue(Qt::MouseButton, QPoint) { return true; }

// Typed characters are passed on only while an editor is open; without one the key is reported as
// not handled.
bool CEditProperty::PushChar(wchar_t ch)
{
    if (!m_pWndInPlace)
        return false;
    return CVPropertyGridPropertyBase::PushChar(ch);
}

// ---- CDateTimeProperty --------------------------------------------------------------------

CDateTimeProperty::CDateTimeProperty(const std::wstring &name, const QVariant &value, const std::wstring &description,
                                     std::uintptr_t data, bool notInThePast)
    : CVPropertyGridPropertyBase(name, value, description, data), m_bNotInThePast(notInThePast)
{
}

// Passing null goes back to the system clock.
void CDateTimeProperty::SetClockForTest(QDateTime (*clock)()) { g_rowClock = clock; }

QDateTimeEdit *CDateTimeProperty::Picker() const { return qobject_cast<QDateTimeEdit *>(m_pWndInPlace.data()); }

namespace {

// A value as a time: a QDateTime as it is, a text in the row's format or ISO
// form, read in the given zone.
QDateTime RowTimeOf(const QVariant &v, Qt::TimeSpec spec)
{
    // A ready QDateTime keeps its own zone; spec matters for text alone.
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    const QString text = v.toString().trimmed();
    // The row's own format is tried first, ISO form only if that fails.
    QDateTime t = QDateTime::fromString(text, CDateTimeProperty::kFormat);
    if (!t.isValid())
        t = QDateTime::fromString(text, Qt::ISODate);
    // Text that names its zone, with a Z or an offset, keeps it. For other text setTimeSpec
    // relabels the time without shifting it: 10:00 read as UTC stays 10:00, now meant as UTC.
    if (t.isValid() && t.timeSpec() != Qt::UTC && t.timeSpec() != Qt::OffsetFromUTC)
        t.setTimeSpec(spec);
    return t;
}

} // namespace

// Values from outside are UTC, while the row shows and edits local time. In a zone two hours
// ahead, 10:00 coming in is displayed as 12:00. A value that cannot be read as a time is ignored
// and the old one stays.
void CDateTimeProperty::SetValue(const QVariant &value)
{
    const QDateTime utc = RowTimeOf(value, Qt::UTC);
    if (!utc.isValid())
        return;
    const QString local = utc.toLocalTime().toString(kFormat);
    // The UTC value is kept in the form it came in; only an edit rewrites it in the row's format.
    m_varUtc = value;
    CVPropertyGridPropertyBase::SetValue(local);
}

QWidget *CDateTimeProperty::CreateInPlaceEdit(QRect rect, bool &defaultFormat)
{
    CMFCPropertyGridCtrlEx *grid = SkinnedOwner();
    if (!grid)
        return nullptr;
    auto *picker = new QDateTimeEdit(grid->viewport());
    picker->setDisplayFormat(kFormat);
    picker->setGeometry(rect.adjusted(0, 2, 0, -2));
    // m_varValue already holds local time, so it is read as local here, unlike in SetValue.
    const QDateTime shown = RowTimeOf(m_varValue, Qt::LocalTime);
    // An empty or unreadable value opens at the present time, and accepting the picker untouched
    // then stores that time.
    picker->setDateTime(shown.isValid() ? shown : RowNow());
    picker->show();
    defaultFormat = true;
    return picker;
}

bool CDateTimeProperty::OnUpdateValue()
{
    QDateTimeEdit *picker = Picker();
    if (!picker)
        return true;
    const QDateTime picked = picker->dateTime();
    // Compared in whole seconds, so a time within the current second still passes. The refusal
    // returns before anything is stored.
    if (m_bNotInThePast && picked.toSecsSinceEpoch() < RowNow().toSecsSinceEpoch()) {
        ShowRowMessage(getLangDesc(ui::CurrentResourceModuleName(), L"IDS_TIMEEDIT_LIMITE_ERROR"));
        return false;
    }
    // The UTC and local texts are both made from the same picked time, so the two stay in step.
    // Each has the precision of kFormat.
    m_varUtc = picked.toUTC().toString(kFormat);
    const QString local = picked.toLocalTime().toString(kFormat);
    // The grid hears of the edit only if the displayed text differs.
    if (local.compare(m_varValue.toString(), Qt::CaseInsensitive) != 0) {
        m_varValue = local;
        if (m_pWndList)
            m_pWndList->OnPropertyChanged(this);
    }
    return true;
}

// ---- List rows ----------------------------------------------------------------------------

namespace {

// Tells the row when the check combo's drop-down closes.
class CheckListCloseWatch : public QObject {
public:
    // The parent owns the watch, so it goes away together with the drop-down's window.
    CheckListCloseWatch(QObject *parent, std::function<void()> closed) : QObject(parent), m_closed(std::move(closed)) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Queued, so the callback runs from the event loop after the list has finished hiding, not
        // in the middle of that event. Since the watch is the context object, a pending call is
        // dropped if the watch is destroyed first.
        if (event->type() == QEvent::Hide && m_closed)
            QMetaObject::invokeMethod(this, m_closed, Qt::QueuedConnection);
        // The filter only observes; the event still reaches the list.
        return false;
    }

private:
    std::function<void()> m_closed;
};

// The pieces of a multi-choice text: separators in a row count as one; a
// piece of blanks only ends the list.
std::vector<QString> CheckListPieces(const QString &text, const QString &separator)
{
    // With ";" as separator, "a; b;;c" gives a, b and c, while "a; ;c" gives only a, because the
    // blank piece stops the loop.
    std::vector<QString> pieces;
    for (const QString &raw : text.split(separator, Qt::SkipEmptyParts)) {
        const QString piece = raw.trimmed();
        if (piece.isEmpty())
            break;
        pieces.push_back(piece);
    }
    return pieces;
}

} // namespace

QComboBox *CCheckBoxComboBoxPropertyEx::CreateCombo(QWidget *parent, QRect rect)
{
    auto *combo = new CSUICheckComboBox(parent);
    combo->Create(ui::WS_VSCROLL, QRect(rect.left(), m_Rect.top(), rect.width(), 400), parent, 3);
    // OnClickButton splits the row's text at the same character, so the two have to be changed
    // together.
    combo->SetSeparator(L";");
    combo->resize(rect.width(), rect.height());
    return combo;
}

// Opens the drop-down with the items of the current text ticked. The text is split and matched
// before the popup is shown, so the list appears with its ticks in place.
void CCheckBoxComboBoxPropertyEx::OnClickButton(QPoint)
{
    auto *combo = qobject_cast<CSUICheckComboBox *>(GetComboWnd());
    if (!combo)
        return;
    m_bButtonIsDown = true;
    Redraw();
    const QString text = QString::fromStdWString(InPlaceText());
    // This loop only sets ticks and clears none. The match is exact and case-sensitive; a piece
    // without an item is passed over, and items with equal text are all ticked.
    for (const QString &piece : CheckListPieces(text, QStringLiteral(";")))
        for (int i = 0; i < combo->count(); ++i)
            if (combo->itemText(i) == piece)
                combo->SetCheck(i, true);
    combo->update();
    // The whole text is looked up, not its pieces. A text of several choices that equals no single
    // item gives -1, which leaves the combo without a current item.
    combo->setCurrentIndex(combo->findText(text, Qt::MatchExactly));
    combo->show();
    combo->setFocus();
    combo->showPopup();
    // One watch per list window. Without the findChild test each further click would add another
    // filter, and one closing would run OnCloseCombo several times.
    if (QWidget *list = combo->view() ? combo->view()->window() : nullptr; list && !list->findChild<CheckListCloseWatch *>()) {
        // The callback arrives late, so it first checks that this combo still exists and is still
        // the row's editor; a closing that belongs to an earlier combo is ignored.
        auto *watch = new CheckListCloseWatch(list, [combo = QPointer<QComboBox>(combo), this] {
            if (combo && GetComboWnd() == combo)
                OnCloseCombo();
        });
        list->installEventFilter(watch);
    }
}

void CCheckBoxComboBoxPropertyEx::OnCloseCombo()
{
    // The ticked items are written to the row and stored first, while the combo is still the row's
    // editor; the base class does its closing work afterwards.
    if (auto *combo = qobject_cast<CSUICheckComboBox *>(GetComboWnd())) {
        SetInPlaceText(combo->GetDisplayText());
        OnUpdateValue();
    }
    CComboBoxPropertyEx::OnCloseCombo();
}

QWidget *CButtonComboBoxPropertyEx::CreateInPlaceEdit(QRect rect, bool &defaultFormat)
{
    CMFCPropertyGridCtrlEx *grid = SkinnedOwner();
    if (!grid)
        return nullptr;
    auto *chooser = new CPropComListCtrl(grid->viewport());
    // The last choice made in this row goes before the row's value as the starting point.
    chooser->initialValue = m_strLastChosen.empty() ? FormatProperty() : m_strLastChosen;
    // The values offered to the chooser come from the owner grid if one is set, otherwise from the
    // grid the row sits in.
    CMFCPropertyGridCtrl *owner = m_pOwnerGrid ? m_pOwnerGrid : grid;
    QPointer<CMFCPropertyGridCtrl> guard(owner);
    // The grid is held through a guarded pointer, so a call after its destruction returns an empty
    // map. The values are gathered at each call, not when the chooser opens.
    chooser->collectValues = [guard] {
        std::map<std::wstring, std::wstring> values;
        if (guard)
            CollectGridValues(guard.data(), values);
        return values;
    };
    chooser->ownerUpdate = [this] { OnUpdateValue(); };
    if (!chooser->Create(rect, grid->viewport(), 3)) {
        delete chooser;
        return nullptr;
    }
    chooser->show();
    defaultFormat = false;
    return chooser;
}

bool CButtonComboBoxPropertyEx::OnUpdateValue()
{
    auto *chooser = qobject_cast<CPropComListCtrl *>(m_pWndInPlace.data());
    if (!(m_bEnabled && m_bAllowEdit) || !chooser)
        return true;
    const std::wstring text = chooser->CurrentText();
    // Remembered before the comparison, so the next chooser starts from this text even if the
    // value did not change or TextToVar refused it.
    m_strLastChosen = text;
    const std::wstring extra; // the chooser hands back no extra text
    // The extra text is empty here, so one left in the row from before counts as a change and is
    // cleared along with it.
    const bool changed = text != FormatProperty() || extra != m_strEditorExtra;
    if (changed && TextToVar(text)) {
        m_strEditorExtra = extra;
        if (m_pWndList)
            m_pWndList->OnPropertyChanged(this);
    }
    return true;
}

// ---- Radio group row ----------------------------------------------------------------------

CRadioGroupListProperty::CRadioGroupListProperty(const std::wstring &name, std::uintptr_t data)
    : CVPropertyGridPropertyBase(name, data, true)
{
}

// Turns the value into text by its type. Real numbers get six decimals, so 1.5 becomes "1.500000";
// OnUpdateValue compares the combo's text with this exact form.
std::wstring CRadioGroupListProperty::FormatProperty()
{
    char buf[64];
    switch (m_varValue.typeId()) {
    case QMetaType::Short: std::snprintf(buf, sizeof buf, "%d", m_varValue.value<short>()); break;
    case QMetaType::Int: std::snprintf(buf, sizeof buf, "%ld", static_cast<long>(m_varValue.toInt())); break;
    case QMetaType::Float: std::snprintf(buf, sizeof buf, "%f", static_cast<double>(m_varValue.toFloat())); break;
    case QMetaType::Double: std::snprintf(buf, sizeof buf, "%lf", m_varValue.toDouble()); break;
    case QMetaType::QString: return m_varValue.toString().toStdWString();
    // A byte is shown as the character it encodes, not as a number: 65 gives "A". Zero gives an
    // empty text instead of a string holding a null character.
    case QMetaType::UChar: {
        const auto c = m_varValue.value<uchar>();
        return c ? std::wstring(1, static_cast<wchar_t>(c)) : std::wstring();
    }
    case QMetaType::UShort: std::snprintf(buf, sizeof buf, "%u", static_cast<unsigned>(m_varValue.value<ushort>())); break;
    case QMetaType::UInt: std::snprintf(buf, sizeof buf, "%u", m_varValue.toUInt()); break;
    // Types without a case above show this marker in the grid.
    default: return L"*** error ***";
    }
    return QString::fromLatin1(buf).toStdWString();
}

QWidget *CRadioGroupListProperty::CreateInPlaceEdit(QRect rect, bool &defaultFormat)
{
    if (m_bReadOnly)
        return nullptr;
    return CVPropertyGridPropertyBase::CreateInPlaceEdit(rect, defaultFormat);
}

bool CRadioGroupListProperty::OnUpdateValue()
{
    // Rows that are not radio groups follow the usual path of the base class.
    if (!m_bRadioGroup)
        return CVPropertyGridPropertyBase::OnUpdateValue();
    if (!m_pWndInPlace)
        return true;
    const std::wstring text = InPlaceText();
    // Must be worked out before TextToVar, which replaces the value that FormatProperty reads.
    const bool changed = text != FormatProperty();
    TextToVar(text);
    if (changed && m_pWndList)
        m_pWndList->OnPropertyChanged(this);
    // Asked for after the notification, because a change handler may already have ended the edit.
    // The choice closes the editor at once instead of waiting for the row to lose focus.
    QComboBox *combo = GetComboWnd();
    if (changed && combo && m_pWndList) {
        // The member rows the choice shows and hides are redrawn in one go.
        m_pWndList->setUpdatesEnabled(false);
        OnEndEdit();
        m_pWndList->setUpdatesEnabled(true);
    }
    return true;
}

// ---- Check row ----------------------------------------------------------------------------

CCheckBoxProp::CCheckBoxProp(const std::wstring &name, const QVariant &value, const std::wstring &description,
                             std::uintptr_t data)
    : CVPropertyGridPropertyBase(name, value, description, data)
{
    // Anything other than the checked text, compared without regard to case, starts as unchecked.
    m_bChecked = value.toString().compare(QString::fromStdWString(m_strChecked), Qt::CaseInsensitive) == 0;
}

// Draws the box in the grid's style, or in the application's if the row is in no grid. The pen is
// put back because the style draws with the caller's painter.
void CCheckBoxProp::DrawCheckBox(QPainter *dc, QRect rect, bool checked)
{
    QStyleOptionButton option;
    option.rect = rect;
    option.state = (checked ? QStyle::State_On : QStyle::State_Off) |
                   (m_bEnabled ? QStyle::State_Enabled : QStyle::State_None);
    QWidget *w = m_pWndList ? static_cast<QWidget *>(m_pWndList) : nullptr;
    QStyle *style = w ? w->style() : QApplication::style();
    const QPen keep = dc->pen();
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, dc, w);
    dc->setPen(keep);
}

void CCheckBoxProp::OnDrawName(QPainter *dc, QRect rect)
{
    const int h = rect.height();
    // Scaled from the row height: a row 20 high gets a box 12 by 12, one pixel from the left and
    // four from the top, and the name starts 14 pixels in. Clicks are tested against this rect, so
    // they follow the last painting. The lower bound of 0 covers rows less than 8 high.
    m_rectCheck = QRect(rect.left() + 1, rect.top() + 4, std::max(0, h - 8), std::max(0, h - 8));
    QRect name = rect;
    name.setLeft(rect.left() + h - 6);
    CVPropertyGridPropertyBase::OnDrawName(dc, name);
    DrawCheckBox(dc, m_rectCheck, m_bChecked);
}

void CCheckBoxProp::Toggle()
{
    // The flag flips first: OnUpdateValue compares it with the stored value and writes only if the
    // two disagree.
    m_bChecked = !m_bChecked;
    if (m_pWndList)
        m_pWndList->viewport()->update(m_rectCheck);
    OnUpdateValue();
}

// A click on the name itself only selects; the box alone reacts.
void CCheckBoxProp::OnClickName(QPoint point)
{
    if (IsCheckEditable() && m_rectCheck.contains(point))
        Toggle();
}

bool CCheckBoxProp::OnDblClk(QPoint point)
{
    // A click in the box of an editable row toggled it already.
    if (IsCheckEditable() && m_rectCheck.contains(point))
        return true;
    Toggle();
    return true;
}

bool CCheckBoxProp::PushChar(wchar_t ch)
{
    // The space bar toggles through the double-click path. The point (-1, -1) stands for no place
    // in the box, so OnDblClk does not take it for a click already handled. Other characters are
    // swallowed.
    if (ch == L' ')
        OnDblClk(QPoint(-1, -1));
    return true;
}

bool CCheckBoxProp::OnUpdateValue()
{
    const bool valueChecked =
        m_varValue.toString().compare(QString::fromStdWString(m_strChecked), Qt::CaseInsensitive) == 0;
    // When value and box agree nothing is written or reported. A value that is neither of the two
    // texts therefore survives as long as the box stays unchecked.
    if (valueChecked == m_bChecked)
        return true;
    m_varValue = QString::fromStdWString(m_bChecked ? m_strChecked : m_strUnchecked);
    if (m_pWndList)
        m_pWndList->OnPropertyChanged(this);
    return true;
}

void CCheckBoxProp::SetValue(const QVariant &value)
{
    const QString text = value.toString();
    // Compared with the old value before the base class replaces it. The box is recomputed and
    // repainted only if the text really differs.
    if (text.compare(m_varValue.toString(), Qt::CaseInsensitive) != 0) {
        m_bChecked = text.compare(QString::fromStdWString(m_strChecked), Qt::CaseInsensitive) == 0;
        if (m_pWndList)
            m_pWndList->viewport()->update(m_rectCheck);
    }
    CVPropertyGridPropertyBase::SetValue(text);
}

// ---- Colour row ---------------------------------------------------------------------------

CVColorProperty::CVColorProperty(const std::wstring &name, std::uint32_t colorRef,
                                 const std::vector<std::uint32_t> *palette, const std::wstring &description,
                                 std::uintptr_t data)
    : CMFCPropertyGridColorProperty(name, colorRef, palette, description, data)
{
}

void CVColorProperty::OnDrawName(QPainter *dc, QRect rect)
{
    // Pen changes below are undone by the matching restore, so the next cell starts with the
    // painter as it was.
    dc->save();
    const QPalette pal = QApplication::palette();
    if (IsSelected()) {
        // The skinned name cell's layout, in the system's colours.
        const bool focused = m_pWndList && m_pWndList->hasFocus();
        dc->fillRect(rect.adjusted(0, 1, 0, 0), focused ? pal.highlight() : pal.button());
        dc->setPen(focused ? pal.highlightedText().color() : pal.buttonText().color());
    } else if (m_pWndList) {
        dc->setPen(m_pWndList->RowTextColor(this));
    } else {
        dc->setPen(pal.text().color());
    }
    const QRect t = rect.adjusted(3, 0, -3, 0);
    const QString full = QString::fromStdWString(m_strName);
    const QString shown = dc->fontMetrics().elidedText(full, Qt::ElideRight, std::max(0, t.width()));
    dc->drawText(t, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    // Records whether the name had to be shortened to fit the column.
    m_bNameIsTruncated = shown != full;
    dc->restore();
}

bool CVColorProperty::OnEdit(const QPoint *click)
{
    // Refused here, before the base class can open the editor.
    if (!m_bAllowEdit)
        return false;
    return CMFCPropertyGridColorProperty::OnEdit(click);
}

void CVColorProperty::AdjustInPlaceEditRect(QRect &edit, QRect &spin)
{
    // The base class sets both rects first; the changes below only make the edit field smaller.
    CMFCPropertyGridColorProperty::AdjustInPlaceEditRect(edit, spin);
    edit.setTop(edit.top() + 4);
    edit.setRight(edit.right() - 68);
}

void CVColorProperty::OnClickButton(QPoint point)
{
    // The base class opens the pop-up, so GetPopup is asked only afterwards.
    CMFCPropertyGridColorProperty::OnClickButton(point);
    CMFCColorPopupMenuEx *popup = GetPopup();
    if (!m_pWndList || !popup)
        return;
    // The pop-up's right edge lines up with the row's button.
    const QPoint corner = m_pWndList->viewport()->mapToGlobal(
        QPoint(m_rectButton.right() + 1 - popup->width(), m_rectButton.bottom() + 1));
    // QRect::right() is the last pixel inside, hence the +1 in the corner. With right() at 199 and
    // a pop-up 150 wide, x becomes 50 and the pop-up covers 50 to 199, flush with the button.
    popup->move(corner);
    popup->GetMenuBar()->AdjustLocations();
}

// ---- Collecting values --------------------------------------------------------------------

namespace {

bool XmlRowUiIs(const PROPERTY_NODE *node, const wchar_t *kind)
{
    return XmlUiSameNoCase(node->ui, kind);
}

} // namespace

// Walks a row and its sub-rows and enters node values under their oid. An oid met again overwrites
// the earlier entry, so the later row wins.
void CollectValues(CMFCPropertyGridProperty *row, std::map<std::wstring, std::wstring> &values)
{
    if (!row)
        return;
    // The row's data must be zero or the address of a PROPERTY_NODE that is still alive; it is
    // used without any other check.
    auto *node = reinterpret_cast<PROPERTY_NODE *>(row->GetData());
    if (row->IsGroup()) {
        // A radio group has a value of its own and adds it besides its members. Other groups only
        // pass the walk on, and each sub-row is judged by its own visibility.
        if (node && node->kind == PROPERTY_NODE::kRadioGroup)
            values[node->oid] = node->value;
        for (CMFCPropertyGridProperty *sub : row->SubItems())
            CollectValues(sub, values);
        return;
    }
    if (!node)
        return;
    auto *base = dynamic_cast<CVPropertyGridPropertyBase *>(row);
    // Invisible rows are left out, with two exceptions: rows marked to keep their value and rows
    // whose ui kind is "hide", which are invisible by design but still carry data.
    if (!row->IsVisible() && !(base && base->IsKeepValue()) && !XmlRowUiIs(node, L"hide"))
        return;
    // The value is read from the node, not from the grid row, so edits have to reach the node
    // before the values are collected.
    values[node->oid] = node->value;
    // An encoded form travels beside the plain one under its own key, made from the prefix, the
    // oid and "_base64".
    if (!node->encodedValue.empty())
        values[PRE_TVK + node->oid + L"_base64"] = node->encodedValue;
}

// The map is not cleared, so the values of several grids can be gathered into one.
void CollectGridValues(CMFCPropertyGridCtrl *grid, std::map<std::wstring, std::wstring> &values)
{
    if (!grid)
        return;
    for (int i = 0; i < grid->GetPropertyCount(); ++i)
        CollectValues(grid->GetProperty(i), values);
}

// Sets the state for a whole branch. Calling it with false does not open everything: rows whose ui
// kind is "readonly" or "combox" stay closed to editing.
void ApplyReadOnly(CMFCPropertyGridProperty *row, bool readOnly)
{
    if (!row)
        return;
    if (auto *base = dynamic_cast<CVPropertyGridPropertyBase *>(row))
        base->SetReadOnly(readOnly);
    auto *node = reinterpret_cast<PROPERTY_NODE *>(row->GetData());
    // Group and radio group nodes are skipped here, so their own AllowEdit state stays as it was;
    // their sub-rows are still visited below.
    if (node && node->kind != PROPERTY_NODE::kGroup && node->kind != PROPERTY_NODE::kRadioGroup)
        row->AllowEdit(!readOnly && !XmlRowUiIs(node, L"readonly") && !XmlRowUiIs(node, L"combox"));
    if (row->IsGroup())
        for (CMFCPropertyGridProperty *sub : row->SubItems())
            ApplyReadOnly(sub, readOnly);
}

// ---- Numeric rows -------------------------------------------------------------------------

CNumberEditPropertyBase::CNumberEditPropertyBase(const std::wstring &name, const QVariant &value,
                                                 const std::wstring &description, std::uintptr_t data, bool real,
                                                 bool slider, bool spin, OutOfRange outOfRange, bool reportEqual)
    : CVPropertyGridPropertyBase(name, value, description, data), m_bReal(real), m_bSlider(slider), m_bSpin(spin),
      m_outOfRange(outOfRange), m_bReportEqual(reportEqual)
{
}

// Limits are given in the value's own units. EditorNumbers does the scaling for real numbers, so
// callers must not scale them beforehand.
void CNumberEditPropertyBase::SetLimits(double minimum, double maximum, double defaultValue)
{
    m_min = minimum;
    m_max = maximum;
    m_default = defaultValue;
}

// The editor works in whole numbers only. Real values are scaled up by ScaleDecimal, and
// OnUpdateValue divides by kScale on the way back.
void CNumberEditPropertyBase::EditorNumbers(int &value, int &minimum, int &maximum, int &defaultValue) const
{
    auto toInt = [this](double v) {
        const std::int64_t n = m_bReal ? ui::ScaleDecimal(v) : static_cast<std::int64_t>(v);
        // Narrowing is done after clamping: a whole-number limit of 3000000000 becomes 2147483647
        // instead of wrapping to a negative number. Fractions in whole-number limits are cut off,
        // so 2.9 gives 2.
        return static_cast<int>(std::clamp<std::int64_t>(n, INT32_MIN, INT32_MAX));
    };
    value = m_bReal ? toInt(m_varValue.toDouble()) : m_varValue.toInt();
    minimum = toInt(m_min);
    maximum = toInt(m_max);
    defaultValue = toInt(m_default);
}

QWidget *CNumberEditPropertyBase::CreateInPlaceEdit(QRect rect, bool &defaultFormat)
{
    CMFCPropertyGridCtrlEx *grid = SkinnedOwner();
    if (!grid)
        return nullptr;
    int value = 0, minimum = 0, maximum = 0, def = 0;
    EditorNumbers(value, minimum, maximum, def);
    const QColor back = grid->m_clrBackground.isValid() ? grid->m_clrBackground : grid->palette().base().color();
    auto *popup = new CSliderEditCtrl(value, minimum, maximum, def, [this] { OnUpdateValue(); }, back,
                                      m_bDefaultButton, m_bReal);
    // Both switches are set before Create, so the control has them when its window is built.
    popup->m_bShowSlider = m_bSlider;
    popup->m_bShowSpin = m_bSpin;
    QPointer<CMFCPropertyGridCtrlEx> owner(grid);
    // A click outside ends the edit through the grid. The guarded pointer makes the call do
    // nothing if the grid has gone.
    popup->outsideClick = [owner] {
        if (owner)
            owner->EndEditItem(true);
    };
    if (!popup->Create(rect, grid->viewport(), 3)) {
        delete popup;
        return nullptr;
    }
    popup->show();
    defaultFormat = false;
    return popup;
}

// Reads the number from the open editor and stores it if it is in range. False is returned in one
// case only, an out-of-range number under KeepOpen.
bool CNumberEditPropertyBase::OnUpdateValue()
{
    auto *popup = qobject_cast<CSliderEditCtrl *>(m_pWndInPlace.data());
    if (!popup)
        return true;
    int inRange = 0;
    std::wstring message;
    const int number = popup->RangeCheck(inRange, message);
    if (!inRange) {
        if (m_outOfRange == OutOfRange::KeepOpen) {
            QApplication::beep();
            return false;
        }
        // The other policy explains the problem, writes the editor's own ValueText back into the
        // field and counts the update as done; the row's value is not touched.
        ShowRowMessage(message);
        popup->Edit()->SetWindowTextW(popup->ValueText().c_str());
        return true;
    }
    const QVariant next = m_bReal ? QVariant(static_cast<double>(number) / CSliderEditCtrl::kScale) : QVariant(number);
    const bool changed = next != m_varValue;
    // Stored before the notification, so a handler that reads the row sees the new number.
    m_varValue = next;
    // Rows with m_bReportEqual notify the grid even if the number is the same as before.
    if ((changed || m_bReportEqual) && m_pWndList)
        m_pWndList->OnPropertyChanged(this);
    return true;
}

QWidget *CHsrollBarProperty::CreateInPlaceEdit(QRect rect, bool &defaultFormat)
{
    CMFCPropertyGridCtrlEx *grid = SkinnedOwner();
    if (!grid)
        return nullptr;
    // The bar gets the row itself as its last argument.
    auto *bar = new CHsrollbarCtrl(m_varValue.toInt(), m_nMin, m_nMax, m_nDefault, this);
    if (!bar->Create(rect, grid->viewport(), 3)) {
        delete bar;
        return nullptr;
    }
    bar->show();
    defaultFormat = false;
    return bar;
}

bool CHsrollBarProperty::OnUpdateValue()
{
    auto *bar = qobject_cast<CHsrollbarCtrl *>(m_pWndInPlace.data());
    if (!bar)
        return true;
    // The type is tested too: a value held as the text "5" with the bar at 5 is still replaced by
    // the integer 5 and reported once.
    if (bar->GetValue() != m_varValue.toInt() || m_varValue.typeId() != QMetaType::Int) {
        m_varValue = bar->GetValue();
        if (m_pWndList)
            m_pWndList->OnPropertyChanged(this);
    }
    return true;
}

// ---- Button rows --------------------------------------------------------------------------

void CButtonPropCtrl::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_pOwner) {
        // The row is focused and selected before the press is reported, so a handler that asks for
        // the current row finds this one.
        if (CMFCPropertyGridCtrl *grid = m_pOwner->GetOwnerList()) {
            grid->setFocus(Qt::MouseFocusReason);
            grid->SetCurSel(m_pOwner);
        }
        m_pOwner->OnUpdateValue();
    }
    CSUIButton::mouseReleaseEvent(event);
}

CButtonProperty::CButtonProperty(const std::wstring &name, const QVariant &value, const std::wstring &description,
                                 std::uintptr_t data)
    : CVPropertyGridPropertyBase(name, value, description, data), m_strCaption(name)
{
}

// The button is a child of the grid's viewport, which can outlive the row, so the row removes it
// itself; otherwise it would stay on screen with a pointer to a destroyed owner.
CButtonProperty::~CButtonProperty() { delete m_pButton.data(); }

// Places the button in the value column. With the row at left 0 and a name column 100 wide, it
// starts at 103.
void CButtonProperty::AdjustButtonRect()
{
    const int nameWidth = m_pWndList ? m_pWndList->GetLeftColumnWidth() : 0;
    m_rectButton = QRect(QPoint(m_Rect.left() + nameWidth + 3, m_Rect.top() + 2),
                         QPoint(m_Rect.right() - 1, m_Rect.bottom() - 1));
}

// Without a name column the button takes the whole row, less one pixel on each side.
void CFullRowButtonProperty::AdjustButtonRect() { m_rectButton = m_Rect.adjusted(1, 1, -1, -1); }

// Only the background is filled; the button carries the caption.
void CFullRowButtonProperty::OnDrawName(QPainter *dc, QRect rect)
{
    if (m_pWndList)
        dc->fillRect(rect, m_pWndList->palette().button());
}

// The button is made late, once the row is in a grid and has a real rect. Repeated calls do
// nothing while it exists, so painting and moving may both call this.
void CButtonProperty::EnsureButton()
{
    if (m_pButton || !m_pWndList || m_Rect.isEmpty())
        return;
    AdjustButtonRect();
    auto *button = new CButtonPropCtrl(m_pWndList->viewport());
    button->m_pOwner = this;
    button->setText(QString::fromStdWString(m_strCaption));
    ui::SetCtrlId(button, 3);
    button->setGeometry(m_rectButton);
    button->show();
    m_pButton = button;
}

// Nothing is painted here. The first drawing of the row creates the button, which then draws
// itself.
void CButtonProperty::OnDrawValue(QPainter *, QRect) { EnsureButton(); }

void CButtonProperty::OnPosSizeChanged(QRect old)
{
    if (!m_pWndList)
        return;
    EnsureButton();
    if (m_pButton) {
        AdjustButtonRect();
        m_pButton->setGeometry(m_rectButton);
        const QRect list = m_pWndList->GetListRect();
        // Hidden under a collapsed parent or when too far down. The button may reach a little
        // below the list: with list.bottom() at 300, a button ending at 309 is shown and one
        // ending at 310 is not.
        const bool shown = !m_Rect.isEmpty() && IsParentExpanded() && m_rectButton.bottom() + 1 < list.bottom() + 1 + 10;
        m_pButton->setVisible(shown);
    }
    // Repaints the place the row has left.
    m_pWndList->viewport()->update(old);
}

// There is no value to compare, so each press is reported to the grid as a change.
bool CButtonProperty::OnUpdateValue()
{
    if (m_pWndList)
        m_pWndList->OnPropertyChanged(this);
    return true;
}
