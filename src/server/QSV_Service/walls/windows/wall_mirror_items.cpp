// The test of a master window's mirror id (see wall_mirror_items.h).
#include "wall_mirror_items.h"

#include <QSV_CommonHelper/Constants.h>

namespace qsv {

bool IsMasterMirrorId(uint32_t mirrorId)
{
    const uint32_t master = static_cast<uint32_t>(MASTER_MIRROR_ID);
    return mirrorId != 0xFFFFFFFFu && (mirrorId & master) == master;
}

} // namespace qsv
