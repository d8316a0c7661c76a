// The shared settings file as the manager reads and writes it, on real files
// in a folder of the test: items kept, fragments merged, keys compared as
// data, owner kept, and no write lost while another process writes too.
#include "settings/Settings.h"

#include <plexa_os/AtomicFile.h>
#include <plexa_os/Secrets.h>

#include <QCL_CommonHelper/StringUtil.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <pwd.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace svcmgr::settings;

namespace {

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "svcmgr_settings_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        SetFolder(shared::UTF8ToUTF16(dir_.string()));
        // The key and files stay this root-run test's own, whatever accounts
        // the machine has.
        SetServiceUser("no-such-user-of-this-test");
    }
    void TearDown() override
    {
        SetFolder(L"");
        SetServiceUser("plexa");
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path File() const { return dir_ / "ServiceMgrConfig.xml"; }
    void Put(const std::string &text) { ASSERT_TRUE(plexa::os::WriteFileAtomic(File(), text)); }
    std::string Content() const { return plexa::os::ReadWholeFile(File()).value_or("<missing>"); }
    std::wstring Read(const std::wstring &key, const std::wstring &def = L"<default>")
    {
        std::wstring v = def;
        ReadConfigValue(key, L"", kSettingsFile, v);
        return v;
    }
    fs::path dir_;
};

const char *kBase = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                    "<!-- shared settings -->\n"
                    "<result>\n"
                    "   <config>\n"
                    "      <item oid=\"A\" value=\"1\"/>\n"
                    "      <!-- keep me -->\n"
                    "      <item oid=\"SERVERIP\">\n"
                    "         <serverip>\n"
                    "            <item value=\"0.0.0.0:8989\"/>\n"
                    "         </serverip>\n"
                    "         <other keep=\"yes\"/>\n"
                    "      </item>\n"
                    "   </config>\n"
                    "</result>\n";

} // namespace

TEST_F(SettingsFile, ValueWritesKeepTheRestOfTheFile)
{
    const struct {
        const char *what;
        const char *file;
        const wchar_t *key;
        const wchar_t *value;
        const char *expectInFile; // a text the written file holds
    } cases[] = {
        {"a new key is appended last, oid then value", kBase, L"NEW", L"x",
         "      <item oid=\"NEW\" value=\"x\" />\n   </config>"},
        {"an existing key changes in place", kBase, L"A", L"2", "<item oid=\"A\" value=\"2\" />\n      <!-- keep me -->"},
        {"comments and the declaration stay", kBase, L"A", L"3",
         "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- shared settings -->\n<result>"},
        {"an item without value gets one, no second item", kBase, L"SERVERIP", L"v",
         "<item oid=\"SERVERIP\" value=\"v\">\n         <serverip>"},
        {"a file without declaration gets version 1.0", "<result><config/></result>", L"K", L"v",
         "<?xml version=\"1.0\"?>\n<result>\n   <config>\n      <item oid=\"K\" value=\"v\" />"},
        {"a key with an apostrophe is data", kBase, L"it's", L"q", "<item oid=\"it's\" value=\"q\" />"},
        {"a key with a bracket is data", kBase, L"a]b", L"q", "<item oid=\"a]b\" value=\"q\" />"},
    };
    for (const auto &c : cases) {
        Put(c.file);
        ASSERT_TRUE(WriteConfigValue(kSettingsFile, c.key, c.value)) << c.what;
        const std::string text = Content();
        EXPECT_NE(text.find(c.expectInFile), std::string::npos) << c.what << "\n" << text;
        EXPECT_EQ(text.find('\r'), std::string::npos) << c.what;
        EXPECT_EQ(Read(c.key), c.value) << c.what;
        if (std::string(c.file) == kBase) { // the rest of the file survives
            EXPECT_NE(text.find("<!-- keep me -->"), std::string::npos) << c.what;
            EXPECT_NE(text.find("<other keep=\"yes\" />"), std::string::npos) << c.what;
        }
    }
    // The apostrophe's item is not mistaken for any other.
    Put(kBase);
    ASSERT_TRUE(WriteConfigValue(kSettingsFile, L"x' or '1'='1", L"evil"));
    EXPECT_EQ(Read(L"A"), L"1");
}

TEST_F(SettingsFile, AMissingFileKeepsTheDefaultAndIsNeverCreated)
{
    EXPECT_EQ(Read(L"A", L"dflt"), L"dflt");
    EXPECT_FALSE(WriteConfigValue(kSettingsFile, L"A", L"1"));
    EXPECT_FALSE(WriteConfigItemXml(L"A", kSettingsFile, L"<x><y/></x>"));
    EXPECT_FALSE(WriteMasterPassword(L"secret"));
    EXPECT_FALSE(fs::exists(File()));
    EXPECT_FALSE(fs::exists(dir_ / "ServiceMgrConfig.key"));
    std::wstring xml = L"untouched";
    ReadConfigItemXml(kSettingsFile, L"A", xml);
    EXPECT_EQ(xml, L"untouched");
    // A broken file is left as it is.
    Put("<result><config>");
    EXPECT_FALSE(WriteConfigValue(kSettingsFile, L"A", L"1"));
    EXPECT_EQ(Content(), "<result><config>");
    EXPECT_EQ(Read(L"A", L"dflt"), L"dflt");
}

TEST_F(SettingsFile, FragmentsReplaceTheChildrenOfTheirNamesOneByOne)
{
    const struct {
        const char *what;
        const wchar_t *key;
        const wchar_t *fragment;
        bool written;
        std::vector<std::string> present, absent;
    } cases[] = {
        {"serverip replaced, the other child kept", L"SERVERIP",
         L"<x><serverip><item value=\"0.0.0.0:9000\"/></serverip></x>", true,
         {"0.0.0.0:9000", "<other keep=\"yes\" />"}, {"0.0.0.0:8989"}},
        {"two children of one name leave the copy of the second", L"SERVERIP",
         L"<x><serverip><item value=\"first\"/></serverip><serverip><item value=\"second\"/></serverip></x>", true,
         {"second", "<other keep=\"yes\" />"}, {"first", "0.0.0.0:8989"}},
        {"a missing item is appended with its oid", L"NEWITEM", L"<x><list><item value=\"a\"/></list></x>", true,
         {"<item oid=\"NEWITEM\">\n         <list>"}, {}},
        {"an empty fragment writes nothing", L"NEWITEM", L"", false, {}, {"NEWITEM"}},
        {"a malformed fragment writes nothing", L"SERVERIP", L"<x><serverip>", false, {"0.0.0.0:8989"}, {}},
    };
    for (const auto &c : cases) {
        Put(kBase);
        EXPECT_EQ(WriteConfigItemXml(c.key, kSettingsFile, c.fragment), c.written) << c.what;
        const std::string text = Content();
        for (const auto &p : c.present)
            EXPECT_NE(text.find(p), std::string::npos) << c.what << ": " << p << "\n" << text;
        for (const auto &a : c.absent)
            EXPECT_EQ(text.find(a), std::string::npos) << c.what << ": " << a << "\n" << text;
        if (!c.written) {
            EXPECT_EQ(text, kBase) << c.what;
        }
    }
}

TEST_F(SettingsFile, TheItemIsReadBackAsXml)
{
    Put(kBase);
    std::wstring xml;
    ReadConfigItemXml(kSettingsFile, L"SERVERIP", xml);
    EXPECT_NE(xml.find(L"<item oid=\"SERVERIP\">"), std::wstring::npos);
    EXPECT_NE(xml.find(L"\t<serverip>"), std::wstring::npos);
}

TEST_F(SettingsFile, ThePasswordIsStoredEncryptedUnderTheMachineKey)
{
    Put(kBase);
    ASSERT_TRUE(WriteMasterPassword(L"pa\"ss&<word"));
    const std::wstring stored = Read(kMasterPassword);
    ASSERT_EQ(stored.rfind(L"enc1:", 0), 0u);
    auto box = plexa::os::SecretBox::Open(dir_ / "ServiceMgrConfig.key");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->Unprotect(shared::UTF16ToUTF8(stored)).value_or("?"), "pa\"ss&<word");
    struct stat st {};
    ASSERT_EQ(::stat((dir_ / "ServiceMgrConfig.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadMasterPassword(), L"pa\"ss&<word");

    // Written before in the clear, or under another key: the text itself.
    ASSERT_TRUE(WriteConfigValue(kSettingsFile, kMasterPassword, L"plain"));
    EXPECT_EQ(ReadMasterPassword(), L"plain");
    auto other = plexa::os::SecretBox::Open(dir_ / "other.key");
    ASSERT_TRUE(other);
    const std::string foreign = other->Protect("x");
    ASSERT_TRUE(WriteConfigValue(kSettingsFile, kMasterPassword, shared::UTF8ToUTF16(foreign)));
    EXPECT_EQ(ReadMasterPassword(), shared::UTF8ToUTF16(foreign));
}

// The key root makes is given to the services' user; one that existed keeps
// its owner.
TEST_F(SettingsFile, ANewMachineKeyBelongsToTheServicesUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    passwd *nobody = ::getpwnam("nobody");
    if (!nobody)
        GTEST_SKIP() << "no user nobody";
    const uid_t uid = nobody->pw_uid;
    SetServiceUser("nobody");
    Put(kBase);
    ASSERT_TRUE(WriteMasterPassword(L"x"));
    struct stat st {};
    ASSERT_EQ(::stat((dir_ / "ServiceMgrConfig.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, uid);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::chown((dir_ / "ServiceMgrConfig.key").c_str(), 0, 0), 0);
    ASSERT_TRUE(WriteMasterPassword(L"y"));
    ASSERT_EQ(::stat((dir_ / "ServiceMgrConfig.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    // A user that does not exist leaves the key to root.
    SetServiceUser("no-such-user-of-this-test");
    fs::remove(dir_ / "ServiceMgrConfig.key");
    ASSERT_TRUE(WriteMasterPassword(L"z"));
    ASSERT_EQ(::stat((dir_ / "ServiceMgrConfig.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    SetServiceUser("plexa");
}

TEST_F(SettingsFile, ASaveKeepsTheOwnerGroupAndModeOfTheFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the file to another user";
    Put(kBase);
    ASSERT_EQ(::chown(File().c_str(), 4711, 4712), 0);
    ASSERT_EQ(::chmod(File().c_str(), 0640), 0);
    ASSERT_TRUE(WriteConfigValue(kSettingsFile, L"A", L"9"));
    ASSERT_TRUE(WriteConfigItemXml(L"SERVERIP", kSettingsFile, L"<x><serverip/></x>"));
    struct stat st {};
    ASSERT_EQ(::stat(File().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4711u);
    EXPECT_EQ(st.st_gid, 4712u);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// The manager runs as root and saves into the services' account's folder:
// a link the account planted in place of the settings file is not followed.
// The save fails, the file the link names (another user's) is neither read
// into the save nor changed, and the link stays a link.
TEST_F(SettingsFile, ASaveFollowsNoLinkPlantedInPlaceOfTheFile)
{
    const fs::path other = dir_ / "elsewhere";
    fs::create_directories(other);
    const fs::path target = other / "another.xml";
    ASSERT_TRUE(plexa::os::WriteFileAtomic(target, kBase, nullptr, 0640));
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(target.c_str(), 4711, 4712), 0);
    }
    fs::create_symlink(target, File());
    EXPECT_FALSE(WriteConfigValue(kSettingsFile, L"A", L"9"));
    EXPECT_FALSE(WriteConfigItemXml(L"SERVERIP", kSettingsFile, L"<x><serverip/></x>"));
    EXPECT_TRUE(fs::is_symlink(File()));
    EXPECT_EQ(plexa::os::ReadWholeFile(target).value_or(""), kBase);
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    if (::geteuid() == 0) {
        EXPECT_EQ(st.st_uid, 4711u);
    }
    // No temporary file was left beside the link.
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir_))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"ServiceMgrConfig.xml", "ServiceMgrConfig.xml.lock", "elsewhere"}));
}

// A service process rewrites its init status while the pages save: each
// writer finds its own last value every time (no update lost) and every read
// meets a whole file.
TEST_F(SettingsFile, WritesOfTwoProcessesLoseNothing)
{
    Put(kBase);
    // Every write waits for the other process's write (the file's lock) and
    // for its own flush to disk: a few hundred of them already take turns
    // many times, and still fit a disk that other builds keep busy.
    constexpr int kRounds = 200;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int lost = 0;
        for (int i = 0; i < kRounds; ++i) {
            const std::wstring mine = std::to_wstring(i % 2);
            if (!WriteConfigValue(kSettingsFile, L"PREVIEW_SRV_INIT_STATUS", mine) ||
                Read(L"PREVIEW_SRV_INIT_STATUS") != mine)
                ++lost;
        }
        ::_exit(lost == 0 ? 0 : 1);
    }
    // This process writes until the other one has ended, so that each of the
    // other's writes falls among writes of this one, however the two are
    // scheduled; the bound only ends a run whose other process hangs.
    int lost = 0, torn = 0, written = 0, status = 0;
    pid_t ended = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (written < kRounds || ended == 0) {
        const std::wstring mine = std::to_wstring(1025 + written);
        if (!WriteConfigValue(kSettingsFile, L"GB28181_SRV_PORT", mine) || Read(L"GB28181_SRV_PORT") != mine)
            ++lost;
        if (Read(L"A") != L"1")
            ++torn;
        ++written;
        if (ended == 0)
            ended = ::waitpid(child, &status, WNOHANG);
        if (ended == 0 && std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ended = ::waitpid(child, &status, 0);
            ADD_FAILURE() << "the other process did not end its writes within 90 s";
        }
    }
    ASSERT_EQ(ended, child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process lost a value";
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(Read(L"GB28181_SRV_PORT"), std::to_wstring(1025 + written - 1));
    EXPECT_EQ(Read(L"PREVIEW_SRV_INIT_STATUS"), std::to_wstring((kRounds - 1) % 2));
}
