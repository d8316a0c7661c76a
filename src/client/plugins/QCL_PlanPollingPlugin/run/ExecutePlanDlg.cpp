// The plan run dialog (see ExecutePlanDlg.h).
#include "run/ExecutePlanDlg.h"
#include "common/PlanFunctions.h"
#include "common/PlanPlugin.h"
#include "run/ExecuteLogDlg.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_PlexaExplorerHelper/KeyState.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/Transport.h>
#include <QCL_PlexaProtocolHelper/WindowApi.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/Format.h>
#include <QCL_SoftwareUI/SUIBox.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIEdit.h>
#include <QCL_SoftwareUI/SUIInputs.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_SoftwareUI/SUIStatic.h>
#include <QCL_SoftwareUI/Types.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/TVKHelper.h>

#include <QApplication>
#include <QCoreApplication>
#include <QRadioButton>
#include <QRegularExpressionValidator>

#include <algorithm>
#include <chrono>
#include <set>

namespace planplugin {

namespace {

// Halt sends one cancel at once; this is the time between the repeats that follow while the step
// is still running.
constexpr int kCancelRepeatMs = 100;
const std::wstring kResultLanguage = L"CHS";

// The wait cursor while a step runs by hand.
class WaitCursor {
public:
    // Qt keeps override cursors on a stack, so each one set needs exactly one restore. The
    // destructor gives it on any way out of the step, and a copy of this object would restore
    // twice.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// How long a failed step's details are waited for on the worker.
constexpr unsigned kRunDetailsTimeoutMs = 3000;

// The first failure under a mode's result that says why: not the master's
// "some items failed, the lines below say why" (status 1), which names no
// reason of its own. Walked in the order the result window shows the lines.
bool FirstReason(const std::list<OPERATION_ERROR_INFO> &steps, PLAN_STEP_ERROR &why);
// Only the low 32 bits decide: 0 is success and 1 the bare hint at the lines below, whatever the
// high half holds. The whole 64-bit status is kept, since the failure list shows both halves. On
// false, `why` is untouched.
bool TakeReason(std::uint64_t status, const std::wstring &words, PLAN_STEP_ERROR &why)
{
    const std::uint32_t low = static_cast<std::uint32_t>(status);
    if (low == 0 || low == 1)
        return false;
    why.reason = status;
    why.reasonWords = words;
    return true;
}
// Depth first: a window's own status is tried before the steps under it, and the search ends at
// the first hit.
bool FirstReason(const std::list<WndOpResultTree> &windows, PLAN_STEP_ERROR &why)
{
    for (const WndOpResultTree &w : windows)
        if (TakeReason(w.status, L"", why) || FirstReason(w.statustree, why))
            return true;
    return false;
}
bool FirstReason(const std::list<OPERATION_ERROR_INFO> &steps, PLAN_STEP_ERROR &why)
{
    for (const OPERATION_ERROR_INFO &s : steps)
        if (TakeReason(s.status, s.reason, why) || FirstReason(s.subroutine, why))
            return true;
    return false;
}
// Within a mode the order is its own status, the open and close steps, the status tree, and then
// the submodes in the same order.
bool FirstReason(const std::list<MODE_ERROR_INFO> &modes, PLAN_STEP_ERROR &why)
{
    for (const MODE_ERROR_INFO &m : modes) {
        if (TakeReason(m.status, L"", why) || FirstReason(m.open, why) || FirstReason(m.close, why) ||
            FirstReason(m.statustree, why))
            return true;
        for (const SUBMODE_ERROR_INFO &sub : m.SubMode)
            if (TakeReason(sub.status, L"", why) || FirstReason(sub.open, why) || FirstReason(sub.close, why) ||
                FirstReason(sub.statustree, why))
                return true;
    }
    return false;
}

// Arming the next step is posted rather than called, so each step starts from the event loop. A
// long or endless run therefore doesn't nest calls, and clicks on Pause or Stop get their turn
// between steps.
class ArmEvent : public ui::WindowMessageEvent {
public:
    ArmEvent() : ui::WindowMessageEvent(CDlgExecutePlan::kArmMessage, 0, 0) {}
};

} // namespace

// The worker resets both ids, and the library writes them during a step, while the GUI thread
// reads them here. Returns 0 as long as neither is written, and callers then send no cancel.
unsigned CDlgExecutePlan::RunState::RequestId()
{
    const int apply = std::atomic_ref<int>(applyRequestId).load();
    return apply ? static_cast<unsigned>(apply) : std::atomic_ref<unsigned>(powerRequestId).load();
}

namespace {
// The run dialogs alive now, so the plug-in's stop can end their runs. GUI thread only.
std::set<CDlgExecutePlan *> &OpenRunDialogs()
{
    static std::set<CDlgExecutePlan *> open;
    return open;
}
constexpr std::chrono::milliseconds kStopBound{3000};
} // namespace

// A null plan is accepted: the dialog opens with an empty name and no lines, and Execute stays
// disabled.
CDlgExecutePlan::CDlgExecutePlan(std::shared_ptr<PLAN_RESOURCE> plan, std::int32_t keyCode, QWidget *parent)
    : CSUIDialog(parent, ui::WS_CAPTION | ui::WS_SYSMENU | ui::WS_THICKFRAME | ui::WS_MAXIMIZEBOX),
      m_plan(std::move(plan)), m_keyCode(keyCode),
      m_worker(std::make_unique<pluginkit::RequestWorker>(this, L"plan run"))
{
    OpenRunDialogs().insert(this);
    tell = [this](const std::wstring &text) {
        const std::wstring caption = Text(L"IDS_STR_INFORMATION", L"Information");
        CSUIMsgBox(this, text.c_str(), caption.c_str(), 0);
    };
    showLog = [this](const std::vector<PLAN_STEP_ERROR> &errors) {
        CExecuteLogDlg log(errors, this);
        log.exec();
    };
    runByHand = [this](const PLAN_EVENT &step, const std::wstring &deviceId) {
        return RunStepByHand(step, deviceId, this);
    };
    showFailure = [](const StepOutcome &o) {
        const std::list<LOCAL_APP_ERROR_INFO> apps = pluginkit::ToErrorInfo(o.localApps);
        ShowErrorModeSUIWnd(o.result, &o.details, nullptr, &apps, false, &kResultLanguage);
    };
    setWindowTitle(QString::fromStdWString(Text(L"IDD_DIALOG_EXECUTE_PLAN", L"执行预案")));
    resize(520, 460);
    QWidget *c = Client();
    m_nameLabel = new CSUIStatic(c);
    m_nameLabel->SetWindowText(Text(L"IDC_STATIC_EXECUTEPLAN_PLANNAME", L"预案名称"));
    m_nameLabel->setGeometry(12, 12, 80, 24);
    m_name = new CSUIEdit(c);
    m_name->setReadOnly(true);
    m_name->setGeometry(96, 12, 412, 24);
    m_name->setText(QString::fromStdWString(m_plan ? m_plan->name : std::wstring()));
    m_listFrame = new CSUIBox(c);
    m_listFrame->SetText(Text(L"IDC_STATIC_OPERATION_LIST", L"执行列表"));
    m_listFrame->setGeometry(12, 44, 496, 286);
    m_list = new CSUIListBox(c);
    m_list->setGeometry(20, 66, 480, 256);
    m_countMode = new QRadioButton(QString::fromStdWString(Text(L"IDC_CHECK_AUTO_PLAN", L"执行次数")), c);
    m_countMode->setGeometry(12, 338, 100, 24);
    m_countEdit = new CSUIEdit(c);
    // Accepts digits or nothing; the range is tested only in OnExecute, as the pattern allows an
    // empty text and numbers that are too large.
    m_countEdit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_countEdit));
    m_countEdit->setGeometry(116, 338, 100, 24);
    m_endlessMode = new QRadioButton(QString::fromStdWString(Text(L"IDC_CHECK_EXECUTE_FOREVER", L"永久执行")), c);
    m_endlessMode->setGeometry(228, 338, 100, 24);
    const struct {
        unsigned id;
        const wchar_t *key, *fallback;
        int x, y;
    } buttons[] = {{kExecute, L"IDC_EXECUTE", L"执行", 12, 380},      {kPause, L"IDC_PAUSE", L"暂停", 96, 380},
                   {kStop, L"IDC_STOP", L"停止", 180, 380},           {kPrevious, L"IDC_PREVIEW", L"上一个", 264, 380},
                   {kNext, L"IDC_NEXT", L"下一个", 348, 380},         {kClose, L"IDC_BUTTON_CLOSE", L"关闭", 432, 380}};
    for (const auto &b : buttons) {
        auto *button = new CSUIButton(c);
        button->setText(QString::fromStdWString(Text(b.key, b.fallback)));
        button->setGeometry(b.x, b.y, 76, 28);
        m_buttons[b.id] = button;
    }
    // The name label ends with the plain name text, also when it is empty.
    m_nameLabel->SetText(Text(L"IDC_STATIC_NAME"), 1, 0, 0);
    const std::pair<QWidget *, unsigned> ids[] = {{m_nameLabel, kNameLabel},    {m_name, kNameEdit},
                                                  {m_listFrame, kListFrame},    {m_list, kStepList},
                                                  {m_countMode, kCountRadio},   {m_endlessMode, kEndlessRadio},
                                                  {m_countEdit, kCountEdit}};
    for (const auto &[control, id] : ids)
        ui::SetCtrlId(control, static_cast<int>(id));
    // Only the kind of anchoring is set here; the margins are measured by __ES__RepositionControls
    // at the first layout.
    m_anchored = {{m_name, Anchor::Widen},
                  {m_listFrame, Anchor::Grow},
                  {m_list, Anchor::Grow},
                  {m_countMode, Anchor::BottomLeft},
                  {m_endlessMode, Anchor::BottomLeft},
                  {m_countEdit, Anchor::BottomLeft}};
    for (const auto &[id, button] : m_buttons) {
        ui::SetCtrlId(button, static_cast<int>(id));
        m_anchored.push_back({button, Anchor::BottomRight});
    }
    connect(m_buttons[kExecute], &QPushButton::clicked, this, &CDlgExecutePlan::OnExecute);
    connect(m_buttons[kPause], &QPushButton::clicked, this, &CDlgExecutePlan::OnPause);
    connect(m_buttons[kStop], &QPushButton::clicked, this, &CDlgExecutePlan::OnStop);
    connect(m_buttons[kPrevious], &QPushButton::clicked, this, &CDlgExecutePlan::OnPrevious);
    connect(m_buttons[kNext], &QPushButton::clicked, this, &CDlgExecutePlan::OnNext);
    connect(m_buttons[kClose], &QPushButton::clicked, this, &CDlgExecutePlan::reject);
    // Uses clicked, which setChecked doesn't emit, so UpdateModeControls can set both buttons
    // without coming back here.
    connect(m_countMode, &QRadioButton::clicked, this, [this] { SetEndless(false); });
    connect(m_endlessMode, &QRadioButton::clicked, this, [this] { SetEndless(true); });

    // The lines: each step with a kind and a target text; the LED device of
    // a wall whose first display unit's id begins with "led".
    PlanResourceMap resources;
    if (m_plan)
        CollectPlanResources(*m_plan, resources);
    for (const auto &[id, record] : resources) {
        // Names are kept for the failure list, which has only the step's target id to go by.
        m_targetNames[id] = record->name;
        if (const auto *wall = dynamic_cast<const WALL_RESOURCE *>(record.get()); wall && !wall->lsp.empty()) {
            const QString first = QString::fromStdWString(wall->lsp.front().oid);
            // Only the wall's first display unit counts and case is ignored, so "LED7" qualifies.
            // For other walls GetDeviceId returns an empty id.
            if (first.startsWith(QLatin1String("led"), Qt::CaseInsensitive))
                m_deviceIds[id] = wall->lsp.front().oid;
        }
    }
    if (m_plan)
        for (const PLAN_EVENT &step : m_plan->sequence) {
            // A step whose mode or wall was deleted stays, named as deleted:
            // the master's refusal of it is listed with the run's failures.
            const std::wstring type = PlanStepTypeText(step), target = PlanStepTargetOrMissingText(step, resources);
            // A step without a text is left out of the list and of m_steps alike. Row n of the
            // list must stay m_steps[n], because the run, the hand steps and the failure list
            // index one by the other.
            if (type.empty() || target.empty())
                continue;
            m_list->addItem(QString::fromStdWString(type + L"(" + target + L")"));
            m_steps.push_back(step);
        }
    m_stepTimer.setSingleShot(true);
    connect(&m_stepTimer, &QTimer::timeout, this, &CDlgExecutePlan::RunStep);
    m_cancelTimer.setInterval(kCancelRepeatMs);
    connect(&m_cancelTimer, &QTimer::timeout, this, [this] {
        // The id is written inside the library's call: cancel until the
        // stopped run's step is over (a new run may have begun meanwhile).
        if (!m_cancelRun || !m_cancelRun->stepRunning) {
            m_cancelTimer.stop();
            m_cancelRun.reset();
            return;
        }
        // An id of 0 means that no request is known yet; the next tick tries again.
        if (const unsigned id = m_cancelRun->RequestId())
            CancelTVKRequest(id);
    });
    ApplyCaption();
    // Reads the number of lines, so it has to come after the list is filled.
    UpdateModeControls();
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);
    connect(m_list, &QListWidget::currentRowChanged, this, [this] { UpdateStepButtons(); });
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { OnListDblClk(); });
}


// Ends the run and waits at most 3000 ms for the step on the worker. Returns false when it took
// longer, so the caller knows that code of the plug-in may still be running.
bool CDlgExecutePlan::StopForUnload()
{
    m_closing = true;
    Halt();
    // Halt may just have started this timer; the cancel below takes its place, as the GUI thread
    // is held by the join and no timer fires meanwhile.
    m_cancelTimer.stop();
    // One cancel more for a request whose id the library wrote meanwhile; the
    // join below is bounded either way and logs an overrun.
    if (m_run && m_run->stepRunning)
        if (const unsigned id = m_run->RequestId())
            CancelTVKRequest(id);
    const bool joined = m_worker->Stop(kStopBound);
    if (!joined)
        LogHelper::GetInstance()->Warn(L"CDlgExecutePlan", __LINE__,
                                       L"plan '{}': the running step outlived the plug-in's stop",
                                       m_plan ? m_plan->oid : std::wstring());
    // Calls the base class directly: this class's reject would halt again and restart the cancel
    // timer for a step that is still running.
    if (isVisible())
        CSUIDialog::reject();
    return joined;
}

bool StopOpenRunDialogs()
{
    bool joined = true;
    const std::set<CDlgExecutePlan *> open = OpenRunDialogs(); // a copy: closing may destroy one
    // The pointer is only looked up in the live set and not followed until found, since closing
    // one dialog may have destroyed another from the copy. StopForUnload stands before `joined` so
    // that an earlier overrun doesn't skip it.
    for (CDlgExecutePlan *d : open)
        if (OpenRunDialogs().count(d))
            joined = d->StopForUnload() && joined;
    return joined;
}

// Leaves the live set first, then halts, so that a running request is cancelled before the worker
// is stopped. The worker must be stopped while the members still exist, because a step's answer
// uses them.
CDlgExecutePlan::~CDlgExecutePlan()
{
    OpenRunDialogs().erase(this);
    m_closing = true;
    Halt();
    m_worker->Stop();
}

// The first layout measures each control's distance to the right and bottom edges, later ones
// apply it. The name field at 96 with width 412 in a client 520 wide has a margin of 12, so a
// client 600 wide makes it 492.
void CDlgExecutePlan::__ES__RepositionControls(bool init)
{
    // At the first layout the client area is not laid out yet: the dialog's
    // size is still the client size its controls were placed in.
    const QSize client = init ? size() : Client()->size();
    const int w = client.width(), h = client.height();
    if (init || !m_laidOut) {
        for (Anchored &a : m_anchored) {
            const QRect g = a.control->geometry();
            // QRect::right() is the last pixel inside, one less than left plus width; the + 1
            // makes up for it.
            a.right = w - (g.right() + 1);
            a.bottom = h - (g.bottom() + 1);
        }
        m_laidOut = true;
        if (init)
            return;
    }
    for (const Anchored &a : m_anchored) {
        const QRect g = a.control->geometry();
        switch (a.anchor) {
        case Anchor::Widen:
            // A client narrower than the margins would give a negative width, hence the floor of
            // 0.
            a.control->setGeometry(g.left(), g.top(), std::max(w - a.right - g.left(), 0), g.height());
            break;
        case Anchor::Grow:
            a.control->setGeometry(g.left(), g.top(), std::max(w - a.right - g.left(), 0),
                                   std::max(h - a.bottom - g.top(), 0));
            break;
        case Anchor::BottomLeft:
            a.control->move(g.left(), h - a.bottom - g.height());
            break;
        case Anchor::BottomRight:
            a.control->move(w - a.right - g.width(), h - a.bottom - g.height());
            break;
        }
    }
    CSUIDialog::__ES__RepositionControls(init);
}

CSUIButton *CDlgExecutePlan::Button(unsigned id) const
{
    const auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

std::wstring CDlgExecutePlan::GetDeviceId(const std::wstring &wallId) const
{
    const auto it = m_deviceIds.find(wallId);
    return it == m_deviceIds.end() ? std::wstring() : it->second;
}

// Wall name and key text are each optional. With neither the caption set in the constructor stays,
// and so it does when a wall id is given but the wall isn't found, even if there is a key.
void CDlgExecutePlan::ApplyCaption()
{
    if (!m_plan)
        return;
    const std::wstring key = HotKeyTextOf(m_keyCode);
    if (m_plan->wallid.empty()) {
        if (!key.empty())
            setWindowTitle(QString::fromStdWString(
                ui::FormatLangText(Text(L"IDS_STR_CURRENTPLANHOTKEY", L"执行预案 (%s)"), {key})));
        return;
    }
    std::shared_ptr<TVK_RESOURCE> wall;
    if (!FindLocalResourceByID(RT_WALL, m_plan->wallid, wall) || !wall)
        return; // a wall not in the cache leaves the caption
    const std::wstring caption =
        key.empty() ? ui::FormatLangText(Text(L"IDS_STR_PLANEXECUTE", L"执行预案 - %s"), {wall->name})
                    : ui::FormatLangText(Text(L"IDS_STR_PLANEXECUTEQITHHOTKEY", L"执行预案 - %s (%s)"),
                                         {wall->name, key});
    setWindowTitle(QString::fromStdWString(caption));
}

bool CDlgExecutePlan::Idle() const
{
    // m_stopped alone is not enough: after a Pause or Stop the cancelled step may still be running
    // on the worker, or its answer may be on the way.
    return m_stopped && !m_stepTimer.isActive() && !m_worker->Busy() && !(m_run && m_run->stepRunning);
}

void CDlgExecutePlan::ShowCount() { m_countEdit->setText(QString::number(m_count)); }

void CDlgExecutePlan::UpdateModeControls()
{
    m_countMode->setChecked(!m_endless);
    m_endlessMode->setChecked(m_endless);
    const bool lines = m_list->count() > 0;
    m_buttons[kPause]->setEnabled(false);
    m_buttons[kStop]->setEnabled(false);
    m_buttons[kExecute]->setEnabled(lines);
    m_countEdit->setEnabled(lines && !m_endless);
    m_buttons[kPrevious]->setEnabled(false);
    m_buttons[kNext]->setEnabled(lines);
    // An endless run counts finished passes up from 0; a counted one starts at 1 and counts the
    // remaining passes down.
    m_count = m_endless ? 0 : 1;
    ShowCount();
}

void CDlgExecutePlan::SetEndless(bool endless)
{
    // Changing the mode resets the count, which must not happen to a run in progress.
    if (!m_stopped)
        return;
    m_endless = endless;
    UpdateModeControls();
}

// Starting turns Previous and Next off, but stopping leaves them alone, as the caller knows which
// line they should fit. Pause doesn't come through here, so count and mode stay locked until Stop
// or the end of the last pass.
void CDlgExecutePlan::SetRunning(bool running)
{
    const bool lines = m_list->count() > 0;
    m_buttons[kExecute]->setEnabled(!running && lines);
    m_buttons[kPause]->setEnabled(running);
    m_buttons[kStop]->setEnabled(running);
    m_countEdit->setEnabled(!running && !m_endless && lines);
    m_countMode->setEnabled(!running);
    m_endlessMode->setEnabled(!running);
    if (running) {
        m_buttons[kPrevious]->setEnabled(false);
        m_buttons[kNext]->setEnabled(false);
    }
}

void CDlgExecutePlan::SelectLine(int line)
{
    // A move made here is not the operator's: the step buttons keep
    // describing the line just run.
    m_movingSelection = true;
    // currentRowChanged is emitted inside this call, so having the flag set just around it is
    // enough.
    m_list->setCurrentRow(line);
    m_movingSelection = false;
}

void CDlgExecutePlan::EnableStepButtonsFor(int line)
{
    // With three lines, row 0 allows only Next, row 1 both and row 2 only Previous. Row -1, no
    // selection, allows neither.
    m_buttons[kPrevious]->setEnabled(line > 0);
    m_buttons[kNext]->setEnabled(line >= 0 && line < m_list->count() - 1);
}

void CDlgExecutePlan::UpdateStepButtons()
{
    if (m_stopped && !m_movingSelection)
        EnableStepButtonsFor(m_list->currentRow());
}

// Starts a cycle that keeps itself going: the arm event leads to ArmSelected, its timer to
// RunStep, the worker's answer to StepDone, and that posts the next arm event. Clearing m_stopped
// before the post matters, as ArmSelected does nothing for a stopped run.
void CDlgExecutePlan::OnExecute()
{
    if (!m_stopped || m_list->count() == 0)
        return;
    if (!m_endless) {
        bool ok = false;
        const qulonglong typed = m_countEdit->text().toULongLong(&ok);
        // An empty text fails the conversion. The upper bound is the largest 32-bit value, so
        // 4294967295 passes, 4294967296 is refused and the cast below loses nothing.
        if (!ok || typed == 0 || typed > 4294967295ull) {
            if (tell)
                tell(ui::FormatLangText(Text(L"IDS_ERROR_MAXEXECUTETIME", L"The count must be from %u to %u."),
                                        {1ll, 4294967295ll}));
            m_count = 1;
            ShowCount();
            return;
        }
        m_count = static_cast<std::uint32_t>(typed);
    }
    m_stopped = false;
    // A new state for each Execute, also after a Pause. Answers are matched by this pointer, so a
    // late one from the run before can't move the new run on.
    m_run = std::make_shared<RunState>();
    SetRunning(true);
    QCoreApplication::postEvent(this, new ArmEvent());
}

void CDlgExecutePlan::ArmSelected()
{
    // An arm event posted before the dialog began to close can still arrive.
    if (m_closing)
        return;
    // Posted by Execute or by a step that ended before a Pause or Stop:
    // a run paused or stopped sends nothing more, so nothing runs and
    // nothing is armed.
    if (m_stopped)
        return;
    // The mode is tested first because an endless run legitimately has the count 0 during its
    // first pass.
    if (!m_endless && m_count == 0) {
        // The last pass is over.
        m_stopped = true;
        m_stepTimer.stop();
        SetRunning(false);
        m_buttons[kNext]->setEnabled(m_list->count() > 0);
        return;
    }
    const int line = m_list->currentRow();
    if (line < 0 || line >= static_cast<int>(m_steps.size())) {
        LogHelper::GetInstance()->Warn(L"CDlgExecutePlan", __LINE__, L"plan '{}': no line to run, the run pauses",
                                       m_plan ? m_plan->oid : std::wstring());
        OnPause();
        return;
    }
    const PLAN_EVENT &step = m_steps[static_cast<std::size_t>(line)];
    // Only whole seconds are waited: 2500 gives 2000 and 900 gives 0. Other steps don't wait, but
    // still pass through the timer.
    const int waitMs = step.action == kStepDelay ? static_cast<int>(step.milliseconds / 1000) * 1000 : 0;
    m_stepTimer.start(waitMs);
}

void CDlgExecutePlan::RunStep()
{
    if (m_stopped)
        return;
    const int line = m_list->currentRow(); // a line chosen during the wait is the one that runs
    if (line < 0 || line >= static_cast<int>(m_steps.size())) {
        OnPause();
        return;
    }
    // A copy, since the worker uses the step on its own thread.
    const PLAN_EVENT step = m_steps[static_cast<std::size_t>(line)];
    std::wstring started;
    GetCurrentUTCString(started);
    if (step.action == kStepDelay) {
        StepDone(line, 0, L"", started); // the delay was the wait before this tick
        return;
    }
    // Shared by the worker's part and the answer, so the state lives on when Execute replaces
    // m_run or the dialog lets go of it.
    auto run = m_run;
    const std::wstring deviceId = GetDeviceId(step.targetId);
    struct Outcome {
        std::uint64_t result = 0;
        std::wstring detail;
        bool threw = false;
        PLAN_STEP_ERROR why; // the reason the master's details give
    };
    // Must be set before the post: set afterwards, it could overwrite the worker's false and the
    // step would seem to run forever.
    run->stepRunning = true;
    const bool posted = m_worker->Post<std::shared_ptr<Outcome>>(
        [step, run, deviceId] {
            auto o = std::make_shared<Outcome>();
            try {
                // Clears the ids of the step before, so that a cancel can't go to a request that
                // is already over.
                std::atomic_ref<int>(run->applyRequestId).store(0);
                std::atomic_ref<unsigned>(run->powerRequestId).store(0);
                o->result = SendStepRequest(step, deviceId, o->detail, &run->applyRequestId, &run->powerRequestId);
                // A mode's result says only that its details say why: they
                // are read here, so the run's failures name the reason.
                if (static_cast<std::uint32_t>(o->result) != 0 && step.action == kStepApplyMode &&
                    !o->detail.empty() && !run->stopped) {
                    std::list<MODE_ERROR_INFO> details;
                    // When the details can't be read, `why` keeps its reason of 0 and the failure
                    // list shows the step's own result.
                    if (static_cast<std::uint32_t>(GetModeErrorInfoSTL(o->detail, details, kRunDetailsTimeoutMs, nullptr)) == 0)
                        FirstReason(details, o->why);
                }
            } catch (...) {
                o->result = kStepFaultStatus;
                o->threw = true;
            }
            // Reached after an exception as well, and only after the details are read, so the
            // cancel timer keeps going until the worker is done with the step.
            run->stepRunning = false;
            return o;
        },
        [this, line, started, run](std::shared_ptr<Outcome> o) {
            if (run != m_run) {
                RecordFailure(line, o->result, o->detail, started, &o->why); // an older run's answer arms nothing
                return;
            }
            if (o->threw) {
                // A step that cannot be told apart from a refusal would
                // leave the run guessing: it is listed and the run pauses.
                RecordFailure(line, o->result, o->detail, started, &o->why);
                LogHelper::GetInstance()->Warn(L"CDlgExecutePlan", __LINE__, L"plan '{}': line {} failed, the run pauses",
                                               m_plan ? m_plan->oid : std::wstring(), line);
                // After a Pause or Stop there is nothing left to pause, and the buttons already
                // fit that state.
                if (!m_stopped)
                    OnPause();
                return;
            }
            StepDone(line, o->result, o->detail, started, &o->why);
        });
    if (!posted)
        run->stepRunning = false; // the worker is stopped: the plug-in is going away
}

// Adds an entry only when the low 32 bits of the result are not 0; a step that succeeded leaves no
// trace. The line must be a valid index into m_steps, which RunStep has checked before sending.
void CDlgExecutePlan::RecordFailure(int line, std::uint64_t result, const std::wstring &detail,
                                    const std::wstring &started, const PLAN_STEP_ERROR *why)
{
    const PLAN_EVENT &step = m_steps[static_cast<std::size_t>(line)];
    if (static_cast<std::uint32_t>(result) != 0) {
        PLAN_STEP_ERROR e;
        e.time = started;
        e.detail = detail;
        e.operation = PlanEventType2Str(step.action);
        e.result = result;
        e.targetId = step.targetId;
        const auto it = m_targetNames.find(step.targetId);
        // A target that was not among the collected resources has no name here; the entry still
        // carries its id.
        e.targetName = it == m_targetNames.end() ? std::wstring() : it->second;
        if (why) {
            e.reason = why->reason;
            e.reasonWords = why->reasonWords;
        }
        m_errors.push_back(e); // listed even after a stop
    }
}

// With two lines and a count of 2, the end of row 1 makes the count 1 and selects row 0; the next
// end of row 1 makes it 0, and ArmSelected then ends the run with row 0 selected.
void CDlgExecutePlan::StepDone(int line, std::uint64_t result, const std::wstring &detail, const std::wstring &started,
                               const PLAN_STEP_ERROR *why)
{
    RecordFailure(line, result, detail, started, why);
    if (m_stopped)
        return; // stopped meanwhile: arms nothing
    // The run goes on from the line selected now (the operator may have moved it).
    const int current = m_list->currentRow() >= 0 ? m_list->currentRow() : line;
    if (current >= m_list->count() - 1) {
        if (m_endless) {
            ++m_count; // wraps from 4294967295 to 0
        } else {
            // The count is unsigned, so taking 1 from 0 would give 4294967295 further passes.
            if (m_count == 0)
                return;
            --m_count; // at 0 the next arming ends the run
        }
        ShowCount();
        SelectLine(0);
    } else {
        SelectLine(current + 1);
    }
    QCoreApplication::postEvent(this, new ArmEvent());
}

// Common to Pause, Stop, closing and unloading. It only asks the step to end and doesn't wait, so
// stepRunning may stay true for a while after it returns.
void CDlgExecutePlan::Halt()
{
    m_stopped = true;
    m_stepTimer.stop();
    if (m_run) {
        // Also seen by the worker, which then doesn't go on to fetch the details of a failed mode.
        m_run->stopped = true;
        if (m_run->stepRunning) {
            if (const unsigned id = m_run->RequestId())
                CancelTVKRequest(id);
            // Kept apart from m_run, because Execute may put a new run there while this one's step
            // is still being cancelled.
            m_cancelRun = m_run;
            m_cancelTimer.start();
        }
    }
}

// Line and count stay as they are, so Execute goes on from the selected line with the count shown.
// Stop remains available to go back to the start.
void CDlgExecutePlan::OnPause()
{
    Halt();
    m_buttons[kPause]->setEnabled(false);
    m_buttons[kStop]->setEnabled(true);
    m_buttons[kExecute]->setEnabled(m_list->count() > 0);
    UpdateStepButtons();
    // Holding Ctrl while pausing or stopping opens the list of failures, if there are any.
    if (IsKeyDown(VK_CONTROL) && !m_errors.empty() && showLog)
        showLog(m_errors);
}

void CDlgExecutePlan::OnStop()
{
    Halt();
    if (m_list->count() > 0)
        SelectLine(0);
    m_count = m_endless ? 0 : 1;
    ShowCount();
    SetRunning(false);
    // Needed after SetRunning(false), which doesn't touch Previous and Next; m_stopped is already
    // set by Halt, or this would do nothing.
    UpdateStepButtons();
    if (IsKeyDown(VK_CONTROL) && !m_errors.empty() && showLog)
        showLog(m_errors);
}

// Runs one step outside the cycle: count and selection don't change, and a failure is shown at
// once instead of being added to the run's list.
void CDlgExecutePlan::RunByHand(int line)
{
    if (line < 0 || line >= static_cast<int>(m_steps.size()))
        return;
    const PLAN_EVENT step = m_steps[static_cast<std::size_t>(line)];
    if (step.action == kStepNone || step.action == kStepDelay)
        return; // nothing to do, no box
    ++m_byHand;
    // While the flag is set, Previous, Next and a double click are ignored, so a click handled
    // during the hand step can't start a second one inside it.
    m_inHandStep = true;
    const StepOutcome outcome = runByHand ? runByHand(step, GetDeviceId(step.targetId)) : StepOutcome{};
    m_inHandStep = false;
    if (outcome.Failed() && showFailure)
        showFailure(outcome);
}

void CDlgExecutePlan::ExecuteSelectedStep()
{
    const int line = m_list->currentRow();
    if (line < 0 || line >= static_cast<int>(m_steps.size()))
        return;
    RunByHand(line);
    // Reads the selection again, as it may have moved during the step.
    EnableStepButtonsFor(m_list->currentRow());
}

// Moves up first and then runs, the reverse of OnNext. With row 1 selected Next runs row 1 and
// selects row 2, and Previous then runs row 1 again. On the first line it runs that line without
// moving.
void CDlgExecutePlan::OnPrevious()
{
    if (!m_stopped || m_inHandStep)
        return;
    WaitCursor wait;
    const int line = m_list->currentRow();
    if (line > 0)
        SelectLine(line - 1);
    ExecuteSelectedStep();
}

void CDlgExecutePlan::OnNext()
{
    if (!m_stopped || m_inHandStep)
        return;
    WaitCursor wait;
    // Runs before moving, so the buttons are set for the line just run; SelectLine then leaves
    // them so.
    ExecuteSelectedStep();
    const int line = m_list->currentRow();
    if (line >= 0 && line < m_list->count() - 1)
        SelectLine(line + 1);
}

void CDlgExecutePlan::OnListDblClk()
{
    if (m_inHandStep)
        return;
    if (!m_stopped) {
        // A double click during a run pauses it before the line is run by hand. OnPause has
        // already set the step buttons for this line, so RunByHand is called directly.
        OnPause();
        WaitCursor wait;
        RunByHand(m_list->currentRow());
        return;
    }
    WaitCursor wait;
    ExecuteSelectedStep();
}

// Cancels the step but doesn't wait for it; the worker is stopped later, in the destructor.
void CDlgExecutePlan::reject()
{
    m_closing = true;
    Halt();
    CSUIDialog::reject();
}

bool CDlgExecutePlan::event(QEvent *e)
{
    // The event type is tested before the cast, since only events of that type are window
    // messages.
    if (e->type() == ui::WindowMessageEvent::EventType() &&
        static_cast<ui::WindowMessageEvent *>(e)->message == kArmMessage) {
        static_cast<ui::WindowMessageEvent *>(e)->result = 0;
        ArmSelected();
        return true;
    }
    return CSUIDialog::event(e);
}

// Blocks until the dialog is closed, and the dialog's destructor then stops its worker before this
// returns. A null plan or a record of another class opens nothing.
void ShowExecutePlanDialog(const std::shared_ptr<TVK_RESOURCE> &plan, std::int32_t keyCode, QWidget *parent)
{
    auto record = std::dynamic_pointer_cast<PLAN_RESOURCE>(plan);
    if (!record)
        return;
    CDlgExecutePlan dialog(record, keyCode, parent);
    dialog.exec();
}

} // namespace planplugin
