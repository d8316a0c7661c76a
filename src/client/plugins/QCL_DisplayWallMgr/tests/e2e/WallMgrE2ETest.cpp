// The wall manager against the real master with the demo configuration (the
// 600-family processor on the text-protocol simulator, the demo wall of
// 1 x 2 units): the client core logged in as the administrator with its
// pushed messages flowing, the plug-in started in process on a main window
// and the main menu kept by the menu library's tree. Walls are added,
// renamed and deleted through the master, and their pushes change the
// sub-menus; a deletion asked for, cancelled, done, refused by the master,
// and timed out while the master is stopped; encoder boxes the master knows
// under "visual control", their pages opened through a stand-in for the
// desktop's browser; an operator whose wall right limits the walls he sees.
#include "CoreWallFixture.h"
#include "DesktopDouble.h"
#include "MenuHost.h"
#include "SecondClient.h"
#include "master_client.h"

#include "RoadFailures.h"
#include "UiTestSupport.h"

#include "DemoDevices.h"

#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_ResourceRecords/ResourceXml.h>

#include <pugixml.hpp>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace wallmgr_e2e {

using namespace wallmgr;
using wallmgr_test::MenuHost;
namespace fs = std::filesystem;

bool Spin(const std::function<bool()> &done, int timeoutMs = 15000) { return uitest::SpinUntil(done, timeoutMs); }


class WallMgrE2E : public e2e::CoreWallE2E {
protected:
    void SetUp() override
    {
        uitest::App();
        InitTVKExplorerHelper();
        SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
        master.seedSql += SeedSql();
        ASSERT_NO_FATAL_FAILURE(CoreWallE2E::SetUp());
        ASSERT_NO_FATAL_FAILURE(ProbeUntilPushesArrive(probes, [](const std::function<bool()> &done, int ms) { Spin(done, ms); }));
        ASSERT_NO_FATAL_FAILURE(BeforeStart());
        menu = std::make_unique<MenuHost>();
        mainWnd = std::make_unique<QWidget>();
        char pattern[] = "/tmp/wallmgr-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        views = pattern;
        EXPLORER_HOST_INFO host;
        host.mainWnd = mainWnd.get();
        ASSERT_EQ(Start(&host), 1);
        Mgr().SetViewFolderForTest(views);
        MONITOR_EVENT e;
        e.event = &EVENT_MAIN_WND_CREATED;
        e.sender = &CORE_SENDER_GUID;
        InvokeTVKEvent(&e);
    }
    void TearDown() override
    {
        master.Signal(SIGCONT);
        Stop();
        menu.reset();
        mainWnd.reset();
        fs::remove_all(views);
        CoreWallE2E::TearDown();
        UninitTVKExplorerHelper();
    }
    // Users the master's database holds from its first start.
    virtual std::string SeedSql() const { return {}; }
    // What the master and the client core hold before the plug-in starts.
    virtual void BeforeStart() {}
    static CWallResourceMgr &Mgr() { return *CWallResourceMgr::Instance(); }
    // The second client: the probe whose login reached this client, on a
    // connection of its own, sending the master's add (0x2006) and modify
    // (0x2007) requests for one wall.
    qsvtest::MasterClient &Second() { return *probes.back(); }
    bool SendFromSecond(std::uint32_t code, const std::shared_ptr<WALL_RESOURCE> &wall)
    {
        return e2e::SendResourceFromSecond(Second(), code, RT_WALL, wall);
    }
    std::shared_ptr<WALL_RESOURCE> AddWall(const std::wstring &id, const std::wstring &name, int order = -1)
    {
        auto wall = demo::WallRecord(id, e2e::kE2eProcessor, name);
        wall->order = order;
        SendFromSecond(0x2006, wall);
        return wall;
    }
    std::unique_ptr<MenuHost> menu;
    std::unique_ptr<QWidget> mainWnd;
    std::vector<std::unique_ptr<qsvtest::MasterClient>> probes;
    fs::path views;
};

TEST_F(WallMgrE2E, TheMenuHoldsTheWallsInNaturalOrderAndFollowsTheMaster)
{
    std::vector<std::uint32_t> ids;
    for (const auto &[id, text] : menu->Children(kMenuRoot, false))
        ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{kSignalPathItem, kSeparator1, kConfigWallItem, kDeleteWallItem,
                                               kSeparator2, kMenuBefore}));
    EXPECT_EQ(menu->Texts(kConfigWallItem), (std::vector<std::wstring>{demo::kWallName}));
    EXPECT_EQ(menu->Texts(kDeleteWallItem), (std::vector<std::wstring>{demo::kWallName}));

    const int before = Mgr().Rebuilds();
    AddWall(L"RT_WALL.e2e-w10", L"Wall 10");
    auto nine = AddWall(L"RT_WALL.e2e-w9", L"Wall 9");
    AddWall(L"RT_WALL.e2e-ord", L"Ordered", 2);
    const std::vector<std::wstring> expected{L"Ordered", demo::kWallName, L"Wall 9", L"Wall 10"};
    ASSERT_TRUE(Spin([&] { return menu->Texts(kDeleteWallItem) == expected; }))
        << "menu: " << menu->Texts(kDeleteWallItem).size();
    EXPECT_EQ(menu->Texts(kConfigWallItem), expected);
    EXPECT_EQ(Mgr().Rebuilds(), before + 3) << "one rebuild per pushed change";

    nine->name = L"Wall 11";
    ASSERT_TRUE(SendFromSecond(0x2007, nine));
    const std::vector<std::wstring> renamed{L"Ordered", demo::kWallName, L"Wall 10", L"Wall 11"};
    EXPECT_TRUE(Spin([&] { return menu->Texts(kConfigWallItem) == renamed; }));
}

TEST_F(WallMgrE2E, DeletingAWallAsksAndTheMastersPushRemovesIt)
{
    auto nine = AddWall(L"RT_WALL.e2e-w9", L"Wall 9");
    ASSERT_TRUE(Spin([&] { return menu->IdOf(kDeleteWallItem, L"Wall 9") != 0; }));
    int answer = 2; // Cancel
    Mgr().ask = [&](QWidget *, const std::wstring &) { return answer; };
    int results = 0;
    Mgr().showResult = [&](std::uint64_t, const std::list<RESOURCE_ERROR_INFO> &) { ++results; };
    CWallResourceMgr::OnDeleteWallMenuCommand(menu->IdOf(kDeleteWallItem, L"Wall 9"), nullptr, 0);
    // Cancel sends nothing: the master still lists the wall a second later.
    QTest::qWait(1000);
    EXPECT_NE(menu->IdOf(kDeleteWallItem, L"Wall 9"), 0u);
    TVK_RESOURCE_LIST onMaster;
    const TVK_RES_TYPE type = RT_WALL;
    std::wstring end;
    ASSERT_EQ(EnumResourceByTypeSTL(&type, onMaster, false, e2e::kE2eWaitMs, end), qsvtest::Master(0));
    EXPECT_TRUE(std::any_of(onMaster.begin(), onMaster.end(), [](const auto &w) { return w->oid == L"RT_WALL.e2e-w9"; }));

    std::ofstream(views / (nine->oid + L".xml")) << "<view/>";
    answer = 1; // OK
    CWallResourceMgr::OnDeleteWallMenuCommand(menu->IdOf(kDeleteWallItem, L"Wall 9"), nullptr, 0);
    ASSERT_TRUE(Spin([&] { return menu->IdOf(kDeleteWallItem, L"Wall 9") == 0; }));
    EXPECT_EQ(menu->IdOf(kConfigWallItem, L"Wall 9"), 0u);
    EXPECT_TRUE(Spin([&] { return !fs::exists(views / (nine->oid + L".xml")); }));
    EXPECT_EQ(results, 0);
    EXPECT_EQ(menu->Texts(kConfigWallItem), (std::vector<std::wstring>{demo::kWallName}));
}

// A client just started, whose mode and plan panes never listed: the
// delete question names the mode of the wall and the plan that runs it, as
// the master holds them.
TEST_F(WallMgrE2E, TheDeleteQuestionOfAFreshClientNamesTheModesAndPlansTheMasterHolds)
{
    auto nine = AddWall(L"RT_WALL.e2e-w9", L"Wall 9");
    ASSERT_TRUE(Spin([&] { return menu->IdOf(kDeleteWallItem, L"Wall 9") != 0; }));
    auto mode = demo::ModeRecord(L"RT_MODE.e2e-m9", nine->oid, e2e::kE2eSignal, L"Mode of nine");
    ASSERT_TRUE(e2e::SendResourceFromSecond(Second(), 0x2006, RT_MODE, mode));
    auto plan = std::make_shared<PLAN_RESOURCE>();
    plan->type = RT_PLAN;
    plan->oid = L"RT_PLAN.e2e-p9";
    plan->name = L"Evening plan";
    PLAN_EVENT run;
    run.action = 1;
    run.targetId = mode->oid;
    plan->sequence = {run};
    ASSERT_TRUE(e2e::SendResourceFromSecond(Second(), 0x2006, RT_PLAN, plan));
    std::vector<std::wstring> asked;
    Mgr().ask = [&](QWidget *, const std::wstring &text) {
        asked.push_back(text);
        return 2; // Cancel
    };
    CWallResourceMgr::OnDeleteWallMenuCommand(menu->IdOf(kDeleteWallItem, L"Wall 9"), nullptr, 0);
    ASSERT_TRUE(Spin([&] { return !asked.empty(); }));
    EXPECT_NE(asked[0].find(L"\"Mode of nine\" uses the wall \"Wall 9\""), std::wstring::npos) << asked[0];
    EXPECT_NE(asked[0].find(L"Plan \"Evening plan\" runs the mode \"Mode of nine\" of the wall"), std::wstring::npos)
        << asked[0];
}

// The administrator deletes the only wall through the menu: the start page
// appears on the main window, its button opens a new wall's configuration,
// and the wall another operator adds takes the page away again.
TEST_F(WallMgrE2E, DeletingTheLastWallShowsTheStartPageAndANewWallHidesIt)
{
    mainWnd->resize(900, 650);
    mainWnd->show();
    QWidget *page = Mgr().StartPage();
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->isVisible()) << "the demo wall is there";
    Mgr().ask = [](QWidget *, const std::wstring &) { return 1; }; // OK
    Mgr().showResult = [](std::uint64_t, const std::list<RESOURCE_ERROR_INFO> &) {};
    const std::uint32_t item = menu->IdOf(kDeleteWallItem, demo::kWallName);
    ASSERT_NE(item, 0u);
    CWallResourceMgr::OnDeleteWallMenuCommand(item, nullptr, 0);
    ASSERT_TRUE(Spin([&] { return page->isVisible(); }));
    EXPECT_TRUE(menu->Texts(kConfigWallItem).empty());
    EXPECT_LE(std::abs(page->geometry().center().x() - mainWnd->rect().center().x()), 1);
    EXPECT_LE(std::abs(page->geometry().center().y() - mainWnd->rect().center().y()), 1);
    QDir().mkpath(QStringLiteral(PLEXA_WALLMGR_E2E_ARTIFACT_DIR));
    EXPECT_TRUE(mainWnd->grab().save(QStringLiteral(PLEXA_WALLMGR_E2E_ARTIFACT_DIR "/start_page_on_main_window.png")));

    int opened = 0;
    Mgr().Hooks().wallConfig = [&](int mode, QWidget *parent, std::shared_ptr<WALL_RESOURCE> wall, bool) -> QWidget * {
        ++opened;
        EXPECT_EQ(mode, 0);
        EXPECT_EQ(parent, mainWnd.get());
        EXPECT_TRUE(wall && wall->oid.empty());
        return nullptr;
    };
    auto *button = page->findChild<QAbstractButton *>();
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(opened, 1);

    AddWall(L"RT_WALL.e2e-first", L"First");
    ASSERT_TRUE(Spin([&] { return !page->isVisible(); }));
    EXPECT_EQ(menu->Texts(kConfigWallItem), (std::vector<std::wstring>{L"First"}));
}

TEST_F(WallMgrE2E, AMasterStoppedDuringADeletionTimesOutOnTheWorker)
{
    auto nine = AddWall(L"RT_WALL.e2e-w9", L"Wall 9");
    ASSERT_TRUE(Spin([&] { return menu->IdOf(kDeleteWallItem, L"Wall 9") != 0; }));
    Mgr().ask = [](QWidget *, const std::wstring &) { return 1; };
    std::uint64_t shown = 0;
    bool done = false;
    Mgr().showResult = [&](std::uint64_t code, const std::list<RESOURCE_ERROR_INFO> &) { shown = code; };
    ASSERT_TRUE(master.Stop()); // waits until every thread of the master is stopped
    Mgr().DeleteWall(nine, [&](bool) { done = true; });
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(50);
    ASSERT_TRUE(Spin([&] { return done; }, 20000));
    master.Signal(SIGCONT);
    EXPECT_GT(ticks, 10) << "the GUI thread stayed free";
    EXPECT_NE(static_cast<std::uint32_t>(shown), 0u) << "the time-out is shown";
    EXPECT_NE(menu->IdOf(kDeleteWallItem, L"Wall 9"), 0u) << "the menus are unchanged";
}

// An operator: the seeded user "named" with the wall option 1 (only the
// walls his right names), his right naming the demo wall twice beside a
// second wall it does not name; the client core logged in as him before
// the plug-in starts.
class WallMgrOperatorE2E : public WallMgrE2E {
protected:
    std::string SeedSql() const override
    {
        return qsvtest::SeedUserSql("named", "pw-named", true) +
               "\nUPDATE RT_USER SET WALLOPTION = 1 WHERE OID = 'RT_USER.named';\n";
    }
    void BeforeStart() override
    {
        nine = AddWall(L"RT_WALL.e2e-w9", L"Wall 9");
        ASSERT_NO_FATAL_FAILURE(SetRight(L"RT_USER.named", {WALL_AREA{e2e::kE2eWall, 0, 0, 0, 0},
                                                            WALL_AREA{e2e::kE2eWall, 1, 0, 1, 0}}));
        ASSERT_NO_FATAL_FAILURE(LoginAs(L"named", L"pw-named"));
    }
    std::shared_ptr<WALL_RESOURCE> nine;
};

// Configuring and deleting walls is administration: an operator whose right
// names a wall uses it, but is offered neither item (the signal paths stay,
// read-only); the holder of "admin-devices" is, as WallMgr's tests show.
TEST_F(WallMgrOperatorE2E, AnOperatorWithAWallRightIsOfferedNoWallAdministration)
{
    EXPECT_TRUE(menu->Texts(kConfigWallItem).empty());
    EXPECT_TRUE(menu->Texts(kDeleteWallItem).empty());
    EXPECT_FALSE(Mgr().MayAdministerWalls());
}

// An operator's deletion of a wall, as a client could send it (the menus
// offer him none): the master refuses it, the real result window says so,
// the user log holds the refusal with the master's reason in its detail,
// and the wall stays.
TEST_F(WallMgrOperatorE2E, AnOperatorsDeletionTheMasterRefusesSaysWhyIsLoggedAndKeepsTheWall)
{
    uitest::CloseResultWindows(); // what earlier tests of the process left open
    Mgr().ask = [](QWidget *, const std::wstring &) { return 1; }; // OK
    const std::size_t commands = sim.Commands().size();
    // The demo wall, which his right names: he sees it, and uses it.
    const auto demoWall = std::make_shared<TVK_RESOURCE>(e2e::kE2eWall, RT_WALL, demo::kWallName, 0u);
    bool done = false, deleted = true;
    {
        uitest::ScopedCodeTexts texts(L"en");
        Mgr().DeleteWall(demoWall, [&](bool d) {
            done = true;
            deleted = d;
        });
        ASSERT_TRUE(Spin([&] { return done && !uitest::ShownResultWindows().empty(); })) << "no result window";
        EXPECT_FALSE(deleted);
        const auto shown = uitest::ShownResultWindows();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].summary.find(L"The master refused the request; it was not carried out."), std::wstring::npos)
            << uitest::Utf8(shown[0].All());
        uitest::CloseResultWindows();
    }
    // The operator reads his own rows: the refused deletion, with the reason.
    const auto rows = uitest::FailedUserLogRows(L"COMMAND_DELETE_RESOURCE");
    ASSERT_FALSE(rows.empty()) << "the refusal is logged";
    EXPECT_EQ(rows.back().status, qsvtest::Master(0x1012)) << std::hex << rows.back().status;
    std::wstring detail;
    EXPECT_EQ(static_cast<std::uint32_t>(GetErrorXmlStringSTL(rows.back().endtime, detail, e2e::kE2eWaitMs)), 0u);
    EXPECT_NE(detail.find(L"not allowed to change walls or devices"), std::wstring::npos) << uitest::Utf8(detail);
    EXPECT_EQ(uitest::StoredRowsWhere(master.dir.path(), "RT_WALL", "OID", e2e::kE2eWall), 1);
    EXPECT_EQ(sim.Commands().size(), commands);
}

// The master refuses a deletion from a client whose session it no longer
// serves (logged out, the menu still showing the walls): the result window
// shows the master's answer, modeless, and nothing else changes.
TEST_F(WallMgrE2E, ADeletionTheMasterRefusesShowsItsResultWindow)
{
    auto nine = AddWall(L"RT_WALL.e2e-w9", L"Wall 9");
    ASSERT_TRUE(Spin([&] { return menu->IdOf(kDeleteWallItem, L"Wall 9") != 0; }));
    const std::vector<std::wstring> before = menu->Texts(kDeleteWallItem);
    LogoutServer(L"e2e");
    Mgr().ask = [](QWidget *, const std::wstring &) { return 1; };
    std::uint64_t shownCode = 0;
    int shown = 0;
    const auto realResultWindow = Mgr().showResult;
    Mgr().showResult = [&](std::uint64_t code, const std::list<RESOURCE_ERROR_INFO> &) {
        shownCode = code;
        ++shown;
    };
    bool done = false, deleted = true;
    Mgr().DeleteWall(nine, [&](bool d) {
        done = true;
        deleted = d;
    });
    ASSERT_TRUE(Spin([&] { return done; }));
    EXPECT_FALSE(deleted);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(shownCode, qsvtest::Master(0x1011)) << std::hex << shownCode << ": the master's \"not logged in\"";

    // The real result window: modeless, the GUI free beside it.
    Mgr().showResult = realResultWindow;
    ASSERT_NO_FATAL_FAILURE(wallmgr_test::ExpectModelessResultWindow(Mgr(), nine));
    EXPECT_EQ(menu->Texts(kDeleteWallItem), before);

    // The wall is still on the master.
    MASTER_SYSTEM_INFO reply;
    ASSERT_EQ(Login2Server(e2e::kAdmin, e2e::kAdminPwd, L"e2e", &reply), qsvtest::Master(0));
    TVK_RESOURCE_LIST onMaster;
    const TVK_RES_TYPE type = RT_WALL;
    std::wstring end;
    ASSERT_EQ(EnumResourceByTypeSTL(&type, onMaster, false, e2e::kE2eWaitMs, end), qsvtest::Master(0));
    EXPECT_TRUE(std::any_of(onMaster.begin(), onMaster.end(), [&](const auto &w) { return w->oid == nine->oid; }));
}

// The master or its store refuses a deletion asked through the menu: the
// session gone (logged out, the menu still showing the walls) or the
// database refusing to remove the wall's row (a trigger in the master's own
// file). The real result window says why in the chosen language, the
// master's user log holds the failed deletion with the same status and the
// wall in its detail, and the wall stays in the database and the menus.
TEST_F(WallMgrE2E, ADeletionTheMasterOrItsStoreRefusesSaysWhyLogsItAndKeepsTheWall)
{
    struct Case {
        const char *name;
        bool storeRefuses; // else the session is gone
        const wchar_t *language;
        const wchar_t *words;
    };
    const Case cases[] = {
        {"the store refuses", true, L"en", L"The resource database could not carry out the request"},
        {"the store refuses, in Chinese", true, L"chs", L"\u8d44\u6e90\u6570\u636e\u5e93\u65e0\u6cd5\u6267\u884c\u8be5\u8bf7\u6c42"},
        {"the session is gone", false, L"en", L"You are not logged in: log in again and repeat the operation."},
    };
    auto nine = AddWall(L"RT_WALL.e2e-w9", L"Wall 9");
    ASSERT_TRUE(Spin([&] { return menu->IdOf(kDeleteWallItem, L"Wall 9") != 0; }));
    const std::vector<std::wstring> before = menu->Texts(kDeleteWallItem);
    uitest::CloseResultWindows(); // what earlier tests of the process left open
    Mgr().ask = [](QWidget *, const std::wstring &) { return 1; }; // OK
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t logged = uitest::FailedUserLogRows(L"COMMAND_DELETE_RESOURCE").size();
        std::unique_ptr<uitest::StoreRefusal> refusal;
        if (c.storeRefuses) {
            refusal = std::make_unique<uitest::StoreRefusal>(
                uitest::ResourceDb(master.dir.path()), "BEFORE DELETE ON RT_WALL WHEN OLD.OID = 'RT_WALL.e2e-w9'");
            ASSERT_TRUE(refusal->Ok()) << refusal->Error();
        } else {
            LogoutServer(L"e2e");
        }
        uitest::ScopedCodeTexts texts(c.language);
        const std::size_t asked = sim.Commands().size();
        CWallResourceMgr::OnDeleteWallMenuCommand(menu->IdOf(kDeleteWallItem, L"Wall 9"), nullptr, 0);
        ASSERT_TRUE(Spin([] { return !uitest::ShownResultWindows().empty(); })) << "no result window";
        const auto shown = uitest::ShownResultWindows();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].All().find(c.words), std::wstring::npos) << uitest::Utf8(shown[0].All());
        EXPECT_NE(shown[0].summary.find(c.words), std::wstring::npos) << "the summary says why";
        uitest::CloseResultWindows();
        if (!c.storeRefuses) {
            MASTER_SYSTEM_INFO reply;
            ASSERT_EQ(Login2Server(e2e::kAdmin, e2e::kAdminPwd, L"e2e", &reply), qsvtest::Master(0));
        }
        refusal.reset();

        // The user log: the failed deletion, its detail naming the wall. A
        // session not logged in has no account to write a row for: the
        // master counts such refusals in its own log instead, so that a
        // connection that never logs in cannot rotate the audit trail out.
        const auto rows = uitest::FailedUserLogRows(L"COMMAND_DELETE_RESOURCE");
        if (!c.storeRefuses) {
            EXPECT_EQ(rows.size(), logged);
        } else {
            ASSERT_EQ(rows.size(), logged + 1) << "one failed deletion logged";
            std::uint64_t detailed = 0;
            ASSERT_NO_FATAL_FAILURE(
                uitest::ExpectDetailNames(rows.back().endtime, nine->oid, nullptr, {}, e2e::kE2eWaitMs, &detailed));
            EXPECT_EQ(rows.back().status, detailed) << std::hex << rows.back().status;
            uitest::ScopedCodeTexts texts(c.language);
            EXPECT_NE(uitest::StatusWords(rows.back().status).find(c.words), std::wstring::npos)
                << "the row's words: " << uitest::Utf8(uitest::StatusWords(rows.back().status));
        }

        // Nothing changed: the wall is in the database and both menus, and
        // no command reached the processor.
        EXPECT_EQ(uitest::StoredRowsWhere(master.dir.path(), "RT_WALL", "OID", nine->oid), 1);
        EXPECT_EQ(menu->Texts(kDeleteWallItem), before);
        EXPECT_EQ(sim.Commands().size(), asked);
    }
}

// Two encoder boxes on one host, known to the master before the main window
// exists, and the encoders' shared prefix in the client's settings file.
class WallMgrEncoderE2E : public WallMgrE2E {
protected:
    static constexpr const char *kHost = "127.0.0.9";
    void BeforeStart() override
    {
        ASSERT_TRUE(config.isValid());
        savedConfigHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        {
            QSettings s(config.path() + QStringLiteral("/TAVEK/TVK/PlexaExplorer.ini"), QSettings::IniFormat);
            s.setValue(QStringLiteral("DisplayWallMgr/EncoderAuthPrefix"), QStringLiteral("QWERT"));
        }
        const TVK_RES_TYPE type = RT_PROCESSOR;
        for (const wchar_t *id : {L"RT_PROCESSOR.e2e-enc1", L"RT_PROCESSOR.e2e-enc2"}) {
            auto box = std::make_shared<PROCESSOR_RESOURCE>();
            box->type = RT_PROCESSOR;
            box->oid = id;
            box->name = id;
            box->model = MORAVIK_TESSIK_MODEL;
            box->ctrlstring = MORAVIK_TESSIK_MODEL + L"://" + QString::fromLatin1(kHost).toStdWString() + L":5000";
            std::wstring end;
            ASSERT_EQ(AddResourceSTL_s(&type, L"", {box}, end, e2e::kE2eWaitMs), qsvtest::Master(0));
        }
        // Cached by the client core before the main window exists.
        ASSERT_TRUE(Spin([] {
            std::shared_ptr<TVK_RESOURCE> one, two;
            return FindLocalResourceByID(RT_PROCESSOR, L"RT_PROCESSOR.e2e-enc1", one) &&
                   FindLocalResourceByID(RT_PROCESSOR, L"RT_PROCESSOR.e2e-enc2", two);
        }));
    }
    void TearDown() override
    {
        WallMgrE2E::TearDown();
        if (savedConfigHome.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", savedConfigHome);
    }
    QTemporaryDir config;
    QByteArray savedConfigHome;
};

TEST_F(WallMgrEncoderE2E, AnEncoderHostUnderVisualControlOpensItsPageInTheBrowser)
{
    std::vector<std::uint32_t> ids;
    for (const auto &[id, text] : menu->Children(kMenuRoot, false))
        ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{kSignalPathItem, kSeparator1, kConfigWallItem, kDeleteWallItem,
                                               kVisualControlItem, kSeparator2, kMenuBefore}));
    const std::wstring host = QString::fromLatin1(kHost).toStdWString();
    EXPECT_EQ(menu->Texts(kVisualControlItem), (std::vector<std::wstring>{host})) << "one item per host";

    wallmgr_test::UrlRecorder browser;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser, "open");
    const bool chosen = menu->Choose(kVisualControlItem, host);
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    ASSERT_TRUE(chosen);
    ASSERT_EQ(browser.opened.size(), 1u);
    wallmgr_test::ExpectEncoderPage(browser.opened[0], kHost, "QWERT");
}

} // namespace wallmgr_e2e
