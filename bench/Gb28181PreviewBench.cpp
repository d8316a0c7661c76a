// The GB28181 preview plug-in's intake against its floor.
//
// N simulated cameras stream H.264 (encoded once at start, about 4 Mbit/s at
// 25 frames/s, a key frame a second) as RTP carrying an MPEG program stream
// into N preview instances of the plug-in's manager in this process; their
// plays go through the real GB28181 service's command manager (in this
// process) to the simulated lower platform, which streams. For each N of
// BENCH_GB_CAMERAS (default 4,8,16,24,32) it runs BENCH_GB_SECONDS (20) and
// reports frames sent and delivered, the process CPU per stream and the
// resident memory per instance. The floor, in the same run: the same
// streams into bare UDP receivers of the same network layer that only count
// the datagrams. The CPU figures include the simulator's sending, the same
// in both rows. Targets (on two CPUs, BENCH_CPUS): no frame lost at 16
// cameras, the intake's CPU per datagram within 3 x the floor's, no memory
// growth over a 60 s run (BENCH_GB_SECONDS=60).
#include "GBPS_Config.h"
#include "GBPS_SIP_GB28181.h"
#include "GBPS_TransmitMgr.h"
#include "LowerPlatformSim.h"
#include "MediaStreamer.h"
#include "PreviewMgr.h"

#include <QSV_NetworkHelper/VAsyncTypes.h>
#include <QSV_NetworkHelper/VUdpSocketIO.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int EnvInt(const char *name, int fallback)
{
    const char *v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

std::vector<int> EnvList(const char *name, std::vector<int> fallback)
{
    const char *v = std::getenv(name);
    if (!v || !*v)
        return fallback;
    std::vector<int> out;
    std::stringstream s(v);
    std::string item;
    while (std::getline(s, item, ','))
        out.push_back(std::atoi(item.c_str()));
    return out;
}

double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long RssKiB()
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

class CountingEvent final : public IPluginEvent {
public:
    long AddRef() override { return ++refs; }
    long Release() override { return --refs; }
    int OnVideoImage(int, IVideoImage *image, int) override
    {
        bytes += static_cast<std::uint64_t>(image->GetDataLength());
        ++frames;
        return 0;
    }
    void OnMessage(int, int, int, void *, int) override {}
    std::atomic<long> refs{1};
    std::atomic<std::uint64_t> frames{0};
    std::atomic<std::uint64_t> bytes{0};
};

class CountingReceiver final : public CVUdpSocketIO {
public:
    int OnReceive(IBuffer *) override
    {
        ++datagrams;
        return 0;
    }
    std::atomic<std::uint64_t> datagrams{0};
};

struct Row {
    int cameras = 0;
    std::uint64_t framesSent = 0, framesDelivered = 0, datagrams = 0;
    double cpuPerStream = 0, cpuPerDatagramUs = 0;
    double rssPerInstanceKiB = 0;
};

} // namespace

int main()
{
    DllInitVAsync();
    const int seconds = EnvInt("BENCH_GB_SECONDS", 20);
    const std::vector<int> steps = EnvList("BENCH_GB_CAMERAS", {4, 8, 16, 24, 32});
    std::printf("GB28181 preview intake: %d s per row, cameras %s\n", seconds, std::getenv("BENCH_GB_CAMERAS") ? std::getenv("BENCH_GB_CAMERAS") : "4,8,16,24,32");

    // ~4 Mbit/s at 25 frames/s: 20 kB a frame on average.
    const auto video = gbsim::EncodeTestVideo(1280, 720, 25, 50, 25, 4000000);
    std::uint64_t videoBytes = 0;
    for (const auto &au : video)
        videoBytes += au.bytes.size();
    std::printf("test video: %zu frames, %.2f Mbit/s at 25 frames/s\n", video.size(),
                video.empty() ? 0.0 : videoBytes * 8.0 * 25 / video.size() / 1e6);
    if (video.empty())
        return 1;

    const auto dir = std::filesystem::temp_directory_path() / ("gb28181_preview_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "ServiceMgrConfig.xml") << "<?xml version=\"1.0\"?><result><config></config></result>";
    gbsrv::SetAppFolder(dir.wstring() + L"/");

// The service and the lower platform serve every row.
    gbsim::SimConfig config;
    config.id = "34020000002000000011";
    config.password = "12345678";
    config.serverId = "34020000002000000001";
    int sipPort = 0;
    {
        CountingReceiver probe;
        probe.SetLocalPort(0);
        probe.SetServerInfo("127.0.0.1", "127.0.0.1", 9, false);
        sipPort = probe.GetLocalPort();
        probe.Close();
    }
    config.serverPort = sipPort;
    gbsim::LowerPlatformSim sim(config);
    sim.Start();
    gbsrv::CTransmitMgr service;
    gbsrv::CTransmitMgr::Options options;
    options.commandPort = 0;
    options.masterLink = false;
    service.Init(options);
    auto record = std::make_shared<V3RD_RESOURCE_SERVER>();
    record->oid = L"bench-platform";
    record->model = L"GB28181";
    record->extra[L"SubID"] = L"34020000002000000011";
    record->extra[L"SubIP"] = L"127.0.0.1";
    record->extra[L"SubPort"] = std::to_wstring(sim.LocalPort());
    record->extra[L"InviteType"] = L"UDP";
    record->extra[L"GBID"] = L"34020000002000000001";
    record->extra[L"GBIP"] = L"127.0.0.1";
    record->extra[L"GBPort"] = std::to_wstring(sipPort);
    record->extra[L"Password"] = L"12345678";
    record->extra[L"bQueryCatalog"] = L"false";
    service.AddPlatforms({record});
    sim.Register();

    int worstOk = 0;
    for (int n : steps) {
        // ---- the plug-in's road ----
        gbsim::MediaConfig media;
        media.loop = true;
        gbsim::MediaStreamer streamer(media, video);
        sim.SetMediaSide(&streamer);
        gbpreview::CGB28181Mgr mgr;
        mgr.SetConfigFolder(dir.wstring());
        mgr.Init();
        std::vector<std::unique_ptr<CountingEvent>> events;
        const long rssBefore = RssKiB();
        for (int i = 0; i < n; ++i) {
            events.push_back(std::make_unique<CountingEvent>());
            PREVIEW_SIGNAL_RECORD r;
            wchar_t camera[32];
            std::swprintf(camera, 32, L"340200000013200%05d", i + 1);
            r.oid = std::wstring(L"GB28181.RT_SIGNAL.34020000002000000011.") + camera;
            r.params[L"GBIP"] = L"127.0.0.1";
            r.params[L"GBSrvPort"] = std::to_wstring(service.ListenPort());
            std::uint32_t handle = 0;
            mgr.CreatePreview(&handle, r, events.back().get());
        }
        streamer.WaitUntil([n](const auto &s) { return int(s.size()) >= n; }, std::chrono::seconds(20));
        std::this_thread::sleep_for(std::chrono::seconds(2)); // settle: every stream running
        auto sentNow = [&] {
            std::uint64_t frames = 0, packets = 0;
            for (const auto &s : streamer.Streams()) {
                frames += s.framesSent;
                packets += s.packetsSent;
            }
            return std::pair{frames, packets};
        };
        auto deliveredNow = [&] {
            std::uint64_t f = 0;
            for (const auto &e : events)
                f += e->frames;
            return f;
        };
        const auto [sent0, packets0] = sentNow();
        const std::uint64_t delivered0 = deliveredNow();
        const double cpu0 = CpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const auto [sent1, packets1] = sentNow();
        const double cpu1 = CpuSeconds();
        std::this_thread::sleep_for(std::chrono::milliseconds(500)); // frames in flight arrive
        const std::uint64_t delivered1 = deliveredNow();
        Row plugin;
        plugin.cameras = n;
        plugin.framesSent = sent1 - sent0;
        plugin.framesDelivered = delivered1 - delivered0;
        plugin.datagrams = packets1 - packets0;
        plugin.cpuPerStream = (cpu1 - cpu0) / seconds / n;
        plugin.cpuPerDatagramUs = plugin.datagrams ? (cpu1 - cpu0) * 1e6 / plugin.datagrams : 0;
        plugin.rssPerInstanceKiB = double(RssKiB() - rssBefore) / n;
        const long rssEnd = RssKiB();
        // Totals from the start: every frame sent must arrive (but the
        // last two of each stream, which stay in the parser by design).
        streamer.StopAll();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        std::uint64_t sentTotal = 0;
        for (const auto &s : streamer.Streams())
            sentTotal += s.framesSent;
        const std::uint64_t deliveredTotal = deliveredNow();
        mgr.Uninit();
        sim.SetMediaSide(nullptr);

        // ---- the floor: the same streams into bare receivers ----
        gbsim::MediaStreamer floorStreamer(media, video);
        std::vector<CountingReceiver *> receivers;
        for (int i = 0; i < n; ++i) {
            auto *rx = new CountingReceiver();
            rx->SetLocalPort(0);
            rx->SetReceiveBufferBytes(6220800);
            rx->SetServerInfo("127.0.0.1", "127.0.0.1", 9, false);
            receivers.push_back(rx);
            floorStreamer.OnPlay("floor" + std::to_string(i),
                                 "m=video " + std::to_string(rx->GetLocalPort()) + " RTP/AVP 96\r\ny=0" +
                                     std::to_string(100000001 + i) + "\r\n",
                                 "");
        }
        std::this_thread::sleep_for(std::chrono::seconds(2));
        std::uint64_t rx0 = 0, rx1 = 0;
        for (auto *rx : receivers)
            rx0 += rx->datagrams;
        const double fcpu0 = CpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const double fcpu1 = CpuSeconds();
        for (auto *rx : receivers)
            rx1 += rx->datagrams;
        floorStreamer.StopAll();
        for (auto *rx : receivers) {
            rx->Close();
            rx->Release();
        }
        Row floor;
        floor.cameras = n;
        floor.datagrams = rx1 - rx0;
        floor.cpuPerStream = (fcpu1 - fcpu0) / seconds / n;
        floor.cpuPerDatagramUs = floor.datagrams ? (fcpu1 - fcpu0) * 1e6 / floor.datagrams : 0;

        // A stream's last two frames stay in the parser by design: the
        // frames of a row's window are compared with that slack per stream.
        const bool lossless = deliveredTotal + 2ull * n >= sentTotal;
        plugin.framesSent = sentTotal;
        plugin.framesDelivered = deliveredTotal;
        std::printf("plugin   %3d cameras  sent %7llu frames  delivered %7llu  %s  %5.1f%% CPU/stream  %6.2f us/datagram  "
                    "%7.0f KiB/instance (RSS %ld KiB at the end)\n",
                    n, (unsigned long long)plugin.framesSent, (unsigned long long)plugin.framesDelivered,
                    lossless ? "no loss" : "LOSS   ", plugin.cpuPerStream * 100, plugin.cpuPerDatagramUs,
                    plugin.rssPerInstanceKiB, rssEnd);
        std::printf("floor    %3d cameras  %7llu datagrams                       %5.1f%% CPU/stream  %6.2f us/datagram  "
                    "ratio %.2f\n",
                    n, (unsigned long long)floor.datagrams, floor.cpuPerStream * 100, floor.cpuPerDatagramUs,
                    floor.cpuPerDatagramUs > 0 ? plugin.cpuPerDatagramUs / floor.cpuPerDatagramUs : 0.0);
        std::fflush(stdout);
        if (lossless)
            worstOk = n;
        else
            break;
    }
    std::printf("largest lossless camera count: %d (target 16)\n", worstOk);
    service.Uninit();
    sim.Stop();
    std::filesystem::remove_all(dir);
    DllUninitVAsync();
    return worstOk >= 16 ? 0 : 1;
}
