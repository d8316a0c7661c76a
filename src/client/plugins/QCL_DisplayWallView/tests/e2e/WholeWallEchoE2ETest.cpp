// The whole-wall echo window end to end: the real master with the demo wall
// on the "ORV 600T", the real preview service with the echo-card simulator,
// and the wall view in the test host. Without the outside wall echo program
// beside the client, the wall's "whole-wall echo" opens the view's own echo
// window, which pulls the wall from the preview service and shows the
// card's picture. The window is kept as build/artifacts/wall-echo/
// whole-wall.png and checked by regions.
#include "EchoE2EFixture.h"

#include "../../WallEchoMgr.h"
#include "../../echo/WallEchoView.h"

#include <QApplication>

using namespace echoe2e;

namespace {

CWallEchoView *FindEchoView()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *view = qobject_cast<CWallEchoView *>(w))
            return view;
    return nullptr;
}

// The settings stay in the fixture's own folder: the one file beside the test
// program belongs to the test that checks the reading from there, which runs
// alongside this one.
class WholeWallEchoE2E : public EchoE2E {
protected:
    bool ConfigBesideProgram() const override { return false; }
};

TEST_F(WholeWallEchoE2E, WholeWallEchoWindowShowsTheWallFromThePreviewService)
{
    if (OuterRun())
        return;
    // The card shows its four inputs, labelled as the demo labels them.
    card.SetPicture(pvtest::MakeLabelledMosaic({"Input 4", "Input 1", "Input 6", "Input 3"}));
    ASSERT_NO_FATAL_FAILURE(pvtest::StartPreviewService(master.dir, preview));
    CWallEchoMgr::GetInstance().SetProgramFolderForTest(folder); // no wall echo program there
    ASSERT_FALSE(CWallEchoMgr::GetInstance().ProgramPresent());
    canvas()->StartWallEchoProgram();
    CWallEchoView *view = nullptr;
    ASSERT_TRUE(EchoSpin([&] { return (view = FindEchoView()) != nullptr; }, 10000));
    EXPECT_EQ(view->WallId(), e2e::kE2eWall);
    ASSERT_TRUE(EchoSpin([&] { return view->PicturesShown() > 1; }, 30000))
        << view->StateText().toStdString() << "\n" << preview->Output();

    view->resize(960, 540);
    QImage shot;
    ASSERT_TRUE(EchoSpin(
        [&] {
            shot = view->grab().toImage();
            return shot.width() == 960 && NearBgr(shot.pixelColor(60, 34), pvtest::kQuarterColours[0]);
        },
        10000));
    const fs::path artifacts = fs::path(PLEXA_ARTIFACT_ROOT) / "wall-echo";
    fs::create_directories(artifacts);
    EXPECT_TRUE(shot.save(QString::fromStdString((artifacts / "whole-wall.png").string())));
    // The card's picture fills the window (16:9): one quarter colour each
    // (looked at away from the labels).
    const QPoint centres[4] = {{60, 34}, {540, 34}, {60, 304}, {540, 304}};
    for (int q = 0; q < 4; ++q)
        EXPECT_TRUE(NearBgr(shot.pixelColor(centres[q]), pvtest::kQuarterColours[static_cast<std::size_t>(q)]))
            << "quarter " << q << ": " << shot.pixelColor(centres[q]).name().toStdString();
    view->close();
    CWallEchoMgr::GetInstance().SetProgramFolderForTest({});
}

} // namespace
