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

#include <QCL_PlexaExplorerHelper/MessageDispatch.h>
#include <QCL_SoftwareUI/Types.h>

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QImage>
#include <QWidget>

#include <atomic>
#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace pluginkit {
class RequestWorker;
}

namespace wallview {

class CTVKWnd;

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
};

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

    // ---- Geometry -------------------------------------------------------------------
    bool IsGlobalView();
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
    bool IsUnitOperable(int row, int column) const;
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
    const std::list<CTVKWnd *> &Windows() const { return m_windows; }
    bool WindowsLoaded() const { return m_windowsLoaded; }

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
    void SetOperableUnitsForTest(const std::list<unsigned long> &units);
    void SetAdminForTest(bool admin) { m_isAdmin = admin; }
    void SetCaptionHeight(int pixels) { m_captionHeight = pixels; }
    void SetWallEnabledForTest(bool enabled) { m_wallEnabled = enabled; }
    // ---- Echo pictures and live video (TVKWallEcho.cpp) ----------------------------------
    // Every window's echo picture dropped and repainted (echo switched off;
    // skipped for more than 1000 windows).
    void ClearEchoImages();
    // How many windows took a picture or repainted for echo (tests, benchmarks).
    std::uint64_t EchoRepaints() const { return m_echoRepaints; }

    // Paints the grid (no windows) into `painter` over `rect`.
    void Draw(QPainter &painter, const QRect &rect);

signals:
    // After each window message was applied (tests wait on it).
    void messageApplied(unsigned message);
    // The windows of the first load are on the canvas.
    void windowsLoaded();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void Relayout();
    void DrawWndCountBadge(QPainter &painter);
    void ApplyTitle();
    void CreateWallWnd(const std::shared_ptr<TVK_WINDOW> &record);
    void UpdateWallWnd(CTVKWnd *wnd, const std::shared_ptr<TVK_WINDOW> &record);
    void RemoveWallWnd(std::uint32_t id);
    void MoveToEnd(CTVKWnd *wnd);
    // Applies one pushed batch with the canvas's updates held, then has the
    // canvas (and its windows) repaint once.
    template <class Apply> void ApplyBatch(std::size_t items, Apply &&apply);
    void OnWndsOpened(const TVKMSG_LIST &items);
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
    // WM_ECHO_IMAGE (a batch of new pictures) and WM_USE_PLAYER (wParam 1:
    // live video on in every window).
    void OnEchoMessage(const ui::WindowMessageEvent &message);
    void SetUnitSizes();
    int GridRows();
    int GridColumns();

    std::shared_ptr<TVK_RESOURCE> m_wall;
    std::wstring m_wallId;
    ICanvasHost *m_host = nullptr;
    std::unique_ptr<pluginkit::RequestWorker> m_worker;

    int m_unitWidth = 0, m_unitHeight = 0;
    bool m_isAdmin = false;
    bool m_windowsLoaded = false;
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
    QRect m_availRect;
    int m_userPriority = -1;
    std::list<unsigned long> m_operableUnits;
    std::list<QRect> m_operableAreas;
    std::map<int, std::wstring> m_unitIdByPosition;
    std::map<std::wstring, QString> m_unitTexts;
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
};

} // namespace wallview
