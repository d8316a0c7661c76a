// The windows' workbooks against the real master: the three layouts read
// back with the log browser's xlsx reader, the save dialog's answers, the
// replace question, the long-export notice, the paged fetch with its
// progress and Cancel, and a master that goes away during an export.
#include "LogsFixture.h"

#include "user_log/UserLogDlg.h"
#include "warn_log/WarnLogDlg.h"

#include "XlsxReader.h"

#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIDateTimeCtrl.h>

#include <set>

using namespace logse2e;
using warnlog::CUserLogDlg;
using warnlog::CWarnLogDlg;
using logbrowser::ExportOutcome;

namespace {

std::string U8(const std::wstring &w) { return e2e::Narrow(w); }

// Shared fixture for the export tests. Open() connects the window's signals to the counters below,
// Export() clicks and waits for a counter to move, and `script` plays the user: a test sets path,
// answer, cancelAt or onProgress before it clicks and reads messages and progress afterwards.
// Script settings stay in force until changed, so a test with several exports has to reset what
// the next one must not inherit.
class SheetsE2E : public LogsE2E {
protected:
    int AdminLogins() const override { return 3; }
    // Twenty entries, more than one window page of 15, so a second page exists. The entry with i =
    // 0 is the newest and has code 10; the others have 0x10000 + i, which makes the second
    // exported row 0x10001, written as 65537.
    std::vector<std::shared_ptr<STU_WARN_INFO>> Warnings() const override
    {
        std::vector<std::shared_ptr<STU_WARN_INFO>> out;
        // Oldest first: the master answers the last stored first.
        for (int i = 19; i >= 0; --i)
            out.push_back(Warning(100 + i, i == 0 ? 10 : 0x10000 + i, L"dev" + std::to_wstring(i)));
        return out;
    }
    // The second argument is i itself, so every event has a distinct id from 0 to EventCount() -
    // 1, which the paging test counts. The first argument wraps after 600 events: event 600 gets
    // 10 again, like event 0, so large sets contain events of equal age.
    std::vector<std::shared_ptr<STU_EVENT_INFO>> Events() const override
    {
        std::vector<std::shared_ptr<STU_EVENT_INFO>> out;
        for (int i = 0; i < EventCount(); ++i)
            out.push_back(Event(10 + i % 600, static_cast<std::uint32_t>(i), L"dev" + std::to_wstring(i)));
        return out;
    }
    // Virtual so that ManyEvents can enlarge the set without repeating Events().
    virtual int EventCount() const { return 4; }

    // Shows a window and returns once its first query is answered. Later waits count from there: a
    // second query is done when answers reaches 2.
    template <class Dialog> std::unique_ptr<Dialog> Open()
    {
        auto dlg = std::make_unique<Dialog>();
        // A test may open several windows in turn, so the counts start again for each; without
        // this the wait below would pass on an earlier window's answer.
        answers = 0;
        exports = 0;
        // Connected before show(), so the answer to the opening query cannot be missed. The dialog
        // is also the context object, so Qt drops both connections when it is destroyed.
        QObject::connect(dlg.get(), &warnlog::CLogPageDlg::answered, dlg.get(), [this] { ++answers; });
        QObject::connect(dlg.get(), &warnlog::CLogPageDlg::exportDone, dlg.get(), [this](int o) {
            ++exports;
            outcome = o;
        });
        dlg->show();
        EXPECT_TRUE(Spin([&] { return answers >= 1; }));
        return dlg;
    }
    // Returns the ExportOutcome as the int the signal carried. If the wait runs out, the test is
    // marked failed but goes on, and the value returned is still that of the export before, or -1
    // if there was none.
    template <class Dialog> int Export(Dialog &dlg, int exportId)
    {
        // Compared with the count before the click, so a second export in the same window is not
        // taken as done because of the first.
        const int before = exports;
        dlg.template Control<CSUIButton>(exportId)->click();
        EXPECT_TRUE(Spin([&] { return exports > before; }, 180000));
        return outcome;
    }
    // Moves the range to one day in 2001, before all stored entries. No query is sent here: the
    // export itself takes the range from the controls.
    template <class Dialog> void FarPast(Dialog &dlg, int startId, int endId)
    {
        dlg.template Control<CSUIDateTiemCtrl>(startId)->setDateTime(QDateTime(QDate(2001, 1, 1), QTime(0, 0)));
        dlg.template Control<CSUIDateTiemCtrl>(endId)->setDateTime(QDateTime(QDate(2001, 1, 2), QTime(0, 0)));
    }
    // Returns a copy taken under the script's lock. Do not call it while holding that lock:
    // std::mutex is not recursive.
    std::vector<std::wstring> Messages()
    {
        std::lock_guard<std::mutex> g(script->lock);
        return script->messages;
    }
    // File names without their directory. The iterator gives them in no fixed order, so compare
    // the result with an empty or one-element list, or sort it first.
    std::vector<fs::path> Files() const
    {
        std::vector<fs::path> files;
        for (const auto &e : fs::directory_iterator(out))
            files.push_back(e.path().filename());
        return files;
    }
    static std::wstring T(const wchar_t *key) { return warnlog::Text(key); }

    int answers = 0, exports = 0, outcome = -1;
};

// What a sheet with no entries holds: the heading row, the block bordered to
// the layout's last column.
TEST_F(SheetsE2E, NoMatchWritesTheHeadingRowOnly)
{
    // userLog chooses the window and type the entry of its type box. blockColumns is the width of
    // the bordered block and can exceed the number of headings: the warnings have 7 headings but a
    // block of 12 columns.
    struct Case {
        const char *what;
        bool userLog;
        int type;
        const char *sheet;
        int blockColumns;
        std::vector<std::string> headings;
        std::vector<double> widths;
    };
    // The order matters to the title checks after the loop: the first case must be the user log
    // and the last one a case of the warning window.
    const Case cases[] = {
        {"user log", true, 0, "User Log", 8,
         {"No.", "Start time", "End time", "User", "Address", "Action", "Result"},
         {5, 20, 20, 20, 30, 50, 50}},
        {"warnings", false, 0, "Warn Log", 12,
         {"No.", "Time", "Device type", "Device name", "Level", "Code", "Description"},
         {5, 30, 10, 20, 10, 10, 50}},
        {"events", false, 1, "Event Log", 8,
         {"No.", "Device type", "Device name", "Time", "Event id", "Slot or channel", "Description", "Extra data"},
         {5, 10, 15, 20, 5, 5, 50, 50}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = out / (std::string(c.sheet) + ".xlsx");
        script->path = file.wstring();
        if (c.userLog) {
            auto dlg = Open<CUserLogDlg>();
            FarPast(*dlg, CUserLogDlg::kStart, CUserLogDlg::kEnd);
            ASSERT_EQ(Export(*dlg, CUserLogDlg::kExport), static_cast<int>(ExportOutcome::Exported));
        } else {
            auto dlg = Open<CWarnLogDlg>();
            if (c.type == 1) {
                dlg->Control<CSUIComboBox>(CWarnLogDlg::kType)->setCurrentIndex(1);
                // Changing the type sends a query of its own; its answer is the second after the
                // one Open() waited for.
                ASSERT_TRUE(Spin([&] { return answers >= 2; }));
            }
            FarPast(*dlg, CWarnLogDlg::kStart, CWarnLogDlg::kEnd);
            ASSERT_EQ(Export(*dlg, CWarnLogDlg::kExport), static_cast<int>(ExportOutcome::Exported));
        }
        const xlsxtest::Sheet sheet = xlsxtest::ReadFirstSheet(file.string());
        ASSERT_TRUE(sheet.ok);
        EXPECT_EQ(sheet.name, c.sheet);
        EXPECT_EQ(sheet.rows(), 1);
        for (size_t col = 0; col < c.headings.size(); ++col)
            EXPECT_EQ(sheet.cells.at({0, static_cast<int>(col)}).text, c.headings[col]) << col;
        // Widths on the heading cells (the writer adds its padding of 0.71).
        for (size_t col = 0; col < c.widths.size(); ++col)
            EXPECT_NEAR(sheet.widths.at(static_cast<int>(col)), c.widths[col] + 0.71, 0.01) << col;
        // The bordered block ends at its layout's last column.
        ASSERT_TRUE(sheet.cells.count({0, c.blockColumns - 1})) << "block to column " << c.blockColumns;
        // Columns count from 0, so a block of 12 ends at index 11, column L. That cell lies beyond
        // the last heading and exists for its borders; index 12 must be absent.
        const xlsxtest::CellInfo &lastCell = sheet.cells.at({0, c.blockColumns - 1});
        EXPECT_TRUE(lastCell.top && lastCell.right && lastCell.bottom);
        EXPECT_EQ(sheet.cells.count({0, c.blockColumns}), 0u);
        EXPECT_EQ(Messages().back(), T(L"IDS_EXPORTLOGRECORD_SUCCESS"));
    }
    EXPECT_EQ(script->titles.front(), T(L"IDS_EXPORT_LOGRECORD"));
    EXPECT_EQ(script->titles.back(), T(L"IDS_EXPORT_WARNRECORD"));
    EXPECT_EQ(script->filters.front(), T(L"IDS_SAVE_FILTER"));
}

TEST_F(SheetsE2E, TwentyWarningsAreNumberedWithTheirCodeInDecimalAndWrapped)
{
    auto dlg = Open<CWarnLogDlg>();
    // The window shows page 2; the export still writes every match from 1.
    dlg->Control<CSUIButton>(CWarnLogDlg::kNext)->click();
    ASSERT_TRUE(Spin([&] { return answers >= 2; }));
    // First() counts from 0: with 15 rows a page, page 2 starts at 15 and holds the last 5
    // warnings.
    ASSERT_EQ(dlg->Paging().First(), 15);
    script->path = (out / "log.txt").wstring();
    ASSERT_EQ(Export(*dlg, CWarnLogDlg::kExport), static_cast<int>(ExportOutcome::Exported));
    EXPECT_EQ(Files(), (std::vector<fs::path>{"log.xlsx"})) << "log.txt is written as log.xlsx";
    const xlsxtest::Sheet sheet = xlsxtest::ReadFirstSheet((out / "log.xlsx").string());
    ASSERT_TRUE(sheet.ok);
    ASSERT_EQ(sheet.rows(), 21);
    for (int r = 1; r <= 20; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(sheet.cells.at({r, 0}).text, std::to_string(r));
        EXPECT_TRUE(sheet.cells.at({r, 0}).wrap);
        EXPECT_TRUE(sheet.cells.count({r, 11})) << "the bordered block reaches column L";
    }
    // Newest first: the warning of 100 minutes ago with code 10 comes first.
    EXPECT_EQ(sheet.cells.at({1, 5}).text, "10");
    EXPECT_EQ(sheet.cells.at({1, 3}).text, "dev0");
    EXPECT_EQ(sheet.cells.at({1, 6}).text, "Fan failed");
    EXPECT_EQ(sheet.cells.at({2, 5}).text, std::to_string(0x10001));
    EXPECT_EQ(sheet.cells.at({1, 4}).text, "2");
    EXPECT_EQ(sheet.cells.at({1, 1}).text.substr(0, 13), U8(warnlog::LocalTime(UtcAgo(100))).substr(0, 13))
        << "the time in local time (to the hour)";
}

TEST_F(SheetsE2E, UserLogRowsAndTheSaveDialogsAnswers)
{
    auto dlg = Open<CUserLogDlg>();
    // Cancel in the save dialog: nothing shown.
    script->path.clear();
    // The empty path stands for Cancel. This ends as Cancelled without a message, unlike the
    // refused replacement further down, which ends as Failed with one.
    EXPECT_EQ(Export(*dlg, CUserLogDlg::kExport), static_cast<int>(ExportOutcome::Cancelled));
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(Files().empty());

    script->path = (out / "users").wstring();
    ASSERT_EQ(Export(*dlg, CUserLogDlg::kExport), static_cast<int>(ExportOutcome::Exported));
    const xlsxtest::Sheet sheet = xlsxtest::ReadFirstSheet((out / "users.xlsx").string());
    ASSERT_TRUE(sheet.ok);
    // The heading and the three administrator logins make 4 rows; other logged actions may add
    // more, hence no exact count.
    ASSERT_GE(sheet.rows(), 4);
    EXPECT_EQ(sheet.cells.at({1, 0}).text, "1");
    EXPECT_EQ(sheet.cells.at({1, 3}).text, "admin");
    EXPECT_EQ(sheet.cells.at({1, 5}).text, "User login");
    EXPECT_EQ(sheet.cells.at({1, 6}).text, "Succeeded");
    EXPECT_TRUE(sheet.cells.count({1, 7})) << "the user-log block reaches column H";
    {
        // The notice that the export is done comes after the writing's end
        // (its progress window and wait cursor gone).
        std::lock_guard<std::mutex> g(script->lock);
        // Reads script->messages directly because Messages() would lock the mutex already held
        // here.
        ASSERT_FALSE(script->messages.empty());
        EXPECT_EQ(script->messages.back(), T(L"IDS_EXPORTLOGRECORD_SUCCESS"));
        EXPECT_FALSE(script->shownWhileWaiting.back()) << "the notice came up behind the progress window";
    }

    // An existing file: the replace question; Cancel keeps the file and
    // shows the failure text.
    std::ofstream(out / "keep.xlsx") << "old";
    script->path = (out / "keep.xlsx").wstring();
    script->answer = logbrowser::kAnswerCancel;
    // Earlier exports left their messages in the script, so the comparison starts after them.
    const size_t before = Messages().size();
    EXPECT_EQ(Export(*dlg, CUserLogDlg::kExport), static_cast<int>(ExportOutcome::Failed));
    const std::vector<std::wstring> all = Messages();
    const std::vector<std::wstring> shown(all.begin() + static_cast<long>(before), all.end());
    EXPECT_EQ(shown, (std::vector<std::wstring>{T(L"IDS_STR_FILE_REPLACE"), T(L"IDS_EXPORTLOGRECORD_FAILED")}));
    {
        std::lock_guard<std::mutex> g(script->lock);
        EXPECT_FALSE(script->shownWhileWaiting.back()) << "the failure came up behind the progress window";
    }
    EXPECT_EQ(qsvtest::ReadFile(out / "keep.xlsx"), "old");
}

// The count is a template argument so that each size is a fixture class of its own. The aliases
// below give TEST_F a plain name, which it needs to build its class names.
template <int N> class ManyEvents : public SheetsE2E {
protected:
    int EventCount() const override { return N; }
    // The window opens on the warnings; index 1 switches it to the events, and that query's answer
    // must arrive before a test exports.
    std::unique_ptr<CWarnLogDlg> OpenEvents()
    {
        std::unique_ptr<CWarnLogDlg> dlg = Open<CWarnLogDlg>();
        dlg->Control<CSUIComboBox>(CWarnLogDlg::kType)->setCurrentIndex(1);
        EXPECT_TRUE(Spin([&] { return answers >= 2; }));
        return dlg;
    }
    int Notices()
    {
        int n = 0;
        for (const std::wstring &m : Messages())
            n += m == T(L"IDS_EXPORT_LOAD_TIPS");
        return n;
    }
};
using Events1500 = ManyEvents<1500>;
using Events1501 = ManyEvents<1501>;
using Events5000 = ManyEvents<5000>;

// The upper edge of the range without a notice; the next test takes one event more. The sheet has
// 1,501 rows because of the heading.
TEST_F(Events1500, FifteenHundredShowNoNotice)
{
    auto dlg = OpenEvents();
    script->path = (out / "e.xlsx").wstring();
    ASSERT_EQ(Export(*dlg, CWarnLogDlg::kExport), static_cast<int>(ExportOutcome::Exported));
    EXPECT_EQ(Notices(), 0);
    EXPECT_EQ(xlsxtest::ReadFirstSheet((out / "e.xlsx").string()).rows(), 1501);
}

TEST_F(Events1501, FifteenHundredAndOneShowTheNoticeOnceBeforeWriting)
{
    auto dlg = OpenEvents();
    script->path = (out / "e.xlsx").wstring();
    ASSERT_EQ(Export(*dlg, CWarnLogDlg::kExport), static_cast<int>(ExportOutcome::Exported));
    EXPECT_EQ(Notices(), 1);
    EXPECT_EQ(Messages().front(), T(L"IDS_EXPORT_LOAD_TIPS")) << "before anything else";
    const xlsxtest::Sheet sheet = xlsxtest::ReadFirstSheet((out / "e.xlsx").string());
    EXPECT_EQ(sheet.rows(), 1502);
    EXPECT_EQ(sheet.cells.at({1501, 0}).text, "1501");
    EXPECT_TRUE(sheet.cells.at({1501, 7}).wrap);
}

TEST_F(Events5000, FetchedInPagesCancelLeavesNoFileAndALostMasterFails)
{
    auto dlg = OpenEvents();
    // Pages of 1,000 with the count.
    std::vector<std::uint64_t> totals;
    script->onProgress = [&](std::uint64_t) {};
    script->path = (out / "all.xlsx").wstring();
    ASSERT_EQ(Export(*dlg, CWarnLogDlg::kExport), static_cast<int>(ExportOutcome::Exported));
    EXPECT_EQ(script->lastDone, 5000u);
    EXPECT_EQ(script->lastTotal, 5000u);
    // Progress is reported once per entry, not once per page, so cancelAt and onProgress can act
    // at an exact entry.
    EXPECT_EQ(script->progressCalls, 5000);
    {
        // Every entry once: each page starts where the one before ended.
        const xlsxtest::Sheet sheet = xlsxtest::ReadFirstSheet((out / "all.xlsx").string());
        EXPECT_EQ(sheet.rows(), 5001);
        std::set<std::string> ids;
        for (int row = 1; row <= 5000; ++row)
            if (sheet.cells.count({row, 4}))
                ids.insert(sheet.cells.at({row, 4}).text);
        // The row count alone would not show a page overlap: an entry written twice in place of
        // another still gives 5,001 rows, but fewer distinct ids.
        EXPECT_EQ(ids.size(), 5000u);
        EXPECT_TRUE(ids.count("0") && ids.count("4999"));
    }
    // Removed so that the next export meets no replace question and the Files() checks see just
    // what that export leaves.
    fs::remove(out / "all.xlsx");

    // Cancel in the middle: nothing under the chosen name, nothing left beside it.
    script->cancelAt = 2500;
    // Cleared so that Notices() counts this export alone. Cancelling at 2,500 falls inside the
    // third page, after two complete ones.
    script->messages.clear();
    EXPECT_EQ(Export(*dlg, CWarnLogDlg::kExport), static_cast<int>(ExportOutcome::Cancelled));
    EXPECT_TRUE(Files().empty());
    EXPECT_EQ(Notices(), 1) << "the notice only";

    // The master goes away after the first page: the failure text with the
    // reason of the page it did not answer, no file.
    script->cancelAt = ~0ull;
    script->messages.clear();
    auto *m = &master;
    // Entry 1,000 is the last of the first page, so the master is gone when the second page is
    // asked for.
    script->onProgress = [m](std::uint64_t done) {
        if (done == 1000)
            m->Kill();
    };
    EXPECT_EQ(Export(*dlg, CWarnLogDlg::kExport), static_cast<int>(ExportOutcome::Failed));
    const std::wstring unread = T(L"IDS_EXPORTLOGRECORD_UNREAD");
    ASSERT_NE(unread.find(L"%s"), std::wstring::npos);
    // rfind with position 0 tests for a prefix: the message must begin with the text that stands
    // before %s.
    EXPECT_EQ(Messages().back().rfind(unread.substr(0, unread.find(L"%s")), 0), 0u)
        << QString::fromStdWString(Messages().back()).toStdString();
    // The template less its two characters %s is the length with an empty reason, so a longer
    // message proves that one was filled in.
    EXPECT_GT(Messages().back().size(), unread.size() - 2) << "the reason follows";
    EXPECT_TRUE(Files().empty());
}

// Pages of 1,000: the master is held from the first entry handled on, so
// only what the first answer carried can be handled; the next page is never
// answered and its fetch times out. Exactly 1,000 handled shows the first
// answer held 1,000 entries, no more.
TEST_F(Events5000, AskedForAThousandAPage)
{
    auto dlg = OpenEvents();
    script->path = (out / "held.xlsx").wstring();
    auto *m = &master;
    // Stop() holds the process instead of ending it, so the connection stays open and the next
    // fetch has to time out.
    script->onProgress = [m](std::uint64_t done) {
        if (done == 1) {
            EXPECT_TRUE(m->Stop());
        }
    };
    EXPECT_EQ(Export(*dlg, CWarnLogDlg::kExport), static_cast<int>(ExportOutcome::Failed));
    EXPECT_EQ(script->lastDone, 1000u);
    // The full total is known although one page arrived, so the first answer already carried it.
    EXPECT_EQ(script->lastTotal, 5000u);
    EXPECT_EQ(script->progressCalls, 1000);
    EXPECT_TRUE(Files().empty());
    // Lets the held master run again, since a stopped process cannot react to an ordinary request
    // to end.
    EXPECT_TRUE(master.Signal(SIGCONT));
}

} // namespace
