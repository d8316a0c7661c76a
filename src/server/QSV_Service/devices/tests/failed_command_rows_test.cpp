// Every command that fails keeps its user-log row: the changes and device
// commands of the handlers that answered a failure and kept no record (the
// central control, the conference sessions and interfaces, the main and
// backup switch, previews, a processor's further parameters, seats, device
// channel parameters, colour-temperature plans, wall echo, scenes, the
// joined system's resource requests), each through the real master. Each
// row is read back by the request's end stamp.
#include "device_e2e.h"
#include "test_support.h"

#include <optional>

using namespace qsvtest;

namespace {

using namespace devtest;

class FailedCommandRows : public MasterWithPlugins {
protected:
    void SetUp() override
    {
        // The database refuses to change the members of scene "refused", as
        // a full disk or a locked file would refuse it.
        run.seedSql = SeedUserSql("viewer", "pw-viewer", true) +
                      "\nINSERT INTO RT_SCENE (OID, NAME, KING) VALUES ('RT_SCENE.refused', 'refused', 'false');"
                      "\nINSERT INTO RT_SCENE_WITH_RESOURCE (OID, RES_ID, RES_TYPE) VALUES "
                      "('RT_SCENE.refused', 'RT_SIGNAL.m1', 'RT_SIGNAL');\n"
                      "CREATE TRIGGER refuse_join BEFORE INSERT ON RT_SCENE_WITH_RESOURCE "
                      "WHEN NEW.OID = 'RT_SCENE.refused' BEGIN SELECT RAISE(ABORT, 'refused'); END;\n"
                      "CREATE TRIGGER refuse_leave BEFORE DELETE ON RT_SCENE_WITH_RESOURCE "
                      "WHEN OLD.OID = 'RT_SCENE.refused' BEGIN SELECT RAISE(ABORT, 'refused'); END;\n";
        StartWith({});
        ASSERT_TRUE(viewer.Connect(run.port));
        Reply in = viewer.Login("viewer", "pw-viewer");
        ASSERT_TRUE(in.status) << in.xml;
        ASSERT_EQ(*in.status, Master(0)) << in.xml;
    }
    MasterClient viewer;
};

} // namespace

// One case per failure of a mended handler: the answer's status, then the
// row of the request (read by its end stamp) with that status, and the
// words of the detail that name what was asked (the device, wall, scene or
// session, and the action, or the refusal's text).
TEST_F(FailedCommandRows, EachFailedCommandHasItsRowWithTheStatusAndWhatItAsked)
{
    const std::string plan = "<record oid=\"RT_WALL.led1\" type=\"RT_SENDBOXCOLORTEMPRATURE\"><oid>box7</oid>"
                             "<color_r>11</color_r></record>";
    const std::string seat = Req("<Oid>RT_PROCESSOR.p-1</Oid>");
    const std::string channel = Req("<item deviceid=\"RT_MATRIX.none\" type=\"RT_MATRIX\"><params><item "
                                    "channelDevID=\"\" channel=\"1\" channelType=\"HDMI\" isInput=\"true\"><value>"
                                    "<item oid=\"Volume\" value=\"3\"/></value></item></params></item>");
    const std::string signal = "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.m1\" name=\"m1\"/>";
    struct Row {
        const char *what;
        MasterClient *who;
        std::uint32_t code;
        std::string body;
        std::uint64_t status;
        std::vector<std::string> named; // words the row's detail holds
    };
    const Row rows[] = {
        {"a session created with no conference device", &client, 0xD001, ReqRaw("<record sessionID=\"S7\"/>"),
         Master(0x3008), {"<action>create session S7</action>"}},
        {"a session ended with no conference device", &client, 0xD002, ReqRaw("<record sessionID=\"S7\"/>"),
         Master(0x3008), {"<action>end session S7</action>"}},
        {"a session's videos with no conference device", &client, 0xD003, ReqRaw("<record sessionID=\"S7\"/>"),
         Master(0x3008), {"<action>set the videos of session S7</action>"}},
        {"the interface of a device no controller serves", &client, 0xB009,
         ReqRaw("<record deviceid=\"RT_NERK.none\"/>"), Master(0x3008),
         {"<oid>RT_NERK.none</oid>", "<action>central control interface</action>"}},
        {"a colour-temperature plan without the right", &viewer, 0x6109, ReqRaw(plan), Master(0x1012),
         {"<oid>RT_WALL.led1</oid>"}},
        {"a main/backup switch of an unknown wall", &client, 0x3019,
         Req("<item><handle>RT_WALL.none</handle><action>SWITCH_MAIN_TO_BAK</action></item>"), Master(0x2011),
         {"<oid>RT_WALL.none</oid>", "<action>switch to the main or backup processor</action>"}},
        {"a main/backup switch naming no wall", &client, 0x3019, Req(""), Master(0x1012),
         {"<action>switch to the main or backup processor</action>"}},
        {"a preview with no preview platform", &client, 0x3014,
         Req("<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.cam1\" high-resolution=\"false\"/>"), Master(0x1016),
         {"<oid>RT_SIGNAL.cam1</oid>", "<action>open preview</action>"}},
        {"further parameters of an unknown processor", &client, 0x1021,
         Req("<devid>RT_PROCESSOR.none<item><first>url</first><second>rtsp://127.0.0.1/x</second></item></devid>"),
         Master(0x1001), {"<oid>RT_PROCESSOR.none</oid>", "<action>set further parameters</action>"}},
        {"a seat added without the right", &viewer, 0xE003, seat, Master(0x1012), {"not allowed to change a processor"}},
        {"a seat changed without the right", &viewer, 0xE004, seat, Master(0x1012), {"not allowed to change a processor"}},
        {"a seat deleted without the right", &viewer, 0xE005, seat, Master(0x1012), {"not allowed to change a processor"}},
        {"channel parameters without the right", &viewer, 0x5011, channel, Master(0x1012),
         {"not allowed to set devices"}},
        {"channel parameters of a device no controller serves", &client, 0x5011, channel, Master(0x3008),
         {"<oid>RT_MATRIX.none</oid>", "<action>set channel parameters</action>"}},
        {"echo of an unknown wall", &client, 0x4016, Req("<item wallid=\"RT_WALL.none\" Hd=\"true\"/>"), Master(1),
         {"<oid>RT_WALL.none</oid>", "<status>" + std::to_string(Master(0x2011)) + "</status>"}},
        {"entering an unknown scene", &client, 0x1019, Req("<item oid=\"RT_SCENE.none\"/>"), Master(0x2006),
         {"no such scene: RT_SCENE.none"}},
        {"joining a scene the database refuses", &client, 0x2019,
         Req("<item oid=\"RT_SCENE.refused\"><resource>" + signal + "</resource></item>"), 0,
         {"<oid>RT_SCENE.refused</oid>", "<action>add resources</action>"}},
        {"joining a scene the database does not hold", &client, 0x2019,
         Req("<item oid=\"RT_SCENE.none\"><resource>" + signal + "</resource></item>"),
         (std::uint64_t{0x40001} << 32) | 0x2006, {"<oid>RT_SCENE.none</oid>", "<action>add resources</action>"}},
        {"leaving a scene the database refuses", &client, 0x2020,
         Req("<item oid=\"RT_SCENE.refused\"><resource>" + signal + "</resource></item>"), 0,
         {"<oid>RT_SCENE.refused</oid>", "<action>remove resources</action>"}},
        {"the joined system's resources asked by another account", &viewer, 0xA001,
         Req("<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.cam\"/>"), Master(0x1012), {"not the joined system"}},
        {"the joined system's resources given back by another account", &viewer, 0xA002,
         Req("<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.cam\"/>"), Master(0x1012), {"not the joined system"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        Reply r = row.who->Request(row.code, row.body);
        ASSERT_TRUE(r.status) << r.xml;
        // 0: a failure whose status the store chooses; the row has it.
        if (row.status)
            EXPECT_EQ(*r.status, row.status) << r.xml;
        else
            EXPECT_NE(static_cast<std::uint32_t>(*r.status), 0u) << "the request failed: " << r.xml;
        const auto end = ElementText(r.xml, "end");
        ASSERT_TRUE(end) << r.xml;
        Reply detail = client.Request(0x5006, Req(*end));
        ASSERT_TRUE(detail.status) << detail.xml;
        EXPECT_NE(detail.xml.find("<status>" + std::to_string(*r.status) + "</status><record>"), std::string::npos)
            << "no row of the failed request: " << detail.xml;
        for (const auto &words : row.named)
            EXPECT_NE(detail.xml.find(words), std::string::npos) << "the row names " << words << ": " << detail.xml;
    }
}
