// One description of a record's fields drives both its writer and its
// reader. A record's fields are listed once, in a function template over a
// visitor and the record (const for writing):
//
//     template <class V, class R> void WallAreaFields(V &v, R &a)
//     {
//         v.AttrText("wallid", a.wallid);
//         v.UInt("startrow", a.startrow);
//         ...
//     }
//
// Each call names the field, its XML form (element or attribute) and its
// value rule; FieldWriter turns the calls into the writers of XmlValue_p.h,
// FieldReader into the matching readers, so the pinned rules of each field
// (what a missing or empty value gives, how a number saturates, which flag
// texts count) are stated in one place and cannot drift between the
// directions. The write order is the order of the calls; readers find fields
// by name, and a description may branch on a field read before (a reader
// has filled it by then, a writer holds it already).
#pragma once

#include "XmlValue_p.h"

#include <QSV_ResourceRecords/OnlineUser.h>
#include <QSV_ResourceRecords/ResourceXml.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <type_traits>
#include <utility>

namespace rr {

// Defaults of Shared: the record is always there; it is made empty.
struct Always {
    bool operator()(Node) const { return true; }
};
struct MakeShared {};

class FieldWriter {
public:
    explicit FieldWriter(Out n) : n_(n) {}
    static constexpr bool kWriting = true;

    // Elements.
    void Text(const char *name, const std::wstring &v) { WText(n_, name, v); }
    // Read: a missing element leaves the field (the window forms).
    void TextKeep(const char *name, const std::wstring &v) { WText(n_, name, v); }
    // Written only when not empty; read like Text.
    void TextIfSet(const char *name, const std::wstring &v)
    {
        if (!v.empty())
            WText(n_, name, v);
    }
    // A text that may carry device credentials (a control string, a URL):
    // written with them masked while a ScopedSecretMask is active; read like
    // Text (SecretText) or TextIfSet (SecretTextIfSet).
    void SecretText(const char *name, const std::wstring &v)
    {
        WText(n_, name, ScopedSecretMask::Active() ? MaskTextSecrets(v) : v);
    }
    void SecretTextIfSet(const char *name, const std::wstring &v)
    {
        if (!v.empty())
            SecretText(name, v);
    }
    template <class T> void Int(const char *name, const T &v) { WInt(n_, name, static_cast<int64_t>(v)); }
    template <class T> void UInt(const char *name, const T &v) { WUInt(n_, name, static_cast<uint64_t>(v)); }
    // Read: a non-empty text gives its leading decimal integer.
    void LeadingInt(const char *name, const int32_t &v) { WInt(n_, name, v); }
    // Read: decimal digits as a stream extraction, only from non-empty text.
    void LeadingDecimal(const char *name, const uint32_t &v) { WUInt(n_, name, v); }
    // Read: the number's low byte.
    void UInt8Low(const char *name, const uint8_t &v) { WUInt(n_, name, v); }
    // Flags: "true"/"1" (Flag), "true" only with a missing element false
    // (FlagStr2Bool), "true" only from non-empty text (FlagStr2BoolIfText).
    void Flag(const char *name, const bool &v) { WBool(n_, name, v); }
    void FlagStr2Bool(const char *name, const bool &v) { WBool(n_, name, v); }
    void FlagStr2BoolIfText(const char *name, const bool &v) { WBool(n_, name, v); }
    void OutputKind(const char *name, const int &v) { WVocabulary(n_, name, SignalOutput2Str(v)); }
    // Read: a missing element or one without text leaves the field.
    template <class T> void OutputKindKeep(const char *name, const T &v) { WVocabulary(n_, name, SignalOutput2Str(v)); }
    void Map(const char *name, const StringMap &v) { WStringMap(n_, name, v); }
    void UIntSet(const char *name, const std::set<uint32_t> &v) { WUIntSet(n_, name, v); }
    // Read: an unsigned 32-bit number cut to its low 16 bits (65536 gives 0).
    void UShortLow16(const char *name, const uint16_t &v) { WUInt(n_, name, v); }
    // "item" children each holding "first" (text) and "second" (a map); a
    // key read twice keeps its first map.
    void KeyedMaps(const char *name, const std::map<std::wstring, StringMap> &v)
    {
        Out list = Child(n_, name);
        for (const auto &[key, map] : v) {
            Out item = list.append_child("item");
            WText(item, "first", key);
            WStringMap(item, "second", map);
        }
    }
    // A set of codes as "item" children, each naming its member in the
    // attribute `attr` (names from `nameOf`, codes back from `codeOf`).
    template <class Set, class NameOf, class CodeOf>
    void CodeSet(const char *name, const char *attr, const Set &v, NameOf nameOf, CodeOf)
    {
        Out list = Child(n_, name);
        for (const auto &member : v)
            ATextU8(list.append_child("item"), attr, nameOf(static_cast<int>(member)));
    }
    // The element's own text: written only when not empty; read back whole,
    // no text giving the empty string (ContentText) or the number left as it
    // is (ContentUInt).
    void ContentText(const std::wstring &v)
    {
        if (!v.empty())
            n_.Text(U8(v));
    }
    void ContentUInt(const uint32_t &v) { n_.Text(std::to_string(v)); }

    // Attributes.
    void AttrText(const char *name, const std::wstring &v) { AText(n_, name, v); }
    // A signed field carried as its unsigned 32-bit pattern.
    void AttrU32(const char *name, const int32_t &v) { AUInt(n_, name, static_cast<uint32_t>(v)); }
    void AttrFlag(const char *name, const bool &v) { ABool(n_, name, v); }
    void AttrTypeName(const char *name, const int &v) { AVocabulary(n_, name, ResourceType2Str(v)); }
    template <class T> void AttrWindowType(const char *name, const T &v) { ATextU8(n_, name, WindowTypeName(v)); }
    // Read only when the attribute is there: a missing one leaves the field.
    template <class T> void AttrTypeNameKeep(const char *name, const T &v) { AVocabulary(n_, name, ResourceType2Str(v)); }
    template <class T> void AttrWindowTypeKeep(const char *name, const T &v) { ATextU8(n_, name, WindowTypeName(v)); }
    void AttrTextKeep(const char *name, const std::wstring &v) { AText(n_, name, v); }
    template <class T> void AttrCode(const char *name, const T &v, std::string (*nameOf)(int), int (*)(const char *))
    {
        ATextU8(n_, name, nameOf(static_cast<int>(v)));
    }
    template <class T> void AttrInt(const char *name, const T &v) { AInt(n_, name, static_cast<int64_t>(v)); }
    template <class T> void AttrUInt(const char *name, const T &v) { AUInt(n_, name, static_cast<uint64_t>(v)); }
    void Point(const char *name, const TVK_POINT &v) { WPoint(n_, name, v); }
    // "left", "top", "width", "height" in a child element.
    void Rect(const char *name, const TVK_RECT &v) { WRectChildren(Child(n_, name), v); }
    // "left", "top", "width", "height" on this element itself.
    void RectHere(const TVK_RECT &v) { WRectChildren(n_, v); }
    void Set(const char *name, const std::set<std::wstring> &v) { WStringSet(n_, name, v); }
    void TextList(const char *name, const std::list<std::wstring> &v) { WStringList(n_, name, v); }

    // A child element holding a record described by `fields`.
    template <class Record, class Fields> void Nested(const char *name, const Record &r, Fields &&fields)
    {
        FieldWriter child(Child(n_, name));
        fields(child, r);
    }

    // A list element of "item" children, each described by `fields`.
    template <class Container, class Fields> void List(const char *name, const Container &c, Fields &&fields)
    {
        Out list = Child(n_, name);
        for (const auto &entry : c) {
            FieldWriter item(list.append_child("item"));
            fields(item, entry);
        }
    }

    // "item" children of this element itself, each described by `fields`.
    template <class Container, class Fields> void ListHere(const Container &c, Fields &&fields)
    {
        for (const auto &entry : c) {
            FieldWriter item(n_.append_child("item"));
            fields(item, entry);
        }
    }
    // A child element holding a record described by `fields`, written when
    // `present` (read when the child is there).
    template <class Record, class Fields>
    void NestedIf(const char *name, const Record &r, bool present, Fields &&fields)
    {
        if (present)
            Nested(name, r, std::forward<Fields>(fields));
    }
    // A list element written only when the list is not empty.
    template <class Container, class Fields> void ListIfAny(const char *name, const Container &c, Fields &&fields)
    {
        if (!c.empty())
            List(name, c, std::forward<Fields>(fields));
    }

    // A list element of "item" children whose record has a codec of its own
    // elsewhere (`write` and `read` of an item element).
    template <class Container, class Write, class Read>
    void ListOf(const char *name, const Container &c, Write &&write, Read &&)
    {
        Out list = Child(n_, name);
        for (const auto &entry : c)
            write(list.append_child("item"), entry);
    }

    // A record held by a shared pointer, described by `fields` on this same
    // element: written when the pointer is set; on reading made (by `make`)
    // and read when `present` says the element holds it.
    template <class Ptr, class Fields, class Present = Always, class Make = MakeShared>
    void Shared(const Ptr &p, Fields &&fields, Present = {}, Make = {})
    {
        if (p)
            fields(*this, *p);
    }
    // The same record in a child element: written when the pointer is set,
    // read when the child is there.
    template <class Ptr, class Fields> void SharedNested(const char *name, const Ptr &p, Fields &&fields)
    {
        if (p) {
            FieldWriter child(Child(n_, name));
            fields(child, *p);
        }
    }

    // The part of a record another codec writes and reads, on this element.
    template <class Write, class Read> void Codec(Write &&write, Read &&) { write(n_); }
    // A named field whose codec takes (element, name, value).
    template <class T, class Write, class Read> void Named(const char *name, const T &v, Write &&write, Read &&)
    {
        write(n_, name, v);
    }
    // A part of the record on this element, by a pair of overloads that
    // `codec` picks from: (Out, const T &) writes, (Node, T &) reads.
    template <class T, class Codec> void Here(const T &v, Codec &&codec) { codec(n_, v); }
    // A text written as a copy of a field another part carries; not read.
    void CopyText(const char *name, const std::wstring &v) { WText(n_, name, v); }

private:
    Out n_;
};

class FieldReader {
public:
    explicit FieldReader(Node n) : n_(n) {}
    // The named child, looked up in field order (see ChildCursor).
    Node Find(const char *name) { return cursor_.Find(n_, name); }
    static constexpr bool kWriting = false;

    void Text(const char *name, std::wstring &v) { RTextAt(Find(name), v); }
    void TextKeep(const char *name, std::wstring &v) { RTextKeepAt(Find(name), v); }
    void TextIfSet(const char *name, std::wstring &v) { RTextAt(Find(name), v); }
    void SecretText(const char *name, std::wstring &v) { RTextAt(Find(name), v); }
    void SecretTextIfSet(const char *name, std::wstring &v) { RTextAt(Find(name), v); }
    template <class T> void Int(const char *name, T &v) { RNumAt(Find(name), v); }
    template <class T> void UInt(const char *name, T &v) { RNumAt(Find(name), v); }
    void LeadingInt(const char *name, int32_t &v)
    {
        std::string s;
        if (TextOf(Find(name), s) && !s.empty())
            v = ClampTo<int32_t>(std::strtoll(s.c_str(), nullptr, 10));
    }
    void LeadingDecimal(const char *name, uint32_t &v)
    {
        std::string s;
        if (TextOf(Find(name), s) && !s.empty())
            v = ParseLeadingDecimalU32(s.c_str());
    }
    void UInt8Low(const char *name, uint8_t &v)
    {
        std::string s;
        if (TextOf(Find(name), s))
            v = static_cast<uint8_t>(ClampTo<uint32_t>(ParseInteger(s.c_str())) & 0xFF);
    }
    void Flag(const char *name, bool &v) { RFlagAt(Find(name), v); }
    void FlagStr2Bool(const char *name, bool &v) { RFlagStr2BoolAt(Find(name), v); }
    void FlagStr2BoolIfText(const char *name, bool &v) { RFlagStr2BoolIfTextAt(Find(name), v); }
    void OutputKind(const char *name, int &v)
    {
        std::string s;
        TextOf(Find(name), s);
        v = OutputCode(s.c_str());
    }
    template <class T> void OutputKindKeep(const char *name, T &v)
    {
        std::string s;
        if (TextOf(Find(name), s))
            v = static_cast<T>(OutputCode(s.c_str()));
    }
    void Map(const char *name, StringMap &v) { RStringMapAt(Find(name), v); }
    void UIntSet(const char *name, std::set<uint32_t> &v) { RUIntSetAt(Find(name), v); }
    void UShortLow16(const char *name, uint16_t &v)
    {
        std::string s;
        if (TextOf(Find(name), s))
            v = static_cast<uint16_t>(ParseNumber<uint32_t>(s.c_str()));
    }
    void KeyedMaps(const char *name, std::map<std::wstring, StringMap> &v)
    {
        for (Node item : Items(Find(name))) {
            std::wstring key;
            RText(item, "first", key);
            StringMap map;
            RStringMap(item, "second", map);
            v.emplace(std::move(key), std::move(map));
        }
    }
    template <class Set, class NameOf, class CodeOf>
    void CodeSet(const char *name, const char *attr, Set &v, NameOf, CodeOf codeOf)
    {
        for (Node item : Items(Find(name)))
            v.insert(static_cast<typename Set::value_type>(codeOf(item.attribute(attr).value())));
    }
    void ContentText(std::wstring &v)
    {
        std::string s;
        v = TextOf(n_, s) ? W(s.c_str()) : std::wstring();
    }
    void ContentUInt(uint32_t &v)
    {
        std::string s;
        if (TextOf(n_, s))
            v = ClampTo<uint32_t>(ParseInteger(s.c_str()));
    }

    void AttrText(const char *name, std::wstring &v) { RAttrText(n_, name, v); }
    void AttrU32(const char *name, int32_t &v)
    {
        uint32_t u = static_cast<uint32_t>(v);
        RAttrNum(n_, name, u);
        v = static_cast<int32_t>(u);
    }
    void AttrFlag(const char *name, bool &v) { RAttrStr2Bool(n_, name, v); }
    void AttrTypeName(const char *name, int &v) { v = TypeCode(n_.attribute(name).value()); }
    template <class T> void AttrWindowType(const char *name, T &v) { v = WindowTypeCode(n_.attribute(name).value()); }
    template <class T> void AttrTypeNameKeep(const char *name, T &v)
    {
        if (pugi::xml_attribute a = n_.attribute(name))
            v = static_cast<T>(TypeCode(a.value()));
    }
    template <class T> void AttrWindowTypeKeep(const char *name, T &v)
    {
        if (pugi::xml_attribute a = n_.attribute(name))
            v = static_cast<T>(WindowTypeCode(a.value()));
    }
    void AttrTextKeep(const char *name, std::wstring &v)
    {
        if (n_.attribute(name))
            RAttrText(n_, name, v);
    }
    template <class T> void AttrCode(const char *name, T &v, std::string (*)(int), int (*codeOf)(const char *))
    {
        v = static_cast<T>(codeOf(n_.attribute(name).value()));
    }
    template <class T> void AttrInt(const char *name, T &v) { RAttrNum(n_, name, v); }
    template <class T> void AttrUInt(const char *name, T &v) { RAttrNum(n_, name, v); }
    void Point(const char *name, TVK_POINT &v) { RPointAt(Find(name), v); }
    void Rect(const char *name, TVK_RECT &v) { RRectChildren(Find(name), v); }
    void RectHere(TVK_RECT &v) { RRectChildren(n_, v); }
    void Set(const char *name, std::set<std::wstring> &v) { RStringSetAt(Find(name), v); }
    void TextList(const char *name, std::list<std::wstring> &v) { RStringListAt(Find(name), v); }

    template <class Record, class Fields> void Nested(const char *name, Record &r, Fields &&fields)
    {
        FieldReader child(Find(name));
        fields(child, r);
    }

    template <class Container, class Fields> void List(const char *name, Container &c, Fields &&fields)
    {
        RList(Find(name), c, [&](Node i, auto &entry) {
            FieldReader item(i);
            fields(item, entry);
        });
    }

    template <class Container, class Fields> void ListHere(Container &c, Fields &&fields)
    {
        RList(n_, c, [&](Node i, auto &entry) {
            FieldReader item(i);
            fields(item, entry);
        });
    }
    template <class Record, class Fields> void NestedIf(const char *name, Record &r, bool, Fields &&fields)
    {
        if (Node c = Find(name)) {
            FieldReader child(c);
            fields(child, r);
        }
    }
    template <class Container, class Fields> void ListIfAny(const char *name, Container &c, Fields &&fields)
    {
        List(name, c, std::forward<Fields>(fields));
    }

    template <class Container, class Write, class Read>
    void ListOf(const char *name, Container &c, Write &&, Read &&read)
    {
        RList(Find(name), c, read);
    }

    template <class Ptr, class Fields, class Present = Always, class Make = MakeShared>
    void Shared(Ptr &p, Fields &&fields, Present present = {}, Make make = {})
    {
        if (!present(n_))
            return;
        if constexpr (std::is_same_v<Make, MakeShared>)
            p = std::make_shared<typename Ptr::element_type>();
        else
            p = make();
        fields(*this, *p);
    }
    template <class Ptr, class Fields> void SharedNested(const char *name, Ptr &p, Fields &&fields)
    {
        Node child = Find(name);
        if (!child)
            return;
        p = std::make_shared<typename Ptr::element_type>();
        FieldReader r(child);
        fields(r, *p);
    }

    template <class Write, class Read> void Codec(Write &&, Read &&read) { read(n_); }
    template <class T, class Write, class Read> void Named(const char *name, T &v, Write &&, Read &&read)
    {
        read(n_, name, v);
    }
    template <class T, class Codec> void Here(T &v, Codec &&codec) { codec(n_, v); }
    void CopyText(const char *, const std::wstring &) {}

private:
    Node n_;
    ChildCursor cursor_;
};

// The writer and reader of a record whose fields `Describe` lists.
#define RR_FIELD_CODEC(Write, Read, Record, Describe)                                                                  \
    void Write(Out element, const Record &record)                                                                      \
    {                                                                                                                  \
        FieldWriter w(element);                                                                                        \
        Describe(w, record);                                                                                           \
    }                                                                                                                  \
    void Read(Node element, Record &record)                                                                            \
    {                                                                                                                  \
        FieldReader r(element);                                                                                        \
        Describe(r, record);                                                                                           \
    }

// The writer and reader of a list as the "item" children of the element
// itself, each item described by `Describe`.
#define RR_FIELD_ITEMS_CODEC(Write, Read, Container, Describe)                                                         \
    void Write(Out element, const Container &list)                                                                     \
    {                                                                                                                  \
        FieldWriter w(element);                                                                                        \
        w.ListHere(list, Describe);                                                                                    \
    }                                                                                                                  \
    void Read(Node element, Container &list)                                                                           \
    {                                                                                                                  \
        FieldReader r(element);                                                                                        \
        r.ListHere(list, Describe);                                                                                    \
    }

// The record `r` as a T when it is one, keeping r's constness (a const
// record when writing, a mutable one when reading); null otherwise.
template <class T, class R> auto As(R &r)
{
    using Target = std::conditional_t<std::is_const_v<R>, const T, T>;
    return dynamic_cast<Target *>(&r);
}

// --- Records several codecs embed ---------------------------------------------

template <class V, class R> void WallAreaFields(V &v, R &area)
{
    v.AttrText("wallid", area.wallid);
    v.UInt("startrow", area.startrow);
    v.UInt("startcol", area.startcol);
    v.UInt("endrow", area.endrow);
    v.UInt("endcol", area.endcol);
}

// The resource header as the frame writes and reads it.
inline void ResourceBase(Out n, const TVK_RESOURCE &r) { xml_write_resource_base(n, r); }
inline void ResourceBase(Node n, TVK_RESOURCE &r) { xml_read_resource_base(n, r); }

template <class V, class R> void OnlineUserFields(V &v, R &u)
{
    v.Here(u, [](auto n, auto &x) { ResourceBase(n, x); });
    v.Text("client", u.client);
    v.Text("time", u.time);
    v.Text("User-Agent", u.UserAgent);
}

template <class V, class R> void DeviceHeaderFields(V &v, R &device)
{
    v.Text("model", device.model);
    v.Text("disp-model", device.dispModel);
    v.SecretTextIfSet("ctrlstring", device.ctrlstring);
}

} // namespace rr
