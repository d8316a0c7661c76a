// Value encodings of resource XML (see XmlValue_p.h).
#include "XmlValue_p.h"

#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QCL_CommonHelper/StringUtil.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_Wire/XmlProtocolNode.h>

#include <cctype>
#include <charconv>
#include <cstring>
#include <strings.h>

namespace rr {

// --- Text conversion --------------------------------------------------------

std::string U8(const std::wstring &text) { return shared::UTF16ToUTF8(text); }

std::wstring W(const char *utf8) { return utf8 ? shared::UTF8ToUTF16(utf8, std::strlen(utf8)) : std::wstring(); }

std::string TypeName(int type) { return U8(ResourceType2Str(type)); }

int TypeCode(const char *name) { return Str2ResourceType(W(name).c_str()); }

std::string OutputName(int output) { return U8(SignalOutput2Str(output)); }

int OutputCode(const char *name) { return Str2SignalOutput(W(name).c_str()); }

std::string WindowTypeName(int type) { return U8(WindowType2Str(type)); }

int WindowTypeCode(const char *name) { return Str2WindowType(W(name).c_str()); }

std::string WeekName(int day) { return U8(Week2Str(day)); }

int WeekCode(const char *name) { return Str2Week(W(name).c_str()); }

std::string PlanEventName(int code) { return U8(PlanEventType2Str(code)); }

int PlanEventCode(const char *name) { return Str2PlanEventType(W(name).c_str()); }

const char *BoolText(bool value) { return value ? "true" : "false"; }

bool Str2BoolU8(const char *text) { return Str2Bool(W(text).c_str()); }

// --- Number parsing -----------------------------------------------------------

int64_t ParseInteger(const char *text)
{
    if (!text)
        return 0;
    const char *p = text;
    while (*p && std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    int base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && std::isxdigit(static_cast<unsigned char>(p[2]))) {
        base = 16;
        p += 2;
    }
    // Accumulate the magnitude with saturation; 2^63 is kept so that the
    // most negative value is reachable.
    const uint64_t limit = negative ? uint64_t(1) << 63 : uint64_t(std::numeric_limits<int64_t>::max());
    uint64_t magnitude = 0;
    bool saturated = false;
    for (;; ++p) {
        int digit;
        unsigned char c = static_cast<unsigned char>(*p);
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        if (!saturated) {
            if (magnitude > (limit - digit) / base)
                saturated = true;
            else
                magnitude = magnitude * base + digit;
        }
    }
    if (saturated)
        magnitude = limit;
    if (negative)
        return magnitude == (uint64_t(1) << 63) ? std::numeric_limits<int64_t>::min()
                                                : -static_cast<int64_t>(magnitude);
    return static_cast<int64_t>(magnitude);
}

uint64_t ParseUnsigned64(const char *text)
{
    if (!text)
        return 0;
    const char *p = text;
    while (*p && std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    if (*p == '-')
        return 0;
    if (*p == '+')
        ++p;
    int base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && std::isxdigit(static_cast<unsigned char>(p[2]))) {
        base = 16;
        p += 2;
    }
    const uint64_t max = std::numeric_limits<uint64_t>::max();
    uint64_t value = 0;
    for (;; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && std::isxdigit(c))
            digit = std::tolower(c) - 'a' + 10;
        else
            break;
        if (value > (max - digit) / base)
            return max;
        value = value * base + digit;
    }
    return value;
}

uint32_t ParseLeadingDecimalU32(const char *text)
{
    const char *p = text;
    while (*p && std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    if (*p == '+')
        ++p;
    if (!(*p >= '0' && *p <= '9'))
        return 0;
    return ClampTo<uint32_t>(ParseInteger(p));
}

// --- Element lookup ------------------------------------------------------------

Out Child(Out n, const char *name) { return n ? n.Child(name) : Out(); }

const char *TextPtr(Node element)
{
    if (!element)
        return nullptr;
    for (Node c = element.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
            return c.value();
    return nullptr;
}

namespace {
// One of 64 bits for a name: its length and its first and last letters.
uint64_t NameBit(const char *name)
{
    const std::size_t n = std::strlen(name);
    const unsigned first = n ? static_cast<unsigned char>(name[0]) : 0u;
    const unsigned last = n ? static_cast<unsigned char>(name[n - 1]) : 0u;
    return uint64_t(1) << ((n * 31u + first * 7u + last) & 63u);
}
} // namespace

Node ChildCursor::Find(Node parent, const char *name)
{
    if (!started_) {
        next_ = parent.first_child();
        started_ = true;
    }
    const uint64_t bit = NameBit(name);
    if (passed_ & bit)
        return parent.child(name); // an earlier child may carry it: the first one counts
    uint64_t passed = passed_;
    for (Node c = next_; c; c = c.next_sibling()) {
        const char *n = c.name();
        if (std::strcmp(n, name) == 0) {
            passed_ = passed | bit;
            next_ = c.next_sibling();
            return c;
        }
        passed |= NameBit(n);
    }
    return Node(); // none before the cursor (no bit) and none after it
}

bool TextOf(Node element, std::string &out)
{
    if (!element)
        return false;
    for (Node c = element.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
            out = c.value();
            return true;
        }
    }
    return false;
}

std::vector<Node> Items(Node listElement)
{
    std::vector<Node> items;
    if (!listElement)
        return items;
    for (Node c = listElement.child("item"); c; c = c.next_sibling("item"))
        items.push_back(c);
    return items;
}

// --- Writers ------------------------------------------------------------------

void WTextU8(Out n, const char *name, const std::string &text)
{
    if (n)
        n.Leaf(name, std::string_view(text));
}

void WText(Out n, const char *name, const std::wstring &text)
{
    if (n)
        n.Leaf(name, std::wstring_view(text));
}

void WVocabulary(Out n, const char *name, const wchar_t *text)
{
    if (n)
        n.Leaf(name, std::wstring_view(text ? text : L""));
}

namespace {

// A number's decimal text, as std::to_string writes it, without a string of
// its own: a record of a list writes a dozen numbers and flags, and each
// made a string that was only copied once into the text.
struct Decimal {
    char digits[24];
    std::string_view text;
    template <class Number> explicit Decimal(Number v)
    {
        const auto r = std::to_chars(digits, digits + sizeof digits, v);
        text = std::string_view(digits, size_t(r.ptr - digits));
    }
};

std::string_view BoolView(bool v) { return v ? std::string_view("true") : std::string_view("false"); }

} // namespace

void WInt(Out n, const char *name, int64_t v)
{
    if (n)
        n.Leaf(name, Decimal(v).text);
}

void WUInt(Out n, const char *name, uint64_t v)
{
    if (n)
        n.Leaf(name, Decimal(v).text);
}

void WBool(Out n, const char *name, bool v)
{
    if (n)
        n.Leaf(name, BoolView(v));
}

void ATextU8(Out n, const char *name, const std::string &text)
{
    if (n)
        n.Attribute(name, std::string_view(text));
}

void AText(Out n, const char *name, const std::wstring &text)
{
    if (n)
        n.Attribute(name, std::wstring_view(text));
}

void AVocabulary(Out n, const char *name, const wchar_t *text)
{
    if (n)
        n.Attribute(name, std::wstring_view(text ? text : L""));
}

void AInt(Out n, const char *name, int64_t v)
{
    if (n)
        n.Attribute(name, Decimal(v).text);
}

void AUInt(Out n, const char *name, uint64_t v)
{
    if (n)
        n.Attribute(name, Decimal(v).text);
}

void ABool(Out n, const char *name, bool v)
{
    if (n)
        n.Attribute(name, BoolView(v));
}

void WPoint(Out n, const char *name, const TVK_POINT &p)
{
    Out c = Child(n, name);
    AUInt(c, "x", p.x);
    AUInt(c, "y", p.y);
}

void WRectChildren(Out n, const TVK_RECT &r)
{
    WInt(n, "left", r.left);
    WInt(n, "top", r.top);
    WUInt(n, "width", r.width);
    WUInt(n, "height", r.height);
}

void WStringMap(Out n, const char *name, const StringMap &map)
{
    Out c = Child(n, name);
    const bool mask = ScopedSecretMask::Active();
    std::wstring masked;
    for (const auto &[key, value] : map) {
        Out item = c.append_child("item");
        WText(item, "first", key);
        WText(item, "second", mask ? MaskedExtraValue(key, value, masked) : value);
    }
}

void WStringSet(Out n, const char *name, const std::set<std::wstring> &set)
{
    Out c = Child(n, name);
    for (const auto &member : set) {
        Out item = c.append_child("item");
        if (!member.empty())
            item.Text(std::wstring_view(member));
    }
}

void WUIntSet(Out n, const char *name, const std::set<uint32_t> &set)
{
    Out c = Child(n, name);
    for (uint32_t member : set)
        c.append_child("item").Text(std::to_string(member));
}

void WStringList(Out n, const char *name, const std::list<std::wstring> &list)
{
    Out c = Child(n, name);
    for (const auto &entry : list) {
        Out item = c.append_child("item");
        if (!entry.empty())
            item.Text(std::wstring_view(entry));
    }
}

// --- Readers ------------------------------------------------------------------

void RTextAt(Node element, std::wstring &out)
{
    const char *t = TextPtr(element);
    out = t ? W(t) : std::wstring();
}

void RText(Node n, const char *name, std::wstring &out) { RTextAt(n.child(name), out); }

void RTextKeepAt(Node element, std::wstring &out)
{
    if (element)
        RTextAt(element, out);
}

void RTextKeep(Node n, const char *name, std::wstring &out) { RTextKeepAt(n.child(name), out); }

void RFlagAt(Node element, bool &out)
{
    if (const char *t = TextPtr(element))
        out = wire::TextIsTrueOrOne(t);
}

void RFlag(Node n, const char *name, bool &out) { RFlagAt(n.child(name), out); }

void RFlagStr2BoolAt(Node element, bool &out)
{
    const char *t = TextPtr(element);
    out = Str2BoolU8(t ? t : "");
}

void RFlagStr2Bool(Node n, const char *name, bool &out) { RFlagStr2BoolAt(n.child(name), out); }

void RFlagStr2BoolIfTextAt(Node element, bool &out)
{
    const char *t = TextPtr(element);
    if (t && *t)
        out = Str2BoolU8(t);
}

void RFlagStr2BoolIfText(Node n, const char *name, bool &out) { RFlagStr2BoolIfTextAt(n.child(name), out); }

void RAttrText(Node n, const char *name, std::wstring &out)
{
    pugi::xml_attribute a = n.attribute(name);
    out = a ? W(a.value()) : std::wstring();
}

void RAttrStr2Bool(Node n, const char *name, bool &out)
{
    pugi::xml_attribute a = n.attribute(name);
    if (a)
        out = Str2BoolU8(a.value());
}

void RPointAt(Node c, TVK_POINT &p)
{
    RAttrNum(c, "x", p.x);
    RAttrNum(c, "y", p.y);
}

void RPoint(Node n, const char *name, TVK_POINT &p) { RPointAt(n.child(name), p); }

void RRectChildren(Node n, TVK_RECT &r)
{
    ChildCursor cursor;
    RNumAt(cursor.Find(n, "left"), r.left);
    RNumAt(cursor.Find(n, "top"), r.top);
    RNumAt(cursor.Find(n, "width"), r.width);
    RNumAt(cursor.Find(n, "height"), r.height);
}

void RStringMapAt(Node element, StringMap &map)
{
    for (Node item : Items(element)) {
        ChildCursor cursor;
        std::wstring key, value;
        RTextAt(cursor.Find(item, "first"), key);
        RTextAt(cursor.Find(item, "second"), value);
        map.emplace(std::move(key), std::move(value));
    }
}

void RStringMap(Node n, const char *name, StringMap &map) { RStringMapAt(n.child(name), map); }

void RStringSetAt(Node element, std::set<std::wstring> &set)
{
    for (Node item : Items(element)) {
        const char *t = TextPtr(item);
        set.insert(W(t ? t : ""));
    }
}

void RStringSet(Node n, const char *name, std::set<std::wstring> &set) { RStringSetAt(n.child(name), set); }

void RUIntSetAt(Node element, std::set<uint32_t> &set)
{
    for (Node item : Items(element))
        if (const char *t = TextPtr(item))
            set.insert(ClampTo<uint32_t>(ParseInteger(t)));
}

void RUIntSet(Node n, const char *name, std::set<uint32_t> &set) { RUIntSetAt(n.child(name), set); }

void RStringListAt(Node element, std::list<std::wstring> &list)
{
    RList(element, list, [](Node item, std::wstring &entry) { RTextAt(item, entry); });
}

void RStringList(Node n, const char *name, std::list<std::wstring> &list) { RStringListAt(n.child(name), list); }

} // namespace rr
