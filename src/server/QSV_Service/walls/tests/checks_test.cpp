// Result acceptance of window operations with "EnableOfflineOpenWnd" on and
// off, the window type a signal asks for, and the small text rules.
#include "wall_env.h"
#include "wnd_checks.h"

#include "sys_opt_mgr.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace qsv;
using namespace walltest;

namespace {

// The category goes into the upper 32 bits and the status into the lower: Code(0x1005, 0x20001)
// gives 0x0002000100001005. The cast to 64 bits must come before the shift, because shifting a
// 32-bit value by 32 is undefined.
constexpr uint64_t Code(uint32_t status, uint32_t category) { return (uint64_t(category) << 32) | status; }
constexpr uint64_t kOk = Code(0, 0x10001);
constexpr uint64_t kOffline = Code(0x1005, 0x20001);
constexpr uint64_t kDriverFail = Code(0x80000000u, 0x20001);
constexpr uint64_t kMasterOffline = Code(0x1005, 0x10001); // not a driver's category
constexpr uint64_t kNoPlugin = Code(0x3008, 0x10001);

// `status` is the tree's own code before the check and `statusAfter` the one it must hold
// afterwards. They differ where the check copies a child's failure into the tree.
struct Case {
    const char *name;
    uint64_t status;
    std::vector<uint64_t> children;
    bool allowOffline;
    bool optionOn;
    bool success;
    uint64_t statusAfter;
};

TEST(WndOpSuccess, TableOfResultTrees)
{
    // An offline child passes when both flags are on, while an offline code on the tree itself
    // needs just the option. Of several failing children the first one's code is copied: with
    // kDriverFail before Code(7, 1) the tree ends on kDriverFail. An accepted offline child is
    // skipped over, so a real failure after it still decides.
    const std::vector<Case> cases = {
        {"no children", kOk, {}, false, false, true, kOk},
        {"children 0 and 1", kOk, {kOk, Code(1, 0x10001)}, false, false, true, kOk},
        {"failing child copied", kOk, {kOk, kDriverFail, Code(7, 1)}, false, false, false, kDriverFail},
        {"offline child, option off", kOk, {kOffline}, true, false, false, kOffline},
        {"offline child, option on", kOk, {kOffline}, true, true, true, kOk},
        {"offline child, not allowed", kOk, {kOffline}, false, true, false, kOffline},
        {"offline child of the master's own category", kOk, {kMasterOffline}, true, true, false, kMasterOffline},
        {"failing tree, option off", kOffline, {}, true, false, false, kOffline},
        {"offline tree, option on", kOffline, {}, false, true, true, kOffline},
        {"failing tree of another status", kDriverFail, {}, true, true, false, kDriverFail},
        {"a failure before the offline child", kOk, {kDriverFail, kOffline}, true, true, false, kDriverFail},
        {"a failure after the offline child", kOk, {kOffline, kDriverFail}, true, true, false, kDriverFail},
        {"no plug-in after the offline child", kOk, {kOffline, kNoPlugin}, true, true, false, kNoPlugin},
        {"two offline children, option on", kOk, {kOffline, kOk, kOffline}, true, true, true, kOk},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WndOpResultTree tree;
        tree.status = c.status;
        // The children keep the order of the table, which matters because the first failing one is
        // reported.
        for (uint64_t s : c.children) {
            ::OpStatTree child;
            child.status = s;
            tree.statustree.push_back(child);
        }
        // The call may overwrite tree.status, so the status is compared after it.
        EXPECT_EQ(IsWndOpSuccess(tree, c.allowOffline, c.optionOn), c.success);
        EXPECT_EQ(tree.status, c.statusAfter);
    }
}

class Acceptance : public ::testing::Test, public WallFixture {};

TEST_F(Acceptance, ResultAcceptanceFollowsTheRegistrysOption)
{
    // The engine's own check reads the process's registry option.
    auto &registry = CMultiWall::GetInstance();
    // The stream is a temporary and closes at the semicolon, so the file is complete on disk
    // before InitSysOpts runs.
    std::ofstream(dir.path() / "SERVERCONFIG.xml")
        << "<result><config><item oid=\"EnableOfflineOpenWnd\" value=\"false\"/></config></result>";
    registry.InitSysOpts();
    WndOpResultTree tree;
    tree.statustree.push_back(::OpStatTree{});
    tree.statustree.back().status = kOffline;
    EXPECT_FALSE(IsResultAccepted(tree));
    auto option = registry.Option(L"EnableOfflineOpenWnd");
    // The pointer is dereferenced next, so a missing option has to end the test here.
    ASSERT_NE(option, nullptr);
    ASSERT_EQ(option->SetValue(L"true"), MakeMasterResult(0));
    // The refused check above can leave the child's offline code in the tree. Resetting it makes
    // the second check judge the child and not that leftover.
    tree.status = kOk;
    EXPECT_TRUE(IsResultAccepted(tree));
    // The option lives in a process-wide object, so it is switched back and reset for the tests
    // that run after this one.
    option->SetValue(L"false");
    CSysOptMgr::GetInstance().ResetForTest();
}

TEST(SmallRules, CountTextsDeviceIdsAndFamilies)
{
    // Text that is no number, a zero and an empty text all become "1"; a positive count is kept.
    EXPECT_EQ(NormalizeCountText(L"abc"), L"1");
    EXPECT_EQ(NormalizeCountText(L"0"), L"1");
    EXPECT_EQ(NormalizeCountText(L""), L"1");
    EXPECT_EQ(NormalizeCountText(L"4"), L"4");
    // The device is the part after the bar, compared without regard to case. A name standing
    // before the bar does not match.
    EXPECT_TRUE(IsDeviceIdOf(L"10.0.0.5:1-2|proc", L"PROC"));
    EXPECT_FALSE(IsDeviceIdOf(L"proc|other", L"proc"));
    EXPECT_TRUE(IsNoxaVaskFamily(L"moravik noxa3 X"));
    EXPECT_TRUE(IsNoxaVaskFamily(L"Moravik Vask 3000"));
    EXPECT_FALSE(IsNoxaVaskFamily(L"Moravik Pyrn"));
    WND_SPATH_NODE n;
    n.dest.channeloutput = 9;
    EXPECT_TRUE(RoadCarriesDpIntoProcessor({n}));
    EXPECT_FALSE(RoadCarriesDpIntoProcessor({}));
}

TEST_F(Acceptance, ADeviceUsedOnlyByTheGivenWallCountsAsUnused)
{
    Add({Wall(L"A", 1, 1), Wall(L"B", 1, 1)});
    auto a = walls->FindWall(L"A");
    auto w = Window(1, WT_DSP, {});
    WND_SPATH_NODE n;
    n.dest.oid = L"10.0.0.5:1-1|P";
    w->spathroad = {n};
    {
        // The exclusive lock covers just the insert and ends with the block, so it is no longer
        // held when the checks below go through the walls.
        std::unique_lock lock(a->WndMgr().Lock());
        a->WndMgr().AddWnd(w);
    }
    // The last argument names the wall whose own windows are left out of account. P is used on A
    // alone, so it is unused as seen from A but in use as seen from B.
    EXPECT_TRUE(IsDeviceUnused(*walls, L"P", L"A"));
    EXPECT_FALSE(IsDeviceUnused(*walls, L"P", L"B"));
    EXPECT_TRUE(IsDeviceUnused(*walls, L"Q", L"B"));
}

TEST(SmallRules, WindowsOfADeviceAreTakenOutOfTheList)
{
    CWallWndMgr m;
    // Builds a one-node road from its destination id, one hop and the type of that hop.
    auto node = [](const std::wstring &dest, const std::wstring &hop, int32_t hopType) {
        WND_SPATH_NODE n;
        n.dest.oid = dest;
        WND_SPATH_ROUTE r;
        r.oid = hop;
        r.type = hopType;
        n.routing.push_back(r);
        return n;
    };
    auto a = Window(1, WT_DSP, {});
    a->spathroad = {node(L"1-1|Cube7", L"M", 4097)};
    auto b = Window(2, WT_DSP, {});
    b->spathroad = {node(L"P", L"IF|cube7", 61442)};
    auto c = Window(3, WT_DSP, {});
    c->spathroad = {node(L"P", L"MATRIX|cube7", 4097)}; // a matrix hop does not count
    m.AddWnds({a, b, c});
    std::vector<uint32_t> taken;
    // Window 1 matches by its destination and window 2 by its hop, both in spite of different
    // case. The callback runs for each window taken, in list order, and window 3 stays behind.
    TakeWndsOfDevice(m, L"CUBE7", L"cube7", [&](const WndPtr &w) { taken.push_back(w->handle); });
    EXPECT_EQ(taken, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(m.Count(), 1u);
}

} // namespace
