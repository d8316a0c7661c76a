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

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>
#include <memory>

using serviceauth::PendingGate;

namespace {

// The framing of the test's port: a request's head is 36 bytes.
constexpr std::size_t kGateHeadBytes = 36;

// A connection of the port: counted in the gate until its first head has
// come, which admits it (the port's credential check is not under test).
class GatedSession final : public CVSocketIO {
public:
    // `admits` false: its check never ends (a head is read, nothing admitted).
    GatedSession(CVIoRuntime *rt, PendingGate &gate, bool admits = true) : CVSocketIO(rt), gate_(gate), admits_(admits) {}
    void Enter(const std::string &ip)
    {
        place_ = gate_.Enter(ip, serviceauth::CloseOnGiveWay(this), serviceauth::PresentedOf(this, kGateHeadBytes));
    }
    int OnReceive(IBuffer *buffer) override
    {
        if (buffer->GetBufferSize() < kGateHeadBytes || !admits_)
            return 0; // not a head yet (or being checked): kept unconsumed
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
    const bool admits_;
    std::atomic<PendingGate::Place> place_{0};
};

class GatedListener final : public CVSocketIO {
public:
    GatedListener(CVIoRuntime *rt, PendingGate &gate) : CVSocketIO(rt), rt_(rt), gate_(gate) {}
    std::atomic<bool> admits_{true};
    void OnAccept(const char *ip, int, IAsyncIO **session) override
    {
        auto *s = new GatedSession(rt_, gate_, admits_);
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

// Waits for `done` (up to 10 s).
template <class Done> bool WaitFor(Done done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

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

// A byte is no presentation: a client whose head came and is being checked
// stays while one-byte connections of its own address flood its limit; they
// give way among themselves. Were a byte taken for a head, they would all
// count as presented and the longest-presented, the client, would go.
TEST_F(GatedPort, AByteIsNoPresentation)
{
    listener_->admits_ = false; // every check stays open
    const int client = gateflood::ConnectFrom(1, port_);
    ASSERT_GE(client, 0);
    char head[kGateHeadBytes];
    std::memset(head, 'P', sizeof head);
    ASSERT_EQ(::send(client, head, sizeof head, MSG_NOSIGNAL), static_cast<ssize_t>(sizeof head));
    ASSERT_TRUE(WaitFor([&] { return gate_.WaitingFrom("127.0.0.1") == 1; }));
    std::vector<int> flood;
    for (int i = 0; i < 3 * static_cast<int>(PendingGate::kDefaultPerAddress); ++i) {
        const int fd = gateflood::ConnectFrom(1, port_);
        ASSERT_GE(fd, 0);
        const char b = 'x';
        static_cast<void>(::send(fd, &b, 1, MSG_NOSIGNAL));
        flood.push_back(fd);
    }
    // Those closed to make room: all but the limit's worth.
    const auto closedOfFlood = [&] {
        std::size_t closed = 0;
        for (int fd : flood) {
            pollfd p{fd, POLLIN, 0};
            closed += ::poll(&p, 1, 0) == 1;
        }
        return closed;
    };
    EXPECT_TRUE(WaitFor([&] { return closedOfFlood() >= flood.size() - PendingGate::kDefaultPerAddress; }))
        << closedOfFlood() << " of " << flood.size() << " closed";
    pollfd p{client, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 0), 0) << "the client whose head came was closed";
    for (int fd : flood)
        ::close(fd);
    ::close(client);
}
