// The crash handler, exercised by a program that crashes on purpose: each run
// works on a copy of the program in its own temporary folder, so its "dmp/"
// folder is the test's own.
#include <QSV_CommonHelper/CrashDump.h>

#include <QCL_CommonHelper/Process.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// File name of the copy, and also the start of the report names that dumps() and the name pattern
// look for.
const char kProgram[] = "crashprog";

// A missing file reads as an empty string, so a comparison with the expected text fails instead of
// throwing.
std::string readAll(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class CrashDump : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and test name keep parallel runs apart. Ids are reused, so a leftover
        // folder of the same name is removed first.
        root = fs::temp_directory_path() / ("qsv-crash-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(root);
        dir = root / "app";
        fs::create_directories(dir);
        fs::copy_file(CRASH_PROGRAM_PATH, dir / kProgram);
        // The program finds its libraries in "../bin" beside it, as in the runtime tree.
        fs::create_directory_symlink(PLEXA_RUNTIME_DIR, root / "bin");
    }
    // remove_all deletes the "bin" link itself and does not follow it, so the runtime tree stays
    // intact.
    void TearDown() override { fs::remove_all(root); }

    // Runs the copy; returns its exit code (128 + signal when a signal ended it).
    int run(const std::string &args, int *pid = nullptr)
    {
        const std::wstring exe = (dir / kProgram).wstring();
        // The quotes keep a path with spaces in one piece, while args stays unquoted so that "segv
        // replace" can become two arguments.
        const std::wstring command = L"\"" + exe + L"\" " + std::wstring(args.begin(), args.end());
        shared::win32::ProcessId child = 0;
        EXPECT_TRUE(shared::win32::RunAppWithCommand(exe.c_str(), command.c_str(), &child));
        int code = -1;
        EXPECT_TRUE(shared::win32::WaitForProcess(child, &code));
        if (pid)
            *pid = child;
        return code;
    }

    std::vector<fs::path> dumps(const std::string &program = kProgram) const
    {
        std::vector<fs::path> out;
        std::error_code ec;
        // With the error code overload, a missing "dmp" or a plain file in its place gives an
        // empty list, not an exception.
        for (const auto &e : fs::directory_iterator(dir / "dmp", ec)) {
            const std::string n = e.path().filename().string();
            // Both conditions are needed: "crashprog_notes.txt" has the prefix but not the
            // extension, and "otherprog_" reports the reverse.
            if (n.rfind(program + "_", 0) == 0 && e.path().extension() == ".dmp")
                out.push_back(e.path());
        }
        return out;
    }

    fs::path root;
    fs::path dir;
};

TEST_F(CrashDump, EachWayOfDyingLeavesAReadableReport)
{
    struct Case {
        const char *mode;
        int signal;
        const char *signalName;
    } cases[] = {
        {"segv", SIGSEGV, "SIGSEGV"},
        {"abort", SIGABRT, "SIGABRT"},
        {"throw", SIGABRT, "SIGABRT"}, // an uncaught exception ends in abort
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        // Without this, the previous case's report would raise the count to two, and its callback
        // file could pass for this one's.
        fs::remove_all(dir / "dmp");
        fs::remove(dir / "callback.txt");
        int pid = 0;
        EXPECT_EQ(run(c.mode, &pid), 128 + c.signal); // dies of the same signal
        EXPECT_EQ(readAll(dir / "installed.txt"), "1");

        const auto found = dumps();
        // ASSERT, because found[0] is read below.
        ASSERT_EQ(found.size(), 1u);
        // <program>_ver<version>_<Y>_<M>_<D>_<h>_<m>_<s>_P<pid>_T<tid>.dmp, numbers without padding.
        std::ostringstream pidHex;
        // The pid appears in upper-case hex: 48879 is written as BEEF.
        pidHex << std::uppercase << std::hex << pid;
        const std::regex shape(
            std::string(kProgram) + "_ver" + PLEXA_FILE_VERSION_TEXT +
            "_20[0-9]{2}_([1-9]|1[0-2])_([1-9]|[12][0-9]|3[01])_([0-9]|1[0-9]|2[0-3])_[1-5]?[0-9]_[1-5]?[0-9]_P" +
            pidHex.str() + "_T[0-9A-F]+\\.dmp");
        EXPECT_TRUE(std::regex_match(found[0].filename().string(), shape)) << found[0].filename();

        const std::string report = readAll(found[0]);
        EXPECT_NE(report.find(c.signalName), std::string::npos) << report;
        EXPECT_NE(report.find("stack:\n"), std::string::npos) << report;
        EXPECT_GT(std::count(report.begin(), report.end(), '\n'), 3); // some frames

        EXPECT_EQ(readAll(dir / "callback.txt"), "first");
    }
}

TEST_F(CrashDump, ASecondInstallReplacesTheCallbackOnly)
{
    EXPECT_EQ(run("segv replace"), 128 + SIGSEGV);
    EXPECT_EQ(readAll(dir / "callback.txt"), "second");
    EXPECT_EQ(dumps().size(), 1u); // one handler, one report
}

TEST_F(CrashDump, ANormalEndWritesNothing)
{
    EXPECT_EQ(run("exit"), 0);
    EXPECT_TRUE(dumps().empty());
    EXPECT_FALSE(fs::exists(dir / "callback.txt"));
}

TEST_F(CrashDump, TenOldReportsAreClearedOthersKept)
{
    struct Case {
        int old;
        // Reports expected after one more crash: nine old ones stay and make ten, while ten are
        // cleared and leave only the new one.
        std::size_t after;
    } cases[] = {{9, 10}, {10, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.old);
        fs::remove_all(dir / "dmp");
        fs::create_directories(dir / "dmp");
        // Each temporary stream creates an empty file and closes it at once; i fills the seconds
        // field to keep the names distinct.
        for (int i = 0; i < c.old; ++i)
            std::ofstream(dir / "dmp" /
                          (std::string(kProgram) + "_ver1_2020_1_1_0_0_" + std::to_string(i) + "_P1_T1.dmp"));
        // Two neighbours that must survive: another program's report, and a file of this program
        // that is not a report.
        std::ofstream(dir / "dmp" / "otherprog_2020_1_1_0_0_0_P1_T1.dmp");
        std::ofstream(dir / "dmp" / (std::string(kProgram) + "_notes.txt"));

        EXPECT_EQ(run("segv"), 128 + SIGSEGV);
        EXPECT_EQ(dumps().size(), c.after);
        EXPECT_TRUE(fs::exists(dir / "dmp" / "otherprog_2020_1_1_0_0_0_P1_T1.dmp"));
        EXPECT_TRUE(fs::exists(dir / "dmp" / (std::string(kProgram) + "_notes.txt")));
    }
}

TEST_F(CrashDump, NoFolderNoReportNoCallback)
{
    // A plain file named "dmp" keeps the folder from being created, so installing fails; the
    // program still goes on to crash.
    std::ofstream(dir / "dmp") << "a file where the folder should be";
    EXPECT_EQ(run("segv"), 128 + SIGSEGV);
    EXPECT_EQ(readAll(dir / "installed.txt"), "0");
    EXPECT_FALSE(fs::exists(dir / "callback.txt"));
    EXPECT_EQ(readAll(dir / "dmp"), "a file where the folder should be");
}

TEST(FileVersion, IsTheBuildsVersion)
{
    std::wstring v;
    EXPECT_TRUE(GetModuleFileVersion(v));
    // The build's version text is narrow, so it is widened character by character before
    // comparing. Both overloads must agree on it.
    const std::string expected = PLEXA_FILE_VERSION_TEXT;
    EXPECT_EQ(v, std::wstring(expected.begin(), expected.end()));
    EXPECT_EQ(std::wstring(GetModuleFileVersion()), v);
}

} // namespace
