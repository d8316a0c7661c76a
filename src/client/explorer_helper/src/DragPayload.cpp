// The drag payload of resources and the drop record (see DragPayload.h).
#include <QCL_PlexaExplorerHelper/DragPayload.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>

#include <QByteArray>
#include <QString>

CResourceDragData::CResourceDragData(std::uint32_t format, std::int32_t resourceType,
                                     std::shared_ptr<const List> resources)
    : m_format(format), m_resourceType(resourceType),
      m_resources(resources ? std::move(resources) : std::make_shared<const List>())
{
    // The bytes only mark the format's presence: the records travel as the
    // shared list, which is valid inside this process only.
    const std::wstring mime = ClipboardFormatMimeType(format);
    if (!mime.empty())
        setData(QString::fromStdWString(mime), QByteArray::number(resourceType));
}

CResourceDragData::~CResourceDragData() = default;

const CResourceDragData *CResourceDragData::FromMime(const QMimeData *data, std::uint32_t format)
{
    const auto *payload = qobject_cast<const CResourceDragData *>(data);
    if (!payload || (format != 0 && payload->m_format != format))
        return nullptr;
    return payload;
}

DISPALYWALLDROPINFO::~DISPALYWALLDROPINFO() = default;
