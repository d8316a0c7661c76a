// Option descriptions of the processor engine: see PS_OptionDesc.h.
#include "PS_OptionDesc.h"

#include "PS_TypedValue.h"
#include "PS_Utility.h"

#include <QCL_CommonHelper/StringUtil.h>

#include <algorithm>
#include <list>

namespace psdk {

using namespace shared; // the text conversions

namespace {

// ---------------------------------------------------------------------------
// Reading the records
// ---------------------------------------------------------------------------

std::wstring A(const pugi::xml_node &n, const char *name) { return UTF8ToUTF16(n.attribute(name).value()); }
// An absent child or attribute reads as empty text, because pugixml's null nodes return "". The
// readers below rely on this and never test whether an element exists.
std::wstring T(const pugi::xml_node &n, const char *child) { return UTF8ToUTF16(n.child(child).text().get()); }

// "true" in any case is true, other non-empty text false, empty keeps it.
void ReadFlag(const std::wstring &text, bool &flag)
{
    if (!text.empty())
        flag = EqualsNoCase(text, L"true");
}

void ReadBase(const pugi::xml_node &n, BASE_PROPERTY_ITEM &b)
{
    b.index = A(n, "index");
    b.oid = A(n, "oid");
    b.name = A(n, "name");
    b.desc = {A(n.child("desc"), "oid"), A(n.child("desc"), "name")};
}

// The related lists are appended to, not replaced, so the record passed in must be a fresh one.
// Both callers pass a record they have just constructed.
void ReadBaseEx(const pugi::xml_node &n, BASE_PROPERTY_ITEM_EX &b)
{
    ReadBase(n, b);
    const std::int64_t delay = ParseNumber64(T(n, "delaytime"));
    b.delayTime = static_cast<std::int32_t>(std::clamp<std::int64_t>(delay, 0, 0xFFFFFFFFll));
    ReadFlag(T(n, "showwarntips"), b.showWarnTips);
    ReadFlag(A(n, "supportrelatedgroup"), b.supportRelatedGroup);
    for (auto item : n.child("relateditems").children("item"))
        b.relatedItems.push_back(UTF8ToUTF16(item.text().get()));
    for (auto item : n.child("relatedcommands").children("item"))
        b.relatedCommands.push_back(UTF8ToUTF16(item.text().get()));
}

PROPERTY_ITEM ReadPropertyItem(const pugi::xml_node &n)
{
    PROPERTY_ITEM p;
    ReadBaseEx(n, p);
    p.type = A(n, "type");
    p.ui = A(n, "ui");
    p.value = A(n, "value");
    p.defaultValue = T(n, "default");
    p.min = T(n, "min");
    p.max = T(n, "max");
    p.url = A(n, "url");
    p.warn = {A(n.child("warn"), "oid"), A(n.child("warn"), "desc")};
    p.regex = A(n, "regex");
    for (auto item : n.child("option").children("item"))
        p.options.emplace_back(A(item, "oid"), A(item, "name"));
    return p;
}

PROPERTY_GROUP ReadPropertyGroup(const pugi::xml_node &n)
{
    PROPERTY_GROUP g;
    ReadBase(n, g);
    ReadFlag(A(n, "associate"), g.associate);
    for (auto item : n.child("list").children("item")) {
        // A member starts with autoset false, and ReadFlag keeps that value when the attribute is
        // absent or empty.
        PROPERTY_GROUP_MEMBER m(A(item, "oid"), false);
        ReadFlag(A(item, "autoset"), m.autoset);
        m.value = A(item, "value");
        m.ui = A(item, "ui");
        g.members.push_back(std::move(m));
    }
    g.warn = {A(n.child("warn"), "oid"), A(n.child("warn"), "desc")};
    return g;
}

PROPERTY_RADIOGROUP ReadPropertyRadioGroup(const pugi::xml_node &n)
{
    PROPERTY_RADIOGROUP r;
    ReadBaseEx(n, r);
    r.value = A(n, "value");
    for (auto item : n.child("list").children("item"))
        r.list.push_back(UTF8ToUTF16(item.text().get()));
    r.warn = {A(n.child("warn"), "oid"), A(n.child("warn"), "desc")};
    return r;
}

} // namespace

bool LoadOptionDocument(const std::wstring &text, OptionDescription &d)
{
    pugi::xml_document doc;
    const std::string utf8 = UTF16ToUTF8(text);
    // A parse failure returns before `d` is touched. Text without any element fails too, since
    // pugixml demands a document element, so `root` below is a real node.
    if (!doc.load_buffer(utf8.data(), utf8.size()))
        return false;
    // The root's name is not checked; only its three sections matter, and a missing section simply
    // adds no records.
    const pugi::xml_node root = doc.document_element();
    // Only "item" elements make records: other children of a section would
    // give empty options.
    for (auto item : root.child("param").children("item"))
        d.items.push_back(ReadPropertyItem(item));
    for (auto item : root.child("group").children("item"))
        d.groups.push_back(ReadPropertyGroup(item));
    for (auto item : root.child("radiogroup").children("item"))
        d.radioGroups.push_back(ReadPropertyRadioGroup(item));
    return true;
}

// With items a, b, c, groups G1 {a} and G2 {b}, and one radio group R whose value is G1, the
// results are (R, G1), a, c. Item b is dropped because its group was not selected. Without R the
// groups' members come first, in group order, then whatever is left.
void FlattenOptions(OptionDescription d, std::vector<ResultItem> &results)
{
    // This list holds the items not yet emitted or dropped. Whatever leaves it cannot be emitted
    // again by the last loop, and removal keeps document order for the rest.
    std::list<PROPERTY_ITEM> items(d.items.begin(), d.items.end());
    auto emit = [&results](const std::wstring &oid, const std::wstring &value) {
        results.push_back(ResultItem{oid, value, {}, {}, {}, {}});
    };
    // Emits the first item with this id and removes it. An id with no item left emits nothing, so
    // a member shared by two groups appears once when the description holds a single such item.
    auto take = [&](const std::wstring &oid) {
        auto it = std::find_if(items.begin(), items.end(), [&](const PROPERTY_ITEM &i) { return i.oid == oid; });
        if (it == items.end())
            return;
        emit(it->oid, it->value);
        items.erase(it);
    };
    bool first = true;
    for (const auto &radio : d.radioGroups) {
        emit(radio.oid, radio.value);
        // Later radio groups contribute only their own pair; the groups were already settled by
        // the first one.
        if (!first)
            continue;
        first = false;
        for (const auto &group : d.groups) {
            for (const auto &member : group.members) {
                // Groups are walked in document order, so an item listed both in the selected
                // group and in another is emitted if the selected group comes first and dropped if
                // the other does. A radio value that names no group drops the members of all
                // groups.
                if (group.oid == radio.value)
                    take(member.oid);
                else
                    items.remove_if([&](const PROPERTY_ITEM &i) { return i.oid == member.oid; });
            }
        }
        // Emptying the groups turns the next loop into a no-op once a radio group has decided. `d`
        // is this function's own copy, so the caller's description is unaffected.
        d.groups.clear();
    }
    for (const auto &group : d.groups)
        for (const auto &member : group.members)
            take(member.oid);
    for (const auto &item : items)
        emit(item.oid, item.value);
}

void ReadOptionDescription(const std::wstring &text, std::vector<ResultItem> &results)
{
    OptionDescription d;
    if (LoadOptionDocument(text, d))
        FlattenOptions(std::move(d), results);
}

// ---------------------------------------------------------------------------
// The result document
// ---------------------------------------------------------------------------

void WriteResultField(const pugi::xml_node &el, ResultDocument &document,
                      const std::pair<std::wstring, std::wstring> &pair, bool listed)
{
    if (!listed) {
        const std::string utf8 = UTF16ToUTF8(pair.second);
        // The text is parsed into a separate document first and then copied over node by node.
        // Text that does not parse leaves the result document empty rather than holding its
        // earlier content.
        pugi::xml_document parsed;
        if (parsed.load_buffer(utf8.data(), utf8.size())) {
            document.Doc().reset();
            for (auto child : parsed.children())
                document.Doc().append_copy(child);
        } else {
            document.Doc().reset();
        }
        return;
    }
    // The decoded id and value go in first. The emplace below never overwrites, so an attribute of
    // the description named "oid" or "value" cannot replace them.
    std::map<std::wstring, std::wstring> map{{L"oid", pair.first}, {L"value", pair.second}};
    for (auto attr : el.attributes()) {
        std::wstring value = UTF8ToUTF16(attr.value());
        if (std::string_view(attr.name()) == "UIDefault")
            MapOptionTextBack(el, value);
        map.emplace(UTF8ToUTF16(attr.name()), value);
    }
    // result/param is created by the first listed field and reused by later ones, so the fields of
    // one answer end up as siblings under the same element.
    pugi::xml_node result = document.Doc().child("result");
    if (!result)
        result = document.Doc().append_child("result");
    pugi::xml_node param = result.child("param");
    if (!param)
        param = result.append_child("param");
    ApplyResultTemplate(el, map, param);
}

void ApplyResultTemplate(const pugi::xml_node &el, const std::map<std::wstring, std::wstring> &map,
                         pugi::xml_node param)
{
    // The template is looked up in the document that holds the field's description, not in the
    // result document.
    const pugi::xml_node tmpl = el.root().child("PROCESSORCOMMANDINFO").child("UIDATA").child("Default");
    if (!tmpl)
        return;
    // The field's element is added before any rule runs, so it exists even when every rule is
    // skipped.
    pugi::xml_node out = param.append_child(tmpl.attribute("subname").value());
    for (auto rule : tmpl.children()) {
        if (rule.type() != pugi::node_element)
            continue;
        // A rule's text is the map key it copies from; a rule with no text or with a key the field
        // lacks adds nothing. For example, a "nodeattr" rule with text "oid" and rename "id"
        // writes the field's id as attribute "id"; without rename the attribute is called "oid".
        const std::wstring key = UTF8ToUTF16(rule.text().get());
        if (key.empty())
            continue;
        auto value = map.find(key);
        if (value == map.end())
            continue;
        const std::string name = rule.attribute("rename") ? rule.attribute("rename").value() : UTF16ToUTF8(key);
        const std::string kind = rule.name();
        const std::string sub = rule.attribute("subname").value();
        if (kind == "nodeattr") {
            out.append_attribute(name.c_str()).set_value(UTF16ToUTF8(value->second).c_str());
        } else if (kind == "newnode") {
            out.append_child(name.c_str()).text().set(UTF16ToUTF8(value->second).c_str());
        } else if (kind == "optionvalue") {
            pugi::xml_node node = out.append_child(name.c_str());
            std::map<std::wstring, std::wstring> table;
            ParseOptionTable(value->second, table, true);
            // The map orders its keys as text, which puts "10" before "2". The copy is sorted by
            // number so options come out as 2, 10; keys with equal numbers, such as "01" and "1",
            // keep their text order.
            std::vector<std::pair<std::wstring, std::wstring>> entries(table.begin(), table.end());
            std::stable_sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
                return ParseNumber64(a.first) < ParseNumber64(b.first);
            });
            // With OptionText set, an option's "oid" carries the display text instead of the wire
            // value; "name" is the text either way.
            const bool byText = FlagText(Attr(el, "OptionText"));
            for (const auto &[wire, text] : entries) {
                pugi::xml_node option = node.append_child(sub.c_str());
                option.append_attribute("oid").set_value(UTF16ToUTF8(byText ? text : wire).c_str());
                option.append_attribute("name").set_value(UTF16ToUTF8(text).c_str());
            }
        } else if (kind == "subnode") {
            pugi::xml_node node = out.append_child(name.c_str());
            std::vector<std::wstring> pieces;
            // One child is written per piece, so "a;b" becomes two `sub` elements holding a and b.
            SplitText(value->second, L";", pieces);
            for (const auto &piece : pieces)
                node.append_child(sub.c_str()).text().set(UTF16ToUTF8(piece).c_str());
        }
    }
}

} // namespace psdk
