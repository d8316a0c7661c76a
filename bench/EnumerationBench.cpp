// Enumeration of many signals: the master's request path and the resource
// manager against a raw SQLite read of the same rows.
//
// A temporary runtime copy gets its database from a first start of the
// master; BENCH_SIGNALS (default 100,000) signals are then written straight
// into the file in one transaction. Measured, each BENCH_REPEATS times
// (default 5, the median shown):
//   - raw SQLite: every column of every RT_SIGNAL row read with the plain
//     sqlite3 API (a prepared SELECT, sqlite3_column_text of each column),
//     in name order through the table's sort-key index, as every answer of
//     the master's rows holds its records (the master reads them so); the
//     same read in the table's own order is printed beside, without target;
//   - the resource manager in this process (CTVKResourceMgr bound to the real
//     database plug-in of the copy): EnumResource of RT_SIGNAL, brief and
//     detailed; and the database plug-in's own paging (DllEnumResourceByBatch,
//     pages of BENCH_PAGE in natural name order, each after the last name of
//     the page before: an index range with a limit), which the master's
//     0x2010 path uses;
//   - the master's request path (the real QSV_Service, a logged-in client on
//     loopback): one 0x2004 enumeration of the type, brief and detailed, and
//     the 0x2010 paging a client does (BENCH_PAGE rows a page, default 1000,
//     each page starting after the last name of the one before), bounded by
//     BENCH_PAGE_SECONDS (default 60): when the bound stops it, the total is
//     extrapolated from the pages done and marked so. Each request waits at
//     most BENCH_REQUEST_SECONDS (default 120) for its answer. The master's
//     rows take turns with raw reads (a raw read before each of them), and
//     the raw row is the median of every raw read of the run.
// The targets hold the master's rows against raw SQLite: each round's ratio
// is the master's time over the raw read just before it, and a target holds
// the median of the BENCH_REPEATS rounds (at least 5), printed with the
// lowest and highest round.
//
// What the master's clock holds: the time a real client waits for its
// answer. It starts before the request is sent and stops when the whole
// answer has been received and its body copied into UTF-16 code units, which
// is where the client library's request returns when it hands the answer on
// as it came (its transport gives PacketView::BodyText to the waiting
// request). The bytes are received as that connection receives them: from
// the socket straight into a receive block kept from answer to answer (the
// library keeps its block up to the packet limit), nothing copied before
// that one conversion. The bench's own client then turns the body into
// UTF-8 to count the records and find a page's last name: the raw SQLite
// floor has no counterpart of that decode (sqlite3_column_text hands back the
// stored UTF-8 unconverted), and the real client does not do it, so it runs
// outside the clock. For the pages, the clock runs only while a page is
// awaited; the bound of BENCH_PAGE_SECONDS is on wall time.
#include "BenchSupport.h"
#include "master_client.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_Database/ResDBExports.h>
#include <QSV_ResourceMgr/ResDB.h>
#include <QSV_ResourceMgr/ResourceMgr.h>
#include <QSV_Wire/Packet.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

using Clock = std::chrono::steady_clock;

namespace {

struct Measured {
    double ms = 0;
    size_t rows = 0;
    bool extrapolated = false;
    bool failed = false;
};

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// The median run, or the first that failed (a failed one when there is none).
Measured MedianOf(std::vector<Measured> runs)
{
    for (const auto &m : runs)
        if (m.failed)
            return m;
    if (runs.empty()) {
        Measured none;
        none.failed = true;
        return none;
    }
    std::sort(runs.begin(), runs.end(), [](const Measured &a, const Measured &b) { return a.ms < b.ms; });
    return runs[runs.size() / 2];
}

Measured Median(int repeats, const std::function<Measured()> &once)
{
    std::vector<Measured> runs;
    for (int i = 0; i < repeats; ++i) {
        runs.push_back(once());
        if (runs.back().failed)
            break;
    }
    return MedianOf(std::move(runs));
}

// Every column of every row, in name order (the sort key's index, as the
// master's reads of a whole type) or, with `tableOrder`, in the table's own.
Measured RawRead(const std::string &file, bool tableOrder = false)
{
    Measured m;
    sqlite3 *db = nullptr;
    const auto t0 = Clock::now();
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        m.failed = true;
        sqlite3_close(db);
        return m;
    }
    sqlite3_stmt *st = nullptr;
    const char *sql = tableOrder ? "SELECT * FROM RT_SIGNAL;" : "SELECT * FROM RT_SIGNAL ORDER BY NAME_KEY;";
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
        m.failed = true;
        sqlite3_close(db);
        return m;
    }
    size_t bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const int columns = sqlite3_column_count(st);
        for (int c = 0; c < columns; ++c) {
            sqlite3_column_text(st, c);
            bytes += size_t(sqlite3_column_bytes(st, c));
        }
        ++m.rows;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    m.ms = Ms(t0, Clock::now());
    if (bytes == 0)
        m.failed = true;
    return m;
}

std::string EnumBody(bool detail)
{
    return std::string("<request version=\"1\"><record><item type=\"RT_SIGNAL\" detail=\"") +
           (detail ? "true" : "false") + "\"/></record></request>";
}

// One request as a client of the library waits for it: sent, the whole answer
// received and its body held as UTF-16 code units (what the library's
// transport gives the waiting request). The answer is received as the
// library's connection receives it: straight from the socket into a block
// kept from one answer to the next, with no copy on its way to the
// conversion. `waitedMs` gets that time; the answer is decoded for the
// bench's own checks after the clock has stopped.
qsvtest::Reply TimedRequest(qsvtest::MasterClient &client, std::uint32_t code, const std::string &body,
                            int timeoutMs, double &waitedMs)
{
    const auto t0 = Clock::now();
    std::optional<qsvtest::PacketRef> p = client.RequestInPlace(code, body, timeoutMs);
    std::u16string held;
    if (p) {
        wire::PacketView view;
        view.body = reinterpret_cast<const std::uint8_t *>(p->body);
        view.bodyBytes = std::uint32_t(p->bodyBytes);
        held = view.BodyText();
    }
    waitedMs = Ms(t0, Clock::now());
    if (p && held.size() != p->bodyBytes / 2)
        return {}; // never: keeps the copy from being optimised away
    return qsvtest::ReplyOf(p);
}

// The name of the last record of a reply (its "name" attribute follows
// "oid"), or empty: clients start the next page after it.
std::string LastName(const std::string &xml)
{
    const auto at = xml.rfind(" oid=\"");
    if (at == std::string::npos)
        return {};
    const auto a = xml.find(" name=\"", at);
    if (a == std::string::npos)
        return {};
    const auto b = xml.find('"', a + 7);
    return b == std::string::npos ? std::string() : xml.substr(a + 7, b - a - 7);
}

} // namespace

int main()
{
    const int signals = std::max(1, int(bench::EnvNumber("BENCH_SIGNALS", 100000)));
    const int repeats = std::max(5, int(bench::EnvNumber("BENCH_REPEATS", 5)));
    const int page = std::max(1, int(bench::EnvNumber("BENCH_PAGE", 1000)));
    const double pageSeconds = bench::EnvNumber("BENCH_PAGE_SECONDS", 60);
    const double requestSeconds = bench::EnvNumber("BENCH_REQUEST_SECONDS", 120);

    bench::MasterRuntime rt;
    std::string error;
    // The one-request answer of every signal is larger than the default
    // packet limit (64 MiB; the brief form of 100,000 signals is about
    // 80 MB): the limit is raised so that row measures the writer, not the
    // refusal.
    if (!rt.Prepare("<item oid=\"MAX_PACKET_BODY\" value=\"1073741824\"/>") || !rt.CreateDatabase(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    if (!bench::SeedSignals(rt.DbPath(), signals, error)) {
        std::fprintf(stderr, "seeding failed: %s\n", error.c_str());
        return 1;
    }
    const std::string dbFile = rt.DbPath().string();

    std::vector<std::pair<std::string, Measured>> rows;
    // Every raw read of the run, those between the master's rows included;
    // their median heads the rows once the master's rows are done.
    std::vector<Measured> rawRuns;
    std::vector<Measured> tableOrderRuns;
    for (int i = 0; i < repeats; ++i) {
        rawRuns.push_back(RawRead(dbFile));
        tableOrderRuns.push_back(RawRead(dbFile, true));
    }

    {
        qsv::CTVKResourceMgr mgr;
        if (mgr.Init(rt.dir.path(), dbFile.c_str()) != qsv::ResCode(qsv::kResOk) || !mgr.MainResDB()) {
            std::fprintf(stderr, "the resource manager did not bind the database plug-in\n");
            return 1;
        }
        for (int flags : {0, 1}) {
            rows.emplace_back(flags ? "resource manager EnumResource, detailed"
                                    : "resource manager EnumResource, brief",
                              Median(repeats, [&] {
                                  Measured m;
                                  TVK_RESOURCE_LIST out;
                                  const auto t0 = Clock::now();
                                  mgr.EnumResource(nullptr, RT_SIGNAL, out, flags);
                                  m.ms = Ms(t0, Clock::now());
                                  m.rows = out.size();
                                  return m;
                              }));
        }
        const std::string pluginPaging = "database plug-in paging, pages of " + std::to_string(page) + ", brief";
        auto byBatch = mgr.MainResDB()->Fn<PFN_DllEnumResourceByBatch>(qsv::kDllEnumResourceByBatch);
        if (byBatch) {
            rows.emplace_back(pluginPaging, Median(repeats, [&] {
                                  Measured m;
                                  std::wstring anchor;
                                  const auto t0 = Clock::now();
                                  while (true) {
                                      ResDBList out;
                                      byBatch(nullptr, nullptr, RT_SIGNAL, &anchor, false, page, false, &out);
                                      if (out.empty())
                                          break;
                                      m.rows += out.size();
                                      anchor = out.back()->name;
                                  }
                                  m.ms = Ms(t0, Clock::now());
                                  return m;
                              }));
        }
        mgr.Stop();
    }

    qsvtest::ServiceProcess master(rt.dir);
    if (!bench::StartAndWait(master)) {
        std::fprintf(stderr, "the master did not start:\n%s\n", master.Output().c_str());
        return 1;
    }
    qsvtest::MasterClient client;
    if (!client.Connect(rt.port) ||
        client.Login(qsvtest::kAdminName, qsvtest::kAdminPassword).status != qsvtest::Master(0)) {
        std::fprintf(stderr, "the login failed\n");
        return 1;
    }
    const std::string pagedName = "master 0x2010 pages of " + std::to_string(page) + ", brief";
    auto pagedOnce = [&] {
        Measured m;
        std::string begin;
        const auto t0 = Clock::now();
        while (true) {
            std::string item = "<item type=\"RT_SIGNAL\" detail=\"false\" count=\"" + std::to_string(page) + "\"" +
                               (begin.empty() ? std::string() : " begin=\"" + begin + "\"") + "/>";
            double waited = 0;
            qsvtest::Reply r = TimedRequest(client, 0x2010,
                                            "<request version=\"1\"><record>" + item + "</record></request>",
                                            int(requestSeconds * 1000), waited);
            m.ms += waited;
            if (r.status != qsvtest::Master(0)) {
                m.failed = true;
                break;
            }
            const size_t got = qsvtest::CountOf(r.xml, " oid=\"RT_SIGNAL.");
            m.rows += got;
            begin = LastName(r.xml);
            if (got == 0 || begin.empty())
                break;
            if (Ms(t0, Clock::now()) > pageSeconds * 1000) {
                m.extrapolated = true;
                break;
            }
        }
        if (m.extrapolated && m.rows)
            m.ms = m.ms * double(signals) / double(m.rows);
        return m;
    };
    // One answer holding every signal, bounded by BENCH_REQUEST_SECONDS: a
    // request that runs out of time ends the master rows (the master is
    // still busy with it).
    bool timedOut = false;
    auto enumOnce = [&](bool detail) {
        Measured m;
        qsvtest::Reply r = TimedRequest(client, 0x2004, EnumBody(detail), int(requestSeconds * 1000), m.ms);
        m.rows = qsvtest::CountOf(r.xml, " oid=\"RT_SIGNAL.");
        m.failed = r.status != qsvtest::Master(0);
        if (!r.received) {
            timedOut = true;
            std::fprintf(stderr, "0x2004 gave no answer within %.0f s\n", requestSeconds);
        }
        return m;
    };
    // The master's rows take turns with raw reads of the same file, so that
    // the floor the targets divide by is measured over the same seconds: the
    // speed of this machine's processors moves by more than the targets'
    // margin from one second to the next.
    // Each round's ratio divides by the raw read just before it (0 when
    // either failed).
    std::vector<Measured> paged, brief, detailed;
    std::vector<double> pagedX, briefX, detailedX;
    auto inTurn = [&](std::vector<Measured> &runs, std::vector<double> &ratios, const std::function<Measured()> &once) {
        rawRuns.push_back(RawRead(dbFile));
        const Measured raw = rawRuns.back();
        runs.push_back(once());
        const Measured &m = runs.back();
        ratios.push_back(!m.failed && !raw.failed && raw.ms > 0 ? m.ms / raw.ms : 0);
    };
    for (int i = 0; i < repeats && !timedOut; ++i) {
        inTurn(paged, pagedX, pagedOnce);
        inTurn(brief, briefX, [&] { return enumOnce(false); });
        if (timedOut)
            break;
        inTurn(detailed, detailedX, [&] { return enumOnce(true); });
    }
    rows.emplace_back(pagedName, MedianOf(paged));
    rows.emplace_back("master 0x2004 by type, brief", MedianOf(brief));
    rows.emplace_back("master 0x2004 by type, detailed", MedianOf(detailed));
    rows.insert(rows.begin(), {"raw SQLite, every column of every row, name order", MedianOf(std::move(rawRuns))});
    rows.insert(rows.begin() + 1, {"raw SQLite, the same in table order (no target)", MedianOf(std::move(tableOrderRuns))});
    bench::Stop(master);

    const double raw = rows.front().second.ms;
    std::printf("Enumeration of %d signals (median of %d), %s\n\n", signals, repeats, bench::LoadLine().c_str());
    std::printf("%-52s | %10s %9s %9s %12s\n", "path", "ms", "rows", "x raw", "rows/s");
    std::printf("%s\n", std::string(100, '-').c_str());
    bool failed = false;
    for (const auto &[what, m] : rows) {
        if (m.failed) {
            std::printf("%-52s | failed or timed out (BENCH_REQUEST_SECONDS %.0f)\n", what.c_str(), requestSeconds);
            failed = true;
            continue;
        }
        std::printf("%-52s | %10.1f%s %9zu %9.2f %12.0f\n", what.c_str(), m.ms, m.extrapolated ? "*" : " ", m.rows,
                    raw > 0 ? m.ms / raw : 0,
                    m.ms > 0 ? double(m.extrapolated ? size_t(signals) : m.rows) / m.ms * 1000 : 0);
    }
    std::printf("\n* extrapolated to every signal from the pages done within %.0f s.\n", pageSeconds);
    std::printf("rows: records in the answer (the database also holds the built-in signals of a first start).\n\n");
    // The master's answers against raw SQLite: the pages and one request, brief or detailed,
    // within 2 x. The master reads every row before the first byte can go (the header carries
    // the body's length), and the client then takes 80 MB in and copies them into UTF-16: the
    // bytes are received into a block kept across answers, as the client library's are, and
    // only the UTF-16 copy goes into new memory (about 30 ms of page faults of its own).
    const std::pair<const std::vector<double> *, double> held[] = {{&pagedX, 2}, {&briefX, 2}, {&detailedX, 2}};
    for (size_t k = 0; k < 3; ++k) {
        const auto &[what, m] = rows[rows.size() - 3 + k];
        const std::vector<double> &ratios = *held[k].first;
        const bench::Spread x = bench::SpreadOf(ratios);
        std::printf("  %s / raw per round: %s\n", what.c_str(), bench::SpreadText(x).c_str());
        bench::CheckAtMost(what + " / raw (median of " + std::to_string(ratios.size()) + " rounds)",
                           !m.failed ? x.median : 0, held[k].second);
    }
    return bench::Summary(failed ? 1 : 0);
}
