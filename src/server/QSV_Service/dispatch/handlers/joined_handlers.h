// Requests of joined master systems (0xA001 to 0xA005): another master's
// inter-system link shows its signals on this master's walls. The link
// sends ordinary client requests, logged in as an account of this master;
// only an account that holds the link right (or the administrator) is
// served, everyone else gets {0x1012, 0x10001}. The records of the other
// system's signals that come with a request are cached and announced to
// this master's clients, but only under ids that carry the inter-system
// prefix "INTERTVK.": a request can never put a record under one of this
// master's own ids into the cache.
#pragma once

#include "handlers.h"
#include "wall_mode.h"

#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_ResourceRecords/WindowRecords.h>

#include <list>
#include <string>

namespace qsv::handlers {

// The right (an entry of the account's permission set) of the account a
// joined system logs in with.
inline constexpr const wchar_t *RIGHT_INTER_SYSTEM_LINK = L"inter-system-link";

// Whether the caller may send the joined-system requests.
bool MayServeJoinedSystem(const INNER_ONLINE_USER_RESOURCE *user);

void OnInterGetResBySPath(const RequestCall &, ResponseSlot &, UserLogSlot &);     // 0xA001
void OnInterReleaseResBySPath(const RequestCall &, ResponseSlot &, UserLogSlot &); // 0xA002
void OnInterCreateWindow(const RequestCall &, ResponseSlot &, UserLogSlot &);      // 0xA003
void OnInterReplaceWindow(const RequestCall &, ResponseSlot &, UserLogSlot &);     // 0xA004
void OnInterApplyMode(const RequestCall &, ResponseSlot &, UserLogSlot &);         // 0xA005

// Ids of a road that carry the inter-system prefix and name none of the
// sender's own signals (`interSignals`, ignoring case) lose the prefix: the
// sender prefixed this master's resources.
void StripInterPrefix(const TVK_RESOURCE_LIST &interSignals, std::list<WND_SPATH_NODE> &road);
// Caches the sender's signal records that are not cached yet (use count 0)
// and announces each new one with MESSAGE_ADD_RESOURCE. Records without the
// inter-system prefix are dropped (logged), as are records already cached.
// `records` keeps what was announced.
void PublishInterResources(TVK_RESOURCE_LIST &records);

// Before a mode is applied here: the parts that linked systems hold are split
// off and handed to the inter-system database, one sub-result per linked
// wall in `result`; windows that cannot be given to the link fail the item
// (`failed`). True when nothing of the mode is left for this system.
bool HandOverJoinedParts(const INNER_ONLINE_USER_RESOURCE &user, MODE_RESOURCE &mode, MODE_RESULT &result,
                         bool &failed);

// Before a mode is previewed here: the parts that linked systems hold (the
// mode's own wall when it is a linked one, with its desktop fields and
// windows; multi-device windows whose first hop leads to a linked device;
// slave modes on linked walls) are taken out of `mode` and dropped, since a
// preview cannot be shown on another system. True when anything was taken.
bool DropJoinedParts(MODE_RESOURCE &mode);

} // namespace qsv::handlers
