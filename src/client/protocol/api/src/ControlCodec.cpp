// The request and answer forms of the preview-closing and echo records,
// shared by the client's exports and by a master's inter-system link.
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/WindowApi.h>

#include "Values_p.h"

#include <QSV_ResourceRecords/ResourceXml.h>

using namespace plexa::protocol;
using namespace plexa::protocol::api;

void xml_write_close_wnd_param(pugi::xml_node rec, const CLOSE_WND_PARAM &p)
{
    AttrText(rec, "oid", p.oid);
    XNode window = Child(rec, "window");
    for (std::uint32_t h : p.window)
        window.append_child("item").append_child(pugi::node_pcdata).set_value(std::to_string(h).c_str());
    xml_write_string_set(rec, "group", p.group);
    xml_write_string_set(rec, "mode", p.mode);
    xml_write_string_set(rec, "signal", p.signal);
    WriteUnsigned(rec, "WallDesktopmode", p.WallDesktopmode);
    WriteBoolText(rec, "close_wnd_by_group_prefix", p.closeWndByGroupPrefix);
    WriteBoolText(rec, "force", p.force);
    WriteText(rec, "subWindowType", p.subWindowType);
}

namespace plexa::protocol::api {

void xml_write_echo_start_item(pugi::xml_node item, int type, const std::wstring &oid, bool highResolution)
{
    AttrType(item, type);
    AttrText(item, "oid", oid);
    AttrBool(item, "high-resolution", highResolution);
}

void xml_read_echo_info(pugi::xml_node item, ECHO_INFO &e)
{
    e.wallid = ReadText(item, "wallid");
    ReadU32(item, "row", e.row);
    ReadU32(item, "column", e.column);
    ReadU32(item, "unitwidth", e.unitwidth);
    ReadU32(item, "unitheight", e.unitheight);
    e.echoserver = ReadText(item, "echoserver");
    ReadItems(item.child("list"), e.list, [](XNode a, ECHO_STREAM &area) {
        ReadAttrU32(a.child("beginindex"), "x", area.beginindex.x);
        ReadAttrU32(a.child("beginindex"), "y", area.beginindex.y);
        ReadAttrU32(a.child("endindex"), "x", area.endindex.x);
        ReadAttrU32(a.child("endindex"), "y", area.endindex.y);
        area.rtspUrl = ReadText(a, "rtsp-url");
    });
}

} // namespace plexa::protocol::api
