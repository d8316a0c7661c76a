// Records the exported request functions of the client protocol library fill
// or take: the master's system information, online systems, operation result
// details, device options, journals, user data and the information queries.
// Records that the master shares (resources, windows, option values, window
// operation results) come from QSV_ResourceRecords and are not repeated here.
#pragma once

#include <QSV_ResourceRecords/OnlineUser.h>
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
class PLEXA_API DEVICE_OPTION_PARAM {
 public:
  virtual ~DEVICE_OPTION_PARAM();
  TVK_RES_TYPE type = 0;
  std::wstring oid;
  std::wstring ip;
  std::wstring flag;
  std::wstring sysid;
};

class PLEXA_API GET_DEVICE_OPTION_PARAM : public DEVICE_OPTION_PARAM {
 public:
  std::wstring param;
};

struct DEVICE_OPTION_ITEM {
  std::list<DEVICE_OPTION_VALUE> options;
  std::wstring oid;
  TVK_RES_TYPE type = 0;
};

struct LED_DEVICE_INFO {
  std::wstring deviceInfo;   // the item's "deviceInfo" content as XML text
  std::wstring networkInfo;  // the item's "networkInfo" content as XML text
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

struct STU_EVENT_INFO {
  std::wstring device;
  std::wstring devid;
  int32_t type = 0;
  uint32_t slot = 0;
  uint32_t code = 0;
  uint32_t id = 0;
  std::wstring desc;
  std::wstring time;
  std::wstring data;
};

struct STU_WARN_INFO {
  int32_t type = 0;
  std::wstring device;
  std::wstring time;
  uint32_t warnlevel = 0;
  uint32_t code = 0;
  std::wstring desc;
};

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
