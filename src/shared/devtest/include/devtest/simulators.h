// Test support of the drivers' and services' tests: the simulated devices
// (devices.h) and the network-namespace runner RUN_IN_NETNS().
#pragma once

#include <devtest/devices.h>

namespace devtest {

// Fixed ports (below 1024 too) are bound inside a user and network namespace
// the test makes itself: RUN_IN_NETNS() runs the current test again inside
// one and ends the outer run; skipped where no namespace can be made.
bool IsNamespaceChild();
bool NamespacesAvailable();
void RunSelfInNamespace();
void BringLoopbackUp();

} // namespace devtest

#define RUN_IN_NETNS()                                                                                                 \
    do {                                                                                                               \
        if (!devtest::IsNamespaceChild()) {                                                                            \
            if (!devtest::NamespacesAvailable())                                                                       \
                GTEST_SKIP() << "network namespaces are not available here";                                           \
            devtest::RunSelfInNamespace();                                                                             \
            return;                                                                                                    \
        }                                                                                                              \
        devtest::BringLoopbackUp();                                                                                    \
    } while (0)
