// The wall menu and the window menu end to end: the real master with the
// demo wall on the text-protocol simulator, the wall view in the test host
// with the test signal source. A right click is the context-menu event sent
// to the real canvas; the skinned pop-up is built as for the operator and
// the test's track hook picks the entry.
#include "MenusE2EFixture.h"

#include "../../options/DesktopDialogs.h"
#include "../ModalProbe.h"
#include "../../canvas/CanvasPrompts.h"

#include <QComboBox>

using namespace wallview_e2e;

namespace {

TEST_F(MenusE2E, CloseAllWindowsFromTheWallMenu)
{
    Shown({0, 0, 960, 540});
    Shown({1920, 0, 960, 540});
    const std::size_t shuts = SimCount("<shut,");
    std::uint64_t answer = 1;
    bool done = false;
    auto c = QObject::connect(canvas, &CTVKWall::requestDone, [&](std::uint64_t r) { answer = r; done = true; });
    int asked = 0;
    CanvasPrompts::Instance().SetMessageBox([&](QWidget *, const std::wstring &, const std::wstring &, unsigned) {
        ++asked;
        return ui::IDYES;
    });
    ASSERT_TRUE(RightClick(EmptyPlace(), kWallMenuId, 2));
    Spin([&] { return done; });
    CanvasPrompts::Instance().SetMessageBox({});
    EXPECT_EQ(asked, 1) << "asked before closing";
    EXPECT_EQ(answer & 0xFFFFFFFFu, 0u);

    QObject::disconnect(c);
    ASSERT_TRUE(Spin([&] { return canvas->Windows().empty(); }));
    // The simulator's log of what it received may come after the wall's push.
    EXPECT_TRUE(Spin([&] { return SimCount("<shut,") > shuts; })) << "the processor got no close";
}

TEST_F(MenusE2E, TheWindowMenuClosesOneOrTheOthersMaximisesAndSwitchesTheLayer)
{
    CTVKWnd *a = Shown({0, 0, 960, 540});
    CTVKWnd *b = Shown({1920, 0, 960, 540});
    CTVKWnd *c = Shown({960, 540, 960, 540});
    ASSERT_TRUE(a && b && c);
    const std::uint32_t ia = a->Id(), ib = b->Id(), ic = c->Id();
    // 201: this one.
    ASSERT_TRUE(RightClick(Centre(a), kWndMenuId, 201));
    ASSERT_TRUE(Spin([&] { return canvas->FindWnd(ia) == nullptr; }));
    EXPECT_NE(canvas->FindWnd(ib), nullptr);
    // 202: every other one.
    ASSERT_TRUE(RightClick(Centre(canvas->FindWnd(ib)), kWndMenuId, 202));
    ASSERT_TRUE(Spin([&] { return canvas->FindWnd(ic) == nullptr; }));
    ASSERT_NE(canvas->FindWnd(ib), nullptr);
    // 219: maximised after the question.
    asked.clear();
    ASSERT_TRUE(RightClick(Centre(canvas->FindWnd(ib)), kWndMenuId, 219));
    ASSERT_TRUE(Spin([&] {
        CTVKWnd *w = canvas->FindWnd(ib);
        return w && w->Record().rect.width > 960;
    }));
    ASSERT_FALSE(asked.empty());
    // 220: the desktop layer.
    const bool layer = canvas->DesktopMode();
    ASSERT_TRUE(RightClick(Centre(canvas->FindWnd(ib)), kWndMenuId, 220));
    EXPECT_NE(canvas->DesktopMode(), layer);
}

TEST_F(MenusE2E, LockFromTheWindowMenuLocksTheWindowOnTheMaster)
{
    CTVKWnd *w = Shown({0, 0, 1920, 1080});
    ASSERT_NE(w, nullptr);
    const std::uint32_t id = w->Id();
    ASSERT_TRUE(RightClick(Centre(w), kWndMenuId, 213));
    ASSERT_TRUE(Spin([&] { return canvas->FindWnd(id) && (canvas->FindWnd(id)->Record().style & WS_LOCKED); }));
}

TEST_F(MenusE2E, TheWindowMenuAsksTheProcessorOnTheWindowsRoadForItsWindowOptions)
{
    CTVKWnd *w = Shown({0, 0, 1920, 1080});
    ASSERT_NE(w, nullptr);
    const std::uint32_t id = w->Id();
    ASSERT_TRUE(Spin([&] { return !canvas->FindWnd(id)->Record().spathroad.empty(); }));
    std::wstring device;
    int type = 0;
    ASSERT_TRUE(CTVKWnd::RoadOptionsDevice(canvas->FindWnd(id)->Record(), device, type));
    EXPECT_EQ(device, e2e::kE2eProcessor);
    EXPECT_EQ(type, RT_PROCESSOR);

    std::vector<std::uint32_t> listed;
    ASSERT_TRUE(RightClick(Centre(canvas->FindWnd(id)), kWndMenuId, 0, &listed));
    // The master answers the processor driver's supported options, which
    // name none of the style options: the show/hide item stays hidden.
    EXPECT_EQ(canvas->FindWnd(id)->MenuDeviceOptions(),
              (std::set<std::wstring>{L"optionsup1", L"optionsup2", L"optionsup3"}));
    EXPECT_EQ(std::count(listed.begin(), listed.end(), 207u), 0);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), 213u), 1);
    // No LED wall and no sending box under the window: the LED items, which
    // would open nothing, are not offered.
    EXPECT_EQ(std::count(listed.begin(), listed.end(), 276u), 0);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), 277u), 0);
}

// A right click on a part of a wall where no window is, whatever lies under
// it: the menu asks the master only about devices it has chosen, so the
// user log holds no failed request of the click (a request naming no
// processor fails, and an auditor reads it as a device fault).
TEST_F(MenusE2E, ARightClickOnAnEmptyPartOfTheWallLogsNoFailedRequest)
{
    const auto failures = [&] { return FailedLogRows(); };
    const auto before = failures();
    for (const QPoint at : {EmptyPlace(), canvas->GetGridOrigin(0) + QPoint(4, 4),
                            canvas->GetGridOrigin(0) + QPoint(canvas->CellWidth() * 2 - 4, canvas->CellHeight() - 4)}) {
        std::vector<std::uint32_t> listed;
        ASSERT_TRUE(RightClick(at, kWallMenuId, 0, &listed));
        EXPECT_FALSE(listed.empty());
    }
    ASSERT_TRUE(Spin([&] { return canvas->PendingRequests() == 0; }));
    const auto after = failures();
    EXPECT_EQ(after, before) << (after.empty() ? "" : after.back());
}

TEST_F(MenusE2E, WholeWallPowerOnAWallThatIsNoLedWallShowsTheMastersRefusal)
{
    WallMenuContext ctx;
    auto cube = std::make_shared<CUBE_RESOURCE>();
    cube->oid = L"RT_CUBE.e2e";
    cube->type = RT_CUBE;
    ctx.unit = cube;
    const std::size_t before = sim.Commands().size();
    canvas->ExecuteWallMenuCommand(13, L"", ctx);
    ASSERT_TRUE(Spin([&] { return !deviceErrors.empty(); }));
    // The master's status for a whole-wall option on a wall without a
    // whole-wall device.
    EXPECT_EQ(deviceErrors.front() & 0xFFFFFFFFu, 0x2008u);
    // Nothing reached a device: no unit-by-unit retry.
    EXPECT_EQ(canvas->PendingRequests(), 0);
    EXPECT_EQ(deviceErrors.size(), 1u);
    EXPECT_EQ(sim.Commands().size(), before);
}

TEST_F(MenusE2E, SplitScreensAndTheUnusableBandAreStoredByTheMaster)
{
    bool done = false;
    auto c = QObject::connect(canvas, &CTVKWall::requestDone, [&](std::uint64_t r) { done = (r & 0xFFFFFFFFu) == 0; });
    canvas->ExecuteWallMenuCommand(2102, L"", {});
    ASSERT_TRUE(Spin([&] { return done; }));
    QObject::disconnect(c);
    BASE_SPLITSCREEN_INFOR stored;
    std::wstring end;
    ASSERT_EQ(LoadSplitScreenWallCustomData(e2e::kE2eWall, &stored, true, e2e::kE2eWaitMs, &end) & 0xFFFFFFFFu, 0u);
    EXPECT_EQ(stored.areas.size(), 4u);

    // 73: the dialog takes 100 and the band goes to the master.
    QTimer::singleShot(0, [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *dlg = dynamic_cast<CSetDisableAreaHeightDlg *>(w)) {
                dlg->Field()->setText(QStringLiteral("100"));
                dlg->OnConfirm();
            }
    });
    done = false;
    c = QObject::connect(canvas, &CTVKWall::requestDone, [&](std::uint64_t r) { done = (r & 0xFFFFFFFFu) == 0; });
    canvas->ExecuteWallMenuCommand(73, L"", {});
    ASSERT_TRUE(Spin([&] { return done; }));
    QObject::disconnect(c);
    ASSERT_EQ(LoadSplitScreenWallCustomData(e2e::kE2eWall, &stored, true, e2e::kE2eWaitMs, &end) & 0xFFFFFFFFu, 0u);
    EXPECT_EQ(stored.topHeightDisable, 100u);
}

TEST_F(MenusE2E, ModePreviewWindowsAreShownAndCancelled)
{
    std::vector<std::uint64_t> modeErrors;
    CanvasPrompts::Instance().SetModeErrors(
        [&](std::uint64_t code, const std::list<MODE_ERROR_INFO> &) { modeErrors.push_back(code); });
    std::vector<std::uint64_t> answers;
    auto c = QObject::connect(canvas, &CTVKWall::requestDone, [&](std::uint64_t r) { answers.push_back(r); });
    canvas->ExecuteWallMenuCommand(102, L"", {});
    canvas->ExecuteWallMenuCommand(103, L"", {});
    ASSERT_TRUE(Spin([&] { return answers.size() == 2; }));
    QObject::disconnect(c);
    EXPECT_EQ(answers[0] & 0xFFFFFFFFu, 0u);
    EXPECT_EQ(answers[1] & 0xFFFFFFFFu, 0u);
    EXPECT_TRUE(modeErrors.empty());
    CanvasPrompts::Instance().SetModeErrors({});
}

// The units here are plain display cubes, which no option path reaches: the
// master refuses their power (0x1012) instead of answering it as done, and
// the canvas shows the refusal.
TEST_F(MenusUnitsE2E, UnitPowerAsksFirstOrNotAndTheMasterRefusesAUnitNoPathReaches)
{
    std::vector<std::uint32_t> listed;
    std::vector<std::uint64_t> answers;
    auto c = QObject::connect(units2, &CTVKWall::requestDone, [&](std::uint64_t r) { answers.push_back(r); });
    asked.clear();
    mgr().MutableOptions().SetValue(L"WALLBool_CubePower", L"true");
    ASSERT_TRUE(RightClickOn(units2, UnitPoint(0), 9, &listed));
    // The board model's unit: its power items without a request for its options.
    for (std::uint32_t id : {9u, 10u, 12u, 13u})
        EXPECT_NE(std::find(listed.begin(), listed.end(), id), listed.end()) << id;
    ASSERT_TRUE(Spin([&] { return answers.size() == 1; }));
    EXPECT_EQ(answers[0] & 0xFFFFFFFFu, 0x1012u);
    EXPECT_EQ(asked.size(), 1u);
    // With the option off: no question.
    mgr().MutableOptions().SetValue(L"WALLBool_CubePower", L"false");
    ASSERT_TRUE(RightClickOn(units2, UnitPoint(1), 9));
    ASSERT_TRUE(Spin([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers[1] & 0xFFFFFFFFu, 0x1012u);
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_FALSE(deviceErrors.empty()) << "the refusal is shown";
    QObject::disconnect(c);
    mgr().MutableOptions().SetValue(L"WALLBool_CubePower", L"true");
}

TEST_F(MenusUnitsE2E, TheUnitDesktopSettingOpensForTheUnitUnderTheClick)
{
    // Wall menu 20 on the second unit: the board model offers "DeskTopType"
    // without being asked, so the item shows and opens the dialog of that
    // unit, which reads the unit's desktop description from the master.
    std::vector<std::uint32_t> listed;
    std::vector<std::uint64_t> shown;
    CanvasPrompts::Instance().SetError([&](std::uint64_t code) { shown.push_back(code); });
    bool opened = false;
    EXPECT_TRUE(walltest::WithNextModal<CDlgDesktopSet>(
        [&] { EXPECT_TRUE(RightClickOn(units2, UnitPoint(1), 20, &listed)); },
        [&](CDlgDesktopSet &dlg) {
            opened = true;
            EXPECT_EQ(dlg.CubeId(), L"RT_CUBE.e2e-kxl2");
            // No driver of this system describes a cube's desktops: the
            // master's refusal is shown and no type is offered.
            EXPECT_EQ(dlg.TypeBox()->count(), 0);
        }));
    EXPECT_TRUE(opened);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), 20u), 1);
    ASSERT_EQ(shown.size(), 1u) << "the refused read is shown";
    EXPECT_NE(shown[0] & 0xFFFFFFFFu, 0u);
    CanvasPrompts::Instance().SetError({});

    // A press with D held asks the unit's desktop type, which no unit here
    // reports: nothing opens.
    std::set<int> held = {'D'};
    SetKeyStateProvider([&](int vk) -> short { return held.count(vk) ? short(0x8000) : short(0); });
    EXPECT_FALSE(walltest::WithNextModal<QDialog>(
        [&] {
            units2->OnLButtonDown(UnitPoint(0));
            bool drained = false;
            units2->Worker()->Post<int>([] { return 0; }, [&](int) { drained = true; });
            EXPECT_TRUE(Spin([&] { return drained; }));
        },
        [](QDialog &) {}));
    SetKeyStateProvider({});
}

// Powering off a plain display cube reaches no device: the master refuses
// it, and no window closes, neither the one lying on that unit alone nor the
// one across both, since nothing was switched off.
TEST_F(MenusUnitsE2E, PoweringOffAUnitNoPathReachesIsRefusedAndClosesNoWindow)
{
    // One window on the first unit only, one across both units.
    const std::uint32_t onFirst = Open({0, 0, 960, 540}, second->oid);
    const std::uint32_t across = Open({960, 0, 1920, 540}, second->oid);
    ASSERT_NE(onFirst, 0u);
    ASSERT_NE(across, 0u);
    ASSERT_TRUE(Spin([&] { return units2->FindWnd(onFirst) && units2->FindWnd(across); }));
    std::vector<std::uint64_t> answers;
    auto c = QObject::connect(units2, &CTVKWall::requestDone, [&](std::uint64_t r) { answers.push_back(r); });
    asked.clear();
    ASSERT_TRUE(RightClickOn(units2, UnitPoint(0), 12));
    ASSERT_TRUE(Spin([&] { return answers.size() == 1; }));
    QObject::disconnect(c);
    EXPECT_EQ(answers[0] & 0xFFFFFFFFu, 0x1012u);
    EXPECT_EQ(asked.size(), 1u) << "the question of WALLBool_CubePower";
    EXPECT_FALSE(deviceErrors.empty()) << "the refusal is shown";
    // A later request's answer comes after any push of the first: both
    // windows are still listed by the master and kept by the canvas.
    const std::uint32_t later = Open({0, 540, 960, 540}, second->oid);
    ASSERT_NE(later, 0u);
    ASSERT_TRUE(Spin([&] { return units2->FindWnd(later) != nullptr; }));
    EXPECT_NE(units2->FindWnd(onFirst), nullptr);
    EXPECT_NE(units2->FindWnd(across), nullptr);
}

TEST_F(MenusSwitchE2E, MainToBackupAndBackFollowTheMastersAnswer)
{
    // The side the canvas starts on is its own (the wall's status and
    // record); each switch offers the other side and flips on success.
    std::vector<std::uint64_t> answers;
    auto c = QObject::connect(canvas, &CTVKWall::requestDone, [&](std::uint64_t r) { answers.push_back(r); });
    for (int round = 0; round < 2; ++round) {
        const bool main = canvas->ShowMainProcessors();
        const std::uint32_t offered = main ? 61 : 62;
        EXPECT_EQ(SwitchItems(0), std::vector<std::uint32_t>{offered});
        SwitchItems(offered);
        ASSERT_TRUE(Spin([&] { return answers.size() == static_cast<std::size_t>(round + 1); }));
        EXPECT_EQ(answers.back() & 0xFFFFFFFFu, 0u);
        EXPECT_TRUE(deviceErrors.empty());
        EXPECT_NE(canvas->ShowMainProcessors(), main);
    }
    QObject::disconnect(c);
}

} // namespace
