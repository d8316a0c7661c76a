// Processor and road rules of the wall engine (see wall_rules.h), and the
// wall's own ones: sub-window roads.
#include "wall_rules.h"

#include "wall.h"
#include "multi_wall.h"
#include "wall_roads.h"
#include "text_p.h"
#include "path_finder.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_Processors/ProcessorMgr.h>

#include <shared_mutex>

#include <mutex>
#include <vector>

namespace qsv {

namespace {

// Works on window roads, which are lists of nodes with a source, a chain of hops and a
// destination. The free functions split a road at a marking box, compute the wall rectangle of a
// processor output, and recognise and rewrite linked URL signals. The CWall methods classify
// sub-window roads, pass stream proxies to the path finder and search the tail of a road again
// after an open. Devices and signals are looked up by id in the resource manager. The channel
// search is the part that changes a window's stored road, and it does so under the finder's lock.
bool IsMark(const WND_SPATH_ROUTE &hop) { return hop.type == RT_MARK_BOX || hop.enableMark; }

constexpr int32_t kBilxOutput = 21;

} // namespace

void SplitRoadAtMarkBox(const std::list<WND_SPATH_NODE> &road, std::list<WND_SPATH_NODE> &source,
                        std::list<WND_SPATH_NODE> &display, TVK_RECT *rect, CTVKResourceMgr &resources)
{
    if (road.empty())
        return;
    // A processor hop at or before the first node's mark.
    bool processorBefore = false, marked = false;
    // The scan stops at the first mark, so a processor hop behind it does not count. A processor
    // hop that carries the mark itself does count, because the type is tested before the mark.
    for (const auto &hop : road.front().routing) {
        processorBefore = processorBefore || hop.type == RT_PROCESSOR;
        if (IsMark(hop)) {
            marked = processorBefore;
            break;
        }
    }
    if (!marked)
        return;
    // -1 stands for no output code. Cast to 32 bits it gives board 0xFF and port 0xFF.
    int64_t outputCode = -1;
    bool displayCodeSeen = false;
    const WND_SPATH_ROUTE *processor = nullptr;
    // Each road node adds one node to both parts, so the two lists stay parallel to the road. A
    // node without a mark puts its hops into the source part and leaves its display node with a
    // destination only.
    for (const auto &node : road) {
        WND_SPATH_NODE &src = source.emplace_back();
        src.src = node.src;
        WND_SPATH_NODE &dst = display.emplace_back();
        dst.dest = node.dest;
        auto it = node.routing.begin();
        for (; it != node.routing.end() && !IsMark(*it); ++it) {
            src.routing.push_back(*it);
            // The first display hop met on the whole road supplies the code, while the processor
            // pointer moves on to the last processor hop found before a mark.
            if (it->type == RT_PROCDISPLAY && !displayCodeSeen) {
                outputCode = it->inport;
                displayCodeSeen = true;
            }
            if (it->type == RT_PROCESSOR)
                processor = &*it;
        }
        if (it == node.routing.end())
            continue;
        // The mark hop belongs to both parts: it ends the source part here and is copied again
        // into the display part below.
        src.routing.push_back(*it);
        // With no hop before the mark, the display part starts at the node's own source. Otherwise
        // the preceding hop is repeated as its first hop, so for hops A, B, mark, C the source
        // part is A, B, mark and the display part is B, mark, C.
        if (it == node.routing.begin())
            dst.src = node.src;
        else
            dst.routing.push_back(*std::prev(it));
        dst.routing.insert(dst.routing.end(), it, node.routing.end());
    }
    // Reached without a processor when the mark sits on the processor hop itself, since the copy
    // loop stops before that hop. Both parts are filled by then, but the rectangle is left as the
    // caller passed it.
    if (!processor)
        return;
    // Without a display hop the code is built from the processor's outport, moved up by one byte
    // to match the board and port layout: outport 0x0203 becomes 0x020300, which is board 2, port
    // 3.
    if (!displayCodeSeen)
        outputCode = processor->outportoutput != kBilxOutput ? int64_t(processor->outport) << 8 : -1;
    if (rect) {
        *rect = TVK_RECT{};
        // The result is ignored on purpose of the zeroing above: a failed lookup leaves the
        // rectangle zero.
        GetSubScreenRect(static_cast<uint32_t>(outputCode), *processor, *rect, resources);
    }
}

bool GetSubScreenRect(uint32_t outputCode, const WND_SPATH_ROUTE &processorHop, TVK_RECT &rect,
                      CTVKResourceMgr &resources)
{
    // The cast gives null both for an unknown id and for a resource of another class, so one test
    // covers the two cases.
    auto proc = std::dynamic_pointer_cast<PROCESSOR_RESOURCE>(resources.FindResource(RT_PROCESSOR, processorHop.oid));
    if (!proc)
        return false;
    const std::wstring &m = proc->model;
    // Case-insensitive substring test; both strings are lowered as copies, so the stored model
    // keeps its spelling.
    auto contains = [&](const std::wstring &part) {
        std::wstring a = m, b = part;
        for (auto &c : a)
            c = static_cast<wchar_t>(std::towlower(c));
        for (auto &c : b)
            c = static_cast<wchar_t>(std::towlower(c));
        return a.find(b) != std::wstring::npos;
    };
    if (!contains(MORAVIK_NOXA3_MODEL) && !contains(MORAVIK_NOXA1_MODEL) && !IsDYRK3000(m.c_str()) &&
        !IsNoxa5000(m.c_str()) && !contains(L"Moravik RASK-41"))
        return false;
    // Code 0x020300 gives board 2 and port 3; the low byte takes no part in the match.
    const uint32_t board = (outputCode >> 16) & 0xFF, port = (outputCode >> 8) & 0xFF;
    for (const auto &out : proc->display)
        if (out.slot == board && out.channel == port) {
            // The cube position counts grid cells and the unit size is one cell, so cell (2, 1)
            // with units of 1920 by 1080 starts at left 3840, top 1080.
            rect.left = static_cast<int32_t>(out.cube.x * proc->unitwidth);
            rect.top = static_cast<int32_t>(out.cube.y * proc->unitheight);
            rect.width = proc->unitwidth;
            rect.height = proc->unitheight;
            return true;
        }
    return false;
}

// ---- CWall -----------------------------------------------------------------------------

bool CWall::IsSubWndRoad(const INNER_TVK_WINDOW &wnd, bool preview, const std::set<std::wstring> &excluded)
{
    // The preview flag must match exactly: a caller asking for normal windows gets false for a
    // mode-preview window, and the reverse.
    if ((wnd.type != WT_DSP && wnd.type != WT_DNP) || wnd.ModePreviewWinType != preview)
        return false;
    // Nodes are tried in order and the first match decides. A matching destination model answers
    // true without consulting the excluded set. A matching processor hop answers by its id, so an
    // excluded processor ends the search with false even if later nodes would match.
    for (const auto &node : wnd.spathroad) {
        if (IsGROB01(node.dest.model.c_str()))
            return true;
        for (const auto &hop : node.routing)
            if (hop.type == RT_PROCESSOR &&
                (IsDYRK3000(hop.model.c_str()) || IsNoxa5000(hop.model.c_str()) || IsGROB01(hop.model.c_str())))
                return excluded.empty() || !excluded.count(hop.oid);
    }
    return false;
}

// ---- linked-signal URL windows ---------------------------------------------------------

bool IsBreloUrlSignal(const std::list<WND_SPATH_NODE> &road, CTVKResourceMgr &resources,
                      std::shared_ptr<SIGNAL_RESOURCE> *signal)
{
    if (road.empty())
        return false;
    // The first node's source id is the reference; a road of several nodes passes as long as they
    // share it.
    const std::wstring &id = road.front().src.oid;
    for (const auto &node : road)
        if (node.src.oid != id)
            return false; // more than one signal
    auto found = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(resources.GetResource(RT_SIGNAL, id));
    if (!found || !IsBreloMontage(found->model.c_str()))
        return false;
    auto url = found->extra.find(L"url");
    if (url == found->extra.end() || url->second.empty())
        return false;
    // The output is written only on success, so a caller's pointer keeps its old value when the
    // answer is false.
    if (signal)
        *signal = found;
    return true;
}

void MakeBreloUrlSignal(CREATE_WND_PARAM &param, const SIGNAL_RESOURCE &signal)
{
    constexpr int32_t kBreloOutput = 17;
    auto url = signal.extra.find(L"url");
    // Without the parameter neither the road nor the cache is touched.
    if (url == signal.extra.end())
        return;
    // The changes go to a copy because the passed signal is the shared record. The url iterator
    // still points into the original's map, so replacing the copy's parameters does not invalidate
    // it.
    auto linked = std::make_shared<SIGNAL_RESOURCE>(signal);
    linked->model = L"@BRELO";
    linked->output = kBreloOutput;
    linked->extra = {{L"command", url->second}};
    // Nodes fed by other signals keep their source.
    for (auto &node : param.spathroad)
        if (node.src.oid == signal.oid) {
            node.src.model = linked->model;
            node.src.channeloutput = kBreloOutput;
        }
    // The copy is filed under the unchanged signal id, so a lookup by that id in this creation's
    // cache finds the rewritten signal.
    if (auto *inner = dynamic_cast<WndCreateParmInner *>(&param))
        ResourceCacheOf(*inner)[signal.oid] = linked;
}

// ---- stream proxies of IP-video decoder inputs ------------------------------------------

bool CWall::SetIpVideoProxy(const INNER_TVK_WINDOW &wnd)
{
    // The first node that ends on a processor or decollator input of one of these two output kinds
    // decides the result; later nodes are not looked at.
    constexpr int32_t kIpVideo = 3, kIpVideo4K = 129;
    for (const auto &node : wnd.spathroad) {
        const WND_SPATH_PORT &dest = node.dest;
        if ((dest.type != RT_PROCESSOR && dest.type != RT_PROCNDECOLLATOR) ||
            (dest.channeloutput != kIpVideo && dest.channeloutput != kIpVideo4K))
            continue;
        auto signal = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(Resources().GetResource(RT_SIGNAL, node.src.oid));
        // The signal's own output kind must equal that of the input: a signal of kind 3 on an
        // input of kind 129 is refused.
        if (!signal || signal->output != dest.channeloutput)
            return false;
        auto proxy = signal->extra.find(L"proxyserver");
        // A signal without the parameter still reaches the finder, with an empty proxy string.
        return !ResultFailed(CSPathFinder::GetInstance().SetIpVideoProxy(
            signal->oid, GetTavekDevID(dest.oid), dest.channel,
            proxy == signal->extra.end() ? std::wstring() : proxy->second));
    }
    return false;
}

// ---- odd/even input channels re-allocated after an open ----------------------------------

namespace {

// True for models containing the family name, except two that are ruled out by full,
// case-insensitive comparison. A longer name that merely contains one of those two is not ruled
// out by it.
bool ReallocatesChannels(const std::wstring &model)
{
    return !EqualsNoCase(model, MORAVIK_NOXA3300BILX_MODEL) && ModelContains(model, MORAVIK_NOXA3_MODEL) &&
           !EqualsNoCase(model, MORAVIK_NOXA300I_MODEL);
}

// The part of a road node searched again: hops [first, first + count) of
// the node's routing and its end, fed from `start` (the hop before the
// last processor hop, or the node's source).
struct RoadPart {
    // Points into the window's own road, so a part is valid only while that node stays in the
    // list.
    WND_SPATH_NODE *node = nullptr;
    size_t first = 0;
    size_t count = 0;
    WND_SPATH_PORT start;
    WallRoadSource source;

    std::list<WND_SPATH_ROUTE>::iterator Begin() const { return std::next(node->routing.begin(), first); }
    // The part as a road of its own, as it stands now.
    WND_SPATH_NODE AsRoad() const
    {
        // Reads the node at the time of the call: before the search this yields the old hops,
        // afterwards the new ones. The start stays the one recorded when the part was made.
        WND_SPATH_NODE n;
        n.src = start;
        n.dest = node->dest;
        auto it = Begin();
        for (size_t i = 0; i < count; ++i, ++it)
            n.routing.push_back(*it);
        return n;
    }
};

// Builds one part per node that ends on a model with re-allocated channels; the other nodes are
// left out of the search.
std::vector<RoadPart> ReallocParts(INNER_TVK_WINDOW &wnd)
{
    std::vector<RoadPart> parts;
    for (auto &node : wnd.spathroad) {
        if (!ReallocatesChannels(node.dest.model))
            continue;
        // The hop count serves as the mark for no processor found. The loop keeps overwriting the
        // index, so the last processor hop wins.
        size_t processor = node.routing.size();
        size_t i = 0;
        for (const auto &hop : node.routing) {
            if (hop.type == RT_PROCESSOR)
                processor = i;
            ++i;
        }
        RoadPart &part = parts.emplace_back();
        part.node = &node;
        // For hops X, processor, Y the index is 1: the part covers two hops from the processor on
        // and is fed from X. With no processor, or with the processor as first hop, the part is
        // the whole routing fed from the node's source.
        part.first = processor == node.routing.size() ? 0 : processor;
        part.count = node.routing.size() - part.first;
        if (processor != node.routing.size() && processor > 0) {
            const WND_SPATH_ROUTE &before = *std::next(node.routing.begin(), processor - 1);
            part.source.id = before.oid;
            part.source.port = static_cast<int>(before.outport);
            part.source.type = before.type;
            part.start.oid = before.oid;
            part.start.type = before.type;
            part.start.channel = before.outport;
            part.start.channeloutput = before.outportoutput;
        } else {
            part.source.id = node.src.oid;
            // The all-ones channel is turned into port -1 explicitly for the search source.
            part.source.port = node.src.channel == 0xFFFFFFFFu ? -1 : static_cast<int>(node.src.channel);
            part.source.type = node.src.type;
            part.start = node.src;
        }
    }
    return parts;
}

} // namespace

bool CWall::ReallocOddEvenChannels(const std::list<WndPtr> &wnds)
{
    if (wnds.empty() || !m_registry)
        return false;
    auto enabled = [this](const wchar_t *key) {
        // An option that is absent or not boolean counts as switched off.
        auto option = std::dynamic_pointer_cast<CBoolOption>(m_registry->Option(key));
        return option && option->IsEnabled();
    };
    if (!enabled(L"EnableOddEven") || !enabled(L"EnableReAllocWndChannel"))
        return false;
    IWallRoads &roads = WallRoads();
    // Held across the loop over the windows, so giving back, searching and taking again happen as
    // one step for other users of this lock.
    std::lock_guard finderLock(roads.Lock());
    bool searched = false;
    for (const auto &wnd : wnds) {
        if (!wnd)
            continue;
        std::vector<RoadPart> parts = ReallocParts(*wnd);
        if (parts.empty())
            continue;
        // The return value tells that some window had a part to search, not that a hop has
        // changed.
        searched = true;
        // The window's road stays held while its parts are given back for
        // the search; the copy taken here is what is given back at the end.
        std::list<WND_SPATH_NODE> held = wnd->spathroad;
        std::list<WND_SPATH_NODE> old;
        for (const auto &p : parts)
            old.push_back(p.AsRoad());
        if (roads.Ready()) {
            roads.Capture(held);
            roads.Release(old);
        }
        for (const auto &p : parts) {
            if (!roads.Ready())
                break;
            std::list<WND_SPATH_NODE> found;
            // The found hops are copied over the old ones in place, so their number must equal the
            // part's. A longer route would run past the end of the list.
            if (ResultFailed(roads.FindToInport(p.source, p.node->dest.oid, p.node->dest.channel, found)) ||
                found.empty() || found.front().routing.size() != p.count)
                continue; // the part keeps its hops
            std::copy(found.front().routing.begin(), found.front().routing.end(), p.Begin());
            WND_SPATH_PORT &dest = p.node->dest;
            dest.oid = found.front().dest.oid;
            dest.type = found.front().dest.type;
            dest.channel = found.front().dest.channel;
            dest.channeloutput = found.front().dest.channeloutput;
            dest.model = found.front().dest.model;
        }
        // The new parts are taken before the copy is released, so hops present in both are not
        // given up in between. Counting calls, an old part hop is captured once and released
        // twice, a new one is captured once, and the rest of the road comes out even.
        if (roads.Ready()) {
            std::list<WND_SPATH_NODE> now;
            for (const auto &p : parts)
                now.push_back(p.AsRoad());
            roads.Capture(now);
            roads.Release(held);
        }
    }
    return searched;
}

} // namespace qsv
