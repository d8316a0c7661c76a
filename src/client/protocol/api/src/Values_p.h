// Small value writers and readers of the request documents, on pugixml
// elements: a named child is found or appended; list items are appended.
// Readers never fail: a missing element or attribute leaves the documented
// start value.
#pragma once

#include <QSV_ResourceRecords/ResourceRecords.h>
#include "Exchange_p.h"
#include "Text_p.h"

#include <pugixml.hpp>

#include <cstdint>
#include <list>
#include <set>
#include <string>

namespace plexa::protocol::api {

using XNode = pugi::xml_node;

inline std::string U8(std::wstring_view s) { return apitext::WideToUtf8(s); }
inline std::wstring W(const char *s) { return apitext::Utf8ToWide(s ? s : ""); }

XNode Child(XNode e, const char *name); // first child of that name, appended when missing
// The request document's "record" (appended when missing) and the reply's
// (null when missing).
XNode Record(Node &root);
XNode ReplyRecord(Node &root);
void WriteText(XNode e, const char *name, std::wstring_view text);
void WriteUnsigned(XNode e, const char *name, std::uint32_t value);
void WriteSigned(XNode e, const char *name, std::int32_t value);
void WriteBoolText(XNode e, const char *name, bool value);
void AttrText(XNode e, const char *name, std::wstring_view text);
void AttrBool(XNode e, const char *name, bool value); // "true" / "false"
void AttrUnsigned(XNode e, const char *name, std::uint32_t value);
void AttrType(XNode e, int type); // "type" = ResourceType2Str
void WriteStringList(XNode e, const char *name, const std::list<std::wstring> &items);
void WriteOptionItem(XNode item, const DEVICE_OPTION_VALUE &option);
void WriteOptionList(XNode e, const char *name, const std::list<DEVICE_OPTION_VALUE> &options);

// Keys, model names and user names compare without regard to case.
bool SameTextIgnoringCase(std::wstring_view a, std::wstring_view b);

std::wstring ReadText(XNode e, const char *name); // empty when missing
std::wstring ReadAttr(XNode e, const char *name); // empty when missing
// Numbers: unchanged when the element has no text / the attribute is missing.
void ReadU32(XNode e, const char *name, std::uint32_t &v);
void ReadI32(XNode e, const char *name, std::int32_t &v);
void ReadU64(XNode e, const char *name, std::uint64_t &v);
void ReadU16(XNode e, const char *name, std::uint16_t &v);
void ReadAttrU32(XNode e, const char *name, std::uint32_t &v);
void ReadAttrI32(XNode e, const char *name, std::int32_t &v);
void ReadAttrU64(XNode e, const char *name, std::uint64_t &v);
int ReadAttrType(XNode e); // Str2ResourceType of "type"; 0 when missing
// The child's element children printed with tab indentation, or its text.
std::wstring InnerXml(XNode e);
void ReadInnerXml(XNode e, const char *name, std::wstring &target);
void ReadOptionItem(XNode item, DEVICE_OPTION_VALUE &option);

// The list rule: an element without child nodes leaves the list; otherwise
// the list takes as many entries as the element has "item" children (new
// entries default-made, surplus ones dropped from the end) and each is
// filled in document order.
template <class List, class Fn> void ReadItems(XNode list, List &out, Fn &&readOne)
{
    if (!list || !list.first_child())
        return;
    std::size_t n = 0;
    for (XNode c = list.child("item"); c; c = c.next_sibling("item"))
        ++n;
    out.resize(n);
    auto it = out.begin();
    for (XNode c = list.child("item"); c && it != out.end(); c = c.next_sibling("item"), ++it)
        readOne(c, *it);
}

void ReadOptionList(XNode e, const char *name, std::list<DEVICE_OPTION_VALUE> &options);

} // namespace plexa::protocol::api
