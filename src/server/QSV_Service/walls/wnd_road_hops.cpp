// How a window's road meets the wall's processors (see wnd_road_hops.h).
#include "wnd_road_hops.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceMgr/ResourceMgr.h>

#include <set>
#include <vector>

namespace qsv {

namespace {

constexpr int32_t kOutputIpVideo = 3;
constexpr int32_t kOutputIpVideo4K = 129;

} // namespace

std::list<WallRoadSource> RoadSources(const std::list<WND_SPATH_NODE> &nodes)
{
    std::list<WallRoadSource> out;
    for (const auto &n : nodes) {
        if (n.src.oid.empty())
            continue;
        WallRoadSource s;
        s.id = n.src.oid;
        s.port = n.src.channel == 0xFFFFFFFFu ? -1 : static_cast<int>(n.src.channel);
        out.push_back(std::move(s));
    }
    return out;
}

std::list<ProcHop> ProcessorHops(const std::list<WND_SPATH_NODE> &road)
{
    std::list<ProcHop> out;
    for (const auto &n : road) {
        // The input at `port` of `processor`, fed by the hop before it (or
        // by the node's source when it is the first).
        auto add = [&](const std::wstring &processor, uint32_t port, int32_t output, const WND_SPATH_ROUTE *before) {
            for (const auto &h : out)
                if (h.processor == processor && h.inport == port)
                    return;
            ProcHop h;
            h.processor = processor;
            h.inport = port;
            h.output = output;
            h.sourceId = before ? before->oid : n.src.oid;
            h.sourceType = before ? before->type : n.src.type;
            h.sourcePort = before ? before->outport : n.src.channel;
            out.push_back(std::move(h));
        };
        bool found = false;
        const WND_SPATH_ROUTE *before = nullptr;
        for (const auto &r : n.routing) {
            if (r.type == RT_PROCESSOR) {
                add(r.oid, r.inport, r.inportoutput, before);
                found = true;
            }
            before = &r;
        }
        if (!found && n.dest.type == RT_PROCESSOR)
            add(n.dest.oid, n.dest.channel, n.dest.channeloutput, before);
    }
    return out;
}

std::list<std::wstring> RoadProcessors(const std::list<WND_SPATH_NODE> &road)
{
    std::list<std::wstring> out;
    std::set<std::wstring> seen;
    for (const auto &h : ProcessorHops(road))
        if (seen.insert(h.processor).second)
            out.push_back(h.processor);
    return out;
}

DescriptorResult BuildCreateMaps(const std::list<WND_SPATH_NODE> &road, const std::list<ProcHop> &hops,
                                 const std::list<std::wstring> &order, std::map<std::wstring, ParamMap> &maps,
                                 CTVKResourceMgr &resources)
{
    for (const auto &processor : order) {
        std::list<const ProcHop *> mine;
        for (const auto &h : hops)
            if (h.processor == processor)
                mine.push_back(&h);
        if (mine.empty())
            continue;
        ParamMap &map = maps[processor];
        const ProcHop &first = *mine.front();
        const wchar_t *kind = SignalOutput2Str(first.output);
        map[L"type"] = kind ? kind : L"";
        map[L"CollectType"] = map[L"type"];
        std::set<uint32_t> channels;
        for (const ProcHop *h : mine)
            if (h->inport != 0xFFFFFFFFu)
                channels.insert(h->inport);
        if (!channels.empty())
            map[L"CollectChannel"] = PackCollectChannels(channels);
        // A stream the processor decodes itself needs its descriptor.
        uint32_t handle = 0;
        ParamMap web;
        for (const ProcHop *h : mine) {
            if (h->output != kOutputIpVideo && h->output != kOutputIpVideo4K)
                continue;
            TVK_RESOURCE_PTR source = resources.GetResource(h->sourceType, h->sourceId);
            std::vector<uint32_t> ports;
            if (h->sourcePort != 0xFFFFFFFFu)
                ports.push_back(h->sourcePort);
            const DescriptorResult d =
                AppendSignalDescriptor(road, handle, source, ports, map[L"signal"], web, &resources);
            if (d == DescriptorResult::Refused)
                return d;
            if (d == DescriptorResult::Written)
                ++handle;
        }
        if (map.count(L"signal") && map[L"signal"].empty())
            map.erase(L"signal");
        map.insert(web.begin(), web.end());
    }
    return DescriptorResult::Written;
}

} // namespace qsv
