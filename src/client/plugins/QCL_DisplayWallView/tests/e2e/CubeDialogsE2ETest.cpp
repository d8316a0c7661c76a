// The processor status dialog end to end: the real master with the demo wall
// on the text-protocol simulator and, beside it, the recording fake driver's
// processor ("FAKE MODEL", whose driver answers every option read with the
// option set it was given, "systemId" included) and a wall on it; the client
// core logged in, the wall view in the test host. The boards listed, the
// items the master answers for a board, the version tab asked once, the
// per-device result window of a wall the master does not know, a time-out
// that shows nothing, and the demo processor asked from the wall menu.
// (Display units are not asked by the master: the cube dialogs are tested
// against the fake master.)
#include "MenusE2EFixture.h"

#include "../../cubes/CubeStatusFields.h"
#include "../../cubes/ProcessorInfoDlg.h"
#include "../../options/OptionTexts.h"
#include "../ModalProbe.h"
#include "WmStacking.h"

#include <QCL_PlexaExplorerHelper/TextHelpers.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QtTest/QTest>
#include <QLabel>
#include <QPushButton>

#include <csignal>

using namespace wallview_e2e;
using namespace wallview::cubes;

namespace cube_dialogs_e2e {

const wchar_t *kFakeProcessor = L"RT_PROCESSOR.fake-1";
const wchar_t *kFakeSignal = L"RT_SIGNAL.fake-in";
const wchar_t *kFakeWall = L"RT_WALL.fake";

class CubeDialogsE2E : public MenusE2E {
protected:
    void SetUp() override
    {
        // The runtime copy keeps what the folder holds before the start.
        std::filesystem::copy_file(std::filesystem::path(FAKE_DRIVERS) / "fake_driver_full.so",
                                   master.dir.path() / "QSV_Fake.so",
                                   std::filesystem::copy_options::overwrite_existing);
        ASSERT_NO_FATAL_FAILURE(MenusE2E::SetUp());
        auto processor = demo::ProcessorRecord(kFakeProcessor, kFakeSignal, 1, L"Fake processor");
        processor->model = L"FAKE MODEL";
        processor->ctrlstring = L"tcp://127.0.0.1:1";
        processor->display.clear();
        processor->collect.clear();
        ASSERT_EQ(e2e::AddWallDevices(demo::SignalRecord(kFakeSignal, L"Fake signal"), processor,
                                      demo::WallRecord(kFakeWall, kFakeProcessor, L"Fake wall")),
                  qsvtest::Master(0));
        // The client core's store holds the wall's detail and its processor's
        // once their pushes arrived: then the processor's board is listed.
        ASSERT_TRUE(Spin([&] {
            std::shared_ptr<TVK_RESOURCE> found;
            if (!FindLocalResourceByID(RT_WALL, kFakeWall, found))
                return false;
            fakeWall = std::dynamic_pointer_cast<WALL_RESOURCE>(found);
            if (!fakeWall)
                return false;
            DeviceKeySet boards;
            EnumProcessorBoards(*fakeWall, boards, true);
            return !boards.empty();
        }));
    }
    std::vector<std::string> ProcessorDrivers() const override
    {
        return {"QSV_Orv600Processor.dll", "QSV_Fake.dll"};
    }
    static std::vector<std::wstring> Keys(CKeepSelHighLightList *g)
    {
        std::vector<std::wstring> out;
        for (int i = 0; i < g->GetItemCount(); ++i)
            out.push_back(g->GetItemText(i, 0));
        return out;
    }
    static bool Has(const std::vector<std::wstring> &keys, const std::wstring &key)
    {
        return std::find(keys.begin(), keys.end(), key) != keys.end();
    }
    std::shared_ptr<WALL_RESOURCE> fakeWall;
};

TEST_F(CubeDialogsE2E, TheFakeProcessorsBoardItsItemsAndTheVersionTabAskedOnce)
{
    CProcessorInfoDlg dlg(L"", fakeWall);
    dlg.show();
    std::wstring board;
    FormatProcSlotIp(L"FAKE MODEL", L"127.0.0.1", L"127.0.0.1", board);
    ASSERT_EQ(dlg.Selector(CStatusPanesDlg::Left)->count(), 1);
    EXPECT_EQ(dlg.Selector(CStatusPanesDlg::Left)->currentText(),
              QStringLiteral("Fake processor (%1)").arg(QString::fromStdWString(board)));
    // The driver answers the option read with the set it was given: the
    // wall's system id among the items.
    const auto status = Keys(dlg.Grid(CStatusPanesDlg::Left));
    EXPECT_TRUE(Has(status, ShownText(L"systemId"))) << status.size();
    EXPECT_TRUE(deviceErrors.empty());
    dlg.SelectTab(CStatusPanesDlg::Left, 1);
    const auto version = Keys(dlg.Grid(CStatusPanesDlg::Left));
    EXPECT_TRUE(Has(version, ShownText(L"systemId")));
    // With the master stopped, the version tab still shows its rows: they
    // come from the cache, no request is made.
    ASSERT_TRUE(master.Stop()); // waits until every thread of the master is stopped
    dlg.SelectTab(CStatusPanesDlg::Left, 0);
    dlg.SelectTab(CStatusPanesDlg::Left, 1);
    EXPECT_EQ(Keys(dlg.Grid(CStatusPanesDlg::Left)), version);
    master.Signal(SIGCONT);
    EXPECT_TRUE(deviceErrors.empty());
}

TEST_F(CubeDialogsE2E, AWallTheMasterDoesNotKnowShowsTheResultWindowWithItsDetails)
{
    auto unknown = std::make_shared<WALL_RESOURCE>(*fakeWall);
    unknown->oid = L"RT_WALL.none";
    CProcessorInfoDlg dlg(L"", unknown);
    dlg.show();
    ASSERT_EQ(deviceErrors.size(), 1u);
    EXPECT_EQ(deviceErrors[0] & 0xFFFFFFFFu, 0x2011u);
    // The window carries the items the master keeps for the failure's stamp
    // (for a wall it does not know it keeps none).
    std::list<DEVICE_OPTION_ITEM> devices;
    std::wstring end;
    EXPECT_EQ(QueryDeviceStatusSTL(L"RT_WALL.none", kFakeProcessor, RT_PROCESSOR, L"127.0.0.1", devices, end, L"Status",
                                   e2e::kE2eWaitMs) &
                  0xFFFFFFFFu,
              0x2011u);
    std::list<OPERATION_ERROR_INFO> items;
    GetErrorInfoSTL(end, items, e2e::kE2eWaitMs, nullptr);
    EXPECT_EQ(deviceItems.size(), items.size());
    EXPECT_EQ(dlg.Grid(CStatusPanesDlg::Left)->GetItemCount(), 0);
}

TEST_F(CubeDialogsE2E, AQueryThatTimesOutShowsNothing)
{
    ASSERT_TRUE(master.Stop()); // waits until every thread of the master is stopped
    CProcessorInfoDlg dlg(L"", fakeWall);
    dlg.show();
    master.Signal(SIGCONT);
    EXPECT_EQ(dlg.Selector(CStatusPanesDlg::Left)->count(), 1) << "the board was asked";
    EXPECT_TRUE(deviceErrors.empty()) << "a time-out shows no result window";
    EXPECT_EQ(dlg.Grid(CStatusPanesDlg::Left)->GetItemCount(), 0);
    // The pane says the values were not read: the master did not answer.
    const QString said = dlg.EmptyNote(CStatusPanesDlg::Left)->text();
    EXPECT_TRUE(said.startsWith(wallview::options::QText(L"IDS_STATUS_NOT_READ", L"未能读取设备的信息。")));
    EXPECT_TRUE(said.endsWith(wallview::options::QText(L"IDS_STATUS_MASTER_SILENT", L"主控在 %1 秒内没有应答。").arg(6)))
        << said.toStdString();
}

TEST_F(CubeDialogsE2E, TheDemoProcessorFromTheWallMenuShowsWhatItsDriverAnswers)
{
    std::vector<std::wstring> shown, selector;
    ASSERT_TRUE(walltest::WithNextModal<CProcessorInfoDlg>([&] { RightClick(EmptyPlace(), kWallMenuId, 6); },
                                                 [&](CProcessorInfoDlg &dlg) {
                                                     shown = Keys(dlg.Grid(CStatusPanesDlg::Left));
                                                     for (int i = 0; i < dlg.Selector(CStatusPanesDlg::Left)->count(); ++i)
                                                         selector.push_back(dlg.Selector(CStatusPanesDlg::Left)
                                                                                ->itemText(i)
                                                                                .toStdWString());
                                                 }));
    // The demo processor's host first, then its output boards.
    ASSERT_FALSE(selector.empty());
    std::wstring host;
    FormatProcSlotIp(L"ORV 600T", L"127.0.0.1", L"127.0.0.1", host);
    std::shared_ptr<TVK_RESOURCE> demoProcessor;
    ASSERT_TRUE(FindLocalResourceByID(RT_PROCESSOR, e2e::kE2eProcessor, demoProcessor));
    FormatProcSlotIp(std::dynamic_pointer_cast<PROCESSOR_RESOURCE>(demoProcessor)->model, L"127.0.0.1", L"127.0.0.1",
                     host);
    EXPECT_EQ(selector.front(), std::wstring(demo::kProcessorName) + L" (" + host + L")")
        << "its stored name with its address";
    // The same question asked directly: the dialog shows exactly its items.
    std::list<DEVICE_OPTION_ITEM> devices;
    std::wstring end;
    QueryDeviceStatusSTL(e2e::kE2eWall, e2e::kE2eProcessor, RT_PROCESSOR, L"127.0.0.1", devices, end, L"Status",
                         e2e::kE2eWaitMs);
    std::vector<std::wstring> expected;
    for (const DEVICE_OPTION_VALUE &r : ShownRows(devices))
        expected.push_back(r.oid);
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(deviceErrors.empty());
}

// The demo processor's simulator falls silent (it keeps the link and
// answers nothing): each page and its Refresh say the status was not read
// and why, in the driver's words the master passes up, within the client's
// wait; the per-device result window names the processor. Answering again,
// the next Refresh shows its rows and the line goes.
TEST_F(CubeDialogsE2E, ASilentProcessorsPagesSayTheyWereNotReadAndWhy)
{
    std::shared_ptr<TVK_RESOURCE> wall;
    ASSERT_TRUE(FindLocalResourceByID(RT_WALL, e2e::kE2eWall, wall));
    const QString notRead = wallview::options::QText(L"IDS_STATUS_NOT_READ", L"未能读取设备的信息。");
    const QString masterSilent = wallview::options::QText(L"IDS_STATUS_MASTER_SILENT", L"主控在 %1 秒内没有应答。");
    sim.SetSilent(true);
    CProcessorInfoDlg dlg(L"", wall, nullptr, e2e::kE2eProcessor);
    dlg.show();
    QLabel *note = dlg.EmptyNote(CStatusPanesDlg::Left);
    const auto expectNotRead = [&](const char *when, const QString &step) {
        SCOPED_TRACE(when);
        EXPECT_EQ(dlg.Grid(CStatusPanesDlg::Left)->GetItemCount(), 0);
        EXPECT_TRUE(note->isVisible());
        EXPECT_TRUE(note->text().startsWith(notRead)) << note->text().toStdString();
        EXPECT_TRUE(note->text().contains(QStringLiteral("did not answer the read of its ") + step))
            << note->text().toStdString();
        EXPECT_FALSE(note->text().contains(masterSilent.left(8))) << "the master answered within the client's wait";
        ASSERT_FALSE(deviceErrors.empty());
        EXPECT_EQ(deviceErrors.back() & 0xFFFFFFFFu, 4098u) << "the driver's time-out";
        // The processor's own step, no nameless step above it.
        bool named = false;
        for (const OPERATION_ERROR_INFO &i : deviceItems) {
            EXPECT_FALSE(i.oid.empty()) << "a step naming no device";
            named |= i.oid == e2e::kE2eProcessor && !i.reason.empty();
        }
        EXPECT_TRUE(named) << "the result window names the processor and says why";
    };
    expectNotRead("opened", QStringLiteral("input cards"));
    dlg.RefreshButton()->click();
    expectNotRead("refreshed", QStringLiteral("input cards"));
    EXPECT_EQ(deviceErrors.size(), 2u);
    dlg.SelectTab(CStatusPanesDlg::Left, 1);
    expectNotRead("version", QStringLiteral("system id"));

    sim.SetSilent(false);
    dlg.RefreshButton()->click();
    EXPECT_FALSE(note->isVisible());
    EXPECT_EQ(Keys(dlg.Grid(CStatusPanesDlg::Left)), (std::vector<std::wstring>{ShownText(L"SysId"), ShownText(L"Version")}));
    dlg.SelectTab(CStatusPanesDlg::Left, 0);
    EXPECT_EQ(Keys(dlg.Grid(CStatusPanesDlg::Left)),
              (std::vector<std::wstring>{ShownText(L"InputCards"), ShownText(L"OutputCards"), ShownText(L"Version")}));
    EXPECT_EQ(deviceErrors.size(), 3u);
}

// Under a real window manager, the status window opened from the wall's
// menu, as the operator opens it: the processor list drops down under its
// box on the screen (it dropped at the screen's top-left corner). The box's
// place is where the X server put the dialog plus the box's place in it.
// Skipped without openbox or an X display (the program's _wm ctest entry
// has both).
TEST_F(CubeDialogsE2E, UnderAWindowManagerTheProcessorListDropsUnderItsBox)
{
    if (const std::string why = uitest::WindowManagerRunning(); !why.empty())
        GTEST_SKIP() << why;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get(), uitest::kWmWaitMs));
    bool looked = false;
    ASSERT_TRUE(walltest::WithNextModal<CProcessorInfoDlg>([&] { RightClick(EmptyPlace(), kWallMenuId, 6); },
                                                           [&](CProcessorInfoDlg &dlg) {
        looked = true;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg, uitest::kWmWaitMs));
        QComboBox *box = dlg.Selector(CStatusPanesDlg::Left);
        box->showPopup();
        QWidget *popup = box->view()->window();
        ASSERT_TRUE(uitest::WaitFor([&] { return popup->isVisible() && uitest::XWindowPlace(popup).has_value(); }));
        const std::optional<QPoint> dialogAt = uitest::XWindowPlace(&dlg), popupAt = uitest::XWindowPlace(popup);
        ASSERT_TRUE(dialogAt && popupAt);
        const QPoint boxAt = *dialogAt + box->mapTo(&dlg, QPoint(0, 0));
        EXPECT_LE(std::abs(popupAt->x() - boxAt.x()), 8)
            << "the list at " << popupAt->x() << "," << popupAt->y() << ", its box at " << boxAt.x() << "," << boxAt.y();
        EXPECT_TRUE(popupAt->y() >= boxAt.y() - popup->height() && popupAt->y() <= boxAt.y() + box->height() + 8)
            << "the list at " << popupAt->y() << ", its box at " << boxAt.y();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popup, uitest::kWmWaitMs)); // painted for the picture
        QCoreApplication::processEvents();
        EXPECT_TRUE(uitest::SaveScreen(QStringLiteral("processor_status_list_from_the_wall_menu.png")));
        box->hidePopup();
    }));
    EXPECT_TRUE(looked);
}

} // namespace cube_dialogs_e2e
