// The GB28181 preview plug-in's intake against its floor.
//
// N simulated cameras stream H.264 (encoded once at start, about 4 Mbit/s at
// 25 frames/s, a key frame a second) as RTP carrying an MPEG program stream
// into N preview instances of the plug-in's manager; their plays go through
// the real GB28181 service's command manager to the simulated lower
// platform, which streams. The sender (simulator, streams and service) runs
// in a forked process of its own, so the CPU figures of the intake are this
// process's alone; the sender's own cost is shown beside them. For each N of
// BENCH_GB_CAMERAS (default 4,8,16,24,32) it runs BENCH_GB_SECONDS (20) and
// reports frames sent and delivered, the intake's CPU per stream and per
// datagram, the resident memory per instance and its growth over the
// measured window. The floor, in the same run: the same streams into bare
// UDP receivers of the same network layer that only count the datagrams.
// Targets (on two CPUs: taskset -c A,B, both processes on them): no frame
// lost at 16 cameras, the intake's CPU per datagram within 3 x the floor's,
// no memory growth over a 60 s run (BENCH_GB_SECONDS=60).
#include "BenchTargets.h"
#include "GBPS_Config.h"
#include "GBPS_SIP_GB28181.h"
#include "GBPS_TransmitMgr.h"
#include "LowerPlatformSim.h"
#include "MediaStreamer.h"
#include "PreviewMgr.h"

#include <QSV_CommonHelper/ConfigItems.h>
#include <QSV_CommonHelper/ServiceAuth.h>
#include <devtest/children.h>
#include <devtest/temp_dirs.h>
#include <QSV_NetworkHelper/VAsyncTypes.h>
#include <QSV_NetworkHelper/VUdpSocketIO.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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
    std::uint64_t framesSent = 0, framesDelivered = 0, datagrams = 0;
    double cpuPerStream = 0, cpuPerDatagramUs = 0, senderCpuPerDatagramUs = 0;
};

// One line each way between the intake (parent) and the sender (child).
class Pipe {
public:
    Pipe(FILE *in, FILE *out) : m_in(in), m_out(out) {}
    std::string Ask(const std::string &command)
    {
        std::fprintf(m_out, "%s\n", command.c_str());
        std::fflush(m_out);
        return Line();
    }
    std::string Line()
    {
        char line[256];
        if (!std::fgets(line, sizeof line, m_in))
            return {};
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        return s;
    }
    void Say(const std::string &reply)
    {
        std::fprintf(m_out, "%s\n", reply.c_str());
        std::fflush(m_out);
    }

private:
    FILE *m_in;
    FILE *m_out;
};

// The sending side: the simulated lower platform, its streams and the
// GB28181 service whose command port the plug-in's instances use. It answers
// the intake's commands: "plug" (streams for the service's plays), "floor"
// (streams for "play PORT I"), "wait N", "count", "stop", "unplug", "quit";
// "count" and "stop" answer frames, datagrams and this process's CPU seconds.
// `dir` is the settings folder both sides share: the service makes the
// services' secret there at its start, and the plug-in's connections present
// it from there, as they do beside a real service.
int RunSender(Pipe pipe, const std::filesystem::path &dir)
{
    DllInitVAsync();
    // ~4 Mbit/s at 25 frames/s: 20 kB a frame on average.
    const auto video = gbsim::EncodeTestVideo(1280, 720, 25, 50, 25, 4000000);
    std::uint64_t videoBytes = 0;
    for (const auto &au : video)
        videoBytes += au.bytes.size();
    std::printf("test video: %zu frames, %.2f Mbit/s at 25 frames/s\n", video.size(),
                video.empty() ? 0.0 : videoBytes * 8.0 * 25 / video.size() / 1e6);
    std::fflush(stdout);
    if (video.empty()) {
        pipe.Say("fail");
        DllUninitVAsync();
        return 1;
    }

    std::ofstream(dir / "ServiceMgrConfig.xml") << "<?xml version=\"1.0\"?><result><config></config></result>";
    gbsrv::SetAppFolder(dir.wstring() + L"/");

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
    pipe.Say("ready " + std::to_string(service.ListenPort()));

    gbsim::MediaConfig media;
    media.loop = true;
    std::unique_ptr<gbsim::MediaStreamer> streamer;
    auto totals = [&] {
        std::uint64_t frames = 0, packets = 0;
        if (streamer)
            for (const auto &s : streamer->Streams()) {
                frames += s.framesSent;
                packets += s.packetsSent;
            }
        char line[128];
        std::snprintf(line, sizeof line, "%llu %llu %.6f", (unsigned long long)frames, (unsigned long long)packets,
                      CpuSeconds());
        return std::string(line);
    };
    for (;;) {
        const std::string command = pipe.Line();
        if (command.empty() || command == "quit")
            break;
        std::istringstream words(command);
        std::string verb;
        words >> verb;
        if (verb == "plug" || verb == "floor") {
            streamer = std::make_unique<gbsim::MediaStreamer>(media, video);
            if (verb == "plug")
                sim.SetMediaSide(streamer.get());
            pipe.Say("ok");
        } else if (verb == "play" && streamer) {
            int port = 0, i = 0;
            words >> port >> i;
            streamer->OnPlay("floor" + std::to_string(i),
                             "m=video " + std::to_string(port) + " RTP/AVP 96\r\ny=0" +
                                 std::to_string(100000001 + i) + "\r\n",
                             "");
            pipe.Say("ok");
        } else if (verb == "wait" && streamer) {
            int n = 0;
            words >> n;
            streamer->WaitUntil([n](const auto &s) { return int(s.size()) >= n; }, std::chrono::seconds(20));
            pipe.Say("ok " + std::to_string(streamer->Streams().size()));
        } else if (verb == "count") {
            pipe.Say(totals());
        } else if (verb == "stop" && streamer) {
            streamer->StopAll();
            pipe.Say(totals());
        } else if (verb == "unplug") {
            sim.SetMediaSide(nullptr);
            streamer.reset();
            pipe.Say("ok");
        } else {
            pipe.Say("unknown");
        }
    }
    sim.SetMediaSide(nullptr);
    streamer.reset();
    service.Uninit();
    sim.Stop();
    DllUninitVAsync();
    return 0;
}

struct Sent {
    std::uint64_t frames = 0, packets = 0;
    double cpu = 0;
};

Sent ParseSent(const std::string &line)
{
    Sent s;
    unsigned long long f = 0, p = 0;
    if (std::sscanf(line.c_str(), "%llu %llu %lf", &f, &p, &s.cpu) == 3) {
        s.frames = f;
        s.packets = p;
    }
    return s;
}

} // namespace

int main()
{
    const int seconds = EnvInt("BENCH_GB_SECONDS", 20);
    const std::vector<int> steps = EnvList("BENCH_GB_CAMERAS", {4, 8, 16, 24, 32});
    std::printf("GB28181 preview intake: %d s per row, cameras %s\n", seconds,
                std::getenv("BENCH_GB_CAMERAS") ? std::getenv("BENCH_GB_CAMERAS") : "4,8,16,24,32");
    std::fflush(stdout);

    const auto dir = devtest::MakeOwnedTempDir("gb28181_preview_bench");
    if (dir.empty())
        return 1;
    // The plug-in reads the services' settings from this folder instead of
    // the one beside the program.
    serviceauth::SetClientSettingsFolderForTest(dir.wstring());

    // The sender runs in a process of its own, forked before any thread
    // exists, so this process's CPU clock counts the intake alone.
    int toSender[2], fromSender[2];
    if (::pipe(toSender) != 0 || ::pipe(fromSender) != 0)
        return 1;
    const pid_t child = ::fork();
    if (child < 0)
        return 1;
    if (child == 0) {
        // Owned by this program: a bench stopped by a signal takes its sender with it.
        devtest::InChild();
        ::close(toSender[1]);
        ::close(fromSender[0]);
        const int rc = RunSender(Pipe(::fdopen(toSender[0], "r"), ::fdopen(fromSender[1], "w")), dir);
        std::fflush(stdout);
        ::_exit(rc);
    }
    devtest::Own(child);
    ::close(toSender[0]);
    ::close(fromSender[1]);
    Pipe sender(::fdopen(fromSender[0], "r"), ::fdopen(toSender[1], "w"));
    int servicePort = 0;
    if (std::sscanf(sender.Line().c_str(), "ready %d", &servicePort) != 1) {
        std::printf("the sender did not start\n");
        ::waitpid(child, nullptr, 0);
        std::filesystem::remove_all(dir);
        return 1;
    }
    // The plug-in presents the services' secret only to the GB28181 service
    // the settings name: the sender's, on the port it was given.
    if (!configitems::WriteConfigItemValueAt((dir / "ServiceMgrConfig.xml").wstring(), L"GB28181_SRV_PORT",
                                             std::to_wstring(servicePort))) {
        std::printf("the settings could not name the service's port\n");
        sender.Ask("quit");
        ::waitpid(child, nullptr, 0);
        std::filesystem::remove_all(dir);
        return 1;
    }

    DllInitVAsync();

    int worstOk = 0;
    std::uint64_t worstOkFrames = 0;
    bool nothingMeasured = false;
    for (int n : steps) {
        // ---- the plug-in's road ----
        sender.Ask("plug");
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
            r.params[L"GBSrvPort"] = std::to_wstring(servicePort);
            std::uint32_t handle = 0;
            mgr.CreatePreview(&handle, r, events.back().get());
        }
        sender.Ask("wait " + std::to_string(n));
        std::this_thread::sleep_for(std::chrono::seconds(2)); // settle: every stream running
        auto deliveredNow = [&] {
            std::uint64_t f = 0;
            for (const auto &e : events)
                f += e->frames;
            return f;
        };
        const Sent s0 = ParseSent(sender.Ask("count"));
        const double cpu0 = CpuSeconds();
        const long rssWindow0 = RssKiB();
        // The resident size every 10 s of the window: growth shows as a rise
        // that goes on, a warm-up as a step at the start.
        std::string rssSteps;
        for (int t = 1; t <= seconds; ++t) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            if (t % 10 == 0)
                rssSteps += " " + std::to_string(RssKiB());
        }
        const Sent s1 = ParseSent(sender.Ask("count"));
        const double cpu1 = CpuSeconds();
        const long rssWindow1 = RssKiB();
        Row plugin;
        plugin.datagrams = s1.packets - s0.packets;
        plugin.cpuPerStream = (cpu1 - cpu0) / seconds / n;
        plugin.cpuPerDatagramUs = plugin.datagrams ? (cpu1 - cpu0) * 1e6 / plugin.datagrams : 0;
        plugin.senderCpuPerDatagramUs = plugin.datagrams ? (s1.cpu - s0.cpu) * 1e6 / plugin.datagrams : 0;
        const double rssPerInstanceKiB = double(rssWindow1 - rssBefore) / n;
        // Totals from the start: every frame sent must arrive (but the
        // last two of each stream, which stay in the parser by design).
        const Sent total = ParseSent(sender.Ask("stop"));
        std::this_thread::sleep_for(std::chrono::milliseconds(500)); // frames in flight arrive
        const std::uint64_t deliveredTotal = deliveredNow();
        mgr.Uninit();
        sender.Ask("unplug");

        // ---- the floor: the same streams into bare receivers ----
        sender.Ask("floor");
        std::vector<CountingReceiver *> receivers;
        for (int i = 0; i < n; ++i) {
            auto *rx = new CountingReceiver();
            rx->SetLocalPort(0);
            rx->SetReceiveBufferBytes(6220800);
            rx->SetServerInfo("127.0.0.1", "127.0.0.1", 9, false);
            receivers.push_back(rx);
            sender.Ask("play " + std::to_string(rx->GetLocalPort()) + " " + std::to_string(i));
        }
        std::this_thread::sleep_for(std::chrono::seconds(2));
        std::uint64_t rx0 = 0, rx1 = 0;
        for (auto *rx : receivers)
            rx0 += rx->datagrams;
        const Sent f0 = ParseSent(sender.Ask("count"));
        const double fcpu0 = CpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const double fcpu1 = CpuSeconds();
        const Sent f1 = ParseSent(sender.Ask("count"));
        for (auto *rx : receivers)
            rx1 += rx->datagrams;
        sender.Ask("stop");
        for (auto *rx : receivers) {
            rx->Close();
            rx->Release();
        }
        sender.Ask("unplug");
        Row floor;
        floor.datagrams = rx1 - rx0;
        floor.cpuPerStream = (fcpu1 - fcpu0) / seconds / n;
        floor.cpuPerDatagramUs = floor.datagrams ? (fcpu1 - fcpu0) * 1e6 / floor.datagrams : 0;
        floor.senderCpuPerDatagramUs = floor.datagrams ? (f1.cpu - f0.cpu) * 1e6 / floor.datagrams : 0;

        // A stream's last two frames stay in the parser by design: the
        // frames of a row's window are compared with that slack per stream.
        // A row in which nothing was sent or delivered measured nothing: it
        // is no lossless row.
        const bool measured = total.frames > 0 && deliveredTotal > 0;
        const bool lossless = measured && deliveredTotal + 2ull * n >= total.frames;
        plugin.framesSent = total.frames;
        plugin.framesDelivered = deliveredTotal;
        std::printf("plugin   %3d cameras  sent %7llu frames  delivered %7llu  %s  intake %5.1f%% CPU/stream  %6.2f us/datagram  "
                    "(sender %6.2f us/datagram)  %7.0f KiB/instance, RSS %+ld KiB over the %d s window\n",
                    n, (unsigned long long)plugin.framesSent, (unsigned long long)plugin.framesDelivered,
                    lossless ? "no loss" : measured ? "LOSS   " : "NOTHING", plugin.cpuPerStream * 100, plugin.cpuPerDatagramUs,
                    plugin.senderCpuPerDatagramUs, rssPerInstanceKiB, rssWindow1 - rssWindow0, seconds);
        std::printf("floor    %3d cameras  %7llu datagrams                         intake %5.1f%% CPU/stream  %6.2f us/datagram  "
                    "(sender %6.2f us/datagram)  ratio %.2f\n",
                    n, (unsigned long long)floor.datagrams, floor.cpuPerStream * 100, floor.cpuPerDatagramUs,
                    floor.senderCpuPerDatagramUs,
                    floor.cpuPerDatagramUs > 0 ? plugin.cpuPerDatagramUs / floor.cpuPerDatagramUs : 0.0);
        std::printf("plugin   %3d cameras  RSS (KiB) at the window's start %ld, every 10 s:%s\n", n, rssWindow0,
                    rssSteps.c_str());
        std::fflush(stdout);
        if (!measured)
            nothingMeasured = true;
        if (lossless) {
            worstOk = n;
            worstOkFrames = deliveredTotal;
        } else {
            break;
        }
    }
    std::printf("largest lossless camera count: %d (target at least 16: %s)\n", worstOk,
                bench::CountTarget(worstOk >= 16, worstOkFrames) ? "met" : "MISSED");
    sender.Ask("quit");
    ::waitpid(child, nullptr, 0);
    std::filesystem::remove_all(dir);
    DllUninitVAsync();
    // A row that lost frames is a result; one through which no frame came
    // is a run that could not measure.
    return bench::Summary(nothingMeasured ? 1 : 0);
}
