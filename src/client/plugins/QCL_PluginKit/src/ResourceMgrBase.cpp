// The plug-in's reader of one resource type out of the local store (see
// ResourceFactory.h): root groups, detailed private copies, group listings
// with exclusions.
#include <QCL_PluginKit/ResourceFactory.h>

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/TVKHelper.h>

#include <algorithm>

namespace pluginkit {

// Reads resources of the factory's type from the local store and answers with null or an empty
// list while no factory is set. Look-ups by id first try MakeRootGroup, which builds the root
// group on the spot if the id is empty or equals the type's root id, and turn to the store only
// when that gives null. Detail look-ups hand out clones. Group listings are fetched whole and then
// filtered by the texts in m_names.
std::shared_ptr<TVK_RESOURCE> CVPluginResourceMgrBase::MakeRootGroup(const std::wstring &id) const
{
    if (!m_factory)
        return nullptr;
    const int type = m_factory->GetResourceType();
    const wchar_t *root = GetRootGroupID(type);
    const std::wstring rootId = root ? root : L"";
    if (!id.empty() && id != rootId)
        return nullptr;
    return std::make_shared<TVK_RESOURCE>(rootId, 1 /* RT_GROUP */, ResourceTypeLocalName(type), 0u);
}

void CVPluginResourceMgrBase::FindResource(const std::wstring &id, std::shared_ptr<TVK_RESOURCE> &out) const
{
    out.reset();
    if (!m_factory)
        return;
    if ((out = MakeRootGroup(id)))
        return;
    FindLocalResourceByID(m_factory->GetResourceType(), id, out);
}

void CVPluginResourceMgrBase::FindResourceDetail(const std::wstring &id, std::shared_ptr<TVK_RESOURCE> &out) const
{
    out.reset();
    if (!m_factory)
        return;
    if ((out = MakeRootGroup(id)))
        return;
    std::shared_ptr<TVK_RESOURCE> cached;
    if (FindLocalResourceDetailByID(m_factory->GetResourceType(), id, cached) && cached)
        out = m_factory->CloneResource(cached.get()); // never the store's own object
}

std::shared_ptr<TVK_RESOURCE> CVPluginResourceMgrBase::CloneResourceDetail(const std::wstring &id) const
{
    if (!m_factory)
        return nullptr;
    std::shared_ptr<TVK_RESOURCE> found;
    FindResourceDetail(id, found);
    return found ? m_factory->CloneResource(found.get()) : nullptr;
}

void CVPluginResourceMgrBase::EnumResourcesOfGroup(const std::wstring &groupId,
                                                   std::list<std::shared_ptr<TVK_RESOURCE>> &out, bool detailed) const
{
    out.clear();
    if (!m_factory)
        return;
    const int type = m_factory->GetResourceType();
    std::wstring group = groupId;
    std::list<std::shared_ptr<TVK_RESOURCE>> listed;
    EnumLocalResourceByGroup(type, group, listed);
    if (detailed) {
        // The ids are pointers into the records held by listed, so listed has to stay alive until
        // the detail call returns. The other branch can move it away because nothing points into
        // it.
        std::list<const std::wstring *> ids;
        for (const auto &r : listed)
            if (r)
                ids.push_back(&r->oid);
        FindLocalMultiResourceDetailByID(type, ids, out);
    } else {
        out = std::move(listed);
    }
    // Without exclusions the list goes out as it was fetched; the filter below also drops null
    // entries.
    if (m_names.empty())
        return;
    out.remove_if([this](const std::shared_ptr<TVK_RESOURCE> &r) {
        if (!r)
            return true;
        return std::any_of(m_names.begin(), m_names.end(), [&r](const std::wstring &excluded) {
            // The excluded text may stand anywhere in the id: an entry 12 removes the id A123. An
            // empty entry excludes nothing.
            return !excluded.empty() && __StrIStrW(r->oid.c_str(), excluded.c_str()) != nullptr;
        });
    });
}

} // namespace pluginkit
