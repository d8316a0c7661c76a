// plexa_sip on its own: the datagram reader on good and bad input, the
// digest pieces, and a context's life (listen, events, answers, quit).
#include <plexa_sip/SipAgent.h>

#include "SipInternal_p.h"

#include <QSV_NetworkHelper/VAsyncTypes.h>
#include <QSV_NetworkHelper/VUdpSocketIO.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

class NetworkEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(VSucceeded(DllInitVAsync())); }
    void TearDown() override { DllUninitVAsync(); }
};
const auto *const g_env = ::testing::AddGlobalTestEnvironment(new NetworkEnvironment);

std::string Message(const std::string &lengthLine, const std::string &body, const std::string &extra = {})
{
    return "MESSAGE sip:34020000002000000001@127.0.0.1:5060 SIP/2.0\r\n"
           "Via: SIP/2.0/UDP 127.0.0.1:5070;rport;branch=z9hG4bK1\r\n"
           "From: <sip:34020000002000000011@127.0.0.1>;tag=1\r\n"
           "To: <sip:34020000002000000001@127.0.0.1>\r\n"
           "Call-ID: abc@127.0.0.1\r\nCSeq: 7 MESSAGE\r\nContent-Type: text/plain\r\n" +
           extra + lengthLine + "\r\n" + body;
}

TEST(SipDatagramTest, ReaderCases)
{
    struct Case {
        const char *name;
        std::string bytes;
        std::size_t max;
        int result;
    };
    std::vector<Case> cases = {
        {"well formed", Message("Content-Length: 4\r\n", "abcd"), 65535, psip::kOk},
        {"no Content-Length takes the rest", Message("", "abcd"), 65535, psip::kOk},
        {"empty", "", 65535, psip::kErrSyntax},
        {"no end of headers", "MESSAGE sip:a@b SIP/2.0\r\nVia: x\r\n", 65535, psip::kErrSyntax},
        {"length beyond the datagram", Message("Content-Length: 100\r\n", "abcd"), 65535, psip::kErrTooBig},
        {"compact length beyond", Message("l: 100\r\n", "abcd"), 65535, psip::kErrTooBig},
        {"length not a number", Message("Content-Length: x1\r\n", "abcd"), 65535, psip::kErrSyntax},
        {"huge length", Message("Content-Length: 999999999999999\r\n", ""), 65535, psip::kErrSyntax},
        {"larger than the bound", Message("Content-Length: 4\r\n", "abcd"), 100, psip::kErrTooBig},
        {"no CSeq", "MESSAGE sip:a@127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1;branch=z9hG4bK1\r\nFrom: <sip:a@b>;tag=1\r\n"
                    "To: <sip:c@d>\r\nCall-ID: x\r\nContent-Length: 0\r\n\r\n",
         65535, psip::kErrSyntax},
        {"no Via", "MESSAGE sip:a@127.0.0.1 SIP/2.0\r\nFrom: <sip:a@b>;tag=1\r\nTo: <sip:c@d>\r\nCall-ID: x\r\n"
                   "CSeq: 1 MESSAGE\r\nContent-Length: 0\r\n\r\n",
         65535, psip::kErrSyntax},
        {"bad start line", "HELLO\r\n\r\n", 65535, psip::kErrSyntax},
        {"binary", std::string("\0\xff\r\n\r\n\x01", 7), 65535, psip::kErrSyntax},
        // A multipart body is refused whatever its parts hold (the parser
        // would lose a part's repeated content type).
        {"multipart body", "MESSAGE sip:34020000002000000001@127.0.0.1:5060 SIP/2.0\r\n"
                           "Via: SIP/2.0/UDP 127.0.0.1:5070;rport;branch=z9hG4bK1\r\n"
                           "From: <sip:34020000002000000011@127.0.0.1>;tag=1\r\nTo: <sip:34020000002000000001@127.0.0.1>\r\n"
                           "Call-ID: m@127.0.0.1\r\nCSeq: 7 MESSAGE\r\nc: Multipart/Mixed;boundary=x\r\n"
                           "Content-Length: 62\r\n\r\n--x\r\nContent-Type: text/a\r\nContent-Type: text/b\r\n\r\nhi\r\n--x--\r\n",
         65535, psip::kErrSyntax},
    };
    // The parser ends a header line at CR or LF alone and joins a line that
    // starts with a blank to the header before it, and it skips an empty
    // Content-Type for the next one: each way of hiding the multipart type
    // from a reader of CRLF lines is refused too.
    const std::string head = "MESSAGE sip:34020000002000000001@127.0.0.1:5060 SIP/2.0\r\n"
                             "Via: SIP/2.0/UDP 127.0.0.1:5070;rport;branch=z9hG4bK1\r\n"
                             "From: <sip:34020000002000000011@127.0.0.1>;tag=1\r\n"
                             "To: <sip:34020000002000000001@127.0.0.1>\r\nCall-ID: m@127.0.0.1\r\nCSeq: 7 MESSAGE\r\n";
    const std::string parts = "Content-Length: 62\r\n\r\n--x\r\nContent-Type: text/a\r\nContent-Type: text/b\r\n\r\n"
                              "hi\r\n--x--\r\n";
    const struct {
        const char *name;
        std::string headers;
    } hidden[] = {
        {"after a bare LF", "Max-Forwards: 70-\nc: multipart/mixed;boundary=x\r\n"},
        {"after a bare CR", "Max-Forwards: 70\rc: multipart/mixed;boundary=x\r\n"},
        {"on a continuation line", "Content-Type:\r\n multipart/mixed;boundary=x\r\n"},
        {"behind an empty Content-Type", "c:\r\nContent-Type: multipart/mixed;boundary=x\r\n"},
        {"with blanks before the name", "Max-Forwards: 70\r\n\tc : multipart/mixed;boundary=x\r\n"},
    };
    for (const auto &h : hidden)
        cases.push_back({h.name, head + h.headers + parts, 65535, psip::kErrSyntax});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        osip_message_t *msg = nullptr;
        EXPECT_EQ(psip::ParseDatagram(c.bytes.data(), c.bytes.size(), c.max, &msg), c.result);
        EXPECT_EQ(msg != nullptr, c.result == psip::kOk);
        psip::MessageFree(msg);
    }
    // A Content-Length shorter than the body reads only that much.
    const std::string shorter = Message("Content-Length: 2\r\n", "abcd");
    osip_message_t *msg = nullptr;
    ASSERT_EQ(psip::ParseDatagram(shorter.data(), shorter.size(), 65535, &msg), psip::kOk);
    EXPECT_EQ(psip::MessageBody(msg), "ab");
    EXPECT_EQ(psip::MessageMethod(msg), "MESSAGE");
    EXPECT_EQ(psip::MessageCallId(msg), "abc@127.0.0.1");
    EXPECT_EQ(psip::MessageFromUser(msg), "34020000002000000011");
    EXPECT_EQ(psip::MessageFromHost(msg), "127.0.0.1");
    EXPECT_EQ(psip::MessageToUser(msg), "34020000002000000001");
    psip::MessageFree(msg);
}

// The one-pass reading of a header block gives what the two checks give,
// on blocks of one header a line and on those a continuation line changes.
TEST(SipDatagramTest, HeaderFactsAgreeWithTheChecks)
{
    const struct {
        const char *name;
        std::string headers;
        long length;
        bool multipart;
    } cases[] = {
        {"plain", "Via: x\r\nContent-Type: text/plain\r\nContent-Length: 12\r\n", 12, false},
        {"no length", "Via: x\r\nContent-Type: text/plain\r\n", -1, false},
        {"compact and blanks around the name", "Via: x\r\n L : 7\r\n", -1, false},
        {"compact", "Via: x\r\nl:7\r\nc: MultiPart/mixed\r\n", 7, true},
        {"name in capitals, blank before the colon", "CONTENT-LENGTH : 3\r\n", 3, false},
        {"first length counts", "Content-Length: 5\r\nContent-Length: 9\r\n", 5, false},
        {"not a number", "Content-Length: x1\r\n", -2, false},
        {"digits then text", "Content-Length: 12abc\r\n", 12, false},
        {"empty value", "Content-Length:\r\n", -2, false},
        {"too large", "Content-Length: 999999999999\r\n", -2, false},
        {"bare LF and CR ends", "Max-Forwards: 70\nc: multipart/x\rContent-Length: 4\r\n", 4, true},
        {"second Content-Type", "c:\r\nContent-Type: multipart/mixed\r\n", -1, true},
        {"short type", "Content-Type: multi\r\n", -1, false},
        {"line without a colon", "garbage\r\nContent-Length: 1\r\n", 1, false},
        // A continuation line joins the header before it.
        {"type on a continuation line", "Content-Type:\r\n multipart/mixed\r\n", -1, true},
        {"length on a continuation line", "Content-Length:\r\n\t42\r\n", 42, false},
        {"blank-led header after another", "Max-Forwards: 70\r\n\tc : multipart/mixed\r\n", -1, true},
        {"blank-led first line", " Content-Length: 8\r\n", 8, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const psip::detail::HeaderFacts facts = psip::detail::ReadHeaderFacts(c.headers);
        EXPECT_EQ(facts.contentLength, c.length);
        EXPECT_EQ(facts.multipart, c.multipart);
        EXPECT_EQ(facts.contentLength, psip::detail::DeclaredContentLength(c.headers));
        EXPECT_EQ(facts.multipart, psip::detail::DeclaresMultipart(c.headers));
    }
}

TEST(SipDigestTest, AuthorizationIsReadWithoutQuotes)
{
    const std::string bytes =
        Message("Content-Length: 0\r\n", "",
                "Authorization: Digest username=\"u1\", realm=\"3402000000\", nonce=\"n1\", uri=\"sip:a@b\", "
                "response=\"r1\", algorithm=MD5, qop=auth, nc=00000001, cnonce=\"c1\"\r\n");
    osip_message_t *msg = nullptr;
    ASSERT_EQ(psip::ParseDatagram(bytes.data(), bytes.size(), 65535, &msg), psip::kOk);
    psip::DigestCredentials cred;
    ASSERT_TRUE(psip::ParseAuthorization(msg, cred));
    EXPECT_EQ(cred.scheme, "Digest");
    EXPECT_EQ(cred.username, "u1");
    EXPECT_EQ(cred.realm, "3402000000");
    EXPECT_EQ(cred.nonce, "n1");
    EXPECT_EQ(cred.uri, "sip:a@b");
    EXPECT_EQ(cred.response, "r1");
    EXPECT_EQ(cred.qop, "auth");
    EXPECT_EQ(cred.nc, "00000001");
    EXPECT_EQ(cred.cnonce, "c1");
    psip::MessageFree(msg);
    EXPECT_EQ(psip::BuildWwwAuthenticate("3402000000", "abc", true),
              "Digest realm=\"3402000000\",nonce=\"abc\",algorithm=MD5,stale=true");
}

// A plain UDP peer that records what it receives.
class Peer final : public CVUdpSocketIO {
public:
    int OnReceive(IBuffer *buffer) override
    {
        std::lock_guard lk(mu);
        got.emplace_back(reinterpret_cast<const char *>(buffer->GetBuffer()), buffer->GetBufferSize());
        cv.notify_all();
        return 0;
    }
    bool WaitCount(std::size_t n)
    {
        std::unique_lock lk(mu);
        return cv.wait_for(lk, std::chrono::seconds(5), [&] { return got.size() >= n; });
    }
    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::string> got;
};

// A context listening on a port the system picks and a peer socket aimed at
// it; the context quits before the peer goes, whatever the test did.
struct ListeningContext {
    ~ListeningContext()
    {
        ctx.Quit();
        if (peer) {
            peer->Close();
            peer->Release();
        }
    }
    bool Start(const psip::ContextOptions &options = {})
    {
        if (ctx.Init(options) != psip::kOk || ctx.ListenAddr(0) != psip::kOk)
            return false;
        port = ctx.BoundPort();
        peer = new Peer();
        return VSucceeded(peer->SetServerInfo("127.0.0.1", "127.0.0.1", port, false));
    }
    psip::Context ctx;
    int port = 0;
    Peer *peer = nullptr;
};

TEST(SipContextTest, ListenAnswerAndQuit)
{
    psip::Context ctx;
    ASSERT_EQ(ctx.Init(), psip::kOk);
    ASSERT_EQ(ctx.ListenAddr(0), psip::kOk);
    const int port = ctx.BoundPort();
    ASSERT_GT(port, 0);
    psip::Context clash;
    ASSERT_EQ(clash.Init(), psip::kOk);
    EXPECT_EQ(clash.ListenAddr(port), psip::kErrNetwork);

    auto *peer = new Peer();
    ASSERT_TRUE(VSucceeded(peer->SetServerInfo("127.0.0.1", "127.0.0.1", port, false)));
    const std::string text = "MESSAGE sip:34020000002000000001@127.0.0.1:" + std::to_string(port) +
                             " SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:" + std::to_string(peer->GetLocalPort()) +
                             ";rport;branch=z9hG4bKpeer1\r\nFrom: <sip:x@127.0.0.1>;tag=1\r\nTo: <sip:y@127.0.0.1>\r\n"
                             "Call-ID: peer1\r\nCSeq: 1 MESSAGE\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\nhi";
    CVMemoryBuffer *buf = CVMemoryBuffer::Create(text.data(), text.size());
    peer->SendTo(buf);
    peer->SendTo(buf); // a retransmission: one event only
    buf->Release();
    auto ev = ctx.EventWait(5, 0);
    ASSERT_TRUE(ev);
    EXPECT_EQ(ev->type, psip::EventType::MessageNew);
    EXPECT_EQ(psip::MessageBody(ev->request), "hi");
    EXPECT_EQ(ev->sourceHost, "127.0.0.1");
    EXPECT_EQ(ev->sourcePort, peer->GetLocalPort());
    ctx.Lock();
    EXPECT_EQ(ctx.MessageSendAnswer(ev->tid, 200, nullptr), psip::kOk);
    ctx.Unlock();
    ASSERT_TRUE(peer->WaitCount(1));
    {
        std::lock_guard lk(peer->mu);
        EXPECT_EQ(peer->got[0].rfind("SIP/2.0 200 OK\r\n", 0), 0u) << peer->got[0];
        EXPECT_NE(peer->got[0].find("Call-ID: peer1"), std::string::npos);
    }
    EXPECT_FALSE(ctx.EventWait(0, 50)); // the retransmission made no second event
    // A retransmission after the answer gets the same answer again, and
    // still no event.
    CVMemoryBuffer *again = CVMemoryBuffer::Create(text.data(), text.size());
    peer->SendTo(again);
    again->Release();
    ASSERT_TRUE(peer->WaitCount(2));
    {
        std::lock_guard lk(peer->mu);
        EXPECT_EQ(peer->got[1], peer->got[0]);
    }
    EXPECT_FALSE(ctx.EventWait(0, 50));
    EXPECT_EQ(ctx.TransactionCount(), 0u); // the answered machine is gone
    // A second answer on the same transaction is refused.
    EXPECT_EQ(ctx.MessageSendAnswer(ev->tid, 200, nullptr), psip::kErrNotFound);

    ctx.Quit();
    EXPECT_FALSE(ctx.Running());
    osip_message_t *req = nullptr;
    EXPECT_EQ(ctx.MessageBuildRequest(&req, "MESSAGE", "sip:a@127.0.0.1:9", "sip:b@127.0.0.1:9", nullptr),
              psip::kErrWrongState);
    EXPECT_FALSE(ctx.EventWait(0, 10));
    peer->Close();
    peer->Release();
}

// Requests outside a dialog are answered without a transaction machine: the
// answer is built from the request's Via, From, To, Call-ID and CSeq, goes to
// the top Via's sent-by with the rport the layer fills in, and a
// retransmission gets nothing before the answer and the same bytes after it.
TEST(SipContextTest, RequestsOutsideADialogAndTheirRetransmissions)
{
    ListeningContext listening;
    ASSERT_TRUE(listening.Start());
    psip::Context &ctx = listening.ctx;
    const int port = listening.port;
    Peer *peer = listening.peer;
    const std::string peerPort = std::to_string(peer->GetLocalPort());
    struct Case {
        const char *method;
        psip::EventType event;
        int status;
        const char *header; // added to the built answer (null: the plain answer)
        const char *value;
        const char *toTag;  // a To tag in the request
    } cases[] = {
        {"MESSAGE", psip::EventType::MessageNew, 200, nullptr, nullptr, nullptr},
        {"REGISTER", psip::EventType::MessageNew, 401, "WWW-Authenticate",
         "Digest realm=\"3402000000\",nonce=\"n1\",algorithm=MD5", nullptr},
        {"NOTIFY", psip::EventType::SubscriptionNotify, 200, nullptr, nullptr, "sub7"},
        {"OPTIONS", psip::EventType::MessageNew, 405, "Allow", "REGISTER, MESSAGE, NOTIFY, ACK, BYE", nullptr},
    };
    std::size_t answers = 0;
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.method);
        ++n;
        const std::string callId = "out" + std::to_string(n);
        // Sent-by names no port: the answer must follow rport to the peer.
        const std::string text = std::string(c.method) + " sip:34020000002000000001@127.0.0.1:" +
                                 std::to_string(port) + " SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1;rport;branch=z9hG4bKo" +
                                 std::to_string(n) + "\r\nVia: SIP/2.0/UDP 127.0.0.9:5999;branch=z9hG4bKdown" +
                                 "\r\nFrom: <sip:34020000002000000011@127.0.0.1>;tag=f" + std::to_string(n) +
                                 "\r\nTo: <sip:34020000002000000001@127.0.0.1>" +
                                 (c.toTag ? std::string(";tag=") + c.toTag : std::string()) + "\r\nCall-ID: " + callId +
                                 "\r\nCSeq: " + std::to_string(40 + n) + " " + c.method +
                                 "\r\nContent-Length: 0\r\n\r\n";
        auto send = [&] {
            CVMemoryBuffer *buf = CVMemoryBuffer::Create(text.data(), text.size());
            peer->SendTo(buf);
            buf->Release();
        };
        send();
        send(); // before the answer: absorbed
        auto ev = ctx.EventWait(5, 0);
        ASSERT_TRUE(ev);
        EXPECT_EQ(ev->type, c.event);
        EXPECT_EQ(psip::MessageCallId(ev->request), callId);
        EXPECT_GT(ev->tid, 0);
        EXPECT_FALSE(ctx.EventWait(0, 100)); // one event for the two copies
        EXPECT_EQ(ctx.TransactionCount(), 1u);
        ctx.Lock();
        if (c.header) {
            osip_message_t *answer = nullptr;
            ASSERT_EQ(ctx.MessageBuildAnswer(ev->tid, c.status, &answer), psip::kOk);
            ASSERT_EQ(psip::MessageAddHeader(answer, c.header, c.value), psip::kOk);
            EXPECT_EQ(ctx.MessageSendAnswer(ev->tid, c.status, answer), psip::kOk);
        } else {
            EXPECT_EQ(ctx.MessageSendAnswer(ev->tid, c.status, nullptr), psip::kOk);
        }
        ctx.Unlock();
        ASSERT_TRUE(peer->WaitCount(++answers));
        std::string first;
        {
            std::lock_guard lk(peer->mu);
            first = peer->got.back();
        }
        EXPECT_EQ(first.rfind("SIP/2.0 " + std::to_string(c.status) + " ", 0), 0u) << first;
        EXPECT_NE(first.find("Via: SIP/2.0/UDP 127.0.0.1;rport=" + peerPort + ";branch=z9hG4bKo" + std::to_string(n) +
                             "\r\nVia: SIP/2.0/UDP 127.0.0.9:5999;branch=z9hG4bKdown\r\n"),
                  std::string::npos)
            << first;
        EXPECT_NE(first.find("From: <sip:34020000002000000011@127.0.0.1>;tag=f" + std::to_string(n) + "\r\n"),
                  std::string::npos)
            << first;
        if (c.toTag)
            EXPECT_NE(first.find(std::string("To: <sip:34020000002000000001@127.0.0.1>;tag=") + c.toTag + "\r\n"),
                      std::string::npos)
                << first;
        else
            EXPECT_NE(first.find("To: <sip:34020000002000000001@127.0.0.1>;tag="), std::string::npos) << first;
        EXPECT_NE(first.find("Call-ID: " + callId + "\r\n"), std::string::npos) << first;
        EXPECT_NE(first.find("CSeq: " + std::to_string(40 + n) + " " + c.method + "\r\n"), std::string::npos) << first;
        if (c.header) {
            EXPECT_NE(first.find(std::string(c.header) + ": " + c.value + "\r\n"), std::string::npos) << first;
        }
        EXPECT_EQ(ctx.TransactionCount(), 0u);
        // After the answer: the same bytes (the same To tag too), no event.
        send();
        ASSERT_TRUE(peer->WaitCount(++answers));
        {
            std::lock_guard lk(peer->mu);
            EXPECT_EQ(peer->got.back(), first);
        }
        EXPECT_FALSE(ctx.EventWait(0, 50));
        EXPECT_EQ(ctx.MessageSendAnswer(ev->tid, c.status, nullptr), psip::kErrNotFound);
    }
}

// The kept answers are bounded: once the bound is full, each new answer
// pushes out the oldest one, whose retransmission is then a new request,
// while the next oldest still gets its kept bytes.
TEST(SipContextTest, KeptAnswersGoOldestFirst)
{
    ListeningContext listening;
    ASSERT_TRUE(listening.Start());
    psip::Context &ctx = listening.ctx;
    Peer *peer = listening.peer;
    const int peerPort = peer->GetLocalPort();
    auto request = [&](std::size_t n) {
        return "MESSAGE sip:34020000002000000001@127.0.0.1:" + std::to_string(listening.port) +
               " SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1;rport;branch=z9hG4bKkept" + std::to_string(n) +
               "\r\nFrom: <sip:34020000002000000011@127.0.0.1>;tag=f\r\nTo: <sip:34020000002000000001@127.0.0.1>"
               "\r\nCall-ID: kept" +
               std::to_string(n) + "\r\nCSeq: 1 MESSAGE\r\nContent-Length: 0\r\n\r\n";
    };
    // From a port where nothing listens: only the probes below reach the peer.
    auto answer = [&](std::size_t n, int from) {
        const std::string text = request(n);
        ctx.InjectDatagram(text.data(), text.size(), "127.0.0.1", from);
        auto ev = ctx.EventWait(0, 0);
        if (!ev)
            return false;
        return ctx.MessageSendAnswer(ev->tid, 200, nullptr) == psip::kOk;
    };
    // The second request's answer, as it goes out, to compare with the kept one.
    ASSERT_TRUE(answer(0, 9));
    ASSERT_TRUE(answer(1, peerPort));
    ASSERT_TRUE(peer->WaitCount(1));
    std::string second;
    {
        std::lock_guard lk(peer->mu);
        second = peer->got.back();
    }
    for (std::size_t n = 2; n <= psip::detail::kMaxCompletedAnswers; ++n)
        ASSERT_TRUE(answer(n, 9)) << n;
    // The bound is full with requests 1 to the bound: request 0 is gone.
    const std::string first = request(0);
    ctx.InjectDatagram(first.data(), first.size(), "127.0.0.1", peerPort);
    auto again = ctx.EventWait(0, 0);
    ASSERT_TRUE(again);
    EXPECT_EQ(psip::MessageCallId(again->request), "kept0");
    ASSERT_EQ(ctx.MessageSendAnswer(again->tid, 200, nullptr), psip::kOk);
    ASSERT_TRUE(peer->WaitCount(2));
    // That answer pushed out request 1: request 2 is still kept.
    const std::string third = request(2);
    ctx.InjectDatagram(third.data(), third.size(), "127.0.0.1", peerPort);
    ASSERT_TRUE(peer->WaitCount(3));
    EXPECT_FALSE(ctx.EventWait(0, 0));
    const std::string secondAgain = request(1);
    ctx.InjectDatagram(secondAgain.data(), secondAgain.size(), "127.0.0.1", peerPort);
    auto fresh = ctx.EventWait(0, 0);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(psip::MessageCallId(fresh->request), "kept1");
    {
        std::lock_guard lk(peer->mu);
        ASSERT_EQ(peer->got.size(), 3u);
        EXPECT_NE(peer->got[2].find("Call-ID: kept2\r\n"), std::string::npos);
        EXPECT_EQ(peer->got[2].rfind("SIP/2.0 200 ", 0), 0u);
    }
    EXPECT_EQ(second.rfind("SIP/2.0 200 ", 0), 0u);
    EXPECT_NE(second.find("Call-ID: kept1\r\n"), std::string::npos);
}

// A kept answer lives for its lifetime and no longer, in both stores (the
// answers of MESSAGEs and the refusals of INVITEs): a retransmission within
// it gets the kept bytes without an event, and once the lifetime has passed
// the kept answers are gone and the same request is a new one. The lifetime
// is long enough that a loaded machine still retransmits within it.
TEST(SipContextTest, KeptAnswersAreGoneOnceTheirLifetimePassed)
{
    psip::ContextOptions options;
    options.keptAnswerLifetime = std::chrono::milliseconds(3000);
    ListeningContext listening;
    ASSERT_TRUE(listening.Start(options));
    psip::Context &ctx = listening.ctx;
    Peer *peer = listening.peer;
    const int peerPort = peer->GetLocalPort();
    auto request = [&](int n) {
        return "MESSAGE sip:34020000002000000001@127.0.0.1:" + std::to_string(listening.port) +
               " SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1;rport;branch=z9hG4bKlife" + std::to_string(n) +
               "\r\nFrom: <sip:34020000002000000011@127.0.0.1>;tag=f\r\nTo: <sip:34020000002000000001@127.0.0.1>"
               "\r\nCall-ID: life" +
               std::to_string(n) + "\r\nCSeq: 1 MESSAGE\r\nContent-Length: 0\r\n\r\n";
    };
    const std::string invite = "INVITE sip:34020000001320000001@127.0.0.1:" + std::to_string(listening.port) +
                               " SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:" + std::to_string(peerPort) +
                               ";rport;branch=z9hG4bKlifeinvite\r\nFrom: <sip:34020000002000000099@127.0.0.1>;tag=fi"
                               "\r\nTo: <sip:34020000001320000001@127.0.0.1>\r\nCall-ID: lifeinvite"
                               "\r\nCSeq: 1 INVITE\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
    constexpr int kRequests = 20;
    for (int n = 0; n < kRequests; ++n) {
        const std::string text = request(n);
        ctx.InjectDatagram(text.data(), text.size(), "127.0.0.1", peerPort);
        auto ev = ctx.EventWait(5, 0);
        ASSERT_TRUE(ev) << n;
        ASSERT_EQ(ctx.MessageSendAnswer(ev->tid, 200, nullptr), psip::kOk);
    }
    ctx.InjectDatagram(invite.data(), invite.size(), "127.0.0.1", peerPort);
    auto refused = ctx.EventWait(5, 0);
    ASSERT_TRUE(refused);
    ASSERT_EQ(ctx.MessageSendAnswer(refused->tid, 405, nullptr), psip::kOk);
    ASSERT_TRUE(peer->WaitCount(kRequests + 1));
    EXPECT_EQ(ctx.KeptAnswerCount(), std::size_t(kRequests + 1));
    // Within the lifetime (the answers were just made): kept.
    const std::string again = request(kRequests - 1);
    ctx.InjectDatagram(again.data(), again.size(), "127.0.0.1", peerPort);
    EXPECT_FALSE(ctx.EventWait(0, 0)) << "a retransmission within the lifetime gets the kept answer";
    ctx.InjectDatagram(invite.data(), invite.size(), "127.0.0.1", peerPort);
    EXPECT_FALSE(ctx.EventWait(0, 0)) << "an INVITE's retransmission within the lifetime gets the kept refusal";
    ASSERT_TRUE(peer->WaitCount(kRequests + 3));
    // Once it has passed, the timers drop them all.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ctx.KeptAnswerCount() != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ctx.KeptAnswerCount(), 0u);
    ctx.InjectDatagram(again.data(), again.size(), "127.0.0.1", peerPort);
    auto fresh = ctx.EventWait(5, 0);
    ASSERT_TRUE(fresh) << "after its lifetime the request is new";
    EXPECT_EQ(psip::MessageCallId(fresh->request), "life" + std::to_string(kRequests - 1));
    EXPECT_EQ(ctx.MessageSendAnswer(fresh->tid, 200, nullptr), psip::kOk);
    ctx.InjectDatagram(invite.data(), invite.size(), "127.0.0.1", peerPort);
    auto freshInvite = ctx.EventWait(5, 0);
    ASSERT_TRUE(freshInvite) << "after its lifetime the INVITE is new";
    EXPECT_EQ(psip::MessageCallId(freshInvite->request), "lifeinvite");
    EXPECT_EQ(ctx.MessageSendAnswer(freshInvite->tid, 405, nullptr), psip::kOk);
}

// A flood of INVITEs that are refused and never acknowledged keeps at most a
// bound of their refusals, apart from the other kept answers: what a round of
// them keeps is the same after every round. An INVITE whose kept refusal was
// pushed out is refused again with the same bytes.
TEST(SipContextTest, RefusedInvitesKeepABoundedNumberOfAnswers)
{
    ListeningContext listening;
    ASSERT_TRUE(listening.Start());
    psip::Context &ctx = listening.ctx;
    Peer *peer = listening.peer;
    const int peerPort = peer->GetLocalPort();
    auto invite = [&](int n) {
        return "INVITE sip:34020000001320000001@127.0.0.1:" + std::to_string(listening.port) +
               " SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:" + std::to_string(peerPort) + ";rport;branch=z9hG4bKflood" +
               std::to_string(n) + "\r\nFrom: <sip:34020000002000000099@127.0.0.1>;tag=f" + std::to_string(n) +
               "\r\nTo: <sip:34020000001320000001@127.0.0.1>\r\nCall-ID: flood" + std::to_string(n) +
               "\r\nCSeq: 1 INVITE\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
    };
    // A MESSAGE's answer, kept in the other store, stays through the flood.
    const std::string message = "MESSAGE sip:34020000002000000001@127.0.0.1:" + std::to_string(listening.port) +
                                " SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1;rport;branch=z9hG4bKcalm\r\n"
                                "From: <sip:34020000002000000011@127.0.0.1>;tag=f\r\n"
                                "To: <sip:34020000002000000001@127.0.0.1>\r\nCall-ID: calm\r\n"
                                "CSeq: 1 MESSAGE\r\nContent-Length: 0\r\n\r\n";
    ctx.InjectDatagram(message.data(), message.size(), "127.0.0.1", 9);
    auto calm = ctx.EventWait(5, 0);
    ASSERT_TRUE(calm);
    ASSERT_EQ(ctx.MessageSendAnswer(calm->tid, 200, nullptr), psip::kOk);
    // Answers go to a port where nothing listens, but the first INVITE's
    // and the probes below.
    auto refuseRound = [&](int first, int count) {
        for (int n = first; n < first + count; ++n) {
            const std::string text = invite(n);
            ctx.InjectDatagram(text.data(), text.size(), "127.0.0.1", n == 0 ? peerPort : 9);
            auto ev = ctx.EventWait(0, 0);
            if (!ev || ctx.MessageSendAnswer(ev->tid, 405, nullptr) != psip::kOk)
                return false;
        }
        return true;
    };
    const int kRound = static_cast<int>(psip::detail::kMaxKeptInviteRefusals) + 500;
    ASSERT_TRUE(refuseRound(0, kRound));
    ASSERT_TRUE(peer->WaitCount(1));
    const std::size_t afterFirst = ctx.KeptAnswerCount();
    EXPECT_EQ(afterFirst, psip::detail::kMaxKeptInviteRefusals + 1);
    ASSERT_TRUE(refuseRound(kRound, kRound));
    ASSERT_TRUE(refuseRound(2 * kRound, kRound));
    EXPECT_EQ(ctx.KeptAnswerCount(), afterFirst) << "the same after every round";
    // The MESSAGE's answer is still kept.
    ctx.InjectDatagram(message.data(), message.size(), "127.0.0.1", 9);
    EXPECT_FALSE(ctx.EventWait(0, 0));

    // The newest refusal is kept: its retransmission gets it, no event.
    const std::string newest = invite(3 * kRound - 1);
    ctx.InjectDatagram(newest.data(), newest.size(), "127.0.0.1", peerPort);
    ASSERT_TRUE(peer->WaitCount(2));
    EXPECT_FALSE(ctx.EventWait(0, 0));
    // The first was pushed out: refused again, in the same bytes as the
    // refusal it got first.
    const std::string oldest = invite(0);
    ctx.InjectDatagram(oldest.data(), oldest.size(), "127.0.0.1", peerPort);
    auto again = ctx.EventWait(5, 0);
    ASSERT_TRUE(again) << "a refusal pushed out is not answered from the store";
    ASSERT_EQ(ctx.MessageSendAnswer(again->tid, 405, nullptr), psip::kOk);
    ASSERT_TRUE(peer->WaitCount(3));
    ctx.InjectDatagram(oldest.data(), oldest.size(), "127.0.0.1", peerPort);
    ASSERT_TRUE(peer->WaitCount(4));
    EXPECT_FALSE(ctx.EventWait(0, 0)) << "now kept again";
    std::lock_guard lk(peer->mu);
    ASSERT_EQ(peer->got.size(), 4u);
    EXPECT_EQ(peer->got[0].rfind("SIP/2.0 405 ", 0), 0u) << peer->got[0];
    EXPECT_NE(peer->got[0].find("To: <sip:34020000001320000001@127.0.0.1>;tag="), std::string::npos) << peer->got[0];
    EXPECT_EQ(peer->got[2], peer->got[0]);
    EXPECT_EQ(peer->got[3], peer->got[0]);
}

// INVITEs that reach the layer are refused (it places calls, takes none).
// A refused INVITE leaves nothing alive once its answer is out: a flood of
// them costs no memory beyond the kept answers. A retransmission gets the
// same answer again, its ACK is absorbed, and a 2xx is not given at all.
TEST(SipContextTest, RefusedInvitesLeaveNoTransactionBehind)
{
    ListeningContext listening;
    ASSERT_TRUE(listening.Start());
    psip::Context &ctx = listening.ctx;
    const int port = listening.port;
    Peer *peer = listening.peer;
    const std::string sdp = "v=0\r\no=34020000002000000011 0 0 IN IP4 127.0.0.1\r\ns=Play\r\n"
                            "c=IN IP4 127.0.0.1\r\nt=0 0\r\nm=video 30000 RTP/AVP 96\r\na=recvonly\r\n"
                            "a=rtpmap:96 PS/90000\r\ny=0100000001\r\n";
    auto request = [&](const std::string &method, int n) {
        const std::string body = method == "INVITE" ? sdp : std::string();
        return method + " sip:34020000002000000001@127.0.0.1:" + std::to_string(port) +
               " SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:" + std::to_string(peer->GetLocalPort()) +
               ";rport;branch=z9hG4bKinv" + std::to_string(n) + "\r\nFrom: <sip:34020000002000000011@127.0.0.1>;tag=f" +
               std::to_string(n) + "\r\nTo: <sip:34020000002000000001@127.0.0.1>\r\nCall-ID: inv" + std::to_string(n) +
               "\r\nCSeq: 1 " + method + "\r\nContact: <sip:34020000002000000011@127.0.0.1>\r\nMax-Forwards: 70\r\n" +
               (body.empty() ? std::string() : "Content-Type: application/sdp\r\n") +
               "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    };
    auto send = [&](const std::string &text) {
        CVMemoryBuffer *buf = CVMemoryBuffer::Create(text.data(), text.size());
        peer->SendTo(buf);
        buf->Release();
    };
    // Refused as the platform service refuses what it does not take.
    auto refuse = [&](int tid, int status) {
        ctx.Lock();
        osip_message_t *answer = nullptr;
        int rc = ctx.MessageBuildAnswer(tid, status, &answer);
        if (rc == psip::kOk) {
            psip::MessageAddHeader(answer, "Allow", "REGISTER, MESSAGE, NOTIFY, ACK, BYE, OPTIONS");
            rc = ctx.MessageSendAnswer(tid, status, answer);
        }
        ctx.Unlock();
        return rc;
    };
    // In bursts the peer's default receive buffer holds whole: 200 answers at
    // once overflowed it on a loaded machine, and the lost ones never came.
    constexpr int kInvites = 200;
    constexpr int kBurst = 25;
    for (int first = 0; first < kInvites; first += kBurst) {
        for (int n = first; n < first + kBurst; ++n)
            send(request("INVITE", n));
        for (int n = first; n < first + kBurst; ++n) {
            auto ev = ctx.EventWait(5, 0);
            ASSERT_TRUE(ev) << n;
            ASSERT_EQ(ev->type, psip::EventType::MessageNew);
            EXPECT_EQ(psip::MessageMethod(ev->request), "INVITE");
            EXPECT_EQ(psip::MessageBody(ev->request), sdp);
            ASSERT_EQ(refuse(ev->tid, 405), psip::kOk);
        }
        ASSERT_TRUE(peer->WaitCount(first + kBurst)) << first;
    }
    // Every answer is out: nothing of the requests is alive.
    EXPECT_EQ(ctx.TransactionCount(), 0u);
    EXPECT_EQ(ctx.CallCount(), 0u);
    std::string first;
    {
        std::lock_guard lk(peer->mu);
        for (const std::string &got : peer->got)
            EXPECT_EQ(got.rfind("SIP/2.0 405 ", 0), 0u) << got;
        for (const std::string &got : peer->got)
            if (got.find("Call-ID: inv0\r\n") != std::string::npos)
                first = got;
    }
    ASSERT_FALSE(first.empty());
    // A retransmission gets the same bytes, and no event; its ACK nothing.
    send(request("INVITE", 0));
    ASSERT_TRUE(peer->WaitCount(kInvites + 1));
    {
        std::lock_guard lk(peer->mu);
        EXPECT_EQ(peer->got.back(), first);
    }
    send(request("ACK", 0));
    EXPECT_FALSE(ctx.EventWait(0, 100));
    EXPECT_EQ(ctx.TransactionCount(), 0u);
    // A 2xx would open a dialog the layer does not keep: refused, the
    // request still waits for its refusal.
    send(request("INVITE", kInvites));
    auto ev = ctx.EventWait(5, 0);
    ASSERT_TRUE(ev);
    EXPECT_EQ(ctx.MessageSendAnswer(ev->tid, 200, nullptr), psip::kErrBadParameter);
    EXPECT_EQ(refuse(ev->tid, 200), psip::kErrBadParameter);
    EXPECT_EQ(ctx.TransactionCount(), 1u);
    EXPECT_EQ(refuse(ev->tid, 486), psip::kOk);
    ASSERT_TRUE(peer->WaitCount(kInvites + 2));
    {
        std::lock_guard lk(peer->mu);
        EXPECT_EQ(peer->got.back().rfind("SIP/2.0 486 ", 0), 0u) << peer->got.back();
    }
    EXPECT_EQ(ctx.TransactionCount(), 0u);
}

TEST(SipContextTest, FullEventQueueDropsNewRequestsAndCountsThem)
{
    psip::Context ctx;
    psip::ContextOptions options;
    options.maxQueuedEvents = 3;
    std::vector<std::string> logged;
    std::mutex logMu;
    options.log = [&](const std::string &line) {
        std::lock_guard lk(logMu);
        logged.push_back(line);
    };
    ASSERT_EQ(ctx.Init(options), psip::kOk);
    ASSERT_EQ(ctx.ListenAddr(0), psip::kOk);
    auto request = [](int n) {
        return "MESSAGE sip:34020000002000000001@127.0.0.1:5060 SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:5070;rport;"
               "branch=z9hG4bKq" +
               std::to_string(n) + "\r\nFrom: <sip:x@127.0.0.1>;tag=1\r\nTo: <sip:y@127.0.0.1>\r\nCall-ID: q" +
               std::to_string(n) + "\r\nCSeq: 1 MESSAGE\r\nContent-Length: 0\r\n\r\n";
    };
    for (int n = 0; n < 5; ++n) {
        const std::string text = request(n);
        ctx.InjectDatagram(text.data(), text.size(), "127.0.0.1", 5070);
    }
    EXPECT_EQ(ctx.QueuedEvents(), 3u);
    EXPECT_EQ(ctx.DroppedRequests(), 2u);
    EXPECT_EQ(ctx.TransactionCount(), 3u); // none made for the dropped ones
    {
        std::lock_guard lk(logMu);
        ASSERT_EQ(logged.size(), 1u); // one line a second, not one per request
        EXPECT_NE(logged[0].find("event queue full"), std::string::npos) << logged[0];
    }
    // Once the loop has taken one, the sender's retransmission gets in.
    auto ev = ctx.EventWait(1, 0);
    ASSERT_TRUE(ev);
    EXPECT_EQ(psip::MessageCallId(ev->request), "q0");
    const std::string again = request(3);
    ctx.InjectDatagram(again.data(), again.size(), "127.0.0.1", 5070);
    EXPECT_EQ(ctx.QueuedEvents(), 3u);
    EXPECT_EQ(ctx.DroppedRequests(), 2u);
    ctx.Quit();
}

// While the application's loop waits with nothing queued, a new request is
// handled by onIdleRequest on the receiving thread and never handed out by
// EventWait; while that handler runs, a later request (here one injected
// from another thread) is queued, and it too is handled on the receiving
// thread once the first is done: the loop never takes it.
TEST(SipContextTest, AnIdleLoopsRequestIsHandledOnTheReceivingThreadInOrder)
{
    ListeningContext listening;
    psip::Context &ctx = listening.ctx;
    psip::ContextOptions options;
    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::string> order; // "idle:<Call-ID>" or "loop:<Call-ID>"
    std::thread::id idleThread;
    bool release = false;
    options.onIdleRequest = [&](psip::Event &ev) {
        const std::string callId = psip::MessageCallId(ev.request);
        std::unique_lock lk(mu);
        idleThread = std::this_thread::get_id();
        order.push_back("idle:" + callId);
        cv.notify_all();
        cv.wait(lk, [&] { return release; }); // held until the test lets it go
        lk.unlock();
        EXPECT_EQ(ctx.MessageSendAnswer(ev.tid, 200, nullptr), psip::kOk);
    };
    ASSERT_TRUE(listening.Start(options));
    const int port = listening.port;
    Peer *peer = listening.peer;
    auto request = [&](const std::string &callId) {
        return "MESSAGE sip:34020000002000000001@127.0.0.1:" + std::to_string(port) +
               " SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:" + std::to_string(peer->GetLocalPort()) +
               ";rport;branch=z9hG4bK" + callId + "\r\nFrom: <sip:x@127.0.0.1>;tag=1\r\nTo: <sip:y@127.0.0.1>\r\nCall-ID: " +
               callId + "\r\nCSeq: 1 MESSAGE\r\nContent-Length: 0\r\n\r\n";
    };

    std::atomic<bool> stop{false};
    std::atomic<int> waits{0};
    std::thread loop([&] {
        while (!stop) {
            auto ev = ctx.EventWait(0, 5);
            ++waits;
            if (!ev)
                continue;
            {
                std::lock_guard lk(mu);
                order.push_back("loop:" + psip::MessageCallId(ev->request));
                cv.notify_all();
            }
            EXPECT_EQ(ctx.MessageSendAnswer(ev->tid, 200, nullptr), psip::kOk);
        }
    });
    // The loop waits: a datagram from the peer is handled on the receiving
    // thread. (Should it reach the loop between two waits, send another.)
    int sent = 0;
    {
        std::unique_lock lk(mu);
        while (idleThread == std::thread::id() && sent < 20) {
            lk.unlock();
            const std::string text = request("idle" + std::to_string(sent++));
            CVMemoryBuffer *buf = CVMemoryBuffer::Create(text.data(), text.size());
            peer->SendTo(buf);
            buf->Release();
            lk.lock();
            cv.wait_for(lk, std::chrono::seconds(5), [&] { return idleThread != std::thread::id() || order.size() >= static_cast<std::size_t>(sent); });
        }
        ASSERT_NE(idleThread, std::thread::id());
        EXPECT_NE(idleThread, loop.get_id());
        EXPECT_NE(idleThread, std::this_thread::get_id());
    }
    // While the handler is held, a request injected from this thread is
    // queued and the loop does not take it, however often it waits.
    const std::string later = request("later");
    ctx.InjectDatagram(later.data(), later.size(), "127.0.0.1", peer->GetLocalPort());
    EXPECT_EQ(ctx.QueuedEvents(), 1u);
    const int w0 = waits;
    while (waits < w0 + 5)
        std::this_thread::yield();
    {
        std::unique_lock lk(mu);
        EXPECT_EQ(order.back().rfind("idle:", 0), 0u) << order.back();
        release = true;
        cv.notify_all();
        ASSERT_TRUE(cv.wait_for(lk, std::chrono::seconds(5), [&] { return order.back() == "idle:later"; }));
        EXPECT_EQ(std::count(order.begin(), order.end(), "loop:later"), 0);
    }
    // Every request got its answer, each once.
    ASSERT_TRUE(peer->WaitCount(static_cast<std::size_t>(sent) + 1)); // and "later"
    stop = true;
    loop.join();
    ctx.Quit(); // before the idle handler's state goes
}

// With onIdleRequest, requests that come while the loop holds an event (here
// the time-out of an INVITE of ours that the peer never answers) wait in the
// queue behind it; once the loop asks for its next event they are handled
// on the receiving thread in their order, and EventWait does not hand them
// out.
TEST(SipContextTest, RequestsBehindAHeldEventGoToTheReceivingThreadInOrder)
{
    ListeningContext listening;
    psip::Context &ctx = listening.ctx;
    psip::ContextOptions options;
    options.transactionTimeout = std::chrono::milliseconds(100);
    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::string> order;
    std::vector<std::thread::id> threads;
    options.onIdleRequest = [&](psip::Event &ev) {
        {
            std::lock_guard lk(mu);
            order.push_back(psip::MessageCallId(ev.request));
            threads.push_back(std::this_thread::get_id());
        }
        EXPECT_EQ(ctx.MessageSendAnswer(ev.tid, 200, nullptr), psip::kOk);
        cv.notify_all();
    };
    ASSERT_TRUE(listening.Start(options));
    Peer *peer = listening.peer;
    const int peerPort = peer->GetLocalPort();
    auto send = [&](const std::string &callId) {
        const std::string text = "MESSAGE sip:34020000002000000001@127.0.0.1:" + std::to_string(listening.port) +
                                 " SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:" + std::to_string(peerPort) +
                                 ";rport;branch=z9hG4bK" + callId +
                                 "\r\nFrom: <sip:x@127.0.0.1>;tag=1\r\nTo: <sip:y@127.0.0.1>\r\nCall-ID: " + callId +
                                 "\r\nCSeq: 1 MESSAGE\r\nContent-Length: 0\r\n\r\n";
        CVMemoryBuffer *buf = CVMemoryBuffer::Create(text.data(), text.size());
        peer->SendTo(buf);
        buf->Release();
    };
    // A request queued behind a held event signals nothing a test can wait
    // on (the loop may not take it and the receiving thread hands it over
    // only later), so its arrival in the queue is watched by the count,
    // bounded for a loaded machine.
    auto waitQueued = [&](std::size_t n) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (ctx.QueuedEvents() < n && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return ctx.QueuedEvents() == n;
    };

    osip_message_t *invite = nullptr;
    const std::string to = "<sip:34020000001320000001@127.0.0.1:" + std::to_string(peerPort) + ">";
    ASSERT_EQ(ctx.CallBuildInitialInvite(&invite, to.c_str(), "<sip:34020000002000000001@127.0.0.1>", nullptr, nullptr),
              psip::kOk);
    ASSERT_GT(ctx.CallSendInitialInvite(invite), 0);
    std::unique_ptr<psip::Event> held;
    for (int i = 0; i < 50 && !held; ++i)
        held = ctx.EventWait(0, 100);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->type, psip::EventType::CallRequestFailure);

    // Held: both wait in the queue, untouched.
    send("behind1");
    ASSERT_TRUE(waitQueued(1));
    send("behind2");
    ASSERT_TRUE(waitQueued(2));
    {
        std::lock_guard lk(mu);
        EXPECT_TRUE(order.empty());
    }
    held.reset();

    // The loop's next wait: the receiving thread takes them, the loop gets none.
    std::unique_ptr<psip::Event> next = ctx.EventWait(0, 50);
    EXPECT_FALSE(next) << (next ? psip::MessageCallId(next->request) : std::string());
    {
        std::unique_lock lk(mu);
        ASSERT_TRUE(cv.wait_for(lk, std::chrono::seconds(30), [&] { return order.size() == 2; }));
        EXPECT_EQ(order, (std::vector<std::string>{"behind1", "behind2"}));
        for (const std::thread::id &t : threads)
            EXPECT_NE(t, std::this_thread::get_id());
    }
    EXPECT_EQ(ctx.QueuedEvents(), 0u);
    ctx.Quit(); // before the handler's state goes
}

} // namespace
