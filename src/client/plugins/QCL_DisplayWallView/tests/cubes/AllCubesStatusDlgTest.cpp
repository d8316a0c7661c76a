// The all-cubes status dialog under the offscreen platform against the fake
// master: the query keys of the mode and the RaVond flag, the single-unit
// rows with the duplicate refusal, the cell colours and labels (tables), the
// all-units query behind the progress window in requests of at most 256
// units, its failure shown after the worker ended, a wall without units,
// and the opener on the cube status dialog.
#include "../ModalProbe.h"
#include "CubeTestSupport.h"
#include "WmStacking.h"

#include "../../cubes/AllCubesStatusDlg.h"
#include "../../cubes/CubeStatusInfoDlg.h"
#include "../../options/DlgReadingParam.h"

#include <QCL_SoftwareUI/ErrorDlg.h>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

using namespace walltest;
using namespace wallview;
using namespace wallview::cubes;

namespace allcubes_tests {

// The units a request names, in its order.
std::vector<std::wstring> NamedUnits(const std::wstring &body)
{
    std::vector<std::wstring> out;
    const std::wstring open = L"oid=\"RT_CUBE.";
    for (auto at = body.find(open); at != std::wstring::npos; at = body.find(open, at + 1)) {
        const auto start = at + 5;
        out.push_back(body.substr(start, body.find(L'"', start) - start));
    }
    return out;
}

TEST(AllCubesGrid, LabelsAndCellColours)
{
    EXPECT_EQ(CubeLabel(3, 7), QStringLiteral("03-07"));
    EXPECT_EQ(CubeLabel(100, 2), QStringLiteral("100-02"));
    struct Case {
        int column;
        std::wstring text;
        bool red;
    };
    const Case cases[] = {
        {3, L"\u5f02\u5e38", true}, {21, L"\u5f02\u5e38", false}, {0, L"", true},
        {20, L"", true},            {21, L"", false},             {5, L"ok", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CAllCubesGrid::Abnormal(c.column, c.text), c.red) << c.column;
}

class AllCubes : public CubeDialogFixture {
protected:
    void SetUp() override
    {
        CubeDialogFixture::SetUp();
        auto fail = failing;
        auto gate = gate_;
        AnswerWith([fail, gate](const fake::Received &q) -> std::optional<std::wstring> {
            if (q.header.code != 0x5008)
                return fake::Reply(0);
            {
                // A test may hold the answers back until it lets them go.
                std::unique_lock<std::mutex> g(gate->lock);
                ++gate->arrived;
                gate->changed.notify_all();
                gate->changed.wait_for(g, std::chrono::seconds(20), [&] { return !gate->hold; });
            }
            const std::wstring flag = Between(q.body, L"<flag>", L"</flag>");
            std::wstring items;
            for (const std::wstring &unit : NamedUnits(q.body)) {
                std::wstring options = L"<item oid=\"Key-" + XmlEscaped(flag) + L"\" value=\"" + unit + L"\"/>"
                                       L"<item oid=\"\" value=\"keyless\"/><item oid=\"State\" value=\"\u5f02\u5e38\"/>";
                if (flag == L"raVond-Status" || flag == L"Ravond-Version")
                    options += L"<item oid=\"Kxl3_RaVond_CubeStatus\" "
                               L"value=\"1-2-3-4-5-6-7-8-9-10-11-12-13-0-0-1-3-9-100\"/>";
                items += L"<item oid=\"" + unit + L"\" type=\"4103\"><option>" + options + L"</option></item>";
            }
            return *fail ? fake::Reply(fake::MasterStatus(0x2013), L"<record>" + items + L"</record>", L"E.3")
                         : fake::Reply(0, L"<record>" + items + L"</record>");
        });
    }
    void TearDown() override
    {
        Release();
        CubeDialogFixture::TearDown();
    }
    void Release()
    {
        std::lock_guard<std::mutex> g(gate_->lock);
        gate_->hold = false;
        gate_->changed.notify_all();
    }
    std::vector<std::wstring> Flags()
    {
        std::vector<std::wstring> out;
        for (const std::wstring &b : rec->Bodies(0x5008))
            out.push_back(Between(b, L"<flag>", L"</flag>"));
        return out;
    }
    static std::vector<std::wstring> Row(CSUIListCtrl *g, int row)
    {
        std::vector<std::wstring> out;
        for (int c = 0; c < g->GetColumnCounts(); ++c)
            out.push_back(g->GetItemText(row, c));
        return out;
    }
    struct Gate {
        std::mutex lock;
        std::condition_variable changed;
        bool hold = false;
        int arrived = 0;
    };
    std::shared_ptr<bool> failing = std::make_shared<bool>(false);
    std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
};

TEST_F(AllCubes, SingleUnitsFirstTheVersionThenTheModeOneRowPerUnit)
{
    auto wall = WallOfUnits(L"RT_WALL.all", {{2, 10}, {1, 1}, {10, 2}});
    CDlgCubeAllStatus dlg(wall, true);
    dlg.show();
    // Sorted labels, the wall's first unit chosen.
    EXPECT_EQ(Items(dlg.Units()), (QStringList{QStringLiteral("01-01"), QStringLiteral("02-10"), QStringLiteral("10-02")}));
    EXPECT_EQ(dlg.Units()->currentText(), QStringLiteral("02-10"));
    EXPECT_TRUE(dlg.ModeWord().empty());
    EXPECT_TRUE(rec->Bodies(0x5008).empty()); // nothing asked at opening

    dlg.QueryUnitButton()->click();
    EXPECT_EQ(Flags(), (std::vector<std::wstring>{L"Ravond-Version"}));
    CAllCubesGrid *g = dlg.Grid();
    ASSERT_EQ(g->GetItemCount(), 1);
    // Label, the key's item, the keyless item's value (no title of its own),
    // "异常", then the 17 expanded rows; power fields 0, 1, 3, 9.
    const auto row = Row(g, 0);
    ASSERT_GE(row.size(), 4u);
    EXPECT_EQ(row[0], L"02-10");
    EXPECT_EQ(row[1], L"RT_CUBE.c2_10");
    EXPECT_EQ(row[2], L"keyless");
    EXPECT_EQ(g->GetColumnCounts(), 1 + 2 + 17); // the keyless item has no column title
    EXPECT_EQ(g->GetItemText(0, 3 + 13), L"Kxl3_RaVond_Power_Non");
    EXPECT_EQ(g->GetItemText(0, 3 + 14), L"Kxl3_RaVond_Power_Unsual");
    EXPECT_EQ(g->GetItemText(0, 3 + 15), L"Kxl3_RaVond_Power_Ok");
    EXPECT_EQ(g->GetItemText(0, 3 + 16), L""); // unknown power state: empty, drawn on red
    EXPECT_EQ(g->OnGetCellBkColor(0, 3 + 16), QColor(255, 0, 0));
    EXPECT_EQ(g->OnGetCellBkColor(0, 0), QColor(255, 255, 255));

    // The same unit again: refused, one row stays.
    dlg.QueryUnitButton()->click();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], L"RESOURCEESIT");
    EXPECT_EQ(g->GetItemCount(), 1);
    // Another unit adds its row.
    dlg.Units()->setCurrentIndex(0);
    dlg.QueryUnitButton()->click();
    EXPECT_EQ(g->GetItemCount(), 2);
    EXPECT_EQ(g->GetItemText(1, 0), L"01-01");

    // Status chosen: the next query starts a new grid with the status items.
    dlg.Mode()->setCurrentIndex(1);
    dlg.OnModeChanged(1);
    EXPECT_EQ(g->GetItemCount(), 2); // the grid waits for the next query
    dlg.QueryUnitButton()->click();
    EXPECT_EQ(Flags().back(), L"raVond-Status");
    ASSERT_EQ(g->GetItemCount(), 1);
    EXPECT_EQ(g->GetItemText(0, 0), L"01-01");
    // Back to the version: cleared first again.
    dlg.Mode()->setCurrentIndex(0);
    dlg.OnModeChanged(0);
    dlg.QueryUnitButton()->click();
    EXPECT_EQ(Flags().back(), L"Ravond-Version");
    EXPECT_EQ(g->GetItemCount(), 1);
    // Clear empties everything; the same unit is taken again.
    dlg.OnClearGrid();
    EXPECT_EQ(g->GetItemCount(), 0);
    EXPECT_EQ(g->GetColumnCounts(), 0);
    dlg.QueryUnitButton()->click();
    EXPECT_EQ(g->GetItemCount(), 1);
    EXPECT_TRUE(errors.empty());
}

TEST_F(AllCubes, AChosenUnitIsAskedWithThePlainKeysOnlyAFailureShows)
{
    CDlgCubeAllStatus dlg(WallOfUnits(L"RT_WALL.pick", {{0, 0}, {0, 1}}), true);
    dlg.show();
    dlg.Units()->setCurrentIndex(1);
    dlg.OnUnitChanged(1);
    EXPECT_EQ(Flags(), (std::vector<std::wstring>{L"Version"}));
    EXPECT_EQ(dlg.Grid()->GetItemCount(), 0);
    EXPECT_TRUE(errors.empty());
    *failing = true;
    dlg.OnModeChanged(1);
    dlg.OnUnitChanged(1);
    EXPECT_EQ(Flags().back(), L"Status");
    EXPECT_EQ(errors, (std::vector<std::uint64_t>{fake::MasterStatus(0x2013)}));
    EXPECT_EQ(dlg.Grid()->GetItemCount(), 0);
}

// A unit's query the master fails (a unit it has no status read for) shows
// the failure's window alone: no "no device answered" box over it.
TEST_F(AllCubes, AFailedUnitQueryShowsItsFailureAndNoSecondBox)
{
    *failing = true;
    CDlgCubeAllStatus dlg(WallOfUnits(L"RT_WALL.fail", {{0, 0}, {0, 1}}), false);
    dlg.show();
    warnings.clear();
    errors.clear();
    dlg.QueryUnitButton()->click();
    EXPECT_EQ(errors, (std::vector<std::uint64_t>{fake::MasterStatus(0x2013)}));
    EXPECT_TRUE(warnings.empty()) << QString::fromStdWString(warnings.empty() ? L"" : warnings.front()).toStdString();
    EXPECT_EQ(dlg.Grid()->GetItemCount(), 0);
}

TEST_F(AllCubes, AllUnitsOfAWallOf300InRequestsOf256And44BehindTheProgressWindow)
{
    {
        std::lock_guard<std::mutex> g(gate_->lock);
        gate_->hold = true;
    }
    auto wall = MakeWall(L"RT_WALL.big", L"Big", 15, 20); // 300 units
    CDlgCubeAllStatus dlg(wall, false);
    dlg.show();
    bool stayed = false;
    const bool shown = WithNextModal<CDlgProgress>([&] { dlg.QueryAllButton()->click(); },
                                                   [&](CDlgProgress &progress) {
                                                       // Escape while the worker runs: the window stays.
                                                       progress.reject();
                                                       stayed = progress.isVisible();
                                                       Release();
                                                   });
    ASSERT_TRUE(shown);
    EXPECT_TRUE(stayed);
    const auto bodies = rec->Bodies(0x5008);
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(NamedUnits(bodies[0]).size(), 256u);
    EXPECT_EQ(NamedUnits(bodies[1]).size(), 44u);
    EXPECT_EQ(Between(bodies[0], L"<flag>", L"</flag>"), L"Version");
    CAllCubesGrid *g = dlg.Grid();
    ASSERT_EQ(g->GetItemCount(), 300);
    EXPECT_EQ(g->GetItemText(0, 0), L"00-00");
    EXPECT_EQ(g->GetItemText(255, 0), L"12-15");
    EXPECT_EQ(g->GetItemText(256, 0), L"12-16");
    EXPECT_EQ(g->GetItemText(299, 0), L"14-19");
    EXPECT_EQ(g->GetItemText(299, 1), L"RT_CUBE.u14_19");
    EXPECT_EQ(g->GetColumnCounts(), 1 + 2);
    EXPECT_TRUE(errors.empty());
    // A single-unit query afterwards starts its own grid (none was collected).
    dlg.QueryUnitButton()->click();
    EXPECT_EQ(g->GetItemCount(), 1);
}

TEST_F(AllCubes, AFailedAllUnitsQueryIsShownAfterTheWorkerEnded)
{
    *failing = true;
    bool progressOpenAtFailure = true;
    wallview::CanvasPrompts::Instance().SetDeviceErrors(
        [&](std::uint64_t code, const std::list<OPERATION_ERROR_INFO> &) {
            errors.push_back(code);
            progressOpenAtFailure = dynamic_cast<CDlgProgress *>(QApplication::activeModalWidget()) != nullptr;
        });
    CDlgCubeAllStatus dlg(WallOfUnits(L"RT_WALL.fail", {{0, 0}, {0, 1}}), false);
    dlg.show();
    dlg.OnModeChanged(1);
    ASSERT_TRUE(WithNextModal<CDlgProgress>([&] { dlg.QueryAllButton()->click(); }, [](CDlgProgress &) {}));
    EXPECT_EQ(errors, (std::vector<std::uint64_t>{fake::MasterStatus(0x2013)}));
    EXPECT_FALSE(progressOpenAtFailure);
    EXPECT_EQ(Flags(), (std::vector<std::wstring>{L"Status"}));
    // The library carries no records with a failure: the grid stays as it was.
    EXPECT_EQ(dlg.Grid()->GetItemCount(), 0);
}

TEST_F(AllCubes, AWallWithoutUnitsOpensEmptyAndSendsNothing)
{
    CDlgCubeAllStatus dlg(WallOfUnits(L"RT_WALL.none", {}), false);
    dlg.show();
    EXPECT_EQ(dlg.Units()->count(), 0);
    dlg.QueryUnitButton()->click();
    dlg.QueryAllButton()->click();
    EXPECT_TRUE(rec->got.empty());
    EXPECT_EQ(dlg.Grid()->GetItemCount(), 0);
    EXPECT_TRUE(warnings.empty());
}

TEST_F(AllCubes, TheCubeStatusDialogOpensItForItsWall)
{
    auto wall = WallOfUnits(L"RT_WALL.open", {{0, 0}, {1, 3}});
    CCubeStatusInfoDlg dlg(L"RT_CUBE.c1_3", wall, false, true);
    dlg.show();
    QStringList labels;
    ASSERT_TRUE(WithNextModal<CDlgCubeAllStatus>([&] { dlg.MultiWallButton()->click(); },
                                                 [&](CDlgCubeAllStatus &all) {
                                                     labels = Items(all.Units());
                                                     all.QueryUnitButton()->click();
                                                 }));
    EXPECT_EQ(labels, (QStringList{QStringLiteral("00-00"), QStringLiteral("01-03")}));
    EXPECT_EQ(Flags().back(), L"Ravond-Version"); // the RaVond flag passed on
    CCubeStatusInfoDlg board(L"RT_CUBE.c1_3", wall, true, true);
    EXPECT_FALSE(board.MultiWallButton()->isEnabled());
}

// Under a real window manager, the all-units status modal over the main
// window: the result window of a query the units refuse is mapped above the
// dialog, where the operator sees it, not below the main window. One case
// per query. Skipped without openbox or an X display (the program's _wm
// ctest entry has both).
TEST_F(AllCubes, UnderAWindowManagerARefusedQueryShowsItsResultWindowAboveTheDialog)
{
    if (const std::string why = uitest::WindowManagerRunning(); !why.empty())
        GTEST_SKIP() << why;
    uitest::ScopedShownTexts texts(PLEXA_RUNTIME_DIR L"/lang/", {kModuleName});
    uitest::ExpectEachResultWindowAbove<CErrorDlg, CDlgCubeAllStatus>(
        {
            {"another unit chosen",
             [](CDlgCubeAllStatus &d) {
                 d.Units()->setCurrentIndex(1);
                 d.OnUnitChanged(1);
             },
             "all_cubes_refused_unit.png"},
            {"the chosen unit queried", [](CDlgCubeAllStatus &d) { d.OnQueryUnit(); }, "all_cubes_refused_query.png"},
        },
        {.open =
             [&](int) {
                 CanvasPrompts::Instance().SetDeviceErrors({}); // the real result window
                 return std::make_unique<CDlgCubeAllStatus>(WallOfUnits(L"RT_WALL.wm", {{0, 0}, {0, 1}}), true);
             },
         .refuse = [&](bool refuse) { *failing = refuse; }});
}

} // namespace allcubes_tests
