// Serial-over-IP clients: through the controller that serves the port (the
// test plug-in "devctl_soip" logs what it gets) and through the raw TCP relay
// a controller names.
#include "device_controller_mgr.h"
#include "device_env.h"
#include "simulators.h"
#include "soip_clients.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <gtest/gtest.h>

#include <thread>

using namespace qsv;
using namespace devtest;

namespace {

// Fixture that gives each test its own manager, with the devctl_soip plug-in loaded from a
// temporary folder and one matrix resource reported to it. The tests differ mainly in the port
// number they ask for, since the manager's answer depends on it.
class SoipTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The plug-in has to be in the folder before the manager is started on it. The returned
        // path is kept because PluginProbe needs it to find the plug-in's log.
        file = folder.AddPlugin("devctl_soip");
        CDeviceControllerMgr::Hooks h;
        h.pluginDir = folder.path() / "DevCtrlPlugins";
        h.halvo = [] { return std::wstring(L"HAlvo://127.0.0.1:5962"); };
        mgr = std::make_unique<CDeviceControllerMgr>(h);
        mgr->Start();
        auto m = std::make_shared<MATRIX_RESOURCE>();
        m->oid = L"S";
        m->type = RT_MATRIX;
        m->model = L"TestSoip";
        mgr->OnDevicesChanged({m});
    }
    void TearDown() override { mgr->Stop(); }
    // Members are destroyed in reverse order, so the manager goes before the folder it was given
    // its plug-in directory from.
    TempFolder folder;
    std::filesystem::path file;
    std::unique_ptr<CDeviceControllerMgr> mgr;
};

TEST_F(SoipTest, NamesWithoutThePrefixGetNoClient)
{
    EXPECT_EQ(MakeSoipClient(L"COM3", L"9600", *mgr), nullptr);
    EXPECT_EQ(MakeSoipClient(nullptr, L"9600", *mgr), nullptr);
    // The prefix alone is not enough: a null second argument also gives no client. Spaces after
    // the colon do not count, so "SOIP:    7" below yields the host "7".
    EXPECT_EQ(MakeSoipClient(L"SOIP: 7", nullptr, *mgr), nullptr);
    std::unique_ptr<CHAlvoClient> c(MakeSoipClient(L"SOIP:    7", L"9600", *mgr));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetHost(), L"7");
}

TEST_F(SoipTest, ControllerRelayGetsDataAndEachThreadsBatch)
{
    PluginProbe probe(file);
    std::unique_ptr<CHAlvoClient> c(MakeSoipClient(L"SOIP: 7", L"9600", *mgr));
    EXPECT_EQ(c->sendString("hello"), 0);
    EXPECT_EQ(probe.Lines(L"SoipSend:"), (std::vector<std::wstring>{L"SoipSend:7:9600:hello"}));

    // Both threads run this on the same client, so the client must keep one open batch per thread.
    // The pause between the two sends makes the threads overlap; with a single shared batch the
    // log would show mixed lines such as a1|b1| instead of a1|a2|.
    auto batch = [&](const std::string &tag) {
        EXPECT_TRUE(c->BeginSend());
        c->sendString(tag + "1");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        c->sendString(tag + "2");
        c->FinishSend(5);
    };
    std::thread a(batch, "a"), b(batch, "b");
    a.join();
    b.join();
    auto lines = probe.Lines(L"SoipBatch:");
    // Either thread may finish first, so the lines are sorted before the comparison.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::wstring>{L"SoipBatch:7:9600:5:a1|a2|", L"SoipBatch:7:9600:5:b1|b2|"}));
    EXPECT_EQ(probe.Lines(L"SoipSend:").size(), 1u); // batched data went only in batches
}

TEST_F(SoipTest, UnservedPortSendsNothingAndSaysSo)
{
    PluginProbe probe(file);
    std::unique_ptr<CHAlvoClient> c(MakeSoipClient(L"SOIP: 8", L"9600", *mgr));
    EXPECT_EQ(c->sendString("x"), kSoipNotSent);
    EXPECT_EQ(c->sendHex("0a0b"), kSoipNotSent);
    EXPECT_EQ(c->sendPackets({{1, 2}}), kSoipNotSent);
    EXPECT_EQ(c->Connect(), kSoipNotSent);
    EXPECT_FALSE(c->BeginSend());
    EXPECT_TRUE(probe.Lines(L"SoipSend:").empty());
    // The static_cast relies on MakeSoipClient returning a CHAlvo2Soip. A null Inner() shows that
    // no relay client was created for a port nobody serves.
    EXPECT_EQ(static_cast<CHAlvo2Soip *>(c.get())->Inner(), nullptr);
}

TEST_F(SoipTest, BytesTheControllerRefusesAreAFailure)
{
    PluginProbe probe(file);
    std::unique_ptr<CHAlvoClient> c(MakeSoipClient(L"SOIP: 6", L"9600", *mgr));
    EXPECT_EQ(c->sendString("x"), kSoipNotSent);
    // The packets are one sequence: the refused first ends it, as on a
    // serial relay.
    EXPECT_EQ(c->sendPackets({{'a'}, {'b'}}), kSoipNotSent);
    // Two lines for three payloads: "x" from sendString and "a" from the sequence. A line for "b"
    // would mean that sending went on after the refusal.
    EXPECT_EQ(probe.Lines(L"SoipSend:"), (std::vector<std::wstring>{L"SoipSend:6:9600:x", L"SoipSend:6:9600:a"}));
}

// A batch the controller refuses reached it (the relay saw it) but did not go
// out: FinishSend has no answer to give, so the loss is logged.
TEST_F(SoipTest, ABatchTheControllerRefusesIsLogged)
{
    PluginProbe probe(file);
    std::unique_ptr<CHAlvoClient> c(MakeSoipClient(L"SOIP: 6", L"9600", *mgr));
    ASSERT_TRUE(c->BeginSend());
    EXPECT_EQ(c->sendString("x"), 0) << "held for the batch";
    // The log is read from standard output, so the capture wraps just FinishSend and is ended
    // before the expectations run.
    testing::internal::CaptureStdout();
    c->FinishSend(1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(probe.Lines(L"SoipBatch:"), (std::vector<std::wstring>{L"SoipBatch:6:9600:1:x|"}));
    EXPECT_NE(out.find("a batch of 1 packet(s) to serial port \"6\" was not sent"), std::string::npos) << out;

    // A batch the controller took is not logged.
    std::unique_ptr<CHAlvoClient> d(MakeSoipClient(L"SOIP: 7", L"9600", *mgr));
    ASSERT_TRUE(d->BeginSend());
    EXPECT_EQ(d->sendString("y"), 0);
    testing::internal::CaptureStdout();
    d->FinishSend(1);
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("was not sent"), std::string::npos);
}

TEST_F(SoipTest, RawTcpRelayNamedByTheController)
{
    TcpDevice relay;
    PluginProbe probe(file);
    // The relay address must be set before the first send, because from then on the client is
    // expected to talk to that address itself.
    probe.SetRelay(L"127.0.0.1", relay.Port());
    std::unique_ptr<CHAlvoClient> c(MakeSoipClient(L"SOIP: 9", L"9600", *mgr));
    c->sendString("abc");
    c->sendString("def");
    // TCP keeps no message borders, so the test waits for the total of 3 + 3 bytes and compares
    // the joined text, not two separate reads.
    ASSERT_TRUE(relay.WaitBytes(6, 3000));
    const Bytes got = relay.Received();
    EXPECT_EQ(std::string(got.begin(), got.end()), "abcdef");
    EXPECT_NE(dynamic_cast<CHAlvoTelnetClient *>(static_cast<CHAlvo2Soip *>(c.get())->Inner()), nullptr);
    // The bytes went straight to the relay, so the plug-in must not have logged any of them.
    EXPECT_TRUE(probe.Lines(L"SoipSend:").empty());
}

} // namespace
