// Wall initialisation from the wall record: cell tables, display units and
// sending boxes, the processor output layout of each family, audio output,
// OSD defaults, and records whose sizes would divide by zero.
#include "wall_env.h"

#include <QSV_CommonHelper/Constants.h>

#include <devtest/test_names.h>

#include <gtest/gtest.h>

using namespace qsv;
using namespace walltest;

namespace {

class WallInit : public ::testing::Test, public WallFixture {
protected:
    static size_t Filled(const WallCellTable &t)
    {
        return static_cast<size_t>(std::count_if(t.begin(), t.end(), [](const WallDevPtr &d) { return d != nullptr; }));
    }
};

TEST_F(WallInit, TwoByThreeWallHasSixEntriesPerTableAndCubeOriginFromItsIndex)
{
    Add({Cube(L"C1", 1, 2, 100, 100, {1, 0}), Cube(L"C2")});
    auto w = Wall(L"W", 2, 3, 100, 100);
    w->lsp.push_back({L"C1", {1, 1}});
    w->lsp.push_back({L"NOPE", {0, 0}}); // names no resource: skipped
    w->lsp.push_back({L"C2", {7, 7}});   // outside the grid: in the map only
    auto wall = Build(w);
    for (const WallCellTable *t : {&wall->lspCells, &wall->dspCells, &wall->backupDspCells, &wall->dnpCells,
                                   &wall->dvpCells, &wall->dapCells, &wall->desktopCells, &wall->lnpCells})
        EXPECT_EQ(t->size(), 6u);
    ASSERT_EQ(wall->unitDevices.count(L"C1"), 1u);
    const WallDisplayDev &d = *wall->unitDevices.at(L"C1");
    EXPECT_EQ(d.originX, 0);
    EXPECT_EQ(d.originY, 100);
    EXPECT_EQ(d.width, 200);
    EXPECT_EQ(d.height, 100);
    EXPECT_EQ(wall->lspCells[1 * 3 + 1], wall->unitDevices.at(L"C1"));
    EXPECT_EQ(Filled(wall->lspCells), 1u);
    EXPECT_EQ(wall->unitDevices.count(L"NOPE"), 0u);
    EXPECT_EQ(wall->unitDevices.count(L"C2"), 1u);
}

TEST_F(WallInit, SendingBoxIdsAreShortenedOnlyForTheGridForm)
{
    Add({Cube(L"BOX", 1, 1, 100, 100, {}, RT_SENDBOX), Cube(L"box_1", 1, 1, 100, 100, {}, RT_SENDBOX),
         Cube(L"PLAIN", 1, 1, 100, 100, {}, RT_SENDBOX)});
    auto w = Wall(L"W", 2, 2, 100, 100);
    w->sendbox = {{L"BOX_2x3", {0, 0}}, {L"BOX_A", {1, 0}}, {L"box_1", {0, 1}}, {L"PLAIN", {1, 1}}};
    auto wall = Build(w);
    for (const wchar_t *id : {L"BOX_2x3", L"BOX_A", L"box_1", L"PLAIN"})
        EXPECT_EQ(wall->unitDevices.count(id), 1u) << std::string(id, id + wcslen(id));
    EXPECT_EQ(wall->unitDevices.at(L"BOX_2x3")->device->oid, L"BOX");
    EXPECT_EQ(wall->unitDevices.at(L"BOX_A")->device->oid, L"BOX");
    EXPECT_EQ(wall->unitDevices.at(L"box_1")->device->oid, L"box_1");
}

TEST_F(WallInit, ProcessorOriginWithoutOutputsComesFromTheEntrysBeginCell)
{
    Add({Processor(L"P", L"Moravik Pyrn", 2, 2)});
    auto w = Wall(L"W", 3, 4);
    w->pro.push_back(ProEntry(L"P", {2, 1}, {3, 2}));
    auto wall = Build(w);
    ASSERT_EQ(wall->processorDevices.count(L"P"), 1u);
    const auto &d = *wall->processorDevices.at(L"P");
    EXPECT_EQ(d.originX, 3840);
    EXPECT_EQ(d.originY, 1080);
    EXPECT_EQ(d.width, 3840);
    EXPECT_EQ(d.height, 2160);
    // Range layout P: dnp, dsp and dvp over the entry's four cells.
    EXPECT_EQ(Filled(wall->dnpCells), 4u);
    EXPECT_EQ(Filled(wall->dspCells), 4u);
    EXPECT_EQ(Filled(wall->dvpCells), 4u);
    EXPECT_EQ(wall->dspCells[1 * 4 + 2]->key, L"P");
}

TEST_F(WallInit, DivisorOfANonMasterEntryAndTheProcessorsRealSize)
{
    auto p = Processor(L"P", L"Moravik Pyrn", 2, 2);
    p->extra[L"ProTotoalWidth"] = L"7680";
    p->extra[L"proTotoalHeight"] = L"x12"; // unreadable: stays 0
    auto q = Processor(L"Q", L"Moravik Pyrn", 2, 2);
    Add({p, q});
    auto w = Wall(L"W", 4, 4);
    auto four = ProEntry(L"P", {0, 0}, {1, 1}, false);
    for (TVK_POINT c : {TVK_POINT{2, 2}, TVK_POINT{3, 2}, TVK_POINT{2, 3}, TVK_POINT{3, 3}})
        four.display.push_back(Output(1, 1, c));
    auto one = ProEntry(L"Q", {0, 0}, {1, 1}, false);
    one.display.push_back(Output(1, 1, {2, 2}));
    w->pro = {four, one};
    auto wall = Build(w);
    // Anchor (2, 2) divided by 2 for the four-cell output, by 1 for the one-cell one.
    EXPECT_EQ(wall->processorDevices.at(L"P")->originX, 1 * 1920);
    EXPECT_EQ(wall->processorDevices.at(L"Q")->originX, 2 * 1920);
    EXPECT_EQ(wall->processorDevices.at(L"P")->realWidth, 7680u);
    EXPECT_EQ(wall->processorDevices.at(L"P")->realHeight, 0u);
}

struct FamilyCase {
    const wchar_t *model;
    size_t dsp, dnp, dvp, dap, lnp, devices; // filled cells per table, devices in processorDevices
};

class Families : public WallInit, public ::testing::WithParamInterface<FamilyCase> {};

TEST_P(Families, EachFamilyFillsItsTables)
{
    const FamilyCase &c = GetParam();
    auto p = Processor(L"P", c.model, 1, 2);
    p->display = {Output(1, 1, {0, 0}), Output(1, 2, {1, 0})};
    Add({p});
    auto w = Wall(L"W", 1, 2);
    auto e = ProEntry(L"P", {0, 0}, {1, 0});
    e.display = {Output(1, 1, {0, 0}), Output(1, 2, {1, 0})};
    w->pro = {e};
    auto wall = Build(w);
    EXPECT_EQ(Filled(wall->dspCells), c.dsp);
    EXPECT_EQ(Filled(wall->dnpCells), c.dnp);
    EXPECT_EQ(Filled(wall->dvpCells), c.dvp);
    EXPECT_EQ(Filled(wall->dapCells), c.dap);
    EXPECT_EQ(Filled(wall->lnpCells), c.lnp);
    EXPECT_EQ(wall->processorDevices.size(), c.devices);
}

INSTANTIATE_TEST_SUITE_P(WallInit, Families,
                         ::testing::Values(FamilyCase{L"Moravik Noxa100", 2, 0, 0, 0, 0, 3},
                                           FamilyCase{L"Moravik Noxa1", 2, 2, 2, 2, 0, 3},
                                           FamilyCase{L"Moravik Jalvo X", 0, 0, 0, 0, 0, 0},
                                           // Barvo before DOVA: range layout B.
                                           FamilyCase{L"Moravik Barvo Moravik DOVA", 0, 0, 2, 2, 0, 1},
                                           FamilyCase{L"Moravik DOVA", 2, 2, 2, 2, 0, 1},
                                           FamilyCase{L"Moravik Noxa3", 2, 0, 0, 0, 0, 3},
                                           FamilyCase{L"Moravik ZYlo", 2, 2, 0, 0, 0, 1}),
                         [](const auto &info) { return devtest::TestName(info.param.model); });

TEST_F(WallInit, Noxa3ChannelDevicesCarryTheirCellAndTheOutputId)
{
    auto p = Processor(L"P", L"Moravik Noxa3", 1, 2);
    Add({p});
    auto w = Wall(L"W", 1, 2);
    auto e = ProEntry(L"P", {0, 0}, {1, 0});
    e.strsysid = L"S1";
    e.display = {Output(2, 3, {1, 0})};
    w->pro = {e};
    auto wall = Build(w);
    ASSERT_EQ(wall->processorDevices.count(L"10.0.0.5:2-3|P"), 1u);
    const auto &c = *wall->processorDevices.at(L"10.0.0.5:2-3|P");
    EXPECT_EQ(c.cellX, 1);
    EXPECT_EQ(c.strsysid, L"S1");
    EXPECT_EQ(c.device->oid, L"P");
    EXPECT_EQ(wall->dspCells[1], wall->processorDevices.at(L"10.0.0.5:2-3|P"));
    EXPECT_EQ(wall->channelIds, std::vector<std::wstring>{L"10.0.0.5:2-3|P"});
}

TEST_F(WallInit, ReinitKeepsWindowsUnlessTheGeometryChanged)
{
    auto w = Wall(L"W", 1, 2);
    auto wall = Build(w);
    {
        std::unique_lock l(wall->WndMgr().Lock());
        wall->WndMgr().AddWnd(Window(1, WT_DSP, {0, 0, 100, 100}));
    }
    auto offset = std::make_shared<WALL_RESOURCE>(*w);
    offset->offset_x = 55;
    wall->Init(offset);
    EXPECT_EQ(wall->WndMgr().Count(), 1u);
    MessageCapture capture;
    auto rows = std::make_shared<WALL_RESOURCE>(*offset);
    rows->row = 2;
    wall->Init(rows);
    EXPECT_EQ(wall->WndMgr().Count(), 0u);
    auto msgs = capture.Take();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0]->code, 0x10207);
}

TEST_F(WallInit, ZeroSizesLeaveTheWallWithoutTablesAndRefuseWindows)
{
    Add({Processor(L"P", L"Moravik Pyrn", 1, 1)});
    for (auto mutate : {+[](WALL_RESOURCE &w) { w.row = 0; }, +[](WALL_RESOURCE &w) { w.column = 0; },
                        +[](WALL_RESOURCE &w) { w.unitwidth = 0; }, +[](WALL_RESOURCE &w) { w.unitheight = 0; }}) {
        auto w = Wall(L"W", 2, 2);
        w->pro = {ProEntry(L"P", {0, 0}, {1, 1})};
        mutate(*w);
        auto wall = Build(w);
        EXPECT_TRUE(wall->dspCells.empty());
        WallRect r{0, 0, 100, 100};
        int32_t type = WT_DSP;
        WallDevIdSet devs;
        EXPECT_EQ(wall->PlaceWnd(false, type, r, devs, nullptr, true), MakeMasterResult(0x3010));
        WallRect dev;
        wall->WallToDevice(L"P", r, dev);
        wall->ClipToWallSize(r);
        wall->FitWndRect(r, true, true, false);
    }
}

TEST_F(WallInit, HugeStoredSizesAreRefusedWithoutAllocatingOrWalking)
{
    Add({Processor(L"P", L"Moravik Pyrn", 1, 1)});
    // A grid of 4.9 billion cells is refused before its tables are made.
    auto huge = Wall(L"W", 70000, 70000);
    huge->pro = {ProEntry(L"P", {0, 0}, {1, 1})};
    auto wall = Build(huge);
    EXPECT_TRUE(wall->dspCells.empty());
    EXPECT_EQ(wall->processorDevices.count(L"P"), 1u);
    // A range up to the largest cell number walks only the grid.
    auto w = Wall(L"W", 2, 2);
    w->pro = {ProEntry(L"P", {0, 0}, {0xFFFFFFFFu, 0xFFFFFFFFu})};
    wall = Build(w);
    EXPECT_EQ(Filled(wall->dspCells), 4u);
}

TEST_F(WallInit, TheLaterDefaultAudioOutputIsTheOnlyOne)
{
    auto audio = [](const std::wstring &id) {
        auto m = std::make_shared<MDEVICE_RESOURCE>();
        m->oid = id;
        m->type = RT_MDEVICE;
        m->name = id;
        SPATH_INPUT_DYNAMIC port;
        port.logicno = 4;
        port.support = {19};
        m->inport.push_back(port);
        return m;
    };
    Add({audio(L"M1"), audio(L"M2")});
    auto w = Wall(L"W", 1, 1);
    w->WallAudio = {{L"M1", L"Default"}, {L"M2", L"default"}, {L"M3", L"Default"}};
    auto wall = Build(w);
    ASSERT_EQ(wall->audioOutputs.size(), 1u);
    EXPECT_EQ(wall->audioOutputs.begin()->first, L"M2");
    EXPECT_EQ(wall->audioOutputs.begin()->second, 4u);
}

TEST_F(WallInit, OsdDefaultsOfTheWallWinOverTheGlobalOnes)
{
    auto osd = [](const wchar_t *value) {
        return std::wstring(L"<osd version=\"1\"><param><item name=\"FontHeight\" value=\"") + value +
               L"\"/><item name=\"Visibility\" value=\"1\"/><item name=\"FontHeight\" value=\"99\"/></param></osd>";
    };
    res->UpdateDataInResDB(L"#OSD", {{L"#OSD", osd(L"10")}});
    auto wall = Build(Wall(L"W", 1, 1));
    EXPECT_EQ(wall->osdParams[L"FontHeight"], L"10");
    res->UpdateDataInResDB(L"W#OSD", {{L"W#OSD", osd(L"20")}});
    wall->Init(Wall(L"W", 1, 1));
    EXPECT_EQ(wall->osdParams[L"FontHeight"], L"20"); // the first value of a name is kept
    EXPECT_EQ(wall->osdParams[L"Visibility"], L"1");
    res->UpdateDataInResDB(L"W#OSD", {{L"W#OSD", L"<not xml"}});
    wall->Init(Wall(L"W", 1, 1));
    EXPECT_TRUE(wall->osdParams.empty());
}

} // namespace
