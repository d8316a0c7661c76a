// Moving a window end to end: a window opened on the simulated
// text-protocol processor is moved through the library's exported move
// request; the simulator gets the driver's move text (the window's device
// id and the input it shows), a second client the pushed move message. A
// move off the wall is refused and reaches no device.
#include "e2e_wall_fixture.h"

#include <gtest/gtest.h>

using namespace e2e;

namespace {

class WallMove : public WallWithDevicesE2E {};

constexpr std::uint32_t kMsgOpenWnd = 0x10201;
constexpr std::uint32_t kMsgMoveWnd = 0x10202;

} // namespace

TEST_F(WallMove, AMovedWindowReachesTheProcessorWithItsInputAndIsAnnounced)
{
    std::uint32_t handle = 0;
    ASSERT_EQ(OpenOne({0, 0, 1920, 1080}, handle), Master(0));
    ASSERT_NE(handle, 0u);
    ASSERT_EQ(Pushed(kMsgOpenWnd, 1500).size(), 1u);

    std::wstring end;
    const TVK_RECT target{100, 50, 800, 600};
    const std::uint64_t moved = MoveWndSTL(kE2eWall, static_cast<std::int32_t>(handle), &target, end, kE2eWaitMs);
    EXPECT_EQ(moved, Master(0)) << Hex(moved);
    // Device window 0 (the first of system 1), still collected from input 5.
    EXPECT_TRUE(WaitUntil([&] { return CountLoggedPrefix("<move, 0, 5, ") == 1; }, 5000));
    auto pushed = Pushed(kMsgMoveWnd, 1500);
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_NE(pushed.front().xml.find(std::to_string(handle)), std::string::npos) << pushed.front().xml;

    // Off the wall: refused, nothing sent, nothing announced.
    const TVK_RECT off{3000, 0, 1920, 1080};
    const std::uint64_t refused = MoveWndSTL(kE2eWall, static_cast<std::int32_t>(handle), &off, end, kE2eWaitMs);
    EXPECT_EQ(refused, Master(0x3010)) << Hex(refused);
    EXPECT_EQ(CountLoggedPrefix("<move,"), 1u);
    EXPECT_TRUE(Pushed(kMsgMoveWnd, 800).empty());
}
