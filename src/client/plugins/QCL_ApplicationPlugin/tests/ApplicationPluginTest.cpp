// The application plug-in in process: programs read from a test settings
// file (three entries, "TRUE", "yes" and "true" valid flags), their buttons
// with command ids 5024 and 5025, a press starting a stand-in program that
// records its arguments and copies the file it is given, the two files'
// content and modes, the wall description's layout, a program that does not
// exist, a link planted in place of the private folder, and no listener left
// after the stop.
#include "StoreAgentDouble.h"
#include "UiTestSupport.h"

#include "core/ApplicationPlugin.h"

#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/ExplorerConfig.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace appplugin;
namespace fs = std::filesystem;

namespace {

// Command id and text of each announced button, in order. Kept at file scope for the plain
// function handler and cleared in SetUp.
std::vector<std::pair<std::int32_t, std::wstring>> g_buttons;

void OnAddButton(MONITOR_EVENT *event, void *)
{
    const auto *add = static_cast<const TOOLBAR_BUTTON_ADD *>(event->in);
    // A button without text is recorded with an empty string, since building a std::wstring from a
    // null pointer is undefined.
    if (add && add->desc)
        g_buttons.emplace_back(add->desc->commandId, add->desc->text ? add->desc->text : L"");
}

// An unreadable file gives an empty string, so equality checks between files are backed by checks
// on the content itself.
std::string Read(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the module with only the event manager set up. SetUp starts the module but does not raise
// the main window event, so each test decides when, or whether, the buttons are announced.
// Messages for the user are collected in told.
class ApplicationPlugin : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::App();
        // Enough for events alone; the test that needs resource agents initialises the whole
        // helper itself.
        InitEventManager();
        std::string pattern = (fs::temp_directory_path() / "app-plugin-XXXXXX").string();
        // mkdtemp fills in the name inside the string's own buffer, which is why data() of a
        // non-const string is passed.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        fs::create_directories(root / "program");
        fs::create_directories(root / "runtime");
        fs::create_directories(root / "out");
        // The stand-in program: its arguments, one a line, and a copy of the file.
        program = root / "stand in.sh";
        // The output folder is written into the script in single quotes. The argument list goes to
        // args.tmp and is renamed to args after the copy is done, so a test that sees args can
        // read both files without a further wait.
        std::ofstream(program) << "#!/bin/sh\nout='" << (root / "out").string()
                               << "'\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out/args.tmp\"\n"
                                  "cp \"${1#-path=}\" \"$out/copy\"\nmv \"$out/args.tmp\" \"$out/args\"\n";
        fs::permissions(program, fs::perms::owner_all);
        const fs::path settings = root / "PlexaExplorer.xml";
        // First points to a path that does not exist, Hidden has a flag that is not accepted, and
        // Second starts the script with three extra arguments, the middle one quoted.
        std::ofstream(settings) << "<?xml version=\"1.0\"?><PlexaExplorer><App><item oid=\"AppList\" version=\"1\">"
                                   "<AppList>"
                                   "<item value=\"First\" DirPath=\"/nowhere/first\" bValid=\"TRUE\"/>"
                                   "<item value=\"Hidden\" DirPath=\"/nowhere/hidden\" bValid=\"yes\"/>"
                                   "<item value=\"Second\" DirPath=\""
                                << program.string()
                                << "\" bValid=\"true\" ExtraData=\"-mode &quot;two words&quot; x\"/>"
                                   "</AppList></item></App></PlexaExplorer>";
        SetExplorerConfigFileForTest(settings.wstring());
        auto &m = CApplicationModule::Instance();
        // The folders are given as functions and not as values; each captures the fixture, so they
        // are replaced in each SetUp before the module starts.
        m.programDir = [this] { return root / "program"; };
        m.runtimeDir = [this] { return root / "runtime"; };
        m.tell = [this](const std::wstring &text) { told.push_back(text); };
        g_buttons.clear();
        RegisterMonitorEvent(&EVENT_TOOLBAR_ADD_BUTTON, nullptr, &OnAddButton, nullptr);
        // Start must come after the settings path is set, because the applications are read from
        // that file.
        ASSERT_EQ(m.Start(), 1);
    }
    void TearDown() override
    {
        // Stopping comes first, while the root folder and the callbacks bound to this fixture
        // still exist.
        CApplicationModule::Instance().Stop();
        RemoveMonitorEvent(&EVENT_TOOLBAR_ADD_BUTTON, &OnAddButton);
        SetExplorerConfigFileForTest(L"");
        std::error_code ec;
        // The overload with an error code does not throw, so a failed removal cannot break the
        // teardown.
        fs::remove_all(root, ec);
    }
    // Stands in for the host's main window: raising this event is what makes a started module
    // announce its buttons.
    void RaiseMainWindowCreated()
    {
        MONITOR_EVENT e;
        e.event = &EVENT_MAIN_WND_CREATED;
        InvokeTVKEvent(&e);
    }
    fs::path root, program;
    std::vector<std::wstring> told;
};

TEST_F(ApplicationPlugin, ValidProgramsGetButtonsFrom5024)
{
    // All three entries are kept in the list, including the one that is not valid; the flag
    // matters only when the buttons are made, which is why two follow below.
    ASSERT_EQ(CApplicationModule::Instance().Applications().size(), 3u);
    RaiseMainWindowCreated();
    ASSERT_EQ(g_buttons.size(), 2u);
    EXPECT_EQ(g_buttons[0], (std::pair<std::int32_t, std::wstring>{5024, L"First"}));
    // Second follows First directly at 5025: the entry between them is passed over before an id is
    // given out.
    EXPECT_EQ(g_buttons[1], (std::pair<std::int32_t, std::wstring>{5025, L"Second"}));
    EXPECT_EQ(CApplicationModule::Instance().Commands().at(5025), program.wstring());
}

TEST_F(ApplicationPlugin, PressStartsTheProgramWithThePrivateDescriptionFile)
{
    RaiseMainWindowCreated();
    CApplicationModule::Instance().Launch(5025);
    // Launch does not wait for the program, so the test runs the event loop until the script's
    // last step, the rename to args, has happened.
    ASSERT_TRUE(uitest::SpinUntil([&] { return fs::exists(root / "out" / "args"); }));
    EXPECT_TRUE(told.empty());
    std::vector<std::string> args;
    std::istringstream lines(Read(root / "out" / "args"));
    for (std::string line; std::getline(lines, line);)
        args.push_back(line);
    // The path argument, -mode, the quoted pair as one argument, and x.
    ASSERT_EQ(args.size(), 4u);
    ASSERT_EQ(args[0].rfind("-path=", 0), 0u);
    // Skips the six characters of "-path=", whose presence is asserted on the line before.
    const fs::path file = args[0].substr(6);
    EXPECT_EQ(file.parent_path(), root / "runtime" / "tvk_Wall2App");
    EXPECT_EQ(file.filename().string().rfind("wall2app_", 0), 0u);
    EXPECT_EQ(args[1], "-mode");
    EXPECT_EQ(args[2], "two words");
    EXPECT_EQ(args[3], "x");
    // Nobody but the owner may read or write the description, and only the owner may enter its
    // folder. Masking with perms::all leaves just the nine permission bits for the comparison.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(file.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
    // The file is still there after the program has ended, so the module does not remove it at
    // that point. Its content must match both the script's copy and the file beside the program.
    const std::string written = Read(file);
    EXPECT_EQ(Read(root / "out" / "copy"), written);
    EXPECT_EQ(Read(root / "program" / "Application.xml"), written);
    // No wall view answers: the description is empty but the program starts.
    EXPECT_NE(written.find("<name></name>"), std::string::npos) << written;
    // The text is stored as one string with its quotes, independent of how it was split for the
    // command line.
    EXPECT_NE(written.find("<extraData>-mode \"two words\" x</extraData>"), std::string::npos);
}

TEST_F(ApplicationPlugin, DescriptionFileLayout)
{
    WALL2APP_INFO info;
    info.name = L"Demo wall";
    info.rows = 1;
    info.columns = 2;
    info.unitWidth = 1920;
    info.unitHeight = 1080;
    info.wallWidth = 3840;
    info.wallHeight = 1080;
    // The four numbers are begin x, begin y, end x and end y: 0, 0, 1, 0 must come out as
    // beginindex 0,0 and endindex 1,0.
    info.processors.push_back({0, 0, 1, 0, L"ORV 600T", L"127.0.0.1"});
    const std::string xml = Wall2AppXml(info);
    // A match at position 0 fixes the exact start of the file, with its line breaks, tabs and
    // element order. The loop below only asks that the other elements are present somewhere.
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\"?>\n<result version=\"1\">\n\t<Wall2AppData>\n\t\t<wall2appinfo>\n"
                        "\t\t\t<name>Demo wall</name>\n\t\t\t<row>1</row>\n\t\t\t<column>2</column>\n",
                        0),
              0u)
        << xml;
    for (const char *part : {"<unitwidth>1920</unitwidth>", "<wallwidth>3840</wallwidth>", "<list>",
                             "<beginindex x=\"0\" y=\"0\" />", "<endindex x=\"1\" y=\"0\" />",
                             "<model>ORV 600T</model>", "<ip>127.0.0.1</ip>"})
        EXPECT_NE(xml.find(part), std::string::npos) << part;
}

TEST_F(ApplicationPlugin, MissingProgramShowsTheSystemsReason)
{
    RaiseMainWindowCreated();
    CApplicationModule::Instance().Launch(5024);
    // A failed start is reported before Launch returns, exactly once, with a general sentence and
    // the system's own reason in the same message.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(L"The program could not be started."), std::wstring::npos);
    EXPECT_NE(told[0].find(L"No such file or directory"), std::wstring::npos);
}

TEST_F(ApplicationPlugin, LinkInPlaceOfThePrivateFolderIsRefusedAndNothingStarts)
{
    fs::create_directories(root / "elsewhere");
    // The link must be made before the first launch, as the module creates this folder only when
    // it needs it.
    fs::create_directory_symlink(root / "elsewhere", root / "runtime" / "tvk_Wall2App");
    RaiseMainWindowCreated();
    CApplicationModule::Instance().Launch(5025);
    // The refusal is told to the user once. The checks after it show that neither the link's
    // target nor the program folder received a file.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(fs::is_empty(root / "elsewhere"));
    EXPECT_FALSE(fs::exists(root / "program" / "Application.xml"));
    // One turn of the event loop for anything still pending before the script's output is looked
    // for.
    QCoreApplication::processEvents();
    EXPECT_FALSE(fs::exists(root / "out" / "args"));
}

TEST_F(ApplicationPlugin, AfterTheStopNoEventAddsButtons)
{
    // TearDown calls Stop again after this, so Stop has to accept being called on a module that is
    // already stopped.
    CApplicationModule::Instance().Stop();
    RaiseMainWindowCreated();
    EXPECT_TRUE(g_buttons.empty());
    // The id was never handed out in this test, and the module is stopped: the launch must end
    // without a message.
    CApplicationModule::Instance().Launch(5025);
    EXPECT_TRUE(told.empty());
}

} // namespace

// ---- With a wall in the store ----------------------------------------------------------------------

namespace {

// The id AnswerCurrentWall gives back, set by the one test that registers that handler. The other
// tests leave the question unanswered, which yields the empty description.
std::wstring g_currentWall;

void AnswerCurrentWall(MONITOR_EVENT *event, void *)
{
    if (event->out)
        *static_cast<std::wstring *>(event->out) = g_currentWall;
}

TEST_F(ApplicationPlugin, TheWallTheWallViewShowsIsDescribed)
{
    // The fixture sets up only the event manager; the resource agents registered below need the
    // helper initialised first.
    InitTVKExplorerHelper();
    auto wall = std::make_shared<WALL_RESOURCE>();
    wall->oid = L"RT_WALL.demo";
    wall->type = RT_WALL;
    wall->name = L"Demo wall";
    wall->row = 1;
    wall->column = 2;
    wall->unitwidth = 1920;
    wall->unitheight = 1080;
    wall->wallwidth = 3840;
    wall->wallheight = 1080;
    WALL_PROCESSOR area;
    // This id is the link between the two records: the wall knows only the processor's id and
    // area, while model and address come from the processor record with the same id.
    area.oid = L"RT_PROCESSOR.p1";
    area.endindex = {1, 0};
    wall->pro.push_back(area);
    auto proc = std::make_shared<PROCESSOR_RESOURCE>();
    proc->oid = L"RT_PROCESSOR.p1";
    proc->type = RT_PROCESSOR;
    proc->name = L"Processor";
    proc->model = L"ORV 600T";
    proc->ctrlstring = L"ORV://127.0.0.1:5000";
    auto *walls = new store_double::TableAgent(RT_WALL);
    walls->records = {wall};
    RegisterLocalResourceAgent(walls);
    auto *procs = new store_double::TableAgent(RT_PROCESSOR);
    procs->records = {proc};
    RegisterLocalResourceAgent(procs);
    g_currentWall = wall->oid;
    RegisterMonitorEvent(&EVENT_GET_CURRENT_WALL, nullptr, &AnswerCurrentWall, nullptr);

    RaiseMainWindowCreated();
    CApplicationModule::Instance().Launch(5025);
    // Once args exists the copy has been made, so it can be read at once.
    ASSERT_TRUE(uitest::SpinUntil([&] { return fs::exists(root / "out" / "args"); }));
    const std::string copy = Read(root / "out" / "copy");
    for (const char *part : {"<name>Demo wall</name>", "<row>1</row>", "<column>2</column>",
                             "<unitwidth>1920</unitwidth>", "<unitheight>1080</unitheight>",
                             "<wallwidth>3840</wallwidth>", "<endindex x=\"1\" y=\"0\" />",
                             "<model>ORV 600T</model>", "<ip>127.0.0.1</ip>"})
        EXPECT_NE(copy.find(part), std::string::npos) << part << "\n" << copy;
    EXPECT_EQ(Read(root / "program" / "Application.xml"), copy);

    // Undoes what this test added to the fixture, the handler first and then the helper, so that
    // later tests find no answer to the wall question again.
    RemoveMonitorEvent(&EVENT_GET_CURRENT_WALL, &AnswerCurrentWall);
    UninitTVKExplorerHelper();
}

} // namespace
