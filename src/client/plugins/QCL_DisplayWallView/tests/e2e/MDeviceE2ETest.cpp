// Multi-devices, docked layout panels and split-screen regions against the
// real master with the demo wall on the simulator: a multi-device "LCD" of
// four input ports and a layout of 2 x 2 cells holding it added through the
// master, the layout dragged onto the canvas's right side by the test signal
// source, the demo signal dropped on a channel, the multi-device shown on
// the canvas and its channel window closed from its menu; a split-screen
// layout dropped on the wall and the record the master pushes back drawn.
#include "WallViewE2EFixture.h"

#include "../MDeviceRecords.h"
#include "TestSignalSource.h"

#include "../../canvas/CanvasPrompts.h"
#include "../../canvas/LayoutPanels.h"

#include <QCL_MDeviceLayout/MDeviceLayoutWnd.h>
#include <QCL_SoftwareUI/SUIMenu.h>

namespace wallview_e2e {

using walltest::TestSignalSource;

namespace {

constexpr const wchar_t *kDevice = L"RT_MDEVICE.e2e-lcd";
constexpr const wchar_t *kLayout = L"RT_MDEVICE_LAYOUT.e2e-hall";
constexpr const wchar_t *kSplit = L"RT_SPLIT_SCREEN.e2e-quad";

class MDeviceE2E : public WallViewE2E {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(WallViewE2E::SetUp());
        CanvasPrompts::Instance().SetMessageBox([this](QWidget *, const std::wstring &text, const std::wstring &,
                                                       unsigned) {
            shown.push_back(text);
            return ui::IDYES;
        });
        CanvasPrompts::Instance().SetWndErrors([this](std::uint64_t code, const std::list<WND_ERROR_INFO> &) {
            errors.push_back(code);
        });
        CanvasPrompts::Instance().SetError([this](std::uint64_t code) { errors.push_back(code); });
        TestSignalSource::Instance().Clear();
        UnRegisterITVKWndAgent(&agent); // the source brings the signal plug-in's agent
        TestSignalSource::Instance().Start();
    }
    void TearDown() override
    {
        CTVKWall::MDeviceMenuTracker() = saved;
        TestSignalSource::Instance().Stop();
        CanvasPrompts::Instance().SetMessageBox({});
        CanvasPrompts::Instance().SetWndErrors({});
        CanvasPrompts::Instance().SetError({});
        WallViewE2E::TearDown();
    }
    // The multi-device and the layout through the master. The device's four
    // ports take the demo signal: the demo processor's two outputs are the
    // demo wall's.
    void AddDeviceAndLayout()
    {
        auto d = walltest::MakeMDevice(kDevice, L"Hall LCD", L"LCD", 4);
        for (std::uint32_t port = 1; port <= 4; ++port) {
            SPATH_INPUT_DYNAMIC in;
            in.logicno = port;
            in.support = {demo::kSignalOutput};
            in.headwater.push_back(SPATH_HEADWATER{e2e::kE2eSignal, RT_SIGNAL, -1});
            d->inport.push_back(in);
        }
        std::wstring end;
        const TVK_RES_TYPE deviceType = RT_MDEVICE;
        ASSERT_EQ(AddResourceSTL_s(&deviceType, L"", {d}, end, e2e::kE2eWaitMs), qsvtest::Master(0)) << end;
        auto l = walltest::MakeMDeviceLayout(kLayout, L"Hall", kDevice);
        const TVK_RES_TYPE layoutType = RT_MDEVICE_LAYOUT;
        ASSERT_EQ(AddResourceSTL_s(&layoutType, L"", {l}, end, e2e::kE2eWaitMs), qsvtest::Master(0)) << end;
        ASSERT_TRUE(Spin([] {
            std::shared_ptr<TVK_RESOURCE> a, b;
            return FindLocalResourceDetailByID(RT_MDEVICE, kDevice, a) &&
                   FindLocalResourceDetailByID(RT_MDEVICE_LAYOUT, kLayout, b);
        }));
    }
    std::shared_ptr<TVK_RESOURCE> DemoSignal() const
    {
        auto s = std::make_shared<TVK_RESOURCE>();
        s->oid = e2e::kE2eSignal;
        s->type = RT_SIGNAL;
        s->name = demo::kSignalName;
        return s;
    }
    // The docked-layout list of the wall record the store holds.
    static std::list<WALL_MDEVICE_LAYOUT> StoredDocking()
    {
        std::shared_ptr<TVK_RESOURCE> w;
        if (!FindLocalResourceDetailByID(RT_WALL, e2e::kE2eWall, w))
            return {};
        auto *wall = dynamic_cast<WALL_RESOURCE *>(w.get());
        return wall ? wall->mdevicelayout : std::list<WALL_MDEVICE_LAYOUT>{};
    }
    // The windows the master holds on multi-devices.
    std::list<TVK_WINDOW_PTR> MDeviceWindows()
    {
        std::list<TVK_WINDOW_PTR> out;
        EnumWallWndSTLEx(L"", 2, out, e2e::kE2eWaitMs);
        return out;
    }

    std::vector<std::wstring> shown;
    std::vector<std::uint64_t> errors;
    CTVKWall::MenuTracker saved = CTVKWall::MDeviceMenuTracker();
};

TEST_F(MDeviceE2E, ALayoutDockedOnTheRightTakesADroppedSignalOnItsChannel)
{
    ASSERT_NO_FATAL_FAILURE(AddDeviceAndLayout());
    CTVKWall *canvas = StartDemoWall();
    ASSERT_NE(canvas, nullptr);
    ASSERT_TRUE(Spin([&] { return canvas->PendingRequests() == 0; }));

    // The layout dragged over the right side: every side shows as a target,
    // the drop docks it there and the wall is saved with it at side 2.
    auto drag = TestSignalSource::MakeLayoutDragData(kLayout);
    ASSERT_TRUE(drag);
    const QPoint right(canvas->width() - 20, canvas->height() / 2);
    SendDragAndDrop(canvas, drag.get(), right);
    ASSERT_TRUE(Spin([&] {
        const auto docked = StoredDocking();
        return docked.size() == 1 && docked.front().oid == kLayout && docked.front().position == 2;
    })) << "the master never held the docking";
    // The push refreshed the canvas's wall record (the panels are rebuilt
    // from it): the panel stands on it.
    ASSERT_TRUE(Spin([&] {
        std::shared_ptr<TVK_RESOURCE> held;
        WALL_RESOURCE *w = canvas->GetWallDetail(held);
        auto p = canvas->Panels().At(2);
        return w && w->mdevicelayout.size() == 1 && p && p->CheckMDeviceLayoutWndBindRes() && !p->isHidden() &&
               canvas->PendingRequests() == 0;
    }));
    EXPECT_TRUE(errors.empty());
    auto panel = [&] { return canvas->Panels().At(2); };
    for (int side : {1, 3, 4})
        EXPECT_TRUE(canvas->Panels().At(side)->isHidden()) << side;

    // The demo signal on channel 3 (lower left) of the device: the panel
    // asks for a window whose road ends on port 3.
    const QRect grid = panel()->Grid().gridRect;
    const QPoint onThree = panel()->geometry().topLeft() + grid.topLeft() +
                           QPoint(grid.width() / 4, grid.height() * 3 / 4);
    std::list<CREATE_WALL_WND_PARAM> asked;
    ASSERT_TRUE(panel()->OpenMDeviceWnd(kDevice, {DemoSignal()}, onThree - panel()->geometry().topLeft(), asked));
    ASSERT_EQ(asked.size(), 1u);
    ASSERT_FALSE(asked.front().window.front().spathroad.empty());
    EXPECT_EQ(asked.front().window.front().spathroad.front().dest.channel, 3u);
    auto data = TestSignalSource::Instance().MakeDragData({DemoSignal()});
    SendDragAndDrop(canvas, data.get(), onThree);
    // The master opens a multi-device window on that port and pushes it:
    // the canvas and the panel keep it under port 3.
    ASSERT_TRUE(Spin([&] {
        return !errors.empty() || (canvas->MDeviceChannels().count(kDevice) &&
                                   !canvas->MDeviceChannels().at(kDevice).empty() &&
                                   panel()->WindowsByChannel().count(kDevice));
    })) << "no window reached the panel";
    ASSERT_TRUE(errors.empty()) << std::hex << errors.front();
    const auto [port, channel] = *canvas->MDeviceChannels().at(kDevice).begin();
    EXPECT_EQ(port, 3);
    const unsigned wndId = channel.windowId;
    EXPECT_EQ(channel.signalName, demo::kSignalName);
    auto windows = MDeviceWindows();
    auto it = std::find_if(windows.begin(), windows.end(), [&](const TVK_WINDOW_PTR &w) { return w->handle == wndId; });
    ASSERT_NE(it, windows.end());
    EXPECT_EQ((*it)->type, WT_MDEVICE);
    ASSERT_FALSE((*it)->spathroad.empty());
    EXPECT_EQ((*it)->spathroad.front().dest.oid, kDevice);
    EXPECT_EQ((*it)->spathroad.front().dest.channel, static_cast<unsigned>(port));
    EXPECT_EQ(panel()->WindowsByChannel().at(kDevice).at(static_cast<unsigned>(port)).count(wndId), 1u);
    // The panel names the signal on that channel.
    std::shared_ptr<TVK_RESOURCE> deviceRecord;
    ASSERT_TRUE(FindLocalResourceDetailByID(RT_MDEVICE, kDevice, deviceRecord));
    std::wstring printed;
    panel()->GetPrintInfo(dynamic_cast<MDEVICE_RESOURCE *>(deviceRecord.get()), static_cast<unsigned>(port), printed);
    EXPECT_NE(printed.find(demo::kSignalName), std::wstring::npos);
    // Its channel's cell reads "Channel3" with the signal's name below.
    std::wstring all;
    std::map<unsigned, std::set<std::wstring>> byChannel;
    panel()->GetAllSignalsInfo(dynamic_cast<MDEVICE_RESOURCE *>(deviceRecord.get()), all, byChannel);
    EXPECT_EQ(L"Channel" + std::to_wstring(port) + CMDeviceLayoutWnd::GetChannelSignalText(port, byChannel),
              L"Channel3\n[" + std::wstring(demo::kSignalName) + L"]");

    // The device shown on the canvas: its 2 x 2 channel grid; the menu on
    // the window's channel closes it.
    TVK_RESOURCE device(kDevice, RT_MDEVICE, L"Hall LCD", 0);
    walltest::RaiseFromOtherThread(EVENT_MAIN_TAB_REMOVE, &device, static_cast<std::int32_t>(sizeof device));
    ASSERT_TRUE(Spin([&] { return canvas->MDevice() != nullptr; }));
    EXPECT_EQ(canvas->MDeviceRows(), 2);
    EXPECT_EQ(canvas->MDeviceColumns(), 2);
    const QRect g = canvas->WallRect().translated(canvas->GetGridOrigin(0));
    auto cellCentre = [&](int n) {
        const int r = (n - 1) / 2, c = (n - 1) % 2;
        return g.topLeft() + QPoint(canvas->CellWidth() * c + canvas->CellWidth() / 2,
                                    canvas->CellHeight() * r + canvas->CellHeight() / 2);
    };
    const QPoint onWindow = cellCentre(port);
    EXPECT_EQ(canvas->GetMDeviceChannelAtPoint(onWindow), port);
    EXPECT_EQ(canvas->GetMenuWndIdAtPoint(onWindow), static_cast<int>(wndId));
    CTVKWall::MDeviceMenuTracker() = [](CSUIMenu &, QPoint, QWidget *) { return 32787u; };
    canvas->OpenContextMenu(onWindow, canvas->mapToGlobal(onWindow));
    ASSERT_TRUE(Spin([&] { return canvas->MDeviceChannels().at(kDevice).empty(); }))
        << "the channel's window never closed";
    EXPECT_TRUE(errors.empty());
    windows = MDeviceWindows();
    EXPECT_TRUE(std::none_of(windows.begin(), windows.end(), [&](const TVK_WINDOW_PTR &w) { return w->handle == wndId; }));

    // A drop on row 1, column 0 of the shown device is channel 3 and opens
    // a window there.
    const QPoint rowOneColumnZero = cellCentre(3);
    EXPECT_EQ(canvas->GetMDeviceChannelAtPoint(rowOneColumnZero), 3);
    SendDragAndDrop(canvas, data.get(), rowOneColumnZero);
    ASSERT_TRUE(Spin([&] { return !errors.empty() || !canvas->MDeviceChannels().at(kDevice).empty(); }));
    EXPECT_TRUE(errors.empty());

    // The same event with the wall brings the wall back.
    TVK_RESOURCE wall(e2e::kE2eWall, RT_WALL, demo::kWallName, 0);
    walltest::RaiseFromOtherThread(EVENT_MAIN_TAB_REMOVE, &wall, static_cast<std::int32_t>(sizeof wall));
    ASSERT_TRUE(Spin([&] { return canvas->MDevice() == nullptr; }));
    EXPECT_EQ(canvas->WallRect().width(), 2 * canvas->CellWidth());
}

TEST_F(MDeviceE2E, ADroppedSplitLayoutIsStoredAndEveryCanvasDrawsThePushedRegions)
{
    // A split-screen layout of 2 x 2 windows of 1920 x 1080 (3840 x 2160)
    // through the master.
    auto split = std::make_shared<SPLIT_SCREEN_RESOURCE>();
    split->type = RT_SPLIT_SCREEN;
    split->oid = kSplit;
    split->name = L"Quad";
    split->row = 2;
    split->column = 2;
    for (TVK_RECT r : {TVK_RECT{0, 0, 1920, 1080}, TVK_RECT{1920, 0, 1920, 1080}, TVK_RECT{0, 1080, 1920, 1080},
                       TVK_RECT{1920, 1080, 1920, 1080}}) {
        MODE_WINDOW w;
        w.rect = r;
        split->windows.window.push_back(w);
    }
    std::wstring end;
    const TVK_RES_TYPE splitType = RT_SPLIT_SCREEN;
    ASSERT_EQ(AddResourceSTL_s(&splitType, L"", {split}, end, e2e::kE2eWaitMs), qsvtest::Master(0)) << end;
    ASSERT_TRUE(Spin([] {
        std::shared_ptr<TVK_RESOURCE> s;
        return FindLocalResourceDetailByID(RT_SPLIT_SCREEN, kSplit, s) &&
               dynamic_cast<SPLIT_SCREEN_RESOURCE *>(s.get());
    }));
    CTVKWall *canvas = StartDemoWall();
    ASSERT_NE(canvas, nullptr);
    ASSERT_TRUE(Spin([&] { return canvas->PendingRequests() == 0; }));

    // The demo wall is 3840 x 1080: the four windows scale into halves of it.
    auto drag = TestSignalSource::MakeSplitScreenDragData(kSplit);
    ASSERT_TRUE(drag);
    SendDragAndDrop(canvas, drag.get(), canvas->WallRect().translated(canvas->GetGridOrigin(0)).center());
    const std::list<TVK_RECT> regions{{0, 0, 1920, 540}, {1920, 0, 1920, 540}, {0, 540, 1920, 540},
                                      {1920, 540, 1920, 540}};
    // The master stored the record and pushed it back.
    BASE_SPLITSCREEN_INFOR stored;
    ASSERT_TRUE(Spin([&] {
        std::wstring e;
        stored = {};
        return (LoadSplitScreenWallCustomData(e2e::kE2eWall, &stored, true, e2e::kE2eWaitMs, &e) & 0xFFFFFFFFu) == 0 &&
               stored.areas == regions;
    })) << "the master never stored the regions";
    EXPECT_EQ(stored.splitScreenID, kSplit);
    ASSERT_TRUE(Spin([&] { return canvas->SplitScreen().regions == regions; }));

    // Another operator's layout replaces the record: the push redraws it here.
    BASE_SPLITSCREEN_INFOR other;
    other.wallid = e2e::kE2eWall;
    other.splitScreenID = kSplit;
    other.areas = {{0, 0, 3840, 1080}};
    ASSERT_EQ(ApplySplitScreenResourceSTL(&other, end, e2e::kE2eWaitMs) & 0xFFFFFFFFu, 0u);
    ASSERT_TRUE(Spin([&] { return canvas->SplitScreen().regions == other.areas; }));
}

} // namespace
} // namespace wallview_e2e
