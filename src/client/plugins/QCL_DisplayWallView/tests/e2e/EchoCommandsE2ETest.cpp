// The window menu's road item and the wall menu's echo start end to end:
// the real master with the demo wall on the text-protocol simulator, the
// wall view in the test host. The window's road is the one the master
// reported with the window; the processor's name comes from the client's
// local store as the master filled it.
#include "WallViewE2EFixture.h"

#include "../../canvas/CanvasPrompts.h"
#include "../../dialogs/SignalPathRoadDlg.h"
#include "../ModalProbe.h"


using namespace wallview_e2e;

namespace {

class EchoCommandsE2E : public WallViewE2E {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(WallViewE2E::SetUp());
        CanvasPrompts::Instance().SetDeviceErrors([this](std::uint64_t code, const std::list<OPERATION_ERROR_INFO> &items) {
            deviceErrors.push_back(code);
            deviceItems = items;
        });
    }
    void TearDown() override
    {
        CanvasPrompts::Instance().SetDeviceErrors({});
        WallViewE2E::TearDown();
    }
    std::vector<std::uint64_t> deviceErrors;
    std::list<OPERATION_ERROR_INFO> deviceItems;
};

TEST_F(EchoCommandsE2E, TheRoadItemDrawsTheRoadTheMasterReportedWithTheWindow)
{
    CTVKWall *canvas = StartDemoWall();
    ASSERT_NE(canvas, nullptr);
    const std::uint32_t handle = Open({0, 0, 1920, 1080});
    ASSERT_NE(handle, 0u);
    ASSERT_TRUE(Spin([&] { return canvas->FindWnd(handle) && !canvas->FindWnd(handle)->Record().spathroad.empty(); }));
    CTVKWnd *wnd = canvas->FindWnd(handle);
    struct Seen {
        bool modal = false;
        QString processor;
        SignalPathRoad road;
        QImage picture;
        QColor processorColour, signalColour;
    } seen;
    seen.modal = walltest::WithNextModal<CSignalPathRoadDlg>(
        [&] { wnd->ExecuteWndMenuCommand(218, {wnd->Record()}); },
        [&](CSignalPathRoadDlg &d) {
            seen.processor = d.ProcessorText();
            seen.road = d.Road();
            seen.processorColour = d.ProcessorColour();
            seen.signalColour = d.SignalColour();
            if (QWidget *area = d.findChild<QWidget *>("roadCanvas"))
                seen.picture = area->grab().toImage().convertToFormat(QImage::Format_RGB32);
        });
    ASSERT_TRUE(seen.modal);
    EXPECT_EQ(seen.road.signalId, e2e::kE2eSignal);
    EXPECT_EQ(seen.road.lastDeviceId, e2e::kE2eProcessor);
    EXPECT_TRUE(seen.processor.contains(QStringLiteral("ORV 600T"))) << seen.processor.toStdString();
    ASSERT_FALSE(seen.picture.isNull());
    const QRect client(0, 0, CSignalPathRoadDlg::kWidth, CSignalPathRoadDlg::kHeight);
    auto share = [&](const QRect &box, const QColor &colour) {
        int n = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                {
                    const QColor c = seen.picture.pixelColor(x, y);
                    n += std::abs(c.red() - colour.red()) <= 8 && std::abs(c.green() - colour.green()) <= 8 &&
                         std::abs(c.blue() - colour.blue()) <= 8;
                }
        return double(n) / (box.width() * box.height());
    };
    EXPECT_GT(share(CSignalPathRoadDlg::ProcessorBox(client), seen.processorColour), 0.5);
    EXPECT_GT(share(CSignalPathRoadDlg::SignalBox(client), seen.signalColour), 0.5);
}

TEST_F(EchoCommandsE2E, TheEchoStartReachesTheMasterAndItsAnswerIsShownAsTheMasterGaveIt)
{
    CTVKWall *canvas = StartDemoWall();
    ASSERT_NE(canvas, nullptr);
    std::optional<std::uint64_t> result;
    QObject::connect(canvas, &CTVKWall::requestDone, canvas, [&](std::uint64_t r) { result = r; });
    canvas->ExecuteWallMenuCommand(34, L"", {});
    ASSERT_TRUE(Spin([&] { return result.has_value(); }));
    // The demo wall has no echo card: the master refuses the wall's item
    // with 0x1016, and the refusal shows in the per-device result window.
    EXPECT_EQ(*result & 0xFFFFFFFFu, 1u);
    ASSERT_EQ(deviceErrors.size(), 1u);
    EXPECT_EQ(deviceErrors.front(), *result);
    ASSERT_EQ(deviceItems.size(), 1u);
    EXPECT_EQ(deviceItems.front().oid, e2e::kE2eWall);
    EXPECT_EQ(deviceItems.front().status & 0xFFFFFFFFu, 0x1016u);
}

} // namespace
