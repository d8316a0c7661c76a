// Docked layout panels and a split-screen wall as a user sees them, on a
// real X server (xvfb-run): the test host with two walls, one with a layout
// panel docked at each of two sides (a window open on a channel of one of
// them), one split into regions under a masked top band pushed as the master
// pushes it. The PNGs are kept in build/artifacts/wall_view/ and checked by
// regions: the panels' channel cells, the channel labels, the masked band.
#include "MDeviceRecords.h"
#include "WallTestSupport.h"
#include "host/WallViewTestHost.h"

#include "../ViewWallMgr.h"
#include "../canvas/LayoutPanels.h"

#include <QCL_MDeviceLayout/MDeviceLayoutWnd.h>

#include <gtest/gtest.h>

#include <QDir>

#include <filesystem>

using namespace walltest;
using namespace wallview;
namespace fs = std::filesystem;

namespace {

bool Near(const QColor &a, const QColor &b) { return NearColour(a, b, 12); }

// Dark text pixels inside r of the picture.
bool HasLabel(const QImage &shot, const QRect &r)
{
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (shot.pixelColor(x, y).lightness() > 170) // the skin's light text
                return true;
    return false;
}

class MDeviceShot : public WallFixture {
protected:
    void SetUp() override
    {
        WallFixture::SetUp();
        devices = new ListAgent(RT_MDEVICE);
        layouts = new ListAgent(RT_MDEVICE_LAYOUT);
        RegisterLocalResourceAgent(devices);
        RegisterLocalResourceAgent(layouts);
        char pattern[] = "/tmp/wallview-mdshot-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        mgr().SetDataFolderForTest(folder);
        host = std::make_unique<WallViewTestHost>();
        host->resize(1200, 640);
        host->show();
    }
    void TearDown() override
    {
        mgr().Stop();
        host.reset();
        fs::remove_all(folder);
        WallFixture::TearDown();
    }
    void StartView()
    {
        EXPLORER_HOST_INFO info;
        info.mainWnd = host.get();
        mgr().Start(&info);
        mgr().OnMainWndCreate();
        mgr().MutableOptions().SetValue(L"WallColor_Unit2", L"5263440"); // RGB(80, 80, 80)
    }
    void AddDevice(const std::wstring &id, const std::wstring &name, unsigned inputs)
    {
        std::lock_guard<std::mutex> g(devices->lock);
        devices->records.push_back(MakeMDevice(id, name, L"LCD", inputs));
    }
    void AddLayout(const std::wstring &id, const std::wstring &name, const std::wstring &device)
    {
        std::lock_guard<std::mutex> g(layouts->lock);
        layouts->records.push_back(MakeMDeviceLayout(id, name, device, 1, 1));
    }
    QImage Save(const char *name)
    {
        QCoreApplication::processEvents();
        const QImage shot = host->grab().toImage();
        const QString dir = QStringLiteral(PLEXA_ARTIFACT_DIR);
        QDir().mkpath(dir);
        EXPECT_TRUE(shot.save(dir + "/" + name));
        return shot;
    }
    static CViewWallMgr &mgr() { return CViewWallMgr::GetInstance(); }
    ListAgent *devices = nullptr, *layouts = nullptr;
    fs::path folder;
    std::unique_ptr<WallViewTestHost> host;
};

TEST_F(MDeviceShot, LayoutPanelsDockedAtTwoSides)
{
    AddDevice(L"D1", L"Lobby LCD", 4);
    AddDevice(L"D2", L"Desk LCD", 6);
    AddLayout(L"L1", L"Lobby", L"D1");
    AddLayout(L"L2", L"Desks", L"D2");
    AddSignal(L"RT_SIGNAL.demo", L"Demo signal");
    auto wall = MakeWall(L"RT_WALL.docked", L"Docked wall", 2, 2);
    wall->mdevicelayout = {{L"L1", 2}, {L"L2", 1}};
    AddWall(wall);
    StartView();
    ASSERT_TRUE(SpinUntil([&] { return host->TabCount() == 1; }));
    CTVKWall *canvas = mgr().Canvas(wall->oid);
    ASSERT_NE(canvas, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return canvas->isVisible() && canvas->CellWidth() > 0 && canvas->PendingRequests() == 0; }));
    // Channel 3 of the lobby device shows a window.
    auto w = MakeChannelWindow(31, L"D1", 3, L"RT_SIGNAL.demo");
    Push(*canvas, WM_WNDS_OPENED, {Opened(L"", w)});
    auto right = canvas->Panels().At(2), left = canvas->Panels().At(1);
    ASSERT_TRUE(right && right->CheckMDeviceLayoutWndBindRes() && left && left->CheckMDeviceLayoutWndBindRes());
    const QImage shot = Save("mdevice_panels.png");

    const QColor cellBlue(45, 79, 108); // the dark skin's channel cells
    for (const auto &panel : {left, right}) {
        ASSERT_FALSE(panel->isHidden());
        const QRect grid = panel->Grid().gridRect.translated(panel->mapTo(host.get(), QPoint(0, 0)));
        // The device block's channel cells are dark blue, with a label in each.
        const int rows = panel == right ? 2 : 2, columns = panel == right ? 2 : 3;
        const int cw = grid.width() / columns, ch = grid.height() / rows;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                const QRect cell(grid.left() + c * cw, grid.top() + r * ch, cw, ch);
                EXPECT_TRUE(Near(shot.pixelColor(cell.left() + 4, cell.bottom() - 4), cellBlue))
                    << r << "-" << c << " " << shot.pixelColor(cell.left() + 4, cell.bottom() - 4).name().toStdString();
                EXPECT_TRUE(HasLabel(shot, cell.adjusted(4, ch / 3, -4, -ch / 3))) << r << "-" << c;
            }
    }
    // The wall grid lies between the panels.
    const QRect g = canvas->WallRect().translated(canvas->GetGridOrigin(0) + canvas->mapTo(host.get(), QPoint(0, 0)));
    EXPECT_GE(g.left(), left->mapTo(host.get(), QPoint(left->width(), 0)).x());
    EXPECT_LE(g.right(), right->mapTo(host.get(), QPoint(0, 0)).x());
}

TEST_F(MDeviceShot, SplitScreenWallWithAMaskedTopBand)
{
    auto wall = MakeWall(L"RT_WALL.split", L"Split wall", 2, 2);
    AddWall(wall);
    StartView();
    ASSERT_TRUE(SpinUntil([&] { return host->TabCount() == 1; }));
    CTVKWall *canvas = mgr().Canvas(wall->oid);
    ASSERT_NE(canvas, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return canvas->isVisible() && canvas->CellWidth() > 0 && canvas->PendingRequests() == 0; }));
    // The master's push of the wall's record, as the client core raises it.
    MSG_ADD_SPLITSCEEN m;
    m.desc = std::make_shared<SPLIT_SCREEN_DESC>();
    m.desc->wallid = wall->oid;
    m.desc->topHeightDisable = 360;
    m.desc->areas = {{0, 360, 1280, 1800}, {1280, 360, 1280, 1800}, {2560, 360, 1280, 1800}};
    RaiseFromOtherThread(EVENT_SPLIT_SCREEN_ADDED, &m, static_cast<std::int32_t>(sizeof m));
    ASSERT_TRUE(SpinUntil([&] { return canvas->SplitScreen().regions.size() == 3; }));
    const QImage shot = Save("split_screen.png");

    const QPoint o = canvas->GetGridOrigin(0) + canvas->mapTo(host.get(), QPoint(0, 0));
    const QRect g = canvas->WallRect().translated(o);
    const QColor masked(192, 192, 192), unit1(61, 61, 61);
    const int bandBottom = canvas->MaskTop().translated(o).bottom();
    EXPECT_TRUE(Near(shot.pixelColor(g.center().x(), g.top() + 2), masked));
    EXPECT_TRUE(Near(shot.pixelColor(g.left() + 5, bandBottom - 2), masked));
    // Three regions of the unit colour below it, framed apart.
    for (int k = 0; k < 3; ++k) {
        const int x = g.left() + g.width() * (2 * k + 1) / 6;
        EXPECT_TRUE(Near(shot.pixelColor(x, bandBottom + (g.bottom() - bandBottom) / 2), unit1)) << k;
    }
}

} // namespace
