// The preview wall (see preview_wall.h).
#include "preview_wall.h"
#include "wall_codes_p.h"

#include "wnd_close_select.h"
#include "wnd_messages.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ServiceCodecs/DeviceRequests.h>
#include <QSV_ServiceCodecs/HardwareRecords.h>
#include <QSV_ServiceCodecs/WindowResults.h>

#include <mutex>
#include <set>
#include <shared_mutex>

namespace qsv {

namespace {


// A preview window showing the road's signal. Filled in place: a copy of a
// creation parameter keeps only the fields the wall engine reuses.
void FillPreviewParam(WndCreateParmInner &p, std::list<WND_SPATH_NODE> road, const std::wstring &groupId,
                      bool highResolution, bool monopolize)
{
    p.type = WT_PREVIEW;
    p.groupid = groupId;
    // The road arrives by value, so moving it empties only this function's own copy; the caller's
    // list keeps its nodes.
    p.spathroad = std::move(road);
    p.highResolution = highResolution;
    p.monopolize = monopolize;
}

} // namespace

// The instance is built on the first call, and the language makes that first call thread-safe. The
// constructor is public too, but another object would have its own window list and share nothing
// with this one.
CPreviewWall &CPreviewWall::GetInstance()
{
    static CPreviewWall instance;
    return instance;
}

CPreviewWall::CPreviewWall() { m_wndMgr.SetWallId(PREVIEW_ID); }

CPreviewWall::~CPreviewWall() = default;

TVKRESULT CPreviewWall::CreateWnd(const INNER_ONLINE_USER_RESOURCE &, std::list<WndCreateParmInner> &params,
                                  std::list<WndOpResultTreePtr> &results, std::list<svc::PREVIEW_URL> *)
{
    // Without a platform nothing is captured, executed or announced.
    const TVKRESULT refused = MakeMasterResult(kStatusNoPreviewPlatform);
    // Results are appended to whatever the caller's list already holds. With no parameters nothing
    // is appended, yet the refusal is still the answer.
    for (const auto &p : params)
        MakeCreateWndOpResult(p, refused, results);
    return refused;
}

TVKRESULT CPreviewWall::OpenPreview(const INNER_ONLINE_USER_RESOURCE &user, const std::list<svc::PREVIEW_ENTRY> &items,
                                    std::list<svc::PREVIEW_URL> &urls, std::list<WndOpResultTreePtr> &scratch)
{
    std::list<WndCreateParmInner> params;
    std::set<std::wstring> seen;
    for (const auto &item : items) {
        // For signals A, B, A the third insert reports a duplicate, so two parameters are built
        // and A keeps the group and flags of its first entry.
        if (!seen.insert(item.oid).second)
            continue;
        WND_SPATH_NODE signal;
        signal.src.oid = item.oid;
        signal.src.type = RT_SIGNAL;
        FillPreviewParam(params.emplace_back(), {signal}, item.groupid, item.highResolution, item.monopolize);
    }
    return CreateWnd(user, params, scratch, &urls);
}

TVKRESULT CPreviewWall::ReplaceWnd(const INNER_ONLINE_USER_RESOURCE &user,
                                   const std::list<INNER_REPLACED_WND_PARAM> &records,
                                   std::list<WndOpResultTreePtr> &results)
{
    if (records.empty())
        return MakeMasterResult(kStatusAnyFailed);
    std::list<WndCreateParmInner> params;
    {
        // One shared lock spans the whole loop, so all handles are checked against the same state
        // of the list. It ends before CreateWnd runs, so a window found here may be closed by
        // then.
        std::shared_lock lock(m_wndMgr.Lock());
        // A negative handle is tested before the cast, which would turn -1 into 4294967295. Such a
        // record, or one whose window is not found, still yields a parameter, only without a
        // handle set here.
        for (const auto &r : records) {
            WndCreateParmInner &p = params.emplace_back();
            FillPreviewParam(p, r.spathroad, r.groupid, r.highResolution, r.monopolize);
            p.enableMark = r.enableMark;
            p.text1 = r.replacedid;
            // The window to replace, when the list held it.
            if (r.handle >= 0 && m_wndMgr.FindWnd(static_cast<std::uint32_t>(r.handle)))
                p.handle = r.handle;
        }
    }
    return CreateWnd(user, params, results);
}

TVKRESULT CPreviewWall::CloseWnd(const INNER_ONLINE_USER_RESOURCE &user, const WndSelection &what, bool,
                                 std::list<WndOpResultTreePtr> &results, bool quietMissing)
{
    // Neither the unnamed force flag nor the selection's lockedToo is passed on, so neither can
    // make a locked window close here.
    CloseSelection select;
    select.ids = what.ids;
    select.groups = what.groups;
    select.groupPrefixes = what.groupPrefixes;
    select.modes = what.modes;
    select.sources = what.signals;
    select.quietMissing = quietMissing;
    select.wallId = PREVIEW_ID; // every user may close preview windows
    TVKMSG_LIST messages;
    {
        // Exclusive, because the selection takes windows off the list; `taken` then holds them for
        // the results and messages below.
        std::unique_lock lock(m_wndMgr.Lock());
        WndList taken;
        SelectWndsForClose(m_wndMgr, user, select, taken, results);
        // Without a platform no stream runs behind a preview window: a taken
        // one is closed once it is off the list.
        for (const auto &w : taken) {
            AddResultTree(w->handle, MakeMasterResult(kStatusOk), results);
            AddCloseWndMsg(*w, false, PREVIEW_ID, messages);
        }
    }
    // The messages were only collected under the lock; they go out once the block has released it,
    // so the list is not held during the broadcast.
    BroadcastMessages(messages);
    // Locked or missing windows do not change this answer; callers must read `results` to learn of
    // them.
    return MakeMasterResult(kStatusOk);
}

void CPreviewWall::CloseClientPreviews(std::uint64_t) {}

TVKRESULT CPreviewWall::StartEcho(const INNER_ONLINE_USER_RESOURCE &, const svc::ECHO_START_ENTRY &item,
                                  svc::ECHO_INFO &, ::OpStatTree &log)
{
    log.action = L"StartEcho";
    log.type = item.type;
    log.oid = item.oid;
    log.status = MakeMasterResult(kStatusNoPreviewPlatform);
    return log.status;
}

TVKRESULT CPreviewWall::StartWallEcho(const INNER_ONLINE_USER_RESOURCE &, const std::wstring &wallId, ::OpStatTree &log)
{
    // The action text is the same as for a signal's echo; the type RT_WALL marks this row's id as
    // a wall's.
    log.action = L"StartEcho";
    log.type = RT_WALL;
    log.oid = wallId;
    log.status = MakeMasterResult(kStatusNoPreviewPlatform);
    return log.status;
}

bool CPreviewWall::FindWnd(std::uint32_t handle, TVK_WINDOW &out)
{
    std::shared_lock lock(m_wndMgr.Lock());
    if (auto w = m_wndMgr.FindWnd(handle)) {
        // Copied while the lock is held, so no close can run in between. When nothing is found,
        // `out` is left untouched.
        out = *w;
        return true;
    }
    return false;
}

} // namespace qsv
