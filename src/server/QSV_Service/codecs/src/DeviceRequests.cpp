// Readers of the scene, KVM, user-data, sub-centre, device-list, session and
// central-control requests.
#include <QSV_ServiceCodecs/DeviceRequests.h>

#include <QSV_ServiceCodecs/HardwareRecords.h>

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceXml.h>

namespace svc {

namespace {

void ReadHeaderList(Node &element, TVK_RESOURCE_LIST &list)
{
    ReadItemList(element, list, [](Node &item, TVK_RESOURCE_PTR &r) {
        r = std::make_shared<TVK_RESOURCE>();
        xml_read_resource_base(item.element(), *r);
    });
}

// The type of a device: attribute "type" of the child "type"; no child gives 0.
int ChildTypeAttr(Node &record)
{
    Node type(record.element().child("type"), record.version());
    return AttrResourceType(type);
}

} // namespace

// ---------------------------------------------------------------- scenes, KVM, user data

void xml_read_scene_id_list(Node &element, std::list<std::wstring> &ids)
{
    ReadItemList(element, ids, [](Node &item, std::wstring &id) { id = AttrText(item, L"oid"); });
}

void xml_read_scene_resource_list(Node &element, std::list<SCENE_RESOURCE_PARAM> &list)
{
    ReadItemList(element, list, [](Node &item, SCENE_RESOURCE_PARAM &p) {
        p.oid = AttrText(item, L"oid");
        Node res = item.child(L"resource");
        ReadHeaderList(res, p.resource);
    });
}

void xml_read_air_screen_list(Node &element, std::list<std::shared_ptr<NERK_AIR_SCREEN_MODE>> &list)
{
    ReadItemList(element, list, [](Node &item, std::shared_ptr<NERK_AIR_SCREEN_MODE> &m) {
        m = std::make_shared<NERK_AIR_SCREEN_MODE>();
        ReadText(item, L"sceneId", m->sceneId);
        ReadText(item, L"mode", m->mode);
        ReadText(item, L"wallid", m->wallid);
        ReadText(item, L"name", m->name);
        Node rect(item.element().child("wndrect"), item.version());
        if (rect)
            xml_read_rect(rect, m->wndrect);
    });
}

void xml_read_kvm_list(Node &element, std::list<std::shared_ptr<KVM>> &list)
{
    ReadItemList(element, list, [](Node &item, std::shared_ptr<KVM> &k) {
        k = std::make_shared<KVM>();
        k->wallid = AttrText(item, L"wallid");
        ReadText(item, L"signal", k->signal);
        ReadText(item, L"flag", k->flag);
        ReadAttrNum(item, L"handle", k->handle);
        ReadChildNum(item, L"mouse-type", k->mouseType);
        ReadChildNum(item, L"mouse-flag", k->mouseFlag);
        ReadChildNum(item, L"x", k->x);
        ReadChildNum(item, L"y", k->y);
        ReadChildNum(item, L"norCo", k->norCo);
        ReadChildNum(item, L"mouse-wheel", k->mouseWheel);
        ReadChildNum(item, L"key-type", k->keyType);
        ReadChildNum(item, L"key-code-type", k->keyCodeType);
        ReadChildNum(item, L"key-virtual-code", k->keyVirtualCode);
        ReadChildNum(item, L"key-scan-code", k->keyScanCode);
    });
}

void xml_read_user_data_list(Node &element, std::list<USER_CUSTOM_DATA> &list)
{
    ReadItemList(element, list, [](Node &item, USER_CUSTOM_DATA &d) {
        d.oid = AttrText(item, L"oid");
        Node data(item.element().child("data"), item.version());
        if (data)
            ReadEmbeddedXml(data, d.data);
    });
}

void xml_read_user_data_names(Node &element, std::list<std::unique_ptr<std::wstring>> &names)
{
    ReadItemList(element, names, [](Node &item, std::unique_ptr<std::wstring> &n) {
        n = std::make_unique<std::wstring>();
        ReadOwnText(item, *n);
    });
}

Node xml_read_user_data_table(Node &root, std::wstring &table, bool &match)
{
    Node t = root.child(L"table");
    table = AttrText(t, L"name");
    match = AttrStr2Bool(t, L"match");
    return t.child(L"record");
}

void xml_read_subcenter_list(Node &element, std::list<SUBCENTER_RESOURCE> &list)
{
    ReadItemList(element, list, [](Node &item, SUBCENTER_RESOURCE &s) {
        ReadText(item, L"name", s.name);
        s.type = AttrResourceType(item);
    });
}

void xml_read_version_status_request(Node &record, std::wstring &wallid, std::wstring &flag,
                                     std::list<DEVICE_OPTION_PARAM> &devices)
{
    ReadText(record, L"wallid", wallid);
    ReadText(record, L"flag", flag);
    Node device = record.child(L"device");
    ReadItemList(device, devices,
                 [](Node &item, DEVICE_OPTION_PARAM &d) { ::xml_read_device_option_param(item.element(), d); });
}

// ---------------------------------------------------------------- device, echo, preview lists

void xml_read_cube_query_list(Node &element, std::list<CUBE_QUERY_ENTRY> &list)
{
    ReadItemList(element, list, [](Node &item, CUBE_QUERY_ENTRY &e) {
        e.oid = AttrText(item, L"oid");
        Node lsp = item.child(L"lsp");
        xml_read_cube_position_list(lsp, e.lsp);
    });
}

void xml_read_echo_switch_list(Node &element, std::list<ECHO_SWITCH_ENTRY> &list)
{
    ReadItemList(element, list, [](Node &item, ECHO_SWITCH_ENTRY &e) {
        e.wallid = AttrText(item, L"wallid");
        ReadAttrFlag(item, L"Hd", e.Hd);
    });
}

void xml_read_online_status_list(Node &element, std::list<std::shared_ptr<DEVICE_ONLINE_STATUS>> &list)
{
    ReadItemList(element, list, [](Node &item, std::shared_ptr<DEVICE_ONLINE_STATUS> &s) {
        s = std::make_shared<DEVICE_ONLINE_STATUS>();
        s->oid = AttrText(item, L"oid");
        s->type = AttrResourceType(item);
        ReadChildBool(item, L"status", s->status);
    });
}

void xml_read_monitoring_list(Node &element, std::list<MONITORING_ENTRY> &list)
{
    ReadItemList(element, list, [](Node &item, MONITORING_ENTRY &e) {
        ReadText(item, L"oid", e.oid);
        Node device = item.child(L"device");
        ReadHeaderList(device, e.device);
    });
}

void xml_read_cube_loop_list(Node &element, std::list<WALL_CUBELOOP_ENTRY> &list)
{
    ReadItemList(element, list, [](Node &item, WALL_CUBELOOP_ENTRY &e) {
        e.oid = AttrText(item, L"oid");
        Node cube = item.child(L"cube");
        xml_read_cube_loop_items(cube, e.cube);
    });
}

void xml_read_matrix_switch_list(Node &element, std::list<MATRIX_SWITCH_ENTRY> &list)
{
    ReadItemList(element, list, [](Node &item, MATRIX_SWITCH_ENTRY &e) {
        e.oid = AttrText(item, L"oid");
        ReadChildNum(item, L"inport", e.inport);
        xml_read_uint_list(item, L"outport", e.outport);
    });
}

void xml_read_echo_start_list(Node &element, std::list<ECHO_START_ENTRY> &list)
{
    ReadItemList(element, list, [](Node &item, ECHO_START_ENTRY &e) {
        e.type = AttrResourceType(item);
        e.oid = AttrText(item, L"oid");
        ReadAttrFlag(item, L"high-resolution", e.highResolution);
    });
}

void xml_read_preview_list(Node &element, std::list<PREVIEW_ENTRY> &list)
{
    ReadItemList(element, list, [](Node &item, PREVIEW_ENTRY &e) {
        e.oid = AttrText(item, L"oid");
        e.groupid = AttrText(item, L"groupid");
        e.highResolution = AttrStr2Bool(item, L"high-resolution");
        ReadAttrFlag(item, L"monopolize", e.monopolize);
    });
}

// ---------------------------------------------------------------- sessions, central control

void xml_read_session_param(Node &r, SESSION_PARAM &p)
{
    p.devId = AttrText(r, L"devId");
    p.type = ChildTypeAttr(r);
    ReadAttrNum(r, L"remoteNum", p.remoteNum);
    p.sessionID = AttrText(r, L"sessionID");
    p.audioSignalID = AttrText(r, L"audioSignalID");
}

void xml_read_session_video_param(Node &r, SESSION_VIDEO_PARAM &p)
{
    p.devId = AttrText(r, L"devId");
    p.type = ChildTypeAttr(r);
    p.sessionID = AttrText(r, L"sessionID");
    ReadAttrNum(r, L"remoteNum", p.remoteNum);
    Node params = r.child(L"params");
    ReadItemList(params, p.params, [](Node &item, SIGNAL_PAIR &s) {
        s.remoteSigOID = AttrText(item, L"remoteSigOID");
        s.tvkSigOID = AttrText(item, L"tvkSigOID");
    });
}

namespace {
void ReadCentralItems(Node &record, std::wstring_view name, std::vector<CENTRAL_CTRL_ITEM> &items,
                      int (*convert)(const wchar_t *))
{
    Node list = record.child(name);
    ReadItemList(list, items, [convert](Node &item, CENTRAL_CTRL_ITEM &c) {
        c.oid = AttrText(item, L"oid");
        ReadAttrNum(item, L"channel", c.channel);
        c.name = AttrText(item, L"name");
        std::wstring action;
        ReadText(item, L"action", action);
        c.action = convert(action.c_str());
        ReadChildNum(item, L"value", c.value);
    });
}
} // namespace

void xml_read_central_ctrl_state(Node &r, CENTRAL_CTRL_STATE &s)
{
    ReadText(r, L"oid", s.oid);
    // Screens have no action table of their own: they use the lights'.
    ReadCentralItems(r, L"screen", s.screen, Str2CentralControlLightCommAction);
    ReadCentralItems(r, L"light", s.light, Str2CentralControlLightCommAction);
    ReadCentralItems(r, L"volume", s.volume, Str2CentralControlVolumeAction);
    ReadCentralItems(r, L"AC", s.AC, Str2CentralControlAcAction);
    ReadCentralItems(r, L"curtain", s.curtain, Str2CentralControlCurtainAction);
}

} // namespace svc
