// The road services of the wall engine: matrix switching through the
// recording fake driver, the division of a window among the ports of a
// processor distributor with the extra channels of NW20 outputs, the check of a road's sources against the resource
// manager, the windows a change of a device's ports affects, and the
// partial roads of moved and replaced windows (which hops stay, where the
// new search starts, how the new part joins the kept one).
#include "fake_driver_env.h"
#include "wall_env.h"
#include "wall_codes_p.h"
#include "wall_matrix.h"
#include "wnd_checks.h"
#include "wnd_road_hops.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/WndRoad.h>
#include <QSV_Processors/ProcessorMgr.h>

#include <plexa_os/Library.h>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <fstream>

using namespace qsv;
using namespace walltest;

namespace {

using walltest::codes::Code;

// ---- matrix switching ------------------------------------------------------------

class Matrix : public ::testing::Test, public WallFixture {
protected:
    // The fake driver has to be in place before Startup(), and devices are added only once the
    // manager is up. A failed install ends SetUp at the assertion, and gtest then skips the test
    // body, so no test runs with a null driver.
    void SetUp() override
    {
        const std::string error = InstallFakeDriver(dir, m_lib, driver);
        ASSERT_TRUE(error.empty()) << error;
        CProcessorMgr::GetInstance().Startup();
        CProcessorMgr::GetInstance().AddProcessor(L"M1", L"FAKE MODEL", L"FAKE MODEL://127.0.0.1:9/SysId=1");
        // Same model and address as M1; only the id differs. The switching test still expects a
        // record with status 0 and no driver call for this device, so the id alone sets it apart.
        CProcessorMgr::GetInstance().AddProcessor(L"M-BX20N", L"FAKE MODEL", L"FAKE MODEL://127.0.0.1:9/SysId=1");
        walls->InitSysOpts(); // "IgnoreResponse" at its default, "false"
        // Comes last, so that nothing the driver recorded while the devices were added gets into
        // the exact call lists the tests compare.
        driver->Clear();
    }
    // Filled in by InstallFakeDriver and not owned here. The tests read its recorded calls and set
    // opResult, the answer it gives to switch and release calls.
    FakeDriverState *driver = nullptr;

private:
    // A member rather than a local of SetUp, so the library object lives as long as the fixture
    // and its driver pointer.
    plexa::os::SharedLibrary m_lib;
};

TEST_F(Matrix, EachPortOfEachDeviceIsSwitchedInOrderAndRecorded)
{
    // Device id, then input port, then the outputs that input feeds. Input 7 is written ahead of 3
    // on M1, so the expected order 3, 7 comes from sorting by port and not from the order of
    // entry. M-unknown was not added in SetUp.
    const MatrixSwitchMap map = {
        {L"M1", {{7, {1, 2}}, {3, {4}}}},
        {L"M-BX20N", {{1, {1}}}},
        {L"M-unknown", {{2, {2}}}},
    };
    std::list<OpStatTree> ops;
    SwitchMatrix(map, ops, walls.get());
    // Ports in order; the registry's response option goes along.
    EXPECT_EQ(driver->Calls(), (std::vector<std::wstring>{
                                   L"DllSwitchChannel key=M1 in=3 out=4 list=[IgnoreResponse=false]",
                                   L"DllSwitchChannel key=M1 in=7 out=1;2 list=[IgnoreResponse=false]",
                               }));
    // Ids are kept with their repeats: M1 has two inputs and so two records, one per switched
    // input, whatever the number of outputs on it.
    std::vector<std::wstring> devices;
    for (const auto &op : ops) {
        EXPECT_EQ(op.action, L"SwitchMatrix");
        EXPECT_EQ(op.type, 4097);
        // The driver's answer; the self-switching box is done without being
        // asked, and a device no processor driver holds is switched by no one.
        const uint64_t expected = op.oid == L"M1"          ? MakeDriverResult(0)
                                  : op.oid == L"M-unknown" ? MakeMasterResult(0x3008)
                                                           : uint64_t{0};
        EXPECT_EQ(op.status, expected) << pugi::as_utf8(op.oid);
        devices.push_back(op.oid);
    }
    // Device ids in key order: the BX20N box and the unknown one get records too.
    EXPECT_EQ(devices, (std::vector<std::wstring>{L"M-BX20N", L"M-unknown", L"M1", L"M1"}));

    // A release without a registry asks the drivers to ignore responses;
    // a driver's failure lands in its record.
    driver->Clear();
    // Set after Clear() and before the call, so the release below meets a failing driver. The same
    // code must come back in the record's status.
    driver->opResult = MakeDriverResult(0x2006);
    ops.clear();
    ReleaseMatrix({{L"M1", {{3, {4}}}}}, ops, nullptr);
    EXPECT_EQ(driver->Calls(),
              (std::vector<std::wstring>{L"DllReleaseChannel key=M1 in=3 out=4 list=[IgnoreResponse=true]"}));
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops.front().action, L"ReleaseMatrix");
    EXPECT_EQ(ops.front().type, 4097);
    EXPECT_EQ(ops.front().status, MakeDriverResult(0x2006));
    // Back to success, so that the call further down does not inherit the failure.
    driver->opResult = MakeDriverResult(0);

    // Left to the controllers' pass, a device no processor driver holds gets
    // no record here (that pass records the plug-in's answer).
    driver->Clear();
    ops.clear();
    // With the default rest mode above, M-unknown got a record with 0x3008. Here it stands first
    // in the map and must be passed over without stopping the walk, since M1 is still switched.
    SwitchMatrix({{L"M-unknown", {{2, {2}}}}, {L"M1", {{3, {4}}}}}, ops, nullptr, MatrixRest::ToControllers);
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops.front().oid, L"M1");
    EXPECT_EQ(driver->Calls().size(), 1u);
}

// A matrix a processor holds whose driver is not loaded was switched by no
// one: its record carries the manager's refusal, never a success, so the
// window whose road passes it does not read that hop as switched.
TEST_F(Matrix, AHopOfAProcessorWhoseDriverIsNotLoadedFailsItsRecord)
{
    constexpr uint32_t kDriverNotLoaded = 0x1001; // the processor manager's answer
    CProcessorMgr &processors = CProcessorMgr::GetInstance();
    // SetUp has already started the manager with one configuration. It is reset here so that the
    // Startup() below takes up the two-driver list written next.
    processors.ResetForTest();
    // The stream is a temporary, destroyed at the end of this statement. The file is therefore
    // flushed and closed before Startup() runs; a named stream would still be open at that point.
    std::ofstream(dir.path() / "processor.xml")
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<processorConfig><item>QSV_Fake.dll</item>"
           "<item>QSV_Missing.dll</item></processorConfig>\n";
    processors.Startup();
    ASSERT_EQ(processors.Drivers().size(), 2u);
    // Drivers() follows the order of the configuration, so index 1 is QSV_Missing.dll. Both
    // assertions are preconditions: without an unloaded driver in that slot the rest would test
    // nothing.
    ASSERT_FALSE(processors.Drivers()[1]->IsLoaded());
    // Ties the model to the unloaded driver by hand, so that AddProcessor finds a driver for it
    // and is refused for not being loaded rather than for an unknown model.
    processors.RegisterModel(L"GONE MODEL", processors.Drivers()[1].get());
    // The call is refused, yet the processor stays registered, as the lookup after it shows. That
    // separates this device from M-unknown above: a processor does hold it, so it gets a record
    // even when the rest is left to the controllers.
    EXPECT_EQ(processors.AddProcessor(L"M-GONE", L"GONE MODEL", L"GONE MODEL://127.0.0.1:9/SysId=1"),
              MakeMasterResult(kDriverNotLoaded));
    ASSERT_NE(processors.FindProcessor(L"M-GONE"), nullptr);
    driver->Clear();
    // Switching and releasing must agree. Each pass starts with an empty record list, while the
    // driver's call list is cleared once before the loop and checked after it, so it covers both
    // passes.
    for (const bool release : {false, true}) {
        SCOPED_TRACE(release ? "release" : "switch");
        std::list<OpStatTree> ops;
        const MatrixSwitchMap map = {{L"M-GONE", {{3, {4}}}}};
        if (release)
            ReleaseMatrix(map, ops, nullptr, MatrixRest::ToControllers);
        else
            SwitchMatrix(map, ops, nullptr, MatrixRest::ToControllers);
        ASSERT_EQ(ops.size(), 1u);
        EXPECT_EQ(ops.front().oid, L"M-GONE");
        EXPECT_EQ(ops.front().status, MakeMasterResult(kDriverNotLoaded));
    }
    EXPECT_TRUE(driver->Calls().empty());
}

// ---- processor distributors and NW20 outputs -----------------------------------

TEST(Distributors, APortSetSplitsIntoHalvesOrQuartersOnly)
{
    // Worked on the rectangle 10,20 of 101 x 31. Two ports split the width only: 101 / 2 = 50, so
    // the second part starts at x = 60 and the last pixel column belongs to no part. Four ports
    // also split the height: 31 / 2 = 15, so the lower row starts at y = 35. Ports take the parts
    // in ascending order, left to right and then down, however the set was written.
    struct Case {
        std::set<uint32_t> ports;
        std::list<RectPart> parts;
    } cases[] = {
        {{2, 1}, {{{10, 20, 50, 31}, 1}, {{60, 20, 50, 31}, 2}}},
        {{4, 3, 2, 1},
         {{{10, 20, 50, 15}, 1}, {{60, 20, 50, 15}, 2}, {{10, 35, 50, 15}, 3}, {{60, 35, 50, 15}, 4}}},
        {{1, 2, 3}, {}},
        {{1}, {}},
    };
    for (const auto &c : cases) {
        std::list<RectPart> parts;
        // One port or three leave the list empty. Callers have to read an empty list as "no
        // division", which SplitWindowOnDistributors is tested for further down.
        SplitRectByPorts({10, 20, 101, 31}, c.ports, parts);
        EXPECT_EQ(parts, c.parts) << c.ports.size() << " ports";
    }
}

// An outport with all bits set stands for no output port, and it is the default. The source check
// depends on this: a hop built with an inport alone is read as a source at its input.
WND_SPATH_ROUTE Hop(const std::wstring &id, int32_t type, uint32_t inport, uint32_t outport = 0xFFFFFFFFu,
                    const std::wstring &model = {}, int32_t outOutput = 0)
{
    WND_SPATH_ROUTE r;
    r.oid = id;
    r.type = type;
    r.inport = inport;
    r.outport = outport;
    r.model = model;
    r.outportoutput = outOutput;
    return r;
}

class DistributorWall : public ::testing::Test, public WallFixture {
protected:
    void SetUp() override
    {
        // One processor with two outputs: slot 1 channel 1 on the left
        // cell, slot 1 channel 2 on the right one.
        auto record = Wall(L"W", 1, 2);
        WALL_PROCESSOR entry = ProEntry(L"P1", {0, 0}, {1, 0});
        // Each Output takes slot, channel and cell. Node() below encodes the same slot 1, so its
        // destinations match these entries for outputs 1 and 2 and for no other number.
        entry.display = {Output(1, 1, {0, 0}), Output(1, 2, {1, 0})};
        record->pro = {entry};
        wall = Build(record);
    }
    // A road ending on the given output of P1. The source stays at its defaults, as the tests on
    // this fixture look at the destination and the hops.
    static WND_SPATH_NODE Node(uint32_t output, std::list<WND_SPATH_ROUTE> routing)
    {
        WND_SPATH_NODE n;
        n.dest.oid = L"P1";
        n.dest.type = RT_PROCESSOR;
        n.dest.channel = static_cast<uint32_t>(EncodeDSPChannel(1, static_cast<int>(output)));
        n.routing = std::move(routing);
        return n;
    }
    std::shared_ptr<CWall> wall;
};

TEST_F(DistributorWall, OutputRectanglesComeFromTheProcessorEntry)
{
    // Output 2 sits on the right cell, so its rectangle starts one cell width in, at x = 1920. The
    // lookup fails both for a channel the processor entry does not list (3) and for a processor
    // that is not on the wall (P2).
    WallRect r;
    EXPECT_TRUE(wall->GetOutputRect(Node(2, {}).dest, r));
    EXPECT_EQ(r, (WallRect{1920, 0, 1920, 1080}));
    WND_SPATH_PORT other = Node(3, {}).dest;
    EXPECT_FALSE(wall->GetOutputRect(other, r));
    other = Node(1, {}).dest;
    other.oid = L"P2";
    EXPECT_FALSE(wall->GetOutputRect(other, r));
}

TEST_F(DistributorWall, AWideWindowOnAnNw20OutputCostsOneExtraChannelPerInput)
{
    // The model is given in lower case and is still expected to count as an NW20 output. The
    // inport of the display hop is what tells one input from another.
    const auto nw20 = [](uint32_t inport) {
        return std::list<WND_SPATH_ROUTE>{Hop(L"P1", RT_PROCESSOR, 1, 2), Hop(L"D1", RT_PROCDISPLAY, inport, 1, L"nw20")};
    };
    // Both nodes of a case end on the same display D1, the first on inport 9. With 9 again on the
    // second node the cost is 1, with 10 it is 2, and a window 1920 wide costs nothing however
    // many inputs it uses.
    struct Case {
        const char *what;
        WallRect rect;
        uint32_t secondInport;
        uint32_t count;
    } cases[] = {
        {"3840 wide, two nodes on one input", {0, 0, 3840, 1080}, 9, 1},
        {"3840 wide, two inputs", {0, 0, 3840, 1080}, 10, 2},
        {"exactly one output wide", {0, 0, 1920, 1080}, 10, 0},
    };
    for (const auto &c : cases) {
        std::list<WND_SPATH_NODE> road = {Node(1, nw20(9)), Node(2, nw20(c.secondInport))};
        std::list<UnneededRoad> unneeded;
        ExtraChannelCounts counts;
        // The overlap with one output is what counts: make the output as
        // wide as the window.
        WallRect output{0, 0, 3840, 2160};
        // Shared by both calls of a case, since this set is what keeps an input from being counted
        // twice. A new set per node would give 2 for the two nodes on inport 9.
        std::set<uint32_t> counted;
        for (auto &n : road)
            CountNw20ExtraChannel(n.routing, c.rect, output, counts, counted);
        // The index operator adds a zero entry when D1 was not counted, which is why this
        // comparison also works for the case expecting 0. The last check of the test uses empty()
        // on untouched counts and so is stricter.
        EXPECT_EQ(counts[L"D1"], c.count) << c.what;
        EXPECT_EQ(road.front().routing.back().last, c.count ? 1 : 0) << c.what;
        EXPECT_EQ(road.front().routing.front().last, 0) << c.what << ": only the output end is marked";
    }
    // A 1920 x 2160 window is within one channel; another model never counts.
    ExtraChannelCounts counts;
    std::set<uint32_t> counted;
    auto routing = nw20(1);
    // 1920 x 2160 has as many pixels as the 3840 x 1080 window that cost a channel above. The
    // width of the overlap decides here, not its area.
    CountNw20ExtraChannel(routing, {0, 0, 1920, 2160}, {0, 0, 3840, 2160}, counts, counted);
    routing.back().model = L"NW21";
    // This window is 3840 wide and would cost a channel on an NW20, so the model is the only
    // reason left for not counting it.
    CountNw20ExtraChannel(routing, {0, 0, 3840, 2160}, {0, 0, 3840, 2160}, counts, counted);
    EXPECT_TRUE(counts.empty());
}

TEST_F(DistributorWall, AWindowOverTwoOutputsOfADistributorDropsTheRoadsOfTheOtherHalf)
{
    // Only the distributor's output port changes between roads. The signal and the distributor in
    // front of the processor do not belong to the processor part, so they are expected in the
    // dropped node's routing but not in its hops.
    const auto through = [](uint32_t port) {
        return std::list<WND_SPATH_ROUTE>{Hop(L"S", RT_SIGNAL, 0, 0), Hop(L"DIST", RT_PROCDISTRIBUTOR, 1, port),
                                          Hop(L"P1", RT_PROCESSOR, 1, 2), Hop(L"D1", RT_PROCDISPLAY, 3, 1, L"X", 1)};
    };
    // Port 1 takes the left half, port 2 the right: on each output, the
    // road of the other port is not needed.
    std::list<WND_SPATH_NODE> road = {Node(1, through(1)), Node(1, through(2)), Node(2, through(1)),
                                      Node(2, through(2))};
    std::list<UnneededRoad> unneeded;
    ExtraChannelCounts counts;
    // The ports found on the road, 1 and 2, halve the window at x = 1920. Output 1 shows the left
    // cell and needs port 1 only; output 2 shows the right cell and needs port 2 only. That leaves
    // one surplus road on each output.
    wall->SplitWindowOnDistributors({0, 0, 3840, 1080}, road, unneeded, counts);
    ASSERT_EQ(unneeded.size(), 2u);
    // The dropped roads come in the order of the outputs. Each entry carries the destination, the
    // whole node and the hops of its processor part.
    EXPECT_EQ(unneeded.front().dest, Node(1, {}).dest);
    EXPECT_EQ(unneeded.front().node.routing, through(2));
    EXPECT_EQ(unneeded.back().dest, Node(2, {}).dest);
    EXPECT_EQ(unneeded.back().node.routing, through(1));
    // The processor part from the output back: display, then processor.
    ASSERT_EQ(unneeded.front().hops.size(), 2u);
    EXPECT_EQ(unneeded.front().hops.front().oid, L"D1");
    EXPECT_EQ(unneeded.front().hops.back().oid, L"P1");
    EXPECT_TRUE(counts.empty());

    // Three ports give no parts: every road on a known output goes.
    road = {Node(1, through(1)), Node(2, through(2)), Node(2, through(3))};
    unneeded.clear();
    wall->SplitWindowOnDistributors({0, 0, 3840, 1080}, road, unneeded, counts);
    // Ports 1, 2 and 3 have no division, so no road can be matched to a part. The whole road is
    // reported as surplus, not left as it was.
    EXPECT_EQ(unneeded.size(), 3u);

    // One output only: nothing is dropped.
    road = {Node(1, through(1)), Node(1, through(2))};
    unneeded.clear();
    wall->SplitWindowOnDistributors({0, 0, 3840, 1080}, road, unneeded, counts);
    // Port 2 would take the right half, which the only output does not show, yet its road stays:
    // with a single output on the road no division takes place.
    EXPECT_TRUE(unneeded.empty());

    // A BILX display output ends the processor part.
    auto bilx = through(2);
    // The mark sits on the display hop, the first one met when walking back from the output. The
    // walk stops there at once, so this road is still reported as unneeded but with no hops.
    bilx.back().outportoutput = 21;
    road = {Node(1, through(1)), Node(1, bilx), Node(2, through(1))};
    unneeded.clear();
    wall->SplitWindowOnDistributors({0, 0, 3840, 1080}, road, unneeded, counts);
    ASSERT_EQ(unneeded.size(), 2u);
    EXPECT_TRUE(unneeded.front().hops.empty());
}

// ---- the sources of a road --------------------------------------------------------

class RoadSourcesCheck : public ::testing::Test, public WallFixture {
protected:
    void SetUp() override
    {
        auto signal = [](const std::wstring &id, int32_t output, bool audio) {
            auto s = std::make_shared<SIGNAL_RESOURCE>();
            s->type = RT_SIGNAL;
            s->oid = id;
            s->name = id;
            s->output = output;
            s->AttachAudo = audio;
            return s;
        };
        // The output number alone sets the kinds apart: 129 is read as IP video, 19 as audio and 1
        // as neither. AttachAudo is false on all three, so the audio flag expected below comes
        // from the 19.
        Add({signal(L"S-4k", 129, false), signal(L"S-audio", 19, false), signal(L"S-plain", 1, false)});
    }
    // An empty id also leaves the source type at 0, which makes a node without a source of its
    // own. Its source can then come only from the routing.
    static WND_SPATH_NODE From(const std::wstring &id, std::list<WND_SPATH_ROUTE> routing = {})
    {
        WND_SPATH_NODE n;
        n.src.oid = id;
        n.src.type = id.empty() ? 0 : RT_SIGNAL;
        n.src.channel = 4;
        n.routing = std::move(routing);
        return n;
    }
};

TEST_F(RoadSourcesCheck, SourcesAreReadOnceAndTellIpVideoAndAudio)
{
    // A plain signal on two nodes gives two sources, one per node. An error gives none: with
    // S-gone on the second node the good S-plain of the first is not returned either. The
    // distributor is in no resource list here and still passes as a source, with result 0.
    struct Case {
        const char *what;
        std::list<WND_SPATH_NODE> road;
        TVKRESULT result;
        size_t sources;
        bool ipVideo;
        bool audio;
    } cases[] = {
        {"a 4K stream", {From(L"S-4k")}, Code(0), 1, true, false},
        {"an audio signal", {From(L"S-audio")}, Code(0), 1, false, true},
        {"a plain signal twice", {From(L"S-plain"), From(L"S-plain")}, Code(0), 2, false, false},
        {"no source at all", {From(L"")}, Code(0x3003), 0, false, false},
        {"a source that does not exist", {From(L"S-plain"), From(L"S-gone")}, Code(0x2006), 0, false, false},
        {"a distributor is never read",
         {From(L"", {Hop(L"DIST", RT_PROCDISTRIBUTOR, 1, 2)})},
         Code(0),
         1,
         false,
         false},
    };
    for (auto &c : cases) {
        RoadSourceCheck check;
        std::list<WallRoadSource> sources;
        EXPECT_EQ(CheckRoadSources(check, c.road, sources, *res), c.result) << c.what;
        EXPECT_EQ(sources.size(), c.sources) << c.what;
        EXPECT_EQ(check.ipVideo, c.ipVideo) << c.what;
        EXPECT_EQ(check.audio, c.audio) << c.what;
    }
    // The last routing entry with a port is the source; its output port
    // when it has one.
    RoadSourceCheck check;
    std::list<WallRoadSource> sources;
    std::list<WND_SPATH_NODE> road = {
        From(L"S-gone", {Hop(L"S-plain", RT_SIGNAL, 0xFFFFFFFFu, 3), Hop(L"X", 0, 1, 1), Hop(L"S-4k", RT_SIGNAL, 6)})};
    // The destination is a signal too, so its id and port are expected in destPorts and its
    // resource is read along with the source.
    road.front().dest.oid = L"S-audio";
    road.front().dest.type = RT_SIGNAL;
    road.front().dest.channel = 2;
    std::set<std::pair<std::wstring, uint32_t>> destPorts;
    // Optional: the cases above leave it unset. The set belongs to the caller and must live until
    // the check has returned.
    check.destPorts = &destPorts;
    EXPECT_EQ(CheckRoadSources(check, road, sources, *res), Code(0));
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources.front().id, L"S-4k");
    EXPECT_TRUE(sources.front().inport);
    EXPECT_EQ(sources.front().port, 6);
    EXPECT_TRUE(check.ipVideo);
    EXPECT_EQ(destPorts, (std::set<std::pair<std::wstring, uint32_t>>{{L"S-audio", 2}}));
    // The two are the source S-4k and the destination S-audio. The node's own S-gone was not
    // looked up, or the call would have failed with 0x2006 as in the table above.
    EXPECT_EQ(check.resources.size(), 2u);
    EXPECT_EQ(check.cache.size(), 2u);
}

// ---- windows on changed ports -----------------------------------------------------

WndPtr WndOn(uint32_t handle, const std::wstring &device, uint32_t channel, int32_t output = 1,
             std::list<WND_SPATH_ROUTE> routing = {})
{
    auto w = std::make_shared<INNER_TVK_WINDOW>();
    w->handle = handle;
    WND_SPATH_NODE n;
    n.dest.oid = device;
    n.dest.channel = channel;
    n.dest.channeloutput = output;
    n.routing = std::move(routing);
    w->spathroad.push_back(n);
    return w;
}

// The model goes on the destination, because the family of the changed device decides how windows
// are matched. WndOn sets no model on its side.
WND_SPATH_NODE Changed(const std::wstring &device, uint32_t channel, const std::wstring &model,
                       std::list<WND_SPATH_ROUTE> routing = {})
{
    WND_SPATH_NODE n;
    n.dest.oid = device;
    n.dest.channel = channel;
    n.dest.model = model;
    n.routing = std::move(routing);
    return n;
}

// Compares by handle, without regard to order. A set would hide a window listed twice, so the
// table test also adds up the sizes of both lists.
std::set<uint32_t> Handles(const WndList &l)
{
    std::set<uint32_t> out;
    for (const auto &w : l)
        out.insert(w->handle);
    return out;
}

TEST(ChangedNodes, TheDevicesFamilyDecidesWhichWindowsAreAffected)
{
    // Pyrn matches every window on the device: channel 7 is used by none of them, yet all four are
    // taken, whatever the case of the name. A name with both words follows Zylo. DOVA leaves out
    // window 3 for its output 129. In the last case window 4 has input 1 on output 5 of M and the
    // change puts input 2 there, so the window is hit although its own device differs.
    struct Case {
        const char *what;
        WND_SPATH_NODE changed;
        std::set<uint32_t> affected;
    } cases[] = {
        {"same channel", Changed(L"P", 1, L"Other"), {1, 3}},
        {"a Pyrn device takes every window on it", Changed(L"P", 7, L"moravik pyrn 2"), {1, 2, 3, 4}},
        {"a Zylo device none by its outputs", Changed(L"P", 1, L"Moravik PYrn Moravik ZYlo"), {}},
        {"a DOVA device not its IP-video windows", Changed(L"P", 1, L"Moravik DOVA"), {1}},
        {"another device", Changed(L"Q", 1, L"Other"), {}},
        {"an input switched on a routing hop",
         Changed(L"Q", 1, L"Other", {Hop(L"M", RT_MATRIX, 2, 5)}),
         {4}},
    };
    for (const auto &c : cases) {
        // Built anew for each case, because the call moves the affected windows out of this list.
        WndList candidates = {WndOn(1, L"P", 1), WndOn(2, L"P", 2), WndOn(3, L"P", 1, 129),
                              WndOn(4, L"P", 3, 1, {Hop(L"M", RT_MATRIX, 1, 5)})};
        WndList affected;
        CollectWndsOnChangedNodes({c.changed}, candidates, affected);
        EXPECT_EQ(Handles(affected), c.affected) << c.what;
        // A window is in one list or the other: moved, not copied and not lost.
        EXPECT_EQ(candidates.size() + affected.size(), 4u) << c.what;
    }
}

TEST(ChangedNodes, TheEndsAWindowHoldsItselfDoNotCount)
{
    WndList candidates = {WndOn(1, L"P", 1), WndOn(2, L"P", 1)};
    WndList affected;
    int asked = 0;
    // The same change is passed twice, so two windows could be asked about four times; the count
    // of 2 shows that an answer is kept for the call. Window 1 reports P:1 as its own end and
    // stays a candidate, while window 2 reports nothing and is taken.
    CollectWndsOnChangedNodes({Changed(L"P", 1, L"Other"), Changed(L"P", 1, L"Other")}, candidates, affected,
                              [&](const INNER_TVK_WINDOW &w) {
                                  ++asked;
                                  return w.handle == 1 ? std::set<std::pair<std::wstring, uint32_t>>{{L"P", 1}}
                                                       : std::set<std::pair<std::wstring, uint32_t>>{};
                              });
    EXPECT_EQ(Handles(affected), (std::set<uint32_t>{2}));
    EXPECT_EQ(Handles(candidates), (std::set<uint32_t>{1}));
    EXPECT_EQ(asked, 2) << "each window's ends are asked once per call";
}

// ---- roads of moved windows ----------------------------------------------------------

// A hop whose output side carries another signal output than its input.
WND_SPATH_ROUTE HopOut(const std::wstring &id, int32_t type, uint32_t in, int32_t inOutput, uint32_t out,
                       int32_t outOutput, const std::wstring &model = L"")
{
    WND_SPATH_ROUTE r = RouteHop(id, type, in, inOutput, out, L"", model);
    // Set after RouteHop, so the output side carries this value whatever RouteHop put there.
    r.outportoutput = outOutput;
    return r;
}

const std::wstring kNoxa = L"Moravik Noxa1 X8";

// Judges by the hop's model name alone, with no lookup of the device, so these tests need neither
// a wall nor a resource manager.
bool ByModel(const WND_SPATH_ROUTE &hop) { return IsNoxaVaskFamily(hop.model); }

// Shows id and input port only. Two hops that differ in their output port look the same here, so a
// test that cares must check outport itself.
std::vector<std::wstring> Ids(const std::list<WND_SPATH_ROUTE> &hops)
{
    std::vector<std::wstring> out;
    for (const auto &h : hops)
        out.push_back(h.oid + L":" + std::to_wstring(h.inport));
    return out;
}

// "id:port:in|out" of each source, in the order the search is asked.
std::vector<std::wstring> Keys(const MoveRoadSources &s)
{
    std::vector<std::wstring> out;
    for (const auto &[key, source] : s.sources)
        out.push_back(key.id + L":" + std::to_wstring(key.port) + (key.inport ? L":in" : L":out"));
    return out;
}

TEST(MovedRoads, SourcesAreTheSourceFamilyProcessorsOfTheRoad)
{
    const WND_SPATH_ROUTE matrix = RouteHop(L"M1", RT_MATRIX, 1, 1, 2);
    const WND_SPATH_ROUTE noxa = RouteHop(L"N1", RT_PROCESSOR, 3, 1, 2, L"", kNoxa);
    // Input 3 and output 2 of the same device can both be sources. The output side carries
    // kOutBilx, which is what adds the second one.
    const WND_SPATH_ROUTE noxaEp = HopOut(L"N1", RT_PROCESSOR, 3, 1, 2, kOutBilx, kNoxa);
    const WND_SPATH_ROUTE secondEp = HopOut(L"N2", RT_PROCESSOR, 4, kOutBilx, 6, kOutBilx, kNoxa);
    const WND_SPATH_ROUTE nwnd = HopOut(L"N3", RT_PROCESSOR, 5, 33, 1, 1, kNoxa);
    const WND_SPATH_ROUTE mark = RouteHop(L"MB", RT_MARK_BOX, 1, 1, 1);
    const WND_SPATH_ROUTE other = RouteHop(L"P9", RT_PROCESSOR, 2, 1, 1, L"", L"Other");
    struct Case {
        const char *what;
        std::list<WND_SPATH_ROUTE> hops;
        int32_t thirdIndex;
        TVKRESULT result;
        std::vector<std::wstring> keys;
        // The hops the node keeps with each of its sources, in road order.
        std::vector<std::vector<std::wstring>> kept;
    } cases[] = {
        {"no processor of the family: a whole road is searched", {matrix, other}, -1, Code(0x3003), {}, {}},
        {"the family processor's input; the hops before it stay", {matrix, noxa}, -1, Code(0), {L"N1:3:in"},
         {{L"M1:1"}}},
        {"an EP output adds its output port, which keeps the hop", {matrix, noxaEp}, -1, Code(0),
         {L"N1:2:out", L"N1:3:in"}, {{L"M1:1"}, {L"M1:1", L"N1:3"}}},
        {"only the first EP hop adds an output port", {noxaEp, secondEp}, -1, Code(0),
         {L"N1:2:out", L"N1:3:in", L"N2:4:in"}, {{}, {L"N1:3"}, {L"N1:3"}}},
        {"EP with a PROCESSOR-NWnd hop: only that hop is a source", {noxaEp, nwnd}, -1, Code(0), {L"N3:5:in"},
         {{L"N1:3"}}},
        {"a third index keeps everything up to the mark box", {noxa, mark, noxa}, 0, Code(0), {L"N1:3:in"},
         {{L"N1:3", L"MB:1"}}},
        {"a third index without a mark keeps the node whole", {noxa, matrix}, 0, Code(0x3003), {}, {}},
    };
    for (const auto &c : cases) {
        INNER_TVK_WINDOW w;
        // With -1 the sources are looked for along the whole road. With 0 the search starts behind
        // the mark box, so of the two equal Noxa hops in that case the second one is the source.
        w.engineIndex3 = c.thirdIndex;
        WND_SPATH_NODE n = SignalNode(L"S1", L"P1", RT_PROCESSOR, 5);
        n.routing = c.hops;
        w.spathroad = {n};
        MoveRoadSources sources;
        EXPECT_EQ(CollectMoveSources(w, ByModel, sources), c.result) << c.what;
        EXPECT_EQ(sources.collected, c.result == Code(0)) << c.what;
        EXPECT_EQ(Keys(sources), c.keys) << c.what;
        // The node has its entry even when it offers no source, with an empty list of uses.
        // RebuildMovedRoad can then still match entries to the nodes of the window.
        ASSERT_EQ(sources.nodes.size(), 1u) << c.what;
        // Uses follow the road, input before output, while Keys() follows the map's order. For
        // matrix and noxaEp the keys read N1:2:out, N1:3:in, but the first use is the input,
        // keeping M1 only, and the second the output, keeping M1 and N1.
        std::vector<std::vector<std::wstring>> kept;
        for (const auto &use : sources.nodes.front().uses)
            kept.push_back(Ids(use.kept));
        EXPECT_EQ(kept, c.kept) << c.what;
    }
}

TEST(MovedRoads, OnlyACapturedRoadGivesSourcesWhenTheCallerAsksForCapturedOnes)
{
    // Only one of the four combinations is refused: a road that was not captured while the caller
    // insists on a captured one. Without that demand the stored road is used as it is.
    struct Case {
        bool captured, capturedOnly;
        TVKRESULT result;
    } cases[] = {
        {true, false, Code(0)},
        {true, true, Code(0)},
        {false, false, Code(0)},
        {false, true, Code(0x3012)},
    };
    for (const auto &c : cases) {
        INNER_TVK_WINDOW w;
        EXPECT_TRUE(RoadCaptured(w)) << "a new record holds its road";
        SetRoadCaptured(w, c.captured);
        WND_SPATH_NODE n = SignalNode(L"S1", L"P1", RT_PROCESSOR, 5);
        n.routing = {RouteHop(L"N1", RT_PROCESSOR, 3, 1, 2, L"", kNoxa)};
        w.spathroad = {n};
        MoveRoadSources sources;
        EXPECT_EQ(CollectMoveSources(w, ByModel, sources, c.capturedOnly), c.result)
            << c.captured << " " << c.capturedOnly;
        const bool collected = c.result == Code(0);
        EXPECT_EQ(sources.collected, collected) << c.captured << " " << c.capturedOnly;
        EXPECT_EQ(Keys(sources), collected ? std::vector<std::wstring>{L"N1:3:in"} : std::vector<std::wstring>{})
            << c.captured << " " << c.capturedOnly;
        // The refusal comes before any node is looked at, so there are no node entries at all,
        // unlike the 0x3003 result above, which leaves one entry per node.
        EXPECT_EQ(sources.nodes.size(), collected ? 1u : 0u) << c.captured << " " << c.capturedOnly;
    }
}

TEST(MovedRoads, TheRebuiltRoadKeepsTheHopsBeforeTheSourceAndTakesTheRoutesAfterIt)
{
    INNER_TVK_WINDOW w;
    WND_SPATH_NODE through = SignalNode(L"S1", L"P1", RT_PROCESSOR, 5);
    through.routing = {RouteHop(L"M1", RT_MATRIX, 1, 1, 2), RouteHop(L"N1", RT_PROCESSOR, 3, 1, 2, L"", kNoxa)};
    WND_SPATH_NODE direct = SignalNode(L"S2", L"P1", RT_PROCESSOR, 6);
    w.spathroad = {through, direct};
    MoveRoadSources sources;
    ASSERT_EQ(CollectMoveSources(w, ByModel, sources), Code(0));

    // No route from the source: nothing is built (the mover searches whole).
    std::list<WND_SPATH_NODE> road = {direct};
    // The road is both input and output. It is filled with one node beforehand so that the check
    // after this one can tell "left alone" from "cleared".
    EXPECT_FALSE(RebuildMovedRoad(w.spathroad, sources, road));
    EXPECT_EQ(road.size(), 1u) << "left alone";

    // Two routes: the node becomes two, each with the kept matrix hop and
    // the route's hops; the node without a source stays as it was.
    auto &routes = sources.sources.begin()->second.routes;
    // The source is N1 at input 3, the only one collected. The routes are filled in here by hand
    // in place of a search; each begins with the source hop itself, which is why the kept part
    // ends before it.
    for (const wchar_t *target : {L"P2", L"P3"}) {
        WND_SPATH_NODE r = SignalNode(L"ignored", target, RT_PROCESSOR, 7);
        r.routing = {RouteHop(L"N1", RT_PROCESSOR, 3, 1, 4, L"", kNoxa)};
        routes.push_back(r);
    }
    ASSERT_TRUE(RebuildMovedRoad(w.spathroad, sources, road));
    // Two nodes from the routes plus the direct one. The node already in the list is replaced, or
    // there would be four.
    ASSERT_EQ(road.size(), 3u);
    auto it = road.begin();
    for (const wchar_t *target : {L"P2", L"P3"}) {
        // The source comes from the old node and not from the route, whose own source is named
        // "ignored". The destination comes from the route.
        EXPECT_EQ(it->src, through.src) << pugi::as_utf8(target);
        EXPECT_EQ(it->dest.oid, target);
        EXPECT_EQ(it->dest.channel, 7u);
        EXPECT_EQ(Ids(it->routing), (std::vector<std::wstring>{L"M1:1", L"N1:3"}));
        EXPECT_EQ(it->routing.back().outport, 4u) << "the route's own hop";
        ++it;
    }
    EXPECT_EQ(*it, direct);
}

// ---- roads of replaced windows --------------------------------------------------------

TEST(ReplacedRoads, TheReplacePointIsTheFirstHopThatCanTakeANewSource)
{
    const WND_SPATH_ROUTE matrix = RouteHop(L"M1", RT_MATRIX, 1, 1, 2);
    const WND_SPATH_ROUTE dvs = RouteHop(L"D1", RT_DVS, 2, 1, 1);
    const WND_SPATH_ROUTE cubeIf = RouteHop(L"C1", RT_CUBEINTERFACE, 4, 1, 1);
    const WND_SPATH_ROUTE dist = RouteHop(L"PD1", RT_PROCDISTRIBUTOR, 5, 1, 2);
    const WND_SPATH_ROUTE swapper = RouteHop(L"PX", RT_PROCESSOR, 6, 1, 3);
    struct Case {
        const char *what;
        std::list<WND_SPATH_ROUTE> hops;
        // The signal output at the end of the road. It matters only for the end itself: P1 can
        // exchange the stream in every case here, but becomes the point only when it is fed IP
        // video.
        int32_t endOutput;
        bool dvsReplaced;
        std::wstring point; // "id:port", empty: none
        std::vector<std::wstring> kept;
        int32_t ipVideo;
    } cases[] = {
        {"a codec box with \"DVS_REPLACED\"", {matrix, dvs, cubeIf}, 1, true, L"D1:2", {L"D1:2", L"C1:4"}, 0},
        {"without it the codec box is passed", {matrix, dvs, cubeIf}, 1, false, L"C1:4", {L"C1:4"}, 0},
        {"an output distributor", {matrix, dist}, 1, true, L"PD1:5", {L"PD1:5"}, 0},
        {"a processor that exchanges the stream", {matrix, swapper}, 1, true, L"PX:6", {L"PX:6"}, 0},
        {"an IP-video processor end that exchanges it", {matrix}, kOutIpVideo, true, L"P1:5", {}, kOutIpVideo},
        {"an end fed no IP video", {matrix}, 1, true, L"", {}, 0},
        {"without \"DVS_REPLACED\" and nothing after the box", {dvs}, 1, false, L"", {}, 0},
    };
    for (const auto &c : cases) {
        WND_SPATH_NODE n = SignalNode(L"S1", L"P1", RT_PROCESSOR, 5);
        n.dest.channeloutput = c.endOutput;
        n.routing = c.hops;
        // Must outlive the context: each replace point keeps the address of its node in this list,
        // as checked below, and does not copy it.
        const std::list<WND_SPATH_NODE> road = {n};
        const ReplaceContext context = CollectReplacePoints(
            road, c.dvsReplaced, [](const std::wstring &id) { return id == L"PX" || id == L"P1"; });
        EXPECT_EQ(context.ipVideoOutput, c.ipVideo) << c.what;
        if (c.point.empty()) {
            EXPECT_TRUE(context.points.empty()) << c.what;
            // A node with no hop that can take a new source is counted, not skipped silently, so a
            // caller can see that part of the road has no point.
            EXPECT_EQ(context.unreached, 1u) << c.what;
            continue;
        }
        ASSERT_EQ(context.points.size(), 1u) << c.what;
        const ReplacePoint &p = context.points.front();
        EXPECT_EQ(p.id + L":" + std::to_wstring(p.port), c.point) << c.what;
        // The point's own hop is kept along with those after it, and the hops before it fall away.
        // When the end of the road is the point there is nothing to keep.
        EXPECT_EQ(Ids(p.kept), c.kept) << c.what;
        EXPECT_EQ(p.node, &road.front()) << c.what;
        EXPECT_EQ(context.unreached, 0u) << c.what;
    }
}

TEST(ReplacedRoads, TheNewPartJoinsTheKeptPartAtItsPoint)
{
    WND_SPATH_NODE old = SignalNode(L"S1", L"P1", RT_PROCESSOR, 5);
    old.routing = {RouteHop(L"M1", RT_MATRIX, 1, 1, 2), RouteHop(L"D1", RT_DVS, 2, 1, 1),
                   RouteHop(L"C1", RT_CUBEINTERFACE, 4, 1, 1)};
    const std::list<WND_SPATH_NODE> road = {old};
    const ReplaceContext context = CollectReplacePoints(road, true, {});
    ASSERT_EQ(context.points.size(), 1u);

    // The new search ends where the kept part begins. Its destination D1 at input 2 equals the id
    // and port of the replace point, and that pair is what joins the two.
    WND_SPATH_NODE fresh = SignalNode(L"S2", L"D1", RT_DVS, 2);
    fresh.routing = {RouteHop(L"M9", RT_MATRIX, 3, 1, 4)};
    WND_SPATH_NODE elsewhere = SignalNode(L"S2", L"D1", RT_DVS, 3); // another input of the box
    const std::list<WND_SPATH_NODE> joined = SpliceReplacedRoad(context, {fresh, elsewhere});
    ASSERT_EQ(joined.size(), 1u) << "a new node that reaches no point is dropped";
    EXPECT_EQ(joined.front().src, fresh.src);
    EXPECT_EQ(joined.front().dest, old.dest);
    // M9 leads from the new source to the box, then D1 and C1 follow from the old road. The old M1
    // in front of the box is gone.
    EXPECT_EQ(Ids(joined.front().routing), (std::vector<std::wstring>{L"M9:3", L"D1:2", L"C1:4"}));
}

} // namespace
