// Records of the KVM-seat window codes 0xC001 to 0xC005 and 0xC007 to
// 0xC00B, and their request readers. The handler reads one list per request
// from the "record" element, finds each item's wall and hands the list as it
// is to the wall's device controller.
//
// Fields keep the widths of the device-control plug-in interface; a number
// wider than its field keeps its low bits (300 in an 8-bit field is 44).
// The records are ordinary C++ types: the plug-ins are built by the same
// compiler, so no byte packing is imposed on records holding strings and
// lists. Each item's nested list is read from the item's own "item"
// children.
#pragma once

#include <QSV_ServiceCodecs/CodecCore.h>

#include <QSV_ResourceRecords/ResourceBase.h>

#include <cstdint>
#include <list>
#include <string>

namespace svc {

struct KVMSEAT_HEAD {
    uint32_t oid = 0xFFFF;
    uint16_t reserved1 = 0;
    std::wstring wallId;
    uint16_t reserved2 = 0;
};

struct KVMSEAT_AREA {
    TVK_RECT rect;
    uint32_t oid = 0xFFFF;
    uint16_t mouseRate = 50;
    uint16_t reserved1 = 0;
};

struct KVMSEAT_ID {
    uint32_t oid = 0xFFFF;
    uint32_t reserved1 = 0;
};

struct KVMSEAT_RELATION {
    uint32_t relation = 0;
    uint32_t reserved1 = 1;
};

struct KVMSEAT_WALL_AREA {
    std::wstring wallId;
    uint16_t reserved1 = 0;
    TVK_RECT rect;
};

struct KVMSEAT_WINDOW {
    uint32_t handle = 0xFFFFFFFFu;
    TVK_RECT rect;
    uint32_t oid = 0xFFFF;
    uint8_t mouseRate = 50;
    uint16_t reserved1 = 0;
    uint8_t reserved2 = 0;
};

struct KVMSEAT_HANDLE {
    uint32_t handle = 0xFFFFFFFFu;
    uint8_t reserved1 = 0;
    uint16_t reserved2 = 0;
};

struct KVMSEAT_WINDOW_PAIR {
    uint32_t handle = 0xFFFFFFFFu;
    TVK_RECT rect;
    uint32_t handle2 = 0xFFFFFFFFu;
    uint32_t reserved1 = 0;
};

struct KVMSEAT_C001 : KVMSEAT_HEAD {
    std::list<KVMSEAT_AREA> areas;
};
struct KVMSEAT_C002 : KVMSEAT_HEAD {
    std::list<KVMSEAT_AREA> areas;
    uint32_t rows = 0;
    uint32_t cols = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};
struct KVMSEAT_C003 : KVMSEAT_HEAD {
    std::list<KVMSEAT_ID> ids;
};
struct KVMSEAT_C004 : KVMSEAT_HEAD {
    uint8_t mouseControl = 1;
    uint32_t reserved3 = 0;
    std::list<KVMSEAT_RELATION> relations;
};
struct KVMSEAT_C005 {
    uint32_t oid = 0xFFFF;
    uint16_t reserved1 = 0;
    std::list<KVMSEAT_WALL_AREA> areas;
};
struct KVMSEAT_C007 : KVMSEAT_HEAD {
    std::list<KVMSEAT_WINDOW> windows;
};
// Its 16-bit reserved2 slot is split: areatype, then an 8-bit reserved2.
struct KVMSEAT_C008 {
    uint32_t oid = 0xFFFF;
    uint16_t reserved1 = 0;
    std::wstring wallId;
    uint8_t areatype = 1;
    uint8_t reserved2 = 0;
    std::list<KVMSEAT_HANDLE> handles;
};
struct KVMSEAT_C009 : KVMSEAT_HEAD {
    uint32_t handle = 0xFFFFFFFFu;
    uint8_t top = 1;
};
struct KVMSEAT_C00A : KVMSEAT_HEAD {
    uint8_t active = 1;
};
struct KVMSEAT_C00B : KVMSEAT_HEAD {
    std::list<KVMSEAT_WINDOW_PAIR> pairs;
};

PLEXA_API void xml_read_kvmseat_list(Node &record, std::list<KVMSEAT_C001> &list);
PLEXA_API void xml_read_kvmseat_list(Node &record, std::list<KVMSEAT_C002> &list);
PLEXA_API void xml_read_kvmseat_list(Node &record, std::list<KVMSEAT_C003> &list);
PLEXA_API void xml_read_kvmseat_list(Node &record, std::list<KVMSEAT_C004> &list);
PLEXA_API void xml_read_kvmseat_list(Node &record, std::list<KVMSEAT_C005> &list);
PLEXA_API void xml_read_kvmseat_list(Node &record, std::list<KVMSEAT_C007> &list);
PLEXA_API void xml_read_kvmseat_list(Node &record, std::list<KVMSEAT_C008> &list);
PLEXA_API void xml_read_kvmseat_list(Node &record, std::list<KVMSEAT_C009> &list);
PLEXA_API void xml_read_kvmseat_list(Node &record, std::list<KVMSEAT_C00A> &list);
PLEXA_API void xml_read_kvmseat_list(Node &record, std::list<KVMSEAT_C00B> &list);

} // namespace svc
