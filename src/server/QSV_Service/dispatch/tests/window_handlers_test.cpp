// The window handlers against the real QSV_Service and its database: the
// wall areas a login loads decide where an operator may open windows, a
// request naming an unknown wall answers that wall alone with 0x2011, and
// the preview wall's entries are answered by the preview wall.
#include "master_client.h"
#include "request_docs.h"

#include <QSV_ResourceRecords/Redundancy.h>

#include <gtest/gtest.h>

#include <sstream>
#include <tuple>

using namespace qsvtest;

namespace {

using handlertest::Decimal;
using handlertest::Req;

// A 1 x 4 wall of 1920 x 1080 cells without devices.
const std::string kWallSql =
    "INSERT INTO RT_WALL (OID, NAME, [ROW], [COLUMN], WIDTH, HEIGHT, GROUPID, WHOLEWIDTH, WHOLEHEIGHT, UINTID) "
    "VALUES ('RT_WALL.w1', 'w1', 1, 4, 1920, 1080, 'RT_WALL.ROOT.ID', 7680, 1080, 81001);";

// The operator may operate cells 1..2 of row 0 of w1 (x 1920 to 5759).
const std::string kGrantWall =
    Req("<item type=\"RT_WALL\" user=\"RT_USER.operator\"><add><item type=\"RT_WALL\"><list>"
        "<item wallid=\"RT_WALL.w1\"><startrow>0</startrow><startcol>1</startcol><endrow>0</endrow>"
        "<endcol>2</endcol></item></list></item></add><del/></item>");

// One entry per wall with a window per rectangle.
std::string OpenBody(const std::vector<std::pair<std::wstring, std::vector<TVK_RECT>>> &walls)
{
    WALL_WND_CREATE_LIST list;
    for (const auto &[wall, rects] : walls) {
        auto &entry = list.emplace_back();
        entry.oid = wall;
        entry.windows = std::make_shared<std::list<WndCreateParmInner>>();
        for (const auto &rect : rects) {
            WndCreateParmInner &w = entry.windows->emplace_back();
            w.index = static_cast<std::uint32_t>(entry.windows->size() - 1);
            w.type = 2; // WT_DSP
            w.rect = rect;
            WND_SPATH_NODE n;
            n.src.oid = L"RT_SIGNAL.none";
            w.spathroad.push_back(n);
        }
    }
    pugi::xml_document doc;
    auto root = doc.append_child("request");
    root.append_attribute("version") = 1;
    xml_write_wall_wnd_create_list(root.append_child("record"), list);
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    return out.str();
}

std::string OpenBody(const std::wstring &wall, TVK_RECT rect) { return OpenBody({{wall, {rect}}}); }

// The part of an answer from the first `from` on, up to `to` (or the end).
std::string Between(const std::string &xml, const std::string &from, const std::string &to = {})
{
    const auto a = xml.find(from);
    if (a == std::string::npos)
        return {};
    const auto b = to.empty() ? std::string::npos : xml.find(to, a);
    return xml.substr(a, b == std::string::npos ? std::string::npos : b - a);
}

std::size_t Count(const std::string &text, const std::string &what)
{
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

class WindowHandlers : public ::testing::Test {
protected:
    void SetUp() override
    {
        run.seedSql = SeedUserSql("operator", "pw-operator", true) + "\n" +
                      "UPDATE RT_USER SET WALLOPTION = 1 WHERE OID = 'RT_USER.operator';\n" + kWallSql;
        ASSERT_TRUE(run.Start()) << run.service.Output();
        ASSERT_TRUE(admin.Connect(run.port));
        ASSERT_EQ(*admin.Login(kAdminName, kAdminPassword).status, Master(0));
    }
    MasterRun run;
    MasterClient admin;
};

} // namespace

TEST_F(WindowHandlers, AWallRightStoredForAUserLimitsHisOpensAfterHisNextLogin)
{
    Reply granted = admin.Request(0x1015, kGrantWall);
    ASSERT_TRUE(granted.status);
    ASSERT_EQ(*granted.status, Master(0)) << granted.xml;

    MasterClient op;
    ASSERT_TRUE(op.Connect(run.port));
    ASSERT_EQ(*op.Login("operator", "pw-operator").status, Master(0));

    // Outside his area: refused for the right before anything else.
    Reply outside = op.Request(0x3001, OpenBody(L"RT_WALL.w1", {0, 0, 1920, 1080}));
    ASSERT_TRUE(outside.status);
    EXPECT_EQ(*outside.status, Master(1)) << outside.xml;
    EXPECT_NE(outside.xml.find(Decimal(Master(0x3002))), std::string::npos) << outside.xml;

    // Inside it the right lets the window on; this wall has no device to
    // show it, so it fails later, for another reason.
    Reply inside = op.Request(0x3001, OpenBody(L"RT_WALL.w1", {1920, 0, 3840, 1080}));
    ASSERT_TRUE(inside.status);
    EXPECT_EQ(inside.xml.find(Decimal(Master(0x3002))), std::string::npos) << inside.xml;

    // The administrator has no area limits: the same rectangle is not
    // refused for the right.
    Reply adminOpen = admin.Request(0x3001, OpenBody(L"RT_WALL.w1", {0, 0, 1920, 1080}));
    ASSERT_TRUE(adminOpen.status);
    EXPECT_EQ(adminOpen.xml.find(Decimal(Master(0x3002))), std::string::npos) << adminOpen.xml;
}

// A whole-wall cube option (no device id) on a wall that is not an LED wall
// reaches no device: a user with wall option 1 who holds no area anywhere
// (so nothing limits him) is refused as the administrator is, with the
// wall's "no whole-wall device" (0x2008), never answered as done.
TEST_F(WindowHandlers, AWholeWallCubeOptionOfAnOperatorWithoutAreasIsRefused)
{
    MasterClient op;
    ASSERT_TRUE(op.Connect(run.port));
    ASSERT_EQ(*op.Login("operator", "pw-operator").status, Master(0));
    const std::string cubes = Req("<wallid>RT_WALL.w1</wallid><device oid=\"\" type=\"RT_CUBE\" ip=\"\"/><option>"
                                  "<item oid=\"CubePower\" value=\"ON\"/></option>");
    for (MasterClient *client : {&op, &admin}) {
        Reply r = client->Request(0x4011, cubes);
        ASSERT_TRUE(r.status);
        EXPECT_EQ(*r.status, Master(0x2008)) << r.xml;
    }
}

TEST_F(WindowHandlers, AnUnknownWallAnswersAloneAndFailsTheRequest)
{
    Reply r = admin.Request(0x3003, Req("<item oid=\"RT_WALL.w1\"><window/></item>"
                                        "<item oid=\"RT_WALL.nowhere\"><window><item>5</item></window></item>"));
    ASSERT_TRUE(r.status);
    EXPECT_EQ(*r.status, Master(1)) << r.xml;
    EXPECT_NE(r.xml.find(Decimal(Master(0x2011))), std::string::npos) << r.xml;
    const auto known = r.xml.find("RT_WALL.w1");
    const auto unknown = r.xml.find("RT_WALL.nowhere");
    ASSERT_NE(known, std::string::npos);
    ASSERT_NE(unknown, std::string::npos);
    // The known wall (nothing named to close) answers success.
    const std::string first = r.xml.substr(known, unknown - known);
    EXPECT_NE(first.find(Decimal(Master(0))), std::string::npos) << first;
    EXPECT_EQ(first.find(Decimal(Master(0x2011))), std::string::npos) << first;

    Reply open = admin.Request(0x3001, OpenBody(L"RT_WALL.nowhere", {0, 0, 100, 100}));
    ASSERT_TRUE(open.status);
    EXPECT_EQ(*open.status, Master(1)) << open.xml;
    EXPECT_NE(open.xml.find(Decimal(Master(0x2011))), std::string::npos) << open.xml;
}

// One open request holds at most 256 windows, over all its walls: more are
// refused as a whole with {0x1012, 0x10001}, before any wall is asked.
TEST_F(WindowHandlers, AnOpenOfMoreThan256WindowsIsRefused)
{
    std::vector<TVK_RECT> many(200, TVK_RECT{0, 0, 100, 100});
    Reply atBound = admin.Request(0x3001, OpenBody({{L"RT_WALL.w1", many}, {L"RT_WALL.nowhere", {56, many[0]}}}));
    ASSERT_TRUE(atBound.status);
    EXPECT_NE(*atBound.status, Master(0x1012)) << "256 windows are one request's share";
    Reply over = admin.Request(0x3001, OpenBody({{L"RT_WALL.w1", many}, {L"RT_WALL.nowhere", {57, many[0]}}}));
    ASSERT_TRUE(over.status);
    EXPECT_EQ(*over.status, Master(0x1012)) << over.xml;
    EXPECT_EQ(over.xml.find("RT_WALL.w1"), std::string::npos) << "no wall was asked";
}

TEST_F(WindowHandlers, MovesAndPollingAreRoutedPerWall)
{
    const std::string walls = "<item oid=\"RT_WALL.w1\"><window/></item>"
                              "<item oid=\"RT_WALL.nowhere\"><window/></item>";
    // Both reach the wall now (window_change_handlers_test has their
    // answers): only the unknown wall fails.
    for (std::uint32_t code : {0x3002u, 0x3082u}) {
        Reply r = admin.Request(code, Req(walls));
        ASSERT_TRUE(r.status) << std::hex << code;
        EXPECT_EQ(*r.status, Master(1)) << r.xml;
        const auto known = r.xml.find("RT_WALL.w1");
        const auto unknown = r.xml.find("RT_WALL.nowhere");
        ASSERT_NE(known, std::string::npos) << r.xml;
        ASSERT_NE(unknown, std::string::npos) << r.xml;
        EXPECT_EQ(r.xml.substr(known, unknown - known).find(Decimal(Master(0x1012))), std::string::npos) << r.xml;
        EXPECT_NE(r.xml.substr(unknown).find(Decimal(Master(0x2011))), std::string::npos) << r.xml;
    }
    // A wall of another master system (any case of the prefix) goes to the
    // joined-system database; without one nothing moved: its entry answers
    // "not supported" (not "no wall") and the request fails.
    Reply joined = admin.Request(0x3002, Req("<item oid=\"intertvk.RT_WALL.x\"><window/></item>"));
    ASSERT_TRUE(joined.status);
    EXPECT_EQ(*joined.status, Master(1)) << joined.xml;
    EXPECT_EQ(joined.xml.find(Decimal(Master(0x2011))), std::string::npos) << joined.xml;
    EXPECT_NE(joined.xml.find(Decimal(Master(0x1001))), std::string::npos) << joined.xml;
}

TEST_F(WindowHandlers, PreviewWallEntriesOfWindowRequests)
{
    // Two windows for the preview wall, one for a real wall: the preview
    // wall refuses each of its windows with 0x1016; the real wall's window
    // goes to that wall's engine (this wall has no devices, so it answers
    // for its own reasons, never the preview wall's or "no wall").
    Reply open = admin.Request(0x3001, OpenBody({{L"PREVIEW_ID", {{0, 0, 1920, 1080}, {0, 0, 960, 540}}},
                                                 {L"RT_WALL.w1", {{0, 0, 1920, 1080}}}}));
    ASSERT_TRUE(open.status);
    EXPECT_EQ(*open.status, Master(1)) << open.xml;
    const std::string preview = Between(open.xml, "PREVIEW_ID", "RT_WALL.w1");
    const std::string wall = Between(open.xml, "RT_WALL.w1");
    ASSERT_FALSE(preview.empty()) << open.xml;
    ASSERT_FALSE(wall.empty()) << open.xml;
    EXPECT_EQ(Count(preview, Decimal(Master(0x1016))), 2u) << open.xml;
    EXPECT_EQ(Count(wall, Decimal(Master(0x1016))), 0u) << open.xml;
    EXPECT_EQ(Count(wall, Decimal(Master(0x2011))), 0u) << open.xml;
    EXPECT_EQ(Count(wall, "handle"), 1u) << open.xml;

    // Replace on the preview wall: a record is an opening (refused), no
    // records fail by themselves.
    const std::string replaceOne = Req("<item oid=\"PREVIEW_ID\"><window><item handle=\"7\"/></window></item>");
    Reply replaced = admin.Request(0x3010, replaceOne);
    ASSERT_TRUE(replaced.status);
    EXPECT_EQ(*replaced.status, Master(1)) << replaced.xml;
    EXPECT_NE(replaced.xml.find(Decimal(Master(0x1016))), std::string::npos) << replaced.xml;
    Reply replacedNone = admin.Request(0x3010, Req("<item oid=\"PREVIEW_ID\"><window/></item>"));
    ASSERT_TRUE(replacedNone.status);
    EXPECT_EQ(*replacedNone.status, Master(1)) << replacedNone.xml;
    EXPECT_EQ(replacedNone.xml.find(Decimal(Master(0x1016))), std::string::npos) << replacedNone.xml;

    // Closing window 5 on the preview wall: unknown there. Closing it on
    // every wall and the preview wall: no wall held it, which is no failure.
    Reply closed = admin.Request(0x3003, Req("<item oid=\"PREVIEW_ID\"><window><item>5</item></window></item>"));
    ASSERT_TRUE(closed.status);
    EXPECT_EQ(*closed.status, Master(1)) << closed.xml;
    EXPECT_NE(closed.xml.find(Decimal(Master(0x3001))), std::string::npos) << closed.xml;
    for (const char *all : {"{00000000-0000-0000-0000-000000000002}", "{00000000-0000-0000-0000-000000000003}"}) {
        Reply everywhere =
            admin.Request(0x3003, Req(std::string("<item oid=\"") + all + "\"><window><item>5</item></window></item>"));
        ASSERT_TRUE(everywhere.status) << all;
        EXPECT_EQ(*everywhere.status, Master(0)) << all << ": " << everywhere.xml;
        EXPECT_EQ(everywhere.xml.find(Decimal(Master(0x3001))), std::string::npos) << everywhere.xml;
    }
}

namespace {

// Two operators of w1 with wall option 1: "operator" on cells 1..2 (part of
// the wall) who sees the signal RT_SIGNAL.a only, "whole" on cells 0..3.
class LimitedOperators : public ::testing::Test {
protected:
    void SetUp() override
    {
        run.seedSql = SeedUserSql("operator", "pw-operator", true) + "\n" +
                      "UPDATE RT_USER SET WALLOPTION = 1, SIGNALOPTION = 1 WHERE OID = 'RT_USER.operator';\n"
                      "INSERT INTO USER_OPERABLE_RES (USERID, RESOURCEID, RESOURCETYPE) VALUES "
                      "('RT_USER.operator', 'RT_SIGNAL.a', 'RT_SIGNAL');\n" +
                      SeedUserSql("whole", "pw-whole", true) + "\n" +
                      "UPDATE RT_USER SET WALLOPTION = 1 WHERE OID = 'RT_USER.whole';\n" + kWallSql;
        ASSERT_TRUE(run.Start()) << run.service.Output();
        ASSERT_TRUE(admin.Connect(run.port));
        ASSERT_EQ(*admin.Login(kAdminName, kAdminPassword).status, Master(0));
        Reply signals = admin.Request(0x2006, Req("<item type=\"RT_SIGNAL\" detail=\"true\" groupid=\"\"><list>"
                                                  "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.a\" name=\"a\"/>"
                                                  "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.b\" name=\"b\"/>"
                                                  "</list></item>"));
        ASSERT_TRUE(signals.status);
        ASSERT_EQ(*signals.status, Master(0)) << signals.xml;
        Reply part = admin.Request(0x1015, kGrantWall);
        ASSERT_TRUE(part.status);
        ASSERT_EQ(*part.status, Master(0)) << part.xml;
        Reply all = admin.Request(
            0x1015, Req("<item type=\"RT_WALL\" user=\"RT_USER.whole\"><add><item type=\"RT_WALL\"><list>"
                        "<item wallid=\"RT_WALL.w1\"><startrow>0</startrow><startcol>0</startcol><endrow>0</endrow>"
                        "<endcol>3</endcol></item></list></item></add><del/></item>"));
        ASSERT_TRUE(all.status);
        ASSERT_EQ(*all.status, Master(0)) << all.xml;
        for (auto &[client, name, password] : {std::tuple<MasterClient &, const char *, const char *>{
                                                   op, "operator", "pw-operator"},
                                               {whole, "whole", "pw-whole"}}) {
            ASSERT_TRUE(client.Connect(run.port));
            ASSERT_EQ(*client.Login(name, password).status, Master(0)) << name;
        }
    }
    MasterRun run;
    MasterClient admin, op, whole;
};

} // namespace

// A polling entry naming a signal outside the caller's view is refused for
// the right (0x3002), whatever window it names; one naming a signal he sees
// is not.
TEST_F(LimitedOperators, PollingASignalOutsideTheCallersViewIsRefused)
{
    auto poll = [](const std::string &signal) {
        return Req("<item oid=\"RT_WALL.w1\"><window><item handle=\"5\"><pollingWndInfo><item><polling_preID>" +
                   signal + "</polling_preID></item></pollingWndInfo></item></window></item>");
    };
    Reply hidden = op.Request(0x3082, poll("RT_SIGNAL.b"));
    ASSERT_TRUE(hidden.status);
    EXPECT_NE(*hidden.status, Master(0)) << hidden.xml;
    EXPECT_NE(hidden.xml.find(Decimal(Master(0x3002))), std::string::npos) << hidden.xml;
    Reply seen = op.Request(0x3082, poll("RT_SIGNAL.a"));
    ASSERT_TRUE(seen.status);
    EXPECT_EQ(seen.xml.find(Decimal(Master(0x3002))), std::string::npos) << seen.xml;
    Reply admins = admin.Request(0x3082, poll("RT_SIGNAL.b"));
    ASSERT_TRUE(admins.status);
    EXPECT_EQ(admins.xml.find(Decimal(Master(0x3002))), std::string::npos) << admins.xml;
}

// Device options of w1 by operators limited to areas: a device covering more
// than the caller's area is refused (0x1012) before the wall is asked, and
// so is the whole-wall cube option even for an area covering the wall; the
// administrator's same requests reach the wall (which answers for itself).
TEST_F(LimitedOperators, DeviceOptionsBeyondTheCallersAreasAreRefused)
{
    const std::string power = "<item oid=\"CubePower\" value=\"OFF\"/>";
    const std::string cubes = Req("<wallid>RT_WALL.w1</wallid><device oid=\"\" type=\"RT_CUBE\" ip=\"\"/><option>" +
                                  power + "</option>");
    const std::string processor = Req("<wallid>RT_WALL.w1</wallid><device oid=\"RT_PROCESSOR.none\" "
                                      "type=\"RT_PROCESSOR\" ip=\"\"/><option>" + power + "</option>");
    const struct {
        const char *what;
        MasterClient *client;
        const std::string *body;
        std::uint64_t status;
    } cases[] = {
        {"part of the wall, a device covering all of it", &op, &processor, Master(0x1012)},
        {"part of the wall, the whole wall's cubes", &op, &cubes, Master(0x1012)},
        {"an area of the whole wall, its cubes", &whole, &cubes, Master(0x1012)},
        {"the administrator, the device", &admin, &processor, Master(0x2013)},
        {"the administrator, the cubes", &admin, &cubes, Master(0x2008)},
    };
    for (const auto &c : cases) {
        Reply r = c.client->Request(0x4011, *c.body);
        ASSERT_TRUE(r.status) << c.what;
        EXPECT_EQ(*r.status, c.status) << c.what << ": " << r.xml;
    }
}
