// The request exchange and the master session against the fake master:
// documents as sent, header words, reply rules, time-outs, cancel, a dropped
// connection and a library torn down while a call waits.
#include "FakeMaster.h"

#include "TransportAccess_p.h"

#include <QCL_PlexaProtocolHelper/ClientCodec.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResultCodes.h>

#include <algorithm>
#include <future>

using namespace plexa::protocol;
using namespace std::chrono_literals;

namespace {

// Success as the client words it for itself: status 0 under the protocol module. A reply whose own
// status is 0 is expected as plain 0 instead, so the tests below keep the two apart.
constexpr std::uint64_t kOk = MakeResult(kModuleProtocol, 0);
// An unreadable reply gives the same result as a cancelled call, so the result alone cannot tell
// the two apart.
constexpr std::uint64_t kUnreadable = MakeResult(kModuleProtocol, kStatusCancelled);

// Every element has a value of its own, so a reader that mixed up two of them, such as version
// (6.0) and softversion (6.0.1), would be noticed wherever a test checks the field.
const std::wstring kSystemRecord =
    L"<record><version>6.0</version><ecn>7</ecn><softversion>6.0.1</softversion><name>master-1</name>"
    L"<MasterMsgPort>0</MasterMsgPort><StartupTime>12</StartupTime><RunningTime>34</RunningTime>"
    L"<LastRunStatus>ok</LastRunStatus><oid>U1</oid><ProductName>P</ProductName>"
    L"<ProductVersion>PV</ProductVersion></record>";

class Exchange : public fake::Session {};

TEST_F(Exchange, RefusedBeforeInitAndWhileNotConnected)
{
    // SetUp has made and published a client, but Start was not called, so the client exists
    // without a connection.
    MASTER_SYSTEM_INFO info;
    // Connected nowhere yet.
    EXPECT_EQ(GetTVKVersion(info), MakeResult(kModuleProtocol, kStatusNotConnected));
    // The fixture's own pointer still holds the client. Only what RequestClient() hands out
    // changes, and that alone turns the refusal from "not connected" into "not initialised", under
    // a different module.
    fake::DropGlobals();
    EXPECT_EQ(GetTVKVersion(info), MakeResult(kModuleNotInit, kStatusNotInitialised));
    std::wstring end;
    std::vector<ONLINE_SYSTEM> systems;
    EXPECT_EQ(EnumKXLOnlineSystem(L"a", systems, 100, end), MakeResult(kModuleNotInit, kStatusNotInitialised));
    MASTER_SYSTEM_INFO login;
    EXPECT_EQ(QSV_Login(L"u", L"p", L"/c/", login), MakeResult(kModuleNotInit, kStatusNotInitialised));
}

TEST_F(Exchange, LoginSendsTheDocumentAndReadsTheSystemRecord)
{
    // Only the login code is answered. A request sent under another code would get no reply and
    // show up as a failed login.
    Start([](const fake::Received &r) -> std::optional<std::wstring> {
        if (r.header.code == 0x1002)
            return fake::Reply(0, kSystemRecord);
        return std::nullopt;
    });
    MASTER_SYSTEM_INFO info;
    // The ampersand in the password shows that values are escaped: it must arrive as an entity in
    // the document compared below.
    EXPECT_EQ(QSV_Login(L"admin", L"s3cret&x", L"/opt/client/", info), 0u);
    // The fake records a request before it answers, so no wait is needed once the login has
    // returned.
    auto reqs = master->Requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].header.marker, 0x8877u);
    EXPECT_EQ(reqs[0].header.code, 0x1002u);
    // Pushed messages carry request id 0, so a request that waits for its reply needs another id.
    EXPECT_NE(reqs[0].header.requestId, 0u);
    EXPECT_EQ(reqs[0].body, L"<request version=\"1\"><name>admin</name><pwd>s3cret&amp;x</pwd>"
                            L"<User-Agent>/opt/client/</User-Agent></request>");
    EXPECT_EQ(info.version, L"6.0");
    EXPECT_EQ(info.name, L"master-1");
    EXPECT_EQ(info.StartupTime, 12u);
    EXPECT_EQ(info.RunningTime, 34u);
    EXPECT_EQ(info.oid, L"U1");
    EXPECT_EQ(info.ProductVersion, L"PV");
}

TEST_F(Exchange, LoginKeepsTheCallersNameWhenTheReplyHasNone)
{
    Start([](const fake::Received &) -> std::optional<std::wstring> {
        return fake::Reply(0, L"<record><name/><MasterMsgPort/></record>");
    });
    // Both fields get values that the reply cannot supply, so a reader that wrote an empty string
    // or 0 for an element without text would fail the checks below.
    MASTER_SYSTEM_INFO info;
    info.name = L"mine";
    info.MasterMsgPort = -3;
    EXPECT_EQ(QSV_Login(L"u", L"p", nullptr, info), 0u);
    EXPECT_EQ(info.name, L"mine");
    EXPECT_EQ(info.MasterMsgPort, -3); // no text: unchanged
    // A null client path sends the program's folder with a trailing separator.
    const std::wstring body = master->Requests().at(0).body;
    const auto at = body.find(L"<User-Agent>");
    const auto stop = body.find(L"</User-Agent>");
    ASSERT_NE(at, std::wstring::npos);
    // The character just before the closing element is the last one of the path. Only the
    // separator is checked, since the folder depends on where the test program lies.
    EXPECT_EQ(body[stop - 1], L'/');
}

TEST_F(Exchange, LogoutWithoutUserSendsWithoutWaiting)
{
    // The handler never answers, so a logout that waited for its reply could not come back with
    // status 0.
    Start([](const fake::Received &) -> std::optional<std::wstring> { return std::nullopt; });
    // Only the status part is compared; the module in the high bits is left open here.
    EXPECT_EQ(ResultStatus(QSV_Logout(nullptr)), 0u);
    // The call returns without a reply, so the document may still be on its way. Reading
    // Requests()[0] without this wait could index an empty list.
    ASSERT_TRUE(master->WaitRequests(1));
    EXPECT_EQ(master->Requests()[0].body, L"<request version=\"1\"><LogoutDesc></LogoutDesc></request>");
    EXPECT_EQ(master->Requests()[0].header.code, 0x1003u);
}

// One table over the reply rules of every record request.
TEST_F(Exchange, ReplyRules)
{
    struct Case {
        const char *what;
        std::wstring reply;
        std::uint64_t result;
        bool filled; // the output was cleared and filled
    };
    // The record mixes forms on purpose: sysid is an attribute, row and column are elements, and
    // cubeid holds inner elements with the same name as the outer one. Reading all of them as
    // systems would give two entries instead of one.
    const std::wstring rec = L"<record><item sysid=\"9\"><cubeid><item>3</item></cubeid><row>2</row>"
                             L"<column>4</column></item></record>";
    const std::vector<Case> cases = {
        {"success", fake::Reply(0, rec), 0, true},
        {"status 1 still carries records", fake::Reply(1, rec), 1, true},
        {"full status kept", fake::Reply(MakeResult(0x30001, 1), rec), MakeResult(0x30001, 1), true},
        {"error status leaves the output", fake::Reply(MakeResult(0x30001, 0x2000), rec), MakeResult(0x30001, 0x2000),
         false},
        {"empty body: success without records", L"", kOk, false},
        {"no status", L"<response version=\"1\">" + rec + L"</response>", kUnreadable, false},
        {"status not a number", L"<response><status>x1</status>" + rec + L"</response>", kUnreadable, false},
        {"not XML", L"garbage <<", kUnreadable, false},
        // A cut-off document is not an answer, whatever parsed before the cut.
        {"truncated", L"<response><status>0</status><record><item sysid=", kUnreadable, false},
    };
    // The test thread writes the reply and the fake's serving thread reads it, so both sides take
    // the mutex.
    std::wstring reply;
    std::mutex m;
    Start([&](const fake::Received &) -> std::optional<std::wstring> {
        std::lock_guard<std::mutex> g(m);
        return reply;
    });
    // All cases run over one connection, so an unreadable reply must not keep the next request
    // from being answered.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::lock_guard<std::mutex> g(m);
            reply = c.reply;
        }
        // Three entries and sysid 77 cannot come from the reply, which holds one system with sysid
        // 9. A size of 1 therefore means cleared and filled, 4 would mean appended, and 3 with
        // sysid 77 means left alone.
        std::vector<ONLINE_SYSTEM> systems(3);
        systems[0].sysid = 77;
        std::wstring end = L"old";
        EXPECT_EQ(EnumKXLOnlineSystem(L"10.0.0.1:5000", systems, 5000, end), c.result);
        if (c.filled) {
            ASSERT_EQ(systems.size(), 1u);
            EXPECT_EQ(systems[0].sysid, 9u);
            EXPECT_EQ(systems[0].cubeid, std::vector<std::uint16_t>{3});
            EXPECT_EQ(systems[0].row, 2u);
            EXPECT_EQ(systems[0].column, 4u);
            // E.1 is the end stamp that Reply puts in by default. The stamp is checked only for
            // the replies that fill the output.
            EXPECT_EQ(end, L"E.1");
        } else if (!c.filled) {
            EXPECT_EQ(systems.size(), 3u);
            EXPECT_EQ(systems[0].sysid, 77u);
        }
    }
    EXPECT_EQ(master->Requests().at(0).body, L"<request version=\"1\"><record>10.0.0.1:5000</record></request>");
}

TEST_F(Exchange, RawRequestCarriesMarkerZeroAndHandsTheReplyOver)
{
    // The reply has status 5, yet the call is expected to give kOk: a raw request reports only
    // that a reply came, and the caller must read the status from the text.
    Start([](const fake::Received &) -> std::optional<std::wstring> { return fake::Reply(5); });
    std::wstring reply;
    EXPECT_EQ(Request(0x1234, L"<request version=\"1\"/>", 5000, &reply), kOk);
    EXPECT_EQ(reply, fake::Reply(5));
    // This differs from the login, which carries marker 0x8877.
    EXPECT_EQ(master->Requests().at(0).header.marker, 0u);
    EXPECT_EQ(master->Requests().at(0).header.code, 0x1234u);
}

TEST_F(Exchange, TimeOutCancelAndDroppedConnection)
{
    Start([](const fake::Received &) -> std::optional<std::wstring> { return std::nullopt; });
    MASTER_SYSTEM_INFO info;
    std::wstring end;
    std::vector<ONLINE_SYSTEM> systems;
    // This request stays recorded although it timed out, so the waits below count on from it: 2
    // for the cancelled call, 3 for the one that loses its connection.
    EXPECT_EQ(EnumKXLOnlineSystem(L"x", systems, 100, end), MakeResult(kModuleProtocol, kStatusTimedOut));

    // Cancel through the id handed out before the send.
    unsigned id = 0;
    std::list<TYPED_RESOURCE_LIST_WITH_GROUP *> lists;
    // The 20 s time-out is longer than the 10 s that WaitRequests allows, so the call is still
    // waiting when the cancel comes. A future from std::async also waits in its destructor, so the
    // locals captured by reference outlive the call even when an ASSERT leaves the test early.
    auto pending =
        std::async(std::launch::async, [&] { return SendResourceListsWithGroup(0x2006, &lists, end, 20000, &id); });
    // Once the fake has recorded the request, the id has been written, and there is a waiting call
    // to cancel.
    ASSERT_TRUE(master->WaitRequests(2));
    ASSERT_NE(id, 0u);
    client->CancelRequest(id);
    EXPECT_EQ(pending.get(), MakeResult(kModuleProtocol, kStatusCancelled));

    // The connection goes while a call waits.
    auto lost = std::async(std::launch::async, [&] { return EnumKXLOnlineSystem(L"x", systems, 20000, end); });
    ASSERT_TRUE(master->WaitRequests(3));
    // The fake shuts its socket down while its listening socket stays open, so the refusal below
    // also shows that a request does not reconnect by itself.
    master->DropClient();
    EXPECT_EQ(lost.get(), MakeResult(kModuleProtocol, kStatusConnectionLost));
    // Afterwards requests are refused at once.
    EXPECT_EQ(GetTVKVersion(info), MakeResult(kModuleProtocol, kStatusNotConnected));
}

// Detail requests kept waiting several at once answer each stamp as asking
// for it alone does: refused when there is no connection or no library, a
// master's error status, a time-out of its own for one left unanswered, in
// the stamps' order whatever the window.
TEST_F(Exchange, DetailsAskedInAWindowAnswerEachStampAsAskedAlone)
{
    // Stamps repeat on purpose, so a result must be tied to its place and not to its text. Places
    // 1 and 5 get no answer, place 4 gets an error status, and the others succeed.
    const std::vector<std::wstring> stamps = {L"a", L"late", L"b", L"a", L"refused", L"late", L"b"};
    struct Heard {
        std::uint64_t result;
        std::wstring detail;
    };
    const auto window = [&](unsigned inFlight) {
        std::vector<Heard> heard;
        std::vector<std::size_t> order;
        // The index is the stamp's place in the list. The callback keeps the indexes as they come,
        // so the checks below can see both a missing answer and one out of order.
        GetErrorXmlStringsSTL(stamps, 300, inFlight, [&](std::size_t i, std::uint64_t result, std::wstring &detail) {
            order.push_back(i);
            heard.push_back({result, detail});
            return true;
        });
        EXPECT_EQ(order.size(), stamps.size()) << inFlight;
        EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << inFlight;
        return heard;
    };
    // The reference run: the same stamps with the same time-out, but each request is finished
    // before the next is sent.
    const auto alone = [&] {
        std::vector<Heard> heard;
        for (const std::wstring &stamp : stamps) {
            std::wstring detail;
            const std::uint64_t result = GetErrorXmlStringSTL(stamp, detail, 300);
            heard.push_back({result, detail});
        }
        return heard;
    };
    const auto same = [&](const std::vector<Heard> &got, const std::vector<Heard> &want, const char *what) {
        // The sizes must agree before the loop, which uses one index for both lists. A failed
        // ASSERT leaves only this lambda, not the test.
        ASSERT_EQ(got.size(), want.size()) << what;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].result, want[i].result) << what << ", stamp " << i;
            EXPECT_EQ(got[i].detail, want[i].detail) << what << ", stamp " << i;
        }
    };

    // Connected nowhere: every stamp refused, none sent.
    for (const Heard &h : window(3))
        EXPECT_EQ(h.result, MakeResult(kModuleProtocol, kStatusNotConnected));

    // The fake calls this on its one serving thread. Leaving "late" unanswered returns at once, so
    // it does not delay the answers to the stamps behind it.
    Start([](const fake::Received &r) -> std::optional<std::wstring> {
        if (r.body.find(L"<record>late</record>") != std::wstring::npos)
            return std::nullopt;
        if (r.body.find(L"<record>refused</record>") != std::wstring::npos)
            return fake::Reply(0x1004);
        const bool a = r.body.find(L"<record>a</record>") != std::wstring::npos;
        return fake::Reply(0, a ? L"<record><d>of a</d></record>" : L"<record><d>of b</d></record>");
    });
    const std::vector<Heard> expected = alone();
    // These three checks prove that the reference run really holds a time-out, a refusal and a
    // detail. Without them, two runs that failed alike would compare as equal.
    ASSERT_EQ(expected[1].result, MakeResult(kModuleProtocol, kStatusTimedOut));
    ASSERT_NE(expected[4].result, kOk);
    ASSERT_FALSE(expected[0].detail.empty());
    // With seven stamps, 1 never overlaps requests, 3 makes the window move along the list, and
    // 100 is more than the list can fill.
    for (unsigned inFlight : {1u, 3u, 100u}) {
        const std::size_t before = master->Requests().size();
        same(window(inFlight), expected, inFlight == 1 ? "one at a time" : inFlight == 3 ? "three" : "all");
        // Seven stamps mean seven new requests per pass, so repeated stamps are asked again and a
        // timed-out one is not sent twice. The total grows from 7 to 14, 21 and 28.
        EXPECT_EQ(master->Requests().size() - before, stamps.size()) << inFlight;
    }

    // The library gone: every stamp refused as a single request is.
    fake::DropGlobals();
    for (const Heard &h : window(3))
        EXPECT_EQ(h.result, MakeResult(kModuleNotInit, kStatusNotInitialised));
}

TEST_F(Exchange, TearingTheLibraryDownWhileACallWaitsIsSafe)
{
    Start([](const fake::Received &) -> std::optional<std::wstring> { return std::nullopt; });
    std::vector<ONLINE_SYSTEM> systems;
    std::wstring end;
    auto waiting = std::async(std::launch::async, [&] { return EnumKXLOnlineSystem(L"x", systems, 20000, end); });
    // The call must have taken its client before the globals go; otherwise it would be refused as
    // not initialised and never wait.
    ASSERT_TRUE(master->WaitRequests(1));
    // What DllUninit does: drop the globals, then disconnect.
    fake::DropGlobals();
    // Moving the pointer out leaves the fixture's member null, which TearDown checks for. After
    // the reset below, neither the globals nor the test hold the client while the other thread may
    // still be inside its call.
    auto c = std::move(client);
    c->Disconnect();
    c.reset();
    // Disconnect ends the wait as a lost connection, neither as a cancel nor after the 20 s
    // time-out.
    EXPECT_EQ(waiting.get(), MakeResult(kModuleProtocol, kStatusConnectionLost));
}

TEST(ErrorDetails, NestedTreesAreReadAndDepthIsLimited)
{
    // Three levels, with a subroutine inside a subroutine. The type is given as an attribute and
    // the other values as elements.
    std::wstring doc = L"<response><record><item type=\"RT_WALL\"><action>open</action><status>5</status>"
                       L"<oid>W1</oid><subroutine><item><action>a2</action><subroutine><item><action>a3</action>"
                       L"</item></subroutine></item></subroutine></item></record></response>";
    std::list<OPERATION_ERROR_INFO> list;
    toErrorInfoSTL(doc, list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.front().action, L"open");
    EXPECT_EQ(list.front().status, 5u);
    EXPECT_EQ(list.front().oid, L"W1");
    // The type's text is turned into a number: RT_WALL gives 7 here, and RT_SIGNAL gives 3 in the
    // next test.
    EXPECT_EQ(list.front().type, 7);
    // Each size is asserted before front() is used, because front() on an empty list is undefined.
    ASSERT_EQ(list.front().subroutine.size(), 1u);
    ASSERT_EQ(list.front().subroutine.front().subroutine.size(), 1u);
    EXPECT_EQ(list.front().subroutine.front().subroutine.front().action, L"a3");

    // A hostile depth is cut, not followed to the end of the stack.
    std::wstring deep = L"<response><record>";
    // Each round opens two elements, so the document is 10000 elements deep below its record.
    for (int i = 0; i < 5000; ++i)
        deep += L"<item><subroutine>";
    for (int i = 0; i < 5000; ++i)
        deep += L"</subroutine></item>";
    deep += L"</record></response>";
    std::list<OPERATION_ERROR_INFO> d;
    toErrorInfoSTL(deep, d);
    int depth = 0;
    // Follows the first entry of each level down to an empty list; depth counts the levels that
    // were kept.
    for (const std::list<OPERATION_ERROR_INFO> *l = &d; !l->empty(); l = &l->front().subroutine)
        ++depth;
    // The lower bound rules out a reader that drops the whole tree, the upper one a reader that
    // follows all 5000 levels.
    EXPECT_GT(depth, 10);
    EXPECT_LE(depth, 65);

    // Not XML, or an empty record: the caller's list stays.
    std::list<OPERATION_ERROR_INFO> kept(2);
    toErrorInfoSTL(L"no xml", kept);
    toErrorInfoSTL(L"<response><record/></response>", kept);
    EXPECT_EQ(kept.size(), 2u);
}

TEST(ErrorDetails, ModeWindowAndResourceResults)
{
    std::list<MODE_ERROR_INFO> modes;
    toModeErrorInfoSTL(L"<response><record><item oid=\"M\" status=\"3\"><open><item index=\"2\" handle=\"9\" "
                       L"status=\"0\" type=\"WT_LSP\"><wndrect><left>-4</left><width>10</width></wndrect></item></open>"
                       L"<SubMode><item status=\"1\" wallid=\"W2\"/></SubMode></item></record></response>",
                       modes);
    ASSERT_EQ(modes.size(), 1u);
    EXPECT_EQ(modes.front().oid, L"M");
    EXPECT_EQ(modes.front().status, 3u);
    // The item has no wallid, which must read as an empty string; the wallid W2 belongs to the
    // entry in SubMode.
    EXPECT_EQ(modes.front().wallid, L"");
    ASSERT_EQ(modes.front().open.size(), 1u);
    const auto &t = modes.front().open.front();
    EXPECT_EQ(t.index, 2u);
    EXPECT_EQ(t.handle, 9u);
    EXPECT_EQ(t.status, 0u);
    // The window is optional, so it must be there before its rectangle is read. Its left edge may
    // be negative, as the -4 shows.
    ASSERT_TRUE(t.window);
    EXPECT_EQ(t.window->rect.left, -4);
    EXPECT_EQ(t.window->rect.width, 10u);
    ASSERT_EQ(modes.front().SubMode.size(), 1u);
    EXPECT_EQ(modes.front().SubMode.front().wallid, L"W2");

    // The list starts with three entries, so a size of 2 shows that it was replaced; appending
    // would give 5.
    std::list<RESOURCE_ERROR_INFO> res(3);
    toResourceErrorInfoSTL(L"<response><record><item type=\"RT_SIGNAL\" oid=\"S1\" name=\"n\" status=\"8\"/>"
                           L"<item oid=\"S2\"/></record></response>",
                           res);
    ASSERT_EQ(res.size(), 2u);
    EXPECT_EQ(res.front().resource.oid, L"S1");
    EXPECT_EQ(res.front().resource.type, 3);
    EXPECT_EQ(res.front().status, 8u);
}

} // namespace
