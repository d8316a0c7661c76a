// A signal dropped on the wall view until the processor hears the open
// command, against the floor of the same open asked directly.
//
// The real master with the demo wall on the text-protocol simulator
// (127.0.0.1), the client core logged in, the wall view in the test host
// with the test signal source. One round: the drag-enter, drag-move and
// drop events on the canvas at unit 0-0 with the source's drag data, until
// the simulator has logged the open command; the window is then closed and
// its close awaited (not measured). The floor is what a drop must do at the
// least: the open request the drop made (CreateMultiWndSTL with the wall,
// rectangle, window type, style and signal the source's handler sent, read
// from the drop it recorded), handed from the GUI thread to a thread that
// already waits for it, as the drop's request goes to the source's worker,
// timed to the same log line. The GUI thread must not wait on the network,
// so the hand-off is the drop's work too; a thread started for each request
// is not (a new thread the scheduler places on its parent's processor waits
// there behind the GUI thread for the scheduler's slice: 1-3 ms).
// The drop's side begins at the release (the drop event; the drag's enter
// and move come before, while the operator moves over the wall). Each side
// ends when the simulator received the open command, by the time
// it took on arrival; meanwhile the GUI thread waits in its event loop as
// the product's does, woken by a 1 ms timer to look at the simulator's log.
// It does not spin: a request thread woken while the GUI thread spun was
// often placed on the GUI thread's processor and waited there up to the
// scheduler's slice (perf sched: 3-9 ms, most of both sides' late wakes).
// BENCH_REPEATS blocks (5, at least 5) of BENCH_ROUNDS rounds of each
// (default 200, after 5 not measured); each block's median and p99 of both
// and their ratios; the targets (at most 1.3) hold the median of the
// blocks' ratios, printed with the lowest and highest block, as the other
// benches hold theirs: a p99 of 200 rounds is their second slowest, which
// one late wake of either side decides.
#include "WallViewE2EFixture.h"

#include "BenchSupport.h"
#include "TestSignalSource.h"

#include <QCL_PlexaProtocolHelper/WindowApi.h>

#include <QDropEvent>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>

using namespace wallview_e2e;
using walltest::TestSignalSource;
using Clock = std::chrono::steady_clock;

namespace {

// One thread that waits for work and runs it, one piece at a time: the
// floor's stand-in for the source's request worker, without its queue of
// answers back to the GUI thread.
class WaitingThread {
public:
    WaitingThread()
        : thread_([this] {
              std::unique_lock lock(lock_);
              for (;;) {
                  wake_.wait(lock, [&] { return stop_ || work_; });
                  if (!work_)
                      return;
                  std::function<void()> work = std::move(work_);
                  work_ = nullptr;
                  lock.unlock();
                  work();
                  lock.lock();
              }
          })
    {
    }
    ~WaitingThread()
    {
        {
            std::lock_guard lock(lock_);
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    void Post(std::function<void()> work)
    {
        {
            std::lock_guard lock(lock_);
            work_ = std::move(work);
        }
        wake_.notify_one();
    }

private:
    std::mutex lock_;
    std::condition_variable wake_;
    std::function<void()> work_;
    bool stop_ = false;
    std::thread thread_; // last: it starts once the members above exist
};

class WallDropBench : public WallViewE2E {
protected:
    // Moves past the commands the simulator has received so far.
    void SkipLogged() { logged += sim.ArrivalsFrom(logged).size(); }
    // Waits in the GUI thread's event loop for the simulator's next open
    // command; the time from `from` to its arrival. Each look reads only the
    // commands not yet seen, so it holds the simulator's log for no longer
    // than a copy of those.
    double WaitOpen(Clock::time_point from)
    {
        Clock::time_point at{};
        bool seen = false;
        auto look = [&] {
            for (const auto &a : sim.ArrivalsFrom(logged)) {
                ++logged;
                if (a.command.rfind("<open,", 0) == 0) {
                    at = a.at;
                    seen = true;
                    break;
                }
            }
            return seen;
        };
        const Clock::time_point until = Clock::now() + std::chrono::milliseconds(e2e::kE2eWaitMs);
        while (!look() && Clock::now() < until)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        EXPECT_TRUE(seen) << "the simulator received no open command";
        return std::chrono::duration<double, std::milli>(at - from).count();
    }
    // Closes the window the round opened once the canvas shows it.
    void CloseAll(CTVKWall *canvas)
    {
        Spin([&] { return !canvas->Windows().empty(); });
        std::set<std::uint32_t> ids;
        for (CTVKWnd *w : canvas->Windows())
            ids.insert(w->Id());
        std::map<std::uint32_t, std::uint64_t> closed;
        std::wstring end;
        CloseMultiWndSTL(e2e::kE2eWall, ids, 0, closed, end, e2e::kE2eWaitMs, false, nullptr);
        Spin([&] { return canvas->Windows().empty(); });
    }
    std::size_t logged = 0; // the simulator's commands looked at
};

TEST_F(WallDropBench, DropToOpenCommandAgainstTheDirectRequest)
{
    const int rounds = static_cast<int>(bench::EnvNumber("BENCH_ROUNDS", 200));
    const int blocks = std::max(5, static_cast<int>(bench::EnvNumber("BENCH_REPEATS", 5)));
    UnRegisterITVKWndAgent(&agent);
    TestSignalSource::Instance().Start();
    StartView();
    ASSERT_TRUE(Spin([&] { return host->TabCount() == 1; }));
    CTVKWall *canvas = mgr().Canvas(e2e::kE2eWall);
    ASSERT_NE(canvas, nullptr);
    ASSERT_TRUE(Spin([&] { return canvas->WindowsLoaded() && canvas->CellWidth() > 0; }));
    auto signal = std::make_shared<TVK_RESOURCE>();
    signal->oid = e2e::kE2eSignal;
    signal->type = RT_SIGNAL;
    const QPoint at = canvas->GetGridOrigin(0) + QPoint(canvas->CellWidth() / 2, canvas->CellHeight() / 2);

    std::vector<double> drop, floor, medianRatios, p99Ratios;
    // The direct request of a round and its answer; before the thread, so
    // that they outlive a request still running when a check ends the test.
    struct Direct {
        CREATE_WALL_WND_PARAM p;
        std::atomic<bool> answered{false};
        std::uint64_t result = 0;
    } direct;
    WaitingThread requests;
    // Wakes the GUI thread's wait to look at the simulator's log; started
    // before the rounds so that neither side pays for its start.
    QTimer look;
    look.start(1);
    std::printf("wall drop to open command, %d blocks of %d rounds (%s)\n", blocks, rounds, bench::LoadLine().c_str());
    for (int i = 0; i < blocks * rounds + 5; ++i) {
        // Through the wall view.
        auto data = TestSignalSource::Instance().MakeDragData({signal});
        const std::size_t dropsBefore = TestSignalSource::Instance().Drops().size();
        // The drag comes over the wall (enter, a move) before the operator
        // lets go: the drop's time runs from the release, as he waits.
        QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(canvas, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(canvas, &move);
        SkipLogged();
        Clock::time_point t0 = Clock::now();
        QDropEvent release(QPointF(at), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(canvas, &release);
        const double viaDrop = WaitOpen(t0);
        // The request the drop's handler sent, as the source recorded it
        // with its answer.
        ASSERT_TRUE(Spin([&] { return TestSignalSource::Instance().Drops().size() > dropsBefore; }));
        const TestSignalSource::Drop dropped = TestSignalSource::Instance().Drops().back();
        ASSERT_EQ(dropped.result, qsvtest::Master(0));
        ASSERT_EQ(dropped.signalIds, std::vector<std::wstring>{e2e::kE2eSignal});
        CloseAll(canvas);
        // Directly: the same request from a waiting thread.
        direct.p.oid = dropped.wallId;
        direct.p.window = {e2e::E2eWindow(dropped.rect, dropped.windowType)};
        direct.answered = false;
        SkipLogged();
        t0 = Clock::now();
        requests.Post([&direct] {
            std::list<WALL_WND_OPRESULT<WndOpresultIndex>> out;
            std::wstring end;
            direct.result = CreateMultiWndSTL({direct.p}, out, end, e2e::kE2eWaitMs);
            direct.answered = true;
        });
        const double viaRequest = WaitOpen(t0);
        ASSERT_TRUE(Spin([&] { return direct.answered.load(); }));
        ASSERT_EQ(direct.result, qsvtest::Master(0));
        CloseAll(canvas);
        if (i < 5)
            continue;
        drop.push_back(viaDrop);
        floor.push_back(viaRequest);
        if (static_cast<int>(drop.size()) < rounds)
            continue;
        const double dMed = bench::Percentile(drop, 0.5), dP99 = bench::Percentile(drop, 0.99);
        const double fMed = bench::Percentile(floor, 0.5), fP99 = bench::Percentile(floor, 0.99);
        std::printf("  block %zu: drop median %.2f ms, p99 %.2f ms; direct median %.2f ms, p99 %.2f ms\n",
                    medianRatios.size() + 1, dMed, dP99, fMed, fP99);
        medianRatios.push_back(fMed > 0 ? dMed / fMed : 0);
        p99Ratios.push_back(fP99 > 0 ? dP99 / fP99 : 0);
        drop.clear();
        floor.clear();
    }
    TestSignalSource::Instance().Stop();
    const bench::Spread med = bench::SpreadOf(medianRatios), p99 = bench::SpreadOf(p99Ratios);
    std::printf("  median ratio drop / direct per block: %s\n", bench::SpreadText(med).c_str());
    std::printf("  p99 ratio drop / direct per block: %s\n", bench::SpreadText(p99).c_str());
    const std::string ofBlocks = ", median of " + std::to_string(medianRatios.size()) + " blocks";
    bench::CheckAtMost("median ratio drop / direct" + ofBlocks, med.median, 1.3);
    bench::CheckAtMost("p99 ratio drop / direct" + ofBlocks, p99.median, 1.3);
    bench::Summary();
}

} // namespace
