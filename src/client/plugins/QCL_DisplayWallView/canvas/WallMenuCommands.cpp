// The commands of the wall menu and their requests: power, unit addresses,
// split screens, the unusable band, mode preview, processor power, the
// main/backup switch and the canvas's own view commands. Every request runs
// on the wall's worker; failures show in the result windows.
#include "TVKWall.h"
#include "WallMenu.h"

#include "../WallViewConstants.h"
#include "../RemoteCtrlDlg.h"
#include "../dialogs/SetDisableAreaHeightDlg.h"
#include "../led/GridDialogs.h"
#include "../led/PictureCommands.h"
#include "../led_adjust/LedAdjustVocabulary.h"
#include "../led_adjust/LedWallAdjustDlg.h"
#include "../led_adjust/SendBoxWallAdjustDlg.h"
#include "../wall_window/TVKWnd.h"
#include "CanvasPrompts.h"

#include "../cubes/CubeIpListDlg.h"
#include "../cubes/CubeStatusInfoDlg.h"
#include "../cubes/DevStatusDlg.h"
#include "../cubes/SelectedCubesDlg.h"
#include "../cubes/LboCubeDlgs.h"
#include "../cubes/LcdColourDlgs.h"
#include "../cubes/ProcessorInfoDlg.h"
#include "../options/DesktopDialogs.h"
#include "../options/LcdSysOptionDlgs.h"
#include "../options/WallDeviceOptionSettingDlg.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/ExplorerConfig.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/HostApi.h>
#include <QCL_PlexaExplorerHelper/Rights.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <QCL_PlexaProtocolHelper/WindowApi.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/Types.h>
#include <plexa_os/Library.h>

#include <QPointer>

#include <algorithm>
#include <cwctype>

namespace wallview {

namespace {

// The wait of the device requests that the design left unbounded.
constexpr unsigned kDeviceRequestMs = 5000;

bool Success(std::uint64_t code) { return (code & 0xFFFFFFFFu) == 0; }
bool LibraryTimeout(std::uint64_t code) { return (code & 0xFFFFFFFFu) == 4100 && (code >> 32) == 0x50001; }

std::wstring Lang(const wchar_t *key) { return getLangDesc(kModuleName, key); }

std::list<DEVICE_OPTION_VALUE> Option(const wchar_t *key, const wchar_t *value)
{
    DEVICE_OPTION_VALUE o;
    o.oid = key;
    o.value = value;
    return {o};
}

// A failed device request's details, fetched on the worker.
struct DeviceAnswer {
    std::uint64_t code = 0;
    std::list<OPERATION_ERROR_INFO> items;
};
void FetchDeviceErrors(DeviceAnswer &a, const std::wstring &end)
{
    if (!end.empty())
        GetErrorInfoSTL(end, a.items, 3000, nullptr);
}

} // namespace

// ---- Split screens -------------------------------------------------------------------------------

void BuildSplitRegions(int W, int H, int offsetX, int offsetY, int rows, int columns, std::list<TVK_RECT> &out)
{
    if (rows <= 0 || columns <= 0)
        return;
    const int bw = W / columns, bh = H / rows;
    int y = offsetY, prevHeight = 0;
    for (int i = 0; i < rows; ++i) {
        if (i > 0)
            y += prevHeight;
        int h = (i % 2 == 0) ? bh + (bh & 1) : bh - (bh & 1);
        if (i == rows - 1)
            h = H - y;
        int x = offsetX, prevWidth = 0;
        for (int j = 0; j < columns; ++j) {
            if (j > 0)
                x += prevWidth;
            int w = (j % 2 == 0) ? bw + (bw & 1) : bw - (bw & 1);
            if (j == columns - 1)
                w = W - x;
            TVK_RECT r;
            r.left = x;
            r.top = y;
            r.width = static_cast<std::uint32_t>(std::max(w, 0));
            r.height = static_cast<std::uint32_t>(std::max(h, 0));
            out.push_back(r);
            prevWidth = w;
        }
        prevHeight = h;
    }
}

std::list<TVK_RECT> FiveSmallOneBig(int W, int H, int offsetX, int offsetY)
{
    const int t = W / 3, h2 = (H / 3) * 2;
    std::list<TVK_RECT> out;
    BuildSplitRegions(t, H, offsetX, offsetY, 3, 1, out);
    BuildSplitRegions(W, h2, t, 0, 1, 1, out);
    auto add = [&](int x, int y, int w, int h) {
        TVK_RECT r;
        r.left = x;
        r.top = y;
        r.width = static_cast<std::uint32_t>(w);
        r.height = static_cast<std::uint32_t>(h);
        out.push_back(r);
    };
    add(t, h2, t, H - h2);
    add(2 * t, h2, W - 2 * t, H - h2);
    return out;
}

std::wstring DesktopModeValueText(unsigned value) { return value == 0xFFFF ? L"0xffff" : std::to_wstring(value); }

// ---- The dispatcher -------------------------------------------------------------------------------

namespace {
void ApplySplit(CTVKWall &canvas, std::list<TVK_RECT> regions);
void SetCubePower(CTVKWall &canvas, const WallMenuContext &ctx, int command, const std::list<std::wstring> &heldUnits,
                  bool allUnitsOperable, const std::set<std::pair<int, int>> &selected, bool led);
void ShowHideCubeIp(CTVKWall &canvas, int command);
void ApplyModePreview(CTVKWall &canvas, bool show);
void SetProcessorPowerConfirmed(CTVKWall &canvas, const WallMenuContext &ctx, int command);
} // namespace

namespace {
// The canvas keeps one status window for cubes and one for processors,
// created on first use and pointed at each later device.
void ShowDeviceStatusWindow(CTVKWall &canvas, const std::shared_ptr<TVK_RESOURCE> &wall, const std::wstring &label,
                            int type, const std::wstring &processorId = {})
{
    const QString name = type == RT_PROCESSOR ? QStringLiteral("processorStatusWindow") : QStringLiteral("unitStatusWindow");
    auto *dlg = canvas.findChild<cubes::CDevStatusDlg *>(name, Qt::FindDirectChildrenOnly);
    if (!dlg) {
        dlg = new cubes::CDevStatusDlg(&canvas);
        dlg->setObjectName(name);
    }
    dlg->show();
    dlg->ShowDevice(wall, label, type, processorId);
    dlg->raise();
    dlg->activateWindow();
}
} // namespace

void CTVKWall::ExecuteWallMenuCommand(int id, const std::wstring &text, const WallMenuContext &ctx)
{
    std::shared_ptr<TVK_RESOURCE> hold;
    BASE_WALL_RESOURCE *wall = GetWall(hold);
    if (wall && id > 0 && id < static_cast<int>(kDesktopModeItem)) {
        switch (id) {
        case 2: CloseAllWindows(); break;
        case 3: {
            if (m_unitWidth <= 0 || m_unitHeight <= 0 || ctx.row < 0 || ctx.column < 0)
                break;
            TVK_RECT unit;
            unit.left = ctx.column * m_unitWidth;
            unit.top = ctx.row * m_unitHeight;
            unit.width = static_cast<std::uint32_t>(m_unitWidth);
            unit.height = static_cast<std::uint32_t>(m_unitHeight);
            std::vector<CTVKWnd *> inside;
            const std::wstring user = GetCurUerID();
            for (CTVKWnd *w : m_windows) {
                const TVK_WINDOW &r = w->Record();
                const bool within = r.rect.left >= unit.left && r.rect.top >= unit.top &&
                                    r.rect.left + static_cast<std::int64_t>(r.rect.width) <=
                                        unit.left + static_cast<std::int64_t>(unit.width) &&
                                    r.rect.top + static_cast<std::int64_t>(r.rect.height) <=
                                        unit.top + static_cast<std::int64_t>(unit.height);
                if (within && (m_isAdmin || CheckWndOperableByUserPriority(user, &r)))
                    inside.push_back(w);
            }
            if (!inside.empty())
                MoveWindows(TileCells({{unit, inside}}));
            break;
        }
        case 9:
        case 10:
        case 12:
        case 13:
            // A user who holds part of the wall powers it unit by unit.
            SetCubePower(*this, ctx, id, m_userUnitIds,
                         m_isAdmin || m_userUnitIds.size() >= static_cast<std::size_t>(wall->row) * wall->column,
                         m_selectedUnits, m_isLedWall);
            break;
        case 17:
        case 18: ShowHideCubeIp(*this, id); break;
        case 41:
        case 42:
            if (ctx.unit) {
                cubes::CLcdTrimDlg dlg(id == 41 ? cubes::LcdTrim::Colour : cubes::LcdTrim::WhiteBalance, ctx.unit->oid,
                                       m_wallId, this);
                dlg.exec();
            }
            break;
        case 43:
            if (const auto *cube = dynamic_cast<const BASE_CUBE_RESOURCE *>(ctx.unit.get())) {
                cubes::CLboCubeIdDlg dlg(cube->index.x & 0xFFFFu, cube->index.y & 0xFFFFu, cube->oid, m_wallId, this);
                dlg.exec();
            }
            break;
        case 46:
            if (ctx.unit) {
                cubes::CLboTestPatternDlg dlg(ctx.unit->oid, m_wallId, this);
                dlg.exec();
            }
            break;
        case 16: {
            std::shared_ptr<TVK_RESOURCE> detail;
            if (ctx.unit && GetWallDetail(detail)) {
                cubes::CDlgGetCubeIP dlg(detail, ctx.unit->oid, this);
                dlg.exec();
            }
            break;
        }
        case 6: {
            std::shared_ptr<TVK_RESOURCE> detail;
            if (ctx.processor && ctx.hasOutput && GetWallDetail(detail)) {
                // The processor of the unit acted on: the wall's processors
                // may share a host, and outputs may carry no address.
                if (ctx.ctrl) {
                    ShowDeviceStatusWindow(*this, detail, ctx.output.ip, RT_PROCESSOR, ctx.processor->oid);
                } else {
                    cubes::CProcessorInfoDlg dlg(ctx.output.ip, detail, this, ctx.processor->oid);
                    dlg.exec();
                }
            }
            break;
        }
        case 5:
        case 40:
        case 68: {
            // The LCD system pages, else the unit's status and version.
            std::shared_ptr<TVK_RESOURCE> wallDetail;
            const auto *cube = dynamic_cast<const BASE_CUBE_RESOURCE *>(ctx.unit.get());
            if (!cube || !GetWallDetail(wallDetail)) {
                // Nothing to show it of: said, not dropped in silence.
                MsgBox(cube ? TextOr(L"IDS_UNIT_STATUS_WALL_UNREAD",
                                     L"The display unit's status cannot be shown: this wall's configuration could not "
                                     L"be read from the master.")
                            : TextOr(L"IDS_UNIT_STATUS_NO_UNIT",
                                     L"The display unit's status cannot be shown: no display unit of this wall lies "
                                     L"under the click (a wall without display units has none)."),
                       L"", 0);
                break;
            }
            {
                const std::wstring first = FirstUnitId();
                std::shared_ptr<TVK_RESOURCE> detail;
                if (id == 40 || IsParvo345Unit(first)) {
                    CDlgSetLCDKSysOption dlg(m_wallId, *cube, this);
                    dlg.exec();
                } else if (IsParvo740Unit(first)) {
                    CDlgSetLBOSysOption dlg(m_wallId, *cube, this);
                    dlg.exec();
                } else if (ctx.ctrl && id == 5 && GetWallDetail(detail)) {
                    ShowDeviceStatusWindow(*this, detail,
                                           cubes::CubeLabel(static_cast<int>(cube->index.y), static_cast<int>(cube->index.x))
                                               .toStdWString(),
                                           RT_CUBE);
                } else if (id == 5 && m_selectedUnits.size() > 1 && GetWallDetail(detail)) {
                    cubes::CSelectedCubesDlg dlg(detail, m_selectedUnits, this);
                    dlg.exec();
                } else if (GetWallDetail(detail)) {
                    cubes::CCubeStatusInfoDlg dlg(cube->oid, detail, id == 68,
                                                  cubes::IsRaVondControl(cube->ctrlstring), this);
                    dlg.exec();
                }
            }
            break;
        }
        case 20: {
            std::shared_ptr<TVK_RESOURCE> detail;
            if (!ctx.unit || !GetWallDetail(detail))
                break;
            std::wstring type;
            for (const auto &[key, value] : ctx.params)
                if (key == L"DeskTopType")
                    type = value;
            const auto *unit = dynamic_cast<const BASE_DEVICE_RESOURCE *>(ctx.unit.get());
            const bool ravond = unit && __StrIStrW(unit->ctrlstring.c_str(), L"RaVondType");
            CDlgDesktopSet dlg(detail, ctx.unit->oid, type, ravond, this, this);
            dlg.exec();
            break;
        }
        case 23: {
            std::shared_ptr<TVK_RESOURCE> detail;
            if (!GetWallDetail(detail))
                break;
            const auto *unit = dynamic_cast<const BASE_DEVICE_RESOURCE *>(ctx.unit.get());
            const bool ravond = unit && __StrIStrW(unit->ctrlstring.c_str(), L"RaVondType");
            CWallDeviceOptionSettingDlg dlg(detail, ctx.row, ctx.column, ravond, this);
            dlg.exec();
            break;
        }
        case 24: StartWallEchoProgram(); break;
        case 28: SetCustomGrid(); break;
        case 29: RestoreDefaultGrid(); break;
        case 31:
        case 77: OpenUnitConfig(); break;
        case 32: OpenUnitAdjust(); break;
        case 44: EditZoomRect(); break;
        case 53: OpenPowerParams(); break;
        case 33: StopEcho(); break;
        case 34: StartEcho(); break;
        case 35: {
            std::wstring force;
            GetOidValueFromXML(L"ForceGlobalView", force, L"DisplayWallView");
            if (QString::fromStdWString(force).compare(QStringLiteral("true"), Qt::CaseInsensitive) != 0) {
                m_globalView = !m_globalView;
                Relayout();
                PlaceWindows();
                update();
            }
            break;
        }
        case 45:
            if (ctx.unit)
                OpenBacklightDialog(*ctx.unit);
            break;
        case 54:
            if (auto fn = reinterpret_cast<SetDefaultWndOSDFn>(plexa::os::FindHostSymbol("SetDefaultWndOSD")))
                fn(m_wallId.c_str(), 0);
            break;
        case 61: SwitchWallProcessors(1); break;
        case 62: SwitchWallProcessors(2); break;
        case 64:
        case 65: SetProcessorPowerConfirmed(*this, ctx, id); break;
        case 67:
            for (CTVKWnd *w : m_windows)
                w->show();
            break;
        case 69:
            for (const IdbUnit &u : m_menuState->idbUnits)
                if (u.row == ctx.row && u.column == ctx.column) {
                    CIDBRemoteCtrlDlg dlg(m_wallId, u.unitId, u.unitId, u.row, u.column);
                    dlg.exec();
                    break;
                }
            break;
        case 73: SetUnusableAreaHeight(); break;
        case 76: OpenUnitAdjustAt(ctx.point); break;
        case 101: ToggleDesktopMode(); break;
        case 102:
        case 103: ApplyModePreview(*this, id == 102); break;
        case 2101:
        case 2102:
        case 2104:
        case 2105: {
            const int n = id == 2101 ? 1 : id == 2102 ? 2 : id == 2104 ? 3 : 4;
            std::list<TVK_RECT> regions;
            BuildSplitRegions(static_cast<int>(wall->wallwidth), static_cast<int>(wall->wallheight),
                              static_cast<int>(wall->offset_x), static_cast<int>(wall->offset_y), n, n, regions);
            ApplySplit(*this, std::move(regions));
            break;
        }
        case 2103:
            ApplySplit(*this, FiveSmallOneBig(static_cast<int>(wall->wallwidth), static_cast<int>(wall->wallheight),
                                              static_cast<int>(wall->offset_x), static_cast<int>(wall->offset_y)));
            break;
        default: break; // the dialogs of later pieces, and the items without an action
        }
    } else if (wall && id >= static_cast<int>(kDesktopModeItem)) {
        // A processor desktop mode chosen by its name.
        for (const auto &[name, value] : m_menuState->desktopModeProcessors)
            if (QString::fromStdWString(name).compare(QString::fromStdWString(text), Qt::CaseInsensitive) == 0) {
                SetProcessorsDesktopMode(DesktopModeValueText(value), ctx.processor.get());
                break;
            }
    }
    // Ready for the next pop-up: every named item visible again.
    CXmlMenuManger &m = CWallMenuManager::GetInstance();
    if (auto menu = m.Menus().find(kWallMenuId); menu != m.Menus().end())
        for (const MENU_XML_ITEM &item : menu->second.items)
            if (!item.name.empty())
                m.SetItemVisible(kWallMenuId, item.id, 1);
}

void CTVKWall::ToggleDesktopMode()
{
    m_desktopMode = !m_desktopMode;
    update();
    LoadWallWindows();
    RaiseWallViewEvent(EVENT_WALL_STATE_TOGGLED);
}

void CTVKWall::SwitchWallProcessors(int direction)
{
    std::shared_ptr<TVK_RESOURCE> hold;
    WALL_RESOURCE *detail = GetWallDetail(hold);
    SWITCH_PROC_PARAM item;
    item.action = direction;
    item.wallMainMode = L"AnyMode";
    item.wallBakMode = L"AnyMode";
    if (detail) {
        item.handle = detail->oid;
        item.wallMainMode = detail->wallMainMode;
        item.wallBakMode = detail->wallBakMode;
    }
    struct Answer {
        DeviceAnswer device;
        bool switched = false;
    };
    QPointer<CTVKWall> self(this);
    m_worker->Post<Answer>(
        [item, direction] {
            Answer a;
            std::list<SWITCH_PROC_PARAM> items{item};
            std::list<std::int32_t> results;
            std::wstring end;
            a.device.code = SwitchProc(&items, &results, kDeviceRequestMs, &end);
            if (!Success(a.device.code))
                FetchDeviceErrors(a.device, end);
            // The master answers 1 when the wall went over to its backup
            // processors, and after a switch back to the main ones 1 when it
            // could not reopen the windows there: that way back is done on 0.
            a.switched = Success(a.device.code) && !results.empty() && results.back() == (direction == 1 ? 1 : 0);
            return a;
        },
        [self, direction](Answer a) {
            if (!self)
                return;
            if (!Success(a.device.code))
                CanvasPrompts::Instance().ShowDeviceErrors(a.device.code, a.device.items);
            // The processors in use, the title and the menu follow the
            // switch's result: changed only on success.
            if (a.switched) {
                self->m_showMainProcessors = direction == 2;
                self->ApplyTitle();
                self->NotifyTabTitle();
                self->LoadWallWindows();
            }
            emit self->requestDone(a.device.code);
        });
}

void CTVKWall::EditZoomRect()
{
    std::shared_ptr<TVK_RESOURCE> hold;
    BASE_WALL_RESOURCE *wall = GetWall(hold);
    if (!wall)
        return;
    const CWndZoomInOutDlg::Region now{m_zoomRect.left, m_zoomRect.top, static_cast<int>(m_zoomRect.width),
                                       static_cast<int>(m_zoomRect.height)};
    CWndZoomInOutDlg dlg(static_cast<int>(wall->unitwidth * wall->column),
                         static_cast<int>(wall->unitheight * wall->row), now, this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    const CWndZoomInOutDlg::Region &r = dlg.GetRegion();
    m_zoomRect = {r.left, r.top, static_cast<std::uint32_t>(r.width), static_cast<std::uint32_t>(r.height)};
    if (!SaveZoomRect())
        LogHelper::GetInstance()->Warn(L"CTVKWall::EditZoomRect", __LINE__, L"zoom region of {} not stored", m_wallId);
}

void CTVKWall::SetUnusableAreaHeight()
{
    std::shared_ptr<TVK_RESOURCE> hold;
    BASE_WALL_RESOURCE *wall = GetWall(hold);
    if (!wall)
        return;
    CSetDisableAreaHeightDlg dlg(static_cast<int>(wall->wallheight), static_cast<int>(m_menuState->maskTopHeight));
    if (dlg.exec() != QDialog::Accepted)
        return;
    BASE_SPLITSCREEN_INFOR record;
    record.wallid = m_wallId;
    record.topHeightDisable = static_cast<std::uint32_t>(dlg.Height());
    QPointer<CTVKWall> self(this);
    m_worker->Post<std::uint64_t>(
        [record] {
            std::wstring end;
            return ApplySplitScreenResourceSTL(&record, end, 3000);
        },
        [self](std::uint64_t code) {
            if (!self)
                return;
            self->update();
            emit self->requestDone(code);
        });
}

namespace {

void ApplySplit(CTVKWall &canvas, std::list<TVK_RECT> regions)
{
    WallMenuState &st = canvas.MenuState();
    st.customRegions.clear();
    canvas.update();
    BASE_SPLITSCREEN_INFOR record;
    record.wallid = canvas.WallId();
    record.topHeightDisable = st.maskTopHeight;
    record.leftWidthDisable = st.maskLeftWidth;
    record.rightWidthDisable = st.maskRightWidth;
    record.areas = std::move(regions);
    QPointer<CTVKWall> self(&canvas);
    // The master stores the record and pushes it back to every client.
    canvas.Worker()->Post<std::uint64_t>(
        [record] {
            std::wstring end;
            return ApplySplitScreenResourceSTL(&record, end, 3000);
        },
        [self](std::uint64_t code) {
            if (self)
                emit self->requestDone(code);
        });
}

// Posts one device request; a failure shows the per-device result window.
// timeoutCounts: the library's wait time-out counts as sent (logged).
void PostDeviceRequest(CTVKWall &canvas, std::function<DeviceAnswer()> work)
{
    QPointer<CTVKWall> self(&canvas);
    canvas.Worker()->Post<DeviceAnswer>(std::move(work), [self](DeviceAnswer a) {
        if (!self)
            return;
        if (!Success(a.code))
            CanvasPrompts::Instance().ShowDeviceErrors(a.code, a.items);
        emit self->requestDone(a.code);
    });
}

void SetCubePower(CTVKWall &canvas, const WallMenuContext &ctx, int c, const std::list<std::wstring> &heldUnits,
                  bool allUnitsOperable, const std::set<std::pair<int, int>> &selected, bool led)
{
    auto *unit = dynamic_cast<BASE_CUBE_RESOURCE *>(ctx.unit.get());
    if (!unit)
        return;
    const bool wholeWall = c == 10 || c == 13;
    const std::wstring target = wholeWall && !led ? std::wstring() : unit->oid;
    const bool on = c == 9 || c == 10;
    const wchar_t *questionKey = on ? L"IDS_STR_CHECKIFPOWERON" : L"IDS_STR_CHECKIFPOWEROFF";
    const std::wstring question = Lang(questionKey);
    if (question.empty()) {
        LogHelper::GetInstance()->Warn(L"SetCubePower", __LINE__, L"no text for {}: nothing sent", questionKey);
        return;
    }
    if (canvas.Options().GetBool(L"WALLBool_CubePower") &&
        canvas.MsgBox(question, L"", ui::MB_YESNO) == ui::IDNO)
        return;
    const std::list<DEVICE_OPTION_VALUE> option = Option(L"CubePower", on ? L"ON" : L"OFF");
    const std::wstring wallId = canvas.WallId();
    if (wholeWall && !allUnitsOperable) {
        // A user who holds part of the wall powers the units he holds, one
        // request each; every failed unit is reported together.
        // An LED unit's power is its wall's paced power sequence.
        const unsigned wait = led ? led::kLedPowerWaitMs : 5000;
        PostDeviceRequest(canvas, [wallId, heldUnits, option, wait] {
            DeviceAnswer a;
            for (const std::wstring &id : heldUnits) {
                std::wstring end;
                const std::uint64_t code = SetDeviceOption(wallId, id, RT_CUBE, L"", option, end, wait, nullptr);
                if (Success(code))
                    continue;
                a.code = code;
                std::list<OPERATION_ERROR_INFO> items;
                if (!end.empty())
                    GetErrorInfoSTL(end, items, 3000, nullptr);
                if (items.empty()) {
                    // No details from the master: the unit and its status.
                    OPERATION_ERROR_INFO e;
                    e.oid = id;
                    e.type = RT_CUBE;
                    e.status = code;
                    items.push_back(e);
                }
                a.items.splice(a.items.end(), items);
            }
            return a;
        });
        return;
    }
    if (led) {
        PostDeviceRequest(canvas, [wallId, target, option] {
            DeviceAnswer a;
            std::wstring end;
            a.code = SetDeviceOption(wallId, target, RT_CUBE, L"", option, end, led::kLedPowerWaitMs, nullptr);
            if (!Success(a.code))
                FetchDeviceErrors(a, end);
            return a;
        });
        return;
    }
    const std::pair<int, int> at(static_cast<int>(unit->index.y), static_cast<int>(unit->index.x));
    if (!target.empty() && selected.size() > 1 && selected.count(at)) {
        std::shared_ptr<TVK_RESOURCE> hold;
        std::list<DEVICE_OPTION_VALUE> ids;
        if (WALL_RESOURCE *detail = canvas.GetWallDetail(hold))
            for (const auto &[row, column] : selected)
                for (const WALL_CELL_ENTRY &e : detail->lsp)
                    if (static_cast<int>(e.index.y) == row && static_cast<int>(e.index.x) == column) {
                        DEVICE_OPTION_VALUE v;
                        v.oid = e.oid;
                        ids.push_back(v);
                        break;
                    }
        PostDeviceRequest(canvas, [wallId, ids, option] {
            DeviceAnswer a;
            std::wstring end;
            a.code = Multi_SetDeviceOption(wallId, RT_CUBE, ids, option, end,
                                           5000u * static_cast<unsigned>(ids.size()), nullptr);
            if (!Success(a.code))
                FetchDeviceErrors(a, end);
            return a;
        });
        return;
    }
    PostDeviceRequest(canvas, [wallId, target, option, wholeWall] {
        DeviceAnswer a;
        std::wstring end;
        a.code = SetDeviceOption(wallId, target, RT_CUBE, L"", option, end, 5000, nullptr);
        if (wholeWall && LibraryTimeout(a.code)) {
            LogHelper::GetInstance()->Info(L"SetCubePower", __LINE__,
                                           L"whole-wall power of {} timed out: taken as sent", wallId);
            a.code = 0;
        }
        if (!Success(a.code))
            FetchDeviceErrors(a, end);
        return a;
    });
}

void ShowHideCubeIp(CTVKWall &canvas, int c)
{
    const std::wstring wallId = canvas.WallId();
    const std::list<DEVICE_OPTION_VALUE> option = Option(L"ShowHideCubeIP", c == 17 ? L"ON" : L"OFF");
    PostDeviceRequest(canvas, [wallId, option] {
        DeviceAnswer a;
        std::wstring end;
        a.code = SetDeviceOption(wallId, L"", RT_CUBE, L"", option, end, 0, nullptr);
        if (!Success(a.code))
            FetchDeviceErrors(a, end);
        return a;
    });
}

void ApplyModePreview(CTVKWall &canvas, bool show)
{
    struct Answer {
        std::uint64_t code = 0;
        std::list<MODE_ERROR_INFO> items;
    };
    const std::wstring wallId = canvas.WallId();
    QPointer<CTVKWall> self(&canvas);
    canvas.Worker()->Post<Answer>(
        [wallId, show] {
            Answer a;
            std::wstring end;
            a.code = ModePreviewApply2(wallId, show, end, 3000, nullptr);
            if (!Success(a.code) && !end.empty())
                GetModeErrorInfoSTL(end, a.items, 3000, nullptr);
            return a;
        },
        [self](Answer a) {
            if (!self)
                return;
            if (!Success(a.code))
                CanvasPrompts::Instance().ShowModeErrors(a.code, a.items);
            emit self->requestDone(a.code);
        });
}

void SetProcessorPowerConfirmed(CTVKWall &canvas, const WallMenuContext &ctx, int c)
{
    auto *proc = dynamic_cast<BASE_DEVICE_RESOURCE *>(ctx.processor.get());
    if (!proc)
        return;
    const std::wstring question = Lang(c == 64 ? L"IDS_STR_CHECKIFPROCPOWERON" : L"IDS_STR_CHECKIFPROCPOWEROFF");
    const std::wstring progress = Lang(c == 64 ? L"IDS_STR_PROCPOWERSWITCHINGON" : L"IDS_STR_PROCPOWERSWITCHINGOFF");
    if (question.empty() || progress.empty() || canvas.MsgBox(question, L"", ui::MB_YESNO) == ui::IDNO)
        return;
    PROC_POWER_PARAM item;
    item.oid = proc->oid;
    item.model = proc->model;
    item.action = c == 64 ? 1 : 2;
    PostDeviceRequest(canvas, [item] {
        DeviceAnswer a;
        std::list<PROC_POWER_PARAM> items{item};
        std::list<std::int32_t> states;
        std::wstring end;
        a.code = ProcPowerControl(&items, &states, kDeviceRequestMs, &end);
        if (!Success(a.code))
            FetchDeviceErrors(a, end);
        return a;
    });
}

} // namespace

void CTVKWall::OpenUnitAdjustAt(QPoint wallPoint)
{
    std::shared_ptr<TVK_RESOURCE> device;
    if (m_isLedWall) {
        device = FindCubeAt(0, 0);
    } else {
        int row = -1, column = -1;
        if (UnitAtPoint(wallPoint, row, column, true) && row >= 0 && column >= 0)
            device = FindSendBoxAt(row, column);
    }
    if (!device || device->oid.empty())
        return;
    const std::wstring id = device->oid;
    const bool brightnessOnly = ledadj::IsBrightnessOnlyUnit(id);
    // A controller that knows only its brightness is asked for nothing else.
    std::list<std::wstring> keys =
        brightnessOnly ? std::list<std::wstring>{ledadj::kGetBrightness} : ledadj::LedWallQueryKeys(id);
    if (m_isLedWall) {
        CLEDWallAdjustDlg dlg(m_wallId, id, std::move(keys), brightnessOnly);
        dlg.exec();
    } else {
        CSendBoxWallAdjustDlg dlg(m_wallId, id, std::move(keys), brightnessOnly);
        dlg.exec();
    }
}

void CTVKWall::NotifyDesktopDialog(const std::wstring &unitId, const std::wstring &type, const std::wstring &mode)
{
    NotifyDesktopPane(m_wallId, unitId, type, mode);
}

void CTVKWall::OpenUnitDesktopSetting(QPoint wallPoint)
{
    if (m_isLedWall)
        return;
    int row = -1, column = -1;
    UnitAtPoint(wallPoint, row, column, true);
    std::shared_ptr<TVK_RESOURCE> cube = row < 0 || column < 0 ? nullptr : FindCubeAt(row, column);
    if (!cube || !dynamic_cast<BASE_CUBE_RESOURCE *>(cube.get()))
        return;
    setCursor(Qt::WaitCursor);
    QPointer<CTVKWall> self(this);
    const std::wstring wallId = m_wallId, unitId = cube->oid;
    const TVK_RES_TYPE type = cube->type;
    m_worker->Post<UnitOptions>(
        [wallId, type, unitId] { return QueryUnitOptions(wallId, type, unitId, L"", L"Basic"); },
        [self, unitId](UnitOptions o) {
            if (!self)
                return;
            self->unsetCursor();
            const auto it = std::find_if(o.values.begin(), o.values.end(),
                                         [](const auto &v) { return v.first == L"DeskTopType"; });
            std::shared_ptr<TVK_RESOURCE> detail;
            if (it == o.values.end() || !self->GetWallDetail(detail))
                return;
            CDlgDesktopSet dlg(detail, unitId, it->second, true, self, self);
            dlg.exec();
        });
}

} // namespace wallview
