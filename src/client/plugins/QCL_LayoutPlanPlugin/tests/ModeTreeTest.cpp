// The mode tree: its pictures, its sort by type, the hot-key labels and the
// drain of the change notifier's queue.
#include "ModeTestSupport.h"

#include "pane/ModeHotKeyOptManager.h"
#include "pane/ModeTreeCtrl.h"

#include <QCL_SoftwareUI/Types.h>

#include <gtest/gtest.h>

#include <thread>

using namespace modetest;
using namespace modeplugin;

namespace {

// Drives a real tree control against the fixture's store agents and checks what it ends up
// showing. Each test gets a fresh tree bound to a resource manager. Items come in by direct
// insertion, by a reload from the store or through a notifier, and the results are read back from
// the items' text and the tree's counters. The hot-key set is reached through a singleton, so the
// fixture empties it before and after each test.
std::vector<std::wstring> Names(HTREEITEM parent)
{
    std::vector<std::wstring> out;
    for (int i = 0; i < parent->childCount(); ++i)
        out.push_back(parent->child(i)->text(0).toStdWString());
    return out;
}

class ModeTree : public ModeFixture {
protected:
    void SetUp() override
    {
        ModeFixture::SetUp();
        // The set belongs to the singleton and not to the tree, so a binding left by an earlier
        // test would show up in this one's labels.
        CModeHotKeyOptManager::Instance().LiveSet().keys.clear();
        tree = std::make_unique<CModeTreeCtrl>();
        tree->SetResourceMgr(&manager);
        tree->InitImageList();
    }
    void TearDown() override
    {
        // The tree goes first, while the manager it points to and the core that the base class
        // shuts down are both still there.
        tree.reset();
        CModeHotKeyOptManager::Instance().LiveSet().keys.clear();
        ModeFixture::TearDown();
    }
    pluginkit::CVPluginResourceMgr manager{std::make_unique<pluginkit::CModeFactory>()};
    std::unique_ptr<CModeTreeCtrl> tree;
};

TEST_F(ModeTree, OnePicturePerKindOfMode)
{
    {
        std::lock_guard<std::mutex> g(modes->lock);
        // Only this mode is in the store. The header records below carry no desktop or replace
        // flag, so RT_MODE.DR gets its picture by a look-up under its id, while RT_MODE.GONE is
        // not found and falls back to the plain mode's picture.
        modes->records.push_back(Mode(L"RT_MODE.DR", L"desk replace", true, true));
    }
    struct Case {
        std::shared_ptr<TVK_RESOURCE> resource;
        int image;
    };
    const std::vector<Case> cases = {
        {Group(L"RT_GROUP.G", L"G"), CModeTreeCtrl::kGroupImage},
        {Mode(L"a", L"plain"), CModeTreeCtrl::kModeImage},
        {Mode(L"b", L"desktop", true), CModeTreeCtrl::kDesktopImage},
        {Mode(L"c", L"replace", false, true), CModeTreeCtrl::kReplaceImage},
        {Mode(L"d", L"both", true, true), CModeTreeCtrl::kDesktopReplaceImage},
        // A header record: the store's record decides.
        {std::make_shared<TVK_RESOURCE>(L"RT_MODE.DR", RT_MODE, L"desk replace", 0u),
         CModeTreeCtrl::kDesktopReplaceImage},
        {std::make_shared<TVK_RESOURCE>(L"RT_MODE.GONE", RT_MODE, L"gone", 0u), CModeTreeCtrl::kModeImage},
        {nullptr, -1},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(CModeTreeCtrl::ModeImageIndex(cases[i].resource), cases[i].image) << "case " << i;
    // Every kind has its own picture drawn by the skin maker.
    ASSERT_EQ(tree->Images().size(), 6u);
    // Slot 0 is left out, and the message subtracts one to match: five kinds fill slots 1 to 5.
    for (std::size_t i = 1; i < tree->Images().size(); ++i)
        EXPECT_FALSE(tree->Images()[i].isNull()) << "picture " << i - 1;
}

TEST_F(ModeTree, SortByTypePutsGroupsThenPlainThenDesktopModesAndOrderDecidesAmongEquals)
{
    HTREEITEM root = tree->InsertResourceItem(nullptr, Group(L"RT_MODE.ROOT.ID", L"Mode"), {});
    tree->InsertResourceItem(root, Mode(L"m3", L"desk", true), {});
    // Names and orders disagree on purpose: "b plain" has order 1 and "a plain" order 7, so a sort
    // by name would swap them.
    tree->InsertResourceItem(root, Mode(L"m2", L"b plain", false, false, 1), {});
    tree->InsertResourceItem(root, Group(L"g1", L"z group"), {});
    tree->InsertResourceItem(root, Mode(L"m1", L"a plain", false, false, 7), {});
    HTREEITEM group = tree->FindItemByResource(L"g1");
    tree->InsertResourceItem(group, Mode(L"m5", L"y"), {});
    tree->InsertResourceItem(group, Mode(L"m4", L"x", true), {});
    tree->SetSortMode(L"RT_MODE.ROOT.ID", 2);
    EXPECT_EQ(Names(root), (std::vector<std::wstring>{L"z group", L"b plain", L"a plain", L"desk"}));
    EXPECT_EQ(Names(group), (std::vector<std::wstring>{L"y", L"x"})) << "one level only";
    tree->SetSortMode(L"RT_MODE.ROOT.ID", 1);
    // Groups stay on top in the descending sort too; only the modes below them turn round. "desk"
    // has the default order -1, so its place before orders 7 and 1 comes from its kind.
    EXPECT_EQ(Names(root), (std::vector<std::wstring>{L"z group", L"desk", L"a plain", L"b plain"}))
        << "descending: the order comparison reversed";
    tree->SetSortMode(L"g1", 2);
    EXPECT_EQ(Names(group), (std::vector<std::wstring>{L"y", L"x"}));
}

TEST_F(ModeTree, TheLaterOfTwoBindingsLabelsTheMode)
{
    auto &keys = CModeHotKeyOptManager::Instance().LiveSet().keys;
    // Both bindings name RT_MODE.M in text2, which is what ties a key to a mode. The key codes are
    // 113 and 116, the Windows virtual keys of F2 and F5.
    for (int n : {2, 5}) {
        HOTKEY_DATA k;
        k.key = 111 + n;
        k.text1 = L"Ctrl + F" + std::to_wstring(n);
        k.text2 = L"RT_MODE.M";
        k.text3 = L"M";
        keys.push_back(k);
    }
    std::wstring text = L"M";
    tree->FormatItemText(L"RT_MODE.M", text);
    EXPECT_EQ(text, L"M(Ctrl + F5)");
    text = L"Other";
    tree->FormatItemText(L"RT_MODE.OTHER", text);
    EXPECT_EQ(text, L"Other");
}

TEST_F(ModeTree, ABurstFromTheStoreThreadIsDrainedOnceAndAnEmptyDrainChangesNothing)
{
    FillModes();
    tree->ReloadResources();
    // The reload finishes through the event loop, so the root item can be used only after this
    // wait.
    ASSERT_TRUE(SpinUntil([&] { return !tree->Loading() && tree->RootItem(); }));
    pluginkit::CITVKNotifier *notifier = manager.CreateNotifier(tree.get());
    tree->SetNotifier(notifier);
    HTREEITEM root = tree->RootItem();
    const int before = root->childCount();
    // 0xC00 with nothing queued.
    ui::SendMessage(tree.get(), pluginkit::CITVKNotifier::kDrainMessage, 0, 1);
    EXPECT_EQ(root->childCount(), before);
    EXPECT_EQ(tree->RecordsApplied(), 0);
    // Taken after the empty drain above, so that one is not counted in the difference checked
    // below.
    const int drainsBefore = tree->Drains();
    std::thread store([&] {
        for (int i = 0; i < 20; ++i)
            notifier->OnAdd(L"RT_MODE.ROOT.ID", Mode(L"RT_MODE.N" + std::to_wstring(i), L"n" + std::to_wstring(i)));
        notifier->OnModify(L"RT_MODE.ROOT.ID", Mode(L"RT_MODE.P", L"Plain renamed"));
        notifier->OnDelete(L"RT_MODE.ROOT.ID", Mode(L"RT_MODE.D", L"Desk"));
    });
    // The join blocks the thread that runs the event loop, so all 22 records (20 adds, one change,
    // one delete) are queued before the first drain can run. Spinning before the join could split
    // them over several drains.
    store.join();
    ASSERT_TRUE(SpinUntil([&] { return tree->RecordsApplied() == 22; }));
    EXPECT_EQ(tree->Drains() - drainsBefore, 1) << "the whole burst in one drain";
    EXPECT_TRUE(tree->FindItemByResource(L"RT_MODE.N19"));
    EXPECT_FALSE(tree->FindItemByResource(L"RT_MODE.D"));
    EXPECT_EQ(tree->FindItemByResource(L"RT_MODE.P")->text(0).toStdWString(), L"Plain renamed");
    // The tree lets go of the notifier before the manager destroys it, so it never holds a
    // dangling pointer.
    tree->SetNotifier(nullptr);
    manager.DestroyNotifier();
}

} // namespace
