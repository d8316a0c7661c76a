// Rights on the wall and device codes, end to end: the real master with the
// text-protocol simulator's wall. An operator with no rights on walls (user
// option "walloption" 2) is refused window polling, the built-in modes (by
// id, sent inline, previewed), device options, power, air and split screens,
// platform channels and online probes; nothing reaches the processor, the
// window stays, and the administrator's requests are still answered. An
// operator with rights clears the wall. Walls are listed and read by the
// wall rights: neither an operator of option 2 nor one whose wall right
// names only another wall lists or reads the wall. Deleting a wall is
// administration: no operator deletes it, whatever his wall rights, and a
// holder of "admin-devices" does.
#include "e2e_wall_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace e2e;

namespace {

std::string Request(const std::string &inner) { return "<request version=\"1\">" + inner + "</request>"; }
std::string Record(const std::string &inner) { return Request("<record>" + inner + "</record>"); }

class WallRights : public WallWithDevicesE2E {
protected:
    std::string SeedSql() const override
    {
        return qsvtest::SeedUserSql("watcher", "pw-watcher", true) +
               "\nUPDATE RT_USER SET WALLOPTION = 2 WHERE OID = 'RT_USER.watcher';\n" +
               qsvtest::SeedUserSql("op", "pw-op", true) + "\n" +
               qsvtest::SeedUserSql("elsewhere", "pw-elsewhere", true) +
               "\nUPDATE RT_USER SET WALLOPTION = 1 WHERE OID = 'RT_USER.elsewhere';\n"
               "INSERT INTO USER_WALL_RES (USERID, WALLID, START_COLUMN, START_ROW, END_COLUMN, END_ROW) "
               "VALUES ('RT_USER.elsewhere', 'RT_WALL.other', 0, 0, 0, 0);\n" +
               qsvtest::SeedUserSql("custom", "pw-custom", true) +
               "\nUPDATE RT_USER SET WALLOPTION = 1 WHERE OID = 'RT_USER.custom';\n"
               "INSERT INTO USER_WALL_RES (USERID, WALLID, START_COLUMN, START_ROW, END_COLUMN, END_ROW) "
               "VALUES ('RT_USER.custom', '" + Narrow(kE2eWall) + "', 0, 0, 1, 0);\n" +
               qsvtest::SeedUserSql("installer", "pw-installer", true, {"admin-devices"}) + "\n" +
               qsvtest::SeedUserSql("noSignals", "pw-noSignals", true) +
               "\nUPDATE RT_USER SET SIGNALOPTION = 2 WHERE OID = 'RT_USER.noSignals';\n" +
               qsvtest::SeedUserSql("blind", "pw-blind", true) +
               "\nUPDATE RT_USER SET SIGNALOPTION = 2, WALLOPTION = 2 WHERE OID = 'RT_USER.blind';\n" +
               qsvtest::SeedUserSql("preview", "pw-preview", true, {"device-secrets"}) + "\n";
    }
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(WallWithDevicesE2E::SetUp());
        ASSERT_EQ(OpenOne({0, 0, 960, 540}, handle), Master(0));
        ASSERT_NE(handle, 0u);
        ASSERT_TRUE(admin.Connect(master.port));
        ASSERT_EQ(*admin.Login(qsvtest::kAdminName, qsvtest::kAdminPassword).status, Master(0));
    }
    // The administrator's enumeration is answered after each refusal. No
    // refused request gets as far as a device, so nothing can hold the
    // master up; a wall-clock bound here only measured the machine's load
    // (it failed a loaded run), so the answer itself is the event waited for.
    void ExpectAdminAnswered(const char *after)
    {
        qsvtest::Reply r = admin.Request(0x2004, Record("<item type=\"RT_WALL\" detail=\"false\"/>"));
        ASSERT_TRUE(r.status) << "no answer after " << after;
        EXPECT_EQ(*r.status, Master(0)) << after;
    }
    // The administrator's hardware query of the processor: its driver asks
    // the processor and waits for each reply, so once it is answered the
    // simulator has logged every command the master sent before it (one
    // link, in order). The commands logged by then.
    std::vector<std::string> CommandsAfterAQuery()
    {
        qsvtest::Reply r = admin.Request(0x1006, Record("<item>" + Narrow(kE2eProcessor) + "</item>"));
        EXPECT_TRUE(r.status) << "no answer to the hardware query";
        return sim.Commands();
    }
    // The commands of that query.
    static bool IsHardwareQuery(const std::string &command)
    {
        return command == "<vinf>" || command == "<vonf>" || command == "<reid,0,0>";
    }
    bool WindowStillOpen()
    {
        qsvtest::Reply r = admin.Request(0x3005, Record("<item oid=\"" + Narrow(kE2eWall) + "\"/>"));
        return r.xml.find("handle=\"" + std::to_string(handle) + "\"") != std::string::npos;
    }
    static std::string Narrow(const std::wstring &w) { return std::string(w.begin(), w.end()); }

    std::uint32_t handle = 0;
    qsvtest::MasterClient admin;
};

} // namespace

TEST_F(WallRights, AnOperatorWithoutWallRightsIsRefusedAndNothingReachesTheProcessor)
{
    qsvtest::MasterClient watcher;
    ASSERT_TRUE(watcher.Connect(master.port));
    ASSERT_EQ(*watcher.Login("watcher", "pw-watcher").status, Master(0));
    const std::string wall = Narrow(kE2eWall), processor = Narrow(kE2eProcessor);
    const std::string device = "<wallid>" + wall + "</wallid><device oid=\"" + processor +
                               "\" type=\"RT_PROCESSOR\" ip=\"\"/>";
    const struct {
        const char *what;
        std::uint32_t code;
        std::string body;
    } refused[] = {
        {"stop another user's polling", 0x3082,
         Record("<item oid=\"" + wall + "\"><window><item handle=\"" + std::to_string(handle) +
                "\"><polling-stop>true</polling-stop></item></window></item>")},
        {"clear every wall", 0x3009, Record("<item>TVK_DEFAULT_CLEARWALL</item>")},
        {"power every wall off", 0x3009, Record("<item>TVK_DEFAULT_POWEROFF</item>")},
        {"clear sent inline", 0x3013,
         Record("<item type=\"RT_MODE\" oid=\"TVK_DEFAULT_CLEARWALL\" name=\"x\"><wallid>TVK_DEFAULT_ALL</wallid>"
                "</item>")},
        {"preview of the clear mode", 0x3023, Record("<item>TVK_DEFAULT_CLEARWALL</item>")},
        {"test picture over the processor", 0x4011,
         Request("<record>" + device + "<option><item oid=\"CubePower\" value=\"OFF\"/></option></record>")},
        {"power distribution", 0x6007,
         Request("<record oid=\"" + wall + "\" model=\"0\"><action>PROC_POWER_OFF</action></record>")},
        {"air screen", 0x2021, Record("<item><wallid>" + wall + "</wallid><mode>1</mode></item>")},
        {"split screen", 0x9009, Record("<wallid>" + wall + "</wallid><splitScreenID>s</splitScreenID>")},
        {"platform channels", 0x5013, Record("<item type=\"RT_MATRIX\" oid=\"RT_MATRIX.m\"/>")},
        {"online probe", 0xA0B1, Record("<item type=\"RT_PROCESSOR\" oid=\"" + processor + "\"/>")},
    };
    // Counted from after a query that follows the set-up's open on the
    // link, so nothing that open sent can land inside the count.
    const size_t before = CommandsAfterAQuery().size();
    for (const auto &c : refused) {
        qsvtest::Reply r = watcher.Request(c.code, c.body);
        ASSERT_TRUE(r.status) << c.what;
        EXPECT_NE(*r.status, Master(0)) << c.what << ": " << r.xml;
        ASSERT_NO_FATAL_FAILURE(ExpectAdminAnswered(c.what));
    }
    // Whatever a refused request had sent would be logged before this query's commands.
    const std::vector<std::string> after = CommandsAfterAQuery();
    ASSERT_GE(after.size(), before);
    for (size_t i = before; i < after.size(); ++i)
        EXPECT_TRUE(IsHardwareQuery(after[i])) << "a refused request reached the processor: " << after[i];
    EXPECT_TRUE(WindowStillOpen());
    EXPECT_TRUE(Pushed(0x10207, 300).empty()) << "no clear message";

    // The watcher's user-log rows name each refused command: none reads
    // as an unknown one.
    std::string rows;
    EXPECT_TRUE(WaitUntil(
        [&] {
            const qsvtest::Reply r =
                admin.Request(0x5004, "<request version=\"1\"><record><user>RT_USER.watcher</user><beginrecord>0"
                                      "</beginrecord><maxcount>0</maxcount><totalcount>0</totalcount></record></request>");
            rows = r.xml;
            return rows.find("<action>COMMAND_GET_KOPA_ONLINESTATUS_EX<") != std::string::npos;
        },
        10000))
        << rows;
    EXPECT_EQ(qsvtest::CountOf(rows, "COMMAND_UNKNOWN"), 0u) << rows;
    EXPECT_NE(rows.find("<action>COMMAND_UPDATE_PLATFORM_CHANNELS<"), std::string::npos) << rows;

    // An operator with rights on the wall clears it.
    qsvtest::MasterClient op;
    ASSERT_TRUE(op.Connect(master.port));
    ASSERT_EQ(*op.Login("op", "pw-op").status, Master(0));
    qsvtest::Reply cleared = op.Request(0x3009, Record("<item>TVK_DEFAULT_CLEARWALL</item>"));
    ASSERT_TRUE(cleared.status);
    EXPECT_EQ(*cleared.status, Master(0)) << cleared.xml;
    EXPECT_FALSE(WindowStillOpen());
    EXPECT_TRUE(WaitUntil([&] { return sim.Commands().size() > after.size(); }, 10000))
        << "the clear reached the processor";
}

TEST_F(WallRights, WallsAreListedAndReadByTheirWallRightsAndDeletedOnlyByTheirAdministrators)
{
    const std::string wall = Narrow(kE2eWall);
    const std::string list = Record("<item type=\"RT_WALL\" detail=\"false\"/>");
    const std::string read = Record("<item type=\"RT_WALL\" oid=\"" + wall + "\"/>");
    const std::string remove = Record("<item type=\"RT_WALL\" oid=\"" + wall + "\"/>");
    const std::string named = "oid=\"" + wall + "\"";
    const struct {
        const char *name, *password;
    } limited[] = {{"watcher", "pw-watcher"}, {"elsewhere", "pw-elsewhere"}};
    for (const auto &u : limited) {
        qsvtest::MasterClient c;
        ASSERT_TRUE(c.Connect(master.port));
        ASSERT_EQ(*c.Login(u.name, u.password).status, Master(0)) << u.name;
        qsvtest::Reply listed = c.Request(0x2004, list);
        ASSERT_TRUE(listed.status) << u.name;
        EXPECT_EQ(*listed.status, Master(0)) << u.name << ": " << listed.xml;
        EXPECT_EQ(listed.xml.find(named), std::string::npos) << u.name << " lists the wall: " << listed.xml;
        qsvtest::Reply detail = c.Request(0x2005, read);
        ASSERT_TRUE(detail.status) << u.name;
        EXPECT_NE(*detail.status, Master(0)) << u.name << " reads the wall: " << detail.xml;
        EXPECT_EQ(detail.xml.find("<unitwidth>"), std::string::npos) << u.name << ": " << detail.xml;
        qsvtest::Reply deleted = c.Request(0x2008, remove);
        ASSERT_TRUE(deleted.status) << u.name;
        EXPECT_NE(*deleted.status, Master(0)) << u.name << " deletes the wall: " << deleted.xml;
        qsvtest::Reply still = admin.Request(0x2004, list);
        EXPECT_NE(still.xml.find(named), std::string::npos) << "the wall is gone after " << u.name;
    }
    EXPECT_TRUE(WindowStillOpen());

    // An operator without a wall limit, and one whose custom rights name
    // the wall, list and read it but do not delete it.
    const struct {
        const char *name, *password;
    } using_it[] = {{"op", "pw-op"}, {"custom", "pw-custom"}};
    for (const auto &u : using_it) {
        qsvtest::MasterClient c;
        ASSERT_TRUE(c.Connect(master.port));
        ASSERT_EQ(*c.Login(u.name, u.password).status, Master(0)) << u.name;
        EXPECT_NE(c.Request(0x2004, list).xml.find(named), std::string::npos) << u.name;
        qsvtest::Reply detail = c.Request(0x2005, read);
        ASSERT_TRUE(detail.status) << u.name;
        EXPECT_EQ(*detail.status, Master(0)) << u.name << ": " << detail.xml;
        EXPECT_NE(detail.xml.find(named), std::string::npos) << u.name << ": " << detail.xml;
        qsvtest::Reply deleted = c.Request(0x2008, remove);
        ASSERT_TRUE(deleted.status) << u.name;
        EXPECT_EQ(*deleted.status, Master(0x1012)) << u.name << " deletes the wall: " << deleted.xml;
        EXPECT_NE(admin.Request(0x2004, list).xml.find(named), std::string::npos) << "the wall is gone after " << u.name;
    }
    EXPECT_TRUE(WindowStillOpen());

    // The holder of the right deletes it.
    qsvtest::MasterClient installer;
    ASSERT_TRUE(installer.Connect(master.port));
    ASSERT_EQ(*installer.Login("installer", "pw-installer").status, Master(0));
    qsvtest::Reply deleted = installer.Request(0x2008, remove);
    ASSERT_TRUE(deleted.status);
    EXPECT_EQ(*deleted.status, Master(0)) << deleted.xml;
    EXPECT_EQ(admin.Request(0x2004, list).xml.find(named), std::string::npos) << "the wall is still listed";
}

// A window's echo follows the wall's right: the preview service, asking
// the master about a viewer's ticket, learns that the signal of a window on
// a wall the viewer sees may be shown to him, though his own signal list
// leaves it out; to an operator who sees neither the signal nor a wall it
// stays hidden. (Two
// operators looking at the same window saw its echo once and once not.)
TEST_F(WallRights, AWindowsEchoIsShownToWhoeverSeesItsWall)
{
    qsvtest::MasterClient service;
    ASSERT_TRUE(service.Connect(master.port));
    ASSERT_EQ(*service.Login("preview", "pw-preview").status, Master(0));
    const std::string signal = Narrow(kE2eSignal);
    const struct {
        const char *name, *password;
        bool sees;
    } viewers[] = {{"noSignals", "pw-noSignals", true}, {"blind", "pw-blind", false}};
    for (const auto &v : viewers) {
        qsvtest::MasterClient viewer;
        ASSERT_TRUE(viewer.Connect(master.port));
        qsvtest::Reply login = viewer.Login(v.name, v.password);
        ASSERT_EQ(*login.status, Master(0)) << v.name;
        const std::string ticket = qsvtest::ElementText(login.xml, "ticket").value_or("");
        ASSERT_FALSE(ticket.empty()) << login.xml;
        qsvtest::Reply r = service.Request(0xA0C1, "<request version=\"1\"><ticket>" + ticket +
                                                       "</ticket><item type=\"RT_SIGNAL\" oid=\"" + signal +
                                                       "\"/></request>");
        ASSERT_TRUE(r.status) << v.name;
        ASSERT_EQ(*r.status, Master(0)) << v.name << ": " << r.xml;
        EXPECT_NE(r.xml.find("oid=\"" + signal + "\" visible=\"" + (v.sees ? "true" : "false") + "\""),
                  std::string::npos)
            << v.name << ": " << r.xml;
    }
}
