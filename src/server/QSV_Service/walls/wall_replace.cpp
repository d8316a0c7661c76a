// CWall: replacing the signal of open windows. The window is closed on its
// processors and opened again with the new road, under its own id, in its
// own place and stacking position; when the new signal cannot be shown the
// window is opened again with its old road, so no window is lost to a
// failed replace.
#include "wall.h"

#include "multi_wall.h"
#include "text_p.h"
#include "wall_roads.h"
#include "wall_wnd_polling.h"
#include "wnd_checks.h"
#include "wnd_messages.h"

#include <mutex>
#include <shared_mutex>

namespace qsv {

namespace {

constexpr uint32_t kLocked = 0x3000;
constexpr uint32_t kNoSuchWnd = 0x3001;
constexpr uint32_t kNoRight = 0x3002;
constexpr uint32_t kImageHidden = 0x3013;
constexpr uint32_t kPreviewKind = 0x4005;
constexpr uint32_t kInPreview = 0x4006;
constexpr uint32_t kStyleUnset = 0x80000000u;

bool SameRect(const TVK_RECT &a, const TVK_RECT &b)
{
    return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
}

// The creation parameter that opens the window again: the window's own
// place, group, mode, style (without the audio bits) and id; the entry's
// road.
WndCreateParmInner ReopenParam(const INNER_TVK_WINDOW &w, const std::list<WND_SPATH_NODE> &road)
{
    WndCreateParmInner p;
    p.type = w.type;
    p.rect = w.rect;
    p.groupid = w.groupid;
    p.modeId = w.mode;
    p.paramfile = w.paramfile;
    p.style = w.style == kStyleUnset ? w.style : (w.style & ~0xe00u);
    p.WallDesktopmode = w.WallDesktopmode;
    p.mirrorId = static_cast<int32_t>(w.mirrorId);
    p.block = w.createBlock;
    p.handle = static_cast<int32_t>(w.handle);
    p.pollingWndInfo = w.pollingWndInfo;
    p.spathroad = road;
    return p;
}

} // namespace

TVKRESULT CWall::ReplaceWnd(const INNER_ONLINE_USER_RESOURCE &user, std::list<INNER_REPLACED_WND_PARAM> &request,
                            std::list<WndOpResultTreePtr> &results, bool noMirror)
{
    if (!enabled || request.empty())
        return MakeMasterResult(kStatusOk);
    if (InModePreview())
        return MakeMasterResult(kInPreview);

    TVKRESULT status = MakeMasterResult(kStatusOk);
    bool refused = false;
    TVKMSG_LIST messages;
    std::list<MirrorReplaceRecord> mirrorReplaced;
    {
        std::shared_lock wallLock(m_lock);
        std::unique_lock wndLock(m_wndMgr.Lock());
        for (auto &entry : request) {
            WndPtr w;
            if (entry.handle >= 0)
                w = m_wndMgr.FindWnd(static_cast<uint32_t>(entry.handle));
            else if (!entry.groupid.empty()) {
                for (const auto &c : m_wndMgr.Windows())
                    if (EqualsNoCase(c->groupid, entry.groupid)) {
                        w = c;
                        break;
                    }
            } else if (entry.rect.width != 0 && entry.rect.height != 0) {
                const WndList &all = m_wndMgr.Windows();
                for (auto it = all.rbegin(); it != all.rend() && !w; ++it)
                    if (SameRect((*it)->rect, entry.rect))
                        w = *it;
            }

            auto tree = std::make_unique<WndOpResultTree>();
            if (!w) {
                if (entry.handle < 0 && entry.rect.width != 0 && entry.rect.height != 0) {
                    // No window there: the signal opens one.
                    WndCreateParmInner p;
                    p.type = entry.type;
                    p.rect = entry.rect;
                    p.groupid = entry.groupid;
                    p.WallDesktopmode = entry.WallDesktopmode;
                    p.spathroad = entry.spathroad;
                    WndPtr opened;
                    const TVKRESULT r = OpenOne(user, p, opened, *tree);
                    if (ResultFailed(r) || !opened) {
                        tree->status = ResultFailed(r) ? r : MakeMasterResult(kStatusAnyFailed);
                        status = tree->status;
                    } else {
                        m_wndMgr.AddWnd(opened);
                        messages.push_back(NewOpenWndMsg(*opened, Id()));
                        tree->status = MakeMasterResult(kStatusOk);
                        tree->handle = opened->handle;
                        tree->window = MakeSharedWndCopy(*opened);
                    }
                    results.push_back(std::move(tree));
                    continue;
                }
                AddResultTree(entry.handle >= 0 ? static_cast<uint32_t>(entry.handle) : 0xFFFFFFFFu,
                              MakeMasterResult(kNoSuchWnd), results);
                refused = true;
                continue;
            }
            // Each entry is judged by itself: one refusal does not refuse
            // the entries after it.
            uint32_t refusal = 0;
            if (w->ModePreviewWinType)
                refusal = kPreviewKind;
            else if (!CanOperateRect(user, Id(), w->rect))
                refusal = kNoRight;
            else if (w->style != kStyleUnset && (w->style & 0x40u))
                refusal = kLocked;
            else if (w->style != kStyleUnset && !(w->style & 1u))
                refusal = kImageHidden;
            if (refusal) {
                AddWndResult(results, MakeMasterResult(refusal), *w);
                refused = true;
                continue;
            }

            // A replace that does not carry the window's polling on ends it
            // (the polling's own switches carry it).
            const bool keepPolling = !entry.pollingWndInfo.empty();
            if (!w->pollingWndInfo.empty() && !keepPolling)
                CWallWndPolling::GetInstance().StopWndPolling(PollingKey(w->handle));

            // Close the old form, keeping its place in the stacking order.
            const WndList before = m_wndMgr.Windows();
            size_t position = 0;
            for (const auto &c : before) {
                if (c == w)
                    break;
                ++position;
            }
            WndOpResultTree closed;
            if (!CloseOnProcessors(*w, closed) && !IsWndOpSuccess(closed, true, OfflineOpen())) {
                closed.handle = w->handle;
                closed.status = closed.status ? closed.status : MakeMasterResult(kStatusAnyFailed);
                status = closed.status;
                AddWndResult(results, status, *w);
                continue;
            }
            {
                std::lock_guard finderLock(WallRoads().Lock());
                if (WallRoads().Ready())
                    WallRoads().Release(w->spathroad);
            }
            m_wndMgr.RemoveWnd(w->handle);

            WndCreateParmInner param = ReopenParam(*w, entry.spathroad);
            WndPtr replaced;
            TVKRESULT r = OpenOne(user, param, replaced, *tree);
            if (ResultFailed(r) || !replaced) {
                // The new signal cannot be shown: the old one comes back.
                WndCreateParmInner old = ReopenParam(*w, w->spathroad);
                WndOpResultTree again;
                WndPtr restored;
                OpenOne(user, old, restored, again);
                if (restored) {
                    restored->style = w->style;
                    replaced = restored;
                } else {
                    AddCloseWndMsg(*w, false, Id(), messages);
                }
                tree->status = ResultFailed(r) ? r : MakeMasterResult(kStatusAnyFailed);
                tree->handle = w->handle;
                status = tree->status;
            } else {
                replaced->style = w->style;
                tree->status = MakeMasterResult(kStatusOk);
                tree->handle = replaced->handle;
                tree->window = MakeSharedWndCopy(*replaced);
                AddReplacedWndMsg(*replaced, Id(), messages);
                if (!noMirror)
                    AddMirrorReplace(*replaced, entry.spathroad, mirrorReplaced);
            }
            if (replaced) {
                replaced->pollingWndInfo = keepPolling ? w->pollingWndInfo : std::list<WND_POLLING_INFO>{};
                replaced->enablePause = w->enablePause;
                // Back into its old place of the stacking order.
                WndList all = m_wndMgr.TakeAll();
                auto at = all.begin();
                std::advance(at, std::min(position, all.size()));
                all.insert(at, replaced);
                m_wndMgr.AddWnds(all);
            }
            results.push_back(std::move(tree));
        }
    }
    Announce(messages);
    PostMirrorReplaces(user, std::move(mirrorReplaced));
    if (!ResultFailed(status) && refused)
        return MakeMasterResult(kStatusAnyFailed);
    return status;
}

} // namespace qsv
