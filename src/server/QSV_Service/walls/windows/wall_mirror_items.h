// What a wall hands the mirror manager about the master windows a change
// touched (MirrorItem, MirrorMoveRecord, MirrorReplaceRecord) and the test
// of a master window's mirror id. Here at the bottom so that the wall's own
// header needs nothing of the manager (wall_mirror_mgr.h), which looks the
// walls up in the registry.
#pragma once

#include <QSV_ResourceRecords/WindowRecords.h>

#include <cstdint>
#include <list>

namespace qsv {

// A master window a change touched: its zone and its mirror id.
struct MirrorItem {
    TVK_RECT zone;
    int32_t mirrorId = -1;
};

// A master window after a move.
struct MirrorMoveRecord {
    int32_t handle = -1;
    TVK_RECT rect;
    std::list<WND_SPATH_NODE> spathroad;
    int32_t mirrorId = -1;
    TVK_RECT zone;
};

// A master window that took a new signal.
struct MirrorReplaceRecord {
    int32_t handle = -1;
    std::list<WND_SPATH_NODE> spathroad;
    int32_t mirrorId = -1;
    TVK_RECT zone;
};

// Whether a window's mirror id marks a master window (a copy's does not).
bool IsMasterMirrorId(uint32_t mirrorId);

} // namespace qsv
