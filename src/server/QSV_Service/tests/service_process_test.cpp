// The test helper that starts services: a run is never left behind when the
// same object starts again (a master that failed on its ports is retried on
// new ports through the same object).
#include "service_process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>

namespace {

TEST(ServiceProcessHelper, AStartAfterARunThatWasNotReapedEndsAndReapsIt)
{
    qsvtest::TempDir dir;
    const auto program = dir.path() / "sleeper";
    qsvtest::WriteFile(program, "#!/bin/sh\nexec sleep 600\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    qsvtest::ServiceProcess service(dir, "sleeper", "sleeper");

    ASSERT_TRUE(service.StartWith({}));
    const pid_t first = service.Pid();
    ASSERT_GT(first, 0);
    ASSERT_TRUE(service.StartWith({}));
    EXPECT_NE(service.Pid(), first);
    // Reaped, not only signalled: a zombie would still take signal 0.
    errno = 0;
    EXPECT_EQ(::kill(first, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

} // namespace
