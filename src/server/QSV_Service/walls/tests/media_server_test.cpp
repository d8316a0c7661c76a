// The media servers: the choice of a server for a road's placeholder within
// the four limits, the per-source counts and their release, the servers kept
// from the resource manager's preview devices.
#include "media_server_mgr.h"
#include "wall_env.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <gtest/gtest.h>

using namespace qsv;
using namespace walltest;

namespace {

std::shared_ptr<MDEVICE_RESOURCE> Server(const std::wstring &id, const std::wstring &name,
                                         const StringMap &options = {},
                                         const std::wstring &model = IPVIDEO_PREVIEW_MODEL)
{
    auto s = std::make_shared<MDEVICE_RESOURCE>();
    s->oid = id;
    s->name = name;
    s->type = RT_PREVIEW;
    s->model = model;
    s->extra = options;
    return s;
}

// A road from the camera through the placeholder, then on from it.
std::list<WND_SPATH_NODE> Road(const std::wstring &camera)
{
    WND_SPATH_NODE in;
    in.src.oid = camera;
    in.dest.oid = L"_$$MEDIA_SERVER$$_"; // any letter case
    in.dest.channeloutput = 3;
    WND_SPATH_NODE out;
    out.src.oid = kMediaServerPlaceholderId;
    out.dest.oid = L"DECODER";
    out.dest.channeloutput = 3;
    return {in, out};
}

std::wstring Alloc(CMediaServerMgr &mgr, const std::wstring &camera, TVKRESULT *status = nullptr)
{
    auto road = Road(camera);
    const TVKRESULT r = mgr.AllocMediaServer(road);
    if (status)
        *status = r;
    if (ResultFailed(r))
        return {};
    EXPECT_EQ(road.front().dest.type, RT_PREVIEW);
    EXPECT_EQ(road.back().dest.oid, L"DECODER"); // only placeholder hops change
    return road.front().dest.oid;
}

TEST(MediaServers, TheLeastLoadedServerWithinItsLimitsIsChosenAndReleased)
{
    CMediaServerMgr mgr;
    mgr.OnResourceAdded({Server(L"M1", L"a", {{L"M.MaxNum", L"1"}}), Server(L"M2", L"b", {{L"M.MaxNum", L"2"}}),
                         Server(L"M3", L"c", {{L"M.MaxNum", L"0"}})});
    auto refs = [&](const std::wstring &server, const std::wstring &camera) {
        WND_SPATH_NODE hop;
        hop.src.oid = camera;
        hop.dest.oid = server;
        hop.dest.channeloutput = 3;
        return std::list<WND_SPATH_NODE>{hop};
    };
    EXPECT_EQ(Alloc(mgr, L"CAM1"), L"M1"); // first by name, none loaded
    mgr.AddRoadRefs(refs(L"M1", L"CAM1"));
    EXPECT_EQ(Alloc(mgr, L"CAM2"), L"M2"); // M1 is full
    mgr.AddRoadRefs(refs(L"M2", L"CAM2"));
    EXPECT_EQ(Alloc(mgr, L"CAM2"), L"M2"); // serves that camera already
    mgr.AddRoadRefs(refs(L"M2", L"CAM3"));
    // All full (M3's limit 0 never takes anything).
    TVKRESULT status = 0;
    EXPECT_EQ(Alloc(mgr, L"CAM4", &status), L"");
    EXPECT_EQ(status, MakeMasterResult(0x3007));
    EXPECT_EQ(mgr.State(L"M2")->sources.size(), 2u);

    // A second road of the same camera counts twice and is given back twice.
    mgr.AddRoadRefs(refs(L"M1", L"CAM1"));
    EXPECT_EQ(mgr.State(L"M1")->sources.at(L"CAM1"), 2u);
    mgr.ReleaseRoadRefs(refs(L"M1", L"CAM1"));
    EXPECT_EQ(Alloc(mgr, L"CAM5", &status), L"");
    mgr.ReleaseRoadRefs(refs(L"M1", L"CAM1"));
    EXPECT_TRUE(mgr.State(L"M1")->sources.empty());
    EXPECT_EQ(Alloc(mgr, L"CAM5"), L"M1");
}

TEST(MediaServers, UsageLimitsAndModelsDecideEligibility)
{
    CMediaServerMgr mgr;
    mgr.OnResourceAdded({Server(L"CPU0", L"a", {{L"M.MaxCpuUsage", L"0"}}),
                         Server(L"MEM0", L"b", {{L"M.MaxMemoryUsage", L"none"}}), // no digits: 0
                         Server(L"NET0", L"c", {{L"M.MaxNetworkUsage", L"0"}}),
                         Server(L"OTHER", L"d", {}, L"SomeCamera"), // not a media server
                         Server(L"BRELO", L"e", {}, L"brelopreview")});
    EXPECT_FALSE(mgr.State(L"OTHER"));
    EXPECT_EQ(mgr.State(L"MEM0")->maxMemoryUsage, 0u);
    EXPECT_EQ(mgr.State(L"BRELO")->maxSignals, 64u);
    EXPECT_EQ(mgr.State(L"BRELO")->maxNetworkUsage, 80u);
    EXPECT_EQ(Alloc(mgr, L"CAM1"), L"BRELO");
    mgr.OnResourceDeleted({Server(L"BRELO", L"e")});
    TVKRESULT status = 0;
    EXPECT_EQ(Alloc(mgr, L"CAM1", &status), L"");
    EXPECT_EQ(status, MakeMasterResult(0x3007));
    // A road without a placeholder needs no server.
    std::list<WND_SPATH_NODE> plain(1);
    EXPECT_EQ(mgr.AllocMediaServer(plain), MakeMasterResult(0));
}

TEST(MediaServers, PreviewDevicesOfTheResourceManagerBecomeServers)
{
    WallFixture fixture;
    CMediaServerMgr mgr;
    int handedOver = 0;
    mgr.Init(*fixture.res, [&](const TVK_RESOURCE_PTR &placeholder) {
        ++handedOver;
        auto *dev = dynamic_cast<const MDEVICE_RESOURCE *>(placeholder.get());
        ASSERT_TRUE(dev);
        EXPECT_EQ(dev->oid, kMediaServerPlaceholderId);
        ASSERT_EQ(dev->inport.size(), 1u);
        EXPECT_EQ(dev->inport[0].logicno, 1u);
        EXPECT_EQ(dev->inport[0].support, std::set<int32_t>{3});
    });
    fixture.Add({Server(L"MS1", L"one", {{L"M.MaxNum", L"7"}})});
    fixture.Add({Server(L"MS2", L"two")});
    ASSERT_TRUE(mgr.State(L"MS1"));
    EXPECT_EQ(mgr.State(L"MS1")->maxSignals, 7u);
    EXPECT_EQ(handedOver, 1); // with the first server only
    fixture.Delete({Server(L"MS1", L"one")});
    EXPECT_FALSE(mgr.State(L"MS1"));
    EXPECT_TRUE(mgr.State(L"MS2"));
}

} // namespace
