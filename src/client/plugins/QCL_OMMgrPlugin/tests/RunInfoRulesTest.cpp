// The run-information window's rules: the per-wall window cache (two opens
// of one handle give two windows until a refresh, a close removes the
// first, a replacement swaps one, a clear by type, a deleted mode clears
// its wall's mode ids in place, a deleted wall drops its entry, the list
// sorted by handle), the operable-unit test at unit borders and for a
// broken unit size, and the device list's model and state texts.
#include "lists/RunInfoRules.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_ResourceRecords/WindowRecords.h>

#include <gtest/gtest.h>

using namespace ommgr;

namespace {

// Each call makes a fresh object, so two windows with the same handle remain two pointers and the
// tests can tell them apart by comparing pointers.
std::shared_ptr<TVK_WINDOW> Window(std::uint32_t handle, std::int32_t type = 1, const std::wstring &mode = L"")
{
    auto w = std::make_shared<TVK_WINDOW>();
    w->handle = handle;
    w->type = type;
    w->mode = mode;
    return w;
}

// Keeps the order it is given, so a comparison checks the sorting of Build as well as which
// windows are there.
std::vector<std::uint32_t> Handles(const std::vector<CWallWindowCache::Window> &windows)
{
    std::vector<std::uint32_t> out;
    for (const auto &w : windows)
        out.push_back(w->handle);
    return out;
}

TEST(WallWindowCache, FollowsThePushedWindowEvents)
{
    CWallWindowCache cache;
    // Handed over as 7 then 3, so the expected 3, 7 comes out only if Build sorts.
    TVK_WINDOW a, b;
    a.handle = 7;
    b.handle = 3;
    cache.Refresh(L"w1", {a, b});
    EXPECT_EQ(Handles(cache.Build(L"w1")), (std::vector<std::uint32_t>{3, 7})) << "sorted by handle";

    // Both carry handle 5, so a list of handles cannot show which one is which. The checks on
    // element 1 compare the shared pointers instead, which also requires the cache to hand out the
    // very object passed to Opened.
    auto first = Window(5, 1), second = Window(5, 2);
    cache.Opened(L"w1", first);
    cache.Opened(L"w1", second);
    EXPECT_EQ(Handles(cache.Build(L"w1")), (std::vector<std::uint32_t>{3, 5, 5, 7})) << "two opens, two windows";
    EXPECT_EQ(cache.Build(L"w1")[1], first) << "a stable sort keeps the open order";
    EXPECT_TRUE(cache.Closed(L"w1", 5));
    // Stops the test on a mismatch, because the next check indexes element 1.
    ASSERT_EQ(Handles(cache.Build(L"w1")), (std::vector<std::uint32_t>{3, 5, 7}));
    EXPECT_EQ(cache.Build(L"w1")[1], second) << "the close took the upper one";
    EXPECT_FALSE(cache.Closed(L"w1", 99));
    EXPECT_FALSE(cache.Closed(L"other", 3)) << "a wall without an entry";

    // Matched by handle: it takes the place of the refreshed window 7, so the count stays at 3.
    // Its type 4 prepares the clear below.
    auto replacement = Window(7, 4);
    cache.Replaced(L"w1", replacement);
    EXPECT_EQ(cache.Build(L"w1").back(), replacement);
    EXPECT_EQ(cache.Build(L"w1").size(), 3u);
    cache.Replaced(L"other", Window(1));
    EXPECT_FALSE(cache.Has(L"other")) << "a replacement makes no entry";

    // The set names types, not handles. Window 7 now has type 4 and goes, while the remaining
    // window 5 has type 2 and stays.
    cache.Cleared(L"w1", {4});
    EXPECT_EQ(Handles(cache.Build(L"w1")), (std::vector<std::uint32_t>{3, 5}));

    // Window 5 was never closed, yet it disappears, and the cleared 7 returns: nothing of the old
    // entry is merged into the new one.
    cache.Refresh(L"w1", {a});
    EXPECT_EQ(Handles(cache.Build(L"w1")), (std::vector<std::uint32_t>{7})) << "a refresh replaces the entry";
}

TEST(WallWindowCache, DeletedModesAndWalls)
{
    CWallWindowCache cache;
    // The test keeps its own pointers to the windows, so it can see whether the cache edits the
    // shared object or swaps in a changed copy.
    auto inMode = Window(1, 1, L"RT_MODE.m"), other = Window(2, 1, L"RT_MODE.n");
    cache.Opened(L"w1", inMode);
    cache.Opened(L"w1", other);
    auto elsewhere = Window(3, 1, L"RT_MODE.m");
    cache.Opened(L"w2", elsewhere);
    cache.ModeDeleted(L"w1", L"RT_MODE.m");
    EXPECT_TRUE(inMode->mode.empty()) << "changed in place: every holder sees it";
    EXPECT_EQ(other->mode, L"RT_MODE.n");
    EXPECT_EQ(elsewhere->mode, L"RT_MODE.m") << "only the mode's own wall";
    cache.WallDeleted(L"w2");
    EXPECT_FALSE(cache.Has(L"w2"));
    EXPECT_TRUE(cache.Build(L"w2").empty());
}

TEST(IsWndInOperableUnits, UnitBordersAndBrokenWalls)
{
    // A window passes only if every unit it touches is in this set; touching column 0 as well as
    // another column is not enough.
    const std::set<std::int32_t> column0 = {0, 256}; // rows 0 and 1 of column 0
    struct Case {
        const char *what;
        TVK_RECT rect;
        std::uint32_t unitW, unitH;
        bool inside;
    };
    // The right edge is exclusive: 100 + 1820 = 1920 makes 1919 the last pixel, still column 0,
    // while a width of 1821 reaches pixel 1920 and so column 1. In 32 bits 100 + 0xFFFFFFF0 would
    // wrap to 84 and look like column 0, so the sum needs a wider type. A unit size of 0 must be
    // caught before any division.
    const Case cases[] = {
        {"inside column 0", {0, 0, 1920, 1080}, 1920, 1080, true},
        {"ending on the border does not count the next column", {100, 0, 1820, 2160}, 1920, 1080, true},
        {"one pixel over the border", {100, 0, 1821, 1080}, 1920, 1080, false},
        {"in column 1", {1920, 0, 100, 100}, 1920, 1080, false},
        {"width 0 at x 0", {0, 0, 0, 0}, 1920, 1080, true},
        {"unit size 0 operates nothing", {0, 0, 100, 100}, 0, 1080, false},
        {"a huge width does not wrap", {100, 0, 0xFFFFFFF0u, 100}, 1920, 1080, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsWndInOperableUnits(c.rect, c.unitW, c.unitH, column0), c.inside) << c.what;
}

TEST(DeviceListTexts, ModelFamilyAndState)
{
    struct ModelCase {
        std::int32_t type;
        const wchar_t *model, *dispModel, *ctrl, *shown;
    };
    // A display name wins over the model. For the RT_DVS rows with model 4 the text comes from the
    // port, which has to match as a whole: 15020 contains 502 but must not give XJ. Without a port
    // the result is UnKnown too.
    const ModelCase models[] = {
        {RT_PROCESSOR, L"ORV 600T", L"", L"10.0.0.5:5000", L"ORV 600T"},
        {RT_PROCESSOR, L"ORV 600T", L"Display name", L"10.0.0.5", L"Display name"},
        {RT_DVS, L"4", L"", L"10.0.0.9:1020", L"RF"},
        {RT_DVS, L"4", L"", L"10.0.0.9:502", L"XJ"},
        {RT_DVS, L"4", L"", L"10.0.0.9:6666", L"NHX"},
        {RT_DVS, L"4", L"", L"10.0.0.9:15020", L"UnKnown"}, // the family follows the port
        {RT_DVS, L"4", L"", L"10.0.0.9", L"UnKnown"},
    };
    for (const ModelCase &c : models) {
        BASE_DEVICE_RESOURCE d;
        d.type = c.type;
        d.model = c.model;
        d.dispModel = c.dispModel;
        d.ctrlstring = c.ctrl;
        EXPECT_EQ(DeviceModelText(d), c.shown) << std::wstring(c.ctrl).size();
    }
    const StateTexts texts{L"unknown", L"offline", L"online"};
    EXPECT_EQ(DeviceStateText(-2, texts), L"unknown");
    EXPECT_EQ(DeviceStateText(0, texts), L"offline");
    EXPECT_EQ(DeviceStateText(1, texts), L"online");
    // A state outside the known values gives an empty text, not the unknown one.
    EXPECT_EQ(DeviceStateText(5, texts), L"");
}

TEST(ClosingSelectedWindows, RightsLocksAndTheirTexts)
{
    auto plain = Window(1), locked = Window(2), over = Window(3), twice = Window(4);
    locked->style = 0x40;
    // With units 1920 wide, x 1920 is the first pixel of column 1, outside the single unit allowed
    // below.
    over->rect = {1920, 0, 100, 100}; // column 1
    // The last two share handle 4. Decisions are reported as sets of handles, so one 4 in the
    // result stands for both.
    const std::list<std::shared_ptr<TVK_WINDOW>> windows = {plain, locked, over, twice, Window(4)};
    const std::set<std::int32_t> column0 = {0};
    auto inUnits = [&column0](const TVK_WINDOW &w) { return IsWndInOperableUnits(w.rect, 1920, 1080, column0); };
    auto allowed = [](const std::shared_ptr<TVK_WINDOW> &) { return true; };
    // One distinct letter per text, so the expected strings show which parts were joined, in what
    // order and with which separators.
    const CloseTexts texts{L"R", L"P", L"Q", L"L", L"G"};
    struct Case {
        const char *what;
        std::set<std::uint32_t> selected;
        bool admin;
        std::set<std::uint32_t> closed;
        std::wstring told;
    };
    // Window 3 closes for the admin but not for the operator, so the unit rule binds operators
    // only, whereas the lock on window 2 holds for both. The priority callback agrees in every
    // row, so this table says nothing about a refusal by it.
    const Case cases[] = {
        {"admin: a locked window stays, only the locked text", {1, 2, 3}, true, {1, 3}, L"L"},
        {"operator: column 1 is not his", {1, 3}, false, {1}, L"R\nP\nQ"},
        {"operator: the reasons, (3), the locked text", {2, 3}, false, {}, L"R\nP\nQ(3)L"},
        {"a handle the wall no longer holds is said", {9}, false, {}, L"G"},
        {"a closed window and one no longer held", {1, 9}, true, {1}, L"G"},
        {"a locked window and one no longer held", {2, 9}, true, {}, L"L\nG"},
        {"both windows of one handle", {4}, false, {4}, L""},
    };
    for (const Case &c : cases) {
        const CloseDecision d = DecideClosing(c.selected, windows, c.admin, inUnits, allowed);
        EXPECT_EQ(d.close, c.closed) << c.what;
        EXPECT_EQ(UnclosedWindowsText(d, texts), c.told) << c.what;
    }
    // Window 1 is unlocked and closed for the operator in the table above, so only the callback's
    // refusal can keep it open here.
    const CloseDecision refused =
        DecideClosing({1}, windows, false, inUnits, [](const std::shared_ptr<TVK_WINDOW> &) { return false; });
    EXPECT_TRUE(refused.close.empty()) << "the user's priority refuses";
    EXPECT_FALSE(refused.permitted);
}

} // namespace
