// Seat workspaces and boxes of processors reached through the Connection
// kit, and their XML forms. The records mirror the kit's data: strings are
// UTF-8 (std::string) and are converted at the XML boundary, where text is
// wide as everywhere else.
//
// The records themselves are the Connection layer's.
#pragma once

#include <QSV_ServiceCodecs/CodecCore.h>

#include <cstdint>
#include <list>
#include <map>
#include <string>

#include <Connection/SeatRecords.h>

namespace svc {

PLEXA_API void xml_write_workspace_info(Node &item, const TConnection::TS_WORKSPACE_INFO &ws);
PLEXA_API void xml_read_workspace_info(Node &item, TConnection::TS_WORKSPACE_INFO &ws);
PLEXA_API void xml_write_mode_info(Node &element, const TConnection::TS_MODE_INFO &mode);
PLEXA_API void xml_read_mode_info(Node &element, TConnection::TS_MODE_INFO &mode);
PLEXA_API void xml_write_seat_screen_info(Node &item, const TConnection::TS_SEAT_SCREEN_INFO &screen);
PLEXA_API void xml_read_seat_screen_info(Node &item, TConnection::TS_SEAT_SCREEN_INFO &screen);
PLEXA_API void xml_write_seat_window_info(Node &item, const TConnection::TS_SEAT_WINDOW_INFO &window);
PLEXA_API void xml_read_seat_window_info(Node &item, TConnection::TS_SEAT_WINDOW_INFO &window);
PLEXA_API void xml_write_preset_list(Node &element, const std::list<TConnection::TS_PRESET_INFO> &presets);
PLEXA_API void xml_read_preset_list(Node &element, std::list<TConnection::TS_PRESET_INFO> &presets);
// Finds or appends "display_info" under `parent`.
PLEXA_API void xml_write_screen_display_info(Node &parent, const TConnection::TS_SCREEN_DISPLAY_INFO &display);
PLEXA_API void xml_read_screen_display_info(Node &parent, TConnection::TS_SCREEN_DISPLAY_INFO &display);
// The 0xE003/0xE004 request body (UTF-16LE, `chars` code units): "Oid" and
// the "Seat_param" workspaces of the root's `recordName` child.
PLEXA_API void xml_read_seat_param_request(const char16_t *body, std::size_t chars, std::wstring_view recordName,
                                           std::wstring &deviceId, std::list<TConnection::TS_WORKSPACE_INFO> &spaces);

PLEXA_API void xml_write_box_info(Node &item, const TConnection::TS_BOX_INFO &box);

} // namespace svc
