// The warning and event window against the real master: warnings and events
// put into the master's stores before it starts.
#include "LogsFixture.h"
#include "RoadFailures.h"

#include "module/RowTexts.h"
#include "warn_log/WarnLogDlg.h"

#include <plexa_sqlite/CppSQLite3.h>

#include <QCL_SoftwareUI/MFCListCtrl.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIDateTimeCtrl.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>

using namespace logse2e;
using warnlog::CWarnLogDlg;

namespace {

class WarnLogE2E : public LogsE2E {
protected:
    std::vector<std::shared_ptr<STU_WARN_INFO>> Warnings() const override
    {
        return {Warning(60, 10, L"proc-a"), Warning(50, 0x12345, L"proc-b"), Warning(40, 11, L"matrix-c", RT_MATRIX),
                Warning(60 * 24 * 20, 10, L"too old")};
    }
    std::vector<std::shared_ptr<STU_EVENT_INFO>> Events() const override
    {
        return {Event(30, 41, L"proc-a"), Event(20, 42, L"proc-b")};
    }
    std::unique_ptr<CWarnLogDlg> Open()
    {
        auto dlg = std::make_unique<CWarnLogDlg>();
        watch = std::make_unique<Watch<CWarnLogDlg>>(*dlg);
        dlg->show();
        EXPECT_TRUE(watch->WaitAnswers(1));
        return dlg;
    }
    void Click(CWarnLogDlg &dlg, int id)
    {
        const int before = watch->answers;
        dlg.Control<CSUIButton>(id)->click();
        EXPECT_TRUE(watch->WaitAnswers(before + 1)) << "button " << id;
    }
    static std::vector<std::wstring> Column(const CSUIListCtrl *list, int column)
    {
        std::vector<std::wstring> out;
        for (int r = 0; r < list->GetItemCount(); ++r)
            out.push_back(list->GetItemText(r, column));
        return out;
    }
    std::unique_ptr<Watch<CWarnLogDlg>> watch;
};

TEST_F(WarnLogE2E, OpensOnTheLastTenDaysOfWarnings)
{
    auto dlg = Open();
    EXPECT_EQ(dlg->Type(), CWarnLogDlg::kWarnings);
    EXPECT_TRUE(dlg->WarnList()->isVisible());
    EXPECT_FALSE(dlg->EventList()->isVisible());
    EXPECT_TRUE(dlg->Control<CSUIComboBox>(CWarnLogDlg::kType)->isVisible()) << "warnings or events, to choose";
    const auto *start = dlg->Control<CSUIDateTiemCtrl>(CWarnLogDlg::kStart);
    const auto *end = dlg->Control<CSUIDateTiemCtrl>(CWarnLogDlg::kEnd);
    EXPECT_EQ(start->dateTime().daysTo(end->dateTime()), 10);
    const CSUIListCtrl *list = dlg->WarnList();
    ASSERT_EQ(list->GetItemCount(), 3) << "the warning of twenty days ago is out of range";
    EXPECT_EQ(Column(list, 0), (std::vector<std::wstring>{L"1", L"2", L"3"}));
    EXPECT_EQ(Column(list, 3), (std::vector<std::wstring>{L"matrix-c", L"proc-b", L"proc-a"}));
    EXPECT_EQ(Column(list, 5), (std::vector<std::wstring>{L"000b", L"12345", L"000a"}));
    EXPECT_EQ(Column(list, 4), (std::vector<std::wstring>{L"2", L"2", L"2"}));
    // The warning-code table knows code 10 of a processor only.
    EXPECT_EQ(Column(list, 6), (std::vector<std::wstring>{L"", L"", L"Fan failed"}));
    EXPECT_EQ(list->GetItemText(2, 2), DeviceType2LocalStr(RT_PROCESSOR));
    EXPECT_EQ(dlg->PageLabelText(CWarnLogDlg::kEntryCount), L"3 entries");
}

TEST_F(WarnLogE2E, DeletingARangeOfWarningsAndOfEvents)
{
    auto dlg = Open();
    CSUIListCtrl *list = dlg->WarnList();
    ASSERT_EQ(list->GetItemCount(), 3);
    list->SetItemState(0, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    list->SetItemState(1, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    const std::wstring upper = list->GetItemText(0, 1), lower = list->GetItemText(1, 1);
    Click(*dlg, CWarnLogDlg::kDelete);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], L"Delete the entries from " + lower + L" to " + upper + L"?");
    EXPECT_EQ(askedCaptions[0], L"Confirm") << "a question";
    EXPECT_EQ(dlg->LastDeletion().starttime, warnlog::UtcTime(lower));
    EXPECT_EQ(dlg->LastDeletion().endtime, warnlog::UtcTime(upper));
    // The window asked again: the two are gone (0x5003 ran on the master).
    EXPECT_EQ(Column(dlg->WarnList(), 3), (std::vector<std::wstring>{L"proc-a"}));

    // Events: type 1 on the selector.
    auto *types = dlg->Control<CSUIComboBox>(CWarnLogDlg::kType);
    const int before = watch->answers;
    types->setCurrentIndex(1);
    ASSERT_TRUE(watch->WaitAnswers(before + 1));
    EXPECT_EQ(dlg->Type(), CWarnLogDlg::kEvents);
    EXPECT_TRUE(dlg->EventList()->isVisible());
    EXPECT_FALSE(dlg->WarnList()->isVisible());
    CSUIListCtrl *events = dlg->EventList();
    ASSERT_EQ(events->GetItemCount(), 2) << "0x5002 answered the events";
    EXPECT_EQ(Column(events, 2), (std::vector<std::wstring>{L"proc-b", L"proc-a"}));
    EXPECT_EQ(Column(events, 4), (std::vector<std::wstring>{L"42", L"41"}));
    EXPECT_EQ(Column(events, 5), (std::vector<std::wstring>{L"3", L"3"}));
    EXPECT_EQ(Column(events, 6), (std::vector<std::wstring>{L"event 42", L"event 41"}));
    EXPECT_EQ(Column(events, 7), (std::vector<std::wstring>{L"x=42", L"x=41"}));
    events->SetItemState(0, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    const std::wstring eventTime = events->GetItemText(0, 3);
    Click(*dlg, CWarnLogDlg::kDelete);
    EXPECT_EQ(dlg->LastDeletion().starttime, warnlog::UtcTime(eventTime));
    EXPECT_EQ(Column(dlg->EventList(), 2), (std::vector<std::wstring>{L"proc-a"})) << "0x5007 deleted the event";

    // Reset: warnings again, an empty list until the next query.
    dlg->Control<CSUIButton>(CWarnLogDlg::kReset)->click();
    EXPECT_EQ(dlg->Type(), CWarnLogDlg::kWarnings);
    EXPECT_TRUE(dlg->WarnList()->isVisible());
    EXPECT_FALSE(dlg->EventList()->isVisible());
    EXPECT_EQ(dlg->WarnList()->GetItemCount(), 0);
    EXPECT_EQ(types->currentIndex(), 0);
    EXPECT_EQ(dlg->PageLabelText(CWarnLogDlg::kEntryCount), L"0 entries");
    EXPECT_EQ(dlg->PageLabelText(CWarnLogDlg::kCurrentPage), L"Page 1");
}

// The master's warning and event stores failing under the window: the
// warning store refusing a deletion (a trigger in the master's own file) and
// the event store that cannot be read (its table renamed away). The real
// result window says why (in English, then in Chinese); the master's user
// log (a store of its own) holds the failed deletion with the status, and
// no row for the failed read (a refused read of records changed nothing and
// writes none); nothing is shown as done: the warnings stay listed and
// stored, no event is listed and no count claims an empty store.
TEST_F(WarnLogE2E, WhatTheStoresCannotDeleteOrReadSaysWhyIsLoggedAndShowsNoSuccess)
{
    uitest::CloseResultWindows(); // what earlier tests of the process left open
    auto dlg = Open();
    ASSERT_EQ(dlg->WarnList()->GetItemCount(), 3);
    const auto shownWords = [](const wchar_t *words) {
        ASSERT_TRUE(Spin([] { return !uitest::ShownResultWindows().empty(); })) << "no result window";
        const auto shown = uitest::ShownResultWindows();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].summary.find(words), std::wstring::npos) << uitest::Utf8(shown[0].All());
        uitest::CloseResultWindows();
    };
    {
        SCOPED_TRACE("the warning store refuses a deletion");
        const std::size_t logged = uitest::FailedUserLogRows(L"COMMAND_DELETE_WARN").size();
        uitest::StoreRefusal refusal(master.dir.path() / "warn.sql", "BEFORE DELETE ON warnTable");
        ASSERT_TRUE(refusal.Ok()) << refusal.Error();
        const std::vector<std::wstring> before = Column(dlg->WarnList(), 3);
        const std::wstring entries = dlg->PageLabelText(CWarnLogDlg::kEntryCount);
        dlg->WarnList()->SetItemState(0, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
        {
            uitest::ScopedCodeTexts texts(L"en");
            Click(*dlg, CWarnLogDlg::kDelete);
            ASSERT_NO_FATAL_FAILURE(shownWords(L"The change could not be stored"));
        }
        EXPECT_EQ(Column(dlg->WarnList(), 3), before);
        EXPECT_EQ(dlg->PageLabelText(CWarnLogDlg::kEntryCount), entries);
        refusal.Lift();
        EXPECT_EQ(uitest::StoredRowCountIn(master.dir.path() / "warn.sql", "warnTable"), 4) << "every warning kept";
        const auto rows = uitest::FailedUserLogRows(L"COMMAND_DELETE_WARN");
        ASSERT_EQ(rows.size(), logged + 1) << "the failed deletion is logged";
        EXPECT_EQ(rows.back().status, qsvtest::Master(0x1000)) << std::hex << rows.back().status;
    }
    {
        SCOPED_TRACE("the event store cannot be read");
        const std::size_t logged = uitest::FailedUserLogRows(L"COMMAND_QUERY_EVENT").size();
        uitest::StoreUnreadable unreadable(master.dir.path() / "event.sql", "eventTable");
        ASSERT_TRUE(unreadable.Ok()) << unreadable.Error();
        {
            uitest::ScopedCodeTexts texts(L"chs");
            auto *types = dlg->Control<CSUIComboBox>(CWarnLogDlg::kType);
            const int answers = watch->answers;
            types->setCurrentIndex(1);
            ASSERT_TRUE(watch->WaitAnswers(answers + 1));
            // "The request failed inside the master; its log says why."
            ASSERT_NO_FATAL_FAILURE(shownWords(L"\u8bf7\u6c42\u5728\u4e3b\u63a7\u670d\u52a1\u5185\u90e8\u5931\u8d25"));
        }
        EXPECT_EQ(dlg->EventList()->GetItemCount(), 0) << "no event listed";
        EXPECT_EQ(dlg->PageLabelText(CWarnLogDlg::kEntryCount), L"") << "no empty store shown";
        unreadable.Lift();
        EXPECT_EQ(uitest::FailedUserLogRows(L"COMMAND_QUERY_EVENT").size(), logged);
        EXPECT_EQ(uitest::StoredRowCountIn(master.dir.path() / "event.sql", "eventTable"), 2) << "every event kept";
    }
}

// A processor of the protocol-described driver, linked by the master at its
// start, reports itself on line (under its address); the master stores the
// driver's event. A row
// a processor library of an earlier version stored, its time unpadded
// ("2027-1-3 9:5:7"), lies beside it in the event store.
class ProcessorEventWarnLogE2E : public WarnLogE2E {
protected:
    bool WithProcessor() const override { return true; }
    std::vector<std::shared_ptr<STU_EVENT_INFO>> Events() const override { return {}; }
    std::vector<std::string> StoredEventSql() const override
    {
        return {"INSERT INTO eventTable(MsgTime, DeviceName, DeviceType, Slot, MsgCode, MsgId, ExptType, MsgDescb, "
                "ExtContent) VALUES('" + OldTime() + "', 'old-proc', 0, 9, 8197, 0, 0, 'stored unpadded', '')"};
    }
    // Two hours ago (UTC) at minute 5, second 7, written without leading
    // zeros: the minute and second are always of one digit.
    static std::string OldTime()
    {
        const std::time_t t = std::time(nullptr) - 2 * 3600;
        std::tm u{};
        gmtime_r(&t, &u);
        return std::to_string(u.tm_year + 1900) + "-" + std::to_string(u.tm_mon + 1) + "-" +
               std::to_string(u.tm_mday) + " " + std::to_string(u.tm_hour) + ":5:7";
    }
    static std::wstring PaddedOldTime()
    {
        const std::time_t t = std::time(nullptr) - 2 * 3600;
        std::tm u{};
        gmtime_r(&t, &u);
        u.tm_min = 5;
        u.tm_sec = 7;
        wchar_t out[32] = {};
        std::wcsftime(out, 32, L"%Y-%m-%d %H:%M:%S", &u);
        return out;
    }
    // The processor's online event is in the master's event store.
    bool OnlineEventStored()
    {
        return Spin([&] {
            try {
                CppSQLite3DB db;
                db.open((master.dir.path() / "event.sql").string().c_str());
                return db.execScalar("select count(*) from eventTable where MsgDescb = 'the processor is online'") > 0;
            } catch (const CppSQLite3Exception &) {
                return false;
            }
        }, 30000);
    }
};

TEST_F(ProcessorEventWarnLogE2E, AProcessorsOnlineEventIsListedBesideARowStoredUnpadded)
{
    ASSERT_TRUE(OnlineEventStored()) << "the driver's online event never reached the master's store";
    auto dlg = Open();
    auto *types = dlg->Control<CSUIComboBox>(CWarnLogDlg::kType);
    ASSERT_TRUE(types->isVisible());
    ASSERT_TRUE(types->isEnabled());
    const int before = watch->answers;
    types->setCurrentIndex(1);
    ASSERT_TRUE(watch->WaitAnswers(before + 1));
    ASSERT_EQ(dlg->Type(), CWarnLogDlg::kEvents);
    const CSUIListCtrl *events = dlg->EventList();
    ASSERT_TRUE(events->isVisible());
    std::vector<std::wstring> rows;
    for (int r = 0; r < events->GetItemCount(); ++r)
        rows.push_back(events->GetItemText(r, 2) + L" | " + events->GetItemText(r, 3) + L" | " +
                       events->GetItemText(r, 6));
    std::string all;
    for (const auto &r : rows)
        all += QString::fromStdWString(r).toStdString() + "\n";
    // Newest first: the driver's event, then the old row, its time read and
    // shown in this client's zone as every other.
    ASSERT_EQ(events->GetItemCount(), 2) << all;
    // The processor by its name ("p1" at 127.0.0.1), not the address it
    // reported the event under; a device the store does not know by its text.
    EXPECT_EQ(events->GetItemText(0, 2), L"p1") << all;
    EXPECT_EQ(events->GetItemText(0, 6), L"the processor is online") << all;
    EXPECT_EQ(events->GetItemText(1, 2), L"old-proc") << all;
    EXPECT_EQ(events->GetItemText(1, 3), warnlog::LocalTime(PaddedOldTime())) << all;
    EXPECT_EQ(dlg->PageLabelText(CWarnLogDlg::kEntryCount), L"2 entries");
    // "Device type": the type's name as the client names resource types,
    // the old row's (stored without a type) its word for none; in Chinese
    // when the client runs in Chinese.
    EXPECT_EQ(events->GetItemText(0, 1), L"Processor") << all;
    EXPECT_EQ(events->GetItemText(1, 1), L"Unknown") << all;
    LoadProgramTexts("chs");
    Click(*dlg, CWarnLogDlg::kQuery);
    LoadProgramTexts("en");
    ASSERT_EQ(events->GetItemCount(), 2);
    EXPECT_EQ(events->GetItemText(0, 1), L"处理器");
    EXPECT_EQ(events->GetItemText(1, 1), L"未知");
}

class OperatorWarnLogE2E : public WarnLogE2E {
protected:
    const wchar_t *LoginName() const override { return L"op1"; }
    const wchar_t *LoginPassword() const override { return L"pw-op1"; }
};

TEST_F(OperatorWarnLogE2E, AnOperatorReadsButCannotDeleteOrChangeTheType)
{
    auto dlg = Open();
    EXPECT_EQ(dlg->WarnList()->GetItemCount(), 3);
    EXPECT_FALSE(dlg->Control<CSUIComboBox>(CWarnLogDlg::kType)->isEnabled());
    EXPECT_FALSE(dlg->Control<CSUIButton>(CWarnLogDlg::kDelete)->isEnabled());
}

} // namespace
