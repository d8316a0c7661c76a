// The end-to-end tests' second client on the windows of a wall: its open
// (0x3001) of windows of the demo signal and its close (0x3003) of windows by
// handle, as another operator's client sends them; the client core under
// test sees the windows come and go pushed.
#pragma once

#include "e2e_demo_wall.h"
#include "master_client.h"

#include <QCL_PlexaProtocolHelper/ClientCodec.h>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <QString>

#include <functional>
#include <list>
#include <sstream>

namespace e2e {

// A request of the master's wire form with one record item, sent by the
// client; true when the master answered 0.
inline bool SendRecordItemFromSecond(qsvtest::MasterClient &client, std::uint32_t code,
                                     const std::function<void(pugi::xml_node)> &writeItem)
{
    pugi::xml_document doc;
    pugi::xml_node request = doc.append_child("request");
    request.append_attribute("version").set_value("1");
    writeItem(request.append_child("record").append_child("item"));
    std::ostringstream body;
    doc.save(body, "", pugi::format_raw | pugi::format_no_declaration);
    const qsvtest::Reply r = client.Request(code, body.str());
    EXPECT_TRUE(r.status && *r.status == qsvtest::Master(0)) << r.xml;
    return r.status && *r.status == qsvtest::Master(0);
}

// Windows of the demo signal opened on the demo wall, in this order.
inline bool OpenFromSecond(qsvtest::MasterClient &client, const std::list<TVK_RECT> &rects)
{
    CREATE_WALL_WND_PARAM p;
    p.oid = kE2eWall;
    for (const TVK_RECT &r : rects)
        p.window.push_back(E2eWindow(r));
    return SendRecordItemFromSecond(client, 0x3001, [&](pugi::xml_node item) {
        plexa::protocol::api::xml_write_create_wall_wnd_param(item, p);
    });
}

// These windows of a wall closed.
inline bool CloseFromSecond(qsvtest::MasterClient &client, const std::wstring &wallId,
                            const std::list<std::uint32_t> &handles)
{
    return SendRecordItemFromSecond(client, 0x3003, [&](pugi::xml_node item) {
        item.append_attribute("oid") = QString::fromStdWString(wallId).toStdString().c_str();
        pugi::xml_node window = item.append_child("window");
        for (std::uint32_t h : handles)
            window.append_child("item").text() = h;
    });
}

} // namespace e2e
