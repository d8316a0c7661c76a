// General kinds of system option (see sys_options.h).
#include "sys_options.h"

#include "option_store.h"
#include "option_texts.h"
#include "text_p.h"

namespace qsv {

namespace {
// The caption (as the item's "name") for a key the text table has; nothing
// for one it lacks, whose row then shows its key.
void WriteCaption(std::wostream &os, const std::wstring &oid)
{
    if (const OptionText *t = FindOptionText(oid))
        os << L" name=\"" << XmlEscape(t->caption) << L"\"";
}
void WriteDescription(std::wostream &os, const std::wstring &oid)
{
    if (const OptionText *t = FindOptionText(oid))
        os << L"<desc name=\"" << XmlEscape(t->description) << L"\" />";
}
} // namespace

// ---- CLocalSysOpt ----------------------------------------------------------

CLocalSysOpt::CLocalSysOpt(std::wstring oid) : m_oid(std::move(oid)) {}

CLocalSysOpt::CLocalSysOpt(std::wstring oid, const std::wstring &defaultValue) : m_oid(std::move(oid))
{
    // Runs while the object is only a CLocalSysOpt: derived options whose
    // ApplyValue matters load again once they are complete.
    LoadValue(defaultValue);
}

void CLocalSysOpt::LoadValue(const std::wstring &d)
{
    std::wstring v = d;
    GetServerConfigString(m_oid, v);
    SetDefaultAndApply(v, d);
}

void CLocalSysOpt::SetDefaultAndApply(const std::wstring &v, const std::wstring &d)
{
    std::lock_guard lock(m_lock);
    m_default = d;
    if (ResultStatus(ApplyValue(v)) == 0) {
        m_value = v;
    } else {
        m_value = d;
        ApplyValue(d);
    }
}

std::wstring CLocalSysOpt::GetDefault()
{
    std::lock_guard lock(m_lock);
    return m_default;
}

TVKRESULT CLocalSysOpt::SetValue(const std::wstring &text)
{
    std::lock_guard lock(m_lock);
    TVKRESULT r = ApplyValue(text);
    if (ResultStatus(r) != 0)
        return r;
    if (!SetServerConfigString(m_oid, text)) {
        // Not in the settings file, the value would hold only until the next
        // start: the option keeps the value it had, so what runs is what the
        // file says, and the caller learns that nothing was stored.
        static_cast<void>(ApplyValue(m_value)); // the value it had was applied before
        return MakeMasterResult(kStatusNotStored);
    }
    m_value = text;
    return r;
}

std::wstring CLocalSysOpt::GetValue()
{
    std::lock_guard lock(m_lock);
    return m_value;
}

TVKRESULT CLocalSysOpt::ApplyValue(const std::wstring &) { return MakeMasterResult(kStatusOk); }

void CLocalSysOpt::WriteItemOpen(std::wostream &os, const wchar_t *ui)
{
    std::lock_guard lock(m_lock);
    os << L"<item oid=\"" << XmlEscape(m_oid) << L"\"";
    WriteCaption(os, m_oid);
    os << L" type=\"string\" value=\"" << XmlEscape(m_value) << L"\" ui=\"" << ui << L"\"><default>" << XmlEscape(m_default)
       << L"</default>";
    WriteDescription(os, m_oid);
}

void CLocalSysOpt::WriteXmlUI(std::wostream &os)
{
    WriteItemOpen(os, L"edit");
    os << L"</item>";
}

// ---- CIntOption ------------------------------------------------------------

CIntOption::CIntOption(std::wstring oid) : CLocalSysOpt(std::move(oid)) {}

CIntOption::CIntOption(std::wstring oid, const std::wstring &defaultValue) : CLocalSysOpt(std::move(oid))
{
    LoadValue(defaultValue);
}

TVKRESULT CIntOption::ApplyValue(const std::wstring &text)
{
    // A whole decimal number (one sign allowed, white space around it): a
    // text that is none would be stored and read back as if it were one.
    size_t i = text.find_first_not_of(L" \t");
    if (i != std::wstring::npos && (text[i] == L'+' || text[i] == L'-'))
        ++i;
    size_t digits = 0;
    while (i + digits < text.size() && text[i + digits] >= L'0' && text[i + digits] <= L'9')
        ++digits;
    if (digits == 0 || text.find_first_not_of(L" \t", i + digits) != std::wstring::npos)
        return MakeMasterResult(kStatusRefusedValue);
    m_number = LeadingInt(text);
    return MakeMasterResult(kStatusOk);
}

// ---- CComboxOption ---------------------------------------------------------

bool CComboxOption::IsChoice(const std::wstring &text)
{
    std::lock_guard lock(m_lock);
    for (const auto &c : m_choices)
        if (EqualsNoCase(c, text))
            return true;
    return false;
}

CComboxOption::CComboxOption(std::wstring oid) : CLocalSysOpt(std::move(oid)) {}

CComboxOption::CComboxOption(std::wstring oid, const std::wstring &defaultValue)
    : CLocalSysOpt(std::move(oid), defaultValue)
{}

void CComboxOption::AddChoice(const std::wstring &choice)
{
    std::lock_guard lock(m_lock);
    m_choices.push_back(choice);
}

std::vector<std::wstring> CComboxOption::Choices()
{
    std::lock_guard lock(m_lock);
    return m_choices;
}

void CComboxOption::WriteXmlUI(std::wostream &os)
{
    WriteItemOpen(os, L"combox");
    os << L"<option>";
    for (const auto &c : Choices())
        os << L"<item oid=\"" << XmlEscape(c) << L"\">" << XmlEscape(c) << L"</item>";
    os << L"</option></item>";
}

// ---- CBoolOption -----------------------------------------------------------

CBoolOption::CBoolOption(std::wstring oid, const std::wstring &defaultValue)
    : CComboxOption(std::move(oid), defaultValue)
{
    AddChoice(L"false");
    AddChoice(L"true");
    LoadValue(defaultValue);
}

TVKRESULT CBoolOption::ApplyValue(const std::wstring &text)
{
    const bool flag = EqualsNoCase(text, L"true");
    m_flag = flag;
    OnEnable(flag);
    return MakeMasterResult(kStatusOk);
}

void CBoolOption::OnEnable(bool) {}

// ---- CGroupOption ----------------------------------------------------------

CGroupOption::CGroupOption(std::wstring oid) : m_oid(std::move(oid)) {}

void CGroupOption::AddItem(const std::wstring &oid)
{
    std::lock_guard lock(m_lock);
    m_items.push_back(oid);
}

void CGroupOption::RemoveItem(const std::wstring &oid)
{
    std::lock_guard lock(m_lock);
    m_items.remove_if([&](const std::wstring &m) { return EqualsNoCase(m, oid); });
}

std::list<std::wstring> CGroupOption::Members()
{
    std::lock_guard lock(m_lock);
    return m_items;
}

void CGroupOption::WriteXmlUI(std::wostream &os)
{
    os << L"<item oid=\"" << XmlEscape(m_oid) << L"\"";
    WriteCaption(os, m_oid);
    os << L">";
    WriteDescription(os, m_oid);
    os << L"<list>";
    for (const auto &m : Members())
        os << L"<item oid=\"" << XmlEscape(m) << L"\" />";
    os << L"</list></item>";
}

} // namespace qsv
