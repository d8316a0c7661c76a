// PBKDF2-HMAC-SHA256 (see Secrets.h) on libcrypto's SHA-256 block function.
//
// libcrypto's PKCS5_PBKDF2_HMAC copies its HMAC context (a heap object) in
// every round, and a password check makes 120,000 rounds: some 485,000
// allocations a login, most of a check's time under AddressSanitizer and a
// share of it without. Here the HMAC's inner and outer SHA-256 states are
// computed once from the password and copied as plain structs each round;
// after the first, a round's message is one 32-byte digest, so each of its two
// hashes is one padded block through SHA256_Transform.
//
// SHA256_CTX, SHA256_Init/Update/Final and SHA256_Transform are deprecated in
// OpenSSL 3 in favour of EVP_Digest*, which has no copy of a state without a
// heap object nor a single-block call; they are still exported and give the
// same bytes. Their deprecation warnings are suppressed in this file alone,
// so that no other code comes to use them unnoticed.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

#include <plexa_os/Secrets.h>

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <cstdint>
#include <cstring>

namespace plexa::os {
namespace {

constexpr size_t kBlock = SHA256_CBLOCK;         // 64
constexpr size_t kDigest = SHA256_DIGEST_LENGTH; // 32
constexpr size_t kMaxOut = 64;

void PutBe32(unsigned char *p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

// One padded block of a 32-byte message that follows one block already in
// the state: the message, 0x80, zeros, and the total length in bits
// (64 + 32 bytes = 768 bits) big-endian in the last eight bytes.
void PadDigestBlock(unsigned char *block)
{
    std::memset(block + kDigest, 0, kBlock - kDigest);
    block[kDigest] = 0x80;
    block[kBlock - 2] = 0x03; // 768 = 0x0300
    block[kBlock - 1] = 0x00;
}

// The digest of `state` (after its block function ran), big-endian.
void StateDigest(const SHA256_CTX &state, unsigned char *out)
{
    for (size_t i = 0; i < 8; ++i)
        PutBe32(out + 4 * i, state.h[i]);
}

} // namespace

bool Pbkdf2HmacSha256(std::string_view password, std::string_view salt, int iterations, unsigned char *out,
                      size_t outBytes)
{
    if (iterations < 1 || outBytes == 0 || outBytes > kMaxOut || !out)
        return false;

    // The HMAC key block: the password, or its digest when longer than a block.
    unsigned char key[kBlock] = {};
    if (password.size() > kBlock) {
        SHA256_CTX c;
        if (SHA256_Init(&c) != 1 || SHA256_Update(&c, password.data(), password.size()) != 1 ||
            SHA256_Final(key, &c) != 1)
            return false;
        OPENSSL_cleanse(&c, sizeof c);
    } else if (!password.empty()) {
        std::memcpy(key, password.data(), password.size());
    }
    unsigned char pad[kBlock];
    SHA256_CTX inner, outer;
    for (size_t i = 0; i < kBlock; ++i)
        pad[i] = key[i] ^ 0x36;
    bool ok = SHA256_Init(&inner) == 1 && SHA256_Update(&inner, pad, kBlock) == 1;
    for (size_t i = 0; i < kBlock; ++i)
        pad[i] = key[i] ^ 0x5c;
    ok = ok && SHA256_Init(&outer) == 1 && SHA256_Update(&outer, pad, kBlock) == 1;
    OPENSSL_cleanse(key, sizeof key);
    OPENSSL_cleanse(pad, sizeof pad);

    unsigned char u[kBlock];   // a round's digest, padded as the next round's block
    unsigned char t[kDigest];  // the XOR of a block's rounds
    for (uint32_t index = 1; ok && outBytes > 0; ++index) {
        // U1 = HMAC(password, salt || INT(index)), through the general path.
        unsigned char be[4];
        PutBe32(be, index);
        SHA256_CTX c = inner;
        ok = SHA256_Update(&c, salt.data(), salt.size()) == 1 && SHA256_Update(&c, be, sizeof be) == 1 &&
             SHA256_Final(u, &c) == 1;
        c = outer;
        ok = ok && SHA256_Update(&c, u, kDigest) == 1 && SHA256_Final(u, &c) == 1;
        OPENSSL_cleanse(&c, sizeof c);
        if (!ok)
            break;
        std::memcpy(t, u, kDigest);
        PadDigestBlock(u);
        // U2 ... Uc: each HMAC of a 32-byte message is one block of the inner
        // state and one of the outer.
        for (int r = 1; r < iterations; ++r) {
            SHA256_CTX s = inner;
            SHA256_Transform(&s, u);
            StateDigest(s, u);
            s = outer;
            SHA256_Transform(&s, u);
            StateDigest(s, u);
            for (size_t i = 0; i < kDigest; ++i)
                t[i] ^= u[i];
        }
        const size_t n = outBytes < kDigest ? outBytes : kDigest;
        std::memcpy(out, t, n);
        out += n;
        outBytes -= n;
    }
    OPENSSL_cleanse(&inner, sizeof inner);
    OPENSSL_cleanse(&outer, sizeof outer);
    OPENSSL_cleanse(u, sizeof u);
    OPENSSL_cleanse(t, sizeof t);
    return ok;
}

} // namespace plexa::os

#pragma GCC diagnostic pop
