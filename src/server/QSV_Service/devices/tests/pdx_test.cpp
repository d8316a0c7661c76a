// Power distribution against simulated units of the three families on their
// fixed ports (inside a network namespace of the test's own), and the plans
// of the automatic power distribution with an injected clock.
#include "auto_pdx.h"
#include "device_wait_gate.h"
#include "device_env.h"
#include "pdx.h"
#include "simulators.h"

#include <QSV_CommonHelper/EnumTables.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

using namespace qsv;
using namespace devtest;

namespace {

std::string Text(const Bytes &b) { return std::string(b.begin(), b.end()); }
Bytes FromText(const std::string &s) { return Bytes(s.begin(), s.end()); }

CPDX::Hooks PdxHooks(const TempFolder &folder)
{
    std::ofstream(folder.path() / "config.ini") << "[PDXCMD]\n"
                                                   "PWRON3=ON 3\nPWROFF3=OFF 3\nPWRON0=ON ALL\nPWRSTATE=STATE?\n"
                                                   "NHX_PWRON1=N1\nNHX_PWRON2=N2\nNHX_PWRON3=N3\nNHX_PWRON4=N4\n"
                                                   "NHX_PWRON5=N5\nNHX_PWRON6=N6\nNHX_PWRON7=N7\nNHX_PWRON8=N8\n"
                                                   "NHX_PWROFF2=F2\nNHX_PWRSTATE=S?\n"
                                                   "XJ_PWRON0=A10B\nXJ_PWROFF0=A10C\nXJ_PWRSTATE=A1\n"
                                                   "PWRON7=\n";
    CPDX::Hooks h;
    h.configIni = folder.path() / "config.ini";
    h.pingTimedOut = [](const std::string &, int) { return false; };
    h.connectPauseMs = 100;
    h.replyTimeoutMs = 1000;
    return h;
}

// The text family answers its state with the outputs' bits at character 10.
Bytes TextUnit(const Bytes &in) { return Text(in) == "STATE?\r\n" ? FromText("STATE:0000500") : Bytes{}; }

// The UDP family answers with one character per output at 10, 14, ... 46.
Bytes UdpUnit(const Bytes &in)
{
    if (Text(in) != "S?\r\n")
        return {};
    std::string r(60, '-');
    const char states[] = "0101000011"; // '0' is on
    for (int i = 0; i < 10; ++i)
        r[10 + 4 * i] = states[i];
    return FromText(r);
}

TEST(Pdx, EachFamilySwitchesAndReadsOnItsOwnPort)
{
    RUN_IN_NETNS();
    TempFolder folder;
    TcpDevice text(1020, TextUnit);
    UdpDevice udp(6666, UdpUnit);
    TcpDevice bytes(502);
    ASSERT_TRUE(text.Listening() && udp.Bound() && bytes.Listening());
    CPDX pdx(PdxHooks(folder));

    EXPECT_TRUE(pdx.PowerControl({L"127.0.0.1:1020", L"3", 1}));
    EXPECT_TRUE(pdx.PowerControl({L"127.0.0.1:1020", L"3", 2}));
    EXPECT_TRUE(pdx.PowerControl({L"127.0.0.1:1020", L"0", 1}));
    ASSERT_TRUE(text.WaitBytes(std::string("ON 3\r\nOFF 3\r\nON ALL\r\n").size(), 2000));
    EXPECT_EQ(Text(text.Received()), "ON 3\r\nOFF 3\r\nON ALL\r\n");
    std::list<bool> states;
    EXPECT_EQ(pdx.GetPowerState(L"127.0.0.1:1020", states), 1);
    EXPECT_EQ(states, (std::list<bool>{true, false, true, false, false, false, false, false}));

    // Channel "0" of the UDP family: the eight channel commands in order.
    EXPECT_TRUE(pdx.PowerControl({L"127.0.0.1:6666", L"0", 1}));
    EXPECT_TRUE(pdx.PowerControl({L"127.0.0.1:6666", L"2", 2}));
    ASSERT_TRUE(udp.WaitDatagrams(9, 2000));
    std::vector<std::string> got;
    for (auto &d : udp.Datagrams())
        got.push_back(Text(d));
    EXPECT_EQ(got, (std::vector<std::string>{"N1\r\n", "N2\r\n", "N3\r\n", "N4\r\n", "N5\r\n", "N6\r\n", "N7\r\n",
                                             "N8\r\n", "F2\r\n"}));
    states.clear();
    EXPECT_EQ(pdx.GetPowerState(L"127.0.0.1:6666", states), 1);
    EXPECT_EQ(states, (std::list<bool>{true, false, true, false, true, true, true, true, false, false}));

    // The byte family: channel is always "0"; no state reading.
    EXPECT_TRUE(pdx.PowerControl({L"127.0.0.1:502", L"5", 2}));
    ASSERT_TRUE(bytes.WaitBytes(2, 2000));
    EXPECT_EQ(bytes.Received(), (Bytes{0xA1, 0x0C}));
    EXPECT_EQ(pdx.GetPowerState(L"127.0.0.1:502", states), -1);
}

TEST(Pdx, FailuresAnswerFailure)
{
    RUN_IN_NETNS();
    TempFolder folder;
    TcpDevice text(1020); // answers nothing
    auto hooks = PdxHooks(folder);
    CPDX pdx(hooks);
    std::list<bool> states;
    struct Case {
        const wchar_t *address;
        const wchar_t *channel;
    } refused[] = {
        {L"127.0.0.1", L"3"},      // no port
        {L"127.0.0.1:1234", L"3"}, // no family
        {L"127.0.0.1:1020", L"9"}, // no command for the channel
        {L"127.0.0.1:1020", L"7"}, // an empty command
    };
    for (const auto &c : refused)
        EXPECT_FALSE(pdx.PowerControl({c.address, c.channel, 1})) << c.channel;
    EXPECT_FALSE(pdx.PowerControl({L"127.0.0.1:6666", L"3", 2})); // NHX_PWROFF3 is missing
    EXPECT_EQ(pdx.GetPowerState(L"127.0.0.1:1020", states), 0);   // no reply within the time-out
    EXPECT_EQ(pdx.GetPowerState(L"127.0.0.1:1234", states), 0);
    hooks.pingTimedOut = [](const std::string &, int) { return true; };
    CPDX silent(hooks);
    EXPECT_EQ(silent.GetPowerState(L"127.0.0.1:1020", states), 0);
}

// A master that may open no ICMP socket counts every ping as unanswered: the
// state read says the master cannot ping, not that the unit is off line, and
// asks the unit nothing; switching sends no ping and still works.
TEST(Pdx, AMasterThatCannotPingSaysSoAndAsksTheUnitNothing)
{
    RUN_IN_NETNS();
    TempFolder folder;
    TcpDevice text(1020, TextUnit);
    ASSERT_TRUE(text.Listening());
    auto hooks = PdxHooks(folder);
    hooks.canPing = [] { return false; };
    hooks.pingTimedOut = [](const std::string &, int) { return true; }; // as every ping is then
    CPDX pdx(hooks);
    std::list<bool> states;
    CPDX::Failure why = CPDX::Failure::None;
    EXPECT_EQ(pdx.GetPowerState(L"127.0.0.1:1020", states, &why), 0);
    EXPECT_EQ(why, CPDX::Failure::CannotPing);
    EXPECT_TRUE(states.empty());
    EXPECT_TRUE(text.Received().empty()) << Text(text.Received());
    EXPECT_TRUE(pdx.PowerControl({L"127.0.0.1:1020", L"3", 1}));
    ASSERT_TRUE(text.WaitBytes(std::string("ON 3\r\n").size(), 2000));
    // A master that can ping and gets no answer: the unit is off line.
    hooks.canPing = [] { return true; };
    CPDX pinging(hooks);
    EXPECT_EQ(pinging.GetPowerState(L"127.0.0.1:1020", states, &why), 0);
    EXPECT_EQ(why, CPDX::Failure::Unreachable);
}

// The bound on requests waiting on one device: two at once, a third refused
// at once; a device that timed out refuses at once until a probe (one
// request let through after the pause) finds it answering.
TEST(DeviceWaitGate, TwoWaitPerDeviceAndATimedOutOneIsProbed)
{
    CDeviceWaitGate gate({2, std::chrono::milliseconds(200)});
    CDeviceWaitGate::Refusal why = CDeviceWaitGate::Refusal::None;
    {
        auto a = gate.Enter("unit");
        auto b = gate.Enter("unit");
        ASSERT_TRUE(a && b);
        EXPECT_FALSE(gate.Enter("unit", &why));
        EXPECT_EQ(why, CDeviceWaitGate::Refusal::Busy);
        EXPECT_TRUE(gate.Enter("other")) << "another device is not held up";
        a.TimedOut();
    }
    EXPECT_TRUE(gate.IsUnresponsive("unit"));
    EXPECT_FALSE(gate.Enter("unit", &why));
    EXPECT_EQ(why, CDeviceWaitGate::Refusal::Unresponsive);
    std::this_thread::sleep_for(std::chrono::milliseconds(250)); // the pause, not an event: a clock rule
    auto probe = gate.Enter("unit");
    ASSERT_TRUE(probe);
    EXPECT_FALSE(gate.Enter("unit")) << "one probe at a time";
    probe.Answered();
    probe = {};
    EXPECT_FALSE(gate.IsUnresponsive("unit"));
    EXPECT_TRUE(gate.Enter("unit"));
}

// A unit that accepts and never answers holds up its own requests only:
// thirty requests to it at once leave at most two waiting (the others are
// refused at once), another unit answers at once meanwhile, and once the
// silent unit's read timed out later requests to it fail at once.
TEST(Pdx, ASilentUnitHoldsUpNoOtherUnit)
{
    RUN_IN_NETNS();
    CDeviceWaitGate::GetInstance().Reset({2, std::chrono::seconds(60)});
    TempFolder folder;
    TcpDevice silent(1020); // accepts, answers nothing
    UdpDevice answering(6666, UdpUnit);
    ASSERT_TRUE(silent.Listening() && answering.Bound());
    auto hooks = PdxHooks(folder);
    hooks.replyTimeoutMs = 3000;
    CPDX pdx(hooks);

    std::atomic<int> finished{0};
    std::vector<std::thread> requests;
    for (int i = 0; i < 30; ++i)
        requests.emplace_back([&] {
            std::list<bool> states;
            EXPECT_EQ(pdx.GetPowerState(L"127.0.0.1:1020", states), 0);
            ++finished;
        });
    // 28 are refused at once; two wait for the unit's reply.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (finished < 28 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(finished.load(), 28);
    EXPECT_LE(CDeviceWaitGate::GetInstance().Waiting("pdx:127.0.0.1:1020"), 2);

    const auto start = std::chrono::steady_clock::now();
    std::list<bool> states;
    EXPECT_EQ(pdx.GetPowerState(L"127.0.0.1:6666", states), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));

    for (auto &t : requests)
        t.join();
    EXPECT_TRUE(CDeviceWaitGate::GetInstance().IsUnresponsive("pdx:127.0.0.1:1020"));
    const auto again = std::chrono::steady_clock::now();
    EXPECT_EQ(pdx.GetPowerState(L"127.0.0.1:1020", states), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::milliseconds(500));
}

TEST(Pdx, MalformedByteCommandsAreRefused)
{
    TempFolder folder;
    auto hooks = PdxHooks(folder);
    std::ofstream(hooks.configIni) << "[PDXCMD]\nXJ_PWRON0=A1B\nXJ_PWROFF0=A1ZZ\nXJ_PWRSTATE=0a0B\n";
    CPDX pdx(hooks);
    EXPECT_TRUE(pdx.BuildCommand(CPDX::Tcp502, "PWRON0").empty());
    EXPECT_TRUE(pdx.BuildCommand(CPDX::Tcp502, "PWROFF0").empty());
    EXPECT_EQ(pdx.BuildCommand(CPDX::Tcp502, "PWRSTATE"), (std::vector<std::uint8_t>{0x0A, 0x0B}));
}

TEST(AutoPdx, PlansAreDueOnceInTheirWindow)
{
    using namespace std::chrono;
    const auto t0 = CAutoPDX::Clock::from_time_t(1'800'000'000);
    TIMED_POWER once;
    once.enable = true;
    once.time = 1'800'000'003;
    struct Case {
        int fromS, toS;
        bool due;
    } cases[] = {{0, 5, true}, {3, 8, false}, {-5, 0, false}, {-3, 3, true}, {2, 3, true}};
    for (const auto &c : cases)
        EXPECT_EQ(CAutoPDX::IsDue(once, t0 + seconds(c.fromS), t0 + seconds(c.toS)), c.due) << c.fromS;
    once.enable = false;
    EXPECT_FALSE(CAutoPDX::IsDue(once, t0, t0 + seconds(5)));

    // Weekly: the time of day, on the weekdays of the mask.
    TIMED_POWER weekly;
    weekly.enable = true;
    weekly.iExeType = 1;
    weekly.time = 1'800'000'003 - 3 * 86400; // same time of day, another date
    std::time_t t = 1'800'000'003;
    std::tm tm{};
    localtime_r(&t, &tm);
    weekly.week = 1 << tm.tm_wday;
    EXPECT_TRUE(CAutoPDX::IsDue(weekly, t0, t0 + seconds(5)));
    weekly.week = 0x7F & ~(1 << tm.tm_wday);
    EXPECT_FALSE(CAutoPDX::IsDue(weekly, t0, t0 + seconds(5)));
}

TEST(AutoPdx, DuePlanSwitchesTheUnitAndBroadcasts)
{
    RUN_IN_NETNS();
    TempFolder folder;
    TcpDevice text(1020, TextUnit);
    CPDX pdx(PdxHooks(folder));
    std::vector<int> messages;
    std::vector<std::wstring> warnings;
    std::mutex lock;
    CAutoPDX::Hooks h;
    h.pdx = &pdx;
    h.pingTimedOut = [](const std::string &, int) { return false; };
    h.verifyWaitMs = 10;
    h.broadcast = [&](TVKMSG_PTR msg) {
        std::lock_guard guard(lock);
        messages.push_back(msg->code);
    };
    h.warn = [&](const std::wstring &id, std::shared_ptr<STU_WARN_INFO> w) {
        std::lock_guard guard(lock);
        warnings.push_back(id + L":" + std::to_wstring(w->code) + L":" + w->desc);
    };
    CAutoPDX autoPdx(h);
    auto box = std::make_shared<DVS_RESOURCE>();
    box->oid = L"BOX";
    box->type = RT_DVS;
    box->name = L"codec box";
    box->ctrlstring = L"127.0.0.1:1020";
    box->timedOn.enable = true;
    box->timedOn.time = 1'800'000'003;
    box->timeOff.enable = true;
    box->timeOff.time = 1'800'000'100;
    autoPdx.OnBoxesChanged({box});
    const auto t0 = CAutoPDX::Clock::from_time_t(1'800'000'000);
    autoPdx.CheckPlans(t0, t0 + std::chrono::seconds(5)); // the power-on plan
    autoPdx.JoinSwitches();
    autoPdx.CheckPlans(t0 + std::chrono::seconds(5), t0 + std::chrono::seconds(10)); // nothing due
    autoPdx.JoinSwitches();
    EXPECT_EQ(messages, (std::vector<int>{0x10909}));
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(Text(text.Received()), "ON ALL\r\nSTATE?\r\n");

    // Power-off while the unit still reports an output on: a warning per attempt.
    autoPdx.CheckPlans(t0 + std::chrono::seconds(99), t0 + std::chrono::seconds(100));
    autoPdx.JoinSwitches();
    EXPECT_EQ(warnings.size(), 2u);
    EXPECT_EQ(messages.size(), 1u);
    autoPdx.Stop();
}

} // namespace
