// The debug log (see debug_log.h).
#include "debug_log.h"

#include "text_p.h"

#include <QSV_ResourceRecords/ResourceRecords.h>

#include <pugixml.hpp>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <iomanip>
#include <iostream>
#include <vector>

namespace qsv {

namespace {
std::mutex g_currentLock;
std::shared_ptr<CDebugLog> g_current;
} // namespace

std::shared_ptr<CDebugLog> CurrentDebugLog()
{
    std::lock_guard lock(g_currentLock);
    return g_current;
}

void SetCurrentDebugLog(std::shared_ptr<CDebugLog> log)
{
    std::shared_ptr<CDebugLog> old;
    {
        std::lock_guard lock(g_currentLock);
        old = std::move(g_current);
        g_current = std::move(log);
    }
    // The old log goes outside the lock: a console log flushes on the way out.
    old.reset();
}

// ---- console log -----------------------------------------------------------

CConsoleDebugLog::CConsoleDebugLog(std::function<void(const std::wstring &)> sink) : m_sink(std::move(sink))
{
    SetPeriod(50);
    m_hasThread = StartThread();
}

CConsoleDebugLog::~CConsoleDebugLog()
{
    Stop();
    Flush();
}

void CConsoleDebugLog::LogStreamW(WStreamHolder &h)
{
    if (!m_hasThread || !h.stream)
        return;
    {
        std::lock_guard lock(m_queueLock);
        m_queue.push_back(Entry{nullptr, std::move(h.stream)});
    }
    Wake();
}

void CConsoleDebugLog::LogStreamA(AStreamHolder &h)
{
    if (!m_hasThread || !h.stream)
        return;
    {
        std::lock_guard lock(m_queueLock);
        m_queue.push_back(Entry{std::move(h.stream), nullptr});
    }
    Wake();
}

void CConsoleDebugLog::LogRangeW(const wchar_t *b, const wchar_t *e)
{
    if (!m_hasThread || !b || e < b)
        return;
    WStreamHolder h{std::make_unique<std::wostringstream>()};
    h.stream->write(b, e - b);
    LogStreamW(h);
}

void CConsoleDebugLog::LogRangeA(const char *b, const char *e)
{
    if (!m_hasThread || !b || e < b)
        return;
    AStreamHolder h{std::make_unique<std::ostringstream>()};
    h.stream->write(b, e - b);
    LogStreamA(h);
}

void CConsoleDebugLog::LogTextW(const wchar_t *t)
{
    if (t)
        LogRangeW(t, t + std::wcslen(t));
}

void CConsoleDebugLog::LogTextA(const char *t)
{
    if (t)
        LogRangeA(t, t + std::strlen(t));
}

void CConsoleDebugLog::VFormatW(size_t n, const wchar_t *fmt, va_list ap)
{
    if (!m_hasThread || !fmt)
        return;
    std::vector<wchar_t> buf((n ? n : 4096) + 1, L'\0');
    // Output longer than the buffer is cut to n characters.
    std::vswprintf(buf.data(), buf.size(), fmt, ap);
    buf.back() = L'\0';
    LogTextW(buf.data());
}

void CConsoleDebugLog::VFormatA(size_t n, const char *fmt, va_list ap)
{
    if (!m_hasThread || !fmt)
        return;
    std::vector<char> buf((n ? n : 4096) + 1, '\0');
    std::vsnprintf(buf.data(), buf.size(), fmt, ap);
    LogTextA(buf.data());
}

void CConsoleDebugLog::LogFormatNW(size_t n, const wchar_t *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    VFormatW(n, fmt, ap);
    va_end(ap);
}

void CConsoleDebugLog::LogFormatNA(size_t n, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    VFormatA(n, fmt, ap);
    va_end(ap);
}

void CConsoleDebugLog::LogFormatW(const wchar_t *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    VFormatW(4096, fmt, ap);
    va_end(ap);
}

void CConsoleDebugLog::LogFormatA(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    VFormatA(4096, fmt, ap);
    va_end(ap);
}

void CConsoleDebugLog::OnWake() { Flush(); }

void CConsoleDebugLog::Flush()
{
    std::deque<Entry> local;
    {
        std::lock_guard lock(m_queueLock);
        local.swap(m_queue);
    }
    std::wstring text;
    for (auto &e : local) {
        if (e.narrow)
            text += FromUtf8(e.narrow->str());
        if (e.wide)
            text += e.wide->str();
    }
    if (text.empty())
        return;
    if (m_sink) {
        m_sink(text);
        return;
    }
    // Standard output is narrow in this process; the text goes out as UTF-8.
    std::string out = ToUtf8(text);
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}

// ---- agent -----------------------------------------------------------------

bool CDebugLogAgent::IsEnable()
{
    auto log = CurrentDebugLog();
    return log && log->IsEnable();
}

void CDebugLogAgent::LogStreamW(WStreamHolder &h)
{
    if (auto log = CurrentDebugLog())
        log->LogStreamW(h);
}

void CDebugLogAgent::LogStreamA(AStreamHolder &h)
{
    if (auto log = CurrentDebugLog())
        log->LogStreamA(h);
}

void CDebugLogAgent::LogRangeW(const wchar_t *b, const wchar_t *e)
{
    if (auto log = CurrentDebugLog())
        log->LogRangeW(b, e);
}

void CDebugLogAgent::LogRangeA(const char *b, const char *e)
{
    if (auto log = CurrentDebugLog())
        log->LogRangeA(b, e);
}

void CDebugLogAgent::LogTextW(const wchar_t *t)
{
    if (auto log = CurrentDebugLog())
        log->LogTextW(t);
}

void CDebugLogAgent::LogTextA(const char *t)
{
    if (auto log = CurrentDebugLog())
        log->LogTextA(t);
}

// ---- elapsed time ----------------------------------------------------------

CElapsedTime::CElapsedTime(std::wostream &os, wchar_t closing)
    : m_start(std::chrono::steady_clock::now()), m_os(os), m_closing(closing)
{}

CElapsedTime::~CElapsedTime()
{
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start);
    m_os << L" elapsed time=" << std::setprecision(6) << (static_cast<double>(ms.count()) / 1000.0) << L"s. "
         << m_closing;
}

namespace {
bool IsSecretName(std::string_view name)
{
    std::string lower(name);
    for (auto &c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == "password" || lower == "oldpassword" || lower == "passwd" || lower == "pwd";
}

// Settings joined by ';' ("Server=db;Uid=ops;Password=...") are no control
// string, so the stored-record masking leaves them; a trace shows no
// password of them either.
std::string MaskSemicolonSettings(const std::string &text)
{
    if (text.find(';') == std::string::npos)
        return text;
    std::string out;
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find(';', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string_view piece(text.data() + at, end - at);
        const size_t eq = piece.find('=');
        std::string_view key = eq == std::string_view::npos ? std::string_view() : piece.substr(0, eq);
        while (!key.empty() && std::isspace(static_cast<unsigned char>(key.front())))
            key.remove_prefix(1);
        while (!key.empty() && std::isspace(static_cast<unsigned char>(key.back())))
            key.remove_suffix(1);
        if (!key.empty() && IsSecretName(key) && eq + 1 < piece.size())
            out.append(piece.substr(0, eq + 1)).append("***");
        else
            out.append(piece);
        if (end == text.size())
            break;
        out += ';';
        at = end + 1;
    }
    return out;
}

// Credentials inside a text (a control string's "Password=", a URL's
// "user:password@", a ';'-joined setting) are masked where they stand.
std::string MaskedText(const char *text)
{
    if (!std::strstr(text, "=") && !std::strstr(text, "@"))
        return text;
    return MaskSemicolonSettings(ToUtf8(MaskTextSecrets(FromUtf8(text))));
}

void MaskNode(pugi::xml_node node)
{
    for (pugi::xml_attribute a : node.attributes()) {
        if (IsSecretName(a.name()))
            a.set_value("***");
        else
            a.set_value(MaskedText(a.value()).c_str());
    }
    for (pugi::xml_node child : node.children())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            child.set_value(MaskedText(child.value()).c_str());
    if (node.type() == pugi::node_element && IsSecretName(node.name())) {
        node.remove_children();
        node.text().set("***");
        return;
    }
    // An extra value: <item><first>password</first><second>...</second></item>.
    if (pugi::xml_node first = node.child("first"); first && IsSecretName(first.text().get()))
        if (pugi::xml_node second = node.child("second")) {
            second.remove_children();
            second.text().set("***");
        }
    for (pugi::xml_node child : node.children())
        if (child.type() == pugi::node_element)
            MaskNode(child);
}
} // namespace

std::wstring MaskSecrets(std::wstring_view text)
{
    const std::string utf8 = ToUtf8(text);
    pugi::xml_document doc;
    if (!doc.load_buffer(utf8.data(), utf8.size(), pugi::parse_default, pugi::encoding_utf8)) {
        std::string lower = utf8;
        for (auto &c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower.find("pass") != std::string::npos || lower.find("pwd") != std::string::npos)
            return L"[not traced: holds a password]";
        return std::wstring(text);
    }
    for (pugi::xml_node child : doc.children())
        if (child.type() == pugi::node_element)
            MaskNode(child);
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    return FromUtf8(out.str());
}

} // namespace qsv
