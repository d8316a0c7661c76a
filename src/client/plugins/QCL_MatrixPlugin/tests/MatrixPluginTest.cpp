// The plug-in's life: in process (one pane, the button each time, a pushed
// device event reaching the pane only through the module's listener, and
// after the stop no listener or notifier left), and as the client loads
// it: the plug-in manager loads the built library from a runtime copy's
// "plugins/" into the wall-view test host, which docks the pane hidden at
// the bottom and keeps button 4000 with the skin's picture.
#include "MatrixTestSupport.h"
#include "PluginExports.h"
#include "PluginLoadedInHost.h"

#include "pane/MatrixDlg.h"
#include "pane/MatrixModule.h"

#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/PluginManager.h>
#include <QCL_PlexaExplorerHelper/TextHelpers.h>
#include <QCL_PluginKit/ResourceNotifier.h>
#include <QSV_ResourceRecords/MessageRecords.h>

#include <gtest/gtest.h>



using namespace matrixtest;
using namespace matrixplugin;

namespace {

void RaiseMainWndCreated()
{
    MONITOR_EVENT e;
    e.event = &EVENT_MAIN_WND_CREATED;
    InvokeTVKEvent(&e);
}

void RaiseDeviceEvent(const std::wstring &device, std::uint32_t code)
{
    auto info = std::make_shared<STU_EVENT_INFO>();
    info->type = RT_MATRIX;
    info->device = device;
    info->code = code;
    MONITOR_EVENT e;
    e.event = &EVENT_DEVICE_EVENT;
    e.in = &info;
    e.inSize = sizeof(info);
    InvokeTVKEvent(&e);
}

class MatrixModuleInProcess : public MatrixFixture {};

TEST_F(MatrixModuleInProcess, OnePaneDeviceEventsPostedAndTheStopLeavesNothing)
{
    SetMatrices({Matrix(L"RT_MATRIX.a", L"Alpha", L"plain", L"10.0.0.1:5000")});
    CMatrixModule &module = CMatrixModule::Instance();
    RaiseDeviceEvent(L"10.0.0.1", 0); // before the pane: dropped
    ASSERT_EQ(module.Start(nullptr), 1);
    const int buttons = module.ButtonsAdded(), panes = module.PanesAdded();
    RaiseMainWndCreated();
    ASSERT_NE(module.Pane(), nullptr);
    RaiseMainWndCreated();
    EXPECT_EQ(module.ButtonsAdded(), buttons + 2) << "the button each time";
    EXPECT_EQ(module.PanesAdded(), panes + 1) << "one pane";
    CMatrixListCtrl *list = module.Pane()->List();
    ASSERT_TRUE(SpinUntil([&] { return list->GetItemCount() == 1 && !module.Pane()->Busy(); }));
    EXPECT_EQ(list->RowImage(0), kImageOnline);
    RaiseDeviceEvent(L"10.0.0.1", 0);
    ASSERT_TRUE(SpinUntil([&] { return list->RowImage(0) == kImageOffline; })) << "posted to the pane";

    module.Stop();
    EXPECT_EQ(module.Pane(), nullptr);
    EXPECT_EQ(MatrixMgr().Notifier(), nullptr) << "the notifier is unregistered and gone";
    RaiseMainWndCreated();
    RaiseDeviceEvent(L"10.0.0.1", 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(module.ButtonsAdded(), buttons + 2) << "no listener left behind";
}

TEST(MatrixPluginLibrary, BindsOnlyTheThreeExports)
{
    ExpectOnlyTheThreeExports(MATRIX_PLUGIN_FILE, kMatrixPluginGuid);
}

class MatrixPluginLoaded : public PluginLoadedInHost<MatrixFixture> {
protected:
    void SetUp() override
    {
        MatrixFixture::SetUp();
        SetMatrices({Matrix(L"RT_MATRIX.a", L"Alpha")});
        ASSERT_NO_FATAL_FAILURE(LoadIntoHost(MATRIX_PLUGIN_FILE, "QCL_MatrixPlugin.so"));
    }
};

TEST_F(MatrixPluginLoaded, ThePaneDocksHiddenAtTheBottomWithItsButton)
{
    EXPECT_EQ(host->DockAreaOf(pane), Qt::BottomDockWidgetArea);
    EXPECT_FALSE(host->PaneShown(pane)) << "handed over hidden";
    const TestToolbarButton &b = host->ToolbarButtons()[button];
    EXPECT_EQ(b.userData, kMatrixToolbarCommand);
    EXPECT_FALSE(b.icon.isNull()) << "the skin maker's matrix.png";
    host->UnloadPlugins();
    EXPECT_FALSE(pane) << "the pane went with the plug-in";
}

} // namespace
