// Log texts: resource types, action and result texts, and every key the log
// browser looks up present in each language file.
#include "LangSupport.h"

#include <QCL_LogBrowser/LogTexts.h>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <set>
#include <string>

using namespace logbrowser;

namespace {

// Fixture for the tests that compare against loaded texts. The language is loaded once for the
// suite, and the tests only read it. The key check further down is a plain TEST because it parses
// the language files itself.
class LogTexts : public ::testing::Test {
protected:
    static void SetUpTestSuite() { logtest::LoadTexts("en"); }
    // Expected texts come from the same loaded language, so no wording is fixed here. A key with
    // no text could make both sides of a comparison empty, which is why the tests also check that
    // some texts are not empty.
    static std::wstring T(const wchar_t *key) { return getLangDesc(logtest::kProgram, key); }
};

TEST_F(LogTexts, ResourceTypes)
{
    // Named types sit beside values that fall back to the unknown text: 7 is a wall but 8 is
    // unknown, and zero and negative types are covered too.
    const struct {
        int type;
        const wchar_t *key;
    } cases[] = {
        {1, L"IDS_RESOURCETYPE_GROUP"},       {7, L"IDS_RESOURCETYPE_WALL"},
        {0x1001, L"IDS_RESOURCETYPE_MATRIX"}, {0x1008, L"IDS_RESOURCETYPE_PREVIEW"},
        {8, L"IDS_RESOURCETYPE_UNKNOWN"},     {0x1014, L"IDS_RESOURCETYPE_UNKNOWN"},
        {0, L"IDS_RESOURCETYPE_UNKNOWN"},     {-1, L"IDS_RESOURCETYPE_UNKNOWN"},
    };
    for (const auto &c : cases) {
        ASSERT_FALSE(T(c.key).empty()) << c.type;
        EXPECT_EQ(GetResourceTypeText(c.type, logtest::kProgram), T(c.key)) << c.type;
    }
    // Guards the table above: if both keys held one text, a lookup that always fell back would
    // still pass the matrix row.
    EXPECT_NE(T(L"IDS_RESOURCETYPE_MATRIX"), T(L"IDS_RESOURCETYPE_UNKNOWN"));
}

TEST_F(LogTexts, ActionsAndResults)
{
    // The lower-case name must find the upper-case key's text, so case does not matter in the
    // lookup.
    EXPECT_EQ(GetActionText(L"command_user_login", logtest::kProgram), T(L"COMMAND_USER_LOGIN"));
    EXPECT_FALSE(T(L"COMMAND_USER_LOGIN").empty());
    EXPECT_EQ(GetActionText(L"COMMAND_QUERY_WALL_STATUS", logtest::kProgram), L"");
    EXPECT_EQ(GetActionText(L"", logtest::kProgram), L"");
    EXPECT_EQ(GetActionText(L"COMMAND_USER_LOGI", logtest::kProgram), L""); // whole names only
    EXPECT_EQ(GetActionText(L"COMMAND_USER_LOGINX", logtest::kProgram), L"");

    // Zero has no text at all, 1 reads as success, and a code such as 0x1006 gets the general
    // error text.
    EXPECT_EQ(GetActionResultText(0, logtest::kProgram), L"");
    EXPECT_EQ(GetActionResultText(1, logtest::kProgram), T(L"ERR_32CODE_SUCCESS_ERROR"));
    EXPECT_EQ(GetActionResultText(0x1006, logtest::kProgram), T(L"ERR_32CODE_ERROR"));
    EXPECT_FALSE(T(L"ERR_32CODE_ERROR").empty());
    EXPECT_NE(T(L"ERR_32CODE_ERROR"), T(L"ERR_32CODE_SUCCESS_ERROR"));
}

// Every key looked up exists with a text in en, chs and cht.
TEST(LogLanguageFiles, EveryKeyInEveryLanguage)
{
    // Not const, because the action names are added below; a set keeps a name listed twice as one
    // key.
    std::set<std::string> program = {
        "IDS_RESOURCETYPE_GROUP", "IDS_RESOURCETYPE_USER", "IDS_RESOURCETYPE_SIGNAL", "IDS_RESOURCETYPE_MODE",
        "IDS_RESOURCETYPE_PLAN", "IDS_RESOURCETYPE_SIGNALPOOL", "IDS_RESOURCETYPE_WALL", "IDS_RESOURCETYPE_MATRIX",
        "IDS_RESOURCETYPE_MDEVICE", "IDS_RESOURCETYPE_DVS", "IDS_RESOURCETYPE_NDECOLLATOR",
        "IDS_RESOURCETYPE_DISTRIBUTOR", "IDS_RESOURCETYPE_PROCESSOR", "IDS_RESOURCETYPE_CUBE",
        "IDS_RESOURCETYPE_PREVIEW", "IDS_RESOURCETYPE_UNKNOWN", "ERR_32CODE_SUCCESS_ERROR", "ERR_32CODE_ERROR",
        "IDS_EXPORT_LOGRECORD", "IDS_EXPORTLOGRECORD_SUCCESS", "IDS_EXPORTLOGRECORD_FAILED",
        "IDS_EXPORT_EVENTRECORD", "IDS_EXPORTEVENTRECORD_SUCCESS", "IDS_EXPORTEVENTRECORD_FAILED",
        "IDS_EXPORT_WARNRECORD", "IDS_EXPORTWARNINFO_SUCCESS", "IDS_EXPORTWARNINFO_FAILED", "IDS_SAVE_FILTER",
        "IDS_STR_INDEX", "IDS_STR_LOGRECORD_BEGINTIME", "IDS_STR_LOGRECORD_ENDTIME", "IDS_STR_LOGRECORD_USERNAME",
        "IDS_STR_LOGRECORD_USERIP", "IDS_STR_LOGRECORD_ACTION", "IDS_STR_LOGRECORD_ACTION_RESULT",
        "IDS_STR_DEVTYPE", "IDS_STR_DEVNAME", "IDS_STR_ACTIONTIME", "IDS_STR_EVENTID", "IDS_STR_SLOT",
        "IDS_STR_EVENTDESC", "IDS_STR_EXTRADATA", "IDS_ERROR_CLOSEFILEBEFOREOPEN", "IDS_STR_FILE_REPLACE",
        "IDS_ERROR_ERRORINFOTIPS", "IDS_ERROR_ROWCOLOVERFLOW_SET"};
    size_t count = 0;
    const wchar_t *const *names = ActionTextNames(count);
    // Pins the size of the action table: adding or removing an action name means changing this
    // number too.
    ASSERT_EQ(count, 63u);
    for (size_t i = 0; i < count; ++i)
        program.insert(pugi::as_utf8(names[i]));
    const std::set<std::string> dului = {
        "IDS_STR_SIGNALNAME", "IDS_STR_OPERSTATUS", "IDS_STR_DEVICEOPERSTATUS", "IDS_STR_SIGNALSTATUS",
        "IDS_STR_DEVICEOPERATION", "IDS_ERROR_RESOURCESTATUS", "IDS_STR_RESOURCEOPER", "IDS_STR_WALLNAMESTATUS",
        "IDS_ERROR_PREVIEWSTATUS", "IDS_ERROR_MDEVICESTATUS", "IDS_STR_WNDOPER", "IDS_ERROR_APPLICATIONNAMERESULT",
        "IDS_STR_LOCALAPPLICATION", "IDS_ERROR_DISPLAYWALLNOTEXIST", "IDS_STR_MODEEXECUTERESULT",
        "IDS_STR_RESOURCEDELETE", "IDS_STR_LOG_NOREASON", "IDS_STR_HIDDENSIGNAL"};
    // Each pair copies its set, so the action names must already be in program here.
    for (const auto &[module, keys] : {std::pair{std::string("PlexaExplorer"), program}, std::pair{std::string("DULUI"), dului}})
        for (const char *code : {"en", "chs", "cht"}) {
            // Folder and name are joined without a separator, so EXPLORER_LANG_DIR has to end in
            // one; the first file is PlexaExplorer_en.xml.
            const std::string file = std::string(EXPLORER_LANG_DIR) + module + "_" + code + ".xml";
            pugi::xml_document doc;
            ASSERT_TRUE(doc.load_file(file.c_str())) << file;
            std::set<std::string> present;
            // An item with a missing or empty name counts as absent. Without a Lang element the
            // loop runs zero times and every key is reported.
            for (pugi::xml_node item : doc.document_element().child("Lang").children("item"))
                if (*item.attribute("name").value())
                    present.insert(item.attribute("oid").value());
            for (const std::string &key : keys)
                EXPECT_TRUE(present.count(key)) << key << " in " << file;
        }
}

} // namespace
