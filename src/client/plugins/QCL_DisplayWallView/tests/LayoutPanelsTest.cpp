// The layout panels of a canvas and the multi-device channel arithmetic,
// under the offscreen platform.
#include "MDeviceRecords.h"
#include "UiTestSupport.h"

#include "../canvas/LayoutPanels.h"

#include <QSV_CommonHelper/EnumTables.h>

#include <gtest/gtest.h>

namespace {

std::shared_ptr<MDEVICE_LAYOUT_RESOURCE> Layout(const std::wstring &id, const std::wstring &name)
{
    return walltest::MakeMDeviceLayout(id, name);
}

// A 1200 x 600 canvas with its four side panels already made and arranged; the tests choose a side
// through the point at which they drop a layout.
struct PanelsOnCanvas : ::testing::Test {
    // The comma expression runs App() before the widget is made, because a QWidget needs an
    // existing application object.
    PanelsOnCanvas() : canvasHolder((uitest::App(), std::make_unique<QWidget>())), canvas(*canvasHolder) {}
    void SetUp() override
    {
        canvas.resize(1200, 600);
        panels.Ensure();
        panels.Arrange(canvas.rect(), false, QRect());
    }
    // Answers Yes (or the given answer) and records the questions.
    wallview::LayoutPanels::Ask Answer(bool yes)
    {
        // Only the key of the question is kept, so tests compare keys and not translated texts.
        // The lambda holds this and must not outlive the fixture.
        return [this, yes](const std::wstring &key, const std::wstring &, const std::wstring &) {
            asked.push_back(key);
            return yes;
        };
    }
    // Declared first and so destroyed last: the panels are released while their canvas still
    // exists.
    std::unique_ptr<QWidget> canvasHolder;
    QWidget &canvas;
    wallview::LayoutPanels panels{&canvas};
    std::vector<std::wstring> asked;
};

TEST(MDeviceView, ChannelUnderAPoint)
{
    // A 2 x 3 grid of 100 x 100 cells centred in 500 x 400: from (100, 100).
    const QRect client(0, 0, 500, 400), wall(0, 0, 300, 200);
    // For (350, 250), taking off the origin leaves (250, 150): column 2 and row 1 counted from 0,
    // so channel 1 * 3 + 2 + 1 = 6. The left and top edges belong to the wall; x = 400 and y = 300
    // lie just past it and give -1.
    struct Case {
        QPoint p;
        int channel;
    } cases[] = {{{350, 250}, 6}, {{100, 100}, 1}, {{250, 150}, 2}, {{99, 150}, -1}, {{400, 150}, -1}, {{150, 300}, -1}};
    for (const auto &c : cases)
        EXPECT_EQ(wallview::MDeviceChannelAt(c.p, client, wall, 100, 100, 2, 3), c.channel) << c.p.x() << "," << c.p.y();
    // A cell width of 0 answers -1 even for a point inside the wall, instead of being divided by.
    EXPECT_EQ(wallview::MDeviceChannelAt({150, 150}, client, wall, 0, 100, 2, 3), -1);
}

TEST_F(PanelsOnCanvas, FourUnboundHiddenPanelsLaidOutOnTheSides)
{
    ASSERT_EQ(panels.Panels().size(), 4u);
    for (const auto &[side, p] : panels.Panels()) {
        EXPECT_FALSE(p->CheckMDeviceLayoutWndBindRes());
        EXPECT_TRUE(p->isHidden());
    }
    // Sides 1 and 2 are left and right, 200 wide over the full height. Sides 3 and 4 are top and
    // bottom, 100 high, and fill the 1200 - 2 * 200 = 800 between them.
    EXPECT_EQ(panels.At(1)->geometry(), QRect(0, 0, 200, 600));
    EXPECT_EQ(panels.At(2)->geometry(), QRect(1000, 0, 200, 600));
    EXPECT_EQ(panels.At(3)->geometry(), QRect(200, 0, 800, 100));
    EXPECT_EQ(panels.At(4)->geometry(), QRect(200, 500, 800, 100));
    QRect r;
    // The answer is the number of the side and r receives that panel's rectangle. Hidden, unbound
    // panels are found too, which is what makes a first drop possible.
    EXPECT_EQ(panels.PanelAtPoint({1100, 300}, &r), 2);
    EXPECT_EQ(r, QRect(1000, 0, 200, 600));
    // The middle of the canvas belongs to no panel, answered with 0.
    EXPECT_EQ(panels.PanelAtPoint({600, 300}, &r), 0);
    // Unbound panels take no room from the wall.
    EXPECT_EQ(panels.ShrinkByPanels(canvas.rect()), canvas.rect());
}

TEST_F(PanelsOnCanvas, DockingTheSameLayoutOnTheSameSideChangesNothing)
{
    auto hall = Layout(L"L1", L"Hall");
    ASSERT_TRUE(panels.DropLayout(hall, {1100, 300}, Answer(true)));
    EXPECT_TRUE(asked.empty());
    const auto docked = panels.DockedList();
    ASSERT_EQ(docked.size(), 1u);
    EXPECT_EQ(docked.front().oid, L"L1");
    EXPECT_EQ(docked.front().position, 2);
    EXPECT_FALSE(panels.At(2)->isHidden());
    // QRect::right() is left + width - 1, so taking the 200 of the right panel from 1200 leaves
    // 1000 and a right edge of 999.
    EXPECT_EQ(panels.ShrinkByPanels(canvas.rect()).right(), 999);
    auto before = panels.At(2);
    // The ids "l1" and "L1" count as the same layout here, unlike in Clear, which compares
    // exactly.
    EXPECT_FALSE(panels.DropLayout(Layout(L"l1", L"Hall"), {1100, 300}, Answer(true)));
    // The very same panel object must remain, not a new one with equal contents.
    EXPECT_EQ(panels.At(2), before);
    EXPECT_FALSE(wallview::LayoutPanels::DockingChanged(docked, panels.DockedList()));
    // Not a layout: nothing.
    auto other = std::make_shared<TVK_RESOURCE>(L"S", RT_SIGNAL, L"S", 0);
    EXPECT_FALSE(panels.DropLayout(other, {100, 300}, Answer(true)));
}

TEST_F(PanelsOnCanvas, MovingADockedLayoutAfterYesLeavesAnUnboundPanelBehind)
{
    auto hall = Layout(L"L1", L"Hall");
    ASSERT_TRUE(panels.DropLayout(hall, {1100, 300}, Answer(true)));
    const auto held = panels.DockedList();
    // No: nothing moves.
    EXPECT_FALSE(panels.DropLayout(hall, {100, 300}, Answer(false)));
    EXPECT_EQ(asked, (std::vector<std::wstring>{L"IDS_ERROR_MDEVICELAYOUTEXIST"}));
    EXPECT_TRUE(panels.At(2)->CheckMDeviceLayoutWndBindRes());
    asked.clear();
    // One unsaved position goes along with the drop and must turn up in the panel on the new side,
    // checked through GetUnSavedMDevicePos below.
    std::list<MDEVICE_POSITION> unsaved(1);
    unsaved.front().oid = L"D9";
    ASSERT_TRUE(panels.DropLayout(hall, {100, 300}, Answer(true), &unsaved));
    EXPECT_EQ(asked, (std::vector<std::wstring>{L"IDS_ERROR_MDEVICELAYOUTEXIST"}));
    EXPECT_FALSE(panels.At(2)->CheckMDeviceLayoutWndBindRes());
    EXPECT_TRUE(panels.At(2)->isHidden());
    // The emptied panel keeps its place on the right, so a later drop can still hit it.
    EXPECT_EQ(panels.At(2)->geometry(), QRect(1000, 0, 200, 600));
    const auto now = panels.DockedList();
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now.front().position, 1);
    EXPECT_TRUE(wallview::LayoutPanels::DockingChanged(held, now));
    std::list<MDEVICE_POSITION> got;
    panels.At(1)->GetUnSavedMDevicePos(got);
    EXPECT_EQ(got.size(), 1u);
    // Another layout on the occupied side asks first.
    asked.clear();
    EXPECT_FALSE(panels.DropLayout(Layout(L"L2", L"Lobby"), {100, 300}, Answer(false)));
    // An occupied side asks with a different key than a layout that is already docked elsewhere;
    // after No, L1 stays where it was.
    EXPECT_EQ(asked, (std::vector<std::wstring>{L"IDS_ERROR_OTHERMDEVICELAYOUTEXIST"}));
    EXPECT_EQ(panels.FindByLayout(L"L1"), panels.At(1));
}

TEST_F(PanelsOnCanvas, EmptyingAPanelWhoseLayoutIsNotDockedChangesNothing)
{
    ASSERT_TRUE(panels.DropLayout(Layout(L"L1", L"Hall"), {1100, 300}, Answer(true)));
    EXPECT_FALSE(panels.Clear(L"L7"));
    EXPECT_FALSE(panels.Clear(L"l1")); // exact ids only
    EXPECT_FALSE(panels.Clear(L""));
    EXPECT_EQ(panels.DockedList().size(), 1u);
    EXPECT_TRUE(panels.Clear(L"L1"));
    EXPECT_TRUE(panels.DockedList().empty());
    EXPECT_TRUE(panels.At(2)->isHidden());
    EXPECT_EQ(panels.At(2)->geometry(), QRect(1000, 0, 200, 600));
}

TEST(MDeviceDocking, ChangedWhenTheEntriesDiffer)
{
    using L = std::list<WALL_MDEVICE_LAYOUT>;
    EXPECT_FALSE(wallview::LayoutPanels::DockingChanged(L{}, L{}));
    // The order of the entries does not count, so the same pairs listed the other way round are no
    // change.
    EXPECT_FALSE(wallview::LayoutPanels::DockingChanged(L{{L"a", 1}, {L"b", 2}}, L{{L"b", 2}, {L"a", 1}}));
    EXPECT_TRUE(wallview::LayoutPanels::DockingChanged(L{{L"a", 1}}, L{{L"a", 2}}));
    EXPECT_TRUE(wallview::LayoutPanels::DockingChanged(L{{L"a", 1}}, L{}));
}

} // namespace

namespace {

TEST(MDevicePanels, APanelHeldPastItsCanvasIsNotDeletedTwice)
{
    uitest::App();
    // A plain pointer, because the test itself deletes the canvas while the panels object is still
    // alive.
    auto *canvas = new QWidget;
    wallview::LayoutPanels::Panel kept;
    {
        wallview::LayoutPanels panels(canvas);
        panels.Ensure();
        kept = panels.At(3);
        delete canvas; // the canvas takes its children with it
        EXPECT_TRUE(kept); // the holder still points at it, but lets it go quietly
    }
    // The last holder goes after both the canvas and the panels object. The widget died with its
    // canvas, so letting go here must not delete it again.
    kept.reset();
    // Runs events still posted, so that one aimed at the dead panel would surface inside this
    // test.
    QCoreApplication::processEvents();
}

} // namespace
