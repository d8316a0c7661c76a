// The resource factories, the picture cache and the multi-selection list in
// one table of the edge cases.
#include <QCL_PluginKit/ResImageList.h>
#include <QCL_PluginKit/ResourceFactory.h>

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/MD5Maker.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include "KitTestApp.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <regex>

using namespace pluginkit;

namespace {

// Derives resource ids and copies records directly, then drives a picture cache through loader
// lambdas that record their calls, and a list widget through simulated mouse clicks. Each test
// builds its own objects; what they share is the application behind KitApp(), which the tests with
// pictures or widgets ask for first. The cache test reads the returned index, the key set and the
// load counts together, since a second load of one key would not show in the index alone. The list
// tests set both the selection and the remembered rows before a click, then compare both
// afterwards.
QApplication &KitApp() { return kittest::App(); }

// Cuts each wide character down to one char, so it suits only ASCII text such as the ids made
// here.
std::string Narrow(const std::wstring &w) { return std::string(w.begin(), w.end()); }

// Lower-case version 4 form: the third group starts with 4 and the fourth with 8, 9, a or b. Used
// with regex_match, it must cover the whole rest of the id.
const std::regex kUuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");

// A name decides its id, so equal names agree; a blank name gets a UUID after the type prefix
// instead.
TEST(ResourceFactory, IdentifiersAndRecords)
{
    // The MD5 of the trimmed name in the code page, upper-case hex.
    const std::wstring id = MakeResourceIDFromName(RT_SIGNAL, L"  Camera 1\t", L"");
    EXPECT_EQ(id, MakeResourceIDFromName(RT_SIGNAL, L"Camera 1", L"")) << "outer blanks do not count";
    EXPECT_NE(id, MakeResourceIDFromName(RT_SIGNAL, L"Camera  1", L"")) << "inner blanks do";
    std::string bytes;
    // 8 is the length of "Camera 1" without its terminator, so no zero byte enters the digest.
    w2s(L"Camera 1", 8, bytes);
    const auto digest = CMD5Maker::GetInstance().Digest(bytes);
    std::wstring hex;
    for (unsigned char b : digest) {
        static const wchar_t h[] = L"0123456789ABCDEF";
        // High half first: the byte 0xA7 becomes "A7".
        hex += h[b >> 4];
        hex += h[b & 15];
    }
    EXPECT_EQ(id, L"RT_SIGNAL." + hex);
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    EXPECT_EQ(MakeResourceIDFromName(RT_SIGNAL, L"x", L"pre").rfind(L"pre.RT_SIGNAL.", 0), 0u);
    // A Chinese name goes through the code page (GBK by default): same id in every client.
    std::string gbk;
    w2s(L"信号", 2, gbk);
    // GBK takes two bytes for each of the two characters; UTF-8 would give six.
    EXPECT_EQ(gbk.size(), 4u);

    for (const std::wstring blank : {L"", L"   ", L"\t\n"}) {
        const std::wstring u = MakeResourceIDFromName(RT_SIGNAL, blank, L"");
        ASSERT_EQ(u.rfind(L"RT_SIGNAL.", 0), 0u);
        // "RT_SIGNAL." is 10 characters long; the ASSERT before it keeps substr within the string.
        EXPECT_TRUE(std::regex_match(Narrow(u.substr(10)), kUuid)) << Narrow(u);
    }

    CWallFactory walls;
    WALL_RESOURCE w;
    w.row = 3;
    w.column = 4;
    // Row and column go into the id, so they are set before this call: 3 and 4 give "3x4", and the
    // prefix "RT_WALL.3x4." is 12 characters.
    walls.InitResourceID(&w);
    ASSERT_EQ(w.oid.rfind(L"RT_WALL.3x4.", 0), 0u) << Narrow(w.oid);
    EXPECT_TRUE(std::regex_match(Narrow(w.oid.substr(12)), kUuid));

    SIGNAL_RESOURCE signal;
    signal.type = RT_SIGNAL;
    EXPECT_EQ(walls.CloneResource(&signal), nullptr) << "a signal is no wall";
    EXPECT_EQ(walls.CloneResource(nullptr), nullptr);
    w.type = RT_WALL;
    w.name = L"wall";
    // The clone comes back as a base pointer; the cast and the row check show that the wall's own
    // fields were copied too.
    auto clone = std::dynamic_pointer_cast<WALL_RESOURCE>(walls.CloneResource(&w));
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->row, 3u);
    EXPECT_EQ(clone->name, L"wall");
    auto made = walls.CreateResource(L"new wall", L"");
    EXPECT_TRUE(std::dynamic_pointer_cast<WALL_RESOURCE>(made));
    EXPECT_EQ(made->order, -1);
    EXPECT_EQ(made->oid.rfind(L"RT_WALL.", 0), 0u);

    CResourceFactory named(RT_SIGNAL, L"", true);
    // This factory, built with true, takes the id from the name, so it equals the one computed at
    // the top.
    EXPECT_EQ(named.CreateResource(L"Camera 1", L"")->oid, id);
    EXPECT_EQ(named.CopyBaseResource(nullptr), nullptr);

    CVPluginResourceMgrBase mgr;
    mgr.SetFactory(std::make_unique<CWallFactory>());
    EXPECT_EQ(mgr.Factory()->GetResourceType(), RT_WALL);
}

TEST(ResImageList, KeysStateWordsAndMissingPictures)
{
    KitApp();
    std::vector<QImage> images;
    // The cache works on a vector the test owns; images is declared first and so outlives it.
    CTVK_ResImagelstHelper cache(&images);
    std::vector<std::pair<std::wstring, std::wstring>> loads; // name, state word
    bool fail = false;
    // The lambda captures by reference, so changing fail later alters the next load. A null state
    // is stored as empty text, because a wstring must not be built from null.
    cache.loaders.namedPicture = [&](const std::wstring &name, const wchar_t *state) {
        loads.emplace_back(name, state ? state : L"");
        return fail ? QImage() : QImage(16, 16, QImage::Format_RGB32);
    };
    int typeLoads = 0;
    cache.loaders.typePicture = [&](int, int, bool, bool) {
        ++typeLoads;
        return fail ? QImage() : QImage(16, 16, QImage::Format_RGB32);
    };
    // An on BRELO signal with the keep-on-state flag: the "ON" key, no state word.
    const int brelo = cache.GetSignalImageIndex(RT_SIGNAL, 17, true, false, true, false);
    EXPECT_TRUE(cache.Keys().count(L"3-17-ON-0-0"));
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].second, L"") << "loaded without a state word";
    EXPECT_EQ(cache.GetSignalImageIndex(RT_SIGNAL, 17, true, false, true, false), brelo);
    EXPECT_EQ(loads.size(), 1u) << "loaded once per key";
    // Off: the OFF key and state word.
    cache.GetSignalImageIndex(RT_SIGNAL, 3, false, true, false, true);
    // The two trailing 1s follow the fourth and sixth arguments. The fifth, true in the call
    // before, left that key at 0-0.
    EXPECT_TRUE(cache.Keys().count(L"3-3-OFF-1-1"));
    EXPECT_EQ(loads.back().second, L"OFF");
    // A picture that does not load gives 0 and is not read again for that
    // key (a missing picture cost a file search per tree item); a new cache
    // reads it again.
    fail = true;
    EXPECT_EQ(cache.GetImageIndex(RT_WALL, 0, false, false), 0);
    EXPECT_EQ(cache.GetImageIndex(RT_WALL, 0, false, false), 0);
    EXPECT_EQ(typeLoads, 1);
    const std::size_t named = loads.size();
    EXPECT_EQ(cache.GetSignalImageIndex(RT_SIGNAL, 5, true, false, false, false), 0);
    EXPECT_EQ(cache.GetSignalImageIndex(RT_SIGNAL, 5, true, false, false, false), 0);
    EXPECT_EQ(loads.size(), named + 1);
    fail = false;
    // The loader would succeed now, but the failure is remembered for this key, although Keys()
    // does not list it.
    EXPECT_EQ(cache.GetImageIndex(RT_WALL, 0, false, false), 0);
    EXPECT_FALSE(cache.Keys().count(L"7-0-0-0"));
    CTVK_ResImagelstHelper rebuilt(&images);
    // The copied loaders still refer to the same fail and typeLoads, so the counter runs on across
    // both caches.
    rebuilt.loaders = cache.loaders;
    EXPECT_GT(rebuilt.GetImageIndex(RT_WALL, 0, false, false), 0);
    EXPECT_TRUE(rebuilt.Keys().count(L"7-0-0-0"));
    // One failed load by the first cache and one good load by the second; the repeated calls added
    // none.
    EXPECT_EQ(typeLoads, 2);
}

TEST(MultiSelList, AClickIntoAMultiSelectColumnKeepsTheSelection)
{
    KitApp();
    CMultiSelListCtrl list;
    // In this mode a plain click normally reduces the selection to the clicked row, which is what
    // column 1 has to prevent.
    list.setSelectionMode(QAbstractItemView::ExtendedSelection);
    list.InsertColumn(0, L"name", 0, 100);
    list.InsertColumn(1, L"value", 0, 100);
    for (int r = 0; r < 4; ++r)
        list.InsertItem(r, L"row");
    list.resize(300, 200);
    list.show();
    std::set<int> remembered;
    list.SetRememberedRows(&remembered);
    list.MultiSelectColumns().insert(1);
    for (int r : {1, 2})
        list.SetItemState(r, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    // Written by hand after the state changes, so the click starts from a known set whatever those
    // changes recorded.
    remembered = {1, 2};
    const QRect cell = list.visualRect(list.model()->index(2, 1));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    EXPECT_EQ(remembered, (std::set<int>{1, 2}));
    for (int r : {1, 2})
        EXPECT_TRUE(list.GetItemState(r, ui::LVIS_SELECTED) & ui::LVIS_SELECTED) << r;
    // A click into another column records the selection as it is now.
    const QRect other = list.visualRect(list.model()->index(3, 0));
    // Row 3 was not selected and column 0 is not in the set, so the usual rule applies and {1, 2}
    // becomes {3}.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, other.center());
    EXPECT_EQ(remembered, (std::set<int>{3}));
}

TEST(MultiSelList, AThreeRowSelectionSurvivesAClickIntoAnEditableColumn)
{
    KitApp();
    CMultiSelListCtrl list;
    list.setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (int c = 0; c < 5; ++c)
        list.InsertColumn(c, L"column", 0, 60);
    for (int r = 0; r < 6; ++r)
        list.InsertItem(r, L"row");
    list.resize(400, 260);
    list.show();
    std::set<int> remembered;
    list.SetRememberedRows(&remembered);
    // Assigning through the returned reference replaces the whole column set.
    list.MultiSelectColumns() = {2, 3, 4};
    for (int r : {1, 2, 3})
        list.SetItemState(r, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    remembered = {1, 2, 3};
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier,
                      list.visualRect(list.model()->index(2, 3)).center());
    EXPECT_EQ(remembered, (std::set<int>{1, 2, 3}));
    for (int r : {1, 2, 3})
        EXPECT_TRUE(list.GetItemState(r, ui::LVIS_SELECTED) & ui::LVIS_SELECTED) << r;
    // Column 0 is not editable: the set becomes what the list shows.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier,
                      list.visualRect(list.model()->index(2, 0)).center());
    // Row 2 was clicked both times; only the column differs, and it decides between keeping three
    // rows and keeping one.
    EXPECT_EQ(remembered, (std::set<int>{2}));
}

} // namespace
