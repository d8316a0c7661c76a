// The window messages through which the wall view hands work to a wall
// canvas, and the event that carries them. The numbers keep their meaning for
// logs and tests. A payload is a typed object owned by its event: when the
// canvas is gone or the post fails, the payload goes with the event, never
// twice and never leaked.
#pragma once

#include "WallViewConstants.h"

#include <QCL_SoftwareUI/Types.h>
#include <QSV_ResourceRecords/ResourceBase.h>

#include <QCoreApplication>
#include <QPoint>
#include <QPointer>

#include <memory>
#include <utility>
#include <vector>

namespace wallview {

enum WallMessage : unsigned {
    WM_WALL_MODIFIED = 0x464,
    WM_WNDS_OPENED = 0x465,
    WM_WNDS_MOVED = 0x466,
    WM_WNDS_CLOSED = 0x467,
    WM_WNDS_REPLACED = 0x468,
    WM_OPTIONS_CHANGED = 0x469,
    WM_WNDS_STYLE_CHANGED = 0x46A,
    WM_WALL_CLEARED = 0x46B,
    WM_DEVICE_EVENT = 0x46C,
    WM_WND_PARAM_FILE = 0x46D,
    WM_AUDIO_VOLUME = 0x46F,
    WM_DROP_ON_PANEL_OLD = 0x470, // accepted like 0x471
    WM_DROP_ON_PANEL = 0x471,     // DroppedResources: signals on a layout panel
    // 0x472: a panel to be emptied (MDeviceLayoutReleaseEvent, owning the id).
    WM_LAYOUT_RESET = 0x472,
    WM_DROP_LAYOUT = 0x473,       // DroppedResources: a multi-device layout on a panel
    WM_DROP_ON_MDEVICE = 0x474,   // DroppedResources: signals on the shown multi-device
    WM_MDEVICE_UNUSED = 0x478,    // accepted without effect
    WM_SPLIT_SCREEN_AT = 0x479,   // DroppedResources: a split-screen layout
    WM_FORGET_LED_CUSTOM_SIZE = 0x46E,
    WM_MODE_PREVIEW = 0x475,
    WM_SIGNALS_MODIFIED = 0x477,
    WM_SHOW_TEXT = 0x47B, // wParam: the text (std::wstring), owned by the event
    WM_SIGNAL_DELETED = 0x47C,
    WM_ECHO_IMAGE = 0x47E,
    WM_USE_PLAYER = 0x47F,
    WM_CURRENT_WALL = 0x7E8, // to the plug-in's pane
};

// The payloads several canvases share: one vector of changed signals, one
// holder of a deleted signal; each canvas's event holds a pointer to it.
using SignalBatch = std::shared_ptr<const std::vector<TVK_RESOURCE_PTR>>;
using SignalHolder = std::shared_ptr<TVK_RESOURCE_PTR>;

// What the drop routine posts to its own canvas: a copy of the dropped
// list and the drop point (canvas coordinates).
struct DroppedResources {
    QPoint point;
    std::vector<std::shared_ptr<TVK_RESOURCE>> list;
};

// A window message whose payload the event owns. lParam (or wParam) shows
// the payload's address for logs; receivers take Payload().
template <class T> class OwnedMessageEvent : public ui::WindowMessageEvent {
public:
    OwnedMessageEvent(unsigned message, std::unique_ptr<T> payload, bool inWParam = false)
        : ui::WindowMessageEvent(message, inWParam ? reinterpret_cast<std::uintptr_t>(payload.get()) : 0,
                                 inWParam ? 0 : reinterpret_cast<std::intptr_t>(payload.get())),
          m_payload(std::move(payload))
    {}
    T *Payload() const { return m_payload.get(); }
    std::unique_ptr<T> Take() { return std::move(m_payload); }

private:
    std::unique_ptr<T> m_payload;
};

// Posts a message to `receiver` from any thread; a null receiver drops the
// payload. True when the event was queued.
template <class T> bool PostOwned(QObject *receiver, unsigned message, std::unique_ptr<T> payload, bool inWParam = false)
{
    if (!receiver)
        return false;
    QCoreApplication::postEvent(receiver, new OwnedMessageEvent<T>(message, std::move(payload), inWParam));
    return true;
}

inline bool PostPlain(QObject *receiver, unsigned message, std::uintptr_t wParam = 0, std::intptr_t lParam = 0)
{
    if (!receiver)
        return false;
    QCoreApplication::postEvent(receiver, new ui::WindowMessageEvent(message, wParam, lParam));
    return true;
}

} // namespace wallview
