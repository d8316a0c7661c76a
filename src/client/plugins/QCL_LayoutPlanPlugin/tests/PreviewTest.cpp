// The wall-mode preview's drawing helpers, its progress box and the window
// over a wall without preview support.
#include "ModeTestSupport.h"

#include "preview/PreviewDrawing.h"
#include "preview/ProgressDlg.h"
#include "preview/WallModeDlg.h"

#include <QCL_PlexaExplorerHelper/DragPayload.h>
#include <QCL_PlexaExplorerHelper/SysOptions.h>

#include <QMimeData>
#include <QPushButton>
#include <QTabBar>

#include <gtest/gtest.h>

using namespace modetest;
using namespace modeplugin;

namespace {

// Checks the preview from its arithmetic up to its talk with the master. The plain tests call the
// drawing, permission and device helpers with fixed numbers. The window tests open the dialog on
// walls put in the store, wait in the event loop until it is no longer busy, and compare its state
// with the requests the fake master received. A preview starts when the dialog is shown, so the
// store's records and the master's answer must be in place before that.
TEST(PreviewDrawing, CellsKeepFourToThreeAndTheWallIsCentred)
{
    struct Case {
        QSize area;
        int cellWidth, cellHeight;
        QRect wall;
    };
    // Three rows by four columns. The tighter side sets the cell: 400 / 4 = 100 wide gives 75
    // high, while in 800 x 300 the height gives 300 / 3 = 100 and so 133 wide, rounded down. The
    // rest is split evenly: (300 - 225) / 2 = 37 above the wall, (800 - 4 * 133) / 2 = 134 to its
    // left.
    const std::vector<Case> cases = {
        {{400, 225}, 100, 75, QRect(0, 0, 400, 225)},
        {{400, 300}, 100, 75, QRect(0, 37, 400, 225)},
        {{800, 300}, 133, 100, QRect(134, 0, 532, 300)},
    };
    for (const Case &c : cases) {
        const WallDrawing d = ComputeWallDrawing(QRect(QPoint(0, 0), c.area), 3, 4);
        EXPECT_EQ(d.cellWidth, c.cellWidth) << c.area.width() << "x" << c.area.height();
        EXPECT_EQ(d.cellHeight, c.cellHeight);
        EXPECT_EQ(d.wall, c.wall);
    }
    // A wall without rows gives a cell width of 0 instead of a division by zero.
    EXPECT_EQ(ComputeWallDrawing(QRect(0, 0, 400, 300), 0, 4).cellWidth, 0);
    const WallDrawing d = ComputeWallDrawing(QRect(0, 0, 400, 225), 3, 4);
    // Wall pixels are scaled by unit: x 1920 is one unit of 1920, so the window starts one cell of
    // 100 to the right and fills exactly one cell of 100 x 75.
    EXPECT_EQ(WindowDrawRect({1920, 0, 1920, 1080}, d, 1920, 1080), QRect(100, 0, 100, 75));
    EXPECT_EQ(WindowDrawRect({0, 0, 1920, 1080}, d, 0, 1080), std::nullopt) << "unit width 0: no window";
    EXPECT_EQ(WindowDrawRect({0, 0, 0, 1080}, d, 1920, 1080), std::nullopt) << "an empty rectangle";
}

TEST(PreviewDrawing, AllowedCubesFollowTheUsersWallOption)
{
    BASE_WALL_RESOURCE wall;
    wall.oid = L"RT_WALL.w";
    wall.row = 2;
    wall.column = 4;
    EXPECT_EQ(AllowedCubes(wall, true, 1, nullptr).size(), 8u) << "the administrator: every cube";
    EXPECT_EQ(AllowedCubes(wall, false, 0, nullptr).size(), 8u);
    WALL_RIGHT right;
    // An area reads left, top, right, bottom in cubes, so the first one covers columns 1 to 2 of
    // row 0. The second would cover the whole wall, but it names another wall and is passed over.
    right.areas = {WALL_AREA{L"RT_WALL.w", 1, 0, 2, 0}, WALL_AREA{L"RT_WALL.other", 0, 0, 3, 1}};
    EXPECT_EQ(AllowedCubes(wall, false, 1, &right), (std::list<unsigned long>{1, 2}));
    right.areas = {WALL_AREA{L"RT_WALL.w", 3, 1, 9, 7}};
    // A cube's number is row * 256 + column. The area runs from column 3, row 1 to column 9, row
    // 7, and a wall of 2 x 4 leaves only the cube at row 1, column 3, which is 259.
    EXPECT_EQ(AllowedCubes(wall, false, 1, &right), (std::list<unsigned long>{256 + 3})) << "clamped to the wall";
    // Option 2 allows nothing even with an area that fits; option 1 without a rights record allows
    // nothing either.
    EXPECT_TRUE(AllowedCubes(wall, false, 2, &right).empty());
    EXPECT_TRUE(AllowedCubes(wall, false, 1, nullptr).empty());
}

class Devices : public ModeFixture {};

TEST_F(Devices, OneEntryPerDeviceBothDevicesOfAMultiDeviceWindowNothingForNoWindows)
{
    auto *matrices = new store_double::TableAgent(RT_MATRIX);
    auto *signalAgent = new store_double::TableAgent(RT_SIGNAL);
    matrices->records = {std::make_shared<TVK_RESOURCE>(L"RT_MATRIX.x", RT_MATRIX, L"matrix", 0u),
                         std::make_shared<TVK_RESOURCE>(L"RT_MATRIX.y", RT_MATRIX, L"second", 0u)};
    signalAgent->records = {std::make_shared<TVK_RESOURCE>(L"RT_SIGNAL.s", RT_SIGNAL, L"cam", 0u)};
    RegisterLocalResourceAgent(matrices);
    RegisterLocalResourceAgent(signalAgent);
    // Builds a window whose signal path has a single node, from src to dest. Whether dest counts
    // as a device depends on the window's type, which is what the cases below vary.
    auto window = [](int type, std::wstring src, int srcType, std::wstring dest, int destType) {
        auto w = std::make_shared<MODE_WINDOW>();
        w->type = type;
        WND_SPATH_NODE n;
        n.src.oid = std::move(src);
        n.src.type = srcType;
        n.dest.oid = std::move(dest);
        n.dest.type = destType;
        w->spathroad.push_back(n);
        return w;
    };
    DeviceMap out;
    CollectModeWindowDevices({}, out);
    EXPECT_TRUE(out.empty());
    CollectModeWindowDevices({window(WT_DSP, L"RT_MATRIX.x", RT_MATRIX, L"RT_MATRIX.y", RT_MATRIX),
                              window(WT_DSP, L"RT_MATRIX.x", RT_MATRIX, L"", 0)},
                             out);
    EXPECT_EQ(out.size(), 1u) << "one matrix entry; an ordinary window's second device is not asked";
    // Emptied so that the matrix found above cannot count towards the two devices expected next.
    out.clear();
    CollectModeWindowDevices({window(WT_MDEVICE, L"RT_SIGNAL.s", RT_SIGNAL, L"RT_MATRIX.y", RT_MATRIX)}, out);
    EXPECT_EQ(out.size(), 2u) << "a multi-device window: both devices";
    std::list<TVK_WINDOW> plain(1);
    plain.front().spathroad.push_back(WND_SPATH_NODE{});
    // The signal agent holds only RT_SIGNAL.s, so this look-up fails and adds no entry, not even
    // an empty one.
    plain.front().spathroad.front().src.oid = L"RT_SIGNAL.missing";
    plain.front().spathroad.front().src.type = RT_SIGNAL;
    DeviceMap none;
    CollectWindowDevices(plain, none);
    EXPECT_TRUE(none.empty()) << "an id the store does not hold is missing";
}

TEST_F(Devices, TheProgressBoxClosesAtTheFirstTickAfterTheJobEnded)
{
    bool ended = true; // ended before the first tick
    // The box asks this callback on a tick. The test calls Tick itself, so nothing here depends on
    // a timer's pace.
    CDlgProgressOrv5000 box(nullptr, [&] { return ended; });
    box.show();
    EXPECT_EQ(box.Ticks(), 0);
    box.Tick();
    EXPECT_EQ(box.BarPosition(), 100);
    EXPECT_FALSE(box.isVisible());
    ended = false;
    CDlgProgressOrv5000 running(nullptr, [&] { return ended; });
    running.show();
    // The bar moves by 30 a tick. The fourth step would pass 100, so it goes back to 0 and the box
    // stays open for as long as the callback says false.
    for (int i = 0; i < 4; ++i)
        running.Tick();
    EXPECT_TRUE(running.isVisible()) << "no time-out";
    EXPECT_EQ(running.BarPosition(), 0) << "30, 60, 90, then it starts over";
}

TEST_F(Devices, AWallWithoutPreviewSupportIsDrawnWithBothButtonsDisabled)
{
    auto *walls = new store_double::TableAgent(RT_WALL);
    // This wall lists no processor, and this fixture loads no system options, so nothing marks it
    // as able to preview.
    auto wall = std::make_shared<WALL_RESOURCE>();
    wall->oid = L"RT_WALL.demo";
    wall->type = RT_WALL;
    wall->name = L"Demo wall";
    wall->row = 1;
    wall->column = 2;
    wall->unitwidth = 1920;
    wall->unitheight = 1080;
    walls->records = {wall};
    RegisterLocalResourceAgent(walls);
    auto mode = Mode(L"RT_MODE.M", L"M");
    // The dialog finds its wall through this id; the tab's text below is that wall's name.
    mode->wallid = L"RT_WALL.demo";
    MODE_WINDOW w;
    w.type = WT_DSP;
    w.rect = {0, 0, 1920, 1080};
    mode->windows.window.push_back(w);
    {
        std::lock_guard<std::mutex> g(modes->lock);
        modes->records.push_back(mode);
    }
    CWallModeDlg dlg(mode, mode->oid, CWallModeDlg::kLivePreview, nullptr);
    dlg.SetShowProgress(false);
    dlg.show();
    ASSERT_EQ(dlg.TabCount(), 1);
    EXPECT_EQ(dlg.Tabs()->tabText(0), QStringLiteral("Demo wall"));
    // Pending events run first, so the checks see the window after it has been laid out and has
    // handled whatever showing it queued.
    QCoreApplication::processEvents();
    EXPECT_FALSE(dlg.ApplyButton()->isEnabled());
    EXPECT_FALSE(dlg.CancelButton()->isEnabled());
    EXPECT_FALSE(dlg.PreviewRunning());
    EXPECT_FALSE(dlg.Busy()) << "no preview request for such a wall";
    EXPECT_GT(dlg.Drawing().cellWidth, 0);
    EXPECT_TRUE(dlg.DrawingArea().contains(dlg.Drawing().wall)) << "the wall drawn inside its area";
}

// A wall whose processor's model the master names for mode previews.
class LivePreview : public ModeFixture {
protected:
    void SetUp() override
    {
        ModeFixture::SetUp();
        auto *walls = new store_double::TableAgent(RT_WALL);
        auto *processors = new store_double::TableAgent(RT_PROCESSOR);
        auto *signalAgent = new store_double::TableAgent(RT_SIGNAL);
        auto wall = std::make_shared<WALL_RESOURCE>();
        wall->oid = L"RT_WALL.p";
        wall->type = RT_WALL;
        wall->name = L"Preview wall";
        wall->row = 1;
        wall->column = 2;
        wall->unitwidth = 1920;
        wall->unitheight = 1080;
        WALL_PROCESSOR pro;
        pro.oid = L"RT_PROCESSOR.p";
        wall->pro.push_back(pro);
        // Copied after the processor was added, so the second wall supports previews as well. The
        // tab-change test relies on that.
        auto second = std::make_shared<WALL_RESOURCE>(*wall);
        second->oid = L"RT_WALL.q";
        second->name = L"Second wall";
        walls->records = {wall, second};
        auto processor = std::make_shared<PROCESSOR_RESOURCE>();
        processor->oid = L"RT_PROCESSOR.p";
        processor->type = RT_PROCESSOR;
        // Must match the model named in the option record below, or the dialog would not start a
        // preview.
        processor->model = L"FAKE MODEL";
        processors->records = {processor};
        signalAgent->records = {std::make_shared<TVK_RESOURCE>(L"RT_SIGNAL.s", RT_SIGNAL, L"Camera", 0u)};
        RegisterLocalResourceAgent(walls);
        RegisterLocalResourceAgent(processors);
        RegisterLocalResourceAgent(signalAgent);
        mode = Mode(L"RT_MODE.L", L"Live");
        mode->wallid = L"RT_WALL.p";
        // One window per unit: the first at x 0, the second at x 1920, so each fills one cell of
        // the 1 x 2 wall.
        for (int unit = 0; unit < 2; ++unit) {
            MODE_WINDOW w;
            w.type = WT_DSP;
            w.rect = {1920 * unit, 0, 1920, 1080};
            mode->windows.window.push_back(w);
        }
        {
            std::lock_guard<std::mutex> g(modes->lock);
            modes->records.push_back(mode);
        }
        // The option's value is itself an XML text, escaped to fit in an attribute; unescaped, it
        // lists FAKE MODEL as true. The answer has to be set before InitTVKSysOption asks for it.
        // After that the master goes over to a bare status 0, which accepts the preview requests.
        Answer(fake::Reply(0, L"<record><item oid=\"EnableProcessorModePreview\" value=\"&lt;r&gt;&lt;device&gt;"
                              L"&lt;item oid=&quot;FAKE MODEL&quot; value=&quot;true&quot;/&gt;&lt;/device&gt;&lt;/r&gt;\"/>"
                              L"</record>"));
        InitTVKSysOption();
        Answer(fake::Reply(0));
    }
    void TearDown() override
    {
        // The loaded options do not belong to the fixture, so without the reset a later test could
        // still find FAKE MODEL enabled.
        ResetSysOptionsForTest();
        ModeFixture::TearDown();
    }
    // Picks the requests with one code out of all the master has received, in order of arrival. In
    // these tests 0x3029 starts a preview, 0x3028 ends it on apply or on a tab change, and 0x3010
    // carries a dropped signal.
    std::vector<fake::Received> Sent(std::uint32_t code)
    {
        std::vector<fake::Received> out;
        for (const auto &r : master->Requests())
            if (r.header.code == code)
                out.push_back(r);
        return out;
    }
    void StartRefusedLeavesDropsRefused(std::uint32_t refusal);
    std::shared_ptr<MODE_RESOURCE> mode;
};

TEST_F(LivePreview, StartsOnTheWallTakesDropsOnOpenedWindowsAndApplies)
{
    CWallModeDlg dlg(mode, mode->oid, CWallModeDlg::kLivePreview, nullptr);
    dlg.SetShowProgress(false);
    dlg.show();
    // Both conditions are needed: the preview must be running and its request answered before the
    // buttons and windows are settled.
    ASSERT_TRUE(SpinUntil([&] { return dlg.PreviewRunning() && !dlg.Busy(); }));
    const auto starts = Sent(0x3029);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_NE(starts[0].body.find(L"RT_WALL.p"), std::wstring::npos);
    EXPECT_TRUE(dlg.ApplyButton()->isEnabled());
    EXPECT_TRUE(dlg.CancelButton()->isEnabled());
    ASSERT_EQ(dlg.PreviewWindows().size(), 2u);
    // Id 0 means the master has not opened this window yet.
    EXPECT_EQ(dlg.PreviewWindows()[1].id, 0);

    // A drop on a window the master has not opened yet does nothing.
    const std::uint32_t format = GetDragDropFormatFromHelper(
        GUID{0xE4274356, 0x8E7A, 0x40BC, {0x8B, 0x97, 0x4C, 0x95, 0x4E, 0x59, 0x4E, 0xFE}});
    CResourceDragData signal(format, RT_SIGNAL,
                             std::make_shared<const CResourceDragData::List>(CResourceDragData::List{
                                 std::make_shared<TVK_RESOURCE>(L"RT_SIGNAL.s", RT_SIGNAL, L"Camera", 0u)}));
    const WallDrawing d = dlg.Drawing();
    // One and a half cells to the right and half a cell down is the middle of the second cell,
    // well away from any edge.
    const QPoint onSecond = d.wall.topLeft() + QPoint(d.cellWidth + d.cellWidth / 2, d.cellHeight / 2);
    EXPECT_FALSE(dlg.DropSignal(&signal, onSecond));
    // The master's open for the preview gives the window its id.
    TVK_WINDOW opened;
    // The rectangle equals that of the mode's second window, and so the handle 7 ends up as the id
    // of entry 1.
    opened.rect = {1920, 0, 1920, 1080};
    opened.handle = 7;
    opened.ModePreviewWinType = true;
    dlg.OnModeWndOpenReplace(opened);
    EXPECT_EQ(dlg.PreviewWindows()[1].id, 7);
    QMimeData foreign;
    // Same format name but a plain QMimeData, so the refusal comes from the object's type and not
    // from an unknown format.
    foreign.setData(QString::fromStdWString(ClipboardFormatMimeType(format)), "x");
    EXPECT_FALSE(dlg.DropSignal(&foreign, onSecond)) << "only our own data object";
    ASSERT_TRUE(dlg.DropSignal(&signal, onSecond));
    // The name appears only after the drop's request has gone through, hence the wait on both the
    // busy flag and the name.
    ASSERT_TRUE(SpinUntil([&] { return !dlg.Busy() && dlg.PreviewWindows()[1].signalName == L"Camera"; }));
    ASSERT_EQ(Sent(0x3010).size(), 1u);
    EXPECT_NE(Sent(0x3010)[0].body.find(L"RT_SIGNAL.s"), std::wstring::npos);

    dlg.ApplyPreview();
    // The dialog closes itself once the apply has been carried out, so its hiding marks the end of
    // the exchange.
    ASSERT_TRUE(SpinUntil([&] { return !dlg.isVisible(); }));
    ASSERT_EQ(Sent(0x3028).size(), 1u);
    EXPECT_FALSE(dlg.PreviewRunning());
}

TEST_F(LivePreview, ATabChangeCancelsOnTheOldWallAndStartsOnTheNew)
{
    SLAVE_MODE slave;
    // A slave mode on a second wall gives the dialog its second tab. It is added before the dialog
    // is built, with one window where the main mode has two, so the last check can tell whose
    // windows are shown.
    slave.wallid = L"RT_WALL.q";
    MODE_WINDOW w;
    w.type = WT_DSP;
    w.rect = {0, 0, 1920, 1080};
    slave.windows.window.push_back(w);
    mode->slaveModes.push_back(slave);
    CWallModeDlg dlg(mode, mode->oid, CWallModeDlg::kLivePreview, nullptr);
    dlg.SetShowProgress(false);
    dlg.show();
    ASSERT_EQ(dlg.TabCount(), 2);
    ASSERT_TRUE(SpinUntil([&] { return dlg.PreviewRunning() && !dlg.Busy(); }));
    dlg.Tabs()->setCurrentIndex(1);
    // Waiting for the second start request matters: just after the tab change the old preview
    // could still satisfy the other two conditions.
    ASSERT_TRUE(SpinUntil([&] { return Sent(0x3029).size() == 2 && !dlg.Busy() && dlg.PreviewRunning(); }));
    ASSERT_EQ(Sent(0x3028).size(), 1u);
    EXPECT_NE(Sent(0x3028)[0].body.find(L"RT_WALL.p"), std::wstring::npos) << "cancelled on the old wall";
    EXPECT_NE(Sent(0x3029)[1].body.find(L"RT_WALL.q"), std::wstring::npos) << "started on the new one";
    EXPECT_EQ(dlg.PreviewWindows().size(), 1u);
}

TEST_F(LivePreview, AStartAnsweredWithTheRefusalLeavesDropsRefused) { StartRefusedLeavesDropsRefused(0x4006); }

// What the master answers a start it refused (its 0x4006 goes only into the
// user log).
TEST_F(LivePreview, AStartTheMasterRefusedWithItsStatusOneLeavesDropsRefused) { StartRefusedLeavesDropsRefused(1); }

void LivePreview::StartRefusedLeavesDropsRefused(std::uint32_t refusal)
{
    // Set before the dialog is shown, since showing it sends the start. The two tests above pass
    // different statuses and expect the same outcome.
    Answer(fake::Reply(refusal));
    CWallModeDlg dlg(mode, mode->oid, CWallModeDlg::kLivePreview, nullptr);
    dlg.SetShowProgress(false);
    dlg.show();
    // PreviewRunning cannot serve as the signal here because it stays false, so the wait is for
    // the one start request to arrive and be answered.
    ASSERT_TRUE(SpinUntil([&] { return Sent(0x3029).size() == 1 && !dlg.Busy(); }));
    EXPECT_FALSE(dlg.PreviewRunning());
    TVK_WINDOW opened;
    // The rectangle of the mode's first window. The drop below aims at the middle of the first
    // cell, where that window lies, and is still refused.
    opened.rect = {0, 0, 1920, 1080};
    opened.handle = 3;
    dlg.OnModeWndOpenReplace(opened);
    const std::uint32_t format = GetDragDropFormatFromHelper(
        GUID{0xE4274356, 0x8E7A, 0x40BC, {0x8B, 0x97, 0x4C, 0x95, 0x4E, 0x59, 0x4E, 0xFE}});
    CResourceDragData signal(format, RT_SIGNAL,
                             std::make_shared<const CResourceDragData::List>(CResourceDragData::List{
                                 std::make_shared<TVK_RESOURCE>(L"RT_SIGNAL.s", RT_SIGNAL, L"Camera", 0u)}));
    const WallDrawing d = dlg.Drawing();
    EXPECT_FALSE(dlg.DropSignal(&signal, d.wall.topLeft() + QPoint(d.cellWidth / 2, d.cellHeight / 2)));
}

} // namespace
