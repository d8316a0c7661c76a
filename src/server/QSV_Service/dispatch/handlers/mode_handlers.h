// The mode-application handlers (0x3009, 0x3013, 0x3017, 0x3018, 0x3022),
// the wall-mirror switches (0x3021) and the one procedure the mode
// applications share (ApplyModes): every requested mode is found, applied
// on its wall (or a stand-in wall) and on the walls of its slave modes, one
// result per mode goes to the user-operation log, and the snapshot is sent.
#pragma once

#include "handlers.h"

#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_ServiceCodecs/OptionRecords.h>

#include <list>

#include <memory>
#include <string>
#include <vector>
#include <utility>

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
// id and OSD text its windows open with; for a mode not had, the id asked
// for and the store's failure when its read failed (its result then says it
// could not be read, not that it is missing).
struct ModeRequestItem {
    ModeRequestItem(std::shared_ptr<MODE_RESOURCE> m = {}, std::wstring group = {}, std::wstring osd = {},
                    std::wstring asked = {}, TVKRESULT failure = 0)
        : mode(std::move(m)), groupId(std::move(group)), osdText(std::move(osd)), askedId(std::move(asked)),
          readFailure(failure)
    {
    }
    std::shared_ptr<MODE_RESOURCE> mode;
    std::wstring groupId;
    std::wstring osdText;
    std::wstring askedId;
    TVKRESULT readFailure = 0;
};
// The shared procedure: one result per item in request order; the answer is
// 1 when any item failed, else 0. A built-in mode is carried out as its own
// item. The snapshot is sent when the last item's mode was found and is not
// a "Last-" mode.
// Unless `localOnly`, the parts of a mode that linked systems hold go to
// them first (HandOverJoinedParts, joined_handlers.h).
void ApplyModes(const INNER_ONLINE_USER_RESOURCE &user, CMultiWall &walls, std::vector<ModeRequestItem> &items,
                ResponseSlot &response, UserLogSlot &userLog, bool preview = false, bool localOnly = false);

// ---- mode previews (the bodies of 0x3023, 0x3029, 0x3024, 0x3028) ----------------
// Each answers a plain response (1 when any item failed, else 0) and one
// mode result per request item in the user-operation log; the preview state
// lives in the walls (CWall::ApplyMode with preview, CWall::EndModePreview).
//
// The modes as previews on their walls (their slave modes are not
// previewed); otherwise as ApplyModes.
void PreviewModes(const INNER_ONLINE_USER_RESOURCE &user, CMultiWall &walls, std::vector<ModeRequestItem> &items,
                  ResponseSlot &response, UserLogSlot &userLog);
// Items "oid" = mode id, "value" = wall ids separated by ",": the mode on
// its own wall, the mode's slave mode on each further wall. A missing mode,
// a missing wall or a wall without a slave mode of the mode is {0x2006}.
void PreviewModesOnWalls(const INNER_ONLINE_USER_RESOURCE &user, CMultiWall &walls,
                         const std::list<svc::PARAM_CONTENT> &items, ResponseSlot &response, UserLogSlot &userLog);
// Items "oid" = mode id (EndModePreviews) or wall id (EndWallModePreviews),
// "value" "1" to keep the previewed layout, anything else to drop it. A
// missing mode {0x2006} or wall {0x2011} shows only in the item's result;
// an item fails by a processor refusing the end. The snapshot is sent.
void EndModePreviews(const INNER_ONLINE_USER_RESOURCE &user, CMultiWall &walls,
                     const std::list<svc::PARAM_CONTENT> &items, ResponseSlot &response, UserLogSlot &userLog);
void EndWallModePreviews(CMultiWall &walls, const std::list<svc::PARAM_CONTENT> &items, ResponseSlot &response,
                         UserLogSlot &userLog);

} // namespace qsv::handlers
