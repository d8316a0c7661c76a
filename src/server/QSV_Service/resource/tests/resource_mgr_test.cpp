// Binding of the "ResDB" plug-ins, choice of database, lookups and the
// use-counted cache of the resource manager.
#include "test_env.h"

#include <QSV_ResourceMgr/LookupMemo.h>
#include <QSV_ResourceMgr/SnapshotMgr.h>

#include <QSV_CommonHelper/EnumTables.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <thread>

using namespace qsv;
using namespace resmgrtest;

namespace {

TEST(ResDBBinding, RefusedLibrariesAreLoggedAndTheRestLoad)
{
    // The folder is declared before the manager, so it is destroyed after it and the plug-in files
    // outlive the manager that loaded them.
    RuntimeDir dir;
    LogCapture log;
    dir.AddPlugin("fake_main", "a_main");
    dir.AddPlugin("fake_noinit", "b_noinit");
    // The path is kept because the file mode has to change after the plug-in is placed and before
    // Init looks at it.
    auto writable = dir.AddPlugin("fake_inter", "c_writable");
    ::chmod(writable.c_str(), 0775); // group-writable: someone else could have replaced it
    // The same library as c_writable under another name, so the file mode is the only thing that
    // separates the refused plug-in from the loaded one.
    dir.AddPlugin("fake_inter", "d_inter");

    CTVKResourceMgr mgr;
    // Two refused libraries must not turn the start into a failure as long as a main database was
    // bound.
    ASSERT_EQ(mgr.Init(dir.path()), kOk);
    ASSERT_TRUE(mgr.MainResDB());
    EXPECT_NE(mgr.MainResDB()->Path().find("a_main"), std::string::npos);
    // Exactly one further database proves that c_writable was not bound. The check is fatal
    // because the next line reads element 0.
    ASSERT_EQ(mgr.FurtherResDBs().size(), 1u);
    EXPECT_NE(mgr.FurtherResDBs()[0]->Path().find("d_inter"), std::string::npos);
    EXPECT_TRUE(log.Contains("b_noinit")) << "missing DllInitResDB must be logged";
    EXPECT_TRUE(log.Contains("DllInitResDB"));
    EXPECT_TRUE(log.Contains("c_writable"));
}

// Three starts, each with its own folder and manager. Two main databases leave the last one by
// file name in charge, while a folder without a main one, or no folder at all, fails Init with
// kResNoMainDatabase.
TEST(ResDBBinding, LaterMainDatabaseWinsAndNoMainFailsStart)
{
    {
        RuntimeDir dir;
        dir.AddPlugin("fake_main", "a");
        dir.AddPlugin("fake_main", "b");
        CTVKResourceMgr mgr;
        ASSERT_EQ(mgr.Init(dir.path()), kOk);
        // The slash and the extension make this match the file name itself, not some letter b
        // elsewhere in the temporary path.
        EXPECT_NE(mgr.MainResDB()->Path().find("/b.so"), std::string::npos);
        // The main database that lost its place is dropped; it does not turn into a further one.
        EXPECT_TRUE(mgr.FurtherResDBs().empty());
    }
    {
        RuntimeDir dir;
        dir.AddPlugin("fake_inter");
        CTVKResourceMgr mgr;
        EXPECT_EQ(mgr.Init(dir.path()), ResCode(kResNoMainDatabase));
    }
    {
        RuntimeDir dir;
        // Removes the plug-in folder that RuntimeDir provides, so Init meets a missing directory
        // instead of an empty one.
        std::filesystem::remove_all(dir.path() / "ResDB");
        CTVKResourceMgr mgr;
        EXPECT_EQ(mgr.Init(dir.path()), ResCode(kResNoMainDatabase));
        // The manager is still queried after its Init failed: the query must return the error code
        // itself.
        XMLUI_ANSWER answer;
        EXPECT_EQ(mgr.GetResourceXmlUI({{RT_SIGNAL, L"m"}}, answer), ResCode(kResNoMainDatabase))
            << "no database answered no description, not an empty one";
    }
}

// The owner is chosen by the prefix "INTERTVK." including its dot and without regard to case.
// "intertvk.RT_SIGNAL.1" therefore goes to the further database, while "INTERTVK" without the dot,
// an ordinary id and an empty id do not.
TEST(ResDBBinding, OwnerSelectionByIdPrefix)
{
    RuntimeDir dir;
    dir.AddPlugin("fake_main");
    dir.AddPlugin("fake_inter");
    CTVKResourceMgr mgr;
    ASSERT_EQ(mgr.Init(dir.path()), kOk);
    auto inter = mgr.FurtherResDBs().at(0);
    struct Case {
        const wchar_t *id;
        bool inter;
    } cases[] = {{L"INTERTVK.x", true},
                 {L"intertvk.RT_SIGNAL.1", true},
                 {L"INTERTVK", false},
                 {L"RT_SIGNAL.1", false},
                 {L"", false}};
    // Compares which database was picked, not its content. The message copies the wide id
    // character by character into a narrow string, which is enough for these plain ASCII ids.
    for (auto &c : cases)
        EXPECT_EQ(mgr.GetResDBForID(c.id) == inter, c.inter) << std::string(c.id, c.id + wcslen(c.id));
    CResDBPtr found;
    // The prefix alone is enough, with nothing behind the dot, whereas an empty id finds no
    // database and is reported as false.
    EXPECT_TRUE(mgr.FindResDBByID(L"intertvk.", found));
    EXPECT_FALSE(mgr.FindResDBByID(L"", found));
}

// fake_main does not export the functions behind these calls, so each answer here is the one the
// binding gives in their place.
TEST(ResDBBinding, MissingFunctionsTakeTheirMissingAnswers)
{
    RuntimeDir dir;
    dir.AddPlugin("fake_main");
    CTVKResourceMgr mgr;
    ASSERT_EQ(mgr.Init(dir.path()), kOk);
    std::shared_ptr<USER_RIGHT> right;
    // A missing right function must never read as success.
    EXPECT_EQ(mgr.GetUserRight(L"RT_USER.u", 7, L"RT_WALL.1", right), ResCode(kResNotSupported));
    // The out pointer must stay null as well, so a caller that looks only at the record cannot
    // mistake the answer for a right.
    EXPECT_FALSE(right);
    EXPECT_EQ(mgr.SetUserRight(L"RT_USER.u", {}, {}), ResCode(kResNotSupported));
    // Nor may a store or a delete that nothing carried out.
    EXPECT_EQ(mgr.SetKVMCodeToDB({{L"FuncID", L"1"}, {L"FuncCode", L"1@C"}}), ResCode(kResNotSupported));
    EXPECT_EQ(mgr.DeleteParamFile(L"file", 1), ResCode(kResNotSupported));
    // The message prints only the key's length, which still tells the three apart: 5, 13 and 16
    // characters.
    for (const wchar_t *key : {L"notes", L"SCRIPT_MATRIX", L"XML_UI.RT_SIGNAL"}) {
        // Built anew for every key, so no call depends on what an earlier one did to the list.
        std::list<std::wstring> names{L"a", L"b"};
        EXPECT_EQ(mgr.DeleteDataInResDB(key, names), ResCode(kResNotSupported)) << std::wstring(key).size();
    }
    // Starts with an entry in it, so that the emptiness check below proves the map was cleared and
    // not merely left alone.
    std::map<std::wstring, std::wstring> code{{L"stale", L"x"}};
    // Nor a read that nothing made: "not supported", not "found nothing".
    EXPECT_EQ(mgr.GetKVMCodeFromDB({{L"SetKvmOptionOid", L"1"}}, code), ResCode(kResNotSupported));
    EXPECT_TRUE(code.empty());
    // No search function: no hits, no crash.
    SEARCH_RESOURCE_LIST hits;
    mgr.SearchResourceByName(nullptr, 0, RT_SIGNAL, 1, {L"x"}, hits, true);
    EXPECT_TRUE(hits.empty());
}

// ---- lookups -------------------------------------------------------------------------

class Lookup : public ::testing::Test {
protected:
    // Binds one main database and gives it two signals in the group G.SIGNAL. A failed Init is
    // fatal here, and GoogleTest then skips the test body, so no test runs with a null state.
    void SetUp() override
    {
        dir.AddPlugin("fake_main");
        ASSERT_EQ(mgr.Init(dir.path()), kOk);
        state = &dir.State("fake_main");
        // The fake's tables are shared with the threads that query it, so the tests touch them
        // only under its lock.
        std::lock_guard l(state->lock);
        state->rows[L"S1"] = {Signal(L"S1", L"one"), L"G.SIGNAL"};
        state->rows[L"S2"] = {Signal(L"S2", L"two"), L"G.SIGNAL"};
    }
    // The order of the members matters: they are destroyed in reverse, so the manager goes before
    // the folder holding its plug-in. The state pointer is borrowed from the folder and never
    // freed here.
    RuntimeDir dir;
    CTVKResourceMgr mgr;
    FakeState *state = nullptr;
};

TEST_F(Lookup, ByIdByNameAndTemplates)
{
    EXPECT_EQ(mgr.FindResource(RT_SIGNAL, L"S1")->name, L"one");
    EXPECT_FALSE(mgr.FindResource(RT_SIGNAL, L"nope"));
    // The arguments after the id are the query option, whether a use is counted, add (true) or
    // release (false), and cache only. S1 is a row of the database, so a null answer shows that
    // the lookup above did not put it into the cache.
    EXPECT_FALSE(mgr.FindResource(RT_SIGNAL, L"S1", 1, false, true, true)) << "cache only asks no database";
    EXPECT_EQ(mgr.FindResourceByName(RT_SIGNAL, L"two")->oid, L"S2");

    // One template for each way a query can go: S1 is found by id, "two" is found by name as S2,
    // the one with neither id nor name is an invalid request, and S9 does not exist. Two of four
    // succeed, so the call as a whole answers kResSomeFailed.
    TVK_RESOURCE_LIST templates{std::make_shared<TVK_RESOURCE>(L"S1", RT_SIGNAL, L"", 0),
                                std::make_shared<TVK_RESOURCE>(L"", RT_SIGNAL, L"two", 0),
                                std::make_shared<TVK_RESOURCE>(L"", RT_SIGNAL, L"", 0),
                                std::make_shared<TVK_RESOURCE>(L"S9", RT_SIGNAL, L"", 0)};
    OPRESULT_LIST results;
    TVK_RESOURCE_LIST found;
    EXPECT_EQ(mgr.QueryResources(nullptr, RT_SIGNAL, templates, results, found, 1), ResCode(kResSomeFailed));
    EXPECT_EQ(found.size(), 2u);
    std::map<std::uint32_t, int> statuses;
    // Counted by status, so the test does not depend on the order in which the results arrive.
    for (auto &r : results)
        ++statuses[r->status];
    EXPECT_EQ(statuses[kResOk], 2);
    EXPECT_EQ(statuses[kResInvalidRequest], 1);
    EXPECT_EQ(statuses[kResNotFound], 1);
}

// Reads the two rows once by their type and once by their group. The group read also reports, in
// leaf, the type of record the group holds.
TEST_F(Lookup, EnumerationByTypeAndGroup)
{
    TVK_RESOURCE_LIST all;
    EXPECT_EQ(mgr.EnumResource(nullptr, RT_SIGNAL, all, 1), kOk);
    EXPECT_EQ(all.size(), 2u);
    TVK_RESOURCE_LIST records, groups;
    int leaf = 0;
    EXPECT_EQ(mgr.EnumResourceByGroup(nullptr, L"G.SIGNAL", records, leaf, groups, true), kOk);
    EXPECT_EQ(leaf, RT_SIGNAL);
    EXPECT_EQ(records.size(), 2u);
}

// A read the database cuts short (rows handed over, then its failure) is
// the database's failure, and the rows it handed over are taken back: the
// caller's list holds only what it held before.
TEST_F(Lookup, AReadCutShortIsTheFailureAndLeavesNoRows)
{
    // A code the manager would not choose by itself, compared whole, so each read has to pass on
    // the database's own answer.
    const TVKRESULT refused = ResCode(0x1001, 0x40001);
    {
        std::lock_guard l(state->lock);
        state->enumAnswer = refused;
    }
    // The list goes in with one record of the caller's. Clearing the whole list after a failure
    // would lose it, so only the rows added by this read may be removed.
    TVK_RESOURCE_LIST all{Signal(L"MINE", L"the caller's own")};
    EXPECT_EQ(mgr.EnumResource(nullptr, RT_SIGNAL, all, 1), refused);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all.front()->oid, L"MINE");
    TVKRESULT r = kOk;
    // The shared form returns a list even when it fails, so a caller can walk it without a null
    // check and learns of the failure from r alone.
    auto shared = mgr.EnumResourceShared(nullptr, RT_SIGNAL, &r);
    EXPECT_EQ(r, refused);
    ASSERT_TRUE(shared);
    EXPECT_TRUE(shared->empty());
    int pages = 0;
    // With one record to a page, the two rows would make two calls. A count of 0 shows that pages
    // are held back until the whole read has succeeded.
    EXPECT_EQ(mgr.EnumResourceInPages(nullptr, RT_SIGNAL, true, 1, [&](TVK_RESOURCE_LIST &) { ++pages; }), refused);
    EXPECT_EQ(pages, 0) << "no page of a failed read is handed on";
    // A group's list (whole and in pages), a page of the type and the detail
    // list alike.
    struct Read {
        // Brings reads with different signatures into one form, so that the same table can be run
        // first against the failing database and then against the working one.
        const char *what;
        std::function<TVKRESULT(TVK_RESOURCE_LIST &)> read;
    };
    const Read reads[] = {
        {"a group's list",
         [&](TVK_RESOURCE_LIST &out) {
             int leaf = 0;
             TVK_RESOURCE_LIST groups;
             return mgr.EnumResourceByGroup(nullptr, L"G.SIGNAL", out, leaf, groups, true);
         }},
        {"a group's list in pages",
         [&](TVK_RESOURCE_LIST &out) {
             int leaf = 0;
             TVK_RESOURCE_LIST groups;
             // Moves each page's records into out, so a page handed on from a failed read would
             // show up in the size check below.
             return mgr.EnumResourceByGroupInPages(nullptr, L"G.SIGNAL", leaf, groups, true, 1,
                                                   [&](TVK_RESOURCE_LIST &page, int) { out.splice(out.end(), page); });
         }},
        {"a page of the type",
         [&](TVK_RESOURCE_LIST &out) {
             return mgr.EnumResourceByBatch(nullptr, RT_SIGNAL, L"", false, 50, true, false, out);
         }},
        {"the detail list", [&](TVK_RESOURCE_LIST &out) { return mgr.EnumDetailResource(RT_SIGNAL, out); }},
    };
    for (const Read &read : reads) {
        TVK_RESOURCE_LIST out{Signal(L"MINE", L"the caller's own")};
        EXPECT_EQ(read.read(out), refused) << read.what;
        EXPECT_EQ(out.size(), 1u) << "nothing read is left behind: " << read.what;
        EXPECT_EQ(out.front()->oid, L"MINE") << read.what;
    }
    {
        std::lock_guard l(state->lock);
        // The same reads must succeed as soon as the database answers again: a failure is not
        // remembered.
        state->enumAnswer = 0;
    }
    for (const Read &read : reads) {
        TVK_RESOURCE_LIST out;
        EXPECT_EQ(read.read(out), kOk) << read.what;
        EXPECT_EQ(out.size(), 2u) << read.what;
    }
    EXPECT_EQ(mgr.EnumResource(nullptr, RT_SIGNAL, all, 1), kOk);
    // The caller's own record plus the two rows: a successful read appends to the list and does
    // not replace its content.
    EXPECT_EQ(all.size(), 3u);
}

// Follows one entry's count: 1 from caching it with counting, 2 after a lookup by id, 3 after a
// lookup by kvmID, then 0 after five releases.
TEST_F(Lookup, UseCountsInTheCacheEntry)
{
    auto cached = Signal(L"INTERTVK.S1", L"remote");
    // Makes the record reachable under the text "42" as well, although its oid is a different one.
    cached->kvmID = 42;
    TVK_RESOURCE_LIST list{cached};
    mgr.CacheResources(list, true);
    EXPECT_EQ(mgr.CachedUses(L"INTERTVK.S1"), 1);
    mgr.FindResource(RT_SIGNAL, L"INTERTVK.S1", 1, true, true);
    mgr.FindResource(RT_SIGNAL, L"42", 1, true, true); // kvmID fall-back counts on the same entry
    EXPECT_EQ(mgr.CachedUses(L"INTERTVK.S1"), 3);

    // Three releases bring the count from 3 to 0 and the last two must leave it there. A result of
    // -1 would be misread, since CachedUses gives that for an id that is not in the cache.
    for (int i = 0; i < 5; ++i)
        mgr.FindResource(RT_SIGNAL, L"INTERTVK.S1", 1, true, false);
    EXPECT_EQ(mgr.CachedUses(L"INTERTVK.S1"), 0) << "never below 0";
    // Releasing publishes a copy carrying "refs"; the record others hold is untouched.
    EXPECT_TRUE(cached->extra.empty());
    // Looks at the cached entry without counting a use. The cast is needed because extra is read
    // through SIGNAL_RESOURCE.
    auto now = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(mgr.FindResource(RT_SIGNAL, L"INTERTVK.S1", 1, false, true));
    ASSERT_TRUE(now);
    EXPECT_EQ(now->extra[L"refs"], L"0");

    // Cached again without counting: only new records stay in the list.
    TVK_RESOURCE_LIST again{cached, Signal(L"N1", L"n1"), Signal(L"N2", L"n2")};
    mgr.CacheResources(again, false);
    EXPECT_EQ(again.size(), 2u);
    // An entry cached without counting is present with 0 uses, which is not the same as being
    // absent.
    EXPECT_EQ(mgr.CachedUses(L"N1"), 0);
}

// The cached record INTERTVK.S7 carries no channel itself. The channel comes from the row S7, the
// same id without its prefix, so the last release has to look up that origin before it can name
// the windows to close.
TEST_F(Lookup, ReleaseOfTheLastUseClosesChannelWindows)
{
    {
        std::lock_guard l(state->lock);
        auto origin = Signal(L"S7", L"origin");
        origin->extra[L"channel"] = L"12";
        state->rows[L"S7"] = {origin, L"G.SIGNAL"};
    }
    std::set<std::uint32_t> closed;
    mgr.SetChannelWindowCloser([&](const std::set<std::uint32_t> &c) {
        // The closer must be called with none of the manager's locks held, otherwise a closer that
        // calls back into the manager could deadlock.
        EXPECT_TRUE(mgr.LocksFree());
        closed = c;
    });
    TVK_RESOURCE_LIST list{Signal(L"INTERTVK.S7", L"remote")};
    mgr.CacheResources(list, true);
    // Takes back the single use counted by CacheResources, so the count falls from 1 to 0 and the
    // closer runs within this call.
    mgr.FindResource(RT_SIGNAL, L"INTERTVK.S7", 1, true, false);
    EXPECT_EQ(closed, std::set<std::uint32_t>{12});
    EXPECT_EQ(mgr.CachedUses(L"INTERTVK.S7"), -1) << "the entry left the cache";
}

// Any id ending in ".last-mode" asks for the last mode, but only for the type RT_MODE. The record
// that comes back carries LastModeId and not the id that was asked for.
TEST_F(Lookup, LastModeComesFromTheSnapshotFile)
{
    auto &snap = CTVKSnapshotMgr::GetInstance();
    // The snapshot manager is one object for the whole process, so its path is set to this test's
    // folder. No file exists there, and the mode is found all the same.
    snap.SetFilePath((dir.path() / "snapshot.xml").wstring());
    auto mode = mgr.FindResource(RT_MODE, L"x.last-mode", 1);
    ASSERT_TRUE(mode);
    EXPECT_EQ(mode->oid, CTVKSnapshotMgr::LastModeId());
    EXPECT_FALSE(mgr.FindResource(RT_SIGNAL, L"x.last-mode", 1));
}

// ---- the lookup memo of window operations ---------------------------------------

class LookupMemo : public Lookup {
protected:
    // Changes a row behind the manager's back: only a new database read sees it.
    void RenameBehind(const std::wstring &id, const std::wstring &name)
    {
        // Puts a new record in the row instead of editing the old one, so pointers handed out
        // earlier keep their values. It also creates the row if the id is new, which the tests use
        // to make a missing record appear.
        std::lock_guard l(state->lock);
        state->rows[id] = {Signal(id, name), L"G.SIGNAL"};
    }
    // Gives a null record a text of its own, so that finding nothing can be compared and printed
    // like any name.
    std::wstring NameOf(const TVK_RESOURCE_PTR &r) { return r ? r->name : L"<none>"; }
};

TEST_F(LookupMemo, HitIsAnEqualSeparateCopyReadOnce)
{
    {
        std::lock_guard l(state->lock);
        // Edited in place, before anything is remembered, so that the copies below have a map
        // whose content can be checked.
        std::static_pointer_cast<SIGNAL_RESOURCE>(state->rows[L"S1"].record)->extra[L"k"] = L"v";
    }
    ResourceLookupMemo memo;
    auto first = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(mgr.FindResource(RT_SIGNAL, L"S1"));
    RenameBehind(L"S1", L"behind");
    auto second = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(mgr.FindResource(RT_SIGNAL, L"S1"));
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    // Equal content at different addresses: each answer is a copy of its own.
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(second->name, L"one") << "answered from the memo, not read again";
    EXPECT_EQ(second->extra, first->extra);
    // What a caller does to its record reaches no other answer.
    first->name = L"changed by a caller";
    second->extra[L"k"] = L"changed too";
    auto third = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(mgr.FindResource(RT_SIGNAL, L"S1"));
    ASSERT_TRUE(third);
    EXPECT_EQ(third->name, L"one");
    EXPECT_EQ(third->extra[L"k"], L"v");
    // A missing record is remembered as missing.
    EXPECT_FALSE(mgr.FindResource(RT_SIGNAL, L"S5"));
    // The row exists from here on, yet the lookup below must still find nothing, because the miss
    // was remembered within this scope.
    RenameBehind(L"S5", L"five");
    EXPECT_FALSE(mgr.FindResource(RT_SIGNAL, L"S5"));
}

// Lookups outside a scope follow each change of the row. Nested scopes act as one: answers last
// until the outermost scope ends, whichever scope read them.
TEST_F(LookupMemo, NothingIsKeptOutsideAScopeNorAfterIt)
{
    EXPECT_FALSE(ResourceLookupMemo::Active());
    EXPECT_EQ(NameOf(mgr.FindResource(RT_SIGNAL, L"S1")), L"one");
    RenameBehind(L"S1", L"behind");
    EXPECT_EQ(NameOf(mgr.FindResource(RT_SIGNAL, L"S1")), L"behind");
    {
        ResourceLookupMemo outer;
        EXPECT_EQ(NameOf(mgr.FindResource(RT_SIGNAL, L"S1")), L"behind");
        {
            ResourceLookupMemo inner; // shares the outer scope's answers
            EXPECT_EQ(NameOf(mgr.FindResource(RT_SIGNAL, L"S2")), L"two");
            // S1 was already read as "behind" in the outer scope, so the inner one has to give
            // that answer and not the new name.
            RenameBehind(L"S1", L"again");
            EXPECT_EQ(NameOf(mgr.FindResource(RT_SIGNAL, L"S1")), L"behind");
        }
        // S2 was first read in the inner scope, which has ended by now. The old name below shows
        // that the answer belongs to the outer scope.
        RenameBehind(L"S2", L"two later");
        EXPECT_TRUE(ResourceLookupMemo::Active());
        EXPECT_EQ(NameOf(mgr.FindResource(RT_SIGNAL, L"S2")), L"two") << "the inner scope's end kept the answers";
    }
    EXPECT_FALSE(ResourceLookupMemo::Active());
    EXPECT_EQ(NameOf(mgr.FindResource(RT_SIGNAL, L"S1")), L"again");
    EXPECT_EQ(NameOf(mgr.FindResource(RT_SIGNAL, L"S2")), L"two later");
}

// What one scope read answers later scopes of any thread, until a change
// through the manager begins or ends (the walls' own window records aside).
TEST_F(LookupMemo, LaterScopesOfAnyThreadShareAnAnswerUntilAChange)
{
    // Asks on a new thread with a scope of its own, both gone when it returns. A repeated old
    // answer can therefore come only from what scopes share. The join makes it right to read name
    // without a lock.
    auto inScope = [&](const std::wstring &id) {
        std::wstring name;
        std::thread([&] {
            ResourceLookupMemo memo;
            name = NameOf(mgr.FindResource(RT_SIGNAL, id));
        }).join();
        return name;
    };
    // Reads how often the fake was queried for S1, which tells a shared answer from a second read
    // that happens to give the same name.
    auto asked = [&] {
        std::lock_guard l(state->lock);
        return state->queriedById[L"S1"];
    };
    EXPECT_EQ(inScope(L"S1"), L"one");
    RenameBehind(L"S1", L"behind");
    // Taken after the first scope has read, so an unchanged count afterwards means the second
    // scope did not query the database.
    const int reads = asked();
    EXPECT_EQ(inScope(L"S1"), L"one") << "read again";
    EXPECT_EQ(asked(), reads);
    EXPECT_EQ(NameOf(mgr.FindResource(RT_SIGNAL, L"S1")), L"behind") << "outside a scope every lookup reads";

    // The walls' window records, stored after every window operation, end nothing.
    auto temp = std::make_shared<MODE_RESOURCE>();
    temp->type = RT_TEMP_WINDOWS;
    temp->oid = L"RT_TEMP_WINDOWS.w";
    OPRESULT_LIST results;
    TVKMSG_LIST messages;
    {
        std::lock_guard l(state->lock);
        // Tells the fake that this group holds window records; a group's leaf is the type of the
        // records in it.
        state->leaf[L"RT_TEMP_WINDOWS.ROOT.ID"] = RT_TEMP_WINDOWS;
    }
    mgr.AddResource(L"RT_USER.admin", L"RT_TEMP_WINDOWS.ROOT.ID", {temp}, results, messages);
    // The row has been called "behind" for some time, and the lookup outside a scope has even read
    // it. The old name shows that neither that read nor the window record replaced the shared
    // answer.
    EXPECT_EQ(inScope(L"S1"), L"one");

    // Any other change, of any record, from any thread, does.
    std::thread([&] {
        // The thread has result lists of its own, so it shares nothing but the manager with the
        // test. S9 is a different record from S1: the change forgets everything and not just what
        // it touched.
        OPRESULT_LIST r;
        TVKMSG_LIST m;
        mgr.AddResource(L"RT_USER.admin", L"G.SIGNAL", {Signal(L"S9", L"nine")}, r, m);
    }).join();
    EXPECT_EQ(inScope(L"S1"), L"behind");
    // A manager that starts again reads its file again.
    RenameBehind(L"S1", L"after the start");
    // Init is called on a manager that is already running, and the shared answers from before must
    // not survive it.
    ASSERT_EQ(mgr.Init(dir.path()), kOk);
    EXPECT_EQ(inScope(L"S1"), L"after the start");
}

// Channel parameters are shared as records are; a batch a caller held and
// ended forgets both, its changes being in the file only once it ended.
TEST_F(LookupMemo, ChannelParametersAreSharedAndABatchsEndForgetsThem)
{
    DEVICE_CHANNEL_KEY key;
    key.deviceid = L"P1";
    key.channel = 2;
    auto paramsBehind = [&](const std::wstring &value) {
        std::lock_guard l(state->lock);
        state->params[L"f|P1|2|0|"] = {{L"brightness", value}};
    };
    auto inScope = [&](auto &&ask) {
        std::wstring answer;
        std::thread([&] {
            ResourceLookupMemo memo;
            answer = ask();
        }).join();
        return answer;
    };
    auto param = [&] {
        // Passed as a variable and set anew for every question, so no question depends on what an
        // earlier call left in it.
        std::wstring file = L"f";
        PARAM_CONTENT_LIST params;
        mgr.LoadSignalParam(L"S1", key, file, params);
        return params.empty() ? std::wstring(L"<none>") : params.front().value;
    };
    auto name = [&] { return NameOf(mgr.FindResource(RT_SIGNAL, L"S1")); };
    paramsBehind(L"10");
    EXPECT_EQ(inScope(param), L"10");
    EXPECT_EQ(inScope(name), L"one");
    paramsBehind(L"20");
    RenameBehind(L"S1", L"behind");
    EXPECT_EQ(inScope(param), L"10") << "read again";
    EXPECT_EQ(param(), L"20") << "outside a scope every question reads";
    // Questions that differ are not answered by each other.
    key.channel = 3;
    EXPECT_EQ(inScope(param), L"<none>");
    // Back to the question whose answer is shared, so that the check after the batch really tests
    // forgetting.
    key.channel = 2;

    CResDBPtr db = mgr.MainResDB();
    ASSERT_TRUE(db);
    // BeginBatch runs first and its result goes straight into EndBatch. The batch is empty, so it
    // is the end itself, not some write inside it, that must drop the shared records and
    // parameters.
    db->EndBatch(db->BeginBatch());
    EXPECT_EQ(inScope(param), L"20");
    EXPECT_EQ(inScope(name), L"behind");
}

// The memo knows S1 as "one" while the row says "behind". Each lookup in the table differs from
// the remembered one in a single point, so the name it returns shows whether the database was
// asked.
TEST_F(LookupMemo, OtherQuestionsAndUseCountsAskTheDatabase)
{
    ResourceLookupMemo memo;
    EXPECT_EQ(NameOf(mgr.FindResource(RT_SIGNAL, L"S1")), L"one");
    RenameBehind(L"S1", L"behind");
    RuntimeDir otherDir; // outlives the manager that loaded its plug-in
    CTVKResourceMgr other;
    otherDir.AddPlugin("fake_main", "fake_other");
    ASSERT_EQ(other.Init(otherDir.path()), kOk);
    {
        std::lock_guard l(otherDir.State("fake_other").lock);
        otherDir.State("fake_other").rows[L"S1"] = {Signal(L"S1", L"other"), L"G.SIGNAL"};
    }
    struct Row {
        const char *what;
        std::function<TVK_RESOURCE_PTR()> find;
        std::wstring expected;
    };
    // The order matters. "cache only" follows the counted use and still finds nothing, so that
    // lookup did not cache S1. "the same question" stands last to show that none of the others
    // replaced the remembered answer.
    const std::vector<Row> rows = {
        {"another type", [&] { return mgr.FindResource(RT_MODE, L"S1"); }, L"behind"},
        {"another query option", [&] { return mgr.FindResource(RT_SIGNAL, L"S1", 0); }, L"behind"},
        {"release mode", [&] { return mgr.FindResource(RT_SIGNAL, L"S1", 1, false, false); }, L"behind"},
        {"name matching", [&] { return mgr.FindResource(RT_SIGNAL, L"S1", 1, false, true, false, true); }, L"behind"},
        {"another manager", [&] { return other.FindResource(RT_SIGNAL, L"S1"); }, L"other"},
        {"a use counted", [&] { return mgr.FindResource(RT_SIGNAL, L"S1", 1, true); }, L"behind"},
        {"cache only", [&] { return mgr.FindResource(RT_SIGNAL, L"S1", 1, false, true, true); }, L"<none>"},
        {"the same question", [&] { return mgr.FindResource(RT_SIGNAL, L"S1"); }, L"one"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(NameOf(row.find()), row.expected) << row.what;
    // A counted lookup keeps nothing for the next uncounted one either.
    RenameBehind(L"S2", L"two counted");
    EXPECT_EQ(NameOf(mgr.FindResource(RT_SIGNAL, L"S2", 1, true)), L"two counted");
    RenameBehind(L"S2", L"two later");
    EXPECT_EQ(NameOf(mgr.FindResource(RT_SIGNAL, L"S2")), L"two later");
}

// Both kinds of remembered answer are tried: a record that was found (S1) and a miss (S3). The
// miss has to be forgotten when S3 is added, and the found record again when it is deleted.
TEST_F(LookupMemo, AWriteInsideTheScopeIsSeenByTheNextRead)
{
    ResourceLookupMemo memo;
    EXPECT_EQ(NameOf(mgr.FindResource(RT_SIGNAL, L"S1")), L"one");
    OPRESULT_LIST results;
    TVKMSG_LIST messages;
    ASSERT_EQ(mgr.ModifyResource(RT_SIGNAL, {Signal(L"S1", L"modified")}, results, messages), kOk);
    EXPECT_EQ(NameOf(mgr.FindResource(RT_SIGNAL, L"S1")), L"modified");
    EXPECT_FALSE(mgr.FindResource(RT_SIGNAL, L"S3"));
    ASSERT_EQ(mgr.AddResource(L"u", L"G.SIGNAL", {Signal(L"S3", L"added")}, results, messages), kOk);
    EXPECT_EQ(NameOf(mgr.FindResource(RT_SIGNAL, L"S3")), L"added");
    // The record to delete is given by its oid; the name is left empty.
    ASSERT_EQ(mgr.DeleteResource(L"u", {Signal(L"S3", L"")}, results, messages), kOk);
    EXPECT_FALSE(mgr.FindResource(RT_SIGNAL, L"S3"));
}

// Every change made through the manager forgets the memo, whatever it
// changed: a record read before it is read again after it.
TEST_F(LookupMemo, EveryKindOfChangeForgetsWhatWasRead)
{
    using Change = std::function<void()>;
    OPRESULT_LIST results;
    TVKMSG_LIST messages;
    // The results are not looked at, because a change must forget even if it fails. Against
    // fake_main the rights, the KVM code and the parameter file delete answer kResNotSupported and
    // still count. None of the entries names S1, so forgetting cannot be tied to the changed
    // record. A new changing method of the manager belongs in this table.
    const std::vector<std::pair<const char *, Change>> changes = {
        {"add", [&] { mgr.AddResource(L"u", L"G.SIGNAL", {Signal(L"S8", L"x")}, results, messages); }},
        {"update", [&] { mgr.UpdateResource(L"u", L"G.SIGNAL", {Signal(L"S8", L"y")}, results, messages); }},
        {"modify", [&] { mgr.ModifyResource(RT_SIGNAL, {Signal(L"S2", L"two")}, results, messages); }},
        {"modify one", [&] { mgr.ModifySingleResource(Signal(L"S2", L"two")); }},
        {"move", [&] { mgr.MoveResource(L"u", L"G.SIGNAL", {Signal(L"S2", L"two")}, results, messages); }},
        {"delete", [&] { mgr.DeleteResource(L"u", {Signal(L"S8", L"")}, results, messages); }},
        {"delete with group",
         [&] { mgr.DeleteResourceWithGroup(L"u", {{Signal(L"S9", L""), L"G.SIGNAL"}}, results, messages); }},
        {"delete signals of a group",
         [&] { mgr.DeleteSignalOfGroup(L"u", {std::make_shared<GROUP_RESOURCE>()}, results, messages); }},
        {"online state", [&] { mgr.ModifyValue({{L"S2", RT_SIGNAL, true}}); }},
        {"scene add", [&] { mgr.AddResToScene(L"u", {{L"SC1", {Signal(L"S2", L"")}}}); }},
        {"scene remove", [&] { mgr.RemoveResFromScene(L"u", {{L"SC1", {Signal(L"S2", L"")}}}); }},
        {"data", [&] { mgr.UpdateDataInResDB(L"any", {{L"good", L"1"}}); }},
        {"data delete",
         [&] {
             std::list<std::wstring> names{L"good"};
             mgr.DeleteDataInResDB(L"any", names);
         }},
        {"parameter file delete", [&] { mgr.DeleteParamFile(L"f", 0); }},
        {"channel parameters", [&] { mgr.UpdateSignalParam(nullptr, L"f", L"S2", DEVICE_CHANNEL_KEY{}, {}); }},
        {"rights", [&] { mgr.SetUserRight(L"RT_USER.u", {}, {}); }},
        {"KVM code", [&] { mgr.SetKVMCodeToDB({{L"k", L"v"}}); }},
        {"group refresh", [&] { mgr.RefreshGroupResource(RT_SIGNAL, L"G.SIGNAL"); }},
        {"property",
         [&] {
             std::wstring data = L"d";
             mgr.ResProperty(L"S2", data);
         }},
        {"cache", [&] {
             TVK_RESOURCE_LIST list{Signal(L"INTERTVK.C", L"c")};
             mgr.CacheResources(list, false);
         }},
        {"cache sweep", [&] {
             TVK_RESOURCE_LIST removed;
             mgr.SweepRemoteCache(removed);
         }},
    };
    ResourceLookupMemo memo;
    int n = 0;
    for (const auto &[what, change] : changes) {
        // Both names of a round carry the same number, since n is raised only after the second has
        // used it: "before 0" and "behind 0", then "before 1" and "behind 1".
        const std::wstring before = L"before " + std::to_wstring(n), behind = L"behind " + std::to_wstring(n++);
        RenameBehind(L"S1", before);
        // One scope spans all the rounds, so without this call the lookup below would still get
        // the name from the round before.
        ResourceLookupMemo::Forget();
        ResourceLookupMemo::ForgetShared(); // what other scopes read before
        // Fills the memo with the old name. Without this read the final check would pass even if
        // the change forgot nothing.
        ASSERT_EQ(NameOf(mgr.FindResource(RT_SIGNAL, L"S1")), before) << what;
        RenameBehind(L"S1", behind);
        change();
        EXPECT_EQ(NameOf(mgr.FindResource(RT_SIGNAL, L"S1")), behind) << what;
    }
}

// Readers count uses while a writer adds and releases entries: every count
// must arrive. Without the lock, or with a plain increment under the shared
// lock, counts get lost (and ThreadSanitizer reports the race).
TEST_F(Lookup, ConcurrentReadersAndWriterKeepExactCounts)
{
    TVK_RESOURCE_LIST list{Signal(L"HOT", L"hot")};
    mgr.CacheResources(list, true); // one use held: the sweep leaves it alone
    constexpr int kReaders = 4, kLoops = 2000;
    // Atomic because the writer reads it while the test thread sets it.
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        int n = 0;
        while (!stop) {
            // The index is raised here, so the release below aims at the next name: the first
            // round caches W0 and releases W1, which is not there yet. W0 is released 49 rounds
            // later, just before it is cached again, so entries keep falling to 0 and the sweep
            // has work to do.
            TVK_RESOURCE_LIST more{Signal(L"W" + std::to_wstring(n++ % 50), L"w")};
            mgr.CacheResources(more, true);
            mgr.FindResource(RT_SIGNAL, L"W" + std::to_wstring(n % 50), 1, true, false);
            TVK_RESOURCE_LIST removed;
            mgr.SweepRemoteCache(removed);
        }
    });
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r)
        readers.emplace_back([&] {
            for (int i = 0; i < kLoops; ++i) {
                auto rec = mgr.FindResource(RT_SIGNAL, L"HOT", 1, true, true);
                // A fatal check inside a thread ends only that thread's function. The uses it no
                // longer counts then also show up in the total at the end.
                ASSERT_TRUE(rec);
                ASSERT_EQ(rec->name, L"hot");
            }
        });
    // The readers are joined before stop is set, so the writer keeps changing the cache for as
    // long as any of them runs.
    for (auto &t : readers)
        t.join();
    stop = true;
    writer.join();
    // 4 readers with 2000 lookups each make 8000 uses, and the one taken by CacheResources at the
    // start brings it to 8001.
    EXPECT_EQ(mgr.CachedUses(L"HOT"), kReaders * kLoops + 1);
}

} // namespace

// The binding's fall-backs: a plug-in without the inter-system and the
// partial query forms answers through its by-id form; one without either name
// search answers with no hits.
TEST(ResDBBinding, QueriesFallBackToTheFormsThePluginHas)
{
    RuntimeDir dir;
    dir.AddPlugin("fake_main", "main");
    CTVKResourceMgr mgr;
    ASSERT_EQ(mgr.Init(dir.path()), kOk);
    {
        auto &state = dir.State("main");
        std::lock_guard l(state.lock);
        state.rows[L"RT_SIGNAL.f1"] = {std::make_shared<TVK_RESOURCE>(L"RT_SIGNAL.f1", RT_SIGNAL, L"one", 0),
                                       L"G.SIGNAL"};
    }
    auto db = mgr.MainResDB();
    ASSERT_TRUE(db);
    // Makes sure the plug-in really lacks both forms. If it had them, the queries below would
    // succeed without using the fall-back.
    ASSERT_FALSE(db->Raw(kDllQueryResourceByIDForInterTVK));
    ASSERT_FALSE(db->Raw(kDllQueryResource));
    for (bool partial : {false, true}) {
        // The template carries only the id, so the name "one" in the answer can have come only
        // from the row. Both lists are new for each round.
        ResDBList templates{std::make_shared<TVK_RESOURCE>(L"RT_SIGNAL.f1", RT_SIGNAL, L"", 0)}, out;
        // Only the low 32 bits are compared, where 0 stands for success.
        EXPECT_EQ(db->QueryResourceByID(RT_SIGNAL, true, 0, 0, templates, out, nullptr, partial) & 0xFFFFFFFFu, 0u);
        ASSERT_EQ(out.size(), 1u) << partial;
        EXPECT_EQ(out.front()->name, L"one");
    }
    SEARCH_RESOURCE_LIST hits;
    // A missing search function is answered with kOk and no hits, unlike the missing stores and
    // deletes, which report kResNotSupported.
    EXPECT_EQ(db->SearchResourceByName(nullptr, 0, RT_SIGNAL, 1, true, {L"one"}, hits), kOk);
    EXPECT_TRUE(hits.empty());
}

// Declared by hand. With C linkage the linker matches the name alone, so a change to the
// parameters of the definition has to be repeated here; neither compiler nor linker would point
// out a difference.
extern "C" void
UpdateResourceParamContent(int type,
                           const std::map<std::wstring, std::list<std::pair<std::wstring, std::wstring>>> &params);

namespace {

// The plug-ins that report parameters read no answer: a store the database
// refuses is logged, never passed over in silence.
TEST(HostExports, ReportedParametersTheDatabaseRefusesAreLogged)
{
    RuntimeDir dir;
    dir.AddPlugin("fake_main");
    // The export reads the service's own manager: started on this folder,
    // stopped again when the test ends.
    auto &mgr = CTVKResourceMgr::GetInstance();
    // A destructor also runs when a failed ASSERT leaves the test early. It is declared after the
    // folder, so the manager is stopped while its plug-in folder still exists.
    struct StopAtEnd {
        ~StopAtEnd() { CTVKResourceMgr::GetInstance().Stop(); }
    } stop;
    // The manager is shared by the whole process and may still be running from other code, so it
    // is stopped before it is started on this folder.
    mgr.Stop();
    ASSERT_EQ(mgr.Init(dir.path()), kOk);
    FakeState &state = dir.State("fake_main");
    {
        std::lock_guard l(state.lock);
        // Makes G.signals a group of signals, so that the record below can be added to it.
        state.leaf[L"G.signals"] = RT_SIGNAL;
    }
    OPRESULT_LIST results;
    TVKMSG_LIST messages;
    ASSERT_EQ(mgr.AddResource(L"RT_USER.admin", L"G.signals", {Signal(L"S1", L"one")}, results, messages), kOk);
    {
        std::lock_guard l(state.lock);
        // Changed in place, and only after the add has succeeded: with this name from the start,
        // the add itself would have been refused.
        state.rows[L"S1"].record->name = L"fail"; // the fake refuses its next write
    }
    // Starts here so that the message can come only from the export and not from the preparation
    // above.
    LogCapture log;
    UpdateResourceParamContent(RT_SIGNAL, {{L"S1", {{L"online", L"ON"}}}});
    EXPECT_TRUE(log.Contains("were not all stored"));
}

} // namespace
