// Closing windows on a wall with the recording fake driver: each closed
// window hands its own scope to the finder (what its road frees is reported
// there, and a failed close takes the road again under the same owner), and
// a wall window's linked multi-device window closes once the wall's locks
// are given back.
#include "mdevice_wall.h"
#include "wall_env.h"
#include "wall_roads.h"
#include "wall_scope.h"

#include "fake_driver_env.h"
#include "wall_roads_double.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_Processors/ProcessorMgr.h>
#include <QSV_SeekPath/SeekPath.h>

#include <plexa_os/Library.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <shared_mutex>

using namespace qsv;
using namespace walltest;

namespace {

using walltest::codes::Code;

// P1's roads, remembering the owner of every capture and release made for
// a window's scope.
class OwnerRoads final : public IWallRoads {
public:
    bool Ready() override { return true; }
    // Hands out the wrapped roads' own mutex, so code locking through this wrapper and code
    // locking the inner roads exclude each other.
    std::mutex &Lock() override { return inner.Lock(); }
    TVKRESULT Find(const std::list<WallRoadSource> &sources, const std::set<std::wstring> &targets,
                   std::list<WND_SPATH_NODE> &road) override
    {
        return inner.Find(sources, targets, road);
    }
    TVKRESULT Capture(const std::list<WND_SPATH_NODE> &road) override { return inner.Capture(road); }
    TVKRESULT Release(std::list<WND_SPATH_NODE> &road) override { return inner.Release(road); }
    // The owner is noted before the call is passed on, so a capture that fails still leaves its
    // entry. The inner roads get the plain Capture and know nothing of owners; captures made
    // through Capture itself are not listed.
    TVKRESULT CaptureFor(const std::list<WND_SPATH_NODE> &road, const SPathOwner *owner) override
    {
        captureOwners.push_back(Name(owner));
        return inner.Capture(road);
    }
    TVKRESULT ReleaseFor(std::list<WND_SPATH_NODE> &road, const SPathOwner *owner) override
    {
        releaseOwners.push_back(Name(owner));
        return inner.Release(road);
    }
    int DeviceRefCount(const std::wstring &id) override { return inner.DeviceRefCount(id); }

    P1Roads inner;
    std::vector<std::wstring> captureOwners;
    std::vector<std::wstring> releaseOwners;

private:
    // The owner's id; "-" for a missing owner or one without a report target.
    static std::wstring Name(const SPathOwner *owner)
    {
        // A scope with an id but no collector also gives "-", which equals no window number, so
        // the owner comparisons in the tests fail for a scope that could not report.
        return owner && owner->id && owner->collector ? *owner->id : L"-";
    }
};

class WallClose : public ::testing::Test, public WallFixture {
protected:
    void SetUp() override
    {
        // The helper hands back an error text instead of asserting. The fatal check below then
        // skips the test body, but TearDown still runs, so it must cope with a setup that stopped
        // halfway.
        const std::string error =
            StartP1Wall(*this, m_lib, driver, roads, {Processor(L"P1", L"FAKE MODEL", 1, 2), P1Wall(L"W")}, L"W", wall);
        ASSERT_TRUE(error.empty()) << error;
        StoreSignals({L"S1"});
        user.name = L"op";
    }
    void TearDown() override
    {
        CMDeviceWall &mdev = CMDeviceWall::GetInstance();
        // The multi-device manager belongs to the process and outlives the fixture: links and
        // windows left in it would show up in the next test. This also runs for links that a close
        // has already removed.
        for (uint32_t h : linked)
            mdev.TakeLink(h);
        {
            std::unique_lock l(mdev.WndMgr().Lock());
            mdev.WndMgr().TakeAll();
        }
        // The roads are a member of this fixture, so the global setting must be cleared before
        // they are destroyed.
        SetWallRoads(nullptr);
    }
    // Opens one window of "S1" on the wall; its id.
    uint32_t OpenOne(TVK_RECT rect)
    {
        const drivertest::OpenedWindow opened = drivertest::OpenOneWindow(*wall, user, rect);
        // A fatal ASSERT needs a void function, so this is an EXPECT: after a failed open the test
        // goes on with whatever handle came back.
        EXPECT_EQ(opened.status, Code(0));
        return opened.handle;
    }
    // A multi-device window of the process's manager linked to the wall window.
    void LinkMDeviceWnd(uint32_t mdevWnd, uint32_t wallWnd)
    {
        CMDeviceWall &mdev = CMDeviceWall::GetInstance();
        {
            std::unique_lock l(mdev.WndMgr().Lock());
            mdev.WndMgr().AddWnd(Window(mdevWnd, WT_MDEVICE, {0, 0, 10, 10}));
        }
        mdev.SetLink(mdevWnd, L"MD1", MDeviceLink{wallWnd, L"W"});
        linked.push_back(mdevWnd);
    }
    bool MDeviceWndOpen(uint32_t handle)
    {
        CMDeviceWall &mdev = CMDeviceWall::GetInstance();
        // The window pointer is only compared with null while the lock is held; it never leaves
        // this function.
        std::shared_lock l(mdev.WndMgr().Lock());
        return mdev.WndMgr().FindWnd(handle) != nullptr;
    }
    TVKRESULT Close(uint32_t handle, std::list<WndOpResultTreePtr> &results)
    {
        CLOSE_WND_PARAM what;
        what.oid = L"W";
        what.window = {handle};
        return wall->CloseWnd(user, what, results);
    }

    OwnerRoads roads;
    FakeDriverState *driver = nullptr;
    std::shared_ptr<CWall> wall;
    INNER_ONLINE_USER_RESOURCE user{1};
    std::vector<uint32_t> linked;

private:
    plexa::os::SharedLibrary m_lib;
};

} // namespace

TEST_F(WallClose, EachClosedWindowGivesItsRoadBackUnderItsOwnScope)
{
    const uint32_t a = OpenOne({0, 0, 100, 100});
    const uint32_t b = OpenOne({100, 0, 100, 100});
    roads.captureOwners.clear(); // the opens' own captures
    std::list<WndOpResultTreePtr> results;
    CLOSE_WND_PARAM what;
    what.window = {a, b};
    EXPECT_EQ(wall->CloseWnd(user, what, results), Code(0));
    // The order of the releases is not checked. Both lists are sorted as text, where "10" comes
    // before "9", so sorting the numeric ids instead would not give the same order.
    std::sort(roads.releaseOwners.begin(), roads.releaseOwners.end());
    std::vector<std::wstring> expected{std::to_wstring(a), std::to_wstring(b)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(roads.releaseOwners, expected);
    // A successful close must not take any road back, and with both roads released nothing is held
    // any more.
    EXPECT_TRUE(roads.captureOwners.empty());
    EXPECT_EQ(roads.inner.Held(), 0);
}

TEST_F(WallClose, AWindowItsProcessorKeepsTakesItsRoadAgainUnderTheSameOwner)
{
    const uint32_t a = OpenOne({0, 0, 100, 100});
    LinkMDeviceWnd(900, a);
    roads.captureOwners.clear(); // the open's own capture
    // Set only after the open, so that the open succeeds and the close is what the driver refuses.
    driver->opResult = MakeDriverResult(0x2001);
    std::list<WndOpResultTreePtr> results;
    EXPECT_EQ(Close(a, results), Code(1));
    EXPECT_EQ(roads.releaseOwners, std::vector<std::wstring>{std::to_wstring(a)});
    EXPECT_EQ(roads.captureOwners, std::vector<std::wstring>{std::to_wstring(a)});
    // The count goes from 1 after the open to 0 at the release and back to 1 when the road is
    // taken again.
    EXPECT_EQ(roads.inner.Held(), 1);
    EXPECT_TRUE(MDeviceWndOpen(900)) << "the wall window stays, and so does its linked window";
}

TEST_F(WallClose, AClosedWallWindowsLinkedMultiDeviceWindowClosesAfterTheWallsLocks)
{
    const uint32_t a = OpenOne({0, 0, 100, 100});
    const uint32_t b = OpenOne({100, 0, 100, 100});
    LinkMDeviceWnd(900, a);
    LinkMDeviceWnd(901, b);
    MessageCapture capture;
    std::list<WndOpResultTreePtr> results;
    EXPECT_EQ(Close(a, results), Code(0));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front()->handle, a) << "the linked window's close answers nobody";
    EXPECT_FALSE(MDeviceWndOpen(900));
    EXPECT_EQ(FindLinkedMDeviceWnd(CMDeviceWall::GetInstance(), a), 0xFFFFFFFFu);
    EXPECT_TRUE(MDeviceWndOpen(901)) << "another wall window's link stays";
    std::vector<std::pair<std::wstring, uint32_t>> closes;
    // Other kinds of messages are skipped. The pairs stay in the order of arrival and are compared
    // as a vector, so the wall window's message has to come before the one of its linked window.
    for (const auto &m : capture.Take())
        if (auto c = std::dynamic_pointer_cast<const MSG_CLOSE_WND>(m))
            closes.emplace_back(c->oid, c->handle);
    EXPECT_EQ(closes, (std::vector<std::pair<std::wstring, uint32_t>>{{L"W", a}, {L"", 900}}));
}

// A split window is known to clients by its first part's id: closing that
// id closes every part, on the processor and on the wall.
TEST_F(WallClose, AWallWindowAnOpenClosesTakesItsLinkedMultiDeviceWindowAlong)
{
    const uint32_t a = OpenOne({0, 0, 100, 100});
    LinkMDeviceWnd(900, a);
    std::list<WndCreateParmInner> params(1);
    params.front().type = WT_DSP;
    // Starts where the first window ends (left 0 plus width 100), so the two do not overlap and
    // only the selection below can be why the first one closes.
    params.front().rect = {100, 0, 100, 100};
    WND_SPATH_NODE source;
    source.src.oid = L"S1";
    source.src.type = RT_SIGNAL;
    params.front().spathroad.push_back(source);
    WndSelection closing;
    closing.ids = {a};
    std::list<WndOpResultTreePtr> results;
    EXPECT_EQ(wall->OpenWnd(user, params, closing, results), Code(0));
    {
        // The block gives the wall's lock back before the checks below take the multi-device
        // manager's lock.
        std::shared_lock l(wall->WndMgr().Lock());
        EXPECT_EQ(wall->WndMgr().FindWnd(a), nullptr);
    }
    EXPECT_FALSE(MDeviceWndOpen(900)) << "the open's close runs the link's close after its locks";
    EXPECT_EQ(FindLinkedMDeviceWnd(CMDeviceWall::GetInstance(), a), 0xFFFFFFFFu);
}

TEST_F(WallClose, ClosingASplitWindowsIdClosesAllItsParts)
{
    // Both parameters point at this one object; the open fills its members with the ids of the two
    // parts.
    auto split = std::make_shared<SubWndInfo>();
    std::list<WndCreateParmInner> params(2);
    TVK_RECT rect{0, 0, 100, 100};
    for (auto &p : params) {
        p.type = WT_DSP;
        p.rect = rect;
        // Only left moves, from 0 to 100, as the third number is a width; the parts lie side by
        // side.
        rect.left += 100;
        p.subWndInfo = split;
        WND_SPATH_NODE n;
        n.src.oid = L"S1";
        n.src.type = RT_SIGNAL;
        p.spathroad.push_back(n);
    }
    // An unrelated window to the right of both parts, which has to survive the close.
    const uint32_t other = OpenOne({200, 0, 100, 100});
    std::list<WndOpResultTreePtr> opened;
    wall->OpenWnd(user, params, WndSelection{}, opened);
    // Fatal, because front() below is undefined on an empty list.
    ASSERT_EQ(split->members.size(), 2u);
    // Drops the calls recorded during the opens, so the count below sees the close alone.
    driver->Clear();
    std::list<WndOpResultTreePtr> results;
    EXPECT_EQ(Close(split->members.front(), results), Code(0));
    std::set<uint32_t> closed;
    for (const auto &r : results) {
        EXPECT_EQ(r->status, Code(0));
        closed.insert(r->handle);
    }
    // A set ignores order and would hide a repeated handle; the count of driver calls below shows
    // that each part was closed once.
    EXPECT_EQ(closed, std::set<uint32_t>(split->members.begin(), split->members.end()));
    const auto calls = driver->Calls();
    // rfind with position 0 matches only at the start of the call, so this counts calls by prefix:
    // two parts give 2, and closing the other window too would give 3.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::wstring &c) { return c.rfind(L"CloseProcessorWnd key=P1", 0) == 0; }),
              2);
    std::shared_lock l(wall->WndMgr().Lock());
    ASSERT_EQ(wall->WndMgr().Count(), 1u);
    EXPECT_EQ(wall->WndMgr().Windows().front()->handle, other);
}
