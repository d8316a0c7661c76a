// Value writers and readers of the request documents.
#include "Values_p.h"

#include <QSV_CommonHelper/EnumTables.h>

#include <cwctype>
#include <sstream>

namespace plexa::protocol::api {

XNode Record(Node &root) { return Child(root.element(), "record"); }

XNode ReplyRecord(Node &root) { return root.element().child("record"); }

XNode Child(XNode e, const char *name)
{
    XNode c = e.child(name);
    return c ? c : e.append_child(name);
}

bool SameTextIgnoringCase(std::wstring_view a, std::wstring_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::towlower(wint_t(a[i])) != std::towlower(wint_t(b[i])))
            return false;
    return true;
}

void WriteText(XNode e, const char *name, std::wstring_view text)
{
    Child(e, name).append_child(pugi::node_pcdata).set_value(U8(text).c_str());
}

void WriteUnsigned(XNode e, const char *name, std::uint32_t value)
{
    Child(e, name).append_child(pugi::node_pcdata).set_value(std::to_string(value).c_str());
}

void WriteSigned(XNode e, const char *name, std::int32_t value)
{
    Child(e, name).append_child(pugi::node_pcdata).set_value(std::to_string(value).c_str());
}

void WriteBoolText(XNode e, const char *name, bool value)
{
    Child(e, name).append_child(pugi::node_pcdata).set_value(value ? "true" : "false");
}

void AttrText(XNode e, const char *name, std::wstring_view text)
{
    const auto nul = text.find(L'\0');
    e.append_attribute(name).set_value(U8(text.substr(0, nul)).c_str());
}

void AttrBool(XNode e, const char *name, bool value) { AttrText(e, name, value ? L"true" : L"false"); }

void AttrUnsigned(XNode e, const char *name, std::uint32_t value)
{
    e.append_attribute(name).set_value(std::to_string(value).c_str());
}

void AttrType(XNode e, int type) { AttrText(e, "type", ResourceType2Str(type)); }

void WriteStringList(XNode e, const char *name, const std::list<std::wstring> &items)
{
    XNode list = Child(e, name);
    for (const auto &s : items)
        list.append_child("item").append_child(pugi::node_pcdata).set_value(U8(s).c_str());
}

void WriteOptionItem(XNode item, const DEVICE_OPTION_VALUE &option)
{
    AttrText(item, "oid", option.oid);
    AttrText(item, "value", option.value);
    // Only this exact key carries a colour; every other key a port link.
    if (option.oid == L"Brightnesspct") {
        AttrText(item, "color_r", option.color_r);
        AttrText(item, "color_g", option.color_g);
        AttrText(item, "color_b", option.color_b);
    } else {
        AttrText(item, "portlink", option.portlink);
    }
}

void WriteOptionList(XNode e, const char *name, const std::list<DEVICE_OPTION_VALUE> &options)
{
    XNode list = Child(e, name);
    for (const auto &o : options)
        WriteOptionItem(list.append_child("item"), o);
}

std::wstring ReadText(XNode e, const char *name) { return W(e.child(name).text().get()); }
std::wstring ReadAttr(XNode e, const char *name) { return W(e.attribute(name).value()); }

void ReadU32(XNode e, const char *name, std::uint32_t &v)
{
    if (pugi::xml_text t = e.child(name).text())
        v = t.as_uint(0);
}
void ReadI32(XNode e, const char *name, std::int32_t &v)
{
    if (pugi::xml_text t = e.child(name).text())
        v = t.as_int(0);
}
void ReadU64(XNode e, const char *name, std::uint64_t &v)
{
    if (pugi::xml_text t = e.child(name).text())
        v = t.as_ullong(0);
}
void ReadU16(XNode e, const char *name, std::uint16_t &v)
{
    if (pugi::xml_text t = e.child(name).text())
        v = std::uint16_t(t.as_uint(0));
}
void ReadAttrU32(XNode e, const char *name, std::uint32_t &v)
{
    if (pugi::xml_attribute a = e.attribute(name))
        v = a.as_uint(0);
}
void ReadAttrI32(XNode e, const char *name, std::int32_t &v)
{
    if (pugi::xml_attribute a = e.attribute(name))
        v = a.as_int(0);
}
void ReadAttrU64(XNode e, const char *name, std::uint64_t &v)
{
    if (pugi::xml_attribute a = e.attribute(name))
        v = a.as_ullong(0);
}
int ReadAttrType(XNode e) { return Str2ResourceType(ReadAttr(e, "type").c_str()); }

std::wstring InnerXml(XNode e)
{
    XNode first = e.first_child();
    if (first && first.type() == pugi::node_element) {
        std::ostringstream out;
        for (XNode c = first; c; c = c.next_sibling())
            c.print(out, "\t", pugi::format_indent);
        return W(out.str().c_str());
    }
    return W(e.text().get());
}

void ReadInnerXml(XNode e, const char *name, std::wstring &target) { target = InnerXml(e.child(name)); }

void ReadOptionItem(XNode item, DEVICE_OPTION_VALUE &o)
{
    o.oid = ReadAttr(item, "oid");
    o.value = ReadAttr(item, "value");
    o.color_r = ReadAttr(item, "color_r");
    o.color_g = ReadAttr(item, "color_g");
    o.color_b = ReadAttr(item, "color_b");
    o.portlink = ReadAttr(item, "portlink");
}

void ReadOptionList(XNode e, const char *name, std::list<DEVICE_OPTION_VALUE> &options)
{
    ReadItems(e.child(name), options, [](XNode i, DEVICE_OPTION_VALUE &o) { ReadOptionItem(i, o); });
}

} // namespace plexa::protocol::api
