// Stored secrets: encryption of device credentials and hashing of passwords.
//
// `SecretBox` encrypts with AES-256-GCM under a 32-byte key kept in a key file
// that is created on first use with mode 0600 (a key file readable by group or
// others is refused). A protected text is "enc1:" followed by base64 of
// nonce (12 bytes) | ciphertext | tag (16 bytes); the prefix is authenticated
// too, so any change to the text makes Unprotect fail.
//
// Passwords are stored as "pbkdf2-sha256$<iterations>$<salt b64>$<hash b64>"
// (salt 16 bytes, hash 32 bytes) and checked in constant time.
#pragma once

#include <platform/export.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace plexa::os {

class PLEXA_API SecretBox {
public:
    // Reads the key file, creating it (and its folder) when missing. Two
    // processes creating it at once end up with the same key.
    static std::optional<SecretBox> Open(const std::filesystem::path &keyFile, std::string *error = nullptr);
    // <LocalAppDataDir()>/TVK_PlexaServer/secret.key
    static std::filesystem::path DefaultKeyFile();

    std::string Protect(std::string_view plain) const;
    // std::nullopt when the text was not made with this key or was altered.
    std::optional<std::string> Unprotect(std::string_view protectedText) const;
    static bool IsProtected(std::string_view text);

    ~SecretBox();
    SecretBox(const SecretBox &) = default;
    SecretBox &operator=(const SecretBox &) = default;

private:
    SecretBox() = default;
    std::array<unsigned char, 32> key_{};
};

constexpr int kDefaultPasswordIterations = 120000;

PLEXA_API std::string HashPassword(std::string_view password, int iterations = kDefaultPasswordIterations);
// False for a wrong password and for a stored text that is not a hash of
// this scheme (including a clear-text password).
PLEXA_API bool VerifyPassword(std::string_view password, std::string_view stored);
// True when `stored` has the scheme prefix.
PLEXA_API bool IsPasswordHash(std::string_view stored);

// PBKDF2-HMAC-SHA256 of `password` and `salt` over `iterations` rounds into
// `out` (`outBytes` bytes, at most 64 here): the same bytes as libcrypto's
// PKCS5_PBKDF2_HMAC with SHA-256, without a heap allocation per round (the
// hashes above use it; a check of the default count is a login's cost).
// False for a count below 1 or a length out of range.
PLEXA_API bool Pbkdf2HmacSha256(std::string_view password, std::string_view salt, int iterations,
                                unsigned char *out, size_t outBytes);

// The warning a service logs at every start while an account still uses a
// password that anyone who read the manual knows (an initial or default
// password of the settings): it names the account, the setting the password
// came from and what to do about it, never the password.
PLEXA_API std::string DefaultPasswordWarning(std::string_view account, std::string_view setting,
                                             std::string_view remedy);

// Base64 (standard alphabet, padded), used for the stored forms above.
PLEXA_API std::string Base64Encode(std::string_view bytes);
PLEXA_API std::optional<std::string> Base64Decode(std::string_view text);

} // namespace plexa::os
