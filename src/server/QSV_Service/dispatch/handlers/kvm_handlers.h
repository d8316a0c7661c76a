// The KVM system's binary window commands (0xB001 to 0xB008, 0xC006) and the
// operators' KVM events (0x3081).
//
// A KVM system never logs in: its commands are served only to the peers the
// "KVM-Server" item of ServiceMgrConfig.xml lists (server-address item, as
// "Sub-Center"), and they act as the account that "KVM-Account" names (its
// user record gives their priority, rights and kvmID). Without both, or from
// any other peer, the codes answer as codes the master does not serve.
//
// Bodies and replies are packed little-endian records. Each body is checked
// against its layout before anything is read: a body shorter than its
// layout, or a count that does not fit it, gets a 4-byte error reply
// (status word of {0x1012, 0x10001}) and the session goes on.
#pragma once

#include "handlers.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qsv::handlers {

// ---- the KVM peers ---------------------------------------------------------------
inline constexpr const wchar_t *ITEM_KVM_SERVER = L"KVM-Server";
inline constexpr const wchar_t *ITEM_KVM_ACCOUNT = L"KVM-Account";

// The online user the peer acts as: null when the peer is not listed or the
// account is not configured or has no user record. The configuration is read
// once, at the first KVM request.
OnlineUserPtr KvmPeerUser(const std::string &peerIp, std::uint64_t session, const std::string &peerText,
                          const std::string &localIp);

// Copies what an online user takes from the account's user record at login
// (session_handlers.cpp; the login and the KVM peers share it).
void FillOnlineUserFromRecord(INNER_ONLINE_USER_RESOURCE &online, const USER_RESOURCE &user);

// ---- binary records ---------------------------------------------------------------
// The 32-bit form of a result code in every reply: status bits 0-15, then
// module bits 0-7, then module bits 8-15 ORed with bits 16-23.
std::uint32_t KvmStatusWord(TVKRESULT result);

struct KvmWindowRequest { // 0xB001, 0xB002, 0xB003, 0xB005, 0xB006: 32 bytes
    std::uint32_t kvmId = 0, wall = 0, source = 0;
    std::int32_t x = 0, y = 0, width = 0, height = 0, windowId = -1;
};
struct KvmRegionRequest { // 0xB007, 0xB008: 25 bytes
    std::uint32_t kvmId = 0, wall = 0;
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    std::uint8_t flags = 0;
};
struct KvmCrossEntry {
    std::uint32_t device = 0, signal = 0;
    std::uint8_t connect = 0;
    const std::uint8_t *raw = nullptr; // the entry's 10 bytes in the body
};
struct KvmCrossRequest { // 0xB004: 8 + 10 x count bytes
    std::uint32_t kvmId = 0;
    std::uint16_t echo = 0;
    std::vector<KvmCrossEntry> entries;
};
struct KvmPtzRequest { // 0xC006: 19 bytes
    std::uint32_t signal = 0, first = 0, second = 0;
    std::uint16_t action = 0;
    std::uint8_t flag = 0;
};
// False when the body is shorter than the layout (or, for 0xB004, the count
// does not fit the body); bytes beyond the layout are not read.
bool ReadKvmWindowRequest(const std::uint8_t *body, std::size_t bytes, KvmWindowRequest &out);
bool ReadKvmRegionRequest(const std::uint8_t *body, std::size_t bytes, KvmRegionRequest &out);
bool ReadKvmCrossRequest(const std::uint8_t *body, std::size_t bytes, KvmCrossRequest &out);
bool ReadKvmPtzRequest(const std::uint8_t *body, std::size_t bytes, KvmPtzRequest &out);

// ---- the binary handlers ----------------------------------------------------------
struct KvmCall {
    OnlineUserPtr user;
    const std::uint8_t *body = nullptr;
    std::size_t bytes = 0;
};
// The reply body; none: the response's XML goes out instead.
using KvmReply = std::optional<std::vector<std::uint8_t>>;
using KvmHandler = void (*)(const KvmCall &call, ResponseSlot &response, UserLogSlot &userLog, KvmReply &reply);
// The handler of a binary KVM code, or null for every other code.
KvmHandler FindKvmHandler(std::uint32_t code);
// The reply of a request that failed before or inside its handler.
std::vector<std::uint8_t> KvmErrorReply(TVKRESULT status);

// The routes of a cross-switch entry (0xB004) go through the multi-device
// walls, which install this; without it every resolved entry fails.
struct KvmCrossRoute {
    bool connect = false;
    bool kvmRoute = false; // a KVM route (device back to signal), else video
    std::uint32_t kvmId = 0;
    std::wstring first, second; // resource ids, in route order
    int firstType = 0, secondType = 0;
};
using KvmCrossRouter = std::function<TVKRESULT(const INNER_ONLINE_USER_RESOURCE &user, const KvmCrossRoute &route)>;
void SetKvmCrossRouter(KvmCrossRouter router);

// ---- 0x3081: operators' keyboard and mouse events ---------------------------------
void OnKvmEvents(const RequestCall &, ResponseSlot &, UserLogSlot &);

} // namespace qsv::handlers
