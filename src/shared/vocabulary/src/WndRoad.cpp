// Channel codes, window-type classes and road reduction (see WndRoad.h).
#include <QSV_CommonHelper/WndRoad.h>
#include <QSV_CommonHelper/EnumTables.h>

#include "TextUtil_p.h"

#include <map>
#include <tuple>

namespace {

// Packs and unpacks channel codes, sorts window types into classes, maps signal outputs to DOVA
// numbers and reduces a road, which is a list of hops, to its distinct parts. toSimpleRoad and
// toSimpleFullRoad send classified window types through simpleClassified, which drops repeated
// hops, and other types through simpleOtherTypes, which keeps one entry per hop. toSimpleRoadEx
// drops repeats whatever the window type and also counts. Nothing is remembered between calls; the
// one table is constant.
constexpr int kAppWeb = 36;
constexpr int kProcKvm = 35;
constexpr int kProcKvm4K = 38;

// Signal-output codes -> the numbering of DOVA devices. Fixed at load so
// that a program that never calls DllInitTVKHelper translates the same way.
const std::map<int, int> g_dovaOutputs = {
    {1, 1}, {5, 2}, {6, 2}, {17, 3}, {3, 7}, {7, 8}, {4, 9}, {16, 16},
};

// Compares device id and port alone, so endpoints that differ in other fields count as the same
// one in a set.
struct EndpointLess {
    bool operator()(const WndRoadEndpoint &a, const WndRoadEndpoint &b) const
    {
        return std::forward_as_tuple(a.devId, static_cast<unsigned>(a.port)) <
               std::forward_as_tuple(b.devId, static_cast<unsigned>(b.port));
    }
};

// For a processor join, 0xF0000001 and 0xF0000002 both become 0xFFFFFFFF and so compare equal;
// 0x10000001 stays as it is, as do the channels of other types.
unsigned joinChannelKey(const WndRoadJoin &j)
{
    const unsigned channel = static_cast<unsigned>(j.channel);
    // All channels of one processor port marked "ignore channel" are one join.
    if (j.type == RT_PROCESSOR && (channel & 0xF0000000u) == 0xF0000000u)
        return 0xFFFFFFFFu;
    return channel;
}

struct JoinLess {
    bool operator()(const WndRoadJoin &a, const WndRoadJoin &b) const
    {
        // std::cref lets the tuple refer to the device id instead of copying it for each
        // comparison.
        return std::make_tuple(std::cref(a.devId), static_cast<unsigned>(a.port), joinChannelKey(a)) <
               std::make_tuple(std::cref(b.devId), static_cast<unsigned>(b.port), joinChannelKey(b));
    }
};

bool isClassified(int windowType) { return IsCubeWndType(windowType) || IsProWndType(windowType); }

void simpleOtherTypes(const std::list<WndRoadParam> &road, std::list<WndRoadParam> &out)
{
    out.resize(road.size());
    auto o = out.begin();
    for (const auto &hop : road) {
        if (hop.first.type != 0)
            o->first = hop.first;
        // Joins A, B, C shrink to C when the hop has a first endpoint, and to A, C when it has
        // none, since the front join then identifies the hop.
        if (!hop.joins.empty()) {
            if (hop.first.type == 0)
                o->joins.push_back(hop.joins.front());
            o->joins.push_back(hop.joins.back());
        }
        o->second = hop.second;
        ++o;
    }
}

// A hop is identified by its first endpoint or, when that has type 0, by its front join. Hops
// already seen add nothing, and results are appended to what out holds.
void simpleClassified(const std::list<WndRoadParam> &road, std::list<WndRoadParam> &out, bool full)
{
    std::set<WndRoadEndpoint, EndpointLess> seenEndpoints;
    std::set<WndRoadJoin, JoinLess> seenJoins;
    bool secondTaken = false;
    const bool outWasEmpty = out.empty();
    for (const auto &hop : road) {
        WndRoadParam *current = nullptr;
        if (hop.first.type != 0) {
            if (seenEndpoints.insert(hop.first).second) {
                out.emplace_back();
                out.back().first = hop.first;
                current = &out.back();
            }
        } else if (!hop.joins.empty()) {
            if (seenJoins.insert(hop.joins.front()).second) {
                out.emplace_back();
                out.back().joins.push_back(hop.joins.front());
                current = &out.back();
            }
        }
        // The second endpoint is set on the first kept hop alone; later ones keep the default.
        if (current != nullptr && !secondTaken) {
            current->second = hop.second;
            secondTaken = true;
        }
        // Joins are copied while seenJoins is still empty, so at most one hop gets its full list.
        if (full && current != nullptr && seenJoins.empty() && !hop.joins.empty()) {
            for (const auto &j : hop.joins) {
                current->joins.push_back(j);
                seenJoins.insert(j);
            }
        }
    }
    // Reached when no hop had an endpoint or a join; the last hop then stands for the road.
    if (outWasEmpty && out.empty() && !road.empty())
        out.push_back(road.back());
}

} // namespace

// The pair {2, 1} with channel 5 gives 0x01020005 with the flag set and 0x01020105 without it: bit
// 8 means "not set". pair[0] must lie in 0 to 255, or it runs into the bits of pair[1].
int EncodeLSPChannel(const int pair[2], int channel, bool flag)
{
    const unsigned code = (static_cast<unsigned>(pair[1]) << 24) | (static_cast<unsigned>(pair[0]) << 16) |
                          (static_cast<unsigned>(channel) & 0xFFu) | (flag ? 0u : 0x100u);
    return static_cast<int>(code);
}

// Reverses EncodeLSPChannel: 0x01020105 gives the pair {2, 1}, flag false and returns 5. The flag
// pointer may be null, pair may not.
int DecodeLSPChannel(unsigned int code, int pair[2], bool *flag)
{
    pair[1] = static_cast<int>((code >> 24) & 0xFFu);
    pair[0] = static_cast<int>((code >> 16) & 0xFFu);
    if (flag != nullptr)
        *flag = (code & 0x100u) == 0;
    return static_cast<int>(code & 0xFFu);
}

// High 3 and low 7 give 0x307; DecodeDSPChannel reads back 8 bits of each.
int EncodeDSPChannel(int high, int low)
{
    return static_cast<int>((static_cast<unsigned>(high) << 8) | (static_cast<unsigned>(low) & 0xFFu));
}

int DecodeDSPChannel(int code, int *high, int *low)
{
    const int h = (code >> 8) & 0xFF;
    const int l = code & 0xFF;
    if (high != nullptr)
        *high = h;
    if (low != nullptr)
        *low = l;
    return l;
}

bool IsCubeWndType(int t) { return t == WT_LSP; }
bool IsProWndType(int t) { return t == WT_DSP || t == WT_DNP || t == WT_DAP || t == WT_DVP || t == WT_LNP; }
bool AllowAdjustParam(int t) { return t == WT_DSP || t == WT_DNP || t == WT_LNP; }
void EunmCubeWndType(std::set<int> &out) { out.insert(WT_LSP); }
// Must list the same types as IsProWndType; the set is added to, not cleared.
void EunmProWndType(std::set<int> &out) { out.insert({WT_DSP, WT_DNP, WT_DAP, WT_DVP, WT_LNP}); }

bool IsTirvoWin(int windowType, const std::list<WndRoadParam> &road)
{
    return windowType == WT_DAP && !road.empty() && road.front().first.signalOutput == kAppWeb;
}

bool IsProcKvm(const int &signalOutput, bool *is4K)
{
    if (is4K != nullptr)
        *is4K = signalOutput == kProcKvm4K;
    return signalOutput == kProcKvm || signalOutput == kProcKvm4K;
}

// The 4K code counts as KVM too, so a set with 38 alone returns true.
bool IsProcKvmEx(const std::set<int> &signalOutputs, bool *has4K)
{
    const bool k4 = signalOutputs.count(kProcKvm4K) != 0;
    if (has4K != nullptr)
        *has4K = k4;
    return k4 || signalOutputs.count(kProcKvm) != 0;
}

// A code without an entry is left unchanged: 17 becomes 3, 2 stays 2.
void TVK2DOVASignalOut(int &signalOutput)
{
    auto it = g_dovaOutputs.find(signalOutput);
    if (it != g_dovaOutputs.end())
        signalOutput = it->second;
}

// Unlike TVK2DOVASignalOut, this reports a code without an entry as 0.
int TVK2DOVASignalOutEx(int signalOutput)
{
    auto it = g_dovaOutputs.find(signalOutput);
    return it == g_dovaOutputs.end() ? 0 : it->second;
}

void toSimpleRoad(int windowType, const std::list<WndRoadParam> &road, std::list<WndRoadParam> &out)
{
    if (isClassified(windowType))
        simpleClassified(road, out, false);
    else
        simpleOtherTypes(road, out);
}

void toSimpleFullRoad(int windowType, const std::list<WndRoadParam> &road, std::list<WndRoadParam> &out)
{
    if (isClassified(windowType))
        simpleClassified(road, out, true);
    else
        simpleOtherTypes(road, out);
}

void toSimpleRoadEx(int windowType, const std::list<WndRoadParam> &road, std::list<WndRoadParam> &out,
                    int *largestCount, int *endCount)
{
    std::set<WndRoadEndpoint, EndpointLess> seenEndpoints;
    std::set<WndRoadJoin, JoinLess> seenJoins;
    std::set<std::wstring> endNames;
    int largest = 0;
    for (const auto &hop : road) {
        bool appended = false;
        if (hop.first.type != 0) {
            if (seenEndpoints.insert(hop.first).second) {
                out.emplace_back();
                out.back().first = hop.first;
                appended = true;
            }
        } else if (!hop.joins.empty() && seenJoins.insert(hop.joins.front()).second) {
            out.emplace_back();
            out.back().joins.push_back(hop.joins.front());
            appended = true;
        }
        // Unclassified windows keep the second endpoint of each kept hop; classified ones leave it
        // at its default.
        if (appended && !isClassified(windowType))
            out.back().second = hop.second;

        // The end name is the part after the last bar: "a|b|c" gives "c". Dropped hops are counted
        // here as well.
        const std::wstring &endId = hop.second.devId;
        const std::size_t bar = endId.rfind(L'|');
        const std::wstring endName = bar == std::wstring::npos ? endId : endId.substr(bar + 1);
        endNames.insert(endName);

        int count = 0;
        // Counts cube-interface joins whose id lacks the end name. An empty end name is found in
        // any id, so such a hop counts 0.
        for (const auto &j : hop.joins)
            if (j.type == RT_CUBEINTERFACE && qsv_detail::findNoCase(j.devId.c_str(), endName.c_str()) == nullptr)
                ++count;
        largest = std::max(largest, count);
    }
    if (largestCount != nullptr)
        *largestCount = largest;
    if (endCount != nullptr)
        *endCount = static_cast<int>(endNames.size());
}
