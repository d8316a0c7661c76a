// A signal dropped on the wall view until the processor hears the open
// command, against the floor of the same open asked directly.
//
// The real master with the demo wall on the text-protocol simulator
// (127.0.0.1), the client core logged in, the wall view in the test host
// with the test signal source. One round: the drag-enter, drag-move and
// drop events on the canvas at unit 0-0 with the source's drag data, until
// the simulator has logged the open command; the window is then closed and
// its close awaited (not measured). The floor: CreateMultiWndSTL called from
// the same process with the same wall, rectangle, type and signal, timed to
// the same log line. BENCH_ROUNDS rounds of each (default 200, after 5 not
// measured); median and p99 of both and their ratios (target: at most 1.3).
#include "WallViewE2EFixture.h"

#include "BenchSupport.h"
#include "TestSignalSource.h"

#include <QCL_PlexaProtocolHelper/WindowApi.h>

#include <chrono>
#include <cstdio>

using namespace wallview_e2e;
using walltest::TestSignalSource;
using Clock = std::chrono::steady_clock;

namespace {

class WallDropBench : public WallViewE2E {
protected:
    std::size_t Opens()
    {
        std::size_t n = 0;
        for (const auto &c : sim.Commands())
            n += c.rfind("<open,", 0) == 0 ? 1 : 0;
        return n;
    }
    // Waits for the simulator's next open line; the time it took.
    double WaitOpen(std::size_t before, Clock::time_point from)
    {
        while (Opens() == before)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 0);
        return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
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
};

TEST_F(WallDropBench, DropToOpenCommandAgainstTheDirectRequest)
{
    const int rounds = static_cast<int>(bench::EnvNumber("BENCH_ROUNDS", 200));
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

    std::vector<double> drop, floor;
    for (int i = 0; i < rounds + 5; ++i) {
        // Through the wall view.
        auto data = TestSignalSource::Instance().MakeDragData({signal});
        std::size_t before = Opens();
        Clock::time_point t0 = Clock::now();
        SendDragAndDrop(canvas, data.get(), at);
        const double viaDrop = WaitOpen(before, t0);
        CloseAll(canvas);
        // Directly.
        CREATE_WALL_WND_PARAM p;
        p.oid = e2e::kE2eWall;
        p.window = {e2e::E2eWindow({0, 0, 1920, 1080})};
        before = Opens();
        t0 = Clock::now();
        std::list<WALL_WND_OPRESULT<WndOpresultIndex>> out;
        std::wstring end;
        std::thread request([&] { CreateMultiWndSTL({p}, out, end, e2e::kE2eWaitMs); });
        const double direct = WaitOpen(before, t0);
        request.join();
        CloseAll(canvas);
        if (i >= 5) {
            drop.push_back(viaDrop);
            floor.push_back(direct);
        }
    }
    TestSignalSource::Instance().Stop();
    const double dMed = bench::Percentile(drop, 0.5), dP99 = bench::Percentile(drop, 0.99);
    const double fMed = bench::Percentile(floor, 0.5), fP99 = bench::Percentile(floor, 0.99);
    std::printf("wall drop to open command, %d rounds (%s)\n", rounds, bench::LoadLine().c_str());
    std::printf("  drop:   median %.2f ms, p99 %.2f ms\n", dMed, dP99);
    std::printf("  direct: median %.2f ms, p99 %.2f ms\n", fMed, fP99);
    bench::CheckAtMost("median ratio drop / direct", fMed > 0 ? dMed / fMed : 0, 1.3);
    bench::CheckAtMost("p99 ratio drop / direct", fP99 > 0 ? dP99 / fP99 : 0, 1.3);
    bench::Summary();
}

} // namespace
