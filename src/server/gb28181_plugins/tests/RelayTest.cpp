// A handshake relayed to another service: while the GB28181 service does
// not hold its configured port, whatever listens there passes the links'
// handshake on to a service that holds the same secret (the network
// service's 5800, or the GB28181 service itself at another port). Each
// proof names its service and port, so neither side accepts the other's:
// the link refuses the far end's proof and sends none of its own, and the
// relayer is not admitted where it passed the handshake on.
#include "GB28181Client.h"
#include "GbPluginFixture.h"
#include "LinkFrames.h"
#include "PtzClient.h"
#include "secret_proof.h"
#include "test_support.h"
#include "wire_client.h"

#include <ClientHarness.h>
#include <Kandor/KandorLog.h>
#include <Kandor/KandorService.h>

#include <GB28181CmdProtocol/GB28181CmdProtocol.h>
#include <QSV_CommonHelper/ConfigItems.h>
#include <QSV_CommonHelper/ServiceAuth.h>
#include <devtest/TestPorts.h>
#include <devtest/simulators.h>
#include <plexa_os/Paths.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads exactly `n` bytes of `fd` within `timeoutMs`; false at a close or
// the bound.
bool ReadExact(int fd, std::uint8_t *into, std::size_t n, int timeoutMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::size_t got = 0;
    while (got < n) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) != 1)
            return false;
        const ssize_t r = ::recv(fd, into + got, n - got, 0);
        if (r <= 0)
            return false;
        got += static_cast<std::size_t>(r);
    }
    return true;
}

// One frame of the GB28181 command port's framing (36-byte header, body of
// word 8's length).
std::optional<gbtest::LinkFrame> ReadLinkFrame(int fd, int timeoutMs)
{
    Bytes bytes(36);
    if (!ReadExact(fd, bytes.data(), 36, timeoutMs))
        return std::nullopt;
    const std::uint32_t length = std::uint32_t(bytes[32]) | (std::uint32_t(bytes[33]) << 8) |
                                 (std::uint32_t(bytes[34]) << 16) | (std::uint32_t(bytes[35]) << 24);
    if (length > 1u << 20)
        return std::nullopt;
    bytes.resize(36 + length);
    if (length && !ReadExact(fd, bytes.data() + 36, length, timeoutMs))
        return std::nullopt;
    const auto frames = gbtest::ParseLinkFrames(bytes);
    if (frames.size() != 1)
        return std::nullopt;
    return frames.front();
}

bool SendAll(int fd, const Bytes &bytes)
{
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// What the relayer got on one connection of a link.
struct Relayed {
    bool challengePassedOn = false; // the link's challenge reached the other service, its answer the link
    bool linkSentProof = false;     // the link took the answer and sent its own proof
    bool admitted = false;          // the other service admitted the relayer on that proof
    bool servedAsOwn = false;       // and then answered the relayer's own request
};

// The other service as the relayer speaks to it: the link's challenge body
// passed on, its answer body back; the link's proof body passed on (true
// when admitted); then a request of the relayer's own (true when
// answered).
struct Upstream {
    std::function<std::string(const std::string &challenge)> challenge;
    std::function<bool(const std::string &proof)> prove;
    std::function<bool()> ownRequest;
};

// Listens on 127.0.0.1:port as whatever holds a stopped service's port;
// each connection of a link is relayed through an Upstream of its own.
class Relayer {
public:
    Relayer(int port, std::function<Upstream()> connectUpstream) : m_connect(std::move(connectUpstream))
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(m_listen, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(m_listen, 8) != 0) {
            ::close(m_listen);
            m_listen = -1;
            return;
        }
        m_accepter = std::thread([this] { Accept(); });
    }
    ~Relayer()
    {
        m_stop = true;
        if (m_accepter.joinable())
            m_accepter.join();
        {
            std::lock_guard lk(m_lock);
            for (int fd : m_open)
                ::shutdown(fd, SHUT_RDWR);
        }
        for (std::thread &t : m_served)
            t.join();
        for (int fd : m_open)
            ::close(fd);
        if (m_listen >= 0)
            ::close(m_listen);
    }
    bool Listening() const { return m_listen >= 0; }
    // Waits until `n` connections have been relayed to their end.
    bool WaitRelayed(std::size_t n, int timeoutMs)
    {
        std::unique_lock lk(m_lock);
        return m_cv.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return m_relayed.size() >= n; });
    }
    std::vector<Relayed> Results()
    {
        std::lock_guard lk(m_lock);
        return m_relayed;
    }

private:
    void Accept()
    {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            if (::poll(&p, 1, 50) != 1)
                continue; // looks at the stop flag again
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            std::lock_guard lk(m_lock);
            m_open.push_back(fd);
            m_served.emplace_back([this, fd] { Serve(fd); });
        }
    }
    void Serve(int fd)
    {
        Relayed r;
        Upstream up = m_connect();
        if (auto hello = ReadLinkFrame(fd, 10000)) {
            const std::string answer = up.challenge(gbtest::AsciiOf(hello->body));
            r.challengePassedOn = !answer.empty() && SendAll(fd, gbtest::AnswerFrameFor(*hello, gbtest::Utf16Bytes(answer)));
            // The link's proof, or its close once it refused the answer.
            if (auto proof = r.challengePassedOn ? ReadLinkFrame(fd, 10000) : std::nullopt) {
                r.linkSentProof = serviceauth::ReadCredential(gbtest::AsciiOf(proof->body)).kind ==
                                  serviceauth::CredentialKind::Proof;
                r.admitted = r.linkSentProof && up.prove(gbtest::AsciiOf(proof->body));
            }
        }
        r.servedAsOwn = up.ownRequest();
        up = {};
        std::lock_guard lk(m_lock);
        m_relayed.push_back(r);
        m_cv.notify_all();
    }

    std::function<Upstream()> m_connect;
    int m_listen = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_accepter;
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::vector<int> m_open;
    std::vector<std::thread> m_served;
    std::vector<Relayed> m_relayed;
};

// The links of one kind, made to the configured port and closed again.
struct LinkKind {
    const char *what;
    std::function<std::function<void()>(CVIoRuntime *, std::shared_ptr<gblink::CLinkSupervisor>, int port)> open;
};

const LinkKind kLinks[] = {
    {"the PTZ link",
     [](CVIoRuntime *runtime, std::shared_ptr<gblink::CLinkSupervisor> supervisor, int port) {
         auto ptz = gblink::CGB28181PtzClient::Create(runtime, supervisor);
         ptz->SetTarget("127.0.0.1", port);
         return std::function<void()>([ptz] { ptz->Close(); });
     }},
    {"the preview link",
     [](CVIoRuntime *runtime, std::shared_ptr<gblink::CLinkSupervisor> supervisor, int port) {
         auto preview = gblink::CGB28181Client::Create(gblink::CGB28181Client::Policy::Preview, runtime, supervisor);
         preview->SetHost("127.0.0.1", static_cast<std::uint16_t>(port));
         preview->Play(std::make_shared<gblink::GB28181_PLAY_PARAM>());
         static_cast<void>(preview->Connect());
         return std::function<void()>([preview] { preview->Close(); });
     }},
};

// Each kind of link dials a relayer on the configured port; every
// connection relayed admits nothing on either side.
void ExpectNothingAdmitted(int port, const std::function<Upstream()> &connectUpstream)
{
    CVIoRuntime runtime;
    ASSERT_TRUE(VSucceeded(runtime.Start(2)));
    auto supervisor = std::make_shared<gblink::CLinkSupervisor>(10, &runtime);
    ASSERT_TRUE(VSucceeded(supervisor->CreateTimer()));
    for (const LinkKind &kind : kLinks) {
        SCOPED_TRACE(kind.what);
        std::vector<Relayed> results;
        {
            Relayer relayer(port, connectUpstream);
            ASSERT_TRUE(relayer.Listening());
            const auto close = kind.open(&runtime, supervisor, port);
            const bool dialled = relayer.WaitRelayed(1, 20000);
            close();
            ASSERT_TRUE(dialled) << "the link never dialled the relayer";
            results = relayer.Results();
        }
        for (const Relayed &r : results) {
            EXPECT_TRUE(r.challengePassedOn) << "the relay itself failed";
            EXPECT_FALSE(r.linkSentProof) << "the link took the other service's proof for its own";
            EXPECT_FALSE(r.admitted) << "the other service admitted the relayer";
            EXPECT_FALSE(r.servedAsOwn) << "the other service served the relayer as the services' own";
        }
    }
    supervisor->DestroyTimer();
    runtime.Stop();
}

// A client proof made for `made` (the link's service and port) to a
// service's `serviceAnswer` to `clientChallenge`: the proof a relayer would
// pass on had the link sent one. Kind None when the answer is no proof.
serviceauth::Credential ProofFor(const std::string &secret, const serviceauth::ProofPurpose &made,
                                 const std::string &clientChallenge, const std::string &serviceAnswer)
{
    std::string serviceChallenge, ignored;
    if (!serviceauth::ReadServiceProof(serviceAnswer, serviceChallenge, ignored))
        return {};
    return {serviceauth::CredentialKind::Proof,
            serviceauth::SecretProof(secret, serviceauth::ProofSide::Client, made, clientChallenge, serviceChallenge)};
}

// The network service (5800) behind a relayer on the GB28181 service's
// port: the link's challenge goes there as command 23, its answer back as
// the GB28181 service's frame.
TEST(RelayedHandshakeTest, ALinkRelayedToTheNetworkServiceAdmitsNothing)
{
    RUN_IN_NETNS();
    qsvtest::TempDir dir;
    const int port = devtest::FreeTcpPort();
    ASSERT_GT(port, 0);
    // One settings folder for the site: the network service makes the
    // secret there, and the links read it and the GB28181 port there.
    qsvtest::WriteFile(dir.path() / "ServiceMgrConfig.xml",
                       "<?xml version=\"1.0\"?><result><config><item oid=\"GB28181_SRV_PORT\" value=\"" +
                           std::to_string(port) + "\"/></config></result>");
    std::ofstream(dir.path() / "config.ini") << "[KANDOR]\n";
    kandor::SetLogFolder(dir.path());
    kandor::KandorService network;
    kandor::ServiceOptions o;
    o.folder = dir.path();
    o.threads = 2;
    o.requestStop = [] {};
    ASSERT_TRUE(network.Start(o));
    serviceauth::SetClientSettingsFolderForTest(dir.wpath());
    const std::string secret = serviceauth::ReadServiceSecret(dir.wpath() + L"/");
    ASSERT_EQ(secret.size(), 64u);
    {
        // The relay works: a client of 5800 itself is admitted through the
        // same harness the relayer uses.
        kandorsim::ClientHarness own;
        ASSERT_TRUE(own.ConnectCommand("127.0.0.1", kandor::kCommandPort) && own.OpenGate(secret));
    }
    {
        // And the network service checks its own side: a client's proof
        // made for the GB28181 port (what the link would send) admits
        // nothing at 5800, and the connection ends.
        kandorsim::ClientHarness passed;
        ASSERT_TRUE(passed.ConnectCommand("127.0.0.1", kandor::kCommandPort));
        const std::string challenge = serviceauth::NewChallenge();
        kandorsim::Bytes answer;
        ASSERT_TRUE(passed.SendCredential(serviceauth::CredentialBody({serviceauth::CredentialKind::Challenge, challenge})));
        ASSERT_TRUE(passed.ReadAnswer(answer, 10000));
        const serviceauth::Credential proof =
            ProofFor(secret, {serviceauth::kGB28181CommandService, port}, challenge,
                     kandorsim::ClientHarness::ChallengeAnswerBody(answer));
        ASSERT_EQ(proof.kind, serviceauth::CredentialKind::Proof);
        ASSERT_TRUE(passed.SendCredential(serviceauth::CredentialBody(proof)));
        kandorsim::Bytes admitted;
        EXPECT_FALSE(passed.ReadAnswer(admitted, 10000)) << "5800 admitted a proof made for the GB28181 port";
    }

    ExpectNothingAdmitted(port, [] {
        auto up = std::make_shared<kandorsim::ClientHarness>();
        const bool connected = up->ConnectCommand("127.0.0.1", kandor::kCommandPort);
        Upstream u;
        u.challenge = [up, connected](const std::string &body) {
            kandorsim::Bytes answer;
            if (!connected || !up->SendCredential(body) || !up->ReadAnswer(answer, 10000))
                return std::string();
            return kandorsim::ClientHarness::ChallengeAnswerBody(answer);
        };
        u.prove = [up](const std::string &body) {
            kandorsim::Bytes answer;
            return up->SendCredential(body) && up->ReadAnswer(answer, 10000) && answer == kandorsim::Bytes{0, 0, 0, 0};
        };
        u.ownRequest = [up] {
            kandorsim::Bytes systems;
            return up->Call(0, 0, 4, {}, systems, 10000); // the list of systems
        };
        return u;
    });

    serviceauth::SetClientSettingsFolderForTest({});
    EXPECT_TRUE(network.Stop());
    kandor::SetLogFolder(plexa::os::StateDir());
}

// The GB28181 service itself, at another port than the one the links'
// settings name, behind a relayer on the configured port: bytes passed on
// unchanged. The service's proof names the port it was dialled at, which
// is not the link's.
TEST(RelayedHandshakeTest, ALinkRelayedToTheCommandPortAtAnotherPortAdmitsNothing)
{
    gbtest::ServiceRoad road({});
    road.Start();
    const int servicePort = road.CommandPort();
    const int port = devtest::FreeTcpPort();
    ASSERT_GT(port, 0);
    ASSERT_NE(port, servicePort);
    // The links' settings now name the relayer's port; the service keeps
    // listening where it started.
    std::wstring folder = road.SecretFolder();
    if (folder.back() != L'/')
        folder += L'/';
    ASSERT_TRUE(configitems::WriteConfigItemValueAt(folder + serviceauth::kSettingsFile, L"GB28181_SRV_PORT",
                                                    std::to_wstring(port)));
    const std::string secret = serviceauth::ReadServiceSecret(folder);
    ASSERT_EQ(secret.size(), 64u);
    {
        // And the service checks its own side: a client's proof made for
        // the port the links dial admits nothing at the port it listens on.
        qsvtest::WireClient passed;
        ASSERT_TRUE(passed.Connect(servicePort));
        const std::string challenge = serviceauth::NewChallenge();
        const std::string hello = serviceauth::CredentialBody({serviceauth::CredentialKind::Challenge, challenge});
        ASSERT_TRUE(passed.SendRaw(
            qsvtest::WireClient::Encode(9, serviceauth::kPresentCredentialCode, qsvtest::PresentationText(hello))));
        const auto answer = passed.Read(10000);
        ASSERT_TRUE(answer);
        const serviceauth::Credential proof =
            ProofFor(secret, {serviceauth::kGB28181CommandService, port}, challenge, qsvtest::AsciiOfUtf16(answer->body));
        ASSERT_EQ(proof.kind, serviceauth::CredentialKind::Proof);
        ASSERT_TRUE(passed.SendRaw(qsvtest::WireClient::Encode(
            10, serviceauth::kPresentCredentialCode, qsvtest::PresentationText(serviceauth::CredentialBody(proof)))));
        EXPECT_FALSE(passed.Read(10000)) << "the service admitted a proof made for another port";
        EXPECT_TRUE(passed.WaitClosed(10000));
    }

    ExpectNothingAdmitted(port, [servicePort] {
        auto up = std::make_shared<qsvtest::WireClient>();
        const bool connected = up->Connect(servicePort);
        Upstream u;
        u.challenge = [up, connected](const std::string &body) {
            if (!connected || !up->SendRaw(qsvtest::WireClient::Encode(9, serviceauth::kPresentCredentialCode,
                                                                        std::u16string(body.begin(), body.end()))))
                return std::string();
            const auto answer = up->Read(10000);
            return answer ? qsvtest::AsciiOfUtf16(answer->body) : std::string();
        };
        u.prove = [up](const std::string &body) {
            if (!up->SendRaw(qsvtest::WireClient::Encode(10, serviceauth::kPresentCredentialCode,
                                                         std::u16string(body.begin(), body.end()))))
                return false;
            const auto answer = up->Read(10000);
            return answer && qsvtest::AsciiOfUtf16(answer->body).find("<status>281479271677952</status>") !=
                                 std::string::npos;
        };
        u.ownRequest = [up] {
            const std::u16string play = gbproto::WritePlayRequest(
                {{L"34020000001320000001", L"127.0.0.1", 30000, L"34020000002000000011"}});
            return up->SendRaw(qsvtest::WireClient::Encode(11, gbproto::CMD_GB28181PLATFORM_PLAY, play)) &&
                   up->Read(10000).has_value();
        };
        return u;
    });
    EXPECT_EQ(road.Sim().Count("INVITE"), 0u) << "the relayer's play reached the lower platform";
}

} // namespace
