// The master's front to the signal-path finder (see path_finder.h).
#include "path_finder.h"

#include "channel_rules.h"
#include "link_watch.h"
#include "option_store.h"
#include "rule_entries.h"

#include "service_log.h"
#include "sub_center.h"
#include "sys_opt_mgr.h"
#include "sys_options.h"
#include "text_p.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_Processors/ProcessorMgr.h>
#include <QSV_ResourceMgr/ResourceMgr.h>

#include <plexa_os/Secrets.h>

namespace qsv {

namespace {

// Keeps the path library's device graph in step with resource records and passes searches,
// captures and releases through to it. Init binds the library once, loads the box rules and
// subscribes to record changes. An added or modified record then runs through BuildRecords, which
// builds descriptors and binds processors, and ApplyChanges, which hands the result over under
// m_lock. A delete undoes both the graph nodes and the driver binding. Builders come back in
// through ObtainRule, which takes m_lock itself, so building has to happen before that lock is
// taken.
constexpr uint32_t kNotInitialised = 0x1003;

// True for a model that contains the Jalvo name anywhere, whatever its ASCII case, so longer
// variants of the name count too.
bool IsJalvo(const std::wstring &model)
{
    return ToLowerAscii(model).find(ToLowerAscii(MORAVIK_JALVO_MODEL)) != std::wstring::npos;
}

// Lends out bare pointers in list order. The descriptors still belong to the DescriptorList, which
// must outlive the library call that receives the result.
std::list<SPathDevice *> Raw(const DescriptorList &list)
{
    std::list<SPathDevice *> raw;
    for (const auto &d : list)
        raw.push_back(d.get());
    return raw;
}

} // namespace

CSPathFinder &CSPathFinder::GetInstance()
{
    static CSPathFinder instance;
    return instance;
}

CSPathFinder::CSPathFinder() = default;
CSPathFinder::~CSPathFinder() = default;

TVKRESULT CSPathFinder::Start()
{
    // A failed injected result skips Init altogether, and m_started then stays false. A failed
    // start also returns before the link watch, the option and the enable hook are set up.
    TVKRESULT r = InjectedStartResult(5);
    if (!ResultFailed(r))
        r = Init(CTVKResourceMgr::GetInstance(), CProcessorMgr::GetInstance());
    m_started = !ResultFailed(r);
    if (!m_started)
        return r;
    CProcessorLinkWatch::GetInstance().Start();
    // The option is made once and kept through Stop, so a second Start does not register it again.
    if (!m_offlinePreview) {
        // Lets a processor take roads while it is offline (the processor
        // usability filter reads it).
        m_offlinePreview = std::make_shared<CBoolOption>(L"EnableOfflinePreview", L"true");
        CSysOptMgr::GetInstance().AddSysOpt(m_offlinePreview);
    }
    // Sub-centres coming and going enable and disable their devices' rules.
    SetDeviceEnableHook([](const std::set<std::wstring> &oids, bool enable) {
        // The hook captures nothing and goes to the process-wide finder, even when Start ran on a
        // separate instance. The set is copied into a list because EnableDevices takes one.
        CSPathFinder::GetInstance().EnableDevices({oids.begin(), oids.end()}, enable);
    });
    return r;
}

void CSPathFinder::Stop()
{
    // Only the started flag and the link watch end here. The library stays bound and the delegates
    // stay registered, so a later Start finds Init's work already done.
    m_started = false;
    CProcessorLinkWatch::GetInstance().StopWatching();
}

TVKRESULT CSPathFinder::Init(CTVKResourceMgr &resources, CProcessorMgr &processors)
{
    // m_initialised is set only after the library accepts, so a failed bind returns the library's
    // own result and the next call tries again.
    if (!m_initialised) {
        SPATHRESULT r = DllSPathInit();
        if (SPathStatus(r) != kSPathOk)
            return r;
        m_initialised = true;
    }
    // A set m_resources marks the subscription as done. A second Init succeeds without adding
    // delegates twice, which would apply each change twice, and it ignores the managers passed to
    // it.
    if (m_resources)
        return MakeMasterResult(kStatusOk);
    m_resources = &resources;
    m_processors = &processors;
    // Needs the library bound and m_resources set, because the rules are handed to the library and
    // their resource lookups go through LookupResource.
    LoadIpVideoBoxRules();
    // No listener for signals: the library finds them through the host's
    // resource lookup when a search starts from one.
    std::set<int> types = GetBuilderTypes();
    types.erase(RT_SIGNAL);
    for (int type : types) {
        resources.AddResourceDelegate(
            DelegateKind::Added, type,
            std::make_unique<RESOURCEDELEGATE<CSPathFinder>>(this, &CSPathFinder::OnResourcesAdded));
        resources.AddResourceDelegate(
            DelegateKind::Modified, type,
            std::make_unique<RESOURCEDELEGATE<CSPathFinder>>(this, &CSPathFinder::OnResourcesModified));
        // Modified and Updated share one handler: both rebuild the record's descriptors and
        // replace them in the graph.
        resources.AddResourceDelegate(
            DelegateKind::Updated, type,
            std::make_unique<RESOURCEDELEGATE<CSPathFinder>>(this, &CSPathFinder::OnResourcesModified));
        resources.AddResourceDelegate(
            DelegateKind::Deleted, type,
            std::make_unique<RESOURCEDELEGATE<CSPathFinder>>(this, &CSPathFinder::OnResourcesDeleted));
    }
    return MakeMasterResult(kStatusOk);
}

// ---- callbacks of the processor descriptors -------------------------------------------

bool SPathProcessorUsable(const std::wstring &id, int)
{
    std::shared_ptr<CBoolOption> offline = CSPathFinder::GetInstance().OfflinePreview();
    // With offline preview on, or before Start has created the option, the processor counts as
    // usable and its driver is not asked.
    if (!offline || offline->IsEnabled())
        return true;
    CProcessor *driver = CProcessorMgr::GetInstance().FindProcessor(id);
    // Without a loaded driver that offers the online test there is no answer to go by, so the
    // processor is not ruled out. Only a loaded driver that reports it offline makes this function
    // return false.
    if (!driver || !driver->IsLoaded() || !driver->Api().DllIsProcOnline)
        return true;
    return driver->Api().DllIsProcOnline(&id);
}

int SPathProcessorChannelCount(const std::wstring &id, unsigned channel)
{
    // The manager is asked with the id that GetTavekDevID returns, not with the one the library
    // passed in.
    const std::wstring processorId = GetTavekDevID(id);
    CProcessor *driver = CProcessorMgr::GetInstance().FindProcessor(processorId);
    if (!driver)
        return 1;
    // A driver count of 0 becomes 1, the same answer as for a processor without a driver; a count
    // of 4 is passed on as 4.
    const uint32_t count = driver->GetChannelCount(processorId, channel);
    return count > 0 ? static_cast<int>(count) : 1;
}

// ---- search and capture -----------------------------------------------------------

TVKRESULT CSPathFinder::GetSource2MultiDev(const std::list<SPathSource> &sources,
                                           const std::set<SPATH_DEVICE_KEY> &targets, std::list<WND_SPATH_NODE> &result,
                                           bool replace, bool audio, bool previewSecond)
{
    if (!m_initialised)
        return MakeMasterResult(kNotInitialised);
    // No lock is taken here or in the three calls below. The caller already holds m_lock, and a
    // std::mutex locked twice by the same thread would deadlock.
    return DllSPathGetSource2MultiDev_1(sources, targets, result, replace, audio, previewSecond);
}

TVKRESULT CSPathFinder::GetSource2MultiDevInport(const std::list<SPathSource> &sources,
                                                 const std::set<SPATH_PORT_KEY> &targets,
                                                 std::list<WND_SPATH_NODE> &result, bool replace, bool audio)
{
    if (!m_initialised)
        return MakeMasterResult(kNotInitialised);
    return DllSPathGetSource2MultiDevInport_1(sources, targets, result, replace, audio);
}

TVKRESULT CSPathFinder::CaptureRoad(const std::list<WND_SPATH_NODE> &roads, const SPathOwner *owner, bool *previewFlag)
{
    if (!m_initialised)
        return MakeMasterResult(kNotInitialised);
    return DllSPathCaptureRoad(roads, owner, previewFlag);
}

TVKRESULT CSPathFinder::ReleaseRoad(std::list<WND_SPATH_NODE> &roads, const SPathOwner *owner)
{
    if (!m_initialised)
        return MakeMasterResult(kNotInitialised);
    return DllSPathReleaseRoad(roads, owner);
}

int CSPathFinder::DeviceRefCount(const std::wstring &id)
{
    return m_initialised ? DllSPathGetDeviceRefCount(id, std::wstring()) : 0;
}

// ---- resource changes -------------------------------------------------------------

std::set<std::wstring> CSPathFinder::BuildRecords(const TVK_RESOURCE_LIST &records, DescriptorList &out)
{
    std::set<std::wstring> gone;
    for (const auto &record : records) {
        if (!record)
            continue;
        DeviceBuilderFn build = FindDeviceBuilder(record->type);
        if (!build)
            continue;
        // Each record gets a list of its own, so a builder that throws halfway adds nothing to the
        // output. The record is then skipped whole: a processor keeps its recorded ids and is not
        // bound again.
        DescriptorList built;
        try {
            build(record, *this, built);
        } catch (const std::exception &e) {
            ServiceLog(LogLevel::Error, __func__, "building " + ToUtf8(record->oid) + " failed: " + e.what());
            continue;
        }
        if (auto *proc = dynamic_cast<const PROCESSOR_RESOURCE *>(record.get())) {
            // Every id built for the processor, so that a removal or a later
            // modify removes the devices it no longer has.
            std::set<std::wstring> ids;
            for (const auto &d : built)
                ids.insert(d->id);
            {
                std::lock_guard lock(m_procLock);
                auto &state = m_procState[proc->oid];
                // Collects old ids missing from the new set. With P, P-1 and P-2 recorded and P
                // and P-1 built now, P-2 goes into gone. A processor for which nothing was built
                // loses all its old ids.
                for (const auto &old : state.ids)
                    if (!ids.count(old))
                        gone.insert(old);
                state.ids = std::move(ids);
            }
            // Called after the block above has released m_procLock, because BindProcessor takes
            // that lock itself.
            BindProcessor(*proc);
        }
        // Splicing moves the list nodes without copying descriptors and leaves built empty.
        out.splice(out.end(), built);
    }
    return gone;
}

void CSPathFinder::ApplyChanges(const TVK_RESOURCE_LIST &records, bool added)
{
    DescriptorList list;
    // Runs before m_lock is taken: builders may obtain rules, and CreateRule locks m_lock to run a
    // rule's Init. Holding it here would deadlock.
    std::set<std::wstring> gone = BuildRecords(records, list);
    if (list.empty() && gone.empty())
        return;
    std::lock_guard lock(m_lock);
    // Stale ids go first, so an id that is both in gone and in the new list is still in the graph
    // after the hand-over below.
    for (const auto &id : gone)
        DllSPathDeleteDevice(id);
    if (!list.empty()) {
        // The raw pointers stay valid through the call because list owns the descriptors until
        // this function returns.
        auto raw = Raw(list);
        SPATHRESULT r = added ? DllSPathAddDevice(raw) : DllSPathModifyDevice(raw);
        if (SPathStatus(r) != kSPathOk)
            ServiceLog(LogLevel::Error, __func__, "the path finder refused the devices: " + FormatHex(r));
    }
}

void CSPathFinder::OnResourcesAdded(const TVK_RESOURCE_LIST &records) { ApplyChanges(records, true); }

void CSPathFinder::OnResourcesModified(const TVK_RESOURCE_LIST &records) { ApplyChanges(records, false); }

void CSPathFinder::OnResourcesDeleted(const TVK_RESOURCE_LIST &records)
{
    std::lock_guard lock(m_lock);
    // A delete hands a processor over as the stored record and as the
    // request named it: one warning each, under the stored name.
    std::map<std::wstring, std::wstring> removed;
    for (const auto &record : records) {
        if (!record)
            continue;
        if (record->type == RT_PROCESSOR) {
            // The first lookup creates an empty name, and a later record for the same id fills it
            // only while it is still empty. Records named "A" and then "B" for one id leave a
            // single entry, "A".
            std::wstring &name = removed[record->oid];
            if (name.empty())
                name = record->name;
            // Forgotten before the link closes, so that the close is not
            // taken for a drop.
            CProcessorLinkWatch::GetInstance().Forget(record->oid);
            RemoveProcessor(record->oid);
            // The rule lock is taken inside m_lock, the same order as in EnableAllDevices. Taking
            // them the other way round could deadlock against either function.
            std::unique_lock rules(m_ruleLock);
            m_rulesByDevice.erase(record->oid);
        } else {
            DllSPathDeleteDevice(record->oid);
        }
    }
    // Reported only after every record of the list has been dealt with, once for each processor
    // id.
    for (const auto &[id, name] : removed)
        CProcessorLinkWatch::GetInstance().Removed(id, name);
}

// ---- processors -------------------------------------------------------------------

void CSPathFinder::BindProcessor(const PROCESSOR_RESOURCE &record)
{
    // There is no manager before Init, and Jalvo models are never bound to a driver. Their
    // descriptors are built and recorded all the same.
    if (!m_processors || IsJalvo(record.model))
        return;
    // This check and the password check below return before m_procState is touched, so a refused
    // record leaves an existing connection and its recorded string as they were.
    if (auto key = RefusedCredential(record)) {
        ServiceLog(LogLevel::Error, __func__,
                   "processor " + ToUtf8(record.oid) + " not connected: its " + ToUtf8(*key) +
                       " holds '&', '=' or '/', which the driver cannot take");
        return;
    }
    auto password = record.extra.find(PROC_PASSWORD);
    if (password != record.extra.end() && plexa::os::SecretBox::IsProtected(ToUtf8(password->second))) {
        // The resource database hands passwords out in clear; a protected
        // one here would reach the device as a wrong password.
        ServiceLog(LogLevel::Error, __func__,
                   "processor " + ToUtf8(record.oid) + " not connected: its password is still encrypted");
        return;
    }
    const std::wstring connection = MakeProcessorConnectString(record);
    bool reconnect = false;
    {
        std::lock_guard lock(m_procLock);
        auto &state = m_procState[record.oid];
        // Skips records that change nothing about the connection. If the driver was not loaded
        // last time, connected is false and the same string passes through again, so any later
        // modify is a new attempt.
        if (state.connected && state.connection == connection)
            return; // the driver holds this very connection already
        // Read before the flag is cleared below. A connected processor going from string "a" to
        // "b" gives reconnect true and is first taken off its driver; one that never connected
        // goes straight to AddProcessor.
        reconnect = state.connected;
        state.connection = connection;
        state.connected = false;
    }
    if (!m_processors->FindDriverOfModel(record.model))
        return; // no driver serves the model: the graph stays, nothing to bind
    if (reconnect) {
        CProcessorLinkWatch::GetInstance().Forget(record.oid); // a deliberate disconnect is no drop
        m_processors->DeleteProcessor(record.oid);
    }
    // Binds under the manager's lock, then connects outside it when the
    // driver is loaded.
    m_processors->AddProcessor(record.oid, record.model, connection);
    CProcessorLinkWatch::GetInstance().Watch(record.oid, record.name);
    CProcessor *driver = m_processors->FindProcessor(record.oid);
    // m_procLock was released during the manager calls, so the entry is looked up again. Here
    // connected means that a driver was found and is loaded, not that the device has answered.
    std::lock_guard lock(m_procLock);
    m_procState[record.oid].connected = driver && driver->IsLoaded();
}

void CSPathFinder::RemoveProcessor(const std::wstring &id)
{
    // The ids are moved out and the entry erased under m_procLock, which is released before the
    // library and the manager are called.
    std::set<std::wstring> ids;
    {
        std::lock_guard lock(m_procLock);
        auto it = m_procState.find(id);
        if (it != m_procState.end()) {
            ids = std::move(it->second.ids);
            m_procState.erase(it);
        }
    }
    // Adds the processor's own id, so its node is deleted even when no ids were recorded. The set
    // keeps it from being deleted twice when they already include it.
    ids.insert(id);
    for (const auto &node : ids)
        DllSPathDeleteDevice(node);
    if (m_processors)
        m_processors->DeleteProcessor(id);
}

std::set<std::wstring> CSPathFinder::ProcessorNodeIds(const std::wstring &processorId) const
{
    std::lock_guard lock(m_procLock);
    auto it = m_procState.find(processorId);
    // Returns a copy, which stays usable after the lock is gone; an unknown processor gives an
    // empty set.
    return it == m_procState.end() ? std::set<std::wstring>{} : it->second.ids;
}

// ---- rules ------------------------------------------------------------------------

std::shared_ptr<CInportRule> CSPathFinder::FindRule(const std::wstring &id) const
{
    // A shared lock lets many readers look up rules at once. The returned shared_ptr keeps the
    // rule alive even if its map entry is erased afterwards.
    std::shared_lock lock(m_ruleLock);
    auto it = m_rulesByDevice.find(id);
    return it == m_rulesByDevice.end() ? nullptr : it->second;
}

TVKRESULT CSPathFinder::CheckDeviceDecoder(const std::wstring &model, const std::wstring &id, unsigned decoders,
                                           const std::wstring &streamMode) const
{
    constexpr uint32_t kNoDecoderRule = 0x3007;
    std::shared_ptr<CInportRule> rule = FindRule(id);
    if (!rule || !rule->IsSupportModel(model, true))
        return MakeMasterResult(kNoDecoderRule);
    // Reached only for a supported model. The stream mode goes in as a list of one, and a refusal
    // carries a path-library status instead of a master one.
    if (decoders != 0 && !rule->CheckNDecollatorDecoder({streamMode}, decoders))
        return MakeSPathResult(kSPathNoIpVideo);
    return MakeMasterResult(kStatusOk);
}

void CSPathFinder::SetRule(int type, const std::wstring &id, const std::shared_ptr<CInportRule> &rule)
{
    // Both maps change under one exclusive lock, so no reader finds the rule in one of them and
    // not yet in the other.
    std::unique_lock lock(m_ruleLock);
    m_rulesByDevice[id] = rule;
    m_rulesByType[type].push_back(rule);
}

std::shared_ptr<CInportRule> CSPathFinder::ObtainRule(RuleClass cls, int type, const std::wstring &id,
                                                      const std::wstring &model)
{
    // Turns the run-time class value into CreateRule's template argument. A new RuleClass value
    // needs a case here, or it falls through to the null at the end. Null also comes back when the
    // device already holds a rule of another class.
    switch (cls) {
    case RuleClass::Enable: return CreateRule<CEnableRule>(type, id, model);
    case RuleClass::DisableIpVideo: return CreateRule<CDisableIpVideoRule>(type, id, model);
    case RuleClass::IPChannel: return CreateRule<CIPChannelRule>(type, id, model);
    case RuleClass::IPAChannel: return CreateRule<CIPAChannelRule>(type, id, model);
    case RuleClass::IpVideoMatrix: return CreateRule<CIpVideoMatrixRule>(type, id, model);
    case RuleClass::PylkChannel: return CreateRule<CPylkChannelRule>(type, id, model);
    case RuleClass::IPVideoPreview: return CreateRule<CIPVideoPreviewRule>(type, id, model);
    case RuleClass::Vethi3000: return CreateRule<CVethi3000Rule>(type, id, model);
    case RuleClass::Rask01Inport: return CreateRule<CRask01InportRule>(type, id, model);
    case RuleClass::TirVo: return CreateRule<CTirVoRule>(type, id, model);
    case RuleClass::Grob01: return CreateRule<CGrob01Rule>(type, id, model);
    case RuleClass::ZYloIpVideo: return CreateRule<CZYloIpVideoRule>(type, id, model);
    case RuleClass::XOMF01: return CreateRule<CXOMF01Rule>(type, id, model);
    case RuleClass::Noxa5000Channel: return CreateRule<CNoxa5000ChannelRule>(type, id, model);
    case RuleClass::DYRK3000Channel: return CreateRule<CDYRK3000ChannelRule>(type, id, model);
    }
    return nullptr;
}

TVK_RESOURCE_PTR CSPathFinder::LookupResource(int type, const std::wstring &id) const
{
    // Falls back to the process-wide manager while Init has not yet set m_resources, so a lookup
    // also works on a finder that was never initialised.
    CTVKResourceMgr &resources = m_resources ? *m_resources : CTVKResourceMgr::GetInstance();
    return resources.FindResource(type, id);
}

std::list<std::shared_ptr<CInportRule>> CSPathFinder::RulesOfType(int type) const
{
    // Hands out a copy of the list, so callers can walk it without the lock while new rules are
    // being added. The rules themselves are shared, not copied.
    std::shared_lock lock(m_ruleLock);
    auto it = m_rulesByType.find(type);
    return it == m_rulesByType.end() ? std::list<std::shared_ptr<CInportRule>>{} : it->second;
}

size_t CSPathFinder::LoadIpVideoBoxRules()
{
    std::wstring autoSelect;
    GetServerConfigString(OID_IPBOX_AUTO_SELECT, autoSelect);
    // Built before m_lock is taken, so reading the configuration and looking up resources do not
    // hold up searches. Auto-select is on only for the text "true", in any case.
    auto rules = MakeIpVideoBoxRules(GetServerConfigItemXml(L"IPVIDEO_BOX"), EqualsNoCase(autoSelect, L"true"),
                                     [this](int type, const std::wstring &id) { return LookupResource(type, id); });
    if (rules.empty())
        return 0;
    std::lock_guard lock(m_lock);
    SPATHRESULT r = DllSPathAddDeviceRule(rules);
    if (SPathStatus(r) != kSPathOk)
        ServiceLog(LogLevel::Error, __func__, "the path finder refused the IP-video box rules: " + FormatHex(r));
    return rules.size();
}

void CSPathFinder::AddMediaServer(const TVK_RESOURCE_PTR &record)
{
    // The cast gives null for a null record as well as for one of another type, so both are
    // ignored.
    auto *server = dynamic_cast<const MDEVICE_RESOURCE *>(record.get());
    if (!server)
        return;
    // Must come before m_lock is taken, since CreateRule locks it to run Init. The rule is null
    // when the device already holds one of another class.
    auto rule = ObtainRule(RuleClass::IPVideoPreview, server->type, server->oid, server->model);
    DescriptorList list;
    BuildSwitchDeviceNode(record, *this, list, rule);
    if (list.empty())
        return;
    std::lock_guard lock(m_lock);
    SPATHRESULT r = DllSPathAddDevice(Raw(list));
    if (SPathStatus(r) != kSPathOk)
        ServiceLog(LogLevel::Error, __func__, "the path finder refused the media server: " + FormatHex(r));
}

void CSPathFinder::UpdateWallInfo(const TVK_RESOURCE_LIST &records)
{
    std::lock_guard lock(m_lock);
    for (const auto &record : records) {
        // Null entries and records that are not processors fail this cast and are passed over.
        auto *proc = dynamic_cast<const PROCESSOR_RESOURCE *>(record.get());
        if (!proc)
            continue;
        std::set<std::wstring> walls = WallIdsOf(*proc);
        DllSPathWallInfo(proc->oid, walls, false);
    }
}

void CSPathFinder::EnableDevices(const std::list<std::wstring> &ids, bool enable)
{
    // The flags change under the finder lock, so a search that holds it sees either the whole list
    // switched or none of it. FindRule takes only the rule lock, so calling it here does not lock
    // m_lock twice.
    std::lock_guard lock(m_lock);
    for (const auto &id : ids)
        if (auto *rule = dynamic_cast<CDeviceRule *>(FindRule(id).get()))
            rule->SetEnable(enable);
}

void CSPathFinder::EnableAllDevices(bool enable)
{
    std::lock_guard lock(m_lock);
    // A shared lock is enough: the maps are only walked, and the flags are guarded by m_lock.
    std::shared_lock rules(m_ruleLock);
    for (auto &[type, list] : m_rulesByType)
        for (auto &rule : list)
            if (auto *r = dynamic_cast<CDeviceRule *>(rule.get()))
                r->SetEnable(enable);
}

// ---- stream proxies of IP-video decoder inputs -----------------------------------------

TVKRESULT CSPathFinder::SetIpVideoProxy(const std::wstring &signalId, const std::wstring &deviceId, uint32_t port,
                                        const std::wstring &proxy)
{
    // Only the two ids are checked. An empty proxy is a valid registration, and the port is taken
    // as given.
    if (signalId.empty() || deviceId.empty())
        return MakeMasterResult(0x3007);
    std::lock_guard lock(m_proxyLock);
    // The key is device and port together. Registering S1 and then S2 for port 2 of D1 leaves only
    // S2 there, while port 3 of D1 has an entry of its own.
    m_proxies[{deviceId, port}] = {signalId, proxy};
    return MakeMasterResult(kStatusOk);
}

bool CSPathFinder::IpVideoProxy(const std::wstring &deviceId, uint32_t port, std::wstring &signalId,
                                std::wstring &proxy) const
{
    std::lock_guard lock(m_proxyLock);
    // Uses find and not the index operator, so asking about an input does not create an entry.
    // When there is none, both output strings keep what the caller had in them.
    auto it = m_proxies.find({deviceId, port});
    if (it == m_proxies.end())
        return false;
    signalId = it->second.first;
    proxy = it->second.second;
    return true;
}

} // namespace qsv
