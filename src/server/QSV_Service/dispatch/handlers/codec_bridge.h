// Writers that let the shared response records (CmdResultDetail, TUSERLOG)
// write the master's own result records: each forwards the "record" element
// to the codec writer of its type. Found by argument-dependent lookup when a
// response of that type is written.
#pragma once

#include <QSV_ServiceCodecs/OptionRecords.h>
#include <QSV_ServiceCodecs/ServerRecords.h>
#include <QSV_ServiceCodecs/WindowResults.h>
#include <QSV_ResourceMgr/ResourceMgr.h>
#include <QSV_ResourceRecords/ResourceXml.h>

#include <pugixml.hpp>

#include <charconv>
#include <string_view>

namespace svc {

// A wall's part of a window answer: WindowResults.h.

inline void xml_write_record_value(pugi::xml_node e, const PLEXA_RELATED_INFO &v)
{
    Node n(e, 1);
    xml_write_related_info(n, v);
}

// The same record written element by element: the version query is the
// request clients send most (every reconnect, every health check), and its
// answer streamed straight into the frame builds no scratch tree. The text
// is the tree writer's (the tests compare both).
inline void xml_write_record_value(rr::Out e, const PLEXA_RELATED_INFO &v)
{
    auto text = [&](const char *name, const std::wstring &value) { e.append_child(name).Text(value); };
    auto number = [&](const char *name, auto value) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        e.append_child(name).Text(std::string_view(digits, static_cast<size_t>(end - digits)));
    };
    text("version", v.version);
    text("ecn", v.ecn);
    text("softversion", v.softversion);
    text("name", v.name);
    number("MasterMsgPort", v.MasterMsgPort);
    number("StartupTime", v.StartupTime);
    number("RunningTime", v.RunningTime);
    text("LastRunStatus", v.LastRunStatus);
    text("oid", v.oid);
    text("ProductName", v.ProductName);
    text("ProductVersion", v.ProductVersion);
    if (!v.ticket.empty())
        text("ticket", v.ticket);
}

inline void xml_write_record_value(pugi::xml_node e, const SESSION_TICKET_HOLDER &v)
{
    Node n(e, 1);
    xml_write_ticket_holder(n, v);
}

inline void xml_write_record_value(pugi::xml_node e, const DEVICE_SECRET &v)
{
    Node n(e, 1);
    xml_write_device_secret(n, v);
}

inline void xml_write_record_value(pugi::xml_node e, const GET_USER_RIGHT_RSP &v)
{
    Node n(e, 1);
    xml_write_user_right_rsp(n, v);
}

// Parameter files: the loaded file in the answer of a load, the deleted
// file's record in the user-operation log.
inline void xml_write_record_value(pugi::xml_node e, const WALL_PARAM_FILE_INFO &v)
{
    Node n(e, 1);
    xml_write_wall_param_file(n, v);
}
inline void xml_write_record_value(pugi::xml_node e, const WND_PARAM_FILE_INFO &v)
{
    Node n(e, 1);
    xml_write_wnd_param_file(n, v);
}

// The paged answers of the warning, event and user-log queries.
inline void xml_write_record_value(pugi::xml_node e, const QUERYWARNRESULT &v)
{
    Node n(e, 1);
    xml_write_query_result(n, v);
}
inline void xml_write_record_value(pugi::xml_node e, const QUERYEVENTRESULT &v)
{
    Node n(e, 1);
    xml_write_query_result(n, v);
}
inline void xml_write_record_value(pugi::xml_node e, const QUERYUSERLOGRESULT &v)
{
    Node n(e, 1);
    xml_write_query_result(n, v);
}

// The name search's lists of hits, one item each; the adjustable parameters
// of one window.
inline void xml_write_record_value(pugi::xml_node e, const SEARCH_RESULT_LIST &v)
{
    Node n(e, 1);
    xml_write_search_result(n, v);
}
inline void xml_write_record_value(pugi::xml_node e, const AdjustableWndParamXMLUI &v)
{
    Node n(e, 1);
    xml_write_adjustable_param(n, v);
}

// The option sets of devices (channel and device option reads) and the
// channels' xml_ui descriptions, one "item" each.
inline void xml_write_record_value(pugi::xml_node e, const GET_CHANNEL_XML_PROPERTY_PARAM &v)
{
    Node n(e, 1);
    xml_write_channel_xml_property(n, v);
}

} // namespace svc

// A device's option set (DEVICE_OPTION_SET) is the shared records' type, in
// the global namespace, so its writer must live there to be found.
inline void xml_write_record_value(pugi::xml_node e, const DEVICE_OPTION_RESULT &v)
{
    svc::Node n(e, 1);
    svc::xml_write_device_option_value(n, v);
}

// The option value is a type of the shared records, in the global namespace,
// so its writer must live there to be found.
inline void xml_write_record_value(pugi::xml_node e, const svc::PARAM_CONTENT &v)
{
    svc::Node n(e, 1);
    svc::xml_write_param_content(n, v);
}

// The device channel parameters of 0x5012: a records-library type, written
// by the records library.
inline void xml_write_record_value(rr::Out e, const NERK_DEVICE_CHANNEL_PARAM &v) { xml_write_device_channel_param(e, v); }

// Typed resource lists of the enumeration answers are written by the records
// library (Response.h), straight into the frame.

namespace qsv {
// One result of a resource change in the user-operation log: the resource's
// header and the status (never the record's body, which may hold a secret).
inline void xml_write_record_value(pugi::xml_node e, const RESOURCE_SHARED_PTR_OPRESULT &v)
{
    svc::RESOURCE_SHARED_PTR_OPRESULT out;
    out.status = v.Code();
    out.resource = v.record;
    svc::Node n(e, 1);
    svc::xml_write_resource_opresult(n, out);
}
} // namespace qsv
