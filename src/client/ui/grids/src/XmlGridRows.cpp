// Rows of the XML property grid: base, text and date-time rows (see
// XmlGridRows.h).
#include <QCL_SoftwareUI/XmlGridRows.h>

#include <QCL_SoftwareUI/PropEditCtrl.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_SoftwareUI/SoftwareUI.h>

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_PlexaExplorerHelper/SysOptions.h>

#include <QDateTimeEdit>
#include <QFontMetrics>
#include <QRegularExpression>

namespace {

QDateTime (*g_rowClock)() = nullptr;

QDateTime RowNow() { return g_rowClock ? g_rowClock() : QDateTime::currentDateTime(); }

void ShowRowMessage(const std::wstring &text)
{
    CSUIMsgBox(text.c_str(), ui::MB_OK);
}

const wchar_t kDigits[] = L"0123456789";

} // namespace

// ---- Utilities ----------------------------------------------------------------------------

bool MatchesNamedRegex(const std::wstring &text, const std::wstring &name)
{
    if (text.empty() || name.empty())
        return true;
    const std::list<std::wstring> *patterns = GetTVKRegex(name);
    if (!patterns || patterns->empty())
        return true;
    const QString subject = QString::fromStdWString(text);
    for (const std::wstring &p : *patterns) {
        // Perl-compatible patterns run with match limits instead of recursing
        // per character, so a long text cannot end the client.
        const QRegularExpression re(QString::fromStdWString(p));
        if (!re.isValid()) {
            LogHelper::GetInstance()->Error(L"MatchesNamedRegex", __LINE__, L"pattern \"{}\" of \"{}\": {}", p, name,
                                            re.errorString().toStdWString());
            return false;
        }
        if (re.match(subject).hasMatch())
            return true;
    }
    return false;
}

void CenterEditRectVertically(QRect &rect, QWidget *window)
{
    if (!window)
        return;
    const QFont font = window->font();
    const int textHeight = font.pixelSize() > 0 ? font.pixelSize() : QFontMetrics(font).height();
    const int space = rect.height() - textHeight;
    if (space > 0) {
        rect.setTop(rect.top() + space / 2);
        rect.setBottom(rect.bottom() - space / 2);
    }
}

// ---- CEditProperty ------------------------------------------------------------------------

std::wstring CEditProperty::ValueText() { return CMFCPropertyGridProperty::FormatProperty(); }

std::wstring CEditProperty::FormatProperty()
{
    const std::wstring text = ValueText();
    return m_bPassword ? std::wstring(text.size(), L'*') : text;
}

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
    case QMetaType::Float:
    case QMetaType::Double:
        chars = L"+-." + std::wstring(kDigits) + L"eE";
        mode = CPropEditCtrl::kDecimal;
        return true;
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
        chars = kDigits;
        mode = CPropEditCtrl::kWhole;
        return true;
    case QMetaType::QString:
    case QMetaType::Bool:
        chars.clear();
        mode = m_nEditKind;
        return true;
    default: return false;
    }
}

CPropEditCtrl *CEditProperty::Editor() const { return qobject_cast<CPropEditCtrl *>(m_pWndInPlace.data()); }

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
        if (t.size() != text.size())
            v = t;
    };
    trimmed(m_varValue);
    trimmed(m_varDefault);
    const bool editable = m_bEnabled && m_bAllowEdit;
    if (!editable || m_bUrlEdit)
        m_bDefaultButton = false;

    auto *edit = new CPropEditCtrl(grid->viewport());
    edit->validChars = chars;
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
    if (!edit->Create(rect, grid->viewport(), 3)) {
        delete edit;
        return nullptr;
    }
    edit->show();
    defaultFormat = false;
    return edit;
}

bool CEditProperty::OnUpdateValue()
{
    CPropEditCtrl *edit = Editor();
    if (!(m_bEnabled && m_bAllowEdit) || !edit)
        return true;
    std::wstring text, message;
    const bool accepted = edit->ValidateText(text, message);
    // The editor may have put the text right (a malformed address becomes the
    // default); the person is told why either way.
    if (!message.empty())
        ShowRowMessage(message);
    if (accepted) {
        const bool changed = text != ValueText() || edit->payloadText != browseExtra;
        if (changed && TextToVar(text)) {
            browseExtra = edit->payloadText;
            if (m_pWndList)
                m_pWndList->OnPropertyChanged(this);
        }
    }
    return true;
}

bool CEditProperty::OnClickValue(Qt::MouseButton, QPoint) { return true; }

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

void CDateTimeProperty::SetClockForTest(QDateTime (*clock)()) { g_rowClock = clock; }

QDateTimeEdit *CDateTimeProperty::Picker() const { return qobject_cast<QDateTimeEdit *>(m_pWndInPlace.data()); }

namespace {

// A value as a time: a QDateTime as it is, a text in the row's format or ISO
// form, read in the given zone.
QDateTime RowTimeOf(const QVariant &v, Qt::TimeSpec spec)
{
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    const QString text = v.toString().trimmed();
    QDateTime t = QDateTime::fromString(text, CDateTimeProperty::kFormat);
    if (!t.isValid())
        t = QDateTime::fromString(text, Qt::ISODate);
    if (t.isValid() && t.timeSpec() != Qt::UTC && t.timeSpec() != Qt::OffsetFromUTC)
        t.setTimeSpec(spec);
    return t;
}

} // namespace

void CDateTimeProperty::SetValue(const QVariant &value)
{
    const QDateTime utc = RowTimeOf(value, Qt::UTC);
    if (!utc.isValid())
        return;
    const QString local = utc.toLocalTime().toString(kFormat);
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
    const QDateTime shown = RowTimeOf(m_varValue, Qt::LocalTime);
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
    if (m_bNotInThePast && picked.toSecsSinceEpoch() < RowNow().toSecsSinceEpoch()) {
        ShowRowMessage(getLangDesc(ui::CurrentResourceModuleName(), L"IDS_TIMEEDIT_LIMITE_ERROR"));
        return false;
    }
    m_varUtc = picked.toUTC().toString(kFormat);
    const QString local = picked.toLocalTime().toString(kFormat);
    if (local.compare(m_varValue.toString(), Qt::CaseInsensitive) != 0) {
        m_varValue = local;
        if (m_pWndList)
            m_pWndList->OnPropertyChanged(this);
    }
    return true;
}
