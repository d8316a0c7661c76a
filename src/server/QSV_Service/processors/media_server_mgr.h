// The media servers: devices that take an IP stream in and serve it again,
// entered by the site as preview-device resources (RT_PREVIEW, model
// "IpVideoPreview" or "BreloPreview"). A searched road passes one virtual
// device, "_$$media_server$$_", standing for any server; AllocMediaServer
// puts a concrete server in its place (the one serving the same source
// already, else the least loaded one, within each server's limits), and the
// road references count per server and source how many roads use it.
//
// Threads and locks: one mutex over the server map, held for each call only;
// the resource manager's delegates, the window operations and the start
// routine come from any thread. No other lock is taken under it (the
// placeholder's hand-over to the path finder runs after it is released).
#pragma once

#include "least_manager.h"
#include "result_codes.h"

#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_ResourceRecords/WindowRecords.h>

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace qsv {

class CTVKResourceMgr;

// The id of the virtual device a road passes where any media server will do.
extern const std::wstring kMediaServerPlaceholderId;

// One media server: its limits (options "M.MaxNum", "M.MaxCpuUsage",
// "M.MaxMemoryUsage", "M.MaxNetworkUsage") and what it serves.
struct MediaServerState {
    std::wstring model;
    uint32_t maxSignals = 64;
    uint32_t maxCpuUsage = 60;
    uint32_t maxMemoryUsage = 60;
    uint32_t maxNetworkUsage = 80;
    // Nothing reports usage yet: they stay 0.
    uint32_t cpuUsage = 0;
    uint32_t memoryUsage = 0;
    uint32_t networkUsage = 0;
    std::shared_ptr<MDEVICE_RESOURCE> resource;
    // Roads using the server, by the id at their start.
    std::map<std::wstring, uint32_t> sources;
};

class CMediaServerMgr {
public:
    static CMediaServerMgr &GetInstance();
    CMediaServerMgr() = default;
    CMediaServerMgr(const CMediaServerMgr &) = delete;
    CMediaServerMgr &operator=(const CMediaServerMgr &) = delete;

    // Start-routine step: the tests' injected failure, else Init on the
    // service's resource manager with the path finder as the graph.
    TVKRESULT Start();
    void Stop() {}

    // Builds the placeholder and registers the added, modified and deleted
    // delegates of RT_PREVIEW with `resources` (once per manager).
    // `addToGraph` hands the placeholder to the path finder when the first
    // server arrives (empty: nothing is handed over). Always {0, 0x10001}.
    TVKRESULT Init(CTVKResourceMgr &resources, std::function<void(const TVK_RESOURCE_PTR &)> addToGraph = {});

    // Resource delegates (records of other kinds are passed over).
    void OnResourceAdded(const TVK_RESOURCE_LIST &records);
    void OnResourceModified(const TVK_RESOURCE_LIST &records);
    void OnResourceDeleted(const TVK_RESOURCE_LIST &records);

    // Puts a server in place of every placeholder hop of the road (end B).
    // {0x3007, 0x10001} when no server is eligible (hops before stay
    // changed); {0, 0x10001} otherwise, also for a road without placeholder.
    TVKRESULT AllocMediaServer(std::list<WND_SPATH_NODE> &road);
    // A road that starts on a server (its first hop's end B) counts once per
    // IP-video hop for that hop's source; the release takes it back.
    void AddRoadRefs(const std::list<WND_SPATH_NODE> &road);
    void ReleaseRoadRefs(const std::list<WND_SPATH_NODE> &road);

    // A copy of a server's state (tests, diagnostics).
    std::optional<MediaServerState> State(const std::wstring &id) const;
    std::shared_ptr<MDEVICE_RESOURCE> Placeholder() const;
    // An RT_PREVIEW multi-device of model "IpVideoPreview" or "BreloPreview"
    // (ignoring case).
    static bool IsMediaServer(const TVK_RESOURCE &record);

private:
    void Modify(const TVK_RESOURCE_LIST &records);
    void CountRoad(const std::list<WND_SPATH_NODE> &road, bool add);

    mutable std::mutex m_lock;
    std::map<std::wstring, MediaServerState> m_servers;
    std::shared_ptr<MDEVICE_RESOURCE> m_placeholder;
    std::function<void(const TVK_RESOURCE_PTR &)> m_addToGraph;
    bool m_delegatesRegistered = false;
};

} // namespace qsv
