// The selected-cubes dialog: the requests of at most 256 units and the kept
// answers (tables), and the real dialog under the offscreen platform against
// the fake master (one request for a wall of 40, rows in row-then-column
// order, the status asked once).
#include "CubeTestSupport.h"

#include "../../cubes/SelectedCubesDlg.h"

#include <QCL_SoftwareUI/SUIListCtrl.h>

#include <gtest/gtest.h>

#include <QComboBox>

using namespace walltest;
using namespace wallview;
using namespace wallview::cubes;

namespace selected_tests {

// A wall of 15 by 20 has 300 units, so the cut after 256 leaves 44 for the second request. The
// first and last ids show that the order is kept across the cut, and an empty list gives no batch
// at all.
TEST(SelectedCubes, RequestsOfAtMost256UnitsInOrder)
{
    const auto wall = MakeWall(L"RT_WALL.big", L"Big", 15, 20); // 300 units
    const auto batches = UnitBatches(wall->lsp);
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].size(), 256u);
    EXPECT_EQ(batches[1].size(), 44u);
    EXPECT_EQ(batches[0].front().oid, wall->lsp.front().oid);
    EXPECT_EQ(batches[1].back().oid, wall->lsp.back().oid);
    EXPECT_TRUE(UnitBatches({}).empty());
}

TEST(SelectedCubes, KeepsTheSelectedAnswersRowByRow)
{
    const auto wall = MakeWall(L"RT_WALL.k", L"K", 2, 3);
    auto answer = [](const std::wstring &id) {
        DEVICE_OPTION_ITEM d;
        d.oid = id;
        return d;
    };
    // Both the answers and the selection are out of order here, so the sorted result can only come
    // from KeepSelected itself.
    const std::list<DEVICE_OPTION_ITEM> answers{answer(L"RT_CUBE.u1_0"), answer(L"RT_CUBE.u0_2"), answer(L"RT_CUBE.u0_0")};
    // (row, column); (5, 5) has no unit, (1, 1) no answer.
    const auto kept = KeepSelected(wall->lsp, {{1, 0}, {0, 2}, {5, 5}, {1, 1}, {0, 0}}, answers);
    std::vector<std::wstring> ids;
    for (const auto &k : kept)
        ids.push_back(k.oid);
    EXPECT_EQ(ids, (std::vector<std::wstring>{L"RT_CUBE.u0_0", L"RT_CUBE.u0_2", L"RT_CUBE.u1_0"}));
}

class SelectedCubesDialog : public CubeDialogFixture {
protected:
    void SetUp() override
    {
        CubeDialogFixture::SetUp();
        AnswerWith([](const fake::Received &q) -> std::optional<std::wstring> {
            if (q.header.code != 0x5008)
                return fake::Reply(0);
            // The request's flag comes back as both key and value, so a cell tells which request
            // filled it, as "Version-RT_CUBE.u0_2" does.
            const std::wstring flag = Between(q.body, L"<flag>", L"</flag>");
            std::wstring items;
            // The same four units are answered whatever was asked, out of order and with u2_2,
            // which the test doesn't select and which must not become a row.
            for (const wchar_t *id : {L"RT_CUBE.u3_1", L"RT_CUBE.u0_7", L"RT_CUBE.u0_2", L"RT_CUBE.u2_2"})
                items += std::wstring(L"<item oid=\"") + id + L"\"><option><item oid=\"" + flag + L"\" value=\"" + flag +
                         L"-" + id + L"\"/><item oid=\"Fan\" value=\"900\"/></option></item>";
            return fake::Reply(0, L"<record>" + items + L"</record>");
        });
    }
};

TEST_F(SelectedCubesDialog, OneRequestForTheWallRowsInOrderStatusAskedOnce)
{
    auto wall = MakeWall(L"RT_WALL.sel", L"Sel", 4, 10); // 40 units
    CSelectedCubesDlg dlg(wall, {{3, 1}, {0, 7}, {0, 2}});
    dlg.show();
    auto bodies = rec->Bodies(0x5008);
    ASSERT_EQ(bodies.size(), 1u);
    std::size_t entries = 0;
    // Searching on from at + 1 steps past the match just counted; from at itself the loop would
    // find it forever.
    for (std::size_t at = bodies[0].find(L"<item"); at != std::wstring::npos; at = bodies[0].find(L"<item", at + 1))
        ++entries;
    EXPECT_EQ(entries, 40u);
    // For 40 units this comes to 6000 ms each.
    EXPECT_EQ(BatchTimeoutMs(40), 240000u);
    CSUIListCtrl *g = dlg.Grid();
    ASSERT_EQ(g->GetItemCount(), 3);
    EXPECT_EQ(g->GetItemText(0, 0), L"00-02");
    EXPECT_EQ(g->GetItemText(1, 0), L"00-07");
    EXPECT_EQ(g->GetItemText(2, 0), L"03-01");
    EXPECT_EQ(g->GetItemText(0, 1), L"Version-RT_CUBE.u0_2");
    EXPECT_EQ(g->GetColumnCounts(), 3);
    dlg.Mode()->setCurrentIndex(1);
    // QComboBox emits activated only for a user's choice, so the handler is called directly.
    dlg.OnModeChanged(1);
    EXPECT_EQ(g->GetItemText(0, 1), L"Status-RT_CUBE.u0_2");
    // Going back and forth adds no request: the two counted are Version at opening and the first
    // Status.
    dlg.OnModeChanged(0);
    dlg.OnModeChanged(1);
    EXPECT_EQ(rec->Bodies(0x5008).size(), 2u);
}

} // namespace selected_tests
