// Value encodings of resource XML, shared by every record codec of this
// library: texts, decimal numbers, flags, points, maps, sets and lists, with
// what a missing or empty value gives on reading.
//
// Why this layer and not QSV_Wire's xmlprotocol_node / xmlprotocol_value:
// the rules differ where records depend on them. The node wrapper appends a
// missing child when it reads (records are read from shared, const and
// fuzzed documents and must not change them); it truncates 8- and 16-bit
// numbers where records saturate ("order" 99999999999 gives 2147483647,
// "kvmID" -3 gives 0, a 64-bit unsigned field reads up to 2^64-1); it
// writes an empty text node for an empty string, which saves as <x></x>
// where record files hold <x/>; and it has no Str2Bool form (an element or
// attribute where only "true" counts and "1" is false). The one rule that
// is the same, a flag element's "true"-or-"1", is taken from the wire
// library (RFlag) so the two cannot drift.
//
// pugixml runs in its default UTF-8 mode; record texts are std::wstring
// (UTF-32 on Linux) and are converted here, at the one place where text
// enters or leaves a document. Readers never modify the document they read.
#pragma once

#include <QSV_ResourceRecords/ResourceBase.h>
#include <QSV_ResourceRecords/XmlOut.h>

#include <pugixml.hpp>

#include <cstdint>
#include <functional>
#include <limits>
#include <type_traits>
#include <string>
#include <vector>

namespace rr {

using Node = pugi::xml_node;

// --- Text conversion --------------------------------------------------------
std::string U8(const std::wstring &text);
std::wstring W(const char *utf8);

// Vocabulary conversions in UTF-8 form for the documents.
std::string TypeName(int type);
int TypeCode(const char *name);
std::string OutputName(int output);
int OutputCode(const char *name);
std::string WindowTypeName(int type);
int WindowTypeCode(const char *name);
std::string WeekName(int day);
int WeekCode(const char *name);
std::string PlanEventName(int code);
int PlanEventCode(const char *name);
const char *BoolText(bool value);
// "true" in any letter case; everything else, "1" included, is false.
bool Str2BoolU8(const char *text);

// --- Number parsing -----------------------------------------------------------
// Leading white space, optional sign, decimal digits or hexadecimal after
// "0x"; stops at the first other character; saturates at the 64-bit range.
// An empty or digit-less text gives 0.
int64_t ParseInteger(const char *text);
template <class T> T ClampTo(int64_t v)
{
    if (v < static_cast<int64_t>(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    if (std::numeric_limits<T>::max() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) &&
        v > static_cast<int64_t>(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    return static_cast<T>(v);
}
// The same text rules for unsigned 64-bit fields, which reach past the
// signed range: saturates at 2^64-1; a negative number gives 0.
uint64_t ParseUnsigned64(const char *text);
template <class T> T ParseNumber(const char *text)
{
    if constexpr (std::is_same_v<T, uint64_t>)
        return ParseUnsigned64(text);
    else
        return ClampTo<T>(ParseInteger(text));
}
// Decimal only, as a stream extraction: digits after white space, else 0.
uint32_t ParseLeadingDecimalU32(const char *text);

// --- Element lookup ------------------------------------------------------------
// Writers: the named child (in a tree, appended when missing).
Out Child(Out n, const char *name);
// The element's first text or CDATA child; false when there is none.
bool TextOf(Node element, std::string &out);
// The same text in place (it lives as long as the document); null when there
// is none.
const char *TextPtr(Node element);

// Finds the children of one element by name in the order a reader asks for
// them. Records are written and read field by field in the same order, so the
// next child after the last one found is nearly always the one asked for next,
// and a record of many fields is read without searching its children from the
// first each time. The answer is always what Node::child gives (the first
// child of that name): a bit per name hash of every child passed so far tells
// when an earlier child might carry the name, and then the plain search runs.
class ChildCursor {
public:
    Node Find(Node parent, const char *name);

private:
    Node next_;
    bool started_ = false;
    uint64_t passed_ = 0;
};
// Element children named "item", in document order.
std::vector<Node> Items(Node listElement);

// --- Writers ------------------------------------------------------------------
void WText(Out n, const char *name, const std::wstring &text);
void WTextU8(Out n, const char *name, const std::string &text);
// A name of the vocabulary tables (type, output kind) as it stands: no text
// of its own per record, the writer encodes it once. Null writes as empty.
void WVocabulary(Out n, const char *name, const wchar_t *text);
void WInt(Out n, const char *name, int64_t v);
void WUInt(Out n, const char *name, uint64_t v);
void WBool(Out n, const char *name, bool v);
void AText(Out n, const char *name, const std::wstring &text);
void ATextU8(Out n, const char *name, const std::string &text);
void AVocabulary(Out n, const char *name, const wchar_t *text);
void AInt(Out n, const char *name, int64_t v);
void AUInt(Out n, const char *name, uint64_t v);
void ABool(Out n, const char *name, bool v);
void WPoint(Out n, const char *name, const TVK_POINT &p);
void WRectChildren(Out n, const TVK_RECT &r); // "left", "top", "width", "height"
void WStringMap(Out n, const char *name, const StringMap &map);
void WStringSet(Out n, const char *name, const std::set<std::wstring> &set);
void WUIntSet(Out n, const char *name, const std::set<uint32_t> &set);
void WStringList(Out n, const char *name, const std::list<std::wstring> &list);

// --- Readers ------------------------------------------------------------------
// Text element: missing or without text clears the field.
void RText(Node n, const char *name, std::wstring &out);
void RTextAt(Node element, std::wstring &out);
// Number element: missing or without text leaves the field.
template <class T> void RNumAt(Node element, T &out)
{
    if (const char *t = TextPtr(element))
        out = ParseNumber<T>(t);
}
template <class T> void RNum(Node n, const char *name, T &out) { RNumAt(n.child(name), out); }
// Common flag element: missing or without text leaves the field; "true" or
// "1" (any case) is true, anything else false.
void RFlag(Node n, const char *name, bool &out);
void RFlagAt(Node element, bool &out);
// Flag element read with Str2Bool: missing gives false.
void RFlagStr2Bool(Node n, const char *name, bool &out);
void RFlagStr2BoolAt(Node element, bool &out);
// Flag element read with Str2Bool only when it has non-empty text.
void RFlagStr2BoolIfText(Node n, const char *name, bool &out);
void RFlagStr2BoolIfTextAt(Node element, bool &out);
// Text element that leaves the field when missing (an element without text
// clears it).
void RTextKeep(Node n, const char *name, std::wstring &out);
void RTextKeepAt(Node element, std::wstring &out);
// Text attribute: missing clears the field.
void RAttrText(Node n, const char *name, std::wstring &out);
// Number attribute: missing leaves the field, empty gives 0.
template <class T> void RAttrNum(Node n, const char *name, T &out)
{
    pugi::xml_attribute a = n.attribute(name);
    if (a)
        out = ParseNumber<T>(a.value());
}
// Flag attribute read with Str2Bool: missing leaves the field.
void RAttrStr2Bool(Node n, const char *name, bool &out);
void RPoint(Node n, const char *name, TVK_POINT &p);
void RPointAt(Node element, TVK_POINT &p);
void RRectChildren(Node n, TVK_RECT &r);
// Maps and sets: filled from the "item" children; never cleared first; a key
// or member already present keeps its first value.
void RStringMap(Node n, const char *name, StringMap &map);
void RStringMapAt(Node element, StringMap &map);
void RStringSet(Node n, const char *name, std::set<std::wstring> &set);
void RStringSetAt(Node element, std::set<std::wstring> &set);
void RUIntSet(Node n, const char *name, std::set<uint32_t> &set); // items without text skipped
void RUIntSetAt(Node element, std::set<uint32_t> &set);

// Lists: an element without "item" children leaves the list unchanged;
// otherwise the list is resized to the number of "item" children and filled
// from them in order. Stray children are skipped, so no entry is left unread.
template <class Container, class ReadOne> void RList(Node listElement, Container &c, ReadOne readOne)
{
    std::vector<Node> items = Items(listElement);
    if (items.empty())
        return;
    c.resize(items.size());
    auto it = c.begin();
    for (Node item : items)
        readOne(item, *it++);
}
void RStringList(Node n, const char *name, std::list<std::wstring> &list);
void RStringListAt(Node element, std::list<std::wstring> &list);

// --- Streaming into a frame (XmlOut.cpp) ---------------------------------------

// Huge pages for a block of several MiB before it is written.
void AdviseLargeBlock(void *block, std::size_t bytes);

// Writes the element `root` by `write` straight into the frame behind its
// bytes. False when the text is not whole: the frame is then given back as
// it was (one that could not grow stays failed).
bool StreamIntoFrame(wire::CTVKStreamBuffer &frame, const char *root, const std::function<void(Out)> &write);

} // namespace rr
