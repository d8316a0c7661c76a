// plexa_bench_warnlog: the log plug-in's user-log workbook of 20,000 entries
// (BENCH_LOG_RECORDS) against the real master - the paged fetch of 1,000 a
// page, each record's detail fetched (12 waiting at once) and rendered in
// column H, and the sheet's cells through the log browser's writer - against
// its floor in the same run: the same pages fetched with QueryUserlogSTL, the
// same details fetched with GetErrorXmlStringsSTL and written as the master
// sent them, and the cells written with libxlsxwriter directly. The export runs without its
// dialogs (a stand-in answers the save dialog). BENCH_ROUNDS rounds (default
// 5, at least 5) of the floor then the export; prints both medians and the
// median of the rounds' ratios with the lowest and highest round (target at
// most 1.5).
#include "BenchSupport.h"
#include "LogBenchSupport.h"

#include "export/LogSheets.h"

#include <QCL_PlexaProtocolHelper/Transport.h>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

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
    if (!StartLoggedIn(runtime, master, records, "warnlog"))
        return 1;
    const fs::path out = runtime.dir.path() / "out";
    fs::create_directories(out);
    const int rounds = std::max(5, static_cast<int>(bench::EnvNumber("BENCH_ROUNDS", 5)));
    std::vector<double> floors, exports, ratios;
    int floorRows = 0;
    std::uint64_t exportRows = 0;
    bool ok = true;
    for (int round = 0; round < rounds; ++round) {
        const auto f = Clock::now();
        ok = Floor((out / ("floor" + std::to_string(round) + ".xlsx")).string(), floorRows, true) && ok;
        floors.push_back(Seconds(f));
        QuietUi ui;
        ui.path = (out / ("sheet" + std::to_string(round) + ".xlsx")).wstring();
        warnlog::SheetQuery query;
        query.kind = warnlog::LogKind::UserLog;
        const auto e = Clock::now();
        ok = warnlog::ExportLogSheet(query, ui) == logbrowser::ExportOutcome::Exported && ok;
        exports.push_back(Seconds(e));
        ratios.push_back(exports.back() / floors.back());
        // Both sides handled every entry (a trimmed store would not).
        exportRows = ui.rows;
        ok = ok && exportRows == static_cast<std::uint64_t>(floorRows) && floorRows == records;
    }
    std::printf("log plug-in user-log workbook of %d entries (%s), median of %d rounds\n", records,
                bench::LoadLine().c_str(), rounds);
    std::printf("  floor (pages, details, cells):        %8.3f s, %d rows\n", bench::SpreadOf(floors).median,
                floorRows);
    std::printf("  plug-in export (pages, details, sheet): %6.3f s  %s, %llu rows\n", bench::SpreadOf(exports).median,
                ok ? "ok" : "FAILED", static_cast<unsigned long long>(exportRows));
    const bench::Spread x = bench::SpreadOf(ratios);
    std::printf("  export / floor per round: %s\n", bench::SpreadText(x).c_str());
    bench::CheckAtMost("ratio export / floor (median of " + std::to_string(ratios.size()) + " rounds)", x.median, 1.5);
    QSV_Logout(nullptr);
    DllUninit();
    bench::Stop(*master);
    return bench::Summary(ok ? 0 : 1);
}
