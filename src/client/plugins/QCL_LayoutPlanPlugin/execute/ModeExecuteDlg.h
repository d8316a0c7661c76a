// The mode execution box: a small captionless dialog with a hot-key line, a
// status line and a moving bar, shown while the master applies one mode.
// The apply runs on the box's request worker; its answer (with the master's
// failure details, fetched on the worker when the apply failed, or the
// local applications started after a success) arrives as a queued call, and
// only then does the box close: at once, or two seconds later when it shows
// the hot key that fired or the timing display (T and S held while it
// opened: no time-out, the running time on the status line). Enter and
// Escape do not close it. The opener reads the outcome and shows the one
// failure window after the box has closed (RunModeExecute).
// GUI thread only.
#pragma once

#include <QCL_PluginKit/LocalApps.h>

#include <QCL_PlexaProtocolHelper/RequestRecords.h>
#include <QCL_SoftwareUI/SUIDialog.h>

#include <functional>
#include <list>
#include <memory>
#include <string>

class CSUIStatic;
class QProgressBar;
class QTimer;

namespace pluginkit {
class RequestWorker;
}

namespace modeplugin {

// What the box asks the master.
struct ModeApplyRequest {
    std::wstring modeId;
    std::wstring newWallId; // apply on this wall instead of the mode's own
    std::wstring osdOption;
    unsigned timeoutMs = 0;
};
// The apply call (ApplyModeSTL, or ApplyModeSTL2_1 with a target wall or an
// OSD option); replaceable in tests. Runs on the worker.
using ModeApplyFn = std::function<std::uint64_t(const ModeApplyRequest &, std::wstring &end)>;
void ReplaceModeApplyRequests(ModeApplyFn apply);

// What an apply left behind.
struct ModeExecuteOutcome {
    std::uint64_t code = 0;
    std::wstring endText;
    bool detailsFetched = false; // the master answered the failure details
    std::list<MODE_ERROR_INFO> details;
    std::list<pluginkit::LOCAL_APP_RESULT> localApps;
    bool Failed() const { return static_cast<std::uint32_t>(code) != 0; }
};

class CDlgModeExecute : public CSUIDialog {
    Q_OBJECT
public:
    static constexpr int kTickMs = 100, kStepEveryMs = 500, kLingerMs = 2000, kStep = 10;

    CDlgModeExecute(QWidget *parent, std::wstring modeId, std::wstring osdOption, std::wstring newWallId,
                    std::wstring hotKeyText);
    ~CDlgModeExecute() override;

    const ModeExecuteOutcome &Outcome() const { return m_outcome; }
    bool Answered() const { return m_answered; }
    bool Timing() const { return m_timing; }
    unsigned TimeoutMs() const { return m_timeoutMs; }
    unsigned ElapsedMs() const { return m_elapsedMs; }
    int BarPosition() const;
    std::wstring HotKeyLine() const;
    std::wstring StatusLine() const;
    // One tick of the 100 ms timer (tests drive it to step the bar).
    void Tick();

    void reject() override {} // Escape does not close the box

protected:
    bool OnInitDialog() override;

private:
    void Finish(std::shared_ptr<ModeExecuteOutcome> outcome);

    std::wstring m_modeId, m_osdOption, m_newWallId, m_hotKeyText;
    std::wstring m_statusText, m_timeFormat;
    bool m_timing = false, m_answered = false, m_started = false;
    unsigned m_timeoutMs = 0, m_elapsedMs = 0;
    ModeExecuteOutcome m_outcome;
    CSUIStatic *m_hotKeyLabel = nullptr;
    CSUIStatic *m_statusLabel = nullptr;
    QProgressBar *m_bar = nullptr;
    QTimer *m_tick = nullptr;
    std::unique_ptr<pluginkit::RequestWorker> m_worker;
};

// Runs the box modally for a mode, then shows the one failure window when
// the apply failed (the per-mode window with the master's details when it
// answered them, else the generic one), then lets a view named after the
// mode lay itself out again. Returns the outcome.
ModeExecuteOutcome RunModeExecute(QWidget *owner, const std::wstring &modeId, const std::wstring &newWallId,
                                  const std::wstring &hotKeyText);
// The failure window alone (RunModeExecute's last step but one).
void ShowModeApplyFailure(const ModeExecuteOutcome &outcome);
// Posts a resize of its own size and an update to the first descendant of
// the main window titled `name`; false when there is none.
bool RelayoutViewNamed(const std::wstring &name);

} // namespace modeplugin
