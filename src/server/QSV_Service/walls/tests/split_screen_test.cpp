// The split-screen copy of a wall's current mode after window changes:
// stored only with a current mode and "isAutoUpdateSplitScreenMode" on, in the
// group named after the mode; windows match by their exact rectangle.
#include "wall_env.h"

#include <QSV_CommonHelper/EnumTables.h>

#include <gtest/gtest.h>

using namespace qsv;
using namespace walltest;

namespace {

MODE_WINDOW ModeWindow(TVK_RECT rect, const std::wstring &signal)
{
    MODE_WINDOW w;
    w.type = WT_DSP;
    w.rect = rect;
    w.zOrder = 3;
    WND_SPATH_NODE n;
    n.src.oid = signal;
    w.spathroad.push_back(n);
    return w;
}

// A successful result of a pass that changed a window to this form.
WndOpResultTreePtr Changed(TVK_RECT rect, const std::wstring &signal, uint64_t status = MakeMasterResult(0))
{
    auto t = std::make_unique<WndOpResultTree>();
    t->status = status;
    auto w = std::make_shared<TVK_BASE_WINDOW>();
    w->type = WT_DSP;
    w->rect = rect;
    WND_SPATH_NODE n;
    n.src.oid = signal;
    w->spathroad.push_back(n);
    t->window = std::move(w);
    return t;
}

class SplitScreen : public ::testing::Test, public WallFixture {
protected:
    void SetUp() override
    {
        walls->InitSysOpts();
        {
            // The database files the modes of the stored group under it.
            FakeState &db = dir.State("fake_main");
            std::lock_guard l(db.lock);
            db.leaf[L"RT_GROUP@M1"] = RT_MODE;
        }
        Add({Wall(L"W1", 1, 2)});
        wall = walls->FindWall(L"W1");
        ASSERT_TRUE(wall);
        auto mode = std::make_shared<MODE_RESOURCE>();
        mode->oid = L"M1";
        mode->name = L"mode one";
        mode->wallid = L"W1";
        mode->windows.closedwndtype = {2, 4};
        mode->windows.window = {ModeWindow({0, 0, 1920, 1080}, L"S1"), ModeWindow({1920, 0, 1920, 1080}, L"S2")};
        current = mode;
    }
    void SetOption(bool on)
    {
        ASSERT_TRUE(walls->Option(L"isAutoUpdateSplitScreenMode"));
        walls->Option(L"isAutoUpdateSplitScreenMode")->ApplyValue(on ? L"true" : L"false");
    }
    std::shared_ptr<MODE_RESOURCE> StoredSplit()
    {
        return std::dynamic_pointer_cast<MODE_RESOURCE>(res->GetResource(RT_MODE, L"RT_MODE@M1@W1"));
    }
    std::shared_ptr<CWall> wall;
    std::shared_ptr<MODE_RESOURCE> current;
};

} // namespace

TEST_F(SplitScreen, MatchingWindowsAreStoredInTheCopyOfTheCurrentMode)
{
    SetOption(true);
    wall->SetCurrentMode(current);
    MessageCapture capture;
    std::list<WndOpResultTreePtr> changed;
    changed.push_back(Changed({0, 0, 1920, 1080}, L"S9"));                              // on the mode's first window
    changed.push_back(Changed({0, 0, 1920, 1079}, L"S8"));                              // one pixel off: no part
    changed.push_back(Changed({1920, 0, 1920, 1080}, L"S7", MakeMasterResult(0x3007))); // failed: no change
    wall->UpdateSplitScreenMode(changed);

    auto group = std::dynamic_pointer_cast<GROUP_RESOURCE>(res->GetResource(RT_GROUP, L"RT_GROUP@M1"));
    ASSERT_TRUE(group);
    EXPECT_EQ(group->name, L"mode one");
    EXPECT_EQ(group->leaf, RT_MODE);
    auto split = StoredSplit();
    ASSERT_TRUE(split);
    EXPECT_EQ(split->name, L"name of W1");
    EXPECT_EQ(split->wallid, L"W1");
    EXPECT_EQ(split->windows.closedwndtype, (std::set<int32_t>{2, 4}));
    ASSERT_EQ(split->windows.window.size(), 1u);
    const MODE_WINDOW &w = split->windows.window.front();
    EXPECT_EQ(w.spathroad.front().src.oid, L"S9");
    EXPECT_EQ(w.zOrder, 3u); // the mode window's own values stay
    EXPECT_FALSE(capture.Take().empty());

    // The current mode itself is not changed.
    EXPECT_EQ(current->windows.window.front().spathroad.front().src.oid, L"S1");
    EXPECT_EQ(wall->CurrentMode().get(), current.get());
}

TEST_F(SplitScreen, WithoutAMatchOnlyTheGroupIsStored)
{
    SetOption(true);
    wall->SetCurrentMode(current);
    std::list<WndOpResultTreePtr> changed;
    changed.push_back(Changed({10, 10, 100, 100}, L"S9"));
    wall->UpdateSplitScreenMode(changed);
    EXPECT_TRUE(res->GetResource(RT_GROUP, L"RT_GROUP@M1"));
    EXPECT_FALSE(StoredSplit());
}

TEST_F(SplitScreen, NothingWithTheOptionOffOrWithoutACurrentMode)
{
    std::list<WndOpResultTreePtr> changed;
    changed.push_back(Changed({0, 0, 1920, 1080}, L"S9"));

    SetOption(true);
    wall->UpdateSplitScreenMode(changed); // no current mode
    EXPECT_FALSE(res->GetResource(RT_GROUP, L"RT_GROUP@M1"));

    SetOption(false);
    wall->SetCurrentMode(current);
    MessageCapture capture;
    wall->UpdateSplitScreenMode(changed);
    EXPECT_FALSE(res->GetResource(RT_GROUP, L"RT_GROUP@M1"));
    EXPECT_FALSE(StoredSplit());
    EXPECT_TRUE(capture.Take().empty());
}
