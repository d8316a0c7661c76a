// The plan editor against the real master with the demo configuration: a
// mode "M" on "Demo wall" and a group "PG" of plans added through the
// master, the wall view's current wall answered by a stand-in of the wall
// view. Add plan on "PG" builds "P1" (apply "M", 5 secs, power on "Demo
// wall") by hand; an automatic plan saved 3 seconds ahead in a zone eight
// hours ahead of UTC runs on the master; a weekly plan ticked for today's
// local weekday runs on the master today; Modify keeps a row whose mode was
// renamed meanwhile; the master stopped during OK leaves the editor open.
#include "CoreWallFixture.h"
#include "RoadFailures.h"
#include "SecondClient.h"
#include "master_client.h"

#include "DemoDevices.h"
#include "UiTestSupport.h"

#include "common/PlanFunctions.h"
#include "common/PlanPlugin.h"
#include "editor/PlanPropertyDlg.h"
#include "editor/PlanSchedule.h"
#include "run/ExecuteLogDlg.h"
#include "run/ExecutePlanDlg.h"
#include "run/ModeExecuteDlg.h"

#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/KeyState.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PlexaProtocolHelper/WindowApi.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/Format.h>
#include <QCL_SoftwareUI/PropertyGridEx.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIDateTimeCtrl.h>
#include <QCL_SoftwareUI/SUIEdit.h>
#include <QCL_SoftwareUI/SUIInputs.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>

namespace plan_editor_e2e {

using namespace planplugin;

bool Spin(const std::function<bool()> &done, int timeoutMs = 15000) { return uitest::SpinUntil(done, timeoutMs); }

const wchar_t *kGroup = L"RT_GROUP.e2e-pg";
const wchar_t *kMode = L"RT_MODE.e2e-m";

int Count(const std::vector<std::string> &commands, std::size_t from, const std::string &prefix)
{
    int n = 0;
    for (std::size_t i = from; i < commands.size(); ++i)
        n += commands[i].rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

// The wall view's answer to "which wall is current".
void OnCurrentWall(MONITOR_EVENT *e, void *)
{
    if (e && e->out)
        *static_cast<std::wstring *>(e->out) = e2e::kE2eWall;
}

std::atomic<int> g_autoRuns{0};
void OnAutoPlan(MONITOR_EVENT *, void *) { ++g_autoRuns; }

// The zone of the client process (and of the master started after it).
void SetZone(const char *zone)
{
    setenv("TZ", zone, 1);
    tzset();
}

class PlanEditorE2E : public e2e::CoreWallE2E {
protected:
    // The zone both processes run in; set before the master starts.
    virtual const char *Zone() const { return "UTC-8"; }
    void SetUp() override
    {
        if (const char *old = std::getenv("TZ"))
            oldZone = old;
        SetZone(Zone());
        uitest::App();
        InitTVKExplorerHelper();
        SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
        ASSERT_NO_FATAL_FAILURE(CoreWallE2E::SetUp());
        ASSERT_NO_FATAL_FAILURE(ProbeUntilPushesArrive(probes, [](const std::function<bool()> &done, int ms) { Spin(done, ms); }));
        RegisterMonitorEvent(&EVENT_GET_CURRENT_WALL, nullptr, &OnCurrentWall, nullptr);
        RegisterMonitorEvent(&EVENT_AUTOPLAN_EXECUTED, nullptr, &OnAutoPlan, nullptr);
        g_autoRuns = 0;
        const TVK_RES_TYPE plan = RT_PLAN, mode = RT_MODE;
        std::wstring end;
        auto group = std::make_shared<TVK_RESOURCE>(kGroup, RT_GROUP, L"PG", 0u);
        ASSERT_EQ(AddResourceSTL_s(&plan, L"", {group}, end, e2e::kE2eWaitMs), e2e::Master(0));
        ASSERT_EQ(AddResourceSTL_s(&mode, L"", {demo::ModeRecord(kMode, e2e::kE2eWall, e2e::kE2eSignal, L"M")}, end,
                                   e2e::kE2eWaitMs),
                  e2e::Master(0));
        ASSERT_TRUE(Spin([] {
            std::shared_ptr<TVK_RESOURCE> m;
            return FindLocalResourceByID(RT_MODE, kMode, m) && m;
        }));
    }
    void TearDown() override
    {
        RemoveMonitorEvent(&EVENT_GET_CURRENT_WALL, &OnCurrentWall);
        RemoveMonitorEvent(&EVENT_AUTOPLAN_EXECUTED, &OnAutoPlan);
        CoreWallE2E::TearDown();
        UninitTVKExplorerHelper();
        if (oldZone.empty())
            unsetenv("TZ");
        else
            setenv("TZ", oldZone.c_str(), 1);
        tzset();
    }
    static void Choose(CMFCPropertyGridProperty *row, const QString &value) { row->SetValue(value); }
    static int WallIndex(CPlanPropertyDlg &d) { return d.WallFilter()->findText(QStringLiteral("Demo wall")); }
    // Saves and waits for the master's answer.
    bool Save(CPlanPropertyDlg &d)
    {
        bool done = false, ok = false;
        QObject::connect(&d, &CPlanPropertyDlg::SaveDone, [&](bool r) { done = true, ok = r; });
        d.OnOK();
        return Spin([&] { return done; }) && ok;
    }
    std::shared_ptr<PLAN_RESOURCE> Stored(const std::wstring &id)
    {
        std::shared_ptr<TVK_RESOURCE> r;
        Spin([&] { return FindLocalResourceDetailByID(RT_PLAN, id, r) && r; });
        return std::dynamic_pointer_cast<PLAN_RESOURCE>(r);
    }
    // "P1" of the demo wall, stored on the master under the group: apply
    // the mode, wait a second, power the wall on. Null when not stored.
    std::shared_ptr<PLAN_RESOURCE> StoreManualPlan(const std::wstring &id, const std::wstring &modeId)
    {
        auto plan = std::make_shared<PLAN_RESOURCE>();
        plan->oid = id;
        plan->type = RT_PLAN;
        plan->name = L"P1";
        plan->manual = true;
        plan->wallid = e2e::kE2eWall;
        plan->sequence = {{kStepApplyMode, 0, modeId, L""}, {kStepDelay, 1000, L"", L""},
                          {kStepPowerOn, 0, e2e::kE2eWall, L""}};
        const TVK_RES_TYPE type = RT_PLAN;
        std::wstring end;
        if (AddResourceSTL_s(&type, kGroup, {plan}, end, e2e::kE2eWaitMs) != e2e::Master(0))
            return nullptr;
        return Stored(plan->oid);
    }
    void SetPickers(CPlanPropertyDlg &d, const QDateTime &local)
    {
        d.DatePicker()->setDateTime(local);
        d.TimePicker()->setDateTime(local);
    }
    std::vector<std::unique_ptr<qsvtest::MasterClient>> probes;
    std::string oldZone;
};

TEST_F(PlanEditorE2E, AddPlanOnTheGroupStoresAManualPlanOfThreeSteps)
{
    CPlanPropertyDlg d(1, kGroup, L"");
    ASSERT_EQ(d.WallFilter()->itemText(0), QStringLiteral("Any wall"));
    EXPECT_EQ(d.WallFilter()->currentIndex(), 0);
    ASSERT_GE(WallIndex(d), 1) << "the filter holds Demo wall";
    d.SelectWall(WallIndex(d));
    ASSERT_TRUE(d.AddOperation(kStepApplyMode));
    const auto row = d.Rows().back();
    ASSERT_EQ(row->GetOptionCount(), 1);
    EXPECT_EQ(row->GetOption(0), L"M");
    Choose(row, QStringLiteral("M"));
    ASSERT_TRUE(d.AddOperation(kStepDelay));
    Choose(d.Rows().back(), QStringLiteral("5 secs"));
    ASSERT_TRUE(d.AddOperation(kStepPowerOn));
    Choose(d.Rows().back(), QStringLiteral("Demo wall"));
    d.NameEdit()->setText(QStringLiteral("P1"));
    const std::wstring id = d.Plan().oid;
    ASSERT_TRUE(Save(d));
    const auto plan = Stored(id);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->name, L"P1");
    EXPECT_TRUE(plan->manual);
    EXPECT_EQ(plan->user, L"RT_USER.admin");
    EXPECT_EQ(plan->wallid, e2e::kE2eWall) << "the wall view's current wall";
    ASSERT_EQ(plan->sequence.size(), 3u);
    auto it = plan->sequence.begin();
    EXPECT_EQ(it->action, kStepApplyMode);
    EXPECT_EQ(it++->targetId, kMode);
    EXPECT_EQ(it->action, kStepDelay);
    EXPECT_EQ(it++->milliseconds, 5000u);
    EXPECT_EQ(it->action, kStepPowerOn);
    EXPECT_EQ(it->targetId, e2e::kE2eWall);

    // Modify: a row moved down and one removed; renaming "M" meanwhile keeps its row.
    CPlanPropertyDlg m(2, kGroup, id);
    ASSERT_EQ(m.Rows().size(), 3u);
    auto renamed = demo::ModeRecord(kMode, e2e::kE2eWall, e2e::kE2eSignal, L"M renamed");
    ASSERT_TRUE(e2e::SendResourceFromSecond(*probes.back(), 0x2007, RT_MODE, renamed));
    m.Grid()->SetCurSel(m.Rows()[0]);
    m.MoveDown();
    m.Grid()->SetCurSel(m.Rows()[2]);
    m.RemoveOperation();
    ASSERT_TRUE(Save(m));
    ASSERT_TRUE(Spin([&] {
        const auto p = Stored(id);
        return p && p->sequence.size() == 2;
    }));
    const auto after = Stored(id);
    EXPECT_EQ(after->sequence.front().action, kStepDelay);
    EXPECT_EQ(after->sequence.back().targetId, kMode) << "the renamed mode's row is saved by its id";
}

TEST_F(PlanEditorE2E, AnAutomaticPlanThreeSecondsAheadRunsOnTheMaster)
{
    CPlanPropertyDlg d(1, kGroup, L"");
    d.NameEdit()->setText(QStringLiteral("Soon"));
    d.SelectWall(WallIndex(d));
    ASSERT_TRUE(d.AddOperation(kStepApplyMode));
    Choose(d.Rows().back(), QStringLiteral("M"));
    d.ApplyExecuteType(kExecuteAutomatic);
    // A further run time added and deleted again, and one kept.
    SetPickers(d, QDateTime::currentDateTime().addDays(2));
    d.AddTime();
    SetPickers(d, QDateTime::currentDateTime().addDays(1));
    d.AddTime();
    d.TimeList()->setCurrentIndex(d.TimeList()->model()->index(0, 0));
    d.DeleteTime();
    const QDateTime runAt = QDateTime::currentDateTime().addSecs(3);
    SetPickers(d, runAt);
    const QDateTime utc = runAt.toUTC();
    const std::wstring expected = utc.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdWString();
    const std::size_t before = sim.Commands().size();
    const std::wstring id = d.Plan().oid;
    ASSERT_TRUE(Save(d));
    const auto plan = Stored(id);
    ASSERT_TRUE(plan);
    EXPECT_FALSE(plan->manual);
    EXPECT_FALSE(plan->repeat);
    EXPECT_EQ(plan->schedule, expected) << "the local instant stored as UTC";
    ASSERT_EQ(plan->list.size(), 1u);
    EXPECT_EQ(plan->list.front(),
              QDateTime::currentDateTime().addDays(2).toUTC().toString(QStringLiteral("yyyy-MM-dd")).toStdWString() +
                  plan->list.front().substr(10));
    ASSERT_TRUE(Spin([&] { return Count(sim.Commands(), before, "<open,") >= 1; }, 8000))
        << "the master ran it: the simulator opened the mode's window";
    EXPECT_TRUE(Spin([] { return g_autoRuns.load() > 0; }, 5000)) << "EVENT_AUTOPLAN_EXECUTED reached the client";
}

TEST_F(PlanEditorE2E, ARunAppliesTheModeWaitsAndListsTheRefusedPowerStep)
{
    const auto stored = StoreManualPlan(L"RT_PLAN.e2e-run", kMode);
    ASSERT_TRUE(stored);
    CDlgExecutePlan d(stored, -1);
    ASSERT_EQ(d.Lines()->count(), 3);
    const std::size_t before = sim.Commands().size();
    QElapsedTimer clock;
    clock.start();
    d.OnExecute();
    ASSERT_TRUE(Spin([&] { return d.Stopped(); }, 20000));
    EXPECT_GE(clock.elapsed(), 900) << "the power step about a second after the mode";
    EXPECT_EQ(Count(sim.Commands(), before, "<open,"), 2) << "the mode's two windows";
    ASSERT_EQ(d.Errors().size(), 1u) << "the demo wall has no display unit: the master refuses the power step";
    EXPECT_EQ(d.Errors()[0].operation, L"PowerOn");
    EXPECT_EQ(d.Errors()[0].targetId, e2e::kE2eWall);
    EXPECT_EQ(d.Lines()->currentRow(), 0);
    EXPECT_EQ(d.RunCount(), 0u);
}

// The processor failing the plan's mode step. Gone: the run lists the
// step, and the run's failures (Ctrl held with Stop) name it with the
// processor's reason in the language chosen, not only the master's "the
// lines below say why"; the user log keeps the failed apply; no window is
// on the wall or the processor. Answering an error, or taking the commands
// and answering nothing, is not seen: the demo processor's window commands
// have no answer (its protocol acknowledges none), so the step succeeds.
struct PlanDeviceFault {
    const char *name;
    // The fault; none: the simulator stopped, once the driver has seen its
    // link go (StopProcessorAndWaitForTheDrop).
    void (*make)(orvsim::Simulator &);
    bool reported;
    const wchar_t *language; // of the code texts the client shows
    const wchar_t *status;   // the failure's status column
};

const PlanDeviceFault kPlanDeviceFaults[] = {
    {"Gone", nullptr, true, L"en",
     L"Processor driver(0x2000100001005)-->The processor is not connected"},
    {"GoneInChinese", nullptr, true, L"chs", L"处理器驱动(0x2000100001005)-->处理器未连接"},
    {"AnsweringErrors", [](orvsim::Simulator &s) { s.SetErrorReplies(true); }, false, L"en", L""},
    {"Silent", [](orvsim::Simulator &s) { s.SetSilent(true); }, false, L"en", L""},
};

class PlanDeviceFaultE2E : public PlanEditorE2E, public ::testing::WithParamInterface<PlanDeviceFault> {};

TEST_P(PlanDeviceFaultE2E, TheRunsFailuresSayWhyTheLogKeepsItAndNoWindowIsOpened)
{
    const PlanDeviceFault &c = GetParam();
    auto plan = std::make_shared<PLAN_RESOURCE>();
    plan->oid = L"RT_PLAN.e2e-fault";
    plan->type = RT_PLAN;
    plan->name = L"PF";
    plan->manual = true;
    plan->wallid = e2e::kE2eWall;
    plan->sequence = {{kStepApplyMode, 0, kMode, L""}};
    const TVK_RES_TYPE type = RT_PLAN;
    std::wstring end;
    ASSERT_EQ(AddResourceSTL_s(&type, kGroup, {plan}, end, e2e::kE2eWaitMs), e2e::Master(0));
    const auto stored = Stored(plan->oid);
    ASSERT_TRUE(stored);
    LoadCodeTexts(PLEXA_RUNTIME_DIR L"/errorcode", PLEXA_RUNTIME_DIR L"/warncode", c.language);
    struct Reset {
        ~Reset()
        {
            LoadCodeTextsForUILanguage(); // as the other tests find them
            SetKeyStateProvider({});
        }
    } reset;
    const std::size_t failedBefore = FailedLogRows().size();
    const std::size_t commandsBefore = sim.Commands().size();
    if (c.make)
        c.make(sim);
    else
        ASSERT_TRUE(StopProcessorAndWaitForTheDrop()) << "the driver never saw the simulator go";
    CDlgExecutePlan d(stored, -1);
    ASSERT_EQ(d.Lines()->count(), 1);
    d.OnExecute();
    ASSERT_TRUE(Spin([&] { return d.Stopped() && d.Idle(); }, 40000));
    std::list<TVK_WINDOW> listed;
    ASSERT_EQ(static_cast<std::uint32_t>(QuickEnumWallWndSTL(e2e::kE2eWall, listed, 0, e2e::kE2eWaitMs)), 0u);
    if (!c.reported) {
        EXPECT_TRUE(d.Errors().empty());
        EXPECT_EQ(FailedLogRows().size(), failedBefore);
        EXPECT_EQ(listed.size(), 2u);
        EXPECT_EQ(Count(sim.Commands(), commandsBefore, "<open,"), 2) << "the opens reached the processor";
        return;
    }
    ASSERT_EQ(d.Errors().size(), 1u) << "the mode step is listed";
    EXPECT_EQ(d.Errors()[0].operation, L"ApplyMode");
    EXPECT_EQ(d.Errors()[0].targetId, kMode);

    // Stop with Ctrl held shows the run's failures in their window.
    std::vector<std::vector<std::wstring>> rows;
    d.showLog = [&](const std::vector<PLAN_STEP_ERROR> &errors) {
        CExecuteLogDlg log(errors, &d);
        log.show();
        for (int r = 0; r < log.List()->GetItemCount(); ++r) {
            std::vector<std::wstring> row;
            for (int col = 0; col < 4; ++col)
                row.push_back(log.List()->GetItemText(r, col));
            rows.push_back(row);
        }
    };
    SetKeyStateProvider([](int key) -> short { return key == VK_CONTROL ? -128 : 0; });
    d.OnStop();
    EXPECT_EQ(rows, (std::vector<std::vector<std::wstring>>{{L"1", L"ApplyMode", L"M", c.status}}));

    const std::vector<std::string> failed = FailedLogRows();
    ASSERT_EQ(failed.size(), failedBefore + 1);
    EXPECT_EQ(failed.back().rfind("COMMAND_APPLY_MODE ", 0), 0u) << failed.back();
    EXPECT_TRUE(listed.empty()) << "no window on the wall";
    EXPECT_TRUE(sim.Windows().empty()) << "nor on the processor";
}

INSTANTIATE_TEST_SUITE_P(Processor, PlanDeviceFaultE2E, ::testing::ValuesIn(kPlanDeviceFaults),
                         [](const ::testing::TestParamInfo<PlanDeviceFault> &i) { return std::string(i.param.name); });

// The store refusing the wall's window list the master writes after the
// plan's mode step (what a restart reopens): the step is done on the wall
// and not listed as failed, nothing fails in the user log; the master's log
// says the wall's windows were not saved, and the next request stores them
// once the store takes them again.
TEST_F(PlanEditorE2E, AModeStepWhoseWindowListTheStoreRefusesIsDoneAndStoredByTheNextRequest)
{
    auto plan = std::make_shared<PLAN_RESOURCE>();
    plan->oid = L"RT_PLAN.e2e-store";
    plan->type = RT_PLAN;
    plan->name = L"PS";
    plan->manual = true;
    plan->wallid = e2e::kE2eWall;
    plan->sequence = {{kStepApplyMode, 0, kMode, L""}};
    const TVK_RES_TYPE type = RT_PLAN;
    std::wstring end;
    ASSERT_EQ(AddResourceSTL_s(&type, kGroup, {plan}, end, e2e::kE2eWaitMs), e2e::Master(0));
    const auto stored = Stored(plan->oid);
    ASSERT_TRUE(stored);
    uitest::StoreRefusal refusal(uitest::ResourceDb(master.dir.path()), "BEFORE INSERT ON RT_TEMP_WINDOWS");
    ASSERT_TRUE(refusal.Ok()) << refusal.Error();
    const std::string wall = QString::fromStdWString(e2e::kE2eWall).toStdString();
    const std::size_t failedBefore = FailedLogRows().size();
    CDlgExecutePlan d(stored, -1);
    d.OnExecute();
    ASSERT_TRUE(Spin([&] { return d.Stopped() && d.Idle(); }, 40000));
    EXPECT_TRUE(d.Errors().empty());
    EXPECT_EQ(FailedLogRows().size(), failedBefore);
    std::list<TVK_WINDOW> listed;
    ASSERT_EQ(static_cast<std::uint32_t>(QuickEnumWallWndSTL(e2e::kE2eWall, listed, 0, e2e::kE2eWaitMs)), 0u);
    EXPECT_EQ(listed.size(), 2u) << "the mode's windows are on the wall";
    EXPECT_EQ(uitest::StoredRowsWhere(master.dir.path(), "RT_TEMP_WINDOWS", "WALL_ID", e2e::kE2eWall), 0);
    EXPECT_TRUE(Spin([&] {
        return master.service->Output().find("the windows of wall " + wall + " were not saved") != std::string::npos;
    })) << master.service->Output();
    ASSERT_TRUE(refusal.Lift()) << refusal.Error();
    ASSERT_EQ(static_cast<std::uint32_t>(QuickEnumWallWndSTL(e2e::kE2eWall, listed, 0, e2e::kE2eWaitMs)), 0u);
    EXPECT_TRUE(Spin([&] { return uitest::StoredRowsWhere(master.dir.path(), "RT_TEMP_WINDOWS", "WALL_ID", e2e::kE2eWall) == 2; })) << "stored after the next request";
}

// Three passes and a run without end on the simulator: each pass opens the
// mode's two windows; the endless count rises and a stop during the delay
// sends nothing more.
TEST_F(PlanEditorE2E, ThreePassesApplyTheModeThriceAndAnEndlessRunStopsInTheDelay)
{
    const auto stored = StoreManualPlan(L"RT_PLAN.e2e-three", kMode);
    ASSERT_TRUE(stored);
    CDlgExecutePlan three(stored, -1);
    three.CountEdit()->setText(QStringLiteral("3"));
    QStringList shown;
    QObject::connect(three.CountEdit(), &QLineEdit::textChanged, [&](const QString &t) { shown << t; });
    std::size_t before = sim.Commands().size();
    three.OnExecute();
    ASSERT_TRUE(Spin([&] { return three.Stopped(); }, 40000));
    EXPECT_EQ(Count(sim.Commands(), before, "<open,"), 6) << "two windows per pass";
    EXPECT_EQ(shown, QStringList({QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("0")}));
    EXPECT_EQ(three.Errors().size(), 3u) << "the refused power step of every pass";
    EXPECT_EQ(three.Lines()->currentRow(), 0);

    CDlgExecutePlan endless(stored, -1);
    endless.SetEndless(true);
    QStringList counted;
    QObject::connect(endless.CountEdit(), &QLineEdit::textChanged, [&](const QString &t) { counted << t; });
    before = sim.Commands().size();
    endless.OnExecute();
    // The third pass's delay: the mode applied three times, the delay line armed.
    ASSERT_TRUE(Spin([&] { return endless.RunCount() == 2 && endless.Lines()->currentRow() == 1 &&
                                  endless.ArmedWaitMs() == 1000; },
                     40000));
    endless.OnStop();
    ASSERT_TRUE(Spin([&] { return endless.Idle(); }));
    const std::size_t opens = static_cast<std::size_t>(Count(sim.Commands(), before, "<open,"));
    EXPECT_EQ(opens, 6u) << "three passes began";
    EXPECT_EQ(counted.mid(0, 2), QStringList({QStringLiteral("1"), QStringLiteral("2")})) << "counted up";
    // Nothing is armed and nothing queued: a later command of the
    // simulator's can only come from another source.
    EXPECT_EQ(endless.ArmedWaitMs(), -1);
    EXPECT_EQ(endless.StepsRunByHand(), 0);
}

// Steps by hand on the real master: the busy box closes on the answer, a
// delay line does nothing, the refused power step shows the per-mode result
// window, and the mode's local application (a script of the test's folder)
// starts after an apply by hand, never after an automatic step.
TEST_F(PlanEditorE2E, StepsByHandRunBehindTheBoxAndStartTheModesLocalApplication)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string script = dir.filePath(QStringLiteral("app.sh")).toStdString();
    const std::string mark = dir.filePath(QStringLiteral("ran")).toStdString();
    {
        std::ofstream out(script);
        out << "#!/bin/sh\necho ran >> '" << mark << "'\n";
    }
    ASSERT_EQ(chmod(script.c_str(), 0755), 0);
    const wchar_t *kAppMode = L"RT_MODE.e2e-app";
    auto mode = demo::ModeRecord(kAppMode, e2e::kE2eWall, e2e::kE2eSignal, L"MA");
    mode->extra[L"Local App"] = {{L"1+" + std::filesystem::path(script).wstring(), L""}};
    const TVK_RES_TYPE modeType = RT_MODE;
    std::wstring end;
    ASSERT_EQ(AddResourceSTL_s(&modeType, L"", {mode}, end, e2e::kE2eWaitMs), e2e::Master(0));
    const auto stored = StoreManualPlan(L"RT_PLAN.e2e-hand", kAppMode);
    ASSERT_TRUE(stored);
    ASSERT_TRUE(Spin([&] {
        std::shared_ptr<TVK_RESOURCE> m;
        return FindLocalResourceByID(RT_MODE, kAppMode, m) && m;
    }));
    CDlgExecutePlan d(stored, -1);
    ASSERT_EQ(d.Lines()->count(), 3);
    std::shared_ptr<TVK_RESOURCE> wall;
    ASSERT_TRUE(FindLocalResourceByID(RT_WALL, e2e::kE2eWall, wall) && wall);
    EXPECT_EQ(d.windowTitle().toStdWString(), ui::FormatLangText(Text(L"IDS_STR_PLANEXECUTE"), {wall->name}))
        << "the caption names the plan's wall";

    // An automatic pass applies the mode and starts nothing.
    d.OnExecute();
    ASSERT_TRUE(Spin([&] { return d.Stopped(); }, 20000));
    EXPECT_FALSE(std::filesystem::exists(mark)) << "no local application after an automatic step";

    const std::size_t listed = d.Errors().size();
    int boxesSeen = 0;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (qobject_cast<CDlgModeExecute *>(QApplication::activeModalWidget()))
            ++boxesSeen;
    });
    probe.start(5);
    const std::size_t before = sim.Commands().size();
    d.Lines()->setCurrentRow(0);
    d.OnNext();
    EXPECT_EQ(Count(sim.Commands(), before, "<open,"), 2) << "the mode applied by hand";
    EXPECT_EQ(d.Lines()->currentRow(), 1) << "Next stands on the second line";
    EXPECT_EQ(d.StepsRunByHand(), 1);
    ASSERT_TRUE(Spin([&] { return std::filesystem::exists(mark); })) << "the local application started";
    d.OnNext();
    EXPECT_EQ(d.StepsRunByHand(), 1) << "a delay line by hand shows no box";
    EXPECT_EQ(d.Lines()->currentRow(), 2);
    std::vector<StepOutcome> failures;
    const auto window = d.showFailure;
    d.showFailure = [&](const StepOutcome &o) {
        failures.push_back(o);
        window(o);
    };
    d.OnNext();
    probe.stop();
    EXPECT_GE(boxesSeen, 1) << "the box showed";
    ASSERT_EQ(failures.size(), 1u) << "the master refuses the power step";
    EXPECT_EQ(failures[0].targetType, RT_WALL);
    EXPECT_FALSE(failures[0].detail.empty()) << "the master's key of the failure's details";
    int windows = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<CErrorDlg *>(w) && w->isVisible()) {
            ++windows;
            delete w;
        }
    EXPECT_EQ(windows, 1) << "the per-mode result window";
    EXPECT_EQ(d.Errors().size(), listed) << "steps by hand are not listed";
}

// The zone puts the local date on another day than the UTC date.
class PlanEditorWeeklyE2E : public PlanEditorE2E {
protected:
    const char *Zone() const override
    {
        const std::time_t now = std::time(nullptr);
        std::tm utc{};
        gmtime_r(&now, &utc);
        return utc.tm_hour >= 12 ? "UTC-13" : "UTC+13";
    }
};

// Stored as ticked with the UTC time of day, loaded again as the local time.
TEST_F(PlanEditorWeeklyE2E, AWeeklyPlanForTodaysLocalWeekdayIsStoredAsTicked)
{
    const QDateTime local = QDateTime::currentDateTime();
    ASSERT_NE(local.date(), local.toUTC().date()) << "the test's zone crosses midnight";
    CPlanPropertyDlg d(1, kGroup, L"");
    d.NameEdit()->setText(QStringLiteral("Weekly"));
    d.SelectWall(WallIndex(d));
    ASSERT_TRUE(d.AddOperation(kStepApplyMode));
    Choose(d.Rows().back(), QStringLiteral("M"));
    d.ApplyExecuteType(kExecuteWeekly);
    const int qtDay = local.date().dayOfWeek(); // 1 Monday .. 7 Sunday
    d.WeekdayBox(qtDay - 1)->setChecked(true);
    const QDateTime runAt = local.addSecs(3);
    SetPickers(d, runAt);
    const std::size_t before = sim.Commands().size();
    const std::wstring id = d.Plan().oid;
    ASSERT_TRUE(Save(d));
    const auto plan = Stored(id);
    ASSERT_TRUE(plan);
    EXPECT_TRUE(plan->repeat);
    EXPECT_EQ(plan->week, (std::set<std::uint32_t>{kWeekdays[static_cast<std::size_t>(qtDay - 1)].bit}));
    EXPECT_EQ(plan->schedule, runAt.toUTC().toString(QStringLiteral("HH:mm:ss")).toStdWString());
    (void)before;
    // Loaded again, the editor shows the ticked weekday and the local time.
    CPlanPropertyDlg again(2, kGroup, id);
    EXPECT_TRUE(again.WeekdayBox(qtDay - 1)->isChecked());
    EXPECT_EQ(again.TimePicker()->time().toString(QStringLiteral("HH:mm:ss")), runAt.time().toString(QStringLiteral("HH:mm:ss")));
}

TEST_F(PlanEditorE2E, WithTheMasterStoppedOkLeavesTheEditorOpenAndResponsive)
{
    CPlanPropertyDlg d(1, kGroup, L"");
    int failures = 0;
    d.showResourceFailure = [&](std::uint64_t, const std::list<RESOURCE_ERROR_INFO> &) { ++failures; };
    d.NameEdit()->setText(QStringLiteral("Stalled"));
    ASSERT_TRUE(master.Stop()); // waits until every thread of the master is stopped
    QElapsedTimer clock;
    clock.start();
    qint64 queuedRanAt = -1;
    QTimer::singleShot(200, [&] { queuedRanAt = clock.elapsed(); });
    bool done = false, ok = true;
    QObject::connect(&d, &CPlanPropertyDlg::SaveDone, [&](bool r) { done = true, ok = r; });
    d.OnOK();
    ASSERT_TRUE(Spin([&] { return queuedRanAt >= 0; }, 2000)) << "the GUI thread runs while the add waits";
    EXPECT_FALSE(done);
    ASSERT_TRUE(Spin([&] { return done; }, 20000));
    master.Signal(SIGCONT);
    EXPECT_FALSE(ok);
    EXPECT_EQ(failures, 1) << "the failure shown once";
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.NameEdit()->text(), QStringLiteral("Stalled"));
}

// The editor stores the ticked local weekday with the UTC time of day, and
// the master runs the plan when the local clock shows that day and time, in
// a zone where the local date is not the UTC date.
TEST_F(PlanEditorWeeklyE2E, AWeeklyPlanForTodaysLocalWeekdayRunsToday)
{
    const QDateTime local = QDateTime::currentDateTime();
    CPlanPropertyDlg d(1, kGroup, L"");
    d.NameEdit()->setText(QStringLiteral("Weekly run"));
    d.SelectWall(WallIndex(d));
    ASSERT_TRUE(d.AddOperation(kStepApplyMode));
    Choose(d.Rows().back(), QStringLiteral("M"));
    d.ApplyExecuteType(kExecuteWeekly);
    d.WeekdayBox(local.date().dayOfWeek() - 1)->setChecked(true);
    SetPickers(d, local.addSecs(3));
    const std::size_t before = sim.Commands().size();
    ASSERT_TRUE(Save(d));
    EXPECT_TRUE(Spin([&] { return Count(sim.Commands(), before, "<open,") >= 1; }, 8000)) << "the master ran it today";
}

} // namespace plan_editor_e2e
