// A small service program built on the service-control layer, run by the
// tests as a child process:
//   ServiceDemo [-console] [--lock=<file>] [--crash]   run; prints "started" and "stopped"
//   ServiceDemo -install|-delete|-start|-stop           control; exit 0 on success, 1 on failure
// PLEXA_TEST_UNIT_DIR and PLEXA_TEST_SYSTEMCTL redirect the unit folder and
// the systemctl program, so the tests never touch the real system.
#include <plexa_os/CrashHandler.h>
#include <plexa_os/Paths.h>
#include <plexa_os/Service.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace plexa::os;

namespace {

volatile int *g_nowhere = nullptr;

void Say(const char *text)
{
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    InstallCrashHandler(nullptr, {.dumpDir = {}, .version = "1.2:3"});

    ServiceDefinition def;
    def.name = "plexa-demo";
    def.description = "Plexa demo service";
    def.user = "plexa";
    def.arguments = {"-console"};
    if (const char *dir = std::getenv("PLEXA_TEST_UNIT_DIR"))
        def.unitDir = dir;
    if (const char *ctl = std::getenv("PLEXA_TEST_SYSTEMCTL"))
        def.systemctl = ctl;

    RunOptions run;
    run.lockFile = ExecutableDir() / "demo.lock";
    bool crash = false;
    bool commandGiven = false;
    bool commandFailed = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.rfind("--lock=", 0) == 0) {
            run.lockFile = arg.substr(7);
            continue;
        }
        if (arg == "--crash") {
            crash = true;
            continue;
        }
        ServiceResult r{true, {}};
        switch (ParseServiceCommand(arg)) {
        case ServiceCommand::Install:
            r = InstallService(def);
            commandGiven = true;
            break;
        case ServiceCommand::Delete:
            r = RemoveService(def);
            commandGiven = true;
            break;
        case ServiceCommand::Start:
            r = StartService(def);
            commandGiven = true;
            break;
        case ServiceCommand::Stop:
            r = StopService(def);
            commandGiven = true;
            break;
        case ServiceCommand::Version:
            commandGiven = true;
            Say(IsServiceInstalled(def) ? "installed" : "not installed");
            break;
        case ServiceCommand::Console: run.forceConsole = true; break;
        case ServiceCommand::None: break;
        }
        if (!r.ok) {
            std::fprintf(stderr, "%s\n", r.message.c_str());
            commandFailed = true;
        }
    }
    if (commandGiven)
        return commandFailed ? 1 : 0;

    ServiceHooks hooks;
    hooks.start = [&] {
        Say("started");
        if (crash)
            *g_nowhere = 1; // on purpose
        return 0;
    };
    hooks.stop = [] { Say("stopped"); };
    switch (RunService(hooks, run)) {
    case RunOutcome::Stopped: return 0;
    case RunOutcome::AlreadyRunning: return 3;
    case RunOutcome::StartFailed: return 4;
    }
    return 5;
}
