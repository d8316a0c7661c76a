// Per-window steps the execution of window changes applies to scopes (see
// wall_scope.h). They run inside the caller's locks and take none.
#include "wall_scope.h"
#include "wall_codes_p.h"

#include "wall_roads.h"
#include "wnd_checks.h"
#include "text_p.h"

#include <QSV_DriverInterface/ProcessorSDK.h>
#include <QSV_SeekPath/SeekPath.h>

#include <cstdlib>

namespace qsv {

namespace {

constexpr uint32_t kDriverWndExists = 0x80000003u;

bool IsDriverAnswer(uint64_t code, uint32_t status) { return code == MakeDriverResult(status); }

// The centre test of clear areas: the centres lie closer than half the
// summed sizes on both axes.
bool CentresOverlap(const TVK_RECT &a, const TVK_RECT &b)
{
    const int64_t ax = 2 * int64_t(a.left) + a.width, bx = 2 * int64_t(b.left) + b.width;
    const int64_t ay = 2 * int64_t(a.top) + a.height, by = 2 * int64_t(b.top) + b.height;
    return std::llabs(ax - bx) < int64_t(a.width) + b.width && std::llabs(ay - by) < int64_t(a.height) + b.height;
}

} // namespace

void SetScopeStatus(std::unique_ptr<WndScopedInner> scope, TVKRESULT status, WndScopeList &to)
{
    if (!scope)
        return;
    if (scope->result)
        scope->result->status = status;
    to.push_back(std::move(scope));
}

void ClassifyOpenResult(std::unique_ptr<WndScopedInner> scope, WndScopeList &ok, WndScopeList &failed,
                        bool offlineOpen, IWallRoads &roads)
{
    if (!scope)
        return;
    if (!scope->result)
        scope->result = std::make_unique<WndOpResultTree>();
    WndOpResultTree &tree = *scope->result;
    // Nothing of a dropped window is left to judge or to give back.
    if (!scope->window) {
        if (!ResultFailed(tree.status))
            tree.status = MakeMasterResult(kStatusAnyFailed);
        failed.push_back(std::move(scope));
        return;
    }
    for (const auto &child : tree.statustree) {
        if (IsDriverAnswer(child.status, kDriverWndExists))
            scope->alreadyExists = true;
        else if (offlineOpen && IsDriverAnswer(child.status, kDeviceOffline))
            scope->offlineAccepted = true;
    }
    if (scope->alreadyExists || scope->offlineAccepted) {
        tree.status = MakeMasterResult(kStatusOk);
        tree.statustree.clear();
    }
    if (IsWndOpSuccess(tree, false, offlineOpen)) {
        ok.push_back(std::move(scope));
        return;
    }
    if (roads.Ready()) {
        const SPathOwner owner = scope->ReleaseOwner();
        roads.ReleaseFor(scope->window->spathroad, &owner);
    }
    failed.push_back(std::move(scope));
}

void OrderMoveScopes(std::list<WndScopedMove *> &moves)
{
    std::list<WndScopedMove *> ordered;
    while (!moves.empty()) {
        auto pick = moves.end();
        for (auto it = moves.begin(); it != moves.end() && pick == moves.end(); ++it) {
            const WndScopedMove *m = *it;
            if (!m->window || !m->request) {
                pick = it;
                break;
            }
            bool blocked = false;
            for (auto other = moves.begin(); other != moves.end() && !blocked; ++other)
                blocked = other != it && (*other)->window && CentresOverlap(m->request->rect, (*other)->from);
            if (!blocked)
                pick = it;
        }
        if (pick == moves.end())
            break; // every move waits on another: the rest keeps its order
        ordered.push_back(*pick);
        moves.erase(pick);
    }
    ordered.splice(ordered.end(), moves);
    moves = std::move(ordered);
}

} // namespace qsv
