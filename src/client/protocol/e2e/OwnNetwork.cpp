// The whole test program runs in a network namespace of its own. Each test
// starts its master on a port chosen at random, and a client of another
// test program that outlived its own master (the library and the services
// reconnect and log in again with what they hold) could otherwise reach
// this program's master on a reused port. The master slows failed logins
// per client address, and every loopback client shares one, so such a
// stranger's failures would be counted against these tests' logins.
#include <gtest/gtest.h>

#include <sched.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Entered before the tests start and before any thread: a namespace is per
// thread, and every thread and process of the run is started from this one.
class OwnNetwork : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (::unshare(CLONE_NEWNET) != 0) {
            std::fprintf(stderr, "no network namespace of its own: the tests share the machine's loopback\n");
            return;
        }
        if (std::system("ip link set lo up") != 0)
            std::fprintf(stderr, "the namespace's loopback did not come up\n");
    }
};

[[maybe_unused]] ::testing::Environment *const kOwnNetwork = ::testing::AddGlobalTestEnvironment(new OwnNetwork);

} // namespace
