// Value rules and list patterns shared by every codec of the master.
#include <QSV_ServiceCodecs/CodecCore.h>

#include <QSV_CommonHelper/EnumTables.h>
#include <QCL_CommonHelper/StringUtil.h>
#include <QSV_Wire/StreamBuffer.h>

#include <cstring>
#include <limits>
#include <strings.h>

namespace svc {

namespace {

// Converted from the view itself: element and attribute names are short,
// and their UTF-8 text then stays in the string's own room.
std::string Name(std::wstring_view name) { return shared::UTF16ToUTF8(name.data(), name.size()); }

// Calls use(const wchar_t *) with an attribute's text as AttrText gives it:
// a short ASCII value (every flag and type name) widened in a buffer on the
// stack, any other converted, so that reading a flag or a type allocates
// nothing.
template <class Use> auto WithAttrText(const Node &node, std::wstring_view name, Use &&use)
{
    const char *value = node.element().attribute(Name(name).c_str()).value();
    constexpr std::size_t kRoom = 64;
    // Holds up to 63 ASCII characters plus the terminator. A value of 64 characters, or one with a
    // byte of 0x80 or above, stops the loop before its end and takes the converting path below.
    wchar_t text[kRoom];
    std::size_t n = 0;
    for (; n + 1 < kRoom && value[n] != '\0' && static_cast<unsigned char>(value[n]) < 0x80; ++n)
        text[n] = static_cast<wchar_t>(value[n]);
    if (value[n] == '\0') {
        text[n] = L'\0';
        // The pointer is into this frame's buffer, so `use` must finish with the text before it
        // returns and must not hand the pointer back.
        return use(static_cast<const wchar_t *>(text));
    }
    const std::wstring wide = shared::UTF8ToUTF16(value);
    return use(wide.c_str());
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// pugixml's integer reading: magnitude as 64 bits plus sign and overflow.
struct Parsed {
    // Once overflow is set, the magnitude has wrapped and means nothing; callers test the flag
    // before using the number.
    uint64_t magnitude = 0;
    bool negative = false;
    bool overflow = false;
};

// Skips blanks, takes one optional sign, then reads digits up to the first character that is not
// one: " 12ab" gives 12. Null, empty text, or text without leading digits gives 0, so a caller
// cannot tell those from a real zero.
Parsed ParseMagnitude(const char *s)
{
    Parsed p;
    if (!s)
        return p;
    while (IsBlank(*s))
        ++s;
    p.negative = *s == '-';
    if (*s == '-' || *s == '+')
        ++s;
    // Setting the 0x20 bit folds 'X' onto 'x', so both prefixes select hexadecimal. The sign is
    // already consumed here, so "-0x10" is 16 with negative set.
    if (s[0] == '0' && (s[1] | ' ') == 'x') {
        s += 2;
        for (int d; (d = HexDigit(*s)) >= 0; ++s) {
            // A bit among the top four would be lost by the shift. Sixteen significant digits fit
            // and a seventeenth overflows, while leading zeros cost nothing.
            if (p.magnitude >> 60)
                p.overflow = true;
            p.magnitude = (p.magnitude << 4) | uint64_t(d);
        }
    } else {
        for (; *s >= '0' && *s <= '9'; ++s) {
            const uint64_t d = uint64_t(*s - '0');
            // Tested before multiplying, as the product would wrap unnoticed. With
            // 1844674407370955161 read so far, a next digit of 5 just reaches the 64-bit maximum
            // and a 6 sets overflow.
            if (p.magnitude > (std::numeric_limits<uint64_t>::max() - d) / 10)
                p.overflow = true;
            p.magnitude = p.magnitude * 10 + d;
        }
    }
    return p;
}

} // namespace

// ---------------------------------------------------------------- numbers

uint64_t ParseUInt64(const char *text)
{
    const Parsed p = ParseMagnitude(text);
    if (p.negative)
        return 0;
    return p.overflow ? std::numeric_limits<uint64_t>::max() : p.magnitude;
}

uint32_t ParseUInt32(const char *text)
{
    // Out-of-range input saturates instead of wrapping: "-5" gives 0 and "4294967296" gives
    // 4294967295.
    const Parsed p = ParseMagnitude(text);
    if (p.negative)
        return 0;
    if (p.overflow || p.magnitude > std::numeric_limits<uint32_t>::max())
        return std::numeric_limits<uint32_t>::max();
    return uint32_t(p.magnitude);
}

int32_t ParseInt32(const char *text)
{
    const Parsed p = ParseMagnitude(text);
    if (p.negative) {
        // The negative side reaches one further than the positive: "-2147483648" is in range,
        // "-2147483649" is clamped to the same minimum. The negation below is done in 64 bits
        // because 2147483648 has no int32_t form.
        if (p.overflow || p.magnitude > uint64_t(std::numeric_limits<int32_t>::max()) + 1)
            return std::numeric_limits<int32_t>::min();
        return int32_t(-int64_t(p.magnitude));
    }
    if (p.overflow || p.magnitude > uint64_t(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return int32_t(p.magnitude);
}

// Returns false and leaves `value` alone when the attribute is missing; a present but empty
// attribute returns true with "". The pointer refers to the document's own storage, so it must not
// outlive the document or a change to the attribute.
bool AttrRaw(const Node &node, std::wstring_view name, const char *&value)
{
    pugi::xml_attribute a = node.element().attribute(Name(name).c_str());
    if (!a)
        return false;
    value = a.value();
    return true;
}

bool ChildTextRaw(Node &node, std::wstring_view name, const char *&value)
{
    // Looks at the first child of that name only. An element without a text node counts as
    // missing, so `<a/>` returns false, unlike an empty attribute in AttrRaw.
    pugi::xml_text t = node.element().child(Name(name).c_str()).text();
    if (!t)
        return false;
    value = t.get();
    return true;
}

bool OwnTextRaw(const Node &node, const char *&value)
{
    pugi::xml_text t = node.element().text();
    if (!t)
        return false;
    value = t.get();
    return true;
}

// ---------------------------------------------------------------- text

void ReadText(Node &node, std::wstring_view name, std::wstring &target)
{
    pugi::xml_text t = node.element().child(Name(name).c_str()).text();
    // Without text the target keeps its value, so callers set their defaults before reading.
    if (t)
        target = shared::UTF8ToUTF16(t.get());
}

void ReadOwnText(const Node &node, std::wstring &target)
{
    pugi::xml_text t = node.element().text();
    if (t)
        target = shared::UTF8ToUTF16(t.get());
}

std::wstring AttrText(const Node &node, std::wstring_view name)
{
    // A missing attribute yields an empty string, the same as an empty one; use AttrRaw where the
    // difference matters.
    return shared::UTF8ToUTF16(node.element().attribute(Name(name).c_str()).value());
}

// ---------------------------------------------------------------- flags

bool AttrStr2Bool(const Node &node, std::wstring_view name)
{
    return WithAttrText(node, name, [](const wchar_t *text) { return Str2Bool(text); });
}

void ReadAttrFlag(const Node &node, std::wstring_view name, bool &target) { node.read_attr_flag(name, target); }

void ReadChildBool(Node &node, std::wstring_view name, bool &target)
{
    pugi::xml_text t = node.element().child(Name(name).c_str()).text();
    // Empty text, such as an empty CDATA section, also keeps the target, so only actual characters
    // can change a flag.
    if (t && *t.get())
        target = wire::TextIsTrueOrOne(t.get());
}

bool ChildStr2Bool(Node &node, std::wstring_view name)
{
    // Nothing is kept from the caller here: a missing child reaches Str2Bool as empty text,
    // whereas ReadChildBool would leave its target as it was.
    std::wstring text;
    ReadText(node, name, text);
    return Str2Bool(text.c_str());
}

// ---------------------------------------------------------------- resource types

int AttrResourceType(const Node &node, std::wstring_view name)
{
    return WithAttrText(node, name, [](const wchar_t *text) { return Str2ResourceType(text); });
}

void WriteResourceType(Node &node, int type, std::wstring_view name)
{
    node.write_attr_string(name, ResourceType2Str(type));
}

// ---------------------------------------------------------------- writers

void WriteText(Node &node, std::wstring_view name, std::wstring_view text)
{
    // An empty text still gives the element: it is found or appended first.
    pugi::xml_node c = node.find_or_append(name);
    if (c && !text.empty())
        c.append_child(pugi::node_pcdata).set_value(shared::UTF16ToUTF8(std::wstring(text)).c_str());
}

void WriteUInt(Node &node, std::wstring_view name, uint64_t value) { node.write_uint64(name, value); }
void WriteInt(Node &node, std::wstring_view name, int64_t value) { node.write_int64(name, value); }
void WriteBool(Node &node, std::wstring_view name, bool value) { node.write_bool(name, value); }
void WriteAttrText(Node &node, std::wstring_view name, std::wstring_view text) { node.write_attr_string(name, text); }
void WriteAttrUInt(Node &node, std::wstring_view name, uint64_t value) { node.write_attr_uint64(name, value); }
void WriteAttrInt(Node &node, std::wstring_view name, int64_t value) { node.write_attr_int64(name, value); }
void WriteAttrBool(Node &node, std::wstring_view name, bool value) { node.write_attr_string(name, Bool2Str(value)); }

Node AppendItem(Node &list)
{
    // A null list yields a null item, on which pugixml's writes do nothing. The item inherits the
    // list's version, so nested writers see the same one.
    pugi::xml_node item = list.element() ? list.element().append_child("item") : pugi::xml_node();
    return Node(item, list.version());
}

void SetOwnText(Node &node, std::wstring_view text)
{
    // Empty text adds no node, so ReadOwnText on such an element later keeps its target.
    if (node.element() && !text.empty())
        node.element().append_child(pugi::node_pcdata).set_value(shared::UTF16ToUTF8(std::wstring(text)).c_str());
}

// ---------------------------------------------------------------- embedded XML

void WriteEmbeddedXml(Node &node, std::wstring_view name, const std::wstring &xml)
{
    pugi::xml_node target = node.find_or_append(name);
    if (!target)
        return;
    pugi::xml_document doc;
    const std::string utf8 = shared::UTF16ToUTF8(std::wstring(xml));
    // Fails for plain text, which has no document element, and for malformed markup; both then go
    // out below as escaped text. The encoding is named so that pugixml does not guess it from the
    // bytes.
    pugi::xml_parse_result r = doc.load_buffer(utf8.data(), utf8.size(), pugi::parse_default, pugi::encoding_utf8);
    if (r && doc.first_child()) {
        // The string may hold several top-level elements, and each is copied in order. The copies
        // are deep, so they survive `doc`, which is destroyed on return.
        for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling())
            target.append_copy(n);
        return;
    }
    if (!xml.empty())
        target.append_child(pugi::node_pcdata).set_value(utf8.c_str());
}

void ReadEmbeddedXml(const Node &element, std::wstring &target)
{
    pugi::xml_node e = element.element();
    pugi::xml_node first = e.first_child();
    // The first child alone decides: an element means markup, anything else is read as text. An
    // empty element therefore keeps the target.
    if (first && first.type() == pugi::node_element) {
        wire::xml_bytes_writer w;
        // The writer gathers all siblings into one string. They are printed afresh with tab
        // indentation, so the result matches the received XML in content but not necessarily in
        // whitespace.
        for (pugi::xml_node n = first; n; n = n.next_sibling())
            n.print(w, "\t", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
        target = shared::UTF8ToUTF16(w.bytes);
        return;
    }
    ReadOwnText(element, target);
}

} // namespace svc
