// The default window agent: window operations as requests of the client
// window API, window creation for a set of resources, road sources with the
// playback form of video-platform channels, and the style keywords.
#include <QCL_PlexaExplorerHelper/DefaultWndAgent.h>

#include <QCL_PlexaExplorerHelper/HostBridges.h>
#include <QCL_PlexaExplorerHelper/KeyState.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>

#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <plexa_os/Uuid.h>

#include <atomic>
#include <map>

namespace {

constexpr unsigned kDesignedTimeoutMs = 3000;
std::atomic<unsigned> agentTimeoutMs{kDesignedTimeoutMs};

// Virtual-key codes of the keys read here.
enum : int { kF2 = 0x71, kF3 = 0x72, kKeyA = 0x41, kKeyQ = 0x51, kKeyR = 0x52, kNumPad1 = 0x61 };

bool PlaybackKeys() { return (IsKeyDown(VK_CONTROL) || IsKeyDown(VK_SHIFT)) && (IsKeyDown(kF3) || IsKeyDown(kKeyR)); }
bool MarkKeys() { return IsKeyDown(kF2) || IsKeyDown(kKeyQ); }
bool CombineKeys() { return IsKeyDown(VK_MENU) || IsKeyDown(kNumPad1) || IsKeyDown(kKeyA); }

bool IsPlatformChannel(const std::wstring &id) { return id.rfind(L"ZORQ.", 0) == 0; }

std::wstring PlaybackSuffix(std::int64_t t1, std::int64_t t2)
{
    return L"~" + plexa::os::GuidToWString(plexa::os::GenerateGuid()) + L"\u2237" + std::to_wstring(t1) + L"\u2237" +
           std::to_wstring(t2);
}

// The source end of a road for the resource.
void FillRoadSource(const TVK_RESOURCE &resource, bool playback, std::int64_t &t1, std::int64_t &t2,
                    WND_SPATH_PORT &port)
{
    if (resource.type == RT_SIGNALPOLL) {
        std::shared_ptr<TVK_RESOURCE> found;
        FindLocalResourceDetailByID(RT_SIGNALPOLL, resource.oid, found);
        const auto poll = std::dynamic_pointer_cast<SIGNALPOLL_RESOURCE>(found);
        if (!poll || poll->items.empty())
            return;
        port.oid = poll->items.front().signalId;
        port.type = RT_SIGNAL;
        if (playback && IsPlatformChannel(port.oid))
            port.oid += PlaybackSuffix(t1, t2);
        return;
    }
    port.type = resource.type;
    port.oid = resource.oid;
    if (!playback || resource.type != RT_SIGNAL || !IsPlatformChannel(resource.oid))
        return;
    if (t1 == 0 || t2 == 0)
        GetPlayBackTime(resource.oid, L"", &t1, &t2);
    port.oid += PlaybackSuffix(t1, t2);
}

} // namespace

void CITVKWndDefaultAgent::SetRequestTimeoutForTest(unsigned timeoutMs)
{
    agentTimeoutMs = timeoutMs ? timeoutMs : kDesignedTimeoutMs;
}

bool ApplyWndStyleKeyword(const std::wstring &keyword, unsigned &style)
{
    static const std::map<std::wstring, unsigned> set = {
        {L"WinImageShow", 0x1}, {L"WinImageActive", 0x20}, {L"WinLock", 0x40}};
    static const std::map<std::wstring, unsigned> clear = {
        {L"WinImageHide", 0x1}, {L"WinImageStop", 0x20}, {L"WinUnock", 0x40}};
    if (auto it = set.find(keyword); it != set.end()) {
        style |= it->second;
        return true;
    }
    if (auto it = clear.find(keyword); it != clear.end()) {
        style &= ~it->second;
        return true;
    }
    return false;
}

CITVKWndDefaultAgent::~CITVKWndDefaultAgent() = default;

void CITVKWndDefaultAgent::ResetWndType(const std::wstring &id, TVK_RES_TYPE type, WINDOW_TYPE &windowType,
                                        SIGNAL_OUTPUT &output)
{
    std::shared_ptr<TVK_RESOURCE> found;
    FindLocalResourceByID(type, id, found);
    GetWndTypeOfResource(found.get(), &windowType, &output);
}

std::uint64_t CITVKWndDefaultAgent::SetWndPolling(const std::wstring &wallId,
                                                  const std::list<SET_WND_POLLING_PARAM> &params,
                                                  std::list<WndOpResult> &results, std::wstring &end)
{
    return SetMultiWndPollingSTL(wallId, params, results, end, agentTimeoutMs.load());
}

std::uint64_t CITVKWndDefaultAgent::CreateMultiWnd(const std::wstring &wallId, const TVK_RECT &rect, WINDOW_TYPE type,
                                                   unsigned style, unsigned desktopMode,
                                                   std::list<WALL_WND_OPRESULT<WndOpresultIndex>> &results,
                                                   std::wstring &end)
{
    std::list<std::shared_ptr<TVK_RESOURCE>> selected;
    GetSelectedResources(selected);
    return Create(wallId, rect, type, style, desktopMode, !CombineKeys(), true, PlaybackKeys(), MarkKeys(), selected,
                  results, end);
}

std::uint64_t CITVKWndDefaultAgent::CreateMultiWnd(const std::wstring &wallId, const TVK_RECT &rect, WINDOW_TYPE type,
                                                   unsigned style, unsigned desktopMode, bool oneWindowPerResource,
                                                   const std::list<std::shared_ptr<TVK_RESOURCE>> &resources,
                                                   std::list<WALL_WND_OPRESULT<WndOpresultIndex>> &results,
                                                   std::wstring &end)
{
    return Create(wallId, rect, type, style, desktopMode, oneWindowPerResource, false, false, false, resources, results,
                  end);
}

std::uint64_t CITVKWndDefaultAgent::Create(const std::wstring &wallId, const TVK_RECT &rect, WINDOW_TYPE type,
                                           unsigned style, unsigned desktopMode, bool grid, bool selected,
                                           bool playback, bool mark,
                                           const std::list<std::shared_ptr<TVK_RESOURCE>> &resources,
                                           std::list<WALL_WND_OPRESULT<WndOpresultIndex>> &results, std::wstring &end)
{
    if (resources.empty())
        return 0;
    int rows = 1, columns = 1;
    GetSquareRowCol(int(resources.size()), &rows, &columns);
    const std::uint32_t cellWidth = rect.width / std::uint32_t(columns), cellHeight = rect.height / std::uint32_t(rows);
    CREATE_WALL_WND_PARAM wall;
    wall.oid = wallId;
    std::int64_t t1 = 0, t2 = 0;

    auto newParam = [&](std::uint32_t index) -> CREATE_WND_PARAM & {
        CREATE_WND_PARAM &p = wall.window.emplace_back();
        p.index = index;
        p.style = style;
        p.type = type;
        p.WallDesktopmode = desktopMode;
        return p;
    };
    // Appends the resource's road to p and settles p's type and the output.
    auto addRoad = [&](CREATE_WND_PARAM &p, const TVK_RESOURCE &r) {
        SIGNAL_OUTPUT output = 0;
        GetWndTypeOfResource(&r, &p.type, &output);
        WND_SPATH_NODE &road = p.spathroad.emplace_back();
        FillRoadSource(r, playback, t1, t2, road.src);
        if (selected && r.type == RT_SIGNALPOLL) {
            WND_POLLING_INFO &info = p.pollingWndInfo.emplace_back();
            info.polingID = r.oid;
            // The window takes the type and output of the first polled signal.
            ResetWndType(road.src.oid, road.src.type, p.type, output);
        }
        road.src.channeloutput = output;
    };

    if (grid) {
        std::uint32_t i = 0;
        for (const auto &r : resources) {
            if (!r)
                continue;
            CREATE_WND_PARAM &p = newParam(i);
            p.enableMark = mark;
            addRoad(p, *r);
            p.rect.left = std::int32_t((i % std::uint32_t(columns)) * cellWidth) + rect.left;
            p.rect.top = std::int32_t((i / std::uint32_t(columns)) * cellHeight) + rect.top;
            p.rect.width = cellWidth;
            p.rect.height = cellHeight;
            ++i;
        }
    } else {
        CREATE_WND_PARAM &p = newParam(0);
        bool any = false;
        for (const auto &r : resources)
            if (r) {
                addRoad(p, *r);
                any = true;
            }
        p.rect = rect;
        if (!any)
            wall.window.clear();
    }
    if (wall.window.empty())
        return 0;
    return CreateMultiWndSTL({wall}, results, end, agentTimeoutMs.load());
}

std::uint64_t CITVKWndDefaultAgent::GetWndSPathRoad(const std::wstring &wallId, unsigned handle,
                                                    std::list<SPATH_ROAD> &roads)
{
    std::wstring end;
    return GetWndSPathRoadSTL(wallId, handle, roads, agentTimeoutMs.load(), end);
}

std::uint64_t CITVKWndDefaultAgent::SetWndStyleOption(const std::wstring &wallId, const TVK_WINDOW &window,
                                                      const std::wstring &keyword)
{
    unsigned style = window.style;
    ApplyWndStyleKeyword(keyword, style);
    DEVICE_OPTION_VALUE option;
    option.oid = keyword;
    option.value = std::to_wstring(style);
    return SetWindowOptionSTL(wallId, int(window.handle), option, 0);
}

std::uint64_t CITVKWndDefaultAgent::TopWallWnd(const std::wstring &wallId, unsigned handle, unsigned style,
                                               std::wstring &end)
{
    // As a style option (SetWndStyleOption), the window named in the list
    // so that the answer's end time comes back: a refused top's details
    // (which device, why) are read under it.
    ApplyWndStyleKeyword(L"WinImageSetTop", style);
    DEVICE_OPTION_VALUE option;
    option.oid = L"WinImageSetTop";
    option.value = std::to_wstring(style);
    return SetWindowOptionSTLEx(wallId, {int(handle)}, option, end, 0);
}

std::uint64_t CITVKWndDefaultAgent::MoveMultiWallWnd(const std::wstring &wallId,
                                                     const std::list<MOVE_WND_PARAM> &params,
                                                     std::list<WndOpResult> &results, std::wstring &end)
{
    std::list<MOVE_WND_PARAM> copies = params;
    for (auto &p : copies)
        p.spathroad.clear();
    return MoveMultiWndSTL(wallId, copies, results, end, agentTimeoutMs.load());
}

std::uint64_t CITVKWndDefaultAgent::ReplaceMultiWallWnd(const std::wstring &wallId,
                                                        const std::list<REPLACED_WND_PARAM> &params,
                                                        std::list<WndOpResult> &results, std::wstring &end)
{
    const bool mark = MarkKeys();
    std::list<REPLACED_WND_PARAM> copies = params;
    for (auto &p : copies) {
        p.enableMark = mark;
        if (p.spathroad.empty())
            continue;
        TVK_RESOURCE bare;
        bare.oid = p.spathroad.back().src.oid;
        bare.type = p.spathroad.back().src.type;
        SIGNAL_OUTPUT output = 0;
        GetWndTypeOfResource(&bare, &p.type, &output);
    }
    return ReplacedMultiWndSTL(wallId, copies, results, end, agentTimeoutMs.load());
}

std::uint64_t CITVKWndDefaultAgent::CloseMultiWallWnd(const std::wstring &wallId, const std::set<unsigned> &handles,
                                                      unsigned desktopMode,
                                                      std::map<unsigned, unsigned long long> &results,
                                                      std::wstring &end, bool force)
{
    std::map<std::uint32_t, std::uint64_t> out;
    const std::wstring noSubWindowType;
    const std::set<std::uint32_t> ids(handles.begin(), handles.end());
    const std::uint64_t code =
        CloseMultiWndSTL(wallId, ids, std::int32_t(desktopMode), out, end, agentTimeoutMs.load(), force, &noSubWindowType);
    for (const auto &[handle, status] : out)
        results[handle] = status;
    return code;
}

std::uint64_t CITVKWndDefaultAgent::OpenMultiWallWnd(const std::wstring &wallId,
                                                     const std::list<CREATE_WND_PARAM> &params,
                                                     std::list<WALL_WND_OPRESULT<WndOpresultIndex>> &results,
                                                     std::wstring &end)
{
    CREATE_WALL_WND_PARAM wall;
    wall.oid = wallId;
    wall.window = params;
    return CreateMultiWndSTL({wall}, results, end, agentTimeoutMs.load());
}

std::uint64_t CITVKWndDefaultAgent::EnumWallWnd(const std::wstring &wallId,
                                                std::list<std::shared_ptr<TVK_WINDOW>> &windows, unsigned desktopMode)
{
    return EnumWallWndSTLEx(wallId, std::int32_t(desktopMode), windows, agentTimeoutMs.load());
}

bool GenNWndRoad(const std::vector<std::shared_ptr<TVK_RESOURCE>> &resources, const TVK_RESOURCE *dest,
                 std::list<SPATH_ROAD> &roads)
{
    if (resources.empty())
        return false;
    const bool playback = PlaybackKeys();
    std::int64_t t1 = 0, t2 = 0;
    for (const auto &r : resources) {
        SPATH_ROAD &road = roads.emplace_back();
        if (r)
            FillRoadSource(*r, playback, t1, t2, road.src);
        road.src.channeloutput = 0;
        if (dest) {
            road.dest.type = dest->type;
            road.dest.oid = dest->oid;
        }
    }
    return true;
}
