// Records of window, channel and device options and parameters, parameter
// files, adjustable window parameters and the operators' user data, with
// their response writers and request readers.
//
// PARAM_CONTENT is the shared library's six-string option value (there named
// DEVICE_OPTION_VALUE); DEVICE_OPTION_SET is the option set of one device
// (device id, type and its PARAM_CONTENT list). The window option request
// (WINDOW_OPTION), the window-parameter records (WND_XML_PARAM,
// GET_WND_XML_PARAM, GET_WND_PARAM) and the device a device-option request
// names (DEVICE_OPTION_PARAM, GET_DEVICE_OPTION_PARAM) are the records
// library's (QSV_ResourceRecords/ParamRecords.h), read and written there.
#pragma once

#include <QSV_ServiceCodecs/CodecCore.h>
#include <QSV_ServiceCodecs/WindowRequests.h>

#include <QSV_ResourceRecords/ParamRecords.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <list>
#include <memory>
#include <string>

namespace svc {

using PARAM_CONTENT = ::DEVICE_OPTION_VALUE;

struct WALL_PARAM_FILE_INFO {
    virtual ~WALL_PARAM_FILE_INFO() = default;
    std::wstring name;
    std::wstring wallid;
    int32_t type = 0;
    int32_t output = 0;
    std::list<PARAM_CONTENT> params;
};

struct WND_PARAM_FILE_INFO : WALL_PARAM_FILE_INFO {
    uint32_t handle = 0xFFFFFFFFu;
    bool autoset = false;
};

class PLEXA_API GET_CHANNEL_XML_PROPERTY_PARAM : public ENUM_CHANNEL_XML_PROPERTY_PARAM {
public:
    std::wstring xml_ui;
};

// The records library's device-option answer (shared with the LED library).
using DEVICE_OPTION_SET = ::DEVICE_OPTION_RESULT;

struct AdjustableParamXMLUI {
    std::wstring devid;
    int32_t type = 0;
    uint32_t inport = 0;
    int32_t output = 0;
    std::wstring xml_ui;
};

struct AdjustableWndParamXMLUI {
    uint32_t handle = 0xFFFFFFFFu;
    std::list<std::shared_ptr<AdjustableParamXMLUI>> list;
};

struct USER_CUSTOM_DATA {
    std::wstring oid;
    std::wstring data; // XML text
};

// ---- writers ----
// Attributes "oid", "value", then the three colours for the key
// "Brightnesspct" (exact case), else "portlink".
PLEXA_API void xml_write_param_content(Node &element, const PARAM_CONTENT &param);
PLEXA_API void xml_write_param_content_list(Node &parent, std::wstring_view name, const std::list<PARAM_CONTENT> &list);
// One item per number, its text the decimal value.
PLEXA_API void xml_write_uint_list(Node &parent, std::wstring_view name, const std::list<uint32_t> &list);
PLEXA_API void xml_write_wall_param_file(Node &record, const WALL_PARAM_FILE_INFO &info);
PLEXA_API void xml_write_wnd_param_file(Node &record, const WND_PARAM_FILE_INFO &info);
PLEXA_API void xml_write_channel_xml_property(Node &item, const GET_CHANNEL_XML_PROPERTY_PARAM &param);
PLEXA_API void
xml_write_channel_xml_property_list(Node &record,
                                    const std::list<std::unique_ptr<GET_CHANNEL_XML_PROPERTY_PARAM>> &list);
PLEXA_API void xml_write_device_option_value(Node &item, const DEVICE_OPTION_SET &value);
PLEXA_API void xml_write_device_option_value_list(Node &record, const std::list<DEVICE_OPTION_SET> &list);
PLEXA_API void xml_write_adjustable_param(Node &item, const AdjustableWndParamXMLUI &window);
PLEXA_API void xml_write_adjustable_param_list(Node &record, const std::list<AdjustableWndParamXMLUI> &list);
PLEXA_API void xml_write_user_custom_data_list(Node &record, const std::list<USER_CUSTOM_DATA> &list);

// ---- readers ----
PLEXA_API void xml_read_param_content(Node &element, PARAM_CONTENT &param);
PLEXA_API void xml_read_param_content_list(Node &element, std::list<PARAM_CONTENT> &list);
PLEXA_API void xml_read_wall_param_file(Node &record, WALL_PARAM_FILE_INFO &info);

} // namespace svc
