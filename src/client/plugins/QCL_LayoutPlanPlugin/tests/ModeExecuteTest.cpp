// The execution box and the local applications of a mode: one table of
// starts against a recording starter; the box's time-out, status line, bar,
// keys and hot-key line; one failure window after the box has closed.
#include "ModeTestSupport.h"

#include <QCL_PluginKit/LocalApps.h>
#include "execute/ModeExecuteDlg.h"

#include <QCL_PlexaExplorerHelper/KeyState.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/Format.h>

#include <QTimer>

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <future>

using namespace modetest;
using namespace modeplugin;
using namespace pluginkit;

namespace {

// One call that reached the recording starter. The program decides the fake's answer; the checks
// compare the command line.
struct Start {
    std::wstring program, commandLine;
};

TEST(LocalApps, StartsEachEntryAsAnArgumentListAndRecordsFailures)
{
    uitest::App();
    std::vector<Start> starts;
    // The fake answers with an errno value, 0 for a start that worked. It holds starts by
    // reference, so it must be taken out before this test returns.
    ReplaceProcessStarter([&](const std::wstring &program, const std::wstring &commandLine) {
        starts.push_back({program, commandLine});
        return program == L"/bin/missing" ? ENOENT : 0;
    });
    // commandLines and started run in parallel, one element for each start expected in the order
    // of the results. Empty vectors mean that nothing may be started.
    struct Case {
        const char *what;
        std::map<std::wstring, StringMap> extra;
        bool applyFailed;
        std::vector<std::wstring> commandLines;
        std::vector<int> started;
    };
    // A key is a number, a plus sign and the path; its value holds the arguments. Key 2+/bin/echo
    // with the value a "b c" gives "/bin/echo" a "b c": the path is put in quotes, the value
    // follows a space unchanged, and an empty value leaves no trailing space.
    const std::vector<Case> cases = {
        {"no section", {}, false, {}, {}},
        {"another section only", {{L"Other", {{L"1+/bin/true", L""}}}}, false, {}, {}},
        {"a key without + is skipped", {{kLocalAppSection, {{L"/bin/true", L"x"}}}}, false, {}, {}},
        {"path alone, path with arguments",
         {{kLocalAppSection, {{L"1+/bin/true", L""}, {L"2+/bin/echo", L"a \"b c\""}}}},
         false,
         {L"\"/bin/true\"", L"\"/bin/echo\" a \"b c\""},
         {1, 1}},
        {"a failed start, the others still start",
         {{kLocalAppSection, {{L"1+/bin/missing", L""}, {L"2+/bin/true", L""}}}},
         false,
         {L"\"/bin/missing\"", L"\"/bin/true\""},
         {0, 1}},
    };
    for (const Case &c : cases) {
        // The recorder is shared by all cases, so without this a case would be compared with the
        // starts of the one before.
        starts.clear();
        MODE_RESOURCE mode;
        mode.oid = L"RT_MODE.X";
        mode.extra = c.extra;
        std::list<LOCAL_APP_RESULT> results;
        StartLocalAppsOf(mode, results);
        // Fatal, because the loop below reads both vectors with the same index.
        ASSERT_EQ(starts.size(), c.commandLines.size()) << c.what;
        std::size_t i = 0;
        for (const LOCAL_APP_RESULT &r : results) {
            EXPECT_EQ(starts[i].commandLine, c.commandLines[i]) << c.what;
            EXPECT_EQ(r.started, c.started[i]) << c.what;
            // An error text and a failed start go together: the text is empty for started 1 and
            // filled for started 0.
            EXPECT_EQ(r.error.empty(), c.started[i] == 1) << c.what;
            ++i;
        }
        // This holds only for the case that starts /bin/missing first. Its ENOENT has to come back
        // as the system's text.
        if (!results.empty() && results.front().started == 0) {
            EXPECT_EQ(results.front().error, std::wstring(L"No such file or directory")) << c.what;
        }
    }
    // Takes out the lambda before starts goes out of scope. The next test needs the real starter.
    ReplaceProcessStarter({});
}

TEST(LocalApps, TheRealStarterRefusesRelativeAndMissingProgramsAndStartsARealOne)
{
    MODE_RESOURCE mode;
    mode.oid = L"RT_MODE.X";
    mode.extra[kLocalAppSection] = {{L"1+relative/prog", L""}, {L"2+/no/such/program", L""}, {L"3+/bin/true", L"x"}};
    std::list<LOCAL_APP_RESULT> results;
    StartLocalAppsOf(mode, results);
    ASSERT_EQ(results.size(), 3u);
    auto it = results.begin();
    EXPECT_EQ(it->started, 0);
    EXPECT_FALSE(it->error.empty());
    // The iterator moves inside the checks, so taking one check out shifts those after it to the
    // wrong result.
    EXPECT_EQ((++it)->started, 0);
    EXPECT_EQ((++it)->started, 1);
}

class ExecuteBox : public ModeFixture {
protected:
    // The replaced requests and key state would reach into the next test, and the lambdas refer to
    // locals that are gone by now. Error windows outlive the call that opened them; one left here
    // would be counted by ResultWindows in a later test.
    void TearDown() override
    {
        ReplaceModeApplyRequests({});
        SetKeyStateProvider({});
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<CErrorDlg *>(w))
                delete w;
        ModeFixture::TearDown();
    }
    static int ResultWindows()
    {
        int n = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<CErrorDlg *>(w) && w->isVisible())
                ++n;
        return n;
    }
};

TEST_F(ExecuteBox, TimingWithTAndSHeldStepsTheBarAndNeverClosesOnKeys)
{
    // The high bit marks a key as held, as in Win32's GetKeyState. The provider is set before the
    // box is built, so both keys count as held from its start.
    SetKeyStateProvider([](int vk) -> short { return vk == 'T' || vk == 'S' ? short(0x8000) : short(0); });
    // The promise keeps the apply request open until the test lets go, which leaves time to
    // examine the running box. The future is a shared one because the lambda holds it by value and
    // has to stay copyable.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Written by the request and polled here while the request blocks, hence atomic. The value 0
    // means that the request has not begun.
    std::atomic<unsigned> timeout{0};
    ReplaceModeApplyRequests([released, &timeout](const ModeApplyRequest &r, std::wstring &) {
        timeout = r.timeoutMs;
        released.wait();
        return std::uint64_t(0);
    });
    CDlgModeExecute box(nullptr, L"RT_MODE.M", L"", L"", L"");
    box.show();
    ASSERT_TRUE(SpinUntil([&] { return timeout.load() != 0; }));
    EXPECT_TRUE(box.Timing());
    EXPECT_EQ(timeout.load(), static_cast<unsigned>(-1)) << "no time-out while timing";
    // Driven by hand from a known state: the bar steps by 10 every 500 ms.
    std::vector<int> positions;
    // A tick counts 100 ms, so 60 ticks cover 6000 ms and give 12 readings, enough to pass 100
    // once. The test looks at the elapsed time and not at i, so ticks that ran before the loop do
    // no harm.
    for (int i = 0; i < 5 * 12; ++i) {
        box.Tick();
        if (box.ElapsedMs() % 500 == 0)
            positions.push_back(box.BarPosition());
    }
    bool wrapped = false;
    // Each reading is compared with the one before. After 95 the next step would pass 100, and
    // neither branch checks that pair.
    for (std::size_t i = 1; i < positions.size(); ++i) {
        if (positions[i - 1] == 100) {
            EXPECT_EQ(positions[i], 5) << "wraps from 100 to 5";
            wrapped = true;
        } else if (positions[i - 1] + 10 <= 100) {
            EXPECT_EQ(positions[i], positions[i - 1] + 10);
        }
    }
    // Without this the loop could pass without having met the wrap.
    EXPECT_TRUE(wrapped);
    // The keys are sent while the request is still held, so an answer cannot be what closes the
    // box.
    QTest::keyClick(&box, Qt::Key_Escape);
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_TRUE(box.isVisible()) << "Enter and Escape do not close the box";
    release.set_value();
    ASSERT_TRUE(SpinUntil([&] { return box.Answered(); }));
    EXPECT_EQ(box.BarPosition(), 100);
    const std::wstring total = box.StatusLine();
    // rfind from position 0 tries only the start of the line, so this is a test for a prefix.
    EXPECT_EQ(total.rfind(L"Done in", 0), 0u) << "ends with the total time";
    EXPECT_TRUE(box.isVisible()) << "lingers two seconds while timing";
    ASSERT_TRUE(SpinUntil([&] { return !box.isVisible(); }));
}

TEST_F(ExecuteBox, TheStatusLineCountsTenthsOfSeconds)
{
    SetKeyStateProvider([](int vk) -> short { return vk == 'T' || vk == 'S' ? short(0x8000) : short(0); });
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    ReplaceModeApplyRequests([released](const ModeApplyRequest &, std::wstring &) {
        released.wait();
        return std::uint64_t(0);
    });
    CDlgModeExecute box(nullptr, L"RT_MODE.M", L"", L"", L"");
    box.show();
    ASSERT_EQ(box.ElapsedMs(), 0u); // no event loop ran yet: no tick
    // One tick by hand is 100 ms, which the line shows as 0.10s.
    box.Tick();
    const std::wstring line = box.StatusLine();
    EXPECT_NE(line.find(L"(0.10s)"), std::wstring::npos) << QString::fromStdWString(line).toStdString();
    // The request must be let go and answered before the box and the promise are destroyed at the
    // end of the test.
    release.set_value();
    ASSERT_TRUE(SpinUntil([&] { return box.Answered(); }));
}

TEST_F(ExecuteBox, AHotKeyLineIsFilledThroughTheCheckedFormatAndTheBoxLingers)
{
    ReplaceModeApplyRequests([](const ModeApplyRequest &, std::wstring &) { return std::uint64_t(0); });
    CDlgModeExecute box(nullptr, L"RT_MODE.M", L"", L"", L"Ctrl + F5");
    box.show();
    EXPECT_EQ(box.HotKeyLine(), L"Hot key: Ctrl + F5");
    // No key is held here, so the lingering checked below comes from the hot key alone.
    EXPECT_FALSE(box.Timing());
    ASSERT_TRUE(SpinUntil([&] { return box.Answered(); }));
    EXPECT_TRUE(box.isVisible()) << "two seconds longer with a hot key";
    ASSERT_TRUE(SpinUntil([&] { return !box.isVisible(); }));
    // A translation with two conversions reads no missing argument: the
    // checked formatter returns it unfilled.
    EXPECT_EQ(ui::FormatLangText(L"%s %s", {std::wstring(L"Ctrl + F5")}), L"%s %s");
}

TEST_F(ExecuteBox, AFailedApplyShowsOneGenericWindowAfterTheBoxClosed)
{
    ReplaceModeApplyRequests([](const ModeApplyRequest &, std::wstring &end) {
        end.clear(); // no detail key: the generic window
        return std::uint64_t(0x0000000100000005ull);
    });
    // The value -1 means that the timer never fired. The timer is queued before the blocking call,
    // so a result of 0 also proves that it ran inside RunModeExecute.
    int windowsWhileBoxOpen = -1;
    QTimer::singleShot(0, [&] { windowsWhileBoxOpen = ResultWindows(); });
    const ModeExecuteOutcome outcome = RunModeExecute(nullptr, L"RT_MODE.M", L"", L"");
    EXPECT_TRUE(outcome.Failed());
    EXPECT_FALSE(outcome.detailsFetched);
    EXPECT_EQ(windowsWhileBoxOpen, 0);
    EXPECT_EQ(ResultWindows(), 1) << "exactly one window, after the box";
    EXPECT_TRUE(outcome.localApps.empty()) << "a failed apply starts nothing";
}

} // namespace
