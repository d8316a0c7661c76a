// How the plug-in understands a central-control host's items: the five
// kinds (0 screen, 1 light, 2 volume, 3 air conditioner, 4 curtain; the
// records' CENTRAL_KIND_*), the list of the host each kind lives in, the
// values a new item gets, item ids, the kinds' display texts, channel
// numbers and the air-conditioner temperature rule.
//
// Channels: an item's channel is kind × 65536 + its 1-based position in its
// kind's list (the low part kept to 16 bits). The master sends
// channel & 0xFFFF as the unit number, so two items of one kind must never
// share a channel: every edit of a host's items numbers the lists by
// position again rather than counting on the kept numbers.
//
// Air conditioners: the operator gives the cooling minimum and the heating
// minimum (0 to 40); the cooling maximum is the minimum + 10, the heating
// maximum the minimum + 4, and the set value the middle of the cooling
// range. Pure functions; any thread.
#pragma once

#include <QSV_ResourceRecords/ResourceRecords.h>

#include <memory>
#include <string>
#include <vector>

namespace centralctl {

inline constexpr int kCentralKindCount = 5;
inline constexpr int kCentralChannelStride = 65536;
inline constexpr int kAcMaxMinimum = 40, kAcCoolingSpan = 10, kAcHeatingSpan = 4;

// The item of a kind with the values a new item gets (null for no kind).
std::shared_ptr<CENTRAL_BASE_INFO> NewCentralItem(int kind);
// The type's name, a full stop and a new UUID.
std::wstring MakeCentralItemID(int type);
// The display text of a kind; empty for any other number.
std::wstring CentralItemKindText(int kind);

// kind × 65536 + position + 1, the position's low 16 bits.
int CentralChannel(int kind, int position);
// Numbers the items of every list of the host by position; returns the
// number of curtains.
int NumberCentralChannels(CENTRAL_RESOURCE &host);
// Numbers one kind's list by position (after a deletion).
void NumberKindChannels(CENTRAL_RESOURCE &host, int kind);

// Items of a kind in the host's list for it (0 for no kind).
int CentralItemCount(const CENTRAL_RESOURCE &host, int kind);
// The items of one kind of a host, as read-only pointers in list order
// (none for no kind).
std::vector<const CENTRAL_BASE_INFO *> CentralKindItems(const CENTRAL_RESOURCE &host, int kind);
// The item at a position of a kind's list; null when out of range.
CENTRAL_BASE_INFO *CentralItemAt(CENTRAL_RESOURCE &host, int kind, int position);
// Appends a copy of the item to its kind's list with the next channel
// (count + 1); false when its kind is none or its class does not fit.
bool AppendCentralItem(CENTRAL_RESOURCE &host, const CENTRAL_BASE_INFO &item);
// Removes the item at a position of a kind's list and numbers the rest.
bool RemoveCentralItem(CENTRAL_RESOURCE &host, int kind, int position);

// Writes an edited copy into the host's item of the same id (ids compared
// exactly): name and description, and for two air conditioners the heating
// flag, the minimums with their maximums and the set value. Another id
// leaves the target as it was.
void ApplyCentralItemEdit(const CENTRAL_BASE_INFO &edited, CENTRAL_BASE_INFO &target);
// A copy of an item as the record class of its kind (null for no kind or
// a record of another class).
std::shared_ptr<CENTRAL_BASE_INFO> CopyCentralItem(const CENTRAL_BASE_INFO &item);

// Sets the temperatures of an air conditioner from the two minimums.
void ApplyAcTemperatures(CENTRAL_AC_INFO &ac, int coolingMin, int heatingMin, bool heatEnable);
// A temperature field's text as a number: empty is 0, anything not digits
// or above 40 is refused (-1).
int ParseAcMinimum(const std::wstring &text);

} // namespace centralctl
