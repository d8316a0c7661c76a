// The plan run dialog in process against the fake master: a plan without
// listable steps, a pass and three passes, the count edit's refusals, a
// delay's whole seconds, Pause and Execute resuming, Stop rewinding and a
// stop during a delay sending nothing more, failures listed, the endless
// count wrapping, steps by hand (Previous, Next, a double click), a press
// before the next arming sending nothing, a throwing step, the caption rules.
#include "PlanTestSupport.h"

#include "run/ExecuteLogDlg.h"
#include "run/ExecutePlanDlg.h"
#include "pane/PlanHotKeyOptManager.h"

#include <QCL_PlexaExplorerHelper/KeyState.h>
#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>

#include <QCL_SoftwareUI/SUIBox.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIEdit.h>
#include <QCL_SoftwareUI/SUIInputs.h>
#include <QCL_SoftwareUI/SUIStatic.h>
#include <QCL_SoftwareUI/Types.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <atomic>
#include <future>
#include <map>

#include <gtest/gtest.h>

using namespace plantest;
using namespace planplugin;

namespace {

// The base fixture brings the fake master and the stores. One mode and one wall are added so that
// the steps' targets resolve to names: RT_MODE.M is shown as "M" and RT_WALL.1 as "Demo wall".
class PlanRun : public PlanFixture {
protected:
    void SetUp() override
    {
        PlanFixture::SetUp();
        auto mode = std::make_shared<MODE_RESOURCE>();
        mode->oid = L"RT_MODE.M";
        mode->type = RT_MODE;
        mode->name = L"M";
        auto wall = std::make_shared<WALL_RESOURCE>();
        wall->oid = L"RT_WALL.1";
        wall->type = RT_WALL;
        wall->name = L"Demo wall";
        std::lock_guard<std::mutex> gm(modes->lock);
        modes->records = {mode};
        std::lock_guard<std::mutex> gw(walls->lock);
        walls->records = {wall};
    }
    // The sequence holds four entries, but the last is a None step that gets no line, so the
    // dialog lists three: mode, delay, power. Rows 0, 1 and 2 in the tests below refer to these.
    // With a delay of 0 a pass runs through without waiting.
    std::shared_ptr<PLAN_RESOURCE> ThreeSteps(std::uint32_t delayMs = 1000)
    {
        auto p = Plan(L"RT_PLAN.P1", L"P1");
        p->sequence = {{kStepApplyMode, 0, L"RT_MODE.M", L""},
                       {kStepDelay, delayMs, L"", L""},
                       {kStepPowerOn, 0, L"RT_WALL.1", L""},
                       {kStepNone, 0, L"", L""}};
        return p;
    }
    // Holds every mode apply until the gate opens or `hold` passes; `asked`
    // turns true when one arrives, `answered` (when given) once its answer
    // is on its way back. The master's thread sets `answered` after the
    // test may have returned, so the flag is shared, not on the test's stack.
    std::shared_ptr<std::promise<void>> HoldApplies(std::atomic<bool> &asked, std::chrono::seconds hold,
                                                    std::shared_ptr<std::atomic<bool>> answered = nullptr)
    {
        // The handler keeps its own copy of the future, so it stays valid when the test returns
        // early. If the test drops the gate without opening it, the broken promise also makes the
        // future ready and the master's thread goes on at once.
        auto gate = std::make_shared<std::promise<void>>();
        std::shared_future<void> open = gate->get_future().share();
        // Only mode applies (0x3009) are held; other requests are answered at once. asked is
        // captured by reference, so it has to outlive the requests this handler serves, which is
        // why the tests open the gate and set a plain answer before they end.
        master->SetHandler([open, &asked, hold, answered](const fake::Received &q) -> std::optional<std::wstring> {
            if (q.header.code == 0x3009) {
                asked = true;
                open.wait_for(hold);
                if (answered)
                    *answered = true;
            }
            return fake::Reply(0);
        });
        return gate;
    }
    // This counts over the master's whole list of received requests, so a test takes the number
    // beforehand and compares differences. 0x3009 is a mode apply; 0x4011 carries the wall steps,
    // power as well as optics.
    int Requests(std::uint32_t code) const
    {
        int n = 0;
        for (const auto &r : master->Requests())
            n += r.header.code == code ? 1 : 0;
        return n;
    }
};

TEST_F(PlanRun, APlanWithoutListableStepsCannotRun)
{
    auto p = Plan(L"RT_PLAN.E", L"Empty");
    // One step has no action and the other has no target. Neither gets a line, and with no line to
    // select there is nothing to run, so the run controls stay disabled.
    p->sequence = {{kStepNone, 0, L"", L""}, {kStepApplyMode, 0, L"", L""}};
    CDlgExecutePlan d(p, -1);
    EXPECT_EQ(d.Lines()->count(), 0) << "None steps and steps without a target get no line";
    EXPECT_FALSE(d.Button(CDlgExecutePlan::kExecute)->isEnabled());
    EXPECT_FALSE(d.CountEdit()->isEnabled());
    EXPECT_FALSE(d.Button(CDlgExecutePlan::kNext)->isEnabled());
}

TEST_F(PlanRun, OnePassAndThreePasses)
{
    CDlgExecutePlan d(ThreeSteps(), -1);
    ASSERT_EQ(d.Lines()->count(), 3);
    EXPECT_EQ(d.Lines()->item(0)->text(), QStringLiteral("Apply mode(M)"));
    EXPECT_EQ(d.Lines()->currentRow(), 0);
    EXPECT_FALSE(d.Button(CDlgExecutePlan::kPause)->isEnabled());
    const int applies = Requests(0x3009), power = Requests(0x4011);
    QElapsedTimer clock;
    clock.start();
    d.OnExecute();
    EXPECT_TRUE(d.Button(CDlgExecutePlan::kPause)->isEnabled());
    EXPECT_TRUE(d.Button(CDlgExecutePlan::kStop)->isEnabled());
    EXPECT_FALSE(d.Button(CDlgExecutePlan::kExecute)->isEnabled());
    ASSERT_TRUE(SpinUntil([&] { return d.Stopped(); }));
    // The bound is 900 and not 1000 because a timer may fire slightly early; without the delay the
    // pass would end far below it.
    EXPECT_GE(clock.elapsed(), 900) << "the delay held the run a second";
    EXPECT_EQ(Requests(0x3009) - applies, 1);
    EXPECT_EQ(Requests(0x4011) - power, 1);
    EXPECT_EQ(d.Lines()->currentRow(), 0) << "the first line at the end";
    // The count started at 1 and goes down when a pass ends, so a finished run leaves 0 in the
    // edit.
    EXPECT_EQ(d.CountEdit()->text(), QStringLiteral("0"));
    EXPECT_FALSE(d.Button(CDlgExecutePlan::kPause)->isEnabled());
    EXPECT_FALSE(d.Button(CDlgExecutePlan::kStop)->isEnabled());

    CDlgExecutePlan three(ThreeSteps(0), -1);
    three.CountEdit()->setText(QStringLiteral("3"));
    const int before = Requests(0x3009);
    QStringList shown;
    // The connection is made after the 3 was typed, so only the run's own changes are recorded: 3
    // passes give 2, 1, 0. textChanged fires only when the text really differs, so a pass that
    // failed to count would be missing from the list.
    QObject::connect(three.CountEdit(), &QLineEdit::textChanged, [&](const QString &t) { shown << t; });
    three.OnExecute();
    ASSERT_TRUE(SpinUntil([&] { return three.Stopped(); }));
    EXPECT_EQ(Requests(0x3009) - before, 3);
    EXPECT_EQ(shown, QStringList({QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("0")})) << "after each pass";
    EXPECT_EQ(three.CountEdit()->text(), QStringLiteral("0"));
    EXPECT_EQ(three.Lines()->currentRow(), 0);
    EXPECT_FALSE(three.Button(CDlgExecutePlan::kPause)->isEnabled());
    EXPECT_TRUE(three.Button(CDlgExecutePlan::kNext)->isEnabled()) << "the ended run's controls";
    // Execute after the end reads the 0 and refuses it.
    std::vector<std::wstring> told;
    // tell receives the text that the dialog has for the user, so the refusal can be read here. It
    // has to name both ends of the allowed range, 1 and 4294967295, and the edit goes back to 1 so
    // that the next Execute can run.
    three.tell = [&](const std::wstring &text) { told.push_back(text); };
    three.OnExecute();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(L"1"), std::wstring::npos);
    EXPECT_NE(told[0].find(L"4294967295"), std::wstring::npos);
    EXPECT_EQ(three.CountEdit()->text(), QStringLiteral("1"));
    EXPECT_TRUE(three.Stopped());
}

TEST_F(PlanRun, ADelayLineWaitsItsWholeSeconds)
{
    struct Case {
        std::uint32_t delayMs;
        int waitMs;
    };
    // The wait is cut down to whole seconds, not rounded: 1500 ms gives 1000, and 999 ms gives 0,
    // so a delay below a second does not wait at all.
    for (const Case c : {Case{1500, 1000}, Case{999, 0}, Case{5000, 5000}, Case{0, 0}}) {
        auto p = Plan(L"RT_PLAN.T", L"Timed");
        p->sequence = {{kStepDelay, c.delayMs, L"", L""}, {kStepApplyMode, 0, L"RT_MODE.M", L""}};
        CDlgExecutePlan d(p, -1);
        d.OnExecute();
        QCoreApplication::sendPostedEvents(&d); // the arming only, no timer runs
        EXPECT_EQ(d.ArmedWaitMs(), c.waitMs) << "the first line of " << c.delayMs << " ms";
        d.OnStop();
        // The loop waits until nothing is armed or running before the dialog goes out of scope and
        // the next case starts.
        ASSERT_TRUE(SpinUntil([&] { return d.Idle(); }));
    }
}

TEST_F(PlanRun, TheCountEditRefusesEmptyZeroAndTooLarge)
{
    CDlgExecutePlan d(ThreeSteps(), -1);
    std::vector<std::wstring> told;
    d.tell = [&](const std::wstring &text) { told.push_back(text); };
    // 4294967296 is one more than a 32-bit unsigned count can hold; converted without a range
    // check it would become 0. Each refusal puts 1 back, so the next text is typed into a valid
    // edit.
    for (const QString &typed : {QString(), QStringLiteral("0"), QStringLiteral("4294967296")}) {
        d.CountEdit()->setText(typed);
        d.OnExecute();
        EXPECT_TRUE(d.Stopped()) << typed.toStdString();
        EXPECT_EQ(d.CountEdit()->text(), QStringLiteral("1")) << typed.toStdString();
    }
    ASSERT_EQ(told.size(), 3u);
    EXPECT_NE(told[0].find(L"4294967295"), std::wstring::npos);
}

TEST_F(PlanRun, PauseResumesAtTheSelectedLineAndStopDuringTheDelaySendsNothingMore)
{
    CDlgExecutePlan d(ThreeSteps(5000), -1);
    // With a count of 2 the first pass sends one mode apply before the pause. Resuming at row 2
    // skips the delay and sends the power step, which ends that pass. The second pass then sends
    // the second mode apply and reaches the delay again, where Stop is pressed.
    d.CountEdit()->setText(QStringLiteral("2"));
    const int applies = Requests(0x3009), power = Requests(0x4011);
    d.OnExecute();
    // The line moves when the step before it ends and the wait is armed by
    // an event posted then (a press between the two: PressesBeforeTheArming).
    // The run is on the delay once its wait is armed.
    const auto onTheDelay = [&] { return d.Lines()->currentRow() == 1 && d.ArmedWaitMs() == 5000; };
    ASSERT_TRUE(SpinUntil(onTheDelay)) << "waiting on the delay";
    d.OnPause();
    EXPECT_TRUE(d.Stopped());
    // A pass is counted only at its end, so pausing in the middle of the first one leaves the 2
    // untouched.
    EXPECT_EQ(d.RunCount(), 2u) << "the remaining count kept";
    EXPECT_TRUE(d.Button(CDlgExecutePlan::kExecute)->isEnabled());
    d.Lines()->setCurrentRow(2); // resume at the power line
    d.OnExecute();
    ASSERT_TRUE(SpinUntil([&] { return Requests(0x4011) - power == 1; }));
    ASSERT_TRUE(SpinUntil([&] { return Requests(0x3009) - applies == 2; })) << "the second pass began";
    ASSERT_TRUE(SpinUntil(onTheDelay));
    d.OnStop();
    EXPECT_EQ(d.Lines()->currentRow(), 0) << "Stop goes back to the first line";
    EXPECT_EQ(d.CountEdit()->text(), QStringLiteral("1"));
    // The number is taken while the run was on its delay, when no request is on its way. Anything
    // that arrives later must have been sent after the stop.
    const std::size_t sent = master->Requests().size();
    ASSERT_TRUE(SpinUntil([&] { return d.Idle(); })) << "nothing armed, nothing on the worker";
    QCoreApplication::processEvents();
    EXPECT_TRUE(d.Idle());
    EXPECT_EQ(master->Requests().size(), sent) << "nothing after the stop";
}

// A step whose mode was deleted since is no silent gap in the run: its line
// names the mode as deleted, the step is sent, and the master's refusal is
// listed with the run's failures.
TEST_F(PlanRun, AStepWhoseModeWasDeletedIsShownAsDeletedAndItsRefusalListed)
{
    auto p = Plan(L"RT_PLAN.D", L"With a deleted mode");
    p->sequence = {{kStepApplyMode, 0, L"RT_MODE.M", L""}, {kStepApplyMode, 0, L"RT_MODE.gone", L""}};
    // Only the request that names the missing mode is refused. The first step succeeds, so the
    // single listed error can come only from the second one.
    master->SetHandler([](const fake::Received &q) -> std::optional<std::wstring> {
        if (q.header.code == 0x3009 && q.body.find(L"RT_MODE.gone") != std::wstring::npos)
            return fake::Reply(0x00000001'00000007ull);
        return fake::Reply(0);
    });
    CDlgExecutePlan d(p, -1);
    ASSERT_EQ(d.Lines()->count(), 2);
    EXPECT_EQ(d.Lines()->item(0)->text(), QStringLiteral("Apply mode(M)"));
    EXPECT_EQ(d.Lines()->item(1)->text(), QStringLiteral("Apply mode(Deleted mode)"));
    d.OnExecute();
    ASSERT_TRUE(SpinUntil([&] { return d.Stopped(); }));
    EXPECT_EQ(Requests(0x3009), 2) << "both steps were sent";
    ASSERT_EQ(d.Errors().size(), 1u);
    EXPECT_EQ(d.Errors()[0].targetId, L"RT_MODE.gone");
}

TEST_F(PlanRun, AFailedStepIsListedAndTheRunGoesOn)
{
    // Each request is refused from here on. Of the three lines only the mode and power steps send
    // one, so two failures are listed and the delay adds none.
    Answer(fake::Reply(0x00000001'00000007ull));
    CDlgExecutePlan d(ThreeSteps(0), -1);
    d.OnExecute();
    ASSERT_TRUE(SpinUntil([&] { return d.Stopped(); }));
    ASSERT_EQ(d.Errors().size(), 2u) << "both requests refused, the run went on";
    EXPECT_EQ(d.Errors()[0].operation, L"ApplyMode");
    EXPECT_EQ(d.Errors()[1].operation, L"PowerOn");
    EXPECT_EQ(d.Errors()[1].targetName, L"Demo wall");
    // 19 characters is the length of a date with a time to the second, such as "2026-01-01
    // 00:00:00".
    EXPECT_EQ(d.Errors()[1].time.size(), 19u);
    int logs = 0;
    d.showLog = [&](const std::vector<PLAN_STEP_ERROR> &) { ++logs; };
    d.OnStop();
    EXPECT_EQ(d.Errors().size(), 2u) << "Stop keeps the list";
    EXPECT_EQ(logs, 0) << "without Ctrl no log";
    // The high bit of the short, 0x8000, means the key is held down, as with GetKeyState. The
    // provider serves the whole process, so it is taken out again once the presses are done;
    // otherwise later tests would see Ctrl held.
    SetKeyStateProvider([](int vk) -> short { return vk == VK_CONTROL ? short(0x8000) : short(0); });
    d.OnStop();
    d.OnPause();
    SetKeyStateProvider({});
    EXPECT_EQ(logs, 2) << "Ctrl with Stop or Pause opens the log";
    // This dialog has not run, so its list of failures is empty. Ctrl is held as before, which
    // leaves the empty list as the only reason for the log to stay closed.
    CDlgExecutePlan clean(ThreeSteps(0), -1);
    clean.showLog = [&](const std::vector<PLAN_STEP_ERROR> &) { ++logs; };
    SetKeyStateProvider([](int vk) -> short { return vk == VK_CONTROL ? short(0x8000) : short(0); });
    clean.OnStop();
    SetKeyStateProvider({});
    EXPECT_EQ(logs, 2) << "no failure listed: no log";
}

TEST(PlanRunLog, RowsInOrderWithTheStatusText)
{
    // This test has no fixture, so it asks for the application object itself before the first
    // widget is made; Qt does not allow a widget without one.
    uitest::App();
    std::vector<PLAN_STEP_ERROR> errors(3);
    const wchar_t *ops[] = {L"ApplyMode", L"PowerOn", L"PowerOff"};
    for (int i = 0; i < 3; ++i) {
        errors[static_cast<std::size_t>(i)].operation = ops[i];
        errors[static_cast<std::size_t>(i)].targetName = L"Demo wall";
        // A result packs two 32-bit halves: 0x10001 in the high one and 0x1012 in the low one.
        // TVKStatus2Str takes them separately with the low half first, so swapping the two
        // arguments would look up another status.
        errors[static_cast<std::size_t>(i)].result = (0x10001ull << 32) | 0x1012u;
    }
    CExecuteLogDlg log(errors);
    ASSERT_EQ(log.List()->GetItemCount(), 3);
    ASSERT_EQ(log.List()->GetColumnCounts(), 4);
    std::wstring status;
    TVKStatus2Str(status, 0x1012u, 0x10001u);
    for (int i = 0; i < 3; ++i) {
        // The first column numbers the rows from 1 while the list's own index starts at 0.
        EXPECT_EQ(log.List()->GetItemText(i, 0), std::to_wstring(i + 1));
        EXPECT_EQ(log.List()->GetItemText(i, 1), ops[i]);
        EXPECT_EQ(log.List()->GetItemText(i, 2), L"Demo wall");
        EXPECT_EQ(log.List()->GetItemText(i, 3), status);
    }
    CExecuteLogDlg empty({});
    EXPECT_EQ(empty.List()->GetItemCount(), 0);
    EXPECT_EQ(empty.List()->GetColumnCounts(), 4) << "the four columns only";
}

TEST_F(PlanRun, TheDeviceIdMapTakesOnlyLedWalls)
{
    struct Case {
        const wchar_t *id, *firstUnit;
        bool led;
    };
    // The wall's first unit decides, by an id that begins with "led" in upper, lower or mixed
    // case. "cube.led" only contains it further on and does not count, and a wall without units
    // has nothing to look at. The id comes back as it was written: "LED.1" stays "LED.1".
    const std::vector<Case> cases = {{L"RT_WALL.a", L"led.1", true},   {L"RT_WALL.b", L"LED.1", true},
                                     {L"RT_WALL.c", L"Led.1", true},   {L"RT_WALL.d", L"cube.led", false},
                                     {L"RT_WALL.e", nullptr, false}};
    auto p = Plan(L"RT_PLAN.L", L"LED");
    {
        std::lock_guard<std::mutex> g(walls->lock);
        for (const Case &c : cases) {
            auto w = std::make_shared<WALL_RESOURCE>();
            w->oid = c.id;
            w->type = RT_WALL;
            w->name = c.id;
            if (c.firstUnit)
                w->lsp.push_back({c.firstUnit, {}});
            walls->records.push_back(w);
            p->sequence.push_back({kStepPowerOn, 0, c.id, L""});
        }
    }
    // The walls are in the store and in the plan's steps before the dialog is made, so that it can
    // find them when it builds its map.
    CDlgExecutePlan d(p, -1);
    for (const Case &c : cases)
        EXPECT_EQ(d.GetDeviceId(c.id), c.led ? std::wstring(c.firstUnit) : std::wstring()) << QString::fromWCharArray(c.id).toStdString();
}

TEST_F(PlanRun, EndlessCountsUpAndAStopRewindsTheCountToZero)
{
    CDlgExecutePlan d(ThreeSteps(0), -1);
    d.SetEndless(true);
    // An endless run counts upwards from 0, so the edit only displays and is locked against
    // typing. A counted run goes the other way, from the typed number down to 0.
    EXPECT_EQ(d.CountEdit()->text(), QStringLiteral("0"));
    EXPECT_FALSE(d.CountEdit()->isEnabled());
    d.OnExecute();
    ASSERT_TRUE(SpinUntil([&] { return d.RunCount() >= 2; })) << "passes counted up";
    d.OnStop();
    EXPECT_EQ(d.CountEdit()->text(), QStringLiteral("0"));
    // The stop may come while a step is with the worker, so the test waits for Idle before the
    // dialog is destroyed.
    ASSERT_TRUE(SpinUntil([&] { return d.Idle(); })) << "the step in flight is over";
}

// A test of its own: a request the stopped endless run above had in flight
// may reach the master after its cancel, and would be counted here.
TEST_F(PlanRun, ALineChosenDuringTheWaitIsTheOneThatRuns)
{
    // A delay of 2 s on the first line; the power line chosen meanwhile runs.
    auto p = Plan(L"RT_PLAN.W", L"Wait");
    // The mode step stands between the delay and the chosen power line, so a run that simply went
    // on to the next line would send a mode apply. The power line is also the last one: with a
    // count of 1 the run ends after it and the numbers are final.
    p->sequence = {{kStepDelay, 2000, L"", L""}, {kStepApplyMode, 0, L"RT_MODE.M", L""}, {kStepPowerOn, 0, L"RT_WALL.1", L""}};
    CDlgExecutePlan w(p, -1);
    const int applies = Requests(0x3009), power = Requests(0x4011);
    w.OnExecute();
    w.Lines()->setCurrentRow(2);
    ASSERT_TRUE(SpinUntil([&] { return w.Stopped(); }));
    EXPECT_EQ(Requests(0x4011) - power, 1);
    EXPECT_EQ(Requests(0x3009) - applies, 0) << "the mode line was passed over";
}

TEST_F(PlanRun, StopWhileAStepWaitsReturnsAtOnceAndCancelsTheRequest)
{
    // The master holds the answer far beyond every wait below: the stop and
    // the cancelled step come while it still holds it, whatever the load.
    std::atomic<bool> asked{false};
    // answered is shared with the handler because the master's thread writes it after its wait,
    // which may be after this test has returned.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    auto gate = HoldApplies(asked, std::chrono::seconds(30), answered); // a slow master
    CDlgExecutePlan d(ThreeSteps(0), -1);
    d.OnExecute();
    ASSERT_TRUE(SpinUntil([&] { return asked.load(); }));
    d.OnStop();
    EXPECT_FALSE(answered->load()) << "the stop does not wait for the master";
    EXPECT_TRUE(d.Stopped());
    // The wait also ends when the master answers. A cancel that does not work then fails on the
    // check below instead of being taken for a late success.
    ASSERT_TRUE(SpinUntil([&] { return d.Errors().size() == 1 || answered->load(); }))
        << "the cancelled step is listed";
    EXPECT_FALSE(answered->load()) << "listed before the master answered";
    ASSERT_EQ(d.Errors().size(), 1u);
    // The low half of the result holds the status and the high half 0x50001. Since the master has
    // not answered at this point, the status can only have been made on the client's side.
    EXPECT_EQ(static_cast<std::uint32_t>(d.Errors()[0].result), 0xFFFFFFFFu) << "the cancelled status";
    EXPECT_EQ(d.Errors()[0].result >> 32, 0x50001u);
    EXPECT_EQ(d.Errors()[0].operation, L"ApplyMode");
    // Opening the gate lets the master's thread out of its 30-second hold. The plain answer that
    // follows serves later requests without the local asked flag.
    gate->set_value();
    Answer(fake::Reply(0));
}

// The plug-in's stop while the modal run dialog waits for a slow master:
// the run ends, the request is cancelled, the worker is joined within its
// bound and the dialog's modal loop returns.
TEST_F(PlanRun, ThePluginsStopEndsAnOpenRunAndJoinsItsWorker)
{
    std::atomic<bool> asked{false};
    auto answered = std::make_shared<std::atomic<bool>>(false);
    auto gate = HoldApplies(asked, std::chrono::seconds(30), answered); // far beyond the stop's bound
    bool executed = false, stopped = false, joined = false;
    QTimer poll;
    // ShowExecutePlanDialog blocks in the dialog's modal loop, so Execute and the stop have to
    // come from a timer that runs inside that loop. Each tick does at most one of the two.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Until the dialog is the active modal widget the cast gives null and the tick does
        // nothing, so the timer may be started before the dialog exists.
        auto *d = qobject_cast<CDlgExecutePlan *>(QApplication::activeModalWidget());
        if (!d || stopped)
            return;
        if (!executed) {
            executed = true;
            d->OnExecute();
        } else if (asked && d->StepRunning()) {
            // The stop waits until the master has the request and the worker is on the step, since
            // an earlier one would join an idle worker and prove nothing. stopped is set before
            // the call, so a tick that arrives during it returns at once.
            stopped = true;
            joined = StopOpenRunDialogs();
        }
    });
    poll.start(5);
    ShowExecutePlanDialog(ThreeSteps(0), -1, nullptr); // returns once the stop closed it
    poll.stop();
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(joined) << "the cancelled request let the worker end within the bound";
    EXPECT_FALSE(answered->load()) << "the dialog closed while the master still held the answer";
    // With no dialog open there is no worker to wait for, and the call reports success. A stop of
    // the plug-in can therefore call it without asking first.
    EXPECT_TRUE(StopOpenRunDialogs()) << "no dialog left";
    gate->set_value();
    Answer(fake::Reply(0));
}

TEST_F(PlanRun, WithoutEndTheCountWrapsFrom4294967295ToZero)
{
    auto p = Plan(L"RT_PLAN.X", L"One");
    p->sequence = {{kStepApplyMode, 0, L"RT_MODE.M", L""}};
    CDlgExecutePlan d(p, -1);
    d.SetEndless(true);
    // Starting at the largest 32-bit value makes the first pass overflow: 4294967295 + 1 gives 0,
    // and the second pass gives 1. The run has to go on past the 0, which in a counted run would
    // mean the end.
    d.SetRunCountForTest(4294967295u);
    std::vector<QString> shown;
    QObject::connect(d.CountEdit(), &QLineEdit::textChanged, [&](const QString &t) { shown.push_back(t); });
    d.OnExecute();
    ASSERT_TRUE(SpinUntil([&] { return shown.size() >= 2; }));
    d.OnStop();
    EXPECT_EQ(shown[0], QStringLiteral("0")) << "after 4294967295 passes";
    EXPECT_EQ(shown[1], QStringLiteral("1"));
}

// Steps by hand with the real busy box against the fake master.
TEST_F(PlanRun, NextAndPreviousRunOneStepByHand)
{
    CDlgExecutePlan d(ThreeSteps(1000), -1);
    std::vector<StepOutcome> failures;
    // showFailure takes the outcome of a step run by hand in place of a message on the screen,
    // which would hold up the test.
    d.showFailure = [&](const StepOutcome &o) { failures.push_back(o); };
    auto *next = d.Button(CDlgExecutePlan::kNext);
    auto *previous = d.Button(CDlgExecutePlan::kPrevious);
    EXPECT_TRUE(next->isEnabled());
    EXPECT_FALSE(previous->isEnabled());
    const int applies = Requests(0x3009), power = Requests(0x4011);

    struct Press {
        const char *what;
        bool isNext;
        int boxes, applies, power; // totals after the press
        int line;                 // selected after it
        bool nextEnabled, previousEnabled;
    };
    const std::vector<Press> presses = {
        {"Next on the mode line", true, 1, 1, 0, 1, true, false},
        {"Next on the delay line: nothing, no box", true, 1, 1, 0, 2, true, true},
        {"Next on the last line runs it and disables Next", true, 2, 1, 1, 2, false, true},
        {"Previous on the last line runs the second", false, 2, 1, 1, 1, true, true},
        {"Previous on the second line runs the first", false, 3, 2, 1, 0, true, false},
    };
    for (const Press &p : presses) {
        if (p.isNext)
            d.OnNext();
        else
            d.OnPrevious();
        // A delay run by hand neither waits nor opens a busy box, so the second and fourth presses
        // leave the total as it was: 1, 1, 2, 2, 3.
        EXPECT_EQ(d.StepsRunByHand(), p.boxes) << p.what;
        EXPECT_EQ(Requests(0x3009) - applies, p.applies) << p.what;
        EXPECT_EQ(Requests(0x4011) - power, p.power) << p.what;
        EXPECT_EQ(d.Lines()->currentRow(), p.line) << p.what;
        EXPECT_EQ(next->isEnabled(), p.nextEnabled) << p.what;
        EXPECT_EQ(previous->isEnabled(), p.previousEnabled) << p.what;
    }
    EXPECT_TRUE(failures.empty());
    EXPECT_TRUE(d.Errors().empty()) << "steps by hand are not listed";

    // A failure by hand is shown at once, with the master's details fetched.
    Answer(fake::Reply(0x00000001'00000007ull));
    // The power line is chosen so that the failure has a wall as its target. The refusal's low
    // half is 7, and it goes to showFailure alone; Errors() belongs to runs and stays empty.
    d.Lines()->setCurrentRow(2);
    d.OnNext();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(static_cast<std::uint32_t>(failures[0].result), 7u);
    EXPECT_EQ(failures[0].targetType, RT_WALL);
    EXPECT_EQ(failures[0].detail, L"E.1");
    EXPECT_TRUE(d.Errors().empty());
    Answer(fake::Reply(0));
}

TEST_F(PlanRun, ADoubleClickDuringARunPausesAndRunsThatLineByHand)
{
    auto p = Plan(L"RT_PLAN.D", L"Dbl");
    // The long delay stands first so that the run is certain to be waiting when the double click
    // comes. The power line after the clicked one shows whether the run carried on by itself.
    p->sequence = {{kStepDelay, 5000, L"", L""}, {kStepApplyMode, 0, L"RT_MODE.M", L""}, {kStepPowerOn, 0, L"RT_WALL.1", L""}};
    CDlgExecutePlan d(p, -1);
    const int applies = Requests(0x3009), power = Requests(0x4011);
    d.OnExecute();
    ASSERT_TRUE(SpinUntil([&] { return !d.Idle(); })) << "the delay is armed";
    d.Lines()->setCurrentRow(1);
    // The handler acts on the selected line, so the row is set first, as a real click would do.
    // During a run it pauses before running the line; otherwise the armed delay could later start
    // a second step beside it.
    d.OnListDblClk();
    EXPECT_TRUE(d.Stopped()) << "the run paused";
    EXPECT_EQ(d.StepsRunByHand(), 1);
    EXPECT_EQ(Requests(0x3009) - applies, 1) << "the clicked line ran by hand";
    // Unlike Next, a double click leaves the selection on the line it ran.
    EXPECT_EQ(d.Lines()->currentRow(), 1);
    EXPECT_TRUE(d.Button(CDlgExecutePlan::kExecute)->isEnabled());
    EXPECT_FALSE(d.Button(CDlgExecutePlan::kPause)->isEnabled());
    ASSERT_TRUE(SpinUntil([&] { return d.Idle(); }));
    EXPECT_EQ(Requests(0x4011) - power, 0) << "the run did not go on";

    // While stopped a double click runs the line with the buttons refreshed.
    d.Lines()->setCurrentRow(2);
    d.OnListDblClk();
    EXPECT_EQ(Requests(0x4011) - power, 1);
    EXPECT_FALSE(d.Button(CDlgExecutePlan::kNext)->isEnabled());
    EXPECT_TRUE(d.Button(CDlgExecutePlan::kPrevious)->isEnabled());
}

TEST_F(PlanRun, AnArmingThatArrivesAfterAPauseSendsNothing)
{
    CDlgExecutePlan d(ThreeSteps(1000), -1);
    const int applies = Requests(0x3009);
    d.OnExecute(); // posts the arming
    d.OnPause();   // before it arrives
    QCoreApplication::processEvents();
    ASSERT_TRUE(SpinUntil([&] { return d.Idle(); }));
    EXPECT_EQ(d.StepsRunByHand(), 0);
    EXPECT_EQ(Requests(0x3009) - applies, 0) << "a paused run sends nothing";
    EXPECT_EQ(d.Lines()->currentRow(), 0);
    EXPECT_TRUE(d.Button(CDlgExecutePlan::kExecute)->isEnabled());

    // Closing instead: the late arming does nothing either.
    CDlgExecutePlan closed(ThreeSteps(1000), -1);
    // The dialog is shown first because a dialog that was not visible to begin with would pass the
    // check after Escape without having closed.
    closed.show();
    closed.OnExecute();
    QTest::keyClick(&closed, Qt::Key_Escape);
    EXPECT_FALSE(closed.isVisible());
    QCoreApplication::processEvents();
    ASSERT_TRUE(SpinUntil([&] { return closed.Idle(); }));
    EXPECT_EQ(closed.StepsRunByHand(), 0);
    EXPECT_EQ(Requests(0x3009) - applies, 0) << "nothing after Escape";
}

namespace {

// Presses Pause or Stop on the dialog at the instant the arming of the line
// after the first mode apply arrives, before the dialog handles it: the
// step has ended, the next line is selected, its wait not armed yet.
class PressBeforeArming : public QObject {
public:
    // The dialog is held by reference and has to outlive this object. The test declares it first,
    // so the filter is destroyed before it, and Qt drops a destroyed object from the filters by
    // itself.
    PressBeforeArming(CDlgExecutePlan &dialog, std::function<int()> applies, bool stop)
        : m_dialog(dialog), m_applies(std::move(applies)), m_stop(stop)
    {
        dialog.installEventFilter(this);
    }
    bool Pressed() const { return m_pressed; }
    int LineAtThePress() const { return m_line; }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        // The first arming comes with no apply sent and passes untouched. The second comes with
        // one apply sent and no step running, which is the gap between two lines that the test is
        // after.
        if (watched == &m_dialog && !m_pressed && e->type() == ui::WindowMessageEvent::EventType() &&
            static_cast<ui::WindowMessageEvent *>(e)->message == CDlgExecutePlan::kArmMessage && m_applies() == 1 &&
            !m_dialog.StepRunning()) {
            // The flag is set before the press, so an arming delivered while OnStop or OnPause
            // runs cannot press a second time.
            m_pressed = true;
            m_line = m_dialog.Lines()->currentRow();
            m_stop ? m_dialog.OnStop() : m_dialog.OnPause();
        }
        return false; // the dialog handles the arming as it arrives
    }

private:
    CDlgExecutePlan &m_dialog;
    std::function<int()> m_applies;
    bool m_stop;
    bool m_pressed = false;
    int m_line = -1;
};

} // namespace

TEST_F(PlanRun, PausesAndStopsPressedBeforeTheNextArmingSendNothingMore)
{
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "Stop" : "Pause");
        auto p = Plan(L"RT_PLAN.P2", L"P2");
        // Both lines send the same kind of request, so one count tells it all: 1 means the run
        // ended in the gap, and 2 means the second line slipped through.
        p->sequence = {{kStepApplyMode, 0, L"RT_MODE.M", L""}, {kStepApplyMode, 0, L"RT_MODE.M", L""}};
        CDlgExecutePlan d(p, -1);
        ASSERT_EQ(d.Lines()->count(), 2);
        const int before = Requests(0x3009);
        PressBeforeArming press(d, [&] { return Requests(0x3009) - before; }, stop);
        d.OnExecute();
        ASSERT_TRUE(SpinUntil([&] { return press.Pressed(); })) << "the first step ended and the next arming came";
        EXPECT_EQ(press.LineAtThePress(), 1) << "the second mode apply was next";
        // The filter let the arming through to the dialog after the press. Events are handled
        // before and after the wait for Idle, so a step or timer that it set off would show in the
        // counts below.
        QCoreApplication::processEvents();
        ASSERT_TRUE(SpinUntil([&] { return d.Idle(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(Requests(0x3009) - before, 1) << "only the first line's mode apply went out";
        EXPECT_EQ(d.StepsRunByHand(), 0);
        // ArmedWaitMs is -1 when no wait is armed, which keeps it apart from 0, an armed wait of
        // no length.
        EXPECT_EQ(d.ArmedWaitMs(), -1) << "nothing armed";
        // Stop rewinds to the first line, while Pause stays on the second, where Execute would
        // resume.
        EXPECT_EQ(d.Lines()->currentRow(), stop ? 0 : 1);
        EXPECT_TRUE(d.Errors().empty());
    }
}

TEST_F(PlanRun, AThrowingStepPausesTheRunAndIsListedWithTheFaultStatus)
{
    // The function put in here runs in place of the real requests, for each dialog in the process,
    // so it is removed with an empty one after the run.
    ReplacePlanStepRequests([](const PLAN_EVENT &step, std::wstring &) -> std::uint64_t {
        if (step.action == kStepPowerOn)
            throw std::runtime_error("broken");
        return 0;
    });
    CDlgExecutePlan d(ThreeSteps(0), -1);
    d.CountEdit()->setText(QStringLiteral("2"));
    d.OnExecute();
    // A thrown exception ends in a pause, whereas a step the master refuses is only listed and the
    // run goes on. That is why the run stops here with two passes still to do.
    ASSERT_TRUE(SpinUntil([&] { return d.Stopped(); }));
    ReplacePlanStepRequests({});
    ASSERT_EQ(d.Errors().size(), 1u);
    EXPECT_EQ(d.Errors()[0].operation, L"PowerOn");
    // The high half, 0x50001, is the same as for a cancelled step; the low half, 0x1002, tells the
    // two apart.
    EXPECT_EQ(d.Errors()[0].result, (0x50001ull << 32) | 0x1002u);
    EXPECT_EQ(d.Lines()->currentRow(), 2) << "paused on the failed line";
    EXPECT_EQ(d.RunCount(), 2u) << "the pass was not counted";
    EXPECT_TRUE(d.Button(CDlgExecutePlan::kExecute)->isEnabled()) << "Pause's controls";
    EXPECT_TRUE(d.Button(CDlgExecutePlan::kStop)->isEnabled());
    EXPECT_FALSE(d.Button(CDlgExecutePlan::kPause)->isEnabled());
}

TEST_F(PlanRun, AnOpticsStepIsSentOrListedAsNotRun)
{
    auto p = Plan(L"RT_PLAN.O", L"Optics");
    // The part before the dash picks the optics type: "4-Night" becomes OpticsMode.Custom4, while
    // 12 has no counterpart. Both steps get a line, so the difference shows only when they run.
    p->sequence = {{kStepOpticsMode, 0, L"RT_WALL.1", L"4-Night"}, {kStepOpticsMode, 0, L"RT_WALL.1", L"12-Bad"}};
    CDlgExecutePlan d(p, -1);
    ASSERT_EQ(d.Lines()->count(), 2);
    const std::size_t sent = master->Requests().size();
    d.OnExecute();
    ASSERT_TRUE(SpinUntil([&] { return d.Stopped() && d.Idle(); }));
    const auto requests = master->Requests();
    std::vector<std::wstring> options;
    // The loop starts at the number of requests seen before the run, so it looks only at what this
    // run sent.
    for (std::size_t i = sent; i < requests.size(); ++i)
        if (requests[i].header.code == 0x4011)
            options.push_back(requests[i].body);
    ASSERT_EQ(options.size(), 1u) << "the mapped type was sent, the other not";
    EXPECT_NE(options[0].find(L"\"OpticsModeSwitch\""), std::wstring::npos);
    EXPECT_NE(options[0].find(L"\"OpticsMode.Custom4\""), std::wstring::npos);
    ASSERT_EQ(d.Errors().size(), 1u) << "the step that sent nothing is listed, not passed as done";
    EXPECT_EQ(d.Errors()[0].operation, L"OpticsMode");
    EXPECT_EQ(d.Errors()[0].result, kStepNotRunStatus);
    EXPECT_EQ(d.Errors()[0].targetName, L"Demo wall");
}

// The look-up is set as a plain function pointer, so this is a free function and not a lambda with
// captures. An unknown key gives an empty text, which the caption leaves out.
std::wstring ShiftF3(std::int32_t key) { return key == 114 ? L"Shift + F3" : L""; }

TEST_F(PlanRun, TheCaptionNamesThePlansWallAndTheHotKey)
{
    SetHotKeyTextLookup(&ShiftF3);
    struct Case {
        const char *what;
        const wchar_t *wall;
        std::int32_t key;
        const wchar_t *caption;
    };
    // A key of -1 means the run was not started by a hot key. An empty wall id still lets the key
    // appear, but a wall id that is not in the store drops the key as well: 114 with RT_WALL.gone
    // gives the bare "Run plan".
    const std::vector<Case> cases = {
        {"from the pane", L"RT_WALL.1", -1, L"Run plan - Demo wall"},
        {"by hot key", L"RT_WALL.1", 114, L"Run plan - Demo wall (Shift + F3)"},
        {"by hot key, no wall", L"", 114, L"Run plan (Shift + F3)"},
        {"from the pane, no wall", L"", -1, L"Run plan"},
        {"a key not in the table", L"", 115, L"Run plan"},
        {"a wall not cached", L"RT_WALL.gone", 114, L"Run plan"},
    };
    for (const Case &c : cases) {
        auto p = ThreeSteps();
        p->wallid = c.wall;
        CDlgExecutePlan d(p, c.key);
        EXPECT_EQ(d.windowTitle().toStdWString(), c.caption) << c.what;
    }
    // The look-up belongs to the process and not to the dialog, so it is taken out before other
    // tests build their captions.
    SetHotKeyTextLookup(nullptr);

    // The hot-key manager's table answers the look-up: the first key with the code.
    auto &keys = CPlanHotKeyOptManager::Instance().LiveSet().keys;
    HOTKEY_DATA k;
    k.key = 114;
    k.text1 = L"Shift + F3";
    // The entry goes to the front because the first key with the code is the one that answers. The
    // set belongs to a shared instance, so pop_front takes the entry out again.
    keys.push_front(k);
    EXPECT_EQ(CPlanHotKeyOptManager::KeyTextOf(114), L"Shift + F3");
    keys.pop_front();
    EXPECT_EQ(CPlanHotKeyOptManager::KeyTextOf(-1), L"");
}

// The framed list grows both ways with the dialog, the name edit widens,
// the count controls keep the bottom-left corner and the buttons the
// bottom-right one.
TEST_F(PlanRun, TheListGrowsWithTheDialogAndTheButtonsKeepTheirCorner)
{
    CDlgExecutePlan d(ThreeSteps(), -1);
    d.show();
    ASSERT_TRUE(d.isVisible());
    QWidget *client = d.Client();
    const auto item = [&](unsigned id) {
        QWidget *w = ui::GetDlgItem(client, static_cast<int>(id));
        EXPECT_NE(w, nullptr) << id;
        return w;
    };
    // The label keeps the plan-name text as its window text, which its
    // paint follows; the plain name text is set as its own text only.
    auto *label = static_cast<CSUIStatic *>(item(CDlgExecutePlan::kNameLabel));
    EXPECT_EQ(label->GetWindowText(), L"Plan");
    EXPECT_EQ(static_cast<CSUIBox *>(item(CDlgExecutePlan::kListFrame))->GetWindowText(), L"Steps");
    struct Edges {
        QRect g;
        int right, bottom;
    };
    // QRect::right() is left + width - 1, hence the + 1. In a client 400 wide, a control at 300
    // with a width of 80 has right() 379 and a distance of 400 - 380 = 20.
    const auto edges = [&](unsigned id) {
        const QRect g = item(id)->geometry();
        return Edges{g, client->width() - (g.right() + 1), client->height() - (g.bottom() + 1)};
    };
    const unsigned ids[] = {CDlgExecutePlan::kNameEdit,   CDlgExecutePlan::kListFrame, CDlgExecutePlan::kStepList,
                            CDlgExecutePlan::kCountRadio, CDlgExecutePlan::kCountEdit, CDlgExecutePlan::kEndlessRadio,
                            CDlgExecutePlan::kExecute,    CDlgExecutePlan::kNext,      CDlgExecutePlan::kClose};
    std::map<unsigned, Edges> before;
    for (unsigned id : ids) {
        before[id] = edges(id);
        // Shown, every control lies inside the client area, as placed.
        EXPECT_GE(before[id].right, 0) << id;
        // A negative distance would mean that the control reaches past the edge of the client
        // area.
        EXPECT_GE(before[id].bottom, 0) << id;
    }
    EXPECT_EQ(before[CDlgExecutePlan::kClose].right, before[CDlgExecutePlan::kListFrame].right)
        << "the buttons end where the list's frame ends";
    const QSize clientBefore = client->size();
    // The two amounts differ, so a control that grows by the height where it ought to follow the
    // width does not pass by chance.
    d.resize(d.width() + 200, d.height() + 120);
    ASSERT_EQ(client->size(), clientBefore + QSize(200, 120));
    for (unsigned id : ids) {
        SCOPED_TRACE(id);
        const Edges was = before[id], now = edges(id);
        // The name edit grows only in width, the frame and the list in both directions, and the
        // other controls keep their size.
        EXPECT_EQ(now.g.size(), was.g.size() + (id == CDlgExecutePlan::kNameEdit ? QSize(200, 0)
                                                 : id == CDlgExecutePlan::kListFrame || id == CDlgExecutePlan::kStepList
                                                     ? QSize(200, 120)
                                                     : QSize(0, 0)));
        // The name edit keeps its height and its place at the top, so its distance to the bottom
        // grows by the full 120. The list takes up the new height itself, and the controls below
        // it move down, so their distances stay the same.
        EXPECT_EQ(now.bottom, id == CDlgExecutePlan::kNameEdit ? was.bottom + 120 : was.bottom);
        const bool bottomLeft = id == CDlgExecutePlan::kCountRadio || id == CDlgExecutePlan::kCountEdit ||
                                id == CDlgExecutePlan::kEndlessRadio;
        // The count controls stay put while the client widens. The rest keep their distance to the
        // right edge, either by moving, like the buttons, or by growing, like the name edit, the
        // frame and the list.
        if (bottomLeft)
            EXPECT_EQ(now.g.left(), was.g.left());
        else
            EXPECT_EQ(now.right, was.right);
    }
    d.hide();
}

TEST_F(PlanRun, TheMasterStoppedDuringARunFailsTheStepAndTheDialogStaysResponsive)
{
    std::atomic<bool> asked{false};
    master->SetHandler([&asked](const fake::Received &q) -> std::optional<std::wstring> {
        if (q.header.code == 0x3009) {
            asked = true;
            return std::nullopt; // never answered
        }
        return fake::Reply(0);
    });
    CDlgExecutePlan d(ThreeSteps(0), -1);
    d.OnExecute();
    // The request has to be with the master before the master goes away; otherwise the test would
    // see a failed send and not a pending step that is lost.
    ASSERT_TRUE(SpinUntil([&] { return asked.load(); }));
    master.reset(); // the master goes away with the request pending
    // The loss of the connection may take a while to be noticed, so this wait has a longer limit
    // of 15 seconds.
    ASSERT_TRUE(SpinUntil([&] { return !d.Errors().empty(); }, 15000)) << "the pending step failed";
    EXPECT_EQ(d.Errors()[0].operation, L"ApplyMode");
    // Only a nonzero status is asked for, because the exact code may depend on how the connection
    // ends. The high half below is definite: it shows that the failure did not come as an answer
    // from the master.
    EXPECT_NE(static_cast<std::uint32_t>(d.Errors()[0].result), 0u);
    EXPECT_EQ(d.Errors()[0].result >> 32, 0x50001u) << "the client library's status";
    // The dialog answers at once meanwhile.
    d.OnPause();
    EXPECT_TRUE(d.Stopped());
    EXPECT_TRUE(d.Button(CDlgExecutePlan::kExecute)->isEnabled());
}

// Pause and Execute in one go while a step waits: the paused step's
// cancelled answer comes during the new run; it is listed and moves nothing.
TEST_F(PlanRun, TheAnswerOfAPausedStepArrivingInTheNextRunIsListedAndMovesNothing)
{
    auto gate = std::make_shared<std::promise<void>>();
    std::shared_future<void> open = gate->get_future().share();
    // The master's thread raises the number while the test's thread reads it, hence the atomic.
    std::atomic<int> applies{0};
    master->SetHandler([open, &applies](const fake::Received &q) -> std::optional<std::wstring> {
        if (q.header.code == 0x3009) {
            ++applies;
            open.wait_for(std::chrono::seconds(10));
        }
        return fake::Reply(0);
    });
    CDlgExecutePlan d(ThreeSteps(5000), -1);
    d.OnExecute();
    // Both conditions are needed: the step is on the worker and its request has reached the
    // master, so the pause has a real request to cancel.
    ASSERT_TRUE(SpinUntil([&] { return d.StepRunning() && applies.load() == 1; }));
    d.OnPause();
    // No events are handled between the two calls, so the cancelled step's result cannot be taken
    // in before the new run has begun.
    d.OnExecute(); // before the cancelled answer is back
    ASSERT_TRUE(SpinUntil([&] { return d.Errors().size() == 1; }, 5000)) << "the paused step is listed";
    EXPECT_EQ(static_cast<std::uint32_t>(d.Errors()[0].result), 0xFFFFFFFFu);
    EXPECT_EQ(d.Lines()->currentRow(), 0) << "the old answer moved nothing";
    EXPECT_FALSE(d.Stopped()) << "the new run goes on";
    d.OnStop();
    // The gate is opened only after the stop, so a late answer meets a stopped run. Waiting for
    // Idle then makes sure the worker is done before the dialog and the local counter go.
    gate->set_value();
    ASSERT_TRUE(SpinUntil([&] { return d.Idle(); }));
    Answer(fake::Reply(0));
}

} // namespace
