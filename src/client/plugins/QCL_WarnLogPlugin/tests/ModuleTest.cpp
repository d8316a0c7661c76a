// The log plug-in in process: the command-text table, the paging rules, the
// module's tiles and listener, and the built plug-in loaded by the plug-in
// manager into the wall-view test host.
#include "module/CommandTexts.h"
#include "module/RowTexts.h"
#include "module/WarnLogModule.h"
#include "user_log/LogPageDlg.h"

#include "UiTestSupport.h"
#include "WallViewTestHost.h"

#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/PluginManager.h>
#include <QCL_PlexaExplorerHelper/TextHelpers.h>
#include <plexa_os/AtomicFile.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

using namespace warnlog;
namespace fs = std::filesystem;

namespace {

// Checks the plug-in's parts from plain functions up to the built library. Table-driven cases
// cover file names, parsing, paging and hex codes, while the tile tests register a listener that
// copies every well-formed tile announcement into a global list and can click the tile at once.
// The command-text table and the module instance live as long as the process, so the fixture
// clears the recorded state before each tile test and stops the module after it.
struct TempFolder {
    TempFolder()
    {
        // mkdtemp writes the generated name over the X characters, so this must be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/warnlog-test-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempFolder()
    {
        // The overload with an error code does not report a failed removal by throwing, which a
        // destructor must not do.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

// The temporary stream is flushed and closed at the end of the statement, so a reader called next
// sees the whole text; an existing file is replaced.
void Write(const fs::path &file, const std::string &text) { std::ofstream(file, std::ios::binary) << text; }

// ---- Command texts ----------------------------------------------------------------------------

TEST(CommandTexts, FileNameFollowsTheLanguage)
{
    // The language is matched without regard to case, and both an unknown one such as "de" and an
    // empty one fall back to the English file.
    const std::pair<const wchar_t *, const wchar_t *> cases[] = {
        {L"chs", L"PlexaCommand_chs.xml"}, {L"CHS", L"PlexaCommand_chs.xml"}, {L"Cht", L"PlexaCommand_cht.xml"},
        {L"en", L"PlexaCommand_en.xml"},   {L"de", L"PlexaCommand_en.xml"},   {L"", L"PlexaCommand_en.xml"},
    };
    for (const auto &[language, file] : cases)
        EXPECT_EQ(CommandTextFileName(language), file) << std::wcslen(language);
}

TEST(CommandTexts, ReadingTheFile)
{
    TempFolder dir;
    struct Case {
        const char *what;
        const char *content; // null: no file
        bool ok;
        CommandTextTable table;
    };
    const Case cases[] = {
        {"a missing file leaves the table empty", nullptr, false, {}},
        {"a file that does not parse leaves it empty", "<root version=\"1\"><Lang><item oid=", false, {}},
        {"items of the Lang element",
         "<root version=\"3\"><Lang><item oid=\"COMMAND_A\" name=\"Alpha\"/><item oid=\"COMMAND_B\" name=\"Beta\"/>"
         "</Lang></root>",
         true,
         {{L"COMMAND_A", L"Alpha"}, {L"COMMAND_B", L"Beta"}}},
        {"a later item replaces an earlier text",
         "<root version=\"1\"><Lang><item oid=\"COMMAND_A\" name=\"first\"/><item oid=\"COMMAND_A\" name=\"second\"/>"
         "</Lang></root>",
         true,
         {{L"COMMAND_A", L"second"}}},
        {"missing attributes give empty texts", "<root><Lang><item name=\"x\"/><item oid=\"Y\"/></Lang></root>", true,
         {{L"", L"x"}, {L"Y", L""}}},
        {"items outside Lang are not read", "<root><item oid=\"A\" name=\"a\"/></root>", true, {}},
    };
    // Each case gets its own file name, so the first one, which writes nothing, really finds no
    // file.
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = dir.path / ("c" + std::to_string(n++) + ".xml");
        if (c.content)
            Write(file, c.content);
        // The table starts with an entry that no file holds, so a read that failed to clear it
        // would show up in every case, the failing ones included.
        CommandTextTable table{{L"stale", L"entry"}};
        EXPECT_EQ(ReadCommandTexts(file.wstring(), table), c.ok);
        EXPECT_EQ(table, c.table);
    }
}

TEST(CommandTexts, TheTableIsReadOnceAndKept)
{
    TempFolder dir;
    // The same text goes into all three files, so the test does not depend on the UI language of
    // the machine.
    for (const char *code : {"en", "chs", "cht"})
        Write(dir.path / (std::string("PlexaCommand_") + code + ".xml"),
              "<root version=\"1\"><Lang><item oid=\"COMMAND_X\" name=\"Do x\"/></Lang></root>");
    SetLangFolderForTest(dir.path.wstring() + L"/");
    // This has to be the first use of the table in the process: had it been read before, the
    // folder set above would have no effect on it.
    const CommandTextTable *first = &GetCommandTextTable();
    EXPECT_EQ(LookupCommandText(L"COMMAND_X"), L"Do x");
    EXPECT_EQ(LookupCommandText(L"COMMAND_Y"), L"");
    EXPECT_EQ(ActionText(L"COMMAND_Y"), L"COMMAND_Y") << "a name the file lacks is shown as it is";
    // The files now differ from what was read; the old text below proves that a lookup does not go
    // back to the disk.
    for (const char *code : {"en", "chs", "cht"})
        Write(dir.path / (std::string("PlexaCommand_") + code + ".xml"),
              "<root version=\"1\"><Lang><item oid=\"COMMAND_X\" name=\"changed\"/></Lang></root>");
    EXPECT_EQ(&GetCommandTextTable(), first);
    EXPECT_EQ(LookupCommandText(L"COMMAND_X"), L"Do x");
    SetLangFolderForTest(L"");
}

// ---- Paging -------------------------------------------------------------------------------------

TEST(Paging, PagesAndWhereTheButtonsGo)
{
    struct Case {
        const char *what;
        std::uint32_t begin, total;
        int currentPage, pageCount;
        std::int32_t previous, last;
        bool next;
        std::int32_t nextIndex;
    };
    // A page holds 15 entries. With 40 entries there are three pages and the last begins at 30;
    // from index 10, which is not a page start, next is 10 + 15 = 25, while from 30 it would be
    // 45, past the end, so there is none.
    const Case cases[] = {
        {"no entries: no page to go to, last asks index 0", 0, 0, 0, 0, 0, 0, false, 0},
        {"one page", 0, 15, 0, 1, 0, 0, false, 0},
        {"a second page begins", 0, 16, 0, 2, 0, 15, true, 15},
        {"previous from index 10 goes to 0", 10, 40, 0, 3, 0, 30, true, 25},
        {"previous from 30 goes to 15", 30, 40, 2, 3, 15, 30, false, 0},
        {"previous from 15 goes to 0 (not above 15)", 15, 40, 1, 3, 0, 30, true, 30},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LogPaging p;
        p.Apply(c.begin, c.total);
        EXPECT_EQ(p.CurrentPage(), c.currentPage);
        EXPECT_EQ(p.PageCount(), c.pageCount);
        // The window reads "Page 1 of 1" for an empty log, never "of 0".
        EXPECT_EQ(p.ShownPageCount(), std::max(1, c.pageCount));
        // The page shown is the zero-based one plus 1; with no entries that is 1, which must still
        // not exceed the count shown.
        EXPECT_LE(p.CurrentPage() + 1, p.ShownPageCount());
        EXPECT_EQ(p.PreviousIndex(), c.previous);
        EXPECT_EQ(p.LastIndex(), c.last);
        std::int32_t next = -1;
        EXPECT_EQ(p.NextIndex(next), c.next);
        // The index is compared only when there is a next page; otherwise its value is left open.
        if (c.next) {
            EXPECT_EQ(next, c.nextIndex);
        }
    }
}

TEST(Paging, ATypedPageWithinTheCountOnly)
{
    LogPaging p;
    p.Apply(0, 40); // three pages
    struct Case {
        const wchar_t *typed;
        bool goes;
        std::int32_t index;
    };
    // A typed page n begins at (n - 1) * 15, so "3" gives 30. Zero, a page past the third, an
    // empty text and a number too large for 32 bits are all refused.
    const Case cases[] = {{L"1", true, 0}, {L"3", true, 30}, {L"2", true, 15}, {L"0", false, 0},
                          {L"4", false, 0}, {L"", false, 0}, {L"99999999999", false, 0}};
    for (const Case &c : cases) {
        std::int32_t index = -1;
        EXPECT_EQ(p.TypedIndex(c.typed, index), c.goes) << std::wcslen(c.typed);
        if (c.goes) {
            EXPECT_EQ(index, c.index);
        }
    }
    // Without Apply the paging has no entries, so even page 1 is refused, although the window
    // shows a count of 1.
    LogPaging empty;
    std::int32_t index = -1;
    EXPECT_FALSE(empty.TypedIndex(L"1", index)) << "no page to go to with no entries";
}

TEST(RowTexts, WarningCodeInHex)
{
    EXPECT_EQ(WarnCodeHex(10), L"000a");
    EXPECT_EQ(WarnCodeHex(0), L"0000");
    EXPECT_EQ(WarnCodeHex(0xFFFF), L"ffff");
    // Four digits are a minimum width, not a limit: larger codes keep all their digits.
    EXPECT_EQ(WarnCodeHex(0x12345), L"12345");
    EXPECT_EQ(WarnCodeHex(0xFFFFFFFFu), L"ffffffff");
}

// ---- The module's tiles -------------------------------------------------------------------------

struct Announced {
    std::int32_t kind, position, commandId, group;
    // Owned copies, because the descriptor's text pointers need not outlive the event.
    std::wstring text, module;
    bool click, state, icon;
};
std::vector<Announced> g_announced;
bool g_clickOnAnnounce = false;

void RecordTile(MONITOR_EVENT *e, void *)
{
    // Checks the input and its size before the cast, as the module's own listener does; anything
    // else is left unrecorded.
    if (!e || !e->in || e->inSize != static_cast<std::int32_t>(sizeof(TOOLBAR_BUTTON_ADD)))
        return;
    const auto *add = static_cast<const TOOLBAR_BUTTON_ADD *>(e->in);
    if (!add->desc)
        return;
    // Null texts are recorded as empty, since a wide string must not be built from a null pointer.
    g_announced.push_back({add->kind, add->position, add->desc->commandId, add->desc->group,
                           add->desc->text ? add->desc->text : L"", add->desc->module ? add->desc->module : L"",
                           add->desc->click != nullptr, add->desc->getState != nullptr, !add->desc->icon.isNull()});
    // The host keeps the click callback; the test calls it like the host.
    if (g_clickOnAnnounce && add->desc->click)
        add->desc->click(add->desc->commandId, nullptr, add->desc->clickParam);
}

constexpr GUID kTestListener = {0x1234, 0x1, 0x2, {9, 9, 9, 9, 9, 9, 9, 9}};

class Tiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application object must exist before a tile is announced, because the module builds
        // a QPixmap for the icon.
        uitest::App();
        g_announced.clear();
        g_clickOnAnnounce = false;
        RegisterMonitorEvent(&EVENT_TOOLBAR_ADD_BUTTON, &kTestListener, &RecordTile, nullptr);
    }
    void TearDown() override
    {
        RemoveMonitorEvent(&EVENT_TOOLBAR_ADD_BUTTON, &RecordTile);
        // Runs also when an assertion ended the test early; after a test that stopped the module
        // itself it does nothing.
        CWarnLogModule::GetInstance().Stop();
    }
};

TEST_F(Tiles, TheMainWindowAndTheModulesOwnButtonDownAnnounceBothTiles)
{
    CWarnLogModule &module = CWarnLogModule::GetInstance();
    std::vector<std::string> opened;
    module.SetOpeners([&] { opened.push_back("warnings"); }, [&] { opened.push_back("user log"); });
    module.SetImageFolderForTest(std::wstring(PLEXA_RUNTIME_DIR L""));
    EXPLORER_HOST_INFO host;
    ASSERT_EQ(module.Start(&host), 1);
    // Set before the event is raised, because the recorder clicks during the announcement and not
    // afterwards.
    g_clickOnAnnounce = true;
    InvokeTVKEvent2(&EVENT_MAIN_WND_CREATED, nullptr, nullptr);
    ASSERT_EQ(g_announced.size(), 2u);
    struct Expected {
        std::int32_t commandId, position, group;
    };
    // The order matters as well: entry 0 has to be the warnings tile, entry 1 the user log.
    const Expected expected[] = {{4004, 18, 0}, {4005, 20, 1}};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(g_announced[i].kind, kToolbarAddButton);
        EXPECT_EQ(g_announced[i].commandId, expected[i].commandId);
        EXPECT_EQ(g_announced[i].position, expected[i].position);
        EXPECT_EQ(g_announced[i].group, expected[i].group);
        EXPECT_EQ(g_announced[i].module, std::wstring(L"QCL_WarnLogPlugin.so"));
        EXPECT_TRUE(g_announced[i].click);
        EXPECT_FALSE(g_announced[i].state) << "no state callback";
        EXPECT_TRUE(g_announced[i].icon) << "the tile picture from the skin";
    }
    EXPECT_EQ(opened, (std::vector<std::string>{"warnings", "user log"}));
    // The announcements that follow are only counted, so the openers must not run again.
    g_clickOnAnnounce = false;

    // The host's button-down of one of the plug-in's own tiles announces
    // again; another plug-in's, a null input or a wrong size do not.
    TOOLBAR_BUTTON_INFO down;
    ConvertUuidToTString(kWarnLogPluginGuid, down.pluginId);
    // Pointer and size are passed separately so that a mismatched pair can be sent too.
    auto raise = [](TOOLBAR_BUTTON_INFO *in, std::int32_t size) {
        MONITOR_EVENT e;
        e.event = &EVENT_TOOLBAR_BUTTON_DOWN;
        e.in = in;
        e.inSize = size;
        InvokeTVKEvent(&e);
    };
    // One accepted button-down adds both tiles, taking the count from 2 to 4.
    raise(&down, sizeof(down));
    EXPECT_EQ(g_announced.size(), 4u);
    // Only the id differs from the accepted input, so the comparison of ids alone can turn it
    // away.
    TOOLBAR_BUTTON_INFO other = down;
    other.pluginId = L"9B0BE101-0001-0002-0102-030405060708";
    raise(&other, sizeof(other));
    // The size is right here, which leaves the null check as the one reason for refusal.
    raise(nullptr, sizeof(down));
    // The pointer is valid and the id is the plug-in's own, so only the wrong size stops this one.
    raise(&down, 4);
    EXPECT_EQ(g_announced.size(), 4u);
    module.Stop();
    // The same input was accepted before the stop, so an unchanged count shows that the listener
    // is gone.
    raise(&down, sizeof(down));
    EXPECT_EQ(g_announced.size(), 4u) << "no listener after stop";
}

TEST_F(Tiles, TheBuiltPluginLoadsIntoTheHostWithItsDescriptorAndTiles)
{
    // Declared before the host, so the folder with the library is removed only after the host has
    // been destroyed.
    TempFolder dir;
    fs::create_directories(dir.path / "plugins");
    fs::copy_file(WARNLOG_PLUGIN_FILE, dir.path / "plugins" / "QCL_WarnLogPlugin.so");
    fs::permissions(dir.path / "plugins" / "QCL_WarnLogPlugin.so", fs::perms(0755));
    // The dll attribute has to equal the name of the file copied into "plugins" above.
    ASSERT_TRUE(plexa::os::WriteFileAtomic(
        dir.path / "plugin_load.xml",
        R"(<root><Plugin><item dll="QCL_WarnLogPlugin.so" rights="user" enable="true" value="true"/></Plugin></root>)"));
    {
        WallViewTestHost host;
        // The result is the number of plug-ins loaded, one for the single item in the list.
        ASSERT_EQ(host.LoadPlugins(dir.path.wstring() + L"/"), 1);
        // The plug-in's own copy announces both tiles when the main window exists
        // (it has no dllOnMainWndCreate: the targeted event reaches it). Clicking
        // would open a modal window: this test only looks.
        ASSERT_GE(g_announced.size(), 2u);
        // The plug-in is unloaded while the host still exists, and the manager is reset only after
        // the host's scope has ended.
        host.UnloadPlugins();
    }
    ResetPluginManagerForTest();
}

} // namespace
