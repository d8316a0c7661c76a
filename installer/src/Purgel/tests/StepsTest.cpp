// The tree check and the removal steps on a temporary installed tree of the
// test's own, with a file system that fails chosen calls.
#include "TestTree.h"
#include "Text.h"
#include "Trace.h"
#include "steps/ClientStop.h"
#include "steps/Launch.h"
#include "steps/TreeCheck.h"
#include "steps/UninstallLogic.h"

#include <plexa_os/SysCalls.h>

#include <gtest/gtest.h>

#include <cerrno>

#include <QSettings>

#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <mutex>
#include <set>

using namespace purgel;
using namespace purgeltest;
using Kind = TreeVerdict::Kind;

namespace {

// Fails the removal of the paths it is told, as the system would.
class FailingFs : public FileSystem {
public:
    // Matched by the full path exactly as the remover passes it. The first set fails single
    // entries, the second fails tree removals with an error, and the third makes a tree removal
    // report zero entries without any error.
    std::set<fs::path> failRemove, failRemoveAll, zeroRemoveAll;
    // Wins over the three sets and fails each of the removal calls overridden here.
    bool failEverything = false;
    // permission_denied is EACCES, 13 on Linux, which is the number the tests look for as "err=13"
    // in the trace.
    std::error_code RemoveFile(const fs::path &path) override
    {
        if (failEverything || failRemove.count(path))
            return std::make_error_code(std::errc::permission_denied);
        return FileSystem::RemoveFile(path);
    }
    // The real removal works on a name inside an open folder. The path only identifies the entry
    // here, so tests can choose it without knowing the descriptor.
    std::error_code RemoveFileAt(int folder, const std::string &name, const fs::path &path) override
    {
        if (failEverything || failRemove.count(path))
            return std::make_error_code(std::errc::permission_denied);
        return FileSystem::RemoveFileAt(folder, name, path);
    }
    std::uintmax_t RemoveTreeAt(int folder, const std::string &name, const fs::path &path,
                                std::error_code &error) override
    {
        if (failEverything || failRemoveAll.count(path)) {
            error = std::make_error_code(std::errc::device_or_resource_busy);
            // The largest value together with an error code is how std::filesystem::remove_all
            // reports failure, so a caller sees the form it knows from there.
            return static_cast<std::uintmax_t>(-1);
        }
        // The error is left as it was and the tree stays on disk. A caller that looks only at the
        // error code would take this for success.
        if (zeroRemoveAll.count(path))
            return 0;
        return FileSystem::RemoveTreeAt(folder, name, path, error);
    }
};

// The progress window as a recorder.
class RecordingWindow : public RemovalWindow {
public:
    std::vector<ProgressReport> notes;
    std::vector<std::pair<std::wstring, std::wstring>> boxes;
    std::vector<int> closes;
    // The note is owned by the call and destroyed when it returns, so its content is copied for
    // the comparisons.
    void PostProgress(std::unique_ptr<ProgressReport> note) override { notes.push_back(*note); }
    void ShowBox(const std::wstring &title, const std::wstring &message) override
    {
        boxes.emplace_back(title, message);
    }
    // Codes are kept in a list, so a test can tell one close from several. The sequences below
    // expect 2 for a run that was cut short and 1 for one that went on past a failed step.
    void Close(int code) override { closes.push_back(code); }
};

std::string S(const fs::path &p) { return p.string(); }

// Gives each test its own tree and a builder for the logic under test. Logic does not call Check,
// so a test decides itself whether the removal steps are unlocked.
class PurgelSteps : public ::testing::Test {
protected:
    // The setup holds a pointer to the record, so the record lives in the fixture and not in this
    // function. A second call overwrites it for any logic built earlier, which is why tests with
    // several records build their logics one after the other.
    UninstallLogic Logic(const std::string &json, FileSystem *fs = nullptr, const RemoverConfig *config = nullptr)
    {
        m_record = ParseInstallRecord(json);
        RemovalSetup setup;
        setup.installDir = tree.install;
        setup.record = &m_record;
        setup.config = config;
        setup.folders = tree.Folders();
        setup.fs = fs ? fs : &FileSystem::Real();
        // An empty stop step, so that these tests look for no client process and send no signal.
        setup.stopClient = [] {};
        return UninstallLogic(std::move(setup));
    }
    TestTree tree;
    InstallRecord m_record;
};

} // namespace

// ---- Tree check ---------------------------------------------------------------------

struct TreeCase {
    // Also the key by which Record picks the tree to build, so both spellings must agree. A name
    // without a branch there gets the plain tree, which is accepted: a misspelt refusal case
    // fails, but a misspelt accepted case would pass without testing its subject.
    const char *name;
    Kind kind;
};

// PurgelSteps is already a test fixture, so only the parameter interface is added. TestWithParam
// would bring in a second testing::Test base.
class PurgelTreeCheckTable : public PurgelSteps, public ::testing::WithParamInterface<TreeCase> {
protected:
    // Builds the tree of one case and answers its record.
    std::string Record(const std::string &name)
    {
        const fs::path &in = tree.install;
        TestTree::Write(in / "a.txt", "a");
        TestTree::Write(in / "dir" / "b.txt", "b");
        TestTree::Write(tree.outside / "keep.txt", "keep");
        const fs::path client = in / "PlexaExplorer";
        TestTree::Write(client, "client");
        // Both entries are valid in the plain tree, so a refusal can only come from what the
        // chosen branch adds.
        std::vector<std::string> files{S(in / "a.txt"), S(in / "dir")};
        std::vector<std::string> shortcuts;
        std::string uninstall;
        if (name == "good") {
            TestTree::WriteDesktopEntry(tree.desktop / "plexa.desktop", client);
            TestTree::WriteDesktopEntry(tree.applications / "plexa.desktop", client);
            TestTree::WriteDesktopEntry(tree.applications / "PlexaUninstall.desktop", in / "Purgel");
            shortcuts = {S(tree.desktop / "plexa.desktop"), S(tree.applications / "plexa.desktop")};
            uninstall = "PlexaUninstall";
            files.push_back(S(in / "dir") + "/"); // a folder written with its separator
        } else if (name == "missing entries") {
            // An entry that no longer exists is no reason to refuse. A removal that was
            // interrupted can therefore be started again with the same record.
            files.push_back(S(in / "gone" / "x"));
            shortcuts = {S(tree.desktop / "gone.desktop")};
            uninstall = "gone";
        } else if (name == "beside the install folder") {
            files.push_back(S(tree.root / "inst-beside.txt"));
        } else if (name == "dotdot") {
            files.push_back(S(in) + "/../outside/keep.txt");
        } else if (name == "dotdot staying inside") {
            // Leads back to a.txt inside the install folder and is refused all the same: any
            // dot-dot part rules a path out, wherever it ends.
            files.push_back(S(in / "dir") + "/../a.txt");
        } else if (name == "dot") {
            // Names the install folder itself. Accepting it would let a file entry remove the
            // whole folder in the folder pass, before the later steps have run.
            files.push_back(S(in) + "/.");
        } else if (name == "relative") {
            files.push_back("inst/a.txt");
        } else if (name == "doubled separator") {
            files.push_back(S(in) + "//a.txt");
        } else if (name == "empty") {
            files.push_back("");
        } else if (name == "root") {
            files.push_back("/");
        } else if (name == "link leading out") {
            // The text of the path lies inside the install folder, and only resolving the link
            // shows that the file is outside.
            fs::create_directory_symlink(tree.outside, in / "link");
            files.push_back(S(in / "link" / "keep.txt"));
        } else if (name == "folder entry that is a link out") {
            // The entry itself is the link. It is refused although removal would take only the
            // link, unlike a link nested in a recorded folder, which passes the check in
            // LinksAreRemovedAsLinks.
            fs::create_directory_symlink(tree.outside, in / "link");
            files.push_back(S(in / "link"));
        } else if (name == "link out in a folder the record comes back to") {
            // dir, the install folder, then dir again: the second visit of dir
            // still sees its own entries.
            fs::create_directory_symlink(tree.outside, in / "dir" / "out");
            // Replaces the two usual entries, since the order of the folders is what this case is
            // about.
            files = {S(in / "dir" / "b.txt"), S(in / "a.txt"), S(in / "dir" / "out")};
        } else if (name == "link inside") {
            fs::create_directory_symlink(in / "dir", in / "link");
            files.push_back(S(in / "link"));
        } else if (name == "install folder reached through a link") {
            // The reverse of a link leading out: the text lies outside, but the folder resolves to
            // the install folder, so the entry is accepted.
            fs::create_directory_symlink(in, tree.outside / "inst-link");
            files.push_back(S(tree.outside / "inst-link" / "a.txt"));
        } else if (name == "desktop entry running elsewhere") {
            TestTree::WriteDesktopEntry(tree.desktop / "plexa.desktop", tree.outside / "keep.txt");
            shortcuts = {S(tree.desktop / "plexa.desktop")};
        } else if (name == "desktop entry without program") {
            TestTree::Write(tree.desktop / "plexa.desktop", "[Desktop Entry]\nName=x\n");
            shortcuts = {S(tree.desktop / "plexa.desktop")};
        } else if (name == "desktop entry in another folder") {
            // The entry starts the right client, so only its place, neither on the desktop nor in
            // the applications folder, can cause the refusal.
            TestTree::WriteDesktopEntry(tree.outside / "plexa.desktop", client);
            shortcuts = {S(tree.outside / "plexa.desktop")};
        } else if (name == "desktop entry that is a link") {
            // The target is a proper entry for the client. The refusal is for the link, since a
            // shortcut has to be a regular file.
            TestTree::WriteDesktopEntry(tree.outside / "plexa.desktop", client);
            fs::create_symlink(tree.outside / "plexa.desktop", tree.desktop / "plexa.desktop");
            shortcuts = {S(tree.desktop / "plexa.desktop")};
        } else if (name == "desktop entry that is a pipe") {
            // Opening a pipe would wait for a writer: only regular files are read.
            ::mkfifo((tree.desktop / "plexa.desktop").c_str(), 0600);
            shortcuts = {S(tree.desktop / "plexa.desktop")};
        } else if (name == "shortcut not a desktop entry") {
            // Carries an Exec line for the right client, which is not enough for a file that is no
            // desktop entry.
            TestTree::Write(tree.desktop / "notes.txt", "Exec=" + S(client));
            shortcuts = {S(tree.desktop / "notes.txt")};
        } else if (name == "uninstall name with a separator") {
            // The name becomes a file name in the applications folder, as PlexaUninstall becomes
            // PlexaUninstall.desktop, so a separator in it could lead out of that folder.
            uninstall = "../../x";
        } else if (name == "uninstall entry running elsewhere") {
            TestTree::WriteDesktopEntry(tree.applications / "PlexaUninstall.desktop", "/usr/bin/true");
            uninstall = "PlexaUninstall";
        } else if (name == "TryExec elsewhere") {
            // Exec is right and TryExec is not: every program the entry names has to belong to the
            // installation, not just the first.
            TestTree::Write(tree.desktop / "plexa.desktop",
                            "[Desktop Entry]\nExec=" + S(client) + "\nTryExec=/usr/bin/true\n");
            shortcuts = {S(tree.desktop / "plexa.desktop")};
        }
        // The document is put together by hand and the uninstall name goes in without escaping, so
        // a case may not use quotes or backslashes in it.
        std::string json = "{\"file\":" + JsonList(files) + ",\"shortcut\":" + JsonList(shortcuts);
        if (!uninstall.empty())
            json += ",\"uninstall\":{\"reg_key_name\":\"" + uninstall + "\"}";
        return json + "}";
    }
};

TEST_P(PurgelTreeCheckTable, ChecksEveryEntry)
{
    const TreeCase &c = GetParam();
    TraceCapture trace;
    UninstallLogic logic = Logic(Record(c.name));
    const TreeVerdict verdict = logic.Check();
    EXPECT_EQ(verdict.kind, c.kind) << c.name;
    // Checked mirrors the verdict and is what unlocks the removal steps: it stays false for every
    // kind other than Accepted.
    EXPECT_EQ(logic.Checked(), c.kind == Kind::Accepted);
    if (c.kind == Kind::OutsidePath) {
        EXPECT_TRUE(trace.Has("install_record.dat names a path outside the install folder: ")) << c.name;
    }
    // The record also names a.txt and dir, which are valid. One bad entry has to block these as
    // well, so their survival shows that the record is refused as a whole and not entry by entry.
    if (c.kind != Kind::Accepted) {
        // A refused record removes nothing, whichever step is asked.
        EXPECT_FALSE(logic.RemoveFile(nullptr));
        EXPECT_FALSE(logic.RemoveShortcut());
        EXPECT_FALSE(logic.RemoveSelf());
        logic.RunSilent();
        EXPECT_TRUE(fs::exists(tree.install / "a.txt"));
        EXPECT_TRUE(fs::exists(tree.install / "dir" / "b.txt"));
        EXPECT_TRUE(fs::exists(tree.outside / "keep.txt"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PurgelTreeCheckTable,
    ::testing::Values(TreeCase{"good", Kind::Accepted}, TreeCase{"missing entries", Kind::Accepted},
                      TreeCase{"link inside", Kind::Accepted}, TreeCase{"beside the install folder", Kind::OutsidePath},
                      TreeCase{"dotdot", Kind::OutsidePath}, TreeCase{"dotdot staying inside", Kind::OutsidePath},
                      TreeCase{"dot", Kind::OutsidePath}, TreeCase{"relative", Kind::OutsidePath},
                      TreeCase{"doubled separator", Kind::OutsidePath}, TreeCase{"empty", Kind::OutsidePath},
                      TreeCase{"root", Kind::OutsidePath}, TreeCase{"link leading out", Kind::OutsidePath},
                      TreeCase{"folder entry that is a link out", Kind::OutsidePath},
                      TreeCase{"link out in a folder the record comes back to", Kind::OutsidePath},
                      TreeCase{"install folder reached through a link", Kind::Accepted},
                      TreeCase{"desktop entry running elsewhere", Kind::OutsidePath},
                      TreeCase{"desktop entry without program", Kind::OutsidePath},
                      TreeCase{"desktop entry in another folder", Kind::OutsidePath},
                      TreeCase{"desktop entry that is a link", Kind::OutsidePath},
                      TreeCase{"desktop entry that is a pipe", Kind::OutsidePath},
                      TreeCase{"shortcut not a desktop entry", Kind::OutsidePath},
                      TreeCase{"uninstall name with a separator", Kind::OutsidePath},
                      TreeCase{"uninstall entry running elsewhere", Kind::OutsidePath},
                      TreeCase{"TryExec elsewhere", Kind::OutsidePath}),
    [](const auto &info) {
        std::string n = info.param.name;
        for (char &ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

TEST_F(PurgelSteps, MissingOrBrokenRecordRemovesNothing)
{
    TestTree::Write(tree.install / "a.txt", "a");
    {
        TraceCapture trace;
        // Built by hand because Logic would parse a document, and no document yields the Missing
        // state. The file system and the client stop keep their defaults.
        RemovalSetup setup;
        InstallRecord missing; // state Missing
        setup.installDir = tree.install;
        setup.record = &missing;
        setup.folders = tree.Folders();
        UninstallLogic logic(setup);
        EXPECT_EQ(logic.Check().kind, Kind::NoRecord);
        EXPECT_TRUE(trace.Has("no install_record.dat: nothing removed"));
        // RunSilent has to respect the verdict by itself. It gives no result here, so the file
        // left on disk is the evidence.
        logic.RunSilent();
        EXPECT_TRUE(fs::exists(tree.install / "a.txt"));
    }
    {
        TraceCapture trace;
        UninstallLogic logic = Logic("{\"file\": [");
        EXPECT_EQ(logic.Check().kind, Kind::BrokenRecord);
        EXPECT_TRUE(trace.Has("install_record.dat parse failed: "));
        logic.RunSilent();
        EXPECT_TRUE(fs::exists(tree.install / "a.txt"));
    }
}

TEST(PurgelTreeCheck, ProtectedInstallFolders)
{
    TestTree tree;
    const UserFolders folders = tree.Folders();
    fs::create_directories(tree.home / "a" / "b");
    // A folder is refused when it is a protected one or an ancestor of one, not when it lies
    // below: /opt is refused and /opt/plexa is not, the home is refused and home/a is not. The
    // parent of the data folder is refused only because of what it holds.
    const struct {
        fs::path folder;
        bool refused;
    } cases[] = {
        {"/", true},
        {tree.home, true},
        {tree.home.parent_path(), true},
        {"/usr", true},
        {"/etc", true},
        {"/var", true},
        {"/opt", true},
        {"/home", true},
        {"/usr/bin", true},
        {tree.desktop, true},
        {tree.applications, true},
        {tree.dataHome.parent_path(), true}, // ~/.local holds a protected folder
        {tree.home / "a" / "b", false},
        {tree.home / "a", false},
        {tree.install, false},
        {"/opt/plexa", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsProtectedInstallFolder(c.folder, folders), c.refused) << c.folder;
    // The home and its ancestors also when no other folder is known.
    UserFolders homeOnly;
    // With the other folders left empty, the home rule has to work alone. An empty path must not
    // count as a folder that protects everything, which the last expectation shows with home/a.
    homeOnly.home = tree.home;
    EXPECT_TRUE(IsProtectedInstallFolder(tree.home, homeOnly));
    EXPECT_TRUE(IsProtectedInstallFolder(tree.root, homeOnly));
    EXPECT_FALSE(IsProtectedInstallFolder(tree.home / "a", homeOnly));
}

TEST_F(PurgelSteps, ProtectedInstallFolderRefusesTheRecord)
{
    TraceCapture trace;
    TestTree::Write(tree.home / "a.txt", "a");
    // The file lies inside the folder given as the install folder, so the path rule has nothing
    // against it and only the protected folder can cause the refusal.
    m_record = ParseInstallRecord("{\"file\":" + JsonList({S(tree.home / "a.txt")}) + "}");
    RemovalSetup setup;
    setup.installDir = tree.home;
    setup.record = &m_record;
    setup.folders = tree.Folders();
    UninstallLogic logic(setup);
    EXPECT_EQ(logic.Check().kind, Kind::ProtectedFolder);
    logic.RunSilent();
    EXPECT_TRUE(fs::exists(tree.home / "a.txt"));
    EXPECT_TRUE(trace.Has("install folder may not be removed"));
}

// ---- RemoveFile -------------------------------------------------------------------------

TEST_F(PurgelSteps, ProgressCountsMissingEntriesAndFoldersInTheFolderPass)
{
    const fs::path &in = tree.install;
    TestTree::Write(in / "d" / "x.txt", "x");
    TestTree::Write(in / "f1", "1");
    TestTree::Write(in / "f2", "2");
    // With four entries, the file pass counts the missing one silently as 1, skips the folder d,
    // then posts f1 as 2 and f2 as 3. The folder pass posts d as 4. So three notes arrive for four
    // entries, and the count still ends at the total.
    UninstallLogic logic =
        Logic("{\"file\":" + JsonList({S(in / "gone"), S(in / "d"), S(in / "f1"), S(in / "f2")}) + "}");
    ASSERT_TRUE(logic.Check().accepted());
    RecordingWindow window;
    EXPECT_TRUE(logic.RemoveFile(&window));
    ASSERT_EQ(window.notes.size(), 3u);
    EXPECT_EQ(window.notes[0].current, 2u);
    EXPECT_EQ(window.notes[0].text, L"Remove: " + WideFromPath(in / "f1"));
    EXPECT_EQ(window.notes[1].current, 3u);
    EXPECT_EQ(window.notes[1].text, L"Remove: " + WideFromPath(in / "f2"));
    EXPECT_EQ(window.notes[2].current, 4u);
    EXPECT_EQ(window.notes[2].text, L"Remove: " + WideFromPath(in / "d"));
    for (const auto &n : window.notes)
        EXPECT_EQ(n.total, 4u);
    EXPECT_FALSE(fs::exists(in / "d"));
    EXPECT_FALSE(fs::exists(in / "f1"));
}

// The file pass finds no file and must not advance the count. Both notes come from the folder
// pass, as 1 and 2, and the nested folder in d2 gets none of its own.
TEST_F(PurgelSteps, OnlyFoldersPostNothingInTheFilePass)
{
    const fs::path &in = tree.install;
    TestTree::Write(in / "d1" / "x", "x");
    TestTree::Write(in / "d2" / "y" / "z", "z");
    UninstallLogic logic = Logic("{\"file\":" + JsonList({S(in / "d1"), S(in / "d2")}) + "}");
    ASSERT_TRUE(logic.Check().accepted());
    RecordingWindow window;
    EXPECT_TRUE(logic.RemoveFile(&window));
    ASSERT_EQ(window.notes.size(), 2u);
    EXPECT_EQ(window.notes[0].current, 1u);
    EXPECT_EQ(window.notes[1].current, 2u);
    EXPECT_FALSE(fs::exists(in / "d1"));
    EXPECT_FALSE(fs::exists(in / "d2"));
}

TEST_F(PurgelSteps, FailedFileEndsTheFilePassButFoldersStillGo)
{
    const fs::path &in = tree.install;
    TestTree::Write(in / "d" / "x", "x");
    TestTree::Write(in / "held", "h");
    TestTree::Write(in / "after", "a");
    FailingFs fs;
    fs.failRemove = {in / "held"};
    TraceCapture trace;
    // The entry "after" follows the held one, so it shows where the file pass stopped. The folder
    // d comes first in the record but is left to the folder pass, which runs even when the file
    // pass has failed.
    UninstallLogic logic = Logic("{\"file\":" + JsonList({S(in / "d"), S(in / "held"), S(in / "after")}) + "}", &fs);
    ASSERT_TRUE(logic.Check().accepted());
    EXPECT_FALSE(logic.RemoveFile(nullptr));
    EXPECT_TRUE(trace.Has("remove file failed: " + S(in / "held") + " err=13"));
    EXPECT_TRUE(fs::exists(in / "held"));
    EXPECT_TRUE(fs::exists(in / "after")); // the file pass ended
    EXPECT_FALSE(fs::exists(in / "d"));    // the folder pass ran
}

TEST_F(PurgelSteps, FolderThatCannotBeRemovedFailsTheStep)
{
    const fs::path in = tree.install;
    const fs::path d1 = in / "d1", d2 = in / "d2", d3 = in / "d3";
    const std::string json = "{\"file\":" + JsonList({S(d1), S(d2), S(d3)}) + "}";
    // An error of the recursive removal, and a removal that removed nothing.
    for (const bool zero : {false, true}) {
        // Written again in each round, because the first round removes d1 and leaves d2 and d3
        // behind.
        for (const fs::path &d : {d1, d2, d3})
            TestTree::Write(d / "x", "x");
        FailingFs failing;
        // Both ways of failing must look the same from outside: the step answers false, the trace
        // names d2, and d3 is never tried. The single note is the one for d1.
        if (zero)
            failing.zeroRemoveAll.insert(d2);
        else
            failing.failRemoveAll.insert(d2);
        TraceCapture trace;
        UninstallLogic logic = Logic(json, &failing);
        ASSERT_TRUE(logic.Check().accepted());
        RecordingWindow window;
        EXPECT_FALSE(logic.RemoveFile(&window)) << zero;
        EXPECT_TRUE(trace.Has("remove dir failed: " + S(d2))) << zero;
        // The failed folder advanced nothing and ended the pass.
        EXPECT_EQ(window.notes.size(), 1u) << zero;
        EXPECT_FALSE(fs::exists(d1));
        EXPECT_TRUE(fs::exists(d2));
        EXPECT_TRUE(fs::exists(d3));
    }
}

TEST_F(PurgelSteps, LinksAreRemovedAsLinks)
{
    const fs::path &in = tree.install;
    TestTree::Write(in / "data" / "x", "x");
    TestTree::Write(tree.outside / "keep.txt", "keep");
    fs::create_directory_symlink(in / "data", in / "to-data");
    TestTree::Write(in / "pack" / "inner", "i");
    // A link inside a recorded folder that leads out: remove_all takes the link.
    fs::create_directory_symlink(tree.outside, in / "pack" / "out");
    fs::create_symlink(in / "nothing-there", in / "dangling");
    // All three links and folders pass the check: to-data resolves inside, the link out sits below
    // a recorded folder and is not an entry itself, and the dangling link points to a place inside
    // the install folder.
    UninstallLogic logic =
        Logic("{\"file\":" + JsonList({S(in / "to-data"), S(in / "pack"), S(in / "dangling")}) + "}");
    ASSERT_TRUE(logic.Check().accepted());
    EXPECT_TRUE(logic.RemoveFile(nullptr));
    // exists alone would follow the link and also answer false for a dangling one that is still
    // there. symlink_status looks at the link itself.
    EXPECT_FALSE(fs::exists(fs::symlink_status(in / "to-data")));
    EXPECT_TRUE(fs::exists(in / "data" / "x"));
    EXPECT_FALSE(fs::exists(in / "pack"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(in / "dangling")));
    EXPECT_TRUE(fs::exists(tree.outside / "keep.txt"));
}

// A recorded folder replaced by a link to the outside after the check
// passed: the file pass removes nothing through it and fails.
TEST_F(PurgelSteps, FolderSwappedForALinkAfterTheCheckLeadsNowhere)
{
    const fs::path &in = tree.install;
    TestTree::Write(in / "a.txt", "a");
    TestTree::Write(in / "d" / "x", "x");
    TestTree::Write(tree.outside / "x", "keep");
    TraceCapture trace;
    UninstallLogic logic = Logic("{\"file\":" + JsonList({S(in / "a.txt"), S(in / "d" / "x")}) + "}");
    ASSERT_TRUE(logic.Check().accepted());
    // Done after Check and before RemoveFile, so the accepted verdict no longer matches the disk.
    // The file outside has the same name x, so a removal that followed the link would find
    // something to delete.
    fs::rename(in / "d", in / "d.moved");
    fs::create_directory_symlink(tree.outside, in / "d");
    RecordingWindow window;
    EXPECT_FALSE(logic.RemoveFile(&window));
    // EXDEV is the code the remover reports when the folder now resolves outside the install
    // folder. No file system call needs to have failed with it.
    EXPECT_TRUE(trace.Has("remove file failed: " + S(in / "d" / "x") + " err=" + std::to_string(EXDEV)));
    EXPECT_TRUE(fs::exists(tree.outside / "x"));
    EXPECT_TRUE(fs::exists(in / "d.moved" / "x"));
    EXPECT_FALSE(fs::exists(in / "a.txt")); // the entry before it went
    // The one note is for a.txt. The refused entry is not counted as done.
    EXPECT_EQ(window.notes.size(), 1u);
}

// Runs `swap` once, when the file pass reaches `when`: the tree is changed
// between the two passes.
class SwappingFs : public FileSystem {
public:
    fs::path when;
    std::function<void()> swap;
    std::error_code RemoveFileAt(int folder, const std::string &name, const fs::path &path) override
    {
        // The real removal comes first, so the swap happens when the chosen file is already gone.
        std::error_code ec = FileSystem::RemoveFileAt(folder, name, path);
        // exchange empties the function before it is called, so a second removal of the same path
        // cannot repeat the swap.
        if (path == when && swap)
            std::exchange(swap, nullptr)();
        return ec;
    }
};

// A folder of a recorded folder's path replaced by a link to the outside
// during the file pass: the folder pass removes nothing outside and fails;
// a recorded folder itself swapped for a link loses only the link.
TEST_F(PurgelSteps, FolderSwappedForALinkDuringTheFilePassLeadsNowhere)
{
    const fs::path &in = tree.install;
    TestTree::Write(in / "d" / "sub" / "x", "x");
    TestTree::Write(in / "e" / "y", "y");
    TestTree::Write(in / "last.txt", "l");
    // The tree outside repeats the names below d, so following the new link would reach an
    // existing sub/x and the loss would show.
    TestTree::Write(tree.outside / "sub" / "x", "keep");
    TestTree::Write(tree.outside / "e-target" / "y", "keep");
    SwappingFs swapping;
    // The last entry of the record, so by then the file pass has already seen e and d/sub as
    // folders and left them to the folder pass.
    swapping.when = in / "last.txt";
    swapping.swap = [&] {
        fs::rename(in / "d", in / "d.moved");
        fs::create_directory_symlink(tree.outside, in / "d");
        fs::remove_all(in / "e");
        fs::create_directory_symlink(tree.outside / "e-target", in / "e");
    };
    TraceCapture trace;
    // The entry e stands before d/sub because a folder that fails ends the folder pass. In the
    // other order the link that replaced e would never be tried.
    UninstallLogic logic =
        Logic("{\"file\":" + JsonList({S(in / "e"), S(in / "d" / "sub"), S(in / "last.txt")}) + "}", &swapping);
    ASSERT_TRUE(logic.Check().accepted());
    EXPECT_FALSE(logic.RemoveFile(nullptr));
    EXPECT_TRUE(trace.Has("remove dir failed: " + S(in / "d" / "sub")));
    EXPECT_TRUE(fs::exists(tree.outside / "sub" / "x"));
    EXPECT_TRUE(fs::exists(tree.outside / "e-target" / "y"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(in / "e")));
    EXPECT_TRUE(fs::exists(in / "d.moved" / "sub" / "x"));
    EXPECT_FALSE(fs::exists(in / "last.txt"));
}

// Swaps a folder for a link to the outside just before the remover opens
// it for the n-th time (after its path was resolved and checked): the open
// itself must not follow the link.
class SwapBeforeOpenFs : public FileSystem {
public:
    struct Swap {
        int opensBefore = 0; // opens of the path that go through unchanged
        std::function<void()> run;
    };
    std::map<fs::path, Swap> swaps; // by the folder opened
    int OpenFolder(const fs::path &path, std::error_code &error) override
    {
        // The counter is touched only while a swap is pending, and it is compared before it goes
        // down. With opensBefore 1 the first open sees 1 and passes, and the second sees 0 and
        // runs the swap. The open that follows then meets the link.
        if (auto it = swaps.find(path); it != swaps.end() && it->second.run && it->second.opensBefore-- == 0)
            std::exchange(it->second.run, nullptr)();
        return FileSystem::OpenFolder(path, error);
    }
};

// The folder of a recorded file (file pass) and the parent of a recorded
// folder (folder pass), each swapped for a link to the outside between the
// check of its resolved path and its open: nothing outside is removed.
TEST_F(PurgelSteps, FolderSwappedForALinkJustBeforeItsOpenLeadsNowhere)
{
    const fs::path &in = tree.install;
    TestTree::Write(in / "d" / "x", "x");
    TestTree::Write(in / "e" / "sub" / "y", "y");
    TestTree::Write(tree.outside / "x", "keep");
    TestTree::Write(tree.outside / "sub" / "y", "keep");
    // The inner function keeps its own copy of the name, because the parameter is gone when the
    // swap runs later. The tree is held by reference, as it outlives the call.
    auto swapFor = [&](const std::string &name) {
        return [&in, name, this] {
            fs::rename(in / name, in / (name + ".moved"));
            fs::create_directory_symlink(tree.outside, in / name);
        };
    };
    SwapBeforeOpenFs swapping;
    swapping.swaps[in / "d"] = {0, swapFor("d")};
    // "e" is opened by the file pass (which finds "sub" a folder), then by
    // the folder pass: the second open gets the link.
    swapping.swaps[in / "e"] = {1, swapFor("e")};
    TraceCapture trace;
    UninstallLogic logic = Logic("{\"file\":" + JsonList({S(in / "d" / "x"), S(in / "e" / "sub")}) + "}", &swapping);
    ASSERT_TRUE(logic.Check().accepted());
    EXPECT_FALSE(logic.RemoveFile(nullptr));
    // An emptied function proves that the swap took place. Without this the checks on the outside
    // files would also pass if the folders had never been opened.
    EXPECT_FALSE(swapping.swaps[in / "d"].run) << "the file pass opened the folder";
    EXPECT_FALSE(swapping.swaps[in / "e"].run) << "the folder pass opened the parent";
    EXPECT_TRUE(trace.Has("remove dir failed: " + S(in / "e" / "sub")));
    EXPECT_TRUE(fs::exists(tree.outside / "x"));
    EXPECT_TRUE(fs::exists(tree.outside / "sub" / "y"));
    EXPECT_TRUE(fs::exists(in / "d.moved" / "x"));
    EXPECT_TRUE(fs::exists(in / "e.moved" / "sub" / "y"));
}

// The tree removal through descriptors: links inside go as links, whatever
// they lead to; a tree deeper than the bound is refused before its bottom.
TEST_F(PurgelSteps, TreeRemovalThroughDescriptorsRemovesLinksAsLinks)
{
    const fs::path &in = tree.install;
    TestTree::Write(in / "t" / "a" / "b" / "c", "c");
    TestTree::Write(tree.outside / "keep", "keep");
    fs::create_directory_symlink(tree.outside, in / "t" / "a" / "out");
    fs::create_symlink(tree.outside / "keep", in / "t" / "k");
    // Opened without following a link, and kept open for all calls below: each removal names an
    // entry relative to this descriptor.
    const int folder = plexa::os::OpenFolderNoFollow(in.string());
    ASSERT_GE(folder, 0);
    std::uintmax_t removed = 0;
    EXPECT_EQ(plexa::os::RemoveTreeAt(folder, "t", &removed), 0);
    // The count covers files, folders and links: c, b, out, a, k and t itself make 6. What lies
    // behind the two links is not counted, because it is not touched.
    EXPECT_EQ(removed, 6u);
    EXPECT_FALSE(fs::exists(fs::symlink_status(in / "t")));
    EXPECT_TRUE(fs::exists(tree.outside / "keep"));
    // Failures come back as the errno value itself, with 0 for success, so the result is compared
    // directly and errno is not consulted.
    EXPECT_EQ(plexa::os::RemoveTreeAt(folder, "t"), ENOENT);
    TestTree::Write(in / "deep" / "1" / "2" / "f", "f");
    // The last argument bounds the depth. With a bound of 2, the folders deep, 1 and 2 go beyond
    // it, and the call gives up with ELOOP while the top folder still exists.
    EXPECT_EQ(plexa::os::RemoveTreeAt(folder, "deep", nullptr, 2), ELOOP);
    EXPECT_TRUE(fs::exists(in / "deep"));
    // Only a single plain name is taken. A separator or a dot name would let the call leave the
    // folder behind the descriptor.
    for (const char *bad : {"", ".", "..", "a/b"})
        EXPECT_EQ(plexa::os::RemoveTreeAt(folder, bad), EINVAL) << bad;
    plexa::os::CloseDescriptor(folder);
}

TEST_F(PurgelSteps, NothingIsRemovedBeforeTheCheck)
{
    TestTree::Write(tree.install / "a", "a");
    TestTree::WriteDesktopEntry(tree.desktop / "p.desktop", tree.install / "PlexaExplorer");
    // Record and files would pass the check. Only the missing call to Check holds the steps back,
    // so each one has to ask for it on its own.
    UninstallLogic logic = Logic("{\"file\":" + JsonList({S(tree.install / "a")}) +
                                 ",\"shortcut\":" + JsonList({S(tree.desktop / "p.desktop")}) + "}");
    EXPECT_FALSE(logic.RemoveFile(nullptr));
    EXPECT_FALSE(logic.RemoveShortcut());
    EXPECT_FALSE(logic.RemoveInstallRecord());
    EXPECT_FALSE(logic.RemoveSelf());
    EXPECT_TRUE(fs::exists(tree.install / "a"));
    EXPECT_TRUE(fs::exists(tree.desktop / "p.desktop"));
    EXPECT_TRUE(fs::exists(tree.install));
}

// ---- Shortcuts, settings values, uninstall entry, record, self -------------------------

TEST_F(PurgelSteps, RemoveShortcutStopsAtTheFirstFailure)
{
    const fs::path client = tree.install / "PlexaExplorer";
    std::vector<std::string> shortcuts;
    for (const char *name : {"a.desktop", "b.desktop", "c.desktop"}) {
        TestTree::WriteDesktopEntry(tree.desktop / name, client);
        shortcuts.push_back(S(tree.desktop / name));
    }
    // Put first to show that a shortcut already gone counts as removed: the step goes on to
    // a.desktop and stops only at b.desktop.
    shortcuts.insert(shortcuts.begin(), S(tree.desktop / "gone.desktop"));
    FailingFs fs;
    fs.failRemove = {tree.desktop / "b.desktop"};
    TraceCapture trace;
    UninstallLogic logic = Logic("{\"shortcut\":" + JsonList(shortcuts) + "}", &fs);
    ASSERT_TRUE(logic.Check().accepted());
    EXPECT_FALSE(logic.RemoveShortcut());
    EXPECT_FALSE(fs::exists(tree.desktop / "a.desktop"));
    EXPECT_TRUE(fs::exists(tree.desktop / "b.desktop"));
    EXPECT_TRUE(fs::exists(tree.desktop / "c.desktop"));
    EXPECT_TRUE(trace.Has("remove shortcut file failed: " + S(tree.desktop / "b.desktop")));
    // The same logic is used again without a new check. The second run finds a.desktop missing,
    // takes that as done and finishes with b and c.
    fs.failRemove.clear();
    EXPECT_TRUE(logic.RemoveShortcut());
    EXPECT_FALSE(fs::exists(tree.desktop / "c.desktop"));
}

TEST_F(PurgelSteps, RemoveRegisterRemovesOnlyTheRecordedValues)
{
    {
        // The inner scope ends this object before the remover opens the file, so the values are on
        // disk and no cached copy is written over its changes.
        QSettings s(QString::fromStdString(S(tree.settingsFile())), QSettings::IniFormat);
        s.setValue("Client/a", "1");
        s.setValue("Client/b", "2");
        s.setValue("Client/c", "3");
        s.setValue("Other/a", "4");
        s.setValue("top", "5");
        s.sync();
    }
    // Arguments go into the JSON text without escaping, so a caller has to write backslashes for
    // both C++ and JSON: four in the source become two in the document and one in the parsed key.
    auto entry = [](const char *root, const char *sub, const char *item) {
        return std::string("{\"root_key\":\"") + root + "\",\"sub_key\":\"" + sub + "\",\"item\":\"" + item + "\"}";
    };
    const char *client = "Software\\\\TAVEK\\\\TVK\\\\PlexaExplorer\\\\Client";
    const char *top = "Software\\\\TAVEK\\\\TVK\\\\PlexaExplorer";
    // The part of the sub key after PlexaExplorer names the group in the settings file: Client
    // with item a is Client/a, and with nothing after it the item top sits at the top level.
    UninstallLogic logic =
        Logic("{\"register\":[" + entry("HKEY_CURRENT_USER", client, "a") + "," +
              entry("HKEY_CURRENT_USER", client, "b") + "," + entry("HKEY_CURRENT_USER", top, "top") + "]}");
    // Narrowed before the step and compared after it, because saving settings may replace the
    // file, and a new file could come with wider permissions.
    fs::permissions(tree.settingsFile(), fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(logic.Check().accepted());
    EXPECT_TRUE(logic.RemoveRegister());
    EXPECT_EQ(fs::status(tree.settingsFile()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    QSettings s(QString::fromStdString(S(tree.settingsFile())), QSettings::IniFormat);
    EXPECT_FALSE(s.contains("Client/a"));
    EXPECT_FALSE(s.contains("Client/b"));
    EXPECT_FALSE(s.contains("top"));
    EXPECT_EQ(s.value("Client/c").toString(), "3");
    EXPECT_EQ(s.value("Other/a").toString(), "4");

    struct Case {
        std::string first;
        const char *trace;
    };
    // Each entry breaks one rule. The root key is compared with its case, the sub key must match
    // the product path up to a separator, so PlexaExplorerX does not count, and the item must
    // exist, be named and hold no slash, which QSettings would read as a group.
    const Case failing[] = {
        {entry("HKEY_LOCAL_MACHINE", client, "c"), "root key not support: HKEY_LOCAL_MACHINE"},
        {entry("hkey_current_user", client, "c"), "root key not support: hkey_current_user"},
        {entry("HKEY_CURRENT_USER", client, "gone"), "delete root key failed: HKEY_CURRENT_USER"},
        {entry("HKEY_CURRENT_USER", "Software\\\\Other", "c"), "delete root key failed: "},
        {entry("HKEY_CURRENT_USER", "Software\\\\TAVEK\\\\TVK\\\\PlexaExplorerX", "c"), "delete root key failed: "},
        {entry("HKEY_CURRENT_USER", "Software\\\\TAVEK\\\\TVK\\\\PlexaExplorez\\\\Client", "c"),
         "delete root key failed: "},
        {entry("HKEY_CURRENT_USER", client, ""), "delete root key failed: "},
        {entry("HKEY_CURRENT_USER", client, "x/y"), "delete root key failed: "},
    };
    for (const Case &c : failing) {
        TraceCapture trace;
        // The failing entry comes first: the later one is never tried.
        UninstallLogic bad = Logic("{\"register\":[" + c.first + "," + entry("HKEY_CURRENT_USER", client, "c") + "]}");
        ASSERT_TRUE(bad.Check().accepted());
        EXPECT_FALSE(bad.RemoveRegister()) << c.first;
        EXPECT_TRUE(trace.Has(c.trace)) << c.first;
        // A new object reads the file again. Client/c is still there although the second entry of
        // the record is valid, so the step ended at the first.
        QSettings after(QString::fromStdString(S(tree.settingsFile())), QSettings::IniFormat);
        EXPECT_EQ(after.value("Client/c").toString(), "3") << c.first;
    }
}

TEST_F(PurgelSteps, RemoveUninstallInfo)
{
    TestTree::WriteDesktopEntry(tree.applications / "PlexaUninstall.desktop", tree.install / "Purgel");
    TestTree::WriteDesktopEntry(tree.applications / "other.desktop", "/usr/bin/other");
    // The file an empty name would lead to once the suffix is added. It must survive the first
    // block, where the name is empty.
    TestTree::Write(tree.applications / ".desktop", "x");
    {
        // No name: the applications folder is left whole and the step succeeds.
        UninstallLogic logic = Logic("{\"uninstall\":{\"reg_key_name\":\"\"}}");
        ASSERT_TRUE(logic.Check().accepted());
        EXPECT_TRUE(logic.RemoveUninstallInfo());
        EXPECT_TRUE(fs::exists(tree.applications / "other.desktop"));
        EXPECT_TRUE(fs::exists(tree.applications / "PlexaUninstall.desktop"));
        EXPECT_TRUE(fs::exists(tree.applications / ".desktop"));
    }
    {
        // As with files and shortcuts, an entry that is not there counts as removed.
        UninstallLogic logic = Logic("{\"uninstall\":{\"reg_key_name\":\"NotThere\"}}");
        ASSERT_TRUE(logic.Check().accepted());
        EXPECT_TRUE(logic.RemoveUninstallInfo());
    }
    {
        FailingFs fs;
        fs.failRemove = {tree.applications / "PlexaUninstall.desktop"};
        TraceCapture trace;
        UninstallLogic logic = Logic("{\"uninstall\":{\"reg_key_name\":\"PlexaUninstall\"}}", &fs);
        ASSERT_TRUE(logic.Check().accepted());
        EXPECT_FALSE(logic.RemoveUninstallInfo());
        EXPECT_TRUE(trace.Has("remove uninstall reg failed: PlexaUninstall"));
    }
    // The step succeeds now that the real file system is used, and the neighbour other.desktop
    // shows that only the named entry goes.
    UninstallLogic logic = Logic("{\"uninstall\":{\"reg_key_name\":\"PlexaUninstall\"}}");
    ASSERT_TRUE(logic.Check().accepted());
    EXPECT_TRUE(logic.RemoveUninstallInfo());
    EXPECT_FALSE(fs::exists(tree.applications / "PlexaUninstall.desktop"));
    EXPECT_TRUE(fs::exists(tree.applications / "other.desktop"));
}

TEST_F(PurgelSteps, RemoveInstallRecordAndSelf)
{
    tree.WriteRecord("{}");
    // Not named in the record. RemoveSelf takes the whole install folder, so leftovers go with it.
    TestTree::Write(tree.install / "left" / "x", "x");
    m_record = ReadInstallRecord(tree.install / "install_record.dat");
    RemovalSetup setup;
    setup.installDir = tree.install;
    setup.record = &m_record;
    setup.folders = tree.Folders();
    UninstallLogic logic(setup);
    // An empty document is a valid record: it reads without error, names nothing outside and so
    // unlocks the last two steps.
    ASSERT_TRUE(logic.Check().accepted());
    EXPECT_TRUE(logic.RemoveInstallRecord());
    EXPECT_FALSE(fs::exists(tree.install / "install_record.dat"));
    EXPECT_TRUE(logic.RemoveInstallRecord()); // missing: success
    EXPECT_TRUE(logic.RemoveSelf());
    EXPECT_FALSE(fs::exists(tree.install));
    EXPECT_TRUE(fs::exists(tree.home));
}

TEST_F(PurgelSteps, RemoveSelfFailureIsReported)
{
    FailingFs fs;
    // The step must hand over the install folder under this exact path for the failure to be
    // triggered.
    fs.failRemoveAll = {tree.install};
    UninstallLogic logic = Logic("{}", &fs);
    ASSERT_TRUE(logic.Check().accepted());
    EXPECT_FALSE(logic.RemoveSelf());
    EXPECT_TRUE(fs::exists(tree.install));
}

// ---- Commands -----------------------------------------------------------------------------

TEST(PurgelLaunch, SplitsParameters)
{
    // Quotes group blanks without ending an argument, so x"y z"w is one argument, xy zw. An empty
    // pair of quotes gives one empty argument, whereas empty input gives none. A quote after a
    // backslash is an ordinary character and groups nothing.
    const struct {
        std::string in;
        std::vector<std::string> out;
    } cases[] = {
        {"a b  c", {"a", "b", "c"}},
        {"\"a b\" c", {"a b", "c"}},
        {"x\"y z\"w", {"xy zw"}},
        {"\"\"", {""}},
        {"say \\\"hi\\\"", {"say", "\"hi\""}},
        {"", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SplitParameters(c.in), c.out) << c.in;
}

TEST_F(PurgelSteps, ExecuteCmdPassesQuotedParameterAsOneArgumentAndWaits)
{
    RemoverConfig config;
    ExecutorEntry touch;
    touch.cmd = L"/usr/bin/touch";
    touch.parameter = L"\"name with blanks\" second";
    touch.workingDir = WideFromPath(tree.outside);
    touch.waitExit = true;
    config.executors = {touch};
    UninstallLogic logic = Logic("{}", nullptr, &config);
    // Runs without a call to Check: the commands come from the settings and not from the record,
    // so they are not held back by its verdict.
    EXPECT_TRUE(logic.ExecuteCmd());
    // The wait flag: both files are there when the step returns.
    EXPECT_TRUE(fs::exists(tree.outside / "name with blanks"));
    EXPECT_TRUE(fs::exists(tree.outside / "second"));
    // This file would exist if the quoted parameter had been split at its blanks.
    EXPECT_FALSE(fs::exists(tree.outside / "name"));
}

TEST_F(PurgelSteps, ExecuteCmdExpandsVariablesAndLongCommandsAreNotCut)
{
    RemoverConfig config;
    ExecutorEntry touch;
    touch.cmd = L"/usr/bin/touch";
    const std::string longName(300, 'n');
    // 200 of the 300 characters are used, which keeps the file name below the usual Linux limit of
    // 255 bytes while the command as a whole stays long. The doubled percent sign shows that the
    // parameter is expanded before the start: %%x arrives as %x.
    touch.parameter = WideFromPath(tree.outside / longName.substr(0, 200)) + L" %%x";
    touch.workingDir = WideFromPath(tree.outside);
    touch.waitExit = true;
    config.executors = {touch};
    UninstallLogic logic = Logic("{}", nullptr, &config);
    EXPECT_TRUE(logic.ExecuteCmd());
    EXPECT_TRUE(fs::exists(tree.outside / longName.substr(0, 200)));
    EXPECT_TRUE(fs::exists(tree.outside / "%x"));
}

TEST_F(PurgelSteps, ExecuteCmdPassesNoDescriptor)
{
    const int fd = ::open("/dev/null", O_RDONLY); // inheritable
    ASSERT_GE(fd, 0);
    // A fixed high number lets the command name the descriptor in advance. dup2 leaves the copy
    // inheritable, so a plain start would pass it on.
    ASSERT_EQ(::dup2(fd, 100), 100);
    RemoverConfig config;
    ExecutorEntry copy;
    copy.cmd = L"/bin/cp";
    // With -P cp copies the link under /proc itself, so fd-copy appears only if descriptor 100 is
    // open in the child.
    copy.parameter = L"-P /proc/self/fd/100 " + WideFromPath(tree.outside / "fd-copy");
    copy.waitExit = true;
    config.executors = {copy};
    UninstallLogic logic = Logic("{}", nullptr, &config);
    // The step succeeds although cp finds nothing to copy: what counts is that the program could
    // be started, not its exit status.
    EXPECT_TRUE(logic.ExecuteCmd());
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree.outside / "fd-copy")));
    ::close(100);
    ::close(fd);
}

TEST_F(PurgelSteps, ExecuteCmdStopsAtAProgramThatDoesNotExist)
{
    RemoverConfig config;
    ExecutorEntry missing;
    missing.cmd = WideFromPath(tree.outside / "no-such-program");
    missing.parameter = L"-x";
    ExecutorEntry touch;
    touch.cmd = L"/usr/bin/touch";
    touch.parameter = WideFromPath(tree.outside / "not-run");
    touch.waitExit = true;
    // The program exists and only its working folder does not. This has to be reported as a failed
    // start too, and not run in some other folder.
    ExecutorEntry badFolder = touch;
    badFolder.workingDir = WideFromPath(tree.outside / "no-such-folder");
    for (const ExecutorEntry &first : {missing, badFolder}) {
        // The second command is valid, so the file it would create shows whether the list went on
        // after the failure.
        config.executors = {first, touch};
        TraceCapture trace;
        UninstallLogic logic = Logic("{}", nullptr, &config);
        EXPECT_FALSE(logic.ExecuteCmd());
        EXPECT_TRUE(trace.Has("create process failed: ")) << Utf8FromWide(first.cmd);
        // 2 is ENOENT, the same for a missing program and a missing working folder.
        EXPECT_TRUE(trace.Has(", GLE: 2"));
        EXPECT_FALSE(fs::exists(tree.outside / "not-run"));
    }
}

// ---- Sequences --------------------------------------------------------------------------

TEST_F(PurgelSteps, SilentRunWhoseStepsAllFailRunsEveryStep)
{
    TestTree::Write(tree.install / "a", "a");
    TestTree::WriteDesktopEntry(tree.desktop / "p.desktop", tree.install / "PlexaExplorer");
    TestTree::WriteDesktopEntry(tree.applications / "U.desktop", tree.install / "Purgel");
    // Gives RemoveInstallRecord a file to fail on, since a missing record counts as success. The
    // steps themselves work from the record passed to Logic.
    tree.WriteRecord("{}");
    RemoverConfig config;
    ExecutorEntry missing;
    missing.cmd = L"/no/such/program";
    config.executors = {missing};
    FailingFs fs;
    fs.failEverything = true;
    TraceCapture trace;
    // The record must pass the check, or the run would end before its first step. Its root key is
    // therefore one that the check lets through and RemoveRegister refuses.
    UninstallLogic logic = Logic("{\"file\":" + JsonList({S(tree.install / "a")}) +
                                     ",\"shortcut\":" + JsonList({S(tree.desktop / "p.desktop")}) +
                                     ",\"register\":[{\"root_key\":\"HKEY_USERS\"}],"
                                     "\"uninstall\":{\"reg_key_name\":\"U\"}}",
                                 &fs, &config);
    logic.RunSilent();
    const std::vector<std::string> expected{
        "ExecuteCmd failed",          "RemoveFile failed",          "RemoveShortcut failed", "RemoveRegister failed",
        "RemoveUninstallInfo failed", "RemoveInstallRecord failed", "RemoveSelf failed"};
    std::vector<std::string> seen;
    for (const std::string &line : trace.Lines())
        for (const std::string &e : expected)
            if (line == "Purgel: " + e + "\n")
                seen.push_back(e);
    // seen follows the order of the trace, so the comparison covers the sequence as well, and a
    // step that ran twice or not at all would fail it.
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(fs::exists(tree.install / "a"));
}

TEST_F(PurgelSteps, InteractiveSequenceBoxesAndEnds)
{
    const fs::path &in = tree.install;
    TestTree::Write(in / "held", "h");
    TestTree::WriteDesktopEntry(tree.desktop / "p.desktop", in / "PlexaExplorer");
    {
        FailingFs fs;
        fs.failRemove = {in / "held"};
        UninstallLogic logic = Logic("{\"file\":" + JsonList({S(in / "held")}) +
                                         ",\"shortcut\":" + JsonList({S(tree.desktop / "p.desktop")}) + "}",
                                     &fs);
        RecordingWindow window;
        // Check is not called beforehand: the interactive run does it itself, as the last block
        // confirms. A failed file step is final here, with one box, close code 2 and the shortcut
        // left in place.
        logic.RunInteractive(window);
        ASSERT_EQ(window.boxes.size(), 1u);
        EXPECT_EQ(window.boxes[0].first, L"错误");
        EXPECT_EQ(window.boxes[0].second, L"删除文件失败，请先停止plexa再进行卸载");
        EXPECT_EQ(window.closes, std::vector<int>{2});
        EXPECT_TRUE(fs::exists(tree.desktop / "p.desktop")); // the run ended there
    }
    {
        // The sub key x lies outside the product's settings, so only RemoveRegister fails. This
        // gets a warning and not an error: the run continues to its normal end with code 1, and
        // file and shortcut are gone.
        UninstallLogic logic = Logic("{\"file\":" + JsonList({S(in / "held")}) +
                                     ",\"shortcut\":" + JsonList({S(tree.desktop / "p.desktop")}) +
                                     ",\"register\":[{\"root_key\":\"HKEY_CURRENT_USER\",\"sub_key\":\"x\"}]}");
        RecordingWindow window;
        logic.RunInteractive(window);
        ASSERT_EQ(window.boxes.size(), 1u);
        EXPECT_EQ(window.boxes[0].first, L"警告");
        EXPECT_EQ(window.boxes[0].second, L"删除注册表失败");
        EXPECT_EQ(window.closes, std::vector<int>{1});
        EXPECT_FALSE(fs::exists(tree.desktop / "p.desktop"));
        EXPECT_FALSE(fs::exists(in / "held"));
    }
    {
        // A record that fails the check closes the window at once.
        UninstallLogic logic = Logic("{\"file\":" + JsonList({S(tree.outside / "x")}) + "}");
        RecordingWindow window;
        logic.RunInteractive(window);
        EXPECT_TRUE(window.notes.empty());
        // Refused before any step, so no progress is posted and the code is the one for a run that
        // was cut short.
        EXPECT_EQ(window.closes, std::vector<int>{2});
    }
}

// ---- Client stop -------------------------------------------------------------------------

TEST(PurgelClientStop, EndsOnlyThisInstallationsClient)
{
    TestTree tree;
    CopyStandInClient(tree.install / "PlexaExplorer");
    // Same file name in another folder, so a look-up by name alone would end both processes.
    CopyStandInClient(tree.outside / "PlexaExplorer");
    Child ours = Start(tree.install / "PlexaExplorer", {"60"});
    Child other = Start(tree.outside / "PlexaExplorer", {"60"});
    // Both run their program file before the look-up.
    ASSERT_TRUE(WaitUntil(
        [&] { return !plexa::os::FindUserProcessesByExecutable(S(tree.install / "PlexaExplorer")).empty(); }));
    ASSERT_TRUE(WaitUntil(
        [&] { return !plexa::os::FindUserProcessesByExecutable(S(tree.outside / "PlexaExplorer")).empty(); }));
    const std::vector<long> asked = StopInstalledClient(tree.install / "PlexaExplorer");
    // The result lists the processes that were asked to end, here exactly the one from the install
    // folder.
    EXPECT_EQ(asked, std::vector<long>{ours.pid});
    // A process ended by a signal is reported as 128 plus its number, the way shells do it:
    // SIGTERM is 15, so 143 is expected. The client therefore went on the request and did not have
    // to be killed.
    EXPECT_EQ(ours.Wait(std::chrono::seconds(10)), 128 + SIGTERM);
    EXPECT_TRUE(other.Running());
    ::kill(static_cast<pid_t>(other.pid), SIGKILL);
    // Collects the killed child, so that no finished process is left behind for the tests that
    // follow.
    other.Wait();
}

TEST(PurgelClientStop, KillsAClientThatIgnoresTheRequest)
{
    TestTree tree;
    CopyStandInClient(tree.install / "PlexaExplorer");
    // An ignored SIGTERM stays ignored across exec.
    struct sigaction ignore {
    }, old{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGTERM, &ignore, &old);
    // Started between the two sigaction calls, so the child inherits the ignored signal while the
    // test process gets its old handling back straight afterwards.
    Child stubborn = Start(tree.install / "PlexaExplorer", {"60"});
    ::sigaction(SIGTERM, &old, nullptr);
    ASSERT_TRUE(WaitUntil(
        [&] { return !plexa::os::FindUserProcessesByExecutable(S(tree.install / "PlexaExplorer")).empty(); }));
    TraceCapture trace;
    // A short wait of 100 ms, since this client will never react to SIGTERM and the default would
    // only slow the test down.
    StopInstalledClient(tree.install / "PlexaExplorer", std::chrono::milliseconds(100));
    // 128 + 9 = 137 shows that SIGKILL ended it, which a process cannot ignore.
    EXPECT_EQ(stubborn.Wait(std::chrono::seconds(10)), 128 + SIGKILL);
    EXPECT_TRUE(trace.Has("did not end: killed"));
}
