// A small fake master on 127.0.0.1 (port 0) for the request API's tests, and
// a fixture that stands in for DllInit: it makes the request client and the
// message receiver that RequestClient()/MessageReceiver() hand out.
#pragma once

#include <QSV_ResourceRecords/MessageRecords.h>
#include <QSV_Wire/Packet.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace plexa::protocol {
class CTVKClient;
class CTVKMsgReceiver;
} // namespace plexa::protocol

namespace fake {

struct Received {
    wire::PACKET_HEADER header;
    std::wstring body; // the request document as text
};

// Answers every request packet with what the handler returns (nothing when
// it returns nullopt); the reply carries the request's id and code.
// withMessagePort: also accepts the message connection, which the client
// library opens on the request port + 1, and holds it open, so the client
// reports its connection as made. On it the fake answers a login (status 0,
// the login's request id) and every keep-alive frame, as a master does, until
// SetMessageSilent(true) makes it a master that stopped answering; Push sends
// a pushed message (request id 0) to the connected message client.
class FakeMaster {
public:
    using Handler = std::function<std::optional<std::wstring>(const Received &)>;
    explicit FakeMaster(Handler handler, bool withMessagePort = false);
    ~FakeMaster();
    int Port() const { return port_; }
    bool WaitRequests(std::size_t n, std::chrono::milliseconds t = std::chrono::seconds(10));
    std::vector<Received> Requests();
    void DropClient(); // closes the current connection
    void SetHandler(Handler h);
    bool Push(std::uint32_t code, const std::wstring &body);
    void SetMessageSilent(bool silent);
    // Logins received on the message connection (their documents as text).
    std::vector<std::wstring> MessageLogins();
    bool WaitMessageLogins(std::size_t n, std::chrono::milliseconds t = std::chrono::seconds(10));
    // Connections accepted so far on the request and the message port.
    int Accepted();
    int MessageAccepted();

private:
    void Run();
    void Serve(int fd);
    void RunMessages();
    int listen_ = -1;
    int messageListen_ = -1;
    int messageClient_ = -1;
    bool messageSilent_ = false;
    std::vector<std::wstring> messageLogins_;
    int accepted_ = 0;
    int messageAccepted_ = 0;
    std::thread messageThread_;
    int port_ = 0;
    std::mutex m_;
    std::condition_variable cv_;
    int client_ = -1;
    Handler handler_;
    std::vector<Received> requests_;
    std::thread thread_;
};

// A status as a real master answers it: the master's module (0x10001) in
// the high 32 bits and its code in the low ones, where the client's result
// texts find the master's words for it.
constexpr std::uint64_t MasterStatus(std::uint32_t code) { return (std::uint64_t(0x10001) << 32) | code; }

// A reply document with a status, an end stamp and a "record" body.
std::wstring Reply(std::uint64_t status, const std::wstring &record = L"", const std::wstring &end = L"E.1");

// Stands in for DllInit/ConnectToTVK: the globals RequestClient() returns.
class Session : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Starts a fake master with the handler and connects the request client.
    void Start(FakeMaster::Handler handler);
    std::unique_ptr<FakeMaster> master;
    std::shared_ptr<plexa::protocol::CTVKClient> client;
    std::shared_ptr<plexa::protocol::CTVKMsgReceiver> receiver;
};

// A session whose master answers Reply(0) until a test hands it another
// answer or handler.
class AnsweringSession : public Session {
protected:
    void SetUp() override;
    void Answer(std::wstring reply);
    void Handle(FakeMaster::Handler h) { master->SetHandler(std::move(h)); }
    Received Last() { return master->Requests().back(); }
    std::size_t Sent() { return master->Requests().size(); }
};

// Clears the process-wide objects, as DllUninit does.
void DropGlobals();

// The documents a test compares: attributes and elements in order, no spaces.
std::wstring Canonical(const std::wstring &xml);
// The head of every request document the library writes.
inline const wchar_t *const kRequestHead = L"<request version=\"1\">";

} // namespace fake
