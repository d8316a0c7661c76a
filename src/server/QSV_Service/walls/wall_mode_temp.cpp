// Temporary windows: at a stop every wall's open windows are stored as one
// record per wall (a mode record of type RT_TEMP_WINDOWS under
// "RT_TEMP_WINDOWS.ROOT.ID"); at the next start each wall reopens the
// windows of its record. The database replaces a wall's record whole, so a
// second stop leaves only the windows of that stop.
#include "multi_wall.h"
#include "wall_mode.h"

#include "service_log.h"
#include "text_p.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/MessageRecords.h>

#include <mutex>
#include <shared_mutex>

namespace qsv {

namespace {

// "RT_TEMP_WINDOWS" and the part of the wall id from its first '.'.
std::wstring TempWindowsId(const std::wstring &wallId)
{
    const size_t dot = wallId.find(L'.');
    return L"RT_TEMP_WINDOWS" + (dot == std::wstring::npos ? std::wstring() : wallId.substr(dot));
}

// Windows that are copies on mirror walls, previews and windows whose
// source could not be resolved are not the wall's own content.
bool Saved(const INNER_TVK_WINDOW &w)
{
    const uint32_t master = static_cast<uint32_t>(MASTER_MIRROR_ID);
    return !w.unknown && !w.ModePreviewWinType && (w.mirrorId == 0xFFFFFFFFu || (w.mirrorId & master) == master);
}

} // namespace

void CMultiWall::SaveTempWindows()
{
    for (const auto &wall : AllWalls()) {
        auto record = wall->Record();
        if (!record)
            continue;
        auto temp = std::make_shared<MODE_RESOURCE>();
        temp->type = RT_TEMP_WINDOWS;
        temp->oid = TempWindowsId(record->oid);
        temp->wallid = record->oid;
        {
            std::shared_lock wallLock(wall->Lock());
            std::shared_lock wndLock(wall->WndMgr().Lock());
            for (const auto &w : wall->WndMgr().Windows()) {
                if (!Saved(*w))
                    continue;
                MODE_WINDOW m;
                static_cast<TVK_BASE_WINDOW &>(m) = static_cast<const TVK_BASE_WINDOW &>(*w);
                temp->windows.window.push_back(std::move(m));
            }
        }
        OPRESULT_LIST results;
        TVKMSG_LIST messages; // nobody is told: the service is stopping
        Resources().AddResource(L"RT_USER.admin", L"RT_TEMP_WINDOWS.ROOT.ID", {temp}, results, messages, true);
        for (const auto &r : results)
            if (r && r->status != 0)
                ServiceLog(LogLevel::Warn, "CMultiWall::SaveTempWindows",
                           "the windows of wall " + ToUtf8(record->oid) + " were not saved");
    }
}

void CMultiWall::RestoreTempWindows()
{
    const INNER_ONLINE_USER_RESOURCE &user = ServiceUser();
    for (const auto &wall : AllWalls()) {
        auto record = wall->Record();
        if (!record)
            continue;
        auto temp = std::dynamic_pointer_cast<MODE_RESOURCE>(
            Resources().FindResource(RT_TEMP_WINDOWS, TempWindowsId(record->oid), 1, false, true, false, false));
        if (!temp || temp->windows.window.empty())
            continue;
        std::list<WndCreateParmInner> params;
        const auto osd = ModeOsd({});
        uint32_t index = 0;
        for (const auto &w : temp->windows.window) {
            // Each window with its own group and parameter file; no mode.
            WndCreateParmInner p = ModeWndToCreateParam(w, {}, {}, osd, Resources());
            p.index = index++;
            params.push_back(std::move(p));
        }
        std::list<WndOpResultTreePtr> results;
        wall->OpenWnd(user, params, {}, results);
    }
}

} // namespace qsv
