// The program's command line and run: "-v", "-i", "-u", "-d" or none.
#include <Kandor/KandorService.h>

#include <Kandor/KandorLog.h>

#include <plexa_os/Paths.h>
#include <plexa_os/Service.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iostream>

namespace kandor {

namespace {

constexpr int kAlreadyRunning = 183;

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

plexa::os::ServiceDefinition Definition(const HostEnvironment &env)
{
    plexa::os::ServiceDefinition def;
    def.name = VersionInfo::internalName;
    def.description = VersionInfo::fileDescription;
    if (!env.unitDir.empty())
        def.unitDir = env.unitDir;
    if (!env.systemctl.empty())
        def.systemctl = env.systemctl;
    def.createUser = env.createUser;
    // Its settings may hold device passwords.
    def.privateFiles = {"config.ini"};
    def.reload = env.reload;
    // A test that starts the program points it at its own system through
    // the test-only library, as the other service programs.
    plexa::os::ApplyServiceSystemForTest(def);
    return def;
}

bool PrintState(std::ostream &out, const plexa::os::ServiceDefinition &def)
{
    const bool installed = plexa::os::IsServiceInstalled(def);
    out << "\tThe service is" << (installed ? " currently" : " not") << " installed\n";
    return installed;
}

int Run(const HostEnvironment &env)
{
    ServiceOptions options = env.service;
    const std::filesystem::path folder = options.folder.empty() ? plexa::os::StateDir() : options.folder;
    KandorService service;
    plexa::os::ServiceHooks hooks;
    hooks.start = [&] { return service.Start(options) ? 0 : 1; };
    bool stoppedClean = true;
    hooks.stop = [&] { stoppedClean = service.Stop(); };
    plexa::os::RunOptions run;
    run.lockFile = folder / "Kandor.lock";
    run.forceConsole = !plexa::os::StartedBySystemd();
    switch (plexa::os::RunService(hooks, run)) {
    case plexa::os::RunOutcome::Stopped:
        // A stop that gave up on threads (logged) ends with a status that
        // says so, for systemd and scripts.
        return stoppedClean ? 0 : plexa::os::kExitStopGaveUp;
    case plexa::os::RunOutcome::AlreadyRunning: {
        const char *text = "Kandor is already running; this second start ends.";
        std::cerr << text << "\n";
        WriteLog("%s", text);
        return kAlreadyRunning;
    }
    case plexa::os::RunOutcome::StartFailed:
        // The design ends with 0 here; a start that failed is reported as
        // such so that systemd and scripts see it.
        return 1;
    }
    return 1;
}

} // namespace

int KandorMain(int argc, char **argv, const HostEnvironment &env)
{
    std::ostream &out = env.out ? *env.out : std::cout;
    WriteLog("############################### Kandor starting ##############################");
    WriteLog("%s", std::string(71, '#').c_str());
    if (argc > 1) {
        const std::string option = Lower(argv[1]);
        const plexa::os::ServiceDefinition def = Definition(env);
        if (option == "-v") {
            out << "\t" << VersionInfo::internalName << " " << VersionInfo::fileVersion << "\n";
            out << "\t" << VersionInfo::legalCopyright << " " << VersionInfo::companyName << "\n";
            PrintState(out, def);
            return 0;
        }
        if (option == "-i") {
            plexa::os::ServiceDefinition install = def;
            if (argc > 3) {
                install.dependency = argv[3];
                if (!plexa::os::IsUnitName(install.dependency)) {
                    out << "****The dependency is not a unit name (letters, digits, \"-\", \"_\", \".\", \"@\", at "
                           "most "
                           "254 characters); nothing installed\n";
                    return 2;
                }
            }
            if (PrintState(out, def))
                return 0;
            const plexa::os::ServiceResult r = plexa::os::InstallService(install);
            if (r.ok)
                out << "\t" << def.name << " is installed\n";
            else
                out << "****Winapi Failed, Error No: " << r.message << "\n";
            return r.ok ? 0 : 1;
        }
        if (option == "-u") {
            if (!PrintState(out, def))
                return 0;
            const plexa::os::ServiceResult r = plexa::os::RemoveService(def);
            if (r.ok)
                out << "\t" << def.name << " removed\n";
            else
                out << "****Winapi Failed, Error No: " << r.message << "\n";
            return r.ok ? 0 : 1;
        }
        if (option == "-d") {
            out << "Running is console mode....\n";
            out.flush();
            return Run(env);
        }
        return 0; // an unknown option starts nothing
    }
    if (!plexa::os::StartedBySystemd()) {
        out << "Running is console mode...\n";
        out.flush();
    }
    return Run(env);
}

} // namespace kandor
