// plexa_bench_logexport: the log browser's user-log export of 20,000 records
// (BENCH_LOG_RECORDS) to a workbook against the real master - fetched in
// pages of 1,000, each record's detail fetched and rendered, the workbook
// written - against its floor in the same run: the same pages fetched with
// the client library's QueryUserlogSTL and the same cells written with
// libxlsxwriter directly, without detail fetches. The export runs without
// its dialogs (a stand-in answers the save dialog). Prints both times, the
// ratio and the detail column's share (the same export without it);
// BENCH_LOG_IN_FLIGHT sets how many detail requests wait at once.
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

    int floorRows = 0;
    const auto floorStart = Clock::now();
    const bool floorOk = Floor((out / "floor.xlsx").string(), floorRows);
    const double floorFirst = Seconds(floorStart);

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

    // The export without the detail column first, then the floor again warm
    // (the better of the two counts), the full export last. The store is
    // read once more after it: the detail column's name look-ups must have
    // written nothing into it (a refused look-up is a logged failure, and an
    // insert into a store this large trims it to its newest rows).
    const Run bare = exportInto("bare.xlsx", false);
    int againRows = 0;
    const auto againStart = Clock::now();
    const bool againOk = Floor((out / "floor2.xlsx").string(), againRows) && againRows == floorRows;
    const double floorSeconds = againOk ? std::min(floorFirst, Seconds(againStart)) : floorFirst;
    const Run full = exportInto("export.xlsx", true);
    int afterRows = 0;
    const bool kept = Floor((out / "after.xlsx").string(), afterRows) && afterRows == floorRows;
    const double exportSeconds = full.seconds, bareSeconds = bare.seconds;
    const double detailSeconds = exportSeconds - bareSeconds;

    std::printf("log export of %d user-log records (%s)\n", records, bench::LoadLine().c_str());
    std::printf("  floor (pages + cells, libxlsxwriter): %8.3f s  %s, %d rows\n", floorSeconds,
                floorOk ? "ok" : "FAILED", floorRows);
    std::printf("  export (pages, details, workbook):    %8.3f s  %s, %llu rows\n", exportSeconds,
                full.ok ? "ok" : "FAILED", static_cast<unsigned long long>(full.rows));
    std::printf("  export without the detail column:     %8.3f s  %s, %llu rows\n", bareSeconds,
                bare.ok ? "ok" : "FAILED", static_cast<unsigned long long>(bare.rows));
    std::printf("  of which the detail column:           %8.3f s (one request per record, %u at once)\n",
                detailSeconds, options.detailsInFlight);
    std::printf("  the store after the export:           %d rows  %s\n", afterRows,
                kept ? "kept" : "CHANGED");
    const double ratio = floorSeconds > 0 ? exportSeconds / floorSeconds : 0;
    bench::CheckAtMost("ratio export / floor", ratio, 3);
    QSV_Logout(nullptr);
    DllUninit();
    bench::Stop(*master);
    return bench::Summary(floorOk && full.ok && bare.ok && kept ? 0 : 1);
}
