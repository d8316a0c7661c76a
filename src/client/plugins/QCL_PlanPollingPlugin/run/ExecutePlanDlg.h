// The plan run dialog "执行预案": the plan's listable steps as lines, a count
// of passes or an endless run, Execute (starts or resumes at the selected
// line), Pause, Stop (back to the first line), Close and Escape (stop and
// close). A run's steps run one after another: the GUI thread arms a
// single-shot timer for the selected line (a delay line waits its whole
// seconds), the step runs on the dialog's request worker with a copy of the
// step, the result comes back as a queued call, a failure is listed, the
// selection moves on and the next line is armed. No state of the list or the
// count is touched off the GUI thread, and the GUI thread never waits for
// the worker: a stop marks the run stopped, stops the timer and cancels the
// running request, repeating the cancel every 100 ms until the worker
// reports the step over (the library writes the request id only inside its
// call); an arming posted before the press arrives after it and does
// nothing, so a paused or stopped run sends nothing more. A run that cannot
// go on (no line selected) pauses and logs one line.
// Previous, Next and a double click run one step by hand behind the busy box
// (ModeExecuteDlg.h); a failure by hand is shown at once in the per-mode
// result window. The caption names the plan's wall and the hot key that
// opened the dialog. The dialog is resizable: the name edit widens, the
// framed step list grows both ways, the count controls keep the bottom-left
// corner and the buttons the bottom-right one.
// GUI thread only.
#pragma once

#include <QCL_SoftwareUI/SUIDialog.h>

#include "run/ModeExecuteDlg.h"

#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QTimer>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class CSUIBox;
class CSUIButton;
class CSUIEdit;
class CSUIStatic;
class CSUIListBox;
class QRadioButton;

namespace pluginkit {
class RequestWorker;
} // namespace pluginkit

namespace planplugin {

// One failed step of a run.
struct PLAN_STEP_ERROR {
    std::wstring time; // UTC, when the step started
    std::wstring detail;
    std::wstring operation; // PlanEventType2Str of the step
    std::uint64_t result = 0;
    std::wstring targetId, targetName;
    // Why, when the result only says that its details do: the first failure
    // the master's details of the step give, with the device's own words
    // (0 and empty when there are none).
    std::uint64_t reason = 0;
    std::wstring reasonWords;
};

class CDlgExecutePlan : public CSUIDialog {
    Q_OBJECT
public:
    enum ButtonId : unsigned { kExecute = 100, kPause = 101, kStop = 102, kPrevious = 103, kNext = 104, kClose = 8037 };
    enum ControlId : unsigned {
        kNameEdit = 8000,
        kCountEdit = 8018,
        kStepList = 8020,
        kListFrame = 8029,
        kCountRadio = 8032,
        kEndlessRadio = 8034,
        kNameLabel = 8036
    };
    static constexpr unsigned kArmMessage = 0x467;

    CDlgExecutePlan(std::shared_ptr<PLAN_RESOURCE> plan, std::int32_t keyCode, QWidget *parent = nullptr);
    ~CDlgExecutePlan() override;

    // ---- Commands ---------------------------------------------------------------------------------
    void OnExecute();
    void OnPause();
    void OnStop();
    void OnPrevious();
    void OnNext();
    void OnListDblClk();
    void SetEndless(bool endless);
    // The device a power step names for a wall (its LED device, else empty); any thread.
    std::wstring GetDeviceId(const std::wstring &wallId) const;
    // The plug-in is stopping: the run ends, the running request is
    // cancelled, the worker is joined within a bound (an overrun is logged)
    // and the dialog closes. False when the worker overran the bound.
    bool StopForUnload();

    // ---- State (tests) ----------------------------------------------------------------------------
    bool Stopped() const { return m_stopped; }
    std::uint32_t RunCount() const { return m_count; }
    const std::vector<PLAN_STEP_ERROR> &Errors() const { return m_errors; }
    CSUIListBox *Lines() const { return m_list; }
    CSUIEdit *CountEdit() const { return m_countEdit; }
    CSUIButton *Button(unsigned id) const;
    // Steps run by hand (the busy box was opened for them).
    int StepsRunByHand() const { return m_byHand; }
    // The run dialog is idle: nothing armed, no step on the worker.
    bool Idle() const;
    // An automatic step's request is on the worker.
    bool StepRunning() const { return m_run && m_run->stepRunning; }
    // The wait of the armed step's timer, -1 when none is armed.
    int ArmedWaitMs() const { return m_stepTimer.isActive() ? m_stepTimer.interval() : -1; }
    void SetRunCountForTest(std::uint32_t count) { m_count = count; ShowCount(); }
    // How a step runs by hand (default: the busy box, modal).
    std::function<StepOutcome(const PLAN_EVENT &step, const std::wstring &deviceId)> runByHand;
    // How a failure by hand is shown (default: the per-mode result window).
    std::function<void(const StepOutcome &)> showFailure;
    // How the refused count is told (default: a skinned message box).
    std::function<void(const std::wstring &text)> tell;
    // How the log of failures is shown (Ctrl held with Pause or Stop;
    // default: the modal log dialog).
    std::function<void(const std::vector<PLAN_STEP_ERROR> &)> showLog;

    // Keeps each control's distances to the client edges across resizes
    // (`init` records them from the first layout).
    void __ES__RepositionControls(bool init) override;

protected:
    bool event(QEvent *event) override;
    void reject() override;

private:
    // Shared by the GUI thread and the step on the worker. The client
    // library writes a step's request id through the pointer it is given,
    // before it waits for the answer; the cancel reads it from here.
    struct RunState {
        std::atomic<bool> stopped{false};
        std::atomic<bool> stepRunning{false};
        int applyRequestId = 0;
        unsigned powerRequestId = 0;
        unsigned RequestId();
    };
    void UpdateModeControls();
    void UpdateStepButtons();
    void EnableStepButtonsFor(int line);
    void ExecuteSelectedStep();
    void RunByHand(int line);
    void ApplyCaption();
    void SetRunning(bool running);
    void ArmSelected();
    void RunStep();
    void RecordFailure(int line, std::uint64_t result, const std::wstring &detail, const std::wstring &started,
                       const PLAN_STEP_ERROR *why = nullptr);
    void StepDone(int line, std::uint64_t result, const std::wstring &detail, const std::wstring &started,
                  const PLAN_STEP_ERROR *why = nullptr);
    void Halt();
    void SelectLine(int line);
    void ShowCount();

    // How a control follows the client area when the dialog is resized.
    enum class Anchor { Widen, Grow, BottomLeft, BottomRight };
    struct Anchored {
        QWidget *control;
        Anchor anchor;
        int right = 0, bottom = 0; // distances to the client's right and bottom edges
    };
    std::vector<Anchored> m_anchored;
    bool m_laidOut = false;

    std::shared_ptr<PLAN_RESOURCE> m_plan;
    std::int32_t m_keyCode = -1;
    std::vector<PLAN_EVENT> m_steps; // one per line
    std::map<std::wstring, std::wstring> m_deviceIds;
    std::map<std::wstring, std::wstring> m_targetNames;
    std::vector<PLAN_STEP_ERROR> m_errors;
    std::unique_ptr<pluginkit::RequestWorker> m_worker;
    std::shared_ptr<RunState> m_run;
    std::shared_ptr<RunState> m_cancelRun; // the stopped run whose step is being cancelled
    QTimer m_stepTimer, m_cancelTimer;
    bool m_stopped = true;
    bool m_endless = false;
    bool m_closing = false;
    bool m_inHandStep = false;
    bool m_movingSelection = false;
    std::uint32_t m_count = 1;
    int m_byHand = 0;

    CSUIStatic *m_nameLabel = nullptr;
    CSUIEdit *m_name = nullptr;
    CSUIBox *m_listFrame = nullptr;
    CSUIListBox *m_list = nullptr;
    QRadioButton *m_countMode = nullptr, *m_endlessMode = nullptr;
    CSUIEdit *m_countEdit = nullptr;
    std::map<unsigned, CSUIButton *> m_buttons;
};

// Ends the runs of every open run dialog and closes them (the plug-in's
// stop); false when a worker overran its bound. GUI thread.
bool StopOpenRunDialogs();

// Opens the run dialog modally for a plan (the plug-in's run hook).
void ShowExecutePlanDialog(const std::shared_ptr<TVK_RESOURCE> &plan, std::int32_t keyCode, QWidget *parent);

} // namespace planplugin
