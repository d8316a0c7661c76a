// Control-string accessors (see CtrlString.h for the contract). Every
// accessor works on the held text directly; nothing is parsed ahead.
#include <QSV_CommonHelper/CtrlString.h>

#include "NumParse_p.h"
#include "TextUtil_p.h"

#include <cwchar>

using qsv_detail::findNoCase;

namespace {

std::size_t hostStart(const std::wstring &text)
{
    const std::size_t p = text.find(L"://");
    return p == std::wstring::npos ? 0 : p + 3;
}

// Position of the ":" or "/" that ends the host, or npos.
std::size_t hostEnd(const std::wstring &text)
{
    const std::size_t start = hostStart(text);
    std::size_t p = text.find(L':', start);
    if (p == std::wstring::npos)
        p = text.find(L'/', start);
    return p;
}

// The value of a setting, or false when the setting is missing.
bool findSetting(const std::wstring &text, const wchar_t *key, std::wstring &value)
{
    if (key == nullptr || *key == 0 || text.empty())
        return false;
    const wchar_t *base = text.c_str();
    const wchar_t *from = base;
    const wchar_t *match = nullptr;
    while ((match = findNoCase(from, key)) != nullptr) {
        if (match != base) {
            const wchar_t before = match[-1];
            if (before == L'&' || before == L'/' || before == L'?')
                break;
        }
        from = match + 1;
    }
    if (match == nullptr)
        return false;
    const std::size_t eq = text.find(L'=', static_cast<std::size_t>(match - base));
    if (eq == std::wstring::npos)
        return false;
    const std::size_t end = text.find(L'&', eq + 1);
    value = text.substr(eq + 1, end == std::wstring::npos ? std::wstring::npos : end - eq - 1);
    return true;
}

} // namespace

CCtrlString::CCtrlString(const std::wstring &ctrlString) : m_text(new std::wstring(ctrlString)) {}

CCtrlString::CCtrlString(const CCtrlString &other) : m_text(new std::wstring(*other.m_text)) {}

CCtrlString::~CCtrlString() { delete m_text; }

CCtrlString &CCtrlString::operator=(const CCtrlString &other)
{
    if (this != &other)
        *m_text = *other.m_text;
    return *this;
}

void CCtrlString::GetProtocol(std::wstring &out) const
{
    const std::size_t p = m_text->find(L"://");
    if (p != std::wstring::npos)
        out = m_text->substr(0, p);
}

void CCtrlString::GetHostName(std::wstring &out) const
{
    const std::size_t start = hostStart(*m_text);
    const std::size_t end = hostEnd(*m_text);
    out = m_text->substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
}

void CCtrlString::SetHostName(const std::wstring &host)
{
    const std::size_t start = hostStart(*m_text);
    const std::size_t end = hostEnd(*m_text);
    std::wstring result = m_text->substr(0, start) + host;
    if (end != std::wstring::npos)
        result += m_text->substr(end);
    *m_text = std::move(result);
}

unsigned int CCtrlString::GetPort(unsigned int defaultPort) const
{
    const std::size_t colon = m_text->find(L':', hostStart(*m_text));
    if (colon == std::wstring::npos)
        return defaultPort;
    const std::size_t slash = m_text->find(L'/', colon + 1);
    const std::wstring port =
        m_text->substr(colon + 1, slash == std::wstring::npos ? std::wstring::npos : slash - colon - 1);
    return static_cast<unsigned int>(qsv_detail::wtoi(port.c_str()));
}

void CCtrlString::Get(const wchar_t *key, std::wstring &out) const
{
    std::wstring value;
    if (findSetting(*m_text, key, value))
        out = std::move(value);
}

int CCtrlString::Get(const wchar_t *key, int defaultValue) const
{
    std::wstring value;
    return findSetting(*m_text, key, value) ? qsv_detail::wtoi(value.c_str()) : defaultValue;
}

double CCtrlString::Get(const wchar_t *key, double defaultValue) const
{
    std::wstring value;
    return findSetting(*m_text, key, value) ? qsv_detail::wtof(value.c_str()) : defaultValue;
}

const std::wstring &CCtrlString::GetUrl() const { return *m_text; }

bool IsLocalHostIp(const wchar_t *address)
{
    if (address == nullptr)
        return false;
    const std::wstring a = address;
    return a.compare(0, 4, L"127.") == 0 || qsv_detail::equalsNoCase(a, L"localhost") || a == L"0.0.0.0";
}

void CheckUrl(const std::wstring &serverAddress, std::wstring &url)
{
    if (serverAddress.empty() || IsLocalHostIp(serverAddress.c_str()))
        return;
    CCtrlString parsed(url);
    std::wstring host;
    parsed.GetHostName(host);
    if (!IsLocalHostIp(host.c_str()))
        return;
    parsed.SetHostName(serverAddress);
    url = parsed.GetUrl();
}
