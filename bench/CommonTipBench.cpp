// The input page of the device resource sheet against the report list it
// fills, in the same run: activating the page of a matrix of 4,096 inputs
// grown from an empty vector (numbering, rows, texts) against filling the
// same skinned multi-select list with the same 4,096 x 5 texts directly.
// Target: at most 1.5 x.
#include "pages/ChannelPages.h"

#include <QCL_PluginKit/ResImageList.h>
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/SoftwareUI.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include "UiTestSupport.h"

#include "BenchTargetsGBench.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kPorts = 4096;

// The sheet's side of the page, without a sheet: nothing is sent.
class BenchHost : public commontip::CResourceSheetHost {
public:
    explicit BenchHost(std::shared_ptr<TVK_RESOURCE> r)
        : CResourceSheetHost(std::move(r), commontip::kModeAdd), m_context(new QObject), m_worker(m_context, L"bench")
    {}
    ~BenchHost() override
    {
        m_worker.Stop();
        delete m_context;
    }
    int Commit() override { return commontip::kFinishDone; }
    void SetTitle(const std::wstring &) override {}
    bool GetPropertyValue(const wchar_t *, std::wstring &) override { return false; }

protected:
    pluginkit::RequestWorker &Worker() override { return m_worker; }
    void OnBusyChanged(bool) override {}

private:
    QObject *m_context;
    pluginkit::RequestWorker m_worker;
};

void BM_ActivateInputPageOf4096(benchmark::State &state)
{
    auto matrix = std::make_shared<MATRIX_RESOURCE>();
    matrix->type = RT_MATRIX;
    matrix->output = 7;
    BenchHost host(matrix);
    commontip::CDevInputPage page(&host);
    page.resize(480, 470);
    page.OnInitDialog();
    page.show();
    for (auto _ : state) {
        state.PauseTiming();
        page.OnKillActive();
        matrix->inport.clear();
        matrix->inportcount = kPorts;
        state.ResumeTiming();
        page.OnSetActive();
        benchmark::DoNotOptimize(page.List()->GetItemCount());
    }
}

void BM_FillListDirectly4096(benchmark::State &state)
{
    pluginkit::CMultiSelListCtrl list;
    list.resize(480, 470);
    for (int c = 0; c < 5; ++c)
        list.InsertColumn(c, L"Column");
    list.show();
    std::vector<std::wstring> numbers;
    for (std::uint32_t i = 0; i < kPorts; ++i)
        numbers.push_back(std::to_wstring(i + 1));
    for (auto _ : state) {
        state.PauseTiming();
        list.DeleteAllItems();
        state.ResumeTiming();
        list.setUpdatesEnabled(false);
        for (std::uint32_t i = 0; i < kPorts; ++i) {
            const int row = list.InsertItem(static_cast<int>(i), numbers[i].c_str());
            list.SetItemText(row, 1, numbers[i].c_str());
            list.SetItemText(row, 2, L"HDMI");
            list.SetItemText(row, 3, L"");
            list.SetItemText(row, 4, L"");
            list.SetItemData(row, i + 1);
        }
        list.setUpdatesEnabled(true);
        benchmark::DoNotOptimize(list.GetItemCount());
    }
}

BENCHMARK(BM_ActivateInputPageOf4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillListDirectly4096)->Unit(benchmark::kMillisecond);

} // namespace

// The targets this program is held to (printed after the table).
const std::vector<bench::TimedPair> kTargets = {
    {"input page of 4,096", "BM_ActivateInputPageOf4096", "BM_FillListDirectly4096", bench::Bound::AtMost, 1.5},
};

int main(int argc, char **argv)
{
    uitest::App();
    const int status = bench::RunBenchmarks(argc, argv, kTargets);
    return status;
}
