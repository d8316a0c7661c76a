// What loads of user data cost the master in memory, measured on the real
// program (resident set and peak from /proc).
//
// The master runs in a temporary runtime copy. The administrator stores 30
// values of 1.9 million characters (55 MiB, within one account's 64 MiB).
// Then, each phase with the master's peak (VmHWM) restarted before it:
//   whole:   one load of all 30 (a 55 MiB answer): refused from the stored
//            sizes before any value is read;
//   eight:   eight sessions of the account each ask for the whole twice
//            and read nothing;
//   values:  eight sessions each ask four times for one value (a 3.6 MiB
//            answer) and read nothing: what their unread answers hold once
//            the master's memory stops moving;
//   one:     one load of one value, read.
// Targets: the whole load's peak under +16 MiB; the eight sessions asking
// for the whole: their peak and what they hold under +48 MiB each; the
// eight asking for one value: what they hold under +64 MiB (an account's
// unread answers, with the heap their building left), their peak (the
// answers built at once, each some ten times its value) printed for the
// reader; the one value's peak under +32 MiB.
#include "BenchSupport.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kValues = 30;
constexpr std::size_t kValueChars = 1900000;
constexpr int kSessions = 8;

std::string Table(const std::string &items, const std::string &attrs = {})
{
    return "<request version=\"1\"><table name=\"CUSTOM_DATA\"" + attrs + "><record>" + items +
           "</record></table></request>";
}
std::string Item(const std::string &key, const std::string &data = {})
{
    return "<item oid=\"" + key + "\"><data>" + data + "</data></item>";
}
std::u16string U16Of(const std::string &ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// Waits until the master's resident set stops moving (at most 15 s), and
// answers it.
double Settled(pid_t pid)
{
    double last = 0, now = bench::MemoryMiB(pid, "VmRSS:");
    for (int i = 0; i < 30 && now != last; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        last = now;
        now = bench::MemoryMiB(pid, "VmRSS:");
    }
    return now;
}

bool Line(const char *what, double before, double after, double target)
{
    const bool met = before > 0 && after > 0 && after - before < target;
    std::printf("  %s: %.1f -> %.1f MiB (+%.1f MiB; target < +%.0f MiB: %s)\n", what, before, after, after - before,
                target, met ? "met" : "MISSED");
    return bench::CountTarget(met, 1);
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
    const std::string value(kValueChars, 'v');
    for (int i = 0; i < kValues; ++i) {
        const qsvtest::Reply stored = admin.Request(0x9003, Table(Item("big" + std::to_string(i), value)), 60000);
        if (stored.status != qsvtest::Master(0)) {
            std::fprintf(stderr, "storing value %d failed: %s\n", i, stored.xml.substr(0, 300).c_str());
            bench::Stop(master);
            return 1;
        }
    }
    const pid_t pid = master.Pid();
    std::printf("machine: %s\n", bench::LoadLine().c_str());
    std::printf("an account's user data of %d values of %zu characters (%.0f MiB):\n", kValues, kValueChars,
                kValues * kValueChars / 1048576.0);

    // whole
    Settled(pid);
    double before = bench::MemoryMiB(pid, "VmRSS:");
    bench::ResetPeakMemory(pid);
    const qsvtest::Reply whole = admin.Request(0x9004, Table(Item("big"), " match=\"false\""), 120000);
    std::printf("  one load of the whole: status 0x%llx\n",
                static_cast<unsigned long long>(whole.status.value_or(0) & 0xFFFFFFFFull));
    Line("master peak, one load of the whole", before, bench::MemoryMiB(pid, "VmHWM:"), 16);

    auto sessions = [&] {
        std::vector<std::unique_ptr<qsvtest::MasterClient>> out;
        for (int i = 0; i < kSessions; ++i) {
            auto c = std::make_unique<qsvtest::MasterClient>();
            if (!c->Connect(rt.port) ||
                c->Login(qsvtest::kAdminName, qsvtest::kAdminPassword).status != qsvtest::Master(0))
                return std::vector<std::unique_ptr<qsvtest::MasterClient>>{};
            out.push_back(std::move(c));
        }
        return out;
    };

    // eight
    {
        auto many = sessions();
        before = Settled(pid);
        bench::ResetPeakMemory(pid);
        const std::string ask = qsvtest::WireClient::Encode(9, 0x9004, U16Of(Table(Item("big"), " match=\"false\"")));
        for (auto &c : many)
            c->Wire().SendRaw(ask + ask);
        const double held = Settled(pid);
        Line("master peak, eight sessions asking for the whole twice, reading nothing", before,
             bench::MemoryMiB(pid, "VmHWM:"), 48);
        Line("master resident, the same sessions waiting", before, held, 48);
    }
    // values
    {
        auto many = sessions();
        before = Settled(pid);
        bench::ResetPeakMemory(pid);
        const std::string ask = qsvtest::WireClient::Encode(10, 0x9004, U16Of(Table(Item("big3"))));
        for (auto &c : many)
            c->Wire().SendRaw(ask + ask + ask + ask);
        const double held = Settled(pid);
        const double peak = bench::MemoryMiB(pid, "VmHWM:");
        std::printf("  master peak, eight sessions asking four times for one value, reading nothing: %.1f -> %.1f "
                    "MiB (+%.1f MiB, for the reader: the answers built at once, one a command thread)\n",
                    before, peak, peak - before);
        Line("master resident, the same sessions waiting", before, held, 64);
    }
    // one
    before = Settled(pid);
    bench::ResetPeakMemory(pid);
    const qsvtest::Reply one = admin.Request(0x9004, Table(Item("big7")), 60000);
    std::printf("  one load of one value: status 0x%llx, %zu bytes of answer\n",
                static_cast<unsigned long long>(one.status.value_or(0) & 0xFFFFFFFFull), one.xml.size());
    Line("master peak, one load of one value", before, bench::MemoryMiB(pid, "VmHWM:"), 32);
    if (!bench::Stop(master))
        std::fprintf(stderr, "the master did not stop cleanly\n");
    return bench::Summary(0);
}
