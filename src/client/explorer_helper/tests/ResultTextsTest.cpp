// Result-code and warning-code texts read from test "errorcode" and
// "warncode" files in two languages.
#include <QCL_PlexaExplorerHelper/ResultTexts.h>

#include <QSV_CommonHelper/EnumTables.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <cwchar>
#include <fstream>
#include <set>
#include <string>
#include <system_error>
#include <tuple>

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
        Write(ec / "status_module_en.xml", "<module unknown=\"No texts for %s status {code}.\" unlisted=\"{part} lists no %s status {code}.\"><item id=\"5\" file=\"client_en.xml\" desc=\"Client\"/>"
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
              "<module unknown=\"没有说明\"><item id=\"5\" file=\"client_chs.xml\" desc=\"客户端\"/></module>");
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
    // A customcode the part's file does not list, without a text for any
    // status: the language file's sentence naming the part and the code,
    // taken as words.
    EXPECT_STREQ(TVKStatus2StrEx(0x12, 0x50003, text), L"Client lists no %s status 0x5000300000012.");
    TVKStatus2Str(text, 0x12, 0x50003);
    EXPECT_EQ(text, L"Client(0x5000300000012)-->Client lists no %s status 0x5000300000012.");
    // A module the client has no texts for: the language file's sentence
    // with the whole code in it, taken as words, never as a format.
    EXPECT_STREQ(TVKStatus2StrEx(1, 0x30001, text), L"No texts for %s status 0x3000100000001.");
    TVKStatus2Str(text, 1, 0x30001);
    EXPECT_EQ(text, L"No texts for %s status 0x3000100000001.");
    // A module file named with a path is not read: the module has no entries.
    EXPECT_STREQ(TVKStatus2StrEx(1, 0x90001, text), L"Bad lists no %s status 0x9000100000001.");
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
    // A sentence without the place of the code: the code after it.
    EXPECT_STREQ(TVKStatus2StrEx(1, 0x30001, text), L"没有说明 (0x3000100000001)");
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
                       {0x3, 0x80001},    {13, 0xA0001},     {5, 0xA0001},      {0x2004, 0xA0003},
                       {0x3001, 0xA0004}};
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
        // A part the client has no texts for: a sentence of this language
        // with the code support reads.
        std::wstring unknown;
        TVKStatus2StrEx(0x12, 0x7F0001, unknown);
        EXPECT_NE(unknown.find(L"0x7f000100000012"), std::wstring::npos) << unknown.size();
        EXPECT_EQ(unknown.find(L"module id="), std::wstring::npos);
        if (std::wstring(lang) != L"en") {
            EXPECT_EQ(unknown.find(L"client has no texts"), std::wstring::npos) << "English in a Chinese file";
        }
    }
    std::wstring text;
    LoadCodeTexts(errorcode, std::wstring(PLEXA_RUNTIME_DIR_W), L"en");
    EXPECT_STREQ(TVKStatus2StrEx(0x12, 0x7F0001, text),
                 L"The master answered with status 0x7f000100000012 of a part this client has no texts for.");
    EXPECT_STREQ(TVKStatus2StrEx(0x1004, 0x50001, text), L"The master did not answer in time");
    EXPECT_STREQ(TVKStatus2StrEx(0x2006, 0x10001, text), L"The item no longer exists: it may have been deleted meanwhile.");
    // The sending-box library's: an LED setting the controller does not have.
    EXPECT_STREQ(TVKStatus2StrEx(13, 0xA0001, text), L"The LED controller does not have this setting: nothing was set.");
    // A processor driver's "not supported" (a window parameter read the
    // protocol has not): in words, not a bare code.
    EXPECT_STREQ(TVKStatus2StrEx(0x80000000u, 0x20001, text),
                 L"The processor does not support this command: nothing was done");
    LoadCodeTextsForUILanguage();
}

// Every category a result the master hands a client can carry: the master's
// own and each library, driver, service link or device answer it passes up
// (the constant each comes from beside it). Each module of these has its
// texts in every language: a result window never reads "module id=... file
// not found" or a bare code, for a status a file lists or not.
TEST(ShippedResultTexts, EveryModuleTheMasterAnswersWithHasItsTexts)
{
    struct Category {
        std::uint32_t category;
        const char *from;
    } const categories[] = {
        {0x10001, "the master (QSV_DeviceControl kModule; the GB28181 command protocol's and preview service's kModule)"},
        {0x20001, "the processor drivers (ProcessorSDK.h kDriverModule, PS_Status.h kModuleSdk)"},
        {0x20000 | 0x0012, "a processor's own error class (PS_Status.h kModuleDevice | DeviceErrCode)"},
        {0x30001, "the sending-box library's serial link (SerialBridge.h kSerialSendFailed)"},
        {0x40001, "the resource database (database/core/Result_p.h kModule)"},
        {0x50001, "the client protocol and the GB28181 link (ServiceAnswers.h kLinkModule, PtzClient.h kPtzModule)"},
        {0x50002, "a failed wait of the client protocol (ResultCodes.h kModuleWaitError)"},
        {0x60001, "the distribution boxes' power plans (auto_pdx.cpp kAutoPdxOk)"},
        {0x70001, "the network library of the service links (VAsyncTypes.h kVAsyncModule)"},
        {0x70002, "the operating system under the network library (VAsyncTypes.h kVAsyncOsModule)"},
        {0x80001, "the signal-path finder and the joined masters' link (SeekPath.h kSPathModule, wall_joined.h)"},
        {0xA0001, "the sending-box library (SendingBoxApi.h kModule)"},
        {0xA0003, "the receiving cards (CardApi.h)"},
        {0xA0004, "the multifunction cards (CardApi.h)"},
    };
    const std::wstring errorcode = std::wstring(PLEXA_RUNTIME_DIR_W) + L"/errorcode";
    for (const wchar_t *lang : {L"en", L"chs", L"cht"}) {
        LoadCodeTexts(errorcode, std::wstring(PLEXA_RUNTIME_DIR_W), lang);
        for (const Category &c : categories)
            for (std::uint32_t status : {0u, 1u, 0x1004u, 0x1028u, 111u, 0x7777u}) {
                std::wstring shortText, longText;
                TVKStatus2StrEx(status, c.category, shortText);
                TVKStatus2Str(longText, status, c.category);
                const auto narrow = [](const std::wstring &w) {
                    std::string out;
                    for (wchar_t ch : w)
                        out += ch < 0x80 ? char(ch) : '?';
                    return out;
                };
                const std::string at = narrow(lang) + " " + c.from + " status " + std::to_string(status) + ": " +
                                       narrow(shortText);
                EXPECT_FALSE(shortText.empty()) << at;
                EXPECT_EQ(shortText.find(L"module id="), std::wstring::npos) << at;
                EXPECT_EQ(shortText.find(L"not found"), std::wstring::npos) << at;
                EXPECT_NE(longText.find(L"-->"), std::wstring::npos) << at << " (long form)";
            }
    }
    // A camera window the GB28181 service cannot take: the link's connection
    // refused by the system, said in words.
    LoadCodeTexts(errorcode, std::wstring(PLEXA_RUNTIME_DIR_W), L"en");
    std::wstring text;
    TVKStatus2StrEx(111, 0x70002, text); // ECONNREFUSED
    const std::string refused = std::system_category().message(111);
    EXPECT_EQ(text, L"The connection to the service failed: " + std::wstring(refused.begin(), refused.end()));
    EXPECT_STREQ(TVKStatus2StrEx(0x1004, 0x70001, text), L"The service is not connected: nothing was sent to it.");
    LoadCodeTextsForUILanguage();
}

// The master's refusals named here each have their own words in every
// language, not its text for a status it does not list (the user data
// bounds read "could not carry out the request", a master that cannot ping
// said nothing of it).
TEST(ShippedResultTexts, TheMastersLaterRefusalsHaveTheirOwnText)
{
    const std::wstring errorcode = std::wstring(PLEXA_RUNTIME_DIR_W) + L"/errorcode";
    for (const wchar_t *lang : {L"en", L"chs", L"cht"}) {
        LoadCodeTexts(errorcode, std::wstring(PLEXA_RUNTIME_DIR_W), lang);
        std::wstring unlisted;
        TVKStatus2StrEx(0x7777, 0x10001, unlisted);
        // no ICMP socket; incompatible application, application without a
        // command, a change spanning databases, user data at its bound, drive
        // nearly full, another account's value, the walls' last state kept
        for (std::uint32_t status : {0x1023u, 0x2017u, 0x2018u, 0x201Au, 0x201Bu, 0x201Cu, 0x201Du, 0x201Eu}) {
            std::wstring text;
            TVKStatus2StrEx(status, 0x10001, text);
            EXPECT_FALSE(text.empty()) << status;
            EXPECT_NE(text, unlisted) << "status 0x" << std::hex << status << " has no text of its own";
        }
    }
    LoadCodeTextsForUILanguage();
}

// A success the master records with its category (the user log's
// successful commands: 0x0001000100000000) reads as a success, not as the
// module's text for a status it does not list; an unlisted failure keeps
// that text.
TEST(ShippedResultTexts, StatusZeroOfEveryModuleReadsAsSuccess)
{
    const std::wstring errorcode = std::wstring(PLEXA_RUNTIME_DIR_W) + L"/errorcode";
    const std::pair<const wchar_t *, const wchar_t *> languages[] = {{L"en", L"Succeeded"}, {L"chs", L"成功"},
                                                                     {L"cht", L"成功"}};
    const std::uint32_t categories[] = {0x10001, 0x20001, 0x40001, 0x50001, 0x50002, 0x80001, 0xA0001, 0xA0003, 0xA0004};
    for (const auto &[lang, success] : languages) {
        LoadCodeTexts(errorcode, std::wstring(PLEXA_RUNTIME_DIR_W), lang);
        for (std::uint32_t category : categories) {
            std::wstring text, unlisted;
            TVKStatus2StrEx(0, category, text);
            EXPECT_EQ(text, success) << category;
            TVKStatus2StrEx(0x7777, category, unlisted);
            EXPECT_NE(unlisted, success) << category;
            EXPECT_EQ(unlisted.find(L"not found"), std::wstring::npos) << category;
        }
    }
    std::wstring text;
    LoadCodeTexts(errorcode, std::wstring(PLEXA_RUNTIME_DIR_W), L"en");
    EXPECT_STREQ(TVKStatus2StrEx(0x7777, 0x10001, text), L"The master could not carry out the request.");
    LoadCodeTextsForUILanguage();
}

// Every code the master and its signal-path finder answer to window, mode and
// device requests has a sentence of its own in every language: not the
// module's text for a code it does not list, not a bare code.
TEST(ShippedResultTexts, EveryCodeOfTheWindowModeAndDeviceRequestsIsASentence)
{
    const std::wstring errorcode = std::wstring(PLEXA_RUNTIME_DIR_W) + L"/errorcode";
    constexpr std::uint32_t kMaster = 0x10001, kFinder = 0x80001;
    struct Code {
        std::uint32_t category, status;
    } const codes[] = {
        // The master: stores, support, sessions, refusals, devices and rights.
        {kMaster, 0x1}, {kMaster, 0x1000}, {kMaster, 0x1001}, {kMaster, 0x1003}, {kMaster, 0x1004}, {kMaster, 0x1005},
        {kMaster, 0x1006}, {kMaster, 0x1010}, {kMaster, 0x1011}, {kMaster, 0x1012}, {kMaster, 0x1014},
        {kMaster, 0x1015}, {kMaster, 0x1016}, {kMaster, 0x1018}, {kMaster, 0x1020}, {kMaster, 0x1022},
        // Resources: modes, walls, devices.
        {kMaster, 0x2006}, {kMaster, 0x2008}, {kMaster, 0x2009}, {kMaster, 0x2011}, {kMaster, 0x2013},
        {kMaster, 0x2015},
        // Windows.
        {kMaster, 0x3000}, {kMaster, 0x3001}, {kMaster, 0x3002}, {kMaster, 0x3003}, {kMaster, 0x3004},
        {kMaster, 0x3005}, {kMaster, 0x3006}, {kMaster, 0x3007}, {kMaster, 0x3008}, {kMaster, 0x3009},
        {kMaster, 0x3010}, {kMaster, 0x3011}, {kMaster, 0x3013}, {kMaster, 0x3014}, {kMaster, 0x3015},
        // Previews.
        {kMaster, 0x4004}, {kMaster, 0x4005}, {kMaster, 0x4006},
        {kMaster, 0xFFFFFFFF},
        // The signal-path finder's refusals.
        {kFinder, 0x1001}, {kFinder, 0x1002}, {kFinder, 0x1003}, {kFinder, 0x1004}, {kFinder, 0x1005},
        {kFinder, 0x1006}, {kFinder, 0x1007}, {kFinder, 0x1008}, {kFinder, 0x1009}, {kFinder, 0xFFFFFFFF},
    };
    for (const wchar_t *lang : {L"en", L"chs", L"cht"}) {
        SCOPED_TRACE(std::string(lang, lang + std::wcslen(lang)));
        LoadCodeTexts(errorcode, std::wstring(PLEXA_RUNTIME_DIR_W), lang);
        std::wstring fallbackMaster, fallbackFinder;
        // A status the files do not list reads as its module's text for any.
        TVKStatus2StrEx(0x7777, kMaster, fallbackMaster);
        TVKStatus2StrEx(0x7777, kFinder, fallbackFinder);
        std::set<std::wstring> seen;
        for (const Code &c : codes) {
            std::wstring text;
            TVKStatus2StrEx(c.status, c.category, text);
            const std::string where = std::to_string(c.category) + "/" + std::to_string(c.status);
            ASSERT_FALSE(text.empty()) << where;
            EXPECT_NE(text, c.category == kMaster ? fallbackMaster : fallbackFinder) << where;
            EXPECT_EQ(text.find(L"not found"), std::wstring::npos) << where;
            EXPECT_EQ(text.find(L"0x"), std::wstring::npos) << where;
            // A sentence: long enough to say something, ending as sentences do.
            EXPECT_GE(text.size(), 8u) << where;
            EXPECT_TRUE(text.back() == L'.' || text.back() == L'\u3002') << where;
            EXPECT_TRUE(seen.insert(text).second) << where << ": the same text as another code";
        }
    }
    std::wstring text;
    LoadCodeTexts(errorcode, std::wstring(PLEXA_RUNTIME_DIR_W), L"en");
    EXPECT_NE(std::wstring(TVKStatus2StrEx(0x3007, kMaster, text)).find(L"add a decoder"), std::wstring::npos);
    EXPECT_NE(std::wstring(TVKStatus2StrEx(0x1005, kMaster, text)).find(L"off line"), std::wstring::npos);
    EXPECT_NE(std::wstring(TVKStatus2StrEx(0x1003, kFinder, text)).find(L"No road"), std::wstring::npos);
    EXPECT_NE(std::wstring(TVKStatus2StrEx(0x1020, kMaster, text)).find(L"right"), std::wstring::npos);
    // An open stopped at a second window of a single-window signal says why.
    EXPECT_NE(std::wstring(TVKStatus2StrEx(0x3015, kMaster, text)).find(L"only one window at a time"),
              std::wstring::npos)
        << text;
    // The refusal of any request (an account change, a deletion, a device
    // option): it says first that the request was not carried out, then, for
    // a device, that nothing reached it and most often why.
    for (const auto &[language, start, device] :
         {std::tuple{L"en", L"The master refused the request; it was not carried out.",
                     L"Where the request names a device, nothing was sent to it: most often no option path leads to "
                     L"that device"},
          {L"chs", L"主控服务拒绝了该请求，未予执行。", L"若请求涉及设备，则未向该设备发送任何内容：多半是"},
          {L"cht", L"主控服務拒絕了該請求，未予執行。", L"若請求涉及設備，則未向該設備發送任何內容：多半是"}}) {
        LoadCodeTexts(errorcode, std::wstring(PLEXA_RUNTIME_DIR_W), language);
        const std::wstring refused = TVKStatus2StrEx(0x1012, kMaster, text);
        EXPECT_EQ(refused.rfind(start, 0), 0u) << refused;
        EXPECT_NE(refused.find(device), std::wstring::npos) << refused;
    }
    LoadCodeTexts(errorcode, std::wstring(PLEXA_RUNTIME_DIR_W), L"en");
    // The master answers it too for a record of the wrong kind, as the device
    // parameters of a display unit: the text says so beside the link to itself.
    EXPECT_NE(std::wstring(TVKStatus2StrEx(0x2015, kMaster, text)).find(L"only a processor has device parameters"),
              std::wstring::npos)
        << text;
    LoadCodeTextsForUILanguage();
}

} // namespace
