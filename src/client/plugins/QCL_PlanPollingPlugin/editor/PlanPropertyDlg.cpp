// The plan editor (see PlanPropertyDlg.h).
#include "editor/PlanPropertyDlg.h"
#include "common/PlanFunctions.h"
#include "common/PlanPlugin.h"
#include "editor/PlanSchedule.h"

#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_PlexaExplorerHelper/TextHelpers.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_PluginKit/ResourceFactory.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/PropertyGridEx.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIDateTimeCtrl.h>
#include <QCL_SoftwareUI/SUIEdit.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_SoftwareUI/SUIStatic.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <QCheckBox>
#include <QGuiApplication>
#include <QIntValidator>
#include <QMouseEvent>
#include <QRegularExpressionValidator>

#include <algorithm>
#include <ctime>

namespace planplugin {

namespace {

// Edits one plan in a modal dialog. The constructor builds the controls, loads the plan into
// m_plan and fills the pickers, time list and grid rows from it. Run times change m_plan->list as
// they are added or deleted, while the name, type, schedule and steps are read from the controls
// by BuildPlan when OK is clicked; SendPlan then posts a copy to the worker. m_targets ties each
// grid row to the id it was loaded with, and m_wallGeneration tells late optics answers from
// current ones.
const std::wstring kLanguage = L"CHS";
constexpr unsigned kSaveTimeoutMs = 3000, kOpticsTimeoutMs = 30000;
// The band of the time list, cut off for manual and weekly plans; the OK
// row moves up with it.
constexpr int kCutHeight = 110, kOkRowFull = 500;

enum ButtonId : unsigned {
    kBtnOk = 1, kBtnCancel = 2, kBtnPowerOn = 8003, kBtnPowerOff = 8004, kBtnRemove = 8006, kBtnUp = 8007,
    kBtnDown = 8008, kBtnMode = 8009, kBtnDelay = 8010, kBtnOptics = 8044, kBtnAddTime = 8047, kBtnDelTime = 8049,
};

// The store's list of walls or modes; a list that could not be read is
// told (with its reason), never offered as an empty choice.
std::list<std::shared_ptr<TVK_RESOURCE>>
StoreOf(int type, const std::function<void(const std::wstring &text, const std::wstring &caption)> &tell)
{
    std::list<std::shared_ptr<TVK_RESOURCE>> out;
    // Only the low 32 bits decide whether the read failed, while the whole code goes to
    // ReadFailureText for the reason. Whatever was put into the list is still returned after a
    // failure.
    if (const std::uint64_t read = EnumLocalResourceByType(type, out); (read & 0xFFFFFFFFu) != 0 && tell)
        tell(ReadFailureText(type == RT_WALL
                                 ? Text(L"IDS_STR_UNREAD_WALL", L"The walls could not be read from the master: %s")
                                 : Text(L"IDS_STR_UNREAD_MODE", L"The modes could not be read from the master: %s"),
                             read),
             Text(L"IDS_STR_INFORMATION", L"Information"));
    return out;
}

// Copies the fields as they are, without a time zone conversion, so the caller passes local time
// for the pickers. Milliseconds are dropped.
QDateTime ToQt(const SYSTEMTIME &t)
{
    return QDateTime(QDate(t.wYear, t.wMonth, t.wDay), QTime(t.wHour, t.wMinute, t.wSecond));
}

SYSTEMTIME FromQt(const QDateTime &d)
{
    SYSTEMTIME t;
    t.wYear = static_cast<std::uint16_t>(d.date().year());
    t.wMonth = static_cast<std::uint16_t>(d.date().month());
    t.wDay = static_cast<std::uint16_t>(d.date().day());
    t.wHour = static_cast<std::uint16_t>(d.time().hour());
    t.wMinute = static_cast<std::uint16_t>(d.time().minute());
    t.wSecond = static_cast<std::uint16_t>(d.time().second());
    return t;
}

// The id of the first stored resource of a type with that name ("" when none).
std::wstring IdByName(int type, const std::wstring &name)
{
    std::shared_ptr<TVK_RESOURCE> r;
    // An empty name is not looked up, so a row in which nothing was chosen yields no id and
    // BuildPlan leaves its step out.
    if (name.empty() || !FindLocalResourceByName(type, name, r) || !r)
        return {};
    return r->oid;
}

} // namespace

// ---- Life -------------------------------------------------------------------------------------------

CPlanPropertyDlg::CPlanPropertyDlg(int kind, std::wstring groupId, std::wstring planId, QWidget *parent)
    : CSUIDialog(parent), m_kind(kind), m_groupId(std::move(groupId)), m_planId(std::move(planId)),
      m_plan(std::make_shared<PLAN_RESOURCE>()),
      m_worker(std::make_unique<pluginkit::RequestWorker>(this, L"plan editor"))
{
    // Both callbacks are set before anything is loaded, because LoadPlan, FillWalls and FillRows
    // may already have to report a failed read through tell.
    tell = [this](const std::wstring &text, const std::wstring &caption) {
        CSUIMsgBox(this, text.c_str(), caption.empty() ? nullptr : caption.c_str(), 0x40);
    };
    showResourceFailure = [](std::uint64_t code, const std::list<RESOURCE_ERROR_INFO> &list) {
        ShowErrorResSUIWnd(code, &list, nullptr, false, &kLanguage);
    };
    setWindowTitle(QString::fromStdWString(Text(L"IDD_DIALOG_PLAN_PROPERTY", L"预案属性")));
    BuildControls();
    LOGIN_INFO login;
    GetLoginInfo(&login);
    // The login gives a user name, but a plan stores the user's id. BuildPlan writes this id into
    // new plans only.
    m_loginUserId = IdByName(RT_USER, login.userName);
    LoadPlan();
    // The order of these three items is the numbering of the kExecute constants: ApplyExecuteType
    // sets the type as the combo's index, and BuildPlan reads the index back as the type.
    m_type->addItem(QString::fromStdWString(Text(L"IDS_EXECUTE_TASK_MAN", L"By hand")));
    m_type->addItem(QString::fromStdWString(Text(L"IDS_EXECUTE_TASK_AUTO", L"Automatic")));
    m_type->addItem(QString::fromStdWString(Text(L"IDS_EXECUTE_TASK_LOOP", L"Weekly")));
    SYSTEMTIME scheduled;
    GetPlanScheduleTime(m_plan.get(), scheduled);
    SetPickers(scheduled);
    // The walls come before the rows, because the choices of a mode or optics row depend on the
    // wall that is selected when the row is made.
    FillWalls();
    FillTimeList();
    FillRows();
    // The manual flag wins over repeat; a plan with neither flag is automatic.
    const int type = m_plan->manual ? kExecuteManual : m_plan->repeat ? kExecuteWeekly : kExecuteAutomatic;
    for (std::size_t i = 0; i < kWeekdays.size(); ++i)
        m_weekdays[i]->setChecked(m_plan->week.count(kWeekdays[i].bit) != 0);
    // Comes after FillRows, since it also takes optics rows out of a plan that is not automatic.
    ApplyExecuteType(type);
    // The activated signal comes from the user's choice only, so the setCurrentIndex calls inside
    // the two handlers do not call them again.
    connect(m_type, qOverload<int>(&QComboBox::activated), this, [this](int i) { ApplyExecuteType(i); });
    connect(m_walls, qOverload<int>(&QComboBox::activated), this, [this](int i) { SelectWall(i); });
}

// The destructor's body runs before the members are destroyed, so the worker is stopped while the
// buttons, maps and counters used by its answers still exist.
CPlanPropertyDlg::~CPlanPropertyDlg() { m_worker->Stop(); }

void CPlanPropertyDlg::BuildControls()
{
    resize(720, 570);
    // Must equal the height given to resize, because ApplyExecuteType computes both dialog heights
    // from it.
    m_fullHeight = 570;
    QWidget *c = Client();
    auto label = [c](const wchar_t *key, const wchar_t *fallback, QRect r) {
        auto *l = new CSUIStatic(c);
        l->SetWindowText(Text(key, fallback));
        l->setGeometry(r);
        return l;
    };
    auto button = [this, c](unsigned id, const wchar_t *key, const wchar_t *fallback, QRect r) {
        auto *b = new CSUIButton(c);
        b->setText(QString::fromStdWString(Text(key, fallback)));
        b->setGeometry(r);
        // Registers the button under its id; the connections below, SetReadOnly and
        // ApplyExecuteType find it through this map.
        m_buttons[id] = b;
        return b;
    };
    m_nameLabel = label(L"IDC_STATIC_NAME", L"名称", QRect(12, 12, 60, 24));
    m_nameLabel->setAttribute(Qt::WA_TransparentForMouseEvents); // its double click is the dialog's
    m_name = new CSUIEdit(c);
    m_name->setMaxLength(kNameChars);
    m_name->setGeometry(76, 12, 200, 24);
    label(L"IDC_STATIC_GROUP", L"组别", QRect(292, 12, 60, 24));
    m_group = new CSUIEdit(c);
    m_group->setMaxLength(kNameChars);
    m_group->setGeometry(356, 12, 200, 24);
    m_group->setEnabled(false);
    label(L"IDC_STATIC_PLANPROPERTY_WALL", L"显示墙", QRect(12, 46, 60, 24));
    m_walls = new CSUIComboBox(c);
    m_walls->setGeometry(76, 46, 200, 24);
    label(L"IDC_STATIC_ORDER", L"序号", QRect(292, 46, 60, 24));
    m_number = new CSUIEdit(c);
    m_number->setMaxLength(kNumberChars);
    // Lets through digits or nothing, so no sign can be typed. An empty field has its own meaning
    // in BuildPlan: the plan's order stays as it was.
    m_number->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_number));
    m_number->setGeometry(356, 46, 200, 24);

    m_grid = new CMFCPropertyGridCtrlEx(c);
    m_grid->setGeometry(12, 80, 544, 220);
    m_grid->EnableHeaderCtrl(true, Text(L"IDS_STR_OPERATION", L"Operation").c_str(),
                             Text(L"IDS_STR_MODELASTTIME", L"Target or time").c_str());
    m_grid->EnableDescriptionArea(false);
    m_grid->MarkModifiedProperties(true);

    button(kBtnMode, L"IDB_MODE_ADD", L"添加模式", QRect(568, 80, 140, 24));
    button(kBtnDelay, L"IDB_ADD_DELAY", L"添加延时", QRect(568, 108, 140, 24));
    button(kBtnPowerOn, L"IDB_ADD_OPEN_CUBE", L"添加开机", QRect(568, 136, 140, 24));
    button(kBtnPowerOff, L"IDB_ADD_CLOSE_CUBE", L"添加关机", QRect(568, 164, 140, 24));
    button(kBtnOptics, L"IDC_BUTTON_ADDOPTICS", L"光学模式", QRect(568, 192, 140, 24));
    button(kBtnUp, L"IDB_UP", L"上移", QRect(568, 220, 140, 24));
    button(kBtnDown, L"IDB_DOWN", L"下移", QRect(568, 248, 140, 24));
    button(kBtnRemove, L"IDB_REMOVE", L"移除", QRect(568, 276, 140, 24));

    label(L"IDC_STATIC_TYPE", L"执行类型", QRect(12, 312, 60, 24));
    m_type = new CSUIComboBox(c);
    m_type->setGeometry(76, 312, 200, 24);
    for (std::size_t i = 0; i < kWeekdays.size(); ++i) {
        m_weekdays[i] = new QCheckBox(QString::fromStdWString(Text(kWeekdays[i].key, kWeekdays[i].fallback)), c);
        // The boxes stand 100 pixels apart, so the third one starts at 12 + 2 * 100 = 212. They
        // share the row at 346 with the time list, which works because ApplyExecuteType shows one
        // or the other.
        m_weekdays[i]->setGeometry(12 + static_cast<int>(i) * 100, 346, 96, 24);
    }
    m_dateLabel = label(L"IDC_STATIC_DATE", L"日期", QRect(292, 312, 40, 24));
    m_date = new CSUIDateTiemCtrl(c);
    m_date->CreateDateCtrl(QRect(336, 312, 120, 24), c, 8022, ui::WS_VISIBLE);
    m_timeLabel = label(L"IDC_STATIC_TIME", L"时间", QRect(466, 312, 40, 24));
    m_time = new CSUIDateTiemCtrl(c);
    m_time->CreateTimeCtrl(QRect(510, 312, 100, 24), c, 8014, ui::WS_VISIBLE | ui::DTS_UPDOWN);
    button(kBtnAddTime, L"IDC_TIMESET_OK", L"添加时间", QRect(568, 346, 140, 26));
    button(kBtnDelTime, L"IDC_DELTIME", L"删除时间", QRect(568, 378, 140, 26));
    m_timeList = new CSUIListCtrl(c);
    m_timeList->setGeometry(12, 346, 544, 140);
    m_timeList->InsertColumn(0, Text(L"IDC_LIST2_STR", L"Run times").c_str(), ui::LVCFMT_CENTER, 540);
    m_timeList->setSelectionBehavior(QAbstractItemView::SelectRows);
    button(kBtnOk, L"IDOK", L"确定", QRect(520, kOkRowFull, 90, 28));
    button(kBtnCancel, L"IDCANCEL", L"取消", QRect(618, kOkRowFull, 90, 28));

    connect(m_buttons[kBtnMode], &QPushButton::clicked, this, [this] { AddOperation(kStepApplyMode); });
    connect(m_buttons[kBtnDelay], &QPushButton::clicked, this, [this] { AddOperation(kStepDelay); });
    connect(m_buttons[kBtnPowerOn], &QPushButton::clicked, this, [this] { AddOperation(kStepPowerOn); });
    connect(m_buttons[kBtnPowerOff], &QPushButton::clicked, this, [this] { AddOperation(kStepPowerOff); });
    connect(m_buttons[kBtnOptics], &QPushButton::clicked, this, [this] { AddOperation(kStepOpticsMode); });
    connect(m_buttons[kBtnUp], &QPushButton::clicked, this, &CPlanPropertyDlg::MoveUp);
    connect(m_buttons[kBtnDown], &QPushButton::clicked, this, &CPlanPropertyDlg::MoveDown);
    connect(m_buttons[kBtnRemove], &QPushButton::clicked, this, &CPlanPropertyDlg::RemoveOperation);
    connect(m_buttons[kBtnAddTime], &QPushButton::clicked, this, &CPlanPropertyDlg::AddTime);
    connect(m_buttons[kBtnDelTime], &QPushButton::clicked, this, &CPlanPropertyDlg::DeleteTime);
    connect(m_buttons[kBtnOk], &QPushButton::clicked, this, &CPlanPropertyDlg::OnOK);
    connect(m_buttons[kBtnCancel], &QPushButton::clicked, this, &QDialog::reject);
}

CSUIButton *CPlanPropertyDlg::Button(unsigned id) const
{
    // Uses find and not the index operator, which would insert a null button for an unknown id and
    // make the loop in SetReadOnly run into it.
    const auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

void CPlanPropertyDlg::SetReadOnly(bool on)
{
    // Stored for later as well: SelectWall, ApplyExecuteType and the answer in SendPlan check it
    // before they enable a control again.
    m_readOnly = on;
    for (QWidget *w : std::initializer_list<QWidget *>{m_name, m_group, m_walls, m_type, m_date, m_time})
        w->setEnabled(!on && w != m_group);
    // Cancel is skipped so that a read-only dialog can still be closed. The optics button can be
    // switched off here but not on, because whether it applies depends on the wall and is decided
    // in SelectWall.
    for (auto &[id, b] : m_buttons)
        if (id != kBtnCancel)
            b->setEnabled(!on && (id != kBtnOptics || b->isEnabled()));
    for (QCheckBox *box : m_weekdays)
        box->setEnabled(!on && box->isVisible());
    for (CMFCPropertyGridProperty *row : Rows())
        row->Enable(!on);
    m_grid->viewport()->update();
}

// ---- Loading ----------------------------------------------------------------------------------------

void CPlanPropertyDlg::LoadPlan()
{
    // Kind 1 starts a new manual plan, kinds 0 (shown read-only) and 2 (changed) load the stored
    // one, and any other kind keeps the empty plan made by the constructor.
    if (m_kind == 1) {
        m_plan->type = RT_PLAN;
        m_plan->manual = true;
        m_plan->repeat = false;
        // The id is made once per dialog, so a second OK after a failed save sends the plan under
        // the same id.
        m_plan->oid = MakeNewResourceID(RT_PLAN);
        InvokeTVKEvent2(&EVENT_GET_CURRENT_WALL, nullptr, &m_plan->wallid);
    } else if (m_kind == 0 || m_kind == 2) {
        std::shared_ptr<TVK_RESOURCE> detail;
        if (!FindLocalResourceDetailByID(RT_PLAN, m_planId, detail) || !detail) {
            if (tell)
                tell(Text(L"IDS_ERROR_GETPLANDETAILINFO", L"The plan could not be found."),
                     Text(L"IDS_STR_INFORMATION", L"Information"));
            return;
        }
        // The dialog works on a clone, because AddTime, DeleteTime and BuildPlan change m_plan
        // before the master has accepted anything. If the clone is not a plan, the constructor's
        // empty one stays.
        pluginkit::CPlanFactory factory;
        if (auto copy = std::dynamic_pointer_cast<PLAN_RESOURCE>(factory.CloneResource(detail.get())))
            m_plan = copy;
    } else {
        return;
    }
    m_name->setText(QString::fromStdWString(m_plan->name).left(kNameChars));
    pluginkit::CVPluginResourceMgrBase groups(std::make_unique<pluginkit::CPlanFactory>());
    std::shared_ptr<TVK_RESOURCE> group;
    groups.FindResource(m_groupId, group); // the root, or the store's record of plans
    if (!group)
        groups.FindResourceOrGroup(m_groupId, group);
    if (group)
        m_group->setText(QString::fromStdWString(group->name).left(kNameChars));
    // A negative order is shown as an empty field. With order -1 the field stays empty, BuildPlan
    // skips it, and -1 is saved again unless the user types a number.
    if (m_plan->order >= 0)
        m_number->setText(QString::number(m_plan->order));
}

void CPlanPropertyDlg::FillWalls()
{
    // The combo and m_wallMap are filled in step, one entry in each per wall, because SelectedWall
    // uses the combo's index directly in m_wallMap. A null record is therefore skipped in both.
    m_wallMap.clear();
    m_walls->clear();
    // Shown in words; the entry stands for the built-in id "AnyWall".
    m_walls->addItem(QString::fromStdWString(Text(L"IDS_STR_ANY_WALL", L"Any wall")));
    m_wallMap.push_back(std::make_shared<TVK_RESOURCE>(kAnyWall, RT_WALL, kAnyWall, 0u));
    // The list opens on the entry for any wall, which has no device to ask for optics modes;
    // SelectWall enables the button once a suitable wall is chosen.
    m_buttons[kBtnOptics]->setEnabled(false);
    for (const auto &w : StoreOf(RT_WALL, tell)) {
        if (!w)
            continue;
        m_walls->addItem(QString::fromStdWString(w->name));
        m_wallMap.push_back(w);
    }
    m_walls->setCurrentIndex(0); // every plan opens on "AnyWall"
}

void CPlanPropertyDlg::FillTimeList()
{
    if (m_plan->manual || m_plan->repeat)
        return;
    for (const std::wstring &text : m_plan->list) {
        // The first empty text ends the list, whereas a text that does not parse is only passed
        // over and the ones after it are still shown.
        if (text.empty())
            break;
        SYSTEMTIME utc;
        if (!ParseTimeText(text, utc))
            continue;
        // Each time goes in at the top, so a plan list of A, B, C is shown as C, B, A. Row numbers
        // therefore do not match positions in m_plan->list.
        if (const auto local = UtcToLocal(utc))
            m_timeList->InsertItem(0, FormatDateTime(*local).c_str());
    }
}

void CPlanPropertyDlg::FillRows()
{
    PlanResourceMap map;
    CollectPlanResources(*m_plan, map);
    for (const PLAN_EVENT &step : m_plan->sequence) {
        // A step of kind None or of an unknown code gets no row. As BuildPlan rebuilds the
        // sequence from the rows, such a step is not part of what is saved.
        if (PlanStepTypeText(step).empty())
            continue;
        // An optics row shows the stored optics type and not the name of its wall; the wall's id
        // is kept in the row's target.
        std::wstring value = step.action == kStepOpticsMode ? step.opticsType : PlanStepTargetText(step, map);
        RowTarget target;
        if (step.action != kStepDelay) {
            target.id = step.targetId;
            // Not in the store (deleted since): shown as deleted, its id
            // saved back as it is unless the row is changed or removed.
            if (value.empty())
                value = PlanStepTargetOrMissingText(step, map);
        }
        if (value.empty())
            continue;
        // Remembers the text exactly as the row shows it. BuildPlan compares the row's value with
        // it to tell whether the user changed the row.
        target.shown = value;
        AddRow(step.action, value, target, false);
    }
    for (CMFCPropertyGridProperty *row : Rows())
        row->Enable(m_kind != 0);
}

// ---- Rows -------------------------------------------------------------------------------------------

std::vector<CMFCPropertyGridProperty *> CPlanPropertyDlg::Rows() const
{
    // Returns a separate vector in the grid's order. Callers can delete rows while they go through
    // it, as RemoveOpticsRows does, and BuildPlan takes the order of the steps from it.
    std::vector<CMFCPropertyGridProperty *> rows;
    for (int i = 0; i < m_grid->GetPropertyCount(); ++i)
        rows.push_back(m_grid->GetProperty(i));
    return rows;
}

std::wstring CPlanPropertyDlg::RowValue(const CMFCPropertyGridProperty *row)
{
    return row ? row->GetValue().toString().toStdWString() : std::wstring();
}

int CPlanPropertyDlg::RowKind(const CMFCPropertyGridProperty *row)
{
    // The kind is the number AddRow stored as the row's data; no row gives 0, which is kStepNone.
    return row ? static_cast<int>(row->GetData()) : 0;
}

std::shared_ptr<TVK_RESOURCE> CPlanPropertyDlg::SelectedWall() const
{
    const int i = m_walls->currentIndex();
    // Gives null when the index lies outside the map, for example -1 for a combo without a
    // selection, so callers check the result.
    return i >= 0 && i < static_cast<int>(m_wallMap.size()) ? m_wallMap[static_cast<std::size_t>(i)] : nullptr;
}

void CPlanPropertyDlg::SetRowChoices(CMFCPropertyGridProperty *row, int kind)
{
    switch (kind) {
    case kStepPowerOn:
    case kStepPowerOff:
        for (const auto &w : StoreOf(RT_WALL, tell))
            if (w)
                row->AddOption(w->name.c_str());
        break;
    case kStepDelay:
        for (const DelayPreset &p : kDelayPresets)
            row->AddOption(p.text);
        break;
    case kStepApplyMode: {
        const auto wall = SelectedWall();
        const std::wstring wallId = wall ? wall->oid : std::wstring();
        for (const auto &m : StoreOf(RT_MODE, tell)) {
            // The store's list is filtered: records of another type and the modes ISTVKDefault
            // recognises are not offered.
            if (!m || m->type != RT_MODE || ISTVKDefault(m->oid))
                continue;
            // The cache may hold a mode as its listing (no wall id) until
            // its detail was read: read it, so that a mode stored before
            // this client started is offered as a new one is.
            std::shared_ptr<TVK_RESOURCE> detail = m;
            if (!dynamic_cast<const MODE_RESOURCE *>(detail.get()) &&
                (!FindLocalResourceDetailByID(RT_MODE, m->oid, detail) || !detail))
                detail = m;
            const auto *mode = dynamic_cast<const MODE_RESOURCE *>(detail.get());
            // With any wall selected all remaining modes are offered, even one whose detail could
            // not be read. With a certain wall, a mode needs its detail and a matching wall id:
            // for wall W1, a mode of W2 or one without detail is left out.
            if (wallId == kAnyWall || (mode && mode->wallid == wallId))
                row->AddOption(m->name.c_str());
        }
        break;
    }
    // The names come from a request on the worker, so this row starts without choices and gets
    // them when the answer arrives.
    case kStepOpticsMode: AskOpticsNames(row); break;
    default: break;
    }
}

bool CPlanPropertyDlg::AddRow(int kind, const std::wstring &value, const RowTarget &target, bool select)
{
    // Accepts the codes 1 (power on) to 5 (optics mode); 0 or 6 adds nothing and returns false.
    if (kind < kStepPowerOn || kind > kStepOpticsMode)
        return false;
    // PlanStepTypeText takes a whole step, so an otherwise unused one carries the kind to get the
    // row's title.
    PLAN_EVENT probe;
    probe.action = kind;
    auto *row = new CMFCPropertyGridPropertyEx(PlanStepTypeText(probe), QVariant(QString::fromStdWString(value)), L"",
                                               static_cast<std::uintptr_t>(kind));
    SetRowChoices(row, kind);
    // The delays are offered from the shortest to the longest.
    if (kind == kStepDelay)
        row->SetOptionsSorted(false);
    // Only a delay may be typed freely, since ParseDelayText checks it on saving. The other kinds
    // are resolved by name or number and are picked from the choices.
    row->AllowEdit(kind == kStepDelay);
    // Every row needs its entry here: the optics answer ignores a row that is not in the map, and
    // BuildPlan reads the target from it.
    m_targets[row] = target;
    m_grid->AddProperty(row);
    if (select) {
        m_grid->SetCurSel(row);
        m_grid->VScrollEnd();
    }
    return true;
}

// A row added by hand starts with no text and no target id, so BuildPlan has to find the target
// from what the user chooses.
bool CPlanPropertyDlg::AddOperation(int kind) { return AddRow(kind, L"", RowTarget{}, true); }

void CPlanPropertyDlg::AskOpticsNames(CMFCPropertyGridProperty *row)
{
    const auto wall = SelectedWall();
    if (!wall)
        return;
    std::shared_ptr<TVK_RESOURCE> detail;
    FindLocalResourceDetailByID(RT_WALL, wall->oid, detail);
    const auto *w = dynamic_cast<const WALL_RESOURCE *>(detail.get());
    // Without a wall record, or with an empty lsp list, there is no device id to ask with, and the
    // row keeps the choices it has.
    if (!w || w->lsp.empty())
        return;
    // The ids are copied and captured by value, because the request runs on the worker and must
    // not read the dialog's members there.
    const std::wstring wallId = w->oid, deviceId = w->lsp.front().oid;
    const unsigned generation = m_wallGeneration;
    QPointer<CPlanPropertyDlg> self(this);
    m_worker->Post<std::shared_ptr<std::list<std::wstring>>>(
        [wallId, deviceId] {
            auto names = std::make_shared<std::list<std::wstring>>();
            std::wstring end;
            const std::uint8_t all = 0;
            GetWallOpticalModeName(wallId, deviceId, all, *names, end, kOpticsTimeoutMs);
            return names;
        },
        [this, row, generation](std::shared_ptr<std::list<std::wstring>> names) {
            // Counts each answer that arrives, including those dropped by the next check.
            ++m_opticsAnswers;
            // The row pointer serves only as a key until it is found in m_targets; a deleted row
            // is not touched, because its entry was erased along with it.
            if (generation != m_wallGeneration || !m_targets.count(row))
                return; // another wall was chosen, or the row is gone
            // The number in front is what OpticsStepOption later reads. A third name "Movie" is
            // offered as "3-Movie", and the text before the first '-' turns it into
            // "OpticsMode.Custom3". The order of the answer therefore matters and must not be
            // sorted here.
            int n = 0;
            for (const std::wstring &name : *names)
                row->AddOption((std::to_wstring(++n) + L"-" + name).c_str());
        });
}

void CPlanPropertyDlg::RemoveOpticsRows()
{
    for (CMFCPropertyGridProperty *row : Rows())
        if (RowKind(row) == kStepOpticsMode) {
            // The entry goes together with the row, or a late optics answer would still find the
            // pointer in the map and use a deleted row.
            m_targets.erase(row);
            m_grid->DeleteProperty(row);
        }
}

void CPlanPropertyDlg::MoveUp()
{
    // Without a current row nothing happens. Targets are keyed by the row's pointer and not by its
    // position, so a move needs no change in m_targets.
    if (CMFCPropertyGridProperty *row = m_grid->GetCurSel())
        m_grid->MoveUp(row);
}

void CPlanPropertyDlg::MoveDown()
{
    if (CMFCPropertyGridProperty *row = m_grid->GetCurSel())
        m_grid->MoveDown(row);
}

void CPlanPropertyDlg::RemoveOperation()
{
    if (CMFCPropertyGridProperty *row = m_grid->GetCurSel()) {
        m_targets.erase(row);
        m_grid->DeleteProperty(row);
    }
}

void CPlanPropertyDlg::SelectWall(int index)
{
    // The combo already has this index after a user's choice; setting it makes a call from code
    // work too, since SelectedWall reads the combo.
    m_walls->setCurrentIndex(index);
    ++m_wallGeneration; // answers for the wall chosen before are dropped
    const auto wall = SelectedWall();
    std::shared_ptr<TVK_RESOURCE> detail;
    // The entry for any wall is not looked up. Its detail stays null, and the branch below removes
    // the optics rows.
    if (wall && wall->oid != kAnyWall)
        FindLocalResourceDetailByID(RT_WALL, wall->oid, detail);
    const auto *w = dynamic_cast<const WALL_RESOURCE *>(detail.get());
    if (!w) {
        RemoveOpticsRows();
        return;
    }
    if (w->lsp.empty()) {
        m_buttons[kBtnOptics]->setEnabled(false);
        RemoveOpticsRows();
        return;
    }
    m_buttons[kBtnOptics]->setEnabled(!m_readOnly);
    // When a stored plan is changed, its optics rows stay through the change of wall and ask for
    // the names of the newly chosen one.
    if (m_kind == 2)
        for (CMFCPropertyGridProperty *row : Rows())
            if (RowKind(row) == kStepOpticsMode)
                AskOpticsNames(row);
}

// ---- Schedule ---------------------------------------------------------------------------------------

SYSTEMTIME CPlanPropertyDlg::PickerDate() const { return FromQt(m_date->dateTime()); }

SYSTEMTIME CPlanPropertyDlg::PickerTime() const { return FromQt(m_time->dateTime()); }

void CPlanPropertyDlg::SetPickers(const SYSTEMTIME &local)
{
    // Both controls get the full date and time, but the date is later meant to be read from the
    // first and the clock from the second, as AddTime does.
    m_date->setDateTime(ToQt(local));
    m_time->setDateTime(ToQt(local));
}

void CPlanPropertyDlg::ApplyExecuteType(int type)
{
    m_type->setCurrentIndex(type);
    const bool automatic = type == kExecuteAutomatic, weekly = type == kExecuteWeekly;
    m_date->setVisible(automatic);
    m_dateLabel->setVisible(automatic);
    // A weekly plan needs a time of day but no date, so only the time picker stays visible for it.
    m_time->setVisible(automatic || weekly);
    m_timeLabel->setVisible(automatic || weekly);
    m_timeList->setVisible(automatic);
    m_buttons[kBtnAddTime]->setVisible(automatic);
    m_buttons[kBtnDelTime]->setVisible(automatic);
    m_buttons[kBtnOptics]->setVisible(automatic);
    for (QCheckBox *box : m_weekdays) {
        box->setVisible(weekly);
        box->setEnabled(weekly && !m_readOnly);
    }
    if (!automatic)
        RemoveOpticsRows(); // optics steps exist only in automatic plans
    // Automatic plans use the full 570 pixels with OK and Cancel at 500. The other types lose the
    // band of 110, which gives a height of 460 and the buttons at 390. Both values must shrink by
    // the same amount, or the buttons would leave the visible area.
    resize(width(), automatic ? m_fullHeight : m_fullHeight - kCutHeight);
    const int okRow = automatic ? kOkRowFull : kOkRowFull - kCutHeight;
    m_buttons[kBtnOk]->move(m_buttons[kBtnOk]->x(), okRow);
    m_buttons[kBtnCancel]->move(m_buttons[kBtnCancel]->x(), okRow);
}

void CPlanPropertyDlg::AddTime()
{
    if (m_type->currentIndex() != kExecuteAutomatic)
        return;
    const std::wstring utc = StoredScheduleText(PickerDate(), PickerTime(), false);
    // When AddRunTime refuses the text, no row is added either, so the list on screen does not
    // show a time the plan does not hold.
    if (!AddRunTime(m_plan->list, utc))
        return;
    // The plan keeps the stored text while the list shows local time, put together from the date
    // of one picker and the clock of the other.
    SYSTEMTIME local = PickerDate();
    local.wHour = PickerTime().wHour;
    local.wMinute = PickerTime().wMinute;
    local.wSecond = PickerTime().wSecond;
    m_timeList->InsertItem(0, FormatDateTime(local).c_str());
}

void CPlanPropertyDlg::DeleteTime()
{
    const QModelIndex marked = m_timeList->currentIndex();
    // Qt can keep a current index on a row that is no longer selected, so both are checked before
    // anything is deleted.
    if (!marked.isValid() || !m_timeList->selectionModel()->isSelected(marked))
        return; // no marked row: nothing changes
    const int row = marked.row();
    SYSTEMTIME local;
    // The row's number cannot be used for m_plan->list, because the rows stand in reverse order
    // and unreadable texts have no row. The shown local time is converted back to UTC, and the
    // entry is removed by that text.
    if (ParseTimeText(m_timeList->GetItemText(row, 0), local))
        if (const auto utc = LocalToUtc(local))
            RemoveRunTime(m_plan->list, FormatDateTime(*utc));
    m_timeList->DeleteItem(row);
}

// ---- Saving -----------------------------------------------------------------------------------------

bool CPlanPropertyDlg::BuildPlan(std::wstring &refusalKey)
{
    // Trimmed before the check, so a name made of blanks counts as empty. On refusal the focus
    // goes to the name field, and refusalKey tells OnOK which text to show.
    const std::wstring name = m_name->text().trimmed().toStdWString();
    if (name.empty() || name.size() > static_cast<std::size_t>(kMaxSavedNameChars)) {
        refusalKey = L"IDS_ERROR_PLANNAMEEMPTY";
        m_name->setFocus();
        return false;
    }
    m_plan->name = name;
    // Only a new plan gets the logged-in user; a changed plan keeps the user it was loaded with.
    if (m_kind == 1)
        m_plan->user = m_loginUserId;
    switch (m_type->currentIndex()) {
    case kExecuteWeekly:
        m_plan->week.clear();
        for (std::size_t i = 0; i < kWeekdays.size(); ++i)
            if (m_weekdays[i]->isChecked())
                m_plan->week.insert(kWeekdays[i].bit);
        // A weekly plan without a single checked day would have no day to run on, so it is
        // refused.
        if (m_plan->week.empty()) {
            refusalKey = L"IDS_ERROR_WEEKEMPTY";
            return false;
        }
        m_plan->list.clear();
        m_plan->manual = false;
        m_plan->repeat = true;
        m_plan->schedule = StoredScheduleText(PickerDate(), PickerTime(), true);
        break;
    case kExecuteAutomatic: {
        const std::wstring utc = StoredScheduleText(PickerDate(), PickerTime(), false);
        // Example: with run times 10:00 and 12:00 in the list and the pickers at 12:00 of the same
        // day, 12:00 becomes the schedule and the list is saved with 10:00 alone.
        RemoveRunTime(m_plan->list, utc); // the scheduled time is not repeated in the list
        m_plan->manual = false;
        m_plan->repeat = false;
        m_plan->schedule = utc;
        m_plan->week.clear();
        break;
    }
    // Covers the manual type and also a combo without a selection. Schedule, run times and
    // weekdays are cleared so that nothing of an earlier type is saved with a manual plan.
    default:
        m_plan->manual = true;
        m_plan->repeat = false;
        m_plan->week.clear();
        m_plan->schedule.clear();
        m_plan->list.clear();
        break;
    }
    if (!m_number->text().isEmpty())
        m_plan->order = m_number->text().toInt();
    // The steps are rebuilt from the rows on each OK, so a second try after a refusal does not
    // append them twice.
    m_plan->sequence.clear();
    const auto wall = SelectedWall();
    for (CMFCPropertyGridProperty *row : Rows()) {
        const int kind = RowKind(row);
        const std::wstring value = RowValue(row);
        const RowTarget &target = m_targets[row];
        // An untouched row keeps its stored id instead of being looked up by name. With two walls
        // both named "Hall", a step for the second would otherwise be saved for the first one
        // found. It also keeps the id of a target shown as deleted, whose text matches no stored
        // name.
        const bool unchanged = !target.id.empty() && value == target.shown;
        PLAN_EVENT step;
        step.action = kind;
        switch (kind) {
        case kStepPowerOn:
        case kStepPowerOff: step.targetId = unchanged ? target.id : IdByName(RT_WALL, value); break;
        case kStepApplyMode: step.targetId = unchanged ? target.id : IdByName(RT_MODE, value); break;
        case kStepOpticsMode:
            // A new or changed optics row belongs to the wall selected now. With any wall selected
            // the id stays empty, and the check after the switch drops the step.
            step.targetId = unchanged ? target.id : (wall && wall->oid != kAnyWall ? wall->oid : std::wstring());
            step.opticsType = value;
            break;
        case kStepDelay: {
            const DelayParse delay = ParseDelayText(value);
            // One delay that cannot be parsed refuses the whole plan, so OnOK shows the reason and
            // nothing is sent.
            if (!delay.ok) {
                refusalKey = delay.errorKey;
                return false;
            }
            step.milliseconds = delay.milliseconds;
            break;
        }
        default: continue;
        }
        if (kind != kStepDelay && step.targetId.empty())
            continue; // a name the store does not know gives no step
        m_plan->sequence.push_back(step);
    }
    return true;
}

void CPlanPropertyDlg::OnOK()
{
    std::wstring refusal;
    if (!BuildPlan(refusal)) {
        // The key is also passed as the fallback, so the message is not blank when the language
        // file lacks the text.
        if (tell)
            tell(Text(refusal.c_str(), refusal.c_str()), Text(L"IDS_STR_INFORMATION", L"Information"));
        return;
    }
    SendPlan();
}

void CPlanPropertyDlg::SendPlan()
{
    // Only a new or changed plan is sent; for the other kinds OK just closes the dialog.
    if (m_kind != 1 && m_kind != 2) {
        accept();
        return;
    }
    struct Outcome {
        std::uint64_t code = 0;
        std::list<RESOURCE_ERROR_INFO> errors;
    };
    // The worker gets its own copy, since m_plan belongs to the GUI thread and can still change
    // while the request runs.
    auto copy = std::make_shared<PLAN_RESOURCE>(*m_plan);
    const int kind = m_kind;
    const std::wstring groupId = m_groupId;
    m_buttons[kBtnOk]->setEnabled(false); // one request at a time
    // Qt stacks override cursors, so this one needs its own restore: the answer does it, or the
    // last branch when the post is refused.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const bool posted = m_worker->Post<std::shared_ptr<Outcome>>(
        [copy, kind, groupId] {
            auto o = std::make_shared<Outcome>();
            const TVK_RES_TYPE type = RT_PLAN;
            const TVK_RESOURCE_LIST list{copy};
            std::wstring end;
            // Only adding needs the group; a changed plan is found by the id it carries.
            o->code = kind == 1 ? AddResourceSTL_s(&type, groupId, list, end, kSaveTimeoutMs)
                                : ModifyResourceSTLEx(&type, list, end, kSaveTimeoutMs);
            // Details are asked for on the worker too, so this second request does not block the
            // window. It is made only if the save failed and the master returned a text to ask
            // with.
            if (static_cast<std::uint32_t>(o->code) != 0 && !end.empty())
                GetResourceErrorInfoSTL(end, o->errors, kSaveTimeoutMs, nullptr);
            return o;
        },
        [this](std::shared_ptr<Outcome> o) {
            QGuiApplication::restoreOverrideCursor();
            m_buttons[kBtnOk]->setEnabled(!m_readOnly);
            const bool ok = static_cast<std::uint32_t>(o->code) == 0;
            if (!ok && showResourceFailure)
                showResourceFailure(o->code, o->errors);
            // The signal is sent for success and failure alike, and before accept closes the
            // dialog. After a failure the dialog stays open with its contents, and OK can be
            // clicked again.
            emit SaveDone(ok);
            if (ok)
                accept();
        });
    // A refused post brings no answer, so the cursor and the OK button are put back here.
    if (!posted) {
        QGuiApplication::restoreOverrideCursor();
        m_buttons[kBtnOk]->setEnabled(!m_readOnly);
    }
}

bool CPlanPropertyDlg::Busy() const { return m_worker->Busy(); }

// ---- Copying the id ---------------------------------------------------------------------------------

void CPlanPropertyDlg::CopyPlanIdAt(QPoint dialogPoint, bool withName)
{
    // The name label is a child of the client area and not of the dialog itself, so the point is
    // taken through global coordinates before it is compared with the label's rectangle.
    const QPoint global = mapToGlobal(dialogPoint);
    if (m_nameLabel->rect().contains(m_nameLabel->mapFromGlobal(global)))
        CopyResToClipboard(this, m_plan.get(), withName);
    else
        CopyStrToClipboard(this, L"");
}

void CPlanPropertyDlg::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The left button copies without the name, the right button with it.
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)
        CopyPlanIdAt(event->position().toPoint(), event->button() == Qt::RightButton);
    CSUIDialog::mouseDoubleClickEvent(event);
}

void OpenPlanEditor(int kind, const std::wstring &groupId, const std::wstring &planId, QWidget *parent)
{
    CPlanPropertyDlg dialog(kind, groupId, planId, parent);
    // Made read-only after construction, because SetReadOnly works on the buttons and rows that
    // exist by then. The dialog lives on the stack and exec returns when it is closed, so its
    // destructor stops the worker before this function returns.
    if (kind == 0)
        dialog.SetReadOnly(true);
    dialog.exec();
}

} // namespace planplugin
