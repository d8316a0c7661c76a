// Password hashing of the seeded administrator and the initial-password
// setting. Stored form: "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>".
#include "Engine_p.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <pugixml.hpp>

#include <cstdio>
#include <vector>

namespace resdb {

namespace {

constexpr const char* kScheme = "pbkdf2-sha256";
constexpr int kIterations = 100000;

std::string toHex(const unsigned char* data, size_t n)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

bool fromHex(const std::string& hex, std::vector<unsigned char>& out)
{
    if (hex.size() % 2)
        return false;
    out.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        unsigned v = 0;
        if (std::sscanf(hex.c_str() + i, "%2x", &v) != 1)
            return false;
        out.push_back(static_cast<unsigned char>(v));
    }
    return true;
}

std::string derive(const std::string& password, const std::vector<unsigned char>& salt, int iterations)
{
    unsigned char key[32];
    if (PKCS5_PBKDF2_HMAC(password.data(), int(password.size()), salt.data(), int(salt.size()), iterations,
                          EVP_sha256(), sizeof key, key) != 1)
        return {};
    return toHex(key, sizeof key);
}

} // namespace

std::string HashPassword(const std::string& password)
{
    std::vector<unsigned char> salt(16);
    if (RAND_bytes(salt.data(), int(salt.size())) != 1)
        return {};
    return std::string(kScheme) + "$" + std::to_string(kIterations) + "$" + toHex(salt.data(), salt.size()) + "$" +
           derive(password, salt, kIterations);
}

bool IsPasswordHash(const std::string& stored) { return stored.rfind(std::string(kScheme) + "$", 0) == 0; }

bool VerifyPassword(const std::string& password, const std::string& stored)
{
    if (!IsPasswordHash(stored))
        return false;
    auto p1 = stored.find('$');
    auto p2 = stored.find('$', p1 + 1);
    auto p3 = stored.find('$', p2 + 1);
    if (p2 == std::string::npos || p3 == std::string::npos)
        return false;
    int iterations = std::atoi(stored.substr(p1 + 1, p2 - p1 - 1).c_str());
    std::vector<unsigned char> salt;
    if (iterations <= 0 || !fromHex(stored.substr(p2 + 1, p3 - p2 - 1), salt))
        return false;
    std::string expect = stored.substr(p3 + 1);
    std::string got = derive(password, salt, iterations);
    return got.size() == expect.size() && CRYPTO_memcmp(got.data(), expect.data(), got.size()) == 0;
}

std::string InitialAdminPassword(const std::filesystem::path& folder)
{
    pugi::xml_document doc;
    if (doc.load_file((folder / "QSV_DatabaseConfig.xml").c_str())) {
        // The key is compared as data, never built into an XPath.
        for (auto item : doc.child("result").child("config").children("item"))
            if (std::string(item.attribute("oid").value()) == "AdminInitialPassword" && item.attribute("value"))
                return item.attribute("value").value();
    }
    return "482957";
}

} // namespace resdb
