// The user-operation log window against the real master: the first page,
// the paging buttons, the user filter, the deletion of a selected range and
// the operator's view.
#include "LogsFixture.h"
#include "RoadFailures.h"

#include "export/LogSheets.h"
#include "user_log/UserLogDlg.h"

#include <QCL_PlexaExplorerHelper/LocalResources.h>

#include <atomic>

#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIDateTimeCtrl.h>
#include <QCL_SoftwareUI/SUIInputs.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QCL_SoftwareUI/MFCListCtrl.h>

#include <QItemSelectionModel>
#include <QPlainTextEdit>
#include <QToolTip>

#include "XlsxReader.h"

using namespace logse2e;
using warnlog::CUserLogDlg;

namespace {

class UserLogE2E : public LogsE2E {
protected:
    int AdminLogins() const override { return 24; }
    int OperatorLogins() const override { return 6; }

    std::unique_ptr<CUserLogDlg> Open()
    {
        auto dlg = std::make_unique<CUserLogDlg>();
        watch = std::make_unique<Watch<CUserLogDlg>>(*dlg);
        dlg->show();
        EXPECT_TRUE(watch->WaitAnswers(1));
        return dlg;
    }
    void Click(CUserLogDlg &dlg, int id, bool answers = true)
    {
        const int before = watch->answers;
        dlg.Control<CSUIButton>(id)->click();
        if (answers) {
            EXPECT_TRUE(watch->WaitAnswers(before + 1)) << "button " << id;
        }
    }
    static std::vector<std::wstring> Column(const CSUIListCtrl *list, int column)
    {
        std::vector<std::wstring> out;
        for (int r = 0; r < list->GetItemCount(); ++r)
            out.push_back(list->GetItemText(r, column));
        return out;
    }
    // The start times of the user's rows a second client (the administrator's) reads for the range.
    static std::vector<std::string> MasterRows(int port, const std::wstring &start, const std::wstring &end,
                                               const std::wstring &user)
    {
        qsvtest::MasterClient c;
        if (!c.Connect(port))
            return {};
        c.Login("admin", "482957");
        const std::string body = "<request version=\"1\"><record><user>" + e2e::Narrow(user) + "</user><starttime>" + e2e::Narrow(start) +
                                 "</starttime><endtime>" + e2e::Narrow(end) +
                                 "</endtime><beginrecord>0</beginrecord><maxcount>0</maxcount><totalcount>0"
                                 "</totalcount></record></request>";
        const qsvtest::Reply r = c.Request(0x5004, body);
        std::vector<std::string> starts;
        size_t at = 0;
        while ((at = r.xml.find("<starttime>", at)) != std::string::npos) {
            const size_t end2 = r.xml.find("</starttime>", at);
            starts.push_back(r.xml.substr(at + 11, end2 - at - 11));
            at = end2;
        }
        return starts;
    }

    std::unique_ptr<Watch<CUserLogDlg>> watch;
};

TEST_F(UserLogE2E, OpensOnTheLastDayWithTheAdministratorAndTheFirstPage)
{
    auto dlg = Open();
    const auto *users = dlg->Control<CSUIComboBox>(CUserLogDlg::kUser);
    ASSERT_NE(users, nullptr);
    EXPECT_EQ(users->currentText(), QStringLiteral("admin"));
    EXPECT_EQ(users->currentIndex(), 1) << "the logged-in user first in the cache is the second item";
    EXPECT_TRUE(users->isEnabled());
    EXPECT_TRUE(dlg->Control<CSUIButton>(CUserLogDlg::kDelete)->isEnabled());
    const auto *start = dlg->Control<CSUIDateTiemCtrl>(CUserLogDlg::kStart);
    const auto *end = dlg->Control<CSUIDateTiemCtrl>(CUserLogDlg::kEnd);
    EXPECT_NEAR(start->dateTime().secsTo(end->dateTime()), 86400, 2);
    EXPECT_EQ(dlg->LastQuery().maxcount, 15);
    EXPECT_EQ(dlg->LastQuery().beginrecord, 0);
    EXPECT_EQ(dlg->LastQuery().user, L"RT_USER.admin");

    const CSUIListCtrl *list = dlg->List();
    ASSERT_EQ(list->GetItemCount(), 15) << std::hex << watch->last << " " << e2e::Narrow(dlg->LastQuery().starttime)
                                        << " " << e2e::Narrow(dlg->LastQuery().endtime);
    EXPECT_EQ(list->GetItemText(0, 0), L"1");
    EXPECT_EQ(list->GetItemText(14, 0), L"15");
    for (const std::wstring &name : Column(list, 3))
        EXPECT_EQ(name, L"admin");
    // Local times of the last day, the login's text of the command file, the
    // status text after its last ">".
    const QDateTime shown = QDateTime::fromString(QString::fromStdWString(list->GetItemText(0, 1)), "yyyy-MM-dd HH:mm:ss");
    ASSERT_TRUE(shown.isValid()) << list->GetItemText(0, 1);
    EXPECT_LT(std::abs(shown.secsTo(QDateTime::currentDateTime())), 600);
    EXPECT_EQ(list->GetItemText(0, 5), L"User login");
    EXPECT_EQ(list->GetItemText(0, 7), L"Succeeded");
    EXPECT_GE(dlg->Paging().Total(), 24u);
    const int pages = static_cast<int>((dlg->Paging().Total() + 14) / 15);
    EXPECT_EQ(dlg->PageLabelText(CUserLogDlg::kCurrentPage), L"Page 1");
    EXPECT_EQ(dlg->PageLabelText(CUserLogDlg::kPageCount),
              L"of " + std::to_wstring(pages) + (pages == 1 ? L" page" : L" pages"));
    EXPECT_EQ(dlg->PageLabelText(CUserLogDlg::kEntryCount),
              std::to_wstring(dlg->Paging().Total()) + (dlg->Paging().Total() == 1 ? L" entry" : L" entries"));
    EXPECT_EQ(dlg->PageLabelText(CUserLogDlg::kPageEdit), L"1");
}

// A long result shows whole: the action and result columns are as wide as
// their texts (the list scrolls sideways), and a cell cut later (a narrower
// column) has a tooltip with its whole text.
class RefusedLoginsUserLogE2E : public UserLogE2E {
protected:
    int WrongPasswordLogins() const override { return 2; }
};

TEST_F(RefusedLoginsUserLogE2E, TheResultColumnShowsALongResultWholeAndACutCellHasItsTooltip)
{
    auto dlg = Open();
    CSUIListCtrl *list = dlg->List();
    ASSERT_GT(list->GetItemCount(), 0);
    const std::wstring longResult = pugi::as_wide(kLongResult);
    int longRows = 0;
    for (int row = 0; row < list->GetItemCount(); ++row) {
        longRows += list->GetItemText(row, 7) == longResult ? 1 : 0;
        for (int col = 1; col <= 7; ++col)
            EXPECT_FALSE(list->IsCellTextCut(row, col)) << row << "," << col << " " << e2e::Narrow(list->GetItemText(row, col));
    }
    EXPECT_EQ(longRows, 2);
    // The other columns keep their widths; the result fills the rest at least.
    int others = 0;
    for (int col = 0; col < 7; ++col)
        others += list->GetColumnWidth(col);
    EXPECT_GE(list->GetColumnWidth(7), list->viewport()->width() - others);
    list->SetColumnWidth(7, 120);
    for (int row = 0; row < list->GetItemCount(); ++row) {
        if (list->GetItemText(row, 7) == longResult) {
            EXPECT_TRUE(list->IsCellTextCut(row, 7));
        }
    }
}

TEST_F(UserLogE2E, PageButtonsAskForTheRightFirstRecord)
{
    auto dlg = Open();
    const int pages = dlg->Paging().PageCount();
    ASSERT_GE(pages, 2);
    Click(*dlg, CUserLogDlg::kNext);
    EXPECT_EQ(dlg->LastQuery().beginrecord, 15);
    EXPECT_EQ(dlg->List()->GetItemText(0, 0), L"16");
    EXPECT_EQ(dlg->PageLabelText(CUserLogDlg::kCurrentPage), L"Page 2");
    Click(*dlg, CUserLogDlg::kPrevious);
    EXPECT_EQ(dlg->LastQuery().beginrecord, 0);
    Click(*dlg, CUserLogDlg::kLast);
    EXPECT_EQ(dlg->LastQuery().beginrecord, (pages - 1) * 15);
    // Next on the last page asks for nothing.
    Click(*dlg, CUserLogDlg::kNext, false);
    Click(*dlg, CUserLogDlg::kRefresh);
    EXPECT_EQ(dlg->LastQuery().beginrecord, (pages - 1) * 15);
    Click(*dlg, CUserLogDlg::kFirst);
    EXPECT_EQ(dlg->LastQuery().beginrecord, 0);
    Click(*dlg, CUserLogDlg::kNext);
    Click(*dlg, CUserLogDlg::kQuery);
    EXPECT_EQ(dlg->LastQuery().beginrecord, 0);

    auto *edit = dlg->Control<CSUIMaskedEdit>(CUserLogDlg::kPageEdit);
    struct Typed {
        const wchar_t *text;
        bool asks;
        int begin;
    };
    const std::wstring past = std::to_wstring(pages + 1);
    const Typed cases[] = {{L"2", true, 15}, {L"1", true, 0}, {L"0", false, 0}, {past.c_str(), false, 0}, {L"", false, 0}};
    for (const Typed &t : cases) {
        SCOPED_TRACE(std::string(e2e::Narrow(t.text)));
        edit->SetWindowTextW(t.text);
        const int before = watch->answers;
        dlg->Control<CSUIButton>(CUserLogDlg::kCheck)->click();
        if (t.asks) {
            ASSERT_TRUE(watch->WaitAnswers(before + 1));
            EXPECT_EQ(dlg->LastQuery().beginrecord, t.begin);
        } else {
            QCoreApplication::processEvents();
            EXPECT_FALSE(dlg->Busy());
            EXPECT_EQ(watch->answers, before);
        }
    }
}

TEST_F(UserLogE2E, TheUserFilterListsOnlyThatUsersRows)
{
    auto dlg = Open();
    auto *users = dlg->Control<CSUIComboBox>(CUserLogDlg::kUser);
    const int op1 = users->findText(QStringLiteral("op1"));
    ASSERT_GT(op1, 0);
    users->setCurrentIndex(op1);
    Click(*dlg, CUserLogDlg::kQuery);
    EXPECT_EQ(dlg->LastQuery().user, L"RT_USER.op1");
    ASSERT_GE(dlg->List()->GetItemCount(), 6);
    for (const std::wstring &name : Column(dlg->List(), 3))
        EXPECT_EQ(name, L"op1");
    // The first item: every user.
    users->setCurrentIndex(0);
    Click(*dlg, CUserLogDlg::kQuery);
    EXPECT_EQ(dlg->LastQuery().user, L"");
    EXPECT_GE(dlg->Paging().Total(), 30u);
}

TEST_F(UserLogE2E, DeletingTwoSelectedRowsSendsTheirRangeAndTheRowsAreGone)
{
    auto dlg = Open();
    auto *users = dlg->Control<CSUIComboBox>(CUserLogDlg::kUser);
    users->setCurrentIndex(users->findText(QStringLiteral("op1")));
    Click(*dlg, CUserLogDlg::kQuery);
    CSUIListCtrl *list = dlg->List();
    ASSERT_GE(list->GetItemCount(), 3);
    list->SetItemState(1, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    list->SetItemState(2, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    const std::wstring upper = list->GetItemText(1, 1), lower = list->GetItemText(2, 1);
    const int rowsBefore = static_cast<int>(dlg->Paging().Total());
    const size_t adminRows = MasterRows(master.port, L"", L"", L"RT_USER.admin").size();
    ASSERT_GT(adminRows, 0u);

    // Cancel asks and sends nothing.
    askAnswer = 2;
    dlg->Control<CSUIButton>(CUserLogDlg::kDelete)->click();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_FALSE(dlg->Busy());
    askAnswer = 1;
    Click(*dlg, CUserLogDlg::kDelete);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1], L"Delete the entries from " + lower + L" to " + upper + L"?");
    EXPECT_EQ(dlg->LastDeletion().user, L"RT_USER.op1");
    EXPECT_EQ(dlg->LastDeletion().starttime, warnlog::UtcTime(lower));
    EXPECT_EQ(dlg->LastDeletion().endtime, warnlog::UtcTime(upper));
    EXPECT_NE(dlg->LastDeletion().starttime, lower) << "the bounds go in UTC (the test runs 8 hours east)";
    EXPECT_EQ(watch->last & 0xFFFFFFFFu, 0u);
    EXPECT_LT(static_cast<int>(dlg->Paging().Total()), rowsBefore);
    // Another client sees them gone.
    // The deletion names its user: the administrator's rows stay (one more:
    // the reading client's own login).
    EXPECT_EQ(MasterRows(master.port, L"", L"", L"RT_USER.admin").size(), adminRows + 1);
    EXPECT_EQ(MasterRows(master.port, dlg->LastDeletion().starttime, dlg->LastDeletion().endtime, L"RT_USER.op1"),
              std::vector<std::string>{});
}

// The user log's own store failing under its window: a deletion the store
// refuses (a trigger in the master's file), then a store that cannot be read
// (its table renamed away) for a query and an export. The real result window
// and the export's closing message say why (in English, and in Chinese);
// the refused deletion's row is read back in the window with the same words
// (the failed read and export cannot be written to the store that failed:
// a refused read writes no row); nothing is shown as done: the rows stay,
// the list keeps what it read, no file is written.
TEST_F(UserLogE2E, WhatItsStoreCannotDeleteReadOrExportSaysWhyAndShowsNoSuccess)
{
    uitest::CloseResultWindows(); // what earlier tests of the process left open
    auto dlg = Open();
    const fs::path store = master.dir.path() / "userlog.sql";
    CSUIListCtrl *list = dlg->List();
    ASSERT_GE(list->GetItemCount(), 2);
    const auto shownWords = [](const wchar_t *words) {
        ASSERT_TRUE(Spin([] { return !uitest::ShownResultWindows().empty(); })) << "no result window";
        const auto shown = uitest::ShownResultWindows();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].summary.find(words), std::wstring::npos) << uitest::Utf8(shown[0].All());
        uitest::CloseResultWindows();
    };
    const wchar_t *refusedWords = L"The change could not be stored";
    {
        SCOPED_TRACE("the store refuses a deletion");
        const int stored = uitest::StoredRowCountIn(store, "userLogTable");
        uitest::StoreRefusal refusal(store, "BEFORE DELETE ON userLogTable");
        ASSERT_TRUE(refusal.Ok()) << refusal.Error();
        const std::vector<std::wstring> before = Column(list, 1);
        list->SetItemState(0, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
        list->SetItemState(1, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
        {
            uitest::ScopedCodeTexts texts(L"en");
            Click(*dlg, CUserLogDlg::kDelete);
            ASSERT_NO_FATAL_FAILURE(shownWords(refusedWords));
        }
        EXPECT_EQ(Column(list, 1), before) << "the rows stay listed";
        refusal.Lift();
        EXPECT_EQ(uitest::StoredRowCountIn(store, "userLogTable"), stored + 1) << "every row kept, the refusal's added";
        // The refused deletion's own row, read back in the window.
        uitest::ScopedCodeTexts texts(L"en");
        Click(*dlg, CUserLogDlg::kQuery);
        const std::vector<std::wstring> results = Column(list, 7);
        EXPECT_TRUE(std::any_of(results.begin(), results.end(),
                                [&](const std::wstring &r) { return r.find(refusedWords) != std::wstring::npos; }))
            << "the failed deletion's row says why";
    }
    {
        SCOPED_TRACE("the store cannot be read");
        uitest::StoreUnreadable unreadable(store, "userLogTable");
        ASSERT_TRUE(unreadable.Ok()) << unreadable.Error();
        const std::vector<std::wstring> before = Column(list, 1);
        const std::wstring entries = dlg->PageLabelText(CUserLogDlg::kEntryCount);
        {
            uitest::ScopedCodeTexts texts(L"chs");
            Click(*dlg, CUserLogDlg::kQuery);
            // "The request failed inside the master; its log says why."
            ASSERT_NO_FATAL_FAILURE(shownWords(L"\u8bf7\u6c42\u5728\u4e3b\u63a7\u670d\u52a1\u5185\u90e8\u5931\u8d25"));
        }
        EXPECT_EQ(Column(list, 1), before) << "the list keeps what it read";
        EXPECT_EQ(dlg->PageLabelText(CUserLogDlg::kEntryCount), entries);

        script->path = (out / "log.xlsx").wstring();
        {
            uitest::ScopedCodeTexts texts(L"en");
            const int exports = watch->exports;
            dlg->Control<CSUIButton>(CUserLogDlg::kExport)->click();
            ASSERT_TRUE(watch->WaitExports(exports + 1));
        }
        EXPECT_EQ(watch->outcome, static_cast<int>(logbrowser::ExportOutcome::Failed));
        std::vector<std::wstring> messages;
        {
            std::lock_guard<std::mutex> g(script->lock);
            messages = script->messages;
        }
        ASSERT_FALSE(messages.empty());
        EXPECT_NE(messages.back().find(L"The request failed inside the master"), std::wstring::npos)
            << uitest::Utf8(messages.back());
        EXPECT_FALSE(fs::exists(out / "log.xlsx")) << "no file";
    }
}

class OperatorUserLogE2E : public UserLogE2E {
protected:
    const wchar_t *LoginName() const override { return L"op1"; }
    const wchar_t *LoginPassword() const override { return L"pw-op1"; }
};

TEST_F(OperatorUserLogE2E, TheOperatorSeesHisOwnRowsOnlyAndCannotDelete)
{
    auto dlg = Open();
    auto *users = dlg->Control<CSUIComboBox>(CUserLogDlg::kUser);
    EXPECT_EQ(users->currentText(), QStringLiteral("op1"));
    EXPECT_FALSE(users->isEnabled());
    EXPECT_FALSE(dlg->Control<CSUIButton>(CUserLogDlg::kDelete)->isEnabled());
    ASSERT_GT(dlg->List()->GetItemCount(), 0);
    for (const std::wstring &name : Column(dlg->List(), 3))
        EXPECT_EQ(name, L"op1");
    // Handed the administrator's id, the master still lists his rows only.
    users->setEnabled(true);
    users->setCurrentIndex(users->findText(QStringLiteral("admin")));
    Click(*dlg, CUserLogDlg::kQuery);
    EXPECT_EQ(dlg->LastQuery().user, L"RT_USER.admin");
    ASSERT_GT(dlg->List()->GetItemCount(), 0);
    for (const std::wstring &name : Column(dlg->List(), 3))
        EXPECT_EQ(name, L"op1");

    // A deletion the master refuses leaves the list, labels and paging.
    const std::vector<std::wstring> before = Column(dlg->List(), 0);
    const std::wstring labels = dlg->PageLabelText(CUserLogDlg::kEntryCount);
    const std::uint32_t total = dlg->Paging().Total();
    dlg->List()->SetItemState(0, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    auto *remove = dlg->Control<CSUIButton>(CUserLogDlg::kDelete);
    remove->setEnabled(true);
    Click(*dlg, CUserLogDlg::kDelete);
    EXPECT_NE(watch->last & 0xFFFFFFFFu, 0u) << "the master lets the administrator only delete";
    EXPECT_EQ(Column(dlg->List(), 0), before);
    EXPECT_EQ(dlg->PageLabelText(CUserLogDlg::kEntryCount), labels);
    EXPECT_EQ(dlg->Paging().Total(), total);
}

// The master refuses an operator's deletion (only the administrator deletes
// user-log rows): the real result window says so, the refusal's own row is
// read back in the window with the same words, and the rows stay.
TEST_F(OperatorUserLogE2E, ARefusedDeletionSaysWhyAndItsRowIsReadBackWithTheWords)
{
    uitest::CloseResultWindows(); // what earlier tests of the process left open
    auto dlg = Open();
    const int stored = uitest::StoredRowCountIn(master.dir.path() / "userlog.sql", "userLogTable");
    ASSERT_GT(dlg->List()->GetItemCount(), 0);
    const std::uint32_t total = dlg->Paging().Total();
    dlg->List()->SetItemState(0, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    auto *remove = dlg->Control<CSUIButton>(CUserLogDlg::kDelete);
    remove->setEnabled(true); // as a client could send it: the window offers him none
    uitest::ScopedCodeTexts texts(L"en");
    const wchar_t *words = L"The master refused the request; it was not carried out.";
    Click(*dlg, CUserLogDlg::kDelete);
    ASSERT_TRUE(Spin([] { return !uitest::ShownResultWindows().empty(); })) << "no result window";
    const auto shown = uitest::ShownResultWindows();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].summary.find(words), std::wstring::npos) << uitest::Utf8(shown[0].All());
    uitest::CloseResultWindows();
    EXPECT_EQ(uitest::StoredRowCountIn(master.dir.path() / "userlog.sql", "userLogTable"), stored + 1)
        << "every row kept, the refusal's added";
    Click(*dlg, CUserLogDlg::kQuery);
    EXPECT_EQ(dlg->Paging().Total(), total + 1);
    const std::vector<std::wstring> results = Column(dlg->List(), 7);
    EXPECT_TRUE(std::any_of(results.begin(), results.end(),
                            [&](const std::wstring &r) { return r.find(words) != std::wstring::npos; }))
        << "the refusal's row says why";
}

} // namespace

namespace {

// The administration of MakeAdministrationRows in the user log window, as
// the administrator sees every user's rows.
class UserLogDetailsE2E : public UserLogE2E {
protected:
    int AdminLogins() const override { return 0; }
    int OperatorLogins() const override { return 0; }
    std::string LoggedActions() const override { return kAdministrationActions; }
    void BeforeClient() override { MakeAdministrationRows(master.port); }

    // The shown row whose action and detail cells hold these texts; -1: none.
    static int RowWith(const CSUIListCtrl *list, const std::wstring &action, const std::wstring &detail)
    {
        for (int r = 0; r < list->GetItemCount(); ++r)
            if (list->GetItemText(r, 5) == action && list->GetItemText(r, 6).find(detail) != std::wstring::npos)
                return r;
        return -1;
    }
    static std::string Cells(const CSUIListCtrl *list)
    {
        std::string out;
        for (int r = 0; r < list->GetItemCount(); ++r)
            out += e2e::Narrow(list->GetItemText(r, 5) + L" | " + list->GetItemText(r, 7) + L" | " +
                               list->GetItemText(r, 6)) + "\n";
        return out;
    }
};

} // namespace

// Each row of administration names what it changed (type and name) in its
// detail column; a refusal shows why; the tooltip and the window a double
// click opens hold the whole detail; the export writes it in column H.
TEST_F(UserLogDetailsE2E, EachRowNamesItsRecordAndARefusalSaysWhy)
{
    auto dlg = Open();
    dlg->Control<CSUIComboBox>(CUserLogDlg::kUser)->setCurrentIndex(0); // every user
    Click(*dlg, CUserLogDlg::kQuery);
    const CSUIListCtrl *list = dlg->List();
    const std::string cells = Cells(list);
    for (const auto &[action, detail] : std::vector<std::pair<std::wstring, std::wstring>>{
             {warnlog::ActionText(L"COMMAND_ADD_RESOURCE"), L"Processor: Demo ORV"},
             {warnlog::ActionText(L"COMMAND_ADD_RESOURCE"), L"Display wall: Site wall"},
             {warnlog::ActionText(L"COMMAND_ADD_RESOURCE"), L"Signal: Camera 1"},
             {warnlog::ActionText(L"COMMAND_MODIFY_RESOURCE"), L"Signal: Lobby camera"},
         })
        EXPECT_GE(RowWith(list, action, detail), 0) << e2e::Narrow(detail) << "\n" << cells;
    // The refusals: each row has a detail that says why.
    const int window = RowWith(list, warnlog::ActionText(L"COMMAND_CREATE_WINDOW"), L"");
    ASSERT_GE(window, 0) << cells;
    EXPECT_FALSE(list->GetItemText(window, 6).empty()) << cells;
    const int refusedDelete = RowWith(list, warnlog::ActionText(L"COMMAND_DELETE_RESOURCE"), L"");
    ASSERT_GE(refusedDelete, 0) << cells;
    EXPECT_FALSE(list->GetItemText(refusedDelete, 6).empty()) << cells;

    // The tooltip of a row is its whole detail.
    const int added = RowWith(list, warnlog::ActionText(L"COMMAND_ADD_RESOURCE"), L"Processor: Demo ORV");
    ASSERT_GE(added, 0);
    auto *view = const_cast<CSUIListCtrl *>(list);
    const QRect rect = view->visualRect(view->ListModel()->index(added, 6));
    QHelpEvent help(QEvent::ToolTip, rect.center(), view->viewport()->mapToGlobal(rect.center()));
    QCoreApplication::sendEvent(view->viewport(), &help);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_NE(QToolTip::text().toStdWString().find(L"Processor: Demo ORV"), std::wstring::npos)
        << QToolTip::text().toStdString();
    QToolTip::hideText();

    // A double click opens the row's detail window.
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    ASSERT_TRUE(Spin([&] { return dlg->DetailWindow() && dlg->DetailWindow()->isVisible(); }));
    const auto *text = dlg->DetailWindow()->findChild<QPlainTextEdit *>();
    ASSERT_NE(text, nullptr);
    EXPECT_NE(text->toPlainText().toStdWString().find(L"Processor: Demo ORV"), std::wstring::npos)
        << text->toPlainText().toStdString();
    EXPECT_NE(text->toPlainText().toStdWString().find(warnlog::ActionText(L"COMMAND_ADD_RESOURCE")), std::wstring::npos);
    dlg->DetailWindow()->close();

    // The export: the same detail texts in column H.
    script->path = (out / "details").wstring();
    const int before = watch->exports;
    dlg->Control<CSUIButton>(CUserLogDlg::kExport)->click();
    ASSERT_TRUE(watch->WaitExports(before + 1));
    const xlsxtest::Sheet sheet = xlsxtest::ReadFirstSheet((out / "details.xlsx").string());
    ASSERT_TRUE(sheet.ok);
    EXPECT_EQ(sheet.cells.at({0, 7}).text, e2e::Narrow(warnlog::Text(L"IDS_STR_DETAILS")));
    std::string column;
    for (int r = 1; r < sheet.rows(); ++r)
        if (sheet.cells.count({r, 7}))
            column += sheet.cells.at({r, 7}).text + "\n";
    for (const char *part : {"Processor: Demo ORV", "Display wall: Site wall", "Signal: Lobby camera"})
        EXPECT_NE(column.find(part), std::string::npos) << part << "\n" << column;
}

namespace {

// The signal store's agent, counting the requests for ids the store lacks.
struct CountingSignalAgent : CTVKResourceAgent {
    CountingSignalAgent() : CTVKResourceAgent(RT_SIGNAL) {}
    void GetMultiResourceDetail(const std::list<const std::wstring *> &ids, const std::list<const wchar_t *> &names,
                                bool detail, std::list<std::shared_ptr<TVK_RESOURCE>> &out) override
    {
        ++asked;
        CTVKResourceAgent::GetMultiResourceDetail(ids, names, detail, out);
    }
    std::atomic<int> asked{0};
};

// The administration rows, then the signal the refused window named
// deleted: that row's detail names a signal the master no longer has.
class UserLogDeletedSignalE2E : public UserLogDetailsE2E {
protected:
    void BeforeClient() override
    {
        ASSERT_NO_FATAL_FAILURE(MakeAdministrationRows(master.port));
        qsvtest::MasterClient admin;
        ASSERT_TRUE(admin.Connect(master.port));
        ASSERT_EQ(*admin.Login("admin", "482957").status, qsvtest::Master(0));
        const qsvtest::Reply del = admin.Request(
            0x2008, "<request version=\"1\"><record><item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.cam\"/></record></request>");
        ASSERT_TRUE(del.status && *del.status == qsvtest::Master(0)) << del.xml;
    }
    void TearDown() override
    {
        // The store keeps (and deletes) the agent it is given last.
        RegisterLocalResourceAgent(new CTVKResourceAgent(RT_SIGNAL));
        UserLogDetailsE2E::TearDown();
    }
    struct SaveTo : logbrowser::IExportUi {
        std::wstring path;
        std::wstring AskSaveFile(const std::wstring &, const std::wstring &, const std::wstring &) override
        {
            return path;
        }
        int Message(const std::wstring &, unsigned) override { return logbrowser::kAnswerOk; }
        bool Progress(std::uint64_t, std::uint64_t) override { return true; }
    };
};

} // namespace

// Rows naming a signal the master no longer has cost no request each: the
// export lists the type once rather than asking for the missing id per row.
TEST_F(UserLogDeletedSignalE2E, ExportAsksForNoMissingNamePerRow)
{
    CountingSignalAgent agent;
    RegisterLocalResourceAgent(&agent);
    for (int i = 0; i < 3; ++i) {
        SaveTo ui;
        ui.path = (out / ("deleted" + std::to_string(i) + ".xlsx")).wstring();
        warnlog::SheetQuery query;
        query.kind = warnlog::LogKind::UserLog;
        ASSERT_EQ(warnlog::ExportLogSheet(query, ui), logbrowser::ExportOutcome::Exported);
    }
    EXPECT_EQ(agent.asked.load(), 0);
}
