// Window-operation scopes: the record a window operation (open, move,
// replace, close) keeps for each window it touches while it runs. A scope
// owns the window record and the result reported for it, and collects what
// the path finder reports as taken (capture usage) and freed (release usage)
// while the window's roads are captured and released, so that the devices
// are told only what really changes (DropCommonUse).
//
// Delayed actions are small objects an operation queues while it holds its
// locks; each applies one deferred change when the operation's list of them
// is destroyed, after the locks are given back.
//
// Scopes take no lock; they live inside the operation that built them and
// are touched under that operation's locks only.
#pragma once

#include "wall_wnd_mgr.h"

#include <QSV_ResourceMgr/ResourceMgr.h>
#include <QSV_ResourceRecords/OnlineUser.h>
#include <QSV_ResourceRecords/WindowRecords.h>

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>

// The path finder's report target (processors/path_descriptors.h).
struct SPathRoadCollector;
struct SPathOwner;

namespace qsv {

class CWall;
class IWallRegistry;
class IWallRoads;

// What the path finder reports for a capture or a release: per device id,
// the ports and each port's channels. Eight kinds and one further map shared
// with the window's other scopes.
struct WndScopeUsage {
    using Table = std::map<std::wstring, std::map<uint32_t, std::set<uint32_t>>>;
    Table maps[8];
    std::shared_ptr<Table> further = std::make_shared<Table>();
    bool Empty() const;
};

// Removes from both tables what they have in common, port by port: a port
// keeps only the channels its side alone has, a port left empty goes, and a
// device left without ports goes. Devices on one side only stay.
void DropCommonEntries(WndScopeUsage::Table &a, WndScopeUsage::Table &b);

class WndScopedInner {
public:
    WndScopedInner(WndPtr wnd, WndOpResultTreePtr result);
    virtual ~WndScopedInner();
    WndScopedInner(const WndScopedInner &) = delete;
    WndScopedInner &operator=(const WndScopedInner &) = delete;

    WndPtr window;
    WndOpResultTreePtr result;
    std::list<OpStatTree> steps;
    std::list<std::wstring> devices;
    int32_t counter = 0;
    bool flag = false;
    // No close message is broadcast for the window.
    bool quiet = false;
    // The scope's new window takes over a closing window in place.
    bool takenOver = false;
    bool lastFlag = false;
    // The closing scope whose window this one took over.
    std::unique_ptr<WndScopedInner> extra;
    std::wstring text;
    int32_t value1 = 0;
    uint32_t style = 0x80000000u;
    int32_t value2 = 0;
    WndScopeUsage captureUse;
    WndScopeUsage releaseUse;
    std::list<WND_SPATH_NODE> roads[2];
    std::map<std::wstring, std::wstring> roadMap;
    std::list<uint32_t> ports;
    int32_t smallCounter = 0;
    uint16_t smallCounter16 = 0;
    // Marks of the execution's per-window steps.
    bool processed = false;
    bool alreadyExists = false;   // a processor already showed the window
    bool offlineAccepted = false; // an offline processor counted as success

    // The report targets handed to the path finder with a capture or a
    // release of this window's roads (the owner names the window).
    SPathOwner CaptureOwner();
    SPathOwner ReleaseOwner();

    // Empties the first, second, third, fourth and sixth kinds of a usage
    // (a capture that had to be undone).
    void ClearCaptureUse();
    void ClearReleaseUse();
    // Afterwards the capture usage holds only what the operation newly takes
    // and the release usage only what it really frees: a window moved within
    // the same device ports changes no port.
    void DropCommonUse();

private:
    std::wstring m_ownerId;
    std::unique_ptr<SPathRoadCollector> m_captureView;
    std::unique_ptr<SPathRoadCollector> m_releaseView;
};

class WndScopedNew : public WndScopedInner {
public:
    WndScopedNew(WndPtr wnd, WndOpResultTreePtr result);
    ~WndScopedNew() override;
    bool mirrorMark1 = false;
    bool mirrorMark2 = false;
    std::shared_ptr<void> shared;
    // The creation parameter the scope was made for (not owned).
    WndCreateParmInner *param = nullptr;
    std::list<std::pair<std::wstring, std::wstring>> textPairs;
    std::list<std::list<std::wstring>> lists;
};

class WndScopedMove : public WndScopedNew {
public:
    WndScopedMove(INNER_MOVE_WND_PARAM *request, WndPtr wnd, WndOpResultTreePtr result);
    ~WndScopedMove() override;
    // The move request entry the scope was built for (not owned).
    INNER_MOVE_WND_PARAM *request = nullptr;
    std::list<WND_SPATH_NODE> newRoad;
    std::list<WND_SPATH_NODE> spareRoad;
    std::list<WND_SPATH_NODE> displacedRoad;
    std::list<WND_SPATH_NODE> *road = nullptr; // points at newRoad
    // The window's rectangle before the move (the order of the moves).
    TVK_RECT from;
};

using WndScopeList = std::list<std::unique_ptr<WndScopedInner>>;

// A close scope for the window: result {0, 0x10001, window id}; `quiet`
// suppresses its close message.
std::unique_ptr<WndScopedInner> NewWndScopedInner(WndPtr wnd, bool quiet);
// Appends one to the list.
WndScopedInner &AppendWndScopedInner(WndScopeList &list, WndPtr wnd, bool quiet = false);

// ---- delayed actions ---------------------------------------------------------

class CPLEXADelayHelper {
public:
    virtual ~CPLEXADelayHelper() = default;
};
using DelayedActions = std::list<std::unique_ptr<CPLEXADelayHelper>>;

// On destruction: the window (looked up on every wall) gets style = style
// AND andMask, clients hear of it (the mask is the old style OR orValue) and
// the wall keeps the new style. Nothing when the window is gone.
class CTVKDelayChangeStyle : public CPLEXADelayHelper {
public:
    CTVKDelayChangeStyle(IWallRegistry &registry, std::wstring wallId, uint32_t handle, uint32_t andMask,
                         uint32_t orValue);
    ~CTVKDelayChangeStyle() override;

private:
    IWallRegistry &m_registry;
    std::wstring m_wallId;
    uint32_t m_handle;
    uint32_t m_andMask;
    uint32_t m_orValue;
};

// ---- closing scopes -------------------------------------------------------------

// Every window a mode preview put on the wall (and `also` accepts, when
// given) leaves its list and becomes a close scope on `out`. Caller holds
// the window manager's lock exclusive.
void TakeModePreviewWnds(CWallWndMgr &windows, WndScopeList &out,
                         const std::function<bool(const INNER_TVK_WINDOW &)> &also = {});

// The road of every scope on `scopes` goes back to the finder under the
// scope's release owner, so the finder's reports land in that scope; nothing
// while the finder is not ready. The open, the move and the replace give the
// mode-preview windows' roads back this way. Caller holds the finder's lock.
void ReleaseScopeRoads(IWallRoads &roads, WndScopeList &scopes);

// ---- per-window steps of window changes (wall_scope_steps.cpp) -----------------------

class IWallRoads;

// Writes the status into the scope's result and files the scope on `to`.
void SetScopeStatus(std::unique_ptr<WndScopedInner> scope, TVKRESULT status, WndScopeList &to);
// Judges an opened scope: a processor that already showed the window
// (0x80000003 of a driver) or, with offlineOpen, was offline (0x1005 of a
// driver) marks it; a marked scope, or one no processor step answered for,
// becomes a success without device results. A success joins `ok`; a
// failure has its captured road given back under the scope's owner (roads,
// finder's lock held by the caller) and joins `failed`. A scope without a
// window (its creation dropped it and gave its road back) always fails and
// releases nothing: each road is given back once.
void ClassifyOpenResult(std::unique_ptr<WndScopedInner> scope, WndScopeList &ok, WndScopeList &failed,
                        bool offlineOpen, IWallRoads &roads);
// The order the planned moves of one request run in: repeatedly the first
// scope whose target does not overlap (centre test) the current place of
// another scope still waiting, so no window is moved onto one that has not
// moved away yet; when none passes (windows swapping places), the rest
// keeps its order.
void OrderMoveScopes(std::list<WndScopedMove *> &moves);

} // namespace qsv
