// The close selection (see wnd_close_select.h): the selections one by one,
// each a walk over the list in stacking order, and the decision a matched
// window meets.
#include "wnd_close_select.h"
#include "wall_codes_p.h"
#include "wnd_checks.h"
#include "wnd_messages.h"

#include "result_codes.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <QSV_CommonHelper/WndRoad.h>

#include <functional>
#include <vector>

namespace qsv {

namespace {

uint32_t WithoutMasterBit(uint32_t mirrorId) { return mirrorId & ~static_cast<uint32_t>(MASTER_MIRROR_ID); }

// A preview window the second creation option byte marks: only asked for.
bool IsMarkedPreview(const INNER_TVK_WINDOW &w) { return w.type == WT_PREVIEW && w.createFlags[1] != 0; }

bool HasSource(const INNER_TVK_WINDOW &w, const std::set<std::wstring> &sources)
{
    for (const auto &n : w.spathroad)
        if (!n.src.oid.empty() && sources.count(n.src.oid))
            return true;
    return false;
}

// One selection pass: the windows it took and reported, shared by the
// selections of one request so that a window is met once.
class Selector {
public:
    Selector(CWallWndMgr &windows, WndList &out, std::list<WndOpResultTreePtr> &results)
        : m_windows(windows), m_out(out), m_results(results)
    {}

    // Walks the list: `match` decides whether the window is named, then
    // the protection check decides whether it is reported or taken.
    void Walk(const std::function<bool(const INNER_TVK_WINDOW &)> &match)
    {
        for (const auto &w : m_windows.Windows())
            if (!m_met.count(w.get()) && match(*w))
                Decide(w);
    }
    void Decide(const WndPtr &w)
    {
        m_met.insert(w.get());
        if (IsProtectedWnd(*w))
            AddWndResult(m_results, MakeMasterResult(kWndLocked), *w);
        else
            Take(w);
    }
    void Take(const WndPtr &w)
    {
        m_met.insert(w.get());
        m_taken.push_back(w);
    }
    bool Met(const INNER_TVK_WINDOW &w) const { return m_met.count(&w) != 0; }
    // The taken windows leave the list, in the order taken.
    bool Finish(std::set<uint32_t> &ids, bool quietMissing)
    {
        if (!quietMissing)
            for (uint32_t id : ids)
                AddResultTree(id, MakeMasterResult(kNoSuchWnd), m_results);
        for (const auto &w : m_taken) {
            m_windows.RemoveWnd(w->handle);
            m_out.push_back(w);
        }
        return !m_out.empty();
    }

private:
    CWallWndMgr &m_windows;
    WndList &m_out;
    std::list<WndOpResultTreePtr> &m_results;
    std::set<const INNER_TVK_WINDOW *> m_met;
    WndList m_taken;
};

// The named selections, in their order: ids, groups, modes, sources.
void SelectNamed(Selector &s, CloseSelection &what, const std::set<std::wstring> &subTypes,
                 const std::function<bool(const INNER_TVK_WINDOW &)> &allowed)
{
    s.Walk([&](const INNER_TVK_WINDOW &w) {
        if (!what.ids.count(w.handle) || subTypes.count(w.subWindowType) || !allowed(w))
            return false;
        what.ids.erase(w.handle);
        return true;
    });
    s.Walk([&](const INNER_TVK_WINDOW &w) {
        if (w.groupid.empty())
            return false;
        bool match = what.groups.count(w.groupid) != 0;
        for (const auto &p : what.groupPrefixes)
            match = match || (!p.empty() && w.groupid.rfind(p, 0) == 0);
        return match && allowed(w);
    });
    s.Walk([&](const INNER_TVK_WINDOW &w) { return !w.mode.empty() && what.modes.count(w.mode) && allowed(w); });
    s.Walk([&](const INNER_TVK_WINDOW &w) { return HasSource(w, what.sources) && allowed(w); });
}

bool NamesAny(const CloseSelection &what)
{
    return !what.ids.empty() || !what.groups.empty() || !what.groupPrefixes.empty() || !what.modes.empty() ||
           !what.sources.empty();
}

} // namespace

bool IsKvmLikeWnd(const INNER_TVK_WINDOW &w)
{
    if (w.type == WT_KVM)
        return true;
    if (w.type != WT_MDEVICE || w.spathroad.empty())
        return false;
    bool is4K = false;
    return IsProcKvm(w.spathroad.front().dest.channeloutput, &is4K);
}

bool MayUseMDeviceOutput(const INNER_ONLINE_USER_RESOURCE &user, const std::wstring &deviceId)
{
    if (user.mdeviceoption == 2)
        return false;
    if (user.mdeviceoption == 1)
        return user.mdeviceRights.count(deviceId) != 0;
    return true;
}

bool MayCloseWndOn(const INNER_ONLINE_USER_RESOURCE &user, const std::wstring &wallId, const INNER_TVK_WINDOW &w)
{
    if (!wallId.empty())
        return wallId == PREVIEW_ID || CanOperateRect(user, wallId, w.rect);
    if (w.spathroad.empty())
        return true;
    return MayUseMDeviceOutput(user, w.spathroad.front().dest.oid);
}

bool SelectWndsForClose(CWallWndMgr &windows, const INNER_ONLINE_USER_RESOURCE &user, CloseSelection &what,
                        WndList &out, std::list<WndOpResultTreePtr> &results)
{
    std::vector<std::wstring> split;
    stringtovector(split, what.subWndTypes, L'/');
    std::set<std::wstring> subTypes;
    for (auto &t : split)
        if (!t.empty())
            subTypes.insert(std::move(t));
    auto allowed = [&](const INNER_TVK_WINDOW &w) { return MayCloseWndOn(user, what.wallId, w); };
    // The area selection checks no rights: whoever may name an area of the
    // list closes what lies in it (the protection check still applies).
    auto selectArea = [&](Selector &s) {
        std::set<uint32_t> inArea;
        windows.SelectWndsOverlapping(*what.area, true, what.desktopMode, inArea);
        s.Walk([&](const INNER_TVK_WINDOW &w) { return inArea.count(w.handle) != 0; });
    };

    Selector s(windows, out, results);
    if (NamesAny(what)) {
        SelectNamed(s, what, subTypes, allowed);
    } else if (what.mirrorIds) {
        s.Walk([&](const INNER_TVK_WINDOW &w) {
            return what.mirrorIds->count(WithoutMasterBit(w.mirrorId)) && allowed(w);
        });
        if (what.area)
            selectArea(s);
    } else if (what.area) {
        selectArea(s);
    } else {
        for (const auto &w : windows.Windows()) {
            if (s.Met(*w) || w->ModePreviewWinType || subTypes.count(w->subWindowType))
                continue;
            if (what.desktopMode != 2 && w->WallDesktopmode != what.desktopMode)
                continue;
            if (!allowed(*w))
                continue;
            if (IsMarkedPreview(*w)) {
                // Reported when protected, yet only the include flag decides.
                if (IsProtectedWnd(*w))
                    AddWndResult(results, MakeMasterResult(kWndLocked), *w);
                if (what.include)
                    s.Take(w);
                continue;
            }
            if (IsProtectedWnd(*w))
                s.Decide(w);
            else if (what.include || !IsKvmLikeWnd(*w))
                s.Take(w);
        }
    }
    return s.Finish(what.ids, what.quietMissing);
}

} // namespace qsv
