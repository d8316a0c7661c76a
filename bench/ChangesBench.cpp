// Concurrent changes: how many acknowledged changes per second the master
// takes when many clients change resources at once, against the floor of
// the same file, single-row commits through plain SQLite.
//
// BENCH_CHANGE_CLIENTS signals are added; then for 1, 8 and 64 clients
// (logged in on command sessions of their own) each client modifies its own
// signal (0x2007, a new name each time) in a closed loop for
// BENCH_CHANGE_SECONDS (default 5, after a second not measured): the
// acknowledged changes per second and the p50/p99 of the answer. The master
// is then stopped and the same file gets single-row updates through the
// project's SQLite wrapper (the connection settings the database plug-in
// uses: the file's write-ahead log, full sync, the collation and name-key
// function the signal table's triggers need), one commit each, for the same
// time. The 64 clients, which the targets hold, are BENCH_PAIRS rounds
// (default 5, at least 5) of the master and the raw commits in turn, the
// master started again for each; their ratio is the median of the rounds',
// printed with the lowest and highest.
#include "BenchSupport.h"
#include "master_client.h"

#include <plexa_sqlite/CppSQLite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

std::string Req(const std::string &items) { return "<request version=\"1\"><record>" + items + "</record></request>"; }

std::string Modify(int client, long n)
{
    return Req("<item type=\"RT_SIGNAL\" detail=\"true\"><list><item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.chg" +
               std::to_string(client) + "\" name=\"chg " + std::to_string(client) + " " + std::to_string(n) +
               "\"/></list></item>");
}

struct Row {
    int clients = 0;
    double perSecond = 0;
    double p50 = 0, p99 = 0;
    long failed = 0;
    bool ok = false;
};

Row Measure(int port, int clients, double seconds)
{
    Row row;
    row.clients = clients;
    std::vector<std::unique_ptr<qsvtest::MasterClient>> sessions;
    for (int c = 0; c < clients; ++c) {
        auto s = std::make_unique<qsvtest::MasterClient>();
        if (!s->Connect(port) || s->Login(qsvtest::kAdminName, qsvtest::kAdminPassword).status != qsvtest::Master(0)) {
            std::fprintf(stderr, "login %d of %d failed\n", c + 1, clients);
            return row;
        }
        sessions.push_back(std::move(s));
    }
    std::atomic<int> phase{0}; // 0 warm-up, 1 measured, 2 stop
    std::mutex lock;
    std::vector<double> latencies;
    std::atomic<long> acknowledged{0}, failed{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            std::vector<double> mine;
            for (long n = 0; phase.load() < 2; ++n) {
                const auto t0 = Clock::now();
                qsvtest::Reply r = sessions[size_t(c)]->Request(0x2007, Modify(c, n), 60000);
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                if (phase.load() != 1)
                    continue;
                if (r.status == qsvtest::Master(0)) {
                    ++acknowledged;
                    mine.push_back(ms);
                } else {
                    ++failed;
                }
            }
            std::lock_guard g(lock);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
        });
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long before = acknowledged.load();
    phase = 1;
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const long done = acknowledged.load() - before;
    const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
    phase = 2;
    for (auto &t : threads)
        t.join();
    row.perSecond = double(done) / elapsed;
    row.failed = failed.load();
    if (!latencies.empty()) {
        row.p50 = bench::Percentile(latencies, 0.5);
        row.p99 = bench::Percentile(latencies, 0.99);
    }
    row.ok = true;
    return row;
}

// Single-row commits on the file, one UPDATE each, for `seconds`.
double RawCommitsPerSecond(const std::filesystem::path &file, double seconds, std::string &error)
{
    try {
        CppSQLite3DB db;
        db.open(file.string().c_str());
        auto st = db.compileStatement("UPDATE RT_SIGNAL SET NAME = ? WHERE OID = ?;");
        long n = 0;
        const auto t0 = Clock::now();
        const auto until = t0 + std::chrono::duration<double>(seconds);
        while (Clock::now() < until) {
            st.bind(1, "raw " + std::to_string(n));
            st.bind(2, "RT_SIGNAL.chg" + std::to_string(n % 64));
            st.execDML();
            st.reset();
            ++n;
        }
        const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
        db.close();
        return double(n) / elapsed;
    } catch (const std::exception &e) {
        error = e.what();
        return 0;
    }
}

} // namespace

int main()
{
    const double seconds = bench::EnvNumber("BENCH_CHANGE_SECONDS", 5);
    const int rounds = std::max(5, int(bench::EnvNumber("BENCH_PAIRS", 5)));
    const int kClients[] = {1, 8, 64};

    bench::MasterRuntime rt;
    if (!rt.Prepare()) {
        std::fprintf(stderr, "no free ports\n");
        return 1;
    }
    std::vector<Row> rows;            // 1, 8 and 64 clients of the first round
    std::vector<double> ratios, p99s; // 64 clients against the raw commits, per round
    double raw0 = 0;                  // the raw commits of the first round, beside its rows
    std::string error;
    bool ok = true;
    for (int round = 0; round < rounds && ok; ++round) {
        if (round > 0)
            rt.Rewrite(); // the start status back to "x"
        qsvtest::ServiceProcess master(rt.dir, "round" + std::to_string(round));
        qsvtest::MasterClient admin;
        if (!bench::StartLoggedIn(master, rt.port, admin))
            return 1;
        if (round == 0) {
            std::string items;
            for (int c = 0; c < 64; ++c)
                items += "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.chg" + std::to_string(c) + "\" name=\"chg " +
                         std::to_string(c) + "\"/>";
            qsvtest::Reply added =
                admin.Request(0x2006, Req("<item type=\"RT_SIGNAL\" detail=\"true\" groupid=\"\"><list>" + items +
                                          "</list></item>"),
                              60000);
            if (added.status != qsvtest::Master(0)) {
                std::fprintf(stderr, "adding the signals failed: %s\n", added.xml.c_str());
                return 1;
            }
            for (int clients : kClients)
                rows.push_back(Measure(rt.port, clients, seconds));
        }
        const Row r = round == 0 ? rows.back() : Measure(rt.port, 64, seconds);
        bench::Stop(master);
        const double raw = RawCommitsPerSecond(rt.DbPath(), seconds, error);
        ok = r.ok && raw > 0;
        if (!ok)
            break;
        if (round == 0)
            raw0 = raw;
        ratios.push_back(r.perSecond / raw);
        p99s.push_back(r.p99);
    }

    std::printf("Concurrent changes: each client modifies its own signal (0x2007) in a closed loop for %.0f s, %s\n\n",
                seconds, bench::LoadLine().c_str());
    std::printf("%-44s | %12s %9s %9s %10s %8s\n", "", "changes/s", "p50 ms", "p99 ms", "x raw", "failed");
    std::printf("%s\n", std::string(100, '-').c_str());
    for (const auto &r : rows) {
        const std::string what = "master, " + std::to_string(r.clients) + " client" + (r.clients > 1 ? "s" : "");
        if (!r.ok) {
            std::printf("%-44s | failed\n", what.c_str());
            ok = false;
            continue;
        }
        std::printf("%-44s | %12.1f %9.2f %9.2f %10.2f %8ld\n", what.c_str(), r.perSecond, r.p50, r.p99,
                    raw0 > 0 ? r.perSecond / raw0 : 0.0, r.failed);
    }
    if (raw0 > 0)
        std::printf("%-44s | %12.1f\n", "raw SQLite, single-row commits, same file", raw0);
    else
        std::printf("raw SQLite failed: %s\n", error.c_str());
    // At 64 clients the commits of concurrent writers are grouped, so the
    // master outruns single-row commits: at least 1.5 times their rate, p99
    // within 25 ms.
    const bench::Spread x = bench::SpreadOf(ratios), p99 = bench::SpreadOf(p99s);
    std::printf("  64 clients / raw SQLite per round (%zu rounds): %s; p99 ms %s\n", ratios.size(),
                bench::SpreadText(x).c_str(), bench::SpreadText(p99).c_str());
    const std::string of = " (median of " + std::to_string(ratios.size()) + ")";
    bench::CheckAtLeast("64 clients, changes/s / raw SQLite" + of, ok ? x.median : 0.0, 1.5);
    bench::CheckAtMost("64 clients, p99 ms" + of, ok ? p99.median : 0.0, 25);
    return bench::Summary(ok ? 0 : 1);
}
