// What the log export benchmarks share: the master's user-log store seeded
// with rows, a stand-in of the export's dialogs, and the floor they are
// measured against (the same pages fetched with QueryUserlogSTL and the same
// cells written with libxlsxwriter directly; for the plug-in's export, whose
// rows carry a detail column, each record's detail fetched too).
#pragma once

#include "BenchSupport.h"

#include <QCL_LogBrowser/Exports.h>
#include <QCL_LogBrowser/SpreadsheetExporter.h>

#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/Transport.h>

#include <pugixml.hpp>
#include <sqlite3.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace logbench {

namespace fs = std::filesystem;

inline bool SeedUserLog(const fs::path &file, int rows)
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
    // The count of the last progress call: the entries the export handled.
    bool Progress(std::uint64_t done, std::uint64_t) override
    {
        rows = done;
        return true;
    }
    std::uint64_t rows = 0;
};

// The floor: the same pages and cells, no texts. With `details`, column H
// holds each record's detail as the master sent it, fetched a page at a time
// with the protocol library's call for many stamps, as many waiting at once
// as the user-log export sends (12); without, column H is blank.
inline bool Floor(const std::string &path, int &rows, bool details = false)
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
        std::vector<std::string> texts(r.log.size());
        if (details) {
            std::vector<std::wstring> keys;
            for (const auto &l : r.log)
                keys.push_back(l->endtime);
            GetErrorXmlStringsSTL(keys, 3000, 12, [&](std::size_t i, std::uint64_t result, std::wstring &detail) {
                if (i < texts.size() && (result & 0xFFFFFFFFu) == 0)
                    texts[i] = pugi::as_utf8(detail);
                return true;
            });
        }
        std::size_t at = 0;
        for (const auto &l : r.log) {
            const std::string &text = texts[at++];
            ++rows;
            const lxw_row_t row = static_cast<lxw_row_t>(rows);
            worksheet_write_string(sheet, row, 0, std::to_string(rows - 1).c_str(), cell);
            worksheet_write_string(sheet, row, 1, pugi::as_utf8(l->starttime).c_str(), cell);
            worksheet_write_string(sheet, row, 2, pugi::as_utf8(l->endtime).c_str(), cell);
            worksheet_write_string(sheet, row, 3, pugi::as_utf8(l->user).c_str(), cell);
            worksheet_write_string(sheet, row, 4, pugi::as_utf8(l->where).c_str(), cell);
            worksheet_write_string(sheet, row, 5, pugi::as_utf8(l->action).c_str(), cell);
            worksheet_write_string(sheet, row, 6, std::to_string(l->status).c_str(), cell);
            if (text.empty())
                worksheet_write_blank(sheet, row, 7, cell);
            else
                worksheet_write_string(sheet, row, 7, text.c_str(), cell);
        }
        if (r.log.empty() || rows >= static_cast<int>(r.totalcount))
            break;
    }
    return workbook_close(book) == LXW_NO_ERROR;
}

// The master in its folder with `records` user-log rows, started, and this
// program's client library logged in as the administrator; false (with a
// line on stderr) when any step failed.
inline bool StartLoggedIn(bench::MasterRuntime &runtime, std::unique_ptr<qsvtest::ServiceProcess> &master,
                          int records, const char *name)
{
    if (!runtime.Prepare() || !SeedUserLog(runtime.dir.path() / "userlog.sql", records)) {
        std::fprintf(stderr, "could not prepare the master's folder\n");
        return false;
    }
    master = std::make_unique<qsvtest::ServiceProcess>(runtime.dir, name);
    if (!bench::StartAndWait(*master)) {
        std::fprintf(stderr, "the master did not start:\n%s\n", master->Output().c_str());
        return false;
    }
    MASTER_SYSTEM_INFO info;
    if ((DllInit() & 0xFFFFFFFFu) != 0 || (ConnectToTVK("127.0.0.1", runtime.port, 5000) & 0xFFFFFFFFu) != 0 ||
        (QSV_Login(L"admin", L"482957", L"bench", info) & 0xFFFFFFFFu) != 0) {
        std::fprintf(stderr, "the client could not log in\n");
        return false;
    }
    return true;
}

} // namespace logbench
