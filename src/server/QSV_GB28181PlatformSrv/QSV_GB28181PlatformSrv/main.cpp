// Entry point of the GB28181 platform service QSV_GB28181PlatformSrv. With a
// command option it describes, installs, removes, starts or stops its
// systemd unit and ends (the routine shared by the service programs);
// otherwise it runs the service: under systemd when systemd started it, else
// in the console until "q" or "Q" is typed or SIGINT/SIGTERM arrives. Only
// the process that runs the service takes the single-instance lock.
#include "GBPS_Config.h"
#include "GBPS_TransmitMgr.h"

#include "network_run.h"
#include "service_runner.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_CommonHelper/StringUtil.h>
#include <QCL_CommonHelper/SystemInfo.h>
#include <QSV_CommonHelper/CrashDump.h>
#include <QSV_Logger/TvkLoggerMgr.h>
#include <plexa_os/CrashHandler.h>
#include <plexa_os/FileLock.h>
#include <plexa_os/Paths.h>
#include <plexa_os/Service.h>
#include <plexa_os/SysCalls.h>

#include <log4cplus/loggingmacros.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

svcrun::ServiceProgramTexts ProgramTexts()
{
    svcrun::ServiceProgramTexts t;
    t.name = shared::UTF16ToUTF8(gbsrv::SERVICE_NAME);
    t.unitDescription = "TVK Plexa GB28181Platform Service";
    t.fileDescription = "TVK Plexa GB28181 Platform Service";
    t.fileVersion = shared::UTF16ToUTF8(GetModuleFileVersion());
    t.company = "Plexa project";
    t.copyright = "Copyright the Plexa project authors";
    t.privateFiles = {"ServiceMgrConfig.xml", "ServiceMgrConfig.key", "GB28181PlatformDevice.xml"};
    return t;
}

// The start and stop routines of the service run.
int StartService()
{
    LogHelper::GetInstance()->Info(L"CVGB28181Srv::Start", __LINE__, L"Start GB28181 Service...");
    gbsrv::CTransmitMgr::GetInstance().Init();
    gbsrv::SetConfigValue(gbsrv::ITEM_INIT_STATUS, L"1");
    return 0;
}

void StopService() { gbsrv::CTransmitMgr::GetInstance().Uninit(); }

int RunTheService(bool forceConsole)
{
    const std::filesystem::path exe = plexa::os::ExecutablePath();
    if (exe.empty()) {
        std::printf("\nGetModuleFileName failed.");
        return -1;
    }
    // Everything the service reads through AppFolder it also writes (or is
    // kept beside what it writes): its settings, keys and lock.
    const std::filesystem::path state = plexa::os::StateDirOf(exe.parent_path());
    gbsrv::SetAppFolder(shared::UTF8ToUTF16(state.string()));
    const auto logDir = plexa::os::LocalAppDataDir() / "TVK_PlexaServer" / "logs" / "QSV_GB28181PlatformSrv";
    LogHelper::GetInstance()->Initialize(shared::UTF8ToUTF16(logDir.string()), true);
    // The service's log category "GB28181" from its properties file beside the
    // executable, else the default set-up.
    const auto properties = exe.parent_path() / "GB28181Logger.log4cplus.properties";
    // The file's log file lies in the log folder, not in the working
    // directory (which is "/" under systemd).
    std::error_code ec;
    std::filesystem::create_directories(logDir, ec);
    ::setenv("PLEXA_GB28181_LOG_DIR", logDir.string().c_str(), 1);
    if (std::filesystem::exists(properties, ec))
        tvk_logger::CTvkLoggerMgr::Init(properties.string());
    else
        tvk_logger::CTvkLoggerMgr::InitDefault(logDir / "QSV_GB28181PlatformSrv.log", false);

    int code = 0;
    plexa::os::SingleInstance instance;
    if (!instance.Acquire(state / "QSV_GB28181PlatformSrv.lock")) {
        LogHelper::GetInstance()->Info(L"wmain", __LINE__, L"QSV_GB28181PlatformSrv is already an instance running.");
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    } else {
        shared::CFireWallRule rule;
        rule.name = L"QSV_GB28181PlatformSrv";
        rule.description = shared::UTF8ToUTF16(ProgramTexts().fileDescription);
        rule.application_name = shared::UTF8ToUTF16(exe.string());
        // The service starts whatever the answer; only an unexpected one
        // (not "not supported", which is this system's) is worth a line.
        if (const long fw = shared::AddWinFirewallRule(rule); !shared::FirewallAnswerExpected(fw))
            LogHelper::GetInstance()->Info(L"wmain", __LINE__, L"Firewall rule not added: {0}", fw);
        gbsrv::SetConfigValue(gbsrv::ITEM_INIT_STATUS, L"0");
        plexa::os::ServiceHooks hooks;
        hooks.start = [] { return StartService(); };
        hooks.stop = [] { StopService(); };
        code = svcrun::RunOnNetwork(hooks, forceConsole);
    }
    // Logged while the logger still runs.
    LogHelper::GetInstance()->Info(L"ExitMain", __LINE__, L"server exit main");
    tvk_logger::CTvkLoggerMgr::UnInit();
    LogHelper::GetInstance()->UnInitialize();
    return code;
}

} // namespace

int main(int argc, char **argv)
{
    plexa::os::InstallCrashHandler();
    plexa::os::KeepNewFilesPrivate();
    // A catalogue's conversion makes some ninety small blocks a camera (its
    // record's map of keys and values), and the lists are freed whole once
    // published. Parked for a later sweep, the freed blocks of one part were
    // swept by the next part's first large request: half of a conversion's
    // time, and a sweep through memory that other work on the machine
    // slows most. Merged as they are freed, the service spends a third less
    // on the conversion and its frees together.
    plexa::os::MergeSmallFreedBlocks();
    std::setlocale(LC_ALL, "");
    const svcrun::OptionsOutcome options = svcrun::RunServiceOptions(ProgramTexts(), argc, argv);
    if (options.commandGiven)
        return options.exitCode;
    return RunTheService(options.console);
}
