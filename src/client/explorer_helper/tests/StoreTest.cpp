// The local resource store: indexes, order, group tree, the "all-signal",
// "####" and ".FORCE" rules, and misses answered by the agent.
#include "StoreTestSupport.h"
#include "Watchdog.h"

#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/MessageDispatch.h>

#include <QSV_CommonHelper/EnumTables.h>

#include <platform/export.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace store_test;

// The next allocation on the arming thread fails, so a test can reach the
// store's out-of-memory paths; every other allocation is plain malloc.
namespace {
thread_local bool g_failNextAllocation = false;
} // namespace

void *operator new(std::size_t size)
{
    if (g_failNextAllocation) {
        g_failNextAllocation = false;
        throw std::bad_alloc();
    }
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }

namespace {

class Store : public ::testing::Test {
protected:
    void TearDown() override { store::ClearResourceStorages(); }
};

TEST_F(Store, OrderIsMinusOneFirstThenAscendingAndNamesNatural)
{
    auto agent = new CountingAgent(RT_SIGNAL); // owned by the store once registered
    agent->typeAnswer = {Res(RT_SIGNAL, L"a", L"cam10"), Res(RT_SIGNAL, L"b", L"cam2"), Res(RT_SIGNAL, L"c", L"x", 5),
                         Res(RT_SIGNAL, L"d", L"y", 1)};
    RegisterLocalResourceAgent(agent);
    TVK_RESOURCE_LIST out;
    EnumLocalResourceByType(RT_SIGNAL, out);
    EXPECT_EQ(Names(out), (std::vector<std::wstring>{L"cam2", L"cam10", L"y", L"x"}));
    EnumLocalResourceByType(RT_SIGNAL, out);
    EXPECT_EQ(agent->byType, 1); // served from memory now
    TVK_RESOURCE_PTR found;
    EXPECT_TRUE(FindLocalResourceByName(RT_SIGNAL, L"CAM2", found)); // natural order ignores case
    EXPECT_EQ(found->oid, L"b");
    EXPECT_EQ(agent->details, 0);
}

TEST_F(Store, UserNamesIgnoreCaseAndForceAlwaysAsks)
{
    auto agent = new CountingAgent(RT_USER);
    agent->typeAnswer = {Res(RT_USER, L"RT_USER.bob", L"Bob"), Res(RT_USER, L"RT_USER.bob.FORCE", L"Bob2")};
    RegisterLocalResourceAgent(agent);
    TVK_RESOURCE_PTR found;
    EXPECT_TRUE(FindLocalResourceByName(RT_USER, L"bob", found) ||
                FindLocalResourceByID(RT_USER, L"RT_USER.bob", found));
    ASSERT_TRUE(found);
    const int asked = agent->details;
    EXPECT_TRUE(FindLocalResourceByName(RT_USER, L"BOB", found));
    EXPECT_EQ(agent->details, asked); // the name key ignores case for users
    EXPECT_TRUE(FindLocalResourceByID(RT_USER, L"RT_USER.bob.FORCE", found));
    EXPECT_TRUE(FindLocalResourceByID(RT_USER, L"RT_USER.bob.FORCE", found));
    EXPECT_EQ(agent->details, asked + 2); // ".FORCE" skips the cache every time
}

TEST_F(Store, OneSignalInTwoGroupsAndGroupRemoval)
{
    auto storage = store::GetResourceStorage(RT_SIGNAL);
    std::unique_lock lock(storage->dataLock);
    std::wstring g1 = L"G1", g2 = L"G2", root;
    auto cam = Res(RT_SIGNAL, L"S1", L"cam");
    auto other = Res(RT_SIGNAL, L"S2", L"other");
    storage->PutInGroup(root, Res(RT_GROUP, L"G1", L"g1"), nullptr);
    EXPECT_EQ(root, L"RT_SIGNAL.ROOT.ID");
    storage->PutInGroup(g1, cam, nullptr);
    storage->PutInGroup(g2, cam, nullptr); // G2 unknown: a placeholder
    storage->PutInGroup(g1, other, nullptr);
    // Removing G1: the signal also in G2 stays, the other goes.
    std::wstring parent = L"RT_SIGNAL.ROOT.ID";
    storage->Remove(parent, Res(RT_GROUP, L"G1", L""));
    lock.unlock();
    TVK_RESOURCE_PTR found;
    auto agent = new CountingAgent(RT_SIGNAL);
    RegisterLocalResourceAgent(agent);
    EXPECT_TRUE(FindLocalResourceByID(RT_SIGNAL, L"S1", found));
    EXPECT_FALSE(FindLocalResourceByID(RT_SIGNAL, L"S2", found));
    EXPECT_FALSE(FindLocalResourceByID(RT_SIGNAL, L"G1", found));
}

// Groups the master listed inside themselves (G1 holds G2, which holds G1
// and itself) and a chain deeper than the client follows: removing the
// group ends, and what lies below the bound stays stored.
TEST_F(Store, RemovingAGroupInsideItselfOrADeepChainEnds)
{
    auto storage = store::GetResourceStorage(RT_SIGNAL);
    std::unique_lock lock(storage->dataLock);
    std::wstring root, g1 = L"G1", g2 = L"G2";
    storage->PutInGroup(root, Res(RT_GROUP, L"G1", L"g1"), nullptr);
    storage->PutInGroup(g1, Res(RT_GROUP, L"G2", L"g2"), nullptr);
    storage->PutInGroup(g2, Res(RT_GROUP, L"G1", L"g1"), nullptr);
    storage->PutInGroup(g2, Res(RT_GROUP, L"G2", L"g2"), nullptr);
    storage->PutInGroup(g2, Res(RT_SIGNAL, L"S1", L"cam"), nullptr);
    std::wstring parent = L"RT_SIGNAL.ROOT.ID";
    storage->Remove(parent, Res(RT_GROUP, L"G1", L""));
    // A chain of groups C0 .. C99 with a signal at its end.
    storage->PutInGroup(parent, Res(RT_GROUP, L"C0", L"c0"), nullptr);
    for (int n = 0; n < 100; ++n) {
        std::wstring group = L"C" + std::to_wstring(n);
        storage->PutInGroup(group, Res(RT_GROUP, L"C" + std::to_wstring(n + 1), L"c" + std::to_wstring(n + 1)),
                            nullptr);
    }
    std::wstring last = L"C100";
    storage->PutInGroup(last, Res(RT_SIGNAL, L"S9", L"end"), nullptr);
    parent = L"RT_SIGNAL.ROOT.ID";
    storage->Remove(parent, Res(RT_GROUP, L"C0", L""));
    lock.unlock();
    TVK_RESOURCE_PTR found;
    auto agent = new CountingAgent(RT_SIGNAL);
    RegisterLocalResourceAgent(agent);
    EXPECT_FALSE(FindLocalResourceByID(RT_SIGNAL, L"S1", found));
    EXPECT_FALSE(FindLocalResourceByID(RT_SIGNAL, L"G2", found));
    EXPECT_FALSE(FindLocalResourceByID(RT_SIGNAL, L"C1", found));
    EXPECT_TRUE(FindLocalResourceByID(RT_SIGNAL, L"S9", found)) << "below the bound: not reached";
}

TEST_F(Store, AGroupListedAgainFromMemoryKeepsTheOrderOfStoredOrdersThenNames)
{
    auto agent = new CountingAgent(RT_SIGNAL);
    agent->groupAnswer = {Res(RT_SIGNAL, L"S1", L"cam10"), Res(RT_SIGNAL, L"S2", L"cam2", 7),
                          Res(RT_GROUP, L"G9", L"b-sub"), Res(RT_SIGNAL, L"S3", L"a", 2), Res(RT_SIGNAL, L"S4", L"cam9")};
    RegisterLocalResourceAgent(agent);
    const std::vector<std::wstring> expected{L"b-sub", L"cam9", L"cam10", L"a", L"cam2"};
    std::wstring group = L"G1";
    TVK_RESOURCE_LIST out;
    EnumLocalResourceByGroup(RT_SIGNAL, group, out);
    EXPECT_EQ(Names(out), expected);
    EnumLocalResourceByGroup(RT_SIGNAL, group, out);
    EXPECT_EQ(agent->byGroup, 1) << "from memory";
    EXPECT_EQ(Names(out), expected);
}

// A warm group is listed from the members kept beside its map; every kind of
// change of the members shows in the next listing from memory.
TEST_F(Store, AWarmGroupsListingFollowsEveryChangeOfItsMembers)
{
    struct Case {
        const char *what;
        std::function<void(store::CResourceStorage &)> change;
        std::vector<std::wstring> expected;
    } cases[] = {
        {"added", [](store::CResourceStorage &s) { s.OnResourceAdded(L"G1", Res(RT_SIGNAL, L"S9", L"cam5")); },
         {L"cam2", L"cam5", L"cam10"}},
        {"renamed", [](store::CResourceStorage &s) { s.OnResourceModified(L"G1", Res(RT_SIGNAL, L"S1", L"cam1")); },
         {L"cam1", L"cam2"}},
        {"renamed in its other group",
         [](store::CResourceStorage &s) {
             s.OnResourceAdded(L"G2", Res(RT_SIGNAL, L"S2", L"cam2"));
             s.OnResourceModified(L"G2", Res(RT_SIGNAL, L"S2", L"cam20"));
         },
         {L"cam10", L"cam20"}},
        {"deleted", [](store::CResourceStorage &s) { s.OnResourceDeleted(L"G1", Res(RT_SIGNAL, L"S2", L"cam2")); },
         {L"cam10"}},
        {"moved out", [](store::CResourceStorage &s) { s.OnResourceMoved(L"G2", Res(RT_SIGNAL, L"S1", L"cam10"), L"G1"); },
         {L"cam2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        store::ClearResourceStorages();
        auto agent = new CountingAgent(RT_SIGNAL);
        agent->groupAnswer = {Res(RT_SIGNAL, L"S1", L"cam10"), Res(RT_SIGNAL, L"S2", L"cam2")};
        RegisterLocalResourceAgent(agent);
        std::wstring group = L"G1";
        TVK_RESOURCE_LIST out;
        EnumLocalResourceByGroup(RT_SIGNAL, group, out);
        EnumLocalResourceByGroup(RT_SIGNAL, group, out);
        ASSERT_EQ(Names(out), (std::vector<std::wstring>{L"cam2", L"cam10"}));
        c.change(*store::GetResourceStorage(RT_SIGNAL));
        EnumLocalResourceByGroup(RT_SIGNAL, group, out);
        EXPECT_EQ(agent->byGroup, 1) << "from memory";
        EXPECT_EQ(Names(out), c.expected);
    }
}

// The master keeps signals whose names differ only in letter case (and a
// joined system's signal may share a name) side by side in one group: the
// signal store lists each of them, and each change touches that one only.
TEST_F(Store, SignalsOfOneNameInAGroupAreEachListedAndChanged)
{
    auto ids = [](const TVK_RESOURCE_LIST &list) {
        std::vector<std::wstring> out;
        for (const auto &r : list)
            out.push_back(r->oid);
        std::sort(out.begin(), out.end());
        return out;
    };
    struct Case {
        const char *what;
        std::function<void(store::CResourceStorage &)> change;
        std::vector<std::wstring> expected;
    } cases[] = {
        {"none", [](store::CResourceStorage &) {}, {L"S1", L"S2", L"S3"}},
        {"added", [](store::CResourceStorage &s) { s.OnResourceAdded(L"G1", Res(RT_SIGNAL, L"S4", L"Cam")); },
         {L"S1", L"S2", L"S3", L"S4"}},
        {"modified", [](store::CResourceStorage &s) { s.OnResourceModified(L"G1", Res(RT_SIGNAL, L"S2", L"cam")); },
         {L"S1", L"S2", L"S3"}},
        {"renamed", [](store::CResourceStorage &s) { s.OnResourceModified(L"G1", Res(RT_SIGNAL, L"S2", L"other")); },
         {L"S1", L"S2", L"S3"}},
        {"deleted", [](store::CResourceStorage &s) { s.OnResourceDeleted(L"G1", Res(RT_SIGNAL, L"S2", L"cam")); },
         {L"S1", L"S3"}},
        {"moved out", [](store::CResourceStorage &s) { s.OnResourceMoved(L"G2", Res(RT_SIGNAL, L"S3", L"CAM"), L"G1"); },
         {L"S1", L"S2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        store::ClearResourceStorages();
        auto agent = new CountingAgent(RT_SIGNAL);
        agent->groupAnswer = {Res(RT_SIGNAL, L"S1", L"cam"), Res(RT_SIGNAL, L"S2", L"cam"), Res(RT_SIGNAL, L"S3", L"CAM")};
        RegisterLocalResourceAgent(agent);
        std::wstring group = L"G1";
        TVK_RESOURCE_LIST out;
        EnumLocalResourceByGroup(RT_SIGNAL, group, out);
        c.change(*store::GetResourceStorage(RT_SIGNAL));
        EnumLocalResourceByGroup(RT_SIGNAL, group, out);
        EXPECT_EQ(agent->byGroup, 1) << "from memory";
        EXPECT_EQ(ids(out), c.expected);
    }
}

TEST_F(Store, AllSignalRemovesAGroupsSignalsAndReloadTagRefetches)
{
    auto agent = new CountingAgent(RT_SIGNAL);
    agent->groupAnswer = {Res(RT_SIGNAL, L"S1", L"one"), Res(RT_SIGNAL, L"S2", L"two"), Res(RT_GROUP, L"G9", L"sub")};
    RegisterLocalResourceAgent(agent);
    std::wstring group = L"G1";
    TVK_RESOURCE_LIST out;
    EnumLocalResourceByGroup(RT_SIGNAL, group, out);
    EXPECT_EQ(Names(out), (std::vector<std::wstring>{L"one", L"sub", L"two"}));
    EnumLocalResourceByGroup(RT_SIGNAL, group, out);
    EXPECT_EQ(agent->byGroup, 1);
    // The reload tag drops and refetches; the caller's id loses it.
    agent->groupAnswer = {Res(RT_SIGNAL, L"S3", L"three")};
    group = L"G1####";
    EnumLocalResourceByGroup(RT_SIGNAL, group, out);
    EXPECT_EQ(group, L"G1");
    EXPECT_EQ(Names(out), (std::vector<std::wstring>{L"three"}));
    TVK_RESOURCE_PTR found;
    EXPECT_FALSE(FindLocalResourceByID(RT_SIGNAL, L"S1", found));
    // "all-signal" clears the group's signals from both indexes.
    auto storage = store::GetResourceStorage(RT_SIGNAL);
    {
        std::unique_lock lock(storage->dataLock);
        storage->Remove(group, Res(RT_SIGNAL, L"ALL-SIGNAL", L""));
    }
    const int asked = agent->details;
    EXPECT_FALSE(FindLocalResourceByID(RT_SIGNAL, L"S3", found));
    EXPECT_EQ(agent->details, asked + 1);
    EnumLocalResourceByGroup(RT_SIGNAL, group, out); // emptied: served as loaded-but-empty → asks again
    EXPECT_EQ(agent->byGroup, 3);
}

TEST_F(Store, ReplacingARecordKeepsOldHoldersAndReKeysTheName)
{
    auto storage = store::GetResourceStorage(RT_SIGNAL);
    auto first = Res(RT_SIGNAL, L"S1", L"old");
    std::wstring root;
    {
        std::unique_lock lock(storage->dataLock);
        storage->PutInGroup(root, first, nullptr);
        storage->PutInGroup(root, Res(RT_SIGNAL, L"S1", L"new"), nullptr);
    }
    EXPECT_EQ(first->name, L"old");
    CountingAgent any(RT_SIGNAL);
    UnregisterLocalResourceAgent(&any); // no agent now: misses stay misses
    TVK_RESOURCE_PTR found;
    EXPECT_TRUE(FindLocalResourceByName(RT_SIGNAL, L"new", found));
    EXPECT_FALSE(FindLocalResourceByName(RT_SIGNAL, L"old", found));
    // Without an agent changes of the type are ignored.
    std::unique_lock lock(storage->dataLock);
    EXPECT_FALSE(storage->PutInGroup(root, Res(RT_SIGNAL, L"S9", L"nine"), nullptr));
}

TEST_F(Store, FindThroughTheTypeNamedInTheIdAndCutAfterPipe)
{
    auto procs = new CountingAgent(RT_PROCESSOR);
    procs->typeAnswer = {Res(RT_PROCESSOR, L"RT_PROCESSOR.X", L"p")};
    RegisterLocalResourceAgent(procs);
    TVK_RESOURCE_PTR found;
    EXPECT_TRUE(FindLocalResourceByID(RT_PROCNDECOLLATOR, L"part|RT_PROCESSOR.X", found));
    EXPECT_EQ(found->oid, L"RT_PROCESSOR.X");
    // Asked under the wrong type: found through the type its id names.
    auto signals = new CountingAgent(RT_SIGNAL);
    RegisterLocalResourceAgent(signals);
    EXPECT_TRUE(FindLocalResourceByID(RT_SIGNAL, L"RT_PROCESSOR.X", found));
}

} // namespace

namespace {

class Recorder : public CIResourceNotifier {
public:
    void OnMultiModify(const std::wstring &g, const std::vector<TVK_RESOURCE_PTR> &r) override
    {
        seen.push_back("multi " + Narrow(g) + " " + std::to_string(r.size()));
    }
    void OnDelete(const std::wstring &g, const TVK_RESOURCE_PTR &r) override
    {
        seen.push_back("delete " + Narrow(g + L" " + r->oid));
    }
    void OnMove(const std::wstring &, const std::wstring &g, const TVK_RESOURCE_PTR &r) override
    {
        seen.push_back("move " + Narrow(g + L" " + r->oid));
    }
    void OnModify(const std::wstring &g, const TVK_RESOURCE_PTR &r) override
    {
        seen.push_back("modify " + Narrow(g + L" " + r->oid));
    }
    void OnAdd(const std::wstring &g, const TVK_RESOURCE_PTR &r) override
    {
        seen.push_back("add " + Narrow(g + L" " + r->oid));
    }
    TVK_RES_TYPE GetResourceType() override { return RT_SIGNAL; }
    static std::string Narrow(const std::wstring &w) { return std::string(w.begin(), w.end()); }
    std::vector<std::string> seen;
};

std::shared_ptr<SIGNAL_RESOURCE> Signal(const std::wstring &id, const std::wstring &name)
{
    auto s = std::make_shared<SIGNAL_RESOURCE>();
    s->type = RT_SIGNAL;
    s->oid = id;
    s->name = name;
    return s;
}

TEST_F(Store, ModifiedSignalInTwoGroupsAndOnlineStates)
{
    Recorder rec;
    RegisterLocalResourceINotifier(&rec);
    auto storage = store::GetResourceStorage(RT_SIGNAL);
    auto cam = Signal(L"S1", L"cam");
    {
        std::unique_lock lock(storage->dataLock);
        std::wstring g1 = L"G1", g2 = L"G2";
        storage->PutInGroup(g1, cam, nullptr);
        storage->PutInGroup(g2, cam, nullptr);
    }
    // Not logged in: add notifications are withheld, the store still takes the record.
    storage->OnResourceAdded(L"", Signal(L"S2", L"two"));
    TVK_RESOURCE_PTR found;
    EXPECT_TRUE(FindLocalResourceByID(RT_SIGNAL, L"S2", found));
    // Modified for G1: G2's child is re-keyed, OnModify for G1 then G2.
    storage->OnResourceModified(L"G1", Signal(L"S1", L"renamed"));
    std::wstring g2 = L"G2";
    TVK_RESOURCE_LIST members;
    EnumLocalResourceByGroup(RT_SIGNAL, g2, members);
    // Online states: the signal in two groups is told per group, the added one
    // in the root group; another type's entry changes nothing.
    auto msg = std::make_shared<MSG_DEVICE_ONLINE_STATUS>();
    msg->list.push_back(std::make_shared<DEVICE_ONLINE_STATUS>(DEVICE_ONLINE_STATUS{L"S1", RT_SIGNAL, false}));
    msg->list.push_back(std::make_shared<DEVICE_ONLINE_STATUS>(DEVICE_ONLINE_STATUS{L"S2", RT_SIGNAL, false}));
    msg->list.push_back(std::make_shared<DEVICE_ONLINE_STATUS>(DEVICE_ONLINE_STATUS{L"X", RT_CUBE, false}));
    StartLocalResourceListeners();
    MONITOR_EVENT e;
    e.event = &EVENT_DEVICE_ONLINE_STATUS;
    e.in = msg.get();
    EXPECT_EQ(InvokeTVKEvent(&e), 0);
    StopLocalResourceListeners();
    EXPECT_EQ(rec.seen, (std::vector<std::string>{"modify G1 S1", "modify G2 S1", "multi G1 1", "multi G2 1",
                                                  "multi RT_SIGNAL.ROOT.ID 1"}));
    FindLocalResourceByID(RT_SIGNAL, L"S1", found);
    EXPECT_FALSE(dynamic_cast<SIGNAL_RESOURCE *>(found.get())->online);
    UnRegisterLocalResourceINotifier(&rec);
}

} // namespace

namespace {

class SearchingAgent : public CountingAgent {
public:
    using CountingAgent::CountingAgent;
    std::uint64_t SearchResource(bool like, bool, std::list<const wchar_t *> *names, TVK_RESOURCE_LIST *out,
                                 unsigned timeoutMs, int *) override
    {
        lastLike = like;
        lastTimeout = timeoutMs;
        lastName = names->front();
        *out = typeAnswer;
        return 0;
    }
    bool lastLike = false;
    unsigned lastTimeout = 0;
    std::wstring lastName;
};

TEST_F(Store, FuzzySearchEntersWhatItFinds)
{
    auto agent = new SearchingAgent(RT_SIGNAL);
    RegisterLocalResourceAgent(agent);
    auto storage = store::GetResourceStorage(RT_SIGNAL);
    auto stored = Res(RT_SIGNAL, L"S1", L"cam");
    {
        std::unique_lock lock(storage->dataLock);
        storage->IndexRecord(stored);
    }
    agent->typeAnswer = {Res(RT_SIGNAL, L"S1", L"cam"), Res(RT_SIGNAL, L"S2", L"cam two"),
                         Res(RT_SIGNAL, L"S3", L"cam")};
    TVK_RESOURCE_LIST out{Res(RT_SIGNAL, L"stale", L"stale")};
    BlurFindLocalResourceByName(RT_SIGNAL, L"ca", out, false, nullptr);
    EXPECT_EQ(out.size(), 3u);
    EXPECT_TRUE(agent->lastLike);
    EXPECT_EQ(agent->lastTimeout, 18000u);
    EXPECT_EQ(agent->lastName, L"ca");
    int id = 0;
    BlurFindLocalResourceByName(RT_SIGNAL, L"cam", out, true, &id);
    EXPECT_FALSE(agent->lastLike);
    EXPECT_EQ(agent->lastTimeout, 0xFFFFFFFFu);
    agent->typeAnswer.clear();
    const int asked = agent->details;
    TVK_RESOURCE_PTR found;
    // An id already stored keeps its record; a new one enters by id; a taken name stays the first record's.
    EXPECT_TRUE(FindLocalResourceByID(RT_SIGNAL, L"S1", found));
    EXPECT_EQ(found, stored);
    EXPECT_TRUE(FindLocalResourceByID(RT_SIGNAL, L"S2", found));
    EXPECT_TRUE(FindLocalResourceByID(RT_SIGNAL, L"S3", found));
    EXPECT_TRUE(FindLocalResourceByName(RT_SIGNAL, L"cam", found));
    EXPECT_EQ(found->oid, L"S1");
    EXPECT_EQ(agent->details, asked);
}

} // namespace

namespace {

class MultiAgent : public CountingAgent {
public:
    using CountingAgent::CountingAgent;
    void GetMultiResourceDetail(const std::list<const std::wstring *> &ids, const std::list<const wchar_t *> &names,
                                bool, TVK_RESOURCE_LIST &out) override
    {
        ++multi;
        for (const auto *id : ids)
            askedIds.push_back(*id);
        for (const auto *n : names)
            askedNames.push_back(n);
        for (const auto &r : typeAnswer)
            out.push_back(r);
    }
    int multi = 0;
    std::vector<std::wstring> askedIds, askedNames;
};

TEST_F(Store, MultiFindsAskOnceForTheirMisses)
{
    auto agent = new MultiAgent(RT_USER);
    RegisterLocalResourceAgent(agent);
    auto storage = store::GetResourceStorage(RT_USER);
    {
        std::unique_lock lock(storage->dataLock);
        storage->IndexRecord(Res(RT_USER, L"U1", L"Ann"));
    }
    agent->typeAnswer = {Res(RT_USER, L"U2", L"bob"), Res(RT_USER, L"U9", L"zed")};
    const std::wstring u1 = L"U1", u2 = L"U2", forced = L"U3.FORCE";
    TVK_RESOURCE_LIST out;
    FindLocalMultiResourceByID(RT_USER, {&u1, &u2, &forced, nullptr}, out);
    EXPECT_EQ(agent->multi, 1);
    EXPECT_EQ(agent->askedIds, (std::vector<std::wstring>{L"U2"})); // ".FORCE" skipped entirely
    EXPECT_EQ(out.size(), 3u);
    // Names: the store's compare ignores case for users; names never answered are reported.
    std::list<std::pair<const wchar_t *, TVK_RESOURCE_PTR>> pairs;
    std::list<const wchar_t *> notFound;
    const wchar_t *ann = L"ANN";
    const wchar_t *carl = L"carl";
    agent->typeAnswer.clear();
    FindLocalMultiResourceByNameEx(RT_USER, {ann, carl}, pairs, notFound);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs.front().first, ann);
    EXPECT_EQ(pairs.front().second->oid, L"U1");
    ASSERT_EQ(notFound.size(), 1u);
    EXPECT_EQ(notFound.front(), carl);
    std::map<std::wstring, TVK_RESOURCE_PTR> byId{{L"U2", nullptr}};
    FindLocalMultiResourceByIDEx(RT_USER, {&u1, &u2}, byId);
    EXPECT_EQ(byId.size(), 2u);
    EXPECT_EQ(byId[L"U2"], nullptr); // an id already in the map keeps its entry
}


// Inside a listed scope a miss asks for no id: the type is listed once per
// scope and what the listing lacks is not found; outside, misses are asked
// for again as before.
TEST_F(Store, InsideAListedScopeMissesListTheTypeOnceAndAskForNoId)
{
    auto agent = new MultiAgent(RT_USER);
    RegisterLocalResourceAgent(agent);
    agent->typeAnswer = {Res(RT_USER, L"U1", L"ann"), Res(RT_USER, L"U2", L"bob")};
    const std::wstring u1 = L"U1", u2 = L"U2", gone = L"U7";
    {
        LocalStoreListedScope scope;
        TVK_RESOURCE_LIST out;
        FindLocalMultiResourceByID(RT_USER, {&u2, &gone}, out);
        EXPECT_EQ(Names(out), (std::vector<std::wstring>{L"bob"}));
        TVK_RESOURCE_PTR one;
        EXPECT_TRUE(FindLocalResourceByID(RT_USER, L"U1", one));
        EXPECT_FALSE(FindLocalResourceByID(RT_USER, L"U7", one));
        EXPECT_FALSE(FindLocalResourceByName(RT_USER, L"carl", one));
        {
            LocalStoreListedScope inner; // the outer scope's listing holds
            out.clear();
            FindLocalMultiResourceByID(RT_USER, {&gone}, out);
            EXPECT_TRUE(out.empty());
        }
        // A type the scope has not met is listed too, once.
        auto signals = new MultiAgent(RT_SIGNAL);
        RegisterLocalResourceAgent(signals);
        EXPECT_FALSE(FindLocalResourceByID(RT_SIGNAL, L"S1", one));
        EXPECT_FALSE(FindLocalResourceByID(RT_SIGNAL, L"S2", one));
        EXPECT_EQ(signals->byType, 1);
        EXPECT_EQ(signals->details, 0);
        EXPECT_EQ(signals->multi, 0);
    }
    EXPECT_EQ(agent->byType, 1);
    EXPECT_EQ(agent->details, 0);
    EXPECT_EQ(agent->multi, 0);

    // Outside the scope a miss asks for its id again.
    TVK_RESOURCE_LIST out;
    FindLocalMultiResourceByID(RT_USER, {&u1, &gone}, out);
    EXPECT_EQ(agent->multi, 1);
    EXPECT_EQ(agent->askedIds, (std::vector<std::wstring>{L"U7"}));
    TVK_RESOURCE_PTR one;
    FindLocalResourceByID(RT_USER, L"U7", one);
    EXPECT_EQ(agent->details, 1);
}

} // namespace

namespace {

class ParentAgent : public CountingAgent {
public:
    using CountingAgent::CountingAgent;
    void FindLocalResourceParentGroup(const TVK_RES_TYPE &, const std::wstring &, QUERY_PARENT_GROUP &out) override
    {
        ++asked;
        // As the master answers: the nearest group first, then its parent.
        out.groups = {Res(RT_GROUP, L"GA", L"A"), Res(RT_GROUP, L"GB", L"B")};
        out.leaf = Res(RT_SIGNAL, L"S1", L"cam");
    }
    int asked = 0;
};

TEST_F(Store, ParentGroupPath)
{
    auto agent = new ParentAgent(RT_SIGNAL);
    RegisterLocalResourceAgent(agent);
    std::wstring path;
    FindLocalResourceParentGroup(RT_SIGNAL, L"RT_SIGNAL.ROOT.ID", path, nullptr);
    EXPECT_EQ(path, L"\\");
    EXPECT_EQ(agent->asked, 0);
    path.clear();
    QUERY_PARENT_GROUP out;
    FindLocalResourceParentGroup(RT_SIGNAL, L"S1", path, &out);
    EXPECT_EQ(path, L"\\B\\A") << "from the root down";
    ASSERT_TRUE(out.leaf);
    TVK_RESOURCE_PTR found;
    EXPECT_TRUE(FindLocalResourceByID(RT_SIGNAL, L"GB", found)); // entered in the store
}

} // namespace

// The host program's scene, as a client program exports it.
namespace {
bool g_insideScene = false;
}
PLEXA_EXTERN_C bool GetSceneId(std::wstring *out)
{
    if (out && g_insideScene)
        *out = L"RT_SCENE.S1";
    return g_insideScene;
}

namespace {

class SceneRecorder : public Recorder {
public:
    void OnMultiModify(const std::wstring &g, const std::vector<TVK_RESOURCE_PTR> &r) override
    {
        Recorder::OnMultiModify(g, r);
        scenes = r;
    }
    TVK_RES_TYPE GetResourceType() override { return RT_SCENE; }
    std::vector<TVK_RESOURCE_PTR> scenes;
};

std::shared_ptr<MSG_UPDATE_SCENE> SceneUpdate(bool add, const std::wstring &scene, std::list<TYPED_RESOURCE_LIST> lists)
{
    auto m = std::make_shared<MSG_UPDATE_SCENE>();
    m->isAdd = add;
    m->scenes.push_back(SCENE_UPDATE_ENTRY{scene, std::move(lists)});
    return m;
}

TYPED_RESOURCE_LIST Typed(int type, TVK_RESOURCE_LIST entries)
{
    TYPED_RESOURCE_LIST t;
    t.type = type;
    t.entries = std::move(entries);
    return t;
}

void RaiseSceneUpdate(const std::shared_ptr<MSG_UPDATE_SCENE> &m)
{
    TVKMSG_LIST list{m};
    MONITOR_EVENT e;
    e.event = &EVENT_SCENE_UPDATED;
    e.in = &list;
    ASSERT_EQ(InvokeTVKEvent(&e), 0);
}

class SceneUpdates : public Store {
protected:
    void SetUp() override
    {
        g_insideScene = false;
        scene = std::make_shared<SCENE_RESOURCE>();
        scene->oid = L"RT_SCENE.S1";
        scene->type = RT_SCENE;
        scene->name = L"hall";
        scene->resources.push_back(Res(RT_SIGNAL, L"S0", L"old"));
        auto storage = store::GetResourceStorage(RT_SCENE);
        std::unique_lock lock(storage->dataLock);
        std::wstring group = L"GS";
        storage->PutInGroup(group, scene, nullptr);
    }
    void TearDown() override
    {
        StopLocalResourceListeners();
        UnRegisterLocalResourceINotifier(&scenes);
        UnRegisterLocalResourceINotifier(&signals);
        Store::TearDown();
    }
    static std::vector<std::wstring> Members(const TVK_RESOURCE_PTR &r)
    {
        std::vector<std::wstring> ids;
        for (const auto &m : dynamic_cast<const SCENE_RESOURCE &>(*r).resources)
            ids.push_back(m->oid);
        return ids;
    }
    std::shared_ptr<SCENE_RESOURCE> scene;
    SceneRecorder scenes;
    Recorder signals;
};

TEST_F(SceneUpdates, MembersChangeInACopyAndHoldersKeepTheOldList)
{
    RegisterLocalResourceINotifier(&scenes);
    StartLocalResourceListeners();
    TVK_RESOURCE_PTR held;
    ASSERT_TRUE(FindLocalResourceByID(RT_SCENE, L"RT_SCENE.S1", held));
    auto group = std::make_shared<GROUP_RESOURCE>();
    group->oid = L"G7";
    group->type = RT_GROUP;
    group->leaf = RT_MODE;
    RaiseSceneUpdate(SceneUpdate(
        true, L"RT_SCENE.S1",
        {Typed(RT_SIGNAL, {Res(RT_SIGNAL, L"S1", L"cam")}), Typed(RT_MODE, {Res(RT_MODE, L"M1", L"day"), group})}));
    // The holder's record and its list are untouched; the store holds the new list.
    EXPECT_EQ(Members(held), (std::vector<std::wstring>{L"S0"}));
    TVK_RESOURCE_PTR now;
    ASSERT_TRUE(FindLocalResourceByID(RT_SCENE, L"RT_SCENE.S1", now));
    EXPECT_NE(now, held);
    EXPECT_EQ(Members(now), (std::vector<std::wstring>{L"S0", L"S1", L"M1", L"G7"}));
    ASSERT_EQ(scenes.scenes.size(), 1u);
    EXPECT_EQ(scenes.scenes[0], now);
    // The scene's group lists the new record too.
    TVK_RESOURCE_PTR gs;
    ASSERT_TRUE(FindLocalResourceByID(RT_SCENE, L"GS", gs));
    auto g = std::dynamic_pointer_cast<store::INNER_TVK_RESOURCE_GROUP>(gs);
    ASSERT_TRUE(g);
    {
        std::shared_lock lock(store::GetResourceStorage(RT_SCENE)->dataLock);
        ASSERT_EQ(g->Children().size(), 1u);
        EXPECT_EQ(g->Children().begin()->second, now);
    }
    // Removal by exact id; an unknown scene is skipped, the notification still comes.
    RaiseSceneUpdate(SceneUpdate(false, L"RT_SCENE.S1",
                                 {Typed(RT_SIGNAL, {Res(RT_SIGNAL, L"S0", L""), Res(RT_SIGNAL, L"s1", L"")})}));
    ASSERT_TRUE(FindLocalResourceByID(RT_SCENE, L"RT_SCENE.S1", now));
    EXPECT_EQ(Members(now), (std::vector<std::wstring>{L"S1", L"M1", L"G7"}));
    RaiseSceneUpdate(SceneUpdate(true, L"RT_SCENE.NONE", {Typed(RT_SIGNAL, {Res(RT_SIGNAL, L"S5", L"")})}));
    EXPECT_EQ(scenes.seen, (std::vector<std::string>{"multi  1", "multi  1", "multi  0"}));
    // Outside a scene the members' own stores are left alone.
    TVK_RESOURCE_PTR signal;
    CountingAgent none(RT_SIGNAL);
    UnregisterLocalResourceAgent(&none);
    EXPECT_FALSE(FindLocalResourceByID(RT_SIGNAL, L"S1", signal));
}

TEST_F(SceneUpdates, InsideASceneMembersEnterAndLeaveTheirRootGroups)
{
    g_insideScene = true;
    RegisterLocalResourceINotifier(&scenes);
    RegisterLocalResourceINotifier(&signals);
    StartLocalResourceListeners();
    auto group = std::make_shared<GROUP_RESOURCE>();
    group->oid = L"G7";
    group->type = RT_GROUP;
    group->leaf = RT_SIGNAL;
    auto plain = Res(RT_GROUP, L"G8", L"plain"); // a type-1 record that is no group record: not filed
    RaiseSceneUpdate(SceneUpdate(true, L"RT_SCENE.S1",
                                 {Typed(RT_SIGNAL, {Res(RT_SIGNAL, L"S1", L"cam"), group, plain}),
                                  Typed(RT_MODE, {Res(RT_MODE, L"M1", L"day")})}));
    CountingAgent none(RT_SIGNAL);
    UnregisterLocalResourceAgent(&none); // from here a miss stays a miss
    CountingAgent noModes(RT_MODE);
    UnregisterLocalResourceAgent(&noModes);
    TVK_RESOURCE_PTR found;
    EXPECT_TRUE(FindLocalResourceByID(RT_SIGNAL, L"S1", found));
    EXPECT_TRUE(FindLocalResourceByID(RT_SIGNAL, L"G7", found));
    EXPECT_FALSE(FindLocalResourceByID(RT_SIGNAL, L"G8", found));
    EXPECT_TRUE(FindLocalResourceByID(RT_MODE, L"M1", found));
    // Removal: the member leaves the signal root group (agent back for the store to take the change).
    RegisterLocalResourceAgent(new CountingAgent(RT_SIGNAL));
    RaiseSceneUpdate(SceneUpdate(false, L"RT_SCENE.S1", {Typed(RT_SIGNAL, {Res(RT_SIGNAL, L"S1", L"cam")})}));
    // Not logged in: adds are withheld by the visibility rule, the delete is told.
    EXPECT_EQ(signals.seen, (std::vector<std::string>{"delete RT_SIGNAL.ROOT.ID S1"}));
    EXPECT_EQ(scenes.seen, (std::vector<std::string>{"multi  1", "multi  1"}));
}

} // namespace

namespace {

class RightAgent : public CountingAgent {
public:
    using CountingAgent::CountingAgent;
    bool GetUserRight(const std::wstring &user, TVK_RES_TYPE type, const std::wstring &resource,
                      std::shared_ptr<USER_RIGHT> &out) override
    {
        ++asked;
        if (resource == L"missing")
            return false;
        auto right = std::make_shared<RESOURCE_RIGHT>();
        right->type = type;
        right->oids.insert(user + L"/" + resource);
        out = right;
        return true;
    }
    std::atomic<int> asked{0};
};

TEST_F(Store, UserRightsAreCachedAndDroppedByUserAndType)
{
    auto agent = new RightAgent(RT_SIGNAL);
    RegisterLocalResourceAgent(agent);
    USER_RIGHT_PTR right;
    ASSERT_EQ(LookUpLocalUserRightByID(L"U1", RT_SIGNAL, L"G1", right), LocalLookup::kFound);
    EXPECT_EQ(dynamic_cast<RESOURCE_RIGHT &>(*right).oids.count(L"U1/G1"), 1u);
    EXPECT_EQ(LookUpLocalUserRightByID(L"U1", RT_SIGNAL, L"G1", right), LocalLookup::kFound);
    EXPECT_EQ(agent->asked, 1);
    EXPECT_EQ(LookUpLocalUserRightByID(L"U1", RT_SIGNAL, L"missing", right), LocalLookup::kNotFound);
    EXPECT_FALSE(right);
    // A miss is not kept.
    EXPECT_EQ(LookUpLocalUserRightByID(L"U1", RT_SIGNAL, L"missing", right), LocalLookup::kNotFound);
    EXPECT_EQ(agent->asked, 3);
    LookUpLocalUserRightByID(L"U1", RT_SIGNAL, L"", right);
    LookUpLocalUserRightByID(L"u1", RT_SIGNAL, L"G1", right);
    EXPECT_EQ(agent->asked, 5); // keys compare exactly
    // One key goes; an empty resource id drops every right of that user (exact) and type.
    EXPECT_TRUE(DeleteLocalUserRightByID(L"U1", RT_SIGNAL, L"G1"));
    LookUpLocalUserRightByID(L"U1", RT_SIGNAL, L"G1", right);
    EXPECT_EQ(agent->asked, 6);
    EXPECT_TRUE(DeleteLocalUserRightByID(L"U1", RT_SIGNAL, L""));
    LookUpLocalUserRightByID(L"u1", RT_SIGNAL, L"G1", right); // another user's right stays
    EXPECT_EQ(agent->asked, 6);
    LookUpLocalUserRightByID(L"U1", RT_SIGNAL, L"", right);
    LookUpLocalUserRightByID(L"U1", RT_SIGNAL, L"G1", right);
    EXPECT_EQ(agent->asked, 8);
    EXPECT_TRUE(DeleteLocalUserRightByID(L"nobody", RT_SIGNAL, L""));
    // Without an agent a miss asks nothing.
    UnregisterLocalResourceAgent(agent);
    delete agent;
    EXPECT_EQ(LookUpLocalUserRightByID(L"U2", RT_SIGNAL, L"G1", right), LocalLookup::kNotFound);
}

TEST_F(Store, ARightThatCouldNotBeDroppedIsReportedAndStaysCached)
{
    auto agent = new RightAgent(RT_SIGNAL);
    RegisterLocalResourceAgent(agent);
    const std::wstring user = L"RT_USER.operator-one", group = L"RT_GROUP.control-room";
    USER_RIGHT_PTR right;
    ASSERT_EQ(LookUpLocalUserRightByID(user, RT_SIGNAL, group, right), LocalLookup::kFound);
    g_failNextAllocation = true; // the key of the drop cannot be made
    const bool dropped = DeleteLocalUserRightByID(user, RT_SIGNAL, group);
    g_failNextAllocation = false;
    EXPECT_FALSE(dropped) << "a drop that failed is not reported done";
    ASSERT_EQ(LookUpLocalUserRightByID(user, RT_SIGNAL, group, right), LocalLookup::kFound);
    EXPECT_EQ(agent->asked, 1) << "the right is still cached";
    EXPECT_TRUE(DeleteLocalUserRightByID(user, RT_SIGNAL, group));
    ASSERT_EQ(LookUpLocalUserRightByID(user, RT_SIGNAL, group, right), LocalLookup::kFound);
    EXPECT_EQ(agent->asked, 2) << "dropped now";
}

} // namespace

namespace {

// An agent whose detail answer waits until the test lets it go, so a pushed
// change can arrive while a lookup is asking.
class WaitingAgent : public CountingAgent {
public:
    using CountingAgent::CountingAgent;
    bool GetResourceDetail(const std::wstring &id, const std::wstring &name, bool detail,
                           TVK_RESOURCE_PTR &out) override
    {
        // The answer as the master had it when asked.
        const bool found = CountingAgent::GetResourceDetail(id, name, detail, out);
        std::unique_lock l(mu);
        if (hold) {
            asking = true;
            cv.notify_all();
            cv.wait(l, [&] { return !hold; });
        }
        return found;
    }
    void WaitAsking()
    {
        std::unique_lock l(mu);
        cv.wait(l, [&] { return asking; });
    }
    void Release(TVK_RESOURCE_LIST answerAfter)
    {
        std::lock_guard l(mu);
        hold = false;
        typeAnswer = std::move(answerAfter);
        cv.notify_all();
    }
    std::mutex mu;
    std::condition_variable cv;
    bool hold = true, asking = false;
};

// A lookup that asks the agent while a delete or a modify of the record is
// pushed: its (stale) answer is handed to the caller but not stored, so the
// pushed change stands.
TEST_F(Store, APushedChangeWhileALookupAsksIsNotOverwrittenByTheAnswer)
{
    struct Case {
        const char *name;
        bool deleted; // else modified to the name "new"
    };
    for (const Case c : {Case{"delete", true}, Case{"modify", false}}) {
        SCOPED_TRACE(c.name);
        store::ClearResourceStorages();
        auto agent = new WaitingAgent(RT_SIGNAL);
        agent->typeAnswer = {Res(RT_SIGNAL, L"S1", L"old")};
        RegisterLocalResourceAgent(agent);
        auto storage = store::GetResourceStorage(RT_SIGNAL);
        TVK_RESOURCE_PTR asked;
        std::thread lookup([&] { FindLocalResourceByID(RT_SIGNAL, L"S1", asked); });
        agent->WaitAsking();
        if (c.deleted)
            storage->OnResourceDeleted(L"", Res(RT_SIGNAL, L"S1", L"old"));
        else
            storage->OnResourceModified(L"", Res(RT_SIGNAL, L"S1", L"new"));
        // The master holds the changed state now; the lookup's answer is the old one.
        agent->Release(c.deleted ? TVK_RESOURCE_LIST{} : TVK_RESOURCE_LIST{Res(RT_SIGNAL, L"S1", L"new")});
        lookup.join();
        ASSERT_TRUE(asked);
        TVK_RESOURCE_PTR found;
        if (c.deleted) {
            EXPECT_FALSE(FindLocalResourceByID(RT_SIGNAL, L"S1", found)) << "the record stays deleted";
        } else {
            ASSERT_TRUE(FindLocalResourceByID(RT_SIGNAL, L"S1", found));
            EXPECT_EQ(found->name, L"new");
            EXPECT_FALSE(FindLocalResourceByName(RT_SIGNAL, L"old", found));
        }
    }
}

// A notifier unregisters itself and registers another from inside its call:
// nothing waits on itself (the pushed-message thread went on within 3 s),
// and the removed notifier is not called again.
class SelfRemover : public Recorder {
public:
    void OnModify(const std::wstring &g, const TVK_RESOURCE_PTR &r) override
    {
        Recorder::OnModify(g, r);
        UnRegisterLocalResourceINotifier(this);
        RegisterLocalResourceINotifier(&next);
    }
    Recorder next;
};

using core_test::EndsWithin3s;

TEST_F(Store, ANotifierChangesTheNotifiersFromInsideItsCall)
{
    auto rec = std::make_shared<SelfRemover>(); // outlives a delivery left running by a failure
    RegisterLocalResourceINotifier(rec.get());
    auto storage = store::GetResourceStorage(RT_SIGNAL);
    ASSERT_TRUE(EndsWithin3s([storage] { storage->OnResourceModified(L"G1", Signal(L"S1", L"a")); }));
    ASSERT_TRUE(EndsWithin3s([storage] { storage->OnResourceModified(L"G1", Signal(L"S1", L"b")); }));
    EXPECT_EQ(rec->seen, (std::vector<std::string>{"modify G1 S1"}));
    EXPECT_EQ(rec->next.seen, (std::vector<std::string>{"modify G1 S1"}));
    UnRegisterLocalResourceINotifier(&rec->next);
}

// Once UnRegisterLocalResourceINotifier has returned, the notifier is not
// called, also by a delivery that was running on another thread.
class SlowNotifier : public Recorder {
public:
    void OnModify(const std::wstring &, const TVK_RESOURCE_PTR &) override
    {
        inside = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (removed)
            calledAfterRemoval = true;
    }
    std::atomic<bool> inside{false}, removed{false}, calledAfterRemoval{false};
};

TEST_F(Store, ARemovedNotifierIsNeverCalledAfterTheRemovalReturns)
{
    SlowNotifier slow;
    RegisterLocalResourceINotifier(&slow);
    auto storage = store::GetResourceStorage(RT_SIGNAL);
    std::atomic<bool> stop{false};
    std::thread pusher([&] {
        while (!stop)
            storage->OnResourceModified(L"G1", Signal(L"S1", L"a"));
    });
    while (!slow.inside)
        std::this_thread::yield();
    UnRegisterLocalResourceINotifier(&slow);
    slow.removed = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stop = true;
    pusher.join();
    EXPECT_FALSE(slow.calledAfterRemoval);
}

} // namespace

namespace {

// A signal moved from G1 to G2 is no longer a member of G1: a delete in its
// new group removes it from the store (it is in no other group).
TEST_F(Store, AMovedSignalLeavesItsOldGroup)
{
    RegisterLocalResourceAgent(new CountingAgent(RT_SIGNAL));
    auto storage = store::GetResourceStorage(RT_SIGNAL);
    auto cam = Signal(L"S1", L"cam");
    {
        std::unique_lock lock(storage->dataLock);
        std::wstring g1 = L"G1";
        storage->PutInGroup(g1, cam, nullptr); // G1 unknown: a placeholder holds it
    }
    storage->OnResourceMoved(L"G2", cam, L"G1");
    TVK_RESOURCE_PTR found;
    ASSERT_TRUE(FindLocalResourceByID(RT_SIGNAL, L"S1", found));
    storage->OnResourceDeleted(L"G2", cam);
    EXPECT_FALSE(FindLocalResourceByID(RT_SIGNAL, L"S1", found)) << "not kept as a member of G1";
}

} // namespace
