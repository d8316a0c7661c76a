// CPlexaExplorerApp: the client program's application object. It brings the
// process from nothing to a logged-in main window (InitInstance), frees the
// services once at the end (FreeAllResourceBeforeExit), forwards the client
// core's connection events to whoever listens (the login dialog, then the
// main window), and keeps the process-wide state of the program: program
// folder, the crash notice, the exiting flag, the layout lock.
//
// The start-up steps that need the login dialog and the main frame are
// installed by the program's wiring (StartupSteps), so this folder depends
// on neither. Exactly one object exists while the program runs (Get()).
// UI thread only, except ForwardConnectionEvent (the client core's network
// thread) and the crash callback (the faulting thread).
#pragma once

#include <QFuture>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "app/RestartSnapshot.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace explorer {

struct StartupSteps {
    // Runs the login dialog modal; returns IDOK (1) after a successful login
    // and hands over the password the frame keeps.
    std::function<int(std::wstring &password)> login;
    // Creates and shows the main frame; null when it cannot be created.
    std::function<QWidget *(std::wstring password)> createMainFrame;
    // Where the UI library finds its skin and themes (empty: the program folder).
    std::wstring uiRoot;
    // The program folder (plug-ins, dmp/, .tvkexplorer/), with a trailing
    // separator; empty: the executable's folder.
    std::wstring programDir;
};

// The lock names of the single-instance guard and of the foreign guard.
inline constexpr char kInstanceLockName[] = "57851C6C-2DAE-470D-9675-59BD036457BD";
inline constexpr char kForeignLockName[] = "{751B3698-B8ED-4108-B2E0-8599510C02F2}";
inline constexpr wchar_t kAlreadyRunningText[] = L"PlexaExplorer is already an instance running.";

} // namespace explorer

class CPlexaExplorerApp {
public:
    CPlexaExplorerApp();
    ~CPlexaExplorerApp();
    CPlexaExplorerApp(const CPlexaExplorerApp &) = delete;
    CPlexaExplorerApp &operator=(const CPlexaExplorerApp &) = delete;

    // The one object while it lives; null otherwise.
    static CPlexaExplorerApp *Get();

    void SetStartupSteps(explorer::StartupSteps steps) { m_steps = std::move(steps); }

    // Start-up with the program's arguments (the program name first). False
    // at a failure exit; true also when a second instance was refused (no
    // main window then).
    bool InitInstance(const QStringList &arguments);
    // Closes a main window still open, then the final clean-up.
    int ExitInstance();
    // The final clean-up: its steps run once per process; every call logs.
    void FreeAllResourceBeforeExit();
    // Called by the main window once it is closed for good: the final
    // clean-up, and the end of Run's event loop (only when Run runs it: a
    // quit without that loop would end the next modal loop at once).
    void OnMainWindowClosed();
    // InitInstance, the event loop while a main window is open, ExitInstance.
    // Returns the program's exit code (0).
    int Run(const QStringList &arguments);

    // ---- State ----
    std::wstring ProgramDir();
    std::wstring SkinDir() { return ProgramDir() + L"skin/"; }
    bool IsStelk() const { return m_stelk; }
    // Set from a restart hand-over that asks for Stelk mode.
    void SetStelk(bool stelk) { m_stelk = stelk; }
    bool GetSceneId(std::wstring *out) const;
    const std::wstring &RestartName() const { return m_restartName; }
    // What a restart handed over (empty without "/restart:"); the password
    // is taken out once by the login step.
    explorer::RESTART_SNAPSHOT &Snapshot() { return m_snapshot; }
    QWidget *MainWnd() const { return m_mainWnd; }
    bool LayoutUnlocked() const { return m_layoutUnlocked; }
    void SetLayoutUnlocked(bool unlocked) { m_layoutUnlocked = unlocked; }
    // Set by the main frame when it closes: no crash notice for a fault after it.
    static void SetExiting();
    static bool IsExiting();
    const QString &WarnOverflowText() const { return m_warnOverflowText; }
    // The crash notice of this start ("IDC_TVKEXPLORER_CRASH" when a trace of
    // the program newer than the last start is in dmp/), handed out once.
    QString TakeCrashNotice();
    // Lets go of the single-instance lock (a restart's new process takes it).
    void ReleaseInstanceGuard();
    // How often the clean-up's steps ran (at most once).
    int CleanupRuns() const { return m_cleanupRuns; }

    // ---- Connection events ----
    // The current listener of the client core's connection events (status,
    // module, host), or none. It runs on the network thread, under the
    // forwarder's lock, and may only post: emptying the listener waits for
    // a call in progress, so an emptied listener is never called again.
    using Forwarder = std::function<void(unsigned status, unsigned module, const std::wstring &host)>;
    void SetConnectionForwarder(Forwarder forwarder);
    // The session's own listener: a lost connection posts WM_USER_QUIT with
    // reason 2 to the main window (installed after the login, and again
    // after a reconnection attempt).
    void InstallSessionForwarder();
    void ForwardConnectionEvent(unsigned status, unsigned module, const std::wstring &host);
    // The entry given to the client core's InitConnection: forwards to the
    // current object's listener.
    static void ConnectionEventEntry(unsigned status, unsigned module, const wchar_t *host, std::uintptr_t context);

private:
    void CheckCrashNotice();
    void InstallCrashHandler();

    explorer::StartupSteps m_steps;
    std::wstring m_programDir;
    bool m_stelk = false;
    std::wstring m_sceneId;
    std::wstring m_restartName;
    explorer::RESTART_SNAPSHOT m_snapshot;
    // The handed-over scene's entry, waited for before the connection goes.
    QFuture<void> m_sceneEntry;
    bool m_layoutUnlocked = true;
    QString m_crashText, m_warnOverflowText, m_crashNotice;
    bool m_crashNoticePending = false;
    QPointer<QWidget> m_mainWnd;
    bool m_uiStarted = false;
    bool m_connectionUp = false;
    bool m_menuUp = false;
    bool m_inEventLoop = false;
    int m_cleanupRuns = 0;
    std::mutex m_forwarderLock;
    Forwarder m_forwarder;
    struct Guards;
    Guards *m_guards = nullptr;
};
