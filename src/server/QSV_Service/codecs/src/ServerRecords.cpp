// Writers of the server, online-user, right, search, log-query and resource
// result records.
#include <QSV_ServiceCodecs/ServerRecords.h>

#include <QCL_CommonHelper/NumberConvert.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceXml.h>

namespace svc {

ONLINE_USER_RESOURCE::ONLINE_USER_RESOURCE() { type = RT_USER; }

// ---------------------------------------------------------------- server

void xml_write_related_info(Node &r, const PLEXA_RELATED_INFO &i)
{
    WriteText(r, L"version", i.version);
    WriteText(r, L"ecn", i.ecn);
    WriteText(r, L"softversion", i.softversion);
    WriteText(r, L"name", i.name);
    WriteInt(r, L"MasterMsgPort", i.MasterMsgPort);
    WriteUInt(r, L"StartupTime", i.StartupTime);
    WriteUInt(r, L"RunningTime", i.RunningTime);
    WriteText(r, L"LastRunStatus", i.LastRunStatus);
    WriteText(r, L"oid", i.oid);
    WriteText(r, L"ProductName", i.ProductName);
    WriteText(r, L"ProductVersion", i.ProductVersion);
    if (!i.ticket.empty())
        WriteText(r, L"ticket", i.ticket);
}

void xml_write_ticket_holder(Node &r, const SESSION_TICKET_HOLDER &h)
{
    WriteText(r, L"name", h.name);
    WriteText(r, L"oid", h.oid);
    WriteItemList(r, L"permission", h.permissions, [](Node &item, const std::wstring &p) { SetOwnText(item, p); });
    WriteItemsInto(r, h.items, [](Node &item, const SESSION_TICKET_HOLDER::Named &n) {
        WriteResourceType(item, n.type);
        WriteAttrText(item, L"oid", n.oid);
        WriteAttrText(item, L"visible", n.visible ? L"true" : L"false");
        WriteAttrText(item, L"control", n.control ? L"true" : L"false");
    });
}

void xml_write_device_secret(Node &r, const DEVICE_SECRET &secret)
{
    WriteResourceType(r, secret.type);
    WriteText(r, L"oid", secret.oid);
    WriteText(r, L"key", secret.key);
    WriteText(r, L"value", secret.value);
}

void xml_write_online_user(Node &item, const ONLINE_USER_RESOURCE &u)
{
    xml_write_resource_base(item.element(), u);
    WriteText(item, L"client", u.client);
    WriteText(item, L"time", u.time);
    WriteText(item, L"User-Agent", u.UserAgent);
}

void xml_write_online_user_list(Node &record, const std::list<std::shared_ptr<ONLINE_USER_RESOURCE>> &users)
{
    WriteItemsInto(record, users, [](Node &item, const std::shared_ptr<ONLINE_USER_RESOURCE> &u) {
        if (u)
            xml_write_online_user(item, *u);
    });
}

void xml_write_int_list(Node &record, const std::list<int32_t> &values)
{
    WriteItemsInto(record, values, [](Node &item, int32_t v) { SetOwnText(item, shared::DecimalText16(v)); });
}

// ---------------------------------------------------------------- rights

void xml_write_user_right_rsp(Node &item, const GET_USER_RIGHT_RSP &rsp)
{
    WriteResourceType(item, rsp.type);
    if (rsp.type == RT_NOTSUPPORTED)
        return;
    Node list = item.child(L"list");
    if (rsp.type == RT_WALL) {
        if (auto *wall = dynamic_cast<const WALL_RIGHT *>(rsp.list.get())) {
            WriteItemsInto(list, wall->areas, [](Node &a, const WALL_AREA &area) {
                WriteAttrText(a, L"wallid", area.wallid);
                WriteUInt(a, L"startrow", area.startrow);
                WriteUInt(a, L"startcol", area.startcol);
                WriteUInt(a, L"endrow", area.endrow);
                WriteUInt(a, L"endcol", area.endcol);
            });
        }
        return;
    }
    if (auto *res = dynamic_cast<const RESOURCE_RIGHT *>(rsp.list.get()))
        WriteItemsInto(list, res->oids, [](Node &i, const std::wstring &id) { SetOwnText(i, id); });
}

void xml_write_user_right_rsp_list(Node &record, const std::list<GET_USER_RIGHT_RSP> &list)
{
    WriteItemsInto(record, list, xml_write_user_right_rsp);
}

// ---------------------------------------------------------------- search

void xml_write_search_entry(Node &item, bool detail, int type, const TVK_RESOURCE_PTR &resource)
{
    if (!resource)
        return;
    pugi::xml_node e = item.element();
    xml_write_resource_record(e, detail, type, *resource);
    // The search answers the user's base form: the stored password (or its
    // hash) never leaves the master.
    while (pugi::xml_node p = e.child("password"))
        e.remove_child(p);
}

void xml_write_search_entry_list(Node &item, std::wstring_view name, const std::list<SEARCH_RESOURCE_PTR> &entries)
{
    WriteItemList(item, name, entries, [](Node &entry, const SEARCH_RESOURCE_PTR &s) {
        if (!s)
            return;
        const int type = s->resource ? s->resource->type : 0;
        xml_write_search_entry(entry, s->detail, type, s->resource);
        WriteAttrText(entry, L"group", s->group);
    });
}

void xml_write_search_result(Node &item, const SEARCH_RESULT_LIST &l)
{
    WriteResourceType(item, l.type);
    WriteAttrBool(item, L"detail", l.detail);
    xml_write_search_entry_list(item, L"list", l.entries);
    xml_write_search_entry_list(item, L"group", l.groups);
}

void xml_write_search_result_list(Node &record, const std::list<std::unique_ptr<SEARCH_RESULT_LIST>> &lists)
{
    WriteItemsInto(record, lists, [](Node &item, const std::unique_ptr<SEARCH_RESULT_LIST> &l) {
        if (l)
            xml_write_search_result(item, *l);
    });
}

// ---------------------------------------------------------------- log queries

void xml_write_userlog_entry(Node &item, const USERLOG_ENTRY &e)
{
    WriteAttrText(item, L"user", e.user);
    WriteText(item, L"action", e.action);
    WriteUInt(item, L"status", e.status);
    WriteText(item, L"starttime", e.starttime);
    WriteText(item, L"endtime", e.endtime);
    WriteText(item, L"where", e.where);
}

void xml_write_event_info(Node &item, const EVENT_ENTRY &e)
{
    WriteResourceType(item, e.deviceType);
    WriteAttrText(item, L"device", e.device);
    WriteText(item, L"devid", e.devid);
    WriteUInt(item, L"slot", e.slot);
    WriteText(item, L"time", e.time);
    WriteUInt(item, L"id", e.id);
    WriteUInt(item, L"code", e.code);
    WriteText(item, L"desc", e.desc);
    WriteText(item, L"data", e.data);
}

void xml_write_warn_info(Node &item, const WARN_ENTRY &e)
{
    WriteResourceType(item, e.deviceType);
    WriteAttrText(item, L"device", e.device);
    WriteText(item, L"time", e.time);
    WriteUInt(item, L"warnlevel", e.warnlevel);
    WriteUInt(item, L"code", e.code);
    WriteText(item, L"desc", e.desc);
}

namespace {
template <class R> void WritePaging(Node &record, const R &r)
{
    WriteUInt(record, L"totalcount", r.totalcount);
    WriteUInt(record, L"beginrecord", r.beginrecord);
    WriteUInt(record, L"maxcount", r.maxcount);
}
} // namespace

void xml_write_query_result(Node &record, const QUERYUSERLOGRESULT &r)
{
    WritePaging(record, r);
    WriteItemList(record, L"log", r.log, xml_write_userlog_entry);
}

void xml_write_query_result(Node &record, const QUERYEVENTRESULT &r)
{
    WritePaging(record, r);
    WriteItemList(record, L"event", r.event, xml_write_event_info);
}

void xml_write_query_result(Node &record, const QUERYWARNRESULT &r)
{
    WritePaging(record, r);
    WriteItemList(record, L"warn", r.warn, xml_write_warn_info);
}

// ---------------------------------------------------------------- resources

void xml_write_parent_group(Node &item, const QUERY_PARENT_GROUP &g)
{
    WriteItemList(item, L"list", g.list, [](Node &i, const TVK_RESOURCE_PTR &group) {
        if (group)
            xml_write_resource_record(i.element(), true, RT_GROUP, *group);
    });
    if (g.leaf) {
        Node leaf = item.child(L"leaf");
        xml_write_resource_base(leaf.element(), *g.leaf);
    }
}

void xml_write_parent_group_list(Node &record, const std::list<QUERY_PARENT_GROUP> &list)
{
    WriteItemsInto(record, list, xml_write_parent_group);
}

void xml_write_tresource_list_with_group(Node &item, const TYPED_RESOURCE_LIST_WITH_GROUP &list)
{
    ::xml_write_tresource_list_with_group(item.element(), list);
}

void xml_write_tresource_list_with_group_list(Node &record,
                                              const std::list<std::unique_ptr<TYPED_RESOURCE_LIST_WITH_GROUP>> &lists)
{
    WriteItemsInto(record, lists, [](Node &item, const std::unique_ptr<TYPED_RESOURCE_LIST_WITH_GROUP> &l) {
        if (l)
            xml_write_tresource_list_with_group(item, *l);
    });
}

void xml_write_resource_opresult(Node &item, const RESOURCE_OPRESULT &r)
{
    if (r.resource)
        xml_write_resource_base(item.element(), *r.resource);
    WriteAttrUInt(item, L"status", r.status);
}

void xml_write_resource_opresult(Node &item, const RESOURCE_SHARED_PTR_OPRESULT &r)
{
    if (r.resource)
        xml_write_resource_base(item.element(), *r.resource);
    WriteAttrUInt(item, L"status", r.status);
}

void xml_write_resource_opresult_list(Node &record, const std::list<std::unique_ptr<RESOURCE_OPRESULT>> &list)
{
    WriteItemsInto(record, list, [](Node &item, const std::unique_ptr<RESOURCE_OPRESULT> &r) {
        if (r)
            xml_write_resource_opresult(item, *r);
    });
}

void xml_write_resource_opresult_list(Node &record,
                                      const std::list<std::unique_ptr<RESOURCE_SHARED_PTR_OPRESULT>> &list)
{
    WriteItemsInto(record, list, [](Node &item, const std::unique_ptr<RESOURCE_SHARED_PTR_OPRESULT> &r) {
        if (r)
            xml_write_resource_opresult(item, *r);
    });
}

} // namespace svc
