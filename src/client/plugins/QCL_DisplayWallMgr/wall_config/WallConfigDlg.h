// The display-wall configuration dialog: the walls of the system on the left
// (new, change, delete), the current wall's name, rows and columns, the
// devices that drive it as rows of configurations (processor systems,
// display units, LED units, sending boxes) loaded from the local store, the
// wall as a grid of cells on which the operator binds the selected device
// with a rubber band, main and backup processors with their modes, the start
// synchronisation unit, multi-device layouts docked on four side panels with
// a default audio device, and the save with its checks.
//
// Threads: GUI thread only. Every request to the master (walls list, system
// options, LED-cell models, stores and removals) and every look-up of the
// local store that may ask the master runs on the dialog's request worker;
// a question is asked on the GUI thread before its request is queued; the
// wait cursor shows and the save button is disabled while one runs. Answers
// come back as queued calls and change the dialog only after success.
//
// Walls are acted on by their id: each list row carries its wall record,
// names are only shown. Typed rows and columns change the grid at once and
// trim the wall's bindings when the value is committed (focus lost, Enter
// or Save).
#pragma once

#include "CubeConfig.h"
#include "WallGrid.h"
#include "device_dialogs/CubeConfigDlg.h"
#include "device_dialogs/LEDConfigDlg.h"
#include "device_dialogs/LEDWallOffsetDlg.h"
#include "device_dialogs/ProConfigDlg.h"
#include "device_dialogs/ProDisplayDevDlg.h"
#include "device_dialogs/SendBoxConfigDlg.h"

#include <QCL_PlexaExplorerHelper/ProConfig.h>
#include <QCL_PlexaExplorerHelper/ProcessorDisplays.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/SUIDialog.h>

#include <QPointer>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CMDeviceLayoutWndBase;
class CSUIButton;
class CSUIListCtrl;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QRubberBand;
class BASE_CUBE_RESOURCE;
class BASE_PROCESSOR_RESOURCE;
class PROCESSOR_RESOURCE;
class MDEVICE_LAYOUT_RESOURCE;
class MDEVICE_RESOURCE;
class TVK_RESOURCE;
class WALL_RESOURCE;
struct RESOURCE_ERROR_INFO;

namespace wallmgr {

// Control ids of template 4058.
enum WallCfgCtrl : int {
    kWallCfgTemplate = 4058,
    kEdName = 4002, kEdRows = 4006, kEdColumns = 4004,
    kLblName = 4009, kLblRows = 4011, kLblColumns = 4013, kGrpSettings = 4153,
    kRadioPro = 4055, kRadioSendBox = 4236, kRadioCube = 4036, kRadioLed = 4059, kRadioAudio = 4061,
    kRadioLayouts = 4064,
    kBtnAddDevice = 4134, kBtnDelDevice = 4136, kBtnClear = 4140,
    kChkMain = 4099, kChkBackup = 4193, kLblMainMode = 4190, kLblBakMode = 4196, kCmbMainMode = 4194,
    kCmbBakMode = 4195,
    kBtnSave = 4143, kBtnSeat = 4283, kBtnLedOffset = 4142, kLblSync = 4155, kCmbSync = 4028,
    kLblDevices = 4049, kListDevices = 4051, kListSecond = 4054, kGrpVirtualWall = 4017, kPlaceholder = 4020,
    kLblWalls = 4274, kListWalls = 4040, kBtnNewWall = 4081, kBtnDelWall = 4082, kBtnEditWall = 4083,
    kFrameGrid = 4272, kFrameWalls = 4273,
};

// Configuration kinds.
enum class CfgKind : int { Cube = 0, Processor = 1, Led = 2, SendBox = 3 };

// One configuration of units (display, LED or sending-box units) and the
// ids of the unit records made from it.
struct CubeEntry {
    CUBE_CONFIG config;
    std::set<std::wstring> ids;
};
// One processor system and the ids of the processor records made from it.
struct ProEntry {
    PRO_CONFIG config;
    std::set<std::wstring> ids;
};

// The key of a unit configuration in its map: its control string; a
// configuration on an unknown kind of line has none and is keyed by its
// first unit id, so it is never merged with another.
std::wstring CubeMapKey(const CUBE_CONFIG &config, const std::wstring &firstUnitId);

// Everything the dialog reads from the master and the local store when it
// opens (filled on the worker).
struct WallCfgLoad {
    std::uint64_t wallsStatus = 0;
    std::vector<std::shared_ptr<WALL_RESOURCE>> walls;
    std::wstring kandor, halvo;
    std::vector<std::wstring> desktopModels;
    std::list<DEVICE_MODEL_INFO> ledModels;
    std::list<std::shared_ptr<TVK_RESOURCE>> cubes, sendBoxes, processors, layouts, audio, modes;
    std::list<std::wstring> zoom;
    std::wstring defaultAudioName;
    // The types whose list could not be read, with the read's failure, in
    // the order read: the dialog says so instead of showing them empty.
    std::vector<std::pair<int, std::uint64_t>> unread;
};

// Where "Display devices" (of `window` size) opens beside the wall dialog's
// frame `dialog` on a screen's free room `room` (invalid: no screen): a
// window of its own right of the dialog, else left of it, hiding neither
// the cells nor the devices table; without room beside, as far left as the
// screen lets it (over the walls list), clear of the table. Kept on the room.
QRect DisplayDevicesPlace(const QRect &dialog, const QSize &window, const QRect &room);

class CWallConfigDlg : public CSUIDialog {
    Q_OBJECT
public:
    // editState -1 view, 0 a new wall, 1 a change of `wall`; a null wall
    // makes an empty one.
    CWallConfigDlg(int editState, QWidget *parent, std::shared_ptr<WALL_RESOURCE> wall);
    ~CWallConfigDlg() override;

    // ---- What tests and the manager read or drive ----
    bool Loading() const { return m_loading; }
    // Requests queued or running on the worker.
    bool Busy() const;
    int EditState() const { return m_editState; }
    CfgKind Kind() const { return m_kind; }
    const std::shared_ptr<WALL_RESOURCE> &CurrentWall() const { return m_wall; }
    const std::vector<std::shared_ptr<WALL_RESOURCE>> &Walls() const { return m_walls; }
    CWallGrid &Grid() { return m_grid; }
    QWidget *Canvas() const { return m_canvas; }
    CSUIListCtrl *DeviceList() const { return m_devices; }
    CSUIListCtrl *SecondList() const { return m_second; }
    QListWidget *WallsList() const { return m_wallsList; }
    QLineEdit *NameEdit() const { return m_name; }
    QLineEdit *RowsEdit() const { return m_rowsEdit; }
    QLineEdit *ColumnsEdit() const { return m_colsEdit; }
    QComboBox *SyncList() const { return m_sync; }
    QComboBox *MainModes() const { return m_mainModes; }
    QComboBox *BackupModes() const { return m_bakModes; }
    QCheckBox *MainCheck() const { return m_chkMain; }
    QCheckBox *BackupCheck() const { return m_chkBackup; }
    QWidget *Control(int id) const;
    CMDeviceLayoutWndBase *Panel(int side) const;
    const std::map<std::wstring, std::shared_ptr<TVK_RESOURCE>> &Processors() const { return m_processors; }
    const std::map<std::wstring, std::shared_ptr<TVK_RESOURCE>> &Units() const { return m_cubes; }
    const std::map<std::wstring, CubeEntry> &CubeConfigs() const { return m_cubeConfigs; }
    const std::map<std::wstring, CubeEntry> &SendBoxConfigs() const { return m_sendBoxConfigs; }
    const std::map<std::pair<std::wstring, std::wstring>, ProEntry> &ProConfigs() const { return m_proConfigs; }
    const std::vector<std::wstring> &DesktopModels() const { return m_desktopModels; }
    const std::wstring &DefaultAudioName() const { return m_defaultAudioName; }
    void SetBackupZoomForTest(int zoom) { m_zoom = zoom; }

    // Questions and messages (tests answer them); default the skinned box.
    // Answer ui::IDOK / IDCANCEL / IDYES / IDNO.
    std::function<int(const std::wstring &text, unsigned type)> ask;
    // The caption of a box of that type: a question (two or three answers,
    // or the question icon) is captioned "Confirm", a notice "Information".
    static std::wstring BoxCaption(unsigned type);
    // The per-resource result window; default ShowErrorResSUIWnd, modeless.
    std::function<void(std::uint64_t code, const std::list<RESOURCE_ERROR_INFO> &list)> showResult;
    // The Shift key while placing (tests set it).
    std::function<bool()> shiftDown;
    // The wall deletion (default the manager's, which asks first).
    std::function<void(const std::shared_ptr<TVK_RESOURCE> &wall, std::function<void(bool)> done)> deleteWall;

    // ---- Operations (the handlers call them; tests too) ----
    void SelectKind(CfgKind kind);
    void ShowSecondList(int kind); // 0 layouts, 1 audio devices
    void OnMainProcessor();
    void OnBackupProcessor();
    void OnWallSelected(int row);
    void OnNewWall();
    void OnChangeWall();
    void OnDeleteWall();
    void OnSave();
    void OnDeleteDevices();
    // The add/change button: opens the device dialog of the current kind
    // (window-modal, not waited for) on the first selected row's entry.
    void OnAddDevice();
    // The device dialog the button opened last (null when closed).
    CProConfigDlg *ProConfigDialog() const { return m_proDlg.data(); }
    CCubeConfigDlg *CubeConfigDialog() const { return m_cubeDlg.data(); }
    CSendBoxConfigDlg *SendBoxConfigDialog() const { return m_sendBoxDlg.data(); }
    // The LED wall offset button: the dialog on a copy of the wall, whose
    // size and offsets the wall takes when it ends with OK.
    void OnLedOffset();
    CLEDWallOffsetDlg *LedOffsetDialog() const { return m_offsetDlg.data(); }
    // The seat button: the seat sheet for the processor of the selected row
    // (its model, host and port matching, without regard to case), run
    // modally on a copy of the processor; without a row or a match nothing.
    void OnSeatConfig();
    // Runs the seat sheet (tests replace it).
    std::function<void(std::shared_ptr<const PROCESSOR_RESOURCE> processor)> openSeats;
    // The default control strings of the network service and of the
    // serial-over-network server (the system options read at the load).
    const std::wstring &KandorCtrlString() const { return m_kandor; }
    const std::wstring &HalvoCtrlString() const { return m_halvo; }
    // A double click on a processor row: the window of its display devices
    // (made on the first use, kept hidden between uses).
    void OnDeviceRowDoubleClick(int row);
    CProDisplayDevDlg *DisplayDevDialog() const { return m_proDevDlg; }
    // The whole text of a device table cell its column cuts, shown as the
    // cell's tooltip; empty where the cell shows all of it.
    QString DeviceCellTip(int row, int column) const;
    // A processor output dropped on the canvas: binds it to the cell under
    // the point (processor kind only). sysId may be null.
    void DropProcessorOutput(const std::wstring &processorId, const PRO_DISPLAY_DEVICE *device,
                             const std::wstring *sysId, const QPoint &canvasPoint);
    void OnClearSettings();
    void OnRowsTyped();
    void OnColumnsTyped();
    // Trims the wall to the typed size (the edits' commit).
    void CommitSize();
    // Binds the selected rows' device to the cells from first to last.
    void PlaceSelection(const WALL_CUBE_INDEX &first, const WALL_CUBE_INDEX &last);
    void PlaceProcessors(const std::vector<const ProEntry *> &rows, WALL_CUBE_INDEX c0, WALL_CUBE_INDEX c1);
    void PlaceSendBox(const CubeEntry &entry, WALL_CUBE_INDEX c0, WALL_CUBE_INDEX c1, bool adopt);
    void PlaceCubes(const CubeEntry &entry, WALL_CUBE_INDEX c0, WALL_CUBE_INDEX c1, bool led, bool adopt);
    bool IsLedRecord(const CUBE_CONFIG &config) const;
    // Selects device rows (others deselected) and repaints.
    void SelectDeviceRows(const std::vector<int> &rows);
    void FillSyncList();
    // The main and backup mode lists (shown when the backup zoom is listed).
    void FillModes();
    void FillDeviceList();
    // The device table's first three columns as wide as their widest text
    // (header or cell), the control column the rest: nothing is cut.
    void FitDeviceColumns();
    void FillSecondList();
    void LayoutGrid();
    // A panel gives its layout back.
    void ReleaseLayout(const std::wstring &layoutId);
    // Docks a layout on the panel of `side` (0 none) as a drop there would;
    // false when the operator kept the old one.
    bool DropLayout(const std::shared_ptr<MDEVICE_LAYOUT_RESOURCE> &layout, int side);
    bool DropAudio(const std::shared_ptr<MDEVICE_RESOURCE> &device, const QPoint &canvasPoint);
    // The side whose panel contains a canvas point (0 none).
    int PanelSideAt(const QPoint &canvasPoint) const;
    void SetDefaultAudio(int row, bool checked);
    bool AudioChecked(int row) const;
    // The cell text and selection as painted.
    std::wstring CellText(int column, int row, bool *selected = nullptr);
    void PaintCanvas(QPainter &painter);
    // The unit configuration operations the device dialogs call; `stored`
    // (when given) is told, once the master answered, whether the records
    // were stored (a refusal is shown first).
    using StoredFn = std::function<void(bool stored)>;
    void ApplyCubeConfig(const CUBE_CONFIG &config, bool singleUnit, bool ravond, StoredFn stored = {});
    void ApplySendBoxConfig(const CUBE_CONFIG &config, StoredFn stored = {});
    void ApplyProConfigs(const std::list<PRO_CONFIG> &configs);
    // Before configurations at an address and port that a stored processor
    // already has are applied: unless `edited` (what the processor dialog
    // was opened on) is that processor and its type stays, the dialog names
    // the processor there and asks whether to change it, saying a change of
    // type. True to go on.
    bool ConfirmChangeAt(const std::list<PRO_CONFIG> &configs, const PRO_CONFIG &edited);
    bool RavondTest(const CUBE_CONFIG *config) const;
    // Loads the configurations from records (the worker hands them over).
    void LoadConfigurations(const WallCfgLoad &load);

    // Mouse and drag handling of the canvas.
    void CanvasMousePress(QMouseEvent *event);
    void CanvasMouseMove(QMouseEvent *event);
    void CanvasMouseRelease(QMouseEvent *event);
    void StartSecondListDrag();
    bool RubberBandActive() const { return m_band != nullptr; }

protected:
    bool OnInitDialog() override;
    void __ES__RepositionControls(bool init) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The display-device window belongs to this dialog: it goes with it.
    void hideEvent(QHideEvent *event) override;

private:
    void BuildControls();
    void ApplyTexts();
    void ApplyLoad(std::shared_ptr<WallCfgLoad> load);
    // Appends a wall's name to the walls list, with the name as its tooltip.
    void AddWallItem(const QString &name);
    void PlaceDisplayDevDialog();
    void RefreshWalls(std::function<void()> then = {});
    void ShowCurrentWall();
    void ReadDefaultAudio();
    void SetEditing(bool on);
    void SaveModesAndSync();
    void OnSizeTyped(QLineEdit *edit, int &value);
    void SelectProcessorGroup(bool main);
    // The unit size of a placed configuration (asked about when it changes)
    // and, after the placement, the wall size and the adopted rows and columns.
    void TakeUnitSize(const CUBE_CONFIG &cfg, bool led, bool adopt);
    void FinishPlacement(const CUBE_CONFIG &cfg, bool adopt);
    // The check boxes into the members, as a data exchange would.
    void ReadChecks();
    // 1 default found, 0 nothing to ask, 2 ask about a missing default.
    int CollectLayoutsAndAudio(std::list<std::shared_ptr<TVK_RESOURCE>> &copies);
    void StoreWall(std::list<std::shared_ptr<TVK_RESOURCE>> layoutCopies);
    void AfterStore();
    void CreatePanels();
    CMDeviceLayoutWndBase *MakePanel(int side, const std::shared_ptr<TVK_RESOURCE> &layout, const QRect &rect);
    void RemovePanel(int side);
    void AppendLayoutRow(const std::shared_ptr<TVK_RESOURCE> &layout);
    void ShowPanelsForDrag();
    void BeginRequest();
    void EndRequest();
    void Repaint();
    int Ask(const std::wstring &text, unsigned type);
    void ShowError(std::uint64_t code, const std::list<RESOURCE_ERROR_INFO> &list);
    std::vector<int> SelectedRows() const;
    const ProEntry *ProRow(int row) const;
    const CubeEntry *CubeRow(int row) const;
    bool IsSelected(const std::wstring &resourceId, const std::wstring &sysId);
    BASE_PROCESSOR_RESOURCE *FindProcessor(const std::wstring &id) const;
    // A processor record the master took from this dialog, or one it removed.
    void KeepProcessor(const std::shared_ptr<TVK_RESOURCE> &processor);
    void ForgetProcessor(const std::wstring &id);
    void AddDeviceRow(int number, std::uintptr_t data);
    void DeleteUnitRow(const CubeEntry *entry, bool sendBox);
    // The virtual processors of the wall (they come with its IP cubes).
    std::list<std::wstring> VirtualProcessorIds() const;
    // Takes them off the wall; RemoveVirtualProcessors also removes them
    // from the master and shows a refusal with the master's reasons.
    void DropVirtualProcessors();
    void RemoveVirtualProcessors();
    void DeleteProcessorRow(const ProEntry *entry);
    // The units of the stored entry of `config` (the key its first id
    // gives) that `config` no longer covers (fewer rows or columns, another
    // model), none of `ids`: the change removes them with its records.
    static std::list<std::wstring> UncoveredUnits(const std::map<std::wstring, CubeEntry> &map,
                                                  const CUBE_CONFIG &config, const std::set<std::wstring> &ids);
    // The entry of `config` takes `ids` (its key from the first of them) and
    // the units the master still holds though they were to go.
    void MergeConfig(std::map<std::wstring, CubeEntry> &map, const CUBE_CONFIG &config,
                     const std::set<std::wstring> &ids, const std::list<std::wstring> &stillStored);
    const std::wstring &T(const wchar_t *key) const;

    // Members in the dialog's order.
    std::wstring m_wallName;
    int m_rows = 2, m_columns = 2;
    int m_savedRows = 0, m_savedColumns = 0;
    bool m_processorKind = true;
    CfgKind m_kind = CfgKind::Processor;
    int m_secondKind = 0;
    int m_unitWidth = 0, m_unitHeight = 0;
    CWallGrid m_grid;
    int m_editState = -1;
    std::wstring m_broadcast;
    std::shared_ptr<WALL_RESOURCE> m_wall;
    std::vector<std::shared_ptr<WALL_RESOURCE>> m_walls;
    std::map<std::wstring, CubeEntry> m_cubeConfigs, m_sendBoxConfigs;
    std::map<std::pair<std::wstring, std::wstring>, ProEntry> m_proConfigs;
    std::map<std::wstring, std::shared_ptr<TVK_RESOURCE>> m_cubes, m_sendBoxes, m_processors;
    std::map<std::wstring, std::shared_ptr<TVK_RESOURCE>> m_layouts, m_audio;
    // Every processor of the local store, the virtual and other systems' too:
    // what the cells of the wall's entries are named by, read at the load and
    // kept with the dialog's own stores and removals since (KeepProcessor,
    // ForgetProcessor), so that a processor added in this session names its
    // cells and its name and id count as taken.
    std::map<std::wstring, std::shared_ptr<TVK_RESOURCE>> m_allProcessors;
    // The processors', units' and sending boxes' records as this dialog last
    // read or stored them, by type and id: copies, never changed in place. A
    // save changes only the fields where the dialog's record differs from
    // these, and is refused when another user changed one of them meanwhile.
    std::map<std::pair<int, std::wstring>, std::shared_ptr<const TVK_RESOURCE>> m_seen;
    void Seen(const std::shared_ptr<TVK_RESOURCE> &record);
    std::shared_ptr<const TVK_RESOURCE> SeenRecord(int type, const std::wstring &id) const;
    std::map<std::wstring, std::shared_ptr<const TVK_RESOURCE>> SeenOf(int type, const std::set<std::wstring> &ids) const;
    // Says that a save was refused because the stored record named changed
    // after this dialog read it.
    void ShowChangedMeanwhile(const std::wstring &name);
    // One box naming every list of the load the master could not answer,
    // each with its reason; nothing when all were read.
    void ShowUnread(const std::vector<std::pair<int, std::uint64_t>> &unread);
    QPoint m_secondPress{-1, -1};
    std::list<DEVICE_MODEL_INFO> m_ledModels;
    bool m_main = true, m_backup = false;
    bool m_dragging = false;
    std::map<int, CMDeviceLayoutWndBase *> m_panels;
    std::shared_ptr<TVK_RESOURCE> m_dragged;
    std::wstring m_defaultAudioName;
    std::vector<std::wstring> m_desktopModels;
    std::wstring m_kandor, m_halvo;
    int m_proApplied = -1;
    std::map<int, std::shared_ptr<TVK_RESOURCE>> m_mainModeMap, m_bakModeMap;
    std::list<std::shared_ptr<TVK_RESOURCE>> m_modes;
    bool m_wallSizeSet = false;
    bool m_zoomListed = false;
    int m_zoom = 0;
    bool m_loading = true;
    int m_requests = 0;
    bool m_syncingEdits = false;
    bool m_editing = false; // the editing controls (name, rows, columns, save) are enabled
    std::set<int> m_audioChecked; // rows of list 4054 ticked as default

    // Controls.
    QWidget *m_canvas = nullptr;
    QLineEdit *m_name = nullptr, *m_rowsEdit = nullptr, *m_colsEdit = nullptr;
    QRadioButton *m_radioPro = nullptr, *m_radioSendBox = nullptr, *m_radioCube = nullptr, *m_radioLed = nullptr,
                 *m_radioAudio = nullptr, *m_radioLayouts = nullptr;
    CSUIButton *m_addDevice = nullptr, *m_delDevice = nullptr, *m_clear = nullptr, *m_save = nullptr,
               *m_seat = nullptr, *m_ledOffset = nullptr, *m_newWall = nullptr, *m_delWall = nullptr,
               *m_editWall = nullptr;
    QCheckBox *m_chkMain = nullptr, *m_chkBackup = nullptr;
    QComboBox *m_mainModes = nullptr, *m_bakModes = nullptr, *m_sync = nullptr;
    CSUIListCtrl *m_devices = nullptr, *m_second = nullptr;
    QGroupBox *m_virtualWall = nullptr, *m_settings = nullptr, *m_frameGrid = nullptr, *m_frameWalls = nullptr;
    QWidget *m_placeholder = nullptr;
    QListWidget *m_wallsList = nullptr;
    std::map<int, QWidget *> m_controls;
    QSize m_initialClient;
    std::map<int, QRect> m_initialRects;

    // The left-button rubber band (and the right-button one of sending boxes).
    QRubberBand *m_band = nullptr;
    QPoint m_bandOrigin;
    bool m_rightBand = false;

    QPointer<CProConfigDlg> m_proDlg;
    QPointer<CCubeConfigDlg> m_cubeDlg;
    QPointer<CSendBoxConfigDlg> m_sendBoxDlg;
    QPointer<CLEDConfigDlg> m_ledDlg;
    QPointer<CLEDWallOffsetDlg> m_offsetDlg;
    CProDisplayDevDlg *m_proDevDlg = nullptr;

    std::unique_ptr<pluginkit::RequestWorker> m_worker;
};

// Makes the dialog for the manager's hook: modal for 0 and 1 (run, answers
// null), a top-level modeless window for -1 (answered, owned by the caller).
QWidget *OpenWallConfigDialog(int mode, QWidget *parent, std::shared_ptr<WALL_RESOURCE> wall, bool modal);

} // namespace wallmgr
