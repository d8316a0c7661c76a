// The command port's request bodies (see GB28181CmdProtocol.h). Each body
// has one field list that both its writer and its reader walk.
#include <GB28181CmdProtocol/GB28181CmdProtocol.h>

#include <QCL_CommonHelper/StringUtil.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceXml.h>

#include <pugixml.hpp>

#include <algorithm>
#include <climits>
#include <cwctype>
#include <sstream>
#include <type_traits>

namespace gbproto {

namespace {

// ---------------------------------------------------------------------------
// Document frame: root, "record", "item" children
// ---------------------------------------------------------------------------

pugi::xml_node NewRecord(pugi::xml_document &doc)
{
    // The returned node is a handle into doc, so the caller keeps doc alive until it has called
    // Save().
    pugi::xml_node root = doc.append_child("request");
    root.append_attribute("version") = 1;
    return root.append_child("record");
}

// Nothing but the elements is written, without indentation or declaration: pugixml produces UTF-8
// here, and the finished text is then converted to UTF-16.
std::u16string Save(const pugi::xml_document &doc)
{
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return shared::UTF8ToU16String(out.str());
}

// The "record" of a body, or an empty handle.
pugi::xml_node LoadRecord(pugi::xml_document &doc, const char16_t *text, std::size_t chars)
{
    // Null or empty text gives an empty handle. pugixml answers calls on such a handle with
    // further empty handles, so the readers end up with no entries and need no check of their own.
    if (!text || chars == 0)
        return {};
    // This string may go out of scope on return because load_buffer works on its own copy. The
    // document belongs to the caller, since the returned node points into it.
    const std::string utf8 = shared::UTF16ToUTF8(text, chars);
    // What the parser built before an error is still read (a truncated body
    // gives the items that arrived whole).
    doc.load_buffer(utf8.data(), utf8.size(), pugi::parse_default, pugi::encoding_utf8);
    // The root's name is not compared with anything, and only its first "record" is used.
    return doc.document_element().child("record");
}

// Visits the "item" children in document order and passes over children of other names. The next
// sibling is looked up after f returns, so f must not remove the item it is given.
template <class F> void ForEachItem(pugi::xml_node record, F f)
{
    for (pugi::xml_node item = record.child("item"); item; item = item.next_sibling("item"))
        f(item);
}

// Null becomes "" here, because building a std::string from a null pointer is undefined.
std::wstring Wide(const char *utf8) { return shared::UTF8ToUTF16(std::string(utf8 ? utf8 : "")); }
std::string Utf8(const std::wstring &text) { return shared::UTF16ToUTF8(text); }

// Writer and reader of one item's child elements; one field list per item
// type drives both.
struct ItemWriter {
    // Each method below appends one child, so the order of the calls is the order in the body. An
    // empty or zero value still gets its element.
    pugi::xml_node item;
    void Text(const char *name, const std::wstring &v) { item.append_child(name).text().set(Utf8(v).c_str()); }
    void Port(const char *name, std::uint16_t v) { item.append_child(name).text().set(v); }
    void Int(const char *name, int v) { item.append_child(name).text().set(v); }
    void Bool(const char *name, bool v) { item.append_child(name).text().set(v ? "true" : "false"); }
    void Action(const char *name, int v) { Text(name, PTZControlAction2Str(v)); }
};

// Has the same method names as ItemWriter but takes the values by reference, which is what lets
// one ItemFields call either write or read. A missing element overwrites the value with empty, 0
// or false; it does not leave the old one.
struct ItemReader {
    pugi::xml_node item;
    void Text(const char *name, std::wstring &v) { v = Wide(item.child(name).text().get()); }
    // Decimal, kept in 16 bits.
    void Port(const char *name, std::uint16_t &v) { v = static_cast<std::uint16_t>(item.child(name).text().as_llong(0)); }
    void Int(const char *name, int &v)
    {
        // Read in 64 bits and then limited, so 3000000000 becomes 2147483647 instead of wrapping
        // to a negative number. Text that is not a number gives 0.
        v = static_cast<int>(std::clamp<long long>(item.child(name).text().as_llong(0), INT_MIN, INT_MAX));
    }
    // "true" or "1", any case.
    void Bool(const char *name, bool &v)
    {
        // Lower-cased first, so "TRUE" and "True" count as true. Whatever is neither "true" nor
        // "1", a missing element included, is false.
        std::wstring t = Wide(item.child(name).text().get());
        std::transform(t.begin(), t.end(), t.begin(), [](wchar_t c) { return std::towlower(c); });
        v = t == L"true" || t == L"1";
    }
    // A name outside the PTZ table gives 0.
    void Action(const char *name, int &v)
    {
        std::wstring t;
        Text(name, t);
        v = Str2PTZControlAction(t.c_str());
    }
};

// P is const PlayItem when called from WriteItems and plain PlayItem when called from ReadItems;
// removing the const lets both match this overload. The constraint is what tells it from the
// PtzItem overload, as the two are otherwise the same template.
template <class V, class P> void ItemFields(V &v, P &p) requires std::is_same_v<std::remove_const_t<P>, PlayItem>
{
    // The names are the wire format shared by both directions. Their order matters only to the
    // written text, since the reader finds elements by name.
    v.Text("device_id", p.device_id);
    v.Text("subPlatform_id", p.subPlatform_id);
    v.Text("media_recv_ip", p.media_recv_ip);
    v.Port("media_recv_port", p.media_recv_port);
}

// A new PtzItem field needs one line here to be both written and read. The method chosen sets its
// text form: action travels as a name, speed as a number, stop as "true" or "false".
template <class V, class P> void ItemFields(V &v, P &p) requires std::is_same_v<std::remove_const_t<P>, PtzItem>
{
    v.Action("action", p.action);
    v.Text("subPlatform_id", p.subPlatform_id);
    v.Text("device_id", p.device_id);
    v.Int("speed", p.speed);
    v.Text("ipAdd", p.ipAdd);
    v.Bool("stop", p.stop);
}

// T is PlayItem or PtzItem. An empty list still gives a complete body, with a "record" that has no
// items.
template <class T> std::u16string WriteItems(const std::vector<T> &items)
{
    pugi::xml_document doc;
    pugi::xml_node record = NewRecord(doc);
    for (const T &item : items) {
        ItemWriter w{record.append_child("item")};
        ItemFields(w, item);
    }
    return Save(doc);
}

template <class T> std::vector<T> ReadItems(const char16_t *text, std::size_t chars)
{
    pugi::xml_document doc;
    std::vector<T> out;
    // The values are copied into strings and numbers while doc is alive, so the result does not
    // depend on it afterwards. Each "item" adds one entry, even when it has no children, so
    // entries keep the positions of the items.
    ForEachItem(LoadRecord(doc, text, chars), [&](pugi::xml_node item) {
        ItemReader r{item};
        T value;
        ItemFields(r, value);
        out.push_back(std::move(value));
    });
    return out;
}

} // namespace

// ---------------------------------------------------------------------------
// Codes
// ---------------------------------------------------------------------------

const char *CommandName(std::uint32_t code)
{
    // Returns string literals, which the caller may keep without copying. A code added to the
    // Command enum needs its case here too, or it is logged with an empty name.
    switch (code) {
    case CMD_GB28181PLATFORM_KEEP_LIFE: return "CMD_GB28181PLATFORM_KEEP_LIFE";
    case CMD_UPDATE_GB28181PLATFORM: return "CMD_UPDATE_GB28181PLATFORM";
    case CMD_DEL_GB28181PLATFORM: return "CMD_DEL_GB28181PLATFORM";
    case CMD_ENUM_RESOURCE_BY_GROUP: return "CMD_ENUM_RESOURCE_BY_GROUP";
    case CMD_GB28181PLATFORM_PLAY: return "CMD_GB28181PLATFORM_PLAY";
    case CMD_GB28181PLATFORM_UNPLAY: return "CMD_GB28181PLATFORM_UNPLAY";
    case CMD_GB28181PLATFORM_PTZ: return "CMD_GB28181PLATFORM_PTZ";
    case CMD_GB28181PLATFORM_REFRESH_GROUP: return "CMD_GB28181PLATFORM_REFRESH_GROUP";
    default: return "";
    }
}

// ---------------------------------------------------------------------------
// Decoder form
// ---------------------------------------------------------------------------

bool IsDecoderForm(const std::wstring &deviceId) { return deviceId.find(kDecoderChannelSeparator) != std::wstring::npos; }

// Stricter than IsDecoderForm, which looks for "*****" alone: "cam1*****3" passes there and fails
// here. On false, out is left as it was.
bool SplitDecoderForm(const std::wstring &deviceId, DecoderTarget &out)
{
    const std::size_t stars = deviceId.find(kDecoderChannelSeparator);
    if (stars == std::wstring::npos)
        return false;
    // The two separators share no character, so one that starts before the stars also ends before
    // them. That keeps stars - at - 5 below from going under zero.
    const std::size_t at = deviceId.find(kDecoderSeparator);
    if (at == std::wstring::npos || at > stars)
        return false;
    out.camera = deviceId.substr(0, at);
    // 5 is the length of either separator. In "cam1@@@@@mid*****3" at is 4 and stars is 12, so the
    // middle is the 3 characters from 9, "mid", and the channel starts at 17, "3".
    out.middle = deviceId.substr(at + 5, stars - at - 5);
    out.decoderChannel = deviceId.substr(stars + 5);
    return true;
}

// The inverse of SplitDecoderForm, which gives the same three parts back as long as camera and
// middle contain neither '@' nor '*'.
std::wstring MakeDecoderForm(const DecoderTarget &target)
{
    return target.camera + kDecoderSeparator + target.middle + kDecoderChannelSeparator + target.decoderChannel;
}

// ---------------------------------------------------------------------------
// Bodies
// ---------------------------------------------------------------------------

std::u16string WritePlatformRequest(const std::vector<std::shared_ptr<V3RD_RESOURCE_SERVER>> &records)
{
    pugi::xml_document doc;
    pugi::xml_node record = NewRecord(doc);
    // Null pointers are skipped, so the body can hold fewer items than the vector has entries.
    for (const auto &r : records)
        if (r)
            xml_write_resource_record(record.append_child("item"), true, RT_3RDRESOURCESERVER, *r);
    return Save(doc);
}

// Not interchangeable with a request body: the items sit under "result" and
// "GB28181PlatformDevice" instead of "record", so ReadPlatformRequest would find none in it. It is
// also indented, has an XML declaration and stays UTF-8.
std::string WritePlatformDeviceFile(const std::vector<std::shared_ptr<V3RD_RESOURCE_SERVER>> &records)
{
    pugi::xml_document doc;
    pugi::xml_node list = doc.append_child("result").append_child("GB28181PlatformDevice");
    for (const auto &r : records)
        if (r)
            xml_write_resource_record(list.append_child("item"), true, RT_3RDRESOURCESERVER, *r);
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

std::vector<std::shared_ptr<V3RD_RESOURCE_SERVER>> ReadPlatformRequest(const char16_t *text, std::size_t chars)
{
    pugi::xml_document doc;
    std::vector<std::shared_ptr<V3RD_RESOURCE_SERVER>> out;
    ForEachItem(LoadRecord(doc, text, chars), [&](pugi::xml_node item) {
        // The cast gives null both for an item that yielded no record and for a record of another
        // type. Such items are dropped, so callers get no null entries.
        auto record = std::dynamic_pointer_cast<V3RD_RESOURCE_SERVER>(
            xml_read_resource_record(item, true, RT_3RDRESOURCESERVER));
        if (record)
            out.push_back(std::move(record));
    });
    return out;
}

std::u16string WriteIdentifierRequest(const std::vector<std::wstring> &ids)
{
    pugi::xml_document doc;
    pugi::xml_node record = NewRecord(doc);
    // The identifier is the item's own text, not a child element or an attribute as in the other
    // bodies.
    for (const auto &id : ids)
        record.append_child("item").text().set(Utf8(id).c_str());
    return Save(doc);
}

std::vector<std::wstring> ReadIdentifierRequest(const char16_t *text, std::size_t chars)
{
    pugi::xml_document doc;
    std::vector<std::wstring> out;
    // An item without text gives an empty identifier instead of being left out.
    ForEachItem(LoadRecord(doc, text, chars), [&](pugi::xml_node item) { out.push_back(Wide(item.text().get())); });
    return out;
}

std::u16string WriteGroupRequest(const std::vector<std::wstring> &groupIds)
{
    pugi::xml_document doc;
    pugi::xml_node record = NewRecord(doc);
    for (const auto &id : groupIds) {
        pugi::xml_node item = record.append_child("item");
        item.append_attribute("type") = "RT_GROUP";
        item.append_attribute("detail") = "true";
        item.append_attribute("isPad") = "false";
        // The temporary string lives until the end of this statement, which is enough because
        // pugixml copies the value.
        item.append_attribute("groupid") = Utf8(id).c_str();
    }
    return Save(doc);
}

std::vector<std::wstring> ReadGroupRequest(const char16_t *text, std::size_t chars)
{
    pugi::xml_document doc;
    std::vector<std::wstring> out;
    // An item without the attribute adds an empty id, so the result has one entry for each item.
    ForEachItem(LoadRecord(doc, text, chars),
                [&](pugi::xml_node item) { out.push_back(Wide(item.attribute("groupid").value())); });
    return out;
}

std::u16string WritePlayRequest(const std::vector<PlayItem> &items) { return WriteItems(items); }
// The item type is named here because the arguments do not show it; the writers deduce it from
// their vector.
std::vector<PlayItem> ReadPlayRequest(const char16_t *text, std::size_t chars) { return ReadItems<PlayItem>(text, chars); }
std::u16string WritePtzRequest(const std::vector<PtzItem> &items) { return WriteItems(items); }
std::vector<PtzItem> ReadPtzRequest(const char16_t *text, std::size_t chars) { return ReadItems<PtzItem>(text, chars); }

// ---------------------------------------------------------------------------
// Resource identifiers
// ---------------------------------------------------------------------------

GbResourceId ParseGbResourceId(const std::wstring &id)
{
    // Pieces end with their dot; a non-empty rest after the last dot is a
    // last piece without one.
    std::vector<std::wstring> pieces;
    // "GB28181.RT_GROUP.A.B" is cut into "GB28181.", "RT_GROUP.", "A." and "B". The comparisons
    // below therefore include the dot.
    std::size_t start = 0;
    while (start < id.size()) {
        const std::size_t dot = id.find(L'.', start);
        if (dot == std::wstring::npos) {
            pieces.push_back(id.substr(start));
            break;
        }
        // The + 1 keeps the dot in the piece. When the text ends with a dot, start then equals its
        // size and the loop stops without adding an empty piece.
        pieces.push_back(id.substr(start, dot - start + 1));
        start = dot + 1;
    }
    GbResourceId out;
    // Another number of pieces or another prefix gives type 0 and empty identifiers, which is how
    // a caller recognises an id that is not of this form.
    if (pieces.size() != 4 || pieces[0] != L"GB28181.")
        return out;
    // An unknown type name gives 0, but both identifiers are still filled in.
    out.type = pieces[1] == L"RT_SIGNAL." ? 3 : pieces[1] == L"RT_GROUP." ? 1 : 0;
    out.subPlatformId = pieces[2].substr(0, 20);
    out.channelId = pieces[3];
    return out;
}

} // namespace gbproto
