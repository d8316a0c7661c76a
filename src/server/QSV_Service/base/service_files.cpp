// Service directory and version texts (see service_files.h).
#include "service_files.h"

#include "text_p.h"

#include <QSV_CommonHelper/CrashDump.h>
#include <plexa_os/Paths.h>

#include <mutex>

namespace qsv {

namespace {
std::mutex g_dirLock;
std::wstring g_serviceDir;
std::wstring g_settingsDir;

std::wstring WithSlash(std::wstring dir)
{
    if (dir.empty())
        return L"./";
    if (dir.back() != L'/')
        dir += L'/';
    return dir;
}
} // namespace

const wchar_t *ServiceVersion() { return GetModuleFileVersion(); }

ServiceTexts &ServiceVersionTexts()
{
    static ServiceTexts texts;
    return texts;
}

bool IsProxyServerType(const std::wstring &type) { return ToLowerAscii(type) == PROXY_SERVER_TYPE; }

std::wstring NormalizeOsdText(const std::wstring &osd)
{
    return EqualsNoCase(osd, L"enable") ? std::wstring(DEFAULT_OSD_TEXT) : osd;
}

const std::wstring &ServiceDir()
{
    std::lock_guard lock(g_dirLock);
    return g_serviceDir;
}

const std::wstring &SettingsDir()
{
    std::lock_guard lock(g_dirLock);
    return g_settingsDir;
}

void SetServiceDir(const std::wstring &dir)
{
    std::lock_guard lock(g_dirLock);
    g_serviceDir = WithSlash(dir);
    g_settingsDir = g_serviceDir;
}

void SetServiceDirFromExePath(const std::wstring &exePath)
{
    auto pos = exePath.find_last_of(L"/\\");
    const std::wstring dir = pos == std::wstring::npos ? std::wstring(L"./") : exePath.substr(0, pos + 1);
    const std::wstring state = FromUtf8(plexa::os::StateDirOf(ToUtf8(dir)).string());
    std::lock_guard lock(g_dirLock);
    g_serviceDir = WithSlash(dir);
    g_settingsDir = WithSlash(state);
}

std::wstring ServerConfigFile() { return SettingsDir() + SERVER_CONFIG_NAME; }
std::wstring KvmboxConfigFile() { return ServiceDir() + KVMBOX_CONFIG_NAME; }
std::wstring DruxConfigFile() { return ServiceDir() + DRUX_CONFIG_NAME; }
std::wstring ServiceMgrConfigFile() { return SettingsDir() + SERVICE_MGR_CONFIG_NAME; }

} // namespace qsv
