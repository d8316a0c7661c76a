// The signal pane's preview panel end to end, in the wall view's echo
// fixture (the real master with the demo wall, the real preview service with
// the echo-card simulator, the wall view in the test host): showing the
// panel switches the wall view's echo on, selecting the demo signal in the
// pane's tree binds the video box, which then paints the card's top-left
// quarter (the demo signal's); hiding the panel switches the echo off.
// The test runs again inside a network namespace of its own (where one can
// be made): the preview service's port, picked free beforehand, is then
// nobody else's.
#include "e2e/EchoE2EFixture.h"

#include "pane/SignalDlg.h"
#include "trees/SignalTreeCtrl.h"
#include "module/SignalModule.h"

#include <QCL_LiveVideo/LiveVideo.h>
#include <devtest/simulators.h>
#include <devtest/own_config.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>

#include <QTest>

using namespace echoe2e;

// The panes save their settings into the client's settings file: this run's own.
DEVTEST_OWN_CONFIG_HOME();

namespace {

QTreeWidgetItem *ChildNamed(QTreeWidgetItem *parent, const QString &name)
{
    for (int i = 0; parent && i < parent->childCount(); ++i)
        if (parent->child(i)->text(0) == name)
            return parent->child(i);
    return nullptr;
}

class SignalPreviewE2E : public EchoE2E {
protected:
    bool ConfigBesideProgram() const override { return false; }
    void SetUp() override
    {
        if (!devtest::IsNamespaceChild() && devtest::NamespacesAvailable()) {
            outer = true;
            devtest::RunSelfInNamespace();
            return;
        }
        if (devtest::IsNamespaceChild())
            devtest::BringLoopbackUp();
        ASSERT_NO_FATAL_FAILURE(EchoE2E::SetUp());
        signalplugin::SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
        pane = std::make_unique<signalplugin::CSignalDlg>();
        ASSERT_TRUE(pane->Create());
        pane->resize(320, 600);
        pane->show();
        pane->StartPane();
        ASSERT_TRUE(EchoSpin([&] {
            return ChildNamed(pane->SignalTree()->RootItem(), QString::fromWCharArray(demo::kSignalName));
        }));
        pane->OnPreviewToggle(false);
    }
    void TearDown() override
    {
        if (outer)
            return;
        pane.reset();
        EchoE2E::TearDown();
    }
    std::unique_ptr<signalplugin::CSignalDlg> pane;
    bool outer = false; // the run that started the namespace's
};

TEST_F(SignalPreviewE2E, TheShownPanelPaintsTheSelectedSignalsEchoAndHidingItEndsTheEcho)
{
    if (outer)
        return;
    ASSERT_NO_FATAL_FAILURE(pvtest::StartPreviewService(master.dir, preview));
    pane->OnPreviewToggle(true);
    ASSERT_TRUE(EchoSpin([&] { return mgr().EchoFlag(); })) << "the panel switches the echo on";
    ASSERT_TRUE(mgr().Echo().WaitApplied(15000));

    signalplugin::CSignalTreeCtrlVer *tree = pane->SignalTree();
    QTreeWidgetItem *item = ChildNamed(tree->RootItem(), QString::fromWCharArray(demo::kSignalName));
    ASSERT_NE(item, nullptr);
    const int previews = pane->Previews();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    ASSERT_TRUE(EchoSpin([&] { return pane->Previews() == previews + 1; }));
    QWidget *video = pane->VideoBox();
    ASSERT_TRUE(EchoSpin(
        [&] {
            return mgr().PreviewWindows()->HasPicture(video) &&
                   NearBgr(video->grab().toImage().pixelColor(video->width() / 2, video->height() / 2),
                           pvtest::kQuarterColours[0]);
        },
        30000))
        << "the video box paints the card's top-left quarter, the demo signal's";

    pane->OnPreviewToggle(false);
    ASSERT_TRUE(EchoSpin([&] { return !mgr().EchoFlag(); })) << "hiding the panel switches the echo off";
}

} // namespace
