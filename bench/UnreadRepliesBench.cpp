// What sessions that ask and never read their answers cost the master.
//
// The master runs in a temporary runtime copy. The administrator stores one
// user-data value of 256 KiB (a 512 KiB answer); then 16 sessions log in
// and each asks for that value 256 times (128 MiB of answers) without
// reading a byte of them. The master's resident set is read before the
// sessions and once its memory stops moving with the sessions still open
// (their requests waiting: what they make the master hold), and its peak
// (VmHWM, restarted before the sessions) is printed beside: it adds what
// the requests cost while they run, 16 at once. (That a session which reads
// nothing is closed after the wait limit is the master's tests' to show:
// looking for the close here would read the answers.)
// Target: what the master holds with the sessions open under 64 MiB above
// idle (a session runs no request while more than 2 MiB of its answers wait
// unsent).
#include "BenchSupport.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kSessions = 16;
constexpr int kAsksEach = 256;
constexpr std::size_t kValueBytes = 256u << 10;
constexpr double kTargetMiB = 64;

bool ResetPeak(pid_t pid)
{
    std::ofstream out("/proc/" + std::to_string(pid) + "/clear_refs");
    out << "5";
    return bool(out.flush());
}

std::string Table(const std::string &items)
{
    return "<request version=\"1\"><table name=\"bench_unread\"><record>" + items + "</record></table></request>";
}

} // namespace

int main()
{
    bench::MasterRuntime rt;
    if (!rt.Prepare()) {
        std::fprintf(stderr, "no free ports\n");
        return 1;
    }
    qsvtest::ServiceProcess master(rt.dir);
    qsvtest::MasterClient admin;
    if (!bench::StartLoggedIn(master, rt.port, admin))
        return 1;
    const qsvtest::Reply stored = admin.Request(
        0x9003, Table("<item oid=\"big\"><data>" + std::string(kValueBytes, 'v') + "</data></item>"), 30000);
    if (stored.status != qsvtest::Master(0)) {
        std::fprintf(stderr, "storing the value failed: %s\n", stored.xml.c_str());
        bench::Stop(master);
        return 1;
    }
    const pid_t pid = master.Pid();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double before = bench::MemoryMiB(pid, "VmRSS:");
    const bool peakReset = ResetPeak(pid);
    if (!peakReset)
        std::printf("  the master's peak could not be restarted: none is printed\n");

    std::vector<std::unique_ptr<qsvtest::MasterClient>> sessions;
    for (int i = 0; i < kSessions; ++i) {
        auto c = std::make_unique<qsvtest::MasterClient>();
        if (!c->Connect(rt.port) || c->Login(qsvtest::kAdminName, qsvtest::kAdminPassword).status != qsvtest::Master(0)) {
            std::fprintf(stderr, "session %d could not log in\n", i);
            bench::Stop(master);
            return 1;
        }
        sessions.push_back(std::move(c));
    }
    const std::string ask = qsvtest::WireClient::Encode(
        7, 0x9004, [] {
            const std::string xml = Table("<item oid=\"big\"><data></data></item>");
            return std::u16string(xml.begin(), xml.end());
        }());
    // Each session's asks go in bursts until the master closes it or all are sent.
    std::vector<std::thread> askers;
    for (auto &s : sessions)
        askers.emplace_back([&ask, &s] {
            for (int k = 0; k < kAsksEach; ++k)
                if (!s->Wire().SendRaw(ask))
                    break;
        });
    for (auto &t : askers)
        t.join();
    // Their answers wait: until the master's memory stops moving.
    double last = 0, now = bench::MemoryMiB(pid, "VmRSS:");
    for (int i = 0; i < 30 && now != last; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        last = now;
        now = bench::MemoryMiB(pid, "VmRSS:");
    }
    const double peak = bench::MemoryMiB(pid, "VmHWM:");

    std::printf("machine: %s\n", bench::LoadLine().c_str());
    std::printf("%d sessions, each asking %d times for a 256 KiB value and reading nothing:\n", kSessions, kAsksEach);
    std::printf("  master resident %.1f MiB before, %.1f MiB with the sessions waiting (+%.1f MiB; target < %.0f MiB: %s)\n", before, now,
                now - before, kTargetMiB, now - before < kTargetMiB ? "met" : "MISSED");
    bench::CountTarget(before > 0 && now > 0 && now - before < kTargetMiB, 1);
    if (peakReset)
        std::printf("  master peak while the requests ran %.1f MiB (+%.1f MiB, for the reader)\n", peak, peak - before);
    sessions.clear();
    if (!bench::Stop(master))
        std::fprintf(stderr, "the master did not stop cleanly\n");
    return bench::Summary(0);
}
