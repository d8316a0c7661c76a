// Kandor: the network service of the display cubes.
#include <Kandor/KandorLog.h>
#include <Kandor/KandorService.h>

#include <plexa_os/CrashHandler.h>
#include <plexa_os/Service.h>

int main(int argc, char **argv)
{
    plexa::os::InstallCrashHandler(nullptr, {.dumpDir = {}, .version = KANDOR_FILE_VERSION});
    plexa::os::KeepNewFilesPrivate();
    plexa::os::RaiseOpenFileLimit();
    return kandor::KandorMain(argc, argv, {});
}
