// MD5 against the RFC 1321 test suite, and the channel ids built from it.
#include <QSV_CommonHelper/MD5Maker.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {
std::string hex(const unsigned char *p, std::size_t n)
{
    static const char k[] = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s += k[p[i] >> 4];
        s += k[p[i] & 15];
    }
    return s;
}
} // namespace

TEST(MD5, Rfc1321TestSuite)
{
    const struct {
        const char *input;
        const char *digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto &c : cases) {
        const auto d = CMD5Maker::GetInstance().Digest(c.input);
        EXPECT_EQ(hex(d.data(), d.size()), c.digest) << c.input;
    }
}

TEST(MD5, ChannelIdsAreTheDigestBytes)
{
    GUID a{}, b{};
    EXPECT_TRUE(GetZORQChannelID(&a, L"abc"));
    EXPECT_TRUE(GetZORQChannelID(&b, L"abc"));
    EXPECT_EQ(std::memcmp(&a, &b, sizeof(GUID)), 0);
    EXPECT_EQ(hex(reinterpret_cast<const unsigned char *>(&a), 16), "900150983cd24fb0d6963f7d28e17f72");

    std::wstring text = L"old";
    EXPECT_TRUE(GetZORQChannel(GUID{}, text));
    EXPECT_EQ(text, L"00000000-0000-0000-0000-000000000000");
    const GUID g{0x01234567, 0x89ab, 0xcdef, {0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10}};
    GetZORQChannel(g, text);
    EXPECT_EQ(text, L"01234567-89ab-cdef-fedc-ba9876543210");
}
