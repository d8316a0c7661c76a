// What readers that read nothing cost the preview service's window-stream
// port (the kopa command port, 9062 on a site).
//
// The stream server listens in this process on 127.0.0.1 (a port the system
// picks) and admits every presented ticket; a child process opens four
// command connections with a small receive buffer, presents a ticket on
// each, then sends 64 KiB messages on all four (1,000 each, 250 MiB in all)
// and reads nothing. This process's resident memory (from /proc) is printed
// before, once the child has sent what it could (or its connections were
// closed), and 3 s after the child closed them. Target: the growth while
// they are open stays below 16 MiB.
#include "BenchSupport.h"
#include "BenchTargets.h"

#include "VPS_KopaServer.h"

#include <QSV_NetworkHelper/VAsyncTypes.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kConnections = 4;
constexpr int kMessages = 1000;
constexpr std::uint32_t kBody = 64 * 1024;

std::vector<std::uint8_t> Message(std::uint32_t code, const std::vector<std::uint8_t> &body)
{
    // Sized once and filled in place (an insert behind the header makes
    // GCC 12 at -O2 warn of a copy past the header's bounds).
    std::vector<std::uint8_t> m(20 + body.size(), 0);
    const std::uint32_t length = static_cast<std::uint32_t>(body.size());
    std::memcpy(m.data() + 4, &code, 4);
    std::memcpy(m.data() + 12, &length, 4);
    if (!body.empty())
        std::memcpy(m.data() + 20, body.data(), body.size());
    return m;
}

std::vector<std::uint8_t> Presentation()
{
    const std::string text = "<request version=\"1\"><ticket>" + std::string(32, 'a') + "</ticket></request>";
    std::vector<std::uint8_t> body;
    for (char c : text) {
        body.push_back(static_cast<std::uint8_t>(c));
        body.push_back(0);
    }
    return Message(vps::kopa::kPresentTicket, body);
}

// Sends all of it, waiting at most 3 s for room at a time; false once the
// peer closed or no room came.
bool SendAll(int fd, const std::vector<std::uint8_t> &bytes)
{
    std::size_t at = 0;
    while (at < bytes.size()) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, 3000) <= 0 || (p.revents & (POLLERR | POLLHUP)))
            return false;
        const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        if (n > 0)
            at += static_cast<std::size_t>(n);
    }
    return true;
}

// The child: its connections, their messages, a byte to the parent when it
// is done sending, then it waits for the parent's byte to close them.
int Flood(int port, int done, int go)
{
    std::vector<int> fds;
    for (int i = 0; i < kConnections; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int small = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0)
            return 1;
        SendAll(fd, Presentation());
        fds.push_back(fd);
    }
    const auto message = Message(0x8207, std::vector<std::uint8_t>(kBody, 1));
    std::vector<bool> open(fds.size(), true);
    std::size_t sent = 0, closed = 0;
    for (int m = 0; m < kMessages; ++m)
        for (std::size_t i = 0; i < fds.size(); ++i)
            if (open[i]) {
                open[i] = SendAll(fds[i], message);
                sent += open[i] ? 1 : 0;
                closed += open[i] ? 0 : 1;
            }
    std::printf("  sent %zu messages of 64 KiB, %zu connections closed by the server\n", sent, closed);
    std::fflush(stdout);
    char c = 1;
    if (::write(done, &c, 1) != 1)
        return 1;
    if (::read(go, &c, 1) != 1)
        return 1;
    for (int fd : fds)
        ::close(fd);
    return 0;
}

} // namespace

int main()
{
    if (!VSucceeded(DllInitVAsync())) {
        std::fprintf(stderr, "the network library did not start\n");
        return 1;
    }
    auto pool = std::make_shared<vps::CCmdThreadPool>();
    pool->CreateThreadPool(1);
    int port = 0;
    {
        vps::CKopaServer server;
        server.SetPresentationCheck([](const std::u16string &) {
            return std::make_shared<const vps::ViewerIdentity>(
                vps::ViewerIdentity{std::wstring(32, L'a'), L"viewer", L"RT_USER.viewer"});
        });
        port = server.StartOnAnyPort(200, pool);
        if (port == 0) {
            std::fprintf(stderr, "the stream server did not listen\n");
            return 1;
        }
        std::printf("window-stream port: %d readers that read nothing, %s\n", kConnections, bench::LoadLine().c_str());
        const double before = bench::MemoryMiB(getpid());
        int done[2], go[2];
        if (::pipe(done) != 0 || ::pipe(go) != 0)
            return 1;
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0)
            _exit(Flood(port, done[1], go[0]));
        char c = 0;
        const bool flooded = ::read(done[0], &c, 1) == 1;
        std::this_thread::sleep_for(std::chrono::seconds(1)); // the last answers are made
        const double open = bench::MemoryMiB(getpid());
        if (::write(go[1], &c, 1) != 1)
            return 1;
        int status = 0;
        waitpid(child, &status, 0);
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const double after = bench::MemoryMiB(getpid());
        std::printf("  service: %.1f MiB before, %.1f while open (+%.1f), %.1f after they closed (+%.1f)\n", before,
                    open, open - before, after, after - before);
        const bool met = flooded && open - before < 16;
        std::printf("  target (growth while open below +16 MiB): %s\n",
                    bench::CountTarget(met, kConnections) ? "met" : "MISSED");
        server.Stop();
    }
    pool->DestroyThreadPool();
    DllUninitVAsync();
    return bench::Summary(0);
}
