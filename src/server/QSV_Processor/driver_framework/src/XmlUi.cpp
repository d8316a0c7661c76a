// The xml_ui writer (see XmlUi.h): every listed attribute and child is
// written even when empty, except "default", "min" and "max".
#include <QSV_DriverFramework/XmlUi.h>

#include <QCL_CommonHelper/NumberConvert.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QCL_CommonHelper/StringUtil.h>

#include <pugixml.hpp>

#include <sstream>

namespace drvfw {

namespace {

// pugixml's char interface holds UTF-8, so wide text is converted here on its way into the tree
// and WriteXmlUi converts the printed result back.
std::string U8(const std::wstring &s) { return shared::UTF16ToUTF8(s); }

// set_value copies the characters into the document, so the temporary string from U8 may go away
// at the end of the statement. An empty value still gives name="".
void Attr(pugi::xml_node n, const char *name, const std::wstring &value)
{
    n.append_attribute(name).set_value(U8(value).c_str());
}

// The first half always goes out as "oid", but the name of the second differs by element: "name"
// for desc, "desc" for warn.
void Pair(pugi::xml_node parent, const char *name, const char *second, const PROPERTY_PAIR &pair)
{
    pugi::xml_node e = parent.append_child(name);
    Attr(e, "oid", pair.first);
    Attr(e, second, pair.second);
}

// An empty text still gets a text node, so it prints as <item></item> and not as an empty element.
void Text(pugi::xml_node parent, const char *name, const std::wstring &text)
{
    parent.append_child(name).text().set(U8(text).c_str());
}

// An empty list leaves the bare element, which ends up as <relateditems />.
void List(pugi::xml_node parent, const char *name, const std::list<std::wstring> &items)
{
    pugi::xml_node e = parent.append_child(name);
    for (const auto &i : items)
        Text(e, "item", i);
}

// Children are written in the order of the calls, and the XmlUi test compares the whole text, so
// moving a line here changes the output.
void WriteItem(pugi::xml_node parent, const PROPERTY_ITEM &item)
{
    pugi::xml_node e = parent.append_child("item");
    Attr(e, "index", item.index);
    Attr(e, "oid", item.oid);
    Attr(e, "name", item.name);
    Attr(e, "supportrelatedgroup", Bool2Str(item.supportRelatedGroup));
    Attr(e, "type", item.type);
    Attr(e, "value", item.value);
    Attr(e, "ui", item.ui);
    Attr(e, "url", item.url);
    Attr(e, "regex", item.regex);
    Pair(e, "desc", "name", item.desc);
    Text(e, "showwarntips", Bool2Str(item.showWarnTips));
    Text(e, "delaytime", shared::DecimalText16(item.delayTime));
    List(e, "relateditems", item.relatedItems);
    List(e, "relatedcommands", item.relatedCommands);
    Pair(e, "warn", "desc", item.warn);
    // Each of the three is tested by itself: an item with just a min of 0 gets <min>0</min> and
    // neither of the others.
    if (!item.defaultValue.empty())
        Text(e, "default", item.defaultValue);
    if (!item.min.empty())
        Text(e, "min", item.min);
    if (!item.max.empty())
        Text(e, "max", item.max);
    // Created before the loop, so an item without options still carries an <option /> element.
    pugi::xml_node options = e.append_child("option");
    for (const auto &o : item.options) {
        pugi::xml_node i = options.append_child("item");
        Attr(i, "oid", o.first);
        Attr(i, "name", o.second);
    }
}

// A group's element is called "item" too; what tells it from a property is its parent, "group"
// instead of "param".
void WriteGroup(pugi::xml_node parent, const PROPERTY_GROUP &group)
{
    pugi::xml_node e = parent.append_child("item");
    Attr(e, "index", group.index);
    Attr(e, "oid", group.oid);
    Attr(e, "name", group.name);
    Attr(e, "associate", Bool2Str(group.associate));
    Pair(e, "desc", "name", group.desc);
    pugi::xml_node list = e.append_child("list");
    for (const auto &m : group.members) {
        pugi::xml_node i = list.append_child("item");
        Attr(i, "oid", m.oid);
        Attr(i, "value", m.value);
        Attr(i, "ui", m.ui);
        Attr(i, "autoset", Bool2Str(m.autoset));
    }
    Pair(e, "warn", "desc", group.warn);
}

} // namespace

// Builds the tree, prints it without indentation, then copies the text once more to put a blank
// before each "/>" that ends an element.
std::wstring WriteXmlUi(const PROPERTY_DESCRIPTION &description)
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("xml_ui");
    root.append_attribute("version").set_value(1);
    pugi::xml_node param = root.append_child("param");
    for (const auto &i : description.items)
        WriteItem(param, i);
    pugi::xml_node groups = root.append_child("group");
    for (const auto &g : description.groups)
        WriteGroup(groups, g);
    std::ostringstream out;
    // Printing the root node, not saving the document, leaves out the XML declaration.
    root.print(out, "", pugi::format_raw);
    // Readers expect an empty element as "<name />", with the blank. A ">"
    // may stand unescaped in an attribute value or a text, so only a "/>"
    // inside a tag and outside quotes ends an element.
    const std::wstring raw = shared::UTF8ToUTF16(out.str());
    std::wstring text;
    // The extra eighth is a guess at the blanks to come; the string still grows if there are more.
    text.reserve(raw.size() + raw.size() / 8);
    bool inTag = false;
    bool inQuote = false;
    for (size_t i = 0; i < raw.size(); ++i) {
        const wchar_t c = raw[i];
        if (!inTag) {
            // Outside a tag nothing but "<" counts, so a quote in a text cannot switch inQuote.
            inTag = c == L'<';
        } else if (c == L'"') {
            // Toggling is enough because pugixml writes a double quote within an attribute value
            // as an entity.
            inQuote = !inQuote;
        } else if (!inQuote && c == L'/' && i + 1 < raw.size() && raw[i + 1] == L'>' && i > 0 && raw[i - 1] != L'<') {
            text += L' ';
        } else if (!inQuote && c == L'>') {
            inTag = false;
        }
        text += c;
    }
    return text;
}

// Changes both arguments: stored gets the grid count 1 and Red 255 whatever it held before, and
// the description gains five items and one group at its end.
void DescribeTestPatterns(std::map<std::wstring, std::wstring> &stored, PROPERTY_DESCRIPTION &description)
{
    stored[L"TestPic_Grid_Count"] = L"1";
    stored[L"Red"] = L"255";
    // The three empty texts after the value are default, min and max, so WriteItem leaves those
    // elements out.
    PROPERTY_ITEM type(L"TestPic_OutPut_Type", L"TestPic_OutPut_Type", L"TEST_PIC_0", L"", L"", L"", L"string",
                       L"combox");
    type.options = {{L"TEST_PIC_0", L""}, {L"TEST_PIC_1", L""}, {L"TEST_PIC_16", L""}};
    description.items.push_back(type);
    struct Range {
        const wchar_t *key, *def, *min, *max;
    };
    const Range ranges[] = {{L"TestPic_Grid_Count", L"1", L"1", L"7"},
                            {L"Red", L"255", L"0", L"255"},
                            {L"Blue", L"0", L"0", L"255"},
                            {L"Green", L"0", L"0", L"255"}};
    // stored[] adds an empty entry for a missing key: Blue without a stored value is described
    // with an empty value and the default 0.
    for (const auto &r : ranges)
        description.items.emplace_back(r.key, r.key, stored[r.key], r.def, r.min, r.max, L"int", L"hsrollbar");
    PROPERTY_GROUP group;
    group.oid = group.name = L"TestPic_Group";
    group.desc = {L"TestPic_Group", L""};
    group.associate = true;
    // The members name the items above by their oid, so the two lists have to change together.
    for (const wchar_t *member : {L"TestPic_OutPut_Type", L"TestPic_Grid_Count", L"Red", L"Blue", L"Green"})
        group.members.emplace_back(member, true);
    description.groups.push_back(group);
}

} // namespace drvfw
