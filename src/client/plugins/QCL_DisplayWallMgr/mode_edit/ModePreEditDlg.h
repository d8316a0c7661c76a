// The mode pre-edit dialog: an operator prepares modes on a drawn copy of a
// wall without touching the real one. The left side holds the wall choice
// (the walls he may pre-edit), the type of new windows (LSP or DSP) and the
// list of modes prepared here; the right side draws the current wall as 4:3
// cells, the cells he may not use darker. Signals dropped from the signal
// tree (or the tree's selection placed with a Shift- or Ctrl-drag) become
// drawn windows, one per signal in a grid or one for all with Alt; windows
// are selected, moved and resized alone or as a group within his units,
// snapped to whole units with a double click and closed from a menu. Add
// mode turns the drawn windows into a mode of the list; Save mode adds or
// changes the selected modes on the master; Execute applies the first.
//
// Threads: GUI thread only. Add, modify, apply and window-creation requests
// and their error fetches run on the dialog's request worker; answers come
// back as queued calls. The wall manager posts the wall messages
// (WM_WALL_RESOURCE_ADDED ...) from its own GUI-thread handlers.
//
// Coordinates: "drawn" points and rectangles are in the canvas's (the
// dialog client area's) coordinates; window records hold wall pixels.
#pragma once

#include <QCL_PlexaExplorerHelper/SysOptions.h>
#include <QCL_SoftwareUI/SUIDialog.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_ResourceRecords/WindowRecords.h>

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <atomic>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CSUIButton;
class CSUIComboBox;
class CSUIListCtrl;
class CSUIRectTracker;
class QMimeData;
class QRubberBand;
class QLabel;
struct RESOURCE_ERROR_INFO;
struct WND_ERROR_INFO;

namespace pluginkit {
class RequestWorker;
}

namespace wallmgr {

class CModePreEditDlg;

// Control ids of template 4050.
enum ModePreEditCtrl : int {
    kPreEditTemplate = 4050,
    kLblWall = 4035, kCmbWall = 4027, kLblWndType = 4146, kCmbWndType = 4030, kListModes = 4043,
    kBtnAddMode = 4109, kBtnSaveMode = 4107, kBtnExecute = 4115, kDrawArea = 4106,
    kMenuModeWnd = 4052, kCmdCloseModeWnd = 32775, kCmdCloseAllModeWnd = 32776,
};

// The process-wide counter of drawn windows' handles: never reset.
std::uint32_t NextModeWndHandle();

// Wall pixels <-> drawn pixels relative to the drawn wall's origin, with the
// unit and cell sizes; unchanged when any size is 0. Wall rectangles come out
// with even positions and sizes.
QRect WallToDrawn(const TVK_RECT &rect, int unitW, int unitH, int cellW, int cellH);
TVK_RECT DrawnToWall(const QRect &rect, int unitW, int unitH, int cellW, int cellH);

// The drawn wall in a drawing area: 4:3 cells, centred; invalid (sizes 0)
// without rows, columns or area.
struct WallLayout {
    bool valid = false;
    int cellWidth = 0, cellHeight = 0;
    QRect wall;
};
WallLayout ComputeWallLayout(const QRect &area, int rows, int columns);

// The window type a dropped resource turns `type` into, and its signal output.
int AdjustWndTypeBySignal(const TVK_RESOURCE &resource, int type, std::int32_t *output);

// One drawn window: a child of the canvas painted with QPainter (title bar
// 20 pixels). Its left-button presses, moves and releases go to the dialog
// as direct calls.
class CModeWnd : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTitleHeight = 20;
    CModeWnd(CModePreEditDlg *dialog, QWidget *canvas, const TVK_WINDOW &record, std::wstring wallId);

    TVK_WINDOW record;          // wall pixels
    TVK_RECT saved;             // restore target of a double click
    std::wstring wallId;
    bool selected = false;
    std::list<TVK_WINDOW> menuTargets;
    std::shared_ptr<TVK_RESOURCE> signal;
    std::wstring Title() const;

    void OnDoubleClick();
    // The context menu at a screen point; `choose` (tests) picks the command,
    // by default the skinned menu 4052 is tracked.
    void OnContextMenu(QPoint screen);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    CModePreEditDlg *m_dialog;
};

// The name dialog of Add mode: an editable, sorted combo of the listed
// modes' names.
class CModeNameDlg : public CSUIDialog {
    Q_OBJECT
public:
    static constexpr int kMaxNameLength = 128;
    CModeNameDlg(CModePreEditDlg *owner, const std::vector<std::wstring> &listedNames);
    // The key of the refusal of a typed name (already trimmed), or empty when
    // it is accepted: empty or too long, or a master's mode not listed here.
    static std::wstring CheckName(const std::wstring &name, bool listed, bool onMaster);
    static std::wstring Trim(const std::wstring &text);
    std::wstring Name() const { return m_name; }
    CSUIComboBox *Combo() const { return m_combo; }
    void OnOk();
    // Shows a refusal (tests replace it).
    std::function<void(const std::wstring &key)> message;

private:
    CModePreEditDlg *m_owner;
    CSUIComboBox *m_combo = nullptr;
    std::wstring m_name;
};

class CModePreEditDlg : public CSUIDialog {
    Q_OBJECT
public:
    explicit CModePreEditDlg(QWidget *parent);
    ~CModePreEditDlg() override;

    // ---- Read access (tests, the name dialog) ----
    const std::wstring &CurrentWall() const { return m_wallId; }
    bool Admin() const { return m_admin; }
    int Rows() const { return m_rows; }
    int Columns() const { return m_columns; }
    QSize CellSize() const { return {m_cellW, m_cellH}; }
    QRect DrawnWall() const { return m_drawnWall; }
    QRect DrawArea() const;
    QWidget *Canvas() const { return m_canvas; }
    const std::vector<CModeWnd *> &ModeWnds() const { return m_wnds; }
    CModeWnd *ActiveWnd() const { return m_active; }
    const std::list<unsigned long> &PermittedUnits() const { return m_permitted; }
    const std::list<std::shared_ptr<TVK_RESOURCE>> &WallList() const { return m_walls; }
    CSUIComboBox *WallCombo() const { return m_wallCombo; }
    CSUIComboBox *TypeCombo() const { return m_typeCombo; }
    CSUIListCtrl *ModeList() const { return m_list; }
    CSUIButton *AddButton() const { return m_add; }
    CSUIButton *SaveButton() const { return m_save; }
    CSUIButton *ExecuteButton() const { return m_execute; }
    std::shared_ptr<MODE_RESOURCE> ModeOfRow(int row) const;
    MODE_RESOURCE *FindModeByName(const std::wstring &name) const;
    std::vector<std::wstring> ListedNames() const;
    bool Busy() const;

    // ---- Operations ----
    void LoadWalls();
    void SelectWall(const std::wstring &wallId);
    void CalcWallLayout();
    void PlaceModeWnds();
    CModeWnd *CreateModeWnd(const TVK_WINDOW &record);
    // Windows for resources in a drawn rectangle; false when refused.
    bool CreateWndsForSignals(QRect rect, const std::vector<std::shared_ptr<TVK_RESOURCE>> &resources);
    // A drop at a drawn point: false outside the drawn wall.
    bool OnDropSignals(QPoint point, const QMimeData *data);
    void CloseAllModeWnds();
    void CloseModeWnds(const std::list<TVK_WINDOW> &targets);
    void SelectModeWnd(CModeWnd *wnd, bool single);
    bool CollectSelectedWnds(std::vector<CModeWnd *> &out, std::uint32_t handle) const;
    void MakeActive(CModeWnd *wnd);
    bool IsUnitUsable(int row, int column) const;
    bool IsRectUsable(const QRect &rect) const; // relative to the drawn wall's origin
    // Moves every selected window by the edge deltas (drawn pixels); a window
    // that would cover a unit it may not use stays.
    void MoveSelectedByDelta(int dl, int dt, int dr, int db);

    // The mouse on the canvas or a window (drawn points).
    void OnLButtonDown(QPoint point, CModeWnd *under);
    void OnMouseMove(QPoint point);
    void OnLButtonUp(QPoint point);
    bool Dragging() const;

    // Add mode with a given name (the name dialog's answer); false when
    // nothing was added.
    bool AddMode(const std::wstring &name);
    void OnAddMode();
    void OnSaveMode();
    void OnExecuteMode();
    void OnModeSelected(int row);
    void UpdateButtons();

    // Wall changes on the master.
    void AddWall(const std::wstring &id);
    void RemoveWall(const std::wstring &id);
    void ModifyWall(const std::wstring &id);

    // ---- Replaceable for tests ----
    // A message by its language key, or a text ready to show (the sentence
    // of a list that could not be read).
    std::function<void(const std::wstring &key)> message;
    std::function<std::optional<std::wstring>()> askName;
    std::function<void(std::uint64_t code, const std::list<RESOURCE_ERROR_INFO> &list)> showResError;
    std::function<void(std::uint64_t code, const std::list<WND_ERROR_INFO> &list)> showWndError;
    std::function<unsigned(CModeWnd *wnd, QPoint screen)> trackMenu;
    // The drop, the rubber band and the menu log nothing else; tests read the
    // last rubber band shown.
    QRect LastBand() const { return m_lastBand; }
    void ShowMessage(const std::wstring &key);
    // The same with a text already in the interface's language.
    void ShowText(const std::wstring &text);
    // The user's wall rights could not be read (for wallId, or every wall):
    // logged, and said with the read's status; he is given no unit.
    void SayRightsUnread(const wchar_t *where, const std::wstring &wallId, std::uint64_t unread);

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class CModeWnd;
    friend class CModeCanvas;
    void BuildControls();
    void LayoutControls();
    void PaintCanvas(QPainter &p);
    void FillWallCombo();
    void TakeWall(const std::shared_ptr<TVK_RESOURCE> &wall);
    void AddModeToList(const std::shared_ptr<MODE_RESOURCE> &mode);
    void RemoveWnd(CModeWnd *wnd);
    std::vector<int> SelectedRows() const;
    QRect ToDrawn(const TVK_RECT &r) const;
    TVK_RECT ToWall(const QRect &r) const;
    // The text of a key, or the template text when the language file has none.
    std::wstring T(const wchar_t *key, const wchar_t *fallback) const;

    QWidget *m_canvas = nullptr;
    QLabel *m_lblWall = nullptr, *m_lblType = nullptr;
    CSUIComboBox *m_wallCombo = nullptr, *m_typeCombo = nullptr;
    CSUIListCtrl *m_list = nullptr;
    CSUIButton *m_add = nullptr, *m_save = nullptr, *m_execute = nullptr;
    QRubberBand *m_band = nullptr;

    std::wstring m_wallId;
    bool m_admin = false;
    std::wstring m_userId;
    int m_wallOption = -1; // the user's wall option (non-administrators)
    int m_rows = 0, m_columns = 0, m_unitW = 0, m_unitH = 0, m_cellW = 0, m_cellH = 0;
    QRect m_drawnWall;
    std::list<std::shared_ptr<TVK_RESOURCE>> m_walls;
    std::map<std::wstring, std::list<unsigned long>> m_unitMap;
    std::list<unsigned long> m_permitted;
    std::vector<bool> m_permittedSet; // the same units by index, for the rights test of each move
    std::shared_ptr<WallRestrictedArea> m_restricted;
    std::vector<std::shared_ptr<MODE_RESOURCE>> m_modes; // row order
    std::vector<CModeWnd *> m_wnds;                       // creation order, children of the canvas
    CModeWnd *m_active = nullptr;
    std::uint32_t m_dragFormat = 0;

    // One drag at a time: a rubber band (kind 1 signals, 2 selection) or a
    // group move of the pressed window.
    enum class Drag { None, BandSignals, BandSelect, Group };
    Drag m_drag = Drag::None;
    QPoint m_pressAt;
    QRect m_bandRect, m_lastBand, m_confine;
    QPointer<CModeWnd> m_pressed;
    bool m_toggled = false;
    std::unique_ptr<CSUIRectTracker> m_tracker;
    ui::CRect m_trackStart;

    std::unique_ptr<pluginkit::RequestWorker> m_worker;
};

// The wall manager's hook: the dialog, modeless, made once.
QWidget *OpenModePreEditDialog(QWidget *parent);

} // namespace wallmgr
