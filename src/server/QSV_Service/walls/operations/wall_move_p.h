// The move's pass (WallMover), shared by its files: wall_move.cpp plans the
// moves and finds their roads, wall_move_devices.cpp carries them out on the
// devices (the switch-over, its undo and the commit); with the codes they
// answer.
#pragma once

#include "wall.h"
#include "wall_codes_p.h"

#include "device_controller_mgr.h"
#include "multi_wall.h"
#include "service_log.h"
#include "text_p.h"
#include "wall_roads.h"
#include "wall_scope.h"
#include "wnd_checks.h"
#include "wnd_messages.h"
#include "wnd_road_hops.h"

#include <QCL_CommonHelper/NumberConvert.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_CommonHelper/WndRoad.h>
#include <QSV_Processors/ProcessorBatch.h>
#include <QSV_Processors/ProcessorMgr.h>
#include <QSV_SeekPath/SeekPath.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <thread>

namespace qsv {

namespace {

constexpr uint32_t kNoRoad = 0x3005;
constexpr uint32_t kRefused = 0x3009;
constexpr uint32_t kParvo = 0x1043;
constexpr uint32_t kRoadNotCaptured = 0x3012;

// Processor record id -> the wall's device key of that processor.
using ProcessorKeys = std::map<std::wstring, std::wstring>;

} // namespace

class WallMover {
public:
    WallMover(CWall &wall, const INNER_ONLINE_USER_RESOURCE &user, std::list<WndOpResultTreePtr> &results)
        : m_wall(wall), m_user(user), m_results(results)
    {
    }

    TVKRESULT Run(std::list<INNER_MOVE_WND_PARAM> &request);

private:
    // One window being moved.
    struct MoveChange {
        WndPtr wnd;
        TVK_RECT newRect;
        WallRect oldPlace;
        std::list<WND_SPATH_NODE> newRoad;
        ProcessorKeys oldKeys;
        ProcessorKeys newKeys;
        // A cube window uses no processor: its road ends on the display
        // units of its new place.
        std::set<std::wstring> newUnits;
        bool roadPlaced = false;
        // The sources of the old road the new search starts from, collected
        // when the move is planned.
        MoveRoadSources sources;
        // Application and desktop windows stay on their device and keep
        // their road: no search.
        bool keepRoad = false;
        // The processors that did their part, to be undone on a failure.
        std::list<std::pair<std::wstring, char>> done; // 'm' moved, 'c' closed, 'n' created
        // The matrix connections the new road made that the old one lacked.
        MatrixSwitchMap switched;
        // Whether the new road's controller switches were set up.
        bool controllersSwitched = false;
        // The move's scope: the request entry, the window's place before
        // the move, the result, and the finder's reports of its roads.
        std::unique_ptr<WndScopedMove> scope;
        WndOpResultTreePtr &tree() { return scope->result; }
    };

    void ExpandSplitWnds(std::list<INNER_MOVE_WND_PARAM> &request);
    bool Plan(std::list<INNER_MOVE_WND_PARAM> &request);
    // Puts the planned moves into their execution order.
    void OrderMoves();
    // A move of the plan for the window to the rectangle.
    MoveChange &AddChange(const WndPtr &w, INNER_MOVE_WND_PARAM *entry, const TVK_RECT &newRect);
    // Finds the roads of the moves that have none yet; false at the first
    // that finds none.
    bool FindRoads(IWallRoads &roads);
    // The window's road to the targets: where a processor of the source
    // family takes the signal in, what leads to it stays and only the road
    // on from its input is searched; else (or when that finds nothing) a
    // whole road from the window's sources.
    TVKRESULT FindMovedRoad(IWallRoads &roads, const MoveChange &c, const std::set<std::wstring> &targets,
                            std::list<WND_SPATH_NODE> &road);
    bool IsSourceFamilyHop(const WND_SPATH_ROUTE &hop) const;
    // With "PREEMPTIVE": the windows the user may operate give their roads
    // up one at a time until every move has one; those the new roads meet
    // close in the switch-over (m_displaced), the others keep their roads.
    // False when some move still has none.
    bool CaptureMoveRoads(IWallRoads &roads);
    // The windows the moves displaced leave the processors and the wall,
    // before the moved windows arrive there.
    void CloseDisplaced();
    void GiveBackRoads(IWallRoads &roads);
    // Whether every moved window's old and new road is free of routing hops.
    bool DirectRoads() const;
    bool SwitchOver();
    void Undo(MoveChange &c);
    void ShowSplitWnd(MoveChange &c, bool show);
    void Commit();
    void Refuse(const INNER_TVK_WINDOW &wnd, uint32_t status) { AddWndResult(m_results, MakeMasterResult(status), wnd); }
    void PutBack(std::list<MoveChange> &changes)
    {
        for (auto &c : changes)
            m_wall.m_wndMgr.AddWnd(c.wnd);
    }
    PROC_PARAM_MAP SystemMap(const ProcessorKeys &keys, const std::wstring &processor) const;
    // The keys of a move on a processor the window stays on: its input's
    // keys with the processor's system.
    PROC_PARAM_MAP MoveMap(const PROC_PARAM_MAP &input, const ProcessorKeys &keys,
                           const std::wstring &processor) const;
    WallRect DeviceRect(const ProcessorKeys &keys, const std::wstring &processor, const TVK_RECT &rect) const;
    // Creates the window on a processor it enters (or comes back to).
    TVKRESULT CreateOn(const INNER_TVK_WINDOW &w, const std::wstring &processor, const ProcessorKeys &keys,
                       const WallRect &device, PROC_PARAM_MAP &map, OpStatTree &detail);

    CWall &m_wall;
    const INNER_ONLINE_USER_RESOURCE &m_user;
    std::list<WndOpResultTreePtr> &m_results;
    std::list<MoveChange> m_changes;
    // Close scopes of the windows the moves' new roads displaced, and their
    // close messages (sent after the moves').
    WndScopeList m_displaced;
    TVKMSG_LIST m_displacedMessages;

public:
    // The windows a mode preview put on the wall, out of the list while
    // the move runs (close scopes).
    WndScopeList previews;
    TVKMSG_LIST messages;
};

} // namespace qsv
