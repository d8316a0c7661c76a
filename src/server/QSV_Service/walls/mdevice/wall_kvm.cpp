// KVM windows and KVM event routing on a wall (see wall.h): the window
// searches of the KVM system's binary commands and the routing of an
// operator's keyboard and mouse events to the receiver under the cursor.
#include "wall.h"

#include "kvm_req_mgr.h"
#include "multi_wall.h"
#include "service_log.h"
#include "text_p.h"

#include <QCL_CommonHelper/NumberConvert.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/CtrlString.h>
#include <QSV_CommonHelper/WndRoad.h>
#include <QSV_ServiceCodecs/DeviceRequests.h>

#include <cstdlib>
#include <mutex>
#include <shared_mutex>

namespace qsv {

namespace {

constexpr std::uint32_t kStatusKvmUnusable = 0x1012;
constexpr std::uint32_t kKvmDefaultPort = 7000;
constexpr std::uint32_t kKvmLargestCoordinate = 65535;
const wchar_t *const kLocalAddress = L"127.0.0.1";

bool Contains(const TVK_RECT &r, std::int64_t x, std::int64_t y)
{
    return x >= r.left && x <= std::int64_t(r.left) + r.width && y >= r.top && y <= std::int64_t(r.top) + r.height;
}

// The region test of the KVM query on one axis: overlapping (centres closer
// than half the summed sizes) or wholly inside.
bool AxisMatches(std::int64_t pos, std::int64_t size, std::int64_t regionPos, std::int64_t regionSize, bool overlap)
{
    if (overlap) {
        const std::int64_t centre = (2 * pos + size) >> 1;
        const std::int64_t regionCentre = (2 * regionPos + regionSize) >> 1;
        return std::llabs(centre - regionCentre) < (size + regionSize) / 2;
    }
    return pos >= regionPos && size <= regionSize && pos + size <= regionPos + regionSize;
}

std::uint32_t Normalised(std::int64_t offset, std::uint32_t largest, std::uint64_t extent)
{
    if (extent == 0)
        return 0;
    const double v = double(offset) * largest / double(extent) + 0.5;
    return v <= 0 ? 0u : static_cast<std::uint32_t>(v);
}

constexpr int32_t kProcessorKvm4K = 38;

// The record of a road's first source through the cache: by id, else by
// its number written in decimal; fetched and cached under its own id when
// missing. The road's entries naming the looked-up text take the record's id.
TVK_RESOURCE_PTR ResolveKvmSource(std::map<std::wstring, TVK_RESOURCE_PTR> &cache, std::list<WND_SPATH_NODE> &road,
                                  CTVKResourceMgr &resources)
{
    if (road.empty())
        return nullptr;
    const std::wstring id = road.front().src.oid;
    TVK_RESOURCE_PTR record;
    if (auto it = cache.find(id); it != cache.end())
        record = it->second;
    else
        for (const auto &[key, r] : cache)
            if (r && shared::DecimalText16(r->kvmID) == id) {
                record = r;
                break;
            }
    if (!record) {
        record = resources.GetResource(road.front().src.type, id);
        if (!record)
            return nullptr;
        cache[record->oid] = record;
    }
    if (record->oid != id)
        for (auto &node : road)
            if (node.src.oid == id)
                node.src.oid = record->oid;
    return record;
}

int DecimalOrZero(const StringMap &extra, const wchar_t *key)
{
    auto it = extra.find(key);
    if (it == extra.end() || it->second.empty())
        return 0;
    wchar_t *end = nullptr;
    const long v = std::wcstol(it->second.c_str(), &end, 10);
    return (end && *end == L'\0') ? static_cast<int>(v) : 0;
}

const std::wstring &TextOf(const StringMap &extra, const wchar_t *key)
{
    static const std::wstring empty;
    auto it = extra.find(key);
    return it == extra.end() ? empty : it->second;
}

} // namespace

void CWallWindows::PruneKvmWnds()
{
    for (auto it = m_kvmWnds.begin(); it != m_kvmWnds.end();)
        it = m_wndMgr.FindWnd(it->first) ? std::next(it) : m_kvmWnds.erase(it);
}

std::map<uint32_t, std::list<WND_SPATH_NODE>> CWallWindows::KvmRestoreRoads()
{
    std::map<uint32_t, std::list<WND_SPATH_NODE>> out;
    std::shared_lock lock(m_wndMgr.Lock());
    std::lock_guard kvm(m_kvmLock);
    PruneKvmWnds();
    for (const auto &w : m_wndMgr.Windows()) {
        auto it = m_kvmWnds.find(w->handle);
        out[w->handle] = it != m_kvmWnds.end() ? it->second.saved : w->spathroad;
    }
    return out;
}

bool CWallWindows::MarkKvmWnd(uint32_t handle, int32_t kvmId, uint32_t source, std::list<WND_SPATH_NODE> saved)
{
    std::unique_lock lock(m_wndMgr.Lock());
    WndPtr w = m_wndMgr.FindWnd(handle);
    if (!w)
        return false;
    w->kvmId = kvmId;
    std::lock_guard kvm(m_kvmLock);
    m_kvmWnds[handle] = KvmWndState{source, std::move(saved)};
    return true;
}

void CWallWindows::ReleaseKvmWnd(uint32_t handle)
{
    std::lock_guard kvm(m_kvmLock);
    m_kvmWnds.erase(handle);
}

bool CWallWindows::FindKvmCloseTarget(int32_t requestedId, const TVK_RECT &rect, uint32_t &handle, int32_t &type,
                               std::list<WND_SPATH_NODE> &saved)
{
    std::shared_lock lock(m_wndMgr.Lock());
    if (requestedId != 0 && requestedId != -1) {
        if (WndPtr w = m_wndMgr.FindWnd(static_cast<uint32_t>(requestedId))) {
            handle = w->handle;
            type = w->type;
            saved.clear();
            return true;
        }
    }
    std::lock_guard kvm(m_kvmLock);
    PruneKvmWnds();
    for (const auto &w : m_wndMgr.Windows()) {
        auto it = m_kvmWnds.find(w->handle);
        if (it == m_kvmWnds.end())
            continue;
        // The first KVM window decides, whether it is taken or not.
        const bool taken = w->subWndInfo
                               ? (!w->subWndInfo->members.empty() && w->subWndInfo->members.front() == w->handle)
                               : w->rect == rect;
        if (!taken)
            return false;
        handle = w->handle;
        type = w->type;
        saved = it->second.saved;
        return true;
    }
    return false;
}

std::vector<CWallWindows::KvmWndEntry> CWallWindows::SelectKvmRegionWnds(const KvmRegion &region, bool listAll)
{
    std::vector<KvmWndEntry> out;
    std::shared_lock lock(m_wndMgr.Lock());
    std::lock_guard kvm(m_kvmLock);
    PruneKvmWnds();
    const bool overlap = (region.flags & 0x1) != 0;
    const bool desktopToo = (region.flags & 0x2) != 0;
    for (const auto &w : m_wndMgr.Windows()) {
        if (!(listAll && region.kvmId == 0)) {
            if (!desktopToo && w->WallDesktopmode == 1)
                continue;
            if (region.kvmId != 0 && w->kvmId != 0 && w->kvmId != static_cast<int32_t>(region.kvmId))
                continue;
            if (!AxisMatches(w->rect.left, w->rect.width, region.x, region.width, overlap) ||
                !AxisMatches(w->rect.top, w->rect.height, region.y, region.height, overlap))
                continue;
        }
        auto it = m_kvmWnds.find(w->handle);
        out.push_back(KvmWndEntry{w->handle, w->kvmId, it == m_kvmWnds.end() ? 0u : it->second.source, w->rect});
    }
    return out;
}

TVKRESULT CWall::RouteKvmEvent(const svc::KVM &event)
{
    std::wstring address = kLocalAddress;
    std::uint32_t port = kKvmDefaultPort;
    std::uint32_t largest = kKvmLargestCoordinate;
    bool useTcp = m_registry && m_registry->KvmComm() && !m_registry->KvmComm()->IsUdp();
    KvmEvent out;
    out.mouseType = event.mouseType;
    out.mouseWheel = event.mouseWheel;
    out.keyCodeType = event.keyCodeType;
    out.keyVirtualCode = event.keyVirtualCode;
    out.keyScanCode = event.keyScanCode;

    std::wstring signalId;
    TVK_RECT wndRect;
    {
        std::shared_lock lock(m_wndMgr.Lock());
        WndPtr found;
        if (event.handle != 0xFFFFFFFFu && event.handle != 0) {
            found = m_wndMgr.FindWnd(event.handle);
        } else {
            // The top window under the cursor: the last one in list order.
            for (const auto &w : m_wndMgr.Windows())
                if (Contains(w->rect, event.x, event.y))
                    found = w;
        }
        if (found && !found->spathroad.empty()) {
            signalId = found->spathroad.front().src.oid;
            wndRect = found->rect;
        }
    }

    if (!signalId.empty()) {
        auto signal = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(Resources().GetResource(RT_SIGNAL, signalId));
        if (signal) {
            auto value = [&](const wchar_t *key) {
                auto it = signal->extra.find(key);
                return it == signal->extra.end() ? std::wstring() : it->second;
            };
            address = value(L"M.IPAddr");
            port = static_cast<std::uint32_t>(LeadingInt(value(L"M.NetPort")));
            useTcp = !EqualsNoCase(value(L"M.CtrlMode"), L"M.UDPCtrl");
            const int normalize = LeadingInt(value(L"Normalize"));
            largest = static_cast<std::uint32_t>(normalize);
            if (address.empty() || EqualsNoCase(address, kLocalAddress) || normalize < 0 ||
                largest > kKvmLargestCoordinate)
                return MakeMasterResult(kStatusKvmUnusable);
            out.x = Normalised(std::int64_t(event.x) - wndRect.left, largest, wndRect.width);
            out.y = Normalised(std::int64_t(event.y) - wndRect.top, largest, wndRect.height);
        }
    } else {
        // No window under the cursor: a processor of the wall with its own
        // KVM input, whose units lie under it.
        std::shared_ptr<WALL_RESOURCE> record = m_record;
        bool found = false;
        if (record) {
            for (const auto &entry : record->pro) {
                auto proc =
                    std::dynamic_pointer_cast<PROCESSOR_RESOURCE>(Resources().GetResource(RT_PROCESSOR, entry.oid));
                if (!proc)
                    continue;
                const std::wstring model = ToLowerAscii(proc->model);
                const bool kvmModel = model.find(ToLowerAscii(MORAVIK_BARVO_MODEL)) != std::wstring::npos ||
                                      model.find(ToLowerAscii(MORAVIK_DOVA_MODEL)) != std::wstring::npos ||
                                      model.find(ToLowerAscii(MORAVIK_JALVO_MODEL)) != std::wstring::npos;
                if (!kvmModel || entry.endindex.x < entry.beginindex.x || entry.endindex.y < entry.beginindex.y)
                    continue;
                const std::int64_t left = std::int64_t(entry.beginindex.x) * proc->unitwidth;
                const std::int64_t right = (std::int64_t(entry.endindex.x) + 1) * proc->unitwidth;
                const std::int64_t top = std::int64_t(entry.beginindex.y) * proc->unitheight;
                const std::int64_t bottom = (std::int64_t(entry.endindex.y) + 1) * proc->unitheight;
                if (event.x < left || event.x > right || event.y < top || event.y > bottom)
                    continue;
                CCtrlString ctrl(proc->ctrlstring);
                std::wstring host;
                ctrl.GetHostName(host);
                address = host;
                if (model.find(L"barvo") == std::wstring::npos)
                    port = ctrl.GetPort(port);
                out.x = Normalised(std::int64_t(event.x) - left, kKvmLargestCoordinate, std::uint64_t(right - left));
                out.y = Normalised(std::int64_t(event.y) - top, kKvmLargestCoordinate, std::uint64_t(bottom - top));
                found = true;
                break;
            }
        }
        if (!found) {
            ServiceLog(LogLevel::Debug, "CWall::RouteKvmEvent",
                       "video wall include no DOVA or Barvo or Jalvo processor. \n");
            return MakeMasterResult(kStatusOk);
        }
    }
    if (EqualsNoCase(address, kLocalAddress)) {
        ServiceLog(LogLevel::Debug, "CWall::RouteKvmEvent", "dest device ip address is 127.0.0.1\n");
        return MakeMasterResult(kStatusOk);
    }
    return CKVMCommMgr::GetInstance().Send(address, static_cast<int>(port), useTcp, out, largest);
}

} // namespace qsv

namespace qsv {

bool CWall::SplitKvmWnd(std::map<std::wstring, TVK_RESOURCE_PTR> &cache, WndCreateParmInner &param,
                        std::list<WndCreateParmInner> &out, bool withWall)
{
    if (param.type == WT_KVM || param.spathroad.empty())
        return false;
    auto signal = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(ResolveKvmSource(cache, param.spathroad, Resources()));
    if (!signal || signal->output != kProcessorKvm4K)
        return false;
    const std::wstring &desc = TextOf(signal->extra, L"channelDesc");
    const std::wstring &ownProcessor = TextOf(signal->extra, L"ownProcResID");
    const int base = EncodeDSPChannel(DecimalOrZero(signal->extra, L"InputSlotID"),
                                      DecimalOrZero(signal->extra, L"InputChannelID"));
    // One channel per "," of the description (its digit before the comma),
    // then the base channel itself.
    std::vector<int> codes;
    for (size_t i = 0; i < desc.size(); ++i)
        if (desc[i] == L',') {
            const int digit = (i > 0 && desc[i - 1] >= L'0' && desc[i - 1] <= L'9') ? desc[i - 1] - L'0' : 0;
            codes.push_back((base & ~0xFF) + digit);
        }
    codes.push_back(base);
    if (codes.size() != 2)
        return false;

    TVK_RECT rect = param.rect;
    if (rect.left % 2 != 0)
        rect.left += 1;
    if (rect.width % 4 != 0)
        rect.width += 4 - rect.width % 4;
    if (withWall) {
        WallRect clipped = ToWallRect(rect);
        ClipToWallSize(clipped);
        rect = ToTvkRect(clipped);
    }
    auto group = std::make_shared<SubWndInfo>();
    group->rect = rect;
    group->kind = 2; // two halves side by side: a move moves both
    for (int n = 0; n < 2; ++n) {
        WndCreateParmInner &half = out.emplace_back(param);
        // The record's copy keeps only the engine's fields: the request's
        // desktop layer, text overlay and polling list go with each half too.
        static_cast<CREATE_WND_PARAM &>(half) = param;
        half.block = param.block;
        half.textPairs = param.textPairs;
        // An id the request asked for names the first half; the second gets
        // an id of its own (one id twice would fail the whole window).
        if (n == 1)
            half.handle = -1;
        half.subWndInfo = group;
        half.rect = rect;
        half.rect.left = rect.left + n * static_cast<int32_t>(rect.width / 2);
        half.rect.width = rect.width / 2;
        WND_SPATH_NODE &first = half.spathroad.front();
        WND_SPATH_ROUTE channel;
        const int code = codes[n];
        channel.oid = shared::DecimalText16(code >> 8) + L"-" + shared::DecimalText16(code & 0xFF) + L"|" + ownProcessor;
        channel.type = RT_PROCDISTRIBUTOR;
        channel.inport = static_cast<uint32_t>(code);
        channel.inportoutput = kProcessorKvm4K;
        first.routing.push_back(channel);
        if (first.src.channel != 0xFFFFFFFFu)
            first.src.channel = 0xFFFFFFFFu;
    }
    return true;
}

void CWall::SplitKvmWnds(std::list<WndCreateParmInner> &params)
{
    std::map<std::wstring, TVK_RESOURCE_PTR> cache;
    std::shared_lock wallLock(m_lock);
    for (auto it = params.begin(); it != params.end();) {
        std::list<WndCreateParmInner> halves;
        if (!SplitKvmWnd(cache, *it, halves, true)) {
            ++it;
            continue;
        }
        params.splice(it, halves);
        it = params.erase(it);
    }
}

int CWall::KvmReplaceKind(std::map<std::wstring, TVK_RESOURCE_PTR> &cache, INNER_REPLACED_WND_PARAM &param)
{
    WndPtr wnd = m_wndMgr.FindWnd(static_cast<uint32_t>(param.handle));
    bool found = false;
    if (!param.spathroad.empty() && param.spathroad.front().src.type == RT_SIGNAL) {
        ResolveKvmSource(cache, param.spathroad, Resources());
        const std::wstring &id = param.spathroad.front().src.oid;
        for (const auto &[key, dev] : processorDevices) {
            auto proc = dev ? dev->Processor() : nullptr;
            if (!proc)
                continue;
            for (const auto &input : proc->inport) {
                if (!input.support.count(kProcessorKvm4K))
                    continue;
                for (const auto &h : input.headwater)
                    found = found || h.oid == id;
            }
        }
    }
    if (wnd && wnd->subWndInfo)
        return found ? 1 : 0;
    return found ? 3 : 2;
}

} // namespace qsv
