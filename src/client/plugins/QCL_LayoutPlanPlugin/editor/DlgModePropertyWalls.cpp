// The mode editor's walls (see DlgModeProperty.h): the wall tabs, the selected
// wall and section, the desktop modes, the windows of a wall and the busy state.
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

// Turning to a wall tab runs one path: the state of the wall being left is written back,
// SelectWall takes over the new wall's geometry and rights, and worker jobs fetch its desktop
// modes and, where needed, its live windows. The answers arrive in callbacks that look the wall up
// again by its id, because the selection or the mode may have changed meanwhile. m_tabWalls runs
// parallel to the tabs and turns a tab index into a wall id. Each job is bracketed by SetBusy,
// whose counter holds the buttons back until the last answer is in.
constexpr std::int32_t kPreviewDeviceType = 4104;

} // namespace
// ---- Walls -----------------------------------------------------------------------------------------

void CDlgModeProperty::InitWallTabs()
{
    // Removing and adding tabs moves the bar's current index; without the blocker that would be
    // signalled while m_tabWalls is still incomplete.
    const QSignalBlocker quiet(m_tabs);
    while (m_tabs->count() > 0)
        m_tabs->removeTab(0);
    m_tabWalls.clear();
    AddWallTab(m_mode->wallid);
    for (const SLAVE_MODE &slave : m_mode->slaveModes)
        AddWallTab(slave.wallid);
    m_currentTab = m_tabs->count() > 0 ? 0 : -1;
    m_tabs->setCurrentIndex(m_currentTab);
}

// A wall the local cache does not know gets no tab and only sets m_missingWall. Tab and id are
// appended together, so an index means the same wall in m_tabs and m_tabWalls; code that adds or
// removes a tab must keep the two in step.
bool CDlgModeProperty::AddWallTab(const std::wstring &wallId)
{
    const auto wall = Cached(RT_WALL, wallId);
    if (!wall) {
        m_missingWall = true;
        return false;
    }
    m_tabs->addTab(Q(wall->name));
    m_tabWalls.push_back(wallId);
    return true;
}

void CDlgModeProperty::OnTabSelected(int index)
{
    if (!m_initDone)
        return;
    if (index == m_currentTab)
        return;
    // This has to precede the switch: until SelectWall runs, m_currentWall and the widgets still
    // belong to the wall being left.
    WriteBackWallState(true);
    m_currentTab = index;
    SelectWall(false, true, m_kind != kEditorAdd);
}

// The pointer leads into m_mode itself, so a change made through it changes the mode. It is null
// for an empty id and for a wall the mode does not hold, which SelectWall uses to recognise a
// newly added wall.
MODE_WINDOW_SET *CDlgModeProperty::SetOfWall(const std::wstring &wallId)
{
    if (wallId.empty())
        return nullptr;
    if (m_mode->wallid == wallId)
        return &m_mode->windows;
    for (SLAVE_MODE &slave : m_mode->slaveModes)
        if (slave.wallid == wallId)
            return &slave.windows;
    return nullptr;
}

MODE_WINDOW_SET *CDlgModeProperty::CurrentSet() { return SetOfWall(m_currentWall); }

void CDlgModeProperty::SelectWall(bool reload, bool quick, bool keepStoredCloseFlags)
{
    m_currentTab = m_tabs->currentIndex();
    SelectSection();
    if (m_currentTab < 0 || m_currentTab >= static_cast<int>(m_tabWalls.size())) {
        FillLists(keepStoredCloseFlags);
        return;
    }
    m_currentWall = m_tabWalls[m_currentTab];
    if (const auto *wall = dynamic_cast<const BASE_WALL_RESOURCE *>(Cached(RT_WALL, m_currentWall).get())) {
        m_rows = wall->row;
        m_columns = wall->column;
        m_unitWidth = wall->unitwidth;
        m_unitHeight = wall->unitheight;
    }
    RebuildWallRights();
    QueryDesktopModes(m_currentWall, reload);
    if (m_kind != kEditorView) {
        bool load = reload;
        if (!SetOfWall(m_currentWall)) {
            // A wall new to the mode starts with the windows it shows now.
            SLAVE_MODE &slave = m_mode->slaveModes.emplace_back();
            slave.wallid = m_currentWall;
            load = true;
        }
        // LoadWallWindows fills the lists when its answer arrives, so this branch returns without
        // filling them here.
        if (load) {
            LoadWallWindows(m_currentWall, quick, keepStoredCloseFlags);
            return;
        }
    }
    FillLists(keepStoredCloseFlags);
}

void CDlgModeProperty::SelectSection()
{
    // The first category whose text begins with the mode's (an empty one
    // selects the empty first entry).
    const QString section = m_mode ? Q(m_mode->Section) : QString();
    // The entry is cut to the length of the mode's text before comparing, so "news" selects "News
    // room". Without a match the selection stays as it was.
    for (int i = 0; i < m_section->count(); ++i)
        if (m_section->itemText(i).left(section.size()).compare(section, Qt::CaseInsensitive) == 0) {
            m_section->setCurrentIndex(i);
            return;
        }
}

void CDlgModeProperty::QueryDesktopModes(const std::wstring &wallId, bool reload)
{
    // Until the answer comes the combo lists nothing, so a write-back keeps
    // the set's stored desktop entries.
    m_desktopModes.clear();
    m_desktop->clear();
    m_desktop->setEnabled(false);
    struct Answer {
        DESKTOP_MODE_MAP modes;
        std::wstring current;
    };
    SetBusy(true);
    // The worker gets its own copy of the callback and does not touch the dialog's member.
    const auto query = queryDesktopModes;
    const bool posted = m_worker->Post<std::shared_ptr<Answer>>(
        [wallId, query] {
            auto a = std::make_shared<Answer>();
            if (query)
                query(wallId, a->modes, a->current);
            return a;
        },
        [this, wallId, reload](std::shared_ptr<Answer> a) {
            // The count is released before the stale-answer test, since an answer for a wall no
            // longer selected must still end its busy state.
            SetBusy(false);
            if (wallId != m_currentWall)
                return;
            m_desktopModes = std::move(a->modes);
            m_desktop->setEnabled(!m_desktopModes.empty() && m_kind != kEditorView);
            MODE_WINDOW_SET *set = m_kind != kEditorView ? SetOfWall(wallId) : nullptr;
            // Only whether the wall reported a current mode matters here: a reload then gives the
            // set one default entry to hold a choice. Entries already stored are left alone.
            if (reload && !a->current.empty() && set && set->CubeDesktop.empty())
                set->CubeDesktop.emplace_back();
            const MODE_WINDOW_SET *shown = SetOfWall(wallId);
            // Only the low 16 bits are looked up, so a stored 0x10002 is searched for as 2.
            SelectDesktopMode(shown && !shown->CubeDesktop.empty()
                                  ? std::to_wstring(shown->CubeDesktop.front().desktop & 0xFFFF)
                                  : std::wstring());
        });
    if (!posted)
        SetBusy(false);
}

// Rebuilds the combo from m_desktopModes and selects the entry whose value equals the decimal
// text. An empty text leaves nothing selected, and so does a value no entry has.
void CDlgModeProperty::SelectDesktopMode(const std::wstring &text)
{
    m_desktop->clear();
    if (m_desktopModes.empty())
        return;
    std::uint32_t wanted = 0xFFFF;
    try {
        std::size_t used = 0;
        const unsigned long v = std::stoul(text, &used, 10);
        // The number counts only when the whole text was read: "2" gives 2, while "2x" stops after
        // one character and leaves 0xFFFF. An empty text makes stoul throw and ends with the same
        // default.
        if (used == text.size() && v <= 0xFFFF)
            wanted = static_cast<std::uint32_t>(v);
    } catch (const std::exception &) {
    }
    // An entry without a name and without a value leads the list when the
    // processor named none so.
    if (m_desktopModes.find(L"") == m_desktopModes.end())
        m_desktop->addItem(QString());
    int select = -1;
    // The index comes from the combo's count because the blank entry may shift the list by one. If
    // several names share the value, the first in map order is selected.
    for (const auto &[name, value] : m_desktopModes) {
        m_desktop->addItem(Q(name), QVariant::fromValue<uint>(value));
        if (value == wanted && select < 0)
            select = m_desktop->count() - 1;
    }
    m_desktop->setCurrentIndex(text.empty() ? -1 : select);
}

// The administrator passes at once; for other users place, user priority and signal must all allow
// the window.
bool CDlgModeProperty::MayUseWindow(const TVK_WINDOW &window) const
{
    if (m_userId == kAdmin)
        return true;
    std::uint32_t w = 0, h = 0;
    const bool led = IsLEDWall(m_currentWall, w, h);
    return IsWindowInAllowedArea(window.rect, led, m_unitWidth, m_unitHeight, m_allowedUnits, m_allowedAreas) &&
           CheckWndOperableByUserPriority(m_userId, &window) && IsWindowSignalAllowed(window, m_allowedSignals);
}

void CDlgModeProperty::LoadWallWindows(const std::wstring &wallId, bool quick, bool keepStoredCloseFlags)
{
    struct Answer {
        std::list<TVK_WINDOW> windows, quickWindows;
    };
    std::int32_t state = 0;
    // The wall state is asked for before the job is posted, so the worker needs only the plain
    // number; any non-zero state is passed on as true.
    InvokeTVKEvent2(&EVENT_QUERY_WALL_STATE, const_cast<std::wstring *>(&wallId), &state);
    SetBusy(true);
    const bool posted = m_worker->Post<std::shared_ptr<Answer>>(
        [wallId, state, quick] {
            auto a = std::make_shared<Answer>();
            if (static_cast<std::uint32_t>(EnumWallWndSTL(wallId, a->windows, state != 0, kRequestTimeoutMs)) != 0)
                a->windows.clear();
            // The multi-device and KVM windows: the master lists them for an
            // empty wall id.
            if (quick && static_cast<std::uint32_t>(QuickEnumWallWndSTL(L"", a->quickWindows, 2, kRequestTimeoutMs)) != 0)
                a->quickWindows.clear();
            return a;
        },
        [this, wallId, keepStoredCloseFlags](std::shared_ptr<Answer> a) {
            SetBusy(false);
            // The set is looked up afresh instead of being carried through the job, because the
            // wall may have left the mode by now; then there is nothing to fill.
            MODE_WINDOW_SET *set = SetOfWall(wallId);
            if (!set)
                return;
            set->window.clear();
            // Must run before the capture loop, as it judges the live stacking order. The quick
            // windows are not part of this test.
            if (!Check(kWithCovered)->isChecked())
                DropCoveredWindows(a->windows);
            a->quickWindows.remove_if([](const TVK_WINDOW &w) {
                return !w.spathroad.empty() && w.spathroad.front().src.type == kPreviewDeviceType;
            });
            const auto [width, height] = CaptureBounds(wallId, m_columns, m_rows, m_unitWidth, m_unitHeight);
            // The wall's own windows are taken first and the quick ones after them, each only if
            // the user's rights and CaptureWindowIntoMode both accept it.
            for (const std::list<TVK_WINDOW> *list : {&a->windows, &a->quickWindows})
                for (const TVK_WINDOW &w : *list)
                    if (MayUseWindow(w))
                        CaptureWindowIntoMode(w, width, height, set->window);
            // The windows go into the set of the wall they were asked for, but the lists show the
            // selected wall and are refilled only if that is the same one.
            if (wallId == m_currentWall)
                FillLists(keepStoredCloseFlags);
            emit RequestDone();
        });
    // No answer will follow a job that was not posted, so the busy count is taken back here.
    if (!posted)
        SetBusy(false);
}

void CDlgModeProperty::SetBusy(bool busy)
{
    // Jobs overlap, so this is a count and not a flag: a desktop query and a window load take it
    // from 0 to 2, and the buttons return only after both answers.
    m_busy += busy ? 1 : -1;
    if (m_busy < 0)
        m_busy = 0;
    const bool idle = m_busy == 0;
    // Qt keeps override cursors on a stack, so each SetBusy(true) needs exactly one
    // SetBusy(false), or the wait cursor stays.
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
    const bool editable = m_kind != kEditorView;
    Button(kOk)->setEnabled(idle && editable);
    Button(kRefresh)->setEnabled(idle && editable);
    Button(kRefreshAll)->setEnabled(idle && editable);
    Button(kSaveAs)->setEnabled(idle && m_kind == kEditorModify);
}

} // namespace modeplugin
