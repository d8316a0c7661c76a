// The video platform mirrored whole into the master's resources: 20,000
// signals in 1,000 departments (BENCH_PLATFORM_SIGNALS,
// BENCH_PLATFORM_DEPARTS) read from the simulated platform on 127.0.0.1
// over HTTP and JSON and written through the host functions into the
// resource manager and its database, in this process (the resource manager
// bound to the real database plug-in of a runtime copy, as the enumeration
// benchmark does; this program exports the master's host functions).
//
// Floor, in the same run: the same records written through the same host
// functions, without HTTP and JSON. BENCH_REPEATS rounds (default 5, at
// least 5) of the floor then the platform; the target (within 1.5 x the
// floor) holds the median of the rounds' ratios, printed with the lowest and
// highest round. One write of the records, not measured, comes first, so
// that every round's two roads write over the same stored records (the
// first write into the empty resources would be an insert of all of them).
#include "BenchSupport.h"

#include "HttpClientSDK_p.h"
#include "sim/PlatformSimulator.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceMgr/ResourceMgr.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>

using Clock = std::chrono::steady_clock;

namespace {
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }
} // namespace

int main()
{
    const int signals = std::max(1, int(bench::EnvNumber("BENCH_PLATFORM_SIGNALS", 20000)));
    const int departs = std::max(1, int(bench::EnvNumber("BENCH_PLATFORM_DEPARTS", 1000)));
    const int repeats = std::max(5, int(bench::EnvNumber("BENCH_REPEATS", 5)));

    bench::MasterRuntime rt;
    std::string error;
    if (!rt.Prepare() || !rt.CreateDatabase(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    auto &mgr = qsv::CTVKResourceMgr::GetInstance();
    if (mgr.Init(rt.dir.path(), rt.DbPath().string().c_str()) != qsv::ResCode(qsv::kResOk)) {
        std::fprintf(stderr, "the resource manager did not bind the database plug-in\n");
        return 1;
    }

    // Departments ten to a parent; signals spread over them.
    std::vector<dbsim::Department> d;
    for (int i = 0; i < departs; ++i)
        d.push_back({"D" + std::to_string(i), "部门 " + std::to_string(i), i < 10 ? "" : "D" + std::to_string(i / 10 - 1)});
    std::vector<dbsim::Signal> s;
    for (int i = 0; i < signals; ++i)
        s.push_back({"S" + std::to_string(i), "信号 " + std::to_string(i), "D" + std::to_string(i % departs),
                     i % 3 ? "ONLINE" : "OFFLINE"});
    dbsim::PlatformSimulator platform;
    if (!platform.Start()) {
        std::fprintf(stderr, "the platform simulator did not start\n");
        return 1;
    }
    platform.SetDepartments(std::move(d));
    platform.SetSignals(std::move(s));
    platform.SetContentEncoding("gzip");

    const auto config = rt.dir.path() / "config.ini";
    std::ofstream(config) << "[VORLAROOT]\nHostIP=127.0.0.1\nPort=" << platform.Port() << "\nrecvResTimeout=60000\n";
    httpsdk::CHttpClientSDKImpl sdk(
        httpsdk::Settings{config, rt.dir.path() / "HulvanHttpHead.txt", rt.dir.path() / "HulvanPinParam.xml"});
    if (sdk.InitHttpClientSDK(L"127.0.0.1", L"", platform.Port()) != httpsdk::MakeResult(0)) {
        std::fprintf(stderr, "the platform client did not start\n");
        return 1;
    }
    httpsdk::GroupContentMap content;
    if (!sdk.Client()->parser.GetAllGroupAndSignals(L"127.0.0.1", platform.Port(), content)) {
        std::fprintf(stderr, "the platform did not answer\n");
        return 1;
    }

    sdk.WriteGroupContent(L"RT_GROUP.VORLA.ROOT", false, content);
    std::vector<double> floor, full, ratios;
    for (int r = 0; r < repeats; ++r) {
        auto t0 = Clock::now();
        sdk.WriteGroupContent(L"RT_GROUP.VORLA.ROOT", false, content);
        floor.push_back(Ms(t0, Clock::now()));
        t0 = Clock::now();
        sdk.GetVideoAudioResLst(L"RT_GROUP.VORLA.ROOT", false);
        sdk.WaitWorkers();
        full.push_back(Ms(t0, Clock::now()));
        ratios.push_back(floor.back() > 0 ? full.back() / floor.back() : 0);
    }
    TVK_RESOURCE_LIST all;
    mgr.EnumResource(nullptr, RT_SIGNAL, all, 0);
    sdk.UnInitHttpClientSDK();
    mgr.Stop();

    const double f = Median(floor), p = Median(full);
    std::printf("platform synchronisation: %d signals in %d departments, median of %d (%s)\n", signals, departs,
                repeats, bench::LoadLine().c_str());
    std::printf("  %-58s %10.1f ms\n", "floor: the records through the host functions", f);
    std::printf("  %-58s %10.1f ms\n", "platform over HTTP (gzip) and JSON, then the same writes", p);
    const bench::Spread x = bench::SpreadOf(ratios);
    std::printf("  platform / floor per round: %s\n", bench::SpreadText(x).c_str());
    bench::CheckAtMost("platform / floor (median of " + std::to_string(ratios.size()) + " rounds)", x.median, 1.5);
    std::printf("  signals in the resource manager afterwards: %zu\n", all.size());
    return bench::Summary(static_cast<int>(all.size()) >= signals ? 0 : 1);
}
