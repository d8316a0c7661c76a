// The wall manager's one object on the GUI thread: the walls this operator
// may configure, the plug-in's main-menu entries and their wall and encoder
// sub-menus kept current, deleting a wall (question first, the request on
// the request worker, the master's per-resource answer in a result window),
// the encoder boxes' web pages, the mode pre-edit queries, the selections of
// the signal plug-ins, the start page, and the hooks through which the wall
// configuration, mode pre-edit and signal-path dialogs are opened.
//
// Threads: every member runs on the GUI thread. The wall notifier, called by
// the local store on its pushed-message thread, only posts the change here
// (PostWallChange); the menus and the wall list have no lock.
//
// Menus: the top-level request (menu 1 under its root, before host item 4)
// holds 1125 (signal-path settings), the separator 1126, the pop-ups 1226
// (configure wall) and 1227 (delete wall), 1228 (visual control, only when
// an encoder processor is cached when the main window is made) and the
// separator 1127. Every item is filed under the plug-in as owner, so the
// sub-item requests find their parents. Sub-item command ids come from a
// counter from 0x10000 upward, never reused while the plug-in runs; a stale
// id does nothing.
#pragma once

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/PluginManager.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_PluginKit/ResourceFactory.h>

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

class TVK_RESOURCE;
class WALL_RESOURCE;
class PROCESSOR_RESOURCE;
struct RESOURCE_ERROR_INFO;

namespace wallmgr {

class CStartPageDlg;

// Messages to the mode pre-edit window, wParam a std::wstring* holding the
// wall id. The string belongs to the event (WallIdMessage) and lives as long
// as it, so a window destroyed before delivery leaks nothing.
inline constexpr unsigned WM_WALL_RESOURCE_ADDED = 0x2B10;
inline constexpr unsigned WM_WALL_RESOURCE_DELETED = 0x2B11;
inline constexpr unsigned WM_WALL_RESOURCE_MODIFIED = 0x2B12;

// Main-menu ids of the plug-in's own entries.
inline constexpr std::uint32_t kMainMenu = 1, kMenuRoot = 1, kMenuBefore = 4;
inline constexpr std::uint32_t kSignalPathItem = 1125, kSeparator1 = 1126, kConfigWallItem = 1226,
                               kDeleteWallItem = 1227, kVisualControlItem = 1228, kSeparator2 = 1127;
inline constexpr std::uint32_t kFirstCommandId = 0x10000;

// What later dialogs plug in when the plug-in starts. Unset, the command
// logs one line and does nothing.
struct WallMgrHooks {
    // The wall configuration dialog: mode -1 stand-alone, 0 a new wall, 1 a
    // change of `wall`. Modal: runs it and answers null after it closed;
    // modeless: answers the shown window, which the manager then owns.
    std::function<QWidget *(int mode, QWidget *parent, std::shared_ptr<WALL_RESOURCE> wall, bool modal)> wallConfig;
    // The mode pre-edit window (modeless, owned by the manager); null when
    // it could not be made.
    std::function<QWidget *(QWidget *parent)> modePreEdit;
    // Runs the signal-path sheet modally.
    std::function<void(QWidget *parent, bool readOnly)> signalPathSheet;
};

class CWallResourceMgr : public QObject {
    Q_OBJECT
public:
    // The manager while the plug-in runs (null before start and after stop).
    static CWallResourceMgr *Instance();
    // Makes it on first use (GUI thread); Destroy stops its worker, withdraws
    // its menu entries and deletes its windows.
    static CWallResourceMgr &GetInstance();
    static void Destroy();

    void SetHost(const EXPLORER_HOST_INFO &host) { m_host = host; }
    const EXPLORER_HOST_INFO &Host() const { return m_host; }
    WallMgrHooks &Hooks() { return m_hooks; }

    // EVENT_MAIN_WND_CREATED: walls, start page, menu entries, sub-menus.
    void OnMainWndCreated();
    void ReloadWallList();
    void AddMainMenuItems();
    // Rebuilds the wall sub-menus (and the encoder one when there are walls).
    void UpdateWallMenus();
    // Shows the start page while the user may add walls and has none to
    // configure; hides it otherwise.
    void UpdateStartPage();
    // The administrator, or a user holding the right to administer devices
    // ("admin-devices"): makes, configures and deletes walls and edits the
    // signal paths; others see neither the wall items nor the start page.
    bool MayAdministerWalls() const;
    bool MayAddWalls() const;

    // From the notifier, any thread: kind 0 added, 1 modified, 2 deleted.
    enum class Change { Added, Modified, Deleted };
    void PostWallChange(Change change, std::shared_ptr<TVK_RESOURCE> wall);
    void OnWallAdded(const std::shared_ptr<TVK_RESOURCE> &wall);
    void OnWallModified(const std::shared_ptr<TVK_RESOURCE> &wall);
    void OnWallDeleted(const std::shared_ptr<TVK_RESOURCE> &wall);

    void AddNewWall();
    void ModifyWall(std::uint32_t commandId);
    // Asks, then deletes the wall on the master on the request worker; done
    // (may be empty) gets whether the master deleted it. Cancel sends nothing.
    // Names the modes and plans that use the wall (read on the worker: the
    // store may have to ask the master for the whole lists), asks, and
    // deletes on the worker; `done` tells whether the master deleted it.
    void DeleteWall(const std::shared_ptr<TVK_RESOURCE> &wall, std::function<void(bool)> done = {});
    void OpenEncoderWebPage(std::uint32_t commandId);
    void OpenSignalPathSettings();
    void OpenWallConfigWindow();
    // The pre-edit entry is offered unless the account holds no right to it;
    // a right the master could not read keeps it, and OpenModePreEdit then
    // opens nothing and shows the read's status in the result window.
    bool IsModePreEditEnabled() const;
    void OpenModePreEdit();
    // Whether the account's group right holds the modes' root: found, not
    // found (no right), or not read, `unread` (when given) then taking the
    // read's status.
    static LocalLookup ModePreEditRight(const std::wstring &userId, std::uint64_t *unread);
    bool EnumProcessorsOfModel(const std::wstring &model, std::list<std::shared_ptr<PROCESSOR_RESOURCE>> &out) const;

    // The signals or signal-polling lists last selected (kept: those of `type`).
    void SetSelection(const std::list<std::shared_ptr<TVK_RESOURCE>> &resources, int type);
    const std::list<std::shared_ptr<TVK_RESOURCE>> &SelectedResources() const { return m_selected; }

    // The encoder page address for a host and tick, or empty when the host
    // is no address or host name, or the prefix is no five upper-case letters.
    static std::wstring EncoderAddress(const std::wstring &host, std::uint64_t tick, const std::string &prefix);

    // Read access for the tests.
    const std::map<std::uint32_t, std::shared_ptr<TVK_RESOURCE>> &WallMenu() const { return m_wallMenu; }
    const std::map<std::uint32_t, std::shared_ptr<TVK_RESOURCE>> &DeleteMenu() const { return m_deleteMenu; }
    const std::map<std::uint32_t, std::wstring> &EncoderMenu() const { return m_encoderMenu; }
    const std::list<std::shared_ptr<TVK_RESOURCE>> &Walls() const { return m_walls; }
    int Rebuilds() const { return m_rebuilds; }
    QWidget *StartPage() const;
    QWidget *ModePreEditWindow() const { return m_modePreEdit; }
    QWidget *WallConfigWindow() const { return m_wallConfig; }
    pluginkit::RequestWorker &Worker() { return *m_worker; }
    // The Yes/No question (tests answer it); default the skinned message box.
    std::function<int(QWidget *owner, const std::wstring &text)> ask;
    // The result window of a refused deletion; default the per-resource one,
    // modeless.
    std::function<void(std::uint64_t code, const std::list<RESOURCE_ERROR_INFO> &list)> showResult;
    // Where the wall view keeps its per-wall files (default
    // "<program folder>/plugins/.displaywallview").
    void SetViewFolderForTest(const std::filesystem::path &folder) { m_viewFolder = folder; }

    // The menu callbacks (the host calls them with the command id).
    static void OnWallMenuCommand(std::uint32_t id, std::uint32_t *state, std::uint32_t userParam);
    static void OnDeleteWallMenuCommand(std::uint32_t id, std::uint32_t *state, std::uint32_t userParam);
    static void OnEncoderMenuCommand(std::uint32_t id, std::uint32_t *state, std::uint32_t userParam);
    static void OnSignalPathSettingsCommand(std::uint32_t id, std::uint32_t *state, std::uint32_t userParam);

private:
    CWallResourceMgr();
    ~CWallResourceMgr() override;

    // The login user's record; null for none.
    std::shared_ptr<TVK_RESOURCE> LoginUser() const;
    std::uint32_t NextCommandId();
    void RemoveSubItems(std::uint32_t parent, const std::vector<std::uint32_t> &ids);
    void AddSubItems(std::uint32_t parent, const std::vector<std::pair<std::uint32_t, std::wstring>> &items,
                     void (*callback)(std::uint32_t, std::uint32_t *, std::uint32_t));
    void RemoveAllMenuItems();
    void PostToPreEdit(unsigned message, const std::wstring &wallId);
    void DeleteViewFile(const std::wstring &wallId);
    QWidget *MainWnd() const { return m_host.mainWnd; }
    void RestoreWaitCursor();
    void AskAndDeleteWall(const std::shared_ptr<TVK_RESOURCE> &wall, const std::wstring &uses,
                          std::function<void(bool)> finish);

    EXPLORER_HOST_INFO m_host;
    WallMgrHooks m_hooks;
    pluginkit::CVPluginResourceMgrBase m_resources;
    std::unique_ptr<pluginkit::RequestWorker> m_worker;
    QPointer<QWidget> m_wallConfig;
    QPointer<QWidget> m_modePreEdit;
    QPointer<CStartPageDlg> m_startPage;
    std::map<std::uint32_t, std::wstring> m_encoderMenu;
    std::map<std::uint32_t, std::shared_ptr<TVK_RESOURCE>> m_deleteMenu;
    std::map<std::uint32_t, std::shared_ptr<TVK_RESOURCE>> m_wallMenu;
    std::list<std::shared_ptr<TVK_RESOURCE>> m_selected;
    std::list<std::shared_ptr<TVK_RESOURCE>>::iterator FindWall(const std::wstring &oid);
    std::list<std::shared_ptr<TVK_RESOURCE>> m_walls;
    std::uint64_t m_wallsRead = 0; // the status of the walls' last read: a failure is no "no wall"
    bool m_wallRightUnread = false; // that failure was the user's wall right's, not the walls' list's
    std::uint32_t m_nextCommandId = kFirstCommandId;
    bool m_topLevelAdded = false;
    bool m_wallItemsAdded = false; // the configure and delete pop-ups
    bool m_visualControlAdded = false;
    int m_rebuilds = 0;
    int m_waitCursors = 0; // set for deletions still running
    std::filesystem::path m_viewFolder;
};

} // namespace wallmgr
