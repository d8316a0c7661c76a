// The rounds a service's port is put through: see PendingGateFlood.h.
#include "PendingGateFlood.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace gateflood {

void ExpectLateClientsServed(const char *portName, int port, const Present &present)
{
    const Attack attacks[] = {
        {"2,000 one-byte connections of the client's address", 1, 1, 2000, true, 20},
        {"32 silent connections from each of 64 other addresses, those closed reopened", 64, 2, 32, false, 20, 256},
    };
    for (const Attack &attack : attacks) {
        std::vector<Client> clients;
        for (int i = 0; i < 4; ++i)
            for (int delay : {0, 100, 300})
                clients.push_back({1, delay});
        const auto outcome = Run(port, attack, clients, present);
        ASSERT_EQ(outcome.size(), 3u);
        const int delays[] = {0, 100, 300};
        for (std::size_t i = 0; i < outcome.size(); ++i) {
            std::printf("%s, %s: clients presenting after %d ms: %d served of %d\n", portName, attack.name, delays[i],
                        outcome[i].served, outcome[i].tried);
            EXPECT_EQ(outcome[i].served, outcome[i].tried) << portName << ", " << attack.name << ", presenting after "
                                                           << delays[i];
        }
    }
}

} // namespace gateflood
