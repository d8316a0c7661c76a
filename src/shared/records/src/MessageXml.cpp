// XML bodies of the pushed messages (see MessageXml.h): one writer and one
// reader per message code, on the value rules of the resource codec.
#include <QSV_ResourceRecords/MessageXml.h>
#include <QSV_ResourceRecords/ResourceXml.h>

#include "Codec_p.h"
#include "Fields_p.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_Wire/StreamBuffer.h>

#include <cstring>

using namespace rr;

namespace {

// --- Small pieces shared by several bodies ----------------------------------------

// A status entry before reading: a signal that is online, so an entry whose
// "status" is missing reports online (the resource type is always assigned
// from "type").
std::shared_ptr<DEVICE_ONLINE_STATUS> NewStatusEntry()
{
    auto s = std::make_shared<DEVICE_ONLINE_STATUS>();
    s->type = RT_SIGNAL;
    s->online = true;
    return s;
}

// A KVM action before reading starts as a client's new action does: handle
// with all bits set (no window) and mouse type 512, everything else 0, so an
// item without those children reads the same here as on every client.
std::shared_ptr<KVM_ITEM> NewKvmAction()
{
    auto k = std::make_shared<KVM_ITEM>();
    k->handle = 0xFFFFFFFFu;
    k->mouseType = 512;
    return k;
}

// The second attribute named `name` of an element; the first when there is
// only one.
pugi::xml_attribute SecondAttribute(Node n, const char *name)
{
    pugi::xml_attribute first = n.attribute(name);
    for (pugi::xml_attribute a = first.next_attribute(); a; a = a.next_attribute())
        if (std::strcmp(a.name(), name) == 0)
            return a;
    return first;
}

// A typed list written onto an element (attributes "type" and "detail", then
// "list" and "group"), as the resource frame does; `detailAttr` picks which
// "detail" attribute holds the list's flag (see the multi-add message).
void ReadTypedListOn(Node n, TYPED_RESOURCE_LIST &list, pugi::xml_attribute detailAttr)
{
    list.type = TypeCode(n.attribute("type").value());
    list.detail = Str2BoolU8(detailAttr.value());
    xml_read_resource(n, list.detail, list.type, &list.entries);
    xml_read_resource_list(n, "group", list.groups);
}

// The entries of a typed list, in their brief form, after its "type".
void BriefEntries(Out n, const TYPED_RESOURCE_LIST &l) { xml_write_resource(n, false, l.type, &l.entries); }
void BriefEntries(Node n, TYPED_RESOURCE_LIST &l) { xml_read_resource(n, false, l.type, &l.entries); }

// A whole typed list on an item: its "detail" attribute says the form.
void TypedList(Out n, const TYPED_RESOURCE_LIST &l) { xml_write_tresource_list(n, l); }
void TypedList(Node n, TYPED_RESOURCE_LIST &l) { ReadTypedListOn(n, l, n.attribute("detail")); }

// Typed lists as "item" children of `name`; the scene message carries each
// list's type and brief entries only.
template <class V, class L> void TypedListsFields(V &v, const char *name, L &lists, bool typeOnly)
{
    v.List(name, lists, [typeOnly](auto &lv, auto &l) {
        if (typeOnly) {
            lv.AttrTypeName("type", l.type);
            lv.Here(l, [](auto n, auto &x) { BriefEntries(n, x); });
        } else {
            lv.Here(l, [](auto n, auto &x) { TypedList(n, x); });
        }
    });
}

// The multi-add message puts its list onto "record" itself, so "record"
// carries two "detail" attributes: the message's, then the list's, whose
// flag selects the form of the entries.
void ListAttributes(Out n, const TYPED_RESOURCE_LIST &l) { WriteTypedListAttributes(n, l); }
void ListAttributes(Node n, TYPED_RESOURCE_LIST &l) { ReadTypedListOn(n, l, SecondAttribute(n, "detail")); }
void ListContent(Out n, const TYPED_RESOURCE_LIST &l) { WriteTypedListContent(n, l); }
void ListContent(Node, TYPED_RESOURCE_LIST &) {} // read with the attributes

template <class V, class R> void StatusEntryFields(V &v, R &s)
{
    v.AttrText("oid", s.oid);
    v.AttrTypeName("type", s.type);
    v.Flag("status", s.online);
}

template <class V, class R> void SenderLinkFields(V &v, R &s)
{
    v.Nested("senderId", s.senderId, [](auto &iv, auto &id) { iv.Text("id", id); });
    v.Text("ip", s.ip);
    v.UInt("commChannel", s.commChannel);
}

// Modes and central-control resources always travel whole when added or
// modified, and so does a central-control host's pushed state (its items are
// the state); the "detail" attribute keeps what the message said.
bool ForcesDetail(int code, int type)
{
    if (code == MESSAGE_CENTRAL_CONTRAL)
        return type == RT_CREATOR;
    return (code == MESSAGE_ADD_RESOURCE || code == MESSAGE_MODIFY_RESOURCE) && (type == RT_MODE || type == RT_CREATOR);
}

// The resource of a resource message as its "item".
void ResourceEntry(Out r, int code, const MSG_RESOURCE &m)
{
    if (!m.resource)
        return;
    const int type = m.resource->type;
    WriteResourceItem(r, m.detail || ForcesDetail(code, type), type, *m.resource);
}

void ResourceEntry(Node r, int code, MSG_RESOURCE &m)
{
    Node item = r.child("item");
    if (!item)
        return;
    const int type = TypeCode(item.attribute("type").value());
    if (ForcesDetail(code, type))
        m.detail = true;
    m.resource = xml_read_resource_record(item, m.detail, type);
}

// A deleted resource travels as its header, a group whole.
void DeletedEntry(Out r, const MSG_RESOURCE &m)
{
    if (!m.resource)
        return;
    Out item = r.append_child("item");
    if (m.resource->type == RT_GROUP)
        xml_write_resource_record(item, true, RT_GROUP, *m.resource);
    else
        xml_write_resource_base(item, *m.resource);
}

void DeletedEntry(Node r, MSG_RESOURCE &m)
{
    Node item = r.child("item");
    if (!item)
        return;
    if (TypeCode(item.attribute("type").value()) == RT_GROUP) {
        m.resource = xml_read_resource_record(item, true, RT_GROUP);
    } else {
        m.resource = std::make_shared<TVK_RESOURCE>();
        xml_read_resource_base(item, *m.resource);
    }
}

void ChannelParam(Out n, const NERK_DEVICE_CHANNEL_PARAM &p) { WriteDeviceChannelParam(n, p); }
void ChannelParam(Node n, NERK_DEVICE_CHANNEL_PARAM &p) { ReadDeviceChannelParam(n, p); }
void Window(Out n, const TVK_WINDOW &w) { xml_write_window(n, w); }
void Window(Node n, TVK_WINDOW &w) { xml_read_window(n, w); }
void Road(Out n, const std::list<WND_SPATH_NODE> &r) { xml_write_spathroad(n, r); }
void Road(Node n, std::list<WND_SPATH_NODE> &r) { xml_read_spathroad(n, r); }

// --- Bodies by message class --------------------------------------------------------
// One description per message class, run by FieldWriter (m const) and by
// FieldReader (m mutable). `kind` is the code the record was made for when
// reading, the message's code when writing: the header read may change
// msg.code, so the dispatch does not look at it.

template <class V, class M> void BodyFields(V &v, int kind, M &m)
{
    switch (kind) {
    case MESSAGE_USER_LOGIN:
    case MESSAGE_USER_LOGOUT:
        if (auto *login = As<MSG_USER_LOGIN>(m)) {
            // The user is read when the body has one (an "oid" or a "client").
            v.Shared(
                login->user,
                [](auto &uv, auto &u) {
                    OnlineUserFields(uv, u);
                    uv.CopyText("oid", u.oid);
                    uv.CopyText("name", u.name);
                    uv.CopyText("ip", u.client);
                },
                [](Node n) { return n.attribute("oid") || n.child("client"); });
        }
        if (auto *logout = As<MSG_USER_LOGOUT>(m); logout && kind == MESSAGE_USER_LOGOUT) {
            v.Text("timelogout", logout->timelogout);
            v.Int("reason", logout->reason);
        }
        return;
    case MESSAGE_ADD_RESOURCE:
    case MESSAGE_MODIFY_RESOURCE:
    case MESSAGE_UPDATE_RESOURCE:
    case MESSAGE_CENTRAL_CONTRAL:
    case MESSAGE_MOVE_RESOURCE:
        if (auto *res = As<MSG_RESOURCE>(m)) {
            v.AttrText("groupid", res->groupid);
            v.AttrText("user", res->user);
            if (auto *move = As<MSG_RESOURCE_MOVE>(m); move && kind == MESSAGE_MOVE_RESOURCE)
                v.AttrText("newgroupid", move->newgroupid);
            v.Here(*res, [kind](auto n, auto &x) { ResourceEntry(n, kind, x); });
        }
        return;
    case MESSAGE_DELETE_RESOURCE:
        if (auto *res = As<MSG_RESOURCE>(m)) {
            v.AttrText("groupid", res->groupid);
            v.Here(*res, [](auto n, auto &x) { DeletedEntry(n, x); });
        }
        return;
    case MESSAGE_REFRESH_GROUP_RESOURCE:
        if (auto *g = As<MSG_REFRESH_GROUP_RESOURCE>(m)) {
            v.AttrTypeName("type", g->type);
            v.AttrText("groupid", g->groupid);
        }
        return;
    case MESSAGE_MULTI_ADD_RESOURCE:
        if (auto *a = As<MSG_RESOURCE_MULTI_ADD>(m)) {
            v.Here(a->list, [](auto n, auto &x) { ListAttributes(n, x); });
            v.AttrText("groupid", a->list.groupid);
            v.AttrText("user", a->user);
            v.Here(a->list, [](auto n, auto &x) { ListContent(n, x); });
        }
        return;
    case MESSAGE_UPDATE_SCENE:
        if (auto *s = As<MSG_UPDATE_SCENE>(m)) {
            v.AttrText("user", s->user);
            v.AttrFlag("isAdd", s->isAdd);
            v.List("resource", s->scenes, [](auto &sv, auto &e) {
                sv.AttrText("oid", e.oid);
                TypedListsFields(sv, "resource", e.lists, true);
            });
        }
        return;
    case MESSAGE_NERK_AIR_SCREEN:
        if (auto *a = As<MSG_NERK_AIR_SCREEN>(m)) {
            v.SharedNested("param", a->param, [](auto &pv, auto &p) {
                pv.Text("sceneId", p.sceneId);
                pv.Text("mode", p.mode);
                pv.Text("wallid", p.wallid);
                pv.Text("name", p.name);
                pv.Rect("wndrect", p.wndrect);
            });
        }
        return;
    case MESSAGE_OPEN_WINDOW:
    case MESSAGE_REPLACED_WINDOW:
        if (auto *o = As<MSG_OPEN_WND>(m)) {
            v.AttrText("oid", o->oid);
            v.SharedNested("window", o->window,
                           [](auto &wv, auto &w) { wv.Here(w, [](auto n, auto &x) { Window(n, x); }); });
            if (auto *rep = As<MSG_REPLACED_WND>(m); rep && kind == MESSAGE_REPLACED_WINDOW)
                v.Text("replacedid", rep->replacedid);
        }
        return;
    case MESSAGE_MOVE_WINDOW:
    case MESSAGE_CLOSE_WINDOW:
    case MESSAGE_CHANGE_WINDOW_STYLE:
    case MESSAGE_UPDATE_WND_PARAM_FILE:
    case MESSAGE_AUDIOVOLUME_CHANGED: {
        auto *w = As<MSG_WND>(m);
        if (!w)
            return;
        v.AttrText("oid", w->oid);
        v.AttrUInt("handle", w->handle);
        if (auto *mv = As<MSG_MOVE_WND>(m)) {
            v.Rect("wndrect", mv->wndrect);
            v.Nested("spathroad", mv->spathroad,
                     [](auto &rv, auto &road) { rv.Here(road, [](auto n, auto &x) { Road(n, x); }); });
        } else if (auto *c = As<MSG_CLOSE_WND>(m)) {
            v.AttrWindowType("type", c->type);
            v.Text("groupid", c->groupid);
        } else if (auto *st = As<MSG_CHANGE_WND_STYLE>(m)) {
            v.UInt("style", st->style);
            v.UInt("mask", st->mask);
        } else if (auto *pf = As<MSG_UPDATE_WND_PARAM_FILE>(m)) {
            v.Text("paramfile", pf->paramfile);
        } else if (auto *av = As<MSG_AUDIO_VOLUME_CHANGED>(m)) {
            v.UShortLow16("AudioOutVolume", av->AudioOutVolume);
        }
        return;
    }
    case MESSAGE_CLEAR_WINDOW:
        if (auto *c = As<MSG_CLEAR_WND>(m)) {
            v.AttrText("oid", c->oid);
            v.CodeSet("clear", "type", c->types, WindowTypeName, WindowTypeCode);
        }
        return;
    case MESSAGE_WALL_MODEPREVIEW:
        if (auto *p = As<MSG_WALL_MODE_PREVIEW>(m)) {
            v.Text("wallid", p->wallid);
            v.Flag("flag", p->flag);
        }
        return;
    case MESSAGE_SIGNAL_ONLINE_STATUS:
        if (auto *s = As<MSG_DEVICE_ONLINE_STATUS>(m)) {
            // A single entry sits on "record" itself.
            v.Shared(
                s->single, [](auto &ev, auto &e) { StatusEntryFields(ev, e); },
                [](Node n) { return static_cast<bool>(n.attribute("oid")); }, NewStatusEntry);
            v.List("list", s->list, [](auto &lv, auto &e) {
                lv.Shared(
                    e, [](auto &ev, auto &x) { StatusEntryFields(ev, x); }, Always{}, NewStatusEntry);
            });
        }
        return;
    case MESSAGE_DEVICE_MONITORING_LIST:
        if (auto *d = As<MSG_DEVICE_MONITORING_LIST>(m)) {
            v.List("list", d->list, [](auto &lv, auto &e) {
                lv.Shared(e, [](auto &ev, auto &x) {
                    ev.Text("oid", x.oid);
                    TypedListsFields(ev, "device", x.lists, false);
                });
            });
        }
        return;
    case MESSAGE_DEVICE_CHANNEL_PARAM:
        if (auto *p = As<MSG_NERK_CHANNEL_PARAM>(m))
            v.SharedNested("param", p->param,
                           [](auto &pv, auto &x) { pv.Here(x, [](auto n, auto &y) { ChannelParam(n, y); }); });
        return;
    case MESSAGE_DEVICE_WARN:
        if (auto *w = As<MSG_WARN_INFO>(m)) {
            v.Shared(w->info, [](auto &iv, auto &i) {
                iv.AttrTypeName("type", i.type);
                iv.AttrText("device", i.device);
                iv.Text("time", i.time);
                iv.UInt("warnlevel", i.warnlevel);
                iv.UInt("code", i.code);
                iv.Text("desc", i.desc);
            });
        }
        return;
    case MESSAGE_DEVICE_EVENT:
        if (auto *e = As<MSG_EVENT_INFO>(m)) {
            v.Shared(e->info, [](auto &iv, auto &i) {
                iv.AttrTypeName("type", i.type);
                iv.AttrText("device", i.device);
                iv.Text("devid", i.devid);
                iv.UInt("slot", i.slot);
                iv.Text("time", i.time);
                iv.UInt("id", i.id);
                iv.UInt("code", i.code);
                iv.Text("desc", i.desc);
                iv.Text("data", i.data);
            });
        }
        return;
    case MESSAGE_WARNCOUNT_OVERFLOW:
        if (auto *o = As<MSG_WARNCOUNTOVERFLOW>(m))
            v.AttrInt("count", o->count);
        return;
    case MESSAGE_AUTOPLAN_EXECUTE:
        if (auto *p = As<MSG_AUTOPLAN_SERVEREXCUTE>(m)) {
            v.Text("name", p->name);
            v.Text("starttime", p->starttime);
        }
        return;
    case MESSAGE_3RD_GB28181_PLATFORM_ON_OFFLINE:
        if (auto *g = As<GB28181_PLATFORM_ON_OFFLINE_MSG>(m)) {
            v.Text("ResID", g->ResID);
            v.Flag("bOnline", g->bOnline);
            v.Text("Time", g->Time);
        }
        return;
    case LED_MSG_DEVICE_SEARCH:
        if (auto *l = As<LED_DEVICE_SEARCH_MSG>(m)) {
            auto &d = l->value;
            v.Nested("deviceInfo", d, [](auto &iv, auto &x) {
                iv.Int("type", x.type);
                iv.Nested("deviceid", x, [](auto &dv, auto &y) {
                    dv.Nested("sender", y.senderId, [](auto &sv, auto &id) { sv.Text("id", id); });
                    dv.Nested("recvcard", y.recvcardId, [](auto &sv, auto &id) { sv.UInt("id", id); });
                    dv.Nested("mfcard", y.mfcardId, [](auto &sv, auto &id) { sv.Text("id", id); });
                });
            });
            v.Nested("networkInfo", d, [](auto &nv, auto &x) {
                nv.Text("mac", x.mac);
                nv.Text("ip", x.ip);
                nv.Text("mask", x.mask);
                nv.Text("gateway", x.gateway);
            });
        }
        return;
    case LED_MSG_DISCONNECT_SENDER:
        if (auto *l = As<LED_DISCONNECT_SENDER_MSG>(m))
            v.ContentText(l->value);
        return;
    case LED_MSG_CREATEWALL:
        if (auto *l = As<LED_CREATEWALL_MSG>(m)) {
            auto &w = l->value;
            v.UInt("number", w.number);
            v.Text("name", w.name);
            v.Nested("mfcard", w, [](auto &mv, auto &x) {
                mv.Nested("mfcardid", x.mfcardId, [](auto &iv, auto &id) { iv.Text("id", id); });
                mv.Text("ip", x.mfcardIp);
            });
            v.Nested("scale", w, [](auto &sv, auto &x) {
                sv.UShortLow16("row", x.rows);
                sv.UShortLow16("col", x.cols);
            });
            v.Nested("resol", w, [](auto &rv, auto &x) {
                rv.UInt("width", x.width);
                rv.UInt("height", x.height);
            });
            v.List("lstRecvcard", w.recvcards, [](auto &cv, auto &c) {
                cv.Nested("recvcardid", c.recvcardId, [](auto &iv, auto &id) { iv.UInt("id", id); });
                cv.Nested("location", c, [](auto &lv, auto &x) {
                    lv.UShortLow16("row", x.row);
                    lv.UShortLow16("col", x.col);
                });
                cv.Nested("mainSender", c.mainSender, [](auto &sv, auto &x) { SenderLinkFields(sv, x); });
                cv.Nested("backupSender", c.backupSender, [](auto &sv, auto &x) { SenderLinkFields(sv, x); });
            });
        }
        return;
    case LED_MSG_DELETEWALL:
        if (auto *l = As<LED_DELETEWALL_MSG>(m))
            v.ContentUInt(l->value);
        return;
    case MSG_BROADCAST_ADD_SPILTESCREEN:
        if (auto *s = As<MSG_ADD_SPLITSCEEN>(m)) {
            v.SharedNested("resSplit", s->desc, [](auto &dv, auto &d) {
                dv.Text("wallid", d.wallid);
                dv.Text("splitScreenID", d.splitScreenID);
                dv.UInt("topHeightDisable", d.topHeightDisable);
                dv.UInt("leftWidthDisable", d.leftWidthDisable);
                dv.UInt("rightWidthDisable", d.rightWidthDisable);
                dv.List("list", d.areas, [](auto &av, auto &a) { av.Rect("splitScreenArea", a); });
            });
        }
        return;
    case MESSAGE_CREATE_SESSION:
        if (auto *s = As<MSG_NERK_CREATE_SESSION>(m)) {
            v.UShortLow16("errorCode", s->errorCode);
            v.Text("sessionId", s->sessionId);
            v.UShortLow16("remoteNum", s->remoteNum);
            v.List("remoteInfo", s->remoteInfo, [](auto &iv, auto &i) {
                iv.Text("remoteSigOID", i.remoteSigOID);
                iv.Text("remoteSigName", i.remoteSigName);
                iv.Text("remoteSigSection", i.remoteSigSection);
                iv.UInt("twoDimensionCodeLen", i.twoDimensionCodeLen);
                iv.Text("twoDimensionCodeData", i.twoDimensionCodeData);
            });
        }
        return;
    case MESSAGE_DESTROY_SESSION:
        if (auto *s = As<MSG_NERK_DESTROY_SESSION>(m)) {
            v.UShortLow16("errorCode", s->errorCode);
            v.Text("sessionId", s->sessionId);
        }
        return;
    case MESSAGE_KVMBOX_INTERFACE_SESSION:
        if (auto *k = As<MSG_NERK_KVMCTRLINTERFACE>(m)) {
            v.AttrText("deviceid", k->deviceid);
            v.List("kvmInfo", k->kvmInfo, [](auto &iv, auto &i) {
                iv.AttrUInt("deviceID", i.deviceID);
                iv.AttrUInt("comCount", i.comCount);
                iv.AttrUInt("infrareCount", i.infrareCount);
                iv.AttrUInt("IOCount", i.IOCount);
            });
        }
        return;
    case MESSAGE_KVM:
        if (auto *k = As<MSG_KVM>(m)) {
            v.List("list", k->list, [](auto &lv, auto &e) {
                lv.Shared(
                    e,
                    [](auto &iv, auto &i) {
                        iv.AttrText("wallid", i.wallid);
                        iv.AttrUInt("handle", i.handle);
                        iv.Text("signal", i.signal);
                        iv.Text("flag", i.flag);
                        iv.UInt("mouse-type", i.mouseType);
                        iv.UInt("mouse-flag", i.mouseFlag);
                        iv.UInt("x", i.x);
                        iv.UInt("y", i.y);
                        iv.UInt("norCo", i.norCo);
                        iv.UInt("mouse-wheel", i.mouseWheel);
                        iv.UInt("key-type", i.keyType);
                        iv.UInt("key-code-type", i.keyCodeType);
                        iv.UInt("key-virtual-code", i.keyVirtualCode);
                        iv.UInt("key-scan-code", i.keyScanCode);
                    },
                    Always{}, NewKvmAction);
            });
        }
        return;
    default: return; // the bare record
    }
}

void WriteBody(Out r, const TVKMSG &m)
{
    FieldWriter w(r);
    BodyFields(w, m.code, m);
}

void ReadBody(Node r, int kind, TVKMSG &m)
{
    FieldReader rd(r);
    BodyFields(rd, kind, m);
}

} // namespace

// --- Public entry points ----------------------------------------------------------------

void WriteMessageCommon(rr::Out record, const TVKMSG &msg)
{
    ATextU8(record, "action", U8(TVKMessage2Str(msg.code)));
    ATextU8(record, "detail", U8(Bool2Str(msg.detail)));
    AUInt(record, "MsgSendLevel", msg.MsgSendLevel);
}

void ReadMessageCommon(pugi::xml_node record, TVKMSG &msg)
{
    msg.code = Str2TVKMessage(W(record.attribute("action").value()).c_str());
    msg.detail = Str2BoolU8(record.attribute("detail").value());
    RAttrNum(record, "MsgSendLevel", msg.MsgSendLevel);
}

void WriteResourceItem(rr::Out record, bool detail, int type, const TVK_RESOURCE &resource)
{
    xml_write_resource_record(record.append_child("item"), detail, type, resource);
}

void xml_write_message(Out record, const TVKMSG &msg)
{
    if (msg.code != MESSAGE_KVM)
        WriteMessageCommon(record, msg);
    WriteBody(record, msg);
}

void xml_read_message(pugi::xml_node record, TVKMSG &msg)
{
    const int kind = msg.code;
    if (kind != MESSAGE_KVM)
        ReadMessageCommon(record, msg);
    ReadBody(record, kind, msg);
}

void WriteMessageDocument(pugi::xml_document &doc, const TVKMSG &msg)
{
    Out root = CreateRootElement(doc, "message");
    xml_write_message(root.append_child("record"), msg);
}

namespace {

// The message element's content. A message with a text that cannot be
// written is not sent rather than sent broken.
void WriteMessageRoot(Out root, const TVKMSG &msg)
{
    root.Attribute("version", std::string_view("1"));
    xml_write_message(root.append_child("record"), msg);
}

} // namespace

// Straight into the frame; a message that cannot be written leaves the
// frame as it was (one that could not grow stays failed).
bool WriteMessageBody(const TVKMSG &msg, wire::CTVKStreamBuffer &buffer)
{
    return StreamIntoFrame(buffer, "message", [&msg](Out root) { WriteMessageRoot(root, msg); });
}

std::u16string WriteMessageText(const TVKMSG &msg)
{
    std::u16string text;
    bool whole = false;
    {
        XmlStream stream(text);
        WriteMessageRoot(stream.Root("message"), msg);
        whole = stream.Finish();
    }
    // Cleared once the stream is gone: its end sets the text's length to
    // what it wrote.
    if (!whole)
        text.clear();
    return text;
}

TVKMSG_PTR ReadMessageBody(int32_t code, const char16_t *body, std::size_t units)
{
    TVKMSG_PTR msg = CreateMessageRecord(code);
    // The code of a pushed message comes from its "action" attribute, never
    // from the class's preset: an empty or broken body has no "action", so it
    // gives the empty record of the class with code 0. The KVM record is read
    // without a header and keeps its code, which routes it.
    auto emptyRecord = [&msg, code] {
        if (code != MESSAGE_KVM)
            msg->code = 0;
        return std::move(msg);
    };
    if (!body || units == 0)
        return emptyRecord();
    pugi::xml_document doc;
    if (!doc.load_buffer(body, units * 2, pugi::parse_default, pugi::encoding_utf16_le))
        return emptyRecord();
    // The root's name plays no part: the first element is the message.
    xml_read_message(doc.document_element().child("record"), *msg);
    return msg;
}
