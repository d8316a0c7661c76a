// The built run-information plug-in: it binds only the three exports, and
// the plug-in manager loads it from a runtime copy's "plugins/" into the
// wall-view test host, which gets tile 4025 with the skin's picture; a
// press of the tile runs the run-information window modally over the host
// with the current wall's windows; the unload leaves no listener behind.
#include "RunInfoTestSupport.h"

#include "dialog/RunInfoModule.h"
#include "PluginExports.h"
#include "PluginLoadedInHost.h"

#include <QCL_PlexaExplorerHelper/PluginManager.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

using namespace runinfotest;

namespace {

TEST(RunInfoPluginLibrary, BindsOnlyTheThreeExports)
{
    ExpectOnlyTheThreeExports(OMMGR_PLUGIN_FILE, ommgr::kRunInfoPluginGuid);
}

class RunInfoPluginLoaded : public PluginLoadedInHost<RunInfoFixture> {
protected:
    void SetUp() override
    {
        RunInfoFixture::SetUp();
        SetWindows(kWall, {WallWindow(4, L"Camera 4", 0, 1920), WallWindow(5, L"Camera 5", 1920, 1920)});
        ASSERT_NO_FATAL_FAILURE(LoadTileIntoHost(OMMGR_PLUGIN_FILE, "QCL_OMMgrPlugin.so"));
    }
};

TEST_F(RunInfoPluginLoaded, TheTileOpensTheWindowOverTheHost)
{
    const TestToolbarButton &b = host->ToolbarButtons()[static_cast<std::size_t>(button)];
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
    host->ClickToolbarButton(button);
    EXPECT_EQ(name, QStringLiteral("RunInfoMgrDlg"));
    EXPECT_EQ(rows, 2) << "the current wall's windows";

    host->UnloadPlugins();
    ASSERT_TRUE(host->ToolbarButtons().empty()) << "the unload takes the tiles away";
    MONITOR_EVENT created;
    created.event = &EVENT_MAIN_WND_CREATED;
    InvokeTVKEvent(&created);
    QCoreApplication::processEvents();
    EXPECT_TRUE(host->ToolbarButtons().empty()) << "no listener left after the unload to announce the tile again";
}

} // namespace
