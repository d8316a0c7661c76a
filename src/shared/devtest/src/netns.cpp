// The network-namespace runner of the tests (see simulators.h).
#include <devtest/children.h>
#include <devtest/simulators.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <filesystem>
#include <string>
#include <vector>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace devtest {

bool IsNamespaceChild() { return std::getenv("QSV_TEST_IN_NETNS") != nullptr; }

bool NamespacesAvailable() { return std::system("unshare -rn true >/dev/null 2>&1") == 0; }

void BringLoopbackUp() { EXPECT_EQ(std::system("ip link set lo up"), 0); }

namespace {
void RunSelfWith(const std::vector<std::string> &unshareArgs, const char *marker);
} // namespace

void RunSelfInNamespace() { RunSelfWith({"-rn"}, "QSV_TEST_IN_NETNS=1"); }

bool IsMountNamespaceChild() { return std::getenv("QSV_TEST_IN_MOUNTNS") != nullptr; }

bool MountNamespacesAvailable() { return std::system("unshare -m --propagation private true >/dev/null 2>&1") == 0; }

void RunSelfInMountNamespace() { RunSelfWith({"-m", "--propagation", "private"}, "QSV_TEST_IN_MOUNTNS=1"); }

bool SmallTmpfs::Mount(const char *folder, unsigned mebibytes)
{
    if (!IsMountNamespaceChild() || !m_folder.empty())
        return false; // the machine's own mounts: left alone
    const std::string options = "size=" + std::to_string(mebibytes) + "m,mode=0700";
    if (::mount("tmpfs", folder, "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
        return false;
    m_folder = folder;
    return true;
}

SmallTmpfs::~SmallTmpfs()
{
    if (!m_folder.empty())
        ::umount2(m_folder.c_str(), MNT_DETACH);
}

namespace {
void RunSelfWith(const std::vector<std::string> &unshareArgs, const char *marker)
{
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // The child's output is kept and shown only when it fails: without it a
    // failure in the namespace says nothing of which check failed.
    char path[] = "/tmp/netns-test-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0) << "no file for the namespace run's output";
    ::close(fd);
    // The inner run is a child of this one (not of a shell), in a process
    // group this run owns: should this run end early, the inner run and all
    // it started end too.
    std::vector<std::string> words = {"unshare"};
    words.insert(words.end(), unshareArgs.begin(), unshareArgs.end());
    words.push_back(self);
    words.push_back(std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name());
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore;
    // Each of this run's repeats makes a namespace of its own: the inner run
    // runs the test once (repeated in one namespace, what a run set up there,
    // such as an address, would already be there).
    for (char **e = environ; *e; ++e)
        if (std::strncmp(*e, "GTEST_REPEAT=", 13) != 0 && std::strncmp(*e, "GTEST_SHUFFLE=", 14) != 0)
            envStore.emplace_back(*e);
    envStore.emplace_back(marker);
    std::vector<char *> env;
    for (std::string &e : envStore)
        env.push_back(e.data());
    env.push_back(nullptr);
    ChildFiles files;
    files.Open(0, "/dev/null", O_RDONLY);
    files.Open(1, path, O_WRONLY | O_TRUNC);
    files.Dup2(1, 2);
    files.CloseFrom3();
    pid_t pid = -1;
    int status = -1;
    const int rc = Spawn(&pid, "unshare", files, argv.data(), env.data(), true);
    if (rc == 0) {
        siginfo_t exited{};
        while (::waitid(P_PID, static_cast<id_t>(pid), &exited, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
        }
        // Nothing the inner run left in its group outlives it (reaped after,
        // so the group's id is still its own).
        EndGroup(pid);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (status != 0) {
        std::ifstream in(path, std::ios::binary);
        std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        constexpr std::size_t kShown = 16000;
        if (output.size() > kShown)
            output = "[...]\n" + output.substr(output.size() - kShown);
        ADD_FAILURE() << "the test failed inside its namespace (status " << status
                      << (rc != 0 ? ", unshare not started: " + std::string(std::strerror(rc)) : std::string()) << "); its output:\n"
                      << output;
    }
    std::filesystem::remove(path);
}
} // namespace

} // namespace devtest
