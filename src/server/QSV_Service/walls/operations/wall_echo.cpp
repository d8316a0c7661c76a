// Echo addresses of a wall's processors. A processor input that takes the
// echo kind ("HDMI-Loop") may be fed by another processor, so processors form
// echo chains; the drivers compute the address the chain's echo is reached
// at, and every processor of the chain stores it as its "echo-url". A
// processor whose echo input is fed by nothing is asked on its own.
#include "wall.h"

#include "preview_wall.h"
#include "service_log.h"
#include "text_p.h"
#include "wnd_road_hops.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_Processors/ProcessorBatch.h>
#include <QSV_Processors/ProcessorMgr.h>
#include <QSV_ResourceMgr/ResourceMgr.h>
#include <QSV_SeekPath/SeekPath.h>

#include <fmt/format.h>

#include <set>

namespace qsv {

namespace {

constexpr const wchar_t *kEchoUrlKey = L"echo-url";

} // namespace

std::list<std::wstring> CWall::EchoChain(std::map<std::wstring, std::wstring> feeds)
{
    std::list<std::wstring> chain;
    bool removed = true;
    while (!feeds.empty() && removed) {
        removed = false;
        for (auto it = feeds.begin(); it != feeds.end();) {
            const auto &[feeder, receiver] = *it;
            if (chain.empty()) {
                chain = {feeder, receiver};
            } else if (receiver == chain.front()) {
                chain.push_front(feeder);
            } else if (feeder == chain.back()) {
                chain.push_back(receiver);
            } else {
                ++it;
                continue;
            }
            it = feeds.erase(it);
            removed = true;
        }
    }
    return chain;
}

void CWall::UpdateEchoUrls(int32_t echoParam, ::OpStatTree &op)
{
    if (!m_record)
        return;
    TVK_RESOURCE_LIST templates;
    for (const auto &entry : m_record->pro) {
        auto t = std::make_shared<TVK_RESOURCE>();
        t->oid = entry.oid;
        t->type = RT_PROCESSOR;
        templates.push_back(t);
    }
    TVK_RESOURCE_LIST found;
    if (!templates.empty()) {
        OPRESULT_LIST missing;
        Resources().QueryResources(nullptr, RT_PROCESSOR, templates, missing, found, 1);
    }

    // Records handed out by the manager are shared: the changes are made on
    // copies.
    std::map<std::wstring, std::wstring> feeds;                           // feeder -> receiver
    std::map<std::wstring, std::shared_ptr<PROCESSOR_RESOURCE>> singles; // unfed echo input
    std::list<std::shared_ptr<PROCESSOR_RESOURCE>> update;
    std::set<std::wstring> inUpdate;
    for (const auto &r : found) {
        auto *p = dynamic_cast<const PROCESSOR_RESOURCE *>(r.get());
        if (!p)
            continue;
        auto copy = std::make_shared<PROCESSOR_RESOURCE>(*p);
        for (const auto &input : p->inport) {
            if (!input.support.count(SO_HDMI_LOOP))
                continue;
            if (!input.headwater.empty()) {
                feeds[input.headwater.front().oid] = p->oid;
                if (inUpdate.insert(p->oid).second)
                    update.push_back(copy);
            } else {
                singles[p->oid] = copy;
            }
        }
    }
    // A lone processor that feeds another belongs to that chain.
    for (auto it = singles.begin(); it != singles.end();) {
        if (feeds.count(it->first)) {
            if (inUpdate.insert(it->first).second)
                update.push_back(it->second);
            it = singles.erase(it);
        } else {
            ++it;
        }
    }
    const std::list<std::wstring> chain = EchoChain(feeds);

    CProcessorMgr &processors = CProcessorMgr::GetInstance();
    auto ask = [&](const std::wstring &id, const std::list<std::wstring> &ids, std::wstring &echo) {
        ::OpStatTree detail;
        detail.oid = id;
        detail.type = RT_PROCESSOR;
        detail.status = processors.SetEchoPosInfo(id, echoParam, ids, echo, detail);
        op.subroutine.push_back(std::move(detail));
    };
    CProcessorBatch batch(processors);
    std::list<std::wstring> chainUrls;
    for (const auto &id : chain)
        ask(id, chain, chainUrls.emplace_back());
    std::map<std::wstring, std::wstring> singleUrls;
    for (const auto &[id, record] : singles)
        ask(id, {id}, singleUrls[id]);
    batch.End(0, 1).FoldInto(op.subroutine);

    // The chain's address is the one its last processor reported.
    if (!chainUrls.empty() && !chainUrls.back().empty()) {
        for (auto &p : update)
            p->extra[kEchoUrlKey] = chainUrls.back();
    } else {
        update.clear();
    }
    for (auto &[id, record] : singles) {
        record->extra[kEchoUrlKey] = singleUrls[id];
        update.push_back(record);
    }
    if (update.empty())
        return;
    TVK_RESOURCE_LIST changed(update.begin(), update.end());
    OPRESULT_LIST results;
    TVKMSG_LIST messages;
    // Not announced: the listeners of processor changes rebuild walls, and
    // this wall's lock is held here.
    if (const TVKRESULT stored = Resources().ModifyResource(RT_PROCESSOR, changed, results, messages, false);
        ResultFailed(stored)) {
        // The processors were told; the stored addresses were not: answered.
        ::OpStatTree failed;
        failed.action = L"store echo addresses";
        failed.type = RT_PROCESSOR;
        failed.status = stored;
        op.subroutine.push_back(std::move(failed));
    }
}

// ---- wall echo sources and the road overlap of windows -------------------------

WndResourceCache &ResourceCacheOf(WndCreateParmInner &param)
{
    // The parameter's first shared slot holds its resource cache; copies of
    // a parameter share it.
    if (!param.shared1)
        param.shared1 = std::make_shared<WndResourceCache>();
    return *std::static_pointer_cast<WndResourceCache>(param.shared1);
}

bool IsWallEchoSource(std::list<WndCreateParmInner> &params, std::wstring &wallId, CTVKResourceMgr &resources)
{
    if (params.empty())
        return false;
    wallId.clear();
    WndCreateParmInner &first = params.front();
    if (first.spathroad.empty())
        return false;
    const std::wstring &sourceId = first.spathroad.front().src.oid;
    WndResourceCache &cache = ResourceCacheOf(first);
    auto cached = cache.find(sourceId);
    if (cached == cache.end())
        cached = cache.emplace(sourceId, resources.GetResource(RT_SIGNAL, sourceId)).first;
    auto signal = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(cached->second);
    if (!signal || !EqualsNoCase(signal->model, MORAVIK_SPOLL_MODEL))
        return false;
    // The wall the echo signal shows, when it names one that exists.
    if (auto name = signal->extra.find(OID_IPVIDEO_WALLNAME); name != signal->extra.end())
        if (auto wall = resources.FindResourceByName(RT_WALL, name->second))
            wallId = wall->oid;
    return true;
}

bool WndRoadTakesAllCandidates(const INNER_TVK_WINDOW &wnd, WndList &candidates, WndList &affected)
{
    if (wnd.type == WT_DAP || wnd.type == WT_DVP)
        return false;
    CollectWndsOnChangedNodes(wnd.spathroad, candidates, affected);
    return candidates.empty();
}

void CWall::StartShownWallEcho(const INNER_ONLINE_USER_RESOURCE &user, std::list<WndCreateParmInner> &params)
{
    std::wstring echoed;
    if (!IsWallEchoSource(params, echoed, Resources()))
        return;
    ::OpStatTree log;
    const TVKRESULT r = CPreviewWall::GetInstance().StartWallEcho(user, echoed, log);
    if (ResultFailed(r))
        ServiceLog(LogLevel::Warn, "CWall::StartShownWallEcho",
                   fmt::format("wall {}: the echo of wall {} is not started ({:#x})", ToUtf8(Id()), ToUtf8(echoed),
                               ResultStatus(r)));
}

} // namespace qsv
