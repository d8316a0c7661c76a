// The signal pane and its trees under the offscreen platform, over the real
// local store: the loaded and sorted signal view, group paths, the notifier
// drain, the search, the layout, the selection hand-over, the drop target,
// and the plug-in's entry with the wall-view test host (docking, tool-bar
// buttons, start and stop).
#include "SignalTestSupport.h"

#include <atomic>

#include "WallViewTestHost.h"
#include "dragdrop/SignalDragDrop.h"
#include "module/SignalModule.h"
#include "pane/SignalDlg.h"
#include "trees/SignalMenus.h"
#include "trees/SignalTreeCtrl.h"
#include "list/SignalListCtrl.h"

#include <QSV_ResourceRecords/MessageRecords.h>

#include <QCL_CommonHelper/LogHelper.h>

#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/ExplorerConfig.h>
#include <QCL_SoftwareUI/SUIMenu.h>
#include <QSV_CommonHelper/Constants.h>
#include <QCL_PlexaExplorerHelper/TextHelpers.h>
#include <QCL_PlexaExplorerHelper/WindowAgents.h>
#include <QCL_PluginKit/ClientSettings.h>
#include <QCL_PluginKit/PaneRequests.h>
#include <QCL_PluginKit/TVKResNotifier.h>
#include <devtest/own_config.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIEdit.h>
#include <QCL_SoftwareUI/Types.h>

#include <QCL_SignalCommon/SignalDrag.h>

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QKeyEvent>
#include <QHeaderView>
#include <QSettings>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include <thread>

using namespace signaltest;
using namespace signalplugin;

// The panes save their settings into the client's settings file: this run's own.
DEVTEST_OWN_CONFIG_HOME();

namespace {

std::vector<std::wstring> Names(QTreeWidgetItem *parent)
{
    std::vector<std::wstring> out;
    for (int i = 0; parent && i < parent->childCount(); ++i)
        out.push_back(parent->child(i)->text(0).toStdWString());
    return out;
}

QTreeWidgetItem *Child(QTreeWidgetItem *parent, const std::wstring &name)
{
    for (int i = 0; parent && i < parent->childCount(); ++i)
        if (parent->child(i)->text(0).toStdWString() == name)
            return parent->child(i);
    return nullptr;
}

// A store agent that also answers searches by name.
class SearchingAgent : public store_double::TableAgent {
public:
    using TableAgent::TableAgent;
    std::uint64_t SearchResource2(bool, bool, std::list<const wchar_t *> *names,
                                  std::list<std::shared_ptr<SEARCH_RESOURCE>> *out, unsigned, int *) override
    {
        std::lock_guard<std::mutex> g(lock);
        const std::wstring name = names && !names->empty() ? names->front() : L"";
        for (const auto &[group, list] : byGroup)
            for (const auto &r : list)
                if (out && r->type == RT_SIGNAL && r->name.find(name) != std::wstring::npos) {
                    auto hit = std::make_shared<SEARCH_RESOURCE>();
                    hit->group = group;
                    hit->resource = r;
                    out->push_back(hit);
                }
        return 0;
    }
};

class SignalPane : public StoreFixture {
protected:
    void SetUp() override
    {
        uitest::App();
        SetSkinFolderForTest(PLEXA_RUNTIME_DIR L"/skin/");
        InitTVKExplorerHelper();
        CoreOnFakeMaster::SetUp();
        LoginAs(L"RT_USER.admin");
        agent = new SearchingAgent(RT_SIGNAL);
        FillStore();
        RegisterLocalResourceAgent(agent);
        SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
        pane = std::make_unique<CSignalDlg>();
        ASSERT_TRUE(pane->Create());
        pane->resize(400, 300);
        pane->show();
        pane->StartPane();
        ASSERT_TRUE(SpinUntil([&] { return Loaded(); }));
    }
    void TearDown() override
    {
        pane.reset();
        StoreFixture::TearDown();
    }
    bool Loaded() const
    {
        auto *root = pane->SignalTree()->RootItem();
        auto *outer = Child(root, L"Outer");
        return !pane->SignalTree()->Loading() && root && outer && Child(Child(outer, L"Inner"), L"Deep");
    }
    std::unique_ptr<CSignalDlg> pane;
};

TEST_F(SignalPane, SignalViewListsGroupsThenSignalsByTypeEveryGroupOpen)
{
    auto *root = pane->SignalTree()->RootItem();
    EXPECT_EQ(Names(root), (std::vector<std::wstring>{L"G", L"Outer", L"Demo input 5", L"Zebra", L"Apple"}));
    EXPECT_TRUE(root->isExpanded());
    EXPECT_TRUE(Child(root, L"G")->isExpanded());
    EXPECT_EQ(Names(Child(root, L"G")), (std::vector<std::wstring>{L"In G"}));
    EXPECT_TRUE(Child(Child(root, L"Outer"), L"Inner")->isExpanded());
    EXPECT_EQ(pane->SignalTree()->CurrentGroupId(), kRoot);
    for (const wchar_t *name : {L"Demo input 5", L"Apple"})
        EXPECT_FALSE(Child(root, name)->icon(0).isNull()) << "a type picture in front of each signal";
    // The hidden group tree holds groups only.
    // Its root is made by its own listing: looked up again while waiting.
    QTreeWidgetItem *groups = nullptr;
    ASSERT_TRUE(SpinUntil([&] {
        groups = pane->GroupTree()->RootItem();
        return groups && !pane->GroupTree()->Loading();
    }));
    EXPECT_EQ(Names(groups), (std::vector<std::wstring>{L"G", L"Outer"}));
    EXPECT_FALSE(pane->GroupTree()->isVisible());
    EXPECT_FALSE(pane->SearchTree()->isVisible());

    // Descending by name reverses the signals; ties keep their order.
    pane->SignalTree()->SetSortMode(1);
    pane->SignalTree()->SortItems(root, false);
    EXPECT_EQ(Names(root), (std::vector<std::wstring>{L"G", L"Outer", L"Zebra", L"Demo input 5", L"Apple"}));
}

// The signal view keeps one order whatever order the master lists the
// records in (as two of its starts may) and however they arrive (the load,
// an add through the pane's drain): groups first by order value and natural
// name, then the signals by the sort mode, equal ones by id in natural
// order. Two signals of one name in one group are both listed: "Twin"
// twice, and "Zebra" beside "zebra" (the master's names differ by case).
class SignalViewOrder : public SignalPane, public testing::WithParamInterface<bool> {
protected:
    void FillStore() override
    {
        SignalPane::FillStore();
        auto &listed = agent->byGroup[kRoot];
        const std::vector<std::shared_ptr<TVK_RESOURCE>> more = {
            Group(L"G10", L"Group 10"), Signal(L"S10", L"Twin", 3), Signal(L"S8", L"Banana", 3),
            Group(L"G9", L"Group 9"),   Signal(L"S9", L"Twin", 3),  Signal(L"S11", L"zebra", 3),
            Group(L"A", L"Alpha")};
        listed.insert(listed.end(), more.begin(), more.end());
        if (GetParam())
            std::reverse(listed.begin(), listed.end());
    }
    static std::vector<std::wstring> IdsOf(QTreeWidgetItem *parent, const QString &name)
    {
        std::vector<std::wstring> ids;
        for (int i = 0; i < parent->childCount(); ++i)
            if (parent->child(i)->text(0).compare(name, Qt::CaseInsensitive) == 0)
                ids.push_back(CSignalTreeCtrl::ItemData(parent->child(i))->resource->oid);
        return ids;
    }
};

TEST_P(SignalViewOrder, OneOrderAfterTheLoadAndAnAdd)
{
    CSignalTreeCtrlVer *tree = pane->SignalTree();
    QTreeWidgetItem *root = tree->RootItem();
    EXPECT_EQ(Names(root), (std::vector<std::wstring>{L"Alpha", L"G", L"Group 9", L"Group 10", L"Outer", L"Banana",
                                                      L"Demo input 5", L"Twin", L"Twin", L"Zebra", L"zebra",
                                                      L"Apple"}));
    EXPECT_EQ(IdsOf(root, QStringLiteral("Twin")), (std::vector<std::wstring>{L"S9", L"S10"})) << "equal ones by id";
    EXPECT_EQ(IdsOf(root, QStringLiteral("Zebra")), (std::vector<std::wstring>{L"S3", L"S11"}));

    // An add, as the master's push delivers it.
    pane->SignalNotifier()->OnAdd(kRoot, Signal(L"S7", L"Twin", 3));
    pane->SignalNotifier()->OnAdd(kRoot, Group(L"G8", L"Group 8"));
    pane->DrainNotifiers();
    EXPECT_EQ(Names(root), (std::vector<std::wstring>{L"Alpha", L"G", L"Group 8", L"Group 9", L"Group 10", L"Outer",
                                                      L"Banana", L"Demo input 5", L"Twin", L"Twin", L"Twin", L"Zebra",
                                                      L"zebra", L"Apple"}));
    EXPECT_EQ(IdsOf(root, QStringLiteral("Twin")), (std::vector<std::wstring>{L"S7", L"S9", L"S10"}));
    EXPECT_TRUE(Child(root, L"G")->isExpanded()) << "a sort leaves the open groups open";
    EXPECT_TRUE(Child(root, L"Outer")->isExpanded());
    EXPECT_TRUE(Child(Child(root, L"Outer"), L"Inner")->isExpanded());

    // Descending by name: the groups keep their order, the signals turn,
    // equal ones still by id.
    tree->SetSortMode(1);
    tree->SortItems(root, false);
    EXPECT_EQ(Names(root), (std::vector<std::wstring>{L"Alpha", L"G", L"Group 8", L"Group 9", L"Group 10", L"Outer",
                                                      L"Zebra", L"zebra", L"Twin", L"Twin", L"Twin", L"Demo input 5",
                                                      L"Banana", L"Apple"}));
    EXPECT_EQ(IdsOf(root, QStringLiteral("Twin")), (std::vector<std::wstring>{L"S7", L"S9", L"S10"}));
    EXPECT_TRUE(Child(Child(root, L"Outer"), L"Inner")->isExpanded());
}

// A Refresh while the signals are sorted by name descending lists them so:
// the groups a reload lists are sorted in the sort mode's direction too.
TEST_P(SignalViewOrder, AReloadKeepsTheDescendingOrder)
{
    CSignalTreeCtrlVer *tree = pane->SignalTree();
    tree->SetSortMode(1);
    tree->ReloadResources();
    ASSERT_TRUE(SpinUntil([&] { return Loaded(); }));
    EXPECT_EQ(Names(tree->RootItem()),
              (std::vector<std::wstring>{L"Alpha", L"G", L"Group 9", L"Group 10", L"Outer", L"Zebra", L"zebra", L"Twin",
                                         L"Twin", L"Demo input 5", L"Banana", L"Apple"}));
    EXPECT_EQ(IdsOf(tree->RootItem(), QStringLiteral("Twin")), (std::vector<std::wstring>{L"S9", L"S10"}));
}

INSTANTIATE_TEST_SUITE_P(ListedEitherWay, SignalViewOrder, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &info) { return info.param ? "Backwards" : "Forwards"; });

// A master whose lists hold a group inside itself, a group holding one above
// it (the root included), and a chain of groups deeper than the client
// follows: each is left out with one log line, the fill ends and nothing is
// asked any more.
class SignalPaneCycles : public SignalPane {
protected:
    void SetUp() override
    {
        logs = std::filesystem::temp_directory_path() / ("signal-cycles-" + std::to_string(::getpid()));
        std::filesystem::remove_all(logs);
        LogHelper::GetInstance()->Initialize(logs.wstring(), false);
        SignalPane::SetUp();
    }
    void TearDown() override
    {
        SignalPane::TearDown();
        LogHelper::GetInstance()->UnInitialize();
        std::filesystem::remove_all(logs);
    }
    void FillStore() override
    {
        SignalPane::FillStore();
        agent->byGroup[L"G"].push_back(Group(L"G", L"G again"));
        agent->byGroup[L"IN"].push_back(Group(L"OUT", L"Outer again"));
        agent->byGroup[L"IN"].push_back(Group(kRoot, L"Root again"));
        agent->byGroup[kRoot].push_back(Group(L"D0", L"D0"));
        for (int n = 0; n < 100; ++n)
            agent->byGroup[L"D" + std::to_wstring(n)] = {
                Group(L"D" + std::to_wstring(n + 1), L"D" + std::to_wstring(n + 1))};
    }
    int LogLines(const std::string &text) const { return uitest::LogLinesContaining(logs, text); }
    static int Count(QTreeWidgetItem *item)
    {
        int n = 1;
        for (int i = 0; i < item->childCount(); ++i)
            n += Count(item->child(i));
        return n;
    }
    std::filesystem::path logs;
};

TEST_F(SignalPaneCycles, AGroupListingItselfOrAGroupAboveItIsLeftOutAndTheFillEnds)
{
    auto *tree = pane->SignalTree();
    // The chain, opened group by group, ends at the bound.
    QTreeWidgetItem *deepest = nullptr;
    ASSERT_TRUE(SpinUntil(
        [&] {
            deepest = tree->FindItemByResource(L"D" + std::to_wstring(kMaxGroupDepth - 2));
            return deepest && !tree->Loading();
        },
        30000));
    EXPECT_EQ(Names(deepest), std::vector<std::wstring>{}) << "nothing below the bound";
    auto *root = tree->RootItem();
    EXPECT_EQ(Names(Child(root, L"G")), (std::vector<std::wstring>{L"In G"}));
    EXPECT_EQ(Names(Child(Child(root, L"Outer"), L"Inner")), (std::vector<std::wstring>{L"Deep"}));
    EXPECT_EQ(LogLines("lists G, itself or a group above it"), 1);
    EXPECT_EQ(LogLines("lists OUT, itself or a group above it"), 1);
    EXPECT_EQ(LogLines(std::string("lists ") + "RT_SIGNAL.ROOT.ID, itself"), 1);
    EXPECT_EQ(LogLines("lies deeper than"), 1);
    // Idle: more turns of the event loop ask nothing and add nothing.
    const int items = Count(root);
    auto listings = [&] {
        std::lock_guard<std::mutex> g(agent->lock);
        int n = 0;
        for (const auto &[group, count] : agent->asked)
            n += count;
        return n;
    };
    const int asked = listings();
    for (int i = 0; i < 200; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    EXPECT_FALSE(tree->Loading());
    EXPECT_EQ(Count(root), items);
    EXPECT_EQ(listings(), asked);
}

// A signal the master marks as previewed (a matrix input that feeds a
// processor, as the demo's "Demo matrix input 3"; a camera on a processor
// input) or as carrying audio has its picture in front of it as any other,
// for every output the skin draws.
class SignalPanePictures : public SignalPane {
protected:
    struct Kind {
        int output;
        const wchar_t *name;
    };
    static constexpr Kind kKinds[] = {{0, L"UNKNOWN"}, {1, L"VIDEO"}, {3, L"IPVIDEO"}, {5, L"VGA"}, {6, L"DRGB"},
                                      {7, L"HDMI"},    {8, L"DP"},    {16, L"SDI"},    {18, L"APP"}};
    static std::wstring NameOf(const Kind &k, bool preview, bool audio)
    {
        return std::wstring(k.name) + (preview ? L" previewed" : L"") + (audio ? L" with audio" : L"");
    }
    void FillStore() override
    {
        SignalPane::FillStore();
        auto matrixInput = Signal(L"S-M3", L"Demo matrix input 3", 7);
        matrixInput->bPreview = true;
        agent->byGroup[kRoot].push_back(matrixInput);
        int n = 0;
        for (const Kind &k : kKinds)
            for (const bool preview : {false, true})
                for (const bool audio : {false, true}) {
                    auto s = Signal(L"S-P" + std::to_wstring(++n), NameOf(k, preview, audio), k.output);
                    s->bPreview = preview;
                    s->AttachAudo = audio;
                    agent->byGroup[kRoot].push_back(s);
                }
    }
};

TEST_F(SignalPanePictures, APreviewedOrAudioSignalHasItsPictureAsAnyOther)
{
    auto *root = pane->SignalTree()->RootItem();
    QTreeWidgetItem *matrixInput = Child(root, L"Demo matrix input 3");
    ASSERT_NE(matrixInput, nullptr);
    EXPECT_FALSE(matrixInput->icon(0).isNull()) << "the demo's matrix signal";
    const QImage plain = Child(root, L"HDMI")->icon(0).pixmap(16, 16).toImage();
    const QImage previewed = matrixInput->icon(0).pixmap(16, 16).toImage();
    EXPECT_NE(plain, previewed) << "a previewed signal is told apart";
    for (const Kind &k : kKinds)
        for (const bool preview : {false, true})
            for (const bool audio : {false, true}) {
                const std::wstring name = NameOf(k, preview, audio);
                QTreeWidgetItem *item = Child(root, name);
                ASSERT_NE(item, nullptr) << QString::fromStdWString(name).toStdString();
                EXPECT_FALSE(item->icon(0).isNull()) << QString::fromStdWString(name).toStdString();
            }
}

// The search results' column is as wide as the texts on screen: a long
// name far down the list widens it once it is scrolled into view, so it can
// still be read to its end.
TEST_F(SignalPane, TheSearchListWidensForTheLongNamesItShows)
{
    CSignalTreeCtrlVer flat(true);
    flat.resize(200, 300);
    flat.InitImageList();
    auto group = std::make_shared<TVK_RESOURCE>(L"RT_GROUP.g", RT_GROUP, L"g", 0u);
    auto root = std::make_shared<TVK_RESOURCE>(L"RT_SIGNAL.ROOT.ID", RT_GROUP, L"root", 0u);
    QTreeWidgetItem *top = flat.InsertResourceWithGroup(nullptr, root, nullptr);
    const std::wstring longName(120, L'W');
    flat.InsertBatch(top, [&] {
        for (int i = 0; i < 3000; ++i) {
            const std::wstring name = i == 2999 ? longName : L"s" + std::to_wstring(i);
            flat.InsertResourceWithGroup(top, std::make_shared<TVK_RESOURCE>(L"RT_SIGNAL.w" + std::to_wstring(i),
                                                                             RT_SIGNAL, name, 0u),
                                         group);
        }
    });
    top->setExpanded(true);
    flat.show();
    const int longWidth = flat.fontMetrics().horizontalAdvance(QString::fromStdWString(longName));
    ASSERT_TRUE(SpinUntil([&] { return flat.header()->sectionSize(0) > 0; }));
    EXPECT_LT(flat.header()->sectionSize(0), longWidth); // the long name is not on screen yet
    flat.scrollToItem(top->child(top->childCount() - 1));
    EXPECT_TRUE(SpinUntil([&] { return flat.header()->sectionSize(0) >= longWidth; }))
        << flat.header()->sectionSize(0) << " < " << longWidth;
}

TEST_F(SignalPane, GroupPathsFilteringAndToolTips)
{
    CSignalTreeCtrlVer *tree = pane->SignalTree();
    auto *root = tree->RootItem();
    std::wstring path, listing;
    tree->GetItemGroupPath(Child(root, L"Zebra"), path, listing);
    EXPECT_EQ(path, L"\\");
    EXPECT_TRUE(listing.empty());
    path.clear();
    tree->GetItemGroupPath(Child(Child(Child(root, L"Outer"), L"Inner"), L"Deep"), path, listing);
    EXPECT_EQ(path, L"\\Outer\\Inner");
    EXPECT_NE(listing.find(L"OUT"), std::wstring::npos);
    EXPECT_NE(listing.find(L"\r\n"), std::wstring::npos);

    ResourceVector out;
    const ResourceVector dragged{Signal(L"X1", L"in g"), Signal(L"X2", L"new one")};
    tree->FilterExistingChildren(dragged, out, Child(root, L"G"));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out.front()->oid, L"X2");
    EXPECT_EQ(dragged.size(), 2u) << "the given list is unchanged";

    // The skeleton's look-ups.
    std::shared_ptr<TVK_RESOURCE> found;
    ViewMgr().FindResourceOrGroup(L"", found);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->oid, kRoot);
    EXPECT_EQ(ViewMgr().CloneResource(L"NO.SUCH.ID"), nullptr);
    const std::vector<std::shared_ptr<TVK_RESOURCE>> mixed{nullptr, Group(L"g", L"g"), Signal(L"a", L"a"),
                                                           Signal(L"b", L"b")};
    EXPECT_EQ(pluginkit::CountResourcesNotOfType(mixed.begin(), mixed.end(), 1), 2);
}

TEST_F(SignalPane, OneDrainAppliesEveryQueuedRecord)
{
    pluginkit::CITVKNotifier *notifier = pane->SignalNotifier();
    ASSERT_NE(notifier, nullptr);
    const int drains = pane->Drains();
    std::thread t([&] {
        notifier->OnAdd(L"G", Signal(L"N1", L"New one"));
        notifier->OnAdd(L"G", Signal(L"N2", L"New two"));
    });
    t.join();
    auto *g = Child(pane->SignalTree()->RootItem(), L"G");
    ASSERT_TRUE(SpinUntil([&] { return g->childCount() == 3; }));
    EXPECT_EQ(pane->Drains(), drains + 1) << "both records in the first drain";
    EXPECT_EQ(notifier->Deliveries(), 1);

    // A removal of "all-signal" concerns the signal list only (which tells
    // the views to drop the group's sub-groups: a further drain).
    std::thread t2([&] { notifier->OnDelete(L"G", Signal(L"N1", L"ALL-SIGNAL")); });
    t2.join();
    ASSERT_TRUE(SpinUntil([&] { return pane->Drains() >= drains + 2; }));
    EXPECT_EQ(g->childCount(), 3);
    std::thread t3([&] { notifier->OnDelete(L"G", Signal(L"N1", L"New one")); });
    t3.join();
    ASSERT_TRUE(SpinUntil([&] { return g->childCount() == 2; }));
}

// The hidden signal list shows the root group and follows the drain.
TEST_F(SignalPane, TheHiddenListFollowsTheDrain)
{
    CSignalListCtrl *list = pane->SignalList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->objectName(), QStringLiteral("3001"));
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(list->ShownGroup(), kRoot);
    const std::size_t shown = list->Rows().size();
    ASSERT_GT(shown, 0u);
    pluginkit::CITVKNotifier *notifier = pane->SignalNotifier();
    std::thread t([&] { notifier->OnAdd(kRoot, Signal(L"N3", L"New in root")); });
    t.join();
    ASSERT_TRUE(SpinUntil([&] { return list->Rows().size() == shown + 1; }));

}

// A push that comes while a reload is still filling the tree (the root's
// listing on the worker) leaves the reload's groups opening as they arrive:
// each is listed, so later pushes into them show. The push is delivered
// from the reload's own signal, before the root's listing can be answered.
TEST_F(SignalPane, APushDuringAReloadLeavesTheReloadedGroupsOpenAndListed)
{
    CSignalTreeCtrlVer *tree = pane->SignalTree();
    bool pushed = false;
    const QMetaObject::Connection during =
        QObject::connect(tree, &pluginkit::CResourceTreeBase::Reloaded, [&](QTreeWidgetItem *) {
            ASSERT_TRUE(tree->Loading()) << "the root's listing is still on the worker";
            tree->OnResourcesAdded(kRoot, {Signal(L"S9", L"Pushed", 3)});
            pushed = true;
        });
    tree->ReloadResources();
    ASSERT_TRUE(SpinUntil([&] { return pushed && Loaded(); })) << "every reloaded group opens and is listed";
    QObject::disconnect(during);
    auto *g = Child(tree->RootItem(), L"G");
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->isExpanded());
    EXPECT_EQ(Names(g), (std::vector<std::wstring>{L"In G"}));
    // A copy pushed into G now shows under it.
    tree->OnResourcesAdded(L"G", {Signal(L"S1", L"Demo input 5", 3)});
    EXPECT_NE(Child(g, L"Demo input 5"), nullptr);
    EXPECT_NE(Child(tree->RootItem(), L"Demo input 5"), nullptr);
    // Groups a push adds stay closed.
    tree->OnResourcesAdded(kRoot, {Group(L"NEWG", L"New group")});
    ASSERT_NE(Child(tree->RootItem(), L"New group"), nullptr);
    EXPECT_FALSE(Child(tree->RootItem(), L"New group")->isExpanded());
}

// One push into G of a new signal, a signal shown elsewhere (a copy) and the
// signal G already shows: each shows once under G, the copy also stays
// where it was; the same push again adds nothing.
TEST_F(SignalPane, APushIntoAGroupShowsEachSignalOnceThere)
{
    CSignalTreeCtrlVer *tree = pane->SignalTree();
    QTreeWidgetItem *root = tree->RootItem();
    QTreeWidgetItem *g = Child(root, L"G");
    ASSERT_NE(g, nullptr);
    const std::vector<std::shared_ptr<TVK_RESOURCE>> push = {Signal(L"S20", L"New in G", 3),
                                                             Signal(L"S1", L"Demo input 5", 3), Signal(L"S4", L"In G", 17)};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        tree->OnResourcesAdded(L"G", push);
        std::vector<std::wstring> names = Names(g);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::wstring>{L"Demo input 5", L"In G", L"New in G"}));
        EXPECT_NE(Child(root, L"Demo input 5"), nullptr) << "the signal stays where it was shown first";
        EXPECT_EQ(tree->FindItemByResource(L"S1"), Child(root, L"Demo input 5")) << "its id keeps the first item";
    }
}

TEST_F(SignalPane, RemovingOneOfTwoCopiesLeavesNoMapEntryOnADeletedItem)
{
    auto *g = Child(pane->SignalTree()->RootItem(), L"G");
    // The same signal a second time in G, as the store may list a copy.
    const auto twin = Signal(L"S4", L"In G", 17);
    pane->SignalTree()->InsertResourceItem(g, twin, {});
    ASSERT_EQ(g->childCount(), 2);
    pane->SignalTree()->OnResourcesRemoved(L"G", {twin});
    EXPECT_EQ(g->childCount(), 1);
    QTreeWidgetItem *item = pane->SignalTree()->FindItemByResource(L"S4");
    if (item) {
        EXPECT_EQ(item, g->child(0)) << "a look-up finds only an item still in the tree";
    }
    pane->SignalTree()->OnResourcesRemoved(L"G", {twin});
    EXPECT_EQ(g->childCount(), 0);
    EXPECT_EQ(pane->SignalTree()->FindItemByResource(L"S4"), nullptr);
}

TEST_F(SignalPane, SearchShowsTheHitsUnderTheRootUntilTheBoxIsEmptied)
{
    pane->SearchBox()->setText(QStringLiteral("Demo"));
    QTest::keyClick(pane->SearchBox(), Qt::Key_Return);
    ASSERT_TRUE(SpinUntil([&] { return pane->Searches() == 1; }));
    EXPECT_TRUE(pane->SearchTree()->isVisible());
    EXPECT_FALSE(pane->SignalTree()->isVisible());
    auto *root = pane->SearchTree()->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(Names(root), (std::vector<std::wstring>{L"Demo input 5"}));
    std::wstring path, info;
    pane->SearchTree()->GetToolTipText(root->child(0), path, info);
    EXPECT_EQ(path, L"\\") << "the hit's group path";

    pane->SearchBox()->setText(QStringLiteral("   "));
    QTest::keyClick(pane->SearchBox(), Qt::Key_Return);
    ASSERT_TRUE(SpinUntil([&] { return pane->Searches() == 2; })) << "spaces are a search";
    pane->SearchBox()->clear();
    QTest::keyClick(pane->SearchBox(), Qt::Key_Return);
    ASSERT_TRUE(SpinUntil([&] { return pane->SignalTree()->isVisible(); }));
    EXPECT_FALSE(pane->SearchTree()->isVisible());
}

TEST_F(SignalPane, SearchBoxAtMost300WideWithTheExactBoxRightAfterIt)
{
    for (int width : {150, 400, 1600}) {
        pane->resize(width, 300);
        QCoreApplication::processEvents();
        EXPECT_LE(pane->SearchBox()->width(), 300) << width;
        EXPECT_EQ(pane->ExactBox()->x(), pane->SearchBox()->x() + pane->SearchBox()->width()) << width;
        EXPECT_EQ(pane->SignalTree()->y(), 23);
    }
}

TEST_F(SignalPane, ResizesInTheFirstSecondPostponeTheFirstAnnouncement)
{
    CSignalDlg fresh;
    fresh.Create();
    fresh.show();
    for (int i = 0; i < 5; ++i) {
        fresh.resize(300 + i * 10, 200);
        QTest::qWait(300);
        EXPECT_TRUE(fresh.FirstSizePending()) << i;
    }
    ASSERT_TRUE(SpinUntil([&] { return !fresh.FirstSizePending(); }));
    fresh.resize(500, 200);
    EXPECT_FALSE(fresh.FirstSizeTimerActive()) << "only the first burst arms it";
}

int g_selections = 0;
std::vector<std::wstring> g_selected;
void OnSelection(MONITOR_EVENT *e, void *)
{
    ++g_selections;
    g_selected.clear();
    if (e->in)
        for (const auto &r : static_cast<const RESOURCE_SELECTION *>(e->in)->resources)
            g_selected.push_back(r->oid);
}
constexpr GUID kListener = {0x11112222, 0x3333, 0x4444, {5, 6, 7, 8, 9, 10, 11, 12}};

TEST_F(SignalPane, AClickOnASignalSelectsItForTheWalls)
{
    g_selections = 0;
    ASSERT_EQ(RegisterMonitorEvent(&EVENT_SIGNAL_SELECTION_CHANGED, &kListener, &OnSelection, nullptr), 0);
    SetWallWndSignalType(6);
    CSignalTreeCtrlVer *tree = pane->SignalTree();
    QTreeWidgetItem *item = Child(tree->RootItem(), L"Demo input 5");
    const QRect r = tree->visualItemRect(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(g_selections, 1);
    EXPECT_EQ(g_selected, (std::vector<std::wstring>{L"S1"}));
    EXPECT_EQ(GetWallWndSignalType(), 3);
    std::list<std::shared_ptr<TVK_RESOURCE>> agentSelection;
    ViewMgr().Agent().GetSelectedResources(agentSelection);
    ASSERT_EQ(agentSelection.size(), 1u);
    EXPECT_EQ(agentSelection.front()->oid, L"S1");
    RemoveMonitorEvent(&EVENT_SIGNAL_SELECTION_CHANGED, &OnSelection);
}

// The signal view's delete: pressed again while the modes showing the
// signal are read, it asks one question.
TEST_F(SignalPane, ASecondDeleteWhileTheModesAreReadAsksOneQuestion)
{
    int asked = 0;
    ReplaceMessageBoxes([&](const std::wstring &, const std::wstring &) {
        ++asked;
        return ui::IDNO;
    });
    CSignalTreeCtrlVer *tree = pane->SignalTree();
    QTreeWidgetItem *item = Child(tree->RootItem(), L"Demo input 5");
    ASSERT_NE(item, nullptr);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    // Both presses come before the first read's answer can be applied.
    tree->OnCommand(ID_SV_DELETE);
    tree->OnCommand(ID_SV_DELETE);
    const auto idle = [&] {
        return tree->Running() == 0 && (!tree->Deletion() || (!tree->Deletion()->Pending() && !tree->Deletion()->Reading()));
    };
    ASSERT_TRUE(SpinUntil([&] { return asked >= 1 && idle(); }));
    EXPECT_EQ(asked, 1) << "one question per delete";
    ReplaceMessageBoxes(nullptr);
}

TEST_F(SignalPane, DropEffectsOverTheSignalView)
{
    CSignalTreeCtrlVer *tree = pane->SignalTree();
    auto at = [&](const std::wstring &name) {
        QTreeWidgetItem *item = Child(tree->RootItem(), name);
        return tree->viewport()->mapTo(pane.get(), tree->visualItemRect(item).center());
    };
    auto effect = [&](ResourceVector list, const std::wstring &over) {
        auto data = std::make_unique<CResourceDragData>(DragFormat(), 3,
                                                        std::make_shared<const CResourceDragData::List>(list));
        return pane->DragEffectAt(data.get(), at(over));
    };
    EXPECT_EQ(effect({Signal(L"S3", L"Zebra")}, L"G"), Qt::CopyAction);
    EXPECT_EQ(effect({Signal(L"ZORQ.S1", L"outside")}, L"G"), Qt::IgnoreAction) << "an outside-platform signal";
    EXPECT_EQ(effect({Signal(L"INTERTVK.S1", L"joined")}, L"G"), Qt::IgnoreAction);
    EXPECT_EQ(pane->DragEffectAt(nullptr, at(L"G")), Qt::IgnoreAction) << "another format";
    EXPECT_EQ(pane->DragEffectAt(nullptr, QPoint(5, 5)), Qt::IgnoreAction);
}

TEST_F(SignalPane, AModificationIsFetchedOnTheWorkerNeverOnThePushThread)
{
    // The master takes the detail request and never answers it; when it
    // arrives, the pane's worker is the one waiting for it (read then: on a
    // loaded machine the request may have timed out by the time the test
    // looks again). Any detail request seen with the worker busy counts: a
    // late one of the client core's own, arriving after the worker's timed
    // out, must not overwrite what was seen. Only the detail of the modified
    // signal is held: the core's own detail request of the logged-in user,
    // which on a loaded machine comes after the handler is set, is answered
    // (held, it would stand in front of the signal's request until it times
    // out, and be taken for the fetch).
    CSignalDlg *target = pane.get();
    std::atomic<bool> workerWaited{false};
    auto fetched = std::make_shared<std::atomic<int>>(0);
    master->SetHandler([target, &workerWaited, fetched](const fake::Received &r) -> std::optional<std::wstring> {
        if (r.header.code == 0x2005 && r.body.find(L"type=\"RT_SIGNAL\" oid=\"S1\"") != std::wstring::npos) {
            if (target->Worker().Busy())
                workerWaited = true;
            ++*fetched;
            return std::nullopt;
        }
        return fake::Reply(0);
    });
    pluginkit::CTVKResNotifier<3> notifier;
    notifier.SetModifyHandler([target](const std::wstring &id) {
        QMetaObject::invokeMethod(target, [target, id] { target->OnSignalModified(id); }, Qt::QueuedConnection);
    });
    std::thread pushThread([&] { notifier.OnModify(L"", Signal(L"S1", L"Demo input 5")); });
    pushThread.join(); // returned without an answer: nothing waited on the push thread
    ASSERT_TRUE(SpinUntil([&] { return *fetched > 0; })) << "the fetch reached the master from the worker";
    EXPECT_TRUE(workerWaited);
    EXPECT_EQ(pane->CurrentSignal(), nullptr);
    ASSERT_TRUE(SpinUntil([&] { return !pane->Worker().Busy(); }));
    EXPECT_EQ(pane->CurrentSignal(), nullptr) << "no answer, no current signal";
    // The handler holds this test's locals: a handler of no captures for
    // whatever comes after.
    master->SetHandler([](const fake::Received &r) -> std::optional<std::wstring> {
        if (r.header.code == 0x2005)
            return std::nullopt;
        return fake::Reply(0);
    });
    Answer(fake::Reply(0));
}

TEST_F(SignalPane, ThePreviewSettingIsReadAtCreationAndKeptAtShutdown)
{
    const QByteArray before = qgetenv("XDG_CONFIG_HOME");
    // A folder of this test's own: parallel runs never share the settings.
    char pattern[] = "/tmp/signal-pane-settings-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path dir = pattern;
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir.string()));
    {
        QSettings s(pluginkit::ClientSettingsFile(), QSettings::IniFormat);
        s.setValue(QStringLiteral("QCL_SignalPlugin/PrewiewWnd/IsShow"), 1);
    }
    {
        CSignalDlg fresh;
        fresh.Create();
        EXPECT_TRUE(fresh.PreviewShown());
        fresh.StartPane();
        QSettings(pluginkit::ClientSettingsFile(), QSettings::IniFormat).remove(QStringLiteral("QCL_SignalPlugin"));
        fresh.Shutdown();
    }
    QSettings s(pluginkit::ClientSettingsFile(), QSettings::IniFormat);
    EXPECT_EQ(s.value(QStringLiteral("QCL_SignalPlugin/PrewiewWnd/IsShow")).toInt(), 1) << "written back at shutdown";
    qputenv("XDG_CONFIG_HOME", before);
    std::filesystem::remove_all(dir);
}

// ---- The entry ------------------------------------------------------------------------------

class Entry : public StoreFixture {};

// The online status the client core raises on its message thread reaches
// the started plug-in's list (copied, posted as 1224).
// An event as the client core raises it: on a thread of its own (its
// message thread), the pushed record as input.
template <typename Record>
void RaiseOnCoreThread(const GUID &event, Record &record)
{
    std::thread raiser([&] {
        MONITOR_EVENT e;
        e.event = &event;
        e.in = &record;
        e.inSize = static_cast<std::int32_t>(sizeof record);
        InvokeTVKEvent(&e);
    });
    raiser.join();
}

TEST_F(Entry, TheOnlineStatusRaisedOnAnotherThreadReachesTheList)
{
    SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
    WallViewTestHost host;
    ASSERT_EQ(Start(nullptr), 1);
    ASSERT_EQ(signalplugin::OnMainWndCreate(), 1);
    ASSERT_NE(signalplugin::Pane(), nullptr);
    CSignalListCtrl *list = signalplugin::Pane()->SignalList();
    ASSERT_TRUE(SpinUntil([&] { return list->ShownGroup() == kRoot && !list->Rows().empty(); }));
    list->ImageCache()->loaders.namedPicture = [](const std::wstring &, const wchar_t *state) {
        QImage picture(16, 16, QImage::Format_RGB32);
        picture.fill(state && std::wstring(state) == L"OFF" ? Qt::red : Qt::green);
        return picture;
    };
    const int row = list->FindRow(Signal(L"S1", L"").get());
    ASSERT_GE(row, 0);
    auto colour = [&] { return list->Picture(list->GetRowImage(row)).pixelColor(8, 8); };
    EXPECT_EQ(colour(), QColor(Qt::green));
    MSG_DEVICE_ONLINE_STATUS online;
    online.list.push_back(std::make_shared<DEVICE_ONLINE_STATUS>(DEVICE_ONLINE_STATUS{L"S1", RT_SIGNAL, false}));
    RaiseOnCoreThread(EVENT_DEVICE_ONLINE_STATUS, online);
    EXPECT_TRUE(SpinUntil([&] { return colour() == QColor(Qt::red); }));
    signalplugin::OnMainWndDestroy();
    ASSERT_EQ(Stop(), 1);
}

// A site whose root also holds a GB28181 platform (an outside resource server).
class EntryWithPlatform : public Entry {
protected:
    void FillStore() override
    {
        Entry::FillStore();
        agent->byGroup[kRoot].push_back(Server(L"GB28181.P1", L"Platform"));
    }
    static void RaisePlatformState(const std::wstring &id, bool online)
    {
        GB28181_PLATFORM_ON_OFFLINE_MSG message;
        message.ResID = id;
        message.bOnline = online;
        RaiseOnCoreThread(EVENT_GB28181_PLATFORM_STATE, message);
    }
};

// The platform's item of the group tree shows picture 1 (normal and
// selected) while the platform is off line and 0 while it is on line; a
// platform the tree does not hold and a message without a record change
// nothing.
TEST_F(EntryWithPlatform, ThePlatformStateMarksItsItemInTheGroupTree)
{
    SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
    WallViewTestHost host;
    ASSERT_EQ(Start(nullptr), 1);
    ASSERT_EQ(signalplugin::OnMainWndCreate(), 1);
    CSignalDlg *pane = signalplugin::Pane();
    ASSERT_NE(pane, nullptr);
    CSignalTreeCtrl *tree = pane->GroupTree();
    HTREEITEM platform = nullptr;
    ASSERT_TRUE(SpinUntil([&] {
        platform = tree->Loading() ? nullptr : tree->FindItemByResource(L"GB28181.P1");
        return platform != nullptr;
    }));
    HTREEITEM group = tree->FindItemByResource(L"G");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(CSignalTreeCtrl::ItemImage(platform), -1);
    auto marked = [&](int image) {
        return CSignalTreeCtrl::ItemImage(platform) == image && CSignalTreeCtrl::ItemSelectedImage(platform) == image;
    };

    RaisePlatformState(L"GB28181.P1", false);
    ASSERT_TRUE(SpinUntil([&] { return marked(1); }));
    EXPECT_EQ(platform->icon(0).isNull(), tree->Images()[1].isNull()) << "picture 1 is the group's";
    RaisePlatformState(L"GB28181.P1", true);
    ASSERT_TRUE(SpinUntil([&] { return marked(0); }));
    EXPECT_TRUE(platform->icon(0).isNull()) << "picture 0 is none";

    // Applied in order: once the last is shown, the unknown one was handled.
    RaisePlatformState(L"GB28181.NOPE", false);
    RaisePlatformState(L"G", false);
    RaisePlatformState(L"GB28181.P1", false);
    ASSERT_TRUE(SpinUntil([&] { return marked(1); }));
    EXPECT_EQ(CSignalTreeCtrl::ItemImage(group), 1) << "any item of the tree is found by its id";

    // The raise without a record and the bare message are answered -1.
    MONITOR_EVENT e;
    e.event = &EVENT_GB28181_PLATFORM_STATE;
    InvokeTVKEvent(&e);
    EXPECT_EQ(ui::SendMessage(pane, WM_SIGNAL_PLATFORM_STATE, 0, 0), -1);
    // Applied in order: once the group's state is shown, the raise without a
    // record was handled, and it left the platform as it was.
    RaisePlatformState(L"G", true);
    ASSERT_TRUE(SpinUntil([&] { return CSignalTreeCtrl::ItemImage(group) == 0; }));
    EXPECT_TRUE(marked(1));

    signalplugin::OnMainWndDestroy();
    ASSERT_EQ(Stop(), 1);
}

int PressOf(WallViewTestHost &host, const GUID &event, const std::wstring &owner)
{
    TOOLBAR_BUTTON_INFO info;
    info.pluginId = owner;
    MONITOR_EVENT e;
    e.event = &event;
    e.in = &info;
    e.inSize = sizeof info;
    InvokeTVKEvent(&e);
    (void)host;
    return 0;
}

TEST_F(Entry, StartsWithoutAHostRecordDocksThePaneAddsTwoButtonsAndStops)
{
    SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
    WallViewTestHost host;
    ASSERT_EQ(Start(nullptr), 1);
    {
        auto storage = GetWndAgentStorage(3);
        std::shared_lock<std::shared_mutex> g(storage->agentLock);
        EXPECT_EQ(storage->agent, &ViewMgr().Agent());
    }
    ASSERT_EQ(signalplugin::OnMainWndCreate(), 1);
    CSignalDlg *pane = signalplugin::Pane();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return host.DockOf(pane) != nullptr; }));
    EXPECT_EQ(host.DockAreaOf(pane), Qt::BottomDockWidgetArea);
    ASSERT_EQ(host.ToolbarButtons().size(), 2u);
    std::wstring own, echo;
    ConvertUuidToTString(kSignalPluginGuid, own);
    ConvertUuidToTString(EVENT_SIGNAL_ECHO_BUTTON, echo);
    const TestToolbarButton &first = host.ToolbarButtons()[0], &second = host.ToolbarButtons()[1];
    EXPECT_EQ(first.pluginId, own);
    EXPECT_EQ(first.userData, kPaneButton);
    EXPECT_EQ(first.position, 0);
    EXPECT_EQ(first.module, L"QCL_SignalPlugin.so");
    EXPECT_EQ(second.pluginId, echo);
    EXPECT_EQ(second.userData, kPreviewButton);
    EXPECT_EQ(second.position, 14);

    // Another plug-in's button and the preview button's release do nothing.
    const int shows = host.PaneShows();
    PressOf(host, EVENT_TOOLBAR_BUTTON_DOWN, L"12345678-1234-5678-0102-030405060708");
    PressOf(host, EVENT_TOOLBAR_BUTTON_UP, echo);
    QTest::qWait(50);
    EXPECT_EQ(host.PaneShows(), shows);
    EXPECT_EQ(host.ToolbarButtons()[0].announcements, 1);

    // Hidden: the button re-adds its record unchecked, then shows the pane.
    pluginkit::ShowPluginPane(pane, false);
    ASSERT_TRUE(SpinUntil([&] { return !host.PaneShown(pane); }));
    host.ClickToolbarButton(0);
    EXPECT_EQ(host.ToolbarButtons()[0].announcements, 2);
    ASSERT_TRUE(SpinUntil([&] { return host.PaneShown(pane); }));
    QTest::qWait(50);
    EXPECT_TRUE(host.PaneShown(pane)) << "a press and release toggle it once";
    EXPECT_EQ(host.ToolbarButtonState(0) & kToolbarStateChecked, kToolbarStateChecked);
    host.ClickToolbarButton(0);
    ASSERT_TRUE(SpinUntil([&] { return !host.PaneShown(pane); }));

    const int destroyed = PaneDestructions();
    EXPECT_EQ(signalplugin::OnMainWndDestroy(), 1);
    EXPECT_EQ(Stop(), 1);
    EXPECT_EQ(PaneDestructions(), destroyed + 1) << "destroyed once";
    {
        auto storage = GetWndAgentStorage(3);
        std::shared_lock<std::shared_mutex> g(storage->agentLock);
        EXPECT_EQ(storage->agent, nullptr);
    }
    EXPECT_FALSE(ShowSignalPropertyDialog(1, L"", L"ZORQ.G1", nullptr)) << "an outside group in add mode";
    int channelDialogs = 0;
    ReplaceChannelDialogOpener([&](CDlgChnlProp &) { return ++channelDialogs > 0; });
    EXPECT_TRUE(ShowSignalPropertyDialog(0, L"", L"ZORQ.G1", nullptr));
    EXPECT_EQ(channelDialogs, 1) << "the channel dialog";
    ReplaceChannelDialogOpener(nullptr);
}

} // namespace

// ---- Menus and deletions ----------------------------------------------------------------------------

namespace {


class Menus : public SignalPane {
protected:
    void FillStore() override
    {
        SignalPane::FillStore();
        auto kvm = Signal(L"KVM1", L"kvm camera", 3);
        kvm->model = MORAVIK_ZAND01_MODEL;
        kvm->supportkvm = true;
        agent->byGroup[kRoot].push_back(kvm);
        agent->byGroup[kRoot].push_back(Server(L"INTERTVK.HostIp.1", L"joined host"));
        agent->byGroup[L"INTERTVK.HostIp.1"] = {Group(L"INTERTVK.G1", L"joined group")};
        agent->byGroup[kRoot].push_back(Group(L"ZORQ.G9", L"platform group"));
    }
    void SetUp() override
    {
        SignalPane::SetUp();
        RegisterSignalMenus();
    }
    void TearDown() override
    {
        UnregisterSignalMenus();
        ReplaceMessageBoxes(nullptr);
        ReplaceResourceErrorWindow(nullptr);
        SignalPane::TearDown();
    }
    QTreeWidgetItem *Item(const std::wstring &name) { return Child(pane->SignalTree()->RootItem(), name); }
    void Select(CSignalTreeCtrlVer *tree, std::initializer_list<QTreeWidgetItem *> items)
    {
        tree->ClearSelection();
        for (auto *i : items)
            tree->SelectItemsEx(i, false);
    }
};

TEST_F(Menus, GroupTreeByHitAndRole)
{
    CSignalTreeCtrl *tree = pane->GroupTree();
    ASSERT_TRUE(SpinUntil([&] { return tree->RootItem() && !tree->Loading(); }));
    const struct {
        const char *what;
        bool onRoot, admin;
        std::map<unsigned, ItemState> expect;
    } cases[] = {
        {"empty space",
         false,
         true,
         {{ID_GT_VIEW, kGrey}, {ID_GT_ADDSIGNAL, kGrey}, {ID_GT_MODIFY, kGrey}, {ID_GT_DELETE, kGrey},
          {ID_GT_ADDGROUP, kOn}, {ID_GT_REFRESH, kOn}}},
        {"the root as the administrator",
         true,
         true,
         {{ID_GT_VIEW, kGrey}, {ID_GT_MODIFY, kGrey}, {ID_GT_DELETE, kGrey}, {ID_GT_ADDGROUP, kOn}, {ID_GT_3RD, kOn}}},
        {"the root as another user",
         true,
         false,
         {{ID_GT_VIEW, kGrey}, {ID_GT_MODIFY, kOn}, {ID_GT_ADDGROUP, kOn}, {ID_GT_DELETE, kGrey},
          {ID_GT_REFRESH, kOn}, {ID_GT_ADDSIGNAL, kGrey}}},
    };
    for (const auto &c : cases) {
        CSUIMenu menu;
        CSUIMenu *popup = LoadSignalMenu(menu, kGroupTreeMenu);
        ASSERT_NE(popup, nullptr);
        PrepareGroupTreeMenu(*popup, *tree, c.onRoot ? tree->RootItem() : nullptr, c.admin);
        for (const auto &[id, state] : c.expect)
            EXPECT_EQ(Of(*popup, id), state) << c.what << " " << id;
    }
}

TEST_F(Menus, SignalViewByHitSelectionRoleAndIdForm)
{
    CSignalTreeCtrlVer *tree = pane->SignalTree();
    auto prepare = [&](QTreeWidgetItem *hit, bool admin, CSUIMenu &menu) {
        CSUIMenu *popup = LoadSignalMenu(menu, kSignalViewMenu);
        EXPECT_TRUE(PrepareSignalViewMenu(*popup, *tree, hit, nullptr, admin));
        return popup;
    };
    {
        Select(tree, {});
        CSUIMenu menu;
        CSUIMenu *p = prepare(nullptr, true, menu);
        for (unsigned id : {ID_SV_VIEW, ID_SV_MODIFY, ID_SV_DELETE, ID_SV_COPY})
            EXPECT_EQ(Of(*p, id), kGrey) << "empty space " << id;
        EXPECT_EQ(Of(*p, ID_SV_KVM), kGone);
        EXPECT_EQ(Of(*p, ID_SV_3RD), kGone) << "never offered";
        EXPECT_EQ(Of(*p, ID_SV_REFRESH), kOn);
    }
    {
        Select(tree, {Item(L"kvm camera")});
        CSUIMenu menu;
        CSUIMenu *p = prepare(Item(L"kvm camera"), true, menu);
        EXPECT_EQ(Of(*p, ID_SV_KVM), kOn) << "a ZAND-01 IPVIDEO signal with KVM support";
        EXPECT_EQ(Of(*p, ID_SV_DELETE), kOn);
        EXPECT_EQ(Of(*p, ID_SV_ADDGROUP), kGrey) << "add group only on the root";
        EXPECT_EQ(Of(*p, ID_SV_COPY), kOn) << "one signal, no copy state asked: copy offered";
    }
    {
        Select(tree, {Item(L"Zebra")});
        CSUIMenu menu;
        CSUIMenu *p = prepare(Item(L"Zebra"), true, menu);
        EXPECT_EQ(Of(*p, ID_SV_KVM), kGone);
    }
    {
        Select(tree, {Item(L"Zebra"), Item(L"G")});
        CSUIMenu menu;
        CSUIMenu *p = prepare(Item(L"Zebra"), true, menu);
        for (unsigned id : {ID_SV_DELETE, ID_SV_COPY, ID_SV_ADDGROUP, ID_SV_ADDSIGNAL})
            EXPECT_EQ(Of(*p, id), kGrey) << "mixed signals and groups " << id;
    }
    {
        Select(tree, {Item(L"Zebra")});
        CSUIMenu menu;
        CSUIMenu *p = prepare(Item(L"Zebra"), false, menu);
        for (unsigned id : {ID_SV_VIEW, ID_SV_SORT_TYPE, ID_SV_ADDSIGNAL, ID_SV_MODIFY, ID_SV_DELETE, ID_SV_REFRESH})
            EXPECT_EQ(Of(*p, id), kGrey) << "another user " << id;
    }
    {
        QTreeWidgetItem bare(tree);
        CSUIMenu menu;
        CSUIMenu *popup = LoadSignalMenu(menu, kSignalViewMenu);
        EXPECT_FALSE(PrepareSignalViewMenu(*popup, *tree, &bare, nullptr, true)) << "an item without a resource";
        tree->takeTopLevelItem(tree->indexOfTopLevelItem(&bare));
    }
}

TEST_F(Menus, OutsideServersLeaveTheMenusWhenTheOptionIsOff)
{
    const std::wstring file = std::filesystem::temp_directory_path().wstring() + L"/signal_menus_explorer.xml";
    SetExplorerConfigFileForTest(file);
    PushOidValue2XML(L"3RdRes", L"false", L"Signal");
    CSUIMenu menu;
    CSUIMenu *popup = LoadSignalMenu(menu, kGroupTreeMenu);
    PrepareGroupTreeMenu(*popup, *pane->GroupTree(), nullptr, true);
    EXPECT_EQ(Of(*popup, ID_GT_3RD), kGone);
    PushOidValue2XML(L"3RdRes", L"TRUE", L"Signal");
    CSUIMenu again;
    popup = LoadSignalMenu(again, kGroupTreeMenu);
    PrepareGroupTreeMenu(*popup, *pane->GroupTree(), nullptr, true);
    EXPECT_EQ(Of(*popup, ID_GT_3RD), kOn);
    SetExplorerConfigFileForTest(L"");
    std::filesystem::remove(file);
    std::filesystem::remove(file + L".lock"); // left beside it by the file's writer
}

TEST_F(Menus, GroupDeletionSendsTheHostOnlyAndOutsideGroupsNothing)
{
    int asked = 0;
    ReplaceMessageBoxes([&](const std::wstring &, const std::wstring &) {
        ++asked;
        return ui::IDYES;
    });
    CSignalTreeCtrl *tree = pane->GroupTree();
    const auto lists =
        tree->CollectDeletion({Server(L"INTERTVK.HostIp.1", L"joined host"), Group(L"INTERTVK.G1", L"joined group")});
    EXPECT_TRUE(lists.ordinary.empty());
    EXPECT_EQ(lists.servers, (std::list<std::wstring>{L"INTERTVK.HostIp.1"}));

    const std::size_t before = SentOf(0x2008);
    tree->DeleteGroups({Group(L"ZORQ.G9", L"platform group")});
    ASSERT_TRUE(SpinUntil([&] { return tree->Running() == 0; }));
    EXPECT_EQ(asked, 0) << "platform groups alone ask nothing";
    EXPECT_EQ(SentOf(0x2008), before);

    tree->DeleteGroups({Server(L"INTERTVK.HostIp.1", L"joined host"), Group(L"INTERTVK.G1", L"joined group")});
    ASSERT_TRUE(SpinUntil([&] { return tree->Running() == 0 && SentOf(0x2008) == before + 1; }));
    EXPECT_EQ(asked, 1);
    // The removal's body (other requests of the pane may come after it).
    std::wstring body;
    for (const auto &r : master->Requests())
        if (r.header.code == 0x2008)
            body = r.body;
    EXPECT_NE(body.find(L"INTERTVK.HostIp.1"), std::wstring::npos);
    EXPECT_EQ(body.find(L"INTERTVK.G1"), std::wstring::npos);
}

TEST_F(Menus, EveryFailingRemovalIsReportedInOneWindow)
{
    ReplaceMessageBoxes([](const std::wstring &, const std::wstring &) { return ui::IDYES; });
    int shown = 0, failures = 0;
    ReplaceResourceErrorWindow([&](std::uint64_t, const std::list<RESOURCE_ERROR_INFO> &, int n) {
        ++shown;
        failures = n;
    });
    Answer(fake::Reply(0x1010));
    CSignalTreeCtrl *tree = pane->GroupTree();
    tree->DeleteGroups({Group(L"G", L"G"), Server(L"SRV.1", L"server")});
    ASSERT_TRUE(SpinUntil([&] { return shown == 1; }));
    EXPECT_EQ(failures, 2) << "both removals failed and both are listed";
    Answer(fake::Reply(0));
}

TEST_F(Menus, FlatDeletionSendsOneRemovalPerGroup)
{
    std::wstring question, caption;
    ReplaceMessageBoxes([&](const std::wstring &text, const std::wstring &title) {
        question = text;
        caption = title;
        return ui::IDYES;
    });
    pane->SearchBox()->setText(QStringLiteral("De"));
    pane->Search();
    ASSERT_TRUE(SpinUntil([&] { return pane->Searches() == 1; }));
    CSignalTreeCtrlVer *flat = pane->SearchTree();
    QTreeWidgetItem *root = flat->topLevelItem(0);
    ASSERT_EQ(root->childCount(), 2) << "Demo input 5 at the root, Deep in Inner";
    Select(flat, {root->child(0), root->child(1)});
    const auto byGroup = flat->CollectSignalDeletion();
    EXPECT_EQ(byGroup.size(), 2u);
    const std::size_t before = SentOf(0x2014);
    flat->DeleteSelectedSignals();
    ASSERT_TRUE(SpinUntil([&] { return flat->Running() == 0 && SentOf(0x2014) == before + 2; }));
    EXPECT_EQ(SentOf(0x2008), 0u);
    // The tree's question names the signals too.
    EXPECT_EQ(caption, L"Delete 2 signals");
    EXPECT_NE(question.find(L"\"Demo input 5\""), std::wstring::npos) << QString::fromStdWString(question).toStdString();
    EXPECT_NE(question.find(L"\"Deep\""), std::wstring::npos) << QString::fromStdWString(question).toStdString();
    // Asked once the modes were read: the fake master lists none.
    EXPECT_NE(question.find(L"No mode shows them."), std::wstring::npos) << QString::fromStdWString(question).toStdString();
}

} // namespace

// A signal dragged out of the view onto a wall: the drag's button comes up
// over the wall, and the last move the view saw still has it down. Only the
// dragged signal stays highlighted, across its whole row; no other row (the
// root, the row the drag left the view over) keeps a band of its own.
TEST_F(SignalPane, AfterADragOnlyTheDraggedSignalStaysHighlighted)
{
    CSignalTreeCtrlVer *tree = pane->SignalTree();
    QTreeWidgetItem *dragged = Child(tree->RootItem(), L"Demo input 5");
    QTreeWidgetItem *passed = Child(tree->RootItem(), L"Apple");
    ASSERT_TRUE(dragged && passed);
    int drags = 0;
    signalcommon::ReplaceDragRunner([&](QDrag &) {
        ++drags;
        return Qt::CopyAction; // dropped on the wall
    });
    QWidget *view = tree->viewport();
    const QPoint start = tree->visualItemRect(dragged).center();
    const QPoint end = tree->visualItemRect(passed).center();
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, at, view->mapToGlobal(at), button, buttons, {});
        QApplication::sendEvent(view, &e);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, end, Qt::NoButton, Qt::LeftButton);
    signalcommon::ReplaceDragRunner({});
    ASSERT_EQ(drags, 1);
    // Later moves over the view, the button up.
    send(QEvent::MouseMove, end + QPoint(0, 1), Qt::NoButton, Qt::NoButton);
    send(QEvent::MouseMove, tree->visualItemRect(tree->RootItem()).center(), Qt::NoButton, Qt::NoButton);

    EXPECT_TRUE(tree->IsItemSelected(dragged));
    EXPECT_FALSE(tree->IsItemSelected(passed));
    EXPECT_FALSE(tree->ViewDragSelecting()) << "the view's drag selection outlived the drag";
    EXPECT_TRUE(tree->selectionModel()->selectedIndexes().isEmpty());
    const QImage shot = view->grab().toImage();
    const QColor band(45, 111, 179);
    auto highlighted = [&](QTreeWidgetItem *item) {
        const QRect r = tree->visualItemRect(item);
        int n = 0;
        for (int x = r.left(); x < std::min(r.right(), shot.width()); ++x) {
            const QColor c = shot.pixelColor(x, r.center().y());
            n += std::abs(c.red() - band.red()) < 12 && std::abs(c.green() - band.green()) < 12 &&
                 std::abs(c.blue() - band.blue()) < 12;
        }
        return n > 10;
    };
    EXPECT_TRUE(highlighted(dragged));
    EXPECT_FALSE(highlighted(passed)) << "the row the drag left the view over";
    EXPECT_FALSE(highlighted(tree->RootItem())) << "the root, the view's current item after the load";
}

// The view's focus frame marks its current item. After the load the root is
// current; once the user picks a signal (a click, or a drag onto a wall) the
// frame goes with it: the root row, which nobody picked, shows only the plain
// background while the tree has the focus, and the arrow keys start from the
// picked signal.
TEST_F(SignalPane, TheFocusFrameFollowsThePickedSignalNotTheRoot)
{
    CSignalTreeCtrlVer *tree = pane->SignalTree();
    QWidget *view = tree->viewport();
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, at, view->mapToGlobal(at), button, buttons, {});
        QApplication::sendEvent(view, &e);
    };
    const struct {
        const char *how;
        const wchar_t *picked;
        bool drag;
    } cases[] = {{"a click", L"Zebra", false}, {"a drag onto a wall", L"Demo input 5", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        tree->ClearSelection();
        tree->setCurrentItem(tree->RootItem(), 0, QItemSelectionModel::NoUpdate); // as after the load
        pane->activateWindow();
        tree->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(SpinUntil([&] { return tree->hasFocus(); }));
        QTreeWidgetItem *picked = Child(tree->RootItem(), c.picked);
        ASSERT_TRUE(picked);
        const QPoint at = tree->visualItemRect(picked).center();
        send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        if (c.drag) {
            signalcommon::ReplaceDragRunner([](QDrag &) { return Qt::CopyAction; });
            send(QEvent::MouseMove, at + QPoint(0, 40), Qt::NoButton, Qt::LeftButton);
            signalcommon::ReplaceDragRunner({});
        } else {
            send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        }
        ASSERT_TRUE(tree->hasFocus());
        EXPECT_TRUE(tree->IsItemSelected(picked));
        EXPECT_EQ(tree->currentItem(), picked);
        EXPECT_TRUE(tree->selectionModel()->selectedIndexes().isEmpty());

        const QImage shot = view->grab().toImage();
        const QColor plain = tree->palette().color(QPalette::Base);
        // The root row's edges, where a focus frame lies and no text or
        // icon is drawn.
        const QRect root = tree->visualItemRect(tree->RootItem());
        const int right = std::min(root.right(), shot.width() - 1);
        int marked = 0;
        for (int x = root.left(); x <= right; ++x)
            marked += QColor(shot.pixel(x, root.top())) != plain;
        for (int y = root.top(); y <= root.bottom(); ++y)
            marked += (QColor(shot.pixel(root.left(), y)) != plain) + (QColor(shot.pixel(right, y)) != plain);
        EXPECT_EQ(marked, 0) << "the root row carries a frame nobody picked";
        const QRect row = tree->visualItemRect(picked);
        EXPECT_EQ(QColor(shot.pixel(row.left() + 2, row.center().y())), QColor(45, 111, 179))
            << "the picked row is highlighted";

        // The arrow keys move on from the picked signal.
        QTreeWidgetItem *below = tree->itemBelow(picked);
        ASSERT_TRUE(below);
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(tree, &down);
        EXPECT_EQ(tree->currentItem(), below);
    }
}

namespace {

// The pane as the wall view's drop forward meets it, over a store whose
// signals the master cannot list.
class SignalDropForward : public StoreFixture {
protected:
    void TearDown() override
    {
        signalcommon::ReplaceWndErrorWindow({});
        StoreFixture::TearDown();
    }
};

} // namespace

// A drop forwarded from the wall view while the signals cannot be read is
// no drop without a DIST signal (which does nothing): the failed window
// request carries the read's status, and its result window opens.
TEST_F(SignalDropForward, SignalsThatCannotBeReadFailTheForwardWithTheReadsStatus)
{
    const std::uint64_t unread = (std::uint64_t{0x10001} << 32) | 0x1003;
    {
        std::lock_guard<std::mutex> g(agent->lock);
        agent->typeAnswer = unread;
    }
    std::vector<std::uint64_t> shown;
    signalcommon::ReplaceWndErrorWindow(
        [&](std::uint64_t result, const std::list<WND_ERROR_INFO> &) { shown.push_back(result); });
    CSignalDlg pane;
    WALL_RESOURCE wall;
    wall.oid = L"RT_WALL.forward";
    DISPALYWALLDROPINFO info;
    info.wall = &wall;
    info.rect = TVK_RECT{0, 0, 1920, 1080};
    pane.OnWallDropForward(&info);
    ASSERT_TRUE(SpinUntil([&] { return !shown.empty(); })) << "no failed window request shown";
    EXPECT_EQ(shown.front(), unread);
    EXPECT_EQ(shown.size(), 1u);
}
