// The wall registry following the resource manager: walls added, modified
// (a geometry change clears the windows, an offset change keeps them) and
// deleted; the lookups by id, name, kvmID and window; processors deleted
// through the manager reaching every wall; the processor wall lists.
#include "wall_env.h"

#include <QSV_CommonHelper/Constants.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace qsv;
using namespace walltest;

namespace {

class Registry : public ::testing::Test, public WallFixture {
protected:
    void OpenWindow(const std::wstring &wallId, uint32_t handle, const std::wstring &deviceId = L"")
    {
        auto wall = walls->FindWall(wallId);
        ASSERT_NE(wall, nullptr);
        auto w = Window(handle, WT_DSP, {0, 0, 100, 100});
        if (!deviceId.empty()) {
            WND_SPATH_NODE n;
            n.dest.oid = deviceId;
            n.dest.type = RT_PROCESSOR;
            w->spathroad = {n};
        }
        std::unique_lock lock(wall->WndMgr().Lock());
        wall->WndMgr().AddWnd(w);
    }
    size_t Windows(const std::wstring &wallId)
    {
        auto wall = walls->FindWall(wallId);
        std::shared_lock lock(wall->WndMgr().Lock());
        return wall->WndMgr().Count();
    }
};

TEST_F(Registry, WallsFollowAddModifyAndDelete)
{
    auto w1 = Wall(L"W1", 1, 2);
    w1->kvmID = 11;
    Add({w1});
    auto wall = walls->FindWall(L"W1");
    ASSERT_NE(wall, nullptr);
    EXPECT_EQ(wall->Record()->oid, L"W1");
    EXPECT_EQ(walls->FindWall(L"w1"), nullptr); // exact
    EXPECT_EQ(walls->FindWallByKvmID(11), wall);
    OpenWindow(L"W1", 1);

    auto offset = std::make_shared<WALL_RESOURCE>(*w1);
    offset->offset_x = 30;
    Modify(RT_WALL, {offset});
    EXPECT_EQ(walls->FindWall(L"W1"), wall); // the same object, re-initialised
    EXPECT_EQ(wall->Record()->offset_x, 30u);
    EXPECT_EQ(Windows(L"W1"), 1u);

    MessageCapture capture;
    auto rows = std::make_shared<WALL_RESOURCE>(*offset);
    rows->row = 2;
    Modify(RT_WALL, {rows});
    EXPECT_EQ(Windows(L"W1"), 0u);
    EXPECT_EQ(capture.Take().size(), 1u); // one clear message

    OpenWindow(L"W1", 2);
    Delete({rows});
    EXPECT_EQ(walls->FindWall(L"W1"), nullptr);
    EXPECT_EQ(walls->FindWallByKvmID(11), nullptr);
    // The holder of the old pointer still has a live wall, without windows.
    EXPECT_EQ(wall->WndMgr().Count(), 0u);
}

TEST_F(Registry, AChangedKvmIdIsReKeyedAndADeleteErasesTheStoredNumber)
{
    auto w = Wall(L"W", 1, 1);
    w->kvmID = 5;
    Add({w});
    auto renumbered = std::make_shared<WALL_RESOURCE>(*w);
    renumbered->kvmID = 6;
    Modify(RT_WALL, {renumbered});
    EXPECT_EQ(walls->FindWallByKvmID(5), nullptr);
    ASSERT_NE(walls->FindWallByKvmID(6), nullptr);
    EXPECT_EQ(walls->FindWallByKvmID(6)->Id(), L"W");
    // A delete request naming the wall with a stale number still erases its entry.
    auto stale = std::make_shared<WALL_RESOURCE>(*w);
    Delete({stale});
    EXPECT_EQ(walls->FindWallByKvmID(6), nullptr);
}

TEST_F(Registry, LookupsByNameWindowAndDevice)
{
    auto a = Wall(L"A", 1, 1);
    a->name = L"Lobby";
    auto b = Wall(L"B", 1, 1);
    b->name = L"LOBBY";
    auto c = Wall(L"C", 1, 1);
    c->name = L"Control";
    c->lsp = {{L"CUBE1", {0, 0}}};
    Add({Cube(L"CUBE1"), b, c, a});
    ASSERT_NE(walls->FindWallByName(L"lobby"), nullptr);
    EXPECT_EQ(walls->FindWallByName(L"lobby")->Id(), L"A"); // first in id order
    EXPECT_TRUE(walls->HasWall(L"C"));
    EXPECT_FALSE(walls->HasWall(L"c"));

    OpenWindow(L"B", 7, L"PROC|P9");
    std::shared_ptr<CWall> of;
    EXPECT_TRUE(walls->FindWallOfWnd(7, of));
    EXPECT_EQ(of->Id(), L"B");
    TVK_WINDOW copy;
    EXPECT_TRUE(walls->FindWnd(7, copy));
    EXPECT_EQ(copy.handle, 7u);
    EXPECT_FALSE(walls->FindWnd(8, copy));
    walls->SetWndFlags(L"b", 7, 0x1234); // the wall id ignoring case
    EXPECT_TRUE(walls->FindWnd(7, copy));
    EXPECT_EQ(copy.style, 0x1234u);

    std::list<std::shared_ptr<CWall>> using_;
    walls->CollectWallsOfDevice(L"p9", using_);
    walls->CollectWallsOfDevice(L"CUBE1", using_);
    walls->CollectWallsOfDevice(L"P9", using_);
    ASSERT_EQ(using_.size(), 2u);
    EXPECT_EQ(using_.front()->Id(), L"B");
    EXPECT_EQ(using_.back()->Id(), L"C");
    EXPECT_EQ(walls->GetDeviceName(L"CUBE1"), L"cube CUBE1");
    EXPECT_EQ(walls->WallDisplayDevices(L"C"), (std::set<std::wstring>{L"CUBE1"}));
}

TEST_F(Registry, AProcessorDeletedThroughTheManagerReachesEveryWall)
{
    auto p = Processor(L"P", L"Moravik Pyrn", 1, 1);
    Add({p, Wall(L"A", 1, 1), Wall(L"B", 1, 1)});
    OpenWindow(L"A", 1, L"P");
    OpenWindow(L"A", 2, L"OTHER");
    OpenWindow(L"B", 3, L"10.0.0.5:1-1|P");
    MessageCapture capture;
    Delete({p});
    EXPECT_EQ(Windows(L"A"), 1u);
    EXPECT_EQ(Windows(L"B"), 0u);
    std::set<uint32_t> closed;
    for (auto &m : capture.Take())
        if (auto c = dynamic_cast<MSG_CLOSE_WND *>(m.get()))
            closed.insert(c->handle);
    EXPECT_EQ(closed, (std::set<uint32_t>{1, 3}));
}

TEST_F(Registry, Noxa3ProcessorsGetTheIdsOfTheWallsThatUseThem)
{
    auto noxa = Processor(L"N", L"Moravik Noxa3", 1, 1);
    noxa->extra[L"wallID"] = L"stale?";
    auto pyrn = Processor(L"Y", L"Moravik Pyrn", 1, 1);
    pyrn->extra[L"keep"] = L"1";
    Add({noxa, pyrn});
    auto a = Wall(L"A", 1, 2);
    a->pro = {ProEntry(L"N", {0, 0}, {0, 0}), ProEntry(L"N", {1, 0}, {1, 0})};
    auto b = Wall(L"B", 1, 1);
    b->pro = {ProEntry(L"N", {0, 0}, {0, 0}), ProEntry(L"Y", {0, 0}, {0, 0})};
    Add({a, b});
    auto stored = std::dynamic_pointer_cast<PROCESSOR_RESOURCE>(res->FindResource(RT_PROCESSOR, L"N"));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->extra[L"wallID"], L"A?A?B?");
    auto other = std::dynamic_pointer_cast<PROCESSOR_RESOURCE>(res->FindResource(RT_PROCESSOR, L"Y"));
    EXPECT_EQ(other->extra.count(L"wallID"), 0u);
    // The records handed to the walls are not changed in place.
    EXPECT_EQ(noxa->extra[L"wallID"], L"stale?");
    Delete({a, b});
    // Deletes do not run the update; a further add of an unrelated wall does.
    Add({Wall(L"C", 1, 1)});
    stored = std::dynamic_pointer_cast<PROCESSOR_RESOURCE>(res->FindResource(RT_PROCESSOR, L"N"));
    EXPECT_EQ(stored->extra.count(L"wallID"), 0u);
}

// The wall change listeners have no one to answer: a refused store of the
// processors' wall ids is logged.
TEST_F(Registry, ARefusedStoreOfTheProcessorsWallIdsIsLogged)
{
    Add({Processor(L"N", L"Moravik Noxa3", 1, 1)});
    {
        FakeState &state = dir.State("fake_main");
        std::lock_guard l(state.lock);
        state.rows[L"N"].record->name = L"fail"; // the fake refuses its next write
    }
    auto a = Wall(L"A", 1, 1);
    a->pro = {ProEntry(L"N", {0, 0}, {0, 0})};
    testing::internal::CaptureStdout();
    Add({a});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("the processors' wall ids were not stored"), std::string::npos) << out;
}

// Processors that cannot be read when a wall is added keep the wall ids
// they had, which is logged, and get the new wall's id at the next change
// (here a processor stored).
TEST_F(Registry, ProcessorsThatCannotBeReadGetTheirWallIdsAtTheNextChange)
{
    Add({Processor(L"N", L"Moravik Noxa3", 1, 1)});
    auto setEnumAnswer = [&](std::uint64_t answer) {
        FakeState &state = dir.State("fake_main");
        std::lock_guard l(state.lock);
        state.enumAnswer = answer;
    };
    auto a = Wall(L"A", 1, 1);
    a->pro = {ProEntry(L"N", {0, 0}, {0, 0})};
    setEnumAnswer((0x40001ull << 32) | 0x1001);
    testing::internal::CaptureStdout();
    Add({a});
    setEnumAnswer(0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("the processors could not be read"), std::string::npos) << out;
    auto stored = std::dynamic_pointer_cast<PROCESSOR_RESOURCE>(res->FindResource(RT_PROCESSOR, L"N"));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->extra.count(L"wallID"), 0u);
    Add({Processor(L"Y", L"Moravik Pyrn", 1, 1)});
    stored = std::dynamic_pointer_cast<PROCESSOR_RESOURCE>(res->FindResource(RT_PROCESSOR, L"N"));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->extra[L"wallID"], L"A?");
}

TEST_F(Registry, ChannelFamilyLookupWhileWallsAreReinitialised)
{
    Add({Processor(L"N", L"Moravik Noxa3", 1, 1)});
    auto w = Wall(L"W", 1, 1);
    w->pro = {ProEntry(L"N", {0, 0}, {0, 0})};
    Add({w});
    EXPECT_TRUE(walls->IsChannelFamilyProcessor(L"N"));
    EXPECT_FALSE(walls->IsChannelFamilyProcessor(L"X"));
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::thread reader([&] {
        while (!stop)
            if (!walls->IsChannelFamilyProcessor(L"N"))
                ++wrong;
    });
    for (int i = 0; i < 200; ++i) {
        auto m = std::make_shared<WALL_RESOURCE>(*w);
        m->offset_x = static_cast<uint32_t>(i);
        Modify(RT_WALL, {m});
    }
    stop = true;
    reader.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
