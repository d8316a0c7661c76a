// Identifiers of joined systems in this master's form, the presentation of a
// joined system's records, and the host functions the link calls.
//
// Everything a joined master presents here carries the link's prefix
// "INTERTVK." in front of its own identifier; the prefix is compared without
// regard to case and taken off only when the link talks to that master.
#pragma once

#include <QSV_ResourceRecords/ResourceBase.h>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>

class TVKMSG;

namespace interlink {

inline constexpr const wchar_t *kPrefix = L"INTERTVK.";
inline constexpr std::size_t kPrefixLength = 9;

inline constexpr std::uint64_t Result(std::uint32_t module, std::uint32_t status)
{
    return (std::uint64_t(module) << 32) | status;
}
inline constexpr std::uint32_t kModuleResDB = 0x40001;
inline constexpr std::uint32_t kModuleWindow = 0x10001;
inline constexpr std::uint32_t kModuleProtocol = 0x50001;
inline constexpr std::uint64_t kResDBOk = Result(kModuleResDB, 0);
inline constexpr std::uint64_t kWindowOk = Result(kModuleWindow, 0);
inline constexpr std::uint64_t kWindowFailed = Result(kModuleWindow, 1);
inline constexpr std::uint64_t kNotConnected = Result(kModuleProtocol, 0x1006);
// The transport's "no reply in time" (the joined master did not answer).
inline constexpr std::uint64_t kNoReplyInTime = Result(kModuleProtocol, 0x1004);
inline constexpr std::uint64_t kNoChannels = Result(kModuleResDB, 0x1005);
inline constexpr std::uint64_t kChangeRefused = Result(kModuleResDB, 0xA001);
inline constexpr std::uint64_t kNotBatchType = Result(kModuleResDB, 0x1001);
// The host issues no window ids: a joined master's window could not be named
// on this master, so none is opened, replaced or listed through the link.
inline constexpr std::uint64_t kNoWndIds = Result(kModuleWindow, 0x1001);
inline constexpr std::uint32_t Status(std::uint64_t r) { return std::uint32_t(r); }

enum class Direction { Local, Remote };

bool HasPrefix(const std::wstring &id);
bool EqualsNoCase(const std::wstring &a, const wchar_t *b);
// Local: the prefix in front, unless the id has it, is empty or is
// "PREVIEW_ID" (any case). Remote: the prefix taken off when present.
std::wstring ConvertInterId(const std::wstring &id, Direction direction);
// The identifier rewrite, and for local signals the fixed presentation: output
// IPVIDEO; a full signal gets the link's model and the extra values "channel",
// "StreamID" and "HostIp" where it has none.
void LocalizeResource(TVK_RESOURCE &record, Direction direction);
void LocalizeLayoutCells(TVK_RESOURCE &record);
// The five presented types, each with its root group; empty for others.
const std::map<int, std::wstring> &RootGroups();
std::wstring RootGroupOf(int type);
bool IsPresentedType(int type);

// The host's exports, bound by name on the host program. A missing one takes
// its "missing" behaviour: messages dropped, window id -1 (no joined window
// is shown and window requests are refused, see kNoWndIds), no give-back.
struct HostApi {
    using Broadcast = void (*)(const std::list<std::shared_ptr<TVKMSG>> &);
    using GenerateWndId = int (*)();
    using ReleaseWndId = void (*)(int);
    using GetResourceEx = std::uint64_t (*)(int, const std::wstring &, int, int, int, std::shared_ptr<TVK_RESOURCE> &);
    Broadcast broadcast = nullptr;
    GenerateWndId generateWndId = nullptr;
    ReleaseWndId releaseWndId = nullptr;
    GetResourceEx getResourceEx = nullptr;
};
void BindHost();
void UnbindHost();
const HostApi &Host();
// Hands messages to the host's broadcaster (dropped when it has none).
void Broadcast(std::list<std::shared_ptr<TVKMSG>> messages);
// A window id of the host's pool; -1 when the host issues none.
int GenerateWndId();
bool HostIssuesWndIds();
void ReleaseWndId(int id);
// Gives back one counted use of each signal in the host's resource cache.
void ReleaseHostSignals(const std::list<std::wstring> &ids);

} // namespace interlink
