// The busy box of a plan step run by hand, against the fake master: steps
// that send nothing (not run), the optics step's device option, a failed apply starting no local application, the
// local applications of a mode the layout plug-in made (a real script),
// Cancel's 30 seconds, the bar, the timing display, Cancel twice.
#include "PlanTestSupport.h"

#include "common/PlanFunctions.h"
#include "run/ModeExecuteDlg.h"

#include <QCL_PlexaExplorerHelper/KeyState.h>
#include <QCL_PluginKit/LocalApps.h>
#include <QCL_SoftwareUI/SUIButton.h>

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace plantest;
using namespace planplugin;

namespace {

// Runs single plan steps against the fake master, either through RunStepByHand, which returns a
// StepOutcome, or through a CDlgModeExecute whose ticks and cancels the test drives itself. The
// fixture keeps one mode record in the store for the apply steps and counts the requests the
// master received. For tests that need a step to stay pending, HoldApplies blocks the master's
// answer to code 0x3009 until Release opens the gate. The process starter and key state hooks
// outlive a test body, so TearDown resets them.
class StepBox : public PlanFixture {
protected:
    void SetUp() override
    {
        PlanFixture::SetUp();
        mode = std::make_shared<MODE_RESOURCE>();
        mode->oid = L"RT_MODE.M";
        mode->type = RT_MODE;
        mode->name = L"M";
        std::lock_guard<std::mutex> g(modes->lock);
        // The store's table holds the same object as the member, so a test that later fills
        // mode->extra changes the record the apply step finds.
        modes->records = {mode};
    }
    void TearDown() override
    {
        // The starter installed by a test refers to that test's locals, which are gone by now, so
        // it must be dropped before anything else could call it.
        pluginkit::ReplaceProcessStarter({});
        SetKeyStateProvider({});
        // A test may end with a refusing answer still set, as the optics test does with status 7;
        // success is put back before the base class tears down.
        Answer(fake::Reply(0));
        PlanFixture::TearDown();
    }
    // Counts over the master's whole request log, which keeps growing during a test, so callers
    // compare with a count taken before their step.
    int Requests(std::uint32_t code) const
    {
        int n = 0;
        for (const auto &r : master->Requests())
            n += r.header.code == code ? 1 : 0;
        return n;
    }
    // A master that holds mode applies until the gate opens.
    void HoldApplies()
    {
        auto gate = std::make_shared<std::promise<void>>();
        open = gate->get_future().share();
        release = gate;
        // The handler keeps its own copy of the future, so a later HoldApplies that replaces the
        // member does not change the gate this handler waits on.
        master->SetHandler([this, o = open](const fake::Received &q) -> std::optional<std::wstring> {
            if (q.header.code == 0x3009) {
                asked = true;
                // The limit keeps a test that fails before Release from blocking the master for
                // good. Once the gate is open the future stays ready, and later applies pass
                // without waiting.
                o.wait_for(std::chrono::seconds(20));
            }
            return fake::Reply(0);
        });
    }
    // Does nothing without a gate or when called again; setting a promise's value twice would
    // throw.
    void Release()
    {
        if (release)
            release->set_value();
        release.reset();
    }
    std::shared_ptr<MODE_RESOURCE> mode;
    std::shared_ptr<std::promise<void>> release;
    std::shared_future<void> open;
    // Written while the master handles a request and read by the test thread, hence atomic.
    // HoldApplies does not clear it, so it tells only of the first held apply in a test.
    std::atomic<bool> asked{false};
};

TEST_F(StepBox, StepsThatSendNothingCloseAsNotRun)
{
    const std::size_t sent = master->Requests().size();
    for (const int code : {int(kStepNone), int(kStepDelay), 9}) {
        const StepOutcome o = RunStepByHand({code, 1000, L"RT_WALL.1", L""}, L"", nullptr);
        EXPECT_TRUE(o.Failed()) << code << ": a step nothing was sent for is not reported done";
        EXPECT_EQ(o.result, kStepNotRunStatus) << code;
    }
    EXPECT_EQ(master->Requests().size(), sent) << "nothing was sent";
}

TEST_F(StepBox, AnOpticsStepSetsTheOpticsOptionOfTheWall)
{
    // The number before the dash picks the option: "3-Cinema" gives Custom3. The dash and the name
    // may be missing, as in "10" and "1-". 11 is out of range, and text without a leading number
    // sends nothing.
    struct Case {
        const wchar_t *type;
        const wchar_t *value; // null: nothing is sent
    } cases[] = {{L"3-Cinema", L"OpticsMode.Custom3"}, {L"10", L"OpticsMode.Custom10"}, {L"1-", L"OpticsMode.Custom1"},
                 {L"11-Too far", nullptr}, {L"x-Letter", nullptr}, {L"", nullptr}};
    for (const Case &c : cases) {
        const int before = Requests(0x4011);
        const StepOutcome o = RunStepByHand({kStepOpticsMode, 0, L"RT_WALL.1", c.type}, L"led.7", nullptr);
        EXPECT_EQ(o.targetType, RT_WALL);
        if (!c.value) {
            EXPECT_EQ(o.result, kStepNotRunStatus) << "'" << QString::fromWCharArray(c.type).toStdString() << "'";
            EXPECT_EQ(Requests(0x4011) - before, 0);
            // Must skip the checks below, which look up a sent request and build a string from the
            // null value.
            continue;
        }
        EXPECT_FALSE(o.Failed());
        ASSERT_EQ(Requests(0x4011) - before, 1) << "the step's request reached the master";
        // The list is kept in a local so that both iterators and the reference q point into one
        // container that lives until the end of the pass.
        const auto requests = master->Requests();
        // Searches from the newest request backwards, because earlier passes left requests with
        // the same code. The count asserted above guarantees a match.
        const auto &q = *std::find_if(requests.rbegin(), requests.rend(),
                                      [](const fake::Received &r) { return r.header.code == 0x4011; });
        EXPECT_NE(q.body.find(L"RT_WALL.1"), std::wstring::npos);
        EXPECT_NE(q.body.find(L"led.7"), std::wstring::npos);
        EXPECT_NE(q.body.find(L"\"OpticsModeSwitch\""), std::wstring::npos) << "the key";
        EXPECT_NE(q.body.find(L"\"" + std::wstring(c.value) + L"\""), std::wstring::npos) << "the value";
    }
    // A refusal of the master comes back as the step's failure.
    Answer(fake::Reply(0x00000001'00000007ull));
    const StepOutcome refused = RunStepByHand({kStepOpticsMode, 0, L"RT_WALL.1", L"2-B"}, L"", nullptr);
    // The status is the low 32 bits: 0x00000001'00000007 is cut to 7.
    EXPECT_EQ(static_cast<std::uint32_t>(refused.result), 7u);
}

TEST_F(StepBox, LocalApplicationsStartOnlyAfterASuccessfulApply)
{
    mode->extra[pluginkit::kLocalAppSection] = {
        {L"1+/opt/app/first", L""}, {L"no plus sign", L"x"}, {L"2+/opt/app/second", L"-a b"}};
    std::vector<std::pair<std::wstring, std::wstring>> started;
    std::mutex lock;
    // Records the call instead of running a program, so the paths need not exist.
    pluginkit::ReplaceProcessStarter([&](const std::wstring &program, const std::wstring &commandLine) {
        std::lock_guard<std::mutex> g(lock);
        started.emplace_back(program, commandLine);
        return 0;
    });
    // The refused apply comes first, while the list is still empty; the count of two after the
    // second apply then belongs to that apply alone.
    Answer(fake::Reply(0x00000001'00000007ull));
    const StepOutcome failed = RunStepByHand({kStepApplyMode, 0, L"RT_MODE.M", L""}, L"", nullptr);
    EXPECT_TRUE(failed.Failed());
    EXPECT_EQ(static_cast<std::uint32_t>(failed.result), 7u) << "the status is returned";
    EXPECT_TRUE(started.empty()) << "a failed apply starts nothing";

    Answer(fake::Reply(0));
    const StepOutcome ok = RunStepByHand({kStepApplyMode, 0, L"RT_MODE.M", L""}, L"", nullptr);
    EXPECT_FALSE(ok.Failed());
    EXPECT_EQ(ok.targetType, RT_MODE);
    ASSERT_EQ(started.size(), 2u) << "the key without a plus sign is skipped";
    EXPECT_EQ(started[0].first, L"/opt/app/first");
    EXPECT_EQ(started[0].second, L"\"/opt/app/first\"") << "an empty value adds no trailing blank";
    EXPECT_EQ(started[1].second, L"\"/opt/app/second\" -a b");
    EXPECT_EQ(ok.localApps.size(), 2u);
}

TEST_F(StepBox, AModeOfTheLayoutPluginStartsItsLocalApplication)
{
    // The entry as the layout plug-in's mode editor writes it, a real script.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string script = dir.filePath(QStringLiteral("app.sh")).toStdString();
    const std::string mark = dir.filePath(QStringLiteral("ran")).toStdString();
    {
        // The inner block closes the stream before the script is run. Otherwise the text might
        // still be buffered, and Linux refuses to execute a file that is open for writing.
        std::ofstream out(script);
        out << "#!/bin/sh\necho \"$1\" > '" << mark << "'\n";
    }
    ASSERT_EQ(chmod(script.c_str(), 0755), 0);
    // The section name is spelled out rather than taken from kLocalAppSection, so the test fails
    // if the constant stops matching this text.
    mode->extra[L"Local App"] = {{L"1+" + std::filesystem::path(script).wstring(), L"hello"}};
    const StepOutcome o = RunStepByHand({kStepApplyMode, 0, L"RT_MODE.M", L""}, L"", nullptr);
    ASSERT_EQ(o.localApps.size(), 1u);
    EXPECT_EQ(o.localApps.front().started, 1);
    // The script may still be writing when the file appears.
    std::string line;
    // Each try opens the file anew; while it is missing or empty the line stays empty and the wait
    // goes on.
    EXPECT_TRUE(SpinUntil([&] {
        std::ifstream in(mark);
        line.clear();
        std::getline(in, line);
        return line == "hello";
    })) << "the script ran with its argument, read '" << line << "'";
}

TEST_F(StepBox, APowerStepNamesTheGivenDevice)
{
    const int before = Requests(0x4011);
    const StepOutcome o = RunStepByHand({kStepPowerOff, 0, L"RT_WALL.1", L""}, L"led.7", nullptr);
    EXPECT_EQ(o.targetType, RT_WALL);
    ASSERT_EQ(Requests(0x4011) - before, 1);
    const auto requests = master->Requests();
    const auto &q = *std::find_if(requests.rbegin(), requests.rend(),
                                  [](const fake::Received &r) { return r.header.code == 0x4011; });
    EXPECT_NE(q.body.find(L"led.7"), std::wstring::npos);
    EXPECT_NE(q.body.find(L"OFF"), std::wstring::npos);
}

TEST_F(StepBox, CancelShowsAfterThirtySecondsAndTheBarCycles)
{
    HoldApplies();
    CDlgModeExecute box({kStepApplyMode, 0, L"RT_MODE.M", L""}, L"");
    box.show(); // no event loop runs below: the ticks are the test's own
    EXPECT_EQ(box.Label(), L"Executing...");
    std::vector<int> positions;
    // A tick counts 100 ms, so 300 ticks reach exactly 30000 ms, where Cancel must still be
    // hidden.
    for (int tick = 1; tick <= 300; ++tick) {
        box.Tick();
        // Every fifth tick is sampled: index 0 is 500 ms with the bar at 10, index 9 is 5000 ms at
        // 100, and index 10 is 5500 ms, back at 5.
        if (box.ElapsedMs() % 500 == 0)
            positions.push_back(box.BarPosition());
        ASSERT_FALSE(box.CancelButton()->isVisible()) << "at " << box.ElapsedMs() << " ms";
    }
    // Tick 301 makes 30100 ms, the first value past the limit.
    box.Tick();
    EXPECT_TRUE(box.CancelShown());
    EXPECT_TRUE(box.CancelButton()->isVisible()) << "from the first tick beyond 30000 ms";
    box.Tick();
    EXPECT_TRUE(box.CancelButton()->isVisible()) << "and it stays";
    ASSERT_GE(positions.size(), 12u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(positions[static_cast<std::size_t>(i)], 10 * (i + 1)) << "one step every 500 ms";
    EXPECT_EQ(positions[10], 5) << "from 100 back to 5";
    EXPECT_EQ(positions[11], 15);
    Release();
    // The box learns of the answer only while events are processed, which this wait does.
    ASSERT_TRUE(SpinUntil([&] { return box.Answered(); }));
    EXPECT_EQ(box.BarPosition(), 100);
    ASSERT_TRUE(SpinUntil([&] { return !box.isVisible(); })) << "closes on the answer";
}

TEST_F(StepBox, TheTimingDisplayCountsAndLingersTwoSeconds)
{
    struct Keys {
        int a, b;
    };
    // Each key is accepted under either of two codes, and the last pair mixes them.
    for (const Keys keys : {Keys{'T', 'S'}, Keys{0x74, 0x73}, Keys{'T', 0x73}}) {
        // The top bit of the returned short means that the key is down.
        SetKeyStateProvider([keys](int vk) -> short { return vk == keys.a || vk == keys.b ? short(0x8000) : short(0); });
        // Each pass needs a new gate, as Release used up the last one; an open gate would let the
        // apply finish before the running label is checked.
        HoldApplies();
        CDlgModeExecute box({kStepApplyMode, 0, L"RT_MODE.M", L""}, L"");
        box.show();
        EXPECT_TRUE(box.Timing());
        box.Tick();
        EXPECT_EQ(box.Label(), L"Executing... (0.10s)");
        Release();
        ASSERT_TRUE(SpinUntil([&] { return box.Answered(); }));
        EXPECT_EQ(box.Label().rfind(L"Done in", 0), 0u) << "the total";
        EXPECT_TRUE(box.Lingering()) << "the total stays";
        EXPECT_TRUE(box.isVisible());
        QElapsedTimer t;
        t.start();
        ASSERT_TRUE(SpinUntil([&] { return !box.isVisible(); }));
        // The clock starts only after the answer was noticed, when part of the two seconds may be
        // over, so the bound is lower.
        EXPECT_GE(t.elapsed(), 1500) << "two seconds";
    }
    SetKeyStateProvider([](int vk) -> short { return vk == 'T' ? short(0x8000) : short(0); });
    CDlgModeExecute one({kStepNone, 0, L"", L""}, L"");
    one.show();
    EXPECT_FALSE(one.Timing()) << "T alone is not enough";
    ASSERT_TRUE(SpinUntil([&] { return !one.isVisible(); }));
}

TEST_F(StepBox, CancelTwicePassesZeroTheSecondTime)
{
    HoldApplies();
    CDlgModeExecute box({kStepApplyMode, 0, L"RT_MODE.M", L""}, L"");
    std::vector<unsigned> cancelled;
    // Replaces the real cancel with a recorder, so the request stays pending and the box stays
    // open for the second cancel.
    box.cancel = [&](unsigned id) { cancelled.push_back(id); };
    box.show();
    // Waits until the apply has reached the master, so that a request is really pending when
    // Cancel comes.
    ASSERT_TRUE(SpinUntil([&] { return asked.load(); }));
    box.OnCancel();
    QTest::keyClick(&box, Qt::Key_Escape); // Escape cancels too, and does not close
    EXPECT_TRUE(box.isVisible());
    ASSERT_EQ(cancelled.size(), 2u);
    EXPECT_NE(cancelled[0], 0u) << "the pending request";
    EXPECT_EQ(cancelled[1], 0u) << "already cancelled";
    box.close();
    EXPECT_TRUE(box.isVisible()) << "only the request's end closes the box";
    Release();
    ASSERT_TRUE(SpinUntil([&] { return !box.isVisible(); }));
}

TEST_F(StepBox, ARealCancelEndsTheRequestWithTheCancelledStatus)
{
    HoldApplies();
    CDlgModeExecute box({kStepApplyMode, 0, L"RT_MODE.M", L""}, L"");
    box.show();
    ASSERT_TRUE(SpinUntil([&] { return asked.load(); }));
    box.OnCancel();
    // Five seconds is well below the 20 the master may hold its answer, so an answer in this time
    // comes from the cancel.
    ASSERT_TRUE(SpinUntil([&] { return box.Answered(); }, 5000)) << "the cancelled call returns at once";
    EXPECT_EQ(static_cast<std::uint32_t>(box.Outcome().result), 0xFFFFFFFFu);
    // The upper half is checked as well: the whole result is 0x00050001'FFFFFFFF.
    EXPECT_EQ(box.Outcome().result >> 32, 0x50001u);
    // The master is still holding the cancelled apply; opening the gate spares the teardown the
    // rest of that wait.
    Release();
}

} // namespace
