// Records the exported request functions of the client protocol library fill
// or take: the master's system information, online systems, operation result
// details, device options, journals, user data and the information queries.
// Records that the master shares (resources, windows, option values, window
// operation results, device-option parameters, warnings and events) come from
// QSV_ResourceRecords and are not repeated here, so a program may include this
// header beside any header of that library.
#pragma once

#include <QSV_ResourceRecords/MessageRecords.h>
#include <QSV_ResourceRecords/OnlineUser.h>
#include <QSV_ResourceRecords/ParamRecords.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_ResourceRecords/WindowRecords.h>

#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

typedef int TVK_RES_TYPE;

// Filled from the "record" of the login and version replies.
struct MASTER_SYSTEM_INFO {
    std::wstring version;
    std::wstring ecn;
    std::wstring softversion;
    std::wstring ProductName;
    std::wstring ProductVersion;
    std::wstring name;
    int32_t MasterMsgPort = 0;
    uint64_t StartupTime = 0;
    uint64_t RunningTime = 0;
    std::wstring LastRunStatus;
    std::wstring oid;
    // The login's number at the master when its reply carries one
    // ("LoginNumber"); 0 when it does not.
    int32_t LoginNumber = 0;
    // The login's session ticket ("ticket"), presented to the services
    // beside the master; empty from a master that issues none.
    std::wstring ticket;
};

struct ONLINE_SYSTEM {
    uint32_t sysid = 0;
    std::vector<uint16_t> cubeid;
    uint32_t row = 0;
    uint32_t column = 0;
};

// --- Operation results ------------------------------------------------------
// One step of a command's result, a tree through its subroutine list; the
// same record the master writes.
using OPERATION_ERROR_INFO = OpStatTree;

struct SUBMODE_ERROR_INFO {
    uint64_t status = 0;
    std::wstring wallid;
    std::list<WndOpResultTree> open;
    std::list<WndOpResultTree> close;
    std::list<OPERATION_ERROR_INFO> statustree;
};

struct MODE_ERROR_INFO {
    std::wstring oid;
    uint64_t status = 0;
    std::wstring wallid;
    std::list<WndOpResultTree> open;
    std::list<WndOpResultTree> close;
    std::list<OPERATION_ERROR_INFO> statustree;
    std::list<SUBMODE_ERROR_INFO> SubMode;
};

struct WND_ERROR_INFO {
    std::wstring oid;
    uint64_t status = 0;
    std::list<WndOpResultTree> window;
};

struct RESOURCE_ERROR_INFO {
    uint64_t status = 0;
    TVK_RESOURCE resource;
};

// --- Device options -----------------------------------------------------------
// DEVICE_OPTION_PARAM and GET_DEVICE_OPTION_PARAM: the records library's
// (ParamRecords.h), with their XML form.

struct DEVICE_OPTION_ITEM {
    std::list<DEVICE_OPTION_VALUE> options;
    std::wstring oid;
    TVK_RES_TYPE type = 0;
};

struct LED_DEVICE_INFO {
    std::wstring deviceInfo;  // the item's "deviceInfo" content as XML text
    std::wstring networkInfo; // the item's "networkInfo" content as XML text
};

// One channel entry of the device-channel parameter requests.
using DEVICE_CHANNEL_ENTRY = NERK_CHANNEL_PARAM;

struct GET_CHANNEL_XML_PROPERTY_PARAM {
    std::wstring oid;
    TVK_RES_TYPE type = 0;
    int32_t channel = -1;
    int32_t handle = -1;
    std::wstring xml_ui;
};

// --- Adjustable parameters --------------------------------------------------------
struct ADJUSTABLE_DEVICE_PARAM {
    std::wstring devid;
    TVK_RES_TYPE type = 0;
    int32_t inport = 0;
    int32_t output = 0;
    std::wstring xml_ui;
};

struct ADJUSTABLE_WINDOW_PARAM {
    int32_t handle = 0;
    std::list<std::shared_ptr<ADJUSTABLE_DEVICE_PARAM>> devices;
};

// --- Journals --------------------------------------------------------------------------
struct QUERY_USERLOG_PARAM {
    std::wstring starttime;
    std::wstring endtime;
    std::wstring user;
    int32_t beginrecord = 0;
    int32_t maxcount = 0;
    int32_t totalcount = 0;
};

struct QUERY_EVENT_PARAM {
    std::wstring starttime;
    std::wstring endtime;
    int32_t beginrecord = 0;
    int32_t maxcount = 0;
    int32_t totalcount = 0;
    std::wstring warnlevel;
};

struct USERLOG_INFO {
    std::wstring user;
    std::wstring action;
    std::wstring starttime;
    std::wstring endtime;
    std::wstring where;
    uint64_t status = 0;
};

// STU_EVENT_INFO and STU_WARN_INFO: the records library's (MessageRecords.h),
// the same records the pushed warning and event messages carry. An event's
// exptType is the master store's and is not in the query answer: it stays 0.

struct QUERYUSERLOGRESULT {
    uint32_t beginrecord = 0;
    uint32_t maxcount = 0;
    uint32_t totalcount = 0;
    std::list<std::unique_ptr<USERLOG_INFO>> log;
};

struct QUERYEVENTRESULT {
    uint32_t beginrecord = 0;
    uint32_t totalcount = 0;
    uint32_t maxcount = 0;
    std::list<std::unique_ptr<STU_EVENT_INFO>> events;
};

struct QUERYWARNRESULT {
    uint32_t beginrecord = 0;
    uint32_t totalcount = 0;
    uint32_t maxcount = 0;
    std::list<std::unique_ptr<STU_WARN_INFO>> warnings;
};

// --- User data -------------------------------------------------------------------------
struct USER_CUSTOM_DATA {
    std::wstring oid;
    std::wstring data;
};

struct BASE_SPLITSCREEN_INFOR {
    std::wstring wallid;
    std::wstring splitScreenID;
    uint32_t topHeightDisable = 0;
    uint32_t leftWidthDisable = 0;
    uint32_t rightWidthDisable = 0;
    std::list<TVK_RECT> areas;
};
