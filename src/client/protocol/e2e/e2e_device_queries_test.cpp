// End-to-end tests of the device queries through the library's exports: the
// real master loading the recording fake processor driver (a processor of
// its model "FAKE MODEL" and a wall on it are added through the library),
// one table of cases per request: online systems, serial ports of a relay
// simulated on loopback, hardware information, driver parameters, version
// status, online states and monitoring lists, online-status probes and the
// seat commands.
#include "e2e_wall_fixture.h"

#include <QCL_PlexaProtocolHelper/ResourceApi.h>

#include <devtest/relay.h>

#include <pugixml.hpp>

#include <atomic>
#include <functional>
#include <sstream>

using namespace e2e;
using TConnection::TS_BOX_INFO;
using TConnection::TS_WORKSPACE_INFO;

namespace {


const wchar_t *kProc = L"RT_PROCESSOR.fake-1";
const wchar_t *kWall = L"RT_WALL.fake";
const wchar_t *kSignal = L"RT_SIGNAL.fake-in";
const wchar_t *kPingCube = L"RT_CUBE.ping-1";
constexpr unsigned kWait = 10000;
// What the fake driver answers to every call.
constexpr std::uint64_t kDriverOk = 0x20001ull << 32;

// A raw request document ("request", version 1); `fill` writes "record".
std::wstring RequestDoc(const std::function<void(pugi::xml_node)> &fill)
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("request");
    root.append_attribute("version") = "1";
    fill(root.append_child("record"));
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    return pugi::as_wide(out.str());
}

// The master with the fake driver, its processor, a signal and a wall.
class DeviceQueriesE2E : public DriverWallE2E {
protected:
    DeviceQueriesE2E() : DriverWallE2E("QSV_Fake.dll") {}
    void SetUp() override
    {
        // The runtime copy keeps what the folder holds before the start.
        std::filesystem::copy_file(std::filesystem::path(FAKE_DRIVERS) / "fake_driver_full.so",
                                   master.dir.path() / "QSV_Fake.so",
                                   std::filesystem::copy_options::overwrite_existing);
        ASSERT_NO_FATAL_FAILURE(DriverWallE2E::SetUp());
        auto processor = demo::ProcessorRecord(kProc, kSignal, 1);
        processor->model = L"FAKE MODEL";
        processor->ctrlstring = L"tcp://127.0.0.1:1";
        ASSERT_EQ(AddDevices(demo::SignalRecord(kSignal), processor, demo::WallRecord(kWall, kProc)), Master(0));
    }
};

// ---- 0x1009 ------------------------------------------------------------------------------------

TEST_F(DeviceQueriesE2E, OnlineSystemsByDriverModel)
{
    const struct {
        const wchar_t *text;
        std::uint64_t status;
    } cases[] = {
        {L"", Master(0x1012)},                     // nothing asked
        {L"no model part", Master(0x1012)},        // no colon
        {L"NO SUCH MODEL:host=1", Master(0x1001)}, // no driver serves it
        {L"FAKE MODEL:host=1", kDriverOk},         // the driver's own answer
    };
    for (const auto &c : cases) {
        std::list<PRO_ONLINESYS> systems;
        std::wstring end;
        EXPECT_EQ(EnumProOnlineSystem(c.text, &systems, kWait, &end), c.status) << Narrow(c.text);
        EXPECT_TRUE(systems.empty());
    }
}

// ---- 0x1008 ------------------------------------------------------------------------------------

TEST_F(DeviceQueriesE2E, SerialPortsOfARelayAndTheClientReleased)
{
    devtest::SerialRelaySim relay;
    relay.AddPort(3);
    relay.AddPort(1);
    std::list<std::wstring> ports;
    std::wstring end;
    const std::wstring named = L"HAlvo://127.0.0.1:" + std::to_wstring(relay.Port());
    ASSERT_EQ(EnumComPortList(&ports, named, kWait, &end), Master(0));
    EXPECT_EQ(ports, (std::list<std::wstring>{L"COM1", L"COM3"}));
    // The client made for the query is gone after it: the relay sees its
    // connection closed, and a second query connects anew.
    EXPECT_TRUE(WaitUntil([&] { return relay.Closed() == 1; }, 5000));
    ASSERT_EQ(EnumComPortList(&ports, named, kWait, &end), Master(0));
    EXPECT_TRUE(WaitUntil([&] { return relay.Closed() == 2; }, 5000));
}

TEST_F(DeviceQueriesE2E, SerialPortsOfARelayThatDoesNotAnswer)
{
    int port = 0;
    {
        devtest::SerialRelaySim gone; // a port that was free a moment ago
        gone.AddPort(1);
        port = gone.Port();
    }
    std::list<std::wstring> ports;
    std::wstring end;
    EXPECT_EQ(EnumComPortList(&ports, L"HAlvo://127.0.0.1:" + std::to_wstring(port), kWait, &end), Master(0x1010));
    EXPECT_TRUE(ports.empty());
}

// ---- 0x1005, 0x1006, 0x1020, 0x1021 -------------------------------------------------------------

TEST_F(DeviceQueriesE2E, HardwareOfProcessorsCubesAndDevices)
{
    std::wstring end;
    {
        PROCESSOR_HARDWAREINFO info;
        // The request succeeds whatever the processor; the entry tells.
        ASSERT_EQ(GetProcessorInfoSTL(L"RT_PROCESSOR.none", &info, kWait, &end), Master(0));
        EXPECT_EQ(info.status, Master(0x1001));
        PROCESSOR_HARDWAREINFO fake;
        ASSERT_EQ(GetProcessorInfoSTL(kProc, &fake, kWait, &end), Master(0));
        EXPECT_EQ(fake.status, kDriverOk);
        // Everything the driver describes reaches the client.
        EXPECT_EQ(fake.softversion, L"fake 1.0");
        EXPECT_EQ(fake.commversion, L"fake comm 2.0");
        EXPECT_EQ(fake.collect, (std::list<std::wstring>{L"127.0.0.9"}));
        ASSERT_EQ(fake.inport.size(), 1u);
        EXPECT_EQ(fake.inport.front().outputCount, 2);
    }
    {
        const TVK_POINT at{0, 0};
        CUBE_HARDWAREINFO cube;
        EXPECT_EQ(GetCubeInfoSTL(kWall, &at, &cube, kWait, &end), Master(0));
        EXPECT_EQ(GetCubeInfoSTL(L"RT_WALL.none", &at, &cube, kWait, &end), Master(1));
    }
    {
        std::wstring info = L"stale";
        // No controller knows the signal: its text is empty.
        EXPECT_EQ(GetDeviceInfoSTL(kSignal, RT_SIGNAL, &info, kWait, &end), Master(0));
        EXPECT_EQ(info, L"");
    }
    {
        const struct {
            const wchar_t *id;
            std::uint64_t status;
        } cases[] = {{kProc, kDriverOk}, {L"RT_PROCESSOR.none", Master(0x1001)}};
        for (const auto &c : cases) {
            DEVICE_MORE_PARAM p;
            p.devid = c.id;
            p.params[L"key"] = L"value";
            EXPECT_EQ(SetDevMoreParmSTL(p, kWait, &end), c.status) << Narrow(c.id);
        }
    }
}

// ---- 0x5008, 0x5009, 0x5010 ----------------------------------------------------------------------

TEST_F(DeviceQueriesE2E, VersionStatusOfTheWallsProcessors)
{
    const struct {
        const wchar_t *wall;
        std::uint64_t status;
        size_t entries;
    } cases[] = {{kWall, Master(0), 1}, {L"RT_WALL.none", Master(0x2011), 0}};
    for (const auto &c : cases) {
        std::list<DEVICE_OPTION_ITEM> devices;
        std::wstring end;
        EXPECT_EQ(QueryDeviceStatusSTL(c.wall, kProc, RT_PROCESSOR, L"", devices, end, L"", kWait), c.status);
        ASSERT_EQ(devices.size(), c.entries) << Narrow(c.wall);
        if (c.entries == 0)
            continue;
        EXPECT_EQ(devices.front().oid, kProc);
        bool system = false;
        for (const auto &o : devices.front().options)
            system |= o.oid == L"systemId";
        EXPECT_TRUE(system) << "the processor was asked for its option set on the wall's system";
    }
}

// A device the master does not ask is no success without its entry: the
// answer fails with why, and the detail of its stamp names the device.
TEST_F(DeviceQueriesE2E, VersionStatusOfADeviceNotAskedFailsWithWhy)
{
    const struct {
        const char *what;
        const wchar_t *id;
        TVK_RES_TYPE type;
        std::uint64_t status;
    } cases[] = {
        {"a cube (no status read)", L"RT_CUBE.fake-1", RT_CUBE, Master(0x1001)},
        {"a processor the wall does not hold", L"RT_PROCESSOR.none", RT_PROCESSOR, Master(0x2013)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::list<DEVICE_OPTION_ITEM> devices;
        std::wstring end;
        EXPECT_EQ(QueryDeviceStatusSTL(kWall, c.id, c.type, L"", devices, end, L"Status", kWait), c.status);
        EXPECT_TRUE(devices.empty());
        std::list<OPERATION_ERROR_INFO> steps;
        ASSERT_EQ(GetErrorInfoSTL(end, steps, kWait, nullptr), Master(0));
        // One step, the device's own: no nameless step above it.
        ASSERT_EQ(steps.size(), 1u);
        EXPECT_EQ(steps.front().oid, c.id);
        EXPECT_EQ(steps.front().type, c.type);
        EXPECT_EQ(steps.front().status, c.status);
    }
    // Beside the wall's processor the one the wall does not hold still
    // fails the answer, and the steps say which was which.
    std::list<DEVICE_OPTION_VALUE> asked(2);
    asked.front().oid = kProc;
    asked.back().oid = L"RT_PROCESSOR.none";
    std::list<DEVICE_OPTION_ITEM> answered;
    std::wstring end;
    EXPECT_EQ(Multi_QueryDeviceStatusSTL(kWall, asked, RT_PROCESSOR, answered, end, L"Status", kWait), Master(0x2013));
    std::list<OPERATION_ERROR_INFO> steps;
    ASSERT_EQ(GetErrorInfoSTL(end, steps, kWait, nullptr), Master(0));
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps.front().status & 0xFFFFFFFFu, 0u);
    EXPECT_EQ(steps.back().oid, L"RT_PROCESSOR.none");
    EXPECT_EQ(steps.back().status, Master(0x2013));
}

TEST_F(DeviceQueriesE2E, OnlineStatesAndMonitoringListsAreAnnounced)
{
    // WaitSeen holds the record's lock while it asks; count under it.
    auto countLocked = [](std::int32_t code) {
        return std::count_if(g_seen.pushed.begin(), g_seen.pushed.end(), [&](const Pushed &p) { return p.code == code; });
    };
    auto pushedCount = [&](std::int32_t code) {
        std::lock_guard<std::mutex> g(g_seen.lock);
        return countLocked(code);
    };
    std::wstring end;
    // The monitoring list first: its message also shows that the library's
    // message connection is logged in (it may still be logging in after
    // the set-up), so the counts below are sound.
    DEVICE_MONITOR_ENTRY entry;
    entry.oid = L"monitor-1";
    entry.devices = {std::make_shared<TVK_RESOURCE>(kSignal, RT_SIGNAL, L"", 0),
                     std::make_shared<TVK_RESOURCE>(kProc, RT_PROCESSOR, L"", 0)};
    bool announced = false;
    for (int i = 0; i < 10 && !announced; ++i) {
        ASSERT_EQ(SetDeviceMonitoringList1(entry, end, kWait), Master(0));
        announced = WaitSeen([&] { return countLocked(0x10504) >= 1; }, std::chrono::milliseconds(1000));
    }
    ASSERT_TRUE(announced) << "the library's message session got no announcement";

    const std::list<DEVICE_ONLINE_ENTRY> none;
    EXPECT_EQ(SetDeviceOnlineStatus(&none, end, kWait), Master(0));
    const std::list<DEVICE_ONLINE_ENTRY> three{
        {kSignal, 0, true}, {kProc, RT_PROCESSOR, false}, {kPingCube, RT_CUBE, true}};
    EXPECT_EQ(SetDeviceOnlineStatus(&three, end, kWait), Master(0));
    // One message for the three, none for the empty list.
    EXPECT_TRUE(WaitSeen([&] { return countLocked(0x10503) >= 1; }, std::chrono::milliseconds(5000)));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(pushedCount(0x10503), 1);
    // A state of a device the database does not hold (deleted meanwhile)
    // is not stored: the answer is the database's "not found", not success.
    const std::list<DEVICE_ONLINE_ENTRY> gone{{kSignal, 0, false}, {L"RT_SIGNAL.gone", 0, true}};
    EXPECT_EQ(SetDeviceOnlineStatus(&gone, end, kWait), (std::uint64_t{0x40001} << 32) | 0x2006);
}

// ---- 0xA0B0, 0xA0B1 -----------------------------------------------------------------------------

TEST_F(DeviceQueriesE2E, OnlineProbes)
{
    // A cube stored with a control string naming this host.
    auto cube = std::make_shared<CUBE_RESOURCE>();
    cube->type = RT_CUBE;
    cube->oid = kPingCube;
    cube->name = L"ping cube";
    cube->model = L"cube";
    cube->ctrlstring = L"tcp://127.0.0.1:4001";
    std::wstring end;
    const TVK_RES_TYPE cubeType = RT_CUBE;
    ASSERT_EQ(AddResourceSTL_s(&cubeType, L"", {cube}, end, kWait), Master(0));

    auto device = [](const wchar_t *id, int type, const wchar_t *ctrl) {
        BASE_DEVICE_RESOURCE d;
        d.oid = id;
        d.type = type;
        d.ctrlstring = ctrl;
        return d;
    };
    const struct {
        BASE_DEVICE_RESOURCE device;
        int status;
    } cases[] = {
        // The controllers do not watch the processor.
        {device(kProc, RT_PROCESSOR, L""), 0},
        // Pinged at its stored address.
        {device(kPingCube, RT_CUBE, L""), 1},
        // Not stored: the address the request names is not pinged.
        {device(L"RT_CUBE.none", RT_CUBE, L"tcp://127.0.0.1:4001"), 0},
    };
    std::list<BASE_DEVICE_RESOURCE> asked;
    for (const auto &c : cases)
        asked.push_back(c.device);
    std::list<DEVICE_ONLINESTATUS> states;
    ASSERT_EQ(GetDeviceOnlineStatusEx(&asked, &states, &end, kWait), Master(0));
    ASSERT_EQ(states.size(), std::size(cases));
    auto it = states.begin();
    for (const auto &c : cases) {
        EXPECT_EQ(it->oid, c.device.oid);
        EXPECT_EQ(it->status, c.status) << Narrow(c.device.oid);
        ++it;
    }
    EXPECT_EQ(states.begin()->ip, L"");
    EXPECT_EQ(std::next(states.begin())->ip, L"127.0.0.1"); // the host, not the whole control string

    // More devices than one probe may name: refused whole, nothing pinged.
    std::list<BASE_DEVICE_RESOURCE> many(65, device(kPingCube, RT_CUBE, L""));
    states.clear();
    EXPECT_EQ(GetDeviceOnlineStatusEx(&many, &states, &end, kWait), Master(0x1012));
    EXPECT_TRUE(states.empty());

    // 0xA0B0: one kind per request.
    const std::list<TVK_RESOURCE> mixed{TVK_RESOURCE(L"RT_MATRIX.m", RT_MATRIX, L"", 0),
                                        TVK_RESOURCE(L"RT_MDEVICE.d", RT_MDEVICE, L"", 0)};
    EXPECT_EQ(GetDeviceOnlineStatus(&mixed, &states, &end, kWait), Master(0x1012));
}

// ---- 0xE001 to 0xE005 ---------------------------------------------------------------------------

TEST_F(DeviceQueriesE2E, SeatCommandsGoToTheProcessorsDriver)
{
    using SeatCall = std::function<std::uint64_t(const std::wstring &)>;
    std::wstring end;
    TS_WORKSPACE_INFO seat;
    seat.id = 7;
    const std::list<std::int32_t> ids{3, 5};
    const std::pair<const char *, SeatCall> calls[] = {
        {"QuerySeatList", [&](const std::wstring &id) {
             std::list<TS_WORKSPACE_INFO> seats;
             return QuerySeatList(id, &seats, kWait, &end);
         }},
        {"GetSeatBoxInfoList", [&](const std::wstring &id) {
             std::list<TS_BOX_INFO> boxes;
             return GetSeatBoxInfoList(id, &boxes, kWait, &end);
         }},
        {"AddSeat", [&](const std::wstring &id) { return AddSeat(id, &seat, kWait, &end); }},
        {"SetSeat", [&](const std::wstring &id) { return SetSeat(id, &seat, kWait, &end); }},
        {"DeleteSeat", [&](const std::wstring &id) { return DeleteSeat(id, &ids, kWait, &end); }},
    };
    const struct {
        const wchar_t *processor;
        std::uint64_t status;
    } cases[] = {
        {L"", Master(0x1012)},                     // no processor named
        {L"RT_PROCESSOR.fake1", Master(0x1012)},   // no "-": not looked up
        {L"RT_PROCESSOR.no-such", Master(0x1001)}, // unknown processor
        {kProc, kDriverOk},                        // the driver's answer
    };
    for (const auto &[name, call] : calls)
        for (const auto &c : cases)
            EXPECT_EQ(call(c.processor), c.status) << name << " " << Narrow(c.processor);
}

TEST_F(DeviceQueriesE2E, DeleteSeatAnswersTheRequestedIds)
{
    for (const wchar_t *processor : {kProc, L"RT_PROCESSOR.no-such"}) {
        const std::wstring body = RequestDoc([&](pugi::xml_node record) {
            record.append_child("Oid").text() = Narrow(processor).c_str();
            pugi::xml_node ids = record.append_child("Seat_Id_param");
            ids.append_child("item").text() = "3";
            ids.append_child("item").text() = "5";
        });
        std::wstring reply;
        ASSERT_EQ(Request(0xE005, body, int(kWait), &reply), MakeResult(kModuleProtocol, 0));
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(Narrow(reply).c_str()));
        std::vector<std::string> got;
        for (pugi::xml_node i : doc.child("response").child("record").children("item"))
            got.push_back(i.text().get());
        EXPECT_EQ(got, (std::vector<std::string>{"3", "5"})) << Narrow(reply);
    }
}

} // namespace
