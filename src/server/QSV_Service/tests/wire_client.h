// A blocking loopback client of the master's packet protocol for the tests:
// connects to 127.0.0.1, sends raw bytes or packets, reads whole packets with
// a time-out and tells when the peer closed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace qsvtest {

// A blocking TCP connection to 127.0.0.1:port with Nagle off; -1 on failure.
int ConnectLoopback(int port);

// The loopback source address (host order, inside 127.0.0.0/8) the calling
// thread's connections come from; 0, the default, leaves it to the system.
// Lets one program stand in for clients on many hosts, whose bounds and
// throttles the master keeps per address.
void SetThreadSourceAddress(std::uint32_t hostOrderIp);

struct Packet {
    std::uint32_t words[9] = {};
    std::string body;
};

// A packet as it lies in the client's receive block: its header words and
// its body bytes, valid until the next read on that client.
struct PacketRef {
    std::uint32_t words[9] = {};
    const char *body = nullptr;
    std::size_t bodyBytes = 0;
};

class WireClient {
public:
    WireClient() = default;
    ~WireClient();
    WireClient(const WireClient &) = delete;
    WireClient &operator=(const WireClient &) = delete;

    bool Connect(int port);
    void Close();
    bool SendRaw(const std::string &bytes);
    // A packet with the marker, request id, code and UTF-16LE body.
    static std::string Encode(std::uint32_t requestId, std::uint32_t code, const std::u16string &body = {});
    // The next whole packet, or nothing on time-out or close.
    std::optional<Packet> Read(int timeoutMs);
    // The same, left where it was received: bytes go from the socket
    // straight into one block that the client keeps from read to read, as
    // the client library's connection keeps its own (a large answer after
    // another lands in memory already mapped, and is not copied on its way).
    std::optional<PacketRef> ReadInPlace(int timeoutMs);
    // True when the peer closed the connection within the time-out.
    bool WaitClosed(int timeoutMs);
    // The connected socket (-1 before Connect), for a test that sets its options.
    int Fd() const { return m_fd; }

private:
    bool Fill(size_t need, int timeoutMs);
    // Room in the block for `need` unread bytes and a read of some more.
    void MakeRoom(size_t need);
    size_t Unread() const { return m_end - m_begin; }
    int m_fd = -1;
    // Received bytes not yet handed out are [m_begin, m_end) of the block.
    std::unique_ptr<char[]> m_block;
    size_t m_capacity = 0;
    size_t m_begin = 0;
    size_t m_end = 0;
    bool m_closed = false;
};

// A TCP port p such that p and p+1 were both free a moment ago, below the
// range the kernel takes source ports of connections from; 0 when none found.
int FreePortPair();
// A TCP port free a moment ago, from the same range.
int FreePort();

} // namespace qsvtest
