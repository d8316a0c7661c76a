// What the three files of the resource handlers share (resource_handlers.cpp:
// the changes; resource_enum_handlers.cpp: the enumerations and lookups;
// resource_change_rights.cpp: what a change may touch and who may make it).
#pragma once

#include "handlers.h"

#include <QSV_ResourceMgr/ResourceMgr.h>
#include <QSV_ResourceRecords/ResourceXml.h>

#include <cstdint>
#include <list>
#include <memory>

namespace qsv::handlers {

using OpResultLog = TUSERLOG<OPRESULT_LIST>;
using EnumFailLog = TUSERLOG<std::list<std::unique_ptr<::RESOURCE_OPRESULT>>>;

inline constexpr std::int32_t kOutputIpVideo = 3;
inline constexpr std::int32_t kOutputIpVideo4K = 129;

// The "record" element of the request, or a null node.
pugi::xml_node RecordOf(const RequestCall &call, svc::Node &root);

inline TVKRESULT SomeFailed(bool failed) { return MakeMasterResult(failed ? 1 : kStatusOk); }

// Marks which signals of the list can be shown as a preview (see its
// definition in resource_enum_handlers.cpp).
void MarkSignalPreview(const INNER_ONLINE_USER_RESOURCE *requester, TVK_RESOURCE_LIST &signals, bool ownRecords);

} // namespace qsv::handlers
