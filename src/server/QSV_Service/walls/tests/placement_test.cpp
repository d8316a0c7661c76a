// Window placement: the cases of each window type and model rule, the
// rectangle normalising, the Zylo whole columns and the conversion of a
// window rectangle into a processor's pixels.
#include "wall_env.h"

#include <QSV_CommonHelper/Constants.h>

#include <gtest/gtest.h>

#include <fstream>

using namespace qsv;
using namespace walltest;

namespace {

constexpr TVKRESULT Ok() { return MakeMasterResult(0); }

// The wall is 5760 x 1080 in wall pixels, with cells starting at x 0, 1920 and 3840. The
// rectangles in the tests are x, y, width, height in these pixels.
class Placement : public ::testing::Test, public WallFixture {
protected:
    // A 1 x 3 wall of 1920 x 1080 cells.
    std::shared_ptr<CWall> WallWith(const std::list<WALL_PROCESSOR> &pro, const std::list<WALL_CELL_ENTRY> &lsp = {})
    {
        auto w = Wall(L"W", 1, 3);
        w->pro = pro;
        w->lsp = lsp;
        return Build(w);
    }
    void WriteServerConfig(const std::string &items)
    {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the next call can read it. Opening it truncates, so a second call replaces the earlier
        // items.
        std::ofstream(dir.path() / "SERVERCONFIG.xml") << "<result><config>" << items << "</config></result>";
    }
};

// One row of the table: the arguments of PlaceWnd, then what it must return and leave in its
// in-out arguments. For a row with a nonzero status, rectAfter is not compared and can stay empty.
struct PlaceCase {
    const char *name;
    int32_t type;
    WallRect rect;
    bool autoChoice;
    uint32_t status;
    int32_t typeAfter;
    std::vector<std::wstring> devices;
    WallRect rectAfter;
};

TEST_F(Placement, TableOfCases)
{
    // P0 (Pyrn) over cells 0-1, Z (Zylo virtual) on cell 2 (lnp only), units U1 (two cells wide at cell 0),
    // U2 (two cells wide, at cell 1), U3 (one cell) at cell 2.
    Add({Processor(L"P0", L"Moravik Pyrn", 1, 2), Processor(L"Z", MORAVIK_ZYLOVIRTUAL_MODEL, 1, 1), Cube(L"U1", 1, 2),
         Cube(L"U2", 1, 2), Cube(L"U3", 1, 1)});
    // U1 and U2 overlap on cell 1, so an lsp window that crosses x 1920 touches both units.
    auto wall = WallWith({ProEntry(L"P0", {0, 0}, {1, 0}), ProEntry(L"Z", {2, 0}, {2, 0})},
                         {{L"U1", {0, 0}}, {L"U2", {1, 0}}, {L"U3", {2, 0}}});
    // The edges decide the refusals. A dsp from 3000 to 4000 passes 3840 into the lnp-only cell;
    // an lsp from 1000 to 2000 passes 1920; a height of 2000 exceeds the 1080 of U3; x 6000 lies
    // beyond the wall's 5760.
    const std::vector<PlaceCase> cases = {
        {"dsp inside one processor", WT_DSP, {0, 0, 3840, 1080}, false, 0, WT_DSP, {L"P0"}, {0, 0, 3840, 1080}},
        {"dsp over two cells of one processor",
         WT_DSP,
         {1000, 0, 2000, 1080},
         false,
         0,
         WT_DSP,
         {L"P0"},
         {1000, 0, 2000, 1080}},
        {"dsp onto a cell without a dsp device", WT_DSP, {3000, 0, 1000, 100}, false, 0x3011, WT_DSP, {}, {}},
        {"auto dsp on lnp cells becomes lnp",
         WT_DSP,
         {3840, 0, 100, 100},
         true,
         0,
         WT_LNP,
         {L"Z"},
         {3840, 0, 100, 100}},
        {"mdevice cannot be placed", WT_MDEVICE, {0, 0, 100, 100}, true, 0x3004, WT_MDEVICE, {}, {}},
        {"width 1 becomes 2", WT_DSP, {0, 0, 1, 100}, false, 0, WT_DSP, {L"P0"}, {0, 0, 2, 100}},
        {"x 1 becomes 2", WT_DSP, {1, 0, 100, 100}, false, 0, WT_DSP, {L"P0"}, {2, 0, 100, 100}},
        {"x 1921 becomes 1920", WT_DSP, {1921, 0, 100, 100}, false, 0, WT_DSP, {L"P0"}, {1920, 0, 100, 100}},
        {"lsp inside one unit", WT_LSP, {100, 0, 1000, 100}, false, 0, WT_LSP, {L"U1"}, {100, 0, 1000, 100}},
        {"lsp over two units refused", WT_LSP, {1000, 0, 1000, 100}, false, 0x1016, WT_LSP, {}, {}},
        {"lsp larger than its unit", WT_LSP, {3840, 0, 1000, 2000}, false, 0x3006, WT_LSP, {}, {}},
        {"dvp without a device", WT_DVP, {3840, 0, 100, 100}, false, 0x3011, WT_DVP, {}, {}},
        {"empty rectangle", WT_DSP, {0, 0, 0, 100}, false, 0x3010, WT_DSP, {}, {}},
        {"outside the grid", WT_DSP, {6000, 0, 100, 100}, false, 0x3010, WT_DSP, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // PlaceWnd changes type and rect in place, so each case works on copies and the table
        // keeps its inputs.
        int32_t type = c.type;
        WallRect rect = c.rect;
        WallDevIdSet devices;
        // Held across the call and released at the end of each iteration, so every case takes the
        // lock anew.
        std::shared_lock lock(wall->Lock());
        const TVKRESULT r = wall->PlaceWnd(false, type, rect, devices, nullptr, c.autoChoice);
        EXPECT_EQ(r, MakeMasterResult(c.status));
        EXPECT_EQ(type, c.typeAfter);
        EXPECT_EQ(std::vector<std::wstring>(devices.begin(), devices.end()), c.devices);
        if (c.status == 0) {
            EXPECT_EQ(rect, c.rectAfter);
        }
    }
}

TEST_F(Placement, TwoProcessorsOfTheSameDeviceRuleAreRefusedAcrossTheirBorder)
{
    Add({Processor(L"A", L"Moravik Pyrn", 1, 1), Processor(L"B", L"Moravik Pyrn", 1, 2)});
    auto wall = WallWith({ProEntry(L"A", {0, 0}, {0, 0}), ProEntry(L"B", {1, 0}, {2, 0})});
    int32_t type = WT_DNP;
    // Spans 1000 to 3000 and so crosses x 1920, where A ends and B begins.
    WallRect rect{1000, 0, 2000, 100};
    WallDevIdSet devices;
    EXPECT_EQ(wall->PlaceWnd(false, type, rect, devices, nullptr, false), MakeMasterResult(0x1016));
    EXPECT_TRUE(devices.empty());
}

TEST_F(Placement, Noxa3WindowOverTwoCellsOfOneProcessorLiesOnItsTwoOutputs)
{
    Add({Processor(L"N", L"Moravik Noxa3", 1, 3)});
    auto e = ProEntry(L"N", {0, 0}, {2, 0});
    e.display = {Output(1, 1, {0, 0}), Output(1, 2, {1, 0}), Output(1, 3, {2, 0})};
    auto wall = WallWith({e});
    int32_t type = WT_DSP;
    // Spans 1000 to 3000: cells 0 and 1, but not cell 2 at 3840, so output 1-3 must be missing
    // from the devices.
    WallRect rect{1000, 0, 2000, 100};
    WallDevIdSet devices;
    // Starts false so that the true expected below can only come from PlaceWnd.
    bool perOutput = false;
    EXPECT_EQ(wall->PlaceWnd(false, type, rect, devices, &perOutput, false), Ok());
    EXPECT_TRUE(perOutput);
    EXPECT_EQ(std::vector<std::wstring>(devices.begin(), devices.end()),
              (std::vector<std::wstring>{L"10.0.0.5:1-1|N", L"10.0.0.5:1-2|N"}));
}

TEST_F(Placement, ToDeviceScalesFromTheProcessorsOriginToItsRealWidth)
{
    auto p = Processor(L"P", L"Moravik Pyrn", 1, 2);
    // Two cells are 3840 wall pixels wide, so a real width of 7680 gives a horizontal factor of 2.
    p->extra[L"proTotoalWidth"] = L"7680";
    Add({p});
    auto w = Wall(L"W", 1, 3);
    w->pro = {ProEntry(L"P", {1, 0}, {2, 0})};
    w->offset_x = 7;
    auto wall = Build(w);
    const WallDisplayDev &d = *wall->processorDevices.at(L"P");
    EXPECT_EQ(d.originX, 1920);
    // x is (2880 - 1920) * 2 = 1920 and the width 960 * 2 = 1920; y and height keep their values.
    EXPECT_EQ(d.ToDevice({1920 + 960, 10, 960, 20}), (WallRect{1920, 10, 1920, 20}));
    WallRect wnd{1920 + 960, 10, 960, 20}, dev;
    std::wstring sys;
    wall->WallToDevice(L"P", wnd, dev, &sys);
    EXPECT_EQ(dev, (WallRect{1927, 10, 1920, 20})); // plus the wall's offset
    wall->masterProcessor = false;                  // P is a master entry: not shown
    // Cleared because the call above left a width of 1920, which would hide a call that writes
    // nothing.
    dev = {};
    wall->WallToDevice(L"P", wnd, dev, &sys);
    EXPECT_EQ(dev.width, 0);
}

TEST_F(Placement, ZyloColumnsWidenAWindowToWholeColumns)
{
    Add({Processor(L"Z", L"Moravik ZYlo", 1, 3)});
    auto wall = WallWith({ProEntry(L"Z", {0, 0}, {2, 0})});
    WallRect dev;
    WallRect wnd{1000, 0, 1500, 100};
    WriteServerConfig("<item oid=\"ZYLO-COL\" value=\"0\"/>");
    wall->WallToDevice(L"Z", wnd, dev);
    EXPECT_EQ(wnd, (WallRect{1000, 0, 1500, 100}));
    // The same wall is used again without a new Build, so the changed value has to take effect on
    // the next call.
    WriteServerConfig("<item oid=\"ZYLO-COL\" value=\"2\"/>");
    wall->WallToDevice(L"Z", wnd, dev);
    // The window spans 1000 to 2500 and touches columns 0 and 1, so it grows outwards to 0 to
    // 3840. The result is read from wnd, which the call changes, not from dev.
    EXPECT_EQ(wnd, (WallRect{0, 0, 3840, 100}));
}

TEST_F(Placement, ClampAndFitKeepRectanglesOnTheWall)
{
    auto wall = WallWith({});
    WallRect r{-5, -5, 10000, 200};
    wall->ClampWndRect(r);
    // The negative corner moves to 0 without shortening the height, which stays 200 and not 195;
    // only the width is cut, from 10000 to 5760.
    EXPECT_EQ(r, (WallRect{0, 0, 5760, 200}));
    r = {1920, 0, 10, 10};
    wall->FitWndRect(r, true, false, false);
    EXPECT_EQ(r, (WallRect{0, 0, 5760, 1080}));
}

} // namespace
