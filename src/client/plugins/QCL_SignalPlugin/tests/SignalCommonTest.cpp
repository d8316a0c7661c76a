// The shared signal code: the window agent's selection and window types, the
// order of signals, the user's unit check of a drop on a window and the
// drag cursors.
#include "SignalTestSupport.h"

#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/WindowAgents.h>
#include <QCL_SignalCommon/SignalDrag.h>
#include <QCL_SignalCommon/SignalSort.h>
#include <QCL_SignalCommon/SignalWndAgent.h>
#include <QCL_SignalCommon/WallDrop.h>

#include <optional>

using namespace signaltest;
using signalcommon::CISignalWndAgent;

namespace {

// Adds nothing of its own: the tests under this name only need the store that the base fixture
// sets up.
class Agent : public StoreFixture {};

// Writes a null entry as "<empty>" instead of skipping it, so the comparisons below can check both
// that an empty entry is still there and where it stands.
std::vector<std::wstring> Ids(const std::list<std::shared_ptr<TVK_RESOURCE>> &list)
{
    std::vector<std::wstring> out;
    for (const auto &r : list)
        out.push_back(r ? r->oid : L"<empty>");
    return out;
}

TEST_F(Agent, StoringAlwaysAnnouncesSignalsAndRemovingKeepsOrder)
{
    CISignalWndAgent agent;
    // Set to 6 first, so that the 3 expected below can only come from the store call, even though
    // the list it gets is empty.
    SetWallWndSignalType(6);
    std::list<std::shared_ptr<TVK_RESOURCE>> none;
    agent.SetSelectedResources(none);
    EXPECT_EQ(GetWallWndSignalType(), 3) << "an empty store still makes signals the source";

    // The null sits between real signals, so the checks can tell an entry that was kept in place
    // from one that was dropped or moved.
    std::list<std::shared_ptr<TVK_RESOURCE>> list{Signal(L"A", L"a"), nullptr, Signal(L"B", L"b"), Signal(L"C", L"c")};
    agent.SetSelectedResources(list);
    EXPECT_TRUE(list.empty()) << "the caller's entries moved in";
    // Back to 6 once more: if either removal below announced signals, the type would read 3 again
    // at the end.
    SetWallWndSignalType(6);
    agent.RemoveFromSelection({});
    std::list<std::shared_ptr<TVK_RESOURCE>> out;
    agent.GetSelectedResources(out);
    EXPECT_EQ(Ids(out), (std::vector<std::wstring>{L"A", L"<empty>", L"B", L"C"})) << "an empty set keeps empty entries";
    agent.RemoveFromSelection({L"B"});
    // The same list is passed again without being cleared. The two ids expected below hold only if
    // the call replaces the old contents instead of appending to them.
    agent.GetSelectedResources(out);
    EXPECT_EQ(Ids(out), (std::vector<std::wstring>{L"A", L"C"})) << "a set drops its ids and the empty entries";
    EXPECT_EQ(GetWallWndSignalType(), 6) << "removing never announces";
    agent.ClearSelection();
    agent.GetSelectedResources(out);
    EXPECT_TRUE(out.empty());
}

TEST_F(Agent, WindowTypesAndOutputsByKind)
{
    agent->records.push_back(Signal(L"CACHED", L"cached brelo", 17));
    // Has the id of the cached record but was given no output kind, so the 17 expected for it can
    // only come from looking the id up in the store.
    auto bare = std::make_shared<TVK_RESOURCE>(L"CACHED", RT_SIGNAL, L"", 0u);
    const struct {
        const char *what;
        std::shared_ptr<TVK_RESOURCE> resource;
        // The first is what the caller passes in, the second what must be there after the call.
        // They differ only for the kinds that have a window type of their own.
        WINDOW_TYPE given, type;
        SIGNAL_OUTPUT output;
    } cases[] = {
        {"BRELO", Signal(L"X1", L"", 17), 1, 6, 17},
        {"APP", Signal(L"X2", L"", 18), 1, 4, 18},
        {"APPWEB", Signal(L"X3", L"", 36), 1, 4, 36},
        {"IPVIDEO keeps the caller's type", Signal(L"X4", L"", 3), 1, 1, 3},
        {"a bare header of a cached signal", bare, 1, 6, 17},
        {"a group", Group(L"GX", L"g"), 1, 1, 0},
        {"nothing", nullptr, 1, 1, 0},
    };
    CISignalWndAgent a;
    for (const auto &c : cases) {
        WINDOW_TYPE type = c.given;
        // No row expects 99, so the rows with output 0 prove that the call writes the 0 itself,
        // even for a null resource.
        SIGNAL_OUTPUT output = 99;
        // The type is both input and output. Output kind 17 turns it into 6, kinds 18 and 36 into
        // 4, and in the other rows the caller's 1 stays.
        a.GetWndTypeOfResource(c.resource.get(), &type, &output);
        EXPECT_EQ(type, c.type) << c.what;
        EXPECT_EQ(output, c.output) << c.what;
    }
}

TEST(SignalOrder, NameTypeAndDescendingRules)
{
    using SIGNAL_COMMON::CompareByName;
    using SIGNAL_COMMON::CompareByType;
    // The names run against the order values: "zz" with 3 must come before "aa" with 5, and "zz"
    // with 0 before "aa" with -1, which counts as having no order value. A comparison by name
    // alone would fail both.
    auto o3 = Signal(L"1", L"zz", 3, 3), o5 = Signal(L"2", L"aa", 3, 5), o0 = Signal(L"3", L"zz", 3, 0),
         none = Signal(L"4", L"aa", 3, -1);
    EXPECT_LT(CompareByName(o3.get(), o5.get()), 0) << "order values sort first, whatever the names";
    EXPECT_GT(CompareByName(o5.get(), o3.get()), 0);
    EXPECT_LT(CompareByName(o0.get(), none.get()), 0) << "0 before every signal without one";
    EXPECT_EQ(CompareByName(o3.get(), Signal(L"5", L"x", 3, 3).get()), 1) << "equal values give 1";
    // A null entry sorts behind a signal from either side: 1 when it is the first argument, -1
    // when it is the second.
    EXPECT_EQ(CompareByName(nullptr, o3.get()), 1);
    EXPECT_EQ(CompareByName(o3.get(), nullptr), -1);
    // Neither signal is given an order value, so the names decide. Compared character by
    // character, "cam 10" would come first, because 1 is below 9; natural order compares the
    // numbers 9 and 10.
    EXPECT_LT(CompareByName(Signal(L"6", L"cam 9").get(), Signal(L"7", L"cam 10").get()), 0) << "natural order";

    auto server = Server(L"SV", L"server"), group = Group(L"GR", L"group");
    // The exact difference of -2 is checked, not just its sign, so a change to either rank shows
    // up here even if the order stays the same.
    EXPECT_EQ(CompareByType(server.get(), Signal(L"8", L"s").get()), 1 - 3) << "the server type counts as 1";
    EXPECT_LT(CompareByType(Signal(L"9", L"z", 3).get(), Signal(L"10", L"a", 17).get()), 0) << "output kinds first";
    EXPECT_LT(CompareByType(Signal(L"11", L"a", 3).get(), Signal(L"12", L"b", 3).get()), 0) << "then names";
    // The names "server" and "group" differ, yet the result is 0: between these two the comparison
    // does not fall back to the names.
    EXPECT_EQ(CompareByType(server.get(), group.get()), 0) << "different types, both counted as 1";

    const auto *byType = SIGNAL_COMMON::CSortFunMgr::Instance().Find(2);
    // The pointer is called on the next line, so a null has to end the test here.
    ASSERT_NE(byType, nullptr);
    EXPECT_LT((*byType)(o3, Signal(L"13", L"a", 17)), 0);
    EXPECT_NE(SIGNAL_COMMON::CSortFunMgr::Instance().Find(0), nullptr);
    EXPECT_EQ(SIGNAL_COMMON::CSortFunMgr::Instance().Find(7), nullptr);
}

TEST(UnitCheck, CoveredUnitsAndRefusals)
{
    // The rectangle is left, top, width, height. 3840 / 1920 makes the first column 2, and the
    // width of 3840 adds column 3; the height of 2160 covers rows 0 and 1. A unit's number is row
    // * 256 + column, which gives 2 and 3, then 258 and 259.
    const auto units = signalcommon::UnitsCoveredBy(TVK_RECT{3840, 0, 3840, 2160}, 1920, 1080);
    ASSERT_TRUE(units);
    EXPECT_EQ(*units, (std::vector<unsigned long>{2, 3, 258, 259}));
    // Every covered unit must be in the allowed list. The window at 1930 ends at 2030, inside
    // column 1 (1920 to 3840), so holding unit 1 is enough. A unit size of 0 gives no columns or
    // rows to count, and is refused although unit 0 is held.
    const struct {
        const char *what;
        TVK_RECT rect;
        std::uint32_t u, v;
        std::list<unsigned long> allowed;
        bool ok;
    } cases[] = {
        {"all four held", {3840, 0, 3840, 2160}, 1920, 1080, {2, 3, 258, 259}, true},
        {"one missing", {3840, 0, 3840, 2160}, 1920, 1080, {2, 3, 258}, false},
        {"inside one unit", {1930, 10, 100, 100}, 1920, 1080, {1}, true},
        {"unit width 0", {0, 0, 100, 100}, 0, 1080, {0}, false},
        {"unit height 0", {0, 0, 100, 100}, 1920, 0, {0}, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(signalcommon::UnitsAllowed(c.rect, c.u, c.v, c.allowed), c.ok) << c.what;
}

// An operator's drop on a window when his units of the wall cannot be read
// (his account covers every wall and the walls' list failed on the master):
// refused, with the read's status for the caller to show; once the walls
// read, his window on the wall is his to drop on.
TEST_F(Agent, ADropWhoseRightsCannotBeReadIsRefusedWithTheReadsStatus)
{
    auto *users = new store_double::TableAgent(RT_USER); // the store owns them once registered
    auto *walls = new store_double::TableAgent(RT_WALL);
    auto user = std::make_shared<USER_RESOURCE>();
    user->oid = L"RT_USER.dropper";
    user->type = RT_USER;
    user->name = L"user";
    user->walloption = 0; // every wall
    auto wall = std::make_shared<WALL_RESOURCE>();
    wall->oid = L"RT_WALL.drop";
    wall->type = RT_WALL;
    // One row of two 1920 x 1080 units, matching the wall size of 3840 x 1080 below. The window
    // used later covers just the left one.
    wall->row = 1;
    wall->column = 2;
    wall->unitwidth = 1920;
    wall->unitheight = 1080;
    wall->wallwidth = 3840;
    wall->wallheight = 1080;
    users->records = {user};
    walls->records = {wall};
    // The high half is 0x10001 and the low half 0x25. The value must be 64 bits wide before the
    // shift, since shifting a 32-bit integer by 32 is undefined.
    const std::uint64_t unread = (std::uint64_t{0x10001} << 32) | 0x25;
    // The wall record is in the table all the same, so the refusal below comes from the failed
    // read and not from an empty list.
    walls->typeAnswer = unread;
    RegisterLocalResourceAgent(users);
    RegisterLocalResourceAgent(walls);
    LoginAs(L"RT_USER.dropper");
    signalcommon::WALL_DROP_RECORD record;
    record.wall = *wall;
    record.window.handle = 4;
    // The same id as the one logged in, so the window is the user's own and only the unread walls
    // stand in the way.
    record.window.user = L"RT_USER.dropper";
    record.window.rect = TVK_RECT{0, 0, 1920, 1080};
    std::uint64_t failure = 0;
    EXPECT_EQ(signalcommon::CheckWindowDrop(record, &failure), signalcommon::WindowDropCheck::kRightsUnread);
    EXPECT_EQ(failure, unread);
    // The status pointer may be left out; the refusal does not depend on it.
    EXPECT_NE(signalcommon::CheckWindowDrop(record), signalcommon::WindowDropCheck::kAllowed) << "nothing assumed";
    {
        // The agent is registered by now, so the answer is changed under its lock. The block ends
        // before the next check, because a read that takes this mutex on the same thread would
        // otherwise hang.
        std::lock_guard<std::mutex> g(walls->lock);
        walls->typeAnswer = 0;
    }
    EXPECT_EQ(signalcommon::CheckWindowDrop(record, &failure), signalcommon::WindowDropCheck::kAllowed);
    // Success writes 0 over the earlier status, so a caller can use one variable for several
    // checks.
    EXPECT_EQ(failure, 0u);
}

TEST(WallDropRecord, CopiesTheDropAndRefusesOneWithoutAWall)
{
    using signalcommon::WALL_DROP_RECORD;
    EXPECT_EQ(WALL_DROP_RECORD::FromDropInfo(nullptr), nullptr);
    DISPALYWALLDROPINFO info;
    EXPECT_EQ(WALL_DROP_RECORD::FromDropInfo(&info), nullptr) << "no wall";

    WALL_RESOURCE wall;
    wall.oid = L"RT_WALL.7";
    wall.unitwidth = 1920;
    info.wall = &wall;
    info.row = 1;
    info.column = 2;
    info.rect = TVK_RECT{10, 20, 30, 40};
    info.windowType = 5;
    info.subWindowId = L"cell-3";
    // The window pointer is still null here. Unlike a missing wall, that does not refuse the
    // record; it marks a drop on an empty area.
    const auto empty = WALL_DROP_RECORD::FromDropInfo(&info);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->OnEmptyArea()) << "no window under the point";
    EXPECT_EQ(empty->wall.oid, L"RT_WALL.7");
    EXPECT_EQ(empty->wall.unitwidth, 1920u);
    EXPECT_EQ(empty->row, 1);
    EXPECT_EQ(empty->column, 2);
    EXPECT_EQ(empty->rect, (TVK_RECT{10, 20, 30, 40}));
    EXPECT_EQ(empty->windowType, 5);
    EXPECT_EQ(empty->zone, L"cell-3");

    TVK_WINDOW window;
    window.handle = 9;
    info.window = &window;
    const auto onWindow = WALL_DROP_RECORD::FromDropInfo(&info);
    ASSERT_NE(onWindow, nullptr);
    EXPECT_FALSE(onWindow->OnEmptyArea());
    EXPECT_EQ(onWindow->window.handle, 9u);
    // Changes the source after the record was made; a record that kept the pointer would now read
    // 10.
    window.handle = 10;
    EXPECT_EQ(onWindow->window.handle, 9u) << "a copy, not the wall view's record";
}

TEST(UnitCheck, NotOperableTextHasThreeLines)
{
    // The lookup hands each key back as its own text, so the result shows which keys are used and
    // in what order, without any language file.
    const std::wstring text = signalcommon::FormatWndNotOperableText([](const wchar_t *key) { return std::wstring(key); });
    EXPECT_EQ(text, L"IDS_ERROR_SOMEWNDNOTCLOSED_REASON\nIDS_ERROR_SOMEWNDNOTCLOSED_REASON_POS\n"
                    L"IDS_ERROR_SOMEWNDNOTCLOSED_REASON_PRIORITY");
}

TEST(SignalDrag, CursorsShowTheImageOnlyWhereADropIsPossible)
{
    // A QPixmap needs a running Qt GUI application, so this comes before the first image.
    uitest::App();
    QPixmap image(16, 16);
    image.fill(QColor(0, 200, 0));
    const QImage accepting = signalcommon::AcceptingDragCursor(image).toImage();
    const QImage refusing = signalcommon::RefusingDragCursor().toImage();
    // Point 12, 12 of an image that starts at 8, 8. The arrow alone is 16 x 20, so pixel 20, 20
    // lies outside it if it is drawn from the top left corner.
    EXPECT_TRUE(uitest::Near(accepting.pixel(8 + 12, 8 + 12), qRgb(0, 200, 0), 60)) << "the image with the arrow";
    bool green = false;
    // Scans the whole cursor, so the image's green is found wherever it might be drawn. The limit
    // on red keeps white pixels, which are high in green too, from counting.
    for (int y = 0; y < refusing.height(); ++y)
        for (int x = 0; x < refusing.width(); ++x)
            green |= qGreen(refusing.pixel(x, y)) > 150 && qRed(refusing.pixel(x, y)) < 80;
    EXPECT_FALSE(green) << "the refusing cursor alone";
    const QImage bare = signalcommon::AcceptingDragCursor(QPixmap()).toImage();
    EXPECT_EQ(bare.size(), QSize(16, 20)) << "without an image only the arrow";
}

} // namespace
