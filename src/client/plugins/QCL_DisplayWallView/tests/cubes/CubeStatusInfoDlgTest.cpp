// The cube status and version dialog under the offscreen platform against
// the fake master: the unit labels and the preselected cube, the query keys
// of the cube kinds with their expanded rows, the interface-board variant,
// the cache, refresh, and which failures are reported.
#include "CubeTestSupport.h"

#include "../../cubes/CubeStatusInfoDlg.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>

using namespace walltest;
using namespace wallview;
using namespace wallview::cubes;

namespace cubeinfo_tests {

// The fake master echoes the query key and the cube of each request into its answer, so the grid
// shows which query filled it. Both RaVond keys also bring the packed cube entry, and the
// interface version key its own packed entry.
class CubeStatusInfo : public CubeDialogFixture {
protected:
    void SetUp() override
    {
        CubeDialogFixture::SetUp();
        // The answering function holds its own share of the flag, so a test can switch between
        // success and failure while a dialog is open.
        auto fail = failing;
        AnswerWith([fail](const fake::Received &q) -> std::optional<std::wstring> {
            if (q.header.code != 0x5008)
                return fake::Reply(0);
            const std::wstring flag = Between(q.body, L"<flag>", L"</flag>");
            const std::wstring cube = Between(q.body, L"oid=\"", L"\"");
            std::wstring items = L"<item oid=\"Key-" + XmlEscaped(flag) + L"\" value=\"" + XmlEscaped(cube) + L"\"/>"
                                 L"<item oid=\"Lamp\" value=\"on\"/>";
            if (flag == L"raVond-Status" || flag == L"Ravond-Version")
                items += L"<item oid=\"Kxl3_RaVond_CubeStatus\" value=\"1-2-3-4-5-6-7-8-9-10-11-12-13-0-3-3-3-3-100\"/>";
            if (flag == L"raVondInterface-Version")
                items += L"<item oid=\"Kxl3_RaVond_InterfaceVersion\" value=\"V1.2-F3-65.11-T9\"/>";
            const std::wstring record = L"<record><item oid=\"" + cube + L"\" type=\"4103\"><option>" + items +
                                        L"</option></item></record>";
            // The refusal still sends the record along. An empty grid after a failure therefore
            // shows that these rows were not used, not that there were none.
            return *fail ? fake::Reply(0x2011, record, L"E.3") : fake::Reply(0, record);
        });
    }
    // Units at (row, column) (2, 10), (10, 2), (3, 12) and (1, 1).
    std::shared_ptr<TVK_RESOURCE> Wall() { return WallOfUnits(L"RT_WALL.cubes", {{2, 10}, {10, 2}, {3, 12}, {1, 1}}); }
    // The status and version requests in the order they arrived, each as its key, a blank and the
    // cube. Tests compare the whole list, so an extra or repeated query fails them too.
    std::vector<std::wstring> Flags()
    {
        std::vector<std::wstring> out;
        for (const std::wstring &b : rec->Bodies(0x5008))
            out.push_back(Between(b, L"<flag>", L"</flag>") + L" " + Between(b, L"oid=\"", L"\""));
        return out;
    }
    static std::vector<std::wstring> Column(CKeepSelHighLightList *g, int col)
    {
        std::vector<std::wstring> out;
        for (int i = 0; i < g->GetItemCount(); ++i)
            out.push_back(g->GetItemText(i, col));
        return out;
    }
    std::shared_ptr<bool> failing = std::make_shared<bool>(false);
};

TEST_F(CubeStatusInfo, OpensOnTheClickedCubeWithLabelsSortedAsText)
{
    CCubeStatusInfoDlg dlg(L"RT_CUBE.c3_12", Wall(), false, false);
    dlg.show();
    EXPECT_EQ(CubeLabel(3, 12), QStringLiteral("03-12"));
    // The wall names its units in another order. The padding to two digits lets text order agree
    // with number order below 100: 02-10 comes before 10-02.
    EXPECT_EQ(Items(dlg.Selector(CStatusPanesDlg::Left)),
              (QStringList{QStringLiteral("01-01"), QStringLiteral("02-10"), QStringLiteral("03-12"),
                           QStringLiteral("10-02")}));
    EXPECT_EQ(dlg.Selector(CStatusPanesDlg::Left)->currentText(), QStringLiteral("03-12"));
    // The right pane starts without a unit, which is why the opening sends a single request, for
    // the left pane.
    EXPECT_EQ(dlg.Selector(CStatusPanesDlg::Right)->currentIndex(), -1);
    EXPECT_TRUE(dlg.Collapsed());
    EXPECT_EQ(Flags(), (std::vector<std::wstring>{L"Status RT_CUBE.c3_12"}));
    EXPECT_EQ(Column(dlg.Grid(CStatusPanesDlg::Left), 1), (std::vector<std::wstring>{L"RT_CUBE.c3_12", L"on"}));
}

TEST_F(CubeStatusInfo, AFailedOpeningShowsNoWindowLaterFailuresDo)
{
    *failing = true;
    CCubeStatusInfoDlg dlg(L"RT_CUBE.c1_1", Wall(), false, false);
    dlg.show();
    // The opening query was refused as well, but it is not reported. Choosing a tab afterwards is
    // reported, so errors holds exactly one entry below.
    EXPECT_TRUE(errors.empty());
    // A refused query carries no records: the pane stays empty, nothing is cached.
    EXPECT_EQ(dlg.Grid(CStatusPanesDlg::Left)->GetItemCount(), 0);
    dlg.SelectTab(CStatusPanesDlg::Left, 1);
    ASSERT_EQ(errors.size(), 1u);
    // The reported code is 64 bits wide, and only its low 32 bits are compared with the status the
    // fake master sent.
    EXPECT_EQ(errors.front() & 0xFFFFFFFFu, 0x2011u);
    *failing = false;
    dlg.SelectTab(CStatusPanesDlg::Left, 0);
    EXPECT_EQ(dlg.Grid(CStatusPanesDlg::Left)->GetItemCount(), 2);
    // Opening, version tab and status tab again. The third request proves that the refused status
    // answer was not cached.
    EXPECT_EQ(Flags().size(), 3u);
}

TEST_F(CubeStatusInfo, RaVondCubesAreAskedWithTheirKeysAndExpanded)
{
    CCubeStatusInfoDlg dlg(L"RT_CUBE.c1_1", Wall(), false, true);
    dlg.show();
    CKeepSelHighLightList *g = dlg.Grid(CStatusPanesDlg::Left);
    // The two ordinary entries come first, then the 17 rows of the packed one. Row 4 is thus the
    // third packed field, the temperature, whose value in the fake answer is 3.
    EXPECT_EQ(g->GetItemCount(), 2 + 17);
    EXPECT_EQ(g->GetItemText(4, 1), L"3 \u2103");
    dlg.SelectTab(CStatusPanesDlg::Left, 1);
    EXPECT_EQ(Flags(), (std::vector<std::wstring>{L"raVond-Status RT_CUBE.c1_1", L"Ravond-Version RT_CUBE.c1_1"}));
    // Back and forth: the cache answers.
    dlg.SelectTab(CStatusPanesDlg::Left, 0);
    dlg.SelectTab(CStatusPanesDlg::Left, 1);
    EXPECT_EQ(Flags().size(), 2u);
}

TEST_F(CubeStatusInfo, TheInterfaceBoardVariantUsesTheLeftPaneOnly)
{
    // The third argument chooses the interface board, the fourth says that the cube is a RaVond
    // one.
    CCubeStatusInfoDlg dlg(L"RT_CUBE.c1_1", Wall(), true, true);
    dlg.show();
    EXPECT_FALSE(dlg.Selector(CStatusPanesDlg::Left)->isEnabled());
    EXPECT_FALSE(dlg.RefreshButton()->isEnabled());
    EXPECT_FALSE(dlg.ToggleButton()->isEnabled());
    dlg.SelectTab(CStatusPanesDlg::Left, 1);
    EXPECT_EQ(Flags(), (std::vector<std::wstring>{L"raVondInterface-Status RT_CUBE.c1_1",
                                                  L"raVondInterface-Version RT_CUBE.c1_1"}));
    const auto values = Column(dlg.Grid(CStatusPanesDlg::Left), 1);
    // The two ordinary entries stay in front and the packed version entry turns into four rows,
    // which are compared from index 2 on.
    ASSERT_EQ(values.size(), 2u + 4u);
    EXPECT_EQ(std::vector<std::wstring>(values.begin() + 2, values.end()),
              (std::vector<std::wstring>{L"V1.2", L"F3", L"A.b", L"T9"}));
    // A plain cube opened the same way is asked with the plain keys.
    CCubeStatusInfoDlg plain(L"RT_CUBE.c1_1", Wall(), true, false);
    // The board argument alone does not change the keys: without the RaVond flag the kind stays
    // Plain. It is settled in the constructor, so the dialog need not be shown.
    EXPECT_EQ(plain.Kind(), CubeKind::Plain);
}

TEST_F(CubeStatusInfo, RefreshAsksBothPanesLeftFirstAndMirrorsOnTheSameTab)
{
    CCubeStatusInfoDlg dlg(L"RT_CUBE.c1_1", Wall(), false, false);
    dlg.show();
    // The dialog opens collapsed, so the right pane is unfolded before a unit is chosen in it.
    dlg.ToggleButton()->click();
    QComboBox *right = dlg.Selector(CStatusPanesDlg::Right);
    right->setCurrentIndex(3);
    // QComboBox emits activated only when a user picks an entry, not on setCurrentIndex, so the
    // test emits it by hand. Index 3 is the last sorted label, 10-02.
    emit right->activated(3);
    dlg.RefreshButton()->click();
    // The first two requests come from the opening and the choice on the right, the last two from
    // the refresh. It asks again for answers already held, left pane before right.
    EXPECT_EQ(Flags(), (std::vector<std::wstring>{L"Status RT_CUBE.c1_1", L"Status RT_CUBE.c10_2",
                                                  L"Status RT_CUBE.c1_1", L"Status RT_CUBE.c10_2"}));
    CKeepSelHighLightList *l = dlg.Grid(CStatusPanesDlg::Left), *r = dlg.Grid(CStatusPanesDlg::Right);
    // Both panes are on the status tab, so selecting row 1 on the left must select row 1 on the
    // right.
    l->SetItemState(1, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    EXPECT_NE(r->GetItemState(1, ui::LVIS_SELECTED), 0u);
}

TEST_F(CubeStatusInfo, AnOpenerMatchingNoUnitLeavesTheLeftPaneEmpty)
{
    CCubeStatusInfoDlg dlg(L"RT_CUBE.none", Wall(), false, false);
    EXPECT_EQ(dlg.Selector(CStatusPanesDlg::Left)->currentIndex(), -1);
    // With no unit chosen a tab change has no cube to ask for, so nothing is sent, neither at
    // construction nor here.
    dlg.SelectTab(CStatusPanesDlg::Left, 1);
    EXPECT_TRUE(Flags().empty());
}

} // namespace cubeinfo_tests
