// Checked printf-style filling of language texts.
#include <QCL_SoftwareUI/Format.h>

#include <QCL_CommonHelper/LogHelper.h>

#include <cwchar>
#include <mutex>
#include <set>

namespace ui {

namespace {

// Fills printf-style language texts from a list of typed arguments without passing a text's own
// conversion to swprintf unchecked. FormatLangText walks the text, sorts each conversion with
// KindOf and compares that kind with the type the next argument holds. A conversion is rebuilt
// from its accepted parts before use. The result is all or nothing: on any mismatch
// LogMismatchOnce records the text and the caller gets it back unfilled.
enum class ConvKind { Integer, Floating, String, Bad };

// Anything not listed is Bad, including '*', 'n', 'p' and the L'\0' that stands for a text ending
// inside a conversion.
ConvKind KindOf(wchar_t conv)
{
    switch (conv) {
    case L'd': case L'i': case L'u': case L'x': case L'X': case L'o': case L'c':
        return ConvKind::Integer;
    case L'f': case L'F': case L'g': case L'G': case L'e': case L'E':
        return ConvKind::Floating;
    case L's': case L'S':
        return ConvKind::String;
    default:
        return ConvKind::Bad;
    }
}

// The set remembers each text for the life of the process, so a text drawn repeatedly logs one
// error. The mutex covers the set and the log call.
void LogMismatchOnce(const std::wstring &format)
{
    static std::mutex mutex;
    static std::set<std::wstring> logged;
    std::lock_guard<std::mutex> lock(mutex);
    if (logged.insert(format).second)
        LogHelper::GetInstance()->Error(L"ui::FormatLangText", __LINE__, L"format does not match its arguments: " + format);
}

} // namespace

std::wstring FormatLangText(const std::wstring &format, const std::vector<FormatArg> &args)
{
    std::wstring out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != L'%') {
            out += format[i];
            continue;
        }
        // "100%%" gives "100%" and uses no argument.
        if (i + 1 < format.size() && format[i + 1] == L'%') {
            out += L'%';
            ++i;
            continue;
        }
        // %[flags][width][.precision][length]conversion; '*' is not allowed.
        std::size_t j = i + 1;
        std::wstring conversion = L"%";
        while (j < format.size() && std::wcschr(L"-+ #0", format[j]))
            conversion += format[j++];
        while (j < format.size() && std::iswdigit(format[j]))
            conversion += format[j++];
        if (j < format.size() && format[j] == L'.') {
            conversion += format[j++];
            while (j < format.size() && std::iswdigit(format[j]))
                conversion += format[j++];
        }
        // Length modifiers are dropped, because the argument's stored type decides the length:
        // both "%hd" and "%I64d" end up as "%lld".
        while (j < format.size() && std::wcschr(L"hlLqjzt", format[j]))
            ++j;
        if (j + 2 < format.size() && format.compare(j, 3, L"I64") == 0)
            j += 3;
        const wchar_t conv = j < format.size() ? format[j] : L'\0';
        const ConvKind kind = KindOf(conv);
        // Also reached when the text has more conversions than there are arguments.
        if (kind == ConvKind::Bad || next >= args.size()) {
            LogMismatchOnce(format);
            return format;
        }
        const FormatArg &arg = args[next++];
        wchar_t buffer[512];
        int n = -1;
        if (kind == ConvKind::Integer && std::holds_alternative<long long>(arg)) {
            const std::wstring f = conversion + L"ll" + (conv == L'c' ? L'd' : conv);
            if (conv == L'c') {
                out += static_cast<wchar_t>(std::get<long long>(arg));
                i = j;
                continue;
            }
            n = std::swprintf(buffer, 512, f.c_str(), std::get<long long>(arg));
        } else if (kind == ConvKind::Floating && std::holds_alternative<double>(arg)) {
            n = std::swprintf(buffer, 512, (conversion + conv).c_str(), std::get<double>(arg));
        } else if (kind == ConvKind::String && std::holds_alternative<std::wstring>(arg)) {
            // Flags, width and precision still apply: "%.3s" with "abcdef" gives "abc".
            n = std::swprintf(buffer, 512, (conversion + L"ls").c_str(), std::get<std::wstring>(arg).c_str());
            if (n < 0) // longer than the buffer: the text itself
                out += std::get<std::wstring>(arg);
            i = j;
            if (n >= 0)
                out.append(buffer, static_cast<std::size_t>(n));
            continue;
        } else {
            LogMismatchOnce(format);
            return format;
        }
        if (n > 0)
            out.append(buffer, static_cast<std::size_t>(n));
        // j is on the conversion letter; the loop's ++i steps past it.
        i = j;
    }
    // Left-over arguments count as a mismatch too: "%d" with two arguments comes back as "%d".
    if (next != args.size()) {
        LogMismatchOnce(format);
        return format;
    }
    return out;
}

} // namespace ui
