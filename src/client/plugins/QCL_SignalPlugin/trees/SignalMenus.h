// The context menus of the signal trees: the group tree's (3024) and the
// signal view's (3034), registered with the menu registry while the plug-in
// runs. Preparing a menu sets its texts from the plug-in's language file
// and what is offered on the item hit, by the selection, the id forms of
// outside platforms and joined systems, the "3RdRes" option and the user's
// role. GUI thread.
#pragma once

#include "module/SignalModule.h"

#include <QCL_SoftwareUI/SUITreeCtrl.h>

class CSUIMenu;

namespace signalplugin {

class CSignalTreeCtrl;
class CSignalTreeCtrlVer;

enum : unsigned {
    kGroupTreeMenu = 3024,
    kSignalViewMenu = 3034,
    // Group tree.
    ID_GT_VIEW = 32800, ID_GT_REFRESH = 32802, ID_GT_DELETE = 32804, ID_GT_ADDSIGNAL = 32805, ID_GT_ADDGROUP = 32806,
    ID_GT_MODIFY = 32807, ID_GT_3RD = 32825,
    // Signal view.
    ID_SV_VIEW = 32827, ID_SV_SORT_NAMEUP = 32830, ID_SV_SORT_NAMEDOWN = 32832, ID_SV_SORT_TYPE = 32834,
    ID_SV_ADDGROUP = 32836, ID_SV_ADDSIGNAL = 32843, ID_SV_MODIFY = 32844, ID_SV_DELETE = 32845,
    ID_SV_COPY = 32846, ID_SV_REFRESH = 32847, ID_SV_3RD = 32848, ID_SV_KVM = 32831,
    // Signal list.
    kSignalListMenu = 3002,
    ID_SL_VIEW = 32775, ID_SL_SORT_NAMEUP = 32811, ID_SL_SORT_NAMEDOWN = 32812, ID_SL_SORT_TYPE = 32813,
    ID_SL_ADDGROUP = 32781, ID_SL_ADDSIGNAL = 32782, ID_SL_MODIFY = 32778, ID_SL_DELETE = 32779,
    ID_SL_CONTROL = 32788, ID_SL_COPY = 32826, ID_SL_COPYID = 32849, ID_SL_REFRESH = 32789,
    ID_SL_OUTERMOUSE = 32783, ID_SL_KVM = 32829,
};

void RegisterSignalMenus();
void UnregisterSignalMenus();

// The popup of menu `id` loaded into `menu` (null when not registered).
CSUIMenu *LoadSignalMenu(CSUIMenu &menu, unsigned id);

// The group tree's menu for a click on `hit` (null: empty space).
void PrepareGroupTreeMenu(CSUIMenu &popup, const CSignalTreeCtrl &tree, HTREEITEM hit, bool administrator);
// The signal view's menu; false when no menu is shown (an item without a
// resource). The copy state is what QuerySignalCopyState answered for a
// selection of signals (null when it was not asked).
bool PrepareSignalViewMenu(CSUIMenu &popup, CSignalTreeCtrlVer &tree, HTREEITEM hit, const CopyState *copyState,
                           bool administrator);
// What the signal list's menu depends on, read when it opens.
struct SignalListMenuInput {
    std::shared_ptr<TVK_RESOURCE> first; // the first selected row's signal
    std::size_t selected = 0;
    std::wstring group;                  // the shown group
    const CopyState *copyState = nullptr; // the master's answer for the selection
    bool controlAvailable = false;       // the sibling client and the signal's address exist
    bool shiftCtrl = false;              // Shift and Ctrl held: Copy ID offered
    bool ctrlWithF5OrT = false;          // Ctrl with F5 or T held: the outer mouse offered
    bool administrator = false;
    bool byMouse = true;
    int sortMode = 2;
};
void PrepareSignalListMenu(CSUIMenu &popup, const SignalListMenuInput &in);

// Whether the signal view's menu needs the copy state for this click.
bool SignalViewMenuNeedsCopyState(const CSignalTreeCtrlVer &tree, HTREEITEM hit);

} // namespace signalplugin
