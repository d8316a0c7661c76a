// The wall view's drop handlers: one per clipboard format, given by the
// plug-ins that drag resources (EVENT_DEVICE_KEYINFO, DragPayload.h). The
// canvas asks it which registered format a drag carries and whose handler
// a drop goes to.
//
// Any thread: one mutex guards the map; a handler is copied out and called
// without it.
#pragma once

#include <QCL_PlexaExplorerHelper/DragPayload.h>

#include <cstdint>
#include <map>
#include <mutex>

class QMimeData;

namespace wallview {

class CDropHandlerRegistry {
public:
    static CDropHandlerRegistry &Instance();

    // A later handler of a format replaces the earlier one; null removes it.
    void Set(std::uint32_t format, WALL_DROP_HANDLER handler);
    // Null for a format without handler.
    WALL_DROP_HANDLER Find(std::uint32_t format) const;
    // The first registered format (ascending) whose data `data` carries and
    // has a handler; 0 when none.
    std::uint32_t AcceptedFormat(const QMimeData *data) const;
    std::size_t Size() const;
    void Clear();

private:
    mutable std::mutex m_lock;
    std::map<std::uint32_t, WALL_DROP_HANDLER> m_handlers;
};

} // namespace wallview
