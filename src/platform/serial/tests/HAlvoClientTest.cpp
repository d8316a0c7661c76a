// The serial relay client against a relay simulated on 127.0.0.1: refused
// connections retried with back-off, data kept while not connected and sent
// in order once connected (up to the bound), the port listing.
#include <QSV_SerialPortClient/HAlvoClient.h>

#include <QSV_NetworkHelper/VAsyncTypes.h>
#include <devtest/TestPorts.h>
#include <plexa_os/Log.h>
#include <devtest/relay.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <memory>
#include <thread>
#include <vector>

namespace {

class NetworkEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(VSucceeded(DllInitVAsync())); }
    void TearDown() override { DllUninitVAsync(); }
};
const auto *const g_env = ::testing::AddGlobalTestEnvironment(new NetworkEnvironment);

// A free port below the source-port range: the first test connects to it
// while nothing listens, which inside the range may connect to itself.
int FreePort() { return devtest::FreeTcpPort(); }

// The relay of these tests: COM 3, 1 and 12, with a device behind COM 3
// and COM 12 that answers each write with "<port>:" and the bytes.
std::unique_ptr<devtest::SerialRelaySim> MakeRelay(int port)
{
    auto relay = std::make_unique<devtest::SerialRelaySim>(port);
    auto echo = [](int com) {
        return [com](const devtest::SerialRelaySim::Bytes &in) {
            devtest::SerialRelaySim::Bytes out{static_cast<std::uint8_t>('0' + com % 10), ':'};
            out.insert(out.end(), in.begin(), in.end());
            return out;
        };
    };
    relay->AddPort(3, echo(3));
    relay->AddPort(1);
    relay->AddPort(12, echo(12));
    return relay;
}

TEST(HAlvoClient, RefusedConnectionsAreRetriedWithBackOffAndQueuedDataFollowsInOrder)
{
    const int port = FreePort();
    CHAlvoTcpClient::Options options;
    options.firstRetryMs = 20;
    options.maxRetryMs = 160;
    options.maxQueuedBuffers = 3;
    CHAlvoTcpClient client("127.0.0.1", port, options);
    client.Connect();
    for (const char *piece : {"one;", "two;", "three;", "four;"})
        client.sendString(piece);
    EXPECT_EQ(client.Dropped(), 1u); // the oldest went past the bound
    // Retries at 20, 40, 80, 160, 160 ... ms: a handful in 600 ms, not dozens.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const int attempts = client.Attempts();
    EXPECT_GE(attempts, 3);
    EXPECT_LE(attempts, 9);
    EXPECT_NE(client.State(), 0);

    auto relay = MakeRelay(port);
    // The next retry comes within 160 ms; the bound is for a loaded machine.
    ASSERT_TRUE(relay->WaitReceived(15, 10000));
    EXPECT_EQ(relay->Received(), "two;three;four;");
    client.sendString("five;");
    ASSERT_TRUE(relay->WaitReceived(20, 2000));
    EXPECT_EQ(relay->Received(), "two;three;four;five;");

    std::set<int> ports;
    EXPECT_EQ(client.GetPorts(ports), 0);
    EXPECT_EQ(ports, (std::set<int>{1, 3, 12}));
}

// Every line the relay client and the network layer log while a test runs.
class LogLines {
public:
    LogLines()
    {
        plexa::os::SetLogSink([](plexa::os::LogLevel level, std::string_view line) {
            Add(level >= plexa::os::LogLevel::Warning, std::string(line));
        });
        SetVAsyncLogSink([](VAsyncLogLevel level, const char *line) {
            Add(level >= VAsyncLogLevel::Warning, line ? line : "");
        });
    }
    ~LogLines()
    {
        SetVAsyncLogSink(nullptr);
        plexa::os::SetLogSink({});
        std::lock_guard lock(Mu());
        Lines().clear();
    }
    // The lines of warning level and above that contain `part`.
    static std::vector<std::string> Loud(const std::string &part)
    {
        std::lock_guard lock(Mu());
        std::vector<std::string> out;
        for (const auto &[loud, line] : Lines())
            if (loud && line.find(part) != std::string::npos)
                out.push_back(line);
        return out;
    }

private:
    static void Add(bool loud, std::string line)
    {
        std::lock_guard lock(Mu());
        Lines().emplace_back(loud, std::move(line));
    }
    static std::mutex &Mu()
    {
        static std::mutex mu;
        return mu;
    }
    static std::vector<std::pair<bool, std::string>> &Lines()
    {
        static std::vector<std::pair<bool, std::string>> lines;
        return lines;
    }
};

// A relay that is not there is reported once, with the retry interval, not
// once per attempt; the network layer's own line per failed connect stays a
// debug line. With a short report interval the next report follows it.
TEST(HAlvoClient, ARefusedRelayIsReportedOnceNotPerAttempt)
{
    LogLines log;
    const int port = FreePort();
    const std::string where = "127.0.0.1:" + std::to_string(port);
    {
        CHAlvoTcpClient::Options options;
        options.firstRetryMs = 10;
        options.maxRetryMs = 20;
        CHAlvoTcpClient client("127.0.0.1", port, options);
        EXPECT_FALSE(client.WaitConnected(0));
        client.Connect();
        EXPECT_FALSE(client.WaitConnected(30000)); // the first attempt fails
        for (int i = 0; i < 3000 && client.Attempts() < 8; ++i)
            client.WaitConnected(30000); // one more failed attempt each
        ASSERT_GE(client.Attempts(), 8);
        const auto lines = LogLines::Loud(where);
        ASSERT_EQ(lines.size(), 1u) << (lines.empty() ? "" : lines.back());
        EXPECT_NE(lines.front().find("serial relay " + where), std::string::npos) << lines.front();
        EXPECT_NE(lines.front().find("Connection refused"), std::string::npos) << lines.front();
        EXPECT_NE(lines.front().find("retrying every 1 s"), std::string::npos) << lines.front();
    }
    {
        CHAlvoTcpClient::Options options;
        options.firstRetryMs = 10;
        options.maxRetryMs = 20;
        options.refusalReportMs = 0;
        CHAlvoTcpClient client("127.0.0.1", port, options);
        client.Connect();
        for (int i = 0; i < 3000 && client.Attempts() < 3; ++i)
            client.WaitConnected(30000);
        ASSERT_GE(client.Attempts(), 3);
        EXPECT_GE(LogLines::Loud(where).size(), 3u);
    }
}

TEST(HAlvoClient, ExportsMakeAndDestroyClients)
{
    EXPECT_EQ(CreateHAlvoClient(nullptr, 5962, nullptr, nullptr, 1), nullptr);
    EXPECT_EQ(CreateHAlvoClient("127.0.0.1", 0, nullptr, nullptr, 1), nullptr);
    const int port = FreePort();
    auto relay = MakeRelay(port);
    CHAlvoClient *client = CreateHAlvoClient("127.0.0.1", port, nullptr, nullptr, 1);
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->GetPort(), port);
    EXPECT_EQ(client->GetHost(), L"127.0.0.1");
    client->sendHex("414243");
    client->sendPackets({{'D'}, {'E'}});
    ASSERT_TRUE(relay->WaitReceived(5, 2000));
    EXPECT_EQ(relay->Received(), "ABCDE");
    DestroyHAlvoClient(client);
}

// The port-addressed requests and the raw-bytes path against one relay.
TEST(HAlvoClient, PortRequestsAndTheRawPathOnOneRelay)
{
    auto relay = MakeRelay(0);
    ASSERT_TRUE(relay->Listening());
    CHAlvoTcpClient client("127.0.0.1", relay->Port(), {});
    client.Connect();
    for (int i = 0; i < 500 && client.State() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(client.State(), 0);

    using Bytes = std::vector<std::uint8_t>;
    for (std::uint16_t com : {3, 12}) {
        SCOPED_TRACE(com);
        const Bytes data{0x55, 0xAA, static_cast<std::uint8_t>(com)};
        Bytes expected{static_cast<std::uint8_t>('0' + com % 10), ':'};
        expected.insert(expected.end(), data.begin(), data.end());
        EXPECT_EQ(client.OpenPort(com, "9600,N,8,1"), 0u);
        EXPECT_TRUE(relay->IsOpen(com));
        EXPECT_EQ(client.SendPort(com, data, "9600,N,8,1"), 0u);
        Bytes received;
        EXPECT_EQ(client.ReceivePort(com, received, 5, 500, 0), 0u);
        EXPECT_EQ(received, expected); // the device's answer to the send
        Bytes reply;
        EXPECT_EQ(client.ExchangePort(com, data.data(), data.size(), 5, reply, "115200,n,8,1", 500, 0), 0u);
        EXPECT_EQ(reply, expected);
        EXPECT_EQ(client.ClosePort(com), 0u);
        EXPECT_FALSE(relay->IsOpen(com));
        Bytes both = data;
        both.insert(both.end(), data.begin(), data.end());
        EXPECT_EQ(relay->Written(com), both);
        EXPECT_EQ(relay->Settings(com), (std::vector<std::string>{"9600,N,8,1", "9600,N,8,1", "115200,n,8,1"}));
    }
    // A port the relay lacks, a device that answers nothing, a setting that
    // would add to the request line.
    EXPECT_EQ(client.OpenPort(7, "9600,N,8,1"), 2u);
    Bytes none;
    EXPECT_EQ(client.ExchangePort(1, none.data(), 0, 1, none, "9600,N,8,1", 100, 0), 7u);
    EXPECT_EQ(client.OpenPort(3, "9600,N,8,1\r\nCLOSE 3"), 1u);
    EXPECT_EQ(relay->Settings(3).size(), 3u);

    // The master's raw path and the listing on the same relay.
    std::set<int> ports;
    EXPECT_EQ(client.GetPorts(ports), 0);
    EXPECT_EQ(ports, (std::set<int>{1, 3, 12}));
    client.sendString("raw;");
    ASSERT_TRUE(relay->WaitReceived(4, 2000));
    EXPECT_EQ(relay->Received(), "raw;");

    // Not connected: at once.
    CHAlvoTcpClient down("127.0.0.1", FreePort(), {});
    EXPECT_EQ(down.OpenPort(3, "9600,N,8,1"), 5u);
}

} // namespace

// A packet list is one sequence for the device: a packet that is not taken
// is the list's answer and ends it. A client disconnected for good takes
// nothing and says so.
TEST(HAlvoClient, APacketNotTakenIsTheAnswerOfItsList)
{
    class Recording : public CHAlvoClient {
    public:
        int send(const std::uint8_t *bytes, std::size_t count) override
        {
            sent.append(reinterpret_cast<const char *>(bytes), count);
            return count == 1 && bytes[0] == 'X' ? 7 : 0;
        }
        std::string sent;
    };
    Recording r;
    EXPECT_EQ(r.sendPackets({{'A'}, {'B'}}), 0);
    EXPECT_EQ(r.sendPackets({{'C'}, {'X'}, {'D'}}), 7);
    EXPECT_EQ(r.sendPacket({'X'}), 7);
    EXPECT_EQ(r.sent, "ABCXX") << "nothing after the packet that was not taken";

    const int port = FreePort();
    auto relay = MakeRelay(port);
    CHAlvoTcpClient client("127.0.0.1", port, {});
    client.Connect();
    for (int i = 0; i < 500 && client.State() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(client.State(), 0);
    EXPECT_EQ(client.sendPackets({{'A'}, {'B'}}), 0);
    ASSERT_TRUE(relay->WaitReceived(2, 2000));
    client.Disconnect();
    EXPECT_EQ(client.sendPackets({{'C'}}), -1);
    EXPECT_EQ(client.sendBytes({'D'}), -1);
    EXPECT_EQ(relay->Received(), "AB");
}
