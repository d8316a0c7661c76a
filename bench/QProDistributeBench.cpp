// The HTTP-controlled processor's distribution pass: a decoded 1920 x 1080
// mosaic cut into its 64 input tiles and 4 camera quarters, each queued on
// the record of its signal, then one preview frame per record (JPEG at
// OpenCV's default quality, frame built, handed to the record's viewer), as
// CQProEchoServer's distribution thread does it; against the floor,
// cv::imencode of the same 68 views alone at the same quality. Tiles per
// second on one core (the program runs on one thread): BENCH_REPEATS rounds
// (default 5, at least 5) of the floor then the pass, BENCH_SECONDS
// (default 3) each; the target holds the median of the rounds' ratios,
// printed with the lowest and highest round.
#include "BenchTargets.h"
#include "QProEchoServer.h"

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
using bench::EnvInt;
using bench::Median;

class BenchServer : public echo::CQProEchoServer {
public:
    std::uint64_t EnumResources(int, TVK_RESOURCE_LIST &, bool) override { return 0; }
};

} // namespace

int main()
{
    const int repeats = std::max(5, EnvInt("BENCH_REPEATS", 5));
    const int seconds = EnvInt("BENCH_SECONDS", 3);
    DllInitVAsync();
    BenchServer server;
    auto p = std::make_shared<PROCESSOR_RESOURCE>();
    p->oid = L"RT_PROCESSOR.qbench";
    p->type = RT_PROCESSOR;
    p->model = L"Q Series";
    server.SetProcessorList({p});
    server.SetEchoProcessor(p);
    std::set<int> inputs;
    for (int i = 0; i < 64; ++i)
        inputs.insert(i);
    echo::CQProEchoServer::StreamMap streams;
    for (int d = 0; d < 4; ++d) {
        QProcessor::QProLayerSource source;
        source.sourceType = 3;
        source.inputId = 0;
        source.decodeId = d;
        source.streamId = d + 1;
        streams[echo::QProCameraKey(source.streamId)] = source;
    }
    server.SetCutTables(inputs, streams);
    // One signal per tile and quarter, each with one viewer (not connected:
    // the send is refused at once, so the sending itself is not measured).
    std::vector<int> keys(inputs.begin(), inputs.end());
    for (const auto &[key, source] : streams)
        keys.push_back(key);
    std::vector<CVSocketIO *> viewers;
    for (int key : keys) {
        auto record = server.AddSignal(L"RT_SIGNAL.qbench" + std::to_wstring(key), L"bench", -1);
        record->SetChannel(key, p->oid);
        viewers.push_back(new CVSocketIO());
        record->AddViewer(viewers.back());
    }
    const cv::Mat mosaic = GradientMosaic();
    std::map<int, cv::Mat> views;
    server.CutEchoImage(mosaic, views);

    std::vector<double> path, floor, ratios;
    std::vector<std::uint8_t> jpeg;
    jpeg.reserve(65536);
    for (int r = 0; r < repeats; ++r) {
        floor.push_back(bench::PerSecond(
            [&] {
                for (const auto &[key, view] : views)
                    cv::imencode(".jpg", view, jpeg);
            },
            seconds));
        path.push_back(bench::PerSecond([&] { server.DistributePicture(mosaic); }, seconds));
        ratios.push_back(floor.back() > 0 ? path.back() / floor.back() : 0);
    }
    const double tiles = static_cast<double>(views.size());
    const double p50 = Median(path) * tiles, f50 = Median(floor) * tiles;
    std::printf("q.series distribution, 1920 x 1080 mosaic -> %zu JPEG frames (64 tiles, 4 camera quarters), "
                "%d rounds x %d s, one thread\n",
                views.size(), repeats, seconds);
    std::printf("  %-44s %10.1f tiles/s (median)\n", "distribution pass (cut, encode, frame)", p50);
    std::printf("  %-44s %10.1f tiles/s (median)\n", "floor: cv::imencode of the same views", f50);
    const bench::Spread x = bench::SpreadOf(ratios);
    std::printf("  pass / floor per round: %s\n", bench::SpreadText(x).c_str());
    bench::CheckAtLeast("ratio pass / floor (median of " + std::to_string(ratios.size()) + " rounds)", x.median, 0.6);
    for (auto *v : viewers)
        v->Release();
    return bench::Summary(0);
}
