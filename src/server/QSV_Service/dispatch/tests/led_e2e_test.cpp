// The master with the LED sending-box library bound, end to end: the master
// runs as a child process started from a thread inside the library side of
// a namespace LAN (so it lives there), its clients connect from there, and
// the sending-box simulator answers on the device side. A search lists the
// simulated sender and card, a wall created through 0x6006 reaches the box
// and every logged-in client hears of it, 0x2001 lists the runtime folder's
// LED models; a master whose library does not start answers as unbound.
#include "master_client.h"

#include "LedSimulator.h"
#include "NamespaceLan.h"
#include "RivuVezeSims.h"

#include <QSV_ResourceRecords/MessageRecords.h>
#include <QSV_ResourceRecords/MessageXml.h>
#include <devtest/relay.h>
#include <devtest/simulators.h>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <chrono>
#include <filesystem>
#include <thread>

using namespace qsvtest;

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kLedOk = 0xA0001ull << 32;

std::string Request(const std::string &record) { return "<request version=\"1\"><record" + record + "</record></request>"; }

std::string Escaped(const std::string &text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '&': out += "&amp;"; break;
        default: out += c;
        }
    }
    return out;
}

// The devices of a 0x6003 answer, read with the client's reader of the
// "device found" record.
std::vector<LED_SEARCH_DEVICE> FoundDevices(const std::string &xml)
{
    std::vector<LED_SEARCH_DEVICE> out;
    pugi::xml_document doc;
    if (!doc.load_string(xml.c_str()))
        return out;
    for (pugi::xml_node item : doc.document_element().child("record").children("item")) {
        LED_DEVICE_SEARCH_MSG msg(LED_MSG_DEVICE_SEARCH);
        xml_read_message(item, msg);
        out.push_back(msg.value);
    }
    return out;
}

std::size_t BindLinesOf(const MasterRun &run) { return CountOf(run.service.Output(), "CTAMSISDKDll::Bind"); }

// A stored LED wall "RT_WALL.lw" of two cabinets LED_C1 and LED_C2 with the
// given control string, and a wall "RT_WALL.pw" of one plain cube.
std::string LedWallSeedSql(const std::string &ledCtrl)
{
    return "INSERT INTO RT_WALL (OID, NAME, [ROW], [COLUMN], WIDTH, HEIGHT, GROUPID, WHOLEWIDTH, WHOLEHEIGHT, UINTID) "
           "VALUES ('RT_WALL.lw', 'lw', 1, 2, 1920, 1080, 'RT_WALL.ROOT.ID', 3840, 1080, 82001);\n"
           "INSERT INTO RT_WALL (OID, NAME, [ROW], [COLUMN], WIDTH, HEIGHT, GROUPID, WHOLEWIDTH, WHOLEHEIGHT, UINTID) "
           "VALUES ('RT_WALL.pw', 'pw', 1, 1, 1920, 1080, 'RT_WALL.ROOT.ID', 1920, 1080, 82002);\n"
           "INSERT INTO RT_CUBE (OID, NAME, MODEL, CTRLSTRING, GROUPID) VALUES "
           "('LED_C1', 'led 1', 'LED', '" + ledCtrl + "', 'RT_CUBE.ROOT.ID'), ('LED_C2', 'led 2', 'LED', '" + ledCtrl +
           "', 'RT_CUBE.ROOT.ID'), ('PLAIN', 'plain', 'CUBE', '', 'RT_CUBE.ROOT.ID');\n"
           "INSERT INTO WALL_CUBE_INFO (OID, CUBE_ID, X, Y) VALUES ('RT_WALL.lw', 'LED_C1', 0, 0), "
           "('RT_WALL.lw', 'LED_C2', 1, 0), ('RT_WALL.pw', 'PLAIN', 0, 0);";
}

// A device option request (0x4010 keys or 0x4011 items) of one device of a wall.
std::string DeviceOptionRequest(const std::string &wall, const std::string &device, const std::string &options)
{
    return "<request version=\"1\"><record><wallid>" + wall + "</wallid><device oid=\"" + device +
           "\" type=\"RT_CUBE\" ip=\"\"/><option>" + options + "</option></record></request>";
}

#ifdef LED_STANDIN_DIR
// Starts the master over LedWallSeedSql's walls with the wall tests'
// recording stand-in in the sending-box library's place (it writes its calls
// into `calls`) and logs the administrator in on `admin`.
::testing::AssertionResult StartWithStandIn(MasterRun &run, const fs::path &calls, MasterClient &admin)
{
    run.seedSql = LedWallSeedSql("");
    run.env = {"LED_STANDIN_LOG=" + calls.string()};
    run.prepared = [&run] {
        fs::copy_file(fs::path(LED_STANDIN_DIR) / "led_standin.so", run.dir.path() / "QSV_SendingBoxSDK.so",
                      fs::copy_options::overwrite_existing);
    };
    if (!run.Start())
        return ::testing::AssertionFailure() << run.service.Output();
    if (!admin.Connect(run.port))
        return ::testing::AssertionFailure() << "no connection";
    const Reply login = admin.Login(kAdminName, kAdminPassword);
    if (!login.status || *login.status != Master(0))
        return ::testing::AssertionFailure() << "login: " << login.xml;
    if (ReadFile(calls).find("SDKInitialize") == std::string::npos)
        return ::testing::AssertionFailure() << "the stand-in did not start: " << run.service.Output();
    return ::testing::AssertionSuccess();
}
#endif

class LedMasterE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        lan_ = std::make_unique<nettest::NamespaceLan>(1, 2);
        if (!lan_->ok())
            GTEST_SKIP() << "network namespaces cannot be made here (needs root and the ip tool)";
        senderIp_ = nettest::NamespaceLan::DevIp(0, 0);
        cardIp_ = nettest::NamespaceLan::DevIp(0, 1);
        ASSERT_TRUE(lan_->RunInDev([&] {
            ledsim::DeviceConfig sender;
            sender.ip = senderIp_;
            sender.id = "11111111-S";
            ASSERT_TRUE(sim_.AddDevice(sender));
            ledsim::DeviceConfig card;
            card.kind = 3;
            card.ip = cardIp_;
            card.id = "MF-1";
            ASSERT_TRUE(sim_.AddDevice(card));
            ASSERT_TRUE(sim_.StartSearchResponder());
        }));
    }
    // Starts the master and logs the clients in, all inside the library's namespace.
    void StartMaster()
    {
        run_.seedSql = SeedUserSql("op", "op-pass", true);
        ASSERT_TRUE(lan_->RunInLib([&] {
            ASSERT_TRUE(run_.Start()) << run_.service.Output();
            ASSERT_TRUE(admin_.Connect(run_.port));
            ASSERT_TRUE(admin_.Login(kAdminName, kAdminPassword).status);
            ASSERT_TRUE(adminMessages_.Connect(run_.port + 1));
            ASSERT_TRUE(adminMessages_.Login(kAdminName, kAdminPassword).status);
            ASSERT_TRUE(opMessages_.Connect(run_.port + 1));
            ASSERT_TRUE(opMessages_.Login("op", "op-pass").status);
        }));
    }
    std::size_t BindLines() const { return BindLinesOf(run_); }

    std::unique_ptr<nettest::NamespaceLan> lan_;
    ledsim::LedSimulator sim_;
    std::string senderIp_, cardIp_;
    MasterRun run_;
    MasterClient admin_;
    MessageClient adminMessages_, opMessages_;
};

} // namespace

TEST_F(LedMasterE2E, ABoundMasterSearchesCreatesWallsAndListsItsModels)
{
    run_.withLedLibrary = true;
    StartMaster();

    // Bound at start with one log line; no LED device is configured, so
    // nothing has reached the LED ports of the LAN.
    EXPECT_EQ(BindLines(), 1u) << run_.service.Output();
    EXPECT_NE(run_.service.Output().find("library is bound"), std::string::npos);
    Reply models = admin_.Request(0x2001, Request("><item type=\"RT_LEDCELL\"/>"));
    ASSERT_TRUE(models.status) << models.xml;
    EXPECT_NE(models.xml.find("LED-SENDER"), std::string::npos) << models.xml;
    EXPECT_TRUE(sim_.Frames().empty());

    // The search: asked again until both devices have answered.
    std::vector<LED_SEARCH_DEVICE> found;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (found.size() < 2 && std::chrono::steady_clock::now() < until) {
        Reply r = admin_.Request(0x6003, Request(">"));
        ASSERT_TRUE(r.status) << r.xml;
        ASSERT_EQ(*r.status, kLedOk) << r.xml;
        found = FoundDevices(r.xml);
        if (found.size() < 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(found.size(), 2u);
    bool sender = false, card = false;
    for (const auto &d : found) {
        sender = sender || (d.type == 1 && d.senderId == L"11111111-S" && d.ip == L"10.77.0.2");
        card = card || (d.type == 3 && d.mfcardId == L"MF-1" && d.ip == L"10.77.0.3");
    }
    EXPECT_TRUE(sender);
    EXPECT_TRUE(card);

    // A wall created through 0x6006 reaches the box; every client hears of it.
    ASSERT_TRUE(sim_.WaitForAccepted(senderIp_, 1, 10000));
    const std::string wall =
        "<VResource version=\"1\"><data><number>6</number><name>hall</name><scale><row>1</row><col>1</col></scale>"
        "<lstRecvcard><item><recvcardid><id>77</id></recvcardid><mainSender><senderId><id>11111111-S</id></senderId>"
        "<ip>10.77.0.2</ip><commChannel>0</commChannel></mainSender></item></lstRecvcard></data></VResource>";
    Reply created =
        admin_.Request(0x6006, Request("><item oid=\"CreateWall\" value=\"" + Escaped(wall) + "\"/>"), 30000);
    ASSERT_TRUE(created.status) << created.xml;
    EXPECT_EQ(*created.status, kLedOk) << created.xml;
    ASSERT_EQ(sim_.FramesWithCode(20).size(), 1u);
    EXPECT_EQ(sim_.Walls(senderIp_).count(6), 1u);
    for (MessageClient *client : {&adminMessages_, &opMessages_}) {
        bool heard = false;
        for (const auto &m : client->ReadUntil(0x20002, 10000))
            heard = heard || (m.code == 0x20002 && m.xml.find("hall") != std::string::npos);
        EXPECT_TRUE(heard);
    }
}

TEST_F(LedMasterE2E, AMasterWhoseLibraryDoesNotStartAnswersAsUnbound)
{
    // Without its type list the library answers 17 to its start.
    run_.withLedLibrary = true;
    run_.prepared = [this] { fs::remove_all(run_.dir.path() / "LEDSDK_XML"); };
    StartMaster();
    EXPECT_EQ(BindLines(), 1u) << run_.service.Output();
    EXPECT_NE(run_.service.Output().find("did not start"), std::string::npos) << run_.service.Output();
    for (std::uint32_t code : {0x6003u, 0x6006u}) {
        Reply r = admin_.Request(code, Request("><item oid=\"CreateWall\" value=\"1\"/>"));
        ASSERT_TRUE(r.status) << r.xml;
        EXPECT_EQ(*r.status, Master(0x1018)) << std::hex << code;
    }
    EXPECT_TRUE(sim_.Frames().empty());
}

#ifdef LED_STANDIN_DIR
// A device option read (0x4010) of a stored LED wall's cabinet reaches the
// library's entry 70 with the wall id first and answers what the library
// answered; a wall of plain cubes keeps the master's own answer, 0x1012.
// The wall tests' recording stand-in takes the library's place and writes
// its calls into a file.
TEST(LedWallOptionsE2E, ACabinetsOptionReadReachesTheLibraryWithTheWallIdFirst)
{
    MasterRun run;
    const fs::path calls = run.dir.path() / "led_calls.txt";
    MasterClient admin;
    ASSERT_TRUE(StartWithStandIn(run, calls, admin));

    auto read = [&](const std::string &wall, const std::string &device) {
        return admin.Request(0x4010, DeviceOptionRequest(wall, device, "<item>GetBrightnesspct</item>"));
    };
    Reply led = read("RT_WALL.lw", "LED_C2");
    ASSERT_TRUE(led.status) << led.xml;
    EXPECT_EQ(*led.status, kLedOk) << led.xml;
    EXPECT_NE(led.xml.find("Brightnesspct"), std::string::npos) << led.xml;
    EXPECT_NE(led.xml.find("42"), std::string::npos) << led.xml;
    EXPECT_EQ(CountOf(ReadFile(calls), "GetDeviceOption RT_WALL.lw 4103 LED_C2 GetBrightnesspct\n"), 1u)
        << ReadFile(calls);

    Reply plain = read("RT_WALL.pw", "PLAIN");
    ASSERT_TRUE(plain.status) << plain.xml;
    EXPECT_EQ(*plain.status, Master(0x1012)) << plain.xml;
    EXPECT_EQ(CountOf(ReadFile(calls), "GetDeviceOption"), 1u) << ReadFile(calls);
}

// A device option set (0x4011) of a plain cube has no device to go to: it is
// refused with the master's "not handled" (0x1012) and nothing reaches the
// library, while the same set of an LED cabinet reaches it and answers what
// the library answered.
TEST(LedWallOptionsE2E, APlainCubesOptionSetReachesNoDeviceAndIsRefused)
{
    MasterRun run;
    const fs::path calls = run.dir.path() / "led_calls.txt";
    MasterClient admin;
    ASSERT_TRUE(StartWithStandIn(run, calls, admin));

    const struct {
        const char *what;
        const char *wall, *device, *options;
        std::uint64_t status;
        std::size_t libraryCalls;
    } cases[] = {
        {"a plain cube's power", "RT_WALL.pw", "PLAIN", "<item oid=\"CubePower\" value=\"OFF\"/>", Master(0x1012), 0},
        {"a plain cube's test picture", "RT_WALL.pw", "PLAIN", "<item oid=\"TestPattern\" value=\"1\"/>",
         Master(0x1012), 0},
        {"an LED cabinet's power", "RT_WALL.lw", "LED_C1", "<item oid=\"CubePower\" value=\"OFF\"/>", kLedOk, 1},
    };
    for (const auto &c : cases) {
        const std::size_t before = CountOf(ReadFile(calls), "SetDeviceOption");
        Reply r = admin.Request(0x4011, DeviceOptionRequest(c.wall, c.device, c.options));
        ASSERT_TRUE(r.status) << c.what;
        EXPECT_EQ(*r.status, c.status) << c.what << ": " << r.xml;
        EXPECT_EQ(CountOf(ReadFile(calls), "SetDeviceOption") - before, c.libraryCalls) << c.what << ": "
                                                                                        << ReadFile(calls);
    }
}
#endif

// The real library in the master, an LED wall whose cabinets sit behind COM 3
// of the serial relay: the library's relay client takes the fixed relay
// port, so the test runs in a network namespace of its own and the master,
// its child, lives there too. A serial option of the wall is refused (21)
// until a "SetWallConfiguration" through 0x4011 has reached the library's
// configuration store under that wall's id; then "SetColorTemp" and the
// other serial options reach the controller as its write frames and 0x4010
// answers the value it holds. A
// second LED wall, never configured, is still refused.
TEST(LedWallOptionsE2E, SerialOptionsThroughTheMasterReachTheControllerBehindTheRelay)
{
    RUN_IN_NETNS();
    ledsim::RivuVezeController box;
    devtest::SerialRelaySim relay(5962);
    ASSERT_TRUE(relay.Listening());
    relay.AddPort(3, [&box](const devtest::SerialRelaySim::Bytes &b) { return box.Handle(b); });

    MasterRun run;
    run.withLedLibrary = true;
    run.seedSql = LedWallSeedSql("HAlvo://127.0.0.1:5962/COM=3&setting=115200,n,8,1") +
                  "\nINSERT INTO RT_WALL (OID, NAME, [ROW], [COLUMN], WIDTH, HEIGHT, GROUPID, WHOLEWIDTH, WHOLEHEIGHT, "
                  "UINTID) VALUES ('RT_WALL.lx', 'lx', 1, 1, 1920, 1080, 'RT_WALL.ROOT.ID', 1920, 1080, 82003);\n"
                  "INSERT INTO RT_CUBE (OID, NAME, MODEL, CTRLSTRING, GROUPID) VALUES ('LED_X1', 'led x', 'LED', "
                  "'HAlvo://127.0.0.1:5962/COM=3&setting=115200,n,8,1', 'RT_CUBE.ROOT.ID');\n"
                  "INSERT INTO WALL_CUBE_INFO (OID, CUBE_ID, X, Y) VALUES ('RT_WALL.lx', 'LED_X1', 0, 0);";
    ASSERT_TRUE(run.Start()) << run.service.Output();
    MasterClient admin;
    ASSERT_TRUE(admin.Connect(run.port));
    ASSERT_EQ(*admin.Login(kAdminName, kAdminPassword).status, Master(0));
    ASSERT_EQ(BindLinesOf(run), 1u) << run.service.Output();

    const std::string colourTemp = "<item oid=\"SetColorTemp\" value=\"6500\"/>";
    auto set = [&](const std::string &wall, const std::string &device, const std::string &items) {
        return admin.Request(0x4011, DeviceOptionRequest(wall, device, items), 20000);
    };
    constexpr std::uint64_t kNoConfiguration = kLedOk | 21;

    Reply refused = set("RT_WALL.lw", "LED_C1", colourTemp);
    ASSERT_TRUE(refused.status) << refused.xml;
    EXPECT_EQ(*refused.status, kNoConfiguration) << refused.xml;

    // One port, sender 1, network port 1.
    const std::string config = "<data><item Com=\"COM3\" strSender=\"\" DelayTime=\"0\"><SenderID><item SenderID=\"1\">"
                               "<PortSwitch><item NetPort=\"1\" SN=\"1\"/></PortSwitch></item></SenderID></item></data>";
    Reply saved = set("RT_WALL.lw", "LED_C1", "<item oid=\"SetWallConfiguration\" value=\"" + Escaped(config) + "\"/>");
    ASSERT_TRUE(saved.status) << saved.xml;
    EXPECT_EQ(*saved.status, kLedOk) << saved.xml;

    // The library's relay client connects in the background after the
    // start: the write is asked again until it went through.
    Reply written;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
        box.Clear();
        written = set("RT_WALL.lw", "LED_C2", colourTemp);
        ASSERT_TRUE(written.status) << written.xml;
    } while (*written.status != kLedOk && std::chrono::steady_clock::now() < until);
    EXPECT_EQ(*written.status, kLedOk) << written.xml << run.service.Output();
    const auto writes = box.Writes();
    ASSERT_EQ(writes.size(), 2u); // one port, its first frame sent twice
    for (const auto &w : writes) {
        EXPECT_EQ(w.reg, 0x02000001u);
        EXPECT_EQ(w.data, 0x64); // 6500, its low byte
        EXPECT_EQ(w.destination, 0); // sender 1
        EXPECT_EQ(w.port, 0);        // network port 1
        EXPECT_TRUE(w.checksumOk);
    }
    EXPECT_EQ(relay.Settings(3).front(), "115200,n,8,1");

    // Further options of one request, written in their order.
    box.Clear();
    Reply more = set("RT_WALL.lw", "LED_C1",
                     "<item oid=\"TestPattern\" value=\"3\"/><item oid=\"BlankScreen\" value=\"1\"/>"
                     "<item oid=\"SetFreeze\" value=\"0\"/>");
    ASSERT_TRUE(more.status) << more.xml;
    EXPECT_EQ(*more.status, kLedOk) << more.xml;
    const std::vector<std::pair<std::uint32_t, std::uint8_t>> expected{
        {0x02000101u, 3}, {0x02000100u, 0xFF}, {0x02000102u, 0x00}};
    const auto further = box.Writes();
    ASSERT_EQ(further.size(), 2 * expected.size());
    for (std::size_t i = 0; i < further.size(); ++i) {
        EXPECT_EQ(further[i].reg, expected[i / 2].first) << i;
        EXPECT_EQ(further[i].data, expected[i / 2].second) << i;
        EXPECT_EQ(further[i].deviceType, 1) << i;
    }

    box.SetValue(0x02000001, 58);
    Reply read = admin.Request(0x4010, DeviceOptionRequest("RT_WALL.lw", "LED_C1", "<item>GetBrightnesspct</item>"),
                               20000);
    ASSERT_TRUE(read.status) << read.xml;
    EXPECT_EQ(*read.status, kLedOk) << read.xml;
    // The answer record: the device, its type and the value read.
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(read.xml.c_str())) << read.xml;
    const pugi::xml_node device = doc.document_element().child("record").child("item");
    EXPECT_STREQ(device.attribute("oid").value(), "LED_C1") << read.xml;
    EXPECT_STREQ(device.attribute("type").value(), "RT_CUBE") << read.xml;
    const pugi::xml_node value = device.child("option").child("item");
    EXPECT_STREQ(value.attribute("oid").value(), "GetBrightnesspct") << read.xml;
    EXPECT_STREQ(value.attribute("value").value(), "58") << read.xml;
    EXPECT_FALSE(value.next_sibling("item")) << read.xml;
    EXPECT_EQ(box.Reads().size(), 1u);

    // The configuration belongs to its wall: the other LED wall has none.
    box.Clear();
    Reply other = set("RT_WALL.lx", "LED_X1", colourTemp);
    ASSERT_TRUE(other.status) << other.xml;
    EXPECT_EQ(*other.status, kNoConfiguration) << other.xml;
    EXPECT_TRUE(box.Frames().empty());
}
