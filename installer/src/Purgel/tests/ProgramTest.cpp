// The real program, started from a copy in a temporary installed tree with
// HOME and the XDG variables pointed into the tree.
#include "TestTree.h"

#include <devtest/test_names.h>

#include <gtest/gtest.h>

#include <QSettings>

#include <signal.h>

using namespace purgeltest;

namespace {

// Gives each test a temporary tree with the remover and a client program in its install folder. A
// test lays out the installation with Install(), starts the remover as a separate process with
// Run(), then judges the outcome by the files left and by the text in m_stderr.
class PurgelProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        CopyProgram(PURGEL_PROGRAM);
        CopyStandInClient(tree.install / "PlexaExplorer");
    }
    void CopyProgram(const char *program)
    {
        // Overwriting is needed because a test may call this again after SetUp to put a different
        // build of the remover in place.
        fs::copy_file(program, tree.install / "Purgel", fs::copy_options::overwrite_existing);
        // The installed tree holds the platform layer the program uses.
        fs::copy_file(PURGEL_OS_LIBRARY, tree.install / fs::path(PURGEL_OS_LIBRARY).filename(),
                      fs::copy_options::overwrite_existing);
    }
    // The tree of an installation and its record.
    void Install(const std::string &extraFiles = {})
    {
        const fs::path &in = tree.install;
        TestTree::Write(in / "bin" / "a.so", "a");
        TestTree::Write(in / "readme", "r");
        TestTree::Write(in / "data" / "x" / "y", "y");
        TestTree::Write(in / "lib" / "z", "z");
        TestTree::WriteDesktopEntry(tree.desktop / "plexa.desktop", in / "PlexaExplorer");
        TestTree::WriteDesktopEntry(tree.applications / "plexa.desktop", in / "PlexaExplorer");
        TestTree::WriteDesktopEntry(tree.applications / "PlexaUninstall.desktop", in / "Purgel");
        TestTree::WriteDesktopEntry(tree.applications / "other.desktop", "/usr/bin/other");
        {
            // The inner scope ends this QSettings object before the remover starts, so the two do
            // not work on the file at the same time. "Client/keep" and "Other/x" are not in the
            // record and must survive.
            QSettings s(QString::fromStdString(tree.settingsFile().string()), QSettings::IniFormat);
            s.setValue("Client/a", "1");
            s.setValue("Client/b", "2");
            s.setValue("Client/keep", "3");
            s.setValue("Other/x", "4");
            s.sync();
        }
        // The list mixes files with whole folders: "bin" follows a file of its own, and "data" is
        // named only as a folder although it holds x/y. The remover and its library have no entry,
        // so they go only when the install folder is deleted.
        std::vector<std::string> files{(in / "bin" / "a.so").string(), (in / "readme").string(),
                                       (in / "data").string(),         (in / "lib").string(),
                                       (in / "bin").string(),          (in / "PlexaExplorer").string()};
        // The extra entry stands last, so a remover that checked each entry just before deleting
        // it would already have removed the six good ones, and NothingRemoved() would show it.
        if (!extraFiles.empty())
            files.push_back(extraFiles);
        // In the raw string both backslashes reach the file, where JSON reads each pair as one.
        const std::string key =
            R"("root_key":"HKEY_CURRENT_USER","sub_key":"Software\\TAVEK\\TVK\\PlexaExplorer\\Client")";
        tree.WriteRecord(
            "{\"file\":" + JsonList(files) + ",\"shortcut\":" +
            JsonList({(tree.desktop / "plexa.desktop").string(), (tree.applications / "plexa.desktop").string()}) +
            ",\"register\":[{" + key + ",\"item\":\"a\"},{" + key +
            ",\"item\":\"b\",\"WOW6432Node\":true}],\"uninstall\":{\"reg_key_name\":\"PlexaUninstall\"}}");
    }
    int Run(const std::vector<std::string> &args)
    {
        // Kept beside the install folder, since a successful run deletes everything within it.
        const fs::path err = tree.root / "stderr.txt";
        Child child =
            Start(tree.install / "Purgel", args,
                  {"HOME=" + tree.home.string(), "XDG_CONFIG_HOME=" + tree.configHome.string(),
                   "XDG_DATA_HOME=" + tree.dataHome.string(), "XDG_CACHE_HOME=" + (tree.home / ".cache").string(),
                   "XDG_RUNTIME_DIR=" + tree.root.string(),
                   // A run that tried to show a window would fail here.
                   "QT_QPA_PLATFORM=xcb", "DISPLAY=", "WAYLAND_DISPLAY="},
                  err);
        const int code = child.Wait(std::chrono::seconds(60));
        m_stderr = TestTree::Read(err);
        return code;
    }
    // Goes through all the paths instead of stopping at the first gap, so that one failing run
    // lists everything that was lost. The two recorded settings values are looked at as well.
    bool NothingRemoved()
    {
        const fs::path &in = tree.install;
        bool all = true;
        for (const fs::path &p : {in / "bin" / "a.so", in / "readme", in / "data" / "x" / "y", in / "lib" / "z",
                                  in / "install_record.dat", in / "Purgel", tree.desktop / "plexa.desktop",
                                  tree.applications / "plexa.desktop", tree.applications / "PlexaUninstall.desktop"})
            if (!fs::exists(p)) {
                ADD_FAILURE() << "removed: " << p;
                all = false;
            }
        QSettings s(QString::fromStdString(tree.settingsFile().string()), QSettings::IniFormat);
        return all && s.contains("Client/a") && s.contains("Client/b");
    }
    TestTree tree;
    std::string m_stderr;
};

} // namespace

class PurgelSilentSwitch : public PurgelProgram, public ::testing::WithParamInterface<const char *> {};

// Follows a full silent removal for each spelling of the switch: recorded items and the folder are
// gone, while the foreign desktop entry and the unrecorded settings stay.
TEST_P(PurgelSilentSwitch, RemovesTheInstallationAndItsFolder)
{
    Install();
    Child client = Start(tree.install / "PlexaExplorer", {"60"});
    // The client must exist before the remover starts, or the Running() check at the end would
    // prove nothing.
    ASSERT_TRUE(WaitUntil([&] { return fs::exists("/proc/" + std::to_string(client.pid) + "/exe"); }));
    EXPECT_EQ(Run({GetParam()}), 0) << m_stderr;
    // Holds although the client is still running, because Linux lets the file of a running program
    // be unlinked.
    EXPECT_FALSE(fs::exists(tree.install)) << m_stderr;
    EXPECT_FALSE(fs::exists(tree.desktop / "plexa.desktop"));
    EXPECT_FALSE(fs::exists(tree.applications / "plexa.desktop"));
    EXPECT_FALSE(fs::exists(tree.applications / "PlexaUninstall.desktop"));
    EXPECT_TRUE(fs::exists(tree.applications / "other.desktop"));
    QSettings s(QString::fromStdString(tree.settingsFile().string()), QSettings::IniFormat);
    EXPECT_FALSE(s.contains("Client/a"));
    EXPECT_FALSE(s.contains("Client/b"));
    EXPECT_EQ(s.value("Client/keep").toString(), "3");
    EXPECT_EQ(s.value("Other/x").toString(), "4");
    // The silent run stops no client.
    EXPECT_TRUE(client.Running());
    ::kill(static_cast<pid_t>(client.pid), SIGKILL);
    // Collects the killed child so that it does not remain as a zombie.
    client.Wait();
}

// Test names may hold only letters, digits and underscores, so switches such as "-s:x" have to be
// converted first.
INSTANTIATE_TEST_SUITE_P(Switches, PurgelSilentSwitch, ::testing::Values("-S", "/s", "-s:x"),
                         [](const auto &info) { return devtest::TestName(info.param); });

// The name both labels the test and selects, in its body, how the installation is spoiled.
struct Refusal {
    const char *name;
};

class PurgelRefusedRecord : public PurgelProgram, public ::testing::WithParamInterface<Refusal> {};

// Each case adds one bad entry to an otherwise good installation and expects the good part to stay
// untouched. The refusal shows only in the trace, as the exit code is 0 here as well.
TEST_P(PurgelRefusedRecord, RemovesNothingAtAll)
{
    const std::string name = GetParam().name;
    TestTree::Write(tree.outside / "keep.txt", "keep");
    TestTree::Write(tree.root / "beside.txt", "beside");
    std::string extra;
    if (name == "beside") {
        extra = (tree.root / "beside.txt").string();
    } else if (name == "dotdot") {
        // The text begins with the install folder's path, so a plain prefix comparison would
        // accept it; only resolving the ".." reveals that it leads out.
        extra = tree.install.string() + "/../outside/keep.txt";
    } else if (name == "link") {
        // The path has no ".." and looks as if it lay inside, but its folder is a link to the
        // outside one.
        fs::create_directory_symlink(tree.outside, tree.install / "link");
        extra = (tree.install / "link" / "keep.txt").string();
    } else if (name == "folder_link") {
        // Here the recorded entry is the link itself, which is refused because of where it points.
        fs::create_directory_symlink(tree.outside, tree.install / "link");
        extra = (tree.install / "link").string();
    }
    Install(extra);
    // Must come after Install(), which writes the same desktop entry with a program inside the
    // folder. The recorded path is unchanged; what is wrong is the program the entry starts.
    if (name == "desktop_elsewhere")
        TestTree::WriteDesktopEntry(tree.desktop / "plexa.desktop", tree.outside / "keep.txt");
    EXPECT_EQ(Run({"-S"}), 0);
    EXPECT_TRUE(NothingRemoved());
    EXPECT_TRUE(fs::exists(tree.outside / "keep.txt"));
    EXPECT_TRUE(fs::exists(tree.root / "beside.txt"));
    EXPECT_NE(m_stderr.find("Purgel: install_record.dat names a path outside the install folder: "), std::string::npos)
        << m_stderr;
}

INSTANTIATE_TEST_SUITE_P(Table, PurgelRefusedRecord,
                         ::testing::Values(Refusal{"beside"}, Refusal{"dotdot"}, Refusal{"link"},
                                           Refusal{"folder_link"}, Refusal{"desktop_elsewhere"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(PurgelProgram, NoRecordRemovesNothing)
{
    Install();
    // Everything else of the installation stays in place, so the missing record is the only reason
    // to refuse. NothingRemoved() cannot be used here because it expects the record to exist.
    fs::remove(tree.install / "install_record.dat");
    EXPECT_EQ(Run({"-S"}), 0);
    EXPECT_TRUE(fs::exists(tree.install / "Purgel"));
    EXPECT_TRUE(fs::exists(tree.install / "readme"));
    EXPECT_TRUE(fs::exists(tree.desktop / "plexa.desktop"));
    EXPECT_NE(m_stderr.find("Purgel: no install_record.dat: nothing removed\n"), std::string::npos) << m_stderr;
}

TEST_F(PurgelProgram, RecordThatDoesNotParseRemovesNothing)
{
    Install();
    // Replaces the good record with JSON that breaks off inside the array.
    tree.WriteRecord("{\"file\": [\"/x\",");
    EXPECT_EQ(Run({"-S"}), 0);
    EXPECT_TRUE(fs::exists(tree.install / "Purgel"));
    EXPECT_TRUE(fs::exists(tree.install / "readme"));
    EXPECT_NE(m_stderr.find("Purgel: install_record.dat parse failed: "), std::string::npos) << m_stderr;
}

// The single recorded file does lie inside the remover's folder, so the entry gives no ground for
// refusal; the folder being the user's home does. Run() is not used because it starts the copy in
// the install folder.
TEST_F(PurgelProgram, ProgramInTheHomeFolderRemovesNothing)
{
    // A remover copied into the user's home with a record of its own.
    fs::copy_file(PURGEL_PROGRAM, tree.home / "Purgel");
    fs::copy_file(PURGEL_OS_LIBRARY, tree.home / fs::path(PURGEL_OS_LIBRARY).filename());
    TestTree::Write(tree.home / "notes.txt", "n");
    TestTree::Write(tree.home / "install_record.dat",
                    "{\"file\":" + JsonList({(tree.home / "notes.txt").string()}) + "}");
    const fs::path err = tree.root / "stderr.txt";
    Child child = Start(tree.home / "Purgel", {"-S"}, {"HOME=" + tree.home.string()}, err);
    EXPECT_EQ(child.Wait(std::chrono::seconds(60)), 0);
    EXPECT_TRUE(fs::exists(tree.home / "notes.txt"));
    EXPECT_TRUE(fs::exists(tree.home / "Purgel"));
    EXPECT_NE(TestTree::Read(err).find("install folder may not be removed"), std::string::npos);
}

TEST_F(PurgelProgram, MissingExecutorProgramDoesNotStopTheSilentRun)
{
    // Replaces the copy made by SetUp with a build whose configuration names a command that does
    // not exist.
    CopyProgram(PURGEL_EXECUTOR_PROGRAM);
    Install();
    EXPECT_EQ(Run({"-S"}), 0);
    // On Linux, error 2 is ENOENT, the result of starting a program that is not there. The checks
    // after it show that the remaining steps ran all the same.
    EXPECT_NE(m_stderr.find("Purgel: create process failed: /no/such/program --stop, GLE: 2"), std::string::npos)
        << m_stderr;
    EXPECT_NE(m_stderr.find("Purgel: ExecuteCmd failed\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(tree.install)) << m_stderr;
    EXPECT_FALSE(fs::exists(tree.desktop / "plexa.desktop"));
}
