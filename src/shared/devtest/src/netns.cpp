// The network-namespace runner of the tests (see simulators.h).
#include <devtest/simulators.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace devtest {

bool IsNamespaceChild() { return std::getenv("QSV_TEST_IN_NETNS") != nullptr; }

bool NamespacesAvailable() { return std::system("unshare -rn true >/dev/null 2>&1") == 0; }

void BringLoopbackUp() { EXPECT_EQ(std::system("ip link set lo up"), 0); }

void RunSelfInNamespace()
{
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string cmd = "QSV_TEST_IN_NETNS=1 unshare -rn '" + self + "' --gtest_filter=" + info->test_suite_name() +
                            "." + info->name() + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << "the test failed inside its namespace";
}

} // namespace devtest
