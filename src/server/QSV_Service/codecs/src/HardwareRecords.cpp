// Hardware records and the list levels of the status and hardware answers.
#include <QSV_ServiceCodecs/HardwareRecords.h>

#include <QSV_ResourceRecords/MessageRecords.h>

#include <QSV_ResourceRecords/ResourceXml.h>

namespace svc {

HARDWAREINFO::~HARDWAREINFO() = default;

namespace {

// Display outputs as the resource codec writes a processor's: attributes
// "ip", "slot", "channel" and the child "cube" with "x" and "y".
void WriteDisplays(Node &parent, const std::list<DISPLAY_OUTPUT> &displays)
{
    WriteItemList(parent, L"display", displays, [](Node &item, const DISPLAY_OUTPUT &d) {
        WriteAttrText(item, L"ip", d.ip);
        WriteAttrUInt(item, L"slot", d.slot);
        WriteAttrUInt(item, L"channel", d.channel);
        Node cube = item.child(L"cube");
        WriteAttrUInt(cube, L"x", d.cube.x);
        WriteAttrUInt(cube, L"y", d.cube.y);
    });
}

} // namespace

// ---------------------------------------------------------------- hardware

void xml_write_hardware_ports(Node &item, const HARDWAREINFO &info, bool withStatus)
{
    if (withStatus)
        WriteAttrUInt(item, L"status", info.status);
    pugi::xml_node e = item.element();
    xml_write_inport_list(e, "inport", info.inports);
    // The hardware answer carries the port form and its output count; the
    // upstream links of the resource form are not part of it.
    for (pugi::xml_node port = e.child("inport").child("item"); port; port = port.next_sibling("item"))
        while (pugi::xml_node hw = port.child("headwater"))
            port.remove_child(hw);
    xml_write_outport_list(e, "outport", info.outports);
}

void xml_write_processor_hardware(Node &item, const WALL_PROCESSOR_HARDWAREINFO &p)
{
    WriteUInt(item, L"unitwidth", p.unitwidth);
    WriteUInt(item, L"unitheight", p.unitheight);
    WriteText(item, L"softversion", p.softversion);
    WriteText(item, L"commversion", p.commversion);
    xml_write_hardware_ports(item, p, false);
    WriteDisplays(item, p.displays);
    WriteItemList(item, L"collect", p.collect, [](Node &c, const std::wstring &ip) { WriteAttrText(c, L"ip", ip); });
}

void xml_write_cube_hardware(Node &item, const CUBE_HARDWAREINFO &c)
{
    WriteAttrUInt(item, L"x", c.x);
    WriteAttrUInt(item, L"y", c.y);
    WriteText(item, L"engine", c.engine);
    WriteText(item, L"mcu", c.mcu);
    WriteText(item, L"fpga", c.fpga);
    WriteText(item, L"flash", c.flash);
    xml_write_hardware_ports(item, c, true);
    xml_write_outport_list(item.element(), "wndchannel", c.wndchannel);
    xml_write_outport_list(item.element(), "signalchannel", c.signalchannel);
}

void xml_write_cube_hardware_list(Node &list, const std::list<WALL_CUBE_HARDWAREINFO> &walls)
{
    WriteItemsInto(list, walls, [](Node &item, const WALL_CUBE_HARDWAREINFO &w) {
        WriteAttrText(item, L"wallid", w.wallid);
        WriteAttrUInt(item, L"status", w.status);
        WriteItemList(item, L"lsp", w.lsp, xml_write_cube_hardware);
    });
}

void xml_read_cube_position_list(Node &lsp, std::list<TVK_POINT> &positions)
{
    ReadItemList(lsp, positions, [](Node &item, TVK_POINT &p) {
        ReadAttrNum(item, L"x", p.x);
        ReadAttrNum(item, L"y", p.y);
    });
}

// ---------------------------------------------------------------- status lists

void xml_write_proc_state_list(Node &record, const std::list<PROC_STATE> &list)
{
    WriteItemsInto(record, list,
                   [](Node &item, const PROC_STATE &s) { WriteAttrInt(item, L"ProcState", s.ProcState); });
}

void xml_write_wall_info_list(Node &record, const std::list<QUERY_WALL_INFO> &list)
{
    WriteItemsInto(record, list, [](Node &item, const QUERY_WALL_INFO &w) {
        WriteBool(item, L"bMainWall", w.bMainWall);
        WriteBool(item, L"enable", w.enable);
    });
}

void xml_write_switch_pro_list(Node &record, const std::list<SWITCHPRO_INFO> &list)
{
    WriteItemsInto(record, list,
                   [](Node &item, const SWITCHPRO_INFO &s) { WriteInt(item, L"walldiscolor", s.walldiscolor); });
}

void xml_write_search_device_result(Node &item, const SCP_SEARCHDEVICE_RESULT &r)
{
    Node device = item.child(L"deviceInfo");
    WriteInt(device, L"type", r.type);
    // Each identity in an "id" child, as the pushed "device found" message
    // writes it and the client reads it.
    Node id = device.child(L"deviceid");
    Node sender = id.child(L"sender");
    WriteText(sender, L"id", r.senderId);
    Node recvcard = id.child(L"recvcard");
    WriteUInt(recvcard, L"id", r.recvcardId);
    Node mfcard = id.child(L"mfcard");
    WriteText(mfcard, L"id", r.mfcardId);
    Node net = item.child(L"networkInfo");
    WriteText(net, L"mac", r.mac);
    WriteText(net, L"ip", r.ip);
    WriteText(net, L"mask", r.mask);
    WriteText(net, L"gateway", r.gateway);
}

void xml_write_search_device_list(Node &record, const std::list<SCP_SEARCHDEVICE_RESULT> &list)
{
    WriteItemsInto(record, list, xml_write_search_device_result);
}

void xml_write_preview_url_list(Node &record, const std::list<PREVIEW_URL> &list)
{
    WriteItemsInto(record, list, [](Node &item, const PREVIEW_URL &p) {
        WriteAttrText(item, L"oid", p.oid);
        WriteAttrUInt(item, L"handle", p.handle);
        WriteAttrText(item, L"groupid", p.groupid);
        WriteText(item, L"rtsp-url", p.rtspUrl);
    });
}

void xml_write_echo_info_list(Node &record, const std::list<ECHO_INFO> &list)
{
    WriteItemsInto(record, list, xml_write_echo_info);
}

void xml_write_pro_online_sys_list(Node &record, const std::list<PRO_ONLINESYS> &list)
{
    WriteItemsInto(record, list, xml_write_pro_online_sys);
}

void xml_write_wall_loop(Node &record, const WALLLOOP &loop)
{
    WriteAttrText(record, L"oid", loop.oid);
    xml_write_wall_loop_items(record, L"cube", loop.cube);
}

void xml_write_box_info_list(Node &record, const std::list<TConnection::TS_BOX_INFO> &boxes)
{
    WriteItemsInto(record, boxes, xml_write_box_info);
}

void xml_write_workspace_info_list(Node &record, const std::list<TConnection::TS_WORKSPACE_INFO> &spaces)
{
    WriteItemsInto(record, spaces, xml_write_workspace_info);
}

void xml_write_processor_hardware_list(Node &record,
                                       const std::shared_ptr<std::list<WALL_PROCESSOR_HARDWAREINFO>> &list)
{
    if (!list)
        return;
    WriteItemsInto(record, *list, [](Node &item, const WALL_PROCESSOR_HARDWAREINFO &p) {
        WriteAttrText(item, L"oid", p.oid);
        WriteAttrUInt(item, L"status", p.status);
        xml_write_processor_hardware(item, p);
    });
}

void xml_write_cube_hardware_record(Node &record, const std::shared_ptr<std::list<WALL_CUBE_HARDWAREINFO>> &list)
{
    if (list)
        xml_write_cube_hardware_list(record, *list);
}

} // namespace svc
