// The answer writer alone: BENCH_SIGNALS (default 100,000) signal records
// written as one enumeration answer, through the document tree saved as
// UTF-16LE (the way answers were built before) and through the streaming
// writer, each BENCH_REPEATS times (default 5, the median shown). No master,
// no database: what the writer costs per answer, and a program to profile.
#include "BenchSupport.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/Response.h>
#include <QSV_ResourceRecords/ResourceXml.h>
#include <QSV_Wire/StreamBuffer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>

using Clock = std::chrono::steady_clock;

namespace {

using Answer = CmdResultDetail<std::list<std::unique_ptr<TYPED_RESOURCE_LIST>>>;

double Median(int repeats, const std::function<size_t()> &once, size_t &bytes)
{
    std::vector<double> ms;
    for (int i = 0; i < repeats; ++i) {
        const auto t0 = Clock::now();
        bytes = once();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    return bench::Percentile(ms, 0.5);
}

size_t TreeForm(const Answer &answer)
{
    // The former path: the whole answer as a document, then saved.
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("response");
    root.append_attribute("version").set_value("1");
    root.append_child("status").append_child(pugi::node_pcdata).set_value("0");
    pugi::xml_node record = root.append_child("record");
    for (const auto &list : answer.record)
        xml_write_tresource_list(record.append_child("item"), *list);
    auto *buffer = new wire::CTVKStreamBuffer();
    wire::xmlprotocol_string_writer writer(buffer);
    doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf16_le);
    const size_t bytes = buffer->GetBufferSize();
    buffer->Release();
    return bytes;
}

size_t StreamForm(const Answer &answer)
{
    auto *buffer = new wire::CTVKStreamBuffer();
    answer.WriteXml(*buffer);
    const size_t bytes = buffer->GetBufferSize();
    buffer->Release();
    return bytes;
}

} // namespace

int main(int argc, char **argv)
{
    const int count = std::max(1, int(bench::EnvNumber("BENCH_SIGNALS", 100000)));
    const int repeats = std::max(1, int(bench::EnvNumber("BENCH_REPEATS", 5)));
    // "tree" or "stream" alone: one form for a profiler.
    const std::string only = argc > 1 ? argv[1] : "";
    std::printf("Answer writer: %d signals in one enumeration answer, median of %d, %s\n\n", count, repeats,
                bench::LoadLine().c_str());
    std::printf("%-36s | %10s %12s\n", "", "ms", "bytes");
    for (bool detail : {false, true}) {
        Answer answer;
        auto list = std::make_unique<TYPED_RESOURCE_LIST>();
        list->type = RT_SIGNAL;
        list->detail = detail;
        for (int i = 0; i < count; ++i) {
            auto s = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(CreateResourceRecord(RT_SIGNAL, true));
            s->oid = L"RT_SIGNAL.bench" + std::to_wstring(i);
            s->name = L"Signal " + std::to_wstring(i);
            s->Section = L"";
            s->matrixInport = unsigned(i % 64);
            list->entries.push_back(s);
        }
        answer.record.push_back(std::move(list));
        size_t bytes = 0;
        const char *form = detail ? "detailed" : "brief";
        if (only.empty() || only == "tree") {
            const double ms = Median(
                repeats, [&] { return TreeForm(answer); }, bytes);
            std::printf("%-36s | %10.1f %12zu\n", (std::string("document tree, ") + form).c_str(), ms, bytes);
        }
        if (only.empty() || only == "stream") {
            const double ms = Median(
                repeats, [&] { return StreamForm(answer); }, bytes);
            std::printf("%-36s | %10.1f %12zu\n", (std::string("streaming writer, ") + form).c_str(), ms, bytes);
        }
    }
    return bench::Summary(0);
}
