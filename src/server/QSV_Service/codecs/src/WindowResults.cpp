// Writers of the window and wall result items.
#include <QSV_ServiceCodecs/WindowResults.h>

#include <QSV_ServiceCodecs/OptionRecords.h>

#include <QSV_ResourceRecords/ResourceXml.h>

namespace svc {

namespace {

void WritePointChildren(Node &parent, std::wstring_view name, const TVK_POINT &p)
{
    Node point = parent.child(name);
    WriteUInt(point, L"x", p.x);
    WriteUInt(point, L"y", p.y);
}

void WriteDisplayChannels(Node &parent, std::wstring_view name, const std::list<PRO_DISPLAY_CHANNEL> &list)
{
    WriteItemList(parent, name, list, [](Node &item, const PRO_DISPLAY_CHANNEL &d) {
        WriteAttrText(item, L"processor", d.processor);
        WriteAttrText(item, L"display", d.display);
        WriteAttrUInt(item, L"row", d.row);
        WriteAttrUInt(item, L"column", d.column);
        WriteAttrUInt(item, L"channel", d.channel);
    });
}

void WriteIndexStatus(Node &item, const WndOpresultIndex &r)
{
    if (r.index != 0)
        WriteAttrUInt(item, L"index", r.index);
    WriteAttrUInt(item, L"handle", r.handle);
    WriteAttrUInt(item, L"status", r.status);
}

} // namespace

void xml_write_echo_info(Node &item, const ECHO_INFO &e)
{
    WriteText(item, L"wallid", e.wallid);
    WriteUInt(item, L"row", e.row);
    WriteUInt(item, L"column", e.column);
    WriteUInt(item, L"unitwidth", e.unitwidth);
    WriteUInt(item, L"unitheight", e.unitheight);
    WriteText(item, L"echoserver", e.echoserver);
    WriteItemList(item, L"list", e.list, [](Node &s, const ECHO_STREAM &stream) {
        WritePointChildren(s, L"beginindex", stream.beginindex);
        WritePointChildren(s, L"endindex", stream.endindex);
        WriteText(s, L"rtsp-url", stream.rtspUrl);
    });
}

void xml_write_wall_loop_items(Node &parent, std::wstring_view name, const std::list<CUBELOOP> &cube)
{
    WriteItemList(parent, name, cube, [](Node &item, const CUBELOOP &c) {
        WriteAttrText(item, L"oid", c.oid);
        WriteAttrUInt(item, L"loop", c.loop);
        WriteAttrUInt(item, L"channel", c.channel);
    });
}

void xml_write_pro_online_sys(Node &item, const PRO_ONLINESYS &s)
{
    WriteAttrText(item, L"sysid", s.sysid);
    WriteAttrText(item, L"protocolVer", s.protocolVer);
    WriteAttrText(item, L"name", s.name);
    WriteAttrUInt(item, L"row", s.row);
    WriteAttrUInt(item, L"column", s.column);
    WriteAttrUInt(item, L"width", s.width);
    WriteAttrUInt(item, L"height", s.height);
    WriteDisplayChannels(item, L"display", s.display);
    WriteDisplayChannels(item, L"displaybackup", s.displaybackup);
}

void xml_write_wall_window_spathroad(Node &item, const WALL_WINDOW_SPATHROAD &r)
{
    WriteAttrText(item, L"oid", r.oid);
    WriteAttrUInt(item, L"status", r.status);
    WriteItemList(item, L"window", r.window, [](Node &w, const WINDOW_SPATHROAD &win) {
        WriteAttrUInt(w, L"handle", win.handle);
        WriteAttrUInt(w, L"status", win.status);
        Node road = w.child(L"spathroad");
        xml_write_spathroad(road.element(), win.spathroad);
    });
}

void xml_write_wall_window_spathroad_list(Node &record, const std::list<WALL_WINDOW_SPATHROAD> &list)
{
    WriteItemsInto(record, list, xml_write_wall_window_spathroad);
}

void xml_write_enum_wnd_param_list(Node &record, const std::list<EnumWndParam> &list)
{
    WriteItemsInto(record, list, [](Node &item, const EnumWndParam &p) {
        WriteAttrText(item, L"oid", p.oid);
        WriteAttrBool(item, L"fullspath", p.fullspath);
        WriteAttrBool(item, L"InterSignal", p.InterSignal);
        WriteAttrUInt(item, L"WallDesktopmode", p.WallDesktopmode);
    });
}

void xml_write_wall_opresult(Node &item, const WALL_WND_OPRESULT<WndOpResult> &r)
{
    WriteAttrText(item, L"oid", r.oid);
    WriteAttrUInt(item, L"status", r.status);
    WriteItemList(item, L"window", r.window, [](Node &w, const WndOpResult &op) {
        WriteAttrUInt(w, L"handle", op.handle);
        WriteAttrUInt(w, L"status", op.status);
    });
}

void xml_write_wall_opresult(Node &item, const WALL_WND_OPRESULT<WndOpresultIndex> &r)
{
    WriteAttrText(item, L"oid", r.oid);
    WriteAttrUInt(item, L"status", r.status);
    WriteItemList(item, L"window", r.window, WriteIndexStatus);
}

void xml_write_wall_opresult(Node &item, const WALL_WND_OPRESULT<WndOpResultTreePtr> &r)
{
    WriteAttrText(item, L"oid", r.oid);
    WriteAttrUInt(item, L"status", r.status);
    WriteItemList(item, L"window", r.window, [](Node &w, const WndOpResultTreePtr &tree) {
        if (!tree)
            return;
        WriteIndexStatus(w, *tree);
        if (tree->window)
            xml_write_base_window(w.element(), *tree->window);
        xml_write_opstat_list(w.element(), "statustree", tree->statustree);
    });
}

void xml_write_enum_wnd_list(Node &record, const std::list<std::unique_ptr<ENUM_WND_LIST>> &list)
{
    WriteItemsInto(record, list, [](Node &item, const std::unique_ptr<ENUM_WND_LIST> &l) {
        if (!l)
            return;
        WriteAttrText(item, L"oid", l->oid);
        WriteItemList(item, L"window", l->window,
                      [](Node &w, const TVK_WINDOW &win) { xml_write_window(w.element(), win); });
    });
}

void xml_write_spathroad_query_list(Node &record, const std::list<QUERY_WINDOW_SPATHROAD_PARAM> &list)
{
    WriteItemsInto(record, list, [](Node &item, const QUERY_WINDOW_SPATHROAD_PARAM &q) {
        WriteAttrText(item, L"oid", q.oid);
        xml_write_uint_list(item, L"window", q.window);
    });
}

} // namespace svc
