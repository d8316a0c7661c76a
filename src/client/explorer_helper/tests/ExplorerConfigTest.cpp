// The explorer configuration file: values and their cache, sections kept
// apart, oids holding an apostrophe, the file's shape, lists, the language
// item that the language library reads, and an unreadable file set aside.
#include <QCL_PlexaExplorerHelper/ExplorerConfig.h>

#include <QCL_LanguageHelper/LanguageHelper.h>
#include <plexa_os/AtomicFile.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

class ExplorerConfig : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/qcl-cfg-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        file = dir / "PlexaExplorer.xml";
        SetExplorerConfigFileForTest(file.wstring());
    }
    void TearDown() override
    {
        SetExplorerConfigFileForTest(L"");
        fs::remove_all(dir);
    }
    void Write(const std::string &content)
    {
        ASSERT_TRUE(plexa::os::WriteFileAtomic(file, content));
        SetExplorerConfigFileForTest(file.wstring()); // reload
    }
    std::string Read() { return plexa::os::ReadWholeFile(file).value_or(""); }
    std::wstring Value(const wchar_t *oid, const wchar_t *section, std::wstring fallback = L"")
    {
        GetOidValueFromXML(oid, fallback, section);
        return fallback;
    }

    fs::path dir, file;
};

TEST_F(ExplorerConfig, DefaultsAreCachedUntilAWrite)
{
    EXPECT_EQ(Value(L"k", nullptr, L"first"), L"first");
    EXPECT_EQ(Value(L"k", nullptr, L"second"), L"first");
    EXPECT_FALSE(fs::exists(file)); // reading writes nothing
    PushOidValue2XML(L"k", L"set", nullptr);
    EXPECT_EQ(Value(L"k", nullptr, L"other"), L"set");
    SetExplorerConfigFileForTest(file.wstring());
    EXPECT_EQ(Value(L"k", L"config", L"other"), L"set");
}

TEST_F(ExplorerConfig, WritesCreateTheSectionWithOidBeforeValue)
{
    PushOidValue2XML(L"a", L"1", L"Fresh");
    const std::string text = Read();
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\"?>\r\n", 0), 0u) << text;
    EXPECT_NE(text.find("<PlexaExplorer>\r\n\t<Fresh>\r\n\t\t<item oid=\"a\" value=\"1\" />\r\n"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("\xEF\xBB\xBF"), std::string::npos);
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(ExplorerConfig, SectionsWithTheSameOidKeepTheirOwnValues)
{
    Write("<PlexaExplorer><A><item oid=\"k\" value=\"from A\"/></A><B><item oid=\"k\" value=\"from B\"/></B>"
          "</PlexaExplorer>");
    EXPECT_EQ(Value(L"k", L"A"), L"from A");
    EXPECT_EQ(Value(L"k", L"B"), L"from B");
    PushOidValue2XML(L"k", L"new B", L"B");
    EXPECT_EQ(Value(L"k", L"A"), L"from A");
    EXPECT_EQ(Value(L"k", L"B"), L"new B");
}

TEST_F(ExplorerConfig, OidsAreData)
{
    Write("<PlexaExplorer><config><item oid=\"it's\" value=\"v1\"/><item oid=\"x' or '1'='1\" value=\"v2\"/>"
          "</config></PlexaExplorer>");
    EXPECT_EQ(Value(L"it's", nullptr), L"v1");
    EXPECT_EQ(Value(L"a']|//*|x['", nullptr, L"dflt"), L"dflt");
    PushOidValue2XML(L"it's", L"v3", nullptr);
    PushOidValue2XML(L"\"quoted\" & <tagged>", L"v4", nullptr);
    SetExplorerConfigFileForTest(file.wstring());
    EXPECT_EQ(Value(L"it's", nullptr), L"v3");
    EXPECT_EQ(Value(L"\"quoted\" & <tagged>", nullptr), L"v4");
    EXPECT_EQ(Value(L"x' or '1'='1", nullptr), L"v2");
    std::wstring xml;
    GetOidAllValueFromXML(L"it's", xml, nullptr);
    EXPECT_EQ(xml, L"<item oid=\"it's\" value=\"v3\" />\n");

    // A section name that is no element name touches nothing.
    PushOidValue2XML(L"k", L"v", L"bad/section");
    PushOidValue2XML(L"k", L"v", L"x y");
    EXPECT_EQ(Read().find("bad"), std::string::npos);
    EXPECT_EQ(Value(L"k", L"bad/section", L"d"), L"d");
}

TEST_F(ExplorerConfig, WholeSectionsAndDeletesByValue)
{
    Write("<PlexaExplorer><RecentUser><item oid=\"u1\" value=\"u1\"/><item oid=\"u2\" value=\"U2\"/>"
          "<item oid=\"u1\" value=\"again\"/><item oid=\"u3\" value=\"U2\"/></RecentUser></PlexaExplorer>");
    OidValueMap all;
    GetOidFromXML(all, L"RecentUser");
    EXPECT_EQ(all, (OidValueMap{{L"u1", L"u1"}, {L"u2", L"U2"}, {L"u3", L"U2"}}));
    OidValueMap some{{L"u2", L""}, {L"zz", L"dflt"}};
    GetOidFromXML(some, L"RecentUser");
    EXPECT_EQ(some, (OidValueMap{{L"u2", L"U2"}, {L"zz", L"dflt"}}));

    EXPECT_EQ(Value(L"u1", L"RecentUser"), L"u1");
    DeleteNodeByValue(L"RecentUser", L"u2"); // case matters: nothing
    DeleteNodeByValue(L"RecentUser", L"U2"); // the first match only
    DeleteNodeByValue(L"RecentUser", L"u1");
    all.clear();
    GetOidFromXML(all, L"RecentUser");
    EXPECT_EQ(all, (OidValueMap{{L"u1", L"again"}, {L"u3", L"U2"}}));
    EXPECT_EQ(Value(L"u1", L"RecentUser"), L"again");
    EXPECT_EQ(Value(L"u2", L"RecentUser", L"gone"), L"gone");
}

TEST_F(ExplorerConfig, ListsIndexTheirEntriesByValue)
{
    EXPECT_FALSE(PushOidValue2XML_EX({}, L"Tools", L"tool"));
    EXPECT_TRUE(PushOidValue2XML_EX({{L"value", L"Calc"}, {L"path", L"/usr/bin/calc"}}, L"Tools", L"tool"));
    EXPECT_FALSE(PushOidValue2XML_EX({{L"value", L"Calc"}}, L"Tools", L"tool"));
    EXPECT_FALSE(PushOidValue2XML_EX({{L"path", L"x"}}, L"Tools", L"tool"));
    EXPECT_NE(
        Read().find("<item oid=\"tool\">\r\n\t\t\t<tool>\r\n\t\t\t\t<item path=\"/usr/bin/calc\" value=\"Calc\" />"),
        std::string::npos)
        << Read();

    SetExplorerConfigFileForTest(file.wstring()); // a new process: nothing indexed
    EXPECT_FALSE(DeleteItem(L"calc"));
    GetItems(L"Tools", L"tool");
    EXPECT_TRUE(DeleteItem(L"cALC"));
    EXPECT_FALSE(DeleteItem(L"Calc")); // the duplicate was never indexed twice
    EXPECT_FALSE(DeleteItem(nullptr));
    EXPECT_EQ(Read().find("/usr/bin/calc"), std::string::npos);
}

TEST_F(ExplorerConfig, TheLanguageItemIsWhatTheLanguageLibraryReads)
{
    PushOidValue2XML(L"language", L"cht", L"Lang");
    SetLangConfigFileForTest(file.wstring());
    ResetUIlangForTest();
    EXPECT_EQ(std::wstring(getUIlang()), L"cht");
    PushOidValue2XML(L"language", L"en", L"Lang");
    ResetUIlangForTest();
    EXPECT_EQ(std::wstring(getUIlang()), L"en");
    SetLangConfigFileForTest(L"");
    ResetUIlangForTest();
}

TEST_F(ExplorerConfig, AnUnreadableFileIsSetAsideBeforeItIsReplaced)
{
    const std::string broken = "<PlexaExplorer><config><item oid=\"k\" value=\"v\"></PlexaExplorer>";
    Write(broken);
    EXPECT_EQ(Value(L"k", nullptr, L"dflt"), L"dflt");
    PushOidValue2XML(L"n", L"1", nullptr);
    int aside = 0;
    for (const auto &e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("PlexaExplorer.xml.bad-", 0) == 0) {
            ++aside;
            EXPECT_EQ(plexa::os::ReadWholeFile(e.path()).value_or(""), broken);
        }
    EXPECT_EQ(aside, 1);
    EXPECT_NE(Read().find("oid=\"n\""), std::string::npos);
    PushOidValue2XML(L"n", L"2", nullptr); // set aside once only
    aside = 0;
    for (const auto &e : fs::directory_iterator(dir))
        aside += e.path().filename().string().rfind("PlexaExplorer.xml.bad-", 0) == 0;
    EXPECT_EQ(aside, 1);
}

} // namespace
