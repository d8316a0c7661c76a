// plexa_bench_gb28181: one GB28181 SIP server object against 10,000
// simulated sub-platforms, beside a floor on the same network layer.
//
// The SIP object runs in a child process (so its CPU can be read apart from
// the load generator's): every sub-platform registers with digest (two round
// trips each), then keep-alive MESSAGEs are sent at rising total rates; each
// step reports answers per second, p50 and p99 answer time, lost answers and
// the child's CPU. The floor is a bare UDP responder in a child process on
// the same network layer that answers each datagram with one of the size of
// the service's answer. The keep-alive check over all flags is timed in the
// SIP child.
//
// Rounds alternate the two, the floor first: the first round climbs from
// 2,500/s with the 10,000/s step held for BENCH_GB_SECONDS, the others from
// 10,000/s; each side climbs until a step above 10,000/s loses answers or
// its p99 passes 20 ms. Every keep-alive of the run is a new request (its
// own branch and Call-ID), so no step is answered from the answers kept for
// the retransmissions of an earlier one. The ratios held to their targets
// are the medians of the rounds' ratios, printed with the lowest and
// highest round.
//
// Settings: BENCH_GB_PLATFORMS (10000), BENCH_GB_SECONDS (30, the 10,000/s
// step of the first round), BENCH_GB_STEP_SECONDS (5, the other steps of the
// first round), BENCH_GB_ROUND_SECONDS (3, the steps of the other rounds),
// BENCH_GB_ROUNDS (5, at least 5), BENCH_GB_SOCKETS (4), BENCH_GB_RCVBUF (the
// UDP receive buffer of every socket of the run, bytes; 4 MiB as the service
// sets it, 0 = the system's default).
#include "BenchTargets.h"
#include "GBPS_SIP_GB28181.h"

#include <devtest/children.h>
#include <QSV_NetworkHelper/VAsyncTypes.h>
#include <QSV_NetworkHelper/VIoLoops.h>
#include <QSV_NetworkHelper/VIoRuntime.h>
#include <QSV_NetworkHelper/VUdpSocketIO.h>

#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char *kGbId = "34020000002000000001";
constexpr const char *kPassword = "12345678";

double Env(const char *name, double fallback)
{
    const char *v = std::getenv(name);
    return v && *v ? std::atof(v) : fallback;
}

std::string SubId(int i)
{
    char buf[32];
    std::snprintf(buf, sizeof(buf), "34020000002%09d", i + 100);
    return buf;
}

std::string Md5Hex(const std::string &text)
{
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(text.data(), text.size(), d, &n, EVP_md5(), nullptr);
    static const char *hex = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < n; ++i) {
        out.push_back(hex[d[i] >> 4]);
        out.push_back(hex[d[i] & 15]);
    }
    return out;
}

std::string Between(const std::string &text, const std::string &a, char end)
{
    const auto at = text.find(a);
    if (at == std::string::npos)
        return {};
    const auto b = at + a.size();
    const auto e = text.find(end, b);
    return text.substr(b, e == std::string::npos ? std::string::npos : e - b);
}

double CpuSecondsOf(pid_t pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(f, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// ---------------------------------------------------------------------------
// Children
// ---------------------------------------------------------------------------

struct Child {
    pid_t pid = -1;
    int toChild = -1;
    int fromChild = -1;
    int port = 0;
};

std::string ReadLine(int fd)
{
    std::string line;
    char c = 0;
    while (read(fd, &c, 1) == 1 && c != '\n')
        line.push_back(c);
    return line;
}

void WriteLine(int fd, const std::string &text)
{
    const std::string line = text + "\n";
    if (write(fd, line.data(), line.size()) < 0)
        std::perror("write");
}

// The SIP object with `platforms` configured sub-platforms. Commands on its
// input: "k" times the keep-alive check; end of input stops it.
int ReceiveBufferBytes() { return static_cast<int>(Env("BENCH_GB_RCVBUF", 4 << 20)); }

[[noreturn]] void RunSipChild(int in, int out, int platforms)
{
    DllInitVAsync();
    {
        gbps::SIP_GB28181 sip;
        sip.SetReceiveBufferBytes(ReceiveBufferBytes());
        if (!sip.Start(0)) {
            WriteLine(out, "0");
            _exit(1);
        }
        for (int i = 0; i < platforms; ++i) {
            auto record = std::make_shared<V3RD_RESOURCE_SERVER>();
            const std::string id = SubId(i);
            record->oid = L"platform" + std::to_wstring(i);
            record->extra[L"SubID"] = std::wstring(id.begin(), id.end());
            record->extra[L"SubIP"] = L"127.0.0.1";
            record->extra[L"SubPort"] = L"5060";
            record->extra[L"GBID"] = L"34020000002000000001";
            record->extra[L"GBIP"] = L"127.0.0.1";
            record->extra[L"GBPort"] = std::to_wstring(sip.SipPort());
            record->extra[L"Password"] = L"12345678";
            record->extra[L"bQueryCatalog"] = L"false";
            sip.AddSubPlatform(record);
        }
        WriteLine(out, std::to_string(sip.SipPort()));
        for (;;) {
            const std::string cmd = ReadLine(in);
            if (cmd.empty())
                break;
            if (cmd == "k") {
                const auto t0 = Clock::now();
                sip.OnTestKeepAliveTimer();
                WriteLine(out, std::to_string(std::chrono::duration<double, std::milli>(Clock::now() - t0).count()));
            } else if (cmd == "d") {
                WriteLine(out, std::to_string(sip.DroppedRequests()));
            }
        }
        sip.Stop();
    }
    DllUninitVAsync();
    _exit(0);
}

// The floor: answers each datagram with `answerBytes` bytes carrying its
// Call-ID line, on a runtime of one thread as the SIP layer's socket.
class FloorSocket final : public CVUdpSocketIO {
public:
    FloorSocket(std::size_t answerBytes, CVIoRuntime *runtime) : CVUdpSocketIO(runtime), size_(answerBytes) {}
    int OnReceive(IBuffer *buffer) override
    {
        std::string host;
        int port = 0;
        GetLastSender(host, port);
        const std::string in(reinterpret_cast<const char *>(buffer->GetBuffer()), buffer->GetBufferSize());
        std::string answer = "SIP/2.0 200 OK\r\nCall-ID: " + Between(in, "Call-ID: ", '\r') + "\r\n";
        if (answer.size() < size_)
            answer.append(size_ - answer.size(), 'x');
        CVMemoryBuffer *b = CVMemoryBuffer::Create(answer.data(), answer.size());
        SendTo(b, host.c_str(), port);
        b->Release();
        return 0;
    }

private:
    std::size_t size_;
};

[[noreturn]] void RunFloorChild(int in, int out, std::size_t answerBytes)
{
    DllInitVAsync();
    CVIoRuntime runtime;
    StartLoopPerThread(runtime, 1);
    auto *sock = new FloorSocket(answerBytes, &runtime);
    sock->SetLocalPort(0);
    sock->SetSendNotifications(false); // as the SIP layer's socket
    sock->SetReceiveBufferBytes(ReceiveBufferBytes());
    sock->SetServerInfo("127.0.0.1", "127.0.0.1", 9, false);
    WriteLine(out, std::to_string(sock->GetLocalPort()));
    while (!ReadLine(in).empty()) {
    }
    sock->Close();
    sock->Release();
    runtime.Stop();
    DllUninitVAsync();
    _exit(0);
}

template <class F> Child Spawn(F run)
{
    int a[2], b[2];
    if (pipe(a) != 0 || pipe(b) != 0)
        std::exit(2);
    Child c;
    c.pid = fork();
    if (c.pid == 0) {
        // Owned by this program: a bench stopped by a signal takes its children with it.
        devtest::InChild();
        close(a[1]);
        close(b[0]);
        run(a[0], b[1]);
    }
    if (c.pid > 0)
        devtest::Own(c.pid);
    close(a[0]);
    close(b[1]);
    c.toChild = a[1];
    c.fromChild = b[0];
    c.port = std::atoi(ReadLine(c.fromChild).c_str());
    return c;
}

void StopChild(Child &c)
{
    if (c.toChild >= 0)
        close(c.toChild);
    int status = 0;
    waitpid(c.pid, &status, 0);
    close(c.fromChild);
}

// ---------------------------------------------------------------------------
// Load generator
// ---------------------------------------------------------------------------

struct Load;

class GenSocket final : public CVUdpSocketIO {
public:
    explicit GenSocket(Load *load) : load_(load) {}
    int OnReceive(IBuffer *buffer) override;

private:
    Load *load_;
};

struct Load {
    int serverPort = 0;
    std::vector<GenSocket *> sockets;
    std::vector<int> localPorts;
    // registration: per sub-platform the time of its last REGISTER (ns,
    // -1 once registered), so a round lost on the way is started again
    std::atomic<int> registered{0};
    std::atomic<int> nextToRegister{0};
    int platforms = 0;
    std::unique_ptr<std::atomic<std::int64_t>[]> lastRegisterNs;
    std::unique_ptr<std::atomic<int>[]> registerTries;
    // keep-alives: the step's requests are numbered from `base` on (every
    // request of the run has a number of its own); an answer to a number
    // below it belongs to an earlier step and is not counted
    std::atomic<std::uint64_t> base{0};
    std::uint64_t nextBase = 0;
    std::vector<std::int64_t> sentNs;
    std::vector<std::int64_t> latencyNs;
    std::atomic<std::uint64_t> answered{0};
    std::atomic<std::size_t> lastAnswerBytes{0};
    Clock::time_point epoch = Clock::now();

    std::int64_t Now() const { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - epoch).count(); }

    void Send(std::size_t socket, const std::string &text)
    {
        CVMemoryBuffer *b = CVMemoryBuffer::Create(text.data(), text.size());
        sockets[socket % sockets.size()]->SendTo(b, "127.0.0.1", serverPort);
        b->Release();
    }
    std::string Uri() const { return "sip:" + std::string(kGbId) + "@127.0.0.1:" + std::to_string(serverPort); }
    std::string Register(int i, int cseq, const std::string &auth)
    {
        const std::size_t s = static_cast<std::size_t>(i) % sockets.size();
        const std::string id = SubId(i);
        return "REGISTER " + Uri() + " SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:" + std::to_string(localPorts[s]) +
               ";rport;branch=z9hG4bKr" + std::to_string(i) + "x" + std::to_string(cseq) + "\r\nFrom: <sip:" + id +
               "@127.0.0.1>;tag=" + std::to_string(i) + "\r\nTo: <sip:" + id + "@127.0.0.1>\r\nCall-ID: r" +
               std::to_string(i) + "\r\nCSeq: " + std::to_string(cseq) +
               " REGISTER\r\nMax-Forwards: 70\r\nExpires: 3600\r\n" + auth + "Content-Length: 0\r\n\r\n";
    }
    void StartRegister(int i)
    {
        lastRegisterNs[i] = Now();
        Send(static_cast<std::size_t>(i), Register(i, 1, ""));
    }
    std::string Keepalive(std::uint64_t seq)
    {
        const int i = static_cast<int>(seq % static_cast<std::uint64_t>(platforms));
        const std::size_t s = static_cast<std::size_t>(i) % sockets.size();
        const std::string id = SubId(i);
        const std::string body = "<?xml version=\"1.0\"?>\r\n<Notify>\r\n<CmdType>Keepalive</CmdType>\r\n<SN>1</SN>\r\n"
                                 "<DeviceID>" +
                                 id + "</DeviceID>\r\n<Status>OK</Status>\r\n</Notify>\r\n";
        return "MESSAGE " + Uri() + " SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:" + std::to_string(localPorts[s]) +
               ";rport;branch=z9hG4bKk" + std::to_string(seq) + "\r\nFrom: <sip:" + id +
               "@127.0.0.1>;tag=1\r\nTo: <sip:" + kGbId + "@127.0.0.1>\r\nCall-ID: k" + std::to_string(seq) +
               "\r\nCSeq: 20 MESSAGE\r\nMax-Forwards: 70\r\nContent-Type: Application/MANSCDP+xml\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + body;
    }
    void OnAnswer(const std::string &text)
    {
        const std::string callId = Between(text, "Call-ID: ", '\r');
        if (callId.empty())
            return;
        if (callId[0] == 'k') {
            const std::uint64_t number = std::strtoull(callId.c_str() + 1, nullptr, 10);
            const std::uint64_t first = base.load(std::memory_order_acquire);
            if (number < first)
                return;
            const std::uint64_t seq = number - first;
            if (seq < sentNs.size() && sentNs[seq] != 0 && latencyNs[seq] == 0) {
                latencyNs[seq] = Now() - sentNs[seq];
                answered.fetch_add(1, std::memory_order_relaxed);
                lastAnswerBytes = text.size();
            }
            return;
        }
        if (callId[0] != 'r')
            return;
        const int i = std::atoi(callId.c_str() + 1);
        if (i < 0 || i >= platforms || lastRegisterNs[i] == -1)
            return;
        const int status = std::atoi(text.c_str() + 8);
        if (status == 401) {
            const std::string realm = Between(text, "realm=\"", '"');
            const std::string nonce = Between(text, "nonce=\"", '"');
            const std::string id = SubId(i);
            const std::string ha1 = Md5Hex(id + ":" + realm + ":" + kPassword);
            const std::string ha2 = Md5Hex("REGISTER:" + Uri());
            const std::string auth = "Authorization: Digest username=\"" + id + "\", realm=\"" + realm +
                                     "\", nonce=\"" + nonce + "\", uri=\"" + Uri() + "\", response=\"" +
                                     Md5Hex(ha1 + ":" + nonce + ":" + ha2) + "\", algorithm=MD5\r\n";
            lastRegisterNs[i] = Now();
            Send(static_cast<std::size_t>(i), Register(i, 2, auth));
        } else if (status == 200) {
            if (lastRegisterNs[i].exchange(-1) == -1)
                return; // an answer to a repeated round
            registered.fetch_add(1);
            const int next = nextToRegister.fetch_add(1);
            if (next < platforms)
                StartRegister(next);
        }
    }
};

int GenSocket::OnReceive(IBuffer *buffer)
{
    load_->OnAnswer(std::string(reinterpret_cast<const char *>(buffer->GetBuffer()), buffer->GetBufferSize()));
    return 0;
}

struct StepResult {
    double rate = 0;
    std::uint64_t sent = 0, answered = 0;
    double p50 = 0, p99 = 0, cpu = 0, answersPerSecond = 0;
    bool Good() const { return sent == answered && p99 <= 20.0; }
};

StepResult RunStep(Load &load, double rate, double seconds, pid_t child)
{
    const std::uint64_t total = static_cast<std::uint64_t>(rate * seconds);
    // No answer is counted while the tables change hands.
    load.base.store(std::numeric_limits<std::uint64_t>::max(), std::memory_order_release);
    load.sentNs.assign(total, 0);
    load.latencyNs.assign(total, 0);
    load.answered = 0;
    const std::uint64_t first = load.nextBase;
    load.nextBase += total;
    load.base.store(first, std::memory_order_release);
    const double cpu0 = CpuSecondsOf(child);
    const auto start = Clock::now();
    std::uint64_t seq = 0;
    const std::size_t senders = load.sockets.size();
    std::vector<std::string> texts;
    while (seq < total) {
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        const std::uint64_t due = std::min<std::uint64_t>(total, static_cast<std::uint64_t>(elapsed * rate) + 1);
        for (; seq < due; ++seq) {
            const std::string text = load.Keepalive(first + seq);
            load.sentNs[seq] = load.Now();
            load.Send(seq % senders, text);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    const auto sendEnd = Clock::now();
    // Answers still on their way get a second.
    const auto drain = Clock::now() + std::chrono::seconds(1);
    while (load.answered < total && Clock::now() < drain)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    StepResult r;
    r.rate = rate;
    r.sent = total;
    r.answered = load.answered;
    r.cpu = 100.0 * (CpuSecondsOf(child) - cpu0) / std::chrono::duration<double>(Clock::now() - start).count();
    r.answersPerSecond = double(r.answered) / std::chrono::duration<double>(sendEnd - start).count();
    std::vector<double> ms;
    ms.reserve(total);
    for (std::uint64_t i = 0; i < total; ++i)
        if (load.latencyNs[i] > 0)
            ms.push_back(double(load.latencyNs[i]) / 1e6);
    if (!ms.empty()) {
        std::sort(ms.begin(), ms.end());
        r.p50 = ms[ms.size() / 2];
        r.p99 = ms[std::min(ms.size() - 1, static_cast<std::size_t>(double(ms.size()) * 0.99))];
    }
    return r;
}

void PrintStep(int round, const char *who, const StepResult &r)
{
    std::printf("%5d  %-6s %8.0f/s %9llu %9llu %7llu %9.0f %8.2f %8.2f %7.0f%%  %s\n", round, who, r.rate,
                static_cast<unsigned long long>(r.sent), static_cast<unsigned long long>(r.answered),
                static_cast<unsigned long long>(r.sent - r.answered), r.answersPerSecond, r.p50, r.p99, r.cpu,
                r.Good() ? "ok" : "-");
    std::fflush(stdout);
}

// One side's climb in one round: the first round from 2,500/s with the
// 10,000/s step held for mainSeconds, the others from 10,000/s.
std::vector<StepResult> RunSteps(Load &load, int round, const char *who, pid_t child, double mainSeconds,
                                 double stepSeconds, double roundSeconds)
{
    std::vector<StepResult> results;
    for (double rate : {2500.0, 5000.0, 10000.0, 20000.0, 40000.0, 80000.0, 160000.0}) {
        if (round > 1 && rate < 10000.0)
            continue;
        const double seconds = round > 1 ? roundSeconds : rate == 10000.0 ? mainSeconds : stepSeconds;
        StepResult r = RunStep(load, rate, seconds, child);
        PrintStep(round, who, r);
        results.push_back(r);
        if (!r.Good() && rate > 10000.0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    return results;
}

double HighestGood(const std::vector<StepResult> &steps)
{
    double best = 0;
    for (const StepResult &r : steps)
        if (r.Good())
            best = std::max(best, r.rate);
    return best;
}

const StepResult *At(const std::vector<StepResult> &steps, double rate)
{
    for (const StepResult &r : steps)
        if (r.rate == rate)
            return &r;
    return nullptr;
}

void OpenSockets(Load &load, int count)
{
    for (int i = 0; i < count; ++i) {
        auto *s = new GenSocket(&load);
        s->SetLocalPort(0);
        s->SetSendNotifications(false);
        s->SetReceiveBufferBytes(ReceiveBufferBytes());
        s->SetServerInfo("127.0.0.1", "127.0.0.1", load.serverPort, false);
        load.sockets.push_back(s);
        load.localPorts.push_back(s->GetLocalPort());
    }
}

void CloseSockets(Load &load)
{
    for (GenSocket *s : load.sockets) {
        s->Close();
        s->Release();
    }
    load.sockets.clear();
    load.localPorts.clear();
}

} // namespace

int main()
{
    signal(SIGPIPE, SIG_IGN);
    const int platforms = static_cast<int>(Env("BENCH_GB_PLATFORMS", 10000));
    const double mainSeconds = Env("BENCH_GB_SECONDS", 30);
    const double stepSeconds = Env("BENCH_GB_STEP_SECONDS", 5);
    const double roundSeconds = Env("BENCH_GB_ROUND_SECONDS", 3);
    const int rounds = std::max(5, static_cast<int>(Env("BENCH_GB_ROUNDS", 5)));
    const int sockets = std::max(1, static_cast<int>(Env("BENCH_GB_SOCKETS", 4)));
    // Children first: no thread exists yet in this process when it forks.
    Child sip = Spawn([platforms](int in, int out) { RunSipChild(in, out, platforms); });
    if (sip.port <= 0) {
        std::fprintf(stderr, "the SIP object did not start\n");
        return 1;
    }
    // The floor answers with datagrams of the service's keep-alive answer size
    // (measured below; about 330 bytes).
    Child floor = Spawn([](int in, int out) { RunFloorChild(in, out, 330); });

    DllInitVAsync();
    std::printf("GB28181 SIP object: %d sub-platforms, %d generator sockets, %d rounds, load average %s", platforms,
                sockets, rounds,
                [] {
                    std::ifstream f("/proc/loadavg");
                    std::string s;
                    std::getline(f, s);
                    return s + "\n";
                }()
                    .c_str());
    int status = 0;
    Load load;
    load.platforms = platforms;
    load.serverPort = sip.port;
    OpenSockets(load, sockets);

    // Registration: 256 in flight, two round trips each.
    const auto regStart = Clock::now();
    const int window = std::min(256, platforms);
    load.lastRegisterNs.reset(new std::atomic<std::int64_t>[platforms]);
    load.registerTries.reset(new std::atomic<int>[platforms]);
    for (int i = 0; i < platforms; ++i) {
        load.lastRegisterNs[i] = 0;
        load.registerTries[i] = 0;
    }
    load.nextToRegister = window;
    for (int i = 0; i < window; ++i)
        load.StartRegister(i);
    // A round without an answer starts again after 500 ms, then 1, 2 and 4 s,
    // as a SIP client's retransmissions back off.
    while (load.registered < platforms && Clock::now() - regStart < std::chrono::seconds(60)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const std::int64_t now = load.Now();
        const int started = std::min(platforms, load.nextToRegister.load());
        for (int i = 0; i < started; ++i) {
            const std::int64_t last = load.lastRegisterNs[i];
            const int tries = std::min(3, load.registerTries[i].load());
            if (last > 0 && now - last > (500000000LL << tries)) {
                ++load.registerTries[i];
                load.StartRegister(i);
            }
        }
    }
    const double regSeconds = std::chrono::duration<double>(Clock::now() - regStart).count();
    std::printf("registration: %d of %d registered in %.2f s (%s)\n", load.registered.load(), platforms, regSeconds,
                bench::CountTarget(load.registered == platforms && regSeconds <= 10, std::uint64_t(load.registered.load())) ? "within 10 s: met"
                                                                                     : "target 10 s: MISSED");
    if (load.registered != platforms)
        status = 1;

    std::printf("\n%5s  %-6s %10s %9s %9s %7s %9s %8s %8s %8s\n", "round", "who", "rate", "sent", "answered", "lost",
                "answers/s", "p50 ms", "p99 ms", "CPU");
    Load floorLoad;
    floorLoad.platforms = platforms;
    floorLoad.serverPort = floor.port;
    OpenSockets(floorLoad, sockets);
    std::vector<double> rateRatios, p99Ratios, sipBests, floorBests, sipP99s, floorP99s;
    bool loadOk = true;
    std::uint64_t answeredAt10k = 0;
    for (int round = 1; round <= rounds; ++round) {
        const auto floorSteps = RunSteps(floorLoad, round, "floor", floor.pid, mainSeconds, stepSeconds, roundSeconds);
        const auto sipSteps = RunSteps(load, round, "sip", sip.pid, mainSeconds, stepSeconds, roundSeconds);
        const double sipBest = HighestGood(sipSteps);
        const double floorBest = HighestGood(floorSteps);
        sipBests.push_back(sipBest);
        floorBests.push_back(floorBest);
        rateRatios.push_back(floorBest > 0 ? sipBest / floorBest : 0.0);
        const StepResult *s10 = At(sipSteps, 10000.0);
        const StepResult *f10 = At(floorSteps, 10000.0);
        loadOk = loadOk && s10 && s10->Good();
        answeredAt10k += s10 ? s10->answered : 0;
        if (s10 && f10) {
            sipP99s.push_back(s10->p99);
            floorP99s.push_back(f10->p99);
            p99Ratios.push_back(f10->p99 > 0 ? s10->p99 / f10->p99 : 0.0);
        }
    }
    CloseSockets(floorLoad);
    WriteLine(sip.toChild, "d");
    const std::string dropped = ReadLine(sip.fromChild);
    std::printf("(service answer size %zu bytes; requests dropped on a full event queue: %s; receive buffers %d bytes)\n",
                load.lastAnswerBytes.load(), dropped.c_str(), ReceiveBufferBytes());
    CloseSockets(load);

    WriteLine(sip.toChild, "k");
    const std::string checkMs = ReadLine(sip.fromChild);
    std::printf("\nkeep-alive check over %d flags: %s ms\n", platforms, checkMs.c_str());

    auto list = [](const std::vector<double> &v, const char *format) {
        std::string out;
        char one[32];
        for (double x : v) {
            std::snprintf(one, sizeof one, format, x);
            out += (out.empty() ? "" : ", ") + std::string(one);
        }
        return out;
    };
    std::printf("highest rate with none lost and p99 <= 20 ms, per round: sip %s/s; floor %s/s\n",
                list(sipBests, "%.0f").c_str(), list(floorBests, "%.0f").c_str());
    const bench::Spread rate = bench::SpreadOf(rateRatios);
    std::printf("  rate ratio sip / floor per round: %s\n", bench::SpreadText(rate).c_str());
    bench::CheckAtLeast("rate ratio sip / floor (median of " + std::to_string(rateRatios.size()) + " rounds)",
                        rate.median, 0.25);
    if (p99Ratios.size() == rateRatios.size() && !p99Ratios.empty()) {
        std::printf("p99 at 10,000/s per round: sip %s ms; floor %s ms\n", list(sipP99s, "%.2f").c_str(),
                    list(floorP99s, "%.2f").c_str());
        const bench::Spread p99 = bench::SpreadOf(p99Ratios);
        std::printf("  p99 ratio at 10,000/s per round: %s\n", bench::SpreadText(p99).c_str());
        bench::CheckAtMost("p99 ratio at 10,000/s (median of " + std::to_string(p99Ratios.size()) + " rounds)",
                           p99.median, 3);
    } else {
        std::printf("p99 at 10,000/s: not measured in every round (target at most 3: MISSED)\n");
        bench::CountTarget(false, 0);
    }
    std::printf("10,000/s answered with none lost in every round: %s\n",
                bench::CountTarget(loadOk, answeredAt10k) ? "met" : "MISSED");

    std::fflush(stdout);
    // The floor first: it was forked after the SIP child and holds a copy of
    // the SIP child's command pipe, whose end of input the SIP child waits for.
    StopChild(floor);
    StopChild(sip);
    DllUninitVAsync();
    // A missed target is a result like any other: the status says only
    // whether the run could measure.
    return bench::Summary(status);
}
