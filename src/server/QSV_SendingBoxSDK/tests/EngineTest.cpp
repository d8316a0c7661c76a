// The power-engine link and its readings against the simulated engine
// behind the UDP serial device server (COM 3), and the engine paths of the
// serial options.
#include "EngineControl.h"
#include "LanFixture.h"
#include "LedManager.h"
#include "NovaProtocols.h"
#include "RivuVezeSims.h"
#include "SerialBridge.h"

#include <QSV_SerialPortClient/HAlvoClient.h>

#include <gtest/gtest.h>
#include <pugixml.hpp>

using namespace ledsdk;
using namespace ledsim;

namespace {

constexpr std::uint16_t kEngineCom = 3;

std::string Chars(const Bytes &frame) { return std::string(frame.begin() + 1, frame.end() - 1); }

// A relay client that only records the port sends (the power command's
// double write through the relay).
class RecordingRelay : public CHAlvoClient {
public:
    std::uint64_t SendPort(std::uint16_t port, const std::vector<std::uint8_t> &bytes, const std::string &) override
    {
        sends.emplace_back(port, bytes);
        return 0;
    }
    std::uint64_t ReceivePort(std::uint16_t, std::vector<std::uint8_t> &buffer, std::size_t, int, int) override
    {
        buffer.clear();
        return 1;
    }
    std::vector<std::pair<std::uint16_t, Bytes>> sends;
};

// The element text at a slash-separated path under "data" (the texts of one
// element joined).
std::string At(const std::wstring &document, const std::string &path)
{
    pugi::xml_document doc;
    const std::string narrow(document.begin(), document.end());
    if (!doc.load_string(narrow.c_str()))
        return "<bad>";
    const pugi::xpath_node n = doc.select_node(("/VResource/data/" + path).c_str());
    if (!n)
        return "<none>";
    std::string text;
    for (pugi::xml_node c = n.node().first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_pcdata)
            text += c.value();
    return text;
}

std::size_t Count(const std::wstring &document, const std::string &path)
{
    pugi::xml_document doc;
    const std::string narrow(document.begin(), document.end());
    doc.load_string(narrow.c_str());
    return doc.select_nodes(("/VResource/data/" + path).c_str()).size();
}

} // namespace

class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        server_ = std::make_unique<UdpSerialServer>([this](const SerialBytes &d) { return engine_.Handle(d); });
        ASSERT_NE(server_->Port(), 0);
        SdkSettings s;
        s.directPorts[kEngineCom] = {"127.0.0.1", server_->Port()};
        SdkFrame::Get().ReplaceSettings(s);
        ResetSerialLinesForTests();
        SetSerialRelayClient(nullptr);
        CEngineControl::GetInstance().ReplaceEngineSetting("9600,N,8,1");
        SetNovaSleeperForTests([this](int ms) {
            std::lock_guard lock(pauseMu_);
            pauses_.push_back(ms);
        });
    }
    void TearDown() override
    {
        SetNovaSleeperForTests({});
        SetSerialRelayClient(nullptr);
        ResetSerialLinesForTests();
        SdkFrame::Get().ResetForTests();
    }
    std::vector<int> Pauses()
    {
        std::lock_guard lock(pauseMu_);
        return pauses_;
    }
    static LED_POWER_TARGET PowerTarget(std::uint16_t com, std::uint16_t address, std::uint16_t delay)
    {
        LED_POWER_TARGET t;
        t.com = com;
        t.kind = 2;
        t.sn = address;
        t.delayMs = delay;
        return t;
    }

    EngineSim engine_;
    std::unique_ptr<UdpSerialServer> server_;
    std::mutex pauseMu_;
    std::vector<int> pauses_;
};

TEST(EngineFrameTest, FramesChecksumsAndDecoding)
{
    const Bytes ac = BuildEngineFrame({0x21, 0x01, 0x40, 0x41, 0xE0, 0x02, 0x00});
    EXPECT_EQ(ac.front(), 0x7E);
    EXPECT_EQ(ac.back(), 0x0D);
    EXPECT_EQ(Chars(ac), "21014041E00200FD3C");
    EXPECT_EQ(Chars(BuildEngineFrame({0x21, 0x01, 0x41, 0x45, 0xC0, 0x04, 0xE6, 0x00})), "21014145C004E600FCBC");

    const Bytes upper{'0', 'A'}, lower{'0', 'a'};
    EXPECT_EQ(EngineHexByte(upper, 0), 0x0A);
    EXPECT_EQ(EngineHexByte(lower, 0), 0x2A);
    EXPECT_EQ(EngineHexByte(upper, 1), 0); // past the end reads nothing

    auto floatAt = [](const std::string &text) { return EngineFloat(Bytes(text.begin(), text.end()), 0); };
    EXPECT_EQ(floatAt("00805C43"), 220);
    EXPECT_EQ(floatAt("9A9943C2"), -48);
    EXPECT_EQ(floatAt(EngineSim::FloatText(3e10f)), INT32_MAX);
    EXPECT_EQ(floatAt(EngineSim::FloatText(-3e10f)), INT32_MIN);
    EXPECT_EQ(floatAt("0000807F"), 0); // infinity: exponent all ones
    EXPECT_EQ(floatAt("00805C"), 0);   // short
}

TEST_F(EngineFixture, PowerControlSwitchCodesAndDoubleWritesThroughTheRelay)
{
    CEngineControl &engine = CEngineControl::GetInstance();
    EXPECT_TRUE(engine.PowerControl({}, 0));
    EXPECT_TRUE(engine.PowerControl({PowerTarget(kEngineCom, 1, 0)}, 0));
    EXPECT_TRUE(engine.PowerControl({PowerTarget(kEngineCom, 1, 0)}, 1));
    EXPECT_TRUE(engine.PowerControl({PowerTarget(kEngineCom, 2, 0)}, 0xFFFF));
    auto commands = engine_.Commands();
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0].info, (SerialBytes{0xE5, 0x00}));
    EXPECT_EQ(commands[1].info, (SerialBytes{0xE6, 0x00}));
    EXPECT_EQ(commands[1].text, "21014145C004E600FCBC");
    EXPECT_EQ(commands[2].info, (SerialBytes{0xE6, 0x00}));
    EXPECT_EQ(commands[2].address, 2);
    EXPECT_TRUE(Pauses().empty()); // no delay for port number 0

    // A relayed port: written twice, then the delay.
    RecordingRelay relay;
    SetSerialRelayClient(&relay);
    EXPECT_TRUE(engine.PowerControl({PowerTarget(7, 1, 25)}, 1));
    SetSerialRelayClient(nullptr);
    ASSERT_EQ(relay.sends.size(), 2u);
    EXPECT_EQ(relay.sends[0].first, 7);
    EXPECT_EQ(relay.sends[0].second, relay.sends[1].second);
    EXPECT_EQ(Pauses(), (std::vector<int>{25}));
    // No relay at all: the command could not be written.
    EXPECT_FALSE(engine.PowerControl({PowerTarget(7, 1, 0)}, 1));
}

TEST_F(EngineFixture, AcReading)
{
    const std::string entry = EngineSim::FloatText(220.5f) + EngineSim::FloatText(-48.9f) + EngineSim::FloatText(7.0f) +
                              std::string(10, '0');
    engine_.SetAnswer(0x40, 0x41, "00" + EngineSim::ByteText(3) + entry + entry);
    engine_.SetAnswer(0x40, 0x46, EngineSim::FloatText(250.0f) + EngineSim::FloatText(180.9f));
    const std::string alarm = "0102030405060000" + EngineSim::ByteText(1) + EngineSim::ByteText(2) + "000000";
    engine_.SetAnswer(0x40, 0x44, "00" + EngineSim::ByteText(5) + alarm + alarm);

    std::list<DEVICE_OPTION_VALUE> result(1); // an answer already there stays first
    result.front().oid = L"Other";
    EXPECT_TRUE(CEngineControl::GetInstance().GetACParam(kEngineCom, 1, result));
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result.front().oid, L"Other");
    const std::wstring doc = result.back().value;
    EXPECT_EQ(result.back().oid, L"GetACParam");
    EXPECT_EQ(At(doc, "Analog/roads"), "3");
    EXPECT_EQ(Count(doc, "Analog/value/item"), 2u);
    EXPECT_EQ(At(doc, "Analog/value/item/volAB"), "220");
    EXPECT_EQ(At(doc, "Analog/value/item/volBC"), "-48");
    EXPECT_EQ(At(doc, "params/currUpper"), "250");
    EXPECT_EQ(At(doc, "params/currLower"), "180");
    EXPECT_EQ(At(doc, "warns/screens"), "2");
    EXPECT_EQ(Count(doc, "warns/value/item"), 2u);
    EXPECT_EQ(At(doc, "warns/value/item/item"), "12");
    const auto commands = engine_.Commands();
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0].text.substr(0, 14), "21014041E00200");
    EXPECT_EQ(commands[1].command, 0x46);
    EXPECT_EQ(commands[2].command, 0x44);
}

TEST_F(EngineFixture, RectifierAndDcReadings)
{
    // A reply whose device type is 40 is refused for the rectifiers.
    engine_.SetFaults({.forcedType = 0x40});
    std::list<DEVICE_OPTION_VALUE> result;
    EXPECT_FALSE(CEngineControl::GetInstance().GetRECTIParam(kEngineCom, 1, 0, result));
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result.front().value,
              L"<VResource version=\"1\"><data><item><roads>0</roads><value/></item><Analog><volBC>0</volBC>"
              L"<roads>1</roads><value/></Analog><params><roads>0</roads><value/></params><warns><roads>0</roads>"
              L"<value/></warns></data></VResource>");
    // So it is for the DC reading.
    result.clear();
    EXPECT_FALSE(CEngineControl::GetInstance().GetDCParam(kEngineCom, 1, result));
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(At(result.front().value, "Analog/roads"), "0");
    engine_.SetFaults({});

    std::string module = EngineSim::FloatText(53.5f) + "00" + EngineSim::FloatText(2.0f) + EngineSim::FloatText(3.0f);
    module += std::string(66 - module.size(), '0');
    std::string modules;
    for (int i = 0; i < 5; ++i)
        modules += module;
    engine_.SetAnswer(0x41, 0x41, "00" + EngineSim::FloatText(54.0f) + EngineSim::ByteText(0x0D) + modules);
    engine_.SetAnswer(0x41, 0xE1, EngineSim::ByteText(2) + "0A0B");
    std::string states;
    for (int i = 0; i < 5; ++i)
        states += "010203000405";
    engine_.SetAnswer(0x41, 0x43, "00" + EngineSim::ByteText(0) + states);
    engine_.SetAnswer(0x41, 0x44, "00" + EngineSim::ByteText(0));
    result.clear();
    EXPECT_TRUE(CEngineControl::GetInstance().GetRECTIParam(kEngineCom, 1, 0, result));
    std::wstring doc = result.back().value;
    EXPECT_EQ(At(doc, "item/roads"), "2");
    EXPECT_EQ(Count(doc, "item/value/item"), 2u);
    EXPECT_EQ(At(doc, "Analog/volBC"), "54");
    EXPECT_EQ(At(doc, "Analog/roads"), "5");
    EXPECT_EQ(Count(doc, "Analog/value/item"), 5u);
    EXPECT_EQ(At(doc, "Analog/value/item/currentA"), "53");
    EXPECT_EQ(At(doc, "params/roads"), "5");
    EXPECT_EQ(At(doc, "params/value/item/currentA"), "4");
    EXPECT_EQ(At(doc, "warns/roads"), "0");
    EXPECT_EQ(Count(doc, "warns/value/item"), 0u);

    std::string dc = "00" + EngineSim::ByteText(4) + EngineSim::FloatText(53.9f) + EngineSim::FloatText(10.0f) + "07" +
                     EngineSim::FloatText(11.0f) + EngineSim::FloatText(12.0f) + "08" + "00";
    for (int i = 0; i < 20; ++i)
        dc += EngineSim::FloatText(static_cast<float>(i));
    engine_.SetAnswer(0x42, 0x41, dc);
    result.clear();
    // DC alarms and parameters have no answer text: too short, failed.
    EXPECT_TRUE(CEngineControl::GetInstance().GetDCParam(kEngineCom, 1, result));
    doc = result.back().value;
    EXPECT_EQ(At(doc, "Analog/roads"), "4");
    EXPECT_EQ(Count(doc, "Analog/value/item"), 1u);
    EXPECT_EQ(At(doc, "Analog/value/item/volBC"), "53");
    EXPECT_EQ(At(doc, "Analog/value/item/roads"), "8");
    EXPECT_EQ(At(doc, "Analog/value/item/screens"), "7");
    EXPECT_EQ(Count(doc, "Analog/value/item/value/item"), 20u);
    EXPECT_EQ(At(doc, "warns/roads"), "0");
    EXPECT_EQ(At(doc, "params/roads"), "0");
}

TEST_F(EngineFixture, RefusedAndBrokenAnswers)
{
    engine_.SetAnswer(0x40, 0x46, EngineSim::FloatText(250.0f) + EngineSim::FloatText(180.0f));
    std::list<DEVICE_OPTION_VALUE> result;
    auto refused = [&](EngineSim::Faults faults, const char *name) {
        engine_.SetFaults(faults);
        result.clear();
        EXPECT_FALSE(CEngineControl::GetInstance().GetACParam(kEngineCom, 1, result)) << name;
        ASSERT_EQ(result.size(), 1u);
        EXPECT_EQ(At(result.front().value, "params/currUpper"), "0") << name;
    };
    refused({.returnCode01 = true}, "return code 01");
    refused({.wrongType = true}, "wrong device type");
    refused({.gap = true}, "a gap longer than 50 ms");
    // The gapped answers' tails come after the reader gave up, and an answer
    // does not name its command: once all are out (three readings of three
    // commands: analog values, limits, alarms), the next command's drain
    // takes them and none is read as the answer to a later command.
    ASSERT_TRUE(server_->WaitAnswered(3 * 3, 5000));
    engine_.SetFaults({});
    result.clear();
    EXPECT_TRUE(CEngineControl::GetInstance().GetACParam(kEngineCom, 1, result));
    EXPECT_EQ(At(result.front().value, "params/currUpper"), "250");

    // Silence: every command fails.
    engine_.SetFaults({.silent = true});
    result.clear();
    EXPECT_FALSE(CEngineControl::GetInstance().GetDCParam(kEngineCom, 1, result));
    EXPECT_EQ(result.size(), 1u);
    EXPECT_EQ(At(result.front().value, "params/currUpper"), "0");

    // An answer that never stops: cut at 4 KiB, the command failed.
    refused({.endless = true}, "an answer that never stops");
}

// The rest of an answer that came after its reader gave up waits in the
// socket: the next command clears it first, so the next answer is read whole
// and from its start.
TEST_F(EngineFixture, TheRestOfAnEarlierAnswerIsClearedBeforeTheNextCommand)
{
    const std::string entry = EngineSim::FloatText(220.5f) + EngineSim::FloatText(-48.9f) + EngineSim::FloatText(7.0f) +
                              std::string(10, '0');
    engine_.SetAnswer(0x40, 0x41, "00" + EngineSim::ByteText(3) + entry + entry);
    engine_.SetFaults({.gap = true});
    std::list<DEVICE_OPTION_VALUE> result;
    EXPECT_FALSE(CEngineControl::GetInstance().GetACParam(kEngineCom, 1, result));
    ASSERT_TRUE(server_->WaitAnswered(3, 5000)); // every rest is in the socket
    engine_.SetFaults({});
    result.clear();
    EXPECT_TRUE(CEngineControl::GetInstance().GetACParam(kEngineCom, 1, result));
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(At(result.front().value, "Analog/roads"), "3");
    EXPECT_EQ(At(result.front().value, "Analog/value/item/volAB"), "220");
}

TEST_F(EngineFixture, EngineOptionsOfARelayWall)
{
    engine_.SetAnswer(0x40, 0x46, EngineSim::FloatText(250.0f) + EngineSim::FloatText(180.0f));
    CLEDManager &m = CLEDManager::GetInstance();
    BASE_CUBE_RESOURCE dev;
    dev.oid = L"LED-1";
    // "COM3" and "addr12": whole numbers.
    std::list<DEVICE_OPTION_RESULT> values;
    std::list<OpStatTree> results;
    EXPECT_EQ(m.GetSerialOption(L"9600,N,8,1", LED_WALL_CONFIG{}, {L"GetACParam", L"COM3", L"addr12"}, values, dev,
                                results),
              Result(0));
    ASSERT_EQ(values.size(), 1u);
    ASSERT_EQ(values.front().option.size(), 1u);
    EXPECT_EQ(values.front().option.front().oid, L"GetACParam");
    const auto commands = engine_.Commands();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands[0].address, 12);

    // "CubePower" "ON" with sender 0 and network port 0 goes to the engine.
    engine_.Clear();
    LED_WALL_CONFIG config;
    LED_SENDER_CONFIG &port = config.senders.emplace_back();
    port.com = L"COM3";
    LED_SENDER_ID &sender = port.senderIds.emplace_back();
    sender.senderId = 0;
    LED_PORT_SWITCH &ps = sender.portSwitches.emplace_back();
    ps.netPort = 0;
    ps.sn = 4;
    ps.switches = {1};
    EXPECT_EQ(m.SetSerialOption(L"9600,N,8,1", config, {{L"CubePower", L"ON", {}, {}, {}, {}}}, dev, results), Result(0));
    ASSERT_EQ(engine_.Commands().size(), 1u);
    EXPECT_EQ(engine_.Commands()[0].command, 0x45);
    EXPECT_EQ(engine_.Commands()[0].address, 4);
    EXPECT_EQ(engine_.Commands()[0].info, (SerialBytes{0xE5, 0x00}));
    EXPECT_EQ(m.SetSerialOption(L"9600,N,8,1", config, {{L"CubePower", L"OFF", {}, {}, {}, {}}}, dev, results), Result(0));
    EXPECT_EQ(engine_.Commands().back().info, (SerialBytes{0xE6, 0x00}));

    // The power export's body: 0 or 1.
    EXPECT_TRUE(m.PowerSerialTargets({PowerTarget(kEngineCom, 1, 0)}, 0));
    EXPECT_FALSE(m.PowerSerialTargets({PowerTarget(9, 1, 0)}, 0)); // no bridge for COM 9
}
