// The media servers (see media_server_mgr.h): the server table kept from the
// preview-device resources, the choice of a server for a road's placeholder
// hops and the per-source road counts.
#include "media_server_mgr.h"

#include "path_finder.h"
#include "text_p.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceMgr/ResourceMgr.h>

#include <cwctype>
#include <limits>

namespace qsv {

const std::wstring kMediaServerPlaceholderId = L"_$$media_server$$_";

namespace {

constexpr int kMediaStep = 7;
constexpr uint32_t kNoServer = 0x3007;
constexpr int32_t kOutIpVideo = 3;

// The decimal value at the start of the text (no digits: 0), else the default.
uint32_t OptionValue(const StringMap &extra, const wchar_t *key, uint32_t fallback)
{
    auto it = extra.find(key);
    if (it == extra.end())
        return fallback;
    // The wider type holds the value between two checks: it is at most 4294967295 before a digit
    // is taken, so times ten plus nine still fits. "80%" gives 80 and "abc" gives 0; a limit of 0
    // makes a server ineligible in AllocMediaServer, because no count is below it.
    uint64_t v = 0;
    for (wchar_t c : it->second) {
        if (!std::iswdigit(c))
            break;
        v = v * 10 + static_cast<uint64_t>(c - L'0');
        if (v > std::numeric_limits<uint32_t>::max())
            return std::numeric_limits<uint32_t>::max();
    }
    return static_cast<uint32_t>(v);
}

// Hops whose source end counts for the server: the IP-video kinds.
bool CountsForServer(int32_t output)
{
    return output == kOutIpVideo || output == 17 || output == 25 || output == 32 || output == 129;
}

} // namespace

CMediaServerMgr &CMediaServerMgr::GetInstance()
{
    static CMediaServerMgr instance;
    return instance;
}

TVKRESULT CMediaServerMgr::Start()
{
    // An injected failure returns before Init, so neither the placeholder nor a delegate exists
    // afterwards.
    if (TVKRESULT injected = InjectedStartResult(kMediaStep); ResultFailed(injected))
        return injected;
    return Init(CTVKResourceMgr::GetInstance(),
                [](const TVK_RESOURCE_PTR &record) { CSPathFinder::GetInstance().AddMediaServer(record); });
}

bool CMediaServerMgr::IsMediaServer(const TVK_RESOURCE &record)
{
    // A record of another class gives a null pointer here and so the answer false, which lets
    // Modify pass any record in.
    auto *dev = dynamic_cast<const MDEVICE_RESOURCE *>(&record);
    return dev && dev->type == RT_PREVIEW &&
           (EqualsNoCase(dev->model, IPVIDEO_PREVIEW_MODEL) || EqualsNoCase(dev->model, L"BreloPreview"));
}

TVKRESULT CMediaServerMgr::Init(CTVKResourceMgr &resources, std::function<void(const TVK_RESOURCE_PTR &)> addToGraph)
{
    // The decision is made under the lock but the registration runs after it is released, so a
    // delegate called during registration can take m_lock itself.
    bool registerNow = false;
    {
        std::lock_guard lock(m_lock);
        auto placeholder = std::make_shared<MDEVICE_RESOURCE>();
        placeholder->oid = kMediaServerPlaceholderId;
        placeholder->type = RT_PREVIEW;
        placeholder->model = IPVIDEO_PREVIEW_MODEL;
        SPATH_INPUT_DYNAMIC input;
        input.logicno = 1;
        input.support = {kOutIpVideo};
        placeholder->inport.push_back(input);
        m_placeholder = placeholder;
        m_addToGraph = std::move(addToGraph);
        // Reading and setting the flag in one locked block means two concurrent Init calls
        // register once. A repeated Init still replaces the placeholder and the callback.
        registerNow = !m_delegatesRegistered;
        m_delegatesRegistered = true;
    }
    if (registerNow) {
        resources.AddResourceDelegate(
            DelegateKind::Added, RT_PREVIEW,
            std::make_unique<RESOURCEDELEGATE<CMediaServerMgr>>(this, &CMediaServerMgr::OnResourceAdded));
        resources.AddResourceDelegate(
            DelegateKind::Modified, RT_PREVIEW,
            std::make_unique<RESOURCEDELEGATE<CMediaServerMgr>>(this, &CMediaServerMgr::OnResourceModified));
        resources.AddResourceDelegate(
            DelegateKind::Deleted, RT_PREVIEW,
            std::make_unique<RESOURCEDELEGATE<CMediaServerMgr>>(this, &CMediaServerMgr::OnResourceDeleted));
    }
    return MakeMasterResult(0);
}

// The caller must hold m_lock, which is not recursive; both delegates that come here take it
// first.
void CMediaServerMgr::Modify(const TVK_RESOURCE_LIST &records)
{
    for (const auto &record : records) {
        if (!record || !IsMediaServer(*record))
            continue;
        auto dev = std::dynamic_pointer_cast<MDEVICE_RESOURCE>(record);
        // An existing entry is reused, so a modified server keeps its source counts while its
        // limits are read anew. An option that has gone from the record falls back to its default.
        MediaServerState &state = m_servers[dev->oid];
        state.resource = dev;
        state.model = dev->model;
        state.maxSignals = OptionValue(dev->extra, L"M.MaxNum", 64);
        state.maxCpuUsage = OptionValue(dev->extra, L"M.MaxCpuUsage", 60);
        state.maxMemoryUsage = OptionValue(dev->extra, L"M.MaxMemoryUsage", 60);
        state.maxNetworkUsage = OptionValue(dev->extra, L"M.MaxNetworkUsage", 80);
    }
}

void CMediaServerMgr::OnResourceModified(const TVK_RESOURCE_LIST &records)
{
    std::lock_guard lock(m_lock);
    Modify(records);
}

void CMediaServerMgr::OnResourceAdded(const TVK_RESOURCE_LIST &records)
{
    TVK_RESOURCE_PTR placeholder;
    std::function<void(const TVK_RESOURCE_PTR &)> addToGraph;
    {
        std::lock_guard lock(m_lock);
        // Has to be read before Modify fills the table. If deletes empty the table and a server is
        // added later, the placeholder is handed over again.
        const bool wasEmpty = m_servers.empty();
        Modify(records);
        // The placeholder joins the graph with the first server and stays.
        if (wasEmpty && !m_servers.empty() && m_placeholder) {
            placeholder = m_placeholder;
            addToGraph = m_addToGraph;
        }
    }
    if (placeholder && addToGraph)
        addToGraph(placeholder);
}

void CMediaServerMgr::OnResourceDeleted(const TVK_RESOURCE_LIST &records)
{
    std::lock_guard lock(m_lock);
    // The source counts go with the entry. A later release of a road on this server finds no entry
    // in CountRoad and changes nothing.
    for (const auto &record : records)
        if (record)
            m_servers.erase(record->oid);
}

TVKRESULT CMediaServerMgr::AllocMediaServer(std::list<WND_SPATH_NODE> &road)
{
    // Points into m_servers and stays valid because the lock is held until return. The server
    // picked for the first placeholder hop, by that hop's source, serves the later placeholder
    // hops too.
    const MediaServerState *chosen = nullptr;
    std::wstring chosenId;
    std::lock_guard lock(m_lock);
    for (auto &hop : road) {
        if (!EqualsNoCase(hop.dest.oid, kMediaServerPlaceholderId))
            continue;
        if (!chosen) {
            // By record name; of equal names only the first is looked at.
            std::map<std::wstring, std::pair<const std::wstring *, const MediaServerState *>> byName;
            for (const auto &[id, state] : m_servers)
                byName.emplace(state.resource ? state.resource->name : std::wstring(), std::make_pair(&id, &state));
            uint32_t best = std::numeric_limits<uint32_t>::max();
            const MediaServerState *candidate = nullptr;
            const std::wstring *candidateId = nullptr;
            for (const auto &[name, entry] : byName) {
                const MediaServerState &s = *entry.second;
                // Counts distinct sources, not roads: source A on three roads and source B on one
                // make 2. With a maxSignals of 2 that server is full and is skipped before its
                // sources are looked at.
                const uint32_t count = static_cast<uint32_t>(s.sources.size());
                const bool eligible = count < s.maxSignals && s.cpuUsage < s.maxCpuUsage &&
                                      s.memoryUsage < s.maxMemoryUsage && s.networkUsage < s.maxNetworkUsage;
                if (!eligible)
                    continue;
                // An eligible server that already carries this source wins at once, whatever its
                // load, so the source takes up no further signal elsewhere.
                if (s.sources.count(hop.src.oid)) {
                    candidate = &s;
                    candidateId = entry.first;
                    break;
                }
                // The strict comparison gives a tie to the server whose name sorts first.
                if (count < best) {
                    best = count;
                    candidate = &s;
                    candidateId = entry.first;
                }
            }
            // Reached only at the first placeholder hop, since later ones reuse the choice; no hop
            // has been rewritten at this point.
            if (!candidate)
                return MakeMasterResult(kNoServer);
            chosen = candidate;
            chosenId = *candidateId;
        }
        hop.dest.oid = chosenId;
        hop.dest.type = RT_PREVIEW;
        hop.dest.model = chosen->model;
    }
    return MakeMasterResult(0);
}

void CMediaServerMgr::AddRoadRefs(const std::list<WND_SPATH_NODE> &road) { CountRoad(road, true); }

void CMediaServerMgr::ReleaseRoadRefs(const std::list<WND_SPATH_NODE> &road) { CountRoad(road, false); }

void CMediaServerMgr::CountRoad(const std::list<WND_SPATH_NODE> &road, bool add)
{
    if (road.empty())
        return;
    std::lock_guard lock(m_lock);
    // The server the road starts on.
    auto it = m_servers.find(road.front().dest.oid);
    if (it == m_servers.end())
        return;
    // All counted hops of the road go to this one server, even where a hop names another device.
    auto &sources = it->second.sources;
    for (const auto &hop : road) {
        if (!CountsForServer(hop.dest.channeloutput))
            continue;
        if (add) {
            ++sources[hop.src.oid];
            continue;
        }
        auto s = sources.find(hop.src.oid);
        if (s == sources.end())
            continue;
        // The entry goes with its last road, because AllocMediaServer takes the size of this map
        // as the server's load; an entry left at zero would still use up a signal.
        if (s->second <= 1)
            sources.erase(s);
        else
            --s->second;
    }
}

std::optional<MediaServerState> CMediaServerMgr::State(const std::wstring &id) const
{
    std::lock_guard lock(m_lock);
    auto it = m_servers.find(id);
    if (it == m_servers.end())
        return std::nullopt;
    // Returned by value so that the caller can read it without the lock; the resource pointer
    // inside still refers to the shared record.
    return it->second;
}

std::shared_ptr<MDEVICE_RESOURCE> CMediaServerMgr::Placeholder() const
{
    std::lock_guard lock(m_lock);
    return m_placeholder;
}

} // namespace qsv
