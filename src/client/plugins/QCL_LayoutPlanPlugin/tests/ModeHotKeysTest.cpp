// The mode hot keys: the compiled-in defaults, the options page's bindings,
// its one group, Apply writing the file (or reporting a failed write), and
// a key bound to a mode that is gone.
#include "ModeTestSupport.h"

#include "execute/ModeExecuteDlg.h"
#include "pane/ModeHotKeyOptManager.h"

#include <QCL_PlexaExplorerHelper/HotKeys.h>
#include <QCL_PlexaExplorerHelper/XmlUI.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace modetest;
using namespace modeplugin;
namespace fs = std::filesystem;

namespace {

// Runs each test on the one manager of the process, with a temporary module folder and a counter
// in place of the failure report. The manager outlives the tests, so its state is cleared at both
// ends.
class ModeHotKeys : public ModeFixture {
protected:
    void SetUp() override
    {
        ModeFixture::SetUp();
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/layoutplan-hotkeys-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        ResetHotKeysForTest();
        m().LiveSet() = {};
        m().Description() = {};
        // The folder must be known before Initialize runs. It is new and empty, so no saved
        // bindings can replace the defaults.
        m().SetModuleFolder(folder);
        m().SetFailureReporter([this](const std::wstring &) { ++reported; });
        // What the page held before start-up does not survive it.
        m().Description().groups.resize(3);
        m().Initialize();
    }
    void TearDown() override
    {
        m().Stop();
        ResetHotKeysForTest();
        // The manager is the process's: a binding left here would show on the
        // mode pane's labels of the tests after this one.
        m().LiveSet() = {};
        m().Description() = {};
        fs::remove_all(folder);
        ModeFixture::TearDown();
    }
    static CModeHotKeyOptManager &m() { return CModeHotKeyOptManager::Instance(); }
    // Counts from 1 like the key names, so Key(2) is Ctrl + F2. A number outside 1 to the size of
    // the list is not caught. The reference is to the live entry and shows later changes.
    static const HOTKEY_DATA &Key(int n) { return *std::next(m().LiveSet().keys.begin(), n - 1); }
    fs::path folder;
    int reported = 0;
};

TEST_F(ModeHotKeys, TheDefaultsAreTwelveUnboundCtrlKeysAndThePageOneGroup)
{
    ASSERT_EQ(m().LiveSet().keys.size(), 12u);
    EXPECT_EQ(m().LiveSet().modifier, 17u);
    for (int n = 1; n <= 12; ++n) {
        // These are Windows virtual-key codes: F1 is 111 + 1 = 112 and F12 is 111 + 12 = 123.
        EXPECT_EQ(Key(n).key, static_cast<std::uint32_t>(111 + n));
        EXPECT_EQ(Key(n).text1, L"Ctrl + F" + std::to_wstring(n));
        // text2 holds the id of the bound mode; empty means unbound.
        EXPECT_TRUE(Key(n).text2.empty());
    }
    ASSERT_EQ(m().Description().groups.size(), 1u);
    EXPECT_EQ(m().Description().groups.front().oid, L"ModeHotKeySettings");
    std::wstring title;
    EXPECT_EQ(m().Page()->GetTitle(title), L"Mode hot keys");
}

TEST_F(ModeHotKeys, ThePageBindsByNameAndApplyWritesTheFile)
{
    {
        std::lock_guard<std::mutex> g(modes->lock);
        modes->records.push_back(Mode(L"RT_MODE.M", L"M"));
    }
    ISysOptTabBasePage *page = m().Page();
    std::wstring xml;
    // Describing the page also takes the snapshot that Reset returns to. Here it is taken before
    // any binding exists.
    page->GetXmlUI(xml);
    XMLUI_DESCRIPTION d;
    ReadXmlUI(xml, d);
    ASSERT_EQ(d.params.size(), 12u);
    ASSERT_EQ(d.groups.size(), 1u);
    // The page takes the mode's name, looks up its id and keeps both, the id in text2 and the name
    // in text3.
    EXPECT_EQ(page->SetValue(L"Ctrl + F2", L"M"), 1);
    EXPECT_EQ(Key(2).key, 113u);
    EXPECT_EQ(Key(2).text2, L"RT_MODE.M");
    EXPECT_EQ(Key(2).text3, L"M");
    std::wstring value;
    EXPECT_EQ(page->GetValue(value, L"Ctrl + F2"), L"M");
    EXPECT_EQ(page->GetValue(value, L"Ctrl + F13"), L"##INVALID!");
    page->SetValue(L"ctrl + f2", L""); // matches nothing
    // Key names are compared with case, so the empty value above did not unbind F2.
    EXPECT_EQ(Key(2).text2, L"RT_MODE.M");
    EXPECT_EQ(page->Apply(), 1);
    const fs::path file = folder / ".SetHotKey" / "Modeoptconfig.xml";
    ASSERT_TRUE(fs::exists(file)) << "writing creates .SetHotKey";
    std::ifstream in(file);
    const std::string saved((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(saved.find('\n'), std::string::npos) << "no line breaks";
    EXPECT_EQ(saved.rfind("<?xml", 0), 0u);
    EXPECT_NE(saved.find("<result version=\"1\"><PluginSupportHotKey strModifier=\"Ctrl\" nModifier=\"17\">"),
              std::string::npos);
    // The file repeats the live entry: nKey is 111 + 2 = 113 for F2.
    EXPECT_NE(saved.find(R"(<item strKey="Ctrl + F2" nKey="113" ResourceID="RT_MODE.M" ResourceName="M"/>)"),
              std::string::npos);
    // A name of no mode unbinds; Reset returns to the last page description.
    page->SetValue(L"Ctrl + F2", L"No such mode");
    EXPECT_TRUE(Key(2).text2.empty());
    // The file written by Apply still binds F2, yet the key comes back unbound: Reset goes to the
    // snapshot and not to the file.
    page->Reset();
    EXPECT_EQ(Key(2).text2, L"") << "the snapshot of the page description had no binding yet";
    page->GetXmlUI(xml);
    page->SetValue(L"Ctrl + F2", L"M");
    page->GetXmlUI(xml); // a new description: its snapshot holds the binding
    page->SetValue(L"Ctrl + F2", L"");
    page->Reset();
    EXPECT_EQ(Key(2).text2, L"RT_MODE.M");
}

TEST_F(ModeHotKeys, AFailedWriteIsReportedAndTheBindingsStay)
{
    {
        std::lock_guard<std::mutex> g(modes->lock);
        modes->records.push_back(Mode(L"RT_MODE.M", L"M"));
    }
    std::wstring xml;
    m().Page()->GetXmlUI(xml);
    m().Page()->SetValue(L"Ctrl + F5", L"M");
    fs::create_directories(folder / ".SetHotKey" / "Modeoptconfig.xml"); // the rename over it fails
    // A directory in the file's place stops the rename for every user, root included, which
    // permission bits would not do.
    EXPECT_EQ(m().Page()->Apply(), 0);
    EXPECT_EQ(reported, 1);
    EXPECT_EQ(Key(5).text2, L"RT_MODE.M");
}

TEST_F(ModeHotKeys, AKeyBoundToAModeThatIsGoneDoesNothingAndShiftIsNotOurs)
{
    int applied = 0;
    ReplaceModeApplyRequests([&](const ModeApplyRequest &, std::wstring &) {
        ++applied;
        return std::uint64_t(0);
    });
    auto &keys = m().LiveSet().keys;
    // Entry 4 from the start is F5, key 111 + 5 = 116. The id is written straight into the live
    // set because SetValue binds only names of modes that exist.
    std::next(keys.begin(), 4)->text2 = L"RT_MODE.GONE";
    m().OnHotKey(17, 116);
    // The same key with modifier 16 instead of the set's 17 must find no mode hot key.
    FindCallBackByHotKey(16, 116);
    // Lets queued calls run first; otherwise a count of 0 would prove nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(applied, 0);
    ReplaceModeApplyRequests({});
}

} // namespace
