// The wall view's drop handlers (see DropHandlers.h).
#include "DropHandlers.h"

#include <QCL_PlexaExplorerHelper/Pictures.h>

#include <QMimeData>
#include <QString>

#include <vector>

namespace wallview {

// Keeps one shared table from clipboard format to drop handler. Set fills it, AcceptedFormat
// matches a drag against its keys, and the answer is the key to pass to Find. The lock is held
// just for the map access, so an entry may go between those two calls and Find can then give null.
CDropHandlerRegistry &CDropHandlerRegistry::Instance()
{
    static CDropHandlerRegistry registry;
    return registry;
}

void CDropHandlerRegistry::Set(std::uint32_t format, WALL_DROP_HANDLER handler)
{
    // Format 0 is refused because AcceptedFormat uses 0 for no match.
    if (format == 0)
        return;
    std::lock_guard<std::mutex> g(m_lock);
    if (handler)
        m_handlers[format] = handler;
    else
        m_handlers.erase(format);
}

WALL_DROP_HANDLER CDropHandlerRegistry::Find(std::uint32_t format) const
{
    std::lock_guard<std::mutex> g(m_lock);
    const auto it = m_handlers.find(format);
    return it == m_handlers.end() ? nullptr : it->second;
}

std::uint32_t CDropHandlerRegistry::AcceptedFormat(const QMimeData *data) const
{
    if (!data)
        return 0;
    // The keys are copied so that the format lookup and the calls on the drag data run without the
    // lock.
    std::vector<std::uint32_t> formats;
    {
        std::lock_guard<std::mutex> g(m_lock);
        for (const auto &[format, handler] : m_handlers)
            formats.push_back(format);
    }
    for (std::uint32_t format : formats) {
        const std::wstring mime = ClipboardFormatMimeType(format);
        if (!mime.empty() && data->hasFormat(QString::fromStdWString(mime)))
            return format;
    }
    return 0;
}

std::size_t CDropHandlerRegistry::Size() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_handlers.size();
}

void CDropHandlerRegistry::Clear()
{
    std::lock_guard<std::mutex> g(m_lock);
    m_handlers.clear();
}

} // namespace wallview
