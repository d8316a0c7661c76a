// The rounds a service's port is put through: see PendingGateFlood.h.
#include "PendingGateFlood.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace gateflood {

namespace {

// How long a late client waits for its answer. A closed client is seen at
// once whatever this is; what it bounds is the time its connection spends
// in the system's listen queue before the port accepts it. In the third
// round the attacker reopens every connection the port closes and adds one
// every period, so about 1,800 connections (its 2,048 and growing, less the
// 256 its network may hold in the gate) always queue ahead of a client of
// its network, each accepted and closed in turn: the answer comes after
// that queue, 0.5 to past 3 s with a sanitizer build run four at once on
// two cores (the Kandor port's). A client of another network under the
// many-address flood waits in the same listen queue. A bound well inside
// the credential wait (30 s) tells a client closed or never answered from
// one that was accepted late; a client not served says which it was.
constexpr int kAnswerMs = 10000;

// Ten clients of another network presenting after each of 0, 100 and
// 300 ms.
std::vector<Client> OtherNetworkClients(std::uint32_t otherNetwork)
{
    std::vector<Client> clients;
    for (int i = 0; i < 10; ++i)
        for (int delay : {0, 100, 300})
            clients.push_back({1, delay, otherNetwork});
    return clients;
}

// Why the clients not served were not, when some were not.
std::string Unserved(const Outcome &o)
{
    if (o.served == o.tried)
        return "";
    char started[32];
    std::snprintf(started, sizeof started, "%.1f", o.latestStartMs);
    return " (closed " + std::to_string(o.closed) + ", unanswered within " + std::to_string(kAnswerMs / 1000) +
           " s " + std::to_string(o.unanswered) + ", not connected " + std::to_string(o.unconnected) +
           "; the latest of them began presenting " + started + " ms after its connect returned)";
}

} // namespace

void ExpectLateClientsServed(const char *portName, int port, const Present &present)
{
    const Attack attacks[] = {
        {"2,000 one-byte connections of the client's address", 1, 1, 2000, true, 20},
        {"2,000 silent connections of the client's address", 1, 1, 2000, false, 20},
        {"32 silent connections from each of 64 other addresses, those closed reopened", 64, 2, 32, false, 20, 256},
    };
    for (const Attack &attack : attacks) {
        std::vector<Client> clients;
        for (int i = 0; i < 4; ++i)
            for (int delay : {0, 100, 300})
                clients.push_back({1, delay});
        const auto outcome = Run(port, attack, clients, present, kAnswerMs);
        ASSERT_EQ(outcome.size(), 3u);
        const int delays[] = {0, 100, 300};
        for (std::size_t i = 0; i < outcome.size(); ++i) {
            std::printf("%s, %s: clients presenting after %d ms: %d served of %d%s\n", portName, attack.name,
                        delays[i], outcome[i].served, outcome[i].tried, Unserved(outcome[i]).c_str());
            EXPECT_EQ(outcome[i].served, outcome[i].tried) << portName << ", " << attack.name << ", presenting after "
                                                           << delays[i];
        }
    }
}

void ExpectManyAddressFloodGivesWay(const char *portName, int port, const Present &present, std::uint32_t otherNetwork)
{
    ASSERT_NE(otherNetwork, 0u) << "no address of another network to connect from";
    Attack attack{"one silent connection from each of 2,048 addresses of 127/8, reopened at once"};
    attack.addresses = 2048;
    attack.firstAddress = 0x010001; // 127.1.0.1
    attack.each = 1;
    attack.reopenAtOnce = true;
    std::vector<Client> clients = OtherNetworkClients(otherNetwork);
    // The flood's own network: a client whose head comes at once is kept
    // while it is checked.
    for (int i = 0; i < 10; ++i)
        clients.push_back({1, 0, 0});
    AttackFigures figures;
    const auto outcome = Run(port, attack, clients, present, kAnswerMs, &figures);
    ASSERT_EQ(outcome.size(), 4u);
    const char *who[] = {"another network, presenting after 0 ms", "another network, presenting after 100 ms",
                         "another network, presenting after 300 ms", "the flood's network (127.0.0.1), presenting at once"};
    std::printf("%s, %s: %.0f arrivals a second (%lld in %.1f s)\n", portName, attack.name,
                figures.seconds > 0 ? static_cast<double>(figures.opened) / figures.seconds : 0.0, figures.opened,
                figures.seconds);
    for (std::size_t i = 0; i < outcome.size(); ++i) {
        std::printf("%s, %s: clients of %s: %d served of %d%s\n", portName, attack.name, who[i], outcome[i].served,
                    outcome[i].tried, Unserved(outcome[i]).c_str());
        EXPECT_EQ(outcome[i].served, outcome[i].tried) << portName << ", clients of " << who[i];
    }
}

void ExpectManyNetworkFloodGivesWay(const char *portName, int port, const Present &present)
{
    const std::uint32_t floodFrom = AddFloodNetworks();
    const std::uint32_t otherNetwork = AddOtherNetworkAddress();
    ASSERT_NE(floodFrom, 0u) << "no networks to flood from";
    ASSERT_NE(otherNetwork, 0u) << "no address of another network to connect from";
    Attack attack{"one silent connection from each of 2,048 networks (10.N.M.1), reopened at once"};
    attack.addresses = 2048;
    attack.firstAddress = 0;
    attack.networksFrom = floodFrom;
    attack.each = 1;
    attack.reopenAtOnce = true;
    std::vector<Client> clients = OtherNetworkClients(otherNetwork);
    AttackFigures figures;
    const auto outcome = Run(port, attack, clients, present, kAnswerMs, &figures);
    ASSERT_EQ(outcome.size(), 3u);
    const int delays[] = {0, 100, 300};
    std::printf("%s, %s: %.0f arrivals a second (%lld in %.1f s)\n", portName, attack.name,
                figures.seconds > 0 ? static_cast<double>(figures.opened) / figures.seconds : 0.0, figures.opened,
                figures.seconds);
    for (std::size_t i = 0; i < outcome.size(); ++i) {
        std::printf("%s, %s: clients of another network presenting after %d ms: %d served of %d%s\n", portName,
                    attack.name, delays[i], outcome[i].served, outcome[i].tried, Unserved(outcome[i]).c_str());
        EXPECT_EQ(outcome[i].served, outcome[i].tried) << portName << ", presenting after " << delays[i];
    }
}

} // namespace gateflood
