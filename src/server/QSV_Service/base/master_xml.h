// Master-only readers and writers on top of the shared XML node wrapper:
// resource type attributes, "value" attributes and value lists of "item"
// children.
#pragma once

#include <QSV_Wire/XmlProtocolNode.h>

#include <list>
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
// The wrapper's document, compact, as wide text.
std::wstring SaveCompact(const wire::xmlprotocol_node &node);
// Parses wide text (it is UTF-16 on the wire) into a root node.
void LoadWide(wire::xmlprotocol_node &node, const std::wstring &text);

} // namespace qsv
