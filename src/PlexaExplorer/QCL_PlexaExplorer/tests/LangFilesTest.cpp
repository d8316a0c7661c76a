// Every key the program looks up has a non-empty text in each language file.
#include <QSV_CommonHelper/EnumTables.h>

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace {

// Compared letter for letter and case-sensitively with the oid attributes of the language files,
// so a name's odd spelling has to stay the same on both sides. The list is kept by hand: a key
// that the program starts to look up is only checked once it is added here.
const char *const kKeys[] = {
    "IDC_SOFTWARE_NAME", "IDC_CHECK_SAVEPWD", "ID_LOGIN", "IDC_CANCEL", "IDC_IPEMPTY", "IDC_CONNECTING",
    "IDC_HOSTIP_ERROR", "IDC_NO_CONNECTSERVICE", "IDC_LOGINED", "IDC_UNKOWNERROR", "IDC_FALIED_CONNECT",
    "IDC_LOGINING", "IDC_LOGIN_SUCCESS", "IDC_TVKEXPLORER_CRASH", "IDP_WARNCOUNTOVERFLOW", "IDP_STARTUP",
    "IDP_COMPLETE", "IDP_DISKNOENOUGH", "IDS_STR_WALL_MGR", "IDP_AUTOPLANEXECUTE", "IDP_AUTOPLANEXECUTEELAPSED", "IDP_INITPLUGIN", "IDP_ENDINITPLUGIN", "IDP_LOADINGPLUGIN", "ID_INDICATOR_HOST",
    "ID_INDICATOR_USERINFO", "NOXA_TO_LOGOUT", "IDD_DIALOG_LANGUAGESELECT", "IDC_STATIC_LANGUAGE", "IDOK",
    "IDCANCEL", "IDD_STR_RESTART", "IDS_ABOUT_VERSION", "IDS_ABOUT_COPYRIGHT", "IDS_MASTER_BOARD", "IDS_SLOT",
    "REKU_PRIMARY", "REKU_STANDBY", "2", "4", "5", "7", "12", "13", "14", "15", "17", "18", "19", "21",
    "UQR_USER_DELETE", "UQR_SERVER_OFFLINE", "UQR_ABOUT_TO_LOGOUT", "UQR_USER_PWD_MODIFY", "UQR_USER_LOGIN_ELSEWHERE",
    "UQR_USER_MODIFY_RIGHT", "UQR_USER_PRIORITY_MODIFY", "UQR_UNKNOW", "IDD_DIALOG_EXIT_EVENT_TRACKING",
    "IDC_STATIC_ASK_SYSTEM_OPERATION_IS_NORMAL", "IDS_HELP_TITLE", "IDD_SYSTEMOPERATIONDLG", "ID_SYSTEM_PAGE", "ID_SYSOPT_KEY",
    "ID_DEFAULT_OSD_CONFIG", "IDS_STR_WAITINGTIPS", "IDS_OPEN", "IDS_CLOSE",
    "IDD_DLG_EXTERN_TOOL", "IDS_TIPS", "IDS_CONFIRM", "IDC_APPLICATION_LIST", "IDC_ADD", "IDC_MODIFY", "IDC_DELETE",
    "IDC_APPLICATION_NAME", "IDC_DIR_PATH", "IDC_ICON_PATH", "IDC_BTOOLS", "IDC_CHECK_YES", "IDC_CHECK_NO",
    "IDC_INSTALL_PATH_BROWER", "IDC_ICON_PATH_BROWER", "IDC_EXTRA_DATA", "IDS_NW_SOFTNAME", "IDS_STR_NAME_WARN_INFO",
    "IDS_STR_DIRPATH_WARN_INFO", "IDS_STR_SAME_DIRPATH_WARN_INFO", "IDS_STR_SAME_NAME_WARN_INFO",
    "IDS_STR_MODIFY_APP_WARN_INFO", "IDS_STR_DELETE_APP_NOT_SELECT_WARN_INFO", "IDS_STR_DELETE_APP_WARN_INFO",
    "IDS_STR_MODIFY_APP_NOT_SELECT_WARN_INFO", "IDS_STR_MODIFY_SUCCESS_WARN_INFO", "IDD_DIALOG_CUBESYNCONFIG",
    "IDC_STATIC_CUBESYNCONFIG_CUBE", "IDC_BUTTON_CUBESYNCONFIG_APPLY", "IDC_BUTTON_CLOSE", "IDC_STATIC_WALL_LIST",
    "IDS_STR_BROADCAST", "IDS_STR_WALL_TOO_LARGE", "IDS_STR_CUBESYNC_FAILED", "IDD_DLG_SET_PLAYBACK", "IDC_STATIC_STARTTIME",
    "IDC_STATIC_ENDTIME", "IDC_BTNQUERY", "IDC_STCBEGIN", "IDC_STCNOW", "IDS_ROOTTIME", "IDS_RECORDDAY", "IDS_RECORDHOUR",
    "IDS_PLAYBACKLENERROR", "IDS_WEB_CONTROL_NO_BROWSER", "IDS_WEB_CONTROL_NO_ADDRESS",
};

// For each language the test collects the keys that have a text and then looks up every entry of
// kKeys in that set. Missing keys are EXPECT failures, so one run names all of them; a file that
// doesn't load ends the test at once, and the languages after it are not looked at.
TEST(LanguageFiles, EveryKeyHasATextInEveryLanguage)
{
    for (const char *code : {"en", "chs", "cht"}) {
        const std::string file = std::string(PLEXA_RUNTIME_DIR) + "/lang/PlexaExplorer_" + code + ".xml";
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_file(file.c_str())) << file;
        std::set<std::string> present;
        // pugixml returns null nodes instead of failing, so a file without a Lang element gives an
        // empty set and every key is reported. An absent name attribute reads as "", just like an
        // empty one, and in both cases the key is left out of the set.
        for (pugi::xml_node item : doc.document_element().child("Lang").children("item"))
            if (*item.attribute("name").value())
                present.insert(item.attribute("oid").value());
        for (const char *key : kKeys)
            EXPECT_TRUE(present.count(key)) << key << " in " << file;
    }
}

// The key is whatever ResourceType2Str returns for the type, so renaming a type there also needs a
// new oid in all three files.
TEST(LanguageFiles, TheTypesOfTheResourceTreesHaveTheirNamesInEveryLanguage)
{
    // A tree names a root group by its type's text (the code's name as the
    // key); without one the operator would read "RT_SIGNAL".
    const int types[] = {RT_GROUP,     RT_USER,      RT_SIGNAL,     RT_MODE,          RT_PLAN,
                         RT_SIGNALPOLL, RT_WALL,     RT_MATRIX,     RT_MDEVICE,       RT_DVS,
                         RT_NDECOLLATOR, RT_DISTRIBUTOR, RT_PROCESSOR, RT_CUBE,       RT_PREVIEW,
                         RT_SCENE,     RT_MDEVICE_LAYOUT, RT_SPLIT_SCREEN, RT_KVMBOX, RT_SENDBOX,
                         RT_3RDRESOURCESERVER};
    for (const char *code : {"en", "chs", "cht"}) {
        const std::string file = std::string(PLEXA_RUNTIME_DIR) + "/lang/PlexaExplorer_" + code + ".xml";
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_file(file.c_str())) << file;
        std::set<std::wstring> present;
        // The oids are widened from UTF-8 because ResourceType2Str returns wide text; the set then
        // compares like with like.
        for (pugi::xml_node item : doc.document_element().child("Lang").children("item"))
            if (*item.attribute("name").value())
                present.insert(pugi::as_wide(item.attribute("oid").value()));
        for (int type : types) {
            // Has to come before the lookup: count() builds a std::wstring from the pointer, which
            // is undefined for null. A type without a name therefore ends the test and shows its
            // number.
            ASSERT_NE(ResourceType2Str(type), nullptr) << type;
            EXPECT_TRUE(present.count(ResourceType2Str(type))) << pugi::as_utf8(ResourceType2Str(type)) << " in " << file;
        }
    }
}

// Checks only that each file parses and holds at least one item under Lang; no key is looked up,
// so a text missing here goes unnoticed by this test.
TEST(LanguageFiles, TheCoreModuleFilesExist)
{
    for (const char *code : {"en", "chs", "cht"}) {
        const std::string file = std::string(PLEXA_RUNTIME_DIR) + "/lang/DULUI_" + code + ".xml";
        pugi::xml_document doc;
        EXPECT_TRUE(doc.load_file(file.c_str())) << file;
        // Also runs after a failed load. The document is then empty, the chained child() calls
        // pass a null node along, and this check simply fails as well, so EXPECT is enough above.
        EXPECT_TRUE(doc.document_element().child("Lang").child("item")) << file;
    }
}

} // namespace

namespace {

// The help pages promise the wall configuration tool only as the menu
// offers it: a program of its own, listed when it is installed.
TEST(HelpPages, TheWallToolIsPromisedOnlyWhereItIsInstalled)
{
    // One help page with the phrase that names the tool and the phrase that limits the promise;
    // both must stand in the same paragraph.
    struct Page {
        const char *file, *tool, *installed;
    };
    for (const Page &p : {Page{"tvken.html", "processor wall configuration tool", "only when it is installed"},
                          Page{"tvkchs.html", "处理器配墙工具", "只有安装在"},
                          Page{"tvkcht.html", "處理器配牆工具", "只有安裝在"}}) {
        SCOPED_TRACE(p.file);
        // Read as raw bytes and searched without any conversion, so the Chinese phrases match only
        // while the pages use the same encoding as the string literals above.
        std::ifstream in(std::string(PLEXA_RUNTIME_DIR) + "/" + p.file, std::ios::binary);
        ASSERT_TRUE(in);
        const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        int named = 0;
        // Only the exact tag "<p>" starts a paragraph; one with attributes is not seen. The next
        // search begins 3 characters on, past the tag just found, or it would find the same one
        // for ever.
        for (std::size_t at = page.find("<p>"); at != std::string::npos; at = page.find("<p>", at + 3)) {
            // Cuts from the opening tag up to the closing one: with "<p>" at 100 and "</p>" at 180
            // the text is the 80 characters from 100. Without a closing tag the length is huge and
            // substr stops at the end of the page.
            const std::string text = page.substr(at, page.find("</p>", at) - at);
            if (text.find(p.tool) == std::string::npos)
                continue;
            ++named;
            EXPECT_NE(text.find(p.installed), std::string::npos) << text;
        }
        // Exactly one paragraph may name the tool. With 0 the loop has checked nothing, for
        // instance because the phrase was reworded or broken over two lines, and the test must not
        // pass on that.
        EXPECT_EQ(named, 1);
    }
}

} // namespace
