// Moving dragged resources into a group against the fake master: refusals
// send nothing, one request per type with groups first, the group limit,
// outside-platform signals, and the searches of the host branch ending on
// master data with a group inside itself.
#include "SignalTestSupport.h"

#include "dragdrop/SignalDragDrop.h"
#include "module/SignalModule.h"

using namespace signaltest;
using namespace signalplugin;

namespace {

// Checks what dropping signals does: moves into a group, searches through nested groups, and the
// requests that replace or open windows on a wall. Each test calls the drop functions directly
// against a fake master and compares their outcome with the number or content of the requests it
// received. This code is the one counted for moves. Counts are taken as differences, so earlier
// requests in the same test do not matter.
constexpr std::uint32_t kMove = 0x2009;

class MoveIntoGroup : public StoreFixture {
protected:
    void FillStore() override
    {
        // The ordinary groups and signals of the base fixture stay; the large group and the
        // outside platform are added to them.
        StoreFixture::FillStore();
        // 990 members put the limit within reach of small drags: 10 more make 1000 and fit, 11
        // more make 1001 and are refused.
        for (int i = 0; i < 990; ++i)
            agent->byGroup[L"BIG"].push_back(Signal(L"B" + std::to_wstring(i), L"b" + std::to_wstring(i)));
        // An outside platform whose group lists itself again.
        agent->byGroup[kRoot].push_back(Server(L"ZORQ.HostIp.1", L"platform"));
        agent->byGroup[L"ZORQ.HostIp.1"] = {Group(L"ZORQ.G1", L"pg"), Signal(L"ZORQ.S1", L"ps")};
        // The group is its own first child, so a search that did not remember visited groups would
        // descend forever before reaching ZORQ.S2.
        agent->byGroup[L"ZORQ.G1"] = {Group(L"ZORQ.G1", L"pg"), Signal(L"ZORQ.S2", L"ps2")};
    }
    // The ids N0, N1 and so on differ from the B ids already in the large group, so each one
    // counts as a new member.
    static ResourceVector Many(int n)
    {
        ResourceVector out;
        for (int i = 0; i < n; ++i)
            out.push_back(Signal(L"N" + std::to_wstring(i), L"n" + std::to_wstring(i)));
        return out;
    }
};

TEST_F(MoveIntoGroup, RefusalsAndRequestsByCase)
{
    // The refusals are compared with loaded texts, so the language folder must be set before
    // EnsureTexts reads it.
    SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
    EnsureTexts();
    const std::shared_ptr<TVK_RESOURCE> group = Group(L"G", L"G"), big = Group(L"BIG", L"big"),
                                        signal = Signal(L"S1", L"s");
    // sentTypes lists one resource type per expected request, in sending order: 1 for groups, 3
    // for signals. An empty list means nothing may be sent, with or without a refusal; a group
    // dropped onto itself is not refused and still sends nothing.
    const struct {
        const char *what;
        ResourceVector dragged;
        std::shared_ptr<TVK_RESOURCE> target;
        const wchar_t *refusal; // null: not refused
        bool nothingMovable;
        std::vector<std::int32_t> sentTypes;
    } cases[] = {
        {"no target", {signal}, nullptr, L"IDS_ERROR_INVALIDTARGETOBJECT", false, {}},
        {"a signal as target", {Signal(L"S2", L"x")}, signal, L"IDS_ERROR_TARGETISNOTGROUP", false, {}},
        {"990 + 10 fits", Many(10), big, nullptr, false, {3}},
        {"990 + 11 overflows", Many(11), big, L"IDS_ERROR_GROUPSIZEOVERFLOW", false, {}},
        {"a group onto itself alone", {group}, group, nullptr, false, {}},
        {"outside signals onto an ordinary group", {Signal(L"ZORQ.S9", L"z")}, group, nullptr, true, {}},
        {"signals and groups: groups first", {Signal(L"S3", L"x"), Group(L"OUT", L"Outer")}, group, nullptr, false,
         {1, 3}},
        {"outside signals under the host branch", {Signal(L"ZORQ.S2", L"ps2"), Signal(L"ZORQ.S1", L"ps")},
         Group(L"ZORQ.G1", L"pg"), nullptr, false, {3}},
    };
    for (const auto &c : cases) {
        const std::size_t before = SentOf(kMove);
        const MoveOutcome out = MoveResourcesIntoGroup(c.dragged, c.target, ViewMgr());
        EXPECT_EQ(out.refused, c.refusal != nullptr) << c.what;
        if (c.refusal) {
            EXPECT_EQ(out.message, Text(c.refusal)) << c.what;
            // If a text were missing on both sides the comparison above would pass with two empty
            // strings; this catches it.
            EXPECT_FALSE(out.message.empty()) << c.what;
        }
        EXPECT_EQ(out.nothingMovable, c.nothingMovable) << c.what;
        EXPECT_EQ(out.sentTypes, c.sentTypes) << c.what;
        // The outcome's own list is checked against the master's count, so a type reported but not
        // sent, or sent twice, fails.
        EXPECT_EQ(SentOf(kMove) - before, c.sentTypes.size()) << c.what;
    }
}

TEST_F(MoveIntoGroup, SearchesEnterEachGroupOnce)
{
    std::wstring parent;
    EXPECT_TRUE(FindParentGroupOf(parent, ViewMgr(), kRoot, L"ZORQ.S2"));
    EXPECT_EQ(parent, L"ZORQ.G1");
    EXPECT_FALSE(FindParentGroupOf(parent, ViewMgr(), kRoot, L"NOWHERE")) << "ends although ZORQ.G1 holds itself";
    ResourceVector out;
    // S2 lies two levels down, through ZORQ.G1, and must come out once although that group appears
    // again inside itself. S1 is dragged too but is not under this server, so it is left out.
    CollectDraggedUnder(ViewMgr(), L"ZORQ.HostIp.1", 3, {Signal(L"ZORQ.S2", L"ps2"), Signal(L"S1", L"x")}, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out.front()->oid, L"ZORQ.S2");
}

} // namespace

namespace {

class WallRequests : public StoreFixture {};

TEST_F(WallRequests, ReplacementsOpensAndTheirOrder)
{
    signalcommon::WALL_DROP_RECORD record;
    record.wall.oid = L"RT_WALL.w";
    record.window.handle = 7;
    record.windowType = 1;
    record.zone = L"Z1";
    const ResourceVector three{Signal(L"A", L"a"), Signal(L"B", L"b"), Signal(L"C", L"c")};
    auto params = BuildReplaceParams(record, three);
    ASSERT_EQ(params.size(), 1u);
    // The record names a zone, so of A, B and C only A is used; once the zone is cleared below,
    // the same call gives all three.
    ASSERT_EQ(params.front().spathroad.size(), 1u) << "a zone takes the first signal only";
    EXPECT_EQ(params.front().spathroad.front().src.oid, L"A");
    EXPECT_EQ(params.front().replacedid, L"Z1");
    EXPECT_EQ(params.front().handle, 7);
    record.zone.clear();
    params = BuildReplaceParams(record, three);
    EXPECT_EQ(params.front().spathroad.size(), 3u);
    record.zone = L"Z1";
    // The second entry is usable, yet nothing is built: the function does not skip ahead to it.
    EXPECT_TRUE(BuildReplaceParams(record, {nullptr, Signal(L"B", L"b")}).empty()) << "an empty first entry ends it";

    const std::size_t opens = SentOf(0x3001);
    record.window.handle = 0xFFFFFFFFu;
    EXPECT_FALSE(OpenSignalWindows(record, TVK_RECT{0, 0, 100, 100}, three, 0).sent) << "window type 0";
    EXPECT_FALSE(OpenSignalWindows(record, TVK_RECT{0, 0, 100, 100}, {}, 1).sent) << "no signals";
    // Neither refused call may have reached the master, so the count still equals the one taken
    // before them.
    EXPECT_EQ(SentOf(0x3001), opens);

    // Windows open in the order of the selection.
    const auto result = OpenSignalWindows(record, TVK_RECT{0, 0, 200, 100}, {Signal(L"SECOND", L"s"), Signal(L"FIRST", L"f")}, 1);
    EXPECT_TRUE(result.sent);
    // The master records the request on its own time, so its arrival is awaited before the body is
    // read.
    ASSERT_TRUE(SpinUntil([&] { return SentOf(0x3001) == opens + 1; }));
    std::wstring body;
    // The loop keeps the last matching body, which is the request just sent even if others with
    // this code came before.
    for (const auto &r : master->Requests())
        if (r.header.code == 0x3001)
            body = r.body;
    // The ids are named against their order on purpose: sorting by id would put FIRST ahead of
    // SECOND and fail the comparison.
    const auto second = body.find(L"SECOND"), first = body.find(L"FIRST");
    ASSERT_NE(second, std::wstring::npos);
    ASSERT_NE(first, std::wstring::npos);
    EXPECT_LT(second, first);
}

} // namespace
