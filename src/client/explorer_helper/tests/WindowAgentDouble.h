// A window agent for tests: registered for RT_SIGNAL, it answers the
// windows of each wall as the test sets them (copies, so the test's records
// stay its own) and does nothing else (every operation answers 0). A test
// may hold the enumeration back with `gate`; `enumerations` counts them.
// Derived agents record the operations they care about.
#pragma once

#include <QCL_PlexaExplorerHelper/WindowAgents.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <future>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace agent_double {

class WindowAgentDouble : public ITVKWndAgent {
public:
    std::uint64_t SetWndPolling(const std::wstring &, const std::list<SET_WND_POLLING_PARAM> &,
                                std::list<WndOpResult> &, std::wstring &) override
    {
        return 0;
    }
    std::uint64_t CreateMultiWnd(const std::wstring &, const TVK_RECT &, WINDOW_TYPE, unsigned, unsigned,
                                 std::list<WALL_WND_OPRESULT<WndOpresultIndex>> &, std::wstring &) override
    {
        return 0;
    }
    std::uint64_t CreateMultiWnd(const std::wstring &, const TVK_RECT &, WINDOW_TYPE, unsigned, unsigned, bool,
                                 const std::list<std::shared_ptr<TVK_RESOURCE>> &,
                                 std::list<WALL_WND_OPRESULT<WndOpresultIndex>> &, std::wstring &) override
    {
        return 0;
    }
    std::uint64_t GetWndSPathRoad(const std::wstring &, unsigned, std::list<SPATH_ROAD> &) override { return 0; }
    std::uint64_t SetWndStyleOption(const std::wstring &, const TVK_WINDOW &, const std::wstring &) override
    {
        return 0;
    }
    std::uint64_t TopWallWnd(const std::wstring &, unsigned, unsigned, std::wstring &) override { return 0; }
    std::uint64_t MoveMultiWallWnd(const std::wstring &, const std::list<MOVE_WND_PARAM> &, std::list<WndOpResult> &,
                                   std::wstring &) override
    {
        return 0;
    }
    std::uint64_t ReplaceMultiWallWnd(const std::wstring &, const std::list<REPLACED_WND_PARAM> &,
                                      std::list<WndOpResult> &, std::wstring &) override
    {
        return 0;
    }
    std::uint64_t CloseMultiWallWnd(const std::wstring &, const std::set<unsigned> &, unsigned,
                                    std::map<unsigned, unsigned long long> &, std::wstring &, bool) override
    {
        return 0;
    }
    std::uint64_t OpenMultiWallWnd(const std::wstring &, const std::list<CREATE_WND_PARAM> &,
                                   std::list<WALL_WND_OPRESULT<WndOpresultIndex>> &, std::wstring &) override
    {
        return 0;
    }
    std::uint64_t EnumWallWnd(const std::wstring &wallId, std::list<std::shared_ptr<TVK_WINDOW>> &windows,
                              unsigned) override
    {
        if (gate.valid())
            gate.wait(); // a test holds the answer back
        std::lock_guard<std::mutex> g(lock);
        ++enumerations;
        for (const auto &w : byWall[wallId])
            windows.push_back(std::make_shared<TVK_WINDOW>(*w));
        return 0;
    }
    TVK_RES_TYPE GetSignalType() const override { return RT_SIGNAL; }
    std::mutex lock;
    std::map<std::wstring, std::list<std::shared_ptr<TVK_WINDOW>>> byWall;
    int enumerations = 0;
    std::shared_future<void> gate;
};

} // namespace agent_double
