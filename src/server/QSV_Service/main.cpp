// Entry point of the master service QSV_Service. With a command option it
// describes, installs, removes, starts or stops the systemd service and ends;
// otherwise it runs the service: under systemd when systemd started it, else
// in the console until "q" or "Q" is typed or SIGINT/SIGTERM arrives. Only the
// process that runs the service takes the single-instance lock.
#include "config_items.h"
#include "debug_log.h"
#include "debug_log_option.h"
#include "net_server.h"
#include "option_store.h"
#include "plexa_service.h"
#include "req_dispatcher.h"
#include "service_files.h"
#include "service_log.h"
#include "service_runner.h"
#include "extra_options.h"
#include "text_p.h"
#include "xml_pages.h"

#include <QSV_CommonHelper/TVKHelper.h>
#include <QCL_CommonHelper/LogHelper.h>
#include <QSV_Logger/TvkLoggerMgr.h>
#include <QSV_NetworkHelper/VAsyncTypes.h>
#include <plexa_os/CrashHandler.h>
#include <plexa_os/FileLock.h>
#include <plexa_os/Log.h>
#include <plexa_os/Paths.h>
#include <plexa_os/Service.h>
#include <plexa_os/SysCalls.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <regex>
#include <thread>
#include <vector>

using namespace qsv;

namespace {

std::string Narrow(const wchar_t *w) { return ToUtf8(w); }

svcrun::ServiceProgramTexts ProgramTexts()
{
    svcrun::ServiceProgramTexts t;
    t.name = Narrow(SERVICE_NAME);
    t.unitDescription = Narrow(SERVICE_DESCRIPTION);
    t.fileDescription = Narrow(SERVICE_DESCRIPTION);
    t.fileVersion = Narrow(ServiceVersion());
    t.company = Narrow(SERVICE_COMPANY);
    t.copyright = Narrow(SERVICE_COPYRIGHT);
    // The database (with its secret key) lives in VResource/.
    t.privateFiles = {"ServiceMgrConfig.xml", "ServiceMgrConfig.key", "SERVERCONFIG.xml", "snapshot.xml"};
    t.privateFolders = {"VResource"};
    return t;
}

// Product name and version: "NAME<major>[.<minor>]" from the "ProductName"
// setting, else the built-in "PLEXA2.0".
void IdentifyProduct()
{
    ServiceTexts &t = ServiceVersionTexts();
    std::wstring text = t.productName + t.productVersion;
    GetServerConfigString(L"ProductName", text);
    std::wsmatch m;
    static const std::wregex re(L"([[:alpha:]-]+)([0-9]+)(?:\\.*)([0-9]*)(?:\\.*)");
    if (!std::regex_search(text, m, re))
        return;
    const std::wstring name = m[1].str();
    const std::wstring minor = m[3].str();
    const std::wstring version = m[2].str() + L"." + (minor.empty() ? std::wstring(L"0") : minor);
    if (!version.empty()) {
        t.productVersion = version;
        t.softVersion = version + SOFT_VERSION_SUFFIX;
    }
    if (!name.empty())
        t.productName = name;
}

int RunTheService(bool forceConsole)
{
    const std::filesystem::path exe = plexa::os::ExecutablePath();
    if (exe.empty()) {
        std::printf("\nGetModuleFileName failed.");
        return -1;
    }
    SetServiceDirFromExePath(FromUtf8(exe.string()));
    const auto logFile = plexa::os::LocalAppDataDir() / "TVK_PlexaServer" / "logs" / "QSV_Service" / "QSV_Service.log";
    if (tvk_logger::CTvkLoggerMgr::InitDefault(logFile, true))
        UseServiceLogger(true);
    // The drivers log through LogHelper: its files sit beside the service log.
    LogHelper::GetInstance()->Initialize(FromUtf8(logFile.parent_path().string()), false);

    plexa::os::SingleInstance instance;
    if (!instance.Acquire(ToUtf8(SettingsDir()) + "QSV_Service.lock")) {
        ServiceLog(LogLevel::Error, "wmain", "QSV_Service is already an instance running.");
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
        return 0;
    }
    ServiceLog(
        LogLevel::Info, "wmain", "QSV_Service started at:" + [] {
            char buf[32];
            std::time_t now = std::time(nullptr);
            std::tm tm{};
            localtime_r(&now, &tm);
            std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
            return std::string(buf);
        }());

    WriteConfigItemValue(SERVICE_MGR_CONFIG_NAME, ITEM_MASTER_INIT_STATUS, L"0");
    SdkPathOption() = std::make_shared<C3RdSdkPath>();

    if (!VSucceeded(DllInitVAsync())) {
        ServiceLog(LogLevel::Error, "wmain", "the network library did not start");
        return 0;
    }
    // Client connections on loops of their own (one per usable processor);
    // without them they share the network library's runtime.
    if (!VSucceeded(StartClientLoops()))
        ServiceLog(LogLevel::Warn, "wmain", "the client loops did not start; clients share the network threads");
    IdentifyProduct();
    if (GetServerConfigInt(ITEM_LAST_RUN_STATUS, 0) > 0)
        ServiceVersionTexts().lastRunStatus = L"abnormal";
    if (!SetServerConfigString(ITEM_LAST_RUN_STATUS, L"1"))
        ServiceLog(LogLevel::Warn, "wmain", "the run status could not be written: the next start cannot tell an "
                                            "abnormal end");
    const int maxBody = GetServerConfigInt(ITEM_MAX_PACKET_BODY, 0);
    if (maxBody > 0)
        SetMaxPacketBodyBytes(static_cast<std::uint64_t>(maxBody));
    ApplyConnectionSettings();
    // Every client holds two descriptors: the 1024 a service gets by
    // default leave too few for accept() under load.
    unsigned long long files = 0;
    if (!plexa::os::RaiseOpenFileLimit(&files))
        ServiceLog(LogLevel::Warn, "wmain", "the open-file limit could not be raised; it is " + std::to_string(files));
    SetStartTicks(std::chrono::steady_clock::now(), std::chrono::system_clock::now());
    DllInitTVKHelper();
    RegisterDebugLogOption();

    plexa::os::ServiceHooks hooks;
    hooks.start = [] { return CPLEXAService::Start(0, nullptr); };
    hooks.stop = [] { CPLEXAService::Stop(); };
    plexa::os::RunOptions options;
    options.forceConsole = forceConsole;
    options.inputFd = 0;
    if (plexa::os::ResolveRunMode(forceConsole) == plexa::os::RunMode::Console) {
        std::printf("Running is console mode...");
        std::fflush(stdout);
    }
    const plexa::os::RunOutcome outcome = plexa::os::RunService(hooks, options);
    // A master that did not come up (a manager or its listeners failed)
    // ends with an error, so whoever started it sees the failure.
    int exitCode = outcome == plexa::os::RunOutcome::Stopped && !CPLEXAService::FailedAfterStart() ? 0 : 1;

    if (!SetServerConfigString(ITEM_LAST_RUN_STATUS, L"0"))
        ServiceLog(LogLevel::Warn, "ExitMain", "the run status could not be written: the next start reads this end "
                                               "as abnormal");
    DllUninitTVKHelper();
    // Each stop that gives up logs it through the network library's sink;
    // the count covers the drivers' and plug-ins' own runtimes too.
    static_cast<void>(StopClientLoops());
    static_cast<void>(DllUninitVAsync());
    if (const int stops = VAsyncStopsGivenUp(); stops > 0) {
        // The threads given up on finish their callback alone; the run did
        // not end cleanly, and its status says so unless it failed already.
        ServiceLog(LogLevel::Error, "ExitMain",
                   std::to_string(stops) + " stop(s) of the network runtimes gave up on threads still inside a "
                                           "callback; the service ends without them");
        if (exitCode == 0)
            exitCode = plexa::os::kExitStopGaveUp;
    }
    CPLEXAService::FinalRelease();
    SdkPathOption().reset();
    ServiceLog(LogLevel::Info, "ExitMain", "server exit main");
    UseServiceLogger(false);
    LogHelper::GetInstance()->UnInitialize();
    tvk_logger::CTvkLoggerMgr::UnInit();
    return exitCode;
}

} // namespace

int main(int argc, char **argv)
{
    plexa::os::InstallCrashHandler();
    plexa::os::KeepNewFilesPrivate();
    // Command threads allocate and free request-sized blocks all the time;
    // with the allocator's defaults each thread's heap kept shrinking and
    // growing (an unmapping with a cross-processor flush each time), which
    // the profile of 64 concurrent changing clients showed above the work:
    // a heap keeps up to 8 MiB freed, far above what a small request takes.
    // Blocks of 1 MiB and more (a large request's text, a whole-list
    // answer) get mappings of their own and go back whole when freed. The
    // threads share two heaps: with one heap per thread (about forty in a
    // running master), a lower platform's catalogue of 12,000 cameras, whose
    // parts and listings land on one command thread after another, left each
    // heap holding its own largest turn: +320 MiB at the peak for some
    // 60 MiB in use at once.
    plexa::os::KeepFreedHeap(std::size_t(1) << 20, std::size_t(8) << 20, std::size_t(1) << 20);
    plexa::os::LimitHeaps(2);
    // Each request's parse took a 32 KiB page from those shared heaps and
    // gave it back, under a heap lock the command threads queued on.
    KeepXmlPagesPerThread();
    std::setlocale(LC_ALL, "");
    plexa::os::SetLogSink([](plexa::os::LogLevel level, std::string_view line) {
        ServiceLog(level == plexa::os::LogLevel::Error ? LogLevel::Error : LogLevel::Info, "os", std::string(line));
    });
    // The network layer writes to standard error unless given a sink; here
    // its lines join the master's log, a line repeated within a minute once.
    SetVAsyncLogSink([](VAsyncLogLevel level, const char *message) {
        LogNetworkLayerLine(static_cast<int>(level), message);
    });

    const svcrun::OptionsOutcome options = svcrun::RunServiceOptions(ProgramTexts(), argc, argv);
    if (options.commandGiven)
        return options.exitCode;
    return RunTheService(options.console);
}
