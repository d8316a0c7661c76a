// The exports of QSV_InterPlexa, the resource-database plug-in that presents
// other master systems (joined systems) under "INTERTVK." identifiers. The
// master binds them by name (QSV_ResourceMgr/ResDB.h gives their forms); each
// catches everything and keeps no storage. The library owns its network
// runtime: DllInitResDB starts it, DllUnInitResDB closes every connection,
// stops their workers and then the runtime, so nothing of the library runs
// when the master frees it.
#include "InterIds.h"
#include "InterTVKManager.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <QSV_NetworkHelper/VIoRuntime.h>
#include <QSV_ResourceRecords/Response.h>
#include <plexa_os/Paths.h>
#include <plexa_os/Secrets.h>

#include <platform/export.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>

using namespace interlink;
using qsv::ResDBHandle;
using qsv::ResDBList;
using qsv::ResDBResult;

namespace {

std::mutex g_lock; // guards the replacement of the three objects below, not their use
std::shared_ptr<InterTVKManager> g_manager;
std::unique_ptr<CVIoRuntime> g_runtime;
LinkTiming g_timing;

std::shared_ptr<InterTVKManager> EnsureManager()
{
    std::lock_guard<std::mutex> g(g_lock);
    if (!g_manager)
        g_manager = std::make_shared<InterTVKManager>(g_runtime.get(), g_timing);
    return g_manager;
}

template <class F, class R> R Guard(R fallback, F &&f)
{
    try {
        return f();
    } catch (...) {
        return fallback;
    }
}

// The entry form's defaults for the joined master's account: settings of
// SERVERCONFIG.xml of the program's state folder, read once.
std::wstring ServerConfigValue(const wchar_t *item, const wchar_t *fallback)
{
    const std::filesystem::path dir = plexa::os::StateDir();
    std::wstring value = fallback;
    if (!dir.empty())
        GetValueFromXmlEx((dir / "SERVERCONFIG.xml").wstring().c_str(), item, nullptr, value);
    return value;
}

void AppendItem(std::wstring &out, const wchar_t *key, const wchar_t *type, const wchar_t *ui, const std::wstring &def,
                const wchar_t *min, const wchar_t *max)
{
    out += L"<item  oid=\"" + std::wstring(key) + L"\" name=\"" + key + L"\" type=\"" + type + L"\" ui=\"" + ui +
           L"\" value=\"" + XmlEscape(def) + L"\">";
    if (!def.empty())
        out += L"<default>" + XmlEscape(def) + L"</default>";
    if (min && *min)
        out += L"<min>" + std::wstring(min) + L"</min>";
    if (max && *max)
        out += L"<max >" + std::wstring(max) + L"</max >";
    out += L"</item>";
}

} // namespace

namespace interlink {

std::shared_ptr<InterTVKManager> Manager()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_manager;
}

} // namespace interlink

// Test hook: the heartbeat and alive-check periods of connections made from
// now on (the defaults are 1000 and 5000 ms), by the manager the library has
// now (made at its start) and by those made later.
PLEXA_EXTERN_C void InterPlexaSetTiming(int heartMs, int aliveMs)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_timing.heartMs = heartMs > 0 ? heartMs : 1000;
    g_timing.aliveMs = aliveMs > 0 ? aliveMs : 5000;
    if (g_manager)
        g_manager->SetTiming(g_timing);
}

PLEXA_EXTERN_C ResDBResult DllInitResDB(const char *)
{
    return Guard(kResDBOk, [] {
        BindHost();
        {
            std::lock_guard<std::mutex> g(g_lock);
            if (!g_runtime) {
                g_runtime = std::make_unique<CVIoRuntime>();
                g_runtime->Start(2);
            }
        }
        EnsureManager();
        RootGroups();
        return kResDBOk;
    });
}

PLEXA_EXTERN_C ResDBResult DllUnInitResDB()
{
    return Guard(kResDBOk, [] {
        if (auto m = Manager())
            m->Shutdown(); // while the manager is still found: held signal uses go back
        std::shared_ptr<InterTVKManager> manager;
        std::unique_ptr<CVIoRuntime> runtime;
        {
            std::lock_guard<std::mutex> g(g_lock);
            manager = std::move(g_manager);
            runtime = std::move(g_runtime);
        }
        manager.reset();
        if (runtime)
            runtime->Stop();
        runtime.reset();
        UnbindHost();
        return kResDBOk;
    });
}

PLEXA_EXTERN_C const wchar_t *DllGetResDBID() { return kPrefix; }

PLEXA_EXTERN_C const wchar_t *DllGetResDBXmlUI()
{
    static const std::wstring text = [] {
        std::wstring t = L"<xml_ui version=\"1\"><param>";
        AppendItem(t, L"HostIp", L"string", L"ipedit", L"127.0.0.1", nullptr, nullptr);
        AppendItem(t, L"Port", L"int", L"edit", L"8989", L"1", L"65535");
        AppendItem(t, L"Username", L"string", L"edit", ServerConfigValue(L"InterLinkDefaultUser", L"admin"), nullptr,
                   nullptr);
        AppendItem(t, L"Password", L"string", L"password",
                   ServerConfigValue(L"InterLinkDefaultPassword", L"482957"), nullptr, nullptr);
        t += L"</param></xml_ui>";
        return t;
    }();
    return text.c_str();
}

namespace {

// The link's account on the joined master still logs in with the password
// the entry form fills in: the log says so each time the link is handed the
// entry (every start of the master), as the database does for the
// administrator's initial password.
void WarnOfDefaultPassword(const TVK_RESOURCE &entry)
{
    const auto *server = dynamic_cast<const V3RD_RESOURCE_SERVER *>(&entry);
    if (!server)
        return;
    const auto password = server->extra.find(L"Password");
    if (password == server->extra.end() || password->second.empty() ||
        password->second != ServerConfigValue(L"InterLinkDefaultPassword", L"482957"))
        return;
    std::string id;
    for (wchar_t c : entry.oid)
        id.push_back(c > 0x20 && c < 0x7F ? char(c) : '?');
    const std::string warning = plexa::os::DefaultPasswordWarning(
        "the inter-system link \"" + id + "\"", "InterLinkDefaultPassword",
        "give its account on the joined master another password and enter it in the link");
    std::fprintf(stderr, "intertvk: %s\n", warning.c_str());
}

} // namespace

PLEXA_EXTERN_C int DllAddResDBServer(const TVK_RESOURCE_PTR *server)
{
    return Guard(0, [&] {
        if (server && *server) {
            WarnOfDefaultPassword(**server);
            EnsureManager()->AddServer(*server);
        }
        return 0;
    });
}

PLEXA_EXTERN_C void DllDelResDBServer(const TVK_RESOURCE_PTR *server)
{
    Guard(0, [&] {
        if (server && *server)
            if (auto m = Manager())
                m->DelServer(*server);
        return 0;
    });
}

PLEXA_EXTERN_C void DllModifyResDBServer(const TVK_RESOURCE_PTR *server, std::uint8_t *)
{
    DllDelResDBServer(server);
    DllAddResDBServer(server);
}

// The link keeps nothing to commit: every request goes to the remote master
// at once, so there is no batch to begin (a null handle is "no batch" to the
// host) and none to end.
PLEXA_EXTERN_C ResDBHandle DllResBeginBatch() { return nullptr; }
PLEXA_EXTERN_C void DllResDBEndBatch(ResDBHandle) {}

PLEXA_EXTERN_C ResDBResult DllEnumResourceByGroup(ResDBHandle, const qsv::ResDBUser *, const std::wstring *group,
                                                  bool detail, int *leafType, ResDBList *records, ResDBList *groups)
{
    return Guard(kResDBOk, [&] {
        if (!group || !leafType || !records || !groups)
            return kResDBOk;
        return EnsureManager()->EnumResourceByGroup(leafType, *group, detail, *records, *groups);
    });
}

PLEXA_EXTERN_C ResDBResult DllEnumResourceByBatch(ResDBHandle, const qsv::ResDBUser *, int type,
                                                  const std::wstring *begin, bool lower, int count, bool detail,
                                                  ResDBList *out)
{
    return Guard(kResDBOk, [&] {
        if (!out)
            return kResDBOk;
        return EnsureManager()->EnumResourceByBatch(type, begin ? *begin : std::wstring(), lower, count, detail, *out);
    });
}

PLEXA_EXTERN_C ResDBResult DllQueryResourceByIDForInterTVK(ResDBHandle, int type, bool, int a4, int a5,
                                                           ResDBList *templates, ResDBList *out)
{
    return Guard(ResDBResult(0), [&] {
        if (templates && out)
            EnsureManager()->QueryResourceByID(type, a4 != 0, a5 != 0, *templates, *out);
        return ResDBResult(0);
    });
}

PLEXA_EXTERN_C int DllGetLeafResType(ResDBHandle, const std::wstring *) { return RT_SIGNAL; }

// Resources of joined systems are changed on their own master only.
PLEXA_EXTERN_C void DllAddResource(ResDBHandle, const std::wstring *, const std::wstring *, TVK_RESOURCE_PTR *,
                                   ResDBResult *result)
{
    if (result)
        *result = kChangeRefused;
}

PLEXA_EXTERN_C void DllModifyResource(ResDBHandle, TVK_RESOURCE_PTR *, ResDBResult *result, std::wstring *)
{
    if (result)
        *result = kChangeRefused;
}

PLEXA_EXTERN_C void DllMoveResource(ResDBHandle, const std::wstring *, TVK_RESOURCE_PTR *, ResDBResult *result,
                                    std::wstring *)
{
    if (result)
        *result = kChangeRefused;
}

PLEXA_EXTERN_C void DllDelResource(ResDBHandle, const std::wstring *, TVK_RESOURCE_PTR *, ResDBResult *result,
                                   std::wstring *, ResDBList *)
{
    if (result)
        *result = kChangeRefused;
}

PLEXA_EXTERN_C ResDBResult DllCreateMultiWndSTL(std::list<qsv::INTER_CREATE_REQUEST> *requests,
                                                qsv::INTER_WND_ANSWER_GROUPS *answers)
{
    return Guard(kWindowFailed, [&] {
        if (!requests || !answers)
            return kWindowFailed;
        return EnsureManager()->CreateMultiWnd(*requests, *answers);
    });
}

PLEXA_EXTERN_C ResDBResult DllCloseMultiWndSTLEx(const std::wstring *wall, const std::set<std::wstring> *groups,
                                                 const std::set<std::wstring> *modes,
                                                 const std::set<std::uint32_t> *ids, std::uint32_t desktopMode,
                                                 std::map<std::uint32_t, qsv::INTER_WND_ANSWER> *answers)
{
    return Guard(kWindowFailed, [&] {
        if (!wall || !ids || !answers)
            return kWindowFailed;
        const std::set<std::wstring> none;
        return EnsureManager()->CloseMultiWnd(*wall, groups ? *groups : none, modes ? *modes : none, *ids,
                                              desktopMode, *answers);
    });
}

PLEXA_EXTERN_C ResDBResult DllMoveMultiWndSTL(const std::wstring *wall, std::list<INNER_MOVE_WND_PARAM> *moves,
                                              std::list<WndOpResult> *results)
{
    return Guard(kWindowFailed, [&] {
        if (!wall || !moves || !results)
            return kWindowFailed;
        return EnsureManager()->MoveMultiWnd(*wall, *moves, *results);
    });
}

PLEXA_EXTERN_C ResDBResult DllEnumAllWindow(const std::wstring *wall, bool, qsv::TVK_WINDOW_LIST *windows, int)
{
    return Guard(kResDBOk, [&] {
        if (!wall || !windows)
            return kResDBOk;
        return EnsureManager()->EnumAllWindow(*wall, *windows);
    });
}

PLEXA_EXTERN_C bool DllIsBelongTo(const std::wstring *id, const int *type, const std::wstring *id2, const int *type2)
{
    return Guard(false, [&] {
        if (!id || !type || !id2 || !type2)
            return false;
        return EnsureManager()->IsBelongTo(*id, *type, *id2, *type2);
    });
}

PLEXA_EXTERN_C ResDBResult DllReplacedMultiWndSTL(qsv::INTER_REPLACE_REQUEST *request,
                                                  std::list<qsv::INTER_WND_ANSWER> *answers)
{
    return Guard(kWindowFailed, [&] {
        if (!request || !answers)
            return kWindowFailed;
        return EnsureManager()->ReplacedMultiWnd(*request, *answers);
    });
}

PLEXA_EXTERN_C ResDBResult DllApplyMode(const qsv::INTER_MODE_MAP *applications, qsv::INTER_MODE_RESULTS *results, int)
{
    return Guard(kWindowFailed, [&] {
        if (!applications || !results)
            return kWindowFailed;
        return EnsureManager()->ApplyMode(*applications, *results);
    });
}

PLEXA_EXTERN_C ResDBResult DllSetWndOption(WINDOW_OPTION *option, std::list<OpStatTree> *)
{
    return Guard(kWindowFailed, [&] {
        if (!option)
            return kWindowFailed;
        return EnsureManager()->SetWndOption(*option);
    });
}

PLEXA_EXTERN_C ResDBResult DllStartEcho(int type, const std::wstring *oid, OpStatTree *log, ECHO_INFO *echo)
{
    return Guard(kWindowFailed, [&] {
        if (!oid || !log || !echo)
            return kWindowFailed;
        return EnsureManager()->StartEcho(type, *oid, *log, *echo);
    });
}
