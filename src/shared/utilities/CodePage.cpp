// The "ANSI"/"OEM" code-page setting and its conversions over glibc's iconv.
// A conversion opens its own iconv descriptor: descriptors keep shift state and
// are not safe to share between threads.
#include <QCL_CommonHelper/CodePage.h>

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <mutex>

namespace shared {
namespace {

std::mutex g_codePageMutex;
std::string g_codePage = "CP936";

std::string currentCodePage()
{
    std::lock_guard<std::mutex> lock(g_codePageMutex);
    return g_codePage;
}

class Iconv {
public:
    Iconv(const char *to, const char *from) : cd_(iconv_open(to, from)) {}
    ~Iconv()
    {
        if (valid())
            iconv_close(cd_);
    }
    Iconv(const Iconv &) = delete;
    Iconv &operator=(const Iconv &) = delete;
    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

// Runs iconv over the input; on a byte or character it cannot convert, writes
// the replacement and steps over `skip` input bytes.
template <typename Out>
void convert(const Iconv &cd, const char *in, size_t inBytes, size_t skip, Out &out,
             const typename Out::value_type replacement)
{
    using Unit = typename Out::value_type;
    char buffer[4096];
    char *src = const_cast<char *>(in);
    size_t left = inBytes;
    while (left > 0) {
        char *dst = buffer;
        size_t room = sizeof(buffer);
        const size_t rc = iconv(cd.get(), &src, &left, &dst, &room);
        const int err = errno;
        out.append(reinterpret_cast<const Unit *>(buffer), static_cast<size_t>(dst - buffer) / sizeof(Unit));
        if (rc != static_cast<size_t>(-1))
            break;
        if (err == E2BIG)
            continue;
        // EILSEQ (not convertible) or EINVAL (cut at the end).
        out.push_back(replacement);
        const size_t step = std::min(skip, left);
        src += step;
        left -= step;
        iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
    }
    // Flush any shift state.
    char *dst = buffer;
    size_t room = sizeof(buffer);
    iconv(cd.get(), nullptr, nullptr, &dst, &room);
    out.append(reinterpret_cast<const Unit *>(buffer), static_cast<size_t>(dst - buffer) / sizeof(Unit));
}

} // namespace

bool SetAnsiCodePage(const std::string &name)
{
    Iconv probe("WCHAR_T", name.c_str());
    if (name.empty() || !probe.valid())
        return false;
    std::lock_guard<std::mutex> lock(g_codePageMutex);
    g_codePage = name;
    return true;
}

std::string GetAnsiCodePage() { return currentCodePage(); }

std::wstring AnsiToUTF16(const char *text, size_t length)
{
    std::wstring out;
    if (!text || length == 0)
        return out;
    const std::string cp = currentCodePage();
    Iconv cd("WCHAR_T", cp.c_str());
    if (!cd.valid())
        return out;
    convert(cd, text, length, 1, out, static_cast<wchar_t>(0xFFFD));
    return out;
}

std::wstring AnsiToUTF16(const std::string &text) { return AnsiToUTF16(text.data(), text.size()); }

std::string UTF16ToAnsi(const wchar_t *text, size_t length)
{
    std::string out;
    if (!text || length == 0)
        return out;
    const std::string cp = currentCodePage();
    Iconv cd(cp.c_str(), "WCHAR_T");
    if (!cd.valid())
        return out;
    convert(cd, reinterpret_cast<const char *>(text), length * sizeof(wchar_t), sizeof(wchar_t), out, '?');
    return out;
}

std::string UTF16ToAnsi(const std::wstring &text) { return UTF16ToAnsi(text.data(), text.size()); }

std::wstring EncodingToUTF16(const char *text, size_t length, const std::string &encoding)
{
    std::wstring out;
    if (!text || length == 0 || encoding.empty())
        return out;
    Iconv cd("WCHAR_T", encoding.c_str());
    if (!cd.valid())
        return out;
    convert(cd, text, length, 1, out, static_cast<wchar_t>(0xFFFD));
    return out;
}

std::string UTF16ToEncoding(const std::wstring &text, const std::string &encoding)
{
    std::string out;
    if (text.empty() || encoding.empty())
        return out;
    Iconv cd(encoding.c_str(), "WCHAR_T");
    if (!cd.valid())
        return out;
    convert(cd, reinterpret_cast<const char *>(text.data()), text.size() * sizeof(wchar_t), sizeof(wchar_t), out, '?');
    return out;
}

} // namespace shared
