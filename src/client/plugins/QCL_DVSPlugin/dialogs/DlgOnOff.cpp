// The switching dialog (see DlgOnOff.h).
#include "dialogs/DlgOnOff.h"
#include "dialogs/DvsPlugin.h"

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_PlexaProtocolHelper/DeviceRecords.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/ImageTool.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIDateTimeCtrl.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_SoftwareUI/Types.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QTimer>

#include <functional>

namespace dvsplugin {

namespace {

constexpr int kOnOffMargin = 20, kPitch = 40, kOnOffClientW = 640;
constexpr int kFontBig = 101410, kFontRow = 101610, kFontSwitch = 101210;
// Weekday bits, Monday first: Sunday is 1.
constexpr int kDayBits[7] = {2, 4, 8, 16, 32, 64, 1};
// Entry d of this table, of kDayFallbacks and of kDayBits is the same weekday, with Monday at 0
// and Sunday at 6. BuildSection, LoadSchedule and OnSet walk them with one index, so a reordering
// has to touch all three.
const wchar_t *const kDayKeys[7] = {L"IDC_CK_MONDAY_1",   L"IDC_CK_TUESDAY_1", L"IDC_CK_WEDNESDAY_1",
                                    L"IDC_CK_THURSDAY_1", L"IDC_CK_FRIDAY_1",  L"IDC_CK_SATURDAY_1",
                                    L"IDC_CK_SUNDAY_1"};
const wchar_t *const kDayFallbacks[7] = {L"Mon", L"Tue", L"Wed", L"Thu", L"Fri", L"Sat", L"Sun"};
// Control ids of the two sections: toggle, type label, type, time label,
// date, time, the days from, set.
struct SectionIds {
    // days is the first of seven ids in a row, because BuildSection numbers the weekday boxes days
    // + d. In the first section they take 1307 to 1313, and set follows at 1314, so no other
    // control may use an id in between.
    int toggle, typeLabel, type, timeLabel, date, time, days, set;
    const wchar_t *toggleKey, *toggleFallback;
};
// Picked by kIds[s], so the rows must stand in the order of the Section values: timed on, then
// timed off.
constexpr SectionIds kIds[2] = {{1301, 1302, 1303, 1304, 1305, 1306, 1307, 1314, L"IDC_BTN_TIMED_ON", L"Timed power-on"},
                                {1351, 2352, 2353, 2354, 2355, 2356, 2357, 2364, L"IDC_BTN_TIMED_OFF",
                                 L"Timed power-off"}};

QColor Skin(const wchar_t *key) { return ui::ColorRefToQColor(ui::GlobalManager::GetTextColorRef(key)); }

// The rectangle is left empty because Relayout places the control later. The object name is the id
// in decimal, so a control can be looked up by its number. An auto check box flips itself before
// clicked arrives, which is why the click handlers read GetCheck() as the state the operator
// wants.
CSUIButton *CheckBox(QWidget *parent, int id, const QString &text)
{
    auto *b = new CSUIButton(parent);
    const std::wstring t = text.toStdWString();
    b->CreateCheckBox(QRect(), parent, static_cast<unsigned>(id), t.c_str(), ui::BS_AUTOCHECKBOX);
    b->setObjectName(QString::number(id));
    return b;
}

CSUIButton *PushButton(QWidget *parent, int id, const QString &text)
{
    auto *b = new CSUIButton(parent);
    const std::wstring t = text.toStdWString();
    b->CreateBtn(QRect(), parent, static_cast<unsigned>(id), t.c_str(), ui::BS_PUSHBUTTON);
    b->setObjectName(QString::number(id));
    return b;
}

// Filled by the job given to the worker and handed to the done callback in a shared_ptr. Failure
// is judged by the low 32 bits of code alone; states and errors stay empty when the request
// brought none.
struct PowerAnswer {
    std::uint64_t code = 0;
    std::list<std::int32_t> states;
    std::list<OPERATION_ERROR_INFO> errors;
};

// 0x6008 for every output of the box, the error details on failure. The
// box is named by its id: the master reaches the address it stores for it,
// never one a client hands in.
// The reason in place of the pattern's %s (a reason may hold a % itself).
// A reason that ends its sentence where the pattern ends it too loses its
// own full stop, so the line never reads "request.. The switches".
std::wstring ReplaceReason(std::wstring pattern, std::wstring reason)
{
    // Replaced by position and not by a printf call, so a % in the reason stays plain text. Only
    // the first %s counts, and a pattern without one comes back unchanged, without the reason.
    const auto at = pattern.find(L"%s");
    if (at == std::wstring::npos)
        return pattern;
    const auto isStop = [](wchar_t c) { return c == L'.' || c == L'\u3002'; };
    // With the pattern "Not read: %s. Try again" and the reason "Timed out." the character after
    // %s is a stop, so the reason shrinks to "Timed out" and the line reads "Not read: Timed out.
    // Try again". The loop also takes several stops, and the ideographic one, and ends when the
    // reason has become empty.
    if (at + 2 < pattern.size() && isStop(pattern[at + 2]))
        while (!reason.empty() && isStop(reason.back()))
            reason.pop_back();
    pattern.replace(at, 2, reason);
    return pattern;
}

// Why a request failed: the words of the device or service that refused the
// first failing step where it gave any, else that step's status text, else
// the answer's.
std::wstring FailureReason(std::uint64_t code, const std::list<OPERATION_ERROR_INFO> &errors)
{
    // A std::function, because the lambda has to call itself by name. It returns a pointer into
    // the caller's list, which is valid only as long as errors lives.
    std::function<const OPERATION_ERROR_INFO *(const std::list<OPERATION_ERROR_INFO> &)> first =
        [&](const std::list<OPERATION_ERROR_INFO> &items) -> const OPERATION_ERROR_INFO * {
        for (const OPERATION_ERROR_INFO &e : items) {
            // The steps below an entry are searched before the entry itself, and even when its own
            // status is 0. An outer step with status 7 that holds an inner one with status 5
            // therefore yields the inner one, the closest to the cause.
            if (const OPERATION_ERROR_INFO *inner = first(e.subroutine))
                return inner;
            if (static_cast<std::uint32_t>(e.status) != 0)
                return &e;
        }
        return nullptr;
    };
    const OPERATION_ERROR_INFO *step = first(errors);
    if (step && !step->reason.empty())
        return step->reason;
    return ReadFailureText(L"%s", step ? step->status : code);
}

PowerAnswer AskStates(const std::wstring &boxId)
{
    PowerAnswer a;
    PROC_POWER_PARAM unit;
    unit.oid = boxId;
    // The output number travels as text in model, and 0 stands for all outputs, as in SwitchPower.
    // That is why single outputs count from 1.
    unit.model = L"0";
    unit.action = PROC_POWER_NONE;
    std::wstring end;
    a.code = GetPDXPowerState(&unit, &a.states, &end, kPowerTimeoutMs);
    // The details are fetched with the string the request left in end. Without one there is
    // nothing to ask for, and FailureReason falls back to the status text of the code.
    if (static_cast<std::uint32_t>(a.code) != 0 && !end.empty())
        GetErrorInfoSTL(end, a.errors, kSaveTimeoutMs, nullptr);
    return a;
}

} // namespace

// The background: the body colour, the output area and the shown sections
// in "clr_border_4", lines between the rows in "clr_border_3". It lies
// under every control of the client.
class OnOffCanvas : public QWidget {
public:
    OnOffCanvas(CDlgOnOff *dialog, QWidget *parent) : QWidget(parent), m_dialog(dialog) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Skin(L"clr_bk_body"));
        const QRect out = m_dialog->m_outputArea;
        p.fillRect(out, Skin(L"clr_border_4"));
        p.setPen(Skin(L"clr_border_3"));
        // Starts at 1, so lines fall only between rows: three rows give two lines, 40 and 80
        // pixels below the top of the area. No row or a single row gives none.
        for (int n = 1; n < m_dialog->RowCount(); ++n) {
            const int y = out.top() + n * kPitch;
            p.drawLine(out.left() + 10, y, out.right() - 10, y);
        }
        // A section is filled only while its box is ticked and LayoutSection has given it an area.
        // The pointer test covers a paint that comes before the sections are built.
        for (const auto &s : m_dialog->m_sections)
            if (s.toggle && s.toggle->GetCheck() && !s.area.isEmpty())
                p.fillRect(s.area, Skin(L"clr_border_4"));
    }

private:
    CDlgOnOff *m_dialog;
};

// ---- Life -------------------------------------------------------------------------------------------

CDlgOnOff::CDlgOnOff(std::shared_ptr<const DVS_RESOURCE> box, QWidget *parent)
    : CSUIDialog(parent), m_box(std::make_shared<DVS_RESOURCE>(box ? *box : DVS_RESOURCE())),
      m_worker(std::make_unique<pluginkit::RequestWorker>(this, L"power switching dialog"))
{
    // The message boxes, result windows and clock are replaceable members, so a caller can put its
    // own in their place once the dialog is constructed. ask, tell and the two failure hooks are
    // tested before use and may be emptied.
    ask = [this](const std::wstring &key) {
        // The key is also the fallback text, so an unknown key is shown as it stands. BuildRows
        // relies on the same habit in tell, where it passes a finished sentence in place of a key.
        const std::wstring text = Text(key.c_str(), key.c_str()), caption = Text(L"IDS_CONFIRM", L"Confirm");
        return CSUIMsgBox(this, text.c_str(), caption.c_str(), 0x121) == ui::IDOK;
    };
    tell = [this](const std::wstring &key, const std::wstring &captionKey) {
        const std::wstring text = Text(key.c_str(), key.c_str());
        // Every box of this kind is a notice; a refused setting carries the warning icon.
        const std::wstring caption = Text(L"IDS_STR_INFORMATION", L"Information");
        CSUIMsgBox(this, text.c_str(), caption.c_str(), captionKey == L"IDS_STR_ASK" ? 0x30 : 0);
    };
    showDeviceFailure = [](std::uint64_t code, const std::list<OPERATION_ERROR_INFO> &list) {
        ShowErrorDeviceSUIWnd(code, &list, nullptr, false, &ResultLanguage());
    };
    showResourceFailure = [](std::uint64_t code, const std::list<RESOURCE_ERROR_INFO> &list) {
        ShowErrorResSUIWnd(code, &list, nullptr, false, &ResultLanguage());
    };
    // Has to be set before BuildSection, which calls it to preset the pickers. It is called
    // without a test, and an empty std::function throws when called, so a replacement must be
    // callable.
    now = [] { return QDateTime::currentDateTime(); };

    setWindowTitle(QString::fromStdWString(m_box->name + L"(" + m_box->ctrlstring + L")"));
    QWidget *client = Client();
    auto *canvas = new OnOffCanvas(this, client);
    canvas->lower();
    m_allOn = PushButton(client, IDC_ONOFF_ALL_ON, QText(L"IDC_BTN_ON", L"All on"));
    m_allOff = PushButton(client, IDC_ONOFF_ALL_OFF, QText(L"IDC_BTN_OFF", L"All off"));
    for (CSUIButton *b : {m_allOn, m_allOff})
        b->SetiFont(kFontBig);
    CSUIImageTool::LoadImageFromFile(&m_onImage, L"Skin/common/Button/icon_on1.png");
    CSUIImageTool::LoadImageFromFile(&m_offImage, L"Skin/common/Button/icon_off1.png");
    m_allOn->SetAttachIMG(&m_onImage, 16);
    m_allOff->SetAttachIMG(&m_offImage, 16);
    m_queryTip = Named(new QLabel(QText(L"IDC_ST_QUERY_TIP", L"Querying the output states..."), client),
                       IDC_ONOFF_QUERY_TIP);
    QPalette red = m_queryTip->palette();
    red.setColor(QPalette::WindowText, Skin(L"clr_dark_red"));
    m_queryTip->setPalette(red);
    m_queryTip->setWordWrap(true);
    m_allResult = new QLabel(client);
    m_allResult->setObjectName(QStringLiteral("allResult"));
    QPalette light = m_allResult->palette();
    light.setColor(QPalette::WindowText, Skin(L"clr_txt_noraml"));
    m_allResult->setPalette(light);
    connect(m_allOn, &QPushButton::clicked, this, [this] { SwitchPower(PROC_POWER_ON, 0); });
    connect(m_allOff, &QPushButton::clicked, this, [this] { SwitchPower(PROC_POWER_OFF, 0); });
    // Single shot, and start() on a running timer begins the delay anew. Several switches answered
    // in quick succession thus lead to one read, after the last answer.
    m_requery = new QTimer(this);
    m_requery->setSingleShot(true);
    m_requery->setInterval(static_cast<int>(kRequeryDelayMs));
    connect(m_requery, &QTimer::timeout, this, [this] { OnRequery(); });

    for (Section s : {kTimedOn, kTimedOff})
        BuildSection(s);
    // The order matters from here on: the schedules need the controls BuildSection made, Relayout
    // needs the ticks the schedules set and the rows BuildRows made, and SetSwitchesEnabled and
    // the answer of QueryStates work on those rows.
    LoadSchedule(kTimedOn, m_box->timedOn);
    LoadSchedule(kTimedOff, m_box->timeOff);
    BuildRows();
    Relayout();
    // Until the first read succeeds the real states are unknown, so nothing can be switched.
    // QueryStates enables the switches again.
    SetSwitchesEnabled(false);
    // Holds whether each section has a schedule in force as last loaded or saved, apart from what
    // the tick shows. OnToggle asks for confirmation only where this is true.
    m_savedActive = {m_box->timedOn.enable, m_box->timeOff.enable};
    connect(this, &QDialog::finished, this, [this](int) { m_worker->Stop(std::chrono::milliseconds(0)); });
    QueryStates(true);
}

CDlgOnOff::~CDlgOnOff()
{
    // A query still waiting is abandoned: its answer is dropped.
    m_worker->Stop(std::chrono::milliseconds(0));
}

QLabel *CDlgOnOff::RowLabel(int row) const
{
    // A row out of range gives null and not an error. ApplyStates and the callbacks depend on that
    // when an answer names an output the dialog has no row for.
    return row >= 0 && row < RowCount() ? m_rows[static_cast<std::size_t>(row)].label : nullptr;
}

CSUIButton *CDlgOnOff::Switch(int row) const
{
    return row >= 0 && row < RowCount() ? m_rows[static_cast<std::size_t>(row)].button : nullptr;
}

// ---- Building ---------------------------------------------------------------------------------------

void CDlgOnOff::BuildSection(Section s)
{
    const SectionIds &ids = kIds[s];
    SectionControls &c = m_sections[s];
    QWidget *client = Client();
    c.toggle = CheckBox(client, ids.toggle, QText(ids.toggleKey, ids.toggleFallback));
    c.toggle->SetiFont(kFontBig);
    c.typeLabel = Named(new QLabel(QText(L"IDC_LBL_EXE_TYPE_1", L"Run:"), client), ids.typeLabel);
    c.type = Named(new CSUIComboBox(client), ids.type);
    // The position is the stored kind: 0 runs once, 1 runs weekly. LoadSchedule, LayoutSection and
    // OnSet compare against index 1, so the two items must keep this order.
    c.type->addItem(QText(L"IDS_TIMED_EXE_SIGNAL", L"Once"));
    c.type->addItem(QText(L"IDS_TIMED_EXE_LOOP", L"Weekly"));
    c.type->setCurrentIndex(0);
    c.timeLabel = Named(new QLabel(QText(L"IDC_LBL_TIME_1", L"Time:"), client), ids.timeLabel);
    c.date = new CSUIDateTiemCtrl(client);
    c.date->CreateDateCtrl(QRect(), client, static_cast<unsigned>(ids.date), 0);
    c.date->setObjectName(QString::number(ids.date));
    c.time = new CSUIDateTiemCtrl(client);
    c.time->CreateTimeCtrl(QRect(), client, static_cast<unsigned>(ids.time), ui::DTS_UPDOWN);
    c.time->setObjectName(QString::number(ids.time));
    for (int d = 0; d < 7; ++d)
        c.days[static_cast<std::size_t>(d)] = CheckBox(client, ids.days + d, QText(kDayKeys[d], kDayFallbacks[d]));
    c.set = PushButton(client, ids.set, QText(L"IDC_BTN_TIMED_SET_OK_1", L"Set"));
    SetPickedTime(s, now());
    connect(c.toggle, &QPushButton::clicked, this, [this, s] { OnToggle(s); });
    // activated is emitted only when the user picks an item, not by setCurrentIndex. LoadSchedule
    // and OnToggle can therefore set the kind without OnExecTypeChanged overwriting the picked
    // time with the current one.
    connect(c.type, &QComboBox::activated, this, [this, s](int) { OnExecTypeChanged(s); });
    connect(c.set, &QPushButton::clicked, this, [this, s] { OnSet(s); });
}

void CDlgOnOff::LoadSchedule(Section s, const TIMED_POWER &block)
{
    SectionControls &c = m_sections[s];
    c.toggle->SetCheck(block.enable);
    // Any stored kind other than 1 is shown as a single run.
    c.type->setCurrentIndex(block.iExeType == 1 ? 1 : 0);
    // A stored week of 65 is 64 + 1, so it ticks Saturday and Sunday.
    for (int d = 0; d < 7; ++d)
        c.days[static_cast<std::size_t>(d)]->SetCheck((block.week & kDayBits[d]) != 0);
    // A time of 0 means no time was stored, so the pickers keep the current time BuildSection gave
    // them.
    if (block.time != 0) {
        const QDateTime local = QDateTime::fromSecsSinceEpoch(block.time).toLocalTime();
        if (local.isValid())
            SetPickedTime(s, local);
    }
}

void CDlgOnOff::BuildRows()
{
    std::list<std::shared_ptr<TVK_RESOURCE>> walls;
    // Walls that could not be read leave the rows with the walls' ids, and
    // the dialog says why once it is up.
    if (const std::uint64_t read = EnumLocalResourceByType(RT_WALL, walls); (read & 0xFFFFFFFFu) != 0)
        QMetaObject::invokeMethod(
            this,
            [this, read] {
                // tell is looked up when the queued call runs, not when it is queued, so a
                // replacement set right after construction receives this message too. With the
                // dialog as context object, Qt drops the call if the dialog is destroyed first.
                if (tell)
                    tell(ReadFailureText(Text(L"IDS_STR_UNREAD_WALL", L"The walls could not be read from the master: %s"),
                                         read),
                         L"IDS_STR_ASK");
            },
            Qt::QueuedConnection);
    QWidget *client = Client();
    int n = 0;
    // Row numbers follow the iteration order of extra, and the row number plus one is what
    // SwitchPower sends as the output. Skipping an entry here would make every later switch act on
    // the wrong output.
    for (const auto &[key, value] : m_box->extra) {
        // Every output keeps its row so row n stays output n + 1, named as
        // the operator knows it: a wall binding by the wall's name, anything
        // else by its own text. The stored kind before the colon ("Wall",
        // "Other", in the language it was saved in) is no part of the name.
        const auto colon = value.find(L':');
        // Cut at the first colon only: "Other:Lamp" gives "Lamp", "Other:a:b" gives "a:b", and
        // "Lamp" without a colon stays whole and is not compared with the walls. A wall id that
        // matches no wall remains as the label.
        std::wstring label = colon == std::wstring::npos ? value : value.substr(colon + 1);
        for (const auto &w : walls)
            if (w && colon != std::wstring::npos && w->oid == label) {
                label = w->name;
                break;
            }
        Row row;
        row.label = Named(new QLabel(QString::fromStdWString(label), client), IDC_ONOFF_ROW_LABEL0 + n);
        row.button = CheckBox(client, IDC_ONOFF_SWITCH0 + n, QString());
        row.button->SetCheckBoxBtnStyle(1, L"Skin/common/Button/checkbox_switch2.png", 6, kFontSwitch, false);
        const int index = n;
        connect(row.button, &QPushButton::clicked, this, [this, index] { OnSwitchClicked(index); });
        m_rows.push_back(row);
        ++n;
    }
}

// ---- Layout -----------------------------------------------------------------------------------------

int CDlgOnOff::LayoutSection(Section s, int top, int left)
{
    // Places one section from top downwards and returns the y of its lower edge, from which
    // Relayout goes on. A closed section ends at top + 20, a single run at top + 115 and a weekly
    // one at top + 143, as the row of days adds 28.
    SectionControls &c = m_sections[s];
    c.toggle->setGeometry(left, top, 160, 20);
    c.toggle->show();
    std::vector<QWidget *> all = {c.typeLabel, c.type, c.timeLabel, c.date, c.time, c.set};
    all.insert(all.end(), c.days.begin(), c.days.end());
    if (!c.toggle->GetCheck()) {
        for (QWidget *w : all)
            w->hide();
        // An empty area keeps the canvas from filling the background of a closed section.
        c.area = QRect();
        return top + 20;
    }
    int y = top + 20 + 15;
    const int sectionTop = y - 5;
    c.typeLabel->setGeometry(left, y + 5, 60, 18);
    c.type->setGeometry(left + 64, y, 150, 28);
    y += 28;
    int lineRight = 0;
    // Weekly needs no date, so the date control is hidden and the time moves to its place. The
    // days and the date are shown explicitly in their branches because a closed section or the
    // other kind may have hidden them.
    if (c.type->currentIndex() == 1) {
        y += 15;
        for (int d = 0; d < 7; ++d)
            c.days[static_cast<std::size_t>(d)]->setGeometry(left + d * 76, y, 75, 18);
        y += 18 + 15;
        c.date->hide();
        c.timeLabel->setGeometry(left, y + 7, 60, 18);
        c.time->setGeometry(left + 64, y, 150, 32);
        lineRight = left + 64 + 150;
        for (CSUIButton *b : c.days)
            b->show();
    } else {
        y += 20;
        for (CSUIButton *b : c.days)
            b->hide();
        c.timeLabel->setGeometry(left, y + 7, 60, 18);
        c.date->setGeometry(left + 64, y, 150, 32);
        c.time->setGeometry(left + 64 + 150 + 20, y, 150, 32);
        lineRight = left + 64 + 150 + 20 + 150;
        c.date->show();
    }
    c.set->setGeometry(lineRight + 20, y, 94, 32);
    for (QWidget *w : {static_cast<QWidget *>(c.typeLabel), static_cast<QWidget *>(c.type),
                       static_cast<QWidget *>(c.timeLabel), static_cast<QWidget *>(c.time),
                       static_cast<QWidget *>(c.set)})
        w->show();
    y += 32;
    // This QRect constructor takes two corners, not a corner and a size. The fill starts 10 pixels
    // left of the controls and ends at the right margin.
    c.area = QRect(QPoint(left - 10, sectionTop), QPoint(kOnOffClientW - kOnOffMargin, y + 5));
    return y;
}

void CDlgOnOff::Relayout()
{
    // With eight rows and both sections closed, the outputs reach from 20 to 340, the first
    // section starts at 355, the second at 395, the buttons at 435, and the client area is 491
    // high. Everything hangs on the row count and the ticks, so call this after changing either or
    // the kind of a schedule.
    const int left = kOnOffMargin, top = kOnOffMargin, right = kOnOffClientW - kOnOffMargin;
    for (int n = 0; n < RowCount(); ++n) {
        const int centre = top + 20 + n * kPitch;
        m_rows[static_cast<std::size_t>(n)].label->setGeometry(left + 10, centre - 10, 180, 20);
        m_rows[static_cast<std::size_t>(n)].button->setGeometry(right - 86, centre - 14, 76, 28);
    }
    m_outputArea = QRect(left, top, right - left, RowCount() * kPitch);
    int y = top + RowCount() * kPitch + 15;
    const int onBottom = LayoutSection(kTimedOn, y, left);
    y = m_sections[kTimedOn].toggle->GetCheck() ? onBottom + 30 : y + 40;
    y = LayoutSection(kTimedOff, y, left) + 20;
    m_allOff->setGeometry(right - 96, y, 96, 36);
    m_allOn->setGeometry(right - 96 - 108, y, 96, 36);
    // Beside the buttons, three lines high: a failed read says why there.
    m_queryTip->setGeometry(left + 5, y - 10, right - 96 - 108 - left - 15, 52);
    m_allResult->setGeometry(left + 5, y + 9, right - 96 - 108 - left - 15, 18);
    const int height = y + 36 + kOnOffMargin;
    // resize() never goes below the minimum size, so the minimum is lifted first; otherwise the
    // dialog might not shrink when a section closes.
    setMinimumSize(0, 0);
    // Before the first show the dialog is sized by its client area; once
    // shown, the caption and frame come on top.
    const int frame = isVisible() ? this->height() - Client()->height() : 0;
    resize(isVisible() ? width() : kOnOffClientW, height + frame);
    if (auto *canvas = Client()->findChild<OnOffCanvas *>(QString(), Qt::FindDirectChildrenOnly))
        canvas->setGeometry(0, 0, kOnOffClientW, std::max(height, Client()->height()));
    update();
}

// ---- Switching --------------------------------------------------------------------------------------

void CDlgOnOff::SetSwitchesEnabled(bool on)
{
    // The skin draws a switch the same enabled or not: a disabled one is
    // drawn faded, so that it does not look usable.
    auto fade = [on](QWidget *w) {
        // A widget owns its graphics effect, and setting another or null deletes the old one. Each
        // widget therefore gets an effect of its own, and disabling twice in a row, as after a
        // failed first read, piles up nothing.
        w->setEnabled(on);
        if (on) {
            w->setGraphicsEffect(nullptr);
            return;
        }
        auto *effect = new QGraphicsOpacityEffect(w);
        effect->setOpacity(0.35);
        w->setGraphicsEffect(effect);
    };
    for (const Row &r : m_rows)
        fade(r.button);
    fade(m_allOn);
    fade(m_allOff);
}

void CDlgOnOff::QueryStates(bool first)
{
    // The job gets a copy of the id and does not touch the dialog; only the second function, which
    // takes the answer, does.
    const std::wstring boxId = m_box->oid;
    m_worker->Post<std::shared_ptr<PowerAnswer>>(
        [boxId] { return std::make_shared<PowerAnswer>(AskStates(boxId)); },
        [this, first](std::shared_ptr<PowerAnswer> a) {
            if (static_cast<std::uint32_t>(a->code) != 0) {
                if (first) {
                    // The switches stay disabled for the dialog's life, and
                    // look it: a switch of an unknown state does nothing.
                    SetSwitchesEnabled(false);
                    const QString why = QString::fromStdWString(
                        ReplaceReason(Text(L"IDS_STR_QUERY_FAIL_WHY",
                                           L"The output states could not be read: %s. The switches stay off until "
                                           L"the window is opened again."),
                                      FailureReason(a->code, a->errors)));
                    m_queryTip->setText(why);
                    m_queryTip->setToolTip(why); // a reason longer than the three lines
                } else if (showDeviceFailure) {
                    // Later reads follow a switching, so the switches were already usable. They
                    // stay enabled and keep their last shown states.
                    showDeviceFailure(a->code, a->errors);
                }
                emit RequestDone();
                return;
            }
            if (first) {
                SetSwitchesEnabled(true);
                m_queryTip->clear();
            }
            ApplyStates(a->states);
            emit RequestDone();
        });
}

void CDlgOnOff::ApplyStates(const std::list<std::int32_t> &states)
{
    // The states come in output order and only 1 counts as on, so {1, 0, 2} shows on, off, off.
    // Surplus states are ignored, and rows beyond the list keep what they show.
    int i = 0;
    for (std::int32_t state : states) {
        if (CSUIButton *b = Switch(i))
            b->SetCheck(state == 1);
        ++i;
    }
    // The tip covers the place where m_allResult is shown, so it is hidden and not merely emptied.
    m_queryTip->hide();
}

void CDlgOnOff::OnSwitchClicked(int row)
{
    CSUIButton *b = Switch(row);
    if (!b)
        return;
    // The box has already flipped, so its tick is the wanted state. The + 1 turns row 0 into
    // output 1; a plain 0 would switch the whole box.
    SwitchPower(b->GetCheck() ? PROC_POWER_ON : PROC_POWER_OFF, row + 1);
}

void CDlgOnOff::SwitchPower(int action, int output)
{
    // All on or off shows at once, whatever the unit answers; a single
    // output's switch makes the last all-outputs line stale.
    if (output == 0)
        for (const Row &r : m_rows)
            r.button->SetCheck(action == PROC_POWER_ON);
    else
        m_allResult->clear();
    PROC_POWER_PARAM unit;
    unit.oid = m_box->oid;
    unit.model = std::to_wstring(output);
    unit.action = action;
    m_worker->Post<std::shared_ptr<PowerAnswer>>(
        [unit] {
            auto a = std::make_shared<PowerAnswer>();
            std::wstring end;
            a->code = PDXPowerControl(&unit, kPowerTimeoutMs, &end);
            if (static_cast<std::uint32_t>(a->code) != 0 && !end.empty())
                GetErrorInfoSTL(end, a->errors, kSaveTimeoutMs, nullptr);
            return a;
        },
        [this, action, output](std::shared_ptr<PowerAnswer> a) {
            const bool failed = static_cast<std::uint32_t>(a->code) != 0;
            // A refused output keeps the state it had: its switch goes back.
            if (failed && output > 0)
                if (CSUIButton *b = Switch(output - 1))
                    b->SetCheck(action != PROC_POWER_ON);
            if (failed && showDeviceFailure)
                showDeviceFailure(a->code, a->errors);
            // All on and all off say what the box did.
            if (output == 0) {
                m_allResult->setText(failed ? QText(L"IDS_STR_ALL_SWITCH_FAILED",
                                                    L"The box did not switch the outputs: see the result window.")
                                     : action == PROC_POWER_ON ? QText(L"IDS_STR_ALL_ON_DONE", L"All outputs switched on.")
                                                               : QText(L"IDS_STR_ALL_OFF_DONE", L"All outputs switched off."));
                m_allResult->show();
            }
            // The unit needs a moment before its states are worth reading.
            m_requery->start();
            emit RequestDone();
        });
}

void CDlgOnOff::OnRequery() { QueryStates(false); }

// ---- Schedules --------------------------------------------------------------------------------------

QDateTime CDlgOnOff::PickedTime(Section s) const
{
    const SectionControls &c = m_sections[s];
    // The day comes from one control and the time from the other. Rebuilding the time from hours,
    // minutes and seconds drops the milliseconds, so the value matches the whole seconds that are
    // stored.
    return QDateTime(c.date->date(), QTime(c.time->time().hour(), c.time->time().minute(), c.time->time().second()),
                     Qt::LocalTime);
}

void CDlgOnOff::SetPickedTime(Section s, const QDateTime &local)
{
    SectionControls &c = m_sections[s];
    c.date->setDateTime(local);
    c.time->setDateTime(local);
}

void CDlgOnOff::SaveBlock(Section s, std::function<void(bool ok)> done)
{
    // A copy taken at the call, so later edits in the dialog do not reach a request under way. It
    // is the whole record with both schedules, which means the caller must have changed its block
    // before calling.
    auto sent = std::make_shared<DVS_RESOURCE>(*m_box);
    sent->type = RT_DVS;
    (void)s;
    m_worker->Post<std::shared_ptr<std::pair<std::uint64_t, std::list<RESOURCE_ERROR_INFO>>>>(
        [sent] {
            auto a = std::make_shared<std::pair<std::uint64_t, std::list<RESOURCE_ERROR_INFO>>>();
            const TVK_RES_TYPE type = RT_DVS;
            std::wstring end;
            a->first = ModifyResourceSTLEx(&type, TVK_RESOURCE_LIST{sent}, end, kSaveTimeoutMs);
            if (static_cast<std::uint32_t>(a->first) != 0 && !end.empty())
                GetResourceErrorInfoSTL(end, a->second, kSaveTimeoutMs, nullptr);
            return a;
        },
        [this, done = std::move(done)](std::shared_ptr<std::pair<std::uint64_t, std::list<RESOURCE_ERROR_INFO>>> a) {
            const bool ok = static_cast<std::uint32_t>(a->first) == 0;
            if (!ok && showResourceFailure)
                showResourceFailure(a->first, a->second);
            // Called without a test, so done must not be empty. It runs before RequestDone, so
            // whoever waits for that signal finds the dialog already updated.
            done(ok);
            emit RequestDone();
        });
}

void CDlgOnOff::OnToggle(Section s)
{
    SectionControls &c = m_sections[s];
    if (c.toggle->GetCheck()) {
        // Ticking only opens the section and sends nothing until Set. With the flag false,
        // unticking it again before that asks no question.
        m_savedActive[s] = false;
        Relayout();
        return;
    }
    if (m_savedActive[s] && ask &&
        !ask(s == kTimedOn ? L"IDS_STR_CANCEL_TIMED_ON_SET" : L"IDS_STR_CANCEL_TIMED_OFF_SET")) {
        // The box has already flipped itself, so a declined question has to tick it again. The
        // layout was not touched yet and still fits.
        c.toggle->SetCheck(true);
        return;
    }
    const TIMED_POWER saved = Block(s);
    // Cleared before SaveBlock, which copies m_box at once. The old block lives on in saved, and
    // the callback puts it back if the master refuses.
    Block(s) = TIMED_POWER{};
    SaveBlock(s, [this, s, saved](bool ok) {
        SectionControls &sc = m_sections[s];
        if (!ok) {
            sc.toggle->SetCheck(true);
            Block(s) = saved;
            Block(s).enable = true;
            return;
        }
        // The controls are reset only after the master has accepted. Until then the section stays
        // open, so a refusal needs no new layout, only the tick and the block.
        sc.type->setCurrentIndex(0);
        sc.toggle->SetCheck(false);
        for (CSUIButton *d : sc.days)
            d->SetCheck(false);
        SetPickedTime(s, now());
        m_savedActive[s] = false;
        Relayout();
    });
}

void CDlgOnOff::OnExecTypeChanged(Section s)
{
    // Changing the kind discards the picked time. After a change to a single run the operator must
    // choose a later time, because OnSet refuses one that is not after now.
    SetPickedTime(s, now());
    Relayout();
}

// Returns false when the input is refused and nothing is sent. True means only that the request
// was queued; whether the master took it is known in the callback.
bool CDlgOnOff::OnSet(Section s)
{
    SectionControls &c = m_sections[s];
    TIMED_POWER &block = Block(s);
    block.enable = true;
    block.iExeType = c.type->currentIndex() == 1 ? 1 : 0;
    const QDateTime picked = PickedTime(s);
    // Only a single run must lie in the future. The picked time has no milliseconds, so at
    // 12:00:00.300 a pick of 12:00:00 is already past. A weekly time is not checked, since its
    // date control is hidden.
    if (block.iExeType == 0 && picked <= now()) {
        if (tell)
            tell(L"IDS_STR_SET_ERROR_TIME", L"IDS_STR_ASK");
        return false;
    }
    block.time = picked.toSecsSinceEpoch();
    // Monday, Wednesday and Sunday give 2 + 8 + 1 = 11. For a weekly schedule 0 means no day was
    // chosen and is refused below.
    int week = 0;
    for (int d = 0; d < 7; ++d)
        if (c.days[static_cast<std::size_t>(d)]->GetCheck())
            week |= kDayBits[d];
    block.week = week;
    if (block.iExeType == 1 && week == 0) {
        if (tell)
            tell(L"IDS_STR_EMPTY_WEEK", L"IDS_STR_ASK");
        return false;
    }
    SaveBlock(s, [this, s](bool ok) {
        if (!ok)
            return;
        // Set only after the master accepted, so from now on unticking the section asks first. A
        // refusal was already shown by SaveBlock and leaves the flag as it was.
        m_savedActive[s] = true;
        if (!tell)
            return;
        if (s == kTimedOn)
            tell(L"IDS_STR_TIMED_ON_SET_SUCCEED", L"IDS_STR_TIPS");
        else
            tell(L"IDS_STR_TIMED_OFF_SET_SUCCEED", L"");
    });
    return true;
}

} // namespace dvsplugin
