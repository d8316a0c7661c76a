// The busy box of a plan step run by hand: a small captionless box with a
// label, a moving bar and a Cancel button that shows only after 30 seconds.
// The step's one request (apply a mode, switch a wall's display units on or
// off or to an optics mode) runs on the box's own request worker with no time limit; after a
// mode was applied the mode's local applications start (the "Local App"
// entries the layout plug-in writes). A failure's details are fetched on
// the worker too, so the opener never waits on the master. A step with
// nothing to send closes the box at once as not run.
// The box closes only on the posted end of its request (at once, or 2 s
// later with the timing display: T or F5 held with S or F4 when it opens);
// Cancel and Escape cancel the request, which then ends with the library's
// cancellation status and closes the box. The opener reads the outcome
// after the box has closed.
// GUI thread only; the request id is shared with the worker.
#pragma once

#include <QCL_PlexaProtocolHelper/RequestRecords.h>
#include <QCL_PluginKit/LocalApps.h>
#include <QCL_SoftwareUI/SUIDialog.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <functional>
#include <list>
#include <memory>
#include <string>

class CSUIButton;
class CSUIStatic;
class QProgressBar;
class QTimer;

namespace pluginkit {
class RequestWorker;
}

namespace planplugin {

// What a step run by hand left behind.
struct StepOutcome {
    std::uint64_t result = 0;
    std::wstring detail;   // the answer's "end" text, the key of the failure's details
    std::int32_t targetType = RT_MODE;
    std::list<MODE_ERROR_INFO> details; // fetched when the step failed
    std::list<pluginkit::LOCAL_APP_RESULT> localApps;
    bool Failed() const { return static_cast<std::uint32_t>(result) != 0; }
};

class CDlgModeExecute : public CSUIDialog {
    Q_OBJECT
public:
    static constexpr int kTickMs = 100, kStepEveryMs = 500, kStep = 10, kCancelAfterMs = 30000, kLingerMs = 2000;
    enum ControlId : int { kLabelId = 132, kBarId = 131, kCancelId = 2 };

    // `deviceId`: the device a power step names (the run dialog's map).
    CDlgModeExecute(const PLAN_EVENT &step, std::wstring deviceId, QWidget *parent = nullptr);
    ~CDlgModeExecute() override;

    const StepOutcome &Outcome() const { return m_outcome; }
    bool Answered() const { return m_answered; }
    bool Timing() const { return m_timing; }
    unsigned ElapsedMs() const { return m_elapsedMs; }
    int BarPosition() const;
    std::wstring Label() const;
    CSUIButton *CancelButton() const { return m_cancel; }
    bool CancelShown() const { return m_cancelShown; }
    bool Lingering() const;

    // One tick of the 100 ms timer (tests drive it).
    void Tick();
    // Cancel and Escape: cancels the pending request; the box stays until
    // the request ends (a close of the window comes here too).
    void OnCancel();
    void reject() override { OnCancel(); }
    // How a request is cancelled (default CancelTVKRequest; tests record it).
    std::function<void(unsigned)> cancel;

protected:
    bool OnInitDialog() override;

private:
    struct Shared;
    void Finish(std::shared_ptr<StepOutcome> outcome);

    PLAN_EVENT m_step;
    std::wstring m_deviceId;
    std::wstring m_labelText, m_timeFormat;
    bool m_timing = false, m_answered = false, m_started = false, m_cancelShown = false;
    unsigned m_elapsedMs = 0;
    StepOutcome m_outcome;
    std::shared_ptr<Shared> m_shared;
    CSUIStatic *m_label = nullptr;
    QProgressBar *m_bar = nullptr;
    CSUIButton *m_cancel = nullptr;
    QTimer *m_tick = nullptr, *m_linger = nullptr;
    std::unique_ptr<pluginkit::RequestWorker> m_worker;
};

// Sends one step's request with no time limit: ApplyMode applies the mode,
// PowerOn and PowerOff set "CubePower", OpticsMode "OpticsModeSwitch"
// (OpticsStepOption of its type) of the wall's display units (the device id
// of an LED wall, else empty). A step that sends nothing (an optics type
// without an option, none, delay, an unknown code) gives kStepNotRunStatus,
// never success. The library writes the request's id through `applyId` (a
// mode) or `powerId` (a device option) before it waits. May throw. Any thread.
std::uint64_t SendStepRequest(const PLAN_EVENT &step, const std::wstring &deviceId, std::wstring &detail,
                              int *applyId, unsigned *powerId);
// Puts `fn` in place of every step's request to the master (null: the
// real requests again). Tests only.
using StepRequestFn = std::function<std::uint64_t(const PLAN_EVENT &step, std::wstring &detail)>;
void ReplacePlanStepRequests(StepRequestFn fn);
// The client library's fault status, given to a step that threw.
inline constexpr std::uint64_t kStepFaultStatus = (0x50001ull << 32) | 0x1002u;
// The client library's "refused before anything was sent", given to a step
// that sends nothing.
inline constexpr std::uint64_t kStepNotRunStatus = (0x10001ull << 32) | 0x1012u;

// Runs the box modally for one step and returns what it left behind.
StepOutcome RunStepByHand(const PLAN_EVENT &step, const std::wstring &deviceId, QWidget *parent);

} // namespace planplugin
