// Master-only readers and writers on top of the shared XML node wrapper:
// resource type attributes, "value" attributes and value lists of "item"
// children.
#pragma once

#include <QSV_Wire/XmlProtocolNode.h>

#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace qsv {

// The "type" attribute in its text form; an unknown or missing text gives 0.
void xml_read_resource_type(const wire::xmlprotocol_node &node, int &type);
void xml_write_resource_type(wire::xmlprotocol_node &node, int type);
// The current element's "value" attribute, empty when missing.
void read_value_attr(const wire::xmlprotocol_node &node, std::wstring &text);
// Inserts the "value" attributes of the children of the named child (from its
// first "item" on) into set; the named child is added when missing. A child
// without any "item" gets an empty one, which reads as an empty text.
void read_value_set(wire::xmlprotocol_node &node, std::wstring_view childName, std::set<std::wstring> &set);
// Resizes list to the number of children of the current element and assigns
// their "value" attributes in order, from the first "item" on.
void load_value_list(const wire::xmlprotocol_node &node, std::vector<std::wstring> &list);
// An attribute's text, empty when missing.
std::wstring attr_text(pugi::xml_node node, const char *name);
// The children of `parent` as option values (any record with the fields of
// DEVICE_OPTION_VALUE): attributes "oid" and "value", then "color_r",
// "color_g", "color_b" for the oid "Brightnesspct", else "portlink". The list
// is resized to the number of child elements and filled from the first
// "item" on.
template <class Value> void load_string_list(pugi::xml_node parent, std::list<Value> &list)
{
    if (!parent || !parent.first_child())
        return;
    size_t n = 0;
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        n += c.type() == pugi::node_element ? 1 : 0;
    list.resize(n);
    auto it = list.begin();
    for (pugi::xml_node c = parent.child("item"); c && it != list.end(); c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        Value &v = *it++;
        v = Value{};
        v.oid = attr_text(c, "oid");
        v.value = attr_text(c, "value");
        if (v.oid == L"Brightnesspct") {
            v.color_r = attr_text(c, "color_r");
            v.color_g = attr_text(c, "color_g");
            v.color_b = attr_text(c, "color_b");
        } else {
            v.portlink = attr_text(c, "portlink");
        }
    }
}
// The same for the named child of the node (appended when missing).
template <class Value>
void read_string_list(wire::xmlprotocol_node &node, std::wstring_view childName, std::list<Value> &list)
{
    load_string_list(node.find_or_append(childName), list);
}
// The named child's entries as pairs: from its first "item" on, each child's
// "first" and "second" texts; a key already in the map keeps its value.
void read_string_map(wire::xmlprotocol_node &node, std::wstring_view childName,
                     std::map<std::wstring, std::wstring> &map);
// The signal-output code of the element's "output" attribute; 0 when it is
// missing or names no signal output.
int read_output(const wire::xmlprotocol_node &element);
// The wrapper's document, compact, as wide text.
std::wstring SaveCompact(const wire::xmlprotocol_node &node);
// Parses wide text (it is UTF-16 on the wire) into a root node.
void LoadWide(wire::xmlprotocol_node &node, const std::wstring &text);

} // namespace qsv
