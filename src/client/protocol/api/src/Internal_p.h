// Request builders shared by several export families.
#pragma once

#include <QCL_PlexaProtocolHelper/RequestRecords.h>

#include <pugixml.hpp>

#include <cstdint>
#include <list>
#include <string>

namespace plexa::protocol::api {

// Result trees deeper than this are cut: their deeper levels are not read.
inline constexpr int kMaxResultDepth = 64;

// "record" holds the text; the reply's "record" content goes to reply.
std::uint64_t RequestText(std::uint32_t code, const std::wstring &text, std::wstring &reply, std::wstring *end,
                          std::uint32_t timeoutMs);
// "record" holds one option item per entry; no records are read.
std::uint64_t RequestOptions(std::uint32_t code, const std::list<DEVICE_OPTION_VALUE> &options, std::wstring *end,
                             std::uint32_t timeoutMs);
// Writes one header item per resource under "record" and reads only "status"
// and "end" (also the removal requests of the resource API).
std::uint64_t RequestRecords(std::uint32_t code, const std::list<TVK_RESOURCE_PTR> &resources, std::wstring *end,
                             std::uint32_t timeoutMs);
void ReadOperationErrors(pugi::xml_node list, std::list<OPERATION_ERROR_INFO> &out);
// DEVICE_OPTION_ITEM list of a reply "record".
void ReadDeviceOptionItems(pugi::xml_node record, std::list<DEVICE_OPTION_ITEM> &out);

} // namespace plexa::protocol::api
