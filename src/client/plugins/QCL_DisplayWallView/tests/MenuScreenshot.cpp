// The wall menu and the window menu as a user sees them, on a real X server
// (xvfb-run): the test host with a wall of 2 x 2 units and one window; a
// right click on an empty unit and one on the window, each pop-up shown at
// the click and grabbed. The PNGs are kept in build/artifacts/wall_view/ and
// checked by regions: the skinned menu's dark body and light item texts.
#include "WallTestSupport.h"
#include "host/WallViewTestHost.h"

#include "../ViewWallMgr.h"
#include "../WallViewConstants.h"
#include "../menus/WallMenuManager.h"

#include <QCL_LanguageHelper/LanguageHelper.h>

#include <QCL_SoftwareUI/SUIMenu.h>

#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QDir>
#include <QMenu>

#include <filesystem>

using namespace walltest;
using namespace wallview;
namespace fs = std::filesystem;

namespace {

class MenuShot : public WallFixture {};

// Shows the pop-up at the click, grabs it and closes it; nothing chosen.
QImage ShootNextPopup(QWidget *target, QPoint at, int *entries)
{
    QImage shot;
    xmlmenu::SetTrackHook([&](CSUIMenu &menu, const std::vector<MenuPopupEntry> &list) {
        *entries = static_cast<int>(list.size());
        QMenu *m = menu.Menu();
        m->popup(target->mapToGlobal(at));
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        shot = m->grab().toImage();
        m->hide();
        return 0;
    });
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
    QCoreApplication::sendEvent(target, &e);
    SpinUntil([&] { return !shot.isNull(); });
    xmlmenu::SetTrackHook({});
    return shot;
}

// The share of pixels of the image that are dark (the skinned body).
double DarkShare(const QImage &image)
{
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += image.pixelColor(x, y).lightness() < 90 ? 1 : 0;
    return image.isNull() ? 0.0 : double(dark) / (image.width() * image.height());
}

bool HasLightText(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).lightness() > 170)
                return true;
    return false;
}

TEST_F(MenuShot, TheWallMenuAndTheWindowMenu)
{
    auto wall = MakeWall(L"RT_WALL.menushot", L"Control room", 2, 2);
    AddWall(wall);
    AddSignal(L"RT_SIGNAL.cam", L"Camera 12");
    windows.byWall[wall->oid] = {MakeWindow(1, WT_DSP, 0, 0, 1600, 900, L"RT_SIGNAL.cam")};
    char pattern[] = "/tmp/wallview-menushot-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path folder = pattern;
    CViewWallMgr &mgr = CViewWallMgr::GetInstance();
    mgr.SetDataFolderForTest(folder);
    WallViewTestHost host;
    host.resize(1000, 620);
    host.show();
    EXPLORER_HOST_INFO info;
    info.mainWnd = &host;
    mgr.Start(&info);
    // The texts of the runtime tree (the program lives outside it), and the
    // menus translated with them.
    LoadLangDesc(PLEXA_RUNTIME_DIR L"/lang/", kModuleName);
    CWallMenuManager::GetInstance().Uninit();
    CWallMenuManager::GetInstance().Init(folder.wstring() + L"/");
    mgr.OnMainWndCreate();
    ASSERT_TRUE(SpinUntil([&] { return host.TabCount() == 1; }));
    CTVKWall *canvas = mgr.Canvas(wall->oid);
    ASSERT_NE(canvas, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return canvas->Windows().size() == 1 && canvas->isVisible() && canvas->CellWidth() > 0; }));

    const QString dir = QStringLiteral(PLEXA_ARTIFACT_DIR);
    QDir().mkpath(dir);
    const QPoint emptyUnit = canvas->GetGridOrigin(0) + QPoint(canvas->CellWidth() * 3 / 2, canvas->CellHeight() * 3 / 2);
    int entries = 0;
    const QImage wallMenu = ShootNextPopup(canvas, emptyUnit, &entries);
    ASSERT_FALSE(wallMenu.isNull());
    ASSERT_TRUE(wallMenu.save(dir + "/wall_menu.png"));
    EXPECT_GT(entries, 3);
    EXPECT_GT(DarkShare(wallMenu), 0.5);
    EXPECT_TRUE(HasLightText(wallMenu));

    CTVKWnd *w = canvas->FindWnd(1);
    ASSERT_NE(w, nullptr);
    const QImage wndMenu = ShootNextPopup(w, QPoint(w->width() / 2, w->height() / 2), &entries);
    ASSERT_FALSE(wndMenu.isNull());
    ASSERT_TRUE(wndMenu.save(dir + "/window_menu.png"));
    EXPECT_GT(entries, 5);
    EXPECT_GT(DarkShare(wndMenu), 0.5);
    EXPECT_TRUE(HasLightText(wndMenu));
    mgr.Stop();
    fs::remove_all(folder);
}

} // namespace
