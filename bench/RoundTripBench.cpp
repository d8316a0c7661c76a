// Request round trip of the master against its floors.
//
// 1, 8 and 64 clients, each on its own connection and thread, send a request
// and wait for its answer before sending the next (closed loop), for
// BENCH_SECONDS (default 1) per run after a short warm-up. Three requests:
//
// - the version query 0x1001, which the master answers on its network thread
//   (the network layer's own row), served by four servers: the framed echo
//   server on epoll alone of EpollEchoServer.h (the physical floor), the bare
//   framed echo server of BareEchoServer.h (Boost.Asio alone, the library
//   floor), the framed echo server on the project's network layer
//   (EchoServer.h) and the real QSV_Service;
// - the list 0x2004 of one type holding one record, and the detail 0x2005 of
//   one signal by id, on logged-in connections: requests of the kind operators
//   send, through the dispatcher's workers, its rights check and a read of
//   the store, with answers whose size does not grow with the clients. Their
//   floor is the same-work server of SameWorkServer.h ("same"): the epoll
//   floor's network side handing each request to worker threads that read
//   the same store with the master store's statements, one read transaction
//   a request (the matrices' read of the list's preview mark kept between
//   changes, as the master keeps it), and send the same answer bytes through
//   the master's record writer (checked byte for byte against the master's
//   answer before the rows). The epoll server answering with a frame of the answer's size
//   stays in those rows as well, and every row prints its ratio to it
//   beside, for the reader; the targets are against "same".
//
// Each row is BENCH_PAIRS (default 5, at least 5) rounds of the floor and the
// master, one after the other; a ratio is the median of the rounds' ratios,
// printed with the lowest and highest round, so that a target is met by the
// median and not by one lucky round. The master runs in console mode in a
// temporary copy of the runtime folder on free loopback ports. The clients
// are light, and the same for every server: a thread each, a blocking send of
// the request encoded once and one read of the whole answer frame into a
// reused buffer, nothing decoded but its length and id (the master's
// connections log in with the tests' client first). A heavy client shrinks
// every ratio toward 1 in a closed loop; the floor check printed first shows
// the light client and the tests' wire client against the same fixed-buffer
// floor. BENCH_OLD_MASTER, a folder of another build's bin/, runs that
// build's master beside this one (row "old", no targets): a change seen old
// against new in one run. BENCH_REQUESTS ("1001", "2004", "2005", comma
// separated) runs only those sections. The master runs with a counting allocator
// preloaded (AllocCount.c): its heap allocations per answered request are
// printed beside its rows (all of the master's threads, over the measured
// time, divided by the requests answered in it).
#include "BenchSupport.h"
#include "BareEchoServer.h"
#include "EchoFraming.h"
#include "EchoServer.h"
#include "EpollEchoServer.h"
#include "SameWorkServer.h"
#include "wire_client.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

using Clock = std::chrono::steady_clock;

namespace {

constexpr int kReplyMs = 10000;

struct Result {
    double perSecond = 0;
    double p50us = 0;
    double p99us = 0;
    long errors = 0;
    double allocsPerRequest = -1; // -1: not counted (a floor)
};

static_assert(std::atomic<std::uint64_t>::is_always_lock_free, "the count is shared with another process");

// One request kind of a row: its code and body (UTF-8 XML).
struct Request {
    const char *name;
    std::uint32_t code;
    std::string body;
};

// One connection of a row: the tests' client that opens it (and logs in on
// the master's rows), then the light loop's own buffer, kept over the rounds.
struct Connection {
    std::unique_ptr<qsvtest::MasterClient> client;
    std::vector<std::uint8_t> in = std::vector<std::uint8_t>(64 * 1024);
    std::size_t used = 0; // bytes of in[] not yet taken (a frame's start)
};

// The connections of one client count to one server, kept over the rounds
// of a row (a login per connection, once).
using Connections = std::vector<Connection>;

bool Open(Connections &out, int port, int clients, bool login)
{
    out.clear();
    for (int c = 0; c < clients; ++c) {
        Connection connection;
        connection.client = std::make_unique<qsvtest::MasterClient>();
        if (!connection.client->Connect(port))
            return false;
        if (login && connection.client->Login(qsvtest::kAdminName, qsvtest::kAdminPassword).status !=
                         qsvtest::Master(0))
            return false;
        // The light loop reads the socket itself from here on: bound its
        // blocking reads so that a lost answer ends the round as an error.
        const timeval bound{kReplyMs / 1000, 0};
        ::setsockopt(connection.client->Wire().Fd(), SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
        out.push_back(std::move(connection));
    }
    return true;
}

std::uint32_t Word(const std::uint8_t *p, int word)
{
    p += 4 * word;
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// The light client's read: the next whole frame into the connection's
// reused buffer, nothing decoded but its length and id. Returns the id, or
// nothing when the connection ended, timed out or announced an unusable
// frame. `c.used` is left at the frame's end; Take drops it.
std::optional<std::uint32_t> ReadFrame(Connection &c, std::size_t &frame)
{
    const int fd = c.client->Wire().Fd();
    for (;;) {
        if (c.used >= bench::echo::kHeader) {
            const std::uint32_t body = Word(c.in.data(), 8);
            if (body > bench::echo::kMaxBody)
                return std::nullopt;
            frame = bench::echo::kHeader + body;
            if (c.used >= frame)
                return Word(c.in.data(), 1);
            if (c.in.size() < frame)
                c.in.resize(frame);
        }
        const ssize_t n = ::recv(fd, c.in.data() + c.used, c.in.size() - c.used, 0);
        if (n > 0)
            c.used += std::size_t(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return std::nullopt;
    }
}

void Take(Connection &c, std::size_t frame)
{
    if (c.used > frame)
        std::memmove(c.in.data(), c.in.data() + frame, c.used - frame);
    c.used -= frame;
}

// The light closed-loop client of every row: one thread per connection, a
// blocking send of the request encoded once (only its id word changes) and
// one read of the whole answer frame into a reused buffer. It costs so little
// beside any server that the epoll floor's row is what the machine itself
// reaches, and a server's ratio to it is the server's own cost.
//
// With `wireClient`, the tests' wire client instead (a frame encoded anew and
// a packet allocated for every request), only for the floor check that shows
// what a heavier client costs.
Result Run(Connections &connections, const Request &request, double seconds,
           const std::atomic<std::uint64_t> *allocs, bool wireClient = false)
{
    std::atomic<bool> measuring{false};
    std::atomic<bool> stop{false};
    std::atomic<long> errors{0};
    std::vector<std::vector<double>> latencies{connections.size()};
    std::vector<std::thread> threads;
    const std::u16string body = qsvtest::ToU16(request.body);
    const std::string encoded = qsvtest::WireClient::Encode(0, request.code, body);
    for (std::size_t c = 0; c < connections.size(); ++c) {
        threads.emplace_back([&, c] {
            Connection &connection = connections[c];
            const int fd = connection.client->Wire().Fd();
            std::string out = encoded;
            auto &mine = latencies[c];
            mine.reserve(1 << 16);
            // Every answer is read before the round ends: ids need not go on.
            for (std::uint32_t id = 1; !stop.load(std::memory_order_relaxed); ++id) {
                if (wireClient) {
                    const auto t0 = Clock::now();
                    qsvtest::WireClient &client = connection.client->Wire();
                    std::optional<qsvtest::Packet> reply;
                    if (client.SendRaw(qsvtest::WireClient::Encode(id, request.code, body)))
                        reply = client.Read(kReplyMs);
                    if (!reply || reply->words[1] != id) {
                        ++errors;
                        return;
                    }
                    if (measuring.load(std::memory_order_relaxed))
                        mine.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
                    continue;
                }
                for (int i = 0; i < 4; ++i)
                    out[4 + std::size_t(i)] = char(id >> (8 * i));
                const auto t0 = Clock::now();
                std::size_t sent = 0;
                while (sent < out.size()) {
                    const ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
                    if (n > 0)
                        sent += std::size_t(n);
                    else if (!(n < 0 && errno == EINTR))
                        break;
                }
                if (sent < out.size()) {
                    ++errors;
                    return;
                }
                // A frame of another id (a keep-alive, a notice) is not the answer.
                std::size_t frame = 0;
                std::optional<std::uint32_t> got;
                while ((got = ReadFrame(connection, frame)) && *got != id)
                    Take(connection, frame);
                if (!got) {
                    ++errors;
                    return;
                }
                Take(connection, frame);
                if (measuring.load(std::memory_order_relaxed))
                    mine.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // warm up
    const std::uint64_t allocsBefore = allocs ? allocs->load() : 0;
    measuring = true;
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    measuring = false;
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const std::uint64_t allocsAfter = allocs ? allocs->load() : 0;
    stop = true;
    for (auto &t : threads)
        t.join();

    std::vector<double> all;
    for (auto &v : latencies)
        all.insert(all.end(), v.begin(), v.end());
    Result r;
    r.perSecond = double(all.size()) / elapsed;
    r.p50us = bench::Percentile(all, 0.50);
    r.p99us = bench::Percentile(all, 0.99);
    r.errors = errors;
    if (allocs && !all.empty())
        r.allocsPerRequest = double(allocsAfter - allocsBefore) / double(all.size());
    return r;
}

double Ratio(double a, double b) { return b > 0 ? a / b : 0; }

using bench::Spread;
using bench::SpreadOf;

struct Server {
    const char *name;
    int port;
    bool login;
    bool master = false;
    // Its allocation count (null: not counted); a master's rows hold the
    // targets unless `checked` is false (the comparison build's master).
    const std::atomic<std::uint64_t> *allocs = nullptr;
    bool checked = true;
};

// One row: `rounds` rounds of every server in order (the floor first), the
// servers' median figures and each server's ratios to the floor (servers[0])
// round by round. Returns false when a server lost a connection or an answer.
bool Row(int clients, const Request &request, const std::vector<Server> &servers, int rounds, double seconds,
         int sameWork = -1)
{
    std::vector<Connections> connections(servers.size());
    for (std::size_t i = 0; i < servers.size(); ++i)
        if (!Open(connections[i], servers[i].port, clients, servers[i].login)) {
            std::printf("  %d clients could not connect to %s (or log in)\n", clients, servers[i].name);
            return false;
        }
    std::vector<std::vector<Result>> results(servers.size());
    for (int k = 0; k < rounds; ++k)
        for (std::size_t i = 0; i < servers.size(); ++i)
            results[i].push_back(Run(connections[i], request, seconds, servers[i].allocs));

    bool ok = true;
    for (std::size_t i = 0; i < servers.size(); ++i) {
        std::vector<double> rate, p50, p99, rateX, p50X, rateS, p50S, allocs;
        long errors = 0;
        for (int k = 0; k < rounds; ++k) {
            const Result &r = results[i][std::size_t(k)], &floor = results[0][std::size_t(k)];
            rate.push_back(r.perSecond);
            p50.push_back(r.p50us);
            p99.push_back(r.p99us);
            rateX.push_back(Ratio(r.perSecond, floor.perSecond));
            p50X.push_back(Ratio(r.p50us, floor.p50us));
            if (sameWork >= 0) {
                const Result &same = results[std::size_t(sameWork)][std::size_t(k)];
                rateS.push_back(Ratio(r.perSecond, same.perSecond));
                p50S.push_back(Ratio(r.p50us, same.p50us));
            }
            if (r.allocsPerRequest >= 0)
                allocs.push_back(r.allocsPerRequest);
            errors += r.errors;
        }
        const Spread x = SpreadOf(rateX), y = SpreadOf(p50X);
        std::printf("%7d | %-6s | %10.0f %9.1f %9.1f | %5.2f (%4.2f-%4.2f) | %5.2f (%4.2f-%4.2f)", clients,
                    servers[i].name, SpreadOf(rate).median, SpreadOf(p50).median, SpreadOf(p99).median, x.median,
                    x.low, x.high, y.median, y.low, y.high);
        Spread xs{}, ys{};
        if (sameWork >= 0) {
            xs = SpreadOf(rateS);
            ys = SpreadOf(p50S);
            std::printf(" | %5.2f (%4.2f-%4.2f) | %5.2f (%4.2f-%4.2f)", xs.median, xs.low, xs.high, ys.median, ys.low,
                        ys.high);
        }
        std::printf("\n");
        if (errors) {
            std::printf("        errors on %s: %ld (a client lost its connection or an answer)\n", servers[i].name,
                        errors);
            ok = false;
        }
        if (!allocs.empty()) {
            const Spread a = SpreadOf(allocs);
            std::printf("        master allocations per request: %.1f (%.1f-%.1f)\n", a.median, a.low, a.high);
        }
        if (servers[i].master && servers[i].checked) {
            const std::string label = std::to_string(clients) + " clients, " + request.name + ", master";
            const std::string of = " (median of " + std::to_string(rounds) + ")";
            if (sameWork >= 0) {
                // Against the floor that does the same work: at least two
                // thirds of its rate, at most one and a half times its median.
                bench::CheckAtLeast(label + " req/s / same-work floor" + of, xs.median, 0.67);
                bench::CheckAtMost(label + " p50 / same-work floor" + of, ys.median, 1.5);
            } else {
                // At least half the echo floor's rate, at most twice its
                // median, by the median of the rounds.
                bench::CheckAtLeast(label + " req/s / floor" + of, x.median, 0.5);
                bench::CheckAtMost(label + " p50 / floor" + of, y.median, 2);
            }
        }
    }
    std::fflush(stdout);
    return ok;
}

// The floor check: the light client and the tests' wire client against the
// epoll server answering from its fixed buffer, one round each, so that a
// reader sees how much of a floor's figure is the client's own cost.
void FloorCheck(const std::vector<int> &counts, int port, const Request &request, double seconds)
{
    std::printf("\nFloor check: the epoll server answering %s from its fixed buffer, one round each\n",
                request.name);
    std::printf("%7s | %-12s | %10s %9s %9s\n", "clients", "client", "req/s", "p50 us", "p99 us");
    std::printf("%s\n", std::string(56, '-').c_str());
    for (int n : counts) {
        Connections connections;
        if (!Open(connections, port, n, false)) {
            std::printf("  %d clients could not connect to the floor\n", n);
            continue;
        }
        for (bool wire : {false, true}) {
            const Result r = Run(connections, request, seconds, nullptr, wire);
            std::printf("%7d | %-12s | %10.0f %9.1f %9.1f%s\n", n, wire ? "tests' wire" : "light", r.perSecond, r.p50us,
                        r.p99us, r.errors ? "  (errors)" : "");
        }
    }
    std::fflush(stdout);
}

void Heading(const char *what, bool sameWork = false)
{
    std::printf("\n%s\n", what);
    std::printf("%7s | %-6s | %10s %9s %9s | %-17s | %-17s", "clients", "server", "req/s", "p50 us", "p99 us",
                "req/s x (lo-hi)", "p50 x (lo-hi)");
    if (sameWork)
        std::printf(" | %-17s | %-17s", "req/s x same", "p50 x same");
    std::printf("\n%s\n", std::string(sameWork ? 126 : 86, '-').c_str());
}

// The master's answer to `request`, nothing when it did not answer it with
// success.
std::optional<qsvtest::Packet> MasterAnswer(int port, const Request &request)
{
    qsvtest::MasterClient client;
    if (!client.Connect(port) ||
        client.Login(qsvtest::kAdminName, qsvtest::kAdminPassword).status != qsvtest::Master(0))
        return std::nullopt;
    std::optional<qsvtest::Packet> p = client.RequestPacket(request.code, request.body);
    if (!p || qsvtest::ReplyOf(p).status != qsvtest::Master(0))
        return std::nullopt;
    return p;
}

// Whether the same-work floor answers `request` with the master's bytes:
// the frame it builds for the request the master answered (same id), with
// the master's start and end texts in place of its own clock's, against the
// master's frame. Says what differs.
bool SameAnswer(const std::string &database, const Request &request, const qsvtest::Packet &master)
{
    std::string frame(36, '\0');
    for (int w = 0; w < 9; ++w)
        for (int i = 0; i < 4; ++i)
            frame[std::size_t(4 * w + i)] = char(master.words[w] >> (8 * i));
    frame += master.body;
    // The times from the master's answer, whose text is UTF-16LE.
    std::string text;
    for (std::size_t i = 0; i + 1 < master.body.size(); i += 2)
        text += char(master.body[i]);
    pugi::xml_document doc;
    doc.load_string(text.c_str());
    const std::string start = doc.child("response").child("start").text().get(),
                      end = doc.child("response").child("end").text().get();
    const std::optional<std::string> floor = bench::SameWorkServer::AnswerFor(
        database, qsvtest::WireClient::Encode(master.words[1], request.code, qsvtest::ToU16(request.body)),
        std::wstring(start.begin(), start.end()), std::wstring(end.begin(), end.end()));
    if (!floor) {
        std::printf("  the same-work floor did not answer %s\n", request.name);
        return false;
    }
    if (*floor != frame) {
        std::string mine;
        for (std::size_t i = 36; i + 1 < floor->size(); i += 2)
            mine += (*floor)[i];
        std::printf("  the same-work floor's answer to %s differs from the master's:\n  master: %s\n  floor:  %s\n",
                    request.name, text.c_str(), mine.c_str());
        return false;
    }
    std::printf("The same-work floor's answer to %s: byte for byte the master's (%zu bytes)\n", request.name,
                frame.size());
    return true;
}

// Prepares a runtime of the master (from `fromBin`, another build's bin/
// folder, when given) with one signal in its store and starts it with the
// counting allocator preloaded; `allocs` is its count. Says what failed.
bool StartMaster(bench::MasterRuntime &rt, const char *fromBin, std::unique_ptr<qsvtest::ServiceProcess> &master,
                 const std::atomic<std::uint64_t> *&allocs)
{
    std::string error;
    if (!rt.Prepare()) {
        std::fprintf(stderr, "the master's runtime could not be prepared\n");
        return false;
    }
    if (fromBin) {
        namespace fs = std::filesystem;
        std::error_code failed;
        for (const auto &e : fs::directory_iterator(fromBin, failed)) {
            const std::string name = e.path().filename().string();
            if (e.is_regular_file() && (name == "QSV_Service" || name.find(".so") != std::string::npos))
                fs::copy_file(e.path(), rt.dir.path() / name, fs::copy_options::overwrite_existing, failed);
        }
        fs::copy(fs::path(fromBin) / "ResDB", rt.dir.path() / "ResDB",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing, failed);
        fs::remove(rt.dir.path() / "ResDB" / "QSV_InterPlexa.so", failed);
    }
    if (!rt.CreateDatabase(error) || !bench::SeedSignals(rt.DbPath(), 1, error)) {
        std::fprintf(stderr, "the master's runtime could not be prepared: %s\n", error.c_str());
        return false;
    }
    rt.Rewrite();
    // The counter's file: eight zero bytes, mapped here and in the master.
    const std::filesystem::path countFile = rt.dir.path() / "allocations";
    {
        std::ofstream(countFile, std::ios::binary) << std::string(8, '\0');
    }
    const int countFd = ::open(countFile.c_str(), O_RDWR | O_CLOEXEC);
    void *countMap = countFd >= 0 ? ::mmap(nullptr, 8, PROT_READ | PROT_WRITE, MAP_SHARED, countFd, 0) : MAP_FAILED;
    if (countFd >= 0)
        ::close(countFd);
    allocs = countMap != MAP_FAILED ? static_cast<const std::atomic<std::uint64_t> *>(countMap) : nullptr;
    master = std::make_unique<qsvtest::ServiceProcess>(rt.dir);
    if (!master->StartWith({}, {"LD_PRELOAD=" PLEXA_BENCH_ALLOC_COUNT, "PLEXA_BENCH_ALLOC_FILE=" + countFile.string()}) ||
        !master->WaitForOutput("Press q or Q to exit.", 120000)) {
        std::fprintf(stderr, "the master did not start:\n%s\n", master->Output().c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    const double seconds = std::max(0.3, bench::EnvNumber("BENCH_SECONDS", 1));
    const int rounds = std::max(5, int(bench::EnvNumber("BENCH_PAIRS", 5)));
    std::vector<int> counts = {1, 8, 64};
    if (argc > 1) {
        counts.clear();
        for (int i = 1; i < argc; ++i)
            counts.push_back(std::max(1, std::atoi(argv[i])));
    }

    // The master with one signal in its store; beside it, when BENCH_OLD_MASTER
    // names another build's bin/ folder, that build's master on the same
    // store (row "old", no targets), so that a change is seen old against new
    // in the same run.
    const char *oldBin = std::getenv("BENCH_OLD_MASTER");
    bench::MasterRuntime rt, rtOld;
    std::unique_ptr<qsvtest::ServiceProcess> master, oldMaster;
    const std::atomic<std::uint64_t> *masterAllocs = nullptr, *oldAllocs = nullptr;
    if (!StartMaster(rt, nullptr, master, masterAllocs) ||
        (oldBin && *oldBin && !StartMaster(rtOld, oldBin, oldMaster, oldAllocs)))
        return 1;

    const Request version{"0x1001 version", 0x1001, "<request version=\"1\"/>"};
    const Request list{"0x2004 list of 1", 0x2004,
                       "<request version=\"1\"><record><item type=\"RT_SIGNAL\" detail=\"false\"/></record></request>"};
    const Request detail{"0x2005 detail", 0x2005,
                         "<request version=\"1\"><record><item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.bench0\"/></record>"
                         "</request>"};
    const std::optional<qsvtest::Packet> listAnswer = MasterAnswer(rt.port, list),
                                         detailAnswer = MasterAnswer(rt.port, detail);
    if (!listAnswer || !detailAnswer) {
        std::fprintf(stderr, "the master did not answer 0x2004 or 0x2005 with success\n");
        return 1;
    }
    const std::uint32_t listBytes = std::uint32_t(listAnswer->body.size()),
                        detailBytes = std::uint32_t(detailAnswer->body.size());
    bench::SameWorkServer sameWork;
    if (!sameWork.Start(rt.DbPath().string())) {
        std::fprintf(stderr, "the same-work floor did not start on %s\n", rt.DbPath().c_str());
        return 1;
    }

    bench::EpollEchoServer epoll, listFloor, detailFloor;
    listFloor.AnswerWithBodyOf(listBytes);
    detailFloor.AnswerWithBodyOf(detailBytes);
    bench::BareEchoServer bare;
    bench::EchoServer echo;
    if (!epoll.Start() || !listFloor.Start() || !detailFloor.Start() || !bare.Start() || !echo.Start()) {
        std::fprintf(stderr, "an echo server did not start\n");
        return 1;
    }

    std::printf("Request round trip, closed loop, %d rounds of %.1f s per row, %u hardware threads, %s\n", rounds,
                seconds, std::thread::hardware_concurrency(), bench::LoadLine().c_str());
    std::printf("Clients: light (one thread each, the request encoded once, one read of the answer frame into a\n"
                "reused buffer); the master's connections log in first with the tests' client.\n");
    std::printf("epoll: echo on epoll alone, one thread per usable processor (the physical floor); bare: Boost.Asio echo (the library floor);\n"
                "layer: echo on QSV_NetworkHelper; master: QSV_Service; same: the same-work floor of the worker rows (workers\n"
                "reading the store, one read transaction a request, the master's answer bytes). Figures: medians of the rounds;\n"
                "x: the server's figure / the floor's (epoll) of the same round, median (lowest-highest); x same: / the same-work\n"
                "floor's of the same round (the worker rows' targets);\n"
                "req/s below 1 and latency above 1 mean slower.\n");
    // The servers of a row: the floor first, the master, the old master.
    auto with = [&](std::vector<Server> servers, bool login) {
        servers.push_back({"master", rt.port, login, true, masterAllocs});
        if (oldMaster)
            servers.push_back({"old", rtOld.port, login, true, oldAllocs, false});
        return servers;
    };
    // BENCH_REQUESTS (for profiling one road): the codes of the sections to
    // run, e.g. "2004" or "2004,2005"; all three when unset.
    const std::string only = std::getenv("BENCH_REQUESTS") ? std::getenv("BENCH_REQUESTS") : "";
    auto runs = [&](const char *code) { return only.empty() || only.find(code) != std::string::npos; };
    bool ok = SameAnswer(rt.DbPath().string(), list, *listAnswer) &&
              SameAnswer(rt.DbPath().string(), detail, *detailAnswer);
    if (!ok)
        std::printf("  (the worker rows' targets are against a floor that does not answer as the master does)\n");
    FloorCheck(counts, listFloor.Port(), list, seconds);
    if (runs("1001")) {
        Heading("0x1001 version query (answered on the master's network thread: the network layer's row)");
        for (int n : counts)
            ok = Row(n, version,
                     with({{"epoll", epoll.Port(), false}, {"bare", bare.Port(), false}, {"layer", echo.Port(), false}},
                          false),
                     rounds, seconds) &&
                 ok;
    }
    if (runs("2004")) {
        Heading(("0x2004 list of one type holding one record, logged in (dispatcher workers, rights, store; answer " +
                 std::to_string(listBytes) + " bytes, the floors' the same)")
                    .c_str(),
                true);
        for (int n : counts)
            ok = Row(n, list, with({{"epoll", listFloor.Port(), false}, {"same", sameWork.Port(), false}}, true),
                     rounds, seconds, 1) &&
                 ok;
    }
    if (runs("2005")) {
        Heading(("0x2005 detail of one signal by id, logged in (answer " + std::to_string(detailBytes) +
                 " bytes, the floors' the same)")
                    .c_str(),
                true);
        for (int n : counts)
            ok = Row(n, detail, with({{"epoll", detailFloor.Port(), false}, {"same", sameWork.Port(), false}}, true),
                     rounds, seconds, 1) &&
                 ok;
    }

    if (!bench::Stop(*master))
        std::printf("note: the master did not stop cleanly on q\n");
    if (oldMaster && !bench::Stop(*oldMaster))
        std::printf("note: the old master did not stop cleanly on q\n");
    sameWork.Stop();
    echo.Stop();
    bare.Stop();
    epoll.Stop();
    listFloor.Stop();
    detailFloor.Stop();
    std::printf("\n");
    return bench::Summary(ok ? 0 : 1);
}
