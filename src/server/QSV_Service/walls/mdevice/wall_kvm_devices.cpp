// The wall's processors of the Noxa5000 family, which run KVM functions of
// their own (requests 0xC001 to 0xC00B): each is addressed with the system
// id it gives the wall, taken from the wall record's processor entry.
#include "wall.h"

#include <QSV_CommonHelper/ModelPredicates.h>

#include <shared_mutex>

namespace qsv {

bool CWallGrid::IsNoxa5000Processor(const std::wstring &id) const
{
    auto device = std::dynamic_pointer_cast<PROCESSOR_RESOURCE>(GetDisplayDev(id));
    return device && IsNoxa5000(device->model.c_str());
}

std::vector<std::pair<std::wstring, std::wstring>> CWall::Noxa5000Processors()
{
    std::vector<std::pair<std::wstring, std::wstring>> out;
    std::shared_lock wallLock(m_lock);
    if (!m_record)
        return out;
    for (const auto &entry : m_record->pro)
        if (IsNoxa5000Processor(entry.oid))
            out.emplace_back(entry.oid, entry.strsysid);
    return out;
}

} // namespace qsv
