// The wall canvas (CTVKWall): the widget that shows one display wall as a
// grid of its display units fitted into the canvas, with one wall window
// (CTVKWnd) per window open on the wall. It never changes its windows on its
// own: the wall view posts it the master's pushed changes as window messages
// (WallMessages.h), which it applies on the GUI thread. Master requests of
// the canvas run on its wall's request worker; their answers come back as
// queued calls.
//
// Coordinates: wall pixels are the wall's own resolution; canvas pixels are
// the widget's. The grid always fits the area left for it, keeping one unit's
// aspect ratio, centred (the grid origin).
//
// GUI thread only, bar WallId() and WallStateFlag(), which are read-only
// after construction or atomic.
#pragma once

#include "../WallViewOptions.h"
#include "HotProtection.h"
#include "SplitScreen.h"

#include <QCL_PlexaExplorerHelper/MessageDispatch.h>
#include <QCL_SoftwareUI/Types.h>

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QImage>
#include <QWidget>

#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <chrono>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class QMimeData;
class QSlider;
class QRubberBand;
class CSUIRectTracker;
struct WallRestrictedArea;
struct MOVE_WND_PARAM;
struct WND_ERROR_INFO;

namespace pluginkit {
class RequestWorker;
}
class CMDeviceLayoutWnd;
class CSUIMenu;
class CSUIButton;
class CAudioCtrl;
class MDEVICE_RESOURCE;
class MDEVICE_LAYOUT_RESOURCE;

namespace wallview {

class CTVKWall;
class CTVKWnd;
class LayoutPanels;
struct WallEchoAnswer;
struct WallMenuState;
struct WallMenuContext;

// What a canvas needs of the wall view around it (the manager implements it;
// widget tests give their own).
class ICanvasHost {
public:
    virtual ~ICanvasHost() = default;
    virtual const CWallViewOptManager &Options() const = 0;
    virtual void SetCurrentWall(const std::wstring &wallId) = 0;
    virtual const std::wstring &NoSignalText() const = 0;
    virtual const std::wstring &Text(const std::wstring &key) const = 0;
    // The wall view's folder ".displaywallview/" (the zoom-region files).
    virtual std::filesystem::path DataFolder() const = 0;
    // Whether the wall view's echo (and so live video) is on.
    virtual bool PreviewOn() const { return true; }
    // The centralised wall: the canvas of the first wall, in the order of the
    // local store's walls, that is open and not itself driven by a single
    // 620T-family processor; null when there is none. GUI thread. Null too
    // when the store's walls could not be read, and then `unread` (when
    // given) takes the read's failure: not knowing is no "none".
    virtual CTVKWall *GetFirstWallCanvas(std::uint64_t *unread = nullptr) const
    {
        if (unread)
            *unread = 0;
        return nullptr;
    }
};

// The playback query of a recorded signal's id "A~B\u2237t1\u2237t2": A, B and
// the times in seconds (0 when a part is missing or no number). False
// without "~" or with an empty part.
bool ParsePlaybackId(const std::wstring &id, std::wstring &first, std::wstring &second, std::int64_t &t1,
                     std::int64_t &t2);

class CTVKWall : public QWidget {
    Q_OBJECT
public:
    // The canvas makes its wall's request worker; its answers come back to
    // the canvas (dropped once it is gone).
    CTVKWall(std::shared_ptr<TVK_RESOURCE> wall, ICanvasHost *host, QWidget *parent = nullptr);
    ~CTVKWall() override;

    // What WM_CREATE did: unit sizes, title, the wall's status and windows
    // asked on the worker, the wall made current.
    void Start();
    pluginkit::RequestWorker *Worker() const { return m_worker.get(); }
    // The wall kind by the store's record: its first unit's id begins "led"
    // in any case.
    static bool IsLedWallRecord(const std::wstring &wallId);
    // The kind the wall view decided (an LED wall has LED unit sizes).
    void SetLedLayout(bool led);

    // The record as a wall, looked up in the local store by id when the held
    // record is a plain resource (and kept from then on).
    BASE_WALL_RESOURCE *GetWall(std::shared_ptr<TVK_RESOURCE> &out);
    WALL_RESOURCE *GetWallDetail(std::shared_ptr<TVK_RESOURCE> &out);
    const std::wstring &WallId() const { return m_wallId; }
    void LoadWallSettings();
    // A wall of exactly one processor whose model is of the 620T family
    // (the processor looked up in the local store): false for null, for no
    // or several processors and for a processor the store lacks.
    static bool IsOrv620TWall(const WALL_RESOURCE *wall);
    // Set by LoadWallSettings from IsOrv620TWall: windows opened on such a
    // wall take the centralised-wall step first (CentralWall.cpp).
    bool NeedsCentralWall() const { return m_needsCentralWall; }

    // ---- Geometry -------------------------------------------------------------------
    bool IsGlobalView();
    // The widths (left, right) and heights (top, bottom) of the panels
    // docked at each side of the canvas; no panel adds nothing.
    struct PanelSizes {
        int left = 0, top = 0, right = 0, bottom = 0;
    };
    // Only shown panels count.
    PanelSizes GetPanelSizes() const;
    // The grid's top-left corner: centred in the client area less the
    // panels, after the left and top panels. A grid larger than that area
    // gets a negative offset.
    static QPoint GridOriginIn(const QRect &client, const PanelSizes &panels, const QRect &grid);
    // kind 0: the whole-wall grid, 1: the operable grid, 2: the current one.
    QPoint GetGridOrigin(int kind);
    QRect FitWallGrid(const QRect &area, int rows, int columns);
    QRect FitOperableGrid(const QRect &area, int rows, int columns);
    // Wall pixels <-> canvas pixels (grid coordinates of the whole wall).
    void MapWallRect(TVK_RECT &rect, bool toWall) const;
    QPoint MapGridPoint(QPoint p, bool toWall);
    static void SnapToGrid(QPoint &p, int columns, int rows, int cellWidth, int cellHeight);
    // False (nothing written) while a cell size is 0; row -1 below the grid.
    bool UnitAtPoint(QPoint p, int &row, int &column, bool wholeWall);
    bool IsWndInView(const TVK_WINDOW &window) const;
    void UpdateWndVisibility(CTVKWnd *wnd);
    // Rights, restricted area and thermal protection: WallRights.cpp.
    // `reason` (when given) gets the refusal text of a refused unit.
    bool IsUnitOperable(int row, int column, std::wstring *reason = nullptr) const;
    bool CalcMaxWndRect(const QRect &client, TVK_RECT &out, bool fromWindow);
    // A window record's rectangle in canvas pixels (origin included).
    QRect WndCanvasRect(const TVK_RECT &rect);
    void PlaceWindows();

    // ---- Zoom-in region (wall pixels), one file "<wall id>.xml" per wall ------------
    const TVK_RECT &ZoomRect() const { return m_zoomRect; }
    void SetZoomRect(const TVK_RECT &rect) { m_zoomRect = rect; }
    // False when nothing was written (no folder, a wall id that is no plain
    // file name, a write error).
    bool SaveZoomRect() const;
    // A missing or unreadable file leaves the region as it is.
    void LoadZoomRect();

    // ---- Windows ---------------------------------------------------------------------
    void LoadWallWindows();
    void ApplyWindow(const std::shared_ptr<TVK_WINDOW> &record);
    void SetActiveWnd(CTVKWnd *wnd);
    CTVKWnd *ActiveWnd() const;
    CTVKWnd *FindWnd(std::uint32_t id) const;
    // False once the canvas is being destroyed: its windows, deleted after
    // it as its children, must not call into it then.
    std::shared_ptr<const bool> AliveToken() const { return m_alive; }
    const std::list<CTVKWnd *> &Windows() const { return m_windows; }
    bool WindowsLoaded() const { return m_windowsLoaded; }
    // The split-screen record's first load has answered (or failed).
    bool SplitScreenLoaded() const { return m_splitScreenLoaded; }

    // ---- State read by the wall view and the windows ----------------------------------
    const CWallViewOptManager &Options() const;
    ICanvasHost *Host() const { return m_host; }
    int UnitWidth() const { return m_unitWidth; }
    int UnitHeight() const { return m_unitHeight; }
    int CellWidth() const { return m_cellWidth; }
    int CellHeight() const { return m_cellHeight; }
    QRect WallRect() const { return m_wallRect; }
    QRect OperableRect() const { return m_operableRect; }
    int OperableCellWidth() const { return m_operableCellWidth; }
    int OperableCellHeight() const { return m_operableCellHeight; }
    int UserPriority() const { return m_userPriority; }
    bool IsAdminUser() const { return m_isAdmin; }
    bool IsLedLayout() const { return m_isLedWall; }
    bool ModePreviewOn() const { return m_modePreviewOn; }
    bool SupportModePreview() const { return m_supportModePreview; }
    bool WallEnabled() const { return m_wallEnabled; }
    bool ShowMainProcessors() const { return m_showMainProcessors; }
    int WallStateFlag() const { return m_wallState.load(); }
    // How many window messages of each number reached the canvas.
    int Deliveries(unsigned message) const;
    // The last "%d/%d/%d" badge text drawn ("" before any).
    const QString &BadgeText() const { return m_badgeText; }
    // The operable units (row * 256 + column) and their (row, column) pairs.
    void ApplyOperableUnits(const std::list<unsigned long> &units);
    // The Override* calls put rights in place of those Init loads from the
    // client core (the administrator answer, the user's units, the operable
    // areas, the restricted area, the wall's enable state). Tests only: no
    // setting, command line or message of a shipped program reaches them.
    void OverrideAdministrator(bool admin) { m_isAdmin = admin; }
    void OverrideUserUnitIds(std::list<std::wstring> ids) { m_userUnitIds = std::move(ids); }
    void SetCaptionHeight(int pixels) { m_captionHeight = pixels; }
    void OverrideWallEnabled(bool enabled) { m_wallEnabled = enabled; }
    // ---- Echo pictures and live video (TVKWallEcho.cpp) ----------------------------------
    // Every window's echo picture dropped and repainted (echo switched off;
    // skipped for more than 1000 windows).
    void ClearEchoImages();
    // How many windows took a picture or repainted for echo (tests, benchmarks).
    std::uint64_t EchoRepaints() const { return m_echoRepaints; }
    // Drops every window's echo picture older than kEchoPictureStaleAfter at
    // `now` (the canvas's timer asks each second while a window holds one);
    // the count dropped.
    int DropStaleEchoPictures(std::chrono::steady_clock::time_point now);
    bool EchoStaleTimerRunning() const { return m_echoStaleTimer != 0; }

    // ---- Wall echo, signal notifications, helper commands (TVKWallEcho.cpp) ----------
    // Commands 24, 33 and 34 of the wall and window menus. The echo flag is
    // Control or Shift held together with H while the command runs.
    // 24: the master starts the wall's echo and the wall echo program opens it.
    void StartWallEchoProgram();
    // 33: the canvas and, half a second later, every window repainted.
    void StopEcho();
    // 34: the master starts the wall's echo; a refusal shows its result window.
    void StartEcho();
    static bool EchoFlag();
    // The desktop mode to every processor of the wall, sent on the worker
    // (not awaited, errors not shown); nothing without `confirm`.
    void SetProcessorsDesktopMode(const std::wstring &mode, const void *confirm);
    // What the backlight dialog of a display unit is opened with: the unit's
    // model, the wall and whether the unit speaks the newer protocol.
    struct BacklightDialogArgs {
        std::wstring model, wallId;
        bool protocol = false;
    };
    static BacklightDialogArgs BacklightArgsFor(const TVK_RESOURCE &unit, const std::wstring &wallId);
    // Command 45: the unit's back-light dialog, modal (true once it closed).
    bool OpenBacklightDialog(const TVK_RESOURCE &unit);
    // The custom grid file of LED walls beside the client program.
    static std::filesystem::path LedCustomSizeFile();
    // Tests: another file (test programs running side by side would share
    // the one beside them); empty: back to the client's. GUI thread only.
    static void SetLedCustomSizeFileForTest(std::filesystem::path file);

    // Paints the grid (no windows) into `painter` over `rect`.
    void Draw(QPainter &painter, const QRect &rect);

    // ---- Operations an LED wall canvas does its own way (led/TVKLedWall.h) -----------
    // The rows and columns Draw lays its cells out in; the plain canvas
    // keeps the grid it was given.
    virtual void AdjustDrawnGrid(int &rows, int &columns) const { (void)rows, (void)columns; }
    // The wall rectangle a window's canvas rectangle stands for, in wall
    // pixels (what maximising gives it): on a plain canvas the largest
    // block of operable units around it.
    virtual bool GetWndWallRect(const QRect &client, TVK_RECT &out) { return CalcMaxWndRect(client, out, true); }
    // Wall menu commands 53, 32, 31 (and 77, window menu 277: the same
    // configuration), 29 and 28: nothing on a plain canvas.
    virtual void OpenPowerParams() {}
    virtual void OpenUnitAdjust() {}
    virtual void OpenUnitConfig() {}
    virtual void RestoreDefaultGrid() {}
    virtual void SetCustomGrid() {}
    // Wall menu 76 and window menu 276: the adjustment dialog of the
    // device at a canvas point (whole-wall coordinates): on an LED wall its
    // first unit's `CLEDWallAdjustDlg`, on any other wall the sending box
    // placed at the cell's `CSendBoxWallAdjustDlg`; nothing without one.
    // Modal, on the GUI thread.
    virtual void OpenUnitAdjustAt(QPoint wallPoint);
    // Command 44: the zoom-region dialog; OK stores the region in the zoom file.
    void EditZoomRect();
    // The custom grid laid over the wall (0: the wall's own value).
    int CustomRows() const { return m_customRows; }
    int CustomColumns() const { return m_customColumns; }

    // ---- Rights, restricted area, thermal protection (WallRights.cpp) ---------------
    bool IsUnitOperableAt(QPoint canvasPoint, std::wstring *reason);
    // Wall pixels.
    bool IntersectsRestrictedArea(int x, int y, int width, int height) const;
    // A canvas rectangle (relative to the whole-wall grid unless
    // relativeToClient, then in canvas coordinates).
    bool IsRectOperable(QRect rect, bool relativeToClient);
    bool IsWndOperable(const TVK_WINDOW &window) const;
    // False too when the user's units of the wall could not be read, `unread`
    // (when given) then taking the read's status, else 0: nothing is then
    // the user's, and the caller tells him (ReportRightsUnread).
    bool IsWndInUserArea(const TVK_RECT &rect, const CTVKWnd *wnd, std::uint64_t *unread = nullptr) const;
    // The user's rights on the wall could not be read, so `where` did
    // nothing: logged, and (when `tell`) the result window shows him the
    // read's status.
    void ReportRightsUnread(const wchar_t *where, std::uint64_t status, bool tell = true);
    bool CollectUserUnitIds(const std::wstring &wallId, const std::list<unsigned long> &keys,
                            std::list<std::wstring> &out);
    std::wstring GetUnitIdAt(int row, int column) const;
    bool GetHotProtectTip(int row, int column, std::wstring &out) const;
    bool GetHotProtectTipAt(QPoint canvasPoint, std::wstring &out);
    bool IsUnitHotProtected(int row, int column) const;
    // Device events 137 (on) and 136 (off) and timer 1's expiry.
    void SetHotProtection(const std::wstring &unitId, bool on);
    void ExpireHotProtection();
    const CHotProtectionHelper &HotProtection() const { return m_hotProtection; }
    bool HotTimerRunning() const { return m_hotTimer != 0; }
    // How often the windows were repainted after the pane became active.
    int WindowRefreshes() const { return m_windowRefreshes; }
    // The unit's drawn text ("" when none).
    QString UnitText(const std::wstring &unitId) const;
    // How old a protection report may grow (default three minutes).
    static void SetHotProtectExpiryForTest(unsigned long long ms);
    void OverrideRestrictedArea(std::shared_ptr<WallRestrictedArea> area);
    const std::shared_ptr<WallRestrictedArea> &RestrictedArea() const { return m_restrictedArea; }

    // ---- Owner walls (WallWindowOps.cpp) ----------------------------------------------
    // A wall named in the client setting "ExWindowOwnerWallList" shows the
    // part left of its last column in miniature in the bottom unit of that
    // column: every window opened there by a rubber band gets a copy there,
    // which follows its moves and closes with it. The last column is
    // restricted for the operator.
    bool IsExWindowOwnerWall() const { return m_isExWindowOwnerWall; }
    // Window id on the owner wall -> id of its miniature copy.
    const std::map<unsigned, unsigned> &OwnerWndCopies() const { return m_ownerWndCopies; }
    // The copy's rectangle for a window rectangle (wall pixels); false on
    // another wall, a wall of one column or a rectangle reaching into the
    // last column.
    bool OwnerCopyRect(const TVK_RECT &rect, TVK_RECT &copy) const;
    void SetDesktopModeForTest(bool on) { m_desktopMode = on; }
    bool DesktopMode() const { return m_desktopMode; }
    // The ground and border colour of a wall in desktop mode.
    static QColor DesktopModeColour();
    void OverrideOperableAreas(const std::list<QRect> &areas) { m_operableAreas = areas; }
    // The wall view's text of a key, else the fixed English fallback.
    std::wstring TextOr(const wchar_t *key, const wchar_t *fallback) const;
    // The three-line refusal of windows the user may not operate.
    std::wstring WndRefusalText() const;
    // A message box through the wall view's prompts (tests answer them).
    int MsgBox(const std::wstring &text, const std::wstring &caption, unsigned type);

    // ---- Drops and the left button on the canvas (WallDrop.cpp) ---------------------
    int GetWndTypeAt(int wanted, QPoint canvasPoint);
    // The drop routine; true when the drop was taken. Handlers and messages
    // run later, as queued calls.
    bool DropData(const QMimeData *data, std::uint32_t format, QPoint canvasPoint);
    // rect: canvas coordinates less the grid origin. 0 when the request was
    // queued, -1 when nothing was sent.
    int OpenWndInRect(int signalType, QRect rect, int windowType);
    // A wall rectangle reaching into the masked top band starts below it;
    // false when it lies wholly inside the band.
    bool CutTopBand(TVK_RECT &wallRect) const;
    void SelectUnitsInRect(QRect canvasRect);
    const std::set<std::pair<int, int>> &SelectedUnits() const { return m_selectedUnits; }
    // The press of the left button at a canvas point (from the canvas or
    // handed over by a window).
    void OnLButtonDown(QPoint canvasPoint);
    // A press with D held: the desktop settings of the cube under the point
    // (whole-wall coordinates), once the wall's worker has read its desktop
    // type; nothing on an LED wall, beside a cube or without that type.
    void OpenUnitDesktopSetting(QPoint wallPoint);
    // A unit of this wall changed its desktop (the desktop settings dialog
    // after a change, the unit's own switch of device events 49 and 50):
    // the plug-in's desktop pane takes it when it shows this wall.
    void NotifyDesktopDialog(const std::wstring &unitId, const std::wstring &type, const std::wstring &mode);
    // Tells the tab control holding the canvas that a window was selected
    // (or, with null, that none is): 0x2B18 with its record, freed here when
    // nobody took it.
    void NotifySelection(CTVKWnd *wnd, bool selected);
    // The tab control holding the canvas (its nearest tab-widget ancestor),
    // to which the canvas hands its 0x2B18 and 0x2B19 records; null when
    // the canvas is not in one.
    QWidget *TabControl() const;
    // The wall window under a canvas point, or null.
    CTVKWnd *WndAtPoint(QPoint canvasPoint) const;
    // The sub-window cell of a split window under a point (the window's
    // coordinates): the id its cell shows; empty outside the cells, in the
    // caption band or for a window of one cell.
    static std::wstring SubWindowIdAt(const CTVKWnd &wnd, QPoint wndPoint);
    // The drag format of the signal plug-in (the canvas's own signal drags).
    static std::uint32_t SignalDragFormat();
    bool RubberBandActive() const { return m_band != nullptr; }
    // The mouse on the canvas or on one of its windows (canvas points): the
    // windows hand their events over, so a press, its moves and its release
    // reach one place whichever widget Qt gives them to.
    void CanvasMousePress(QPoint canvasPoint, Qt::MouseButton button);
    void CanvasMouseMove(QPoint canvasPoint);
    void CanvasMouseRelease(QPoint canvasPoint, Qt::MouseButton button);
    void CanvasDoubleClick(QPoint canvasPoint);
    // Escape: a band or a window drag in progress ends without effect.
    void CancelGesture();

    // ---- Selection, window gestures, moves (WndGestures.cpp) ------------------------
    void SelectWnd(CTVKWnd *wnd, bool selected, bool exclusive);
    // The selected windows in selection order; id -1: all of them.
    std::vector<CTVKWnd *> CollectSelectedWnds(int id = -1) const;
    // The window gesture of a press on `wnd` (point in its coordinates). The
    // bring-to-top request runs on the worker; when it fails, its device
    // errors are shown and the press ends: a drag still tracked is cancelled
    // and a move released before the answer is never sent.
    void OnWndLButtonDown(CTVKWnd *wnd, QPoint wndPoint, const std::wstring &action);
    bool WndTracking() const;
    // Snap of a dragged rectangle (canvas pixels) to neighbouring windows.
    QRect SnapWindowRect(const TVK_WINDOW &window, QRect rect, int dl, int dt, int dr, int db) const;
    // Every selected movable window by the same edge changes (canvas pixels).
    int MoveSelectedWindows(const TVK_WINDOW &window, int dl, int dt, int dr, int db, bool *several);

    // ---- Closing, moving, tiling, maximising, hot keys (WallWindowOps.cpp) ----------
    int CloseWindows(std::list<TVK_WINDOW> windows, bool interactive);
    int CloseAllWindows();
    int CloseOtherWindows();
    int CloseWindow(const TVK_WINDOW &window, bool interactive);
    int MoveWindows(std::list<MOVE_WND_PARAM> items);
    int MoveWindowTo(const TVK_WINDOW &window, int x, int y, int w, int h);
    bool CanPlaceWindow(const TVK_WINDOW &window, QRect rect, bool fromWall);
    void CollectWndsInRect(const TVK_RECT &rect, std::vector<CTVKWnd *> &out) const;
    void ClampWallRect(TVK_RECT &rect) const;
    void ClampLedRect(TVK_RECT &rect) const;
    // The selected windows the user may change, grouped by first unit, each
    // group tiled on a square grid of its unit; the items sent.
    std::list<MOVE_WND_PARAM> PrepareTile();
    static std::list<MOVE_WND_PARAM> TileCells(const std::list<std::pair<TVK_RECT, std::vector<CTVKWnd *>>> &cells);
    int ToggleWindowMaximize(CTVKWnd *wnd);
    // Asked first ("Are maximize the window?"): the largest allowed block
    // of whole operable units around the window. -1 when nothing was sent.
    int MaximizeWindow(std::uint32_t id);
    // A style keyword ("WinLock", "WinImageShow" ...) for the selection when
    // `window` is selected, else for it alone; windows it may not apply to,
    // or the user may not operate, are left out (the refusal shown once to
    // a non-administrator). The number of windows it went to.
    int SetStyleOptionForSelection(const TVK_WINDOW &window, const std::wstring &keyword);
    // Ctrl with E, Left, Right, T (modifier 0x11 only).
    void HandleHotKey(std::uint32_t modifier, std::uint32_t key);
    // The first two selected windows of different signals exchange them.
    int ExchangeSelectedSignals();
    int OpenActiveAtZoomRect();
    int CloseAtZoomRect();
    int SwitchActiveAudioOn();

    // ---- Window audio and the canvas's audio strip (WallAudio.cpp) ------------------
    // What the master tells of a window's sound. Read on the worker: the
    // explorer helper's audio record and the audio control's share a name,
    // so the volume travels as four numbers (default, minimum, maximum,
    // current).
    struct WndAudioRead {
        bool ok = false, hadAudio = false, canPlay = false, canSilence = false, playing = false;
        int stateIndex = 3;
        std::array<int, 4> value{};
    };
    // Worker side (WallWindowOps.cpp): a 3000 ms request each.
    static WndAudioRead ReadWndAudio(const std::wstring &wallId, unsigned handle);
    static bool SendWndAudio(const std::wstring &wallId, unsigned handle, const std::wstring &key,
                             const std::wstring &value);
    // Reads the window's audio parameters (null: the active window) on the
    // worker; `done` gets, on the GUI thread, whether the window has sound
    // it can play (false at once without a window). The canvas keeps the
    // parameters of a window with sound and forgets them otherwise.
    void RefreshWndAudio(CTVKWnd *wnd, std::function<void(bool)> done);
    // The GUI half of RefreshWndAudio: true when the parameters were kept.
    bool StoreWndAudio(std::uint32_t id, const WndAudioRead &read);
    // Hands the kept parameters to the audio strip: shown for the window
    // when `show`, hidden otherwise; nothing for a window without them.
    void ApplyWndAudio(CTVKWnd *wnd, bool show);
    // The frame's audio panel follows the window the operator works on: it
    // gets the same values as the canvas strip (volume: default, minimum,
    // maximum, value), shown or not (WallWindowOps.cpp, beside the explorer
    // helper's audio record).
    void HandAudioToFrame(std::uint32_t id, const std::wstring &signal, bool show, const std::array<int, 4> &volume,
                          int stateIndex, bool playing, bool canSilence);
    // The strip's on/off button: "AudioPlay" 0 while the sound plays (the
    // volume shown as 0 at once), else 1. The pushed style change decides.
    void OnAudioButton();
    // The strip hidden, the grid laid out without it, no audio window.
    void HideAudioControls();
    CTVKWnd *AudioWnd() const;
    CAudioCtrl *AudioCtrl() const { return m_audioCtrl; }
    // The volume control's parts (null before it exists), for tests that
    // cannot include its header beside the explorer helper's audio one.
    QSlider *AudioSlider() const;
    QWidget *AudioMuteButton() const;
    std::wstring AudioValueText() const;
    QRect AudioStripCtrlGeometry() const;
    CSUIButton *AudioButton() const { return m_audioButton; }
    int AudioPlaying() const { return m_audioPlaying; }
    bool AudioApplied() const { return m_audioApplied; }
    bool AudioStripShown() const;
    // A kept parameter of a window ("" when none): "HadAudio", "CanPlay",
    // "CanSlience", "Playing", "StateIndex".
    std::wstring AudioParam(std::uint32_t id, const std::wstring &key) const;
    // Case-insensitive key access to a key/value list.
    static std::wstring GetParamValue(const std::list<DEVICE_OPTION_VALUE> &list, const std::wstring &key);
    static void SetParamValue(std::list<DEVICE_OPTION_VALUE> &list, const std::wstring &key, const std::wstring &value);
    // The per-unit filter of the selection (locked, hidden, still, several
    // units dropped); the refusal shown once to a non-administrator.
    std::vector<CTVKWnd *> FilterOneUnitWnds(const std::vector<CTVKWnd *> &wnds, bool interactive);
    int PendingRequests() const;

    // Runs on the worker: a window request and, when it fails, its detail
    // items; the result window shows on the GUI thread.
    void PostWndRequest(std::function<std::uint64_t(std::wstring &end)> request, bool reportTimeout = true,
                        std::function<void(std::uint64_t)> done = {});

    // ---- Multi-device view and docked layout panels (WallMDevice.cpp) ----------------
    // The canvas shows the multi-device `res` names (null, or a record of
    // another kind: the wall again).
    void ShowMDevice(const TVK_RESOURCE *res);
    const MDEVICE_RESOURCE *MDevice() const { return m_mdevice.get(); }
    int MDeviceRows() const { return m_mdeviceRows; }
    int MDeviceColumns() const { return m_mdeviceColumns; }
    // The channel under a canvas point of the shown multi-device (from 1,
    // row by row); -1 outside its grid.
    int GetMDeviceChannelAtPoint(QPoint p) const;
    // The window open on that channel; -1 for none.
    int GetMenuWndIdAtPoint(QPoint p) const;
    int MenuWndId() const { return m_menuWndId; }
    // Commands 32787 (the channel's window), 32788 (every window of the
    // device), 32789 (the signal path page of the channel's window).
    void OnCloseChannelSignal();
    void OnCloseMDeviceSignals();
    void OnViewSignalPath();
    // A window opened on a multi-device (any window: the panels holding its
    // device hear of it).
    void OnMDeviceWndOpened(const std::shared_ptr<TVK_WINDOW> &wnd);
    void CloseMDeviceWnd(std::uint32_t windowId);
    struct MDeviceChannel {
        std::uint32_t windowId = 0;
        std::wstring signalName;
    };
    // Device id to channel to the window open there.
    const std::map<std::wstring, std::map<int, MDeviceChannel>> &MDeviceChannels() const { return m_mdeviceChannels; }
    // The panels from the wall record; their windows asked on the worker.
    void RebuildLayoutPanels();
    void ArrangeLayoutPanels(const QRect &client, bool boundOnly);
    bool HitTestLayoutPanel(QPoint p);
    std::shared_ptr<CMDeviceLayoutWnd> FindPanelByLayout(const MDEVICE_LAYOUT_RESOURCE *layout) const;
    const LayoutPanels &Panels() const { return *m_layoutPanels; }
    // The docked list sent with the wall when it changed; a refusal shows
    // the result window and the panels go back to what the master holds.
    void SaveDockedLayouts();
    // Saves of the docked list sent so far (tests).
    int DockedSaves() const { return m_dockedSaves; }
    // Shows the multi-device menu and answers the chosen command (0: none);
    // tests replace it to read the items and choose.
    using MenuTracker = std::function<unsigned(CSUIMenu &menu, QPoint screen, QWidget *owner)>;
    static MenuTracker &MDeviceMenuTracker();

    // ---- Split-screen regions and partitions (WallSplitScreen.cpp) --------------------
    // A pushed (or loaded) split-screen record of this wall.
    void ApplySplitScreenCustomData(const SplitScreenData &data);
    const SplitScreenData &SplitScreen() const { return m_split; }
    QRect MaskTop() const { return m_maskTop; }
    void EnterPartition(const WALL_PARTITION_INFO &partition);
    void UpdatePartition(const WALL_PARTITION_LIST &list);
    void LeavePartition();
    bool PartitionMode() const { return m_partitionMode; }
    const WALL_PARTITION_INFO &Partition() const { return m_partition; }
    // How often the canvas refitted its grid for a partition (tests).
    int PartitionRefits() const { return m_partitionRefits; }

    // ---- Context menus (WallMenu.cpp, WallMenuCommands.cpp) --------------------------
    // A right click at a canvas point: the window's menu on a window, else
    // the wall menu once the worker has gathered what it needs.
    void OpenContextMenu(QPoint canvasPoint, QPoint screenPoint);
    void ExecuteWallMenuCommand(int id, const std::wstring &text, const WallMenuContext &context);
    WallMenuState &MenuState() { return *m_menuState; }
    // The first display unit's id of the wall ("" without one).
    std::wstring FirstUnitId();
    std::shared_ptr<TVK_RESOURCE> FindCubeAt(int row, int column);
    std::shared_ptr<TVK_RESOURCE> FindSendBoxAt(int row, int column);
    bool FindUnitProcessor(int row, int column, std::shared_ptr<TVK_RESOURCE> &processor, DISPLAY_OUTPUT &output);
    void ToggleDesktopMode();
    // Main/backup switch (1 main to backup, 2 back) on the worker; the
    // processors in use, the title and the menu follow a success only.
    void SwitchWallProcessors(int direction);
    void SetUnusableAreaHeight();

signals:
    // A wall or window menu was prepared and is about to show (tests).
    void menuPrepared(unsigned menuId);
    // After each window message was applied (tests wait on it).
    void messageApplied(unsigned message);
    // The windows of the first load are on the canvas.
    void windowsLoaded();

    // A window request was answered (the 64-bit result).
    void requestDone(std::uint64_t result);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

protected:
    // Custom rows and columns of an LED wall, each used on its own where it
    // is not 0 (the layout, the unit size); kept in the menu state too.
    void SetCustomGridValues(int rows, int columns);
    void SetUnitSizes();
    void RefitGrid();
    int m_customRows = 0, m_customColumns = 0;
    // The wall rectangle at (x, y) of w x h; false, `out` untouched, when it
    // starts left of or above the wall or is empty.
    static bool StoreWallRect(long long x, long long y, long long w, long long h, TVK_RECT &out);

private:
    void Relayout();
    void DrawWndCountBadge(QPainter &painter);
    // Where the window counts and their icon are drawn; the repaint of that
    // area (the counts change with every window pushed). True when they lie
    // inside the grid's bottom-right corner, where a window may cover them.
    bool WndCountBadgeRects(QRect &icon, QRect &text, Qt::Alignment &align);
    void UpdateWndCountBadge();
    // Inside the grid the counts are drawn once more by a child above the
    // windows (a window in the corner cell would hide the canvas's own).
    void PlaceBadgeOverlay();
    QWidget *m_badgeOverlay = nullptr;
    void ApplyTitle();
    // Tells the host that the canvas's title changed, so its tab follows.
    void NotifyTabTitle();
    void CreateWallWnd(const std::shared_ptr<TVK_WINDOW> &record);
    void UpdateWallWnd(CTVKWnd *wnd, const std::shared_ptr<TVK_WINDOW> &record);
    void RemoveWallWnd(std::uint32_t id);
    void MoveToEnd(CTVKWnd *wnd);
    // Applies one pushed batch with the canvas's updates held, then has the
    // canvas (and its windows) repaint once.
    template <class Apply> void ApplyBatch(std::size_t items, Apply &&apply);
    void SettleBatchPointer();
    void OnWndsOpened(const TVKMSG_LIST &items);
    // Before windows opened on a 620T wall are applied: unless the
    // centralised wall already shows a "DIST" signal, the host is asked
    // (0x2B19 to the tab control) to have the signal plug-in open its
    // "DIST" signal at the centralised wall's top-left cell.
    void RunCentralWallStep();
    void OnWndsMoved(const TVKMSG_LIST &items);
    void OnWndsClosed(const TVKMSG_LIST &items);
    void OnWndsReplaced(const TVKMSG_LIST &items);
    void OnWndsStyleChanged(const TVKMSG_LIST &items);
    void OnWallCleared(const TVKMSG_LIST &items);
    void OnWndParamFileUpdated(const TVKMSG_LIST &items);
    void OnWallModified(const TVK_RESOURCE &wall);
    void ApplyWallResource(std::shared_ptr<TVK_RESOURCE> wall);
    void OnModePreviewChanged(const MSG_WALL_MODE_PREVIEW &msg);
    void OnSignalsChanged(const std::set<std::wstring> &ids);
    // 0x47C: every window of the signal closed, each as the operator would.
    void OnSignalDeleted(const std::wstring &signalId);
    // 0x47B: a non-empty text in a message box.
    void OnShowText(const std::wstring &text);
    // 0x46E: an LED wall's entry of the custom grid file forgotten.
    void OnForgetLedCustomSize();
    // The master asked to start the wall's echo on the worker; `done` gets
    // the answer on the GUI thread while the canvas lives.
    void PostWallEchoStart(std::function<void(CTVKWall &, const WallEchoAnswer &)> done);
    // WM_ECHO_IMAGE (a batch of new pictures) and WM_USE_PLAYER (wParam 1:
    // live video on in every window).
    void OnEchoMessage(const ui::WindowMessageEvent &message);
    int GridRows();
    int GridColumns();

    std::shared_ptr<TVK_RESOURCE> m_wall;
    std::wstring m_wallId;
    ICanvasHost *m_host = nullptr;
    std::unique_ptr<pluginkit::RequestWorker> m_worker;

    int m_unitWidth = 0, m_unitHeight = 0;
    bool m_isAdmin = false;
    bool m_windowsLoaded = false;
    bool m_splitScreenLoaded = false;
    bool m_windowsRequested = false;
    std::uint32_t m_clrMasked = 0x808080, m_clrBackground = 0x343434;
    QRect m_wallRect;
    std::list<CTVKWnd *> m_windows; // children of the canvas, in order of last change
    // Each window's place in m_windows by its id: a push of hundreds of
    // windows finds, moves and removes each one without a walk of the list.
    std::unordered_map<std::uint32_t, std::list<CTVKWnd *>::iterator> m_windowIndex;
    QPointer<CTVKWnd> m_activeWnd;
    int m_cellWidth = 0, m_cellHeight = 0;
    bool m_supportModePreview = false;
    bool m_modePreviewOn = false;
    bool m_isLedWall = false;
    bool m_needsCentralWall = false;
    QRect m_availRect;
    int m_userPriority = -1;
    std::list<unsigned long> m_operableUnits;
    // The result window said the rights could not be read at a load of the
    // wall, and no load read them since.
    bool m_rightsUnreadSaid = false;
    std::list<QRect> m_operableAreas;
    std::map<int, std::wstring> m_unitIdByPosition;
    std::map<std::wstring, QString> m_unitTexts;
    // The "row-column" labels as drawn, elided to m_unitLabelWidth in
    // m_unitLabelFont.
    std::map<std::pair<int, int>, QString> m_unitLabels;
    int m_unitLabelWidth = -1;
    QFont m_unitLabelFont;
    std::set<std::pair<int, int>> m_selectedUnits;
    std::vector<std::pair<int, int>> m_operablePositions;
    int m_operableRows = 0, m_operableColumns = 0;
    QRect m_operableRect;
    int m_operableCellWidth = 0, m_operableCellHeight = 0;
    bool m_globalView = false;
    bool m_wallEnabled = true;
    bool m_showMainProcessors = true;
    std::list<std::wstring> m_backupZoomRates;
    int m_captionHeight = 0;
    std::atomic<int> m_wallState{0};
    std::map<unsigned, int> m_deliveries;
    std::set<std::uint32_t> m_closedWhileLoading;
    TVK_RECT m_zoomRect;
    QString m_badgeText;
    std::uint64_t m_echoRepaints = 0;
    QImage m_desktopStateBitmap;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::unique_ptr<WallMenuState> m_menuState;

    // Multi-device view and layout panels.
    std::shared_ptr<MDEVICE_RESOURCE> m_mdevice;
    int m_mdeviceRows = 0, m_mdeviceColumns = 0;
    std::map<std::wstring, std::map<int, MDeviceChannel>> m_mdeviceChannels;
    int m_menuWndId = -1;
    std::unique_ptr<LayoutPanels> m_layoutPanels;
    std::wstring m_dropLayoutId, m_dropMDeviceId;
    unsigned m_panelsSerial = 0; // only the latest window list fills the panels
    int m_dockedSaves = 0;
    QRect FitMDeviceGrid(const QRect &area);
    void DrawMDevice(QPainter &painter, const QRect &rect);
    void ShowMDeviceMenu(QPoint canvasPoint, QPoint screenPoint);
    void FillPanelWindows(const std::shared_ptr<CMDeviceLayoutWnd> &only);
    void OnDropOnLayoutPanel(const std::vector<std::shared_ptr<TVK_RESOURCE>> &sources, QPoint point);
    void OnDropLayoutOnPanel(const std::vector<std::shared_ptr<TVK_RESOURCE>> &dropped, QPoint point);
    void OnClearLayoutPanel(const std::wstring &layoutId);
    void OnDropOnMDevice(const std::vector<std::shared_ptr<TVK_RESOURCE>> &sources, QPoint point);
    void CloseMDeviceWindows(const std::set<std::uint32_t> &ids);
    bool HandleMDeviceMessage(ui::WindowMessageEvent &message);
    // The bound panels that are shown, in side order.
    void ForEachShownPanel(const std::function<void(CMDeviceLayoutWnd &)> &f);

    // Split-screen bands and regions, partitions.
    SplitScreenData m_split;
    QRect m_maskTop, m_maskLeft, m_maskRight;
    bool m_partitionMode = false;
    WALL_PARTITION_INFO m_partition;
    int m_partitionRefits = 0;
    void BuildMaskBands();
    void LoadSplitScreen();
    void OnApplySplitScreenAtPoint(const std::vector<std::shared_ptr<TVK_RESOURCE>> &dropped, QPoint point);
    QRect FitPartitionGrid(const QRect &area, int rows, int columns);
    void DrawPartition(QPainter &painter, const QRect &rect);
    void DrawSplitRegions(QPainter &painter, QPoint origin, const QColor &unit, const QColor &border,
                          const QColor &masked);
    // What the unit grids are painted with (the options, read on each paint;
    // the default GUI font selected into p).
    struct GridPaint {
        bool borders = false;
        QColor border, unit1, unit2, masked;
    };
    GridPaint ReadGridPaint(QPainter &p);
    static void FrameSharedEdges(QPainter &p, QRect cell, int row, int column, const QColor &colour);
    // The second label of the unit at the wall's row and column.
    void DrawUnitText(QPainter &p, const QRect &cell, int row, int column) const;
    // The window lies wholly inside the partition shown.
    bool InPartition(const TVK_RECT &rect) const;
    void ShowWallMenu(WallMenuContext context);

    // Rights and thermal protection.
    std::shared_ptr<WallRestrictedArea> m_restrictedArea;
    bool m_isExWindowOwnerWall = false;
    std::map<unsigned, unsigned> m_ownerWndCopies;
    // Reads the owner-wall list and restricts an owner wall's last column.
    void LoadOwnerWall();
    bool m_desktopMode = false;
    std::list<std::wstring> m_userUnitIds;
    bool m_allUnitsOperable = false;
    CHotProtectionHelper m_hotProtection;
    std::map<std::wstring, unsigned long long> m_hotProtectTimes;
    int m_hotTimer = 0;
    // The last maximise used the largest allowed block; the next toggle
    // gives the window back its saved rectangle.
    bool m_maxRectUsed = false;
    // Pane activation: the next paint starts the one-shot window refresh.
    bool m_refreshWndsPending = false;
    int m_refreshTimer = 0;
    int m_echoStaleTimer = 0;
    int m_windowRefreshes = 0;
    void OnDeviceEvent(const STU_EVENT_INFO &info);

    // Window audio: the strip at the top of the canvas (button 1026 and the
    // volume control) shows the sound of m_audioWnd.
    int m_audioBarHeight = 26;
    int m_audioPlaying = 0;
    int m_audioStateIndex = 3; // the mute button's text (3: hidden)
    bool m_audioApplied = false;
    std::vector<std::wstring> m_audioButtonTexts;
    CSUIButton *m_audioButton = nullptr; // children of the canvas
    CAudioCtrl *m_audioCtrl = nullptr;
    QPointer<CTVKWnd> m_audioWnd;
    std::map<std::uint32_t, std::list<DEVICE_OPTION_VALUE>> m_audioParams;
    std::map<std::uint32_t, std::array<int, 4>> m_audioWndIds;
    void PlaceAudioStrip();
    static bool OnAudioCtrlChange(void *self, int kind, int value);
    // Pushed changes of the audio window's sound style and volume.
    void OnAudioStyleChanged(CTVKWnd *wnd, std::uint32_t style, std::uint32_t mask);
    void OnAudioVolumeChanged(std::uint32_t id, int volume);

    // Drops, bands and window drags: one press at a time.
    std::uint32_t m_dragFormat = 0;
    struct Band;
    std::unique_ptr<Band> m_band;
    struct WndDrag;
    std::unique_ptr<WndDrag> m_wndDrag;
    // Shown and hidden before a held batch, and on top during it
    // (ApplyBatch); never seen.
    QWidget *m_batchVeil = nullptr;
    // The bring-to-top request of a press, while its answer is out.
    struct TopRequest;
    struct TopAnswer;
    void OnTopAnswer(const std::shared_ptr<TopRequest> &top, const TopAnswer &answer);
    unsigned long m_selectionSerial = 0;
    void FinishBand(QPoint at, bool cancelled);
    void FinishWndDrag(QPoint at, bool cancelled);
    void TrackWndDrag(QPoint at);
    void ForgetWndDrag();
    // The area windows are dragged in: the current grid in canvas pixels,
    // less the masked top band.
    QRect GridClientRect();
    // The band selection: every window of the current layer (not both) that
    // the rectangle touches, for other users only those in their view.
    void SelectWndsInRect(const QRect &r);
    // A canvas rectangle of the active layout in whole-wall canvas
    // coordinates (unchanged on the whole-wall view).
    QRect ToWholeWallRect(QRect r);
    QRect OperableClientRect();
};

} // namespace wallview
