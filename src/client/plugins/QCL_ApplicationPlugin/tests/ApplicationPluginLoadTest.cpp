// The built application plug-in loaded by the plug-in manager into the
// wall-view test host (the client core logged in to the request API's fake
// master): its buttons come with the main window's creation, named by the
// settings file, and pressing one starts its program.
#include "CoreOnFakeMaster.h"
#include "PluginLoadedInHost.h"

#include <QCL_PlexaExplorerHelper/ExplorerConfig.h>
#include <QCL_PlexaExplorerHelper/PluginManager.h>
#include <QCL_PlexaExplorerHelper/Startup.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace {

class ApplicationPluginLoaded : public PluginLoadedInHost<CoreOnFakeMaster> {
protected:
    void SetUp() override
    {
        uitest::App();
        InitTVKExplorerHelper();
        CoreOnFakeMaster::SetUp();
        LoginAs(L"RT_USER.admin");
        // The module reads the settings file's programs at its start.
        ASSERT_NO_FATAL_FAILURE(LoadTileIntoHost(APPLICATION_PLUGIN_FILE, "QCL_ApplicationPlugin.so",
                                                 [this](const fs::path &folder) {
            program = folder / "marker.sh";
            std::ofstream(program) << "#!/bin/sh\ntouch '" << (folder / "started").string() << "'\n";
            fs::permissions(program, fs::perms::owner_all);
            std::ofstream(folder / "PlexaExplorer.xml")
                << "<?xml version=\"1.0\"?><PlexaExplorer><App><item oid=\"AppList\"><AppList>"
                   "<item value=\"Marker\" DirPath=\""
                << program.string() << "\" bValid=\"True\"/></AppList></item></App></PlexaExplorer>";
            SetExplorerConfigFileForTest((folder / "PlexaExplorer.xml").wstring());
            // The press writes the program's description into the user's
            // runtime folder: here one of the test's own.
            fs::create_directory(folder / "runtime");
            fs::permissions(folder / "runtime", fs::perms::owner_all);
            if (const char *before = std::getenv("XDG_RUNTIME_DIR"))
                runtimeBefore = before;
            ::setenv("XDG_RUNTIME_DIR", (folder / "runtime").c_str(), 1);
        }));
    }
    void TearDown() override
    {
        if (runtimeBefore)
            ::setenv("XDG_RUNTIME_DIR", runtimeBefore->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        PluginLoadedInHost::TearDown();
        SetExplorerConfigFileForTest(L"");
        UninitTVKExplorerHelper();
    }
    fs::path program;
    std::optional<std::string> runtimeBefore;
};

TEST_F(ApplicationPluginLoaded, TheButtonOfTheListedProgramStartsIt)
{
    const TestToolbarButton &b = host->ToolbarButtons()[static_cast<std::size_t>(button)];
    EXPECT_EQ(b.text, L"Marker");
    EXPECT_EQ(b.userData, 5024);
    host->ClickToolbarButton(button);
    EXPECT_TRUE(uitest::SpinUntil([&] { return fs::exists(dir / "started"); }));
    EXPECT_FALSE(fs::is_empty(dir / "runtime" / "tvk_Wall2App")) << "the program's description file";
}

} // namespace
