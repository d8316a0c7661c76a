// The link as the master sees it: loaded with the master's loader into a
// test host that exports the host functions, joined to a scripted fake
// master over loopback.
#include "LinkFixture.h"
#include "TestHost.h"

#include "InterRequests.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/MessageRecords.h>
#include <QSV_ResourceRecords/ResourceXml.h>

#include <dirent.h>

#include <algorithm>
#include <set>
#include <thread>

using namespace linktest;
using namespace hosttest;
using namespace std::chrono_literals;

namespace {

// Whole 64-bit results are compared where the link answers by itself, since the upper half tells
// its answers apart too: several tests below expect success with another upper half than this one.
constexpr std::uint64_t kResOk = 0x0004000100000000ull;
constexpr std::uint64_t kNotConnected = 0x0005000100001006ull;
// Keeps the low 32 bits, the status proper: kNotConnected gives 0x1006 and kResOk gives 0. Tests
// use it where only success or failure counts and the upper half, the module, is left open.
constexpr std::uint32_t Status(std::uint64_t r) { return std::uint32_t(r); }

// Counts the entries of /proc/self/task, where Linux keeps one directory per thread of the
// process. The names are thread numbers, so skipping those that start with a dot drops just "."
// and "..". If the directory can't be opened the count is 0.
int ThreadCount()
{
    int n = 0;
    if (DIR *d = opendir("/proc/self/task")) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.')
                ++n;
        closedir(d);
    }
    return n;
}

// Waits until some logged message of this code satisfies the predicate. The log is searched from
// its start each time, so a message that came before the call counts as well. M can't be deduced
// from a lambda through std::function, so callers have to name it.
template <class M> bool HasMessage(int code, const std::function<bool(const M &)> &pred)
{
    return WaitHost([&](const HostLog &log) {
        for (const auto &m : MessagesOf<M>(log, code))
            if (pred(*m))
                return true;
        return false;
    });
}

// Asks for full records (the true is the detail flag). The type goes in and out: the link may
// replace it, as it does with 0. Callers that use the lists again clear them first.
std::uint64_t EnumGroup(LinkTest &t, qsv::CResDBPtr &db, const std::wstring &group, int *type, qsv::ResDBList &records,
                        qsv::ResDBList &groups)
{
    (void)t;
    return db->Fn<qsv::PFN_DllEnumResourceByGroup>(qsv::kDllEnumResourceByGroup)(nullptr, nullptr, &group, true, type,
                                                                                 &records, &groups);
}

// A window to open whose one road starts at the signal.
WndCreateParmInner WindowShowing(const std::wstring &signal)
{
    // One hop is enough here: its source is what ties the window to a signal, and so to the joined
    // system that has that signal.
    WndCreateParmInner w;
    WND_SPATH_NODE hop;
    hop.src.oid = signal;
    hop.src.type = RT_SIGNAL;
    w.spathroad.push_back(hop);
    return w;
}

// ------------------------------------------------------------------ plug-in interface

TEST_F(LinkTest, IdentifierAndEntryForm)
{
    EXPECT_EQ(db->Id(), L"INTERTVK.");
    auto xmlUi = Fn<qsv::PFN_DllGetResDBXmlUI>(qsv::kDllGetResDBXmlUI);
    const wchar_t *first = xmlUi();
    // Both sides are wchar_t pointers, so this compares addresses and not texts: a second call has
    // to hand out the same buffer.
    EXPECT_EQ(first, xmlUi()); // built once
    const std::wstring text = first;
    // Searching backwards from position 0 can match at position 0 alone, which makes this a test
    // of how the text starts.
    EXPECT_EQ(text.rfind(L"<xml_ui version=\"1\"><param><item  oid=\"HostIp\"", 0), 0u);
    EXPECT_NE(text.find(L"<item  oid=\"Port\" name=\"Port\" type=\"int\" ui=\"edit\" value=\"8989\"><default>8989"
                        L"</default><min>1</min><max >65535</max ></item>"),
              std::wstring::npos);
    // Counts the places where the text occurs, moving on by one character after each hit.
    auto count = [&](const std::wstring &what) {
        std::size_t n = 0;
        for (auto p = text.find(what); p != std::wstring::npos; p = text.find(what, p + 1))
            ++n;
        return n;
    };
    // One range in the whole text means that Port alone carries limits; the other fields must not
    // get any.
    EXPECT_EQ(count(L"<min>"), 1u);
    EXPECT_EQ(count(L"<max >"), 1u);
    EXPECT_NE(text.find(L"oid=\"Password\" name=\"Password\" type=\"string\" ui=\"password\""), std::wstring::npos);
    // The closing tags are 8 and 9 characters long, hence the 17.
    EXPECT_EQ(text.substr(text.size() - 17), L"</param></xml_ui>");
}

TEST_F(LinkTest, ChangesAreRefusedThroughTheirResultArguments)
{
    TVK_RESOURCE_PTR rec = Header(L"INTERTVK.s", RT_SIGNAL);
    std::wstring g = L"G", old;
    // The four results start at 0, so a call that forgot to write its answer would fail the
    // comparison below. What the calls themselves return is not looked at.
    std::uint64_t r1 = 0, r2 = 0, r3 = 0, r4 = 0;
    Fn<qsv::PFN_DllWriteResource>(qsv::kDllAddResource)(nullptr, &g, &g, &rec, &r1);
    Fn<qsv::PFN_DllModifyResource>(qsv::kDllModifyResource)(nullptr, &rec, &r2, &g);
    Fn<qsv::PFN_DllMoveResource>(qsv::kDllMoveResource)(nullptr, &g, &rec, &r3, &old);
    Fn<qsv::PFN_DllDelResource>(qsv::kDllDelResource)(nullptr, &g, &rec, &r4, &g, nullptr);
    for (auto r : {r1, r2, r3, r4})
        EXPECT_EQ(r, 0x000400010000A001ull);
}

TEST_F(LinkTest, GroupAndBatchEarlyAnswers)
{
    // No entry has been added in this test, so everything below is answered by the link without a
    // joined master.
    qsv::ResDBList records, groups;
    int type = 3;
    // A group without the prefix is none of the link's business, and that counts as success, not
    // as an error. The next calls use the prefix in lower case, which is recognised too.
    EXPECT_EQ(EnumGroup(*this, db, L"OTHER.g", &type, records, groups), kResOk);
    type = 4;
    EXPECT_EQ(EnumGroup(*this, db, L"intertvk.g", &type, records, groups), kResOk);
    // A type that is not presented is handed back as it came, whereas 0, a type left open, is
    // replaced by 3.
    EXPECT_EQ(type, 4);
    type = 0;
    EXPECT_EQ(EnumGroup(*this, db, L"intertvk.g", &type, records, groups), kResOk);
    EXPECT_EQ(type, 3);
    EXPECT_TRUE(records.empty());
    EXPECT_TRUE(groups.empty());
    auto batch = Fn<qsv::PFN_DllEnumResourceByBatch>(qsv::kDllEnumResourceByBatch);
    std::wstring begin;
    // The batch call is stricter than the group call: type 4 gets an error here, while a presented
    // type with nothing joined succeeds.
    EXPECT_EQ(batch(nullptr, nullptr, 4, &begin, false, 10, false, &records), 0x0004000100001001ull);
    EXPECT_EQ(batch(nullptr, nullptr, RT_WALL, &begin, false, 10, false, &records), kResOk);
    EXPECT_EQ(Fn<qsv::PFN_DllSetWndOption>(qsv::kDllSetWndOption)(nullptr, nullptr), 0x0001000100000001ull);
    // A window request the host passes without its lists did nothing: it
    // fails rather than passing for done.
    const std::uint64_t kFailed = 0x0001000100000001ull;
    EXPECT_EQ(Fn<qsv::PFN_DllCreateMultiWndSTL>(qsv::kDllCreateMultiWndSTL)(nullptr, nullptr), kFailed);
    EXPECT_EQ(Fn<qsv::PFN_DllCloseMultiWndSTLEx>(qsv::kDllCloseMultiWndSTLEx)(nullptr, nullptr, nullptr, nullptr, 0,
                                                                             nullptr),
              kFailed);
    EXPECT_EQ(Fn<qsv::PFN_DllMoveMultiWndSTL>(qsv::kDllMoveMultiWndSTL)(nullptr, nullptr, nullptr), kFailed);
    EXPECT_EQ(Fn<qsv::PFN_DllReplacedMultiWndSTL>(qsv::kDllReplacedMultiWndSTL)(nullptr, nullptr), kFailed);
    EXPECT_EQ(Fn<qsv::PFN_DllApplyMode>(qsv::kDllApplyMode)(nullptr, nullptr, 0), kFailed);
    EXPECT_EQ(Fn<qsv::PFN_DllStartEcho>(qsv::kDllStartEcho)(0, nullptr, nullptr, nullptr), kFailed);
    // Sets whose wall no joined system holds send nothing and succeed.
    qsv::INTER_REPLACE_REQUEST replace;
    replace.wallId = L"INTERTVK.w1";
    replace.windows.emplace_back();
    std::list<qsv::INTER_WND_ANSWER> replaced;
    EXPECT_EQ(Fn<qsv::PFN_DllReplacedMultiWndSTL>(qsv::kDllReplacedMultiWndSTL)(&replace, &replaced),
              0x0001000100000000ull);
    EXPECT_TRUE(replaced.empty());
    qsv::INTER_MODE_MAP modes;
    // The mode object has to exist before its wall can be written, and indexing the map creates
    // the slot for it. The wall is named twice, as the key of the map and inside the mode.
    modes[L"INTERTVK.w1"].mode = std::make_shared<MODE_RESOURCE>();
    modes[L"INTERTVK.w1"].mode->wallid = L"INTERTVK.w1";
    qsv::INTER_MODE_RESULTS modeResults;
    EXPECT_EQ(Fn<qsv::PFN_DllApplyMode>(qsv::kDllApplyMode)(&modes, &modeResults, 0), 0x0001000100000000ull);
    EXPECT_TRUE(modeResults.empty());
    OpStatTree log;
    ECHO_INFO echo;
    const std::wstring wall = L"INTERTVK.w1";
    // Unlike the window requests above, the echo of a wall that nobody holds answers with kResOk,
    // so the upper half differs.
    EXPECT_EQ(Fn<qsv::PFN_DllStartEcho>(qsv::kDllStartEcho)(RT_WALL, &wall, &log, &echo), kResOk);
    EXPECT_EQ(Fn<qsv::PFN_DllGetLeafResType>(qsv::kDllGetLeafResType)(nullptr, nullptr), RT_SIGNAL);
}

TEST_F(LinkTest, EntryWithoutPasswordIsInert)
{
    JoinedMaster joined;
    // The third argument leaves the password out. The entry is still accepted and kept, but no
    // connection is attempted for it.
    auto entry = Entry(L"INTERTVK.sys1", joined.Port(), false);
    Add(entry);
    qsv::ResDBList records, groups;
    int type = 3;
    // Not connected, rather than success, shows that the link knows the entry. After the removal
    // below the same question gives kResOk, the answer for a group without an owner.
    EXPECT_EQ(EnumGroup(*this, db, L"INTERTVK.sys1", &type, records, groups), kNotConnected);
    // Requests and messages have separate ports, so both counts are needed to show that nothing
    // was dialled.
    EXPECT_EQ(joined.master->Accepted(), 0);
    EXPECT_EQ(joined.master->MessageAccepted(), 0);
    Del(entry);
    type = 3;
    EXPECT_EQ(EnumGroup(*this, db, L"INTERTVK.sys1", &type, records, groups), kResOk); // gone: nobody holds it
}

TEST_F(LinkTest, BadPortsAndSealedPasswordsAreInert)
{
    // With a joined port of 40000 the first entry says 105536, which cut to 16 bits is 40000
    // again. The third is a valid number but still useless: messages go to the port above the
    // request port, and there is none above 65535.
    JoinedMaster joined;
    // The port one wrap above the joined master's would reach it when cut to
    // 16 bits; one with a character after the digits, or blanks or a sign
    // around them, is no port (the master's check of the entry reads it so
    // too); a sealed password is never sent.
    std::vector<TVK_RESOURCE_PTR> entries{Entry(L"INTERTVK.a", joined.Port() + 65536), Entry(L"INTERTVK.b", 0),
                                          Entry(L"INTERTVK.c", 65535),
                                          Entry(L"INTERTVK.d", joined.Port(), true, L"enc1:AAAA")};
    const std::wstring port = std::to_wstring(joined.Port());
    for (const std::wstring &text : {port + L"x", L" " + port, L"+" + port, port + L" "}) {
        // The id is made from the number of entries so far, t4 to t7, which keeps the ids
        // distinct.
        auto e = Entry(L"INTERTVK.t" + std::to_wstring(entries.size()), joined.Port());
        // Written over the number that Entry() was given, as only text can hold these malformed
        // values. The extras belong to the server record, hence the cast from the general record
        // pointer.
        std::static_pointer_cast<V3RD_RESOURCE_SERVER>(e)->extra[L"Port"] = text;
        entries.push_back(e);
    }
    for (const auto &entry : entries) {
        Add(entry);
        qsv::ResDBList records, groups;
        int type = 3;
        EXPECT_EQ(EnumGroup(*this, db, entry->oid, &type, records, groups), kNotConnected);
        // Removing a connection waits for its worker: a first attempt, had
        // there been one, is over.
        Del(entry);
    }
    // Checked once after all the entries: a single connection by any of them would show in these
    // totals.
    EXPECT_EQ(joined.master->Accepted(), 0);
    EXPECT_EQ(joined.master->MessageAccepted(), 0);
    EXPECT_TRUE(joined.RequestsOf(0x1002).empty());
}

TEST_F(LinkTest, PortForRequestsAndPortAboveForMessagesWithTheLogin)
{
    JoinedMaster joined;
    Join(joined);
    EXPECT_GE(joined.master->Accepted(), 1);
    // The login on the message channel travels on its own connection and is waited for here, since
    // reading the front of a list that is still empty would be undefined.
    ASSERT_TRUE(joined.master->WaitMessageLogins(1));
    const std::wstring login = joined.master->MessageLogins().front();
    EXPECT_EQ(RequestValue(login, "/request/name"), L"link");
    EXPECT_EQ(RequestValue(login, "/request/pwd"), L"pw");
    auto logins = joined.RequestsOf(0x1002);
    ASSERT_EQ(logins.size(), 1u);
    // The whole text is compared, so an added element or another order of name and password fails
    // as well.
    EXPECT_EQ(logins[0].body, L"<request version=\"1\"><name>link</name><pwd>pw</pwd></request>");
}

// ------------------------------------------------------------------ resources

TEST_F(LinkTest, LoginAnnouncesWallsAndTheirWindows)
{
    JoinedMaster joined;
    // No request is made by the test for any of this: the link fetches it after its login and
    // passes it to the host as messages.
    joined.data.byType[RT_WALL] = {Header(L"w1", RT_WALL), Header(L"w2", RT_WALL)};
    joined.data.byType[RT_PROCESSOR] = {Header(L"p1", RT_PROCESSOR)};
    joined.data.windows[L"w1"] = {Window(1), Window(2), Window(3)};
    // The same three ids as on the first wall, on purpose: joined window ids may repeat between
    // walls, but the ids the host sees must not.
    joined.data.windows[L"w2"] = {Window(1), Window(2), Window(3)};
    joined.data.windows[L"PREVIEW_ID"] = {Window(9)};
    Join(joined);
    // Seven is 3 windows on w1, 3 on w2 and 1 for the preview. Waiting for all of them makes the
    // snapshot below complete.
    ASSERT_TRUE(WaitHost([](const HostLog &log) { return MessagesOf<MSG_OPEN_WND>(log, MESSAGE_OPEN_WINDOW).size() >= 7; }));
    // The processors come last in a login's announcements.
    ASSERT_TRUE(HasMessage<MSG_RESOURCE>(MESSAGE_ADD_RESOURCE, [](const MSG_RESOURCE &m) {
        return m.resource && m.resource->oid == L"INTERTVK.p1";
    }));
    auto log = Snapshot();
    auto adds = MessagesOf<MSG_RESOURCE>(log, MESSAGE_ADD_RESOURCE);
    std::set<std::wstring> added;
    for (auto &m : adds) {
        // The level marks the message as one that came through a link. The link drops messages
        // that arrive with such a level, which keeps two linked systems from sending them round.
        EXPECT_EQ(m->MsgSendLevel, 1u);
        // Id and group are checked as a pair, so a right record under a wrong root is caught.
        added.insert(m->resource->oid + L"@" + m->groupid);
    }
    EXPECT_TRUE(added.count(L"INTERTVK.w1@RT_WALL.ROOT.ID"));
    EXPECT_TRUE(added.count(L"INTERTVK.w2@RT_WALL.ROOT.ID"));
    EXPECT_TRUE(added.count(L"INTERTVK.p1@RT_PROCESSOR.ROOT.ID"));
    auto opens = MessagesOf<MSG_OPEN_WND>(log, MESSAGE_OPEN_WINDOW);
    std::set<std::uint32_t> ids;
    int onWalls = 0;
    for (auto &o : opens) {
        ids.insert(o->window->handle);
        if (o->oid == L"INTERTVK.w1" || o->oid == L"INTERTVK.w2")
            ++onWalls;
        // The ids inside a window's road are presented in the local form too, not just the id of
        // its wall.
        EXPECT_EQ(o->window->spathroad.front().src.oid, L"INTERTVK.s1");
    }
    EXPECT_EQ(onWalls, 6);
    // Had the joined ids been passed through, the set would hold only 1, 2, 3 and 9, four entries
    // for seven windows.
    EXPECT_EQ(ids.size(), opens.size()); // every window its own local id
    // Walls are then served from the cache.
    const std::size_t sent = joined.master->Requests().size();
    qsv::ResDBList walls;
    std::wstring begin;
    EXPECT_EQ(Fn<qsv::PFN_DllEnumResourceByBatch>(qsv::kDllEnumResourceByBatch)(nullptr, nullptr, RT_WALL, &begin,
                                                                                 false, 100, false, &walls),
              kResOk);
    EXPECT_EQ(walls.size(), 2u);
    begin = L"INTERTVK.w1";
    walls.clear();
    Fn<qsv::PFN_DllEnumResourceByBatch>(qsv::kDllEnumResourceByBatch)(nullptr, nullptr, RT_WALL, &begin, false, 100,
                                                                       false, &walls);
    EXPECT_TRUE(walls.empty()); // only the first batch is served
    // The number of requests has not moved over both batch calls, which is the proof that neither
    // asked the joined master.
    EXPECT_EQ(joined.master->Requests().size(), sent);
}

TEST_F(LinkTest, EntryGroupListsTheJoinedRootSignals)
{
    JoinedMaster joined;
    // An entry for a further system, held by the joined system itself. It must not show up among
    // the groups, so that systems are not reached through one another.
    auto ownEntry = Header(L"INTERTVK.far", RT_3RDRESOURCESERVER);
    // The second signal has output 18, an application, and is left out of the answer. Only sig1
    // remains of the two.
    joined.data.groupItems[L"RT_SIGNAL.ROOT.ID"] = {Signal(L"sig1", 1), Signal(L"app", 18)};
    joined.data.groupGroups[L"RT_SIGNAL.ROOT.ID"] = {Header(L"g1", RT_GROUP), ownEntry};
    joined.data.groupItems[L"g1"] = {Signal(L"sig2", 1)};
    Join(joined);
    qsv::ResDBList records, groups;
    // The entry's own id is used as a group here. It stands for the signal root of the joined
    // system, so that system's top level hangs below its entry.
    int type = 3;
    EXPECT_EQ(Status(EnumGroup(*this, db, L"INTERTVK.sys1", &type, records, groups)), 0u);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.front()->oid, L"INTERTVK.sig1");
    // The cast succeeds only for a full signal record, which is what the detail flag of EnumGroup
    // asks for.
    auto *s = dynamic_cast<SIGNAL_RESOURCE *>(records.front().get());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->output, 3);
    EXPECT_EQ(s->model, L"Moravik ZAND-01");
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups.front()->oid, L"INTERTVK.g1");
    // A cached group is found by its local id, cut at "~".
    records.clear();
    groups.clear();
    EXPECT_EQ(EnumGroup(*this, db, L"INTERTVK.g1~x####y", &type, records, groups), kResOk);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.front()->oid, L"INTERTVK.sig2");
    // The most recent request is the one to look at, because the first enumeration asked for the
    // root. Cutting at "~" and taking off the prefix leaves g1.
    EXPECT_EQ(RequestValue(joined.RequestsOf(0x2003).back().body, "/request/record/item/@groupid"), L"g1");
}

// Each enumeration re-stores the group's records: every record lands in the
// entry of its own id whatever the order of the answer, and an entry erased
// between two answers (a deleted signal) is made again, not written where it
// was.
TEST_F(LinkTest, ReEnumeratedGroupStoresEachRecordUnderItsOwnId)
{
    JoinedMaster joined;
    Join(joined);
    // Installed after the join, so the login and what follows it were still answered by the
    // fixture's own data.
    joined.master->SetHandler([&](const fake::Received &r) -> std::optional<std::wstring> {
        if (r.header.code == 0x2005)
            return fake::Reply(0); // a record the cache lacks is not found
        return joined.Answer(r);
    });
    auto query = Fn<qsv::PFN_DllQueryResourceByIDForInterTVK>(qsv::kDllQueryResourceByIDForInterTVK);
    // The cached record of the id, or null when the cache had none (and the
    // joined master was asked).
    auto cached = [&](const std::wstring &id) -> TVK_RESOURCE_PTR {
        // A lookup that the cache can't answer turns into a request, so the count taken before the
        // query tells a cached record from a fetched one. The count is taken anew per call, as
        // earlier misses have already raised it.
        const std::size_t asked = joined.RequestsOf(0x2005).size();
        qsv::ResDBList wanted{Header(L"INTERTVK." + id, RT_SIGNAL)}, found;
        // The two zeros ask for neither the capture nor the release of a road, so the lookup
        // leaves no use behind.
        query(nullptr, RT_SIGNAL, true, 0, 0, &wanted, &found);
        if (joined.RequestsOf(0x2005).size() != asked || found.size() != 1)
            return nullptr;
        return found.front();
    };
    struct Round {
        std::vector<std::wstring> ids; // in the order of the answer
        const wchar_t *deleteAfter;    // a signal the joined master deletes after the round, or null
    };
    // The second and third rounds belong together: b is deleted after one and comes again at the
    // same place in the next. A link that wrote records to remembered places, without looking at
    // their ids, would go wrong there. The last round also shrinks the list.
    const std::vector<Round> rounds = {
        {{L"a", L"b", L"c"}, nullptr},
        {{L"c", L"a", L"b", L"d"}, L"b"}, // another order and a new record
        {{L"c", L"a", L"b", L"d"}, nullptr}, // the same order: b's entry was erased
        {{L"d", L"b"}, nullptr},
    };
    for (std::size_t n = 0; n < rounds.size(); ++n) {
        SCOPED_TRACE(n);
        const std::wstring name = L"round" + std::to_wstring(n);
        {
            // The fake master answers from its own thread and reads the same data, so the change
            // is made under its lock.
            std::lock_guard<std::mutex> g(joined.lock);
            auto &items = joined.data.groupItems[L"RT_SIGNAL.ROOT.ID"];
            items.clear();
            for (const auto &id : rounds[n].ids) {
                auto s = Signal(id);
                // The round is part of the name, for example round1b, so a record left over from
                // an earlier round is noticed even though its id is right.
                s->name = name + id;
                items.push_back(s);
            }
        }
        // Fresh lists for each round, so the size check counts this answer alone.
        qsv::ResDBList records, groups;
        int type = 3;
        ASSERT_EQ(Status(EnumGroup(*this, db, L"INTERTVK.sys1", &type, records, groups)), 0u);
        ASSERT_EQ(records.size(), rounds[n].ids.size());
        for (const auto &id : rounds[n].ids) {
            TVK_RESOURCE_PTR r = cached(id);
            ASSERT_NE(r, nullptr) << std::string(id.begin(), id.end());
            EXPECT_EQ(r->oid, L"INTERTVK." + id);
            EXPECT_EQ(r->name, name + id);
        }
        if (const wchar_t *gone = rounds[n].deleteAfter) {
            // The deletion is pushed as a message and takes effect some time later, so the test
            // polls until the cache has lost the record. Going on at once could let the next
            // answer overtake it.
            MSG_RESOURCE_DELETE del;
            del.resource = Signal(gone);
            del.groupid = L"RT_SIGNAL.ROOT.ID";
            ASSERT_TRUE(joined.Push(del));
            ASSERT_TRUE(WaitFor([&] { return cached(gone) == nullptr; }));
        }
    }
}

// An entry of the group answer with the same text at the same place as in
// the last answer reads as the record it was read as then; any difference of
// the element, of its place, of the list's detail flag (or, for the last
// entry, of the rest of the answer), or an entry of another list, reads a new
// one. Either way the records and the cache hold what the answer says.
TEST_F(LinkTest, UnchangedEntriesOfARepeatedGroupAnswerAreReadAsTheirLastRecords)
{
    // Inside this test the name hides the Entry() that other tests call, which is no trouble as
    // the test joins through Join() alone.
    struct Entry {
        const wchar_t *id;
        const wchar_t *name;
        int output = 1;
    };
    using List = std::vector<Entry>;
    struct Round {
        const char *what;
        std::vector<List> lists; // answered in this order, all of the signal root
        bool detail;
        std::vector<bool> same; // per record answered: the object of the last round
    };
    // Place means the place in the answer, not among the records shown: in the rounds with the
    // application, b is the second record but still the third element, so it is found unchanged.
    // In the round with a second list c and a stay, while b is read again, as the text behind it
    // has changed. The x of that second list does not count for the first list in the next round.
    const std::vector<Round> rounds = {
        {"first answer", {{{L"a", L"A"}, {L"b", L"B"}, {L"c", L"C"}}}, true, {false, false, false}},
        {"the same answer", {{{L"a", L"A"}, {L"b", L"B"}, {L"c", L"C"}}}, true, {true, true, true}},
        {"b renamed", {{{L"a", L"A"}, {L"b", L"B2"}, {L"c", L"C"}}}, true, {true, false, true}},
        {"another order", {{{L"c", L"C"}, {L"a", L"A"}, {L"b", L"B2"}}}, true, {false, false, false}},
        {"the same elements in a list of base records", {{{L"c", L"C"}, {L"a", L"A"}, {L"b", L"B2"}}}, false,
         {false, false, false}},
        {"full records again", {{{L"c", L"C"}, {L"a", L"A"}, {L"b", L"B2"}}}, true, {false, false, false}},
        // The last entry's text runs to the end of the answer.
        {"a second list after it", {{{L"c", L"C"}, {L"a", L"A"}, {L"b", L"B2"}}, {{L"x", L"X"}}}, true,
         {true, true, false}},
        {"the second list's element first", {{{L"x", L"X"}, {L"a", L"A"}, {L"b", L"B2"}}}, true,
         {false, true, false}},
        {"an application between", {{{L"x", L"X"}, {L"app", L"P", 18}, {L"b", L"B2"}}}, true, {true, true}},
        {"the application again", {{{L"x", L"X"}, {L"app", L"P", 18}, {L"b", L"B2"}}}, true, {true, true}},
    };
    JoinedMaster joined;
    Join(joined);
    // Declared outside the loop because the handler holds a reference to it and chooses the lists
    // to answer by it.
    std::size_t current = 0;
    joined.master->SetHandler([&](const fake::Received &r) -> std::optional<std::wstring> {
        if (r.header.code == 0x2005)
            return fake::Reply(0); // a record the cache lacks is not found
        if (r.header.code != 0x2003)
            return joined.Answer(r);
        const Round &round = rounds[current];
        return ReplyWith(0, [&](pugi::xml_node rec) {
            for (const List &entries : round.lists) {
                TYPED_RESOURCE_LIST_WITH_GROUP list;
                list.type = RT_SIGNAL;
                list.detail = true; // the elements stay the same whatever the list says
                list.groupid = L"RT_SIGNAL.ROOT.ID";
                for (const Entry &e : entries) {
                    auto s = Signal(e.id, e.output);
                    s->name = e.name;
                    list.entries.push_back(s);
                }
                pugi::xml_node item = rec.append_child("item");
                xml_write_tresource_list_with_group(rr::Out(item), list);
                // Only this attribute is changed, after the list was written in full. The elements
                // keep the very same text, so a difference in the outcome can come from the flag
                // alone.
                item.attribute("detail").set_value(round.detail ? "true" : "false");
            }
        });
    });
    auto query = Fn<qsv::PFN_DllQueryResourceByIDForInterTVK>(qsv::kDllQueryResourceByIDForInterTVK);
    auto enumerate = Fn<qsv::PFN_DllEnumResourceByGroup>(qsv::kDllEnumResourceByGroup);
    std::map<std::wstring, TVK_RESOURCE_PTR> last;
    for (current = 0; current < rounds.size(); ++current) {
        const Round &round = rounds[current];
        SCOPED_TRACE(round.what);
        qsv::ResDBList records, groups;
        int type = 3;
        const std::wstring group = L"INTERTVK.sys1";
        ASSERT_EQ(Status(enumerate(nullptr, nullptr, &group, round.detail, &type, &records, &groups)), 0u);
        std::vector<const Entry *> shown;
        // The records expected are those of the first list without its applications. A second list
        // is sent merely to change what follows the first, and its x must not appear.
        for (const Entry &e : round.lists.front())
            if (e.output != 18)
                shown.push_back(&e);
        ASSERT_EQ(records.size(), shown.size());
        // Guards the indexing below, and catches a row of the table whose flags don't match its
        // elements.
        ASSERT_EQ(round.same.size(), shown.size());
        std::map<std::wstring, TVK_RESOURCE_PTR> now;
        std::size_t i = 0;
        for (const TVK_RESOURCE_PTR &r : records) {
            const Entry &e = *shown[i];
            const std::wstring id = std::wstring(L"INTERTVK.") + e.id;
            SCOPED_TRACE(std::string(id.begin(), id.end()));
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->oid, id);
            EXPECT_EQ(r->name, e.name);
            auto *signal = dynamic_cast<BASE_SIGNAL_RESOURCE *>(r.get());
            ASSERT_NE(signal, nullptr);
            EXPECT_EQ(signal->output, 3);
            auto *full = dynamic_cast<SIGNAL_RESOURCE *>(r.get());
            EXPECT_EQ(full != nullptr, round.detail);
            if (full) {
                EXPECT_EQ(full->model, L"Moravik ZAND-01");
            }
            // This compares the objects, not their contents. The map of the last round still owns
            // the old records, so none of them can have been freed and its address given to a new
            // one, which would look like the same object.
            EXPECT_EQ(last.count(id) && last[id] == r, bool(round.same[i]));
            // The cache holds the record answered (a base record is not
            // served by id).
            qsv::ResDBList wanted{Header(id, RT_SIGNAL)}, found;
            query(nullptr, RT_SIGNAL, true, 0, 0, &wanted, &found);
            if (round.detail) {
                ASSERT_EQ(found.size(), 1u);
                // Again the object itself: the cache and the answer share one record, not two
                // equal ones.
                EXPECT_EQ(found.front(), r);
            } else {
                EXPECT_TRUE(found.empty());
            }
            now[id] = r;
            ++i;
        }
        // Replaced only once the whole round is compared. From here the records of the round
        // before last are no longer held by the test.
        last = std::move(now);
    }
}

TEST_F(LinkTest, RoadHeldTwiceIsReleasedOnceOnTheSecondRelease)
{
    JoinedMaster joined;
    joined.data.groupItems[L"RT_SIGNAL.ROOT.ID"] = {Signal(L"sig1", 1)};
    Join(joined);
    qsv::ResDBList records, groups;
    int type = 3;
    // Makes the link learn sig1 from this joined system, so the queries below have a cached record
    // and a connection to go to.
    EnumGroup(*this, db, L"INTERTVK.sys1", &type, records, groups);
    auto query = Fn<qsv::PFN_DllQueryResourceByIDForInterTVK>(qsv::kDllQueryResourceByIDForInterTVK);
    {
        std::lock_guard<std::mutex> g(joined.lock);
        joined.data.byType.clear();
    }
    // The capture is given a ready answer here, with the road as a record of the same id.
    // Everything else stays with the fixture.
    joined.master->SetHandler([&](const fake::Received &r) -> std::optional<std::wstring> {
        if (r.header.code == 0xA001)
            return fake::Reply(0, L"<record><item type=\"RT_SIGNAL\" detail=\"false\"><list>"
                                  L"<item type=\"RT_SIGNAL\" oid=\"sig1\" name=\"road\"/></list></item></record>");
        return joined.Answer(r);
    });
    for (int i = 0; i < 2; ++i) {
        qsv::ResDBList wanted{Header(L"INTERTVK.sig1", RT_SIGNAL)}, found;
        // Both captures succeed and both hand out a record, though only the first one reaches the
        // joined master.
        EXPECT_EQ(query(nullptr, RT_SIGNAL, true, 1, 1, &wanted, &found), 0u);
        EXPECT_EQ(found.size(), 1u);
    }
    EXPECT_EQ(joined.RequestsOf(0xA001).size(), 1u); // the second capture is counted, not asked
    EXPECT_EQ(RequestValue(joined.RequestsOf(0xA001).front().body, "/request/record/item/@oid"), L"sig1");
    qsv::ResDBList wanted{Header(L"INTERTVK.sig1", RT_SIGNAL)}, found;
    // The same call with a last argument of 0 gives a use back. Two are held, so this one brings
    // the count to 1 and nothing may be sent; the next brings it to 0 and sends the one release.
    query(nullptr, RT_SIGNAL, true, 1, 0, &wanted, &found);
    EXPECT_TRUE(joined.RequestsOf(0xA002).empty());
    wanted = {Header(L"INTERTVK.sig1", RT_SIGNAL)};
    query(nullptr, RT_SIGNAL, true, 1, 0, &wanted, &found);
    ASSERT_EQ(joined.RequestsOf(0xA002).size(), 1u);
    EXPECT_EQ(RequestValue(joined.RequestsOf(0xA002).front().body, "/request/record/item/@oid"), L"sig1");
}

// ------------------------------------------------------------------ messages

TEST_F(LinkTest, ResourceMessagesAreRewrittenOnceAndNeverEchoed)
{
    JoinedMaster joined;
    Join(joined);
    // Signal() and Header() return different pointer types, and both arms of the conditional need
    // a common one, hence the cast.
    auto add = [](const std::wstring &id, int type, const std::wstring &group, std::uint32_t level) {
        MSG_RESOURCE m(MESSAGE_ADD_RESOURCE);
        m.resource = type == RT_SIGNAL ? std::static_pointer_cast<TVK_RESOURCE>(Signal(id)) : Header(id, type);
        m.groupid = group;
        m.MsgSendLevel = level;
        return m;
    };
    // Four messages that must be dropped, each for its own reason: level 1 and level 2 have come
    // through a link before, w9 already carries the prefix, and the last names a group the link
    // doesn't know. The fifth is good and is the one waited for.
    ASSERT_TRUE(joined.Push(add(L"echo1", RT_SIGNAL, L"RT_SIGNAL.ROOT.ID", 1)));
    ASSERT_TRUE(joined.Push(add(L"echo2", RT_SIGNAL, L"RT_SIGNAL.ROOT.ID", 2)));
    ASSERT_TRUE(joined.Push(add(L"INTERTVK.w9", RT_WALL, L"RT_WALL.ROOT.ID", 0)));
    ASSERT_TRUE(joined.Push(add(L"lost", RT_SIGNAL, L"unknown-group", 0)));
    ASSERT_TRUE(joined.Push(add(L"sig1", RT_SIGNAL, L"RT_SIGNAL.ROOT.ID", 0)));
    ASSERT_TRUE(HasMessage<MSG_RESOURCE>(MESSAGE_ADD_RESOURCE, [](const MSG_RESOURCE &m) {
        return m.resource && m.resource->oid == L"INTERTVK.sig1";
    }));
    auto adds = MessagesOf<MSG_RESOURCE>(Snapshot(), MESSAGE_ADD_RESOURCE);
    ASSERT_EQ(adds.size(), 1u); // messages arrive in order: the four before were dropped
    // The signal root of the joined system is shown as the entry itself. Walls and processors keep
    // their root groups, as the login test has it.
    EXPECT_EQ(adds[0]->groupid, L"INTERTVK.sys1");
    EXPECT_EQ(adds[0]->MsgSendLevel, 1u);
    auto *s = dynamic_cast<BASE_SIGNAL_RESOURCE *>(adds[0]->resource.get());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->output, 3);
}

TEST_F(LinkTest, WindowMessagesTakeLocalIdsAndGiveThemBack)
{
    JoinedMaster joined;
    joined.data.byType[RT_WALL] = {Header(L"w1", RT_WALL)};
    Join(joined);
    MSG_OPEN_WND open;
    open.oid = L"w1";
    // The second argument is the window's type, which matters for the clear at the end.
    open.window = std::make_shared<TVK_WINDOW>(Window(41, 1));
    ASSERT_TRUE(joined.Push(open));
    ASSERT_TRUE(HasMessage<MSG_OPEN_WND>(MESSAGE_OPEN_WINDOW, [](const MSG_OPEN_WND &m) { return m.oid == L"INTERTVK.w1"; }));
    const auto log = Snapshot();
    ASSERT_FALSE(log.generated.empty());
    // The host issues the local ids and the log keeps them in order, so the last one belongs to
    // the window just announced.
    const int local = log.generated.back();
    EXPECT_EQ(MessagesOf<MSG_OPEN_WND>(log, MESSAGE_OPEN_WINDOW).back()->window->handle, std::uint32_t(local));
    // Window 42 gets type 2 and window 43 type 3, so that one clear with both types has to find
    // both.
    for (std::uint32_t h : {42u, 43u}) {
        MSG_OPEN_WND more;
        more.oid = L"w1";
        more.window = std::make_shared<TVK_WINDOW>(Window(h, h == 42 ? 2 : 3));
        ASSERT_TRUE(joined.Push(more));
    }
    MSG_CLOSE_WND close;
    close.oid = L"w1";
    close.handle = 41;
    ASSERT_TRUE(joined.Push(close));
    ASSERT_TRUE(HasMessage<MSG_CLOSE_WND>(MESSAGE_CLOSE_WINDOW, [&](const MSG_CLOSE_WND &m) {
        // The message names joined window 41, but the host must be told its local id, the one it
        // learned from the opening.
        return m.oid == L"INTERTVK.w1" && m.handle == std::uint32_t(local);
    }));
    const auto released = Snapshot().released;
    // Exactly one release: none would leak the id, and two could free an id that is already in use
    // for another window.
    EXPECT_EQ(std::count(released.begin(), released.end(), local), 1);
    MSG_CLEAR_WND clear;
    clear.oid = L"w1";
    clear.types = {2, 3};
    ASSERT_TRUE(joined.Push(clear));
    // One release from the close and two from the clear make 3. A clear names types, not windows,
    // so the link has to find the ids from what it has stored.
    ASSERT_TRUE(WaitHost([](const HostLog &l) { return l.released.size() >= 3; }));
}

TEST_F(LinkTest, HeartTimeoutWithdrawsAndReconnects)
{
    // A short tick and time-out, set before the join, so that the loss is noticed quickly.
    SetLinkTiming(100, 600);
    JoinedMaster joined;
    joined.data.byType[RT_WALL] = {Header(L"w1", RT_WALL)};
    joined.data.windows[L"w1"] = {Window(1), Window(2)};
    Join(joined);
    ASSERT_TRUE(WaitHost([](const HostLog &l) { return l.generated.size() >= 2; }));
    // The message channel falls silent while its connection stays open. Nothing but the missing
    // heartbeat can tell the link of it.
    joined.master->SetMessageSilent(true);
    ASSERT_TRUE(HasMessage<MSG_RESOURCE>(MESSAGE_DELETE_RESOURCE, [](const MSG_RESOURCE &m) {
        return m.resource && m.resource->oid == L"INTERTVK.w1" && m.groupid == L"RT_WALL.ROOT.ID";
    }));
    // A wall that goes takes its windows along: both are closed towards the host, not merely
    // forgotten.
    ASSERT_TRUE(WaitHost([](const HostLog &l) { return MessagesOf<MSG_CLOSE_WND>(l, MESSAGE_CLOSE_WINDOW).size() >= 2; }));
    auto log = Snapshot();
    // A multiset, so that an id released twice counts 2 and fails like one that was not released
    // at all.
    std::multiset<int> released(log.released.begin(), log.released.end());
    for (int id : log.generated)
        EXPECT_EQ(released.count(id), 1u) << id; // every id given back once
    // Needed before the wait below, or the heartbeat of the new connection would be missing in the
    // same way.
    joined.master->SetMessageSilent(false);
    ASSERT_TRUE(WaitFor([&] { return joined.RequestsOf(0x1002).size() >= 2; }));
    ASSERT_TRUE(WaitHost([](const HostLog &l) {
        // The log still has the announcement of the first login, so the new one is recognised by a
        // count of 2.
        int n = 0;
        for (auto &m : MessagesOf<MSG_RESOURCE>(l, MESSAGE_ADD_RESOURCE))
            n += m->resource->oid == L"INTERTVK.w1";
        return n >= 2;
    }));
    SetLinkTiming(0, 0);
}

TEST_F(LinkTest, DeletedPrefixedSignalIsForwardedAndItsHeldUseGoesBack)
{
    JoinedMaster joined;
    joined.data.groupItems[L"RT_SIGNAL.ROOT.ID"] = {Signal(L"sig1", 1)};
    Join(joined);
    qsv::ResDBList records, groups;
    int type = 3;
    // The link has to know which joined system has sig1 before a preview window can be sent there.
    EnumGroup(*this, db, L"INTERTVK.sys1", &type, records, groups);
    // A preview window holds one use of a signal this master had from elsewhere.
    std::list<qsv::INTER_CREATE_REQUEST> requests(1);
    requests.front().wallId = L"PREVIEW_ID";
    WndCreateParmInner w = WindowShowing(L"INTERTVK.sig1");
    requests.front().windows.push_back(std::move(w));
    // One record in the list is one use that the host has counted for this call, and the link
    // takes over the duty to give it back.
    requests.front().resources = {Header(L"INTERTVK.sig1", RT_SIGNAL)};
    qsv::INTER_WND_ANSWER_GROUPS answers;
    Fn<qsv::PFN_DllCreateMultiWndSTL>(qsv::kDllCreateMultiWndSTL)(&requests, &answers);
    EXPECT_TRUE(Snapshot().signalReleases.empty()); // the one use stays held
    MSG_RESOURCE_DELETE del;
    // The id already has the prefix here. An added record of that kind is dropped, but a deletion
    // is passed on, and the prefix must not be doubled.
    del.resource = Signal(L"INTERTVK.sig1");
    del.groupid = L"RT_SIGNAL.ROOT.ID";
    ASSERT_TRUE(joined.Push(del));
    ASSERT_TRUE(HasMessage<MSG_RESOURCE>(MESSAGE_DELETE_RESOURCE, [](const MSG_RESOURCE &m) {
        return m.resource && m.resource->oid == L"INTERTVK.sig1" && m.groupid == L"INTERTVK.sys1";
    }));
    // The size must be 1 and no more: the preview window held a single use, and the deletion ends
    // it.
    ASSERT_TRUE(WaitHost([](const HostLog &l) { return l.signalReleases.size() == 1; }));
    EXPECT_EQ(Snapshot().signalReleases.front(), L"INTERTVK.sig1");
}

TEST_F(LinkTest, WindowListOfAnEmptyWall)
{
    JoinedMaster joined;
    joined.data.byType[RT_WALL] = {Header(L"w1", RT_WALL)};
    Join(joined);
    qsv::TVK_WINDOW_LIST windows;
    const std::wstring wall = L"INTERTVK.w1";
    // The result is plainly 0 for a wall that is held but empty, and kResOk for one that nobody
    // holds, so the caller can tell the two apart though both lists are empty.
    EXPECT_EQ(Fn<qsv::PFN_DllEnumAllWindow>(qsv::kDllEnumAllWindow)(&wall, true, &windows, 0), 0u);
    EXPECT_TRUE(windows.empty());
    const std::wstring nobody = L"INTERTVK.nowhere";
    EXPECT_EQ(Fn<qsv::PFN_DllEnumAllWindow>(qsv::kDllEnumAllWindow)(&nobody, true, &windows, 0), kResOk);
}

TEST_F(LinkTest, RefusedLoginIsTriedAgainEachAliveTick)
{
    SetLinkTiming(100, 200);
    JoinedMaster joined;
    joined.data.loginStatus = 0x0001000100001012ull;
    // Added directly, since this login is going to be refused and no join will be completed.
    Add(Entry(L"INTERTVK.sys1", joined.Port()));
    // Three logins, so that it is a repeated attempt and not just one retry.
    ASSERT_TRUE(WaitFor([&] { return joined.RequestsOf(0x1002).size() >= 3; }));
    EXPECT_GE(joined.master->Accepted(), 3); // each attempt on a new connection
    EXPECT_TRUE(Snapshot().messages.empty()); // its resets find nothing to withdraw
    EXPECT_TRUE(joined.RequestsOf(0x2010).empty()); // nothing asked without a login
    SetLinkTiming(0, 0);
}

TEST_F(LinkTest, ChannelsClosedByThePeerCountAsALostHeartbeat)
{
    SetLinkTiming(100, 300);
    JoinedMaster joined;
    joined.data.byType[RT_WALL] = {Header(L"w1", RT_WALL)};
    Join(joined);
    // No silence is set in this test. The link finds its channels closed, and must take the same
    // way as after a time-out: withdraw what it announced, then connect and log in anew.
    joined.master->DropClient(); // closes both channels
    ASSERT_TRUE(HasMessage<MSG_RESOURCE>(MESSAGE_DELETE_RESOURCE, [](const MSG_RESOURCE &m) {
        return m.resource && m.resource->oid == L"INTERTVK.w1";
    }));
    ASSERT_TRUE(WaitFor([&] { return joined.RequestsOf(0x1002).size() >= 2; })); // logged in again
    SetLinkTiming(0, 0);
}

// ------------------------------------------------------------------ windows

TEST_F(LinkTest, WindowOperationsUseTheJoinedIds)
{
    JoinedMaster joined;
    joined.data.byType[RT_WALL] = {Header(L"w1", RT_WALL)};
    joined.data.windows[L"w1"] = {Window(5), Window(7)};
    Join(joined);
    ASSERT_TRUE(WaitHost([](const HostLog &l) { return l.generated.size() >= 2; }));
    const auto log = Snapshot();
    // The windows are announced in the order of the joined list, so the first id issued stands for
    // 5 and the second for 7.
    const std::uint32_t local5 = std::uint32_t(log.generated[0]), local7 = std::uint32_t(log.generated[1]);
    // Create.
    std::list<qsv::INTER_CREATE_REQUEST> requests(1);
    requests.front().wallId = L"INTERTVK.w1";
    WndCreateParmInner w = WindowShowing(L"INTERTVK.s1");
    requests.front().windows.push_back(std::move(w));
    qsv::INTER_WND_ANSWER_GROUPS answers;
    EXPECT_EQ(Fn<qsv::PFN_DllCreateMultiWndSTL>(qsv::kDllCreateMultiWndSTL)(&requests, &answers), 0x0001000100000000ull);
    ASSERT_EQ(joined.RequestsOf(0xA003).size(), 1u);
    EXPECT_EQ(RequestValue(joined.RequestsOf(0xA003).front().body, "/request/record/item/@oid"), L"w1");
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_EQ(answers.front().size(), 1u);
    // Close 5 and 7 by their local ids.
    std::set<std::uint32_t> ids{local5, local7};
    std::map<std::uint32_t, qsv::INTER_WND_ANSWER> closed;
    const std::wstring wall = L"INTERTVK.w1";
    const std::set<std::wstring> noNames;
    EXPECT_EQ(
        Fn<qsv::PFN_DllCloseMultiWndSTLEx>(qsv::kDllCloseMultiWndSTLEx)(&wall, &noNames, &noNames, &ids, 0, &closed),
        0x0001000100000000ull);
    ASSERT_EQ(joined.RequestsOf(0x3003).size(), 1u);
    const std::wstring body = joined.RequestsOf(0x3003).front().body;
    EXPECT_EQ(RequestValue(body, "/request/record/item/@oid"), L"w1");
    // The brackets make this match a whole element, so a 5 inside a longer number would not pass.
    EXPECT_NE(body.find(L">5<"), std::wstring::npos);
    EXPECT_NE(body.find(L">7<"), std::wstring::npos);
    EXPECT_EQ(closed.size(), 2u);
    // The answers are keyed by the ids the caller gave, not by the joined ids that went over the
    // wire.
    EXPECT_TRUE(closed.count(local5));
    // Move by local id; an id never issued goes unchanged.
    std::list<INNER_MOVE_WND_PARAM> moves(2);
    moves.front().handle = std::int32_t(local7);
    moves.back().handle = 4242;
    std::list<WndOpResult> results;
    Fn<qsv::PFN_DllMoveMultiWndSTL>(qsv::kDllMoveMultiWndSTL)(&wall, &moves, &results);
    ASSERT_EQ(joined.RequestsOf(0x3002).size(), 1u);
    const std::wstring moved = joined.RequestsOf(0x3002).front().body;
    // Local id back to joined id for a known window, while 4242 has no counterpart and goes out as
    // it is, leaving the verdict to the joined master.
    EXPECT_NE(moved.find(L"handle=\"7\""), std::wstring::npos);
    EXPECT_NE(moved.find(L"handle=\"4242\""), std::wstring::npos);
}

// A close passes the request's groups, modes and desktop mode on, never the
// force flag; window ids go to the connection that knows them, without the
// groups and modes (those would close more than the named windows).
TEST_F(LinkTest, ClosesCarryGroupsModesAndTheDesktopModeButNoForce)
{
    JoinedMaster joined;
    joined.data.byType[RT_WALL] = {Header(L"w1", RT_WALL)};
    joined.data.windows[L"w1"] = {Window(5)};
    Join(joined);
    ASSERT_TRUE(WaitHost([](const HostLog &l) { return !l.generated.empty(); }));
    const std::uint32_t local5 = std::uint32_t(Snapshot().generated[0]);
    const std::wstring wall = L"INTERTVK.w1";
    const std::set<std::wstring> groups{L"G.one", L"G.two"}, modes{L"RT_MODE.m1"};
    auto close = Fn<qsv::PFN_DllCloseMultiWndSTLEx>(qsv::kDllCloseMultiWndSTLEx);
    struct Case {
        const char *what;
        std::set<std::uint32_t> ids;
        std::uint32_t desktopMode;
        bool named; // the groups and modes are sent
        const wchar_t *window;
    };
    // The desktop mode goes out in each case, 1 and 2 alike. Groups and modes are sent in the
    // first two rows only, where there are no window ids to be more precise.
    const Case cases[] = {
        {"no ids, desktop windows", {}, 1, true, nullptr},
        {"no ids, every desktop", {}, 2, true, nullptr},
        {"an id", {local5}, 1, false, L"5"},
    };
    for (const Case &c : cases) {
        // Requests pile up over the cases, so each one is judged by the increase and by the last
        // request.
        const std::size_t before = joined.RequestsOf(0x3003).size();
        std::map<std::uint32_t, qsv::INTER_WND_ANSWER> closed;
        close(&wall, &groups, &modes, &c.ids, c.desktopMode, &closed);
        const auto sent = joined.RequestsOf(0x3003);
        ASSERT_EQ(sent.size(), before + 1) << c.what;
        const std::wstring &body = sent.back().body;
        EXPECT_EQ(RequestValue(body, "/request/record/item/@oid"), L"w1") << c.what;
        EXPECT_EQ(RequestValue(body, "/request/record/item/WallDesktopmode"), std::to_wstring(c.desktopMode))
            << c.what;
        EXPECT_EQ(RequestValue(body, "/request/record/item/force"), L"false") << c.what;
        EXPECT_EQ(RequestValue(body, "/request/record/item/close_wnd_by_group_prefix"), L"false") << c.what;
        // A missing element reads as empty text, which is how the rows without window ids are
        // checked.
        EXPECT_EQ(RequestValue(body, "/request/record/item/window/item"), c.window ? c.window : L"") << c.what;
        // XPath counts from 1 and the set is sorted, so the second item is G.two. Finding it there
        // shows that both groups were sent, not just the first.
        const std::wstring groupItems = RequestValue(body, "/request/record/item/group/item[2]");
        EXPECT_EQ(groupItems, c.named ? L"G.two" : L"") << c.what;
        EXPECT_EQ(RequestValue(body, "/request/record/item/mode/item"), c.named ? L"RT_MODE.m1" : L"") << c.what;
        EXPECT_EQ(RequestValue(body, "/request/record/item/signal/item"), L"") << c.what;
    }
}

// The windows a login brings are those of every desktop mode of the joined
// system's walls, not only the ordinary desktop's.
TEST_F(LinkTest, LoginSyncTakesTheWindowsOfEveryDesktopMode)
{
    JoinedMaster joined;
    joined.data.byType[RT_WALL] = {Header(L"w1", RT_WALL)};
    TVK_WINDOW desktop = Window(6);
    // The second window belongs to another desktop mode than the first. A sync that asked for a
    // single mode would miss one of them.
    desktop.WallDesktopmode = 1;
    joined.data.windows[L"w1"] = {Window(5), desktop};
    Join(joined);
    ASSERT_TRUE(WaitHost([](const HostLog &log) {
        // A set, so that one window announced twice is not taken for two.
        std::set<std::uint32_t> handles;
        for (const auto &m : MessagesOf<MSG_OPEN_WND>(log, MESSAGE_OPEN_WINDOW))
            if (m->oid == L"INTERTVK.w1")
                handles.insert(m->window->handle);
        return handles.size() == 2;
    })) << "both windows of w1 announced";
    // Mode 2 asks for every desktop, as in the closes above.
    for (const auto &sync : joined.RequestsOf(0x3005))
        EXPECT_EQ(RequestValue(sync.body, "/request/record/item/@WallDesktopmode"), L"2") << sync.body;
}

TEST_F(LinkTest, ReplaceModeOptionAndEchoGoOutInTheJoinedForm)
{
    JoinedMaster joined;
    joined.data.byType[RT_WALL] = {Header(L"w1", RT_WALL)};
    joined.data.windows[L"w1"] = {Window(5)};
    Join(joined);
    ASSERT_TRUE(WaitHost([](const HostLog &l) { return l.generated.size() >= 1; }));
    const std::uint32_t local5 = std::uint32_t(Snapshot().generated[0]);
    const std::wstring wall = L"INTERTVK.w1";

    // Replace by local id: the joined id and wall go out, with the signals.
    qsv::INTER_REPLACE_REQUEST replace =
        ReplaceRequest(wall, std::int32_t(local5), {Header(L"INTERTVK.s9", RT_SIGNAL)});
    std::list<qsv::INTER_WND_ANSWER> replaced;
    EXPECT_EQ(Fn<qsv::PFN_DllReplacedMultiWndSTL>(qsv::kDllReplacedMultiWndSTL)(&replace, &replaced),
              0x0001000100000000ull);
    ASSERT_EQ(joined.RequestsOf(0xA004).size(), 1u);
    const std::wstring body = joined.RequestsOf(0xA004).front().body;
    EXPECT_EQ(RequestValue(body, "/request/record/item/@oid"), L"w1");
    EXPECT_EQ(RequestValue(body, "/request/record/item/window/item/@handle"), L"5");
    // The replacing signal keeps its prefix, in contrast to the wall and the window next to it,
    // which go out in the joined form.
    EXPECT_EQ(RequestValue(body, "/request/record/item/InterSignal/list/item/@oid"), L"INTERTVK.s9");
    ASSERT_EQ(replaced.size(), 1u);
    ASSERT_TRUE(replaced.front().window);
    auto *named = dynamic_cast<const TVK_WINDOW *>(replaced.front().window.get());
    ASSERT_TRUE(named);
    EXPECT_EQ(named->handle, local5); // the answer names the local id again

    // A mode part: its wall goes out without the prefix; one result per wall.
    qsv::INTER_MODE_MAP modes = ModeFor(wall);
    // The results are keyed by the local wall id, although the request named w1.
    qsv::INTER_MODE_RESULTS modeResults;
    EXPECT_EQ(Fn<qsv::PFN_DllApplyMode>(qsv::kDllApplyMode)(&modes, &modeResults, 0), 0x0001000100000000ull);
    ASSERT_EQ(joined.RequestsOf(0xA005).size(), 1u);
    EXPECT_EQ(RequestValue(joined.RequestsOf(0xA005).front().body, "/request/record/item/wallid"), L"w1");
    EXPECT_EQ(RequestValue(joined.RequestsOf(0xA005).front().body, "/request/record/item/@oid"), L"m1");
    ASSERT_EQ(modeResults.count(wall), 1u);
    EXPECT_EQ(Status(modeResults[wall]), 0u);

    // A window option: wall and window ids in the joined form.
    WINDOW_OPTION option;
    option.wallid = wall;
    option.handle = local5;
    // A known window and one that was not issued: the list is translated item by item, and the
    // order is kept.
    option.list = {local5, 4242};
    option.option.oid = L"Freeze";
    option.option.value = L"1";
    // The null second argument does no harm here. It was the missing option itself that made the
    // same call fail in the test of the early answers.
    EXPECT_EQ(Status(Fn<qsv::PFN_DllSetWndOption>(qsv::kDllSetWndOption)(&option, nullptr)), 0u);
    ASSERT_EQ(joined.RequestsOf(0x3011).size(), 1u);
    const std::wstring optionBody = joined.RequestsOf(0x3011).front().body;
    EXPECT_EQ(RequestValue(optionBody, "/request/record/@wallid"), L"w1");
    EXPECT_EQ(RequestValue(optionBody, "/request/record/@handle"), L"5");
    EXPECT_NE(optionBody.find(L"<item>5</item><item>4242</item>"), std::wstring::npos);
    WINDOW_OPTION elsewhere = option;
    elsewhere.wallid = L"INTERTVK.nowhere";
    // An option for a wall that nobody holds is a failure, whereas a replace or a mode for such a
    // wall counts as done. The request count below confirms that nothing was sent.
    EXPECT_EQ(Fn<qsv::PFN_DllSetWndOption>(qsv::kDllSetWndOption)(&elsewhere, nullptr), 0x0001000100000001ull);
    EXPECT_EQ(joined.RequestsOf(0x3011).size(), 1u);

    // The echo: type, the joined id and high resolution off.
    OpStatTree log;
    ECHO_INFO echo;
    EXPECT_EQ(Status(Fn<qsv::PFN_DllStartEcho>(qsv::kDllStartEcho)(RT_WALL, &wall, &log, &echo)), 0u);
    ASSERT_EQ(joined.RequestsOf(0x1013).size(), 1u);
    const std::wstring echoBody = joined.RequestsOf(0x1013).front().body;
    EXPECT_EQ(RequestValue(echoBody, "/request/record/item/@type"), L"RT_WALL");
    EXPECT_EQ(RequestValue(echoBody, "/request/record/item/@oid"), L"w1");
    EXPECT_EQ(RequestValue(echoBody, "/request/record/item/@high-resolution"), L"false");
    EXPECT_EQ(log.action, L"StartEcho");
    // The operation log and the echo both carry the wall as the caller knows it, although w1 was
    // asked for and answered.
    EXPECT_EQ(log.oid, wall);
    EXPECT_EQ(log.type, RT_WALL);
    EXPECT_EQ(echo.wallid, wall);
    EXPECT_EQ(echo.row, 2u);
    EXPECT_EQ(echo.column, 3u);
    EXPECT_EQ(echo.echoserver, L"echo.host");
    ASSERT_EQ(echo.list.size(), 1u);
    EXPECT_EQ(echo.list.front().rtspUrl, L"rtsp://echo/1");
    const std::wstring unknown = L"INTERTVK.nowhere";
    // The echo differs from the option above: a wall that nobody holds gives kResOk here, again
    // without a request.
    EXPECT_EQ(Fn<qsv::PFN_DllStartEcho>(qsv::kDllStartEcho)(RT_WALL, &unknown, &log, &echo), kResOk);
    EXPECT_EQ(joined.RequestsOf(0x1013).size(), 1u);
}

TEST_F(LinkTest, ManagerRouting)
{
    JoinedMaster joined;
    auto entry = Entry(L"INTERTVK.sys1", joined.Port());
    Join(joined);
    Add(entry); // the same entry again keeps the one connection
    // Removing an entry that was not added must leave the existing connection untouched.
    Del(Header(L"INTERTVK.never", RT_3RDRESOURCESERVER));
    std::list<qsv::INTER_CREATE_REQUEST> requests(1);
    requests.front().wallId = L"INTERTVK.nowhere";
    requests.front().windows.emplace_back();
    qsv::INTER_WND_ANSWER_GROUPS answers;
    // Nobody holds the wall, so the request has nowhere to go and counts as done.
    EXPECT_EQ(Fn<qsv::PFN_DllCreateMultiWndSTL>(qsv::kDllCreateMultiWndSTL)(&requests, &answers), 0x0001000100000000ull);
    EXPECT_TRUE(joined.RequestsOf(0xA003).empty());
    // A close with no ids asks every joined system about the wall.
    std::set<std::uint32_t> none;
    std::map<std::uint32_t, qsv::INTER_WND_ANSWER> closed;
    const std::wstring wall = L"INTERTVK.w1";
    const std::set<std::wstring> noNames;
    Fn<qsv::PFN_DllCloseMultiWndSTLEx>(qsv::kDllCloseMultiWndSTLEx)(&wall, &noNames, &noNames, &none, 0, &closed);
    // The close reached the joined master although its data names no wall w1: without window ids
    // the link does not look for an owner first.
    EXPECT_EQ(joined.RequestsOf(0x3003).size(), 1u);
    EXPECT_EQ(joined.RequestsOf(0x1002).size(), 1u); // one login: one connection
}

TEST_F(LinkTest, PreviewWindowsSplitByTheirSignalsAndOneUseHeld)
{
    JoinedMaster joined;
    joined.data.groupItems[L"RT_SIGNAL.ROOT.ID"] = {Signal(L"sig1", 1)};
    Join(joined);
    qsv::ResDBList records, groups;
    int type = 3;
    EnumGroup(*this, db, L"INTERTVK.sys1", &type, records, groups);
    std::list<qsv::INTER_CREATE_REQUEST> requests(1);
    auto &r = requests.front();
    r.wallId = L"preview_id";
    // Two windows show a signal of this joined system and go to it in one request. No connection
    // knows the third signal, so its window is not sent along.
    for (const wchar_t *sig : {L"INTERTVK.sig1", L"INTERTVK.sig1", L"INTERTVK.unknown"}) {
        WndCreateParmInner w = WindowShowing(sig);
        r.windows.push_back(std::move(w));
    }
    auto sigRecord = Header(L"INTERTVK.sig1", RT_SIGNAL);
    // The same record twice stands for two uses counted by the host.
    r.resources = {sigRecord, sigRecord};
    qsv::INTER_WND_ANSWER_GROUPS answers;
    Fn<qsv::PFN_DllCreateMultiWndSTL>(qsv::kDllCreateMultiWndSTL)(&requests, &answers);
    ASSERT_EQ(joined.RequestsOf(0xA003).size(), 1u);
    const std::wstring body = joined.RequestsOf(0xA003).front().body;
    EXPECT_EQ(body.find(L"INTERTVK.unknown"), std::wstring::npos); // left out
    // Two uses counted by the host for the call: one is held, one given back.
    EXPECT_EQ(Snapshot().signalReleases, std::vector<std::wstring>{L"INTERTVK.sig1"});
    // The held use goes back when the connection goes.
    Del(Entry(L"INTERTVK.sys1", joined.Port()));
    // Two uses taken and two given back, the second by removing the entry. The balance has to come
    // out even, or the signal would stay in use at the host.
    EXPECT_EQ(Snapshot().signalReleases.size(), 2u);
}

namespace {
// An answer held back until the test lets it go.
struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    bool reached = false;
    // Let go whatever the test's end: the fake master's thread waits here.
    ~Gate() { Open(); }
    // Called on the fake master's thread and blocks it until Open(). The flag is checked first, so
    // a gate that is already open lets the caller straight through, and a spurious wake-up goes
    // back to waiting.
    void Hold()
    {
        std::unique_lock<std::mutex> g(lock);
        reached = true;
        changed.notify_all();
        changed.wait(g, [&] { return open; });
    }
    // The flag is changed under the same lock that Hold() checks it with, so the wake-up can't be
    // lost in between. The gate stays open from then on, and opening it again changes nothing.
    void Open()
    {
        std::lock_guard<std::mutex> g(lock);
        open = true;
        changed.notify_all();
    }
};
} // namespace

// The joined master answers an open after the link's bound: the caller got
// the transport's time-out for its window, and the window the late answer
// names (77) is closed again on the joined master, so the failure stays true.
TEST_F(LinkTest, AnOpenAnsweredAfterTheBoundFailsAndItsWindowIsClosedAgain)
{
    JoinedMaster joined;
    joined.data.byType[RT_WALL] = {Header(L"w1", RT_WALL)};
    Gate gate;
    // Hooked in before the join, so it is in place when the open arrives.
    joined.beforeOpenAnswer = [&] { gate.Hold(); };
    Join(joined);
    std::list<qsv::INTER_CREATE_REQUEST> requests(1);
    requests.front().wallId = L"INTERTVK.w1";
    requests.front().windows.push_back(WindowShowing(L"INTERTVK.s1"));
    qsv::INTER_WND_ANSWER_GROUPS answers;
    const auto start = std::chrono::steady_clock::now();
    const std::uint64_t r = Fn<qsv::PFN_DllCreateMultiWndSTL>(qsv::kDllCreateMultiWndSTL)(&requests, &answers);
    // The link waits 4 s for a joined master's answer.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
    EXPECT_NE(std::uint32_t(r), 0u);
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_EQ(answers.front().size(), 1u);
    // Status and module are the two halves of one result in the layout of kNotConnected: the
    // module 0x50001 above, the status 0x1004 below.
    EXPECT_EQ(answers.front().front().status, 0x1004u);
    EXPECT_EQ(answers.front().front().module, 0x50001u);
    // Nothing can be closed yet, as the id of the window is known only from the answer that is
    // still held back.
    EXPECT_TRUE(joined.RequestsOf(0x3003).empty());
    gate.Open();
    ASSERT_TRUE(WaitFor([&] { return !joined.RequestsOf(0x3003).empty(); })) << "the late window was left open";
    const auto closes = joined.RequestsOf(0x3003);
    // Just one close, for the one window that the late answer names.
    EXPECT_EQ(closes.size(), 1u);
    EXPECT_EQ(RequestValue(closes.front().body, "/request/record/item/@oid"), L"w1");
    EXPECT_NE(closes.front().body.find(L"77"), std::wstring::npos) << closes.front().body;
}

// Unloading the link while an open's answer is still awaited ends at once:
// the closed channels end the wait, and nothing is sent for the open.
TEST_F(LinkTest, AnUnloadWhileAnOpensLateAnswerIsAwaitedEndsAtOnce)
{
    JoinedMaster joined;
    joined.data.byType[RT_WALL] = {Header(L"w1", RT_WALL)};
    Gate gate;
    joined.beforeOpenAnswer = [&] { gate.Hold(); };
    Join(joined);
    std::list<qsv::INTER_CREATE_REQUEST> requests(1);
    requests.front().wallId = L"INTERTVK.w1";
    requests.front().windows.push_back(WindowShowing(L"INTERTVK.s1"));
    qsv::INTER_WND_ANSWER_GROUPS answers;
    // Returns with its time-out while the answer is still held, which leaves the link waiting for
    // it in the background. That is the state the unload has to cope with.
    Fn<qsv::PFN_DllCreateMultiWndSTL>(qsv::kDllCreateMultiWndSTL)(&requests, &answers);
    const auto start = std::chrono::steady_clock::now();
    db->Unload();
    db.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "the unload waited for the answer";
    // Opened only after the time is taken, so the unload can't have been helped by the answer
    // arriving.
    gate.Open();
    EXPECT_TRUE(joined.RequestsOf(0x3003).empty());
}

// The joined master answers a change of its windows (replace, mode, move,
// close, window option) later than the link's 4 s bound, but within its own
// work's: the link undoes none of them, so the caller waits for the answer
// and is told what the joined master did, its success or its failure, not
// a time-out after which the change was made all the same.
TEST_F(LinkTest, AChangeAnsweredAfterTheOpensBoundIsTheJoinedMastersOwnAnswer)
{
    JoinedMaster joined;
    joined.data.byType[RT_WALL] = {Header(L"w1", RT_WALL)};
    joined.data.windows[L"w1"] = {Window(5)};
    // Each answer comes once the link's ordinary bound has passed since the
    // request arrived: that lateness is the case under test.
    joined.beforeChangeAnswer = [](std::uint32_t) {
        // With the bound at 4 s each answer takes 4.5 s, so the five changes below keep this test
        // busy for over 20 s.
        std::this_thread::sleep_for(std::chrono::milliseconds(interlink::kRequestMs) + 500ms);
    };
    Join(joined);
    ASSERT_TRUE(WaitHost([](const HostLog &l) { return l.generated.size() >= 1; }));
    const std::uint32_t local5 = std::uint32_t(Snapshot().generated[0]);
    const std::wstring wall = L"INTERTVK.w1";
    // A status that the link doesn't produce for a time-out, so finding it in a result proves that
    // it came from the joined master.
    constexpr std::uint64_t kProcessorGone = 0x0002000100001005ull;
    struct Case {
        const char *name;
        std::uint32_t code;
        std::uint64_t joinedStatus;
    };
    // Successes and refusals are mixed: a link that gave up early would fail the first kind, and
    // one that reported success regardless would fail the second.
    for (const Case c : {Case{"replace done", 0xA004, 0}, Case{"mode refused", 0xA005, kProcessorGone},
                         Case{"move refused", 0x3002, kProcessorGone}, Case{"close done", 0x3003, 0},
                         Case{"option refused", 0x3011, kProcessorGone}}) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard<std::mutex> g(joined.lock);
            joined.data.windowStatus = c.joinedStatus;
        }
        const std::size_t before = joined.RequestsOf(c.code).size();
        // Where the joined status turns up depends on the call. Replace and close succeed as a
        // whole and report it per window, the mode has it per wall, and move and option return it
        // directly.
        switch (c.code) {
        case 0xA004: {
            qsv::INTER_REPLACE_REQUEST replace =
                ReplaceRequest(wall, std::int32_t(local5), {Header(L"INTERTVK.s9", RT_SIGNAL)});
            std::list<qsv::INTER_WND_ANSWER> replaced;
            EXPECT_EQ(Fn<qsv::PFN_DllReplacedMultiWndSTL>(qsv::kDllReplacedMultiWndSTL)(&replace, &replaced),
                      0x0001000100000000ull);
            ASSERT_EQ(replaced.size(), 1u);
            EXPECT_EQ(replaced.front().status, Status(c.joinedStatus)) << "not the joined master's answer";
            ASSERT_TRUE(replaced.front().window);
            auto *named = dynamic_cast<const TVK_WINDOW *>(replaced.front().window.get());
            ASSERT_TRUE(named);
            EXPECT_EQ(named->handle, local5); // the answer names the local id again
            break;
        }
        case 0xA005: {
            qsv::INTER_MODE_MAP modes = ModeFor(wall);
            qsv::INTER_MODE_RESULTS modeResults;
            Fn<qsv::PFN_DllApplyMode>(qsv::kDllApplyMode)(&modes, &modeResults, 0);
            ASSERT_EQ(modeResults.count(wall), 1u);
            // All 64 bits are compared, so the module of the joined master must come through as
            // well as the status.
            EXPECT_EQ(modeResults[wall], c.joinedStatus) << "not the joined master's answer";
            break;
        }
        case 0x3002: {
            std::list<INNER_MOVE_WND_PARAM> moves(1);
            moves.front().handle = std::int32_t(local5);
            std::list<WndOpResult> results;
            EXPECT_EQ(Fn<qsv::PFN_DllMoveMultiWndSTL>(qsv::kDllMoveMultiWndSTL)(&wall, &moves, &results),
                      c.joinedStatus)
                << "not the joined master's answer";
            EXPECT_TRUE(results.empty()); // a refusal of the whole request names no window
            break;
        }
        case 0x3003: {
            const std::set<std::uint32_t> ids{local5};
            const std::set<std::wstring> noNames;
            std::map<std::uint32_t, qsv::INTER_WND_ANSWER> closed;
            EXPECT_EQ(Fn<qsv::PFN_DllCloseMultiWndSTLEx>(qsv::kDllCloseMultiWndSTLEx)(&wall, &noNames, &noNames, &ids,
                                                                                      0, &closed),
                      0x0001000100000000ull);
            // Checked before indexing, which would otherwise create an empty answer with a status
            // of its own.
            ASSERT_EQ(closed.count(local5), 1u);
            EXPECT_EQ(closed[local5].status, Status(c.joinedStatus)) << "not the joined master's answer";
            break;
        }
        default: {
            WINDOW_OPTION option;
            option.wallid = wall;
            option.handle = local5;
            option.option.oid = L"Freeze";
            option.option.value = L"1";
            EXPECT_EQ(Fn<qsv::PFN_DllSetWndOption>(qsv::kDllSetWndOption)(&option, nullptr), c.joinedStatus)
                << "not the joined master's answer";
            break;
        }
        }
        // A second request would make the change twice, so a slow answer must not lead to a
        // repeat.
        EXPECT_EQ(joined.RequestsOf(c.code).size(), before + 1); // asked once, never again
    }
}

// ------------------------------------------------------------------ unload

TEST_F(LinkTest, UnloadWithTwoConnectionsLeavesNoThread)
{
    // The link that the fixture loaded goes first, so that the number taken next is that of a
    // process without any link.
    db->Unload();
    db.reset();
    const int before = ThreadCount();
    db = qsv::LoadResDB(INTERPLEXA_PATH);
    ASSERT_TRUE(db);
    JoinedMaster a, b;
    Join(a, L"INTERTVK.a");
    Join(b, L"INTERTVK.b");
    // Makes sure the connections really run threads, without which the final check would prove
    // nothing.
    EXPECT_GT(ThreadCount(), before);
    db->Unload();
    db.reset();
    // The fake masters' own threads stay until they go.
    const int fakeThreads = 4;
    // Both fake masters are still alive here but were not when the first count was taken, so up to
    // four threads more are allowed for them. Anything beyond that would be a thread the link left
    // running.
    EXPECT_LE(ThreadCount(), before + fakeThreads);
}

} // namespace
