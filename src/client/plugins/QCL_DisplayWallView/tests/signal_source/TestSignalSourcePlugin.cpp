// The test signal source as a client plug-in: the exports bind to the
// source object and let no exception cross.
#include "TestSignalSource.h"

#include <QCL_PlexaExplorerHelper/PluginManager.h>

#include <platform/export.h>

namespace {
PLUGIN_DATA g_data{{0xE4274356, 0x8E7A, 0x40BC, {0x8B, 0x97, 0x4C, 0x95, 0x4E, 0x59, 0x4E, 0xFE}},
                   L"Test signal source", L"The signal plug-in's drag and drop for tests", 1, 0};
} // namespace

PLEXA_EXTERN_C PLUGIN_DATA *dllGetPluginData() { return &g_data; }

PLEXA_EXTERN_C std::int32_t dllStartPlugin(EXPLORER_HOST_INFO *)
{
    try {
        walltest::TestSignalSource::Instance().Start();
        return 1;
    } catch (...) {
        return 0;
    }
}

PLEXA_EXTERN_C void dllStopPlugin()
{
    try {
        walltest::TestSignalSource::Instance().Stop();
    } catch (...) {
    }
}
