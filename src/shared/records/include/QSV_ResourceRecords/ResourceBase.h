// The base record of every resource, the typed resource lists and the small
// value types (points, rectangles, wall areas, string maps) that records share.
//
// Records are heap objects held only through std::shared_ptr and passed in
// std::list. Each class has one virtual operation, its destructor, so code
// that needs the concrete class looks at the type code and uses dynamic_cast;
// the classes are exported from this one library so that cast works across
// the master, its resource-database plug-ins and the inter-system link.
// Records carry no lock: their owners (caches, lists, messages) guard them.
#pragma once

#include <platform/export.h>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>

// Ordered map from key to value text, as every "extra" of a record.
using StringMap = std::map<std::wstring, std::wstring>;

// A cell or point: unsigned coordinates, written as attributes "x" and "y".
struct TVK_POINT {
    uint32_t x = 0;
    uint32_t y = 0;
    bool operator==(const TVK_POINT &) const = default;
};

// A window or area rectangle: signed origin, unsigned size.
struct TVK_RECT {
    int32_t left = 0;
    int32_t top = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    bool operator==(const TVK_RECT &) const = default;
};

// An area of unit cells on a wall, both corners included.
struct WALL_AREA {
    std::wstring wallid;
    uint32_t startcol = 0;
    uint32_t startrow = 0;
    uint32_t endcol = 0;
    uint32_t endrow = 0;
    bool operator==(const WALL_AREA &) const = default;
};

// The root of every resource record. A record read in the header-only form
// is a plain TVK_RESOURCE whatever its type code.
class PLEXA_API TVK_RESOURCE {
public:
    TVK_RESOURCE() = default;
    TVK_RESOURCE(std::wstring oid, int type, std::wstring name, uint32_t kvmID);
    TVK_RESOURCE(const TVK_RESOURCE &) = default;
    TVK_RESOURCE &operator=(const TVK_RESOURCE &) = default;
    virtual ~TVK_RESOURCE();

    std::wstring oid;
    int32_t type = 0;
    std::wstring name;
    std::wstring Section;
    uint32_t kvmID = 0;
    int32_t order = -1;
};

using TVK_RESOURCE_PTR = std::shared_ptr<TVK_RESOURCE>;
using TVK_RESOURCE_LIST = std::list<TVK_RESOURCE_PTR>;

// A list of resources of one type, in the full (detail) or base form, with
// the group records that accompany them (headers only).
template <class T> class TRESOURCE_LIST {
public:
    virtual ~TRESOURCE_LIST() = default;

    int32_t type = 0; // RT_NOTSUPPORTED
    bool detail = false;
    std::list<T> entries;
    std::list<T> groups;
};

template <class T> class TRESOURCE_LIST_WITH_GROUP : public TRESOURCE_LIST<T> {
public:
    std::wstring groupid;
};

using TYPED_RESOURCE_LIST = TRESOURCE_LIST<TVK_RESOURCE_PTR>;
using TYPED_RESOURCE_LIST_WITH_GROUP = TRESOURCE_LIST_WITH_GROUP<TVK_RESOURCE_PTR>;

// Resources to remove from one group (COMMAND_DELETE_RESOURCE_BY_GROUP).
struct RESOURCE_GROUP_ITEM {
    TVK_RESOURCE_LIST resources;
    std::wstring groupid;
};

// Resources to move into one group (COMMAND_MOVE_RESOURCE).
struct GROUP_OID_ITEM {
    std::wstring groupid;
    TVK_RESOURCE_LIST oids;
};
