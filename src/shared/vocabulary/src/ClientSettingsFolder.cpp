// The folder in which the services' clients of this process read the
// services' secret (see ServiceAuth.h). One value for the process: the
// master's plug-ins share this library, and so the value, with the program
// or the test that loads them.
#include <QSV_CommonHelper/ServiceAuth.h>

#include <mutex>

namespace serviceauth {

namespace {
std::mutex g_clientFolderLock;
std::wstring g_clientFolder; // empty: the program's folder
} // namespace

std::wstring ClientSettingsFolder(const std::wstring &programFolder)
{
    std::lock_guard guard(g_clientFolderLock);
    return g_clientFolder.empty() ? programFolder : g_clientFolder;
}

void SetClientSettingsFolderForTest(const std::wstring &folder)
{
    std::lock_guard guard(g_clientFolderLock);
    g_clientFolder = folder;
}

} // namespace serviceauth
