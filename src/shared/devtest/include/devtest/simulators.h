// Test support of the drivers' and services' tests: the simulated devices
// (devices.h) and the network-namespace runner RUN_IN_NETNS().
#pragma once

#include <devtest/devices.h>

#include <string>

namespace devtest {

// Fixed ports (below 1024 too) are bound inside a user and network namespace
// the test makes itself: RUN_IN_NETNS() runs the current test again inside
// one and ends the outer run; skipped where no namespace can be made.
bool IsNamespaceChild();
bool NamespacesAvailable();
void RunSelfInNamespace();
void BringLoopbackUp();

// A test that mounts a file system of its own (a small tmpfs standing for a
// nearly full drive) runs again inside a mount namespace of its own, whose
// mounts the machine never sees: RUN_IN_MOUNTNS(); skipped where none can
// be made. Its mounts end with the inner run.
bool IsMountNamespaceChild();
bool MountNamespacesAvailable();
void RunSelfInMountNamespace();
// Mounts a tmpfs of `mebibytes` on `folder` (inside the test's own mount
// namespace only); false when it could not. The mount is taken off (lazily:
// a program may still hold files there) when the returned object ends, so
// that the folder itself can be removed after.
class SmallTmpfs {
public:
    SmallTmpfs() = default;
    SmallTmpfs(const SmallTmpfs &) = delete;
    SmallTmpfs &operator=(const SmallTmpfs &) = delete;
    ~SmallTmpfs();
    bool Mount(const char *folder, unsigned mebibytes);

private:
    std::string m_folder;
};

} // namespace devtest

#define RUN_IN_MOUNTNS()                                                                                               \
    do {                                                                                                               \
        if (!devtest::IsMountNamespaceChild()) {                                                                       \
            if (!devtest::MountNamespacesAvailable())                                                                  \
                GTEST_SKIP() << "mount namespaces are not available here";                                             \
            devtest::RunSelfInMountNamespace();                                                                        \
            return;                                                                                                    \
        }                                                                                                              \
    } while (0)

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
