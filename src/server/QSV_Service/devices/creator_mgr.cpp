// The central-control manager (see creator_mgr.h).
#include "creator_mgr.h"

#include "service_log.h"
#include "text_p.h"

#include <QSV_CommonHelper/CtrlString.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceMgr/ResourceMgr.h>
#include <QSV_ServiceCodecs/DeviceRequests.h>

#include <shared_mutex>
#include <set>

namespace qsv {

namespace {

constexpr TVKRESULT kFailed = (TVKRESULT(kMasterCategory) << 32) | 1;

template <class T> void KeepRequested(std::vector<T> &items, const std::vector<svc::CENTRAL_CTRL_ITEM> &wanted)
{
    std::set<std::wstring> ids;
    for (const auto &w : wanted)
        ids.insert(w.oid);
    std::erase_if(items, [&](const T &i) { return ids.count(i.oid) == 0; });
}

} // namespace

CCreatorMgr &CCreatorMgr::GetInstance()
{
    static CCreatorMgr instance([] {
        Hooks h;
        h.resources = &CTVKResourceMgr::GetInstance();
        return h;
    }());
    return instance;
}

CCreatorMgr::CCreatorMgr(Hooks hooks) : m_hooks(std::move(hooks))
{
    if (!m_hooks.store && m_hooks.resources) {
        CTVKResourceMgr *rm = m_hooks.resources;
        m_hooks.store = [rm](const std::shared_ptr<CENTRAL_RESOURCE> &r) { return rm->ModifySingleResource(r); };
    }
}

CCreatorMgr::~CCreatorMgr() { Stop(); }

std::wstring CCreatorMgr::HostOf(const CENTRAL_RESOURCE &r, int &port)
{
    const CCtrlString ctrl(r.ctrlstring);
    std::wstring host;
    ctrl.GetHostName(host);
    port = static_cast<int>(ctrl.GetPort(0));
    return host;
}

TVKRESULT CCreatorMgr::Start()
{
    if (TVKRESULT r = InjectedStartResult(17); ResultFailed(r))
        return r;
    bool missing = false;
    m_tableLoaded = CentralCtrlCmdImpl::GetInstance().Init(m_hooks.commandFile, &missing);
    // No table is the normal case of a master without room equipment; a
    // table that is there and does not read is a fault worth an error line.
    if (!m_tableLoaded)
        ServiceLog(missing ? LogLevel::Debug : LogLevel::Error, "CCreatorMgr::Init",
                   missing ? "No central command table (CentralCmd.xml): central-control commands are off"
                           : "Read central command fail!");
    StartCentralTasks();
    if (m_hooks.resources) {
        TVK_RESOURCE_LIST hosts;
        const TVKRESULT r = m_hooks.resources->EnumResource(nullptr, RT_CREATOR, hosts, 1);
        if (ResultFailed(r))
            return r;
        OnCreatorsChanged(hosts);
        if (!m_registered) {
            m_registered = true;
            auto add = [&](DelegateKind kind, void (CCreatorMgr::*fn)(const TVK_RESOURCE_LIST &)) {
                m_hooks.resources->AddResourceDelegate(kind, RT_CREATOR,
                                                       std::make_unique<RESOURCEDELEGATE<CCreatorMgr>>(this, fn));
            };
            add(DelegateKind::Added, &CCreatorMgr::OnCreatorsChanged);
            add(DelegateKind::Modified, &CCreatorMgr::OnCreatorsChanged);
            add(DelegateKind::Updated, &CCreatorMgr::OnCreatorsChanged);
            add(DelegateKind::Deleted, &CCreatorMgr::OnCreatorsDeleted);
        }
    }
    return MakeMasterResult(0);
}

void CCreatorMgr::Stop()
{
    std::map<std::wstring, Entry> old;
    {
        std::unique_lock guard(m_lock);
        old.swap(m_hosts);
    }
    old.clear();
    StopCentralTasks();
}

void CCreatorMgr::OnCreatorsChanged(const TVK_RESOURCE_LIST &records)
{
    std::vector<std::pair<std::wstring, Entry>> toConnect;
    {
        std::unique_lock guard(m_lock);
        for (const auto &r : records) {
            auto *central = dynamic_cast<const CENTRAL_RESOURCE *>(r.get());
            if (!central)
                continue;
            Entry &e = m_hosts[central->oid];
            {
                std::lock_guard rec(*e.recordLock);
                e.record = std::make_shared<CENTRAL_RESOURCE>(*central);
            }
            int port = 0;
            const std::wstring host = HostOf(*central, port);
            if (e.link && (e.link->Host() != host || e.link->Port() != port))
                e.link.reset(); // another address: connect anew
            if (!e.link)
                toConnect.emplace_back(central->oid, e);
        }
    }
    // Connections are made outside the lock (each sends its status query).
    for (auto &[oid, entry] : toConnect)
        CheckConnect(oid, entry);
}

void CCreatorMgr::OnCreatorsDeleted(const TVK_RESOURCE_LIST &records)
{
    std::vector<Entry> dropped;
    std::unique_lock guard(m_lock);
    for (const auto &r : records) {
        if (!r)
            continue;
        if (auto it = m_hosts.find(r->oid); it != m_hosts.end()) {
            dropped.push_back(std::move(it->second));
            m_hosts.erase(it);
        }
    }
}

bool CCreatorMgr::CheckConnect(const std::wstring &oid, Entry &entry)
{
    if (entry.link)
        return true;
    std::shared_ptr<CENTRAL_RESOURCE> record;
    {
        std::lock_guard rec(*entry.recordLock);
        record = entry.record;
    }
    if (!record)
        return false;
    int port = 0;
    const std::wstring host = HostOf(*record, port);
    const std::string name = ToUtf8(record->name);
    ServiceLog(LogLevel::Info, "CheckConnect", "Connecting to the Creator " + name + "...");
    auto link = std::make_shared<CentralCtrl>(record, m_hooks.ports);
    if (!link->Connect(host, port)) {
        ServiceLog(LogLevel::Error, "CheckConnect", "Connect Creator " + name + " failed.");
        return false;
    }
    ServiceLog(LogLevel::Info, "CheckConnect", "Connect Creator " + name + " successfully.");
    entry.link = link;
    // The manager's entry keeps the link unless its address changed meanwhile.
    std::unique_lock guard(m_lock);
    if (auto it = m_hosts.find(oid); it != m_hosts.end() && !it->second.link) {
        int p = 0;
        std::shared_ptr<CENTRAL_RESOURCE> now;
        {
            std::lock_guard rec(*it->second.recordLock);
            now = it->second.record;
        }
        if (now && HostOf(*now, p) == host && p == port)
            it->second.link = link;
    }
    return true;
}

TVKRESULT CCreatorMgr::Control(const svc::CENTRAL_CTRL_STATE &request, std::shared_ptr<CENTRAL_RESOURCE> &out,
                               std::wstring &error)
{
    Entry entry;
    {
        std::shared_lock guard(m_lock);
        auto it = m_hosts.find(request.oid);
        if (it == m_hosts.end()) {
            error = L"403 CreatorCtrl, resource not found";
            return kFailed;
        }
        entry = it->second;
    }
    if (!entry.record) {
        error = L"403 CreatorCtrl, resource not CENTRAL_RESOURCE";
        return kFailed;
    }
    if (!CheckConnect(request.oid, entry)) {
        error = L"403 CreatorCtrl, the central-control host has no status command";
        return kFailed;
    }
    const bool allSent = entry.link->Control(request, *entry.record, *entry.recordLock);
    std::shared_ptr<CENTRAL_RESOURCE> stored;
    {
        std::lock_guard rec(*entry.recordLock);
        stored = std::make_shared<CENTRAL_RESOURCE>(*entry.record);
    }
    if (m_hooks.store)
        m_hooks.store(stored);
    out = std::make_shared<CENTRAL_RESOURCE>(*stored);
    KeepRequested(out->screen, request.screen);
    KeepRequested(out->light, request.light);
    KeepRequested(out->volume, request.volume);
    KeepRequested(out->AC, request.AC);
    KeepRequested(out->curtain, request.curtain);
    if (!allSent) {
        error = L"403 CreatorCtrl, some commands are not in the command table";
        return kFailed;
    }
    return MakeMasterResult(0);
}

void CCreatorMgr::RefreshLightStates(const TVK_RESOURCE_LIST &records)
{
    for (const auto &r : records) {
        if (!r)
            continue;
        Entry entry;
        {
            std::shared_lock guard(m_lock);
            auto it = m_hosts.find(r->oid);
            if (it == m_hosts.end())
                continue;
            entry = it->second;
        }
        if (!entry.record || !CheckConnect(r->oid, entry))
            continue;
        std::vector<bool> flags;
        if (!entry.link->QueryLightStates(flags))
            continue;
        std::lock_guard rec(*entry.recordLock);
        for (auto &light : entry.record->light)
            if (light.channel >= 1 && static_cast<std::size_t>(light.channel) <= flags.size())
                light.open = flags[static_cast<std::size_t>(light.channel - 1)];
    }
}

std::shared_ptr<CENTRAL_RESOURCE> CCreatorMgr::Record(const std::wstring &oid) const
{
    std::shared_lock guard(m_lock);
    auto it = m_hosts.find(oid);
    if (it == m_hosts.end() || !it->second.record)
        return nullptr;
    std::lock_guard rec(*it->second.recordLock);
    return std::make_shared<CENTRAL_RESOURCE>(*it->second.record);
}

bool CCreatorMgr::HasLink(const std::wstring &oid) const
{
    std::shared_lock guard(m_lock);
    auto it = m_hosts.find(oid);
    return it != m_hosts.end() && it->second.link != nullptr;
}

} // namespace qsv
