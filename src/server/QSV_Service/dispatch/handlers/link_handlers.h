// Handlers whose work lies elsewhere: the four mode-preview requests (their
// bodies are the mode handlers' PreviewModes, PreviewModesOnWalls,
// EndModePreviews and EndWallModePreviews), the device channel parameter
// requests (0x5011, 0x5012), the air-screen broadcast
// (0x2021) and the split-screen broadcast (0x9009, which also stores the
// wall's split-screen state as custom data "SPLIT-SCREEN-" + wall id).
#pragma once

#include "handlers.h"

namespace qsv::handlers {

void OnModePreviewStart(const RequestCall &, ResponseSlot &, UserLogSlot &);  // 0x3023
void OnModePreviewStart2(const RequestCall &, ResponseSlot &, UserLogSlot &); // 0x3029
void OnModePreviewApply(const RequestCall &, ResponseSlot &, UserLogSlot &);  // 0x3024
void OnModePreviewApply2(const RequestCall &, ResponseSlot &, UserLogSlot &); // 0x3028
// Device channel parameters through the devices' controllers; both answer
// {0, 0x10001} whatever the controllers say, and write no user-log row.
void OnSetDeviceChannelParams(const RequestCall &, ResponseSlot &, UserLogSlot &); // 0x5011
void OnGetDeviceChannelParams(const RequestCall &, ResponseSlot &, UserLogSlot &); // 0x5012
// Neither answers a body nor writes a user-log row.
void OnChangeAirScreenMode(const RequestCall &, ResponseSlot &, UserLogSlot &);  // 0x2021
void OnBroadcastSplitScreen(const RequestCall &, ResponseSlot &, UserLogSlot &); // 0x9009

// Whether the caller may change what the whole wall shows (the split-screen
// broadcast's right, and that of the wall settings kept as user data):
// walloption 2 never; a wall the registry holds by the caller's rights on
// all of it; a wall it does not hold (a scene's wall) when the caller's
// areas name it or are not limited.
bool MayLayOutWall(const INNER_ONLINE_USER_RESOURCE *user, const std::wstring &wallId);

} // namespace qsv::handlers
