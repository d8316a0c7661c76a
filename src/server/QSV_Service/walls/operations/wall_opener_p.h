// The open's pass (WallOpener), shared by its files: wall_open.cpp runs it
// (the request read, the windows prepared and chosen to close, the answers,
// CWall::OpenWnd), wall_open_devices.cpp does its work on the devices (the
// pauses, the controllers' switches, the closes first, the creations on
// the processors and the show).
#pragma once

#include "wall.h"
#include "wall_codes_p.h"
#include "wall_create_p.h"

#include "device_controller_mgr.h"
#include "mdevice_wall.h"
#include "multi_wall.h"
#include "wall_matrix.h"
#include "wall_mode.h"
#include "sys_options.h"
#include "wall_roads.h"
#include "wall_scope.h"
#include "model_lists.h"
#include "wall_wnd_polling.h"
#include "wnd_checks.h"
#include "wnd_descriptor.h"
#include "wnd_id.h"
#include "service_log.h"
#include "text_p.h"
#include "wnd_messages.h"
#include "wnd_road_hops.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_Processors/ProcessorBatch.h>
#include <QSV_Processors/ProcessorMgr.h>
#include <QSV_SeekPath/SeekPath.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <iterator>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <system_error>
#include <thread>

namespace qsv {

// ---- the open's pass ------------------------------------------------------------
// One open request's pass over the wall: what its steps hand on to each
// other, and the steps, in the order CWall::OpenWnd runs them. The steps
// between SelectClosingWnds and ResumeDevices run under the wall lock
// (shared) and the window manager's lock (exclusive), which OpenWnd holds;
// each takes the finder's lock itself where it changes roads.
class WallOpener {
public:
    WallOpener(CWall &wall, const INNER_ONLINE_USER_RESOURCE &user, std::list<WndCreateParmInner> &params,
               const WndSelection &closing, std::list<WndOpResultTreePtr> &results, const OpenWndOptions &options)
        : m_wall(wall), m_user(user), m_params(params), m_closing(closing), m_results(results), m_options(options),
          m_closedResults(options.closedResults ? *options.closedResults : m_droppedClosed)
    {
    }

    void ReadRequest();
    void StartModePreview();
    void FindTakenIds();
    void SelectClosingWnds();
    void ReuseClosingWnds();
    void TakePreviewWnds();
    void ReleaseClosingRoads();
    void PrepareWnds();
    void PreemptSameSource();
    void HandOverAppWnds();
    void ChooseCloseFirst();
    void PauseDevices();
    void SwitchControllers();
    void CloseFirst();
    void DropWndsInTheWay();
    void WaitForIpVideo();
    void ReplaceHandedOver();
    void CreateOnProcessors();
    void UndoFailedSplits();
    void ShowOpened();
    void StoreAhead();
    void DropCreateCalls();
    void PrepareAnswers();
    void AnswerWnds();
    void CloseDisplaced();
    void AttachReleases();
    void ResumeDevices();
    TVKRESULT Finish();

    // The master windows the open closes, for the mirrors (the wall's
    // mirror sink writes them while OpenWnd holds the locks).
    std::list<MirrorItem> mirrorClosed;

private:
    // Each new window is one scope: it owns the window and its result, and
    // its road is captured and given back under the scope's owners.
    struct Opened {
        PreparedWnd prepared;
        std::unique_ptr<WndScopedNew> scope;
        WndPtr replaced; // the closing window it takes over in place
        // Its answer's copy of the record, made while the show waits
        // (PrepareAnswers); none when made after the show.
        std::shared_ptr<TVK_WINDOW> answer;
        const WndPtr &wnd() const { return scope->window; }
        WndOpResultTree &tree() { return *scope->result; }
        WndCreateParmInner &param() { return *scope->param; }
    };
    // A window without a road may still get one by pre-emption: its failure
    // is written once that is settled (the first one stands).
    struct Unprepared {
        WndCreateParmInner *param = nullptr;
        TVKRESULT status = 0;
        std::unique_ptr<WndScopedNew> scope;
    };

    static std::unique_ptr<WndScopedNew> AsNew(std::unique_ptr<WndScopedInner> &s)
    {
        return std::unique_ptr<WndScopedNew>(static_cast<WndScopedNew *>(s.release()));
    }
    IWallRoads &Roads()
    {
        if (!m_roads)
            m_roads = &WallRoads();
        return *m_roads;
    }
    void Fail(std::unique_ptr<WndScopedNew> scope, TVKRESULT r);
    TVKRESULT PrepareOne(WndCreateParmInner &param, Opened &o);
    CWall::RoadList KeptRoads(const WndPtr &except) const;
    std::list<OpStatTree> &ReleasedOf(uint32_t handle);
    void ReleaseControlled(const WndPtr &wnd, std::list<OpStatTree> &records);
    static void LeaveSplit(const INNER_TVK_WINDOW &w);

    CWall &m_wall;
    const INNER_ONLINE_USER_RESOURCE &m_user;
    std::list<WndCreateParmInner> &m_params;
    const WndSelection &m_closing;
    std::list<WndOpResultTreePtr> &m_results;
    const OpenWndOptions &m_options;
    // The results of the windows the open closes: the caller's, else dropped.
    std::list<WndOpResultTreePtr> m_droppedClosed;
    std::list<WndOpResultTreePtr> &m_closedResults;
    IWallRoads *m_roads = nullptr;

    bool m_firstWndFlag = false;
    bool m_showAll = false;
    bool m_preview = false;
    std::set<uint32_t> m_takenIds;
    TVKMSG_LIST m_messages;
    bool m_anyFailed = false;
    std::shared_ptr<std::list<WndCreateParmInner>> m_mirrorOpened = std::make_shared<std::list<WndCreateParmInner>>();
    // Link side effects of the windows the open closes (a linked
    // multi-device window closes too): run after every lock.
    DelayedActions m_delayed;

    std::set<uint32_t> m_closingIds;
    std::set<uint32_t> m_kept;
    WndScopeList m_previews;
    std::set<const SubWndInfo *> m_failedSplits;
    WndScopeList m_failedScopes;
    std::list<Opened> m_prepared;
    std::set<uint32_t> m_pendingIds;
    std::list<Unprepared> m_unprepared;
    std::set<uint32_t> m_takenOver;
    std::list<Opened> m_handOver;
    std::set<uint32_t> m_closeFirst;
    bool m_previewsFirst = false;
    std::set<uint32_t> m_leaving;
    // What the controllers answered to the releases of the windows that
    // close, until their close results are made (by window id).
    std::map<uint32_t, std::list<OpStatTree>> m_released;
    std::set<std::wstring> m_paused;
    // How the paused devices pause: nothing is sent without one (the open
    // then waits the close delay before its late closes itself).
    std::optional<CWall::PauseSet> m_pause;
    std::list<Opened> m_opened;
    std::list<WndPtr> m_stayed; // closing windows their processors still show
    bool m_noHandOver = true;
    bool m_appOpened = false;
    std::future<void> m_storingAhead;
    // The open messages of the opened windows, written while the show
    // waits (PrepareAnswers); the messages before and after them in the
    // pass's announcement.
    PreparedMessages m_openMessages;
    bool m_answersPrepared = false;
    TVKMSG_LIST m_messagesBeforeOpens;
};

} // namespace qsv
