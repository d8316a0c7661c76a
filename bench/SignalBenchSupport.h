// What the signal plug-in's benchmarks share: a bench signal of three output
// kinds and the client's local store started on the built skin with an
// agent answering a site of groups, every group listed once so the store
// answers warm.
#pragma once

#include "StoreAgentDouble.h"

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include "BenchTargetsGBench.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <map>
#include <memory>
#include <string>

namespace signalbench {

inline std::shared_ptr<SIGNAL_RESOURCE> MakeSignal(const std::wstring &prefix, int i)
{
    auto s = std::make_shared<SIGNAL_RESOURCE>();
    s->oid = prefix + std::to_wstring(i);
    s->type = RT_SIGNAL;
    s->name = L"Camera " + std::to_wstring(i);
    s->output = 3 + (i % 3);
    return s;
}

// Once per process. The skin's pictures: a picture that does not load is
// asked for again at every insertion.
inline void WarmStore(const std::map<std::wstring, TVK_RESOURCE_LIST> &site)
{
    SetSkinFolderForTest(PLEXA_RUNTIME_DIR L"/skin/");
    InitTVKExplorerHelper();
    auto *agent = new store_double::TableAgent(RT_SIGNAL); // owned by the store
    agent->byGroup = site;
    RegisterLocalResourceAgent(agent);
    for (const auto &[group, list] : site) {
        std::list<std::shared_ptr<TVK_RESOURCE>> warm;
        std::wstring id = group;
        EnumLocalResourceByGroup(RT_SIGNAL, id, warm);
    }
}

// The benchmarks' main: an application on the offscreen platform.
inline int RunOffscreen(int argc, char **argv, const std::vector<bench::TimedPair> &targets)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench::RunBenchmarks(argc, argv, targets);
}

} // namespace signalbench
