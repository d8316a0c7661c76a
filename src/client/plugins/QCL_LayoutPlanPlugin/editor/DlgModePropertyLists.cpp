// The mode editor's lists (see DlgModeProperty.h): the windows, applications
// and switch entries of the current wall, their order and edits, the walls
// chosen, and the replace and close-area choices.
#include "editor/DlgModeProperty.h"
#include "editor/DlgModeProperty_p.h"
#include "editor/LocalAppDlg.h"
#include "editor/ModeEditUtil.h"
#include "editor/NameDlgs.h"
#include "editor/NerkChannelDlg.h"
#include "editor/ResourceChooserDlg.h"
#include "editor/SignalPollingDlg.h"
#include "editor/WallZoneDlg.h"
#include "execute/ModePlugin.h"
#include "preview/PreviewDrawing.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/KeyState.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/ProcessorDisplays.h>
#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_PlexaExplorerHelper/Rights.h>
#include <QCL_PlexaExplorerHelper/SysOptions.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PlexaProtocolHelper/WindowApi.h>
#include <QCL_PluginKit/LocalApps.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_SoftwareUI/Types.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/TVKHelper.h>

#include <QCheckBox>
#include <QComboBox>
#include <QMouseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTabBar>

#include <algorithm>

namespace modeplugin {

namespace {

// Section of the mode's extra map that holds its local applications, entry key to command.
// LocalApps() is the way to it.
const std::wstring kLocalApps = pluginkit::kLocalAppSection;
// Channel output value that keeps a processor application out of the application list; see
// AddWindowRow.
constexpr std::int32_t kOutputAppWeb = 36;

// Types without a case of their own get the unknown text instead of failing. Switch entries do not
// come here, as AddWindowRow returns before it asks for this text.
std::wstring WindowTypeText(int type)
{
    switch (type) {
    case WT_LSP: return Text(L"IDS_WT_WALL", L"Display unit");
    case WT_DSP: return Text(L"IDS_PRO_WIN_TYPE", L"Processor signal");
    case WT_DNP:
    case WT_DVP: return Text(L"IDS_NET_WIN_TYPE", L"Network signal");
    case WT_DAP: return Text(L"IDS_APP_WIN_TYPE", L"Application");
    case 8: return Text(L"IDS_CUB_NET_WIN_TYPE", L"Unit network signal");
    default: return Text(L"IDS_INVLAID_WIN_TYPE", L"Unknown");
    }
}

// Left, top, width, height: a window at 100,50 sized 1920 by 1080 reads "100,50,1920,1080".
std::wstring RectText(const TVK_RECT &r)
{
    return std::to_wstring(r.left) + L"," + std::to_wstring(r.top) + L"," + std::to_wstring(r.width) + L"," +
           std::to_wstring(r.height);
}

// Looks a path port's resource up in the cache, first under the port's own type and then as a
// signal. Null means the port names no resource or neither lookup found one, so callers must test
// the result.
std::shared_ptr<TVK_RESOURCE> CachedAnyType(const WND_SPATH_PORT &port)
{
    if (port.oid.empty())
        return nullptr;
    if (auto r = Cached(port.type, port.oid))
        return r;
    return Cached(RT_SIGNAL, port.oid);
}

} // namespace
// ---- Lists -----------------------------------------------------------------------------------------

std::wstring CDlgModeProperty::SourceName(const TVK_BASE_WINDOW &window) const
{
    // A window without a signal path and one whose source is not cached both show a single blank.
    // Otherwise the source of the first hop gives the name, whatever hops follow.
    if (window.spathroad.empty())
        return L" ";
    const auto source = CachedAnyType(window.spathroad.front().src);
    return source ? source->name : L" ";
}

// Rebuilds the three lists and the close boxes from the stored set of the current wall. The rows
// hold copies of the stored windows, so edits to them reach the mode when WriteBackWallState(true)
// runs; calling this before that drops them. With keepStoredCloseFlags the boxes show the set's
// own flags, otherwise defaults.
void CDlgModeProperty::FillLists(bool keepStoredCloseFlags)
{
    m_winList->DeleteAllItems();
    m_switchList->DeleteAllItems();
    m_appList->DeleteAllItems();
    // Row n of a list belongs to element n of its vector, so both are emptied together. The lists
    // go first because their item data point at windows these vectors own.
    m_winRows.clear();
    m_switchRows.clear();
    m_appRows.clear();
    // True the first time a wall is filled since the dialog began or since Refresh() took it out
    // of the set. The wall is entered even when the stored flags are kept.
    const bool firstVisit = m_visited.insert(m_currentWall).second;
    const bool admin = m_userId == kAdmin;
    bool proSignal = false, proApp = false, cube = false, desktop = false;
    // The administrator starts a first visit with the closing boxes ticked, the desktop box
    // following the system option. Other users, and later visits, start with all four unticked.
    if (!keepStoredCloseFlags && firstVisit && admin) {
        proSignal = proApp = cube = true;
        desktop = IsCloseDesktopWndWhenSaveMode();
    }
    // A wall without a window set leaves the lists empty and the boxes at the defaults above.
    if (MODE_WINDOW_SET *set = CurrentSet()) {
        if (keepStoredCloseFlags) {
            desktop = set->closeDesktopWnd;
            proSignal = set->closedwndtype.count(WT_DSP) > 0;
            proApp = set->closedwndtype.count(WT_DAP) > 0;
            cube = set->closedwndtype.count(WT_LSP) > 0;
        }
        // Each window gets a shared copy, because a processor application is held by a window row
        // and an application row at once.
        std::vector<std::shared_ptr<MODE_WINDOW>> windows;
        for (const MODE_WINDOW &w : set->window)
            windows.push_back(std::make_shared<MODE_WINDOW>(w));
        // Stable, so windows of equal zOrder keep their stored order: 2, 1, 2 becomes 1, then the
        // first 2, then the second.
        std::stable_sort(windows.begin(), windows.end(),
                         [](const auto &a, const auto &b) { return a->zOrder < b->zOrder; });
        // Local applications belong to the mode and not to a wall, so they appear again for each
        // wall that has a set, ahead of the processor applications. An entry whose key yields no
        // path is left out of the list but stays in the mode.
        if (m_mode)
            for (const auto &[key, command] : LocalApps())
                if (const std::optional<std::wstring> path = LocalAppPath(key))
                    AddAppRow({nullptr, key}, Text(L"IDS_APP_LOCALTYPE", L"Local"), *path, command);
        for (const auto &w : windows)
            AddWindowRow(w);
    }
    Check(kCloseProSignal)->setChecked(proSignal);
    Check(kCloseProApp)->setChecked(proApp);
    Check(kCloseCube)->setChecked(cube);
    Check(kCloseDesktop)->setChecked(desktop);
    const MODE_WINDOW_SET *shown = CurrentSet();
    Check(kCloseArea)->setChecked(shown && !shown->cleararea.empty());
    // Refreshing every wall at once pays from three walls on.
    Button(kRefreshAll)->setVisible(m_tabs->count() >= 3 && m_kind != kEditorView);
    m_drawing->update();
}

// Puts a window into the switch list or the window list by its type, and appends it to the
// matching row vector in the same step. The vector keeps the window alive for the raw pointer
// stored as item data.
void CDlgModeProperty::AddWindowRow(const std::shared_ptr<MODE_WINDOW> &w)
{
    if (w->type == WT_MDEVICE || w->type == WT_KVM) {
        const int row = m_switchList->InsertItem(m_switchList->GetItemCount(),
                                                 std::to_wstring(m_switchList->GetItemCount() + 1).c_str());
        std::wstring names;
        // The names of the hops' sources are joined with a slash. Hops not found in the cache are
        // passed over, so A, an unknown one and C read "A/C".
        for (const WND_SPATH_NODE &hop : w->spathroad)
            if (auto r = CachedAnyType(hop.src))
                names += (names.empty() ? L"" : L"/") + r->name;
        m_switchList->SetItemText(row, 1, names.c_str());
        std::wstring kind;
        if (w->type == WT_KVM)
            kind = L"KVM";
        else if (!w->spathroad.empty() && w->spathroad.front().src.type == RT_MDEVICE)
            kind = Text(L"IDS_MDEVICE_NAME", L"Multi-function device");
        m_switchList->SetItemText(row, 2, kind.c_str());
        m_switchList->SetItemText(row, 3, SourceName(*w).c_str());
        // PaintWall compares this pointer with the row's window to find out what is selected.
        m_switchList->SetItemData(row, reinterpret_cast<std::uintptr_t>(w.get()));
        m_switchRows.push_back(w);
        return;
    }
    const int row =
        m_winList->InsertItem(m_winList->GetItemCount(), std::to_wstring(m_winList->GetItemCount() + 1).c_str());
    std::wstring source = SourceName(*w);
    // The parameter file is shown behind the source name in brackets, in the same column.
    if (!w->paramfile.empty())
        source += L" [" + w->paramfile + L"]";
    m_winList->SetItemText(row, 1, source.c_str());
    m_winList->SetItemText(row, 2, WindowTypeText(w->type).c_str());
    m_winList->SetItemText(row, 3, RectText(w->rect).c_str());
    // The polling column stays blank when the window has no polling the cache knows.
    if (auto polling = Cached(RT_SIGNALPOLL, w->polingID))
        m_winList->SetItemText(row, 4, polling->name.c_str());
    m_winList->SetItemData(row, reinterpret_cast<std::uintptr_t>(w.get()));
    m_winRows.push_back(w);
    // A processor application is listed with the applications too, unless
    // it shows a web page.
    if (w->type == WT_DAP && !w->spathroad.empty() && w->spathroad.front().src.channeloutput != kOutputAppWeb) {
        std::wstring command;
        std::shared_ptr<TVK_RESOURCE> found;
        // The command comes from the detailed signal record. If that is not found or is no signal,
        // the cast gives null and the command stays empty.
        FindLocalResourceDetailByID(RT_SIGNAL, w->spathroad.front().src.oid, found);
        if (const auto *signal = dynamic_cast<const SIGNAL_RESOURCE *>(found.get()))
            if (const auto it = signal->extra.find(KEY_COMMAND); it != signal->extra.end())
                command = it->second;
        // A set window with an empty key marks a processor application; local ones have a key and
        // no window. RemoveApp and EditLocalApp tell them apart by this.
        AddAppRow({w, L""}, Text(L"IDS_APP_PROTYPE", L"Processor"), SourceName(*w), command);
    }
}

// The index operator creates the section when it is absent, so even a read can add an empty one to
// the mode. m_mode must be set.
std::map<std::wstring, std::wstring> &CDlgModeProperty::LocalApps() { return m_mode->extra[kLocalApps]; }

// Appends to the list and to m_appRows together, which keeps row numbers valid as indexes into
// m_appRows.
void CDlgModeProperty::AddAppRow(AppRow entry, const std::wstring &type, const std::wstring &name,
                                 const std::wstring &command)
{
    const int row =
        m_appList->InsertItem(m_appList->GetItemCount(), std::to_wstring(m_appList->GetItemCount() + 1).c_str());
    m_appList->SetItemText(row, 1, type.c_str());
    m_appList->SetItemText(row, 2, name.c_str());
    m_appList->SetItemText(row, 3, command.c_str());
    m_appRows.push_back(std::move(entry));
}

// Takes a local application out of the mode at once, unlike the window rows, which wait for the
// write back.
void CDlgModeProperty::RemoveApp()
{
    const int row = m_appList->GetNextItem(-1, ui::LVNI_SELECTED);
    if (row < 0 || row >= static_cast<int>(m_appRows.size()))
        return;
    if (m_appRows[row].window) {
        showMessage(L"IDS_APPLICATION_DELETED"); // a processor application stays
        return;
    }
    // The mode's entry goes first, since its key is read from the row that the next line destroys.
    LocalApps().erase(m_appRows[row].key);
    m_appRows.erase(m_appRows.begin() + row);
    m_appList->DeleteItem(row);
    // The row after the removed one now has its index and takes the selection. When the last row
    // was removed, nothing is selected.
    if (row < m_appList->GetItemCount())
        m_appList->SetItemState(row, ui::LVIS_SELECTED | ui::LVIS_FOCUSED, ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
    RenumberFrom(m_appList, row);
}

void CDlgModeProperty::AddLocalApp()
{
    if (m_kind == kEditorView || !askLocalApp)
        return;
    const auto app = askLocalApp(this, 1, L"", L"");
    if (!app)
        return;
    // A path already listed is added again only after confirmation; with no confirm handler set,
    // the new entry is dropped.
    if (HasLocalApp(LocalApps(), app->first) && !(confirm && confirm(L"IDS_APPLICATION_EXISTED")))
        return;
    // The row keeps the key it got here, so that later edits and removal reach this entry.
    const std::wstring key = AddLocalAppEntry(LocalApps(), app->first, app->second);
    AddAppRow({nullptr, key}, Text(L"IDS_APP_LOCALTYPE", L"Local"), app->first, app->second);
}

// Changes the command of a local application, in the mode and in the row. Nothing opens while
// Shift or Ctrl is held.
void CDlgModeProperty::EditLocalApp(int row)
{
    if (m_kind == kEditorView || row < 0 || row >= static_cast<int>(m_appRows.size()) || m_appRows[row].window ||
        IsKeyDown(VK_SHIFT) || IsKeyDown(VK_CONTROL) || !askLocalApp)
        return; // a processor application's row opens nothing
    const std::wstring key = m_appRows[row].key;
    const auto app = askLocalApp(this, 2, LocalAppPath(key).value_or(L""), LocalApps()[key]);
    if (!app)
        return;
    // The entry keeps its key, and just the command is taken over from the answer, so the path
    // column needs no update.
    LocalApps()[key] = app->second;
    m_appList->SetItemText(row, 3, app->second.c_str());
}

// Rewrites the position column from the given row down; rows above it have not moved. After row
// index 2 of five is deleted, indexes 2 and 3 are numbered 3 and 4. A negative row renumbers the
// whole list.
void CDlgModeProperty::RenumberFrom(CSUIListCtrl *list, int row)
{
    for (int i = std::max(row, 0); i < list->GetItemCount(); ++i)
        list->SetItemText(i, 0, std::to_wstring(i + 1).c_str());
}

// Exchanges the selected window with the one above it. Row vector, visible columns and item data
// must all change places, or the lists would no longer agree. The zOrder values follow at the next
// write back, which numbers the rows in order.
void CDlgModeProperty::MoveWindowUp()
{
    const int row = m_winList->GetNextItem(-1, ui::LVNI_SELECTED);
    // Covers no selection (-1) as well as the top row (0), which has nothing above it.
    if (row <= 0)
        return;
    std::swap(m_winRows[row], m_winRows[row - 1]);
    // Column 0 is left out: it shows the position, which stays with the row.
    for (int col = 1; col <= 4; ++col) {
        const std::wstring a = m_winList->GetItemText(row, col), b = m_winList->GetItemText(row - 1, col);
        m_winList->SetItemText(row, col, b.c_str());
        m_winList->SetItemText(row - 1, col, a.c_str());
    }
    // Without this the item data would still name the former windows, and the drawing would mark
    // the wrong one as selected.
    m_winList->SetItemData(row, reinterpret_cast<std::uintptr_t>(m_winRows[row].get()));
    m_winList->SetItemData(row - 1, reinterpret_cast<std::uintptr_t>(m_winRows[row - 1].get()));
    m_winList->SetItemState(row, 0, ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
    m_winList->SetItemState(row - 1, ui::LVIS_SELECTED | ui::LVIS_FOCUSED, ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
    // The windows are painted in row order, so a move can change which one covers another.
    m_drawing->update();
}

// Done by moving the row below up. With row 1 selected, row 2 is selected instead, MoveWindowUp
// exchanges 2 and 1 and selects 1, and the last two lines put the selection back on 2, where the
// window now is.
void CDlgModeProperty::MoveWindowDown()
{
    const int row = m_winList->GetNextItem(-1, ui::LVNI_SELECTED);
    if (row < 0 || row + 1 >= m_winList->GetItemCount())
        return;
    // The old selection must be cleared first, because MoveWindowUp takes the first selected row
    // it finds.
    m_winList->SetItemState(row, 0, ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
    m_winList->SetItemState(row + 1, ui::LVIS_SELECTED | ui::LVIS_FOCUSED, ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
    MoveWindowUp(); // the lower row moved up is the selected one moved down
    m_winList->SetItemState(row, 0, ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
    m_winList->SetItemState(row + 1, ui::LVIS_SELECTED | ui::LVIS_FOCUSED, ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
}

// Drops the row's copy of the window. The mode's own set still holds the window until the lists
// are written back.
void CDlgModeProperty::RemoveWindow()
{
    const int row = m_winList->GetNextItem(-1, ui::LVNI_SELECTED);
    if (row < 0)
        return;
    m_winRows.erase(m_winRows.begin() + row);
    m_winList->DeleteItem(row);
    if (row < m_winList->GetItemCount())
        m_winList->SetItemState(row, ui::LVIS_SELECTED | ui::LVIS_FOCUSED, ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
    RenumberFrom(m_winList, row);
    m_drawing->update();
}

void CDlgModeProperty::RemoveSwitchEntry()
{
    const int row = m_switchList->GetNextItem(-1, ui::LVNI_SELECTED);
    if (row < 0)
        return;
    m_switchRows.erase(m_switchRows.begin() + row);
    m_switchList->DeleteItem(row);
    if (row < m_switchList->GetItemCount())
        m_switchList->SetItemState(row, ui::LVIS_SELECTED | ui::LVIS_FOCUSED, ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
    RenumberFrom(m_switchList, row);
}

// Sets the polling on the row's copy, so like the order of the rows it enters the mode with the
// next write back. Cancelling the choice leaves the old polling in place.
void CDlgModeProperty::ChooseWindowPolling(int row)
{
    if (m_kind == kEditorView || row < 0 || row >= static_cast<int>(m_winRows.size()) || !askPolling)
        return;
    const std::shared_ptr<TVK_RESOURCE> polling = askPolling(this);
    if (!polling)
        return;
    m_winList->SetItemText(row, 4, polling->name.c_str());
    m_winRows[row]->polingID = polling->oid;
}

// Asks for the present windows of all tabbed walls in one request and puts them into the mode in
// place of the stored ones. Close flags and areas of walls already in the mode are kept.
void CDlgModeProperty::RefreshAll()
{
    if (m_kind == kEditorView || Busy())
        return;
    WriteBackWallState(true); // the rows as edited, for walls the answer leaves out
    std::list<std::pair<std::wstring, std::int32_t>> walls;
    // Taken by value because the event gets a writable pointer to the id. The state stays 0 if
    // nothing answers the event.
    for (std::wstring id : m_tabWalls) {
        std::int32_t state = 0;
        InvokeTVKEvent2(&EVENT_QUERY_WALL_STATE, &id, &state);
        walls.emplace_back(id, state);
    }
    walls.emplace_back(L"", 2); // the end mark
    // The time allowed grows with the list, end mark included: three walls get four times the
    // single timeout.
    const unsigned timeout = kRequestTimeoutMs * static_cast<unsigned>(walls.size());
    SetBusy(true);
    // The first function works on copies alone and touches no member of the dialog; the second
    // receives its answer and changes the mode and the lists.
    const bool posted = m_worker->Post<std::shared_ptr<WALL_WINDOW_MAP>>(
        [walls, timeout] {
            auto answer = std::make_shared<WALL_WINDOW_MAP>();
            if (static_cast<std::uint32_t>(EnumMultiWallWndSTLEx(walls, *answer, timeout)) != 0)
                answer->clear(); // a failed query leaves the walls as they were
            return answer;
        },
        [this](std::shared_ptr<WALL_WINDOW_MAP> answer) {
            SetBusy(false);
            const std::uint32_t width = m_columns * m_unitWidth, height = m_rows * m_unitHeight;
            for (const auto &[wallId, windows] : *answer) {
                if (wallId.empty())
                    continue;
                MODE_WINDOW_SET *set = SetOfWall(wallId);
                if (!set) {
                    // A wall new to the mode: first among the further walls,
                    // closing the processor and display-unit windows.
                    SLAVE_MODE slave;
                    slave.wallid = wallId;
                    slave.windows.closedwndtype = ClosedTypes(true, true, true);
                    m_mode->slaveModes.push_front(std::move(slave));
                    set = &m_mode->slaveModes.front().windows;
                }
                // Cleared for each wall in the answer, so a wall reported without windows ends up
                // empty, while a wall that is not in the answer keeps its rows.
                set->window.clear();
                // Null entries and windows this user may not use are not taken into the mode.
                for (const TVK_WINDOW_PTR &w : windows)
                    if (w && MayUseWindow(*w))
                        CaptureWindowIntoMode(*w, width, height, set->window);
            }
            // The stored flags are kept, since the write back before the request put the boxes'
            // state there.
            FillLists(true);
            emit RequestDone();
        });
    // When the request was not accepted no answer comes, so the busy state has to be lifted here.
    if (!posted)
        SetBusy(false);
}

// Lets the user pick the walls of the mode, then rebuilds the tabs and drops the window sets of
// walls no longer chosen. Until the choice is confirmed nothing in the mode or the tabs changes.
void CDlgModeProperty::ChooseWalls()
{
    if (m_kind == kEditorView || Busy() || !chooseResources)
        return;
    ResourceVector walls;
    std::shared_ptr<TVK_RESOURCE> current;
    for (const std::wstring &id : m_tabWalls)
        if (auto wall = Cached(RT_WALL, id)) {
            walls.push_back(wall);
            if (id == m_mode->wallid)
                current = wall;
        }
    // The mode's own wall may be missing from the cache; the first tabbed wall that is cached then
    // stands in.
    if (!current && !walls.empty())
        current = walls.front();
    // Walls that could not be read are said: a choice among none would take
    // the mode's other walls and their window sets away.
    // So is a wall right that could not be read.
    std::uint64_t unread = 0;
    bool rightUnread = false;
    ResourceVector offered = OfferedWalls(&unread, &rightUnread);
    if (unread != 0) {
        if (showMessage)
            showMessage(ReadFailureText(
                rightUnread ? Text(L"IDS_STR_UNREAD_WALLRIGHT",
                                   L"Your rights on the wall could not be read from the master: %s")
                            : Text(L"IDS_STR_UNREAD_WALL", L"The walls could not be read from the master: %s"),
                unread));
        return;
    }
    if (!chooseResources(this, RT_WALL, walls, current, std::move(offered)))
        return; // the tabs stay as they were
    // The mode's own wall stays its first tab whatever the choice holds.
    if (current && std::none_of(walls.begin(), walls.end(), [&](const auto &w) { return w && w->oid == current->oid; }))
        walls.insert(walls.begin(), current);
    // The rows still belong to the old current wall, so they must be stored before the tabs and
    // m_currentWall change.
    WriteBackWallState(true);
    {
        // Removing and adding tabs changes the current index. With signals on, that would switch
        // walls while m_tabWalls does not yet match the tabs.
        const QSignalBlocker quiet(m_tabs);
        while (m_tabs->count() > 0)
            m_tabs->removeTab(0);
        m_tabWalls.clear();
        // Null and repeated walls are skipped in both places, so tab n stands for m_tabWalls[n].
        for (const auto &wall : walls)
            if (wall && std::find(m_tabWalls.begin(), m_tabWalls.end(), wall->oid) == m_tabWalls.end()) {
                m_tabs->addTab(Q(wall->name));
                m_tabWalls.push_back(wall->oid);
            }
    }
    // Walls taken out lose their window sets.
    m_mode->slaveModes.remove_if([&](const SLAVE_MODE &slave) {
        // Equal length plus a match at the very first character means the whole ids agree; "12" is
        // not taken for "123".
        return std::none_of(m_tabWalls.begin(), m_tabWalls.end(), [&](const std::wstring &id) {
            return id.size() == slave.wallid.size() && __StrIStrW(id.c_str(), slave.wallid.c_str()) == id.c_str();
        });
    });
    m_currentTab = -1;
    m_tabs->setCurrentIndex(0);
    // Called directly, because the first tab already became current while signals were blocked and
    // setCurrentIndex(0) then reports no change.
    SelectWall(false, true, m_kind != kEditorAdd);
}

// Ticking the box asks which modes this one replaces. Each way out without a choice unticks the
// box again, so a ticked box goes with at least one chosen mode.
void CDlgModeProperty::OnReplaceModeClicked(bool checked)
{
    if (!checked)
        return; // the close boxes are enabled again by the box's toggle
    std::list<std::shared_ptr<TVK_RESOURCE>> cached;
    // The low 32 bits carry the error, and zero there means the modes were read.
    if (const std::uint64_t read = EnumLocalResourceByType(RT_MODE, cached); (read & 0xFFFFFFFFu) != 0) {
        Check(kReplaceMode)->setChecked(false);
        if (showMessage)
            showMessage(ReadFailureText(Text(L"IDS_STR_UNREAD_MODE", L"The modes could not be read from the master: %s"),
                                        read));
        return;
    }
    // The loop below reads each oid without a test, so nulls must be gone by then.
    cached.remove_if([](const std::shared_ptr<TVK_RESOURCE> &r) { return !r || r->type != RT_MODE; });
    if (cached.empty() || !chooseResources) {
        Check(kReplaceMode)->setChecked(false);
        return;
    }
    ResourceVector chosen;
    // The modes already replaced are handed to the chooser as the starting choice.
    for (const auto &r : cached)
        if (m_mode->ReplaceModeId.count(r->oid))
            chosen.push_back(r);
    std::shared_ptr<TVK_RESOURCE> current = m_kind == kEditorModify ? Cached(RT_MODE, m_mode->oid) : nullptr;
    if (!chooseResources(this, RT_MODE, chosen, current, ResourceVector(cached.begin(), cached.end())) ||
        chosen.empty()) {
        Check(kReplaceMode)->setChecked(false);
        return;
    }
    // Cleared only after the choice is confirmed, so cancelling keeps the earlier set.
    m_mode->ReplaceModeId.clear();
    for (const auto &r : chosen)
        if (r)
            m_mode->ReplaceModeId.insert(r->oid);
}

// The box mirrors whether the wall has areas to close, so it is set from the stored areas at the
// end, whatever was clicked.
void CDlgModeProperty::OnCloseAreaClicked(bool checked)
{
    MODE_WINDOW_SET *set = CurrentSet();
    auto wall = std::dynamic_pointer_cast<WALL_RESOURCE>(Cached(RT_WALL, m_currentWall));
    if (!set || m_kind == kEditorView) {
        // Undoes the click when there is nothing to edit or the editor only shows the mode.
        Check(kCloseArea)->setChecked(set && !set->cleararea.empty());
        return;
    }
    // Unticking clears the areas if the user agrees. If not, the area dialog opens, as it does on
    // ticking; ticking and leaving it without areas gives an unticked box.
    if (!checked && askClearAreas && askClearAreas(this))
        set->cleararea.clear();
    else if (wall && openAreaDialog)
        openAreaDialog(this, wall, set->cleararea);
    Check(kCloseArea)->setChecked(!set->cleararea.empty());
}

// Moves the dialog's state for the current wall into the mode. With withLists false the stored
// windows stay as they are, which Refresh relies on to discard row edits.
void CDlgModeProperty::WriteBackWallState(bool withLists)
{
    MODE_WINDOW_SET *set = CurrentSet();
    if (!set || m_kind == kEditorView)
        return;
    set->closeDesktopWnd = Check(kCloseDesktop)->isChecked();
    set->closedwndtype = ClosedTypes(Check(kCloseProSignal)->isChecked(), Check(kCloseProApp)->isChecked(),
                                     Check(kCloseCube)->isChecked());
    // The chosen desktop mode, its third byte marked; a wall whose desktop
    // modes are not known (none, or not answered yet) keeps its entries.
    if (m_desktop->count() > 0) {
        set->CubeDesktop.clear();
        const QVariant data = m_desktop->currentData();
        if (m_desktop->currentIndex() >= 0 && data.isValid()) {
            CUBE_DESKTOP entry;
            // The low 16 bits are the desktop and the rest is replaced: 0x00000003 is stored as
            // 0x00FF0003.
            entry.desktop = static_cast<std::int32_t>((data.toUInt() & 0xFFFFu) | 0x00FF0000u);
            set->CubeDesktop.push_back(entry);
        }
    }
    if (!withLists)
        return;
    set->window.clear();
    // One sequence runs through both lists: three windows and two switch entries get 1 to 5.
    // FillLists sorts by it, so the row order survives a reload.
    std::uint32_t sequence = 0;
    for (const auto *rows : {&m_winRows, &m_switchRows})
        for (const auto &w : *rows) {
            // The rows stay in use after this, so the mode gets copies and the rows keep their own
            // zOrder.
            MODE_WINDOW copy = *w;
            copy.zOrder = ++sequence;
            set->window.push_back(std::move(copy));
        }
}

void CDlgModeProperty::EditChannelFunctions()
{
    if (!m_mode || !openChannelFunctions)
        return;
    // The dialog edits a copy, which replaces the mode's entries when it is confirmed and the
    // editor may change the mode. In view mode the third argument is false.
    std::list<NERK_DEVICE_CHANNEL_PARAM> entries = m_mode->DevParam;
    if (openChannelFunctions(this, entries, m_kind != kEditorView) && m_kind != kEditorView)
        m_mode->DevParam.swap(entries);
}

void CDlgModeProperty::Refresh()
{
    if (m_kind == kEditorView || Busy())
        return;
    WriteBackWallState(false);
    m_mode->name = m_name->text().toStdWString();
    // Makes the reload count as a first visit, so a FillLists that does not keep the stored flags
    // can apply the administrator's defaults again.
    m_visited.erase(m_currentWall);
    if (m_tabs->currentIndex() >= 0)
        SelectWall(true, true, true);
}

} // namespace modeplugin
