// The wall echo commands of the wall and window menus (24, 33, 34), the
// processors' desktop mode and the backlight command, on the real canvas
// under the offscreen platform against the fake master on 127.0.0.1.
#include "ModalProbe.h"
#include "WallTestSupport.h"

#include "../cubes/LcdColourDlgs.h"

#include "../WallEchoMgr.h"
#include "../canvas/CanvasPrompts.h"
#include "../canvas/WallMenu.h"

#include <QCL_PlexaExplorerHelper/KeyState.h>
#include <QSV_CommonHelper/Constants.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

using namespace walltest;
using namespace wallview;

namespace {

// Runs menu commands on a canvas and checks what reaches the fake master, whose Recorder keeps the
// request bodies by command number and gives the prepared answers. Requests sent from the canvas
// are mostly awaited with SpinUntil. Key state, error windows and messages are replaced by
// callbacks that read or fill the fixture's members, so a test steers the keys through held and
// reads the outcome from refusals and messages. Those callbacks sit in process-wide places and
// capture this, so TearDown must replace them before the fixture is gone.
class WallEchoCommands : public WallFixture {
protected:
    void SetUp() override
    {
        WallFixture::SetUp();
        recorder = std::make_shared<Recorder>();
        recorder->Install(*master);
        // The high bit means "held", as in the Windows key state calls. held is read at each
        // query, so assigning it is enough to change the keys.
        SetKeyStateProvider([this](int vk) -> short { return held.count(vk) ? short(0x8000) : short(0); });
        // This hook and showErrors below both push into refusals, so its size counts refusals from
        // either route.
        CanvasPrompts::Instance().SetDeviceErrors(
            [this](std::uint64_t code, const std::list<OPERATION_ERROR_INFO> &) { refusals.push_back(code); });
        // mkdtemp writes the final name into this buffer, so it has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/wallview-echocmd-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        echo().SetProgramFolderForTest(root);
        echo().SetDataFolderForTest(root / "data");
        echo().showMessage = [this](const std::wstring &t) { messages.push_back(t); };
        echo().showErrors = [this](std::uint64_t code, const std::list<OPERATION_ERROR_INFO> &) {
            refusals.push_back(code);
        };
    }
    void TearDown() override
    {
        echo().SetProgramFolderForTest({});
        echo().SetDataFolderForTest({});
        // Empty lambdas and not empty functions: calling an empty std::function throws.
        echo().showMessage = [](const std::wstring &) {};
        echo().showErrors = [](std::uint64_t, const std::list<OPERATION_ERROR_INFO> &) {};
        CanvasPrompts::Instance().SetDeviceErrors({});
        SetKeyStateProvider({});
        std::filesystem::remove_all(root);
        WallFixture::TearDown();
    }
    static CWallEchoMgr &echo() { return CWallEchoMgr::GetInstance(); }
    // The wall is added to the store before the canvas for it is made.
    std::unique_ptr<CTVKWall> EchoWall()
    {
        auto wall = MakeWall(L"RT_WALL.echo", L"Echo wall", 1, 2);
        AddWall(wall);
        return MakeCanvas(wall);
    }
    std::shared_ptr<Recorder> recorder;
    std::set<int> held;
    std::vector<std::uint64_t> refusals;
    std::vector<std::wstring> messages;
    std::filesystem::path root;
};

constexpr std::uint32_t kStartEcho = 0x1013;

TEST_F(WallEchoCommands, StartEchoAsksTheMasterForTheWallWithTheHeldKeysFlagFromBothMenus)
{
    auto canvas = EchoWall();
    struct Case {
        std::set<int> keys;
        bool viaWindow;
        const wchar_t *flag;
    };
    // High resolution needs H together with Ctrl (0x11) or Shift (0x10); Ctrl alone gives "false".
    // The rows also alternate between the wall's and the window's menu.
    const Case cases[] = {
        {{}, false, L"high-resolution=\"false\""},
        {{0x11, 'H'}, false, L"high-resolution=\"true\""},
        {{0x10, 'H'}, true, L"high-resolution=\"true\""},
        {{0x11}, true, L"high-resolution=\"false\""}, // H not held
    };
    // The window rows call FindWnd(1), so window 1 must be open before the loop.
    Push(*canvas, WM_WNDS_OPENED, {Opened(canvas->WallId(), MakeWindow(1, WT_DSP, 0, 0, 960, 540))});
    std::size_t sent = 0;
    for (const Case &c : cases) {
        held = c.keys;
        if (c.viaWindow)
            canvas->FindWnd(1)->ExecuteWndMenuCommand(34, {});
        else
            canvas->ExecuteWallMenuCommand(34, L"", {});
        ++sent;
        // Waiting for the exact count makes sure back() is this row's request and not the one
        // before it.
        ASSERT_TRUE(SpinUntil([&] { return recorder->Bodies(kStartEcho).size() == sent; }));
        const std::wstring body = recorder->Bodies(kStartEcho).back();
        EXPECT_TRUE(Holds(body, L"oid=\"RT_WALL.echo\"")) << QString::fromStdWString(body).toStdString();
        EXPECT_TRUE(Holds(body, c.flag)) << QString::fromStdWString(body).toStdString();
    }
    EXPECT_TRUE(refusals.empty());
    // A refusal shows the per-device result window with the master's code.
    {
        // The braces release the recorder's lock before the next command goes out, so it is not
        // held while the master answers.
        std::lock_guard<std::mutex> g(recorder->lock);
        recorder->answers[kStartEcho] = fake::Reply(0x2F);
    }
    std::uint64_t result = 0;
    QObject::connect(canvas.get(), &CTVKWall::requestDone, canvas.get(), [&](std::uint64_t r) { result = r; });
    canvas->ExecuteWallMenuCommand(34, L"", {});
    ASSERT_TRUE(SpinUntil([&] { return !refusals.empty(); }));
    // Only the low 32 bits carry the master's code, so the rest is masked off. result gets no wait
    // of its own: requestDone must have fired by the time the refusal is seen.
    EXPECT_EQ(refusals.front() & 0xFFFFFFFFu, 0x2Fu);
    EXPECT_EQ(result & 0xFFFFFFFFu, 0x2Fu);
}

TEST_F(WallEchoCommands, StopEchoRepaintsTheCanvasAndThenEveryWindowOnce)
{
    auto canvas = EchoWall();
    Push(*canvas, WM_WNDS_OPENED, {Opened(canvas->WallId(), MakeWindow(1, WT_DSP, 0, 0, 960, 540))});
    // Opening the window may already have refreshed it, so the counts below are relative to this
    // value.
    const int before = canvas->WindowRefreshes();
    canvas->ExecuteWallMenuCommand(33, L"", {});
    ASSERT_TRUE(SpinUntil([&] { return canvas->WindowRefreshes() == before + 1; }));
    // The window menu's item runs the same command; a second stop before the
    // first fired still repaints once.
    canvas->FindWnd(1)->ExecuteWndMenuCommand(33, {});
    canvas->StopEcho();
    ASSERT_TRUE(SpinUntil([&] { return canvas->WindowRefreshes() == before + 2; }));
    // An extra repaint would come late, so events are pumped for 700 ms before the count is
    // checked again; checking at once would prove nothing.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 700)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(canvas->WindowRefreshes(), before + 2);
    EXPECT_TRUE(recorder->Bodies(kStartEcho).empty()) << "stopping sends nothing";
}

TEST_F(WallEchoCommands, TheWallEchoProgramStartsWithTheMastersAnswerAndARefusalStartsNothing)
{
    const std::filesystem::path marker = root / "started";
    {
        std::ofstream script(root / "TVKWallEcho");
        script << "#!/bin/sh\nprintf '%s' \"$1\" > '" << marker.string() << ".tmp'\nmv '" << marker.string()
               << ".tmp' '" << marker.string() << "'\n";
    }
    // A file made through ofstream has no execute permission.
    std::filesystem::permissions(root / "TVKWallEcho", std::filesystem::perms(0755));
    auto canvas = EchoWall();
    {
        std::lock_guard<std::mutex> g(recorder->lock);
        recorder->answers[kStartEcho] = fake::Reply(0x2F);
    }
    canvas->ExecuteWallMenuCommand(24, L"", {});
    ASSERT_TRUE(SpinUntil([&] { return !refusals.empty(); }));
    EXPECT_FALSE(std::filesystem::exists(marker));
    {
        std::lock_guard<std::mutex> g(recorder->lock);
        // One row of two units shown by a single stream: its range runs from column 0 to column 1
        // in row 0.
        recorder->answers[kStartEcho] = fake::Reply(
            0, L"<record><item><wallid>RT_WALL.echo</wallid><row>1</row><column>2</column><unitwidth>1920</unitwidth>"
               L"<unitheight>1080</unitheight><echoserver>127.0.0.1:9000</echoserver><list><item>"
               L"<beginindex x=\"0\" y=\"0\"/><endindex x=\"1\" y=\"0\"/><rtsp-url>rtsp://127.0.0.1/wall</rtsp-url>"
               L"</item></list></item></record>");
    }
    held = {0x11, 'H'};
    Push(*canvas, WM_WNDS_OPENED, {Opened(canvas->WallId(), MakeWindow(1, WT_DSP, 0, 0, 960, 540))});
    canvas->FindWnd(1)->ExecuteWndMenuCommand(24, {});
    ASSERT_TRUE(SpinUntil([&] { return std::filesystem::exists(marker); }));
    EXPECT_TRUE(Holds(recorder->Bodies(kStartEcho).back(), L"high-resolution=\"true\""));
    std::ifstream in(marker);
    std::string argument;
    std::getline(in, argument);
    // The argument must name a file inside the data folder set in SetUp; rfind from position 0 is
    // a "starts with" test.
    const std::string prefix = "-echodatafile=" + (root / "data").string() + "/";
    EXPECT_EQ(argument.rfind(prefix, 0), 0u) << argument;
    std::ifstream data(argument.substr(std::string("-echodatafile=").size()));
    const std::string xml((std::istreambuf_iterator<char>(data)), {});
    // The master's answer holds only the wall's id, so the name in the file has to come from the
    // wall's own record.
    EXPECT_NE(xml.find("<wall>Echo wall</wall>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("rtsp://127.0.0.1/wall"), std::string::npos) << xml;
    // The one refusal is still that of the first attempt; the successful start added none.
    EXPECT_EQ(refusals.size(), 1u);
    EXPECT_TRUE(messages.empty());
}

TEST_F(WallEchoCommands, TheDesktopModeGoesOutOnlyWithAConfirmationAndAWallDetail)
{
    auto wall = MakeWall(L"RT_WALL.modes2", L"Modes", 1, 2);
    WALL_PROCESSOR p;
    p.oid = L"RT_PROCESSOR.a";
    wall->pro.push_back(p);
    AddWall(wall);
    auto canvas = MakeCanvas(wall);
    // The confirmation is passed as a pointer, and null stands for none. Mode 7 goes first without
    // it: had it been sent, the first body would hold 7 and not 8.
    const int confirm = 1;
    canvas->SetProcessorsDesktopMode(L"7", nullptr);
    canvas->SetProcessorsDesktopMode(L"8", &confirm);
    ASSERT_TRUE(SpinUntil([&] { return recorder->Bodies(0x4011).size() == 1; }));
    EXPECT_TRUE(Holds(recorder->Bodies(0x4011)[0], L"oid=\"DesktopMode\" value=\"8\""));
    // Chosen from the menu without processor information: nothing.
    canvas->MenuState().desktopModeProcessors = {{L"Mode 3", 3}};
    canvas->ExecuteWallMenuCommand(static_cast<int>(kDesktopModeItem), L"Mode 3", {});
    // Mode 9 also closes off the menu choice before it: as the second body holds 9, "Mode 3" was
    // not sent.
    canvas->SetProcessorsDesktopMode(L"9", &confirm);
    ASSERT_TRUE(SpinUntil([&] { return recorder->Bodies(0x4011).size() == 2; }));
    EXPECT_TRUE(Holds(recorder->Bodies(0x4011)[1], L"value=\"9\""));
}

TEST(BacklightDialog, TheProtocolFlagFollowsTheUnitsModel)
{
    struct Case {
        std::wstring model;
        bool protocol;
    };
    // The marker text may stand anywhere in the model: "LCD-PARVO3-Protocol-55" has it in the
    // middle, and PARVO_740 is found between other words.
    const Case cases[] = {
        {L"LCD-PARVO3-Protocol-55", true},
        {L"X " + PARVO_740 + L" Y", true},
        {L"parvo3-protocol", false}, // the comparison keeps case
        {L"LCD-55", false},
        {L"", false},
    };
    for (const Case &c : cases) {
        CUBE_RESOURCE unit;
        unit.oid = L"RT_CUBE.u";
        unit.type = RT_CUBE;
        unit.model = c.model;
        const auto a = CTVKWall::BacklightArgsFor(unit, L"RT_WALL.b");
        EXPECT_EQ(a.protocol, c.protocol) << QString::fromStdWString(c.model).toStdString();
        EXPECT_EQ(a.model, c.model);
        EXPECT_EQ(a.wallId, L"RT_WALL.b");
    }
    // A record that is no device has no model.
    EXPECT_FALSE(CTVKWall::BacklightArgsFor(TVK_RESOURCE(L"x", RT_SIGNAL, L"x", 0), L"w").protocol);
}

TEST_F(WallEchoCommands, TheBacklightCommandOpensTheUnitsBackLightDialog)
{
    auto canvas = EchoWall();
    // Starts without a unit for the first call and is then reused, with the unit filled in for
    // each row.
    WallMenuContext ctx;
    canvas->ExecuteWallMenuCommand(45, L"", ctx); // no unit: nothing opens, nothing is sent
    QCoreApplication::processEvents();
    EXPECT_TRUE(recorder->Bodies(0x4010).empty());
    struct Case {
        std::wstring model, readKey, setKey, plusValue;
    };
    // The model decides both the key names and the form of the value: one step up is sent as a
    // bare "1" for the protocol model, and as "Lcd08.blackbright-1" for the other.
    const Case cases[] = {
        {L"PARVO3-Protocol", L"LCDLBOGetBackLightValue", L"LCDLBOSetBackLightValue", L"1"},
        {L"LCD-55", L"LCD08GetColorValue", L"LCD08SetColorAjustValue", L"Lcd08.blackbright-1"},
    };
    for (const Case &c : cases) {
        {
            std::lock_guard<std::mutex> g(recorder->lock);
            // Forgetting the earlier requests lets each row expect exactly one read and one set.
            recorder->got.clear();
        }
        auto unit = std::make_shared<CUBE_RESOURCE>();
        unit->oid = L"RT_CUBE.u0_0";
        unit->type = RT_CUBE;
        unit->model = c.model;
        ctx.unit = unit;
        // The command opens a modal dialog, so the click is handed over as a function to run on
        // that dialog. The read and the set are counted without a wait afterwards, so both must
        // have reached the recorder by the time this call returns.
        bool opened = WithNextModal<cubes::CLcdTrimDlg>([&] { canvas->ExecuteWallMenuCommand(45, L"", ctx); },
                                                        [](cubes::CLcdTrimDlg &dlg) {
                                                            dlg.Plus(cubes::BlackBright)->click();
                                                        });
        ASSERT_TRUE(opened) << QString::fromStdWString(c.model).toStdString();
        const auto reads = recorder->Bodies(0x4010);
        ASSERT_EQ(reads.size(), 1u);
        EXPECT_NE(reads[0].find(c.readKey), std::wstring::npos);
        const auto sets = recorder->Bodies(0x4011);
        ASSERT_EQ(sets.size(), 1u);
        EXPECT_NE(sets[0].find(c.setKey), std::wstring::npos);
        EXPECT_NE(sets[0].find(L"value=\"" + c.plusValue + L"\""), std::wstring::npos);
        EXPECT_NE(sets[0].find(L"RT_CUBE.u0_0"), std::wstring::npos);
    }
}

} // namespace
