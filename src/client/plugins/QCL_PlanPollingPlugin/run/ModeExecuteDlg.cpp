// The busy box of a plan step run by hand (see ModeExecuteDlg.h).
#include "run/ModeExecuteDlg.h"
#include "common/PlanFunctions.h"
#include "common/PlanPlugin.h"

#include <QCL_PlexaExplorerHelper/KeyState.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/Transport.h>
#include <QCL_PlexaProtocolHelper/WindowApi.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/Format.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIStatic.h>
#include <QCL_SoftwareUI/Types.h>

#include <QProgressBar>
#include <QTimer>

#include <atomic>
#include <mutex>

namespace planplugin {

namespace {

// The request waits as long as the master takes; Cancel ends it.
constexpr unsigned kNoTimeout = static_cast<unsigned>(-1);
// The box cannot close until the details fetch has returned, so this limit caps the extra wait
// after a failed request at three seconds.
constexpr unsigned kDetailsTimeoutMs = 3000;
// The timing display's keys: T or F5 held with S or F4.
constexpr int kKeyT = 0x54, kKeyF5 = 0x74, kKeyS = 0x53, kKeyF4 = 0x73;

// Guards g_request, which ReplacePlanStepRequests writes and SendStepRequest reads on whichever
// thread sends the step.
std::mutex g_requestLock;
StepRequestFn g_request;

} // namespace

void ReplacePlanStepRequests(StepRequestFn fn)
{
    std::lock_guard<std::mutex> g(g_requestLock);
    g_request = std::move(fn);
}

std::uint64_t SendStepRequest(const PLAN_EVENT &step, const std::wstring &deviceId, std::wstring &detail,
                              int *applyId, unsigned *powerId)
{
    // The function is copied under the lock and called outside it, so a replacement may block, or
    // call ReplacePlanStepRequests itself, without a deadlock. It receives neither id pointer, so
    // with a replacement in place both request ids stay 0.
    StepRequestFn replaced;
    {
        std::lock_guard<std::mutex> g(g_requestLock);
        replaced = g_request;
    }
    if (replaced)
        return replaced(step, detail);
    if (step.action == kStepApplyMode)
        return ApplyModeSTL(step.targetId, detail, kNoTimeout, applyId);
    if (step.action == kStepPowerOn || step.action == kStepPowerOff) {
        const std::list<DEVICE_OPTION_VALUE> options{
            {L"CubePower", step.action == kStepPowerOn ? L"ON" : L"OFF", L"", L"", L"", L""}};
        return SetDeviceOption(step.targetId, deviceId, RT_CUBE, L"", options, detail, kNoTimeout, powerId);
    }
    if (step.action == kStepOpticsMode) {
        // The same option the master's timed run sets on the wall's display units.
        const std::wstring value = OpticsStepOption(step.opticsType);
        if (value.empty())
            return kStepNotRunStatus; // a type no display unit knows
        const std::list<DEVICE_OPTION_VALUE> options{{L"OpticsModeSwitch", value, L"", L"", L"", L""}};
        return SetDeviceOption(step.targetId, deviceId, RT_CUBE, L"", options, detail, kNoTimeout, powerId);
    }
    return kStepNotRunStatus;
}

// The request ids the client library writes on the worker, read and
// cleared by Cancel on the GUI thread.
struct CDlgModeExecute::Shared {
    // Exactly one of the two can be set by a step, because SendStepRequest passes applyId to the
    // mode call and powerId to the device option call. Zero means no request to cancel.
    int applyRequestId = 0;
    unsigned powerRequestId = 0;
    unsigned TakeRequestId()
    {
        // Exchanging with 0 hands each id out once: after Cancel has taken it, a second Cancel or
        // the destructor reads 0. The atomic access is needed because the library may write the id
        // on the worker while the GUI thread reads it.
        const int apply = std::atomic_ref<int>(applyRequestId).exchange(0);
        const unsigned power = std::atomic_ref<unsigned>(powerRequestId).exchange(0);
        return apply ? static_cast<unsigned>(apply) : power;
    }
};

CDlgModeExecute::CDlgModeExecute(const PLAN_EVENT &step, std::wstring deviceId, QWidget *parent)
    : CSUIDialog(parent, 0), m_step(step), m_deviceId(std::move(deviceId)), m_shared(std::make_shared<Shared>()),
      m_worker(std::make_unique<pluginkit::RequestWorker>(this, L"plan step"))
{
    cancel = [](unsigned id) { CancelTVKRequest(id); };
    setModal(true);
    resize(272, 107);
    m_label = new CSUIStatic(Client());
    m_label->setGeometry(12, 10, 248, 20);
    ui::SetCtrlId(m_label, kLabelId);
    m_bar = new QProgressBar(Client());
    m_bar->setGeometry(12, 38, 248, 18);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->setTextVisible(false);
    ui::SetCtrlId(m_bar, kBarId);
    m_cancel = new CSUIButton(Client());
    m_cancel->setGeometry(184, 68, 76, 28);
    m_cancel->setText(QString::fromStdWString(Text(L"IDCANCEL", L"Cancel")));
    m_cancel->setVisible(false);
    ui::SetCtrlId(m_cancel, kCancelId);
    connect(m_cancel, &QPushButton::clicked, this, &CDlgModeExecute::OnCancel);
    m_tick = new QTimer(this);
    m_tick->setInterval(kTickMs);
    connect(m_tick, &QTimer::timeout, this, &CDlgModeExecute::Tick);
    m_linger = new QTimer(this);
    m_linger->setSingleShot(true);
    m_linger->setInterval(kLingerMs);
    connect(m_linger, &QTimer::timeout, this, [this] { accept(); });
}

CDlgModeExecute::~CDlgModeExecute()
{
    // The box closes only on the request's end, so the worker is idle here
    // unless the box was destroyed unshown or by the plug-in's stop.
    if (!m_answered)
        if (const unsigned id = m_shared->TakeRequestId())
            cancel(id);
    // Stop follows the cancel because the request has no time limit of its own and might otherwise
    // still be waiting on the master.
    m_worker->Stop();
}

int CDlgModeExecute::BarPosition() const { return m_bar->value(); }

std::wstring CDlgModeExecute::Label() const { return m_label->GetText(); }

bool CDlgModeExecute::Lingering() const { return m_linger->isActive(); }

bool CDlgModeExecute::OnInitDialog()
{
    CSUIDialog::OnInitDialog();
    // A second initialisation must not send the step again, so the flag is set before anything is
    // posted.
    if (m_started)
        return true;
    m_started = true;
    m_labelText = Text(L"IDC_STATIC_EXECUTEMODE", L"正在执行...");
    m_timeFormat = Text(L"IDS_MODEEXECUTETIME", L"%.2f s");
    // The keys are read once, as the box opens. The answer decides both what Tick writes in the
    // label and whether Finish lingers, so letting go of the keys later changes nothing.
    m_timing = (IsKeyDown(kKeyT) || IsKeyDown(kKeyF5)) && (IsKeyDown(kKeyS) || IsKeyDown(kKeyF4));
    if (!m_timing)
        m_label->SetText(m_labelText);
    m_tick->start();

    // The worker's lambda works on copies and on the shared id block, and touches no member of the
    // box. The shared pointer keeps the ids alive for the library even if the box is destroyed
    // first.
    const PLAN_EVENT step = m_step;
    const std::wstring deviceId = m_deviceId;
    auto shared = m_shared;
    const bool posted = m_worker->Post<std::shared_ptr<StepOutcome>>(
        [step, deviceId, shared] {
            auto o = std::make_shared<StepOutcome>();
            try {
                o->targetType = step.action == kStepPowerOn || step.action == kStepPowerOff || step.action == kStepOpticsMode
                                   ? RT_WALL
                                   : RT_MODE;
                o->result = SendStepRequest(step, deviceId, o->detail, &shared->applyRequestId, &shared->powerRequestId);
                // Local applications start only once the mode has been applied; a failed step goes
                // on to the details fetch instead.
                if (step.action == kStepApplyMode && !o->Failed())
                    pluginkit::StartModeLocalApps(step.targetId, o->localApps);
                // Fetched here, so the opener shows them without a wait.
                if (o->Failed() && !o->detail.empty())
                    GetModeErrorInfoSTL(o->detail, o->details, kDetailsTimeoutMs, nullptr);
            } catch (...) {
                // An exception becomes an ordinary failed outcome, so Finish still runs and the
                // box still closes. This covers a throw from the calls after the request as well.
                o->result = kStepFaultStatus;
            }
            return o;
        },
        [this](std::shared_ptr<StepOutcome> o) { Finish(std::move(o)); });
    if (!posted) {
        auto o = std::make_shared<StepOutcome>();
        o->result = kStepFaultStatus;
        // If the worker takes no job, nothing would ever end the box. The zero timer lets Finish
        // run from the event loop and not inside OnInitDialog, where accept() would come before
        // the modal loop.
        QTimer::singleShot(0, this, [this, o] { Finish(o); });
    }
    return true;
}

void CDlgModeExecute::Tick()
{
    // Time is counted in ticks, not read from a clock, so it is always a multiple of 100 ms. The
    // modulo test below relies on that to move the bar on every fifth tick.
    m_elapsedMs += kTickMs;
    if (m_timing)
        m_label->SetText(ui::FormatLangText(
            L"%s (%.2fs)", {m_labelText, static_cast<double>(static_cast<float>(m_elapsedMs) / 1000.0f)}));
    if (m_elapsedMs % kStepEveryMs == 0) {
        // The first sweep runs 0, 10 and so on to 100, then restarts at 5. Later sweeps run 5, 15
        // and so on to 95, and 95 + 10 - 100 gives 5 again, so they do not touch 100.
        const int position = m_bar->value();
        // A full bar starts over at 5; a step past the end wraps round.
        m_bar->setValue(position == 100 ? 5 : (position + kStep > 100 ? position + kStep - 100 : position + kStep));
    }
    // The comparison is strict: at 30000 ms the button is still hidden, and the tick that reaches
    // 30100 ms shows it.
    if (m_elapsedMs > static_cast<unsigned>(kCancelAfterMs) && !m_cancelShown) {
        m_cancelShown = true;
        m_cancel->setVisible(true);
    }
}

void CDlgModeExecute::OnCancel()
{
    // While the timing display lingers the request is already over, so Cancel and Escape have
    // nothing to end and the linger timer closes the box.
    if (m_answered)
        return;
    cancel(m_shared->TakeRequestId());
}

void CDlgModeExecute::Finish(std::shared_ptr<StepOutcome> outcome)
{
    // The outcome is stored before accept() or the linger timer can end exec(), because
    // RunStepByHand reads it right after.
    m_outcome = std::move(*outcome);
    m_answered = true;
    m_tick->stop();
    m_bar->setValue(100);
    if (m_timing) {
        m_label->SetText(
            ui::FormatLangText(m_timeFormat, {static_cast<double>(static_cast<float>(m_elapsedMs) / 1000.0f)}));
        m_linger->start();
        return;
    }
    accept();
}

StepOutcome RunStepByHand(const PLAN_EVENT &step, const std::wstring &deviceId, QWidget *parent)
{
    CDlgModeExecute box(step, deviceId, parent);
    box.exec();
    // Outcome() returns a reference into the box, but this function returns by value, so the copy
    // is made before the box is destroyed.
    return box.Outcome();
}

} // namespace planplugin
