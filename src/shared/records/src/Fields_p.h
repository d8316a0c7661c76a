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

#include <cstdlib>
#include <type_traits>

namespace rr {

class FieldWriter {
public:
    explicit FieldWriter(Out n) : n_(n) {}
    static constexpr bool kWriting = true;

    // Elements.
    void Text(const char *name, const std::wstring &v) { WText(n_, name, v); }
    // Written only when not empty; read like Text.
    void TextIfSet(const char *name, const std::wstring &v)
    {
        if (!v.empty())
            WText(n_, name, v);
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
    void OutputKind(const char *name, const int &v) { WTextU8(n_, name, OutputName(v)); }
    void Map(const char *name, const StringMap &v) { WStringMap(n_, name, v); }

    // Attributes.
    void AttrText(const char *name, const std::wstring &v) { AText(n_, name, v); }
    // A signed field carried as its unsigned 32-bit pattern.
    void AttrU32(const char *name, const int32_t &v) { AUInt(n_, name, static_cast<uint32_t>(v)); }
    void AttrFlag(const char *name, const bool &v) { ABool(n_, name, v); }
    void AttrTypeName(const char *name, const int &v) { ATextU8(n_, name, TypeName(v)); }
    template <class T> void AttrUInt(const char *name, const T &v) { AUInt(n_, name, static_cast<uint64_t>(v)); }
    void Point(const char *name, const TVK_POINT &v) { WPoint(n_, name, v); }
    // "left", "top", "width", "height" in a child element.
    void Rect(const char *name, const TVK_RECT &v) { WRectChildren(Child(n_, name), v); }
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

private:
    Out n_;
};

class FieldReader {
public:
    explicit FieldReader(Node n) : n_(n) {}
    static constexpr bool kWriting = false;

    void Text(const char *name, std::wstring &v) { RText(n_, name, v); }
    void TextIfSet(const char *name, std::wstring &v) { RText(n_, name, v); }
    template <class T> void Int(const char *name, T &v) { RNum(n_, name, v); }
    template <class T> void UInt(const char *name, T &v) { RNum(n_, name, v); }
    void LeadingInt(const char *name, int32_t &v)
    {
        std::string s;
        if (TextOf(n_.child(name), s) && !s.empty())
            v = ClampTo<int32_t>(std::strtoll(s.c_str(), nullptr, 10));
    }
    void LeadingDecimal(const char *name, uint32_t &v)
    {
        std::string s;
        if (TextOf(n_.child(name), s) && !s.empty())
            v = ParseLeadingDecimalU32(s.c_str());
    }
    void UInt8Low(const char *name, uint8_t &v)
    {
        std::string s;
        if (TextOf(n_.child(name), s))
            v = static_cast<uint8_t>(ClampTo<uint32_t>(ParseInteger(s.c_str())) & 0xFF);
    }
    void Flag(const char *name, bool &v) { RFlag(n_, name, v); }
    void FlagStr2Bool(const char *name, bool &v) { RFlagStr2Bool(n_, name, v); }
    void FlagStr2BoolIfText(const char *name, bool &v) { RFlagStr2BoolIfText(n_, name, v); }
    void OutputKind(const char *name, int &v)
    {
        std::string s;
        TextOf(n_.child(name), s);
        v = OutputCode(s.c_str());
    }
    void Map(const char *name, StringMap &v) { RStringMap(n_, name, v); }

    void AttrText(const char *name, std::wstring &v) { RAttrText(n_, name, v); }
    void AttrU32(const char *name, int32_t &v)
    {
        uint32_t u = static_cast<uint32_t>(v);
        RAttrNum(n_, name, u);
        v = static_cast<int32_t>(u);
    }
    void AttrFlag(const char *name, bool &v) { RAttrStr2Bool(n_, name, v); }
    void AttrTypeName(const char *name, int &v) { v = TypeCode(n_.attribute(name).value()); }
    template <class T> void AttrUInt(const char *name, T &v) { RAttrNum(n_, name, v); }
    void Point(const char *name, TVK_POINT &v) { RPoint(n_, name, v); }
    void Rect(const char *name, TVK_RECT &v) { RRectChildren(n_.child(name), v); }
    void Set(const char *name, std::set<std::wstring> &v) { RStringSet(n_, name, v); }
    void TextList(const char *name, std::list<std::wstring> &v) { RStringList(n_, name, v); }

    template <class Record, class Fields> void Nested(const char *name, Record &r, Fields &&fields)
    {
        FieldReader child(n_.child(name));
        fields(child, r);
    }

    template <class Container, class Fields> void List(const char *name, Container &c, Fields &&fields)
    {
        RList(n_.child(name), c, [&](Node i, auto &entry) {
            FieldReader item(i);
            fields(item, entry);
        });
    }

private:
    Node n_;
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

// --- Records several codecs embed ---------------------------------------------

template <class V, class R> void WallAreaFields(V &v, R &area)
{
    v.AttrText("wallid", area.wallid);
    v.UInt("startrow", area.startrow);
    v.UInt("startcol", area.startcol);
    v.UInt("endrow", area.endrow);
    v.UInt("endcol", area.endcol);
}

template <class V, class R> void DeviceHeaderFields(V &v, R &device)
{
    v.Text("model", device.model);
    v.Text("disp-model", device.dispModel);
    v.TextIfSet("ctrlstring", device.ctrlstring);
}

} // namespace rr
