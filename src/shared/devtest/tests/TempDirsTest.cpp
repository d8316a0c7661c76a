// Owned temporary folders: an interrupted run's folders go at the next
// run's start, a live process's folders stay.
#include "devtest/temp_dirs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The pid of a process that has ended and been reaped.
pid_t EndedPid()
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    // Reaping matters: kill(pid, 0) still succeeds on a zombie, so an unreaped child would count
    // as a live owner.
    return pid;
}

fs::path MakeFolderWithFile(const fs::path &path)
{
    fs::create_directories(path / "inner");
    std::ofstream(path / "inner" / "file") << "x";
    return path;
}

} // namespace

TEST(OwnedTempDirs, TheSweepRemovesOnlyFoldersWhoseOwnerIsGone)
{
    // The sweep under test runs inside this folder, so folders left by other runs cannot change
    // its count.
    const fs::path root = devtest::MakeOwnedTempDir("sweep_test");
    ASSERT_FALSE(root.empty());
    const std::string mark = "plexa-owned-";
    const fs::path orphan = MakeFolderWithFile(root / (mark + std::to_string(EndedPid()) + "-qsv_test-abc123"));
    // The parent is a live process other than this one, so the liveness check keeps this folder,
    // not the own-pid check.
    const fs::path live = MakeFolderWithFile(root / (mark + std::to_string(::getppid()) + "-qsv_test-def456"));
    const fs::path mine = MakeFolderWithFile(root / (mark + std::to_string(::getpid()) + "-qsv_test-ghi789"));
    const fs::path foreign = MakeFolderWithFile(root / "qsv_test_123456");
    // With no digits after the mark, the name yields owner 0 and is skipped.
    const fs::path noPid = MakeFolderWithFile(root / (mark + "-qsv_test-jkl012"));
    const fs::path target = MakeFolderWithFile(root / "target");
    // The owner in the link's name has ended, so only the symlink test keeps the link from being
    // swept.
    fs::create_directory_symlink(target, root / (mark + std::to_string(EndedPid()) + "-link-mno345"));

    // The count is of folders, not entries: the orphan with its nested file adds 1.
    EXPECT_EQ(devtest::SweepOrphanedTempDirs(root), 1);

    EXPECT_FALSE(fs::exists(orphan));
    EXPECT_TRUE(fs::exists(live / "inner" / "file"));
    EXPECT_TRUE(fs::exists(mine / "inner" / "file"));
    EXPECT_TRUE(fs::exists(foreign / "inner" / "file"));
    EXPECT_TRUE(fs::exists(noPid / "inner" / "file"));
    // A link is not followed: what it names stays.
    EXPECT_TRUE(fs::exists(target / "inner" / "file"));
    fs::remove_all(root);
}

TEST(OwnedTempDirs, AFolderIsNewPrivateAndNamedForItsOwner)
{
    const fs::path a = devtest::MakeOwnedTempDir("named");
    const fs::path b = devtest::MakeOwnedTempDir("named");
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    // Prefix and pid are the same for both, so only the ending mkdtemp fills in tells them apart.
    EXPECT_NE(a, b);
    EXPECT_EQ(a.filename().string().rfind("plexa-owned-" + std::to_string(::getpid()) + "-named-", 0), 0u);
    EXPECT_EQ(fs::status(a).permissions() & fs::perms::all, fs::perms::owner_all);
    fs::remove_all(a);
    fs::remove_all(b);
}
