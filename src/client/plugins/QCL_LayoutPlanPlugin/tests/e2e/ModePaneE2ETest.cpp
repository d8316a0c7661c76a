// The mode pane against the real master with the demo configuration (the
// 600-family processor on the text-protocol simulator, the demo wall of
// 1 x 2 units, the signal on input 5): the client core logged in as the
// administrator with its pushed messages flowing, the plug-in started in
// process on the wall-view test host. A group "G" and a mode "M" of two
// windows, one per unit, are added through the master; the tree follows a
// second client's changes; a double click applies "M" (two opens on the
// simulator), Close mode shuts them; Ctrl + F5 bound on the options page
// applies it; a drag into "G" moves it; with the simulator gone an apply
// fails with exactly one result window.
#include "CoreWallFixture.h"
#include "WallViewTestHost.h"
#include "SecondClient.h"
#include "master_client.h"

#include "DemoDevices.h"
#include "UiTestSupport.h"

#include "execute/ModeExecuteDlg.h"
#include "execute/ModePlugin.h"
#include "pane/ModeDlg.h"
#include "pane/ModeHotKeyOptManager.h"
#include "pane/ModeModule.h"

#include <QCL_PlexaExplorerHelper/HotKeys.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_ResourceRecords/ResourceXml.h>

#include <pugixml.hpp>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sstream>

namespace mode_e2e {

using namespace modeplugin;
namespace fs = std::filesystem;

bool Spin(const std::function<bool()> &done, int timeoutMs = 15000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

const wchar_t *kGroup = L"RT_GROUP.e2e-g";
const wchar_t *kMode = L"RT_MODE.e2e-m";

std::shared_ptr<MODE_RESOURCE> TwoWindowMode(const std::wstring &id, const std::wstring &name)
{
    return demo::ModeRecord(id, e2e::kE2eWall, e2e::kE2eSignal, name);
}

int Count(const std::vector<std::string> &commands, std::size_t from, const std::string &prefix)
{
    int n = 0;
    for (std::size_t i = from; i < commands.size(); ++i)
        n += commands[i].rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

int ResultWindows(bool perModeOnly)
{
    int n = 0;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible())
            continue;
        if (perModeOnly ? qobject_cast<CModeErrorDlg *>(w) != nullptr : qobject_cast<CErrorDlg *>(w) != nullptr)
            ++n;
    }
    return n;
}

class ModePaneE2E : public e2e::CoreWallE2E {
protected:
    void SetUp() override
    {
        uitest::App();
        InitTVKExplorerHelper();
        SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
        ASSERT_NO_FATAL_FAILURE(CoreWallE2E::SetUp());
        ASSERT_NO_FATAL_FAILURE(ProbeUntilPushesArrive(probes, [](const std::function<bool()> &done, int ms) { Spin(done, ms); }));
        ResetHotKeysForTest();
        char pattern[] = "/tmp/layoutplan-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        CModeHotKeyOptManager::Instance().SetModuleFolder(folder);
        CModeHotKeyOptManager::Instance().LiveSet() = {};

        const TVK_RES_TYPE type = RT_MODE;
        std::wstring end;
        auto group = std::make_shared<TVK_RESOURCE>(kGroup, RT_GROUP, L"G", 0u);
        ASSERT_EQ(AddResourceSTL_s(&type, L"", {group}, end, e2e::kE2eWaitMs), e2e::Master(0));
        ASSERT_EQ(AddResourceSTL_s(&type, L"", {TwoWindowMode(kMode, L"M")}, end, e2e::kE2eWaitMs), e2e::Master(0));

        host = std::make_unique<WallViewTestHost>();
        EXPLORER_HOST_INFO info;
        info.mainWnd = host.get();
        ASSERT_EQ(CModeModule::Instance().Start(&info), 1);
        MONITOR_EVENT e;
        e.event = &EVENT_MAIN_WND_CREATED;
        InvokeTVKEvent(&e);
        ASSERT_TRUE(Spin([&] { return Pane() && Pane()->Tree()->FindItemByResource(kMode); }));
        host->show();
    }
    void TearDown() override
    {
        CModeModule::Instance().Stop();
        host.reset();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<CErrorDlg *>(w))
                delete w;
        ResetHotKeysForTest();
        fs::remove_all(folder);
        CoreWallE2E::TearDown();
        UninitTVKExplorerHelper();
    }
    CModeDlg *Pane() { return CModeModule::Instance().Pane(); }
    CModeTreeCtrl *Tree() { return Pane()->Tree(); }
    qsvtest::MasterClient &Second() { return *probes.back(); }
    // The second client's add (0x2006), modify (0x2007) of a mode.
    bool SendFromSecond(std::uint32_t code, const std::shared_ptr<MODE_RESOURCE> &mode)
    {
        return e2e::SendResourceFromSecond(Second(), code, RT_MODE, mode);
    }
    void DoubleClick(const std::wstring &id)
    {
        HTREEITEM item = Tree()->FindItemByResource(id);
        ASSERT_TRUE(item);
        Tree()->scrollToItem(item);
        const QPoint at = Tree()->visualItemRect(item).center();
        // As a user's double click arrives: press, release, then the double click.
        QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(Tree()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }
    std::vector<std::unique_ptr<qsvtest::MasterClient>> probes;
    std::unique_ptr<WallViewTestHost> host;
    fs::path folder;
};

TEST_F(ModePaneE2E, TheTreeShowsTheModesAndFollowsASecondClient)
{
    HTREEITEM root = Tree()->RootItem();
    ASSERT_TRUE(root);
    HTREEITEM g = Tree()->FindItemByResource(kGroup);
    HTREEITEM m = Tree()->FindItemByResource(kMode);
    ASSERT_TRUE(g && m);
    EXPECT_EQ(g->text(0).toStdWString(), L"G");
    EXPECT_EQ(m->text(0).toStdWString(), L"M");
    EXPECT_FALSE(g->icon(0).isNull());
    EXPECT_FALSE(m->icon(0).isNull());
    EXPECT_EQ(host->DockAreaOf(Pane()), Qt::LeftDockWidgetArea);

    // Added, renamed and deleted by the second client.
    const int drains = Tree()->Drains();
    auto other = TwoWindowMode(L"RT_MODE.e2e-other", L"Other");
    ASSERT_TRUE(SendFromSecond(0x2006, other));
    ASSERT_TRUE(Spin([&] { return Tree()->FindItemByResource(L"RT_MODE.e2e-other") != nullptr; }));
    other->name = L"Renamed";
    ASSERT_TRUE(SendFromSecond(0x2007, other));
    ASSERT_TRUE(Spin([&] {
        HTREEITEM item = Tree()->FindItemByResource(L"RT_MODE.e2e-other");
        return item && item->text(0) == QStringLiteral("Renamed");
    }));
    EXPECT_GT(Tree()->Drains(), drains);
    std::wstring end;
    ASSERT_EQ(RemoveResourceSTLEx({other}, end, e2e::kE2eWaitMs), e2e::Master(0));
    ASSERT_TRUE(Spin([&] { return Tree()->FindItemByResource(L"RT_MODE.e2e-other") == nullptr; }));
}

TEST_F(ModePaneE2E, ADoubleClickAppliesTheModeAndCloseModeShutsItsWindows)
{
    const std::size_t before = sim.Commands().size();
    DoubleClick(kMode);
    ASSERT_TRUE(Spin([&] { return Count(sim.Commands(), before, "<open,") >= 2; }));
    ASSERT_TRUE(Spin([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<CDlgModeExecute *>(w) && w->isVisible())
                return false;
        return true;
    })) << "the box closes on the answer";
    EXPECT_EQ(Count(sim.Commands(), before, "<open,"), 2);
    EXPECT_EQ(ResultWindows(false), 0);

    const std::size_t beforeClose = sim.Commands().size();
    Tree()->ClearSelection();
    Tree()->SelectItemsEx(Tree()->FindItemByResource(kMode), true);
    Pane()->OnCommand(kCmdCloseMode);
    ASSERT_TRUE(Spin([&] { return !Pane()->Busy(); }));
    ASSERT_TRUE(Spin([&] { return Count(sim.Commands(), beforeClose, "<shut,") >= 2; }));
}

TEST_F(ModePaneE2E, CtrlF5BoundOnThePageAppliesTheModeAndRelabelsTheTree)
{
    ASSERT_EQ(host->OptionPages().size(), 1u);
    ISysOptTabBasePage *page = host->OptionPage();
    std::wstring xml;
    page->GetXmlUI(xml);
    page->SetValue(L"Ctrl + F5", L"M");
    ASSERT_EQ(page->Apply(), 1);
    EXPECT_EQ(Tree()->FindItemByResource(kMode)->text(0).toStdWString(), L"M(Ctrl + F5)");
    EXPECT_TRUE(fs::exists(folder / ".SetHotKey" / "Modeoptconfig.xml"));

    const std::size_t before = sim.Commands().size();
    std::wstring hotKeyLine;
    QTimer::singleShot(0, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<CDlgModeExecute *>(w))
                hotKeyLine = box->HotKeyLine();
    });
    QTest::keyClick(Tree(), Qt::Key_F5, Qt::ControlModifier);
    EXPECT_EQ(hotKeyLine, L"Hot key: Ctrl + F5");
    EXPECT_GE(Count(sim.Commands(), before, "<open,"), 2);
    // Shift + F5 is not ours.
    const std::size_t after = sim.Commands().size();
    QTest::keyClick(Tree(), Qt::Key_F5, Qt::ShiftModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(Count(sim.Commands(), after, "<open,"), 0);
}

TEST_F(ModePaneE2E, DraggingTheModeOntoTheGroupMovesItOnTheMaster)
{
    Tree()->ClearSelection();
    Tree()->SelectItemsEx(Tree()->FindItemByResource(kMode), true);
    std::unique_ptr<CResourceDragData> data = Pane()->MakeDragData();
    ASSERT_TRUE(data);
    HTREEITEM g = Tree()->FindItemByResource(kGroup);
    ASSERT_TRUE(Pane()->DropOnTree(data.get(), Tree()->visualItemRect(g).center()));
    ASSERT_TRUE(Spin([&] {
        HTREEITEM m = Tree()->FindItemByResource(kMode);
        return m && m->parent() == Tree()->FindItemByResource(kGroup);
    })) << "the push moved the item";
}

TEST_F(ModePaneE2E, WithTheSimulatorGoneAnApplyFailsWithOnePerModeWindow)
{
    sim.Stop();
    Tree()->ClearSelection();
    Tree()->SelectItemsEx(Tree()->FindItemByResource(kMode), true);
    const ModeExecuteOutcome outcome = RunModeExecute(Pane(), kMode, L"", L"");
    ASSERT_TRUE(outcome.Failed());
    EXPECT_EQ(ResultWindows(false), 1) << "exactly one result window";
    EXPECT_EQ(ResultWindows(true), outcome.detailsFetched ? 1 : 0);
    EXPECT_TRUE(outcome.detailsFetched) << "the master's details of the failed apply";
}

TEST_F(ModePaneE2E, WithTheMasterStoppedTheGuiStaysResponsiveAndTheFailureShowsOnce)
{
    master.Signal(SIGSTOP);
    QElapsedTimer clock;
    clock.start();
    qint64 queuedRanAt = -1;
    QTimer::singleShot(200, [&] { queuedRanAt = clock.elapsed(); });
    const ModeExecuteOutcome outcome = RunModeExecute(Pane(), kMode, L"", L"");
    const qint64 answeredAt = clock.elapsed();
    master.Signal(SIGCONT);
    EXPECT_TRUE(outcome.Failed());
    ASSERT_GE(queuedRanAt, 0) << "the GUI thread ran the queued call while the apply waited";
    EXPECT_LT(queuedRanAt, answeredAt);
    EXPECT_EQ(ResultWindows(false), 1) << "the failure shown once";
}

} // namespace mode_e2e
