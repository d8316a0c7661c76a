// The skinned main frame on a real window (offscreen platform, Qt Test
// events; the frame follows the mouse itself there, as no window manager
// moves it).
#include <QCL_SoftwareUI/SUIFrameWnd.h>

#include <QCL_PlexaExplorerHelper/ExplorerConfig.h>
#include <plexa_os/AtomicFile.h>

#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <QTest>

#include <filesystem>
#include <string>
#include <vector>

// The client program's product switch, exported by this test program.
static bool g_stelk = false;
// Runs the main frame through mouse events and direct handler calls and checks its button list,
// hooks, geometry, tooltip and painting. The fixture writes a configuration into a temporary
// directory and names it to the reader before a test builds its frame. The product switch is a
// global answered here, set by a test and cleared in TearDown. The test frame logs commands and
// then forwards them, while its click hooks are only logged.
extern "C" PLEXA_API bool IsStelk() { return g_stelk; }

namespace {

namespace fs = std::filesystem;

class TestFrame : public CSUIFrameWnd {
public:
    // The geometry is set in the body, after the base constructor has run, and gives the tests a
    // known 600 x 400 start.
    explicit TestFrame(std::uint32_t style = kDefaultStyle) : CSUIFrameWnd(nullptr, style) { setGeometry(50, 40, 600, 400); }
    void OnSysCommand(unsigned command) override
    {
        // Logged first, then forwarded; without the base call maximise and restore would have no
        // effect.
        commands.push_back(command);
        CSUIFrameWnd::OnSysCommand(command);
    }
    std::vector<unsigned> commands;
    std::vector<std::string> hooks;
    // Parallel to hooks: entry i is the point passed with hook i, so both are filled in one place.
    std::vector<QPoint> points;

protected:
    void OnClickAppLogo(QPoint pt) override { Hook("logo", pt); }
    // The flag becomes part of the logged name, so one string comparison checks both the order and
    // the argument.
    void OnClickLockBtn(QPoint pt, bool locked) override { Hook(locked ? "lock:true" : "lock:false", pt); }
    void OnClickSHToolBtn(QPoint pt, bool shown) override { Hook(shown ? "tool:true" : "tool:false", pt); }
    void OnClickSetBtn(QPoint pt) override { Hook("settings", pt); }

private:
    void Hook(const char *name, QPoint pt)
    {
        hooks.push_back(name);
        points.push_back(pt);
    }
};

// A client configuration of the test's own.
class FrameConfig : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::App();
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/qcl-frame-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        Write("<PlexaExplorer/>");
    }
    void TearDown() override
    {
        // gtest runs TearDown after a failed assertion too, so a switch left on by one test cannot
        // reach the next.
        g_stelk = false;
        SetExplorerConfigFileForTest(L"");
        fs::remove_all(dir);
    }
    // Replaces the whole configuration. Call it before constructing the frame that is to see the
    // new content.
    void Write(const std::string &xml)
    {
        ASSERT_TRUE(plexa::os::WriteFileAtomic(dir / "PlexaExplorer.xml", xml));
        SetExplorerConfigFileForTest((dir / "PlexaExplorer.xml").wstring());
    }
    fs::path dir;
};

// Keeps the frame's own list order, which is not the order on screen: the logo comes last but sits
// at the left.
std::vector<unsigned> Ids(const CSUIFrameWnd &f)
{
    std::vector<unsigned> ids;
    for (const ZARN_SYSBUTTON &b : f.SysButtons())
        ids.push_back(b.nID);
    return ids;
}

// SysButtonRect answers in screen coordinates, while QTest expects widget coordinates. Ask again
// after the frame has moved or resized.
QPoint LocalCentre(const CSUIFrameWnd &f, unsigned id) { return f.mapFromGlobal(f.SysButtonRect(id).toQRect().center()); }

void FrameSettle()
{
    // Several passes, so that events posted while handling the first ones are handled as well.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

TEST_F(FrameConfig, ButtonsFollowTheStyleTheConfigurationAndTheProductSwitch)
{
    {
        TestFrame f(ui::WS_CAPTION | ui::WS_MINIMIZEBOX | ui::WS_MAXIMIZEBOX);
        EXPECT_EQ(Ids(f), (std::vector<unsigned>{ui::SC_MINIMIZE, ui::SC_MAXIMIZE, ui::kBtnLogo}));
    }
    {
        TestFrame f;
        EXPECT_EQ(Ids(f), (std::vector<unsigned>{ui::SC_MINIMIZE, ui::SC_MAXIMIZE, ui::kBtnUnlocked, ui::kBtnSettings,
                                                 ui::kBtnHideTool, ui::SC_CLOSE, ui::kBtnLogo}));
    }
    // Set before the next frame is built. The style is the default one again, yet only close and
    // the logo remain.
    g_stelk = true;
    {
        TestFrame f;
        EXPECT_EQ(Ids(f), (std::vector<unsigned>{ui::SC_CLOSE, ui::kBtnLogo}));
    }
}

TEST_F(FrameConfig, LockLayoutInCapitalsShowsTheClosedPadlockWithItsTooltip)
{
    // The values are written TRUE and True, so the test also shows that capitals do not matter
    // here.
    Write("<PlexaExplorer><Lock><item oid=\"LockLayout\" value=\"TRUE\"/></Lock>"
          "<ShowToolBar><item oid=\"ShowToolBar\" value=\"True\"/></ShowToolBar></PlexaExplorer>");
    TestFrame f;
    f.show();
    const std::vector<unsigned> ids = Ids(f);
    EXPECT_NE(std::find(ids.begin(), ids.end(), ui::kBtnLocked), ids.end());
    EXPECT_NE(std::find(ids.begin(), ids.end(), ui::kBtnShowTool), ids.end());
    const ui::CRect lock = f.SysButtonRect(ui::kBtnLocked);
    f.OnNcMouseHover(ui::HTLOCKED, lock.toQRect().center());
    // The closed padlock shows the text for unlocking, that is, what a click would do and not the
    // present state.
    EXPECT_EQ(f.ToolTipText().toStdWString(), ui::LibText(L"SysBtn_unlock"));
    EXPECT_FALSE(f.ToolTipText().isEmpty());
    EXPECT_TRUE(f.IsToolTipShown());
    // Centred under the button and 15 pixels below its bottom edge, in screen coordinates.
    EXPECT_EQ(f.ToolTipAnchor(), QPoint((lock.left + lock.right) / 2, lock.bottom + 15));
    // A second frame has its own tooltip.
    TestFrame g;
    g.show();
    EXPECT_FALSE(g.IsToolTipShown());
    f.OnNcMouseLeave();
    EXPECT_FALSE(f.IsToolTipShown());
}

TEST_F(FrameConfig, MaximiseFillsTheWorkAreaAndRestoresWithoutTheMaximisedState)
{
    TestFrame f;
    f.show();
    const QRect before = f.geometry();
    QTest::mouseClick(&f, Qt::LeftButton, {}, LocalCentre(f, ui::SC_MAXIMIZE));
    FrameSettle();
    EXPECT_EQ(f.geometry(), f.WorkArea());
    EXPECT_FALSE(f.isMaximized());
    EXPECT_TRUE(f.IsOwnMaximized());
    // Restore replaces maximise at the same index. Index 1 holds for the default style, where
    // minimise comes first.
    EXPECT_EQ(Ids(f)[1], ui::SC_RESTORE);
    QTest::mouseClick(&f, Qt::LeftButton, {}, LocalCentre(f, ui::SC_RESTORE));
    FrameSettle();
    EXPECT_EQ(f.geometry(), before);
    EXPECT_FALSE(f.isMaximized());
    EXPECT_EQ(Ids(f)[1], ui::SC_MAXIMIZE);
}

TEST_F(FrameConfig, CaptionDragOfTheMaximisedFrameRestoresUnderTheCursor)
{
    TestFrame f;
    f.show();
    const QRect before = f.geometry();
    f.OnSysCommand(ui::SC_MAXIMIZE);
    const QRect max = f.geometry();
    const QPoint grip(max.left() + max.width() * 3 / 4, max.top() + 20); // screen point on the caption
    const QPoint local = f.mapFromGlobal(grip);
    QTest::mousePress(&f, Qt::LeftButton, {}, local);
    EXPECT_TRUE(f.IsDragRestorePending());
    // The mouse has not moved from the press point; the move event alone completes the pending
    // restore.
    QTest::mouseMove(&f, local);
    EXPECT_FALSE(f.IsOwnMaximized());
    EXPECT_EQ(f.size(), before.size());
    // With a maximised width of 800 at left 0 and a normal width of 600, the grip is at x = 600:
    // 600 * 600 / 800 = 450, so the left edge becomes 150 and the cursor stays three quarters
    // along the caption.
    const int expectedLeft = grip.x() - (grip.x() - max.left()) * before.width() / max.width();
    EXPECT_EQ(f.geometry().left(), expectedLeft);
    EXPECT_EQ(f.geometry().top(), max.top());
    // The drag goes on: the frame follows the mouse.
    QTest::mouseMove(&f, f.mapFromGlobal(grip + QPoint(10, 5)));
    EXPECT_EQ(f.geometry().topLeft(), QPoint(expectedLeft + 10, max.top() + 5));
    QTest::mouseRelease(&f, Qt::LeftButton, {}, f.mapFromGlobal(grip + QPoint(10, 5)));
}

TEST_F(FrameConfig, AReleaseOverTheCaptionPostsNothingAndOverAnotherButtonActsOnIt)
{
    TestFrame f;
    f.show();
    QTest::mousePress(&f, Qt::LeftButton, {}, LocalCentre(f, ui::SC_CLOSE));
    EXPECT_EQ(f.SysButtons().back().nState, 0); // the logo
    bool pressed = false;
    // State 2 is the pressed look. The button is found by id, so its index does not matter.
    for (const ZARN_SYSBUTTON &b : f.SysButtons())
        pressed = pressed || (b.nID == ui::SC_CLOSE && b.nState == 2);
    EXPECT_TRUE(pressed);
    // This point is on the caption but on no button, so the release clears the pressed state and
    // triggers nothing.
    QTest::mouseRelease(&f, Qt::LeftButton, {}, QPoint(200, 20));
    FrameSettle();
    EXPECT_TRUE(f.commands.empty());
    EXPECT_TRUE(f.hooks.empty());
    for (const ZARN_SYSBUTTON &b : f.SysButtons())
        EXPECT_EQ(b.nState, 0) << b.nID;
    EXPECT_TRUE(f.isVisible());

    QTest::mousePress(&f, Qt::LeftButton, {}, LocalCentre(f, ui::SC_MINIMIZE));
    // The button under the release decides: minimise was pressed, but only settings acts.
    QTest::mouseRelease(&f, Qt::LeftButton, {}, LocalCentre(f, ui::kBtnSettings));
    FrameSettle();
    EXPECT_TRUE(f.commands.empty());
    EXPECT_EQ(f.hooks, (std::vector<std::string>{"settings"}));
}

TEST_F(FrameConfig, EachHookGetsTheBottomLeftOfThePadlockSlot)
{
    TestFrame f;
    f.show();
    // Asked with the locked id while the frame is still unlocked; both padlock ids share one slot.
    const ui::CRect slot = f.SysButtonRect(ui::kBtnLocked);
    const QPoint anchor(slot.left, slot.bottom);
    // The hook receives the state from before the toggle: it logs "lock:false" although IsLocked()
    // is true afterwards. The toolbar button does the same.
    QTest::mouseClick(&f, Qt::LeftButton, {}, LocalCentre(f, ui::kBtnUnlocked));
    EXPECT_TRUE(f.IsLocked()); // toggled on release
    QTest::mouseClick(&f, Qt::LeftButton, {}, LocalCentre(f, ui::kBtnLocked));
    EXPECT_FALSE(f.IsLocked());
    QTest::mouseClick(&f, Qt::LeftButton, {}, LocalCentre(f, ui::kBtnHideTool));
    EXPECT_TRUE(f.IsToolBarShown());
    QTest::mouseClick(&f, Qt::LeftButton, {}, LocalCentre(f, ui::kBtnSettings));
    // The logo is the exception among the five: it gets the bottom left of its own rectangle, not
    // of the padlock slot.
    const ui::CRect logo = f.SysButtonRect(ui::kBtnLogo);
    QTest::mouseClick(&f, Qt::LeftButton, {}, LocalCentre(f, ui::kBtnLogo));
    EXPECT_EQ(f.hooks, (std::vector<std::string>{"lock:false", "lock:true", "tool:false", "settings", "logo"}));
    ASSERT_EQ(f.points.size(), 5u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(f.points[static_cast<std::size_t>(i)], anchor) << i;
    EXPECT_EQ(f.points[4], QPoint(logo.left, logo.bottom));
}

TEST_F(FrameConfig, PaintsTheCaptionBandWithTheLogo)
{
    TestFrame f;
    f.show();
    QImage image(f.size(), QImage::Format_ARGB32);
    // A colour to recognise untouched pixels by, so the later comparison proves that the caption
    // was painted.
    image.fill(Qt::magenta);
    f.render(&image);
    const ui::CRect logo = f.SysButtonRect(ui::kBtnLogo);
    EXPECT_EQ(f.mapFromGlobal(QPoint(logo.left, logo.top)), QPoint(4, 9));
    EXPECT_NE(image.pixel(300, 20), QColor(Qt::magenta).rgb()); // caption band painted
    // The client area starts below the 38-pixel caption plus the skin's top border.
    EXPECT_EQ(f.contentsMargins().top(), 38 + CSUIDrawManager::Instance().Frame().GetBorderRect().top);
}

} // namespace
