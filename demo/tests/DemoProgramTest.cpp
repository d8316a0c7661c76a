// The demo program of `make run` alone against the real master: started in
// the master's runtime copy from an empty database it adds every device of
// the demo through the master's requests; started again on other simulator
// ports it adds nothing twice and points every device at the new ports; and
// every signal it adds opens as a window on the demo wall through the
// master's open request, the processor simulator receiving the window
// (read from the demo's trace of what its simulator got). And `make run`
// as a whole, left idle, writes no error line and no line over and over.
#include "demo_fixture.h"
#include "e2e_wall_fixture.h"
#include "LinkFrames.h"
#include "log_findings.h"

#include "VideoDecoder.h"
#include "wall_view_client.h"

#include <devtest/TestPorts.h>
#include <devtest/devices.h>
#include <devtest/simulators.h>

#include <QCL_PlexaProtocolHelper/DeviceRecords.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PlexaProtocolHelper/WindowApi.h>

#include <QSV_CommonHelper/ServiceAuth.h>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace e2e;
namespace fs = std::filesystem;

namespace {

using demotest::DemoPorts;
using demotest::kGbDecoderLinkPort;

// Every resource type the demo adds, with the names it gives them.
struct DemoResource {
    TVK_RES_TYPE type;
    const wchar_t *name;
};
const std::vector<DemoResource> kDemoResources = {
    {RT_SIGNAL, L"Demo input 5"},      {RT_SIGNAL, L"Demo matrix input 3"}, {RT_MATRIX, L"Demo matrix"},
    {RT_PROCESSOR, L"Demo ORV 600T"}, {RT_WALL, L"Demo wall"},             {RT_MODE, L"Demo mode"},
    {RT_SIGNAL, L"Q Series input 5"}, {RT_PROCESSOR, L"Demo Q Series"},     {RT_WALL, L"Q Series wall"},
    {RT_SIGNAL, L"Described input 5"}, {RT_PROCESSOR, L"Demo described processor"},
    {RT_WALL, L"Described processor wall"},     {RT_DVS, L"Demo power distribution box"}, {RT_MATRIX, L"GB28181 decoder"}, {RT_CREATOR, L"Demo room equipment"},
    {RT_CUBE, L"LED cabinet 1"}, {RT_CUBE, L"LED cabinet 2"}, {RT_WALL, L"Demo wall (LED)"},
};

// The signals of the demo, the wall each opens on and what its processor's
// simulator then receives (the 600-family processor's "open" names the
// input the window is collected from), and what a device on the road before
// it receives (none: empty).
struct DemoSignal {
    const wchar_t *signal;
    const wchar_t *wall;
    std::string received;
    std::string roadReceived;
};
const std::vector<DemoSignal> kDemoSignals = {
    {L"Demo input 5", L"Demo wall", "processor got <open,0,0,5,", ""},
    // Through the matrix's output 2: the matrix switches its input 3 there.
    {L"Demo matrix input 3", L"Demo wall", "processor got <open,0,0,1,", "matrix got <SWCH,3,2>"},
    {L"Q Series input 5", L"Q Series wall", "Q Series got /api/layer/create", ""},
    {L"Described input 5", L"Described processor wall", "described processor shows 1 windows", ""},
};

class DemoProgram : public demotest::DemoFixture {
protected:
    // Starts the demo on free ports with further options and environment.
    void StartDemoWith(const std::vector<std::string> &extra, const std::vector<std::string> &env)
    {
        StartDemo(DemoPorts::Free(), extra, env);
    }

    static std::vector<TVK_RESOURCE_PTR> Named(TVK_RES_TYPE type, const std::wstring &name)
    {
        std::vector<TVK_RESOURCE_PTR> out;
        for (const auto &r : All(type))
            if (r && r->name == name)
                out.push_back(r);
        return out;
    }
    template <class T> static std::shared_ptr<T> One(TVK_RES_TYPE type, const std::wstring &name)
    {
        auto found = Named(type, name);
        return found.size() == 1 ? std::dynamic_pointer_cast<T>(found.front()) : nullptr;
    }

    // Each demo resource is there exactly once.
    void ExpectEveryDeviceOnce()
    {
        for (const auto &r : kDemoResources)
            EXPECT_EQ(Named(r.type, r.name).size(), 1u) << pugi::as_utf8(r.name);
    }
    // The devices are on the simulators of these ports.
    void ExpectPointedAt(const DemoPorts &p)
    {
        auto processor = One<PROCESSOR_RESOURCE>(RT_PROCESSOR, L"Demo ORV 600T");
        ASSERT_NE(processor, nullptr);
        EXPECT_EQ(processor->ctrlstring, demo::ControlString(p.simulator));
        // Its record names the run's echo card, so that the preview service
        // gives the card to it whatever processor is added beside it.
        EXPECT_EQ(processor->extra[KEY_ECHO_IP], L"127.0.0.1");
        EXPECT_EQ(processor->extra[KEY_ECHO_PORT], std::to_wstring(p.card));
        auto matrix = One<MATRIX_RESOURCE>(RT_MATRIX, L"Demo matrix");
        ASSERT_NE(matrix, nullptr);
        EXPECT_EQ(matrix->ctrlstring, L"udp://127.0.0.1:" + std::to_wstring(p.matrix));
        // Its switching link, which the master's matrix plug-in reads.
        EXPECT_EQ(matrix->model, L"DIGIBIRD(ipvideo)*");
        EXPECT_EQ(matrix->extra[L"HostIp"], L"127.0.0.1");
        EXPECT_EQ(matrix->extra[L"Port"], std::to_wstring(p.matrix));
        // The PC on the processor's input 5 is reached through the KVM box.
        auto signal = One<SIGNAL_RESOURCE>(RT_SIGNAL, L"Demo input 5");
        ASSERT_NE(signal, nullptr);
        EXPECT_EQ(signal->extra[L"M.IPAddr"], L"127.0.0.2");
        EXPECT_EQ(signal->extra[L"M.NetPort"], L"15609");
        EXPECT_EQ(signal->extra[L"M.CtrlMode"], L"M.UDPCtrl");
        auto qSeries = One<PROCESSOR_RESOURCE>(RT_PROCESSOR, L"Demo Q Series");
        ASSERT_NE(qSeries, nullptr);
        EXPECT_NE(qSeries->ctrlstring.find(L"://127.0.0.1:" + std::to_wstring(p.qSeries) + L"/"), std::wstring::npos)
            << pugi::as_utf8(qSeries->ctrlstring);
        auto described = One<PROCESSOR_RESOURCE>(RT_PROCESSOR, L"Demo described processor");
        ASSERT_NE(described, nullptr);
        // Its login reaches this client masked, as every client's but the
        // services' own accounts'.
        EXPECT_EQ(described->ctrlstring, L"SimProcessor://127.0.0.1:" + std::to_wstring(p.described) +
                                             L"/SysId=1&User=******&Password=******");
        EXPECT_EQ(qSeries->ctrlstring.find(L"demo-q-series"), std::wstring::npos) << pugi::as_utf8(qSeries->ctrlstring);
        auto room = One<CENTRAL_RESOURCE>(RT_CREATOR, L"Demo room equipment");
        ASSERT_NE(room, nullptr);
        EXPECT_EQ(room->ctrlstring, L"CR-PGM3://127.0.0.1:" + std::to_wstring(p.room));
    }

    // One window of the signal on the wall's first cell through the
    // master's open request; the wall's answer in `out`.
    static void OpenOne(const std::wstring &wallOid, const std::wstring &signalOid,
                        std::list<WALL_WND_OPRESULT<WndOpresultIndex>> &out)
    {
        CREATE_WALL_WND_PARAM p;
        p.oid = wallOid;
        p.window = {E2eWindow({0, 0, 1920, 1080}, 2, signalOid)};
        std::wstring end;
        const std::uint64_t r = CreateMultiWndSTL({p}, out, end, kWaitMs);
        ASSERT_EQ(r, Master(0)) << Hex(r);
        ASSERT_EQ(out.size(), 1u);
        ASSERT_EQ(out.front().open.size(), 1u);
        ASSERT_EQ(out.front().open.front().status, Master(0)) << Hex(out.front().open.front().status);
    }

    // As OpenOne, asked again until the master takes it (within 30 s): the
    // processor's link comes up on its own time.
    static bool OpenOnceTaken(const std::wstring &wallOid, const std::wstring &signalOid,
                              std::list<WALL_WND_OPRESULT<WndOpresultIndex>> &out)
    {
        return WaitUntil(
            [&] {
                CREATE_WALL_WND_PARAM p;
                p.oid = wallOid;
                p.window = {E2eWindow({0, 0, 1920, 1080}, 2, signalOid)};
                std::wstring end;
                out.clear();
                return CreateMultiWndSTL({p}, out, end, kWaitMs) == Master(0) && out.size() == 1 &&
                       out.front().open.size() == 1 && out.front().open.front().status == Master(0);
            },
            30000);
    }

    // How often the demo's output holds the text.
    // Closes every window the master holds on the wall.
    static void ClearWall(const std::wstring &wallOid)
    {
        std::list<TVK_WINDOW> shown;
        ASSERT_EQ(QuickEnumWallWndSTL(wallOid, shown, 0, kWaitMs), Master(0));
        std::set<std::uint32_t> handles;
        for (const TVK_WINDOW &w : shown)
            handles.insert(static_cast<std::uint32_t>(w.handle));
        std::map<std::uint32_t, std::uint64_t> closed;
        std::wstring end;
        if (!handles.empty()) {
            ASSERT_EQ(CloseMultiWndSTL(wallOid, handles, 0, closed, end, kWaitMs, false, nullptr), Master(0));
        }
    }
    // One window of the signal on the wall at `rect`: its handle.
    void OpenAt(const std::wstring &wallOid, const std::wstring &signalOid, TVK_RECT rect, std::uint32_t &handle)
    {
        CREATE_WALL_WND_PARAM p;
        p.oid = wallOid;
        p.window = {E2eWindow(rect, 2, signalOid)};
        std::list<WALL_WND_OPRESULT<WndOpresultIndex>> out;
        std::wstring end;
        const std::uint64_t r = CreateMultiWndSTL({p}, out, end, kWaitMs);
        ASSERT_EQ(out.size(), 1u) << Hex(r);
        ASSERT_EQ(out.front().open.size(), 1u) << Hex(r);
        ASSERT_EQ(out.front().open.front().status, Master(0))
            << Hex(out.front().open.front().status) << "\n"
            << demo->Output();
        ASSERT_EQ(r, Master(0));
        handle = out.front().open.front().handle;
    }

    // The demo with the decoder matrix's link on its fixed port, a window of
    // "GB28181 camera 3" on "Demo wall" that the decoder plays, then "q" to
    // the master: what the restore tests start from.
    static constexpr const char *kDecoderInvite = "plexa_demo: GB28181 decoder got INVITE ";
    void PlayCameraThenStopTheMaster(DemoPorts &ports, std::shared_ptr<WALL_RESOURCE> &wall, std::uint32_t &handle)
    {
        ports = DemoPorts::Free();
        ports.gb = kGbDecoderLinkPort;
        ASSERT_NO_FATAL_FAILURE(StartDemo(ports));
        ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());
        ASSERT_TRUE(demo->WaitForOutput("plexa_demo: processor got <vonf>", 30000)) << demo->Output();
        ASSERT_TRUE(WaitUntil([&] { return Named(RT_SIGNAL, L"GB28181 camera 3").size() == 1; }, 60000))
            << demo->Output();
        wall = One<WALL_RESOURCE>(RT_WALL, L"Demo wall");
        ASSERT_NE(wall, nullptr);
        auto camera = One<SIGNAL_RESOURCE>(RT_SIGNAL, L"GB28181 camera 3");
        ASSERT_NE(camera, nullptr);
        ASSERT_NO_FATAL_FAILURE(ClearWall(wall->oid));
        const std::size_t before = Count(kDecoderInvite);
        ASSERT_NO_FATAL_FAILURE(OpenAt(wall->oid, camera->oid, {0, 0, 1920, 1080}, handle));
        ASSERT_TRUE(WaitUntil([&] { return Count(kDecoderInvite) > before; }, 30000)) << demo->Output();

        master.service->Type("q");
        ASSERT_EQ(master.service->WaitExit(30000), 0) << master.service->Output();
        ASSERT_TRUE(WaitConnectFailure(std::chrono::seconds(5)));
    }

    std::size_t Count(const std::string &text) const
    {
        const std::string all = demo->Output();
        std::size_t n = 0;
        for (std::size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + text.size()))
            ++n;
        return n;
    }
};

} // namespace

TEST_F(DemoProgram, AddsEveryDeviceOnceAndPointsThemAtTheSimulatorsOfEachRun)
{
    RUN_IN_NETNS();
    const DemoPorts first = DemoPorts::Free();
    ASSERT_NO_FATAL_FAILURE(StartDemo(first));
    ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());
    ExpectEveryDeviceOnce();
    ExpectPointedAt(first);
    // The matrix is listed with its outputs, the one feeding the processor
    // among them.
    auto matrix = One<MATRIX_RESOURCE>(RT_MATRIX, L"Demo matrix");
    ASSERT_NE(matrix, nullptr);
    EXPECT_EQ(matrix->outportcount, 8u);
    StopDemo();

    DemoPorts second = DemoPorts::Free();
    ASSERT_NO_FATAL_FAILURE(StartDemo(second));
    EXPECT_EQ(demo->Output().find("adding"), std::string::npos) << demo->Output();
    ExpectEveryDeviceOnce();
    ExpectPointedAt(second);
    StopDemo();

    // A record that no longer names the echo card (the processor dialog's
    // save drops it, as does a record of an older demo) is named again at
    // the next start on the same ports.
    auto processor = One<PROCESSOR_RESOURCE>(RT_PROCESSOR, L"Demo ORV 600T");
    ASSERT_NE(processor, nullptr);
    processor->extra.erase(KEY_ECHO_IP);
    processor->extra.erase(KEY_ECHO_PORT);
    {
        std::wstring end;
        const TVK_RES_TYPE processorType = RT_PROCESSOR;
        ASSERT_EQ(ModifyResourceSTLEx(&processorType, {processor}, end, e2e::kWaitMs), qsvtest::Master(0));
    }
    ASSERT_EQ(One<PROCESSOR_RESOURCE>(RT_PROCESSOR, L"Demo ORV 600T")->extra.count(KEY_ECHO_IP), 0u);
    ASSERT_NO_FATAL_FAILURE(StartDemo(second));
    ExpectEveryDeviceOnce();
    ExpectPointedAt(second);
}

// Every type the client lists through its store (its panes, sheets,
// dialogs and rights, EnumLocalResourceByType) is paged whole through the
// master as the client's type list pages it (0x2010 after the last name,
// joined systems asked), with every database plug-in of the installed tree:
// each page answers success, the pages hold what the type's list (0x2004)
// holds, and the demo's devices are among them. The lines printed are the
// figure of the run: each type, paged against listed.
TEST_F(DemoProgram, EveryTypeTheClientPagesIsPagedWholeWithTheDemosRecords)
{
    RUN_IN_NETNS();
    ASSERT_NO_FATAL_FAILURE(StartDemo(DemoPorts::Free()));
    ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());
    const std::vector<std::pair<int, const char *>> types = {
        {RT_GROUP, "RT_GROUP"},
        {RT_USER, "RT_USER"},
        {RT_SIGNAL, "RT_SIGNAL"},
        {RT_MODE, "RT_MODE"},
        {RT_PLAN, "RT_PLAN"},
        {RT_SIGNALPOLL, "RT_SIGNALPOLL"},
        {RT_WALL, "RT_WALL"},
        {RT_SCENE, "RT_SCENE"},
        {RT_TEXT_STYLE, "RT_TEXT_STYLE"},
        {RT_MATRIX, "RT_MATRIX"},
        {RT_MDEVICE, "RT_MDEVICE"},
        {RT_DVS, "RT_DVS"},
        {RT_NDECOLLATOR, "RT_NDECOLLATOR"},
        {RT_PROCESSOR, "RT_PROCESSOR"},
        {RT_CUBE, "RT_CUBE"},
        {RT_LEDCELL, "RT_LEDCELL"},
        {RT_MDEVICE_LAYOUT, "RT_MDEVICE_LAYOUT"},
        {RT_NERK, "RT_NERK"},
        {RT_KVMBOX_EXTERNALDEVICE, "RT_KVMBOX_EXTERNALDEVICE"},
        {RT_KVMBOX, "RT_KVMBOX"},
        {RT_SENDBOX, "RT_SENDBOX"},
        {RT_CREATOR, "RT_CREATOR"},
    };
    std::map<int, std::set<std::wstring>> pagedNames;
    for (const auto &[type, name] : types) {
        const TVK_RES_TYPE t = type;
        TVK_RESOURCE_LIST paged, listed;
        std::wstring end;
        const std::uint64_t pages = EnumResourceByTypeExSTL(&t, paged, false, kWaitMs, end);
        const std::uint64_t list = EnumResourceByTypeSTL(&t, listed, false, kWaitMs, end);
        // The type's list leaves out the built-in records ("TVK_DEFAULT"
        // in the id: groups, clear-wall and power modes, the restart and
        // shut-down signals), which the pages hold.
        std::set<std::wstring> pagedIds, listedIds;
        std::size_t builtIn = 0;
        for (const auto &r : paged)
            if (r && r->oid.find(L"TVK_DEFAULT") != std::wstring::npos)
                ++builtIn;
            else if (r) {
                pagedIds.insert(r->oid);
                pagedNames[type].insert(r->name);
            }
        for (const auto &r : listed)
            if (r)
                listedIds.insert(r->oid);
        std::printf("type 0x%04X %-24s paged (0x2010) %3zu + %zu built-in, status 0x%llX; listed (0x2004) %3zu, "
                    "status 0x%llX\n",
                    type, name, pagedIds.size(), builtIn, static_cast<unsigned long long>(pages), listedIds.size(),
                    static_cast<unsigned long long>(list));
        EXPECT_EQ(pages & 0xFFFFFFFFu, 0u) << name << ": a page failed";
        EXPECT_EQ(list, qsvtest::Master(0)) << name;
        EXPECT_EQ(pagedIds, listedIds) << name << ": paged whole against the type's list";
    }
    const std::vector<std::pair<int, const wchar_t *>> demoRecords = {
        {RT_MATRIX, L"Demo matrix"},           {RT_MATRIX, L"GB28181 decoder"},
        {RT_DVS, demo::kPowerBoxName},         {RT_CREATOR, demo::kRoomHostName},
        {RT_PROCESSOR, L"Demo ORV 600T"},      {RT_WALL, L"Demo wall"},
        {RT_SIGNAL, L"Demo input 5"},
    };
    for (const auto &[type, name] : demoRecords)
        EXPECT_EQ(pagedNames[type].count(name), 1u) << std::hex << type << " lacks the demo's record";
}

TEST_F(DemoProgram, EverySignalOfTheDemoOpensAsAWindowOnItsWall)
{
    // The GB28181 decoder matrix reaches the GB28181 service on its fixed
    // port 6071 only.
    RUN_IN_NETNS();
    DemoPorts ports = DemoPorts::Free();
    ports.gb = kGbDecoderLinkPort;
    ASSERT_NO_FATAL_FAILURE(StartDemo(ports));
    ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());
    // The drivers hold the simulators' links once they asked for their state.
    ASSERT_TRUE(demo->WaitForOutput("plexa_demo: processor got <vonf>", 30000)) << demo->Output();
    ASSERT_TRUE(demo->WaitForOutput("plexa_demo: Q Series got /api/user/login", 30000)) << demo->Output();
    for (const auto &s : kDemoSignals) {
        SCOPED_TRACE(pugi::as_utf8(s.signal));
        auto signal = One<SIGNAL_RESOURCE>(RT_SIGNAL, s.signal);
        ASSERT_NE(signal, nullptr);
        auto wall = One<WALL_RESOURCE>(RT_WALL, s.wall);
        ASSERT_NE(wall, nullptr);
        std::list<WALL_WND_OPRESULT<WndOpresultIndex>> out;
        ASSERT_NO_FATAL_FAILURE(OpenOne(wall->oid, signal->oid, out));
        std::wstring end;
        EXPECT_TRUE(demo->WaitForOutput("plexa_demo: " + s.received, 30000)) << demo->Output();
        if (!s.roadReceived.empty()) {
            EXPECT_TRUE(demo->WaitForOutput("plexa_demo: " + s.roadReceived, 30000)) << demo->Output();
        }
        // Closed again, so the next signal finds the outputs free.
        std::map<std::uint32_t, std::uint64_t> closed;
        EXPECT_EQ(CloseMultiWndSTL(wall->oid, {out.front().open.front().handle}, 0, closed, end, kWaitMs, false,
                                   nullptr),
                  Master(0));
    }

    // The GB28181 cameras, once the GB28181 service has published them: each
    // window's road crosses the decoder matrix, whose plug-in has the
    // service play the camera on the decoder's channel (the service calls
    // the simulated decoder and the camera's platform), and the processor
    // opens the window on the input the decoder's output feeds.
    ASSERT_TRUE(WaitUntil([&] { return Named(RT_SIGNAL, L"GB28181 camera 3").size() == 1; }, 60000))
        << demo->Output();
    auto wall = One<WALL_RESOURCE>(RT_WALL, L"Demo wall");
    ASSERT_NE(wall, nullptr);
    for (int n = 1; n <= 3; ++n) {
        const std::wstring name = L"GB28181 camera " + std::to_wstring(n);
        SCOPED_TRACE(pugi::as_utf8(name));
        auto camera = One<SIGNAL_RESOURCE>(RT_SIGNAL, name);
        ASSERT_NE(camera, nullptr);
        const std::size_t decoderPlays = Count("plexa_demo: GB28181 decoder got INVITE ");
        const std::size_t opens = Count("plexa_demo: processor got <open,0,0,");
        std::list<WALL_WND_OPRESULT<WndOpresultIndex>> out;
        ASSERT_NO_FATAL_FAILURE(OpenOne(wall->oid, camera->oid, out));
        std::wstring end;
        EXPECT_TRUE(WaitUntil([&] { return Count("plexa_demo: GB28181 decoder got INVITE ") > decoderPlays; }, 30000))
            << demo->Output();
        EXPECT_TRUE(demo->WaitForOutput("plexa_demo: GB28181 lower platform got INVITE " +
                                            pugi::as_utf8(camera->extra[L"deviceID"]),
                                        30000))
            << "the camera's leg\n"
            << demo->Output();
        // Opened on one of the processor's inputs 2 to 4 (the decoder's).
        EXPECT_TRUE(WaitUntil(
            [&] {
                const std::string all = demo->Output();
                std::size_t count = 0;
                for (std::size_t at = all.find("processor got <open,0,0,"); at != std::string::npos;
                     at = all.find("processor got <open,0,0,", at + 1))
                    if (++count > opens) {
                        const char input = all[at + std::strlen("processor got <open,0,0,")];
                        return input >= '2' && input <= '4' &&
                               all[at + std::strlen("processor got <open,0,0,") + 1] == ',';
                    }
                return false;
            },
            30000))
            << demo->Output();
        const std::size_t stops = Count("plexa_demo: GB28181 decoder got BYE ");
        std::map<std::uint32_t, std::uint64_t> closed;
        EXPECT_EQ(CloseMultiWndSTL(wall->oid, {out.front().open.front().handle}, 0, closed, end, kWaitMs, false,
                                   nullptr),
                  Master(0));
        EXPECT_TRUE(WaitUntil([&] { return Count("plexa_demo: GB28181 decoder got BYE ") > stops; }, 30000))
            << "closing the window stops the decoder's play\n"
            << demo->Output();
    }
}

// A camera window on the demo wall moved, resized and replaced, so that its
// road takes another of the GB28181 decoder's channels: the new channel's
// play comes before the old channel's stop, and the stop ends the old
// channel's call only. The camera keeps its live call on the decoder.
TEST_F(DemoProgram, ACameraWindowMovedResizedOrReplacedKeepsItsDecoderPlay)
{
    RUN_IN_NETNS(); // the decoder matrix's fixed link port
    DemoPorts ports = DemoPorts::Free();
    ports.gb = kGbDecoderLinkPort;
    ASSERT_NO_FATAL_FAILURE(StartDemo(ports));
    ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());
    ASSERT_TRUE(demo->WaitForOutput("plexa_demo: processor got <vonf>", 30000)) << demo->Output();
    ASSERT_TRUE(WaitUntil([&] { return Named(RT_SIGNAL, L"GB28181 camera 3").size() == 1; }, 60000))
        << demo->Output();
    auto wall = One<WALL_RESOURCE>(RT_WALL, L"Demo wall");
    ASSERT_NE(wall, nullptr);
    std::map<int, std::shared_ptr<SIGNAL_RESOURCE>> cameras;
    for (int n = 1; n <= 3; ++n) {
        cameras[n] = One<SIGNAL_RESOURCE>(RT_SIGNAL, L"GB28181 camera " + std::to_wstring(n));
        ASSERT_NE(cameras[n], nullptr) << n;
    }
    auto input5 = One<SIGNAL_RESOURCE>(RT_SIGNAL, L"Demo input 5");
    ASSERT_NE(input5, nullptr);
    // The decoder's calls not ended (BYE or CANCEL), from its trace.
    auto liveCalls = [&] {
        const std::size_t invites = Count("plexa_demo: GB28181 decoder got INVITE ");
        const std::size_t ends =
            Count("plexa_demo: GB28181 decoder got BYE ") + Count("plexa_demo: GB28181 decoder got CANCEL ");
        return static_cast<long>(invites) - static_cast<long>(ends);
    };
    auto open = [&](const std::shared_ptr<SIGNAL_RESOURCE> &signal, TVK_RECT rect, std::uint32_t &handle) {
        OpenAt(wall->oid, signal->oid, rect, handle);
    };
    // The windows the demo opened at its start go first.
    ASSERT_NO_FATAL_FAILURE(ClearWall(wall->oid));
    const TVK_RECT cell0{0, 0, 1920, 1080}, cell1{1920, 0, 1920, 1080};
    std::uint32_t first = 0, second = 0;
    const std::size_t invitesBefore = Count("plexa_demo: GB28181 decoder got INVITE ");
    ASSERT_NO_FATAL_FAILURE(open(cameras[1], cell0, first));
    ASSERT_NO_FATAL_FAILURE(open(cameras[2], cell1, second));
    ASSERT_TRUE(WaitUntil([&] { return Count("plexa_demo: GB28181 decoder got INVITE ") >= invitesBefore + 2; },
                          30000))
        << demo->Output();

    // Camera 3 onto camera 1's window, "Demo input 5" onto camera 2's, then
    // camera 3's window moved 90 px and resized.
    std::wstring end;
    ASSERT_EQ(ReplacedWndSTL(wall->oid, static_cast<std::int32_t>(first), cameras[3]->oid, end, kWaitMs, false),
              Master(0));
    ASSERT_EQ(ReplacedWndSTL(wall->oid, static_cast<std::int32_t>(second), input5->oid, end, kWaitMs, false),
              Master(0));
    const TVK_RECT moved{90, 0, 1920, 1080}, resized{90, 0, 1400, 900};
    ASSERT_EQ(MoveWndSTL(wall->oid, static_cast<std::int32_t>(first), &moved, end, kWaitMs), Master(0));
    ASSERT_EQ(MoveWndSTL(wall->oid, static_cast<std::int32_t>(first), &resized, end, kWaitMs), Master(0));

    // What the changes sent has come to the decoder once a later play has:
    // camera 2 opened anew, on the second cell, is one more call. Camera 3's
    // stays beside it.
    const std::size_t invitesNow = Count("plexa_demo: GB28181 decoder got INVITE ");
    std::uint32_t barrier = 0;
    ASSERT_NO_FATAL_FAILURE(open(cameras[2], cell1, barrier));
    ASSERT_TRUE(WaitUntil([&] { return Count("plexa_demo: GB28181 decoder got INVITE ") > invitesNow; }, 30000))
        << demo->Output();
    EXPECT_EQ(liveCalls(), 2) << "camera 3's call and camera 2's\n" << demo->Output();
    std::map<std::uint32_t, std::uint64_t> closed;
    EXPECT_EQ(CloseMultiWndSTL(wall->oid, {first, second, barrier}, 0, closed, end, kWaitMs, false, nullptr),
              Master(0));
    EXPECT_TRUE(WaitUntil([&] { return liveCalls() == 0; }, 30000)) << "closing stops every play\n" << demo->Output();
}

// A camera window resized and moved within its cell keeps its road on the
// same channel of the GB28181 decoder: the decoder gets neither a BYE nor a
// second INVITE for it.
TEST_F(DemoProgram, ACameraWindowResizedOnItsOwnChannelKeepsItsDecoderCall)
{
    RUN_IN_NETNS(); // the decoder matrix's fixed link port
    DemoPorts ports = DemoPorts::Free();
    ports.gb = kGbDecoderLinkPort;
    ASSERT_NO_FATAL_FAILURE(StartDemo(ports));
    ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());
    ASSERT_TRUE(demo->WaitForOutput("plexa_demo: processor got <vonf>", 30000)) << demo->Output();
    ASSERT_TRUE(WaitUntil([&] { return Named(RT_SIGNAL, L"GB28181 camera 2").size() == 1; }, 60000))
        << demo->Output();
    auto wall = One<WALL_RESOURCE>(RT_WALL, L"Demo wall");
    auto camera1 = One<SIGNAL_RESOURCE>(RT_SIGNAL, L"GB28181 camera 1");
    auto camera2 = One<SIGNAL_RESOURCE>(RT_SIGNAL, L"GB28181 camera 2");
    ASSERT_TRUE(wall && camera1 && camera2);
    ASSERT_NO_FATAL_FAILURE(ClearWall(wall->oid));
    const std::size_t invitesBefore = Count("plexa_demo: GB28181 decoder got INVITE ");
    std::uint32_t window = 0;
    ASSERT_NO_FATAL_FAILURE(OpenAt(wall->oid, camera1->oid, {0, 0, 1920, 1080}, window));
    ASSERT_TRUE(WaitUntil([&] { return Count("plexa_demo: GB28181 decoder got INVITE ") > invitesBefore; }, 30000))
        << demo->Output();
    const std::size_t invites = Count("plexa_demo: GB28181 decoder got INVITE ");
    const std::size_t byes = Count("plexa_demo: GB28181 decoder got BYE ");
    std::wstring end;
    for (const TVK_RECT rect : {TVK_RECT{0, 0, 1400, 900}, TVK_RECT{100, 60, 1400, 900}, TVK_RECT{0, 0, 1920, 1080}})
        ASSERT_EQ(MoveWndSTL(wall->oid, static_cast<std::int32_t>(window), &rect, end, kWaitMs), Master(0));
    // What the changes sent has come to the decoder once a later play has.
    std::uint32_t barrier = 0;
    ASSERT_NO_FATAL_FAILURE(OpenAt(wall->oid, camera2->oid, {1920, 0, 1920, 1080}, barrier));
    ASSERT_TRUE(WaitUntil([&] { return Count("plexa_demo: GB28181 decoder got INVITE ") > invites; }, 30000))
        << demo->Output();
    EXPECT_EQ(Count("plexa_demo: GB28181 decoder got INVITE "), invites + 1) << "only camera 2's\n" << demo->Output();
    EXPECT_EQ(Count("plexa_demo: GB28181 decoder got BYE "), byes) << demo->Output();
    std::map<std::uint32_t, std::uint64_t> closed;
    EXPECT_EQ(CloseMultiWndSTL(wall->oid, {window, barrier}, 0, closed, end, kWaitMs, false, nullptr), Master(0));
    EXPECT_TRUE(WaitUntil([&] { return Count("plexa_demo: GB28181 decoder got BYE ") >= byes + 2; }, 30000))
        << "closing stops both plays\n"
        << demo->Output();
}

// An operator whose own signals hold GB28181 camera 1 only, who uses every
// wall.
// A camera window the master restores at its start ("q", then the master
// started again on the same database) is played again: the GB28181 decoder
// gets a new INVITE for it, with nothing asked of the client.
TEST_F(DemoProgram, ACameraWindowRestoredAtTheMastersStartIsPlayedAgain)
{
    RUN_IN_NETNS(); // the decoder matrix's fixed link port
    DemoPorts ports;
    std::shared_ptr<WALL_RESOURCE> wall;
    std::uint32_t handle = 0;
    ASSERT_NO_FATAL_FAILURE(PlayCameraThenStopTheMaster(ports, wall, handle));
    const char *invite = kDecoderInvite;
    const std::size_t played = Count(invite);
    ASSERT_TRUE(master.Launch()) << master.service->Output();
    EXPECT_TRUE(WaitUntil([&] { return Count(invite) > played; }, 60000))
        << "no play of the restored camera window\n"
        << demo->Output() << "\nmaster:\n"
        << master.service->Output();
    ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());
    std::list<TVK_WINDOW> shown;
    ASSERT_EQ(QuickEnumWallWndSTL(wall->oid, shown, 2, kWaitMs), Master(0));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(static_cast<std::uint32_t>(shown.front().handle), handle) << "the window restored with its id";
}

// As after a power cut, where the services manager starts the master and
// the services each on its own: the master and the demo with its GB28181
// service end, the master starts first and restores the camera window while
// nothing serves the decoder matrix's link, and the service comes up later.
// The master tries the decoder matrix's switch again until the service
// takes it: the new demo's decoder gets an INVITE for the restored window,
// with nothing asked of the client.
TEST_F(DemoProgram, ACameraWindowRestoredBeforeTheGbServiceIsUpIsPlayedOnceItIs)
{
    RUN_IN_NETNS(); // the decoder matrix's fixed link port
    DemoPorts ports;
    std::shared_ptr<WALL_RESOURCE> wall;
    std::uint32_t handle = 0;
    ASSERT_NO_FATAL_FAILURE(PlayCameraThenStopTheMaster(ports, wall, handle));
    const char *invite = kDecoderInvite;
    ASSERT_NO_FATAL_FAILURE(StopDemo()); // its GB28181 service ends with it
    ASSERT_TRUE(master.Launch()) << master.service->Output();
    // The start has restored the window; its decoder switch found no service.
    ASSERT_TRUE(master.service->WaitForOutput("tried again every", 30000)) << master.service->Output();
    ASSERT_NO_FATAL_FAILURE(StartDemo(ports));
    EXPECT_TRUE(WaitUntil([&] { return Count(invite) > 0; }, 90000))
        << "no play of the restored camera window once the GB28181 service is up\n"
        << demo->Output() << "\nmaster:\n"
        << master.service->Output();
    EXPECT_TRUE(master.service->WaitForOutput("the window shows its picture again", 30000))
        << master.service->Output();
    ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());
    std::list<TVK_WINDOW> shown;
    ASSERT_EQ(QuickEnumWallWndSTL(wall->oid, shown, 2, kWaitMs), Master(0));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(static_cast<std::uint32_t>(shown.front().handle), handle) << "the window restored with its id";
}

// A restored camera window whose decoder switch the GB28181 service
// refuses is not counted shown: while a service on the link's port
// answers its play with a refusal, the master logs the refusal with the
// service's words and tries again, never "the window shows its picture
// again"; once the real service is back, the window plays and the log says
// so.
TEST_F(DemoProgram, ARestoredCameraWindowTheServiceRefusesIsNotCountedShownUntilItPlays)
{
    RUN_IN_NETNS(); // the decoder matrix's fixed link port
    DemoPorts ports;
    std::shared_ptr<WALL_RESOURCE> wall;
    std::uint32_t handle = 0;
    ASSERT_NO_FATAL_FAILURE(PlayCameraThenStopTheMaster(ports, wall, handle));
    ASSERT_NO_FATAL_FAILURE(StopDemo()); // its GB28181 service ends with it
    const std::string refusal = "the camera's sub-platform is not registered yet.";
    std::atomic<int> plays{0};
    // The stand-in proves the site's secret, as the service it stands for:
    // the master's links send nothing to a far end that does not.
    const std::string secret = serviceauth::ReadServiceSecret(master.dir.path().wstring() + L"/");
    ASSERT_FALSE(secret.empty()) << "the demo's site has no services' secret";
    auto standIn = std::make_unique<devtest::TcpDevice>(
        kGbDecoderLinkPort, gbtest::AnswerLikeTheService(
                                [&](const gbtest::LinkFrame &f) {
                                    gbtest::StandInAnswer a;
                                    if (f.words[2] == gbproto::CMD_GB28181PLATFORM_PLAY) {
                                        ++plays;
                                        a.status = (std::uint64_t(0x10001) << 32) | 0x2006;
                                        a.reason = "Camera was not played: " + refusal;
                                    }
                                    return a;
                                },
                                secret));
    ASSERT_TRUE(standIn->Listening());
    ASSERT_TRUE(master.Launch()) << master.service->Output();
    ASSERT_TRUE(master.service->WaitForOutput("tried again every", 30000)) << master.service->Output();
    EXPECT_NE(master.service->Output().find("the GB28181 service answered: Camera was not played: " + refusal),
              std::string::npos)
        << master.service->Output();
    // The restore's play and two tries, each refused.
    ASSERT_TRUE(WaitUntil([&] { return plays >= 3; }, 30000)) << plays << "\n" << master.service->Output();
    EXPECT_EQ(master.service->Output().find("the window shows its picture again"), std::string::npos)
        << "a refused switch was counted done\n"
        << master.service->Output();

    standIn.reset();
    ASSERT_NO_FATAL_FAILURE(StartDemo(ports));
    EXPECT_TRUE(WaitUntil([&] { return Count(kDecoderInvite) > 0; }, 90000))
        << "no play of the restored camera window once the GB28181 service takes it\n"
        << demo->Output() << "\nmaster:\n"
        << master.service->Output();
    EXPECT_TRUE(master.service->WaitForOutput("the window shows its picture again", 30000))
        << master.service->Output();
}

class DemoSteering : public DemoProgram {
protected:
    std::string SeedSql() const override
    {
        return qsvtest::SeedUserSql("steerer", "pw-steerer", true) +
               "\nUPDATE RT_USER SET SIGNALOPTION = 1 WHERE OID = 'RT_USER.steerer';\n"
               "INSERT INTO USER_OPERABLE_RES (USERID, RESOURCEID, RESOURCETYPE) VALUES "
               "('RT_USER.steerer', 'GB28181.RT_SIGNAL.34020000002000000011.34020000001320000001', 'RT_SIGNAL');\n";
    }
};

// Steering a camera through its window on a wall takes the right to control
// it: the operator steers camera 1's window, not camera 2's, which he only
// sees there (0x1012, and the lower platform gets nothing of it); the
// administrator steers both.
TEST_F(DemoSteering, ACameraSeenOnlyOnAWallIsWatchedThereNotSteered)
{
    RUN_IN_NETNS(); // the decoder matrix's fixed link port
    DemoPorts ports = DemoPorts::Free();
    ports.gb = kGbDecoderLinkPort;
    ASSERT_NO_FATAL_FAILURE(StartDemo(ports));
    ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());
    ASSERT_TRUE(demo->WaitForOutput("plexa_demo: processor got <vonf>", 30000)) << demo->Output();
    ASSERT_TRUE(WaitUntil([&] { return Named(RT_SIGNAL, L"GB28181 camera 2").size() == 1; }, 60000))
        << demo->Output();
    auto wall = One<WALL_RESOURCE>(RT_WALL, L"Demo wall");
    auto own = One<SIGNAL_RESOURCE>(RT_SIGNAL, L"GB28181 camera 1");
    auto seen = One<SIGNAL_RESOURCE>(RT_SIGNAL, L"GB28181 camera 2");
    ASSERT_TRUE(wall && own && seen);
    ASSERT_EQ(own->oid, L"GB28181.RT_SIGNAL.34020000002000000011.34020000001320000001");
    ASSERT_NO_FATAL_FAILURE(ClearWall(wall->oid));
    std::uint32_t ownWindow = 0, seenWindow = 0;
    ASSERT_NO_FATAL_FAILURE(OpenAt(wall->oid, own->oid, {0, 0, 1920, 1080}, ownWindow));
    ASSERT_NO_FATAL_FAILURE(OpenAt(wall->oid, seen->oid, {1920, 0, 1920, 1080}, seenWindow));

    qsvtest::MasterClient op;
    ASSERT_TRUE(op.Connect(master.port));
    const qsvtest::Reply login = op.Login("steerer", "pw-steerer");
    ASSERT_TRUE(login.status && *login.status == Master(0)) << login.xml;
    auto up = [](std::uint32_t handle) {
        return "<request version=\"1\"><record><action>PTZ_UP</action><handle>" + std::to_string(handle) +
               "</handle><speed>32</speed><index>0</index><stop>false</stop><output>IPVIDEO</output></record>"
               "</request>";
    };
    const std::string ptzLine = "plexa_demo: GB28181 lower platform got PTZ ";
    const std::size_t before = Count(ptzLine);
    // His own camera's window: the plug-in's first command starts its link
    // to the service, so it is asked again until that is up.
    std::uint64_t steered = 0;
    EXPECT_TRUE(WaitUntil(
        [&] {
            const qsvtest::Reply r = op.Request(0x3016, up(ownWindow));
            steered = r.status ? *r.status : ~0ull;
            return steered == Master(0);
        },
        30000))
        << Hex(steered);
    ASSERT_TRUE(WaitUntil([&] { return Count(ptzLine) > before; }, 30000)) << demo->Output();
    const std::size_t afterOwn = Count(ptzLine);

    // The window of the camera he only sees: refused.
    const qsvtest::Reply refused = op.Request(0x3016, up(seenWindow));
    ASSERT_TRUE(refused.status) << refused.xml;
    EXPECT_EQ(*refused.status, Master(0x1012)) << refused.xml;

    // The administrator steers it; once that command has reached the lower
    // platform, the refused one would have before it.
    PTZ_CONTROL_PARAM adminUp;
    adminUp.handle = static_cast<std::int32_t>(seenWindow);
    adminUp.action = 1; // up
    adminUp.speed = 32;
    adminUp.output = 3; // IPVIDEO
    std::wstring end;
    EXPECT_EQ(PTZControl(&adminUp, 5000, &end), Master(0)) << "the administrator steers every camera";
    EXPECT_TRUE(WaitUntil([&] { return Count(ptzLine) > afterOwn; }, 30000)) << demo->Output();
    EXPECT_EQ(Count(ptzLine), afterOwn + 1) << "nothing of the refused command reached the lower platform";
}

// The LED wall's sending box is fed by the described processor's outputs 2
// and 3: a window on the LED wall's first cabinet opens on the processor
// where its output 2 begins (x 1920 of its outputs), and closes there.
TEST_F(DemoProgram, AWindowOnTheLedWallOpensOnTheDescribedProcessorsOutputsFeedingIt)
{
    RUN_IN_NETNS();
    ASSERT_NO_FATAL_FAILURE(StartDemo(DemoPorts::Free()));
    ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());
    auto signal = One<SIGNAL_RESOURCE>(RT_SIGNAL, demo::kDescribedSignalName);
    auto wall = One<WALL_RESOURCE>(RT_WALL, demo::kLedWallName);
    auto processor = One<PROCESSOR_RESOURCE>(RT_PROCESSOR, L"Demo described processor");
    ASSERT_TRUE(signal && wall && processor);
    ASSERT_EQ(wall->pro.size(), 1u);
    EXPECT_EQ(wall->pro.front().oid, processor->oid);
    EXPECT_EQ(wall->lsp.size(), 2u);
    // Opened once the master holds the processor up: the windows it holds on
    // a processor coming up are reopened there, and a close meanwhile finds
    // none.
    ASSERT_TRUE(demo->WaitForOutput("plexa_demo: described processor up (1)", 30000)) << demo->Output();
    std::wstring end;
    std::list<WALL_WND_OPRESULT<WndOpresultIndex>> out;
    ASSERT_TRUE(OpenOnceTaken(wall->oid, signal->oid, out)) << demo->Output();
    EXPECT_TRUE(demo->WaitForOutput("plexa_demo: described processor shows 1 windows at 1920,0 1920x1080", 30000))
        << demo->Output();
    std::map<std::uint32_t, std::uint64_t> closed;
    EXPECT_EQ(CloseMultiWndSTL(wall->oid, {out.front().open.front().handle}, 0, closed, end, kWaitMs, false, nullptr),
              Master(0))
        << (closed.empty() ? std::string() : Hex(closed.begin()->second));
    EXPECT_TRUE(demo->WaitForOutput("plexa_demo: described processor shows 0 windows", 30000)) << demo->Output();
}

// As the client's window menu does it on the described processor's wall:
// the processor under the window names hiding and showing among its window
// options, and each reaches the processor's simulator; the master keeps the
// window's shown style as the processor left it.
TEST_F(DemoProgram, AWindowOnTheDescribedProcessorsWallIsHiddenAndShownOnTheProcessor)
{
    RUN_IN_NETNS();
    ASSERT_NO_FATAL_FAILURE(StartDemo(DemoPorts::Free()));
    ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());
    auto signal = One<SIGNAL_RESOURCE>(RT_SIGNAL, demo::kDescribedSignalName);
    auto wall = One<WALL_RESOURCE>(RT_WALL, demo::kDescribedWallName);
    auto processor = One<PROCESSOR_RESOURCE>(RT_PROCESSOR, L"Demo described processor");
    ASSERT_TRUE(signal && wall && processor);
    std::wstring end;
    std::set<std::wstring> options;
    ASSERT_TRUE(WaitUntil(
        [&] {
            options.clear();
            EnumDeviceOption(wall->oid, processor->oid, RT_PROCESSOR, L"", L"Window", options, kWaitMs, end, nullptr);
            return options.count(L"WinImageHide") == 1;
        },
        30000))
        << "the processor names no picture hide (its link is not up?)";
    EXPECT_EQ(options.count(L"WinImageShow"), 1u);

    // The window opens once the driver's link to the processor is up (it
    // connects every 2 s) and the master holds it up (see the LED wall's test).
    ASSERT_TRUE(demo->WaitForOutput("plexa_demo: described processor up (1)", 30000)) << demo->Output();
    std::list<WALL_WND_OPRESULT<WndOpresultIndex>> out;
    ASSERT_TRUE(OpenOnceTaken(wall->oid, signal->oid, out)) << demo->Output();
    const std::uint32_t handle = out.front().open.front().handle;
    constexpr unsigned kShown = 0x1; // the window style's "shown" bit
    auto style = [&]() -> std::optional<unsigned> {
        std::list<TVK_WINDOW_PTR> all;
        EnumWallWndSTLEx(wall->oid, 2, all, kWaitMs);
        for (const auto &w : all)
            if (w && w->handle == handle)
                return w->style;
        return std::nullopt;
    };
    auto shown = [&](bool want) {
        return WaitUntil([&] { return style() && bool(*style() & kShown) == want; }, 10000);
    };
    ASSERT_TRUE(shown(true));
    // The option's value is the window's style after it, as the menu sends it.
    const std::size_t hides = Count("plexa_demo: described processor got HIDE ");
    DEVICE_OPTION_VALUE hide;
    hide.oid = L"WinImageHide";
    hide.value = std::to_wstring(*style() & ~unsigned(kShown));
    EXPECT_EQ(SetWindowOptionSTL(wall->oid, int(handle), hide, kWaitMs), Master(0));
    EXPECT_TRUE(WaitUntil([&] { return Count("plexa_demo: described processor got HIDE ") > hides; }, 30000))
        << demo->Output();
    EXPECT_TRUE(shown(false));

    const std::size_t shows = Count("plexa_demo: described processor got SHOW ");
    DEVICE_OPTION_VALUE show;
    show.oid = L"WinImageShow";
    show.value = std::to_wstring(*style() | kShown);
    EXPECT_EQ(SetWindowOptionSTL(wall->oid, int(handle), show, kWaitMs), Master(0));
    EXPECT_TRUE(WaitUntil([&] { return Count("plexa_demo: described processor got SHOW ") > shows; }, 30000))
        << demo->Output();
    EXPECT_TRUE(shown(true));

    std::map<std::uint32_t, std::uint64_t> closed;
    EXPECT_EQ(CloseMultiWndSTL(wall->oid, {handle}, 0, closed, end, kWaitMs, false, nullptr), Master(0));
}

// The preview pane of a GB28181 camera: pulled from the demo's preview
// service (a logged-in viewer presents its session ticket first), the
// camera's H.264 frames, decoded, show a picture that moves.
TEST_F(DemoProgram, AGb28181CameraOfTheDemoShowsAMovingPictureInThePreview)
{
    RUN_IN_NETNS();
    qsvtest::ServiceProcess::CopyExecutable(master.dir, "QSV_VideoPreviewSrv");
    CopyPlugin("plugins", "QSV_GB28181Preview_Protocal.so");
    const DemoPorts ports = DemoPorts::Free();
    ASSERT_NO_FATAL_FAILURE(StartDemo(ports));
    ASSERT_TRUE(demo->WaitForOutput("plexa_demo: preview service started", 30000)) << demo->Output();
    ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());
    std::shared_ptr<SIGNAL_RESOURCE> camera;
    ASSERT_TRUE(WaitUntil([&] { return (camera = One<SIGNAL_RESOURCE>(RT_SIGNAL, L"GB28181 camera 2")) != nullptr; },
                          60000))
        << demo->Output();
    std::wstring ticket;
    ASSERT_TRUE(QSV_GetSessionTicket(ticket));
    pvtest::WallViewClient viewer;
    ASSERT_TRUE(WaitUntil([&] { return viewer.Connect(ports.preview, 1000); }, 30000)) << demo->Output();
    ASSERT_TRUE(viewer.PresentTicket(ticket));
    // The preview service takes the camera in from the master's push: the
    // pull is repeated until frames come.
    vcodec::CDecoder decoder;
    std::vector<std::uint8_t> first, last;
    int pictures = 0;
    const auto picture = [&](const pvtest::WirePacket &p) {
        std::uint32_t format = 1, length = 0;
        if (p.words[2] != 0x90002 || p.body.size() < 84)
            return false;
        std::memcpy(&format, p.body.data(), 4);
        std::memcpy(&length, p.body.data() + 80, 4);
        if (format != 0 || p.body.size() < 84 + std::size_t(length) ||
            !decoder.Decode(reinterpret_cast<const std::uint8_t *>(p.body.data()) + 84, static_cast<int>(length),
                            vcodec::kCodecH264))
            return false;
        const AVFrame *f = decoder.Picture();
        std::vector<std::uint8_t> luma;
        for (int y = 0; f && y < f->height; ++y)
            luma.insert(luma.end(), f->data[0] + y * f->linesize[0], f->data[0] + y * f->linesize[0] + f->width);
        (first.empty() ? first : last) = std::move(luma);
        // A second of pictures apart.
        return ++pictures > 25;
    };
    bool moving = false;
    for (int attempt = 0; attempt < 6 && !moving; ++attempt) {
        const std::uint32_t pulled = viewer.Pull({camera->oid});
        pvtest::WirePacket reply;
        EXPECT_TRUE(viewer.WaitReply(pulled, reply, 10000)) << "the pull is answered";
        pvtest::WirePacket frame;
        if (viewer.WaitPacket(picture, frame, 10000))
            moving = !first.empty() && first.size() == last.size() && first != last;
    }
    EXPECT_GT(pictures, 25) << "the camera's pictures reached the viewer\n" << demo->Output();
    EXPECT_TRUE(moving) << "a second apart, the camera's pictures differ";
    EXPECT_TRUE(demo->WaitForOutput("plexa_demo: GB28181 lower platform got INVITE " +
                                        pugi::as_utf8(camera->extra[L"deviceID"]),
                                    1000));
}

// The demo's GB28181 cameras are PTZ cameras: a PTZ command of the master's
// request (0x3016) for one of them reaches the lower platform.
TEST_F(DemoProgram, AGb28181CameraOfTheDemoIsSteeredOnTheLowerPlatform)
{
    RUN_IN_NETNS();
    ASSERT_NO_FATAL_FAILURE(StartDemo(DemoPorts::Free()));
    ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());
    std::shared_ptr<SIGNAL_RESOURCE> camera;
    ASSERT_TRUE(WaitUntil([&] { return (camera = One<SIGNAL_RESOURCE>(RT_SIGNAL, L"GB28181 camera 1")) != nullptr; },
                          60000))
        << demo->Output();
    PTZ_CONTROL_PARAM up;
    up.handle = -1;
    up.action = 1; // up
    up.speed = 32;
    up.id = camera->oid;
    up.output = 3; // IPVIDEO
    std::wstring end;
    // The plug-in's first command starts its link to the service: "not
    // connected" until it is up.
    std::uint64_t result = 0;
    EXPECT_TRUE(WaitUntil(
        [&] {
            result = PTZControl(&up, 5000, &end);
            return result == Master(0);
        },
        30000))
        << Hex(result);
    EXPECT_TRUE(demo->WaitForOutput("plexa_demo: GB28181 lower platform got PTZ A50F0108002000DD", 30000))
        << demo->Output();
}

// The power distribution box's outlets switch on its simulator through the
// master's requests, and the state read back shows it.
TEST_F(DemoProgram, AnOutletOfThePowerBoxSwitchesOnItsSimulator)
{
    RUN_IN_NETNS();
    ASSERT_NO_FATAL_FAILURE(StartDemo(DemoPorts::Free()));
    ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());
    auto box = One<DVS_RESOURCE>(RT_DVS, L"Demo power distribution box");
    ASSERT_NE(box, nullptr);
    // Its record holds its ten outlets as the box's dialog stores them, so
    // the "Switch" window shows ten switches.
    EXPECT_EQ(box->model, L"10");
    ASSERT_EQ(box->extra.size(), 10u);
    EXPECT_EQ(box->extra[L"2000"], L"Other:Outlet 1");
    EXPECT_EQ(box->extra[L"2009"], L"Other:Outlet 10");
    PROC_POWER_PARAM outlet;
    outlet.oid = box->oid;
    outlet.model = L"3"; // the outlet
    outlet.action = PROC_POWER_OFF;
    std::wstring end;
    ASSERT_EQ(PDXPowerControl(&outlet, kWaitMs, &end), Master(0));
    EXPECT_TRUE(demo->WaitForOutput("plexa_demo: power box got OFF 3", 30000)) << demo->Output();
    std::list<int32_t> states;
    ASSERT_EQ(GetPDXPowerState(&outlet, &states, &end, kWaitMs), 0u); // its designed success keeps module 0
    ASSERT_GE(states.size(), 3u);
    EXPECT_EQ(*std::next(states.begin(), 2), 0);
    EXPECT_EQ(states.front(), 1);
    outlet.action = PROC_POWER_ON;
    ASSERT_EQ(PDXPowerControl(&outlet, kWaitMs, &end), Master(0));
    EXPECT_TRUE(demo->WaitForOutput("plexa_demo: power box got ON 3", 30000)) << demo->Output();
}

// The LED wall operations of the demo's LED wall reach its sending box
// through the master's device option request (0x4011) and the sending-box
// library: the brightness and the test picture of the wall's first cabinet
// are written to every receiving card of the box (read from what the
// simulated box received).
TEST_F(DemoProgram, TheLedWallsOperationsReachItsSendingBox)
{
    RUN_IN_NETNS();
    ASSERT_NO_FATAL_FAILURE(StartDemo(DemoPorts::Free()));
    // The wall was made on the box as the demo set it up.
    EXPECT_TRUE(demo->WaitForOutput("plexa_demo: LED sending box got the LED wall", 30000)) << demo->Output();
    ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());
    auto wall = One<WALL_RESOURCE>(RT_WALL, demo::kLedWallName);
    ASSERT_NE(wall, nullptr);
    ASSERT_EQ(wall->lsp.size(), 2u);
    const std::wstring cabinet = wall->lsp.front().oid;
    EXPECT_EQ(cabinet, demo::LedCabinetId(0));
    struct Case {
        const wchar_t *key, *value;
        std::string received;
    };
    const std::vector<Case> cases = {
        {L"Brightnesspct", L"70", "brightness 70"},
        {L"Brightnesspct", L"35", "brightness 35"},
        {L"TestPattern", L"3", "test picture 3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.received);
        DEVICE_OPTION_VALUE option;
        option.oid = c.key;
        option.value = c.value;
        std::wstring end;
        const std::uint64_t r = SetDeviceOption(wall->oid, cabinet, RT_CUBE, L"", {option}, end, kWaitMs, nullptr);
        EXPECT_EQ(r & 0xFFFFFFFFu, 0u) << Hex(r);
        EXPECT_TRUE(demo->WaitForOutput("plexa_demo: LED sending box got " + c.received, 30000)) << demo->Output();
    }
}

// The room equipment is commanded on its host through the master's central
// control request (0x8100): each command reaches the host as the demo's
// table has it (kind, action, unit from 0x10; the air conditioner's unit
// selected first, its temperature as the step above its range's 16).
TEST_F(DemoProgram, TheRoomEquipmentIsCommandedOnItsHost)
{
    RUN_IN_NETNS();
    ASSERT_NO_FATAL_FAILURE(StartDemo(DemoPorts::Free()));
    ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());
    auto room = One<CENTRAL_RESOURCE>(RT_CREATOR, L"Demo room equipment");
    ASSERT_NE(room, nullptr);
    ASSERT_EQ(room->light.size(), 3u);
    ASSERT_EQ(room->AC.size(), 1u);
    ASSERT_EQ(room->volume.size(), 1u);
    ASSERT_EQ(room->curtain.size(), 2u);
    EXPECT_EQ(room->curtain.back().name, L"Projection screen") << "shown on the curtain page";
    EXPECT_TRUE(room->screen.empty()) << "the client's central control shows no screens";
    auto command = [](const CENTRAL_BASE_INFO &item, int action, int value = 0) {
        CENTRAL_CONTROL_CMD c;
        c.oid = item.oid;
        c.channel = static_cast<std::uint32_t>(item.channel);
        c.name = item.name;
        c.action = action;
        c.value = value;
        return c;
    };
    struct Case {
        const char *what;
        std::function<void(CENTRAL_CONTROL_STATE &)> set;
        std::vector<std::string> received;
    };
    const std::vector<Case> cases = {
        {"air conditioner to 24 degrees", [&](CENTRAL_CONTROL_STATE &s) { s.AC = {command(room->AC[0], 4, 24)}; },
         {"0E0010", "0E4408"}},
        {"wall lights on", [&](CENTRAL_CONTROL_STATE &s) { s.light = {command(room->light[1], 2)}; }, {"0A0111"}},
        {"curtain closed", [&](CENTRAL_CONTROL_STATE &s) { s.curtain = {command(room->curtain[0], 2)}; },
         {"0C0210"}},
        {"loudspeakers muted", [&](CENTRAL_CONTROL_STATE &s) { s.volume = {command(room->volume[0], 5)}; },
         {"0D0510"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CENTRAL_CONTROL_STATE state;
        state.oid = room->oid;
        c.set(state);
        std::wstring end;
        const std::uint64_t r = SetCentralControlState(&state, kWaitMs, &end);
        EXPECT_EQ(r, Master(0)) << Hex(r) << " " << pugi::as_utf8(end);
        for (const std::string &bytes : c.received)
            EXPECT_TRUE(demo->WaitForOutput("plexa_demo: room host got " + bytes, 30000)) << demo->Output();
    }
    // The light's new state, answered by the host, is the master's.
    EXPECT_TRUE(WaitUntil(
        [&] {
            auto now = One<CENTRAL_RESOURCE>(RT_CREATOR, L"Demo room equipment");
            return now && now->light.size() == 3 && now->light[1].open;
        },
        30000));
}

// With --client the demo starts the client beside it, which logs in to the
// master by itself with the login the demo hands it: the master lists its
// session (the client's description names the program).
TEST_F(DemoProgram, TheClientItStartsLogsInByItself)
{
    RUN_IN_NETNS();
    const fs::path client = fs::path(PLEXA_RUNTIME_DIR) / "PlexaExplorer";
    if (!fs::exists(client))
        GTEST_SKIP() << "the client is not built";
    // The client finds its skins, texts and plug-ins beside its own program.
    fs::create_symlink(client, master.dir.path() / "PlexaExplorer");
    const std::string own = master.dir.path().string();
    ASSERT_NO_FATAL_FAILURE(StartDemoWith(
        {"--client"}, {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + own, "XDG_CONFIG_HOME=" + own}));
    ASSERT_TRUE(demo->WaitForOutput("plexa_demo: client started", 30000)) << demo->Output();
    ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());
    std::wstring users;
    EXPECT_TRUE(WaitUntil(
        [&] {
            users.clear();
            return OnlineUsers(&users) == Master(0) && users.find(L"PlexaExplorer") != std::wstring::npos;
        },
        60000))
        << pugi::as_utf8(users) << demo->Output();
}

namespace {

// A stand-in for the client beside the demo: it starts its successor (a
// process that outlives it, its pid written to the file returned) and ends,
// as the client's log-out does.
fs::path WriteStandInClient(const fs::path &dir)
{
    const fs::path stand = dir / "PlexaExplorer";
    const fs::path successor = dir / "successor.pid";
    {
        std::ofstream script(stand);
        script << "#!/bin/sh\nsleep 300 &\necho $! > '" << successor.string() << ".tmp'\nmv '"
               << successor.string() << ".tmp' '" << successor.string() << "'\nexit 0\n";
    }
    fs::permissions(stand, fs::perms::owner_all);
    return successor;
}

} // namespace

// A log-out ends the client and starts it again as a new process: the demo's
// end stops that one too, however often it happened. The program beside the
// demo stands in for the client: it starts its successor (a process that
// outlives it) and ends, as the client's log-out does.
TEST_F(DemoProgram, TheDemosEndStopsTheClientsALogOutStartedAgain)
{
    RUN_IN_NETNS();
    const fs::path successor = WriteStandInClient(master.dir.path());
    ASSERT_NO_FATAL_FAILURE(StartDemoWith({"--client"}, {}));
    ASSERT_TRUE(demo->WaitForOutput("plexa_demo: client started", 30000)) << demo->Output();
    long pid = 0;
    ASSERT_TRUE(WaitUntil([&] { return std::ifstream(successor) >> pid && pid > 0; }, 30000));
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), 0), 0) << "the successor runs";
    StopDemo();
    EXPECT_NE(::kill(static_cast<pid_t>(pid), 0), 0) << "the successor outlived the demo";
    if (::kill(static_cast<pid_t>(pid), 0) == 0)
        ::kill(static_cast<pid_t>(pid), SIGKILL);
}

namespace {

// The processes whose parent is `pid` (every thread's children).
std::vector<long> ChildrenOf(long pid)
{
    std::vector<long> out;
    std::error_code ec;
    for (const auto &task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream children(task.path() / "children");
        for (long child = 0; children >> child;)
            out.push_back(child);
    }
    return out;
}

// Whether the process has ended and waits, a zombie, for its parent.
bool IsZombie(long pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

} // namespace

// Each log-out ends the client after it started its successor: the demo
// reaps the one that ended at once, and the successor it adopted when that
// one ends in turn; none is left a zombie until the demo's end. The stand-in
// client is the one of the tests above.
TEST_F(DemoProgram, AClientALogOutEndedIsNotLeftAZombie)
{
    RUN_IN_NETNS();
    const fs::path successor = WriteStandInClient(master.dir.path());
    ASSERT_NO_FATAL_FAILURE(StartDemoWith({"--client"}, {}));
    ASSERT_TRUE(demo->WaitForOutput("plexa_demo: client started", 30000)) << demo->Output();
    long pid = 0;
    ASSERT_TRUE(WaitUntil([&] { return std::ifstream(successor) >> pid && pid > 0; }, 30000));
    auto zombies = [&] {
        std::vector<long> out;
        for (const long child : ChildrenOf(demo->Pid()))
            if (IsZombie(child))
                out.push_back(child);
        return out;
    };
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::vector<long> children = ChildrenOf(demo->Pid());
            return std::find(children.begin(), children.end(), pid) != children.end();
        },
        30000))
        << "the successor was not adopted by the demo";
    EXPECT_TRUE(WaitUntil([&] { return zombies().empty(); }, 20000)) << "the client that ended is left a zombie";
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGTERM), 0);
    EXPECT_TRUE(WaitUntil([&] { return ::kill(static_cast<pid_t>(pid), 0) != 0; }, 20000))
        << "the adopted successor that ended is left a zombie";
    EXPECT_EQ(zombies(), std::vector<long>{});
    StopDemo();
}

// Ctrl-C in make run's terminal (SIGINT to its foreground group) or a
// SIGTERM ends the demo as its master's end does: the client a log-out
// started again and every service the demo started end with it, and the demo
// ends with 0. The stand-in client is the one of the test above.
TEST_F(DemoProgram, ASignalEndsTheDemoAsTheMastersEndDoes)
{
    RUN_IN_NETNS();
    const fs::path successor = WriteStandInClient(master.dir.path());
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        fs::remove(successor);
        ASSERT_NO_FATAL_FAILURE(StartDemoWith({"--client"}, {}));
        ASSERT_TRUE(demo->WaitForOutput("plexa_demo: client started", 30000)) << demo->Output();
        long pid = 0;
        ASSERT_TRUE(WaitUntil([&] { return std::ifstream(successor) >> pid && pid > 0; }, 30000));
        // The successor, adopted by the demo, and the services it started.
        std::vector<long> started;
        ASSERT_TRUE(WaitUntil(
            [&] {
                started = ChildrenOf(demo->Pid());
                return std::find(started.begin(), started.end(), pid) != started.end();
            },
            30000))
            << "the successor was not adopted by the demo";
        ASSERT_TRUE(demo->Kill(signal));
        EXPECT_EQ(demo->WaitExit(30000), 0) << demo->Output();
        EXPECT_NE(demo->Output().find("plexa_demo: stopping on a signal"), std::string::npos) << demo->Output();
        demo.reset();
        for (const long child : started) {
            EXPECT_NE(::kill(static_cast<pid_t>(child), 0), 0) << "process " << child << " outlived the demo";
            if (::kill(static_cast<pid_t>(child), 0) == 0)
                ::kill(static_cast<pid_t>(child), SIGKILL);
        }
    }
}

namespace {

// The idle time of the quiet-run check: PLEXA_IDLE_SECONDS, default 60 s
// (CI's; the long check by hand is 300).
int IdleSeconds()
{
    const char *v = std::getenv("PLEXA_IDLE_SECONDS");
    const int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : 60;
}

} // namespace

// The run is set up once the GB28181 service has published its cameras and
// the preview service has taken in what the master pushed about them: a
// marker signal added after the cameras is seen by the preview service
// after everything pushed before it (it takes the pushed messages in order).
void WaitUntilSetUp(int masterPort, const std::filesystem::path &dir)
{
    ASSERT_EQ(plexa::protocol::ResultStatus(DllInit()), 0u);
    struct Uninit {
        ~Uninit()
        {
            QSV_Logout(nullptr);
            DisConnect();
            DllUninit();
        }
    } uninit;
    ASSERT_EQ(plexa::protocol::ResultStatus(ConnectToTVK("127.0.0.1", masterPort, 5000)), 0u);
    MASTER_SYSTEM_INFO info;
    ASSERT_EQ(QSV_Login(kAdmin, kAdminPwd, L"quiet-run", info), Master(0));
    const TVK_RES_TYPE signalType = RT_SIGNAL;
    auto cameras = [&] {
        TVK_RESOURCE_LIST all;
        std::wstring end;
        EnumResourceByTypeSTL(&signalType, all, true, kWaitMs, end);
        return std::count_if(all.begin(), all.end(),
                             [](const TVK_RESOURCE_PTR &r) { return r && r->name.starts_with(L"GB28181 camera "); });
    };
    ASSERT_TRUE(WaitUntil([&] { return cameras() == 3; }, 60000)) << "the GB28181 cameras were not published";
    std::wstring end;
    ASSERT_EQ(AddResourceSTL_s(&signalType, L"", {demo::SignalRecord(L"RT_SIGNAL.quiet-run", L"Quiet-run marker")},
                               end, kWaitMs),
              Master(0));
    const auto preview = dir / "TVK_PlexaServer" / "logs" / "QSV_VideoPreviewSrv" / "plexa_log.log";
    ASSERT_TRUE(WaitUntil([&] { return qsvtest::ReadFile(preview).find("Name: Quiet-run marker") != std::string::npos; },
                          60000))
        << "the preview service did not take in the marker signal";
    // One change of the master's resources reaches the preview service as
    // several messages, each answered by a refresh of its whole list (a
    // burst of the same lines within a moment): the idle time begins once
    // its log has stood still for a while.
    std::uintmax_t size = 0;
    auto since = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::error_code ec;
            const std::uintmax_t now = std::filesystem::file_size(preview, ec);
            if (now != size) {
                size = now;
                since = std::chrono::steady_clock::now();
            }
            return std::chrono::steady_clock::now() - since > std::chrono::seconds(5);
        },
        60000))
        << "the preview service's log never stood still";
}

// `make run` as it starts (demo/run.sh in a default runtime folder: the
// master, the demo, the preview and GB28181 services), left idle once the
// demo has set up its devices and the cameras are published: what
// its log files and console got during the idle time holds no line written
// more than twice, and the whole run no error line and none of the lines a
// misconfigured demo device makes (a failed login, a device off line).
TEST(DemoRun, AnIdleDefaultRunWithTheDemoLogsNoErrorAndNoLineOverAndOver)
{
    // The power box and the room equipment answer on fixed ports.
    RUN_IN_NETNS();
    namespace fs = std::filesystem;
    qsvtest::TempDir dir;
    qsvtest::ServiceProcess::PrepareDefaultRuntime(dir);
    for (const char *program : {"plexa_demo", "QSV_VideoPreviewSrv", "QSV_GB28181PlatformSrv"})
        qsvtest::ServiceProcess::CopyExecutable(dir, program);
    fs::copy_file(fs::path(PLEXA_SOURCE_DIR) / "demo" / "run.sh", dir.path() / "run.sh");
    std::vector<std::string> env = {"DEMO_CLIENT=0"};
    const DemoPorts ports = DemoPorts::Free();
    for (const auto &[name, port] : std::vector<std::pair<const char *, int>>{{"DEMO_SIMULATOR_PORT", ports.simulator},
                                                                               {"DEMO_PREVIEW_PORT", ports.preview},
                                                                               {"DEMO_CARD_PORT", ports.card},
                                                                               {"DEMO_MATRIX_PORT", ports.matrix},
                                                                               {"DEMO_GB_PORT", ports.gb},
                                                                               {"DEMO_GB_SIP_PORT", ports.gbSip},
                                                                               {"DEMO_Q_SERIES_PORT", ports.qSeries},
                                                                               {"DEMO_DESCRIBED_PORT", ports.described},
                                                                               {"DEMO_ROOM_PORT", ports.room}})
        env.push_back(std::string(name) + "=" + std::to_string(port));
    qsvtest::ServiceProcess run{dir, "run", "run.sh"};
    const int port = qsvtest::LaunchOnFreePorts([&](int p) -> qsvtest::ServiceProcess * {
        // A try whose ports another program took logged why it failed; the
        // findings are of the run that served.
        fs::remove_all(dir.path() / "TVK_PlexaServer");
        qsvtest::ServiceProcess::WriteDefaultConfig(dir, p);
        return run.StartWith({dir.path().string()}, env) && run.WaitForOutput("Press q or Q to exit.", 30000) ? &run
                                                                                                             : nullptr;
    });
    ASSERT_NE(port, 0) << run.Output();
    ASSERT_TRUE(run.WaitForOutput("plexa_demo: ready", 90000)) << run.Output();
    ASSERT_TRUE(run.WaitForOutput("plexa_demo: GB28181 platform service started", 30000)) << run.Output();
    // The room equipment's table, written by the demo before the master started.
    EXPECT_EQ(qsvtest::ReadFile(dir.path() / "CentralCmd.xml"), demo::kRoomCommands);
    ASSERT_NO_FATAL_FAILURE(WaitUntilSetUp(port, dir.path()));

    // Where each file stood when the idle time began.
    const fs::path logs = dir.path() / "TVK_PlexaServer";
    auto files = [&] {
        auto all = qsvtest::FilesUnder(logs);
        all.push_back(dir.path() / "run.out"); // the console
        return all;
    };
    std::map<fs::path, std::uintmax_t> start;
    for (const fs::path &f : files()) {
        std::error_code ec;
        start[f] = fs::file_size(f, ec);
    }
    EXPECT_FALSE(run.WaitForOutput("\x01 never written \x01", IdleSeconds() * 1000));
    ASSERT_FALSE(run.Ended()) << "the master ended while idle:\n" << run.Output();

    std::vector<qsvtest::LogFinding> repeated, errors, idleErrors;
    for (const fs::path &f : files()) {
        std::vector<qsvtest::LogFinding> before;
        qsvtest::ReadLog(f, repeated, idleErrors, start.count(f) ? start[f] : 0);
        qsvtest::ReadLog(f, before, errors);
    }
    // The described processor's login carries the user and password the
    // demo configured, so no failed login is logged; the GB28181 decoder
    // registers and keeps alive as a decoder on a site does, so the service
    // has it on line (and never logs it off line: its check comes every
    // three minutes, after the idle time of a default run).
    std::vector<std::string> untrue;
    bool decoderOnline = false;
    const std::string online = std::string("subPlatform  online, ID(IP): ") + demo::kGbDecoderSipId;
    for (const fs::path &f : files()) {
        const std::string text = qsvtest::ReadFile(f);
        for (const char *line : {"LOGIN failed", "SubPlatform offline"})
            if (text.find(line) != std::string::npos)
                untrue.push_back(f.filename().string() + ": " + line);
        decoderOnline = decoderOnline || text.find(online) != std::string::npos;
    }
    EXPECT_TRUE(decoderOnline) << "no log has \"" << online << "\"";
    ASSERT_TRUE(run.Type("q"));
    EXPECT_EQ(run.WaitExit(60000), 0) << run.Output();
    EXPECT_TRUE(untrue.empty()) << ::testing::PrintToString(untrue);
    EXPECT_TRUE(repeated.empty()) << "lines written more than twice while idle:" << qsvtest::Describe(repeated);
    EXPECT_TRUE(errors.empty()) << "error lines:" << qsvtest::Describe(errors);
    if (::testing::Test::HasFailure()) {
        // The whole logs, for a look at when the lines came.
        const fs::path keep = fs::path(PLEXA_TEST_BIN_DIR) / ".." / "artifacts" / "demo-idle-logs";
        std::error_code ec;
        fs::remove_all(keep, ec);
        fs::create_directories(keep, ec);
        fs::copy(logs, keep, fs::copy_options::recursive, ec);
        fs::copy_file(dir.path() / "run.out", keep / "run.out", ec);
        std::printf("the run's logs are kept in %s\n", keep.string().c_str());
    }
}
