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

#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_MDeviceLayout/MDeviceLayoutWnd.h>
#include <QCL_PlexaExplorerHelper/DragPayload.h>
#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QCL_SoftwareUI/AudioCtrl.h>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

namespace preedit_shots {

using namespace wallmgr;

// Each of the two test files holds its own copy of this id, as a constexpr at namespace scope has
// internal linkage. Both hand it to GetDragDropFormatFromHelper to label their drags, so a change
// here has to be made in ModePreEditTest.cpp too.
constexpr GUID kSignalKind = {0xE4274356, 0x8E7A, 0x40BC, {0x8B, 0x97, 0x4C, 0x95, 0x4E, 0x59, 0x4E, 0xFE}};

// Answers the query by writing through e->out, which the cast takes to be a std::wstring. A null
// event or a null out is left alone. The id has to stay equal to wall->oid in the first test, or
// the answer names a wall that is not in the store.
void OnCurrentWall(MONITOR_EVENT *e, void *)
{
    if (e && e->out)
        *static_cast<std::wstring *>(e->out) = L"RT_WALL.shot";
}

// Tests of this fixture fill their own agents and then log in. The fixture itself only brings up
// the application, the explorer helper and the fake master, and answers which wall is current.
class PreEditShot : public CoreOnFakeMaster {
protected:
    void SetUp() override
    {
        uitest::App();
        // Both folders are set before InitTVKExplorerHelper, so that whatever the helper reads
        // from then on comes from the runtime folder. PLEXA_RUNTIME_DIR has to be a string
        // literal, because it is joined to the wide suffix at compile time.
        SetSkinFolderForTest(PLEXA_RUNTIME_DIR L"/skin/");
        SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
        InitTVKExplorerHelper();
        CoreOnFakeMaster::SetUp();
        RegisterMonitorEvent(&EVENT_GET_CURRENT_WALL, nullptr, &OnCurrentWall, nullptr);
    }
    void TearDown() override
    {
        // Teardown runs in the reverse order of SetUp: first the handler, then the master's core,
        // and last the helper in which the handler was registered.
        RemoveMonitorEvent(&EVENT_GET_CURRENT_WALL, &OnCurrentWall);
        CoreOnFakeMaster::TearDown();
        UninitTVKExplorerHelper();
    }
};

TEST_F(PreEditShot, DrawnWallWindowsAndRubberBand)
{
    // The agents are registered as raw pointers and the test goes on using them to fill in
    // records. It does not delete them itself.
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
    // One area per usable unit, with start and end equal, makes 2 * 4 - 1 = 7 areas. Unit 0-1 is
    // left out; a single area from 0-0 to 1-3 could not leave such a hole.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c)
            if (!(r == 0 && c == 1)) {
                WALL_AREA a;
                a.wallid = wall->oid;
                a.startrow = a.endrow = std::uint32_t(r);
                a.startcol = a.endcol = std::uint32_t(c);
                right->areas.push_back(a);
            }
    // The right is found by the pair of user id and resource type, so this id, user->oid below and
    // the id given to LoginAs have to be the same string.
    walls->rights[{L"RT_USER.op", RT_WALL}] = right;
    auto user = std::make_shared<USER_RESOURCE>();
    user->oid = L"RT_USER.op";
    user->type = RT_USER;
    user->name = L"user";
    user->walloption = 1;
    users->records.push_back(user);
    std::vector<std::shared_ptr<TVK_RESOURCE>> list;
    // Each signal goes both into the store and into list. The order matters: the drop loop below
    // picks signals by their index in list, so 1 is the desk PC.
    for (const wchar_t *n : {L"Camera 1", L"Desk PC", L"Camera 2"}) {
        auto s = std::make_shared<SIGNAL_RESOURCE>();
        s->oid = std::wstring(L"RT_SIGNAL.") + n;
        s->type = RT_SIGNAL;
        s->name = n;
        s->output = 1;
        signalStore->records.push_back(s);
        list.push_back(s);
    }
    // The login comes after the wall, the right and the user are in the store and before the
    // dialog is built, so the dialog already finds the operator's rights when it reads them.
    LoginAs(L"RT_USER.op");

    CModePreEditDlg dlg(nullptr);
    dlg.resize(1100, 560);
    dlg.show();
    // The drawn wall has no width until the dialog has been laid out, which needs the event loop.
    // The wall and cell size copied next stay valid only while the dialog keeps its size.
    ASSERT_TRUE(uitest::SpinUntil([&] { return dlg.DrawnWall().width() > 0; }));
    const QRect w = dlg.DrawnWall();
    const QSize cell = dlg.CellSize();
    // Gives a point in canvas coordinates. With cells of 200 x 150, centre(1, 2) lies 2 * 200 +
    // 100 = 500 to the right of the wall's top left corner and 150 + 75 = 225 below it.
    auto centre = [&](int r, int c) {
        return w.topLeft() + QPoint(c * cell.width() + cell.width() / 2, r * cell.height() + cell.height() / 2);
    };
    const std::uint32_t format = GetDragDropFormatFromHelper(kSignalKind);
    // Each tuple is row, column and index into list. None of the drops is on the forbidden 0-1,
    // and 1-0, 1-1 and 1-3 stay empty: the first two for the rubber band, the last as the sample
    // of a usable cell.
    for (auto [r, c, i] : {std::tuple{0, 0, 0}, std::tuple{1, 2, 1}, std::tuple{0, 3, 2}}) {
        CResourceDragData data(format, RT_SIGNAL,
                               std::make_shared<CResourceDragData::List>(CResourceDragData::List{list[std::size_t(i)]}));
        ASSERT_TRUE(dlg.OnDropSignals(centre(r, c), &data));
    }
    ASSERT_EQ(dlg.ModeWnds().size(), 3u);
    // A rubber band from the empty cell 1-0 into 1-1, still being dragged.
    const QPoint from = centre(1, 0) - QPoint(cell.width() / 3, cell.height() / 3);
    // The null window makes this a press on the empty canvas, which starts a band instead of
    // moving a window. The point is a third of a cell from the centre, so a sixth of a cell inside
    // the top left corner of 1-0.
    dlg.OnLButtonDown(from, nullptr);
    dlg.OnMouseMove(centre(1, 1));
    // The wait runs the event loop so that pending paints are done. The picture has to be taken
    // before OnLButtonUp, which ends the drag; LastBand is then checked after the release.
    QTest::qWait(150);
    const QImage shot = dlg.grab().toImage();
    std::filesystem::create_directories(PLEXA_ARTIFACT_DIR);
    ASSERT_TRUE(shot.save(QString::fromStdString((std::filesystem::path(PLEXA_ARTIFACT_DIR) / "mode_preedit.png").string())));
    dlg.OnLButtonUp(centre(1, 1));

    // The picture is of the whole dialog while the points are in canvas coordinates, hence the
    // mapping. It also takes one image pixel per widget pixel, so it holds for a device pixel
    // ratio of 1.
    auto at = [&](QPoint canvasPoint) {
        return shot.pixel(dlg.Canvas()->mapTo(&dlg, canvasPoint));
    };
    for (CModeWnd *m : dlg.ModeWnds()) {
        const QRect g = m->geometry();
        EXPECT_TRUE(uitest::Near(at(g.center() + QPoint(0, 10)), qRgb(68, 231, 50), 6));
        // The sample is near the right end of the title bar, 10 pixels down, so the bar has to be
        // taller than that. The active and inactive colours differ by 38 in red alone, which a
        // tolerance of 6 cannot bridge.
        const QRgb title = at(QPoint(g.right() - 6, g.top() + 10));
        EXPECT_TRUE(uitest::Near(title, m == dlg.ActiveWnd() ? qRgb(153, 180, 209) : qRgb(191, 205, 219), 6))
            << qRed(title) << "," << qGreen(title) << "," << qBlue(title);
    }
    // Both samples are five sixths of the way across and down their cells. The greys 52 and 61 are
    // only 9 apart, so the tolerance has to stay at 4 or below for the two ranges, 48 to 56 and 57
    // to 65, not to meet.
    const QRgb forbidden = at(centre(0, 1) + QPoint(cell.width() / 3, cell.height() / 3));
    const QRgb usable = at(centre(1, 3) + QPoint(cell.width() / 3, cell.height() / 3));
    EXPECT_TRUE(uitest::Near(forbidden, qRgb(52, 52, 52), 4)) << qRed(forbidden);
    EXPECT_TRUE(uitest::Near(usable, qRgb(61, 61, 61), 4)) << qRed(usable);
    EXPECT_EQ(dlg.LastBand(), QRect(from, centre(1, 1)).normalized());
}

// The multi-device layout window in the wall manager's form: a four-screen
// LCD opened in its channel view, two windows on its channels and the sound
// of channel 1's window shown in the title band.
TEST_F(PreEditShot, LayoutWindowChannelViewWithAudio)
{
    LoadLangDesc(PLEXA_RUNTIME_DIR L"/lang/", L"QCL_DisplayWallMgr");
    auto *deviceStore = new store_double::TableAgent(RT_MDEVICE);
    auto *signalStore = new store_double::TableAgent(RT_SIGNAL);
    RegisterLocalResourceAgent(deviceStore);
    RegisterLocalResourceAgent(signalStore);
    auto lcd = std::make_shared<MDEVICE_RESOURCE>();
    lcd->oid = L"RT_MDEVICE.lobby";
    lcd->type = RT_MDEVICE;
    lcd->name = L"Lobby LCD";
    lcd->model = L"LCD";
    lcd->inportcount = 4;
    deviceStore->records.push_back(lcd);
    std::list<std::shared_ptr<TVK_WINDOW>> windows;
    unsigned handle = 50, channel = 1;
    for (const wchar_t *n : {L"Camera 1", L"Desk PC"}) {
        auto s = std::make_shared<SIGNAL_RESOURCE>();
        s->oid = std::wstring(L"RT_SIGNAL.") + n;
        s->type = RT_SIGNAL;
        s->name = n;
        signalStore->records.push_back(s);
        auto w = std::make_shared<TVK_WINDOW>();
        w->handle = handle++;
        w->type = WT_MDEVICE;
        WND_SPATH_NODE node;
        node.src.oid = s->oid;
        node.src.type = RT_SIGNAL;
        node.dest.oid = lcd->oid;
        node.dest.type = RT_MDEVICE;
        node.dest.channel = channel;
        // The first window goes to channel 1 and the second to channel 4. With handles 50 and 51
        // this has to agree with the channel map given to InitWindowList below.
        channel = 4;
        w->spathroad.push_back(node);
        windows.push_back(w);
    }
    LoginAs(L"RT_USER.admin");
    // Window 50 has sound and the device lists its silence.
    master->SetHandler([](const fake::Received &r) -> std::optional<std::wstring> {
        // The handler picks its reply by request code, and all other codes get a plain success.
        // Handle 50 here is that of the first window made above, the one on channel 1.
        if (r.header.code == 0x3005)
            return fake::Reply(0, L"<record><item oid=\"\"><window><item handle=\"50\"><style>1024</style>"
                                  L"</item></window></item></record>");
        if (r.header.code == 0x4009)
            return fake::Reply(0, L"<record><item>AudioOutSilence</item></record>");
        return fake::Reply(0);
    });
    auto layout = std::make_shared<MDEVICE_LAYOUT_RESOURCE>();
    layout->oid = L"RT_MDEVICE_LAYOUT.lobby";
    layout->type = RT_MDEVICE_LAYOUT;
    layout->name = L"Lobby";
    layout->row = layout->column = 2;
    MDEVICE_CELL at;
    at.oid = lcd->oid;
    at.beginindex = {0, 0};
    at.endindex = {1, 1};
    layout->device.push_back(at);
    CMDeviceLayoutWnd w(nullptr, layout, nullptr, mdevice::Form::WallManager());
    w.InitWindowList(CMDeviceLayoutWnd::ChannelWindow{{lcd->oid, {{1, 50}, {4, 51}}}}, windows);
    w.resize(480, 390);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Below the 30 pixel title band the window has 480 x 360 left, so a quarter is 240 x 180 and
    // the point lies in the top left one. The same point therefore hits the device's block first
    // and, once the detail view is open, the cell of channel 1.
    QTest::mouseDClick(&w, Qt::LeftButton, Qt::NoModifier, QPoint(120, 110)); // the device's block
    ASSERT_TRUE(w.DetailMode());
    QTest::mouseDClick(&w, Qt::LeftButton, Qt::NoModifier, QPoint(120, 110)); // channel 1
    // The sound control comes up only after answers from the master, so the test polls for up to
    // ten seconds. The pointer is tested first because the control may not exist yet.
    ASSERT_TRUE(uitest::SpinUntil([&] { return w.AudioCtrl() && w.AudioCtrl()->isVisible(); }, 10000));
    QTest::qWait(100);
    const QImage shot = w.grab().toImage();
    std::filesystem::create_directories(PLEXA_ARTIFACT_DIR);
    ASSERT_TRUE(
        shot.save(QString::fromStdString((std::filesystem::path(PLEXA_ARTIFACT_DIR) / "layout_channel_audio.png").string())));
    // Channel cells in the wall manager's dark blue, well away from their labels;
    // the sound strip over the left three quarters of the title band.
    for (QPoint p : {QPoint(10, 40), QPoint(470, 380), QPoint(10, 380)})
        EXPECT_TRUE(uitest::Near(shot.pixel(p), qRgb(45, 80, 108), 2)) << p.x() << "," << p.y();
    EXPECT_EQ(w.AudioCtrl()->geometry(), QRect(0, 0, 360, 30));
    // Counts the matching pixels of the 360 x 30 strip, each true adding 1. More than 2700 of the
    // 10800 are asked for, which leaves room for whatever else is drawn on the strip.
    int strip = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 360; ++x)
            strip += uitest::Near(shot.pixel(x, y), qRgb(230, 242, 254), 2);
    EXPECT_GT(strip, 360 * 30 / 4) << "of " << 360 * 30 << " pixels in the sound strip's colour";
}

} // namespace preedit_shots
