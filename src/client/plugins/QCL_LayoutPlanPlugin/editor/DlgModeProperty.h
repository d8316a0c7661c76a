// The mode editor "模式属性": one mode's name, group and order, one tab per
// wall (its own wall, then its further walls), the pre-operations (close the
// processor's signal and application windows, the display-unit windows, the
// desktop windows; replace mode; close multi-device video and audio
// windows), the window list and the switched-signal list of the current
// wall, the drawn wall, and OK / Save as, which store the mode on the master
// with a thumbnail of the drawn wall.
//
// Kind 0 views (read only), 1 adds a mode to a group (on the wall view's
// current wall, taking over the windows shown there now), 2 modifies a
// stored mode. Every kind works on a copy: the store's record is never
// changed. A mode whose id holds "last-" in any case opens read only.
//
// Requests (the wall's windows, the add and modify of the mode and the
// per-resource details of a refusal) run on the dialog's request worker; the
// answers are applied on the GUI thread; OK, Save as and Refresh are
// disabled while one runs. A refusal shows the per-resource result window
// and keeps the dialog open with its fields. GUI thread only.
#pragma once

#include <QCL_PlexaExplorerHelper/ProcessorDisplays.h>
#include <QCL_SoftwareUI/SUIDialog.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QRect>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabBar;
class CSUIListCtrl;
struct RESOURCE_ERROR_INFO;

namespace pluginkit {
class RequestWorker;
}

namespace modeplugin {

class CDlgModeProperty : public CSUIDialog {
    Q_OBJECT
public:
    enum Control : unsigned {
        kName = 6005,
        kGroup = 6008,
        kOrder = 3051,
        kCloseProSignal = 6011,
        kCloseProApp = 6019,
        kCloseCube = 6021,
        kCloseDesktop = 6169,
        kCloseArea = 6027,
        kReplaceMode = 6172,
        kWindowList = 6014,
        kWinUp = 6041,
        kWinDown = 6047,
        kWinRemove = 6052,
        kDrawing = 6116,
        kWithCovered = 6168,
        kSwitchList = 6032,
        kSwitchRemove = 6070,
        kAppList = 6017,
        kAppAdd = 6075,
        kAppRemove = 6064,
        kCloseMDeviceAudio = 6153,
        kCloseMDeviceVideo = 6154,
        kRefresh = 3,
        kRefreshAll = 4,
        kAddWall = 6039,
        kSaveAs = 6058,
        kOk = 6148,
        kNameLabel = 6085,
        kSection = 3050,
        kDesktopMode = 6156,
        kChannelFunctions = 6062,
    };
    static constexpr unsigned kRequestTimeoutMs = 3000;

    CDlgModeProperty(int kind, std::wstring groupId, std::wstring modeId, QWidget *parent);
    ~CDlgModeProperty() override;

    int Kind() const { return m_kind; }
    const std::shared_ptr<MODE_RESOURCE> &Mode() const { return m_mode; }
    std::wstring CurrentWallId() const { return m_currentWall; }
    // The user's signal option as the editor took it at opening (0 every
    // signal, 1 the signals of his rights, 2 none).
    std::int32_t SignalOption() const { return m_signalOption; }
    QTabBar *Tabs() const { return m_tabs; }
    CSUIListCtrl *WindowList() const { return m_winList; }
    CSUIListCtrl *SwitchList() const { return m_switchList; }
    CSUIListCtrl *AppList() const { return m_appList; }
    QWidget *Drawing() const { return m_drawing; }
    QLabel *NameLabel() const { return m_nameLabel; }
    // The category (the mode's Section) and the processor desktop mode of
    // the current wall; both hidden.
    QComboBox *SectionCombo() const { return m_section; }
    QComboBox *DesktopCombo() const { return m_desktop; }
    QLineEdit *NameEdit() const { return m_name; }
    QLineEdit *OrderEdit() const { return m_order; }
    QCheckBox *Check(unsigned id) const;
    QPushButton *Button(unsigned id) const;
    // Whether one of the dialog's requests is running.
    bool Busy() const;
    // The rectangle the wall was last drawn in (client coordinates of the
    // drawing) and the cell size.
    QRect DrawnWall() const { return m_drawnWall; }
    // How the edges of a control follow the dialog's growth: the share (in
    // halves) of the width growth its left and right edges take, and of the
    // height growth its top and bottom edges take; null for a control that
    // keeps its place.
    struct EdgeShares {
        int left, right, top, bottom;
    };
    static const EdgeShares *ResizeRule(unsigned id);
    // The drawing of the current wall as the thumbnail takes it.
    QImage RenderDrawnWall() const;

    // The editing commands (the buttons call them).
    void MoveWindowUp();
    void MoveWindowDown();
    void RemoveWindow();
    void RemoveSwitchEntry();
    void Refresh();
    // A signal polling list for the window of a selected row (the picker).
    void ChooseWindowPolling(int row);
    // The application list: remove the selected row (a processor
    // application only tells it cannot), add a local application, edit the
    // command line of a local application's row.
    void RemoveApp();
    void AddLocalApp();
    void EditLocalApp(int row);
    // The central-control channel functions of the mode (button 6062).
    void EditChannelFunctions();
    // Every wall's windows taken anew from the master in one request.
    void RefreshAll();
    // "+": the walls of the mode chosen anew (the main wall kept).
    void ChooseWalls();
    // The replace-mode box ticked by the operator: the replaced modes chosen.
    void OnReplaceModeClicked(bool checked);
    // The areas box clicked into its new state.
    void OnCloseAreaClicked(bool checked);
    // The checks before a save; false shows its message.
    bool CheckMode();
    // OK (saveAs false) and Save as: check, store, close with OK on success.
    void Save(bool saveAs);

    // Seams: the name asked by Save as (none: cancelled), a message shown by
    // its language key (a text that is no key, such as a read failure's
    // sentence, shows as it is), a refusal's per-resource window.
    std::function<std::optional<std::wstring>(QWidget *, const std::wstring &)> askModeName;
    std::function<void(const std::wstring &key)> showMessage;
    std::function<void(std::uint64_t, const std::list<RESOURCE_ERROR_INFO> &)> showSaveFailure;
    // The close-window area dialog of a wall over its areas (modal).
    std::function<void(QWidget *, std::shared_ptr<WALL_RESOURCE>, std::list<MODE_CLEAR_AREA> &)> openAreaDialog;
    // The question when the areas box is cleared: true clears the areas, false
    // opens the area dialog again.
    std::function<bool(QWidget *)> askClearAreas;
    // A local application typed in its dialog (mode 1 add, 2 edit; none:
    // cancelled) and the OK/Cancel question of a message key.
    std::function<std::optional<std::pair<std::wstring, std::wstring>>(QWidget *, int, const std::wstring &,
                                                                       const std::wstring &)>
        askLocalApp;
    std::function<bool(const std::wstring &key)> confirm;
    // The resource chooser (type 7 walls, 4 modes): the preselection in, the
    // choice out; false when cancelled.
    std::function<bool(QWidget *, int, std::vector<std::shared_ptr<TVK_RESOURCE>> &, std::shared_ptr<TVK_RESOURCE>,
                       std::vector<std::shared_ptr<TVK_RESOURCE>>)>
        chooseResources;
    // The signal polling list the picker gives (none: cancelled or none chosen).
    std::function<std::shared_ptr<TVK_RESOURCE>(QWidget *)> askPolling;
    // The channel-function dialog over a copy of the mode's list (editable
    // or not); true when it ended with OK.
    std::function<bool(QWidget *, std::list<NERK_DEVICE_CHANNEL_PARAM> &, bool editable)> openChannelFunctions;
    // The processor desktop modes of a wall and its current one (run on the
    // request worker; the master is asked by default).
    std::function<void(const std::wstring &wallId, DESKTOP_MODE_MAP &, std::wstring &current)> queryDesktopModes;

signals:
    void RequestDone();
    void Saved();

protected:
    bool OnInitDialog() override;
    void __ES__RepositionControls(bool init) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class CModeWallDrawing;
    void BuildControls();
    void LoadMode();
    void InitControlStates();
    void InitUserRights();
    void InitWallTabs();
    bool AddWallTab(const std::wstring &wallId);
    void OnTabSelected(int index);
    void SelectWall(bool reload, bool quick, bool keepStoredCloseFlags);
    MODE_WINDOW_SET *CurrentSet();
    MODE_WINDOW_SET *SetOfWall(const std::wstring &wallId);
    void LoadWallWindows(const std::wstring &wallId, bool quick, bool keepStoredCloseFlags);
    void FillLists(bool keepStoredCloseFlags);
    void AddWindowRow(const std::shared_ptr<MODE_WINDOW> &window);
    void RenumberFrom(CSUIListCtrl *list, int row);
    void WriteBackWallState(bool withLists);
    void RebuildWallRights();
    bool MayUseWindow(const TVK_WINDOW &window) const;
    void SetBusy(bool busy);
    void QueryDesktopModes(const std::wstring &wallId, bool reload);
    void SelectDesktopMode(const std::wstring &text);
    void SelectSection();
    void PaintWall(QPainter &painter, const QRect &area, bool forThumbnail);
    std::wstring SourceName(const TVK_BASE_WINDOW &window) const;

    int m_kind = 0;
    std::wstring m_groupId, m_modeId;
    std::shared_ptr<MODE_RESOURCE> m_mode;
    std::wstring m_currentWall, m_userId;
    std::uint32_t m_rows = 0, m_columns = 0, m_unitWidth = 0, m_unitHeight = 0;
    std::int32_t m_signalOption = 2;
    std::list<std::wstring> m_allowedSignals;
    std::list<unsigned long> m_allowedUnits;
    std::wstring m_wallRightsUnreadSaid; // the wall whose unread rights were said
    std::list<QRect> m_allowedAreas;
    std::set<std::wstring> m_visited;
    std::vector<std::wstring> m_tabWalls;
    int m_currentTab = -1;
    bool m_missingWall = false;
    bool m_initDone = false;
    int m_busy = 0;

    QLineEdit *m_name = nullptr, *m_groupName = nullptr, *m_order = nullptr;
    QLabel *m_nameLabel = nullptr;
    QComboBox *m_section = nullptr, *m_desktop = nullptr;
    DESKTOP_MODE_MAP m_desktopModes;
    QTabBar *m_tabs = nullptr;
    std::vector<QCheckBox *> m_checks;
    std::vector<QPushButton *> m_buttons;
    CSUIListCtrl *m_winList = nullptr, *m_switchList = nullptr, *m_appList = nullptr;
    // The application rows: a processor application's window, or a local
    // application's key in the mode's "Local App" section.
    struct AppRow {
        std::shared_ptr<MODE_WINDOW> window;
        std::wstring key;
    };
    std::vector<AppRow> m_appRows;
    void AddAppRow(AppRow row, const std::wstring &type, const std::wstring &name, const std::wstring &command);
    std::map<std::wstring, std::wstring> &LocalApps();
    QWidget *m_drawing = nullptr;
    QRect m_drawnWall;
    std::vector<std::shared_ptr<MODE_WINDOW>> m_winRows, m_switchRows;
    std::unique_ptr<pluginkit::RequestWorker> m_worker;
    // The resize layout: each control's rectangle and the client size as
    // built; the growth since then moves the controls' edges.
    struct EdgeRule {
        unsigned id;
        QWidget *widget; // a child of the client area, living as long as the dialog
        QRect built;
    };
    std::vector<EdgeRule> m_layout;
    QSize m_builtClient;
};

// The editor hook of the plug-in: opens the editor modally (view, add,
// modify) under the given parent.
void RunModeEditor(int kind, const std::wstring &groupId, const std::wstring &modeId, QWidget *parent);

} // namespace modeplugin
