// The look-ups of groups the signal plug-ins added to the skeleton: a
// resource or its group, a caller-owned clone, and the group path of a tree
// item (see ResourceFactory.h and ResourceTree.h).
#include <QCL_PluginKit/ResourceFactory.h>
#include <QCL_PluginKit/ResourceTree.h>

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>

namespace pluginkit {

std::shared_ptr<TVK_RESOURCE> &CVPluginResourceMgrBase::FindResourceOrGroup(const std::wstring &id,
                                                                            std::shared_ptr<TVK_RESOURCE> &out) const
{
    if (auto root = MakeRootGroup(id)) {
        out = std::move(root);
        return out;
    }
    out.reset();
    FindLocalResourceByID(1, id, out);
    return out;
}

std::shared_ptr<TVK_RESOURCE> CVPluginResourceMgrBase::CloneResource(const std::wstring &id) const
{
    if (!m_factory)
        return nullptr;
    std::shared_ptr<TVK_RESOURCE> found;
    FindResource(id, found);
    return found ? m_factory->CloneResource(found.get()) : nullptr;
}

std::wstring &CResourceTreeBase::GetItemGroupPath(HTREEITEM item, std::wstring &path, std::wstring &listing) const
{
    for (HTREEITEM at = item; at && at != m_root; at = at->parent()) {
        const RESOURCE_ITEM_DATA *data = ItemData(at);
        if (!data || !data->resource || !IsGroupType(data->resource->type))
            continue;
        path.insert(0, L"\\" + data->resource->name);
        CopyResToString(data->resource.get(), true, listing);
    }
    if (path.empty())
        path = L"\\";
    return path;
}

} // namespace pluginkit
