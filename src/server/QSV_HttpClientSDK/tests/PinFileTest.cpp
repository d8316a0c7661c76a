// The screens of the platform's answers ("pinList") and the pin file they
// are written to, "HulvanPinParam.xml", on real files in a temporary folder:
// what is read and skipped, the file's form, a bad list or a failed write
// leaving the last file untouched, and the whole path from the simulated
// platform's answer to the file.
#include "SdkTestSupport.h"

#include <QCL_CommonHelper/CodePage.h>
#include <plexa_os/AtomicFile.h>

#include <json/json.h>
#include <pugixml.hpp>

#include <gtest/gtest.h>

#include <fstream>

using namespace sdktest;
using httpsdk::PinList;
using httpsdk::PinParam;
namespace json = httpsdk::json;

namespace {

// "channel/pin/name" per pin, "; " between.
std::string Summary(const PinList &pins)
{
    std::string out;
    for (const PinParam &p : pins)
        out += (out.empty() ? "" : "; ") + shared::UTF16ToUTF8(p.channelId) + "/" + shared::UTF16ToUTF8(p.pinId) +
               "/" + shared::UTF16ToUTF8(p.pinName);
    return out;
}

// The pins a pin file holds, read back with pugixml ("" when it is no pin file).
std::string FileSummary(const std::filesystem::path &file)
{
    pugi::xml_document doc;
    if (!doc.load_file(file.c_str()))
        return "";
    const pugi::xml_node root = doc.child("VResource");
    if (std::string(root.attribute("version").value()) != "1")
        return "";
    std::string out;
    for (const pugi::xml_node item : root.child("VData").children("item"))
        out += (out.empty() ? "" : "; ") + std::string(item.child_value("strChannlID")) + "/" +
               item.child_value("strPinID") + "/" + item.child_value("strPinName");
    return out;
}

std::string Content(const std::filesystem::path &file) { return plexa::os::ReadWholeFile(file).value_or("(none)"); }

TEST(PinList, ScreensOfAnAnswer)
{
    struct Case {
        const char *body;
        const char *pins;
        const char *log; // a line that must be logged, or nullptr
    } const cases[] = {
        {R"({"pinList":[{"channelId":"1","pinId":"P-01","pinName":"Left"},{"channelId":"2","pinId":"P-02","pinName":""}]})",
         "1/P-01/Left; 2/P-02/", nullptr},
        {R"({"pinList":[{"channelId":"1","pinId":"P-01"},{"channelId":"2","pinId":"P-02","pinName":"B"}]})",
         "2/P-02/B", "pinList[0] skipped: channelId, pinId and pinName must be strings"},
        {R"({"pinList":[{"channelId":3,"pinId":"P-03","pinName":"C"}]})", "",
         "pinList[0] skipped: channelId, pinId and pinName must be strings"},
        {R"({"pinList":[{"channelId":"4","pinId":"","pinName":"D"},{"channelId":"","pinId":"x","pinName":"E"}]})", "",
         "skipped: an empty channelId or pinId"},
        {R"({"pinList":[{"channelId":"5","pinId":"P-05","pinName":"bell\u0007"},"text",
                        {"channelId":"6","pinId":"P\u0000","pinName":"F"}]})",
         "", "skipped: a character the pin file cannot hold"},
        {R"({"pinList":{"channelId":"7","pinId":"P-07","pinName":"G"}})", "", "pinList is not an array"},
        {R"({"departList":[]})", "", nullptr},
    };
    for (const auto &c : cases) {
        LogCapture log;
        Json::Value root;
        ASSERT_TRUE(json::Parse(c.body, c.body + std::strlen(c.body), root)) << c.body;
        PinList pins{{L"0", L"kept", L"before"}};
        const std::size_t added = json::ReadPins(root, pins, false);
        ASSERT_FALSE(pins.empty());
        EXPECT_EQ(Summary(PinList(pins.begin() + 1, pins.end())), c.pins) << c.body;
        EXPECT_EQ(added, pins.size() - 1) << c.body;
        EXPECT_EQ(Summary({pins.front()}), "0/kept/before") << "appended, never replaced";
        if (c.log)
            EXPECT_GE(log.Count(c.log), 1u) << c.body;
        else
            EXPECT_EQ(log.Count("pinList"), 0u) << c.body;
    }

    // Names in the ANSI code page, read with the groups and signals.
    const std::string utf8 = R"({"departList":[],"signalList":[],"pinList":[{"channelId":"9","pinId":"P9","pinName":"大屏左"}]})";
    const std::string gbk = shared::UTF16ToEncoding(shared::UTF8ToUTF16(utf8), "GBK");
    Json::Value root;
    ASSERT_TRUE(json::Parse(gbk.data(), gbk.data() + gbk.size(), root));
    httpsdk::GroupContentMap map;
    PinList pins;
    json::ParseResList(L"RT_GROUP.VORLA.ROOT", root, map, true, &pins);
    ASSERT_EQ(pins.size(), 1u);
    EXPECT_EQ(pins[0].pinName, L"大屏左");
}

TEST(PinFile, WrittenAsVResourceItems)
{
    TempFolder folder;
    const auto file = folder.Path() / "HulvanPinParam.xml";
    LogCapture log;
    const PinList pins{{L"1", L"P-01", L"大屏 <左> & \"右\""}, {L"12", L"P-12", L""}};
    std::string error;
    ASSERT_TRUE(httpsdk::WiteToXml(pins, file, &error)) << error;
    EXPECT_EQ(FileSummary(file), "1/P-01/大屏 <左> & \"右\"; 12/P-12/");
    const std::string text = Content(file);
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\"?>\n<VResource version=\"1\">\n\t<VData>\n\t\t<item>\n", 0), 0u) << text;
    EXPECT_NE(text.find("\t\t\t<strChannlID>1</strChannlID>\n\t\t\t<strPinID>P-01</strPinID>\n"), std::string::npos)
        << text;
    EXPECT_EQ(log.Count("wrote the names and ids of every platform screen to the screen file"), 1u);

    // A new list replaces the file whole.
    ASSERT_TRUE(httpsdk::WiteToXml({{L"3", L"P-03", L"C"}}, file, &error)) << error;
    EXPECT_EQ(FileSummary(file), "3/P-03/C");
}

TEST(PinFile, ABadListOrAFailedWriteKeepsTheLastFile)
{
    TempFolder folder;
    const auto file = folder.Path() / "HulvanPinParam.xml";
    ASSERT_TRUE(httpsdk::WiteToXml({{L"1", L"P-01", L"Left"}}, file));
    const std::string before = Content(file);
    struct Case {
        PinList pins;
        const char *error;
    } const cases[] = {
        {{}, "no screens to write"},
        {{{L"2", L"P-02", L"ok"}, {L"3", std::wstring(L"P\0x", 3), L"nul"}}, "screen 1 (channel \"3\")"},
        {{{L"4", L"P-04", L"bell\a"}}, "screen 0 (channel \"4\")"},
        {{{std::wstring(1, static_cast<wchar_t>(0xD800)), L"P-05", L"half a pair"}}, "XML cannot carry"},
        {{{L"6", L"P-06", std::wstring(1, static_cast<wchar_t>(0xFFFF))}}, "XML cannot carry"},
    };
    for (const auto &c : cases) {
        LogCapture log;
        std::string error;
        EXPECT_FALSE(httpsdk::WiteToXml(c.pins, file, &error)) << c.error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_EQ(log.Count("was not written: " + error), 1u) << error;
        EXPECT_EQ(Content(file), before) << c.error;
    }
    // No file configured, or a folder that cannot take the file.
    std::string error;
    EXPECT_FALSE(httpsdk::WiteToXml({{L"7", L"P-07", L"G"}}, {}, &error));
    EXPECT_EQ(error, "no pin file is configured");
    std::ofstream(folder.Path() / "plain") << "a file, not a folder";
    error.clear();
    EXPECT_FALSE(httpsdk::WiteToXml({{L"8", L"P-08", L"H"}}, folder.Path() / "plain" / "HulvanPinParam.xml", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(Content(file), before);
}

TEST(PinFile, FromThePlatformsAnswerToTheFile)
{
    auto platform = StartPlatform();
    TempFolder folder;
    const auto settings = WriteConfig(folder, "recvResTimeout=5000\n");
    httpsdk::CIPProtocolParse parser(settings, 0);
    httpsdk::GroupContentMap map;

    // Without screens in the answers no file is made.
    ASSERT_TRUE(parser.GetAllGroupAndSignals(L"127.0.0.1", platform->Port(), map));
    EXPECT_FALSE(std::filesystem::exists(settings.pinFile));

    platform->SetBody("/api/open/departs",
                      R"({"departList":[{"departId":"D1","showName":"Hall","pId":""}],)"
                      R"("pinList":[{"channelId":"1","pinId":"SCR-1","pinName":"Left wall"},)"
                      R"({"channelId":"2","pinId":"SCR-2","pinName":"Right wall"},{"channelId":"3"}]})");
    ASSERT_TRUE(parser.GetAllGroupAndSignals(L"127.0.0.1", platform->Port(), map));
    EXPECT_EQ(FileSummary(settings.pinFile), "1/SCR-1/Left wall; 2/SCR-2/Right wall");
    EXPECT_EQ(map[L"RT_GROUP.VORLA.ROOT"].first.size(), 1u) << "the groups are read beside the screens";
    const std::string written = Content(settings.pinFile);

    // Later answers without screens, or with none that can be kept, keep the file.
    for (const char *body : {R"({"departList":[]})", R"({"departList":[],"pinList":[]})",
                             R"({"departList":[],"pinList":[{"channelId":"5","pinId":"","pinName":"x"}]})"}) {
        platform->SetBody("/api/open/departs", body);
        httpsdk::GroupContentMap again;
        ASSERT_TRUE(parser.GetAllGroupAndSignals(L"127.0.0.1", platform->Port(), again)) << body;
        EXPECT_EQ(Content(settings.pinFile), written) << body;
    }

    // The one-group request reads screens too.
    platform->SetBody("/api/open/signals/D1",
                      R"({"signalList":[],"pinList":[{"channelId":"9","pinId":"SCR-9","pinName":"Desk"}]})");
    ASSERT_TRUE(parser.GetGroupSignals(L"D1", L"127.0.0.1", platform->Port(), map));
    EXPECT_EQ(FileSummary(settings.pinFile), "9/SCR-9/Desk");
}

} // namespace
