// The mode pre-edit dialog's modes (see ModePreEditDlg.h): the modes list,
// adding, saving and executing a mode.
#include "ModePreEditDlg.h"

#include "core/WallMgrModule.h"
#include "core/WallResourceMgr.h"

#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/Conversions.h>
#include <QCL_PlexaExplorerHelper/DragPayload.h>
#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/KeyState.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/ResImageCache.h>
#include <QCL_PlexaExplorerHelper/Rights.h>
#include <QCL_PlexaExplorerHelper/WindowAgents.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PlexaProtocolHelper/WindowApi.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_PluginKit/ResourceFactory.h>
#include <QCL_SoftwareUI/DialogUnits.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QCL_SoftwareUI/SUIMenu.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_SoftwareUI/SUIRectTracker.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_CommonHelper/WndRoad.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <set>

namespace wallmgr {

namespace {

// Each request and each error fetch gets this limit separately, so one save that fails on both
// adding and modifying makes four calls, each with its own 3000 ms.
constexpr unsigned kRequestTimeoutMs = 3000;
const std::wstring kLangCHS = L"CHS";

} // namespace

// ---------------------------------------------------------------------------
// Modes

std::shared_ptr<MODE_RESOURCE> CModePreEditDlg::ModeOfRow(int row) const
{
    // List rows and m_modes run in parallel, so a row number is also the vector index. With two
    // modes, rows 0 and 1 answer; -1 or 2 gives null, which callers test for.
    return row >= 0 && row < int(m_modes.size()) ? m_modes[std::size_t(row)] : nullptr;
}

// The comparison is exact, including case. The pointer is borrowed from m_modes and stays good
// only while that entry is held; null means no listed mode has the name.
MODE_RESOURCE *CModePreEditDlg::FindModeByName(const std::wstring &name) const
{
    for (const auto &m : m_modes)
        if (m->name == name)
            return m.get();
    return nullptr;
}

std::vector<std::wstring> CModePreEditDlg::ListedNames() const
{
    std::vector<std::wstring> out;
    for (const auto &m : m_modes)
        out.push_back(m->name);
    return out;
}

// Rows are scanned from the top, so the result is ascending. OnExecuteMode relies on this when it
// takes the front as the topmost selected mode.
std::vector<int> CModePreEditDlg::SelectedRows() const
{
    std::vector<int> rows;
    for (int r = 0; r < m_list->GetItemCount(); ++r)
        if (m_list->GetItemState(r, ui::LVIS_SELECTED) & ui::LVIS_SELECTED)
            rows.push_back(r);
    return rows;
}

void CModePreEditDlg::ShowMessage(const std::wstring &key)
{
    if (message) {
        message(key);
        return;
    }
    CSUIMsgBox(this, Text(key.c_str()).c_str(), Text(L"IDS_INFORMATION").c_str(), ui::MB_OK);
}

void CModePreEditDlg::ShowText(const std::wstring &text)
{
    if (message) {
        message(text);
        return;
    }
    CSUIMsgBox(this, text.c_str(), Text(L"IDS_INFORMATION").c_str(), ui::MB_OK | ui::MB_ICONWARNING);
}

void CModePreEditDlg::OnAddMode()
{
    // Stays empty when the name dialog is cancelled, which leaves the list untouched.
    std::optional<std::wstring> name;
    if (askName) {
        name = askName();
    } else {
        CModeNameDlg dlg(this, ListedNames());
        if (dlg.exec() == QDialog::Accepted)
            name = dlg.Name();
    }
    if (name)
        AddMode(*name);
}

bool CModePreEditDlg::AddMode(const std::wstring &typed)
{
    // Trimmed before the empty test and the lookup, so the text compared with listed names is the
    // same text that gets stored.
    const std::wstring name = CModeNameDlg::Trim(typed);
    if (m_wallId.empty() || name.empty())
        return false;
    std::shared_ptr<MODE_RESOURCE> mode;
    int row = -1;
    // A listed name is refilled in place and keeps its oid, so a later save still addresses the
    // same mode. Only an unlisted name gets a new object and a new oid.
    for (std::size_t i = 0; i < m_modes.size(); ++i)
        if (m_modes[i]->name == name) {
            mode = m_modes[i];
            row = int(i);
            break;
        }
    if (!mode) {
        mode = std::make_shared<MODE_RESOURCE>();
        mode->oid = std::wstring(ResourceType2Str(RT_MODE)) + L"." + pluginkit::NewUuidText();
        mode->type = RT_MODE;
        mode->name = name;
    }
    // A reused mode takes the wall it is filled from, so its rectangles and
    // its wall id always belong together.
    mode->wallid = m_wallId;
    // closedwndtype becomes the union of the two type enumerations. It is cleared first so a
    // reused mode keeps nothing from its earlier filling, and it does not depend on which windows
    // are drawn.
    std::set<int> types;
    EunmProWndType(types);
    mode->windows.closedwndtype.clear();
    mode->windows.closedwndtype.insert(types.begin(), types.end());
    types.clear();
    EunmCubeWndType(types);
    mode->windows.closedwndtype.insert(types.begin(), types.end());
    // The drawn windows replace the mode's earlier ones; they are not merged with them.
    mode->windows.window.clear();
    std::uint32_t z = 0;
    for (CModeWnd *w : m_wnds) {
        if (w->wallId != m_wallId)
            continue;
        MODE_WINDOW mw;
        // Only the shared base part is copied, by value. Moving the drawn window afterwards does
        // not change the mode until it is added again under the same name.
        static_cast<TVK_BASE_WINDOW &>(mw) = static_cast<const TVK_BASE_WINDOW &>(w->record);
        // Numbers start at 1 and follow the order of m_wnds. Skipped windows use up no number: of
        // three windows whose second belongs to another wall, the first gets 1 and the third gets
        // 2.
        mw.zOrder = ++z;
        mode->windows.window.push_back(mw);
    }
    if (row < 0) {
        AddModeToList(mode);
    } else {
        // For a reused row only the wall column can have changed: the name matched, and the item
        // data still points to the same object. The cell is blank when the wall is not found
        // locally.
        std::shared_ptr<TVK_RESOURCE> wall;
        FindLocalResourceByID(RT_WALL, m_wallId, wall);
        m_list->SetItemText(row, 2, wall ? wall->name.c_str() : L"");
    }
    UpdateButtons();
    return true;
}

void CModePreEditDlg::AddModeToList(const std::shared_ptr<MODE_RESOURCE> &mode)
{
    std::shared_ptr<TVK_RESOURCE> wall;
    FindLocalResourceByID(RT_WALL, mode->wallid, wall);
    // The count before insertion is the new last row, while the shown index is one higher: with
    // four modes listed, the next goes to row 4 and shows 5.
    const int row = m_list->GetItemCount();
    const std::wstring index = std::to_wstring(row + 1);
    m_list->InsertItem(row, index.c_str());
    m_list->SetItemText(row, 1, mode->name.c_str());
    m_list->SetItemText(row, 2, wall ? wall->name.c_str() : L"");
    // The list holds a plain pointer without ownership; the shared pointer appended to m_modes
    // below keeps the mode alive. That append must stay paired with the insertion at the end, or
    // ModeOfRow would return the wrong mode.
    m_list->SetItemData(row, reinterpret_cast<std::uintptr_t>(mode.get()));
    m_modes.push_back(mode);
}

void CModePreEditDlg::OnModeSelected(int row)
{
    const std::shared_ptr<MODE_RESOURCE> mode = ModeOfRow(row);
    if (!mode)
        return;
    // The mode is drawn on its own wall: made current first when this user
    // may pre-edit it, else nothing is drawn.
    if (mode->wallid != m_wallId) {
        const bool allowed =
            std::any_of(m_walls.begin(), m_walls.end(), [&](const auto &w) { return w->oid == mode->wallid; });
        if (!allowed)
            return;
        SelectWall(mode->wallid);
        // SelectWall reports no result, so the current wall is checked again. Going on with a
        // different wall would place this mode's rectangles on a layout they were not made for.
        if (mode->wallid != m_wallId)
            return;
    }
    // Closing comes after the checks, so selecting a mode whose wall is not in the user's list
    // leaves the present drawing alone.
    CloseAllModeWnds();
    for (const MODE_WINDOW &mw : mode->windows.window) {
        TVK_WINDOW win;
        static_cast<TVK_BASE_WINDOW &>(win) = static_cast<const TVK_BASE_WINDOW &>(mw);
        // Every drawing takes a fresh handle, so selecting the same mode twice never reuses the
        // handles of the windows just closed.
        win.handle = NextModeWndHandle();
        CreateModeWnd(win);
    }
}

void CModePreEditDlg::UpdateButtons()
{
    const bool walls = !m_walls.empty();
    const bool selection = walls && !SelectedRows().empty();
    m_add->setEnabled(walls);
    m_save->setEnabled(selection);
    m_execute->setEnabled(selection);
}

bool CModePreEditDlg::Busy() const { return m_worker->Busy(); }

void CModePreEditDlg::OnSaveMode()
{
    std::list<std::shared_ptr<MODE_RESOURCE>> add, modify;
    for (int row : SelectedRows()) {
        const auto mode = ModeOfRow(row);
        if (!mode)
            continue;
        // The local resource store decides the request: a mode whose oid is found there is
        // modified, any other is added. With three selected modes and one known, two are added and
        // one is modified.
        std::shared_ptr<TVK_RESOURCE> stored;
        // Copies: the request works on what was selected at the click.
        auto copy = std::make_shared<MODE_RESOURCE>(*mode);
        (FindLocalResourceByID(RT_MODE, mode->oid, stored) ? modify : add).push_back(copy);
    }
    if (add.empty() && modify.empty())
        return;
    struct Result {
        std::vector<std::pair<std::uint64_t, std::list<RESOURCE_ERROR_INFO>>> failures;
    };
    m_worker->Post<std::shared_ptr<Result>>(
        [add, modify]() {
            auto result = std::make_shared<Result>();
            auto run = [&](bool adding, const std::list<std::shared_ptr<MODE_RESOURCE>> &modes) {
                if (modes.empty())
                    return;
                // These plain pointers borrow from the copies held by the captured lists, which
                // outlive the call.
                std::list<TVK_RESOURCE *> list;
                for (const auto &m : modes)
                    list.push_back(m.get());
                const TVK_RES_TYPE type = static_cast<TVK_RES_TYPE>(RT_MODE);
                std::wstring end;
                const std::uint64_t code = adding
                                               ? AddResourceSTL(&type, GetRootGroupID(RT_MODE), list, end, kRequestTimeoutMs)
                                               : ModifyResourceSTL(&type, list, end, kRequestTimeoutMs);
                // Only the low 32 bits decide success, so 0x0000000500000000 counts as success. On
                // failure the full 64-bit code is passed on for display.
                if (std::uint32_t(code) != 0) {
                    std::list<RESOURCE_ERROR_INFO> errors;
                    // Details are fetched only when the request returned a text to ask with;
                    // otherwise the failure is still reported, with an empty list.
                    if (!end.empty())
                        GetResourceErrorInfoSTL(end, errors, kRequestTimeoutMs, nullptr);
                    result->failures.emplace_back(code, std::move(errors));
                }
            };
            // The two requests are independent: a failed add does not stop the modify. Up to two
            // failures are collected and then shown one after the other.
            run(true, add);
            run(false, modify);
            return result;
        },
        [this](std::shared_ptr<Result> result) {
            for (const auto &[code, errors] : result->failures) {
                if (showResError)
                    showResError(code, errors);
                else
                    ShowErrorResSUIWnd(code, &errors, nullptr, false, &kLangCHS);
            }
        });
}

void CModePreEditDlg::OnExecuteMode()
{
    const std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    const auto mode = ModeOfRow(rows.front());
    if (!mode)
        return;
    struct Result {
        std::uint64_t code = 0;
        std::list<WND_ERROR_INFO> errors;
    };
    // A copy, so refilling the mode through AddMode while the request waits or runs does not alter
    // what is sent.
    auto copy = std::make_shared<MODE_RESOURCE>(*mode);
    std::function<std::shared_ptr<Result>()> work;
    // An administrator's mode is applied whole by one request. For other users it is broken up
    // into single window creations on the mode's wall, sent as one group.
    if (m_admin) {
        work = [copy]() {
            auto result = std::make_shared<Result>();
            std::wstring end;
            result->code = ApplyModeSTLEx({copy}, end, kRequestTimeoutMs, nullptr);
            if (std::uint32_t(result->code) != 0 && !end.empty())
                GetWndErrorInfoSTL(end, result->errors, kRequestTimeoutMs, nullptr);
            return result;
        };
    } else {
        CREATE_WALL_WND_PARAM group;
        group.oid = copy->wallid;
        std::uint32_t index = 0;
        for (const MODE_WINDOW &mw : copy->windows.window) {
            CREATE_WND_PARAM p;
            p.index = index++;
            p.type = mw.type;
            p.rect = mw.rect;
            p.WallDesktopmode = mw.WallDesktopmode;
            p.style = 0x80000000u;
            p.groupid = mw.groupid;
            // The whole road: a window made for several signals opens with all.
            p.spathroad = mw.spathroad;
            group.window.push_back(p);
        }
        // Tested before anything is posted, so a mode without windows costs no request here. The
        // administrator's branch has no such test and sends an empty mode too.
        if (group.window.empty())
            return; // nothing to open
        work = [group]() {
            auto result = std::make_shared<Result>();
            std::list<WALL_WND_OPRESULT<WndOpresultIndex>> out;
            std::wstring end;
            result->code = CreateMultiWndSTL({group}, out, end, kRequestTimeoutMs);
            if (std::uint32_t(result->code) != 0 && !end.empty())
                GetWndErrorInfoSTL(end, result->errors, kRequestTimeoutMs, nullptr);
            return result;
        };
    }
    // Both branches fill the same result type, so one completion handler serves them. Success is
    // silent; a failure is shown with whatever details were fetched.
    m_worker->Post<std::shared_ptr<Result>>(std::move(work), [this](std::shared_ptr<Result> result) {
        if (std::uint32_t(result->code) == 0)
            return;
        if (showWndError)
            showWndError(result->code, result->errors);
        else
            ShowErrorWallSUIWnd(result->code, &result->errors, nullptr, false, &kLangCHS);
    });
}

} // namespace wallmgr
