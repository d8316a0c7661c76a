// The command server in process: dispatch and its responses, the echo
// commands, pull requests and the pending table, and what a connection
// writes (result frames, data messages, images).
#include "viewer_admission.h"
#include "VPS_TransmitMgr.h"
#include "EchoServer.h"
#include "listening_server.h"
#include "loopback_peer.h"
#include "test_support.h"
#include "wall_view_client.h"

#include <QCL_CommonHelper/StringUtil.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_Wire/StreamBuffer.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>

namespace {

using qsvtest::WaitUntil;

// The wire carries UTF-16 text while the expectations here are wide strings, so request bodies go
// through this conversion first.
std::u16string U16(const std::wstring &w) { return shared::WideToU16String(w); }

// The reply body of a dispatched frame as text.
std::wstring Dispatch(vps::CTransmitMgr &mgr, vps::CRemoteClient *c, std::uint32_t code, const std::wstring &body)
{
    // The buffer is reference counted: it is made with new and given back with Release below, not
    // with delete.
    auto *reply = new wire::CTVKStreamBuffer();
    // The header has to be in the buffer before the dispatch, since the loop below takes what
    // follows the first 36 bytes as the body.
    reply->AppendHeader(0x8877, 1, code);
    const std::u16string text = U16(body);
    // The length is passed in UTF-16 units, not in bytes, and the text is not expected to end in a
    // zero.
    mgr.Dispatch(c, code, text.data(), static_cast<std::uint32_t>(text.size()), *reply);
    std::u16string out;
    // Byte 36 is the first after the header. Two bytes make one unit, low byte first: 0x3C then
    // 0x00 gives '<'. The test on i + 1 keeps an odd last byte from being read as half a unit.
    for (std::size_t i = 36; i + 1 < reply->GetBufferSize(); i += 2)
        out.push_back(static_cast<char16_t>(reply->GetBuffer()[i] | (reply->GetBuffer()[i + 1] << 8)));
    reply->Release();
    return shared::U16StringToWide(out);
}

std::wstring Between(const std::wstring &text, const std::wstring &open, const std::wstring &close)
{
    const auto a = text.find(open);
    if (a == std::wstring::npos)
        return L"<none>";
    const auto b = text.find(close, a + open.size());
    // If the close mark is missing, b is npos and the count comes out far larger than the text, so
    // substr cuts it to everything after the open mark.
    return text.substr(a + open.size(), b - a - open.size());
}

// An echo server whose signal list the test fills by hand. Types other than RT_SIGNAL leave the
// out list untouched.
class SignalsServer : public echo::CEchoServer {
public:
    TVK_RESOURCE_LIST signals;
    std::uint64_t EnumResources(int type, TVK_RESOURCE_LIST &out, bool) override
    {
        // The stored list is assigned over the caller's, so entries already in out are replaced
        // rather than added to.
        if (type == RT_SIGNAL)
            out = signals;
        return 0;
    }
};

// Registers an echo server knowing the one signal RT_SIGNAL.S at slot 0 of the process-wide helper
// for as long as the object lives. Since the helper is shared by all tests in the process, two of
// these must not overlap.
struct HeldServer {
    std::shared_ptr<SignalsServer> server = std::make_shared<SignalsServer>();
    HeldServer()
    {
        auto s = std::make_shared<SIGNAL_RESOURCE>();
        s->oid = L"RT_SIGNAL.S";
        s->type = RT_SIGNAL;
        // The list is filled before the server is registered, so whoever finds it through the
        // helper already sees the signal.
        server->signals = {s};
        echo::CEchoServerHelper::GetInstance().SetEchoServer(0, server);
    }
    // Empties the slot, otherwise the next test would find this test's server and its viewer
    // counts.
    ~HeldServer() { echo::CEchoServerHelper::GetInstance().SetEchoServer(0, nullptr); }
};

// Builds the body of a 0x8001 request. The info text carries the command itself: start, stop, or
// quality followed by a number. Nothing is escaped, so arguments must not hold markup characters.
std::wstring Start(const std::wstring &oid, const std::wstring &info)
{
    return L"<request version=\"1\"><record><oid>" + oid + L"</oid><info>" + info + L"</info></record></request>";
}

TEST(CommandServer, UnknownCodeAnswers0x1005)
{
    vps::CTransmitMgr mgr;
    const std::wstring first = Dispatch(mgr, nullptr, 0x7777, L"");
    // In hexadecimal this is 0x1000100001005: 0x10001 in the upper 32 bits and the status 0x1005
    // in the lower 32.
    EXPECT_EQ(Between(first, L"<status>", L"</status>"), L"281479271682053");
    const std::wstring end = Between(first, L"<end>", L"</end>");
    // Only the part after the last dot is compared, because the text before it is not fixed by the
    // test. That part counts the manager's replies, so the second one below must end in .2.
    EXPECT_EQ(end.substr(end.rfind(L'.')), L".1") << shared::UTF16ToUTF8(end);
    const std::wstring second = Dispatch(mgr, nullptr, 0x7777, L"");
    EXPECT_EQ(Between(second, L"<end>", L"</end>").substr(Between(second, L"<end>", L"</end>").rfind(L'.')), L".2");
    EXPECT_EQ(Dispatch(mgr, nullptr, 0x8001, Start(L"RT_SIGNAL.S", L"start")), L"")
        << "a start request is answered by its bare header";
}

TEST(CommandServer, HandlerExceptionsAreAnsweredEscaped)
{
    vps::CTransmitMgr mgr;
    // The handler throws instead of returning a response; the dispatch has to catch this and still
    // write a well-formed reply.
    mgr.SetHandler(0x7000, [](vps::CRemoteClient *, const char16_t *, std::uint32_t) -> std::unique_ptr<CRespon> {
        throw std::runtime_error("bad <input> & more");
    });
    const std::wstring reply = Dispatch(mgr, nullptr, 0x7000, L"");
    // The lower 32 bits are all ones, the status of a handler that threw, under the same upper
    // half 0x10001 as other replies.
    EXPECT_EQ(Between(reply, L"<status>", L"</status>"), std::to_wstring(0x10001FFFFFFFFull));
    // The exception text goes into an XML reply, so its markup characters must be replaced, or the
    // body could no longer be parsed.
    EXPECT_EQ(Between(reply, L"<errorinfo>", L"</errorinfo>"), L"bad &lt;input&gt; &amp; more");
}

TEST(CommandServer, EchoCommands)
{
    HeldServer held;
    vps::CTransmitMgr mgr;
    // This client has no server and is not added to the manager's set, so the test drives it
    // through Dispatch alone and gives back its reference at the end.
    auto *c = new vps::CRemoteClient(nullptr, "127.0.0.1", 1, nullptr);
    pvtest::AdmitViewer(mgr, c);
    Dispatch(mgr, c, 0x8001, Start(L"RT_SIGNAL.S", L"Start"));
    // The record may not exist yet, because nothing valid has asked for the signal. Both no record
    // and a record without viewers count as not started.
    ASSERT_TRUE(held.server->FindSignal(L"RT_SIGNAL.S") == nullptr ||
                held.server->FindSignal(L"RT_SIGNAL.S")->ViewerCount() == 0)
        << "Start with a capital S is no start";
    Dispatch(mgr, c, 0x8001, Start(L"RT_SIGNAL.S", L"start"));
    // The repeated start comes from the same connection and must not count it twice, or a single
    // stop would leave the echo running.
    Dispatch(mgr, c, 0x8001, Start(L"RT_SIGNAL.S", L"start"));
    ASSERT_TRUE(held.server->FindSignal(L"RT_SIGNAL.S"));
    EXPECT_EQ(held.server->FindSignal(L"RT_SIGNAL.S")->ViewerCount(), 1u);
    // A second viewer of the same echo, an administrator's: the echo scale
    // is one for both, so only the administrator's quality sets it.
    const std::wstring adminTicket(32, L'b');
    // Every id asked about is marked visible for both tickets, so a refusal further down cannot
    // come from a hidden signal. The two answers differ in the user's oid, and so in who may set
    // the quality.
    mgr.SetTicketChecker([&](const std::wstring &ticket, const std::vector<std::wstring> &ids) {
        vps::TicketAnswer answer;
        answer.valid = ticket == pvtest::kViewerTicket || ticket == adminTicket;
        answer.oid = ticket == adminTicket ? L"RT_USER.admin" : L"RT_USER.viewer";
        answer.name = answer.oid;
        for (const std::wstring &id : ids)
            answer.visible[id] = true;
        return answer;
    });
    auto *admin = new vps::CRemoteClient(nullptr, "127.0.0.1", 2, nullptr);
    // The identity is given to the connection directly, without presenting a ticket; its ticket
    // must still be one the checker accepts.
    admin->Admit(std::make_shared<const vps::ViewerIdentity>(vps::ViewerIdentity{adminTicket, L"admin", L"RT_USER.admin"}));
    Dispatch(mgr, admin, 0x8001, Start(L"RT_SIGNAL.S", L"start"));
    EXPECT_EQ(held.server->FindSignal(L"RT_SIGNAL.S")->ViewerCount(), 2u);
    const std::wstring refused = std::to_wstring(vps::MakeResult(vps::kModulePreview, vps::kStatusRefusedIds));
    // One value below and one above the present scale of 0.5 are tried, so neither lowering nor
    // raising gets through for the ordinary viewer.
    for (const wchar_t *info : {L"quality 0.1", L"quality 1"}) {
        const std::wstring reply = Dispatch(mgr, c, 0x8001, Start(L"RT_SIGNAL.S", info));
        EXPECT_EQ(Between(reply, L"<status>", L"</status>"), refused) << shared::UTF16ToUTF8(reply);
        EXPECT_DOUBLE_EQ(held.server->scaleFactor.load(), 0.5) << "another viewer's quality stays";
    }
    struct Case {
        const wchar_t *info;
        // The scale after the command. The cases run in order on one server, so a rejected value
        // is expected to leave what the case before it set: "quality x" keeps the 0.25 of the line
        // before.
        double expected;
    } cases[] = {{L"quality 1.5", 0.5}, {L"quality 0", 0.5}, {L"quality 0.25", 0.25}, {L"quality x", 0.25},
                 {L"quality 1", 1.0}};
    for (const Case &q : cases) {
        // The reply is the bare header even for 1.5, 0 and x: an unusable number is ignored
        // without an error status, and only the scale tells whether it was taken. Above 0 up to
        // and including 1 is accepted.
        EXPECT_EQ(Dispatch(mgr, admin, 0x8001, Start(L"RT_SIGNAL.S", q.info)), L"") << shared::UTF16ToUTF8(q.info);
        EXPECT_DOUBLE_EQ(held.server->scaleFactor.load(), q.expected) << shared::UTF16ToUTF8(q.info);
    }
    // Each connection has to stop for itself; the count falls from 2 to 0 only after both have.
    Dispatch(mgr, c, 0x8001, Start(L"RT_SIGNAL.S", L"stop"));
    Dispatch(mgr, admin, 0x8001, Start(L"RT_SIGNAL.S", L"stop"));
    EXPECT_EQ(held.server->FindSignal(L"RT_SIGNAL.S")->ViewerCount(), 0u);
    admin->Release();
    c->Release();
}

TEST(CommandServer, PullRequests)
{
    vps::CTransmitMgr mgr;
    // Unlike in the echo test, the client knows its server here, so that its close reaches the
    // manager and clears the pending table.
    auto *c = new vps::CRemoteClient(&mgr, "127.0.0.1", 1, nullptr);
    pvtest::AdmitViewer(mgr, c);
    mgr.AddConnection(c);
    // Sends the given items as one pull on the same connection and returns just the status. The
    // entries parked by earlier calls stay, so the order of the calls below matters.
    auto pull = [&](const std::wstring &items) {
        const std::wstring reply =
            Dispatch(mgr, c, 0x90001, L"<request version=\"1\"><record>" + items + L"</record></request>");
        return Between(reply, L"<status>", L"</status>");
    };
    // The upper half is 0x10001 and the status in the lower half is 0.
    const std::wstring ok = std::to_wstring(0x1000100000000ull);
    // An unknown wall fails at once with a result of its own and is not parked: the count is still
    // 1 after the signal pulled two lines further down.
    EXPECT_EQ(pull(L"<item>RT_WALL.W</item>"), std::to_wstring(0xC000000006053ull));
    EXPECT_EQ(pull(L""), ok) << "an empty record";
    EXPECT_EQ(pull(L"<item>RT_SIGNAL.X</item>"), ok) << "an unknown signal is parked";
    EXPECT_EQ(mgr.PendingCount(), 1u);
    EXPECT_EQ(pull(L"<item>RT_SIGNAL.X</item>"), ok);
    EXPECT_EQ(mgr.PendingCount(), 1u) << "one entry per id and connection";
    pull(L"<item>RT_SIGNAL.Y</item><item>RT_SIGNAL.Z</item>");
    // X from before plus Y and Z from this one request make three.
    EXPECT_EQ(mgr.PendingCount(), 3u);
    // Closing the connection frees its entries and their references.
    c->AddRef();
    // Adding a reference and releasing it again leaves the count as it was; Release returns what
    // remains, which is the way to read it here.
    const long before = c->Release();
    c->OnClose();
    EXPECT_EQ(mgr.PendingCount(), 0u);
    c->AddRef();
    // Four references go with the close: one for each of the parked X, Y and Z, and one for the
    // connection set. The test's own reference still keeps the object alive for this reading.
    EXPECT_EQ(c->Release(), before - 4) << "the parked entries and the set gave their references back";
    c->Release();
}

// What the master says a viewer may not have is refused at once and named in
// the answer, never parked; a pull of too many ids is refused whole; a
// viewer whose ticket the master no longer knows gets nothing.
TEST(CommandServer, PullsHoldToWhatTheMasterLetsTheViewerSee)
{
    vps::CTransmitMgr mgr;
    auto *c = new vps::CRemoteClient(&mgr, "127.0.0.1", 1, nullptr);
    // The listed ids are those the checker will report as not visible; the others pass.
    pvtest::AdmitViewer(mgr, c, {L"RT_SIGNAL.HIDDEN", L"RT_WALL.HIDDEN"});
    mgr.AddConnection(c);
    // Returns the whole reply and not just its status, because the refused ids are named in a
    // separate element.
    const auto pull = [&](const std::wstring &items) {
        return Dispatch(mgr, c, 0x90001, L"<request version=\"1\"><record>" + items + L"</record></request>");
    };
    const std::wstring ok = std::to_wstring(0x1000100000000ull);
    const std::wstring refused = std::to_wstring(vps::MakeResult(vps::kModulePreview, vps::kStatusRefusedIds));
    struct Case {
        const wchar_t *what;
        std::wstring items;
        std::wstring status;
        std::wstring named; // the refused record
        // Entries in the table after the case, counted over all cases so far. The third case parks
        // RT_SIGNAL.SEEN, and the fourth pulls it again, so the number stays at 1. Reordering the
        // cases would change these values.
        std::size_t parked;
    } cases[] = {
        {L"a hidden signal", L"<item>RT_SIGNAL.HIDDEN</item>", refused,
         L"<refused><item>RT_SIGNAL.HIDDEN</item></refused>", 0},
        {L"a hidden wall", L"<item>RT_WALL.HIDDEN</item>", refused, L"<refused><item>RT_WALL.HIDDEN</item></refused>", 0},
        {L"a hidden and a visible signal", L"<item>RT_SIGNAL.HIDDEN</item><item>RT_SIGNAL.SEEN</item>", ok,
         L"<refused><item>RT_SIGNAL.HIDDEN</item></refused>", 1},
        {L"a visible signal", L"<item>RT_SIGNAL.SEEN</item>", ok, L"", 1},
    };
    for (const Case &k : cases) {
        const std::wstring reply = pull(k.items);
        EXPECT_EQ(Between(reply, L"<status>", L"</status>"), k.status) << k.what;
        // With nothing refused the element must be missing altogether, not present and empty.
        if (k.named.empty())
            EXPECT_EQ(reply.find(L"<refused>"), std::wstring::npos) << k.what;
        else
            EXPECT_NE(reply.find(k.named), std::wstring::npos) << k.what << L": " << reply;
        EXPECT_EQ(mgr.PendingCount(), k.parked) << k.what;
    }
    std::wstring many;
    // The loop runs up to and including the limit, giving kMaxPullIds + 1 ids, the smallest number
    // that is too many.
    for (std::size_t i = 0; i <= vps::kMaxPullIds; ++i)
        many += L"<item>RT_SIGNAL.N" + std::to_wstring(i) + L"</item>";
    EXPECT_EQ(Between(pull(many), L"<status>", L"</status>"),
              std::to_wstring(vps::MakeResult(vps::kModulePreview, vps::kStatusTooManyIds)));
    EXPECT_EQ(mgr.PendingCount(), 1u) << "nothing of the refused pull is parked";

    // The login behind the ticket ended: nothing is started or parked.
    mgr.SetTicketChecker([](const std::wstring &, const std::vector<std::wstring> &) { return vps::TicketAnswer{}; });
    EXPECT_EQ(Between(pull(L"<item>RT_SIGNAL.OTHER</item>"), L"<status>", L"</status>"), refused);
    EXPECT_EQ(mgr.PendingCount(), 1u);
    c->OnClose();
}

// The echo of a signal the viewer may not see is refused; so is every
// command of a connection without a viewer.
TEST(CommandServer, EchoesHoldToWhatTheMasterLetsTheViewerSee)
{
    HeldServer held;
    vps::CTransmitMgr mgr;
    auto *viewer = new vps::CRemoteClient(nullptr, "127.0.0.1", 1, nullptr);
    // The stranger is never admitted, so it has no identity at all, whereas the viewer has one and
    // is merely denied this signal. Both get the same refused status.
    auto *stranger = new vps::CRemoteClient(nullptr, "127.0.0.1", 2, nullptr);
    pvtest::AdmitViewer(mgr, viewer, {L"RT_SIGNAL.S"});
    const std::wstring refused = std::to_wstring(vps::MakeResult(vps::kModulePreview, vps::kStatusRefusedIds));
    // True only when a record exists and somebody watches it. A refused start may or may not leave
    // an empty record behind; the test accepts either.
    const auto watched = [&] {
        auto record = held.server->FindSignal(L"RT_SIGNAL.S");
        return record && record->ViewerCount() > 0;
    };
    EXPECT_EQ(Between(Dispatch(mgr, viewer, 0x8001, Start(L"RT_SIGNAL.S", L"start")), L"<status>", L"</status>"),
              refused);
    EXPECT_FALSE(watched());
    EXPECT_EQ(Between(Dispatch(mgr, stranger, 0x8001, Start(L"RT_SIGNAL.S", L"start")), L"<status>", L"</status>"),
              refused);
    EXPECT_FALSE(watched());
    // The same holds for a pull, and the count below shows that the id was not parked for later
    // either.
    EXPECT_EQ(Between(Dispatch(mgr, stranger, 0x90001, L"<request version=\"1\"><record><item>RT_SIGNAL.S</item>"
                                                     L"</record></request>"),
                      L"<status>", L"</status>"),
              refused);
    EXPECT_EQ(mgr.PendingCount(), 0u);
    viewer->Release();
    stranger->Release();
}

// A server that counts the close callbacks reaching it and can be ended
// while the test still holds it.
class ClosesCounted final : public vps::CNetServer {
public:
    // The links are cut here, while this class's part still exists. In the base destructor it
    // would be too late, since a close arriving in between could no longer reach the override
    // below.
    ~ClosesCounted() override { CutLinks(); }
    void Dispatch(vps::CRemoteClient *, std::uint32_t, const char16_t *, std::uint32_t, wire::CTVKStreamBuffer &) override
    {
    }
    // Counts instead of acting, so the test can tell a close that was passed on from one that was
    // dropped.
    void OnConnectionClosed(vps::CRemoteClient *) override { ++closes; }
    // Does what the destructor does but leaves the object alive, so its counter and set can still
    // be read after the cut.
    void End() { CutLinks(); }
    int closes = 0;
};

TEST(CommandServer, CloseAfterTheServersEndReachesNothing)
{
    // The network layer runs a close on its own thread, possibly after the
    // server is gone (a viewer held by a plug-in agent past the service).
    ClosesCounted counted;
    auto *before = new vps::CRemoteClient(&counted, "127.0.0.1", 1, nullptr);
    auto *after = new vps::CRemoteClient(&counted, "127.0.0.1", 2, nullptr);
    counted.AddConnection(after);
    // This connection is not in the set, yet its close reaches the server: the callback depends on
    // the link, not on membership.
    before->OnClose();
    EXPECT_EQ(counted.closes, 1);
    counted.End();
    after->OnClose();
    EXPECT_EQ(counted.closes, 1) << "the ended server is not called";
    // The connection added above is still counted because its close came after the cut and so did
    // not take it out.
    EXPECT_EQ(counted.ConnectionCount(), 1u) << "nor its set touched";
    before->Release();
    after->Release();

    // The real server, destroyed before its connection's close comes.
    auto *mgr = new vps::CTransmitMgr();
    auto *late = new vps::CRemoteClient(mgr, "127.0.0.1", 3, nullptr);
    mgr->AddConnection(late);
    // An extra reference for the test, so that the connection can still be closed and asked about
    // once the manager has let go of it.
    late->AddRef();
    delete mgr; // its end gives the set's reference back
    late->OnClose();
    EXPECT_TRUE(late->Closed());
    late->Release();
}

using pvtest::ListeningServer;

// Over the command port, two viewers of one echo: its scale is one for
// both, so an operator's quality is refused and the other viewer's pictures
// stay as they were; the administrator's quality sets it.
TEST(CommandServer, OneViewersQualityLeavesTheOthersEcho)
{
    // Declared before the listening server and therefore destroyed after it: the echo server stays
    // registered until the port and its connections are gone.
    HeldServer held;
    ListeningServer server;
    const std::wstring adminTicket(32, L'b');
    server.SetTicketChecker([&](const std::wstring &ticket, const std::vector<std::wstring> &ids) {
        vps::TicketAnswer answer;
        answer.valid = ticket == pvtest::kViewerTicket || ticket == adminTicket;
        answer.oid = ticket == adminTicket ? L"RT_USER.admin" : L"RT_USER.viewer";
        answer.name = answer.oid;
        for (const std::wstring &id : ids)
            answer.visible[id] = true;
        return answer;
    });
    const int port = server.Listen();
    ASSERT_NE(port, 0);
    pvtest::WallViewClient viewer, admin;
    ASSERT_TRUE(viewer.Connect(port));
    ASSERT_TRUE(viewer.PresentTicket(pvtest::kViewerTicket));
    ASSERT_TRUE(admin.Connect(port));
    ASSERT_TRUE(admin.PresentTicket(adminTicket));
    pvtest::WirePacket reply;
    // Waiting for each reply in turn makes sure both starts have been handled before the viewers
    // are counted.
    ASSERT_TRUE(viewer.WaitReply(viewer.StartEcho(L"RT_SIGNAL.S"), reply, 10000));
    ASSERT_TRUE(admin.WaitReply(admin.StartEcho(L"RT_SIGNAL.S"), reply, 10000));
    ASSERT_TRUE(held.server->FindSignal(L"RT_SIGNAL.S"));
    EXPECT_EQ(held.server->FindSignal(L"RT_SIGNAL.S")->ViewerCount(), 2u);
    // The scale is read rather than assumed, so the comparison after the refused command holds
    // whatever value the server starts with.
    const double before = held.server->scaleFactor.load();

    ASSERT_TRUE(viewer.WaitReply(viewer.StartEcho(L"RT_SIGNAL.S", L"quality 0.1"), reply, 10000));
    EXPECT_NE(reply.BodyText().find(L"<status>" +
                                    std::to_wstring(vps::MakeResult(vps::kModulePreview, vps::kStatusRefusedIds)) +
                                    L"</status>"),
              std::wstring::npos)
        << shared::UTF16ToUTF8(reply.BodyText());
    EXPECT_DOUBLE_EQ(held.server->scaleFactor.load(), before) << "the other viewer's echo keeps its scale";
    // A refusal answers the one command; the connection stays open and goes on watching.
    EXPECT_FALSE(viewer.Closed());

    ASSERT_TRUE(admin.WaitReply(admin.StartEcho(L"RT_SIGNAL.S", L"quality 0.25"), reply, 10000));
    EXPECT_EQ(reply.BodyText().find(L"<status>"), std::wstring::npos) << "the bare header: done";
    EXPECT_DOUBLE_EQ(held.server->scaleFactor.load(), 0.25);
    EXPECT_EQ(held.server->FindSignal(L"RT_SIGNAL.S")->ViewerCount(), 2u) << "both still watch";
}

// A connection that never presents its ticket is closed once the silence
// limit has passed, and gives its slot back; an admitted one stays.
TEST(CommandServer, SilentConnectionsAreClosedAndHoldNoSlot)
{
    ListeningServer server;
    const int port = server.Listen();
    ASSERT_NE(port, 0);
    pvtest::WallViewClient silent, admitted;
    ASSERT_TRUE(silent.Connect(port));
    ASSERT_TRUE(admitted.Connect(port));
    ASSERT_TRUE(admitted.PresentTicket(pvtest::kViewerTicket));
    // A client's connect can return before the server has entered the connection in its set, so
    // the count has to be waited for.
    ASSERT_TRUE(WaitUntil([&] { return server.ConnectionCount() == 2; }, 10000));
    // The sweep function takes the time as an argument. Passing a later one tests the limit
    // without waiting for it: one second past the default limit is enough.
    const auto now = std::chrono::steady_clock::now();
    EXPECT_EQ(server.CloseSilentConnections(now), 0u) << "within the limit";
    // Exactly one is closed although both connections are equally old by this clock; the admitted
    // one is exempt.
    EXPECT_EQ(server.CloseSilentConnections(now + std::chrono::milliseconds(vps::kDefaultSilenceLimitMs + 1000)), 1u);
    EXPECT_TRUE(silent.WaitClosed(10000));
    EXPECT_TRUE(WaitUntil([&] { return server.ConnectionCount() == 1; }, 10000)) << "the slot is given back";
    EXPECT_FALSE(admitted.Closed());

    // The sweep itself, with a short limit: many silent connections go.
    server.SetSilenceLimitMs(300);
    server.StartSilenceSweep();
    std::vector<std::unique_ptr<pvtest::WallViewClient>> many;
    // Early connections may already be closed while later ones are still being made. That is fine,
    // since each only has to connect and then see its own close.
    for (int i = 0; i < 20; ++i) {
        many.push_back(std::make_unique<pvtest::WallViewClient>());
        ASSERT_TRUE(many.back()->Connect(port));
    }
    for (auto &c : many)
        EXPECT_TRUE(c->WaitClosed(20000));
    EXPECT_TRUE(WaitUntil([&] { return server.ConnectionCount() == 1; }, 10000)) << server.ConnectionCount();
    EXPECT_FALSE(admitted.Closed());
}

// An echo stream would outlive the login it was started for: the sweep hands
// every viewer asked about longer than the re-check age ago to its re-check
// thread, which asks the master again and closes the connections whose
// login ended.
TEST(CommandServer, AViewerWhoseLoginEndedIsClosedByTheSweep)
{
    ListeningServer server;
    server.SetTicketRecheckAge(std::chrono::milliseconds(300));
    const int port = server.Listen();
    ASSERT_NE(port, 0);
    const auto state = std::make_shared<pvtest::EndingLogin>();
    // These refer into the shared state, which the checker also holds, so the counter and the flag
    // stay valid for a question running on another thread.
    std::atomic<int> &asked = state->asked;
    std::atomic<bool> &ended = state->ended;
    server.SetTicketChecker(pvtest::EndingLoginChecker(state));
    pvtest::WallViewClient viewer;
    ASSERT_TRUE(viewer.Connect(port));
    ASSERT_TRUE(viewer.PresentTicket(pvtest::kViewerTicket));
    // The admission itself is the first question, so the counter stands at 1 before any re-check.
    ASSERT_TRUE(WaitUntil([&] { return server.ConnectionCount() == 1 && asked.load() == 1; }, 10000));
    EXPECT_EQ(server.ScheduleTicketRechecks(std::chrono::steady_clock::now()), 0u) << "asked about a moment ago";

    // Due again: asked, and the login goes on.
    const auto recheck = [&] { return server.ScheduleTicketRechecks(std::chrono::steady_clock::now()) == 1; };
    ASSERT_TRUE(WaitUntil(recheck, 10000));
    ASSERT_TRUE(WaitUntil([&] { return asked.load() == 2; }, 10000)) << "the re-check thread asks the master";
    ASSERT_TRUE(WaitUntil(recheck, 10000)) << "the batch ended and the viewer is due again";
    ASSERT_TRUE(WaitUntil([&] { return asked.load() == 3; }, 10000));
    EXPECT_FALSE(viewer.Closed()) << "the login goes on";

    // The master no longer knows the ticket.
    ended = true;
    ASSERT_TRUE(WaitUntil(recheck, 10000));
    EXPECT_TRUE(viewer.WaitClosed(10000));
    EXPECT_TRUE(WaitUntil([&] { return server.ConnectionCount() == 0; }, 10000));
    // An hour ahead any remaining viewer would be due, so 0 shows that the closed one is really
    // gone from the set.
    EXPECT_EQ(server.ScheduleTicketRechecks(std::chrono::steady_clock::now() + std::chrono::hours(1)), 0u)
        << "nothing left to ask about";
}

// The server listening (its port in `port`), its sweep closing silent
// connections past 300 ms and asking about every ticket it meets, and
// `viewer` admitted.
void SweepWithAViewer(ListeningServer &server, pvtest::WallViewClient &viewer, int &port)
{
    port = server.Listen();
    ASSERT_NE(port, 0);
    // With an age of 1 ms the viewer is due again at practically every pass of the sweep.
    server.SetTicketRecheckAge(std::chrono::milliseconds(1));
    server.SetSilenceLimitMs(300);
    server.StartSilenceSweep();
    ASSERT_TRUE(viewer.Connect(port));
    // The ticket must arrive within the 300 ms set above, or the sweep would close this viewer as
    // a silent one.
    ASSERT_TRUE(viewer.PresentTicket(pvtest::kViewerTicket));
}

// A master that does not answer holds only the sweep's re-check thread: the
// sweep goes on closing silent connections and the port accepts new ones.
TEST(CommandServer, AMasterThatDoesNotAnswerHoldsNeitherTheSweepNorThePort)
{
    ListeningServer server;
    pvtest::WallViewClient viewer;
    int port = 0;
    ASSERT_NO_FATAL_FAILURE(SweepWithAViewer(server, viewer, port));

    // From now on every question about a ticket waits for the test's end.
    std::atomic<int> asked{0};
    // Declared after the server, so it goes out of scope first and is gone before the server's own
    // destructor runs.
    pvtest::HeldAnswers held;
    // The checker is exchanged only after the viewer was admitted; with this one in place from the
    // start the admission would wait too.
    server.SetTicketChecker(
        [&asked, answered = held.Held()](const std::wstring &ticket, const std::vector<std::wstring> &) {
            ++asked;
            // The bound of 60 seconds is longer than the waits of the test, so the question stays
            // open throughout them, yet a thread cannot hang on it for ever.
            answered.wait_for(std::chrono::seconds(60));
            return pvtest::ViewerAnswer(ticket == pvtest::kViewerTicket);
        });
    ASSERT_TRUE(WaitUntil([&] { return asked.load() >= 1; }, 10000)) << "the sweep asks about the viewer again";

    pvtest::WallViewClient silent;
    ASSERT_TRUE(silent.Connect(port));
    EXPECT_TRUE(silent.WaitClosed(20000)) << "the sweep is held by the master's answer";
    EXPECT_TRUE(WaitUntil([&] { return server.ConnectionCount() == 1; }, 10000)) << "the slot is given back";
    // The viewer comes due again at each pass, but no second question is put while the first is
    // open. Otherwise waiting questions would pile up for as long as the master is away.
    EXPECT_EQ(asked.load(), 1) << "one question at a time while the master says nothing";
    EXPECT_FALSE(viewer.Closed());
}

// A master that does not answer the sweep's re-checks (away, or stalled
// longer than its answers' age) ends no viewer: each is asked about again
// later and stays served; once the master answers that the ticket is
// unknown, the viewer is closed.
TEST(CommandServer, AViewerIsKeptWhileTheMasterDoesNotAnswerAndClosedWhenItForgetsTheTicket)
{
    ListeningServer server;
    pvtest::WallViewClient viewer;
    int port = 0;
    ASSERT_NO_FATAL_FAILURE(SweepWithAViewer(server, viewer, port));
    // Both values are shared and captured by copy, because the sweep may still call the checker
    // while the test's own variables are going out of scope.
    auto asked = std::make_shared<std::atomic<int>>(0);
    auto forgotten = std::make_shared<std::atomic<bool>>(false);
    server.SetTicketChecker([asked, forgotten](const std::wstring &, const std::vector<std::wstring> &) {
        ++*asked;
        vps::TicketAnswer a;
        // While false, the rest of the answer says nothing about the ticket. Once true, the
        // untouched default fields mean a ticket the master does not know.
        a.answered = forgotten->load();
        return a;
    });
    // Three questions show that a missing answer leads to another try more than once, not just to
    // a single repeat.
    ASSERT_TRUE(WaitUntil([&] { return asked->load() >= 3; }, 20000)) << "asked about again after no answer";
    EXPECT_FALSE(viewer.Closed()) << "a question the master did not answer ends nothing";
    forgotten->store(true);
    EXPECT_TRUE(viewer.WaitClosed(20000)) << "the master's answer ends the admission";
    EXPECT_TRUE(WaitUntil([&] { return server.ConnectionCount() == 0; }, 10000));
}

TEST(CommandServer, ConnectionsNotYetAdmittedAreCappedPerAddress)
{
    ListeningServer server;
    // The first number is the cap for one address, which all clients here share; 100 is out of
    // reach with four connections.
    server.SetPendingLimits(2, 100);
    const int port = server.Listen();
    ASSERT_NE(port, 0);
    pvtest::WallViewClient first, second, third, later;
    ASSERT_TRUE(first.Connect(port));
    ASSERT_TRUE(second.Connect(port));
    // Both must be counted before the third connects, otherwise the cap might not be reached yet
    // and nobody would be closed.
    ASSERT_TRUE(WaitUntil([&] { return server.Pending().Waiting() == 2; }, 10000));
    ASSERT_TRUE(third.Connect(port));
    EXPECT_TRUE(first.WaitClosed(5000)) << "the third waiting connection of one address closes the oldest";
    ASSERT_TRUE(third.PresentTicket(pvtest::kViewerTicket)) << "the newest is served";
    // After the first was closed, the second and third were waiting; the third's admission leaves
    // one.
    ASSERT_TRUE(WaitUntil([&] { return server.Pending().Waiting() == 1; }, 10000)) << "an admitted one makes room";
    // This brings the waiting ones back to two, which is at the cap and not over it, so the second
    // connection survives.
    ASSERT_TRUE(later.Connect(port));
    EXPECT_TRUE(later.PresentTicket(pvtest::kViewerTicket));
    EXPECT_FALSE(second.Closed());
    second.Close();
    EXPECT_TRUE(WaitUntil([&] { return server.Pending().Waiting() == 0; }, 10000)) << "a closed one leaves the count";
}

TEST(CommandServer, PullIdsAndStartFields)
{
    const std::u16string pull = U16(L"<request><record><x>skip</x><item>A</item><b>B</b><item/></record></request>");
    const auto ids = vps::ReadPullIds(pull.data(), static_cast<std::uint32_t>(pull.size()));
    // The leading x is not taken as an id, while b after an item is, in spite of its name. The
    // empty item stays in the list as an empty id instead of being dropped.
    EXPECT_EQ(ids, (std::vector<std::wstring>{L"A", L"B", L""}));
    const std::u16string start =
        U16(L"<request><record><oid>RT_SIGNAL.1</oid><info>start</info><width>99999999999</width></record></request>");
    const auto r = vps::ReadStartRequest(start.data(), static_cast<std::uint32_t>(start.size()));
    EXPECT_EQ(r.oid, L"RT_SIGNAL.1");
    // Missing number fields have different defaults: -1 for the channel, since 0 would be a usable
    // value there, and 0 for the height.
    EXPECT_EQ(r.channel, -1);
    // A number too large for an int is held at the largest int instead of wrapping round to
    // something negative or small.
    EXPECT_EQ(r.width, 2147483647);
    EXPECT_EQ(r.height, 0);
    const std::u16string none = U16(L"<request/>");
    // A request without a record gives an empty oid, not a failure, so callers have to check for
    // it.
    EXPECT_EQ(vps::ReadStartRequest(none.data(), static_cast<std::uint32_t>(none.size())).oid, L"");
}

// A connection whose other end the test reads.
struct ConnectedClient : pvtest::LoopbackPeer {
    explicit ConnectedClient(vps::CNetServer *server, std::shared_ptr<vps::CCmdThreadPool> pool = nullptr)
        : pvtest::LoopbackPeer(new vps::CRemoteClient(server, "127.0.0.1", 1, std::move(pool))),
          client(static_cast<vps::CRemoteClient *>(socket))
    {}
    vps::CRemoteClient *client;
};

TEST(RemoteClient, NotifyKinds)
{
    auto pool = std::make_shared<vps::CCmdThreadPool>();
    pool->CreateThreadPool(1);
    ConnectedClient c(nullptr, pool);
    EXPECT_FALSE(c.client->Notify(3, 0, 0, nullptr, 0)) << "kind 3 is no kind";
    const char data[5] = {'a', 'b', 'c', 'd', 'e'};
    EXPECT_FALSE(c.client->Notify(2, 7, -1, data, 0)) << "a negative length is refused";
    // The data is just five bytes long, so the length has to be refused before anything is copied.
    EXPECT_FALSE(c.client->Notify(2, 7, 0x7FFFFFFF, data, 0)) << "a length over the body limit is refused";
    EXPECT_EQ(vps::BuildDataMessage(7, data, 5).size(), 41u);
    ASSERT_TRUE(c.client->Notify(2, 7, 5, data, 0));
    // The 36 header bytes plus 5 of data. The refused calls came first on purpose: anything they
    // had sent would stand in front of this message and spoil the words checked below.
    ASSERT_TRUE(c.Read(41));
    EXPECT_EQ(c.received.size(), 41u) << "kind 3 and the refused ones sent nothing";
    std::uint32_t w1 = 0, w2 = 0, w8 = 0;
    // Words are four bytes each, so word 1 starts at byte 4, word 2 at 8 and word 8 at 32. In the
    // data message word 2 carries the caller's 7 and word 8 the data length.
    std::memcpy(&w1, c.received.data() + 4, 4);
    std::memcpy(&w2, c.received.data() + 8, 4);
    std::memcpy(&w8, c.received.data() + 32, 4);
    EXPECT_EQ(w1, 0xFFFFFFFFu);
    EXPECT_EQ(w2, 7u);
    EXPECT_EQ(w8, 5u);
    EXPECT_EQ(c.received.substr(36), "abcde");
    // A result frame: word 1 0x90001, status 0 of module 0x10001.
    ASSERT_TRUE(c.client->Notify(0, 0, 0, nullptr, 0));
    // The received bytes pile up over the calls, so the result frame starts at byte 41 and, having
    // no body, is 36 bytes long.
    ASSERT_TRUE(c.Read(41 + 36));
    // Copied with memcpy because byte 45 is not aligned for a 32-bit read.
    std::memcpy(&w1, c.received.data() + 41 + 4, 4);
    EXPECT_EQ(w1, 0x90001u);
    // After the close every kind is refused.
    c.client->OnClose();
    EXPECT_FALSE(c.client->Notify(0, 0, 0, nullptr, 0));
    EXPECT_FALSE(c.client->Notify(2, 7, 5, data, 0));
    pool->DestroyThreadPool();
}

TEST(RemoteClient, SendsFrameBackedImagesOnly)
{
    ConnectedClient c(nullptr);
    auto *image = new CRecycleImage(nullptr, 3);
    std::memcpy(image->GetData(), "xyz", 3);
    // The mask keeps the status half of the result, where 0 means success.
    EXPECT_EQ(c.client->SendVideoImage(0, image) & 0xFFFFFFFFu, 0u);
    // 120 bytes stand in front of the picture data, and the three bytes of the image follow, 123
    // in all.
    ASSERT_TRUE(c.Read(123));
    std::uint32_t w2 = 0;
    std::memcpy(&w2, c.received.data() + 8, 4);
    EXPECT_EQ(w2, 0x90002u);
    EXPECT_EQ(c.received.substr(120, 3), "xyz");
    // The result is still success, so a caller cannot tell from it whether the image went out.
    EXPECT_EQ(c.client->SendVideoImage(1, image), vps::MakeResult(0x10001, 0)) << "flag 1 sends nothing";
    c.client->OnClose();
    // The same call as before now fails with 0x1010: the closed state is looked at even for an
    // image that would not be sent.
    EXPECT_EQ(c.client->SendVideoImage(1, image), vps::MakeResult(0x10001, 0x1010));
    image->Release();
}

} // namespace
