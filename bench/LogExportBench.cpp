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

namespace {

bool SeedUserLog(const fs::path &file, int rows)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open(file.c_str(), &db) == SQLITE_OK;
    auto exec = [&](const char *sql) { ok = ok && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; };
    exec("create table userLogTable(StartTime varchar,\tEndTime varchar,\tUserID varchar,\tUserIP varchar,\tAction "
         "varchar,\tstatus unsigned long long,\tdetail VarChar,\tRecIndex INTEGER PRIMARY KEY)");
    exec("begin");
    sqlite3_stmt *st = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "insert into userLogTable(StartTime, EndTime, UserID, UserIP, Action, status, "
                                      "detail) values(?1, ?1, 'RT_USER.admin', '127.0.0.1:1', ?2, ?3, ?4)",
                                  -1, &st, nullptr) == SQLITE_OK;
    for (int i = 0; ok && i < rows; ++i) {
        char t[40];
        std::snprintf(t, sizeof t, "2026-12-01 %02d:%02d:%02d.%03d", i / 3600 % 24, i / 60 % 60, i % 60, i % 1000);
        const bool failed = i % 10 == 0;
        sqlite3_bind_text(st, 1, t, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, failed ? "COMMAND_QUERY_WALL_STATUS" : "COMMAND_MOVE_WINDOW", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 3, failed ? "4100" : "0", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 4,
                          failed ? "<response version=\"1\"><status>4100</status><record><item type=\"RT_PROCESSOR\">"
                                   "<action>route</action><status>4100</status><oid>p</oid></item></record></response>"
                                 : "",
                          -1, SQLITE_STATIC);
        ok = sqlite3_step(st) == SQLITE_DONE && sqlite3_reset(st) == SQLITE_OK;
    }
    sqlite3_finalize(st);
    exec("commit");
    sqlite3_close(db);
    return ok;
}

struct QuietUi : logbrowser::IExportUi {
    std::wstring path;
    std::wstring AskSaveFile(const std::wstring &, const std::wstring &, const std::wstring &) override { return path; }
    int Message(const std::wstring &, unsigned) override { return logbrowser::kAnswerOk; }
    bool Progress(std::uint64_t, std::uint64_t) override { return true; }
};

// The floor: the same pages and cells, no detail fetches, no texts.
bool Floor(const std::string &path, int &rows)
{
    lxw_workbook *book = workbook_new(path.c_str());
    lxw_worksheet *sheet = workbook_add_worksheet(book, "User Log");
    lxw_format *cell = workbook_add_format(book);
    format_set_border(cell, LXW_BORDER_THIN);
    format_set_text_wrap(cell);
    QUERY_USERLOG_PARAM q;
    q.maxcount = 1000;
    rows = 0;
    for (;;) {
        q.beginrecord = rows;
        QUERYUSERLOGRESULT r;
        std::wstring end;
        if ((QueryUserlogSTL(q, &r, 3000, &end) & 0xFFFFFFFFu) != 0)
            return false;
        for (const auto &l : r.log) {
            ++rows;
            const lxw_row_t row = static_cast<lxw_row_t>(rows);
            worksheet_write_string(sheet, row, 0, std::to_string(rows - 1).c_str(), cell);
            worksheet_write_string(sheet, row, 1, pugi::as_utf8(l->starttime).c_str(), cell);
            worksheet_write_string(sheet, row, 2, pugi::as_utf8(l->endtime).c_str(), cell);
            worksheet_write_string(sheet, row, 3, pugi::as_utf8(l->user).c_str(), cell);
            worksheet_write_string(sheet, row, 4, pugi::as_utf8(l->where).c_str(), cell);
            worksheet_write_string(sheet, row, 5, pugi::as_utf8(l->action).c_str(), cell);
            worksheet_write_string(sheet, row, 6, std::to_string(l->status).c_str(), cell);
            worksheet_write_blank(sheet, row, 7, cell);
        }
        if (r.log.empty() || rows >= static_cast<int>(r.totalcount))
            break;
    }
    return workbook_close(book) == LXW_NO_ERROR;
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int records = static_cast<int>(bench::EnvNumber("BENCH_LOG_RECORDS", 20000));
    bench::MasterRuntime runtime;
    if (!runtime.Prepare() || !SeedUserLog(runtime.dir.path() / "userlog.sql", records)) {
        std::fprintf(stderr, "could not prepare the master's folder\n");
        return 1;
    }
    qsvtest::ServiceProcess master(runtime.dir, "logexport");
    if (!bench::StartAndWait(master)) {
        std::fprintf(stderr, "the master did not start:\n%s\n", master.Output().c_str());
        return 1;
    }
    MASTER_SYSTEM_INFO info;
    if ((DllInit() & 0xFFFFFFFFu) != 0 || (ConnectToTVK("127.0.0.1", runtime.port, 5000) & 0xFFFFFFFFu) != 0 ||
        (QSV_Login(L"admin", L"482957", L"bench", info) & 0xFFFFFFFFu) != 0) {
        std::fprintf(stderr, "the client could not log in\n");
        return 1;
    }
    const fs::path out = runtime.dir.path() / "out";
    fs::create_directories(out);

    int floorRows = 0;
    const auto floorStart = Clock::now();
    const bool floorOk = Floor((out / "floor.xlsx").string(), floorRows);
    const double floorFirst = Seconds(floorStart);

    QuietUi ui;
    ui.path = (out / "export.xlsx").wstring();
    logbrowser::ExportOptions options;
    // BENCH_LOG_IN_FLIGHT: detail requests waiting at once (1: one after another).
    options.detailsInFlight = static_cast<unsigned>(bench::EnvNumber("BENCH_LOG_IN_FLIGHT", options.detailsInFlight));
    logbrowser::ExportOutcome outcome = logbrowser::ExportOutcome::Failed;
    const auto exportStart = Clock::now();
    logbrowser::ExportUserLogs(L"<request version=\"1\"><record/></request>", ui, options, &outcome);
    const double exportSeconds = Seconds(exportStart);

    // The same export without the detail column: the detail requests' share.
    QuietUi bare;
    bare.path = (out / "bare.xlsx").wstring();
    options.details = false;
    logbrowser::ExportOutcome bareOutcome = logbrowser::ExportOutcome::Failed;
    const auto bareStart = Clock::now();
    logbrowser::ExportUserLogs(L"<request version=\"1\"><record/></request>", bare, options, &bareOutcome);
    const double bareSeconds = Seconds(bareStart);
    const double detailSeconds = exportSeconds - bareSeconds;
    // The floor again, warm as the exports ran: the better of the two counts.
    int againRows = 0;
    const auto againStart = Clock::now();
    Floor((out / "floor2.xlsx").string(), againRows);
    const double floorSeconds = std::min(floorFirst, Seconds(againStart));

    std::printf("log export of %d user-log records (%s)\n", records, bench::LoadLine().c_str());
    std::printf("  floor (pages + cells, libxlsxwriter): %8.3f s  %s, %d rows\n", floorSeconds,
                floorOk ? "ok" : "FAILED", floorRows);
    std::printf("  export (pages, details, workbook):    %8.3f s  %s\n", exportSeconds,
                outcome == logbrowser::ExportOutcome::Exported ? "ok" : "FAILED");
    std::printf("  export without the detail column:     %8.3f s  %s\n", bareSeconds,
                bareOutcome == logbrowser::ExportOutcome::Exported ? "ok" : "FAILED");
    std::printf("  of which the detail column:           %8.3f s (one request per record, %u at once)\n",
                detailSeconds, options.detailsInFlight);
    const double ratio = floorSeconds > 0 ? exportSeconds / floorSeconds : 0;
    std::printf("  ratio export / floor: %.2f (target at most 3)\n", ratio);
    QSV_Logout(nullptr);
    DllUninit();
    bench::Stop(master);
    return floorOk && outcome == logbrowser::ExportOutcome::Exported ? 0 : 1;
}
