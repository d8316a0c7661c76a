// Result records that describe the server and its resources: the version and
// run-status record of the version query and the login, the online users,
// user rights, resource search hits, user-log / event / warning query pages,
// parent groups, typed lists by group and per-resource operation results.
//
// Each writer is handed a node on the response's "record" element (or on one
// "item" of it) and writes the record there; the response envelope is the
// serialiser's. Resource records are written by the shared resource codec;
// these writers only group them.
#pragma once

#include <QSV_ServiceCodecs/CodecCore.h>

#include <QSV_ResourceRecords/ResourceRecords.h>

#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace svc {

// ---------------------------------------------------------------- server

struct PLEXA_RELATED_INFO {
    std::wstring version;
    std::wstring ecn;
    std::wstring softversion;
    std::wstring ProductName;
    std::wstring ProductVersion;
    std::wstring name;
    int32_t MasterMsgPort = 0;
    uint64_t StartupTime = 0; // seconds since 1970-01-01 UTC
    uint64_t RunningTime = 0; // milliseconds since the start
    std::wstring LastRunStatus;
    std::wstring oid;
    // The login's session ticket (login answers only; empty: not written).
    std::wstring ticket;
};

// Who holds a session ticket, and which of the resources the asking service
// named that user may see.
struct SESSION_TICKET_HOLDER {
    struct Named {
        int32_t type = 0;
        std::wstring oid;
        bool visible = false;
        bool control = false; // within the holder's own rights: may be steered
    };
    std::wstring name;
    std::wstring oid;
    std::set<std::wstring> permissions;
    std::list<Named> items;
};

// One device credential in the clear, for an account entitled to it
// (COMMAND_REVEAL_DEVICE_SECRET): the resource, the extra value's key and
// the value as stored.
struct DEVICE_SECRET {
    int32_t type = 0;
    std::wstring oid;
    std::wstring key;
    std::wstring value;
};

// The record of a logged-in user as clients see it.
class PLEXA_API ONLINE_USER_RESOURCE : public TVK_RESOURCE {
public:
    ONLINE_USER_RESOURCE();
    std::wstring client;
    std::wstring time;
    std::wstring UserAgent; // "User-Agent"
};

// Children of "record": version, ecn, softversion, name, MasterMsgPort,
// StartupTime, RunningTime, LastRunStatus, oid, ProductName, ProductVersion,
// and "ticket" when there is one.
PLEXA_API void xml_write_related_info(Node &record, const PLEXA_RELATED_INFO &info);
// Children of "record": name, oid, permission (one item each), then one item
// per named resource with the attributes type, oid and visible.
PLEXA_API void xml_write_ticket_holder(Node &record, const SESSION_TICKET_HOLDER &holder);
// Children of "record": type, oid, key, value.
PLEXA_API void xml_write_device_secret(Node &record, const DEVICE_SECRET &secret);
// One item: resource header, then "client", "time", "User-Agent".
PLEXA_API void xml_write_online_user(Node &item, const ONLINE_USER_RESOURCE &user);
PLEXA_API void xml_write_online_user_list(Node &record, const std::list<std::shared_ptr<ONLINE_USER_RESOURCE>> &users);
// One item per integer, its text the decimal value (0xE005).
PLEXA_API void xml_write_int_list(Node &record, const std::list<int32_t> &values);

// ---------------------------------------------------------------- rights

struct GET_USER_RIGHT_RSP {
    int32_t type = 0;
    // A WALL_RIGHT for RT_WALL, a RESOURCE_RIGHT for any other type; none
    // writes an empty "list".
    USER_RIGHT_PTR list;
};
PLEXA_API void xml_write_user_right_rsp(Node &item, const GET_USER_RIGHT_RSP &rsp);
PLEXA_API void xml_write_user_right_rsp_list(Node &record, const std::list<GET_USER_RIGHT_RSP> &list);

// ---------------------------------------------------------------- search

struct SEARCH_RESOURCE {
    bool detail = false;
    std::wstring group;
    TVK_RESOURCE_PTR resource;
};
using SEARCH_RESOURCE_PTR = std::shared_ptr<SEARCH_RESOURCE>;
using SEARCH_RESULT_LIST = TRESOURCE_LIST<SEARCH_RESOURCE_PTR>;

// The resource in the form (detail, type) selects; a record of another class
// than the form needs is written as its header. A user never carries its
// password, in either form.
PLEXA_API void xml_write_search_entry(Node &item, bool detail, int type, const TVK_RESOURCE_PTR &resource);
// Finds or appends `name` ("list" or "group") and appends one item per entry:
// the resource, then the attribute "group".
PLEXA_API void xml_write_search_entry_list(Node &item, std::wstring_view name,
                                           const std::list<SEARCH_RESOURCE_PTR> &entries);
// One list of hits into its item: "type", "detail", "list", "group".
PLEXA_API void xml_write_search_result(Node &item, const SEARCH_RESULT_LIST &list);
// Items straight into "record": "type", "detail", "list", "group".
PLEXA_API void xml_write_search_result_list(Node &record, const std::list<std::unique_ptr<SEARCH_RESULT_LIST>> &lists);

// ---------------------------------------------------------------- log queries

struct USERLOG_ENTRY {
    std::wstring user;
    std::wstring action;
    uint64_t status = 0;
    std::wstring starttime;
    std::wstring endtime;
    std::wstring where;
};

struct EVENT_ENTRY {
    std::wstring time;
    std::wstring device; // device name
    int32_t deviceType = 0;
    std::wstring devid;
    uint32_t slot = 0;
    uint32_t code = 0;
    uint32_t id = 0;
    uint32_t exptType = 0; // not written
    std::wstring desc;
    std::wstring data;
};

struct WARN_ENTRY {
    std::wstring time;
    int32_t deviceType = 0;
    std::wstring device;
    uint32_t warnlevel = 0;
    uint32_t code = 0;
    std::wstring desc;
};

struct QUERYUSERLOGRESULT {
    uint32_t beginrecord = 0;
    uint32_t maxcount = 0;
    uint32_t totalcount = 0;
    std::list<USERLOG_ENTRY> log;
};
struct QUERYEVENTRESULT {
    uint32_t beginrecord = 0;
    uint32_t totalcount = 0;
    uint32_t maxcount = 0;
    std::list<EVENT_ENTRY> event;
};
struct QUERYWARNRESULT {
    uint32_t beginrecord = 0;
    uint32_t totalcount = 0;
    uint32_t maxcount = 0;
    std::list<WARN_ENTRY> warn;
};

PLEXA_API void xml_write_userlog_entry(Node &item, const USERLOG_ENTRY &entry);
PLEXA_API void xml_write_event_info(Node &item, const EVENT_ENTRY &entry);
PLEXA_API void xml_write_warn_info(Node &item, const WARN_ENTRY &entry);
PLEXA_API void xml_write_query_result(Node &record, const QUERYUSERLOGRESULT &result);
PLEXA_API void xml_write_query_result(Node &record, const QUERYEVENTRESULT &result);
PLEXA_API void xml_write_query_result(Node &record, const QUERYWARNRESULT &result);

// ---------------------------------------------------------------- resources

struct QUERY_PARENT_GROUP {
    TVK_RESOURCE_LIST list; // parent groups
    TVK_RESOURCE_PTR leaf;  // the resource itself, may be empty
};
PLEXA_API void xml_write_parent_group(Node &item, const QUERY_PARENT_GROUP &entry);
PLEXA_API void xml_write_parent_group_list(Node &record, const std::list<QUERY_PARENT_GROUP> &list);

PLEXA_API void xml_write_tresource_list_with_group(Node &item, const TYPED_RESOURCE_LIST_WITH_GROUP &list);
PLEXA_API void
xml_write_tresource_list_with_group_list(Node &record,
                                         const std::list<std::unique_ptr<TYPED_RESOURCE_LIST_WITH_GROUP>> &lists);

struct RESOURCE_OPRESULT {
    uint64_t status = 0;
    const TVK_RESOURCE *resource = nullptr; // not owned
};
struct RESOURCE_SHARED_PTR_OPRESULT {
    uint64_t status = 0;
    TVK_RESOURCE_PTR resource;
};
// Resource header attributes, then "status".
PLEXA_API void xml_write_resource_opresult(Node &item, const RESOURCE_OPRESULT &result);
PLEXA_API void xml_write_resource_opresult(Node &item, const RESOURCE_SHARED_PTR_OPRESULT &result);
PLEXA_API void xml_write_resource_opresult_list(Node &record,
                                                const std::list<std::unique_ptr<RESOURCE_OPRESULT>> &list);
PLEXA_API void xml_write_resource_opresult_list(Node &record,
                                                const std::list<std::unique_ptr<RESOURCE_SHARED_PTR_OPRESULT>> &list);

} // namespace svc
