// The network-namespace runner of the tests (see simulators.h).
#include <devtest/simulators.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace devtest {

bool IsNamespaceChild() { return std::getenv("QSV_TEST_IN_NETNS") != nullptr; }

bool NamespacesAvailable() { return std::system("unshare -rn true >/dev/null 2>&1") == 0; }

void BringLoopbackUp() { EXPECT_EQ(std::system("ip link set lo up"), 0); }

void RunSelfInNamespace()
{
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // The child's output is kept and shown only when it fails: without it a
    // failure in the namespace says nothing of which check failed.
    char path[] = "/tmp/netns-test-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0) << "no file for the namespace run's output";
    ::close(fd);
    const std::string cmd = "QSV_TEST_IN_NETNS=1 unshare -rn '" + self + "' --gtest_filter=" + info->test_suite_name() +
                            "." + info->name() + " >'" + path + "' 2>&1";
    const int status = std::system(cmd.c_str());
    if (status != 0) {
        std::ifstream in(path, std::ios::binary);
        std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        constexpr std::size_t kShown = 16000;
        if (output.size() > kShown)
            output = "[...]\n" + output.substr(output.size() - kShown);
        ADD_FAILURE() << "the test failed inside its namespace (status " << status << "); its output:\n" << output;
    }
    std::filesystem::remove(path);
}

} // namespace devtest
