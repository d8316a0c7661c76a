// The pending gate in front of a real listener on loopback, flooded as an
// attacker would: a client that presents within its wait is served whatever
// the waiting connections of its own address, or of many, do.
#include "PendingGateFlood.h"

#include <QSV_CommonHelper/ServiceAuth.h>
#include <QSV_NetworkHelper/VIoRuntime.h>
#include <QSV_NetworkHelper/VSocketIO.h>
#include <devtest/simulators.h>

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>

using serviceauth::PendingGate;

namespace {

// The framing of the test's port: a request's head is 36 bytes.
constexpr std::size_t kGateHeadBytes = 36;

// A connection of the port: counted in the gate until its first head has
// come, which admits it (the port's credential check is not under test).
class GatedSession final : public CVSocketIO {
public:
    GatedSession(CVIoRuntime *rt, PendingGate &gate) : CVSocketIO(rt), gate_(gate) {}
    void Enter(const std::string &ip)
    {
        place_ = gate_.Enter(ip, serviceauth::CloseOnGiveWay(this), serviceauth::PresentedOf(this, kGateHeadBytes));
    }
    int OnReceive(IBuffer *buffer) override
    {
        if (buffer->GetBufferSize() < kGateHeadBytes)
            return 0; // not a head yet: kept unconsumed
        if (const PendingGate::Place p = place_.exchange(0)) {
            gate_.Leave(p);
            static const char kOk[] = "OK";
            CVMemoryBuffer *answer = CVMemoryBuffer::Create(kOk, 2);
            if (answer) {
                static_cast<void>(Send(answer)); // a closing connection misses its answer
                answer->Release();
            }
        }
        return static_cast<int>(buffer->GetBufferSize());
    }
    void OnClose() override
    {
        if (const PendingGate::Place p = place_.exchange(0))
            gate_.Leave(p);
    }

private:
    PendingGate &gate_;
    std::atomic<PendingGate::Place> place_{0};
};

class GatedListener final : public CVSocketIO {
public:
    GatedListener(CVIoRuntime *rt, PendingGate &gate) : CVSocketIO(rt), rt_(rt), gate_(gate) {}
    void OnAccept(const char *ip, int, IAsyncIO **session) override
    {
        auto *s = new GatedSession(rt_, gate_);
        s->Enter(ip ? ip : "");
        *session = s; // the library's reference
    }

private:
    CVIoRuntime *rt_;
    PendingGate &gate_;
};

bool PresentGateHead(int fd, int answerMs)
{
    char head[kGateHeadBytes];
    std::memset(head, 'P', sizeof head);
    if (::send(fd, head, sizeof head, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof head))
        return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, answerMs) != 1)
        return false;
    char answer[2] = {};
    return ::recv(fd, answer, 2, MSG_WAITALL) == 2 && std::memcmp(answer, "OK", 2) == 0;
}

class GatedPort : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(rt_.Start(4) & 0xFFFFFFFFu, 0u);
        listener_ = new GatedListener(&rt_, gate_);
        ASSERT_EQ(listener_->Listen(&port_, 0, "127.0.0.1", true) & 0xFFFFFFFFu, 0u);
    }
    void TearDown() override
    {
        if (listener_) {
            static_cast<void>(listener_->Close());
            listener_->Release();
        }
        static_cast<void>(rt_.Stop());
    }
    CVIoRuntime rt_;
    PendingGate gate_;
    GatedListener *listener_ = nullptr;
    int port_ = 0;
};

std::vector<gateflood::Client> LateClients(int address, std::initializer_list<int> delays, int each)
{
    std::vector<gateflood::Client> out;
    for (int i = 0; i < each; ++i)
        for (int d : delays)
            out.push_back({address, d});
    return out;
}

} // namespace

TEST_F(GatedPort, LateClientsAreServedWhateverTheWaitingConnectionsDo)
{
    struct Case {
        gateflood::Attack attack;
        int clientAddress;
    } const cases[] = {
        {{"32 one-byte connections of the client's address", 1, 1, 32, true, 20}, 1},
        {{"2,000 one-byte connections of the client's address", 1, 1, 2000, true, 20}, 1},
        {{"32 silent connections from each of 64 addresses, the client's among them", 64, 2, 32, false, 20}, 2},
        {{"32 silent connections from each of 64 other addresses, those closed reopened", 64, 2, 32, false, 20, 256}, 1},
    };
    for (const Case &c : cases) {
        const auto outcome = gateflood::Run(port_, c.attack, LateClients(c.clientAddress, {0, 100, 300}, 4), PresentGateHead);
        ASSERT_EQ(outcome.size(), 3u);
        const int delays[] = {0, 100, 300};
        for (std::size_t i = 0; i < outcome.size(); ++i)
            EXPECT_EQ(outcome[i].served, outcome[i].tried)
                << c.attack.name << ": clients presenting after " << delays[i] << " ms";
        EXPECT_LE(gate_.Waiting(), PendingGate::kDefaultTotal) << c.attack.name;
        EXPECT_LE(gate_.WaitingFrom("127.0.0.1"), PendingGate::kDefaultPerAddress) << c.attack.name;
    }
}

// One silent connection from each of 2,048 loopback addresses, each reopened
// as soon as the gate closes it: all of 127/8 is one network, so the flood
// gives way among itself and a client of another network (an address the
// test puts on the loopback of a namespace of its own) keeps its place,
// however late within its wait it presents; a client of the flood's own
// network whose head comes at once is kept while it is checked.
TEST_F(GatedPort, AFloodOfManyAddressesOfOneNetworkGivesWayToAnotherNetwork)
{
    RUN_IN_NETNS();
    gateflood::ExpectManyAddressFloodGivesWay("gated port", port_, PresentGateHead, gateflood::AddOtherNetworkAddress());
    EXPECT_LE(gate_.WaitingFromNetwork("127.1.0.1"), gate_.PerNetwork());
}
