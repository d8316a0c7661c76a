// The lower-platform file on real files: what loads, what a save writes, and
// what survives it.
#include "gb28181/PlatformFile.h"
#include "settings/Settings.h"

#include <QSV_CommonHelper/EnumTables.h>

#include <QCL_CommonHelper/StringUtil.h>

#include <plexa_os/AtomicFile.h>
#include <plexa_os/Secrets.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace svcmgr::gb;

namespace {

// Each test gets an empty temporary folder, puts a platform file there as raw text or through
// Write, and checks both the records that Load returns and the bytes on disk. Load hands out
// pointers to the records it accepts and Write takes plain values, so the tests pass lists through
// Values in between. The key that encrypts passwords lies in the same folder, so no test depends
// on the key of another. Reading back usually goes through a second PlatformFile, which has to
// take everything from the disk.
class PlatformFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X characters in place, so it needs a writable string, and the
        // pattern holds the real folder name only after the call.
        std::string pattern = (fs::temp_directory_path() / "svcmgr_gb_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path Path() const { return dir_ / "GB28181PlatformDevice.xml"; }
    std::wstring WPath() const { return shared::UTF8ToUTF16(Path().string()); }
    void Put(const std::string &text) { ASSERT_TRUE(plexa::os::WriteFileAtomic(Path(), text)); }
    std::string Content() const { return plexa::os::ReadWholeFile(Path()).value_or("<missing>"); }
    fs::path dir_;
};

// Builds one record by joining text without escaping, so arguments must already be valid XML;
// extra takes whole first/second pairs and attrs whole attributes. The name is derived from the
// oid: "a" gives "n-a".
std::string Item(const char *oid, const char *model, const char *extra = "", const char *attrs = "")
{
    return std::string("<item type=\"RT_3RDRESOURCESERVER\" oid=\"") + oid + "\" name=\"n-" + oid +
           "\" Section=\"\" " + attrs + "><model>" + model + "</model><extra>" + extra + "</extra></item>";
}
std::string File(const std::string &items)
{
    return "<?xml version=\"1.0\"?><result version=\"1\"><GB28181PlatformDevice>" + items +
           "</GB28181PlatformDevice></result>";
}
// Copies the records out of the list's pointers, so later changes to the returned values do not
// reach the list.
std::vector<V3RD_RESOURCE_SERVER> Values(const PlatformList &list)
{
    std::vector<V3RD_RESOURCE_SERVER> out;
    for (const auto &p : list)
        out.push_back(*p);
    return out;
}

} // namespace

TEST_F(PlatformFileTest, RecordsOfAnotherModelAreKeptInTheirPlaces)
{
    // The model is compared with its case: "Gb28181" is not "GB28181", so record b is not loaded
    // although it differs in a single letter.
    Put(File(Item("a", "GB28181") + Item("b", "Gb28181", "<item><first>Password</first><second>x</second></item>") +
             Item("c", "GB28181")));
    PlatformFile file(WPath());
    PlatformList list = file.Load();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->oid, L"a");
    EXPECT_EQ(list[1]->oid, L"c");
    EXPECT_EQ(list[0]->type, RT_3RDRESOURCESERVER);
    // Only a and c are handed over, so b can reach the new file only from what PlatformFile keeps
    // itself.
    ASSERT_TRUE(file.Write(Values(list)));
    const std::string text = Content();
    const auto a = text.find("oid=\"a\""), b = text.find("oid=\"b\""), c = text.find("oid=\"c\"");
    ASSERT_NE(b, std::string::npos) << text;
    // Order matters as well as presence: b has to come out between its old neighbours and not at
    // the end.
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_NE(text.find("<model>Gb28181</model>"), std::string::npos);
    EXPECT_NE(text.find("<second>x</second>"), std::string::npos);
    // Deleting the page's first record keeps the other model's record.
    list.erase(list.begin());
    ASSERT_TRUE(file.Write(Values(list)));
    PlatformFile again(WPath());
    EXPECT_EQ(again.Load().size(), 1u);
    EXPECT_NE(Content().find("oid=\"b\""), std::string::npos);
}

TEST_F(PlatformFileTest, EmptyMissingOrBrokenFilesLoadNothingAndStayUntouched)
{
    const char *cases[] = {
        "<?xml version=\"1.0\"?><result version=\"1\"><GB28181PlatformDevice/></result>",
        "<?xml version=\"1.0\"?><result version=\"1\"/>",
        "<result><GB28181PlatformDevice><item",
        "",
    };
    for (const char *c : cases) {
        Put(c);
        PlatformFile file(WPath());
        EXPECT_TRUE(file.Load().empty()) << c;
        // Loading must not repair or rewrite a file it can make nothing of, so the bytes are
        // compared with what was put there.
        EXPECT_EQ(Content(), c);
    }
    fs::remove(Path());
    PlatformFile missing(WPath());
    EXPECT_TRUE(missing.Load().empty());
    EXPECT_FALSE(fs::exists(Path()));
}

TEST_F(PlatformFileTest, FieldsReadAsTheyStandOrAsDefaults)
{
    Put(File(Item("a", "GB28181",
                  "<item><first>SubIP</first><second>10.0.0.1</second></item>"
                  "<item><first>SubIP</first><second>10.0.0.2</second></item>"
                  "<item><first>GBID</first></item>") +
             Item("b", "GB28181", "", "order=\"7\" kvmID=\"3\"")));
    PlatformFile file(WPath());
    PlatformList list = file.Load();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->extra.at(L"SubIP"), L"10.0.0.1"); // the first of a key wins
    // A pair without a second element still creates its key, with an empty value; at() would throw
    // if the key were absent.
    EXPECT_EQ(list[0]->extra.at(L"GBID"), L"");
    // Record a carries neither attribute, so these are the defaults: -1 for order and 0 for kvmID.
    EXPECT_EQ(list[0]->order, -1);
    EXPECT_EQ(list[0]->kvmID, 0u);
    EXPECT_EQ(list[0]->name, L"n-a");
    EXPECT_EQ(list[1]->order, 7);
    EXPECT_EQ(list[1]->kvmID, 3u);
    ASSERT_TRUE(file.Write(Values(list)));
    const std::string text = Content();
    // The defaults are written out, so a record that came without order and kvmID has both after
    // one save.
    EXPECT_NE(text.find("<item type=\"RT_3RDRESOURCESERVER\" oid=\"a\" name=\"n-a\" Section=\"\" order=\"-1\" "
                        "kvmID=\"0\">"),
              std::string::npos)
        << text;
}

TEST_F(PlatformFileTest, TheWrittenLayout)
{
    PlatformFile file(WPath());
    // Saving no records where no file exists yet still creates one, with the empty list element
    // inside the result.
    ASSERT_TRUE(file.Write({}));
    EXPECT_EQ(Content(), "<?xml version=\"1.0\"?>\n<result version=\"1\">\n\t<GB28181PlatformDevice />\n</result>\n");

    V3RD_RESOURCE_SERVER r;
    r.oid = L"GB28181.HostIp.x";
    r.type = RT_3RDRESOURCESERVER;
    r.name = L"a<b&\"c";
    r.model = L"GB28181";
    // The keys go in unsorted so that the loop below can tell sorted output from output in
    // insertion order.
    for (const wchar_t *k : {L"SubPort", L"DeviceName", L"SubIP", L"GBID", L"InviteType", L"SubID", L"ProtocolType"})
        r.extra[k] = L"v";
    ASSERT_TRUE(file.Write({r}));
    const std::string text = Content();
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_NE(text.find("\t\t<item type=\"RT_3RDRESOURCESERVER\" oid=\"GB28181.HostIp.x\" name=\"a&lt;b&amp;&quot;c\""),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\t\t\t<model>GB28181</model>\n"), std::string::npos) << text;
    // Each key must be found further on than the one before it, which together proves the
    // alphabetical order of the whole list.
    size_t last = 0;
    for (const char *k : {"DeviceName", "GBID", "InviteType", "ProtocolType", "SubID", "SubIP", "SubPort"}) {
        const size_t at = text.find(std::string("<first>") + k + "</first>");
        ASSERT_NE(at, std::string::npos) << k;
        EXPECT_GT(at, last) << k;
        last = at;
    }
    PlatformFile back(WPath());
    PlatformList list = back.Load();
    ASSERT_EQ(list.size(), 1u);
    // The name went out as a&lt;b&amp;&quot;c and has to come back with its three special
    // characters restored.
    EXPECT_EQ(list[0]->name, L"a<b&\"c");
}

TEST_F(PlatformFileTest, AUtf16FileReadsLikeItsUtf8FormAndIsSavedAsUtf8)
{
    const std::string utf8 = File(Item("\xE4\xB8\xAD", "GB28181"));
    // UTF-16LE with a byte-order mark, the declaration naming no encoding.
    std::string bytes = "\xFF\xFE";
    // Each character becomes two bytes, the low one first: U+4E2D is appended as 2D and then 4E.
    // The ASCII characters get a zero high byte, which std::string carries because it keeps its
    // own length.
    for (wchar_t ch : shared::UTF8ToUTF16(utf8)) { // no character beyond the BMP here
        bytes.push_back(static_cast<char>(ch & 0xff));
        bytes.push_back(static_cast<char>((ch >> 8) & 0xff));
    }
    Put(bytes);
    PlatformFile file(WPath());
    PlatformList list = file.Load();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->oid, L"\u4e2d");
    ASSERT_TRUE(file.Write(Values(list)));
    const std::string text = Content();
    // Finding the declaration at position 0 also shows that no byte-order mark was carried over
    // into the saved file.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\"?>", 0), 0u);
    EXPECT_NE(text.find("oid=\"\xE4\xB8\xAD\""), std::string::npos);
}

TEST_F(PlatformFileTest, AReaderNeverSeesATornFile)
{
    std::vector<V3RD_RESOURCE_SERVER> many(200);
    for (size_t i = 0; i < many.size(); ++i) {
        many[i].oid = L"GB28181.HostIp." + std::to_wstring(i);
        many[i].model = L"GB28181";
        many[i].extra[L"SubIP"] = L"127.0.0.1";
    }
    PlatformFile file(WPath());
    // The first write comes before the reader starts, so a load that returns anything but 200
    // records cannot be blamed on a file that did not exist yet.
    ASSERT_TRUE(file.Write(many));
    std::atomic<bool> done{false};
    std::atomic<int> torn{0}, reads{0};
    std::thread reader([&] {
        while (!done) {
            // A new object for every round makes each load go to the disk while the main thread
            // keeps replacing the file. The vector itself is not changed during this time; the
            // reader uses just its size.
            PlatformFile r(WPath());
            if (r.Load().size() != many.size())
                ++torn;
            ++reads;
        }
    });
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(file.Write(many));
    done = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    // Without at least one completed read, a torn count of zero would prove nothing.
    EXPECT_GT(reads.load(), 0);
}

// The digest passwords are secrets: the file is private and each password
// goes in secret-box form under the key beside it; a file an older manager
// wrote (world-readable, passwords in clear) is read as it stands and
// rewritten private and encrypted; a password this key cannot open stays
// as stored.
TEST_F(PlatformFileTest, PasswordsAreStoredEncryptedInAPrivateFile)
{
    // A second key in a subfolder produces a password in the proper stored form that the key
    // beside the platform file cannot open.
    auto otherKey = plexa::os::SecretBox::Open(dir_ / "other" / "key");
    ASSERT_TRUE(otherKey);
    const std::string foreign = otherKey->Protect("theirs");
    Put(File(Item("a", "GB28181", "<item><first>Password</first><second>s3cret-a</second></item>") +
             Item("b", "GB28181", ("<item><first>Password</first><second>" + foreign + "</second></item>").c_str())));
    // Sets the mode explicitly, so the 0600 expected after the save must come from Write and not
    // from the way the test created the file.
    ASSERT_EQ(::chmod(Path().c_str(), 0644), 0);
    PlatformFile file(WPath());
    PlatformList list = file.Load();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->extra[L"Password"], L"s3cret-a");
    // The password that cannot be opened is shown as its stored text, which is what lets the save
    // hand it back unchanged.
    EXPECT_EQ(list[1]->extra[L"Password"], shared::UTF8ToUTF16(foreign));
    std::vector<V3RD_RESOURCE_SERVER> values = Values(list);
    // The added record covers a password typed in the page, beside one read in clear and one under
    // another key.
    values.push_back(values[0]);
    values.back().oid = L"c";
    values.back().extra[L"Password"] = L"typed-c";
    ASSERT_TRUE(file.Write(values));

    struct stat st {};
    ASSERT_EQ(::stat(Path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((dir_ / "ServiceMgrConfig.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string text = Content();
    EXPECT_EQ(text.find("s3cret-a"), std::string::npos) << text;
    EXPECT_EQ(text.find("typed-c"), std::string::npos) << text;
    // The foreign text has to appear exactly as before; encrypting it again would leave a value
    // that its own key no longer turns into the password.
    EXPECT_NE(text.find(foreign), std::string::npos) << text;
    auto box = plexa::os::SecretBox::Open(dir_ / "ServiceMgrConfig.key");
    ASSERT_TRUE(box);
    PlatformFile back(WPath());
    PlatformList again = back.Load();
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(again[0]->extra[L"Password"], L"s3cret-a");
    EXPECT_EQ(again[2]->extra[L"Password"], L"typed-c");
    // Each stored in the form the service opens with the key beside the file.
    std::size_t sealed = 0;
    // Walks through every stored password by its prefix and cuts each one at the next '<', where
    // the element's text ends. The foreign one is passed over because this key cannot open it,
    // which leaves a and c, hence the count of 2.
    for (std::size_t at = text.find("enc1:"); at != std::string::npos; at = text.find("enc1:", at + 1)) {
        const std::string stored = text.substr(at, text.find('<', at) - at);
        if (stored != foreign) {
            EXPECT_TRUE(box->Unprotect(stored).has_value()) << stored;
            ++sealed;
        }
    }
    EXPECT_EQ(sealed, 2u);
}

// The services read the file as their own user: a file root makes is given
// to that user, as the machine key is; an existing file keeps its owner.
TEST_F(PlatformFileTest, ANewFileBelongsToTheServicesUser)
{
    // Only root can give a file to another user, so without root the ownership checks could not
    // succeed.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    const passwd *nobody = ::getpwnam("nobody");
    if (!nobody)
        GTEST_SKIP() << "no user nobody";
    // The id is copied at once because getpwnam returns a pointer to storage that a later lookup
    // may overwrite.
    const uid_t uid = nobody->pw_uid;
    svcmgr::settings::SetServiceUser("nobody");
    // The service user is a setting shared by the whole process. A destructor puts it back even
    // when a failed ASSERT returns early, so later tests do not run with "nobody".
    struct Restore {
        ~Restore() { svcmgr::settings::SetServiceUser("plexa"); }
    } restore;
    V3RD_RESOURCE_SERVER r;
    r.oid = L"a";
    r.model = L"GB28181";
    r.extra[L"Password"] = L"p";
    PlatformFile file(WPath());
    ASSERT_TRUE(file.Write({r}));
    struct stat st {};
    ASSERT_EQ(::stat(Path().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, uid);
    ASSERT_EQ(::stat((dir_ / "ServiceMgrConfig.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, uid);
    // (the key goes back to root: the secret box refuses a key of another user)
    ASSERT_EQ(::chown((dir_ / "ServiceMgrConfig.key").c_str(), 0, 0), 0);
    // The file now belongs to root while the service user is still "nobody", so the second write
    // can tell the two rules apart: if it treated the file as new, the owner would be "nobody"
    // again.
    ASSERT_EQ(::chown(Path().c_str(), 0, 0), 0);
    ASSERT_TRUE(file.Write({r}));
    ASSERT_EQ(::stat(Path().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u) << "an existing file keeps its owner";
}
