// The mode tree (see ModeTreeCtrl.h).
#include "pane/ModeTreeCtrl.h"
#include "pane/ModeHotKeyOptManager.h"
#include "execute/ModePlugin.h"

#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/TextHelpers.h>

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_SoftwareUI/Types.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QPixmap>

#include <functional>
#include <list>

namespace modeplugin {

// Specialises the kit's sortable tree for modes through its overrides for pictures, order and
// label text. Facts a tree item may lack, such as the desktop and replace flags or the wall id,
// are read from the full record in the local store. Whether a wall is gone is judged from two
// sets: the ids reported deleted, and a cache of the held walls that WallsChanged drops and the
// next look-up refills. FormatItemText builds a whole label, while MarkModesOfDeletedWalls only
// adds the suffix to labels already set.
CModeTreeCtrl::CModeTreeCtrl(QWidget *parent) : CSortableTreeCtrl(parent) { setWindowTitle(QStringLiteral("ModeTree")); }

int CModeTreeCtrl::ModeImageIndex(const std::shared_ptr<TVK_RESOURCE> &resource)
{
    if (!resource)
        return -1;
    if (IsGroupType(resource->type))
        return kGroupImage;
    std::shared_ptr<TVK_RESOURCE> record = resource;
    if (!dynamic_cast<const BASE_MODE_RESOURCE *>(record.get())) {
        // Cleared first, so a failed look-up leaves null and the plain picture is chosen below.
        record.reset();
        FindLocalResourceByID(resource->type, resource->oid, record);
    }
    const auto *mode = dynamic_cast<const BASE_MODE_RESOURCE *>(record.get());
    if (!mode)
        return kModeImage;
    if (mode->desktopmode)
        return mode->ReplaceMode ? kDesktopReplaceImage : kDesktopImage;
    return mode->ReplaceMode ? kReplaceImage : kModeImage;
}

// The shared_ptr made here shares ownership with an empty one: it points at the caller's resource
// but never deletes it, so it must not be kept beyond this call.
int CModeTreeCtrl::GetItemImage(const TVK_RESOURCE &resource)
{
    // The base hands a reference; the look-up wants the shared form.
    auto copy = std::shared_ptr<TVK_RESOURCE>(std::shared_ptr<TVK_RESOURCE>(), const_cast<TVK_RESOURCE *>(&resource));
    return ModeImageIndex(copy) + 1;
}

void CModeTreeCtrl::InitImageList()
{
    std::vector<QPixmap> &images = Images();
    images.clear();
    images.emplace_back(); // the base's 0: no picture
    // The order must follow the Image enum: picture n lands at position n + 1, after the empty
    // one, which is the index GetItemImage returns (kDesktopImage 2 is position 3).
    const QImage pictures[] = {
        LoadBitmapFromHelper(L"RT_MODE_GROUP", nullptr, nullptr, false),
        LoadTVKBmpFromHelper(RT_MODE, 0, false, false, false),
        LoadBitmapFromHelper(L"RT_DESKTOP_MODE", nullptr, nullptr, false),
        LoadBitmapFromHelper(L"RT_MODE_RECYCLE", nullptr, nullptr, false),
        LoadBitmapFromHelper(L"RT_DESKTOP_MODE_RECYCLE", nullptr, nullptr, false),
    };
    // A picture that failed to load still takes its place as an empty pixmap; skipping it would
    // shift all later indexes.
    for (const QImage &p : pictures)
        images.push_back(p.isNull() ? QPixmap() : QPixmap::fromImage(p.scaled(16, 16)));
}

int CModeTreeCtrl::CompareResources(const pluginkit::RESOURCE_ITEM_DATA *a, const pluginkit::RESOURCE_ITEM_DATA *b) const
{
    const TVK_RESOURCE *ra = a ? a->resource.get() : nullptr;
    const TVK_RESOURCE *rb = b ? b->resource.get() : nullptr;
    if (GetSortMode() == kByType && ra && rb && ra->type == RT_MODE && rb->type == RT_MODE) {
        const auto *ma = dynamic_cast<const BASE_MODE_RESOURCE *>(ra);
        const auto *mb = dynamic_cast<const BASE_MODE_RESOURCE *>(rb);
        const int da = ma && ma->desktopmode ? 1 : 0, db = mb && mb->desktopmode ? 1 : 0;
        // A plain mode against a desktop mode gives 0 - 1 = -1, so the plain one sorts first. Two
        // modes of the same kind fall through to the base's order.
        if (da != db)
            return da - db;
    }
    return CSortableTreeCtrl::CompareResources(a, b);
}

void CModeTreeCtrl::FormatItemText(const std::wstring &id, std::wstring &text)
{
    std::wstring key;
    if (CModeHotKeyOptManager::Instance().KeyTextOfMode(id, key))
        text += L"(" + key + L")";
    // Only a mode's id is looked up: a group's would be asked of the master.
    const std::wstring prefix = id.substr(0, id.find(L'.'));
    // The part before the first dot is the type name; without a dot, find gives npos and the whole
    // id is taken.
    std::shared_ptr<TVK_RESOURCE> mode;
    if (Str2ResourceType(prefix.c_str()) == RT_MODE && FindLocalResourceByID(RT_MODE, id, mode) &&
        NamesDeletedWall(mode))
        text += DeletedWallSuffix();
}

std::wstring CModeTreeCtrl::DeletedWallSuffix()
{
    return L" " + Text(L"IDS_MODE_OF_DELETED_WALL", L"(deleted wall)");
}

bool CModeTreeCtrl::NamesDeletedWall(const std::shared_ptr<TVK_RESOURCE> &resource)
{
    if (!resource || resource->type != RT_MODE)
        return false;
    std::shared_ptr<TVK_RESOURCE> record = resource;
    if (!dynamic_cast<const BASE_MODE_RESOURCE *>(record.get())) {
        record.reset();
        FindLocalResourceByID(RT_MODE, resource->oid, record);
    }
    const auto *mode = dynamic_cast<const BASE_MODE_RESOURCE *>(record.get());
    // A built-in mode names a built-in wall, never a stored one.
    if (!mode || mode->wallid.empty() || ISTVKDefault(mode->wallid) || ISTVKDefault(mode->oid))
        return false;
    // Asked before the administrator test, so a deletion seen while running counts for every
    // account.
    if (m_deletedWalls.count(mode->wallid))
        return true;
    // Another account is listed only the walls it may use: a wall it is not
    // listed may exist.
    if (!IsAdmin())
        return false;
    // The set is built once and kept until WallsChanged resets it. An empty list is not cached, so
    // the store is asked again next time instead of every mode being marked as orphaned.
    if (!m_heldWalls) {
        std::list<std::shared_ptr<TVK_RESOURCE>> walls;
        EnumHeldLocalResourceByType(RT_WALL, walls);
        if (walls.empty())
            return false; // not listed yet: nothing to judge by
        m_heldWalls.emplace();
        for (const auto &w : walls)
            if (w)
                m_heldWalls->insert(w->oid);
    }
    return !m_heldWalls->count(mode->wallid);
}

void CModeTreeCtrl::WallsChanged(const std::wstring &deletedWallId)
{
    if (!deletedWallId.empty())
        m_deletedWalls.insert(deletedWallId);
    m_heldWalls.reset();
}

void CModeTreeCtrl::MarkModesOfDeletedWalls()
{
    const std::wstring suffix = DeletedWallSuffix();
    std::function<void(HTREEITEM)> mark = [&](HTREEITEM item) {
        if (!item)
            return;
        for (int i = 0; i < item->childCount(); ++i) {
            HTREEITEM child = item->child(i);
            const pluginkit::RESOURCE_ITEM_DATA *d = ItemData(child);
            if (d && d->resource && NamesDeletedWall(d->resource)) {
                const std::wstring text = child->text(0).toStdWString();
                // The label's end is compared so that a second run adds nothing. The length test
                // comes first because the unsigned subtraction would wrap for a label shorter than
                // the suffix.
                if (text.size() < suffix.size() || text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0)
                    child->setText(0, QString::fromStdWString(text + suffix));
            }
            // Descends into every child, marked or not, since modes can sit inside groups.
            mark(child);
        }
    };
    mark(RootItem());
}

} // namespace modeplugin
