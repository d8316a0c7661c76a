// The client's resource codec: the request bodies and reply readers of the
// resource requests (enumeration, search, change, models, XML UI, online
// users) and the record dispatch by type code and form.
//
// Resource records and their XML form are the master's (QSV_ResourceRecords):
// the dispatch below calls that codec, so a record written by the client is
// read by the master into an equal record and back. The client differs only
// where it must: a processor's masked password read from the master is never
// written back (see xml_write_resource_list_by_type).
//
// Every function works on a pugixml element; writers append, readers follow
// the list rule (an element without children leaves the caller's list; else
// the list takes one entry per "item" child, in document order).
#pragma once

#include <QSV_ResourceRecords/OnlineUser.h>
#include <QSV_ResourceRecords/ParamRecords.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <platform/export.h>

#include <pugixml.hpp>

#include <cstdint>
#include <list>
#include <memory>
#include <string>

struct SEARCH_RESOURCE {
    bool detail = false;
    std::wstring group;
    TVK_RESOURCE_PTR resource;
};
using SEARCH_RESOURCE_LIST = TRESOURCE_LIST<std::shared_ptr<SEARCH_RESOURCE>>;
using TVK_RESOURCE_PTR_LIST = TRESOURCE_LIST<TVK_RESOURCE *>;
using TVK_RESOURCE_PTR_LIST_WITH_GROUP = TRESOURCE_LIST_WITH_GROUP<TVK_RESOURCE *>;

// ENUM_RESOURCE_BY_TYPE, ENUM_RESOURCE_BY_GROUP and ENUM_RESOURCE_BY_BATCH:
// the records library's (ParamRecords.h).
struct SEARCH_CONDITION {
    int32_t type = 0;
    bool like = false;
    bool detail = false;
    std::list<std::wstring> texts;
};
struct GROUP_REFRESH_ITEM {
    int32_t type = 0;
    std::wstring groupid;
};
struct QUERY_PARENT_GROUP {
    TVK_RESOURCE_LIST groups;
    TVK_RESOURCE_PTR leaf;
};
struct MOVE_RESOURCE_ITEM {
    std::wstring groupid;
    TVK_RESOURCE_LIST resources;
};
struct REMOVE_BY_GROUP_ITEM {
    TVK_RESOURCE_LIST resources;
    std::wstring groupid;
};
struct PROCESSOR_SYSID_ITEM {
    TVK_RESOURCE_PTR processor;
    std::wstring sysid;
};

struct CUBE_RESOLUTION {
    uint16_t width = 0;
    uint16_t height = 0;
};
struct DEVICE_MODEL_INFO {
    int32_t output = 0;
    std::wstring model;
    std::wstring dispModel; // "disp-model"
    std::wstring modeltype;
    std::wstring controlmode;
    std::wstring controlflag;
    std::wstring lcdTypeflag;
    uint32_t poweron = 0;
    uint32_t poweroff = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t horRecvNum = 1;
    uint16_t verRecvNum = 1;
    int32_t type = 0;
    std::list<CUBE_RESOLUTION> CubeResolutionLst;
};
struct DEVICE_MODEL_LIST {
    int32_t type = 0;
    std::list<DEVICE_MODEL_INFO> models;
};
struct RESOURCE_XML_UI_QUERY {
    int32_t type = 0;
    std::wstring model;
};
struct RESOURCE_XML_UI {
    std::wstring model;
    std::wstring xml;
};
struct RESOURCE_XML_UI_LIST {
    int32_t type = 0;
    std::list<RESOURCE_XML_UI> entries;
};

namespace client_codec {

using XNode = pugi::xml_node;

// --- Record dispatch -----------------------------------------------------------
// A new record of the class (type, full) selects, filled from the element.
PLEXA_API void xml_create_resource_by_type(XNode element, bool full, int type, TVK_RESOURCE_PTR &out);
// The records into the child "list", one "item" each, in the form detail selects.
PLEXA_API void xml_write_resource_list_by_type(XNode e, bool detail, int type, const TVK_RESOURCE_LIST *records);
PLEXA_API void xml_write_resource_ptr_list_by_type(XNode e, bool detail, int type,
                                                   const std::list<TVK_RESOURCE *> *records);
// Header-only items of the named child.
PLEXA_API void write_resource_list(XNode e, const char *name, const TVK_RESOURCE_LIST *records);
PLEXA_API void write_resource_ptr_list(XNode e, const char *name, const std::list<TVK_RESOURCE *> *records);
PLEXA_API void xml_read_search_resource(XNode item, std::shared_ptr<SEARCH_RESOURCE> &out);
// A processor's password value as the master masks it in answers.
PLEXA_API bool IsMaskedSecret(const std::wstring &value);

// --- Enumeration and search bodies ----------------------------------------------
PLEXA_API void xml_write_enum_by_type(XNode item, const ENUM_RESOURCE_BY_TYPE &e);
PLEXA_API void write_enum_by_group_items(XNode e, const char *name, const std::list<ENUM_RESOURCE_BY_GROUP *> *items);
PLEXA_API void write_enum_by_batch_items(XNode e, const std::list<ENUM_RESOURCE_BY_BATCH *> *items);
PLEXA_API void xml_write_search_condition(XNode item, const SEARCH_CONDITION &c);
PLEXA_API void write_search_conditions(XNode e, const char *name, const std::list<SEARCH_CONDITION *> *items);
PLEXA_API void write_group_refresh_list(XNode e, const char *name, const std::list<GROUP_REFRESH_ITEM *> *items);
PLEXA_API void read_resource_lists(XNode e, std::list<TYPED_RESOURCE_LIST> &lists);
PLEXA_API void read_resource_lists_with_group(XNode e, std::list<TYPED_RESOURCE_LIST_WITH_GROUP> &lists);
PLEXA_API void read_search_results(XNode e, std::list<SEARCH_RESOURCE_LIST> &lists);
PLEXA_API void read_parent_groups(XNode e, std::list<QUERY_PARENT_GROUP> &groups);

// --- Change bodies ----------------------------------------------------------------------
PLEXA_API void xml_write_tresource_list(XNode item, const TYPED_RESOURCE_LIST &list);
PLEXA_API void xml_write_tresource_ptr_list(XNode item, const TVK_RESOURCE_PTR_LIST &list);
PLEXA_API void write_resource_lists_with_group(XNode e, const char *name,
                                               const std::list<TYPED_RESOURCE_LIST_WITH_GROUP *> *lists);
PLEXA_API void write_resource_ptr_lists_with_group(XNode e, const char *name,
                                                   const std::list<TVK_RESOURCE_PTR_LIST_WITH_GROUP *> *lists);
PLEXA_API void write_move_items(XNode e, const char *name, const std::list<MOVE_RESOURCE_ITEM *> *items);
PLEXA_API void write_remove_by_group_items(XNode e, const char *name, const std::list<REMOVE_BY_GROUP_ITEM> *items);
PLEXA_API void write_processor_sysid_items(XNode e, const std::list<PROCESSOR_SYSID_ITEM> *items);

// --- Models, XML UI, online users, rectangles ---------------------------------------------
PLEXA_API void write_xml_ui_queries(XNode e, const char *name, const std::list<RESOURCE_XML_UI_QUERY *> *items);
PLEXA_API void read_model_lists(XNode e, std::list<DEVICE_MODEL_LIST> &lists);
PLEXA_API void xml_read_device_model(XNode item, DEVICE_MODEL_INFO &model);
PLEXA_API void read_resolution_list(XNode e, const char *name, std::list<CUBE_RESOLUTION> &list);
PLEXA_API void read_xml_ui_lists(XNode e, std::list<RESOURCE_XML_UI_LIST> &lists);
PLEXA_API void read_online_users(XNode e, std::list<std::shared_ptr<ONLINE_USER_RESOURCE>> &users);
PLEXA_API void xml_write_rect(XNode e, const TVK_RECT &rect);
PLEXA_API void xml_read_rect(XNode e, TVK_RECT &rect);

} // namespace client_codec

// --- Resource change builders -----------------------------------------------------------------
// Each sends one "item" per list under "record" and reads no records.
// requestId, when given, receives the id before sending (for CancelTVKRequest).
PLEXA_API std::uint64_t ModifyResourceLists(const std::list<TYPED_RESOURCE_LIST *> *lists, std::wstring &end,
                                            unsigned timeoutMs);
PLEXA_API std::uint64_t ModifyResourcePtrLists(const std::list<TVK_RESOURCE_PTR_LIST *> *lists, std::wstring &end,
                                               unsigned timeoutMs);
PLEXA_API std::uint64_t SendResourceListsWithGroup(unsigned code,
                                                   const std::list<TYPED_RESOURCE_LIST_WITH_GROUP *> *lists,
                                                   std::wstring &end, unsigned timeoutMs, unsigned *requestId);
PLEXA_API std::uint64_t SendResourcePtrListsWithGroup(unsigned code,
                                                      const std::list<TVK_RESOURCE_PTR_LIST_WITH_GROUP *> *lists,
                                                      std::wstring &end, unsigned timeoutMs);
