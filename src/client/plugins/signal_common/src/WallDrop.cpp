// The signal plug-ins' drop helpers (see WallDrop.h).
#include <QCL_SignalCommon/WallDrop.h>

#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_SoftwareUI/ErrorDlg.h>

#include <algorithm>

namespace signalcommon {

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
    if (unitWidth == 0 || unitHeight == 0)
        return std::nullopt;
    // 64-bit: a rectangle near the 32-bit limits must not wrap.
    const std::int64_t x = rect.left, y = rect.top, w = rect.width, h = rect.height;
    const std::int64_t u = unitWidth, v = unitHeight;
    const std::int64_t firstColumn = x / u, firstRow = y / v;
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
    if (!units)
        return false;
    return std::all_of(units->begin(), units->end(), [&](unsigned long unit) {
        return std::find(allowed.begin(), allowed.end(), unit) != allowed.end();
    });
}

std::wstring FormatWndNotOperableText(const std::function<std::wstring(const wchar_t *)> &text)
{
    return text(L"IDS_ERROR_SOMEWNDNOTCLOSED_REASON") + L"\n" + text(L"IDS_ERROR_SOMEWNDNOTCLOSED_REASON_POS") +
           L"\n" + text(L"IDS_ERROR_SOMEWNDNOTCLOSED_REASON_PRIORITY");
}

namespace {
WndErrorHook &Hook()
{
    static WndErrorHook hook;
    return hook;
}
} // namespace

std::list<WND_ERROR_INFO> FetchWndRequestErrors(const std::wstring &errorId)
{
    std::list<WND_ERROR_INFO> list;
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

void SetWndErrorHookForTest(WndErrorHook hook) { Hook() = std::move(hook); }

} // namespace signalcommon
