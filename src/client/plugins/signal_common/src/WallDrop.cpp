// The signal plug-ins' drop helpers (see WallDrop.h).
#include <QCL_SignalCommon/WallDrop.h>

#include <QCL_SignalCommon/SignalWndAgent.h>

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/Rights.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_SoftwareUI/ErrorDlg.h>

#include <algorithm>

namespace signalcommon {

// Turns a drop on a wall into a record, checks whether the current user may open windows there,
// sends the request and reports its errors. FromDropInfo copies the wall and window behind the
// drop's pointers, and CheckWindowDrop and OpenWindowsThroughAgent both work from that record. The
// two don't call each other, so the caller has to check before it opens. A failed request brings
// its error rows back in the result, ready for ShowWndRequestErrors, which passes them to a
// process-wide hook if one is set.
std::unique_ptr<WALL_DROP_RECORD> WALL_DROP_RECORD::FromDropInfo(const DISPALYWALLDROPINFO *info)
{
    if (!info || !info->wall)
        return nullptr;
    auto r = std::make_unique<WALL_DROP_RECORD>();
    r->wall = *info->wall;
    if (info->window)
        r->window = *info->window; // else the fresh window's handle marks an empty area
    r->row = info->row;
    r->column = info->column;
    r->rect = info->rect;
    r->windowType = info->windowType;
    r->zone = info->subWindowId;
    return r;
}

std::optional<std::vector<unsigned long>> UnitsCoveredBy(const TVK_RECT &rect, std::uint32_t unitWidth,
                                                         std::uint32_t unitHeight)
{
    // Guards the divisions below; nullopt keeps "no unit size" apart from an empty list.
    if (unitWidth == 0 || unitHeight == 0)
        return std::nullopt;
    // 64-bit: a rectangle near the 32-bit limits must not wrap.
    const std::int64_t x = rect.left, y = rect.top, w = rect.width, h = rect.height;
    const std::int64_t u = unitWidth, v = unitHeight;
    const std::int64_t firstColumn = x / u, firstRow = y / v;
    // The right and bottom edges are exclusive, so an edge exactly on a unit border must not count
    // the next unit. With left 100, width 200 and unit width 100, the end 300 gives column 3,
    // stepped back to 2: columns 1 and 2 are covered.
    std::int64_t lastColumn = (x + w) / u, lastRow = (y + h) / v;
    if ((x + w) % u == 0)
        --lastColumn;
    if ((y + h) % v == 0)
        --lastRow;
    std::vector<unsigned long> units;
    for (std::int64_t row = firstRow; row <= lastRow; ++row)
        for (std::int64_t column = firstColumn; column <= lastColumn; ++column)
            units.push_back(static_cast<unsigned long>(column + row * 256));
    return units;
}

bool UnitsAllowed(const TVK_RECT &rect, std::uint32_t unitWidth, std::uint32_t unitHeight,
                  const std::list<unsigned long> &allowed)
{
    const auto units = UnitsCoveredBy(rect, unitWidth, unitHeight);
    // Without a unit size nothing can be matched, so the answer is a refusal.
    if (!units)
        return false;
    return std::all_of(units->begin(), units->end(), [&](unsigned long unit) {
        return std::find(allowed.begin(), allowed.end(), unit) != allowed.end();
    });
}

WindowDropCheck CheckWindowDrop(const WALL_DROP_RECORD &record, std::uint64_t *rightsFailure)
{
    if (rightsFailure)
        *rightsFailure = 0;
    // Administrators skip the priority and unit checks, so no rights are queried for them.
    if (IsAdmin())
        return WindowDropCheck::kAllowed;
    const std::wstring user = GetCurUerID();
    if (!CheckWndOperableByUserPriority(user, &record.window))
        return WindowDropCheck::kNotOperable;
    std::list<unsigned long> units;
    std::list<QRect> areas;
    std::uint64_t unread = 0;
    if (!GetUnitListByUserPriorityEx(user, record.wall.oid, units, areas, &unread)) {
        // Only this outcome sets a non-zero code, letting the caller tell unread rights from a
        // real refusal.
        if (rightsFailure)
            *rightsFailure = unread;
        return WindowDropCheck::kRightsUnread;
    }
    if (!UnitsAllowed(record.window.rect, record.wall.unitwidth, record.wall.unitheight, units)) {
        // A missing unit size ends in the same refusal as a forbidden unit; the log line tells
        // them apart.
        if (record.wall.unitwidth == 0 || record.wall.unitheight == 0)
            LogHelper::GetInstance()->Warn(L"CheckWindowDrop", __LINE__, L"wall {} has no unit size: the drop is refused",
                                           record.wall.oid);
        return WindowDropCheck::kUnitsRefused;
    }
    return WindowDropCheck::kAllowed;
}

WindowRequestResult OpenWindowsThroughAgent(CISignalWndAgent &agent, const WALL_DROP_RECORD &record,
                                            const TVK_RECT &rect,
                                            const std::vector<std::shared_ptr<TVK_RESOURCE>> &resources,
                                            std::int32_t windowType)
{
    WindowRequestResult out;
    if (windowType == 0 || resources.empty())
        return out;
    std::list<std::shared_ptr<TVK_RESOURCE>> list(resources.begin(), resources.end());
    // CreateMultiWnd takes no resource argument, so the selection has to be set before it.
    agent.SetSelectedResources(list);
    std::wstring wallId = record.wall.oid;
    // Stays 0 if no handler fills it in; any other value is passed on as 1.
    std::uint32_t state = 0;
    InvokeTVKEvent2(&EVENT_QUERY_WALL_STATE, &wallId, &state);
    std::list<WALL_WND_OPRESULT<WndOpresultIndex>> results;
    out.result =
        agent.CreateMultiWnd(record.wall.oid, rect, windowType, 0x80000000u, state != 0 ? 1 : 0, results, out.errorId);
    out.sent = true;
    // Details are fetched only on failure, using the errorId that CreateMultiWnd filled in.
    if (out.Failed())
        out.errors = FetchWndRequestErrors(out.errorId);
    return out;
}

std::wstring FormatWndNotOperableText(const std::function<std::wstring(const wchar_t *)> &text)
{
    return text(L"IDS_ERROR_SOMEWNDNOTCLOSED_REASON") + L"\n" + text(L"IDS_ERROR_SOMEWNDNOTCLOSED_REASON_POS") +
           L"\n" + text(L"IDS_ERROR_SOMEWNDNOTCLOSED_REASON_PRIORITY");
}

namespace {
WndErrorHook &Hook()
{
    // Built on first use, so a hook can be set even during static initialisation.
    static WndErrorHook hook;
    return hook;
}
} // namespace

std::list<WND_ERROR_INFO> FetchWndRequestErrors(const std::wstring &errorId)
{
    std::list<WND_ERROR_INFO> list;
    // Waits up to 3000 ms for the reply; the call's own result is dropped, so callers see just the
    // list.
    GetWndErrorInfoSTL(errorId, list, 3000, nullptr);
    return list;
}

void ShowWndRequestErrors(std::uint64_t result, const std::list<WND_ERROR_INFO> &errors)
{
    if (Hook()) {
        Hook()(result, errors);
        return;
    }
    const std::wstring language = L"CHS";
    ShowErrorWallSUIWnd(result, &errors, nullptr, false, &language);
}

// A hook that tests false brings back the standard error window.
void ReplaceWndErrorWindow(WndErrorHook hook) { Hook() = std::move(hook); }

} // namespace signalcommon
