// Window records: destructors, the creation parameter's partial copy, the
// result tree of a creation, and the device watches of an open window (which
// windows are "the same" as a device event's source).
#include <QSV_ResourceRecords/WindowRecords.h>

#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_CommonHelper/TVKHelper.h>

#include "NoCase_p.h"

#include <algorithm>
#include <cwctype>

// Builds the result of a window creation and answers whether a window's signal road touches a
// given device, keeping watches on those that do. The free functions decode channel codes and
// compare road ends with a device id; the watch methods use them to fill three maps of pending
// entries, for devices, channels and displays. SettleWatch then clears pending marks as answers
// arrive and, once none is left, gives the outcome and empties the maps. The methods that change
// the maps take lock_, which is not recursive.
TVK_WND_OSD::~TVK_WND_OSD() = default;
TVK_BASE_WINDOW::~TVK_BASE_WINDOW() = default;
TVK_WINDOW::~TVK_WINDOW() = default;
MODE_WINDOW::~MODE_WINDOW() = default;
CREATE_WND_PARAM::~CREATE_WND_PARAM() = default;
WndOpResult::~WndOpResult() = default;

WndOpResultTree::WndOpResultTree()
{
    // All ones in both fields marks a result not filled in yet, so a status or handle of 0 stays
    // distinguishable from it.
    status = 0xFFFFFFFFFFFFFFFFull;
    handle = 0xFFFFFFFFu;
}

// --- Creation parameters ------------------------------------------------------

WndCreateParmInner::~WndCreateParmInner() = default;

// The list decides what survives a copy: a field missing here, such as steps, starts at its
// default in the new object. A new field that must travel with the parameter has to be added here.
void WndCreateParmInner::CopyKept(const WndCreateParmInner &o)
{
    index = o.index;
    type = o.type;
    rect = o.rect;
    style = o.style;
    groupid = o.groupid;
    spathroad = o.spathroad;
    paramfile = o.paramfile;
    modeId = o.modeId;
    handle = o.handle;
    text1 = o.text1;
    value0 = o.value0;
    flags = o.flags;
    mirrorId = o.mirrorId;
    value1 = o.value1;
    transparent = o.transparent;
    flagByte = o.flagByte;
    engineIndex = o.engineIndex;
    subWndInfo = o.subWndInfo;
    firstWndFlag = o.firstWndFlag;
}

WndCreateParmInner::WndCreateParmInner(const WndCreateParmInner &other) : CREATE_WND_PARAM() { CopyKept(other); }

// Moving copies the same fields, so the source keeps its values and the new object has no steps.
WndCreateParmInner::WndCreateParmInner(WndCreateParmInner &&other) noexcept : CREATE_WND_PARAM() { CopyKept(other); }

void MakeCreateWndOpResult(const WndCreateParmInner &param, uint64_t status, std::list<WndOpResultTreePtr> &results)
{
    auto result = std::make_unique<WndOpResultTree>();
    result->handle = static_cast<uint32_t>(param.handle);
    // The last recorded step outranks the caller's status, which counts only when no step was
    // recorded.
    result->status = param.steps.empty() ? status : param.steps.back().status;
    result->index = param.index;
    auto window = std::make_shared<TVK_BASE_WINDOW>();
    window->type = param.type;
    window->groupid = param.groupid;
    window->spathroad = param.spathroad;
    window->rect = param.rect;
    window->paramfile = param.paramfile;
    result->window = std::move(window);
    results.push_back(std::move(result));
}

// --- Matching a window's path against a device ----------------------------------

namespace {

std::wstring Lower(const std::wstring &s)
{
    std::wstring r(s);
    std::transform(r.begin(), r.end(), r.begin(), [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    return r;
}

using rr::EqualNoCase;

bool ContainsNoCase(const std::wstring &text, const std::wstring &part)
{
    return Lower(text).find(Lower(part)) != std::wstring::npos;
}

std::wstring DeviceIdOf(const std::wstring &id) { return GetTavekDevID(id); }

uint32_t ChannelNumber(int type, uint32_t code)
{
    // Displays carry the channel in bits 16 to 23, other types in bits 8 to 15: 0x00030200 gives 3
    // for a display and 2 otherwise.
    return type == RT_PROCDISPLAY ? (code >> 16) & 0xFF : (code >> 8) & 0xFF;
}

bool ChannelMatches(int type, uint32_t code, uint32_t wanted)
{
    if (ChannelNumber(type, code) == wanted)
        return true;
    // Channel 10 also answers to 241, either decoded or as the bare code. The bare test is needed
    // because 241 is below 256 and so decodes to 0 in both layouts.
    return wanted == 10 && (code == 241 || ChannelNumber(type, code) == 241);
}

bool RouteQualifies(const WND_SPATH_ROUTE &r, const WND_SPATH_PORT &dest)
{
    // A display at the hop's end qualifies all of the hop's routes, whatever their own type; a
    // processor there does not.
    return r.type == RT_PROCESSOR || dest.type == RT_PROCDISPLAY || r.oid.find(L"Audio|") != std::wstring::npos;
}

// The first hop end or routing channel of the path that takes the audio of
// the device at the channel; its type, or 0 when there is none.
int FindAudioEnd(const std::list<WND_SPATH_NODE> &road, const std::wstring &deviceId, uint32_t channel)
{
    for (const auto &hop : road) {
        // The hop's end is tried before its routes. A match whose type is 0 comes back as -1,
        // since 0 means no match.
        if (SpathEndMatches(hop.dest, deviceId, channel))
            return hop.dest.type ? hop.dest.type : -1;
        for (const auto &r : hop.routing) {
            if (!RouteQualifies(r, hop.dest) || !EqualNoCase(DeviceIdOf(r.oid), deviceId))
                continue;
            if (ChannelMatches(r.type, r.inport, channel) || ChannelMatches(r.type, r.outport, channel))
                return r.type ? r.type : -1;
        }
    }
    return 0;
}

// The system's one monotonic millisecond clock, so watch times compare with
// every other tick the master keeps.
uint64_t DefaultTick() { return GetSysTickCount64(); }

// Settled when nothing is pending; expired from the last entry visited.
bool Settled(const WND_WATCH_MAP &map, uint64_t now, bool &expired)
{
    expired = false;
    for (const auto &[key, entry] : map) {
        if (entry.pending)
            return false;
        // Exactly 3000 ms is still in time, 3001 is expired. The subtraction is unsigned, so a
        // stamp later than now wraps to a huge age and counts as expired.
        expired = now - entry.stamp >= 3001;
    }
    return true;
}

void ClearPending(WND_WATCH_MAP &map, const std::wstring &key)
{
    // Looked up with find, so an answer for something not watched adds no entry.
    auto it = map.find(key);
    if (it != map.end())
        it->second.pending = 0;
}

} // namespace

uint32_t SpathEndChannel(const WND_SPATH_PORT &end) { return ChannelNumber(end.type, end.channel); }

bool SpathEndQualifies(const WND_SPATH_PORT &end)
{
    return end.type == RT_PROCESSOR || end.type == RT_PROCDISPLAY || end.oid.find(L"Audio|") != std::wstring::npos;
}

bool SpathEndMatches(const WND_SPATH_PORT &end, const std::wstring &deviceId, uint32_t channel)
{
    return SpathEndQualifies(end) && EqualNoCase(DeviceIdOf(end.oid), deviceId) &&
           ChannelMatches(end.type, end.channel, channel);
}

// Takes at most one resource from a hop: its source if that has a type, else its first typed
// route. Hops of types 3, 1, 3 with ids a, b, c give 1: b and 3: a, c. Repeated ids are kept.
std::vector<std::pair<int32_t, std::list<std::wstring>>> RoadResourcesByType(const std::list<WND_SPATH_NODE> &road)
{
    // The pointers refer into road, which must stay unchanged until the ids are copied into the
    // groups.
    std::vector<std::pair<int32_t, const std::wstring *>> typed;
    for (const WND_SPATH_NODE &hop : road) {
        if (hop.src.type != 0) {
            typed.emplace_back(hop.src.type, &hop.src.oid);
            continue;
        }
        for (const WND_SPATH_ROUTE &route : hop.routing)
            if (route.type != 0) {
                typed.emplace_back(route.type, &route.oid);
                break;
            }
    }
    // Sorting brings equal types together, which the comparison with the last group relies on;
    // being stable, it keeps road order within a type.
    std::stable_sort(typed.begin(), typed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<std::pair<int32_t, std::list<std::wstring>>> groups;
    for (const auto &[type, id] : typed) {
        if (groups.empty() || groups.back().first != type)
            groups.emplace_back(type, std::list<std::wstring>{});
        groups.back().second.push_back(*id);
    }
    return groups;
}

std::optional<ROAD_SIGNAL_ENTRY> RoadSignalEntry(const WND_SPATH_NODE &hop)
{
    // Applies to a signal source without an id of its own, which is then described by the device
    // and input of the hop's first route.
    if (hop.src.type != RT_SIGNAL || !hop.src.oid.empty() || hop.routing.empty())
        return std::nullopt;
    const WND_SPATH_ROUTE &first = hop.routing.front();
    if (first.oid.empty() || first.type == 0)
        return std::nullopt;
    // The route's input port; a road that leaves it out has it as the
    // source's channel.
    const uint32_t input = first.inport != 0xFFFFFFFFu ? first.inport : hop.src.channel;
    // 0xFFFFFFFF stands for no port, so here neither the route nor the source named one.
    if (input == 0xFFFFFFFFu)
        return std::nullopt;
    return ROAD_SIGNAL_ENTRY{first.oid, first.type, input};
}

std::wstring SignalAtDeviceInput(const TVK_RESOURCE &device, uint32_t input)
{
    const auto *d = dynamic_cast<const MDEVICE_RESOURCE *>(&device);
    if (!d)
        return {};
    // An input that matches but has no signal with an id does not end the search; a later entry
    // with the same number can still supply one.
    for (const SPATH_INPUT_DYNAMIC &in : d->inport)
        if (in.logicno == input)
            for (const SPATH_HEADWATER &h : in.headwater)
                if (h.type == RT_SIGNAL && !h.oid.empty())
                    return h.oid;
    return {};
}

bool SignalEntersAt(const TVK_RESOURCE &signal, const ROAD_SIGNAL_ENTRY &entry)
{
    const auto *s = dynamic_cast<const BASE_SIGNAL_RESOURCE *>(&signal);
    // A signal without a matrix id matches no entry. The ids are compared with case, unlike the
    // device ids of the road ends.
    return s && !s->matrixId.empty() && s->matrixId == entry.device && s->matrixInport == entry.input;
}

// Held as a pointer so the clock can be replaced; stamps passed to StampWatches must come from the
// same clock, as SettleWatch subtracts them from it.
uint64_t (*INNER_TVK_WINDOW::TickSource)() = DefaultTick;

INNER_TVK_WINDOW::INNER_TVK_WINDOW() : useCount(std::make_shared<int32_t>(0)) {}
INNER_TVK_WINDOW::~INNER_TVK_WINDOW() = default;

void INNER_TVK_WINDOW::WatchDisplayDevice(const std::wstring &key, const std::wstring &deviceName)
{
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto &hop : spathroad) {
        if ((hop.dest.type == RT_PROCDISPLAY || hop.dest.type == RT_PROCESSOR) &&
            ContainsNoCase(hop.dest.oid, deviceName)) {
            // Watching again under the same key replaces the entry and so discards its earlier
            // state.
            watchedDisplays[key + L"-" + deviceName] = WND_WATCH_ENTRY{};
            return;
        }
    }
}

void INNER_TVK_WINDOW::FindAudioSource(const std::wstring &deviceId, uint32_t channel)
{
    std::lock_guard<std::mutex> guard(lock_);
    int endType = FindAudioEnd(spathroad, deviceId, channel);
    if (endType == 0)
        return;
    // The type of the matching end or route picks the map; -1, an untyped match, goes to the
    // channels. SettleWatch rebuilds this key, such as "dev-3", from its key and detail.
    WND_WATCH_MAP &map = endType == RT_PROCDISPLAY ? watchedDisplays : watchedChannels;
    map[deviceId + L"-" + std::to_wstring(channel)] = WND_WATCH_ENTRY{};
}

void INNER_TVK_WINDOW::WatchDevice(const std::wstring &deviceId)
{
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto &hop : spathroad) {
        bool match = SpathEndQualifies(hop.dest) && EqualNoCase(DeviceIdOf(hop.dest.oid), deviceId);
        for (const auto &r : hop.routing) {
            if (match)
                break;
            // The hop's end was tested before the loop, so a display there counts through its own
            // id and does not qualify the routes, unlike in RouteQualifies.
            match = (r.type == RT_PROCESSOR || r.oid.find(L"Audio|") != std::wstring::npos) &&
                    EqualNoCase(DeviceIdOf(r.oid), deviceId);
        }
        if (match) {
            watchedDevices[deviceId] = WND_WATCH_ENTRY{};
            return;
        }
    }
}

// Takes no lock: SettleWatch calls it while holding lock_, and locking again would deadlock.
bool INNER_TVK_WINDOW::UsesAudioSource(const std::wstring &deviceId, const std::wstring &channel) const
{
    uint32_t number = 0;
    try {
        number = static_cast<uint32_t>(std::stoul(channel));
    } catch (...) {
        // Text that is no number, or one too large for stoul, is looked up as channel 0.
        number = 0;
    }
    return FindAudioEnd(spathroad, deviceId, number) != 0;
}

// Returns 255 while anything is pending, 1 when settled in time and 0 when settled but expired.
// With no watches at all it returns 1.
int INNER_TVK_WINDOW::SettleWatch(const std::wstring &key, const std::wstring &detail, int kind, bool &expired,
                                  bool &usesSource)
{
    std::lock_guard<std::mutex> guard(lock_);
    const uint64_t now = TickSource();
    bool unused = false;
    switch (kind) {
    case 0: ClearPending(watchedDevices, key); break;
    case 1:
        ClearPending(watchedChannels, key + L"-" + detail);
        if (!Settled(watchedChannels, now, unused))
            ClearPending(watchedDisplays, key + L"-" + detail);
        usesSource = UsesAudioSource(key, detail);
        break;
    case 2: ClearPending(watchedDisplays, key + L"-" + detail); break;
    default: break;
    }
    bool e1 = false, e2 = false, e3 = false;
    // This exit keeps the maps for the next answer and leaves expired untouched, though kind 1 has
    // already set usesSource.
    if (!Settled(watchedDevices, now, e1) || !Settled(watchedChannels, now, e2) || !Settled(watchedDisplays, now, e3))
        return 255;
    expired = e1 || e2 || e3;
    // When channels alone were watched, lateness is ignored: the result is 1 and the source counts
    // as used.
    if (!watchedChannels.empty() && watchedDevices.empty() && watchedDisplays.empty()) {
        expired = false;
        usesSource = true;
    }
    // With a display watched, this replaces what kind 1 found: the source counts as used if a
    // channel or device was watched too. It must run before the maps are cleared.
    if (!watchedDisplays.empty())
        usesSource = !watchedChannels.empty() || !watchedDevices.empty();
    watchedDevices.clear();
    watchedChannels.clear();
    watchedDisplays.clear();
    return expired ? 0 : 1;
}

// Takes lock_ itself, so the caller must not hold it. Pending marks stay as they are; just the
// time that Settled measures from changes.
void INNER_TVK_WINDOW::StampWatches(WND_WATCH_MAP &map, const std::wstring &prefix, uint64_t tick)
{
    std::lock_guard<std::mutex> guard(lock_);
    const std::wstring lowPrefix = Lower(prefix);
    for (auto &[key, entry] : map) {
        // The length test keeps shorter keys out, and an empty prefix stamps every entry.
        if (key.size() >= prefix.size() && Lower(key.substr(0, prefix.size())) == lowPrefix)
            entry.stamp = tick;
    }
}
