// INI files, atomic writes under the file lock, UUID text forms and paths.
#include <plexa_os/AtomicFile.h>
#include <plexa_os/FileLock.h>
#include <plexa_os/Ini.h>
#include <plexa_os/Paths.h>
#include <plexa_os/SysCalls.h>
#include <plexa_os/Uuid.h>

#include <devtest/children.h>
#include <devtest/wait.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace plexa::os;

namespace {

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "plexa_files_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path dir_;
};

TEST_F(FilesTest, IniRoundTripKeepsCommentsOrderAndUntouchedLines)
{
    const std::string original = "\xEF\xBB\xBF; settings\n"
                                 "[Server]\n"
                                 "Port = 8989\n"
                                 "Name=\"Wall A\"\n"
                                 "\n"
                                 "[Client]\r\n"
                                 "# comment\n"
                                 "Lang=en\n";
    fs::path file = dir_ / "a.ini";
    ASSERT_TRUE(WriteFileAtomic(file, original));

    IniFile ini;
    ASSERT_TRUE(ini.Load(file));
    EXPECT_EQ(ini.GetString("server", "PORT"), "8989");
    EXPECT_EQ(ini.GetInt("Server", "Port"), 8989);
    EXPECT_EQ(ini.GetString("Server", "Name"), "Wall A");
    EXPECT_EQ(ini.GetString("Server", "Missing", "dflt"), "dflt");
    EXPECT_EQ(ini.GetInt("Client", "Lang", -1), -1); // not a number
    EXPECT_EQ(ini.Sections(), (std::vector<std::string>{"Server", "Client"}));

    EXPECT_TRUE(ini.SetString("SERVER", "port", "9000"));
    EXPECT_TRUE(ini.SetString("Server", "Added", "x=y"));
    EXPECT_TRUE(ini.SetString("New", "K", "v"));
    EXPECT_FALSE(ini.SetString("New", "K", "line\nInjected=1"));
    EXPECT_FALSE(ini.SetString("New", "a=b", "v"));
    EXPECT_TRUE(ini.DeleteKey("Client", "lang"));
    ASSERT_TRUE(ini.Save(file));

    IniFile again;
    ASSERT_TRUE(again.Load(file));
    EXPECT_EQ(again.GetString("Server", "Port"), "9000");
    EXPECT_EQ(again.GetString("Server", "Added"), "x=y");
    EXPECT_EQ(again.GetString("New", "K"), "v");
    EXPECT_FALSE(again.HasKey("Client", "Lang"));
    EXPECT_EQ(again.Text(), "; settings\n"
                            "[Server]\n"
                            "port=9000\n"
                            "Name=\"Wall A\"\n"
                            "Added=x=y\n"
                            "\n"
                            "[Client]\n"
                            "# comment\n"
                            "[New]\n"
                            "K=v\n");
}

TEST_F(FilesTest, IniOneCallFormsCreateAndUpdateTheFile)
{
    fs::path file = dir_ / "b.ini";
    EXPECT_EQ(IniReadString(file, "S", "K", "none"), "none");
    EXPECT_TRUE(IniWriteString(file, "S", "K", "1"));
    EXPECT_TRUE(IniWriteString(file, "S", "L", "2"));
    EXPECT_EQ(IniReadString(file, "s", "k"), "1");
    EXPECT_EQ(IniReadString(file, "S", "L"), "2");
    EXPECT_FALSE(IniWriteString(file, "S", "K", "bad\nvalue"));
    EXPECT_EQ(IniReadString(file, "S", "K"), "1");
}

TEST_F(FilesTest, AtomicWriteReplacesWholeFilesAndKeepsTheMode)
{
    fs::path file = dir_ / "config.xml";
    ASSERT_TRUE(WriteFileAtomic(file, "first", nullptr, 0600));
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_TRUE(WriteFileAtomic(file, "second version"));
    EXPECT_EQ(ReadWholeFile(file).value_or(""), "second version");
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u); // an existing file keeps its mode
    // No temporary file is left behind.
    for (const auto &e : fs::directory_iterator(dir_))
        EXPECT_TRUE(e.path().filename() == "config.xml" || e.path().filename() == "config.xml.lock") << e.path();

    std::string error;
    EXPECT_FALSE(WriteFileAtomic(dir_ / "no" / "such" / "file", "x", &error));
    EXPECT_FALSE(error.empty());
}

// A new file is its owner's alone unless the caller names a mode for others,
// whatever the umask; the same for a read-modify-write update.
TEST_F(FilesTest, NewFilesAreTheOwnersAloneByDefault)
{
    const mode_t old = ::umask(0);
    const bool written = WriteFileAtomic(dir_ / "plain.ini", "a");
    const bool updated = UpdateFileAtomic(dir_ / "updated.ini", [](const std::string &) { return std::string("b"); });
    const bool shared = WriteFileAtomic(dir_ / "report.txt", "c", nullptr, 0644);
    ::umask(old);
    ASSERT_TRUE(written && updated && shared);
    struct stat st {};
    for (const auto &[name, mode] : {std::pair{"plain.ini", 0600u}, {"updated.ini", 0600u}, {"report.txt", 0644u}}) {
        ASSERT_EQ(stat((dir_ / name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 0777, mode) << name;
    }
}

// A file with secrets is private whatever the umask, and an existing one
// loses every right of the group and others but keeps the owner's.
TEST_F(FilesTest, SecretWritesAreNeverReadableByOthers)
{
    const fs::path file = dir_ / "secrets.xml";
    const mode_t old = ::umask(0);
    ASSERT_TRUE(WriteSecretFileAtomic(file, "first"));
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::chmod(file.c_str(), 0755), 0);
    ASSERT_TRUE(WriteSecretFileAtomic(file, "second"));
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(ReadWholeFile(file).value_or(""), "second");
}

// A file another user owns (a service's settings, rewritten by root) keeps
// its owner and group; the rename would otherwise hand it to the writer.
TEST_F(FilesTest, AtomicWriteKeepsTheOwnerAndGroupOfAnExistingFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    fs::path file = dir_ / "shared.xml";
    ASSERT_TRUE(WriteFileAtomic(file, "first", nullptr, 0640));
    ASSERT_EQ(::chown(file.c_str(), 4242, 4343), 0);
    ASSERT_TRUE(WriteFileAtomic(file, "second"));
    ASSERT_TRUE(UpdateFileAtomic(file, [](const std::string &old) -> std::optional<std::string> { return old + "!"; }));
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4242u);
    EXPECT_EQ(st.st_gid, 4343u);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(ReadWholeFile(file).value_or(""), "second!");
}

// Root rewrites settings in folders a service's account may write: a link
// the account planted in place of the file or of its folder is never
// followed. The write is refused (the link and what it names stay as they
// are, nothing is created where it points), an update never reads what the
// link names, and the new file never takes the owner of a file the link
// names.
TEST_F(FilesTest, AtomicWritesFollowNoLinkPlantedForTheFileOrItsFolder)
{
    const fs::path other = dir_ / "other";
    fs::create_directories(other);
    const fs::path target = other / "secret.txt";
    ASSERT_TRUE(WriteFileAtomic(target, "secret of another", nullptr, 0640));
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(target.c_str(), 4242, 4343), 0);
    }
    const fs::path account = dir_ / "account";
    fs::create_directories(account);
    const fs::path planted = account / "settings.xml";
    fs::create_symlink(target, planted);

    using Writer = std::function<bool(const fs::path &, std::string *)>;
    bool updateSawTheTarget = false;
    const std::pair<const char *, Writer> writers[] = {
        {"write", [](const fs::path &f, std::string *e) { return WriteFileAtomic(f, "new", e); }},
        {"secret", [](const fs::path &f, std::string *e) { return WriteSecretFileAtomic(f, "new", e); }},
        {"update",
         [&](const fs::path &f, std::string *e) {
             return UpdateFileAtomic(
                 f,
                 [&](const std::string &old) -> std::optional<std::string> {
                     updateSawTheTarget = updateSawTheTarget || old.find("secret") != std::string::npos;
                     return old + "new";
                 },
                 e);
         }},
    };
    for (const auto &[name, write] : writers) {
        SCOPED_TRACE(name);
        std::string error;
        EXPECT_FALSE(write(planted, &error));
        EXPECT_NE(error.find("link"), std::string::npos) << error;
        EXPECT_TRUE(fs::is_symlink(planted));
        EXPECT_EQ(fs::read_symlink(planted), target);
        EXPECT_EQ(ReadWholeFile(target).value_or(""), "secret of another");
        EXPECT_FALSE(updateSawTheTarget);

        // The folder itself a link: nothing is made in the folder it names.
        const fs::path linkedFolder = dir_ / "linked";
        fs::create_directory_symlink(other, linkedFolder);
        EXPECT_FALSE(write(linkedFolder / "made.xml", &error));
        EXPECT_FALSE(fs::exists(other / "made.xml"));
        EXPECT_FALSE(fs::exists(other / "made.xml.lock"));
        fs::remove(linkedFolder);
    }
    // Only the target, the link and their lock files: no temporary file was
    // left, and nothing was made beside the target for the link.
    std::set<fs::path> left;
    for (const auto &e : fs::recursive_directory_iterator(dir_))
        if (!e.is_directory() || e.is_symlink())
            left.insert(e.path());
    EXPECT_EQ(left, (std::set<fs::path>{target, planted, target.string() + ".lock", planted.string() + ".lock"}));
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, 4242u);
    }

    // Once the link is gone, the file is written as a new file of the writer.
    fs::remove(planted);
    ASSERT_TRUE(WriteFileAtomic(planted, "new"));
    ASSERT_EQ(::lstat(planted.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(FilesTest, ConcurrentUpdatesUnderTheLockLoseNothing)
{
    fs::path file = dir_ / "counter.txt";
    ASSERT_TRUE(WriteFileAtomic(file, "0"));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 25; ++i)
                UpdateFileAtomic(file, [](const std::string &old) -> std::optional<std::string> {
                    return std::to_string(std::stoi(old) + 1);
                });
        });
    }
    // A reader never sees a torn or empty file while the writers run.
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done) {
            auto content = ReadWholeFile(file);
            ASSERT_TRUE(content);
            ASSERT_FALSE(content->empty());
        }
    });
    for (auto &t : threads)
        t.join();
    done = true;
    reader.join();
    EXPECT_EQ(ReadWholeFile(file).value_or(""), "100");
}

// A writer killed while it writes leaves the old file whole: the new content
// goes only to the temporary file, which is renamed over the old one after it
// is complete. The child rewrites the file again and again (each version one
// repeated letter) and is killed while a file is part written.
TEST_F(FilesTest, AWriterKilledInTheMiddleLeavesTheOldFileWhole)
{
    const fs::path file = dir_ / "config.xml";
    constexpr size_t kSize = 32u << 20;
    ASSERT_TRUE(WriteFileAtomic(file, std::string(kSize, 'a')));

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        devtest::InChild(); // it writes until killed: with the test at the latest
        for (char c = 'b';; c = c == 'z' ? 'b' : char(c + 1))
            if (!WriteFileAtomic(file, std::string(kSize, c)))
                ::_exit(1);
    }
    devtest::Own(child);
    // A write in progress: a file in the folder (the temporary one, or the
    // target itself for a writer that writes in place) not yet of full size.
    auto partWritten = [&] {
        std::error_code ec;
        for (const auto &e : fs::directory_iterator(dir_, ec)) {
            if (e.path().filename() == "config.xml.lock")
                continue;
            const auto size = fs::file_size(e.path(), ec);
            if (!ec && size > 0 && size < kSize)
                return true;
        }
        return false;
    };
    bool caught = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!caught && std::chrono::steady_clock::now() < deadline)
        caught = partWritten();
    devtest::EndGroup(child);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself";
    ASSERT_TRUE(caught) << "no write in progress was seen";

    // Whatever version the file holds, it is one whole version.
    const auto content = ReadWholeFile(file);
    ASSERT_TRUE(content);
    ASSERT_EQ(content->size(), kSize);
    EXPECT_EQ(content->find_first_not_of(content->front()), std::string::npos);
    // The dead writer's lock went with it: the next save goes through.
    ASSERT_TRUE(WriteFileAtomic(file, "after"));
    EXPECT_EQ(ReadWholeFile(file).value_or(""), "after");
}

TEST_F(FilesTest, FileLockIsExclusive)
{
    FileLock a, b;
    ASSERT_TRUE(a.Lock(dir_ / "x.lock", false));
    std::string why;
    EXPECT_FALSE(b.Lock(dir_ / "x.lock", false, &why));
    EXPECT_FALSE(why.empty());
    a.Unlock();
    EXPECT_TRUE(b.Lock(dir_ / "x.lock", false));
}

TEST(Uuid, FormatParseAndGenerate)
{
    Guid zero;
    EXPECT_EQ(GuidToString(zero), "00000000-0000-0000-0000-000000000000");
    auto g = GuidFromString(std::string_view("{9D2A7AF8-5FCF-4690-8EF7-9B70AB821C38}"));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->Data1, 0x9D2A7AF8u);
    EXPECT_EQ(g->Data2, 0x5FCF);
    EXPECT_EQ(g->Data4[0], 0x8E);
    EXPECT_EQ(GuidToString(*g), "9d2a7af8-5fcf-4690-8ef7-9b70ab821c38");
    EXPECT_EQ(GuidFromString(GuidToWString(*g)), g);
    for (const char *bad : {"", "9d2a7af8-5fcf-4690-8ef7-9b70ab821c3", "9d2a7af8-5fcf-4690-8ef7x9b70ab821c38",
                            "9d2a7af8-5fcf-4690-8ef7-9b70ab821c3g", "{9d2a7af8-5fcf-4690-8ef7-9b70ab821c38"})
        EXPECT_FALSE(GuidFromString(std::string_view(bad))) << bad;

    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        Guid r = GenerateGuid();
        EXPECT_EQ(r.Data3 >> 12, 4);
        EXPECT_EQ(r.Data4[0] & 0xC0, 0x80);
        seen.insert(GuidToString(r));
    }
    EXPECT_EQ(seen.size(), 100u);
}

// An installation's own state folder is "var" inside the program folder,
// and only a real folder of that name: a link or a file there (or nothing)
// leaves the program folder itself, as in the build tree.
TEST_F(FilesTest, TheStateFolderIsTheProgramFoldersOwnVarFolderWhenThereIsOne)
{
    struct Case {
        const char *name;
        std::function<void(const fs::path &)> make;
        bool own;
    };
    const Case cases[] = {
        {"none", [](const fs::path &) {}, false},
        {"folder", [](const fs::path &p) { fs::create_directory(p / "var"); }, true},
        {"file", [](const fs::path &p) { std::ofstream(p / "var") << "x"; }, false},
        {"link to a folder",
         [](const fs::path &p) {
             fs::create_directory(p / "elsewhere");
             fs::create_directory_symlink(p / "elsewhere", p / "var");
         },
         false},
    };
    for (const Case &c : cases) {
        const fs::path programs = dir_ / c.name;
        fs::create_directories(programs);
        c.make(programs);
        EXPECT_EQ(StateDirOf(programs), c.own ? programs / "var" : programs) << c.name;
    }
    EXPECT_EQ(StateDirOf({}), fs::path());
    EXPECT_EQ(StateDir(), StateDirOf(ExecutableDir()));
}

TEST(Paths, AppDataFollowsXdgAndFileNamesAreChecked)
{
    const char *saved = std::getenv("XDG_DATA_HOME");
    std::string keep = saved ? saved : "";
    setenv("XDG_DATA_HOME", "/srv/data", 1);
    EXPECT_EQ(LocalAppDataDir(), fs::path("/srv/data"));
    setenv("XDG_DATA_HOME", "relative/ignored", 1);
    EXPECT_EQ(LocalAppDataDir().filename(), "share");
    if (saved)
        setenv("XDG_DATA_HOME", keep.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");

    EXPECT_FALSE(ExecutablePath().empty());
    EXPECT_EQ(ExecutableDir(), ExecutablePath().parent_path());
    for (const char *bad : {"", ".", "..", "a/b", "/etc"})
        EXPECT_FALSE(IsPlainFileName(bad)) << bad;
    EXPECT_FALSE(IsPlainFileName(std::string_view("a\0b", 3)));
    EXPECT_TRUE(IsPlainFileName("en.xml"));
    EXPECT_TRUE(IsPlainFileName("..x"));
}

} // namespace

TEST(Processes, StopProcessEndsTheChildWithTheStopSignal)
{
    const int stdio[3] = {-1, -1, -1};
    const long pid = SpawnProcess("sleep", true, {"sleep", "60"}, stdio);
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(StopProcess(pid));
    int code = 0;
    ASSERT_TRUE(WaitProcess(pid, &code));
    EXPECT_EQ(code, 128 + SIGTERM);
}

// Two copies of one program in two folders: only the copy asked about is
// found and ended; the other keeps running.
TEST(Processes, ProcessesAreFoundAndEndedByTheirProgramsFullPath)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("plexa_procs_" + std::to_string(::getpid()));
    fs::create_directories(root / "a");
    fs::create_directories(root / "b");
    const fs::path a = root / "a" / "sleeper";
    const fs::path b = root / "b" / "sleeper";
    fs::copy_file("/bin/sleep", a, fs::copy_options::overwrite_existing);
    fs::copy_file("/bin/sleep", b, fs::copy_options::overwrite_existing);
    const int stdio[3] = {-1, -1, -1};
    const long pa = SpawnProcess(a.string(), false, {a.string(), "60"}, stdio);
    const long pb = SpawnProcess(b.string(), false, {b.string(), "60"}, stdio);
    ASSERT_GT(pa, 0);
    ASSERT_GT(pb, 0);
    // The child runs the program once its exec has happened; spawn answers
    // after the exec, so the link is already the copy's.
    EXPECT_EQ(FindUserProcessesByExecutable(a.string()), std::vector<long>{pa});
    EXPECT_EQ(FindUserProcessesByExecutable((root / "a" / ".." / "a" / "sleeper").string()), std::vector<long>{pa});
    EXPECT_TRUE(FindUserProcessesByExecutable((root / "c").string()).empty());
    EXPECT_FALSE(EndUserProcess(pb, a.string())); // b's id does not run a's program
    EXPECT_FALSE(EndUserProcess(0, a.string()));
    EXPECT_TRUE(EndUserProcess(pa, a.string()));
    int code = 0;
    ASSERT_TRUE(WaitProcess(pa, &code));
    EXPECT_EQ(code, 128 + SIGTERM);
    EXPECT_EQ(FindUserProcessesByExecutable(b.string()), std::vector<long>{pb});
    EXPECT_TRUE(StopProcess(pb));
    ASSERT_TRUE(WaitProcess(pb, &code));
    fs::remove_all(root);
}

// The working folder given is the child's current folder; a folder that
// cannot be entered, or a program that cannot be executed, starts nothing and
// answers the system's error.
TEST(Processes, SpawnedChildStartsInTheWorkingFolderAndReportsErrors)
{
    const fs::path dir = fs::canonical(fs::temp_directory_path());
    const int stdio[3] = {-1, -1, -1};
    int error = -1;
    const long pid = SpawnProcess("sleep", true, {"sleep", "60"}, stdio, dir.string(), &error);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(pid) + "/cwd"), dir);
    EXPECT_TRUE(StopProcess(pid));
    int code = 0;
    ASSERT_TRUE(WaitProcess(pid, &code));

    EXPECT_EQ(SpawnProcess("sleep", true, {"sleep", "60"}, stdio, (dir / "no-such-folder-here").string(), &error), -1);
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(SpawnProcess("/no/such/program", false, {"/no/such/program"}, nullptr, {}, &error), -1);
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(SpawnProcess("sleep", true, {}, stdio, {}, &error), -1);
    EXPECT_EQ(error, EINVAL);
}

// A program that starts itself again and ends, as the client does at a
// log-out: the group it leads still holds the new process, which stopping the
// group ends and the adopting starter reaps.
TEST(Processes, AGroupLeadersLaterProcessesEndWithTheGroup)
{
    ASSERT_TRUE(AdoptOrphanedDescendants());
    struct Reset {
        ~Reset() { (void)AdoptOrphanedDescendants(false); }
    } reset;
    const fs::path dir = fs::path(::testing::TempDir()) / ("group-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string pidFile = (dir / "later.pid").string();
    const int stdio[3] = {-1, -1, -1};
    const long leader = SpawnProcessGroupLeader(
        "/bin/sh", {"/bin/sh", "-c", "sleep 300 & echo $! > '" + pidFile + "'; exit 0"}, stdio);
    ASSERT_GT(leader, 0);
    int code = -1;
    ASSERT_TRUE(WaitProcess(leader, &code));
    EXPECT_EQ(code, 0);
    long later = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!(std::ifstream(pidFile) >> later) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GT(later, 0);
    EXPECT_EQ(::getpgid(static_cast<pid_t>(later)), static_cast<pid_t>(leader)) << "the later process is in the group";
    EXPECT_FALSE(WaitProcessGroupGone(leader, 50)) << "the later process runs on";
    EXPECT_TRUE(StopProcessGroup(leader));
    EXPECT_TRUE(WaitProcessGroupGone(leader, 30000));
    EXPECT_NE(::kill(static_cast<pid_t>(later), 0), 0) << "gone, not left as a zombie";
    EXPECT_FALSE(StopProcessGroup(leader)) << "no group is left";
    EXPECT_FALSE(StopProcessGroup(0));
    EXPECT_FALSE(KillProcessGroup(-1));
    fs::remove_all(dir);
}

// A program that starts itself again and ends, as the client does at each
// log-out: with the group reaped as it goes, neither the one that ended nor,
// when it ends in turn, the adopted successor is left a zombie.
TEST(Processes, AGroupReapedAsItGoesLeavesNoZombie)
{
    ASSERT_TRUE(AdoptOrphanedDescendants());
    struct Reset {
        ~Reset() { (void)AdoptOrphanedDescendants(false); }
    } reset;
    const fs::path dir = fs::path(::testing::TempDir()) / ("reaped-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string pidFile = (dir / "later.pid").string();
    const int stdio[3] = {-1, -1, -1};
    const long leader = SpawnProcessGroupLeader(
        "/bin/sh", {"/bin/sh", "-c", "sleep 300 & echo $! > '" + pidFile + ".tmp'; mv '" + pidFile + ".tmp' '" +
                                         pidFile + "'; exit 0"},
        stdio);
    ASSERT_GT(leader, 0);
    ASSERT_TRUE(ReapProcessGroupLater(leader));
    EXPECT_FALSE(ReapProcessGroupLater(0));
    auto gone = [](long pid) {
        return devtest::WaitUntil([pid] { return ::kill(static_cast<pid_t>(pid), 0) != 0; }, std::chrono::seconds(30));
    };
    long later = 0;
    devtest::WaitUntil([&] { return static_cast<bool>(std::ifstream(pidFile) >> later); }, std::chrono::seconds(30));
    ASSERT_GT(later, 0);
    EXPECT_TRUE(gone(leader)) << "the ended leader is left a zombie";
    EXPECT_EQ(::kill(static_cast<pid_t>(later), 0), 0) << "the successor runs on";
    ASSERT_EQ(::kill(static_cast<pid_t>(later), SIGTERM), 0);
    EXPECT_TRUE(gone(later)) << "the adopted successor is left a zombie";
    if (::kill(static_cast<pid_t>(later), 0) == 0)
        (void)KillProcessGroup(leader);
    (void)WaitProcessGroupGone(leader, 30000);
    fs::remove_all(dir);
}

namespace {

// Waits until the child sits in its sleep call (its startup is over).
bool WaitUntilAsleep(long pid)
{
    const std::string file = "/proc/" + std::to_string(pid) + "/syscall";
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
        long number = -1;
        if (std::ifstream(file) >> number && (number == SYS_clock_nanosleep || number == SYS_nanosleep))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

} // namespace

// A descriptor this process holds open without close-on-exec does not reach
// the child, with or without a working folder.
TEST(Processes, SpawnedChildHoldsOnlyTheStandardStreams)
{
    const int leaked = ::open("/dev/null", O_RDONLY); // no O_CLOEXEC on purpose
    ASSERT_GE(leaked, 0);
    for (const std::string &folder : {std::string(), std::string("/")}) {
        const long pid = SpawnProcess("sleep", true, {"sleep", "60"}, nullptr, folder);
        ASSERT_GT(pid, 0);
        // The loader opens libraries while the program starts: look once it
        // sleeps.
        ASSERT_TRUE(WaitUntilAsleep(pid)) << folder;
        std::set<std::string> fds;
        for (const auto &entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
            fds.insert(entry.path().filename().string());
        EXPECT_EQ(fds, (std::set<std::string>{"0", "1", "2"})) << folder;
        EXPECT_TRUE(StopProcess(pid));
        int code = 0;
        ASSERT_TRUE(WaitProcess(pid, &code));
    }
    ::close(leaked);
}

// The forced end checks the process again as the asked one does: another
// program's id is not killed, the one asked about ends by SIGKILL.
TEST(Processes, KillUserProcessEndsOnlyTheProgramAskedAbout)
{
    const fs::path root = fs::temp_directory_path() / ("plexa_kill_" + std::to_string(::getpid()));
    fs::create_directories(root / "a");
    fs::create_directories(root / "b");
    const fs::path a = root / "a" / "sleeper";
    const fs::path b = root / "b" / "sleeper";
    fs::copy_file("/bin/sleep", a, fs::copy_options::overwrite_existing);
    fs::copy_file("/bin/sleep", b, fs::copy_options::overwrite_existing);
    const long pa = SpawnProcess(a.string(), false, {a.string(), "60"}, nullptr);
    const long pb = SpawnProcess(b.string(), false, {b.string(), "60"}, nullptr);
    ASSERT_GT(pa, 0);
    ASSERT_GT(pb, 0);
    EXPECT_FALSE(KillUserProcess(pb, a.string()));
    EXPECT_FALSE(KillUserProcess(0, a.string()));
    EXPECT_FALSE(KillUserProcess(pa, (root / "c").string()));
    EXPECT_TRUE(KillUserProcess(pa, a.string()));
    int code = 0;
    ASSERT_TRUE(WaitProcess(pa, &code));
    EXPECT_EQ(code, 128 + SIGKILL);
    EXPECT_EQ(FindUserProcessesByExecutable(b.string()), std::vector<long>{pb});
    EXPECT_TRUE(StopProcess(pb));
    ASSERT_TRUE(WaitProcess(pb, &code));
    fs::remove_all(root);
}

TEST_F(FilesTest, ReadFileNoFollowReadsOnlyASmallRegularFile)
{
    const fs::path file = dir_ / "entry.desktop";
    std::ofstream(file) << "Exec=/opt/x\n";
    std::string text = "stale";
    EXPECT_TRUE(ReadFileNoFollow(file.string(), 12, &text));
    EXPECT_EQ(text, "Exec=/opt/x\n");
    EXPECT_FALSE(ReadFileNoFollow(file.string(), 11, &text)); // one byte too many
    EXPECT_EQ(text, "");
    fs::create_symlink(file, dir_ / "link.desktop");
    EXPECT_FALSE(ReadFileNoFollow((dir_ / "link.desktop").string(), 100, &text));
    EXPECT_FALSE(ReadFileNoFollow((dir_ / "missing").string(), 100, &text));
    EXPECT_FALSE(ReadFileNoFollow("/dev/zero", 100, &text));
    EXPECT_FALSE(ReadFileNoFollow(dir_.string(), 100, &text));
    // A pipe with no writer: refused at once instead of waiting for one.
    const fs::path fifo = dir_ / "pipe.desktop";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto read = std::async(std::launch::async, [&] {
        std::string t;
        return ReadFileNoFollow(fifo.string(), 100, &t);
    });
    const bool answered = read.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    if (!answered) {
        // Release the blocked open so the test can end.
        const int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (w >= 0)
            ::close(w);
    }
    ASSERT_TRUE(answered);
    EXPECT_FALSE(read.get());
}

TEST_F(FilesTest, FoldersAreOpenedAndTheirEntriesRemovedWithoutFollowingLinks)
{
    const fs::path real = fs::canonical(dir_);
    fs::create_directories(real / "a" / "b");
    fs::create_directories(real / "outside");
    std::ofstream(real / "outside" / "keep") << "k";
    std::ofstream(real / "a" / "b" / "file") << "f";
    fs::create_directory_symlink(real / "a", real / "via");
    fs::create_symlink(real / "outside" / "keep", real / "a" / "b" / "link");
    fs::create_directory_symlink(real / "outside", real / "a" / "b" / "dirlink");

    const int fd = OpenFolderNoFollow((real / "a" / "b").string());
    ASSERT_GE(fd, 0);
    const int slash = OpenFolderNoFollow((real / "a" / "b").string() + "/");
    EXPECT_GE(slash, 0);
    CloseDescriptor(slash);
    // A link anywhere on the way, a relative path or a lexical step is refused.
    for (const std::string &bad :
         {(real / "via" / "b").string(), (real / "via").string(), (real / "a" / "b" / "dirlink").string(),
          std::string("a/b"), (real / "a" / ".." / "a").string(), (real / "a" / "." / "b").string(),
          real.string() + "//a", (real / "a" / "b" / "file").string(), std::string()}) {
        const int bad_fd = OpenFolderNoFollow(bad);
        EXPECT_EQ(bad_fd, -1) << bad;
        if (bad_fd >= 0)
            CloseDescriptor(bad_fd);
    }

    EXPECT_EQ(LookAt(fd, "file"), EntryType::Other);
    EXPECT_EQ(LookAt(fd, "link"), EntryType::Link);
    EXPECT_EQ(LookAt(fd, "dirlink"), EntryType::Link);
    EXPECT_EQ(LookAt(fd, "none"), EntryType::Missing);
    int error = 0;
    EXPECT_EQ(LookAt(-1, "file", &error), EntryType::Unknown);
    EXPECT_EQ(error, EBADF);

    std::vector<std::pair<std::string, EntryType>> listed;
    ASSERT_TRUE(ListFolder(fd, &listed)); // a path descriptor can be listed
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::pair<std::string, EntryType>>{
                          {"dirlink", EntryType::Link}, {"file", EntryType::Other}, {"link", EntryType::Link}}));
    EXPECT_FALSE(ListFolder(-1, &listed));
    EXPECT_TRUE(listed.empty());

    EXPECT_EQ(RemoveFileAt(fd, "link"), 0);
    EXPECT_EQ(RemoveFileAt(fd, "dirlink"), 0);
    EXPECT_EQ(RemoveFileAt(fd, "file"), 0);
    EXPECT_EQ(RemoveFileAt(fd, "none"), ENOENT);
    CloseDescriptor(fd);
    const int top = OpenFolderNoFollow((real / "a").string());
    ASSERT_GE(top, 0);
    ASSERT_TRUE(ListFolder(top, &listed));
    EXPECT_EQ(listed, (std::vector<std::pair<std::string, EntryType>>{{"b", EntryType::Folder}}));
    EXPECT_EQ(RemoveFileAt(top, "b"), EISDIR);
    CloseDescriptor(top);
    EXPECT_TRUE(fs::is_empty(real / "a" / "b"));
    EXPECT_TRUE(fs::exists(real / "outside" / "keep")); // the links went, not their targets
}
