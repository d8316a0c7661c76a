// Typed value coding: see PS_TypedValue.h.
#include "PS_TypedValue.h"

#include "PS_Expression.h"

#include <QCL_CommonHelper/StringUtil.h>
#include <plexa_os/Uuid.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <cwctype>

namespace psdk {

using namespace shared; // the text conversions

// ---------------------------------------------------------------------------
// Attribute access
// ---------------------------------------------------------------------------

std::wstring Attr(const pugi::xml_node &el, const char *name)
{
    const char *v = el.attribute(name).value();
    return *v ? UTF8ToUTF16(v) : std::wstring();
}

bool HasAttr(const pugi::xml_node &el, const char *name) { return static_cast<bool>(el.attribute(name)); }

std::wstring ElementText(const pugi::xml_node &el)
{
    const char *v = el.text().get();
    return *v ? UTF8ToUTF16(v) : std::wstring();
}

bool FlagText(const std::wstring &text)
{
    if (text.empty())
        return false;
    const wchar_t c = text[0];
    return c == L'1' || c == L't' || c == L'T' || c == L'y' || c == L'Y';
}

// ---------------------------------------------------------------------------
// Types and sizes
// ---------------------------------------------------------------------------

int TypeWidth(const std::wstring &type)
{
    static const std::pair<const wchar_t *, int> table[] = {
        {L"int8", 1},   {L"uint8", 1}, {L"int16", 2},  {L"uint16", 2}, {L"int32", 4},
        {L"uint32", 4}, {L"int64", 8}, {L"uint64", 8}, {L"float", 4},  {L"UUID", 16},
    };
    for (const auto &[name, width] : table)
        if (type == name)
            return width;
    return 0;
}

namespace {

bool IsStringType(const std::wstring &type) { return EqualsNoCase(type, L"string"); }

bool IsIntegerType(const std::wstring &type)
{
    return type == L"int8" || type == L"uint8" || type == L"int16" || type == L"uint16" || type == L"int32" ||
           type == L"uint32" || type == L"int64" || type == L"uint64";
}

} // namespace

int GetTypedSize(const pugi::xml_node &el)
{
    const std::wstring type = Attr(el, "type");
    if (IsStringType(type))
        return el.attribute("len").as_int();
    return TypeWidth(type);
}

CodePage GetCodePage(const pugi::xml_node &el)
{
    return Attr(el, "codepage") == L"UTF8" ? CodePage::Utf8 : CodePage::Ansi;
}

void WriteOrderedInteger(std::uint64_t value, int width, bool host, std::uint8_t *out)
{
    for (int i = 0; i < width; ++i) {
        const std::uint8_t b = static_cast<std::uint8_t>(value >> (8 * i));
        out[host ? i : width - 1 - i] = b;
    }
}

std::uint64_t ReadOrderedInteger(const std::uint8_t *in, int width, bool host)
{
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i) {
        const std::uint8_t b = in[host ? i : width - 1 - i];
        value |= static_cast<std::uint64_t>(b) << (8 * i);
    }
    return value;
}

// ---------------------------------------------------------------------------
// Number formats
// ---------------------------------------------------------------------------

namespace {

enum class ConvClass { None, Integer, Float };

struct FormatCheck {
    ConvClass conv = ConvClass::None;
    bool wide = false;  // a 64-bit length modifier (ll, l, j, I64)
    std::string narrow; // the format rewritten for snprintf
};

// Accepts literal text ("%%" included) with exactly one conversion of the
// form %[flags][width][.precision][length]conversion; width and precision
// are at most two digits and "*" is refused, so the output stays bounded.
FormatCheck CheckFormat(const std::wstring &format)
{
    FormatCheck out;
    std::string f;
    for (wchar_t c : format) {
        if (c <= 0 || c > 0x7E)
            return {};
        f += static_cast<char>(c);
    }
    int conversions = 0;
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (f[i] != '%') {
            out.narrow += f[i];
            continue;
        }
        if (i + 1 < f.size() && f[i + 1] == '%') {
            out.narrow += "%%";
            ++i;
            continue;
        }
        std::string conversion = "%";
        ++i;
        while (i < f.size() && std::strchr("-+ #0", f[i]))
            conversion += f[i++];
        int digits = 0;
        while (i < f.size() && f[i] >= '0' && f[i] <= '9' && digits < 3)
            conversion += f[i++], ++digits;
        if (digits > 2)
            return {};
        if (i < f.size() && f[i] == '.') {
            conversion += f[i++];
            digits = 0;
            while (i < f.size() && f[i] >= '0' && f[i] <= '9' && digits < 3)
                conversion += f[i++], ++digits;
            if (digits > 2)
                return {};
        }
        bool wide = false;
        if (f.compare(i, 3, "I64") == 0) {
            wide = true;
            i += 3;
        } else if (f.compare(i, 2, "ll") == 0) {
            wide = true;
            i += 2;
        } else if (i < f.size() && (f[i] == 'l' || f[i] == 'j')) {
            wide = true;
            ++i;
        } else if (f.compare(i, 2, "hh") == 0) {
            i += 2;
        } else if (i < f.size() && f[i] == 'h') {
            ++i;
        }
        if (i >= f.size())
            return {};
        const char conv = f[i];
        if (std::strchr("diuxXo", conv)) {
            out.conv = ConvClass::Integer;
            conversion += wide ? "ll" : "";
        } else if (std::strchr("fFeEgG", conv)) {
            out.conv = ConvClass::Float;
        } else {
            return {};
        }
        conversion += conv;
        out.narrow += conversion;
        out.wide = wide;
        ++conversions;
    }
    if (conversions != 1)
        return {};
    return out;
}

std::wstring Widen(const char *text)
{
    std::wstring w;
    for (const char *p = text; *p; ++p)
        w += static_cast<wchar_t>(static_cast<unsigned char>(*p));
    return w;
}

} // namespace

std::wstring FormatNumberByType(std::int64_t value, const std::wstring &type, const std::wstring &format)
{
    std::int64_t narrowed = value;
    bool isUnsigned = false;
    if (type == L"int8")
        narrowed = static_cast<std::int8_t>(value);
    else if (type == L"int16")
        narrowed = static_cast<std::int16_t>(value);
    else if (type == L"int32")
        narrowed = static_cast<std::int32_t>(value);
    else if (type == L"uint8")
        narrowed = static_cast<std::uint8_t>(value), isUnsigned = true;
    else if (type == L"uint16")
        narrowed = static_cast<std::uint16_t>(value), isUnsigned = true;
    else if (type == L"uint32")
        narrowed = static_cast<std::uint32_t>(value), isUnsigned = true;
    else if (type == L"uint64")
        isUnsigned = true;
    else if (type != L"int64")
        return {};
    char buffer[64] = {};
    if (!format.empty()) {
        const FormatCheck check = CheckFormat(format);
        if (check.conv == ConvClass::Integer) {
            if (check.wide)
                std::snprintf(buffer, sizeof buffer, check.narrow.c_str(), static_cast<long long>(narrowed));
            else
                std::snprintf(buffer, sizeof buffer, check.narrow.c_str(),
                              static_cast<int>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(narrowed))));
            return Widen(buffer);
        }
        // Anything else is refused: the type's default below.
    }
    if (type == L"uint64")
        std::snprintf(buffer, sizeof buffer, "%llu", static_cast<unsigned long long>(value));
    else if (isUnsigned)
        std::snprintf(buffer, sizeof buffer, "%llu", static_cast<unsigned long long>(narrowed));
    else
        std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(narrowed));
    return Widen(buffer);
}

std::wstring FormatFloat(float value, const std::wstring &format)
{
    char buffer[64] = {};
    if (!format.empty()) {
        const FormatCheck check = CheckFormat(format);
        if (check.conv == ConvClass::Float) {
            std::snprintf(buffer, sizeof buffer, check.narrow.c_str(), static_cast<double>(value));
            return Widen(buffer);
        }
    }
    std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(value));
    return Widen(buffer);
}

// ---------------------------------------------------------------------------
// UUIDs
// ---------------------------------------------------------------------------

namespace {

bool IsStandardUuidForm(const std::wstring &text)
{
    if (text.size() != 36)
        return false;
    for (std::size_t i = 0; i < 36; ++i) {
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? text[i] != L'-' : !std::iswxdigit(static_cast<wint_t>(text[i])))
            return false;
    }
    return true;
}

} // namespace

bool ParseUuidText(const std::wstring &text, std::uint8_t out[16])
{
    std::memset(out, 0, 16);
    if (text == L"null" || text.empty() || text == L"0")
        return true;
    if (!IsStandardUuidForm(text))
        return false;
    const auto guid = plexa::os::GuidFromString(std::wstring_view(text));
    if (!guid)
        return false;
    WriteOrderedInteger(guid->Data1, 4, true, out);
    WriteOrderedInteger(guid->Data2, 2, true, out + 4);
    WriteOrderedInteger(guid->Data3, 2, true, out + 6);
    std::memcpy(out + 8, guid->Data4, 8);
    return true;
}

std::wstring UuidToText(const std::uint8_t in[16])
{
    plexa::os::Guid guid;
    guid.Data1 = static_cast<std::uint32_t>(ReadOrderedInteger(in, 4, true));
    guid.Data2 = static_cast<std::uint16_t>(ReadOrderedInteger(in + 4, 2, true));
    guid.Data3 = static_cast<std::uint16_t>(ReadOrderedInteger(in + 6, 2, true));
    std::memcpy(guid.Data4, in + 8, 8);
    return plexa::os::GuidToWString(guid);
}

// ---------------------------------------------------------------------------
// Option tables
// ---------------------------------------------------------------------------

void ParseOptionTable(const std::wstring &text, std::map<std::wstring, std::wstring> &map, bool forwards)
{
    std::vector<std::wstring> entries, parts;
    SplitText(text, L";", entries);
    for (const auto &entry : entries) {
        SplitText(entry, L"=", parts);
        if (parts.size() == 1)
            map.emplace(parts[0], parts[0]);
        else if (parts.size() == 2)
            forwards ? map.emplace(parts[0], parts[1]) : map.emplace(parts[1], parts[0]);
    }
}

void MapOptionTextBack(const pugi::xml_node &el, std::wstring &value)
{
    if (!HasAttr(el, "UIOption"))
        return;
    std::map<std::wstring, std::wstring> map;
    ParseOptionTable(Attr(el, "UIOption"), map, true);
    auto it = map.find(value);
    if (it != map.end())
        value = it->second;
}

// ---------------------------------------------------------------------------
// "calc"
// ---------------------------------------------------------------------------

void EvaluateCalc(const std::wstring &expression, const std::wstring &calcType, const std::wstring &calcFormat,
                  std::wstring &value)
{
    std::wstring expr = expression;
    ReplaceAll(expr, L"value", value);
    if (calcType == L"float") {
        const float result = ExpressionEvaluatorFloat().Evaluate(expr);
        value = FormatFloat(result, calcFormat);
        return;
    }
    const std::int32_t result = ExpressionEvaluator().Evaluate(expr);
    value = IsIntegerType(calcType) ? FormatNumberByType(result, calcType, calcFormat) : std::wstring();
}

void ApplyCalcReplace(const pugi::xml_node &el, const ValuesMap &values, std::wstring &expression)
{
    bool started = false;
    for (auto attr : el.attributes()) {
        if (!started && std::strcmp(attr.name(), "calcreplace") != 0)
            continue;
        started = true;
        const std::wstring name = UTF8ToUTF16(attr.value());
        auto it = values.find(name);
        if (it != values.end())
            ReplaceAll(expression, name, it->second);
    }
}

// ---------------------------------------------------------------------------
// Encoding and decoding
// ---------------------------------------------------------------------------

int EncodeTypedValue(const pugi::xml_node &el, const std::wstring &valueIn, Packet &packet)
{
    const std::wstring type = Attr(el, "type");
    const bool host = Attr(el, "order") == L"host";
    const int size = GetTypedSize(el);
    std::wstring value = valueIn;
    if (HasAttr(el, "UIOption")) {
        std::map<std::wstring, std::wstring> back;
        ParseOptionTable(Attr(el, "UIOption"), back, false);
        auto it = back.find(value);
        if (it != back.end())
            value = it->second;
    }
    std::vector<std::uint8_t> buffer(size > 0 ? static_cast<std::size_t>(size) : 0, 0);

    if (type == L"float") {
        const float f = static_cast<float>(std::wcstod(value.c_str(), nullptr));
        WriteOrderedInteger(std::bit_cast<std::uint32_t>(f), 4, true, buffer.data());
    } else if (type == L"string") {
        const std::string bytes = FromWideText(value, GetCodePage(el));
        if (size > 0) {
            std::memcpy(buffer.data(), bytes.data(),
                        std::min<std::size_t>(static_cast<std::size_t>(size), bytes.size()));
        } else if (Attr(el, "len") == L"free") {
            const int prefix = HasAttr(el, "lentype") ? TypeWidth(Attr(el, "lentype")) : 4;
            buffer.assign(static_cast<std::size_t>(prefix) + bytes.size(), 0);
            WriteOrderedInteger(bytes.size(), prefix, host, buffer.data());
            std::memcpy(buffer.data() + prefix, bytes.data(), bytes.size());
        } else {
            buffer.clear();
        }
    } else if (type == L"UUID") {
        std::uint8_t uuid[16];
        if (!ParseUuidText(value, uuid))
            return -1;
        buffer.assign(uuid, uuid + 16);
    } else {
        // A differently spelled "string" is sized by "len" but not a string;
        // only integer widths up to 8 bytes are coded.
        if (size <= 0 || size > 8 || TypeWidth(type) == 0)
            return -1;
        const std::int64_t number = ParseNumber64(value);
        WriteOrderedInteger(static_cast<std::uint64_t>(number), size, host, buffer.data());
    }
    packet.insert(packet.end(), buffer.begin(), buffer.end());
    return HasAttr(el, "encode_err") ? el.attribute("encode_err").as_int() : 1;
}

int DecodeTypedValue(const pugi::xml_node &el, std::wstring &value, const std::uint8_t *&cursor, long long &remaining)
{
    const std::wstring type = Attr(el, "type");
    const bool host = Attr(el, "order") == L"host";
    const int size = GetTypedSize(el);
    if (size < 0)
        return -1; // a negative "len" is not supported
    if (remaining < size)
        return 0;
    const std::uint8_t *bytes = cursor;
    cursor += size;
    remaining -= size;

    if (type == L"float") {
        const float f = std::bit_cast<float>(static_cast<std::uint32_t>(ReadOrderedInteger(bytes, 4, true)));
        value = FormatFloat(f, Attr(el, "format"));
        return 1;
    }
    if (type == L"UUID") {
        value = UuidToText(bytes);
        return 1;
    }
    if (type != L"string") {
        if (TypeWidth(type) == 0 || size > 8) {
            cursor -= size;
            remaining += size;
            return -1;
        }
        const std::uint64_t raw = ReadOrderedInteger(bytes, size, host);
        value = FormatNumberByType(static_cast<std::int64_t>(raw), type, Attr(el, "format"));
        return 1;
    }

    std::size_t count = static_cast<std::size_t>(size);
    if (size == 0) {
        const std::wstring len = Attr(el, "len");
        if (len == L"sendhost") {
            count = remaining > 0 ? static_cast<std::size_t>(remaining) : 0;
        } else if (len == L"free") {
            const int prefix = HasAttr(el, "lentype") ? TypeWidth(Attr(el, "lentype")) : 4;
            if (prefix > 4)
                return -1; // wider prefixes are not supported
            if (remaining < prefix)
                return 0;
            count = static_cast<std::size_t>(ReadOrderedInteger(cursor, prefix, host));
            cursor += prefix;
            remaining -= prefix;
        } else {
            count = 0;
        }
        // Never read past the received bytes, whatever a prefix says.
        if (remaining < static_cast<long long>(count))
            return 0;
        bytes = cursor;
        cursor += count;
        remaining -= static_cast<long long>(count);
    }
    if (count == 0) {
        value.clear();
        return 1;
    }
    if (EqualsNoCase(Attr(el, "strType"), L"UTF16")) {
        std::u16string units;
        for (std::size_t i = 0; i + 1 < count; i += 2)
            units += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
        value += U16StringToWide(units);
        return 1;
    }
    value = ToWideText(reinterpret_cast<const char *>(bytes), count, GetCodePage(el));
    return 1;
}

} // namespace psdk
