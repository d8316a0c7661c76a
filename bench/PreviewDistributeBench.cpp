// The preview service's distribution path: a decoded 1920 x 1080 mosaic cut
// into its four quarters, each shrunk by 0.5 and queued on the record of the
// signal shown there, then one preview frame per record (JPEG at OpenCV's
// default quality, frame built, handed to the record's viewer), as the
// 600-series echo server's distribution thread does it; against the floor,
// cv::imencode of the same four 480 x 270 pictures alone at the same quality.
// Frames per second on one core (the program runs on one thread):
// BENCH_REPEATS rounds (default 5, at least 5) of the floor then the path,
// BENCH_SECONDS (default 3) each; the target holds the median of the
// rounds' ratios, printed with the lowest and highest round.
#include "BenchTargets.h"
#include "Orv600EchoServer.h"
#include "RateSupport.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_NetworkHelper/VSocketIO.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include "PreviewBenchSupport.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

using namespace previewbench;

// A server whose processor list is set by the program (no master).
class BenchServer : public echo::COrv600EchoServer {
public:
    std::uint64_t EnumResources(int, TVK_RESOURCE_LIST &, bool) override { return 0; }
};

} // namespace

int main()
{
    const int repeats = std::max(5, bench::EnvInt("BENCH_REPEATS", 5));
    const int seconds = bench::EnvInt("BENCH_SECONDS", 3);
    DllInitVAsync();
    BenchServer server;
    auto p = std::make_shared<PROCESSOR_RESOURCE>();
    p->oid = L"RT_PROCESSOR.bench";
    p->type = RT_PROCESSOR;
    p->model = L"ORV 600T";
    server.SetProcessorList({p});
    server.SetEchoProcessor(p);
    server.scaleFactor = 0.5;
    // Four signals on inputs 1 to 4, each with one viewer (not connected:
    // the send is refused at once, so the sending itself is not measured).
    std::vector<CVSocketIO *> viewers;
    for (int i = 1; i <= 4; ++i) {
        auto record = server.AddSignal(L"RT_SIGNAL.bench" + std::to_wstring(i), L"bench", -1);
        record->SetChannel(i, p->oid);
        viewers.push_back(new CVSocketIO());
        record->AddViewer(viewers.back());
    }
    echo::EchoImageFrame frame;
    frame.image = GradientMosaic();
    frame.quarterChannels = {0, 1, 2, 3};

    std::vector<cv::Mat> quarters;
    for (auto &[input, q] : echo::SplitQuadrants(frame.image, frame.quarterChannels)) {
        cv::Mat small;
        cv::resize(q, small, cv::Size(), 0.5, 0.5, cv::INTER_LINEAR);
        quarters.push_back(small);
    }
    std::vector<double> path, floor, ratios;
    std::vector<std::uint8_t> jpeg;
    jpeg.reserve(102400);
    for (int r = 0; r < repeats; ++r) {
        floor.push_back(bench::PerSecond(
            [&] {
                for (const cv::Mat &q : quarters)
                    cv::imencode(".jpg", q, jpeg);
            },
            seconds));
        path.push_back(bench::PerSecond([&] { server.DistributeFrame(frame); }, seconds));
        ratios.push_back(floor.back() > 0 ? path.back() / floor.back() : 0);
    }
    const double p50 = bench::Median(path), f50 = bench::Median(floor);
    std::printf(
        "preview distribution, 1920 x 1080 mosaic -> four 480 x 270 JPEG frames, %d rounds x %d s, one thread\n",
        repeats, seconds);
    std::printf("  %-44s %10.1f mosaics/s (median)\n", "distribution path (cut, scale, encode, frame)", p50);
    std::printf("  %-44s %10.1f mosaics/s (median)\n", "floor: cv::imencode of the four pictures", f50);
    const bench::Spread x = bench::SpreadOf(ratios);
    std::printf("  path / floor per round: %s\n", bench::SpreadText(x).c_str());
    bench::CheckAtLeast("ratio path / floor (median of " + std::to_string(ratios.size()) + " rounds)", x.median, 0.6);
    for (auto *v : viewers)
        v->Release();
    return bench::Summary(0);
}
