// Special and default options against a settings file in a per-test folder.
#include "default_options.h"
#include "master_xml.h"
#include "option_store.h"
#include "service_files.h"
#include "extra_options.h"
#include "sys_opt_mgr.h"
#include "text_p.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QSV_CommonHelper/EnumTables.h>

#include <sstream>

using namespace qsv;
using qsvtest::WriteFile;

namespace {
// The option manager is one object for the whole process, so it is reset both before and after a
// test: options registered by one test must not be found by the next. The service directory points
// at the test's own folder, which is where the settings file is looked up.
class SpecialOptions : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetServiceDir(dir.wpath());
        CSysOptMgr::GetInstance().ResetForTest();
    }
    void TearDown() override { CSysOptMgr::GetInstance().ResetForTest(); }
    qsvtest::TempDir dir;
};
} // namespace

TEST_F(SpecialOptions, InterconnectionListsDisabledDevices)
{
    WriteFile(
        dir.path() / "SERVERCONFIG.xml",
        R"(<result><config><item oid="EnableInterconnection" value="false"><device><item value="A"/><item value="b"/></device></item></config></result>)");
    CEnableInterconnection opt;
    // The file lists "A" and "b" while the test asks for "a" and "B", so ids match without regard
    // to case. "C" is not listed and stays enabled although the option itself is false.
    EXPECT_FALSE(opt.IsDeviceEnabled(L"a"));
    EXPECT_FALSE(opt.IsDeviceEnabled(L"B"));
    EXPECT_TRUE(opt.IsDeviceEnabled(L"C"));
    opt.SetValue(L"true");
    // With the option true, the listed device counts as enabled too.
    EXPECT_TRUE(opt.IsDeviceEnabled(L"a"));
}

TEST_F(SpecialOptions, DeviceLockMergesByType)
{
    const int t1 = 1, t3 = 3, t7 = 7;
    auto name = [](int t) { return std::wstring(ResourceType2Str(t)); };
    WriteFile(dir.path() / "SERVERCONFIG.xml", "<result><config/></result>");
    DeviceLockList stored = {{t1, {L"x"}}, {t3, {L"y"}}};
    std::wstring xml;
    BuildDeviceLockXml(stored, xml);
    // The stored list has to be in the file before SetValue runs, since the incoming list is
    // merged into it.
    ASSERT_TRUE(SetServerConfigItemXml(L"Device-Lock", xml));

    DeviceLockList handed;
    CDeviceLockOpt opt([&](const DeviceLockList &l) { handed = l; });
    // Type 3 is in both lists and type 7 only in the new one. The merge keeps type 1 with "x",
    // replaces "y" by "z" for type 3 and adds type 7, which makes three entries.
    DeviceLockList incoming = {{t3, {L"z"}}, {t7, {L"w"}}};
    BuildDeviceLockXml(incoming, xml);
    EXPECT_EQ(opt.SetValue(xml), MakeMasterResult(0));

    DeviceLockList now;
    ParseDeviceLockList(GetServerConfigItemXml(L"Device-Lock"), now);
    // An ASSERT, not an EXPECT: the iterator steps below would run past the end of a shorter list.
    // They also rely on the entries coming back in ascending order of type.
    ASSERT_EQ(now.size(), 3u);
    auto it = now.begin();
    EXPECT_EQ(it->type, t1);
    EXPECT_EQ((it++)->ids, std::set<std::wstring>{L"x"});
    EXPECT_EQ(it->type, t3);
    EXPECT_EQ((it++)->ids, std::set<std::wstring>{L"z"});
    EXPECT_EQ(it->type, t7);
    // The callback receives the merged list of three entries, not the two that were sent in.
    EXPECT_EQ(handed.size(), 3u);
    EXPECT_EQ(opt.GetValue(), L"");

    // An empty name clears the type but keeps the entry; garbage changes nothing.
    std::wstring clear =
        L"<VResource version=\"1\"><device><item type=\"" + name(t3) + L"\"><name/></item></device></VResource>";
    EXPECT_EQ(opt.SetValue(clear), MakeMasterResult(0));
    // A text that does not parse is still answered with status 0, so the list read back below is
    // what shows that it changed nothing.
    EXPECT_EQ(opt.SetValue(L"<<garbage"), MakeMasterResult(0));
    now.clear();
    ParseDeviceLockList(GetServerConfigItemXml(L"Device-Lock"), now);
    ASSERT_EQ(now.size(), 3u);
    // The second entry is type 3: still present, now with no ids.
    EXPECT_TRUE(std::next(now.begin())->ids.empty());
}

TEST_F(SpecialOptions, XmlHelpersReadValueSetsAndLists)
{
    wire::xmlprotocol_node root;
    LoadWide(root, L"<r><n><item value=\"b\"/><item value=\"a\"/><item value=\"b\"/></n><o><x/></o></r>");
    std::set<std::wstring> set;
    read_value_set(root, L"n", set);
    EXPECT_EQ(set, (std::set<std::wstring>{L"a", L"b"}));
    set.clear();
    read_value_set(root, L"o", set);
    // The child <x/> has no value attribute and is read as an empty text, so the set gets one
    // empty member instead of staying empty.
    EXPECT_EQ(set, (std::set<std::wstring>{L""}));

    // Five old entries are more than the three that are read, so any left behind would show.
    // Unlike the set, the list keeps the document order and the repeated "b".
    std::vector<std::wstring> list(5, L"old");
    wire::xmlprotocol_node n = root.child(L"n");
    load_value_list(n, list);
    EXPECT_EQ(list, (std::vector<std::wstring>{L"b", L"a", L"b"}));

    wire::xmlprotocol_node typed;
    LoadWide(typed, L"<r type=\"rt_wall\"/>");
    // Starting from -1 proves that the call wrote the type.
    int type = -1;
    xml_read_resource_type(typed, type);
    EXPECT_EQ(type, 7);

    wire::xmlprotocol_node made;
    made.create_root(L"VResource");
    // The version attribute comes from create_root, as the test sets none.
    EXPECT_EQ(SaveCompact(made), L"<VResource version=\"1\"/>");
}

TEST_F(SpecialOptions, SdkPathKeepsExistingFoldersInsideTheServiceDirAndNoEnvironment)
{
    namespace fs = std::filesystem;
    fs::create_directories(dir.path() / "ext_sdk" / "B");
    fs::create_directories(dir.path() / "ext_sdk" / "A");
    fs::create_directories(dir.path() / "listed");
    WriteFile(dir.path() / "ext_sdk" / "A" / "libsdk.so", "x");
    WriteFile(dir.path() / "SERVERCONFIG.xml",
              "<result><config><item oid=\"3RD_SDK_PATH\" value=\"listed;missing;/etc\"/></config></result>");
    const char *pathBefore = std::getenv("PATH");
    // Copied into a string because the pointer from getenv may not stay valid once the environment
    // is changed.
    const std::string before = pathBefore ? pathBefore : "";
    C3RdSdkPath opt;
    auto folders = opt.SearchFolders();
    const std::wstring base = dir.wpath();
    // "missing" does not exist and "/etc" lies outside the service directory, so neither is
    // expected. The names are appended directly to base, which relies on wpath() ending in a
    // separator.
    std::vector<std::wstring> expected = {base + L"ext_sdk", base + L"ext_sdk/A", base + L"ext_sdk/B",
                                          base + L"listed"};
    // Both lists are sorted, so the test does not fix the order in which folders are searched.
    std::sort(expected.begin(), expected.end());
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(folders, expected);
    EXPECT_EQ(opt.FindLibrary(L"libsdk.so"), base + L"ext_sdk/A/libsdk.so");
    EXPECT_EQ(opt.FindLibrary(L"../libsdk.so"), L"");
    const char *pathAfter = std::getenv("PATH");
    EXPECT_EQ(before, pathAfter ? pathAfter : "");
}

TEST_F(SpecialOptions, DefaultOptionsShowDefaultsAndTheDeveloperGroup)
{
    WriteFile(dir.path() / "SERVERCONFIG.xml", "<result><config/></result>");
    // This shared slot outlives the test body, hence the reset at the end.
    SdkPathOption() = std::make_shared<C3RdSdkPath>();
    RegisterDefaultOptions();
    auto &mgr = CSysOptMgr::GetInstance();
    std::list<DEVICE_OPTION_VALUE> values;
    std::list<OpStatTree> results;
    mgr.GetSysOptValue({L"HALVO", L"KANDOR", L"REKUServerRole"}, values, results);
    ASSERT_GE(values.size(), 2u);
    // The settings file holds no items, so these texts are the built-in defaults.
    EXPECT_EQ(values.front().value, L"HAlvo://127.0.0.1:5962");
    EXPECT_EQ(std::next(values.begin())->value, L"Kandor://127.0.0.1:5800/MsgPort=5801");

    std::wostringstream ui;
    mgr.WriteXmlUI(ui);
    // The group under its caption, then its members in their order.
    const std::size_t group = ui.str().find(L"<item oid=\"@Develop-Debug\" name=\"Developer settings\"><desc name=\"");
    EXPECT_NE(group, std::wstring::npos) << ToUtf8(ui.str());
    // Searching from the group's position ties the member list to this group and not to an earlier
    // one.
    EXPECT_NE(ui.str().find(L"<list><item oid=\"KANDOR\" /><item oid=\"HALVO\" />"
                            L"<item oid=\"@Develop-Offline-Debug\" /><item oid=\"@Develop-Test-Rtsp\" />"
                            L"<item oid=\"3RD_SDK_PATH\" /></list></item>",
                            group),
              std::wstring::npos);
    // The redundancy options can be read through the manager, yet they do not appear in the
    // description.
    EXPECT_EQ(ui.str().find(L"REKU"), std::wstring::npos);

    // The redundancy options are the redundancy service's: another value is
    // refused, the value they have changes nothing and is accepted.
    std::list<DEVICE_OPTION_VALUE> reku;
    mgr.GetSysOptValue({L"REKUServerRole", L"REKUVirtualIp"}, reku, results);
    ASSERT_EQ(reku.size(), 2u);
    results.clear();
    // Held by the caller around the sets below. It is a local of the test body and so is released
    // before TearDown resets the manager.
    auto lock = mgr.SharedLock();
    auto set = [&](const wchar_t *oid, const std::wstring &value) {
        DEVICE_OPTION_VALUE v;
        v.oid = oid;
        v.value = value;
        return mgr.SetSysOptValue(v, results);
    };
    EXPECT_EQ(set(L"REKUServerRole", L"master"), MakeMasterResult(0x1012));
    EXPECT_EQ(set(L"REKUVirtualIp", L"10.9.9.9"), MakeMasterResult(0x1012));
    EXPECT_EQ(set(L"REKUServerRole", reku.front().value), MakeMasterResult(0));
    EXPECT_EQ(set(L"REKUVirtualIp", reku.back().value), MakeMasterResult(0));
    ReleaseDefaultOptionRefs();
    SdkPathOption().reset();
}
