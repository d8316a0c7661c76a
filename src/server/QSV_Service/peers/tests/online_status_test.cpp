// The signal online-status poller: rotation over the watched BRELO signals,
// the change delegates, one message per change, and real ICMP echoes inside
// a network namespace the test makes itself (loopback answers; an address
// with no route there never does).
#include "online_status.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_NetworkHelper/IcmpProbe.h>

#include <gtest/gtest.h>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

using namespace qsv;

namespace {

std::shared_ptr<SIGNAL_RESOURCE> Signal(const std::wstring &oid, int output, const std::wstring &command)
{
    auto s = std::make_shared<SIGNAL_RESOURCE>();
    s->oid = oid;
    s->type = RT_SIGNAL;
    s->output = output;
    if (!command.empty())
        s->extra[L"command"] = command;
    return s;
}

struct Reports {
    std::vector<std::pair<std::wstring, bool>> seen;
    std::function<void(TVKMSG_PTR)> Sink()
    {
        return [this](TVKMSG_PTR m) {
            auto *s = dynamic_cast<MSG_DEVICE_ONLINE_STATUS *>(m.get());
            if (s && s->single && s->list.empty() && s->code == MESSAGE_SIGNAL_ONLINE_STATUS)
                seen.emplace_back(s->single->oid, s->single->online);
        };
    }
};

class Poller : public ::testing::Test {
protected:
    void SetUp() override
    {
        p.Stop();
        p.SetReportSink(reports.Sink());
        p.ReplacePing([this](const std::wstring &a) {
            pinged.push_back(a);
            return up.count(a) != 0;
        });
        p.SetStateStore([this](const std::wstring &oid, bool online) {
            stored.emplace_back(oid, online);
            return TVKRESULT(0);
        });
    }
    void TearDown() override
    {
        p.Stop();
        p.SetReportSink(nullptr);
        p.ReplacePing(nullptr);
        p.SetStateStore(nullptr);
    }
    CSignalOnlineStatusBroadcaster &p = CSignalOnlineStatusBroadcaster::GetInstance();
    Reports reports;
    std::set<std::wstring> up;
    std::vector<std::wstring> pinged;
    std::vector<std::pair<std::wstring, bool>> stored;
};

} // namespace

TEST_F(Poller, RotatesOverBreloSignalsAndTellsEachChangeOnce)
{
    up = {L"10.0.0.1", L"10.0.0.2", L"10.0.0.3"};
    p.OnSignalsAdded({Signal(L"A", 17, L"10.0.0.1 -port 5"), Signal(L"X", 7, L"10.0.0.9"),
                      Signal(L"B", 17, L"10.0.0.2"), Signal(L"C", 17, L"10.0.0.3")});
    for (int i = 0; i < 6; ++i)
        p.PollOnce();
    EXPECT_EQ(pinged, (std::vector<std::wstring>{L"10.0.0.1", L"10.0.0.2", L"10.0.0.3", L"10.0.0.1", L"10.0.0.2",
                                                 L"10.0.0.3"}));
    using R = std::vector<std::pair<std::wstring, bool>>;
    EXPECT_EQ(reports.seen, (R{{L"A", true}, {L"B", true}, {L"C", true}})); // second round: no change

    up.erase(L"10.0.0.2");
    for (int i = 0; i < 3; ++i)
        p.PollOnce();
    EXPECT_EQ(reports.seen.back(), (std::pair<std::wstring, bool>{L"B", false}));
    EXPECT_EQ(reports.seen.size(), 4u);

    // Modifying C makes it the next one pinged; moving A away from BRELO
    // drops it; giving X output 17 by a modification does not add it.
    pinged.clear();
    p.OnSignalsModified({Signal(L"C", 17, L"10.0.0.3"), Signal(L"A", 7, L"10.0.0.1"), Signal(L"X", 17, L"10.0.0.9")});
    for (int i = 0; i < 4; ++i)
        p.PollOnce();
    EXPECT_EQ(pinged, (std::vector<std::wstring>{L"10.0.0.3", L"10.0.0.2", L"10.0.0.3", L"10.0.0.2"}));

    // Deleting the current signal moves on; deleting the last leaves none.
    p.OnSignalsDeleted({Signal(L"C", 17, L"")});
    pinged.clear();
    p.PollOnce();
    p.OnSignalsDeleted({Signal(L"B", 17, L"")});
    p.PollOnce();
    EXPECT_EQ(pinged, std::vector<std::wstring>{L"10.0.0.2"});
}

// A watched source without an address is passed over: the others are still
// polled, in rotation, whatever its place in the list.
TEST_F(Poller, ASignalWithoutAnAddressDoesNotStopThePollingOfTheOthers)
{
    up = {L"10.0.0.1", L"10.0.0.2"};
    p.OnSignalsAdded({Signal(L"N", 17, L""), Signal(L"A", 17, L"10.0.0.1"), Signal(L"M", 17, L""),
                      Signal(L"B", 17, L"10.0.0.2")});
    for (int i = 0; i < 4; ++i)
        p.PollOnce();
    EXPECT_EQ(pinged, (std::vector<std::wstring>{L"10.0.0.1", L"10.0.0.2", L"10.0.0.1", L"10.0.0.2"}));
    using R = std::vector<std::pair<std::wstring, bool>>;
    EXPECT_EQ(reports.seen, (R{{L"A", true}, {L"B", true}}));
}

// Each change is stored with its report, so a client that logs in after it
// reads the state as it is: the first result, then each change, not the
// rounds that changed nothing.
TEST_F(Poller, EachChangeIsStoredForTheClientsThatLogInLater)
{
    up = {L"10.0.0.1"};
    p.OnSignalsAdded({Signal(L"A", 17, L"10.0.0.1")});
    p.PollOnce();
    p.PollOnce();
    up.clear();
    p.PollOnce();
    p.PollOnce();
    using R = std::vector<std::pair<std::wstring, bool>>;
    EXPECT_EQ(stored, (R{{L"A", true}, {L"A", false}}));
    EXPECT_EQ(reports.seen, stored);
}

// A store that refuses the state (the signal was deleted meanwhile: "not
// found") still lets the report out, and the state is tried once per change,
// not again every round.
TEST_F(Poller, AStateTheStoreRefusesIsReportedAndTriedOncePerChange)
{
    p.SetStateStore([this](const std::wstring &oid, bool online) {
        stored.emplace_back(oid, online);
        return (TVKRESULT(0x40001) << 32) | 0x2006;
    });
    up = {L"10.0.0.1"};
    p.OnSignalsAdded({Signal(L"A", 17, L"10.0.0.1")});
    p.PollOnce();
    p.PollOnce();
    up.clear();
    p.PollOnce();
    p.PollOnce();
    using R = std::vector<std::pair<std::wstring, bool>>;
    EXPECT_EQ(stored, (R{{L"A", true}, {L"A", false}}));
    EXPECT_EQ(reports.seen, stored);
}

TEST_F(Poller, ASignalWithoutAnAddressSendsNothing)
{
    p.OnSignalsAdded({Signal(L"A", 17, L"")});
    p.PollOnce();
    EXPECT_TRUE(pinged.empty());
    EXPECT_TRUE(reports.seen.empty());
}

TEST(PollerIcmp, LoopbackIsOnlineAndAnUnroutedAddressOfflineInsideANamespace)
{
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // A user and network namespace of our own: nothing leaves it.
        if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
            _exit(77);
        int fd = socket(AF_INET, SOCK_DGRAM, 0);
        ifreq ifr{};
        std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
        if (fd < 0 || ioctl(fd, SIOCGIFFLAGS, &ifr) != 0)
            _exit(77);
        ifr.ifr_flags |= IFF_UP;
        if (ioctl(fd, SIOCSIFFLAGS, &ifr) != 0)
            _exit(77);
        close(fd);
        if (IcmpEcho("127.0.0.1", 1000) != IcmpEchoResult::Reply)
            _exit(77); // no ICMP socket allowed here
        auto &p = CSignalOnlineStatusBroadcaster::GetInstance();
        Reports reports;
        p.SetReportSink(reports.Sink());
        p.OnSignalsAdded({Signal(L"L", 17, L"127.0.0.1 extra words"), Signal(L"S", 17, L"10.200.0.1"),
                          Signal(L"H", 17, L"some.host.name")});
        for (int i = 0; i < 3; ++i)
            p.PollOnce();
        using R = std::vector<std::pair<std::wstring, bool>>;
        const R expected{{L"L", true}, {L"S", false}, {L"H", false}};
        _exit(reports.seen == expected ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no user and network namespace with ICMP available";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
