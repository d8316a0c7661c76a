// The sound of windows on multi-device channels, pushed to a canvas, reaches
// the layout panel that shows the window's sound. A source of its own: the
// audio control's header and the explorer helper's audio header name one
// record each (kept out of the unity build).
#include "MDeviceRecords.h"
#include "WallTestSupport.h"

#include "../canvas/LayoutPanels.h"

#include <QCL_MDeviceLayout/MDeviceLayoutWnd.h>
#include <QCL_SoftwareUI/AudioCtrl.h>

#include <QSlider>
#include <QTest>

using namespace walltest;
using namespace wallview;

namespace {

class MDeviceSound : public WallFixture {
protected:
    void SetUp() override
    {
        WallFixture::SetUp();
        devices = new ListAgent(RT_MDEVICE);
        layouts = new ListAgent(RT_MDEVICE_LAYOUT);
        RegisterLocalResourceAgent(devices);
        RegisterLocalResourceAgent(layouts);
        recorder = std::make_shared<Recorder>();
        recorder->Install(*master);
        AddSignal(L"RT_SIGNAL.demo", L"Demo signal");
    }
    void Add(ListAgent *agent, const TVK_RESOURCE_PTR &r)
    {
        std::lock_guard<std::mutex> g(agent->lock);
        agent->records.push_back(r);
    }
    ListAgent *devices = nullptr, *layouts = nullptr;
    std::shared_ptr<WALL_RESOURCE> wall;
    std::shared_ptr<Recorder> recorder;
};

TEST_F(MDeviceSound, APushedSilenceOfAChannelWindowReachesThePanelShowingItsSound)
{
    // A device of one channel whose window 50 has sound (style 0x400).
    {
        std::lock_guard<std::mutex> g(recorder->lock);
        recorder->answers[0x3005] = fake::Reply(0, L"<record><item oid=\"\"><window><item handle=\"50\"><style>1024"
                                                   L"</style></item></window></item></record>");
    }
    Add(devices, MakeMDevice(L"D1", L"Device D1", L"LCD", 1));
    Add(layouts, MakeMDeviceLayout(L"L1", L"Hall", L"D1", 1, 1));
    wall = MakeWall(L"RT_WALL.snd", L"Sound wall", 2, 2);
    wall->mdevicelayout.push_back({L"L1", 2});
    AddWall(wall);
    auto canvas = MakeCanvas(wall, {1200, 600});
    ASSERT_TRUE(SpinUntil([&] { return canvas->PendingRequests() == 0; }));
    Push(*canvas, WM_WNDS_OPENED, {Opened(L"", MakeChannelWindow(50, L"D1", 1, L"RT_SIGNAL.demo"))});
    auto panel = canvas->Panels().At(2);
    QTest::mouseDClick(panel.get(), Qt::LeftButton, Qt::NoModifier, panel->Grid().gridRect.center());
    ASSERT_TRUE(SpinUntil([&] { return panel->AudioCtrl() != nullptr && panel->AudioWndId() == 50u; }));
    // Silence off, then on, as the master pushes the window's style.
    auto style = [](std::uint32_t bits) {
        auto m = std::make_shared<MSG_CHANGE_WND_STYLE>();
        m->handle = 50;
        m->style = bits;
        m->mask = 0x800;
        return m;
    };
    Push(*canvas, WM_WNDS_STYLE_CHANGED, {style(0)});
    EXPECT_TRUE(panel->AudioCtrl()->Slider()->isEnabled());
    Push(*canvas, WM_WNDS_STYLE_CHANGED, {style(0x800)});
    EXPECT_FALSE(panel->AudioCtrl()->Slider()->isEnabled());
}

} // namespace
