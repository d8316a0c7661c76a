// Purgel: removes the installed system this program belongs to, as the
// install record beside it lists it, after asking (or silently with "-S"),
// and never anything outside the installed tree. Exit code 0 in every case.
#include "CommandLine.h"
#include "RemoverRun.h"

#include <plexa_os/Paths.h>

#include <QApplication>
#include <QCoreApplication>

#include <filesystem>

int main(int argc, char **argv)
{
    using namespace purgel;
    const bool silent = IsSilent(ScanCommandLine(ArgumentLine(argc, argv)));

    RemovalSetup setup;
    std::error_code ec;
    setup.installDir = std::filesystem::canonical(plexa::os::ExecutableDir(), ec);
    if (ec)
        setup.installDir = plexa::os::ExecutableDir();
    setup.record = &TheInstallRecord();

    if (silent) {
        QCoreApplication app(argc, argv);
        setup.config = &TheRemoverConfig();
        setup.folders = UserFolders::Current();
        RemoverRun run(std::move(setup));
        return run.RunSilent();
    }
    QApplication app(argc, argv);
    setup.config = &TheRemoverConfig();
    setup.folders = UserFolders::Current();
    RemoverRun run(std::move(setup));
    return run.RunWindowed();
}
