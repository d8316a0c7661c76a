// Live pictures and camera control: the echo start (0x1013), opening and
// closing previews (0x3014, 0x3015) and PTZ steering (0x3016).
//
// Previews and the echo of this master's own signals would be served by a
// preview platform bound at run time; this system binds none, so the
// preview wall holds no window: an opening is refused with 0x1016, a close
// finds nothing and succeeds, and an echo start of a local signal answers
// 0x1016 in its entry and in its user-log entry.
#pragma once

#include "req_dispatcher.h"

namespace qsv::handlers {

void OnStartEcho(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnOpenPreview(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnClosePreview(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnPtzControl(const RequestCall &, ResponseSlot &, UserLogSlot &);

// The status a preview-wall opening or echo start answers while no preview
// platform is bound.
inline constexpr std::uint32_t kStatusNoPreviewPlatform = 0x1016;

} // namespace qsv::handlers
