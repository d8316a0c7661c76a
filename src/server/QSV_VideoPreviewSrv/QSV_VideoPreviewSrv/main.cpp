// Entry point of the preview service QSV_VideoPreviewSrv. With a command
// option it describes, installs, removes, starts or stops its systemd unit
// and ends (the routine shared with the master); otherwise it runs the
// service: under systemd when systemd started it, else in the console until
// "q" or "Q" is typed or SIGINT/SIGTERM arrives. Only the process that runs
// the service takes the single-instance lock.
#include "VPS_Config.h"
#include "VPS_PreviewSrv.h"

#include "network_run.h"
#include "service_runner.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_CommonHelper/StringUtil.h>
#include <QCL_CommonHelper/SystemInfo.h>
#include <QSV_CommonHelper/CrashDump.h>
#include <QSV_Logger/TvkLoggerMgr.h>
#include <plexa_os/CrashHandler.h>
#include <plexa_os/FileLock.h>
#include <plexa_os/Log.h>
#include <plexa_os/Paths.h>
#include <plexa_os/Service.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <thread>

namespace {

svcrun::ServiceProgramTexts ProgramTexts()
{
    svcrun::ServiceProgramTexts t;
    t.name = "QSV_VideoPreviewSrv";
    t.unitDescription = "TVK Plexa Preview Service";
    t.fileDescription = "TVK Plexa Visualization Control Video Preview Service";
    t.fileVersion = shared::UTF16ToUTF8(GetModuleFileVersion());
    t.company = "Plexa project";
    t.copyright = "Copyright the Plexa project authors";
    t.privateFiles = {"ServiceMgrConfig.xml", "ServiceMgrConfig.key", "PreviewConfig.xml"};
    return t;
}

int RunTheService(bool forceConsole)
{
    const std::filesystem::path exe = plexa::os::ExecutablePath();
    if (exe.empty()) {
        std::printf("\nGetModuleFileName failed.");
        return -1;
    }
    vps::SetAppFolder(shared::UTF8ToUTF16(exe.parent_path().string()));
    const std::filesystem::path state = plexa::os::StateDirOf(exe.parent_path());
    vps::SetSettingsFolder(shared::UTF8ToUTF16(state.string()));
    const auto logDir = plexa::os::LocalAppDataDir() / "TVK_PlexaServer" / "logs" / "QSV_VideoPreviewSrv";
    LogHelper::GetInstance()->Initialize(shared::UTF8ToUTF16(logDir.string()), true);
    tvk_logger::CTvkLoggerMgr::InitDefault(logDir / "QSV_VideoPreviewSrv.log", false);
    // The platform layer's lines (a plug-in the loader refuses ...) go to the
    // service's log.
    plexa::os::SetLogSink([](plexa::os::LogLevel level, std::string_view line) {
        const std::wstring text = shared::UTF8ToUTF16(std::string(line));
        if (level == plexa::os::LogLevel::Error)
            LogHelper::GetInstance()->Error(L"os", __LINE__, L"{0}", text);
        else if (level == plexa::os::LogLevel::Warning)
            LogHelper::GetInstance()->Warn(L"os", __LINE__, L"{0}", text);
        else
            LogHelper::GetInstance()->Info(L"os", __LINE__, L"{0}", text);
    });

    int code = 0;
    plexa::os::SingleInstance instance;
    if (!instance.Acquire(state / "QSV_VideoPreviewSrv.lock")) {
        LogHelper::GetInstance()->Info(L"wmain", __LINE__, L"VideoPreviewSrv is already an instance running.");
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    } else {
        shared::CFireWallRule rule;
        rule.name = L"QSV_VideoPreviewSrv";
        rule.description = shared::UTF8ToUTF16(ProgramTexts().fileDescription);
        rule.application_name = shared::UTF8ToUTF16(exe.string());
        // The service starts whatever the answer; only an unexpected one
        // (not "not supported", which is this system's) is worth a line.
        if (const long fw = shared::AddWinFirewallRule(rule); !shared::FirewallAnswerExpected(fw))
            LogHelper::GetInstance()->Info(L"wmain", __LINE__, L"Firewall rule not added: {0}", fw);
        vps::WriteConfigItem(vps::SERVICE_MGR_CONFIG, vps::ITEM_INIT_STATUS, L"0");
        plexa::os::ServiceHooks hooks;
        hooks.start = [] { return vps::CVPreviewSrv::Start(); };
        hooks.stop = [] { vps::CVPreviewSrv::Stop(); };
        code = svcrun::RunOnNetwork(hooks, forceConsole);
    }
    LogHelper::GetInstance()->Info(L"ExitMain", __LINE__, L"server exit main");
    plexa::os::SetLogSink({});
    tvk_logger::CTvkLoggerMgr::UnInit();
    LogHelper::GetInstance()->UnInitialize();
    return code;
}

} // namespace

int main(int argc, char **argv)
{
    plexa::os::InstallCrashHandler();
    plexa::os::KeepNewFilesPrivate();
    std::setlocale(LC_ALL, "");
    const svcrun::OptionsOutcome options = svcrun::RunServiceOptions(ProgramTexts(), argc, argv);
    if (options.commandGiven)
        return options.exitCode;
    return RunTheService(options.console);
}
