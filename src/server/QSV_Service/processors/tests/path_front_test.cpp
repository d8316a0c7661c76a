// The path-finder front: resource changes through the real resource manager
// (in-memory database plug-in) reach the finder library's graph, processors
// are bound to the recording fake driver and connected, and the connection
// string is built byte for byte.
#include "driver_env.h"
#include "channel_rules.h"
#include "path_finder.h"
#include "rule_options.h"
#include "test_env.h"

#include <QCL_CommonHelper/StringUtil.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceMgr/ResourceMgr.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

using namespace qsv;
using namespace proctest;

namespace {

constexpr int kVideo = 1; // plain video: loops (SO_HDMI_LOOP) are not road sources

// Uses the wall query as an existence test: it returns false for an id without a node, and the
// wall ids it collects are thrown away.
bool InGraph(const std::wstring &id)
{
    std::set<std::wstring> walls;
    return DllSPathWallInfo(id, walls, true);
}

SPATH_INPUT_DYNAMIC Input(uint32_t channel, std::set<int32_t> outputs, int32_t count = 1)
{
    SPATH_INPUT_DYNAMIC p;
    p.logicno = channel;
    p.support = std::move(outputs);
    p.outputCount = count;
    return p;
}

SPATH_OUTPUT_STATIC Output(uint32_t channel, std::set<int32_t> outputs)
{
    SPATH_OUTPUT_STATIC o;
    o.logicno = channel;
    o.support = std::move(outputs);
    return o;
}

// Builds a processor without screens or ports, which each test adds as needed. The id doubles as
// the name, and the grid and unit size are set because the connection string is computed from
// them.
std::shared_ptr<PROCESSOR_RESOURCE> Processor(const std::wstring &id, const std::wstring &model)
{
    auto p = std::make_shared<PROCESSOR_RESOURCE>();
    p->oid = id;
    p->type = RT_PROCESSOR;
    p->name = id;
    p->model = model;
    p->ctrlstring = model + L"://10.0.0.9:5000";
    p->row = 1;
    p->column = 2;
    p->unitwidth = 1920;
    p->unitheight = 1080;
    p->endindex = {1, 0};
    return p;
}

// ---- connection string ----------------------------------------------------------------

TEST(ProcessorConnectString, ByteForByte)
{
    struct Case {
        const char *name;
        void (*set)(PROCESSOR_RESOURCE &);
        std::wstring expected;
    };
    const Case cases[] = {
        {"position and size, empty version, no extra",
         [](PROCESSOR_RESOURCE &r) {
             r.ctrlstring = L"c";
             r.unitwidth = 1920;
             r.unitheight = 1080;
             // The first index is the column and the second the row. The left edge is 2 * 1920 =
             // 3840 and the top 1 * 1080. Both ends count, so the width is (3 - 2 + 1) * 1920 =
             // 3840 and the height (1 - 1 + 1) * 1080 = 1080.
             r.beginindex = {2, 1};
             r.endindex = {3, 1};
             // The whole wall is computed from the grid: ww = 4 * 1920 = 7680 and wh = 2 * 1080 =
             // 2160.
             r.row = 2;
             r.column = 4;
         },
         L"c&l=3840&t=1080&mw=3840&mh=1080&ww=7680&wh=2160&ProtocolVersion="},
        {"line feeds leave the user name; an empty password adds nothing",
         [](PROCESSOR_RESOURCE &r) {
             r.ctrlstring = L"c";
             r.commversion = L"2.1.0";
             r.extra[PROC_SLAVEIP] = L"10.0.0.2";
             r.extra[PROC_USERNAME] = L"ad\nmin\n";
             r.extra[PROC_PASSWORD] = L"";
         },
         L"c&l=0&t=0&mw=0&mh=0&ww=0&wh=0&ProtocolVersion=2.1.0&ProcSlaveIP=10.0.0.2&Username=admin"},
        {"a user name of line feeds only keeps its parameter, empty",
         [](PROCESSOR_RESOURCE &r) {
             r.ctrlstring = L"c";
             // Whether a parameter is written depends on the raw text, before line feeds are
             // removed. Two line feeds are not empty, so "Username=" appears with no value,
             // whereas the empty password in the case before adds no parameter.
             r.extra[PROC_USERNAME] = L"\n\n";
             r.extra[PROC_PASSWORD] = L"pw\n";
         },
         L"c&l=0&t=0&mw=0&mh=0&ww=0&wh=0&ProtocolVersion=&Username=&Password=pw"},
        {"an end index before the begin index wraps unsigned",
         [](PROCESSOR_RESOURCE &r) {
             r.ctrlstring = L"c";
             r.unitwidth = 1;
             r.unitheight = 1;
             // The width is (0 - 2 + 1) * 1 = -1, which wraps to 4294967295 in 32 unsigned bits.
             // The height stays (0 - 0 + 1) * 1 = 1, and ww and wh are 0 because no grid is set.
             r.beginindex = {2, 0};
             r.endindex = {0, 0};
         },
         L"c&l=2&t=0&mw=4294967295&mh=1&ww=0&wh=0&ProtocolVersion="},
    };
    for (const Case &c : cases) {
        PROCESSOR_RESOURCE r;
        c.set(r);
        EXPECT_EQ(MakeProcessorConnectString(r), c.expected) << c.name;
    }
}

TEST(ProcessorConnectString, CredentialsTheDriverCannotSplitAreRefused)
{
    struct Case {
        std::wstring user, password;
        bool refused;
    };
    // The characters '&' and '=' separate parameters in the connection string, so a value that
    // contains them could not be split back; '/' is refused too. Empty credentials are accepted.
    const Case cases[] = {
        {L"admin", L"secret", false}, {L"a&b", L"secret", true}, {L"admin", L"x=y", true},
        {L"admin", L"a/b", true},     {L"", L"", false},
    };
    for (const Case &c : cases) {
        PROCESSOR_RESOURCE r;
        r.extra[PROC_USERNAME] = c.user;
        r.extra[PROC_PASSWORD] = c.password;
        EXPECT_EQ(RefusedCredential(r).has_value(), c.refused) << shared::UTF16ToUTF8(c.user + L"/" + c.password);
    }
}

// ---- through the resource manager -------------------------------------------------------

class PathFront : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The finder library's graph is shared by the whole process, so nodes from another test
        // have to go before this one starts; TearDown does the same afterwards.
        DllSPathUnInit();
        resDir.AddPlugin("fake_main");
        drivers.AddDriver("fake_driver_full", "QSV_Fake");
        // No library is added under the second name. Its driver object exists but stays unloaded,
        // which gives the tests a model whose driver cannot be connected.
        drivers.WriteProcessorXml({"QSV_Fake.dll", "QSV_Missing.dll"});
        driver = &drivers.State("QSV_Fake");
        procs = std::make_unique<CProcessorMgr>();
        procs->Startup();
        ASSERT_EQ(procs->Drivers().size(), 2u);
        // Models are bound by hand, so tests can choose the loaded driver (index 0) or the
        // unloaded one (index 1) by model name.
        procs->RegisterModel(MORAVIK_ORV600_MODEL, procs->Drivers()[0].get());
        procs->RegisterModel(L"Unloaded Model", procs->Drivers()[1].get());
        procs->RegisterModel(MORAVIK_JALVO_MODEL, procs->Drivers()[0].get());
        // The finder is attached before the resource manager starts, so its delegates are in place
        // for the resource changes that follow.
        ASSERT_EQ(finder.Init(res, *procs), MakeMasterResult(0));
        ASSERT_EQ(res.Init(resDir.path()), ResCode(kResOk));
        auto &state = resDir.State("fake_main");
        // The plug-in's state has a lock of its own, which is held while the group table is filled
        // and released when SetUp returns.
        std::lock_guard l(state.lock);
        state.leaf[L"G.DEV"] = RT_MATRIX;
        state.leaf[L"G.DIST"] = RT_DISTRIBUTOR;
        state.leaf[L"G.DVS"] = RT_DVS;
        state.leaf[L"G.PROC"] = RT_PROCESSOR;
    }
    void TearDown() override { DllSPathUnInit(); }

    // An ASSERT inside a helper returns from the helper only. The test is marked as failed but
    // goes on, so later failures may merely follow from a failed add.
    void Add(const std::wstring &group, const TVK_RESOURCE_PTR &record)
    {
        OPRESULT_LIST results;
        TVKMSG_LIST messages;
        ASSERT_EQ(res.AddResource(L"admin", group, {record}, results, messages), ResCode(kResOk));
    }
    void Modify(const TVK_RESOURCE_PTR &record)
    {
        OPRESULT_LIST results;
        TVKMSG_LIST messages;
        ASSERT_EQ(res.ModifyResource(record->type, {record}, results, messages), ResCode(kResOk));
    }
    void Delete(const TVK_RESOURCE_PTR &record)
    {
        OPRESULT_LIST results;
        TVKMSG_LIST messages;
        ASSERT_EQ(res.DeleteResource(L"admin", {record}, results, messages), ResCode(kResOk));
    }
    // Returns the matching calls in the order they were made. The match is anchored at the start,
    // so a prefix that appears further along in a call does not count.
    std::vector<std::wstring> DriverCalls(const std::wstring &prefix)
    {
        std::vector<std::wstring> out;
        for (auto &c : driver->Calls())
            if (c.rfind(prefix, 0) == 0)
                out.push_back(c);
        return out;
    }
    // Returns a new record on each call, so a test can change one copy and pass it as a
    // modification without touching the record it added before.
    std::shared_ptr<PROCESSOR_RESOURCE> Orv()
    {
        auto p = Processor(L"orv1", MORAVIK_ORV600_MODEL);
        DISPLAY_OUTPUT d1;
        d1.ip = L"10.0.0.21";
        d1.slot = 1;
        d1.channel = 1;
        DISPLAY_OUTPUT d2 = d1;
        d2.channel = 2;
        p->display = {d1, d2};
        // The inputs are picked so that each kind is treated differently in the graph: the audio,
        // DP and IP video inputs get nodes of their own, while the loop and plain video inputs add
        // none.
        p->inport = {Input(1, {SO_HDMI_LOOP}), Input(2, {SO_AUDIO}), Input(0x0102, {qsv::SO_DP}),
                     Input(4, {SO_IPVIDEO}, 2), Input(5, {kVideo})};
        // Input 5 is joined to the camera "sig5".
        p->inport.back().headwater.push_back({L"sig5", RT_SIGNAL, -1});
        p->outport = {Output(0x10101, {qsv::SO_DRGB}), Output(0x10201, {qsv::SO_DRGB})};
        return p;
    }

    // Members are destroyed from last to first: the resource manager, the finder, the processor
    // manager and then the runtime folders. Reordering them could leave a manager pointing at
    // something already destroyed.
    resmgrtest::RuntimeDir resDir;
    DriverRuntime drivers;
    FakeDriverState *driver = nullptr;
    std::unique_ptr<CProcessorMgr> procs;
    CSPathFinder finder; // outlives the manager that holds its delegates
    CTVKResourceMgr res;
};

TEST_F(PathFront, SwitchingDevicesEnterAndLeaveTheGraph)
{
    auto matrix = std::make_shared<MATRIX_RESOURCE>();
    matrix->oid = L"mx1";
    matrix->type = RT_MATRIX;
    matrix->model = L"Matrix 16";
    matrix->inport = {Input(1, {SO_HDMI_LOOP})};
    matrix->outport = {Output(1, {SO_HDMI_LOOP})};
    // The distributor has no ports and still enters the graph, unlike the codec box without inputs
    // below.
    auto dist = std::make_shared<DISTRIBUTOR_RESOURCE>();
    dist->oid = L"ds1";
    dist->type = RT_DISTRIBUTOR;
    auto dvs = std::make_shared<DVS_RESOURCE>();
    dvs->oid = L"cb1";
    dvs->type = RT_DVS;
    dvs->inport = {Input(1, {SO_IPVIDEO})};
    auto bare = std::make_shared<DVS_RESOURCE>(*dvs);
    bare->oid = L"cb2";
    bare->inport.clear();
    Add(L"G.DEV", matrix);
    Add(L"G.DIST", dist);
    Add(L"G.DVS", dvs);
    Add(L"G.DVS", bare);
    EXPECT_TRUE(InGraph(L"mx1"));
    EXPECT_TRUE(InGraph(L"ds1"));
    EXPECT_TRUE(InGraph(L"cb1"));
    EXPECT_NE(dynamic_cast<CEnableRule *>(finder.FindRule(L"cb1").get()), nullptr)
        << "a codec box gets the enable rule";
    EXPECT_FALSE(InGraph(L"cb2")) << "a codec box without inputs has no node";

    // A modify updates the node in place.
    auto changed = std::make_shared<MATRIX_RESOURCE>(*matrix);
    changed->inport.push_back(Input(2, {SO_HDMI_LOOP}));
    Modify(changed);
    EXPECT_TRUE(InGraph(L"mx1"));
    EXPECT_EQ(finder.ProcessorNodeIds(L"mx1"), std::set<std::wstring>{}) << "only processors are tracked by id";

    // The record from before the modification is good enough here, since the device is identified
    // by its id.
    Delete(matrix);
    EXPECT_FALSE(InGraph(L"mx1"));
    EXPECT_TRUE(InGraph(L"ds1"));
}

TEST_F(PathFront, SignalAddedAfterStartDoesNotReachTheGraph)
{
    Add(L"G.SIGNAL", resmgrtest::Signal(L"sig1", L"camera"));
    // The add itself succeeded, as the helper asserts, so the missing node is the finder's choice
    // and not a failed add.
    EXPECT_FALSE(InGraph(L"sig1"));
}

TEST_F(PathFront, ProcessorNodesConnectModifyAndDelete)
{
    auto orv = Orv();
    Add(L"G.PROC", orv);
    // A node id is built from the high and low byte of the channel: 0x0102 gives "1-2", with "DP"
    // added, and channel 4 gives "0-4". Audio has one node per processor, and everything else
    // belongs to the node named by the bare id.
    const std::set<std::wstring> expected = {L"orv1", L"1-2|DP|orv1", L"0-4|orv1", L"Audio|orv1"};
    EXPECT_EQ(finder.ProcessorNodeIds(L"orv1"), expected);
    for (const auto &id : expected)
        EXPECT_TRUE(InGraph(id)) << shared::UTF16ToUTF8(id);
    const std::wstring conn = MakeProcessorConnectString(*orv);
    EXPECT_EQ(DriverCalls(L"DllConnectDevice"), std::vector<std::wstring>{L"DllConnectDevice key=orv1 conn=" + conn});
    EXPECT_EQ(procs->FindProcessor(L"orv1"), procs->Drivers()[0].get());

    // The same string again: no reconnect.
    auto same = Orv();
    // The name is not part of the connection string, so this modification gives the driver no
    // reason to reconnect.
    same->name = L"renamed";
    Modify(same);
    // The driver's record is never cleared in this test, so the counts add up: 1 here, and 2
    // connects after the real change.
    EXPECT_EQ(DriverCalls(L"DllConnectDevice").size(), 1u);
    EXPECT_TRUE(DriverCalls(L"DllDisconnectDevice").empty());

    // A new string and one input fewer: disconnect, connect, the IP input's node goes.
    auto changed = Orv();
    changed->ctrlstring = L"ORV://10.0.0.10:5000";
    // Removes the fourth input, the IP video one on channel 4, so only the node "0-4|orv1" should
    // go.
    changed->inport.erase(changed->inport.begin() + 3);
    Modify(changed);
    EXPECT_EQ(DriverCalls(L"DllDisconnectDevice").size(), 1u);
    auto connects = DriverCalls(L"DllConnectDevice");
    ASSERT_EQ(connects.size(), 2u);
    EXPECT_EQ(connects.back(), L"DllConnectDevice key=orv1 conn=" + MakeProcessorConnectString(*changed));
    EXPECT_FALSE(InGraph(L"0-4|orv1"));
    EXPECT_TRUE(InGraph(L"1-2|DP|orv1"));

    Delete(changed);
    // Walks the full original set, including the node that the modification had already removed.
    for (const auto &id : expected)
        EXPECT_FALSE(InGraph(id)) << shared::UTF16ToUTF8(id);
    EXPECT_EQ(DriverCalls(L"DllDisconnectDevice").size(), 2u);
    EXPECT_EQ(procs->FindProcessor(L"orv1"), nullptr);
    EXPECT_TRUE(finder.ProcessorNodeIds(L"orv1").empty());
}

TEST_F(PathFront, ASignalJoinedToAnInputReachesTheProcessor)
{
    Add(L"G.PROC", Orv());
    // The front keeps no signals: the library looks them up through the
    // host's exports, which serve the service's own resource manager. That
    // manager gets a database of its own holding the camera.
    resmgrtest::RuntimeDir hostDir;
    hostDir.AddPlugin("fake_main");
    CTVKResourceMgr &host = CTVKResourceMgr::GetInstance();
    ASSERT_EQ(host.Init(hostDir.path()), ResCode(kResOk));
    auto camera = resmgrtest::Signal(L"sig5", L"camera");
    // The camera's output kind has to be one that input 5 accepts, or no road could join them.
    camera->output = kVideo;
    {
        OPRESULT_LIST results;
        TVKMSG_LIST messages;
        ASSERT_EQ(host.AddResource(L"admin", L"G.SIGNAL", {camera}, results, messages), ResCode(kResOk));
    }
    // The camera has no node even now; the search finds it through the upstream entry of input 5.
    EXPECT_FALSE(InGraph(L"sig5"));

    std::wstring source = L"sig5";
    std::wstring target = L"orv1";
    // The source and the target keep pointers to these strings, so both must stay alive until the
    // search is over.
    std::list<SPathSource> sources{SPathSource(&source, -1, SPathSource::CT_OUTPORT, RT_SIGNAL)};
    std::set<SPATH_DEVICE_KEY> targets{SPATH_DEVICE_KEY{&target}};
    std::list<WND_SPATH_NODE> roads;
    // Held over both the search and the capture, so the graph cannot change between finding a road
    // and taking it.
    std::lock_guard lock(finder.Lock());
    ASSERT_EQ(finder.GetSource2MultiDev(sources, targets, roads, false, false, false), MakeSPathResult(0));
    ASSERT_EQ(roads.size(), 1u);
    const WND_SPATH_NODE &road = roads.front();
    EXPECT_EQ(road.src.oid, L"sig5");
    EXPECT_TRUE(road.routing.empty()) << "the camera is joined to the processor directly";
    EXPECT_EQ(road.dest.oid, L"orv1");
    EXPECT_EQ(road.dest.type, RT_PROCESSOR);
    // The road ends at input 5, the one whose upstream entry names the camera.
    EXPECT_EQ(road.dest.channel, 5u);
    std::wstring owner = L"wnd1";
    // No collector is passed, so the capture records no switching steps for the caller.
    SPathOwner who{&owner, nullptr};
    EXPECT_EQ(SPathStatus(finder.CaptureRoad(roads, &who, nullptr)), 0u);
    // This manager is shared by the process, so it is stopped before its runtime folder is
    // removed.
    host.Stop();
}

TEST_F(PathFront, RulesFollowTheDevicesModels)
{
    auto matrix = std::make_shared<MATRIX_RESOURCE>();
    matrix->oid = L"mx-ip";
    matrix->type = RT_MATRIX;
    matrix->model = L"Switch (ipvideo)";
    matrix->inport = {Input(1, {SO_IPVIDEO})};
    matrix->outport = {Output(1, {SO_IPVIDEO})};
    Add(L"G.DEV", matrix);
    // FindRule may return null, and a dynamic_cast of null gives null, so this fails for a missing
    // rule as well as for one of the wrong type.
    EXPECT_NE(dynamic_cast<CIpVideoMatrixRule *>(finder.FindRule(L"mx-ip").get()), nullptr);

    auto vask = Processor(L"vask1", MORAVIK_VASK3000_MODEL);
    DISPLAY_OUTPUT d;
    d.ip = L"10.0.0.30";
    d.slot = 2;
    d.channel = 1;
    vask->display = {d};
    Add(L"G.PROC", vask);
    EXPECT_NE(dynamic_cast<CIPAChannelRule *>(finder.FindRule(L"vask1").get()), nullptr);
    // A screen's node id is its address, then slot and channel, then the processor: slot 2 and
    // channel 1 give ":2-1|vask1" after the address.
    EXPECT_TRUE(InGraph(L"10.0.0.30:2-1|vask1")) << "the screen hangs on the processor";
    // The matrix rule is filed under its own type and the second processor is not added yet, so
    // the count is one.
    EXPECT_EQ(finder.RulesOfType(RT_PROCESSOR).size(), 1u);

    Add(L"G.PROC", Orv());
    EXPECT_NE(dynamic_cast<CDisableIpVideoRule *>(finder.FindRule(L"orv1").get()), nullptr);
    // A newly built record serves for the delete; the id decides, not the object.
    Delete(Orv());
    EXPECT_EQ(finder.FindRule(L"orv1"), nullptr) << "a deleted processor's rule goes";

    // A sub-centre's devices are switched off and on again by id.
    finder.EnableDevices({L"vask1", L"mx-ip"}, false);
    EXPECT_FALSE(finder.FindRule(L"vask1")->IsEnable());
    EXPECT_FALSE(finder.FindRule(L"mx-ip")->IsEnable());
    // Switches on what was disabled by id, without needing the list of ids again.
    finder.EnableAllDevices(true);
    EXPECT_TRUE(finder.FindRule(L"vask1")->IsEnable());
}

TEST_F(PathFront, WallIdsAreReplaced)
{
    auto orv = Orv();
    orv->extra[L"wallID"] = L"w1?w2";
    Add(L"G.PROC", orv);
    std::set<std::wstring> walls;
    ASSERT_TRUE(DllSPathWallInfo(L"orv1", walls, true));
    EXPECT_EQ(walls, (std::set<std::wstring>{L"w1", L"w2"}));
    // The '?' separates ids and empty parts are dropped, so this text holds just "w3". The new set
    // replaces w1 and w2 and is not merged with them.
    orv->extra[L"wallID"] = L"?w3??";
    // The signal in the list has no node; the update must pass over it and still handle the
    // processor.
    finder.UpdateWallInfo({orv, resmgrtest::Signal(L"sig9", L"camera")});
    // Emptied so that ids from the first query cannot be mistaken for results of the second.
    walls.clear();
    ASSERT_TRUE(DllSPathWallInfo(L"orv1", walls, true));
    EXPECT_EQ(walls, std::set<std::wstring>{L"w3"});
}

TEST_F(PathFront, MultiDevicesResolveProcessorHeadwatersToScreens)
{
    auto noxa = Processor(L"n1", L"Moravik Noxa1 A");
    // The screen has slot 1 and channel 2, which the upstream channel 0x0102 below refers to.
    noxa->display = {DISPLAY_OUTPUT{L"10.0.0.40", {}, 1, 2}};
    noxa->outport = {Output(0x0203, {kVideo})};
    Add(L"G.PROC", noxa);

    auto md = std::make_shared<MDEVICE_RESOURCE>();
    md->oid = L"md";
    md->type = RT_MDEVICE;
    md->inport = {Input(1, {kVideo}), Input(2, {kVideo}), Input(3, {kVideo}), Input(4, {SO_IPVIDEO})};
    md->inport[0].headwater = {{L"n1", RT_PROCESSOR, 0x0102}}; // the screen
    md->inport[1].headwater = {{L"n1", RT_PROCESSOR, 0x0203}}; // an output port
    // The first upstream entry names a processor nobody added. It is skipped, and the matrix
    // behind it moves to the front.
    md->inport[2].headwater = {{L"ghost", RT_PROCESSOR, 1}, {L"mx", RT_MATRIX, 4}};
    DescriptorList out;
    BuildMDeviceNode(md, finder, out);
    ASSERT_EQ(out.size(), 1u);
    auto *node = dynamic_cast<SPathSwitchDevice *>(out.front().get());
    ASSERT_NE(node, nullptr);
    std::vector<std::wstring> heads;
    // Writes each input as the first upstream id, '#' and the channel, or "-" without one.
    // Channels are signed, so the cast keeps values with the top bit set from printing as negative
    // numbers.
    for (const auto &p : *node->inputs)
        heads.push_back(p.headwater.empty() ? L"-"
                                            : p.headwater.front().oid + L"#" +
                                                  std::to_wstring(static_cast<uint32_t>(p.headwater.front().channel)));
    // Channel 0x0102 matches a screen, so the processor is replaced by that screen's node and a
    // fixed channel. Channel 0x0203 matches no screen but is an output port, so the processor and
    // the channel stay.
    const std::vector<std::wstring> expected = {
        L"10.0.0.40:1-2|n1#" + std::to_wstring(0xF0EE00F1u), L"n1#" + std::to_wstring(0x0203),
        L"mx#4", // the unknown processor contributes nothing
        L"-",    // an IP-video input without upstream stays
    };
    EXPECT_EQ(heads, expected);
    // Building the node sets no rule; the preview rule checked below comes from AddMediaServer.
    EXPECT_EQ(node->rule, nullptr);

    // A media server is the same device with its preview rule.
    finder.AddMediaServer(md);
    EXPECT_TRUE(InGraph(L"md"));
    EXPECT_NE(dynamic_cast<CIPVideoPreviewRule *>(finder.FindRule(L"md").get()), nullptr);
}

TEST_F(PathFront, IpVideoBoxRulesAreRegistered)
{
    std::ofstream(drivers.path() / "SERVERCONFIG.xml")
        << R"(<result><config><item oid="IPVIDEO_BOX" value="4"><device>)"
           R"(<item model="CamA" rule="CVBS"/><item model="CamB"/></device></item></config></result>)";
    // Both items count, even though the second names no rule.
    EXPECT_EQ(finder.LoadIpVideoBoxRules(), 2u);
    // The file is read again on each call, so removing it brings the count to 0 instead of
    // repeating an earlier result.
    std::filesystem::remove(drivers.path() / "SERVERCONFIG.xml");
    EXPECT_EQ(finder.LoadIpVideoBoxRules(), 0u) << "no item, no rules";
}

TEST_F(PathFront, BindingByModel)
{
    // No driver loaded for the model: bound, not connected.
    auto unloaded = Processor(L"p-nl", L"Unloaded Model");
    Add(L"G.PROC", unloaded);
    EXPECT_EQ(procs->FindProcessor(L"p-nl"), procs->Drivers()[1].get());
    // Jalvo: neither.
    auto jalvo = Processor(L"p-j", MORAVIK_JALVO_MODEL);
    Add(L"G.PROC", jalvo);
    // SetUp registered this model with the loaded driver, so it is the model itself that keeps the
    // processor from being bound.
    EXPECT_EQ(procs->FindProcessor(L"p-j"), nullptr);
    // No driver at all: the graph still has it.
    auto none = Processor(L"p-none", L"Nobody's Model");
    Add(L"G.PROC", none);
    EXPECT_EQ(procs->FindProcessor(L"p-none"), nullptr);
    // Devices enter the graph whether or not a driver serves them; binding is a separate step.
    EXPECT_TRUE(InGraph(L"p-none"));
    // A password the driver cannot split: no connect.
    auto bad = Processor(L"p-bad", MORAVIK_ORV600_MODEL);
    // The '&' would start a further parameter inside the connection string, so the credential
    // check stops the connect. The processor is not registered either.
    bad->extra[PROC_PASSWORD] = L"a&ProcSlaveIP=1.2.3.4";
    Add(L"G.PROC", bad);
    EXPECT_EQ(procs->FindProcessor(L"p-bad"), nullptr);
    // Covers the four processors together: not one of them may have led to a connect.
    EXPECT_TRUE(DriverCalls(L"DllConnectDevice").empty());
}

TEST_F(PathFront, EnableDevicesReachesTheRules)
{
    auto rule = std::make_shared<CDeviceRule>();
    // The rule is set directly, without a device in the graph, because enabling works on the rules
    // stored by id.
    finder.SetRule(RT_PROCESSOR, L"p1", rule);
    // An id without a rule is skipped and does not stop the others.
    finder.EnableDevices({L"p1", L"no-rule"}, false);
    EXPECT_FALSE(rule->IsEnable());
    finder.EnableAllDevices(true);
    EXPECT_TRUE(rule->IsEnable());
}

TEST(PathFinderFront, RefusesSearchBeforeInit)
{
    CSPathFinder finder;
    std::list<WND_SPATH_NODE> result;
    // Both calls must refuse by themselves before Init, and they give the same answer even for
    // empty arguments.
    EXPECT_EQ(finder.GetSource2MultiDev({}, {}, result, false, false, false), MakeMasterResult(0x1003));
    EXPECT_EQ(finder.CaptureRoad({}, nullptr, nullptr), MakeMasterResult(0x1003));
}

} // namespace

namespace {

TEST(RuleOptions, ValuesSwitchTheFlags)
{
    DriverRuntime runtime; // the option store reads this folder's configuration
    // The settings file the options are stored in (a set it does not take fails).
    std::ofstream(runtime.path() / "SERVERCONFIG.xml") << "<result><config/></result>";
    auto oddEven = CEnableOddEven::Create();
    EXPECT_FALSE(oddEven->IsEnabled());
    struct Case {
        const wchar_t *value;
        bool on;
    };
    // The values alternate between on and off, so each step has to change the flag and none can
    // pass on a state left by the step before. Case does not matter for "true", and any other text
    // here switches the option off.
    for (const Case &c : {Case{L"TRUE", true}, Case{L"yes", false}, Case{L"true", true}, Case{L"", false}}) {
        oddEven->SetValue(c.value);
        EXPECT_EQ(oddEven->IsEnabled(), c.on) << shared::UTF16ToUTF8(c.value);
    }
    CDOVAShareProtocol dova;
    EXPECT_FALSE(dova.IsKopa());
    dova.SetValue(L"kopa");
    EXPECT_TRUE(dova.IsKopa());
    // An unknown value switches the flag off again but is still stored, as the last check shows.
    dova.SetValue(L"other");
    EXPECT_FALSE(dova.IsKopa());
    EXPECT_EQ(dova.GetValue(), L"other") << "every value is stored";
}

} // namespace

namespace {

// A rule that supports one model and decodes only H.264 streams.
class H264Rule : public CDeviceRule {
public:
    bool IsSupportModel(const std::wstring &model, bool) const override { return model == L"Box"; }
    // The decoder count is ignored, so in the test below the answer depends on the stream mode
    // alone.
    bool CheckNDecollatorDecoder(const std::set<std::wstring> &modes, unsigned) const override
    {
        return modes.count(L"H264") != 0;
    }
};

TEST(PathFinderFront, DeviceDecoderCheck)
{
    CSPathFinder finder;
    finder.SetRule(RT_MDEVICE, L"dec1", std::make_shared<H264Rule>());
    struct Case {
        const wchar_t *model, *id;
        unsigned decoders;
        const wchar_t *mode;
        TVKRESULT expected;
    };
    // With 0 decoders the stream check is skipped, so H265 passes in the first case and fails with
    // 2 decoders in the third. An unsupported model and an id without a rule give the same answer.
    const Case cases[] = {
        {L"Box", L"dec1", 0, L"H265", MakeMasterResult(0)},
        {L"Box", L"dec1", 2, L"H264", MakeMasterResult(0)},
        {L"Box", L"dec1", 2, L"H265", MakeSPathResult(0x1009)},
        {L"Other", L"dec1", 0, L"H264", MakeMasterResult(0x3007)},
        {L"Box", L"no-rule", 0, L"H264", MakeMasterResult(0x3007)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(finder.CheckDeviceDecoder(c.model, c.id, c.decoders, c.mode), c.expected)
            << shared::UTF16ToUTF8(std::wstring(c.model) + L" " + c.id + L" " + c.mode);
}

} // namespace

namespace {

TEST(PathHooks, RecordIntoTheCallersCollector)
{
    // There is no table 1, so the collector's pointer stays unset and the hook for that table has
    // nowhere to write.
    SPathRoadCollector::Table t0, t2, t3;
    SPathRoadCollector collector;
    collector.table0 = &t0;
    collector.table2 = &t2;
    collector.table3 = &t3;
    std::wstring who = L"wnd";
    const SPathOwner owner{&who, &collector};
    const SPathOwner nobody{&who, nullptr};

    SPathHookTable0(L"mx", 1, 2, 1, owner);
    SPathHookTable0(L"mx", 1, 3, 2, nobody); // no collector: nothing
    SPathHookTable1(L"mx", 1, 9, 1, owner);  // table 1 absent: nothing
    // The last argument decides whether this hook records: 2 is ignored and 1 is taken, so input 4
    // ends up with output 6 and not 5.
    SPathHookTable2OnFlag(L"bx", 4, 5, 2, owner);
    SPathHookTable2OnFlag(L"bx", 4, 6, 1, owner);
    SPathHookProcessor(L"1-2|p1", 7, 0xF0010101, 1, owner); // a graph-only channel
    SPathHookProcessor(L"1-2|p1", 7, 0x0101, 1, owner);
    SPathHookAudioCard(L"Audio|p1", 0xF101, 0xF102, 3, owner);
    EXPECT_EQ(t0, (SPathRoadCollector::Table{{L"mx", {{1, {2}}}}}));
    EXPECT_EQ(t2, (SPathRoadCollector::Table{{L"bx", {{4, {6}}}}}));
    // The text up to '|' is cut from the id, so "1-2|p1" and "Audio|p1" are both filed under "p1".
    // The graph-only channel 0xF0010101 is left out, while the audio card's channels are kept.
    EXPECT_EQ(t3, (SPathRoadCollector::Table{{L"p1", {{7, {0x0101}}, {0xF101, {0xF102}}}}}));

    // Unlike the other tables, the window table is made by the collector's hooks and not supplied
    // by the caller, so it is absent until the first window hook runs.
    EXPECT_FALSE(collector.table4);
    SPathHookWindowOnFlag(L"p1", 0x10005, 0, owner);
    ASSERT_TRUE(collector.table4) << "created even when nothing is recorded";
    EXPECT_TRUE(collector.table4->empty());
    SPathHookWindowOnFlag(L"x|p1", 0x10005, 1, owner);
    SPathHookWindowOnFlag(L"x|p1", 0x10006, 1, owner); // the empty text is taken
    // The flag works the other way round here: the text hook records on 0 and ignores 1, while the
    // hook above records on 1.
    SPathHookWindowText(L"p1", 0x20007, 0, owner, L"cam");
    SPathHookWindowText(L"p1", 0x20008, 1, owner, L"other");
    // Only the low part of the window number is stored: 0x10005 gives 5 and 0x20007 gives 7. The
    // first window under a text wins, so 0x10006 does not replace 5 under the empty text, and
    // "other" is absent because its flag was 1.
    EXPECT_EQ(*collector.table4, (SPathRoadCollector::WindowTable{{L"p1", {{L"", 5}, {L"cam", 7}}}}));
}

} // namespace
