// End-to-end tests of the supported-model, xml_ui and parameter-file
// handlers against the real QSV_Service and its resource database, with
// model descriptions and parameter-file rows seeded into the database.
#include "master_client.h"
#include "request_docs.h"

#include <plexa_sqlite/CppSQLite3.h>

#include <gtest/gtest.h>

using namespace qsvtest;

namespace {

using handlertest::Req;

// Packs 0x40001 into the high 32 bits and the status into the low 32, so ResDB(0) is
// 0x0004000100000000 and not zero. A comparison therefore checks which source answered as well as
// the status: a success given as Master(0) does not pass for ResDB(0).
constexpr std::uint64_t ResDB(std::uint32_t status) { return (0x40001ull << 32) | status; }

// The attributes are pasted into the file tag as they stand, so an empty string gives a file
// element that names no file. The default wall is one that the fixture never seeds.
std::string FileReq(const std::string &attrs, const std::string &wall = "RT_WALL.nowhere")
{
    return "<request version=\"1\"><file " + attrs + "><wallid>" + wall +
           "</wallid><type type=\"RT_WALL\"/><params/></file></request>";
}

// The arguments go between single quotes unescaped, so they must not hold a single quote
// themselves; the XML seeded here uses double quotes only. The statement ends with a semicolon so
// that several can be joined into one seed script.
std::string XmlUi(const std::string &type, const std::string &model, const std::string &xml)
{
    return "INSERT OR REPLACE INTO XML_UI (TYPE, MODEL, XML) VALUES ('" + type + "', '" + model + "', '" + xml + "');";
}
// Device, channel and model are fixed, so two rows of the same file differ in their signal output
// alone. That is what lets a delete be narrowed to one output.
std::string ParamRow(const std::string &file, const std::string &output)
{
    return "INSERT INTO PARAM_TABLE (PARAM_FILE, RESOURCE_ID, TVK_DEVICE_TYPE, CHANNEL, SIGNAL_OUTPUT, PARAM_XML, "
           "MODEL) VALUES ('" +
           file + "', 'RT_PROCESSOR.p1', 'RT_PROCESSOR', 1, '" + output + "', '<p/>', 'm');";
}

// A request's items and the answer expected: its status and its record text
// (exact, or a part of it when `part`).
struct ItemCase {
    const char *what;
    std::string items;
    // The full 64 bits, source half included, so a case also states whether Master or ResDB is to
    // answer.
    std::uint64_t status;
    std::string record;
    bool part;
};

// GoogleTest builds a new fixture for each test, so each one starts its own service with freshly
// seeded rows, and deletions in one test are not seen by another.
class ModelAndParamHandlers : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each seed row serves a case: "b" before "A" shows that the answer is sorted, "common"
        // must be left out of model lists, "zcam" exists under two types, and "broken" has
        // mismatched tags. fileA has two outputs and a signal bound to it, so that partial and
        // full deletion can be told apart.
        run.seedSql = XmlUi("RT_DISTRIBUTOR", "b", "<x/>") + XmlUi("RT_DISTRIBUTOR", "A", "<x/>") +
                      XmlUi("RT_DISTRIBUTOR", "common", "<x/>") + XmlUi("RT_DISTRIBUTOR", "HDMI", "<x/>") +
                      XmlUi("RT_DVS", "zcam", "<xml_ui><dvs/></xml_ui>") + XmlUi("RT_DVS", "dvscam", "<d/>") +
                      XmlUi("RT_SIGNAL", "zcam", "<xml_ui version=\"1\"><param a=\"1\"/></xml_ui>") +
                      XmlUi("RT_CREATOR", "broken", "<a><b></a>") + ParamRow("fileA", "HDMI") +
                      ParamRow("fileA", "VGA") + ParamRow("fileB", "HDMI") + ParamRow("__default__", "HDMI") +
                      "INSERT INTO SIGNAL_PARAM_FILE (SIGNAL_ID, PARAM_FILE) VALUES ('RT_SIGNAL.s1', 'fileA');";
        run.extraResDB = {FURTHER_RESDB};
        // A failed ASSERT in SetUp makes GoogleTest skip the test body, so the tests can rely on a
        // running service and a logged-in client.
        ASSERT_TRUE(run.Start()) << run.service.Output();
        ASSERT_TRUE(client.Connect(run.port));
        Reply in = client.Login(kAdminName, kAdminPassword);
        ASSERT_TRUE(in.status) << in.xml;
        ASSERT_EQ(*in.status, Master(0)) << in.xml;
    }
    // The names the list request answers, in order.
    std::vector<std::string> ListedFiles()
    {
        // The checks here are EXPECT because ASSERT returns without a value and cannot be used in
        // a function that returns one.
        Reply r = client.Request(0x4008);
        EXPECT_TRUE(r.status) << r.xml;
        EXPECT_EQ(r.status.value_or(0), ResDB(0)) << r.xml;
        std::vector<std::string> out;
        std::string rest = ElementText(r.xml, "record").value_or("");
        while (auto item = ElementText(rest, "item")) {
            out.push_back(*item);
            // Drops everything up to and including the first closing tag, whose length is 7. From
            // "<item>fileA</item><item>fileB</item>" the second item is left, and the loop ends
            // once no item remains.
            rest = rest.substr(rest.find("</item>") + 7);
        }
        return out;
    }
    // Opens a connection of its own to the service's database file, so the count comes from what
    // is stored and not from what the service answers. The query must yield a single number.
    int Rows(const std::string &sql)
    {
        CppSQLite3DB db;
        db.open((run.dir.path() / "VResource" / "VResource.db").string().c_str());
        return db.execScalar(sql.c_str());
    }
    // One request with the case's items: the answer's status and record
    // text (exact, or containing it when `part`). Returns the record text.
    std::string CheckCase(std::uint32_t code, const ItemCase &k)
    {
        Reply r = client.Request(code, Req(k.items));
        EXPECT_TRUE(r.status) << k.what << ": " << r.xml;
        // The missing status has already been recorded as a failure; returning here keeps the next
        // line from dereferencing an empty optional, and the caller's remaining cases still run.
        if (!r.status)
            return {};
        EXPECT_EQ(*r.status, k.status) << k.what << ": " << r.xml;
        // An answer without a record counts as an empty one, which is what the refused cases
        // expect.
        const std::string record = ElementText(r.xml, "record").value_or("");
        if (k.part)
            EXPECT_NE(record.find(k.record), std::string::npos) << k.what << ": " << record;
        else
            EXPECT_EQ(record, k.record) << k.what;
        return record;
    }
    // Declared before the client, so it is destroyed after it: the connection goes first, then the
    // service.
    MasterRun run;
    MasterClient client;
};

} // namespace

TEST_F(ModelAndParamHandlers, SupportedModelsAnswerEachTypeBlockAsWritten)
{
    // Blocks do not simply follow the order of the request: the third answered type of one case is
    // asked for first. Code-unit order puts capitals before small letters, hence A, HDMI, b.
    const ItemCase cases[] = {
        {"no type this answer serves", "<item type=\"RT_WALL\"/><item type=\"RT_USER\"/><item type=\"RT_MODE\"/>",
         Master(0x1012), "", false},
        {"unknown type names", "<item type=\"NO_SUCH_TYPE\"/>", Master(0x1012), "", false},
        {"a body that does not parse", "<item type=\"RT_SIGNAL\"", Master(0x1012), "", false},
        {"models in code-unit order, common left out", "<item type=\"RT_DISTRIBUTOR\"/>", ResDB(0),
         "<item type=\"RT_DISTRIBUTOR\"><list><item><model>A</model><type>RT_DISTRIBUTOR</type></item>"
         "<item><model>HDMI</model><type>RT_DISTRIBUTOR</type></item>"
         "<item><model>b</model><type>RT_DISTRIBUTOR</type></item></list></item>",
         false},
        {"sources of their own come first: processors and LED cells answer none yet",
         "<item type=\"RT_DISTRIBUTOR\"/><item type=\"RT_LEDCELL\"/><item type=\"RT_3RDRESOURCESERVER\"/>"
         "<item type=\"RT_PROCESSOR\"/>",
         ResDB(0),
         "<item type=\"RT_PROCESSOR\"><list></list></item><item type=\"RT_3RDRESOURCESERVER\"><list>"
         "<item><model>INTERTVK.</model></item></list></item>"
         "<item type=\"RT_LEDCELL\"><list></list></item><item type=\"RT_DISTRIBUTOR\"><list><item><model>A</model>",
         true},
        {"only own sources: the master's status", "<item type=\"RT_LEDCELL\"/>", Master(0),
         "<item type=\"RT_LEDCELL\"><list></list></item>", false},
        // A name appears once in the whole answer: under the first type
        // that holds it; the network-video models go into the signal block.
        {"signal block holds the network-video models",
         "<item type=\"RT_DVS\"/><item type=\"RT_SIGNAL\"/><item type=\"RT_DISTRIBUTOR\"/>", ResDB(0),
         "<item><model>dvscam</model><type>RT_DVS</type></item></list></item><item type=\"RT_DVS\"><list></list></item>"
         "<item type=\"RT_DISTRIBUTOR\"><list><item><model>A</model><type>RT_DISTRIBUTOR</type></item>"
         "<item><model>b</model><type>RT_DISTRIBUTOR</type></item></list></item>",
         true},
        {"matrix models with an output", "<item type=\"RT_MATRIX\"/>", ResDB(0),
         "<item><model>AiWeiSheng</model><output>ARGB</output><type>RT_MATRIX</type></item>", true},
    };
    for (const auto &k : cases) {
        // The whole record comes back even for cases that compare a part of it, so the search for
        // "common" covers the complete answer.
        const std::string record = CheckCase(0x2001, k);
        EXPECT_EQ(record.find("<model>common</model>"), std::string::npos) << k.what;
    }
    // The signal block lists HDMI, so the distributor block does not.
    Reply both = client.Request(0x2001, Req("<item type=\"RT_SIGNAL\"/><item type=\"RT_DISTRIBUTOR\"/>"));
    const std::string record = ElementText(both.xml, "record").value_or("");
    // Asked for alone, the distributor block does list HDMI, as the table above shows; here the
    // signal block has already taken the name.
    EXPECT_EQ(CountOf(record, "<model>HDMI</model>"), 1u) << record;
    EXPECT_NE(record.find("<model>HDMI</model><type>RT_SIGNAL</type>"), std::string::npos) << record;
}

TEST_F(ModelAndParamHandlers, XmlUiAnswersStoredTextsPerType)
{
    // The signal case shows the stored texts nested as elements, with the RT_DVS text both inside
    // the signal's list and in a block of its own. The model "nothing" has no row, yet its block
    // still carries the "common" text.
    const ItemCase cases[] = {
        {"no entry with a type", "<item model=\"zcam\"/>", Master(0x1012), "", false},
        {"a body that does not parse", "<item type=\"RT_SIGNAL\" model=", Master(0x1012), "", false},
        {"a signal also asks for the network-video model", "<item type=\"RT_SIGNAL\" model=\"zcam\"/>", Master(0),
         "<item type=\"RT_SIGNAL\"><list><item model=\"zcam\"><xml><xml_ui version=\"1\"><param a=\"1\"/></xml_ui>"
         "</xml></item><item model=\"zcam\"><xml><xml_ui><dvs/></xml_ui></xml></item></list></item>"
         "<item type=\"RT_DVS\"><list><item model=\"zcam\"><xml><xml_ui><dvs/></xml_ui></xml></item></list></item>",
         false},
        {"a model with no text keeps its type block", "<item type=\"RT_DISTRIBUTOR\" model=\"nothing\"/>", Master(0),
         "<item type=\"RT_DISTRIBUTOR\"><list><item model=\"common\"><xml><x/></xml></item></list></item>", false},
        {"users are answered without a model", "<item type=\"RT_USER\" model=\"x\"/>", Master(0),
         "<item type=\"RT_USER\"><list><item><xml><xml_ui", true},
        {"a stored text that is not XML goes as text", "<item type=\"RT_CREATOR\" model=\"broken\"/>", Master(0),
         "<item model=\"broken\"><xml>&lt;a&gt;&lt;b&gt;&lt;/a&gt;</xml></item>", true},
    };
    for (const auto &k : cases)
        CheckCase(0x2002, k);
}

TEST_F(ModelAndParamHandlers, ParameterFilesAreListedAndDeleted)
{
    // fileA is stored in two rows but listed once, and "__default__" is not listed although it has
    // a row.
    EXPECT_EQ(ListedFiles(), (std::vector<std::string>{"fileA", "fileB"}));

    struct Case {
        const char *what;
        std::string body;
        std::uint64_t status;
        // The list as it must stand after the request, as must the row count below it.
        std::vector<std::string> listed;
        int rowsOfA;
    } cases[] = {
        {"no file named", FileReq(""), Master(0x1012), {"fileA", "fileB"}, 2},
        {"a body that does not parse", "<request><file name=\"fileA\"", Master(0x1012), {"fileA", "fileB"}, 2},
        {"a name nobody stored", FileReq("name=\"nothing\""), ResDB(0), {"fileA", "fileB"}, 2},
        {"one output only", FileReq("name=\"fileA\" output=\"VGA\""), ResDB(0), {"fileA", "fileB"}, 1},
        {"every output", FileReq("name=\"fileA\""), ResDB(0), {"fileB"}, 0},
    };
    // The cases share one database and their order matters. The first three leave both rows of
    // fileA, deleting the VGA output leaves one so the file is still listed, and deleting without
    // an output removes the last.
    for (const auto &k : cases) {
        Reply r = client.Request(0x4007, k.body);
        ASSERT_TRUE(r.status) << k.what << ": " << r.xml;
        EXPECT_EQ(*r.status, k.status) << k.what << ": " << r.xml;
        EXPECT_EQ(ListedFiles(), k.listed) << k.what;
        EXPECT_EQ(Rows("select count(*) from PARAM_TABLE where PARAM_FILE = 'fileA'"), k.rowsOfA) << k.what;
    }
    // The signal's binding to the file went with it; the default set stays.
    EXPECT_EQ(Rows("select count(*) from SIGNAL_PARAM_FILE where PARAM_FILE = 'fileA'"), 0);
    EXPECT_EQ(Rows("select count(*) from PARAM_TABLE where PARAM_FILE = '__default__'"), 1);

    // Saving and loading need a wall: no wall has the id.
    for (std::uint32_t code : {0x4005u, 0x4006u}) {
        Reply r = client.Request(code, FileReq("name=\"fileB\" output=\"HDMI\""));
        ASSERT_TRUE(r.status) << std::hex << code << ": " << r.xml;
        EXPECT_EQ(*r.status, Master(0x2011)) << std::hex << code << ": " << r.xml;
    }
    // A load answers the request's record back.
    Reply load = client.Request(0x4006, FileReq("name=\"fileB\" output=\"HDMI\""));
    EXPECT_NE(load.xml.find("<record name=\"fileB\" output=\"HDMI\">"), std::string::npos) << load.xml;
    EXPECT_EQ(ElementText(load.xml, "wallid"), std::optional<std::string>("RT_WALL.nowhere"));
    // The request carried neither a handle nor an autoset element, so both values are filled in by
    // the service; 4294967295 is 0xFFFFFFFF, the largest 32-bit value.
    EXPECT_EQ(ElementText(load.xml, "handle"), std::optional<std::string>("4294967295"));
    EXPECT_EQ(ElementText(load.xml, "autoset"), std::optional<std::string>("true"));
    // The refused saves and loads have neither removed fileB nor added a name.
    EXPECT_EQ(ListedFiles(), (std::vector<std::string>{"fileB"}));

    // Without a login nothing is deleted.
    MasterClient anonymous;
    // A second connection to the same service that skips Login; the fixture's client stays logged
    // in and is the one that reads the list afterwards.
    ASSERT_TRUE(anonymous.Connect(run.port));
    Reply refused = anonymous.Request(0x4007, FileReq("name=\"fileB\""));
    ASSERT_TRUE(refused.status);
    EXPECT_EQ(*refused.status, Master(0x1011));
    EXPECT_EQ(ListedFiles(), (std::vector<std::string>{"fileB"}));
}
