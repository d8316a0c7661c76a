// Handlers whose work lies elsewhere: the four mode-preview requests (their
// bodies are the mode handlers' PreviewModes, PreviewModesOnWalls,
// EndModePreviews and EndWallModePreviews), the air-screen broadcast
// (0x2021) and the split-screen broadcast (0x9009, which also stores the
// wall's split-screen state as custom data "SPLIT-SCREEN-" + wall id).
#pragma once

#include "handlers.h"

namespace qsv::handlers {

void OnModePreviewStart(const RequestCall &, ResponseSlot &, UserLogSlot &);  // 0x3023
void OnModePreviewStart2(const RequestCall &, ResponseSlot &, UserLogSlot &); // 0x3029
void OnModePreviewApply(const RequestCall &, ResponseSlot &, UserLogSlot &);  // 0x3024
void OnModePreviewApply2(const RequestCall &, ResponseSlot &, UserLogSlot &); // 0x3028
// Neither answers a body nor writes a user-log row.
void OnChangeAirScreenMode(const RequestCall &, ResponseSlot &, UserLogSlot &);  // 0x2021
void OnBroadcastSplitScreen(const RequestCall &, ResponseSlot &, UserLogSlot &); // 0x9009

} // namespace qsv::handlers
