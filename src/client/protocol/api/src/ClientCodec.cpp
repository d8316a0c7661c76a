// The client's resource codec over the master's record codec: the request
// bodies and reply readers of the resource requests.
#include <QCL_PlexaProtocolHelper/ClientCodec.h>

#include "Exchange_p.h"
#include "Values_p.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceXml.h>

#include <cwctype>

using namespace plexa::protocol;
using namespace plexa::protocol::api;

namespace client_codec {

namespace {

// A processor record read from the master carries its password masked; such
// a value is write-only for the client and must not go back as a new
// password. Returns a copy without it, or null when the record is clean.
TVK_RESOURCE_PTR WithoutMaskedPassword(const TVK_RESOURCE &r)
{
    auto *p = dynamic_cast<const BASE_PROCESSOR_RESOURCE *>(&r);
    if (!p)
        return nullptr;
    bool masked = false;
    for (const auto &[k, v] : p->extra)
        if (SameTextIgnoringCase(k, PROC_PASSWORD) && IsMaskedSecret(v))
            masked = true;
    if (!masked)
        return nullptr;
    std::shared_ptr<BASE_PROCESSOR_RESOURCE> copy;
    if (auto *full = dynamic_cast<const PROCESSOR_RESOURCE *>(p))
        copy = std::make_shared<PROCESSOR_RESOURCE>(*full);
    else
        copy = std::make_shared<BASE_PROCESSOR_RESOURCE>(*p);
    for (auto it = copy->extra.begin(); it != copy->extra.end();)
        it =
            SameTextIgnoringCase(it->first, PROC_PASSWORD) && IsMaskedSecret(it->second) ? copy->extra.erase(it) : ++it;
    return copy;
}

void WriteOne(XNode list, bool detail, int type, const TVK_RESOURCE &r)
{
    XNode item = list.append_child("item");
    if (TVK_RESOURCE_PTR clean = WithoutMaskedPassword(r))
        xml_write_resource_record(item, detail, type, *clean);
    else
        xml_write_resource_record(item, detail, type, r);
}

void ReadTypedList(XNode i, TYPED_RESOURCE_LIST &l)
{
    l.type = ReadAttrType(i);
    l.detail = Str2Bool(ReadAttr(i, "detail").c_str());
    XNode list = Child(i, "list");
    ReadItems(list, l.entries,
              [&](XNode item, TVK_RESOURCE_PTR &r) { xml_create_resource_by_type(item, l.detail, l.type, r); });
    ReadItems(i.child("group"), l.groups, [](XNode item, TVK_RESOURCE_PTR &r) {
        auto h = std::make_shared<TVK_RESOURCE>();
        xml_read_resource_base(item, *h);
        r = std::move(h);
    });
}

template <class Ptr>
void WriteTyped(XNode item, int type, bool detail, const std::list<Ptr> &entries, const std::list<Ptr> &groups)
{
    AttrType(item, type);
    AttrText(item, "detail", Bool2Str(detail));
    XNode list = Child(item, "list");
    for (const auto &r : entries)
        if (r)
            WriteOne(list, detail, type, *r);
    XNode g = Child(item, "group");
    for (const auto &r : groups)
        if (r)
            xml_write_resource_base(g.append_child("item"), *r);
}

} // namespace

bool IsMaskedSecret(const std::wstring &value)
{
    if (value.empty())
        return false;
    for (wchar_t c : value)
        if (c != L'*')
            return false;
    return true;
}

void xml_create_resource_by_type(XNode element, bool full, int type, TVK_RESOURCE_PTR &out)
{
    out = xml_read_resource_record(element, full, type);
}

void xml_write_resource_list_by_type(XNode e, bool detail, int type, const TVK_RESOURCE_LIST *records)
{
    XNode list = Child(e, "list");
    if (!records)
        return;
    for (const auto &r : *records)
        if (r)
            WriteOne(list, detail, type, *r);
}

void xml_write_resource_ptr_list_by_type(XNode e, bool detail, int type, const std::list<TVK_RESOURCE *> *records)
{
    XNode list = Child(e, "list");
    if (!records)
        return;
    for (const TVK_RESOURCE *r : *records)
        if (r)
            WriteOne(list, detail, type, *r);
}

void write_resource_list(XNode e, const char *name, const TVK_RESOURCE_LIST *records)
{
    XNode list = Child(e, name);
    if (!records)
        return;
    for (const auto &r : *records)
        if (r)
            xml_write_resource_base(list.append_child("item"), *r);
}

void write_resource_ptr_list(XNode e, const char *name, const std::list<TVK_RESOURCE *> *records)
{
    XNode list = Child(e, name);
    if (!records)
        return;
    for (const TVK_RESOURCE *r : *records)
        if (r)
            xml_write_resource_base(list.append_child("item"), *r);
}

void xml_read_search_resource(XNode item, std::shared_ptr<SEARCH_RESOURCE> &out)
{
    auto s = std::make_shared<SEARCH_RESOURCE>();
    const int type = ReadAttrType(item);
    xml_create_resource_by_type(item, s->detail, type, s->resource); // always the base form
    s->group = ReadAttr(item, "group");
    out = std::move(s);
}

// --- Enumeration and search -------------------------------------------------------

void xml_write_enum_by_type(XNode item, const ENUM_RESOURCE_BY_TYPE &e)
{
    AttrType(item, e.type);
    AttrText(item, "detail", Bool2Str(e.detail));
    AttrText(item, "isPad", Bool2Str(e.isPad));
}

void write_enum_by_group_items(XNode e, const char *name, const std::list<ENUM_RESOURCE_BY_GROUP *> *items)
{
    XNode list = Child(e, name);
    if (!items)
        return;
    for (const auto *g : *items) {
        if (!g)
            continue;
        XNode i = list.append_child("item");
        xml_write_enum_by_type(i, *g);
        AttrText(i, "groupid", g->groupid);
    }
}

void write_enum_by_batch_items(XNode e, const std::list<ENUM_RESOURCE_BY_BATCH *> *items)
{
    if (!items)
        return;
    for (const auto *b : *items) {
        if (!b)
            continue;
        XNode i = e.append_child("item");
        xml_write_enum_by_type(i, *b);
        AttrText(i, "begin", b->begin);
        AttrUnsigned(i, "count", b->count);
        AttrText(i, "lower", Bool2Str(b->lower));
        AttrText(i, "InterSignal", Bool2Str(b->InterSignal));
    }
}

void xml_write_search_condition(XNode item, const SEARCH_CONDITION &c)
{
    AttrType(item, c.type);
    WriteStringList(item, "list", c.texts);
    AttrText(item, "like", Bool2Str(c.like));
    AttrText(item, "detail", Bool2Str(c.detail));
}

void write_search_conditions(XNode e, const char *name, const std::list<SEARCH_CONDITION *> *items)
{
    XNode list = Child(e, name);
    if (!items)
        return;
    for (const auto *c : *items)
        if (c)
            xml_write_search_condition(list.append_child("item"), *c);
}

void write_group_refresh_list(XNode e, const char *name, const std::list<GROUP_REFRESH_ITEM *> *items)
{
    XNode list = Child(e, name);
    if (!items)
        return;
    for (const auto *g : *items) {
        if (!g)
            continue;
        XNode i = list.append_child("item");
        AttrType(i, g->type);
        AttrText(i, "groupid", g->groupid);
    }
}

void read_resource_lists(XNode e, std::list<TYPED_RESOURCE_LIST> &lists) { ReadItems(e, lists, ReadTypedList); }

void read_resource_lists_with_group(XNode e, std::list<TYPED_RESOURCE_LIST_WITH_GROUP> &lists)
{
    ReadItems(e, lists, [](XNode i, TYPED_RESOURCE_LIST_WITH_GROUP &l) {
        ReadTypedList(i, l);
        l.groupid = ReadAttr(i, "groupid");
    });
}

void read_search_results(XNode e, std::list<SEARCH_RESOURCE_LIST> &lists)
{
    ReadItems(e, lists, [](XNode i, SEARCH_RESOURCE_LIST &l) {
        l.type = ReadAttrType(i);
        l.detail = Str2Bool(ReadAttr(i, "detail").c_str());
        ReadItems(i.child("list"), l.entries,
                  [](XNode s, std::shared_ptr<SEARCH_RESOURCE> &r) { xml_read_search_resource(s, r); });
        ReadItems(i.child("group"), l.groups,
                  [](XNode s, std::shared_ptr<SEARCH_RESOURCE> &r) { xml_read_search_resource(s, r); });
    });
}

void read_parent_groups(XNode e, std::list<QUERY_PARENT_GROUP> &groups)
{
    ReadItems(e, groups, [](XNode i, QUERY_PARENT_GROUP &g) {
        ReadItems(i.child("list"), g.groups,
                  [](XNode item, TVK_RESOURCE_PTR &r) { xml_create_resource_by_type(item, false, RT_GROUP, r); });
        auto leaf = std::make_shared<TVK_RESOURCE>();
        xml_read_resource_base(i.child("leaf"), *leaf);
        g.leaf = std::move(leaf);
    });
}

// --- Change bodies -------------------------------------------------------------------

void xml_write_tresource_list(XNode item, const TYPED_RESOURCE_LIST &l)
{
    WriteTyped(item, l.type, l.detail, l.entries, l.groups);
}

void xml_write_tresource_ptr_list(XNode item, const TVK_RESOURCE_PTR_LIST &l)
{
    WriteTyped(item, l.type, l.detail, l.entries, l.groups);
}

void write_resource_lists_with_group(XNode e, const char *name,
                                     const std::list<TYPED_RESOURCE_LIST_WITH_GROUP *> *lists)
{
    XNode list = Child(e, name);
    if (!lists)
        return;
    for (const auto *l : *lists) {
        if (!l)
            continue;
        XNode i = list.append_child("item");
        client_codec::xml_write_tresource_list(i, *l);
        AttrText(i, "groupid", l->groupid);
    }
}

void write_resource_ptr_lists_with_group(XNode e, const char *name,
                                         const std::list<TVK_RESOURCE_PTR_LIST_WITH_GROUP *> *lists)
{
    XNode list = Child(e, name);
    if (!lists)
        return;
    for (const auto *l : *lists) {
        if (!l)
            continue;
        XNode i = list.append_child("item");
        client_codec::xml_write_tresource_ptr_list(i, *l);
        AttrText(i, "groupid", l->groupid);
    }
}

void write_move_items(XNode e, const char *name, const std::list<MOVE_RESOURCE_ITEM *> *items)
{
    XNode list = Child(e, name);
    if (!items)
        return;
    for (const auto *m : *items) {
        if (!m)
            continue;
        XNode i = list.append_child("item");
        AttrText(i, "groupid", m->groupid);
        write_resource_list(i, "oid_list", &m->resources);
    }
}

void write_remove_by_group_items(XNode e, const char *name, const std::list<REMOVE_BY_GROUP_ITEM> *items)
{
    XNode list = Child(e, name);
    if (!items)
        return;
    for (const auto &r : *items) {
        XNode i = list.append_child("item");
        write_resource_list(i, "resource", &r.resources);
        WriteText(i, "groupid", r.groupid);
    }
}

void write_processor_sysid_items(XNode e, const std::list<PROCESSOR_SYSID_ITEM> *items)
{
    if (!items)
        return;
    for (const auto &p : *items) {
        XNode i = e.append_child("item");
        XNode first = Child(i, "first");
        if (p.processor)
            xml_write_resource_base(first, *p.processor);
        WriteText(i, "second", p.sysid);
    }
}

// --- Models, XML UI, online users -----------------------------------------------------

void write_xml_ui_queries(XNode e, const char *name, const std::list<RESOURCE_XML_UI_QUERY *> *items)
{
    XNode list = Child(e, name);
    if (!items)
        return;
    for (const auto *q : *items) {
        if (!q)
            continue;
        XNode i = list.append_child("item");
        AttrType(i, q->type);
        AttrText(i, "model", q->model);
    }
}

void read_resolution_list(XNode e, const char *name, std::list<CUBE_RESOLUTION> &list)
{
    ReadItems(e.child(name), list, [](XNode i, CUBE_RESOLUTION &r) {
        if (pugi::xml_attribute a = i.attribute("width"))
            r.width = std::uint16_t(a.as_uint(0));
        if (pugi::xml_attribute a = i.attribute("height"))
            r.height = std::uint16_t(a.as_uint(0));
    });
}

void xml_read_device_model(XNode i, DEVICE_MODEL_INFO &m)
{
    m.model = ReadText(i, "model");
    m.dispModel = ReadText(i, "disp-model");
    m.modeltype = ReadText(i, "modeltype");
    m.controlmode = ReadText(i, "controlmode");
    ReadU32(i, "width", m.width);
    ReadU32(i, "height", m.height);
    m.controlflag = ReadText(i, "controlflag");
    m.lcdTypeflag = ReadText(i, "lcdTypeflag");
    ReadU32(i, "poweron", m.poweron);
    ReadU32(i, "poweroff", m.poweroff);
    ReadU16(i, "horRecvNum", m.horRecvNum);
    ReadU16(i, "verRecvNum", m.verRecvNum);
    read_resolution_list(i, "CubeResolutionLst", m.CubeResolutionLst);
    m.output = Str2SignalOutput(ReadText(i, "output").c_str());
    m.type = Str2ResourceType(ReadText(i, "type").c_str());
}

void read_model_lists(XNode e, std::list<DEVICE_MODEL_LIST> &lists)
{
    ReadItems(e, lists, [](XNode i, DEVICE_MODEL_LIST &l) {
        l.type = ReadAttrType(i);
        ReadItems(i.child("list"), l.models, xml_read_device_model);
    });
}

void read_xml_ui_lists(XNode e, std::list<RESOURCE_XML_UI_LIST> &lists)
{
    ReadItems(e, lists, [](XNode i, RESOURCE_XML_UI_LIST &l) {
        l.type = ReadAttrType(i);
        ReadItems(i.child("list"), l.entries, [](XNode x, RESOURCE_XML_UI &u) {
            u.model = ReadAttr(x, "model");
            XNode xml = x.child("xml");
            if (xml.first_child())
                u.xml = InnerXml(xml);
        });
    });
}

void read_online_users(XNode e, std::list<std::shared_ptr<ONLINE_USER_RESOURCE>> &users)
{
    ReadItems(e, users, [](XNode i, std::shared_ptr<ONLINE_USER_RESOURCE> &u) {
        auto r = std::make_shared<ONLINE_USER_RESOURCE>();
        r->type = RT_USER;
        xml_read_resource_base(i, *r);
        r->client = ReadText(i, "client");
        r->time = ReadText(i, "time");
        r->UserAgent = ReadText(i, "User-Agent");
        u = std::move(r);
    });
}

void xml_write_rect(XNode e, const TVK_RECT &rect)
{
    Child(e, "left").append_child(pugi::node_pcdata).set_value(std::to_string(rect.left).c_str());
    Child(e, "top").append_child(pugi::node_pcdata).set_value(std::to_string(rect.top).c_str());
    WriteUnsigned(e, "width", rect.width);
    WriteUnsigned(e, "height", rect.height);
}

void xml_read_rect(XNode e, TVK_RECT &rect)
{
    ReadI32(e, "left", rect.left);
    ReadI32(e, "top", rect.top);
    ReadU32(e, "width", rect.width);
    ReadU32(e, "height", rect.height);
}

} // namespace client_codec
