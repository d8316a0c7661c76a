// Live pictures and camera control: the echo start (0x1013), opening and
// closing previews (0x3014, 0x3015) and PTZ steering (0x3016).
//
// Previews and the echo of this master's own signals go to the preview wall
// (walls/preview_wall.h), which has no preview platform bound: an opening is
// refused with 0x1016, a close finds nothing and succeeds, and an echo start
// of a local signal answers 0x1016 in its entry and in its user-log entry.
#pragma once

#include "req_dispatcher.h"

namespace qsv::handlers {

void OnStartEcho(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnOpenPreview(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnClosePreview(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnPtzControl(const RequestCall &, ResponseSlot &, UserLogSlot &);

} // namespace qsv::handlers
