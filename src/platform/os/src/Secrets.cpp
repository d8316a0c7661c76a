// AES-256-GCM secrets and PBKDF2 password hashes over libcrypto (see Secrets.h).
#include <plexa_os/Secrets.h>
#include <plexa_os/Paths.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace plexa::os {
namespace {

// Besides marking protected text, this prefix is authenticated along with the ciphertext in
// Protect and Unprotect. Changing it makes texts already stored unreadable.
constexpr std::string_view kEncPrefix = "enc1:";
// A stored hash is this prefix, the iteration count, the salt and the hash, the last three
// separated by '$'. Base64 has no '$' in its alphabet, so the fields split without escaping.
constexpr std::string_view kHashPrefix = "pbkdf2-sha256$";
constexpr size_t kKeyBytes = 32, kNonceBytes = 12, kTagBytes = 16, kSaltBytes = 16, kHashBytes = 32;
constexpr int kMaxIterations = 10'000'000; // a stored text cannot make a check take minutes

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// The result is false in every case, so a failing function can set the message and return in one
// statement. A null error means that the caller wants no message.
bool SetError(std::string *error, const std::string &text)
{
    if (error)
        *error = text;
    return false;
}

bool ReadKey(const fs::path &file, std::array<unsigned char, 32> &key, std::string *error)
{
    // O_NOFOLLOW makes the open fail when the key file itself is a symbolic link.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return SetError(error, "cannot open key file " + file.string() + ": " + std::strerror(errno));
    // The checks use the open descriptor, not the path, so they apply to the very file that is
    // read below even if the name is replaced meanwhile.
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    // Any permission bit for group or others is refused: mode 0640 leaves 040 under the mask, mode
    // 0600 leaves 0.
    if (ok && (st.st_mode & 077)) {
        ::close(fd);
        return SetError(error, "key file " + file.string() + " is readable or writable by others");
    }
    // A key owned by root is accepted as well as one owned by the effective user.
    if (ok && st.st_uid != ::geteuid() && st.st_uid != 0) {
        ::close(fd);
        return SetError(error, "key file " + file.string() + " belongs to another user");
    }
    // The extra byte exposes a file that is too long: one of 33 bytes or more reads as 33 and is
    // refused, where a 32-byte buffer would silently take its start. A failed fstat also ends in
    // this refusal, through n = -1.
    unsigned char buf[kKeyBytes + 1];
    ssize_t n = ok ? ::read(fd, buf, sizeof buf) : -1;
    ::close(fd);
    if (n != static_cast<ssize_t>(kKeyBytes)) {
        OPENSSL_cleanse(buf, sizeof buf);
        return SetError(error, "key file " + file.string() + " does not hold a 32-byte key");
    }
    std::memcpy(key.data(), buf, kKeyBytes);
    OPENSSL_cleanse(buf, sizeof buf);
    return true;
}

// Writes a new key to a temporary file and links it into place: link() fails
// when another process got there first, and then its key is the one used.
bool CreateKey(const fs::path &file, std::string *error)
{
    std::error_code ec;
    // The error code is not looked at here, because a folder that is still absent makes mkostemp
    // fail, and that failure is reported.
    fs::create_directories(file.parent_path(), ec);
    unsigned char key[kKeyBytes];
    if (RAND_bytes(key, sizeof key) != 1)
        return SetError(error, "no random bytes for a new key");
    // The temporary file sits in the key's own folder because a hard link cannot cross file
    // systems.
    std::string tmp = file.string() + ".tmpXXXXXX";
    int fd = ::mkostemp(tmp.data(), O_CLOEXEC); // mode 0600
    if (fd < 0) {
        OPENSSL_cleanse(key, sizeof key);
        return SetError(error, "cannot create key file beside " + file.string() + ": " + std::strerror(errno));
    }
    // The key is written in full and synced before link() gives it its final name, so another
    // process opening that name does not find a partial key.
    bool ok =
        ::fchmod(fd, 0600) == 0 && ::write(fd, key, sizeof key) == static_cast<ssize_t>(sizeof key) && ::fsync(fd) == 0;
    OPENSSL_cleanse(key, sizeof key);
    // close() stands first in the expression so that the descriptor is released even when an
    // earlier step failed.
    ok = (::close(fd) == 0) && ok;
    if (ok && ::link(tmp.c_str(), file.c_str()) != 0 && errno != EEXIST)
        ok = false;
    ::unlink(tmp.c_str());
    return ok ? true : SetError(error, "cannot write key file " + file.string());
}

} // namespace

// ---------------------------------------------------------------------------
// Base64

std::string Base64Encode(std::string_view bytes)
{
    static const char *abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four characters for every started group of three bytes: 32 bytes give 34 / 3 = 11 groups, so
    // 44 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
        out += abc[v >> 18];
        out += abc[(v >> 12) & 63];
        out += abc[(v >> 6) & 63];
        out += abc[v & 63];
    }
    // One or two bytes are left. The single byte 'M' (0x4D) splits into 19 and 16 and becomes
    // "TQ=="; two bytes give three characters and one '='.
    if (i < bytes.size()) {
        unsigned v = (unsigned char)bytes[i] << 16;
        if (i + 1 < bytes.size())
            v |= (unsigned char)bytes[i + 1] << 8;
        out += abc[v >> 18];
        out += abc[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? abc[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Strict decoding: missing padding, blanks and line breaks are all refused. Empty text is valid
// and yields an empty string, which callers must tell apart from nullopt.
std::optional<std::string> Base64Decode(std::string_view text)
{
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        if (c == '+')
            return 62;
        if (c == '/')
            return 63;
        return -1;
    };
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            char c = text[i + k];
            // Padding counts only in the last two places of the final group. Once one '=' is seen,
            // the next branch refuses any other character after it, so "TQ=A" fails.
            if (c == '=' && i + 4 == text.size() && k >= 2) {
                v[k] = 0;
                ++pad;
            } else if (pad > 0 || (v[k] = value(c)) < 0) {
                return std::nullopt;
            }
        }
        unsigned n = unsigned(v[0]) << 18 | unsigned(v[1]) << 12 | unsigned(v[2]) << 6 | unsigned(v[3]);
        // The four values form 24 bits, so the top byte needs no mask. Each '=' drops one byte
        // from the end: "TQ==" gives 0x4D0000 with pad 2, and only 0x4D is kept.
        out += char(n >> 16);
        if (pad < 2)
            out += char((n >> 8) & 0xFF);
        if (pad < 1)
            out += char(n & 0xFF);
    }
    return out;
}

// ---------------------------------------------------------------------------
// SecretBox

SecretBox::~SecretBox() { OPENSSL_cleanse(key_.data(), key_.size()); }

fs::path SecretBox::DefaultKeyFile() { return LocalAppDataDir() / "TVK_PlexaServer" / "secret.key"; }

std::optional<SecretBox> SecretBox::Open(const fs::path &keyFile, std::string *error)
{
    std::error_code ec;
    // The key is read back from the file even when it was just created. If another process linked
    // its key first, CreateKey still succeeds and both processes end up with the same key.
    if (!fs::exists(keyFile, ec) && !CreateKey(keyFile, error))
        return std::nullopt;
    SecretBox box;
    if (!ReadKey(keyFile, box.key_, error))
        return std::nullopt;
    return box;
}

bool SecretBox::IsProtected(std::string_view text) { return text.substr(0, kEncPrefix.size()) == kEncPrefix; }

// The encoded blob is nonce, ciphertext, tag, and Unprotect relies on that order. An empty result
// means failure: even an empty plain text yields the prefix and 40 characters for its 28 bytes.
std::string SecretBox::Protect(std::string_view plain) const
{
    std::string blob(kNonceBytes + plain.size() + kTagBytes, '\0');
    auto *out = reinterpret_cast<unsigned char *>(blob.data());
    // GCM must not reuse a nonce under the same key, so each call draws a new one. Protecting the
    // same text twice therefore gives different results.
    if (RAND_bytes(out, kNonceBytes) != 1)
        return {};
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    // The order matters: the prefix goes in as authenticated data (null output) before the text,
    // and the tag exists only after the final step. len is overwritten by each call, so the final
    // step sees the ciphertext length, not the prefix length.
    bool ok =
        ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key_.data(), out) == 1 &&
        EVP_EncryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char *>(kEncPrefix.data()),
                          static_cast<int>(kEncPrefix.size())) == 1 &&
        EVP_EncryptUpdate(ctx.get(), out + kNonceBytes, &len, reinterpret_cast<const unsigned char *>(plain.data()),
                          static_cast<int>(plain.size())) == 1 &&
        EVP_EncryptFinal_ex(ctx.get(), out + kNonceBytes + len, &len) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, out + kNonceBytes + plain.size()) == 1;
    if (!ok)
        return {};
    return std::string(kEncPrefix) + Base64Encode(blob);
}

// Text without the prefix, bad Base64, a short blob and a failed tag check all give nullopt, so
// callers cannot tell a wrong key from altered text.
std::optional<std::string> SecretBox::Unprotect(std::string_view text) const
{
    if (!IsProtected(text))
        return std::nullopt;
    auto blob = Base64Decode(text.substr(kEncPrefix.size()));
    // Exactly 28 bytes is allowed: it is the nonce and tag of an empty text. The test also keeps
    // the subtraction below from wrapping around.
    if (!blob || blob->size() < kNonceBytes + kTagBytes)
        return std::nullopt;
    const auto *in = reinterpret_cast<const unsigned char *>(blob->data());
    const size_t cipherBytes = blob->size() - kNonceBytes - kTagBytes;
    std::string plain(cipherBytes, '\0');
    auto *out = reinterpret_cast<unsigned char *>(plain.data());
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    std::array<unsigned char, kTagBytes> tag;
    // The tag is copied because the ctrl call takes a non-const pointer, while the blob is read
    // through a const one.
    std::memcpy(tag.data(), in + kNonceBytes + cipherBytes, kTagBytes);
    // DecryptUpdate already writes plain text before anything is verified. The tag must be set
    // before DecryptFinal, whose result decides whether that text may be returned.
    bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key_.data(), in) == 1 &&
              EVP_DecryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char *>(kEncPrefix.data()),
                                static_cast<int>(kEncPrefix.size())) == 1 &&
              EVP_DecryptUpdate(ctx.get(), out, &len, in + kNonceBytes, static_cast<int>(cipherBytes)) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) == 1 &&
              EVP_DecryptFinal_ex(ctx.get(), out + len, &len) == 1;
    if (!ok) {
        OPENSSL_cleanse(plain.data(), plain.size());
        return std::nullopt;
    }
    return plain;
}

// ---------------------------------------------------------------------------
// Password hashes

namespace {

// Fixes the output length for both callers, so a hash is checked at the same length at which it
// was made.
bool Pbkdf2(std::string_view password, std::string_view salt, int iterations, unsigned char *out)
{
    return Pbkdf2HmacSha256(password, salt, iterations, out, kHashBytes);
}

} // namespace

std::string HashPassword(std::string_view password, int iterations)
{
    // A count out of range is replaced by the default, not reported. The upper limit is the one
    // VerifyPassword enforces, so a larger count would produce a hash that never verifies.
    if (iterations < 1 || iterations > kMaxIterations)
        iterations = kDefaultPasswordIterations;
    unsigned char salt[kSaltBytes];
    unsigned char hash[kHashBytes];
    if (RAND_bytes(salt, sizeof salt) != 1)
        return {};
    // The length is passed explicitly because a random salt may contain zero bytes.
    std::string saltText(reinterpret_cast<char *>(salt), sizeof salt);
    if (!Pbkdf2(password, saltText, iterations, hash))
        return {};
    std::string out = std::string(kHashPrefix) + std::to_string(iterations) + "$" + Base64Encode(saltText) + "$" +
                      Base64Encode(std::string_view(reinterpret_cast<char *>(hash), sizeof hash));
    OPENSSL_cleanse(hash, sizeof hash);
    return out;
}

bool IsPasswordHash(std::string_view stored) { return stored.substr(0, kHashPrefix.size()) == kHashPrefix; }

// Only builds the text. The remedy comes last and is added as it stands, so the caller supplies
// its closing punctuation.
std::string DefaultPasswordWarning(std::string_view account, std::string_view setting, std::string_view remedy)
{
    std::string out = "warning: ";
    out.append(account);
    out += " still has the initial password (setting \"";
    out.append(setting);
    out += "\"); ";
    out.append(remedy);
    return out;
}

// Derives the hash again with the count and salt taken from the stored text, so hashes made with
// other counts keep working. Malformed text gives false, just like a wrong password.
bool VerifyPassword(std::string_view password, std::string_view stored)
{
    if (!IsPasswordHash(stored))
        return false;
    std::string_view rest = stored.substr(kHashPrefix.size());
    size_t d1 = rest.find('$');
    if (d1 == std::string_view::npos)
        return false;
    size_t d2 = rest.find('$', d1 + 1);
    if (d2 == std::string_view::npos)
        return false;
    int iterations = 0;
    std::string_view iterText = rest.substr(0, d1);
    auto [p, ec] = std::from_chars(iterText.data(), iterText.data() + iterText.size(), iterations);
    // from_chars stops at the first character that is no digit, so the end pointer is compared
    // too: "1000x" is refused. The range is checked before any rounds are run.
    if (ec != std::errc() || p != iterText.data() + iterText.size() || iterations < 1 || iterations > kMaxIterations)
        return false;
    auto salt = Base64Decode(rest.substr(d1 + 1, d2 - d1 - 1));
    auto expected = Base64Decode(rest.substr(d2 + 1));
    // The size test is needed because the comparison below reads kHashBytes from the decoded
    // string.
    if (!salt || salt->empty() || !expected || expected->size() != kHashBytes)
        return false;
    unsigned char hash[kHashBytes];
    if (!Pbkdf2(password, *salt, iterations, hash))
        return false;
    // CRYPTO_memcmp takes the same time wherever the first difference lies, so timing does not
    // show how much of the hash matched.
    bool same = CRYPTO_memcmp(hash, expected->data(), kHashBytes) == 0;
    OPENSSL_cleanse(hash, sizeof hash);
    return same;
}

} // namespace plexa::os
