// Window agents: the registry through which wall-window operations of the
// wall view and the plug-ins reach the plug-in that knows the signal type.
//
// A window's signal type is the `src.type` of the first hop of its road; a
// window without a road has none and reaches no agent. Each `...FromHelper`
// export sorts its batch by signal type, hands every group to the agent of
// that type in ascending type order and returns the code of the last group
// visited (the highest type present; a type without agent counts as 0).
//
// A plug-in registers one agent per signal type from dllStartPlugin and
// unregisters it from dllStopPlugin; the plug-in keeps the agent alive while
// it is registered. Agent calls run under the storage's lock held shared,
// so registration waits for calls in flight. An agent must not register or
// unregister an agent of its own type from inside one of its operations.
// Any thread may call.
#pragma once

#include <QCL_PlexaProtocolHelper/WindowApi.h>

#include <platform/export.h>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <shared_mutex>
#include <string>

using SPATH_ROAD = WND_SPATH_NODE;
typedef std::int32_t WINDOW_TYPE;

// What a plug-in implements to open, move, replace and close the windows of
// its signal type. Results: the 64-bit codes of the requests it makes.
class PLEXA_API ITVKWndAgent {
public:
    ITVKWndAgent() = default;
    ITVKWndAgent(const ITVKWndAgent &) = default;
    ITVKWndAgent &operator=(const ITVKWndAgent &) = default;
    virtual ~ITVKWndAgent();

    virtual std::uint64_t SetWndPolling(const std::wstring &wallId, const std::list<SET_WND_POLLING_PARAM> &params,
                                        std::list<WndOpResult> &results, std::wstring &end) = 0;
    // Windows for the resources currently selected in the agent's plug-in.
    virtual std::uint64_t CreateMultiWnd(const std::wstring &wallId, const TVK_RECT &rect, WINDOW_TYPE type,
                                         unsigned style, unsigned desktopMode,
                                         std::list<WALL_WND_OPRESULT<WndOpresultIndex>> &results,
                                         std::wstring &end) = 0;
    // Windows for the given resources; oneWindowPerResource lays them out.
    virtual std::uint64_t CreateMultiWnd(const std::wstring &wallId, const TVK_RECT &rect, WINDOW_TYPE type,
                                         unsigned style, unsigned desktopMode, bool oneWindowPerResource,
                                         const std::list<std::shared_ptr<TVK_RESOURCE>> &resources,
                                         std::list<WALL_WND_OPRESULT<WndOpresultIndex>> &results,
                                         std::wstring &end) = 0;
    virtual std::uint64_t GetWndSPathRoad(const std::wstring &wallId, unsigned handle,
                                          std::list<SPATH_ROAD> &roads) = 0;
    virtual std::uint64_t SetWndStyleOption(const std::wstring &wallId, const TVK_WINDOW &window,
                                            const std::wstring &keyword) = 0;
    // `end`: the answer's end time, the key of its details (GetErrorInfoSTL).
    virtual std::uint64_t TopWallWnd(const std::wstring &wallId, unsigned handle, unsigned style,
                                     std::wstring &end) = 0;
    virtual std::uint64_t MoveMultiWallWnd(const std::wstring &wallId, const std::list<MOVE_WND_PARAM> &params,
                                           std::list<WndOpResult> &results, std::wstring &end) = 0;
    virtual std::uint64_t ReplaceMultiWallWnd(const std::wstring &wallId, const std::list<REPLACED_WND_PARAM> &params,
                                              std::list<WndOpResult> &results, std::wstring &end) = 0;
    virtual std::uint64_t CloseMultiWallWnd(const std::wstring &wallId, const std::set<unsigned> &handles,
                                            unsigned desktopMode, std::map<unsigned, unsigned long long> &results,
                                            std::wstring &end, bool force) = 0;
    virtual std::uint64_t OpenMultiWallWnd(const std::wstring &wallId, const std::list<CREATE_WND_PARAM> &params,
                                           std::list<WALL_WND_OPRESULT<WndOpresultIndex>> &results,
                                           std::wstring &end) = 0;
    virtual std::uint64_t EnumWallWnd(const std::wstring &wallId, std::list<std::shared_ptr<TVK_WINDOW>> &windows,
                                      unsigned desktopMode) = 0;
    virtual TVK_RES_TYPE GetSignalType() const = 0;
};

// The agent slot of one signal type. Storages live as long as the process
// (the registry never drops one); `agent` is null while no agent is there.
class PLEXA_API CTVKWndAgentStorage {
public:
    explicit CTVKWndAgentStorage(int type) : signalType(type) {}
    virtual ~CTVKWndAgentStorage() = default;

    // The agent's roads of one window; 0 without agent.
    virtual std::uint64_t GetWndSPathRoad(const std::wstring &wallId, unsigned handle, std::list<SPATH_ROAD> &roads);
    // One polling parameter per handle in ascending order (pause as given,
    // not stopped, no polling list) to the agent; 0 without agent.
    std::uint64_t SetWndPolling(const std::wstring &wallId, const std::set<unsigned> &handles,
                                std::list<WndOpResult> &results, std::wstring &end, bool pause);

    const int signalType;
    ITVKWndAgent *agent = nullptr;
    std::shared_mutex agentLock;
};

using WndAgentStoragePtr = std::shared_ptr<CTVKWndAgentStorage>;

// The storage of a type, created when missing. Never null.
PLEXA_API WndAgentStoragePtr GetWndAgentStorage(int signalType);
// Appends every storage in ascending signal type.
PLEXA_API void EnumWndAgentStorages(std::list<WndAgentStoragePtr> &out);

// False for null or when another agent holds the agent's type.
PLEXA_EXTERN_C bool RegisterITVKWndAgent(ITVKWndAgent *agent);
// Empties the slot of the agent's type, whichever agent held it.
PLEXA_EXTERN_C void UnRegisterITVKWndAgent(ITVKWndAgent *agent);

// The signal type of the current selection, which the wall view uses when the
// operator drops it onto a wall (0 at start).
PLEXA_EXTERN_C void SetWallWndSignalType(TVK_RES_TYPE type);
PLEXA_EXTERN_C TVK_RES_TYPE GetWallWndSignalType();

// --- Window operations routed by signal type --------------------------------------
// An operation over windows of several signal types goes to each type's
// agent in ascending type, every group's results appended to the caller's
// lists. Any group's failure is the answer: the first failing group's code,
// with its end stamp in `end` (the key of its details); with no failure, the
// last group's.
PLEXA_EXTERN_C std::uint64_t CreateMultiWallWndFromHelper(TVK_RES_TYPE type, const std::wstring &wallId,
                                                          const TVK_RECT &rect, WINDOW_TYPE windowType, unsigned style,
                                                          unsigned desktopMode,
                                                          std::list<WALL_WND_OPRESULT<WndOpresultIndex>> &results,
                                                          std::wstring &end);
PLEXA_EXTERN_C std::uint64_t OpenMultiWallWndFromHelper(const std::wstring &wallId,
                                                        const std::list<CREATE_WND_PARAM> &params,
                                                        std::list<WALL_WND_OPRESULT<WndOpresultIndex>> &results,
                                                        std::wstring &end);
PLEXA_EXTERN_C std::uint64_t MoveMultiWallWndFromHelper(const std::wstring &wallId,
                                                        const std::list<MOVE_WND_PARAM> &params,
                                                        std::list<WndOpResult> &results, std::wstring &end);
PLEXA_EXTERN_C std::uint64_t ReplaceMultiWallWndFromHelper(const std::wstring &wallId,
                                                           const std::list<REPLACED_WND_PARAM> &params,
                                                           std::list<WndOpResult> &results, std::wstring &end);
// An empty window list closes every window of every agent but the
// signal-polling one: the result is (0x10001, 0x4006) when an agent answered
// exactly that, and (0, 1) when any entry of results holds a non-zero status.
// The Ctrl key held down at entry forces the close.
PLEXA_EXTERN_C std::uint64_t CloseMultiWallWndFromHelper(const std::wstring &wallId,
                                                         const std::list<TVK_WINDOW> &windows, unsigned desktopMode,
                                                         std::map<unsigned, unsigned long long> &results,
                                                         std::wstring &end);
// An empty window list reaches every agent (with no windows) only when
// allAgents is set, and then answers 0.
PLEXA_EXTERN_C std::uint64_t SetMultiWallWndPollingFromHelper(const std::wstring &wallId,
                                                              const std::list<TVK_WINDOW> &windows,
                                                              std::list<WndOpResult> &results, std::wstring &end,
                                                              bool pause, bool allAgents);
// Always 0.
PLEXA_EXTERN_C std::uint64_t SetWndStyleOptionFromHelper(const std::wstring &wallId, std::list<TVK_WINDOW *> windows,
                                                         const std::wstring &keyword);
// 0 (and `end` untouched) for no window or one of no signal type.
PLEXA_EXTERN_C std::uint64_t TopWndFromHelper(const std::wstring &wallId, const TVK_WINDOW *window,
                                              std::wstring &end);
PLEXA_EXTERN_C std::uint64_t GetWndSPathRoadFromHelper(const std::wstring &wallId, TVK_RES_TYPE type, unsigned handle,
                                                       std::list<SPATH_ROAD> &roads);
// Every agent's windows appended, a handle already in the list skipped.
// Always 0.
PLEXA_EXTERN_C std::uint64_t EnumWallWndFromHelper(const std::wstring &wallId,
                                                   std::list<std::shared_ptr<TVK_WINDOW>> &windows,
                                                   unsigned desktopMode);
PLEXA_EXTERN_C std::uint64_t ChangeTransparent();
