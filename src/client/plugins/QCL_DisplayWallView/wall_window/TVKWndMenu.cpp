// The wall window's context menu (menu 200): its condition keys from the
// window's style, the device's window options and the polling state, the
// item rules by rights and wall kind, and its commands.
#include "TVKWnd.h"

#include "../WallViewConstants.h"
#include "../canvas/CanvasPrompts.h"
#include "../canvas/TVKWall.h"
#include "../canvas/WallMenu.h"
#include "../dialogs/DlgTimeIntervalConfig.h"
#include "../dialogs/SignalPathRoadDlg.h"
#include "../options/WndPropertyDlg.h"


#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/ExplorerConfig.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/KeyState.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Rights.h>
#include <QCL_PlexaExplorerHelper/TextHelpers.h>
#include <QCL_PlexaExplorerHelper/WindowAgents.h>
#include <QCL_PlexaExplorerHelper/WindowAudio.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/WindowApi.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/Types.h>

#include <QPointer>

namespace wallview {

namespace {
// Shows the right-click menu of a wall window and carries out the chosen command. TrackContextMenu
// first settles selection and front order, then asks the wall's worker for device options, sound
// and polling state. The answer comes back to a second callback, which turns it into condition
// keys, adjusts single items by lock, rights and wall kind, and tracks the menu. The id picked
// there goes to ExecuteWndMenuCommand together with the window records taken at the click. The
// menu manager is one shared instance, so item states are written again at each opening. The audio
// setter and the two dialog openers at the end work on the same window record.
CXmlMenuManger &WndMenus() { return CWallMenuManager::GetInstance(); }
void WndShow(std::uint32_t id, bool visible) { WndMenus().SetItemVisible(kWndMenuId, id, visible ? 1 : 0); }
void WndState(std::uint32_t id, std::uint32_t state, bool recursive = false)
{
    WndMenus().SetItemState(kWndMenuId, id, state, recursive);
}
bool WndSameNoCase(const std::wstring &a, const wchar_t *b)
{
    return QString::fromStdWString(a).compare(QString::fromWCharArray(b), Qt::CaseInsensitive) == 0;
}
// The automatic window-move test of the client's settings file.
bool AutoTestMoveOn()
{
    // An empty value does not match, so the test stays off unless the setting says "true", in
    // upper or lower case.
    std::wstring value;
    GetOidValueFromXML(L"EnableAutoTestMoveWnd", value, L"DisplayWallView");
    return WndSameNoCase(value, L"true");
}
} // namespace

// Takes the first road whose destination has both a type and an id. On false the two outputs are
// left untouched, so the caller's empty deviceId stays empty and no options are asked for.
bool CTVKWnd::RoadOptionsDevice(const TVK_WINDOW &record, std::wstring &deviceId, int &deviceType)
{
    // A road's source is the signal; its device end (the processor, or
    // the device the master routes it to) is the one that draws the window.
    for (const WND_SPATH_NODE &road : record.spathroad)
        if (road.dest.type != 0 && !road.dest.oid.empty()) {
            deviceId = road.dest.oid;
            deviceType = road.dest.type;
            return true;
        }
    return false;
}

void CTVKWnd::TrackContextMenu(QPoint screenPoint)
{
    if (!m_wall)
        return;
    CTVKWall *wall = m_wall;
    // An unselected window becomes the only selected one; a selected one
    // keeps the selection.
    if (!m_selected) {
        for (CTVKWnd *w : wall->CollectSelectedWnds())
            wall->SelectWnd(w, false, false);
        wall->SelectWnd(this, true, false);
    }
    // Off the desktop layer the window comes to the front, as a press brings
    // it; the answer is not looked at.
    if (m_window.WallDesktopmode != 1) {
        // Read before SetActiveWnd, because afterwards the comparison with ActiveWnd could no
        // longer tell whether the window had been in front already. Without the flag every right
        // click would send a request to the master.
        const bool front = wall->ActiveWnd() == this && (m_window.style & WS_BRING_TO_FRONT);
        wall->SetActiveWnd(this);
        if (!front) {
            // The job gets its own copies of the wall id and the record, since it runs later and
            // must not reach into a window that may have changed or gone by then.
            const std::wstring wallId = wall->WallId();
            const TVK_WINDOW record = m_window;
            wall->Worker()->Post([wallId, record] {
                std::wstring end;
                TopWndFromHelper(wallId, &record, end);
            });
        }
    }
    const QPoint canvasPoint = wall->mapFromGlobal(screenPoint);
    int row = -1, column = -1;
    wall->UnitAtPoint(canvasPoint, row, column, true);
    // A snapshot by value: closing several windows later works on these records, not on whatever
    // is selected when the command is picked. It starts with at least this window.
    std::list<TVK_WINDOW> windows;
    for (CTVKWnd *w : wall->CollectSelectedWnds())
        windows.push_back(w->Record());
    if (windows.empty())
        windows.push_back(m_window);

    // The device whose "Window" options give the style keys: a display-unit
    // window's unit at the point, any other window's device on its road.
    std::wstring deviceId;
    TVK_RES_TYPE deviceType = 0;
    if (m_window.type == WT_LSP) {
        // For a unit that is missing, is not a device or has a KXL board model, deviceId stays
        // empty. The options query is then skipped, so neither SHOW nor PLAY can become a key.
        if (auto cube = wall->FindCubeAt(row, column)) {
            auto *d = dynamic_cast<BASE_DEVICE_RESOURCE *>(cube.get());
            if (d && !IsKxlBoardModel(d->model)) {
                deviceId = cube->oid;
                deviceType = cube->type;
            }
        }
    } else {
        RoadOptionsDevice(m_window, deviceId, deviceType);
    }
    // Carries the worker's findings back to the callback. The defaults matter: a polling window
    // that is not found in the list keeps pollingKnown false and is later offered "StartPolling".
    struct Answer {
        std::set<std::wstring> options;
        bool pollingKnown = false, pollingStopped = true;
        CTVKWall::WndAudioRead audio;
    };
    const std::wstring wallId = wall->WallId();
    const bool polling = !m_window.pollingWndInfo.empty();
    const std::uint32_t handle = m_window.handle;
    const bool hasAudio = (m_window.style & WS_AUDIO_AVAILABLE) != 0;
    // The key is read at the click, because the answer arrives later, when Ctrl may already be
    // released.
    const bool ctrl = IsKeyDown(0x11);
    // Turns null when the window is deleted, which can happen both while the worker runs and while
    // the menu is open. The callback tests it after each of these waits.
    QPointer<CTVKWnd> self(this);
    // A newer right click or Escape drops this preparation.
    const unsigned serial = wall->MenuState().serial;
    wall->setCursor(Qt::WaitCursor);
    // The first function makes the slow requests and uses only captured values, never the window
    // itself. The second receives its Answer and does all the work on widgets and the menu.
    wall->Worker()->Post<Answer>(
        [wallId, deviceId, deviceType, polling, handle, hasAudio] {
            Answer a;
            // Only a window the master marks as having sound is asked about it.
            if (hasAudio)
                a.audio = CTVKWall::ReadWndAudio(wallId, handle);
            if (!deviceId.empty()) {
                std::wstring end;
                EnumDeviceOption(wallId, deviceId, deviceType, L"", L"Window", a.options, 3000, end, nullptr);
            }
            if (polling) {
                std::list<TVK_WINDOW_PTR> all;
                // The paused state comes from the window list read just now and is matched by
                // handle; it is not taken from m_window.
                EnumWallWndSTLEx(wallId, 2, all, 3000);
                for (const TVK_WINDOW_PTR &w : all)
                    if (w && w->handle == handle) {
                        a.pollingKnown = true;
                        a.pollingStopped = w->enablePause;
                        break;
                    }
            }
            return a;
        },
        [self, windows, row, column, ctrl, screenPoint, serial](Answer a) mutable {
            // The window may be deleted, or still exist but no longer belong to a wall; both end
            // the preparation.
            if (!self || !self->m_wall)
                return;
            CTVKWall *wall = self->m_wall;
            // Done before the serial test, so that a preparation dropped there does not leave the
            // wait cursor on the wall.
            wall->unsetCursor();
            if (wall->MenuState().serial != serial)
                return;
            self->m_menuDeviceOptions = a.options;
            const TVK_WINDOW &w = self->m_window;
            const bool shown = w.style & WS_SHOW, locked = w.style & WS_LOCKED;
            std::set<std::wstring> keys;
            for (const std::wstring &o : a.options) {
                // Either option of a pair is enough for its key. A locked window gets neither key,
                // and a hidden one gets no PLAY. Commands 207 and 212 test the same conditions
                // again before they act.
                if ((o == L"WinImageShow" || o == L"WinImageHide") && !locked)
                    keys.insert(L"SHOW");
                if ((o == L"WinImageActive" || o == L"WinImageStop") && !locked && shown)
                    keys.insert(L"PLAY");
            }
            if (shown)
                keys.insert(L"LOCKED");
            // The LED items open the adjustment of the LED wall or of the
            // sending box under the point: without either they would do
            // nothing, so they are not offered.
            if (wall->IsLedLayout() || wall->FindSendBoxAt(row, column))
                keys.insert(L"SupportSendBox");
            if (wall->StoreWndAudio(self->m_window.handle, a.audio))
                keys.insert(L"SupportAudioAdjust");
            // A window with polling info gets one of the two keys: found with enablePause false
            // gives "PausePolling", found with enablePause true or not found gives "StartPolling".
            // Without polling info neither key is set.
            if (self->m_window.pollingWndInfo.size())
                keys.insert(a.pollingKnown && !a.pollingStopped ? L"PausePolling" : L"StartPolling");
            std::vector<std::wstring> used;
            CXmlMenuManger &m = WndMenus();
            // The rule pass must come first. The WndShow calls below then correct single items on
            // top of it, and would be overwritten if the order were turned round.
            m.GetUsedConditions(kWndMenuId, keys, used);
            m.ShowItemsByConditions(kWndMenuId, used);

            const bool selected = self->m_selected;
            WndState(202, selected ? 1 : 0);
            WndState(220, wall->DesktopMode() ? 3 : 1);
            if (locked) {
                for (std::uint32_t id : {201u, 204u, 219u})
                    WndState(id, 0);
                // Order matters: the recursive call sets 206 and everything below it to 0, and the
                // next two calls bring back 206 itself and 213, the lock command. In the other
                // order a locked window could not be unlocked from here.
                WndState(206, 0, true);
                WndState(206, 1);
                WndState(213, 1);
                WndShow(221, false);
            } else {
                for (std::uint32_t id : {201u, 204u, 219u})
                    WndState(id, 1);
                WndState(206, 1, true);
                std::wstring ip;
                // The conditions run from left to right, so the address is looked up only with a
                // signal and a configured client file. The address itself is not used, only
                // whether there is one.
                WndShow(221, self->m_signal && !GetKorbClientFile().empty() && GetSignalIpAddr(self->m_signal, &ip));
            }
            // Echo items by the processor feeding the unit.
            std::shared_ptr<TVK_RESOURCE> proc;
            DISPLAY_OUTPUT output;
            wall->FindUnitProcessor(row, column, proc, output);
            auto *p = dynamic_cast<BASE_DEVICE_RESOURCE *>(proc.get());
            // p is null when the unit has no processor or the resource is not a device; the test
            // stops there and the echo items are hidden.
            const bool echo = p && !isZyloVirtual(p) && IsSupportWallEcho(p->model.c_str());
            for (std::uint32_t id : {24u, 33u, 34u, 38u, 39u})
                WndShow(id, echo);
            if (echo) {
                std::wstring blt;
                GetOidValueFromXML(L"EnableBlt", blt, L"Preview");
                // All five items are visible at this point. With EnableBlt at TRUE, 38 and 39 go
                // and 24, 33 and 34 remain; otherwise 33, 34 and 38 go and 24 and 39 remain.
                if (WndSameNoCase(blt, L"TRUE")) {
                    WndShow(38, false);
                    WndShow(39, false);
                } else {
                    for (std::uint32_t id : {33u, 34u, 38u})
                        WndShow(id, false);
                }
            }
            // A window of 1 by 1 screens gives 1 and leaves item 217 on; 1 by 2 gives 2 and turns
            // it off.
            const bool singleCell = w.rowScreen * w.columnScreen < 2;
            WALL_WND_MENU_INFO info;
            info.column = column;
            info.row = row;
            info.window = w;
            // An administrator keeps all four flags true; the branch below replaces them for other
            // users.
            info.admin = info.operable = info.ownWindow = info.priorityAllows = true;
            // Other users fall into three cases: the window is operable for them, it is merely
            // their own, or it is neither. The last case ends with the refusal message and no
            // menu.
            if (!wall->IsAdminUser()) {
                const std::wstring user = GetCurUerID();
                const bool own = w.user == user;
                const bool operable = wall->IsWndOperable(w);
                info.admin = false;
                info.ownWindow = own;
                info.operable = operable;
                info.priorityAllows = CheckWndOperableByUserPriority(user, &w);
                if (operable) {
                    WndState(220, 0);
                    // Being operable is not enough: a refusal by user priority also ends here,
                    // before the menu is tracked.
                    if (!CheckWndOperableByUserPriority(user, &w)) {
                        wall->MsgBox(wall->WndRefusalText(), L"", ui::MB_OK);
                        return;
                    }
                    for (std::uint32_t id : {201u, 204u, 219u})
                        WndState(id, 1);
                } else if (own) {
                    // An owner without operating rights may still close windows through 201 and
                    // 202, but tiling, maximizing and the desktop mode are off.
                    WndState(201, 1);
                    WndState(202, 1);
                    for (std::uint32_t id : {204u, 219u, 220u})
                        WndState(id, 0);
                } else {
                    wall->MsgBox(wall->WndRefusalText(), L"", ui::MB_OK);
                    return;
                }
                WndState(206, 1);
                WndState(217, singleCell ? 1 : 0);
                WndState(218, 1);
                // Drops the selected windows this user may not touch, so a group command cannot
                // reach them. With three selected and one refused by priority, two records remain
                // for the event and for closing.
                windows.remove_if([&](const TVK_WINDOW &r) {
                    return !(CheckWndOperableByUserPriority(user, &r) && (wall->IsWndOperable(r) || r.user == user));
                });
            } else {
                WndState(217, singleCell ? 1 : 0);
            }
            if (wall->IsLedLayout() && (wall->MenuState().customColumns || wall->MenuState().customRows))
                WndShow(204, false);
            // For such a wall the items 205 to 222 are hidden, except 219 and 220. This runs late
            // on purpose, as it has to override what was shown above, for example 221.
            if (IsInterResource(wall->WallId())) {
                for (std::uint32_t id = 205; id <= 222; ++id)
                    if (id != 219 && id != 220)
                        WndShow(id, false);
                info.operable = false;
            }
            WndShow(223, AutoTestMoveOn() && ctrl);
            {
                // Keeps the wall record alive while it is copied into info. If there is no record,
                // info.wall keeps its default value.
                std::shared_ptr<TVK_RESOURCE> hold;
                if (BASE_WALL_RESOURCE *record = wall->GetWall(hold))
                    info.wall = *record;
                info.windows = windows;
                // Raised once the item states are set and before the menu appears. info is a local
                // object, so a listener may use the pointer only during the call.
                RaiseWallViewEvent(EVENT_WALL_WND_MENU, &info, static_cast<std::int32_t>(sizeof(info)));
            }
            emit wall->menuPrepared(kWndMenuId);
            std::wstring text;
            // Returns when the menu closes. Events are handled meanwhile, so the window can be
            // gone by then and self is tested once more.
            const int id = m.TrackMenu(kWndMenuId, screenPoint.x(), screenPoint.y(), self, &text);
            if (self)
                self->ExecuteWndMenuCommand(id, windows, screenPoint);
        });
}

// Carries out one menu id. Apart from closing several windows, the commands use the window's
// current record or the wall itself, not the snapshot. An id without a case, such as that of a
// menu closed without a choice, does nothing.
void CTVKWnd::ExecuteWndMenuCommand(int id, const std::list<TVK_WINDOW> &windows, QPoint screenPoint)
{
    if (!m_wall)
        return;
    CTVKWall *wall = m_wall;
    // Read after the menu has closed. The window may have been locked or hidden while it was open,
    // which is why 207, 212 and 213 check the style again.
    const std::uint32_t style = m_window.style;
    switch (id) {
    case 24: wall->StartWallEchoProgram(); break;
    case 33: wall->StopEcho(); break;
    case 34: wall->StartEcho(); break;
    case 201:
        // The group is closed only if this window is still selected and more than one record is
        // left; otherwise just this window is closed.
        if (m_selected && windows.size() > 1)
            wall->CloseWindows(windows, true);
        else
            wall->CloseWindow(m_window, true);
        break;
    case 202: wall->CloseOtherWindows(); break;
    case 203: wall->CloseAllWindows(); break;
    case 204: wall->PrepareTile(); break;
    case 207:
        // The option sent is the opposite of the current state: a shown window gets WinImageHide,
        // a hidden one WinImageShow. 212 and 213 toggle in the same way.
        if (!(style & WS_LOCKED))
            wall->SetStyleOptionForSelection(m_window, (style & WS_SHOW) ? L"WinImageHide" : L"WinImageShow");
        break;
    case 212:
        if (!(style & WS_LOCKED) && (style & WS_SHOW))
            wall->SetStyleOptionForSelection(m_window, (style & WS_PLAY) ? L"WinImageStop" : L"WinImageActive");
        break;
    case 213:
        if (style & WS_SHOW)
            wall->SetStyleOptionForSelection(m_window, (style & WS_LOCKED) ? L"WinUnock" : L"WinLock");
        break;
    case 217: OpenPropertyDlg(); break;
    case 218: OpenSignalPathDlg(); break;
    case 219: wall->MaximizeWindow(m_window.handle); break;
    case 220: wall->ToggleDesktopMode(); break;
    case 221:
        if (!StartKorbClient(m_signal))
            wall->MsgBox(getLangDesc(kModuleName, L"IDS_STR_SIGNAL_CONTROL"), L"", ui::MB_OK);
        break;
    case 223:
        // The setting is asked again, but Ctrl is not. 300 is only the dialog's starting value;
        // the test runs with what the user accepted.
        if (AutoTestMoveOn()) {
            CDlgTimeIntervalConfig dlg;
            dlg.m_interval = 300;
            if (dlg.exec() == QDialog::Accepted)
                StartRandomMoveTest(dlg.m_interval);
        }
        break;
    case 225: wall->ApplyWndAudio(wall->ActiveWnd(), true); break;
    case 226:
    case 227: {
        const std::wstring wallId = wall->WallId();
        const TVK_WINDOW record = m_window;
        // 226 pauses and 227 resumes, through one shared request. The list sent holds just this
        // window's record, even when several windows are selected.
        const bool pause = id == 226;
        wall->PostWndRequest(
            [wallId, record, pause](std::wstring &end) {
                std::list<WndOpResult> results;
                return SetMultiWallWndPollingFromHelper(wallId, {record}, results, end, pause, false);
            },
            false);
        break;
    }
    // "LED wall operations": the adjustment of the device under the menu's
    // point; "Wall configuration": the wall's configuration, as the wall
    // menu's entry opens it.
    case 276: wall->OpenUnitAdjustAt(wall->mapFromGlobal(screenPoint)); break;
    case 277: wall->OpenUnitConfig(); break;
    default: break; // items without an action
    }
}

// Kind 0 sets the volume and kind 1 the silence value; any other kind is refused with false. True
// means only that the request was queued: a refusal by the master comes later, on the worker, and
// is just logged.
bool CTVKWnd::SetAudioOutput(int kind, int value)
{
    if (!m_wall || (kind != 0 && kind != 1))
        return false;
    const std::wstring wallId = m_wall->WallId(), key = kind == 0 ? L"AudioOutVolume" : L"AudioOutSilence";
    const std::wstring text = std::to_wstring(value);
    const std::uint32_t id = m_window.handle;
    m_wall->Worker()->Post([wallId, id, key, text] {
        if (!CTVKWall::SendWndAudio(wallId, id, key, text))
            LogHelper::GetInstance()->Info(L"CTVKWnd::SetAudioOutput", __LINE__,
                                           L"the master refused {} {} for window {}", key, text, id);
    });
    return true;
}

CWndPropertyDlg *CTVKWnd::PropertyDlg() const { return m_propertyDlg.data(); }

void CTVKWnd::OpenPropertyDlg()
{
    if (!m_wall)
        return;
    // Owns the wall detail that the raw pointer below refers to, so it has to live until the width
    // and height have been read.
    std::shared_ptr<TVK_RESOURCE> hold;
    const WALL_RESOURCE *wall = m_wall->GetWallDetail(hold);
    if (!wall)
        return;
    PrepareInfoTip();
    // An earlier dialog is detached before the member is pointed at the new one, so that at most
    // one dialog is tied to this window.
    if (m_propertyDlg)
        m_propertyDlg->Detach();
    const std::wstring title = m_signal ? m_signal->name : std::wstring();
    // The dialog gets the address of m_window, not a copy, so it must not use it once this window
    // is gone. It is opened with show(), so this method returns while the dialog is still up.
    m_propertyDlg = new CWndPropertyDlg(m_wall, &m_window, static_cast<int>(wall->wallwidth),
                                        static_cast<int>(wall->wallheight), m_window.paramfile, title, this);
    m_propertyDlg->show();
    m_propertyDlg->raise();
}

void CTVKWnd::OpenSignalPathDlg()
{
    if (!m_wall)
        return;
    std::shared_ptr<TVK_RESOURCE> hold;
    // Called to fill hold, which the dialog needs; without the wall's detail no dialog opens.
    if (!m_wall->GetWallDetail(hold))
        return;
    // Owned for the modal loop only.
    auto dialog = std::make_shared<CSignalPathRoadDlg>(m_window, hold, m_signal, m_wall);
    // A missing language text leaves the title empty, and the English one is used instead.
    std::wstring title = getLangDesc(kModuleName, L"IDS_STR_WNDSIGNALPATH");
    if (title.empty())
        title = L"Signal path";
    dialog->ShowFromTemplate(title, true);
}

} // namespace wallview
