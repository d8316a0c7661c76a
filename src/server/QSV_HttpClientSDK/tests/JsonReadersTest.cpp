// The JSON readers over hand-written answers, one table: what each answer
// files under which parent, and the log lines of what it lacks.
#include "SdkTestSupport.h"

#include <QCL_CommonHelper/CodePage.h>

#include <json/json.h>

#include <gtest/gtest.h>

using namespace sdktest;
namespace json = httpsdk::json;

namespace {

// "parent: g:<id>/<name> s:<id>/<name>/<online>" per entry, "; " between.
std::string Summary(const httpsdk::GroupContentMap &map)
{
    std::string out;
    for (const auto &[parent, content] : map) {
        out += (out.empty() ? "" : "; ") + shared::UTF16ToUTF8(parent) + ":";
        for (const auto &g : content.first)
            out += " g:" + shared::UTF16ToUTF8(g->oid) + "/" + shared::UTF16ToUTF8(g->name);
        for (const auto &r : content.second) {
            auto s = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(r);
            out += " s:" + shared::UTF16ToUTF8(s->oid) + "/" + shared::UTF16ToUTF8(s->name) + "/" +
                   (s->online ? "on" : "off") + "/" + shared::UTF16ToUTF8(s->extra[L"status"]);
        }
    }
    return out;
}

TEST(PlatformJson, GroupsAndSignals)
{
    struct Case {
        const char *body;
        const char *summary;
        std::vector<const char *> logs;
    } const cases[] = {
        {R"({"departList":[{"departId":"A","showName":"a","pId":""},{"departId":"B","showName":"b","pId":"A"}],
             "signalList":[{"signalId":"S","showName":"s","departId":"B","status":"ONLINE"}]})",
         "RT_GROUP.VORLA.A: g:RT_GROUP.VORLA.B/b; RT_GROUP.VORLA.B: s:S/s/on/1; RT_GROUP.VORLA.ROOT: g:RT_GROUP.VORLA.A/a",
         {"has an empty parent; filed under the root group"}},
        {R"({"departList":[{"showName":"a","pId":""}],"signalList":[]})", "", {"a department has no departId (its id); it is skipped"}},
        {R"({"departList":[{"departId":"A","pId":""}],"signalList":[]})", "", {"a department has no showName (its name); it is skipped"}},
        {R"({"departList":[{"departId":"A","showName":"a"}],"signalList":[]})", "", {"a department has no pId (its parent's id); it is skipped"}},
        {R"({"departList":[{"departId":5,"showName":"a","pId":""}],"signalList":[]})", "",
         {"a department has no departId (its id); it is skipped"}},
        {R"({"signalList":[{"showName":"s","departId":"B","status":"ONLINE"}]})", "",
         {"a signal has no signalId (its id); it is skipped", "the answer holds no departList"}},
        {R"({"signalList":[{"signalId":"S","departId":"B","status":"ONLINE"}]})", "",
         {"a signal has no showName (its name); it is skipped"}},
        {R"({"signalList":[{"signalId":"S","showName":"s","status":"ONLINE"}]})", "",
         {"a signal has no departId (its department); it is skipped"}},
        {R"({"signalList":[{"signalId":"S","showName":"s","departId":"B"}]})", "", {"a signal has no status (online or not); it is skipped"}},
        {R"({"signalList":[{"signalId":"S","showName":"","departId":"B","status":"x"}]})", "RT_GROUP.VORLA.B: s:S//off/0",
         {"a signal has an empty name; it is kept without one, id: S"}},
        // Lower case is online; a department the answer does not list still
        // files its signals under its own group id.
        {R"({"signalList":[{"signalId":"S","showName":"s","departId":"X9","status":"online"}]})",
         "RT_GROUP.VORLA.X9: s:S/s/on/1", {}},
        {R"({"other":1})", "", {"the answer holds no departList", "the answer holds no sourceList"}},
        {R"([1,2])", "", {"the answer holds no departList", "the answer holds no sourceList"}},
        // A department that is its own ancestor is filed under the root.
        {R"({"departList":[{"departId":"A","showName":"a","pId":"A"},{"departId":"B","showName":"b","pId":"C"},
                           {"departId":"C","showName":"c","pId":"B"},{"departId":"D","showName":"d","pId":"C"}]})",
         "RT_GROUP.VORLA.C: g:RT_GROUP.VORLA.D/d; RT_GROUP.VORLA.ROOT: g:RT_GROUP.VORLA.A/a g:RT_GROUP.VORLA.B/b "
         "g:RT_GROUP.VORLA.C/c",
         {"is its own ancestor"}},
        // One department listed twice, the second time as its own parent:
        // each entry is judged by its own parent.
        {R"({"departList":[{"departId":"B","showName":"b1","pId":""},{"departId":"B","showName":"b2","pId":"B"}]})",
         "RT_GROUP.VORLA.ROOT: g:RT_GROUP.VORLA.B/b1 g:RT_GROUP.VORLA.B/b2", {"is its own ancestor"}},
    };
    for (const auto &c : cases) {
        LogCapture log;
        Json::Value root;
        ASSERT_TRUE(json::Parse(c.body, c.body + std::strlen(c.body), root)) << c.body;
        httpsdk::GroupContentMap map;
        json::ParseResList(L"RT_GROUP.VORLA.ROOT", root, map, false);
        EXPECT_EQ(Summary(map), c.summary) << c.body;
        for (const char *line : c.logs)
            EXPECT_GE(log.Count(line), 1u) << c.body << " lacks the log line " << line;
    }
}

TEST(PlatformJson, SignalFieldsAndGbkNames)
{
    const std::string utf8 = R"({"departList":[{"departId":"D","showName":"指挥中心","pId":""}],)"
                             R"("signalList":[{"signalId":"S1","showName":"大门","departId":"D","status":"OFFLINE"}]})";
    const std::string gbk = shared::UTF16ToEncoding(shared::UTF8ToUTF16(utf8), "GBK");
    ASSERT_NE(gbk, utf8);
    Json::Value root;
    ASSERT_TRUE(json::Parse(gbk.data(), gbk.data() + gbk.size(), root));
    httpsdk::GroupContentMap map;
    json::ParseResList(L"RT_GROUP.VORLA.ROOT", root, map, true);
    ASSERT_EQ(map[L"RT_GROUP.VORLA.ROOT"].first.size(), 1u);
    auto group = std::dynamic_pointer_cast<GROUP_RESOURCE>(map[L"RT_GROUP.VORLA.ROOT"].first.front());
    EXPECT_EQ(group->name, L"指挥中心");
    EXPECT_EQ(group->leaf, 3);
    EXPECT_EQ(group->order, -1);
    auto signal = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(map[L"RT_GROUP.VORLA.D"].second.front());
    ASSERT_TRUE(signal);
    EXPECT_EQ(signal->name, L"大门");
    EXPECT_EQ(signal->model, L"digibird");
    EXPECT_EQ(signal->output, 3);
    EXPECT_FALSE(signal->online);
    EXPECT_EQ(signal->extra[L"resID"], L"S1");
    EXPECT_EQ(signal->extra[L"SigName"], L"大门");
    EXPECT_EQ(signal->extra[L"status"], L"0");
}

TEST(PlatformJson, Outputs)
{
    LogCapture log;
    const char *body = R"({"outputList":[{"outputId":"12","showName":"Screen A","departId":"room1"},)"
                       R"({"outputId":"x7","showName":"B","departId":"r"},{"outputId":"4"},5]})";
    Json::Value root;
    ASSERT_TRUE(json::Parse(body, body + std::strlen(body), root));
    std::vector<SPATH_OUTPUT_STATIC> channels(3); // emptied first
    json::ParseResList(root, {3, 7}, channels, false);
    ASSERT_EQ(channels.size(), 4u);
    EXPECT_EQ(channels[0].logicno, 12u);
    EXPECT_EQ(channels[0].desc, L"room1-Screen A");
    EXPECT_EQ(channels[0].support, (std::set<std::int32_t>{3, 7}));
    EXPECT_EQ(channels[1].logicno, 0u) << "not a number";
    EXPECT_EQ(channels[2].logicno, 4u);
    EXPECT_TRUE(channels[2].desc.empty()) << "a name only with all three members";
    EXPECT_EQ(channels[3].logicno, 0u);
    EXPECT_GE(log.Count("an output has no showName (its description)"), 2u);
    EXPECT_GE(log.Count("an output has no departId (its room)"), 2u);
    EXPECT_GE(log.Count("an output has no outputId (its logical channel); it is kept as channel 0"), 1u);

    Json::Value none;
    const char *empty = "{}";
    ASSERT_TRUE(json::Parse(empty, empty + 2, none));
    json::ParseResList(none, {}, channels, false);
    EXPECT_TRUE(channels.empty());
    EXPECT_EQ(log.Count("the answer holds no outputList"), 1u);
}

} // namespace
