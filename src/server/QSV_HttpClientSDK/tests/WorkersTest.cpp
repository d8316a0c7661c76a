// The workers and the exports' object with a recording host: what is written
// into the master, in which order; what a failing platform leaves alone; one
// worker of a kind at a time; the end of a slow request at UnInit.
#include "SdkTestSupport.h"

#include <QSV_CommonHelper/EnumTables.h>

#include <gtest/gtest.h>

#include <pthread.h>
#include <thread>

using namespace sdktest;
using httpsdk::CHttpClientSDKImpl;
using httpsdk::MakeResult;

namespace {

class Workers : public ::testing::Test {
protected:
    void SetUp() override
    {
        HostRecorder::Get().Reset();
        platform = StartPlatform();
    }
    std::unique_ptr<CHttpClientSDKImpl> Make(const std::string &more = "recvResTimeout=5000\n")
    {
        return std::make_unique<CHttpClientSDKImpl>(WriteConfig(folder, PlatformKeys(platform->Port(), more)));
    }
    std::vector<std::string> Calls() { return HostRecorder::Get().Calls(); }
    TempFolder folder;
    std::unique_ptr<dbsim::PlatformSimulator> platform;
};

TEST_F(Workers, WholePlatformInTheOrderOfThePasses)
{
    platform->SetDepartments({{"A", "a", ""}, {"B", "b", "A"}});
    platform->SetSignals({{"S", "s", "B", "ONLINE"}});
    auto sdk = Make();
    EXPECT_EQ(sdk->GetVideoAudioResLst(L"RT_GROUP.VORLA.ROOT", false), MakeResult(0));
    sdk->WaitWorkers();
    EXPECT_EQ(Calls(), (std::vector<std::string>{
                           "delete RT_GROUP.VORLA.ROOT",
                           "add RT_SIGNAL.ROOT.ID <- RT_GROUP.VORLA.ROOT 小鸟平台",
                           "update RT_GROUP.VORLA.ROOT group RT_GROUP.VORLA.A",
                           "update RT_GROUP.VORLA.A group RT_GROUP.VORLA.B",
                           "update RT_GROUP.VORLA.B signal S",
                           "broadcast 3",
                       }));
}

TEST_F(Workers, ARootKeyInAnotherCaseIsSkipped)
{
    platform->SetDepartments({{"A", "a", ""}, {"C", "c", "root"}});
    auto sdk = Make("root=Platform X\n");
    sdk->GetVideoAudioResLst(L"RT_GROUP.VORLA.ROOT", false);
    sdk->WaitWorkers();
    EXPECT_EQ(Calls(), (std::vector<std::string>{
                           "delete RT_GROUP.VORLA.ROOT",
                           "add RT_SIGNAL.ROOT.ID <- RT_GROUP.VORLA.ROOT Platform X",
                           "update RT_GROUP.VORLA.ROOT group RT_GROUP.VORLA.A",
                           "broadcast 1",
                       }));
}

TEST_F(Workers, OneGroupByBareOrPrefixedId)
{
    platform->SetSignals({{"S1", "one", "D1", "ONLINE"}, {"S2", "two", "D2", "ONLINE"}});
    auto sdk = Make();
    sdk->GetVideoAudioResLst(L"D1", true);
    sdk->WaitWorkers();
    sdk->GetVideoAudioResLst(L"RT_GROUP.VORLA.D1", true);
    sdk->WaitWorkers();
    const auto calls = Calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], "delsig RT_GROUP.VORLA.D1");
    EXPECT_EQ(calls[1], "update RT_GROUP.VORLA.D1 signal S1");
    EXPECT_EQ(calls[3], "delsig RT_GROUP.VORLA.D1");
}

TEST_F(Workers, ChannelUpdateOfAMatrixOnly)
{
    platform->SetOutputs({{"1", "A", "r"}, {"2", "B", "r"}});
    auto matrix = std::make_shared<MATRIX_RESOURCE>();
    matrix->oid = L"RT_MATRIX.m";
    matrix->type = RT_MATRIX;
    matrix->outport.resize(5);
    HostRecorder::Get().Store(matrix);
    auto device = std::make_shared<TVK_DEVICE_RESOURCE>();
    device->oid = L"RT_MATRIX.notamatrix";
    device->type = RT_MATRIX;
    HostRecorder::Get().Store(device);
    auto sdk = Make();
    EXPECT_EQ(sdk->UpdateDeviceChannel(RT_MATRIX, L"RT_MATRIX.notamatrix", {3}), MakeResult(0));
    sdk->WaitWorkers();
    EXPECT_EQ(sdk->UpdateDeviceChannel(RT_MATRIX, L"RT_MATRIX.none", {3}), MakeResult(0));
    sdk->WaitWorkers();
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(sdk->UpdateDeviceChannel(RT_MATRIX, L"RT_MATRIX.m", {3, 4}), MakeResult(0));
    sdk->WaitWorkers();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"modify RT_MATRIX.m outputs=2"}));
    auto stored = std::dynamic_pointer_cast<MATRIX_RESOURCE>(HostRecorder::Get().Modified().front());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->outportcount, 2u);
    EXPECT_EQ(stored->extra[L"Outputs"], L"2");
    EXPECT_EQ(stored->outport[1].desc, L"r-B");
    EXPECT_EQ(stored->outport[1].support, (std::set<std::int32_t>{3, 4}));
    EXPECT_EQ(matrix->outport.size(), 5u) << "the stored record is changed on a copy";
}

TEST_F(Workers, AFailingPlatformChangesNothingAnEmptyOneEmpties)
{
    auto matrix = std::make_shared<MATRIX_RESOURCE>();
    matrix->oid = L"RT_MATRIX.m";
    matrix->type = RT_MATRIX;
    HostRecorder::Get().Store(matrix);
    auto sdk = Make();
    auto runAll = [&] {
        sdk->GetVideoAudioResLst(L"RT_GROUP.VORLA.ROOT", false);
        sdk->WaitWorkers();
        sdk->GetVideoAudioResLst(L"D1", true);
        sdk->WaitWorkers();
        sdk->UpdateDeviceChannel(RT_MATRIX, L"RT_MATRIX.m", {3});
        sdk->WaitWorkers();
    };
    for (auto fault : {dbsim::Fault::ServerError, dbsim::Fault::NotJson, dbsim::Fault::EmptyBody}) {
        platform->SetFault(fault);
        runAll();
        EXPECT_TRUE(Calls().empty()) << static_cast<int>(fault);
    }
    platform->SetFault(dbsim::Fault::None);
    platform->Refuse();
    LogCapture log;
    runAll();
    EXPECT_TRUE(Calls().empty());
    EXPECT_GE(log.Count("nothing is changed"), 2u);

    // A platform that answers with empty lists is empty.
    HostRecorder::Get().Reset();
    HostRecorder::Get().Store(matrix);
    auto empty = StartPlatform();
    auto sdk2 = std::make_unique<CHttpClientSDKImpl>(WriteConfig(folder, PlatformKeys(empty->Port())));
    sdk2->GetVideoAudioResLst(L"RT_GROUP.VORLA.ROOT", false);
    sdk2->WaitWorkers();
    sdk2->GetVideoAudioResLst(L"D1", true);
    sdk2->WaitWorkers();
    sdk2->UpdateDeviceChannel(RT_MATRIX, L"RT_MATRIX.m", {3});
    sdk2->WaitWorkers();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"delete RT_GROUP.VORLA.ROOT",
                                                 "add RT_SIGNAL.ROOT.ID <- RT_GROUP.VORLA.ROOT 小鸟平台",
                                                 "delsig RT_GROUP.VORLA.D1", "modify RT_MATRIX.m outputs=0"}));
}

TEST_F(Workers, OneWorkerOfAKindAndUnInitEndsASlowRequest)
{
    platform->SetSlowMs(60000);
    platform->SetFault(dbsim::Fault::Slow);
    auto sdk = Make("recvResTimeout=60000\n");
    // Two calls 10 ms apart: the first starts the read and returns after its
    // wait; the second, held meanwhile, finds it running.
    auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration firstTook{};
    std::thread first([&] {
        EXPECT_EQ(sdk->GetVideoAudioResLst(L"RT_GROUP.VORLA.ROOT", false), MakeResult(0));
        firstTook = std::chrono::steady_clock::now() - start;
    });
    ASSERT_TRUE(platform->WaitForRequests(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(sdk->GetVideoAudioResLst(L"RT_GROUP.VORLA.ROOT", false), MakeResult(1));
    first.join();
    EXPECT_GE(firstTook, std::chrono::milliseconds(2900));
    EXPECT_LT(firstTook, std::chrono::milliseconds(5000));
    // The other kind is not held by this one (a request naming nothing is
    // answered at once).
    EXPECT_EQ(sdk->UpdateDeviceChannel(0, L"x", {}), MakeResult(httpsdk::kStatusNothingNamed));

    start = std::chrono::steady_clock::now();
    EXPECT_EQ(sdk->UnInitHttpClientSDK(), MakeResult(0));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(6000));
    EXPECT_TRUE(Calls().empty());
    // Usable again afterwards.
    platform->SetFault(dbsim::Fault::None);
    EXPECT_EQ(sdk->GetVideoAudioResLst(L"RT_GROUP.VORLA.ROOT", false), MakeResult(0));
    sdk->WaitWorkers();
    EXPECT_FALSE(Calls().empty());
}

// A worker whose thread cannot start answers the failure, and the next call
// starts one. The process's threads are made too large to be mapped while
// the call runs (glibc's default thread attributes), then restored.
TEST_F(Workers, AWorkerWhoseThreadCannotStartAnswersTheFailure)
{
    auto sdk = Make();
    // The client exists before: the failing call starts no thread of its own.
    EXPECT_EQ(sdk->GetVideoAudioResLst(L"", false), MakeResult(httpsdk::kStatusNothingNamed));
    sdk->WaitWorkers();
    pthread_attr_t saved, huge;
    ASSERT_EQ(pthread_getattr_default_np(&saved), 0);
    ASSERT_EQ(pthread_attr_init(&huge), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&huge, std::size_t{1} << 60), 0);
    ASSERT_EQ(pthread_setattr_default_np(&huge), 0);
    const auto resources = sdk->GetVideoAudioResLst(L"RT_GROUP.VORLA.ROOT", false);
    const auto channels = sdk->UpdateDeviceChannel(3, L"RT_MATRIX.m", {3});
    EXPECT_EQ(pthread_setattr_default_np(&saved), 0);
    pthread_attr_destroy(&huge);
    pthread_attr_destroy(&saved);
    EXPECT_EQ(resources, MakeResult(httpsdk::kStatusFailed));
    EXPECT_EQ(channels, MakeResult(httpsdk::kStatusFailed));
    EXPECT_TRUE(platform->Requests().empty());
    EXPECT_EQ(sdk->GetVideoAudioResLst(L"RT_GROUP.VORLA.ROOT", false), MakeResult(0));
    sdk->WaitWorkers();
    EXPECT_FALSE(platform->Requests().empty());
}

TEST_F(Workers, ExportsEdgeCases)
{
    auto sdk = Make();
    // A request that names nothing (an empty group or device id, a type code
    // 0) is refused and starts no worker: never answered as started.
    const std::uint64_t nothing = MakeResult(httpsdk::kStatusNothingNamed);
    EXPECT_EQ(sdk->GetVideoAudioResLst(L"", false), nothing);
    EXPECT_EQ(sdk->GetVideoAudioResLst(L"", true), nothing);
    EXPECT_EQ(sdk->UpdateDeviceChannel(0, L"RT_MATRIX.m", {3}), nothing);
    EXPECT_EQ(sdk->UpdateDeviceChannel(RT_MATRIX, L"", {3}), nothing);
    sdk->WaitWorkers();
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(platform->Requests().empty());

    std::uint32_t delay = 77;
    EXPECT_EQ(sdk->SwitchVideoChannel(L"S1", 3, &delay), MakeResult(0x1012, 0));
    EXPECT_EQ(delay, 77u);
    // A release answers as the switch of the output does: no screen, nothing
    // released.
    EXPECT_EQ(sdk->ReleasseVideoChannel(3), MakeResult(0x1012, 0));
    EXPECT_TRUE(platform->Requests().empty());

    // Initialised from config.ini; a later Init changes the stored address only.
    ASSERT_TRUE(sdk->Client());
    EXPECT_EQ(sdk->Client()->port, platform->Port());
    EXPECT_EQ(sdk->RootName(), L"小鸟平台");
    EXPECT_EQ(sdk->InitHttpClientSDK(L"127.0.0.2", L"", 81), MakeResult(0));
    EXPECT_EQ(sdk->Client()->host, L"127.0.0.2");

    // Without "Port" the port is 0.
    TempFolder other;
    CHttpClientSDKImpl noPort(WriteConfig(other, "HostIP=127.0.0.1\n"));
    EXPECT_EQ(noPort.GetVideoAudioResLst(L"", false), nothing);
    ASSERT_TRUE(noPort.Client());
    EXPECT_EQ(noPort.Client()->port, 0);
}

// Without a platform address in config.ini there is no platform to read:
// both requests say so and start no worker, whatever they name.
TEST_F(Workers, WithoutAPlatformAddressNothingIsStarted)
{
    TempFolder other;
    // A backup address alone is none: the requests go to "HostIP".
    for (const char *keys : {"", "Port=81\n", "HostIP=\nPort=81\n", "HostIPBackup=127.0.0.1\nPort=81\n"}) {
        SCOPED_TRACE(keys);
        CHttpClientSDKImpl sdk(WriteConfig(other, keys));
        const std::uint64_t noClient = MakeResult(httpsdk::kStatusNoClient);
        EXPECT_EQ(sdk.GetVideoAudioResLst(L"RT_GROUP.VORLA.ROOT", false), noClient);
        EXPECT_EQ(sdk.GetVideoAudioResLst(L"D1", true), noClient);
        EXPECT_EQ(sdk.UpdateDeviceChannel(RT_MATRIX, L"RT_MATRIX.m", {3}), noClient);
        sdk.WaitWorkers();
    }
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(platform->Requests().empty());
}

} // namespace

// A host that lacks a function gets a stand-in that changes nothing and says
// so: a write that never happened is not reported as done.
TEST(HostFunctions, MissingFunctionsAnswerFailure)
{
    httpsdk::HostFunctions host;
    host.Bind([](const char *) -> void * { return nullptr; });
    const std::uint64_t failed = MakeResult(httpsdk::kStatusNoHostFunction);
    TVK_RESOURCE_LIST records;
    httpsdk::SharedMsgList messages;
    EXPECT_EQ(host.UpdateResourceEx(L"g", 1, records, &messages), failed);
    EXPECT_EQ(host.AddResourceEx(L"g", 1, records, nullptr), failed);
    EXPECT_EQ(host.DeleteResourceEx(records, nullptr), failed);
    EXPECT_EQ(host.DeleteSignalOfGroup(records, nullptr), failed);
    EXPECT_EQ(host.ModifyResource(1, records, messages), failed);
    auto stored = std::make_shared<TVK_RESOURCE>();
    EXPECT_EQ(host.GetTVKResouce(1, L"x", stored), failed);
    EXPECT_EQ(stored, nullptr);
    host.BroadcastTVKMsg(messages); // nothing to answer, nothing happens
    EXPECT_TRUE(messages.empty());

    // The test program exports them all: those are taken.
    httpsdk::HostFunctions real;
    real.Bind();
    EXPECT_EQ(real.DeleteResourceEx(records, nullptr), MakeResult(0));
}
