// Readers of the resource requests' parameter lists.
#include <QSV_ServiceCodecs/ResourceRequests.h>

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceXml.h>

namespace svc {

void xml_read_type_set(Node &element, std::set<int32_t> &types)
{
    // A set is not resized: duplicates collapse and a missing "type" adds 0.
    pugi::xml_node e = element.element();
    if (!e)
        return;
    for (pugi::xml_node c = e.child("item"); c; c = c.next_sibling("item"))
        types.insert(AttrResourceType(Node(c, element.version())));
}

void xml_read_type_model_list(Node &element, std::list<TYPE_MODEL_ENTRY> &list)
{
    ReadItemList(element, list, [](Node &item, TYPE_MODEL_ENTRY &e) {
        e.type = AttrResourceType(item);
        e.model = AttrText(item, L"model");
    });
}

void xml_read_enum_by_type(Node &item, ENUM_RESOURCE_BY_TYPE &e)
{
    e.type = AttrResourceType(item);
    e.detail = AttrStr2Bool(item, L"detail");
    e.isPad = AttrStr2Bool(item, L"isPad");
}

void xml_read_enum_by_type_list(Node &element, std::list<ENUM_RESOURCE_BY_TYPE> &list)
{
    ReadItemList(element, list, xml_read_enum_by_type);
}

void xml_read_enum_by_group_list(Node &element, std::list<ENUM_RESOURCE_BY_GROUP> &list)
{
    ReadItemList(element, list, [](Node &item, ENUM_RESOURCE_BY_GROUP &e) {
        xml_read_enum_by_type(item, e);
        e.groupid = AttrText(item, L"groupid");
    });
}

void xml_read_enum_by_batch_list(Node &element, std::list<ENUM_RESOURCE_BY_BATCH> &list)
{
    ReadItemList(element, list, [](Node &item, ENUM_RESOURCE_BY_BATCH &e) {
        xml_read_enum_by_type(item, e);
        e.begin = AttrText(item, L"begin");
        ReadAttrNum(item, L"count", e.count);
        e.lower = AttrStr2Bool(item, L"lower");
        e.InterSignal = AttrStr2Bool(item, L"InterSignal");
    });
}

void xml_read_tresource_list_list(Node &element, std::list<TYPED_RESOURCE_LIST> &list)
{
    ReadItemList(element, list, [](Node &item, TYPED_RESOURCE_LIST &l) { xml_read_tresource_list(item.element(), l); });
}

void xml_read_resource_pair_list(Node &element, std::list<RESOURCE_TEXT_PAIR> &list)
{
    ReadItemList(element, list, [](Node &item, RESOURCE_TEXT_PAIR &p) {
        p.first = std::make_shared<TVK_RESOURCE>();
        xml_read_resource_base(item.element().child("first"), *p.first);
        ReadText(item, L"second", p.second);
    });
}

void xml_read_string_list(Node &element, std::list<std::wstring> &list)
{
    ReadItemList(element, list, [](Node &item, std::wstring &s) { ReadOwnText(item, s); });
}

void xml_read_search_list(Node &element, std::list<SEARCH_CONDITION> &list)
{
    ReadItemList(element, list, [](Node &item, SEARCH_CONDITION &c) {
        c.type = AttrResourceType(item);
        Node l = item.child(L"list");
        xml_read_string_list(l, c.list);
        c.like = AttrStr2Bool(item, L"like");
        c.detail = AttrStr2Bool(item, L"detail");
    });
}

void xml_read_group_query_list(Node &element, std::list<GROUP_QUERY> &list)
{
    ReadItemList(element, list, [](Node &item, GROUP_QUERY &q) {
        q.type = AttrResourceType(item);
        q.groupid = AttrText(item, L"groupid");
    });
}

void xml_read_right_query_list(Node &element, std::list<RIGHT_QUERY> &list)
{
    ReadItemList(element, list, [](Node &item, RIGHT_QUERY &q) {
        q.type = AttrResourceType(item);
        ReadText(item, L"user", q.user);
        ReadText(item, L"groupid", q.groupid);
    });
}

} // namespace svc
