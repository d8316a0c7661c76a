// The command port's pending gate flooded as an attacker would: one-byte
// connections of the client's own address, silent ones from 64 addresses,
// one more every 20 ms. Clients presenting the services' secret 0, 100 and
// 300 ms after they connected are all served.
#include "GBPS_TransmitMgr.h"
#include "GbTestSupport.h"
#include "test_support.h"
#include "secret_proof.h"
#include "wire_client.h"

#include <PendingGateFlood.h>

#include <QSV_CommonHelper/ServiceAuth.h>
#include <QSV_Wire/Packet.h>
#include <devtest/simulators.h>

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>

namespace {

// Reads one whole packet of `fd` within answerMs into `reply`.
bool ReadPacketOf(int fd, int answerMs, std::string &reply)
{
    return gateflood::ReadAnswer(fd, answerMs, reply, [](const std::string &b) {
        return b.size() >= wire::kHeaderSize && b.size() >= wire::kHeaderSize + wire::ReadHeaderWord(b.data(), 8);
    });
}

bool SendAllOn(int fd, const std::string &bytes)
{
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// Proves the services' secret on `fd` (the challenge, the service's answer
// checked, the proof) and reads the proof's answer: true when it is success.
bool PresentSecretOn(int fd, const std::string &secret, int answerMs)
{
    serviceauth::SecretHandshakeClient handshake;
    const std::string hello = handshake.Hello(qsvtest::GbCommandPurpose(fd));
    std::string reply;
    if (!SendAllOn(fd, qsvtest::WireClient::Encode(77, serviceauth::kPresentCredentialCode,
                                                   std::u16string(hello.begin(), hello.end()))) ||
        !ReadPacketOf(fd, answerMs, reply))
        return false;
    const std::string proof = handshake.Answer(gbtest::U16BytesText(reply.substr(wire::kHeaderSize)), secret);
    reply.clear();
    if (proof.empty() ||
        !SendAllOn(fd, qsvtest::WireClient::Encode(78, serviceauth::kPresentCredentialCode,
                                                   std::u16string(proof.begin(), proof.end()))) ||
        !ReadPacketOf(fd, answerMs, reply))
        return false;
    return gbtest::U16BytesText(reply.substr(wire::kHeaderSize)).find("<status>281479271677952</status>") !=
           std::string::npos;
}

} // namespace

TEST(CommandPortGate, LateClientsAreServedWhateverTheWaitingConnectionsDo)
{
    qsvtest::TempDir dir;
    qsvtest::WriteFile(dir.path() / "ServiceMgrConfig.xml", "<?xml version=\"1.0\"?><result><config></config></result>");
    gbsrv::SetAppFolder(dir.wpath());
    gbsrv::CTransmitMgr mgr;
    gbsrv::CTransmitMgr::Options options;
    options.commandPort = 0;
    options.masterLink = false;
    ASSERT_TRUE(mgr.Init(options));
    ASSERT_GT(mgr.ListenPort(), 0);
    const std::string secret = serviceauth::ReadServiceSecret(dir.wpath());
    ASSERT_FALSE(secret.empty());
    gateflood::ExpectLateClientsServed("GB28181 command port", mgr.ListenPort(), [&](int fd, int answerMs) {
        return PresentSecretOn(fd, secret, answerMs);
    });
}

// The command port of a service that takes peers of any address (the
// namespace's other networks among them), in `dir`, and its secret.
void StartForAnyPeer(qsvtest::TempDir &dir, gbsrv::CTransmitMgr &mgr, std::string &secret)
{
    qsvtest::WriteFile(dir.path() / "ServiceMgrConfig.xml",
                       "<?xml version=\"1.0\"?><result><config><item oid=\"GB28181_SRV_PEERS\" value=\"0.0.0.0\"/>"
                       "</config></result>");
    gbsrv::SetAppFolder(dir.wpath());
    gbsrv::CTransmitMgr::Options options;
    options.commandPort = 0;
    options.masterLink = false;
    ASSERT_TRUE(mgr.Init(options));
    ASSERT_GT(mgr.ListenPort(), 0);
    secret = serviceauth::ReadServiceSecret(dir.wpath());
    ASSERT_FALSE(secret.empty());
}

// One silent connection from each of 2,048 loopback addresses, each reopened
// as soon as it is closed: clients of another network (an address on the
// loopback of the test's own namespace, allowed as a peer) presenting 0,
// 100 and 300 ms after they connected are all served, and so are clients of
// the flood's own network presenting at once.
TEST(CommandPortGate, AFloodOfManyAddressesOfOneNetworkGivesWayToAnotherNetwork)
{
    RUN_IN_NETNS();
    const std::uint32_t other = gateflood::AddOtherNetworkAddress();
    ASSERT_NE(other, 0u);
    qsvtest::TempDir dir;
    gbsrv::CTransmitMgr mgr;
    std::string secret;
    ASSERT_NO_FATAL_FAILURE(StartForAnyPeer(dir, mgr, secret));
    gateflood::ExpectManyAddressFloodGivesWay("GB28181 command port", mgr.ListenPort(), [&](int fd, int answerMs) {
        return PresentSecretOn(fd, secret, answerMs);
    }, other);
}

// One silent connection from each of 2,048 networks, each reopened as soon
// as it is closed: clients of yet another network presenting 0, 100 and
// 300 ms after they connected are all served.
TEST(CommandPortGate, AFloodOfManyNetworksGivesWayToAClientOfAnother)
{
    RUN_IN_NETNS();
    qsvtest::TempDir dir;
    gbsrv::CTransmitMgr mgr;
    std::string secret;
    ASSERT_NO_FATAL_FAILURE(StartForAnyPeer(dir, mgr, secret));
    gateflood::ExpectManyNetworkFloodGivesWay("GB28181 command port", mgr.ListenPort(), [&](int fd, int answerMs) {
        return PresentSecretOn(fd, secret, answerMs);
    });
}
