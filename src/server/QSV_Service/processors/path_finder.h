// CSPathFinder: the master's one front to the signal-path finder library.
//
// It tells the library which devices exist and how their ports are laid out,
// keeps the graph in step with the resource manager's changes (every type of
// the builder table except signals, which the library looks up itself) and
// binds each processor to its driver and connects it. It owns the rule of
// every device (the rule factory) and registers the input-device rules of
// "IPVIDEO_BOX".
//
// Locks, always taken in this order: the finder lock (Lock(): every hand-over
// of devices to the library; callers that search and capture hold it around
// the whole sequence), then the processor manager's lock. The rule maps and
// the per-processor bookkeeping have locks of their own, held only for the
// map operation, so builders (which run outside the finder lock) may read
// them while a window operation does too. A rule's Init runs under the
// finder lock, after the rule-map lock is released.
#pragma once

#include "device_rule.h"
#include "least_manager.h"
#include "device_builders.h"

#include <QSV_ResourceRecords/ResourceRecords.h>

#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>

namespace qsv {

class CTVKResourceMgr;
class CBoolOption;
class CProcessorMgr;

class CSPathFinder final : public IRuleSource {
public:
    static CSPathFinder &GetInstance();
    // A separate finder (tests); the library's graph is process-wide.
    CSPathFinder();
    ~CSPathFinder() override;
    CSPathFinder(const CSPathFinder &) = delete;
    CSPathFinder &operator=(const CSPathFinder &) = delete;

    // The start-routine step: the injected failure of the tests, then Init on
    // the service's resource and processor managers.
    TVKRESULT Start();
    bool Started() const { return m_started; }
    // Ends the processors' link watch too.
    void Stop();

    // Binds the library (once), subscribes to resource changes of `resources`
    // (once per finder) and binds processors through `processors`.
    TVKRESULT Init(CTVKResourceMgr &resources, CProcessorMgr &processors);
    bool Initialised() const { return m_initialised.load(); }
    // "EnableOfflinePreview" (registered by Start); null before.
    std::shared_ptr<CBoolOption> OfflinePreview() const { return m_offlinePreview; }
    std::mutex &Lock() { return m_lock; }

    // Search, capture and release, taken under Lock() by the caller; {0x1003, 0x10001}
    // before the library is bound.
    TVKRESULT GetSource2MultiDev(const std::list<SPathSource> &sources, const std::set<SPATH_DEVICE_KEY> &targets,
                                 std::list<WND_SPATH_NODE> &result, bool replace, bool audio, bool previewSecond);
    TVKRESULT GetSource2MultiDevInport(const std::list<SPathSource> &sources, const std::set<SPATH_PORT_KEY> &targets,
                                       std::list<WND_SPATH_NODE> &result, bool replace, bool audio);
    TVKRESULT CaptureRoad(const std::list<WND_SPATH_NODE> &roads, const SPathOwner *owner, bool *previewFlag);
    TVKRESULT ReleaseRoad(std::list<WND_SPATH_NODE> &roads, const SPathOwner *owner);
    // Roads holding the device now (0 before the library is bound).
    int DeviceRefCount(const std::wstring &id);

    // Resource changes (the resource manager's delegates; take the lock).
    void OnResourcesAdded(const TVK_RESOURCE_LIST &records);
    void OnResourcesModified(const TVK_RESOURCE_LIST &records);
    void OnResourcesDeleted(const TVK_RESOURCE_LIST &records);

    // Enabled flags of the devices' rules (take the lock). Ids without a rule
    // and rules of other classes are skipped.
    void EnableDevices(const std::list<std::wstring> &ids, bool enable);
    void EnableAllDevices(bool enable);

    // Whether the device's rule decodes `streamMode` with `decoders`
    // decoders: {0x3007, 0x10001} no rule or a model it does not support,
    // {0x1009, 0x80001} not decodable, else success. A count of 0 asks only
    // for the model.
    TVKRESULT CheckDeviceDecoder(const std::wstring &model, const std::wstring &id, unsigned decoders,
                                 const std::wstring &streamMode) const;

    // Rules by device and by resource type.
    std::shared_ptr<CInportRule> FindRule(const std::wstring &id) const override;
    void SetRule(int type, const std::wstring &id, const std::shared_ptr<CInportRule> &rule);

    // The rule factory: the device's rule of class T, created and registered
    // under both maps on first use; empty when the device already holds a
    // rule of another class. Init runs with the model on every call, under
    // the finder lock (searches may be reading the rule), so the caller must
    // not hold that lock.
    template <class T> std::shared_ptr<T> CreateRule(int type, const std::wstring &id, const std::wstring &model);
    std::shared_ptr<CInportRule> ObtainRule(RuleClass cls, int type, const std::wstring &id,
                                            const std::wstring &model) override;
    TVK_RESOURCE_PTR LookupResource(int type, const std::wstring &id) const override;
    // The rules of one resource type, in creation order.
    std::list<std::shared_ptr<CInportRule>> RulesOfType(int type) const;

    // Reads "IPVIDEO_BOX" and registers one input-device rule per entry with
    // the library; returns how many were registered.
    size_t LoadIpVideoBoxRules();
    // Adds a media server with its preview rule (takes the lock).
    void AddMediaServer(const TVK_RESOURCE_PTR &record);
    // Replaces the wall ids the library keeps for each processor of the list
    // (its "wallID" extra value split at '?'), under the lock.
    void UpdateWallInfo(const TVK_RESOURCE_LIST &records);

    // The graph ids built for a processor and the connection string it was
    // last connected with (tests, diagnostics).
    std::set<std::wstring> ProcessorNodeIds(const std::wstring &processorId) const;

    // ---- stream proxies of IP-video decoder inputs ----
    // Registers the proxy server (empty: none) through which the input
    // `port` of the device takes the signal's stream; a later registration
    // of the input replaces it. 0 on success, {0x3007, 0x10001} without a
    // device id or signal id. Takes a lock of its own only.
    TVKRESULT SetIpVideoProxy(const std::wstring &signalId, const std::wstring &deviceId, uint32_t port,
                              const std::wstring &proxy);
    // The registration of the input: false when there is none.
    bool IpVideoProxy(const std::wstring &deviceId, uint32_t port, std::wstring &signalId, std::wstring &proxy) const;

private:
    struct ProcessorState {
        std::set<std::wstring> ids;
        std::wstring connection;
        bool connected = false;
    };
    void ApplyChanges(const TVK_RESOURCE_LIST &records, bool added);
    // Builds and records the descriptors; returns the ids a processor had
    // before that it no longer has.
    std::set<std::wstring> BuildRecords(const TVK_RESOURCE_LIST &records, DescriptorList &out);
    void BindProcessor(const PROCESSOR_RESOURCE &record);
    void RemoveProcessor(const std::wstring &id);

    std::atomic<bool> m_started{false};
    std::atomic<bool> m_initialised{false};
    std::mutex m_lock;
    CTVKResourceMgr *m_resources = nullptr;
    CProcessorMgr *m_processors = nullptr;
    std::shared_ptr<CBoolOption> m_offlinePreview;

    mutable std::shared_mutex m_ruleLock;
    std::map<std::wstring, std::shared_ptr<CInportRule>> m_rulesByDevice;
    std::map<int, std::list<std::shared_ptr<CInportRule>>> m_rulesByType;

    mutable std::mutex m_procLock;
    std::map<std::wstring, ProcessorState> m_procState;

    // Stream proxies: (device, port) -> (signal id, proxy server).
    mutable std::mutex m_proxyLock;
    std::map<std::pair<std::wstring, uint32_t>, std::pair<std::wstring, std::wstring>> m_proxies;
};

template <class T>
std::shared_ptr<T> CSPathFinder::CreateRule(int type, const std::wstring &id, const std::wstring &model)
{
    std::shared_ptr<T> rule;
    {
        std::unique_lock lock(m_ruleLock);
        auto [it, inserted] = m_rulesByDevice.try_emplace(id);
        if (inserted || !it->second) {
            rule = std::make_shared<T>();
            it->second = rule;
            m_rulesByType[type].push_back(rule);
        } else {
            rule = std::dynamic_pointer_cast<T>(it->second);
        }
    }
    if (rule) {
        std::lock_guard lock(m_lock);
        rule->Init(model);
    }
    return rule;
}

} // namespace qsv
