// Window operation checks and small rules (see wnd_checks.h).
#include "wnd_checks.h"
#include "wall_codes_p.h"

#include "text_p.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <QSV_ResourceMgr/ResourceMgr.h>

#include <QSV_DeviceControl/DeviceController.h>

#include <atomic>

namespace qsv {

namespace {

// {0x1005, a processor driver's category}: the device is off line.
bool IsOfflineAnswer(uint64_t code) { return (code & 0xFFFFFFFFu) == kDeviceOffline && ((code >> 48) & 0xFFFFu) == 2; }

// Drops the upper 32 bits, so the category in bits 48 to 63 plays no part: 0x0002000000001005
// gives 0x1005. Where the category matters, the whole 64-bit status has to be compared.
uint32_t StatusOf(uint64_t code) { return static_cast<uint32_t>(code & 0xFFFFFFFFu); }

// Constant-initialised, so a reader installed before main is never undone.
std::atomic<OfflineOpenReader> g_offlineOpenReader{nullptr};

} // namespace

void InstallOfflineOpenReader(OfflineOpenReader reader) { g_offlineOpenReader.store(reader); }

bool IsWndOpSuccess(WndOpResultTree &tree, bool allowOffline, bool offlineOpen)
{
    // A root status other than 0 settles the result without a look at the children. Status 1
    // passes for a child further down but not here.
    if (StatusOf(tree.status) != 0)
        return offlineOpen && IsOfflineAnswer(tree.status);
    for (const auto &child : tree.statustree) {
        const uint32_t s = StatusOf(child.status);
        // A device without a release command kept its switch: recorded, no
        // failure of the window's operation.
        if (s == 0 || s == 1 || child.status == devctl::kNoReleaseCommand)
            continue;
        // An off-line device is let pass; the entries after it are read
        // still, so a later failure is not hidden behind it.
        if (allowOffline && offlineOpen && IsOfflineAnswer(child.status))
            continue;
        // The whole child status, category included, replaces the root's 0, so the caller finds
        // the first real failure in the root. Offline children that were let pass leave the root
        // untouched.
        tree.status = child.status;
        return false;
    }
    return true;
}

bool IsOfflineOpenOn()
{
    // Loaded once, so that the null test and the call use the same pointer even if a reader is
    // installed in between.
    const OfflineOpenReader reader = g_offlineOpenReader.load();
    return reader && reader();
}

bool IsWndOpSuccess(WndOpResultTree &tree, bool allowOffline)
{
    return IsWndOpSuccess(tree, allowOffline, IsOfflineOpenOn());
}

// Only `id` is cut down to its device part; `deviceId` must already be one, since text that still
// holds a '|' can match nothing.
bool IsDeviceIdOf(const std::wstring &id, const std::wstring &deviceId)
{
    return EqualsNoCase(GetTavekDevID(id), deviceId);
}

bool IsNoxaVaskFamily(const std::wstring &model)
{
    const wchar_t *m = model.c_str();
    return __StrIStrW(m, L"Moravik Noxa1") || __StrIStrW(m, L"Moravik Vask") || __StrIStrW(m, L"Moravik Noxa3") ||
           IsDYRK3000(m) || IsNoxa5000(m);
}

bool RoadCarriesDpIntoProcessor(const std::list<WND_SPATH_NODE> &road)
{
    if (road.empty())
        return false;
    const auto &first = road.front();
    if (first.dest.channeloutput == 8 || first.dest.channeloutput == 9)
        return true;
    // The port numbers count only on processor hops; 8 or 9 on another type of hop is passed over.
    for (const auto &hop : first.routing)
        if (hop.type == RT_PROCESSOR && (hop.inportoutput == 8 || hop.inportoutput == 9))
            return true;
    return false;
}

bool WndRoadUsesDevice(const TVK_BASE_WINDOW &wnd, const std::wstring &deviceId)
{
    for (const auto &node : wnd.spathroad) {
        if (IsDeviceIdOf(node.dest.oid, deviceId))
            return true;
        // Hops of every type count here, whereas TakeWndsOfDevice looks at two types only.
        for (const auto &hop : node.routing)
            if (IsDeviceIdOf(hop.oid, deviceId))
                return true;
    }
    return false;
}

namespace {
// Asks the resource manager only for an id the cache lacks. A failed lookup is not stored, so the
// next call asks again; a record of another type gives null through the cast.
std::shared_ptr<MDEVICE_RESOURCE> CachedMDevice(ResourceCache &cache, const std::wstring &id)
{
    TVK_RESOURCE_PTR record;
    if (auto it = cache.find(id); it != cache.end())
        record = it->second;
    else if ((record = CTVKResourceMgr::GetInstance().FindResource(RT_MDEVICE, id)))
        cache[id] = record;
    return std::dynamic_pointer_cast<MDEVICE_RESOURCE>(record);
}
bool CarriesAudio(const std::set<int32_t> &outputs) { return outputs.count(19) || outputs.count(37); }
} // namespace

bool IsAudioMDevice(ResourceCache &cache, const std::wstring &deviceId)
{
    auto md = CachedMDevice(cache, deviceId);
    if (!md)
        return false;
    if (md->output == 19 || md->output == 37)
        return true;
    for (const auto &p : md->inport)
        if (CarriesAudio(p.support))
            return true;
    return false;
}

bool IsAudioMDevicePort(ResourceCache &cache, const std::wstring &deviceId, uint32_t port)
{
    auto md = CachedMDevice(cache, deviceId);
    if (!md)
        return false;
    // The first input port with this number decides, and an unknown number gives false. The
    // device's own output type, which is enough for IsAudioMDevice, is not consulted.
    for (const auto &p : md->inport)
        if (p.logicno == port)
            return CarriesAudio(p.support);
    return false;
}

void TakeWndsOfDevice(CWallWndMgr &windows, const std::wstring &deviceId, const std::wstring &hopDeviceId,
                      const std::function<void(const WndPtr &)> &taken)
{
    constexpr int32_t kRtCubeInterface = 61442;
    // Handles are gathered first and the windows removed afterwards, because removing one during
    // the walk would change the list being walked.
    std::list<uint32_t> handles;
    for (const auto &w : windows.Windows())
        for (const auto &node : w->spathroad) {
            bool hit = IsDeviceIdOf(node.dest.oid, deviceId);
            for (const auto &hop : node.routing)
                hit = hit || ((hop.type == kRtCubeInterface || hop.type == RT_PROCESSOR) &&
                              IsDeviceIdOf(hop.oid, hopDeviceId));
            if (hit) {
                handles.push_back(w->handle);
                // One hit is enough; going on could note the same handle twice for a road with
                // several matching nodes.
                break;
            }
        }
    for (uint32_t handle : handles)
        if (WndPtr w = windows.RemoveWnd(handle)) {
            if (taken)
                taken(w);
        }
}

std::wstring NormalizeCountText(const std::wstring &text)
{
    if (text.empty() || text == L"0")
        return L"1";
    size_t i = 0;
    if (text[0] == L'+' || text[0] == L'-')
        i = 1;
    // A sign needs at least one digit after it: "+" and "2a" become "1", while "+5" and "-3" come
    // back unchanged, sign included.
    if (i == text.size() || text.find_first_not_of(L"0123456789", i) != std::wstring::npos)
        return L"1";
    return text;
}

} // namespace qsv

namespace qsv {

bool CanOperateRect(const INNER_ONLINE_USER_RESOURCE &user, const std::wstring &wallId, const TVK_RECT &rect)
{
    if (wallId.empty())
        return true;
    if (user.walloption == 2)
        return false;
    if (user.walloption != 1)
        return true;
    if (user.wallAreas.empty())
        return true;
    auto it = user.wallAreas.find(wallId);
    if (it == user.wallAreas.end())
        return false;
    if (it->second.empty())
        return true;
    // Sums are taken in 64 bits so that a large offset plus width cannot wrap. One area must hold
    // the whole rectangle, shared edges allowed: with areas spanning 0 to 1920 and 1920 to 3840, a
    // rectangle from 960 to 2880 is refused, although the two together cover it.
    const int64_t x = rect.left, y = rect.top;
    const int64_t right = x + int64_t(rect.width), bottom = y + int64_t(rect.height);
    for (const TVK_RECT &a : it->second) {
        if (a.left <= x && a.top <= y && int64_t(a.left) + int64_t(a.width) >= right &&
            int64_t(a.top) + int64_t(a.height) >= bottom)
            return true;
    }
    return false;
}

TVK_RECT DeviceAreaOnWall(const WALL_RESOURCE &wall, const std::wstring &deviceId)
{
    // Both indexes are inclusive, hence the + 1: columns 1 to 2 with a unit width of 1920 give
    // left 1920 and width 3840.
    auto cells = [&](TVK_POINT first, TVK_POINT last) {
        TVK_RECT r;
        r.left = static_cast<int32_t>(int64_t(first.x) * wall.unitwidth);
        r.top = static_cast<int32_t>(int64_t(first.y) * wall.unitheight);
        r.width = static_cast<uint32_t>(int64_t(last.x - first.x + 1) * wall.unitwidth);
        r.height = static_cast<uint32_t>(int64_t(last.y - first.y + 1) * wall.unitheight);
        return r;
    };
    if (!deviceId.empty()) {
        // Processors are tried before cubes. An entry whose end lies before its beginning is
        // skipped, as its negative size would turn into a huge unsigned one.
        for (const auto &p : wall.pro)
            if (EqualsNoCase(p.oid, deviceId) && p.endindex.x >= p.beginindex.x && p.endindex.y >= p.beginindex.y)
                return cells(p.beginindex, p.endindex);
        for (const auto &c : wall.lsp)
            if (EqualsNoCase(c.oid, deviceId))
                return cells(c.index, c.index);
    }
    TVK_RECT whole;
    whole.width = static_cast<uint32_t>(int64_t(wall.column) * wall.unitwidth);
    whole.height = static_cast<uint32_t>(int64_t(wall.row) * wall.unitheight);
    return whole;
}

bool CanOperateDevice(const INNER_ONLINE_USER_RESOURCE &user, const WALL_RESOURCE &wall, const std::wstring &deviceId)
{
    // A device found in neither list counts as the whole wall, so a user limited to areas of this
    // wall needs a single area that covers all of it.
    return CanOperateRect(user, wall.oid, DeviceAreaOnWall(wall, deviceId));
}

} // namespace qsv
