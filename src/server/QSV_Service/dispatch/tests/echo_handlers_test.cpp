// The echo, preview and PTZ handlers against the real QSV_Service: a table of
// requests per handler with the statuses they answer. The master runs with a
// test PTZ plug-in in PTZControl/ serving the camera model "PtzCamA".
#include "master_client.h"
#include "request_docs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

using namespace qsvtest;
namespace fs = std::filesystem;

namespace {

using handlertest::Decimal;
using handlertest::ReqDoc;

// Two IP cameras (one of a model the plug-in serves) and an HDMI source of
// the same model, and a 1 x 2 wall without devices.
const std::string kSeedSql =
    "INSERT INTO RT_SIGNAL (OID, NAME, OUTPUT, MODEL, GROUPID, UINTID) VALUES "
    "('RT_SIGNAL.cam1', 'cam1', 'IPVIDEO', 'PtzCamA', 'RT_SIGNAL.ROOT.ID', 91001), "
    "('RT_SIGNAL.cam2', 'cam2', 'IPVIDEO', 'NoPtzModel', 'RT_SIGNAL.ROOT.ID', 91002), "
    "('RT_SIGNAL.hdmi', 'hdmi', 'HDMI', 'PtzCamA', 'RT_SIGNAL.ROOT.ID', 91003);"
    "INSERT INTO RT_WALL (OID, NAME, [ROW], [COLUMN], WIDTH, HEIGHT, GROUPID, WHOLEWIDTH, WHOLEHEIGHT, UINTID) "
    "VALUES ('RT_WALL.w1', 'w1', 1, 2, 1920, 1080, 'RT_WALL.ROOT.ID', 3840, 1080, 81001);\n" +
    // An operator whose own signals are cam1 alone; he uses every wall.
    SeedUserSql("limited", "pw-limited", true) +
    "\nUPDATE RT_USER SET SIGNALOPTION = 1 WHERE OID = 'RT_USER.limited';\n"
    "INSERT INTO USER_OPERABLE_RES (USERID, RESOURCEID, RESOURCETYPE) VALUES "
    "('RT_USER.limited', 'RT_SIGNAL.cam1', 'RT_SIGNAL');\n";

std::string Ptz(const std::string &handle, const std::string &id, const std::string &output,
                const std::string &action = "PTZ_UP")
{
    std::string r = "<record><action>" + action + "</action>";
    if (!handle.empty())
        r += "<handle>" + handle + "</handle>";
    r += "<speed>5</speed><index>0</index><stop>false</stop>";
    if (!id.empty())
        r += "<id>" + id + "</id>";
    if (!output.empty())
        r += "<output>" + output + "</output>";
    return ReqDoc(r + "</record>");
}

std::string Echo(const std::vector<std::string> &oids)
{
    std::string items;
    for (const auto &o : oids)
        items += "<item type=\"RT_SIGNAL\" oid=\"" + o + "\" high-resolution=\"false\"/>";
    return ReqDoc("<record>" + items + "</record>");
}

std::size_t Count(const std::string &text, const std::string &what)
{
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

class EchoHandlers : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::error_code ec;
        fs::create_directories(run.dir.path() / "PTZControl", ec);
        ASSERT_TRUE(fs::copy_file(PTZ_PLUGIN, run.dir.path() / "PTZControl" / fs::path(PTZ_PLUGIN).filename(),
                                  fs::copy_options::overwrite_existing, ec))
            << ec.message();
        run.seedSql = kSeedSql;
        ASSERT_TRUE(run.Start()) << run.service.Output();
        ASSERT_TRUE(admin.Connect(run.port));
        ASSERT_EQ(*admin.Login(kAdminName, kAdminPassword).status, Master(0));
    }
    struct Case {
        const char *what;
        std::uint32_t code;
        std::string body;
        std::uint64_t status;
    };
    void Check(const std::vector<Case> &cases)
    {
        for (const auto &c : cases) {
            Reply r = admin.Request(c.code, c.body);
            ASSERT_TRUE(r.status) << c.what;
            EXPECT_EQ(*r.status, c.status) << c.what << ": " << r.xml;
        }
    }
    MasterRun run;
    MasterClient admin;
};

} // namespace

TEST_F(EchoHandlers, PtzControl)
{
    Check({
        // A camera addressed by id: the fallback controller refuses, and an
        // IP camera then goes to the plug-in of its model.
        {"IP camera of a served model", 0x3016, Ptz("", "RT_SIGNAL.cam1", "IPVIDEO"), Master(0)},
        {"explicit -1 handle", 0x3016, Ptz("4294967295", "RT_SIGNAL.cam1", "IPVIDEO", "PTZ_ZOOM_ADD"), Master(0)},
        {"IP camera of a model no plug-in serves", 0x3016, Ptz("", "RT_SIGNAL.cam2", "IPVIDEO"), Master(0x1016)},
        {"unknown IP camera", 0x3016, Ptz("", "RT_SIGNAL.nowhere", "IPVIDEO"), Master(0x1016)},
        // Another output kind keeps the controller's answer: the fallback
        // controller of a device no plug-in serves answers 0x3008.
        {"HDMI source of a served model", 0x3016, Ptz("", "RT_SIGNAL.hdmi", "HDMI"), Master(0x3008)},
        {"no output named", 0x3016, Ptz("", "RT_SIGNAL.cam1", ""), Master(0x3008)},
        // A window addressed: no wall holds it, nothing is commanded, and
        // the answer says so.
        {"window no wall holds", 0x3016, Ptz("17", "RT_SIGNAL.cam1", "IPVIDEO"), Master(0x3001)},
        {"neither window nor camera", 0x3016, Ptz("", "", "IPVIDEO"), Master(0x3001)},
        {"empty body", 0x3016, "", Master(0x3001)},
        {"not XML", 0x3016, "<request", Master(0x3001)},
    });
}

// Steering a camera named by id takes the right to control it (the
// caller's own right on the signal): another camera is refused (0x1012)
// before any controller or plug-in is asked; the administrator steers every
// camera.
TEST_F(EchoHandlers, SteeringACameraTakesTheRightToControlIt)
{
    MasterClient limited;
    ASSERT_TRUE(limited.Connect(run.port));
    ASSERT_EQ(*limited.Login("limited", "pw-limited").status, Master(0));
    const struct {
        const char *what;
        MasterClient *who;
        std::string body;
        std::uint64_t status;
    } cases[] = {
        {"his own camera", &limited, Ptz("", "RT_SIGNAL.cam1", "IPVIDEO"), Master(0)},
        {"another camera", &limited, Ptz("", "RT_SIGNAL.cam2", "IPVIDEO"), Master(0x1012)},
        {"the administrator, that camera", &admin, Ptz("", "RT_SIGNAL.cam2", "IPVIDEO"), Master(0x1016)},
        {"a signal the master does not hold", &limited, Ptz("", "RT_SIGNAL.nowhere", "IPVIDEO"), Master(0x1016)},
    };
    for (const auto &c : cases) {
        Reply r = c.who->Request(0x3016, c.body);
        ASSERT_TRUE(r.status) << c.what;
        EXPECT_EQ(*r.status, c.status) << c.what << ": " << r.xml;
    }
}

TEST_F(EchoHandlers, StartEcho)
{
    // Three items: the local signals fail (no preview platform), the linked
    // system's item (any case of its prefix) goes to its database, which
    // exports no echo start and so reports nothing wrong.
    Reply r = admin.Request(0x1013, Echo({"RT_SIGNAL.cam1", "intertvk.RT_SIGNAL.x", "RT_SIGNAL.cam2"}));
    ASSERT_TRUE(r.status);
    EXPECT_EQ(*r.status, Master(1)) << r.xml;
    EXPECT_EQ(Count(r.xml, "<item"), 3u) << r.xml;

    Check({
        {"one linked-system item", 0x1013, Echo({"INTERTVK.RT_SIGNAL.x"}), Master(0)},
        {"one local item", 0x1013, Echo({"RT_SIGNAL.cam1"}), Master(1)},
        {"prefix alone is not enough", 0x1013, Echo({"INTERTV"}), Master(1)},
        {"no items", 0x1013, Echo({}), Master(0)},
        {"empty body", 0x1013, "", Master(0)},
    });
}

TEST_F(EchoHandlers, Previews)
{
    const std::string three = ReqDoc("<record><item oid=\"RT_SIGNAL.cam1\" groupid=\"g\" high-resolution=\"false\" "
                                     "monopolize=\"true\"/><item oid=\"RT_SIGNAL.cam1\" groupid=\"g\"/>"
                                     "<item oid=\"RT_SIGNAL.cam2\" groupid=\"g\"/></record>");
    Check({
        {"open: no preview platform", 0x3014, three, Master(0x1016)},
        {"open: no items", 0x3014, ReqDoc("<record/>"), Master(0x1016)},
        {"open: empty body", 0x3014, "", Master(0x1016)},
        {"close window 5", 0x3015,
         ReqDoc("<record><window><item>5</item></window><WallDesktopmode>2</WallDesktopmode></record>"), Master(0)},
        {"close by group", 0x3015, ReqDoc("<record><group><item>g</item></group></record>"), Master(0)},
        {"close: empty body", 0x3015, "", Master(0)},
    });
    Reply r = admin.Request(0x3014, three);
    ASSERT_TRUE(r.status);
    EXPECT_EQ(r.xml.find("rtsp-url"), std::string::npos) << r.xml;
}
