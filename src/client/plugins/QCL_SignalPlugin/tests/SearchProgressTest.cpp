// The search progress window: an empty text, the bar and the cancel button
// by ticks, and the cancel of a search the master never answers (also when
// pressed before the request is out), against the fake master.
#include "SignalTestSupport.h"

#include "module/SignalModule.h"
#include "search/DlgSearchProcess.h"

#include <QCL_PlexaExplorerHelper/LocalResources.h>

#include <QProgressBar>
#include <QPushButton>

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace signaltest;
using namespace signalplugin;

namespace {

class SearchProgress : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
        EnsureTexts();
    }
    // Release comes first: a search still waiting in Held uses this fixture's mutex and condition
    // variable and has to get out before the dialog goes. Some tests leave the master with a
    // handler that never replies, so an answer is set before the base class tears down.
    void TearDown() override
    {
        Release();
        dialog.reset();
        Answer(fake::Reply(0));
        StoreFixture::TearDown();
    }
    // The callback counts how often results are handed over. Without a search argument the dialog
    // gets an empty function, which only the test with the empty text does.
    void Make(const std::wstring &text, CDlgSearchProcess::SearchFn search = {})
    {
        dialog = std::make_unique<CDlgSearchProcess>(
            false, text, [this](CDlgSearchProcess::Found &) { ++called; }, nullptr, std::move(search));
    }
    // A search held until the test releases it.
    CDlgSearchProcess::SearchFn Held()
    {
        // The wait gives up the mutex, so Release can take it. Because the predicate looks at the
        // flag, a search that begins after Release passes straight through. The results stay
        // untouched, so a released search finds nothing.
        return [this](const std::wstring &, CDlgSearchProcess::Found &, bool, int *) {
            std::unique_lock<std::mutex> g(lock);
            entered = true;
            wake.wait(g, [this] { return released; });
        };
    }
    // The flag is never set back, so one call frees the searches of the whole test.
    void Release()
    {
        std::lock_guard<std::mutex> g(lock);
        released = true;
        wake.notify_all();
    }
    // The store agent's search of the master, without time-out.
    static void MasterSearch(const std::wstring &text, CDlgSearchProcess::Found &found, bool, int *requestId)
    {
        // The list holds bare pointers into the text, which is fine as the text outlives the call.
        // The request id is passed through so that the dialog can learn it while the call is still
        // running.
        CTVKResourceAgent real(RT_SIGNAL);
        std::list<const wchar_t *> names{text.c_str()};
        real.SearchResource2(true, false, &names, &found, 0xFFFFFFFF, requestId);
    }
    std::unique_ptr<CDlgSearchProcess> dialog;
    int called = 0;
    std::mutex lock;
    std::condition_variable wake;
    bool released = false;
    // Atomic because the test reads it without the mutex while the search runs on another thread.
    std::atomic<bool> entered{false};
};

TEST_F(SearchProgress, AnEmptyTextClosesAtOnceWithoutResults)
{
    Make(L"");
    dialog->show();
    ASSERT_TRUE(SpinUntil([&] { return !dialog->Searching() && !dialog->isVisible(); }));
    EXPECT_EQ(called, 0);
    // The window closes as accepted although no results were handed over, so the result code does
    // not say that anything was found.
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

TEST_F(SearchProgress, TheBarStepsByTenAndCancelShowsAtTheTenthTick)
{
    Make(L"Demo", Held());
    // With the timer off, time passes only through Tick(), which makes the exact values below
    // possible.
    dialog->SetTimerForTest(false);
    dialog->show();
    EXPECT_EQ(dialog->Bar()->minimum(), 0);
    EXPECT_EQ(dialog->Bar()->maximum(), 100);
    // The bar gains 10 a tick and is full at the tenth; the eleventh starts it again at 5, the
    // twelfth gives 15. Cancel stays visible once shown. Elapsed grows by 550 a tick, so it is
    // 6600 at the twelfth.
    const struct {
        int tick, value;
        bool cancel;
    } cases[] = {{1, 10, false}, {9, 90, false}, {10, 100, true}, {11, 5, true}, {12, 15, true}};
    int ticks = 0;
    for (const auto &c : cases) {
        // The count carries over from row to row, eight ticks leading from the first row to the
        // second, so the rows must stay in rising order.
        while (ticks < c.tick) {
            dialog->Tick();
            ++ticks;
        }
        EXPECT_EQ(dialog->Bar()->value(), c.value) << "tick " << c.tick;
        EXPECT_EQ(dialog->CancelButton()->isVisible(), c.cancel) << "tick " << c.tick;
        EXPECT_EQ(dialog->Elapsed(), c.tick * 550);
    }
    Release();
    ASSERT_TRUE(SpinUntil([&] { return !dialog->Searching(); }));
    EXPECT_EQ(called, 1) << "the results reach the opener";
    EXPECT_EQ(dialog->Bar()->value(), 100);
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(SearchProgress, ACancelBeforeTheSearchBeginsSearchesNothing)
{
    Make(L"Demo", Held());
    dialog->SetTimerForTest(false);
    dialog->OnCancel();
    dialog->show();
    ASSERT_TRUE(SpinUntil([&] { return !dialog->Searching(); }));
    // The search function was not even entered, which is more than its results being dropped.
    EXPECT_FALSE(entered.load());
    EXPECT_EQ(called, 0);
}

TEST_F(SearchProgress, CancelEndsASearchTheMasterNeverAnswers)
{
    // An empty optional means no reply at all, and the search has no time-out, so nothing but the
    // cancel can end it.
    master->SetHandler([](const fake::Received &) -> std::optional<std::wstring> { return std::nullopt; });
    // Requests made while setting up are counted first, so that they cannot pass for the search.
    const std::size_t before = master->Requests().size();
    Make(L"Demo", MasterSearch);
    dialog->show();
    ASSERT_TRUE(master->WaitRequests(before + 1)) << "the search is out";
    for (int i = 0; i < 10; ++i)
        dialog->Tick();
    ASSERT_TRUE(dialog->CancelButton()->isVisible());
    EXPECT_TRUE(dialog->Searching()) << "no answer: still searching";
    dialog->CancelButton()->click();
    ASSERT_TRUE(SpinUntil([&] { return !dialog->Searching(); }));
    EXPECT_TRUE(dialog->Cancelled());
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(SearchProgress, ACancelBeforeTheRequestIsOutStillEndsTheSearch)
{
    master->SetHandler([](const fake::Received &) -> std::optional<std::wstring> { return std::nullopt; });
    const std::size_t before = master->Requests().size();
    // The search starts only after the cancel was pressed.
    Make(L"Demo", [this](const std::wstring &t, CDlgSearchProcess::Found &f, bool e, int *id) {
        // Blocks here until Release, so the cancel falls at a moment when no request id exists
        // yet.
        Held()(t, f, e, id);
        MasterSearch(t, f, e, id);
    });
    dialog->SetTimerForTest(false);
    dialog->show();
    ASSERT_TRUE(SpinUntil([&] { return entered.load(); }));
    dialog->OnCancel();
    EXPECT_TRUE(dialog->Cancelled());
    Release();
    ASSERT_TRUE(master->WaitRequests(before + 1));
    // The ticks cancel again once the request id is known.
    ASSERT_TRUE(SpinUntil([&] {
        // The timer is off, so the wait itself has to drive the ticks.
        dialog->Tick();
        return !dialog->Searching();
    }));
    EXPECT_FALSE(dialog->isVisible());
}

} // namespace
