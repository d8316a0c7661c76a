// The check every built client plug-in passes: its library binds the three
// exports and no optional one (so the client core sends the main window's
// creation as an event), and its descriptor carries the plug-in's GUID.
#pragma once

#include <QCL_PlexaExplorerHelper/PluginManager.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

inline void ExpectOnlyTheThreeExports(const char *libraryFile, const GUID &guid)
{
    void *library = dlopen(libraryFile, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char *name : {"dllGetPluginData", "dllStartPlugin", "dllStopPlugin"})
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    for (const char *name : {"dllMainWndCreated", "InitInstance", "dllPluginCommand"})
        EXPECT_EQ(dlsym(library, name), nullptr) << name;
    using GetData = PLUGIN_DATA *(*)();
    auto get = reinterpret_cast<GetData>(dlsym(library, "dllGetPluginData"));
    PLUGIN_DATA *data = get ? get() : nullptr;
    EXPECT_NE(data, nullptr);
    if (data) {
        EXPECT_TRUE(IsEqualGUID(data->guid, guid));
    }
    dlclose(library);
}
