// Session tickets, through real sockets against the real QSV_Service: each
// successful login answers a fresh ticket; a service's session (an account
// holding "device-secrets") learns from the master who holds a ticket and
// which of the signals and walls it names that user may see; the ticket ends
// with its login (logout, close, another login on the session); nobody else
// may ask.
#include "DemoDevices.h"
#include "master_client.h"
#include "record_requests.h"
#include "request_docs.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>

using namespace qsvtest;

namespace {

using handlertest::Req;
using handlertest::ReqDoc;

constexpr std::uint32_t kCheckTicket = 0xA0C1;

std::string TicketOf(const Reply &login) { return ElementText(login.xml, "ticket").value_or(""); }

std::string CheckBody(const std::string &ticket, const std::string &items = {})
{
    return ReqDoc("<ticket>" + ticket + "</ticket>" + items);
}

std::string Named(const std::string &type, const std::string &oid)
{
    return "<item type=\"" + type + "\" oid=\"" + oid + "\"/>";
}

// Whether the answer lists the resource with that visibility.
bool Says(const Reply &r, const std::string &oid, bool visible)
{
    return r.xml.find("oid=\"" + oid + "\" visible=\"" + (visible ? "true" : "false") + "\"") != std::string::npos;
}

// Whether the answer says the holder may control (steer) the resource.
bool SaysControl(const Reply &r, const std::string &oid, bool control)
{
    const std::regex item("oid=\"" + oid + "\" visible=\"(true|false)\" control=\"" + (control ? "true" : "false") +
                          "\"");
    return std::regex_search(r.xml, item);
}

class SessionTicket : public ::testing::Test {
protected:
    void SetUp() override
    {
        run.seedSql = SeedUserSql("service", "pw-service", true, {"device-secrets"}) + "\n" +
                      SeedUserSql("limited", "pw-limited", true) +
                      "\nUPDATE RT_USER SET SIGNALOPTION = 1 WHERE OID = 'RT_USER.limited';\n"
                      "INSERT INTO USER_OPERABLE_RES (USERID, RESOURCEID, RESOURCETYPE) VALUES "
                      "('RT_USER.limited', 'RT_SIGNAL.mine', 'RT_SIGNAL');\n";
        ASSERT_NO_FATAL_FAILURE(BeforeStart());
        ASSERT_TRUE(run.Start()) << run.service.Output();
        ASSERT_TRUE(service.Connect(run.port));
        Reply login = service.Login("service", "pw-service");
        ASSERT_TRUE(login.status && *login.status == Master(0)) << login.xml;
    }
    virtual void BeforeStart() {}
    Reply Check(const std::string &ticket, const std::string &items = {})
    {
        return service.Request(kCheckTicket, CheckBody(ticket, items));
    }
    MasterRun run;
    MasterClient service;
};

// The demo's wall on the simulated text-protocol processor, its input 5 fed
// by the demo signal, which "limited" holds no right on; "nowall" uses no wall.
class SessionTicketOnAWall : public SessionTicket {
protected:
    SessionTicketOnAWall() : sim(demo::SimulatorConfig()) {}
    ~SessionTicketOnAWall() override { sim.Stop(); }
    void BeforeStart() override
    {
        ASSERT_TRUE(sim.Start());
        run.seedSql += SeedUserSql("nowall", "pw-nowall", true) +
                       "\nUPDATE RT_USER SET WALLOPTION = 2, SIGNALOPTION = 1 WHERE OID = 'RT_USER.nowall';\n";
        run.prepared = [this] {
            std::ofstream(run.dir.path() / "processor.xml")
                << "<?xml version=\"1.0\" encoding=\"utf-8\"?><processorConfig><item>QSV_Orv600Processor.dll</item>"
                   "</processorConfig>";
        };
    }
    orvsim::Simulator sim;
};

} // namespace

TEST_F(SessionTicket, EachLoginGetsItsOwnRandomTicketAndTheVersionQueryNone)
{
    std::set<std::string> seen;
    const std::regex form("[0-9a-f]{32}");
    for (int i = 0; i < 4; ++i) {
        MasterClient c;
        ASSERT_TRUE(c.Connect(run.port));
        const Reply login = c.Login("limited", "pw-limited");
        ASSERT_TRUE(login.status && *login.status == Master(0)) << login.xml;
        const std::string ticket = TicketOf(login);
        EXPECT_TRUE(std::regex_match(ticket, form)) << login.xml;
        EXPECT_TRUE(seen.insert(ticket).second) << ticket;
    }
    MasterClient c;
    ASSERT_TRUE(c.Connect(run.port));
    const Reply version = c.Request(0x1001);
    ASSERT_TRUE(version.status) << version.xml;
    EXPECT_FALSE(ElementText(version.xml, "ticket")) << version.xml;
    const Reply failed = c.Login("limited", "wrong");
    EXPECT_FALSE(ElementText(failed.xml, "ticket")) << failed.xml;
}

TEST_F(SessionTicket, TheServiceLearnsTheUserAndWhatHeMaySee)
{
    for (const char *id : {"mine", "theirs"}) {
        const Reply add = service.Request(
            0x2006, Req("<item type=\"RT_SIGNAL\" detail=\"true\" groupid=\"\"><list><item type=\"RT_SIGNAL\" "
                        "oid=\"RT_SIGNAL." + std::string(id) + "\" name=\"" + id + "\"/></list></item>"));
        ASSERT_TRUE(add.status && *add.status == Master(0)) << add.xml;
    }
    MasterClient op;
    ASSERT_TRUE(op.Connect(run.port));
    const std::string ticket = TicketOf(op.Login("limited", "pw-limited"));
    ASSERT_FALSE(ticket.empty());

    const Reply r = Check(ticket, Named("RT_SIGNAL", "RT_SIGNAL.mine") + Named("RT_SIGNAL", "RT_SIGNAL.theirs") +
                                      Named("RT_SIGNAL", "RT_SIGNAL.nowhere") + Named("RT_WALL", "RT_WALL.nowhere"));
    ASSERT_TRUE(r.status) << r.xml;
    ASSERT_EQ(*r.status, Master(0)) << r.xml;
    EXPECT_EQ(ElementText(r.xml, "name").value_or(""), "limited") << r.xml;
    EXPECT_EQ(ElementText(r.xml, "oid").value_or(""), "RT_USER.limited") << r.xml;
    EXPECT_TRUE(Says(r, "RT_SIGNAL.mine", true)) << r.xml;
    EXPECT_TRUE(Says(r, "RT_SIGNAL.theirs", false)) << r.xml;
    EXPECT_TRUE(Says(r, "RT_SIGNAL.nowhere", false)) << "a signal the master does not know: " << r.xml;
    EXPECT_TRUE(Says(r, "RT_WALL.nowhere", false)) << r.xml;
    // A signal of the holder's own rights may be steered, no other.
    EXPECT_TRUE(SaysControl(r, "RT_SIGNAL.mine", true)) << r.xml;
    EXPECT_TRUE(SaysControl(r, "RT_SIGNAL.theirs", false)) << r.xml;
    EXPECT_TRUE(SaysControl(r, "RT_SIGNAL.nowhere", false)) << r.xml;
    EXPECT_EQ(r.xml.find("pw-limited"), std::string::npos);

    // The administrator sees every signal the master holds, and no other.
    MasterClient admin;
    ASSERT_TRUE(admin.Connect(run.port));
    const Reply adminCheck = Check(TicketOf(admin.Login(kAdminName, kAdminPassword)),
                                   Named("RT_SIGNAL", "RT_SIGNAL.theirs") + Named("RT_SIGNAL", "RT_SIGNAL.nowhere"));
    ASSERT_TRUE(adminCheck.status && *adminCheck.status == Master(0)) << adminCheck.xml;
    EXPECT_TRUE(Says(adminCheck, "RT_SIGNAL.theirs", true)) << adminCheck.xml;
    EXPECT_TRUE(SaysControl(adminCheck, "RT_SIGNAL.theirs", true)) << adminCheck.xml;
    EXPECT_TRUE(Says(adminCheck, "RT_SIGNAL.nowhere", false)) << adminCheck.xml;

    // A question of more resources than one request may name is refused.
    std::string many;
    for (int i = 0; i < 257; ++i)
        many += Named("RT_SIGNAL", "RT_SIGNAL.n" + std::to_string(i));
    const Reply tooMany = Check(ticket, many);
    ASSERT_TRUE(tooMany.status) << tooMany.xml;
    EXPECT_NE(*tooMany.status, Master(0));
    EXPECT_EQ(tooMany.xml.find("visible="), std::string::npos);
}

TEST_F(SessionTicket, ATicketEndsWithItsLogin)
{
    const auto refused = [&](const std::string &ticket) {
        const Reply r = Check(ticket);
        return r.status && *r.status == Master(0x1011) && r.xml.find("limited") == std::string::npos;
    };
    // Logout.
    MasterClient a;
    ASSERT_TRUE(a.Connect(run.port));
    const std::string first = TicketOf(a.Login("limited", "pw-limited"));
    ASSERT_EQ(*Check(first).status, Master(0));
    ASSERT_TRUE(a.Request(0x1003, ReqDoc("<LogoutDesc>bye</LogoutDesc>")).status);
    EXPECT_TRUE(refused(first));
    // Another login on the same connection: only the new ticket holds.
    const std::string second = TicketOf(a.Login("limited", "pw-limited"));
    ASSERT_NE(second, first);
    const std::string third = TicketOf(a.Login("limited", "pw-limited"));
    EXPECT_TRUE(refused(second));
    EXPECT_EQ(*Check(third).status, Master(0));
    // Close.
    a.Wire().Close();
    EXPECT_TRUE(qsvtest::WaitUntil([&] { return refused(third); }, 20000));
    // Forms that are no ticket at all.
    for (const std::string &bad : {std::string(), std::string("0"), std::string(32, 'g'), std::string(64, 'a'),
                                  std::string("<x/>")})
        EXPECT_TRUE(refused(bad)) << bad;
}

TEST_F(SessionTicket, OnlyAServiceAccountMayAsk)
{
    MasterClient op;
    ASSERT_TRUE(op.Connect(run.port));
    const std::string ticket = TicketOf(op.Login("limited", "pw-limited"));
    ASSERT_FALSE(ticket.empty());
    const Reply own = op.Request(kCheckTicket, CheckBody(ticket));
    ASSERT_TRUE(own.status) << own.xml;
    EXPECT_EQ(*own.status, Master(0x1012)) << own.xml;
    EXPECT_EQ(own.xml.find("RT_USER.limited"), std::string::npos) << own.xml;
    // Before any login: the login gate.
    MasterClient stranger;
    ASSERT_TRUE(stranger.Connect(run.port));
    const Reply anonymous = stranger.Request(kCheckTicket, CheckBody(ticket));
    ASSERT_TRUE(anonymous.status) << anonymous.xml;
    EXPECT_NE(*anonymous.status, Master(0));
    EXPECT_EQ(anonymous.xml.find("RT_USER.limited"), std::string::npos) << anonymous.xml;
    // The service's own account may.
    EXPECT_EQ(*Check(ticket).status, Master(0));
}

// A camera the holder has no right on but sees in a window of a wall he
// uses: the master's answer says it may be played (seen), never steered.
// Before the window opens, and for a holder who uses no wall, it is unseen.
TEST_F(SessionTicketOnAWall, ACameraSeenOnlyOnAWallTheHolderUsesIsSeenButNotSteered)
{
    MasterClient admin;
    ASSERT_TRUE(admin.Connect(run.port));
    ASSERT_EQ(*admin.Login(kAdminName, kAdminPassword).status, Master(0));
    const std::wstring signal = L"RT_SIGNAL.e2e-in5", wall = L"RT_WALL.e2e";
    for (const TVK_RESOURCE_PTR &r :
         {TVK_RESOURCE_PTR(demo::SignalRecord(signal)),
          TVK_RESOURCE_PTR(demo::ProcessorRecord(L"RT_PROCESSOR.e2e-orv", signal, sim.Port())),
          TVK_RESOURCE_PTR(demo::WallRecord(wall, L"RT_PROCESSOR.e2e-orv"))}) {
        const Reply added = admin.Request(0x2006, AddRecordBody(r));
        ASSERT_TRUE(added.status) << added.xml;
        ASSERT_EQ(*added.status, Master(0)) << added.xml;
    }
    ASSERT_TRUE(WaitUntil([&] { return sim.Sessions() > 0; }, 15000)) << run.service.Output();
    MasterClient op, nowall;
    ASSERT_TRUE(op.Connect(run.port));
    ASSERT_TRUE(nowall.Connect(run.port));
    const std::string ticket = TicketOf(op.Login("limited", "pw-limited"));
    const std::string nowallTicket = TicketOf(nowall.Login("nowall", "pw-nowall"));
    ASSERT_FALSE(ticket.empty());
    ASSERT_FALSE(nowallTicket.empty());
    const std::string named = Named("RT_SIGNAL", "RT_SIGNAL.e2e-in5");

    const Reply before = Check(ticket, named);
    ASSERT_TRUE(before.status && *before.status == Master(0)) << before.xml;
    EXPECT_TRUE(Says(before, "RT_SIGNAL.e2e-in5", false)) << "no window shows it yet: " << before.xml;

    const Reply open = admin.Request(0x3001, OpenWindowBody(wall, signal), 20000);
    ASSERT_TRUE(open.status) << open.xml;
    ASSERT_EQ(*open.status, Master(0)) << open.xml << run.service.Output();

    const Reply shown = Check(ticket, named);
    ASSERT_TRUE(shown.status && *shown.status == Master(0)) << shown.xml;
    EXPECT_TRUE(Says(shown, "RT_SIGNAL.e2e-in5", true)) << "shown on a wall he uses: " << shown.xml;
    EXPECT_TRUE(SaysControl(shown, "RT_SIGNAL.e2e-in5", false)) << "a wall gives no steering: " << shown.xml;

    const Reply elsewhere = Check(nowallTicket, named);
    ASSERT_TRUE(elsewhere.status && *elsewhere.status == Master(0)) << elsewhere.xml;
    EXPECT_TRUE(Says(elsewhere, "RT_SIGNAL.e2e-in5", false)) << "a holder who uses no wall: " << elsewhere.xml;
}
