// The RivuVeze serial path: the serial bridge client against the UDP
// serial device server, the frame, the TCP client, the four protocols and
// the serial options of relay walls and sending boxes against the
// simulated controller, and the device-option dispatch.
#include "LanFixture.h"
#include "LedDeviceDispatch.h"
#include "LedManager.h"
#include "NovaProtocols.h"
#include "RivuVezeSims.h"
#include "SerialBridge.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_NetworkHelper/VAsyncTypes.h>
#include <QSV_SerialPortClient/HAlvoClient.h>
#include <devtest/relay.h>
#include <devtest/simulators.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cwchar>
#include <latch>
#include <thread>
#include <future>

using namespace ledsdk;
using namespace ledsim;

namespace {

// The COM number that leads to the UDP server: SetUp enters it in directPorts, and the "COM3" and
// "COM=3" texts in the tests below name the same port. The two have to agree, as a COM number with
// neither a direct entry nor a relay client fails to send.
constexpr std::uint16_t kUdpCom = 3;

// A wall configuration: one port "COM<com>" of the given sender type with
// senders {id, [(netPort, switches)]}.
LED_WALL_CONFIG SerialConfig(const std::wstring &com, const std::wstring &senderType,
                             const std::vector<std::pair<int, std::vector<std::pair<int, std::vector<int>>>>> &senders,
                             std::uint32_t delay = 0)
{
    // Builds the nested lists in place through references. Each reference is used only until the
    // next element is added to the same list, which matters because a growing vector may move its
    // elements. The sn of every port entry is fixed at 1, and an empty switches list is allowed.
    LED_WALL_CONFIG c;
    LED_SENDER_CONFIG &port = c.senders.emplace_back();
    port.com = com;
    port.sender = senderType;
    port.delayTime = delay;
    for (const auto &[id, switches] : senders) {
        LED_SENDER_ID &s = port.senderIds.emplace_back();
        s.senderId = id;
        for (const auto &[net, list] : switches) {
            LED_PORT_SWITCH &ps = s.portSwitches.emplace_back();
            ps.netPort = net;
            ps.sn = 1;
            ps.switches = list;
        }
    }
    return c;
}

// The display model is set to the same text as the model, so tests can't tell the two apart. The
// type defaults to a wall, so a sending box has to pass RT_SENDBOX, otherwise the sending-box
// calls answer 1.
BASE_CUBE_RESOURCE Device(const std::wstring &oid, const std::wstring &model, const std::wstring &ctrl,
                          std::int32_t type = RT_CUBE)
{
    BASE_CUBE_RESOURCE d;
    d.oid = oid;
    d.type = type;
    d.model = model;
    d.dispModel = model;
    d.ctrlstring = ctrl;
    return d;
}

// The ports text matters to sending boxes, whose tests pass "0" here. For relay walls it stays
// empty, because their senders and network ports come from the LED_WALL_CONFIG.
DEVICE_OPTION_VALUE Item(const std::wstring &key, const std::wstring &value, const std::wstring &ports = L"")
{
    DEVICE_OPTION_VALUE v;
    v.oid = key;
    v.value = value;
    v.portlink = ports;
    return v;
}

} // namespace

// Each test: a controller behind a UDP serial device server serving COM 3,
// no relay client, recorded pauses, a fresh line-configuration state.
class SerialFixture : public ::testing::Test {
protected:
    // Puts the process-wide state (settings, line configuration, shared protocol clients, relay
    // client) into a known condition, since the singletons outlive a single test. The server is
    // made first because its port goes into the settings.
    void SetUp() override
    {
        server_ = std::make_unique<UdpSerialServer>(controller_);
        ASSERT_NE(server_->Port(), 0);
        SdkSettings s;
        s.directPorts[kUdpCom] = {"127.0.0.1", server_->Port()};
        SdkFrame::Get().ReplaceSettings(s);
        ResetSerialLinesForTests();
        CNovaLinkProtocol::ResetSharedForTests();
        SetSerialRelayClient(nullptr);
        // Pauses are recorded and not slept, so tests can check the exact waits without taking
        // that long. The function captures this fixture, which is why TearDown has to take it out
        // again before the fixture is destroyed.
        SetNovaSleeperForTests([this](int ms) {
            std::lock_guard lock(pauseMu_);
            pauses_.push_back(ms);
        });
    }
    // Undoes what SetUp and the test bodies installed. The clock is reset here as well, because a
    // test may have installed one that refers to its own local variable, which no longer exists at
    // this point.
    void TearDown() override
    {
        SetNovaSleeperForTests({});
        SetSerialClockForTests({});
        ResetSerialLinesForTests();
        CNovaLinkProtocol::ResetSharedForTests();
        SdkFrame::Get().ResetForTests();
        SerialConfigStore::Get().ClearForTests();
    }
    std::vector<int> Pauses()
    {
        std::lock_guard lock(pauseMu_);
        return pauses_;
    }
    // Waits until the server took `n` data datagrams, then gives the
    // controller's write frames.
    std::vector<RivuVezeFrame> WritesAfter(std::size_t n)
    {
        // The count is that of the server and goes on over controller_.Clear(). A test that clears
        // only the controller has to pass the running total: two writes, a clear and two more
        // writes need WritesAfter(4), though only two frames come back. Clearing the server too
        // starts again from 0. Read requests are datagrams and count as well.
        EXPECT_TRUE(server_->WaitData(n, 5000));
        return controller_.Writes();
    }
    // The sender is counted from 1 while the frame's destination is counted from 0, so sender 2
    // gives destination 1 in the plain protocol. The base of the ports text depends on the
    // protocol: the plain one turns "1,2" into ports 0 and 1, the 1600 sends "0,1" as 0 and 1.
    LED_SERIAL_TARGET Target(std::int32_t kind, const std::wstring &ports, std::uint8_t sender = 1,
                             const std::wstring &model = L"")
    {
        LED_SERIAL_TARGET t;
        t.com = kUdpCom;
        t.kind = kind;
        t.model = model;
        t.setting = L"115200,n,8,1";
        t.sender = sender;
        t.ports = ports;
        return t;
    }

    // The controller is declared before the server that passes bytes to it. Members are destroyed
    // in reverse order, so the server is gone before the controller it refers to.
    RivuVezeController controller_;
    std::unique_ptr<UdpSerialServer> server_;
    // Guards pauses_, so the sleeper may be called from another thread than the one reading the
    // list. Code that clears the list directly has to take this lock too.
    std::mutex pauseMu_;
    std::vector<int> pauses_;
};

// ---------------------------------------------------------------- bridge

TEST_F(SerialFixture, APortWithoutBridgeFails)
{
    CLEDSDKSerialClient client;
    Bytes reply;
    // COM 9 has no direct entry and SetUp left no relay client, so no way out exists. The calls
    // that move data report kSerialSendFailed, while Open and Close answer with a plain 1; callers
    // can't test both groups for the same code.
    EXPECT_EQ(client.Send(9, {1, 2}, "9600,N,8,1"), kSerialSendFailed);
    EXPECT_EQ(client.Exchange(9, {1, 2}, 4, reply, "9600,N,8,1", 50), kSerialSendFailed);
    EXPECT_EQ(client.Receive(9, reply, 4, 50), kSerialSendFailed);
    EXPECT_EQ(client.Open(9, "9600,N,8,1"), Result(1));
    EXPECT_EQ(client.Close(9), Result(1));
    // Pins the number itself: 0x30001 in the upper 32 bits and 0x1028 in the lower 32. The ull
    // suffix is needed, as shifting a 32-bit value by 32 is undefined.
    EXPECT_EQ(kSerialSendFailed, (0x30001ull << 32) | 0x1028);
}

// The test moves a clock of its own, captured by reference, so adding to now is enough to let time
// pass. Sends happen at 0, 3 and 10 seconds: the first configures the line, the second falls
// within the window, the third configures again, which gives two configurations for three data
// datagrams.
TEST_F(SerialFixture, TheLineIsConfiguredOnceWithinFiveSeconds)
{
    auto now = std::chrono::steady_clock::now();
    SetSerialClockForTests([&now] { return now; });
    CLEDSDKSerialClient client;
    EXPECT_EQ(client.Send(kUdpCom, {0x01}, "115200,n,8,1"), Result(0));
    now += std::chrono::seconds(3);
    // The parity letter is now upper case. A setting that differs only in letter case must not
    // cause a second configuration inside the window.
    EXPECT_EQ(client.Send(kUdpCom, {0x02}, "115200,N,8,1"), Result(0));
    // The datagrams arrive on the server's side some time after Send has returned. Waiting for the
    // data first makes the number of configurations meaningful.
    ASSERT_TRUE(server_->WaitData(2, 5000));
    ASSERT_EQ(server_->Configs().size(), 1u);
    EXPECT_EQ(server_->Configs()[0].control, 0x03);
    EXPECT_EQ(server_->Configs()[0].baud, 115200u);
    now += std::chrono::seconds(7);
    EXPECT_EQ(client.Send(kUdpCom, {0x03}, "115200,N,8,1"), Result(0));
    ASSERT_TRUE(server_->WaitData(3, 5000));
    EXPECT_EQ(server_->Configs().size(), 2u);
}

TEST(SerialLineControl, ControlBytes)
{
    // The control byte packs the line format: bits 0 and 1 hold the data bits minus 5, bit 2 is
    // set for 1.5 or 2 stop bits, and bits 3 to 5 hold the parity (none 0, odd 1, even 3, mark 5,
    // space 7). "115200,e,7,2" gives 2 + 4 + 3 * 8 = 30, which is 0x1E. Parity letters are taken
    // in either case.
    struct Case {
        const char *setting;
        bool ok;
        std::uint8_t control;
        std::uint32_t baud;
    } cases[] = {
        {"9600,N,8,1", true, 0x03, 9600},   {"115200,e,7,2", true, 0x1E, 115200}, {"1048576,n,8,1", true, 0x03, 1048576},
        {"4800,o,5,1.5", true, 0x0C, 4800}, {"2400,M,6,1", true, 0x29, 2400},     {"2400,s,8,1", true, 0x3B, 2400},
        {"fast", false, 0, 0},
    };
    for (const auto &c : cases) {
        std::uint8_t control = 0;
        std::uint32_t baud = 0;
        EXPECT_EQ(SerialLineControlByte(c.setting, control, baud), c.ok) << c.setting;
        // The outputs are compared only after a successful parse; for "fast" just the refusal
        // counts.
        if (c.ok) {
            EXPECT_EQ(control, c.control) << c.setting;
            EXPECT_EQ(baud, c.baud) << c.setting;
        }
    }
}

// A setting that can't be parsed is no error for the sender: the line keeps the format it has, the
// data goes out and the result is 0. Such a mistake therefore shows only in the missing
// configuration datagram.
TEST_F(SerialFixture, AnUnparsableSettingSendsTheDataWithoutConfiguration)
{
    CLEDSDKSerialClient client;
    EXPECT_EQ(client.Send(kUdpCom, {0x55, 0xFF, 0x10}, "fast please"), Result(0));
    ASSERT_TRUE(server_->WaitData(1, 5000));
    EXPECT_TRUE(server_->Configs().empty());
    // 0xFF goes out doubled.
    EXPECT_EQ(server_->RawData()[0], (SerialBytes{0x55, 0xFF, 0xFF, 0x10}));
}

// The call asks for 30 bytes, but the answer to a read of one byte has 21: 18 bytes of header, the
// value at index 18 and two checksum bytes. The result is still 0, so a caller has to check the
// size of the reply before it takes a value from it.
TEST_F(SerialFixture, AShortExchangeReplySucceedsWithWhatArrived)
{
    controller_.SetValue(0x02000001, 42);
    CLEDSDKSerialClient client;
    NovaFrame f;
    f.reg = 0x02000001;
    f.length = 1;
    Bytes reply;
    EXPECT_EQ(client.Exchange(kUdpCom, BuildNovaReadFrame(f), 30, reply, "1048576,n,8,1", 300), Result(0));
    ASSERT_EQ(reply.size(), 21u);
    EXPECT_EQ(reply[18], 42);
}

// The controller does answer, but from another address than the one the request went to. The
// exchange then ends like one without an answer: result 0 and an empty reply, not an error code.
TEST_F(SerialFixture, AnswersFromAnotherSenderAreIgnored)
{
    controller_.SetValue(0x02000001, 42);
    server_->AnswerFromStranger(true);
    CLEDSDKSerialClient client;
    NovaFrame f;
    f.reg = 0x02000001;
    f.length = 1;
    Bytes reply;
    EXPECT_EQ(client.Exchange(kUdpCom, BuildNovaReadFrame(f), 21, reply, "1048576,n,8,1", 300), Result(0));
    EXPECT_TRUE(reply.empty());
}

// ---------------------------------------------------------------- frame

TEST(NovaFrameTest, TheChecksumOfTheExampleFrame)
{
    // The checksum covers bytes 2 to 18, leaving out the two leading bytes and the checksum
    // itself. Their sum is 0x0344, adding 0x5555 gives 0x5899, and the low byte goes first: 0x99,
    // then 0x58.
    NovaFrame f;
    f.serial = 0x10;
    f.destination = 0;
    f.port = 0;
    f.deviceType = 1;
    f.board = 0xFFFF;
    f.reg = 0x02000001;
    f.data = 50;
    const Bytes b = BuildNovaWriteFrame(f);
    ASSERT_EQ(b.size(), 21u);
    unsigned sum = 0;
    for (int i = 2; i <= 18; ++i)
        sum += b[i];
    EXPECT_EQ(sum, 0x0344u);
    EXPECT_EQ(b[19], 0x99);
    EXPECT_EQ(b[20], 0x58);
    // The same fields make a read frame one byte shorter, because f.data is not sent. Byte 10 is 0
    // in a read, and the checksum moves up to bytes 18 and 19, taken over the bytes before index
    // 18.
    const Bytes read = BuildNovaReadFrame(f);
    ASSERT_EQ(read.size(), 20u);
    EXPECT_EQ(read[10], 0);
    EXPECT_EQ(read[18] | (read[19] << 8), NovaChecksum(read, 18));
}

TEST_F(SerialFixture, OpenTwiceKeepsOneSerialClientAndOneTcpClientServesBothProtocols)
{
    // The first member selects the link. With true the COM number and the line setting count, with
    // false the TCP port and the host; the members of the other link are left at 0 or empty.
    CNovaLinkProtocol::OpenParams com{true, 0, kUdpCom, L"", L"115200,n,8,1"};
    EXPECT_EQ(CNova1600Protocol::GetInstance().Open(com), Result(0));
    EXPECT_EQ(CNova1600Protocol::GetInstance().Open(com), Result(0));
    EXPECT_EQ(CNovaLinkProtocol::SerialClientCount(), 1u);

    TcpRivuVeze box(controller_);
    CNovaLinkProtocol::OpenParams tcp{false, box.Port(), 0, L"127.0.0.1", L""};
    EXPECT_EQ(CNova1600Protocol::GetInstance().Open(tcp), Result(0));
    // The second protocol asks for the same host and port and gets the connection the first one
    // made, so the device sees a single accept. Resetting or closing that client therefore affects
    // both protocols.
    EXPECT_EQ(CNova660Protocol::GetInstance().Open(tcp), Result(0));
    ASSERT_NE(CNova1600Protocol::GetInstance().CurrentTcp(), nullptr);
    EXPECT_EQ(CNova1600Protocol::GetInstance().CurrentTcp(), CNova660Protocol::GetInstance().CurrentTcp());
    EXPECT_EQ(CNovaLinkProtocol::TcpClientOf(L"127.0.0.1", box.Port()), CNova660Protocol::GetInstance().CurrentTcp());
    // The device counts the accept on its own thread, possibly after Open has returned, so the
    // count is polled.
    EXPECT_TRUE(ledtest::Eventually([&] { return box.Device().Accepted() == 1; }));
    EXPECT_EQ(Pauses(), (std::vector<int>{1000})); // the 1600's wait after a new connection
}

// The names in the file are looked for anywhere inside the model text, with exact letter case.
// "M-Half-2" contains "Half" and is halved, "M-half-2" and "M-2" contain neither name and are not.
TEST_F(SerialFixture, TheHalvingNameTestIsCaseSensitive)
{
    ledtest::HostFolder host("");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before ReloadHalvingSet reads it. With a named stream the reload could find an incomplete
    // file.
    std::ofstream(host.Path() / "SERVERCONFIG.xml")
        << "<result><config><item oid=\"LEDBRIGHTADJUEST\"><device><item value=\"Half\"/><item value=\"P3\"/>"
           "</device></item></config></result>";
    CNovaProtocol &plain = CNovaProtocol::GetInstance();
    plain.ReloadHalvingSet();
    EXPECT_TRUE(plain.NameHalves(L"M-Half-2"));
    EXPECT_FALSE(plain.NameHalves(L"M-half-2"));
    EXPECT_FALSE(plain.NameHalves(L"M-2"));

    // Write code 0 value 100 sends 50; a read answering 40 gives 80.
    EXPECT_TRUE(plain.Write({Target(0, L"1", 1, L"M-Half-2")}, 0, 100));
    auto writes = WritesAfter(2);
    ASSERT_EQ(writes.size(), 2u); // the first frame of a target goes twice
    EXPECT_EQ(writes[0].data, 50);
    EXPECT_EQ(writes[0].reg, 0x02000001u);
    controller_.SetValue(0x02000001, 40);
    std::optional<std::int32_t> value;
    EXPECT_TRUE(plain.Read(Target(0, L"1", 1, L"M-Half-2"), 20, value));
    EXPECT_EQ(value, 80);
    // The same register and the same stored 40 come back unchanged for a model outside the set.
    // The doubling thus depends on the model name alone and not on the value code 20.
    EXPECT_TRUE(plain.Read(Target(0, L"1", 1, L"M-2"), 20, value));
    EXPECT_EQ(value, 40);

    // The protocol is a singleton and keeps its set after the folder is gone. Reloading without
    // the file empties the set, so later tests don't get halved values.
    std::filesystem::remove(host.Path() / "SERVERCONFIG.xml");
    plain.ReloadHalvingSet();
    EXPECT_FALSE(plain.NameHalves(L"M-Half-2"));
}

// ---------------------------------------------------------------- protocols

TEST_F(SerialFixture, PlainWritesEveryPortTheFirstTwice)
{
    // Trace: sender 2 becomes destination 1, ports "1,2" become 0 and 1, and the first frame is
    // repeated, which gives the ports 0, 0, 1. Code 2 selects register 0x02000100, and the value 1
    // goes out as 0xFF.
    EXPECT_TRUE(CNovaProtocol::GetInstance().Write({Target(0, L"1,2", 2)}, 2, 1));
    const auto writes = WritesAfter(3);
    ASSERT_EQ(writes.size(), 3u);
    std::vector<int> ports;
    for (const auto &w : writes) {
        ports.push_back(w.port);
        EXPECT_EQ(w.reg, 0x02000100u);
        EXPECT_EQ(w.data, 0xFF);
        EXPECT_EQ(w.destination, 1);
        EXPECT_EQ(w.deviceType, 1);
        EXPECT_TRUE(w.checksumOk);
    }
    EXPECT_EQ(ports, (std::vector<int>{0, 0, 1}));
}

// Two targets of the plain protocol on one relay port: the second target's
// frames still find the port open, and the port is closed once at the end.
TEST_F(SerialFixture, PlainWriteKeepsASharedRelayPortOpenForEveryTarget)
{
    // The relay client needs the asynchronous network library running. The inner block makes sure
    // the client and the relay simulator are gone before DllUninitVAsync is called.
    ASSERT_TRUE(VSucceeded(DllInitVAsync()));
    {
        devtest::SerialRelaySim relay;
        ASSERT_TRUE(relay.Listening());
        relay.AddPort(4, [this](const devtest::SerialRelaySim::Bytes &b) { return controller_.Handle(b); });
        CHAlvoClient *client = CreateHAlvoClient("127.0.0.1", relay.Port(), nullptr, nullptr, 1);
        ASSERT_NE(client, nullptr);
        auto *tcp = dynamic_cast<CHAlvoTcpClient *>(client);
        ASSERT_NE(tcp, nullptr);
        // The client reaches State() 0 only some time after its creation, so the test waits for
        // that before it hands the client to the library.
        ASSERT_TRUE(ledtest::Eventually([&] { return tcp->State() == 0; }));
        SetSerialRelayClient(client);

        // Both targets are moved to COM 4, which has no direct entry, so their frames take the
        // relay and not the UDP server. That is also why the writes are read from the controller
        // directly: WritesAfter would wait for datagrams that never come.
        std::list<LED_SERIAL_TARGET> targets{Target(1, L"1", 1), Target(1, L"1", 2)};
        for (LED_SERIAL_TARGET &t : targets)
            t.com = 4;
        EXPECT_TRUE(CNovaProtocol::GetInstance().Write(targets, 1, 7));
        const auto writes = controller_.Writes();
        ASSERT_EQ(writes.size(), 4u); // each target's first frame twice
        EXPECT_EQ(writes[0].destination, 0);
        EXPECT_EQ(writes[2].destination, 1);
        // Counts the frames that reached the port while it was closed. If the first target closed
        // the port behind itself, the two frames of the second would show up here.
        EXPECT_EQ(relay.WritesWhileClosed(4), 0);
        EXPECT_FALSE(relay.IsOpen(4));

        // The library holds a plain pointer to this client. It has to be taken back before the
        // client is destroyed, or the next serial call would use a dead object.
        SetSerialRelayClient(nullptr);
        DestroyHAlvoClient(client);
    }
    DllUninitVAsync();
}

// Unlike the plain protocol, this one sends a frame once, without repeating the first. Switches
// "1,2" become the registers 0x05000010 and 0x05000011, and the 20 ms delay of the target follows
// each frame, hence two pauses.
TEST_F(SerialFixture, FourInOnePowerWriteAndRead)
{
    CNova4IN1Protocol &p = CNova4IN1Protocol::GetInstance();
    LED_POWER_TARGET power;
    power.com = kUdpCom;
    power.setting = L"115200,n,8,1";
    power.sender = 1;
    power.netPort = 1;
    power.board = 0xFFFF;
    power.switches = L"1,2";
    power.delayMs = 20;
    EXPECT_TRUE(p.PowerControl({power}, 1));
    auto writes = WritesAfter(2);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].reg, 0x05000010u);
    EXPECT_EQ(writes[1].reg, 0x05000011u);
    EXPECT_EQ(writes[0].data, 0x01);
    EXPECT_EQ(writes[0].deviceType, 2);
    EXPECT_EQ(Pauses(), (std::vector<int>{20, 20}));

    controller_.Clear();
    server_->Clear();
    // The value 80 goes out as 0x50 in a frame with serial 0 and destination 0xFF. The destination
    // does not follow the target, which names sender 1.
    EXPECT_TRUE(p.Write({Target(3, L"1")}, 7, 80));
    writes = WritesAfter(1);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].reg, 0x02000003u);
    EXPECT_EQ(writes[0].data, 0x50);
    EXPECT_EQ(writes[0].serial, 0);
    EXPECT_EQ(writes[0].destination, 0xFF);

    controller_.Clear();
    controller_.SetValue(0x02000001, 77);
    std::optional<std::int32_t> value;
    // The read asks for five bytes starting at register 0x02000001, and the value returned is the
    // first of them. A change to the length must keep that start, or the value is taken from
    // another register.
    EXPECT_TRUE(p.Read(Target(3, L"1"), 20, value));
    EXPECT_EQ(value, 77);
    const auto reads = controller_.Reads();
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].length, 5);
    EXPECT_EQ(reads[0].reg, 0x02000001u);
}

// Open chooses the link for the calls that follow: the first half runs over COM 3, and after the
// second Open the same calls go out over TCP. Both links end at the same controller, so one list
// of writes serves for both. Port numbers go into the frame as written, and no frame is repeated.
TEST_F(SerialFixture, The1600OverComAndTcp)
{
    CNova1600Protocol &p = CNova1600Protocol::GetInstance();
    ASSERT_EQ(p.Open({true, 0, kUdpCom, L"", L"115200,n,8,1"}), Result(0));
    EXPECT_TRUE(p.Write({Target(5, L"0,1")}, 2, 1));
    auto writes = WritesAfter(2);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].data, 0xFF);
    EXPECT_EQ(writes[0].port, 0);
    EXPECT_EQ(writes[1].port, 1);
    EXPECT_EQ(writes[0].serial, writes[1].serial); // one serial number per call
    controller_.Clear();
    // Here 2 means off and is sent as 0x00, while the 1 above was sent as 0xFF. The data byte is a
    // translation of the value, not the value itself.
    EXPECT_TRUE(p.Write({Target(5, L"0,1")}, 2, 2));
    writes = WritesAfter(4);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].data, 0x00);
    controller_.Clear();
    // Code 21 is translated as well: the value 0 is sent as 8 to register 0x01000011. The device
    // type of this frame depends on the link, 0 over COM and 1 over TCP, as the second half of the
    // test shows.
    EXPECT_TRUE(p.Write({Target(5, L"0")}, 21, 0));
    writes = WritesAfter(5);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].reg, 0x01000011u);
    EXPECT_EQ(writes[0].data, 8);
    EXPECT_EQ(writes[0].deviceType, 0);

    TcpRivuVeze box(controller_);
    ASSERT_EQ(p.Open({false, box.Port(), 0, L"127.0.0.1", L""}), Result(0));
    // Cleared so that the list holds only what arrives over TCP; the serial writes above went to
    // the same controller.
    controller_.Clear();
    EXPECT_TRUE(p.Write({Target(5, L"0")}, 21, 0));
    // The device records the bytes before the controller has read them.
    ASSERT_TRUE(ledtest::Eventually([&] { return controller_.Writes().size() == 1u; }));
    writes = controller_.Writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].deviceType, 1);

    // Kind 6: 30 ms after each frame.
    {
        // Opening the new TCP connection has recorded its own wait of 1000 ms, which would
        // otherwise stand in front of the two pauses checked here.
        std::lock_guard lock(pauseMu_);
        pauses_.clear();
    }
    EXPECT_TRUE(p.Write({Target(6, L"0"), Target(6, L"0")}, 0, 30));
    EXPECT_EQ(Pauses(), (std::vector<int>{30, 30}));

    controller_.Clear();
    controller_.SetValue(0x0200001F, 0x5A);
    std::optional<std::int32_t> value;
    // Code 12 reads register 0x0200001F. Over TCP the read carries device type 0, although the
    // write of code 21 on the same link carried 1, so the type can't be derived from the link
    // alone.
    EXPECT_TRUE(p.Read(Target(5, L"0"), 12, value));
    EXPECT_EQ(value, 0x5A);
    const auto reads = controller_.Reads();
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].reg, 0x0200001Fu);
    EXPECT_EQ(reads[0].deviceType, 0);
}

// The 660 has its own translation of the codes: code 21 goes to register 0 with the value
// unchanged, where the 1600 uses another register and another data byte.
TEST_F(SerialFixture, The660OverTcp)
{
    CNova660Protocol &p = CNova660Protocol::GetInstance();
    TcpRivuVeze box(controller_);
    ASSERT_EQ(p.Open({false, box.Port(), 0, L"127.0.0.1", L""}), Result(0));
    EXPECT_TRUE(p.Write({Target(4, L"0")}, 21, 9));
    ASSERT_TRUE(ledtest::Eventually([&] { return controller_.Writes().size() == 1u; }));
    const auto writes = controller_.Writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].reg, 0u);
    EXPECT_EQ(writes[0].data, 9);
    EXPECT_EQ(writes[0].deviceType, 0);

    std::optional<std::int32_t> value;
    // Success without a value: this code sends no request on a 660, and the call still returns
    // true. Callers have to check has_value() before they use the result. The 21 bytes received
    // are the one write frame from above.
    EXPECT_TRUE(p.Read(Target(4, L"0"), 12, value));
    EXPECT_FALSE(value.has_value());
    EXPECT_EQ(box.Device().Received().size(), 21u); // nothing more was sent
    // No power over TCP: there is no serial client.
    EXPECT_FALSE(p.PowerControl({LED_POWER_TARGET{}}, 1));
}

// ---------------------------------------------------------------- TCP client

TEST_F(SerialFixture, TcpClientAnswers)
{
    // A reply of 21 bytes lands in front of the 25 bytes of the vector.
    TcpRivuVeze box(controller_);
    controller_.SetValue(0x02000001, 7);
    CTcpSocketClient client;
    ASSERT_EQ(client.Connect("127.0.0.1", box.Port()), Result(0));
    NovaFrame f;
    f.reg = 0x02000001;
    f.length = 1;
    // The answer is inserted before what the vector already holds: 21 new bytes and the 25 old
    // ones give 46. A caller that reuses a vector finds the latest frame at index 0 and has to
    // clear it to get that frame alone.
    Bytes reply(25, 0);
    EXPECT_EQ(client.SendAndReceive(BuildNovaReadFrame(f), reply), Result(0));
    ASSERT_EQ(reply.size(), 46u);
    EXPECT_EQ(reply[18], 7);
    EXPECT_EQ(reply[0], 0x55);

    // A reply split in two is joined.
    const Bytes whole = RivuVezeController::Answer(RivuVezeFrame{false, 0, 0, 1, 0, 0, 0x02000001, 1, 0, true, {}}, 9);
    // The device answers a request with only the first 10 of the 21 bytes. The other 11 are sent
    // by the test itself, so the client has to go on reading until the frame is complete.
    devtest::TcpDevice split(0, [&](const devtest::Bytes &) { return devtest::Bytes(whole.begin(), whole.begin() + 10); });
    CTcpSocketClient second;
    ASSERT_EQ(second.Connect("127.0.0.1", split.Port()), Result(0));
    Bytes joined;
    // Runs on a thread of its own, since the call can't finish before this thread has sent the
    // rest of the frame. The 20 bytes waited for next are the complete read request.
    auto pending = std::async(std::launch::async, [&] { return second.SendAndReceive(BuildNovaReadFrame(f), joined); });
    ASSERT_TRUE(split.WaitBytes(20, 5000));
    split.Send(devtest::Bytes(whole.begin() + 10, whole.end()));
    EXPECT_EQ(pending.get(), Result(0));
    EXPECT_EQ(joined, whole);

    // Nobody listening: the request fails at once.
    const int port = box.Port();
    CTcpSocketClient down;
    // After the stop nothing listens on the port number kept above, so the connect is refused. The
    // request that follows gives 1 as well and leaves the vector empty.
    box.Device().Stop();
    EXPECT_EQ(down.Connect("127.0.0.1", port), Result(1));
    Bytes none;
    EXPECT_EQ(down.SendAndReceive(BuildNovaReadFrame(f), none), Result(1));
    EXPECT_TRUE(none.empty());
}

// A box named by a host name that does not resolve: 1214, and no further
// look-up until the next Connect (in a namespace of its own, where no outside
// resolver can be reached). A name that resolves is connected to.
TEST(TcpClientNames, AnUnresolvedNameStopsTheAttemptsUntilTheNextConnect)
{
    RUN_IN_NETNS();
    devtest::TcpDevice box(0, [](const devtest::Bytes &) { return devtest::Bytes{}; });
    CTcpSocketClient client;
    EXPECT_EQ(client.Connect("no-such-box.invalid", box.Port()), Result(kVAsyncErrorInvalidNetName));
    NovaFrame f;
    f.reg = 0x02000001;
    f.length = 1;
    Bytes reply;
    // The failed look-up stays with the client: both kinds of request return its code, and not the
    // 1 that a refused connection gives, so the caller can tell a wrong name from a box that is
    // switched off.
    EXPECT_EQ(client.SendAndReceive(BuildNovaReadFrame(f), reply), Result(kVAsyncErrorInvalidNetName));
    EXPECT_EQ(client.SendBytes(BuildNovaReadFrame(f)), Result(kVAsyncErrorInvalidNetName));
    EXPECT_FALSE(client.Connected());
    EXPECT_EQ(client.Lookups(), 1); // the requests looked nothing up
    // The next Connect names the box again; "localhost" resolves from the
    // hosts file.
    EXPECT_EQ(client.Connect("localhost", box.Port()), Result(0));
    EXPECT_TRUE(client.Connected());
    EXPECT_EQ(client.SendBytes(BuildNovaReadFrame(f)), Result(0));
    // The requests made while the name was unresolved were not kept for later. The 20 bytes that
    // arrive are the one read frame sent after the successful Connect.
    EXPECT_TRUE(box.WaitBytes(20, 5000));
}

// ---------------------------------------------------------------- serial options

TEST_F(SerialFixture, RelayWallWrites)
{
    // Goes through one item list per case: a plain value, colour modes, a refused value and a wall
    // without targets. SetSerialOption starts its results anew in each call, so the list sizes
    // checked below are those of the last call alone.
    ledtest::HostFolder host("");
    // The stream writes into a subfolder that has to exist already, because opening a file doesn't
    // create folders. The file is complete at the end of the statement, in time for the reload
    // below.
    std::ofstream(host.Path() / "LEDSDK_XML" / "ColorTemperatureMode600.xml")
        << "<VData><item strModeType=\"Warm\" R=\"90\" G=\"80\" B=\"70\"/></VData>";
    CLEDManager &m = CLEDManager::GetInstance();
    m.ReloadColorTemperatureModes();
    const BASE_CUBE_RESOURCE dev = Device(L"LED-1", L"M1", L"HAlvo://127.0.0.1:5962/COM=3&setting=115200,n,8,1");
    // One sender with network ports 1 and 2. The plain protocol sends one frame per port and
    // repeats the first, so each item makes three frames.
    const LED_WALL_CONFIG config = SerialConfig(L"COM3", L"", {{1, {{1, {}}, {2, {}}}}});
    std::list<OpStatTree> results;

    // 6500 is written as its low byte, 0x64.
    EXPECT_EQ(m.SetSerialOption(L"115200,n,8,1", config, {Item(L"SetColorTemp", L"6500")}, dev, results), Result(0));
    auto writes = WritesAfter(3);
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0].reg, 0x02000001u);
    EXPECT_EQ(writes[0].data, 0x64);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front().action, L"SetColorTemp");
    EXPECT_EQ(results.front().status, Result(0));
    EXPECT_EQ(results.front().type, RT_CUBE);

    // A mode writes red, green and blue with 50 ms after each (a 4-in-1
    // wall); an unknown mode writes nothing.
    controller_.Clear();
    server_->Clear();
    {
        std::lock_guard lock(pauseMu_);
        pauses_.clear();
    }
    // Differs from dev only in its identifier, and "NOVA4IN1" in that text is what selects the
    // other protocol. For sending boxes the model text decides instead.
    const BASE_CUBE_RESOURCE fourInOne =
        Device(L"LED-NOVA4IN1-7", L"M1", L"HAlvo://127.0.0.1:5962/COM=3&setting=115200,n,8,1");
    // The mode name is compared without regard to letter case, so "warm" finds "Warm". "cold" is
    // not in the file; it adds no frame but still gets a record, hence three writes and two
    // records. The two network ports don't multiply the frames in this protocol.
    EXPECT_EQ(m.SetSerialOption(L"115200,n,8,1", config,
                                {Item(L"LED_SetColorTemperature", L"warm"), Item(L"LED_SetColorTemperature", L"cold")},
                                fourInOne, results),
              Result(0));
    writes = WritesAfter(3);
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0].reg, 0x02000002u);
    EXPECT_EQ(writes[0].data, 90);
    EXPECT_EQ(writes[1].reg, 0x02000003u);
    EXPECT_EQ(writes[1].data, 80);
    EXPECT_EQ(writes[2].reg, 0x02000004u);
    EXPECT_EQ(writes[2].data, 70);
    EXPECT_EQ(Pauses(), (std::vector<int>{50, 50, 50}));
    EXPECT_EQ(results.size(), 2u);

    // "CubePower" other than ON and OFF fails and sends nothing.
    server_->Clear();
    // "on" in lower case is refused, as this value is compared with exact letter case. The record
    // carries 54 while the call as a whole answers 2, so the two codes must not be mixed up.
    EXPECT_EQ(m.SetSerialOption(L"115200,n,8,1", config, {Item(L"CubePower", L"on")}, dev, results), Result(2));
    EXPECT_EQ(results.front().status, Result(54));
    EXPECT_TRUE(server_->RawData().empty());

    // No target: "ColorTemp-ALL" fails; other keys keep the previous status.
    const LED_WALL_CONFIG empty = SerialConfig(L"COM3", L"", {});
    // The status runs on from item to item: it starts at 0, the brightness item leaves it there,
    // "ColorTemp-ALL" sets 54, and "SetFreeze" takes over that 54 though it did not fail by
    // itself. The order of the items therefore changes the records.
    EXPECT_EQ(m.SetSerialOption(L"115200,n,8,1", empty,
                                {Item(L"Brightnesspct", L"5"), Item(L"ColorTemp-ALL", L"5"), Item(L"SetFreeze", L"1")},
                                dev, results),
              Result(1));
    ASSERT_EQ(results.size(), 3u);
    auto it = results.begin();
    EXPECT_EQ((it++)->status, Result(0));
    EXPECT_EQ((it++)->status, Result(54));
    EXPECT_EQ((it++)->status, Result(54));
}

// Only the brightness key leads to a read on a relay wall. "GetPort_1_4" and "Other" are passed
// over without a value or an error, so the number of answers can be lower than the number of keys.
// A successful read adds no records either.
TEST_F(SerialFixture, RelayWallReads)
{
    CLEDManager &m = CLEDManager::GetInstance();
    const BASE_CUBE_RESOURCE dev = Device(L"LED-1", L"M1", L"HAlvo://127.0.0.1:5962/COM=3&setting=115200,n,8,1");
    controller_.SetValue(0x02000001, 61);
    std::list<DEVICE_OPTION_RESULT> values;
    std::list<OpStatTree> results;
    const LED_WALL_CONFIG config = SerialConfig(L"COM3", L"", {{2, {{4, {}}}}});
    EXPECT_EQ(m.GetSerialOption(L"115200,n,8,1", config, {L"GetBrightnesspct", L"GetPort_1_4", L"Other"}, values, dev,
                                results),
              Result(0));
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values.front().oid, L"LED-1");
    EXPECT_EQ(values.front().type, RT_CUBE);
    ASSERT_EQ(values.front().option.size(), 1u);
    EXPECT_EQ(values.front().option.front().oid, L"GetBrightnesspct");
    EXPECT_EQ(values.front().option.front().value, L"61");
    const auto reads = controller_.Reads();
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].destination, 1); // sender 2
    EXPECT_EQ(reads[0].port, 3);        // network port 4
    EXPECT_TRUE(results.empty());

    // A port that never answers: the read fails.
    values.clear();
    // The COM number comes from the configuration and not from the control string, which still
    // says COM=3. COM 5 has no way out, so the read fails.
    const LED_WALL_CONFIG silent = SerialConfig(L"COM5", L"", {{1, {{1, {}}}}});
    EXPECT_EQ(m.GetSerialOption(L"115200,n,8,1", silent, {L"GetBrightnesspct"}, values, dev, results), Result(2));
    // The device gets its entry even when the read fails, with an empty option list. A caller
    // can't take the presence of an entry for success.
    ASSERT_EQ(values.size(), 1u);
    EXPECT_TRUE(values.front().option.empty());

    // Without a serial port the read ends at once with no answer.
    values.clear();
    EXPECT_EQ(m.GetSerialOption(L"115200,n,8,1", LED_WALL_CONFIG{}, {L"GetBrightnesspct"}, values, dev, results),
              Result(0));
    EXPECT_TRUE(values.empty());
}

// The model text selects the protocol, and the control string selects the link. The records of a
// write have the type RT_CUBE even for a sending box, whereas the answers of a read carry
// RT_SENDBOX.
TEST_F(SerialFixture, SendingBoxOptions)
{
    CLEDManager &m = CLEDManager::GetInstance();
    // The text names the relay's address, but COM 3 has a direct entry and no relay client is set,
    // so the frames reach the UDP server.
    const std::wstring relayCtrl = L"HAlvo://127.0.0.1:5962/COM=3&setting=115200,n,8,1";
    std::list<OpStatTree> results;

    // A 660 box: "SaveNovaParamToDevice" writes nothing and keeps the status
    // of the item before.
    const BASE_CUBE_RESOURCE box660 = Device(L"SB-1", L"LED-NOVA660-A", relayCtrl, RT_SENDBOX);
    EXPECT_EQ(m.SetSendBoxOption(box660, {Item(L"Brightnesspct", L"30", L"0"), Item(L"SaveNovaParamToDevice", L"1", L"0")},
                                 results),
              Result(0));
    auto writes = WritesAfter(1);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].data, 30);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results.back().action, L"SaveNovaParamToDevice");
    EXPECT_EQ(results.back().status, Result(0));
    EXPECT_EQ(results.back().type, RT_CUBE);
    // The wait is met at once by the brightness frame. The size then shows that the second item
    // sent nothing of its own.
    EXPECT_TRUE(server_->WaitData(1, 100) && server_->RawData().size() == 1u);

    // A 1600 box: an unknown mode name writes the explicit colour texts.
    controller_.Clear();
    server_->Clear();
    DEVICE_OPTION_VALUE colour = Item(L"LED_SetColorTemperature", L"no such mode", L"0");
    // The three texts are used when the mode name is unknown; a relay wall writes nothing in that
    // case. They go out in the order red, green, blue, starting at register 0x02000002.
    colour.color_r = L"11";
    colour.color_g = L"22";
    colour.color_b = L"33";
    const BASE_CUBE_RESOURCE box1600 = Device(L"SB-2", L"LED-NOVA1600-B", relayCtrl, RT_SENDBOX);
    EXPECT_EQ(m.SetSendBoxOption(box1600, {colour}, results), Result(0));
    writes = WritesAfter(3);
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0].reg, 0x02000002u);
    EXPECT_EQ(writes[0].data, 11);
    EXPECT_EQ(writes[1].data, 22);
    EXPECT_EQ(writes[2].data, 33);

    // Reading a box reached over TCP.
    TcpRivuVeze tcpBox(controller_);
    controller_.SetValue(0x02000001, 45);
    controller_.SetValue(0x0200001F, 3);
    // This form of control string leads to a TCP connection with the host and port given in it.
    // The port is chosen by the system, so it is put into the text at run time.
    const BASE_CUBE_RESOURCE direct = Device(L"SB-3", L"LED-NOVA1600-C",
                                             L"RivuVeze://127.0.0.1:" + std::to_wstring(tcpBox.Port()), RT_SENDBOX);
    std::list<DEVICE_OPTION_RESULT> values;
    // A 1600 box answers "GetPort_1_4" from register 0x0200001F, while a relay wall passes the
    // same key over. The answers keep the order of the keys.
    EXPECT_EQ(m.GetSendBoxOption({L"GetBrightnesspct", L"GetPort_1_4"}, direct, values, results), Result(0));
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values.front().type, RT_SENDBOX);
    ASSERT_EQ(values.front().option.size(), 2u);
    EXPECT_EQ(values.front().option.front().value, L"45");
    EXPECT_EQ(values.front().option.back().value, L"3");

    // Not a sending box, or a model of no serial family: 1.
    EXPECT_EQ(m.GetSendBoxOption({L"GetBrightnesspct"}, Device(L"X", L"LED-NOVA1600", relayCtrl), values, results),
              Result(1));
    EXPECT_EQ(m.SetSendBoxOption(Device(L"X", L"Other", relayCtrl, RT_SENDBOX), {colour}, results), Result(1));
    // A box whose TCP port refuses: the opening's code, no records.
    results.clear();
    const int port = tcpBox.Port();
    tcpBox.Device().Stop();
    // The connection to this host and port is shared and was opened by the box above. Dropping it
    // forces a new Open, which then finds the port closed.
    CNovaLinkProtocol::ResetSharedForTests();
    EXPECT_EQ(m.SetSendBoxOption(Device(L"SB-4", L"LED-NOVA660", L"RivuVeze://127.0.0.1:" + std::to_wstring(port),
                                        RT_SENDBOX),
                                 {colour}, results),
              Result(1));
    EXPECT_TRUE(results.empty());
}

// ---------------------------------------------------------------- control strings and dispatch

TEST(SerialCtrlStrings, DeviceAndSendingBoxForms)
{
    // The scheme is compared as a whole and without regard to letter case: "halvo" is a relay,
    // "HAlvoX" is not, and "HAlvo" without anything behind it is one too. The wall number ends at
    // the "&", so "WallID=12&x=1" gives 12, and text that is no number gives 0.
    DeviceCtrlInfo a = ParseDeviceCtrlString(L"halvo://127.0.0.1:5962/COM=3&setting=9600,N,8,1");
    EXPECT_TRUE(a.relay);
    EXPECT_EQ(a.setting, L"9600,N,8,1");
    a = ParseDeviceCtrlString(L"LEDNET://10.0.0.1/WallID=12&x=1");
    EXPECT_FALSE(a.relay);
    EXPECT_EQ(a.wall, 12);
    EXPECT_EQ(ParseDeviceCtrlString(L"LEDNET://host/WallID=abc").wall, 0);
    EXPECT_EQ(ParseDeviceCtrlString(L"HAlvoX://h/COM=1&setting=1").relay, false);
    EXPECT_EQ(ParseDeviceCtrlString(L"HAlvo").relay, true);

    SendBoxCtrlInfo b;
    ParseSendBoxCtrlString(L"HAlvo://127.0.0.1:5962/COM=12&setting=115200,n,8,1", b);
    EXPECT_TRUE(b.relay);
    EXPECT_EQ(b.com, 12);
    EXPECT_EQ(b.setting, L"115200,n,8,1");
    // The parser changes only the fields it finds in the text, so the struct is emptied between
    // cases. Otherwise a host or port from the last case could hide a failed parse.
    b = {};
    ParseSendBoxCtrlString(L"RivuVeze://10.1.2.3:5200/x", b);
    EXPECT_EQ(b.host, L"10.1.2.3");
    EXPECT_EQ(b.port, 5200);
    b = {};
    ParseSendBoxCtrlString(L"RivuVeze://10.1.2.3:5200", b);
    EXPECT_EQ(b.host, L"10.1.2.3");
    EXPECT_EQ(b.port, 5200);
    b = {};
    b.host = L"kept";
    b.port = 9;
    ParseSendBoxCtrlString(L"no slash here", b);
    EXPECT_EQ(b.host, L"kept");
    EXPECT_EQ(b.port, 9);
    // Without a ":" the text before the slash is taken as the port, which gives 77, and the host
    // is left as it was. The line before it shows that a text without a slash and a colon changes
    // nothing at all.
    ParseSendBoxCtrlString(L"77/rest", b);
    EXPECT_EQ(b.host, L"kept");
    EXPECT_EQ(b.port, 77);
}

// The TCP port of a sending box is the text from the last ":" to the "/"
// behind it, read by the shared strict port rule: a port the master's checks
// refuse (trailing characters, a sign, out of range) is no port here either,
// rather than the number its leading digits (or its low 16 bits) would give.
TEST(SerialCtrlStrings, TheSendingBoxPortIsReadStrictly)
{
    const struct {
        const wchar_t *ctrl;
        std::int32_t port;
    } cases[] = {
        {L"RivuVeze://10.1.2.3:5200", 5200},        {L"RivuVeze://10.1.2.3:5200/x", 5200},
        {L"RivuVeze://10.1.2.3:5200/x/y", 5200},    {L"RivuVeze://10.1.2.3:5200x/rest", 0},
        {L"RivuVeze://10.1.2.3:5200x", 0},          {L"RivuVeze://10.1.2.3:70000", 0},
        {L"RivuVeze://10.1.2.3:+5200/x", 0},        {L"RivuVeze://10.1.2.3: 5200", 0},
        {L"RivuVeze://10.1.2.3:/x", 0},
    };
    for (const auto &c : cases) {
        SendBoxCtrlInfo b;
        // Starts from a port that none of the cases yields, so a 0 afterwards was written by the
        // parser and is not a leftover. A refused port does not affect the host, which is still
        // stored. Cut to 16 bits, 70000 would have come out as 4464.
        b.port = 9;
        ParseSendBoxCtrlString(c.ctrl, b);
        EXPECT_EQ(b.port, c.port) << std::string(c.ctrl, c.ctrl + std::wcslen(c.ctrl));
        EXPECT_EQ(b.host, L"10.1.2.3");
    }
}

// The store is written by the master's command threads while others read
// it: walls saved from several threads at once are all there afterwards, and
// a reader never sees one wall's entry under another's id.
TEST(SerialConfigStoreTest, SavesAndReadsFromSeveralThreads)
{
    // The COM name of each wall is made from its identifier, so a reader can see from the entry
    // alone whether it belongs to the wall it asked for. Four writers with 2000 walls each have to
    // leave 8000 entries in each round.
    SerialConfigStore &store = SerialConfigStore::Get();
    constexpr int kWriters = 4, kWalls = 2000, kRounds = 8;
    auto id = [](int writer, int wall) { return L"W" + std::to_wstring(writer) + L"-" + std::to_wstring(wall); };
    // Each round starts from an empty store, so every round's inserts race.
    for (int round = 0; round < kRounds; ++round) {
        store.ClearForTests();
        // Holds the threads back until the last one has started, so that they really overlap. The
        // count has to equal the number of threads, four writers and two readers; with a higher
        // count they would wait forever.
        std::latch start(kWriters + 2);
        std::atomic<int> writersLeft{kWriters};
        std::atomic<int> mismatches{0};
        std::vector<std::thread> threads;
        for (int w = 0; w < kWriters; ++w)
            threads.emplace_back([&, w] {
                start.arrive_and_wait();
                for (int n = 0; n < kWalls; ++n) {
                    const std::wstring wall = id(w, n);
                    // Each call saves a map with a single wall. The final count works only because
                    // Save adds to the entries already there and does not replace the whole store.
                    store.Save({{wall, SerialConfig(L"COM" + wall, L"", {{n, {}}})}});
                }
                --writersLeft;
            });
        for (int r = 0; r < 2; ++r)
            threads.emplace_back([&, r] {
                start.arrive_and_wait();
                // The readers go on as long as a writer is at work. They look at every seventh
                // wall of writers 0 and 1, which keeps a pass short while entries are still being
                // inserted.
                while (writersLeft > 0) {
                    for (int n = 0; n < kWalls; n += 7) {
                        const std::wstring wall = id(r, n);
                        auto c = store.Find(wall);
                        // A wall that has not been saved yet gives no entry, and that is no
                        // mismatch. Only an entry with the wrong content counts.
                        if (c && (c->senders.size() != 1 || c->senders[0].com != L"COM" + wall))
                            ++mismatches;
                    }
                }
            });
        // The threads are joined before the first assertion, because a failing ASSERT leaves the
        // function, and destroying a thread that is still joinable ends the program.
        for (std::thread &t : threads)
            t.join();
        ASSERT_EQ(mismatches, 0) << "round " << round;
        int found = 0;
        for (int w = 0; w < kWriters; ++w)
            for (int n = 0; n < kWalls; ++n) {
                auto c = store.Find(id(w, n));
                // The whole && chain is evaluated first and adds 1 or 0, so c is never used when
                // the wall is missing.
                found += c && c->senders.size() == 1 && c->senders[0].com == L"COM" + id(w, n) &&
                         c->senders[0].senderIds.front().senderId == n;
            }
        ASSERT_EQ(found, kWriters * kWalls) << "round " << round;
    }
    store.ClearForTests();
}

// Walks through the choices of the dispatch in turn: no device, a relay wall, a saved relay wall,
// the panel models and a network wall. The records are cleared between the steps because the
// dispatch can leave earlier ones in place.
TEST_F(SerialFixture, DispatchWithoutNetwork)
{
    std::list<DEVICE_OPTION_RESULT> answers;
    std::list<OpStatTree> results;
    EXPECT_EQ(DispatchGetDeviceOption(L"W1", RT_CUBE, nullptr, {L"GetBrightnesspct"}, answers, results), Result(0));
    EXPECT_EQ(DispatchSetDeviceOption(L"W1", RT_CUBE, nullptr, {Item(L"SetFreeze", L"1")}, results), Result(0));
    EXPECT_TRUE(results.empty());

    // A relay wall without saved configuration: 21.
    const BASE_CUBE_RESOURCE relay = Device(L"LED-1", L"M1", L"HAlvo://127.0.0.1:5962/COM=3&setting=9600,N,8,1");
    EXPECT_EQ(DispatchGetDeviceOption(L"W1", RT_CUBE, &relay, {L"GetBrightnesspct", L"GetFreeze"}, answers, results),
              Result(21));
    ASSERT_EQ(results.size(), 1u);
    // A read that finds no configuration makes one record for the whole request, its keys joined
    // by a backslash. A write makes one record per item, as the two records below show, and so
    // does an unknown network wall for its keys.
    EXPECT_EQ(results.front().action, L"GetBrightnesspct\\GetFreeze");
    EXPECT_EQ(results.front().status, Result(21));
    EXPECT_EQ(results.front().oid, L"W1");
    EXPECT_EQ(results.front().type, 7);
    results.clear();
    EXPECT_EQ(DispatchSetDeviceOption(L"W1", RT_CUBE, &relay, {Item(L"SetFreeze", L"1"), Item(L"TestPattern", L"2")},
                                      results),
              Result(21));
    EXPECT_EQ(results.size(), 2u);

    // The lower-case model is no fixed panel: the control string decides.
    results.clear();
    const BASE_CUBE_RESOURCE lower = Device(L"LED-2", L"p15ii", relay.ctrlstring);
    EXPECT_EQ(DispatchGetDeviceOption(L"W1", RT_CUBE, &lower, {L"GetBrightnesspct", L"LED_GetRealTimeBright"}, answers,
                                      results),
              Result(21));

    // Saved configurations: an empty map answers 1; a saved one is used.
    EXPECT_EQ(SerialConfigStore::Get().Save({}), Result(1));
    // Saved under the wall identifier "W1", which is the first argument of the dispatch. The
    // identifier of the device, "LED-1", plays no part in the look-up.
    ASSERT_EQ(SerialConfigStore::Get().Save({{L"W1", SerialConfig(L"COM3", L"", {{1, {{1, {}}}}})}}), Result(0));
    controller_.SetValue(0x02000001, 33);
    results.clear();
    EXPECT_EQ(DispatchGetDeviceOption(L"W1", RT_CUBE, &relay, {L"GetBrightnesspct"}, answers, results), Result(0));
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_EQ(answers.front().option.size(), 1u);
    EXPECT_EQ(answers.front().option.front().value, L"33");
    EXPECT_EQ(DispatchSetDeviceOption(L"W1", RT_CUBE, &relay, {Item(L"SetFreeze", L"1")}, results), Result(0));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front().status, Result(0));
    const auto writes = WritesAfter(2);
    // The request of the brightness read before counts as a datagram too, so the wait for two may
    // end after the first of the two identical write frames. The test therefore asks for at least
    // one write and not for an exact number.
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes[0].reg, 0x02000102u);
    // Another wall is still unknown.
    EXPECT_EQ(DispatchSetDeviceOption(L"W2", RT_CUBE, &relay, {Item(L"SetFreeze", L"1")}, results), Result(21));

    // ZAD devices: an empty item list answers 0 without records; a ZAD key
    // on a panel model of neither ZAD family does nothing.
    results.clear();
    const BASE_CUBE_RESOURCE y6 = Device(L"LED-Y6-1", L"P15II", L"");
    EXPECT_EQ(DispatchSetDeviceOption(L"W1", RT_CUBE, &y6, {}, results), Result(0));
    const BASE_CUBE_RESOURCE panel = Device(L"PANEL-1", L"P12II", L"");
    EXPECT_EQ(DispatchSetDeviceOption(L"W1", RT_CUBE, &panel, {Item(L"LEDUsbBrightness", L"5")}, results), Result(0));
    EXPECT_TRUE(results.empty());

    // A network wall nobody knows: 4 for every key.
    const BASE_CUBE_RESOURCE net = Device(L"LED-3", L"M1", L"LEDNET://x/WallID=77&a=1");
    answers.clear();
    EXPECT_EQ(DispatchGetDeviceOption(L"W3", RT_CUBE, &net, {L"A", L"B"}, answers, results), Result(4));
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results.front().action, L"A");
    EXPECT_EQ(results.back().status, Result(4));
    EXPECT_TRUE(answers.empty());
}

// The network paths of the dispatch, in the namespace LAN.
class DispatchLanTest : public ledtest::LanFixture {};

// Prepares a wall that the sender stores but the library has forgotten. The dispatch then has to
// find the sender among the known devices, fetch its walls and enter the result in the registry.
TEST_F(DispatchLanTest, AWallOnlyASenderKnowsIsFetched)
{
    ASSERT_TRUE(AddDevice(0, "00000001-S"));
    LED_WALL_DESC wall;
    wall.number = 12;
    wall.name = L"twelve";
    InLib([&] {
        ASSERT_TRUE(CLEDProtocol::GetInstance().Connect(1, WDev(0), true));
        EXPECT_EQ(CLEDManager::GetInstance().SendCreateWall({{WDev(0), L"00000001-S"}}, wall), Result(0));
        ledsim::DeviceConfig c;
        c.kind = 1;
        c.id = "00000001-S";
        c.ip = Dev(0);
        // Builds the answer a device would give to a search and feeds it in directly. This makes
        // the sender known to the library without a search running over the network.
        const Bytes reply = LedSimulator::ReplyFrame(1, 733, 0, LedSimulator::SearchRecord(c));
        ASSERT_TRUE(SdkFrame::Get().HandleSearchReply(reply.data(), reply.size()));
    });
    // SendCreateWall was called in this same process, so the registry is emptied to make sure that
    // number 12 can come only from the device.
    WallRegistry::Get().Clear();
    ASSERT_FALSE(WallRegistry::Get().Find(12));

    const BASE_CUBE_RESOURCE net = Device(L"LED-3", L"M1", L"LEDNET://x/WallID=12&a=1");
    std::list<DEVICE_OPTION_RESULT> answers;
    std::list<OpStatTree> results;
    // Starts with a code of its own, so that a call that did not run is not mistaken for a result
    // of 0.
    TVKRESULT r = Result(99);
    InLib([&] { r = DispatchGetDeviceOption(L"W12", RT_CUBE, &net, {L"GetNothing"}, answers, results); });
    // The key is not a real one, so the result of reading it is left open. What counts is that it
    // is not 4, the answer for a wall nobody knows.
    EXPECT_NE(StatusOf(r), 4u);
    ASSERT_TRUE(WallRegistry::Get().Find(12));
    EXPECT_EQ(WallRegistry::Get().Find(12)->name, L"twelve");
}

TEST_F(DispatchLanTest, APanelModelWithAY6IdentifierGoesToTheY6Manager)
{
    // Both devices in this test have the model "P15II"; only the identifier differs. It has to be
    // examined before the model, or this one would go to the reader for the other family.
    const BASE_CUBE_RESOURCE y6 = Device(L"LED-Y6-1", L"P15II", L"");
    std::list<DEVICE_OPTION_RESULT> answers;
    std::list<OpStatTree> results;
    InLib([&] {
        DispatchGetDeviceOption(L"W1", RT_CUBE, &y6, {L"GetBrightnesspct", L"LED_GetRealTimeBright"}, answers, results);
    });
    // The Y6 manager answers for the device; the ZAD box reader would not.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers.front().oid, L"LED-Y6-1");
    answers.clear();
    const BASE_CUBE_RESOURCE box = Device(L"ZAD-1", L"P15II", L"");
    InLib([&] { DispatchGetDeviceOption(L"W1", RT_CUBE, &box, {L"GetBrightnesspct"}, answers, results); });
    EXPECT_TRUE(answers.empty());
}

// ---------------------------------------------------------------- through the serial relay

// The library's own relay client (made by the start, on the fixed relay
// port 5962, so in a network namespace of the test's own) reaching
// controllers behind COM 3 and COM 12 of the relay simulator.
TEST(SerialRelayTest, OptionsReachControllersBehindTheRelay)
{
    RUN_IN_NETNS();
    // Started before the relay client can be created and stopped as the last step. The inner block
    // ends the library's use of the host folder before that.
    ASSERT_TRUE(VSucceeded(DllInitVAsync()));
    RivuVezeController plainBox, box1600;
    devtest::SerialRelaySim relay(5962);
    ASSERT_TRUE(relay.Listening());
    relay.AddPort(3, [&](const devtest::SerialRelaySim::Bytes &b) { return plainBox.Handle(b); });
    relay.AddPort(12, [&](const devtest::SerialRelaySim::Bytes &b) { return box1600.Handle(b); });
    {
        ledtest::HostFolder host("");
        // Begins without a client, so the null check after Initialize shows what the start does
        // and not what an earlier test left behind.
        SetSerialRelayClient(nullptr);
        ASSERT_EQ(SdkFrame::Get().Initialize(), Result(0));
        // Nothing is behind the relay yet: the start does not reach for it.
        EXPECT_EQ(SerialRelayClient(), nullptr);
        EXPECT_EQ(relay.Connections(), 0);

        ASSERT_EQ(SerialConfigStore::Get().Save({{L"W1", SerialConfig(L"COM3", L"", {{1, {{1, {}}}}})}}), Result(0));
        const BASE_CUBE_RESOURCE dev = Device(L"LED-1", L"M1", L"HAlvo://127.0.0.1:5962/COM=3&setting=115200,n,8,1");
        std::list<OpStatTree> results;
        EXPECT_EQ(DispatchSetDeviceOption(L"W1", RT_CUBE, &dev, {Item(L"SetColorTemp", L"6500")}, results), Result(0));
        // The first dispatched option has created the client. Initialize itself makes no
        // connection, so a relay that is down shows only when an option is sent.
        auto *client = dynamic_cast<CHAlvoTcpClient *>(SerialRelayClient());
        ASSERT_NE(client, nullptr); // made by the first relayed operation
        EXPECT_EQ(client->GetPort(), 5962);
        EXPECT_EQ(client->State(), 0);
        const auto writes = plainBox.Writes();
        ASSERT_EQ(writes.size(), 2u); // one port, its first frame twice
        EXPECT_EQ(writes[0].reg, 0x02000001u);
        EXPECT_EQ(writes[0].data, 0x64);
        EXPECT_TRUE(writes[0].checksumOk);
        // The relay gets the setting as the text from the device's control string; it is not
        // turned into a control byte as on the direct UDP path.
        EXPECT_EQ(relay.Settings(3).front(), "115200,n,8,1");

        plainBox.SetValue(0x02000001, 58);
        std::list<DEVICE_OPTION_RESULT> answers;
        EXPECT_EQ(DispatchGetDeviceOption(L"W1", RT_CUBE, &dev, {L"GetBrightnesspct"}, answers, results), Result(0));
        ASSERT_EQ(answers.size(), 1u);
        ASSERT_EQ(answers.front().option.size(), 1u);
        EXPECT_EQ(answers.front().option.front().value, L"58");

        box1600.SetValue(0x02000001, 91);
        // A sending box needs no saved configuration: COM 12 and the line setting come from its
        // control string. The wall identifier passed along does not change that.
        const BASE_CUBE_RESOURCE box =
            Device(L"SB-1", L"LED-NOVA1600", L"HAlvo://127.0.0.1:5962/COM=12&setting=1048576,n,8,1", RT_SENDBOX);
        answers.clear();
        EXPECT_EQ(DispatchGetDeviceOption(L"W1", RT_SENDBOX, &box, {L"GetBrightnesspct"}, answers, results),
                  Result(0));
        ASSERT_EQ(answers.size(), 1u);
        ASSERT_EQ(answers.front().option.size(), 1u);
        EXPECT_EQ(answers.front().option.front().value, L"91");
        // One read each shows that the relay kept the two COM ports apart and that neither request
        // was repeated.
        EXPECT_TRUE(plainBox.Reads().size() == 1u && box1600.Reads().size() == 1u);

        SdkFrame::Get().Uninitialize();
        // Uninitialize has taken the relay client away, so the pointer obtained above must not be
        // used from here on.
        EXPECT_EQ(SerialRelayClient(), nullptr);
    }
    // The store and the shared clients outlive Uninitialize, so they are cleared by hand for the
    // tests that follow.
    SerialConfigStore::Get().ClearForTests();
    CNovaLinkProtocol::ResetSharedForTests();
    DllUninitVAsync();
}
