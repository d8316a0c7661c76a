// The plug-in as the client loads it: the plug-in manager loads the built
// library from a runtime copy's "plugins/" into the test host, which gets one
// tab per wall; a pushed window reaches the plug-in's canvas; stopping takes
// the tabs away again.
#include "WallTestSupport.h"
#include "host/WallViewTestHost.h"

#include <QCL_PlexaExplorerHelper/PluginManager.h>
#include <plexa_os/AtomicFile.h>

#include <gtest/gtest.h>

#include <filesystem>

using namespace walltest;
namespace fs = std::filesystem;

namespace {

class PluginLoad : public WallFixture {
protected:
    void SetUp() override
    {
        WallFixture::SetUp();
        char pattern[] = "/tmp/wallview-load-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        fs::create_directories(dir / "plugins");
        // The manager refuses group- or world-writable libraries: the copy
        // keeps the build's modes.
        fs::copy_file(WALLVIEW_PLUGIN_FILE, dir / "plugins" / "QCL_DisplayWallView.so");
        fs::permissions(dir / "plugins" / "QCL_DisplayWallView.so", fs::perms(0755));
        ASSERT_TRUE(plexa::os::WriteFileAtomic(
            dir / "plugin_load.xml",
            R"(<root><Plugin><item dll="QCL_DisplayWallView.so" rights="user" enable="true" value="true"/></Plugin></root>)"));
    }
    void TearDown() override
    {
        ResetPluginManagerForTest();
        fs::remove_all(dir);
        WallFixture::TearDown();
    }
    static int WindowsOf(QWidget *canvas)
    {
        int n = 0;
        for (QObject *c : canvas->children())
            n += std::string(c->metaObject()->className()) == "wallview::CTVKWnd" ? 1 : 0;
        return n;
    }
    fs::path dir;
};

TEST_F(PluginLoad, TheLoadedPluginShowsEveryWallAsATabKeptCurrentByPushes)
{
    AddWall(MakeWall(L"RT_WALL.demo", L"Demo wall", 1, 2));
    AddWall(MakeWall(L"RT_WALL.second", L"Second wall", 2, 2));
    windows.byWall[L"RT_WALL.demo"] = {MakeWindow(1, WT_DSP, 0, 0, 1920, 1080)};
    WallViewTestHost host;
    host.show();
    ASSERT_EQ(host.LoadPlugins(dir.wstring() + L"/"), 1);
    ASSERT_TRUE(SpinUntil([&] { return host.TabCount() == 2; }));
    EXPECT_EQ(host.TabTitles(), (QStringList{"Demo wall", "Second wall"}));
    QWidget *canvas = host.TabByTitle("Demo wall");
    ASSERT_NE(canvas, nullptr);
    EXPECT_STREQ(canvas->metaObject()->className(), "wallview::CTVKWall");
    EXPECT_TRUE(fs::is_directory(dir / "plugins" / ".displaywallview"));
    EXPECT_NE(host.OptionPage(), nullptr);
    ASSERT_TRUE(SpinUntil([&] { return WindowsOf(canvas) == 1; }));

    auto open = std::make_shared<MSG_OPEN_WND>();
    open->oid = L"RT_WALL.demo";
    open->window = MakeWindow(2, WT_DSP, 1920, 0, 1920, 1080);
    TVKMSG_LIST list{open};
    std::thread([&] { InvokeTVKEvent2(&EVENT_WND_OPENED, &list, nullptr); }).join();
    ASSERT_TRUE(SpinUntil([&] { return WindowsOf(canvas) == 2; }));

    host.UnloadPlugins();
    EXPECT_EQ(host.TabCount(), 0);
}

} // namespace
