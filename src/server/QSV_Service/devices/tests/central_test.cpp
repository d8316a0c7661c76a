// Central control against simulated central-control hosts: the command table
// of a test CentralCmd.xml, lights, curtains, volumes and air conditioners,
// light states read back, two hosts at once. The hosts answer from their port
// 8932 to local port 7999, so the tests run inside a network namespace.
#include "central_cmd.h"
#include "creator_mgr.h"
#include "device_env.h"
#include "service_files.h"
#include "simulators.h"
#include "text_p.h"

#include <QSV_ServiceCodecs/DeviceRequests.h>

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

using namespace qsv;
using namespace devtest;

namespace {

// The tests load this table and check the bytes it yields. A command is its baseCmd bytes, and
// where indexByte is given the unit's channel, counted from 1, is added to that byte: light on for
// channel 3 turns 0A0110 into 0A0112. Two items are malformed on purpose, "0A0" with its odd
// number of hex digits and the AC item with count 41, so correcting either one breaks the size
// checks and the case that needs a missing set-value command.
const char *kCommands = R"(<?xml version="1.0"?>
<root><CentralCmd><CR-POWER8>
  <light>
    <item baseCmd="A0B1" count="2" action="CTRL_LIGHT_COMM_GET_STATUS_ALL"/>
    <item baseCmd="0A0110" count="3" indexByte="2" action="CTRL_LIGHT_COMM_ON"/>
    <item baseCmd="0A0210" count="3" indexByte="2" action="CTRL_LIGHT_COMM_OFF"/>
    <item baseCmd="0A0" count="2" action="CTRL_LIGHT_COMM_SET_VALUE"/>
  </light>
  <curtain><item baseCmd="0C01" count="2" indexByte="1" action="CTRL_CURTAIN_OPEN"/></curtain>
  <volume>
    <item baseCmd="0D03" count="2" indexByte="1" action="CTRL_VOLUME_UP"/>
    <item baseCmd="0D05" count="2" indexByte="1" action="CTRL_VOLUME_MUTE"/>
    <item baseCmd="0D06" count="2" indexByte="1" action="CTRL_VOLUME_UNMUTE"/>
  </volume>
  <AC>
    <item baseCmd="0E00" count="2" indexByte="1" action="CTRL_AC_SELECT"/>
    <item baseCmd="0E4410" count="3" indexByte="2" action="CTRL_AC_SET_VALUE"><tmode>0</tmode></item>
    <item baseCmd="0E44" count="41" action="CTRL_AC_ON"/>
  </AC>
</CR-POWER8></CentralCmd></root>)";

// A host: the state query answers units 1-4 off, 5-8 on ("0F" at 10 and 11);
// a light command answers '0' (on) or '8' (off) at byte 10.
Bytes Host(const Bytes &in)
{
    // The filler keeps the reply at a fixed 14 bytes, so only the bytes at 10 and 11 carry state.
    std::string r(14, '-');
    if (HexText(in) == "A0B1") {
        r[10] = '0';
        r[11] = 'F';
    } else if (in.size() == 3 && in[0] == 0x0A) {
        // Byte 1 tells the two light commands of the table apart: 0A01xx is on, 0A02xx is off.
        r[10] = in[1] == 1 ? '0' : '8';
    } else {
        // Curtain, volume and AC commands end here with an empty reply.
        return {};
    }
    return Bytes(r.begin(), r.end());
}

// Builds a fresh record on each call, so a test may change one without touching another. Unit oids
// are the host's oid plus a suffix, such as A-L3 for light 3 of host A, and the requests below
// must use the same form.
std::shared_ptr<CENTRAL_RESOURCE> HostRecord(const std::wstring &oid, const std::wstring &ip)
{
    auto r = std::make_shared<CENTRAL_RESOURCE>();
    r->oid = oid;
    r->type = 0x1014;
    r->name = L"room " + oid;
    r->ctrlstring = L"udp://" + ip + L":5000";
    // Five lights are the fewest that reach into both halves of the state reply: 1 to 4 are
    // reported off, 5 is reported on.
    for (int i = 1; i <= 5; ++i) {
        CENTRAL_LIGHIT_INFO l;
        l.oid = oid + L"-L" + std::to_wstring(i);
        l.channel = i;
        r->light.push_back(l);
    }
    CENTRAL_VOLUME_INFO v;
    v.oid = oid + L"-V1";
    v.channel = 1;
    // Starting muted is what makes a volume request send the unmute command 0D06 as well.
    v.mute = true;
    r->volume.push_back(v);
    CENTRAL_AC_INFO ac;
    ac.oid = oid + L"-AC1";
    ac.channel = 1;
    r->AC.push_back(ac);
    CENTRAL_CURTAIN_INFO c;
    c.oid = oid + L"-C1";
    c.channel = 2;
    r->curtain.push_back(c);
    return r;
}

// The action number is read per unit kind: 2 and 3 switch a light on and off, 1 opens a curtain, 3
// raises a volume, 4 sets an AC value.
svc::CENTRAL_CTRL_ITEM Item(const std::wstring &oid, int channel, int action, int value = 0)
{
    svc::CENTRAL_CTRL_ITEM i;
    i.oid = oid;
    i.channel = static_cast<uint32_t>(channel);
    i.action = action;
    i.value = value;
    return i;
}

class CentralTest : public ::testing::Test {
protected:
    // May be called again within a test: opening the files truncates them, so the new settings
    // replace the old ones.
    void Prepare(const std::string &serverItems = "")
    {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before anything reads it.
        std::ofstream(folder.path() / "CentralCmd.xml") << kCommands;
        std::ofstream(folder.path() / "SERVERCONFIG.xml")
            << "<?xml version=\"1.0\"?><result><config>" << serverItems << "</config></result>";
        SetServiceDir(FromUtf8(folder.path().string() + "/"));
    }
    TempFolder folder;
};

TEST_F(CentralTest, CommandTableRefusesMalformedItems)
{
    Prepare();
    ASSERT_TRUE(CentralCtrlCmdImpl::GetInstance().Init());
    const CentralTables t = CentralCtrlCmdImpl::GetInstance().Tables();
    EXPECT_EQ(t.light.size(), 3u); // the odd "baseCmd" is refused
    EXPECT_EQ(t.AC.size(), 2u);    // so is a count above 40
    // Action 2 on channel 3: 0x10 + (3 - 1) = 0x12 in the byte at index 2.
    EXPECT_EQ(BuildCentralCommand(t.light, 2, 3), (std::vector<std::uint8_t>{0x0A, 0x01, 0x12}));
    // Channel 255 leaves the base byte as it stands.
    EXPECT_EQ(BuildCentralCommand(t.light, 2, 255), (std::vector<std::uint8_t>{0x0A, 0x01, 0x10}));
    // Action 4 would be the refused "0A0" item, so there is nothing to build from.
    EXPECT_TRUE(BuildCentralCommand(t.light, 4, 1).empty());
    EXPECT_FALSE(CentralCtrlCmdImpl::GetInstance().Init(folder.path() / "missing.xml"));
}

// A missing table is the normal case (at most a debug line); a table that
// is there and does not read is an error line.
TEST_F(CentralTest, OnlyATableThatIsThereAndDoesNotReadIsAnError)
{
    Prepare();
    // The flag starts false and is still true when the broken file is read, so the two checks
    // prove that Init both sets and clears it.
    bool missing = false;
    EXPECT_FALSE(CentralCtrlCmdImpl::GetInstance().Init(folder.path() / "missing.xml", &missing));
    EXPECT_TRUE(missing);
    std::ofstream(folder.path() / "broken.xml") << "<CentralCmd><unclosed";
    EXPECT_FALSE(CentralCtrlCmdImpl::GetInstance().Init(folder.path() / "broken.xml", &missing));
    EXPECT_FALSE(missing);

    struct Case {
        const char *file;
        bool errorLine;
    };
    // The last case is the good table written by Prepare; it shows that the error line does not
    // appear on every start.
    for (const Case &c : {Case{"missing.xml", false}, Case{"broken.xml", true}, Case{"CentralCmd.xml", false}}) {
        SCOPED_TRACE(c.file);
        CCreatorMgr::Hooks hooks;
        hooks.commandFile = folder.path() / c.file;
        CCreatorMgr mgr(hooks);
        ::testing::internal::CaptureStdout();
        const TVKRESULT started = mgr.Start();
        // Stopping before the capture is read puts the output of the shutdown under the same
        // checks.
        mgr.Stop();
        const std::string out = ::testing::internal::GetCapturedStdout();
        // The manager starts successfully in all three cases, with or without a usable table.
        EXPECT_EQ(started, MakeMasterResult(0));
        EXPECT_EQ(out.find("Read central command fail!") != std::string::npos, c.errorLine) << out;
        if (!c.errorLine && std::string(c.file) == "missing.xml") {
            EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
        }
    }
}

TEST_F(CentralTest, VolumeStepIsClamped)
{
    Prepare("<item oid=\"CREATOR_VOL_UPDOWN_STEP\" value=\"500\"/>");
    ASSERT_TRUE(CentralCtrlCmdImpl::GetInstance().Init());
    // The step is held between 1 and 20: 500 becomes 20, and -4 below becomes 1.
    EXPECT_EQ(CentralCtrlCmdImpl::GetInstance().VolStep(), 20);
    Prepare("<item oid=\"CREATOR_VOL_UPDOWN_STEP\" value=\"-4\"/>");
    // The changed setting is picked up without another Init.
    EXPECT_EQ(CentralCtrlCmdImpl::GetInstance().RefreshVolStep(), 1);
}

TEST_F(CentralTest, TwoHostsAreCommandedAndAnswerAtOnce)
{
    RUN_IN_NETNS();
    Prepare("<item oid=\"CREATOR_VOL_UPDOWN_STEP\" value=\"3\"/>");
    // Both hosts can bind port 5000 because their loopback addresses differ. Their replies share
    // source port 8932 and target port 7999, so the ports alone cannot tell which host answered.
    UdpDevice hostA(5000, Host, "127.0.0.1");
    UdpDevice hostB(5000, Host, "127.0.0.2");
    hostA.ReplyTo(7999, 8932);
    hostB.ReplyTo(7999, 8932);
    ASSERT_TRUE(hostA.Bound() && hostB.Bound());
    std::vector<std::wstring> stored;
    CCreatorMgr::Hooks hooks;
    hooks.store = [&](const std::shared_ptr<CENTRAL_RESOURCE> &r) {
        stored.push_back(r->oid);
        return MakeMasterResult(0);
    };
    CCreatorMgr mgr(hooks);
    ASSERT_EQ(mgr.Start(), MakeMasterResult(0));
    mgr.OnCreatorsChanged({HostRecord(L"A", L"127.0.0.1"), HostRecord(L"B", L"127.0.0.2")});
    ASSERT_TRUE(mgr.HasLink(L"A"));
    ASSERT_TRUE(mgr.HasLink(L"B"));

    svc::CENTRAL_CTRL_STATE a;
    a.oid = L"A";
    a.light = {Item(L"A-L3", 3, 2), Item(L"A-L5", 5, 2)};
    a.curtain = {Item(L"A-C1", 2, 1)};
    a.volume = {Item(L"A-V1", 1, 3)};
    a.AC = {Item(L"nope", 1, 4, 20), Item(L"A-AC1", 1, 4, 24)}; // an unknown unit is skipped, not the rest
    svc::CENTRAL_CTRL_STATE b;
    b.oid = L"B";
    b.light = {Item(L"B-L1", 1, 3)};

    std::shared_ptr<CENTRAL_RESOURCE> outB;
    std::wstring errorB;
    TVKRESULT resultB = 0;
    // Each call has its own output variables, and resultB, outB and errorB are read only after the
    // join.
    std::thread other([&] { resultB = mgr.Control(b, outB, errorB); });
    std::shared_ptr<CENTRAL_RESOURCE> out;
    std::wstring error;
    const TVKRESULT result = mgr.Control(a, out, error);
    other.join();

    // The unknown AC unit makes the answer a failure; the rest was sent.
    EXPECT_EQ(result, (TVKRESULT(0x10001) << 32) | 1);
    EXPECT_EQ(resultB, MakeMasterResult(0)) << ToUtf8(errorB);
    ASSERT_TRUE(out);
    ASSERT_EQ(out->light.size(), 2u); // only the requested lights
    EXPECT_TRUE(out->light[0].open);
    EXPECT_EQ(out->AC.size(), 1u);
    EXPECT_EQ(out->AC[0].value, 24);
    EXPECT_FALSE(out->volume[0].mute);
    ASSERT_TRUE(outB);
    EXPECT_FALSE(outB->light[0].open);

    // The three volume-up repeats run on their own, 30 ms apart.
    ASSERT_TRUE(hostA.WaitDatagrams(10, 3000));
    std::vector<std::string> sent;
    int ups = 0;
    // The volume-ups may fall between the other commands, so they are only counted, while the rest
    // must keep their exact order.
    for (auto &d : hostA.Datagrams()) {
        if (HexText(d) == "0D03")
            ++ups;
        else
            sent.push_back(HexText(d));
    }
    EXPECT_EQ(ups, 3);
    // The state query comes first although no request names it. The AC value takes two commands,
    // 0E00 to select the unit and 0E4418, whose last byte 0x18 is the requested 24.
    EXPECT_EQ(sent, (std::vector<std::string>{"A0B1", "0A0112", "0A0114", "0C02", "0D06", "0E00", "0E4418"}));
    std::vector<std::string> sentB;
    for (auto &d : hostB.Datagrams())
        sentB.push_back(HexText(d));
    EXPECT_EQ(sentB, (std::vector<std::string>{"A0B1", "0A0210"}));
    EXPECT_EQ(stored.size(), 2u); // each host's record was stored

    // Light states read back: "0F" means units 1 to 4 off, 5 to 8 on.
    mgr.RefreshLightStates({HostRecord(L"A", L"127.0.0.1"), HostRecord(L"X", L"127.0.0.9")});
    auto record = mgr.Record(L"A");
    ASSERT_TRUE(record);
    // Light 3 was switched on above, but the fixed query reply puts it in the off half, so the
    // record has to follow the reply.
    EXPECT_FALSE(record->light[2].open);
    EXPECT_TRUE(record->light[4].open);

    // Failures.
    svc::CENTRAL_CTRL_STATE unknown;
    unknown.oid = L"Z";
    EXPECT_EQ(mgr.Control(unknown, out, error), (TVKRESULT(0x10001) << 32) | 1);
    EXPECT_EQ(error, L"403 CreatorCtrl, resource not found");
    svc::CENTRAL_CTRL_STATE noCommand;
    noCommand.oid = L"B";
    noCommand.light = {Item(L"B-L1", 1, 4, 50)}; // no set-value command in the table
    EXPECT_EQ(mgr.Control(noCommand, out, error), (TVKRESULT(0x10001) << 32) | 1);
    EXPECT_NE(error.find(L"not in the command table"), std::wstring::npos);
    svc::CENTRAL_CTRL_STATE screen;
    screen.oid = L"B";
    screen.screen = {Item(L"B-S1", 1, 1, 0)}; // nothing can carry a screen command
    // An unchanged count shows that the refused request put nothing on the wire.
    const std::size_t sentBefore = hostB.Count();
    EXPECT_EQ(mgr.Control(screen, out, error), (TVKRESULT(0x10001) << 32) | 1);
    EXPECT_NE(error.find(L"not in the command table"), std::wstring::npos);
    EXPECT_EQ(hostB.Count(), sentBefore);

    // A changed port connects anew; a deleted host is gone.
    auto moved = HostRecord(L"B", L"127.0.0.2");
    // No simulated host listens on 5001. The link is still expected, since UDP needs no peer to
    // answer.
    moved->ctrlstring = L"udp://127.0.0.2:5001";
    mgr.OnCreatorsChanged({moved});
    EXPECT_TRUE(mgr.HasLink(L"B"));
    mgr.OnCreatorsDeleted({moved});
    // The same request that succeeded earlier now fails with the code of an unknown host.
    EXPECT_EQ(mgr.Control(b, out, error), (TVKRESULT(0x10001) << 32) | 1);
    mgr.Stop();
}

} // namespace
