// The wall-wide hardware handlers end to end through the real master: the
// wall's side and its switch (0x3019, 0x3020) and the KVM functions of the
// Noxa5000 processors (0xC001 to 0xC00B) reaching the test plug-in's
// controllers, which answer by the wall id each processor got ("fail..."
// fails), so the answer tells which processor spoke last and with what id.
// (0x5013 is in platform_e2e_test.cpp.)
#include "device_e2e.h"

#include <utility>
#include <vector>

using namespace qsvtest;

namespace {

using namespace devtest;

std::string Processor(const std::string &id, const std::string &model)
{
    return "<item type=\"RT_PROCESSOR\" oid=\"" + id + "\" name=\"" + id + "\"><model>" + model + "</model></item>";
}
// A 1 x 2 wall on the processors, each entry (processor id, system id).
std::string Wall(const std::string &id, const std::vector<std::pair<std::string, std::string>> &pro)
{
    std::string entries;
    for (const auto &[oid, sys] : pro)
        entries += "<item oid=\"" + oid + "\" master=\"true\"><strsysid>" + sys + "</strsysid></item>";
    return "<item type=\"RT_WALL\" oid=\"" + id + "\" name=\"" + id +
           "\"><row>1</row><column>2</column><unitwidth>1920</unitwidth><unitheight>1080</unitheight>"
           "<wallwidth>3840</wallwidth><wallheight>1080</wallheight><pro>" +
           entries + "</pro></item>";
}
std::string Add(const std::string &type, const std::string &items)
{
    return Req("<item type=\"" + type + "\" detail=\"true\" groupid=\"\"><list>" + items + "</list></item>");
}

class WallHardware : public MasterWithPlugins {
protected:
    void SetUp() override { StartWith({"devctl_noxa"}); }
    void Store(const std::string &type, const std::string &items)
    {
        Reply r = client.Request(0x2006, Add(type, items));
        ASSERT_TRUE(r.status) << r.xml;
    }
};

TEST_F(WallHardware, WallStatusAndSwitchFailureStatuses)
{
    Store("RT_WALL", Wall("RT_WALL.w1", {}));
    const Case cases[] = {
        // 0x3020: {0, 0x10001} with or without the wall.
        {"status, unknown wall", 0x3020, Req("<item><handle>RT_WALL.none</handle></item>"), Master(0)},
        {"status, no item", 0x3020, Req(""), Master(0)},
        {"status, main side", 0x3020, Req("<item><handle>RT_WALL.w1</handle></item>"), Master(0),
         "<bMainWall>true</bMainWall>"},
        // 0x3019: a switch of no wall or of an unknown one switched nothing
        // and is not answered as done; {0, 0x10001} with one flag after a
        // switch.
        {"switch, unknown wall", 0x3019,
         Req("<item><handle>RT_WALL.none</handle><action>SWITCH_MAIN_TO_BAK</action></item>"), Master(0x2011)},
        {"switch, no item", 0x3019, Req(""), Master(0x1012)},
        {"switch to backup", 0x3019,
         Req("<item><handle>RT_WALL.w1</handle><action>SWITCH_MAIN_TO_BAK</action></item>"
             "<item><handle>RT_WALL.none</handle></item>"),
         Master(0), "<walldiscolor>1</walldiscolor>"}, // no backup mode: applied as nothing
        {"status, backup side", 0x3020, Req("<item><handle>RT_WALL.w1</handle></item>"), Master(0),
         "<bMainWall>false</bMainWall>"},
        {"switch, unknown action keeps the side", 0x3019, Req("<item><handle>RT_WALL.w1</handle></item>"), Master(0)},
        {"status, still backup", 0x3020, Req("<item><handle>RT_WALL.w1</handle></item>"), Master(0),
         "<bMainWall>false</bMainWall>"},
        {"switch back to main", 0x3019,
         Req("<item><handle>RT_WALL.w1</handle><action>SWITCH_BAK_TO_MAIN</action></item>"), Master(0),
         "<walldiscolor>0</walldiscolor>"}, // nothing to reopen: the reopen did not fail
        {"status, main again", 0x3020, Req("<item><handle>RT_WALL.w1</handle></item>"), Master(0),
         "<bMainWall>true</bMainWall>"},
    };
    for (const auto &c : cases)
        Check(c);
}

TEST_F(WallHardware, KvmFunctionsReachEveryNoxa5000ProcessorWithItsOwnWallId)
{
    Store("RT_PROCESSOR", Processor("RT_PROCESSOR.n1", "Moravik Noxa5400") +
                              Processor("RT_PROCESSOR.n2", "Moravik Noxa5400") +
                              Processor("RT_PROCESSOR.x5", "Moravik Noxa5000") + // family, no plug-in
                              Processor("RT_PROCESSOR.o1", "ORV 600T"));
    Store("RT_WALL", Wall("RT_WALL.okLast", {{"RT_PROCESSOR.n1", "fail1"}, {"RT_PROCESSOR.n2", "ok2"}}) +
                         Wall("RT_WALL.failLast", {{"RT_PROCESSOR.n2", "ok1"}, {"RT_PROCESSOR.n1", "fail2"}}) +
                         Wall("RT_WALL.other", {{"RT_PROCESSOR.o1", "1"}}) +
                         Wall("RT_WALL.noPlugin", {{"RT_PROCESSOR.x5", "1"}}));
    auto item = [](const std::string &wall) { return "<item oid=\"1\" wallId=\"" + wall + "\"/>"; };
    const std::uint64_t kFailed = Master(0x1012), kNone = Master(0x2015);
    const Case cases[] = {
        {"no item", 0xC003, Req(""), kNone},
        {"unknown wall", 0xC003, Req(item("RT_WALL.none")), kNone},
        {"wall of other processors", 0xC009, Req(item("RT_WALL.other")), kNone},
        {"family processor without controller", 0xC00A, Req(item("RT_WALL.noPlugin")), Master(0x3008)},
        // Both processors are called; the second one's result answers.
        {"second succeeds", 0xC003, Req(item("RT_WALL.okLast")), Master(0)},
        {"second fails", 0xC003, Req(item("RT_WALL.failLast")), kFailed},
        // The last item's wall answers; an unknown wall after it changes nothing.
        {"items in order", 0xC001, Req(item("RT_WALL.failLast") + item("RT_WALL.okLast")), Master(0)},
        {"unknown wall last", 0xC002, Req(item("RT_WALL.failLast") + item("RT_WALL.none")), kFailed},
        {"0xC004", 0xC004, Req(item("RT_WALL.okLast")), Master(0)},
        {"0xC007", 0xC007, Req(item("RT_WALL.failLast")), kFailed},
        {"0xC008", 0xC008, Req(item("RT_WALL.okLast")), Master(0)},
        {"0xC00B", 0xC00B, Req(item("RT_WALL.failLast")), kFailed},
        // 0xC005 names walls per sub-item, served in sub-item order.
        {"0xC005 sub-items", 0xC005,
         Req("<item oid=\"1\"><item wallId=\"RT_WALL.okLast\"/><item wallId=\"RT_WALL.failLast\"/></item>"), kFailed},
        {"0xC005 sub-items reversed", 0xC005,
         Req("<item oid=\"1\"><item wallId=\"RT_WALL.failLast\"/><item wallId=\"RT_WALL.okLast\"/></item>"), Master(0)},
        {"0xC005 item wall is not used", 0xC005, Req("<item oid=\"1\" wallId=\"RT_WALL.okLast\"/>"), kNone},
    };
    for (const auto &c : cases)
        Check(c);
}

// The KVM functions set up the processors' KVM seats: a caller without
// "admin-devices" is refused whatever wall it names, and a holder of it
// reaches only the walls it sees (another wall is not found); the
// administrator reaches every wall. Only a controller answers success.
TEST_F(MasterWithPlugins, KvmFunctionsTakeTheDeviceRightAndTheSightOfTheWall)
{
    run.seedSql = SeedUserSql("operator", "pw-operator", true) + "\n" +
                  SeedUserSql("devices", "pw-devices", true, {"admin-devices"}) +
                  "\nUPDATE RT_USER SET WALLOPTION = 1 WHERE OID = 'RT_USER.devices';\n"
                  "INSERT INTO USER_WALL_RES (USERID, WALLID, START_COLUMN, START_ROW, END_COLUMN, END_ROW) "
                  "VALUES ('RT_USER.devices', 'RT_WALL.seen', 0, 0, 0, 0);";
    StartWith({"devctl_noxa"});
    for (const auto &[type, items] :
         {std::pair{"RT_PROCESSOR", Processor("RT_PROCESSOR.n1", "Moravik Noxa5400")},
          std::pair{"RT_WALL", Wall("RT_WALL.seen", {{"RT_PROCESSOR.n1", "ok1"}}) +
                                   Wall("RT_WALL.hidden", {{"RT_PROCESSOR.n1", "ok2"}})}}) {
        Reply r = client.Request(0x2006, Add(type, items));
        ASSERT_TRUE(r.status) << r.xml;
        ASSERT_EQ(*r.status, Master(0)) << r.xml;
    }
    auto body = [](std::uint32_t code, const std::string &wall) {
        return code == 0xC005 ? Req("<item oid=\"1\"><item wallId=\"" + wall + "\"/></item>")
                              : Req("<item oid=\"1\" wallId=\"" + wall + "\"/>");
    };
    struct Session {
        const char *name, *password;
        std::uint64_t seen, hidden;
    } sessions[] = {
        {"operator", "pw-operator", Master(0x1012), Master(0x1012)},
        {"devices", "pw-devices", Master(0), Master(0x2015)},
        {kAdminName, kAdminPassword, Master(0), Master(0)},
    };
    for (const Session &who : sessions) {
        MasterClient c;
        ASSERT_TRUE(c.Connect(run.port));
        ASSERT_EQ(*c.Login(who.name, who.password).status, Master(0)) << who.name;
        for (std::uint32_t code : {0xC001u, 0xC002u, 0xC003u, 0xC004u, 0xC005u, 0xC007u, 0xC008u, 0xC009u, 0xC00Au,
                                   0xC00Bu}) {
            for (const auto &[wall, status] :
                 {std::pair{"RT_WALL.seen", who.seen}, std::pair{"RT_WALL.hidden", who.hidden}}) {
                Reply r = c.Request(code, body(code, wall));
                ASSERT_TRUE(r.status) << who.name << " " << std::hex << code << " " << wall;
                EXPECT_EQ(*r.status, status) << who.name << " " << std::hex << code << " " << wall << ": " << r.xml;
            }
        }
    }
}

// 0x5010: every matrix hears of the watched devices; a matrix whose
// controller refused ("refuse1012" refuses every resource notification with
// {0x1012}) is the answer, the others' success is not.
TEST_F(MasterWithPlugins, AMonitoringListAMatrixRefusedAnswersTheRefusal)
{
    StartWith({"devctl_model"});
    auto matrix = [](const std::string &id) {
        return "<item type=\"RT_MATRIX\" oid=\"" + id + "\" name=\"" + id + "\"><model>TestMatrix</model></item>";
    };
    Reply stored = client.Request(0x2006, Add("RT_MATRIX", matrix("RT_MATRIX.a")));
    ASSERT_TRUE(stored.status) << stored.xml;
    const std::string watch = Req("<item><oid>W</oid><device><item type=\"RT_MATRIX\" oid=\"RT_MATRIX.a\"/>"
                                  "</device></item>");
    Check({"every matrix took it", 0x5010, watch, Master(0)});
    stored = client.Request(0x2006, Add("RT_MATRIX", matrix("refuse1012")));
    ASSERT_TRUE(stored.status) << stored.xml;
    Check({"one matrix refused", 0x5010, watch, Master(0x1012)});
    Check({"nothing to watch tells no matrix", 0x5010, Req("<item><oid>W</oid></item>"), Master(0)});
}

} // namespace
