// The seat sheet and its binding page (see SeatBindPage.h).
#include "seats/SeatBindPage.h"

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

namespace {

constexpr int kSeatFrame = 5100, kSeatHeader = 5101, kBtnAdd = 5103, kBtnDelete = 5104, kBtnSettings = 5105,
              kSeatBar = 5106, kSeatListId = 5107, kOutputFrame = 5200, kOutputHeader = 5201, kOutputBar = 5203,
              kOutputListId = 5204, kNameLabel = 5301, kNameEdit = 5302, kMasterLabel = 5303, kMasterList = 5304,
              kBtnClear = 5305, kBtnSave = 5306;
constexpr int kFirstWindowId = 5350, kListWidth = 197;
// Page margins and column widths.
constexpr int kMarginLeft = 21, kMarginTop = 21, kMarginRight = 14, kMarginBottom = 22, kColumnWidth = 200,
              kHeaderHeight = 35;

using namespace ui_p;
bool Failed(std::uint64_t code) { return SeatRequestFailed(code); }

} // namespace

QString SeatOutputMimeType()
{
    static const std::uint32_t format = RegisterClipboardFormatW(kSeatOutputFormatName);
    return Q(ClipboardFormatMimeType(format));
}

// ---- Display window -------------------------------------------------------------------------------------

CSeatBindDisplayWnd::CSeatBindDisplayWnd(std::shared_ptr<const TConnection::TS_BOX_INFO> box,
                                         std::shared_ptr<const TConnection::TS_SEAT_SCREEN_INFO> screen, int id,
                                         QWidget *page)
    : QWidget(page), m_box(std::move(box)), m_screen(std::move(screen)), m_id(id),
      m_format(TextOr(L"IDS_STR_SCREEN_NAME_FORMAT", L"Screen %d"))
{
    ui::SetCtrlId(this, id);
    setObjectName(QStringLiteral("seatScreen%1").arg(id));
    m_close = new CSUIButton(this);
    m_close->CreatePushButton(QRect(0, 0, 26, 26), this, static_cast<unsigned>(id + 1), L"",
                              ui::WS_CHILD | ui::WS_VISIBLE);
    m_close->SetZARNImage(L"Skin\\common\\Button\\sys_close.png", 0, 3, 0);
    m_close->setObjectName(QStringLiteral("close"));
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        if (QWidget *parent = parentWidget())
            ui::PostMessage(parent, WM_SEAT_SCREEN_CLOSE, static_cast<std::uintptr_t>(m_id), 0);
    });
    resize(kCellWidth, kCellHeight);
    show();
}

std::vector<std::wstring> CSeatBindDisplayWnd::Lines() const
{
    const auto &d = m_screen->display;
    return {ScreenDisplayName(*m_screen, m_format), W(m_box->name), W(m_box->ip),
            ui::FormatLangText(L"%dx%d@%d", {static_cast<long long>(d.act_hsize), static_cast<long long>(d.act_vsize),
                                             static_cast<long long>(d.rate)})};
}

void CSeatBindDisplayWnd::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_close->setGeometry(width() - 26, 0, 26, 26);
}

void CSeatBindDisplayWnd::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Skin(L"clr_wallArea_hot"));
    p.setPen(Skin(L"clr_txt_noraml"));
    const QRect area = rect().adjusted(8, 8, -4, -8);
    const std::vector<std::wstring> lines = Lines();
    int top = area.top();
    const int heights[] = {18, 16, 16, 16};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (const QFont *f = ui::GlobalManager::GetFont(i == 0 ? 101411 : 101210))
            p.setFont(*f);
        if (i == 1)
            top += 5;
        p.drawText(QRect(area.left(), top, area.width(), heights[i]), Qt::AlignLeft | Qt::AlignVCenter,
                   Q(lines[i]));
        top += heights[i];
    }
}

// ---- Add dialog -----------------------------------------------------------------------------------------

CSeatAddDlg::CSeatAddDlg(QWidget *parent) : CSUIDialog(parent)
{
    EnsureTexts();
    ui::SetCtrlId(this, 6000);
    setModal(true);
    QWidget *c = Client();
    auto *label = new CSUIStatic(c);
    label->SetText(L"名称");
    label->setGeometry(16, 20, 60, 28);
    ui::SetCtrlId(label, 6001);
    m_edit = new CSUIEdit(c);
    m_edit->setGeometry(80, 20, 200, 28);
    ui::SetCtrlId(m_edit, 6002);
    auto *ok = new CSUIButton(c);
    ok->CreatePushButton(QRect(110, 70, 80, 28), c, 1, TextOr(L"IDOK", L"OK").c_str(), ui::WS_CHILD | ui::WS_VISIBLE);
    auto *cancel = new CSUIButton(c);
    cancel->CreatePushButton(QRect(200, 70, 80, 28), c, 2, TextOr(L"IDCANCEL", L"Cancel").c_str(),
                             ui::WS_CHILD | ui::WS_VISIBLE);
    connect(ok, &QAbstractButton::clicked, this, &CSeatAddDlg::OnOK);
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    resize(300, 112);
}

bool CSeatAddDlg::OnInitDialog()
{
    const bool r = CSUIDialog::OnInitDialog();
    if (!Text(L"IDD_DLG_SEAT_ADD").empty())
        setWindowTitle(Q(Text(L"IDD_DLG_SEAT_ADD")));
    m_edit->setFocus();
    return r;
}

void CSeatAddDlg::OnOK()
{
    const std::wstring name = m_edit->text().toStdWString();
    if (name.empty()) {
        if (message)
            message(L"IDS_STR_SEAT_NAME_EMPTY");
        else
            CSUIMsgBox(this, Text(L"IDS_STR_SEAT_NAME_EMPTY").c_str(), L"", ui::MB_OK);
        return;
    }
    m_name = name;
    accept();
}

// ---- Button columns -------------------------------------------------------------------------------------

CSeatButtonColumn::CSeatButtonColumn(QWidget *page, int barFrom) : QWidget(page), m_barFrom(barFrom)
{
    m_bar = new CSUIScrollBar(page);
    m_bar->CreateFromRect(CSUIScrollBar::SBS_VERT, page, QRect(0, 0, CSUIScrollBar::kArrow, 100), 0);
    m_bar->hide();
}

bool CSeatButtonColumn::BarShown() const { return !m_bar->isHidden(); }

void CSeatButtonColumn::PlaceBar(const QRect &listRect)
{
    m_listRect = listRect;
    m_bar->setGeometry(listRect.right() - CSUIScrollBar::kArrow + 1, listRect.top(), CSUIScrollBar::kArrow,
                       listRect.height());
}

void CSeatButtonColumn::LayoutRows(const std::vector<CSUIButton *> &shown, const std::vector<CSUIButton *> &hidden)
{
    m_shown = shown;
    m_count = static_cast<int>(shown.size());
    const bool bar = m_count >= m_barFrom;
    m_bar->setVisible(bar);
    const int width = kListWidth - (bar ? CSUIScrollBar::kArrow : 0);
    setGeometry(m_listRect.left(), m_listRect.top(), width, m_listRect.height());
    for (CSUIButton *b : hidden)
        b->hide();
    const int visibleRows = std::max(1, height() / kRowHeight);
    const int range = std::max(0, m_count - visibleRows);
    m_bar->SetScrollRange(0, range, true);
    m_pos = std::clamp(m_pos, 0, range);
    m_bar->SetScrollPos(m_pos, true);
    Apply();
    int row = m_count;
    for (CSUIButton *b : hidden)
        b->setGeometry(0, (row++ - m_pos) * kRowHeight, width, kRowHeight);
    update();
}

void CSeatButtonColumn::Apply()
{
    const int width = this->width();
    for (int i = 0; i < m_count; ++i) {
        m_shown[static_cast<std::size_t>(i)]->setGeometry(0, (i - m_pos) * kRowHeight, width, kRowHeight);
        m_shown[static_cast<std::size_t>(i)]->show();
    }
}

void CSeatButtonColumn::Scroll(int code, int thumb)
{
    const int visibleRows = std::max(1, height() / kRowHeight);
    const int range = std::max(0, m_count - visibleRows);
    int pos = m_pos;
    switch (code) {
    case ui::SB_LINEUP: --pos; break;
    case ui::SB_LINEDOWN: ++pos; break;
    case ui::SB_PAGEUP: pos -= visibleRows; break;
    case ui::SB_PAGEDOWN: pos += visibleRows; break;
    case ui::SB_THUMBPOSITION:
    case ui::SB_THUMBTRACK: pos = thumb; break;
    case ui::SB_TOP: pos = 0; break;
    case ui::SB_BOTTOM: pos = range; break;
    default: return;
    }
    m_pos = std::clamp(pos, 0, range);
    m_bar->SetScrollPos(m_pos, true);
    Apply();
    update();
}

void CSeatButtonColumn::Wheel(int steps)
{
    for (int i = 0; i < std::abs(steps); ++i)
        Scroll(steps < 0 ? ui::SB_LINEDOWN : ui::SB_LINEUP);
}

// ---- Page -----------------------------------------------------------------------------------------------

CSeatBindPage::CSeatBindPage(std::shared_ptr<const PROCESSOR_RESOURCE> processor, SeatRequests requests,
                             QWidget *parent)
    : QWidget(parent), m_processor(std::move(processor)), m_requests(std::move(requests)),
      m_runner(std::make_unique<CBusyRunner>(this, L"seats", [this](bool enabled) {
          for (QWidget *w : m_controls)
              w->setEnabled(enabled);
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
        CSeatBindSettingDlg dlg(ProcessorId(), std::make_shared<TConnection::TS_WORKSPACE_INFO>(seat), m_requests,
                                this);
        return dlg.exec() == QDialog::Accepted;
    };
    runDrag = [this](QMimeData *data) {
        auto *drag = new QDrag(this);
        drag->setMimeData(data);
        drag->exec(Qt::CopyAction | Qt::MoveAction);
    };
    resize(21 + 200 + 10 + 200 + 10 + 4 * 169 + 11 + 14, 21 + 53 + 4 * 118 + 71 + 22);
}

CSeatBindPage::~CSeatBindPage() { m_runner.reset(); }

std::wstring CSeatBindPage::ProcessorId() const { return m_processor ? m_processor->oid : std::wstring(); }

bool CSeatBindPage::Busy() const { return m_runner->Busy(); }

const CSeatBindPage::SeatEntry *CSeatBindPage::Current() const
{
    for (const SeatEntry &e : m_seatEntries)
        if (e.seat == m_current)
            return &e;
    return nullptr;
}

CSUIButton *CSeatBindPage::Button(int id) const
{
    for (QWidget *w : m_controls)
        if (ui::GetCtrlId(w) == id)
            return qobject_cast<CSUIButton *>(w);
    return nullptr;
}

QRect CSeatBindPage::CellRect(const QRect &area, int row, int column)
{
    return QRect(area.left() + 169 * column, area.top() + 118 * row, kCellWidth, kCellHeight);
}

void CSeatBindPage::Say(const wchar_t *key, const std::wstring &text)
{
    const std::wstring shown = text.empty() ? Text(key) : text;
    if (message) {
        message(key, shown);
        return;
    }
    // The grid, selection and delete messages carry the tips caption.
    const std::wstring k = key;
    const bool tips = k == L"IDS_STR_SELECT_SEAT_OUTPUT" || k == L"IDS_STR_SELECT_OUTPUT_ADDED" ||
                      k == L"IDS_STR_GET_SEAT_DEL_FAILURE" || k == L"IDS_STR_CUR_SEAT_NOOUT";
    CSUIMsgBox(this, shown.c_str(), tips ? Text(L"IDS_TIPS").c_str() : L"", ui::MB_OK);
}

void CSeatBindPage::Run(std::function<void()> work, std::function<void()> apply)
{
    m_runner->Run(std::move(work), std::move(apply));
}

// ---- Layout and painting --------------------------------------------------------------------------------

void CSeatBindPage::Relayout()
{
    const QRect inner = rect().adjusted(kMarginLeft, kMarginTop, -kMarginRight, -kMarginBottom);
    auto put = [this](int id, const QRect &r) {
        for (QWidget *w : m_controls)
            if (ui::GetCtrlId(w) == id)
                w->setGeometry(r);
    };
    const QRect seatCol(inner.left(), inner.top(), kColumnWidth, inner.height());
    put(kSeatFrame, seatCol);
    put(kSeatHeader, QRect(seatCol.left() + 1, seatCol.top() + 1, seatCol.width() - 2, kHeaderHeight));
    const QRect seatListRect(seatCol.left() + 1, seatCol.top() + kHeaderHeight + 1, kListWidth,
                             seatCol.height() - kHeaderHeight - 30 - 2);
    m_seatList->PlaceBar(seatListRect);
    const int third = kColumnWidth / 3;
    put(kBtnAdd, QRect(seatCol.left(), seatCol.bottom() - 29, third, 30));
    put(kBtnDelete, QRect(seatCol.left() + third, seatCol.bottom() - 29, third, 30));
    put(kBtnSettings, QRect(seatCol.left() + 2 * third, seatCol.bottom() - 29, kColumnWidth - 2 * third, 30));
    const QRect outCol(seatCol.right() + 1 + 10, inner.top(), kColumnWidth, inner.height());
    put(kOutputFrame, outCol);
    put(kOutputHeader, QRect(outCol.left() + 1, outCol.top() + 1, outCol.width() - 2, kHeaderHeight));
    m_outputList->PlaceBar(
        QRect(outCol.left() + 1, outCol.top() + kHeaderHeight + 1, kListWidth, outCol.height() - kHeaderHeight - 2));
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
    m_area = QRect(QPoint(m_panel.left(), m_panel.top() + 53), QPoint(m_panel.right(), m_panel.bottom() - 71));
    const int bottom = inner.bottom() + kMarginBottom - 23;
    put(kBtnSave, QRect(inner.right() - 93, bottom - 31, 94, 32));
    put(kBtnClear, QRect(inner.right() - 93 - 6 - 94, bottom - 31, 94, 32));
    LayoutSeats();
    LayoutOutputs();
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
    p.drawRect(m_panel.adjusted(0, 0, -1, -1));
    for (int r = 0; r < kGridRows; ++r)
        for (int c = 0; c < kGridColumns; ++c)
            p.fillRect(CellRect(m_area, r, c), Skin(L"clr_wallArea_normal"));
}

// ---- Outputs --------------------------------------------------------------------------------------------

void CSeatBindPage::Start()
{
    Relayout();
    LoadOutputs();
}

void CSeatBindPage::LoadOutputs()
{
    auto boxes = std::make_shared<std::list<TConnection::TS_BOX_INFO>>();
    auto code = std::make_shared<std::uint64_t>(0);
    Run([req = m_requests.queryBoxes, id = ProcessorId(), boxes, code] { *code = req(id, *boxes); },
        [this, boxes, code] {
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
                if (box.module_type != 2)
                    continue;
                OutputEntry e;
                e.box = std::make_shared<TConnection::TS_BOX_INFO>(box);
                e.button = new CSUIButton(m_outputList);
                const std::wstring text = W(box.name) + L":" + W(box.ip);
                e.button->CreateRadioButton(QRect(0, 0, kListWidth, kRowHeight), m_outputList,
                                            static_cast<unsigned>(5220 + m_outputs.size()), text.c_str(),
                                            ui::WS_CHILD | ui::WS_VISIBLE | ui::BS_AUTORADIOBUTTON, group);
                e.button->SetRadioBtnStyle(0, L"Skin\\common\\Button\\btn_kvm1.png", 4, 101210, false);
                e.button->SetZARNImage(L"Skin\\common\\Button\\btn_2.png", 2, 4, 0);
                e.button->SetTextStateClr(ui::ControlStateType(0), L"clr_gray_4");
                e.button->setObjectName(Q(L"output:" + W(box.id)));
                e.button->installEventFilter(this);
                m_outputs.push_back(std::move(e));
            }
            LayoutOutputs();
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
    for (OutputEntry &e : m_outputs) {
        e.free = true;
        for (const auto &seat : m_stored)
            for (const auto &screen : seat.screens)
                if (screen.device_id == e.box->id)
                    e.free = false;
    }
    LayoutOutputs();
    ui::PostMessage(this, WM_SEAT_OUTPUT_RESELECT, 0, 0);
}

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
        if (!e.button || !e.button->GetCheck() || e.button->isHidden())
            continue;
        const QRect r(e.button->mapToGlobal(QPoint(0, 0)), e.button->size());
        if (!r.contains(globalPoint))
            continue;
        QByteArray bytes = QByteArray::fromStdString(e.box->id);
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
    m_move.reset();
}

void CSeatBindPage::ReloadSeats(bool keep)
{
    const int32_t remembered = keep && m_current ? m_current->id : 0;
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
            m_stored = *seats;
            int32_t wanted = seats->empty() ? 0 : remembered;
            for (SeatEntry &e : m_seatEntries)
                delete e.button;
            m_seatEntries.clear();
            for (const auto &seat : *seats) {
                SeatEntry e;
                e.seat = std::make_shared<TConnection::TS_WORKSPACE_INFO>(seat);
                e.button = new CSUIButton(m_seatList);
                const std::wstring text = ui::FormatLangText(L"(%d)%s", {static_cast<long long>(seat.id), W(seat.name)});
                e.button->CreateRadioButton(QRect(0, 0, kListWidth, kRowHeight), m_seatList,
                                            static_cast<unsigned>(5120 + m_seatEntries.size()), text.c_str(),
                                            ui::WS_CHILD | ui::WS_VISIBLE | ui::BS_AUTORADIOBUTTON,
                                            m_seatEntries.empty());
                e.button->SetRadioBtnStyle(0, L"Skin\\common\\Button\\btn_screen1.png", 4, 101210, false);
                e.button->SetTextStateClr(ui::ControlStateType(0), L"clr_gray_4");
                e.button->setObjectName(QStringLiteral("seat:%1").arg(seat.id));
                CSUIButton *b = e.button;
                connect(b, &QAbstractButton::clicked, this, [this, b] { SelectSeat(b); });
                m_seatEntries.push_back(std::move(e));
            }
            const SeatEntry *pick = nullptr;
            for (const SeatEntry &e : m_seatEntries)
                if (wanted != 0 && e.seat->id == wanted)
                    pick = &e;
            if (!pick && !m_seatEntries.empty())
                pick = &m_seatEntries.front();
            if (pick) {
                pick->button->SetCheck(true);
                SelectSeat(pick->button);
            }
            LayoutSeats();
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
    wnd->setEnabled(!m_runner->Held());
    return wnd;
}

void CSeatBindPage::ShowSeatLayout()
{
    if (!m_current)
        return;
    DestroyScreens();
    for (OutputEntry &e : m_outputs)
        e.free = true;
    ui::PostMessage(this, WM_SEAT_OUTPUT_RESELECT, 0, 0);
    for (const auto &screen : m_current->screens) {
        auto out = std::find_if(m_outputs.begin(), m_outputs.end(),
                                [&](const OutputEntry &e) { return e.box->id == screen.device_id; });
        if (out == m_outputs.end())
            continue;
        ScreenEntry e;
        e.box = out->box;
        e.screen = std::make_shared<TConnection::TS_SEAT_SCREEN_INFO>(screen);
        e.wnd = MakeWindow(e);
        m_screens.push_back(std::move(e));
    }
    if (m_current->mode.hnum <= kGridColumns && m_current->mode.vnum <= kGridRows) {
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
    m_master->model()->sort(0);
    int pick = m_master->count() > 0 ? 0 : -1;
    if (m_current)
        for (int i = 0; i < m_master->count(); ++i)
            if (m_master->itemData(i).toInt() == m_current->master_dev)
                pick = i;
    m_master->setCurrentIndex(pick);
}

// ---- Placing, moving and removing screens -----------------------------------------------------------------

void CSeatBindPage::PlaceOutput(int row, int column)
{
    if (!m_current) {
        Say(L"IDS_STR_SELECT_SEAT");
        return;
    }
    auto out = std::find_if(m_outputs.begin(), m_outputs.end(),
                            [](const OutputEntry &e) { return e.free && e.button && e.button->GetCheck(); });
    if (out == m_outputs.end()) {
        Say(L"IDS_STR_SELECT_SEAT_OUTPUT");
        return;
    }
    for (const ScreenEntry &e : m_screens)
        if (e.box->id == out->box->id) {
            Say(L"IDS_STR_SELECT_OUTPUT_ADDED");
            return;
        }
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
    e.wnd = MakeWindow(e);
    e.wnd->setGeometry(CellRect(m_area, row, column));
    m_screens.push_back(std::move(e));
    FillMasterList();
    out->free = false;
    LayoutOutputs();
}

void CSeatBindPage::DropAt(const QMimeData *data, QPoint pagePoint)
{
    if (!data || !data->hasFormat(SeatOutputMimeType()))
        return;
    const QByteArray bytes = data->data(SeatOutputMimeType());
    const int nul = bytes.indexOf('\0');
    if ((nul < 0 ? bytes.size() : nul) == 0)
        return;
    for (int r = 0; r < kGridRows; ++r)
        for (int c = 0; c < kGridColumns; ++c) {
            const QRect cell = CellRect(m_area, r, c);
            if (!cell.contains(pagePoint))
                continue;
            const bool covered = std::any_of(m_screens.begin(), m_screens.end(), [&](const ScreenEntry &e) {
                return e.wnd && e.wnd->geometry().contains(pagePoint);
            });
            if (!covered)
                PlaceOutput(r, c);
            return;
        }
}

void CSeatBindPage::RemoveScreen(int windowId)
{
    auto it = std::find_if(m_screens.begin(), m_screens.end(),
                           [windowId](const ScreenEntry &e) { return e.wnd && e.wnd->Id() == windowId; });
    if (it == m_screens.end())
        return;
    const std::string boxId = it->box->id;
    if (m_move && m_move->entry == static_cast<std::size_t>(it - m_screens.begin()))
        m_move.reset();
    // The window goes later: its own close button's click is still being
    // delivered when the message is posted back here.
    it->wnd->hide();
    it->wnd->deleteLater();
    m_screens.erase(it);
    FillMasterList();
    for (OutputEntry &e : m_outputs)
        if (e.box->id == boxId) {
            e.free = true;
            break;
        }
    LayoutOutputs();
    ui::PostMessage(this, WM_SEAT_OUTPUT_RESELECT, 0, 0);
}

void CSeatBindPage::mousePressEvent(QMouseEvent *event)
{
    const QPoint pt = event->position().toPoint();
    if (event->button() == Qt::LeftButton && m_area.contains(pt)) {
        for (std::size_t i = 0; i < m_screens.size(); ++i) {
            const ScreenEntry &e = m_screens[i];
            if (e.wnd && e.wnd->geometry().contains(pt)) {
                m_move = Move{i, e.row, e.column, e.wnd->geometry(), pt};
                e.wnd->raise();
                break;
            }
        }
    }
    QWidget::mousePressEvent(event);
}

void CSeatBindPage::mouseMoveEvent(QMouseEvent *event)
{
    if (m_move && m_move->entry < m_screens.size()) {
        QRect r = m_move->start.translated(event->position().toPoint() - m_move->from);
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

void CSeatBindPage::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_move && m_move->entry < m_screens.size()) {
        ScreenEntry &moved = m_screens[m_move->entry];
        const QPoint centre = moved.wnd->geometry().center();
        int row = -1, column = -1;
        for (int r = 0; r < kGridRows && row < 0; ++r)
            for (int c = 0; c < kGridColumns; ++c)
                if (CellRect(m_area, r, c).contains(centre)) {
                    row = r;
                    column = c;
                    break;
                }
        bool held = false;
        for (std::size_t i = 0; i < m_screens.size(); ++i)
            if (i != m_move->entry && m_screens[i].row == row && m_screens[i].column == column)
                held = true;
        if (row < 0 || held) {
            moved.wnd->setGeometry(CellRect(m_area, m_move->row, m_move->column));
        } else {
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
    const int steps = event->angleDelta().y() / 120;
    const QPoint pt = event->position().toPoint();
    auto over = [&](CSeatButtonColumn *list) {
        return list->geometry().contains(pt) || (list->BarShown() && list->ScrollBar()->geometry().contains(pt));
    };
    if (over(m_seatList) && m_seatList->ScrollBar()->Range() > 0)
        m_seatList->Wheel(steps);
    else if (over(m_outputList) && m_outputList->ScrollBar()->Range() > 0)
        m_outputList->Wheel(steps);
    event->accept();
}

void CSeatBindPage::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasFormat(SeatOutputMimeType()) && m_area.contains(event->position().toPoint()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CSeatBindPage::dragMoveEvent(QDragMoveEvent *event)
{
    if (m_area.contains(event->position().toPoint()))
        event->acceptProposedAction();
    else
        event->ignore();
}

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
            ui::PostMessage(this, WM_SEAT_OUTPUT_DRAG, static_cast<std::uintptr_t>(g.x()), g.y());
        }
    }
    return QWidget::eventFilter(watched, event);
}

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
            const int code = static_cast<int>(m->wParam & 0xFFFF), pos = static_cast<int>(m->wParam >> 16);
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
    for (OutputEntry &e : m_outputs)
        e.free = true;
    LayoutOutputs();
    ui::PostMessage(this, WM_SEAT_OUTPUT_RESELECT, 0, 0);
}

void CSeatBindPage::OnAdd()
{
    if (std::none_of(m_outputs.begin(), m_outputs.end(), [](const OutputEntry &e) { return e.free; })) {
        Say(L"IDS_STR_NO_MORE_OUPUT");
        return;
    }
    std::wstring name;
    if (askName) {
        if (!askName(name))
            return;
    } else {
        CSeatAddDlg dlg(this);
        if (dlg.exec() != QDialog::Accepted)
            return;
        name = dlg.Name();
    }
    if (name.empty())
        return;
    // The selection and the layout shown stay as they are.
    SeatEntry e;
    e.seat = std::make_shared<TConnection::TS_WORKSPACE_INFO>();
    e.seat->name = U8(Q(name));
    e.isNew = true;
    e.button = new CSUIButton(m_seatList);
    e.button->CreateRadioButton(QRect(0, 0, kListWidth, kRowHeight), m_seatList,
                                static_cast<unsigned>(5120 + m_seatEntries.size()), name.c_str(),
                                ui::WS_CHILD | ui::WS_VISIBLE | ui::BS_AUTORADIOBUTTON, m_seatEntries.empty());
    e.button->SetRadioBtnStyle(0, L"Skin\\common\\Button\\btn_screen1.png", 4, 101210, false);
    e.button->SetTextStateClr(ui::ControlStateType(0), L"clr_gray_4");
    e.button->setObjectName(QStringLiteral("seat:new:%1").arg(m_seatEntries.size()));
    CSUIButton *b = e.button;
    connect(b, &QAbstractButton::clicked, this, [this, b] { SelectSeat(b); });
    m_seatEntries.push_back(std::move(e));
    LayoutSeats();
}

void CSeatBindPage::OnSave()
{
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
    std::vector<GridCell> cells;
    for (const ScreenEntry &e : m_screens)
        cells.push_back({e.row, e.column});
    seat->screens.clear();
    for (std::size_t i : SaveOrder(cells))
        seat->screens.push_back(*m_screens[i].screen);
    if (!CheckGrid(cells, seat->mode.hnum, seat->mode.vnum)) {
        Say(L"IDS_STR_IS_FREE_POS");
        return;
    }
    const bool isNew = current->isNew;
    struct Result {
        std::uint64_t query = 0, send = 0;
    };
    auto result = std::make_shared<Result>();
    Run(
        [req = m_requests, id = ProcessorId(), seat, isNew, result] {
            if (isNew) {
                std::list<TConnection::TS_WORKSPACE_INFO> stored;
                result->query = req.querySeats(id, stored);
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
    const bool yes = ask ? ask(question)
                         : CSUIMsgBox(this, question.c_str(), Text(L"IDS_TIPS").c_str(),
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
    if (m_current->screens.empty()) {
        Say(L"IDS_STR_CUR_SEAT_NOOUT");
        return;
    }
    if (runSettings && runSettings(*m_current))
        ReloadSeats(true);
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
    m_tab->Create(client, ui::WS_CHILD | ui::WS_VISIBLE, QRect(), 4554);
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
    if (!host.empty())
        title += L"(" + host + L")";
    setWindowTitle(Q(title));
    m_tab->style_DULUI_client.Install(m_tab);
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
    __ES__RepositionControls(true);
    m_page->Start();
    return r;
}

void CSeatConfigSheetDlg::__ES__RepositionControls(bool init)
{
    CSUIDialog::__ES__RepositionControls(init);
    if (m_tab)
        m_tab->setGeometry(Client()->rect());
}

void RunSeatSheet(std::shared_ptr<const PROCESSOR_RESOURCE> processor, QWidget *parent)
{
    CSeatConfigSheetDlg sheet(std::move(processor), parent);
    sheet.exec();
}

} // namespace wallmgr::seats
