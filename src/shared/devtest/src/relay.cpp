// The simulated serial relay (see relay.h).
#include <devtest/relay.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <sstream>

namespace devtest {

// Plays a serial relay on a loopback TCP port: clients send text commands that open, write, read
// and close numbered COM ports, each backed by a device callback. One thread accepts connections
// and starts another for each; these pass every received chunk to Handle, which updates the port's
// record and makes the reply. The records are shared under m_lock, so the test can look at them
// while clients are connected. Ports have to be added before a command can name them.
SerialRelaySim::SerialRelaySim(int port)
{
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    if (m_listen < 0)
        return;
    int one = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(m_listen, 8) != 0) {
        ::close(m_listen);
        m_listen = -1;
        return;
    }
    socklen_t len = sizeof a;
    ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len);
    m_port = ntohs(a.sin_port);
    m_acceptor = std::thread([this] { Accept(); });
}

SerialRelaySim::~SerialRelaySim()
{
    m_stop = true;
    // The acceptor goes first: it is the one that adds to m_threads, so the list is fixed when the
    // loop below joins the rest.
    if (m_acceptor.joinable())
        m_acceptor.join();
    for (auto &t : m_threads)
        t.join();
    if (m_listen >= 0)
        ::close(m_listen);
}

void SerialRelaySim::AddPort(int com, PortDevice device)
{
    std::lock_guard guard(m_lock);
    // Adding the same number again replaces the device but keeps what was recorded for the port.
    m_ports[com].device = std::move(device);
}

SerialRelaySim::Bytes SerialRelaySim::Written(int com) const
{
    std::lock_guard guard(m_lock);
    auto it = m_ports.find(com);
    return it == m_ports.end() ? Bytes{} : it->second.written;
}

std::vector<std::string> SerialRelaySim::Settings(int com) const
{
    std::lock_guard guard(m_lock);
    auto it = m_ports.find(com);
    return it == m_ports.end() ? std::vector<std::string>{} : it->second.settings;
}

bool SerialRelaySim::IsOpen(int com) const
{
    std::lock_guard guard(m_lock);
    auto it = m_ports.find(com);
    return it != m_ports.end() && it->second.open;
}

int SerialRelaySim::WritesWhileClosed(int com) const
{
    std::lock_guard guard(m_lock);
    auto it = m_ports.find(com);
    return it == m_ports.end() ? 0 : it->second.closedWrites;
}

std::string SerialRelaySim::Received() const
{
    std::lock_guard guard(m_lock);
    return m_received;
}

bool SerialRelaySim::WaitReceived(std::size_t n, int timeoutMs) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Counts only the bytes that Handle did not take as commands; data written with SEND or XCHG
    // does not show here. The size is checked before the time, so a zero timeout still gets one
    // check.
    while (Received().size() < n) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void SerialRelaySim::Accept()
{
    while (!m_stop) {
        pollfd p{m_listen, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0)
            continue;
        const int fd = ::accept(m_listen, nullptr, nullptr);
        if (fd < 0)
            continue;
        ++m_accepted;
        m_threads.emplace_back([this, fd] { Serve(fd); });
    }
}

void SerialRelaySim::Serve(int fd)
{
    while (!m_stop) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0)
            continue;
        std::uint8_t buf[8192];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            // Only a client's orderly close is counted, not a receive error.
            if (n == 0)
                ++m_closed;
            break;
        }
        Bytes payload;
        // One recv is taken as one request, so a command line and its data have to arrive
        // together.
        const std::string line = Handle(Bytes(buf, buf + n), payload);
        if (line.empty() && payload.empty())
            continue;
        Bytes out(line.begin(), line.end());
        out.insert(out.end(), payload.begin(), payload.end());
        ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
    }
    ::close(fd);
}

std::string SerialRelaySim::Handle(const Bytes &chunk, Bytes &payload)
{
    const std::string text(chunk.begin(), chunk.end());
    const std::size_t eol = text.find("\r\n");
    // Without a line end the line stays empty and the whole chunk is data. With "OPEN 3\r\nAB",
    // eol is 6 and the data starts at offset 8.
    const std::string line = eol == std::string::npos ? std::string() : text.substr(0, eol);
    const Bytes data(chunk.begin() + static_cast<long>(eol == std::string::npos ? 0 : eol + 2), chunk.end());
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    std::lock_guard guard(m_lock);
    if (line == "PORTS?") {
        std::string list;
        for (const auto &[com, port] : m_ports)
            list += (list.empty() ? "" : ",") + std::to_string(com);
        return "PORTS:" + list + "\r\n";
    }
    // Anything that is not a command is kept as raw bytes and given to the first port's device,
    // whose answer goes back without a status line.
    if (verb != "OPEN" && verb != "SEND" && verb != "XCHG" && verb != "RECV" && verb != "CLOSE") {
        m_received += text;
        if (!m_ports.empty() && m_ports.begin()->second.device)
            payload = m_ports.begin()->second.device(chunk);
        return {};
    }
    int com = -1;
    if (!(in >> com))
        return "ERR 1\r\n";
    auto it = m_ports.find(com);
    if (it == m_ports.end())
        return "ERR 2\r\n";
    ComPort &port = it->second;
    if (verb == "OPEN") {
        std::string setting;
        in >> setting;
        // A missing setting is recorded as an empty string, so each successful OPEN adds one
        // entry.
        port.settings.push_back(setting);
        port.open = true;
        return "OK\r\n";
    }
    if (verb == "CLOSE") {
        port.open = false;
        return "OK\r\n";
    }
    if (verb == "RECV") {
        // Hands over all that earlier SENDs left waiting; a second RECV straight after answers
        // "DATA 0".
        payload = std::move(port.pending);
        port.pending.clear();
        return "DATA " + std::to_string(payload.size()) + "\r\n";
    }
    std::size_t n = 0;
    // The announced length must equal the bytes after the line: "SEND 3 2" followed by three bytes
    // gets ERR 1 and records nothing.
    if (!(in >> n) || n != data.size())
        return "ERR 1\r\n";
    // XCHG has two more numbers before the setting. They are read only to step past them and do
    // not limit the answer or delay it.
    if (verb == "XCHG") {
        std::size_t count = 0;
        int ms = 0;
        in >> count >> ms;
    }
    std::string setting;
    in >> setting;
    port.settings.push_back(setting);
    // A write to a closed port is counted but otherwise handled as usual: it is recorded and the
    // device answers.
    if (!port.open)
        ++port.closedWrites;
    port.written.insert(port.written.end(), data.begin(), data.end());
    // The device runs with m_lock held, so requests on other connections and the test's queries
    // wait until it returns.
    const Bytes answer = port.device ? port.device(data) : Bytes{};
    if (verb == "SEND") {
        // SEND keeps the answer for a later RECV, while XCHG returns it at once and leaves pending
        // untouched.
        port.pending.insert(port.pending.end(), answer.begin(), answer.end());
        return "OK\r\n";
    }
    payload = answer;
    return "DATA " + std::to_string(payload.size()) + "\r\n";
}

} // namespace devtest
