// A window leaving the wall on its processors: which processors close it and
// by which of its handles, the zero-size rule, the kinds that send nothing,
// and the channel releases some families need (a RASK-41 audio input named
// by the window id, the cut channels and the KVM inputs of the DYRK3000 and
// Noxa5000 families). Each case reads what the recording fake driver got.
#include "fake_driver_env.h"
#include "wall_env.h"
#include "wall_roads.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_Processors/ProcessorMgr.h>

#include <plexa_os/Library.h>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <map>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

using namespace qsv;
using namespace walltest;

namespace {

using walltest::codes::Code;

const std::wstring kReleaseRask41 = L"Moravik RASK-41";

// The 1 x 2 wall "W" of 1920 x 1080 cells on P1; P2 is a processor of the
// driver that the wall does not show.
class WndRelease : public ::testing::Test, public WallFixture {
protected:
    void SetUp() override
    {
        const std::string error = StartP1Wall(*this, m_lib, driver, roads,
                                              {Processor(L"P1", L"FAKE MODEL", 1, 2), P1Wall(L"W")}, L"W", wall);
        ASSERT_TRUE(error.empty()) << error;
        CProcessorMgr::GetInstance().AddProcessor(L"P2", L"FAKE MODEL", L"FAKE MODEL://127.0.0.1:9/SysId=2");
        driver->Clear();
    }
    void TearDown() override
    {
        CProcessorMgr::GetInstance().DeleteProcessor(L"P2");
        SetWallRoads(nullptr);
    }

    // A window of the kind on the rectangle, internal id 10007; its road
    // ends on `dest` (type `destType`) through `hops`.
    static WndPtr Wnd(int32_t type, TVK_RECT rect, std::list<WND_SPATH_ROUTE> hops = {},
                      const std::wstring &dest = L"P1", int32_t destType = RT_PROCESSOR)
    {
        WndPtr w = Window(41, type, rect);
        w->deviceWndId = 10007;
        WND_SPATH_NODE n;
        n.src.oid = L"S1";
        n.src.type = RT_SIGNAL;
        n.dest.oid = dest;
        n.dest.type = destType;
        n.dest.channel = 5;
        n.routing = std::move(hops);
        w->spathroad.push_back(n);
        return w;
    }
    static WND_SPATH_ROUTE Hop(const std::wstring &id, uint32_t in, int32_t output, const std::wstring &model,
                               uint32_t out = 1)
    {
        return RouteHop(id, RT_PROCESSOR, in, output, out, L"", model);
    }
    // The driver's calls, one text each.
    std::vector<std::wstring> Calls() { return driver->Calls(); }

    P1Roads roads;
    FakeDriverState *driver = nullptr;
    std::shared_ptr<CWall> wall;

private:
    plexa::os::SharedLibrary m_lib;
};

TEST_F(WndRelease, KindsThatAreNotProcessorWindowsSendNothing)
{
    struct Case {
        int32_t type;
        bool close;
        bool cube;
        size_t records;
        uint64_t status;
    } cases[] = {
        {WT_LSP, true, true, 1, 0},                            // cube: one empty record
        {WT_LSP, true, false, 0, 0},                           // cube flag off: nothing
        {WT_PREVIEW, true, true, 1, Code(0x3004)},             // not supported
        {WT_MDEVICE, true, false, 1, Code(0x3004)},
        {WT_DSP, false, false, 0, 0},                          // no close asked
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " close " << c.close << " cube " << c.cube);
        driver->Clear();
        WndOpResultTree tree;
        ProcessorReleaseSets sets;
        const WndPtr w = Wnd(c.type, {0, 0, 1920, 1080}, {Hop(L"P1", 9, 19, kReleaseRask41)});
        EXPECT_TRUE(wall->ReleaseWndOnProcessors(*w, tree, sets, c.close, c.cube));
        EXPECT_TRUE(Calls().empty());
        ASSERT_EQ(tree.statustree.size(), c.records);
        if (c.records) {
            EXPECT_EQ(tree.statustree.front().status, c.status);
        }
        EXPECT_TRUE(sets.closeByWnd.empty());
    }
}

// A window without a size is closed nowhere: only its channels are released.
TEST_F(WndRelease, AWindowWithoutSizeOnlyReleasesItsChannels)
{
    for (const TVK_RECT rect : {TVK_RECT{0, 0, 0, 1080}, TVK_RECT{0, 0, 1920, 0}}) {
        driver->Clear();
        WndOpResultTree tree;
        ProcessorReleaseSets sets;
        EXPECT_TRUE(wall->ReleaseWndOnProcessors(*Wnd(WT_DSP, rect, {Hop(L"P1", 9, 19, kReleaseRask41)}), tree, sets, true,
                                                 false));
        EXPECT_EQ(Calls(), (std::vector<std::wstring>{L"DllReleaseChannel key=P1 in=1 out=9 list=[WinID=41]"}));
        EXPECT_TRUE(sets.closeByWnd.empty());
        ASSERT_EQ(tree.statustree.size(), 1u);
        EXPECT_EQ(tree.statustree.front().oid, L"P1");
        EXPECT_EQ(tree.statustree.front().status, MakeDriverResult(0));
    }

    // With a size the window is closed first, then its channel released.
    driver->Clear();
    WndOpResultTree tree;
    ProcessorReleaseSets sets;
    EXPECT_TRUE(wall->ReleaseWndOnProcessors(*Wnd(WT_DSP, {0, 0, 1920, 1080}, {Hop(L"P1", 9, 19, kReleaseRask41)}), tree,
                                             sets, true, false));
    const auto calls = Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].rfind(L"CloseProcessorWnd key=P1 id=10007", 0), 0u) << pugi::as_utf8(calls[0]);
    EXPECT_EQ(calls[1], L"DllReleaseChannel key=P1 in=1 out=9 list=[WinID=41]");
    EXPECT_EQ(sets.closeByWnd, (std::set<std::wstring>{L"P1"}));
    EXPECT_EQ(tree.statustree.size(), 2u);
}

// Processor hops close the window by its second handle while it has one and
// no mark box came on the road; else by its internal id, and only on a
// processor whose outputs on the wall the window overlaps.
TEST_F(WndRelease, TheHandleAProcessorClosesTheWindowWithFollowsTheRoad)
{
    WND_SPATH_ROUTE markBox;
    markBox.oid = L"MB";
    markBox.type = RT_MARK_BOX;
    WND_SPATH_ROUTE marked = Hop(L"P2", 5, 1, L"FAKE MODEL");
    marked.enableMark = true;
    struct Case {
        const char *name;
        int32_t second;
        TVK_RECT rect;
        std::list<WND_SPATH_ROUTE> hops;
        std::vector<std::wstring> closes; // "key id"
    } cases[] = {
        {"second handle", 77, {0, 0, 1920, 1080}, {Hop(L"P1", 5, 1, L""), Hop(L"P2", 5, 1, L"")},
         {L"P1 77", L"P2 77"}},
        {"no second handle: P2 is not on the wall", -1, {0, 0, 1920, 1080},
         {Hop(L"P1", 5, 1, L""), Hop(L"P2", 5, 1, L"")}, {L"P1 10007"}},
        {"a mark box ends the second handle", 77, {0, 0, 1920, 1080},
         {Hop(L"P2", 5, 1, L""), markBox, Hop(L"P1", 5, 1, L"")}, {L"P1 10007", L"P2 77"}},
        {"a marked hop ends it, itself included", 77, {0, 0, 1920, 1080}, {marked, Hop(L"P1", 5, 1, L"")},
         {L"P1 10007"}},
        {"the window is off P1's outputs", -1, {4000, 0, 100, 100}, {Hop(L"P1", 5, 1, L"")}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        driver->Clear();
        // The road's node ends on a matrix, so only its hops decide.
        const WndPtr w = Wnd(WT_DSP, c.rect, c.hops, L"X1", RT_MATRIX);
        w->engineIndex2 = c.second;
        WndOpResultTree tree;
        ProcessorReleaseSets sets;
        EXPECT_TRUE(wall->ReleaseWndOnProcessors(*w, tree, sets, true, false));
        std::vector<std::wstring> closes;
        for (const auto &call : Calls()) {
            const std::wstring prefix = L"CloseProcessorWnd key=";
            ASSERT_EQ(call.rfind(prefix, 0), 0u) << pugi::as_utf8(call);
            const size_t id = call.find(L" id=");
            closes.push_back(call.substr(prefix.size(), id - prefix.size()) + L" " +
                             call.substr(id + 4, call.find(L' ', id + 4) - id - 4));
        }
        EXPECT_EQ(closes, c.closes);
        EXPECT_EQ(tree.statustree.size(), c.closes.size());
        EXPECT_TRUE(sets.closeByWnd.empty()) << "only a node ending on a processor closes by the window";
    }
}

// Channel releases by family: a RASK-41 audio input names the window, a cut
// channel of a processor the change lists goes back, a KVM input of a KVM
// window names the KVM box.
TEST_F(WndRelease, ChannelReleasesFollowTheProcessorFamily)
{
    const std::wstring dyrk = MORAVIK_NOXA700_MODEL;   // a DYRK3000
    const std::wstring noxa = MORAVIK_NOXA5000_MODEL;
    struct Case {
        const char *name;
        int32_t type;
        std::wstring dest;
        std::list<WND_SPATH_ROUTE> hops;
        std::map<std::wstring, std::set<uint32_t>> cut;
        std::vector<std::wstring> releases;
        std::map<std::wstring, std::set<uint32_t>> cutAfter;
    } cases[] = {
        {"RASK-41 audio", WT_DSP, L"X1", {Hop(L"P1", 9, 19, kReleaseRask41)}, {},
         {L"DllReleaseChannel key=P1 in=1 out=9 list=[WinID=41]"}, {}},
        {"RASK-41 video input: nothing", WT_DSP, L"X1", {Hop(L"P1", 9, 1, kReleaseRask41)}, {}, {}, {}},
        {"another model's audio: nothing", WT_DSP, L"X1", {Hop(L"P1", 9, 19, L"FAKE MODEL")}, {}, {}, {}},
        {"cut channel", WT_DSP, L"X1", {Hop(L"P1", 3, 1, dyrk, 0x20)}, {{L"P1", {3, 4}}},
         {L"DllReleaseChannel key=P1 in=2 out=3 list=[]"}, {{L"P1", {4}}}},
        {"cut channel of a processor the change does not list", WT_DSP, L"X1", {Hop(L"P1", 3, 1, dyrk, 0x20)},
         {{L"P2", {3}}}, {}, {{L"P2", {3}}}},
        {"a BILX input is never cut", WT_DSP, L"X1", {Hop(L"P1", 3, 21, noxa, 0x40)}, {{L"P1", {3}}}, {},
         {{L"P1", {3}}}},
        {"an input without the cut bits", WT_DSP, L"X1", {Hop(L"P1", 3, 1, noxa, 0x1F)}, {{L"P1", {3}}}, {},
         {{L"P1", {3}}}},
        {"a hop without an output port", WT_DSP, L"X1", {Hop(L"P1", 3, 1, noxa, 0xFFFFFFFFu)}, {{L"P1", {3}}}, {},
         {{L"P1", {3}}}},
        {"KVM input of a KVM window", WT_KVM, L"KVM1@12", {Hop(L"P1", 4, 38, noxa)}, {},
         {L"DllReleaseChannel key=P1 in=4 out=12 list=[type=PROCESSOR-KVM]"}, {}},
        {"KVM input of a multi-device window", WT_MDEVICE, L"KVM1@70000", {Hop(L"P1", 4, 35, dyrk)}, {},
         {L"DllReleaseChannel key=P1 in=4 out=4464 list=[type=PROCESSOR-KVM]"}, {}},
        {"KVM input of a plain window: nothing", WT_DSP, L"KVM1@12", {Hop(L"P1", 4, 38, noxa)}, {}, {}, {}},
        {"one release per processor", WT_KVM, L"KVM1@12",
         {Hop(L"P1", 4, 38, noxa, 0x20), Hop(L"P2", 9, 19, kReleaseRask41), Hop(L"P1", 6, 19, kReleaseRask41)},
         {{L"P1", {4}}},
         {L"DllReleaseChannel key=P1 in=7 out=4;6;12 list=[type=PROCESSOR-KVM,WinID=41]",
          L"DllReleaseChannel key=P2 in=1 out=9 list=[WinID=41]"},
         {{L"P1", {}}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        driver->Clear();
        // Without a size nothing is closed: the calls are the releases.
        const WndPtr w = Wnd(c.type, {0, 0, 0, 0}, c.hops, c.dest, RT_MDEVICE);
        WndOpResultTree tree;
        ProcessorReleaseSets sets;
        sets.cutChannels = c.cut;
        EXPECT_TRUE(wall->BuildProcessorRelease(true, *w, tree, sets, {}));
        EXPECT_EQ(Calls(), c.releases);
        EXPECT_EQ(tree.statustree.size(), c.releases.size());
        EXPECT_EQ(sets.cutChannels, c.cutAfter);
    }
}

TEST_F(WndRelease, SkippedAndUnknownProcessors)
{
    // A processor that closed its windows already is left out entirely.
    WndPtr w = Wnd(WT_DSP, {0, 0, 1920, 1080}, {Hop(L"P1", 9, 19, kReleaseRask41)});
    WndOpResultTree tree;
    ProcessorReleaseSets sets;
    EXPECT_TRUE(wall->ReleaseWndOnProcessors(*w, tree, sets, true, false, {L"P1"}));
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(tree.statustree.empty());
    // Also where it is a hop of a road that ends elsewhere.
    w = Wnd(WT_DSP, {0, 0, 1920, 1080}, {Hop(L"P1", 9, 19, kReleaseRask41)}, L"X1", RT_MATRIX);
    EXPECT_TRUE(wall->ReleaseWndOnProcessors(*w, tree, sets, true, false, {L"P1"}));
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(tree.statustree.empty());

    // A processor the manager does not know answers in its record.
    w = Wnd(WT_DSP, {0, 0, 0, 0}, {Hop(L"PX", 9, 19, kReleaseRask41)}, L"X1", RT_MATRIX);
    EXPECT_TRUE(wall->ReleaseWndOnProcessors(*w, tree, sets, true, false));
    ASSERT_EQ(tree.statustree.size(), 1u);
    EXPECT_EQ(tree.statustree.front().oid, L"PX");
    EXPECT_EQ(tree.statustree.front().status, Code(0x1001));

    // A refused close is reported; the release still goes out.
    driver->Clear();
    tree.statustree.clear();
    driver->entryResults[L"CloseProcessorWnd"] = MakeDriverResult(0x2001);
    EXPECT_FALSE(wall->ReleaseWndOnProcessors(*Wnd(WT_DSP, {0, 0, 1920, 1080}, {Hop(L"P1", 9, 19, kReleaseRask41)}), tree,
                                              sets, true, false));
    driver->entryResults.erase(L"CloseProcessorWnd");
    EXPECT_EQ(driver->Count(L"DllReleaseChannel key=P1"), 1u);
}

// A window closed through the wall gives its RASK-41 audio channel back.
TEST_F(WndRelease, ClosingAWindowOfTheWallReleasesItsAudioChannel)
{
    // Each node also reaches a RASK-41 audio input of P1 (input 9).
    ShapedRoads audio(roads, [](WND_SPATH_NODE &n) {
        n.routing.push_back(RouteHop(L"P1", RT_PROCESSOR, 9, 19, 1, L"", kReleaseRask41));
    });
    SetWallRoads(&audio);
    StoreSignals({L"S1"});
    INNER_ONLINE_USER_RESOURCE user{1};
    user.name = L"op";
    WndCreateParmInner p;
    p.type = WT_DSP;
    p.rect = {0, 0, 1920, 1080};
    WND_SPATH_NODE n;
    n.src.oid = L"S1";
    n.src.type = RT_SIGNAL;
    p.spathroad.push_back(n);
    std::list<WndCreateParmInner> params{p};
    std::list<WndOpResultTreePtr> opened;
    ASSERT_EQ(wall->OpenWnd(user, params, WndSelection{}, opened), Code(0));
    ASSERT_EQ(opened.size(), 1u);
    const uint32_t handle = opened.front()->handle;
    const int32_t deviceWndId = DeviceWndIdOf(*wall, handle);
    driver->Clear();

    WndSelection what;
    what.ids = {handle};
    std::list<WndOpResultTreePtr> closed;
    ASSERT_EQ(wall->CloseWnd(user, what, false, closed), Code(0));
    EXPECT_EQ(driver->Count(L"CloseProcessorWnd key=P1 id=" + std::to_wstring(deviceWndId)), 1u);
    EXPECT_EQ(driver->Count(L"DllReleaseChannel key=P1 in=1 out=9 list=[WinID=" + std::to_wstring(handle) + L"]"),
              1u);
    std::shared_lock l(wall->WndMgr().Lock());
    EXPECT_EQ(wall->WndMgr().Count(), 0u);
}

} // namespace
