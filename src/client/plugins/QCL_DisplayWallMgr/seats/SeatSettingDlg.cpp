// The seat settings and advanced timing dialogs (see SeatSettingDlg.h).
#include "seats/SeatSettingDlg.h"

#include "core/BusyRunner.h"
#include "core/WallMgrModule.h"
#include "seats/SeatUi_p.h"

#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/Format.h>
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/SUIBox.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIEdit.h>
#include <QCL_SoftwareUI/SUIInputs.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_SoftwareUI/SUIScrollBar.h>
#include <QCL_SoftwareUI/SUIStatic.h>
#include <QCL_SoftwareUI/Types.h>

#include <QApplication>
#include <QGroupBox>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <climits>
#include <optional>

namespace wallmgr::seats {

namespace {

using namespace ui_p;
CSUIStatic *Label(QWidget *parent, int id, const wchar_t *key, const wchar_t *fallback, const QRect &r)
{
    auto *s = new CSUIStatic(parent);
    s->SetText(TextOr(key, fallback));
    ui::SetCtrlId(s, id);
    s->setGeometry(r);
    return s;
}
CSUIComboBox *Combo(QWidget *parent, int id, const QRect &r)
{
    auto *c = new CSUIComboBox(parent);
    ui::SetCtrlId(c, id);
    c->setGeometry(r);
    return c;
}
// Leading spaces, an optional sign, then digits; nothing when there are no
// digits or the number leaves the signed 32-bit range.
std::optional<int32_t> ReadNumber(const QString &text)
{
    // Text after the digits is ignored, so " -12ab" reads as -12, while "", "-" and "ab" give
    // nothing because no digit was seen.
    int i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    long long value = 0;
    int digits = 0;
    for (; i < text.size() && text[i].isDigit(); ++i, ++digits) {
        value = value * 10 + text[i].digitValue();
        // One more than INT_MAX is let through here because the sign is applied later:
        // "-2147483648" must pass, and "2147483648" is turned down by the range test below.
        // Leaving the loop this early also keeps value far from overflowing, however many digits
        // are typed.
        if (value > static_cast<long long>(INT_MAX) + 1)
            return std::nullopt;
    }
    if (digits == 0)
        return std::nullopt;
    value = negative ? -value : value;
    if (value < INT_MIN || value > INT_MAX)
        return std::nullopt;
    return static_cast<int32_t>(value);
}

// Channel check boxes take ids upward from kFirstChannelId, one per screen; kChannelRow is the
// height in pixels of a row in the channel box.
constexpr int kChannelBoxId = 6106, kSelectAllId = 6130, kFirstChannelId = 6131, kChannelBarId = 6214,
              kChannelRow = 30;

} // namespace

// ---- Advanced dialog ------------------------------------------------------------------------------------

CSeatBindAdSettingDlg::CSeatBindAdSettingDlg(std::shared_ptr<SingleResolutionData> resolution,
                                             std::shared_ptr<TConnection::TS_SCREEN_DISPLAY_INFO> timing,
                                             QWidget *parent)
    : CSUIDialog(parent), m_resolution(std::move(resolution)), m_timing(std::move(timing))
{
    EnsureTexts();
    ui::SetCtrlId(this, 6300);
    setModal(true);
    setWindowTitle(Q(TextOr(L"IDD_DLG_SEAT_ADVANCE_SETTING", L"Advanced timing")));
    QWidget *c = Client();
    auto *hor = new QGroupBox(Q(TextOr(L"IDC_DSAS_BOX_HOR", L"Horizontal")), c);
    hor->setGeometry(12, 10, 250, 200);
    ui::SetCtrlId(hor, 6301);
    auto *ver = new QGroupBox(Q(TextOr(L"IDC_DSAS_BOX_VER", L"Vertical")), c);
    ver->setGeometry(274, 10, 250, 200);
    ui::SetCtrlId(ver, 6302);
    // The order of this table is a contract: m_fields keeps it, and both the initial values below
    // and the writes in OnOK go by position (0 to 3 horizontal, 4 to 7 vertical). A row added or
    // moved here has to be matched in both places.
    const struct {
        int id;
        const wchar_t *key, *fallback;
        int column, row;
    } fields[] = {
        {6304, L"IDC_DSAS_STATIC_PIXEL_TOTAL", L"Total pixels", 0, 0},
        {6306, L"IDC_DSAS_STATIC_WIDTH_HOR", L"Sync width", 0, 1},
        {6308, L"IDC_DSAS_STATIC_INVALID_START_HOR", L"Active start", 0, 2},
        {6310, L"IDC_DSAS_STATIC_ACTUAL_WIDTH", L"Active width", 0, 3},
        {6314, L"IDC_DSAS_STATIC_ROW_NUM_TOTAL", L"Total lines", 1, 0},
        {6316, L"IDC_DSAS_STATIC_WIDTH_VER", L"Sync width", 1, 1},
        {6318, L"IDC_DSAS_STATIC_INVALID_START_VER", L"Active start", 1, 2},
        {6320, L"IDC_DSAS_STATIC_ACTUAL_HEIGHT", L"Active height", 1, 3},
    };
    for (const auto &f : fields) {
        // Column 0 falls in the horizontal group and column 1 in the vertical one. Field 6316
        // (column 1, row 1) gets its label at x = 24 + 262 = 286, y = 34 + 34 = 68, and its edit
        // 114 pixels further right. The label's id is the edit's id less one.
        const int x = 24 + f.column * 262, y = 34 + f.row * 34;
        Label(c, f.id - 1, f.key, f.fallback, QRect(x, y, 110, 28));
        auto *edit = new CSUIMaskedEdit(c);
        edit->SetValidChars(L"0123456789");
        edit->setGeometry(x + 114, y, 110, 28);
        ui::SetCtrlId(edit, f.id);
        m_fields.push_back({f.id, f.key, f.fallback, edit});
    }
    // The polarity lists sit in row 4, below the four edits of their group, and stay out of
    // m_fields because they are not read as numbers. Their item data (0 or 1) is the value OnOK
    // writes.
    auto polarity = [&](int id, const wchar_t *key, int column) {
        const int x = 24 + column * 262, y = 34 + 4 * 34;
        Label(c, id - 1, key, L"Polarity", QRect(x, y, 110, 28));
        CSUIComboBox *combo = Combo(c, id, QRect(x + 114, y, 110, 28));
        combo->addItem(QStringLiteral("-"), 0);
        combo->addItem(QStringLiteral("+"), 1);
        return combo;
    };
    m_hpol = polarity(6312, L"IDC_DSAS_STATIC_POLAR_HOR", 0);
    m_vpol = polarity(6322, L"IDC_DSAS_STATIC_POLAR_VER", 1);
    auto *ok = new CSUIButton(c);
    ok->CreatePushButton(QRect(330, 226, 90, 30), c, 1, TextOr(L"IDOK", L"OK").c_str(), ui::WS_CHILD | ui::WS_VISIBLE);
    auto *cancel = new CSUIButton(c);
    cancel->CreatePushButton(QRect(430, 226, 90, 30), c, 2, TextOr(L"IDCANCEL", L"Cancel").c_str(),
                             ui::WS_CHILD | ui::WS_VISIBLE);
    connect(ok, &QAbstractButton::clicked, this, &CSeatBindAdSettingDlg::OnOK);
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    resize(536, 270);
    if (m_timing) {
        // Same order as the fields table. The active width and height come from the resolution
        // rather than the timing, and show 0 when there is no resolution.
        const int32_t values[] = {m_timing->tpix,  m_timing->hwidth, m_timing->act_hpos,
                                  m_resolution ? m_resolution->hPix : 0,
                                  m_timing->tline, m_timing->vwidth, m_timing->act_vpos,
                                  m_resolution ? m_resolution->vPix : 0};
        for (std::size_t i = 0; i < m_fields.size(); ++i)
            m_fields[i].edit->setText(QString::number(values[i]));
        // Any non-zero polarity shows as "+", so confirming the dialog stores it as 1.
        m_hpol->setCurrentIndex(m_timing->hpol != 0 ? 1 : 0);
        m_vpol->setCurrentIndex(m_timing->vpol != 0 ? 1 : 0);
    } else {
        // Without a timing the edits stay empty and no polarity is selected; OnOK then closes
        // without reading them.
        m_hpol->setCurrentIndex(-1);
        m_vpol->setCurrentIndex(-1);
    }
}

// Looks the edit up by control id among the eight number fields; any other id, the polarity lists'
// included, gives nullptr.
QLineEdit *CSeatBindAdSettingDlg::Edit(int id) const
{
    for (const Field &f : m_fields)
        if (f.id == id)
            return f.edit;
    return nullptr;
}

// Writes into the objects shared with the settings dialog, so the caller needs no result beyond
// the accepted state.
void CSeatBindAdSettingDlg::OnOK()
{
    // With no timing to write to, OK just closes, and a resolution that was passed in stays as it
    // is.
    if (!m_timing) {
        accept();
        return;
    }
    // Every edit is read before anything is written: the timing changes all
    // at once or not at all.
    std::vector<int32_t> values;
    for (const Field &f : m_fields) {
        const std::optional<int32_t> v = ReadNumber(f.edit->text());
        if (!v) {
            const std::wstring text =
                ui::FormatLangText(TextOr(L"IDS_STR_SEAT_TIMING_INVALID", L"%s: enter a whole number."),
                                   {TextOr(f.key, f.fallback)});
            // The hook, when set, takes the place of the modal box and receives the finished text
            // with the field's label in it.
            if (message)
                message(text);
            else
                CSUIMsgBox(this, text.c_str(), Text(L"IDS_INFORMATION").c_str(), ui::MB_OK);
            // The dialog stays open with the cursor in the first field that failed; later fields
            // have not been looked at yet.
            f.edit->setFocus();
            return;
        }
        values.push_back(*v);
    }
    m_timing->tpix = values[0];
    m_timing->hwidth = values[1];
    m_timing->act_hpos = values[2];
    // The active size is stored in the resolution, from where ApplyToChannels copies it into each
    // ticked channel's display record.
    if (m_resolution)
        m_resolution->hPix = values[3];
    // An index of -1 means no choice was made, and the timing then keeps its polarity.
    if (m_hpol->currentIndex() >= 0)
        m_timing->hpol = m_hpol->currentData().toInt();
    m_timing->tline = values[4];
    m_timing->vwidth = values[5];
    m_timing->act_vpos = values[6];
    if (m_resolution)
        m_resolution->vPix = values[7];
    if (m_vpol->currentIndex() >= 0)
        m_timing->vpol = m_vpol->currentData().toInt();
    accept();
}

// ---- Settings dialog ------------------------------------------------------------------------------------

CSeatBindSettingDlg::CSeatBindSettingDlg(std::wstring processorId, std::shared_ptr<TConnection::TS_WORKSPACE_INFO> seat,
                                         SeatRequests requests, QWidget *parent,
                                         std::shared_ptr<const SeatResolutionInfo> resolutions)
    : CSUIDialog(parent), m_processorId(std::move(processorId)), m_seat(std::move(seat)),
      m_requests(std::move(requests)), m_info(std::move(resolutions)),
      m_runner(std::make_unique<CBusyRunner>(this, L"seat settings", [this](bool enabled) { Client()->setEnabled(enabled); }))
{
    EnsureTexts();
    ui::SetCtrlId(this, 6100);
    setObjectName(QStringLiteral("SeatSettingDlg"));
    setModal(true);
    setWindowTitle(Q(TextOr(L"IDD_DLG_SEAT_SETTING", L"Seat settings")));
    // The check box captions and the preview's cell names both use this format. Preview() finds
    // the ticked cells by comparing those texts, so the two must not drift apart.
    m_format = TextOr(L"IDS_STR_SCREEN_NAME_FORMAT", L"Screen %d");
    QWidget *c = Client();
    m_controls.push_back(Label(c, 6101, L"IDC_LBL_DSS_SEAT_NAME", L"Name", QRect(20, 16, 90, 28)));
    m_name = new CSUIEdit(c);
    m_name->setGeometry(114, 16, 180, 28);
    ui::SetCtrlId(m_name, 6102);
    m_controls.push_back(m_name);
    m_controls.push_back(Label(c, 6103, L"IDC_LBL_DSS_SEAT_ID", L"Id", QRect(20, 52, 90, 28)));
    m_id = new CSUIEdit(c);
    m_id->setGeometry(114, 52, 180, 28);
    m_id->setEnabled(false);
    ui::SetCtrlId(m_id, 6104);
    m_controls.push_back(Label(c, 6105, L"IDC_LBL_DSS_SEAT_CHANNEL", L"Channels", QRect(20, 88, 90, 28)));
    m_channelBox = new CSUIBox(c);
    m_channelBox->SetBkColor(L"clr_lbl_bk_noraml", 0);
    m_channelBox->setGeometry(114, 88, 180, 164);
    ui::SetCtrlId(m_channelBox, kChannelBoxId);
    m_controls.push_back(m_channelBox);
    m_bar = new CSUIScrollBar(this);
    m_bar->CreateFromRect(CSUIScrollBar::SBS_VERT, m_channelBox,
                          QRect(180 - 1 - CSUIScrollBar::kArrow, 1, CSUIScrollBar::kArrow, 162), kChannelBarId);
    m_bar->hide();
    m_all = new CSUIButton(m_channelBox);
    m_all->CreateCheckBox(QRect(10, 10, 150, kChannelRow), m_channelBox, kSelectAllId,
                          TextOr(L"ID_CK_SELECT_ALL", L"All").c_str(), ui::WS_CHILD | ui::WS_VISIBLE | ui::BS_AUTOCHECKBOX);
    connect(m_all, &QAbstractButton::clicked, this, [this] { OnSelectAll(); });
    // Each screen gets a private copy and a check box, pushed together so that m_channelScreens[i]
    // always belongs to m_channelBoxes[i]. The id is taken from the list's size before the push,
    // so the first channel gets 6131. The y of 0 is provisional until LayoutChannels runs.
    for (const auto &screen : m_seat->screens) {
        auto copy = std::make_shared<TConnection::TS_SEAT_SCREEN_INFO>(screen);
        auto *box = new CSUIButton(m_channelBox);
        box->CreateCheckBox(QRect(10, 0, 150, kChannelRow), m_channelBox,
                            static_cast<unsigned>(kFirstChannelId + m_channelBoxes.size()),
                            ScreenDisplayName(screen, m_format).c_str(),
                            ui::WS_CHILD | ui::WS_VISIBLE | ui::BS_AUTOCHECKBOX);
        connect(box, &QAbstractButton::clicked, this, [this] { OnChannel(); });
        m_channelScreens.push_back(std::move(copy));
        m_channelBoxes.push_back(box);
    }
    LayoutChannels();
    m_controls.push_back(Label(c, 6207, L"IDC_LBL_DSS_RESOLUTION_MODE", L"Mode", QRect(20, 264, 90, 28)));
    m_modes = Combo(c, 6208, QRect(114, 264, 180, 28));
    m_controls.push_back(Label(c, 6209, L"IDC_LBL_DSS_OUTPUT_RESOLUTION", L"Resolution", QRect(20, 300, 90, 28)));
    m_resolutions = Combo(c, 6210, QRect(114, 300, 110, 28));
    m_rates = Combo(c, 6211, QRect(230, 300, 64, 28));
    for (CSUIComboBox *combo : {m_modes, m_resolutions, m_rates}) {
        if (combo->ListBox())
            combo->ListBox()->SetItemHeight(28);
        m_controls.push_back(combo);
    }
    auto button = [&](int id, const wchar_t *key, const wchar_t *fallback, const QRect &r) {
        auto *b = new CSUIButton(c);
        b->CreatePushButton(r, c, static_cast<unsigned>(id), TextOr(key, fallback).c_str(),
                            ui::WS_CHILD | ui::WS_VISIBLE);
        m_controls.push_back(b);
        return b;
    };
    auto *advanced = button(6212, L"ID_BTN_DSS_ADVANCED_SETTING", L"Advanced", QRect(114, 336, 180, 30));
    m_preview = new CSUIBox(c);
    m_preview->setGeometry(314, 16, 400, 296);
    ui::SetCtrlId(m_preview, 6213);
    // The dialog paints the preview on the box.
    m_preview->installEventFilter(this);
    auto *apply = button(4, L"IDAPPLY", L"Apply", QRect(434, 434, 90, 30));
    auto *ok = button(1, L"IDOK", L"OK", QRect(530, 434, 90, 30));
    auto *cancel = button(2, L"IDCANCEL", L"Cancel", QRect(626, 434, 90, 30));
    // The mode list reacts to every index change, but the other two only to a choice by the user:
    // "activated" is not emitted when code sets the index. That is why FillResolutions calls
    // FillRates itself, and FillRates calls TakeRate.
    connect(m_modes, &QComboBox::currentIndexChanged, this, [this] { FillResolutions(); });
    connect(m_resolutions, &QComboBox::activated, this, [this] { FillRates(); });
    connect(m_rates, &QComboBox::activated, this, [this] { TakeRate(); });
    connect(advanced, &QAbstractButton::clicked, this, &CSeatBindSettingDlg::OnAdvanced);
    connect(apply, &QAbstractButton::clicked, this, &CSeatBindSettingDlg::ApplyToChannels);
    connect(ok, &QAbstractButton::clicked, this, &CSeatBindSettingDlg::OnOK);
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    resize(734, 480);

    m_name->setText(QString::fromStdString(m_seat->name));
    m_id->setText(QString::number(m_seat->id));
    // An empty set of lists stands in for a null pointer, so the fill methods can use m_info
    // without testing it.
    if (!m_info)
        m_info = std::make_shared<SeatResolutionInfo>();
    // Adding the first item to an empty combo box makes it current and would emit
    // currentIndexChanged. With the signal blocked, the lists are filled once, by the direct call
    // at the end. The items must follow the order of SeatResolutionInfo::Mode, as their index
    // selects the list.
    const QSignalBlocker block(m_modes);
    m_modes->addItem(Q(TextOr(L"IDS_STR_RESOLUTION_NORMAL", L"Normal")));
    m_modes->addItem(Q(TextOr(L"IDS_STR_RESOLUTION_HIGH", L"High")));
    m_modes->addItem(Q(TextOr(L"IDS_STR_RESOLUTION_INTERLCCED", L"Interlaced")));
    m_modes->setCurrentIndex(0);
    FillResolutions();
}

// The runner's callbacks use the dialog, so it is destroyed first, while the other members and the
// child widgets still exist.
CSeatBindSettingDlg::~CSeatBindSettingDlg() { m_runner.reset(); }

bool CSeatBindSettingDlg::Busy() const { return m_runner->Busy(); }

// Places the rows for the current scroll position: "All" is row 0 and channel i is row i + 1, all
// moved up by m_channelPos rows. At position 1, "All" lies at y = -20 and the first channel at y =
// 10.
void CSeatBindSettingDlg::LayoutChannels()
{
    const int count = static_cast<int>(m_channelBoxes.size());
    const bool bar = count >= 5;
    m_bar->setVisible(bar);
    // One row is taken off for "All". A box 164 high gives (164 - 10) / 30 = 5 rows, so 4 channels
    // fit; 7 channels then give a range of 3. The bar appears from 5 channels on, which is where
    // the range first exceeds 0.
    const int visible = std::max(1, (m_channelBox->height() - 10) / kChannelRow - 1);
    const int range = std::max(0, count - visible);
    m_bar->SetScrollRange(0, range, true);
    // Clamped before use, so a position left from a larger range cannot push the rows out of
    // sight.
    m_channelPos = std::clamp(m_channelPos, 0, range);
    m_bar->SetScrollPos(m_channelPos, true);
    const int width = m_channelBox->width() - 20 - (bar ? CSUIScrollBar::kArrow : 0);
    m_all->setGeometry(10, 10 - m_channelPos * kChannelRow, width, kChannelRow);
    for (int i = 0; i < count; ++i)
        m_channelBoxes[static_cast<std::size_t>(i)]->setGeometry(10, 10 + (i + 1 - m_channelPos) * kChannelRow, width,
                                                                 kChannelRow);
}

bool CSeatBindSettingDlg::event(QEvent *event)
{
    // Scroll messages carry the action in the low word of wParam and, for thumb moves, the
    // position in the bits above it. A page is 4 rows, as many channels as the box shows. Codes
    // not listed leave the position alone.
    if (event->type() == ui::WindowMessageEvent::EventType()) {
        auto *m = static_cast<ui::WindowMessageEvent *>(event);
        if (m->message == ui::WM_VSCROLL) {
            const int code = static_cast<int>(m->wParam & 0xFFFF);
            const int range = m_bar->Range();
            int pos = m_channelPos;
            if (code == ui::SB_LINEUP)
                --pos;
            else if (code == ui::SB_LINEDOWN)
                ++pos;
            else if (code == ui::SB_PAGEUP)
                pos -= 4;
            else if (code == ui::SB_PAGEDOWN)
                pos += 4;
            else if (code == ui::SB_TOP)
                pos = 0;
            else if (code == ui::SB_BOTTOM)
                pos = range;
            else if (code == ui::SB_THUMBTRACK || code == ui::SB_THUMBPOSITION)
                pos = static_cast<int>(m->wParam >> 16);
            m_channelPos = std::clamp(pos, 0, range);
            LayoutChannels();
            return true;
        }
    }
    if (event->type() == QEvent::Wheel) {
        auto *we = static_cast<QWheelEvent *>(event);
        if (m_bar->Range() > 0 && m_channelBox->geometry().contains(we->position().toPoint())) {
            // A wheel notch is 120 units and turning away from the user is positive, so a delta of
            // 240 moves the list two rows towards the top.
            m_channelPos = std::clamp(m_channelPos - we->angleDelta().y() / 120, 0, m_bar->Range());
            LayoutChannels();
        }
        // Wheel events are consumed here whether or not the list moved.
        return true;
    }
    return CSUIDialog::event(event);
}

// First link of the chain mode, resolution, rate: refills the resolution list for the current
// mode, picks a default and passes on to FillRates. Each item's data is its index in the mode's
// list.
void CSeatBindSettingDlg::FillResolutions()
{
    m_resolutions->clear();
    const int mode = m_modes->currentIndex();
    if (mode < 0 || mode > 2)
        return;
    const auto &list = m_info->modes[static_cast<std::size_t>(mode)];
    for (std::size_t i = 0; i < list.size(); ++i)
        m_resolutions->addItem(Q(list[i].name), static_cast<int>(i));
    // Normal mode preselects the twelfth entry: a list of 20 selects index 11, a list of 8 selects
    // nothing. The explicit -1 matters because adding items has already made the first one
    // current. The other modes start with their first entry.
    if (mode == SeatResolutionInfo::kNormal)
        m_resolutions->setCurrentIndex(list.size() >= 12 ? 11 : -1);
    else
        m_resolutions->setCurrentIndex(list.empty() ? -1 : 0);
    FillRates();
}

void CSeatBindSettingDlg::FillRates()
{
    m_rates->clear();
    const int mode = m_modes->currentIndex(), index = m_resolutions->currentIndex();
    if (mode < 0 || index < 0)
        return;
    const SingleResolutionData &res =
        m_info->modes[static_cast<std::size_t>(mode)][static_cast<std::size_t>(m_resolutions->currentData().toInt())];
    // A copy, because the advanced dialog edits it in place while m_info is shared and constant.
    // Choosing a resolution again therefore brings back the file's values.
    m_selRes = std::make_shared<SingleResolutionData>(res);
    for (std::size_t i = 0; i < res.timings.size(); ++i)
        m_rates->addItem(QString::number(res.timings[i].rate), static_cast<int>(i));
    if (m_rates->count() > 0) {
        // Setting the index does not emit "activated", so the first rate's timing has to be taken
        // by hand.
        m_rates->setCurrentIndex(0);
        TakeRate();
    }
}

// Replaces the selected timing with a fresh copy of the file's, which drops timing values changed
// in the advanced dialog. An active size changed there survives, since it lives in m_selRes, which
// is not renewed here.
void CSeatBindSettingDlg::TakeRate()
{
    if (!m_selRes || m_rates->currentIndex() < 0)
        return;
    const auto i = static_cast<std::size_t>(m_rates->currentData().toInt());
    if (i < m_selRes->timings.size())
        m_selTiming = std::make_shared<TConnection::TS_SCREEN_DISPLAY_INFO>(m_selRes->timings[i]);
}

void CSeatBindSettingDlg::OnSelectAll()
{
    for (CSUIButton *b : m_channelBoxes)
        b->SetCheck(m_all->GetCheck());
    // The preview reads the ticks when it paints, so a repaint is enough to move the highlight.
    update();
}

void CSeatBindSettingDlg::OnChannel()
{
    // The empty test is needed because all_of is true for an empty range, which would tick "All"
    // on a seat without screens.
    const bool all = !m_channelBoxes.empty() &&
                     std::all_of(m_channelBoxes.begin(), m_channelBoxes.end(), [](CSUIButton *b) { return b->GetCheck(); });
    m_all->SetCheck(all);
    update();
}

// Works in two steps: the chosen timing goes into the private copies of the ticked channels, then
// those copies replace the seat's screens. Unticked channels are not touched in either step.
void CSeatBindSettingDlg::ApplyToChannels()
{
    bool any = false;
    for (std::size_t i = 0; i < m_channelBoxes.size(); ++i) {
        if (!m_channelBoxes[i]->GetCheck())
            continue;
        any = true;
        if (m_selTiming && m_selRes) {
            auto &d = m_channelScreens[i]->display;
            // The whole display record is replaced first and the active size set after it; the
            // other way round, the assignment would overwrite the size. A ticked channel with no
            // timing selected keeps its display.
            d = *m_selTiming;
            d.act_hsize = m_selRes->hPix;
            d.act_vsize = m_selRes->vPix;
        }
    }
    // Copies find their screen by device_id, not by position.
    if (any)
        for (auto &screen : m_seat->screens)
            for (std::size_t i = 0; i < m_channelBoxes.size(); ++i)
                if (m_channelBoxes[i]->GetCheck() && screen.device_id == m_channelScreens[i]->device_id)
                    screen = *m_channelScreens[i];
    // The name is taken over even when no channel is ticked, and is stored as UTF-8.
    m_seat->name = m_name->text().toUtf8().toStdString();
    update();
}

void CSeatBindSettingDlg::OnOK()
{
    ApplyToChannels();
    // The worker gets its own snapshot of the seat, and the processor id and request function by
    // value, so it never reads the dialog's members. The result code is shared between the work
    // and the completion callback.
    auto seat = std::make_shared<TConnection::TS_WORKSPACE_INFO>(*m_seat);
    auto code = std::make_shared<std::uint64_t>(0);
    m_runner->Run([req = m_requests.setSeat, id = m_processorId, seat, code] { *code = req(id, *seat); },
                  [this, code] {
                      if (!SeatRequestFailed(*code)) {
                          accept();
                          return;
                      }
                      // A failure leaves the dialog open with the applied changes still in m_seat,
                      // so OK can be pressed again. The hook receives the text's key here, not the
                      // translated text.
                      if (message)
                          message(L"IDS_STR_GET_SEAT_MOD_FAILURE");
                      else
                          CSUIMsgBox(this, Text(L"IDS_STR_GET_SEAT_MOD_FAILURE").c_str(),
                                     Text(L"IDS_INFORMATION").c_str(), ui::MB_OK);
                  });
}

void CSeatBindSettingDlg::OnAdvanced()
{
    // The advanced dialog changes the selected resolution and timing directly. Nothing reaches the
    // seat until ApplyToChannels runs.
    CSeatBindAdSettingDlg dlg(m_selRes, m_selTiming, this);
    if (runAdvanced)
        runAdvanced(dlg);
    else
        dlg.exec();
    update();
}

// ---- Preview --------------------------------------------------------------------------------------------

QRect CSeatBindSettingDlg::PreviewArea() const { return m_preview->rect(); }

bool CSeatBindSettingDlg::PreviewFilled() const { return m_seat->mode.hnum != 0 && m_seat->mode.vnum != 0; }

// Builds the cells from the seat as it stands, so a newly chosen size shows up only after Apply,
// while ticks show at once.
std::vector<CSeatBindSettingDlg::PreviewCell> CSeatBindSettingDlg::Preview() const
{
    std::vector<PreviewCell> cells;
    const int hnum = m_seat->mode.hnum, vnum = m_seat->mode.vnum;
    if (hnum <= 0 || vnum <= 0)
        return cells;
    const QRect area = PreviewArea().adjusted(10, 10, -10, -10);
    const double ratio = 1.55;
    const double longer = std::max(area.width(), area.height()), shorter = std::max(1, std::min(area.width(), area.height()));
    int cw = 0, ch = 0;
    // Cells are 1.55 times as wide as high, and the grid is fitted to whichever side limits it.
    // The box of 400 x 296 leaves 380 x 276, a ratio of about 1.38. A 2 x 2 grid (1.55) is limited
    // by width: cells of 190 x 122. A grid 1 wide and 2 high (0.775) is limited by height: cells
    // of 213 x 138.
    if (hnum * ratio / vnum > longer / shorter) {
        cw = area.width() / hnum;
        ch = static_cast<int>(cw / ratio);
    } else {
        ch = area.height() / vnum;
        cw = static_cast<int>(ch * ratio);
    }
    if (hnum > 3 || vnum > 3)
        return cells;
    // Centres the grid in the space left over: the 2 x 2 example starts at x = 10 and y = 10 +
    // (276 - 244) / 2 = 26.
    const int left = area.left() + (area.width() - cw * hnum) / 2, top = area.top() + (area.height() - ch * vnum) / 2;
    // Screens fill the grid row by row in the seat's order, and cells stop where the screens run
    // out: three screens in a 2 x 2 grid give no bottom right cell.
    auto screen = m_seat->screens.begin();
    for (int r = 0; r < vnum; ++r)
        for (int c = 0; c < hnum && screen != m_seat->screens.end(); ++c, ++screen) {
            PreviewCell cell;
            cell.rect = QRect(left + c * cw, top + r * ch, cw, ch);
            const std::wstring name = ScreenDisplayName(*screen, m_format);
            for (CSUIButton *b : m_channelBoxes)
                if (b->GetCheck() && b->text().toStdWString() == name)
                    cell.hot = true;
            cell.text = name + ui::FormatLangText(L"\r\n%d*%d", {static_cast<long long>(screen->display.act_hsize),
                                                                static_cast<long long>(screen->display.act_vsize)});
            cells.push_back(std::move(cell));
        }
    return cells;
}

bool CSeatBindSettingDlg::eventFilter(QObject *watched, QEvent *event)
{
    // Paints the preview while the box handles its own paint event, when a painter may be opened
    // on it. Returning true keeps the box from painting over the result; a seat without a grid
    // leaves it blank.
    if (event->type() != QEvent::Paint || watched != m_preview)
        return CSUIDialog::eventFilter(watched, event);
    QPainter p(m_preview);
    if (!PreviewFilled())
        return true;
    p.fillRect(PreviewArea(), Skin(L"clr_lbl_bk_noraml"));
    p.setPen(Skin(L"clr_border_2"));
    p.drawRect(PreviewArea().adjusted(0, 0, -1, -1));
    if (const QFont *f = ui::GlobalManager::GetFont(101210))
        p.setFont(*f);
    for (const PreviewCell &cell : Preview()) {
        p.setPen(Skin(L"clr_border_1"));
        // One pixel is taken off because drawRect with a thin pen covers one pixel more than the
        // rectangle's width and height. The fill then stays inside that frame.
        p.drawRect(cell.rect.adjusted(0, 0, -1, -1));
        p.fillRect(cell.rect.adjusted(1, 1, -1, -1), Skin(cell.hot ? L"clr_wallArea_hot" : L"clr_wallArea_normal"));
        p.setPen(Skin(L"clr_txt_noraml"));
        QString text = Q(cell.text);
        // The cell text separates name and size with "\r\n"; only the line feed is kept for
        // drawing.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        p.drawText(cell.rect, Qt::AlignCenter, text);
    }
    return true;
}

void CSeatBindSettingDlg::paintEvent(QPaintEvent *event)
{
    CSUIDialog::paintEvent(event);
    QPainter p(this);
    // The separator line is painted on the dialog itself, so the client area is first converted to
    // the dialog's coordinates.
    const QRect client(Client()->mapTo(this, QPoint(0, 0)), Client()->size());
    p.setPen(Skin(L"clr_border_3"));
    const int y = client.bottom() - 85;
    p.drawLine(client.left() + 25, y, client.right() - 25, y);
}

} // namespace wallmgr::seats
