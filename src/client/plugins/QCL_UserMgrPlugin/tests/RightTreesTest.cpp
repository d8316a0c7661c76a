// The right trees with a store of the test's own (no client core): what is
// shown, what two clicks count, what GetRights grants and withdraws, the
// order, and loads whose answers come late or never.
#include "module/UserMgrModule.h"
#include "rights_trees/ResourceRightTree.h"

#include "UiTestSupport.h"

#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <map>

using namespace usermgr;

namespace {

std::shared_ptr<TVK_RESOURCE> Res(int type, const std::wstring &id, const std::wstring &name, int order = -1)
{
    std::shared_ptr<TVK_RESOURCE> r = type == RT_GROUP ? std::make_shared<GROUP_RESOURCE>()
                                                       : std::static_pointer_cast<TVK_RESOURCE>(std::make_shared<SIGNAL_RESOURCE>());
    r->oid = id;
    r->type = type;
    r->name = name;
    r->order = order;
    return r;
}

std::shared_ptr<RESOURCE_RIGHT> Right(int type, std::set<std::wstring> ids)
{
    auto r = std::make_shared<RESOURCE_RIGHT>();
    r->type = type;
    r->oids = std::move(ids);
    return r;
}

// A store: group id -> children; (type, group id) -> the account's right;
// group id -> the status its right's read fails with (the master could not
// read it).
struct Store {
    std::map<std::wstring, std::list<std::shared_ptr<TVK_RESOURCE>>> groups;
    std::map<std::pair<int, std::wstring>, USER_RIGHT_PTR> rights;
    std::map<std::wstring, std::uint64_t> unread;
    void Install(CResourceTreeCtrl &tree)
    {
        tree.SetStore(
            [this](const std::wstring &, int type, const std::wstring &id, USER_RIGHT_PTR &out, std::uint64_t *status) {
                if (auto failed = unread.find(id); failed != unread.end()) {
                    *status = failed->second;
                    return LocalLookup::kNotRead;
                }
                auto it = rights.find({type, id});
                if (it == rights.end())
                    return LocalLookup::kNotFound;
                out = it->second;
                return LocalLookup::kFound;
            },
            [this](int, const std::wstring &group, std::list<std::shared_ptr<TVK_RESOURCE>> &out) {
                auto it = groups.find(group);
                if (it != groups.end())
                    out = it->second;
            });
    }
};

const std::wstring kRoot = GetRootGroupID(RT_SIGNAL);

class RightTrees : public ::testing::Test {
protected:
    // The application comes before any widget.
    RightTrees() : app((uitest::App(), 0)), tree() {}
    // A tree of signals of an account, with check boxes, in `mode`.
    void Load(int mode, bool checkBoxes = true, bool groupRights = false)
    {
        store.Install(tree);
        tree.resize(300, 400);
        tree.SetCheckBoxes(checkBoxes);
        tree.SetRightContext(RT_SIGNAL, mode, L"RT_USER.op", Right(RT_SIGNAL, {}), Right(RT_SIGNAL, {}));
        tree.Reload(false, groupRights);
    }
    int app;
    Store store;
    CSignalResourceTreeCtrl tree;
};

// Three levels: root > g1 > g2 > s3; root also holds s1.
void ThreeLevels(Store &s, bool withRights = true)
{
    s.groups[kRoot] = {Res(RT_GROUP, L"RT_GROUP.g1", L"g1"), Res(RT_SIGNAL, L"RT_SIGNAL.s1", L"s1")};
    s.groups[L"RT_GROUP.g1"] = {Res(RT_GROUP, L"RT_GROUP.g2", L"g2")};
    s.groups[L"RT_GROUP.g2"] = {Res(RT_SIGNAL, L"RT_SIGNAL.s3", L"s3")};
    if (withRights)
        for (const wchar_t *g : {kRoot.c_str(), L"RT_GROUP.g1", L"RT_GROUP.g2"})
            s.rights[{RT_SIGNAL, g}] = Right(RT_SIGNAL, {});
}

} // namespace

TEST_F(RightTrees, AnEmptyStoreShowsTheRootWithItsButton)
{
    store.rights[{RT_SIGNAL, kRoot}] = Right(RT_SIGNAL, {});
    Load(2);
    ASSERT_NE(tree.RootItem(), nullptr);
    EXPECT_EQ(tree.topLevelItemCount(), 1);
    EXPECT_EQ(tree.RootItem()->childCount(), 0);
    EXPECT_EQ(tree.RootItem()->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
}

TEST_F(RightTrees, WhatIsInserted)
{
    struct Case {
        const char *what;
        bool groupsOnly;
        std::vector<std::wstring> shown;
    };
    const Case cases[] = {
        {"type 0x9001 never shows", false, {L"RT_GROUP.g", L"RT_SIGNAL.a"}},
        {"groups only inserts groups", true, {L"RT_GROUP.g"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Store s;
        s.groups[kRoot] = {Res(RT_GROUP, L"RT_GROUP.g", L"g"), Res(RT_SIGNAL, L"RT_SIGNAL.a", L"a"),
                           Res(RT_3RDRESOURCESERVER, L"RT_3RD.x", L"x")};
        s.rights[{RT_SIGNAL, kRoot}] = Right(RT_SIGNAL, {});
        CSignalResourceTreeCtrl t;
        s.Install(t);
        t.SetRightContext(RT_SIGNAL, 2, L"RT_USER.op", nullptr, nullptr);
        t.Reload(c.groupsOnly, false);
        std::vector<std::wstring> shown;
        for (int i = 0; i < t.RootItem()->childCount(); ++i)
            shown.push_back(t.ResourceOf(t.RootItem()->child(i))->oid);
        EXPECT_EQ(shown, c.shown);
    }
}

TEST_F(RightTrees, HeldResourcesAreTickedAndGroupsHaveNoBoxInResourceMode)
{
    ThreeLevels(store);
    store.rights[{RT_SIGNAL, kRoot}] = Right(RT_SIGNAL, {L"RT_SIGNAL.s1"});
    Load(2);
    EXPECT_TRUE(tree.IsChecked(tree.ItemOf(L"RT_SIGNAL.s1")));
    EXPECT_FALSE(tree.ItemOf(L"RT_GROUP.g1")->flags() & Qt::ItemIsUserCheckable);
    tree.SetCheckBoxes(false);
    tree.Reload(false, false);
    EXPECT_FALSE(tree.ItemOf(L"RT_SIGNAL.s1")->flags() & Qt::ItemIsUserCheckable) << "no boxes unless turned on";
}

TEST_F(RightTrees, ClicksCountAndGetRightsGrantsWithParents)
{
    struct Case {
        const char *what;
        int mode;
        bool groupRights;
        int clicks;
        std::set<std::wstring> granted, withdrawn;
    };
    const Case cases[] = {
        {"two clicks on an unticked item in mode 2: neither", 2, false, 2, {}, {}},
        {"one click in mode 1 grants the signal, both groups and the root id", 1, false, 1,
         {L"RT_SIGNAL.s3", L"RT_GROUP.g2", L"RT_GROUP.g1", kRoot}, {}},
        {"group rights: no root id", 1, true, 1, {L"RT_SIGNAL.s3", L"RT_GROUP.g2", L"RT_GROUP.g1"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Store s;
        ThreeLevels(s);
        for (const wchar_t *g : {kRoot.c_str(), L"RT_GROUP.g1", L"RT_GROUP.g2"})
            s.rights[{RT_GROUP, g}] = Right(RT_GROUP, {});
        CSignalResourceTreeCtrl t;
        s.Install(t);
        t.resize(300, 400);
        t.show();
        t.SetCheckBoxes(true);
        t.SetRightContext(RT_SIGNAL, c.mode, L"RT_USER.op", Right(RT_SIGNAL, {}), Right(RT_SIGNAL, {}));
        t.SetGroupRights(Right(RT_GROUP, {}), Right(RT_GROUP, {}));
        t.Reload(false, c.groupRights);
        t.ItemOf(L"RT_GROUP.g1")->setExpanded(true);
        t.ItemOf(L"RT_GROUP.g2")->setExpanded(true);
        QTreeWidgetItem *s3 = t.ItemOf(L"RT_SIGNAL.s3");
        ASSERT_NE(s3, nullptr);
        // A real press on the check box, as the operator clicks it.
        QStyleOptionViewItem option;
        option.initFrom(&t);
        option.rect = t.visualItemRect(s3);
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        const QPoint box = t.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &t).center();
        for (int i = 0; i < c.clicks; ++i)
            QTest::mouseClick(t.viewport(), Qt::LeftButton, {}, box);
        USER_RIGHT_PTR added, removed;
        t.GetRights(added, removed);
        EXPECT_EQ(std::dynamic_pointer_cast<RESOURCE_RIGHT>(added)->oids, c.granted);
        EXPECT_EQ(std::dynamic_pointer_cast<RESOURCE_RIGHT>(removed)->oids, c.withdrawn);
    }
}

TEST_F(RightTrees, AClickOnATickedItemWithdrawsIt)
{
    ThreeLevels(store);
    store.rights[{RT_SIGNAL, kRoot}] = Right(RT_SIGNAL, {L"RT_SIGNAL.s1"});
    Load(2);
    QTreeWidgetItem *s1 = tree.ItemOf(L"RT_SIGNAL.s1");
    tree.RecordToggle(s1);
    USER_RIGHT_PTR added, removed;
    tree.GetRights(added, removed);
    EXPECT_EQ(std::dynamic_pointer_cast<RESOURCE_RIGHT>(removed)->oids, std::set<std::wstring>{L"RT_SIGNAL.s1"});
    EXPECT_TRUE(std::dynamic_pointer_cast<RESOURCE_RIGHT>(added)->oids.empty());
}

TEST_F(RightTrees, OrderOfChildren)
{
    CResourceTreeCtrl t;
    auto a = Res(RT_SIGNAL, L"a", L"b10", 3), b = Res(RT_SIGNAL, L"b", L"b9", 3);
    EXPECT_GT(t.CompareResources(a.get(), b.get()), 0) << "equal orders compare greater";
    EXPECT_GT(t.CompareResources(b.get(), a.get()), 0) << "both ways";
    auto g = Res(RT_GROUP, L"g", L"zz"), s = Res(RT_SIGNAL, L"s", L"aa");
    EXPECT_LT(t.CompareResources(g.get(), s.get()), 0) << "groups before signals";
    auto n9 = Res(RT_SIGNAL, L"x", L"input 9"), n10 = Res(RT_SIGNAL, L"y", L"input 10");
    EXPECT_LT(t.CompareResources(n9.get(), n10.get()), 0) << "names in natural order";
    EXPECT_LT(t.CompareResources(Res(RT_SIGNAL, L"o", L"z", 0).get(), n9.get()), 0) << "an order value first";
}

// The signal rights list a group's children in the Signals pane's order:
// groups first, then the signals by output kind, an order value before none,
// names in natural order, equal names by id in natural order.
TEST_F(RightTrees, SignalsAreListedInTheSignalPanesOrder)
{
    auto signal = [](const wchar_t *id, const wchar_t *name, int output, int order = -1) {
        auto r = Res(RT_SIGNAL, id, name, order);
        std::static_pointer_cast<SIGNAL_RESOURCE>(r)->output = output;
        return r;
    };
    store.groups[kRoot] = {signal(L"c10", L"cam 10", 2),    signal(L"S-10", L"same", 1),
                           Res(RT_GROUP, L"gz", L"Zeta"),   signal(L"c9", L"cam 9", 2),
                           signal(L"l", L"lobby", 1),       signal(L"S-2", L"same", 1),
                           Res(RT_GROUP, L"ga", L"Alpha"), signal(L"b", L"b", 1, 0)};
    store.rights[{RT_SIGNAL, kRoot}] = Right(RT_SIGNAL, {});
    Load(2);
    std::vector<std::wstring> shown;
    for (int i = 0; i < tree.RootItem()->childCount(); ++i)
        shown.push_back(tree.ResourceOf(tree.RootItem()->child(i))->oid);
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"ga", L"gz", L"b", L"l", L"S-2", L"S-10", L"c9", L"c10"}));
}

TEST_F(RightTrees, CheckAllLeaves)
{
    ThreeLevels(store);
    Load(2, false);
    tree.CheckAllLeaves(tree.RootItem());
    EXPECT_TRUE(tree.Changes().empty()) << "without check boxes nothing";
    tree.SetCheckBoxes(true);
    tree.Reload(false, false);
    // g1 was never expanded: its leaves are unknown and nothing is ticked there.
    tree.CheckAllLeaves(tree.ItemOf(L"RT_GROUP.g1"));
    EXPECT_TRUE(tree.Changes().empty());
    tree.CheckAllLeaves(tree.RootItem());
    EXPECT_TRUE(tree.IsChecked(tree.ItemOf(L"RT_SIGNAL.s1")));
    EXPECT_EQ(tree.Changes().size(), 1u);
    EXPECT_EQ(tree.Changes().begin()->second, -1) << "mode 2 reads the new, ticked state";
}

TEST_F(RightTrees, ChildrenComeWithTheirRightsAndLateAnswersAreDropped)
{
    ThreeLevels(store);
    std::deque<std::function<void()>> pending;
    tree.SetRunner([&](std::function<CResourceTreeCtrl::GroupLoad()> work,
                       std::function<void(CResourceTreeCtrl::GroupLoad)> apply) {
        pending.push_back([work, apply] { apply(work()); });
    });
    Load(2);
    EXPECT_EQ(tree.RootItem()->childCount(), 0) << "no children before the rights answer";
    while (!pending.empty()) {
        auto f = pending.front();
        pending.pop_front();
        f();
    }
    EXPECT_EQ(tree.RootItem()->childCount(), 2);
    tree.ItemOf(L"RT_GROUP.g1")->setExpanded(true);
    ASSERT_EQ(pending.size(), 1u);
    tree.Reload(false, false); // the tree is rebuilt while g1's answer is out
    auto late = pending.front();
    pending.pop_front();
    late();
    EXPECT_EQ(tree.ItemOf(L"RT_GROUP.g2"), nullptr) << "the late answer is dropped";
    // A group without the account's right record shows no children and keeps its button.
    store.rights.erase({RT_SIGNAL, L"RT_GROUP.g1"});
    tree.SetRunner(nullptr);
    tree.Reload(false, false);
    tree.ItemOf(L"RT_GROUP.g1")->setExpanded(true);
    EXPECT_EQ(tree.ItemOf(L"RT_GROUP.g1")->childCount(), 0);
    EXPECT_EQ(tree.ItemOf(L"RT_GROUP.g1")->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
}

// A right of the account that the master could not read (the type's record
// or a group's) is no "no child": the group shows a line saying so with the
// read's status, nothing can tick it, and the tree's Unread() keeps the
// status (its page saves nothing meanwhile); read at the next expansion, the
// line goes, the children come and Unread() is 0 again.
TEST_F(RightTrees, ARightTheMasterCouldNotReadIsSaidInTheGroupAndKeptUnread)
{
    const std::uint64_t failed = (std::uint64_t(0x10001) << 32) | 0x25;
    const QString said = QString::fromStdWString(ReadFailureText(
        TextOr(L"IDS_STR_UNREAD_RIGHTS", L"The account's rights could not be read from the master: %s"), failed));
    ThreeLevels(store);
    store.unread[kRoot] = failed;
    Load(2);
    ASSERT_NE(tree.RootItem(), nullptr);
    EXPECT_EQ(tree.Unread(), failed);
    ASSERT_EQ(tree.RootItem()->childCount(), 1);
    const QTreeWidgetItem *line = tree.RootItem()->child(0);
    EXPECT_EQ(line->text(0), said);
    EXPECT_TRUE(line->text(0).startsWith(QStringLiteral("The account's rights could not be read from the master: ")));
    EXPECT_EQ(line->flags(), Qt::NoItemFlags);
    EXPECT_EQ(tree.ResourceOf(const_cast<QTreeWidgetItem *>(line)), nullptr);
    store.unread.clear();
    tree.RootItem()->setExpanded(false);
    tree.RootItem()->setExpanded(true); // asked again
    ASSERT_EQ(tree.RootItem()->childCount(), 2);
    EXPECT_NE(tree.ItemOf(L"RT_GROUP.g1"), nullptr);
    EXPECT_NE(tree.ItemOf(L"RT_SIGNAL.s1"), nullptr);
    EXPECT_EQ(tree.Unread(), 0u) << "all read now";
    // A group below read as unread later is kept too.
    store.unread[L"RT_GROUP.g1"] = failed;
    tree.ItemOf(L"RT_GROUP.g1")->setExpanded(true);
    EXPECT_EQ(tree.Unread(), failed);
    ASSERT_EQ(tree.ItemOf(L"RT_GROUP.g1")->childCount(), 1);
    EXPECT_EQ(tree.ItemOf(L"RT_GROUP.g1")->child(0)->text(0), said);
}
