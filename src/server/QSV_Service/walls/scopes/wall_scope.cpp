// Window-operation scopes and delayed actions (see wall_scope.h).
#include "wall_scope.h"

#include "path_descriptors.h"
#include "result_codes.h"
#include "wall_registry.h"
#include "wall_roads.h"
#include "wnd_messages.h"

#include <QCL_CommonHelper/NumberConvert.h>
#include <QSV_SeekPath/SeekPath.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <shared_mutex>

namespace qsv {

namespace {

// The capture and release views list their usage's kinds in this order:
// the sixth, seventh, first and second kind fill the finder's four tables.
void PointViewAt(SPathRoadCollector &view, WndScopeUsage &use)
{
    // The view keeps raw pointers into the usage, so the usage must stay at its address while the
    // view is in use. Clearing a table keeps its pointer valid.
    view.table0 = &use.maps[5];
    view.table1 = &use.maps[6];
    view.table2 = &use.maps[0];
    view.table3 = &use.maps[1];
}

// The kinds a capture or release undo empties: first to fourth and sixth.
void ClearUndoneKinds(WndScopeUsage &use)
{
    for (int k : {0, 1, 2, 3, 5})
        use.maps[k].clear();
}

} // namespace

bool WndScopeUsage::Empty() const
{
    // The further map may be null, which counts as empty.
    return std::all_of(std::begin(maps), std::end(maps), [](const Table &t) { return t.empty(); }) &&
           (!further || further->empty());
}

void DropCommonEntries(WndScopeUsage::Table &a, WndScopeUsage::Table &b)
{
    // Devices, ports and channels are compared in three nested levels. If a port has channels {1,
    // 2} in the first table and {2, 3} in the second, the first keeps {1} and the second {3}.
    for (auto ai = a.begin(); ai != a.end();) {
        auto bi = b.find(ai->first);
        if (bi == b.end()) {
            ++ai;
            continue;
        }
        auto &aPorts = ai->second;
        auto &bPorts = bi->second;
        for (auto ap = aPorts.begin(); ap != aPorts.end();) {
            auto bp = bPorts.find(ap->first);
            if (bp == bPorts.end()) {
                ++ap;
                continue;
            }
            // Both differences are computed before either set is replaced; otherwise the second
            // would be taken against an already reduced set.
            std::set<uint32_t> onlyA, onlyB;
            std::set_difference(ap->second.begin(), ap->second.end(), bp->second.begin(), bp->second.end(),
                                std::inserter(onlyA, onlyA.end()));
            std::set_difference(bp->second.begin(), bp->second.end(), ap->second.begin(), ap->second.end(),
                                std::inserter(onlyB, onlyB.end()));
            if (onlyB.empty())
                bPorts.erase(bp);
            else
                bp->second = std::move(onlyB);
            // Erasing returns the next port, so the iterator advances in exactly one of the two
            // branches.
            if (onlyA.empty())
                ap = aPorts.erase(ap);
            else {
                ap->second = std::move(onlyA);
                ++ap;
            }
        }
        // The device entries go last, because the port references above point into them.
        if (bPorts.empty())
            b.erase(bi);
        if (aPorts.empty())
            ai = a.erase(ai);
        else
            ++ai;
    }
}

// ---- scopes --------------------------------------------------------------------------

WndScopedInner::WndScopedInner(WndPtr wnd, WndOpResultTreePtr res)
    : window(std::move(wnd)), result(std::move(res)), m_captureView(std::make_unique<SPathRoadCollector>()),
      m_releaseView(std::make_unique<SPathRoadCollector>())
{
    // The usages are declared before the views in the class, so they already exist when their
    // addresses are taken here.
    PointViewAt(*m_captureView, captureUse);
    PointViewAt(*m_releaseView, releaseUse);
    // The finder counts captures per owner: one owner per window.
    m_ownerId = window ? shared::DecimalText16(window->handle) : std::wstring();
}

// Defined here because the header only forward-declares the collector, and destroying the owning
// pointers needs its full type.
WndScopedInner::~WndScopedInner() = default;

// A new window's scope is made before its road is captured and gets its
// window (and id) afterwards: the owner names the window it holds now.
SPathOwner WndScopedInner::CaptureOwner()
{
    // A scope that has lost its window keeps the last id it had.
    if (window)
        m_ownerId = shared::DecimalText16(window->handle);
    // The owner borrows the id string and the view from the scope, so it must not outlive the
    // scope.
    return SPathOwner{&m_ownerId, m_captureView.get()};
}

// Uses the same id as the capture owner, so a release is booked for the owner that captured; only
// the report target differs.
SPathOwner WndScopedInner::ReleaseOwner()
{
    if (window)
        m_ownerId = shared::DecimalText16(window->handle);
    return SPathOwner{&m_ownerId, m_releaseView.get()};
}

void WndScopedInner::ClearCaptureUse() { ClearUndoneKinds(captureUse); }
void WndScopedInner::ClearReleaseUse() { ClearUndoneKinds(releaseUse); }

void WndScopedInner::DropCommonUse()
{
    // Only these kinds and the further map are compared; the other kinds stay as they were
    // reported.
    for (int k : {5, 0, 1})
        DropCommonEntries(captureUse.maps[k], releaseUse.maps[k]);
    // Two usages may share one further map. Comparing a table with itself would erase entries the
    // loop is still standing on, so the same pointer is skipped.
    if (captureUse.further && releaseUse.further && captureUse.further != releaseUse.further)
        DropCommonEntries(*captureUse.further, *releaseUse.further);
}

WndScopedNew::WndScopedNew(WndPtr wnd, WndOpResultTreePtr res) : WndScopedInner(std::move(wnd), std::move(res)) {}
WndScopedNew::~WndScopedNew() = default;

// The road pointer refers to a member of this same object, which works because scopes cannot be
// copied.
WndScopedMove::WndScopedMove(INNER_MOVE_WND_PARAM *req, WndPtr wnd, WndOpResultTreePtr res)
    : WndScopedNew(std::move(wnd), std::move(res)), request(req), road(&newRoad)
{
    // The rectangle is copied at construction, so the scope must be built before the window's
    // position is changed.
    if (window)
        from = window->rect;
}
WndScopedMove::~WndScopedMove() = default;

std::unique_ptr<WndScopedInner> NewWndScopedInner(WndPtr wnd, bool quiet)
{
    auto tree = std::make_unique<WndOpResultTree>();
    tree->status = MakeMasterResult(kStatusOk);
    // The handle is read before the window pointer is moved into the scope; without a window the
    // result carries the all-ones handle.
    tree->handle = wnd ? wnd->handle : 0xFFFFFFFFu;
    auto scope = std::make_unique<WndScopedInner>(std::move(wnd), std::move(tree));
    scope->quiet = quiet;
    return scope;
}

// The returned reference points to the scope object itself, so it stays valid while other entries
// are added or removed, until this scope is destroyed.
WndScopedInner &AppendWndScopedInner(WndScopeList &list, WndPtr wnd, bool quiet)
{
    list.push_back(NewWndScopedInner(std::move(wnd), quiet));
    return *list.back();
}

// ---- delayed actions --------------------------------------------------------------------

CTVKDelayChangeStyle::CTVKDelayChangeStyle(IWallRegistry &registry, std::wstring wallId, uint32_t handle,
                                           uint32_t andMask, uint32_t orValue)
    : m_registry(registry), m_wallId(std::move(wallId)), m_handle(handle), m_andMask(andMask), m_orValue(orValue)
{
}

// The window is looked up when the action is destroyed, so the masks apply to its style at that
// time, not to the one it had when the action was queued. The registry is held by reference and
// must still exist then.
CTVKDelayChangeStyle::~CTVKDelayChangeStyle()
{
    TVK_WINDOW current;
    if (!m_registry.FindWnd(m_handle, current))
        return;
    // With style 5, AND mask 4 and OR value 2, the new style is 4 and the broadcast mask is 7.
    const uint32_t style = current.style & m_andMask;
    BroadcastWndStyle(m_wallId, m_handle, style, current.style | m_orValue);
    m_registry.SetWndFlags(m_wallId, m_handle, style);
}

void TakeModePreviewWnds(CWallWndMgr &windows, WndScopeList &out,
                         const std::function<bool(const INNER_TVK_WINDOW &)> &also)
{
    // The windows are first collected in a local list and turned into scopes after the manager has
    // finished taking them. The extra condition is asked only about mode-preview windows, and the
    // scopes are not quiet.
    WndList taken;
    windows.TakeMatchingWnds([&](const INNER_TVK_WINDOW &w) { return w.ModePreviewWinType && (!also || also(w)); },
                             taken);
    for (auto &w : taken)
        AppendWndScopedInner(out, std::move(w));
}

void ReleaseScopeRoads(IWallRoads &roads, WndScopeList &scopes)
{
    if (!roads.Ready())
        return;
    // Every scope here must have a window, since its road is read without a check. The road stays
    // in the window record, so a second call would release it again.
    for (auto &s : scopes) {
        const SPathOwner owner = s->ReleaseOwner();
        roads.ReleaseFor(s->window->spathroad, &owner);
    }
}

} // namespace qsv
