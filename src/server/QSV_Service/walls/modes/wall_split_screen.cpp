// The split-screen copy of a wall's current mode follows the wall's window
// changes: when "isAutoUpdateSplitScreenMode" is on, the windows an open,
// move or replace changed are written into a copy of the current mode
// (matched by their exact rectangle), stored as a mode of its own in a group
// named after the current mode; the current mode itself is never stored.
#include "wall.h"

#include "multi_wall.h"
#include "sys_options.h"
#include "wall_mode.h"

#include <QSV_CommonHelper/EnumTables.h>

#include <algorithm>
#include <mutex>
#include <shared_mutex>

namespace qsv {

void CWall::SetCurrentMode(std::shared_ptr<const MODE_RESOURCE> mode)
{
    std::lock_guard lock(m_currentModeLock);
    m_currentMode = std::move(mode);
}

std::shared_ptr<const MODE_RESOURCE> CWall::CurrentMode() const
{
    std::lock_guard lock(m_currentModeLock);
    return m_currentMode;
}

void CWall::UpdateSplitScreenMode(const std::list<WndOpResultTreePtr> &changed)
{
    const std::shared_ptr<const MODE_RESOURCE> current = CurrentMode();
    if (!current)
        return;
    if (m_registry) {
        auto option = std::dynamic_pointer_cast<CBoolOption>(m_registry->Option(L"isAutoUpdateSplitScreenMode"));
        if (option && !option->IsEnabled())
            return;
    }
    std::shared_ptr<WALL_RESOURCE> record;
    {
        std::shared_lock wallLock(m_lock);
        record = m_record;
    }
    const std::wstring &systemUser = ServiceUser().oid;
    CTVKResourceMgr &resources = Resources();
    TVKMSG_LIST messages;
    OPRESULT_LIST dropped;

    auto group = std::make_shared<GROUP_RESOURCE>();
    group->oid = std::wstring(ResourceType2Str(RT_GROUP)) + L"@" + current->oid;
    group->name = current->name;
    group->leaf = RT_MODE;
    resources.UpdateResource(systemUser, ResourceType2Str(RT_MODE), {group}, dropped, messages);

    auto split = std::make_shared<MODE_RESOURCE>();
    split->wallid = record ? record->oid : std::wstring();
    split->oid = MakeSplitScreenModeId(current->oid, split->wallid);
    split->name = record ? record->name : std::wstring();
    split->windows.closedwndtype = current->windows.closedwndtype;
    split->windows.cleararea = current->windows.cleararea;
    split->windows.closeDesktopWnd = current->windows.closeDesktopWnd;
    split->windows.CubeDesktop = current->windows.CubeDesktop;

    bool anyChanged = false;
    for (const auto &result : changed) {
        // Only windows the pass really changed (and whose form it reports).
        if (!result || ResultFailed(result->status) || !result->window)
            continue;
        const TVK_BASE_WINDOW &wnd = *result->window;
        auto &windows = split->windows.window;
        auto mine =
            std::find_if(windows.begin(), windows.end(), [&](const MODE_WINDOW &w) { return w.rect == wnd.rect; });
        if (mine != windows.end()) {
            static_cast<TVK_BASE_WINDOW &>(*mine) = wnd;
            anyChanged = true;
            continue;
        }
        const auto &modeWindows = current->windows.window;
        auto theirs = std::find_if(modeWindows.begin(), modeWindows.end(),
                                   [&](const MODE_WINDOW &w) { return w.rect == wnd.rect; });
        if (theirs == modeWindows.end())
            continue;
        // The mode's window in its place, now showing what the wall shows.
        MODE_WINDOW &added = windows.emplace_back(*theirs);
        static_cast<TVK_BASE_WINDOW &>(added) = wnd;
        anyChanged = true;
    }
    if (anyChanged)
        resources.UpdateResource(systemUser, group->oid, {split}, dropped, messages);
    BroadcastMessages(messages);
}

} // namespace qsv
