// Resource changes against the fake plug-ins: one batch per database, per
// record results, messages only for stored records, delegates after the
// batch with no manager lock held, no password in any message.
#include "test_env.h"

#include <QSV_CommonHelper/EnumTables.h>

#include <gtest/gtest.h>

#include <algorithm>

using namespace qsv;
using namespace resmgrtest;

namespace {

// Fixture that gives each test a fresh runtime directory and manager with two fake databases:
// main, and inter, whose ids begin with INTERTVK. The tests call the manager, then read the fakes'
// state directly, and may also seed rows there, which bypasses the manager. Members are destroyed
// in reverse order, so the manager goes before the directory its plug-ins were loaded from.
class Changes : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir.AddPlugin("fake_main");
        dir.AddPlugin("fake_inter");
        ASSERT_EQ(mgr.Init(dir.path()), kOk);
        main = &dir.State("fake_main");
        inter = &dir.State("fake_inter");
    }
    // Records a delegate saw, and whether the batch had closed and no lock was held.
    void Watch(DelegateKind kind, int type)
    {
        // The delegate only notes what it saw. Batch and lock state must be sampled here, while
        // the manager is calling, because after the call returns the batches are closed in any
        // case.
        mgr.AddResourceDelegate(
            kind, type, std::make_unique<FunctionDelegate>([this](const TVK_RESOURCE_LIST &l) {
                std::lock_guard g(main->lock);
                delegateCalls.push_back({l, main->openBatches == 0 && inter->openBatches == 0, mgr.LocksFree()});
            }));
    }
    // Looks at committed rows: a record put during a batch waits in the fake's Batch and reaches
    // rows only in DllResDBEndBatch. It takes the state's lock itself, so the tests call it
    // outside their own locked blocks.
    bool Stored(FakeState &s, const std::wstring &id)
    {
        std::lock_guard l(s.lock);
        return s.rows.count(id) != 0;
    }
    // One run of a delegate. The two flags describe the moment of the call, not the state when the
    // test reads them.
    struct Call {
        TVK_RESOURCE_LIST records;
        bool batchClosed;
        bool locksFree;
    };
    RuntimeDir dir;
    CTVKResourceMgr mgr;
    FakeState *main = nullptr;
    FakeState *inter = nullptr;
    std::vector<Call> delegateCalls;
};

// The record named "fail" sits in the middle, so the test shows both that an earlier success is
// kept and that later records are still tried. With two stored and one refused, the call answers
// kResSomeFailed instead of the database's code.
TEST_F(Changes, AddOneBatchPerCallFailingRecordLeavesNoRow)
{
    Watch(DelegateKind::Added, RT_SIGNAL);
    OPRESULT_LIST results;
    TVKMSG_LIST messages;
    TVKRESULT r = mgr.AddResource(L"RT_USER.admin", L"G.SIGNAL",
                                  {Signal(L"A", L"a"), Signal(L"B", L"fail"), Signal(L"C", L"c")}, results, messages);
    EXPECT_EQ(r, ResCode(kResSomeFailed));
    ASSERT_EQ(results.size(), 3u);
    auto it = results.begin();
    EXPECT_EQ((*it++)->status, 0u);
    EXPECT_EQ((*it)->Code(), 0x0004000100000077ull) << "the database's own code is passed on";
    EXPECT_TRUE(Stored(*main, L"A"));
    EXPECT_FALSE(Stored(*main, L"B"));
    EXPECT_TRUE(Stored(*main, L"C"));
    {
        std::lock_guard l(main->lock);
        // The fake adds " (no batch)" to an add made while no batch is open, so this exact list
        // proves a single batch and also that the three adds ran inside it.
        const std::vector<std::string> want = {"begin", "add:A", "add:B", "add:C", "end"};
        EXPECT_EQ(main->events, want);
    }
    ASSERT_EQ(messages.size(), 2u);
    for (auto &m : messages) {
        auto *msg = dynamic_cast<MSG_RESOURCE *>(m.get());
        ASSERT_NE(msg, nullptr);
        EXPECT_EQ(msg->code, MESSAGE_ADD_RESOURCE);
        EXPECT_EQ(msg->groupid, L"G.SIGNAL");
        EXPECT_EQ(msg->user, L"RT_USER.admin");
        EXPECT_NE(msg->resource->oid, L"B");
    }
    ASSERT_EQ(delegateCalls.size(), 1u);
    // One run carries both stored records; the delegate is not run once per record.
    EXPECT_EQ(delegateCalls[0].records.size(), 2u);
    EXPECT_TRUE(delegateCalls[0].batchClosed);
    EXPECT_TRUE(delegateCalls[0].locksFree);
}

TEST_F(Changes, TypeChecksAndAllFailing)
{
    OPRESULT_LIST results;
    TVKMSG_LIST messages;
    auto untyped = Signal(L"X", L"x");
    untyped->type = 0;
    auto mode = std::make_shared<MODE_RESOURCE>();
    mode->oid = L"M";
    EXPECT_EQ(mgr.AddResource(L"u", L"G.SIGNAL", {untyped, mode}, results, messages), ResCode(kResNoType))
        << "all failed: the first failure's code";
    // status is compared with the bare number, while Code() and the returned result are compared
    // with values that include the part ResCode adds. The mode's type is not set above, yet it
    // must count as typed: otherwise this would be kResNoType.
    EXPECT_EQ(results.back()->status, kResTypeNotAllowed);
    EXPECT_TRUE(messages.empty());
}

// A signal under the other system's prefix is left out without counting as a failure: the call
// still answers kOk, and only the missing row and the missing message show that it was skipped.
TEST_F(Changes, InterSystemRuleIsPerRecord)
{
    OPRESULT_LIST results;
    TVKMSG_LIST messages;
    EXPECT_EQ(mgr.AddResource(L"u", L"G.SIGNAL", {Signal(L"A", L"a"), Signal(L"INTERTVK.R", L"r")}, results, messages),
              kOk);
    EXPECT_TRUE(Stored(*main, L"A"));
    EXPECT_FALSE(Stored(*main, L"INTERTVK.R")) << "another system's record is not stored here";
    ASSERT_EQ(messages.size(), 1u) << "the stored record keeps its message";
    EXPECT_EQ(dynamic_cast<MSG_RESOURCE &>(*messages.front()).resource->oid, L"A");
}

// The request names the other system's record first, so a manager that sent the whole list to the
// database of its first record, or to the main one, would fail here.
TEST_F(Changes, MixedListReachesEachRecordsOwnDatabase)
{
    {
        std::lock_guard l(main->lock);
        main->rows[L"A"] = {Signal(L"A", L"a"), L"G.SIGNAL"};
    }
    {
        std::lock_guard l(inter->lock);
        inter->rows[L"INTERTVK.R"] = {Signal(L"INTERTVK.R", L"r"), L"INTERTVK.G"};
    }
    OPRESULT_LIST results;
    TVKMSG_LIST messages;
    EXPECT_EQ(mgr.ModifyResource(RT_SIGNAL, {Signal(L"INTERTVK.R", L"r2"), Signal(L"A", L"a2")}, results, messages),
              kOk);
    ASSERT_EQ(messages.size(), 2u);
    // The request carries no group. DllModifyResource fills it in from the stored row, and the
    // messages keep the order of the request: first INTERTVK.G, then G.SIGNAL.
    EXPECT_EQ(dynamic_cast<MSG_RESOURCE &>(*messages.front()).groupid, L"INTERTVK.G");
    EXPECT_EQ(dynamic_cast<MSG_RESOURCE &>(*messages.back()).groupid, L"G.SIGNAL");
    std::lock_guard l1(main->lock);
    EXPECT_EQ(main->rows[L"A"].record->name, L"a2");
    // Uses count because operator[] on the map would create the very row whose absence is checked.
    EXPECT_EQ(main->rows.count(L"INTERTVK.R"), 0u);
    std::lock_guard l2(inter->lock);
    EXPECT_EQ(inter->rows[L"INTERTVK.R"].record->name, L"r2");
}

// A change that must be stored whole cannot be when its records live in two
// databases (they commit apart): it is refused before anything is written,
// every record answering so, and nothing is announced. Each database's own
// whole change still goes through.
TEST_F(Changes, AWholeChangeSpanningTwoDatabasesIsRefusedWhole)
{
    {
        std::lock_guard l(main->lock);
        main->rows[L"A"] = {Signal(L"A", L"a"), L"G.SIGNAL"};
    }
    {
        std::lock_guard l(inter->lock);
        inter->rows[L"INTERTVK.R"] = {Signal(L"INTERTVK.R", L"r"), L"INTERTVK.G"};
    }
    // Counts the batches begun so far. Comparing with a count taken just before the calls keeps
    // the check independent of batches opened earlier.
    auto beginsBefore = [](FakeState &s) {
        std::lock_guard l(s.lock);
        return std::count(s.events.begin(), s.events.end(), std::string("begin"));
    };
    const auto mainBegins = beginsBefore(*main), interBegins = beginsBefore(*inter);
    OPRESULT_LIST results;
    TVKMSG_LIST messages;
    const TVK_RESOURCE_LIST both{Signal(L"INTERTVK.R", L"r2"), Signal(L"A", L"a2")};
    // The last argument asks for the change to be stored whole. Without it, the same kind of mixed
    // list is accepted and split between the databases, as MixedListReachesEachRecordsOwnDatabase
    // shows.
    EXPECT_NE(mgr.ModifyResource(RT_SIGNAL, both, results, messages, true, true), kOk);
    ASSERT_EQ(results.size(), 2u);
    for (const auto &r : results)
        EXPECT_EQ(r->Code(), ResCode(kResSpansDatabases));
    EXPECT_TRUE(messages.empty());
    // Cleared so that the loop below can see only the delete's answers and not those of the
    // modify.
    results.clear();
    EXPECT_NE(mgr.DeleteResource(L"u", both, results, messages, L"", true), kOk);
    for (const auto &r : results)
        EXPECT_EQ(r->Code(), ResCode(kResSpansDatabases));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(beginsBefore(*main), mainBegins) << "no batch was begun";
    EXPECT_EQ(beginsBefore(*inter), interBegins);
    {
        std::lock_guard l1(main->lock);
        EXPECT_EQ(main->rows[L"A"].record->name, L"a");
        std::lock_guard l2(inter->lock);
        EXPECT_EQ(inter->rows[L"INTERTVK.R"].record->name, L"r");
    }

    results.clear();
    // The same request for a whole change succeeds here because its one record lives in a single
    // database.
    EXPECT_EQ(mgr.ModifyResource(RT_SIGNAL, {Signal(L"A", L"a3")}, results, messages, true, true), kOk);
    std::lock_guard l(main->lock);
    EXPECT_EQ(main->rows[L"A"].record->name, L"a3");
}

// The last mode is kept in no database: its delete is refused with its own
// status (never passed over as done), the others go their own way.
TEST_F(Changes, DeleteReportsGroupsAndRefusesTheLastMode)
{
    {
        std::lock_guard l(main->lock);
        main->rows[L"A"] = {Signal(L"A", L"a"), L"G.SIGNAL"};
    }
    Watch(DelegateKind::Deleted, RT_SIGNAL);
    OPRESULT_LIST results;
    TVKMSG_LIST messages;
    auto last = std::make_shared<TVK_RESOURCE>(L"RT_MODE.x.last-", RT_MODE, L"", 0);
    // Three outcomes in one call: A has a row and is deleted, the last mode is refused by the
    // manager, and Z has no row, so the fake fails it. One success among failures gives
    // kResSomeFailed.
    EXPECT_EQ(mgr.DeleteResource(L"u", {Signal(L"A", L"a"), last, Signal(L"Z", L"z")}, results, messages),
              ResCode(kResSomeFailed));
    ASSERT_EQ(results.size(), 3u) << "a result for each record";
    EXPECT_EQ((*std::next(results.begin()))->record, last);
    EXPECT_EQ((*std::next(results.begin()))->Code(), ResCode(kResLastStateKept)) << "the last mode is refused";
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages.front()->code, MESSAGE_DELETE_RESOURCE);
    // The request named no group. DllDelResource fills an empty group from the row it erases,
    // which is how the message can tell clients where the record was.
    EXPECT_EQ(dynamic_cast<MSG_RESOURCE &>(*messages.front()).groupid, L"G.SIGNAL") << "the database's group";
    EXPECT_FALSE(Stored(*main, L"A"));
    ASSERT_EQ(delegateCalls.size(), 1u);
    EXPECT_TRUE(delegateCalls[0].batchClosed);
}

// The failing group G.BAD comes once before and once after a good one, so neither order may stop
// the other group or attach its message to the wrong group.
TEST_F(Changes, DeleteSignalOfGroupAnswersPerGroup)
{
    struct Case {
        std::vector<std::wstring> groups;
        std::vector<std::wstring> messageGroups;
    } cases[] = {{{L"G.BAD", L"G.SIGNAL"}, {L"G.SIGNAL"}},
                 {{L"G.SIGNAL", L"G.BAD"}, {L"G.SIGNAL"}},
                 {{L"G.SIGNAL", L"G.MODE"}, {L"G.SIGNAL", L"G.MODE"}}};
    for (auto &c : cases) {
        TVK_RESOURCE_LIST groups;
        for (auto &g : c.groups)
            groups.push_back(std::make_shared<TVK_RESOURCE>(g, RT_GROUP, g, 0));
        OPRESULT_LIST results;
        TVKMSG_LIST messages;
        // No signals are stored, and G.MODE is not even a group of signals, yet both good groups
        // get a message: it announces that the deletion succeeded for the group, not that rows
        // were removed.
        mgr.DeleteSignalOfGroup(L"u", groups, results, messages);
        EXPECT_EQ(results.size(), c.groups.size());
        std::vector<std::wstring> got;
        for (auto &m : messages) {
            auto &msg = dynamic_cast<MSG_RESOURCE_DELETE &>(*m);
            // The message carries the placeholder id "all-signal" instead of listing signals, so a
            // receiver has to take the emptied group from groupid.
            EXPECT_EQ(msg.resource->oid, L"all-signal");
            got.push_back(msg.groupid);
        }
        EXPECT_EQ(got, c.messageGroups);
    }
}

TEST_F(Changes, MoveBuildsMessageFromTheStoredRecord)
{
    {
        std::lock_guard l(main->lock);
        main->rows[L"A"] = {Signal(L"A", L"a"), L"G.BAD"};
    }
    OPRESULT_LIST results;
    TVKMSG_LIST messages;
    // The request's record has an empty name on purpose. DllMoveResource hands back only the old
    // group, so the name "a" in the message can come only from the stored record.
    EXPECT_EQ(mgr.MoveResource(L"u", L"G.SIGNAL", {Signal(L"A", L"")}, results, messages), kOk);
    ASSERT_EQ(messages.size(), 1u);
    auto &m = dynamic_cast<MSG_RESOURCE_MOVE &>(*messages.front());
    EXPECT_EQ(m.groupid, L"G.BAD");
    EXPECT_EQ(m.newgroupid, L"G.SIGNAL");
    EXPECT_EQ(m.resource->name, L"a");
}

TEST_F(Changes, PasswordNeverLeavesInMessagesOrLookups)
{
    {
        std::lock_guard l(main->lock);
        // DllInitResDB sets up no group for users. G.USER gets its leaf type here, before the add,
        // because an add is checked against the type its group holds.
        main->leaf[L"G.USER"] = RT_USER;
    }
    auto user = std::make_shared<USER_RESOURCE>();
    user->oid = L"RT_USER.op";
    user->name = L"op";
    user->type = RT_USER;
    user->password = L"pbkdf2-sha256$1$salt$hash";
    OPRESULT_LIST results;
    TVKMSG_LIST messages;
    ASSERT_EQ(mgr.AddResource(L"u", L"G.USER", {user}, results, messages), kOk);
    ASSERT_EQ(messages.size(), 1u);
    auto *sent = dynamic_cast<const USER_RESOURCE *>(dynamic_cast<MSG_RESOURCE &>(*messages.front()).resource.get());
    ASSERT_NE(sent, nullptr);
    // The record in the message must be a copy: blanking the shared object would also wipe the
    // password in the caller's record, which the check after this one rules out.
    EXPECT_TRUE(sent->password.empty());
    EXPECT_EQ(user->password, L"pbkdf2-sha256$1$salt$hash") << "the caller's record is not changed";

    // The fake hands out its stored object; the manager must answer with copies.
    auto found = std::dynamic_pointer_cast<USER_RESOURCE>(mgr.FindResource(RT_USER, L"RT_USER.op"));
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->password.empty());
    TVK_RESOURCE_LIST all;
    mgr.EnumResource(nullptr, RT_USER, all, 1);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_TRUE(dynamic_cast<USER_RESOURCE &>(*all.front()).password.empty());
    std::wstring hash;
    // Looked up by user name, not by id. It comes last for a reason: had one of the lookups above
    // blanked the stored object instead of a copy, the hash would be gone by now.
    EXPECT_TRUE(mgr.GetUserPasswordHash(L"op", hash));
    EXPECT_EQ(hash, L"pbkdf2-sha256$1$salt$hash");
}

// A server record is the exception to the prefix rule: its id begins with INTERTVK., but it is
// stored in the main database, and the inter-system database is only told about it.
TEST_F(Changes, OutsideResourceServersReachTheirDatabaseAfterCommit)
{
    auto server = std::make_shared<V3RD_RESOURCE_SERVER>();
    server->oid = L"INTERTVK.srv1";
    server->type = RT_3RDRESOURCESERVER;
    server->model = L"intertvk.";
    server->extra[L"HostIp"] = L"10.1.2.3";
    mgr.SetLocalAddressProvider([] { return std::vector<std::string>{"127.0.0.1"}; });
    OPRESULT_LIST results;
    TVKMSG_LIST messages;
    ASSERT_EQ(mgr.AddResource(L"u", L"G.SIGNAL", {server}, results, messages), kOk);
    EXPECT_TRUE(Stored(*main, L"INTERTVK.srv1")) << "outside servers are stored in the main database";
    EXPECT_TRUE(mgr.FindResource(RT_3RDRESOURCESERVER, L"INTERTVK.srv1"))
        << "and found there by id, though the inter-system database's id prefixes it";
    ASSERT_EQ(mgr.DeleteResource(L"u", {server}, results, messages), kOk);
    {
        std::lock_guard l(inter->lock);
        // The exact list also shows that the inter-system database saw no batch and no record
        // write, only the two notices.
        const std::vector<std::string> want = {"server-add:INTERTVK.srv1", "server-del:INTERTVK.srv1"};
        EXPECT_EQ(inter->events, want);
    }
    // A link to this very system (one of its addresses, on its command port
    // or on none) is refused; another master on this computer is not. A text
    // that is no port is no port to the link either (it stays unconnected):
    // both read it by ParsePortText.
    mgr.SetCommandPortProvider([] { return std::set<int>{8989}; });
    struct Case {
        const wchar_t *port;
        TVKRESULT result;
    } cases[] = {{nullptr, ResCode(kResLinkToSelf)}, {L"8989", ResCode(kResLinkToSelf)}, {L"9100", kOk},
                 {L"8989x", kOk}};
    int n = 2;
    for (const auto &c : cases) {
        server->extra[L"HostIp"] = L"127.0.0.1";
        // The same server object serves every case, so the port of the case before has to be
        // removed; otherwise a case without a port would inherit it.
        server->extra.erase(L"Port");
        if (c.port)
            server->extra[L"Port"] = c.port;
        // A new id per case, srv2 to srv5, because the fake refuses an add whose id is already
        // taken and that code would hide the answer under test.
        server->oid = L"INTERTVK.srv" + std::to_wstring(n++);
        results.clear();
        EXPECT_EQ(mgr.AddResource(L"u", L"G.SIGNAL", {server}, results, messages), c.result)
            << (c.port ? "port " : "no port");
    }
}

TEST_F(Changes, ApplicationSignalChecks)
{
    auto app = Signal(L"APP1", L"app");
    app->output = 18;
    OPRESULT_LIST results;
    TVKMSG_LIST messages;
    EXPECT_EQ(mgr.AddResource(L"u", L"G.SIGNAL", {app}, results, messages), ResCode(kResAppWithoutCommand));
    app->extra[L"command"] = L"  C:\\Tools\\VIEWER.EXE -full";
    // The same id is added again, so this also shows that the refused add above left no row; a
    // leftover would answer with the code for a taken id.
    EXPECT_EQ(mgr.AddResource(L"u", L"G.SIGNAL", {app}, results, messages), kOk);
    // The comparison lives in the set, not in the function: both sides are lowered before
    // comparing, so VIEWER.EXE finds the entry viewer.exe.
    std::set<std::wstring, bool (*)(const std::wstring &, const std::wstring &)> set(
        [](const std::wstring &a, const std::wstring &b) {
            std::wstring x = a, y = b;
            for (auto &c : x)
                c = towlower(c);
            for (auto &c : y)
                c = towlower(c);
            return x < y;
        });
    set.insert(L"viewer.exe");
    // Leading blanks are skipped, the program ends at the blank before -full, and the folders are
    // dropped, which leaves VIEWER.EXE. In the next line the quotes keep the blank in "my tools"
    // from ending the path, and forward slashes separate folders too.
    EXPECT_TRUE(CompareProgramFileName(L"  C:\\Tools\\VIEWER.EXE -full", set));
    EXPECT_TRUE(CompareProgramFileName(L"\"/opt/my tools/Viewer.exe\" x", set));
    // Only the program itself counts: viewer.exe is an argument here, so it does not match.
    EXPECT_FALSE(CompareProgramFileName(L"other.exe viewer.exe", set));
    EXPECT_FALSE(CompareProgramFileName(L"", set));
}

// A plug-in without the write functions still loads, and Init answers kOk. The lack shows only
// when something is written, and it must then surface as kResNotSupported with no message and no
// delegate run.
TEST_F(Changes, MissingWriteFunctionIsNeverStored)
{
    RuntimeDir other;
    other.AddPlugin("fake_nowrite");
    CTVKResourceMgr bare;
    ASSERT_EQ(bare.Init(other.path()), kOk);
    int delegateRuns = 0;
    bare.AddResourceDelegate(DelegateKind::Added, RT_SIGNAL,
                             std::make_unique<FunctionDelegate>([&](const TVK_RESOURCE_LIST &) { ++delegateRuns; }));
    OPRESULT_LIST results;
    TVKMSG_LIST messages;
    EXPECT_EQ(bare.AddResource(L"u", L"G.SIGNAL", {Signal(L"A", L"a")}, results, messages), ResCode(kResNotSupported));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(delegateRuns, 0);
    EXPECT_EQ(bare.ModifyResource(RT_SIGNAL, {Signal(L"A", L"a")}, results, messages), ResCode(kResNotSupported));
    EXPECT_EQ(bare.DeleteResource(L"u", {Signal(L"A", L"a")}, results, messages), ResCode(kResNotSupported));
    EXPECT_TRUE(messages.empty());
}

TEST_F(Changes, KeyedDataAnswersTheCombinedResult)
{
    // An empty list of pairs is an invalid request here, unlike the empty lists given to
    // ModifyValue and AddResToScene, which answer kOk.
    EXPECT_EQ(mgr.UpdateDataInResDB(L"any", {}), ResCode(kResInvalidRequest));
    EXPECT_EQ(mgr.UpdateDataInResDB(L"any", {{L"bad", L"1"}, {L"good", L"2"}}), ResCode(kResSomeFailed))
        << "a failing pair is not hidden by a later success";
    EXPECT_EQ(mgr.UpdateDataInResDB(L"any", {{L"good", L"3"}}), kOk);
    TEXT_PAIR_LIST pairs{{L"good", L""}};
    // This is the plug-in's own success code passed through: with 0x40001 in the upper half it
    // reads 0x0004000100000000, so it is not equal to the manager's plain result and must not be
    // compared with kOk.
    EXPECT_EQ(mgr.GetDataFromResDB(L"any", pairs, true), ResCode(kResOk, 0x40001));
    EXPECT_EQ(pairs.front().second, L"3");
    // After the prefix XML_UI. a known type name is expected; an unknown one is refused for
    // updates and deletions alike.
    EXPECT_EQ(mgr.UpdateDataInResDB(L"XML_UI.NOSUCHTYPE", {{L"m", L"x"}}), ResCode(kResInvalidRequest));
    std::list<std::wstring> names{L"a"};
    EXPECT_EQ(mgr.DeleteDataInResDB(L"XML_UI.NOSUCHTYPE", names), ResCode(kResInvalidRequest));
    // The list of names is emptied even though the request was refused, so a caller that needs the
    // names afterwards has to keep a copy.
    EXPECT_TRUE(names.empty());
}

// Stored scripts reach the matrix controllers and stored custom data the
// wall registry, after the batch; refused pairs and other key kinds do not.
TEST_F(Changes, StoredKeyedDataReachesControllersAndWalls)
{
    struct Seen {
        std::wstring name, text;
        bool batchClosed;
        // Comparing whole entries includes batchClosed, so a sink called while a batch is still
        // open fails the comparisons below even when name and text are right.
        bool operator==(const Seen &) const = default;
    };
    std::vector<Seen> scripts, walls;
    auto closed = [&] {
        std::lock_guard l(main->lock);
        return main->openBatches == 0;
    };
    mgr.SetMatrixScriptSink([&](const std::wstring &n, const std::wstring &t) {
        scripts.push_back({n, t, closed()});
        return kOk;
    });
    mgr.SetWallParamSink([&](const std::wstring &n, const std::wstring &t) { walls.push_back({n, t, closed()}); });

    EXPECT_EQ(mgr.UpdateDataInResDB(L"x.script_matrix", {{L"M-8", L"s1"}, {L"bad", L"s2"}}), ResCode(kResSomeFailed));
    EXPECT_EQ(mgr.UpdateDataInResDB(L"wall", {{L"W1#OSD", L"on"}, {L"bad", L"v"}}), ResCode(kResSomeFailed));
    // A key of a third kind, stored under a known type name. Neither sink may see it, which the
    // two exact lists below confirm.
    mgr.UpdateDataInResDB(L"XML_UI.RT_MATRIX", {{L"M-8", L"<xml_ui/>"}});
    EXPECT_EQ(scripts, (std::vector<Seen>{{L"M-8", L"s1", true}}));
    EXPECT_EQ(walls, (std::vector<Seen>{{L"W1#OSD", L"on", true}}));

    // A stored script that a running controller refused is not in use: the
    // answer says so, for that pair only.
    const TVKRESULT refusal = 0x0001000100003008ull;
    mgr.SetMatrixScriptSink([&](const std::wstring &n, const std::wstring &) { return n == L"M-9" ? refusal : kOk; });
    // With one pair the controller's refusal is returned unchanged. In the next call M-8 succeeds
    // beside the refused M-9, so the combined kResSomeFailed takes its place.
    EXPECT_EQ(mgr.UpdateDataInResDB(L"x.script_matrix", {{L"M-9", L"s3"}}), refusal);
    EXPECT_EQ(mgr.UpdateDataInResDB(L"x.script_matrix", {{L"M-8", L"s4"}, {L"M-9", L"s5"}}), ResCode(kResSomeFailed));
    EXPECT_EQ(mgr.UpdateDataInResDB(L"x.script_matrix", {{L"M-8", L"s6"}}), kOk);
    mgr.SetMatrixScriptSink({});
}

TEST(BroadcastSink, MessagesGoThroughOneFunction)
{
    std::vector<int> codes;
    SetBroadcastSink([&](std::shared_ptr<TVKMSG> m) { codes.push_back(m->code); });
    TVKMSG_LIST list;
    list.push_back(std::make_unique<MSG_RESOURCE>(MESSAGE_ADD_RESOURCE));
    list.push_back(std::make_unique<MSG_RESOURCE_DELETE>());
    BroadcastMessages(list);
    // The sink is not tied to a manager object and refers to the local vector codes, so it has to
    // be removed before the test returns.
    SetBroadcastSink({});
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(codes, (std::vector<int>{MESSAGE_ADD_RESOURCE, MESSAGE_DELETE_RESOURCE}));
}

// Messages written ahead for the sink go out between those before and
// after them, all three lists emptied; written for the broadcaster (no sink
// set then), they and those around them go there, not to a sink set since.
TEST(BroadcastSink, MessagesWrittenAheadGoBetweenThoseBeforeAndAfter)
{
    // Each pass sets the sink at a different time: before PrepareMessages in the first, only after
    // it in the second. What changes is just the route fixed when the messages were written.
    for (const bool sinkWhenWritten : {true, false}) {
        SCOPED_TRACE(sinkWhenWritten ? "sink set when written" : "sink set only when sent");
        std::vector<int> codes;
        auto sink = [&](std::shared_ptr<TVKMSG> m) { codes.push_back(m->code); };
        if (sinkWhenWritten)
            SetBroadcastSink(sink);
        TVKMSG_LIST ahead, before, after;
        ahead.push_back(std::make_unique<MSG_RESOURCE>(MESSAGE_MODIFY_RESOURCE));
        ahead.push_back(std::make_unique<MSG_RESOURCE>(MESSAGE_MODIFY_RESOURCE));
        PreparedMessages prepared = PrepareMessages(ahead);
        EXPECT_TRUE(ahead.empty());
        EXPECT_FALSE(prepared.Empty());
        // From here both passes have the same sink set. If the second pass still delivers nothing
        // to it, the decision must have come from the prepared messages.
        SetBroadcastSink(sink);
        before.push_back(std::make_unique<MSG_RESOURCE>(MESSAGE_ADD_RESOURCE));
        after.push_back(std::make_unique<MSG_RESOURCE_DELETE>());
        BroadcastMessages(before, prepared, after);
        SetBroadcastSink({});
        EXPECT_TRUE(before.empty());
        EXPECT_TRUE(after.empty());
        EXPECT_TRUE(prepared.Empty());
        // The prepared pair must land in the middle: add from before, the two modifies written
        // ahead, then delete from after.
        if (sinkWhenWritten)
            EXPECT_EQ(codes, (std::vector<int>{MESSAGE_ADD_RESOURCE, MESSAGE_MODIFY_RESOURCE, MESSAGE_MODIFY_RESOURCE,
                                               MESSAGE_DELETE_RESOURCE}));
        else
            EXPECT_TRUE(codes.empty());
    }
}

} // namespace

// The fake refuses a taken id as the real database does: the second add of
// an id fails with the database's code, keeps the first record and is not
// announced.
TEST_F(Changes, AddOfATakenIdIsRefusedAndNotAnnounced)
{
    OPRESULT_LIST results;
    TVKMSG_LIST messages;
    ASSERT_EQ(mgr.AddResource(L"RT_USER.admin", L"G.SIGNAL", {Signal(L"T", L"first")}, results, messages), kOk);
    // Both lists are emptied so that the check for no messages concerns only the second add and
    // not the one announced by the first.
    results.clear();
    messages.clear();
    TVKRESULT r = mgr.AddResource(L"RT_USER.admin", L"G.SIGNAL", {Signal(L"T", L"second")}, results, messages);
    // The only record failed, so the database's own code for a taken id comes back unchanged
    // instead of kResSomeFailed.
    EXPECT_EQ(r, 0x0004000100001003ull);
    EXPECT_TRUE(messages.empty());
    std::lock_guard l(main->lock);
    EXPECT_EQ(main->rows.at(L"T").record->name, L"first");
}

// A database plug-in without the online-value or scene functions stores
// nothing: the call answers "not supported" and announces nothing, instead
// of a success nothing stands behind.
TEST_F(Changes, OnlineValuesAndScenesWithoutTheDatabaseFunctionAnswerNotSupported)
{
    std::vector<std::shared_ptr<TVKMSG>> sent;
    mgr.SetMessageSink([&](std::shared_ptr<TVKMSG> m) { sent.push_back(std::move(m)); });
    const TVKRESULT notSupported = ResCode(kResNotSupported);
    EXPECT_EQ(mgr.ModifyValue({DEVICE_ONLINE_ITEM{L"RT_SIGNAL.a", 0, true}}), notSupported);
    // With nothing to store, the missing database function does not matter: an empty list
    // succeeds. The same holds for the empty scene list below.
    EXPECT_EQ(mgr.ModifyValue({}), kOk);
    const std::list<SCENE_ITEM> items{SCENE_ITEM{L"RT_SCENE.s1", {}}};
    EXPECT_EQ(mgr.AddResToScene(L"RT_USER.admin", items), notSupported);
    EXPECT_EQ(mgr.RemoveResFromScene(L"RT_USER.admin", items), notSupported);
    EXPECT_EQ(mgr.AddResToScene(L"RT_USER.admin", {}), kOk);
    EXPECT_TRUE(sent.empty());
    // The manager is a fixture member and outlives this test body, while the sink refers to the
    // local list sent, so it is taken out first.
    mgr.SetMessageSink({});
}


// A further database's records change where no change of this manager is
// seen (a joined system's records): while one lists records, a shared list
// is read every time and shows what it holds now; with the main database
// alone, the list is read once.
TEST_F(Changes, ASharedListIsReadEveryTimeWhileAFurtherDatabaseListsRecords)
{
    {
        std::lock_guard l(main->lock);
        main->rows[L"A"] = {Signal(L"A", L"a"), L"G.SIGNAL"};
    }
    // Taken as a starting value so that the check below measures just the two calls made here.
    const std::uint64_t reads = mgr.SharedEnumReads();
    auto first = mgr.EnumResourceShared(nullptr, RT_SIGNAL);
    EXPECT_EQ(first->size(), 1u);
    {
        std::lock_guard l(inter->lock);
        // Written straight into the fake, so the manager gets no sign that its list is out of
        // date; only reading again can bring this record in.
        inter->rows[L"INTERTVK.R"] = {Signal(L"INTERTVK.R", L"r"), L"INTERTVK.G"};
    }
    auto second = mgr.EnumResourceShared(nullptr, RT_SIGNAL);
    // Two calls, two reads. The first read already had the further database loaded but holding no
    // rows, so an empty one also keeps the list from being reused.
    EXPECT_EQ(mgr.SharedEnumReads(), reads + 2);
    EXPECT_EQ(second->size(), 2u) << "the further database's new record";

    RuntimeDir alone;
    alone.AddPlugin("fake_main", "main_alone");
    CTVKResourceMgr single;
    ASSERT_EQ(single.Init(alone.path()), kOk);
    auto once = single.EnumResourceShared(nullptr, RT_SIGNAL);
    // Compares the shared pointers, not the contents: the second call must hand out the very same
    // list, and the read counter stays at 1.
    EXPECT_EQ(single.EnumResourceShared(nullptr, RT_SIGNAL), once);
    EXPECT_EQ(single.SharedEnumReads(), 1u);
}
