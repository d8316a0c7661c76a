// Processor display devices, desktop modes and model facts.
#include "CoreOnFakeMaster.h"
#include "StoreTestSupport.h"

#include <QCL_PlexaExplorerHelper/ProcessorDisplays.h>
#include <QCL_PlexaExplorerHelper/SysOptions.h>

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <gtest/gtest.h>

using namespace store_test;

namespace {

// With no devices the cells come from the configuration: 3 columns times 2 rows give 6 entries,
// all named after the host.
TEST(ProcessorDisplays, GridWithoutDevices)
{
    PRO_CONFIG c;
    c.host = L"10.0.0.9";
    c.rows = 2;
    c.columns = 3;
    std::list<PRO_DISPLAY_DEVICE> out{{L"stale", 9, 9, 9, 9}};
    WALL_CUBE_INDEX tl{7, 7}, br{8, 8};
    GetProSysDisplayDev(c, {}, out, tl, br);
    std::vector<std::pair<int, int>> cells;
    for (const auto &d : out) {
        EXPECT_EQ(d.name, L"10.0.0.9");
        cells.emplace_back(d.x, d.y);
    }
    // The order is column by column, with y running fastest.
    EXPECT_EQ(cells, (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}}));
    EXPECT_EQ(tl, (WALL_CUBE_INDEX{7, 7})); // corners untouched
}

TEST(ProcessorDisplays, DevicesAndCorners)
{
    // The third and fourth fields are y and x, so 1, 2 comes out as x 2, y 1. The last field
    // splits into a high and a low byte: 0x0203 gives 2 and 3, and -1 gives 255 and 255.
    const std::list<PRO_DEVICE> devices{
        {L"h", L"10.0.0.1", 1, 1, 0x0203}, {L"h", L"10.0.0.2", 1, 2, -1}, {L"h", L"10.0.0.3", -1, -1, 0x0101}};
    std::list<PRO_DISPLAY_DEVICE> out;
    WALL_CUBE_INDEX tl, br;
    GetProSysDisplayDev(PRO_CONFIG(), devices, out, tl, br);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out.front(), (PRO_DISPLAY_DEVICE{L"10.0.0.1", 1, 1, 2, 3}));
    EXPECT_EQ(*std::next(out.begin()), (PRO_DISPLAY_DEVICE{L"10.0.0.2", 2, 1, 255, 255}));
    // The corners are the smallest and largest placed cell. The device at -1, -1 is still listed
    // but does not count for them here.
    EXPECT_EQ(tl, (WALL_CUBE_INDEX{1, 1}));
    EXPECT_EQ(br, (WALL_CUBE_INDEX{2, 1}));
    // The overload without a configuration does count the unplaced device. Compared as unsigned,
    // -1 is the largest value, so it never wins the minimum but always the maximum.
    GetProSysDisplayDev(devices, out, tl, br);
    EXPECT_EQ(tl, (WALL_CUBE_INDEX{1, 1}));
    EXPECT_EQ(br, (WALL_CUBE_INDEX{-1, -1})); // unsigned maximum
}

// Devices placed relative to an origin move onto the rectangle row by row;
// a missing cell makes the result non-zero.
TEST(ProcessorDisplays, FormatPlacesDevicesOnTheRectangle)
{
    // The devices are listed out of order and fill three of the four cells; (1, 1) stays empty.
    // The one at -1, -1 matches no cell and is left out.
    const std::list<PRO_DISPLAY_DEVICE> three{
        {L"b", 1, 0, 0, 2}, {L"a", 0, 0, 0, 1}, {L"c", 0, 1, 0, 3}, {L"off", -1, -1, 0, 9}};
    PROC_INFO info;
    // An old entry and an old text show that both outputs are replaced even when the result is not
    // zero.
    info.devices.push_back({L"old", 0, 0, 0, 0});
    std::wstring text = L"kept?";
    EXPECT_NE(FormatProDisplayDev({0, 0}, {1, 1}, {0, 0}, three, info, text), 0);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(info.devices, (std::list<PRO_DISPLAY_DEVICE>{{L"a", 0, 0, 0, 1}, {L"b", 1, 0, 0, 2}, {L"c", 0, 1, 0, 3}}));
    EXPECT_EQ(info.topLeft, (WALL_CUBE_INDEX{0, 0}));
    // This is the cell of c, the last one filled, and not the largest x and y taken separately,
    // which would be (1, 1).
    EXPECT_EQ(info.bottomRight, (WALL_CUBE_INDEX{0, 1}));

    // Relative to origin (5, 7), laid on the cells from (2, 3): every cell
    // filled gives 0, the positions are the rectangle's.
    const std::list<PRO_DISPLAY_DEVICE> four{
        {L"a", 5, 7, 0, 1}, {L"b", 6, 7, 0, 2}, {L"c", 5, 8, 0, 3}, {L"d", 6, 8, 0, 4}};
    // A device lands on begin + (position - origin): d at (6, 8) becomes (2 + 1, 3 + 1) = (3, 4).
    EXPECT_EQ(FormatProDisplayDev({2, 3}, {3, 4}, {5, 7}, four, info, text), 0);
    EXPECT_EQ(info.devices, (std::list<PRO_DISPLAY_DEVICE>{
                                {L"a", 2, 3, 0, 1}, {L"b", 3, 3, 0, 2}, {L"c", 2, 4, 0, 3}, {L"d", 3, 4, 0, 4}}));
    EXPECT_EQ(info.topLeft, (WALL_CUBE_INDEX{2, 3}));
    EXPECT_EQ(info.bottomRight, (WALL_CUBE_INDEX{3, 4}));

    // An end before the begin: no cells, nothing placed, the corners' start values.
    EXPECT_NE(FormatProDisplayDev({1, 1}, {0, 0}, {0, 0}, four, info, text), 0);
    EXPECT_TRUE(info.devices.empty());
    // With no cell visited the corners keep these start values, so they describe no rectangle and
    // should not be used as one.
    EXPECT_EQ(info.topLeft, (WALL_CUBE_INDEX{-1, -1}));
    EXPECT_EQ(info.bottomRight, (WALL_CUBE_INDEX{0, 0}));
    // The same empty rectangle is no failure when there are no devices to place.
    EXPECT_EQ(FormatProDisplayDev({1, 1}, {0, 0}, {0, 0}, {}, info, text), 0);
}

DEVICE_OPTION_VALUE Opt(const wchar_t *oid, const wchar_t *value)
{
    DEVICE_OPTION_VALUE o;
    o.oid = oid;
    o.value = value;
    return o;
}

TEST(ProcessorDisplays, DesktopModes)
{
    DESKTOP_MODE_MAP modes;
    std::wstring current;
    // The result tells whether any desktop mode option was found; other options are passed over.
    EXPECT_FALSE(GetProcessorDesktopMode({Opt(L"Other", L"1")}, modes, current));
    EXPECT_TRUE(modes.empty());
    EXPECT_TRUE(GetProcessorDesktopMode(
        {Opt(L"DesktopMode", L"1"), Opt(L"desktopmode", L"2"), Opt(L"DesktopCurMode", L"2")}, modes, current));
    // Option names match in any letter case. The current mode goes into its own string, not into
    // the map, which gets one additional entry with 0xFFFF.
    EXPECT_EQ(modes, (DESKTOP_MODE_MAP{{L"1", 1}, {L"2", 2}, {L"", 0xFFFF}}));
    EXPECT_EQ(current, L"2");
}

class StoredWalls : public CoreOnFakeMaster {
protected:
    void TearDown() override
    {
        // The store owns the registered agents, so clearing it removes them with their records
        // before the core goes down. Resetting the options keeps the preview setting out of later
        // tests.
        store::ClearResourceStorages();
        ResetSysOptionsForTest();
        CoreOnFakeMaster::TearDown();
    }
};

TEST_F(StoredWalls, LedWallsAndModePreview)
{
    // Not deleted here: the store takes ownership at registration.
    auto walls = new CountingAgent(RT_WALL);
    auto led = std::make_shared<WALL_RESOURCE>();
    led->oid = L"W1";
    led->type = RT_WALL;
    led->wallwidth = 800;
    led->wallheight = 600;
    // The wall only names its cube and processor by id. Their records come from the two other
    // agents, so all three are registered before the checks begin.
    led->lsp = {{L"led.1", {0, 0}}};
    led->pro.emplace_back().oid = L"P1";
    auto plain = std::make_shared<WALL_RESOURCE>();
    plain->oid = L"W2";
    plain->type = RT_WALL;
    plain->wallwidth = 100;
    walls->typeAnswer = {led, plain};
    RegisterLocalResourceAgent(walls);
    auto cubes = new CountingAgent(RT_CUBE);
    auto cube = std::make_shared<BASE_CUBE_RESOURCE>();
    cube->oid = L"led.1";
    cube->type = RT_CUBE;
    cube->engine = L"tn30scip";
    cubes->typeAnswer = {cube};
    RegisterLocalResourceAgent(cubes);
    auto processors = new CountingAgent(RT_PROCESSOR);
    auto proc = std::make_shared<BASE_PROCESSOR_RESOURCE>();
    proc->oid = L"P1";
    proc->type = RT_PROCESSOR;
    proc->model = L"ModelP";
    processors->typeAnswer = {proc};
    RegisterLocalResourceAgent(processors);

    std::uint32_t w = 0, h = 0;
    EXPECT_TRUE(IsLEDWall(L"W1", w, h));
    EXPECT_EQ(w, 800u);
    EXPECT_FALSE(IsLEDWall(L"W2", w, h));
    // The width is filled in even when the answer is false, so it must not be taken as a sign of
    // an LED wall.
    EXPECT_EQ(w, 100u);
    EXPECT_FALSE(IsLEDWall(L"W3", w, h));
    EXPECT_TRUE(isCubeIPMainBoard(cube.get()));
    EXPECT_FALSE(isCubeIPMainBoard(nullptr));
    // This is the same object the processor agent answers with, so the model is put back
    // afterwards; the preview check below depends on it.
    proc->model = MORAVIK_ZYLOVIRTUAL_MODEL;
    EXPECT_TRUE(isZyloVirtual(proc.get()));
    proc->model = L"ModelP";
    EXPECT_FALSE(isZyloVirtual(nullptr));
    EXPECT_FALSE(IsSupportModePreview(L"W1")); // no option loaded
    // The option's value is itself an XML text, hence the escaped brackets and quotes. It names
    // the model in lower case, and "modelp" must still match "ModelP". The answer has to be in
    // place before the options are loaded.
    Answer(fake::Reply(0, L"<record><item oid=\"EnableProcessorModePreview\" value=\"&lt;r&gt;&lt;device&gt;"
                          L"&lt;item oid=&quot;modelp&quot; value=&quot;TRUE&quot;/&gt;&lt;/device&gt;&lt;/r&gt;\"/>"
                          L"</record>"));
    InitTVKSysOption();
    // The answer follows the chain from wall W1 to processor P1, to its model, to the option entry
    // for that model. W2 lists no processor, so the chain ends there.
    EXPECT_TRUE(IsSupportModePreview(L"W1"));
    EXPECT_FALSE(IsSupportModePreview(L"W2"));
}

} // namespace
