// The base class of the plug-ins' window agents: every wall-window operation
// as a request of the client window API (3000 ms), and the creation of
// windows for a set of resources, one per resource in a grid over the target
// rectangle or one window with a road per resource.
//
// Keys held at the moment of a call (see KeyState.h) change it: Ctrl or
// Shift with F3 or R asks for playback roads of video-platform channels, F2
// or Q marks the windows, Alt, NumPad1 or A combines the selection into one
// window.
#pragma once

#include <QCL_PlexaExplorerHelper/WindowAgents.h>

#include <platform/export.h>

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

typedef std::int32_t SIGNAL_OUTPUT;

class PLEXA_API CITVKWndDefaultAgent : public ITVKWndAgent {
public:
    explicit CITVKWndDefaultAgent(TVK_RES_TYPE type) : signalType(type) {}
    CITVKWndDefaultAgent(const CITVKWndDefaultAgent &) = default;
    CITVKWndDefaultAgent &operator=(const CITVKWndDefaultAgent &) = default;
    ~CITVKWndDefaultAgent() override;

    std::uint64_t SetWndPolling(const std::wstring &wallId, const std::list<SET_WND_POLLING_PARAM> &params,
                                std::list<WndOpResult> &results, std::wstring &end) override;
    std::uint64_t CreateMultiWnd(const std::wstring &wallId, const TVK_RECT &rect, WINDOW_TYPE type, unsigned style,
                                 unsigned desktopMode, std::list<WALL_WND_OPRESULT<WndOpresultIndex>> &results,
                                 std::wstring &end) override;
    std::uint64_t CreateMultiWnd(const std::wstring &wallId, const TVK_RECT &rect, WINDOW_TYPE type, unsigned style,
                                 unsigned desktopMode, bool oneWindowPerResource,
                                 const std::list<std::shared_ptr<TVK_RESOURCE>> &resources,
                                 std::list<WALL_WND_OPRESULT<WndOpresultIndex>> &results, std::wstring &end) override;
    std::uint64_t GetWndSPathRoad(const std::wstring &wallId, unsigned handle, std::list<SPATH_ROAD> &roads) override;
    std::uint64_t SetWndStyleOption(const std::wstring &wallId, const TVK_WINDOW &window,
                                    const std::wstring &keyword) override;
    std::uint64_t TopWallWnd(const std::wstring &wallId, unsigned handle, unsigned style,
                             std::wstring &end) override;
    std::uint64_t MoveMultiWallWnd(const std::wstring &wallId, const std::list<MOVE_WND_PARAM> &params,
                                   std::list<WndOpResult> &results, std::wstring &end) override;
    std::uint64_t ReplaceMultiWallWnd(const std::wstring &wallId, const std::list<REPLACED_WND_PARAM> &params,
                                      std::list<WndOpResult> &results, std::wstring &end) override;
    std::uint64_t CloseMultiWallWnd(const std::wstring &wallId, const std::set<unsigned> &handles, unsigned desktopMode,
                                    std::map<unsigned, unsigned long long> &results, std::wstring &end,
                                    bool force) override;
    std::uint64_t OpenMultiWallWnd(const std::wstring &wallId, const std::list<CREATE_WND_PARAM> &params,
                                   std::list<WALL_WND_OPRESULT<WndOpresultIndex>> &results, std::wstring &end) override;
    std::uint64_t EnumWallWnd(const std::wstring &wallId, std::list<std::shared_ptr<TVK_WINDOW>> &windows,
                              unsigned desktopMode) override;
    TVK_RES_TYPE GetSignalType() const override { return signalType; }

    // The bound of every request above for every agent, 0 for the designed
    // 3000 ms: end-to-end tests on a loaded machine, where the master may
    // answer later than that, set a longer one (any thread; takes effect at
    // the next request).
    static void SetRequestTimeoutForTest(unsigned timeoutMs);

    // The signal output of the resource's window and, where the resource needs
    // one, its window type (left unchanged otherwise). resource may be null or
    // a bare record with only oid and type.
    virtual void GetWndTypeOfResource(const TVK_RESOURCE *resource, WINDOW_TYPE *type, SIGNAL_OUTPUT *output) = 0;
    virtual void GetSelectedResources(std::list<std::shared_ptr<TVK_RESOURCE>> &out) = 0;

protected:
    void ResetWndType(const std::wstring &id, TVK_RES_TYPE type, WINDOW_TYPE &windowType, SIGNAL_OUTPUT &output);

    TVK_RES_TYPE signalType = 0;

private:
    std::uint64_t Create(const std::wstring &wallId, const TVK_RECT &rect, WINDOW_TYPE type, unsigned style,
                         unsigned desktopMode, bool grid, bool selected, bool playback, bool mark,
                         const std::list<std::shared_ptr<TVK_RESOURCE>> &resources,
                         std::list<WALL_WND_OPRESULT<WndOpresultIndex>> &results, std::wstring &end);
};

// Style keywords: "WinImageShow" (0x1), "WinImageActive" (0x20), "WinLock"
// (0x40) set bits; "WinImageHide", "WinImageStop", "WinUnock" clear them.
// False for another keyword (style unchanged).
PLEXA_API bool ApplyWndStyleKeyword(const std::wstring &keyword, unsigned &style);

// One road per resource (sources as the agent builds them, playback by the
// keys held) to dest when given. False for no resources.
PLEXA_EXTERN_C bool GenNWndRoad(const std::vector<std::shared_ptr<TVK_RESOURCE>> &resources, const TVK_RESOURCE *dest,
                                std::list<SPATH_ROAD> &roads);

// The client program's export that asks the operator for a playback range
// (seconds since 1970).
using GetBeginEndTimeFn = void (*)(const std::wstring &id, const std::wstring &name, std::int64_t *t1,
                                   std::int64_t *t2);
