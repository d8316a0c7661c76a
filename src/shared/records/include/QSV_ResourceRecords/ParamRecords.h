// Parameter records that requests and responses of the window-option,
// device-option, window-parameter and query commands carry. The handlers fill
// and use them; what is written here is their XML form inside "record".
#pragma once

#include <QSV_ResourceRecords/XmlOut.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <pugixml.hpp>

#include <cstdint>
#include <list>
#include <string>

struct WINDOW_OPTION {
    std::wstring wallid;        // attribute "wallid"
    uint32_t handle = 0xFFFFFFFFu; // attribute "handle" (none: all bits set)
    std::list<uint32_t> list;   // child "list", one "item" per window id
    DEVICE_OPTION_VALUE option; // child "option"
};

// The device a device-option request names: attributes "type", "oid", "ip"
// and "flag", then a child "sysid" (the form the master's device-option
// handlers read and the client writes).
class PLEXA_API DEVICE_OPTION_PARAM {
public:
    virtual ~DEVICE_OPTION_PARAM();
    int32_t type = 0;   // attribute "type" (resource type name)
    std::wstring oid;   // attribute "oid": the device
    std::wstring ip;    // attribute "ip"
    std::wstring flag;  // attribute "flag"
    std::wstring sysid; // child "sysid"
};

class PLEXA_API GET_DEVICE_OPTION_PARAM : public DEVICE_OPTION_PARAM {
public:
    std::wstring param; // child "param": the device's XML UI description
};

// Written as the attributes "wallid", "handle", "device" in that order; a
// request without "handle" keeps the constructed value (no window).
struct WND_XML_PARAM {
    std::wstring wallid;           // attribute "wallid"
    std::wstring device;           // attribute "device"
    uint32_t handle = 0xFFFFFFFFu; // attribute "handle"
};

struct GET_WND_XML_PARAM : WND_XML_PARAM {
    std::wstring xml; // child "xml": the page's nodes copied in, or its text when it does not parse
};

struct GET_WND_PARAM : WND_XML_PARAM {
    std::list<DEVICE_OPTION_VALUE> param; // child "param"
};

struct SET_WND_XML_PARAM : WND_XML_PARAM {
    std::list<DEVICE_OPTION_VALUE> param;
};

struct REQ_WND_PARAM : WND_XML_PARAM {
    std::list<std::wstring> names;
};

// The enumeration requests' entries: by type, by group, in pages. Writers
// and readers are the client's and the master's request codecs.
class PLEXA_API ENUM_RESOURCE_BY_TYPE {
public:
    virtual ~ENUM_RESOURCE_BY_TYPE();
    int32_t type = 0;
    bool detail = false; // the full form asked for
    bool isPad = false;
};

class PLEXA_API ENUM_RESOURCE_BY_GROUP : public ENUM_RESOURCE_BY_TYPE {
public:
    std::wstring groupid;
};

class PLEXA_API ENUM_RESOURCE_BY_BATCH : public ENUM_RESOURCE_BY_TYPE {
public:
    std::wstring begin;
    uint32_t count = 0;
    bool lower = false;
    bool InterSignal = false;
};

struct PROC_SWITCH_PARAM {
    std::wstring id; // processor or wall
    int32_t kind = 0;
    std::wstring fromMode = L"AnyMode";
    std::wstring toMode = L"AnyMode";
};

// Per-resource result of the enumeration and copy commands; in user-log
// records an "item" with the header attributes and "status".
struct RESOURCE_OPRESULT {
    uint64_t status = 0;
    TVK_RESOURCE resource;
};

class PLEXA_API DEVICE_ONLINESTATUS : public TVK_RESOURCE {
public:
    ~DEVICE_ONLINESTATUS() override;
    std::wstring ip;    // child "ip"
    int32_t status = 1; // child "status"
};

// Display timing read from a "display_info" element.
struct DISPLAY_INFO {
    int32_t tpix = 0, tline = 0, hwidth = 0, vwidth = 0, act_hpos = 0, act_vpos = 0, act_hsize = 0, act_vsize = 0;
    int32_t rate = 0, freq = 0, hpol = 0, vpol = 0, hpix_mode = 0, iscan = 0, f0_bsize = 0, f1_tsize = 0;
    int32_t dis_sync = 8;
    int32_t reserved1 = 0, reserved2 = 0;
};

PLEXA_API void xml_write_record_value(rr::Out e, const WINDOW_OPTION &v);
PLEXA_API void xml_read_window_option(pugi::xml_node e, WINDOW_OPTION &v);
PLEXA_API void xml_write_record_value(rr::Out e, const DEVICE_OPTION_PARAM &v);
PLEXA_API void xml_read_device_option_param(pugi::xml_node e, DEVICE_OPTION_PARAM &v);
PLEXA_API void xml_write_record_value(rr::Out e, const GET_DEVICE_OPTION_PARAM &v);
PLEXA_API void xml_read_get_device_option_param(pugi::xml_node e, GET_DEVICE_OPTION_PARAM &v);
PLEXA_API void xml_write_record_value(rr::Out e, const WND_XML_PARAM &v);
PLEXA_API void xml_read_wnd_xml_param(pugi::xml_node e, WND_XML_PARAM &v);
PLEXA_API void xml_write_record_value(rr::Out e, const GET_WND_XML_PARAM &v);
PLEXA_API void xml_write_record_value(rr::Out e, const GET_WND_PARAM &v);
PLEXA_API void xml_read_set_wnd_param(pugi::xml_node e, SET_WND_XML_PARAM &v); // "param" list
PLEXA_API void xml_write_record_value(rr::Out e, const RESOURCE_OPRESULT &v);
PLEXA_API void xml_write_record_value(rr::Out e, const DEVICE_ONLINESTATUS &v);
PLEXA_API void xml_read_device_online_status(pugi::xml_node e, DEVICE_ONLINESTATUS &v);
PLEXA_API void xml_read_display_info(pugi::xml_node displayInfo, DISPLAY_INFO &v);
