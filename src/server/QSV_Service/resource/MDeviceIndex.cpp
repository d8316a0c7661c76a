// The multi-device membership index (which matrices and network decoders
// feed which multi-device) and the device online-state query built on it
// (see QSV_ResourceMgr/ResourceMgr.h). The index is filled lazily by queries
// and notified modifications and pruned by deletions; a deleted feeding
// device tells the clients that each multi-device it fed changed.
//
// Locking: m_mdeviceLock guards only the index. It is never held while a
// database, a device-control plug-in or the wall engine is asked, nor while
// a message is sent.
#include "Common_p.h"

#include <QSV_ResourceRecords/ParamRecords.h>

#include <QSV_CommonHelper/EnumTables.h>

#include <algorithm>
#include <mutex>

namespace qsv {

using namespace res;

namespace {

constexpr std::wstring_view kRaskFamily = L"Moravik RASK";

DEVICE_ONLINESTATUS ItemOf(const TVK_RESOURCE &record)
{
    DEVICE_ONLINESTATUS item;
    static_cast<TVK_RESOURCE &>(item) = record; // the base fields only
    return item;
}

TVK_RESOURCE_PTR BaseCopy(const TVK_RESOURCE &record) { return std::make_shared<TVK_RESOURCE>(record); }

// The host of a control string such as "tcp://10.0.0.5:5000": the text after
// the last '/', up to the first ':' after it.
std::wstring HostOf(const std::wstring &ctrl)
{
    const size_t slash = ctrl.rfind(L'/');
    std::wstring rest = slash == std::wstring::npos ? ctrl : ctrl.substr(slash + 1);
    const size_t colon = rest.find(L':');
    return colon == std::wstring::npos ? rest : rest.substr(0, colon);
}

// The first source of every fed input port, by source type.
CTVKResourceMgr::MDEVICE_ENTRY MembersOf(const MDEVICE_RESOURCE &md)
{
    CTVKResourceMgr::MDEVICE_ENTRY entry;
    for (const auto &port : md.inport) {
        if (port.headwater.empty())
            continue;
        const SPATH_HEADWATER &src = port.headwater.front();
        entry[src.type].insert(src.oid);
    }
    return entry;
}

} // namespace

bool CTVKResourceMgr::IndexMDeviceMembers(const TVK_RESOURCE &record, MDEVICE_ENTRY &entry)
{
    entry.clear();
    if (auto *md = dynamic_cast<const MDEVICE_RESOURCE *>(&record))
        entry = MembersOf(*md);
    return true;
}

void CTVKResourceMgr::UpdateMDeviceIndex(const std::map<int, TVK_RESOURCE_LIST> &changed)
{
    auto it = changed.find(RT_MDEVICE);
    if (it == changed.end())
        return;
    for (const auto &rec : it->second) {
        auto *md = dynamic_cast<const MDEVICE_RESOURCE *>(rec.get());
        if (!md || md->inport.empty())
            continue;
        MDEVICE_ENTRY local = MembersOf(*md);
        for (auto t = local.begin(); t != local.end();)
            t = (t->first == RT_MATRIX || t->first == RT_NDECOLLATOR) ? std::next(t) : local.erase(t);
        if (local.empty())
            continue;
        std::unique_lock lock(m_mdeviceLock);
        MDEVICE_ENTRY &entry = m_mdeviceIndex[md->oid];
        if (entry.empty()) {
            entry = std::move(local);
            continue;
        }
        // A kind of member the modified record no longer names keeps its
        // former set: a record listing only decoders leaves the matrices.
        for (int type : {int(RT_NDECOLLATOR), int(RT_MATRIX)}) {
            auto l = local.find(type);
            if (l != local.end())
                entry[type] = l->second;
        }
    }
}

void CTVKResourceMgr::PruneMDeviceIndex(const std::map<int, TVK_RESOURCE_LIST> &changed)
{
    if (changed.empty())
        return;
    if (auto md = changed.find(RT_MDEVICE); md != changed.end() && !md->second.empty()) {
        std::unique_lock lock(m_mdeviceLock);
        for (const auto &rec : md->second)
            if (rec)
                m_mdeviceIndex.erase(rec->oid);
        return;
    }
    std::vector<std::wstring> touched;
    {
        std::unique_lock lock(m_mdeviceLock);
        for (auto &[mdId, entry] : m_mdeviceIndex) {
            bool lost = false;
            for (auto &[type, ids] : entry) {
                auto c = changed.find(type);
                if (c == changed.end())
                    continue;
                for (const auto &rec : c->second)
                    if (rec && ids.erase(rec->oid))
                        lost = true;
            }
            if (lost)
                touched.push_back(mdId);
        }
    }
    for (const auto &mdId : touched) {
        auto msg = std::make_unique<MSG_EVENT_INFO>();
        msg->info = std::make_shared<STU_EVENT_INFO>();
        msg->info->type = RT_MDEVICE;
        msg->info->devid = mdId;
        msg->info->code = 1;
        Broadcast(std::move(msg));
    }
}

CTVKResourceMgr::MDEVICE_ENTRY CTVKResourceMgr::MDeviceMembers(const std::wstring &mdeviceId) const
{
    std::shared_lock lock(m_mdeviceLock);
    auto it = m_mdeviceIndex.find(mdeviceId);
    return it == m_mdeviceIndex.end() ? MDEVICE_ENTRY{} : it->second;
}

bool CTVKResourceMgr::IsMDeviceIndexed(const std::wstring &mdeviceId) const
{
    std::shared_lock lock(m_mdeviceLock);
    return m_mdeviceIndex.count(mdeviceId) != 0;
}

void CTVKResourceMgr::SetMDeviceWindowProbe(std::function<bool(const std::wstring &)> probe)
{
    m_mdeviceWindowProbe = std::move(probe);
}

void CTVKResourceMgr::SetDeviceStatusQuery(std::function<TVKRESULT(std::list<DEVICE_ONLINESTATUS> &)> query)
{
    m_deviceStatusQuery = std::move(query);
}

void CTVKResourceMgr::SetNeedInitModelQuery(std::function<TVKRESULT(std::list<std::wstring> &)> query)
{
    m_needInitModelQuery = std::move(query);
}

TVKRESULT CTVKResourceMgr::NeedInitModels(std::list<std::wstring> &models) const
{
    if (!m_needInitModelQuery)
        return ResCode(kResNotSupported);
    return m_needInitModelQuery(models);
}

void CTVKResourceMgr::CollectRaskDevices(int type, TVK_RESOURCE_LIST &templates, TVK_RESOURCE_LIST &records,
                                         std::list<DEVICE_ONLINESTATUS> &statusList)
{
    if (templates.empty() || !m_main)
        return;
    m_main->QueryResourceByID(type, true, 0, 0, templates, records, nullptr, false);
    for (const auto &rec : records) {
        const MATRIX_RESOURCE *dev = nullptr;
        if (type == RT_NDECOLLATOR)
            dev = dynamic_cast<const NDECOLLATOR_RESOURCE *>(rec.get());
        else
            dev = dynamic_cast<const MATRIX_RESOURCE *>(rec.get());
        if (!dev || dev->model.find(kRaskFamily) == std::wstring::npos)
            continue;
        DEVICE_ONLINESTATUS item = ItemOf(*dev);
        item.ip = HostOf(dev->ctrlstring);
        item.status = 0;
        statusList.push_back(std::move(item));
    }
}

TVKRESULT CTVKResourceMgr::QueryMDeviceOnlineStatus(const TVK_RESOURCE_LIST &mdevices,
                                                    std::list<DEVICE_ONLINESTATUS> &items)
{
    try {
        items.clear();
        if (!m_main)
            return kOk;
        TVK_RESOURCE_LIST templates;
        for (const auto &r : mdevices)
            if (r)
                templates.push_back(BaseCopy(*r));
        TVK_RESOURCE_LIST found;
        auto fn = m_main->Fn<PFN_DllQueryResource>(kDllQueryResourceByName);
        if (!fn)
            return ResCode(kResNotSupported);
        // A failed look-up is the answer: no list of statuses that only
        // looks complete.
        if (const ResDBResult looked = fn(nullptr, nullptr, RT_MDEVICE, true, &templates, &found);
            (looked & 0xFFFFFFFFu) != 0)
            return looked;

        // One item per found multi-device; the entries just rebuilt are kept
        // here so the answer does not read the index again.
        std::vector<std::pair<DEVICE_ONLINESTATUS *, MDEVICE_ENTRY>> answered;
        for (const auto &rec : found) {
            if (!rec)
                continue;
            items.push_back(ItemOf(*rec));
            DEVICE_ONLINESTATUS &item = items.back();
            item.ip.clear();
            const bool hasWindows = m_mdeviceWindowProbe && m_mdeviceWindowProbe(rec->oid);
            item.status = hasWindows ? -1 : 1;
            MDEVICE_ENTRY entry;
            IndexMDeviceMembers(*rec, entry);
            {
                std::unique_lock lock(m_mdeviceLock);
                m_mdeviceIndex[rec->oid] = entry;
            }
            answered.emplace_back(&item, std::move(entry));
        }

        TVK_RESOURCE_LIST matrices, decoders;
        {
            std::shared_lock lock(m_mdeviceLock);
            std::set<std::wstring> m, d;
            for (const auto &[id, entry] : m_mdeviceIndex) {
                if (auto t = entry.find(RT_MATRIX); t != entry.end())
                    m.insert(t->second.begin(), t->second.end());
                if (auto t = entry.find(RT_NDECOLLATOR); t != entry.end())
                    d.insert(t->second.begin(), t->second.end());
            }
            for (const auto &id : m)
                matrices.push_back(std::make_shared<TVK_RESOURCE>(id, RT_MATRIX, L"", 0));
            for (const auto &id : d)
                decoders.push_back(std::make_shared<TVK_RESOURCE>(id, RT_NDECOLLATOR, L"", 0));
        }
        std::list<DEVICE_ONLINESTATUS> statusList;
        TVK_RESOURCE_LIST records;
        CollectRaskDevices(RT_MATRIX, matrices, records, statusList);
        records.clear();
        CollectRaskDevices(RT_NDECOLLATOR, decoders, records, statusList);
        TVKRESULT r = kOk;
        if (m_deviceStatusQuery)
            r = m_deviceStatusQuery(statusList);

        // Decoders first, then matrices: a matrix member's state wins.
        for (auto &[item, entry] : answered) {
            if (item->status != 1)
                continue;
            for (int type : {int(RT_NDECOLLATOR), int(RT_MATRIX)}) {
                auto members = entry.find(type);
                if (members == entry.end() || members->second.empty())
                    continue;
                auto hit = std::find_if(statusList.begin(), statusList.end(), [&](const DEVICE_ONLINESTATUS &s) {
                    return members->second.count(s.oid) != 0;
                });
                if (hit != statusList.end()) {
                    item->ip = hit->ip;
                    item->status = hit->status;
                }
            }
        }
        return r;
    } catch (...) {
        LogLine(true, "multi-device online query failed");
        return ResCode(kResPreset);
    }
}

TVKRESULT CTVKResourceMgr::GetKopaOnlineStatus(const TVK_RESOURCE_LIST &devices, std::list<DEVICE_ONLINESTATUS> &items)
{
    try {
        TVK_RESOURCE_LIST matrices, decoders, mdevices;
        for (const auto &dev : devices) {
            if (!dev)
                continue;
            items.push_back(ItemOf(*dev));
            if (dev->type == RT_MATRIX)
                matrices.push_back(BaseCopy(*dev));
            else if (dev->type == RT_NDECOLLATOR)
                decoders.push_back(BaseCopy(*dev));
            else if (dev->type == RT_MDEVICE)
                mdevices.push_back(BaseCopy(*dev));
        }
        if (!mdevices.empty()) {
            if (!matrices.empty() || !decoders.empty())
                return ResCode(kResInvalidRequest);
            return QueryMDeviceOnlineStatus(mdevices, items);
        }
        if (!matrices.empty() && !decoders.empty())
            return ResCode(kResInvalidRequest);
        std::list<DEVICE_ONLINESTATUS> statusList;
        TVK_RESOURCE_LIST records;
        CollectRaskDevices(RT_MATRIX, matrices, records, statusList);
        records.clear();
        CollectRaskDevices(RT_NDECOLLATOR, decoders, records, statusList);
        TVKRESULT r = kOk;
        if (m_deviceStatusQuery)
            r = m_deviceStatusQuery(statusList);
        for (auto &item : items) {
            auto hit = std::find_if(statusList.begin(), statusList.end(),
                                    [&](const DEVICE_ONLINESTATUS &s) { return s.oid == item.oid; });
            if (hit != statusList.end()) {
                item.ip = hit->ip;
                item.status = hit->status;
            }
        }
        return r;
    } catch (...) {
        LogLine(true, "device online query failed");
        return ResCode(kResPreset);
    }
}

} // namespace qsv
