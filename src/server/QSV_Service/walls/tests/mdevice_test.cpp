// The multi-device window manager with a scripted road finder and the
// recording fake driver: opening (checks, take-over by priority), closing
// (ids, groups, modes), listing, deleted and disabled devices, reopening
// after a processor came back, and an open on a wall running beside
// multi-device operations that wait for that wall.
#include "mdevice_wall.h"
#include "wall_env.h"
#include "wall_joined.h"
#include "wall_roads.h"

#include "bilx_controller.h"
#include "device_controller_mgr.h"
#include "sys_options.h"
#include "device_env.h"
#include "fake_driver_env.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_Processors/ProcessorMgr.h>
#include <QSV_ResourceRecords/MessageRecords.h>
#include <QSV_ResourceRecords/ResourceXml.h>

#include <plexa_os/Library.h>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <thread>

using namespace qsv;
using namespace walltest;

namespace {

using walltest::codes::Code;

// Every search from a source to output devices gives one road into the
// first target, port 1; a source beginning "SP" passes processor P1 on the
// way. Sources in `refused` find no road.
class MDeviceRoads final : public IWallRoads {
public:
    bool Ready() override { return ready; }
    std::mutex &Lock() override { return m_lock; }
    TVKRESULT Find(const std::list<WallRoadSource> &sources, const std::set<std::wstring> &targets,
                   std::list<WND_SPATH_NODE> &road) override
    {
        ++searches;
        if (sources.empty() || targets.empty() || refused.count(sources.front().id) || Blocked(sources.front().id))
            return Code(0x1009);
        WND_SPATH_NODE n;
        n.src.oid = sources.front().id;
        n.src.type = mdeviceSources.count(n.src.oid) ? RT_MDEVICE : RT_SIGNAL;
        if (sources.front().port >= 0)
            n.src.channel = static_cast<uint32_t>(sources.front().port);
        n.dest.oid = *targets.begin();
        n.dest.type = RT_MDEVICE;
        n.dest.channel = 1;
        if (auto kind = outputKinds.find(n.dest.oid); kind != outputKinds.end())
            n.dest.channeloutput = kind->second;
        if (auto v = via.find(n.src.oid); v != via.end())
            n.routing = v->second;
        if (sources.front().id.starts_with(L"SP")) {
            WND_SPATH_ROUTE via;
            via.oid = L"P1";
            via.type = RT_PROCESSOR;
            via.inport = 1;
            via.outport = 1;
            n.routing.push_back(via);
        }
        road.push_back(n);
        return Code(0);
    }
    TVKRESULT Capture(const std::list<WND_SPATH_NODE> &road) override
    {
        ++captured;
        Hold(road, 1);
        return Code(0);
    }
    TVKRESULT Release(std::list<WND_SPATH_NODE> &road) override
    {
        ++released;
        Hold(road, -1);
        return Code(0);
    }
    int DeviceRefCount(const std::wstring &) override { return 0; }
    // The ports in `servedPorts` are reached by the search to an input port:
    // the same road as above, ending on the asked port.
    TVKRESULT FindToInport(const WallRoadSource &source, const std::wstring &target, uint32_t port,
                           std::list<WND_SPATH_NODE> &road) override
    {
        portSearches.push_back(port);
        if (!servedPorts.count(port) || ResultFailed(Find({source}, {target}, road)))
            return Code(0x3007);
        road.front().dest.channel = port;
        return Code(0);
    }

    bool ready = true;
    std::set<uint32_t> servedPorts;
    std::vector<uint32_t> portSearches;
    std::set<std::wstring> refused;
    // Sources that are multi-device ends; outputs of a given signal kind.
    std::set<std::wstring> mdeviceSources;
    std::map<std::wstring, int32_t> outputKinds;
    // The devices a source's road passes (routing entries).
    std::map<std::wstring, std::list<WND_SPATH_ROUTE>> via;
    std::atomic<int> searches{0};
    std::atomic<int> captured{0};
    std::atomic<int> released{0};
    // A source (key) finds no road while a captured road from the other
    // source (value) is held: the two share a device only one can use.
    std::map<std::wstring, std::wstring> blockedWhileHeld;

private:
    void Hold(const std::list<WND_SPATH_NODE> &road, int delta)
    {
        if (road.empty())
            return;
        std::lock_guard lock(m_heldLock);
        m_held[road.front().src.oid] += delta;
    }
    bool Blocked(const std::wstring &source)
    {
        auto b = blockedWhileHeld.find(source);
        if (b == blockedWhileHeld.end())
            return false;
        std::lock_guard lock(m_heldLock);
        auto h = m_held.find(b->second);
        return h != m_held.end() && h->second > 0;
    }
    std::mutex m_lock;
    std::mutex m_heldLock;
    std::map<std::wstring, int> m_held;
};

class MDevice : public ::testing::Test, public WallFixture {
public:
    void SetUp() override
    {
        const std::string error = StartFakeProcessorP1(dir, m_lib, driver);
        ASSERT_TRUE(error.empty()) << error;
        SetWallRoads(&roads);
        Add({Processor(L"P1", L"FAKE MODEL", 1, 2)});
        mdev = std::make_unique<CMDeviceWall>(res.get(), walls.get());
        mdev->Init();
        driver->Clear();
        user.name = L"op";
        user.priority = 5;
    }
    void TearDown() override
    {
        mdev->Stop();
        mdev.reset();
        SetWallRoads(nullptr);
    }

    WndCreateParmInner Param(const std::wstring &source, const std::wstring &output, int32_t type = WT_MDEVICE,
                             const std::wstring &group = {})
    {
        WndCreateParmInner p;
        p.index = m_index++;
        p.type = type;
        p.rect = {0, 0, 640, 480};
        p.groupid = group;
        WND_SPATH_NODE n;
        n.src.oid = source;
        n.src.type = RT_SIGNAL;
        n.dest.oid = output;
        n.dest.type = RT_MDEVICE;
        n.dest.channel = 1;
        p.spathroad.push_back(n);
        // A multi-device window opens only from a stored source.
        StoreSignals({source});
        return p;
    }
    // Opens the windows; the results in request order (displaced windows' after).
    std::list<WndOpResultTreePtr> Open(std::list<WndCreateParmInner> params, const INNER_ONLINE_USER_RESOURCE &who,
                                       TVKRESULT *overall = nullptr)
    {
        std::list<WndOpResultTreePtr> results;
        const TVKRESULT r = mdev->CreateWnd(who, params, results);
        if (overall)
            *overall = r;
        return results;
    }
    uint64_t OpenOne(const std::wstring &source, const std::wstring &output, uint32_t *handle = nullptr,
                     int32_t type = WT_MDEVICE)
    {
        std::list<WndCreateParmInner> params;
        params.push_back(Param(source, output, type));
        auto results = Open(std::move(params), user);
        if (results.empty())
            return ~0ull;
        if (handle)
            *handle = results.front()->handle;
        return results.front()->status;
    }
    // Opens one window for the user; its id (0 when it did not open alone).
    uint32_t OpenAs(const INNER_ONLINE_USER_RESOURCE &who, const std::wstring &source, const std::wstring &output)
    {
        std::list<WndCreateParmInner> params;
        params.push_back(Param(source, output));
        auto results = Open(std::move(params), who);
        EXPECT_EQ(results.size(), 1u);
        return results.size() == 1 ? results.front()->handle : 0u;
    }
    std::vector<uint32_t> Listed(const INNER_ONLINE_USER_RESOURCE *who = nullptr, uint32_t desktop = 2)
    {
        std::list<TVK_WINDOW> out;
        mdev->EnumWnd(who, desktop, out);
        std::vector<uint32_t> ids;
        for (const auto &w : out)
            ids.push_back(w.handle);
        return ids;
    }
    TVKRESULT Close(const WndSelection &what, std::list<WndOpResultTreePtr> &results, bool includeKvm = false)
    {
        MDeviceCloseRequest request;
        request.what = what;
        request.includeKvm = includeKvm;
        return mdev->CloseWnd(user, request, results);
    }
    void SubScreenRoads(); // below, beside the road helpers
    size_t CallCount(const std::wstring &prefix)
    {
        auto calls = driver->Calls();
        return std::count_if(calls.begin(), calls.end(),
                             [&](const std::wstring &c) { return c.rfind(prefix, 0) == 0; });
    }

    MDeviceRoads roads;
    FakeDriverState *driver = nullptr;
    std::unique_ptr<CMDeviceWall> mdev;
    INNER_ONLINE_USER_RESOURCE user{1};

private:
    plexa::os::SharedLibrary m_lib;
    uint32_t m_index = 0;
};

// The messages of one kind (kept alive by the shared pointers).
template <class T> std::vector<std::shared_ptr<const T>> OfType(const std::vector<std::shared_ptr<TVKMSG>> &messages)
{
    std::vector<std::shared_ptr<const T>> out;
    for (const auto &m : messages)
        if (auto t = std::dynamic_pointer_cast<const T>(m))
            out.push_back(t);
    return out;
}

TEST_F(MDevice, AWindowOpensIsListedAndClosesWithItsMessages)
{
    MessageCapture capture;
    uint32_t handle = 0;
    EXPECT_EQ(OpenOne(L"S1", L"OUT1", &handle), Code(0));
    EXPECT_GE(handle, 0xE00000u); // the multi-device id pool
    EXPECT_EQ(Listed(), std::vector<uint32_t>{handle});
    EXPECT_EQ(roads.captured, 1);
    EXPECT_TRUE(mdev->HasWndOnDevice(L"OUT1"));

    std::list<WndOpResultTreePtr> results;
    WndSelection what;
    what.ids = {handle};
    EXPECT_EQ(Close(what, results), Code(0));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front()->status, Code(0));
    EXPECT_TRUE(Listed().empty());
    EXPECT_EQ(roads.released, 1);

    auto messages = capture.Take();
    auto opens = OfType<MSG_OPEN_WND>(messages);
    auto closes = OfType<MSG_CLOSE_WND>(messages);
    ASSERT_EQ(opens.size(), 1u);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_TRUE(opens[0]->oid.empty()); // these windows belong to no wall
    EXPECT_TRUE(closes[0]->oid.empty());
    EXPECT_EQ(closes[0]->handle, handle);
}

TEST_F(MDevice, RefusedWindowsAnswerTheirStatus)
{
    struct Case {
        const char *what;
        std::function<void(MDevice &, WndCreateParmInner &, INNER_ONLINE_USER_RESOURCE &)> setUp;
        uint64_t status;
    };
    const std::vector<Case> cases = {
        {"a wall window type", [](MDevice &, WndCreateParmInner &p, auto &) { p.type = WT_DNP; }, Code(0x3004)},
        {"no hops", [](MDevice &, WndCreateParmInner &p, auto &) { p.spathroad.clear(); }, Code(0x3005)},
        {"a source that is not stored",
         [](MDevice &, WndCreateParmInner &p, auto &) { p.spathroad.front().src.oid = L"S-gone"; }, Code(0x2006)},
        {"no rights at all", [](MDevice &, auto &, INNER_ONLINE_USER_RESOURCE &u) { u.mdeviceoption = 2; },
         Code(0x1020)},
        {"no right on this output",
         [](MDevice &, auto &, INNER_ONLINE_USER_RESOURCE &u) {
             u.mdeviceoption = 1;
             u.mdeviceRights = {L"OUT2"};
         },
         Code(0x1020)},
        {"right on this output",
         [](MDevice &, auto &, INNER_ONLINE_USER_RESOURCE &u) {
             u.mdeviceoption = 1;
             u.mdeviceRights = {L"OUT1"};
         },
         Code(0)},
        {"finder off", [](MDevice &t, auto &, auto &) { t.roads.ready = false; }, Code(0x1003)},
        {"no road", [](MDevice &t, auto &, auto &) { t.roads.refused = {L"S1"}; }, Code(0x1009)},
        {"source disabled", [](MDevice &t, auto &, auto &) { t.mdev->DisableDevices({L"S1"}); }, Code(0x3008)},
        {"output disabled", [](MDevice &t, auto &, auto &) { t.mdev->DisableDevices({L"OUT1"}); }, Code(0x3008)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        roads.ready = true;
        roads.refused.clear();
        mdev->EnableDevices({L"S1", L"OUT1"});
        INNER_ONLINE_USER_RESOURCE who{2};
        who.priority = 5;
        std::list<WndCreateParmInner> params;
        params.push_back(Param(L"S1", L"OUT1"));
        c.setUp(*this, params.front(), who);
        const int searched = roads.searches;
        TVKRESULT overall = 0;
        auto results = Open(std::move(params), who, &overall);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results.front()->status, c.status);
        if (c.status == Code(0x2006)) {
            EXPECT_EQ(roads.searches, searched) << "refused before any road was looked for";
        }
        EXPECT_EQ(overall, Code(c.status == Code(0) ? 0 : 1));
        std::list<WndOpResultTreePtr> closed;
        Close({}, closed, true);
    }
}

TEST_F(MDevice, AHolderWhoOutranksTheUserStopsTheRequest)
{
    INNER_ONLINE_USER_RESOURCE high{2};
    high.priority = 9;
    const uint32_t held = OpenAs(high, L"S1", L"OUT1");
    // A lower user: the first window meets the holder, the second is left over.
    std::list<WndCreateParmInner> params;
    params.push_back(Param(L"S2", L"OUT1"));
    params.push_back(Param(L"S3", L"OUT2"));
    TVKRESULT overall = 0;
    auto results = Open(std::move(params), user, &overall);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results.front()->status, Code(0x3002));
    EXPECT_EQ(results.back()->status, Code(0x3007));
    EXPECT_EQ(overall, Code(1));
    EXPECT_EQ(Listed(), std::vector<uint32_t>{held});

    // A priority of -1 outranks everyone: the holder is displaced and closed.
    MessageCapture capture;
    INNER_ONLINE_USER_RESOURCE top{3};
    top.priority = -1;
    std::list<WndCreateParmInner> again;
    again.push_back(Param(L"S2", L"OUT1"));
    results = Open(std::move(again), top, &overall);
    EXPECT_EQ(overall, Code(0));
    ASSERT_EQ(results.size(), 2u);
    std::set<uint32_t> handles;
    for (const auto &r : results) {
        EXPECT_EQ(r->status, Code(0));
        handles.insert(r->handle);
    }
    EXPECT_TRUE(handles.count(held));
    auto listed = Listed();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_NE(listed.front(), held);
    auto closes = OfType<MSG_CLOSE_WND>(capture.Take());
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0]->handle, held);
}

TEST_F(MDevice, AWindowAskedForOnAChannelEndsOnThatPortWhenARoadReachesIt)
{
    struct Case {
        const char *what;
        uint32_t asked;
        std::set<uint32_t> served;
        uint32_t endsOn;
        std::vector<uint32_t> searched; // the ports searched directly
    };
    const std::vector<Case> cases = {
        {"a road reaches the asked port", 3, {1, 3}, 3, {3}},
        {"no road reaches it: the finder picks", 3, {1}, 1, {3}},
        {"no channel named: the finder picks", 0xFFFFFFFFu, {3}, 1, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        roads.servedPorts = c.served;
        roads.portSearches.clear();
        std::list<WndCreateParmInner> params;
        params.push_back(Param(L"S1", L"OUT1"));
        params.front().spathroad.front().dest.channel = c.asked;
        auto results = Open(std::move(params), user);
        ASSERT_EQ(results.size(), 1u);
        ASSERT_EQ(results.front()->status, Code(0));
        ASSERT_TRUE(results.front()->window);
        ASSERT_FALSE(results.front()->window->spathroad.empty());
        EXPECT_EQ(results.front()->window->spathroad.front().dest.channel, c.endsOn);
        EXPECT_EQ(roads.portSearches, c.searched);
        std::list<WndOpResultTreePtr> closed;
        WndSelection what;
        what.ids = {results.front()->handle};
        EXPECT_EQ(Close(what, closed), Code(0));
    }

    // A second window asked for on an occupied port displaces the window
    // there; one on another port leaves it.
    roads.servedPorts = {2, 3};
    auto openOn = [&](uint32_t port) {
        std::list<WndCreateParmInner> params;
        params.push_back(Param(L"S1", L"OUT1"));
        params.front().spathroad.front().dest.channel = port;
        return Open(std::move(params), user);
    };
    auto first = openOn(3);
    ASSERT_EQ(first.size(), 1u);
    const uint32_t onThree = first.front()->handle;
    auto second = openOn(2);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(Listed().size(), 2u);
    MessageCapture capture;
    auto third = openOn(3);
    EXPECT_EQ(third.size(), 2u); // the opening and the displaced window's close
    auto closes = OfType<MSG_CLOSE_WND>(capture.Take());
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0]->handle, onThree);
    EXPECT_EQ(Listed().size(), 2u);
}

TEST_F(MDevice, AGroupClosesTogetherAndUnmatchedNamesAnswerOne)
{
    std::list<WndCreateParmInner> params;
    params.push_back(Param(L"S1", L"OUT1", WT_MDEVICE, L"G"));
    params.push_back(Param(L"S2", L"OUT2", WT_MDEVICE, L"G"));
    params.push_back(Param(L"S3", L"OUT3"));
    auto opened = Open(std::move(params), user);
    ASSERT_EQ(opened.size(), 3u);
    const uint32_t first = opened.front()->handle;
    // A group is listed once, by its first member.
    EXPECT_EQ(Listed().size(), 2u);

    std::list<WndOpResultTreePtr> results;
    WndSelection byId;
    byId.ids = {first};
    EXPECT_EQ(Close(byId, results), Code(0));
    EXPECT_EQ(results.size(), 2u); // the whole group
    EXPECT_EQ(Listed().size(), 1u);

    // An unknown id answers 0x3001 and makes the close answer 1.
    results.clear();
    WndSelection unknown;
    unknown.ids = {0xE0FFFFu};
    EXPECT_EQ(Close(unknown, results), Code(0));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front()->status, Code(0x3001));

    // A group that matches nothing answers 1 even when a mode matched.
    uint32_t moded = 0;
    std::list<WndCreateParmInner> more;
    more.push_back(Param(L"S4", L"OUT4"));
    more.front().modeId = L"M1";
    auto r = Open(std::move(more), user);
    moded = r.front()->handle;
    results.clear();
    WndSelection byMode;
    byMode.modes = {L"M1"};
    byMode.groups = {L"NOPE"};
    EXPECT_EQ(Close(byMode, results), Code(1));
    auto left = Listed();
    EXPECT_EQ(std::count(left.begin(), left.end(), moded), 0);

    // A protected window (style 0x40) is reported and stays.
    std::list<WndCreateParmInner> locked;
    locked.push_back(Param(L"S5", L"OUT5"));
    locked.front().style = 0x40;
    auto l = Open(std::move(locked), user);
    results.clear();
    WndSelection byLocked;
    byLocked.ids = {l.front()->handle};
    Close(byLocked, results);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front()->status, Code(0x3000));
    left = Listed();
    EXPECT_EQ(std::count(left.begin(), left.end(), l.front()->handle), 1);
}

TEST_F(MDevice, ListingFiltersDesktopModesAndHidesKvmWindowsFromOtherClients)
{
    // A KVM window's source is the seat's multi-device: stored.
    auto seat = std::make_shared<MDEVICE_RESOURCE>();
    seat->oid = L"KVM1";
    seat->type = RT_MDEVICE;
    seat->name = L"seat";
    Add({seat});
    std::list<WndCreateParmInner> params;
    params.push_back(Param(L"S1", L"OUT1"));
    params.back().WallDesktopmode = 0;
    params.push_back(Param(L"S2", L"OUT2"));
    params.back().WallDesktopmode = 1;
    params.push_back(Param(L"SEAT", L"KVM1", WT_KVM));
    auto opened = Open(std::move(params), user);
    ASSERT_EQ(opened.size(), 3u);
    for (const auto &r : opened)
        EXPECT_EQ(r->status, Code(0));

    EXPECT_EQ(Listed(nullptr, 2).size(), 3u);
    EXPECT_EQ(Listed(nullptr, 1).size(), 1u);
    INNER_ONLINE_USER_RESOURCE plain{4};
    EXPECT_EQ(Listed(&plain, 2).size(), 2u); // the KVM window is hidden
    INNER_ONLINE_USER_RESOURCE kvm{5};
    kvm.SetUserAgent(L"a KVMServer client");
    EXPECT_EQ(Listed(&kvm, 2).size(), 3u);

    // A close of "everything" leaves KVM windows unless they are asked for.
    std::list<WndOpResultTreePtr> results;
    Close({}, results, false);
    EXPECT_EQ(Listed().size(), 1u);
    Close({}, results, true);
    EXPECT_TRUE(Listed().empty());
}

// Init registers the yes/no option "Recording2Zorq", off by default, once:
// a second Init keeps the same option with the value it was given.
TEST_F(MDevice, InitRegistersTheRecordingOptionOffByDefault)
{
    ASSERT_TRUE(mdev->RecordingOption());
    EXPECT_EQ(SysOptValue(L"Recording2Zorq"), L"false");
    EXPECT_FALSE(mdev->RecordingOption()->IsEnabled());
    // The settings file the option is stored in (a set it does not take fails).
    std::ofstream(dir.path() / "SERVERCONFIG.xml") << "<result><config/></result>";
    EXPECT_EQ(SetSysOptValue(L"Recording2Zorq", L"TRUE"), Code(0));
    EXPECT_TRUE(mdev->RecordingOption()->IsEnabled());
    const auto kept = mdev->RecordingOption();
    EXPECT_EQ(mdev->Init(), Code(0));
    EXPECT_EQ(mdev->RecordingOption(), kept);
    EXPECT_EQ(SysOptValue(L"Recording2Zorq"), L"TRUE");
}

TEST_F(MDevice, DeletingADeviceClosesTheWindowsWhoseRoadPassesItWhateverItsCase)
{
    uint32_t a = 0;
    uint32_t b = 0;
    ASSERT_EQ(OpenOne(L"S1", L"out1", &a), Code(0));
    ASSERT_EQ(OpenOne(L"S2", L"OUT2", &b), Code(0));
    MessageCapture capture;
    auto device = std::make_shared<MDEVICE_RESOURCE>();
    device->oid = L"OUT1";
    device->type = RT_MDEVICE;
    device->name = L"matrix";
    Add({device});
    Delete({device});
    EXPECT_EQ(Listed(), std::vector<uint32_t>{b});
    auto closes = OfType<MSG_CLOSE_WND>(capture.Take());
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0]->handle, a);
}

TEST_F(MDevice, ADisabledDeviceRefusesWindowsUntilEnabledAndClientsHearOfIt)
{
    uint32_t open = 0;
    ASSERT_EQ(OpenOne(L"S1", L"OUT1", &open), Code(0));
    MessageCapture capture;
    mdev->DisableDevices({L"OUT1"});
    mdev->CloseWndsUsing({L"OUT1"});
    EXPECT_TRUE(Listed().empty());
    EXPECT_EQ(OpenOne(L"S2", L"OUT1"), Code(0x3008));
    mdev->DisableDevices({L"OUT1"}); // again: the event again, the set unchanged
    mdev->EnableDevices({L"OUT1"});
    mdev->EnableDevices({L"NEVER"}); // not disabled: still announced
    EXPECT_EQ(OpenOne(L"S2", L"OUT1"), Code(0));

    auto events = OfType<MSG_EVENT_INFO>(capture.Take());
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0]->info->devid, L"OUT1");
    EXPECT_EQ(events[0]->info->type, RT_MDEVICE);
    EXPECT_EQ(events[0]->info->code, 0xFFFFFFFFu);
    EXPECT_EQ(events[0]->info->desc, L"disable");
    EXPECT_EQ(events[2]->info->code, 2u);
    EXPECT_EQ(events[2]->info->desc, L"enable");
    EXPECT_EQ(events[3]->info->devid, L"NEVER");
}

TEST_F(MDevice, AWindowThroughAProcessorOpensAndClosesThere)
{
    uint32_t handle = 0;
    ASSERT_EQ(OpenOne(L"SP1", L"OUT1", &handle), Code(0));
    EXPECT_EQ(CallCount(L"CreateProcessorWnd key=P1"), 1u);
    std::list<WndOpResultTreePtr> results;
    WndSelection what;
    what.ids = {handle};
    EXPECT_EQ(Close(what, results), Code(0));
    EXPECT_EQ(CallCount(L"CloseProcessorWnd key=P1"), 1u);
}

// A window whose close its processor refused, or lost with the batch's end,
// is still shown there: it stays listed with its road and its id, nothing
// announces a close, and the answer is the processor's failure. Once the
// processor lets it go, the same close takes it.
TEST_F(MDevice, AWindowTheProcessorStillShowsAfterItsCloseStaysListed)
{
    const struct {
        const char *name;
        const wchar_t *entry;
        PROC_RESULT answer;
    } cases[] = {
        {"close refused", L"CloseProcessorWnd", MakeDriverResult(0x2001)},
        {"batch end lost", L"EndBatch", MakeDriverResult(0x1010)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t handle = 0;
        ASSERT_EQ(OpenOne(L"SP1", L"OUT1", &handle), Code(0));
        const int held = roads.captured - roads.released;
        driver->Clear();
        driver->entryResults[c.entry] = c.answer;
        MessageCapture capture;
        std::list<WndOpResultTreePtr> results;
        WndSelection what;
        what.ids = {handle};
        EXPECT_EQ(Close(what, results), Code(1));
        EXPECT_EQ(CallCount(L"CloseProcessorWnd key=P1"), 1u);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results.front()->status, c.answer);
        EXPECT_EQ(Listed(), std::vector<uint32_t>{handle});
        EXPECT_EQ(roads.captured - roads.released, held) << "the kept window holds its road";
        EXPECT_TRUE(mdev->HasWndOnDevice(L"OUT1"));
        EXPECT_TRUE(OfType<MSG_CLOSE_WND>(capture.Take()).empty());

        driver->entryResults.clear();
        results.clear();
        EXPECT_EQ(Close(what, results), Code(0));
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results.front()->status, Code(0));
        EXPECT_TRUE(Listed().empty());
        EXPECT_EQ(roads.captured - roads.released, held - 1);
        EXPECT_EQ(OfType<MSG_CLOSE_WND>(capture.Take()).size(), 1u);
    }
}

TEST_F(MDevice, AWindowTheProcessorRefusesIsUndoneAndNotAnnounced)
{
    MessageCapture capture;
    driver->opResult = MakeDriverResult(0x2001);
    TVKRESULT overall = 0;
    std::list<WndCreateParmInner> params;
    params.push_back(Param(L"SP1", L"OUT1"));
    auto results = Open(std::move(params), user, &overall);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(ResultFailed(results.front()->status));
    EXPECT_EQ(overall, Code(1));
    EXPECT_TRUE(Listed().empty());
    EXPECT_EQ(roads.captured, roads.released);
    EXPECT_TRUE(OfType<MSG_OPEN_WND>(capture.Take()).empty());
}

TEST_F(MDevice, AProcessorBackOnLineReopensItsWindowsInTheirOrder)
{
    uint32_t a = 0;
    uint32_t b = 0;
    uint32_t c = 0;
    ASSERT_EQ(OpenOne(L"SP1", L"OUT1", &a), Code(0));
    ASSERT_EQ(OpenOne(L"S2", L"OUT2", &b), Code(0)); // not on the processor
    ASSERT_EQ(OpenOne(L"SP3", L"OUT3", &c), Code(0));
    {
        // A window the processor opened itself.
        std::unique_lock l(mdev->WndMgr().Lock());
        mdev->WndMgr().FindWnd(c)->unknown = true;
    }
    driver->Clear();
    MessageCapture capture;
    mdev->OnProcessorOnline(L"P1");
    EXPECT_EQ(CallCount(L"CreateProcessorWnd key=P1"), 1u); // only a
    EXPECT_EQ(Listed(), (std::vector<uint32_t>{b, a}));
    auto closes = OfType<MSG_CLOSE_WND>(capture.Take());
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0]->handle, c);
}

// A processor off line: the windows whose road passes it note it and stay
// open, the driver is not called and no client hears of it; back on line
// the windows reopen without the note.
TEST_F(MDevice, AProcessorOffLineMarksItsWindowsUntilItComesBack)
{
    uint32_t a = 0;
    uint32_t b = 0;
    ASSERT_EQ(OpenOne(L"SP1", L"OUT1", &a), Code(0));
    ASSERT_EQ(OpenOne(L"S2", L"OUT2", &b), Code(0)); // not on the processor
    auto notes = [&](uint32_t handle) {
        std::shared_lock l(mdev->WndMgr().Lock());
        return mdev->WndMgr().OfflineSources(handle);
    };
    driver->Clear();
    MessageCapture capture;
    mdev->OnProcessorOffline(L"P1");
    EXPECT_EQ(notes(a), (std::set<std::wstring>{L"P|P1"}));
    EXPECT_TRUE(notes(b).empty());
    EXPECT_EQ(Listed(), (std::vector<uint32_t>{a, b}));
    EXPECT_TRUE(driver->Calls().empty());
    EXPECT_TRUE(capture.Take().empty());

    mdev->OnProcessorOnline(L"P1");
    EXPECT_EQ(CallCount(L"CreateProcessorWnd key=P1"), 1u);
    EXPECT_EQ(Listed(), (std::vector<uint32_t>{b, a}));
    EXPECT_TRUE(notes(a).empty()) << "the note outlived the processor's return";
}

// An open on a wall holds the wall's lock and then takes the finder's; a
// multi-device open waits for that wall (a pending clear). Run both side by
// side many times: neither may wait on the other for ever.
TEST_F(MDevice, AWallOpenAndAMultiDeviceOpenReadingThatWallNeverDeadlock)
{
    auto w = Wall(L"W", 1, 2);
    w->pro = {ProEntry(L"P1", {0, 0}, {1, 0})};
    Add({w});
    std::shared_ptr<CWall> wall = walls->FindWall(L"W");
    ASSERT_TRUE(wall);
    wall->clearPending = true;

    constexpr int kRounds = 300;
    std::atomic<bool> stop{false};
    auto wallSide = std::async(std::launch::async, [&] {
        for (int i = 0; i < kRounds && !stop; ++i) {
            // An open places its windows under the wall's lock before it
            // searches their roads under the finder's.
            std::unique_lock wallLock(wall->Lock());
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            std::unique_lock wndLock(wall->WndMgr().Lock());
            std::lock_guard finderLock(WallRoads().Lock());
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    auto mdevSide = std::async(std::launch::async, [&] {
        for (int i = 0; i < kRounds && !stop; ++i) {
            uint32_t handle = 0;
            if (OpenOne(L"S1", L"OUT1", &handle) != Code(0))
                return false;
            std::list<WndOpResultTreePtr> results;
            WndSelection what;
            what.ids = {handle};
            Close(what, results);
        }
        return true;
    });
    const bool done = wallSide.wait_for(std::chrono::seconds(20)) == std::future_status::ready &&
                      mdevSide.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!done) {
        stop = true;
        ADD_FAILURE() << "the wall open and the multi-device open wait on each other";
        std::abort(); // the threads cannot be joined
    }
    EXPECT_TRUE(mdevSide.get());
}

} // namespace

namespace {

// An open request for a wall may carry multi-device and KVM windows: they
// lie on no wall, so the wall hands them to the multi-device manager, which
// opens them on their devices; their results join the request's, and one
// that fails makes the answer 1 like a failed wall window.
TEST_F(MDevice, AWallOpenHandsItsMultiDeviceAndKvmWindowsToTheManager)
{
    auto w = Wall(L"W", 1, 2);
    w->pro = {ProEntry(L"P1", {0, 0}, {1, 0})};
    auto seat = std::make_shared<MDEVICE_RESOURCE>();
    seat->oid = L"KVM1";
    seat->type = RT_MDEVICE;
    seat->name = L"seat";
    Add({w, seat});
    std::shared_ptr<CWall> wall = walls->FindWall(L"W");
    ASSERT_TRUE(wall);
    wall->SetMDeviceWall(mdev.get());

    std::list<WndCreateParmInner> params;
    params.push_back(Param(L"SP1", L"OUT1")); // through processor P1
    params.push_back(Param(L"SEAT", L"KVM1", WT_KVM));
    params.push_back(Param(L"S3", L"OUT3", WT_PREVIEW)); // a type no wall shows
    std::list<WndOpResultTreePtr> results;
    EXPECT_EQ(wall->OpenWnd(user, params, WndSelection{}, results), Code(1));
    std::map<uint32_t, uint64_t> statusByIndex;
    std::set<uint32_t> opened;
    for (const auto &r : results) {
        statusByIndex[r->index] = r->status;
        if (r->status == Code(0))
            opened.insert(r->handle);
    }
    EXPECT_EQ(statusByIndex, (std::map<uint32_t, uint64_t>{{0, Code(0)}, {1, Code(0)}, {2, Code(0x3004)}}));
    EXPECT_EQ(CallCount(L"CreateProcessorWnd key=P1"), 1u) << "the multi-device window opened on its processor";
    auto listed = Listed();
    EXPECT_EQ(std::set<uint32_t>(listed.begin(), listed.end()), opened);
    EXPECT_EQ(opened.size(), 2u);
    {
        std::shared_lock l(wall->WndMgr().Lock());
        EXPECT_EQ(wall->WndMgr().Count(), 0u) << "nothing of them lies on the wall";
    }

    // Only multi-device windows, one of them finding no road: its result
    // says why and the answer is 1.
    roads.refused = {L"S9"};
    std::list<WndCreateParmInner> more;
    more.push_back(Param(L"S9", L"OUT4"));
    std::list<WndOpResultTreePtr> failed;
    EXPECT_EQ(wall->OpenWnd(user, more, WndSelection{}, failed), Code(1));
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed.front()->status, Code(0x1009));
    EXPECT_EQ(Listed().size(), 2u);
}

// A close naming nothing but mirror ids takes the windows of those mirrors
// only (the master bit left out), on their processors too.
TEST_F(MDevice, AMirrorIdCloseTakesOnlyThatMirrorsWindows)
{
    uint32_t mirrored = 0;
    uint32_t other = 0;
    ASSERT_EQ(OpenOne(L"SP1", L"OUT1", &mirrored), Code(0));
    ASSERT_EQ(OpenOne(L"S2", L"OUT2", &other), Code(0));
    {
        std::unique_lock l(mdev->WndMgr().Lock());
        mdev->WndMgr().FindWnd(mirrored)->mirrorId = 5u | static_cast<uint32_t>(MASTER_MIRROR_ID);
    }
    driver->Clear();
    MDeviceCloseRequest request;
    request.mirrorIds = std::set<uint32_t>{5};
    std::list<WndOpResultTreePtr> results;
    EXPECT_EQ(mdev->CloseWnd(user, request, results), Code(0));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front()->handle, mirrored);
    EXPECT_EQ(CallCount(L"CloseProcessorWnd key=P1"), 1u);
    EXPECT_EQ(Listed(), std::vector<uint32_t>{other});
}

TEST_F(MDevice, AUserWithoutRightsClosesOnlyWindowsWithoutARoad)
{
    uint32_t handle = 0;
    ASSERT_EQ(OpenOne(L"S1", L"OUT1", &handle), Code(0));
    INNER_ONLINE_USER_RESOURCE none{7};
    none.mdeviceoption = 2;
    MDeviceCloseRequest request;
    request.what.ids = {handle};
    std::list<WndOpResultTreePtr> results;
    mdev->CloseWnd(none, request, results); // nothing taken: the result says why
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front()->status, Code(0x3001));
    EXPECT_EQ(Listed(), std::vector<uint32_t>{handle});

    INNER_ONLINE_USER_RESOURCE some{8};
    some.mdeviceoption = 1;
    some.mdeviceRights = {L"OUT1"};
    results.clear();
    EXPECT_EQ(mdev->CloseWnd(some, request, results), Code(0));
    EXPECT_TRUE(Listed().empty());
}

// Sound of a multi-device (an audio multi-device as source) opens only on a
// road that carries sound: a signal source with audio attached or an AUDIO
// output.
TEST_F(MDevice, SoundOfAMultiDeviceNeedsARoadThatCarriesSound)
{
    auto device = [](const std::wstring &id, int32_t output) {
        auto d = std::make_shared<MDEVICE_RESOURCE>();
        d->oid = id;
        d->type = RT_MDEVICE;
        d->name = id;
        d->output = output;
        return d;
    };
    auto signal = [](const std::wstring &id, bool audio) {
        auto s = std::make_shared<SIGNAL_RESOURCE>();
        s->oid = id;
        s->type = RT_SIGNAL;
        s->name = id;
        s->AttachAudo = audio;
        return s;
    };
    Add({device(L"AUD1", 19), device(L"MD1", 0), signal(L"SIGA", true), signal(L"SIGV", false)});
    struct Case {
        const char *what;
        std::wstring source;
        std::wstring second; // a further source on the road ("": none)
        uint64_t status;
    };
    const std::vector<Case> cases = {
        {"audio device, no sound on the road", L"AUD1", L"", Code(0x3007)},
        {"audio device, a video signal beside it", L"AUD1", L"SIGV", Code(0x3007)},
        {"audio device, a signal with sound beside it", L"AUD1", L"SIGA", Code(0)},
        {"a device without sound", L"MD1", L"", Code(0)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::list<WndCreateParmInner> params;
        params.push_back(Param(c.source, L"OUT1"));
        params.front().spathroad.front().src.type = RT_MDEVICE;
        if (!c.second.empty()) {
            WND_SPATH_NODE n = params.front().spathroad.front();
            n.src.oid = c.second;
            n.src.type = RT_SIGNAL;
            params.front().spathroad.push_back(n);
        }
        auto results = Open(std::move(params), user);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results.front()->status, c.status);
        EXPECT_EQ(Listed().size(), c.status == Code(0) ? 1u : 0u);
        std::list<WndOpResultTreePtr> closed;
        Close({}, closed, true);
    }
}

// A KVM seat recalled from a saved mode onto a processor's KVM output takes
// the seat back from every window it feeds; an open that is not from a mode
// leaves them.
TEST_F(MDevice, AKvmSeatFromASavedModeClosesTheWindowsThatSeatFeeds)
{
    roads.mdeviceSources = {L"SEAT"};
    roads.outputKinds = {{L"OUT1", 35}, {L"OUT2", 38}, {L"OUT3", 35}, {L"OUT4", 35}};
    auto seatParam = [&](const std::wstring &output, uint32_t port, bool fromMode) {
        WndCreateParmInner p = Param(L"SEAT", output);
        p.spathroad.front().src.type = RT_MDEVICE;
        p.spathroad.front().src.channel = port;
        p.flagByte = fromMode ? 1 : 0;
        return p;
    };
    auto openOne = [&](WndCreateParmInner p) {
        std::list<WndCreateParmInner> params;
        params.push_back(std::move(p));
        auto results = Open(std::move(params), user);
        // The opening's result comes after those of the windows it closed.
        EXPECT_FALSE(results.empty());
        return results.empty() ? 0u : results.back()->handle;
    };
    const uint32_t a = openOne(seatParam(L"OUT1", 2, false));
    const uint32_t b = openOne(seatParam(L"OUT2", 2, false));
    const uint32_t other = openOne(seatParam(L"OUT3", 3, false)); // another port of the seat
    EXPECT_EQ(Listed().size(), 3u);

    MessageCapture capture;
    const uint32_t c = openOne(seatParam(L"OUT4", 2, true));
    auto listed = Listed();
    std::sort(listed.begin(), listed.end());
    std::vector<uint32_t> expected{other, c};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
    std::set<uint32_t> closed;
    for (const auto &m : OfType<MSG_CLOSE_WND>(capture.Take()))
        closed.insert(m->handle);
    EXPECT_EQ(closed, (std::set<uint32_t>{a, b}));
}

// A mode's windows are recalled from a saved mode: a KVM seat window of a
// mode applied on a wall takes its seat back from the windows it feeds.
TEST_F(MDevice, AKvmSeatOfAnAppliedModeClosesTheWindowsThatSeatFeeds)
{
    roads.mdeviceSources = {L"SEAT"};
    roads.outputKinds = {{L"OUT1", 35}, {L"OUT4", 35}};
    auto w = Wall(L"W", 1, 2);
    w->pro = {ProEntry(L"P1", {0, 0}, {1, 0})};
    Add({w});
    std::shared_ptr<CWall> wall = walls->FindWall(L"W");
    ASSERT_TRUE(wall);
    wall->SetMDeviceWall(mdev.get());
    std::list<WndCreateParmInner> first;
    first.push_back(Param(L"SEAT", L"OUT1"));
    first.front().spathroad.front().src.type = RT_MDEVICE;
    first.front().spathroad.front().src.channel = 2;
    auto results = Open(std::move(first), user);
    ASSERT_EQ(results.size(), 1u);
    const uint32_t fed = results.front()->handle;

    MODE_RESOURCE mode;
    mode.oid = L"RT_MODE.seat";
    mode.wallid = L"W";
    MODE_WINDOW seat;
    seat.type = WT_MDEVICE;
    seat.rect = {0, 0, 640, 480};
    WND_SPATH_NODE n;
    n.src.oid = L"SEAT";
    n.src.type = RT_MDEVICE;
    n.src.channel = 2;
    n.dest.oid = L"OUT4";
    n.dest.type = RT_MDEVICE;
    n.dest.channel = 1;
    seat.spathroad.push_back(n);
    mode.windows.window.push_back(seat);
    MessageCapture capture;
    MODE_WND_OPRESULT<WndOpResultTreePtr> result;
    EXPECT_EQ(wall->ApplyMode(user, mode, L"", L"", mode.windows, result, false), Code(0));
    ASSERT_FALSE(result.open.empty());
    const uint32_t recalled = result.open.back()->handle;
    EXPECT_EQ(Listed(), std::vector<uint32_t>{recalled});
    std::set<uint32_t> closed;
    for (const auto &m : OfType<MSG_CLOSE_WND>(capture.Take()))
        closed.insert(m->handle);
    EXPECT_EQ(closed, std::set<uint32_t>{fed});
}

// A KVM seat recalled from a mode onto an output whose holder outranks the
// user is refused, and the windows the seat feeds stay as they were: listed,
// their roads held, nothing closed.
TEST_F(MDevice, ARefusedKvmSeatFromASavedModeLeavesTheWindowsThatSeatFeeds)
{
    roads.mdeviceSources = {L"SEAT"};
    roads.outputKinds = {{L"OUT1", 35}, {L"OUT4", 35}};
    auto seatParam = [&](const std::wstring &output, bool fromMode) {
        WndCreateParmInner p = Param(L"SEAT", output);
        p.spathroad.front().src.type = RT_MDEVICE;
        p.spathroad.front().src.channel = 2;
        p.flagByte = fromMode ? 1 : 0;
        return p;
    };
    std::list<WndCreateParmInner> first;
    first.push_back(seatParam(L"OUT1", false));
    auto results = Open(std::move(first), user);
    ASSERT_EQ(results.size(), 1u);
    const uint32_t fed = results.front()->handle;
    INNER_ONLINE_USER_RESOURCE high{2};
    high.priority = 9;
    const uint32_t held = OpenAs(high, L"S1", L"OUT4");
    const int holding = roads.captured - roads.released;
    ASSERT_EQ(holding, 2);

    MessageCapture capture;
    std::list<WndCreateParmInner> recalled;
    recalled.push_back(seatParam(L"OUT4", true));
    TVKRESULT overall = 0;
    results = Open(std::move(recalled), user, &overall);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front()->status, Code(0x3002));
    auto listed = Listed();
    std::sort(listed.begin(), listed.end());
    std::vector<uint32_t> expected{fed, held};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(roads.captured - roads.released, holding);
    EXPECT_TRUE(OfType<MSG_CLOSE_WND>(capture.Take()).empty());
}

// An M-AUDIO output mixes several windows: an open keeps the windows on it;
// a replace takes their place (the replaced window's id goes on).
TEST_F(MDevice, AnMAudioOutputHasNoHolderButAReplaceTakesIt)
{
    roads.outputKinds = {{L"MIX", 37}};
    uint32_t a = 0;
    uint32_t b = 0;
    ASSERT_EQ(OpenOne(L"S1", L"MIX", &a), Code(0));
    ASSERT_EQ(OpenOne(L"S2", L"MIX", &b), Code(0));
    EXPECT_EQ(Listed().size(), 2u);

    std::list<INNER_REPLACED_WND_PARAM> request(1);
    request.front().handle = static_cast<int32_t>(a);
    request.front().type = WT_MDEVICE;
    request.front().spathroad = Param(L"S3", L"MIX").spathroad;
    std::list<WndOpResultTreePtr> results;
    EXPECT_EQ(mdev->ReplaceWnd(user, request, results), Code(0));
    EXPECT_EQ(Listed(), std::vector<uint32_t>{a});
}

// A member of a group that finds no road takes back the members opened
// before it: they answer 0x3007, the window they displaced keeps its place
// and its road, and nothing reaches the devices or the clients.
TEST_F(MDevice, AGroupMemberWithoutARoadTakesBackItsGroup)
{
    INNER_ONLINE_USER_RESOURCE low{2};
    low.priority = 1;
    const uint32_t held = OpenAs(low, L"SP9", L"OUT1");
    roads.refused = {L"SP2"};
    const int capturedBefore = roads.captured;
    const int releasedBefore = roads.released;
    driver->Clear();
    MessageCapture capture;
    std::list<WndCreateParmInner> params;
    params.push_back(Param(L"SP1", L"OUT1", WT_MDEVICE, L"G"));
    params.push_back(Param(L"SP2", L"OUT2", WT_MDEVICE, L"G"));
    params.push_back(Param(L"SP3", L"OUT3"));
    uint32_t index = 0;
    for (auto &p : params)
        p.index = index++;
    TVKRESULT overall = 0;
    auto results = Open(std::move(params), user, &overall);
    EXPECT_EQ(overall, Code(1));
    std::map<uint32_t, uint64_t> byIndex;
    for (const auto &r : results)
        byIndex[r->index] = r->status;
    EXPECT_EQ(byIndex[0], Code(0x3007)); // taken back
    EXPECT_EQ(byIndex[1], Code(0x1009)); // no road
    EXPECT_EQ(byIndex[2], Code(0));      // not of the group
    auto listed = Listed();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_TRUE(std::count(listed.begin(), listed.end(), held));
    // SP1's road and SP3's captured, SP1's given back, the holder's given
    // back and captured again.
    EXPECT_EQ(roads.captured - capturedBefore, 3);
    EXPECT_EQ(roads.released - releasedBefore, 2);
    auto messages = capture.Take();
    EXPECT_EQ(OfType<MSG_OPEN_WND>(messages).size(), 1u); // SP3 only
    EXPECT_TRUE(OfType<MSG_CLOSE_WND>(messages).empty());
    EXPECT_EQ(CallCount(L"CreateProcessorWnd"), 1u);
    EXPECT_EQ(CallCount(L"CloseProcessorWnd"), 0u);
}

// The devices on the roads of a request switch through their controllers
// before the windows open; the pass waits once, for the slowest; closing
// gives the switches back.
class MDeviceControllers : public MDevice {
public:
    void SetUp() override
    {
        MDevice::SetUp();
        plugin = folder.AddPlugin("devctl_model");
        CDeviceControllerMgr::Hooks hooks;
        hooks.pluginDir = folder.path() / "DevCtrlPlugins";
        hooks.lookup = [](int, const std::wstring &) -> TVK_RESOURCE_PTR { return nullptr; };
        hooks.alivePauseMs = 10;
        hooks.aliveWaitMs = 10;
        controllers = std::make_unique<CDeviceControllerMgr>(hooks);
        ASSERT_EQ(controllers->Start(), devctl::kOk);
        TVK_RESOURCE_LIST devices;
        for (auto [id, type] : {std::pair{L"D1", RT_MDEVICE}, {L"D2", RT_MDEVICE}, {L"M1", RT_MATRIX}}) {
            auto d = std::make_shared<MATRIX_RESOURCE>();
            d->oid = id;
            d->type = type;
            d->name = id;
            d->model = L"TestMatrix";
            devices.push_back(d);
        }
        controllers->OnDevicesChanged(devices);
        mdev->Stop();
        mdev = std::make_unique<CMDeviceWall>(res.get(), walls.get(), controllers.get());
        mdev->Init();
        mdev->SetSwitchWait([this](uint32_t ms) { waits.push_back(ms); });
        devtest::PluginProbe(plugin).Reset();
    }
    void TearDown() override
    {
        MDevice::TearDown();
        controllers->Stop();
    }
    static WND_SPATH_ROUTE Via(const std::wstring &id, int32_t type, uint32_t in, uint32_t out)
    {
        WND_SPATH_ROUTE r;
        r.oid = id;
        r.type = type;
        r.inport = in;
        r.outport = out;
        return r;
    }
    std::vector<std::wstring> Log(const std::wstring &prefix) { return devtest::PluginProbe(plugin).Lines(prefix); }

    devtest::TempFolder folder;
    std::filesystem::path plugin;
    std::unique_ptr<CDeviceControllerMgr> controllers;
    std::vector<uint32_t> waits;
};

TEST_F(MDeviceControllers, RoadDevicesSwitchBeforeTheOpeningAndAreGivenBackOnClose)
{
    // D1 switches two inputs (the test controller reports 100 ms per
    // input: 200 ms), D2 one (100 ms); M1 is a matrix.
    roads.via[L"SA"] = {Via(L"D1", RT_MDEVICE, 1, 2), Via(L"D1", RT_MDEVICE, 3, 4)};
    roads.via[L"SB"] = {Via(L"D2", RT_MDEVICE, 1, 1), Via(L"M1", RT_MATRIX, 5, 6)};
    std::list<WndCreateParmInner> params;
    params.push_back(Param(L"SA", L"OUT1"));
    params.push_back(Param(L"SB", L"OUT2"));
    TVKRESULT overall = 0;
    auto results = Open(std::move(params), user, &overall);
    EXPECT_EQ(overall, Code(0));
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(waits, std::vector<uint32_t>{200}); // once, for the slowest

    auto switches = Log(L"Switch:");
    ASSERT_EQ(switches.size(), 3u);
    EXPECT_NE(switches[0].find(L"Switch:D1:"), std::wstring::npos);
    EXPECT_NE(switches[0].find(L":1=2;3=4;"), std::wstring::npos);
    EXPECT_NE(switches[1].find(L"Switch:D2:"), std::wstring::npos);
    EXPECT_NE(switches[2].find(L"Switch:M1:"), std::wstring::npos); // the matrix after the waits
    EXPECT_NE(switches[2].find(L":5=6;"), std::wstring::npos);
    // The matrix's switch is on the window's result, after the device's.
    const auto &second = *results.back();
    std::vector<std::wstring> actions;
    for (const auto &t : second.statustree)
        actions.push_back(t.action + L":" + t.oid + L":" + std::to_wstring(t.type));
    ASSERT_GE(actions.size(), 2u);
    EXPECT_EQ(actions[0], L"SwitchDevice:D2:" + std::to_wstring(RT_MDEVICE));
    EXPECT_EQ(actions[1], L"SwitchMatrix:M1:" + std::to_wstring(RT_MATRIX));

    std::list<WndOpResultTreePtr> closed;
    EXPECT_EQ(Close({}, closed), Code(0));
    std::set<std::wstring> released;
    for (const auto &line : Log(L"Control:"))
        released.insert(line.substr(0, line.find(L':', 8)));
    EXPECT_EQ(released, (std::set<std::wstring>{L"Control:D1", L"Control:D2", L"Control:M1"}));
}

// A multi-device window's close records every release: one the matrix has
// no command for closes the window all the same, one the device refused
// fails the close (the window has left its processor and the list).
TEST_F(MDeviceControllers, AClosesReleasesAreItsResultEntries)
{
    struct Case {
        const char *what;
        uint32_t input; // the test controller: 98 has no release, 96 is refused
        uint64_t closed;
        uint64_t released;
    };
    const Case cases[] = {
        {"released", 5, Code(0), devctl::kOk},
        {"no release command", 98, Code(0), devctl::kNoReleaseCommand},
        {"refused", 96, Code(1), devctl::MakeResult(0x1006)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        roads.via[L"SB"] = {Via(L"M1", RT_MATRIX, c.input, 6)};
        ASSERT_EQ(OpenOne(L"SB", L"OUT2"), Code(0));
        std::list<WndOpResultTreePtr> closed;
        EXPECT_EQ(Close({}, closed), c.closed);
        ASSERT_EQ(closed.size(), 1u);
        EXPECT_EQ(closed.front()->status, c.closed);
        std::vector<uint64_t> releases;
        for (const auto &t : closed.front()->statustree)
            if (t.action == L"ReleaseDevice" && t.oid == L"M1")
                releases.push_back(t.status);
        EXPECT_EQ(releases, std::vector<uint64_t>{c.released});
        EXPECT_TRUE(Listed().empty());
    }
}

// The controllers of a road (a controlled device and a matrix) get the
// window's source with the switch and again when it is given back, so a
// device that plays a stream (a decoder matrix) knows what to play and what
// to stop; a switch from outside a window (COMMAND_SWITCH_MATRIX) has none.
TEST_F(MDeviceControllers, TheWindowsSourceGoesWithTheSwitchAndItsRelease)
{
    roads.via[L"SB"] = {Via(L"D2", RT_MDEVICE, 1, 1), Via(L"M1", RT_MATRIX, 5, 6)};
    uint32_t handle = 0;
    ASSERT_EQ(OpenOne(L"SB", L"OUT2", &handle), Code(0));
    const std::wstring source = L":" + std::to_wstring(RT_SIGNAL) + L":SB";
    EXPECT_EQ(Log(L"SwitchSource:"), (std::vector<std::wstring>{L"SwitchSource:D2" + source,
                                                                 L"SwitchSource:M1" + source}));
    std::list<WndOpResultTreePtr> closed;
    WndSelection what;
    what.ids = {handle};
    EXPECT_EQ(Close(what, closed), Code(0));
    auto released = Log(L"ReleaseSource:");
    std::sort(released.begin(), released.end());
    EXPECT_EQ(released, (std::vector<std::wstring>{L"ReleaseSource:D2" + source, L"ReleaseSource:M1" + source}));

    devtest::PluginProbe(plugin).Reset();
    std::list<OpStatTree> records;
    controllers->SwitchMatrix({{L"M1", {{5, {6}}}}}, records, nullptr);
    EXPECT_EQ(Log(L"SwitchSource:"), std::vector<std::wstring>{L"SwitchSource:M1:null"});
}

// A device of the road whose controller did not switch fails its window,
// whose result shows each device's answer; the opening is undone and the
// devices that did switch are given back. A device no plug-in serves is
// not switched either: its kNoController is on the result and fails the
// window too.
TEST_F(MDeviceControllers, ARoadDeviceThatDidNotSwitchFailsItsWindow)
{
    auto unserved = std::make_shared<MATRIX_RESOURCE>();
    unserved->oid = L"D8";
    unserved->type = RT_MDEVICE;
    unserved->name = L"D8";
    unserved->model = L"NoSuchModel";
    controllers->OnDevicesChanged({unserved});
    struct Case {
        const char *what;
        std::list<WND_SPATH_ROUTE> road;
        uint64_t status;
        std::map<std::wstring, uint64_t> switched;
    };
    // The test controller refuses input 99.
    const Case cases[] = {
        {"refused",
         {Via(L"D1", RT_MDEVICE, 1, 2), Via(L"D2", RT_MDEVICE, 99, 4)},
         devctl::MakeResult(0x1012),
         {{L"D1", devctl::kOk}, {L"D2", devctl::MakeResult(0x1012)}}},
        {"served by no plug-in",
         {Via(L"D1", RT_MDEVICE, 1, 2), Via(L"D8", RT_MDEVICE, 5, 6)},
         devctl::kNoController,
         {{L"D1", devctl::kOk}, {L"D8", devctl::kNoController}}},
        // The test controller takes input 97 into its batch and loses it
        // when the batch ends.
        {"lost when its batch ended",
         {Via(L"D1", RT_MDEVICE, 1, 2), Via(L"D2", RT_MDEVICE, 97, 4)},
         devctl::MakeResult(0x1010),
         {{L"D1", devctl::kOk}, {L"D2", devctl::MakeResult(0x1010)}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        devtest::PluginProbe(plugin).Reset();
        roads.via[L"SA"] = c.road;
        std::list<WndCreateParmInner> params;
        params.push_back(Param(L"SA", L"OUT1"));
        TVKRESULT overall = 0;
        auto results = Open(std::move(params), user, &overall);
        EXPECT_TRUE(ResultFailed(overall));
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results.front()->status, c.status);
        std::map<std::wstring, uint64_t> switched, released;
        for (const auto &t : results.front()->statustree)
            if (t.action == L"SwitchDevice")
                switched[t.oid] = t.status;
            else if (t.action == L"ReleaseDevice")
                released[t.oid] = t.status;
        EXPECT_EQ(switched, c.switched);
        EXPECT_TRUE(Listed().empty());
        EXPECT_EQ(Log(L"Control:D1:").size(), 1u);
        // The undoing's releases are on the window's result too.
        EXPECT_EQ(released.at(L"D1"), devctl::kOk);
    }

    // Without them the same road opens.
    roads.via[L"SA"] = {Via(L"D1", RT_MDEVICE, 1, 2)};
    EXPECT_EQ(OpenOne(L"SA", L"OUT1"), Code(0));
}

TEST(MDeviceRoad, TheSourceIsTheRoadsFirstSignalEnd)
{
    EXPECT_FALSE(CollectRoadDevices({}).source.has_value());
    WND_SPATH_NODE first, second;
    first.src.oid = L"GB28181.RT_SIGNAL.A.B";
    first.src.type = RT_SIGNAL;
    second.src.oid = L"D9";
    second.src.type = RT_MDEVICE;
    const auto devices = CollectRoadDevices({first, second});
    ASSERT_NE(devices.Source(), nullptr);
    EXPECT_EQ(devices.Source()->sourceType, RT_SIGNAL);
    EXPECT_EQ(devices.Source()->sourceId, L"GB28181.RT_SIGNAL.A.B");
}

// A processor passed on the way works as a matrix: it connects the input to
// the output while the window is open; the processor that shows the window
// is not switched.
TEST_F(MDeviceControllers, AProcessorOnTheWaySwitchesAsAMatrix)
{
    CProcessorMgr::GetInstance().AddProcessor(L"P2", L"FAKE MODEL", L"FAKE MODEL://127.0.0.1:9/SysId=2");
    roads.via[L"SQ"] = {Via(L"P1", RT_PROCESSOR, 7, 8), Via(L"P2", RT_PROCESSOR, 1, 1)};
    uint32_t handle = 0;
    ASSERT_EQ(OpenOne(L"SQ", L"OUT1", &handle), Code(0));
    EXPECT_EQ(CallCount(L"DllSwitchChannel"), 1u);
    EXPECT_NE(driver->Find(L"DllSwitchChannel").find(L"P1"), std::wstring::npos);
    EXPECT_EQ(CallCount(L"CreateProcessorWnd key=P2"), 1u);
    std::list<WndOpResultTreePtr> results;
    WndSelection what;
    what.ids = {handle};
    EXPECT_EQ(Close(what, results), Code(0));
    EXPECT_EQ(CallCount(L"DllReleaseChannel"), 1u);
    EXPECT_NE(driver->Find(L"DllReleaseChannel").find(L"P1"), std::wstring::npos);
}

// A replace closes the window it names before its new road switches and
// opens, under the same id: the matrix output and the processor passed on
// the way are released for the old road before they are switched for the
// new one (so the old window's release cannot undo the new switch), and the
// clients hear the close and then the opening of that id. A user the window
// outranks is refused (0x3002), and a new road the finder refuses leaves the
// window as it was: nothing reaches the devices.
TEST_F(MDeviceControllers, AReplaceClosesTheOldWindowBeforeTheNewRoadSwitchesAndKeepsItsId)
{
    CProcessorMgr::GetInstance().AddProcessor(L"P2", L"FAKE MODEL", L"FAKE MODEL://127.0.0.1:9/SysId=2");
    roads.via[L"SQ"] = {Via(L"P1", RT_PROCESSOR, 7, 8), Via(L"M1", RT_MATRIX, 5, 6), Via(L"P2", RT_PROCESSOR, 1, 1)};
    roads.via[L"SR"] = {Via(L"P1", RT_PROCESSOR, 9, 8), Via(L"M1", RT_MATRIX, 3, 6), Via(L"P2", RT_PROCESSOR, 1, 1)};
    uint32_t handle = 0;
    ASSERT_EQ(OpenOne(L"SQ", L"OUT1", &handle), Code(0));
    const auto replace = [&](const INNER_ONLINE_USER_RESOURCE &who, std::list<WndOpResultTreePtr> &results) {
        std::list<INNER_REPLACED_WND_PARAM> request(1);
        request.front().handle = static_cast<int32_t>(handle);
        request.front().type = WT_MDEVICE;
        request.front().spathroad = Param(L"SR", L"OUT1").spathroad;
        return mdev->ReplaceWnd(who, request, results);
    };
    // What reached the processors and the matrix's controller, in order.
    const auto sent = [&] {
        std::vector<std::wstring> out;
        for (const auto &call : driver->Calls())
            for (const wchar_t *kind :
                 {L"DllReleaseChannel", L"DllSwitchChannel", L"CloseProcessorWnd", L"CreateProcessorWnd"})
                if (call.rfind(kind, 0) == 0)
                    out.push_back(call.substr(0, call.find(L' ', call.find(L"key="))));
        return out;
    };
    const auto matrix = [&] {
        std::vector<std::wstring> out;
        for (const auto &line : Log(L""))
            if (line.rfind(L"Control:M1", 0) == 0 || line.rfind(L"Switch:M1", 0) == 0)
                out.push_back(line.substr(0, line.find(L':')));
        return out;
    };

    INNER_ONLINE_USER_RESOURCE low{2};
    low.name = L"low";
    low.priority = 1;
    struct Refusal {
        const char *what;
        const INNER_ONLINE_USER_RESOURCE &who;
        bool noRoad;
        uint64_t status;
    };
    for (const Refusal &c :
         {Refusal{"outranked", low, false, Code(0x3002)}, Refusal{"no new road", user, true, Code(0x1009)}}) {
        SCOPED_TRACE(c.what);
        if (c.noRoad)
            roads.refused.insert(L"SR");
        driver->Clear();
        devtest::PluginProbe(plugin).Reset();
        const int held = roads.captured - roads.released;
        std::list<WndOpResultTreePtr> refused;
        EXPECT_EQ(replace(c.who, refused), Code(1));
        roads.refused.clear();
        ASSERT_EQ(refused.size(), 1u);
        EXPECT_EQ(refused.front()->status, c.status);
        EXPECT_EQ(Listed(), std::vector<uint32_t>{handle});
        EXPECT_EQ(roads.captured - roads.released, held) << "the old road is held again";
        EXPECT_TRUE(sent().empty());
        EXPECT_TRUE(matrix().empty());
    }

    MessageCapture capture;
    std::list<WndOpResultTreePtr> results;
    EXPECT_EQ(replace(user, results), Code(0));
    EXPECT_EQ(sent(), (std::vector<std::wstring>{L"DllReleaseChannel key=P1", L"CloseProcessorWnd key=P2",
                                                 L"DllSwitchChannel key=P1", L"CreateProcessorWnd key=P2"}));
    EXPECT_EQ(matrix(), (std::vector<std::wstring>{L"Control", L"Switch"}));
    std::list<TVK_WINDOW> listed;
    mdev->EnumWnd(nullptr, 2, listed, true);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed.front().handle, handle);
    ASSERT_FALSE(listed.front().spathroad.empty());
    EXPECT_EQ(listed.front().spathroad.front().src.oid, L"SR");
    const auto messages = capture.Take();
    const auto closes = OfType<MSG_CLOSE_WND>(messages);
    const auto opens = OfType<MSG_OPEN_WND>(messages);
    ASSERT_EQ(closes.size(), 1u);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(closes[0]->handle, handle);
    ASSERT_TRUE(opens[0]->window);
    EXPECT_EQ(opens[0]->window->handle, handle);
    const auto at = [&](const TVKMSG *m) {
        return std::find_if(messages.begin(), messages.end(), [&](const auto &one) { return one.get() == m; });
    };
    EXPECT_LT(at(closes[0].get()), at(opens[0].get()));
}

// A Noxa3 processor on the way has the master's BILX controller, which
// switches nothing: its processor driver connects the input once, with one
// record on the window's result, and gives it back on close.
TEST_F(MDeviceControllers, ANoxa3ProcessorOnTheWayIsSwitchedOnceByItsDriver)
{
    controllers->OnDevicesChanged({Processor(L"PN", MORAVIK_NOXA3000_MODEL, 1, 1)});
    ASSERT_NE(dynamic_cast<CTavekBILXController *>(controllers->GetController(L"PN").get()), nullptr);
    CProcessorMgr::GetInstance().AddProcessor(L"PN", L"FAKE MODEL", L"FAKE MODEL://127.0.0.1:9/SysId=2");
    CProcessorMgr::GetInstance().AddProcessor(L"P2", L"FAKE MODEL", L"FAKE MODEL://127.0.0.1:9/SysId=2");
    roads.via[L"SQ"] = {Via(L"PN", RT_PROCESSOR, 7, 8), Via(L"P2", RT_PROCESSOR, 1, 1)};
    std::list<WndCreateParmInner> params;
    params.push_back(Param(L"SQ", L"OUT1"));
    const auto results = Open(std::move(params), user);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front()->status, Code(0));
    EXPECT_EQ(CallCount(L"DllSwitchChannel"), 1u);
    EXPECT_EQ(driver->Find(L"DllSwitchChannel").rfind(L"DllSwitchChannel key=PN in=7 out=8 ", 0), 0u)
        << driver->Find(L"DllSwitchChannel");
    const auto &tree = results.front()->statustree;
    EXPECT_EQ(std::count_if(tree.begin(), tree.end(), [](const OpStatTree &t) { return t.oid == L"PN"; }), 1);
    std::list<WndOpResultTreePtr> closed;
    WndSelection what;
    what.ids = {results.front()->handle};
    EXPECT_EQ(Close(what, closed), Code(0));
    EXPECT_EQ(CallCount(L"DllReleaseChannel"), 1u);
    EXPECT_NE(driver->Find(L"DllReleaseChannel").find(L"PN"), std::wstring::npos);
}

TEST_F(MDevice, ClosingByEndpointsTakesTheWindowsBetweenThemIgnoringCase)
{
    struct Case {
        const char *what;
        int32_t type;
        std::wstring first;
        std::wstring last;
        uint64_t status;
        size_t left;
    };
    const std::vector<Case> cases = {
        {"both ends", WT_MDEVICE, L"S1", L"OUT1", Code(0), 1},
        {"other letter case", WT_MDEVICE, L"s1", L"out1", Code(0), 1},
        {"another source", WT_MDEVICE, L"S2", L"OUT1", Code(0x3001), 2},
        {"another output", WT_MDEVICE, L"S1", L"OUT2", Code(0x3001), 2},
        {"another type", WT_KVM, L"S1", L"OUT1", Code(0x3001), 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(OpenOne(L"S1", L"OUT1"), Code(0));
        ASSERT_EQ(OpenOne(L"S3", L"OUT3"), Code(0));
        std::list<WndOpResultTreePtr> results;
        EXPECT_EQ(mdev->CloseWndByEndpoints(user, c.type, c.first, c.last, results), c.status);
        EXPECT_EQ(Listed().size(), c.left);
        std::list<WndOpResultTreePtr> closed;
        Close({}, closed, true);
    }
}

// A replace puts a new road into the window it names: the new window takes
// the old one's id, group, place and style.
TEST_F(MDevice, AReplaceKeepsTheWindowsPlaceAndGroup)
{
    std::list<WndCreateParmInner> params;
    params.push_back(Param(L"S1", L"OUT1", WT_MDEVICE, L"G"));
    params.front().rect = {10, 20, 300, 200};
    params.front().WallDesktopmode = 1;
    auto opened = Open(std::move(params), user);
    ASSERT_EQ(opened.size(), 1u);
    const uint32_t old = opened.front()->handle;

    std::list<INNER_REPLACED_WND_PARAM> request(3);
    auto entry = request.begin();
    entry->handle = static_cast<int32_t>(old);
    entry->spathroad = Param(L"S2", L"OUT1").spathroad; // the type comes from the window
    ++entry;
    entry->handle = 12345; // no such window, no output: no result at all
    entry->type = WT_MDEVICE;
    entry->spathroad = Param(L"S4", L"").spathroad;
    ++entry;
    entry->handle = 12346; // no such window, both ends: opened as a new one
    entry->type = WT_MDEVICE;
    entry->spathroad = Param(L"S5", L"OUT5").spathroad;
    std::list<WndOpResultTreePtr> results;
    EXPECT_EQ(mdev->ReplaceWnd(user, request, results), Code(0));
    EXPECT_EQ(results.size(), 3u); // the old window's close, two openings

    std::list<TVK_WINDOW> out;
    mdev->EnumWnd(nullptr, 2, out, true);
    ASSERT_EQ(out.size(), 2u);
    const TVK_WINDOW &replaced = out.front();
    EXPECT_EQ(replaced.handle, old);
    EXPECT_EQ(replaced.groupid, L"G");
    EXPECT_EQ(replaced.rect.left, 10);
    EXPECT_EQ(replaced.rect.width, 300u);
    EXPECT_EQ(replaced.WallDesktopmode, 1u);
    EXPECT_EQ(replaced.type, WT_MDEVICE);
    ASSERT_FALSE(replaced.spathroad.empty());
    EXPECT_EQ(replaced.spathroad.front().src.oid, L"S2");
    EXPECT_EQ(out.back().spathroad.front().src.oid, L"S5");

    std::list<INNER_REPLACED_WND_PARAM> none;
    EXPECT_EQ(mdev->ReplaceWnd(user, none, results), Code(1));
}

// The saved layout carries the windows as the set of the empty wall id; a
// processor's own temporary window stays out. Restoring opens them again,
// a group as a group.
TEST_F(MDevice, TheSavedLayoutCarriesTheWindowsAndBringsThemBack)
{
    std::list<WndCreateParmInner> params;
    params.push_back(Param(L"S1", L"OUT1", WT_MDEVICE, L"G"));
    params.push_back(Param(L"S2", L"OUT2", WT_MDEVICE, L"G"));
    params.back().WallDesktopmode = 1;
    ASSERT_EQ(Open(std::move(params), user).size(), 2u);
    auto temporary = std::make_shared<INNER_TVK_WINDOW>();
    temporary->handle = 77;
    temporary->type = WT_MDEVICE;
    temporary->unknown = true;
    mdev->WndMgr().AddWnd(temporary);

    MODE_RESOURCE saved;
    saved.type = RT_MODE;
    saved.wallid = L"W1";
    mdev->AddToSnapshot(saved);
    ASSERT_EQ(saved.slaveModes.size(), 1u);
    EXPECT_TRUE(saved.slaveModes.front().wallid.empty());
    EXPECT_EQ(saved.slaveModes.front().windows.window.size(), 2u);
    // The set survives the layout's XML form.
    pugi::xml_document doc;
    xml_write_resource_record(doc.append_child("record"), true, RT_MODE, saved);
    auto mode = std::dynamic_pointer_cast<MODE_RESOURCE>(xml_read_resource_record(doc.child("record"), true, RT_MODE));
    ASSERT_TRUE(mode);
    auto set = CMDeviceWall::TakeSnapshotSet(*mode);
    ASSERT_TRUE(set.has_value());
    EXPECT_EQ(set->window.size(), 2u);
    EXPECT_TRUE(mode->slaveModes.empty());
    EXPECT_EQ(mode->wallid, L"W1");

    std::list<WndOpResultTreePtr> closed;
    Close({}, closed, true);
    mdev->WndMgr().RemoveWnd(77);
    ASSERT_TRUE(Listed().empty());
    EXPECT_EQ(mdev->RestoreSnapshot(*set), Code(0));
    std::list<TVK_WINDOW> out;
    mdev->EnumWnd(nullptr, 2, out);
    ASSERT_EQ(out.size(), 1u); // one group, listed once
    EXPECT_EQ(out.front().groupid, L"G");
    EXPECT_TRUE(mdev->HasWndOnDevice(L"OUT2"));
    // Every field the layout keeps came back (the desktop mode too).
    std::set<std::pair<std::wstring, uint32_t>> kept;
    for (const auto &w : mdev->WndMgr().Windows())
        kept.insert({w->spathroad.front().src.oid, w->WallDesktopmode});
    EXPECT_EQ(kept, (std::set<std::pair<std::wstring, uint32_t>>{{L"S1", 0}, {L"S2", 1}}));
}

// A window whose road takes its sound from processor P1's audio output.
class MDeviceAudio : public MDevice {
public:
    uint32_t OpenWithAudio(uint32_t channel)
    {
        uint32_t handle = 0;
        EXPECT_EQ(OpenOne(L"S1", L"OUT1", &handle), Code(0));
        std::unique_lock l(mdev->WndMgr().Lock());
        WND_SPATH_ROUTE audio;
        audio.oid = L"Audio|P1";
        audio.type = RT_PROCESSOR;
        audio.outport = channel;
        audio.outportoutput = 19;
        mdev->WndMgr().FindWnd(handle)->spathroad.front().routing.push_back(audio);
        return handle;
    }
};

TEST_F(MDeviceAudio, AVolumeWriteGoesToTheAudioProcessorAndIsAnnounced)
{
    const uint32_t handle = OpenWithAudio(4);
    mdev->SetLink(handle, L"OUT1", {77, L"W"});
    driver->Clear();
    MessageCapture capture;
    std::list<std::pair<std::wstring, std::wstring>> params{{L"AudioOutVolume", L"70"}, {L"AudioOutSilence", L"1"}};
    std::list<OpStatTree> results;
    EXPECT_EQ(mdev->WndParam(handle, {}, params, results, false, false), MakeDriverResult(0));
    const std::wstring set = driver->Find(L"DllSetWndProperty key=P1");
    EXPECT_NE(set.find(L"InputChannel=4"), std::wstring::npos) << std::string(set.begin(), set.end());
    auto messages = capture.Take();
    auto volumes = OfType<MSG_AUDIO_VOLUME_CHANGED>(messages);
    ASSERT_EQ(volumes.size(), 2u); // the window, then the wall window linked to it
    EXPECT_EQ(volumes[0]->AudioOutVolume, 70u);
    {
        std::shared_lock l(mdev->WndMgr().Lock());
        EXPECT_NE(mdev->WndMgr().FindWnd(handle)->style & 0x800u, 0u); // muted
    }
    // A window without sound on its road answers 0x3001.
    uint32_t silent = 0;
    ASSERT_EQ(OpenOne(L"S2", L"OUT2", &silent), Code(0));
    EXPECT_EQ(mdev->WndParam(silent, {}, params, results, true, true), Code(0x3001));
    EXPECT_EQ(mdev->WndParam(0xE0FFFFu, {}, params, results, true, true), Code(0x3001));
}

// Window options that play a wall window's sound: wall "W" shows windows
// on P1 (an audio-capable model) and P2 (not), its audio output is port 4
// of multi-device "SPK"; wall "W2" has no audio output.
class WallWndAudio : public MDevice {
public:
    void SetUp() override
    {
        MDevice::SetUp();
        if (HasFatalFailure())
            return;
        std::ofstream(dir.path() / "SERVERCONFIG.xml")
            << "<result><config><item oid=\"SupportAudio\"><device><item><first>FAKE MODEL</first>"
               "<second>1</second></item></device></item></config></result>";
        walls->InitSysOpts();
        auto speaker = std::make_shared<MDEVICE_RESOURCE>();
        speaker->oid = L"SPK";
        speaker->type = RT_MDEVICE;
        speaker->name = L"speaker";
        SPATH_INPUT_DYNAMIC port;
        port.logicno = 4;
        port.support = {19};
        speaker->inport.push_back(port);
        auto w = Wall(L"W", 1, 2);
        w->pro = {ProEntry(L"P1", {0, 0}, {0, 0}), ProEntry(L"P2", {1, 0}, {1, 0})};
        w->WallAudio = {{L"SPK", L"Default"}};
        auto w2 = Wall(L"W2", 1, 1);
        w2->pro = {ProEntry(L"P1", {0, 0}, {0, 0})};
        Add({Processor(L"P2", L"PLAIN MODEL", 1, 2), speaker, w, w2});
        wall = walls->FindWall(L"W");
        ASSERT_TRUE(wall);
        ASSERT_EQ(wall->audioOutputs.size(), 1u);
        wall->SetMDeviceWall(mdev.get());
        StoreSignals({L"S1"});
        // The audio window's road takes the sound from P1's audio output 4.
        roads.servedPorts = {4};
        WND_SPATH_ROUTE audio = RouteHop(L"Audio|P1", RT_PROCESSOR, 1, 19, 4);
        roads.via[L"S1"] = {audio};
        driver->values = {{L"AudioOutSilence", L"1"}, {L"AudioOutVolume", L"35"}};
    }
    void TearDown() override
    {
        {
            std::lock_guard l(driver->lock);
            driver->values.clear();
        }
        MDevice::TearDown();
    }
    // Puts window `id` on the wall, its road from `source` into `processor`.
    void PutWnd(CWall &on, uint32_t id, const std::wstring &source, const std::wstring &processor)
    {
        auto w = Window(id, WT_DSP, {0, 0, 100, 100});
        w->style = 0x21;
        WND_SPATH_NODE n;
        n.src.oid = source;
        n.src.type = RT_SIGNAL;
        n.dest.oid = processor;
        n.dest.type = RT_PROCESSOR;
        n.dest.channel = 1;
        n.routing.push_back(RouteHop(processor, RT_PROCESSOR, 1, 1, 1));
        w->spathroad.push_back(n);
        std::unique_lock l(on.WndMgr().Lock());
        on.WndMgr().AddWnd(w);
    }
    TVKRESULT Set(CWall &on, uint32_t id, const std::wstring &key, const std::wstring &value,
                  std::list<::OpStatTree> *out = nullptr)
    {
        DEVICE_OPTION_VALUE option;
        option.oid = key;
        option.value = value;
        std::list<::OpStatTree> results;
        const TVKRESULT r = on.SetWndOption(user, {id}, option, results);
        if (out)
            *out = std::move(results);
        return r;
    }
    uint32_t Style(CWall &on, uint32_t id)
    {
        std::shared_lock l(on.WndMgr().Lock());
        WndPtr w = on.WndMgr().FindWnd(id);
        return w ? w->style : 0u;
    }

    std::shared_ptr<CWall> wall;
};

// "AudioPlay" "1" opens a multi-device window from the window's source to
// the wall's audio output, linked to the window; its mute and volume are
// read and announced. A second "1" opens nothing more; "AudioOutSilence"
// goes to the audio window's processor; "AudioPlay" "0" closes it.
TEST_F(WallWndAudio, AudioPlayOpensAndClosesTheLinkedAudioWindow)
{
    PutWnd(*wall, 5, L"S1", L"P1");
    // Before any audio window the mute has nothing to go to.
    EXPECT_EQ(Set(*wall, 5, L"AudioOutSilence", L"1"), Code(0));
    EXPECT_EQ(driver->Count(L"DllSetWndProperty"), 0u);
    EXPECT_EQ(Style(*wall, 5), 0x21u);
    MessageCapture capture;
    std::list<::OpStatTree> results;
    EXPECT_EQ(Set(*wall, 5, L"audioplay", L"1", &results), Code(0));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front().status, Code(0));
    EXPECT_EQ(roads.portSearches, std::vector<uint32_t>{4}) << "searched to the output's audio port";
    std::list<TVK_WINDOW> out;
    mdev->EnumWnd(nullptr, 2, out, true);
    ASSERT_EQ(out.size(), 1u);
    const uint32_t audioWnd = out.front().handle;
    EXPECT_EQ(out.front().type, WT_MDEVICE);
    EXPECT_EQ(out.front().spathroad.front().src.oid, L"S1");
    EXPECT_EQ(out.front().spathroad.front().dest.oid, L"SPK");
    auto link = mdev->LookupWindowEntry(audioWnd);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->wndId, 5u);
    EXPECT_EQ(link->wallId, L"W");
    const std::wstring read = driver->Find(L"DllGetWndProperty key=P1");
    EXPECT_NE(read.find(L"AudioOutSilence"), std::wstring::npos) << std::string(read.begin(), read.end());
    EXPECT_EQ(driver->Count(L"SetWindowOption"), 0u) << "audio keys go to no processor as options";
    EXPECT_EQ(Style(*wall, 5), 0x21u | 0x200u | 0x800u);
    {
        auto messages = capture.Take();
        auto volumes = OfType<MSG_AUDIO_VOLUME_CHANGED>(messages);
        std::vector<std::shared_ptr<const MSG_CHANGE_WND_STYLE>> styles;
        for (const auto &s : OfType<MSG_CHANGE_WND_STYLE>(messages))
            if (s->oid == L"W")
                styles.push_back(s);
        std::vector<std::shared_ptr<const MSG_AUDIO_VOLUME_CHANGED>> wallVolumes;
        for (const auto &v : volumes)
            if (v->oid == L"W")
                wallVolumes.push_back(v);
        ASSERT_EQ(wallVolumes.size(), 1u);
        EXPECT_EQ(wallVolumes[0]->handle, 5u);
        EXPECT_EQ(wallVolumes[0]->AudioOutVolume, 35u);
        ASSERT_EQ(styles.size(), 1u);
        EXPECT_EQ(styles[0]->handle, 5u);
        EXPECT_EQ(styles[0]->style, 0x21u | 0x200u | 0x800u);
        EXPECT_EQ(styles[0]->mask, 0x21u | 0x200u | 0x800u);
    }

    EXPECT_EQ(Set(*wall, 5, L"AudioPlay", L"1"), Code(0));
    EXPECT_EQ(Listed(), std::vector<uint32_t>{audioWnd}) << "the window keeps the audio window it has";
    EXPECT_EQ(Style(*wall, 5), 0x21u | 0x200u | 0x800u);

    driver->Clear();
    EXPECT_EQ(Set(*wall, 5, L"AudioOutSilence", L"0"), Code(0));
    const std::wstring mute = driver->Find(L"DllSetWndProperty key=P1");
    EXPECT_NE(mute.find(L"AudioOutSilence=0"), std::wstring::npos) << std::string(mute.begin(), mute.end());
    EXPECT_EQ(Style(*wall, 5), 0x21u | 0x200u) << "the window's mute follows its audio window";

    driver->Clear();
    capture.Take();
    EXPECT_EQ(Set(*wall, 5, L"AudioPlay", L"0"), Code(0));
    EXPECT_TRUE(Listed().empty());
    EXPECT_FALSE(mdev->LookupWindowEntry(audioWnd));
    EXPECT_EQ(Style(*wall, 5), 0x21u);
    auto messages = capture.Take();
    std::vector<uint32_t> volumes;
    for (const auto &v : OfType<MSG_AUDIO_VOLUME_CHANGED>(messages))
        if (v->oid == L"W" && v->handle == 5u)
            volumes.push_back(v->AudioOutVolume);
    EXPECT_EQ(volumes, std::vector<uint32_t>{0});
    std::vector<std::shared_ptr<const MSG_CHANGE_WND_STYLE>> styles;
    for (const auto &s : OfType<MSG_CHANGE_WND_STYLE>(messages))
        if (s->oid == L"W")
            styles.push_back(s);
    ASSERT_EQ(styles.size(), 1u) << "one style change for the window";
    EXPECT_EQ(styles[0]->style, 0x21u);
    EXPECT_EQ(styles[0]->mask, 0x21u | 0x200u);
}

// Without a source, an audio-capable processor on the window's road or an
// audio output on the wall, the audio keys change nothing.
TEST_F(WallWndAudio, AudioKeysChangeNothingWhereNoSoundCanPlay)
{
    auto other = walls->FindWall(L"W2");
    ASSERT_TRUE(other);
    other->SetMDeviceWall(mdev.get());
    struct Case {
        const char *name;
        CWall *on;
        uint32_t id;
        const wchar_t *source;
        const wchar_t *processor;
    } cases[] = {
        {"control: plays", wall.get(), 10, L"S1", L"P1"},
        {"no source", wall.get(), 11, L"", L"P1"},
        {"no audio-capable processor", wall.get(), 12, L"S1", L"P2"},
        {"no audio output", other.get(), 13, L"S1", L"P1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PutWnd(*c.on, c.id, c.source, c.processor);
        const bool plays = c.id == 10;
        std::list<::OpStatTree> results;
        EXPECT_EQ(Set(*c.on, c.id, L"AudioPlay", L"1", &results), Code(0));
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results.front().status, Code(0));
        EXPECT_EQ(Listed().size(), plays ? 1u : 0u);
        EXPECT_EQ(Style(*c.on, c.id), plays ? 0xA21u : 0x21u);
        std::list<WndOpResultTreePtr> closed;
        Close(WndSelection{}, closed);
    }
}

// An audio window that cannot open fails the window's option; the window
// keeps no audio bit and clients hear of its style.
TEST_F(WallWndAudio, AnAudioWindowThatCannotOpenFailsTheOption)
{
    PutWnd(*wall, 5, L"S1", L"P1");
    roads.refused = {L"S1"};
    MessageCapture capture;
    std::list<::OpStatTree> results;
    EXPECT_EQ(Set(*wall, 5, L"AudioPlay", L"1", &results), Code(0x1009));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front().status, Code(0x1009));
    EXPECT_TRUE(Listed().empty());
    EXPECT_EQ(Style(*wall, 5), 0x21u);
    std::vector<std::shared_ptr<const MSG_CHANGE_WND_STYLE>> styles;
    for (const auto &s : OfType<MSG_CHANGE_WND_STYLE>(capture.Take()))
        if (s->oid == L"W")
            styles.push_back(s);
    ASSERT_EQ(styles.size(), 1u);
    EXPECT_EQ(styles[0]->style, 0x21u);
    EXPECT_EQ(styles[0]->mask, 0x221u);
}

// An audio window that refuses to close (a protected one) fails the
// option: the window keeps its audio bit and no silence is announced.
TEST_F(WallWndAudio, AnAudioWindowThatStaysKeepsTheWindowsAudioBit)
{
    PutWnd(*wall, 5, L"S1", L"P1");
    ASSERT_EQ(Set(*wall, 5, L"AudioPlay", L"1"), Code(0));
    ASSERT_EQ(Listed().size(), 1u);
    const uint32_t audioWnd = Listed().front();
    {
        std::unique_lock l(mdev->WndMgr().Lock());
        mdev->WndMgr().FindWnd(audioWnd)->style |= 0x40u;
    }
    MessageCapture capture;
    std::list<::OpStatTree> results;
    EXPECT_EQ(Set(*wall, 5, L"AudioPlay", L"0", &results), Code(0x3000));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front().status, Code(0x3000));
    EXPECT_EQ(Listed(), std::vector<uint32_t>{audioWnd});
    EXPECT_NE(Style(*wall, 5) & 0x200u, 0u);
    auto messages = capture.Take();
    EXPECT_TRUE(OfType<MSG_AUDIO_VOLUME_CHANGED>(messages).empty());
    {
        std::unique_lock l(mdev->WndMgr().Lock());
        mdev->WndMgr().FindWnd(audioWnd)->style &= ~0x40u;
    }
}

} // namespace

// ---- linked systems: a local signal without a linked form -------------------------
// Its window on the automatic preview output is given back: nothing is left
// open, and the answer says the signal cannot reach the link.
TEST_F(MDevice, ALocalSignalWithoutALinkedFormLeavesNoPreviewWindowOpen)
{
    StoreSignals({L"S1", L"S2"});
    std::wstring id = L"S1";
    TVK_RESOURCE_LIST resources;
    EXPECT_EQ(GetSignalForLink(user, id, RT_SIGNAL, resources, mdev.get()), Code(kStatusNoLinkedForm));
    EXPECT_EQ(id, L"S1");
    EXPECT_TRUE(resources.empty());
    EXPECT_EQ(roads.captured, 1) << "the preview output was taken";
    EXPECT_TRUE(Listed().empty()) << "and given back";
    EXPECT_EQ(roads.released, 1);

    // A preview open that fails is answered with the open's result.
    roads.refused.insert(L"S2");
    id = L"S2";
    EXPECT_EQ(GetSignalForLink(user, id, RT_SIGNAL, resources, mdev.get()), Code(1));
    EXPECT_TRUE(Listed().empty());
}

// A multi-device window linked to a wall window plays that window's sound
// (the wall window's style bit 0x200). However it closes (by id, displaced
// by a new window, not reopened after its processor came back), the link
// goes, and once the multi-device locks are given back the wall window
// loses the bit and clients hear of it.
TEST_F(MDevice, AClosedLinkedWindowTakesTheAudioBitOffItsWallWindowAfterwards)
{
    Add({Wall(L"W", 1, 1)});
    auto wall = walls->FindWall(L"W");
    ASSERT_TRUE(wall);
    enum class How { ById, Displaced, NotReopened, ByIdKeepingWallStyles };
    for (How how : {How::ById, How::Displaced, How::NotReopened, How::ByIdKeepingWallStyles}) {
        SCOPED_TRACE(static_cast<int>(how));
        auto wallWnd = Window(5, WT_DSP, {0, 0, 100, 100});
        wallWnd->style = 0x281;
        {
            std::unique_lock l(wall->WndMgr().Lock());
            wall->WndMgr().TakeAll();
            wall->WndMgr().AddWnd(wallWnd);
        }
        std::list<WndCreateParmInner> params;
        params.push_back(Param(how == How::NotReopened ? L"SP1" : L"S1", L"OUT1"));
        std::list<WndOpResultTreePtr> opened;
        ASSERT_EQ(mdev->CreateWnd(user, params, opened, MDeviceLink{5, L"W"}), Code(0));
        ASSERT_EQ(opened.size(), 1u);
        const uint32_t handle = opened.front()->handle;
        ASSERT_TRUE(mdev->LookupWindowEntry(handle));

        MessageCapture capture;
        std::list<WndOpResultTreePtr> results;
        if (how == How::ById || how == How::ByIdKeepingWallStyles) {
            MDeviceCloseRequest request;
            request.what.ids = {handle};
            request.wallStyles = how == How::ById;
            EXPECT_EQ(mdev->CloseWnd(user, request, results), Code(0));
        } else if (how == How::Displaced) {
            EXPECT_EQ(OpenOne(L"S2", L"OUT1"), Code(0));
        } else {
            driver->opResult = MakeDriverResult(0x2001);
            mdev->OnProcessorOnline(L"P1");
            driver->opResult = MakeDriverResult(0);
        }
        EXPECT_FALSE(mdev->LookupWindowEntry(handle)) << "the link goes with the window";
        TVK_WINDOW now;
        ASSERT_TRUE(walls->FindWnd(5, now));
        auto messages = capture.Take();
        auto styles = OfType<MSG_CHANGE_WND_STYLE>(messages);
        if (how == How::ByIdKeepingWallStyles) {
            EXPECT_EQ(now.style, 0x281u) << "a caller under a wall's lock leaves the wall's styles";
            EXPECT_TRUE(styles.empty());
        } else {
            EXPECT_EQ(now.style, 0x81u);
            ASSERT_EQ(styles.size(), 1u);
            EXPECT_EQ(styles[0]->oid, L"W");
            EXPECT_EQ(styles[0]->handle, 5u);
            EXPECT_EQ(styles[0]->style, 0x81u);
            // After the window's own close message.
            auto closeAt = std::find_if(messages.begin(), messages.end(), [&](const auto &m) {
                auto c = std::dynamic_pointer_cast<const MSG_CLOSE_WND>(m);
                return c && c->handle == handle;
            });
            auto styleAt = std::find_if(messages.begin(), messages.end(), [](const auto &m) {
                return std::dynamic_pointer_cast<const MSG_CHANGE_WND_STYLE>(m) != nullptr;
            });
            EXPECT_LT(closeAt, styleAt);
        }
        std::list<WndOpResultTreePtr> rest;
        Close(WndSelection{}, rest);
    }
}

namespace {

constexpr uint32_t kNoPort = 0xFFFFFFFFu;

WND_SPATH_ROUTE RouteEntry(const std::wstring &id, int32_t type, uint32_t inport = kNoPort, uint32_t outport = kNoPort,
                           const std::wstring &model = {})
{
    WND_SPATH_ROUTE r;
    r.oid = id;
    r.type = type;
    r.inport = inport;
    r.outport = outport;
    r.model = model;
    return r;
}

} // namespace

// A road that crosses a marking box behind a processor shows on that
// processor (not on one after the mark), in the sub-screen of the output
// that feeds the mark; the close goes to the same processor.
TEST_F(MDevice, ARoadOverAMarkingBoxOpensOnTheProcessorBeforeTheMarkInItsSubScreen)
{
    auto noxa = Processor(L"PN", MORAVIK_NOXA3_MODEL, 1, 2);
    noxa->display = {Output(0, 2, {1, 0})};
    Add({noxa});
    CProcessorMgr::GetInstance().AddProcessor(L"PN", L"FAKE MODEL", L"FAKE MODEL://127.0.0.1:9/SysId=2");
    roads.via[L"SM1"] = {RouteEntry(L"PN", RT_PROCESSOR, 1, 2), RouteEntry(L"MB", RT_MARK_BOX),
                          RouteEntry(L"P1", RT_PROCESSOR)};
    roads.via[L"SN1"] = {RouteEntry(L"PN", RT_PROCESSOR, 1, 2)};
    struct Case {
        const wchar_t *source;
        bool subScreen;
    };
    for (const Case c : {Case{L"SM1", true}, Case{L"SN1", false}}) {
        SCOPED_TRACE(c.source);
        driver->Clear();
        uint32_t handle = 0;
        ASSERT_EQ(OpenOne(c.source, L"OUT1", &handle), Code(0));
        const std::wstring create = driver->Find(L"CreateProcessorWnd key=PN");
        ASSERT_FALSE(create.empty());
        EXPECT_EQ(CallCount(L"CreateProcessorWnd key=P1"), 0u);
        EXPECT_EQ(create.find(L"row-screen=1") != std::wstring::npos, c.subScreen) << create;
        EXPECT_EQ(create.find(L"column-screen=1") != std::wstring::npos, c.subScreen) << create;
        EXPECT_EQ(create.find(L"IgnoreResponse=") != std::wstring::npos, c.subScreen) << create;
        std::list<WndOpResultTreePtr> results;
        WndSelection what;
        what.ids = {handle};
        EXPECT_EQ(Close(what, results), Code(0));
        EXPECT_EQ(CallCount(L"CloseProcessorWnd key=PN"), 1u);
        EXPECT_EQ(CallCount(L"CloseProcessorWnd key=P1"), 0u);
    }
}

// A window reopened after its processor came back gets its properties set
// there again, on top; one that the processor shows in sub-windows keeps
// what the reopening gave it.
TEST_F(MDevice, AReopenedWindowGetsItsPropertiesAgainUnlessItShowsInSubWindows)
{
    uint32_t a = 0;
    ASSERT_EQ(OpenOne(L"SP1", L"OUT1", &a), Code(0));
    int32_t aProcWnd = 0;
    uint32_t aStyle = 0;
    {
        std::unique_lock l(mdev->WndMgr().Lock());
        auto w = mdev->WndMgr().FindWnd(a);
        aProcWnd = w->deviceWndId;
        aStyle = w->style;
        // Shown in sub-windows: a DYRK3000-family processor on its road.
        auto sub = Window(0xE0FFF0u, WT_DSP, {0, 0, 100, 100});
        sub->deviceWndId = 777;
        WND_SPATH_NODE n;
        n.src.oid = L"S9";
        n.src.type = RT_SIGNAL;
        n.routing.push_back(RouteEntry(L"P1", RT_PROCESSOR, kNoPort, kNoPort, MORAVIK_NOXA700_MODEL));
        sub->spathroad.push_back(n);
        mdev->WndMgr().AddWnd(sub);
    }
    driver->Clear();
    mdev->OnProcessorOnline(L"P1");
    EXPECT_EQ(CallCount(L"CreateProcessorWnd key=P1"), 2u);
    ASSERT_EQ(CallCount(L"DllSetWndProperty key=P1"), 1u);
    const std::wstring set = driver->Find(L"DllSetWndProperty key=P1");
    const uint32_t flags = (aStyle == 0x80000000u ? 0x21u : aStyle) | 0x80u;
    EXPECT_NE(set.find(L" id=" + std::to_wstring(aProcWnd) + L" flags=" + std::to_wstring(flags) + L" "),
              std::wstring::npos)
        << set;
    EXPECT_NE(set.find(L"ingnoreWndParam"), std::wstring::npos) << set;
    auto calls = driver->Calls();
    EXPECT_LT(std::find_if(calls.begin(), calls.end(), [](auto &c) { return c.rfind(L"CreateProcessorWnd", 0) == 0; }),
              std::find_if(calls.begin(), calls.end(), [](auto &c) { return c.rfind(L"DllSetWndProperty", 0) == 0; }));
    EXPECT_EQ(Listed().size(), 2u);
}

namespace {

std::shared_ptr<SIGNAL_RESOURCE> StoredSignal(const std::wstring &id, int32_t output, bool audio = false,
                                              uint32_t soundChannels = 1, const std::wstring &url = {})
{
    auto s = std::make_shared<SIGNAL_RESOURCE>();
    s->oid = id;
    s->type = RT_SIGNAL;
    s->name = id;
    s->output = output;
    s->AttachAudo = audio;
    s->SoundChannels = soundChannels;
    if (!url.empty())
        s->extra[L"url"] = url;
    return s;
}

WND_SPATH_ROUTE WithInput(WND_SPATH_ROUTE r, int32_t output)
{
    r.inportoutput = output;
    return r;
}

// The text between "rect=" and the next blank of every creation, in order.
std::vector<std::wstring> CreateRects(FakeDriverState &driver)
{
    std::vector<std::wstring> out;
    for (const auto &c : driver.Calls())
        if (c.rfind(L"CreateProcessorWnd", 0) == 0) {
            const size_t at = c.find(L"rect=");
            out.push_back(c.substr(at + 5, c.find(L' ', at) - at - 5));
        }
    return out;
}

// Roads over a marking box: processor PN shows the window in a
// sub-screen of its output, P1 behind the mark feeds it the IP stream
// of SIP3 on its input 1. SM1 carries one picture, SM2 two, SMX a
// descriptor that cannot be written.
void MDevice::SubScreenRoads()
{
    auto noxa = Processor(L"PN", MORAVIK_NOXA3_MODEL, 1, 2);
    noxa->display = {Output(0, 2, {1, 0})};
    Add({noxa, StoredSignal(L"SIP1", 3, false, 1, L"rtsp://cam1"),
         StoredSignal(L"SIP2", 3, false, 1, L"rtsp://cam2"), StoredSignal(L"SIP3", 3, false, 1, L"rtsp://cam3"),
         StoredSignal(L"SIPX", 3, false, 1, L"rtsp://a,b")});
    CProcessorMgr::GetInstance().AddProcessor(L"PN", L"FAKE MODEL", L"FAKE MODEL://127.0.0.1:9/SysId=2");
    const auto pn = [](uint32_t in) { return WithInput(RouteEntry(L"PN", RT_PROCESSOR, in, 2), 3); };
    WND_SPATH_ROUTE p1 = WithInput(RouteEntry(L"P1", RT_PROCESSOR, 1, 1), 3);
    p1.model = L"FAKE MODEL";
    const auto road = [&](std::list<WND_SPATH_ROUTE> front, const std::wstring &feed) {
        front.splice(front.end(),
                     std::list<WND_SPATH_ROUTE>{RouteEntry(L"MB", RT_MARK_BOX), RouteEntry(feed, RT_SIGNAL), p1});
        return front;
    };
    roads.via[L"SM1"] = road({RouteEntry(L"SIP1", RT_SIGNAL), pn(1)}, L"SIP3");
    roads.via[L"SM2"] =
        road({RouteEntry(L"SIP1", RT_SIGNAL), pn(1), RouteEntry(L"SIP2", RT_SIGNAL), pn(2)}, L"SIP3");
    roads.via[L"SMX"] = road({RouteEntry(L"SIPX", RT_SIGNAL), pn(1)}, L"SIP3");
}

} // namespace

// A window on a multi-device output that shows a 4K processor-KVM seat over
// two input channels opens as two halves on the processor of its road, as
// it would on a wall: the requested id on the first half, one group listed
// once, closed together, and saved whole (bringing it back splits it again).
TEST_F(MDevice, ASeatWindowOpensAsTwoHalvesListedOnceClosedTogetherAndSavedWhole)
{
    Add({SeatSignal(L"S.seat", 41, L"1,2", L"P1")});
    roads.via[L"S.seat"] = {RouteEntry(L"P1", RT_PROCESSOR, 1, 1)};
    std::list<WndCreateParmInner> params;
    params.push_back(Param(L"S.seat", L"OUT1"));
    params.back().rect = {7, 0, 1001, 500};
    params.back().handle = 0xE0F001;
    auto results = Open(std::move(params), user);
    ASSERT_EQ(results.size(), 2u);
    for (const auto &r : results)
        EXPECT_EQ(r->status, Code(0));
    EXPECT_EQ(CreateRects(*driver), (std::vector<std::wstring>{L"8,0,510,500", L"510,0,1012,500"}));
    EXPECT_EQ(Listed(), std::vector<uint32_t>{0xE0F001u});
    uint32_t second = 0;
    {
        std::shared_lock l(mdev->WndMgr().Lock());
        ASSERT_EQ(mdev->WndMgr().Windows().size(), 2u);
        const WndPtr first = mdev->WndMgr().Windows().front();
        const WndPtr other = mdev->WndMgr().Windows().back();
        second = other->handle;
        ASSERT_TRUE(first->subWndInfo);
        EXPECT_EQ(first->subWndInfo, other->subWndInfo);
        EXPECT_EQ(first->subWndInfo->kind, 2u) << "a move of the group moves both halves";
        EXPECT_EQ(first->subWndInfo->members, (std::vector<uint32_t>{0xE0F001u, second}));
    }

    MODE_RESOURCE saved;
    mdev->AddToSnapshot(saved);
    ASSERT_EQ(saved.slaveModes.size(), 1u);
    ASSERT_EQ(saved.slaveModes.front().windows.window.size(), 1u);
    EXPECT_EQ(saved.slaveModes.front().windows.window.front().rect, (TVK_RECT{8, 0, 1004, 500}));

    std::list<WndOpResultTreePtr> closed;
    WndSelection what;
    what.ids = {0xE0F001u};
    EXPECT_EQ(Close(what, closed), Code(0));
    EXPECT_EQ(closed.size(), 2u);
    EXPECT_EQ(CallCount(L"CloseProcessorWnd key=P1"), 2u);
    EXPECT_TRUE(Listed().empty());

    driver->Clear();
    auto set = CMDeviceWall::TakeSnapshotSet(saved);
    ASSERT_TRUE(set);
    EXPECT_EQ(mdev->RestoreSnapshot(*set), Code(0));
    EXPECT_EQ(CreateRects(*driver), (std::vector<std::wstring>{L"8,0,510,500", L"510,0,1012,500"}));
    EXPECT_EQ(Listed().size(), 1u);
}

// A window whose road enters an audio input binds it on the audio device's
// processor, from the odd channel of the pair, with the signal's channel
// count; only a source that carries sound does.
TEST_F(MDevice, AWindowWithSoundBindsTheOddChannelOfItsAudioInput)
{
    CProcessorMgr::GetInstance().AddProcessor(L"A1", L"FAKE MODEL", L"FAKE MODEL://127.0.0.1:9/SysId=3");
    Add({StoredSignal(L"SA", 1, true, 2), StoredSignal(L"SV", 19, false, 1), StoredSignal(L"SQ", 1)});
    struct Case {
        const wchar_t *source;
        uint32_t channel;
        const wchar_t *expected; // the map sent, none when empty
    };
    int output = 0;
    for (const Case c : {Case{L"SA", 4, L"{AudioChannels=2,CollectChannel=3}"},
                         Case{L"SA", 3, L"{AudioChannels=2,CollectChannel=3}"},
                         Case{L"SV", 2, L"{AudioChannels=1,CollectChannel=1}"}, Case{L"SQ", 4, L""}}) {
        SCOPED_TRACE(std::wstring(c.source) + L" " + std::to_wstring(c.channel));
        roads.via[c.source] = {WithInput(RouteEntry(L"Audio|A1", RT_MDEVICE, c.channel, 1), 19)};
        driver->Clear();
        ASSERT_EQ(OpenOne(c.source, L"OUT" + std::to_wstring(++output)), Code(0));
        const std::wstring bind = driver->Find(L"BindAudioInport key=A1");
        if (*c.expected)
            EXPECT_EQ(bind, L"BindAudioInport key=A1 params=" + std::wstring(c.expected));
        else
            EXPECT_EQ(bind, L"");
    }
}

// A window shown in the sub-screen of a processor output (a road over a
// marking box): the processor showing it lays the output out by the
// pictures its input carries (one: 1 x 1, several: 2 x 2); a processor
// behind the mark binds the stream it shows; an input whose descriptor
// cannot be written refuses the window ({0x3007}), closed again.
TEST_F(MDevice, ASubScreenWindowLaysOutItsPicturesAndBindsTheStreamsBehindTheMark)
{
    SubScreenRoads();
    struct Case {
        const wchar_t *source;
        const wchar_t *grid; // "" : refused
    };
    int output = 0;
    for (const Case c : {Case{L"SM1", L"1"}, Case{L"SM2", L"2"}, Case{L"SMX", L""}}) {
        SCOPED_TRACE(c.source);
        driver->Clear();
        uint32_t handle = 0;
        const uint64_t status = OpenOne(c.source, L"OUT" + std::to_wstring(++output), &handle);
        if (!*c.grid) {
            EXPECT_EQ(status, Code(0x3007));
            EXPECT_EQ(CallCount(L"CloseProcessorWnd key=PN"), 1u) << "what opened is closed again";
            continue;
        }
        ASSERT_EQ(status, Code(0));
        const std::wstring create = driver->Find(L"CreateProcessorWnd key=PN");
        const std::wstring grid = std::wstring(c.grid);
        EXPECT_NE(create.find(L"row-screen=" + grid + L","), std::wstring::npos) << create;
        EXPECT_NE(create.find(L"column-screen=" + grid + L","), std::wstring::npos) << create;
        EXPECT_NE(create.find(L"url=rtsp://cam1"), std::wstring::npos) << create;
        EXPECT_EQ(CallCount(L"CreateProcessorWnd key=P1"), 0u);
        const std::wstring bind = driver->Find(L"BindInport key=P1");
        EXPECT_NE(bind.find(L"url=rtsp://cam3"), std::wstring::npos) << bind;
        EXPECT_NE(bind.find(L"row-screen=1,"), std::wstring::npos) << bind;
        std::list<WndOpResultTreePtr> results;
        WndSelection what;
        what.ids = {handle};
        EXPECT_EQ(Close(what, results), Code(0));
    }
}

// A sub-screen window that a new window replaces gives back, before it is
// closed on its processor, the input the processor behind the mark bound
// for it: on an M-AUDIO output (37) it closes before the openings, on
// another output after them; a window shown whole on its processor gives
// back none.
TEST_F(MDevice, AReplacedSubScreenWindowReleasesTheInputBoundBehindTheMark)
{
    SubScreenRoads();
    roads.outputKinds = {{L"OUT1", 37}, {L"OUT2", 37}};
    struct Case {
        const wchar_t *source;
        const wchar_t *released; // the call expected, none when empty
    };
    const wchar_t *bound = L"ReleaseInport key=P1 in=1 signal=3 list=[model=FAKE MODEL]";
    int output = 0;
    for (const Case c : {Case{L"SM1", bound}, Case{L"SP1", L""}, Case{L"SM1", bound}, Case{L"SP1", L""}}) {
        const std::wstring out = L"OUT" + std::to_wstring(++output);
        SCOPED_TRACE(std::wstring(c.source) + L" on " + out);
        uint32_t handle = 0;
        ASSERT_EQ(OpenOne(c.source, out, &handle), Code(0));
        driver->Clear();
        std::list<INNER_REPLACED_WND_PARAM> request(1);
        request.front().handle = static_cast<int32_t>(handle);
        request.front().type = WT_MDEVICE;
        request.front().spathroad = Param(L"S2", out).spathroad;
        std::list<WndOpResultTreePtr> results;
        ASSERT_EQ(mdev->ReplaceWnd(user, request, results), Code(0));
        if (!*c.released) {
            EXPECT_EQ(CallCount(L"ReleaseInport"), 0u);
            continue;
        }
        EXPECT_EQ(CallCount(L"ReleaseInport"), 1u);
        EXPECT_EQ(driver->Find(L"ReleaseInport"), c.released);
        const auto calls = driver->Calls();
        const auto at = [&](const std::wstring &prefix) {
            return std::find_if(calls.begin(), calls.end(),
                                [&](const std::wstring &call) { return call.rfind(prefix, 0) == 0; });
        };
        EXPECT_LT(at(L"ReleaseInport"), at(L"CloseProcessorWnd key=PN")) << "released before the close";
    }
}

// The pass looks up the linked-system records a closing window's road names
// while its processor still shows it, whether the window closes before the
// openings (replaced on an M-AUDIO output, 37) or after them; a window on no
// processor looks nothing up. A refused opening looks its road up again
// only when it was to show in a sub-screen of its processor.
TEST_F(MDevice, ThePassLooksUpTheLinkedRecordsOfAClosingOrRefusedProcessorWindow)
{
    SubScreenRoads();
    const auto link = [](const wchar_t *source) { return std::wstring(INTER_SYSTEM_PREFIX) + L"LNK_" + source; };
    for (const wchar_t *source : {L"SPL", L"SL", L"SMX"})
        roads.via[source].push_front(RouteEntry(link(source), RT_SIGNAL));
    roads.outputKinds = {{L"OUT1", 37}, {L"OUT3", 37}};
    FakeState &db = dir.State("fake_main");
    const auto lookups = [&](const std::wstring &id) {
        std::lock_guard l(db.lock);
        auto it = db.queriedById.find(id);
        return it == db.queriedById.end() ? 0 : it->second;
    };
    const auto forget = [&](const std::wstring &id) {
        std::lock_guard l(db.lock);
        db.queriedById.erase(id);
    };
    struct Case {
        const wchar_t *source;
        const wchar_t *output;
        bool replaced; // else an opening the processors refuse
        bool lookedUp;
    };
    for (const Case c : {Case{L"SPL", L"OUT1", true, true}, Case{L"SPL", L"OUT2", true, true},
                         Case{L"SL", L"OUT3", true, false}, Case{L"SL", L"OUT4", true, false},
                         Case{L"SMX", L"OUT5", false, true}, Case{L"SPL", L"OUT6", false, false}}) {
        SCOPED_TRACE(std::wstring(c.source) + L" on " + c.output);
        const std::wstring id = link(c.source);
        if (c.replaced) {
            uint32_t handle = 0;
            ASSERT_EQ(OpenOne(c.source, c.output, &handle), Code(0));
            forget(id);
            std::list<INNER_REPLACED_WND_PARAM> request(1);
            request.front().handle = static_cast<int32_t>(handle);
            request.front().type = WT_MDEVICE;
            request.front().spathroad = Param(L"S2", c.output).spathroad;
            std::list<WndOpResultTreePtr> results;
            ASSERT_EQ(mdev->ReplaceWnd(user, request, results), Code(0));
        } else {
            driver->nextResults[L"CreateProcessorWnd"] = {MakeDriverResult(0x1234)};
            forget(id);
            EXPECT_TRUE(ResultFailed(OpenOne(c.source, c.output)));
        }
        if (c.lookedUp)
            EXPECT_GT(lookups(id), 0);
        else
            EXPECT_EQ(lookups(id), 0);
    }
}

// A reopened window's options: on top, keeping the focus it had, and the
// audio-signal bit (0x400) following whether its source carries sound; the
// window keeps that bit.
TEST_F(MDevice, AReopenedWindowTakesTheAudioSignalBitOfItsSourceAndKeepsItsFocus)
{
    Add({StoredSignal(L"SPA", 1, true), StoredSignal(L"SPQ", 1)});
    struct Case {
        const wchar_t *source;
        uint32_t style;
        uint32_t sent;
        uint32_t kept;
    };
    int output = 0;
    for (const Case c : {Case{L"SPA", 0x1u, 0x481u, 0x401u}, Case{L"SPA", 0x21u, 0x4A1u, 0x421u},
                         Case{L"SPQ", 0x401u, 0x81u, 0x1u}, Case{L"SPQ", 0x80000000u, 0xA1u, 0x80000000u}}) {
        SCOPED_TRACE(std::wstring(c.source) + L" " + std::to_wstring(c.style));
        uint32_t handle = 0;
        ASSERT_EQ(OpenOne(c.source, L"OUT" + std::to_wstring(++output), &handle), Code(0));
        {
            std::unique_lock l(mdev->WndMgr().Lock());
            mdev->WndMgr().FindWnd(handle)->style = c.style;
        }
        driver->Clear();
        mdev->OnProcessorOnline(L"P1");
        const std::wstring set = driver->Find(L"DllSetWndProperty key=P1");
        EXPECT_NE(set.find(L" flags=" + std::to_wstring(c.sent) + L" "), std::wstring::npos) << set;
        EXPECT_NE(set.find(std::wstring(L"AudioSignal=") + (c.sent & 0x400u ? L"1" : L"0")), std::wstring::npos)
            << set;
        std::shared_lock l(mdev->WndMgr().Lock());
        ASSERT_TRUE(mdev->WndMgr().FindWnd(handle));
        EXPECT_EQ(mdev->WndMgr().FindWnd(handle)->style, c.kept);
        l.unlock();
        std::list<WndOpResultTreePtr> results;
        WndSelection what;
        what.ids = {handle};
        Close(what, results);
    }
}

// A reopened window's options tell the processor to leave the window shown
// or hidden ("ingnoreShowHide" "1") only when the processor answered that it
// still had the window (0x80000003); a window it made again gets its show
// state from the flag word.
TEST_F(MDevice, AReopenedWindowTheProcessorStillHadKeepsItsShowState)
{
    struct Case {
        PROC_RESULT created;
        bool keeps;
    };
    int output = 0;
    for (const Case c : {Case{MakeDriverResult(0), false}, Case{MakeDriverResult(0x80000003u), true}}) {
        SCOPED_TRACE(c.keeps ? "still had it" : "made it again");
        uint32_t handle = 0;
        ASSERT_EQ(OpenOne(L"SPA", L"OUT" + std::to_wstring(++output), &handle), Code(0));
        driver->Clear();
        driver->nextResults[L"CreateProcessorWnd"] = {c.created};
        mdev->OnProcessorOnline(L"P1");
        const std::wstring set = driver->Find(L"DllSetWndProperty key=P1");
        ASSERT_FALSE(set.empty());
        EXPECT_EQ(set.find(L"ingnoreShowHide=1") != std::wstring::npos, c.keeps) << set;
        EXPECT_NE(set.find(L"ingnoreWndParam=1"), std::wstring::npos) << set;
        std::list<WndOpResultTreePtr> results;
        WndSelection what;
        what.ids = {handle};
        Close(what, results);
        EXPECT_EQ(Listed(), std::vector<uint32_t>{});
    }
}

// A window opened together with a wall window is created on its processor
// with the wall window's id ("videoWinID"), and so is it when it reopens
// after the processor came back; after everything the processor still
// showed was closed.
TEST_F(MDevice, AReopenedLinkedWindowIsTiedToItsWallWindowAgain)
{
    std::list<WndCreateParmInner> params;
    params.push_back(Param(L"SP1", L"OUT1"));
    params.push_back(Param(L"SP2", L"OUT2"));
    std::list<WndOpResultTreePtr> results;
    ASSERT_EQ(mdev->CreateWnd(user, params, results, MDeviceLink{5, L"W"}), Code(0));
    ASSERT_EQ(CallCount(L"CreateProcessorWnd key=P1"), 2u);
    EXPECT_NE(driver->Find(L"CreateProcessorWnd key=P1").find(L"videoWinID=5"), std::wstring::npos);
    driver->Clear();
    mdev->OnProcessorOnline(L"P1");
    auto calls = driver->Calls();
    std::vector<std::wstring> kinds;
    for (const auto &c : calls) {
        if (c.rfind(L"CloseProcessorWnd", 0) == 0)
            kinds.push_back(L"close");
        if (c.rfind(L"CreateProcessorWnd", 0) == 0) {
            kinds.push_back(L"create");
            EXPECT_NE(c.find(L"videoWinID=5"), std::wstring::npos) << c;
        }
    }
    EXPECT_EQ(kinds, (std::vector<std::wstring>{L"close", L"close", L"create", L"create"}));
}

// The stored parameters of the input a window enters its processor by go
// with the creation ("openwithparam" "1"); another input, with none stored,
// is created without them.
TEST_F(MDevice, AWindowOpensWithTheStoredParametersOfItsInput)
{
    const DEVICE_CHANNEL_KEY key = ProcessorInputKey(L"P1", 1, 0);
    ASSERT_FALSE(ResultFailed(res->UpdateSignalParam(nullptr, L"", L"SPB", key, {{L"Bright", L"40"}})));
    ASSERT_EQ(OpenOne(L"SPB", L"OUT1"), Code(0));
    const std::wstring tuned = driver->Find(L"CreateProcessorWnd key=P1");
    EXPECT_NE(tuned.find(L"Bright=40"), std::wstring::npos) << tuned;
    EXPECT_NE(tuned.find(L"openwithparam=1"), std::wstring::npos) << tuned;
    driver->Clear();
    roads.via[L"SX2"] = {RouteEntry(L"P1", RT_PROCESSOR, 2, 1)}; // another input of P1
    ASSERT_EQ(OpenOne(L"SX2", L"OUT2"), Code(0));
    const std::wstring plain = driver->Find(L"CreateProcessorWnd key=P1");
    EXPECT_EQ(plain.find(L"openwithparam"), std::wstring::npos) << plain;
}

// Every open, replace and close of these windows ends like a wall's: the
// linked system's records cached for windows that no window uses and that
// their system dropped leave the cache, one delete message each.
TEST_F(MDevice, EachWindowOperationGivesBackTheLinkedRecordsNoLongerHeld)
{
    uint32_t handle = 0;
    struct Step {
        const char *what;
        std::function<void()> run;
    } steps[] = {
        {"open", [&] { ASSERT_EQ(OpenOne(L"S1", L"OUT1", &handle), Code(0)); }},
        {"replace",
         [&] {
             std::list<INNER_REPLACED_WND_PARAM> request(1);
             request.front().handle = static_cast<int32_t>(handle);
             request.front().type = WT_MDEVICE;
             request.front().spathroad = Param(L"S2", L"OUT1").spathroad;
             std::list<WndOpResultTreePtr> results;
             ASSERT_EQ(mdev->ReplaceWnd(user, request, results), Code(0));
             auto listed = Listed();
             ASSERT_EQ(listed.size(), 1u);
             handle = listed.front();
         }},
        {"close",
         [&] {
             std::list<WndOpResultTreePtr> results;
             WndSelection what;
             what.ids = {handle};
             ASSERT_EQ(Close(what, results), Code(0));
         }},
    };
    for (const auto &step : steps) {
        const std::wstring name(step.what, step.what + std::strlen(step.what));
        const std::wstring gone = std::wstring(INTER_SYSTEM_PREFIX) + L"GONE_" + name;
        const std::wstring held = std::wstring(INTER_SYSTEM_PREFIX) + L"HELD_" + name;
        auto linked = [](const std::wstring &id) {
            auto s = std::make_shared<SIGNAL_RESOURCE>();
            s->oid = id;
            s->type = RT_SIGNAL;
            return TVK_RESOURCE_LIST{s};
        };
        TVK_RESOURCE_LIST unused = linked(gone);
        res->CacheResources(unused, false);
        TVK_RESOURCE_LIST used = linked(held);
        res->CacheResources(used, true);
        MessageCapture capture;
        step.run();
        std::vector<std::wstring> deleted;
        for (const auto &d : OfType<MSG_RESOURCE_DELETE>(capture.Take()))
            if (d->resource)
                deleted.push_back(d->resource->oid);
        EXPECT_EQ(deleted, std::vector<std::wstring>{gone}) << step.what;
        EXPECT_EQ(res->CachedUses(gone), -1) << step.what;
        EXPECT_EQ(res->CachedUses(held), 1) << step.what;
    }
}

// A mode applied again over its own multi-device window shows the window
// on the same output: the new window takes the output over, opening on the
// processor before the old one closes there, and the mode's other window
// closes after the openings. Both closes are the mode's closed results.
TEST_F(MDevice, AModeAppliedAgainTakesItsOwnWindowsOutputOver)
{
    auto w = Wall(L"W", 1, 2);
    w->pro = {ProEntry(L"P1", {0, 0}, {1, 0})};
    Add({w});
    std::shared_ptr<CWall> wall = walls->FindWall(L"W");
    ASSERT_TRUE(wall);
    wall->SetMDeviceWall(mdev.get());
    StoreSignals({L"SP1"});

    MODE_RESOURCE mode;
    mode.oid = L"RT_MODE.mdev";
    mode.wallid = L"W";
    MODE_WINDOW shown;
    shown.type = WT_MDEVICE;
    shown.rect = {0, 0, 640, 480};
    shown.spathroad = Param(L"SP1", L"OUT1").spathroad; // through processor P1
    mode.windows.window.push_back(shown);
    mode.windows.ModeMDeviceVideoClose = {0xFFFFFFFFu};
    auto apply = [&](MODE_WND_OPRESULT<WndOpResultTreePtr> &result) {
        EXPECT_EQ(wall->ApplyMode(user, mode, L"", L"", mode.windows, result, false), Code(0));
        return result.open.empty() ? 0u : result.open.back()->handle;
    };
    MODE_WND_OPRESULT<WndOpResultTreePtr> first;
    const uint32_t old = apply(first);
    ASSERT_NE(old, 0u);
    const uint32_t other = OpenAs(user, L"S2", L"OUT2");
    ASSERT_EQ(Listed().size(), 2u);

    driver->Clear();
    MessageCapture capture;
    MODE_WND_OPRESULT<WndOpResultTreePtr> again;
    const uint32_t reopened = apply(again);
    EXPECT_EQ(Listed(), std::vector<uint32_t>{reopened});
    auto calls = driver->Calls();
    auto at = [&](const std::wstring &prefix) {
        return std::find_if(calls.begin(), calls.end(),
                            [&](const std::wstring &c) { return c.rfind(prefix, 0) == 0; }) -
               calls.begin();
    };
    ASSERT_EQ(CallCount(L"CreateProcessorWnd key=P1"), 1u);
    ASSERT_EQ(CallCount(L"CloseProcessorWnd key=P1"), 1u);
    EXPECT_LT(at(L"CreateProcessorWnd key=P1"), at(L"CloseProcessorWnd key=P1"))
        << "the output is taken over, not closed before the open";
    std::set<uint32_t> closed;
    for (const auto &t : again.close) {
        EXPECT_EQ(t->status, Code(0));
        closed.insert(t->handle);
    }
    EXPECT_EQ(closed, (std::set<uint32_t>{old, other}));
    // Every client hears of the new window and of both closes.
    auto messages = capture.Take();
    auto opens = OfType<MSG_OPEN_WND>(messages);
    ASSERT_EQ(opens.size(), 1u);
    ASSERT_TRUE(opens.front()->window);
    EXPECT_EQ(opens.front()->window->handle, reopened);
    std::set<uint32_t> announced;
    for (const auto &m : OfType<MSG_CLOSE_WND>(messages))
        announced.insert(m->handle);
    EXPECT_EQ(announced, closed);
    EXPECT_EQ(roads.captured - roads.released, 1);
}

// A window of the caller's that a new window takes its output from leaves
// the caller's set and closes after the opening, on the processor too.
TEST_F(MDevice, AWindowTakenOverLeavesTheCallersSetAndClosesAfterTheOpening)
{
    const uint32_t held = OpenAs(user, L"SP1", L"OUT1");
    ASSERT_NE(held, 0u);
    const uint32_t kept = OpenAs(user, L"S2", L"OUT2");
    driver->Clear();
    MDeviceCreateContext context;
    context.replaceable = {held, kept};
    std::list<WndOpResultTreePtr> closed;
    context.closedResults = &closed;
    std::list<WndCreateParmInner> params;
    params.push_back(Param(L"SP3", L"OUT1"));
    std::list<WndOpResultTreePtr> results;
    EXPECT_EQ(mdev->CreateWnd(user, params, results, context), Code(0));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front()->status, Code(0));
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed.front()->handle, held);
    EXPECT_EQ(context.replaceable, std::set<uint32_t>{kept}) << "the caller closes the rest";
    auto listed = Listed();
    EXPECT_EQ(std::set<uint32_t>(listed.begin(), listed.end()), (std::set<uint32_t>{kept, results.front()->handle}));
    auto calls = driver->Calls();
    std::vector<std::wstring> processor;
    for (const auto &c : calls)
        if (c.rfind(L"CreateProcessorWnd key=P1", 0) == 0 || c.rfind(L"CloseProcessorWnd key=P1", 0) == 0)
            processor.push_back(c.substr(0, c.find(L' ')));
    EXPECT_EQ(processor, (std::vector<std::wstring>{L"CreateProcessorWnd", L"CloseProcessorWnd"}));
}

// A window the new one displaced comes back when the new one still finds
// no road, unless the caller closes it anyway: then it closes, as a
// displaced window does, even when it is locked (which keeps it from the
// second try's closes).
TEST_F(MDevice, ADisplacedWindowTheCallerClosesAnywayDoesNotComeBack)
{
    for (const bool brought : {false, true}) {
        SCOPED_TRACE(brought ? "the caller's window" : "an open as a client asks for it");
        roads.refused.clear();
        WND_SPATH_ROUTE through;
        through.oid = L"MX1";
        through.type = RT_MATRIX;
        roads.via[L"S1"] = {through};
        const uint32_t held = OpenAs(user, L"S1", L"OUT1");
        ASSERT_NE(held, 0u);
        {
            std::unique_lock lock(mdev->WndMgr().Lock());
            mdev->WndMgr().FindWnd(held)->style |= 0x40u;
        }
        roads.refused = {L"MX1"}; // the new window's search fails, and so does its retry
        MessageCapture capture;
        MDeviceCreateContext context;
        if (brought)
            context.replaceable = {held};
        std::list<WndOpResultTreePtr> closed;
        context.closedResults = &closed;
        std::list<WndCreateParmInner> params;
        params.push_back(Param(L"MX1", L"OUT2")); // its holder: the window whose road passes MX1
        std::list<WndOpResultTreePtr> results;
        EXPECT_EQ(mdev->CreateWnd(user, params, results, context), Code(1));
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results.front()->status, Code(0x1009));
        std::set<uint32_t> announced;
        for (const auto &m : OfType<MSG_CLOSE_WND>(capture.Take()))
            announced.insert(m->handle);
        if (brought) {
            EXPECT_TRUE(Listed().empty());
            ASSERT_EQ(closed.size(), 1u);
            EXPECT_EQ(closed.front()->handle, held);
            EXPECT_EQ(closed.front()->status, Code(0));
            EXPECT_EQ(announced, std::set<uint32_t>{held});
            EXPECT_TRUE(context.replaceable.empty()) << "the closed window left the caller's set";
            EXPECT_EQ(roads.captured, roads.released);
        } else {
            EXPECT_EQ(Listed(), std::vector<uint32_t>{held});
            EXPECT_TRUE(closed.empty());
            EXPECT_TRUE(announced.empty());
            EXPECT_EQ(roads.captured - roads.released, 1) << "its road is held again";
            {
                std::unique_lock lock(mdev->WndMgr().Lock());
                mdev->WndMgr().FindWnd(held)->style &= ~0x40u;
            }
            std::list<WndOpResultTreePtr> scratch;
            WndSelection what;
            what.ids = {held};
            ASSERT_EQ(Close(what, scratch), Code(0));
        }
    }
}

// A window that found no road while windows the caller closes anyway are
// still open gets a second try once those the user may close (rights on
// their output, not locked) closed and gave their roads back; the others
// stay open.
TEST_F(MDevice, AWindowWithoutARoadTriesAgainOnceTheCallersWindowsTheUserMayCloseClosed)
{
    enum Brought { Blocker, OtherOnly, Nothing };
    struct Case {
        const char *name;
        Brought brought;
        bool locked;       // the blocking window is locked
        bool noRightThere; // the user has no right on the blocking window's output
        bool opens;
    };
    const Case cases[] = {
        {"the blocking window closes first", Blocker, false, false, true},
        {"a locked window stays", Blocker, true, false, false},
        {"a window on an output of no right stays", Blocker, false, true, false},
        {"a window the caller did not bring stays", OtherOnly, false, false, false},
        {"no windows brought: no second try", Nothing, false, false, false},
    };
    roads.blockedWhileHeld = {{L"S6", L"S5"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t blocker = OpenAs(user, L"S5", L"OUT5");
        const uint32_t other = OpenAs(user, L"S7", L"OUT7");
        ASSERT_NE(blocker, 0u);
        ASSERT_NE(other, 0u);
        if (c.locked) {
            std::unique_lock lock(mdev->WndMgr().Lock());
            mdev->WndMgr().FindWnd(blocker)->style |= 0x40u;
        }
        INNER_ONLINE_USER_RESOURCE who = user;
        if (c.noRightThere) {
            who.mdeviceoption = 1;
            who.mdeviceRights = {L"OUT6", L"OUT7"};
        }
        MDeviceCreateContext context;
        if (c.brought == Blocker)
            context.replaceable = {blocker};
        else if (c.brought == OtherOnly)
            context.replaceable = {other};
        std::list<WndOpResultTreePtr> closed;
        context.closedResults = &closed;
        std::list<WndCreateParmInner> params;
        params.push_back(Param(L"S6", L"OUT6"));
        std::list<WndOpResultTreePtr> results;
        const TVKRESULT r = mdev->CreateWnd(who, params, results, context);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results.front()->status, c.opens ? Code(0) : Code(0x1009));
        EXPECT_EQ(r, c.opens ? Code(0) : Code(1));
        std::set<uint32_t> closedIds;
        for (const auto &t : closed)
            closedIds.insert(t->handle);
        auto listed = Listed();
        const std::set<uint32_t> open(listed.begin(), listed.end());
        EXPECT_EQ(open.count(blocker) != 0, !c.opens);
        EXPECT_EQ(closedIds.count(blocker) != 0, c.opens);
        // A brought window the user may close closes in the second try's
        // making room even when it did not help.
        EXPECT_EQ(closedIds.count(other) != 0, c.brought == OtherOnly);
        EXPECT_EQ(open.count(other) != 0, c.brought != OtherOnly);
        EXPECT_EQ(context.replaceable.empty(), c.opens || c.brought == OtherOnly || c.brought == Nothing);

        // Every window goes before the next case.
        {
            std::unique_lock lock(mdev->WndMgr().Lock());
            if (WndPtr b = mdev->WndMgr().FindWnd(blocker))
                b->style &= ~0x40u;
        }
        std::list<WndOpResultTreePtr> scratch;
        WndSelection what;
        what.ids.insert(listed.begin(), listed.end());
        if (!what.ids.empty()) {
            ASSERT_EQ(Close(what, scratch), Code(0));
        }
        ASSERT_TRUE(Listed().empty());
        ASSERT_EQ(roads.captured, roads.released);
    }
}

// A group member that finds no road takes back the members opened before
// it; a window of the caller's that such a member had displaced comes back
// to the caller's set too, so the second try's making room still closes it.
TEST_F(MDevice, AWindowAGroupsUndoneMemberHadDisplacedStaysTheCallersToClose)
{
    const uint32_t held = OpenAs(user, L"S0", L"OUT1");
    ASSERT_NE(held, 0u);
    roads.refused = {L"S9"};
    MDeviceCreateContext context;
    context.replaceable = {held};
    std::list<WndOpResultTreePtr> closed;
    context.closedResults = &closed;
    std::list<WndCreateParmInner> params;
    params.push_back(Param(L"S1", L"OUT1", WT_MDEVICE, L"G")); // takes the output from `held`
    params.push_back(Param(L"S9", L"OUT9", WT_MDEVICE, L"G")); // finds no road
    const uint32_t roadless = params.back().index;
    std::list<WndOpResultTreePtr> results;
    EXPECT_EQ(mdev->CreateWnd(user, params, results, context), Code(1));
    auto listed = Listed();
    EXPECT_EQ(std::count(listed.begin(), listed.end(), held), 0);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed.front()->handle, held);
    EXPECT_TRUE(context.replaceable.empty());
    std::map<uint32_t, uint64_t> statusByIndex;
    for (const auto &r : results)
        statusByIndex[r->index] = r->status;
    EXPECT_EQ(statusByIndex.at(roadless), Code(0x1009));
}
