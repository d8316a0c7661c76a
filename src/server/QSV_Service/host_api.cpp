// Functions the master exports by name for the libraries it loads (found with
// dlsym on the executable). No exception crosses an export. The functions
// that need resource records and the resource manager are added with the
// resource model.
#include "debug_log.h"
#include "result_codes.h"
#include "service_log.h"
#include "sys_opt_mgr.h"
#include "text_p.h"

#include <platform/export.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

using namespace qsv;

namespace {

std::mutex g_echoLock;
std::map<std::wstring, int> g_echoChannels;
int g_echoCounter = 1;

std::mutex g_wndIdLock;
int g_nextExternalWndId = 1;

} // namespace

PLEXA_EXTERN_C CDebugLog *CreateDebugLog()
{
    try {
        return new CDebugLogAgent();
    } catch (...) {
        return nullptr;
    }
}

PLEXA_EXTERN_C bool IsOffLineDebug() { return false; }

PLEXA_EXTERN_C void AddSysOpt(std::shared_ptr<ISysOpt> option)
{
    try {
        CSysOptMgr::GetInstance().AddSysOpt(option);
    } catch (...) {
    }
}

PLEXA_EXTERN_C void GetSysOptValue(const std::wstring &key, std::wstring &value)
{
    try {
        std::list<DEVICE_OPTION_VALUE> values;
        std::list<OpStatTree> results;
        CSysOptMgr::GetInstance().GetSysOptValue({key}, values, results);
        if (!values.empty())
            value = std::move(values.front().value);
    } catch (...) {
    }
}

// One number per wall key: 1 .. 10000, then 1 again. Map and counter are
// guarded by one lock: loaded libraries call this from their own threads.
PLEXA_EXTERN_C int GetWallEchoChannel(const std::wstring &key)
{
    std::lock_guard lock(g_echoLock);
    auto it = g_echoChannels.find(key);
    if (it != g_echoChannels.end())
        return it->second;
    const int n = g_echoCounter;
    g_echoChannels.emplace(key, n);
    g_echoCounter = g_echoCounter >= 10000 ? 1 : g_echoCounter + 1;
    return n;
}

PLEXA_EXTERN_C int InterGenerateExternalWndID()
{
    std::lock_guard lock(g_wndIdLock);
    const int id = g_nextExternalWndId;
    g_nextExternalWndId = g_nextExternalWndId >= 0x3FFFFFFE ? 1 : g_nextExternalWndId + 1;
    return id;
}

PLEXA_EXTERN_C void InterReleaseExternalWndID(int) {}

// The redundancy library is not loaded: its registrations are refused.
PLEXA_EXTERN_C TVKRESULT TVK2REKURegisterRecvFunc(void *) { return kStatusNotSupported; }
PLEXA_EXTERN_C TVKRESULT TVK2REKURegisterSendFunc(void *) { return kStatusNotSupported; }
PLEXA_EXTERN_C bool TVK2REKUIsNormal() { return false; }

PLEXA_EXTERN_C void WriteLog(const std::wstring &module, const std::wstring &text, bool error)
{
    try {
        ServiceLog(error ? LogLevel::Error : LogLevel::Info, ToUtf8(module).c_str(), ToUtf8(text));
    } catch (...) {
    }
}
