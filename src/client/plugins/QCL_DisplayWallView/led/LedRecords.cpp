// The LED configuration records. Each record's attributes are listed once
// (its Fields function); the same list drives the reader and the writer.
#include "LedRecords.h"

#include <QCL_CommonHelper/StringUtil.h>
#include <QSV_Wire/XmlProtocolNode.h>

#include <pugixml.hpp>

#include <cwctype>
#include <iterator>

namespace wallview::led {

namespace {

// ---- One description per record --------------------------------------------------------------

template <class V> void Fields(V &v, LED_COLORTEMP_RGB &r)
{
    // V is Reader or Writer, which offer the same method names, and the record type picks the
    // overload. Names and types listed here thus hold for both directions.
    v.Text(L"strModeType", r.strModeType);
    v.Int(L"R", r.R);
    v.Int(L"G", r.G);
    v.Int(L"B", r.B);
}
template <class V> void Fields(V &v, LED_LIGHTMODE_RANGE &r)
{
    v.Text(L"strModeType", r.strModeType);
    v.Text(L"curValue", r.curValue);
    v.Text(L"min", r.min);
    v.Text(L"max", r.max);
}
template <class V> void Fields(V &v, LED_SENDER_INFO &r)
{
    v.Text(L"senderIP", r.senderIP);
    v.Int(L"nMSMode", r.nMSMode);
    v.Text(L"WallID", r.WallID);
}
template <class V> void Fields(V &v, LED_BRIGHT_KTEMP &r)
{
    v.Text(L"strBright", r.strBright);
    v.Text(L"strKTemp", r.strKTemp);
}
template <class V> void Fields(V &v, LED_DIRECTION_ENTRY &r)
{
    v.Text(L"direction", r.direction);
    // The reader fills a bool from the attribute; the writer puts it out as the word "true" or
    // "false".
    v.Flag(L"bEnd", r.bEnd);
}
template <class V> void Fields(V &v, LED_INDEX_POINT &r)
{
    v.Uint(L"x", r.x);
    v.Uint(L"y", r.y);
}
template <class V> void Fields(V &v, LED_START_NETPORT &r)
{
    v.Text(L"strSenderNo", r.strSenderNo);
    v.Text(L"strNetPortNo", r.strNetPortNo);
    // The point is a child element of its own with the attributes x and y, not an attribute of
    // this one.
    v.Point(L"startIndex", r.startIndex);
}
template <class V> void Fields(V &v, LED_CUBE_SENDER &r)
{
    v.Text(L"strNetPortNo", r.strNetPortNo);
    // The point's numbers sit on the element of the direction list.
    v.Point(L"directList", r.origin);
    // The same child element is visited a second time, now for its item elements; the line above
    // took only its x and y.
    v.List(L"directList", r.directList);
}
template <class V> void Fields(V &v, LED_SENDBOX_CONFIG &r)
{
    v.Text(L"strSenderNo", r.strSenderNo);
    v.List(L"cubeSenderList", r.cubeSenderList);
    v.List(L"startNetPortList", r.startNetPortList);
}

// Declared ahead because Reader::List calls it, while its body in turn needs the complete Reader.
template <class T> void ReadList(wire::xmlprotocol_node &list, std::list<T> &out);

// Turns a Fields list into reads from one element. It holds only a reference, so the node must
// outlive it; Point and List therefore keep the child node in a local variable. Through them it
// descends into nested records: a send box, its cube senders, their direction entries.
struct Reader {
    wire::xmlprotocol_node &node;
    void Text(const wchar_t *name, std::wstring &v) { node.read_attr_string(name, v); }
    void Int(const wchar_t *name, std::int32_t &v) { node.read_attr_int(name, v); }
    void Uint(const wchar_t *name, std::uint32_t &v) { node.read_attr_uint(name, v); }
    void Flag(const wchar_t *name, bool &v) { node.read_attr_flag(name, v); }
    void Point(const wchar_t *name, LED_INDEX_POINT &p)
    {
        wire::xmlprotocol_node child = node.child(name);
        Reader r{child};
        Fields(r, p);
    }
    template <class T> void List(const wchar_t *name, std::list<T> &l)
    {
        wire::xmlprotocol_node child = node.child(name);
        ReadList(child, l);
    }
};

// The counterpart for writing, also with just a reference to its node. Point and List do nothing,
// so a record with nested parts would lose them; the two Save functions use it for records that
// have only plain attributes.
struct Writer {
    wire::xmlprotocol_node &node;
    void Text(const wchar_t *name, std::wstring &v) { node.write_attr_string(name, v); }
    void Int(const wchar_t *name, std::int32_t &v) { node.write_attr_int64(name, v); }
    void Uint(const wchar_t *name, std::uint32_t &v) { node.write_attr_uint64(name, v); }
    void Flag(const wchar_t *name, bool &v) { node.write_attr_string(name, v ? L"true" : L"false"); }
    void Point(const wchar_t *, LED_INDEX_POINT &) {} // nothing of this system writes the wiring
    template <class T> void List(const wchar_t *, std::list<T> &) {}
};

template <class T> void ReadList(wire::xmlprotocol_node &list, std::list<T> &out)
{
    pugi::xml_node e = list.element();
    // A missing or childless list element leaves `out` as it came in; it is not cleared.
    if (!e || !e.first_child())
        return;
    // Counts all child nodes whatever their name, so three children give three entries. It has to
    // be taken before an item may be appended below.
    const std::size_t n = static_cast<std::size_t>(std::distance(e.begin(), e.end()));
    out.resize(n);
    pugi::xml_node at = e.child("item");
    if (!at)
        at = e.append_child("item");
    // Goes on from the first item through all following siblings and stops at whichever ends
    // first, the elements or the entries. A child before the first item is counted but not read,
    // so as many entries at the end keep the values they had.
    for (auto entry = out.begin(); at && entry != out.end(); at = at.next_sibling(), ++entry) {
        wire::xmlprotocol_node item(at, list.version());
        Reader r{item};
        Fields(r, *entry);
    }
}

template <class T> void WriteList(wire::xmlprotocol_node &node, const std::wstring &name, const std::list<T> &list)
{
    wire::xmlprotocol_node parent = node.child(name);
    // Copied by value because Fields takes a changeable reference, for the reader's sake, and the
    // list is const. The order of the list becomes the order of the items.
    for (T entry : list) {
        wire::xmlprotocol_node item(parent.element().append_child("item"), parent.version());
        Writer w{item};
        Fields(w, entry);
    }
}

template <class T> void LoadList(const std::wstring &text, const wchar_t *listName, std::list<T> &out)
{
    wire::xmlprotocol_node doc;
    // The child is looked for on the plain element before a node is made for it. A broken text or
    // one without the list leaves `out` unchanged. The name is converted since the XML library is
    // used with narrow names here.
    if (!LoadCheckedText(text, doc) || !doc.element().child(pugi::as_utf8(listName).c_str()))
        return;
    wire::xmlprotocol_node list = doc.child(listName);
    ReadList(list, out);
}

// Writes a root "VResource" with the items under "data", the name LoadSenderInfoList and
// LoadBrightKTempList look for, so what is saved here can be loaded by them. An empty list gives a
// document without items.
template <class T> std::wstring SaveList(const std::list<T> &list)
{
    wire::xmlprotocol_node doc;
    doc.create_root(L"VResource");
    WriteList(doc, L"data", list);
    std::wstring text;
    doc.save_to_string(text);
    return text;
}

} // namespace

void LoadColorTempRgbList(const std::wstring &text, std::list<LED_COLORTEMP_RGB> &list)
{
    // This list and the light mode ranges sit under "VData", the other three under "data"; with
    // the wrong name the list would just stay unchanged.
    LoadList(text, L"VData", list);
}
void LoadLightModeRangeList(const std::wstring &text, std::list<LED_LIGHTMODE_RANGE> &list)
{
    LoadList(text, L"VData", list);
}
void LoadSenderInfoList(const std::wstring &text, std::list<LED_SENDER_INFO> &list) { LoadList(text, L"data", list); }
void LoadSendBoxConfigList(const std::wstring &text, std::list<LED_SENDBOX_CONFIG> &list)
{
    LoadList(text, L"data", list);
}
void LoadBrightKTempList(const std::wstring &text, std::list<LED_BRIGHT_KTEMP> &list) { LoadList(text, L"data", list); }

std::wstring SaveSenderInfoList(const std::list<LED_SENDER_INFO> &list) { return SaveList(list); }
std::wstring SaveBrightKTempList(const std::list<LED_BRIGHT_KTEMP> &list) { return SaveList(list); }

// The library keeps what it parsed of a broken text: such a text is not
// read at all.
bool LoadCheckedText(const std::wstring &text, wire::xmlprotocol_node &doc)
{
    // The size of wchar_t differs between platforms, so the text is brought to 16-bit units first.
    // The parser wants bytes: 100 units are 200 bytes.
    const std::u16string u = shared::WideToU16String(text);
    pugi::xml_document check;
    // The first parse only serves as a test and is thrown away; the same bytes are parsed again
    // into `doc`. The encoding is given outright, so nothing is guessed from the first bytes. An
    // empty text has no document element and fails here too.
    if (!check.load_buffer(u.data(), u.size() * sizeof(char16_t), pugi::parse_default, pugi::encoding_utf16_le))
        return false;
    doc.load(u.data(), u.size() * sizeof(char16_t));
    return bool(doc);
}

} // namespace wallview::led
