// The built application plug-in loaded by the plug-in manager into the
// wall-view test host (the client core logged in to the request API's fake
// master): its buttons come with the main window's creation, named by the
// settings file, and pressing one starts its program.
#include "CoreOnFakeMaster.h"
#include "UiTestSupport.h"
#include "WallViewTestHost.h"

#include <QCL_PlexaExplorerHelper/ExplorerConfig.h>
#include <QCL_PlexaExplorerHelper/PluginManager.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <plexa_os/AtomicFile.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class ApplicationPluginLoaded : public CoreOnFakeMaster {
protected:
    void SetUp() override
    {
        uitest::App();
        InitTVKExplorerHelper();
        CoreOnFakeMaster::SetUp();
        LoginAs(L"RT_USER.admin");
        std::string pattern = (fs::temp_directory_path() / "app-load-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        fs::create_directories(dir / "plugins");
        fs::copy_file(APPLICATION_PLUGIN_FILE, dir / "plugins" / "QCL_ApplicationPlugin.so");
        fs::permissions(dir / "plugins" / "QCL_ApplicationPlugin.so", fs::perms(0755));
        ASSERT_TRUE(plexa::os::WriteFileAtomic(dir / "plugin_load.xml",
                                               R"(<root><Plugin><item dll="QCL_ApplicationPlugin.so" rights="user" )"
                                               R"(enable="true" value="true"/></Plugin></root>)"));
        program = dir / "marker.sh";
        std::ofstream(program) << "#!/bin/sh\ntouch '" << (dir / "started").string() << "'\n";
        fs::permissions(program, fs::perms::owner_all);
        std::ofstream(dir / "PlexaExplorer.xml")
            << "<?xml version=\"1.0\"?><PlexaExplorer><App><item oid=\"AppList\"><AppList>"
               "<item value=\"Marker\" DirPath=\""
            << program.string() << "\" bValid=\"True\"/></AppList></item></App></PlexaExplorer>";
        SetExplorerConfigFileForTest((dir / "PlexaExplorer.xml").wstring());
        host = std::make_unique<WallViewTestHost>();
        ASSERT_EQ(host->LoadPlugins(dir.wstring() + L"/"), 1);
    }
    void TearDown() override
    {
        host.reset();
        ResetPluginManagerForTest();
        SetExplorerConfigFileForTest(L"");
        std::error_code ec;
        fs::remove_all(dir, ec);
        CoreOnFakeMaster::TearDown();
        UninitTVKExplorerHelper();
    }
    fs::path dir, program;
    std::unique_ptr<WallViewTestHost> host;
};

TEST_F(ApplicationPluginLoaded, TheButtonOfTheListedProgramStartsIt)
{
    int index = -1;
    ASSERT_TRUE(uitest::SpinUntil([&] {
        for (std::size_t i = 0; i < host->ToolbarButtons().size(); ++i)
            if (host->ToolbarButtons()[i].module == L"QCL_ApplicationPlugin.so")
                index = static_cast<int>(i);
        return index >= 0;
    }));
    const TestToolbarButton &b = host->ToolbarButtons()[static_cast<std::size_t>(index)];
    EXPECT_EQ(b.text, L"Marker");
    EXPECT_EQ(b.userData, 5024);
    host->ClickToolbarButton(index);
    EXPECT_TRUE(uitest::SpinUntil([&] { return fs::exists(dir / "started"); }));
}

} // namespace
