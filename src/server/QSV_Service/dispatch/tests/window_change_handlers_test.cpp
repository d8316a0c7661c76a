// The handlers that read and change open windows against the real
// QSV_Service and its database: one table of requests per handler with the
// statuses they answer (unknown walls, unknown windows, joined systems).
#include "master_client.h"
#include "request_docs.h"

#include <gtest/gtest.h>

using namespace qsvtest;

namespace {

using handlertest::Decimal;
using handlertest::ReqDoc;

std::string Items(const std::string &items) { return ReqDoc("<record>" + items + "</record>"); }

// A 1 x 2 wall of 1920 x 1080 cells without devices.
const std::string kChangeWallSql =
    "INSERT INTO RT_WALL (OID, NAME, [ROW], [COLUMN], WIDTH, HEIGHT, GROUPID, WHOLEWIDTH, WHOLEHEIGHT, UINTID) "
    "VALUES ('RT_WALL.w1', 'w1', 1, 2, 1920, 1080, 'RT_WALL.ROOT.ID', 3840, 1080, 81001);";

class WindowChangeHandlers : public ::testing::Test {
protected:
    void SetUp() override
    {
        run.seedSql = kChangeWallSql;
        ASSERT_TRUE(run.Start()) << run.service.Output();
        ASSERT_TRUE(admin.Connect(run.port));
        ASSERT_EQ(*admin.Login(kAdminName, kAdminPassword).status, Master(0));
    }
    struct Case {
        const char *what;
        std::uint32_t code;
        std::string body;
        std::uint64_t status;
        std::vector<std::uint64_t> inAnswer; // statuses the answer must carry
    };
    void Check(const std::vector<Case> &cases)
    {
        for (const auto &c : cases) {
            Reply r = admin.Request(c.code, c.body);
            ASSERT_TRUE(r.status) << c.what;
            EXPECT_EQ(*r.status, c.status) << c.what << ": " << r.xml;
            for (auto s : c.inAnswer)
                EXPECT_NE(r.xml.find("\"" + Decimal(s) + "\""), std::string::npos) << c.what << ": " << r.xml;
        }
    }
    MasterRun run;
    MasterClient admin;
};

} // namespace

TEST_F(WindowChangeHandlers, WindowOptions)
{
    auto option = [](const std::string &wall, const std::string &handle) {
        return ReqDoc("<record wallid=\"" + wall + "\" handle=\"" + handle +
                      "\"><list><item>7</item></list><option oid=\"WinLock\" value=\"1\"/></record>");
    };
    Check({
        // No window named is there: nothing changed, so the request fails
        // (each window's entry is in the per-window log).
        {"known wall, unknown windows", 0x3011, option("RT_WALL.w1", "5"), Master(1), {}},
        {"no such wall", 0x3011, option("RT_WALL.nowhere", "5"), Master(0), {}},
        // A joined system (any case of the prefix) goes to its database,
        // which has no window option here: not supported, never done.
        {"joined system", 0x3011, option("intertvk.RT_WALL.x", "4294967295"), Master(0x1001), {}},
        // The style command changes no window: refused, never answered done.
        {"style command names walls only", 0x3004,
         Items("<item wallid=\"RT_WALL.w1\"/><item wallid=\"RT_WALL.nowhere\"/>"), Master(0x1012), {}},
        {"style command, empty list", 0x3004, Items(""), Master(0x1012), {}},
    });
}

TEST_F(WindowChangeHandlers, ListingAndRoads)
{
    Check({
        {"the windows of a known wall and of a joined system", 0x3005,
         Items("<item oid=\"RT_WALL.w1\" fullspath=\"true\"/><item oid=\"INTERTVK.RT_WALL.x\" InterSignal=\"false\"/>"),
         Master(0), {}},
        {"roads of unknown windows", 0x3006, Items("<item oid=\"RT_WALL.w1\"><window><item>5</item></window></item>"),
         Master(1), {Master(0x3001)}},
        {"no handles", 0x3006, Items("<item oid=\"RT_WALL.w1\"><window/></item>"), Master(0), {}},
        {"a wall id that names no wall", 0x3006,
         Items("<item oid=\"RT_WALL.nowhere\"><window><item>9</item></window></item>"), Master(1),
         {Master(0x3001)}},
    });
    Reply listed = admin.Request(
        0x3005, Items("<item oid=\"RT_WALL.w1\"/><item oid=\"INTERTVK.RT_WALL.x\" InterSignal=\"false\"/>"));
    EXPECT_NE(listed.xml.find("RT_WALL.w1"), std::string::npos) << listed.xml;
    // The joined system is not asked, yet its entry is there, empty.
    EXPECT_NE(listed.xml.find("INTERTVK.RT_WALL.x"), std::string::npos) << listed.xml;
}

TEST_F(WindowChangeHandlers, WallEchoAndMoves)
{
    Check({
        {"echo of a known wall", 0x4016, Items("<item wallid=\"RT_WALL.w1\" Hd=\"true\"/>"), Master(0), {}},
        // An entry naming no wall is reported; the next one still switches.
        {"echo with an unknown wall first", 0x4016,
         Items("<item wallid=\"RT_WALL.nowhere\" Hd=\"true\"/><item wallid=\"RT_WALL.w1\" Hd=\"false\"/>"),
         Master(1), {}},
        {"move of an unknown window", 0x3002,
         Items("<item oid=\"RT_WALL.w1\"><window><item handle=\"5\"><x>0</x><y>0</y><width>100</width>"
               "<height>100</height></item></window></item>"),
         Master(1), {Master(0x3001)}},
        {"move with nothing to move", 0x3002, Items("<item oid=\"RT_WALL.w1\"><window/></item>"), Master(1), {}},
    });
}

TEST_F(WindowChangeHandlers, DeviceOptions)
{
    auto set = [](const std::string &wall, const std::string &device, const std::string &type,
                  const std::string &options) {
        return ReqDoc("<record><wallid>" + wall + "</wallid><device oid=\"" + device + "\" type=\"" + type +
                      "\" ip=\"\"/><option>" + options + "</option></record>");
    };
    const std::string brightness = "<item oid=\"brightnesspct\" value=\"50\"/>";
    Check({
        {"a device the wall lacks", 0x4011, set("RT_WALL.w1", "RT_PROCESSOR.none", "RT_PROCESSOR", brightness),
         Master(0x2013), {}},
        {"no such wall", 0x4011, set("RT_WALL.nowhere", "RT_PROCESSOR.none", "RT_PROCESSOR", brightness),
         Master(0x2011), {}},
        {"the whole wall (no device id) of a wall that is not an LED wall", 0x4011,
         set("RT_WALL.w1", "", "RT_CUBE", "<item oid=\"CubePower\" value=\"ON\"/>"), Master(0x2008), {}},
        // No controller takes options: nothing reaches the matrix.
        {"a matrix without a wall", 0x4011, set("", "RT_MATRIX.m", "RT_MATRIX", brightness), Master(0x1012), {}},
        {"a matrix on a wall id no wall has", 0x4011, set("RT_WALL.nowhere", "RT_MATRIX.m", "RT_MATRIX", brightness),
         Master(0x1012), {}},
        {"no options: nothing done", 0x4011, set("RT_WALL.nowhere", "x", "RT_PROCESSOR", ""), 0, {}},
    });
}
