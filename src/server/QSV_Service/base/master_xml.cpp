// Master-only XML readers and writers (see master_xml.h).
#include "master_xml.h"

#include "text_p.h"

#include <QSV_CommonHelper/EnumTables.h>

namespace qsv {

void xml_read_resource_type(const wire::xmlprotocol_node &node, int &type)
{
    std::wstring text;
    node.read_attr_string(L"type", text);
    type = text.empty() ? 0 : Str2ResourceType(text.c_str());
}

void xml_write_resource_type(wire::xmlprotocol_node &node, int type)
{
    const wchar_t *name = ResourceType2Str(type);
    node.write_attr_string(L"type", name ? name : L"");
}

void read_value_attr(const wire::xmlprotocol_node &node, std::wstring &text)
{
    text.clear();
    if (pugi::xml_attribute a = node.element().attribute("value"))
        text = FromUtf8(a.value());
}

namespace {
pugi::xml_node FirstItemOnward(pugi::xml_node parent)
{
    pugi::xml_node first = parent.child("item");
    if (!first)
        first = parent.append_child("item");
    return first;
}
} // namespace

void read_value_set(wire::xmlprotocol_node &node, std::wstring_view childName, std::set<std::wstring> &set)
{
    pugi::xml_node child = node.find_or_append(childName);
    if (!child || !child.first_child())
        return;
    for (pugi::xml_node c = FirstItemOnward(child); c; c = c.next_sibling())
        set.insert(FromUtf8(c.attribute("value").value()));
}

void load_value_list(const wire::xmlprotocol_node &node, std::vector<std::wstring> &list)
{
    pugi::xml_node e = node.element();
    if (!e || !e.first_child())
        return;
    size_t n = 0;
    for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling())
        ++n;
    list.resize(n);
    size_t i = 0;
    for (pugi::xml_node c = e.child("item"); c && i < n; c = c.next_sibling())
        list[i++] = FromUtf8(c.attribute("value").value());
}

std::wstring SaveCompact(const wire::xmlprotocol_node &node)
{
    std::wstring out;
    node.save_to_string(out);
    return out;
}

void LoadWide(wire::xmlprotocol_node &node, const std::wstring &text)
{
    std::u16string u = ToUtf16(text);
    node.load_buffer(u.data(), u.size() * sizeof(char16_t));
}

// ---- option lists, string maps, signal outputs -----------------------------------

std::wstring attr_text(pugi::xml_node node, const char *name) { return FromUtf8(node.attribute(name).value()); }

namespace {
std::wstring ChildText(pugi::xml_node n, const char *name) { return FromUtf8(n.child(name).text().get()); }
} // namespace

void read_string_map(wire::xmlprotocol_node &node, std::wstring_view childName,
                     std::map<std::wstring, std::wstring> &map)
{
    pugi::xml_node parent = node.find_or_append(childName);
    for (pugi::xml_node c = parent.child("item"); c; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            map.emplace(ChildText(c, "first"), ChildText(c, "second"));
}

int read_output(const wire::xmlprotocol_node &element)
{
    pugi::xml_attribute a = element.element().attribute("output");
    if (!a)
        return 0;
    const std::wstring name = FromUtf8(a.value());
    const int code = Str2SignalOutput(name.c_str());
    return code < 0 ? 0 : code;
}

} // namespace qsv
