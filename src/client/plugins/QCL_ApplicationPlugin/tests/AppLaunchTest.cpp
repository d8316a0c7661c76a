// The application plug-in in process: the configured programs (only valid
// ones get tiles, from command id 5024), a tile's launch (the program's
// path with "-path=<file>" and its extra text's arguments, the file holding
// the current wall's layout, "Application.xml" beside the program the
// same), a missing program's system text, no wall view (an empty
// description, the program still starts), and the private folder (0700,
// files 0600; a symbolic link in its place refused and nothing started).
#include "CoreOnFakeMaster.h"
#include "StoreAgentDouble.h"
#include "UiTestSupport.h"

#include "app/AppModule.h"

#include <QCL_PlexaExplorerHelper/ExplorerConfig.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <plexa_os/AtomicFile.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace appplugin;
namespace fs = std::filesystem;

namespace {

// What OnCurrentWall answers when the plug-in asks for the current wall. It sits at file scope
// because the monitor handlers are plain functions that cannot reach the fixture; SetUp sets it
// before each test, and an empty string plays the part of no wall view.
std::wstring g_currentWall;
// Command ids in the order the buttons were announced, so a test can check numbering as well as
// count. SetUp clears it, since it outlives each fixture.
std::vector<std::int32_t> g_commands;

void OnCurrentWall(MONITOR_EVENT *e, void *)
{
    // The answer goes back through the event's out pointer, which must point to a std::wstring
    // because the cast is unchecked.
    if (e && e->out)
        *static_cast<std::wstring *>(e->out) = g_currentWall;
}

void OnAddButton(MONITOR_EVENT *e, void *)
{
    if (e && e->in)
        if (const auto *add = static_cast<const TOOLBAR_BUTTON_ADD *>(e->in); add->desc)
            g_commands.push_back(add->desc->commandId);
}

// A file that cannot be opened gives an empty string rather than an error, so a comparison of two
// reads means something only once one is known to have content.
std::string Read(const fs::path &file)
{
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class AppLaunch : public CoreOnFakeMaster {
protected:
    void SetUp() override
    {
        uitest::App();
        SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
        InitTVKExplorerHelper();
        CoreOnFakeMaster::SetUp();
        // mkdtemp writes the chosen name over the six X characters, so the pattern has to be a
        // writable array and not a literal pointer.
        char pattern[] = "/tmp/app-launch-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        fs::create_directories(dir / "runtime");
        fs::create_directories(dir / "program");
        fs::create_directories(dir / "appdata");
        // The stand-in program: its arguments, one a line, and a copy of the file.
        stand = dir / "stand in";
        // The script writes the arguments to out.tmp, copies the file named by its first argument
        // with "-path=" cut off, and only then renames out.tmp to out.args. The appearance of
        // out.args therefore marks a finished run with a complete list. The temporary stream
        // closes at the end of the statement, before the file is made executable.
        std::ofstream(stand) << "#!/bin/sh\nout=\"$(dirname \"$0\")/out\"\nprintf '%s\\n' \"$@\" > \"$out.tmp\"\n"
                                "cp \"${1#-path=}\" \"$out.file\"\nmv \"$out.tmp\" \"$out.args\"\n";
        fs::permissions(stand, fs::perms(0755));
        // Three entries, three cases: First is valid but its program does not exist, Hidden
        // carries a flag that does not count as valid, and Second runs the script with extra text
        // in which &quot; stands for a double quote.
        const std::string config =
            "<PlexaExplorer><App><item oid=\"AppList\" version=\"1\"><AppList>"
            "<item value=\"First\" DirPath=\"" + (dir / "missing").string() + "\" bValid=\"TRUE\"/>"
            "<item value=\"Hidden\" DirPath=\"/bin/false\" bValid=\"yes\"/>"
            "<item value=\"Second\" DirPath=\"" + stand.string() +
            "\" bValid=\"true\" ExtraData=\"-mode 2 &quot;two words&quot;\"/>"
            "</AppList></item></App></PlexaExplorer>";
        ASSERT_TRUE(plexa::os::WriteFileAtomic(dir / "PlexaExplorer.xml", config));
        // The path must be in place before Start below, which takes its programs from this file.
        SetExplorerConfigFileForTest((dir / "PlexaExplorer.xml").wstring());

        walls = new store_double::TableAgent(RT_WALL);
        auto wall = std::make_shared<WALL_RESOURCE>();
        wall->oid = L"RT_WALL.demo";
        wall->type = RT_WALL;
        wall->name = L"Demo wall";
        // The sizes agree with each other: 2 columns of 1920 make the width 3840, and 1 row of
        // 1080 makes the height 1080.
        wall->row = 1;
        wall->column = 2;
        wall->unitwidth = 1920;
        wall->unitheight = 1080;
        wall->wallwidth = 3840;
        wall->wallheight = 1080;
        WALL_PROCESSOR p;
        p.oid = L"RT_PROCESSOR.demo";
        // The processor's area ends at column 1, row 0, counted from zero, so it reaches the
        // second of the two columns.
        p.endindex = {1, 0};
        wall->pro.push_back(p);
        walls->records = {wall};
        RegisterLocalResourceAgent(walls);
        auto *processors = new store_double::TableAgent(RT_PROCESSOR);
        auto proc = std::make_shared<PROCESSOR_RESOURCE>();
        proc->oid = L"RT_PROCESSOR.demo";
        proc->type = RT_PROCESSOR;
        proc->model = L"ORV 600T";
        proc->ctrlstring = L"127.0.0.1:5000";
        processors->records = {proc};
        RegisterLocalResourceAgent(processors);
        g_currentWall = L"RT_WALL.demo";
        g_commands.clear();
        // Both handlers are registered before the module starts and before the main window event,
        // so no button announcement can be missed.
        RegisterMonitorEvent(&EVENT_GET_CURRENT_WALL, nullptr, &OnCurrentWall, nullptr);
        RegisterMonitorEvent(&EVENT_TOOLBAR_ADD_BUTTON, nullptr, &OnAddButton, nullptr);

        // The module is a single instance shared by all tests, so its folders and its warning
        // callback are set anew here, before Start. Warnings land in a vector instead of on the
        // screen.
        CAppModule &m = CAppModule::Instance();
        m.localAppData = dir / "appdata";
        m.runtimeDir = dir / "runtime";
        m.programDir = dir / "program";
        m.skinFolder = PLEXA_RUNTIME_DIR;
        m.warn = [this](const std::wstring &text) { warnings.push_back(text); };
        ASSERT_EQ(m.Start(nullptr), 1);
        MONITOR_EVENT e;
        e.event = &EVENT_MAIN_WND_CREATED;
        InvokeTVKEvent(&e);
    }
    void TearDown() override
    {
        // The module stops first, while the handlers, the settings path and the folders it was
        // given still exist; the helper library, initialised before the core, is shut down after
        // it.
        CAppModule::Instance().Stop();
        RemoveMonitorEvent(&EVENT_GET_CURRENT_WALL, &OnCurrentWall);
        RemoveMonitorEvent(&EVENT_TOOLBAR_ADD_BUTTON, &OnAddButton);
        SetExplorerConfigFileForTest(L"");
        fs::remove_all(dir);
        CoreOnFakeMaster::TearDown();
        UninitTVKExplorerHelper();
    }
    bool LaunchAndWait(std::int32_t command)
    {
        CAppModule::Instance().Launch(command);
        return uitest::SpinUntil([&] { return fs::exists(dir / "out.args"); });
    }
    // One line is one argument, so an argument with a space stays a single entry, which is how the
    // tests see whether quoting worked.
    std::vector<std::string> Arguments() const
    {
        std::vector<std::string> out;
        std::ifstream in(dir / "out.args");
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }
    fs::path dir, stand;
    store_double::TableAgent *walls = nullptr;
    std::vector<std::wstring> warnings;
};

TEST_F(AppLaunch, OnlyValidProgramsGetTilesFrom5024)
{
    EXPECT_EQ(g_commands, (std::vector<std::int32_t>{5024, 5025})) << "\"yes\" is not valid and takes no id";
    ASSERT_EQ(CAppModule::Instance().Commands().size(), 2u);
    // Second holds 5025 and not 5026, because the skipped entry uses up no number.
    EXPECT_EQ(CAppModule::Instance().Commands().at(5025), stand.wstring());
    const std::vector<APPLICATION_ITEM> list = ParseApplicationList(
        L"<item oid=\"AppList\"><AppList><item value=\"a\" bValid=\"True\"/><other/></AppList></item>");
    // Parsing and filtering are separate steps: even an unrelated element yields a record, with an
    // empty name, and Valid() decides later. Malformed text gives an empty list.
    ASSERT_EQ(list.size(), 2u) << "every child element fills a record";
    EXPECT_TRUE(list[0].Valid());
    EXPECT_TRUE(list[1].name.empty());
    EXPECT_TRUE(ParseApplicationList(L"<broken").empty());
}

TEST_F(AppLaunch, TheSecondTileStartsItsProgramWithTheWallsDescription)
{
    ASSERT_TRUE(LaunchAndWait(5025));
    const std::vector<std::string> args = Arguments();
    // One path argument plus three from the extra text: -mode, 2 and the quoted pair.
    ASSERT_EQ(args.size(), 4u);
    ASSERT_EQ(args[0].rfind("-path=", 0), 0u);
    EXPECT_EQ(args[1], "-mode");
    EXPECT_EQ(args[2], "2");
    EXPECT_EQ(args[3], "two words") << "double quotes group";
    // "-path=" is six characters long, so the rest is the file's full path. The prefix is asserted
    // above, because substr would throw on a shorter string.
    const fs::path file = args[0].substr(6);
    EXPECT_EQ(file.parent_path(), dir / "runtime" / "tvk_Wall2App");
    EXPECT_EQ(file.filename().string().rfind("wall2app_", 0), 0u);
    ASSERT_TRUE(uitest::SpinUntil([&] { return fs::exists(dir / "out.file"); }));
    const std::string copy = Read(dir / "out.file");
    // The extra text appears in the file whole, quotes included, although the command line
    // received it split into arguments.
    for (const char *part : {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<result version=\"1\">",
                             "<name>Demo wall</name>", "<row>1</row>", "<column>2</column>",
                             "<unitwidth>1920</unitwidth>", "<unitheight>1080</unitheight>",
                             "<wallwidth>3840</wallwidth>", "<wallheight>1080</wallheight>",
                             "<extraData>-mode 2 \"two words\"</extraData>", "<endindex x=\"1\" y=\"0\" />",
                             "<model>ORV 600T</model>", "<ip>127.0.0.1</ip>", "\n\t<Wall2AppData>"})
        EXPECT_NE(copy.find(part), std::string::npos) << part << "\n" << copy;
    EXPECT_EQ(Read(dir / "program" / "Application.xml"), copy) << "the copy beside the program";
    struct stat st {};
    ASSERT_EQ(stat((dir / "runtime" / "tvk_Wall2App").c_str(), &st), 0);
    // The mask drops the file type bits that stat returns along with the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(warnings.empty());
}

TEST_F(AppLaunch, AMissingProgramShowsTheSystemsText)
{
    CAppModule::Instance().Launch(5024);
    // The warning is there as soon as Launch returns; no event loop turn is needed for a failed
    // start.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(Text(L"IDS_STR_WARN_INFO")), std::wstring::npos);
    EXPECT_NE(warnings[0].find(L"No such file or directory"), std::wstring::npos);
    // An unknown command id is ignored without a warning, so the count stays at one.
    CAppModule::Instance().Launch(4999); // no such tile
    EXPECT_EQ(warnings.size(), 1u);
}

TEST_F(AppLaunch, WithoutAWallViewTheProgramStartsWithAnEmptyDescription)
{
    // The handler stays registered but now answers with an empty id, so no wall is looked up: rows
    // come out as 0 and the processor list as an empty element.
    g_currentWall.clear();
    ASSERT_TRUE(LaunchAndWait(5025));
    ASSERT_TRUE(uitest::SpinUntil([&] { return fs::exists(dir / "out.file"); }));
    const std::string copy = Read(dir / "out.file");
    EXPECT_NE(copy.find("<row>0</row>"), std::string::npos) << copy;
    EXPECT_NE(copy.find("<list />"), std::string::npos) << copy;
}

TEST_F(AppLaunch, ASymbolicLinkInPlaceOfTheFolderIsRefusedAndNothingStarts)
{
    fs::create_directories(dir / "elsewhere");
    // This works only because the private folder does not exist yet after Start; creating the link
    // would throw if it did.
    fs::create_directory_symlink(dir / "elsewhere", dir / "runtime" / "tvk_Wall2App");
    CAppModule::Instance().Launch(5025);
    // Gives pending events one turn, then checks that out.args is absent. LaunchAndWait would not
    // fit, as it waits for that very file.
    QCoreApplication::processEvents();
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere")) << "nothing written through the link";
    EXPECT_FALSE(fs::exists(dir / "program" / "Application.xml"));
    EXPECT_FALSE(fs::exists(dir / "out.args")) << "nothing started";
}

} // namespace
