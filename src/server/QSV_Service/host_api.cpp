// Functions the master exports by name for the libraries it loads (found with
// dlsym on the executable). No exception crosses an export. The functions
// that need resource records and the resource manager are added with the
// resource model.
#include "alarm_event.h"
#include "debug_log.h"
#include "msg_broadcaster.h"
#include "result_codes.h"
#include "service_files.h"
#include "service_log.h"
#include "sys_opt_mgr.h"
#include "text_p.h"
#include "wnd_id.h"
#include "soip_clients.h"

#include <QSV_Processors/ProcessorMgr.h>
#include <QSV_ResourceMgr/ResourceMgr.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/Redundancy.h>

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

// The folder of the master's configuration files, so that drivers read their
// settings ("ServiceMgrConfig.xml") where the master reads its own.
PLEXA_EXTERN_C void GetHostConfigDir(std::wstring &dir)
{
    try {
        dir = SettingsDir();
    } catch (...) {
        dir.clear();
    }
}

PLEXA_EXTERN_C void AddSysOpt(std::shared_ptr<ISysOpt> option)
{
    try {
        CSysOptMgr::GetInstance().AddSysOpt(option);
    } catch (...) {}
}

PLEXA_EXTERN_C void GetSysOptValue(const std::wstring &key, std::wstring &value)
{
    try {
        std::list<qsv::DEVICE_OPTION_VALUE> values;
        std::list<qsv::OpStatTree> results;
        CSysOptMgr::GetInstance().GetSysOptValue({key}, values, results);
        if (!values.empty())
            value = std::move(values.front().value);
    } catch (...) {}
}

// ---- resource lookups -------------------------------------------------------

namespace {
TVKRESULT LookupInto(int type, const std::wstring &id, int detail, int a, int b, std::shared_ptr<TVK_RESOURCE> &out)
{
    try {
        out = CTVKResourceMgr::GetInstance().Lookup(type, id, detail, a, b);
    } catch (...) {
        out.reset();
    }
    return MakeMasterResult(out ? kStatusOk : kStatusNotFound);
}
} // namespace

PLEXA_EXTERN_C TVKRESULT GetTVKResouce(int type, const std::wstring &id, std::shared_ptr<TVK_RESOURCE> &out)
{
    return LookupInto(type, id, 1, 0, 1, out);
}

PLEXA_EXTERN_C TVKRESULT GetTVKResouceEx(int type, const std::wstring &id, int detail,
                                         std::shared_ptr<TVK_RESOURCE> &out)
{
    return LookupInto(type, id, detail, 0, 1, out);
}

PLEXA_EXTERN_C TVKRESULT InterGetTVKResouceEx(int type, const std::wstring &id, int detail, int switchA, int switchB,
                                              std::shared_ptr<TVK_RESOURCE> &out)
{
    return LookupInto(type, id, detail, switchA, switchB, out);
}

PLEXA_EXTERN_C TVKRESULT GetTVKResourceExByName(int type, const std::wstring &name, int flag,
                                                std::shared_ptr<TVK_RESOURCE> &out)
{
    try {
        std::list<std::shared_ptr<TVK_RESOURCE>> wanted{std::make_shared<TVK_RESOURCE>(L"", type, name, 0)};
        std::list<std::shared_ptr<TVK_RESOURCE>> found;
        CTVKResourceMgr::GetInstance().SearchByRecords(type, wanted, found, flag);
        if (!found.empty()) {
            out = found.front();
            return MakeMasterResult(kStatusOk);
        }
    } catch (...) {}
    return MakeMasterResult(kStatusNotFound);
}

PLEXA_EXTERN_C TVKRESULT EnumTVKResourceByType(int type, int, std::list<std::shared_ptr<TVK_RESOURCE>> &out)
{
    try {
        return CTVKResourceMgr::GetInstance().EnumByType(type, out);
    } catch (...) {
        return MakeMasterResult(kStatusNotFound);
    }
}

// Only processors report a status: their device option "Status". Other
// types, and a processor whose driver answers none, leave it unchanged.
PLEXA_EXTERN_C void GetDeviceStatus(int type, const std::wstring &id, std::wstring &status)
{
    if (type != RT_PROCESSOR)
        return;
    try {
        CProcessorMgr::GetInstance().GetDeviceStatus(id, status);
    } catch (...) {}
}

// The processor manager's extra-information query.
PLEXA_EXTERN_C TVKRESULT GetProcessorExtraInfo(const std::wstring &id, const PROC_OPTION_LIST *request,
                                               PROC_PARAM_MAP *answer)
{
    try {
        static const PROC_OPTION_LIST kNoRequest;
        PROC_PARAM_MAP scratch;
        return CProcessorMgr::GetInstance().GetProcessorExtraInfo(id, request ? *request : kNoRequest,
                                                                  answer ? *answer : scratch);
    } catch (...) {
        return MakeMasterResult(0x1001);
    }
}

PLEXA_EXTERN_C void GetHeadwaterDeviceID(const std::wstring &, int, std::wstring &device) { device.clear(); }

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

// Ids for joined systems come from the window pool; they are never given
// back, so the release only makes sure the generator exists.
PLEXA_EXTERN_C int InterGenerateExternalWndID()
{
    return static_cast<int>(CWndIDGenerator::GetInstance().WindowPool().AllocID());
}

PLEXA_EXTERN_C void InterReleaseExternalWndID(int) { CWndIDGenerator::GetInstance(); }

// ---- redundancy interface -----------------------------------------------------------
// The loaded libraries reach the process-wide interface only through these
// four; without a peer link the registrations and forwards answer 0x1001 and
// the link is never normal.

PLEXA_EXTERN_C TVKRESULT TVK2REKURegisterRecvFunc(void *argument)
{
    try {
        return CRedundinterfaceAPI::GetInstance().RegisterRecv(argument);
    } catch (...) {
        return REDUND_NO_PEER_LINK;
    }
}

PLEXA_EXTERN_C TVKRESULT TVK2REKURegisterSendFunc(void *argument)
{
    try {
        return CRedundinterfaceAPI::GetInstance().RegisterSend(argument);
    } catch (...) {
        return REDUND_NO_PEER_LINK;
    }
}

PLEXA_EXTERN_C bool TVK2REKUIsNormal()
{
    try {
        return CRedundinterfaceAPI::GetInstance().IsNormal();
    } catch (...) {
        return false;
    }
}

// A null kind or document is an empty one: the kind then names no channel and
// is only forwarded.
PLEXA_EXTERN_C TVKRESULT TVK2REKUSendData(const char *kind, const wchar_t *document)
{
    try {
        return CRedundinterfaceAPI::GetInstance().SendData(kind, document ? std::wstring(document) : std::wstring());
    } catch (...) {
        return REDUND_NO_PEER_LINK;
    }
}

PLEXA_EXTERN_C void WriteLog(const std::wstring &module, const std::wstring &text, bool error)
{
    try {
        ServiceLog(error ? LogLevel::Error : LogLevel::Info, ToUtf8(module).c_str(), ToUtf8(text));
    } catch (...) {}
}

// ---- pushed messages -----------------------------------------------------------

// Hands each message, in list order, to the broadcaster; the list and its
// messages stay the caller's (they are sent as they stand).
PLEXA_EXTERN_C void BroadcastTVKMsg(const std::list<std::shared_ptr<TVKMSG>> &messages)
{
    try {
        for (const auto &m : messages)
            CTVKMsgBroadcaster::GetInstance().BroadcastShared(m);
    } catch (...) {}
}

// ---- warning and event reports ----------------------------------------------

// 0 when the reporter took the report. Before the reporter has started the
// slots are empty and the report is dropped; that, and a report the reporter
// failed on, answer kReportNotTaken.
namespace {
constexpr int kReportNotTaken = -1;
}

PLEXA_EXTERN_C int WarnInfoReport(const std::wstring *source, std::shared_ptr<STU_WARN_INFO> record)
{
    try {
        WarnReportFn fn = WarnReportSlot().load();
        return fn ? fn(source, std::move(record)) : kReportNotTaken;
    } catch (const std::exception &e) {
        ServiceLog(LogLevel::Error, "WarnInfoReport", std::string("a device warning was not reported: ") + e.what());
    } catch (...) {
        ServiceLog(LogLevel::Error, "WarnInfoReport", "a device warning was not reported");
    }
    return kReportNotTaken;
}

PLEXA_EXTERN_C int EventInfoReport(const std::wstring *source, std::shared_ptr<STU_EVENT_INFO> record)
{
    try {
        EventReportFn fn = EventReportSlot().load();
        return fn ? fn(source, std::move(record)) : kReportNotTaken;
    } catch (const std::exception &e) {
        ServiceLog(LogLevel::Error, "EventInfoReport", std::string("a device event was not reported: ") + e.what());
    } catch (...) {
        ServiceLog(LogLevel::Error, "EventInfoReport", "a device event was not reported");
    }
    return kReportNotTaken;
}

// A client of a serial port served by a device controller ("SOIP: <id>"); the
// caller destroys it through its virtual destructor. Null for other names.
PLEXA_EXTERN_C CHAlvoClient *GetSoipClient(const wchar_t *portName, const wchar_t *setting)
{
    try {
        return MakeSoipClient(portName, setting, CDeviceControllerMgr::GetInstance());
    } catch (...) {
        return nullptr;
    }
}
