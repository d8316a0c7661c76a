// Readers of the resource requests' parameter lists: supported types and
// models, enumerations by group, batch and type, typed lists to modify,
// resource/text pairs, search conditions, group and right queries.
//
// Each reader takes a node on the list's element (normally the request's
// "record") and the handler's list; entries are read from the "item"
// children only (see CodecCore.h).
#pragma once

#include <QSV_ServiceCodecs/CodecCore.h>

#include <QSV_ResourceRecords/ResourceBase.h>

#include <list>
#include <set>
#include <string>
#include <utility>

namespace svc {

struct TYPE_MODEL_ENTRY {
    int32_t type = 0;
    std::wstring model;
};

struct ENUM_RESOURCE_BY_TYPE {
    int32_t type = 0;
    bool detail = false;
    bool isPad = false;
};

struct ENUM_RESOURCE_BY_GROUP : ENUM_RESOURCE_BY_TYPE {
    std::wstring groupid;
};

// count is a paging request, not a size: the handler bounds what it answers.
struct ENUM_RESOURCE_BY_BATCH : ENUM_RESOURCE_BY_TYPE {
    std::wstring begin;
    uint32_t count = 0;
    bool lower = false;
    bool InterSignal = false;
};

using RESOURCE_TEXT_PAIR = std::pair<TVK_RESOURCE_PTR, std::wstring>;

struct SEARCH_CONDITION {
    int32_t type = 0;
    bool like = false;
    bool detail = false;
    std::list<std::wstring> list;
};

struct GROUP_QUERY {
    int32_t type = 0;
    std::wstring groupid;
};

struct RIGHT_QUERY {
    std::wstring user;
    int32_t type = 0;
    std::wstring groupid;
};

PLEXA_API void xml_read_type_set(Node &element, std::set<int32_t> &types);
PLEXA_API void xml_read_type_model_list(Node &element, std::list<TYPE_MODEL_ENTRY> &list);
PLEXA_API void xml_read_enum_by_type(Node &item, ENUM_RESOURCE_BY_TYPE &entry);
PLEXA_API void xml_read_enum_by_type_list(Node &element, std::list<ENUM_RESOURCE_BY_TYPE> &list);
PLEXA_API void xml_read_enum_by_group_list(Node &element, std::list<ENUM_RESOURCE_BY_GROUP> &list);
PLEXA_API void xml_read_enum_by_batch_list(Node &element, std::list<ENUM_RESOURCE_BY_BATCH> &list);
PLEXA_API void xml_read_tresource_list_list(Node &element, std::list<TYPED_RESOURCE_LIST> &list);
PLEXA_API void xml_read_resource_pair_list(Node &element, std::list<RESOURCE_TEXT_PAIR> &list);
PLEXA_API void xml_read_search_list(Node &element, std::list<SEARCH_CONDITION> &list);
PLEXA_API void xml_read_group_query_list(Node &element, std::list<GROUP_QUERY> &list);
PLEXA_API void xml_read_right_query_list(Node &element, std::list<RIGHT_QUERY> &list);

// A list of wide strings, one per "item", its text (0x1006 and the like).
PLEXA_API void xml_read_string_list(Node &element, std::list<std::wstring> &list);

} // namespace svc
