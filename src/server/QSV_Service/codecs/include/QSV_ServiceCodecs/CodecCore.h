// The patterns every request reader and response writer of the master is
// built from, on the protocol's XML node wrapper (wire::xmlprotocol_node):
// item lists in both directions, embedded XML, and the value rules of the
// wire (numbers, flags, resource types, text).
//
// Readers never fail: a missing attribute or element leaves the field as the
// record was constructed (a missing text attribute gives the empty string), a
// malformed number reads as pugixml's conversion yields, and an unknown
// enumeration name as its table's fallback. Item lists are sized from their
// "item" children only; any other child is skipped, so a stray element never
// becomes a default entry. A list can never hold more entries than its
// element has "item" children, so no count in a request sizes an allocation.
//
// The helpers that the wire library's node wrapper lacks (text that stays
// unchanged when missing, attribute numbers cut to a narrow field, embedded
// XML, item-list writing) live here until the wrapper takes them over.
#pragma once

#include <QSV_Wire/XmlProtocolNode.h>
#include <platform/export.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace svc {

using Node = wire::xmlprotocol_node;

// ---- text --------------------------------------------------------------------
// The text of the named child; a child without text leaves the target.
PLEXA_API void ReadText(Node &node, std::wstring_view name, std::wstring &target);
// The element's own text; none leaves the target.
PLEXA_API void ReadOwnText(const Node &node, std::wstring &target);
// Attribute text; missing gives the empty string.
PLEXA_API std::wstring AttrText(const Node &node, std::wstring_view name);

// ---- numbers -------------------------------------------------------------------
// Raw conversions with pugixml's rules: blanks skipped, optional sign,
// decimal or "0x" hexadecimal; unsigned: a minus gives 0, overflow the
// maximum; signed 32-bit clamped to its range; no digits give 0.
PLEXA_API uint32_t ParseUInt32(const char *text);
PLEXA_API int32_t ParseInt32(const char *text);
PLEXA_API uint64_t ParseUInt64(const char *text);

// Unsigned fields narrower than 32 bits keep the low bits of the 32-bit
// value (300 in an 8-bit field is 44); signed fields take the clamped value.
template <class T> T NarrowNumber(const char *text)
{
    static_assert(std::is_integral_v<T>);
    if constexpr (std::is_same_v<T, uint64_t>) {
        return ParseUInt64(text);
    } else if constexpr (std::is_unsigned_v<T>) {
        return static_cast<T>(ParseUInt32(text));
    } else {
        return static_cast<T>(ParseInt32(text));
    }
}

// Attribute number: missing leaves the target.
PLEXA_API bool AttrRaw(const Node &node, std::wstring_view name, const char *&value);
template <class T> void ReadAttrNum(const Node &node, std::wstring_view name, T &target)
{
    const char *v = nullptr;
    if (AttrRaw(node, name, v))
        target = NarrowNumber<T>(v);
}
// Child-element number: a child without text leaves the target.
PLEXA_API bool ChildTextRaw(Node &node, std::wstring_view name, const char *&value);
template <class T> void ReadChildNum(Node &node, std::wstring_view name, T &target)
{
    const char *v = nullptr;
    if (ChildTextRaw(node, name, v))
        target = NarrowNumber<T>(v);
}
// The element's own text as a number; no text leaves the target.
PLEXA_API bool OwnTextRaw(const Node &node, const char *&value);
template <class T> void ReadOwnNum(const Node &node, T &target)
{
    const char *v = nullptr;
    if (OwnTextRaw(node, v))
        target = NarrowNumber<T>(v);
}

// ---- flags -----------------------------------------------------------------------
// Str2Bool of the attribute (missing: the empty text, so false); always assigns.
PLEXA_API bool AttrStr2Bool(const Node &node, std::wstring_view name);
// True exactly when the attribute equals "true" in any case; a missing or
// empty attribute leaves the target.
PLEXA_API void ReadAttrFlag(const Node &node, std::wstring_view name, bool &target);
// Child element: "true" or "1" in any case true, other text false, no text
// leaves the target (the wrapper's read_bool).
PLEXA_API void ReadChildBool(Node &node, std::wstring_view name, bool &target);
// Child element text through Str2Bool (missing or no text: false); always assigns.
PLEXA_API bool ChildStr2Bool(Node &node, std::wstring_view name);

// ---- resource types --------------------------------------------------------------
// Str2ResourceType of the attribute "type" (the empty text when missing).
PLEXA_API int AttrResourceType(const Node &node, std::wstring_view name = L"type");
PLEXA_API void WriteResourceType(Node &node, int type, std::wstring_view name = L"type");

// ---- writers ---------------------------------------------------------------------
PLEXA_API void WriteText(Node &node, std::wstring_view name, std::wstring_view text);
PLEXA_API void WriteUInt(Node &node, std::wstring_view name, uint64_t value);
PLEXA_API void WriteInt(Node &node, std::wstring_view name, int64_t value);
PLEXA_API void WriteBool(Node &node, std::wstring_view name, bool value);
PLEXA_API void WriteAttrText(Node &node, std::wstring_view name, std::wstring_view text);
PLEXA_API void WriteAttrUInt(Node &node, std::wstring_view name, uint64_t value);
PLEXA_API void WriteAttrInt(Node &node, std::wstring_view name, int64_t value);
PLEXA_API void WriteAttrBool(Node &node, std::wstring_view name, bool value); // Bool2Str
// Appends a new "item" child and returns a node on it.
PLEXA_API Node AppendItem(Node &list);
// Appends text to the element itself.
PLEXA_API void SetOwnText(Node &node, std::wstring_view text);

// Finds or appends the child `name` and copies the top-level nodes of the XML
// text into it; text that does not parse (or holds no node) is written as the
// element's text instead.
PLEXA_API void WriteEmbeddedXml(Node &node, std::wstring_view name, const std::wstring &xml);
// The reverse for user data: when the first child node of `element` is an
// element, that node and its following siblings printed as indented XML
// (one tab per level, no declaration); otherwise its text (none: unchanged).
PLEXA_API void ReadEmbeddedXml(const Node &element, std::wstring &target);

// ---- item lists --------------------------------------------------------------------
// Finds or appends `name`, then one "item" per entry in list order; an empty
// list leaves the element present and empty.
template <class List, class WriteOne>
void WriteItemList(Node &parent, std::wstring_view name, const List &list, WriteOne &&writeOne)
{
    Node element = parent.child(name);
    for (const auto &entry : list) {
        Node item = AppendItem(element);
        writeOne(item, entry);
    }
}
// Appends the items straight into `element`.
template <class List, class WriteOne> void WriteItemsInto(Node &element, const List &list, WriteOne &&writeOne)
{
    for (const auto &entry : list) {
        Node item = AppendItem(element);
        writeOne(item, entry);
    }
}
// Reads the "item" children of `element` into the list (wire's reader: sized
// from "item" children only, stray children skipped; an element without any
// child leaves the list as it was).
template <class List, class ReadOne> void ReadItemList(Node &element, List &list, ReadOne &&readOne)
{
    element.read_item_list(list, std::forward<ReadOne>(readOne));
}
// Finds or appends the child `name` and reads it as an item list.
template <class List, class ReadOne>
void ReadChildItemList(Node &parent, std::wstring_view name, List &list, ReadOne &&readOne)
{
    Node element = parent.child(name);
    element.read_item_list(list, std::forward<ReadOne>(readOne));
}

} // namespace svc
