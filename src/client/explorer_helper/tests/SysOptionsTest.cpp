// System options of the client against the fake master: one request for
// every key with a finite wait, each handler's reading, the model and
// exclusion rules, the web address forms and the restricted areas.
#include "CoreOnFakeMaster.h"

#include <QCL_PlexaExplorerHelper/ExplorerConfig.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_PlexaExplorerHelper/SysOptions.h>

#include <QSV_CommonHelper/EnumTables.h>
#include <plexa_os/AtomicFile.h>

#include <pugixml.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Filled by LockREKUVirtualIp below and emptied in SetUp, so a test sees the addresses pushed
// since its own start. The unnamed namespace is closed right after it because the function must
// have external linkage to be found by name.
std::vector<std::wstring> g_virtualIps;

} // namespace

// The client program's export, found by name.
PLEXA_EXTERN_C void LockREKUVirtualIp(const wchar_t *address) { g_virtualIps.push_back(address); }

namespace {

using Pairs = std::vector<std::pair<std::wstring, std::wstring>>;

// Builds the text of a master's answer: one item element per pair, with the key in the oid
// attribute and the text in value. An empty list still gives a well-formed reply with a record
// that has no items, which is how a test says that no key was returned.
std::wstring OptionsReply(const Pairs &pairs)
{
    pugi::xml_document doc;
    pugi::xml_node record = doc.append_child("record");
    for (const auto &[k, v] : pairs) {
        pugi::xml_node item = record.append_child("item");
        item.append_attribute("oid") = pugi::as_utf8(k).c_str();
        // The value may itself be XML text, as in the Echo and regex cases. pugixml escapes it
        // when saving, so it travels as one attribute and has to be parsed a second time by
        // whoever reads that option.
        item.append_attribute("value") = pugi::as_utf8(v).c_str();
    }
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    return fake::Reply(0, pugi::as_wide(out.str()));
}

// Gives each test a fake master, option values at their start and a configuration file in a
// temporary directory of its own. The options live in the process, not in the fixture, which is
// why they are reset at both ends.
class SysOptions : public CoreOnFakeMaster {
protected:
    // The options, the address list and the configuration path are put in place before the base
    // SetUp, so whatever the base starts already works with this test's file and not with a
    // user's.
    void SetUp() override
    {
        ResetSysOptionsForTest();
        g_virtualIps.clear();
        // mkdtemp writes the final name over the six X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/qcl-opt-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        SetExplorerConfigFileForTest((dir / "PlexaExplorer.xml").wstring());
        CoreOnFakeMaster::SetUp();
    }
    // Goes backwards through SetUp: the base stops first, then the path and the options are put
    // back, and the directory goes last, when the configuration no longer points into it.
    void TearDown() override
    {
        CoreOnFakeMaster::TearDown();
        SetExplorerConfigFileForTest(L"");
        ResetSysOptionsForTest();
        fs::remove_all(dir);
    }
    // The answer is set before InitTVKSysOption, because that call sends the request and waits for
    // the reply. Nothing is reset here, so a second Load in the same test works on top of what the
    // first one left; several tests below depend on that.
    void Load(const Pairs &pairs)
    {
        Answer(OptionsReply(pairs));
        InitTVKSysOption();
    }
    fs::path dir;
};

TEST_F(SysOptions, OneRequestForEveryKey)
{
    // An empty answer serves two purposes: the request can be examined, and the getters further
    // down show the values that hold when the master returns no key.
    Load({});
    const auto requests = master->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header.code, 0x9001u);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(pugi::as_utf8(requests[0].body).c_str()));
    std::vector<std::string> keys;
    for (pugi::xml_node item : doc.child("request").child("record").children("item"))
        keys.push_back(item.text().get());
    // Comparing whole vectors makes the order, the spelling and the number of keys part of the
    // expectation. A key added to the request has to be added here at the same place.
    EXPECT_EQ(keys, (std::vector<std::string>{"ModeWaitTime",
                                              "BakWallZoomRate",
                                              "SupportPowerCtrl",
                                              "RestrictedArea",
                                              "regex",
                                              "Echo",
                                              "MultiSys",
                                              "WEBCONFIG",
                                              "MaxNamePixel",
                                              "Signal-Param-Adjust",
                                              "Wnd-Param-Adjust",
                                              "SupportAudio",
                                              "EnableWallMirror",
                                              "EnableProcessorModePreview",
                                              "Wnd-Signal-Status",
                                              "CloseDesktopWndWhenSaveMode",
                                              "ExitEventTracking",
                                              "REKUVirtualIp",
                                              "REKUServerRole",
                                              "EnableCubeMultiSelected",
                                              "Section"}));
    // Nothing returned: the defaults.
    EXPECT_EQ(GetModeWaitTime(), 30000u);
    EXPECT_EQ(GetMaxNamePixel(true), 210);
    EXPECT_TRUE(IsEnableCubeMultiSelected());
    // -1 stands for no known role; PlainValues gets the same code for a role text that is not
    // recognised.
    EXPECT_EQ(GetREKUServerRole(), -1);
    EXPECT_STREQ(GetREKUServerRoleLocalStr(), L"");
    EXPECT_TRUE(g_virtualIps.empty());
}

TEST_F(SysOptions, AMasterThatDoesNotAnswerLeavesTheDefaultsWithinTheTimeOut)
{
    // 40 seconds become 40000 ms, which differs from the 30000 default. Without such a value the
    // last check could not tell values that were kept from values that were set back.
    Load({{L"ModeWaitTime", L"40"}});
    ASSERT_EQ(GetModeWaitTime(), 40000u);
    // From here on the handler yields no reply, so the second load can end only through its own
    // time limit.
    master->SetHandler([](const fake::Received &) -> std::optional<std::wstring> { return std::nullopt; });
    const auto start = std::chrono::steady_clock::now();
    InitTVKSysOption();
    // The 5000 ms on top of the limit are slack for a busy machine; the check is that the wait is
    // bounded, not that it is exact.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kSysOptionTimeoutMs + 5000));
    // The value of the first load is still there: a request without an answer changes nothing, and
    // in particular does not return to 30000.
    EXPECT_EQ(GetModeWaitTime(), 40000u);
}

TEST_F(SysOptions, PlainValues)
{
    struct Case {
        const wchar_t *wait;
        std::uint32_t ms;
    };
    // Seconds are turned into milliseconds with a floor of 20 seconds: 25 gives 25000, while 15
    // and -3 both give 20000. The key is in lower case here, so these cases also show that keys
    // are matched without regard to case.
    for (const Case &c : {Case{L"15", 20000}, Case{L"25", 25000}, Case{L"-3", 20000}}) {
        Load({{L"modewaittime", c.wait}});
        EXPECT_EQ(GetModeWaitTime(), c.ms) << c.wait;
    }
    // A flag is on for "true" in any case shown here, and a text such as "x" turns it off.
    Load({{L"EnableCubeMultiSelected", L"TRUE"}, {L"EnableWallMirror", L"true"}, {L"Wnd-Signal-Status", L"x"}});
    EXPECT_TRUE(IsEnableCubeMultiSelected());
    EXPECT_TRUE(IsEnableWallMirror());
    EXPECT_FALSE(IsEnableWndSignalStatus());
    // This load follows one that set both flags. "yes" is not accepted as true, so it switches the
    // first flag off, while the empty text leaves the second as it was.
    Load({{L"EnableCubeMultiSelected", L"yes"}, {L"EnableWallMirror", L""}});
    EXPECT_FALSE(IsEnableCubeMultiSelected());
    EXPECT_TRUE(IsEnableWallMirror()); // an empty flag changes nothing

    // The role is recognised in either case, but its text is kept just as the master sent it. An
    // unknown role gives -1 and still keeps its text.
    for (auto [role, code] : {std::pair{L"reku_standby", 1}, {L"REKU_PRIMARY", 0}, {L"other", -1}}) {
        Load({{L"REKUServerRole", role}});
        EXPECT_EQ(GetREKUServerRole(), code) << role;
        EXPECT_STREQ(GetREKUServerRoleLocalStr(), role);
    }
    Load({{L"REKUVirtualIp", L"10.0.0.9"}});
    // One entry means that the loads before this one, which carried no REKUVirtualIp key, did not
    // call the export.
    EXPECT_EQ(g_virtualIps, (std::vector<std::wstring>{L"10.0.0.9"}));
}

TEST_F(SysOptions, WebAddressForms)
{
    // The connected master's host is 127.0.0.1 here.
    const std::pair<const wchar_t *, const wchar_t *> cases[] = {
        {L"", L"127.0.0.1:80"},
        {L"127.0.0.1:8080", L"127.0.0.1:8080"},
        {L"127.0.0.1", L"127.0.0.1:80"},
        {L"127.0.0.1:0", L"127.0.0.1:80"},
        {L"http://127.0.0.5:x", L"127.0.0.1:80"},
        {L"192.168.1.20:81", L"192.168.1.20:81"},
    };
    for (const auto &[value, expected] : cases) {
        Load({{L"WEBCONFIG", value}});
        std::wstring addr = L"old";
        EXPECT_EQ(GetWebAddr(addr), expected) << value;
    }
}

TEST_F(SysOptions, NameWidthFromTheMasterAndTheConfiguration)
{
    Load({{L"MaxNamePixel", L"300"}});
    EXPECT_EQ(GetMaxNamePixel(false), 300);
    // The value goes into the configuration file after the first load, so the 300 held in memory
    // is not touched until a load reads the file.
    PushOidValue2XML(L"MaxNamePixel", L"-150", L"Signal");
    Load({});
    EXPECT_EQ(GetMaxNamePixel(false), 300); // read only with the master's key
    // The key is present but empty, and this is what sends the reader to the configuration. The
    // load before it lacked the key altogether and therefore kept 300.
    Load({{L"MaxNamePixel", L""}});
    EXPECT_EQ(GetMaxNamePixel(false), -150);
    // With true the sign is dropped, so the stored -150 comes back as 150; with false it comes
    // back as stored.
    EXPECT_EQ(GetMaxNamePixel(true), 150);
}

TEST_F(SysOptions, ModelSetsAndExclusions)
{
    // One load covers both kinds of list: Echo and SupportAudio name models that have a feature,
    // while the two Param-Adjust options name models that lack it. MultiSys is not well-formed on
    // purpose.
    Load({{L"Echo", L"<r version=\"2\"><device><item value=\"600\"/><item value=\"abc\"/></device></r>"},
          {L"SupportAudio", L"<r><device><x value=\"skipped\"/><item value=\"AU\"/><y value=\"after\"/></device></r>"},
          {L"Wnd-Param-Adjust", L"<r><device><item><model><item value=\"X\"/></model></item></device></r>"},
          {L"Signal-Param-Adjust",
           L"<r><device><item><model><item value=\"X\"/></model><output><item output=\"HDMI\"/></output></item>"
           L"</device></r>"},
          {L"MultiSys", L"not xml <"}});
    // An entry matches when it occurs anywhere in the model name, without regard to case: "600" is
    // found in "M600-2" and "abc" in "XABC1". "M500" holds neither, and a null model counts as not
    // supported.
    EXPECT_TRUE(IsSupportWallEcho(L"M600-2"));
    EXPECT_TRUE(IsSupportWallEcho(L"XABC1"));
    EXPECT_FALSE(IsSupportWallEcho(L"M500"));
    EXPECT_FALSE(IsSupportWallEcho(nullptr));
    EXPECT_TRUE(IsSupportAudioAdjust(L"au-1"));
    // The y element after the item counts although its name differs, while the x element before
    // the item does not. The reading starts at the first item and then takes the siblings that
    // follow, whatever they are called.
    EXPECT_TRUE(IsSupportAudioAdjust(L"after"));
    EXPECT_FALSE(IsSupportAudioAdjust(L"skipped"));
    // Text that does not parse leaves the set empty, so no model is supported; the other options
    // of the same load are read as usual.
    EXPECT_FALSE(IsSupportMultiSys(L"anything"));

    const int hdmi = Str2SignalOutput(L"HDMI");
    const int other = Str2SignalOutput(L"DVI");
    // The checks below tell one output from another, which would mean nothing if both names had
    // the same code.
    ASSERT_NE(hdmi, other);
    // An exclusion without outputs applies to all of them: "AX3" contains "X" and is refused for
    // both. "B3" matches no entry and is allowed, and so is a null model, the opposite of the
    // supporting lists above.
    EXPECT_FALSE(IsSupportWndParamAdjust(L"AX3", hdmi));
    EXPECT_FALSE(IsSupportWndParamAdjust(L"AX3", other));
    EXPECT_TRUE(IsSupportWndParamAdjust(L"B3", hdmi));
    EXPECT_TRUE(IsSupportWndParamAdjust(nullptr, hdmi));
    // With an output list the exclusion is limited to the outputs named, so the same model is
    // refused for HDMI and allowed for the other.
    EXPECT_FALSE(IsSupportSignalParamAdjust(L"AX3", hdmi));
    EXPECT_TRUE(IsSupportSignalParamAdjust(L"AX3", other));

    // Set texts add up over loads; the end of the client core drops them.
    Load({{L"Echo", L"<r><device><item value=\"700\"/></device></r>"}});
    EXPECT_TRUE(IsSupportWallEcho(L"600"));
    EXPECT_TRUE(IsSupportWallEcho(L"700"));
    UninitTVKExplorerHelper();
    EXPECT_FALSE(IsSupportWallEcho(L"600"));
}

TEST_F(SysOptions, ListsRegexSectionsAndModePreview)
{
    Load({{L"BakWallZoomRate", L"<r><ZoomRate><item value=\"1.5\"/><item value=\"2\"/></ZoomRate></r>"},
          {L"regex", L"<r><list><item type=\"ip\"><regex><item value=\"a+\"/><item value=\"b\"/></regex></item>"
                     L"<item type=\"IP\"><regex><item value=\"c\"/></regex></item></list></r>"},
          {L"Section",
           L"<r><device><item><first type=\"RT_SIGNAL\"/><second><item value=\"S1\"/><item value=\"S2\"/></second>"
           L"</item><item><first type=\"RT_SIGNAL\"/><second><item value=\"later\"/></second></item></device></r>"},
          {L"EnableProcessorModePreview",
           L"<r><device><item oid=\"P1\" value=\"true\" portlink=\"pl\"/><item oid=\"Brightnesspct\" color_r=\"1\" "
           L"color_g=\"2\" color_b=\"3\" portlink=\"no\"/></device></r>"}});
    // The entry placed here beforehand shows that GetBakWallZoomRate appends to the caller's list.
    // That is why the list is cleared before the second reading below.
    std::list<std::wstring> rates{L"kept"};
    GetBakWallZoomRate(rates);
    EXPECT_EQ(rates, (std::list<std::wstring>{L"kept", L"1.5", L"2"}));
    // An unknown name gives a null pointer, so this stops the test before the result is
    // dereferenced. Names differ by case here, unlike option keys: "ip" and "IP" hold separate
    // lists.
    ASSERT_NE(GetTVKRegex(L"ip"), nullptr);
    EXPECT_EQ(*GetTVKRegex(L"ip"), (std::list<std::wstring>{L"a+", L"b"}));
    EXPECT_EQ(*GetTVKRegex(L"IP"), (std::list<std::wstring>{L"c"}));
    EXPECT_EQ(GetTVKRegex(L"none"), nullptr);
    // Two entries carry the same type, and the first one stands: "later" is not added to S1 and
    // S2.
    EXPECT_EQ(g_mapSection[RT_SIGNAL], (std::list<std::wstring>{L"S1", L"S2"}));
    const auto &preview = GetModePreviewModels();
    ASSERT_EQ(preview.size(), 2u);
    // An ordinary entry keeps its portlink. The Brightnesspct entry keeps its colours, but its
    // portlink "no" is dropped and reads as empty.
    EXPECT_EQ(preview.front().portlink, L"pl");
    EXPECT_EQ(preview.back().color_g, L"2");
    EXPECT_EQ(preview.back().portlink, L"");

    // A shorter list on the next load is cut; a regex name is replaced.
    Load({{L"BakWallZoomRate", L"<r><ZoomRate><item value=\"3\"/></ZoomRate></r>"},
          {L"regex", L"<r><list><item type=\"ip\"><regex><item value=\"z\"/></regex></item></list></r>"}});
    rates.clear();
    GetBakWallZoomRate(rates);
    EXPECT_EQ(rates, (std::list<std::wstring>{L"3"}));
    EXPECT_EQ(*GetTVKRegex(L"ip"), (std::list<std::wstring>{L"z"}));
}

TEST_F(SysOptions, SignalSectionsComeFromTheConfiguration)
{
    // Written before the load because InitTVKSysOption fills the map. The master returns no key at
    // all here, so unlike MaxNamePixel these sections do not depend on one.
    PushOid2XML({{L"s1", L"North"}, {L"s2", L"South"}}, L"SignalSection");
    Load({});
    EXPECT_EQ(g_mapSignalSection, (std::map<std::wstring, std::wstring>{{L"s1", L"North"}, {L"s2", L"South"}}));
}

TEST_F(SysOptions, RestrictedAreas)
{
    Load({{L"RestrictedArea",
           L"<r><wall><item name=\"W1\" desktop=\"TRUE\"><area><item begin_x=\"1\" begin_y=\"2\" end_x=\"3\" "
           L"end_y=\"4\"/><item begin_x=\"5\" end_x=\"6\"/></area></item><item desktop=\"yes\"/></wall></r>"}});
    const auto &areas = GetWallRestrictedAreas();
    ASSERT_EQ(areas.size(), 2u);
    const WallRestrictedArea &w1 = *areas.front();
    EXPECT_EQ(w1.name, L"W1");
    EXPECT_TRUE(w1.desktop);
    // The second rectangle gives just its two x values; the missing begin_y and end_y read as 0.
    EXPECT_EQ(w1.area, (std::list<RESTRICTED_RECT>{{1, 2, 3, 4}, {5, 0, 6, 0}}));
    // The numbers fit with the vertical position first and both ends included: 4 lies within 2 to
    // 4 and 3 within 1 to 3. In the next check 5 is beyond 4. Swapping the arguments at a call
    // would test a different point.
    EXPECT_TRUE(w1.area.front().Contains(4, 3));
    EXPECT_FALSE(w1.area.front().Contains(5, 3));
    // An entry without a name or areas is kept, not skipped: its name is empty and its list has no
    // rectangles. "yes" does not count as true for the desktop flag either.
    const WallRestrictedArea &all = *areas.back();
    EXPECT_EQ(all.name, L"");
    EXPECT_FALSE(all.desktop);
    EXPECT_TRUE(all.area.empty());
}

} // namespace
