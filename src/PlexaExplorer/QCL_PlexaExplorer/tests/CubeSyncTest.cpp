// The cube synchronisation dialog over walls of a test resource agent: the
// unit lists, the start index and the current wall chosen, Apply's option
// value (empty for broadcast), a refusal's result dialog, no walls, and a
// wall too large to list.
#include "CoreOnFakeMaster.h"
#include "ExplorerTestSupport.h"
#include "WmStacking.h"

#include "dialogs/CubeSynConfigDlg.h"

#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/Format.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIStatic.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace {

// The walls the local store answers.
class WallAgent : public CLocalResourceAgent {
public:
    std::uint64_t SearchResource(bool, bool, std::list<const wchar_t *> *, std::list<std::shared_ptr<TVK_RESOURCE>> *,
                                 unsigned, int *) override
    {
        return 0;
    }
    std::uint64_t SearchResource2(bool, bool, std::list<const wchar_t *> *,
                                  std::list<std::shared_ptr<SEARCH_RESOURCE>> *, unsigned, int *) override
    {
        return 0;
    }
    bool GetUserRight(const std::wstring &, TVK_RES_TYPE, const std::wstring &, std::shared_ptr<USER_RIGHT> &) override
    {
        return false;
    }
    std::uint64_t EnumResourceByGroup(const std::wstring &, std::list<std::shared_ptr<TVK_RESOURCE>> &) override
    {
        return 0;
    }
    std::uint64_t EnumResourceByType(std::list<std::shared_ptr<TVK_RESOURCE>> &out) override
    {
        if (typeStatus != 0) {
            out.clear();
            return typeStatus; // the walls' list failed on the master
        }
        out = walls;
        return 0;
    }
    bool GetResourceDetail(const std::wstring &id, const std::wstring &, bool,
                           std::shared_ptr<TVK_RESOURCE> &out) override
    {
        for (const auto &w : walls)
            if (w->oid == id) {
                out = w;
                return true;
            }
        return false;
    }
    void GetMultiResourceDetail(const std::list<const std::wstring *> &, const std::list<const wchar_t *> &, bool,
                                std::list<std::shared_ptr<TVK_RESOURCE>> &) override
    {
    }
    TVK_RES_TYPE GetResourceType() override { return RT_WALL; }

    std::list<std::shared_ptr<TVK_RESOURCE>> walls;
    std::uint64_t typeStatus = 0;
};

// A wall of display units (its first cell holds one) unless `units` is false.
std::shared_ptr<TVK_RESOURCE> Wall(const std::wstring &id, std::uint32_t rows, std::uint32_t columns,
                                   std::uint32_t startRow, std::uint32_t startColumn, bool units = true)
{
    auto w = std::make_shared<WALL_RESOURCE>();
    if (units)
        w->lsp.push_back({L"LED.e2e." + id, {0, 0}});
    w->type = RT_WALL;
    w->oid = id;
    w->name = L"Wall " + id;
    w->row = rows;
    w->column = columns;
    w->syncStartIndex.y = startRow;
    w->syncStartIndex.x = startColumn;
    return w;
}

std::wstring g_currentWall;
void OnCurrentWall(MONITOR_EVENT *e, void *)
{
    if (e->out && !g_currentWall.empty())
        *static_cast<std::wstring *>(e->out) = g_currentWall;
}

class CubeSync : public ::testing::Test {
protected:
    void SetUp() override
    {
        explorertest::App();
        InitEventManager();
        RegisterLocalResourceAgent(&agent);
        RegisterMonitorEvent(&EVENT_GET_CURRENT_WALL, nullptr, &OnCurrentWall, nullptr);
        g_currentWall.clear();
        CCubeSynConfigDlg::ReplaceOptionSender([this](const std::wstring &wall, const std::wstring &value) {
            sent.push_back(wall + L"=" + value);
            return answer;
        });
    }
    void TearDown() override
    {
        dlg.reset();
        CCubeSynConfigDlg::ReplaceOptionSender({});
        RemoveMonitorEvent(&EVENT_GET_CURRENT_WALL, &OnCurrentWall);
        UnregisterLocalResourceAgent(&agent);
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<CErrorDlg *>(w))
                d->close();
    }
    void Open()
    {
        dlg = std::make_unique<CCubeSynConfigDlg>();
        dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    }
    QStringList Units() const
    {
        QStringList texts;
        for (int i = 0; i < dlg->Units()->count(); ++i)
            texts << dlg->Units()->itemText(i);
        return texts;
    }
    void Apply()
    {
        QSignalSpy applied(dlg.get(), &CCubeSynConfigDlg::Applied);
        QTest::mouseClick(dlg->ApplyButton(), Qt::LeftButton);
        ASSERT_TRUE(applied.wait(5000));
    }

    WallAgent agent;
    std::unique_ptr<CCubeSynConfigDlg> dlg;
    std::vector<std::wstring> sent;
    std::uint64_t answer = 0;
};

} // namespace

TEST_F(CubeSync, UnitsOfTheWallWithItsStartIndexSelected)
{
    agent.walls = {Wall(L"w1", 2, 3, 255, 255), Wall(L"w2", 2, 3, 1, 2)};
    Open();
    EXPECT_EQ(dlg->Walls()->count(), 2);
    EXPECT_EQ(dlg->Walls()->currentIndex(), 0) << "no current wall: the first";
    const QString broadcast = explorer::QText(L"IDS_STR_BROADCAST");
    EXPECT_EQ(Units(), (QStringList{broadcast, "00-00", "00-01", "00-02", "01-00", "01-01", "01-02"}));
    EXPECT_EQ(dlg->Units()->currentIndex(), 0) << "broadcast";
    dlg->Walls()->setCurrentIndex(1);
    EXPECT_EQ(dlg->Units()->currentText(), QStringLiteral("01-02"));
    EXPECT_EQ(CCubeSynConfigDlg::UnitText(100, 5), L"100-05");
}

TEST_F(CubeSync, TheWallViewsCurrentWallIsChosen)
{
    agent.walls = {Wall(L"w1", 1, 1, 0, 0), Wall(L"w2", 2, 2, 1, 1)};
    g_currentWall = L"w2";
    Open();
    EXPECT_EQ(dlg->Walls()->currentIndex(), 1);
    EXPECT_EQ(dlg->Units()->currentText(), QStringLiteral("01-01"));
}

TEST_F(CubeSync, ApplySendsTheChoiceAndShowsARefusal)
{
    agent.walls = {Wall(L"w1", 3, 4, 255, 255)};
    Open();
    ASSERT_NO_FATAL_FAILURE(Apply());
    dlg->Units()->setCurrentIndex(dlg->Units()->findText(QStringLiteral("02-03")));
    ASSERT_NO_FATAL_FAILURE(Apply());
    EXPECT_EQ(sent, (std::vector<std::wstring>{L"w1=", L"w1=02-03"}));
    bool shown = false;
    for (QWidget *w : QApplication::topLevelWidgets())
        shown |= qobject_cast<CErrorDlg *>(w) && w->isVisible();
    EXPECT_FALSE(shown);

    answer = 0x1000100000005ull; // the master refused (no details: the plain result dialog)
    ASSERT_NO_FATAL_FAILURE(Apply());
    for (QWidget *w : QApplication::topLevelWidgets())
        shown |= qobject_cast<CErrorDlg *>(w) && w->isVisible();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(dlg->isVisible()) << "the dialog stays open";
}

// A wall of processor outputs alone has no display units to synchronise:
// Apply is not offered and the note names the wall; the master's refusal of
// a wall without an LED cabinet is named in the note too, not as a bare
// "does not fit" in the result window.
TEST_F(CubeSync, AWallWithoutDisplayUnitsOffersNoApplyAndTheNoteSaysWhy)
{
    agent.walls = {Wall(L"w1", 1, 2, 0, 0, false), Wall(L"w2", 1, 2, 255, 255)};
    Open();
    EXPECT_FALSE(dlg->ApplyButton()->isEnabled());
    EXPECT_TRUE(dlg->Note()->isVisible());
    EXPECT_EQ(dlg->Note()->GetText(), ui::FormatLangText(explorer::Text(L"IDS_STR_CUBESYNC_NO_UNITS"), {L"Wall w1"}));
    QTest::mouseClick(dlg->ApplyButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(sent.empty());

    dlg->Walls()->setCurrentIndex(1);
    EXPECT_TRUE(dlg->ApplyButton()->isEnabled());
    EXPECT_FALSE(dlg->Note()->isVisible());
    answer = 0x1000100002008ull; // the master: no LED cabinet carries the wall's option
    ASSERT_NO_FATAL_FAILURE(Apply());
    EXPECT_EQ(sent, std::vector<std::wstring>{L"w2="});
    EXPECT_TRUE(dlg->Note()->isVisible());
    EXPECT_EQ(dlg->Note()->GetText(), ui::FormatLangText(explorer::Text(L"IDS_STR_CUBESYNC_NOT_LED"), {L"Wall w2"}));
    bool shown = false;
    for (QWidget *w : QApplication::topLevelWidgets())
        shown |= qobject_cast<CErrorDlg *>(w) && w->isVisible();
    EXPECT_FALSE(shown) << "the note says it";
}

TEST_F(CubeSync, WithoutWallsNothingIsListedOrSent)
{
    Open();
    EXPECT_EQ(dlg->Walls()->count(), 0);
    EXPECT_EQ(dlg->Units()->count(), 0);
    QTest::mouseClick(dlg->ApplyButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(dlg->IsApplying());
    EXPECT_TRUE(sent.empty());
}

// Walls the master could not list are no "without walls": the note says
// so with the reason, in the interface's language, and nothing can be
// applied.
TEST_F(CubeSync, WallsTheMasterCouldNotListAreSaidInTheNote)
{
    agent.typeStatus = (std::uint64_t(0x10001) << 32) | 0x25;
    Open();
    EXPECT_EQ(dlg->Walls()->count(), 0);
    EXPECT_TRUE(dlg->Note()->isVisible());
    EXPECT_EQ(dlg->Note()->GetText(), ReadFailureText(explorer::Text(L"IDS_STR_CUBESYNC_UNREAD_WALL"), agent.typeStatus));
    EXPECT_EQ(dlg->Note()->GetText().rfind(L"The walls could not be read from the master: ", 0), 0u);
    EXPECT_FALSE(dlg->ApplyButton()->isEnabled());
    agent.typeStatus = 0;
}

TEST_F(CubeSync, AWallTooLargeToListOffersBroadcastAndSaysSo)
{
    agent.walls = {Wall(L"big", 300, 300, 1, 1), Wall(L"edge", 256, 256, 0, 0)};
    Open();
    EXPECT_EQ(Units(), QStringList{explorer::QText(L"IDS_STR_BROADCAST")});
    EXPECT_TRUE(dlg->Note()->isVisible());
    // 65,536 units are still listed.
    dlg->Walls()->setCurrentIndex(1);
    EXPECT_EQ(dlg->Units()->count(), 65537);
    EXPECT_FALSE(dlg->Note()->isVisible());
}

namespace {

// The dialog's own request, as the fake master receives it.
class CubeSyncOnFakeMaster : public CoreOnFakeMaster {
protected:
    void SetUp() override
    {
        explorertest::App();
        InitEventManager();
        CoreOnFakeMaster::SetUp();
        RegisterLocalResourceAgent(&agent);
        CCubeSynConfigDlg::ReplaceOptionSender({});
    }
    void TearDown() override
    {
        dlg.reset();
        UnregisterLocalResourceAgent(&agent);
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<CErrorDlg *>(w))
                d->close();
        CoreOnFakeMaster::TearDown();
    }
    // Applies and hands back the one request it sent.
    fake::Received Apply()
    {
        const std::size_t before = master->Requests().size();
        QSignalSpy applied(dlg.get(), &CCubeSynConfigDlg::Applied);
        QTest::mouseClick(dlg->ApplyButton(), Qt::LeftButton);
        EXPECT_TRUE(applied.wait(10000));
        const std::vector<fake::Received> all = master->Requests();
        EXPECT_EQ(all.size(), before + 1);
        return all.empty() ? fake::Received{} : all.back();
    }
    static std::wstring Document(const std::wstring &value)
    {
        return fake::Canonical(std::wstring(fake::kRequestHead) +
                               L"<record><wallid>w1</wallid><device oid=\"\" type=\"RT_CUBE\" ip=\"\"/>"
                               L"<option><item oid=\"KXL3_SynchronizeMode\" value=\"" +
                               value + L"\" portlink=\"\"/></option></record></request>");
    }

    WallAgent agent;
    std::unique_ptr<CCubeSynConfigDlg> dlg;
};

} // namespace

TEST_F(CubeSyncOnFakeMaster, TheOptionRequestAddressesTheWallsCubes)
{
    agent.walls = {Wall(L"w1", 3, 4, 255, 255)};
    dlg = std::make_unique<CCubeSynConfigDlg>();
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));

    // Broadcast: the option with an empty value.
    fake::Received r = Apply();
    EXPECT_EQ(r.header.code, 0x4011u);
    EXPECT_EQ(fake::Canonical(r.body), Document(L""));

    dlg->Units()->setCurrentIndex(dlg->Units()->findText(QStringLiteral("02-03")));
    r = Apply();
    EXPECT_EQ(r.header.code, 0x4011u);
    EXPECT_EQ(fake::Canonical(r.body), Document(L"02-03"));
}

// An LED wall's controller that has no synchronisation setting: the master
// answers that every setting failed and its detail (0x5006) names the
// controller's reason, which the note beside Apply shows with the wall's
// name, in the operator's language; the result window opens as well.
TEST_F(CubeSyncOnFakeMaster, AnLedControllersRefusalIsShownWithTheMastersReason)
{
    agent.walls = {Wall(L"w1", 1, 2, 255, 255)};
    const std::uint64_t everyFailed = (std::uint64_t(0xA0001) << 32) | 2;
    const std::uint64_t noSetting = (std::uint64_t(0xA0001) << 32) | 13;
    master->SetHandler([&](const fake::Received &r) -> std::optional<std::wstring> {
        if (r.header.code == 0x4011)
            return fake::Reply(everyFailed, L"", L"2027-01-03 19:00:00.7");
        if (r.header.code == 0x5006)
            return fake::Reply(0, L"<record><response><status>" + std::to_wstring(everyFailed) +
                                      L"</status><record><item type=\"RT_CUBE\"><action>KXL3_SynchronizeMode</action>"
                                      L"<status>" + std::to_wstring(noSetting) +
                                      L"</status><oid>LED.demo-cabinet-1</oid></item></record></response></record>");
        return fake::Reply(0);
    });
    dlg = std::make_unique<CCubeSynConfigDlg>();
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    EXPECT_FALSE(dlg->Note()->isVisible());
    QSignalSpy applied(dlg.get(), &CCubeSynConfigDlg::Applied);
    QTest::mouseClick(dlg->ApplyButton(), Qt::LeftButton);
    ASSERT_TRUE(applied.wait(10000));
    std::vector<std::uint32_t> codes;
    for (const fake::Received &r : master->Requests())
        codes.push_back(r.header.code);
    EXPECT_NE(std::find(codes.begin(), codes.end(), 0x4011u), codes.end()) << "the option sent";
    EXPECT_NE(std::find(codes.begin(), codes.end(), 0x5006u), codes.end()) << "the detail asked for";
    std::wstring reason;
    TVKStatus2StrEx(13, 0xA0001, reason);
    ASSERT_FALSE(reason.empty());
    EXPECT_TRUE(dlg->Note()->isVisible());
    EXPECT_EQ(dlg->Note()->GetText(), ui::FormatLangText(explorer::Text(L"IDS_STR_CUBESYNC_FAILED"), {L"Wall w1", reason}));
    EXPECT_NE(dlg->Note()->GetText().find(L"does not have this setting"), std::wstring::npos) << "the controller's words";
    EXPECT_TRUE(dlg->isVisible());
    // Kept to look at: the note under the lists.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    QDir().mkpath(QStringLiteral(PLEXA_FRAME_ARTIFACT_DIR));
    EXPECT_TRUE(dlg->grab().save(QStringLiteral(PLEXA_FRAME_ARTIFACT_DIR "/cube_sync_led_refusal.png")));
}

// Under a real window manager, the dialog modal as the frame runs it over
// the main window: the result window of a refused Apply is mapped above the
// dialog, the window the operator acted in (not below the main window, as
// the transient of the application's hidden leader), and it stays in sight
// when the dialog closes. Skipped where openbox or an X display is missing
// (the program's _wm ctest entry runs it under xvfb-run with openbox).
TEST_F(CubeSyncOnFakeMaster, UnderAWindowManagerTheResultWindowIsAboveTheDialog)
{
    if (const std::string why = uitest::WindowManagerRunning(); !why.empty())
        GTEST_SKIP() << why;
    agent.walls = {Wall(L"w1", 1, 2, 255, 255)};
    const std::uint64_t everyFailed = (std::uint64_t(0xA0001) << 32) | 2;
    master->SetHandler([&](const fake::Received &r) -> std::optional<std::wstring> {
        if (r.header.code == 0x4011)
            return fake::Reply(everyFailed, L"", L"2027-01-03 19:00:00.7");
        return fake::Reply(0);
    });
    QWidget mainWindow;
    mainWindow.setWindowTitle(QStringLiteral("Main window"));
    mainWindow.resize(1200, 760);
    mainWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow, uitest::kWmWaitMs));
    dlg = std::make_unique<CCubeSynConfigDlg>();
    dlg->setWindowModality(Qt::ApplicationModal); // as exec() runs it
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get(), uitest::kWmWaitMs));
    ASSERT_TRUE(uitest::WaitFor([&] { return uitest::StackedAbove(dlg.get(), &mainWindow); }));

    QSignalSpy applied(dlg.get(), &CCubeSynConfigDlg::Applied);
    QTest::mouseClick(dlg->ApplyButton(), Qt::LeftButton);
    ASSERT_TRUE(applied.wait(10000));
    CErrorDlg *result = nullptr;
    ASSERT_TRUE(uitest::WaitFor([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<CErrorDlg *>(w); d && d->isVisible())
                result = d;
        return result != nullptr;
    })) << "no result window";
    EXPECT_EQ(result->parentWidget(), dlg.get());
    EXPECT_TRUE(uitest::ListedAbove(result, dlg.get()))
        << "the result window is not above the dialog";
    EXPECT_TRUE(QTest::qWaitForWindowExposed(result, uitest::kWmWaitMs));
    EXPECT_TRUE(uitest::StackedAbove(result, dlg.get())) << "and it stays there";
    EXPECT_TRUE(uitest::SaveScreen(QStringLiteral("cube_sync_result.png")));

    // The dialog closes and goes (as a dialog on the stack of its exec()):
    // the result window stays, above the main window.
    QPointer<CErrorDlg> kept(result);
    dlg.reset();
    ASSERT_TRUE(kept) << "the result window went with the dialog";
    EXPECT_TRUE(uitest::WaitFor([&] { return kept->isVisible() && uitest::StackedAbove(kept, &mainWindow); }))
        << "the result window is out of sight";
}
