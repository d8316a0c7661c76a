// What one hardware query (0x1006) of a Q Series processor costs the master
// in memory when the processor answers 200 and then 8 KiB header lines
// without end.
//
// The master runs in a temporary runtime copy with the Q Series driver and
// one processor whose address is a hostile HTTP peer in this process on
// 127.0.0.1. The peer closes every connection at once until the query is
// sent (the driver's login at the processor's add fails quietly), then
// answers each request with the endless header lines, at most
// BENCH_HTTP_MAX_MIB MiB (1536) in all and 60 s per answer. The master's resident
// set before the query, its peak while the query runs (VmHWM, restarted at
// the query) and what it keeps 2 s after the answer.
// Targets: the query is answered (not hung), its processor's entry a
// failure, and its peak growth and what it keeps below 128 MiB each.
#include "BenchSupport.h"
#include "DemoDevices.h"
#include "HostilePeer.h"
#include "record_requests.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

using Clock = std::chrono::steady_clock;

namespace {

constexpr double kTargetMiB = 128;
constexpr int kQueryWaitMs = 180000;


// Starts a new peak (VmHWM) of the process at what is resident now.
bool ResetPeak(pid_t pid)
{
    std::ofstream out("/proc/" + std::to_string(pid) + "/clear_refs");
    out << "5";
    return bool(out.flush());
}

} // namespace

int main()
{
    const long long maxBytes = static_cast<long long>(bench::EnvNumber("BENCH_HTTP_MAX_MIB", 1536)) << 20;
    std::atomic<bool> armed{false};
    const hostile::Peer::Serve endless = hostile::EndlessHeaders(maxBytes, std::chrono::seconds(60));
    hostile::Peer peer([&](hostile::Peer &p, int fd, const std::string &head) {
        if (armed)
            endless(p, fd, head);
    });
    if (peer.Port() == 0) {
        std::fprintf(stderr, "the hostile peer cannot listen\n");
        return 1;
    }

    bench::MasterRuntime rt;
    if (!rt.Prepare()) {
        std::fprintf(stderr, "no free ports\n");
        return 1;
    }
    qsvtest::WriteFile(rt.dir.path() / "processor.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<processorConfig>\n"
                                                        "  <item>QSV_Q5Processor.dll</item>\n</processorConfig>\n");
    qsvtest::ServiceProcess master(rt.dir);
    qsvtest::MasterClient admin;
    if (!bench::StartLoggedIn(master, rt.port, admin))
        return 1;
    const std::wstring signal = L"RT_SIGNAL.hh", processor = L"RT_PROCESSOR.hh";
    for (const TVK_RESOURCE_PTR &r : {TVK_RESOURCE_PTR(demo::SignalRecord(signal, L"Bench Q Series input")),
                                      TVK_RESOURCE_PTR(demo::QSeriesRecord(processor, signal, peer.Port()))}) {
        const qsvtest::Reply added = admin.Request(0x2006, qsvtest::AddRecordBody(r), 30000);
        if (added.status != qsvtest::Master(0)) {
            std::fprintf(stderr, "adding a record failed: %s\n", added.xml.c_str());
            bench::Stop(master);
            return 1;
        }
    }
    // The driver's login at the add reaches the peer and fails; then quiet.
    qsvtest::WaitUntil([&] { return peer.Connections() > 0; }, 10000);
    std::this_thread::sleep_for(std::chrono::seconds(2));

    const pid_t pid = master.Pid();
    const double before = bench::MemoryMiB(pid, "VmRSS:");
    const bool peakReset = ResetPeak(pid);
    const int connectionsBefore = peer.Connections();
    armed = true;
    const auto start = Clock::now();
    const qsvtest::Reply reply =
        admin.Request(0x1006, "<request version=\"1\"><record><item>RT_PROCESSOR.hh</item></record></request>",
                      kQueryWaitMs);
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    const double peak = bench::MemoryMiB(pid, "VmHWM:");
    armed = false;
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double kept = bench::MemoryMiB(pid, "VmRSS:");

    // The request succeeds as a whole; the processor's entry carries its own
    // status (its item's attribute), which must not be success (0x20001 << 32).
    const bool answered = reply.received && reply.status == qsvtest::Master(0);
    std::uint64_t entry = 0;
    bool entryRead = false;
    if (const std::size_t item = reply.xml.find("<item oid=\"RT_PROCESSOR.hh\""); item != std::string::npos)
        if (const std::size_t at = reply.xml.find(" status=\"", item); at != std::string::npos) {
            entry = std::strtoull(reply.xml.c_str() + at + 9, nullptr, 10);
            entryRead = true;
        }
    const bool failed = answered && entryRead && (entry & 0xFFFFFFFFu) != 0;
    std::printf("machine: %s\n", bench::LoadLine().c_str());
    std::printf("hardware query (0x1006) of a Q Series processor answering endless 8 KiB header lines:\n");
    std::printf("  answered: %s in %.2f s (target: answered within %d s: %s)\n", answered ? "yes" : "NO", took,
                kQueryWaitMs / 1000, answered ? "met" : "MISSED");
    bench::CountTarget(answered, 1);
    std::printf("  the processor's entry status 0x%llx (target: a failure: %s)\n",
                static_cast<unsigned long long>(entry), failed ? "met" : "MISSED");
    std::printf("  the peer: %d connection(s) during the query, %.1f MiB sent in all\n",
                peer.Connections() - connectionsBefore, static_cast<double>(peer.sent.load()) / (1 << 20));
    bench::CountTarget(failed, 1);
    if (!peakReset)
        std::printf("  the master's peak could not be restarted: the peak below is its whole life's\n");
    std::printf("  master resident %.1f MiB before, peak %.1f MiB (+%.1f MiB; target < %.0f MiB: %s)\n", before,
                peak, peak - before, kTargetMiB, peak - before < kTargetMiB ? "met" : "MISSED");
    bench::CountTarget(peakReset && before > 0 && peak - before < kTargetMiB, 1);
    std::printf("  master resident 2 s after the answer %.1f MiB (kept +%.1f MiB; target < %.0f MiB: %s)\n", kept,
                kept - before, kTargetMiB, kept - before < kTargetMiB ? "met" : "MISSED");
    bench::CountTarget(before > 0 && kept > 0 && kept - before < kTargetMiB, 1);
    if (!bench::Stop(master))
        std::fprintf(stderr, "the master did not stop cleanly\n");
    return bench::Summary(0);
}
