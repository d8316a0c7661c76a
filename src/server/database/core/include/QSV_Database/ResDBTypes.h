// Records that cross the resource-database plug-in interface besides the
// resource records and the online-user record of QSV_ResourceRecords: the
// small answer and key records of the side stores (parameter files, output
// links, searches, copies, parent groups). Host and plug-in are built by the
// same compiler against this one header; the master includes it.
#pragma once

#include <QSV_ResourceRecords/OnlineUser.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

// DllGetLeafResType's answer for a group it could not read (its table
// unreadable): unlike 0, a group no table holds, it is a failed read.
inline constexpr int kLeafTypeUnread = -1;

// The master's record of a logged-in user is the records library's
// INNER_ONLINE_USER_RESOURCE (QSV_ResourceRecords/OnlineUser.h). What the
// database reads of it goes through the accessors below, so the mapping onto
// its fields sits in one place.

// The scene ids the user has entered (the handlers' second id set).
inline const std::set<std::wstring> &EnteredScenes(const INNER_ONLINE_USER_RESOURCE &user) { return user.idSet2; }
inline std::set<std::wstring> &EnteredScenes(INNER_ONLINE_USER_RESOURCE &user) { return user.idSet2; }
// The copy word (non-zero hides RESOURCE_COPY rows): the shared record has
// no such field yet, so it reads as 0 and copies are shown.
inline uint32_t CopyWord(const INNER_ONLINE_USER_RESOURCE &) { return 0; }

// The key of one parameter row of a parameter file.
struct DEVICE_CHANNEL_KEY {
    std::wstring deviceid;
    int32_t type = 0;
    int32_t channel = -1; // -1: any channel
    int32_t output = 0;
    int32_t handle = 0;
    bool fallback = false; // the default file may be used
    std::wstring model;
};

// One parameter of a parameter list (PARAM_CONTENT of the parameter files).
using PARAM_CONTENT = DEVICE_OPTION_VALUE;
using PARAM_CONTENT_LIST = std::list<PARAM_CONTENT>;

// Where one output channel of a device leads.
struct OUTPUT_LINK_INFO {
    std::wstring oid;
    int32_t type = 0;
    int32_t channel = -1;
    int32_t output = 0;
    std::wstring text;
};
using OUTPUT_LINK_MAP = std::map<int32_t, OUTPUT_LINK_INFO>;

// One search result.
struct SEARCH_RESOURCE {
    bool detail = false;
    std::wstring group;
    TVK_RESOURCE_PTR resource;
};

// One copy of a resource: OID and GROUPID of a RESOURCE_COPY row.
struct RESOURCE_COPY_ENTRY {
    std::wstring oid;
    std::wstring groupid;
    std::wstring text3, text4, text5, text6;
};

// One answer of the parent-group query: the record and its groups, nearest
// first. For a group the record is empty and the group leads the list.
struct PARENT_GROUP_ENTRY {
    TVK_RESOURCE_PTR resource;
    TVK_RESOURCE_LIST groups;
};

using TEXT_PAIR_LIST = std::list<std::pair<std::wstring, std::wstring>>;
using KVM_KEY_MAP = std::map<std::wstring, std::wstring>;
