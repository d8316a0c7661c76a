// The pass-throughs to the inter-system database ("INTERTVK.") with and
// without that plug-in loaded, and the "Resource-Match-Mode" option.
#include "test_env.h"

#include <QSV_ResourceMgr/ResMatchMode.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_ResourceRecords/WindowRecords.h>

#include "sys_opt_mgr.h"

#include <QSV_CommonHelper/EnumTables.h>

#include <gtest/gtest.h>

#include <sstream>

using namespace qsv;
using namespace resmgrtest;

namespace {

// Runs CTVKResourceMgr against fake database plug-ins and checks which of them each call reaches,
// with what arguments, and what answer comes back. A test adds its plug-ins to a RuntimeDir, calls
// Init on that path, and then uses State to reach the FakeState of a loaded plug-in, where it
// seeds rows, sets answers or reads recorded events. That state is shared with the plug-in and
// guarded by its lock, so events are compared on a copy taken here under the lock. The last two
// tests need no plug-in: they cover the text-to-mode mapping of CResMatchMode and its registration
// with the option manager.
std::vector<std::string> Events(FakeState &s)
{
    std::lock_guard l(s.lock);
    return s.events;
}

TEST(InterSystem, PassThroughsReachTheInterSystemPlugin)
{
    RuntimeDir dir;
    dir.AddPlugin("fake_main");
    dir.AddPlugin("fake_inter");
    CTVKResourceMgr mgr;
    ASSERT_EQ(mgr.Init(dir.path()), kOk);
    FakeState &inter = dir.State("fake_inter");

    TVK_WINDOW_LIST windows;
    // The last argument decides whether the other system is asked. With false the answer is 0
    // although the plug-in is loaded, and the empty event list proves that it was not called.
    EXPECT_EQ(mgr.EnumAllWindow(L"INTERTVK.W1", true, windows, 2, false), 0u) << "not asked: the zero code";
    EXPECT_TRUE(windows.empty());
    EXPECT_TRUE(Events(inter).empty());

    EXPECT_EQ(mgr.EnumAllWindow(L"INTERTVK.W1", true, windows, 2, true), 0x0004000100000005ull)
        << "the plug-in's own answer";
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows.front()->caption, L"remote of INTERTVK.W1");
    // The event holds the arguments as the plug-in saw them: the id, true as 1, and the number 2.
    // Comparing the whole list also shows that the earlier call left no trace.
    EXPECT_EQ(Events(inter), std::vector<std::string>{"enumwnd:INTERTVK.W1:1:2"});

    struct Case {
        const wchar_t *id;
        int type;
        const wchar_t *id2;
        int type2;
        bool belongs;
    };
    // The first row is the accepted pair. Each later row changes one argument of it, the second
    // type or the prefix of the first id, and must turn the answer to false.
    const Case cases[] = {
        {L"INTERTVK.S1", RT_SIGNAL, L"INTERTVK.W1", RT_SIGNAL, true},
        {L"INTERTVK.S1", RT_SIGNAL, L"INTERTVK.W1", RT_WALL, false},
        {L"S1", RT_SIGNAL, L"INTERTVK.W1", RT_SIGNAL, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(mgr.ResDBIsBelongTo(c.id, c.type, c.id2, c.type2), c.belongs);

    INTER_MODE_MAP applications;
    applications[L"INTERTVK.W1"].mode = std::make_shared<MODE_RESOURCE>();
    applications[L"INTERTVK.W1"].mode->windows.window.resize(2);
    applications[L"INTERTVK.W1"].resources.push_back(std::make_shared<TVK_RESOURCE>());
    INTER_MODE_RESULTS results;
    EXPECT_EQ(mgr.ResDBApplyMode(applications, results, 9), ResCode(0));
    EXPECT_EQ(results[L"INTERTVK.W1"], 0x0001000100000002ull) << "both collections reach the plug-in unchanged";
    // 9 is the number passed to the call, and 2/1 stands for the two windows and the one resource
    // put into the entry above.
    EXPECT_EQ(Events(inter).back(), "applymode:9:INTERTVK.W1=2/1");
    // Indexing alone adds a second entry with neither windows nor resources set. Its id makes the
    // fake answer 1, which must come back as it is.
    applications[L"INTERTVK.fail"];
    EXPECT_EQ(mgr.ResDBApplyMode(applications, results, 1), ResCode(1)) << "the plug-in's own answer";
}

// The group refresh asks the further databases only; the property text
// goes to the database that serves the id, which may rewrite it; a
// database without the function answers success and leaves the text.
TEST(InterSystem, RefreshAndPropertyReachTheServingDatabase)
{
    RuntimeDir dir;
    dir.AddPlugin("fake_main");
    dir.AddPlugin("fake_inter");
    CTVKResourceMgr mgr;
    ASSERT_EQ(mgr.Init(dir.path()), kOk);
    FakeState &inter = dir.State("fake_inter");
    FakeState &main = dir.State("fake_main");
    {
        // Init may already have recorded events in the main plug-in, and the check for an empty
        // list further down needs a clean start. The block ends the guard before Events locks the
        // same mutex, which is not recursive.
        std::lock_guard l(main.lock);
        main.events.clear();
    }

    mgr.RefreshGroupResource(RT_SIGNAL, L"INTERTVK.G1");
    EXPECT_EQ(Events(inter), std::vector<std::string>{"refresh:3:INTERTVK.G1"});

    std::wstring data = L"<a/>";
    // The text is passed in and out: the event keeps what the plug-in received, <a/>, while data
    // afterwards holds what it wrote back, seen <a/>.
    EXPECT_EQ(mgr.ResProperty(L"INTERTVK.S1", data), 0x0001000100000002ull);
    EXPECT_EQ(data, L"seen <a/>");
    EXPECT_EQ(Events(inter).back(), "property:INTERTVK.S1:<a/>");

    data = L"<b/>";
    EXPECT_EQ(mgr.ResProperty(L"S1", data), kOk) << "the main database lacks the function";
    EXPECT_EQ(data, L"<b/>");
    // This covers the property call for S1 as well as the refresh, since either would have left an
    // event here.
    EXPECT_TRUE(Events(main).empty()) << "the main database is never asked to refresh";

    std::list<RES_COPY_ENTRY> copies;
    mgr.GetCopyResource(L"RT_USER.admin", L"G", RT_SIGNAL, {}, copies);
    EXPECT_TRUE(copies.empty()) << "a database without the copy query adds nothing";
}

// A page of a type goes to the joined systems' database only when asked for
// them, then to the main one, with the page's arguments unchanged.
TEST(InterSystem, PagesAskTheJoinedSystemsOnlyWhenAskedFor)
{
    RuntimeDir dir;
    dir.AddPlugin("fake_main");
    dir.AddPlugin("fake_inter");
    CTVKResourceMgr mgr;
    ASSERT_EQ(mgr.Init(dir.path()), kOk);
    FakeState &main = dir.State("fake_main");
    FakeState &inter = dir.State("fake_inter");
    // Gives a database one row and drops the events recorded so far, so that the lists compared
    // below hold only the page requests.
    auto seed = [](FakeState &s, const wchar_t *id) {
        std::lock_guard l(s.lock);
        s.rows[id].record = std::make_shared<TVK_RESOURCE>(id, RT_SIGNAL, id, 0u);
        s.events.clear();
    };
    seed(main, L"S1");
    seed(inter, L"INTERTVK.S2");

    TVK_RESOURCE_LIST page;
    ASSERT_EQ(mgr.EnumResourceByBatch(nullptr, RT_SIGNAL, L"after", true, 5, false, false, page), kOk);
    ASSERT_EQ(page.size(), 1u);
    EXPECT_EQ(page.front()->oid, L"S1");
    EXPECT_TRUE(Events(inter).empty());
    // The event repeats the arguments in order: type 3 for RT_SIGNAL, the text after, true as 1,
    // and the page size 5.
    EXPECT_EQ(Events(main), std::vector<std::string>{"batch:3:after:1:5"});

    page.clear();
    // Now the last flag is true, which adds the other database to the same kind of request. One
    // row from each gives 2, well below the page size of 5, so the limit cuts nothing off.
    ASSERT_EQ(mgr.EnumResourceByBatch(nullptr, RT_SIGNAL, L"", false, 5, false, true, page), kOk);
    ASSERT_EQ(page.size(), 2u);
    EXPECT_EQ(page.front()->oid, L"INTERTVK.S2") << "further databases first";
    EXPECT_EQ(page.back()->oid, L"S1");
}

// The joined systems' database pages only the types it presents and
// answers any other one "not a paged type" (0x40001, 0x1001): it holds none
// of them, and the page is the main database's. Any other refusal of a
// further database is a failed read, and the page fails.
TEST(InterSystem, APageOfATypeTheJoinedSystemsDoNotPageIsTheMainDatabasesOwn)
{
    RuntimeDir dir;
    dir.AddPlugin("fake_main");
    dir.AddPlugin("fake_inter");
    CTVKResourceMgr mgr;
    ASSERT_EQ(mgr.Init(dir.path()), kOk);
    FakeState &main = dir.State("fake_main");
    FakeState &inter = dir.State("fake_inter");
    {
        std::lock_guard l(main.lock);
        // Only the main database holds a row of this type, so the row counts below tell whether
        // its part of the page was delivered.
        main.rows[L"RT_MATRIX.m"].record = std::make_shared<TVK_RESOURCE>(L"RT_MATRIX.m", RT_MATRIX, L"m", 0u);
    }
    struct Case {
        std::uint64_t interAnswer;
        std::uint64_t page;
        size_t rows;
    };
    // Both answers share the upper half 0x40001 and differ in the lower one. 0x1001 is passed over
    // and leaves the main row, while 5 becomes the answer of the whole page, which then stays
    // empty even though the main database has a row.
    const Case cases[] = {
        {0x0004000100001001ull, kOk, 1},                   // not a type it pages: no failure
        {0x0004000100000005ull, 0x0004000100000005ull, 0}, // a failed read fails the page
    };
    for (const auto &c : cases) {
        {
            // The guard covers only the assignment, so the test does not hold the plug-in's lock
            // while the manager calls into it.
            std::lock_guard l(inter.lock);
            inter.enumAnswer = c.interAnswer;
        }
        TVK_RESOURCE_LIST page;
        EXPECT_EQ(mgr.EnumResourceByBatch(nullptr, RT_MATRIX, L"", false, 5, false, true, page), c.page)
            << std::hex << c.interAnswer;
        EXPECT_EQ(page.size(), c.rows) << std::hex << c.interAnswer;
    }
    // Declared after mgr and dir, this guard is destroyed before them, so the lock is free again
    // when they are torn down.
    std::lock_guard l(inter.lock);
    inter.enumAnswer = 0;
}

// Without the inter-system plug-in nothing reaches another system: every
// pass-through asked to act answers "not supported", never success.
TEST(InterSystem, WithoutTheInterSystemPluginNothingIsAnsweredAsDone)
{
    RuntimeDir dir;
    dir.AddPlugin("fake_main");
    CTVKResourceMgr mgr;
    ASSERT_EQ(mgr.Init(dir.path()), kOk);
    CTVKResourceMgr empty; // never started: no database at all
    const TVKRESULT notSupported = ResCode(kResNotSupported);
    // A manager with only the main database and one that was never started must give the same
    // answers; the trace names the one that failed.
    for (CTVKResourceMgr *m : {&mgr, &empty}) {
        SCOPED_TRACE(m == &mgr ? "main database only" : "no database");
        TVK_WINDOW_LIST windows;
        EXPECT_EQ(m->EnumAllWindow(L"INTERTVK.W1", false, windows, 0, true), notSupported);
        EXPECT_EQ(m->EnumAllWindow(L"INTERTVK.W1", false, windows, 0, false), 0u) << "not asked";
        EXPECT_TRUE(windows.empty());
        EXPECT_FALSE(m->ResDBIsBelongTo(L"INTERTVK.S1", RT_SIGNAL, L"INTERTVK.W1", RT_SIGNAL));
        INTER_MODE_MAP applications;
        // One entry gives the call something to apply, so the refusal is not just the answer to an
        // empty request. The results must stay empty, with no entry made for the id.
        applications[L"INTERTVK.W1"];
        INTER_MODE_RESULTS results;
        EXPECT_EQ(m->ResDBApplyMode(applications, results, 0), notSupported);
        EXPECT_TRUE(results.empty());
        std::list<INNER_MOVE_WND_PARAM> moves;
        std::list<WndOpResult> moved;
        EXPECT_EQ(m->MoveMultiWnd(L"INTERTVK.W1", moves, moved), notSupported);
        std::list<INTER_CREATE_REQUEST> creates(1);
        INTER_WND_ANSWER_GROUPS created;
        EXPECT_EQ(m->CreateMultiWnd(creates, created), notSupported);
        INTER_REPLACE_REQUEST replace;
        std::list<INTER_WND_ANSWER> replaced;
        EXPECT_EQ(m->ReplaceMultiWnd(replace, replaced), notSupported);
        std::map<std::uint32_t, INTER_WND_ANSWER> closed;
        EXPECT_EQ(m->CloseMultiWnd(L"INTERTVK.W1", {}, {}, {1}, 2, closed), notSupported);
    }
    WINDOW_OPTION option;
    std::list<OpStatTree> optionResults;
    EXPECT_EQ(mgr.SetWndOption(option, optionResults), notSupported);
}

TEST(ResMatchMode, EveryTextIsAcceptedAndMapsToItsMode)
{
    CResMatchMode option;
    EXPECT_EQ(option.GetOid(), L"Resource-Match-Mode");
    EXPECT_EQ(option.GetDefault(), L"begin-match");
    // Checked before any ApplyValue call, so the mode must already follow from the value the
    // constructor left in place.
    EXPECT_EQ(option.GetMatchMode(), MatchModeFromText(option.GetValue())) << "the loaded value is applied";
    EXPECT_EQ(option.Choices(), (std::vector<std::wstring>{L"begin-match", L"within-match", L"end-match"}));
    struct Case {
        const wchar_t *text;
        int mode;
    };
    // Letter case is ignored, but otherwise the text must match exactly: a trailing space turns
    // begin-match from 2 into 1. Unknown text such as whole also gives 1, not the 2 of the default
    // text.
    const Case cases[] = {
        {L"begin-match", 2}, {L"WITHIN-MATCH", 3}, {L"End-Match", 4}, {L"whole", 1}, {L"", 1}, {L"begin-match ", 1},
    };
    for (const auto &c : cases) {
        // Since success is returned for unknown text too, the return value says nothing about the
        // mode, which is why it is checked separately.
        EXPECT_EQ(option.ApplyValue(c.text), ResCode(0)) << "every text is accepted";
        EXPECT_EQ(option.GetMatchMode(), c.mode);
    }
}

TEST(ResMatchMode, RegisteredWithTheOptionManager)
{
    // Clears the process-wide manager so that the lookup can find only the option registered here;
    // the reset at the end keeps that option from reaching later tests.
    CSysOptMgr::GetInstance().ResetForTest();
    auto option = CResMatchMode::CreateAndRegister();
    std::shared_ptr<ISysOptValue> found;
    ASSERT_TRUE(CSysOptMgr::GetInstance().FindValueOpt(L"Resource-Match-Mode", found));
    // Compares addresses: the manager must hand out the registered object itself, not an equal
    // copy, so that a value applied through one pointer is seen through the other.
    EXPECT_EQ(found.get(), option.get());
    std::wostringstream xml;
    option->WriteXmlUI(xml);
    EXPECT_NE(xml.str().find(L"within-match"), std::wstring::npos);
    CSysOptMgr::GetInstance().ResetForTest();
}

} // namespace
