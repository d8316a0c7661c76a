// The mode execution box and its opener (see ModeExecuteDlg.h).
#include "execute/ModeExecuteDlg.h"
#include "execute/ModePlugin.h"

#include <QCL_PlexaExplorerHelper/Conversions.h>
#include <QCL_PlexaExplorerHelper/KeyState.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/WindowApi.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/Format.h>
#include <QCL_SoftwareUI/SUIStatic.h>

#include <QCoreApplication>
#include <QProgressBar>
#include <QResizeEvent>
#include <QTimer>

#include <mutex>

namespace modeplugin {

namespace {

// Applies a mode on a worker while a modal box shows that something is happening, then reports a
// failure and makes the mode's view lay itself out again. RunModeExecute opens the box;
// OnInitDialog posts the request, the worker fills a shared outcome, and Finish copies it and
// closes the box. The bar is moved by a timer and does not measure the request's progress. The
// request goes through a replaceable function, copied out under g_applyLock so that the lock is
// not held while it runs.
std::mutex g_applyLock;
ModeApplyFn g_apply;

std::uint64_t RealApply(const ModeApplyRequest &r, std::wstring &end)
{
    // Either value alone is enough to need the longer call. RunModeExecute passes no OSD option,
    // so there the new wall id decides.
    if (!r.newWallId.empty() || !r.osdOption.empty())
        return ApplyModeSTL2_1(r.modeId, r.newWallId, L"", L"", r.osdOption, end, r.timeoutMs, nullptr);
    return ApplyModeSTL(r.modeId, end, r.timeoutMs, nullptr);
}

ModeApplyFn ApplyFunction()
{
    std::lock_guard<std::mutex> g(g_applyLock);
    // Returns a copy, so a replacement made during a request does not affect that request.
    return g_apply ? g_apply : ModeApplyFn(&RealApply);
}

const std::wstring kLanguage = L"CHS";

} // namespace

void ReplaceModeApplyRequests(ModeApplyFn apply)
{
    std::lock_guard<std::mutex> g(g_applyLock);
    // An empty function brings the real request back, as ApplyFunction falls back to RealApply.
    g_apply = std::move(apply);
}

// ---- The box -------------------------------------------------------------------------------------

CDlgModeExecute::CDlgModeExecute(QWidget *parent, std::wstring modeId, std::wstring osdOption, std::wstring newWallId,
                                 std::wstring hotKeyText)
    : CSUIDialog(parent, 0), m_modeId(std::move(modeId)), m_osdOption(std::move(osdOption)),
      m_newWallId(std::move(newWallId)), m_hotKeyText(std::move(hotKeyText)),
      m_worker(std::make_unique<pluginkit::RequestWorker>(this, L"mode execute"))
{
    setModal(true);
    resize(272, 107);
    m_hotKeyLabel = new CSUIStatic(Client());
    m_hotKeyLabel->setGeometry(12, 8, 248, 20);
    ui::SetCtrlId(m_hotKeyLabel, 6141);
    m_statusLabel = new CSUIStatic(Client());
    m_statusLabel->setGeometry(12, 34, 248, 20);
    ui::SetCtrlId(m_statusLabel, 6144);
    m_bar = new QProgressBar(Client());
    m_bar->setGeometry(12, 64, 248, 18);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->setTextVisible(false);
    ui::SetCtrlId(m_bar, 6124);
    m_tick = new QTimer(this);
    m_tick->setInterval(kTickMs);
    connect(m_tick, &QTimer::timeout, this, &CDlgModeExecute::Tick);
}

CDlgModeExecute::~CDlgModeExecute()
{
    // The box closes only on the answer, so the worker is idle here.
    m_worker->Stop();
}

int CDlgModeExecute::BarPosition() const { return m_bar->value(); }

std::wstring CDlgModeExecute::HotKeyLine() const { return m_hotKeyLabel->GetText(); }

std::wstring CDlgModeExecute::StatusLine() const { return m_statusLabel->GetText(); }

bool CDlgModeExecute::OnInitDialog()
{
    CSUIDialog::OnInitDialog();
    if (m_started)
        return true;
    // Set before anything is posted; a repeated call would otherwise apply the mode a second time.
    m_started = true;
    const std::wstring hotKeyFormat = Text(L"IDS_CURRENTHOTKEY", L"Hot key: %s");
    m_statusText = Text(L"IDC_STATIC_EXECUTEMODE", L"Executing mode...");
    m_timeFormat = Text(L"IDS_MODEEXECUTETIME", L"Done in %.2f s");
    // Read once, as the box starts: T and S held together switch on the time display for the whole
    // run.
    m_timing = IsKeyDown('T') && IsKeyDown('S');
    if (!m_timing)
        m_statusLabel->SetText(m_statusText);
    if (!m_hotKeyText.empty())
        m_hotKeyLabel->SetText(ui::FormatLangText(hotKeyFormat, {m_hotKeyText}));
    // While timing, the largest unsigned value replaces the estimate for this mode.
    m_timeoutMs = m_timing ? static_cast<unsigned>(-1) : static_cast<unsigned>(EvaluateModeTime(m_modeId));
    m_tick->start();

    // Request and function are copied into the worker's lambda, so it reads no member of the box.
    ModeApplyRequest request{m_modeId, m_newWallId, m_osdOption, m_timeoutMs};
    ModeApplyFn apply = ApplyFunction();
    const bool posted = m_worker->Post<std::shared_ptr<ModeExecuteOutcome>>(
        [request, apply] {
            auto outcome = std::make_shared<ModeExecuteOutcome>();
            outcome->code = apply(request, outcome->endText);
            if (outcome->Failed()) {
                // Fetched here, not on the GUI thread after the box closed.
                outcome->detailsFetched = !outcome->endText.empty() &&
                                          static_cast<std::uint32_t>(GetModeErrorInfoSTL(
                                              outcome->endText, outcome->details, 3000, nullptr)) == 0;
            } else {
                // Local programs are started only once the mode has been applied without failure.
                pluginkit::StartModeLocalApps(request.modeId, outcome->localApps);
            }
            return outcome;
        },
        [this](std::shared_ptr<ModeExecuteOutcome> outcome) { Finish(std::move(outcome)); });
    // If the worker takes no job, no answer will come and nothing else would close the box. An
    // outcome with code 1 therefore goes through Finish, from the event loop, after initialisation
    // has returned.
    if (!posted) {
        auto outcome = std::make_shared<ModeExecuteOutcome>();
        outcome->code = 0x00000001ull;
        QTimer::singleShot(0, this, [this, outcome] { Finish(outcome); });
    }
    return true;
}

void CDlgModeExecute::Tick()
{
    // Time is counted in ticks, not read from a clock, so late or merged timer events make the
    // shown seconds too small.
    m_elapsedMs += kTickMs;
    if (m_timing)
        m_statusLabel->SetText(ui::FormatLangText(L"%s (%.2fs)", {m_statusText, m_elapsedMs / 1000.0}));
    if (m_elapsedMs % kStepEveryMs == 0) {
        const int position = m_bar->value();
        // Past the end the bar starts over, as a stepping progress bar does.
        m_bar->setValue(position == 100 ? 5 : (position + kStep > 100 ? 0 : position + kStep));
    }
}

void CDlgModeExecute::Finish(std::shared_ptr<ModeExecuteOutcome> outcome)
{
    // Copied into the box because RunModeExecute reads it through Outcome() after exec() has
    // returned.
    m_outcome = *outcome;
    m_answered = true;
    m_tick->stop();
    m_bar->setValue(100);
    // With a hot key text or the time display, the box stays for kLingerMs so that it can be read;
    // otherwise it closes at once.
    if (m_timing || !m_hotKeyText.empty()) {
        const std::wstring total = ui::FormatLangText(m_timeFormat, {m_elapsedMs / 1000.0});
        if (m_timing)
            m_statusLabel->SetText(total);
        QTimer::singleShot(kLingerMs, this, [this] { accept(); });
        return;
    }
    accept();
}

// ---- The opener ----------------------------------------------------------------------------------

void ShowModeApplyFailure(const ModeExecuteOutcome &outcome)
{
    if (!outcome.Failed())
        return;
    // The detailed window needs the details the worker fetched; without them only the code is
    // shown.
    if (outcome.detailsFetched) {
        const std::list<LOCAL_APP_ERROR_INFO> apps = pluginkit::ToErrorInfo(outcome.localApps);
        ShowErrorModeSUIWnd(outcome.code, &outcome.details, nullptr, &apps, false, &kLanguage);
    } else {
        ShowErrorSUIWnd(&outcome.code, false, &kLanguage);
    }
}

bool RelayoutViewNamed(const std::wstring &name)
{
    QWidget *main = MainWindow();
    if (!main || name.empty())
        return false;
    const QString title = QString::fromStdWString(name);
    for (QWidget *w : main->findChildren<QWidget *>()) {
        if (w->windowTitle() != title)
            continue;
        // Old and new size are equal: the event makes the widget run its resize handling without
        // changing size. Qt's queue takes ownership of a posted event, so it must come from new.
        QCoreApplication::postEvent(w, new QResizeEvent(w->size(), w->size()));
        w->update();
        // Stops at the first widget with this title.
        return true;
    }
    return false;
}

ModeExecuteOutcome RunModeExecute(QWidget *owner, const std::wstring &modeId, const std::wstring &newWallId,
                                  const std::wstring &hotKeyText)
{
    ModeExecuteOutcome outcome;
    {
        // The inner scope destroys the box before a failure window opens. The outcome is copied
        // out first, as it lives in the box.
        CDlgModeExecute box(owner, modeId, L"", newWallId, hotKeyText);
        box.exec();
        outcome = box.Outcome();
    }
    ShowModeApplyFailure(outcome);
    std::shared_ptr<TVK_RESOURCE> mode;
    // Runs after a failure too; a mode not found in the local store is skipped.
    if (FindLocalResourceByID(RT_MODE, modeId, mode) && mode)
        RelayoutViewNamed(mode->name);
    return outcome;
}

} // namespace modeplugin
