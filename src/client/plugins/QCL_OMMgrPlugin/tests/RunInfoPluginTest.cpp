// The built run-information plug-in: it binds only the three exports, and
// the plug-in manager loads it from a runtime copy's "plugins/" into the
// wall-view test host, which gets tile 4025 with the skin's picture; a
// press of the tile runs the run-information window modally over the host
// with the current wall's windows; the unload leaves no listener behind.
#include "RunInfoTestSupport.h"

#include "dialog/RunInfoModule.h"
#include "PluginExports.h"
#include "WallViewTestHost.h"

#include <QCL_PlexaExplorerHelper/PluginManager.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <plexa_os/AtomicFile.h>

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>


#include <cstdlib>
#include <filesystem>

using namespace runinfotest;

namespace {

namespace fs = std::filesystem;

TEST(RunInfoPluginLibrary, BindsOnlyTheThreeExports)
{
    ExpectOnlyTheThreeExports(OMMGR_PLUGIN_FILE, ommgr::kRunInfoPluginGuid);
}

class RunInfoPluginLoaded : public RunInfoFixture {
protected:
    void SetUp() override
    {
        RunInfoFixture::SetUp();
        SetWindows(kWall, {WallWindow(4, L"Camera 4", 0, 1920), WallWindow(5, L"Camera 5", 1920, 1920)});
        std::string pattern = (fs::temp_directory_path() / "ommgr-load-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        fs::create_directories(dir / "plugins");
        fs::copy_file(OMMGR_PLUGIN_FILE, dir / "plugins" / "QCL_OMMgrPlugin.so");
        fs::permissions(dir / "plugins" / "QCL_OMMgrPlugin.so", fs::perms(0755));
        ASSERT_TRUE(plexa::os::WriteFileAtomic(dir / "plugin_load.xml",
                                               R"(<root><Plugin><item dll="QCL_OMMgrPlugin.so" rights="user" )"
                                               R"(enable="true" value="true"/></Plugin></root>)"));
        host = std::make_unique<WallViewTestHost>();
        ASSERT_EQ(host->LoadPlugins(dir.wstring() + L"/"), 1);
    }
    void TearDown() override
    {
        host.reset();
        ResetPluginManagerForTest();
        std::error_code ec;
        fs::remove_all(dir, ec);
        RunInfoFixture::TearDown();
    }
    int Tile()
    {
        for (std::size_t i = 0; i < host->ToolbarButtons().size(); ++i)
            if (host->ToolbarButtons()[i].module == L"QCL_OMMgrPlugin.so")
                return static_cast<int>(i);
        return -1;
    }
    fs::path dir;
    std::unique_ptr<WallViewTestHost> host;
};

TEST_F(RunInfoPluginLoaded, TheTileOpensTheWindowOverTheHost)
{
    ASSERT_TRUE(SpinUntil([&] { return Tile() >= 0; }));
    const TestToolbarButton &b = host->ToolbarButtons()[static_cast<std::size_t>(Tile())];
    EXPECT_EQ(b.userData, ommgr::kRunInfoCommand);
    EXPECT_EQ(b.position, ommgr::kRunInfoTilePosition);
    EXPECT_FALSE(b.icon.isNull()) << "the skin maker's running_info.png";
    EXPECT_FALSE(b.text.empty());
    EXPECT_TRUE(host->Docks().empty()) << "no pane";

    int rows = -1;
    QString name;
    QTimer::singleShot(0, host.get(), [&] {
        QWidget *modal = nullptr;
        SpinUntil([&] { return (modal = QApplication::activeModalWidget()) != nullptr; });
        if (!modal)
            return;
        name = modal->objectName();
        // The library's own classes are not this program's: found by name,
        // the list by the UI library's class.
        auto *tab = modal->findChild<QWidget *>(QString::number(ommgr::kWndListPageId));
        auto *list = tab ? tab->findChild<CSUIListCtrl *>() : nullptr;
        if (list)
            SpinUntil([&] { return list->GetItemCount() == 2; });
        rows = list ? list->GetItemCount() : -1;
        static_cast<QDialog *>(modal)->reject();
    });
    host->ClickToolbarButton(Tile());
    EXPECT_EQ(name, QStringLiteral("RunInfoMgrDlg"));
    EXPECT_EQ(rows, 2) << "the current wall's windows";

    const std::size_t before = host->ToolbarButtons().size();
    host->UnloadPlugins();
    MONITOR_EVENT created;
    created.event = &EVENT_MAIN_WND_CREATED;
    InvokeTVKEvent(&created);
    QCoreApplication::processEvents();
    EXPECT_LE(host->ToolbarButtons().size(), before) << "no listener left after the unload";
}

} // namespace
