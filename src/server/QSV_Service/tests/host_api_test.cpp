// The exported host functions are found by name in the global scope, as the
// loaded libraries find them on the master's executable.
#include "alarm_event.h"
#include "debug_log.h"
#include "sys_opt_mgr.h"
#include "test_support.h"

#include <QSV_ResourceMgr/ResourceMgr.h>
#include <QSV_ResourceRecords/Redundancy.h>
#include <QSV_ResourceRecords/ResourceBase.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <list>
#include <memory>
#include <stdexcept>
#include <string>

using namespace qsv;
using namespace qsvtest;

TEST(HostApi, ExportsAreFoundByNameAndBehave)
{
    for (const char *name : {"CreateDebugLog",
                             "IsOffLineDebug",
                             "AddSysOpt",
                             "GetSysOptValue",
                             "GetWallEchoChannel",
                             "InterGenerateExternalWndID",
                             "InterReleaseExternalWndID",
                             "TVK2REKURegisterRecvFunc",
                             "TVK2REKURegisterSendFunc",
                             "TVK2REKUIsNormal",
                             "WriteLog",
                             "GetTVKResouce",
                             "GetTVKResouceEx",
                             "InterGetTVKResouceEx",
                             "GetTVKResourceExByName",
                             "EnumTVKResourceByType",
                             "GetDeviceStatus",
                             "GetProcessorExtraInfo",
                             "GetHeadwaterDeviceID",
                             "WarnInfoReport",
                             "EventInfoReport"})
        EXPECT_NE(dlsym(RTLD_DEFAULT, name), nullptr) << name;

    auto echo = reinterpret_cast<int (*)(const std::wstring &)>(dlsym(RTLD_DEFAULT, "GetWallEchoChannel"));
    ASSERT_NE(echo, nullptr);
    const int first = echo(L"wall-0");
    EXPECT_EQ(echo(L"wall-0"), first); // a key keeps its number
    for (int i = 1; i < 10000; ++i)
        echo(L"wall-" + std::to_wstring(i));
    EXPECT_EQ(echo(L"wall-next"), first); // after 10000 keys the numbers repeat

    auto isOffline = reinterpret_cast<bool (*)()>(dlsym(RTLD_DEFAULT, "IsOffLineDebug"));
    EXPECT_FALSE(isOffline());

    auto create = reinterpret_cast<CDebugLog *(*)()>(dlsym(RTLD_DEFAULT, "CreateDebugLog"));
    std::unique_ptr<CDebugLog> agent(create());
    ASSERT_TRUE(agent);
    EXPECT_FALSE(agent->IsEnable()); // no current log

    auto addOpt = reinterpret_cast<void (*)(std::shared_ptr<ISysOpt>)>(dlsym(RTLD_DEFAULT, "AddSysOpt"));
    auto getOpt =
        reinterpret_cast<void (*)(const std::wstring &, std::wstring &)>(dlsym(RTLD_DEFAULT, "GetSysOptValue"));
    addOpt(std::make_shared<CLocalSysOpt>(L"FromPlugin"));
    std::wstring v = L"unchanged";
    getOpt(L"NoSuchKeyAnywhere", v);
    EXPECT_EQ(v, L"unchanged");
    CSysOptMgr::GetInstance().ResetForTest();

    // An id that no resource has empties the reference and reports 0x2006.
    auto lookup = reinterpret_cast<TVKRESULT (*)(int, const std::wstring &, int, std::shared_ptr<TVK_RESOURCE> &)>(
        dlsym(RTLD_DEFAULT, "GetTVKResouceEx"));
    auto held = std::make_shared<TVK_RESOURCE>(L"old", 3, L"n", 0);
    EXPECT_EQ(lookup(3, L"RT_SIGNAL.none", 1, held), 0x0001000100002006ull);
    EXPECT_FALSE(held);
}

// The models needing initialisation come from the device-controller
// manager's query; without one nobody knows them, which is no success.
TEST(HostApi, NeedInitModelsComeFromTheControllerManager)
{
    using Fn = TVKRESULT (*)(std::list<std::wstring> *);
    auto fn = reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, "EnumNeedInitModel"));
    ASSERT_NE(fn, nullptr);
    auto &rm = CTVKResourceMgr::GetInstance();
    rm.SetNeedInitModelQuery({});
    std::list<std::wstring> models{L"kept"};
    EXPECT_EQ(fn(&models), ResCode(kResNotSupported));
    EXPECT_EQ(fn(nullptr), ResCode(kResInvalidRequest));
    rm.SetNeedInitModelQuery([](std::list<std::wstring> &out) {
        out.push_back(L"ModelA");
        return ResCode(kResOk);
    });
    EXPECT_EQ(fn(&models), ResCode(kResOk));
    EXPECT_EQ(models, (std::list<std::wstring>{L"kept", L"ModelA"}));
    rm.SetNeedInitModelQuery({});
}


namespace {

// A stand-in peer link on the process-wide redundancy interface for the
// scope: its send entry records what it was sent and answers 0x77, its
// register entries record their argument and answer 0x55 and 0x66.
class PeerStandIn {
public:
    PeerStandIn()
    {
        CRedundinterfaceAPI::GetInstance().InstallPeerLink(
            [this](const char *kind, const std::wstring &document) {
                std::lock_guard l(m_lock);
                sent.emplace_back(kind, document);
                return uint64_t(0x77);
            },
            [this](void *argument) {
                recvArgument = argument;
                return uint64_t(0x55);
            },
            [this](void *argument) {
                sendArgument = argument;
                return uint64_t(0x66);
            });
    }
    ~PeerStandIn()
    {
        CRedundinterfaceAPI::GetInstance().InstallPeerLink({}, {}, {});
        CRedundinterfaceAPI::GetInstance().SetLinkState(false, false, false);
    }
    std::vector<std::pair<std::string, std::wstring>> Sent()
    {
        std::lock_guard l(m_lock);
        return sent;
    }

    void *recvArgument = nullptr;
    void *sendArgument = nullptr;

private:
    std::mutex m_lock;
    std::vector<std::pair<std::string, std::wstring>> sent;
};

// The folder of the wall files for the scope (the one before comes back).
class WallFileFolder {
public:
    explicit WallFileFolder(const std::filesystem::path &folder) : m_before(CRedundinterfaceAPI::GetInstance().Folder())
    {
        CRedundinterfaceAPI::GetInstance().SetFolder(folder);
    }
    ~WallFileFolder() { CRedundinterfaceAPI::GetInstance().SetFolder(m_before); }

private:
    std::filesystem::path m_before;
};

const wchar_t *kTwoWindows = L"<request version=\"1\"><command>CreateWnd</command><wallid>W1</wallid><record>"
                             L"<item oid=\"W1\"><window><item/><item/></window></item></record></request>";
const wchar_t *kNoWindows = L"<request version=\"1\"><command>CreateWnd</command><wallid>W1</wallid><record>"
                            L"<item oid=\"W1\"><window/></item></record></request>";

} // namespace

TEST(HostApi, RedundancyExportsReachTheInterface)
{
    using SendFn = TVKRESULT (*)(const char *, const wchar_t *);
    auto send = reinterpret_cast<SendFn>(dlsym(RTLD_DEFAULT, "TVK2REKUSendData"));
    auto isNormal = reinterpret_cast<bool (*)()>(dlsym(RTLD_DEFAULT, "TVK2REKUIsNormal"));
    auto registerRecv = reinterpret_cast<TVKRESULT (*)(void *)>(dlsym(RTLD_DEFAULT, "TVK2REKURegisterRecvFunc"));
    auto registerSend = reinterpret_cast<TVKRESULT (*)(void *)>(dlsym(RTLD_DEFAULT, "TVK2REKURegisterSendFunc"));
    ASSERT_TRUE(send && isNormal && registerRecv && registerSend);
    TempDir dir;
    WallFileFolder folder(dir.path() / "walls");
    const auto wallFile = dir.path() / "walls" / "W1.xml";

    // No peer link: nothing to forward to or register with.
    EXPECT_EQ(send("RES_DATA", L"<request/>"), 0x1001u);
    EXPECT_EQ(registerRecv(nullptr), 0x1001u);
    EXPECT_EQ(registerSend(nullptr), 0x1001u);
    EXPECT_FALSE(isNormal());
    // A wall's window request is kept as its file while the link is down.
    EXPECT_EQ(send("MODE_DATA", kTwoWindows), 0u);
    const std::string kept = ReadFile(wallFile);
    EXPECT_EQ(kept.rfind("<VResource version=\"1\"><record><item oid=\"W1\"><window><item", 0), 0u) << kept;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "W1.xml"));

    PeerStandIn peer;
    int token = 0;
    EXPECT_EQ(registerRecv(&token), 0x55u);
    EXPECT_EQ(peer.recvArgument, &token);
    EXPECT_EQ(registerSend(&token + 1), 0x66u);
    EXPECT_EQ(peer.sendArgument, &token + 1);
    EXPECT_EQ(send("RES_DATA", L"<request><command>ModRes</command></request>"), 0x77u);
    // The kind is compared exactly: this one is only forwarded.
    EXPECT_EQ(send("mode_data", kNoWindows), 0x77u);
    EXPECT_TRUE(std::filesystem::exists(wallFile));
    // Not normal until all three flags are set: the wall file is still
    // written but nothing goes to the peer.
    CRedundinterfaceAPI::GetInstance().SetLinkState(true, true, false);
    EXPECT_FALSE(isNormal());
    EXPECT_EQ(send("MODE_DATA", kTwoWindows), 0u);
    CRedundinterfaceAPI::GetInstance().SetLinkState(true, true, true);
    EXPECT_TRUE(isNormal());
    // An empty request removes the wall's file and goes to the peer as received.
    EXPECT_EQ(send("MODE_DATA", kNoWindows), 0x77u);
    EXPECT_FALSE(std::filesystem::exists(wallFile));
    const auto sent = peer.Sent();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], (std::pair<std::string, std::wstring>{"RES_DATA", L"<request><command>ModRes</command></request>"}));
    EXPECT_EQ(sent[1], (std::pair<std::string, std::wstring>{"mode_data", kNoWindows}));
    EXPECT_EQ(sent[2], (std::pair<std::string, std::wstring>{"MODE_DATA", kNoWindows}));
    // A null kind or document is an empty one, forwarded as such.
    EXPECT_EQ(send(nullptr, nullptr), 0x77u);
    ASSERT_EQ(peer.Sent().size(), 4u);
    EXPECT_EQ(peer.Sent()[3], (std::pair<std::string, std::wstring>{"", L""}));
}

// A report the reporter failed on, or that no reporter took, is answered as
// not taken; a taken one answers the reporter's 0.
TEST(HostApi, AReportNoReporterTookIsAnsweredAsNotTaken)
{
    auto warn = reinterpret_cast<int (*)(const std::wstring *, std::shared_ptr<STU_WARN_INFO>)>(
        dlsym(RTLD_DEFAULT, "WarnInfoReport"));
    auto event = reinterpret_cast<int (*)(const std::wstring *, std::shared_ptr<STU_EVENT_INFO>)>(
        dlsym(RTLD_DEFAULT, "EventInfoReport"));
    ASSERT_NE(warn, nullptr);
    ASSERT_NE(event, nullptr);
    const WarnReportFn keptWarn = WarnReportSlot().exchange(nullptr);
    const EventReportFn keptEvent = EventReportSlot().exchange(nullptr);
    const std::wstring source = L"RT_PROCESSOR.p1";
    EXPECT_NE(warn(&source, std::make_shared<STU_WARN_INFO>()), 0) << "no reporter yet";
    EXPECT_NE(event(&source, std::make_shared<STU_EVENT_INFO>()), 0) << "no reporter yet";

    WarnReportSlot() = [](const std::wstring *, std::shared_ptr<STU_WARN_INFO>) -> int {
        throw std::runtime_error("store full");
    };
    EventReportSlot() = [](const std::wstring *, std::shared_ptr<STU_EVENT_INFO>) -> int { throw 7; };
    EXPECT_NE(warn(&source, std::make_shared<STU_WARN_INFO>()), 0);
    EXPECT_NE(event(&source, std::make_shared<STU_EVENT_INFO>()), 0);

    WarnReportSlot() = [](const std::wstring *, std::shared_ptr<STU_WARN_INFO>) { return 0; };
    EventReportSlot() = [](const std::wstring *, std::shared_ptr<STU_EVENT_INFO>) { return 0; };
    EXPECT_EQ(warn(&source, std::make_shared<STU_WARN_INFO>()), 0);
    EXPECT_EQ(event(&source, std::make_shared<STU_EVENT_INFO>()), 0);
    WarnReportSlot() = keptWarn;
    EventReportSlot() = keptEvent;
}
