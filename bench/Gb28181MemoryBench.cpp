// What outside traffic costs the GB28181 platform service and the master in
// memory, measured on the real programs (resident set from /proc).
//
// invite:  four rounds of 3,000 INVITEs with an SDP offer from one UDP
//          socket of this program (each answered 405 by the service); the
//          service's resident set after each round. Target: after the first
//          round it grows less than 16 MiB.
// catalog: a registered lower platform (the simulator, in this process)
//          announces 12,000 cameras in 24 MESSAGEs of 500; the growth of the
//          service and of the master 30 s after every camera is listed by
//          the master (or after 120 s), and the peak: the process's highest
//          resident set (VmHWM) above its resident set before the catalogue.
//          Targets: growth and peak below 100 MiB each, and every camera
//          listed; the master's peak while it stores the catalogue (its
//          VmHWM, started again just before the catalogue, read once one
//          camera of every 100 is stored and before any listing) below
//          +50 MiB. Then the time of one listing of the whole catalogue
//          (the median of three). BENCH_GB_NAMES=same names every camera alike, =empty
//          leaves the names out (unique names otherwise). BENCH_GB_DETAIL=1
//          lists the cameras as whole records (as a client's detail view
//          does) instead of their base forms. BENCH_GB_ATTACH=N
//          prints both processes' ids and waits N s before the catalogue
//          (time to attach a heap profiler).
// `plexa_bench_gb28181_memory invite` or `... catalog` runs one part.
#include "Gb28181BenchSupport.h"

#include "LowerPlatformSim.h"

#include <GB28181CmdProtocol/GB28181CmdProtocol.h>

#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PlexaProtocolHelper/Transport.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ServiceAuth.h>
#include <QSV_NetworkHelper/VAsyncTypes.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <list>
#include <set>
#include <thread>

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

using bench::kGbId;
constexpr int kInviteRounds = 4;
constexpr int kInvitesPerRound = 3000;
constexpr int kCameras = 12000;
constexpr int kCamerasPerMessage = 500;
// The master's peak while it stores the catalogue, above its resident set
// before it: the catalogue it keeps (some 10 MiB) and one published part in
// hand (its text, its parse and its records, some 25 MiB for 1,000 cameras):
// 35-40 MiB at best, so +40 would be met by chance (docs/benchmarks.md).
constexpr double kMasterIntakePeakMiB = 50;

std::wstring W(const std::string &s) { return std::wstring(s.begin(), s.end()); }


// Sends the INVITEs of one round from `fd` and counts the final answers
// (each a 405) read back; returns how many came within 60 s.
int InviteRound(int fd, int sipPort, int round)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(sipPort));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sockaddr_in local{};
    socklen_t len = sizeof local;
    getsockname(fd, reinterpret_cast<sockaddr *>(&local), &len);
    const std::string localPort = std::to_string(ntohs(local.sin_port));
    const std::string sdp = "v=0\r\no=34020000001320000001 0 0 IN IP4 127.0.0.1\r\ns=Play\r\nc=IN IP4 127.0.0.1\r\n"
                            "t=0 0\r\nm=video 30000 RTP/AVP 96 97 98\r\na=recvonly\r\na=rtpmap:96 PS/90000\r\n"
                            "a=rtpmap:97 MPEG4/90000\r\na=rtpmap:98 H264/90000\r\ny=0100000001\r\n";
    int answered = 0;
    char buf[65536];
    auto drain = [&](int waitMs) {
        pollfd p{fd, POLLIN, 0};
        while (poll(&p, 1, waitMs) > 0) {
            const ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n > 12 && std::strncmp(buf, "SIP/2.0 ", 8) == 0 && std::atoi(buf + 8) >= 200)
                ++answered;
            waitMs = 0;
        }
    };
    for (int i = 0; i < kInvitesPerRound; ++i) {
        const std::string id = std::to_string(round) + "-" + std::to_string(i);
        const std::string text =
            "INVITE sip:" + std::string(kGbId) + "@127.0.0.1:" + std::to_string(sipPort) +
            " SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:" + localPort + ";rport;branch=z9hG4bKinv" + id +
            "\r\nFrom: <sip:34020000002000000077@127.0.0.1>;tag=t" + id + "\r\nTo: <sip:" + kGbId +
            "@127.0.0.1>\r\nCall-ID: flood" + id + "\r\nCSeq: 1 INVITE\r\nContact: <sip:34020000002000000077@127.0.0.1:" +
            localPort + ">\r\nMax-Forwards: 70\r\nSubject: 34020000001320000001:0,34020000002000000001:0\r\n"
            "Content-Type: application/sdp\r\nContent-Length: " + std::to_string(sdp.size()) + "\r\n\r\n" + sdp;
        sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
        if (i % 50 == 49)
            drain(1); // keeps the paces of both sides near each other
    }
    const auto t0 = Clock::now();
    while (answered < kInvitesPerRound && Clock::now() - t0 < std::chrono::seconds(60))
        drain(200);
    return answered;
}

// The master's identifier of camera `c` of the catalogue.
std::wstring CameraId(const std::string &sub, int c)
{
    char code[32];
    std::snprintf(code, sizeof code, "34020000001320%06d", c);
    return L"GB28181.RT_SIGNAL." + W(sub) + L"." + W(code);
}

// How many of `ids` the master has stored (0 when the query fails).
std::size_t StoredOf(const std::vector<std::wstring> &ids)
{
    std::list<const std::wstring *> asked;
    for (const auto &id : ids)
        asked.push_back(&id);
    TVK_RESOURCE_LIST found;
    std::wstring end;
    const TVK_RES_TYPE type = RT_SIGNAL;
    if (GetMultiResourceDetailByIDSTL(&type, asked, found, 30000, end) & 0xFFFFFFFFu)
        return 0;
    std::set<std::wstring> wanted(ids.begin(), ids.end());
    std::size_t n = 0;
    for (const auto &r : found)
        n += r && wanted.erase(r->oid) ? 1 : 0;
    return n;
}

// The identifiers of signals the master lists under the signal root.
std::size_t ListedCameras(const std::string &sub)
{
    TVK_RESOURCE_LIST members;
    std::wstring end;
    const TVK_RES_TYPE type = RT_SIGNAL;
    std::wstring root = L"RT_SIGNAL.ROOT.ID";
    const bool detail = std::getenv("BENCH_GB_DETAIL") != nullptr;
    if (EnumResourceByGroupSTL(&type, root, members, detail, 60000, end) & 0xFFFFFFFFu)
        return 0;
    const std::wstring prefix = L"GB28181.RT_SIGNAL." + W(sub) + L".";
    std::size_t n = 0;
    for (const auto &m : members)
        n += m && m->oid.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string part = argc > 1 ? argv[1] : "";
    const bool doInvite = part.empty() || part == "invite";
    const bool doCatalog = part.empty() || part == "catalog";
    if (!VSucceeded(DllInitVAsync())) {
        std::fprintf(stderr, "the network library did not start\n");
        return 1;
    }
    bench::GbServices services;
    if (!services.Start(L"gb-memory", false))
        return 1;
    qsvtest::ServiceProcess &master = *services.master;
    qsvtest::ServiceProcess &gb = *services.gb;
    qsvtest::WireClient &command = services.command;
    const int sipPort = services.sipPort;
    const std::string sub = "34020000002000000011";
    gbsim::LowerPlatformSim sim(bench::GbSimConfig(sub, sipPort, kCamerasPerMessage));
    if (!sim.Start() ||
        !command.SendRaw(qsvtest::WireClient::Encode(
            1, gbproto::CMD_UPDATE_GB28181PLATFORM,
            gbproto::WritePlatformRequest({bench::GbPlatformRecord(sub, sim.LocalPort(), sipPort)}))) ||
        !command.Read(30000) || sim.Register() != 200) {
        std::fprintf(stderr, "the lower platform did not register:\n%s\n", gb.Output().c_str());
        return 1;
    }
    std::printf("GB28181 service and master memory, %s\n\n", bench::LoadLine().c_str());

    if (doInvite) {
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int big = 8 << 20;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
        bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local);
        const double start = bench::MemoryMiB(gb.Pid());
        std::printf("INVITE flood (%d rounds of %d with SDP, answered 405)\n", kInviteRounds, kInvitesPerRound);
        std::printf("  service before: %.1f MiB\n", start);
        double afterFirst = 0, last = 0;
        for (int r = 1; r <= kInviteRounds; ++r) {
            const int answered = InviteRound(fd, sipPort, r);
            last = bench::MemoryMiB(gb.Pid());
            if (r == 1)
                afterFirst = last;
            std::printf("  round %d: %d answered, service %.1f MiB\n", r, answered, last);
        }
        close(fd);
        const double growth = last - afterFirst;
        std::printf("  growth after the first round: %.1f MiB (target below 16: %s)\n\n", growth,
                    bench::CountTarget(growth < 16, kInviteRounds) ? "met" : "MISSED");
    }

    if (doCatalog) {
        // Names: unique ("C<n>"), or, with BENCH_GB_NAMES=same, one name for
        // every camera (as lower platforms that name each camera by its
        // model do), or with =empty none.
        const std::string names = std::getenv("BENCH_GB_NAMES") ? std::getenv("BENCH_GB_NAMES") : "";
        auto NameOf = [&](int c) {
            if (names == "same")
                return std::string("IPC");
            if (names == "empty")
                return std::string();
            // Appended, not "C" + …: GCC 12's optimiser warns of an overlap
            // in the inserting operator+ that cannot happen.
            std::string name = "C";
            name += std::to_string(c);
            return name;
        };
        // Items as short as a lower platform may send them: 500 fit the
        // service's bound of one body (60 KiB) and one datagram.
        std::vector<std::string> bodies;
        char code[32];
        for (int start = 0; start < kCameras; start += kCamerasPerMessage) {
            std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Response><CmdType>Catalog</CmdType>"
                               "<SN>7</SN><DeviceID>" + sub + "</DeviceID><SumNum>" + std::to_string(kCameras) +
                               "</SumNum><DeviceList Num=\"" + std::to_string(kCamerasPerMessage) + "\">";
            for (int c = start; c < start + kCamerasPerMessage; ++c) {
                std::snprintf(code, sizeof code, "34020000001320%06d", c);
                body += "<Item><DeviceID>" + std::string(code) + "</DeviceID><Name>" + NameOf(c) +
                        "</Name><Status>ON</Status></Item>";
            }
            bodies.push_back(body + "</DeviceList></Response>\r\n");
        }
        if (const char *wait = std::getenv("BENCH_GB_ATTACH")) {
            std::printf("master pid %d, service pid %d\n", int(master.Pid()), int(gb.Pid()));
            std::fflush(stdout);
            std::this_thread::sleep_for(std::chrono::seconds(std::atoi(wait)));
        }
        const double gb0 = bench::MemoryMiB(gb.Pid()), master0 = bench::MemoryMiB(master.Pid());
        // The master's peak of the intake alone: counted from its resident
        // set now (its start-up peak, kept for the peak row below, set
        // aside) until the catalogue is stored, before any listing.
        const double masterStartHigh = bench::MemoryMiB(master.Pid(), "VmHWM:");
        const bool peakReset = bench::ResetPeakMemory(int(master.Pid()));
        const auto t0 = Clock::now();
        int answered = 0;
        for (const std::string &body : bodies)
            answered += sim.SendMessage(body) == 200 ? 1 : 0;
        sim.SendKeepalive();
        // Stored: one camera of every 100 and the last, asked for by id (an
        // answer of some 100 KiB where a listing is one of some MiB).
        std::vector<std::wstring> sampleIds;
        for (int c = 0; c < kCameras; c += 100)
            sampleIds.push_back(CameraId(sub, c));
        sampleIds.push_back(CameraId(sub, kCameras - 1));
        std::size_t stored = 0;
        while (Clock::now() - t0 < std::chrono::seconds(120)) {
            stored = StoredOf(sampleIds);
            if (stored >= sampleIds.size())
                break;
            sim.SendKeepalive();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        const double intakeSecs = std::chrono::duration<double>(Clock::now() - t0).count();
        const double intakeHigh = bench::MemoryMiB(master.Pid(), "VmHWM:");
        std::size_t listed = 0;
        double gbPeak = gb0, masterPeak = master0;
        while (Clock::now() - t0 < std::chrono::seconds(120)) {
            gbPeak = std::max(gbPeak, bench::MemoryMiB(gb.Pid()));
            masterPeak = std::max(masterPeak, bench::MemoryMiB(master.Pid()));
            listed = ListedCameras(sub);
            if (listed >= std::size_t(kCameras))
                break;
            sim.SendKeepalive();
            // A listing of every camera is an answer of some MiB: asked for
            // as an operator's client might, not in a tight loop.
            std::this_thread::sleep_for(std::chrono::seconds(2));
        }
        const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
        // What stays: the processes settle (the master gives freed heap back
        // on its keep-alive timer, every 10 s) for up to 30 s.
        const auto settle = Clock::now();
        while (Clock::now() - settle < std::chrono::seconds(30)) {
            sim.SendKeepalive();
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        const double gb1 = bench::MemoryMiB(gb.Pid()), master1 = bench::MemoryMiB(master.Pid());
        // The peaks count from the resident set before the catalogue, so a
        // start-up peak above it counts against them.
        const double gbHigh = bench::MemoryMiB(gb.Pid(), "VmHWM:"),
                     masterHigh = std::max(masterStartHigh, bench::MemoryMiB(master.Pid(), "VmHWM:"));
        // What one listing of the whole catalogue takes once it is stored
        // (the median of three), measured after the memory figures and peaks.
        std::vector<double> listMs;
        for (int i = 0; i < 3; ++i) {
            const auto l0 = Clock::now();
            const std::size_t n = ListedCameras(sub);
            listMs.push_back(n >= std::size_t(kCameras)
                                 ? std::chrono::duration<double, std::milli>(Clock::now() - l0).count()
                                 : -1);
        }
        std::sort(listMs.begin(), listMs.end());
        std::printf("catalogue of %d cameras in %d MESSAGEs of %d (%d answered 200)\n", kCameras,
                    kCameras / kCamerasPerMessage, kCamerasPerMessage, answered);
        std::printf("  listed by the master: %zu after %.1f s; memory 30 s later:\n", listed, secs);
        std::printf("  one listing of the whole catalogue (%s form): %.0f ms (median of 3; lowest %.0f, highest %.0f)\n",
                    std::getenv("BENCH_GB_DETAIL") ? "whole-record" : "base", listMs[1], listMs[0], listMs[2]);
        std::printf("  service: %.1f -> %.1f MiB (+%.1f; highest seen %.1f, peak VmHWM %.1f: +%.1f)\n", gb0, gb1,
                    gb1 - gb0, gbPeak, gbHigh, gbHigh - gb0);
        std::printf("  master:  %.1f -> %.1f MiB (+%.1f; highest seen %.1f, peak VmHWM %.1f: +%.1f)\n", master0,
                    master1, master1 - master0, masterPeak, masterHigh, masterHigh - master0);
        const bool ok = listed >= std::size_t(kCameras) && gb1 - gb0 < 100 && master1 - master0 < 100;
        std::printf("  targets (every camera listed, each process's growth below +100 MiB): %s\n",
                    bench::CountTarget(ok, listed) ? "met" : "MISSED");
        const bool peaksOk = gbHigh - gb0 < 100 && masterHigh - master0 < 100;
        std::printf("  target (each process's peak below +100 MiB): %s\n",
                    bench::CountTarget(peaksOk, listed) ? "met" : "MISSED");
        // The intake's peak: a part's text, its parse and its records, once,
        // above what the stored catalogue keeps (see docs/benchmarks.md).
        const bool intakeMeasured = peakReset && stored >= sampleIds.size() && intakeHigh > 0;
        const double intakePeak = intakeHigh - master0;
        std::printf("  master's peak while storing the catalogue (stored after %.1f s): +%.1f MiB above %.1f "
                    "(target below +%.0f MiB: %s)\n",
                    intakeSecs, intakePeak, master0, kMasterIntakePeakMiB,
                    bench::CountTarget(intakeMeasured && intakePeak < kMasterIntakePeakMiB, intakeMeasured ? stored : 0)
                        ? "met"
                        : "MISSED");
        if (std::getenv("BENCH_GB_OUTPUT")) {
            const std::string out = gb.Output();
            std::printf("service output (end):\n%s\n", out.substr(out.size() > 8000 ? out.size() - 8000 : 0).c_str());
            const std::string mo = master.Output();
            std::printf("master output (end):\n%s\n", mo.substr(mo.size() > 8000 ? mo.size() - 8000 : 0).c_str());
        }
    }
    sim.Stop();
    services.Stop();
    DllUninitVAsync();
    return bench::Summary(0);
}
