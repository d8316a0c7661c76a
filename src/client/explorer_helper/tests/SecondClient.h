// The end-to-end tests' second client: a packet client of the master (its
// own connection and login) sending the master's add (0x2006) or modify
// (0x2007) request for one detailed record, or its move (0x2009) of a
// record into a group, as another operator's client would; the client core under test sees the change come back pushed.
// A test program that includes it compiles the master tests' helpers.
#pragma once

#include "master_client.h"

#include <QSV_ResourceRecords/ResourceXml.h>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <sstream>

namespace e2e {

inline bool SendResourceFromSecond(qsvtest::MasterClient &client, std::uint32_t code, int type,
                                   const std::shared_ptr<TVK_RESOURCE> &record)
{
    pugi::xml_document doc;
    pugi::xml_node request = doc.append_child("request");
    request.append_attribute("version").set_value("1");
    pugi::xml_node item = request.append_child("record").append_child("item");
    TYPED_RESOURCE_LIST_WITH_GROUP list;
    list.type = type;
    list.detail = true;
    list.entries = {record};
    if (code == 0x2006)
        xml_write_tresource_list_with_group(item, list);
    else
        xml_write_tresource_list(item, list);
    std::ostringstream body;
    doc.save(body, "", pugi::format_raw | pugi::format_no_declaration);
    const qsvtest::Reply r = client.Request(code, body.str());
    EXPECT_TRUE(r.status && *r.status == qsvtest::Master(0)) << r.xml;
    return r.status && *r.status == qsvtest::Master(0);
}

inline bool SendMoveFromSecond(qsvtest::MasterClient &client, const std::wstring &groupId,
                               const std::shared_ptr<TVK_RESOURCE> &record)
{
    pugi::xml_document doc;
    pugi::xml_node request = doc.append_child("request");
    request.append_attribute("version").set_value("1");
    xml_write_group_oid_list(request, "record", {GROUP_OID_ITEM{groupId, {record}}});
    std::ostringstream body;
    doc.save(body, "", pugi::format_raw | pugi::format_no_declaration);
    const qsvtest::Reply r = client.Request(0x2009, body.str());
    EXPECT_TRUE(r.status && *r.status == qsvtest::Master(0)) << r.xml;
    return r.status && *r.status == qsvtest::Master(0);
}

} // namespace e2e
