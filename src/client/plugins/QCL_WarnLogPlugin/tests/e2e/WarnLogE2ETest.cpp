// The warning and event window against the real master: warnings and events
// put into the master's stores before it starts.
#include "LogsFixture.h"

#include "warn_log/WarnLogDlg.h"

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
    EXPECT_FALSE(dlg->Control<CSUIComboBox>(CWarnLogDlg::kType)->isVisible()) << "the type selector stays hidden";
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

    // Events: type 1 on the hidden selector.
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
