// The XML property grid against plain Qt in the same run:
// - UpdateXML of a description of 2,000 items in 50 groups and 10 radio
//   groups, against parsing the same text with pugixml, creating 2,000
//   QTreeWidgetItems with the same two texts and printing the normalised
//   text UpdateXML hands back (kept in UTF-8 as the grid keeps it): target
//   at most 3 x;
// - GetData of those values, against reading the 2,000 value texts of the
//   plain items into a map: target at most 2 x.
#include <QCL_SoftwareUI/XmlPropertyGrid.h>

#include "UiTestSupport.h"

#include "BenchTargetsGBench.h"

#include <benchmark/benchmark.h>

#include <QTreeWidget>

#include <pugixml.hpp>

#include <map>
#include <string>

namespace {

constexpr int kItems = 2000, kGroups = 50, kRadios = 10;

// Items i of group g; radio group r chooses between groups 2r and 2r+1.
const std::wstring &Description()
{
    static const std::wstring text = [] {
        std::wstring t = L"<xml_ui version=\"1\"><param>";
        for (int i = 0; i < kItems; ++i)
            t += L"<item oid=\"item" + std::to_wstring(i) + L"\" name=\"Item " + std::to_wstring(i) +
                 L"\" type=\"int\" value=\"" + std::to_wstring(i) + L"\"><min>0</min><max>100000</max></item>";
        t += L"</param><group>";
        const int per = kItems / kGroups;
        for (int g = 0; g < kGroups; ++g) {
            t += L"<item oid=\"group" + std::to_wstring(g) + L"\" name=\"Group " + std::to_wstring(g) + L"\"><list>";
            for (int i = g * per; i < (g + 1) * per; ++i)
                t += L"<item oid=\"item" + std::to_wstring(i) + L"\"/>";
            t += L"</list></item>";
        }
        t += L"</group><radiogroup>";
        for (int r = 0; r < kRadios; ++r)
            t += L"<item oid=\"radio" + std::to_wstring(r) + L"\" value=\"group" + std::to_wstring(2 * r) +
                 L"\"><list><item>group" + std::to_wstring(2 * r) + L"</item><item>group" + std::to_wstring(2 * r + 1) +
                 L"</item></list></item>";
        t += L"</radiogroup></xml_ui>";
        return t;
    }();
    return text;
}

void BM_XmlGridUpdateXML(benchmark::State &state)
{
    CXMLPropertyGridCtrl grid;
    grid.resize(500, 700);
    grid.show();
    for (auto _ : state) {
        // UpdateXML replaces the text it is given with the normalised form:
        // each round hands it a fresh copy, made outside the timing (a
        // caller hands over the text it received, it makes no copy).
        state.PauseTiming();
        std::wstring text = Description();
        state.ResumeTiming();
        grid.UpdateXML(text);
        benchmark::DoNotOptimize(grid.GetPropertyCount());
    }
}

void BM_PlainParseAndItems(benchmark::State &state)
{
    QTreeWidget tree;
    tree.setColumnCount(2);
    tree.resize(500, 700);
    tree.show();
    const std::wstring &text = Description();
    std::wstring normalised;
    std::string kept;
    for (auto _ : state) {
        tree.clear();
        pugi::xml_document doc;
        doc.load_buffer(text.data(), text.size() * sizeof(wchar_t), pugi::parse_default, pugi::encoding_wchar);
        QList<QTreeWidgetItem *> items;
        for (pugi::xml_node i : doc.first_child().child("param").children("item"))
            items.push_back(new QTreeWidgetItem(
                {QString::fromUtf8(i.attribute("name").value()), QString::fromUtf8(i.attribute("value").value())}));
        tree.addTopLevelItems(items);
        // UpdateXML hands back the normalised text in place of the one it
        // was given, and keeps it in UTF-8: printed once and widened.
        struct Writer : pugi::xml_writer {
            std::string out;
            void write(const void *data, size_t size) override { out.append(static_cast<const char *>(data), size); }
        } writer;
        doc.save(writer, "\t", pugi::format_default, pugi::encoding_utf8);
        normalised = pugi::as_wide(writer.out);
        kept = std::move(writer.out);
        benchmark::DoNotOptimize(tree.topLevelItemCount());
        benchmark::DoNotOptimize(normalised.size());
    }
}

void BM_XmlGridGetData(benchmark::State &state)
{
    CXMLPropertyGridCtrl grid;
    grid.resize(500, 700);
    grid.show();
    std::wstring text = Description();
    grid.UpdateXML(text);
    for (auto _ : state) {
        std::map<std::wstring, std::wstring> values;
        grid.GetData(values);
        benchmark::DoNotOptimize(values.size());
    }
}

void BM_PlainReadValues(benchmark::State &state)
{
    QTreeWidget tree;
    tree.setColumnCount(2);
    QList<QTreeWidgetItem *> items;
    for (int i = 0; i < kItems; ++i)
        items.push_back(new QTreeWidgetItem({QStringLiteral("item%1").arg(i), QString::number(i)}));
    tree.addTopLevelItems(items);
    for (auto _ : state) {
        std::map<std::wstring, std::wstring> values;
        for (int i = 0; i < tree.topLevelItemCount(); ++i) {
            QTreeWidgetItem *item = tree.topLevelItem(i);
            values[item->text(0).toStdWString()] = item->text(1).toStdWString();
        }
        benchmark::DoNotOptimize(values.size());
    }
}

} // namespace

BENCHMARK(BM_XmlGridUpdateXML)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainParseAndItems)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlGridGetData)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainReadValues)->Unit(benchmark::kMicrosecond);

// The targets this program is held to (printed after the table).
const std::vector<bench::TimedPair> kTargets = {
    {"UpdateXML of 2,000 items", "BM_XmlGridUpdateXML", "BM_PlainParseAndItems", bench::Bound::AtMost, 3},
    {"GetData of 2,000 items", "BM_XmlGridGetData", "BM_PlainReadValues", bench::Bound::AtMost, 2},
};

int main(int argc, char **argv)
{
    uitest::App(); // offscreen, the library started on the runtime tree
    const int status = bench::RunBenchmarks(argc, argv, kTargets);
    return status;
}
