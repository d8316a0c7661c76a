// Service directory and version texts (see service_files.h).
#include "service_files.h"

#include "text_p.h"

#include <QSV_CommonHelper/CrashDump.h>

#include <mutex>

namespace qsv {

namespace {
std::mutex g_dirLock;
std::wstring g_serviceDir;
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

void SetServiceDir(const std::wstring &dir)
{
    std::lock_guard lock(g_dirLock);
    g_serviceDir = dir;
    if (g_serviceDir.empty())
        g_serviceDir = L"./";
    else if (g_serviceDir.back() != L'/')
        g_serviceDir += L'/';
}

void SetServiceDirFromExePath(const std::wstring &exePath)
{
    auto pos = exePath.find_last_of(L"/\\");
    SetServiceDir(pos == std::wstring::npos ? std::wstring(L"./") : exePath.substr(0, pos + 1));
}

std::wstring ServerConfigFile() { return ServiceDir() + SERVER_CONFIG_NAME; }
std::wstring KvmboxConfigFile() { return ServiceDir() + KVMBOX_CONFIG_NAME; }
std::wstring DruxConfigFile() { return ServiceDir() + DRUX_CONFIG_NAME; }
std::wstring ServiceMgrConfigFile() { return ServiceDir() + SERVICE_MGR_CONFIG_NAME; }

} // namespace qsv
