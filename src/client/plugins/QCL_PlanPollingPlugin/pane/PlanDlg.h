// The plan pane: the docked window of the plan plug-in, its only control
// the plan tree. Its context menu (8004) views, executes, sorts, adds groups
// (on the root only) and plans, modifies, deletes, copies ids (Shift and
// Ctrl held) and refreshes, greyed by the operator's plan right; a double
// click executes. Execute runs only manual plans (through the plug-in's run
// hook); an automatic plan is refused with "IDS_STR_ERROR_AUTOPLAN". Plans
// dragged onto a group or a plan move into that group.
//
// What every resource pane does is the kit's CResourcePaneBase; every
// master request runs on its worker. The plan editor is opened through the
// pane's editor hook (kind 0 view, 1 add, 2 modify).
// GUI thread only.
#pragma once

#include "pane/PlanTreeCtrl.h"

#include <QCL_PluginKit/ResourcePane.h>

#include <functional>
#include <memory>
#include <optional>

class CSUIMenu;

namespace pluginkit {
class CVPluginResourceMgr;
} // namespace pluginkit

namespace planplugin {

// Menu 8004's commands.
enum PlanCommand : unsigned {
    kCmdSortByNameUp = 32782,
    kCmdSortByNameDown = 32783,
    kCmdSortByType = 32784,
    kCmdCopyId = 32785,
    kCmdView = 32800,
    kCmdRefresh = 32802,
    kCmdExecute = 32803,
    kCmdAddGroup = 32804,
    kCmdAddPlan = 32805,
    kCmdModify = 32806,
    kCmdDelete = 32807,
};
enum PlanEditorKind : int { kEditorView = 0, kEditorAdd = 1, kEditorModify = 2 };

// The plug-in's plan manager (plans, the change notifier); lives with the module.
pluginkit::CVPluginResourceMgr &PlanViewMgr();
// The registered number of the plan drag format.
std::uint32_t PlanDragFormat();

class CPlanDlg : public pluginkit::CResourcePaneBase {
    Q_OBJECT
public:
    explicit CPlanDlg(QWidget *parent = nullptr);
    ~CPlanDlg() override;

    CPlanTreeCtrl *Tree() const { return m_tree; }

    // ---- Menu -------------------------------------------------------------------------------------
    // The menu for a viewport point (nullopt: a keyboard menu), its items
    // enabled, greyed and checked.
    std::unique_ptr<CSUIMenu> BuildContextMenu(std::optional<QPoint> viewportPoint);
    void ShowContextMenu(std::optional<QPoint> viewportPoint) override;
    void OnCommand(unsigned command);
    // The operator's plan right: 0 the administrator, else the user's plan
    // option; 2 (nothing that changes) for a user missing from the store.
    static int OperatorPlanRight(bool *administrator);

    // ---- Commands ---------------------------------------------------------------------------------
    // Runs the selected plan when it is manual; refuses an automatic one.
    void ExecuteSelected();
    // Add group asks the group dialog, Modify of a group too.
    void ModifySelected();
    // Moves plans into the group of a dropped-on item.
    void MovePlans(const std::vector<std::shared_ptr<TVK_RESOURCE>> &plans, HTREEITEM target);

    // ---- Hot-key labels ---------------------------------------------------------------------------
    void RelabelHotKeys();

    // ---- Replaceable parts (tests, and the editor once it is installed) --------------------------
    std::function<void(int kind, const std::wstring &groupId, const std::wstring &planId, QWidget *parent)> openEditor;
    // How "IDS_STR_ERROR_AUTOPLAN" is told.
    std::function<void(QWidget *owner, const std::wstring &text)> tellRefusal;

protected:
    // The group dialog, unless a test replaced the question.
    std::optional<std::wstring> AskGroupName(const std::shared_ptr<TVK_RESOURCE> &group,
                                             const std::shared_ptr<TVK_RESOURCE> &parent, bool adding) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void Shutdown();
    // The group dialog for a record and its parent; the trimmed name or none.
    std::optional<std::wstring> AskGroup(const std::shared_ptr<TVK_RESOURCE> &group,
                                         const std::shared_ptr<TVK_RESOURCE> &parent, int mode);

    CPlanTreeCtrl *m_tree = nullptr;
};

} // namespace planplugin
