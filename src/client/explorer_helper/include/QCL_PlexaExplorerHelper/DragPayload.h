// What a drag of resources between plug-ins carries, and what a wall view
// hands back to the plug-in that owns the dragged data when it is dropped on
// a wall.
//
// A plug-in that drags resources puts a CResourceDragData under its own
// clipboard format (GetDragDropFormatFromHelper of its GUID, Pictures.h):
// the resource type code and a shared list of the dragged records. The data
// object owns the list together with whoever copied the pointer, so the list
// lives as long as anyone still reads it, whatever the drag source does
// meanwhile. Receivers recognise it with qobject_cast (FromMime). A drag from
// another client process arrives as plain QMimeData under another process's
// format name and is never taken for ours.
//
// A plug-in registers its drop handler for its format with EVENT_DEVICE_KEYINFO
// (ExplorerEvents.h) and the record DEVICE_KEYINFO below; a null handler
// withdraws the format's entry.
//
// UI threads: data objects are made and read where the drag runs.
#pragma once

#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_ResourceRecords/WindowRecords.h>

#include <platform/export.h>

#include <QMimeData>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class PLEXA_API CResourceDragData : public QMimeData {
    Q_OBJECT
public:
    using List = std::vector<std::shared_ptr<TVK_RESOURCE>>;

    // Data of `format` (a registered clipboard format): it answers hasFormat
    // for the format's MIME type. A null list is kept as an empty one.
    CResourceDragData(std::uint32_t format, std::int32_t resourceType, std::shared_ptr<const List> resources);
    ~CResourceDragData() override;

    std::uint32_t Format() const { return m_format; }
    std::int32_t ResourceType() const { return m_resourceType; }
    const std::shared_ptr<const List> &Resources() const { return m_resources; }

    // The payload of `data` when it is this class and carries `format`
    // (0: any format); else null.
    static const CResourceDragData *FromMime(const QMimeData *data, std::uint32_t format = 0);

private:
    std::uint32_t m_format = 0;
    std::int32_t m_resourceType = 0;
    std::shared_ptr<const List> m_resources;
};

// Where a drop on a wall landed: made by the wall canvas for one drop and
// valid while the handler runs. Rectangle in wall pixels. A canvas that asks
// the host to forward a drop (0x2B19) hands it over on the heap as the
// host's record, so the host frees it as one.
class PLEXA_API DISPALYWALLDROPINFO : public EXPLORER_HEAP_RECORD {
public:
    ~DISPALYWALLDROPINFO() override;
    WALL_RESOURCE *wall = nullptr;   // the wall dropped on
    TVK_WINDOW *window = nullptr;    // the wall window under the point, or null
    std::int32_t row = -1;           // the unit cell; -1 when not computed
    std::int32_t column = -1;
    TVK_RECT rect;                   // target rectangle
    std::int32_t windowType = 0;     // window type to open (WT_LSP, WT_DSP ...)
    std::wstring subWindowId;        // the sub-window cell of a split window under the point
};

// A plug-in's drop handler: the format, the dropped data and the record.
// Called on the GUI thread after the drop event has returned.
using WALL_DROP_HANDLER = void (*)(std::uint32_t format, const QMimeData *data, DISPALYWALLDROPINFO *info);

// EVENT_DEVICE_KEYINFO's input (inSize its sizeof): a later registration of
// a format replaces the earlier one; a null handler removes the entry.
struct DEVICE_KEYINFO {
    std::uint32_t format = 0;
    WALL_DROP_HANDLER handler = nullptr;
};
