// A KVM system's cross switch on the multi-device windows: a connect opens a
// multi-device window from the signal to the device (a KVM window from the
// device back to the signal), a disconnect closes it again.
#include "mdevice_kvm_route.h"
#include "wall_env.h"
#include "wall_roads.h"

#include "fake_driver_env.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_Processors/ProcessorMgr.h>

#include <plexa_os/Library.h>

#include <gtest/gtest.h>

using namespace qsv;
using namespace walltest;

namespace {

// One road from the first source straight into the first target.
class DirectRoads final : public IWallRoads {
public:
    bool Ready() override { return true; }
    std::mutex &Lock() override { return m_lock; }
    // Answers 0x1009 and leaves `road` untouched when either side is empty; otherwise appends a
    // single hop with no devices in between. `targets` is an ordered set, so the target taken is
    // the one that sorts lowest, not the one the caller put in first.
    TVKRESULT Find(const std::list<WallRoadSource> &sources, const std::set<std::wstring> &targets,
                   std::list<WND_SPATH_NODE> &road) override
    {
        if (sources.empty() || targets.empty())
            return MakeMasterResult(0x1009);
        WND_SPATH_NODE n;
        n.src.oid = sources.front().id;
        // The id's prefix alone decides the kind of an end: "MD1" becomes RT_MDEVICE and "S1"
        // RT_SIGNAL. A device id in these tests must therefore begin with "MD".
        n.src.type = sources.front().id.starts_with(L"MD") ? RT_MDEVICE : RT_SIGNAL;
        n.dest.oid = *targets.begin();
        n.dest.type = targets.begin()->starts_with(L"MD") ? RT_MDEVICE : RT_SIGNAL;
        n.dest.channel = 1;
        road.push_back(n);
        return MakeMasterResult(0);
    }
    // Capture and Release succeed without keeping count, so these tests say nothing about which
    // roads are held.
    TVKRESULT Capture(const std::list<WND_SPATH_NODE> &) override { return MakeMasterResult(0); }
    TVKRESULT Release(std::list<WND_SPATH_NODE> &) override { return MakeMasterResult(0); }
    int DeviceRefCount(const std::wstring &) override { return 0; }

private:
    std::mutex m_lock;
};

class MDeviceKvmRoute : public ::testing::Test, public WallFixture {
protected:
    void SetUp() override
    {
        const std::string error = InstallFakeDriver(dir, m_lib, driver);
        ASSERT_TRUE(error.empty()) << error;
        CProcessorMgr::GetInstance().Startup();
        // Only the address is handed over: `roads` has to outlive this registration, which
        // TearDown takes back.
        SetWallRoads(&roads);
        mdev = std::make_unique<CMDeviceWall>(res.get(), walls.get());
        mdev->Init();
        user.name = L"kvm";
        // The routes' ends are stored: a window opens only from a stored source.
        StoreSignals({L"S1"});
        auto md = std::make_shared<MDEVICE_RESOURCE>();
        md->oid = L"MD1";
        md->type = RT_MDEVICE;
        md->name = L"seat";
        Add({md});
    }
    void TearDown() override
    {
        // The manager stops and goes while the finder is still registered; only then is the
        // pointer to the fixture's `roads` cleared.
        mdev->Stop();
        mdev.reset();
        SetWallRoads(nullptr);
    }
    // Handle and type of each listed window. With no user given, KVM windows are not hidden, and
    // desktop 2 takes windows of either desktop mode.
    std::vector<std::pair<uint32_t, int32_t>> Listed()
    {
        std::list<TVK_WINDOW> out;
        mdev->EnumWnd(nullptr, 2, out, true);
        std::vector<std::pair<uint32_t, int32_t>> v;
        for (const auto &w : out)
            v.emplace_back(w.handle, w.type);
        return v;
    }

    DirectRoads roads;
    FakeDriverState *driver = nullptr;
    std::unique_ptr<CMDeviceWall> mdev;
    INNER_ONLINE_USER_RESOURCE user{7};

private:
    plexa::os::SharedLibrary m_lib;
};

TEST_F(MDeviceKvmRoute, ConnectOpensAndDisconnectCloses)
{
    // `type` is the window type expected for the route. The two cases use the same ends swapped:
    // S1 to MD1 gives WT_MDEVICE, MD1 to S1 gives WT_KVM.
    struct Case {
        const char *what;
        bool kvmRoute;
        std::wstring first, second;
        int firstType, secondType;
        int32_t type;
    } cases[] = {
        {"video route", false, L"S1", L"MD1", RT_SIGNAL, RT_MDEVICE, WT_MDEVICE},
        {"KVM route", true, L"MD1", L"S1", RT_MDEVICE, RT_SIGNAL, WT_KVM},
    };
    for (const auto &c : cases) {
        // The 6 is the KVM id, found again below as the window's `kvmId`.
        MDeviceCrossRoute route{true, c.kvmRoute, 6, c.first, c.second, c.firstType, c.secondType};
        EXPECT_EQ(RouteMDeviceCross(*mdev, user, route), MakeMasterResult(0)) << c.what;
        auto listed = Listed();
        ASSERT_EQ(listed.size(), 1u) << c.what;
        EXPECT_EQ(listed.front().second, c.type) << c.what;
        {
            // Guards the read of the window list; the block ends the lock before the disconnect,
            // which changes that list.
            std::shared_lock lock(mdev->WndMgr().Lock());
            EXPECT_EQ(mdev->WndMgr().Windows().front()->kvmId, 6) << c.what;
        }
        // Only the flag changes, so the disconnect names the same ends and KVM id as the connect.
        route.connect = false;
        EXPECT_EQ(RouteMDeviceCross(*mdev, user, route), MakeMasterResult(0)) << c.what;
        EXPECT_TRUE(Listed().empty()) << c.what;
        // Nothing left to close: the manager's "no such window".
        EXPECT_EQ(RouteMDeviceCross(*mdev, user, route), MakeMasterResult(0x3001)) << c.what;
    }
}

} // namespace
