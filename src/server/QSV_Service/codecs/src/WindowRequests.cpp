// Readers of the window, mode, channel and split-screen requests.
#include <QSV_ServiceCodecs/WindowRequests.h>

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceXml.h>

namespace svc {

ENUM_CHANNEL_XML_PROPERTY_PARAM::~ENUM_CHANNEL_XML_PROPERTY_PARAM() = default;

namespace {

// Reads a handle attribute into a signed record field: same bits, unsigned rules.
void ReadHandleAttr(const Node &item, int32_t &handle)
{
    uint32_t h = static_cast<uint32_t>(handle);
    ReadAttrNum(item, L"handle", h);
    handle = static_cast<int32_t>(h);
}

int ChildEnum(Node &node, std::wstring_view name, int (*convert)(const wchar_t *))
{
    // The conversion runs also when the element is missing: its fallback, 0.
    std::wstring text;
    ReadText(node, name, text);
    return convert(text.c_str());
}

} // namespace

// ---------------------------------------------------------------- window entries

void xml_read_rect(Node &e, TVK_RECT &r)
{
    ReadChildNum(e, L"left", r.left);
    ReadChildNum(e, L"top", r.top);
    ReadChildNum(e, L"width", r.width);
    ReadChildNum(e, L"height", r.height);
}

void xml_read_move_wnd_param(Node &item, INNER_MOVE_WND_PARAM &p)
{
    ReadHandleAttr(item, p.handle);
    p.groupid = AttrText(item, L"groupid");
    xml_read_rect(item, p.rect);
}

void xml_read_move_wnd_items(Node &element, std::list<INNER_MOVE_WND_PARAM> &list)
{
    ReadItemList(element, list, xml_read_move_wnd_param);
}

void xml_read_replaced_wnd_param(Node &item, INNER_REPLACED_WND_PARAM &p)
{
    // The shared window codec reads the form; the handle follows the wire's
    // unsigned rule.
    const int32_t before = p.handle;
    xml_read_replace_param(item.element(), p);
    p.handle = before;
    ReadHandleAttr(item, p.handle);
}

void xml_read_replaced_wnd_items(Node &element, std::list<INNER_REPLACED_WND_PARAM> &list)
{
    ReadItemList(element, list, xml_read_replaced_wnd_param);
}

void xml_read_wnd_polling_items(Node &element, std::list<INNER_SET_WND_POLLING_PARAM> &list)
{
    ReadItemList(element, list, [](Node &item, INNER_SET_WND_POLLING_PARAM &p) {
        ReadAttrNum(item, L"handle", p.handle);
        ReadChildBool(item, L"enable-pause", p.enablePause);
        ReadChildBool(item, L"polling-stop", p.pollingStop);
        xml_read_polling_info(item.element().child("pollingWndInfo"), p.pollingWndInfo);
    });
}

void xml_read_wnd_style_items(Node &element, std::list<WND_STYLE_ENTRY> &list)
{
    ReadItemList(element, list, [](Node &item, WND_STYLE_ENTRY &s) {
        ReadAttrNum(item, L"handle", s.handle);
        ReadAttrNum(item, L"style", s.style);
        ReadAttrNum(item, L"mask", s.mask);
    });
}

void xml_read_cube_loop_items(Node &element, std::list<CUBELOOP_PTR> &list)
{
    ReadItemList(element, list, [](Node &item, CUBELOOP_PTR &c) {
        c = std::make_shared<CUBELOOP>();
        c->oid = AttrText(item, L"oid");
        ReadAttrNum(item, L"loop", c->loop);
        ReadAttrNum(item, L"channel", c->channel);
    });
}

// ---------------------------------------------------------------- preview, PTZ, processors

void xml_read_close_wnd_param(Node &element, CLOSE_WND_PARAM &p) { xml_read_close_param(element.element(), p); }

void xml_read_ptz_control_param(Node &e, PTZ_CONTROL_PARAM &p)
{
    p.action = ChildEnum(e, L"action", Str2PTZControlAction);
    ReadChildNum(e, L"handle", p.handle);
    ReadChildNum(e, L"speed", p.speed);
    ReadChildNum(e, L"index", p.index);
    ReadChildBool(e, L"stop", p.stop);
    ReadText(e, L"id", p.id);
    p.output = ChildEnum(e, L"output", Str2SignalOutput);
}

void xml_read_switch_proc_list(Node &element, std::list<SWITCH_PROC_PARAM> &list)
{
    ReadItemList(element, list, [](Node &item, SWITCH_PROC_PARAM &p) {
        ReadText(item, L"handle", p.handle);
        ReadText(item, L"wallMainMode", p.wallMainMode);
        ReadText(item, L"wallBakMode", p.wallBakMode);
        p.action = ChildEnum(item, L"action", Str2SwitchProAction);
    });
}

void xml_read_wall_status_query(Node &element, std::list<std::wstring> &walls)
{
    ReadItemList(element, walls, [](Node &item, std::wstring &wall) { ReadText(item, L"handle", wall); });
}

void xml_read_proc_power_list(Node &element, std::list<PROC_POWER_PARAM> &list)
{
    ReadItemList(element, list, [](Node &item, PROC_POWER_PARAM &p) {
        p.oid = AttrText(item, L"oid");
        p.model = AttrText(item, L"model");
        p.action = ChildEnum(item, L"action", str2ControlProcPowerAction);
    });
}

void xml_read_device_base_list(Node &element, std::list<std::shared_ptr<BASE_DEVICE_RESOURCE>> &list)
{
    ReadItemList(element, list, [](Node &item, std::shared_ptr<BASE_DEVICE_RESOURCE> &d) {
        d = std::make_shared<BASE_DEVICE_RESOURCE>();
        xml_read_resource_base(item.element(), *d);
        ReadText(item, L"model", d->model);
        ReadText(item, L"disp-model", d->dispModel);
        ReadText(item, L"ctrlstring", d->ctrlstring);
    });
}

void xml_read_online_status_query(Node &record, TVK_RESOURCE_LIST &list)
{
    Node param(record.element().child("param"), record.version());
    ReadItemList(param, list, [](Node &item, TVK_RESOURCE_PTR &r) {
        r = std::make_shared<TVK_RESOURCE>();
        xml_read_resource_base(item.element(), *r);
    });
}

// ---------------------------------------------------------------- channel and device references

void xml_read_channel_param(Node &e, ENUM_CHANNEL_XML_PROPERTY_PARAM &p)
{
    p.oid = AttrText(e, L"oid");
    p.type = AttrResourceType(e);
    ReadAttrNum(e, L"channel", p.channel);
    ReadAttrNum(e, L"handle", p.handle);
}

void xml_read_channel_param_list(Node &record, std::list<std::unique_ptr<ENUM_CHANNEL_XML_PROPERTY_PARAM>> &list)
{
    Node device = record.child(L"device");
    ReadItemList(device, list, [](Node &item, std::unique_ptr<ENUM_CHANNEL_XML_PROPERTY_PARAM> &p) {
        p = std::make_unique<ENUM_CHANNEL_XML_PROPERTY_PARAM>();
        xml_read_channel_param(item, *p);
    });
}

void xml_read_device_ref(Node &record, std::wstring &oid, int32_t &type, std::wstring &ip)
{
    Node device = record.child(L"device");
    oid = AttrText(device, L"oid");
    type = AttrResourceType(device);
    ip = AttrText(device, L"ip");
}

void xml_read_uint_list(Node &parent, std::wstring_view name, std::list<uint32_t> &list)
{
    ReadChildItemList(parent, name, list, [](Node &item, uint32_t &v) {
        v = 0;
        ReadOwnNum(item, v);
    });
}

void xml_read_seat_id_list(Node &record, std::list<int32_t> &list)
{
    ReadChildItemList(record, L"Seat_Id_param", list, [](Node &item, int32_t &v) {
        v = 0;
        ReadOwnNum(item, v);
    });
}

void xml_read_inter_signal(Node &item, TYPED_RESOURCE_LIST &list)
{
    Node inter = item.child(L"InterSignal");
    xml_read_tresource_list(inter.element(), list);
}

// ---------------------------------------------------------------- window and mode request lists

void xml_read_move_wnd_list(Node &element, std::list<WALL_MOVE_WND_ENTRY> &list)
{
    ReadItemList(element, list, [](Node &item, WALL_MOVE_WND_ENTRY &e) {
        e.oid = AttrText(item, L"oid");
        auto windows = std::make_shared<std::list<INNER_MOVE_WND_PARAM>>();
        Node w = item.child(L"window");
        xml_read_move_wnd_items(w, *windows);
        e.window = std::move(windows);
    });
}

void xml_read_replaced_wnd_list(Node &element, std::list<WALL_REPLACE_WND_ENTRY> &list)
{
    ReadItemList(element, list, [](Node &item, WALL_REPLACE_WND_ENTRY &e) {
        e.oid = AttrText(item, L"oid");
        auto windows = std::make_shared<std::list<INNER_REPLACED_WND_PARAM>>();
        Node w = item.child(L"window");
        xml_read_replaced_wnd_items(w, *windows);
        e.window = std::move(windows);
    });
}

void xml_read_wnd_polling_list(Node &element, std::list<WALL_POLLING_WND_ENTRY> &list)
{
    ReadItemList(element, list, [](Node &item, WALL_POLLING_WND_ENTRY &e) {
        e.oid = AttrText(item, L"oid");
        auto windows = std::make_shared<std::list<INNER_SET_WND_POLLING_PARAM>>();
        Node w = item.child(L"window");
        xml_read_wnd_polling_items(w, *windows);
        e.window = std::move(windows);
    });
}

void xml_read_close_wnd_list(Node &element, std::list<CLOSE_WND_PARAM> &list)
{
    ReadItemList(element, list, xml_read_close_wnd_param);
}

void xml_read_enum_wnd_param(Node &item, EnumWndParam &p)
{
    p.oid = AttrText(item, L"oid");
    p.fullspath = AttrStr2Bool(item, L"fullspath");
    ReadAttrNum(item, L"WallDesktopmode", p.WallDesktopmode);
    p.InterSignal = AttrStr2Bool(item, L"InterSignal");
}

void xml_read_enum_wnd_list(Node &element, std::list<EnumWndParam> &list)
{
    ReadItemList(element, list, xml_read_enum_wnd_param);
}

void xml_read_spathroad_query_list(Node &element, std::list<QUERY_WINDOW_SPATHROAD_PARAM> &list)
{
    ReadItemList(element, list, [](Node &item, QUERY_WINDOW_SPATHROAD_PARAM &q) {
        q.oid = AttrText(item, L"oid");
        xml_read_uint_list(item, L"window", q.window);
    });
}

void xml_read_apply_mode2_list(Node &element, std::list<MODE_APPLY_ENTRY> &list)
{
    ReadItemList(element, list, [](Node &item, MODE_APPLY_ENTRY &m) {
        m.modeid = AttrText(item, L"modeid");
        m.type = AttrResourceType(item);
        m.wallid = AttrText(item, L"wallid");
        m.newWallid = AttrText(item, L"new-wallid");
        m.groupid = AttrText(item, L"groupid");
        m.enableOsd = AttrText(item, L"enable-osd");
    });
}

MODE_RESOURCE_PTR xml_read_mode(Node &element)
{
    TVK_RESOURCE_PTR r = xml_read_resource_record(element.element(), true, RT_MODE);
    MODE_RESOURCE_PTR mode = std::dynamic_pointer_cast<MODE_RESOURCE>(r);
    return mode ? mode : std::make_shared<MODE_RESOURCE>();
}

void xml_read_mode_list(Node &element, std::list<MODE_RESOURCE_PTR> &list)
{
    ReadItemList(element, list, [](Node &item, MODE_RESOURCE_PTR &m) { m = xml_read_mode(item); });
}

void xml_read_string_pair_list(Node &element, std::list<STRING_PAIR> &list)
{
    ReadItemList(element, list, [](Node &item, STRING_PAIR &p) {
        ReadText(item, L"first", p.first);
        ReadText(item, L"second", p.second);
    });
}

void xml_read_mode_pair_list(Node &element, std::list<MODE_TEXT_PAIR> &list)
{
    ReadItemList(element, list, [](Node &item, MODE_TEXT_PAIR &p) {
        Node first = item.child(L"first");
        p.first = xml_read_mode(first);
        ReadText(item, L"second", p.second);
    });
}

void xml_read_mirror_switch_list(Node &element, std::list<MIRROR_SWITCH> &list)
{
    ReadItemList(element, list, [](Node &item, MIRROR_SWITCH &m) {
        m.oid = AttrText(item, L"oid");
        m.wallid = AttrText(item, L"wallid");
        ReadAttrFlag(item, L"enable", m.enable);
    });
}

void xml_read_wnd_style_list(Node &element, std::list<WALL_STYLE_ENTRY> &list)
{
    ReadItemList(element, list, [](Node &item, WALL_STYLE_ENTRY &w) {
        w.wallid = AttrText(item, L"wallid");
        Node style = item.child(L"style");
        xml_read_wnd_style_items(style, w.style);
    });
}

void xml_read_inter_create_list(Node &element, std::list<INTER_CREATE_WND_PARAM> &list)
{
    // The wall-level creation record is the shared codec's; both readers size
    // their lists from the same "item" children, so the entries pair up.
    WALL_WND_CREATE_LIST creates;
    xml_read_wall_wnd_create_list(element.element(), creates);
    ReadItemList(element, list,
                 [](Node &item, INTER_CREATE_WND_PARAM &p) { xml_read_inter_signal(item, p.InterSignal); });
    auto c = creates.begin();
    for (auto it = list.begin(); it != list.end() && c != creates.end(); ++it, ++c)
        it->create = std::move(*c);
}

void xml_read_inter_replace_list(Node &element, std::list<INTER_REPLACE_WND_PARAM> &list)
{
    ReadItemList(element, list, [](Node &item, INTER_REPLACE_WND_PARAM &p) {
        p.oid = AttrText(item, L"oid");
        Node w = item.child(L"window");
        xml_read_replaced_wnd_items(w, p.window);
        xml_read_inter_signal(item, p.InterSignal);
    });
}

void xml_read_inter_mode_list(Node &element, std::list<INTER_MODE_RESOURCE> &list)
{
    ReadItemList(element, list, [](Node &item, INTER_MODE_RESOURCE &p) {
        p.mode = xml_read_mode(item);
        xml_read_inter_signal(item, p.InterSignal);
    });
}

// ---------------------------------------------------------------- split screen

void xml_read_split_screen_areas(Node &list, std::list<TVK_RECT> &areas)
{
    ReadItemList(list, areas, [](Node &item, TVK_RECT &r) {
        Node area(item.element().child("splitScreenArea"), item.version());
        if (area)
            xml_read_rect(area, r);
    });
}

void xml_read_split_screen_info(Node &record, std::unique_ptr<BASE_SPLITSCREEN_INFOR> &out)
{
    out = std::make_unique<BASE_SPLITSCREEN_INFOR>();
    BASE_SPLITSCREEN_INFOR &s = *out;
    ReadText(record, L"wallid", s.wallid);
    ReadText(record, L"splitScreenID", s.splitScreenID);
    ReadChildNum(record, L"topHeightDisable", s.topHeightDisable);
    ReadChildNum(record, L"leftWidthDisable", s.leftWidthDisable);
    ReadChildNum(record, L"rightWidthDisable", s.rightWidthDisable);
    Node list(record.element().child("list"), record.version());
    if (list)
        xml_read_split_screen_areas(list, s.areas);
}

} // namespace svc
