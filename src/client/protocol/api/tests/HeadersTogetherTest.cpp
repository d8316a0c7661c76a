// Every public header of the client protocol library beside every public
// header of the records library, in one translation unit: a record both
// name (warnings, events, device-option parameters, enumeration entries,
// device online states, pushed messages) has one definition, so a program
// that reads pushed messages and calls the request API compiles. The tests
// below then pass records between the two sides' functions.
#include <QCL_PlexaProtocolHelper/ClientCodec.h>
#include <QCL_PlexaProtocolHelper/ConnectionSeatRecords.h>
#include <QCL_PlexaProtocolHelper/DeviceRecords.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/RequestRecords.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PlexaProtocolHelper/ResultCodes.h>
#include <QCL_PlexaProtocolHelper/Transport.h>
#include <QCL_PlexaProtocolHelper/WindowApi.h>

#include <QSV_ResourceRecords/MessageRecords.h>
#include <QSV_ResourceRecords/MessageXml.h>
#include <QSV_ResourceRecords/OnlineUser.h>
#include <QSV_ResourceRecords/ParamRecords.h>
#include <QSV_ResourceRecords/PollingGroup.h>
#include <QSV_ResourceRecords/Redundancy.h>
#include <QSV_ResourceRecords/ResourceBase.h>
#include <QSV_ResourceRecords/ResourceDescFile.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_ResourceRecords/ResourceXml.h>
#include <QSV_ResourceRecords/Response.h>
#include <QSV_ResourceRecords/WindowRecords.h>

#include <QSV_CommonHelper/EnumTables.h>

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <sstream>
#include <type_traits>

namespace {

// A pushed warning and a queried one are one record type, as are an event.
static_assert(std::is_same_v<decltype(MSG_WARN_INFO::info)::element_type,
                             decltype(QUERYWARNRESULT::warnings)::value_type::element_type>);
static_assert(std::is_same_v<decltype(MSG_EVENT_INFO::info)::element_type,
                             decltype(QUERYEVENTRESULT::events)::value_type::element_type>);
// The message receiver's argument is the records library's message class.
static_assert(std::is_same_v<TVKMsgReceiver, int (*)(std::shared_ptr<TVKMSG>)>);
static_assert(std::has_virtual_destructor_v<DEVICE_OPTION_PARAM>);
static_assert(std::is_base_of_v<ENUM_RESOURCE_BY_TYPE, ENUM_RESOURCE_BY_BATCH>);
static_assert(std::is_base_of_v<TVK_RESOURCE, DEVICE_ONLINESTATUS>);

std::string Print(pugi::xml_node n)
{
    std::ostringstream out;
    n.print(out, "", pugi::format_raw);
    return out.str();
}

// The device-option parameter as the client writes it and the records
// library reads it back: attributes first, then the "sysid" and "param"
// children, as the master's device-option handlers read it.
TEST(HeadersTogether, DeviceOptionParamFormReadsBackEqual)
{
    GET_DEVICE_OPTION_PARAM p;
    p.type = RT_PROCESSOR;
    p.oid = L"RT_PROCESSOR.p1";
    p.ip = L"10.0.0.5";
    p.flag = L"<&>";
    p.sysid = L"s1";
    p.param = L"ui";
    pugi::xml_document d;
    pugi::xml_node rec = d.append_child("record");
    xml_write_record_value(rec, p);
    EXPECT_EQ(Print(rec), "<record type=\"RT_PROCESSOR\" oid=\"RT_PROCESSOR.p1\" ip=\"10.0.0.5\" flag=\"&lt;&amp;>\">"
                          "<sysid>s1</sysid><param>ui</param></record>");
    GET_DEVICE_OPTION_PARAM back;
    back.oid = L"stale";
    xml_read_get_device_option_param(rec, back);
    EXPECT_EQ(back.type, p.type);
    EXPECT_EQ(back.oid, p.oid);
    EXPECT_EQ(back.ip, p.ip);
    EXPECT_EQ(back.flag, p.flag);
    EXPECT_EQ(back.sysid, p.sysid);
    EXPECT_EQ(back.param, p.param);

    // Missing parts read as empty (and type 0), never as what the record held.
    pugi::xml_document empty;
    GET_DEVICE_OPTION_PARAM fresh;
    fresh.oid = L"stale";
    fresh.param = L"stale";
    xml_read_get_device_option_param(empty.append_child("record"), fresh);
    EXPECT_EQ(fresh.type, 0);
    EXPECT_TRUE(fresh.oid.empty());
    EXPECT_TRUE(fresh.param.empty());
}

TEST(HeadersTogether, DeviceOnlineStateReadsBackEqualAndKeepsItsDefault)
{
    DEVICE_ONLINESTATUS s;
    s.type = RT_CUBE;
    s.oid = L"RT_CUBE.c1";
    s.name = L"cube";
    s.ip = L"10.0.0.9";
    s.status = 0;
    pugi::xml_document d;
    pugi::xml_node item = d.append_child("item");
    xml_write_record_value(item, s);
    DEVICE_ONLINESTATUS back;
    xml_read_device_online_status(item, back);
    EXPECT_EQ(back.type, s.type);
    EXPECT_EQ(back.oid, s.oid);
    EXPECT_EQ(back.name, s.name);
    EXPECT_EQ(back.ip, s.ip);
    EXPECT_EQ(back.status, 0);
    // Without a "status" child the state stays the record's start value (online).
    item.remove_child("status");
    DEVICE_ONLINESTATUS noStatus;
    xml_read_device_online_status(item, noStatus);
    EXPECT_EQ(noStatus.status, 1);
}

} // namespace
