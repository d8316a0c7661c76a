// The window-agent registry, the window operations routed by signal type and
// the key-state provider.
//
// Locks: the registry lock is held only inside GetWndAgentStorage and
// EnumWndAgentStorages; agent calls run under their storage's agentLock held
// shared. std::shared_mutex lets a nested shared hold pass a waiting writer
// on this system, so an agent that routes another operation from inside one
// of its own never waits on itself.
#include <QCL_PlexaExplorerHelper/KeyState.h>
#include <QCL_PlexaExplorerHelper/WindowAgents.h>

#include <QCL_PlexaProtocolHelper/ResultCodes.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <mutex>
#include <utility>

namespace {

// --- Key states ----------------------------------------------------------------------
std::mutex g_keyLock;
KeyStateProvider g_keyProvider;

// --- Registry ------------------------------------------------------------------------
std::shared_mutex g_registryLock;
std::map<int, WndAgentStoragePtr> g_storages;

std::shared_mutex g_signalTypeLock;
TVK_RES_TYPE g_wallWndSignalType = 0;

// The signal type of a record with a road list; false without a road.
template <class T> bool SignalTypeOf(const T &item, int &type)
{
    if (item.spathroad.empty())
        return false;
    type = item.spathroad.front().src.type;
    return true;
}

// Calls fn(agent) under the storage's shared lock when an agent is there;
// 0 otherwise.
template <class Fn> std::uint64_t WithAgent(CTVKWndAgentStorage &storage, Fn &&fn)
{
    std::shared_lock<std::shared_mutex> hold(storage.agentLock);
    if (!storage.agent)
        return 0;
    return fn(*storage.agent);
}

// The answer of an operation split among the agents of several signal
// types. Any group's failure is the answer: a later group's success must not
// hide an earlier one's failure, which would then show no result window. The
// first failing group's code and end stamp are kept (the stamp is the key of
// that failure's details); with no failure, the last group's.
class GroupedAnswer {
public:
    explicit GroupedAnswer(std::wstring &end) : m_end(end) {}
    // Runs one group's call with an end stamp of its own.
    template <class Call> void Take(Call &&call)
    {
        std::wstring groupEnd;
        const std::uint64_t code = call(groupEnd);
        if (m_failed)
            return;
        m_code = code;
        if (!groupEnd.empty())
            m_end = groupEnd;
        m_failed = plexa::protocol::ResultStatus(code) != 0;
    }
    std::uint64_t Code() const { return m_code; }

private:
    std::wstring &m_end;
    std::uint64_t m_code = 0;
    bool m_failed = false;
};

// Groups the items with a road by signal type (ascending), keeping list order
// inside a group, and runs fn(agent, group, end) per type; every group's
// results are appended to the caller's lists. The answer is GroupedAnswer's.
template <class T, class Fn> std::uint64_t RouteGrouped(const std::list<T> &items, std::wstring &end, Fn &&fn)
{
    std::map<int, std::list<T>> groups;
    for (const T &item : items) {
        int type = 0;
        if (SignalTypeOf(item, type))
            groups[type].push_back(item);
    }
    GroupedAnswer answer(end);
    for (const auto &[type, group] : groups)
        answer.Take([&, type = type, &group = group](std::wstring &groupEnd) {
            return WithAgent(*GetWndAgentStorage(type),
                             [&](ITVKWndAgent &agent) { return fn(agent, group, groupEnd); });
        });
    return answer.Code();
}

// The handles of the windows with a road, by signal type.
std::map<int, std::set<unsigned>> HandlesByType(const std::list<TVK_WINDOW> &windows)
{
    std::map<int, std::set<unsigned>> groups;
    for (const TVK_WINDOW &w : windows) {
        int type = 0;
        if (SignalTypeOf(w, type))
            groups[type].insert(w.handle);
    }
    return groups;
}

constexpr std::uint64_t kCloseAllRefused = plexa::protocol::MakeResult(0x10001, 0x4006);

} // namespace

// --- Key states ----------------------------------------------------------------------
void SetKeyStateProvider(KeyStateProvider provider)
{
    std::lock_guard<std::mutex> g(g_keyLock);
    g_keyProvider = std::move(provider);
}

short GetKeyState(int virtualKey)
{
    KeyStateProvider provider;
    {
        std::lock_guard<std::mutex> g(g_keyLock);
        provider = g_keyProvider;
    }
    return provider ? provider(virtualKey) : 0;
}

bool IsKeyDown(int virtualKey) { return (GetKeyState(virtualKey) & 0x8000) != 0; }

// --- Agents and storages -------------------------------------------------------------
ITVKWndAgent::~ITVKWndAgent() = default;

std::uint64_t CTVKWndAgentStorage::GetWndSPathRoad(const std::wstring &wallId, unsigned handle,
                                                   std::list<SPATH_ROAD> &roads)
{
    return WithAgent(*this, [&](ITVKWndAgent &a) { return a.GetWndSPathRoad(wallId, handle, roads); });
}

std::uint64_t CTVKWndAgentStorage::SetWndPolling(const std::wstring &wallId, const std::set<unsigned> &handles,
                                                 std::list<WndOpResult> &results, std::wstring &end, bool pause)
{
    return WithAgent(*this, [&](ITVKWndAgent &a) {
        std::list<SET_WND_POLLING_PARAM> params;
        for (unsigned h : handles) {
            SET_WND_POLLING_PARAM p;
            p.handle = std::int32_t(h);
            p.enablePause = pause;
            p.pollingStop = false;
            params.push_back(std::move(p));
        }
        return a.SetWndPolling(wallId, params, results, end);
    });
}

WndAgentStoragePtr GetWndAgentStorage(int signalType)
{
    {
        std::shared_lock<std::shared_mutex> read(g_registryLock);
        if (auto it = g_storages.find(signalType); it != g_storages.end())
            return it->second;
    }
    auto made = std::make_shared<CTVKWndAgentStorage>(signalType);
    std::unique_lock<std::shared_mutex> write(g_registryLock);
    // Another thread may have entered one meanwhile: that one stays.
    return g_storages.try_emplace(signalType, std::move(made)).first->second;
}

void EnumWndAgentStorages(std::list<WndAgentStoragePtr> &out)
{
    std::shared_lock<std::shared_mutex> read(g_registryLock);
    for (const auto &entry : g_storages)
        out.push_back(entry.second);
}

bool RegisterITVKWndAgent(ITVKWndAgent *agent)
{
    if (!agent)
        return false;
    const WndAgentStoragePtr storage = GetWndAgentStorage(agent->GetSignalType());
    std::unique_lock<std::shared_mutex> write(storage->agentLock);
    if (storage->agent)
        return false;
    storage->agent = agent;
    return true;
}

void UnRegisterITVKWndAgent(ITVKWndAgent *agent)
{
    if (!agent)
        return;
    const WndAgentStoragePtr storage = GetWndAgentStorage(agent->GetSignalType());
    std::unique_lock<std::shared_mutex> write(storage->agentLock);
    storage->agent = nullptr;
}

void SetWallWndSignalType(TVK_RES_TYPE type)
{
    std::unique_lock<std::shared_mutex> write(g_signalTypeLock);
    g_wallWndSignalType = type;
}

TVK_RES_TYPE GetWallWndSignalType()
{
    std::shared_lock<std::shared_mutex> read(g_signalTypeLock);
    return g_wallWndSignalType;
}

// --- Routed window operations --------------------------------------------------------
std::uint64_t CreateMultiWallWndFromHelper(TVK_RES_TYPE type, const std::wstring &wallId, const TVK_RECT &rect,
                                           WINDOW_TYPE windowType, unsigned style, unsigned desktopMode,
                                           std::list<WALL_WND_OPRESULT<WndOpresultIndex>> &results, std::wstring &end)
{
    return WithAgent(*GetWndAgentStorage(type), [&](ITVKWndAgent &a) {
        return a.CreateMultiWnd(wallId, rect, windowType, style, desktopMode, results, end);
    });
}

std::uint64_t OpenMultiWallWndFromHelper(const std::wstring &wallId, const std::list<CREATE_WND_PARAM> &params,
                                         std::list<WALL_WND_OPRESULT<WndOpresultIndex>> &results, std::wstring &end)
{
    return RouteGrouped(params, end, [&](ITVKWndAgent &a, const std::list<CREATE_WND_PARAM> &group, std::wstring &groupEnd) {
        return a.OpenMultiWallWnd(wallId, group, results, groupEnd);
    });
}

std::uint64_t MoveMultiWallWndFromHelper(const std::wstring &wallId, const std::list<MOVE_WND_PARAM> &params,
                                         std::list<WndOpResult> &results, std::wstring &end)
{
    return RouteGrouped(params, end, [&](ITVKWndAgent &a, const std::list<MOVE_WND_PARAM> &group, std::wstring &groupEnd) {
        return a.MoveMultiWallWnd(wallId, group, results, groupEnd);
    });
}

std::uint64_t ReplaceMultiWallWndFromHelper(const std::wstring &wallId, const std::list<REPLACED_WND_PARAM> &params,
                                            std::list<WndOpResult> &results, std::wstring &end)
{
    return RouteGrouped(params, end, [&](ITVKWndAgent &a, const std::list<REPLACED_WND_PARAM> &group, std::wstring &groupEnd) {
        return a.ReplaceMultiWallWnd(wallId, group, results, groupEnd);
    });
}

std::uint64_t CloseMultiWallWndFromHelper(const std::wstring &wallId, const std::list<TVK_WINDOW> &windows,
                                          unsigned desktopMode, std::map<unsigned, unsigned long long> &results,
                                          std::wstring &end)
{
    const bool force = IsKeyDown(VK_CONTROL);
    // Signal-polling windows close with the polling itself, never here.
    auto closes = [](ITVKWndAgent &a) { return a.GetSignalType() != RT_SIGNALPOLL; };

    if (!windows.empty()) {
        GroupedAnswer answer(end);
        for (const auto &[type, handles] : HandlesByType(windows))
            answer.Take([&, type = type, &handles = handles](std::wstring &groupEnd) {
                return WithAgent(*GetWndAgentStorage(type), [&](ITVKWndAgent &a) -> std::uint64_t {
                    return closes(a) ? a.CloseMultiWallWnd(wallId, handles, desktopMode, results, groupEnd, force) : 0;
                });
            });
        return answer.Code();
    }

    std::list<WndAgentStoragePtr> storages;
    EnumWndAgentStorages(storages);
    std::uint64_t code = 0;
    for (const WndAgentStoragePtr &s : storages)
        WithAgent(*s, [&](ITVKWndAgent &a) -> std::uint64_t {
            if (closes(a) && a.CloseMultiWallWnd(wallId, {}, desktopMode, results, end, force) == kCloseAllRefused)
                code = kCloseAllRefused;
            return 0;
        });
    for (const auto &entry : results)
        if (std::uint32_t(entry.second) != 0)
            return plexa::protocol::MakeResult(0, 1);
    return code;
}

std::uint64_t SetMultiWallWndPollingFromHelper(const std::wstring &wallId, const std::list<TVK_WINDOW> &windows,
                                               std::list<WndOpResult> &results, std::wstring &end, bool pause,
                                               bool allAgents)
{
    if (!windows.empty()) {
        GroupedAnswer answer(end);
        for (const auto &[type, handles] : HandlesByType(windows))
            answer.Take([&, type = type, &handles = handles](std::wstring &groupEnd) {
                return GetWndAgentStorage(type)->SetWndPolling(wallId, handles, results, groupEnd, pause);
            });
        return answer.Code();
    }
    if (allAgents) {
        std::list<WndAgentStoragePtr> storages;
        EnumWndAgentStorages(storages);
        for (const WndAgentStoragePtr &s : storages)
            s->SetWndPolling(wallId, {}, results, end, pause);
    }
    return 0;
}

std::uint64_t SetWndStyleOptionFromHelper(const std::wstring &wallId, std::list<TVK_WINDOW *> windows,
                                          const std::wstring &keyword)
{
    std::map<int, std::list<TVK_WINDOW *>> groups;
    for (TVK_WINDOW *w : windows) {
        int type = 0;
        if (w && SignalTypeOf(*w, type))
            groups[type].push_back(w);
    }
    for (const auto &[type, group] : groups)
        WithAgent(*GetWndAgentStorage(type), [&, &group = group](ITVKWndAgent &a) -> std::uint64_t {
            for (TVK_WINDOW *w : group)
                a.SetWndStyleOption(wallId, *w, keyword);
            return 0;
        });
    return 0;
}

std::uint64_t TopWndFromHelper(const std::wstring &wallId, const TVK_WINDOW *window, std::wstring &end)
{
    int type = 0;
    if (!window || !SignalTypeOf(*window, type))
        return 0;
    return WithAgent(*GetWndAgentStorage(type),
                     [&](ITVKWndAgent &a) { return a.TopWallWnd(wallId, window->handle, window->style, end); });
}

std::uint64_t GetWndSPathRoadFromHelper(const std::wstring &wallId, TVK_RES_TYPE type, unsigned handle,
                                        std::list<SPATH_ROAD> &roads)
{
    return GetWndAgentStorage(type)->GetWndSPathRoad(wallId, handle, roads);
}

std::uint64_t EnumWallWndFromHelper(const std::wstring &wallId, std::list<std::shared_ptr<TVK_WINDOW>> &windows,
                                    unsigned desktopMode)
{
    std::list<WndAgentStoragePtr> storages;
    EnumWndAgentStorages(storages);
    std::set<unsigned> seen;
    for (const auto &w : windows)
        if (w)
            seen.insert(w->handle);
    for (const WndAgentStoragePtr &s : storages)
        WithAgent(*s, [&](ITVKWndAgent &a) -> std::uint64_t {
            std::list<std::shared_ptr<TVK_WINDOW>> found;
            a.EnumWallWnd(wallId, found, desktopMode);
            for (auto &w : found)
                if (w && seen.insert(w->handle).second)
                    windows.push_back(std::move(w));
            return 0;
        });
    return 0;
}

// Called before every device-channel write; the client's windows have no
// transparency to change, so there is nothing to do.
std::uint64_t ChangeTransparent() { return 0; }
