// The texts a log row shows, in the windows' lists and in the workbooks
// alike: local times, user names from the client's cache, action and status
// texts, device kinds and warning texts. Any thread (the client core's cache
// and tables are read-only here).
#pragma once

#include <QCL_PlexaExplorerHelper/LocalResources.h>

#include <cstdint>
#include <list>
#include <memory>
#include <string>

namespace warnlog {

// A UTC time text as local "YYYY-MM-DD HH:MM:SS" (cut to 19 characters).
std::wstring LocalTime(const std::wstring &utc);
// A local time text of a list as UTC (the deletion's bounds).
std::wstring UtcTime(const std::wstring &local);
// The name of the cached user with exactly that id; empty when none.
std::wstring UserNameOf(const std::list<std::shared_ptr<TVK_RESOURCE>> &users, const std::wstring &id);
// The command text of the action, or the action name when it has none.
std::wstring ActionText(const std::wstring &action);
// The status text of a result code after its last ">" (whole without one).
std::wstring StatusText(std::uint64_t status);
// The localised name of a device kind.
std::wstring DeviceKindText(int type);
// The warning's text for its device kind, empty when the tables lack it.
std::wstring WarnText(int type, std::uint32_t code);
// The warning code as the list shows it: four lower-case hex digits at least.
std::wstring WarnCodeHex(std::uint32_t code);

} // namespace warnlog
