// Request bodies a client writes with the shared record writers, for the
// end-to-end tests and benchmarks that talk to the master with the raw
// packet client: the add request of one resource record (0x2006) and the
// open requests of display windows showing a signal and of multi-device
// windows (0x3001).
#pragma once

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/Redundancy.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_ResourceRecords/ResourceXml.h>

#include <pugixml.hpp>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace qsvtest {

inline std::string SaveRequest(const pugi::xml_document &doc)
{
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    return out.str();
}

// The add request of one record, as a client writes it.
inline std::string AddRecordBody(const TVK_RESOURCE_PTR &record)
{
    TYPED_RESOURCE_LIST list;
    list.type = record->type;
    list.detail = true;
    list.entries.push_back(record);
    pugi::xml_document doc;
    auto root = doc.append_child("request");
    root.append_attribute("version") = 1;
    auto item = root.append_child("record").append_child("item");
    xml_write_tresource_list(rr::Out(item), list);
    item.append_attribute("groupid") = "";
    return SaveRequest(doc);
}

// The add request of one mode on `wall` with one display window showing
// `signal` over the whole first screen.
inline std::string AddModeBody(const std::wstring &id, const std::wstring &wall, const std::wstring &signal)
{
    auto mode = std::make_shared<MODE_RESOURCE>();
    mode->type = RT_MODE;
    mode->oid = id;
    mode->name = id;
    mode->wallid = wall;
    MODE_WINDOW w;
    w.type = WT_DSP;
    w.rect = {0, 0, 1920, 1080};
    WND_SPATH_NODE hop;
    hop.src.oid = signal;
    hop.src.type = RT_SIGNAL;
    w.spathroad.push_back(hop);
    mode->windows.window.push_back(w);
    return AddRecordBody(mode);
}

// An open request on `wall` of one display window per rectangle, each
// showing `signal` (indexes in order), in the window group `group`.
inline std::string OpenWindowsBody(const std::wstring &wall, const std::wstring &signal,
                                   const std::vector<TVK_RECT> &rects, const std::wstring &group = L"")
{
    WALL_WND_CREATE_LIST list;
    auto &c = list.emplace_back();
    c.oid = wall;
    c.windows = std::make_shared<std::list<WndCreateParmInner>>();
    for (const TVK_RECT &rect : rects) {
        WndCreateParmInner &w = c.windows->emplace_back();
        w.index = static_cast<std::uint32_t>(c.windows->size() - 1);
        w.type = WT_DSP;
        w.rect = rect;
        w.groupid = group;
        WND_SPATH_NODE n;
        n.src.oid = signal;
        n.src.type = RT_SIGNAL;
        w.spathroad.push_back(n);
    }
    pugi::xml_document doc;
    auto root = doc.append_child("request");
    root.append_attribute("version") = 1;
    xml_write_wall_wnd_create_list(rr::Out(root.append_child("record")), list);
    return SaveRequest(doc);
}

// An open request naming no wall: one multi-device window per (signal,
// output device), on the device's channel 1 (indexes in order).
inline std::string OpenMDeviceWindowsBody(const std::vector<std::pair<std::wstring, std::wstring>> &roads)
{
    WALL_WND_CREATE_LIST list(1);
    list.front().windows = std::make_shared<std::list<WndCreateParmInner>>();
    for (const auto &[signal, device] : roads) {
        WndCreateParmInner &w = list.front().windows->emplace_back();
        w.index = static_cast<std::uint32_t>(list.front().windows->size() - 1);
        w.type = WT_MDEVICE;
        WND_SPATH_NODE n;
        n.src.oid = signal;
        n.src.type = RT_SIGNAL;
        n.dest.oid = device;
        n.dest.type = RT_MDEVICE;
        n.dest.channel = 1;
        w.spathroad.push_back(n);
    }
    pugi::xml_document doc;
    auto root = doc.append_child("request");
    root.append_attribute("version") = 1;
    xml_write_wall_wnd_create_list(rr::Out(root.append_child("record")), list);
    return SaveRequest(doc);
}

// An open request of one display window on `wall` showing `signal`.
inline std::string OpenWindowBody(const std::wstring &wall, const std::wstring &signal,
                                  TVK_RECT rect = {0, 0, 1920, 1080}, const std::wstring &group = L"")
{
    return OpenWindowsBody(wall, signal, {rect}, group);
}

} // namespace qsvtest
