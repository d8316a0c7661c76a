// Opening and closing a window end to end: a client adds a processor on the
// simulated text-protocol processor, a wall on its outputs and a signal on
// its input 5 through the master's requests, then opens a window showing the
// signal and closes it again. The simulator sees the driver's commands, the
// client the per-window answers, a second client the pushed messages.
#include "e2e_wall_fixture.h"

#include <QSV_CommonHelper/Constants.h>

#include <gtest/gtest.h>

using namespace e2e;

namespace {

class WallOpenClose : public WallWithDevicesE2E {};

} // namespace

TEST_F(WallOpenClose, AWindowOpensOnTheProcessorThroughTheDriverAndClosesAgain)
{
    std::list<WALL_WND_OPRESULT<WndOpresultIndex>> out;
    ASSERT_EQ(OpenWnd({E2eWindow({0, 0, 1920, 1080})}, out), Master(0));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out.front().status, Master(0)) << Hex(out.front().status);
    ASSERT_EQ(out.front().open.size(), 1u);
    EXPECT_EQ(out.front().open.front().status, Master(0)) << Hex(out.front().open.front().status);
    const std::uint32_t handle = out.front().open.front().handle;
    EXPECT_NE(handle, 0u);

    // Device window 10000 of system 1, collected from input 5, over the
    // first output (1920 x 1080 at the canvas origin). The show step after
    // it gets "not supported" from this driver's window properties, which
    // never fails the window.
    EXPECT_TRUE(Logged("<open,0,0,5,0,0,0,0,32768,0,32768,0,32770,60928,32769,42464>"));

    // Pushed once, with the condensed road: the signal into the processor.
    auto opened = Pushed(kMsgOpenWnd, 1500);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened.front().xml.find(pugi::as_utf8(kE2eSignal)), std::string::npos) << opened.front().xml;
    EXPECT_NE(opened.front().xml.find(pugi::as_utf8(kE2eProcessor)), std::string::npos) << opened.front().xml;
    EXPECT_NE(opened.front().xml.find(std::to_string(handle)), std::string::npos) << opened.front().xml;

    std::map<std::uint32_t, std::uint64_t> closed;
    ASSERT_EQ(CloseWnd({handle}, closed), Master(0));
    ASSERT_EQ(closed.count(handle), 1u);
    EXPECT_EQ(closed[handle], Master(0)) << Hex(closed[handle]);
    EXPECT_TRUE(Logged("<shut,0>"));
    EXPECT_TRUE(WaitUntil([&] { return sim.Windows().empty(); }, 3000));
    auto gone = Pushed(kMsgCloseWnd, 1500);
    EXPECT_EQ(gone.size(), 1u);

    // The road was given back: the same input carries a new window on the
    // second output. The closed window's device id and its number in the
    // system's block were given back too: the new window has number 0 again.
    std::uint32_t again = 0;
    EXPECT_EQ(OpenOne({1920, 0, 1920, 1080}, again), Master(0));
    EXPECT_NE(again, handle);
    EXPECT_TRUE(Logged("<open,0,0,5,0,0,0,0,32770,60928,32768,0,32773,56320,32769,42464>"));
}

namespace {

// The processor goes off line before the open; "EnableOfflineOpenWnd"
// decides whether the window is kept on the wall.
class WallOfflineOpen : public WallOpenClose, public ::testing::WithParamInterface<bool> {
protected:
    std::string ExtraServerItems() const override
    {
        return WallOpenClose::ExtraServerItems() + "<item oid=\"EnableOfflineOpenWnd\" value=\"" +
               (GetParam() ? "true" : "false") + "\"/>";
    }
};

} // namespace

TEST_P(WallOfflineOpen, AWindowOnAnOfflineProcessorOpensOnlyWhenTheOptionAllowsIt)
{
    const bool allowed = GetParam();
    // The driver has seen the link go (its reconnects keep failing meanwhile).
    ASSERT_TRUE(StopDemoProcessor(sim, [this] { return master.service->Output(); }))
        << "the driver never saw the simulator go";
    std::uint32_t handle = 0;
    std::uint64_t wallStatus = 0;
    const std::uint64_t status = OpenOne({0, 0, 1920, 1080}, handle, &wallStatus);
    auto opened = Pushed(kMsgOpenWnd, 1000);
    if (allowed) {
        EXPECT_EQ(status, Master(0)) << Hex(status);
        EXPECT_EQ(wallStatus, Master(0)) << Hex(wallStatus);
        EXPECT_EQ(opened.size(), 1u);
    } else {
        EXPECT_NE(status, Master(0));
        EXPECT_EQ(wallStatus, Master(1)) << Hex(wallStatus);
        EXPECT_TRUE(opened.empty());
    }
    if (allowed)
        return;
    // Nothing of the refused window stays on the wall: a close of every
    // window of its signal finds none.
    std::wstring end;
    const std::set<std::wstring> signals{kE2eSignal};
    EXPECT_EQ(CloseMultiWndBySignalIdSTL(kE2eWall, &signals, 0, end, kE2eWaitMs), Master(0));
    EXPECT_TRUE(Pushed(kMsgCloseWnd, 1000).empty());
}

INSTANTIATE_TEST_SUITE_P(Option, WallOfflineOpen, ::testing::Bool());

TEST_F(WallOpenClose, TheAllWallsIdsCloseOnEveryWallAndTheRecorderWallDoesNothing)
{
    std::uint32_t handle = 0;
    ASSERT_EQ(OpenOne({0, 0, 1920, 1080}, handle), Master(0));
    ASSERT_EQ(Pushed(kMsgOpenWnd, 1500).size(), 1u);

    // The recorder wall: answered, nothing done.
    const std::wstring recorder = DVR_WALL_ID;
    std::list<WALL_WND_OPRESULT<WndOpresultIndex>> out;
    EXPECT_EQ(OpenWnd({E2eWindow({0, 0, 1920, 1080})}, out, recorder), Master(0));
    std::map<std::uint32_t, std::uint64_t> closed;
    std::wstring end;
    EXPECT_EQ(CloseMultiWndSTL(recorder, {handle}, 0, closed, end, kE2eWaitMs, false, nullptr), Master(0));
    EXPECT_EQ(CountLoggedPrefix("<shut,"), 0u);

    // Every wall and the multi-device walls: the window goes, the ids no
    // wall holds are passed over.
    const std::wstring everyWallAndDevices = NIL_ID_M;
    closed.clear();
    EXPECT_EQ(CloseMultiWndSTL(everyWallAndDevices, {handle, 987654}, 0, closed, end, kE2eWaitMs, false, nullptr),
              Master(0));
    EXPECT_EQ(closed[handle], Master(0));
    EXPECT_EQ(closed.count(987654), 0u);
    EXPECT_TRUE(Logged("<shut,0>"));
    EXPECT_EQ(Pushed(kMsgCloseWnd, 1500).size(), 1u);
}

// A close naming nothing leaves the wall's own windows where they are (it
// clears only what the processor shows beyond them): the close-all export
// answers that a window stayed, and the processor still shows it.
TEST_F(WallOpenClose, ACloseAllThatLeavesAWindowOnTheWallAnswersAFailure)
{
    std::wstring end;
    EXPECT_EQ(CloseAllWndSTL(kE2eWall, 0, end, kE2eWaitMs), Master(0)); // nothing on the wall yet

    std::uint32_t handle = 0;
    ASSERT_EQ(OpenOne({0, 0, 1920, 1080}, handle), Master(0));
    ASSERT_TRUE(WaitUntil([&] { return sim.Windows().size() == 1; }, 3000));
    EXPECT_EQ(CloseAllWndSTL(kE2eWall, 0, end, kE2eWaitMs), Master(1));
    EXPECT_EQ(CountLoggedPrefix("<shut,"), 0u);
    EXPECT_EQ(sim.Windows().size(), 1u);

    std::map<std::uint32_t, std::uint64_t> closed;
    ASSERT_EQ(CloseWnd({handle}, closed), Master(0));
    EXPECT_TRUE(WaitUntil([&] { return sim.Windows().empty(); }, 3000));
    EXPECT_EQ(CloseAllWndSTL(kE2eWall, 0, end, kE2eWaitMs), Master(0));
}

namespace {

// The master's wall and processor records in the order of a restart after
// the processor was removed: the wall is loaded first, its processor is
// added after it.
class WallBeforeItsProcessor : public WallE2E {};

} // namespace

// A wall whose processor is stored after it (the walls loaded at a start,
// the processor added back later) opens windows on that processor at once,
// with no restart of the master.
TEST_F(WallBeforeItsProcessor, AWallTakesItsProcessorWhenTheProcessorIsAddedAfterIt)
{
    std::wstring end;
    const TVK_RES_TYPE signalType = RT_SIGNAL, processorType = RT_PROCESSOR, wallType = RT_WALL;
    ASSERT_EQ(AddResourceSTL_s(&signalType, L"", {demo::SignalRecord(kE2eSignal)}, end, kE2eWaitMs), Master(0));
    ASSERT_EQ(AddResourceSTL_s(&wallType, L"", {demo::WallRecord(kE2eWall, kE2eProcessor)}, end, kE2eWaitMs),
              Master(0));
    ASSERT_EQ(AddResourceSTL_s(&processorType, L"", {demo::ProcessorRecord(kE2eProcessor, kE2eSignal, sim.Port())},
                               end, kE2eWaitMs),
              Master(0));
    ASSERT_TRUE(WaitProcessorLinked()) << "the master's driver never reached the simulator";
    std::uint32_t handle = 0;
    std::uint64_t wallStatus = 0;
    EXPECT_EQ(OpenOne({0, 0, 960, 540}, handle, &wallStatus), Master(0)) << std::hex << wallStatus;
    EXPECT_NE(handle, 0u);
}
