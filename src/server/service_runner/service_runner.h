// The command line of the service programs (the master, the preview service
// and the services that follow them): "-version", "-install", "-delete",
// "-start", "-stop" and "-console", with the texts they print. Each program
// calls RunServiceOptions with its own names and texts; it then runs the
// service itself (console or systemd) when no command option was given.
//
// A test's replacement of the unit folder, systemctl and the account tools
// (plexa::os::SetServiceSystemForTest) applies; the programs read no test
// setting themselves.
#pragma once

#include <plexa_os/Service.h>

#include <filesystem>
#include <string>
#include <vector>

namespace svcrun {

// Names and version texts of one service program (UTF-8).
struct ServiceProgramTexts {
    std::string name;            // unit name, e.g. "QSV_VideoPreviewSrv"
    std::string unitDescription; // the unit's Description=
    std::string fileDescription; // printed as "Description:"
    std::string fileVersion;
    std::string company;
    std::string copyright;
    // What "-install" hands to the service's account (beside the executable
    // when relative): settings and key files, database and record folders.
    std::vector<std::filesystem::path> privateFiles;
    std::vector<std::filesystem::path> privateFolders;
};

// The unit of the program: the running executable, a test's replacement
// system applied.
plexa::os::ServiceDefinition Definition(const ServiceProgramTexts &texts);

// The five info lines ("\tVersion: ..." to "\tBinaryPathName: ...").
void PrintDetails(const ServiceProgramTexts &texts, const plexa::os::ServiceDefinition &def);

// Runs one command option with the master's texts; false when it failed.
bool RunCommand(const ServiceProgramTexts &texts, plexa::os::ServiceCommand cmd);

// What the command line asks for.
struct OptionsOutcome {
    bool commandGiven = false; // a command option ran: exit with exitCode
    int exitCode = 0;          // 0 when every command succeeded, else 1
    bool console = false;      // "-console" (or a prefix of it) was given
};

// Walks every argument (argv[0] included, as the options never match a path)
// in order: each that selects an option runs it; others are ignored.
OptionsOutcome RunServiceOptions(const ServiceProgramTexts &texts, int argc, char **argv);

} // namespace svcrun
