// A screenshot of the mode pre-edit dialog under Xvfb, as an operator sees
// it: a 2 x 4 wall with one unit he may not use, three drawn windows (the
// last made active) and a rubber band being dragged. Kept in
// build/artifacts/wall_mgr/ and checked by regions: window bodies, active
// and inactive title bars, the forbidden cell against the usable ones.
#include "CoreOnFakeMaster.h"
#include "StoreAgentDouble.h"
#include "UiTestSupport.h"

#include "core/WallMgrModule.h"
#include "mode_edit/ModePreEditDlg.h"

#include <QCL_PlexaExplorerHelper/DragPayload.h>
#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

namespace preedit_shots {

using namespace wallmgr;

constexpr GUID kSignalKind = {0xE4274356, 0x8E7A, 0x40BC, {0x8B, 0x97, 0x4C, 0x95, 0x4E, 0x59, 0x4E, 0xFE}};

void OnCurrentWall(MONITOR_EVENT *e, void *)
{
    if (e && e->out)
        *static_cast<std::wstring *>(e->out) = L"RT_WALL.shot";
}

class PreEditShot : public CoreOnFakeMaster {
protected:
    void SetUp() override
    {
        uitest::App();
        SetSkinFolderForTest(PLEXA_RUNTIME_DIR L"/skin/");
        SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
        InitTVKExplorerHelper();
        CoreOnFakeMaster::SetUp();
        RegisterMonitorEvent(&EVENT_GET_CURRENT_WALL, nullptr, &OnCurrentWall, nullptr);
    }
    void TearDown() override
    {
        RemoveMonitorEvent(&EVENT_GET_CURRENT_WALL, &OnCurrentWall);
        CoreOnFakeMaster::TearDown();
        UninitTVKExplorerHelper();
    }
};

TEST_F(PreEditShot, DrawnWallWindowsAndRubberBand)
{
    auto *walls = new store_double::TableAgent(RT_WALL);
    auto *users = new store_double::TableAgent(RT_USER);
    auto *signalStore = new store_double::TableAgent(RT_SIGNAL);
    RegisterLocalResourceAgent(walls);
    RegisterLocalResourceAgent(users);
    RegisterLocalResourceAgent(signalStore);
    auto wall = std::make_shared<WALL_RESOURCE>();
    wall->oid = L"RT_WALL.shot";
    wall->type = RT_WALL;
    wall->name = L"Control room";
    wall->row = 2;
    wall->column = 4;
    wall->unitwidth = 1920;
    wall->unitheight = 1080;
    walls->records.push_back(wall);
    auto right = std::make_shared<WALL_RIGHT>();
    right->type = RT_WALL;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c)
            if (!(r == 0 && c == 1)) {
                WALL_AREA a;
                a.wallid = wall->oid;
                a.startrow = a.endrow = std::uint32_t(r);
                a.startcol = a.endcol = std::uint32_t(c);
                right->areas.push_back(a);
            }
    walls->rights[{L"RT_USER.op", RT_WALL}] = right;
    auto user = std::make_shared<USER_RESOURCE>();
    user->oid = L"RT_USER.op";
    user->type = RT_USER;
    user->name = L"user";
    user->walloption = 1;
    users->records.push_back(user);
    std::vector<std::shared_ptr<TVK_RESOURCE>> list;
    for (const wchar_t *n : {L"Camera 1", L"Desk PC", L"Camera 2"}) {
        auto s = std::make_shared<SIGNAL_RESOURCE>();
        s->oid = std::wstring(L"RT_SIGNAL.") + n;
        s->type = RT_SIGNAL;
        s->name = n;
        s->output = 1;
        signalStore->records.push_back(s);
        list.push_back(s);
    }
    LoginAs(L"RT_USER.op");

    CModePreEditDlg dlg(nullptr);
    dlg.resize(1100, 560);
    dlg.show();
    ASSERT_TRUE(uitest::SpinUntil([&] { return dlg.DrawnWall().width() > 0; }));
    const QRect w = dlg.DrawnWall();
    const QSize cell = dlg.CellSize();
    auto centre = [&](int r, int c) {
        return w.topLeft() + QPoint(c * cell.width() + cell.width() / 2, r * cell.height() + cell.height() / 2);
    };
    const std::uint32_t format = GetDragDropFormatFromHelper(kSignalKind);
    for (auto [r, c, i] : {std::tuple{0, 0, 0}, std::tuple{1, 2, 1}, std::tuple{0, 3, 2}}) {
        CResourceDragData data(format, RT_SIGNAL,
                               std::make_shared<CResourceDragData::List>(CResourceDragData::List{list[std::size_t(i)]}));
        ASSERT_TRUE(dlg.OnDropSignals(centre(r, c), &data));
    }
    ASSERT_EQ(dlg.ModeWnds().size(), 3u);
    // A rubber band from the empty cell 1-0 into 1-1, still being dragged.
    const QPoint from = centre(1, 0) - QPoint(cell.width() / 3, cell.height() / 3);
    dlg.OnLButtonDown(from, nullptr);
    dlg.OnMouseMove(centre(1, 1));
    QTest::qWait(150);
    const QImage shot = dlg.grab().toImage();
    std::filesystem::create_directories(PLEXA_ARTIFACT_DIR);
    ASSERT_TRUE(shot.save(QString::fromStdString((std::filesystem::path(PLEXA_ARTIFACT_DIR) / "mode_preedit.png").string())));
    dlg.OnLButtonUp(centre(1, 1));

    auto at = [&](QPoint canvasPoint) {
        return shot.pixel(dlg.Canvas()->mapTo(&dlg, canvasPoint));
    };
    for (CModeWnd *m : dlg.ModeWnds()) {
        const QRect g = m->geometry();
        EXPECT_TRUE(uitest::Near(at(g.center() + QPoint(0, 10)), qRgb(68, 231, 50), 6));
        const QRgb title = at(QPoint(g.right() - 6, g.top() + 10));
        EXPECT_TRUE(uitest::Near(title, m == dlg.ActiveWnd() ? qRgb(153, 180, 209) : qRgb(191, 205, 219), 6))
            << qRed(title) << "," << qGreen(title) << "," << qBlue(title);
    }
    const QRgb forbidden = at(centre(0, 1) + QPoint(cell.width() / 3, cell.height() / 3));
    const QRgb usable = at(centre(1, 3) + QPoint(cell.width() / 3, cell.height() / 3));
    EXPECT_TRUE(uitest::Near(forbidden, qRgb(52, 52, 52), 4)) << qRed(forbidden);
    EXPECT_TRUE(uitest::Near(usable, qRgb(61, 61, 61), 4)) << qRed(usable);
    EXPECT_EQ(dlg.LastBand(), QRect(from, centre(1, 1)).normalized());
}

} // namespace preedit_shots
