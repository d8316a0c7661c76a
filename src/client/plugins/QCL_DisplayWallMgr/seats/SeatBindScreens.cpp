// The seat binding page's screens and commands (see SeatBindPage.h): placing,
// moving and removing screens with the mouse and by drops, and the clear,
// add, save, delete and settings commands.
#include "seats/SeatBindPage.h"
#include "seats/SeatBindPage_p.h"

#include "core/BusyRunner.h"
#include "core/WallMgrModule.h"
#include "seats/SeatUi_p.h"
#include "seats/SeatSettingDlg.h"

#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/Format.h>
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/SUIBox.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIEdit.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_SoftwareUI/SUIScrollBar.h>
#include <QCL_SoftwareUI/SUIStatic.h>
#include <QCL_SoftwareUI/TabCtrlStyle.h>
#include <QCL_SoftwareUI/Types.h>
#include <QSV_CommonHelper/CtrlString.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardItemModel>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>

namespace wallmgr::seats {
// ---- Placing, moving and removing screens -----------------------------------------------------------------

void CSeatBindPage::PlaceOutput(int row, int column)
{
    // The checks run before anything is changed, so a refused placement leaves the screens and
    // outputs as they were. Both callers' needs meet here: the cell comes in as row and column,
    // while the output is found from the button list.
    if (!m_current) {
        Say(L"IDS_STR_SELECT_SEAT");
        return;
    }
    // The output is the one whose button is checked, whatever a drop carried. Outputs already on
    // the grid are passed over by their free flag, even if their button is still checked.
    auto out = std::find_if(m_outputs.begin(), m_outputs.end(),
                            [](const OutputEntry &e) { return e.free && e.button && e.button->GetCheck(); });
    if (out == m_outputs.end()) {
        Say(L"IDS_STR_SELECT_SEAT_OUTPUT");
        return;
    }
    // A box may sit on the grid once. The comparison is by box id and not by pointer, so a screen
    // whose box record is a different object with the same id is caught too.
    for (const ScreenEntry &e : m_screens)
        if (e.box->id == out->box->id) {
            Say(L"IDS_STR_SELECT_OUTPUT_ADDED");
            return;
        }
    // Ids are unique within the seat being edited, so just the screens on the grid count: with ids
    // 1 and 3 placed, the new screen takes 2.
    std::vector<int32_t> used;
    for (const ScreenEntry &e : m_screens)
        used.push_back(e.screen->id);
    ScreenEntry e;
    e.box = out->box;
    e.screen = std::make_shared<TConnection::TS_SEAT_SCREEN_INFO>();
    e.screen->id = NewScreenId(used);
    e.screen->device_id = out->box->id;
    e.screen->display = BoxDisplay(*out->box);
    e.row = row;
    e.column = column;
    // Row and column are filled in before the window is made, and the window is placed before the
    // entry is moved into the list, because e must not be read after the move.
    e.wnd = MakeWindow(e);
    e.wnd->setGeometry(CellRect(m_area, row, column));
    m_screens.push_back(std::move(e));
    FillMasterList();
    // From here on the search above skips this output, until RemoveScreen or OnClear sets the flag
    // again.
    out->free = false;
    LayoutOutputs();
}

// Handles a drop at a point in page coordinates. The data only has to show that an output was
// dragged; which one is placed is decided by the checked button in PlaceOutput.
void CSeatBindPage::DropAt(const QMimeData *data, QPoint pagePoint)
{
    if (!data || !data->hasFormat(SeatOutputMimeType()))
        return;
    const QByteArray bytes = data->data(SeatOutputMimeType());
    // The payload counts up to its first NUL, or whole if it has none. Empty data and data that
    // starts with a NUL both have length 0 and are refused.
    const int nul = bytes.indexOf('\0');
    if ((nul < 0 ? bytes.size() : nul) == 0)
        return;
    for (int r = 0; r < kGridRows; ++r)
        for (int c = 0; c < kGridColumns; ++c) {
            const QRect cell = CellRect(m_area, r, c);
            if (!cell.contains(pagePoint))
                continue;
            // The test looks at the windows' geometry under the drop point, not at the stored rows
            // and columns. A covered cell takes no second screen.
            const bool covered = std::any_of(m_screens.begin(), m_screens.end(), [&](const ScreenEntry &e) {
                return e.wnd && e.wnd->geometry().contains(pagePoint);
            });
            if (!covered)
                PlaceOutput(r, c);
            // The cell under the point has been found, so the search ends whether or not a screen
            // was placed. A point that lies in no cell runs through both loops and does nothing.
            return;
        }
}

// Looks the screen up by its window id, so a close message that arrives twice finds nothing the
// second time and is ignored.
void CSeatBindPage::RemoveScreen(int windowId)
{
    auto it = std::find_if(m_screens.begin(), m_screens.end(),
                           [windowId](const ScreenEntry &e) { return e.wnd && e.wnd->Id() == windowId; });
    if (it == m_screens.end())
        return;
    // Copied before the erase below, which leaves the iterator invalid; the id is still needed
    // afterwards to find the output to free.
    const std::string boxId = it->box->id;
    if (m_move && m_move->entry == static_cast<std::size_t>(it - m_screens.begin()))
        m_move.reset();
    // The window goes later: its own close button's click is still being
    // delivered when the message is posted back here.
    it->wnd->hide();
    it->wnd->deleteLater();
    m_screens.erase(it);
    FillMasterList();
    // The box is offered again in the output list. If no output has this id the list stays as it
    // is.
    for (OutputEntry &e : m_outputs)
        if (e.box->id == boxId) {
            e.free = true;
            break;
        }
    LayoutOutputs();
    // Posted and not called directly, so that Reselect runs from event() after this removal has
    // returned.
    ui::PostMessage(this, WM_SEAT_OUTPUT_RESELECT, 0, 0);
}

// Starts moving a screen. The press is compared with the window rectangles in page coordinates,
// and the first match in list order is taken.
void CSeatBindPage::mousePressEvent(QMouseEvent *event)
{
    const QPoint pt = event->position().toPoint();
    if (event->button() == Qt::LeftButton && m_area.contains(pt)) {
        for (std::size_t i = 0; i < m_screens.size(); ++i) {
            const ScreenEntry &e = m_screens[i];
            if (e.wnd && e.wnd->geometry().contains(pt)) {
                // The move keeps the starting cell, the starting rectangle and the press point.
                // mouseMoveEvent measures from the last two, and mouseReleaseEvent uses the cell
                // to put the window back.
                m_move = Move{i, e.row, e.column, e.wnd->geometry(), pt};
                // Brings the window in front of its siblings, so it is not hidden behind them
                // while it crosses their cells.
                e.wnd->raise();
                break;
            }
        }
    }
    QWidget::mousePressEvent(event);
}

// Each step is worked out from the start of the move and not from the previous step, so nothing
// adds up: a window that began at x 100, pressed at 130, stands at 150 when the mouse is at 180.
void CSeatBindPage::mouseMoveEvent(QMouseEvent *event)
{
    if (m_move && m_move->entry < m_screens.size()) {
        QRect r = m_move->start.translated(event->position().toPoint() - m_move->from);
        // Keeps the whole window inside the area without changing its size, since QRect's move
        // functions shift the rectangle. The row and column stay untouched until the release.
        if (r.left() < m_area.left())
            r.moveLeft(m_area.left());
        if (r.top() < m_area.top())
            r.moveTop(m_area.top());
        if (r.right() > m_area.right())
            r.moveRight(m_area.right());
        if (r.bottom() > m_area.bottom())
            r.moveBottom(m_area.bottom());
        m_screens[m_move->entry].wnd->setGeometry(r);
    }
    QWidget::mouseMoveEvent(event);
}

// The cell that holds the window's centre becomes its new place, so a window dropped across two
// cells snaps to the one that has its middle.
void CSeatBindPage::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_move && m_move->entry < m_screens.size()) {
        ScreenEntry &moved = m_screens[m_move->entry];
        const QPoint centre = moved.wnd->geometry().center();
        // Row stays -1 when the centre lies in no cell, and the test below treats that like an
        // occupied target.
        int row = -1, column = -1;
        for (int r = 0; r < kGridRows && row < 0; ++r)
            for (int c = 0; c < kGridColumns; ++c)
                if (CellRect(m_area, r, c).contains(centre)) {
                    row = r;
                    column = c;
                    break;
                }
        bool held = false;
        // The moved screen itself is skipped, so letting it go over its own cell is not taken for
        // a collision.
        for (std::size_t i = 0; i < m_screens.size(); ++i)
            if (i != m_move->entry && m_screens[i].row == row && m_screens[i].column == column)
                held = true;
        // No cell or an occupied one: the window returns to the cell it came from, and its stored
        // row and column were not changed yet.
        if (row < 0 || held) {
            moved.wnd->setGeometry(CellRect(m_area, m_move->row, m_move->column));
        } else {
            // OnSave reads these two values, not the window's position, so they must change
            // together with the geometry.
            moved.row = row;
            moved.column = column;
            moved.wnd->setGeometry(CellRect(m_area, row, column));
        }
    }
    m_move.reset();
    QWidget::mouseReleaseEvent(event);
}

void CSeatBindPage::wheelEvent(QWheelEvent *event)
{
    // Qt reports 120 units for one notch: 240 gives 2 steps, -120 gives -1, and less than a full
    // notch gives 0.
    const int steps = event->angleDelta().y() / 120;
    const QPoint pt = event->position().toPoint();
    // The bar is a child of the page and lies beside the list, so its rectangle has to be tested
    // as well, and only while it is shown.
    auto over = [&](CSeatButtonColumn *list) {
        return list->geometry().contains(pt) || (list->BarShown() && list->ScrollBar()->geometry().contains(pt));
    };
    // A bar can be shown although all rows fit, so its range decides whether there is anything to
    // scroll.
    if (over(m_seatList) && m_seatList->ScrollBar()->Range() > 0)
        m_seatList->Wheel(steps);
    else if (over(m_outputList) && m_outputList->ScrollBar()->Range() > 0)
        m_outputList->Wheel(steps);
    // Accepted even when no list moved, so the wheel is not passed on to the parent widget.
    event->accept();
}

void CSeatBindPage::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasFormat(SeatOutputMimeType()) && m_area.contains(event->position().toPoint()))
        event->acceptProposedAction();
    else
        event->ignore();
}

// The data format is not checked again here: Qt sends move events only after the enter event was
// accepted, and that one tested it.
void CSeatBindPage::dragMoveEvent(QDragMoveEvent *event)
{
    if (m_area.contains(event->position().toPoint()))
        event->acceptProposedAction();
    else
        event->ignore();
}

// DropAt does its own checks and may place nothing; the drop is accepted either way.
void CSeatBindPage::dropEvent(QDropEvent *event)
{
    DropAt(event->mimeData(), event->position().toPoint());
    event->acceptProposedAction();
}

bool CSeatBindPage::eventFilter(QObject *watched, QEvent *event)
{
    // A press on an output button: the drag starts after the press has been
    // delivered, from the button that was already checked.
    if (event->type() == QEvent::MouseButtonPress) {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() == Qt::LeftButton) {
            const QPoint g = me->globalPosition().toPoint();
            // The point travels in global coordinates, x and y in the two message parameters. A
            // negative x, on a monitor left of the main one, passes through the unsigned type and
            // is cast back to int in event().
            ui::PostMessage(this, WM_SEAT_OUTPUT_DRAG, static_cast<std::uintptr_t>(g.x()), g.y());
        }
    }
    // The press is not consumed, so the button still gets it and becomes the checked one that
    // PlaceOutput looks for.
    return QWidget::eventFilter(watched, event);
}

// Receives what the page, its display windows and its scroll bars post. Handled messages return
// true; everything else goes on to QWidget.
bool CSeatBindPage::event(QEvent *event)
{
    if (event->type() == ui::WindowMessageEvent::EventType()) {
        auto *m = static_cast<ui::WindowMessageEvent *>(event);
        switch (m->message) {
        case WM_SEAT_SCREEN_CLOSE: RemoveScreen(static_cast<int>(m->wParam)); return true;
        case WM_SEAT_OUTPUT_DRAG:
            StartOutputDrag(QPoint(static_cast<int>(m->wParam), static_cast<int>(m->lParam)));
            return true;
        case WM_SEAT_OUTPUT_RESELECT: Reselect(); return true;
        case ui::WM_VSCROLL: {
            // The low 16 bits are the scroll code and the bits above them the thumb position:
            // 0x00070005 is code 5 at position 7.
            const int code = static_cast<int>(m->wParam & 0xFFFF), pos = static_cast<int>(m->wParam >> 16);
            // The pointer is only compared with the two bars and not followed. A message from some
            // other bar is taken without effect.
            auto *bar = reinterpret_cast<QWidget *>(m->lParam);
            if (bar == m_seatList->ScrollBar())
                m_seatList->Scroll(code, pos);
            else if (bar == m_outputList->ScrollBar())
                m_outputList->Scroll(code, pos);
            return true;
        }
        default: break;
        }
    }
    return QWidget::event(event);
}

// ---- Commands -------------------------------------------------------------------------------------------

void CSeatBindPage::OnClear()
{
    DestroyScreens();
    // Every box counts as unplaced again, so PlaceOutput can pick any of them.
    for (OutputEntry &e : m_outputs)
        e.free = true;
    LayoutOutputs();
    ui::PostMessage(this, WM_SEAT_OUTPUT_RESELECT, 0, 0);
}

void CSeatBindPage::OnAdd()
{
    // With no free output the new seat could get no screen, and OnSave refuses a seat without
    // screens. An empty output list ends here too, as none_of is true for it.
    if (std::none_of(m_outputs.begin(), m_outputs.end(), [](const OutputEntry &e) { return e.free; })) {
        Say(L"IDS_STR_NO_MORE_OUPUT");
        return;
    }
    std::wstring name;
    // When askName is set it stands in for the dialog; false from it means cancelled.
    if (askName) {
        if (!askName(name))
            return;
    } else {
        CSeatAddDlg dlg(this);
        if (dlg.exec() != QDialog::Accepted)
            return;
        name = dlg.Name();
    }
    // The dialog does not accept an empty name itself, so this matters for a name that came from
    // askName.
    if (name.empty())
        return;
    // The selection and the layout shown stay as they are.
    SeatEntry e;
    e.seat = std::make_shared<TConnection::TS_WORKSPACE_INFO>();
    e.seat->name = U8(Q(name));
    // Makes OnSave add the seat under a fresh id instead of changing a stored one. Until then it
    // exists in the page's list alone.
    e.isNew = true;
    e.button = new CSUIButton(m_seatList);
    e.button->CreateRadioButton(QRect(0, 0, kListWidth, kRowHeight), m_seatList,
                                static_cast<unsigned>(5120 + m_seatEntries.size()), name.c_str(),
                                ui::WS_CHILD | ui::WS_VISIBLE | ui::BS_AUTORADIOBUTTON, m_seatEntries.empty());
    e.button->SetRadioBtnStyle(0, L"Skin\\common\\Button\\btn_screen1.png", 4, 101210, false);
    e.button->SetTextStateClr(ui::ControlStateType(0), L"clr_gray_4");
    e.button->setObjectName(QStringLiteral("seat:new:%1").arg(m_seatEntries.size()));
    // The lambda captures the plain button pointer, because e is moved into the list right after.
    CSUIButton *b = e.button;
    connect(b, &QAbstractButton::clicked, this, [this, b] { SelectSeat(b); });
    m_seatEntries.push_back(std::move(e));
    LayoutSeats();
}

void CSeatBindPage::OnSave()
{
    // Another seat without screens blocks the save, for example a second one just added and not
    // yet filled. The current seat is exempt because its screens are taken from the grid below.
    for (const SeatEntry &e : m_seatEntries)
        if (e.seat != m_current && e.seat->screens.empty()) {
            Say(L"IDS_STR_SEAT_HAS_EMPTY_SCREEN",
                ui::FormatLangText(Text(L"IDS_STR_SEAT_HAS_EMPTY_SCREEN"), {W(e.seat->name)}));
            return;
        }
    const SeatEntry *current = Current();
    if (!current) {
        Say(L"IDS_STR_SELECT_SEAT");
        return;
    }
    if (m_name->text().isEmpty()) {
        Say(L"IDS_STR_SEAT_NAME_EMPTY");
        return;
    }
    if (m_screens.empty()) {
        Say(L"IDS_STR_SEAT_SCREEN_INFO_EMPTY");
        return;
    }
    if (m_master->currentIndex() < 0) {
        Say(L"IDS_STR_SEAT_MDEVID_ERR");
        return;
    }
    // The save works on a copy: the page's record changes only once the
    // processor took it, so a refused save leaves nothing half-changed.
    auto seat = std::make_shared<TConnection::TS_WORKSPACE_INFO>(*m_current);
    seat->name = U8(m_name->text());
    seat->master_dev = m_master->currentData().toInt();
    // Cell i belongs to screen i, so the indexes SaveOrder returns fit m_screens as well.
    std::vector<GridCell> cells;
    for (const ScreenEntry &e : m_screens)
        cells.push_back({e.row, e.column});
    seat->screens.clear();
    // Screens placed on (1,0), (0,1) and (0,0), in that order, are written as 2, 1, 0: the top row
    // from left to right, then the next.
    for (std::size_t i : SaveOrder(cells))
        seat->screens.push_back(*m_screens[i].screen);
    // Writes the grid size straight into the copy. On a refusal the copy is dropped and the page's
    // record keeps its old size.
    if (!CheckGrid(cells, seat->mode.hnum, seat->mode.vnum)) {
        Say(L"IDS_STR_IS_FREE_POS");
        return;
    }
    // Read now and captured by value, so neither lambda has to hold the pointer to the list entry
    // while the request runs.
    const bool isNew = current->isNew;
    struct Result {
        std::uint64_t query = 0, send = 0;
    };
    auto result = std::make_shared<Result>();
    // The first function does the requests and works on captured copies, without touching the
    // page; the second shows the outcome and updates the page. They share the result and the seat
    // copy.
    Run(
        [req = m_requests, id = ProcessorId(), seat, isNew, result] {
            // The list is asked for again just before adding, so seats stored since the page was
            // loaded count when the id is chosen: 40001 and 40002 taken gives 40003.
            if (isNew) {
                std::list<TConnection::TS_WORKSPACE_INFO> stored;
                result->query = req.querySeats(id, stored);
                // The send code stays 0 here, which reads as success, so the completion has to
                // test the query first.
                if (Failed(result->query))
                    return;
                seat->id = NewSeatId(stored);
                result->send = req.addSeat(id, *seat);
            } else {
                result->send = req.setSeat(id, *seat);
            }
        },
        [this, seat, isNew, result, target = m_current] {
            if (Failed(result->query)) {
                Say(L"IDS_STR_GET_SEAT_LIST_FAILURE");
                return;
            }
            if (Failed(result->send)) {
                Say(isNew ? L"IDS_STR_GET_SEAT_ADD_FAILURE" : L"IDS_STR_GET_SEAT_MOD_FAILURE");
                return;
            }
            *target = *seat;
            // The target is the seat that was current when the save began, so its entry is the one
            // marked as stored even if the selection has changed since.
            for (SeatEntry &e : m_seatEntries)
                if (e.seat == target)
                    e.isNew = false;
            ReloadSeats(true);
        });
}

void CSeatBindPage::OnDelete()
{
    if (!m_current) {
        Say(L"IDS_STR_SELECT_SEAT");
        return;
    }
    const std::wstring question = Text(L"IDS_STR_ASK_SEAT_DELETE");
    // When ask is set it answers instead of the message box.
    const bool yes = ask ? ask(question)
                         : CSUIMsgBox(this, question.c_str(), Text(L"IDS_CONFIRM").c_str(),
                                      ui::MB_OKCANCEL | ui::MB_ICONQUESTION) == ui::IDOK;
    if (!yes)
        return;
    struct Result {
        std::uint64_t query = 0, del = 0;
        bool stored = false;
    };
    auto result = std::make_shared<Result>();
    Run(
        [req = m_requests, id = ProcessorId(), seatId = m_current->id, result] {
            std::list<TConnection::TS_WORKSPACE_INFO> stored;
            // A seat that was added but not saved has id 0 and is not in the processor's list. No
            // delete is sent for it, its code stays 0, and the completion goes on to the reload as
            // after a real deletion.
            result->query = req.querySeats(id, stored);
            if (Failed(result->query))
                return;
            result->stored = std::any_of(stored.begin(), stored.end(),
                                         [seatId](const TConnection::TS_WORKSPACE_INFO &s) { return s.id == seatId; });
            if (result->stored)
                result->del = req.deleteSeat(id, seatId);
        },
        [this, result] {
            if (Failed(result->query)) {
                Say(L"IDS_STR_GET_SEAT_LIST_FAILURE");
                return;
            }
            if (Failed(result->del)) {
                Say(L"IDS_STR_GET_SEAT_DEL_FAILURE");
                return;
            }
            ReloadSeats(false);
        });
}

void CSeatBindPage::OnSettings()
{
    if (!m_current) {
        Say(L"IDS_STR_SELECT_SEAT");
        return;
    }
    // This looks at the seat's record and not at the grid: screens that were placed but not saved
    // yet do not count.
    if (m_current->screens.empty()) {
        Say(L"IDS_STR_CUR_SEAT_NOOUT");
        return;
    }
    // Without a runSettings function nothing happens; the seats are reloaded only when it returns
    // true.
    if (runSettings && runSettings(*m_current))
        ReloadSeats(true);
}

} // namespace wallmgr::seats
