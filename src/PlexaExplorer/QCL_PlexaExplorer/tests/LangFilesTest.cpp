// Every key the program looks up has a non-empty text in each language file.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <set>
#include <string>

namespace {

const char *const kKeys[] = {
    "IDC_SOFTWARE_NAME", "IDC_CHECK_SAVEPWD", "ID_LOGIN", "IDC_CANCEL", "IDC_IPEMPTY", "IDC_CONNECTING",
    "IDC_HOSTIP_ERROR", "IDC_NO_CONNECTSERVICE", "IDC_LOGINED", "IDC_UNKOWNERROR", "IDC_FALIED_CONNECT",
    "IDC_LOGINING", "IDC_LOGIN_SUCCESS", "IDC_TVKEXPLORER_CRASH", "IDP_WARNCOUNTOVERFLOW", "IDP_STARTUP",
    "IDP_COMPLETE", "IDP_DISKNOENOUGH", "IDS_STR_WALL_MGR", "IDP_AUTOPLANEXECUTE", "IDP_AUTOPLANEXECUTEELAPSED", "IDP_INITPLUGIN", "IDP_ENDINITPLUGIN", "IDP_LOADINGPLUGIN", "ID_INDICATOR_HOST",
    "ID_INDICATOR_USERINFO", "NOXA_TO_LOGOUT", "IDD_DIALOG_LANGUAGESELECT", "IDC_STATIC_LANGUAGE", "IDOK",
    "IDCANCEL", "IDD_STR_RESTART", "IDS_ABOUT_VERSION", "IDS_ABOUT_COPYRIGHT", "IDS_MASTER_BOARD", "IDS_SLOT",
    "REKU_PRIMARY", "REKU_STANDBY",
};

TEST(LanguageFiles, EveryKeyHasATextInEveryLanguage)
{
    for (const char *code : {"en", "chs", "cht"}) {
        const std::string file = std::string(PLEXA_RUNTIME_DIR) + "/lang/PlexaExplorer_" + code + ".xml";
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_file(file.c_str())) << file;
        std::set<std::string> present;
        for (pugi::xml_node item : doc.document_element().child("Lang").children("item"))
            if (*item.attribute("name").value())
                present.insert(item.attribute("oid").value());
        for (const char *key : kKeys)
            EXPECT_TRUE(present.count(key)) << key << " in " << file;
    }
}

TEST(LanguageFiles, TheCoreModuleFilesExist)
{
    for (const char *code : {"en", "chs", "cht"}) {
        const std::string file = std::string(PLEXA_RUNTIME_DIR) + "/lang/DULUI_" + code + ".xml";
        pugi::xml_document doc;
        EXPECT_TRUE(doc.load_file(file.c_str())) << file;
        EXPECT_TRUE(doc.document_element().child("Lang").child("item")) << file;
    }
}

} // namespace
