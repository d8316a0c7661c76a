// Column envelope and the item forms of maps and parameter lists (see
// ColumnXml_p.h). The forms are those of the resource XML: a map is one
// "item" per entry with "first" and "second" texts; a parameter is an "item"
// with the attributes oid and value and either the three colour attributes
// (oid exactly "Brightnesspct") or portlink.
#include "ColumnXml_p.h"
#include "ResourceTable_p.h"
#include "Text_p.h"

#include <QSV_ResourceRecords/ResourceXml.h>

namespace resdb {

namespace {

std::string u8(const std::wstring& s) { return pugi::as_utf8(s); }
std::wstring w(const char* s) { return pugi::as_wide(s ? s : ""); }

void textChild(pugi::xml_node node, const char* name, const std::wstring& value)
{
    pugi::xml_node c = node.append_child(name);
    c.append_child(pugi::node_pcdata).set_value(u8(value).c_str());
}

void attr(pugi::xml_node node, const char* name, const std::wstring& value)
{
    node.append_attribute(name).set_value(u8(value).c_str());
}

// Lists are read item by item into the entries already there, then resized
// to the number of items, as the resource XML reads lists.
template <class T, class Fn>
void readList(pugi::xml_node node, std::list<T>& list, Fn&& readItem)
{
    size_t n = 0;
    for (auto item : node.children("item")) {
        (void)item;
        ++n;
    }
    if (n == 0)
        return;
    list.resize(n);
    auto it = list.begin();
    for (auto item : node.children("item"))
        readItem(item, *it++);
}

} // namespace

std::wstring WriteEnvelope(const XmlWriter& write, const char* child)
{
    try {
        pugi::xml_document doc;
        pugi::xml_node root = CreateRootElement(doc, "VResource");
        write(root.append_child(child));
        return SaveToWString(doc);
    } catch (const std::exception& e) {
        DebugOutput(std::string("column value not written: ") + e.what());
        return {};
    }
}

bool ReadEnvelope(const std::wstring& text, const XmlReader& read, const char* child)
{
    if (text.empty())
        return false;
    try {
        pugi::xml_document doc;
        std::string error;
        if (!ParseResourceDocument(doc, text, &error)) {
            DebugOutput("column value does not parse: " + error);
            return false;
        }
        pugi::xml_node data = doc.document_element().child(child);
        if (!data) {
            DebugOutput(std::string("column value has no ") + child);
            return false;
        }
        read(data);
        return true;
    } catch (const std::exception& e) {
        DebugOutput(e.what());
        return false;
    }
}

void WriteStringMap(pugi::xml_node node, const StringMap& map)
{
    for (const auto& [key, value] : map) {
        pugi::xml_node item = node.append_child("item");
        textChild(item, "first", key);
        textChild(item, "second", value);
    }
}

void ReadStringMap(pugi::xml_node node, StringMap& map)
{
    for (auto item : node.children("item"))
        map.emplace(w(item.child("first").text().get()), w(item.child("second").text().get()));
}

void WriteParamList(pugi::xml_node node, const PARAM_CONTENT_LIST& list)
{
    for (const auto& p : list) {
        pugi::xml_node item = node.append_child("item");
        attr(item, "oid", p.oid);
        attr(item, "value", p.value);
        if (p.oid == L"Brightnesspct") {
            attr(item, "color_r", p.color_r);
            attr(item, "color_g", p.color_g);
            attr(item, "color_b", p.color_b);
        } else {
            attr(item, "portlink", p.portlink);
        }
    }
}

void ReadParamList(pugi::xml_node node, PARAM_CONTENT_LIST& list)
{
    readList(node, list, [](pugi::xml_node item, PARAM_CONTENT& p) {
        p.oid = w(item.attribute("oid").value());
        p.value = w(item.attribute("value").value());
        if (p.oid == L"Brightnesspct") {
            p.color_r = w(item.attribute("color_r").value());
            p.color_g = w(item.attribute("color_g").value());
            p.color_b = w(item.attribute("color_b").value());
        } else {
            p.portlink = w(item.attribute("portlink").value());
        }
    });
}

std::wstring Value2VResourceXml(const StringMap& value)
{
    return WriteEnvelope([&](pugi::xml_node n) { WriteStringMap(n, value); });
}

void VResourceXml2Value(const std::wstring& text, StringMap& value)
{
    StringMap read = value;
    if (ReadEnvelope(text, [&](pugi::xml_node n) { ReadStringMap(n, read); }))
        value.swap(read);
}

std::wstring Value2VResourceXml(const std::set<std::wstring>& value)
{
    // The shared codec writes a set under a named child; the envelope's own
    // child is that name here.
    return WriteEnvelope([&](pugi::xml_node n) {
        pugi::xml_node parent = n.parent();
        parent.remove_child(n);
        xml_write_string_set(parent, "VData", value);
    });
}

void VResourceXml2Value(const std::wstring& text, std::set<std::wstring>& value)
{
    std::set<std::wstring> read = value;
    if (ReadEnvelope(text, [&](pugi::xml_node n) { xml_read_string_set(n.parent(), "VData", read); }))
        value.swap(read);
}

std::wstring Value2VResourceXml(const PARAM_CONTENT_LIST& value)
{
    return WriteEnvelope([&](pugi::xml_node n) { WriteParamList(n, value); });
}

void VResourceXml2Value(const std::wstring& text, PARAM_CONTENT_LIST& value)
{
    PARAM_CONTENT_LIST read = value;
    if (ReadEnvelope(text, [&](pugi::xml_node n) { ReadParamList(n, read); }))
        value.swap(read);
}

} // namespace resdb
