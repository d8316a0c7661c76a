// The plan pane and the plan editor under Xvfb, in the wall-view test host:
// the tree on its dark ground with two groups, manual and automatic plans
// and one bound to Shift + F3; the editor of an automatic plan with four
// operation rows and two further run times. The PNGs are kept in
// build/artifacts/plan_polling/ and checked by regions: the tree's ground
// and pictures, the grid's header and rows, the time list's rows.
#include "StoreAgentDouble.h"
#include "UiTestSupport.h"
#include "WallViewTestHost.h"

#include "common/PlanPlugin.h"
#include "editor/PlanPropertyDlg.h"
#include "pane/PlanDlg.h"
#include "pane/PlanHotKeyOptManager.h"
#include "run/ExecuteLogDlg.h"
#include "run/ExecutePlanDlg.h"

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_SoftwareUI/PropertyGridEx.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIEdit.h>
#include <QCL_SoftwareUI/SUIInputs.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <future>

namespace plan_shots {

using namespace planplugin;

// The limit of 10000 is shared by the waits in these tests. The result tells whether the condition
// came true in time, so callers wrap it in ASSERT_TRUE where later lines use what was waited for.
bool SpinUntil(const std::function<bool()> &done) { return uitest::SpinUntil(done, 10000); }

// Leaves schedule, list and sequence at their defaults; a caller that needs run times or steps
// fills them in on the returned object.
std::shared_ptr<PLAN_RESOURCE> Plan(const std::wstring &id, const std::wstring &name, bool manual)
{
    auto p = std::make_shared<PLAN_RESOURCE>();
    p->oid = id;
    p->type = RT_PLAN;
    p->name = name;
    p->manual = manual;
    return p;
}

// The area is in the image's own coordinates and is clamped to the image, since QImage::pixel must
// not be asked for a point outside it. An area wholly outside the shot gives 0, which fails the
// greater-than checks.
int CountPixels(const QImage &shot, const QRect &area, const std::function<bool(QRgb)> &match)
{
    int n = 0;
    for (int y = std::max(area.top(), 0); y < std::min(area.bottom(), shot.height()); ++y)
        for (int x = std::max(area.left(), 0); x < std::min(area.right(), shot.width()); ++x)
            n += match(shot.pixel(x, y)) ? 1 : 0;
    return n;
}

// Each test gets a newly started helper and its own store doubles, so a change one test makes to
// the records does not reach the next. The steps name their targets by id, so the ids here must
// agree with the mode and wall records.
class PlanScreenshot : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::App();
        SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
        SetSkinFolderForTest(PLEXA_RUNTIME_DIR L"/skin/");
        InitTVKExplorerHelper();
        plans = new store_double::TableAgent(RT_PLAN);
        auto automatic = Plan(L"RT_PLAN.4", L"Weekend", false);
        // The first run time stands in schedule and the further ones in list. The editor's time
        // list is expected to show the two entries of list, not three.
        automatic->schedule = L"2026-12-19 23:00:00";
        automatic->list = {L"2026-12-20 23:00:00", L"2026-12-21 23:00:00"};
        // Four steps, hence four rows in the editor. The ids RT_MODE.m and RT_WALL.w must match
        // the records registered below.
        automatic->sequence = {{4, 0, L"RT_MODE.m", L""}, {3, 5000, L"", L""}, {1, 0, L"RT_WALL.w", L""},
                               {5, 0, L"RT_WALL.w", L"1-Cinema"}};
        // The key is the id of the parent: the root holds two groups and one plan, and the other
        // plans sit one level down. This makes the pane load and expand groups before it can show
        // them all.
        plans->byGroup[L"RT_PLAN.ROOT.ID"] = {std::make_shared<TVK_RESOURCE>(L"RT_GROUP.a", RT_GROUP, L"Daytime", 0u),
                                              std::make_shared<TVK_RESOURCE>(L"RT_GROUP.b", RT_GROUP, L"Night shift", 0u),
                                              Plan(L"RT_PLAN.1", L"Morning", true)};
        plans->byGroup[L"RT_GROUP.a"] = {Plan(L"RT_PLAN.2", L"Night", true), Plan(L"RT_PLAN.3", L"Noon", false)};
        plans->byGroup[L"RT_GROUP.b"] = {automatic};
        auto *modes = new store_double::TableAgent(RT_MODE);
        auto mode = std::make_shared<MODE_RESOURCE>();
        mode->oid = L"RT_MODE.m";
        mode->type = RT_MODE;
        mode->name = L"Cinema layout";
        mode->wallid = L"RT_WALL.w";
        modes->records = {mode};
        auto *walls = new store_double::TableAgent(RT_WALL);
        auto wall = std::make_shared<WALL_RESOURCE>();
        wall->oid = L"RT_WALL.w";
        wall->type = RT_WALL;
        wall->name = L"Demo wall";
        walls->records = {wall};
        auto *users = new store_double::TableAgent(RT_USER);
        for (auto *a : {plans, modes, walls, users})
            RegisterLocalResourceAgent(a);
    }
    // GoogleTest runs this even when an ASSERT has left the test body early, so each SetUp is
    // paired with a shutdown of the helper.
    void TearDown() override { UninitTVKExplorerHelper(); }
    store_double::TableAgent *plans = nullptr;
};

TEST_F(PlanScreenshot, ThePaneWithGroupsManualAndAutomaticPlansAndABoundPlan)
{
    // text2 ties the key to the plan by id and text1 is the wording shown behind the plan's name:
    // "Night" with "Shift + F3" becomes "Night(Shift + F3)" in the tree.
    HOTKEY_DATA key;
    key.key = 114;
    key.text1 = L"Shift + F3";
    key.text2 = L"RT_PLAN.2";
    key.text3 = L"Night";
    CPlanHotKeyOptManager::Instance().LiveSet().keys = {key};
    WallViewTestHost host;
    host.resize(700, 460);
    auto *pane = new CPlanDlg();
    auto *dock = new QDockWidget(QStringLiteral("Plan"), &host);
    dock->setWidget(pane);
    host.addDockWidget(Qt::LeftDockWidgetArea, dock);
    dock->setMinimumWidth(260);
    host.show();
    CPlanTreeCtrl *tree = pane->Tree();
    // The two plans lie in different groups, so finding both means that the children of both
    // groups have arrived. The next wait uses the group's item without a null check and relies on
    // this.
    ASSERT_TRUE(SpinUntil([&] { return tree->FindItemByResource(L"RT_PLAN.4") && tree->FindItemByResource(L"RT_PLAN.2"); }));
    ASSERT_TRUE(SpinUntil([&] { return tree->FindItemByResource(L"RT_GROUP.b")->isExpanded(); }));
    // A fixed selection gives the picture one known selected row, whatever the pane selected while
    // loading.
    tree->ClearSelection();
    tree->SelectItemsEx(tree->FindItemByResource(L"RT_PLAN.1"), true);
    QCoreApplication::processEvents();
    EXPECT_EQ(tree->FindItemByResource(L"RT_PLAN.2")->text(0).toStdWString(), L"Night(Shift + F3)");

    const QImage shot = host.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // QImage::save does not create folders. Each test makes the folder itself so that it can run
    // alone; an existing folder is no error.
    std::filesystem::create_directories(PLEXA_ARTIFACT_DIR);
    ASSERT_TRUE(shot.save(QString::fromUtf8(PLEXA_ARTIFACT_DIR "/plan_pane.png")));
    // Item rectangles are relative to the tree's viewport, while the shot covers the whole host.
    // This offset turns the one into the other.
    const QPoint origin = tree->viewport()->mapTo(&host, QPoint(0, 0));
    const QRect area(origin, tree->viewport()->size());
    // A share of the area rather than a fixed count, so the check follows the pane's size: a
    // viewport of 240 by 300 has 72000 pixels and needs more than 24000 dark ones.
    EXPECT_GT(CountPixels(shot, area, [](QRgb c) { return uitest::Near(c, qRgb(52, 52, 52), 4); }),
              area.width() * area.height() / 3)
        << "the dark ground";
    EXPECT_GT(CountPixels(shot, area, [](QRgb c) { return qRed(c) > 235 && qGreen(c) > 235 && qBlue(c) > 235; }), 50)
        << "white text";
    // A picture before each plan: green for the automatic clock, blue lines for a manual page.
    for (const auto &[id, colour] : {std::pair<const wchar_t *, QRgb>{L"RT_PLAN.3", qRgb(68, 170, 80)},
                                     std::pair<const wchar_t *, QRgb>{L"RT_PLAN.1", qRgb(45, 111, 179)},
                                     std::pair<const wchar_t *, QRgb>{L"RT_GROUP.a", qRgb(222, 170, 60)}}) {
        const QRect r = tree->visualItemRect(tree->FindItemByResource(id)).translated(origin);
        // Looks only at the first 30 pixels of the row, where the picture stands. The colour is
        // captured by an initialiser because C++17 does not let a lambda capture a structured
        // binding directly.
        EXPECT_GT(CountPixels(shot, QRect(r.left(), r.top(), 30, r.height()),
                              [colour = colour](QRgb c) { return uitest::Near(c, colour, 30); }),
                  4)
            << QString::fromWCharArray(id).toStdString();
    }
    // The manager is a single shared instance that outlives the test, so the binding must be
    // removed or later tests would see it.
    CPlanHotKeyOptManager::Instance().LiveSet().keys.clear();
    // The dock owns the pane, so both go here. Qt also takes the dock out of the host's children,
    // so the host does not delete it a second time.
    delete dock;
}

TEST_F(PlanScreenshot, TheEditorOfAnAutomaticPlanWithFourRowsAndTwoRunTimes)
{
    CPlanPropertyDlg d(2, L"RT_GROUP.b", L"RT_PLAN.4");
    d.show();
    ASSERT_TRUE(SpinUntil([&] { return d.isVisible(); }));
    QCoreApplication::processEvents();
    // These are assertions because the code below takes the first row with front(), which is not
    // allowed on an empty container.
    ASSERT_EQ(d.Rows().size(), 4u);
    ASSERT_EQ(d.TimeList()->GetItemCount(), 2);
    const QImage shot = d.grab().toImage().convertToFormat(QImage::Format_RGB32);
    std::filesystem::create_directories(PLEXA_ARTIFACT_DIR);
    ASSERT_TRUE(shot.save(QString::fromUtf8(PLEXA_ARTIFACT_DIR "/plan_editor.png")));
    // The grid's header and its four rows, the time list's two rows: text on their grounds.
    const QRect grid(d.Grid()->mapTo(&d, QPoint(0, 0)), d.Grid()->size());
    // The viewport is used here so that the rectangle starts at the rows; the grid above is
    // measured as a whole widget because its header is checked too.
    const QRect list(d.TimeList()->viewport()->mapTo(&d, QPoint(0, 0)), d.TimeList()->viewport()->size());
    // Counts what differs from the background. The background is read from the rectangle's own
    // lower right corner, so no colour is fixed here, but that corner must be free of text.
    auto inked = [&](const QRect &r) {
        const QRgb ground = shot.pixel(r.right() - 2, r.bottom() - 2);
        return CountPixels(shot, r, [ground](QRgb c) { return !uitest::Near(c, ground, 40); });
    };
    // An estimate from the grid's height, never below 16: a height of 350 gives 25, so the header
    // is looked for in 0 to 25 and the four rows in the 100 pixels below; a height of 200 would
    // give 14 and is raised to 16.
    const int rowHeight = std::max(grid.height() / 14, 16);
    EXPECT_GT(inked(QRect(grid.left(), grid.top(), grid.width(), rowHeight)), 40) << "the header";
    EXPECT_GT(inked(QRect(grid.left(), grid.top() + rowHeight, grid.width(), rowHeight * 4)), 150) << "four rows";
    EXPECT_GT(inked(QRect(list.left(), list.top(), list.width(), 44)), 60) << "the time list's rows";

    // A step cell clicked once: it is edited and its list opens at once,
    // its list box standing over the whole cell (one arrow).
    CMFCPropertyGridProperty *step = d.Rows().front();
    const QRect cell = step->GetRect();
    // The column width plus 40 puts the click inside the value column, and the cell's centre gives
    // the row.
    QTest::mouseClick(d.Grid()->viewport(), Qt::LeftButton, {},
                      QPoint(d.Grid()->GetLeftColumnWidth() + 40, cell.center().y()));
    QCoreApplication::processEvents();
    ASSERT_TRUE(step->IsInPlaceEditing());
    QComboBox *dropList = step->GetComboWnd();
    ASSERT_NE(dropList, nullptr);
    // Both are checked, since a combo box can be visible while its list is closed.
    ASSERT_TRUE(SpinUntil([&] { return dropList->isVisible() && dropList->view()->isVisible(); }));
    {
        // The open list over the dialog, as the screen shows them.
        const QRect area = d.frameGeometry().united(dropList->view()->window()->frameGeometry());
        // The open list is a window of its own, so d.grab() would leave it out. The screen is
        // grabbed instead, over the smallest rectangle that holds both windows.
        const QImage open = QGuiApplication::primaryScreen()
                                ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                                .toImage();
        ASSERT_TRUE(open.save(QString::fromUtf8(PLEXA_ARTIFACT_DIR "/plan_editor_step_list_open.png")));
    }
    dropList->hidePopup();
    QCoreApplication::processEvents();
    const QImage edited = d.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_TRUE(edited.save(QString::fromUtf8(PLEXA_ARTIFACT_DIR "/plan_editor_step_cell.png")));
    QCoreApplication::processEvents();
    const QImage dropped = d.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_TRUE(dropped.save(QString::fromUtf8(PLEXA_ARTIFACT_DIR "/plan_editor_step_list.png")));
}

TEST_F(PlanScreenshot, TheRunDialogInTheMiddleOfARunAndTheLogOfThreeRows)
{
    // This plan is handed straight to the dialog and is not put in the plan store. The delay of
    // 5000 as second step gives the run a place to rest while the picture is taken.
    auto plan = Plan(L"RT_PLAN.r", L"Evening", true);
    plan->sequence = {{4, 0, L"RT_MODE.m", L""}, {3, 5000, L"", L""}, {1, 0, L"RT_WALL.w", L""}};
    CDlgExecutePlan d(plan, -1);
    d.show();
    d.CountEdit()->setText(QStringLiteral("2"));
    d.OnExecute(); // the mode step fails at once (no master) and the run waits on the delay
    ASSERT_TRUE(SpinUntil([&] { return d.Lines()->currentRow() == 1; }));
    QCoreApplication::processEvents();
    const QImage shot = d.grab().toImage().convertToFormat(QImage::Format_RGB32);
    std::filesystem::create_directories(PLEXA_ARTIFACT_DIR);
    ASSERT_TRUE(shot.save(QString::fromUtf8(PLEXA_ARTIFACT_DIR "/plan_run.png")));
    // The entered count must still stand in the box while the first of the two runs is under way.
    EXPECT_EQ(d.CountEdit()->text(), QStringLiteral("2"));
    EXPECT_TRUE(d.Button(CDlgExecutePlan::kPause)->isEnabled());
    EXPECT_TRUE(d.Button(CDlgExecutePlan::kStop)->isEnabled());
    EXPECT_FALSE(d.Button(CDlgExecutePlan::kExecute)->isEnabled());
    // The selected line's highlight differs from the line above it.
    const QRect second = d.Lines()->visualItemRect(d.Lines()->item(1)).translated(d.Lines()->viewport()->mapTo(&d, QPoint(0, 0)));
    const QRect first = d.Lines()->visualItemRect(d.Lines()->item(0)).translated(d.Lines()->viewport()->mapTo(&d, QPoint(0, 0)));
    // Both points lie at the same place within their rows, near the right end and away from the
    // text, so a difference comes from the background.
    EXPECT_NE(shot.pixel(second.right() - 4, second.center().y()), shot.pixel(first.right() - 4, first.center().y()))
        << "the selected line is highlighted";
    // The selection is the skin's blue, a normal line the list's dark grey.
    const QRgb selected = shot.pixel(second.center().x() - 60, second.center().y() + 8);
    const QRgb normal = shot.pixel(first.center().x() - 60, first.center().y() + 8);
    // For example, (45, 111, 179) passes because 179 is above 45 + 60, while any pure grey fails.
    EXPECT_GT(qBlue(selected), qRed(selected) + 60) << "blue selection";
    EXPECT_LT(qGray(normal), 70) << "dark normal line";
    EXPECT_LT(std::abs(qBlue(normal) - qRed(normal)), 20) << "grey, not blue";
    // An enabled and a disabled button look different.
    auto face = [&](CSUIButton *b) {
        const QRect r(b->mapTo(&d, QPoint(0, 0)), b->size());
        return CountPixels(shot, r, [](QRgb c) { return qGray(c) > 200; });
    };
    EXPECT_NE(face(d.Button(CDlgExecutePlan::kPause)), face(d.Button(CDlgExecutePlan::kExecute)));
    // Ends the run during its delay, before the dialog goes out of scope.
    d.OnStop();

    // The log's rows are made by hand and do not come from the run above, so their number and text
    // are fixed.
    std::vector<PLAN_STEP_ERROR> errors(3);
    const wchar_t *ops[] = {L"ApplyMode", L"PowerOn", L"PowerOff"};
    for (int i = 0; i < 3; ++i) {
        errors[static_cast<std::size_t>(i)].operation = ops[i];
        errors[static_cast<std::size_t>(i)].targetName = L"Demo wall";
        // Two 32-bit halves in one 64-bit value, here 0x0001000100001012. The ull suffix is
        // needed, as shifting a 32-bit value by 32 is undefined.
        errors[static_cast<std::size_t>(i)].result = (0x10001ull << 32) | 0x1012u;
    }
    CExecuteLogDlg log(errors);
    log.show();
    QCoreApplication::processEvents();
    const QImage logShot = log.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_TRUE(logShot.save(QString::fromUtf8(PLEXA_ARTIFACT_DIR "/plan_run_log.png")));
    const QRect rows(log.List()->viewport()->mapTo(&log, QPoint(0, 0)), log.List()->viewport()->size());
    // Three rows leave the lower right corner of the list empty, so it gives the background for
    // the count.
    const QRgb ground = logShot.pixel(rows.right() - 2, rows.bottom() - 2);
    EXPECT_GT(CountPixels(logShot, QRect(rows.left(), rows.top(), rows.width(), 80),
                          [ground](QRgb c) { return !uitest::Near(c, ground, 40); }),
              100)
        << "three rows of text";
}

TEST_F(PlanScreenshot, TheBusyBoxOfAStepRunByHand)
{
    // The gate keeps the step's request unfinished until the test opens it, so the box can be
    // looked at while busy. A shared_future can be copied, and so can the lambda that holds it.
    auto gate = std::make_shared<std::promise<void>>();
    std::shared_future<void> open = gate->get_future().share();
    ReplacePlanStepRequests([open](const PLAN_EVENT &, std::wstring &) -> std::uint64_t {
        // The limit lets the request return by itself should the gate stay closed.
        open.wait_for(std::chrono::seconds(20));
        return 0;
    });
    {
        CDlgModeExecute box({4, 0, L"RT_MODE.m", L""}, L"");
        box.show();
        // Ticks are called by hand in place of waiting: with 300 of them making up the 30 s, the
        // 301st goes past the limit while hardly any real time passes.
        for (int i = 0; i < 301; ++i)
            box.Tick(); // past 30 s: Cancel shows
        QCoreApplication::processEvents();
        const QImage shot = box.grab().toImage().convertToFormat(QImage::Format_RGB32);
        std::filesystem::create_directories(PLEXA_ARTIFACT_DIR);
        ASSERT_TRUE(shot.save(QString::fromUtf8(PLEXA_ARTIFACT_DIR "/plan_step_box.png")));
        EXPECT_TRUE(box.CancelButton()->isVisible());
        // Opened only after the shot and the Cancel check, because the box closes by itself once
        // the request returns.
        gate->set_value();
        ASSERT_TRUE(SpinUntil([&] { return !box.isVisible(); }));
    }
    // The replacement is set outside the fixture, so it is taken back here, after the box has gone
    // out of scope.
    ReplacePlanStepRequests({});
}

} // namespace plan_shots
