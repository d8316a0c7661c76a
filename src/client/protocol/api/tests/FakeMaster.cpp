// The fake master of the request API's tests: a loopback server that
// answers framed requests, without the request client (FakeSession.cpp holds
// the fixture), so other client tests can run it against the real library.
#include "FakeMaster.h"

#include "../src/Text_p.h"

#include <pugixml.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sstream>

namespace fake {

namespace {

// A listening socket on 127.0.0.1 at port (0: any); -1 when the port is taken.
int Listen(int port)
{
    // With port 0 the system picks a free port at bind, and PortOf reads it back afterwards. A
    // failed bind or listen closes the descriptor here, so a caller that gets -1 has nothing to
    // close.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(std::uint16_t(port));
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The port comes back in network byte order and is converted before it is used as a number.
int PortOf(int fd)
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    return ntohs(a.sin_port);
}

} // namespace

// If the request port comes out as 40000, 40001 is tried next; when that is taken, 40000 is closed
// and the search starts again with a new port. Without a message port the first request port is
// kept.
FakeMaster::FakeMaster(Handler handler, bool withMessagePort) : handler_(std::move(handler))
{
    // The message port is the request port + 1: look for a free pair.
    for (int attempt = 0; attempt < 64; ++attempt) {
        listen_ = Listen(0);
        port_ = PortOf(listen_);
        if (!withMessagePort || port_ >= 65535)
            break;
        messageListen_ = Listen(port_ + 1);
        if (messageListen_ >= 0)
            break;
        ::close(listen_);
    }
    // The threads start last, because they read the listening descriptors without the lock; these
    // must not change once a thread runs.
    thread_ = std::thread([this] { Run(); });
    if (messageListen_ >= 0)
        messageThread_ = std::thread([this] { RunMessages(); });
}

// Serves one message client at a time. A failed accept ends the thread, which is how the
// destructor stops it.
void FakeMaster::RunMessages()
{
    for (;;) {
        const int c = ::accept(messageListen_, nullptr, nullptr);
        if (c < 0)
            return;
        {
            std::lock_guard<std::mutex> g(m_);
            // From here until the descriptor is closed, Push and DropClient can reach this
            // connection.
            messageClient_ = c;
            ++messageAccepted_;
            cv_.notify_all();
        }
        // A new assembler for each connection, so half a packet left by a dropped client cannot
        // mix with the next client's bytes.
        wire::StreamAssembler in;
        char buf[4096];
        for (;;) {
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            in.Feed(buf, std::size_t(n), [&](const wire::PacketView &p) {
                std::string answer;
                {
                    std::lock_guard<std::mutex> g(m_);
                    // A login is recorded before the silent check, so MessageLogins also counts
                    // logins that get no answer.
                    if (p.header.code == 0x1002) {
                        messageLogins_.push_back(apitext::Utf16ToWide(p.BodyText()));
                        cv_.notify_all();
                    }
                    if (messageSilent_)
                        return;
                    // A keep-alive is answered with marker 0 and id 0, while a login's answer
                    // repeats the request id so the client can match it.
                    if (p.IsKeepAlive())
                        answer = wire::EncodePacket(0, 0, wire::kKeepAliveCode, u"");
                    else if (p.header.code == 0x1002)
                        answer = wire::EncodePacket(wire::kPacketMarker, p.header.requestId, p.header.code,
                                                    apitext::WideToUtf16(Reply(0)));
                }
                // Sent after the lock is released, so a slow send does not block the other
                // methods. MSG_NOSIGNAL matters because a send to a closed connection would
                // otherwise raise SIGPIPE and end the test program.
                if (!answer.empty())
                    (void)::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
            });
        }
        // Closing and resetting happen under one lock. Otherwise DropClient or Push could use a
        // descriptor number that the system has already given to something else.
        std::lock_guard<std::mutex> g(m_);
        ::close(c);
        messageClient_ = -1;
    }
}

// Shutting the listening sockets down wakes a thread blocked in accept, and DropClient wakes one
// blocked in recv. Both must happen before the joins, which would otherwise wait forever, and the
// joins must come before the members the threads use are destroyed.
FakeMaster::~FakeMaster()
{
    ::shutdown(listen_, SHUT_RDWR);
    ::close(listen_);
    if (messageListen_ >= 0) {
        ::shutdown(messageListen_, SHUT_RDWR);
        ::close(messageListen_);
    }
    DropClient();
    thread_.join();
    if (messageThread_.joinable())
        messageThread_.join();
}

// Takes effect from the next request, since Serve copies the handler afresh for each one.
void FakeMaster::SetHandler(Handler h)
{
    std::lock_guard<std::mutex> g(m_);
    handler_ = std::move(h);
}

// Counts all requests since the fake was made, not new ones, so a test waiting for its third
// request passes 3. Returns false when the time runs out.
bool FakeMaster::WaitRequests(std::size_t n, std::chrono::milliseconds t)
{
    std::unique_lock<std::mutex> g(m_);
    return cv_.wait_for(g, t, [&] { return requests_.size() >= n; });
}

// Returns a copy, so the caller can read it while the serving thread goes on adding.
std::vector<Received> FakeMaster::Requests()
{
    std::lock_guard<std::mutex> g(m_);
    return requests_;
}

// Only shuts the sockets down. The thread that serves a connection sees its recv end and closes
// the descriptor itself, so each is closed once.
void FakeMaster::DropClient()
{
    std::lock_guard<std::mutex> g(m_);
    if (client_ >= 0)
        ::shutdown(client_, SHUT_RDWR);
    if (messageClient_ >= 0)
        ::shutdown(messageClient_, SHUT_RDWR);
}

// Returns false when no message client is connected or not all bytes were taken. The lock is held
// during the send so that the descriptor cannot be closed under it.
bool FakeMaster::Push(std::uint32_t code, const std::wstring &body)
{
    const std::string bytes = wire::EncodePacket(wire::kPacketMarker, 0, code, apitext::WideToUtf16(body));
    std::lock_guard<std::mutex> g(m_);
    if (messageClient_ < 0)
        return false;
    return ::send(messageClient_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
}

void FakeMaster::SetMessageSilent(bool silent)
{
    std::lock_guard<std::mutex> g(m_);
    messageSilent_ = silent;
}

std::vector<std::wstring> FakeMaster::MessageLogins()
{
    std::lock_guard<std::mutex> g(m_);
    return messageLogins_;
}

bool FakeMaster::WaitMessageLogins(std::size_t n, std::chrono::milliseconds t)
{
    std::unique_lock<std::mutex> g(m_);
    return cv_.wait_for(g, t, [&] { return messageLogins_.size() >= n; });
}

int FakeMaster::Accepted()
{
    std::lock_guard<std::mutex> g(m_);
    return accepted_;
}

int FakeMaster::MessageAccepted()
{
    std::lock_guard<std::mutex> g(m_);
    return messageAccepted_;
}

// A second client waits in the listen queue until Serve has returned for the first.
void FakeMaster::Run()
{
    for (;;) {
        const int c = ::accept(listen_, nullptr, nullptr);
        if (c < 0)
            return;
        {
            std::lock_guard<std::mutex> g(m_);
            client_ = c;
            ++accepted_;
        }
        Serve(c);
        std::lock_guard<std::mutex> g(m_);
        ::close(c);
        client_ = -1;
    }
}

void FakeMaster::Serve(int fd)
{
    wire::StreamAssembler in;
    char buf[8192];
    for (;;) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return;
        in.Feed(buf, std::size_t(n), [&](const wire::PacketView &p) {
            // Keep-alives are neither recorded nor answered on this connection, so the request
            // counts that tests rely on do not depend on timing.
            if (p.IsKeepAlive())
                return;
            Received r{p.header, apitext::Utf16ToWide(p.BodyText())};
            // The handler is copied under the lock but called without it. The mutex is not
            // recursive, so a handler that calls SetHandler or Requests would otherwise deadlock.
            Handler h;
            {
                std::lock_guard<std::mutex> g(m_);
                h = handler_;
            }
            std::optional<std::wstring> answer = h ? h(r) : std::nullopt;
            {
                // Recorded before the answer goes, so a caller that has its reply
                // always finds its request here.
                std::lock_guard<std::mutex> g(m_);
                requests_.push_back(r);
                cv_.notify_all();
            }
            // No answer leaves the connection open and the caller waiting, which is how the tests
            // provoke time-outs.
            if (answer) {
                const std::string bytes = wire::EncodePacket(wire::kPacketMarker, p.header.requestId, p.header.code,
                                                             apitext::WideToUtf16(*answer));
                (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            }
        });
    }
}

// The record goes in as it is, so the caller must pass well-formed XML. The status is written in
// decimal: 0x1004 becomes 4100.
std::wstring Reply(std::uint64_t status, const std::wstring &record, const std::wstring &end)
{
    return L"<?xml version=\"1.0\"?><response version=\"1\"><status>" + std::to_wstring(status) + L"</status><end>" +
           end + L"</end>" + record + L"</response>";
}

// Parses and writes the document again without indentation or declaration, so two texts that
// differ only in layout compare as equal. Attribute and element order is kept and still counts.
std::wstring Canonical(const std::wstring &xml)
{
    pugi::xml_document d;
    d.load_string(apitext::WideToUtf8(xml).c_str());
    std::ostringstream out;
    d.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    return apitext::Utf8ToWide(out.str());
}

} // namespace fake
