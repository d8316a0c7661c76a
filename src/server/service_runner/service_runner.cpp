// The command line of the service programs (see service_runner.h).
#include "service_runner.h"

#include <plexa_os/Paths.h>

#include <cstdio>

namespace svcrun {

namespace {

// Prints the state on both branches, so its callers need not report it again. The details follow
// only for an installed service.
bool IsInstalledCheck(const ServiceProgramTexts &texts, const plexa::os::ServiceDefinition &def)
{
    if (plexa::os::IsServiceInstalled(def)) {
        std::printf("\tThe %s is currently installed.\n", texts.name.c_str());
        PrintDetails(texts, def);
        return true;
    }
    std::printf("\tThe %s is not installed.\n", texts.name.c_str());
    std::fflush(stdout);
    return false;
}

} // namespace

// Built anew on each call from the texts and the path of the running program, so an install
// registers the very binary that was started with the command.
plexa::os::ServiceDefinition Definition(const ServiceProgramTexts &texts)
{
    plexa::os::ServiceDefinition def;
    def.name = texts.name;
    def.description = texts.unitDescription;
    def.executable = plexa::os::ExecutablePath();
    // The services run as their own account, made by "-install" when missing.
    def.createUser = true;
    // The two private lists are assigned after this call, so they come from the texts whatever it
    // does to the definition.
    plexa::os::ApplyServiceSystemForTest(def);
    def.privateFiles = texts.privateFiles;
    def.privateFolders = texts.privateFolders;
    return def;
}

void PrintDetails(const ServiceProgramTexts &texts, const plexa::os::ServiceDefinition &def)
{
    std::printf("\tVersion: %s\n\tDescription: %s\n\tCompanyName: %s\n\tLegalCopyright: %s\n\tBinaryPathName: %s\n",
                texts.fileVersion.c_str(), texts.fileDescription.c_str(), texts.company.c_str(),
                texts.copyright.c_str(), def.executable.string().c_str());
    std::fflush(stdout);
}

// Returns false only when the platform call for the command fails. A command with nothing to do,
// such as a delete or start of a service that is not installed, counts as success.
bool RunCommand(const ServiceProgramTexts &texts, plexa::os::ServiceCommand cmd)
{
    using plexa::os::ServiceCommand;
    const auto def = Definition(texts);
    const char *name = texts.name.c_str();
    // Asked once, before the switch: this prints the state and details, which is all that Version
    // needs.
    const bool installed = IsInstalledCheck(texts, def);
    plexa::os::ServiceResult r;
    switch (cmd) {
    case ServiceCommand::Version: return true;
    case ServiceCommand::Install:
        // An installed service is left as it is: InstallService is not called again, so a changed
        // definition is not applied here.
        if (installed)
            return true;
        r = plexa::os::InstallService(def);
        if (!r.ok) {
            std::printf("****Install Failed, %s\n", r.message.c_str());
            return false;
        }
        std::printf("\tThe %s is installed.\n", name);
        PrintDetails(texts, def);
        return true;
    case ServiceCommand::Delete:
        if (!installed)
            return true;
        r = plexa::os::RemoveService(def);
        if (!r.ok) {
            std::printf("****Uninstall Failed, %s\n", r.message.c_str());
            return false;
        }
        std::printf("\tThe %s is removed.\n", name);
        return true;
    case ServiceCommand::Start:
        if (!installed)
            return true;
        r = plexa::os::StartService(def);
        if (!r.ok) {
            std::printf("****Start Service Failed, %s\n", r.message.c_str());
            return false;
        }
        std::printf("\tThe %s is running.\n", name);
        return true;
    case ServiceCommand::Stop:
        if (!installed)
            return true;
        // A stop that does not finish in time is a failure.
        r = plexa::os::StopService(def);
        if (!r.ok) {
            std::printf("****Stop Service Failed, %s\n", r.message.c_str());
            return false;
        }
        std::printf("\tThe %s is stoped.\n", name);
        return true;
    default: return true;
    }
}

// Runs the commands in argument order and goes on after a failure. If an install fails and a start
// follows, the start is still tried and exitCode is 1.
OptionsOutcome RunServiceOptions(const ServiceProgramTexts &texts, int argc, char **argv)
{
    OptionsOutcome out;
    bool allOk = true;
    for (int i = 0; i < argc; ++i) {
        const auto cmd = plexa::os::ParseServiceCommand(argv[i] ? argv[i] : "");
        if (cmd == plexa::os::ServiceCommand::None)
            continue;
        if (cmd == plexa::os::ServiceCommand::Console) {
            // Only noted for the caller: console alone leaves commandGiven false, and later
            // arguments are still read.
            out.console = true;
            continue;
        }
        // Set before the command runs, so a failed one counts as given too.
        out.commandGiven = true;
        if (!RunCommand(texts, cmd))
            allOk = false;
    }
    std::fflush(stdout);
    // Also 0 when no command was found; commandGiven tells the two cases apart.
    out.exitCode = allOk ? 0 : 1;
    return out;
}

} // namespace svcrun
