// The finder's exports: each binds to the engine and the layers below and
// catches everything, so no exception (an allocation failure included)
// crosses the boundary; a caught failure answers status 0x1003.
#include "finder_p.h"
#include "queries_p.h"

#include <plexa_os/Library.h>

using namespace seekpath;

namespace {

// GetSpathPreviewID hands out the address of this string, so it must stay a namespace-scope object
// that lives as long as the module and is never changed. Callers borrow the pointer and do not own
// it.
const std::wstring kPreviewId = L"?AutoSelectSingalPreview?";

// Runs a callable at once and passes its SPATHRESULT through. Because the call finishes before
// Guard returns, the lambdas below can capture parameters and locals by reference. A caught
// exception gives the same value as a search that found no road, so the caller cannot tell the two
// apart by the result.
template <class F> SPATHRESULT Guard(F &&body)
{
    try {
        return body();
    } catch (...) {
        return kNoRoad;
    }
}

// The exports share this one engine, so a graph change, rule or option set through one export is
// seen by the calls that follow.
CSPathVistor &Engine() { return CSPathVistor::Instance(); }

// A null owner stands for a default-constructed SPathOwner. The result is a copy, so the walks
// never have to test for null.
SPathOwner OwnerOf(const SPathOwner *owner) { return owner ? *owner : SPathOwner{}; }

// A failed query leaves the caller's list as it was: roads are gathered
// apart and handed over only on success.
template <class Q> SPATHRESULT Query(std::list<WND_SPATH_NODE> &result, Q &&query)
{
    // Guard encloses the gathering list as well as the search, so a throw halfway through destroys
    // the partial roads and the caller's list is untouched.
    return Guard([&] {
        std::list<WND_SPATH_NODE> found;
        SPATHRESULT r = query(found);
        // Success is judged on SPathStatus(r), while r itself is returned unchanged. The splice
        // appends: a caller holding 2 roads who gets 3 more ends with 5, the old ones first. It
        // moves list nodes without copying or allocating, so it cannot fail after a successful
        // search.
        if (SPathStatus(r) == kSPathOk)
            result.splice(result.end(), found);
        return r;
    });
}

// Wraps a single target as a one-element set, so one and many targets go through the same
// SeekDevices search. A port of -1, used by the Signal exports, names no particular port of the
// source.
SPATHRESULT OneDevice(const std::wstring &id, int port, bool direction, const std::wstring &target,
                      std::list<WND_SPATH_NODE> &result)
{
    return Query(result, [&](std::list<WND_SPATH_NODE> &out) {
        std::set<SPATH_DEVICE_KEY> targets;
        // The key holds a pointer to the caller's string, not a copy. That holds good because the
        // set lives only inside this lambda, which ends before the export returns.
        targets.insert(SPATH_DEVICE_KEY{&target});
        return SeekDevices(SPathSource(&id, port, direction), targets, out, false, 0, 0);
    });
}

SPATHRESULT ManyDevices(const std::wstring &id, int port, bool direction, const std::set<SPATH_DEVICE_KEY> &targets,
                        std::list<WND_SPATH_NODE> &result)
{
    return Query(result, [&](std::list<WND_SPATH_NODE> &out) {
        return SeekDevices(SPathSource(&id, port, direction), targets, out, false, 0, 0);
    });
}

// Like OneDevice, but the target is one numbered input of a device, so the key needs both the id
// pointer and the port before it goes into the set. Inserting it earlier would order it by
// unfinished fields.
SPATHRESULT OneInport(const std::wstring &id, int port, bool direction, const std::wstring &target, int targetPort,
                      std::list<WND_SPATH_NODE> &result)
{
    return Query(result, [&](std::list<WND_SPATH_NODE> &out) {
        std::set<SPATH_PORT_KEY> targets;
        SPATH_PORT_KEY key;
        key.id = &target;
        key.port = targetPort;
        targets.insert(key);
        return SeekInports(SPathSource(&id, port, direction), targets, out);
    });
}

SPATHRESULT ManyInports(const std::wstring &id, int port, bool direction, const std::set<SPATH_PORT_KEY> &targets,
                        std::list<WND_SPATH_NODE> &result)
{
    return Query(result, [&](std::list<WND_SPATH_NODE> &out) {
        return SeekInports(SPathSource(&id, port, direction), targets, out);
    });
}

} // namespace

// ---- set-up -----------------------------------------------------------------------------

SPATHRESULT DllSPathInit()
{
    // Installs a log first and initialises the engine afterwards, so debug_log is non-null by the
    // time Initialise runs. May be repeated: the log is then replaced or kept according to what
    // the host's factory returns.
    return Guard([] {
        CSPathVistor &f = Engine();
        // The symbol comes back untyped, so the cast relies on the host exporting CreateDebugLog
        // with exactly the CreateDebugLogFn signature. Without such a symbol, an existing log is
        // kept or a default one is made below.
        auto create = reinterpret_cast<CreateDebugLogFn>(plexa::os::FindHostSymbol("CreateDebugLog"));
        if (create) {
            qsv::CDebugLog *made = nullptr;
            // The factory gets its own try because a throw there must not abort the set-up; it
            // counts as a null answer and the default log takes over.
            try {
                made = create();
            } catch (...) {
                made = nullptr;
            }
            // The unique_ptr owns what the factory returns. If the host answers with the log
            // already held, resetting to the same pointer would delete the object still in use, so
            // that case is skipped. A null answer drops an older log, and the fallback below then
            // replaces it.
            if (made != f.debug_log.get())
                f.debug_log.reset(made);
        }
        if (!f.debug_log)
            f.debug_log = std::make_unique<qsv::CDebugLog>();
        f.Initialise();
        return kOk;
    });
}

SPATHRESULT DllSPathUnInit()
{
    return Guard([] {
        Engine().UnInitialise();
        return kOk;
    });
}

// ---- graph maintenance ------------------------------------------------------------------------

SPATHRESULT DllSPathAddDevice(const std::list<SPathDevice *> &devices)
{
    // Adding and modifying share ApplyRecords and differ only in its create argument: true here,
    // false in DllSPathModifyDevice.
    return Guard([&] {
        Engine().ApplyRecords(devices, true);
        return kOk;
    });
}

SPATHRESULT DllSPathModifyDevice(const std::list<SPathDevice *> &devices)
{
    return Guard([&] {
        Engine().ApplyRecords(devices, false);
        return kOk;
    });
}

SPATHRESULT DllSPathDeleteDevice(const std::wstring &id)
{
    return Guard([&] {
        Engine().DeleteDevice(id);
        return kOk;
    });
}

// Rules are keyed by the model they report, so a later rule for the same model replaces the
// earlier one, within one list too. Null entries are skipped. The map shares ownership, so the
// caller may drop its own pointers afterwards.
SPATHRESULT DllSPathAddDeviceRule(const std::list<std::shared_ptr<CSPathDeviceRule>> &rules)
{
    return Guard([&] {
        for (const auto &rule : rules)
            if (rule)
                Engine().rules[rule->model()] = rule;
        return kOk;
    });
}

// An empty list means remove every rule, not remove nothing, so a caller that builds the list by
// filtering must not pass it on when it comes out empty. Models without a rule are ignored.
SPATHRESULT DllSPathRemoveDeviceRule(const std::list<std::wstring> &models)
{
    return Guard([&] {
        if (models.empty())
            Engine().rules.clear();
        for (const auto &m : models)
            Engine().rules.erase(m);
        return kOk;
    });
}

// Reads or replaces a device's wall set. False means the device is unknown or an exception was
// caught. Reading copies the set out; writing takes the contents of walls, so the caller's set
// comes back empty.
bool DllSPathWallInfo(const std::wstring &id, std::set<std::wstring> &walls, bool read)
{
    try {
        auto node = Engine().Find(id);
        if (!node)
            return false;
        // The address test on the write path covers a caller passing the node's own set: clearing
        // it first would wipe the very data to be stored. Otherwise clearing before the swap is
        // what leaves the caller with an empty set.
        if (read) {
            walls = node->wall_info;
        } else if (&walls != &node->wall_info) {
            node->wall_info.clear();
            node->wall_info.swap(walls);
        }
        return true;
    } catch (...) {
        return false;
    }
}

// Adds count to the node's running total, then answers true when the windows no longer fit. An
// unknown device or an exception also answers true. The addition stays in place even when the
// answer is true, and a count of 0 checks without changing anything.
bool DllSPathAddExtraWndChannelAndCheckInvalid(const std::wstring &id, unsigned count)
{
    try {
        auto node = Engine().Find(id);
        if (!node)
            return true;
        node->extra_window_channels += count;
        // Extra channels plus outputs in use are compared with the number of inputs. With 4
        // inputs, 1 extra channel already noted and count 2, the total is 3; one busy output makes
        // 4, which still fits, and two make 5, which does not. An output counts once however high
        // its use_count is.
        unsigned used = node->extra_window_channels;
        for (const auto &[port, link] : node->outports)
            if (link->use_count > 0)
                ++used;
        return used > static_cast<unsigned>(node->inports.size());
    } catch (...) {
        return true;
    }
}

// A count of -1 means the device is unknown or the lookup threw, which keeps it apart from a known
// device with no references.
int DllSPathGetDeviceRefCount(const std::wstring &id, const std::wstring &owner)
{
    try {
        auto node = Engine().Find(id);
        return node ? node->GetDeviceRefCount(owner) : -1;
    } catch (...) {
        return -1;
    }
}

// ---- road queries -------------------------------------------------------------------------------

SPATHRESULT DllSPathGetSignal2Dev(const std::wstring &id, const std::wstring &target, std::list<WND_SPATH_NODE> &result)
{
    // The Signal exports have no port to give and pass -1 with CT_OUTPORT. The Outport and Inport
    // forms pass the caller's port, and the constant alone tells the search which side of the
    // device that port is on.
    return OneDevice(id, -1, SPathSource::CT_OUTPORT, target, result);
}

SPATHRESULT DllSPathGetSignal2MultiDev(const std::wstring &id, const std::set<SPATH_DEVICE_KEY> &targets,
                                       std::list<WND_SPATH_NODE> &result)
{
    return ManyDevices(id, -1, SPathSource::CT_OUTPORT, targets, result);
}

SPATHRESULT DllSPathGetOutport2Dev(const std::wstring &id, int port, const std::wstring &target,
                                   std::list<WND_SPATH_NODE> &result)
{
    return OneDevice(id, port, SPathSource::CT_OUTPORT, target, result);
}

SPATHRESULT DllSPathGetOutport2MultiDev(const std::wstring &id, int port, const std::set<SPATH_DEVICE_KEY> &targets,
                                        std::list<WND_SPATH_NODE> &result)
{
    return ManyDevices(id, port, SPathSource::CT_OUTPORT, targets, result);
}

SPATHRESULT DllSPathGetInport2Dev(const std::wstring &id, int port, const std::wstring &target,
                                  std::list<WND_SPATH_NODE> &result)
{
    return OneDevice(id, port, SPathSource::CT_INPORT, target, result);
}

SPATHRESULT DllSPathGetInport2MultiDev(const std::wstring &id, int port, const std::set<SPATH_DEVICE_KEY> &targets,
                                       std::list<WND_SPATH_NODE> &result)
{
    return ManyDevices(id, port, SPathSource::CT_INPORT, targets, result);
}

SPATHRESULT DllSPathGetSignal2DevInport(const std::wstring &id, const std::wstring &target, int targetPort,
                                        std::list<WND_SPATH_NODE> &result)
{
    return OneInport(id, -1, SPathSource::CT_OUTPORT, target, targetPort, result);
}

SPATHRESULT DllSPathGetSignal2MultiDevInport(const std::wstring &id, const std::set<SPATH_PORT_KEY> &targets,
                                             std::list<WND_SPATH_NODE> &result)
{
    return ManyInports(id, -1, SPathSource::CT_OUTPORT, targets, result);
}

SPATHRESULT DllSPathGetOutport2DevInport(const std::wstring &id, int port, const std::wstring &target, int targetPort,
                                         std::list<WND_SPATH_NODE> &result)
{
    return OneInport(id, port, SPathSource::CT_OUTPORT, target, targetPort, result);
}

SPATHRESULT DllSPathGetOutport2MultiDevInport(const std::wstring &id, int port, const std::set<SPATH_PORT_KEY> &targets,
                                              std::list<WND_SPATH_NODE> &result)
{
    return ManyInports(id, port, SPathSource::CT_OUTPORT, targets, result);
}

SPATHRESULT DllSPathGetInport2DevInport(const std::wstring &id, int port, const std::wstring &target, int targetPort,
                                        std::list<WND_SPATH_NODE> &result)
{
    return OneInport(id, port, SPathSource::CT_INPORT, target, targetPort, result);
}

SPATHRESULT DllSPathGetInport2MultiDevInport(const std::wstring &id, int port, const std::set<SPATH_PORT_KEY> &targets,
                                             std::list<WND_SPATH_NODE> &result)
{
    return ManyInports(id, port, SPathSource::CT_INPORT, targets, result);
}

SPATHRESULT DllSPathGetSource2MultiDev(const std::list<SPathSource> &sources, const std::set<SPATH_DEVICE_KEY> &targets,
                                       std::list<WND_SPATH_NODE> &result)
{
    // An empty list is answered here with its own status, kSPathNoSource. The check also has to
    // come before the query, since sources.front() on an empty list is undefined.
    if (sources.empty())
        return MakeSPathResult(kSPathNoSource);
    return Query(result, [&](std::list<WND_SPATH_NODE> &out) {
        return sources.size() == 1 ? SeekDevices(sources.front(), targets, out, false, 0, 0)
                                   : SeekManyDevices(sources, targets, out);
    });
}

SPATHRESULT DllSPathGetSource2MultiDevInport(const std::list<SPathSource> &sources,
                                             const std::set<SPATH_PORT_KEY> &targets, std::list<WND_SPATH_NODE> &result)
{
    if (sources.empty())
        return MakeSPathResult(kSPathNoSource);
    return Query(result, [&](std::list<WND_SPATH_NODE> &out) {
        return sources.size() == 1 ? SeekInports(sources.front(), targets, out)
                                   : SeekManyInports(sources, targets, out);
    });
}

// Chooses a search from the number of sources and the flags. With several sources only audio
// matters: it searches from the first source alone, and without it all sources go to
// SeekManyDevices; replace and previewSecond are not consulted.
SPATHRESULT DllSPathGetSource2MultiDev_1(const std::list<SPathSource> &sources,
                                         const std::set<SPATH_DEVICE_KEY> &targets, std::list<WND_SPATH_NODE> &result,
                                         bool replace, bool audio, bool previewSecond)
{
    if (sources.empty())
        return MakeSPathResult(kSPathNoSource);
    return Query(result, [&](std::list<WND_SPATH_NODE> &out) {
        const SPathSource &first = sources.front();
        // The order of these tests is the priority among flags: replace, then previewSecond, then
        // audio. A call with replace and audio both set runs the replace search, and one with
        // previewSecond and audio runs the preview form of SeekDevices.
        if (sources.size() == 1) {
            if (replace)
                return SeekReplaceDevices(sources, targets, out);
            if (previewSecond)
                return SeekDevices(first, targets, out, previewSecond, 0, 0);
            if (audio)
                return SeekAudioDevices(first, targets, out);
            return SeekDevices(first, targets, out, false, 0, 0);
        }
        if (audio)
            return SeekAudioDevices(first, targets, out);
        return SeekManyDevices(sources, targets, out);
    });
}

// Same choice as DllSPathGetSource2MultiDev_1 for numbered inputs, but without a preview option.
// For one source replace outranks audio; for several only audio is consulted.
SPATHRESULT DllSPathGetSource2MultiDevInport_1(const std::list<SPathSource> &sources,
                                               const std::set<SPATH_PORT_KEY> &targets,
                                               std::list<WND_SPATH_NODE> &result, bool replace, bool audio)
{
    if (sources.empty())
        return MakeSPathResult(kSPathNoSource);
    return Query(result, [&](std::list<WND_SPATH_NODE> &out) {
        const SPathSource &first = sources.front();
        if (sources.size() == 1) {
            if (replace)
                return SeekReplaceInports(sources, targets, out);
            if (audio)
                return SeekAudioInports(first, targets, out);
            return SeekInports(first, targets, out);
        }
        if (audio)
            return SeekAudioInports(first, targets, out);
        return SeekManyInports(sources, targets, out);
    });
}

SPATHRESULT DllSPathCheckSPathRoad() { return MakeSPathResult(kSPathNotImplemented); }
SPATHRESULT DllSPathCheckSPathRoutingRoad() { return MakeSPathResult(kSPathNotImplemented); }

// ---- roads reaching a port ---------------------------------------------------------------------

void DllGetSPathRoad(const std::wstring &id, unsigned port, std::list<WND_SPATH_NODE> &roads)
{
    try {
        auto node = Engine().Find(id);
        if (!node)
            return;
        // Traced into a list of its own, so a throw during the trace leaves the caller's list
        // without half-built roads.
        std::list<WND_SPATH_NODE> traced;
        node->TraceInport(static_cast<int>(port), traced);
        roads.splice(roads.end(), traced);
        for (WND_SPATH_NODE &road : roads) {
            road.dest.oid = id;
            road.dest.channel = port;
            road.dest.type = node->type;
            road.dest.model = node->model;
            // The signal arriving at the destination is what the last hop puts out, or what the
            // source puts out when there are no hops. Two hops ending in outportoutput 5 give 5;
            // no hops and a source channeloutput of 3 give 3. A 0 is not stored, so the value
            // already in dest stays.
            int output = road.routing.empty() ? road.src.channeloutput : road.routing.back().outportoutput;
            if (output != 0)
                road.dest.channeloutput = output;
        }
    } catch (...) {}
}

// ---- capture and release ---------------------------------------------------------------------------

namespace {

// One walk per road, in list order, each with a generator that presents
// just that road in the form the caller gave it.
enum class Walk { Capture, Release };

// The preview pointer matters only to a capture. It is null when the caller has no flag to offer,
// as in the reference and pointer forms.
void WalkOne(Walk walk, const WND_SPATH_NODE_REF &road, const SPathOwner &who, IGenSPathHeadwater &gen, bool *preview)
{
    if (walk == Walk::Capture)
        CaptureRoad(road, who, gen, preview);
    else
        ReleaseRoad(road, who, gen);
}

// The owner is settled once, so every road in the list is walked for the same one.
SPATHRESULT WalkValues(Walk walk, std::list<WND_SPATH_NODE> &roads, const SPathOwner *owner, bool *preview)
{
    return Guard([&] {
        const SPathOwner who = OwnerOf(owner);
        for (WND_SPATH_NODE &road : roads) {
            // The generator keeps a pointer to this one-element list, so the list is declared
            // first and outlives it. Being a copy, it shows the rules the road as it was before
            // the walk, even while a release clears counts in the original.
            std::list<WND_SPATH_NODE> one{road};
            CGenSPathHeadwater1 gen(&one, nullptr);
            // The walk reads the copy's hops but clears the extra-channel
            // counts of the caller's own road.
            WND_SPATH_NODE_REF ref = RefOf(one.front());
            // A capture works on the copy's view, which is why the export can take a const list. A
            // release must write to the caller's road, so its view is switched to the original.
            if (walk == Walk::Release)
                ref = RefOf(road);
            WalkOne(walk, ref, who, gen, preview);
        }
        return kOk;
    });
}

// Here a road is already a set of references, so copying one into the list copies the view, not
// the road behind it. The walk and the generator therefore look at the same underlying data.
SPATHRESULT WalkRefs(Walk walk, const std::list<WND_SPATH_NODE_REF> &roads, const SPathOwner *owner)
{
    return Guard([&] {
        const SPathOwner who = OwnerOf(owner);
        for (const WND_SPATH_NODE_REF &road : roads) {
            std::list<WND_SPATH_NODE_REF> one{road};
            CGenSPathHeadwater2 gen(&one);
            WalkOne(walk, road, who, gen, nullptr);
        }
        return kOk;
    });
}

// Null entries are skipped and do not fail the call. The generator's list holds the caller's own
// pointer, so no road is copied and a release writes straight into the caller's object.
SPATHRESULT WalkPointers(Walk walk, const std::list<WND_SPATH_NODE *> &roads, const SPathOwner *owner)
{
    return Guard([&] {
        const SPathOwner who = OwnerOf(owner);
        for (WND_SPATH_NODE *road : roads) {
            if (!road)
                continue;
            std::list<WND_SPATH_NODE *> one{road};
            CGenSPathHeadwater3 gen(&one);
            WalkOne(walk, RefOf(*road), who, gen, nullptr);
        }
        return kOk;
    });
}

} // namespace

// The only capture export that can pass a preview flag on to CaptureRoad; previewFlag may be null,
// as it is for the other forms.
SPATHRESULT DllSPathCaptureRoad(const std::list<WND_SPATH_NODE> &roads, const SPathOwner *owner, bool *previewFlag)
{
    // A capture changes nothing of the roads; only a release clears counts.
    return WalkValues(Walk::Capture, const_cast<std::list<WND_SPATH_NODE> &>(roads), owner, previewFlag);
}

SPATHRESULT DllSPathReleaseRoad(std::list<WND_SPATH_NODE> &roads, const SPathOwner *owner)
{
    return WalkValues(Walk::Release, roads, owner, nullptr);
}

SPATHRESULT DllSPathCaptureRoadPtr(const std::list<WND_SPATH_NODE_REF> &roads, const SPathOwner *owner)
{
    return WalkRefs(Walk::Capture, roads, owner);
}

SPATHRESULT DllSPathReleaseRoadPtr(const std::list<WND_SPATH_NODE_REF> &roads, const SPathOwner *owner)
{
    return WalkRefs(Walk::Release, roads, owner);
}

SPATHRESULT DllSPathCaptureListRoad(const std::list<WND_SPATH_NODE *> &roads, const SPathOwner *owner)
{
    return WalkPointers(Walk::Capture, roads, owner);
}

SPATHRESULT DllSPathReleaseListRoad(const std::list<WND_SPATH_NODE *> &roads, const SPathOwner *owner)
{
    return WalkPointers(Walk::Release, roads, owner);
}

// ---- small exports -----------------------------------------------------------------------------------

const std::wstring *GetSpathPreviewID() { return &kPreviewId; }

// Builds the audio card id by prefixing the processor id: "7" becomes "Audio|7", from which
// DeviceKeyOf would give "7" again. The returned pointer is out itself, never null. If building
// the text throws, out keeps its old value.
std::wstring *GetProcAudioCardID(const std::wstring &processorId, std::wstring &out)
{
    try {
        Engine();
        out = L"Audio|" + processorId;
    } catch (...) {}
    return &out;
}

// These two switches apply to the whole engine, not to one query, and both are off until set here.
void EnableOddEven(bool on) { Engine().odd_even_enabled = on; }
void SetNoxaSPAsBilx(bool on) { Engine().sp_as_bilx = on; }
