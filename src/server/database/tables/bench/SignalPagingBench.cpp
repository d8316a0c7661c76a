// Enumeration of 100,000 signals, in pages of natural name order, from a real
// database file in a temporary folder: brief and detailed pages of 500, and
// one whole-table enumeration.
#include "SignalTable_p.h"
#include "Engine_p.h"

#include "BenchTargetsGBench.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace resdb;

constexpr int kSignals = 100000;

struct Database {
    fs::path dir;
    Connection db;
    CSignalResourceTable table;

    Database()
    {
        dir = fs::temp_directory_path() / ("resdb_bench_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::string script;
        LoadSqlScript(dir, script);
        db.OpenOrCreate(dir / "VResource.db");
        db.ExecScript(script);
        UpgradeSchema(db);
        db.BeginTransaction();
        for (int i = 0; i < kSignals; ++i) {
            auto s = std::make_shared<SIGNAL_RESOURCE>();
            s->type = RT_SIGNAL;
            s->oid = L"RT_SIGNAL.bench" + std::to_wstring(i);
            s->name = L"Signal " + std::to_wstring(i);
            s->extra = {{L"ip", L"10.0." + std::to_wstring(i % 250) + L".1"}};
            s->kvmID = uint32_t(70000 + i);
            TVK_RESOURCE_PTR p = s;
            TVKRESULT r = 0;
            table.AddResource(db, L"RT_USER.admin", L"RT_SIGNAL.ROOT.ID", p, r);
        }
        db.CommitTransaction();
    }
    ~Database()
    {
        db.close();
        fs::remove_all(dir);
    }
};

Database &Shared()
{
    static Database d;
    return d;
}

void PageThrough(benchmark::State &state, bool detail)
{
    Database &d = Shared();
    const int page = int(state.range(0));
    size_t rows = 0;
    for (auto _ : state) {
        std::wstring anchor;
        rows = 0;
        while (true) {
            TVK_RESOURCE_LIST out;
            d.table.EnumResourceByBatch(d.db, nullptr, anchor, false, page, detail, {}, out);
            if (out.empty())
                break;
            rows += out.size();
            anchor = out.back()->name;
        }
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = double(rows);
    state.counters["rows/s"] =
        benchmark::Counter(double(rows) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_SignalPagesBrief(benchmark::State &state) { PageThrough(state, false); }
void BM_SignalPagesDetail(benchmark::State &state) { PageThrough(state, true); }

void BM_SignalWholeTable(benchmark::State &state)
{
    Database &d = Shared();
    for (auto _ : state) {
        TVK_RESOURCE_LIST out;
        d.table.EnumResource(d.db, nullptr, state.range(0) != 0, {}, out);
        benchmark::DoNotOptimize(out.size());
    }
}

} // namespace

BENCHMARK(BM_SignalPagesBrief)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SignalPagesDetail)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SignalWholeTable)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
// No target: the rows are read as they stand.
const std::vector<bench::TimedPair> kTargets;

int main(int argc, char **argv) { return bench::RunBenchmarks(argc, argv, kTargets); }
