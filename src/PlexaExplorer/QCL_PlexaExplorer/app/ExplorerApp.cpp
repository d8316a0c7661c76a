// The application object: start-up, final clean-up, crash notice and the
// connection-event forwarder.
#include "app/ExplorerApp.h"

#include "app/MainMenu.h"
#include "app/Profile.h"
#include "app/Texts.h"

#include <QCL_CommonHelper/FileUtil.h>
#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_CommonHelper/StringUtil.h>
#include <QCL_CommonHelper/Time.h>
#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/ExplorerConfig.h>
#include <QCL_PlexaExplorerHelper/HostMessages.h>
#include <QCL_PlexaExplorerHelper/PluginManager.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_PlexaProtocolHelper/ResultCodes.h>
#include <QCL_PlexaProtocolHelper/WindowApi.h>
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_SoftwareUI/SoftwareUI.h>
#include <plexa_os/CrashHandler.h>
#include <plexa_os/FileLock.h>
#include <plexa_os/Paths.h>

#include <QApplication>
#include <QDateTime>
#include <QtConcurrent/QtConcurrentRun>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <cwctype>
#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace {

CPlexaExplorerApp *g_app = nullptr;
std::atomic<bool> g_exiting{false};
// The marker a fault while closing leaves beside its trace (built before the
// handler is installed: the handler may not allocate).
char g_closingMarker[4096] = {};

// The client's two log files, opened for the fault's line before any fault,
// and the line's end after its time (the handler may not allocate).
int g_crashLogFds[2] = {-1, -1};
long g_utcOffsetSeconds = 0;
char g_crashLineTail[1024] = {};
// How long a fault waits for the profile's writer: well above a rewrite on a
// busy disk.
constexpr int kFaultProfileWaitMs = 10000;

// Writes `value` with at least `width` digits at `p`, moving it on.
void PutNumber(char *&p, long long value, int width)
{
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0 && n < 20);
    while (n < width)
        digits[n++] = '0';
    while (n > 0)
        *p++ = digits[--n];
}

// The fault as one line of the client's logs, in their form
// ("[YYYY-MM-DD hh:mm:ss] [thread N] [error] ..."), with write(2) alone.
void WriteCrashLines()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const long long local = static_cast<long long>(now.tv_sec) + g_utcOffsetSeconds;
    long long days = local / 86400, seconds = local % 86400;
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    // Days since 1970-01-01 to the civil date (H. Hinnant's algorithm).
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long mp = (5 * dayOfYear + 2) / 153;
    const long long day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    const long long year = yearOfEra + era * 400 + (month <= 2);
    char head[40];
    char *p = head;
    *p++ = '[';
    PutNumber(p, year, 4);
    *p++ = '-';
    PutNumber(p, month, 2);
    *p++ = '-';
    PutNumber(p, day, 2);
    *p++ = ' ';
    PutNumber(p, seconds / 3600, 2);
    *p++ = ':';
    PutNumber(p, seconds / 60 % 60, 2);
    *p++ = ':';
    PutNumber(p, seconds % 60, 2);
    const std::size_t tail = std::strlen(g_crashLineTail);
    for (int fd : g_crashLogFds) {
        if (fd < 0)
            continue;
        ssize_t ignored = ::write(fd, head, static_cast<std::size_t>(p - head));
        ignored = ::write(fd, g_crashLineTail, tail);
        (void)ignored; // nothing more can be done about a failed write here
    }
}

void OnCrash()
{
    WriteCrashLines();
    if (g_exiting.load() && g_closingMarker[0] != 0) {
        const int fd = ::open(g_closingMarker, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
    }
    // The profile's writer goes on on its own thread: the process ends once
    // the file holds what was changed before the fault (the start time the
    // next start's notice compares with among it), or after the bound.
    explorer::CExplorerProfile::AwaitWriterFromSignal(kFaultProfileWaitMs);
}

// A request to end the process (a log-out of the desktop, a kill) ends it
// once the profile's file holds what was changed before it, as a fault
// does; a second request ends it at once.
void OnEndRequest(int sig)
{
    explorer::CExplorerProfile::AwaitWriterFromSignal(kFaultProfileWaitMs);
    ::raise(sig); // the default action (SA_RESETHAND), once this returns
}

void InstallEndRequestHandler()
{
    struct sigaction sa {};
    sa.sa_handler = &OnEndRequest;
    sa.sa_flags = SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction before {};
        // A signal the program was started to ignore stays ignored.
        if (sigaction(sig, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            sigaction(sig, &sa, nullptr);
    }
}

std::wstring Now() { return shared::assist_tools::FormatTime(shared::Time::Now().ToTimeStruct(true)); }

bool ContainsNoCase(const QString &text, const QString &part, qsizetype *at)
{
    *at = text.indexOf(part, 0, Qt::CaseInsensitive);
    return *at >= 0;
}

} // namespace

// The locks held while the program runs.
struct CPlexaExplorerApp::Guards {
    std::optional<plexa::os::SingleInstance> instance{std::in_place};
};

CPlexaExplorerApp::CPlexaExplorerApp() : m_guards(new Guards)
{
    g_app = this;
    g_exiting = false;
}

CPlexaExplorerApp::~CPlexaExplorerApp()
{
    SetConnectionForwarder({});
    if (g_app == this)
        g_app = nullptr;
    delete m_guards;
}

CPlexaExplorerApp *CPlexaExplorerApp::Get() { return g_app; }

void CPlexaExplorerApp::ReleaseInstanceGuard() { m_guards->instance.reset(); }

void CPlexaExplorerApp::SetExiting() { g_exiting = true; }
bool CPlexaExplorerApp::IsExiting() { return g_exiting.load(); }

std::wstring CPlexaExplorerApp::ProgramDir()
{
    if (m_programDir.empty()) {
        m_programDir = m_steps.programDir.empty() ? plexa::os::ExecutableDir().wstring() : m_steps.programDir;
        if (!m_programDir.empty() && m_programDir.back() != L'/')
            m_programDir += L'/';
    }
    return m_programDir;
}

bool CPlexaExplorerApp::GetSceneId(std::wstring *out) const
{
    if (out)
        *out = m_sceneId;
    return !m_sceneId.empty();
}

// ---- Start-up ---------------------------------------------------------------------------

bool CPlexaExplorerApp::InitInstance(const QStringList &arguments)
{
    // Logging first: lines before it are dropped.
    LogHelper::GetInstance()->Initialize(QPath::GetAppDataDir(L"TVK_PlexaClient/logs"), false);
    LogHelper::GetInstance()->Info(L"CPlexaExplorerApp::InitInstance", __LINE__, L"QCL_PlexaExplorer started at:{0}",
                                   Now());

    // The UI library and its skin.
    int reserved = 1;
    StartupQCLSoftwareUI(&reserved);
    m_uiStarted = true;
    const std::wstring uiRoot = m_steps.uiRoot.empty() ? ProgramDir() : m_steps.uiRoot;
    ui::GlobalManager::SetSkinPath(uiRoot);
    ui::GlobalManager::Startup(uiRoot, false, L"themes", L"lang/zh_CN");

    // One instance per user session; the running one is left alone.
    std::string error;
    if (!m_guards->instance || !m_guards->instance->Acquire(plexa::os::SingleInstance::DefaultLockFile(explorer::kInstanceLockName), &error)) {
        LogHelper::GetInstance()->Warn(L"CPlexaExplorerApp::InitInstance", __LINE__,
                                       L"another instance is running: {0}", shared::UTF8ToUTF16(error));
        CSUIMsgBox(explorer::kAlreadyRunningText, ui::MB_OK | ui::MB_ICONWARNING);
        return true;
    }

    // The restart hand-over's name: the text after "/restart:" of the last
    // argument holding it. Reading the hand-over comes with the session's
    // restart; the name is kept for it.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        qsizetype at = -1;
        if (ContainsNoCase(arguments[i], QStringLiteral("/restart:"), &at))
            m_restartName = arguments[i].mid(at + 9).toStdWString();
    }
    if (!m_restartName.empty()) {
        LogHelper::GetInstance()->Info(L"CPlexaExplorerApp::InitInstance", __LINE__, L"restart hand-over {0}",
                                       m_restartName);
        std::error_code tmpError;
        m_snapshot = explorer::ReadHandOver(m_restartName, explorer::CExplorerProfile::KeyFile(),
                                            fs::temp_directory_path(tmpError));
        m_sceneId = m_snapshot.scene;
        if (m_snapshot.stelk)
            m_stelk = true;
    }

    // Another program holding the foreign guard keeps this one from starting.
    {
        plexa::os::FileLock probe;
        if (!probe.Lock(plexa::os::SingleInstance::DefaultLockFile(explorer::kForeignLockName), false)) {
            LogHelper::GetInstance()->Info(L"CPlexaExplorerApp::InitInstance", __LINE__,
                                           L"the foreign guard is held: not starting");
            return false;
        }
    }

    ProgramDir();
    InstallEndRequestHandler();
    CheckCrashNotice();
    InstallCrashHandler();

    InitTVKExplorerHelper();
    explorer::LoadProgramTexts();
    m_crashText = explorer::QText(L"IDC_TVKEXPLORER_CRASH");
    m_warnOverflowText = explorer::QText(L"IDP_WARNCOUNTOVERFLOW");

    InitConnection(&CPlexaExplorerApp::ConnectionEventEntry, 0);
    m_connectionUp = true;
    InitEventManager();
    InitPluginManager();

    // "layoutR" as a whole argument: the docking layout starts from its defaults.
    if (arguments.contains(QStringLiteral("layoutR"), Qt::CaseSensitive))
        explorer::CExplorerProfile::RemoveSection(QStringLiteral("Workspace"));

    std::wstring password;
    if (!m_steps.login || m_steps.login(password) != ui::IDOK) {
        std::fill(password.begin(), password.end(), L'\0');
        UnitConnection();
        m_connectionUp = false;
        return false;
    }

    std::error_code ec;
    fs::create_directories(fs::path(ProgramDir()) / ".tvkexplorer", ec);
    // The main menu: its description now that the user's rights are known,
    // and the plug-ins' requests from here on.
    CMainMenuManager::Instance().Init(CMainMenuManager::MenuFolder(ProgramDir()));
    m_menuUp = true;
    CMainMenuManager::SubscribeEvents();

    // The scene a restart handed over is entered again; the frame opens
    // whatever the master answers. The request runs off the UI thread (it
    // may wait up to its time-out) and its result is only logged.
    if (!m_sceneId.empty()) {
        m_sceneEntry = QtConcurrent::run([scene = m_sceneId] {
            std::wstring end;
            const std::uint64_t result = EnterSceneSTL(scene, end, 3000);
            LogHelper::GetInstance()->Info(L"CPlexaExplorerApp::InitInstance", __LINE__,
                                           L"scene {0} entered again: result {1} {2}", scene,
                                           std::to_wstring(result), end);
        });
    }
    std::fill(m_snapshot.password.begin(), m_snapshot.password.end(), L'\0');
    m_snapshot.password.clear();
    m_snapshot.host.clear();
    m_snapshot.user.clear();

    // After the login a lost connection ends the session (the main window's entry).
    InstallSessionForwarder();

    // The layout lock is known before the frame makes its plug-ins' panes.
    if (m_stelk) {
        m_layoutUnlocked = false;
    } else {
        std::wstring lock;
        GetOidValueFromXML(L"LockLayout", lock, L"Lock");
        m_layoutUnlocked = QString::fromStdWString(lock).compare(QStringLiteral("true"), Qt::CaseInsensitive) != 0;
    }

    QWidget *frame = m_steps.createMainFrame ? m_steps.createMainFrame(password) : nullptr;
    std::fill(password.begin(), password.end(), L'\0');
    password.clear();
    if (!frame)
        return false;
    m_mainWnd = frame;
    return true;
}

// ---- Crash notice -------------------------------------------------------------------------

void CPlexaExplorerApp::CheckCrashNotice()
{
    const fs::path dumps = fs::path(ProgramDir()) / "dmp";
    const std::string program = plexa::os::ExecutablePath().filename().string();
    const std::string marker = (dumps / (program + ".closing-crash")).string();
    if (marker.size() < sizeof(g_closingMarker))
        std::memcpy(g_closingMarker, marker.c_str(), marker.size() + 1);

    const qint64 lastStart = explorer::CExplorerProfile::GetString(QStringLiteral("Settings"),
                                                                   QStringLiteral("LastStart")).toLongLong();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    explorer::CExplorerProfile::SetString(QStringLiteral("Settings"), QStringLiteral("LastStart"),
                                          QString::number(now));
    std::error_code ec;
    // A fault while closing leaves its trace but no notice.
    if (fs::remove(marker, ec))
        return;
    if (lastStart <= 0)
        return;
    for (const auto &entry : fs::directory_iterator(dumps, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(program + "_", 0) != 0 || entry.path().extension() != ".dmp")
            continue;
        std::error_code ec2;
        const auto written = fs::last_write_time(entry.path(), ec2);
        if (ec2)
            continue;
        const auto sinceEpoch = std::chrono::file_clock::to_sys(written).time_since_epoch();
        if (std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count() > lastStart) {
            m_crashNoticePending = true;
            LogHelper::GetInstance()->Warn(L"CPlexaExplorerApp::CheckCrashNotice", __LINE__,
                                           L"the last run ended in a fault: {0}", shared::UTF8ToUTF16(name));
            return;
        }
    }
}

void CPlexaExplorerApp::InstallCrashHandler()
{
    plexa::os::CrashHandlerOptions options;
    options.dumpDir = fs::path(ProgramDir()) / "dmp";
    options.version = explorer::FileVersion().toStdString();
    // The fault's line in the client's logs, prepared now.
    const std::string logs = shared::UTF16ToUTF8(QPath::GetAppDataDir(L"TVK_PlexaClient/logs"));
    int at = 0;
    for (const char *file : {"plexa_log.log", "plexa_error.log"}) {
        if (g_crashLogFds[at] < 0)
            g_crashLogFds[at] = ::open((logs + file).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ++at;
    }
    const std::string tail = "] [thread " + std::to_string(::getpid()) +
                             "] [error] the program ended in a fault; its stack trace is in " +
                             options.dumpDir.string() + " [CPlexaExplorerApp::OnCrash(line:" +
                             std::to_string(__LINE__) + ")]\n";
    if (tail.size() < sizeof(g_crashLineTail))
        std::memcpy(g_crashLineTail, tail.c_str(), tail.size() + 1);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (::localtime_r(&now, &local))
        g_utcOffsetSeconds = local.tm_gmtoff;
    plexa::os::InstallCrashHandler(&OnCrash, options);
}

QString CPlexaExplorerApp::TakeCrashNotice()
{
    if (!m_crashNoticePending || m_crashText.isEmpty())
        return {};
    m_crashNoticePending = false;
    return m_crashText;
}

// ---- Shut-down ----------------------------------------------------------------------------

void CPlexaExplorerApp::FreeAllResourceBeforeExit()
{
    if (m_cleanupRuns == 0) {
        ++m_cleanupRuns;
        try {
            SetConnectionForwarder({});
            if (m_menuUp) {
                CMainMenuManager::WithdrawEvents();
                CMainMenuManager::Instance().Uninit();
                m_menuUp = false;
            }
            UnloadLangDesc();
            UninitTVKExplorerHelper();
            UnInitPluginManager();
            UnInitEventManager();
            if (m_connectionUp) {
                UnitConnection();
                m_connectionUp = false;
            }
            if (m_uiStarted) {
                ShutdownQCLSoftwareUI();
                m_uiStarted = false;
            }
        } catch (...) {
            LogHelper::GetInstance()->Error(L"CPlexaExplorerApp::FreeAllResourceBeforeExit", __LINE__,
                                            L"CPlexaExplorerApp::FreeAllResourceBeforeExit __except\n");
        }
        // Once, with the clean-up: a log-out closes the frame and then ends
        // the program, and both come here.
        LogHelper::GetInstance()->Info(L"CPlexaExplorerApp::FreeAllResourceBeforeExit", __LINE__,
                                       L"plexa_client exited at: {0}", Now());
    }
}

void CPlexaExplorerApp::OnMainWindowClosed()
{
    FreeAllResourceBeforeExit();
    if (m_inEventLoop)
        QCoreApplication::exit(0);
}

int CPlexaExplorerApp::ExitInstance()
{
    m_sceneEntry.waitForFinished();
    if (m_mainWnd) {
        // The frame closes without asking and without logging out twice.
        QWidget *frame = m_mainWnd;
        frame->setProperty("plexaQuitFlag", true);
        frame->close();
        if (m_mainWnd)
            delete frame;
    }
    FreeAllResourceBeforeExit();
    // The profile's changes are in the file when the program ends.
    explorer::CExplorerProfile::Flush();
    return 0;
}

int CPlexaExplorerApp::Run(const QStringList &arguments)
{
    if (InitInstance(arguments) && m_mainWnd) {
        m_inEventLoop = true;
        QApplication::exec();
        m_inEventLoop = false;
    }
    // A frame that ended the loop waits for its deferred deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return ExitInstance();
}

// ---- Connection events --------------------------------------------------------------------

void CPlexaExplorerApp::ConnectionEventEntry(unsigned status, unsigned module, const wchar_t *host, std::uintptr_t)
{
    if (CPlexaExplorerApp *app = g_app)
        app->ForwardConnectionEvent(status, module, host ? host : L"");
}

void CPlexaExplorerApp::InstallSessionForwarder()
{
    SetConnectionForwarder([this](unsigned status, unsigned, const std::wstring &) {
        if (status != 0 && m_mainWnd)
            ui::PostMessage(m_mainWnd, explorer_msg::WM_USER_QUIT, 0, explorer_msg::kQuitConnectionLost);
    });
}

void CPlexaExplorerApp::SetConnectionForwarder(Forwarder forwarder)
{
    std::lock_guard<std::mutex> g(m_forwarderLock);
    m_forwarder = std::move(forwarder);
}

void CPlexaExplorerApp::ForwardConnectionEvent(unsigned status, unsigned module, const std::wstring &host)
{
    std::lock_guard<std::mutex> g(m_forwarderLock);
    if (m_forwarder)
        m_forwarder(status, module, host);
}
