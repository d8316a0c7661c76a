// The mode-application handlers (0x3009, 0x3013, 0x3017, 0x3018, 0x3022),
// the wall-mirror switches (0x3021) and the one procedure the mode
// applications share (ApplyModes): every requested mode is found, applied
// on its wall (or a stand-in wall) and on the walls of its slave modes, one
// result per mode goes to the user-operation log, and the snapshot is sent.
#pragma once

#include "handlers.h"

#include <QSV_ResourceRecords/ResourceRecords.h>

#include <memory>
#include <string>
#include <vector>

namespace qsv {
class CMultiWall;
}

namespace qsv::handlers {

void OnApplyMode(const RequestCall &, ResponseSlot &, UserLogSlot &);              // 0x3009
void OnApplyModeEx(const RequestCall &, ResponseSlot &, UserLogSlot &);            // 0x3013
void OnApplyModeWithGroupId(const RequestCall &, ResponseSlot &, UserLogSlot &);   // 0x3017
void OnApplyModeWithGroupIdEx(const RequestCall &, ResponseSlot &, UserLogSlot &); // 0x3018
void OnApplyMode2(const RequestCall &, ResponseSlot &, UserLogSlot &);             // 0x3022
void OnEnableWallMirror(const RequestCall &, ResponseSlot &, UserLogSlot &);       // 0x3021

// One requested mode: the mode (null when it was not found), and the group
// id and OSD text its windows open with.
struct ModeRequestItem {
    std::shared_ptr<MODE_RESOURCE> mode;
    std::wstring groupId;
    std::wstring osdText;
};
// The shared procedure: one result per item in request order; the answer is
// 1 when any item failed, else 0. A built-in mode is carried out as its own
// item. The snapshot is sent when the last item's mode was found and is not
// a "Last-" mode.
void ApplyModes(const INNER_ONLINE_USER_RESOURCE &user, CMultiWall &walls, std::vector<ModeRequestItem> &items,
                ResponseSlot &response, UserLogSlot &userLog, bool preview = false);

} // namespace qsv::handlers
