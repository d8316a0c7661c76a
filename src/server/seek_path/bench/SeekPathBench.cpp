// Benchmarks of the signal-path finder on a site of the size a large control
// room has: 2,000 signals (half IP video), 8 cascaded 144 x 144 matrices,
// 100 distributors, 20 sixteen-channel decoders, 8 processors of 64 inputs
// with 96 display parts, and a cube wall of 8 x 4 interfaces; and on two
// hard graphs: a chain of 20 matrices and a mesh of 30 matrices with cycles
// and no road to the target.
#include "finder_p.h"

#include "BenchTargetsGBench.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Owns the device records and their port vectors. The records point at the vectors with raw
// pointers, so a Records must outlive each DllSPathAddDevice call that is given its List().
struct Records {
    std::vector<std::unique_ptr<SPathDevice>> devices;
    std::vector<std::unique_ptr<std::vector<SPATH_INPUT_DYNAMIC>>> ins;
    std::vector<std::unique_ptr<std::vector<SPATH_OUTPUT_STATIC>>> outs;

    // The returned reference points into v and is valid only until the next In on the same vector,
    // which may move the elements. Callers therefore add the port's headwaters first.
    SPATH_INPUT_DYNAMIC &In(std::vector<SPATH_INPUT_DYNAMIC> &v, unsigned port, int output)
    {
        v.emplace_back();
        v.back().logicno = port;
        v.back().support = {output};
        return v.back();
    }
    void Out(std::vector<SPATH_OUTPUT_STATIC> &v, unsigned port, int output)
    {
        v.emplace_back();
        v.back().logicno = port;
        v.back().support = {output};
    }
    // Redirects the caller's in and out to the new device's empty port vectors, so later In and
    // Out calls fill this device. Each vector sits behind its own unique_ptr, so d->inputs and
    // d->outputs stay valid when ins and outs grow.
    template <class Kind>
    Kind &Switch(const std::wstring &id, int type, std::vector<SPATH_INPUT_DYNAMIC> *&in,
                 std::vector<SPATH_OUTPUT_STATIC> *&out)
    {
        auto d = std::make_unique<Kind>(id, type, L"model");
        ins.push_back(std::make_unique<std::vector<SPATH_INPUT_DYNAMIC>>());
        outs.push_back(std::make_unique<std::vector<SPATH_OUTPUT_STATIC>>());
        in = ins.back().get();
        out = outs.back().get();
        d->inputs = in;
        d->outputs = out;
        Kind &ref = *d;
        devices.push_back(std::move(d));
        return ref;
    }
    void Signal(const std::wstring &id, int output)
    {
        auto s = std::make_unique<SPathSignal>(id, RT_SIGNAL, L"");
        s->signal_output = output;
        devices.push_back(std::move(s));
    }
    std::list<SPathDevice *> List() const
    {
        std::list<SPathDevice *> l;
        for (const auto &d : devices)
            l.push_back(d.get());
        return l;
    }
};

// A port of -1 goes with a signal, which has no numbered output; for a switching device it is the
// upstream output, counted from 1.
SPATH_HEADWATER Join(const std::wstring &id, int type, int port) { return {id, type, port}; }
std::wstring N(const wchar_t *p, int i) { return p + std::to_wstring(i); }

void BuildSite(Records &r)
{
    for (int i = 0; i < 1000; ++i)
        r.Signal(N(L"V", i), 1);
    for (int i = 0; i < 1000; ++i)
        r.Signal(N(L"IP", i), SO_IPVIDEO);
    std::vector<SPATH_INPUT_DYNAMIC> *in;
    std::vector<SPATH_OUTPUT_STATIC> *out;
    for (int m = 0; m < 8; ++m) {
        r.Switch<SPathMatrix>(N(L"MX", m), RT_MATRIX, in, out);
        for (unsigned p = 1; p <= 144; ++p) {
            auto &port = r.In(*in, p, 1);
            // Each matrix takes its own 125 signals: MX1 input 1 gets V125, and MX7 input 125 gets
            // V999. Inputs 126 to 144 carry the cascade from the same-numbered outputs of the
            // previous matrix; on MX0 they stay without a join.
            if (p <= 125)
                port.headwater.push_back(Join(N(L"V", m * 125 + static_cast<int>(p) - 1), RT_SIGNAL, -1));
            else if (m > 0)
                port.headwater.push_back(Join(N(L"MX", m - 1), RT_MATRIX, static_cast<int>(p)));
            r.Out(*out, p, 1);
        }
    }
    for (int d = 0; d < 100; ++d) {
        r.Switch<SPathDistributor>(N(L"DI", d), RT_DISTRIBUTOR, in, out);
        // Gives each distributor a matrix output of its own, from 33 to 45, above the 1 to 32 that
        // feed the processors. DI99 hangs on MX3 output 45.
        r.In(*in, 1, 1).headwater.push_back(Join(N(L"MX", d % 8), RT_MATRIX, 33 + d / 8));
        r.Out(*out, 1, 1);
        r.Out(*out, 2, 1);
    }
    for (int d = 0; d < 20; ++d) {
        r.Switch<SPathNDecollator>(N(L"DEC", d), RT_NDECOLLATOR, in, out);
        for (unsigned c = 1; c <= 16; ++c) {
            auto &port = r.In(*in, c, SO_IPVIDEO);
            // Three signals compete for each decoder input, and no signal feeds two inputs. DEC0
            // input 1 gets IP1, IP17 and IP33; DEC1 input 1 gets IP51, IP67 and IP83.
            for (int k = 0; k < 3; ++k)
                port.headwater.push_back(Join(N(L"IP", (d * 50 + static_cast<int>(c) + 16 * k) % 1000), RT_SIGNAL, -1));
            r.Out(*out, c, 1);
        }
    }
    for (int p = 0; p < 8; ++p) {
        r.Switch<SPathProcessor>(N(L"PR", p), RT_PROCESSOR, in, out);
        for (unsigned i = 1; i <= 64; ++i) {
            // Inputs 33 to 39 come from decoder 2p and 40 to 48 from 2p + 1, so PR0 input 39 is
            // DEC0 output 7 and input 40 is DEC1 output 8. Inputs 49 to 64 span 16 distributors
            // while p advances by 12, so neighbouring processors share four: DI12 output 2 feeds
            // both PR0 input 61 and PR1 input 49.
            auto &port = r.In(*in, i, 1);
            if (i <= 32)
                port.headwater.push_back(Join(N(L"MX", p), RT_MATRIX, static_cast<int>(i)));
            else if (i <= 48)
                port.headwater.push_back(
                    Join(N(L"DEC", (p * 2 + static_cast<int>(i) / 40) % 20), RT_NDECOLLATOR, static_cast<int>(i - 32)));
            else
                port.headwater.push_back(Join(N(L"DI", (p * 12 + static_cast<int>(i) - 49) % 100), RT_DISTRIBUTOR,
                                              1 + static_cast<int>(i) % 2));
        }
        for (unsigned o = 1; o <= 12; ++o)
            r.Out(*out, o, 1);
        for (int k = 0; k < 12; ++k) {
            // The display id carries its processor's id after the bar, and searches must use the
            // whole string. DSP40|PR3 is k = 4 and hangs on PR3 output 5.
            r.Switch<SPathProcDisplay>(N(L"DSP", p * 12 + k) + L"|" + N(L"PR", p), RT_PROCDISPLAY, in, out);
            r.In(*in, 1, 1).headwater.push_back(Join(N(L"PR", p), RT_PROCESSOR, k + 1));
        }
    }
    for (int c = 0; c < 32; ++c) {
        r.Switch<SPathCubeInterface>(N(L"CUBE", c), RT_CUBEINTERFACE, in, out);
        r.In(*in, 1, 1).headwater.push_back(Join(L"MX7", RT_MATRIX, 100 + c));
    }
}

// The finder calls take no graph handle, so the benchmarks share one finder. Each set-up must pass
// through here before it adds its own devices.
void Fresh()
{
    DllSPathUnInit();
    DllSPathInit();
}

struct Site {
    Records records;
    Site()
    {
        Fresh();
        BuildSite(records);
        DllSPathAddDevice(records.List());
    }
};

void BM_AddWholeSite(benchmark::State &state)
{
    Records r;
    BuildSite(r);
    for (auto _ : state) {
        // The reset is inside the timed loop, so the figure covers dropping the previous site as
        // well as adding the 2,264 devices.
        Fresh();
        DllSPathAddDevice(r.List());
    }
    state.counters["devices"] = static_cast<double>(r.devices.size());
}

// Arg 400: a signal on the processor's own matrix; 5: one three matrices
// down the cascade.
void BM_OneSearch(benchmark::State &state)
{
    // V400 enters MX3 at input 26, and MX3 feeds PR3 directly. V5 enters MX0 at input 6; its joins
    // lead to PR3 through the cascade and also through DI40, which hangs on MX0 and feeds PR3
    // input 53.
    Site site;
    const std::wstring signal = L"V" + std::to_wstring(state.range(0));
    for (auto _ : state) {
        // Queries append to the list, so it is created anew for each search; a shared one would
        // grow with each iteration.
        std::list<WND_SPATH_NODE> roads;
        if (SPathStatus(DllSPathGetSignal2Dev(signal, L"PR3", roads)) != 0)
            state.SkipWithError("no road");
        benchmark::DoNotOptimize(roads);
    }
}

void BM_SixteenScreenTarget(benchmark::State &state)
{
    Site site;
    std::vector<std::wstring> ids;
    for (int p = 0; p < 2; ++p)
        for (int k = 0; k < 8; ++k)
            ids.push_back(N(L"DSP", p * 12 + k) + L"|" + N(L"PR", p));
    std::set<SPATH_DEVICE_KEY> targets;
    // The keys keep pointers to the strings, so they are taken only after ids is complete. A later
    // push_back could move the strings and leave the keys dangling.
    for (const auto &id : ids)
        targets.insert(SPATH_DEVICE_KEY{&id});
    size_t roadsFound = 0;
    for (auto _ : state) {
        std::list<WND_SPATH_NODE> roads;
        if (SPathStatus(DllSPathGetSignal2MultiDev(L"V3", targets, roads)) != 0)
            state.SkipWithError("no road");
        roadsFound = roads.size();
    }
    state.counters["roads"] = static_cast<double>(roadsFound);
}

// Nine sources shown side by side: each searched and captured in turn,
// then all released.
void BM_NineSourcesOneByOne(benchmark::State &state)
{
    Site site;
    const std::wstring owner = L"win";
    SPathOwner who{&owner, nullptr};
    for (auto _ : state) {
        std::list<WND_SPATH_NODE> all;
        for (int i = 0; i < 9; ++i) {
            std::list<WND_SPATH_NODE> roads;
            // V0, V7 up to V56 all enter MX0, so the nine searches compete for roads out of the
            // same matrix.
            if (SPathStatus(DllSPathGetSignal2Dev(N(L"V", i * 7), L"PR0", roads)) != 0) {
                state.SkipWithError("no road");
                // Leaves only the inner loop, so the roads captured so far are still released
                // below.
                break;
            }
            // Capturing before the next search makes that search run with the earlier roads in
            // use. It must also come before the splice, which empties roads.
            DllSPathCaptureRoad(roads, &who, nullptr);
            all.splice(all.end(), roads);
        }
        DllSPathReleaseRoad(all, &who);
    }
}

// IP-video sources in one query of several sources (the target searched
// back to a decoder that fits as many windows as there are sources, then
// every source to it, in passes). The site's network decoders have 16
// inputs, so with 9 sources none fits and the query ends after its first
// pass; with 16 they fit, but only three sources feed any one decoder
// input, so the passes run until they learn nothing new. Both answer 0x1003.
void BM_SourcesJoint(benchmark::State &state)
{
    Site site;
    std::vector<std::wstring> ids;
    // Consecutive triples share one decoder input: IP1, IP17 and IP33 on DEC0, then IP51, IP67 and
    // IP83 on DEC1. From the seventh source, IP101, the joins lead to DEC2 and higher, which feed
    // processors other than PR0.
    for (int i = 0; i < state.range(0); ++i)
        ids.push_back(N(L"IP", 1 + 16 * (i % 3) + 50 * (i / 3)));
    std::list<SPathSource> sources;
    for (const auto &id : ids)
        sources.emplace_back(&id, -1, SPathSource::CT_OUTPORT);
    const std::wstring target = L"PR0";
    std::set<SPATH_DEVICE_KEY> targets{SPATH_DEVICE_KEY{&target}};
    size_t roadsFound = 0;
    uint32_t status = 0;
    for (auto _ : state) {
        std::list<WND_SPATH_NODE> roads;
        status = SPathStatus(DllSPathGetSource2MultiDev(sources, targets, roads));
        roadsFound = roads.size();
    }
    state.counters["roads"] = static_cast<double>(roadsFound);
    // The status is reported instead of checked, because a failed query is the case being timed;
    // 0x1003 shows as 4099.
    state.counters["status"] = static_cast<double>(status);
}

void BM_CaptureRelease(benchmark::State &state)
{
    Site site;
    std::list<WND_SPATH_NODE> roads;
    // The road is searched once, outside the timing. Each iteration releases what it captured, so
    // use counts do not pile up between iterations.
    DllSPathGetSignal2Dev(L"V200", L"DSP40|PR3", roads);
    const std::wstring owner = L"win";
    SPathOwner who{&owner, nullptr};
    for (auto _ : state) {
        DllSPathCaptureRoad(roads, &who, nullptr);
        DllSPathReleaseRoad(roads, &who);
    }
    state.counters["hops"] = roads.empty() ? 0 : static_cast<double>(roads.front().routing.size());
}

void BM_Chain20(benchmark::State &state)
{
    Fresh();
    Records r;
    r.Signal(L"S", 1);
    std::vector<SPATH_INPUT_DYNAMIC> *in;
    std::vector<SPATH_OUTPUT_STATIC> *out;
    for (int m = 0; m < 20; ++m) {
        r.Switch<SPathMatrix>(N(L"C", m), RT_MATRIX, in, out);
        for (unsigned p = 1; p <= 4; ++p) {
            // S feeds all four inputs of C0, and each later input p takes output p of the matrix
            // before. With four inputs to choose from at each of 20 matrices, there are up to 4^20
            // port combinations, about 10^12, so trying each one is not practical.
            r.In(*in, p, 1).headwater.push_back(m == 0 ? Join(L"S", RT_SIGNAL, -1)
                                                       : Join(N(L"C", m - 1), RT_MATRIX, p));
            r.Out(*out, p, 1);
        }
    }
    r.Switch<SPathProcessor>(L"P", RT_PROCESSOR, in, out);
    r.In(*in, 1, 1).headwater.push_back(Join(L"C19", RT_MATRIX, 1));
    DllSPathAddDevice(r.List());
    for (auto _ : state) {
        std::list<WND_SPATH_NODE> roads;
        if (SPathStatus(DllSPathGetSignal2Dev(L"S", L"P", roads)) != 0)
            state.SkipWithError("no road");
    }
}

void BM_Mesh30NoRoad(benchmark::State &state)
{
    Fresh();
    Records r;
    r.Signal(L"S", 1);
    std::vector<SPATH_INPUT_DYNAMIC> *in;
    std::vector<SPATH_OUTPUT_STATIC> *out;
    for (int m = 0; m < 30; ++m) {
        r.Switch<SPathMatrix>(N(L"G", m), RT_MATRIX, in, out);
        for (unsigned p = 1; p <= 4; ++p) {
            // For m = 0 the sources are G11, G22, G3 and G14; no matrix feeds itself. Since all
            // four inputs of each matrix are joined to another matrix, a walk upstream from P
            // never meets a dead end and must run into a cycle.
            int from = (m * 7 + static_cast<int>(p) * 11) % 30;
            r.In(*in, p, 1).headwater.push_back(Join(N(L"G", from), RT_MATRIX, 1 + (m + static_cast<int>(p)) % 4));
            r.Out(*out, p, 1);
        }
    }
    r.Switch<SPathProcessor>(L"P", RT_PROCESSOR, in, out);
    r.In(*in, 1, 1).headwater.push_back(Join(L"G0", RT_MATRIX, 1));
    DllSPathAddDevice(r.List());
    for (auto _ : state) {
        std::list<WND_SPATH_NODE> roads;
        // S is in the graph but no headwater names it, so kSPathNoRoad is the expected answer and
        // any other status, success included, counts as an error.
        if (SPathStatus(DllSPathGetSignal2Dev(L"S", L"P", roads)) != kSPathNoRoad)
            state.SkipWithError("a road where there is none");
    }
}

} // namespace

BENCHMARK(BM_AddWholeSite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneSearch)->Arg(400)->Arg(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SixteenScreenTarget)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NineSourcesOneByOne)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SourcesJoint)->Arg(9)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CaptureRelease)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Chain20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Mesh30NoRoad)->Unit(benchmark::kMicrosecond);

// No target: the rows are read as they stand.
const std::vector<bench::TimedPair> kTargets;

// The BENCHMARK lines register their functions during static initialisation, before main runs.
int main(int argc, char **argv) { return bench::RunBenchmarks(argc, argv, kTargets); }
