// The window audio bar against the real master with the demo wall: play on
// the bar of a window opened on the wall reaches the master and its
// processor driver, and the driver's refusal leaves the bar and the master's
// window as they were.
#include "CoreWallFixture.h"

#include "ExplorerTestSupport.h"

#include "AudioBarDriver.h"

#include <QCL_PlexaProtocolHelper/WindowApi.h>

using namespace e2e;

namespace {

class AudioBarE2E : public CoreWallE2E {
protected:
    void SetUp() override
    {
        explorertest::App();
        ASSERT_NO_FATAL_FAILURE(CoreWallE2E::SetUp());
    }
    // Opens the demo signal on the wall; the window's handle.
    static std::uint32_t OpenWindow()
    {
        CREATE_WALL_WND_PARAM p;
        p.oid = kE2eWall;
        p.window.push_back(E2eWindow({0, 0, 1920, 1080}));
        std::list<WALL_WND_OPRESULT<WndOpresultIndex>> out;
        std::wstring end;
        EXPECT_EQ(CreateMultiWndSTL({p}, out, end, kE2eWaitMs), Master(0));
        if (out.empty() || out.front().open.empty())
            return 0;
        EXPECT_EQ(out.front().open.front().status, Master(0));
        return out.front().open.front().handle;
    }
    // The window's style word on the master.
    static std::uint32_t MasterStyle(std::uint32_t handle)
    {
        std::list<TVK_WINDOW> windows;
        EXPECT_EQ(EnumWallWndSTL(kE2eWall, windows, -1, kE2eWaitMs), Master(0));
        for (const TVK_WINDOW &w : windows)
            if (w.handle == handle)
                return w.style;
        ADD_FAILURE() << "window " << handle << " not on the master";
        return 0;
    }
};

} // namespace

// The demo wall's processor (the 600 family's text protocol) has no audio:
// its driver takes no "style" window option and answers "not accepted". So
// play reaches the master and its driver, and the refusal comes back: the bar
// stays stopped and the master's window keeps no play state.
TEST_F(AudioBarE2E, PlayOnTheDemoWindowReachesTheMasterWhichAnswersTheProcessorsRefusal)
{
    const std::uint32_t handle = OpenWindow();
    ASSERT_NE(handle, 0u);
    const std::uint32_t playBit = audiobar::PlayBit();
    const std::uint32_t style = MasterStyle(handle);
    ASSERT_EQ(style & playBit, 0u);

    // The request the bar makes, as the master answers it: the processor
    // driver's own "not accepted", not a lost or unanswered request.
    DEVICE_OPTION_VALUE play;
    play.oid = L"AudioPlay";
    play.value = L"1";
    std::wstring end;
    EXPECT_EQ(SetWndAudioParam(kE2eWall, handle, play, end, kE2eWaitMs),
              (std::uint64_t(0x20001) << 32) | 0x80000000u);

    audiobar::Bar bar(kE2eWall, handle);
    const std::wstring text = bar.ButtonText();
    ASSERT_FALSE(bar.Playing());
    EXPECT_FALSE(bar.Press()) << "the processor refused the start";
    EXPECT_FALSE(bar.Playing());
    EXPECT_EQ(bar.ButtonText(), text) << "the button still offers play";
    EXPECT_EQ(MasterStyle(handle), style) << "the master's window is as it was";
}
