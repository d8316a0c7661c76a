// CWall: window options. An option (a key and a value) goes to every
// processor that shows the window; a key of the window-style table then
// changes the window's style flags on the wall too (locked, on top, image
// shown, transparent ...), announced to the clients.
#include "wall.h"
#include "wall_codes_p.h"

#include "text_p.h"
#include "wnd_checks.h"
#include "wnd_options.h"
#include "wnd_road_hops.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_Processors/ProcessorMgr.h>

#include <mutex>
#include <shared_mutex>

namespace qsv {

namespace {


// Style bits that mean "no value" in a style command.
constexpr uint32_t kNoStyleValue = 0x80000000u;

std::mutex &StyleTableLock()
{
    static std::mutex lock;
    return lock;
}

std::map<std::wstring, WndStyleCommand> &StyleTable()
{
    static std::map<std::wstring, WndStyleCommand> table = [] {
        std::map<std::wstring, WndStyleCommand> t;
        t.emplace(L"WinImageActive", WndStyleCommand{32, 32});
        t.emplace(L"WinImageStop", WndStyleCommand{0, 32});
        t.emplace(L"WinImageShow", WndStyleCommand{1, 1});
        t.emplace(L"WinImageHide", WndStyleCommand{0, 1});
        t.emplace(L"WinImageSetTop", WndStyleCommand{128, 128});
        t.emplace(L"WinLock", WndStyleCommand{64, 64});
        t.emplace(L"WinUnock", WndStyleCommand{0, 64});
        t.emplace(L"Transparent", WndStyleCommand{4096, 4096});
        t.emplace(L"UnTransparent", WndStyleCommand{0, 4096});
        return t;
    }();
    return table;
}

bool IsProWndType(int32_t type)
{
    return type == WT_DSP || type == WT_DNP || type == WT_DAP || type == WT_DVP || type == WT_LNP;
}

} // namespace

const WndStyleCommand *FindWndStyleCommand(const std::wstring &key)
{
    std::lock_guard lock(StyleTableLock());
    auto &table = StyleTable();
    auto it = table.find(key);
    return it == table.end() ? nullptr : &it->second;
}

void AddWndStyleCommand(const std::wstring &key, uint32_t value, uint32_t mask)
{
    std::lock_guard lock(StyleTableLock());
    StyleTable().emplace(key, WndStyleCommand{value, mask});
}

TVKRESULT CWall::SetWndOption(const INNER_ONLINE_USER_RESOURCE &user, const std::list<uint32_t> &ids,
                              const DEVICE_OPTION_VALUE &option, std::list<::OpStatTree> &results)
{
    CProcessorMgr &processors = CProcessorMgr::GetInstance();
    std::list<uint32_t> work = ids;
    std::set<uint32_t> seen;
    TVKRESULT last = MakeMasterResult(kStatusOk);
    // A window named but missing or outside the user's areas changes
    // nothing: a request none of whose windows changed answers a failure,
    // not only in the windows' entries.
    bool refused = false, anyAccepted = false;
    // Windows whose processors took the option: their style follows.
    std::list<uint32_t> succeeded;
    std::shared_lock wallLock(m_lock);
    for (auto it = work.begin(); it != work.end(); ++it) {
        const uint32_t id = *it;
        if (!seen.insert(id).second)
            continue;
        ::OpStatTree &tree = results.emplace_back();
        tree.action = L"SetWndOption";
        tree.oid = Id();
        std::shared_lock wndLock(m_wndMgr.Lock());
        WndPtr w = m_wndMgr.FindWnd(id);
        if (!w) {
            tree.status = MakeMasterResult(kNoSuchWnd);
            refused = true;
            continue;
        }
        // The user's rights on the window's area, as for a move: without
        // them nothing reaches its processors and its style stays.
        if (!CanOperateRect(user, Id(), w->rect)) {
            tree.status = MakeMasterResult(kNoRight);
            refused = true;
            continue;
        }
        // The first member of a split window brings the others along.
        if (w->subWndInfo && !w->subWndInfo->members.empty() && w->subWndInfo->members.front() == id)
            for (uint32_t member : w->subWndInfo->members)
                if (member != id)
                    work.push_back(member);
        tree.status = MakeMasterResult(kStatusOk);
        anyAccepted = true;
        if (!IsProWndType(w->type))
            continue;
        // Audio options need the multi-device wall's audio windows: without
        // them they change nothing.
        const bool audio = EqualsNoCase(option.oid, L"AudioPlay") || EqualsNoCase(option.oid, L"AudioOutSilence");
        if (!audio) {
            WallRect place = ToWallRect(w->rect);
            TVKRESULT placed;
            const auto keys = WndProcessorKeys(w->type, place, placed);
            processors.BeginBatch();
            for (const auto &p : RoadProcessors(w->spathroad)) {
                ::OpStatTree detail;
                detail.oid = p;
                detail.type = RT_PROCESSOR;
                auto key = keys.find(p);
                PROC_PARAM_MAP map = key == keys.end() ? PROC_PARAM_MAP{} : SystemIdMap(key->second);
                detail.status =
                    processors.SetWindowOption(p, static_cast<uint32_t>(w->deviceWndId), option, detail, map);
                tree.subroutine.push_back(std::move(detail));
            }
            processors.EndBatch(0, 1);
        }
        if (w->spathroad.empty())
            continue;
        for (const auto &child : tree.subroutine)
            if (ResultFailed(child.status)) {
                tree.status = child.status;
                break;
            }
        last = tree.status;
        if (!ResultFailed(tree.status))
            succeeded.push_back(id);
    }

    const WndStyleCommand *style = FindWndStyleCommand(option.oid);
    if (style && style->value != kNoStyleValue && style->mask != 0 && !succeeded.empty()) {
        std::unique_lock wndLock(m_wndMgr.Lock());
        for (uint32_t id : succeeded)
            if (WndPtr w = m_wndMgr.FindWnd(id))
                ChangeWndStyle(w->deviceWndId, style->value, style->mask);
    }
    wallLock.unlock();
    if (anyAccepted)
        PostMirrorOption(user, ids, option);
    if (refused && !anyAccepted && !ResultFailed(last))
        last = MakeMasterResult(kStatusAnyFailed);
    return last;
}

TVKRESULT CWall::SetEcho(bool hd, ::OpStatTree &op)
{
    std::shared_lock wallLock(m_lock);
    UpdateEchoUrls(hd ? 1 : 0, op);
    op.status = MakeMasterResult(kStatusOk);
    for (const auto &child : op.subroutine)
        if (ResultFailed(child.status))
            op.status = child.status;
    return op.status;
}

} // namespace qsv
