// CRunInfoMgrDlg: the run-information window, run modally from the tile.
// Its tab control 6020 holds the window tab (CDlgWndList, 6005: the windows
// of the wall the wall view shows) and the device tab (CDlgDevList, 6006:
// the site's devices and their online states, filled once per opening);
// the close button 6015 under the tabs, shown only with the window tab,
// closes the selected windows after the question "optconfig.xml" asks for,
// within the operator's rights (locked windows stay), and says which stayed
// open and why; a refused close shows the per-window result window.
//
// What the window knows between two openings (the per-wall window cache,
// the current wall, its unit size, the operator's units and user id) is a
// CRunInfoState the module keeps. The module's listeners post the pushed
// window events here as CRunInfoMessage (the message numbers below, the
// copied records owned by the event); they are applied on the GUI thread.
// Every request (the wall's windows 0x3005, the operator's units, the
// closing 0x3003 and its results, the device tab's eight) runs on a worker;
// the question is asked on the GUI thread first. GUI thread only.
#pragma once

#include "lists/RunInfoRules.h"

#include <QCL_PlexaExplorerHelper/MessageDispatch.h>
#include <QCL_SoftwareUI/SUIDialog.h>
#include <QCL_SoftwareUI/SUITabCtrl.h>
#include <QCL_SoftwareUI/Types.h>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <set>
#include <string>

class CSUIButton;
class CSUITabCtrlComplex;
class TVK_RESOURCE;
struct WND_ERROR_INFO;

class QLabel;

namespace pluginkit {
class RequestWorker;
}

namespace ommgr {

class CDlgWndList;
class CDlgDevList;

inline constexpr int kRunInfoDialogId = 6000, kRunInfoTabId = 6020, kCloseWindowsButtonId = 6015,
                     kWndListPageId = 6005, kDevListPageId = 6006;

// The messages the module posts to the window.
inline constexpr unsigned WM_RUNINFO_RES_DELETED = 0x0464, WM_RUNINFO_WALL_CHANGED = 0x0465,
                          WM_RUNINFO_WND_CLOSED = 0x0466, WM_RUNINFO_WND_OPENED = 0x0467,
                          WM_RUNINFO_WND_REPLACED = 0x0468, WM_RUNINFO_WALL_CLEARED = 0x0469,
                          WM_RUNINFO_WALL_STATE = 0x046A;

// One posted message and what it carries (freed with the event, delivered
// or dropped): the copied list of pushed records, the new wall id, or the
// deleted mode or wall.
class CRunInfoMessage : public ui::WindowMessageEvent {
public:
    explicit CRunInfoMessage(unsigned message) : ui::WindowMessageEvent(message, 0, 0) {}
    TVKMSG_LIST records;
    std::wstring wallId;
    std::shared_ptr<TVK_RESOURCE> resource;
};

// What the window keeps from one opening to the next (GUI thread).
struct CRunInfoState {
    std::wstring currentWall;
    std::uint32_t unitWidth = 1920, unitHeight = 1080;
    std::set<std::int32_t> operable; // row x 256 + column
    // Not 0: the operator's units of the current wall could not be read (the
    // read's status); nothing is closed for him until they are.
    std::uint64_t operableUnread = 0;
    std::wstring loginUserId;
    CWallWindowCache cache;
    bool closeTextsRead = false;
    CloseTexts closeTexts;
};

// The wall view's answers (with no wall view the outputs stay as given).
std::wstring AskCurrentWall(const std::wstring &previous);
std::int32_t AskWallState(const std::wstring &wallId);

class CRunInfoMgrDlg : public CSUIDialog, public CSUITabCtrl::Notify {
    Q_OBJECT
public:
    explicit CRunInfoMgrDlg(CRunInfoState &state, QWidget *parent = nullptr);
    ~CRunInfoMgrDlg() override;

    CSUITabCtrlComplex *Tabs() const { return m_tabs; }
    CDlgWndList *WindowTab() const { return m_wndList; }
    CDlgDevList *DeviceTab() const { return m_devList; }
    CSUIButton *CloseButton() const { return m_close; }
    // Which wall's windows the window tab lists (the wall view's current wall).
    QLabel *WallLine() const { return m_wallLine; }
    CRunInfoState &State() const { return m_state; }
    // A request of the window or of its device tab is running or its
    // answer not yet applied.
    bool Busy() const;

    // ---- Operations ---------------------------------------------------------------------------------
    // Asks the wall's windows (and, with `units`, the operator's display
    // units of it) on the worker; the answer refills the wall's cache entry
    // (a failure leaves it) and the window tab when shown.
    void RefreshWallWindows(const std::wstring &wallId, bool units);
    // The window tab rebuilt from the cache of the current wall.
    void RefreshLists();
    void LoadWallUnitSize(const std::wstring &wallId);
    // Says which wall's windows the window tab lists.
    void ShowWallLine();
    // The close button: the selected windows of the current wall closed
    // within the operator's rights (see above).
    void OnCloseSelectedWindows();
    void OnTabSelected(CSUITabCtrl *ctrl, CSUITabCtrl::HTAB tab) override;

    // ---- Replaceable windows and requests (tests) --------------------------------------------------
    std::function<bool()> closeTipEnabled;          // "optconfig.xml": ask before closing
    std::function<bool()> askCloseConfirmation;     // true: go on
    std::function<void(const std::wstring &)> tell; // the reason box
    std::function<void(std::uint64_t, const std::list<WND_ERROR_INFO> &)> showWndFailure;

signals:
    // The wall's windows were asked and the answer applied (tests).
    void WallWindowsRead();
    // A close request was answered and its outcome shown (tests).
    void ClosingDone();

protected:
    bool OnInitDialog() override;
    bool event(QEvent *event) override;
    void __ES__RepositionControls(bool init) override;

private:
    void OnMessage(CRunInfoMessage &message);
    void RestoreCursor();
    const CloseTexts &Texts();

    CRunInfoState &m_state;
    CSUITabCtrlComplex *m_tabs = nullptr;
    CDlgWndList *m_wndList = nullptr;
    CDlgDevList *m_devList = nullptr;
    CSUIButton *m_close = nullptr;
    QLabel *m_wallLine = nullptr;
    int m_cursors = 0; // wait cursors set for requests not yet answered
    std::unique_ptr<pluginkit::RequestWorker> m_worker;
};

// The display units of the wall the user may operate: every unit of the
// stored wall for the administrator or a user with wall option 0, the
// units of his wall rights for option 1, none otherwise or when the user
// or wall is not stored. None too when his wall right could not be read,
// `unread` (when given) then taking the read's status, else 0. May ask the
// master: the worker's.
std::set<std::int32_t> OperableUnits(const std::wstring &wallId, bool administrator, const std::wstring &userName,
                                     std::uint64_t *unread = nullptr);

} // namespace ommgr
