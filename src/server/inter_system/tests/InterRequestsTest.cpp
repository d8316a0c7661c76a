// The link's requests against the fake master: documents as sent, header
// words, the reply rules and the transport's answers.
#include "InterIds.h"
#include "InterRequests.h"

#include "LinkFixture.h"
#include "TVKConnections_p.h"

#include <QCL_CommonHelper/StringUtil.h>
#include <QCL_PlexaProtocolHelper/ResultCodes.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_NetworkHelper/VIoRuntime.h>
#include <QSV_ResourceRecords/ResourceXml.h>

#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <mutex>

using namespace interlink;
using namespace std::chrono_literals;

namespace {

// Gives each test its own runtime, a scripted master on loopback and a client connected to it. A
// test calls Start itself, because the handler that decides the replies differs from test to test;
// afterwards it calls the link's request functions on the client and reads from the master what
// was received.
class Requests : public ::testing::Test {
protected:
    // Only the low 32 bits of Start's answer are compared, so anything in the upper half does not
    // count as a failure.
    void SetUp() override { ASSERT_EQ(runtime.Start(2) & 0xFFFFFFFF, 0u); }
    // Takes things down in the reverse order of their use: the client leaves the connection, the
    // master ends, and the runtime that the client was given by address stops last.
    void TearDown() override
    {
        // The client is null when a test ended before it called Start.
        if (client)
            client->Disconnect();
        master.reset();
        runtime.Stop();
    }
    // Needs the runtime that SetUp started. The handler answers each request with a reply
    // document, or with nullopt to leave it unanswered. It may be called again in one test, which
    // replaces both the master and the client. A failed assertion here returns from Start only;
    // the test body goes on with the failure recorded.
    void Start(fake::FakeMaster::Handler h)
    {
        master = std::make_unique<fake::FakeMaster>(std::move(h));
        client = std::make_shared<plexa::protocol::CTVKClient>();
        client->SetRuntime(&runtime);
        // The port is asked of the master just built, so the tests need no fixed port number.
        ASSERT_EQ(Status(client->Connect("127.0.0.1", master->Port(), 1000)), 0u);
    }
    // Declared first and therefore destroyed last: the client keeps only a plain pointer to it,
    // and its shared pointer is released by the fixture's own destruction, after TearDown.
    CVIoRuntime runtime;
    std::unique_ptr<fake::FakeMaster> master;
    std::shared_ptr<plexa::protocol::CTVKClient> client;
};

// The outer item is the list with its type and detail flag, the inner one its single entry, s1.
// The tests that use it can therefore expect exactly one list holding one entry.
const std::wstring kListRecord = L"<record><item type=\"RT_SIGNAL\" detail=\"false\"><list>"
                                 L"<item type=\"RT_SIGNAL\" oid=\"s1\" name=\"S1\"/></list></item></record>";

// Checks the login document letter for letter, and the header words sent in front of it.
TEST_F(Requests, LoginDocumentAndHeader)
{
    Start([](const fake::Received &) { return fake::Reply(0); });
    // The password holds an ampersand on purpose: it must arrive as an entity, or the document
    // would not be well-formed XML.
    EXPECT_EQ(Login(*client, L"link", L"p&w"), 0u);
    auto reqs = master->Requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].body, L"<request version=\"1\"><name>link</name><pwd>p&amp;w</pwd></request>");
    EXPECT_EQ(reqs[0].header.marker, 0x8877u);
    EXPECT_EQ(reqs[0].header.code, 0x1002u);
    for (auto w : reqs[0].header.reserved)
        EXPECT_EQ(w, 0u);
    // The length counts bytes of UTF-16, two for each code unit. The login document above has 66
    // units, so its header must say 132. The text is converted first because a wide character can
    // be larger than a UTF-16 unit, and one outside the basic plane takes two units.
    EXPECT_EQ(reqs[0].header.bodyLength, 2 * shared::WideToU16String(reqs[0].body).size());
}

// Asks for a resource and releases it again over one connection; the two requests differ in their
// command code and carry the wanted list as their record.
TEST_F(Requests, ResourceListDocumentsAndWordEight)
{
    // The same reply serves both requests, so the release is answered with a record too and must
    // still report status 0.
    Start([](const fake::Received &) { return fake::Reply(0, kListRecord); });
    TVK_RESOURCE_LIST wanted{linktest::Header(L"s1", RT_SIGNAL, L"S1")};
    std::list<TYPED_RESOURCE_LIST> answer;
    EXPECT_EQ(Status(GetResBySPath(*client, wanted, answer)), 0u);
    ASSERT_EQ(answer.size(), 1u);
    ASSERT_EQ(answer.front().entries.size(), 1u);
    EXPECT_EQ(answer.front().entries.front()->oid, L"s1");
    EXPECT_EQ(Status(ReleaseResBySPath(*client, wanted)), 0u);
    auto reqs = master->Requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].header.code, 0xA001u);
    EXPECT_EQ(reqs[1].header.code, 0xA002u);
    EXPECT_EQ(linktest::RequestValue(reqs[0].body, "/request/record/item/@oid"), L"s1");
    EXPECT_EQ(linktest::RequestValue(reqs[0].body, "/request/record/item/@type"), L"RT_SIGNAL");
    // Checked on both requests, since the length has to follow the document actually sent.
    for (const auto &r : reqs)
        EXPECT_EQ(r.header.bodyLength, 2 * shared::WideToU16String(r.body).size());
}

// Runs one query against differing replies and checks two things separately: the value returned
// and whether the caller's list was filled. Status 1 still delivers the records, while 2 and the
// large status drop them though the reply holds the same record. A reply without a status element
// and an empty reply each have a result of their own.
TEST_F(Requests, StatusRules)
{
    // The result is compared as a whole 64-bit value, so a status such as 0x0004000100001003 must
    // come through with its upper half intact.
    struct Case {
        std::wstring reply;
        std::uint64_t result;
        bool filled;
    } cases[] = {
        {fake::Reply(1, kListRecord), 1, true},
        {fake::Reply(2, kListRecord), 2, false},
        {fake::Reply(0x0004000100001003ull, kListRecord), 0x0004000100001003ull, false},
        {L"<response version=\"1\">" + kListRecord + L"</response>", 0x00050001FFFFFFFFull, false},
        {L"", 0x0005000100000000ull, false},
    };
    for (const auto &c : cases) {
        // The previous row's master goes before the next one is built, and Start then replaces the
        // client, so each row runs on a fresh connection.
        master.reset();
        Start([&](const fake::Received &) { return c.reply; });
        std::list<TYPED_RESOURCE_LIST> answer;
        EXPECT_EQ(QueryResource(*client, {linktest::Header(L"s1", RT_SIGNAL)}, answer), c.result);
        // A filled answer is wanted only where the row says so; leftovers beside a failing status
        // would show up here.
        EXPECT_EQ(!answer.empty(), c.filled);
    }
}

TEST_F(Requests, NotConnectedAnswersAtOnceAndSendsNothing)
{
    Start([](const fake::Received &) { return fake::Reply(0); });
    // The master keeps running, so a request that was sent after all would be found in its list at
    // the end.
    client->Disconnect();
    const auto t0 = std::chrono::steady_clock::now();
    std::list<TYPED_RESOURCE_LIST> answer;
    EXPECT_EQ(QueryResource(*client, {linktest::Header(L"s1", RT_SIGNAL)}, answer), kNotConnected);
    EXPECT_EQ(Login(*client, L"u", L"p"), kNotConnected);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s); // about 3 ms each; bounded loosely on a loaded machine
    // Start connects but does not log in, so even a single entry here would come from one of the
    // two calls above.
    EXPECT_TRUE(master->Requests().empty());
}

// At file scope because the observer is a plain function and can capture nothing; atomic because
// the request runs on another thread than the checks.
std::atomic<std::uint32_t> g_seenCode{0}, g_seenTimeoutMs{0};

// Other commands are left out, so they cannot overwrite the values noted for the request under
// test.
void NoteRequest(std::uint32_t code, std::uint32_t timeoutMs)
{
    if (code == kCmdGetResBySPath) {
        g_seenCode = code;
        g_seenTimeoutMs = timeoutMs;
    }
}

// Three resources wait 12000 ms (4000 each): the time-out handed to the wait
// is seen through the seam, and the closing connection ends the wait long
// before it.
TEST_F(Requests, WaitingRequestEndsWhenTheConnectionCloses)
{
    // Set before the request starts, since the time-out is reported while the request is being
    // made.
    SetRequestObserver(&NoteRequest);
    // Takes the observer away on each way out of the test, also when an ASSERT returns early;
    // otherwise later tests would still report to it.
    struct Unset {
        ~Unset() { SetRequestObserver(nullptr); }
    } unset;
    Start([](const fake::Received &) { return std::nullopt; }); // never answers
    // The call blocks until it is answered or ended, so it needs a thread of its own while the
    // test closes the connection. A future from std::async waits in its destructor, so on an early
    // return the call has ended before the objects it uses go away.
    auto pending = std::async(std::launch::async, [&] {
        std::list<TYPED_RESOURCE_LIST> answer;
        return GetResBySPath(*client, {linktest::Header(L"a", 3), linktest::Header(L"b", 3), linktest::Header(L"c", 3)},
                             answer);
    });
    // The request must have reached the master before the connection is dropped; otherwise the
    // test could hit the case of a request made without a connection.
    ASSERT_TRUE(master->WaitRequests(1));
    const auto t0 = std::chrono::steady_clock::now();
    master->DropClient();
    // The limit has to stay below the 12000 ms of the request, or a call that merely timed out
    // would pass as well.
    ASSERT_EQ(pending.wait_for(10s), std::future_status::ready); // not the 12000 ms time-out
    EXPECT_EQ(pending.get(), 0x0005000100001008ull);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 10s);
    EXPECT_EQ(g_seenCode.load(), kCmdGetResBySPath);
    EXPECT_EQ(g_seenTimeoutMs.load(), 12000u);
}

// Guards the map below, which is written by the observer and read by the test.
std::mutex g_timeoutsLock;
std::map<std::uint32_t, std::uint32_t> g_timeouts; // by command code

// Keeps the last time-out seen for each command, so one test can send several commands and check
// them together at the end.
void NoteTimeout(std::uint32_t code, std::uint32_t timeoutMs)
{
    std::lock_guard<std::mutex> g(g_timeoutsLock);
    g_timeouts[code] = timeoutMs;
}

// A change of the joined master's windows other than an open is awaited for
// the joined master's own work (30 s), the reads and the echo for 4 s: the
// link undoes no change, so a later answer must still reach the caller.
TEST_F(Requests, ChangesOfWindowsAreAwaitedForTheJoinedMastersWork)
{
    SetRequestObserver(&NoteTimeout);
    // Besides removing the observer it empties the map, so time-outs noted here cannot satisfy
    // another check later. The observer goes first, then the lock is taken.
    struct Unset {
        ~Unset()
        {
            SetRequestObserver(nullptr);
            std::lock_guard<std::mutex> g(g_timeoutsLock);
            g_timeouts.clear();
        }
    } unset;
    // A bare status 0 is enough for all the commands, as the test looks at the time-outs and not
    // at any records.
    Start([](const fake::Received &) { return fake::Reply(0); });
    WallResults results;
    EXPECT_EQ(Status(InterReplaceWindow(*client, L"w1", {}, {}, results)), 0u);
    std::list<MODE_APPLY_RESULT> applied;
    EXPECT_EQ(Status(InterApplyMode(*client, MODE_RESOURCE{}, {}, applied)), 0u);
    EXPECT_EQ(Status(MoveWindow(*client, L"w1", {}, results)), 0u);
    EXPECT_EQ(Status(CloseWindow(*client, CLOSE_WND_PARAM{}, results)), 0u);
    EXPECT_EQ(Status(SetWindowOption(*client, WINDOW_OPTION{})), 0u);
    std::list<ECHO_INFO> echoes;
    // The results of this call and the enumeration below are not looked at; they are made only so
    // that their time-outs are noted.
    StartEcho(*client, RT_WALL, L"w1", echoes);
    std::list<WALL_WINDOW_LIST<TVK_WINDOW_PTR>> windows;
    interlink::EnumAllWindow(*client, EnumWndParam{}, windows);
    // Declared after the guard object and so released before its destructor takes the same lock.
    // In the other order the test would block itself on a mutex that cannot be locked twice.
    std::lock_guard<std::mutex> g(g_timeoutsLock);
    // Reading a command that was never noted creates an entry of 0, so a request that was not sent
    // fails this comparison too. The code is printed in hex to tell which one it was.
    for (std::uint32_t code : {kCmdInterReplaceWindow, kCmdInterApplyMode, kCmdMoveWindow, kCmdCloseWindow,
                               kCmdSetWindowOption})
        EXPECT_EQ(g_timeouts[code], 30000u) << std::hex << code;
    for (std::uint32_t code : {kCmdStartEcho, kCmdEnumAllWindow})
        EXPECT_EQ(g_timeouts[code], 4000u) << std::hex << code;
}

// Sends three requests over one connection and then checks them in the order of the calls, since
// each call returns only once it is answered.
TEST_F(Requests, EnumerationAndWindowDocuments)
{
    Start([](const fake::Received &) { return fake::Reply(0); });
    // Only type and count are set. The expected document shows that the other fields are written
    // with their defaults, an empty begin among them, and not left out.
    ENUM_RESOURCE_BY_BATCH b;
    b.type = RT_WALL;
    b.count = 2000;
    std::list<TYPED_RESOURCE_LIST> lists;
    EXPECT_EQ(Status(EnumResourceByBatch(*client, b, lists)), 0u);
    ENUM_RESOURCE_BY_GROUP g;
    g.type = RT_SIGNAL;
    g.groupid = L"RT_SIGNAL.ROOT.ID";
    std::list<TYPED_RESOURCE_LIST_WITH_GROUP> glists;
    EXPECT_EQ(Status(EnumResourceByGroup(*client, g, glists)), 0u);
    CLOSE_WND_PARAM close;
    close.oid = L"w1";
    close.window = {5, 7};
    WallResults results;
    EXPECT_EQ(Status(CloseWindow(*client, close, results)), 0u);
    auto reqs = master->Requests();
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ(reqs[0].header.code, 0x2010u);
    // Both sides go through the same canonical form, unlike the login document, which is compared
    // as raw text.
    EXPECT_EQ(fake::Canonical(reqs[0].body),
              fake::Canonical(L"<request version=\"1\"><record><item type=\"RT_WALL\" detail=\"false\" isPad=\"false\" "
                              L"begin=\"\" count=\"2000\" lower=\"false\" InterSignal=\"false\"/></record></request>"));
    EXPECT_EQ(reqs[1].header.code, 0x2003u);
    EXPECT_EQ(linktest::RequestValue(reqs[1].body, "/request/record/item/@groupid"), L"RT_SIGNAL.ROOT.ID");
    EXPECT_EQ(reqs[2].header.code, 0x3003u);
    EXPECT_EQ(linktest::RequestValue(reqs[2].body, "/request/record/item/@oid"), L"w1");
}

// Each entry of each list is offered with its form: the list's type and
// detail flag, then the element's text as it came (before entities are read),
// up to the next entry, the last one's up to the end of the reply. A record
// answered is taken as it is; the others are decoded.
TEST_F(Requests, GroupEntriesAreOfferedWithTheirTextBeforeTheyAreDecoded)
{
    // The trailing space is deliberate: it stands between this entry and the next, and so belongs
    // to this entry's form.
    const std::wstring e1 = L"<item type=\"RT_SIGNAL\" oid=\"s1\" name=\"A\"/> ";
    // The entity in the name shows whether the form is the raw text: a form taken after parsing
    // would hold a plain ampersand.
    const std::wstring e2 = L"<item type=\"RT_SIGNAL\" oid=\"s2\" name=\"B&amp;\"/>";
    const std::wstring e3 = L"<item type=\"RT_SIGNAL\" oid=\"s3\" name=\"C\"/>";
    // Two lists with different detail flags and group ids, so that both prefixes of the form occur
    // and the index can be seen to start again at 0 in the second list.
    const std::wstring record = L"<record><item type=\"RT_SIGNAL\" detail=\"true\" groupid=\"G\"><list>" + e1 + e2 +
                                e3 + L"</list><group><item type=\"RT_GROUP\" oid=\"g1\"/></group></item>" +
                                L"<item type=\"RT_SIGNAL\" detail=\"false\" groupid=\"H\"><list>" + e1 +
                                L"</list></item></record>";
    const std::wstring reply = fake::Reply(0, record);
    Start([&](const fake::Received &) { return reply; });
    struct Offer {
        std::wstring group;
        std::size_t index;
        std::string form;
    };
    std::vector<Offer> offers;
    // The record that the callback hands back for the second entry of list G. Its oid, kept,
    // occurs nowhere in the reply, so it cannot be mistaken for a decoded entry.
    auto taken = std::make_shared<SIGNAL_RESOURCE>();
    taken->oid = L"kept";
    ENUM_RESOURCE_BY_GROUP g;
    g.type = RT_SIGNAL;
    g.groupid = L"G";
    std::list<TYPED_RESOURCE_LIST_WITH_GROUP> lists;
    // The callback is run for each entry in turn. A null answer lets the entry be decoded, any
    // other pointer goes into the list in its place.
    EXPECT_EQ(Status(EnumResourceByGroup(*client, g, lists,
                                         [&](const TYPED_RESOURCE_LIST_WITH_GROUP &l, std::size_t index,
                                             const std::string &form) -> TVK_RESOURCE_PTR {
                                             offers.push_back({l.groupid, index, form});
                                             return l.groupid == L"G" && index == 1 ? taken : nullptr;
                                         })),
              0u);
    // The form begins with d for a detailed list and b for one that is not, then the type's number
    // and a semicolon.
    const std::string full = "d" + std::to_string(RT_SIGNAL) + ";";
    const std::string base = "b" + std::to_string(RT_SIGNAL) + ";";
    // The last entry of G has no next entry in its list, so its form runs on through the closing
    // tags and the whole of list H to the end of the reply.
    const std::string rest = shared::UTF16ToUTF8(reply.substr(reply.find(e3)));
    // The first entry's text occurs in both lists, so the one in H is looked up from the end of
    // the reply.
    const std::vector<Offer> expected = {
        {L"G", 0, full + shared::UTF16ToUTF8(e1)},
        {L"G", 1, full + shared::UTF16ToUTF8(e2)},
        {L"G", 2, full + rest},
        {L"H", 0, base + shared::UTF16ToUTF8(reply.substr(reply.rfind(e1)))},
    };
    // The sizes must agree before the loop reads both vectors by the same index.
    ASSERT_EQ(offers.size(), expected.size());
    for (std::size_t i = 0; i < offers.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(offers[i].group, expected[i].group);
        EXPECT_EQ(offers[i].index, expected[i].index);
        EXPECT_EQ(offers[i].form, expected[i].form);
    }
    ASSERT_EQ(lists.size(), 2u);
    const auto &entries = lists.front().entries;
    ASSERT_EQ(entries.size(), 3u);
    std::vector<TVK_RESOURCE_PTR> got(entries.begin(), entries.end());
    EXPECT_EQ(got[0]->oid, L"s1");
    // A decoded entry must be a full signal record and not just the common base.
    EXPECT_NE(dynamic_cast<SIGNAL_RESOURCE *>(got[0].get()), nullptr);
    // Compares the pointers, so the very record that was handed back must be in the list, not a
    // copy or a decoded s2.
    EXPECT_EQ(got[1], taken);
    EXPECT_EQ(got[2]->name, L"C");
    ASSERT_EQ(lists.front().groups.size(), 1u);
    EXPECT_EQ(lists.front().groups.front()->oid, L"g1");
    EXPECT_EQ(lists.back().entries.size(), 1u);
}

// Entries left out of the parsed tree (the probe takes every one but the
// last) read as the tree reads them: the same statuses and the same records
// in the same places, for replies of every shape, broken and failed ones too.
TEST_F(Requests, GroupEntriesLeftOutOfTheTreeReadAsTheTreeReadsThem)
{
    // A detailed list as the joined master writes it (elements in elements).
    TYPED_RESOURCE_LIST_WITH_GROUP written;
    written.type = RT_SIGNAL;
    written.detail = true;
    written.groupid = L"G";
    for (const wchar_t *id : {L"w1", L"w2", L"w3"}) {
        auto signal = linktest::Signal(id);
        // The name carries the characters that XML escapes and one outside ASCII, so entries cut
        // out as text must be unescaped and converted just as the tree does it.
        signal->name = std::wstring(L"N<&>\"'\u4E2D ") + id;
        written.entries.push_back(signal);
    }
    written.groups.push_back(linktest::Header(L"g1", RT_GROUP, L"G1"));
    // Built with the list writer itself, so the nested elements of a signal have the shape the
    // reader meets in a written list.
    const std::wstring writtenReply = linktest::ReplyWith(0, [&](pugi::xml_node rec) {
        xml_write_tresource_list_with_group(rr::Out(rec.append_child("item")), written);
    });
    // This and the next text frame the entries of a case. One case has opened the record already
    // and so skips the first 8 characters, which are the record tag.
    const std::wstring open = L"<record><item type=\"RT_SIGNAL\" detail=\"false\" groupid=\"G\"><list>";
    const std::wstring close = L"</list><group><item type=\"RT_GROUP\" oid=\"g1\" name=\"G1\"/></group></item></record>";
    auto s = [](const wchar_t *id, const std::wstring &name = L"S") {
        return L"<item type=\"RT_SIGNAL\" oid=\"" + std::wstring(id) + L"\" name=\"" + name + L"\"/>";
    };
    struct Case {
        const char *name;
        std::wstring reply;
        int probed; // entries offered to the probe; -1: not checked
    };
    // The expected counts follow from the first list, whose last entry is not probed: three
    // entries give 2, one gives 0, and a, b followed by a second list with c, d gives 1. A
    // document type, or a first item without a list, gives 0 although two entries are there.
    // Markup inside comments, CDATA and other elements must not count as an entry.
    const Case cases[] = {
        {"three", fake::Reply(0, open + s(L"a") + L"\n  " + s(L"b") + L" " + s(L"c") + close), 2},
        {"escapes", fake::Reply(0, open + s(L"a", L"&amp;&lt;&gt;&quot;&apos;&#x4E2D;") +
                                       L"<item type='RT_SIGNAL' oid='b' name='x>y\"z'/>" + s(L"c", L"a&#10;b") + close),
         2},
        {"not ASCII", fake::Reply(0, open + s(L"a", L"\u4E2D\u6587") + s(L"b", L"\u00E9\U0001F600") + s(L"c") + close), 2},
        {"an empty list", fake::Reply(0, L"<record><item type=\"RT_SIGNAL\" detail=\"false\" groupid=\"G\"><list/>"
                                         L"<group><item type=\"RT_GROUP\" oid=\"g1\"/></group></item></record>"),
         0},
        {"a list with nothing in it", fake::Reply(0, open + close), 0},
        {"one entry", fake::Reply(0, open + s(L"a") + close), 0},
        {"elements in elements", writtenReply, 2},
        {"comments, text, CDATA and other elements between",
         fake::Reply(0, open + s(L"a") + L"<!-- <item/> --> t <x><item/></x>" + s(L"b") +
                            L"<![CDATA[<item/>]]><?pi <item/>?>" + s(L"c") + close),
         2},
        {"a second list", fake::Reply(0, L"<record><item type=\"RT_SIGNAL\" detail=\"false\" groupid=\"G\"><list>" +
                                             s(L"a") + s(L"b") + L"</list></item><item type=\"RT_SIGNAL\" "
                                             L"detail=\"false\" groupid=\"H\"><list>" + s(L"c") + s(L"d") +
                                             L"</list></item></record>"),
         1},
        {"a first item without a list", fake::Reply(0, L"<record><item type=\"RT_SIGNAL\" detail=\"false\" "
                                                     L"groupid=\"F\"><group/></item>" + open.substr(8) + s(L"a") +
                                                     s(L"b") + close),
         0},
        {"a second list in the same item", fake::Reply(0, open + s(L"a") + s(L"b") + L"</list><list>" + s(L"c") + close),
         1},
        {"a document type", L"<?xml version=\"1.0\"?><!DOCTYPE response><response version=\"1\"><status>0</status>" +
                                open + s(L"a") + s(L"b") + close + L"</response>",
         0},
        {"cut off", fake::Reply(0, open + s(L"a") + s(L"b") + s(L"c") + close).substr(0, 230), -1},
        {"an end tag that does not match",
         fake::Reply(0, open + s(L"a") + L"<item type=\"RT_SIGNAL\" oid=\"b\"></itm>" + s(L"c") + close), -1},
        {"an entry cut in two", fake::Reply(0, open + s(L"a") + L"<item type=\"RT_SIGNAL\" oid=\"b" + s(L"c") + close),
         -1},
        {"a failed joined master", fake::Reply(0x10005), 0},
        {"a failed joined master with records", fake::Reply(0x10005, open + s(L"a") + s(L"b") + close), -1},
    };
    // Turns a record into text by writing it into a list of its own with the type and detail flag
    // of the list it came from. Two records are then compared in everything the writer puts out,
    // without naming their fields. A null record gets a text of its own, so it equals only another
    // null.
    auto textOf = [](const TVK_RESOURCE_PTR &r, const TYPED_RESOURCE_LIST_WITH_GROUP &l) {
        if (!r)
            return std::string("null");
        TYPED_RESOURCE_LIST_WITH_GROUP one;
        one.type = l.type;
        one.detail = l.detail;
        one.entries.push_back(r);
        pugi::xml_document d;
        xml_write_tresource_list_with_group(rr::Out(d.append_child("item")), one);
        return shared::UTF16ToUTF8(linktest::Text(d));
    };
    // The handler refers to this variable, so one connection serves all cases; it is changed only
    // between calls, when no request is waiting.
    std::wstring reply;
    Start([&](const fake::Received &) { return reply; });
    ENUM_RESOURCE_BY_GROUP g;
    g.type = RT_SIGNAL;
    g.groupid = L"G";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reply = c.reply;
        std::list<TYPED_RESOURCE_LIST_WITH_GROUP> tree, leftOut;
        // The plain call parses the whole reply and sets the standard for the second call, which
        // must agree with it for broken replies as well.
        const std::uint64_t treeStatus = EnumResourceByGroup(*client, g, tree);
        int probed = 0;
        // The probe takes each entry it is shown and the offer answers null each time, so the
        // entries left out are decoded from their own text.
        const std::uint64_t leftOutStatus = EnumResourceByGroup(
            *client, g, leftOut,
            [](const TYPED_RESOURCE_LIST_WITH_GROUP &, std::size_t, std::string_view, std::string_view) {
                return TVK_RESOURCE_PTR();
            },
            [&](std::size_t, std::string_view) {
                ++probed;
                return true;
            });
        // Checked before anything else, as a reply that cannot be parsed must fail in the same way
        // on both paths.
        EXPECT_EQ(leftOutStatus, treeStatus);
        if (c.probed >= 0) {
            EXPECT_EQ(probed, c.probed);
        }
        // Both lists are walked side by side with only one end checked, so equal sizes have to be
        // asserted first, here and for the entries and groups.
        ASSERT_EQ(leftOut.size(), tree.size());
        for (auto a = tree.begin(), b = leftOut.begin(); a != tree.end(); ++a, ++b) {
            EXPECT_EQ(b->type, a->type);
            EXPECT_EQ(b->detail, a->detail);
            EXPECT_EQ(b->groupid, a->groupid);
            ASSERT_EQ(b->entries.size(), a->entries.size());
            for (auto x = a->entries.begin(), y = b->entries.begin(); x != a->entries.end(); ++x, ++y)
                EXPECT_EQ(textOf(*y, *b), textOf(*x, *a));
            ASSERT_EQ(b->groups.size(), a->groups.size());
            for (auto x = a->groups.begin(), y = b->groups.begin(); x != a->groups.end(); ++x, ++y)
                EXPECT_EQ((*y)->oid, (*x)->oid);
        }
    }
    // A left-out entry answered by the offer takes its own place.
    reply = cases[0].reply;
    // Handed back for entry 1, the only one the probe takes here. Entries 0 and 2 stay in the tree
    // and have to keep their places around it.
    auto kept = std::make_shared<SIGNAL_RESOURCE>();
    kept->oid = L"kept";
    std::vector<std::string> offered;
    std::list<TYPED_RESOURCE_LIST_WITH_GROUP> lists;
    ASSERT_EQ(Status(EnumResourceByGroup(
                  *client, g, lists,
                  [&](const TYPED_RESOURCE_LIST_WITH_GROUP &, std::size_t index, std::string_view head,
                      std::string_view text) -> TVK_RESOURCE_PTR {
                      // This callback gets the prefix and the text apart; joined, they make the
                      // same form as the single string of the other kind of callback.
                      offered.push_back(std::string(head) + std::string(text));
                      return index == 1 ? kept : nullptr;
                  },
                  [](std::size_t index, std::string_view) { return index == 1; })),
              0u);
    const std::string base = "b" + std::to_string(RT_SIGNAL) + ";";
    const std::string rest = shared::UTF16ToUTF8(cases[0].reply.substr(cases[0].reply.find(s(L"c"))));
    // All three entries are offered, whether probed out or not, and the white space behind an
    // entry belongs to its text: the line break and two spaces after a, the single space after b.
    EXPECT_EQ(offered, (std::vector<std::string>{base + shared::UTF16ToUTF8(s(L"a") + L"\n  "),
                                                 base + shared::UTF16ToUTF8(s(L"b") + L" "), base + rest}));
    ASSERT_EQ(lists.size(), 1u);
    std::vector<TVK_RESOURCE_PTR> got(lists.front().entries.begin(), lists.front().entries.end());
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0]->oid, L"a");
    EXPECT_EQ(got[1], kept);
    EXPECT_EQ(got[2]->oid, L"c");
}

// Entries whose text the caller knows are stepped over when the entries'
// starts are found, and still offered and probed with their own text; a
// length the text does not hold is not taken. The reply's block is kept for
// the next answer and written into again.
TEST_F(Requests, GroupEntriesOfKnownTextAreSteppedOverAndTheBlockIsKept)
{
    const std::wstring open = L"<record><item type=\"RT_SIGNAL\" detail=\"false\" groupid=\"G\"><list>";
    const std::wstring close = L"</list><group><item type=\"RT_GROUP\" oid=\"g1\"/></group></item></record>";
    // Without inner text the entry closes itself; with it the entry has an end tag and children,
    // which can hide further items from a simple search.
    auto s = [](const wchar_t *id, const std::wstring &inner = {}) {
        const std::wstring head = L"<item type=\"RT_SIGNAL\" oid=\"" + std::wstring(id) + L"\" name=\"S\"";
        return inner.empty() ? head + L"/>" : head + L">" + inner + L"</item>";
    };
    // The second reply holds items nested inside entries, one in a comment, and an end tag of the
    // list inside CDATA. None of them may be taken for an entry's start or the list's end, so it
    // has exactly the four entries a to d.
    const std::wstring replies[] = {
        fake::Reply(0, open + s(L"a") + L"\n  " + s(L"b") + L" " + s(L"c") + close),
        fake::Reply(0, open + s(L"a", L"<extra><item><first>k</first></item></extra>") + L"<!-- <item/> -->" +
                           s(L"b", L"<x><item/></x>") + L"<![CDATA[</list>]]>" + s(L"c") + s(L"d") + close),
    };
    std::wstring reply;
    Start([&](const fake::Received &) { return reply; });
    ENUM_RESOURCE_BY_GROUP g;
    g.type = RT_SIGNAL;
    g.groupid = L"G";
    // Puts the ids of all the lists into one row, so two answers can be compared with a single
    // check; a null record shows as a word and is not followed.
    auto oids = [](const std::list<TYPED_RESOURCE_LIST_WITH_GROUP> &lists) {
        std::vector<std::wstring> out;
        for (const auto &l : lists)
            for (const auto &r : l.entries)
                out.push_back(r ? r->oid : L"null");
        return out;
    };
    const auto none = [](const TYPED_RESOURCE_LIST_WITH_GROUP &, std::size_t, std::string_view, std::string_view) {
        return TVK_RESOURCE_PTR();
    };
    for (const std::wstring &r : replies) {
        SCOPED_TRACE(shared::UTF16ToUTF8(r));
        reply = r;
        // Each entry's own text, as the tree gives it.
        std::vector<std::string> texts;
        // The probe refuses each entry here, so nothing is left out of the tree, and the offer
        // only collects the texts for the runs below.
        std::list<TYPED_RESOURCE_LIST_WITH_GROUP> tree;
        ASSERT_EQ(Status(EnumResourceByGroup(
                      *client, g, tree,
                      [&](const TYPED_RESOURCE_LIST_WITH_GROUP &, std::size_t index, std::string_view,
                          std::string_view text) {
                          // Relies on the entries of a single list being offered in rising order:
                          // a smaller index coming later would cut off texts already stored.
                          texts.resize(index + 1);
                          texts[index] = std::string(text);
                          return TVK_RESOURCE_PTR();
                      },
                      [](std::size_t, std::string_view) { return false; })),
                  0u);
        ASSERT_GE(texts.size(), 3u);
        // One way a caller can answer the question how long the text of an entry is, with the
        // number of steps to expect. The function gets the entry's index and the reply's text from
        // there on; 0 means not known.
        struct Known {
            const char *what;
            std::function<std::size_t(std::size_t index, std::string_view rest)> length;
            std::size_t steps; // entries stepped over
        };
        // Counted inside the first function only, which is why the other two rows expect 0.
        std::size_t stepped = 0;
        // The first row gives true lengths, for 2 entries in the first reply and 3 in the second.
        // The second row gives one byte more than the text holds, which must be refused without
        // changing the result.
        const Known knowns[] = {
            {"each entry's own text",
             [&](std::size_t index, std::string_view rest) -> std::size_t {
                 // The last entry is left unknown, as its text runs to the end of the reply. For
                 // the others the text must really begin with the known one; an equal index alone
                 // proves nothing.
                 if (index + 1 >= texts.size() || !rest.starts_with(texts[index]))
                     return 0;
                 ++stepped;
                 return texts[index].size();
             },
             texts.size() - 1},
            {"past the reply's end", [&](std::size_t, std::string_view rest) { return rest.size() + 1; }, 0},
            {"nothing known", [](std::size_t, std::string_view) { return std::size_t(0); }, 0},
        };
        // Lives across the three runs of one reply, so that the second and third can write into
        // what the first one left; the next reply starts with an empty one.
        wire::Utf8Text block;
        const char *firstBlock = nullptr;
        for (const Known &k : knowns) {
            SCOPED_TRACE(k.what);
            // The functions refer to this counter across all the rows, so each run has to begin at
            // 0.
            stepped = 0;
            std::vector<std::string> probed;
            std::list<TYPED_RESOURCE_LIST_WITH_GROUP> lists;
            ASSERT_EQ(Status(EnumResourceByGroup(
                          *client, g, lists, none,
                          [&](std::size_t, std::string_view text) {
                              probed.emplace_back(text);
                              return true;
                          },
                          &block, k.length)),
                      0u);
            // Stepping over entries is only a shortcut: whatever lengths were given, the same
            // records must come out in the same order.
            EXPECT_EQ(oids(lists), oids(tree));
            EXPECT_EQ(stepped, k.steps);
            // Every entry but the last one probed with its own text.
            EXPECT_EQ(probed, std::vector<std::string>(texts.begin(), texts.end() - 1));
            ASSERT_NE(block.data, nullptr);
            // There must be room for at least one byte more than the text itself.
            EXPECT_GT(block.capacity, block.size);
            if (!firstBlock)
                firstBlock = block.data.get();
            // Compares addresses, not text. The reply is equally long in each run, so nothing
            // should force a new block.
            EXPECT_EQ(block.data.get(), firstBlock); // the same block each time
        }
    }
}

} // namespace
