// The resource XML frame: the resource header, typed lists with the choice
// of full or base form per type, header-only lists, sets, the composite
// request lists, the user-right forms, and parsing/saving whole documents.
#include "Codec_p.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_Wire/StreamBuffer.h>

#include <utility>
#include <vector>

using namespace rr;

// --- Resource header -----------------------------------------------------------

void xml_write_resource_base(Out node, const TVK_RESOURCE &r)
{
    AVocabulary(node, "type", ResourceType2Str(r.type));
    AText(node, "oid", r.oid);
    AText(node, "name", r.name);
    AText(node, "Section", r.Section);
    AInt(node, "order", r.order);
    AUInt(node, "kvmID", r.kvmID);
}

// A null pointer leaves the node as it stands, without any header attributes.
void xml_write_resource_base(Out node, const TVK_RESOURCE_PTR &r)
{
    if (r)
        xml_write_resource_base(node, *r);
}

void xml_read_resource_base(pugi::xml_node node, TVK_RESOURCE &r)
{
    // pugixml answers a missing attribute with an empty handle whose value is "", so TypeCode gets
    // an empty string here instead of a null pointer.
    r.type = TypeCode(node.attribute("type").value());
    RAttrText(node, "oid", r.oid);
    RAttrText(node, "name", r.name);
    RAttrText(node, "Section", r.Section);
    RAttrNum(node, "order", r.order);
    RAttrNum(node, "kvmID", r.kvmID);
}

void xml_write_resource_type(Out node, int type) { AVocabulary(node, "type", ResourceType2Str(type)); }

void xml_read_resource_type(pugi::xml_node node, int &type) { type = TypeCode(node.attribute("type").value()); }

// --- Records and typed lists --------------------------------------------------

TVK_RESOURCE_PTR CreateResourceRecord(int type, bool detail)
{
    TVK_RESOURCE_PTR r = CreateRecord(type, detail);
    // Set after construction so that the record carries the requested code whatever its class's
    // constructor put there.
    r->type = type;
    return r;
}

void xml_write_resource_record(Out element, bool detail, int type, const TVK_RESOURCE &record)
{
    // The header goes first because it consists of attributes of the element, and the body may add
    // children to it.
    xml_write_resource_base(element, record);
    WriteBody(element, detail, type, record);
}

// The caller's `type` and `detail` choose the record class and the body's form, so they must match
// what the writer used. The item's own "type" attribute plays no part in that choice; it ends up
// in the record's `type` field through the header.
TVK_RESOURCE_PTR xml_read_resource_record(pugi::xml_node element, bool detail, int type)
{
    TVK_RESOURCE_PTR r = CreateRecord(type, detail);
    xml_read_resource_base(element, *r);
    ReadBody(element, detail, type, *r);
    return r;
}

namespace {

// One "item" per entry into `list`.
void WriteResourceItems(Out list, bool detail, int type, const TVK_RESOURCE_LIST *entries)
{
    // By index, so that a long list can be written in shares at once. A
    // short list (most answers: a detail, a small type) indexes a table on
    // the stack instead of one allocated for each answer.
    constexpr size_t kOnStack = 16;
    const TVK_RESOURCE *onStack[kOnStack];
    std::vector<const TVK_RESOURCE *> onHeap;
    const TVK_RESOURCE **records = onStack;
    // Exactly 16 entries still fit the stack table; the seventeenth moves the whole table to the
    // heap. The vector is sized once, before its data pointer is taken, so `records` stays valid
    // until the function returns.
    if (entries->size() > kOnStack) {
        onHeap.resize(entries->size());
        records = onHeap.data();
    }
    size_t count = 0;
    for (const auto &r : *entries)
        records[count++] = r.get();
    // The callback finds its record by index alone and changes nothing it shares, so it does not
    // depend on the order in which items are written. It refers to the tables above by reference
    // and therefore must not outlive this call. A null entry has its item left unfilled instead of
    // being skipped.
    list.Records("item", count, [&](size_t i, Out item) {
        if (records[i])
            xml_write_resource_record(item, detail, type, *records[i]);
    });
}

} // namespace

void xml_write_resource(Out node, bool detail, int type, const TVK_RESOURCE_LIST *entries)
{
    // Created before the null check, so a null `entries` still gives a "list" element, just
    // without items.
    Out list = Child(node, "list");
    if (entries)
        WriteResourceItems(list, detail, type, entries);
}

void xml_read_resource(pugi::xml_node node, bool detail, int type, TVK_RESOURCE_LIST *entries)
{
    if (!entries)
        return;
    RList(node.child("list"), *entries,
          [&](Node item, TVK_RESOURCE_PTR &entry) { entry = xml_read_resource_record(item, detail, type); });
}

// Kept apart from WriteTypedListContent so that a caller can add further attributes, such as
// "groupid", between the two calls.
void rr::WriteTypedListAttributes(Out node, const TYPED_RESOURCE_LIST &list)
{
    AVocabulary(node, "type", ResourceType2Str(list.type));
    ABool(node, "detail", list.detail);
}

void rr::WriteTypedListContent(Out node, const TYPED_RESOURCE_LIST &list)
{
    xml_write_resource(node, list.detail, list.type, &list.entries);
    xml_write_resource_list(node, "group", list.groups);
}

namespace {

// The group id, where a list carries one, is an attribute beside "type" and
// "detail", so it is written before the entries.
void WriteTypedList(Out node, const TYPED_RESOURCE_LIST &list, const std::wstring *groupid, bool content = true)
{
    WriteTypedListAttributes(node, list);
    if (groupid)
        AText(node, "groupid", *groupid);
    // Without content the node gets its attributes and no "list" child; the paged writer relies on
    // this to open "list" itself and fill it page by page.
    if (content)
        WriteTypedListContent(node, list);
}

} // namespace

void xml_write_tresource_list(Out node, const TYPED_RESOURCE_LIST &list) { WriteTypedList(node, list, nullptr); }

void xml_write_tresource_list_with_group(Out node, const TYPED_RESOURCE_LIST_WITH_GROUP &list)
{
    WriteTypedList(node, list, &list.groupid);
}

namespace {

// The paged lists' writer: `groupid` null for a list that carries none.
void WriteTypedListInPages(Out node, const std::wstring *groupid, bool detail,
                           const std::function<int(const ResourcePageWriter &write, TVK_RESOURCE_LIST &groups)> &read)
{
    // The list's attributes go before its records: they are written with
    // the first page, or after the last when there was none.
    bool begun = false;
    // Fixed by the first page. A first page of type 3 followed by one announced as type 5 writes
    // both as type 3, since the "type" attribute is already out by then.
    int listType = 0;
    Out list;
    auto begin = [&](int type) {
        // std::exchange returns the old flag while setting it, so the first call goes on and later
        // calls return at once.
        if (std::exchange(begun, true))
            return;
        listType = type;
        // An empty list that carries just the type and the detail flag, so the attributes come
        // from the same code as those of an unpaged list.
        TYPED_RESOURCE_LIST header;
        header.type = type;
        header.detail = detail;
        WriteTypedList(node, header, groupid, false);
        list = Child(node, "list");
    };
    TVK_RESOURCE_LIST groups;
    // `read` calls the writer once per page, in the order the pages are to appear, and returns the
    // list's type. The writer refers to locals of this function, so `read` must not keep it after
    // returning.
    const int type = read(
        [&](const TVK_RESOURCE_LIST &page, int pageType) {
            begin(pageType);
            WriteResourceItems(list, detail, listType, &page);
        },
        groups);
    // Does nothing after a page has been written. With no page at all, it writes the attributes
    // with the type `read` returned and an empty "list", so the element has the same shape either
    // way.
    begin(type);
    // The groups follow the records, as in WriteTypedListContent, which is why `read` collects
    // them instead of writing them.
    xml_write_resource_list(node, "group", groups);
}

} // namespace

void xml_write_tresource_list_with_group_in_pages(
    Out node, const std::wstring &groupid, bool detail,
    const std::function<int(const ResourcePageWriter &write, TVK_RESOURCE_LIST &groups)> &read)
{
    WriteTypedListInPages(node, &groupid, detail, read);
}

void xml_write_tresource_list_in_pages(
    Out node, bool detail,
    const std::function<int(const ResourcePageWriter &write, TVK_RESOURCE_LIST &groups)> &read)
{
    WriteTypedListInPages(node, nullptr, detail, read);
}

void xml_read_tresource_list(pugi::xml_node node, TYPED_RESOURCE_LIST &list)
{
    // Type and detail come before the entries because they decide which class and which form each
    // item is read as. A group id is left to the caller, as xml_read_tresource_group_list does.
    list.type = TypeCode(node.attribute("type").value());
    list.detail = Str2BoolU8(node.attribute("detail").value());
    xml_read_resource(node, list.detail, list.type, &list.entries);
    xml_read_resource_list(node, "group", list.groups);
}

// --- Header-only lists and sets ------------------------------------------------------

void xml_write_resource_list(Out node, const char *name, const TVK_RESOURCE_LIST &list)
{
    Out l = Child(node, name);
    for (const auto &r : list) {
        // Appended before the null check, so a null entry keeps its place in the list as an item
        // without attributes.
        Out item = l.append_child("item");
        if (r)
            xml_write_resource_base(item, *r);
    }
}

void xml_read_resource_list(pugi::xml_node node, const char *name, TVK_RESOURCE_LIST &list)
{
    RList(node.child(name), list, [](Node item, TVK_RESOURCE_PTR &entry) {
        // A record is made for each item, even one without attributes, so an entry written as null
        // does not come back as null.
        entry = std::make_shared<TVK_RESOURCE>();
        xml_read_resource_base(item, *entry);
    });
}

void xml_write_uint_set(Out node, const char *name, const std::set<uint32_t> &set) { WUIntSet(node, name, set); }

void xml_read_uint_set(pugi::xml_node node, const char *name, std::set<uint32_t> &set) { RUIntSet(node, name, set); }

void xml_write_string_set(Out node, const char *name, const std::set<std::wstring> &set)
{
    WStringSet(node, name, set);
}

void xml_read_string_set(pugi::xml_node node, const char *name, std::set<std::wstring> &set)
{
    RStringSet(node, name, set);
}

void xml_read_uint(pugi::xml_node node, const char *name, uint32_t &value) { RNum(node, name, value); }

void xml_read_resource_type_child(pugi::xml_node node, const char *name, int &type)
{
    // A missing child is no special case: pugixml gives empty handles down the chain, and TypeCode
    // gets "".
    type = TypeCode(node.child(name).attribute("type").value());
}

// --- Composite request lists ------------------------------------------------------------

void xml_write_tresource_group_list(Out node, const char *name, const TYPED_LIST_WITH_GROUP_LIST &lists)
{
    Out l = Child(node, name);
    for (const auto &typed : lists) {
        xml_write_tresource_list_with_group(l.append_child("item"), typed);
    }
}

void xml_read_tresource_group_list(pugi::xml_node node, const char *name, TYPED_LIST_WITH_GROUP_LIST &lists)
{
    RList(node.child(name), lists, [](Node item, TYPED_RESOURCE_LIST_WITH_GROUP &typed) {
        xml_read_tresource_list(item, typed);
        RAttrText(item, "groupid", typed.groupid);
    });
}

void xml_write_group_resources_list(Out node, const char *name, const std::list<RESOURCE_GROUP_ITEM> &items)
{
    Out l = Child(node, name);
    for (const auto &entry : items) {
        Out item = l.append_child("item");
        xml_write_resource_list(item, "resource", entry.resources);
        // The group id goes through WText here and RText on reading, not through the attribute
        // pair AText and RAttrText that xml_write_group_oid_list uses. The two item forms are not
        // interchangeable.
        WText(item, "groupid", entry.groupid);
    }
}

void xml_read_group_resources_list(pugi::xml_node node, const char *name, std::list<RESOURCE_GROUP_ITEM> &items)
{
    RList(node.child(name), items, [](Node item, RESOURCE_GROUP_ITEM &entry) {
        xml_read_resource_list(item, "resource", entry.resources);
        RText(item, "groupid", entry.groupid);
    });
}

void xml_write_group_oid_list(Out node, const char *name, const std::list<GROUP_OID_ITEM> &items)
{
    Out l = Child(node, name);
    for (const auto &entry : items) {
        Out item = l.append_child("item");
        // An attribute, so it is written before the "oid_list" child.
        AText(item, "groupid", entry.groupid);
        xml_write_resource_list(item, "oid_list", entry.oids);
    }
}

void xml_read_group_oid_list(pugi::xml_node node, const char *name, std::list<GROUP_OID_ITEM> &items)
{
    RList(node.child(name), items, [](Node item, GROUP_OID_ITEM &entry) {
        RAttrText(item, "groupid", entry.groupid);
        xml_read_resource_list(item, "oid_list", entry.oids);
    });
}

// --- User rights -----------------------------------------------------------------------------

void xml_write_user_right(Out element, const USER_RIGHT &right)
{
    ATextU8(element, "type", TypeName(right.type));
    Out list = Child(element, "list");
    // The object's class picks the form, not `right.type`. A right of neither class leaves "list"
    // empty.
    if (auto *wall = dynamic_cast<const WALL_RIGHT *>(&right)) {
        for (const auto &area : wall->areas)
            WriteWallArea(list.append_child("item"), area);
    } else if (auto *res = dynamic_cast<const RESOURCE_RIGHT *>(&right)) {
        for (const auto &oid : res->oids) {
            // An empty oid still takes an item, one without text.
            Out item = list.append_child("item");
            if (!oid.empty())
                item.Text(oid);
        }
    }
}

std::shared_ptr<WALL_RIGHT> xml_read_wall_right(pugi::xml_node element)
{
    auto right = std::make_shared<WALL_RIGHT>();
    right->type = TypeCode(element.attribute("type").value());
    RList(element.child("list"), right->areas, ReadWallArea);
    return right;
}

std::shared_ptr<RESOURCE_RIGHT> xml_read_resource_right(pugi::xml_node element)
{
    auto right = std::make_shared<RESOURCE_RIGHT>();
    right->type = TypeCode(element.attribute("type").value());
    // RStringSet looks up the child by name itself, so it is given the element, whereas RList
    // above is given the "list" child.
    RStringSet(element, "list", right->oids);
    return right;
}

void xml_read_user_right_change_list(pugi::xml_node node, const char *name, std::list<USER_RIGHT_CHANGE> &changes)
{
    RList(node.child(name), changes, [](Node item, USER_RIGHT_CHANGE &change) {
        // Read first, because it decides below whether the rights are read at all and in which
        // form.
        change.type = TypeCode(item.attribute("type").value());
        RAttrText(item, "user", change.user);
        // The change stays in the list with its user set, but its rights are not read.
        if (change.type == 0)
            return;
        auto readRights = [&](const char *listName, std::list<USER_RIGHT_PTR> &rights) {
            RList(item.child(listName), rights, [&](Node ri, USER_RIGHT_PTR &r) {
                // The type of the surrounding change picks the form for all its rights: areas for
                // RT_WALL, oids for anything else. The right's own "type" attribute just fills its
                // `type` field.
                if (change.type == RT_WALL)
                    r = xml_read_wall_right(ri);
                else
                    r = xml_read_resource_right(ri);
            });
        };
        readRights("add", change.add);
        readRights("del", change.del);
    });
}

// --- Documents -----------------------------------------------------------------------------

namespace {

// A document has exactly one root element; pugixml accepts several.
bool CheckParsed(pugi::xml_document &doc, const pugi::xml_parse_result &result, std::string *error)
{
    // Doubles as the result: it stays empty when the document passes.
    std::string message;
    if (!result)
        message = std::string(result.description()) + " at offset " + std::to_string(result.offset);
    else if (!doc.document_element())
        message = "no root element";
    else {
        // Counts elements alone, so a declaration or comment beside the root does no harm:
        // "<a/><b/>" counts 2 and is refused, while "<a/>" followed by a comment counts 1.
        int roots = 0;
        for (pugi::xml_node n : doc.children())
            roots += n.type() == pugi::node_element;
        if (roots != 1)
            message = "more than one root element";
    }
    if (message.empty())
        return true;
    // Written on failure alone; after a success the caller's string keeps its old content.
    if (error)
        *error = message;
    // A refused document is emptied, so a caller never sees a partly parsed tree.
    doc.reset();
    return false;
}

} // namespace

bool ParseResourceDocument(pugi::xml_document &doc, const void *data, size_t bytes, std::string *error)
{
    doc.reset();
    // The encoding is detected from the bytes. load_buffer parses a copy of its own, so `data`
    // need not outlive the call.
    return CheckParsed(doc, doc.load_buffer(data, bytes, pugi::parse_default, pugi::encoding_auto), error);
}

bool ParseResourceDocument(pugi::xml_document &doc, const std::wstring &text, std::string *error)
{
    std::string utf8 = U8(text);
    doc.reset();
    // The text has just been converted, so the encoding is stated instead of detected. `utf8` may
    // go at the end of the function because the document keeps its own copy.
    return CheckParsed(doc, doc.load_buffer(utf8.data(), utf8.size(), pugi::parse_default, pugi::encoding_utf8), error);
}

pugi::xml_node CreateRootElement(pugi::xml_document &doc, const char *name)
{
    // Invalidates node handles taken from `doc` earlier. The returned root belongs to `doc` and is
    // valid no longer than its tree.
    doc.reset();
    pugi::xml_node root = doc.append_child(name);
    root.append_attribute("version").set_value("1");
    return root;
}

std::string SaveToUtf8(const pugi::xml_document &doc)
{
    // No stream, no locale: the bytes go straight into one string.
    wire::xml_bytes_writer out;
    // format_raw writes neither indentation nor line breaks, so the indent string has no effect.
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    // The move is explicit because `bytes` is a member of a local, which a return statement would
    // otherwise copy.
    return std::move(out.bytes);
}

std::wstring SaveToWString(const pugi::xml_document &doc) { return W(SaveToUtf8(doc).c_str()); }
