// The plug-ins' hot-key option manager base: reading and writing the hot-key
// file, the defaults, the look-up of a key's binding and the option
// description with its choices.
#include "WallTestSupport.h"

#include <QCL_PluginKit/HotKeyOptManager.h>

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace walltest;

namespace {

// Twelve Ctrl keys, F1 to F12, unbound; as a plug-in ships them.
std::string TwelveCtrlKeys()
{
    // The text starts with the three bytes of a UTF-8 byte order mark and is spread over indented
    // lines, so loading the defaults has to cope with both.
    std::string s = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<result version=\"1\">\n"
                    "  <PluginSupportHotKey pluginID=\"{00000000-0000-0000-0000-000000000001}\" strModifier=\"Ctrl\" "
                    "nModifier=\"17\">\n    <HotKeyList>\n";
    // Key codes are 111 + i: i = 1 gives 112 for F1 and i = 12 gives 123 for F12. The tests below
    // count on F1 being 112 and F2 being 113.
    for (int i = 1; i <= 12; ++i)
        s += "      <item strKey=\"Ctrl + F" + std::to_string(i) + "\" nKey=\"" + std::to_string(111 + i) +
             "\" ResourceID=\"\"/>\n";
    return s + "    </HotKeyList>\n  </PluginSupportHotKey>\n</result>\n";
}

// The two hooks do nothing here, so what the tests observe comes from the base class, apart from
// the filter on choices.
class Manager : public pluginkit::CBaseHotKeyOptManager {
public:
    void OnHotKey(std::uint32_t, std::uint32_t) override {}
    void Initialize() override {}
    bool IsChoiceEnabled(const std::shared_ptr<TVK_RESOURCE> &r) const override
    {
        // A case-sensitive search anywhere in the name: "Plan disabled" is turned down, "Plan A"
        // passes.
        return r->name.find(L"disabled") == std::wstring::npos;
    }
};

// Gives each test a fresh temporary folder with a manager pointed at it. No hot-key file exists
// until a test writes or saves one, so a first load without WriteFile falls back to the default
// text.
class HotKeys : public WallFixture {
protected:
    void SetUp() override
    {
        WallFixture::SetUp();
        // mkdtemp overwrites the six X's in place, so this must be a writable array, and it holds
        // the real folder name only after the call.
        char pattern[] = "/tmp/wallview-hotkey-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        // Module folder and file name together lead to .SetHotKey/mode.xml below the folder, the
        // same path that WriteFile fills.
        m.SetModuleFolder(folder);
        m.SetFileName(L"mode.xml");
        m.SetDefaultText(TwelveCtrlKeys());
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the test's own folder first, the base fixture
        // last.
        fs::remove_all(folder);
        WallFixture::TearDown();
    }
    void WriteFile(const std::string &text)
    {
        // Needed because the sub-folder may not exist yet; calling it again on an existing folder
        // does no harm.
        fs::create_directories(folder / ".SetHotKey");
        // The stream is a temporary: it truncates an older file and closes at the end of the
        // statement, so the text is complete on disk before the next load.
        std::ofstream(folder / ".SetHotKey" / "mode.xml") << text;
    }
    fs::path folder;
    Manager m;
};

TEST_F(HotKeys, TheFileReplacesTheListAnEmptyListKeepsItAndAMissingModifierTextEmptiesIt)
{
    ASSERT_EQ(m.LoadHotKeyConfig(), 1); // no file: the defaults
    ASSERT_EQ(m.LiveSet().keys.size(), 12u);
    EXPECT_EQ(m.LiveSet().text, L"Ctrl");
    EXPECT_EQ(m.LiveSet().modifier, 17u);
    // Three items replace the twelve defaults and leave 3 keys. An empty list leaves the 12 in
    // place. Without strModifier the text becomes empty although the load before had set "Ctrl",
    // while the 12 keys still stay.
    struct {
        const char *file;
        std::size_t keys;
        const wchar_t *text;
    } cases[] = {
        {R"(<result version="1"><PluginSupportHotKey strModifier="Ctrl" nModifier="17"><HotKeyList>)"
         R"(<item strKey="Ctrl + 1" nKey="49" ResourceID="M1" ResourceName="Mode 1"/><item strKey="Ctrl + 2" nKey="50"/>)"
         R"(<item strKey="Ctrl + 3" nKey="51"/></HotKeyList></PluginSupportHotKey></result>)",
         3, L"Ctrl"},
        {R"(<result version="1"><PluginSupportHotKey strModifier="Ctrl" nModifier="17"><HotKeyList/></PluginSupportHotKey></result>)",
         12, L"Ctrl"},
        {R"(<result version="1"><PluginSupportHotKey nModifier="17"><HotKeyList/></PluginSupportHotKey></result>)", 12, L""},
    };
    for (const auto &c : cases) {
        // Clears what the previous case left, so that the 12 keys expected after an empty list can
        // come only from the defaults loaded on the next line.
        m.LiveSet() = {};
        ASSERT_EQ(m.LoadHotKeyConfig(), 1); // the defaults' twelve first
        WriteFile(c.file);
        ASSERT_EQ(m.LoadHotKeyConfig(), 1);
        EXPECT_EQ(m.LiveSet().keys.size(), c.keys) << c.file;
        EXPECT_EQ(m.LiveSet().text, c.text) << c.file;
        EXPECT_EQ(m.LiveSet().modifier, 17u) << c.file; // the code is kept
        // With the file gone, the first load of the next round finds none and takes the defaults
        // again.
        fs::remove(folder / ".SetHotKey" / "mode.xml");
    }
}

TEST_F(HotKeys, SavingWritesNoPluginIdAndReadsBackEqual)
{
    ASSERT_EQ(m.LoadHotKeyConfig(), 1);
    // text2 is saved as ResourceID and text3 as ResourceName, as the item expected below shows.
    m.LiveSet().keys.front().text2 = L"RT_MODE.1";
    m.LiveSet().keys.front().text3 = L"Morning";
    ASSERT_EQ(m.SaveHotKeyXml(), 1);
    std::ifstream in(folder / ".SetHotKey" / "mode.xml");
    const std::string saved((std::istreambuf_iterator<char>(in)), {});
    // The default text carries a pluginID, so this proves that saving drops the attribute rather
    // than that it was never there.
    EXPECT_EQ(saved.find("pluginID"), std::string::npos);
    // rfind from position 0 can match only at the start, so the file must begin with exactly this
    // text: no byte order mark, no encoding and no line breaks, although the defaults had all
    // three.
    EXPECT_EQ(saved.rfind("<?xml version=\"1.0\"?><result version=\"1\"><PluginSupportHotKey strModifier=\"Ctrl\" nModifier=\"17\">", 0), 0u)
        << saved;
    EXPECT_NE(saved.find(R"(<item strKey="Ctrl + F1" nKey="112" ResourceID="RT_MODE.1" ResourceName="Morning"/>)"),
              std::string::npos);
    // This manager gets no default text, so the twelve keys and "Morning" can come only from the
    // saved file.
    Manager again;
    again.SetModuleFolder(folder);
    again.SetFileName(L"mode.xml");
    ASSERT_EQ(again.LoadHotKeyConfig(), 1);
    ASSERT_EQ(again.LiveSet().keys.size(), 12u);
    EXPECT_EQ(again.LiveSet().keys.front().text3, L"Morning");
}

TEST_F(HotKeys, AnEmptyFileNameSavesNothingAndStillMakesTheFolder)
{
    m.SetFileName(L"");
    m.LoadHotKeyConfig();
    // Removed after the load, so the folder found below must have been made by the save itself,
    // which still answers 0.
    fs::remove_all(folder / ".SetHotKey");
    EXPECT_EQ(m.SaveHotKeyXml(), 0);
    EXPECT_TRUE(fs::is_directory(folder / ".SetHotKey"));
    EXPECT_TRUE(fs::is_empty(folder / ".SetHotKey"));
}

TEST_F(HotKeys, AFileThatDoesNotParseIsSetAsideAndTheDefaultsUsed)
{
    // The text breaks off inside a tag. The load nevertheless answers 1, because the defaults
    // stand in for the file.
    WriteFile("<result><PluginSupportHotKey");
    ASSERT_EQ(m.LoadHotKeyConfig(), 1);
    EXPECT_EQ(m.LiveSet().keys.size(), 12u);
    int aside = 0;
    // Counts the names that begin with "mode.xml.bad."; what follows that prefix is left open.
    // Exactly one such file may appear for one failed load.
    for (const auto &e : fs::directory_iterator(folder / ".SetHotKey"))
        aside += e.path().filename().string().rfind("mode.xml.bad.", 0) == 0 ? 1 : 0;
    EXPECT_EQ(aside, 1);
}

TEST_F(HotKeys, TheFirstOfTwoEqualKeyCodesWinsAndAnotherModifierFindsNothing)
{
    // Both items carry nKey 112 and differ in their ResourceID, so the answer tells which of them
    // the look-up picked.
    WriteFile(R"(<result version="1"><PluginSupportHotKey strModifier="Ctrl" nModifier="17"><HotKeyList>)"
              R"(<item strKey="a" nKey="112" ResourceID="first"/><item strKey="b" nKey="112" ResourceID="second"/>)"
              R"(</HotKeyList></PluginSupportHotKey></result>)");
    ASSERT_EQ(m.LoadHotKeyConfig(), 1);
    // A marker value: it must survive a failed look-up, which may not clear the caller's string.
    std::wstring id = L"untouched";
    EXPECT_EQ(m.GetHotKeyResourceID(16, 112, id), 0); // Shift on a Ctrl set
    EXPECT_EQ(id, L"untouched");
    // The modifier fits here but no item has code 113, the other way for a look-up to fail.
    EXPECT_EQ(m.GetHotKeyResourceID(17, 113, id), 0);
    EXPECT_EQ(m.GetHotKeyResourceID(17, 112, id), 1);
    EXPECT_EQ(id, L"first");
}

TEST_F(HotKeys, TheDescriptionOffersAnEmptyChoiceAndTheEnabledResources)
{
    {
        // The inner block ends the lock before the manager asks for the resources further down.
        std::lock_guard<std::mutex> g(walls->lock);
        for (const wchar_t *name : {L"Plan A", L"Plan disabled", L"Plan B"}) {
            auto r = std::make_shared<TVK_RESOURCE>(std::wstring(L"RT_WALL.") + name, RT_WALL, name, 0);
            walls->records.push_back(r);
        }
    }
    m.SetBindableType(RT_WALL);
    // Neither x nor y is the id of a record. F1 still shows "Plan B" below, so the shown value is
    // matched by ResourceName and not by ResourceID.
    WriteFile(R"(<result version="1"><PluginSupportHotKey strModifier="Ctrl" nModifier="17"><HotKeyList>)"
              R"(<item strKey="Ctrl + F1" nKey="112" ResourceID="x" ResourceName="Plan B"/>)"
              R"(<item strKey="Ctrl + F2" nKey="113" ResourceID="y" ResourceName="Gone"/>)"
              R"(</HotKeyList></PluginSupportHotKey></result>)");
    ASSERT_EQ(m.LoadHotKeyConfig(), 1);
    std::wstring text;
    m.GetXmlUI(text);
    XMLUI_DESCRIPTION d;
    ReadXmlUI(text, d);
    ASSERT_EQ(d.params.size(), 2u);
    std::vector<std::wstring> choices;
    for (const auto &o : d.params.front().options)
        choices.push_back(o.first);
    // "Plan disabled" is missing because IsChoiceEnabled turns it down; the leading empty choice
    // is what lets a page unbind a key.
    EXPECT_EQ(choices, (std::vector<std::wstring>{L"", L"Plan A", L"Plan B"}));
    EXPECT_EQ(d.params.front().value, L"Plan B");
    EXPECT_EQ(d.params.back().value, L""); // bound to a resource no longer there
    ASSERT_EQ(d.groups.size(), 1u);
    EXPECT_EQ(d.groups.front().members.size(), 2u);
    // Parsed a second time as plain XML, since the names of the elements do not show in the
    // description that ReadXmlUI fills.
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(pugi::as_utf8(text).c_str()));
    EXPECT_STREQ(doc.document_element().name(), "result");
    EXPECT_FALSE(doc.document_element().child("radiogroup"));
    EXPECT_EQ(m.Snapshot().keys.size(), 2u);
}

// Resources the master could not list are no "every binding is gone": each
// key offers and shows its own binding, so the page's save keeps it.
TEST_F(HotKeys, BindingsStayWhenTheResourcesCannotBeRead)
{
    {
        std::lock_guard<std::mutex> g(walls->lock);
        // A non-zero 64-bit status, with 0x10001 in the upper half and 0x25 in the lower, makes
        // the listing of resources fail instead of coming back empty.
        walls->typeStatus = (std::uint64_t(0x10001) << 32) | 0x25;
    }
    m.SetBindableType(RT_WALL);
    WriteFile(R"(<result version="1"><PluginSupportHotKey strModifier="Ctrl" nModifier="17"><HotKeyList>)"
              R"(<item strKey="Ctrl + F1" nKey="112" ResourceID="x" ResourceName="Plan B"/>)"
              R"(<item strKey="Ctrl + F2" nKey="113" ResourceID="" ResourceName=""/>)"
              R"(</HotKeyList></PluginSupportHotKey></result>)");
    ASSERT_EQ(m.LoadHotKeyConfig(), 1);
    std::wstring text;
    m.GetXmlUI(text);
    XMLUI_DESCRIPTION d;
    ReadXmlUI(text, d);
    ASSERT_EQ(d.params.size(), 2u);
    EXPECT_EQ(d.params.front().value, L"Plan B");
    std::vector<std::wstring> choices;
    for (const auto &o : d.params.front().options)
        choices.push_back(o.first);
    // No record named "Plan B" exists here either, but unlike the key bound to "Gone" in the test
    // before, the choice is offered because the list could not be had.
    EXPECT_EQ(choices, (std::vector<std::wstring>{L"", L"Plan B"}));
    EXPECT_EQ(d.params.back().value, L"");
    EXPECT_EQ(d.params.back().options.size(), 1u) << "an unbound key offers nothing more";
    // The first guard ended with its block, so the mutex can be locked again here.
    std::lock_guard<std::mutex> g(walls->lock);
    walls->typeStatus = 0;
}

TEST_F(HotKeys, APageChoiceBindsTheKeyToTheResourceOfThatNameOrUnbindsIt)
{
    {
        std::lock_guard<std::mutex> g(walls->lock);
        walls->records.push_back(std::make_shared<TVK_RESOURCE>(L"RT_WALL.morning", RT_WALL, L"Morning", 0));
    }
    m.SetBindableType(RT_WALL);
    ASSERT_EQ(m.LoadHotKeyConfig(), 1);
    m.SetHotKeyResource(L"Ctrl + F2", L"Morning");
    EXPECT_EQ(m.LiveSet().keys.front().text2, L"") << "no page item yet: nothing changes";
    EXPECT_EQ(std::next(m.LiveSet().keys.begin())->text3, L"");
    std::wstring text;
    // Builds the page items that SetHotKeyResource and FindHotKeyItem work on; the same call that
    // did nothing above takes effect from here on.
    m.GetXmlUI(text);
    ASSERT_TRUE(m.FindHotKeyItem(L"Ctrl + F2"));
    // Key names are compared with their case, so a lower-case spelling finds no item.
    EXPECT_EQ(m.FindHotKeyItem(L"ctrl + f2"), nullptr);
    struct Case {
        const wchar_t *key, *name, *id;
    };
    // The order matters, as all three act on the same key. The first binds it, the second keeps
    // the unknown name but must clear the id left by the first, and the last clears the name too.
    for (const Case &c : {Case{L"Ctrl + F2", L"Morning", L"RT_WALL.morning"}, Case{L"Ctrl + F2", L"No such", L""},
                          Case{L"Ctrl + F2", L"", L""}}) {
        m.SetHotKeyResource(c.key, c.name);
        const HOTKEY_DATA &f2 = *std::next(m.LiveSet().keys.begin());
        EXPECT_EQ(f2.key, 113u);
        EXPECT_EQ(f2.text3, c.name);
        EXPECT_EQ(f2.text2, c.id) << c.name;
        EXPECT_EQ(m.FindHotKeyItem(c.key)->value, c.name);
    }
    // F2 ended the loop unbound, so an id found on any key below could come only from this call.
    m.SetHotKeyResource(L"ctrl + f2", L"Morning"); // matches no key
    for (const HOTKEY_DATA &k : m.LiveSet().keys)
        EXPECT_TRUE(k.text2.empty()) << k.text1;
}

TEST_F(HotKeys, AFailedWriteAnswersZeroAndKeepsTheOldFile)
{
    ASSERT_EQ(m.LoadHotKeyConfig(), 1);
    // A folder where the file goes: the rename over it fails.
    fs::create_directories(folder / ".SetHotKey" / "mode.xml");
    EXPECT_EQ(m.SaveHotKeyXml(), 0);
    EXPECT_TRUE(fs::is_directory(folder / ".SetHotKey" / "mode.xml"));
    fs::remove_all(folder / ".SetHotKey" / "mode.xml");
    // With the obstacle gone the same manager saves without a new load, so the failed attempt did
    // not spoil its state.
    EXPECT_EQ(m.SaveHotKeyXml(), 1);
}

} // namespace
