// A joined master's signal group enumerated through the inter-system link
// against the same enumeration asked of the joined master directly.
//
// Two runtime copies: B with BENCH_INTER_SIGNALS (default 10,000) signals
// written straight into its database file and a link account; A with the
// link in its ResDB/ and an entry for B. Each round asks A for the entry's
// group (A -> link -> B -> link -> A) and then B for its root signal group,
// in BENCH_REPEATS alternating rounds (default 7, at least 5); prints min /
// median / max of both and the rounds' ratios, whose median is held to the
// target (through A at most 2.2 times direct: A reads B's whole answer and
// writes its own, half again as large), with their spread.
//
// BENCH_INTER_OLD_BIN, the runtime folder (bin/) of another build: a third
// master, that build's program and libraries with the same database and
// entry, is asked beside A in the same rounds, so that a change of the link
// or of the master is measured old against new in one run.
#include "BenchSupport.h"

#include <plexa_os/Secrets.h>
#include <plexa_sqlite/CppSQLite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

bool Exec(const fs::path &file, const std::string &sql, std::string &error)
{
    try {
        CppSQLite3DB db;
        db.open(file.string().c_str());
        db.execDML(sql.c_str());
        db.close();
    } catch (const std::exception &e) {
        error = e.what();
        return false;
    }
    return true;
}

// The program, libraries, schema script and plug-ins of another build's
// runtime folder over the prepared copy in `dir` (the link's library too).
bool UseBuild(const fs::path &bin, const fs::path &dir, std::string &error)
{
    std::error_code ec;
    const auto over = fs::copy_options::overwrite_existing;
    fs::copy_file(bin / "QSV_Service", dir / "QSV_Service", over, ec);
    for (const auto &e : fs::directory_iterator(bin, ec)) {
        const std::string name = e.path().filename().string();
        if (!ec && e.is_regular_file() && (name.find(".so") != std::string::npos || e.path().extension() == ".sql"))
            fs::copy_file(e.path(), dir / name, over, ec);
        if (ec)
            break;
    }
    if (!ec)
        fs::copy(bin / "ResDB", dir / "ResDB", fs::copy_options::recursive | over, ec);
    if (ec)
        error = "the other build at " + bin.string() + ": " + ec.message();
    return !ec;
}

std::string Req(const std::string &items) { return "<request version=\"1\"><record>" + items + "</record></request>"; }

double TimeMs(qsvtest::MasterClient &client, const std::string &body, std::size_t &bytes, std::string *text = nullptr)
{
    const auto t0 = Clock::now();
    qsvtest::Reply r = client.Request(0x2003, body, 120000);
    bytes = r.xml.size();
    if (text)
        *text = std::move(r.xml);
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

void Row(const char *what, std::vector<double> v)
{
    const double mn = *std::min_element(v.begin(), v.end());
    const double mx = *std::max_element(v.begin(), v.end());
    std::printf("%-34s | %9.1f %9.1f %9.1f\n", what, mn, bench::Percentile(v, 0.5), mx);
}

} // namespace

int main()
{
    const int signals = std::max(1, int(bench::EnvNumber("BENCH_INTER_SIGNALS", 10000)));
    const int repeats = std::max(5, int(bench::EnvNumber("BENCH_REPEATS", 7)));
    const char *oldBin = std::getenv("BENCH_INTER_OLD_BIN");
    const bool withOld = oldBin && *oldBin;
    std::string error;
    bench::MasterRuntime b, a, o;
    if (!b.Prepare() || !b.CreateDatabase(error) || !a.Prepare() || !a.CreateDatabase(error) ||
        (withOld && (!o.Prepare() || !o.CreateDatabase(error) || !UseBuild(oldBin, o.dir.path(), error)))) {
        std::fprintf(stderr, "runtime copies: %s\n", error.c_str());
        return 1;
    }
    const std::string entry =
        "INSERT INTO RT_3RDRESOURCESERVER (OID, NAME, MODEL, EXTRA, GROUPID) VALUES ('INTERTVK.B', 'B', "
        "'INTERTVK.', '<VResource version=\"1\"><VData><item><first>HostIp</first><second>127.0.0.1</second>"
        "</item><item><first>Port</first><second>" +
        std::to_string(b.port) +
        "</second></item><item><first>Username</first><second>link</second></item>"
        "<item><first>Password</first><second>pw-link</second></item></VData></VResource>', "
        "'RT_SIGNAL.ROOT.ID');";
    if (!bench::SeedSignals(b.DbPath(), signals, error) ||
        !Exec(b.DbPath(),
              "INSERT INTO RT_USER (OID, NAME, PASSWORD, PRIORITY, ALLOWREPEAT, PERMISSIONS, GROUPID, UINTID) VALUES "
              "('RT_USER.link', 'link', '" +
                  plexa::os::HashPassword("pw-link") +
                  "', 1, 'true', '<VResource><VData><item>inter-system-link</item><item>device-secrets</item>"
                  "</VData></VResource>', 'RT_USER.ROOT.ID', 79001);",
              error) ||
        !Exec(a.DbPath(), entry, error) || (withOld && !Exec(o.DbPath(), entry, error))) {
        std::fprintf(stderr, "seeding: %s\n", error.c_str());
        return 1;
    }
    std::error_code ec;
    fs::copy_file(fs::path(PLEXA_RUNTIME_DIR) / "ResDB" / "QSV_InterPlexa.so", a.dir.path() / "ResDB" / "QSV_InterPlexa.so",
                  fs::copy_options::overwrite_existing, ec);
    if (!ec && withOld)
        fs::copy_file(fs::path(oldBin) / "ResDB" / "QSV_InterPlexa.so", o.dir.path() / "ResDB" / "QSV_InterPlexa.so",
                      fs::copy_options::overwrite_existing, ec);
    if (ec) {
        std::fprintf(stderr, "the link library: %s\n", ec.message().c_str());
        return 1;
    }
    b.Rewrite();
    a.Rewrite();
    if (withOld)
        o.Rewrite();
    qsvtest::ServiceProcess masterB(b.dir, "B"), masterA(a.dir, "A"), masterO(o.dir, "A-old");
    qsvtest::MasterClient toB, toA, toO;
    if (!bench::StartLoggedIn(masterB, b.port, toB) || !bench::StartLoggedIn(masterA, a.port, toA) ||
        (withOld && !bench::StartLoggedIn(masterO, o.port, toO)))
        return 1;
    const std::string throughA = Req("<item type=\"RT_SIGNAL\" detail=\"true\" groupid=\"INTERTVK.B\"/>");
    const std::string direct = Req("<item type=\"RT_SIGNAL\" detail=\"true\" groupid=\"RT_SIGNAL.ROOT.ID\"/>");
    // Wait for the link's login: the entry's group lists B's signals.
    auto loggedIn = [&](qsvtest::MasterClient &to, qsvtest::ServiceProcess &master) {
        const auto until = Clock::now() + std::chrono::seconds(60);
        for (;;) {
            qsvtest::Reply r = to.Request(0x2003, throughA, 120000);
            if (r.xml.find("INTERTVK.RT_SIGNAL.bench0\"") != std::string::npos)
                return true;
            if (Clock::now() > until) {
                std::fprintf(stderr, "the link did not log in to B:\n%s\n", master.Output().c_str());
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    };
    if (!loggedIn(toA, masterA) || (withOld && !loggedIn(toO, masterO)))
        return 1;
    std::vector<double> linked, own, ratios, old, oldRatios, newByOld;
    std::size_t linkedBytes = 0, ownBytes = 0, oldBytes = 0;
    std::string linkedText, oldText; // the last answers of the two builds' A
    for (int i = 0; i < repeats; ++i) {
        if (withOld && i % 2 == 1) // which of the two goes first changes from round to round
            old.push_back(TimeMs(toO, throughA, oldBytes, &oldText));
        linked.push_back(TimeMs(toA, throughA, linkedBytes, withOld ? &linkedText : nullptr));
        if (withOld && i % 2 == 0)
            old.push_back(TimeMs(toO, throughA, oldBytes, &oldText));
        own.push_back(TimeMs(toB, direct, ownBytes));
        ratios.push_back(linked.back() / std::max(0.001, own.back()));
        if (withOld) {
            oldRatios.push_back(old.back() / std::max(0.001, own.back()));
            newByOld.push_back(linked.back() / std::max(0.001, old.back()));
        }
    }
    std::printf("Joined group of %d signals, %d rounds, %s\n\n", signals, repeats, bench::LoadLine().c_str());
    std::printf("%-34s | %9s %9s %9s\n", "enumeration (ms)", "min", "median", "max");
    std::printf("%s\n", std::string(68, '-').c_str());
    Row("through A (link to B)", linked);
    if (withOld)
        Row("through the other build's A", old);
    Row("asked of B directly", own);
    std::printf("\nanswers %zu and %zu bytes\n", linkedBytes, ownBytes);
    if (withOld) {
        std::printf("the other build's answer: %zu bytes, %s\n", oldBytes,
                    oldText == linkedText ? "the same as A's" : "NOT the same as A's");
        std::printf("  the other build's A / direct, per round: %s\n",
                    bench::SpreadText(bench::SpreadOf(oldRatios)).c_str());
        std::printf("  A / the other build's A, per round: %s\n", bench::SpreadText(bench::SpreadOf(newByOld)).c_str());
    }
    const bench::Spread x = bench::SpreadOf(ratios);
    std::printf("  through A / direct, per round: %s\n", bench::SpreadText(x).c_str());
    bench::CheckAtMost("through A / direct (median of " + std::to_string(ratios.size()) + " rounds)", x.median, 2.2);
    if (withOld)
        bench::Stop(masterO);
    bench::Stop(masterA);
    bench::Stop(masterB);
    // Every round measured: a missed target is a result, not a failed run.
    return bench::Summary(0);
}
