// Secrets: AES-GCM round trip, tamper detection, wrong key, the key file's
// creation and permissions; password hashes verify and reject; the key
// derivation gives the published PBKDF2-HMAC-SHA256 bytes and libcrypto's.
#include <plexa_os/Secrets.h>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;
using namespace plexa::os;

namespace {

// Exercises sealed secrets, password hashes, the key derivation and the base64 codec through their
// public functions. The box tests share a fixture that gives each of them a fresh temporary folder
// for its key files, while the other tests work in memory. A box seals a text under the key held
// in its file; a box with the same key must open it again, and a foreign key or an altered text
// must give an empty result. The derivation is held against fixed vectors and against libcrypto,
// because stored password hashes stay usable just as long as its output does not change.
class SecretsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X's in place, so the pattern has to be a writable string, and
        // it holds the real folder name after the call.
        std::string pattern = (fs::temp_directory_path() / "plexa_secret_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override
    {
        // With an error code, a failed removal does not throw out of the teardown.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path dir_;
};

TEST_F(SecretsTest, RoundTripWithAKeyFileCreatedOnFirstUse)
{
    // The folder "sub" does not exist yet, so Open has to make the parent folder as well as the
    // file.
    fs::path keyFile = dir_ / "sub" / "secret.key";
    std::string error;
    auto box = SecretBox::Open(keyFile, &error);
    ASSERT_TRUE(box) << error;
    struct stat st {};
    ASSERT_EQ(stat(keyFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);

    // The explicit length 10 keeps the zero byte inside the text: p, NUL, s, s, space, w, the two
    // bytes of the umlaut, r, d. Without it the string would end after "p".
    for (std::string plain : {std::string(), std::string("admin"), std::string("p\0ss w\xC3\xB6rd", 10)}) {
        std::string sealed = box->Protect(plain);
        EXPECT_TRUE(SecretBox::IsProtected(sealed));
        // An empty text is found at position 0 of every string, so this check would fail for it.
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
    // Sealed by the first box and opened by the second, which works only if both hold the same
    // key.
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
        // 'A' turns into 'B' and everything else into 'A', so the character is sure to change and
        // stays in the base64 alphabet. Position 5 is the first one after the five characters of
        // "enc1:".
        std::string bad = sealed;
        bad[pos] = bad[pos] == 'A' ? 'B' : 'A';
        EXPECT_FALSE(box->Unprotect(bad)) << pos;
    }
    // Four characters are one whole base64 group, so the rest still has a well-formed length and
    // the refusal has to come from the decoded contents.
    EXPECT_FALSE(box->Unprotect(sealed.substr(0, sealed.size() - 4)));
    // No payload, a payload outside the base64 alphabet, and a text without the prefix: each gives
    // an empty result.
    EXPECT_FALSE(box->Unprotect("enc1:"));
    EXPECT_FALSE(box->Unprotect("enc1:!!!!"));
    EXPECT_FALSE(box->Unprotect("device password"));
}

TEST_F(SecretsTest, KeyFileOpenToOthersIsRefused)
{
    fs::path keyFile = dir_ / "k.key";
    ASSERT_TRUE(SecretBox::Open(keyFile));
    // Group read on top of 0600 makes 0640; this one extra bit is enough for the refusal.
    fs::permissions(keyFile, fs::perms::group_read, fs::perm_options::add);
    std::string error;
    EXPECT_FALSE(SecretBox::Open(keyFile, &error));
    EXPECT_NE(error.find("others"), std::string::npos) << error;
}

TEST(Passwords, HashVerifyAndReject)
{
    // The count is written into the stored text, and VerifyPassword takes it from there, as it has
    // no parameter for it.
    const std::string stored = HashPassword("s3cret!", 1000);
    EXPECT_EQ(stored.rfind("pbkdf2-sha256$1000$", 0), 0u) << stored;
    EXPECT_TRUE(IsPasswordHash(stored));
    EXPECT_TRUE(VerifyPassword("s3cret!", stored));
    EXPECT_FALSE(VerifyPassword("s3cret", stored));
    EXPECT_FALSE(VerifyPassword("", stored));
    // Salted: the same password hashes differently each time.
    EXPECT_NE(HashPassword("s3cret!", 1000), stored);

    // "AAAA" is valid base64 for three zero bytes, so the last entry fails on its hash length, not
    // on its encoding.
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

namespace {

// Two digits per byte, high half first: 0x4d gives "4d". The bytes must be unsigned, or those from
// 0x80 up would index before the table.
std::string Hex(const unsigned char *p, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

} // namespace

TEST(Passwords, KeyDerivationGivesThePublishedVectors)
{
    // PBKDF2-HMAC-SHA256 test vectors of RFC 7914, section 11.
    struct Vector {
        const char *password, *salt;
        int iterations;
        const char *hex;
    } vectors[] = {
        {"passwd", "salt", 1,
         "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
         "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
        {"Password", "NaCl", 80000,
         "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
         "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d"},
    };
    for (const Vector &v : vectors) {
        // 64 bytes are two SHA-256 digests, so the second output block is checked too.
        unsigned char out[64];
        ASSERT_TRUE(Pbkdf2HmacSha256(v.password, v.salt, v.iterations, out, sizeof out)) << v.password;
        EXPECT_EQ(Hex(out, sizeof out), v.hex) << v.password;
    }
}

TEST(Passwords, KeyDerivationMatchesLibcrypto)
{
    // Passwords about the HMAC block (64 bytes: padded, exact, hashed first),
    // empty and long salts, lengths within, at and across a digest.
    const std::string passwords[] = {"", "p", std::string(63, 'a'), std::string(64, 'b'), std::string(65, 'c'),
                                     std::string(200, '\xfe')};
    const std::string salts[] = {"", "s", std::string(55, 'x'), std::string(64, 'y'), std::string(130, 'z')};
    const int counts[] = {1, 2, 3, 1000};
    const size_t lengths[] = {1, 20, 32, 33, 64};
    for (const auto &password : passwords)
        for (const auto &salt : salts)
            for (int count : counts)
                for (size_t length : lengths) {
                    unsigned char mine[64], theirs[64];
                    ASSERT_TRUE(Pbkdf2HmacSha256(password, salt, count, mine, length));
                    ASSERT_EQ(PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                                                reinterpret_cast<const unsigned char *>(salt.data()),
                                                static_cast<int>(salt.size()), count, EVP_sha256(),
                                                static_cast<int>(length), theirs),
                              1);
                    EXPECT_EQ(Hex(mine, length), Hex(theirs, length))
                        << password.size() << " " << salt.size() << " " << count << " " << length;
                }
}

TEST(Passwords, KeyDerivationRefusesBadCountsAndLengths)
{
    // The buffer is larger than the 65 bytes asked for below, so that refusal concerns the length
    // limit and not the room available.
    unsigned char out[80] = {};
    EXPECT_FALSE(Pbkdf2HmacSha256("pw", "salt", 0, out, 32));
    EXPECT_FALSE(Pbkdf2HmacSha256("pw", "salt", -5, out, 32));
    EXPECT_FALSE(Pbkdf2HmacSha256("pw", "salt", 1, out, 0));
    EXPECT_FALSE(Pbkdf2HmacSha256("pw", "salt", 1, out, 65));
    EXPECT_FALSE(Pbkdf2HmacSha256("pw", "salt", 1, nullptr, 32));
}

TEST(Passwords, AHashStoredByTheEarlierDerivationStillVerifies)
{
    // Made by HashPassword when the derivation was libcrypto's
    // PKCS5_PBKDF2_HMAC, at the default count.
    const std::string stored =
        "pbkdf2-sha256$120000$87g3z+9GQtmfjvJqEjHSwA==$YH89bVLPCy7qjIYbYldqedu4GSB4+CtqgaNPmSAAzhM=";
    EXPECT_TRUE(VerifyPassword("operator-Pass 7", stored));
    EXPECT_FALSE(VerifyPassword("operator-Pass 8", stored));
    // A trailing space counts: the password is not trimmed before it is hashed.
    EXPECT_FALSE(VerifyPassword("operator-Pass 7 ", stored));
}

TEST(Base64, RoundTripAndRejects)
{
    // Lengths 0 to 6 go through each padding case twice or more: none for 0, 3 and 6, "==" for 1
    // and 4, "=" for 2 and 5.
    for (std::string s : {"", "f", "fo", "foo", "foob", "fooba", "foobar"})
        EXPECT_EQ(Base64Decode(Base64Encode(s)), s);
    EXPECT_EQ(Base64Encode("foobar"), "Zm9vYmFy");
    EXPECT_EQ(Base64Encode("fo"), "Zm8=");
    // In order: padding missing, padding inside a group, a single character in a group, text after
    // the padding, and a character outside the alphabet.
    for (const char *bad : {"Zm8", "Zm=8", "Z===", "Zm8=Zm8=", "Zm*="})
        EXPECT_FALSE(Base64Decode(bad)) << bad;
}

} // namespace
