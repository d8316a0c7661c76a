// The cube address list under the offscreen platform against the fake
// master: the clicked cube alone, every answering cube in row and column
// order with "show all", the answers that are dropped, and a failure.
#include "CubeTestSupport.h"
#include "WmStacking.h"

#include "../../cubes/CubeIpListDlg.h"

#include <QCL_SoftwareUI/ErrorDlg.h>

#include <gtest/gtest.h>

#include <QCheckBox>

using namespace walltest;
using namespace wallview;
using namespace wallview::cubes;

namespace cubeip_tests {

DEVICE_OPTION_ITEM Answer(const std::wstring &id, std::list<std::wstring> values)
{
    DEVICE_OPTION_ITEM d;
    d.oid = id;
    for (const std::wstring &v : values) {
        DEVICE_OPTION_VALUE p;
        p.oid = L"any";
        p.value = v;
        d.options.push_back(p);
    }
    return d;
}

TEST(CubeIpList, PlacesAnswersByRowAndColumn)
{
    auto wall = MakeWall(L"RT_WALL.ip", L"Ip", 2, 2);
    EXPECT_EQ(CubeIpLabel(3, 12), L"03 - 12");
    const auto placed = PlaceCubeAddresses(*wall, {Answer(L"RT_CUBE.u1_0", {L"10.0.0.3"}),
                                                   Answer(L"RT_CUBE.u0_1", {L"10.0.0.2", L"x"}),
                                                   Answer(L"rt_cube.u0_0", {L"10.0.0.9"}), // other case: dropped
                                                   Answer(L"RT_CUBE.u1_1", {}),             // no parameter: no row
                                                   Answer(L"RT_CUBE.other", {L"1.1.1.1"}),
                                                   Answer(L"RT_CUBE.u1_0", {L"10.0.0.4"})}); // the later wins
    const std::map<std::pair<unsigned, unsigned>, std::wstring> expected{{{0, 1}, L"10.0.0.2"}, {{1, 0}, L"10.0.0.4"}};
    EXPECT_EQ(placed, expected);
}

class CubeIpDialog : public CubeDialogFixture {
protected:
    void SetUp() override
    {
        CubeDialogFixture::SetUp();
        auto fail = failing;
        AnswerWith([fail](const fake::Received &q) -> std::optional<std::wstring> {
            if (q.header.code != 0x4010)
                return fake::Reply(0);
            const std::wstring device = Between(q.body, L"oid=\"", L"\"");
            std::wstring items;
            for (const wchar_t *id : {L"RT_CUBE.u1_0", L"RT_CUBE.u0_1", L"RT_CUBE.u0_0", L"RT_CUBE.U1_1"})
                if (device.empty() || device == id)
                    items += std::wstring(L"<item oid=\"") + id + L"\"><option><item oid=\"GetCubeIP\" value=\"ip-" + id +
                             L"\"/></option></item>";
            return fake::Reply(*fail ? fake::MasterStatus(0x2013) : 0, L"<record>" + items + L"</record>", L"E.5");
        });
    }
    static std::vector<std::wstring> Rows(CSUIListCtrl *l)
    {
        std::vector<std::wstring> out;
        for (int i = 0; i < l->GetItemCount(); ++i)
            out.push_back(l->GetItemText(i, 0) + L" " + l->GetItemText(i, 1));
        return out;
    }
    std::shared_ptr<bool> failing = std::make_shared<bool>(false);
};

TEST_F(CubeIpDialog, TheClickedCubeThenEveryCube)
{
    CDlgGetCubeIP dlg(MakeWall(L"RT_WALL.ip", L"Ip", 2, 2), L"RT_CUBE.u1_0");
    dlg.show();
    EXPECT_EQ(Rows(dlg.List()), (std::vector<std::wstring>{L"01 - 00 ip-RT_CUBE.u1_0"}));
    dlg.ShowAll()->click();
    EXPECT_EQ(Rows(dlg.List()), (std::vector<std::wstring>{L"00 - 00 ip-RT_CUBE.u0_0", L"00 - 01 ip-RT_CUBE.u0_1",
                                                           L"01 - 00 ip-RT_CUBE.u1_0"}));
    dlg.ShowAll()->click();
    EXPECT_EQ(Rows(dlg.List()).size(), 1u);
    EXPECT_EQ(rec->Bodies(0x4010).size(), 3u);
    EXPECT_TRUE(errors.empty());
}

TEST_F(CubeIpDialog, AnUnknownCubeAsksNothingAFailureShowsItsWindow)
{
    {
        CDlgGetCubeIP dlg(MakeWall(L"RT_WALL.ip", L"Ip", 2, 2), L"RT_CUBE.none");
        dlg.show();
        EXPECT_EQ(dlg.List()->GetItemCount(), 0);
        EXPECT_TRUE(rec->Bodies(0x4010).empty());
    }
    *failing = true;
    CDlgGetCubeIP dlg(MakeWall(L"RT_WALL.ip", L"Ip", 2, 2), L"RT_CUBE.u0_0");
    dlg.show();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors.front(), fake::MasterStatus(0x2013));
}

// Under a real window manager, the cube addresses modal over the main
// window: the result window of a read the cubes refuse is mapped above the
// dialog, where the operator sees it, not below the main window. One case
// per read the operator asks for. Skipped without openbox or an X display
// (the program's _wm ctest entry has both).
TEST_F(CubeIpDialog, UnderAWindowManagerARefusedReadShowsItsResultWindowAboveTheDialog)
{
    if (const std::string why = uitest::WindowManagerRunning(); !why.empty())
        GTEST_SKIP() << why;
    uitest::ScopedShownTexts texts(PLEXA_RUNTIME_DIR L"/lang/", {kModuleName});
    uitest::ExpectEachResultWindowAbove<CErrorDlg, CDlgGetCubeIP>(
        {
            {"every cube asked", [](CDlgGetCubeIP &d) { d.ShowAll()->click(); }, "cube_ip_refused_all.png"},
        },
        {.open =
             [&](int) {
                 CanvasPrompts::Instance().SetDeviceErrors({}); // the real result window
                 return std::make_unique<CDlgGetCubeIP>(MakeWall(L"RT_WALL.ipwm", L"Ip", 2, 2), L"RT_CUBE.u1_0");
             },
         .refuse = [&](bool refuse) { *failing = refuse; }});
}

} // namespace cubeip_tests
