// The WebSocket client against the Beast test server on 127.0.0.1: URIs
// the library refuses, pongs only while connected, which handler delivers,
// a close from the server, and a reconnect to a closed port.
#include "log_file.h"
#include "ws_test_server.h"

#include <QSV_QSeries/WebSocketClient.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Messages as they arrive on the library's threads.
struct Inbox {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> texts;
    std::vector<size_t> binaries;
    void AddText(const std::string &t)
    {
        std::lock_guard l(lock);
        texts.push_back(t);
        changed.notify_all();
    }
    void AddBinary(size_t n)
    {
        std::lock_guard l(lock);
        binaries.push_back(n);
        changed.notify_all();
    }
    bool WaitCount(size_t n)
    {
        std::unique_lock l(lock);
        return changed.wait_for(l, std::chrono::seconds(10), [&] { return texts.size() + binaries.size() >= n; });
    }
};

class QSeriesWebSocket : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.Start()); }
    q5test::LogFile log;
    q5test::WsTestServer server;
    Inbox inbox;
};

TEST_F(QSeriesWebSocket, RefusedUrisAreLoggedAndLeaveItNotConnected)
{
    const std::wstring port = std::to_wstring(server.Port());
    for (const std::wstring &uri : {L"http://127.0.0.1:" + port + L"/events", std::wstring(L"ws:///events"),
                                   L"ws://127.0.0.1:" + port + L"/events#part"}) {
        WebSocketClient client(uri);
        EXPECT_FALSE(client.Connect()) << shared::UTF16ToUTF8(uri);
        EXPECT_FALSE(client.IsConnected());
        EXPECT_TRUE(log.Has("WebSocket connection exception, error msg:")) << log.Text();
        EXPECT_TRUE(log.Has(",uri:" + shared::UTF16ToUTF8(uri) + " [")) << log.Text();
    }
}

TEST_F(QSeriesWebSocket, PongsGoOnlyWhileConnected)
{
    WebSocketClient client(server.Uri());
    client.SendPong(); // before Connect: nothing
    ASSERT_TRUE(client.Connect());
    ASSERT_TRUE(server.WaitConnected());
    client.SendPong();
    for (int i = 0; i < 1000 && server.Pongs().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(server.Pongs(), (std::vector<size_t>{0}));
    client.Close();
    EXPECT_FALSE(client.IsConnected());
    client.SendPong(); // after Close: nothing
    ASSERT_TRUE(server.WaitClosed());
    EXPECT_EQ(server.Pongs().size(), 1u);
}

TEST_F(QSeriesWebSocket, TheHandlerSetLastWhileConnectedDelivers)
{
    WebSocketClient client(server.Uri());
    client.SetTextHandler([&](const std::string &t) { inbox.AddText(t); });
    ASSERT_TRUE(client.Connect());
    ASSERT_TRUE(server.WaitConnected());
    // Set before Connect: nothing is delivered yet. The ping's pong shows
    // the client has read the message.
    server.SendText("early");
    server.SendPing();
    for (int i = 0; i < 1000 && server.Pongs().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(server.Pongs().size(), 1u);
    client.SetBinaryHandler([&](concurrency::streams::istream, size_t n) { inbox.AddBinary(n); });
    server.SendBinary({1, 2, 3});
    ASSERT_TRUE(inbox.WaitCount(1));
    EXPECT_TRUE(inbox.texts.empty());
    EXPECT_EQ(inbox.binaries, (std::vector<size_t>{3}));

    // Text set after binary: every message arrives as text.
    client.SetTextHandler([&](const std::string &t) { inbox.AddText(t); });
    server.SendText("hello");
    server.SendBinary({'a', 'b'});
    ASSERT_TRUE(inbox.WaitCount(3));
    std::lock_guard l(inbox.lock);
    EXPECT_EQ(inbox.texts, (std::vector<std::string>{"hello", "ab"}));
    EXPECT_EQ(inbox.binaries.size(), 1u);
}

TEST_F(QSeriesWebSocket, AThrowingHandlerIsCaught)
{
    WebSocketClient client(server.Uri());
    ASSERT_TRUE(client.Connect());
    ASSERT_TRUE(server.WaitConnected());
    // A handler that throws is caught and logged.
    client.SetTextHandler([](const std::string &) { throw std::runtime_error("bad message"); });
    server.SendText("boom");
    EXPECT_TRUE(log.WaitFor("WebSocket message handler error, e:bad message")) << log.Text();
    EXPECT_TRUE(client.IsConnected());
}

TEST_F(QSeriesWebSocket, ACloseFromEitherSideLeavesItNotConnected)
{
    WebSocketClient client(server.Uri());
    ASSERT_TRUE(client.Connect());
    ASSERT_TRUE(server.WaitConnected());
    server.CloseFromServer();
    ASSERT_TRUE(server.WaitClosed());
    for (int i = 0; i < 1000 && client.IsConnected(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(client.IsConnected());

    // Connected again, then to a port nobody listens on.
    ASSERT_TRUE(client.Connect());
    ASSERT_TRUE(server.WaitConnected());
    const std::wstring uri = server.Uri();
    server.Stop();
    client.SetUri(uri);
    EXPECT_FALSE(client.Connect());
    EXPECT_FALSE(client.IsConnected());
}

} // namespace
