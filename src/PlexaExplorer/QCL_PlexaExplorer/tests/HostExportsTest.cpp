// The program's exports as the plug-ins reach them: looked up by name from
// the probe plug-in, called through the explorer helper's types. The lists
// (baud rates shared, serial ports with their time-outs and fall-back), the
// profile write, and the window exports before and with a main frame. The
// serial ports also through the client library to its fake master: the
// request, and each time-out seen as the time a call waits for a master that
// does not answer. IsStelk after a start with and without a restart
// hand-over; menu item 19 of the frame on the fake master.
#include "CaptionRequests.h"
#include "CoreOnFakeMaster.h"
#include "ExplorerTestSupport.h"

#include "app/ExplorerApp.h"
#include "app/HostExports.h"
#include "app/Profile.h"
#include "app/Timings.h"
#include "dialogs/XmlConfigDlg.h"
#include "frame/EventDispatcher.h"
#include "frame/MainFrame.h"
#include "options/OptionPages.h"
#include "options/SystemOptDlg.h"

#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/HostApi.h>
#include <QCL_PlexaExplorerHelper/PluginManager.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/XmlPropertyGrid.h>
#include <plexa_os/Library.h>

#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>

#include <pugixml.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace {

using explorertest::App;
using explorertest::IsolatedDirs;

// The probe plug-in, opened as the plug-in manager opens it.
class HostExports : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        ASSERT_TRUE(probe.Open(PROBE_PLUGIN_FILE)) << PROBE_PLUGIN_FILE;
        lookUp = probe.Function<void *(*)(const char *)>("ProbeHostSymbol");
        ASSERT_NE(lookUp, nullptr);
        explorer::ReplaceComPortLister({});
    }
    void TearDown() override
    {
        explorer::ReplaceComPortLister({});
        explorer::SetHostFrame(nullptr);
    }
    template <class Fn> Fn Find(const char *name)
    {
        Fn fn = reinterpret_cast<Fn>(lookUp(name));
        EXPECT_NE(fn, nullptr) << name;
        return fn;
    }

    IsolatedDirs dirs;
    plexa::os::SharedLibrary probe;
    void *(*lookUp)(const char *) = nullptr;
};

// A frame of the test's own.
struct StubFrame : explorer::IHostFrame {
    QRect HostWindowRect() const override { return QRect(10, 20, 300, 200); }
    std::wstring HostUserPassword() const override { return L"pw"; }
    void HostRestart(const std::wstring *scene, bool close) override
    {
        restarts.push_back((scene ? *scene : L"<none>") + (close ? L" close" : L" stay"));
    }
    int HostDefaultCaption(const wchar_t *target) override
    {
        captions.push_back(target ? target : L"<null>");
        return 1;
    }
    void HostSetAudioValue(const std::wstring &wallId, unsigned windowId, const std::wstring &caption, bool show,
                           int current, int minimum, int maximum, int defaultValue, int mute, bool playing) override
    {
        audio.push_back(wallId + L" " + std::to_wstring(windowId) + L" " + caption + L" " + std::to_wstring(show) +
                        L" " + std::to_wstring(current) + L"/" + std::to_wstring(minimum) + L"/" +
                        std::to_wstring(maximum) + L"/" + std::to_wstring(defaultValue) + L" " +
                        std::to_wstring(mute) + L" " + std::to_wstring(playing));
    }
    void HostSetAudioMuteVisible(bool visible) override { audio.push_back(L"mute " + std::to_wstring(visible)); }
    bool HostAudioBarVisible() const override { return barVisible; }
    void HostPlaybackTime(const std::wstring &id, const std::wstring &stream, std::int64_t *begin,
                          std::int64_t *end) override
    {
        audio.push_back(L"playback " + id + L" " + stream);
        *begin = 1;
        *end = 2;
    }
    std::vector<std::wstring> restarts, captions, audio;
    bool barVisible = true;
};

} // namespace

TEST_F(HostExports, EveryBuiltExportIsFoundByName)
{
    for (const char *name : {"GetBaudRate", "GetSeriPort", "GetExplorerName", "GetMainWindowRect", "GetSceneId",
                             "GetUserPassword", "IsStelk", "LockREKUVirtualIp", "RestartExplorer", "SetDefaultWndOSD", "GetWndAudioProp", "SetWndAudioValue",
                             "SetWndAudioExtraProp", "GetBeginEndTime"})
        EXPECT_NE(lookUp(name), nullptr) << name;
    // Looked up by the client core but no export of the program.
    EXPECT_EQ(lookUp("TirvoBrowser2Dlg"), nullptr);
}

TEST_F(HostExports, BaudRatesAreOneSharedListInOrder)
{
    auto get = Find<GetBaudRateFn>("GetBaudRate");
    std::shared_ptr<std::list<std::wstring>> first, second;
    get(&first);
    get(&second);
    ASSERT_TRUE(first);
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(*first, (std::list<std::wstring>{L"1048576,n,8,1", L"115200,n,8,1", L"57600,n,8,1", L"19200,n,8,1",
                                               L"9600,n,8,1"}));
    get(nullptr); // no out: nothing to write
}

TEST_F(HostExports, SerialPortsFallBackAndKeepTheLastFoundList)
{
    auto get = Find<GetSeriPortFn>("GetSeriPort");
    // Each step: what the master answers, the time-out it was asked with,
    // and what the caller gets.
    std::list<std::wstring> answer;
    std::vector<unsigned> timeouts;
    std::vector<std::wstring> addresses;
    explorer::ReplaceComPortLister([&](std::list<std::wstring> *ports, const std::wstring &address, unsigned ms) {
        *ports = answer;
        timeouts.push_back(ms);
        addresses.push_back(address);
        return std::uint64_t(0);
    });
    std::list<std::wstring> com32;
    for (int i = 1; i <= 32; ++i)
        com32.push_back(L"COM" + std::to_wstring(i));
    const std::list<std::wstring> found{L"COM3", L"COM7"};
    struct Step {
        std::list<std::wstring> master;
        unsigned timeoutMs;
        std::list<std::wstring> caller;
    } steps[] = {
        {{}, 3000, com32},    // nothing known: the usual names
        {found, 3000, found}, // the last list was empty
        {{}, 1500, found},    // the last list had ports: it is handed out again
        {{}, 3000, com32},    // that call kept an empty list
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        answer = steps[i].master;
        std::shared_ptr<std::list<std::wstring>> out;
        get(&out, L"127.0.0.1:4001");
        ASSERT_TRUE(out) << "step " << i;
        EXPECT_EQ(*out, steps[i].caller) << "step " << i;
        ASSERT_EQ(timeouts.size(), i + 1);
        EXPECT_EQ(timeouts[i], steps[i].timeoutMs) << "step " << i;
    }
    EXPECT_EQ(addresses.front(), L"127.0.0.1:4001");
}

TEST_F(HostExports, ProgramAnswers)
{
    std::wstring name = L"x";
    Find<GetExplorerNameFn>("GetExplorerName")(name);
    EXPECT_EQ(name, L"PlexaExplorer");

    CPlexaExplorerApp app;
    EXPECT_FALSE(Find<IsStelkFn>("IsStelk")());
    app.SetStelk(true);
    EXPECT_TRUE(Find<IsStelkFn>("IsStelk")());
    // Not restarted into a scene: false, with or without a string.
    auto scene = Find<GetSceneIdFn>("GetSceneId");
    EXPECT_FALSE(scene(nullptr));
    std::wstring id = L"old";
    EXPECT_FALSE(scene(&id));
    EXPECT_EQ(id, L"");

    auto lock = Find<LockREKUVirtualIpFn>("LockREKUVirtualIp");
    lock(L"127.0.0.5");
    EXPECT_EQ(explorer::CExplorerProfile::GetString(QStringLiteral("Settings"), QStringLiteral("REKUVirtualIp")),
              QStringLiteral("127.0.0.5"));
    lock(nullptr);
    EXPECT_TRUE(explorer::CExplorerProfile::Contains(QStringLiteral("Settings"), QStringLiteral("REKUVirtualIp")));
    EXPECT_EQ(explorer::CExplorerProfile::GetString(QStringLiteral("Settings"), QStringLiteral("REKUVirtualIp"),
                                                    QStringLiteral("unset")),
              QString());
}

TEST_F(HostExports, IsStelkFollowsTheRestartSnapshotTheProgramStartedWith)
{
    // The program started as a restarting instance starts the next one: the
    // hand-over written by the old side, its name after "/restart:".
    const struct {
        const char *what;
        std::optional<bool> stelk; // no hand-over without a value
        bool answer;
    } cases[] = {{"no hand-over", std::nullopt, false},
                 {"a snapshot without Stelk", false, false},
                 {"a snapshot with Stelk on", true, true}};
    auto isStelk = Find<IsStelkFn>("IsStelk");
    std::uint32_t run = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        IsolatedDirs own; // a start of its own: profile, key file and locks
        CPlexaExplorerApp app;
        explorer::StartupSteps steps;
        steps.uiRoot = explorertest::RuntimeDir();
        steps.programDir = own.ProgramDir().toStdWString();
        steps.login = [](std::wstring &password) {
            password = L"pw";
            return int(ui::IDOK);
        };
        QPointer<QWidget> frame;
        steps.createMainFrame = [&frame](std::wstring) {
            frame = new QWidget;
            return frame.data();
        };
        app.SetStartupSteps(std::move(steps));
        QStringList arguments{QStringLiteral("PlexaExplorer")};
        explorer::CHandOverWriter writer;
        if (c.stelk) {
            explorer::RESTART_SNAPSHOT snapshot;
            snapshot.user = L"operator";
            snapshot.host = L"127.0.0.1";
            snapshot.stelk = *c.stelk;
            std::error_code ec;
            writer.Write(snapshot, (std::uint64_t(QCoreApplication::applicationPid()) << 16) + (++run),
                         explorer::CExplorerProfile::KeyFile(), std::filesystem::temp_directory_path(ec));
            ASSERT_FALSE(writer.Parameter().empty());
            arguments << QStringLiteral("/restart:") + QString::fromStdWString(writer.Parameter());
        }
        EXPECT_FALSE(isStelk()) << "before the start";
        ASSERT_TRUE(app.InitInstance(arguments));
        ASSERT_NE(app.MainWnd(), nullptr);
        EXPECT_EQ(isStelk(), c.answer);
        app.ExitInstance();
    }
}

TEST_F(HostExports, WindowExportsWriteNothingWithoutAFrame)
{
    auto rect = Find<GetMainWindowRectFn>("GetMainWindowRect");
    auto password = Find<GetUserPasswordFn>("GetUserPassword");
    auto restart = Find<RestartExplorerFn>("RestartExplorer");
    auto caption = Find<SetDefaultWndOSDFn>("SetDefaultWndOSD");
    auto audioShown = Find<GetWndAudioPropFn>("GetWndAudioProp");
    auto audioValue = Find<SetWndAudioValueFn>("SetWndAudioValue");
    auto audioExtra = Find<SetWndAudioExtraPropFn>("SetWndAudioExtraProp");
    EXPECT_EQ(caption(L"wall1", 0), 0);
    bool shown = true;
    audioShown(shown);
    EXPECT_TRUE(shown) << "nothing written without a frame";
    audioValue(L"w", 1, L"t", true, 5, 0, 10, 2, 0, true);
    audioExtra(L"", 0, false);
    QRect r(1, 2, 3, 4);
    std::wstring pw = L"unchanged";
    rect(&r);
    password(&pw);
    restart(nullptr, true);
    EXPECT_EQ(r, QRect(1, 2, 3, 4));
    EXPECT_EQ(pw, L"unchanged");

    StubFrame frame;
    explorer::SetHostFrame(&frame);
    rect(&r);
    password(&pw);
    rect(nullptr);
    password(nullptr);
    const std::wstring scene = L"scene 1";
    restart(&scene, false);
    restart(nullptr, true);
    EXPECT_EQ(r, QRect(10, 20, 300, 200));
    EXPECT_EQ(pw, L"pw");
    EXPECT_EQ(frame.restarts, (std::vector<std::wstring>{L"scene 1 stay", L"<none> close"}));
    EXPECT_EQ(caption(L"wall1", 7), 1);
    EXPECT_EQ(caption(nullptr, 0), 1);
    EXPECT_EQ(frame.captions, (std::vector<std::wstring>{L"wall1", L"<null>"}));
    frame.barVisible = false;
    audioShown(shown);
    EXPECT_FALSE(shown);
    audioValue(L"wall1", 7, L"Window 7", true, 5, 0, 10, 2, 3, true);
    audioExtra(L"ignored", 9, false);
    std::int64_t begin = 10, end = 20;
    Find<GetBeginEndTimeFn>("GetBeginEndTime")(L"res1", L"main", &begin, &end);
    EXPECT_EQ(frame.audio, (std::vector<std::wstring>{L"wall1 7 Window 7 1 5/0/10/2 3 1", L"mute 0",
                                                      L"playback res1 main"}));
    EXPECT_EQ(begin, 1);
    EXPECT_EQ(end, 2);
}

// The real frame: it serves the exports while it exists and registers the
// option pages (no server page without the administrator).
TEST_F(HostExports, TheMainFrameServesTheExportsAndItsPages)
{
    explorer::GetTimings().splashPauseMs = 0;
    CPlexaExplorerApp app;
    InitTVKExplorerHelper();
    InitConnection(&CPlexaExplorerApp::ConnectionEventEntry, 0);
    InitEventManager();
    ResetPluginManagerForTest(); // the plug-in lists of earlier cases are forgotten
    InitPluginManager();
    explorer::CSysOptPageManager &pages = explorer::CSysOptPageManager::GetInstance();
    pages.ClearForTest();
    pages.AddPage(&explorer::ServerOptionPage()); // an earlier administrator's
    {
        auto frame = std::make_unique<CMainFrame>(L"secret");
        ASSERT_TRUE(frame->Create(dirs.ProgramDir().toStdWString()));
        frame->show();
        EXPECT_EQ(explorer::HostFrame(), static_cast<explorer::IHostFrame *>(frame.get()));
        std::wstring pw;
        Find<GetUserPasswordFn>("GetUserPassword")(&pw);
        EXPECT_EQ(pw, L"secret");
        QRect r;
        Find<GetMainWindowRectFn>("GetMainWindowRect")(&r);
        EXPECT_EQ(r, frame->frameGeometry());
        EXPECT_EQ(pages.Pages(),
                  std::vector<ISysOptTabBasePage *>{&explorer::CaptionOptionPage()});

        // The page events of the plug-ins: a page is registered and withdrawn, a null one refused.
        struct PluginPage : ISysOptTabBasePage {
            void Reset() override {}
            std::int32_t Apply() override { return 1; }
            std::int32_t SetValue(const wchar_t *, const wchar_t *) override { return 1; }
            std::wstring &GetValue(std::wstring &out, const wchar_t *) override { return out; }
            std::wstring &GetTitle(std::wstring &out) override { return out = L"plug-in"; }
            std::wstring &GetXmlUI(std::wstring &out) override { return out; }
        } plugin;
        explorer::CEventBlock add;
        add.event = EVENT_SYSOPT_PAGE_ADD;
        EXPECT_EQ(frame->HandleExplorerEvent(add), -1);
        add.in = static_cast<ISysOptTabBasePage *>(&plugin);
        EXPECT_EQ(frame->HandleExplorerEvent(add), 0);
        EXPECT_EQ(pages.Pages().size(), 2u);
        explorer::CEventBlock remove;
        remove.event = EVENT_SYSOPT_PAGE_REMOVE;
        EXPECT_EQ(frame->HandleExplorerEvent(remove), -1);
        remove.in = add.in;
        EXPECT_EQ(frame->HandleExplorerEvent(remove), 0);
        EXPECT_EQ(pages.Pages(), std::vector<ISysOptTabBasePage *>{&explorer::CaptionOptionPage()});

        // Menu item 7: the dialog with the caption tab alone.
        frame->OnMenuCommand(7);
        CSystemOptDlg *dlg = pages.OpenDialog();
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->Tabs()->GetNumberTabs(), 1);
        EXPECT_EQ(dlg->Grids().front()->Page(), &explorer::CaptionOptionPage());
        ASSERT_TRUE(QTest::qWaitFor([dlg] { return !dlg->IsLoading(); }, 15000));

        // Menu item 19: the global caption settings; without a master the
        // load is refused, so the failure dialog shows and no settings.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<CErrorDlg *>(w))
                d->close();
        frame->OnMenuCommand(19);
        bool failureShown = false;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<CErrorDlg *>(w); d && d->isVisible())
                failureShown = true;
        EXPECT_TRUE(failureShown);

        // Menu item 9: the external tools, one at a time.
        frame->OnMenuCommand(9);
        QDialog *tools = frame->ExternToolsDialog();
        ASSERT_NE(tools, nullptr);
        EXPECT_TRUE(tools->isVisible());
        frame->OnMenuCommand(9);
        EXPECT_EQ(frame->ExternToolsDialog(), tools);
        frame->SetQuitFlag(true);
        frame.reset();
        // The dialog goes with the frame.
        EXPECT_TRUE(QTest::qWaitFor([&pages] { return !pages.OpenDialog(); }, 5000));
    }
    EXPECT_EQ(explorer::HostFrame(), nullptr);
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<CErrorDlg *>(w))
            d->close();
    pages.ClearForTest();
    app.FreeAllResourceBeforeExit();
}

namespace {

// GetSeriPort through the client library: the fake master answers each port
// request as the test says, or not at all.
class SerialPortsOnFakeMaster : public CoreOnFakeMaster {
protected:
    void SetUp() override
    {
        App();
        CoreOnFakeMaster::SetUp();
        ASSERT_TRUE(probe.Open(PROBE_PLUGIN_FILE)) << PROBE_PLUGIN_FILE;
        auto lookUp = probe.Function<void *(*)(const char *)>("ProbeHostSymbol");
        ASSERT_NE(lookUp, nullptr);
        get = reinterpret_cast<GetSeriPortFn>(lookUp("GetSeriPort"));
        ASSERT_NE(get, nullptr);
        explorer::ReplaceComPortLister({});
        master->SetHandler([this](const fake::Received &r) -> std::optional<std::wstring> {
            if (r.header.code != 0x1008)
                return fake::Reply(0);
            std::lock_guard<std::mutex> g(lock);
            return ports;
        });
    }
    void Answer(std::optional<std::wstring> reply)
    {
        std::lock_guard<std::mutex> g(lock);
        ports = std::move(reply);
    }
    // One call: what the caller gets and how long it waited.
    std::list<std::wstring> Call(std::chrono::milliseconds *waited = nullptr)
    {
        std::shared_ptr<std::list<std::wstring>> out;
        const auto start = std::chrono::steady_clock::now();
        get(&out, L"relay://127.0.0.1:5962");
        if (waited)
            *waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        EXPECT_TRUE(out);
        return out ? *out : std::list<std::wstring>{L"<null>"};
    }

    IsolatedDirs dirs;
    plexa::os::SharedLibrary probe;
    GetSeriPortFn get = nullptr;
    std::mutex lock;
    std::optional<std::wstring> ports = fake::Reply(0, L"<record/>");
};

} // namespace

TEST_F(SerialPortsOnFakeMaster, TheRequestAndItsTimeOuts)
{
    using namespace std::chrono_literals;
    std::list<std::wstring> com32;
    for (int i = 1; i <= 32; ++i)
        com32.push_back(L"COM" + std::to_wstring(i));
    const std::list<std::wstring> found{L"COM3", L"SOIP: 7"};

    Call(); // whatever an earlier test left: the list is empty after it
    const std::size_t before = master->Requests().size();
    EXPECT_EQ(Call(), com32) << "no ports and none known: the usual names";
    ASSERT_EQ(master->Requests().size(), before + 1);
    const fake::Received r = master->Requests().back();
    EXPECT_EQ(r.header.code, 0x1008u);
    EXPECT_EQ(fake::Canonical(r.body),
              fake::Canonical(std::wstring(fake::kRequestHead) + L"<record>relay://127.0.0.1:5962</record></request>"));

    Answer(fake::Reply(0, L"<record><item>COM3</item><item>SOIP: 7</item></record>"));
    EXPECT_EQ(Call(), found);

    // The last list had ports: the master is given 1500 ms, and without an
    // answer the caller gets that list again.
    Answer(std::nullopt);
    std::chrono::milliseconds waited{};
    EXPECT_EQ(Call(&waited), found);
    EXPECT_GE(waited, 1500ms);
    EXPECT_LT(waited, 3000ms);

    // That call kept an empty list: the next one gives the master 3000 ms.
    EXPECT_EQ(Call(&waited), com32);
    EXPECT_GE(waited, 3000ms);
}

namespace {

// The real frame logged in to the fake master: the option pages it
// registers for the user, and a plug-in's page events raised through the
// event bus from a thread of the plug-in while the dialog is open.
class OptionPagesOnFrame : public CoreOnFakeMaster {
protected:
    void SetUp() override
    {
        App();
        explorer::GetTimings().splashPauseMs = 0;
        ASSERT_NO_FATAL_FAILURE(CoreOnFakeMaster::SetUp());
        ASSERT_TRUE(probe.Open(PROBE_PLUGIN_FILE)) << PROBE_PLUGIN_FILE;
        newPage = probe.Function<ISysOptTabBasePage *(*)(const wchar_t *)>("ProbeNewOptionPage");
        raise = probe.Function<int (*)(ISysOptTabBasePage *, int)>("ProbeRaiseOptionPage");
        deletePage = probe.Function<void (*)(ISysOptTabBasePage *)>("ProbeDeleteOptionPage");
        pageCalls = probe.Function<int (*)()>("ProbeOptionPageCalls");
        ASSERT_TRUE(newPage && raise && deletePage && pageCalls);
        explorer::CSysOptPageManager::GetInstance().ClearForTest();
        InitTVKExplorerHelper();
        InitEventManager();
        ResetPluginManagerForTest(); // the plug-in lists of earlier cases are forgotten
        InitPluginManager();
    }
    void TearDown() override
    {
        explorer::CSysOptPageManager &pages = explorer::CSysOptPageManager::GetInstance();
        if (CSystemOptDlg *open = pages.OpenDialog())
            open->reject();
        EXPECT_TRUE(QTest::qWaitFor([&pages] { return !pages.OpenDialog(); }, 5000));
        pages.ClearForTest();
        CloseErrorDialogs();
        explorer::SetHostFrame(nullptr);
        CoreOnFakeMaster::TearDown();
    }
    static void CloseErrorDialogs()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<CErrorDlg *>(w))
                d->close();
    }
    // The options dialog as menu item 7 opens it, its tabs loaded.
    static CSystemOptDlg *OpenByMenu(CMainFrame &frame)
    {
        frame.OnMenuCommand(7);
        CSystemOptDlg *dlg = explorer::CSysOptPageManager::GetInstance().OpenDialog();
        EXPECT_NE(dlg, nullptr);
        if (dlg) {
            EXPECT_TRUE(QTest::qWaitFor([dlg] { return !dlg->IsLoading(); }, 15000));
        }
        return dlg;
    }
    static std::vector<ISysOptTabBasePage *> TabPages(CSystemOptDlg *dlg)
    {
        std::vector<ISysOptTabBasePage *> out;
        for (COptXmlPage *grid : dlg->Grids())
            out.push_back(grid->Page());
        return out;
    }
    // Runs `work` on a thread of its own while this thread runs the events
    // the work's raises wait for.
    static void OnWorker(const std::function<void()> &work)
    {
        std::atomic<bool> done{false};
        std::thread worker([&] {
            work();
            done = true;
        });
        const bool finished = QTest::qWaitFor([&done] { return done.load(); }, 15000);
        worker.join();
        EXPECT_TRUE(finished);
    }

    plexa::os::SharedLibrary probe;
    ISysOptTabBasePage *(*newPage)(const wchar_t *) = nullptr;
    int (*raise)(ISysOptTabBasePage *, int) = nullptr;
    void (*deletePage)(ISysOptTabBasePage *) = nullptr;
    int (*pageCalls)() = nullptr;
    IsolatedDirs dirs;
};

} // namespace

TEST_F(OptionPagesOnFrame, TheServerTabIsTheAdministratorsOnly)
{
    const struct {
        const wchar_t *user;
        bool serverTab;
    } cases[] = {{L"RT_USER.operator", false}, {L"RT_USER.admin", true}, {L"RT_USER.guest", false}};
    explorer::CSysOptPageManager &pages = explorer::CSysOptPageManager::GetInstance();
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << pugi::as_utf8(c.user));
        ASSERT_NO_FATAL_FAILURE(LoginAs(c.user));
        ASSERT_EQ(IsAdmin() != 0, c.serverTab);
        CPlexaExplorerApp app;
        {
            auto frame = std::make_unique<CMainFrame>(L"pw");
            ASSERT_TRUE(frame->Create(dirs.ProgramDir().toStdWString()));
            frame->show();
            CSystemOptDlg *dlg = OpenByMenu(*frame);
            ASSERT_NE(dlg, nullptr);
            std::vector<ISysOptTabBasePage *> expected;
            if (c.serverTab)
                expected.push_back(&explorer::ServerOptionPage());
            expected.push_back(&explorer::CaptionOptionPage());
            std::sort(expected.begin(), expected.end()); // page identity order
            EXPECT_EQ(TabPages(dlg), expected);
            EXPECT_EQ(pages.IsShown(&explorer::ServerOptionPage()), c.serverTab);
            dlg->reject();
            ASSERT_TRUE(QTest::qWaitFor([&pages] { return !pages.OpenDialog(); }, 5000));
            CloseErrorDialogs();
            frame->SetQuitFlag(true);
        }
        app.FreeAllResourceBeforeExit();
    }
}

TEST_F(OptionPagesOnFrame, APluginsPageEventsFromItsOwnThreadWhileTheDialogIsOpen)
{
    ASSERT_NO_FATAL_FAILURE(LoginAs(L"RT_USER.operator"));
    explorer::CSysOptPageManager &pages = explorer::CSysOptPageManager::GetInstance();
    CPlexaExplorerApp app;
    {
        auto frame = std::make_unique<CMainFrame>(L"pw");
        ASSERT_TRUE(frame->Create(dirs.ProgramDir().toStdWString()));
        frame->show();
        CSystemOptDlg *dlg = OpenByMenu(*frame);
        ASSERT_NE(dlg, nullptr);
        ASSERT_EQ(TabPages(dlg), std::vector<ISysOptTabBasePage *>{&explorer::CaptionOptionPage()});

        // Added while open: registered at once, its tab at the next opening.
        ISysOptTabBasePage *page = newPage(L"plug-in");
        OnWorker([&] { raise(page, 1); });
        EXPECT_EQ(pages.Pages().size(), 2u);
        EXPECT_EQ(TabPages(dlg).size(), 1u);
        EXPECT_FALSE(pages.IsShown(page));
        dlg->reject();
        ASSERT_TRUE(QTest::qWaitFor([&pages] { return !pages.OpenDialog(); }, 5000));
        dlg = OpenByMenu(*frame);
        ASSERT_NE(dlg, nullptr);
        ASSERT_EQ(TabPages(dlg).size(), 2u);
        ASSERT_TRUE(pages.IsShown(page));

        // Removed while open: the tab is gone when the raise returns to the
        // plug-in's thread, which deletes its page at once (the sanitizer
        // build sees any later use) and is never called again.
        bool shownAfterRaise = true;
        int callsAtRemoval = -1;
        OnWorker([&] {
            raise(page, 0);
            shownAfterRaise = pages.IsShown(page);
            callsAtRemoval = pageCalls();
            deletePage(page);
        });
        EXPECT_FALSE(shownAfterRaise) << "the tab outlived the removal's return";
        EXPECT_EQ(TabPages(dlg), std::vector<ISysOptTabBasePage *>{&explorer::CaptionOptionPage()});
        EXPECT_EQ(pages.Pages(), std::vector<ISysOptTabBasePage *>{&explorer::CaptionOptionPage()});
        dlg->repaint();
        QCoreApplication::processEvents();
        QTest::mouseClick(dlg->OkButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&pages] { return !pages.OpenDialog(); }, 10000));
        EXPECT_EQ(pageCalls(), callsAtRemoval) << "the removed page was called again";
        CloseErrorDialogs();
        frame->SetQuitFlag(true);
    }
    app.FreeAllResourceBeforeExit();
}

TEST_F(OptionPagesOnFrame, MenuItem19WithAnAnsweringMasterOpensTheGlobalCaptionSettings)
{
    ASSERT_NO_FATAL_FAILURE(LoginAs(L"RT_USER.operator"));
    CPlexaExplorerApp app;
    {
        auto frame = std::make_unique<CMainFrame>(L"pw");
        ASSERT_TRUE(frame->Create(dirs.ProgramDir().toStdWString()));
        frame->show();
        CloseErrorDialogs();
        const std::size_t before = master->Requests().size();
        std::wstring offset;
        explorertest::DialogAct<CXmlConfigDlg> settings([&](CXmlConfigDlg &d) {
            EXPECT_EQ(d.windowTitle(), explorer::QText(L"ID_DEFAULT_OSD_CONFIG"));
            d.Grid()->GetData(L"OffsetX", offset);
            QTest::mouseClick(d.OkButton(), Qt::LeftButton);
        });
        frame->OnMenuCommand(19);
        EXPECT_TRUE(settings.Seen()) << "no settings dialog";
        EXPECT_EQ(offset, L"32") << "no record on the master: the defaults";
        for (QWidget *w : QApplication::topLevelWidgets())
            EXPECT_FALSE(qobject_cast<CErrorDlg *>(w) && w->isVisible()) << "a failure was shown";

        // The global record asked for, then stored at OK.
        std::vector<fake::Received> loads, saves;
        const std::vector<fake::Received> all = master->Requests();
        for (std::size_t i = before; i < all.size(); ++i) {
            if (all[i].header.code == 0x9004)
                loads.push_back(all[i]);
            if (all[i].header.code == 0x9003)
                saves.push_back(all[i]);
        }
        ASSERT_EQ(loads.size(), 1u);
        EXPECT_NE(loads.front().body.find(explorer::kCaptionTable), std::wstring::npos);
        EXPECT_NE(loads.front().body.find(L"<item oid=\"#OSD\">"), std::wstring::npos)
            << pugi::as_utf8(loads.front().body);
        ASSERT_EQ(saves.size(), 1u);
        const explorer::OptionValues saved = explorertest::SavedCaptionRecord(saves.front());
        for (const std::wstring &oid : explorer::CaptionOids())
            EXPECT_TRUE(saved.count(oid)) << pugi::as_utf8(oid);
        EXPECT_EQ(saved.count(L"Global") ? saved.at(L"Global") : L"<none>", L"true");
        EXPECT_EQ(saved.count(L"OffsetX") ? saved.at(L"OffsetX") : L"<none>", L"32");
        EXPECT_EQ(saved.count(L"Font.Red") ? saved.at(L"Font.Red") : L"<none>", L"255");
        frame->SetQuitFlag(true);
    }
    app.FreeAllResourceBeforeExit();
}
