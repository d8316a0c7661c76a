// A blocking loopback client of the master's packet protocol for the tests:
// connects to 127.0.0.1, sends raw bytes or packets, reads whole packets with
// a time-out and tells when the peer closed.
#pragma once

#include <cstdint>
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
    // True when the peer closed the connection within the time-out.
    bool WaitClosed(int timeoutMs);
    // The connected socket (-1 before Connect), for a test that sets its options.
    int Fd() const { return m_fd; }

private:
    bool Fill(size_t need, int timeoutMs);
    int m_fd = -1;
    std::string m_pending;
    bool m_closed = false;
};

// A TCP port p such that p and p+1 were both free a moment ago, below the
// range the kernel takes source ports of connections from; 0 when none found.
int FreePortPair();
// A TCP port free a moment ago, from the same range.
int FreePort();

} // namespace qsvtest
