// Language texts: files for "chs", "cht", "en" and an unknown code are made in
// a per-test folder, the configured language is set through a configuration
// file there, and each lookup shows which file (or fallback) a text came from.
#include <QCL_LanguageHelper/LanguageHelper.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The language code, the locale override and the text tables live in process-wide variables, so
// the fixture puts them into a known state before each test; otherwise a result could depend on
// which test ran earlier.
class LanguageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Process id and test name keep the folders of test processes running at the same time
        // apart.
        dir = fs::temp_directory_path() / ("qcl-lang-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "lang");
        UnloadLangDesc();
        // No file exists at this path until configure() writes one; until then getUIlang() falls
        // through to the locale set next, and de_DE gives "en".
        SetLangConfigFileForTest((dir / "PlexaExplorer.xml").wstring());
        OverrideSystemLocale(L"de_DE.UTF-8");
        // The two overrides above do not drop codes already cached by getUIlang(), so the caches
        // are cleared separately.
        ResetUIlangForTest();
        writeLang("Mod_chs.xml", R"(<item oid="IDOK" name="确定"/><item oid="ONLY_CHS" name="c"/>)");
        writeLang("Mod_cht.xml", R"(<item oid="IDOK" name="確定"/>)");
        writeLang(
            "Mod_en.xml",
            R"(<item oid="IDOK" name="OK"/><item oid="IDCANCEL" name="Cancel"/><item oid="1001" name="num"/><item oid="-1" name="minus"/>)");
        writeLang("Mod_jp.xml", R"(<item oid="IDOK" name="jp-ok"/>)");
    }
    void TearDown() override
    {
        UnloadLangDesc();
        fs::remove_all(dir);
    }
    void writeLang(const std::string &name, const std::string &items)
    {
        std::ofstream(dir / "lang" / name)
            << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root><Lang>" << items << "</Lang></root>";
    }
    void configure(const std::string &value)
    {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // anything reads it. The "other" item comes first to show that the value is chosen by its
        // oid and not by position.
        std::ofstream(dir / "PlexaExplorer.xml")
            << "<PlexaExplorer><Lang><item oid=\"other\" value=\"x\"/><item oid=\"language\" value=\"" << value
            << "\"/></Lang></PlexaExplorer>";
        // getUIlang() keeps the first non-empty configured value, so without this a second
        // configure() in one test would have no effect.
        ResetUIlangForTest();
    }
    // The trailing slash is required: LoadLangDesc() joins the strings directly, as in ".../lang/"
    // + "Mod" + "_" + "chs" + ".xml".
    std::wstring folder() const { return (dir / "lang").wstring() + L"/"; }

    fs::path dir;
};

} // namespace

TEST_F(LanguageTest, KnownCodesReadTheirOwnFileOnly)
{
    const struct {
        const char *configured;
        const wchar_t *ok;
    } cases[] = {{"chs", L"确定"}, {"cht", L"確定"}, {"en", L"OK"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.configured);
        // Loads merge into the same "Mod" table, so ONLY_CHS from the first round would otherwise
        // still be there in the next ones.
        UnloadLangDesc();
        configure(c.configured);
        LoadLangDesc(folder(), L"Mod");
        EXPECT_EQ(getLangDesc(L"Mod", L"IDOK"), c.ok);
        // English is left out because Mod_en.xml itself holds IDCANCEL.
        if (std::string(c.configured) != "en") {
            // No English fallback table for a known code.
            EXPECT_EQ(getLangDesc(L"Mod", L"IDCANCEL"), L"");
        }
        EXPECT_EQ(getLangDesc(L"Mod", L"NO_SUCH_KEY"), L"");
    }
}

TEST_F(LanguageTest, UnknownCodeTakesMissingKeysFromEnglish)
{
    configure("jp");
    EXPECT_STREQ(getUIlang(), L"jp");
    // This fills two tables, "Mod" from Mod_jp.xml and "Mod_en" from Mod_en.xml; a lookup tries
    // them in that order.
    LoadLangDesc(folder(), L"Mod");
    EXPECT_EQ(getLangDesc(L"Mod", L"IDOK"), L"jp-ok");
    EXPECT_EQ(getLangDesc(L"Mod", L"IDCANCEL"), L"Cancel");
    EXPECT_EQ(getLangDesc(L"Mod", L"ONLY_CHS"), L"");
}

TEST_F(LanguageTest, MissingLanguageFileFallsBackOnEnglish)
{
    configure("fr");
    // With no Mod_fr.xml, the English texts go straight into the "Mod" table and no "Mod_en" table
    // is made.
    LoadLangDesc(folder(), L"Mod");
    EXPECT_EQ(getLangDesc(L"Mod", L"IDOK"), L"OK");
    configure("chs");
    LoadLangDesc(folder(), L"Other"); // neither file exists: empty table
    EXPECT_EQ(getLangDesc(L"Other", L"IDOK"), L"");
}

TEST_F(LanguageTest, CapitalCodeIsKeptAndCountsAsKnown)
{
    configure("CHS");
    EXPECT_STREQ(getUIlang(), L"CHS");
    // The code enters the file name unchanged, so on a case-sensitive file system this is a
    // different file from Mod_chs.xml.
    writeLang("Mod_CHS.xml", R"(<item oid="IDOK" name="upper"/>)");
    LoadLangDesc(folder(), L"Mod");
    EXPECT_EQ(getLangDesc(L"Mod", L"IDOK"), L"upper");
    EXPECT_EQ(getLangDesc(L"Mod", L"IDCANCEL"), L""); // known: no English table
}

TEST_F(LanguageTest, AutomaticChoiceFollowsTheSystem)
{
    // An empty value counts as not configured. "zh_HK" has a region other than CN or Hans and
    // gives "cht"; in "zhx_CN" the third character is no separator, so it is not taken as Chinese.
    const struct {
        const char *configured;
        const wchar_t *locale;
        const wchar_t *expected;
    } cases[] = {
        {"AUTO", L"zh_CN.UTF-8", L"chs"},
        {"auto", L"zh_TW.UTF-8", L"cht"},
        {"auto", L"zh_HK", L"cht"},
        {"", L"de_DE.UTF-8", L"en"},
        {"auto", L"", L"en"},
        {"auto", L"zhx_CN", L"en"},
    };
    for (const auto &c : cases) {
        configure(c.configured);
        OverrideSystemLocale(c.locale);
        ResetUIlangForTest();
        EXPECT_STREQ(getUIlang(), c.expected) << c.configured;
    }
    fs::remove(dir / "PlexaExplorer.xml");
    OverrideSystemLocale(L"zh_CN");
    // The last case left "en" cached as the system language, which would hide the new locale.
    ResetUIlangForTest();
    EXPECT_STREQ(getUIlang(), L"chs");
}

TEST_F(LanguageTest, ResultWindowsAreChineseWhateverTheUiLanguage)
{
    for (const char *configured : {"en", "cht", "chs"}) {
        configure(configured);
        EXPECT_EQ(ResultWindowLanguage(), L"CHS") << configured;
    }
}

TEST_F(LanguageTest, LookupRules)
{
    configure("en");
    LoadLangDesc(folder(), L"Mod");
    EXPECT_EQ(getLangDesc(L"mod", L"IDOK"), L""); // module names compare exactly
    EXPECT_EQ(getLangDesc(L"Mod", L"idok"), L"");
    EXPECT_EQ(getLangDescFromId(L"Mod", 1001), L"num");
    // The id is turned into decimal text, so -1 finds the oid "-1".
    EXPECT_EQ(getLangDescFromId(L"Mod", -1), L"minus");

    // A second load keeps the union, the later texts winning.
    writeLang("Mod_en.xml", R"(<item oid="IDOK" name="OK2"/><item oid="NEW" name="n"/>)");
    LoadLangDesc(folder(), L"Mod");
    EXPECT_EQ(getLangDesc(L"Mod", L"IDOK"), L"OK2");
    EXPECT_EQ(getLangDesc(L"Mod", L"IDCANCEL"), L"Cancel");
    EXPECT_EQ(getLangDesc(L"Mod", L"NEW"), L"n");

    UnloadLangDesc();
    EXPECT_EQ(getLangDesc(L"Mod", L"IDOK"), L"");
}

TEST_F(LanguageTest, MalformedFilesAndUnsafeNamesLoadNothing)
{
    configure("en");
    // The unclosed element makes parsing fail, and loadInto() returns before it copies any item,
    // leaving the "Bad" table empty.
    std::ofstream(dir / "lang" / "Bad_en.xml") << "<root><Lang><item oid=\"A\" name=\"a\"";
    LoadLangDesc(folder(), L"Bad");
    EXPECT_EQ(getLangDesc(L"Bad", L"A"), L"");
    // The file sits one level above "lang", exactly where "../NoLang" would lead; the ".." makes
    // LoadLangDesc() return before it opens a file or creates a table.
    std::ofstream(dir / "NoLang_en.xml") << "<root><item oid=\"A\" name=\"a\"/></root>";
    LoadLangDesc(folder(), L"../NoLang");
    EXPECT_EQ(getLangDesc(L"../NoLang", L"A"), L"");
}

TEST(LanguageList, HasThreeLanguagesWithEnglishDefault)
{
    const UILANG_ITEM *items = enumUIlang();
    ASSERT_NE(items, nullptr);
    EXPECT_STREQ(items[0].code, L"chs");
    EXPECT_STREQ(items[1].code, L"cht");
    EXPECT_STREQ(items[2].code, L"en");
    EXPECT_NE(items[2].isDefault, 0);
    // The null code ends the list, so callers can walk it without a count.
    EXPECT_EQ(items[3].code, nullptr);
    const std::wstring path = getLangPath();
    // Six is the length of "/lang/"; the closing slash lets the path be passed to LoadLangDesc()
    // as it is.
    EXPECT_EQ(path.substr(path.size() - 6), L"/lang/");
}
