// Result-code and warning-code texts read from test "errorcode" and
// "warncode" files in two languages.
#include <QCL_PlexaExplorerHelper/ResultTexts.h>

#include <QSV_CommonHelper/EnumTables.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

void Write(const fs::path &p, const std::string &text)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

class ResultTexts : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/resulttextsXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        const fs::path ec = dir / "errorcode";
        Write(ec / "status_module_en.xml", "<module><item id=\"5\" file=\"client_en.xml\" desc=\"Client\"/>"
                                           "<item id=\"0x7\" file=\"net_en.xml\" desc=\"Network\"/><item id=\"9\" "
                                           "file=\"../escape.xml\" desc=\"Bad\"/>"
                                           "</module>");
        Write(ec / "client_en.xml",
              "<Status><item customcode=\"1\" customdesc=\"Protocol\" code=\"0\" desc=\"Generic client failure\"/>"
              "<item customcode=\"1\" customdesc=\"Protocol\" code=\"0x1006\" desc=\"Not connected\"/>"
              "<item customcode=\"2\" customdesc=\"\" code=\"4\" desc=\"Plain\"/></Status>");
        Write(ec / "net_en.xml",
              "<Status><item customcode=\"2\" customdesc=\"windows\" code=\"0\" desc=\"x\"/></Status>");
        Write(ec / "status_module_chs.xml",
              "<module><item id=\"5\" file=\"client_chs.xml\" desc=\"客户端\"/></module>");
        Write(ec / "client_chs.xml", "<Status><item customcode=\"1\" code=\"4102\" desc=\"未连接\"/></Status>");
        // Outside the folder: never read.
        Write(dir / "escape.xml", "<Status><item customcode=\"1\" code=\"1\" desc=\"escaped\"/></Status>");
        Write(dir / "warncode" / "tvk_warn_code_en.xml",
              "<WARN_CODE><RT_PROCESSOR><item code=\"7\" name=\"Fan failed\"/></RT_PROCESSOR>"
              "<RT_DVS><item code=\"0x10\" name=\"Stream lost\"/></RT_DVS></WARN_CODE>");
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
};

TEST_F(ResultTexts, CodesOfEachModuleInTwoLanguages)
{
    LoadCodeTexts((dir / "errorcode").wstring(), dir.wstring(), L"EN");
    std::wstring text;
    TVKStatus2Str(text, 0x1006, 0x50001);
    EXPECT_EQ(text, L"Client(0x5000100001006)-->Protocol-->Not connected");
    EXPECT_STREQ(TVKStatus2StrEx(0x1006, 0x50001, text), L"Not connected");
    // An unknown status of a known customcode: that customcode's first entry.
    EXPECT_STREQ(TVKStatus2StrEx(0x9999, 0x50001, text), L"Generic client failure");
    TVKStatus2Str(text, 4, 0x50002);
    EXPECT_EQ(text, L"Client(0x5000200000004)-->Plain");
    // No entry of the customcode; no module.
    EXPECT_STREQ(TVKStatus2StrEx(0x12, 0x50003, text), L"errercode=0x0012 not found");
    EXPECT_STREQ(TVKStatus2StrEx(1, 0x30001, text), L"module id=0x0003 file not found or load");
    // A module file named with a path is not read: the module has no entries.
    EXPECT_STREQ(TVKStatus2StrEx(1, 0x90001, text), L"errercode=0x0001 not found");
    // A system code, through the system's message text.
    const std::wstring expected = [] {
        const std::string m = std::system_category().message(2);
        return std::wstring(m.begin(), m.end());
    }();
    TVKStatus2Str(text, 2, 0x70002);
    EXPECT_EQ(text, L"Network(0x7000200000002)-->Window-->" + expected);
    EXPECT_EQ(TVKStatus2StrEx(2, 0x70002, text), expected);

    EXPECT_STREQ(TVKWarnCodeToStr(RT_PROCESSOR, 7), L"Fan failed");
    EXPECT_STREQ(TVKWarnCodeToStr(RT_DVS, 16), L"Stream lost");
    EXPECT_STREQ(TVKWarnCodeToStr(0x1002, 7), L"");

    LoadCodeTexts((dir / "errorcode").wstring(), dir.wstring(), L"chs");
    TVKStatus2Str(text, 0x1006, 0x50001);
    EXPECT_EQ(text, L"客户端(0x5000100001006)-->未连接");
    // No warning file for this language: the lists stay.
    EXPECT_STREQ(TVKWarnCodeToStr(RT_PROCESSOR, 7), L"Fan failed");
}

TEST(ShippedResultTexts, EveryModuleOfTheSystemHasItsTextsInEveryLanguage)
{
    // The files beside the client core: a result window never shows "file
    // not found" for a code of one of the system's modules.
    const std::wstring errorcode = std::wstring(PLEXA_RUNTIME_DIR_W) + L"/errorcode";
    struct Code {
        std::uint32_t status, category;
    } const codes[] = {{0x2006, 0x10001}, {0x1012, 0x10001}, {0x1234, 0x10001}, {0x1004, 0x50001},
                       {0x1008, 0x50001}, {0x7, 0x50002},     {0x5, 0x20001},    {0x2006, 0x40001},
                       {0x3, 0x80001}};
    for (const wchar_t *lang : {L"en", L"chs", L"cht"}) {
        LoadCodeTexts(errorcode, std::wstring(PLEXA_RUNTIME_DIR_W), lang);
        for (const Code &c : codes) {
            std::wstring text;
            TVKStatus2StrEx(c.status, c.category, text);
            EXPECT_EQ(text.find(L"not found"), std::wstring::npos) << c.category << " " << c.status;
            EXPECT_FALSE(text.empty());
        }
        std::wstring longText;
        TVKStatus2Str(longText, 0x1004, 0x50001);
        EXPECT_NE(longText.find(L"-->"), std::wstring::npos);
    }
    std::wstring text;
    LoadCodeTexts(errorcode, std::wstring(PLEXA_RUNTIME_DIR_W), L"en");
    EXPECT_STREQ(TVKStatus2StrEx(0x1004, 0x50001, text), L"The master did not answer in time");
    EXPECT_STREQ(TVKStatus2StrEx(0x2006, 0x10001, text), L"Not found");
    LoadCodeTextsForUILanguage();
}

} // namespace
