// Response and user-log items of the window and wall commands: echo
// information, wall loops, online processor systems, signal roads, the
// per-wall results of window operations (index, plain and tree forms), the
// window enumeration and the road query's user-log entry.
#pragma once

#include <QSV_ServiceCodecs/CodecCore.h>
#include <QSV_ServiceCodecs/WindowRequests.h>

#include <QSV_ResourceRecords/WindowRecords.h>

#include <list>
#include <memory>
#include <string>

namespace svc {

// The echo records are the records library's (WindowRecords.h).
using ECHO_STREAM = ::ECHO_STREAM;
using ECHO_INFO = ::ECHO_INFO;

struct WALLLOOP {
    std::wstring oid;
    std::list<CUBELOOP> cube;
};

// The online-system records are the records library's (WindowRecords.h).
using PRO_DISPLAY_CHANNEL = ::PRO_DISPLAY_CHANNEL;
using PRO_ONLINESYS = ::PRO_ONLINESYS;

struct WINDOW_SPATHROAD {
    uint32_t handle = 0;
    uint64_t status = 0;
    std::list<WND_SPATH_NODE> spathroad;
};

struct WALL_WINDOW_SPATHROAD {
    std::wstring oid;
    uint64_t status = 0;
    std::list<WINDOW_SPATHROAD> window;
};

// Per-wall result of a window operation (the master's response form); a
// failed window sets its wall's status to {1, 0x10001}.
template <class T> struct WALL_WND_OPRESULT {
    std::wstring oid;
    uint64_t status = 0;
    std::list<T> window;
};

struct ENUM_WND_LIST {
    std::wstring oid;
    std::list<TVK_WINDOW> window;
};

PLEXA_API void xml_write_echo_info(Node &item, const ECHO_INFO &info);
PLEXA_API void xml_write_wall_loop_items(Node &parent, std::wstring_view name, const std::list<CUBELOOP> &cube);
PLEXA_API void xml_write_pro_online_sys(Node &item, const PRO_ONLINESYS &sys);
PLEXA_API void xml_write_wall_window_spathroad(Node &item, const WALL_WINDOW_SPATHROAD &road);
PLEXA_API void xml_write_wall_window_spathroad_list(Node &record, const std::list<WALL_WINDOW_SPATHROAD> &list);
PLEXA_API void xml_write_enum_wnd_param_list(Node &record, const std::list<EnumWndParam> &list);

// One wall: "oid", "status", "window" items.
PLEXA_API void xml_write_wall_opresult(Node &item, const WALL_WND_OPRESULT<WndOpResult> &r);
PLEXA_API void xml_write_wall_opresult(Node &item, const WALL_WND_OPRESULT<WndOpresultIndex> &r);
PLEXA_API void xml_write_wall_opresult(Node &item, const WALL_WND_OPRESULT<WndOpResultTreePtr> &r);
template <class T> void xml_write_wall_opresult_list(Node &record, const std::list<WALL_WND_OPRESULT<T>> &list)
{
    WriteItemsInto(record, list, [](Node &item, const WALL_WND_OPRESULT<T> &r) { xml_write_wall_opresult(item, r); });
}
// A wall's part of a window answer or user-log record inside "record" (found
// by argument-dependent lookup when a CmdResultDetail or TUSERLOG of it is
// written: the handlers' records and the wall engine's own log records).
template <class T> void xml_write_record_value(pugi::xml_node e, const WALL_WND_OPRESULT<T> &r)
{
    Node n(e, 1);
    xml_write_wall_opresult(n, r);
}
PLEXA_API void xml_write_enum_wnd_list(Node &record, const std::list<std::unique_ptr<ENUM_WND_LIST>> &list);
PLEXA_API void xml_write_spathroad_query_list(Node &record, const std::list<QUERY_WINDOW_SPATHROAD_PARAM> &list);

} // namespace svc
