// Secrets: AES-GCM round trip, tamper detection, wrong key, the key file's
// creation and permissions; password hashes verify and reject.
#include <plexa_os/Secrets.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace plexa::os;

namespace {

class SecretsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "plexa_secret_XXXXXX").string();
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

TEST_F(SecretsTest, RoundTripWithAKeyFileCreatedOnFirstUse)
{
    fs::path keyFile = dir_ / "sub" / "secret.key";
    std::string error;
    auto box = SecretBox::Open(keyFile, &error);
    ASSERT_TRUE(box) << error;
    struct stat st {};
    ASSERT_EQ(stat(keyFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);

    for (std::string plain : {std::string(), std::string("admin"), std::string("p\0ss w\xC3\xB6rd", 10)}) {
        std::string sealed = box->Protect(plain);
        EXPECT_TRUE(SecretBox::IsProtected(sealed));
        if (!plain.empty()) {
            EXPECT_EQ(sealed.find(plain), std::string::npos);
        }
        EXPECT_EQ(box->Unprotect(sealed), plain);
    }
    // Same text twice: different nonces, different stored forms.
    EXPECT_NE(box->Protect("x"), box->Protect("x"));
    // A second open reads the same key.
    auto again = SecretBox::Open(keyFile);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Unprotect(box->Protect("camera")), "camera");
}

TEST_F(SecretsTest, TamperedTextsAndWrongKeysAreRejected)
{
    auto box = SecretBox::Open(dir_ / "a.key");
    auto other = SecretBox::Open(dir_ / "b.key");
    ASSERT_TRUE(box && other);
    const std::string sealed = box->Protect("device password");

    EXPECT_FALSE(other->Unprotect(sealed));
    // The last base64 group may carry padding bits that decode to nothing, so
    // the flipped positions stay clear of it.
    for (size_t pos : {size_t(5), sealed.size() / 2, sealed.size() - 5}) {
        std::string bad = sealed;
        bad[pos] = bad[pos] == 'A' ? 'B' : 'A';
        EXPECT_FALSE(box->Unprotect(bad)) << pos;
    }
    EXPECT_FALSE(box->Unprotect(sealed.substr(0, sealed.size() - 4)));
    EXPECT_FALSE(box->Unprotect("enc1:"));
    EXPECT_FALSE(box->Unprotect("enc1:!!!!"));
    EXPECT_FALSE(box->Unprotect("device password"));
}

TEST_F(SecretsTest, KeyFileOpenToOthersIsRefused)
{
    fs::path keyFile = dir_ / "k.key";
    ASSERT_TRUE(SecretBox::Open(keyFile));
    fs::permissions(keyFile, fs::perms::group_read, fs::perm_options::add);
    std::string error;
    EXPECT_FALSE(SecretBox::Open(keyFile, &error));
    EXPECT_NE(error.find("others"), std::string::npos) << error;
}

TEST(Passwords, HashVerifyAndReject)
{
    const std::string stored = HashPassword("s3cret!", 1000);
    EXPECT_EQ(stored.rfind("pbkdf2-sha256$1000$", 0), 0u) << stored;
    EXPECT_TRUE(IsPasswordHash(stored));
    EXPECT_TRUE(VerifyPassword("s3cret!", stored));
    EXPECT_FALSE(VerifyPassword("s3cret", stored));
    EXPECT_FALSE(VerifyPassword("", stored));
    // Salted: the same password hashes differently each time.
    EXPECT_NE(HashPassword("s3cret!", 1000), stored);

    const char *broken[] = {
        "s3cret!", // a clear-text password is not a hash
        "pbkdf2-sha256$",
        "pbkdf2-sha256$abc$AAAA$AAAA",
        "pbkdf2-sha256$0$AAAA$AAAA",
        "pbkdf2-sha256$999999999$AAAA$AAAA", // absurd work factor refused
        "pbkdf2-sha256$1000$AAAA$AAAA",      // hash of the wrong length
    };
    for (const char *b : broken)
        EXPECT_FALSE(VerifyPassword("s3cret!", b)) << b;
}

TEST(Base64, RoundTripAndRejects)
{
    for (std::string s : {"", "f", "fo", "foo", "foob", "fooba", "foobar"})
        EXPECT_EQ(Base64Decode(Base64Encode(s)), s);
    EXPECT_EQ(Base64Encode("foobar"), "Zm9vYmFy");
    EXPECT_EQ(Base64Encode("fo"), "Zm8=");
    for (const char *bad : {"Zm8", "Zm=8", "Z===", "Zm8=Zm8=", "Zm*="})
        EXPECT_FALSE(Base64Decode(bad)) << bad;
}

} // namespace
