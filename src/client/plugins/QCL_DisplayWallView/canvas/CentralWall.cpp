// Walls driven by a single 620T-family processor (see TVKWall.h): such a
// processor shows its windows only when a distributor signal ("DIST") is
// open on another wall of the room, the centralised wall. Before windows
// opened on a 620T wall are applied, the canvas makes sure that signal is
// there: when the centralised wall shows no "DIST" window yet, it hands the
// host a drop record for the centralised wall's top-left cell, which the tab
// control raises as EVENT_WALL_DROP_FORWARD and the signal plug-in answers
// by opening its "DIST" signal there.
#include "TVKWall.h"

#include "../wall_window/TVKWnd.h"
#include "../WallMessages.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_PlexaExplorerHelper/DragPayload.h>
#include <QCL_PlexaExplorerHelper/HostMessages.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_SoftwareUI/Types.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>

#include <QString>

#include <cwctype>

namespace wallview {

namespace {

// A signal model names a distributor when what follows its last "@",
// without a leading "$", is "DIST" in any case.
bool IsDistSignalModel(std::wstring model)
{
    if (const auto at = model.rfind(L'@'); at != std::wstring::npos)
        model.erase(0, at + 1);
    if (!model.empty() && model.front() == L'$')
        model.erase(0, 1);
    for (auto &c : model)
        c = static_cast<wchar_t>(std::towupper(c));
    return model == L"DIST";
}

// The window's first channel is a signal of the store with a "DIST" model.
bool ShowsDistSignal(const TVK_WINDOW &window)
{
    if (window.spathroad.empty())
        return false;
    const WND_SPATH_PORT &src = window.spathroad.front().src;
    std::shared_ptr<TVK_RESOURCE> found;
    if (src.oid.empty() || !FindLocalResourceByID(RT_SIGNAL, src.oid, found))
        return false;
    const auto *signal = dynamic_cast<const BASE_SIGNAL_RESOURCE *>(found.get());
    return signal && IsDistSignalModel(signal->model);
}

const BASE_PROCESSOR_RESOURCE *FindProcessor(const std::wstring &id, std::shared_ptr<TVK_RESOURCE> &hold)
{
    if (id.empty() || !FindLocalResourceByID(RT_PROCESSOR, id, hold))
        return nullptr;
    return dynamic_cast<const BASE_PROCESSOR_RESOURCE *>(hold.get());
}

// The record handed to the host: it keeps the wall its pointer names alive
// until the tab control frees it.
struct CentralWallDropRecord : DISPALYWALLDROPINFO {
    std::shared_ptr<TVK_RESOURCE> wallHold;
};

} // namespace

bool CTVKWall::IsOrv620TWall(const WALL_RESOURCE *wall)
{
    if (!wall || wall->pro.size() != 1)
        return false;
    std::shared_ptr<TVK_RESOURCE> hold;
    const BASE_PROCESSOR_RESOURCE *processor = FindProcessor(wall->pro.front().oid, hold);
    return processor && IsOrv620T(processor->model.c_str());
}

void CTVKWall::RunCentralWallStep()
{
    const std::wstring notice = TextOr(L"IDS_STR_INFORMATION", L"Information");
    std::uint64_t unread = 0;
    CTVKWall *central = m_host ? m_host->GetFirstWallCanvas(&unread) : nullptr;
    if (!central) {
        // Walls that could not be read are no "no centralised wall".
        MsgBox(unread != 0 ? ReadFailureText(TextOr(L"IDS_STR_UNREAD_WALL",
                                                    L"The walls could not be read from the master: %s"),
                                             unread)
                           : TextOr(L"IDS_STR_NEED_CENT_WALL", L"Windows of this wall need a centralised wall: open "
                                                               L"a wall driven by another processor."),
               notice, ui::MB_ICONWARNING);
        return;
    }
    for (const CTVKWnd *w : central->Windows())
        if (ShowsDistSignal(w->Record()))
            return;

    auto record = std::make_unique<CentralWallDropRecord>();
    WALL_RESOURCE *wall = central->GetWallDetail(record->wallHold);
    if (!wall)
        return;
    // The target is the centralised wall's top-left cell; the record's
    // receiver opens there the largest block of operable units round it.
    // A canvas in a tab never shown has had no resize yet: it is laid out
    // on its present size, which is enough to name whole units.
    if (central->CellWidth() <= 0 || central->CellHeight() <= 0)
        central->Relayout();
    const int cw = central->CellWidth(), ch = central->CellHeight();
    if (cw <= 0 || ch <= 0) {
        LogHelper::GetInstance()->Info(L"CTVKWall::RunCentralWallStep", __LINE__,
                                       L"centralised wall {} is not laid out yet: nothing forwarded", wall->oid);
        return;
    }
    const QRect grid = central->WallRect().translated(central->GetGridOrigin(0));
    TVK_RECT rect;
    if (!central->CalcMaxWndRect(QRect(grid.topLeft(), QSize(cw, ch)), rect, false)) {
        LogHelper::GetInstance()->Info(L"CTVKWall::RunCentralWallStep", __LINE__,
                                       L"no operable block at the top-left cell of {}: nothing forwarded", wall->oid);
        return;
    }
    record->wall = wall;
    record->windowType = WT_DSP;
    record->row = 0;
    record->column = 0;
    record->rect = rect;

    if (wall->pro.size() == 1) {
        std::shared_ptr<TVK_RESOURCE> hold;
        if (const BASE_PROCESSOR_RESOURCE *p = FindProcessor(wall->pro.front().oid, hold);
            p && (p->row != wall->row || p->column != wall->column))
            MsgBox(QString::fromStdWString(
                       TextOr(L"IDS_STR_CONTAINER_NOT_FULL", L"The processor's outputs do not fill the wall %s."))
                       .replace(QStringLiteral("%s"), QString::fromStdWString(wall->name))
                       .toStdWString(),
                   notice, ui::MB_ICONWARNING);
    }

    // The tab control takes the record over and frees it as its own.
    QWidget *tabs = TabControl();
    EXPLORER_HEAP_RECORD *handed = record.get();
    if (tabs && PostPlain(tabs, explorer_msg::WM_WALL_DROP_FORWARD, reinterpret_cast<std::uintptr_t>(handed)))
        record.release();
}

} // namespace wallview
