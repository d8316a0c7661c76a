// The signal pane's list against its list base filled directly, in the same
// run:
//   - 10,000 online-status messages, one signal each (ten rounds over the
//     1,000 shown signals, online and offline in turn), applied to the list
//     showing those 1,000 rows (the online map updated, the row's picture
//     refreshed, the list repainted after every 100 messages), against the
//     same rows' pictures set directly in a list base of the same size and
//     the same repaints;
//   - ShowGroup of a group of 1,000 signals sorted by type (listed from a
//     warm store, fitted names, painted), against the list base filled with
//     the same rows sorted by the same comparison and painted.
// Target: at most 2 x each.
#include "SignalBenchSupport.h"

#include "list/SignalListCtrl.h"
#include "module/SignalModule.h"

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_PluginKit/MyListCtrl.h>
#include <QCL_SignalCommon/SignalSort.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/MessageRecords.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include "BenchTargetsGBench.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <random>

namespace {

constexpr int kRows = 1000, kMessages = 10000, kPerRepaint = 100;
constexpr const wchar_t *kGroup = L"RT_GROUP.benchlist";
constexpr const wchar_t *kRoot = L"RT_SIGNAL.ROOT.ID";

std::shared_ptr<SIGNAL_RESOURCE> MakeSignal(int i)
{
    auto s = signalbench::MakeSignal(L"RT_SIGNAL.benchlist", i);
    s->AttachAudo = i % 7 == 0;
    return s;
}

// The group's signals in the store's (shuffled) order.
const TVK_RESOURCE_LIST &Signals()
{
    static const TVK_RESOURCE_LIST list = [] {
        std::vector<int> order(kRows);
        for (int i = 0; i < kRows; ++i)
            order[static_cast<std::size_t>(i)] = i;
        std::shuffle(order.begin(), order.end(), std::mt19937(11));
        TVK_RESOURCE_LIST out;
        for (int i : order)
            out.push_back(MakeSignal(i));
        return out;
    }();
    return list;
}

void Setup()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    signalbench::WarmStore({{kRoot, {std::make_shared<TVK_RESOURCE>(kGroup, RT_GROUP, L"Bench group", 0u)}},
                            {kGroup, Signals()}});
}

// The messages: signal k % 1,000, offline in even rounds, online in odd ones.
const std::vector<MSG_DEVICE_ONLINE_STATUS> &Messages()
{
    static const std::vector<MSG_DEVICE_ONLINE_STATUS> messages = [] {
        std::vector<MSG_DEVICE_ONLINE_STATUS> out(kMessages);
        for (int k = 0; k < kMessages; ++k)
            out[static_cast<std::size_t>(k)].single = std::make_shared<DEVICE_ONLINE_STATUS>(
                DEVICE_ONLINE_STATUS{L"RT_SIGNAL.benchlist" + std::to_wstring(k % kRows), RT_SIGNAL, (k / kRows) % 2 == 1});
        return out;
    }();
    return messages;
}

void Flush(QWidget &list)
{
    list.repaint();
    QCoreApplication::processEvents();
}

// ---- The floor: the list base with pictures set by hand ----------------------------------------

// A row whose record carries the picture the floor set for it.
struct FloorRow : TVK_RESOURCE {
    int picture = 0;
};

// The list base drawing each row's record with the picture stored in it
// (the online floor), or with the type picture of the signal (the fill
// floor).
class FloorList : public pluginkit::CMyListCtrl {
public:
    explicit FloorList(bool storedPictures) : m_stored(storedPictures)
    {
        InsertColumn(0, L"", ui::LVCFMT_LEFT, 240);
        setHeaderHidden(true);
        SetUniformRowHeight(20);
        InitImageList();
    }
    int GetResourceImage(const TVK_RESOURCE *resource) override
    {
        if (m_stored)
            return static_cast<const FloorRow *>(resource)->picture;
        return CMyListCtrl::GetResourceImage(resource);
    }
    void GetItemImageInfo(const TVK_RESOURCE *resource, int &type, int &output, bool &withAudio) override
    {
        const auto *s = dynamic_cast<const BASE_SIGNAL_RESOURCE *>(resource);
        type = resource ? static_cast<int>(resource->type) : 0;
        output = s ? s->output : 0;
        withAudio = s && s->AttachAudo;
    }

private:
    bool m_stored;
};

// ---- Online status ------------------------------------------------------------------------------

void BM_ListOnlineStatus10k(benchmark::State &state)
{
    Setup();
    signalplugin::CSignalListCtrl list;
    list.resize(320, 600);
    list.show();
    list.InitImageList();
    list.ShowGroup(kGroup, false);
    if (static_cast<int>(list.Rows().size()) != kRows) {
        state.SkipWithError("the group was not shown");
        return;
    }
    Flush(list);
    const auto &messages = Messages();
    for (auto _ : state) {
        for (int k = 0; k < kMessages; ++k) {
            list.UpdateOnlineStatus(messages[static_cast<std::size_t>(k)]);
            if ((k + 1) % kPerRepaint == 0)
                Flush(list);
        }
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_ListOnlineStatus10k)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

void BM_FloorPicturesSet10k(benchmark::State &state)
{
    Setup();
    FloorList list(true);
    list.resize(320, 600);
    list.show();
    // The same rows in the same order as the list shows them, and the same
    // two pictures per row (online, offline) looked up before the run.
    std::vector<std::shared_ptr<TVK_RESOURCE>> sorted(Signals().begin(), Signals().end());
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto &a, const auto &b) { return SIGNAL_COMMON::CompareByType(a.get(), b.get()) < 0; });
    std::vector<std::unique_ptr<FloorRow>> rows;
    std::map<std::wstring, int> rowOf;
    std::vector<std::array<int, 2>> pictures;
    for (const auto &r : sorted) {
        int type = 0, output = 0;
        bool audio = false;
        list.GetItemImageInfo(r.get(), type, output, audio);
        auto row = std::make_unique<FloorRow>();
        row->oid = r->oid;
        row->name = r->name;
        row->picture = list.ImageCache()->GetSignalImageIndex(type, output, true, audio, false, false);
        pictures.push_back({list.ImageCache()->GetSignalImageIndex(type, output, false, audio, false, false),
                            row->picture});
        const int item = list.InsertItem(list.GetItemCount(), r->name.c_str());
        list.SetItemData(item, reinterpret_cast<std::uintptr_t>(row.get()));
        rowOf[r->oid] = item;
        rows.push_back(std::move(row));
    }
    std::vector<std::pair<int, bool>> direct; // row, online, per message
    for (const auto &m : Messages())
        direct.emplace_back(rowOf[m.single->oid], m.single->online);
    Flush(list);
    for (auto _ : state) {
        for (int k = 0; k < kMessages; ++k) {
            const auto [row, online] = direct[static_cast<std::size_t>(k)];
            rows[static_cast<std::size_t>(row)]->picture = pictures[static_cast<std::size_t>(row)][online ? 1 : 0];
            QRect rect;
            if (list.GetItemRect(row, &rect))
                list.viewport()->update(rect);
            if ((k + 1) % kPerRepaint == 0)
                Flush(list);
        }
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_FloorPicturesSet10k)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

// ---- Showing a group ----------------------------------------------------------------------------

void BM_ListShowGroup1kByType(benchmark::State &state)
{
    Setup();
    signalplugin::CSignalListCtrl list;
    list.resize(320, 600);
    list.show();
    list.InitImageList();
    for (auto _ : state) {
        list.ShowGroup(kGroup, false);
        Flush(list);
        if (static_cast<int>(list.Rows().size()) != kRows || list.CurrentSortMode() != signalplugin::CSignalListCtrl::kByType)
            state.SkipWithError("the group was not shown sorted by type");
    }
}
BENCHMARK(BM_ListShowGroup1kByType)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

void BM_FloorFill1kByType(benchmark::State &state)
{
    Setup();
    FloorList list(false);
    list.resize(320, 600);
    list.show();
    for (auto _ : state) {
        std::vector<std::shared_ptr<TVK_RESOURCE>> rows(Signals().begin(), Signals().end());
        std::stable_sort(rows.begin(), rows.end(),
                         [](const auto &a, const auto &b) { return SIGNAL_COMMON::CompareByType(a.get(), b.get()) < 0; });
        list.DeleteAllItems();
        for (const auto &r : rows) {
            const int item = list.InsertItem(list.GetItemCount(), r->name.c_str());
            list.SetItemData(item, reinterpret_cast<std::uintptr_t>(r.get()));
        }
        Flush(list);
        benchmark::DoNotOptimize(list.GetItemCount());
    }
}
BENCHMARK(BM_FloorFill1kByType)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

} // namespace

// The targets this program is held to (printed after the table).
const std::vector<bench::TimedPair> kTargets = {
    {"10,000 online messages", "BM_ListOnlineStatus10k", "BM_FloorPicturesSet10k", bench::Bound::AtMost, 2},
    {"group of 1,000 by type", "BM_ListShowGroup1kByType", "BM_FloorFill1kByType", bench::Bound::AtMost, 2},
};

int main(int argc, char **argv) { return signalbench::RunOffscreen(argc, argv, kTargets); }
