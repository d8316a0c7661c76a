// The seat sheet and its binding page (see SeatBindPage.h): the page's set-up,
// layout and painting, its outputs and seats, and the sheet dialog. Beside
// it: SeatBindWidgets.cpp (display window, add dialog, button columns) and
// SeatBindScreens.cpp (placing screens, the commands).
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

// Builds the seat binding page, fills it from the processor and wraps it in a modal sheet. Start
// lays the page out and reads the outputs; their answer starts the read of the seats, and that
// answer selects a seat, which puts its screens on the grid. The order matters, because a screen
// gets a window only if its box is already among the outputs. The seats last read decide which
// outputs count as free, so the output list is worked out anew after each seat read and each
// change of seat.
QString SeatOutputMimeType()
{
    static const std::uint32_t format = RegisterClipboardFormatW(kSeatOutputFormatName);
    return Q(ClipboardFormatMimeType(format));
}

// ---- Page -----------------------------------------------------------------------------------------------

CSeatBindPage::CSeatBindPage(std::shared_ptr<const PROCESSOR_RESOURCE> processor, SeatRequests requests,
                             QWidget *parent)
    : QWidget(parent), m_processor(std::move(processor)), m_requests(std::move(requests)),
      m_runner(std::make_unique<CBusyRunner>(this, L"seats", [this](bool enabled) {
          // The lambda reads these members when it is called, not when it is made. The runner is
          // built before they are filled, so it must not call back until the constructor body has
          // created both lists.
          for (QWidget *w : m_controls)
              w->setEnabled(enabled);
          // The two lists are kept out of m_controls, so they are switched here by name and placed
          // in Relayout through PlaceBar, not by id.
          m_seatList->setEnabled(enabled);
          m_outputList->setEnabled(enabled);
      }))
{
    EnsureTexts();
    ui::SetCtrlId(this, 5000);
    setObjectName(QStringLiteral("SeatBindPage"));
    setWindowTitle(Q(TextOr(L"IDD_DLG_SEAT_BIND", L"Seat binding")));
    setAcceptDrops(true);
    m_screenFormat = TextOr(L"IDS_STR_SCREEN_NAME_FORMAT", L"Screen %d");

    // Each helper adds its control to m_controls. That is what lets the runner disable it,
    // Relayout place it and Button find it, so a control made without them needs all three done by
    // hand. Ids must stay unique, since Relayout moves every control that carries the id.
    auto frame = [this](int id) {
        auto *b = new CSUIBox(this);
        ui::SetCtrlId(b, id);
        m_controls.push_back(b);
        return b;
    };
    auto label = [this](int id, const wchar_t *key, const wchar_t *fallback) {
        auto *s = new CSUIStatic(this);
        s->SetText(TextOr(key, fallback));
        ui::SetCtrlId(s, id);
        m_controls.push_back(s);
        return s;
    };
    auto button = [this](int id, const wchar_t *text) {
        auto *b = new CSUIButton(this);
        // The rectangle is a placeholder; Relayout moves the button by its id.
        b->CreatePushButton(QRect(0, 0, 94, 32), this, static_cast<unsigned>(id), text, ui::WS_CHILD | ui::WS_VISIBLE);
        m_controls.push_back(b);
        return b;
    };
    frame(kSeatFrame);
    label(kSeatHeader, L"IDD_STATIC_SEAT_LIST", L"Seats");
    m_seatList = new CWndSeatList(this);
    ui::SetCtrlId(m_seatList, kSeatListId);
    ui::SetCtrlId(m_seatList->ScrollBar(), kSeatBar);
    auto *add = button(kBtnAdd, L"");
    add->SetZARNImage(L"Skin\\res\\Png\\user_add.png", 0, 4, 0);
    auto *del = button(kBtnDelete, L"");
    del->SetZARNImage(L"Skin\\res\\Png\\user_del.png", 0, 4, 0);
    auto *settings = button(kBtnSettings, L"");
    settings->SetZARNImage(L"Skin\\res\\Png\\user_rev.png", 0, 4, 0);
    frame(kOutputFrame);
    label(kOutputHeader, L"IDD_STATIC_SEAT_OUTPUT_LIST", L"Outputs");
    m_outputList = new CWndSeatOutputList(this);
    ui::SetCtrlId(m_outputList, kOutputListId);
    ui::SetCtrlId(m_outputList->ScrollBar(), kOutputBar);
    label(kNameLabel, L"IDD_STATIC_SEAT_NAME", L"Name");
    m_name = new CSUIEdit(this);
    ui::SetCtrlId(m_name, kNameEdit);
    m_controls.push_back(m_name);
    label(kMasterLabel, L"IDD_STATIC_MASTER_DEVICE", L"Master");
    m_master = new CSUIComboBox(this);
    ui::SetCtrlId(m_master, kMasterList);
    m_controls.push_back(m_master);
    auto *clear = button(kBtnClear, TextOr(L"IDD_BTN_SEAT_CLEAR", L"Clear").c_str());
    auto *save = button(kBtnSave, TextOr(L"IDD_BTN_SEAT_SAVE", L"Save").c_str());
    connect(add, &QAbstractButton::clicked, this, &CSeatBindPage::OnAdd);
    connect(del, &QAbstractButton::clicked, this, &CSeatBindPage::OnDelete);
    connect(settings, &QAbstractButton::clicked, this, &CSeatBindPage::OnSettings);
    connect(clear, &QAbstractButton::clicked, this, &CSeatBindPage::OnClear);
    connect(save, &QAbstractButton::clicked, this, &CSeatBindPage::OnSave);

    runSettings = [this](const TConnection::TS_WORKSPACE_INFO &seat) {
        // The dialog works on its own copy of the seat, so nothing it changes reaches the page's
        // record. The caller learns only whether it ended with OK.
        CSeatBindSettingDlg dlg(ProcessorId(), std::make_shared<TConnection::TS_WORKSPACE_INFO>(seat), m_requests,
                                this);
        return dlg.exec() == QDialog::Accepted;
    };
    // The hook takes over the data it is given. Here the QDrag becomes its owner, and exec returns
    // only when the drag has ended.
    runDrag = [this](QMimeData *data) {
        auto *drag = new QDrag(this);
        drag->setMimeData(data);
        drag->exec(Qt::CopyAction | Qt::MoveAction);
    };
    // These sums make the grid fit exactly: 1142 x 639. Less the margins, both columns and their
    // gaps, the panel is 676 wide, four cells at a pitch of 169; the height leaves 472 between the
    // top and bottom rows, four at 118. Change a margin here and in Relayout together.
    resize(21 + 200 + 10 + 200 + 10 + 4 * 169 + 11 + 14, 21 + 53 + 4 * 118 + 71 + 22);
}

// The runner goes first, while the rest of the page still lives. Left to member order it would
// outlast m_controls and the other members declared after it, which its callback uses.
CSeatBindPage::~CSeatBindPage() { m_runner.reset(); }

// Without a processor the id is empty, and the requests are still made with it.
std::wstring CSeatBindPage::ProcessorId() const { return m_processor ? m_processor->oid : std::wstring(); }

bool CSeatBindPage::Busy() const { return m_runner->Busy(); }

// Matches by the shared record itself, not by seat id. The result points into m_seatEntries, so it
// must not be kept across a reload; it is null while no seat is selected.
const CSeatBindPage::SeatEntry *CSeatBindPage::Current() const
{
    for (const SeatEntry &e : m_seatEntries)
        if (e.seat == m_current)
            return &e;
    return nullptr;
}

// Gives null both for an unknown id and for a control that is not a button, such as the name edit.
// The radio buttons of the two lists are not in m_controls and cannot be found here.
CSUIButton *CSeatBindPage::Button(int id) const
{
    for (QWidget *w : m_controls)
        if (ui::GetCtrlId(w) == id)
            return qobject_cast<CSUIButton *>(w);
    return nullptr;
}

QRect CSeatBindPage::CellRect(const QRect &area, int row, int column)
{
    // The pitch is one pixel more than the cell, which leaves a line between neighbours. With the
    // area at (441, 74), row 1 and column 2 give (779, 192). Row and column are not checked
    // against the grid.
    return QRect(area.left() + 169 * column, area.top() + 118 * row, kCellWidth, kCellHeight);
}

// A given text replaces the one looked up under the key, but the key still goes to the hook. With
// a hook set, no message box opens.
void CSeatBindPage::Say(const wchar_t *key, const std::wstring &text)
{
    const std::wstring shown = text.empty() ? Text(key) : text;
    if (message) {
        message(key, shown);
        return;
    }
    // Every message of the page is a notice.
    CSUIMsgBox(this, shown.c_str(), Text(L"IDS_INFORMATION").c_str(), ui::MB_OK);
}

// Work runs off the GUI thread, so callers give it copies of the request and the id, plus shared
// pointers for the answer. Apply reads those same pointers afterwards and is the place to touch
// the page.
void CSeatBindPage::Run(std::function<void()> work, std::function<void()> apply)
{
    m_runner->Run(std::move(work), std::move(apply));
}

// ---- Layout and painting --------------------------------------------------------------------------------

void CSeatBindPage::Relayout()
{
    const QRect inner = rect().adjusted(kMarginLeft, kMarginTop, -kMarginRight, -kMarginBottom);
    auto put = [this](int id, const QRect &r) {
        // An id that no control carries is passed over silently.
        for (QWidget *w : m_controls)
            if (ui::GetCtrlId(w) == id)
                w->setGeometry(r);
    };
    const QRect seatCol(inner.left(), inner.top(), kColumnWidth, inner.height());
    put(kSeatFrame, seatCol);
    put(kSeatHeader, QRect(seatCol.left() + 1, seatCol.top() + 1, seatCol.width() - 2, kHeaderHeight));
    // The list lies inside the frame's one-pixel border, between the header and the 30-pixel
    // button row. At the default size it is 529 high, which holds 13 full rows of 40.
    const QRect seatListRect(seatCol.left() + 1, seatCol.top() + kHeaderHeight + 1, kListWidth,
                             seatCol.height() - kHeaderHeight - 30 - 2);
    m_seatList->PlaceBar(seatListRect);
    const int third = kColumnWidth / 3;
    put(kBtnAdd, QRect(seatCol.left(), seatCol.bottom() - 29, third, 30));
    put(kBtnDelete, QRect(seatCol.left() + third, seatCol.bottom() - 29, third, 30));
    // The last button takes what the division leaves over: 200 / 3 gives 66, 66 and then 68, so
    // the row fills the column.
    put(kBtnSettings, QRect(seatCol.left() + 2 * third, seatCol.bottom() - 29, kColumnWidth - 2 * third, 30));
    // QRect::right() is the last pixel inside the rectangle, so 1 is added before the gap of 10: a
    // column from 21 to 220 puts the next at 231.
    const QRect outCol(seatCol.right() + 1 + 10, inner.top(), kColumnWidth, inner.height());
    put(kOutputFrame, outCol);
    put(kOutputHeader, QRect(outCol.left() + 1, outCol.top() + 1, outCol.width() - 2, kHeaderHeight));
    m_outputList->PlaceBar(
        QRect(outCol.left() + 1, outCol.top() + kHeaderHeight + 1, kListWidth, outCol.height() - kHeaderHeight - 2));
    // Built from two corners, both inside the rectangle: 441 to 1116 at the default size is 676
    // wide.
    m_panel = QRect(QPoint(outCol.right() + 1 + 10, inner.top()), QPoint(inner.right() - 11, inner.bottom()));
    const int top = m_panel.top() + 11;
    int x = m_panel.left() + 11;
    put(kNameLabel, QRect(x, top, 62, 32));
    x += 62 + 15;
    put(kNameEdit, QRect(x, top, 152, 32));
    x += 152 + 40;
    put(kMasterLabel, QRect(x, top, 62, 32));
    x += 62 + 15;
    put(kMasterList, QRect(x, top, 152, 32));
    // Keeps 53 pixels above the cells for the name and master row, and 71 below for Clear and
    // Save. Cells have a fixed size, so a larger page gives free space around them, not larger
    // cells.
    m_area = QRect(QPoint(m_panel.left(), m_panel.top() + 53), QPoint(m_panel.right(), m_panel.bottom() - 71));
    // Adding the margin back gives the page's last pixel row, so the buttons end 23 above it. At
    // the default height that is 615, and a 32-pixel button starts at 584.
    const int bottom = inner.bottom() + kMarginBottom - 23;
    put(kBtnSave, QRect(inner.right() - 93, bottom - 31, 94, 32));
    put(kBtnClear, QRect(inner.right() - 93 - 6 - 94, bottom - 31, 94, 32));
    LayoutSeats();
    LayoutOutputs();
    // Screens are placed again from their stored row and column, because the area may have moved.
    for (const ScreenEntry &e : m_screens)
        if (e.wnd)
            e.wnd->setGeometry(CellRect(m_area, e.row, e.column));
}

void CSeatBindPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Relayout();
}

void CSeatBindPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Skin(L"clr_bk_body"));
    p.fillRect(m_panel, Skin(L"clr_lbl_bk_noraml"));
    p.setPen(Skin(L"clr_line_1"));
    // A one-pixel outline is drawn one pixel beyond the rectangle's width and height, so it is
    // shrunk to stay inside the panel.
    p.drawRect(m_panel.adjusted(0, 0, -1, -1));
    // All 16 cells are painted; the screen windows are child widgets and cover their own.
    for (int r = 0; r < kGridRows; ++r)
        for (int c = 0; c < kGridColumns; ++c)
            p.fillRect(CellRect(m_area, r, c), Skin(L"clr_wallArea_normal"));
}

// ---- Outputs --------------------------------------------------------------------------------------------

void CSeatBindPage::Start()
{
    // Qt holds back the resize event of a hidden widget until it is shown. Laying out here makes
    // sure m_area is set before the first screens are placed in it.
    Relayout();
    LoadOutputs();
}

void CSeatBindPage::LoadOutputs()
{
    auto boxes = std::make_shared<std::list<TConnection::TS_BOX_INFO>>();
    auto code = std::make_shared<std::uint64_t>(0);
    Run([req = m_requests.queryBoxes, id = ProcessorId(), boxes, code] { *code = req(id, *boxes); },
        [this, boxes, code] {
            // A failed read keeps the old outputs and stops here, so the seats are not read
            // either.
            if (Failed(*code)) {
                Say(L"IDS_STR_GET_OUTPUT_LIST_FAILURE");
                return;
            }
            for (OutputEntry &e : m_outputs)
                delete e.button;
            m_outputs.clear();
            bool first = true;
            for (const auto &box : *boxes) {
                const bool group = first;
                first = false;
                // Boxes left out here never enter m_outputs, so a seat screen on such a box gets
                // no window in ShowSeatLayout.
                if (box.module_type != 2)
                    continue;
                OutputEntry e;
                e.box = std::make_shared<TConnection::TS_BOX_INFO>(box);
                e.button = new CSUIButton(m_outputList);
                const std::wstring text = W(box.name) + L":" + W(box.ip);
                // Ids count the kept outputs only, from 5220 on, since the entry is added after
                // its button is made.
                e.button->CreateRadioButton(QRect(0, 0, kListWidth, kRowHeight), m_outputList,
                                            static_cast<unsigned>(5220 + m_outputs.size()), text.c_str(),
                                            ui::WS_CHILD | ui::WS_VISIBLE | ui::BS_AUTORADIOBUTTON, group);
                e.button->SetRadioBtnStyle(0, L"Skin\\common\\Button\\btn_kvm1.png", 4, 101210, false);
                e.button->SetZARNImage(L"Skin\\common\\Button\\btn_2.png", 2, 4, 0);
                e.button->SetTextStateClr(ui::ControlStateType(0), L"clr_gray_4");
                e.button->setObjectName(Q(L"output:" + W(box.id)));
                // Lets the page see the button's events before the button handles them.
                e.button->installEventFilter(this);
                m_outputs.push_back(std::move(e));
            }
            LayoutOutputs();
            // Only now can the seats be read: their screens are matched to the outputs just
            // listed.
            ReloadSeats(false);
        });
}

void CSeatBindPage::LayoutOutputs()
{
    std::vector<CSUIButton *> shown, hidden;
    for (const OutputEntry &e : m_outputs)
        (e.free ? shown : hidden).push_back(e.button);
    m_outputList->LayoutRows(shown, hidden);
}

void CSeatBindPage::RefreshFreeOutputs()
{
    // An output is free when no screen of any seat in m_stored names its box. The windows on the
    // grid are not asked, so m_stored has to be current before this runs.
    for (OutputEntry &e : m_outputs) {
        e.free = true;
        for (const auto &seat : m_stored)
            for (const auto &screen : seat.screens)
                if (screen.device_id == e.box->id)
                    e.free = false;
    }
    LayoutOutputs();
    // Posted, so it is handled only after the code now running has returned and the lists have
    // settled.
    ui::PostMessage(this, WM_SEAT_OUTPUT_RESELECT, 0, 0);
}

// Leaves exactly one free output checked, the first. With A in use and B and C free, B gets the
// check and C loses it. Outputs in use are skipped and may stay checked while hidden. Running it
// again changes nothing.
void CSeatBindPage::Reselect()
{
    bool checked = false;
    for (OutputEntry &e : m_outputs) {
        if (!e.free || !e.button)
            continue;
        if (!checked) {
            if (!e.button->GetCheck())
                e.button->SetCheck(true);
            checked = true;
        } else if (e.button->GetCheck()) {
            e.button->SetCheck(false);
        }
    }
}

void CSeatBindPage::StartOutputDrag(QPoint globalPoint)
{
    for (const OutputEntry &e : m_outputs) {
        // A hidden button can still be checked, so visibility is tested as well. A drag starts
        // only when the pointer is over the checked button; anywhere else nothing happens.
        if (!e.button || !e.button->GetCheck() || e.button->isHidden())
            continue;
        const QRect r(e.button->mapToGlobal(QPoint(0, 0)), e.button->size());
        if (!r.contains(globalPoint))
            continue;
        QByteArray bytes = QByteArray::fromStdString(e.box->id);
        // The closing NUL is part of the data: an id of two characters travels as three bytes.
        bytes.append('\0');
        auto *data = new QMimeData;
        data->setData(SeatOutputMimeType(), bytes);
        runDrag(data);
        return;
    }
}

// ---- Seats ----------------------------------------------------------------------------------------------

void CSeatBindPage::DestroyScreens()
{
    for (ScreenEntry &e : m_screens)
        delete e.wnd;
    m_screens.clear();
    // A move holds an index into m_screens, which means nothing once the list is emptied.
    m_move.reset();
}

void CSeatBindPage::ReloadSeats(bool keep)
{
    // Taken before m_current is dropped below. Zero stands for no seat to return to, so a seat
    // with id 0 is not found again after a reload.
    const int32_t remembered = keep && m_current ? m_current->id : 0;
    // The page is emptied before the request goes out. If the read fails, no seat is selected,
    // while the seat buttons and m_stored remain from the last good read.
    m_current.reset();
    m_name->clear();
    m_master->clear();
    DestroyScreens();
    for (OutputEntry &e : m_outputs)
        e.free = true;
    LayoutOutputs();
    ui::PostMessage(this, WM_SEAT_OUTPUT_RESELECT, 0, 0);
    auto seats = std::make_shared<std::list<TConnection::TS_WORKSPACE_INFO>>();
    auto code = std::make_shared<std::uint64_t>(0);
    Run([req = m_requests.querySeats, id = ProcessorId(), seats, code] { *code = req(id, *seats); },
        [this, seats, code, remembered] {
            if (Failed(*code)) {
                Say(L"IDS_STR_GET_SEAT_LIST_FAILURE");
                return;
            }
            // Must come before SelectSeat, which ends in RefreshFreeOutputs and reads this list.
            m_stored = *seats;
            int32_t wanted = seats->empty() ? 0 : remembered;
            for (SeatEntry &e : m_seatEntries)
                delete e.button;
            m_seatEntries.clear();
            for (const auto &seat : *seats) {
                SeatEntry e;
                e.seat = std::make_shared<TConnection::TS_WORKSPACE_INFO>(seat);
                e.button = new CSUIButton(m_seatList);
                // Seat 3 named Desk reads "(3)Desk".
                const std::wstring text = ui::FormatLangText(L"(%d)%s", {static_cast<long long>(seat.id), W(seat.name)});
                // The first button opens the radio group and the others join it. Ids run from 5120
                // in list order.
                e.button->CreateRadioButton(QRect(0, 0, kListWidth, kRowHeight), m_seatList,
                                            static_cast<unsigned>(5120 + m_seatEntries.size()), text.c_str(),
                                            ui::WS_CHILD | ui::WS_VISIBLE | ui::BS_AUTORADIOBUTTON,
                                            m_seatEntries.empty());
                e.button->SetRadioBtnStyle(0, L"Skin\\common\\Button\\btn_screen1.png", 4, 101210, false);
                e.button->SetTextStateClr(ui::ControlStateType(0), L"clr_gray_4");
                e.button->setObjectName(QStringLiteral("seat:%1").arg(seat.id));
                // The button's address is captured, not the entry's: entries move when the vector
                // grows, the button does not.
                CSUIButton *b = e.button;
                connect(b, &QAbstractButton::clicked, this, [this, b] { SelectSeat(b); });
                m_seatEntries.push_back(std::move(e));
            }
            // The remembered seat wins if it still exists, otherwise the first one; with no seats
            // nothing is picked. The pointer holds because the vector no longer grows.
            const SeatEntry *pick = nullptr;
            for (const SeatEntry &e : m_seatEntries)
                if (wanted != 0 && e.seat->id == wanted)
                    pick = &e;
            if (!pick && !m_seatEntries.empty())
                pick = &m_seatEntries.front();
            if (pick) {
                // Checking a button from code is not a click, so the seat has to be selected
                // explicitly.
                pick->button->SetCheck(true);
                SelectSeat(pick->button);
            }
            LayoutSeats();
            // SelectSeat has already done this when a seat was picked; with an empty list this
            // call is the one that frees the outputs.
            RefreshFreeOutputs();
        });
}

void CSeatBindPage::LayoutSeats()
{
    std::vector<CSUIButton *> shown;
    for (const SeatEntry &e : m_seatEntries)
        shown.push_back(e.button);
    m_seatList->LayoutRows(shown, {});
}

// The page shares the entry's record instead of copying it, so a change made through m_current
// shows in the entry too. A button that is not in the list changes nothing.
void CSeatBindPage::SelectSeat(const CSUIButton *button)
{
    for (const SeatEntry &e : m_seatEntries)
        if (e.button == button) {
            m_current = e.seat;
            m_name->setText(Q(W(e.seat->name)));
            ShowSeatLayout();
            return;
        }
}

int CSeatBindPage::NewWindowId() const
{
    // Takes the lowest free id in steps of ten: with 5350 and 5370 in use the next is 5360. It
    // must see each earlier window in m_screens, so callers add an entry before they make the next
    // window.
    int id = kFirstWindowId;
    for (;;) {
        const bool used = std::any_of(m_screens.begin(), m_screens.end(),
                                      [id](const ScreenEntry &e) { return e.wnd && e.wnd->Id() == id; });
        if (!used)
            return id;
        id += 10;
    }
}

CSeatBindDisplayWnd *CSeatBindPage::MakeWindow(const ScreenEntry &entry)
{
    auto *wnd = new CSeatBindDisplayWnd(entry.box, entry.screen, NewWindowId(), this);
    // The runner's callback does not reach these windows, so a new one takes its state from the
    // runner when it is made.
    wnd->setEnabled(!m_runner->Held());
    return wnd;
}

void CSeatBindPage::ShowSeatLayout()
{
    if (!m_current)
        return;
    // The old windows go first, which also lets the new ids start at 5350 again.
    DestroyScreens();
    for (OutputEntry &e : m_outputs)
        e.free = true;
    ui::PostMessage(this, WM_SEAT_OUTPUT_RESELECT, 0, 0);
    for (const auto &screen : m_current->screens) {
        auto out = std::find_if(m_outputs.begin(), m_outputs.end(),
                                [&](const OutputEntry &e) { return e.box->id == screen.device_id; });
        // A screen whose box is not listed takes no cell, so those after it move up.
        if (out == m_outputs.end())
            continue;
        ScreenEntry e;
        e.box = out->box;
        // The entry gets its own copy of the screen, apart from the one in the seat's record.
        e.screen = std::make_shared<TConnection::TS_SEAT_SCREEN_INFO>(screen);
        e.wnd = MakeWindow(e);
        m_screens.push_back(std::move(e));
    }
    if (m_current->mode.hnum <= kGridColumns && m_current->mode.vnum <= kGridRows) {
        // Cells fill row by row in the order of the seat's screens. With hnum 3, vnum 2 and four
        // screens they are (0,0), (0,1), (0,2) and (1,0).
        std::size_t next = 0;
        for (int r = 0; r < m_current->mode.vnum; ++r)
            for (int c = 0; c < m_current->mode.hnum && next < m_screens.size(); ++c) {
                m_screens[next].row = r;
                m_screens[next].column = c;
                m_screens[next].wnd->setGeometry(CellRect(m_area, r, c));
                ++next;
            }
    }
    FillMasterList();
    RefreshFreeOutputs();
}

void CSeatBindPage::FillMasterList()
{
    m_master->clear();
    for (const ScreenEntry &e : m_screens)
        m_master->addItem(Q(ScreenDisplayName(*e.screen, m_screenFormat)), e.screen->id);
    // Sorts by the shown text, and each item's screen id moves with it. The choice below is an
    // index, so it has to be made after sorting.
    m_master->model()->sort(0);
    // The first item is the fallback when no screen has the seat's master id; an empty list gives
    // -1, no choice.
    int pick = m_master->count() > 0 ? 0 : -1;
    if (m_current)
        for (int i = 0; i < m_master->count(); ++i)
            if (m_master->itemData(i).toInt() == m_current->master_dev)
                pick = i;
    m_master->setCurrentIndex(pick);
}

// ---- Sheet ----------------------------------------------------------------------------------------------

CSeatConfigSheetDlg::CSeatConfigSheetDlg(std::shared_ptr<const PROCESSOR_RESOURCE> processor, QWidget *parent,
                                         SeatRequests requests)
    : CSUIDialog(parent), m_processor(processor)
{
    EnsureTexts();
    ui::SetCtrlId(this, 4553);
    setObjectName(QStringLiteral("SeatConfigSheet"));
    setModal(true);
    QWidget *client = Client();
    // The client style of the skin's tab controls draws the page's tab.
    m_tab = new CSUITabCtrlComplex(client);
    // The empty rectangle is filled in later by __ES__RepositionControls.
    m_tab->Create(client, ui::WS_CHILD | ui::WS_VISIBLE, QRect(), 4554);
    // The parameter can be moved away here because m_processor already took its own reference in
    // the initialiser list.
    m_page = new CSeatBindPage(std::move(processor), std::move(requests), m_tab);
    // The client: the page, 22 wider, and the tab strip above it (the
    // dialog adds its caption).
    resize(m_page->width() + 22, m_page->height() + m_tab->GetCtrlFixedHeight());
}

bool CSeatConfigSheetDlg::OnInitDialog()
{
    std::wstring title = TextOr(L"IDD_DLG_SEAT_CONFIG", L"Seat configuration");
    std::wstring host;
    if (m_processor)
        CCtrlString(m_processor->ctrlstring).GetHostName(host);
    // Without a processor or a host name the title stays bare, with no empty brackets.
    if (!host.empty())
        title += L"(" + host + L")";
    setWindowTitle(Q(title));
    m_tab->style_DULUI_client.Install(m_tab);
    // The tab takes its caption from the window title the page set in its constructor.
    m_tab->AddTab(m_page, m_page->windowTitle().toStdWString().c_str(), -1, true, true);
    if (CSUITabCtrl::HTAB first = m_tab->GetTabHandleByIndex(0))
        m_tab->SelectTab(first);
    if (const QFont *font = ui::GlobalManager::GetFont(101410)) {
        m_tab->SetFontNormalRef(font);
        m_tab->SetFontSelectRef(font);
    }
    const bool r = CSUIDialog::OnInitDialog();
    m_tab->SetNotifyManager(this);
    m_tab->Update(true);
    // Gives the tab its place in the client before the page starts.
    __ES__RepositionControls(true);
    // Comes last, so that the page lays itself out in the finished tab before its first request.
    m_page->Start();
    return r;
}

void CSeatConfigSheetDlg::__ES__RepositionControls(bool init)
{
    CSUIDialog::__ES__RepositionControls(init);
    // The tab is null until the constructor has made it, so an earlier call does only the base
    // class's part.
    if (m_tab)
        m_tab->setGeometry(Client()->rect());
}

void RunSeatSheet(std::shared_ptr<const PROCESSOR_RESOURCE> processor, QWidget *parent)
{
    // The sheet lives on the stack and exec blocks, so the page and its runner are gone when this
    // returns. The requests are the default ones, SeatRequests::Library().
    CSeatConfigSheetDlg sheet(std::move(processor), parent);
    sheet.exec();
}

} // namespace wallmgr::seats
