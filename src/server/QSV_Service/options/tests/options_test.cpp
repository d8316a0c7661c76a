// Option store, configuration items, option kinds and the option manager,
// against real files in a per-test folder.
#include "config_items.h"
#include "debug_log.h"
#include "debug_log_option.h"
#include "extra_options.h"
#include "option_store.h"
#include "option_texts.h"
#include "service_files.h"
#include "sys_opt_mgr.h"
#include "test_support.h"
#include "text_p.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>

using namespace qsv;
using qsvtest::ReadFile;
using qsvtest::WriteFile;

namespace {

// Shared input for several tests. The comment stands outside the root element, and "NoValue" has
// another attribute and two children but no value, so the tests can check what a write leaves in
// place.
const char *kServerConfig = R"(<?xml version="1.0" encoding="utf-8"?>
<!-- kept across saves -->
<result><config>
  <item oid="Num" value="12"/>
  <item oid="Neg" value=" -7"/>
  <item oid="Hex" value="0x1F"/>
  <item oid="Letters" value="abc"/>
  <item oid="Big" value="99999999999"/>
  <item oid="Empty" value=""/>
  <item oid="NoValue" other="x"><device><item value="a"/></device><keep/></item>
</config></result>)";

// Gives a test its own service directory and an option manager without registrations. The manager
// is process-wide, so it is reset on both sides of the test.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetServiceDir(dir.wpath());
        CSysOptMgr::GetInstance().ResetForTest();
    }
    void TearDown() override { CSysOptMgr::GetInstance().ResetForTest(); }
    std::filesystem::path file(const char *name) const { return dir.path() / name; }
    qsvtest::TempDir dir;
};

} // namespace

TEST_F(StoreTest, NumbersAreReadAsTheXmlLibraryConvertsThem)
{
    WriteFile(file("SERVERCONFIG.xml"), kServerConfig);
    struct Case {
        const wchar_t *key;
        // The fallback 55 is expected for the missing key alone. "abc" is present and converts to
        // 0, " -7" has its leading space skipped, "0x1F" is read as hexadecimal 31, and
        // 99999999999 is held at the largest int, 2147483647.
        int expected;
    } cases[] = {{L"Num", 12}, {L"Neg", -7}, {L"Hex", 31}, {L"Letters", 0}, {L"Big", 2147483647}, {L"Missing", 55}};
    for (const auto &c : cases)
        EXPECT_EQ(GetServerConfigInt(c.key, 55), c.expected) << ToUtf8(c.key);
}

TEST_F(StoreTest, ReadsUseFallbackFilesInOrder)
{
    WriteFile(file("SERVERCONFIG.xml"), kServerConfig);
    WriteFile(file("kvmboxcfg.xml"), R"(<result><config><item oid="K" value="fromKvm"/></config></result>)");
    WriteFile(file("DRUXPro.xml"),
              R"(<result><config><item oid="D" value="fromDrux"/><item oid="K" value="x"/></config></result>)");

    // A read leaves the variable untouched when it finds nothing, so it is preset before each call
    // and "dflt" afterwards means not found.
    std::wstring v = L"dflt";
    GetServerConfigString(L"K", v);
    // Both fallback files have "K"; kvmboxcfg.xml comes first and wins over the "x" in
    // DRUXPro.xml.
    EXPECT_EQ(v, L"fromKvm");
    v = L"dflt";
    GetServerConfigString(L"D", v); // kvmboxcfg loads but lacks the key: DRUXPro is not read
    EXPECT_EQ(v, L"dflt");
    v = L"dflt";
    GetServerConfigString(L"Empty", v); // an empty value is a value
    EXPECT_EQ(v, L"");

    // With kvmboxcfg.xml gone, the search moves on to DRUXPro.xml, and the same key "D" that was
    // not found above now is.
    std::filesystem::remove(file("kvmboxcfg.xml"));
    v = L"dflt";
    GetServerConfigString(L"D", v);
    EXPECT_EQ(v, L"fromDrux");
}

TEST_F(StoreTest, MissingSettingsFileIgnoresFallbacksAndIsNeverCreated)
{
    // The fallback has the key, but fallbacks are consulted only when the settings file itself
    // exists.
    WriteFile(file("kvmboxcfg.xml"), R"(<result><config><item oid="K" value="fromKvm"/></config></result>)");
    std::wstring v = L"dflt";
    GetServerConfigString(L"K", v);
    EXPECT_EQ(v, L"dflt");
    EXPECT_FALSE(SetServerConfigString(L"K", L"new")) << "nothing written, and it says so";
    EXPECT_FALSE(std::filesystem::exists(file("SERVERCONFIG.xml")));
    // The write to another configuration file follows the same rule: a missing file is not
    // created.
    WriteConfigItemValue(L"ServiceMgrConfig.xml", L"MASTER_SRV_INIT_STATUS", L"0");
    EXPECT_FALSE(std::filesystem::exists(file("ServiceMgrConfig.xml")));
}

TEST_F(StoreTest, WritesRoundTripKeepCommentsAndFillTheFirstItem)
{
    WriteFile(file("SERVERCONFIG.xml"), kServerConfig);
    // Three kinds of write: a key that is new, a key whose value is replaced, and an item that
    // exists without a value attribute.
    EXPECT_TRUE(SetServerConfigString(L"NewKey", L"v1"));
    EXPECT_TRUE(SetServerConfigString(L"Num", L"13"));
    EXPECT_TRUE(SetServerConfigString(L"NoValue", L"filled"));

    std::wstring v;
    GetServerConfigString(L"NewKey", v);
    EXPECT_EQ(v, L"v1");
    EXPECT_EQ(GetServerConfigInt(L"Num", 0), 13);
    v.clear();
    GetServerConfigString(L"NoValue", v);
    EXPECT_EQ(v, L"filled"); // the first item got the value; no twin item

    const std::string text = ReadFile(file("SERVERCONFIG.xml"));
    EXPECT_NE(text.find("kept across saves"), std::string::npos);
    // The first and last positions being equal means the text occurs once, so the write filled the
    // existing item and did not append a second one.
    EXPECT_EQ(text.find("oid=\"NoValue\""), text.rfind("oid=\"NoValue\""));
    // Setting the value leaves the item's child elements alone.
    EXPECT_NE(text.find("<keep"), std::string::npos);
}

TEST_F(StoreTest, WriteCreatesResultAndConfigInAnEmptyDocument)
{
    // The document parses but has no root element, so the write must build result, config and the
    // item itself before the value can be read back.
    WriteFile(file("SERVERCONFIG.xml"), "<?xml version=\"1.0\"?><!-- only a comment -->");
    EXPECT_TRUE(SetServerConfigString(L"A", L"1"));
    EXPECT_EQ(GetServerConfigInt(L"A", 0), 1);
}

TEST_F(StoreTest, ItemXmlIsPrintedAndReplacedByChildName)
{
    WriteFile(file("SERVERCONFIG.xml"), kServerConfig);
    std::wstring xml = GetServerConfigItemXml(L"NoValue");
    EXPECT_NE(xml.find(L"<device>"), std::wstring::npos);
    // The item is printed indented, with its direct children one tab in.
    EXPECT_NE(xml.find(L"\t<device>"), std::wstring::npos);
    EXPECT_EQ(GetServerConfigItemXml(L"Missing"), L"");

    // The outer VResource element is only a wrapper. Its children replace the item's children of
    // the same name: the new <device> takes the place of the old one, while <keep> and the
    // attribute "other" are not mentioned and stay.
    EXPECT_TRUE(
        SetServerConfigItemXml(L"NoValue", L"<VResource version=\"1\"><device><item value=\"b\"/></device></VResource>"));
    xml = GetServerConfigItemXml(L"NoValue");
    EXPECT_NE(xml.find(L"value=\"b\""), std::wstring::npos);
    EXPECT_EQ(xml.find(L"value=\"a\""), std::wstring::npos);
    EXPECT_NE(xml.find(L"<keep"), std::wstring::npos);
    EXPECT_NE(xml.find(L"other=\"x\""), std::wstring::npos);

    const std::string before = ReadFile(file("SERVERCONFIG.xml"));
    // Text that does not parse is refused before anything is written, so the file must be
    // identical afterwards.
    EXPECT_FALSE(SetServerConfigItemXml(L"NoValue", L"<not xml"));
    EXPECT_EQ(ReadFile(file("SERVERCONFIG.xml")), before);
}

TEST_F(StoreTest, KeysAreDataNotQueries)
{
    WriteFile(
        file("SERVERCONFIG.xml"),
        R"(<result><config><item oid="a' or '1'='1" value="tricky"/><item oid="plain" value="p"/></config></result>)");
    std::wstring v = L"none";
    // Pasted into an XPath condition, this key would make the condition true for each item and
    // return some item's value. Compared as plain text it equals no oid, so the variable keeps
    // "none".
    GetServerConfigString(L"' or '1'='1", v);
    EXPECT_EQ(v, L"none");
    // The same characters work as a key when an item really has that id, quotes included.
    GetServerConfigString(L"a' or '1'='1", v);
    EXPECT_EQ(v, L"tricky");
}

TEST_F(StoreTest, ServiceMgrConfigItemsAndServerAddresses)
{
    WriteFile(file("ServiceMgrConfig.xml"),
              R"(<result><config><item oid="MASTER_SRV_INIT_STATUS" value="1"/>
                 <item oid="SERVERIP"><serverip><item>tcp://127.0.0.1:9100</item><item>10.0.0.5</item></serverip></item>
                 <item oid="ATTR" value="127.0.0.1:9100"/>
                 <item oid="WILD"><serverip><item>192.168.1.5:1</item><item>0.0.0.0:7000</item></serverip></item>
                 </config></result>)");
    // Changes an existing item in a file other than the settings file; the read below confirms the
    // new value.
    WriteConfigItemValue(L"ServiceMgrConfig.xml", L"MASTER_SRV_INIT_STATUS", L"0");
    std::wstring xml = L"unchanged";
    ReadConfigItemXml(L"ServiceMgrConfig.xml", L"MASTER_SRV_INIT_STATUS", xml);
    EXPECT_NE(xml.find(L"value=\"0\""), std::wstring::npos);
    xml = L"unchanged";
    ReadConfigItemXml(L"ServiceMgrConfig.xml", L"NOPE", xml);
    // A missing key leaves the output as it was, so the caller's preset text survives.
    EXPECT_EQ(xml, L"unchanged");

    auto list = ReadServerIpList(L"SERVERIP", true);
    EXPECT_EQ(list, (std::map<std::string, int>{{"127.0.0.1", 9100}, {"10.0.0.5", 8989}}));
    // The attribute form gives the same address as the element form.
    EXPECT_EQ(ReadServerIpList(L"ATTR", true), (std::map<std::string, int>{{"127.0.0.1", 9100}}));
    EXPECT_EQ(ReadServerIpList(L"WILD", true), (std::map<std::string, int>{{"0.0.0.0", 7000}}));
    // The flag decides what a missing item gives: with true the wildcard address on port 8989,
    // with false an empty map.
    EXPECT_EQ(ReadServerIpList(L"NONE", true), (std::map<std::string, int>{{"0.0.0.0", 8989}}));
    EXPECT_TRUE(ReadServerIpList(L"NONE", false).empty());
}

// ---- option kinds -----------------------------------------------------------

TEST_F(StoreTest, OptionKindsApplyTextsAsDesigned)
{
    WriteFile(file("SERVERCONFIG.xml"), "<result><config/></result>");
    CBoolOption b(L"B", L"false");
    EXPECT_EQ(ResultStatus(b.SetValue(L"TRUE")), 0u);
    EXPECT_TRUE(b.IsEnabled());
    EXPECT_EQ(b.GetValue(), L"TRUE");
    // "1" is accepted like any other text, but only "true" switches the option on, so the flag
    // goes to false while the stored text stays "1".
    b.SetValue(L"1");
    EXPECT_FALSE(b.IsEnabled());
    EXPECT_EQ(b.GetValue(), L"1");

    // A number option takes whole numbers only: any other text is refused
    // (0x1012) and the value before it stays.
    CIntOption n(L"N", L"0");
    // One option runs through the rows in order, so a refused row is checked against the last
    // accepted one: after "12abc" the number is still 12. In "12abc" the scan counts two digits
    // and then meets "a"; in "- 3" the sign is followed by a space, so no digit is counted; the
    // empty text has none either. The text is kept with its spaces, as "+7 " shows.
    struct Case {
        const wchar_t *text;
        bool taken;
        int number; // the number afterwards
        const wchar_t *value;
    } cases[] = {{L"12", true, 12, L"12"},        {L"12abc", false, 12, L"12"}, {L" -5", true, -5, L" -5"},
                 {L"letters", false, -5, L" -5"}, {L"", false, -5, L" -5"},     {L"+7 ", true, 7, L"+7 "},
                 {L"- 3", false, 7, L"+7 "},      {L" -5", true, -5, L" -5"}};
    for (const auto &c : cases) {
        EXPECT_EQ(ResultStatus(n.SetValue(c.text)), c.taken ? 0u : 0x1012u) << ToUtf8(c.text);
        EXPECT_EQ(n.GetNumber(), c.number) << ToUtf8(c.text);
        EXPECT_EQ(n.GetValue(), c.value) << ToUtf8(c.text);
    }

    CComboxOption combo(L"C", L"a");
    combo.AddChoice(L"a");
    // The only choice is "a", yet another text is accepted: the choices are offered to the client
    // and not enforced.
    EXPECT_EQ(ResultStatus(combo.SetValue(L"not-a-choice")), 0u);

    // Accepted values were saved at once.
    std::wstring v;
    // The last accepted row was " -5", and the file has it with its leading space.
    GetServerConfigString(L"N", v);
    EXPECT_EQ(v, L" -5");
    GetServerConfigString(L"C", v);
    EXPECT_EQ(v, L"not-a-choice");
}

// A value the settings file did not take would hold only until the next
// start: the set answers "not stored" and the option keeps, and runs with,
// the value the file has.
TEST_F(StoreTest, ASetTheSettingsFileDidNotTakeAnswersNotStoredAndKeepsTheValue)
{
    const char *stored = R"(<result><config><item oid="N" value="4"/><item oid="Device-Lock"><device/></item>)"
                         R"(</config></result>)";
    // Each row spoils the settings file in a different way, after the options have loaded their
    // value from it.
    struct Case {
        const char *what;
        std::function<void()> spoil;
    } cases[] = {
        {"the file is gone", [&] { std::filesystem::remove(file("SERVERCONFIG.xml")); }},
        {"the file does not parse", [&] { WriteFile(file("SERVERCONFIG.xml"), "<result><config><item"); }},
        {"the file has another root", [&] { WriteFile(file("SERVERCONFIG.xml"), "<other/>"); }},
        // The writer's lock cannot be taken: the file cannot be written.
        {"the file cannot be locked", [&] { std::filesystem::create_directory(file("SERVERCONFIG.xml.lock")); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the directory that blocks the lock, so a round starts with a writable file in
        // whatever order the rows stand.
        std::filesystem::remove_all(file("SERVERCONFIG.xml.lock"));
        WriteFile(file("SERVERCONFIG.xml"), stored);
        CIntOption n(L"N", L"0");
        // The stored 4 has replaced the default 0, so the checks below can tell the kept value
        // from the default.
        ASSERT_EQ(n.GetNumber(), 4);
        auto &mgr = CSysOptMgr::GetInstance();
        mgr.ResetForTest();
        // A second option with the same id, owned by the manager, to send the same set through
        // SetSysOptValue.
        auto held = std::make_shared<CIntOption>(L"N", L"0");
        mgr.AddSysOpt(held);
        c.spoil();
        // SetValue applies 9 first and only then tries to store it. When that fails it applies the
        // old text "4" again, which is why the number is back at 4 and not just the text.
        EXPECT_EQ(n.SetValue(L"9"), MakeMasterResult(0x1000));
        EXPECT_EQ(n.GetValue(), L"4");
        EXPECT_EQ(n.GetNumber(), 4) << "what runs is what the file says";
        std::list<OpStatTree> results;
        {
            // The shared lock ends with this block and is not held when the manager is reset
            // below.
            auto lock = mgr.SharedLock();
            EXPECT_EQ(mgr.SetSysOptValue({L"N", L"9", {}, {}, {}, {}}, results), MakeMasterResult(0x1000));
        }
        // The status has to arrive in the result list as well as in the return value, and the list
        // must hold exactly one entry before front() is read.
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results.front().status, MakeMasterResult(0x1000));
        EXPECT_EQ(held->GetValue(), L"4");
        // The callback fails the test if it is called at all: locks may be handed on only after
        // they have been stored.
        CDeviceLockOpt locks([](const DeviceLockList &) { ADD_FAILURE() << "locks handed on that were not stored"; });
        std::wstring xml;
        BuildDeviceLockXml({{1, {L"x"}}}, xml);
        EXPECT_EQ(locks.SetValue(xml), MakeMasterResult(0x1000));
        // Drops the option registered in this round, so the next round does not meet it under the
        // same id.
        mgr.ResetForTest();
    }
    std::filesystem::remove_all(file("SERVERCONFIG.xml.lock"));
}

TEST_F(StoreTest, OptionLoadsStoredValueAndWritesNothingUntilSet)
{
    WriteFile(file("SERVERCONFIG.xml"), R"(<result><config><item oid="S" value="stored"/></config></result>)");
    const std::string before = ReadFile(file("SERVERCONFIG.xml"));
    // Loading only reads: "S" takes its stored text, "F" is not in the file and takes its default,
    // and neither default is written back.
    CLocalSysOpt stored(L"S", L"d");
    CLocalSysOpt fresh(L"F", L"fallback");
    EXPECT_EQ(stored.GetValue(), L"stored");
    EXPECT_EQ(fresh.GetValue(), L"fallback");
    EXPECT_EQ(ReadFile(file("SERVERCONFIG.xml")), before);
}

TEST_F(StoreTest, RefusedValueKeepsTheOldOneAndStoredGarbageFallsBack)
{
    WriteFile(file("SERVERCONFIG.xml"), R"(<result><config><item oid="DEBUG" value="LOUD"/></config></result>)");
    // Declared before the option because the sink refers to it; locals are destroyed in reverse
    // order, so the text outlives the option's sink.
    std::wstring printed;
    auto opt = std::make_shared<CDebugLogOpt>([&](const std::wstring &t) { printed += t; });
    // LoadValue reads "LOUD", ApplyValue refuses it, and the default is applied in its place.
    EXPECT_EQ(opt->GetValue(), L"DEBUG_NONE"); // stored garbage falls back
    EXPECT_FALSE(CurrentDebugLog()->IsEnable());

    EXPECT_EQ(opt->SetValue(L"debug_console"), MakeMasterResult(0));
    EXPECT_TRUE(CurrentDebugLog()->IsEnable());
    // A refused set must leave three things alone: the option's text, the running log, and the
    // file, which is read back below.
    EXPECT_EQ(opt->SetValue(L"LOUDER"), MakeMasterResult(0x1012));
    EXPECT_EQ(opt->GetValue(), L"debug_console");
    EXPECT_TRUE(CurrentDebugLog()->IsEnable());
    std::wstring v;
    GetServerConfigString(L"DEBUG", v);
    EXPECT_EQ(v, L"debug_console");

    CurrentDebugLog()->LogTextA("abc");
    CurrentDebugLog()->LogTextW(L"xyz");
    CDebugLogAgent agent;
    agent.LogFormatW(L"%ls", L"ignored");
    // The comparison below needs this switch to come first, since text may still be queued in the
    // console log. The agent's "ignored" does not appear in the result.
    opt->SetValue(L"DEBUG_NONE"); // the console log prints what is queued before it goes
    EXPECT_EQ(printed, L"abcxyz");
    EXPECT_FALSE(agent.IsEnable());
    // The current log is process-wide and would otherwise stay set after this test.
    SetCurrentDebugLog(nullptr);
}

TEST(DebugLogTest, FormattedOutputIsCutToTheBuffer)
{
    std::wstring printed;
    {
        // The inner block destroys the log, which prints what is still queued, before the
        // collected text is compared.
        CConsoleDebugLog log([&](const std::wstring &t) { printed += t; });
        // A size of 8 cuts the twenty characters to "01234567".
        log.LogFormatNW(8, L"%ls", L"0123456789abcdefghij");
        // A size of 0 does not cut the text to nothing: "42-n" comes out whole.
        log.LogFormatNA(0, "%d-%s", 42, "n");
    }
    EXPECT_EQ(printed, L"01234567"
                       L"42-n");
}

TEST_F(StoreTest, GroupsAndXmlUi)
{
    CGroupOption g(L"G");
    g.AddItem(L"A");
    g.AddItem(L"B");
    g.AddItem(L"a");
    // Removal ignores case and takes out every match, so "a" removes both "A" and "a" and leaves
    // "B".
    g.RemoveItem(L"a");
    EXPECT_EQ(g.Members(), (std::list<std::wstring>{L"B"}));

    WriteFile(file("SERVERCONFIG.xml"), "<result><config/></result>");
    CBoolOption x(L"X", L"false");
    x.SetValue(L"true");
    std::wostringstream os;
    x.WriteXmlUI(os);
    // The choices appear in the order the constructor adds them, false before true. The default
    // stays "false" after the set, and there is no name attribute because the text table lacks
    // "X".
    EXPECT_EQ(os.str(), L"<item oid=\"X\" type=\"string\" value=\"true\" ui=\"combox\"><default>false</default>"
                        L"<option><item oid=\"false\">false</item><item oid=\"true\">true</item></option></item>");
    std::wostringstream os2;
    // The id and the value both hold characters that need escaping, and the value is written
    // twice, as an attribute and inside <default>.
    CLocalSysOpt esc(L"E<", L"a&b");
    esc.WriteXmlUI(os2);
    EXPECT_EQ(os2.str(),
              L"<item oid=\"E&lt;\" type=\"string\" value=\"a&amp;b\" ui=\"edit\"><default>a&amp;b</default></item>");
}

// A key of the text table is described with its caption and description
// for people; the key and the value written stay exactly as they were, and
// a key the table lacks gets neither (its row shows the key).
TEST_F(StoreTest, DescriptionsCarryTheCaptionAndDescriptionOfTheKey)
{
    WriteFile(file("SERVERCONFIG.xml"), "<result><config/></result>");
    const OptionText *texts = FindOptionText(L"AllowBreloUseManyProc");
    // Stops the test here if the key is missing, since the pointer is dereferenced below.
    ASSERT_NE(texts, nullptr);
    CBoolOption known(L"AllowBreloUseManyProc", L"false");
    std::wostringstream os;
    known.WriteXmlUI(os);
    // The order is fixed: default, then description, then the choices, because the shared opening
    // part writes the first two before the choice list is added. Caption and description are
    // compared unescaped, so this row must not hold characters that escaping would change.
    EXPECT_EQ(os.str(), std::wstring(L"<item oid=\"AllowBreloUseManyProc\" name=\"") + texts->caption +
                            L"\" type=\"string\" value=\"false\" ui=\"combox\"><default>false</default><desc name=\"" +
                            texts->description +
                            L"\" /><option><item oid=\"false\">false</item><item oid=\"true\">true</item></option></item>");
    CGroupOption group(L"@Develop-Debug");
    group.AddItem(L"KANDOR");
    std::wostringstream og;
    group.WriteXmlUI(og);
    EXPECT_NE(og.str().find(std::wstring(L"<item oid=\"@Develop-Debug\" name=\"") + FindOptionText(L"@Develop-Debug")->caption),
              std::wstring::npos)
        << og.str();
    EXPECT_NE(og.str().find(L"<list><item oid=\"KANDOR\" /></list>"), std::wstring::npos) << og.str();
    // Keys are compared exactly: another spelling is another key.
    EXPECT_EQ(FindOptionText(L"allowbreloUseManyProc"), nullptr);
    CLocalSysOpt unknown(L"NotAnOption", L"v");
    std::wostringstream ou;
    unknown.WriteXmlUI(ou);
    EXPECT_EQ(ou.str(), L"<item oid=\"NotAnOption\" type=\"string\" value=\"v\" ui=\"edit\"><default>v</default></item>");
    // Every row of the table: one key once, a caption that is not the key,
    // a description, and text that the description's markup carries as it is.
    std::set<std::wstring> keys;
    for (const OptionText &t : OptionTexts()) {
        // insert reports false in second when the key is already in the set, which is how a
        // repeated row is found.
        EXPECT_TRUE(keys.insert(t.oid).second) << "twice: " << ToUtf8(t.oid);
        EXPECT_FALSE(std::wstring(t.caption).empty()) << ToUtf8(t.oid);
        EXPECT_NE(std::wstring(t.caption), t.oid);
        EXPECT_FALSE(std::wstring(t.description).empty()) << ToUtf8(t.oid);
    }
}

TEST_F(StoreTest, ManagerReadsSetsAndDescribes)
{
    WriteFile(
        file("SERVERCONFIG.xml"),
        R"(<result><config><item oid="FromStore" value="s"/><item oid="Device-Lock"><device/></item></config></result>)");
    auto &mgr = CSysOptMgr::GetInstance();
    std::wostringstream empty;
    mgr.WriteXmlUI(empty);
    // The three sections are written even when no option is registered.
    EXPECT_EQ(empty.str(), L"<xml_ui version=\"1\"><param></param><group></group><radiogroup></radiogroup></xml_ui>");

    mgr.AddSysOpt(std::make_shared<CLocalSysOpt>(L"A", L"va"));
    mgr.AddSysOpt(std::make_shared<CLocalSysOpt>(L"B", L"vb"));
    mgr.AddHiddenSysOpt(std::make_shared<CLocalSysOpt>(L"H", L"vh"));
    mgr.AddSysOpt(std::make_shared<CGroupOption>(L"@G"));
    // One call both registers the option and lists its id in the group; the description below
    // shows "M" inside "@G".
    mgr.AddSysOptToGroup(L"@G", std::make_shared<CLocalSysOpt>(L"M", L"vm"));
    // No group has this id. The call must simply be survived, and no "@Nope" group may appear in
    // the section checked below.
    mgr.AddSysOptToGroup(L"@Nope", std::make_shared<CLocalSysOpt>(L"N", L"vn"));

    std::list<DEVICE_OPTION_VALUE> values;
    std::list<OpStatTree> results;
    // Six keys are asked for and "Z" exists neither as an option nor in the file. It gets a result
    // of 0x1015 but no value, which makes five values, six results and an overall status of 1. The
    // hidden "H" is readable, and "FromStore" is read from the file without being registered.
    EXPECT_EQ(mgr.GetSysOptValue({L"A", L"Z", L"B", L"H", L"FromStore", L"Device-Lock"}, values, results),
              MakeMasterResult(1));
    ASSERT_EQ(values.size(), 5u);
    ASSERT_EQ(results.size(), 6u);
    auto r = results.begin();
    EXPECT_EQ((r++)->status, MakeMasterResult(0));
    EXPECT_EQ((r++)->status, MakeMasterResult(0x1015));
    auto v = values.begin();
    EXPECT_EQ(v->oid, L"A");
    EXPECT_EQ((v++)->value, L"va");
    EXPECT_EQ((v++)->oid, L"B");
    EXPECT_EQ((v++)->value, L"vh");
    EXPECT_EQ((v++)->value, L"s");
    // "Device-Lock" has no value attribute, so the text returned is the item itself.
    EXPECT_NE(v->value.find(L"<device"), std::wstring::npos); // the item's XML

    values.clear();
    results.clear();
    // An empty request succeeds and adds no results.
    EXPECT_EQ(mgr.GetSysOptValue({}, values, results), MakeMasterResult(0));
    EXPECT_TRUE(results.empty());

    // Clients read unregistered keys only from the allow-list.
    values.clear();
    results.clear();
    WriteFile(file("SERVERCONFIG.xml"),
              R"(<result><config><item oid="Secret" value="s"/><item oid="Snapshot" value="auto"/></config></result>)");
    // Both keys are in the file and neither is registered. "Secret" is not on the list and counts
    // as a failure, so the overall status is 1 and only the value of "Snapshot" is returned.
    EXPECT_EQ(mgr.GetSysOptValueForClient({L"Secret", L"Snapshot"}, values, results), MakeMasterResult(1));
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values.front().value, L"auto");
    // The backup wall's zoom rates, an item with child elements, which the
    // client program reads for the titles of walls with backup processors.
    values.clear();
    results.clear();
    WriteFile(file("SERVERCONFIG.xml"), R"(<result><config><item oid="BakWallZoomRate"><ZoomRate>)"
                                        R"(<item value="100"/></ZoomRate></item></config></result>)");
    EXPECT_EQ(mgr.GetSysOptValueForClient({L"BakWallZoomRate"}, values, results), MakeMasterResult(0));
    ASSERT_EQ(values.size(), 1u);
    EXPECT_NE(values.front().value.find(L"<ZoomRate>"), std::wstring::npos);
    // The models with a live mode preview and the mode editor's two
    // settings, which the client reads at login and when it saves a mode.
    values.clear();
    results.clear();
    WriteFile(file("SERVERCONFIG.xml"),
              R"(<result><config><item oid="EnableProcessorModePreview"><device><item oid="FAKE MODEL" value="true"/>)"
              R"(</device></item><item oid="CloseDesktopWndWhenSaveMode" value="true"/>)"
              R"(<item oid="AreaColor" value="#102030"/></config></result>)");
    EXPECT_EQ(mgr.GetSysOptValueForClient({L"EnableProcessorModePreview", L"CloseDesktopWndWhenSaveMode", L"AreaColor"},
                                          values, results),
              MakeMasterResult(0));
    // The values come back in the order of the request, which the front, next and back checks rely
    // on.
    ASSERT_EQ(values.size(), 3u);
    EXPECT_NE(values.front().value.find(L"FAKE MODEL"), std::wstring::npos);
    EXPECT_EQ(std::next(values.begin())->value, L"true");
    EXPECT_EQ(values.back().value, L"#102030");

    results.clear();
    {
        // Both sets run under the manager's shared lock, which the caller takes; it is released
        // before the description is written and the registrations are cleared.
        auto lock = mgr.SharedLock();
        EXPECT_EQ(mgr.SetSysOptValue({L"Unknown", L"x", {}, {}, {}, {}}, results), MakeMasterResult(0x1015));
        EXPECT_EQ(mgr.SetSysOptValue({L"A", L"new", {}, {}, {}, {}}, results), MakeMasterResult(0));
    }
    // The result entry records the attempted value even though the key was unknown.
    EXPECT_EQ(results.front().action, L"value=x");
    std::wstring stored;
    GetServerConfigString(L"A", stored);
    EXPECT_EQ(stored, L"new");
    GetServerConfigString(L"Unknown", stored);
    EXPECT_EQ(stored, L"new"); // unchanged: unknown keys are written nowhere

    std::wostringstream ui;
    mgr.WriteXmlUI(ui);
    const std::wstring text = ui.str();
    // "H" could be read by its id above, but hidden options are left out of the description.
    EXPECT_EQ(text.find(L"oid=\"H\""), std::wstring::npos);
    EXPECT_NE(text.find(L"<group><item oid=\"@G\"><list><item oid=\"M\" /></list></item></group>"), std::wstring::npos);

    // Clears the ordinary registrations and keeps the hidden ones. "A" can still be read because
    // its value "new" was stored, while "vh" was never written to the file and can only come from
    // the option object.
    mgr.ClearRegistered();
    values.clear();
    results.clear();
    mgr.GetSysOptValue({L"A", L"H"}, values, results);
    ASSERT_EQ(values.size(), 2u); // A from the store now, H still registered
    EXPECT_EQ(values.back().value, L"vh");
}
