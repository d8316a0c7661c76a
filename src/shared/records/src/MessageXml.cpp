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

// 16-bit fields of message bodies ("AudioOutVolume", "errorCode", "remoteNum",
// LED rows and columns). Clients have always read these as an unsigned 32-bit
// number cut to its low 16 bits, so 65536 reads as 0 and 70000 as 4464; the
// records' resource readers saturate instead, but a pushed message must read
// exactly as every client reads it. Missing or text-less: unchanged.
void RUShortLow16(Node n, const char *name, uint16_t &out)
{
    std::string s;
    if (TextOf(n.child(name), s))
        out = static_cast<uint16_t>(ParseNumber<uint32_t>(s.c_str()));
}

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

void WriteRect(Out n, const char *name, const TVK_RECT &r) { WRectChildren(Child(n, name), r); }

void ReadRect(Node n, const char *name, TVK_RECT &r) { RRectChildren(n.child(name), r); }

void ReadOnlineUser(Node record, ONLINE_USER_RESOURCE &user)
{
    xml_read_resource_base(record, user);
    RText(record, "client", user.client);
    RText(record, "time", user.time);
    RText(record, "User-Agent", user.UserAgent);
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

void WriteTypedLists(Out container, const std::list<TYPED_RESOURCE_LIST> &lists, bool typeOnly)
{
    for (const auto &l : lists) {
        Out item = container.append_child("item");
        if (typeOnly) {
            ATextU8(item, "type", TypeName(l.type));
            xml_write_resource(item, false, l.type, &l.entries);
        } else {
            xml_write_tresource_list(item, l);
        }
    }
}

void ReadTypedLists(Node container, std::list<TYPED_RESOURCE_LIST> &lists, bool typeOnly)
{
    RList(container, lists, [typeOnly](Node item, TYPED_RESOURCE_LIST &l) {
        if (typeOnly) {
            l.type = TypeCode(item.attribute("type").value());
            xml_read_resource(item, false, l.type, &l.entries);
        } else {
            ReadTypedListOn(item, l, item.attribute("detail"));
        }
    });
}

template <class V, class R> void StatusEntryFields(V &v, R &s)
{
    v.AttrText("oid", s.oid);
    v.AttrTypeName("type", s.type);
    v.Flag("status", s.online);
}

RR_FIELD_CODEC(WriteStatusEntry, ReadStatusEntry, DEVICE_ONLINE_STATUS, StatusEntryFields)

template <class V, class R> void SenderLinkFields(V &v, R &s)
{
    v.Nested("senderId", s.senderId, [](auto &iv, auto &id) { iv.Text("id", id); });
    v.Text("ip", s.ip);
    v.UInt("commChannel", s.commChannel);
}

void WriteSenderLink(Out n, const char *name, const LED_SENDER_LINK &s)
{
    FieldWriter(n).Nested(name, s, [](auto &v, auto &x) { SenderLinkFields(v, x); });
}

void ReadSenderLink(Node n, const char *name, LED_SENDER_LINK &s)
{
    FieldReader(n).Nested(name, s, [](auto &v, auto &x) { SenderLinkFields(v, x); });
}

// Record text of the two LED messages that carry one value as the content of
// "record" itself.
void WriteRecordText(Out record, const std::string &text)
{
    if (!text.empty())
        record.Text(text);
}

// --- Writers by class ---------------------------------------------------------------

bool ForcesDetail(int code, int type)
{
    return (code == MESSAGE_ADD_RESOURCE || code == MESSAGE_MODIFY_RESOURCE) && (type == RT_MODE || type == RT_CREATOR);
}

void WriteBody(Out r, const TVKMSG &m)
{
    switch (m.code) {
    case MESSAGE_USER_LOGIN:
    case MESSAGE_USER_LOGOUT: {
        auto *login = dynamic_cast<const MSG_USER_LOGIN *>(&m);
        if (login && login->user) {
            xml_write_online_user(r, *login->user);
            WText(r, "oid", login->user->oid);
            WText(r, "name", login->user->name);
            WText(r, "ip", login->user->client);
        }
        if (auto *logout = dynamic_cast<const MSG_USER_LOGOUT *>(&m); logout && m.code == MESSAGE_USER_LOGOUT) {
            WText(r, "timelogout", logout->timelogout);
            WInt(r, "reason", logout->reason);
        }
        return;
    }
    case MESSAGE_ADD_RESOURCE:
    case MESSAGE_MODIFY_RESOURCE:
    case MESSAGE_UPDATE_RESOURCE:
    case MESSAGE_CENTRAL_CONTRAL:
    case MESSAGE_MOVE_RESOURCE: {
        auto *res = dynamic_cast<const MSG_RESOURCE *>(&m);
        if (!res)
            return;
        AText(r, "groupid", res->groupid);
        AText(r, "user", res->user);
        if (auto *move = dynamic_cast<const MSG_RESOURCE_MOVE *>(&m); move && m.code == MESSAGE_MOVE_RESOURCE)
            AText(r, "newgroupid", move->newgroupid);
        if (res->resource) {
            // Modes and central-control resources always travel whole when
            // added or modified; the "detail" attribute keeps what the
            // message said.
            const int type = res->resource->type;
            const bool detail = m.detail || ForcesDetail(m.code, type);
            WriteResourceItem(r, detail, type, *res->resource);
        }
        return;
    }
    case MESSAGE_DELETE_RESOURCE: {
        auto *res = dynamic_cast<const MSG_RESOURCE *>(&m);
        if (!res)
            return;
        AText(r, "groupid", res->groupid);
        if (res->resource) {
            Out item = r.append_child("item");
            if (res->resource->type == RT_GROUP)
                xml_write_resource_record(item, true, RT_GROUP, *res->resource);
            else
                xml_write_resource_base(item, *res->resource);
        }
        return;
    }
    case MESSAGE_REFRESH_GROUP_RESOURCE:
        if (auto *g = dynamic_cast<const MSG_REFRESH_GROUP_RESOURCE *>(&m)) {
            ATextU8(r, "type", TypeName(g->type));
            AText(r, "groupid", g->groupid);
        }
        return;
    case MESSAGE_MULTI_ADD_RESOURCE:
        // The list goes onto "record" itself, so "record" carries two "detail"
        // attributes: the message's, then the list's.
        if (auto *a = dynamic_cast<const MSG_RESOURCE_MULTI_ADD *>(&m)) {
            WriteTypedListAttributes(r, a->list);
            AText(r, "groupid", a->list.groupid);
            AText(r, "user", a->user);
            WriteTypedListContent(r, a->list);
        }
        return;
    case MESSAGE_UPDATE_SCENE:
        if (auto *s = dynamic_cast<const MSG_UPDATE_SCENE *>(&m)) {
            AText(r, "user", s->user);
            ABool(r, "isAdd", s->isAdd);
            Out resource = Child(r, "resource");
            for (const auto &scene : s->scenes) {
                Out item = resource.append_child("item");
                AText(item, "oid", scene.oid);
                WriteTypedLists(Child(item, "resource"), scene.lists, true);
            }
        }
        return;
    case MESSAGE_NERK_AIR_SCREEN:
        if (auto *a = dynamic_cast<const MSG_NERK_AIR_SCREEN *>(&m); a && a->param) {
            Out p = Child(r, "param");
            WText(p, "sceneId", a->param->sceneId);
            WText(p, "mode", a->param->mode);
            WText(p, "wallid", a->param->wallid);
            WText(p, "name", a->param->name);
            WriteRect(p, "wndrect", a->param->wndrect);
        }
        return;
    case MESSAGE_OPEN_WINDOW:
    case MESSAGE_REPLACED_WINDOW:
        if (auto *o = dynamic_cast<const MSG_OPEN_WND *>(&m)) {
            AText(r, "oid", o->oid);
            if (o->window)
                xml_write_window(Child(r, "window"), *o->window);
            if (auto *rep = dynamic_cast<const MSG_REPLACED_WND *>(&m); rep && m.code == MESSAGE_REPLACED_WINDOW)
                WText(r, "replacedid", rep->replacedid);
        }
        return;
    case MESSAGE_MOVE_WINDOW:
    case MESSAGE_CLOSE_WINDOW:
    case MESSAGE_CHANGE_WINDOW_STYLE:
    case MESSAGE_UPDATE_WND_PARAM_FILE:
    case MESSAGE_AUDIOVOLUME_CHANGED: {
        auto *w = dynamic_cast<const MSG_WND *>(&m);
        if (!w)
            return;
        AText(r, "oid", w->oid);
        AUInt(r, "handle", w->handle);
        if (auto *mv = dynamic_cast<const MSG_MOVE_WND *>(&m)) {
            WriteRect(r, "wndrect", mv->wndrect);
            xml_write_spathroad(Child(r, "spathroad"), mv->spathroad);
        } else if (auto *c = dynamic_cast<const MSG_CLOSE_WND *>(&m)) {
            ATextU8(r, "type", WindowTypeName(c->type));
            WText(r, "groupid", c->groupid);
        } else if (auto *st = dynamic_cast<const MSG_CHANGE_WND_STYLE *>(&m)) {
            WUInt(r, "style", st->style);
            WUInt(r, "mask", st->mask);
        } else if (auto *pf = dynamic_cast<const MSG_UPDATE_WND_PARAM_FILE *>(&m)) {
            WText(r, "paramfile", pf->paramfile);
        } else if (auto *av = dynamic_cast<const MSG_AUDIO_VOLUME_CHANGED *>(&m)) {
            WUInt(r, "AudioOutVolume", av->AudioOutVolume);
        }
        return;
    }
    case MESSAGE_CLEAR_WINDOW:
        if (auto *c = dynamic_cast<const MSG_CLEAR_WND *>(&m)) {
            AText(r, "oid", c->oid);
            Out clear = Child(r, "clear");
            for (int32_t t : c->types)
                ATextU8(clear.append_child("item"), "type", WindowTypeName(t));
        }
        return;
    case MESSAGE_WALL_MODEPREVIEW:
        if (auto *p = dynamic_cast<const MSG_WALL_MODE_PREVIEW *>(&m)) {
            WText(r, "wallid", p->wallid);
            WBool(r, "flag", p->flag);
        }
        return;
    case MESSAGE_SIGNAL_ONLINE_STATUS:
        if (auto *s = dynamic_cast<const MSG_DEVICE_ONLINE_STATUS *>(&m)) {
            if (s->single)
                WriteStatusEntry(r, *s->single);
            Out list = Child(r, "list");
            for (const auto &e : s->list) {
                Out item = list.append_child("item");
                if (e)
                    WriteStatusEntry(item, *e);
            }
        }
        return;
    case MESSAGE_DEVICE_MONITORING_LIST:
        if (auto *d = dynamic_cast<const MSG_DEVICE_MONITORING_LIST *>(&m)) {
            Out list = Child(r, "list");
            for (const auto &e : d->list) {
                Out item = list.append_child("item");
                if (!e)
                    continue;
                WText(item, "oid", e->oid);
                WriteTypedLists(Child(item, "device"), e->lists, false);
            }
        }
        return;
    case MESSAGE_DEVICE_CHANNEL_PARAM:
        if (auto *p = dynamic_cast<const MSG_NERK_CHANNEL_PARAM *>(&m); p && p->param)
            WriteDeviceChannelParam(Child(r, "param"), *p->param);
        return;
    case MESSAGE_DEVICE_WARN:
        if (auto *w = dynamic_cast<const MSG_WARN_INFO *>(&m); w && w->info) {
            ATextU8(r, "type", TypeName(w->info->type));
            AText(r, "device", w->info->device);
            WText(r, "time", w->info->time);
            WUInt(r, "warnlevel", w->info->warnlevel);
            WUInt(r, "code", w->info->code);
            WText(r, "desc", w->info->desc);
        }
        return;
    case MESSAGE_DEVICE_EVENT:
        if (auto *e = dynamic_cast<const MSG_EVENT_INFO *>(&m); e && e->info) {
            ATextU8(r, "type", TypeName(e->info->type));
            AText(r, "device", e->info->device);
            WText(r, "devid", e->info->devid);
            WUInt(r, "slot", e->info->slot);
            WText(r, "time", e->info->time);
            WUInt(r, "id", e->info->id);
            WUInt(r, "code", e->info->code);
            WText(r, "desc", e->info->desc);
            WText(r, "data", e->info->data);
        }
        return;
    case MESSAGE_WARNCOUNT_OVERFLOW:
        if (auto *o = dynamic_cast<const MSG_WARNCOUNTOVERFLOW *>(&m))
            AInt(r, "count", o->count);
        return;
    case MESSAGE_AUTOPLAN_EXECUTE:
        if (auto *p = dynamic_cast<const MSG_AUTOPLAN_SERVEREXCUTE *>(&m)) {
            WText(r, "name", p->name);
            WText(r, "starttime", p->starttime);
        }
        return;
    case MESSAGE_3RD_GB28181_PLATFORM_ON_OFFLINE:
        if (auto *g = dynamic_cast<const GB28181_PLATFORM_ON_OFFLINE_MSG *>(&m)) {
            WText(r, "ResID", g->ResID);
            WBool(r, "bOnline", g->bOnline);
            WText(r, "Time", g->Time);
        }
        return;
    case LED_MSG_DEVICE_SEARCH:
        if (auto *l = dynamic_cast<const LED_DEVICE_SEARCH_MSG *>(&m)) {
            const LED_SEARCH_DEVICE &d = l->value;
            Out info = Child(r, "deviceInfo");
            WInt(info, "type", d.type);
            Out id = Child(info, "deviceid");
            WText(Child(id, "sender"), "id", d.senderId);
            WUInt(Child(id, "recvcard"), "id", d.recvcardId);
            WText(Child(id, "mfcard"), "id", d.mfcardId);
            Out net = Child(r, "networkInfo");
            WText(net, "mac", d.mac);
            WText(net, "ip", d.ip);
            WText(net, "mask", d.mask);
            WText(net, "gateway", d.gateway);
        }
        return;
    case LED_MSG_DISCONNECT_SENDER:
        if (auto *l = dynamic_cast<const LED_DISCONNECT_SENDER_MSG *>(&m))
            WriteRecordText(r, U8(l->value));
        return;
    case LED_MSG_CREATEWALL:
        if (auto *l = dynamic_cast<const LED_CREATEWALL_MSG *>(&m)) {
            const LED_WALL_DESC &w = l->value;
            WUInt(r, "number", w.number);
            WText(r, "name", w.name);
            Out mf = Child(r, "mfcard");
            WText(Child(mf, "mfcardid"), "id", w.mfcardId);
            WText(mf, "ip", w.mfcardIp);
            Out scale = Child(r, "scale");
            WUInt(scale, "row", w.rows);
            WUInt(scale, "col", w.cols);
            Out resol = Child(r, "resol");
            WUInt(resol, "width", w.width);
            WUInt(resol, "height", w.height);
            Out cards = Child(r, "lstRecvcard");
            for (const auto &c : w.recvcards) {
                Out item = cards.append_child("item");
                WUInt(Child(item, "recvcardid"), "id", c.recvcardId);
                Out loc = Child(item, "location");
                WUInt(loc, "row", c.row);
                WUInt(loc, "col", c.col);
                WriteSenderLink(item, "mainSender", c.mainSender);
                WriteSenderLink(item, "backupSender", c.backupSender);
            }
        }
        return;
    case LED_MSG_DELETEWALL:
        if (auto *l = dynamic_cast<const LED_DELETEWALL_MSG *>(&m))
            WriteRecordText(r, std::to_string(l->value));
        return;
    case MSG_BROADCAST_ADD_SPILTESCREEN:
        if (auto *s = dynamic_cast<const MSG_ADD_SPLITSCEEN *>(&m); s && s->desc) {
            Out e = Child(r, "resSplit");
            WText(e, "wallid", s->desc->wallid);
            WText(e, "splitScreenID", s->desc->splitScreenID);
            WUInt(e, "topHeightDisable", s->desc->topHeightDisable);
            WUInt(e, "leftWidthDisable", s->desc->leftWidthDisable);
            WUInt(e, "rightWidthDisable", s->desc->rightWidthDisable);
            Out list = Child(e, "list");
            for (const auto &a : s->desc->areas)
                WriteRect(list.append_child("item"), "splitScreenArea", a);
        }
        return;
    case MESSAGE_CREATE_SESSION:
        if (auto *s = dynamic_cast<const MSG_NERK_CREATE_SESSION *>(&m)) {
            WUInt(r, "errorCode", s->errorCode);
            WText(r, "sessionId", s->sessionId);
            WUInt(r, "remoteNum", s->remoteNum);
            Out list = Child(r, "remoteInfo");
            for (const auto &i : s->remoteInfo) {
                Out item = list.append_child("item");
                WText(item, "remoteSigOID", i.remoteSigOID);
                WText(item, "remoteSigName", i.remoteSigName);
                WText(item, "remoteSigSection", i.remoteSigSection);
                WUInt(item, "twoDimensionCodeLen", i.twoDimensionCodeLen);
                WText(item, "twoDimensionCodeData", i.twoDimensionCodeData);
            }
        }
        return;
    case MESSAGE_DESTROY_SESSION:
        if (auto *s = dynamic_cast<const MSG_NERK_DESTROY_SESSION *>(&m)) {
            WUInt(r, "errorCode", s->errorCode);
            WText(r, "sessionId", s->sessionId);
        }
        return;
    case MESSAGE_KVMBOX_INTERFACE_SESSION:
        if (auto *k = dynamic_cast<const MSG_NERK_KVMCTRLINTERFACE *>(&m)) {
            AText(r, "deviceid", k->deviceid);
            Out list = Child(r, "kvmInfo");
            for (const auto &i : k->kvmInfo) {
                Out item = list.append_child("item");
                AUInt(item, "deviceID", i.deviceID);
                AUInt(item, "comCount", i.comCount);
                AUInt(item, "infrareCount", i.infrareCount);
                AUInt(item, "IOCount", i.IOCount);
            }
        }
        return;
    case MESSAGE_KVM:
        if (auto *k = dynamic_cast<const MSG_KVM *>(&m)) {
            Out list = Child(r, "list");
            for (const auto &i : k->list) {
                Out item = list.append_child("item");
                if (!i)
                    continue;
                AText(item, "wallid", i->wallid);
                AUInt(item, "handle", i->handle);
                WText(item, "signal", i->signal);
                WText(item, "flag", i->flag);
                WUInt(item, "mouse-type", i->mouseType);
                WUInt(item, "mouse-flag", i->mouseFlag);
                WUInt(item, "x", i->x);
                WUInt(item, "y", i->y);
                WUInt(item, "norCo", i->norCo);
                WUInt(item, "mouse-wheel", i->mouseWheel);
                WUInt(item, "key-type", i->keyType);
                WUInt(item, "key-code-type", i->keyCodeType);
                WUInt(item, "key-virtual-code", i->keyVirtualCode);
                WUInt(item, "key-scan-code", i->keyScanCode);
            }
        }
        return;
    default: return; // the bare record
    }
}

// --- Readers by class -----------------------------------------------------------------
// `kind` is the code the record was made for; the header read may change
// msg.code, so the dispatch does not look at it.

void ReadBody(Node r, int kind, TVKMSG &m)
{
    switch (kind) {
    case MESSAGE_USER_LOGIN:
    case MESSAGE_USER_LOGOUT:
        if (auto *login = dynamic_cast<MSG_USER_LOGIN *>(&m)) {
            if (r.attribute("oid") || r.child("client")) {
                login->user = std::make_shared<ONLINE_USER_RESOURCE>();
                ReadOnlineUser(r, *login->user);
            }
            if (auto *logout = dynamic_cast<MSG_USER_LOGOUT *>(&m)) {
                RText(r, "timelogout", logout->timelogout);
                RNum(r, "reason", logout->reason);
            }
        }
        return;
    case MESSAGE_ADD_RESOURCE:
    case MESSAGE_MODIFY_RESOURCE:
    case MESSAGE_UPDATE_RESOURCE:
    case MESSAGE_CENTRAL_CONTRAL:
    case MESSAGE_MOVE_RESOURCE:
        if (auto *res = dynamic_cast<MSG_RESOURCE *>(&m)) {
            RAttrText(r, "groupid", res->groupid);
            RAttrText(r, "user", res->user);
            if (Node item = r.child("item")) {
                const int type = TypeCode(item.attribute("type").value());
                if (ForcesDetail(kind, type))
                    m.detail = true;
                res->resource = xml_read_resource_record(item, m.detail, type);
            }
            if (auto *move = dynamic_cast<MSG_RESOURCE_MOVE *>(&m))
                RAttrText(r, "newgroupid", move->newgroupid);
        }
        return;
    case MESSAGE_DELETE_RESOURCE:
        if (auto *res = dynamic_cast<MSG_RESOURCE *>(&m)) {
            RAttrText(r, "groupid", res->groupid);
            if (Node item = r.child("item")) {
                const int type = TypeCode(item.attribute("type").value());
                if (type == RT_GROUP) {
                    res->resource = xml_read_resource_record(item, true, RT_GROUP);
                } else {
                    res->resource = std::make_shared<TVK_RESOURCE>();
                    xml_read_resource_base(item, *res->resource);
                }
            }
        }
        return;
    case MESSAGE_REFRESH_GROUP_RESOURCE:
        if (auto *g = dynamic_cast<MSG_REFRESH_GROUP_RESOURCE *>(&m)) {
            g->type = TypeCode(r.attribute("type").value());
            RAttrText(r, "groupid", g->groupid);
        }
        return;
    case MESSAGE_MULTI_ADD_RESOURCE:
        // The list's own flag is the second "detail" attribute: its entries
        // were written in the form that flag selects.
        if (auto *a = dynamic_cast<MSG_RESOURCE_MULTI_ADD *>(&m)) {
            ReadTypedListOn(r, a->list, SecondAttribute(r, "detail"));
            RAttrText(r, "groupid", a->list.groupid);
            RAttrText(r, "user", a->user);
        }
        return;
    case MESSAGE_UPDATE_SCENE:
        if (auto *s = dynamic_cast<MSG_UPDATE_SCENE *>(&m)) {
            RAttrText(r, "user", s->user);
            RAttrStr2Bool(r, "isAdd", s->isAdd);
            RList(r.child("resource"), s->scenes, [](Node item, SCENE_UPDATE_ENTRY &e) {
                RAttrText(item, "oid", e.oid);
                ReadTypedLists(item.child("resource"), e.lists, true);
            });
        }
        return;
    case MESSAGE_NERK_AIR_SCREEN:
        if (auto *a = dynamic_cast<MSG_NERK_AIR_SCREEN *>(&m)) {
            Node p = r.child("param");
            if (!p)
                return;
            a->param = std::make_shared<NERK_AIR_SCREEN_MODE>();
            RText(p, "sceneId", a->param->sceneId);
            RText(p, "mode", a->param->mode);
            RText(p, "wallid", a->param->wallid);
            RText(p, "name", a->param->name);
            ReadRect(p, "wndrect", a->param->wndrect);
        }
        return;
    case MESSAGE_OPEN_WINDOW:
    case MESSAGE_REPLACED_WINDOW:
        if (auto *o = dynamic_cast<MSG_OPEN_WND *>(&m)) {
            RAttrText(r, "oid", o->oid);
            if (Node w = r.child("window")) {
                o->window = std::make_shared<TVK_WINDOW>();
                xml_read_window(w, *o->window);
            }
            if (auto *rep = dynamic_cast<MSG_REPLACED_WND *>(&m))
                RText(r, "replacedid", rep->replacedid);
        }
        return;
    case MESSAGE_MOVE_WINDOW:
    case MESSAGE_CLOSE_WINDOW:
    case MESSAGE_CHANGE_WINDOW_STYLE:
    case MESSAGE_UPDATE_WND_PARAM_FILE:
    case MESSAGE_AUDIOVOLUME_CHANGED: {
        auto *w = dynamic_cast<MSG_WND *>(&m);
        if (!w)
            return;
        RAttrText(r, "oid", w->oid);
        RAttrNum(r, "handle", w->handle);
        if (auto *mv = dynamic_cast<MSG_MOVE_WND *>(&m)) {
            ReadRect(r, "wndrect", mv->wndrect);
            xml_read_spathroad(r.child("spathroad"), mv->spathroad);
        } else if (auto *c = dynamic_cast<MSG_CLOSE_WND *>(&m)) {
            c->type = WindowTypeCode(r.attribute("type").value());
            RText(r, "groupid", c->groupid);
        } else if (auto *st = dynamic_cast<MSG_CHANGE_WND_STYLE *>(&m)) {
            RNum(r, "style", st->style);
            RNum(r, "mask", st->mask);
        } else if (auto *pf = dynamic_cast<MSG_UPDATE_WND_PARAM_FILE *>(&m)) {
            RText(r, "paramfile", pf->paramfile);
        } else if (auto *av = dynamic_cast<MSG_AUDIO_VOLUME_CHANGED *>(&m)) {
            RUShortLow16(r, "AudioOutVolume", av->AudioOutVolume);
        }
        return;
    }
    case MESSAGE_CLEAR_WINDOW:
        if (auto *c = dynamic_cast<MSG_CLEAR_WND *>(&m)) {
            RAttrText(r, "oid", c->oid);
            for (Node item : Items(r.child("clear")))
                c->types.insert(WindowTypeCode(item.attribute("type").value()));
        }
        return;
    case MESSAGE_WALL_MODEPREVIEW:
        if (auto *p = dynamic_cast<MSG_WALL_MODE_PREVIEW *>(&m)) {
            RText(r, "wallid", p->wallid);
            RFlag(r, "flag", p->flag);
        }
        return;
    case MESSAGE_SIGNAL_ONLINE_STATUS:
        if (auto *s = dynamic_cast<MSG_DEVICE_ONLINE_STATUS *>(&m)) {
            if (r.attribute("oid")) {
                s->single = NewStatusEntry();
                ReadStatusEntry(r, *s->single);
            }
            RList(r.child("list"), s->list, [](Node item, std::shared_ptr<DEVICE_ONLINE_STATUS> &e) {
                e = NewStatusEntry();
                ReadStatusEntry(item, *e);
            });
        }
        return;
    case MESSAGE_DEVICE_MONITORING_LIST:
        if (auto *d = dynamic_cast<MSG_DEVICE_MONITORING_LIST *>(&m)) {
            RList(r.child("list"), d->list, [](Node item, std::shared_ptr<DEVICE_MONITORING_ENTRY> &e) {
                e = std::make_shared<DEVICE_MONITORING_ENTRY>();
                RText(item, "oid", e->oid);
                ReadTypedLists(item.child("device"), e->lists, false);
            });
        }
        return;
    case MESSAGE_DEVICE_CHANNEL_PARAM:
        if (auto *p = dynamic_cast<MSG_NERK_CHANNEL_PARAM *>(&m); p && r.child("param")) {
            p->param = std::make_shared<NERK_DEVICE_CHANNEL_PARAM>();
            ReadDeviceChannelParam(r.child("param"), *p->param);
        }
        return;
    case MESSAGE_DEVICE_WARN:
        if (auto *w = dynamic_cast<MSG_WARN_INFO *>(&m)) {
            auto &i = *(w->info = std::make_shared<STU_WARN_INFO>());
            i.type = TypeCode(r.attribute("type").value());
            RAttrText(r, "device", i.device);
            RText(r, "time", i.time);
            RNum(r, "warnlevel", i.warnlevel);
            RNum(r, "code", i.code);
            RText(r, "desc", i.desc);
        }
        return;
    case MESSAGE_DEVICE_EVENT:
        if (auto *e = dynamic_cast<MSG_EVENT_INFO *>(&m)) {
            auto &i = *(e->info = std::make_shared<STU_EVENT_INFO>());
            i.type = TypeCode(r.attribute("type").value());
            RAttrText(r, "device", i.device);
            RText(r, "devid", i.devid);
            RNum(r, "slot", i.slot);
            RText(r, "time", i.time);
            RNum(r, "id", i.id);
            RNum(r, "code", i.code);
            RText(r, "desc", i.desc);
            RText(r, "data", i.data);
        }
        return;
    case MESSAGE_WARNCOUNT_OVERFLOW:
        if (auto *o = dynamic_cast<MSG_WARNCOUNTOVERFLOW *>(&m))
            RAttrNum(r, "count", o->count);
        return;
    case MESSAGE_AUTOPLAN_EXECUTE:
        if (auto *p = dynamic_cast<MSG_AUTOPLAN_SERVEREXCUTE *>(&m)) {
            RText(r, "name", p->name);
            RText(r, "starttime", p->starttime);
        }
        return;
    case MESSAGE_3RD_GB28181_PLATFORM_ON_OFFLINE:
        if (auto *g = dynamic_cast<GB28181_PLATFORM_ON_OFFLINE_MSG *>(&m)) {
            RText(r, "ResID", g->ResID);
            RFlag(r, "bOnline", g->bOnline);
            RText(r, "Time", g->Time);
        }
        return;
    case LED_MSG_DEVICE_SEARCH:
        if (auto *l = dynamic_cast<LED_DEVICE_SEARCH_MSG *>(&m)) {
            LED_SEARCH_DEVICE &d = l->value;
            Node info = r.child("deviceInfo");
            RNum(info, "type", d.type);
            Node id = info.child("deviceid");
            RText(id.child("sender"), "id", d.senderId);
            RNum(id.child("recvcard"), "id", d.recvcardId);
            RText(id.child("mfcard"), "id", d.mfcardId);
            Node net = r.child("networkInfo");
            RText(net, "mac", d.mac);
            RText(net, "ip", d.ip);
            RText(net, "mask", d.mask);
            RText(net, "gateway", d.gateway);
        }
        return;
    case LED_MSG_DISCONNECT_SENDER:
        if (auto *l = dynamic_cast<LED_DISCONNECT_SENDER_MSG *>(&m)) {
            std::string s;
            l->value = TextOf(r, s) ? W(s.c_str()) : std::wstring();
        }
        return;
    case LED_MSG_CREATEWALL:
        if (auto *l = dynamic_cast<LED_CREATEWALL_MSG *>(&m)) {
            LED_WALL_DESC &w = l->value;
            RNum(r, "number", w.number);
            RText(r, "name", w.name);
            Node mf = r.child("mfcard");
            RText(mf.child("mfcardid"), "id", w.mfcardId);
            RText(mf, "ip", w.mfcardIp);
            RUShortLow16(r.child("scale"), "row", w.rows);
            RUShortLow16(r.child("scale"), "col", w.cols);
            RNum(r.child("resol"), "width", w.width);
            RNum(r.child("resol"), "height", w.height);
            RList(r.child("lstRecvcard"), w.recvcards, [](Node item, LED_RECVCARD &c) {
                RNum(item.child("recvcardid"), "id", c.recvcardId);
                RUShortLow16(item.child("location"), "row", c.row);
                RUShortLow16(item.child("location"), "col", c.col);
                ReadSenderLink(item, "mainSender", c.mainSender);
                ReadSenderLink(item, "backupSender", c.backupSender);
            });
        }
        return;
    case LED_MSG_DELETEWALL:
        if (auto *l = dynamic_cast<LED_DELETEWALL_MSG *>(&m)) {
            std::string s;
            if (TextOf(r, s))
                l->value = ClampTo<uint32_t>(ParseInteger(s.c_str()));
        }
        return;
    case MSG_BROADCAST_ADD_SPILTESCREEN:
        if (auto *s = dynamic_cast<MSG_ADD_SPLITSCEEN *>(&m)) {
            Node e = r.child("resSplit");
            if (!e)
                return;
            auto &d = *(s->desc = std::make_shared<SPLIT_SCREEN_DESC>());
            RText(e, "wallid", d.wallid);
            RText(e, "splitScreenID", d.splitScreenID);
            RNum(e, "topHeightDisable", d.topHeightDisable);
            RNum(e, "leftWidthDisable", d.leftWidthDisable);
            RNum(e, "rightWidthDisable", d.rightWidthDisable);
            RList(e.child("list"), d.areas, [](Node item, TVK_RECT &a) { ReadRect(item, "splitScreenArea", a); });
        }
        return;
    case MESSAGE_CREATE_SESSION:
        if (auto *s = dynamic_cast<MSG_NERK_CREATE_SESSION *>(&m)) {
            RUShortLow16(r, "errorCode", s->errorCode);
            RText(r, "sessionId", s->sessionId);
            RUShortLow16(r, "remoteNum", s->remoteNum);
            RList(r.child("remoteInfo"), s->remoteInfo, [](Node item, NERK_REMOTE_INFO &i) {
                RText(item, "remoteSigOID", i.remoteSigOID);
                RText(item, "remoteSigName", i.remoteSigName);
                RText(item, "remoteSigSection", i.remoteSigSection);
                RNum(item, "twoDimensionCodeLen", i.twoDimensionCodeLen);
                RText(item, "twoDimensionCodeData", i.twoDimensionCodeData);
            });
        }
        return;
    case MESSAGE_DESTROY_SESSION:
        if (auto *s = dynamic_cast<MSG_NERK_DESTROY_SESSION *>(&m)) {
            RUShortLow16(r, "errorCode", s->errorCode);
            RText(r, "sessionId", s->sessionId);
        }
        return;
    case MESSAGE_KVMBOX_INTERFACE_SESSION:
        if (auto *k = dynamic_cast<MSG_NERK_KVMCTRLINTERFACE *>(&m)) {
            RAttrText(r, "deviceid", k->deviceid);
            RList(r.child("kvmInfo"), k->kvmInfo, [](Node item, NERK_KVM_INFO &i) {
                RAttrNum(item, "deviceID", i.deviceID);
                RAttrNum(item, "comCount", i.comCount);
                RAttrNum(item, "infrareCount", i.infrareCount);
                RAttrNum(item, "IOCount", i.IOCount);
            });
        }
        return;
    case MESSAGE_KVM:
        if (auto *k = dynamic_cast<MSG_KVM *>(&m)) {
            RList(r.child("list"), k->list, [](Node item, std::shared_ptr<KVM_ITEM> &e) {
                auto &i = *(e = NewKvmAction());
                RAttrText(item, "wallid", i.wallid);
                RAttrNum(item, "handle", i.handle);
                RText(item, "signal", i.signal);
                RText(item, "flag", i.flag);
                RNum(item, "mouse-type", i.mouseType);
                RNum(item, "mouse-flag", i.mouseFlag);
                RNum(item, "x", i.x);
                RNum(item, "y", i.y);
                RNum(item, "norCo", i.norCo);
                RNum(item, "mouse-wheel", i.mouseWheel);
                RNum(item, "key-type", i.keyType);
                RNum(item, "key-code-type", i.keyCodeType);
                RNum(item, "key-virtual-code", i.keyVirtualCode);
                RNum(item, "key-scan-code", i.keyScanCode);
            });
        }
        return;
    default: return;
    }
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

// The body written straight as UTF-16 text; false when a text in it cannot
// be written (the message is then not sent rather than sent broken).
bool StreamMessage(const TVKMSG &msg, std::u16string &text)
{
    text.reserve(text.size() + 512);
    XmlStream stream(text);
    Out root = stream.Root("message");
    root.Attribute("version", std::string_view("1"));
    xml_write_message(root.append_child("record"), msg);
    return stream.Finish();
}

} // namespace

bool WriteMessageBody(const TVKMSG &msg, wire::CTVKStreamBuffer &buffer)
{
    std::u16string text;
    if (!StreamMessage(msg, text))
        return false;
    return buffer.AppendUtf16(text) && !buffer.Failed();
}

std::u16string WriteMessageText(const TVKMSG &msg)
{
    std::u16string text;
    if (!StreamMessage(msg, text))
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
