// plexa_bench_logexport: the log browser's user-log export of 20,000 records
// (BENCH_LOG_RECORDS) to a workbook against the real master - fetched in
// pages of 1,000, each record's detail fetched and rendered, the workbook
// written - against its floor in the same run: the same pages fetched with
// the client library's QueryUserlogSTL and the same cells written with
// libxlsxwriter directly, without detail fetches. The export runs without
// its dialogs (a stand-in answers the save dialog). The floor and the export
// run in BENCH_LOG_ROUNDS alternating rounds (default 5, at least 5); the
// rounds' ratios' median is held to the target, printed with its spread,
// beside both medians and the detail column's share (the same export
// without it); BENCH_LOG_IN_FLIGHT sets how many detail requests wait at once.
#include "BenchSupport.h"
#include "LogBenchSupport.h"

#include <QCL_LogBrowser/Exports.h>
#include <QCL_LogBrowser/LogTexts.h>
#include <QCL_LogBrowser/SpreadsheetExporter.h>

#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/Transport.h>

#include <pugixml.hpp>
#include <sqlite3.h>
#include <xlsxwriter.h>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using namespace logbench;

namespace {

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int records = static_cast<int>(bench::EnvNumber("BENCH_LOG_RECORDS", 20000));
    bench::MasterRuntime runtime;
    std::unique_ptr<qsvtest::ServiceProcess> master;
    if (!StartLoggedIn(runtime, master, records, "logexport"))
        return 1;
    const fs::path out = runtime.dir.path() / "out";
    fs::create_directories(out);

    const int rounds = std::max(5, static_cast<int>(bench::EnvNumber("BENCH_LOG_ROUNDS", 5)));

    logbrowser::ExportOptions options;
    // BENCH_LOG_IN_FLIGHT: detail requests waiting at once (1: one after another).
    options.detailsInFlight = static_cast<unsigned>(bench::EnvNumber("BENCH_LOG_IN_FLIGHT", options.detailsInFlight));

    // One export into `name`: its time, and whether it ended exported with
    // every row the floor wrote.
    struct Run {
        double seconds = 0;
        bool ok = false;
        std::uint64_t rows = 0;
    };
    int floorRows = 0;
    auto exportInto = [&](const char *name, bool details) {
        QuietUi ui;
        ui.path = (out / name).wstring();
        options.details = details;
        logbrowser::ExportOutcome outcome = logbrowser::ExportOutcome::Failed;
        const auto start = Clock::now();
        logbrowser::ExportUserLogs(L"<request version=\"1\"><record/></request>", ui, options, &outcome);
        return Run{Seconds(start),
                   outcome == logbrowser::ExportOutcome::Exported && ui.rows == std::uint64_t(floorRows), ui.rows};
    };
    // The floor once to warm the store and learn its rows, then the export
    // without the detail column once (the column's share), then the rounds:
    // the floor and the full export in turn. The store is read once more
    // after them: the detail column's name look-ups must have written
    // nothing into it (a refused look-up is a logged failure, and an insert
    // into a store this large trims it to its newest rows).
    const bool warmOk = Floor((out / "warm.xlsx").string(), floorRows);
    const Run bare = exportInto("bare.xlsx", false);
    std::vector<double> floors, exports, ratios;
    bool floorOk = warmOk, fullOk = true;
    std::uint64_t fullRows = 0;
    for (int i = 0; i < rounds && floorOk && fullOk; ++i) {
        int rows = 0;
        const auto floorStart = Clock::now();
        floorOk = Floor((out / "floor.xlsx").string(), rows) && rows == floorRows;
        floors.push_back(Seconds(floorStart));
        const Run full = exportInto("export.xlsx", true);
        fullOk = full.ok;
        fullRows = full.rows;
        exports.push_back(full.seconds);
        ratios.push_back(floors.back() > 0 ? full.seconds / floors.back() : 0);
    }
    int afterRows = 0;
    const bool kept = Floor((out / "after.xlsx").string(), afterRows) && afterRows == floorRows;
    const double floorSeconds = bench::Percentile(floors, 0.5), exportSeconds = bench::Percentile(exports, 0.5);
    const double bareSeconds = bare.seconds;
    const double detailSeconds = exportSeconds - bareSeconds;

    std::printf("log export of %d user-log records, %zu rounds (%s)\n", records, ratios.size(),
                bench::LoadLine().c_str());
    std::printf("  floor (pages + cells, libxlsxwriter):  %8.3f s median  %s, %d rows\n", floorSeconds,
                floorOk ? "ok" : "FAILED", floorRows);
    std::printf("  export (pages, details, workbook):     %8.3f s median  %s, %llu rows\n", exportSeconds,
                fullOk ? "ok" : "FAILED", static_cast<unsigned long long>(fullRows));
    std::printf("  export without the detail column:      %8.3f s once    %s, %llu rows\n", bareSeconds,
                bare.ok ? "ok" : "FAILED", static_cast<unsigned long long>(bare.rows));
    std::printf("  of which the detail column:            %8.3f s (one request per record, %u at once)\n",
                detailSeconds, options.detailsInFlight);
    std::printf("  the store after the export:            %d rows  %s\n", afterRows, kept ? "kept" : "CHANGED");
    const bench::Spread x = bench::SpreadOf(ratios);
    std::printf("  export / floor, per round: %s\n", bench::SpreadText(x).c_str());
    const bool measured = floorOk && fullOk && bare.ok && kept;
    bench::CheckAtMost("export / floor (median of " + std::to_string(ratios.size()) + " rounds)",
                       measured ? x.median : 0, 3);
    QSV_Logout(nullptr);
    DllUninit();
    bench::Stop(*master);
    return bench::Summary(measured ? 0 : 1);
}
