// The interface list and the FIFO signal.
#include <plexa_os/Fifo.h>
#include <plexa_os/Interfaces.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <future>
#include <sys/stat.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace plexa::os;

TEST(Interfaces, ListsLoopbackWithItsMask)
{
    std::vector<InterfaceAddress> list;
    std::string error;
    ASSERT_TRUE(ListInterfaceAddresses(list, &error)) << error;
    bool found = false;
    for (const InterfaceAddress &a : list) {
        if (a.address == 0x7F000001u) {
            found = true;
            EXPECT_TRUE(a.loopback);
            EXPECT_EQ(a.netmask, 0xFF000000u);
            EXPECT_EQ(FormatIPv4(a.address), "127.0.0.1");
            EXPECT_FALSE(a.name.empty());
        }
    }
    EXPECT_TRUE(found) << "127.0.0.1 missing from " << list.size() << " entries";
}

TEST(Interfaces, ListsInterfacesThatAreDownToo)
{
    // A child in a network namespace of its own adds a dummy interface that
    // stays down and reports through its exit code: 0 listed with its mask
    // and down, 1 missing, 2 wrong, 77 no namespace here.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // unshare changes the calling process, so it runs in the child and the test process keeps
        // its own network. A network namespace alone needs privilege; pairing it with a new user
        // namespace can work without.
        if (::unshare(CLONE_NEWNET) != 0 && (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0))
            ::_exit(77);
        if (std::system("ip link add plexadown type veth peer name plexadown2 >/dev/null 2>&1") != 0 ||
            std::system("ip addr add 10.9.9.9/24 dev plexadown >/dev/null 2>&1") != 0)
            ::_exit(77);
        std::vector<InterfaceAddress> list;
        if (!ListInterfaceAddresses(list))
            ::_exit(2);
        for (const InterfaceAddress &a : list)
            if (a.address == 0x0A090909u)
                ::_exit(a.netmask == 0xFFFFFF00u && !a.up && !a.loopback && a.name == "plexadown" ? 0 : 2);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The exit code means something only if the child exited by itself; one killed by a signal
    // fails here.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no network namespace here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Fifo, AWriteIsASignalAndTheFifoIsPrivate)
{
    const fs::path dir = fs::temp_directory_path() / ("plexa-fifo-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path path = dir / "svc.pipe";
    {
        // The inner scope ends this object's life before the check that the path is gone.
        FifoSignal fifo;
        std::string error;
        ASSERT_TRUE(fifo.Create(path, &error)) << error;
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);

        // Wait needs a thread of its own: opening a FIFO for writing alone blocks until a reader
        // has it open.
        auto waited = std::async(std::launch::async, [&] {
            std::string data;
            bool ok = fifo.Wait(&data);
            return std::make_pair(ok, data);
        });
        // A writer that leaves without writing is no signal.
        int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ::close(fd);
        // A timeout means Wait is still blocked after the writer's open and close.
        EXPECT_EQ(waited.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
        fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "reconfig", 8), 8);
        ::close(fd);
        auto [ok, data] = waited.get();
        EXPECT_TRUE(ok);
        EXPECT_EQ(data, "reconfig");

        // Nothing orders the two threads, so Cancel may run before Wait begins; it must end that
        // later Wait too, or get() would hang.
        auto cancelled = std::async(std::launch::async, [&] { return fifo.Wait(); });
        fifo.Cancel();
        EXPECT_FALSE(cancelled.get());
    }
    EXPECT_FALSE(fs::exists(path)) << "the FIFO is removed with its object";
    fs::remove_all(dir);
}
