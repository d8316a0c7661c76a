// The exports against the real master: user logs, events and warnings
// seeded into the master's log files before it starts, fetched in pages,
// written to files read back here; the save dialog, the messages and the
// progress answered by a stand-in of the client's dialogs.
#include "LangSupport.h"
#include "MasterFixture.h"
#include "XlsxReader.h"

#include <QCL_LogBrowser/Exports.h>
#include <QCL_LogBrowser/LogTexts.h>
#include <QCL_LogBrowser/ResultMakers.h>
#include <QCL_LogBrowser/SpreadsheetExporter.h>

#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_SoftwareUI/Format.h>

#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <set>
#include <vector>

using namespace logbrowser;
namespace fs = std::filesystem;

namespace {

struct LogRow {
    std::string start, end, user, ip, action;
    std::uint64_t status = 0;
    std::string detail;
};

struct EventRow {
    std::string time, device;
    int type = 0;
    unsigned slot = 0, code = 0, id = 0;
    std::string desc, data;
};

bool Exec(sqlite3 *db, const std::string &sql)
{
    char *error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    sqlite3_free(error);
    return rc == SQLITE_OK;
}

// The master's log files, as its stores create them, with rows in them.
bool SeedLogs(const fs::path &dir, const std::vector<LogRow> &logs, const std::vector<EventRow> &events,
              const std::vector<EventRow> &warnings)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open((dir / "userlog.sql").c_str(), &db) == SQLITE_OK &&
              Exec(db, "create table userLogTable(StartTime varchar,\tEndTime varchar,\tUserID varchar,\tUserIP "
                       "varchar,\tAction varchar,\tstatus unsigned long long,\tdetail VarChar,\tRecIndex INTEGER "
                       "PRIMARY KEY)") &&
              Exec(db, "begin");
    sqlite3_stmt *st = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "insert into userLogTable(StartTime, EndTime, UserID, UserIP, Action, status, "
                                      "detail) values(?1,?2,?3,?4,?5,?6,?7)",
                                  -1, &st, nullptr) == SQLITE_OK;
    for (const LogRow &r : logs) {
        if (!ok)
            break;
        const std::string status = std::to_string(r.status);
        int i = 1;
        for (const std::string *text : {&r.start, &r.end, &r.user, &r.ip, &r.action, &status, &r.detail})
            sqlite3_bind_text(st, i++, text->c_str(), -1, SQLITE_TRANSIENT);
        ok = sqlite3_step(st) == SQLITE_DONE && sqlite3_reset(st) == SQLITE_OK;
    }
    sqlite3_finalize(st);
    ok = ok && Exec(db, "commit");
    sqlite3_close(db);

    db = nullptr;
    ok = ok && sqlite3_open((dir / "event.sql").c_str(), &db) == SQLITE_OK &&
         Exec(db, "create table eventTable(MsgTime varchar not null,\tDeviceName varchar,\tDeviceType unsigned "
                  "char,\tSlot unsigned int,\tMsgCode unsigned int,\tMsgId unsigned int,\tExptType unsigned int,\t"
                  "MsgDescb varchar,\tExtContent varchar,\tRecIndex INTEGER PRIMARY KEY)");
    for (const EventRow &e : events)
        ok = ok && Exec(db, "insert into eventTable(MsgTime, DeviceName, DeviceType, Slot, MsgCode, MsgId, ExptType, "
                            "MsgDescb, ExtContent) values('" + e.time + "','" + e.device + "'," +
                                std::to_string(e.type) + "," + std::to_string(e.slot) + "," + std::to_string(e.code) +
                                "," + std::to_string(e.id) + ",0,'" + e.desc + "','" + e.data + "')");
    sqlite3_close(db);

    db = nullptr;
    ok = ok && sqlite3_open((dir / "warn.sql").c_str(), &db) == SQLITE_OK &&
         Exec(db, "create table warnTable(MsgTime varchar not null,\tDeviceType unsigned char,\tDeviceName varchar,\t"
                  "WarnLevel unsigned int,\tWarnCode unsigned int,\tMsgDesc varchar,\tRecIndex INTEGER PRIMARY KEY)");
    for (const EventRow &w : warnings)
        ok = ok && Exec(db, "insert into warnTable(MsgTime, DeviceType, DeviceName, WarnLevel, WarnCode, MsgDesc) "
                            "values('" + w.time + "'," + std::to_string(w.type) + ",'" + w.device + "'," +
                                std::to_string(w.slot) + "," + std::to_string(w.code) + ",'" + w.desc + "')");
    sqlite3_close(db);
    return ok;
}

// The client's dialogs, answered by the test.
struct StubUi : IExportUi {
    std::wstring AskSaveFile(const std::wstring &title, const std::wstring &filter,
                             const std::wstring &extension) override
    {
        titles.push_back(title);
        filters.push_back(filter);
        extensions.push_back(extension);
        return path;
    }
    int Message(const std::wstring &text, unsigned type) override
    {
        messages.push_back(text);
        types.push_back(type);
        return answer;
    }
    bool Progress(std::uint64_t done, std::uint64_t total) override
    {
        if (onProgress)
            onProgress(done);
        ++progressCalls;
        lastDone = done;
        lastTotal = total;
        return done < cancelAt;
    }
    void BeginWait() override { ++waits; }
    void EndWait() override { --waits; }

    std::wstring path;
    int answer = kAnswerOk;
    std::uint64_t cancelAt = ~0ull;
    std::vector<std::wstring> titles, filters, extensions, messages;
    std::vector<unsigned> types; // the message boxes' types, beside their texts
    int progressCalls = 0, waits = 0;
    std::uint64_t lastDone = 0, lastTotal = 0;
    std::function<void(std::uint64_t)> onProgress; // called on the export's thread
};

std::wstring P(const wchar_t *key) { return getLangDesc(logtest::kProgram, key); }
std::string U8(const std::wstring &w) { return pugi::as_utf8(w); }

constexpr const char *kDetail =
    "<response version=\"1\"><status>4102</status><record><item type=\"RT_PROCESSOR\"><action>route</action>"
    "<status>4102</status><oid>RT_PROCESSOR.none</oid></item></record></response>";

class ExportsE2E : public e2e::MasterSession {
protected:
    void SetUp() override
    {
        // A folder of this run's own: copies of these tests in other runs on
        // the same machine must not write or delete each other's files.
        dir = temp.path();
        ASSERT_NE(dir, fs::temp_directory_path());
        ASSERT_TRUE(SeedLogs(master.dir.path(), Logs(), Events(), Warnings()));
        e2e::MasterSession::SetUp();
        ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());
        logtest::LoadTexts("en");
        options.module = logtest::kProgram;
        // The exports' own per-query bounds (3 s a page, 5 s a detail) are
        // the product's; a page of a thousand rows with their details on two
        // loaded cores took longer, and the export then failed on a time-out
        // no test here is about.
        options.queryTimeoutMs = 60000;
        options.detailTimeoutMs = 60000;
    }
    void TearDown() override
    {
        e2e::MasterSession::TearDown();
        fs::remove_all(dir);
    }
    virtual std::vector<LogRow> Logs() const
    {
        return {
            {"2026-12-01 08:00:00.250", "2026-12-01 08:00:01.500", "RT_USER.admin", "127.0.0.1:5000",
             "COMMAND_CREATE_WINDOW", 0, ""},
            {"2026-12-01 08:01:00", "2026-12-01 08:01:02.125", "RT_USER.admin", "127.0.0.1:5001",
             "COMMAND_QUERY_WALL_STATUS", 0x10001'00001006ull, kDetail},
            {"2026-12-01 08:02:00", "2026-12-01 08:02:03", "RT_USER.ghost", "10.0.0.9:1", "command_user_login", 1, ""},
            {"2026-12-01 08:03:00", "2026-12-01 08:03:04", "RT_USER.admin", "127.0.0.1:5002", "", 0, ""},
        };
    }
    virtual std::vector<EventRow> Events() const
    {
        return {{"2026-12-01 09:00:00", "proc-a", 0x1006, 3, 7, 41, "fan stopped", "x=1"},
                {"2026-12-01 09:05:00", "matrix-b", 0x1001, 0, 8, 42, "", ""}};
    }
    virtual std::vector<EventRow> Warnings() const
    {
        return {{"2026-12-01 10:00:00", "proc-a", 0x1006, 2, 0x55, 0, "hot", ""}};
    }
    std::wstring Path(const char *name) const { return (dir / name).wstring(); }
    std::vector<fs::path> Files() const
    {
        std::vector<fs::path> out;
        for (const auto &e : fs::directory_iterator(dir))
            out.push_back(e.path().filename());
        return out;
    }
    static std::wstring Range(const char *end = "2026-12-02 00:00:00")
    {
        return L"<request version=\"1\"><record><starttime>2026-11-30 00:00:00</starttime><endtime>" +
               pugi::as_wide(end) + L"</endtime></record></request>";
    }

    qsvtest::TempDir temp;
    fs::path dir;
    StubUi ui;
    ExportOptions options;
};

TEST_F(ExportsE2E, UserLogsWithoutRecordsWriteTheHeaderRow)
{
    ui.path = Path("empty.txt");
    ExportOutcome outcome = ExportOutcome::Failed;
    const std::wstring answer =
        ExportUserLogs(L"<request><record><user>RT_USER.nobody</user></record></request>", ui, options, &outcome);
    EXPECT_EQ(answer, L"<result version=\"1\"><status>0</status></result>");
    EXPECT_EQ(outcome, ExportOutcome::Exported);
    ASSERT_EQ(ui.messages, std::vector<std::wstring>{P(L"IDS_EXPORTLOGRECORD_SUCCESS")});
    EXPECT_EQ(ui.types, std::vector<unsigned>{kMsgOkInformation}) << "a success is information, not an error";
    EXPECT_EQ(ui.titles, std::vector<std::wstring>{P(L"IDS_EXPORT_LOGRECORD")});
    EXPECT_EQ(ui.filters, std::vector<std::wstring>{P(L"IDS_SAVE_FILTER")});
    EXPECT_EQ(ui.waits, 0);
    const xlsxtest::Sheet sheet = xlsxtest::ReadFirstSheet((dir / "empty.xlsx").string());
    ASSERT_TRUE(sheet.ok);
    EXPECT_EQ(sheet.name, "User Log");
    EXPECT_EQ(sheet.rows(), 1);
    const wchar_t *titles[] = {L"IDS_STR_INDEX", L"IDS_STR_LOGRECORD_BEGINTIME", L"IDS_STR_LOGRECORD_ENDTIME",
                               L"IDS_STR_LOGRECORD_USERNAME", L"IDS_STR_LOGRECORD_USERIP", L"IDS_STR_LOGRECORD_ACTION",
                               L"IDS_STR_LOGRECORD_ACTION_RESULT", L"IDS_STR_LOGRECORD_DETAIL"};
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(sheet.cells.at({0, c}).text, U8(P(titles[c])));
    // The detail's heading is in the chosen language like the others.
    EXPECT_EQ(sheet.cells.at({0, 7}).text, "Details");
    const double widths[] = {5, 20, 20, 20, 30, 50, 50, 100};
    for (int c = 0; c < 8; ++c) {
        EXPECT_NEAR(sheet.widths.at(c), widths[c] + 0.71, 0.01) << c;
        const xlsxtest::CellInfo &cell = sheet.cells.at({0, c});
        EXPECT_TRUE(cell.left && cell.top && cell.right && cell.bottom && cell.wrap) << c;
    }
}

TEST_F(ExportsE2E, UserLogRowsInTheOrderReceived)
{
    ui.path = Path("log");
    ASSERT_EQ(ExportUserLogs(Range(), ui, options), ExportAnswer(0));
    const xlsxtest::Sheet sheet = xlsxtest::ReadFirstSheet((dir / "log.xlsx").string());
    ASSERT_TRUE(sheet.ok);
    ASSERT_EQ(sheet.rows(), 5);
    auto cell = [&sheet](int row, int column) { return sheet.cells.at({row, column}).text; };
    // Newest first, as the master answers; running numbers from 0.
    for (int r = 1; r <= 4; ++r)
        EXPECT_EQ(cell(r, 0), std::to_string(r - 1));
    const std::regex local("\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}");
    for (int r = 1; r <= 4; ++r) {
        EXPECT_TRUE(std::regex_match(cell(r, 1), local)) << cell(r, 1);
        EXPECT_TRUE(std::regex_match(cell(r, 2), local)) << cell(r, 2);
    }
    EXPECT_EQ(cell(4, 1), U8(LocalTimeText(L"2026-12-01 08:00:00"))); // the fraction dropped
    EXPECT_EQ(cell(3, 2), U8(LocalTimeText(L"2026-12-01 08:01:02")));
    EXPECT_EQ(cell(4, 3), "admin"); // the user's name from the local store
    EXPECT_EQ(cell(2, 3), "");      // a user the store does not know
    EXPECT_EQ(cell(3, 4), "127.0.0.1:5001");
    EXPECT_EQ(cell(4, 5), U8(P(L"COMMAND_CREATE_WINDOW")));
    EXPECT_EQ(cell(3, 5), "");                              // not among the named actions
    EXPECT_EQ(cell(2, 5), U8(P(L"COMMAND_USER_LOGIN")));    // any case
    EXPECT_EQ(cell(1, 5), "");                              // no action
    EXPECT_EQ(cell(4, 6), "");                              // status 0
    EXPECT_EQ(cell(3, 6), U8(P(L"ERR_32CODE_ERROR")));      // 0x1006
    EXPECT_EQ(cell(2, 6), U8(P(L"ERR_32CODE_SUCCESS_ERROR"))); // 1
    // The detail tree of the failed device command.
    const std::wstring status = CErrorXMLMaker::GetStatusText(4102);
    const std::wstring line = ui::FormatLangText(getLangDesc(L"DULUI", L"IDS_STR_DEVICEOPERSTATUS"),
                                                 {DeviceType2LocalStr(0x1006), std::wstring(L"route"), status});
    EXPECT_EQ(cell(3, 7), U8(getLangDesc(L"DULUI", L"IDS_STR_DEVICEOPERATION") + L"\r\n┗━" + line + L"\r\n"));
    for (int r = 0; r <= 4; ++r)
        for (int c = 0; c < 8; ++c) {
            const xlsxtest::CellInfo &info = sheet.cells.at({r, c});
            EXPECT_TRUE(info.left && info.top && info.right && info.bottom && info.wrap) << r << "," << c;
        }
    EXPECT_EQ(ui.lastDone, 4u);
    EXPECT_EQ(ui.lastTotal, 4u);
}

TEST_F(ExportsE2E, EventAndWarningFiles)
{
    struct Case {
        const char *name;
        std::wstring (*exportFn)(const std::wstring &, IExportUi &, const ExportOptions &, ExportOutcome *);
        const wchar_t *title, *success;
        std::vector<std::vector<std::wstring>> rows;
    };
    const Case cases[] = {
        {"events.txt", ExportEvents, L"IDS_EXPORT_EVENTRECORD", L"IDS_EXPORTEVENTRECORD_SUCCESS",
         {{L"1", GetResourceTypeText(0x1001, logtest::kProgram), L"matrix-b", LocalTimeText(L"2026-12-01 09:05:00"),
           L"42", L"0", L"", L""},
          {L"2", GetResourceTypeText(0x1006, logtest::kProgram), L"proc-a", LocalTimeText(L"2026-12-01 09:00:00"),
           L"41", L"3", L"fan stopped", L"x=1"}}},
        {"warnings.txt", ExportWarnings, L"IDS_EXPORT_WARNRECORD", L"IDS_EXPORTWARNINFO_SUCCESS",
         {{L"1", GetResourceTypeText(0x1006, logtest::kProgram), L"proc-a", LocalTimeText(L"2026-12-01 10:00:00"),
           L"85", L"", L"hot", L"2"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StubUi stub;
        stub.path = Path(c.name);
        ASSERT_EQ(c.exportFn(Range(), stub, options, nullptr), ExportAnswer(0));
        EXPECT_EQ(stub.titles, std::vector<std::wstring>{P(c.title)});
        EXPECT_EQ(stub.extensions, std::vector<std::wstring>{L".txt"});
        EXPECT_EQ(stub.messages, std::vector<std::wstring>{P(c.success)});
        std::ifstream in(dir / c.name, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GE(bytes.size(), 2u);
        EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
        std::u16string text((bytes.size() - 2) / 2, u'\0');
        std::memcpy(text.data(), bytes.data() + 2, text.size() * 2);
        const std::wstring wide(text.begin(), text.end()); // all texts here are in the basic plane
        std::vector<std::wstring> lines;
        for (size_t at = 0; at < wide.size();) {
            const size_t end = wide.find(L"\r\n", at);
            ASSERT_NE(end, std::wstring::npos) << "every line ends in CR LF";
            lines.push_back(wide.substr(at, end - at));
            at = end + 2;
        }
        ASSERT_EQ(lines.size(), c.rows.size() + 1);
        EXPECT_EQ(lines[0].rfind(P(L"IDS_STR_INDEX"), 0), 0u);
        EXPECT_NE(lines[0].find(P(L"IDS_STR_EXTRADATA")), std::wstring::npos);
        const size_t widths[8] = {8, 10, 25, 25, 8, 8, 50, 50};
        for (size_t r = 0; r < c.rows.size(); ++r) {
            const std::wstring &line = lines[r + 1];
            ASSERT_EQ(line[0], L'\n') << "a record line starts with a line feed";
            std::wstring expected = L"\n";
            for (int f = 0; f < 8; ++f) {
                std::wstring field = c.rows[r][f];
                if (field.size() < widths[f])
                    field.append(widths[f] - field.size(), L' ');
                expected += field + L"\t";
            }
            EXPECT_EQ(line, expected);
        }
    }
}

TEST_F(ExportsE2E, CancelAndFailures)
{
    // Cancel in the save dialog: status 0, no message, no file.
    ui.path.clear();
    EXPECT_EQ(ExportUserLogs(Range(), ui, options), ExportAnswer(0));
    EXPECT_EQ(ExportEvents(Range(), ui, options), ExportAnswer(0));
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(Files().empty());

    // A file that cannot be created: the failure text, status 1.
    ui.path = (dir / "missing-folder" / "events.txt").wstring();
    EXPECT_EQ(ExportEvents(Range(), ui, options), ExportAnswer(1));
    EXPECT_EQ(ExportUserLogs(Range(), ui, options), ExportAnswer(1));
    ASSERT_EQ(ui.messages.size(), 3u);
    EXPECT_EQ(ui.messages[0], P(L"IDS_EXPORTEVENTRECORD_FAILED"));
    EXPECT_EQ(ui.messages[2], P(L"IDS_EXPORTLOGRECORD_FAILED")); // after the writer's own message
    EXPECT_EQ(ui.types[2], kMsgOk) << "a failure keeps the error icon";

    // A page text that is not XML sends no query and fails.
    ui.messages.clear();
    ui.path = Path("bad.txt");
    EXPECT_EQ(ExportWarnings(L"<request><record>", ui, options), ExportAnswer(1));
    EXPECT_EQ(ui.messages, std::vector<std::wstring>{P(L"IDS_EXPORTWARNINFO_FAILED")});
    EXPECT_TRUE(ui.titles.size() == 4u) << "no save dialog for a page text that does not read";

    // An existing workbook: the replace question; Cancel keeps it.
    std::ofstream(dir / "keep.xlsx") << "old";
    ui.messages.clear();
    ui.path = Path("keep.xlsx");
    ui.answer = kAnswerCancel;
    EXPECT_EQ(ExportUserLogs(Range(), ui, options), ExportAnswer(1));
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[0], P(L"IDS_STR_FILE_REPLACE"));
    EXPECT_EQ(fs::file_size(dir / "keep.xlsx"), 3u);
    ui.answer = kAnswerOk;

    // A query the master refuses: the failure text, status 1, no file.
    master.Kill();
    ui.messages.clear();
    for (auto exportFn : {ExportUserLogs, ExportEvents, ExportWarnings}) {
        ui.path = Path("after-stop.txt");
        EXPECT_EQ(exportFn(Range(), ui, options, nullptr), ExportAnswer(1));
    }
    EXPECT_EQ(ui.messages, (std::vector<std::wstring>{P(L"IDS_EXPORTLOGRECORD_FAILED"),
                                                      P(L"IDS_EXPORTEVENTRECORD_FAILED"),
                                                      P(L"IDS_EXPORTWARNINFO_FAILED")}));
    EXPECT_EQ(Files(), std::vector<fs::path>{"keep.xlsx"});
    EXPECT_EQ(ui.waits, 0);
}

class ManyRecords : public ExportsE2E {
protected:
    std::vector<LogRow> Logs() const override
    {
        std::vector<LogRow> rows;
        for (int i = 0; i < 5000; ++i) {
            char start[32];
            std::snprintf(start, sizeof start, "2026-12-01 %02d:%02d:%02d", i / 3600, i / 60 % 60, i % 60);
            rows.push_back({start, start, "RT_USER.admin", "127.0.0.1:1", "COMMAND_MOVE_WINDOW", 0, ""});
        }
        return rows;
    }
};

TEST_F(ManyRecords, FetchedInPagesAndCancelLeavesNoFile)
{
    options.details = false;
    ui.path = Path("all");
    // The page's own total (of the page it shows) must not end the paging.
    const std::wstring withTotal = L"<request version=\"1\"><record><starttime>2026-11-30 00:00:00</starttime>"
                                   L"<endtime>2026-12-02 00:00:00</endtime><totalcount>20</totalcount>"
                                   L"<maxcount>20</maxcount></record></request>";
    ASSERT_EQ(ExportUserLogs(withTotal, ui, options), ExportAnswer(0));
    const xlsxtest::Sheet sheet = xlsxtest::ReadFirstSheet((dir / "all.xlsx").string());
    ASSERT_EQ(sheet.rows(), 5001);
    EXPECT_EQ(sheet.cells.at({5000, 0}).text, "4999");
    EXPECT_EQ(sheet.cells.at({1, 1}).text, pugi::as_utf8(LocalTimeText(L"2026-12-01 01:23:19"))); // newest first
    EXPECT_EQ(ui.lastDone, 5000u);
    EXPECT_EQ(ui.lastTotal, 5000u);
    EXPECT_GE(ui.progressCalls, 5000);

    // Cancel while the records come: no file, no half file, no message.
    fs::remove(dir / "all.xlsx");
    StubUi cancel;
    cancel.path = Path("all");
    cancel.cancelAt = 2500;
    ExportOutcome outcome = ExportOutcome::Exported;
    EXPECT_EQ(ExportUserLogs(Range(), cancel, options, &outcome), ExportAnswer(0));
    EXPECT_EQ(outcome, ExportOutcome::Cancelled);
    EXPECT_EQ(cancel.lastDone, 2500u);
    EXPECT_EQ(cancel.lastTotal, 5000u);
    EXPECT_TRUE(cancel.messages.empty());
    EXPECT_TRUE(Files().empty());
    EXPECT_EQ(cancel.waits, 0);
}


// Records whose details differ row by row, of every result kind, some with no
// detail stored: the detail column fetched several at a time must come out
// exactly as fetched one after another.
class ManyDetails : public ExportsE2E {
protected:
    static constexpr int kRows = 600;
    std::vector<LogRow> Logs() const override
    {
        static const char *kActions[] = {"COMMAND_QUERY_WALL_STATUS", "COMMAND_MOVE_RESOURCE", "COMMAND_APPLY_MODE2",
                                         "COMMAND_MOVE_WINDOW", "COMMAND_CREATE_WINDOW"};
        std::vector<LogRow> rows;
        for (int i = 0; i < kRows; ++i) {
            char start[32], end[40];
            std::snprintf(start, sizeof start, "2026-12-01 %02d:%02d:%02d", i / 3600, i / 60 % 60, i % 60);
            std::snprintf(end, sizeof end, "%s.%03d", start, i % 1000);
            const std::string n = std::to_string(i);
            std::string detail;
            if (i % 3 != 2)
                detail = "<response version=\"1\"><status>4102</status><record><item type=\"RT_PROCESSOR\"><action>"
                         "route" + n + "</action><status>" + std::to_string(4100 + i % 7) +
                         "</status><oid>RT_PROCESSOR.p" + n + "</oid></item></record></response>";
            rows.push_back({start, end, "RT_USER.admin", "127.0.0.1:" + n, kActions[i % 5], i % 2 ? 0x1006u : 0u,
                            detail});
        }
        return rows;
    }
    // The sheet's own members: the zip's document properties carry the time
    // of writing, so the whole files differ between any two exports.
    static std::string Content(const fs::path &book)
    {
        bool sheet = false, strings = false;
        const std::string text = xlsxtest::ZipMember(book.string(), "xl/worksheets/sheet1.xml", &sheet) + "\n--\n" +
                                 xlsxtest::ZipMember(book.string(), "xl/sharedStrings.xml", &strings);
        return sheet && strings ? text : std::string();
    }
};

TEST_F(ManyDetails, DetailsFetchedSeveralAtOnceWriteTheSameWorkbook)
{
    options.pageSize = 100; // several pages, so the queue runs across page ends
    options.detailsInFlight = 1;
    ui.path = Path("serial");
    ASSERT_EQ(ExportUserLogs(Range(), ui, options), ExportAnswer(0));
    options.detailsInFlight = 12;
    ui.path = Path("inflight");
    ASSERT_EQ(ExportUserLogs(Range(), ui, options), ExportAnswer(0));

    const std::string serial = Content(dir / "serial.xlsx");
    ASSERT_FALSE(serial.empty());
    EXPECT_TRUE(serial == Content(dir / "inflight.xlsx"));

    // The detail column holds each row's own tree (newest first: row 1 is
    // record 599, which has a detail; record 598 has none stored).
    const xlsxtest::Sheet sheet = xlsxtest::ReadFirstSheet((dir / "inflight.xlsx").string());
    ASSERT_EQ(sheet.rows(), kRows + 1);
    int withTree = 0;
    for (int r = 1; r <= kRows; ++r) {
        const int record = kRows - r;
        const std::string &detail = sheet.cells.at({r, 7}).text;
        const bool stored = record % 3 != 2;
        if (stored && record % 5 == 0) { // the device kind shows the action of its own record
            EXPECT_NE(detail.find("route" + std::to_string(record)), std::string::npos) << r << ": " << detail;
            ++withTree;
        }
    }
    EXPECT_GT(withTree, 50);
}

// The library's windowed detail requests against the same stamps asked one
// by one: the same result and document for each, in the stamps' order,
// whatever the window; stamps the store has no row for among them.
TEST_F(ManyDetails, DetailsAskedInAWindowAnswerAsAskedOneByOne)
{
    std::vector<std::wstring> stamps;
    for (int i = 0; i < 40; ++i) {
        char end[40];
        std::snprintf(end, sizeof end, "2026-12-01 00:00:%02d.%03d", i, i);
        stamps.push_back(pugi::as_wide(end));
        if (i % 9 == 4)
            stamps.push_back(L"1999-01-01 00:00:00.000"); // no such record
    }
    std::vector<std::uint64_t> results;
    std::vector<std::wstring> details;
    for (const std::wstring &stamp : stamps) {
        std::wstring detail;
        results.push_back(GetErrorXmlStringSTL(stamp, detail, 5000));
        details.push_back(detail);
    }
    ASSERT_NE(std::count(details.begin(), details.end(), std::wstring()), std::ptrdiff_t(details.size()));
    for (unsigned inFlight : {0u, 1u, 5u, 12u, 100u}) {
        std::vector<std::size_t> order;
        GetErrorXmlStringsSTL(stamps, 5000, inFlight, [&](std::size_t i, std::uint64_t result, std::wstring &detail) {
            order.push_back(i);
            EXPECT_EQ(result, results.at(i)) << inFlight << " at once, stamp " << i;
            EXPECT_TRUE(detail == details.at(i)) << inFlight << " at once, stamp " << i;
            return true;
        });
        ASSERT_EQ(order.size(), stamps.size()) << inFlight;
        EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << inFlight;
    }
}

// Told to stop, the run hears no more and leaves nothing waiting that a
// later request could be answered with.
TEST_F(ManyDetails, DetailsAskedInAWindowStopWhenTold)
{
    std::vector<std::wstring> stamps(30, L"2026-12-01 00:00:00.000");
    std::wstring expected;
    ASSERT_EQ(GetErrorXmlStringSTL(stamps[0], expected, 5000) & 0xFFFFFFFFu, 0u);
    ASSERT_FALSE(expected.empty());
    std::size_t heard = 0;
    GetErrorXmlStringsSTL(stamps, 5000, 12, [&](std::size_t i, std::uint64_t, std::wstring &) {
        ++heard;
        return i < 2;
    });
    EXPECT_EQ(heard, 3u);
    std::wstring again;
    EXPECT_EQ(GetErrorXmlStringSTL(L"2026-12-01 00:00:01.001", again, 5000) & 0xFFFFFFFFu, 0u);
    EXPECT_NE(again, expected);
    EXPECT_NE(again.find(L"route1<"), std::wstring::npos) << pugi::as_utf8(again);
}

TEST_F(ManyDetails, CancelWithDetailsInFlightLeavesNoFile)
{
    options.pageSize = 100;
    options.detailsInFlight = 12;
    ui.path = Path("cancelled");
    ui.cancelAt = 150;
    ExportOutcome outcome = ExportOutcome::Exported;
    EXPECT_EQ(ExportUserLogs(Range(), ui, options, &outcome), ExportAnswer(0));
    EXPECT_EQ(outcome, ExportOutcome::Cancelled);
    EXPECT_EQ(ui.lastDone, 150u);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(Files().empty());
    // The session is still usable: nothing of the cancelled export's
    // requests is left to answer in its place.
    ui.cancelAt = ~0ull;
    ui.path = Path("after");
    EXPECT_EQ(ExportUserLogs(Range(), ui, options), ExportAnswer(0));
    EXPECT_EQ(xlsxtest::ReadFirstSheet((dir / "after.xlsx").string()).rows(), kRows + 1);
}

// A store one row short of the size at which an insert trims it, every tenth
// entry a failed device command naming a device the master does not have.
// The detail trees look those names up while the entries are exported; a
// refused look-up is itself a failed command the master logs, so asking the
// master for each unknown name made the export's own look-ups trim the store
// to its newest rows halfway through: the rest of the log was deleted, the
// export ended early and still reported success.
class FullStore : public ExportsE2E {
protected:
    static constexpr int kRows = 9990;
    std::vector<LogRow> Logs() const override
    {
        std::vector<LogRow> rows;
        for (int i = 0; i < kRows; ++i) {
            char start[32];
            std::snprintf(start, sizeof start, "2026-12-01 %02d:%02d:%02d", i / 3600, i / 60 % 60, i % 60);
            const bool failed = i % 10 == 0;
            const std::string n = std::to_string(i);
            const std::string detail =
                failed ? "<response version=\"1\"><status>4102</status><record><item type=\"RT_PROCESSOR\"><action>"
                         "route" + n + "</action><status>4102</status><oid>RT_PROCESSOR.gone" + n +
                             "</oid></item></record></response>"
                       : "";
            rows.push_back({start, start, "RT_USER.admin", "127.0.0.1:" + n,
                            failed ? "COMMAND_QUERY_WALL_STATUS" : "COMMAND_MOVE_WINDOW", failed ? 4102u : 0u,
                            detail});
        }
        return rows;
    }
    // The master's count of the entries matching the range (all when empty).
    static std::uint32_t Count(const wchar_t *start, const wchar_t *end)
    {
        QUERY_USERLOG_PARAM q;
        q.starttime = start;
        q.endtime = end;
        q.maxcount = 1;
        QUERYUSERLOGRESULT r;
        std::wstring ended;
        EXPECT_EQ(QueryUserlogSTL(q, &r, 5000, &ended) & 0xFFFFFFFFu, 0u);
        return r.totalcount;
    }
};

TEST_F(FullStore, ExportingWithDetailsKeepsTheStoreAndExportsEveryEntryOnce)
{
    const std::uint32_t before = Count(L"", L"");
    ASSERT_EQ(Count(L"2026-11-30 00:00:00", L"2026-12-02 00:00:00"), static_cast<std::uint32_t>(kRows));
    ui.path = Path("full");
    ExportOutcome outcome = ExportOutcome::Failed;
    ASSERT_EQ(ExportUserLogs(Range(), ui, options, &outcome), ExportAnswer(0));
    EXPECT_EQ(outcome, ExportOutcome::Exported);

    // The export added nothing to the log and so trimmed nothing.
    EXPECT_EQ(Count(L"", L""), before);
    EXPECT_EQ(Count(L"2026-11-30 00:00:00", L"2026-12-02 00:00:00"), static_cast<std::uint32_t>(kRows));

    const xlsxtest::Sheet sheet = xlsxtest::ReadFirstSheet((dir / "full.xlsx").string());
    ASSERT_TRUE(sheet.ok);
    ASSERT_EQ(sheet.rows(), kRows + 1);
    std::set<std::string> addresses;
    for (int r = 1; r <= kRows; ++r) {
        EXPECT_EQ(sheet.cells.at({r, 0}).text, std::to_string(r - 1));
        addresses.insert(sheet.cells.at({r, 4}).text);
    }
    EXPECT_EQ(addresses.size(), static_cast<size_t>(kRows)); // every entry once
    // The known user's name still comes from the client's store; an unknown
    // device gets its type's text, and every failed entry keeps its tree.
    const int oldest = kRows; // record 0: failed, naming RT_PROCESSOR.gone0
    EXPECT_EQ(sheet.cells.at({oldest, 3}).text, "admin");
    const std::wstring line = ui::FormatLangText(
        getLangDesc(L"DULUI", L"IDS_STR_DEVICEOPERSTATUS"),
        {DeviceType2LocalStr(0x1006), std::wstring(L"route0"), CErrorXMLMaker::GetStatusText(4102)});
    EXPECT_EQ(sheet.cells.at({oldest, 7}).text,
              U8(getLangDesc(L"DULUI", L"IDS_STR_DEVICEOPERATION") + L"\r\n┗━" + line + L"\r\n"));
    int trees = 0;
    for (int r = 1; r <= kRows; ++r)
        trees += sheet.cells.at({r, 7}).text.find("route") != std::string::npos;
    EXPECT_EQ(trees, kRows / 10);
    EXPECT_EQ(ui.lastDone, static_cast<std::uint64_t>(kRows));
}

// The master's own side of the same export: its refused reads of records
// (ids that are gone) write no row, and failures it does log while the
// export pages through the log (here: modifications of a signal that does not
// exist, sent from a second connection in the middle of the export, enough
// to pass the row bound) do not trim away the rows the export has still to
// read: every entry is exported, and the rows stay until the export ends.
TEST_F(FullStore, FailuresLoggedDuringTheExportTrimNothingItStillReads)
{
    qsvtest::MasterClient other;
    ASSERT_TRUE(other.Connect(master.port));
    ASSERT_TRUE(other.Login("admin", pugi::as_utf8(std::wstring(e2e::kAdminPwd))).received);
    const std::uint32_t before = Count(L"", L"");
    for (int i = 0; i < 20; ++i) {
        const qsvtest::Reply r = other.Request(
            0x2005, "<request version=\"1\"><record><item type=\"RT_PROCESSOR\" oid=\"RT_PROCESSOR.gone" +
                        std::to_string(i) + "\"/></record></request>");
        ASSERT_TRUE(r.received);
        ASSERT_EQ(r.xml.find("<status>0</status>"), std::string::npos) << r.xml; // refused
    }
    EXPECT_EQ(Count(L"", L""), before); // no row for a refused read

    constexpr int kFailures = 30; // 9,990 rows + 30 pass the 10,000 that trim to 2,000
    int failuresLogged = 0;
    ui.onProgress = [&](std::uint64_t done) {
        if (done != 1500)
            return;
        for (int i = 0; i < kFailures; ++i) {
            const qsvtest::Reply r = other.Request(
                0x2007, "<request version=\"1\"><record><item type=\"RT_SIGNAL\" detail=\"true\"><list>"
                        "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.none\" name=\"x\"/></list></item></record></request>");
            failuresLogged += r.received && r.xml.find("<status>0</status>") == std::string::npos;
        }
    };
    ui.path = Path("during");
    ExportOutcome outcome = ExportOutcome::Failed;
    ASSERT_EQ(ExportUserLogs(Range(), ui, options, &outcome), ExportAnswer(0));
    EXPECT_EQ(outcome, ExportOutcome::Exported);
    EXPECT_EQ(failuresLogged, kFailures);
    EXPECT_EQ(Count(L"", L""), before + kFailures);

    const xlsxtest::Sheet sheet = xlsxtest::ReadFirstSheet((dir / "during.xlsx").string());
    ASSERT_TRUE(sheet.ok);
    ASSERT_EQ(sheet.rows(), kRows + 1);
    std::set<std::string> addresses;
    for (int r = 1; r <= kRows; ++r)
        addresses.insert(sheet.cells.at({r, 4}).text);
    EXPECT_EQ(addresses.size(), static_cast<size_t>(kRows));
}

} // namespace
