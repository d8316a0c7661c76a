// A test program that runs whole in a network namespace of its own: its
// masters, simulators and clients meet no other program's on loopback (fixed
// ports, reused random ports, the master's per-address login slowing).
//   DEVTEST_OWN_NETWORK();   // once, at namespace scope of one source
//   devtest::InOwnNetwork()  // whether it was entered (needs root and "ip")
#pragma once

#include <gtest/gtest.h>

#include <sched.h>

#include <cstdio>
#include <cstdlib>

namespace devtest {

inline bool &InOwnNetwork()
{
    static bool in = false;
    return in;
}

// Entered before the tests start and before any thread: a namespace is per
// thread, and every thread and process of the run is started from this one.
class OwnNetworkEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (::unshare(CLONE_NEWNET) != 0) {
            std::fprintf(stderr, "no network namespace of its own: the tests share the machine's loopback\n");
            return;
        }
        InOwnNetwork() = std::system("ip link set lo up") == 0;
        if (!InOwnNetwork())
            std::fprintf(stderr, "the namespace's loopback did not come up\n");
    }
};

} // namespace devtest

#define DEVTEST_OWN_NETWORK()                                                                                          \
    [[maybe_unused]] static ::testing::Environment *const kDevtestOwnNetwork =                                         \
        ::testing::AddGlobalTestEnvironment(new ::devtest::OwnNetworkEnvironment)
