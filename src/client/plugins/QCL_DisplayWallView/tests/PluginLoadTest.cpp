// The plug-in as the client loads it: the plug-in manager loads the built
// library from a runtime copy's "plugins/" into the test host, which gets one
// tab per wall; a pushed window reaches the plug-in's canvas; stopping takes
// the tabs away again.
#include "WallTestSupport.h"
#include "host/WallViewTestHost.h"

#include <QCL_PlexaExplorerHelper/DragPayload.h>
#include <QCL_PlexaExplorerHelper/PluginManager.h>
#include <plexa_os/AtomicFile.h>

#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QDropEvent>

#include <filesystem>
#include <mutex>

using namespace walltest;
namespace fs = std::filesystem;

namespace {

// Each test works in its own temporary runtime directory, holding the built library under
// "plugins/" and a load list beside it, so nothing is read from or written to an installed client.
class PluginLoad : public WallFixture {
protected:
    void SetUp() override
    {
        WallFixture::SetUp();
        // mkdtemp writes the generated name over the X's, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/wallview-load-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        fs::create_directories(dir / "plugins");
        // The manager refuses group- or world-writable libraries: the copy
        // keeps the build's modes.
        fs::copy_file(WALLVIEW_PLUGIN_FILE, dir / "plugins" / "QCL_DisplayWallView.so");
        // Sets the mode to exactly 0755, so a build made with a looser umask, say 0775, still
        // gives a library without the group write bit.
        fs::permissions(dir / "plugins" / "QCL_DisplayWallView.so", fs::perms(0755));
        ASSERT_TRUE(plexa::os::WriteFileAtomic(
            dir / "plugin_load.xml",
            R"(<root><Plugin><item dll="QCL_DisplayWallView.so" rights="user" enable="true" value="true"/></Plugin></root>)"));
    }
    void TearDown() override
    {
        // Runs even when a failed ASSERT left the test before UnloadPlugins, and comes before the
        // directory holding the libraries is removed.
        ResetPluginManagerForTest();
        fs::remove_all(dir);
        WallFixture::TearDown();
    }
    // Goes by the meta-object's class name, so the test needs no header of the plug-in. Only
    // direct children of the canvas count.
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
    // The directory is handed over as a string with a trailing slash, which wstring() does not
    // supply. The result matches the number of enabled items in the list: 1 here, 2 in the next
    // test.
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
    // The event is raised off the GUI thread, as a push would be. The join blocks the GUI thread
    // meanwhile, so a handler that waited for that thread would hang here; it also keeps the list
    // alive for the whole call. The new window is looked for only afterwards, while events are
    // processed again.
    std::thread([&] { InvokeTVKEvent2(&EVENT_WND_OPENED, &list, nullptr); }).join();
    ASSERT_TRUE(SpinUntil([&] { return WindowsOf(canvas) == 2; }));

    host.UnloadPlugins();
    // Read without spinning: the tabs must be gone by the time UnloadPlugins returns.
    EXPECT_EQ(host.TabCount(), 0);
}

TEST_F(PluginLoad, TheTestSignalSourceLoadedBesideTheWallViewOpensWhatIsDroppedOnIt)
{
    AddWall(MakeWall(L"RT_WALL.demo", L"Demo wall", 1, 2));
    fs::copy_file(TEST_SIGNAL_SOURCE_FILE, dir / "plugins" / "QCL_TestSignalSource.so");
    fs::permissions(dir / "plugins" / "QCL_TestSignalSource.so", fs::perms(0755));
    // The wall view first: it hears the source's registration.
    ASSERT_TRUE(plexa::os::WriteFileAtomic(
        dir / "plugin_load.xml",
        R"(<root><Plugin><item dll="QCL_DisplayWallView.so" rights="user" enable="true" value="true"/>)"
        R"(<item dll="QCL_TestSignalSource.so" rights="user" enable="true" value="true"/></Plugin></root>)"));
    // The source's own agent answers for RT_SIGNAL.
    UnRegisterITVKWndAgent(&windows);
    std::mutex lock;
    std::vector<std::wstring> bodies;
    // Every request is recorded and answered with 0, whatever its code. The lock is shared with
    // the check at the end, since the handler may run on another thread than the test.
    master->SetHandler([&](const fake::Received &r) -> std::optional<std::wstring> {
        std::lock_guard<std::mutex> g(lock);
        bodies.push_back(r.body);
        return fake::Reply(0);
    });
    WallViewTestHost host;
    host.show();
    ASSERT_EQ(host.LoadPlugins(dir.wstring() + L"/"), 2);
    ASSERT_TRUE(SpinUntil([&] { return host.TabCount() == 1; }));
    QWidget *canvas = host.TabByTitle("Demo wall");
    ASSERT_NE(canvas, nullptr);
    // The drop point is a fraction of the canvas size, so the layout must have happened first. A
    // canvas of 800 by 600 gives (200, 300), while one without a width would put the point on the
    // left edge.
    ASSERT_TRUE(SpinUntil([&] { return canvas->width() > 0; }));
    auto list = std::make_shared<const CResourceDragData::List>(CResourceDragData::List{MakeSignal(L"RT_SIGNAL.s1", L"S")});
    CResourceDragData data(GetDragDropFormatFromHelper(
                               GUID{0xE4274356, 0x8E7A, 0x40BC, {0x8B, 0x97, 0x4C, 0x95, 0x4E, 0x59, 0x4E, 0xFE}}),
                           RT_SIGNAL, list);
    const QPoint p(canvas->width() / 4, canvas->height() / 2);
    QDragEnterEvent enter(p, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers before it returns and does not take ownership, so the events and their
    // data can live on the stack. The enter goes first, as in a real drag, where a target accepts
    // the data before it gets the drop.
    QCoreApplication::sendEvent(canvas, &enter);
    QDropEvent drop(QPointF(p), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(canvas, &drop);
    ASSERT_TRUE(SpinUntil([&] {
        std::lock_guard<std::mutex> g(lock);
        // One and the same request has to name both the signal and the wall; two requests with one
        // name each do not pass.
        return std::any_of(bodies.begin(), bodies.end(), [](const std::wstring &b) {
            return b.find(L"RT_SIGNAL.s1") != std::wstring::npos && b.find(L"RT_WALL.demo") != std::wstring::npos;
        });
    }));
    host.UnloadPlugins();
    // Undoes the unregistration above, once the plug-ins are unloaded and the source's agent is no
    // longer needed.
    RegisterITVKWndAgent(&windows);
}

} // namespace
