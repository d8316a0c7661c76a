// The pending gates of the preview command port and of the window stream
// port (9062 on a site; here a port the system picks), flooded as an
// attacker would: one-byte connections of the client's own address, silent
// ones from 64 addresses, one more every 20 ms. Clients presenting their
// session ticket 0, 100 and 300 ms after they connected are all served.
#include "VPS_KopaServer.h"
#include "VPS_TransmitMgr.h"
#include "listening_server.h"
#include "viewer_admission.h"
#include "wall_view_client.h"

#include <PendingGateFlood.h>

#include <QSV_Wire/Packet.h>
#include <devtest/simulators.h>

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

using gateflood::ReadAnswer;

bool SendAll(int fd, const std::string &bytes)
{
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// The command port's presentation, answered with success.
bool PresentOnCommandPort(int fd, int answerMs)
{
    const std::string request = pvtest::WallViewClient::Packet(
        0x8877, 77, 0xA0C1, L"<request version=\"1\"><ticket>" + pvtest::kViewerTicket + L"</ticket></request>");
    std::string reply;
    if (!SendAll(fd, request) || !ReadAnswer(fd, answerMs, reply, [](const std::string &b) {
            return b.size() >= wire::kHeaderSize && b.size() >= wire::kHeaderSize + wire::ReadHeaderWord(b.data(), 8);
        }))
        return false;
    std::string text;
    for (std::size_t i = wire::kHeaderSize; i + 1 < reply.size(); i += 2)
        text.push_back(reply[i]);
    return text.find("<status>281479271677952</status>") != std::string::npos;
}

std::uint32_t Word(const std::string &b, std::size_t at)
{
    std::uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// The window stream port's presentation: its answer carries status 0.
bool PresentOnStreamPort(int fd, int answerMs)
{
    const std::wstring text = L"<request version=\"1\"><ticket>" + pvtest::kViewerTicket + L"</ticket></request>";
    std::string body;
    for (wchar_t c : text) {
        body.push_back(static_cast<char>(c & 0xFF));
        body.push_back(static_cast<char>((c >> 8) & 0xFF));
    }
    std::string message(20, '\0');
    const std::uint32_t first = 0xA1A2A3A4, code = vps::kopa::kPresentTicket, third = 0xB1B2B3B4;
    const auto length = static_cast<std::uint32_t>(body.size());
    std::memcpy(message.data(), &first, 4);
    std::memcpy(message.data() + 4, &code, 4);
    std::memcpy(message.data() + 8, &third, 4);
    std::memcpy(message.data() + 12, &length, 4);
    message += body;
    std::string reply;
    if (!SendAll(fd, message) ||
        !ReadAnswer(fd, answerMs, reply, [](const std::string &b) { return b.size() >= vps::kopa::kHeadBytes; }))
        return false;
    return Word(reply, 4) == vps::kopa::kPresentTicket + 1 && Word(reply, 16) == 0;
}

// The window stream port of a viewer the test admits, on a pool of its own.
struct StreamPort {
    StreamPort()
    {
        pool->CreateThreadPool(1);
        pvtest::AdmitViewer(mgr, nullptr);
        server.SetPresentationCheck([this](const std::u16string &body) { return vps::AdmitPresentation(mgr, body); });
        port = server.StartOnAnyPort(200, pool);
    }
    ~StreamPort()
    {
        server.Stop();
        pool->DestroyThreadPool();
    }
    std::shared_ptr<vps::CCmdThreadPool> pool = std::make_shared<vps::CCmdThreadPool>();
    vps::CTransmitMgr mgr;
    vps::CKopaServer server;
    int port = 0;
};

} // namespace

TEST(PendingGateFlood, TheCommandPortServesLateClients)
{
    pvtest::ListeningServer server;
    const int port = server.Listen();
    ASSERT_NE(port, 0);
    gateflood::ExpectLateClientsServed("preview command port", port, PresentOnCommandPort);
}

TEST(PendingGateFlood, TheWindowStreamPortServesLateClients)
{
    StreamPort stream;
    const int port = stream.port;
    ASSERT_NE(port, 0);
    gateflood::ExpectLateClientsServed("window stream port", port, PresentOnStreamPort);
}

// One silent connection from each of 2,048 loopback addresses, each reopened
// as soon as it is closed: clients of another network (an address on the
// loopback of the test's own namespace) presenting 0, 100 and 300 ms after
// they connected are all served, and so are clients of the flood's own
// network presenting at once.
TEST(PendingGateFlood, TheCommandPortServesAnotherNetworkUnderAManyAddressFlood)
{
    RUN_IN_NETNS();
    const std::uint32_t other = gateflood::AddOtherNetworkAddress();
    ASSERT_NE(other, 0u);
    pvtest::ListeningServer server;
    const int port = server.Listen();
    ASSERT_NE(port, 0);
    gateflood::ExpectManyAddressFloodGivesWay("preview command port", port, PresentOnCommandPort, other);
}

TEST(PendingGateFlood, TheWindowStreamPortServesAnotherNetworkUnderAManyAddressFlood)
{
    RUN_IN_NETNS();
    const std::uint32_t other = gateflood::AddOtherNetworkAddress();
    ASSERT_NE(other, 0u);
    StreamPort stream;
    const int port = stream.port;
    ASSERT_NE(port, 0);
    gateflood::ExpectManyAddressFloodGivesWay("window stream port", port, PresentOnStreamPort, other);
}

// One silent connection from each of 2,048 networks, each reopened as soon
// as it is closed: clients of yet another network presenting 0, 100 and
// 300 ms after they connected are all served, on both ports.
TEST(PendingGateFlood, TheCommandPortServesAnotherNetworkUnderAManyNetworkFlood)
{
    RUN_IN_NETNS();
    pvtest::ListeningServer server;
    const int port = server.Listen();
    ASSERT_NE(port, 0);
    gateflood::ExpectManyNetworkFloodGivesWay("preview command port", port, PresentOnCommandPort);
}

TEST(PendingGateFlood, TheWindowStreamPortServesAnotherNetworkUnderAManyNetworkFlood)
{
    RUN_IN_NETNS();
    StreamPort stream;
    const int port = stream.port;
    ASSERT_NE(port, 0);
    gateflood::ExpectManyNetworkFloodGivesWay("window stream port", port, PresentOnStreamPort);
}
