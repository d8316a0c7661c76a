// MD5 digests and channel ids (see MD5Maker.h).
#include <QSV_CommonHelper/MD5Maker.h>
#include <QSV_CommonHelper/TVKHelper.h>

#include <openssl/evp.h>

#include <cstring>

CMD5Maker &CMD5Maker::GetInstance()
{
    // Built on the first call, and the language makes concurrent first callers wait until it is
    // complete.
    static CMD5Maker instance;
    return instance;
}

CMD5Maker::~CMD5Maker() = default;

std::array<unsigned char, 16> CMD5Maker::Digest(const std::string &bytes) const
{
    std::array<unsigned char, 16> out{};
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), out.data(), &length, EVP_md5(), nullptr);
    return out;
}

// The 16 digest bytes are copied as they lie in memory, so the GUID's integer fields take the
// host's byte order: on a little-endian host a digest starting 01 02 03 04 prints as "04030201" in
// GetZORQChannel.
bool GetZORQChannelID(GUID *out, const std::wstring &text)
{
    std::string bytes;
    w2s(text.c_str(), static_cast<int>(text.size()), bytes);
    const auto digest = CMD5Maker::GetInstance().Digest(bytes);
    if (out != nullptr)
        std::memcpy(out, digest.data(), sizeof(GUID));
    return true;
}

bool GetZORQChannel(const GUID &guid, std::wstring &out)
{
    wchar_t buf[40];
    const int n = std::swprintf(buf, 40, L"%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", guid.Data1,
                                unsigned(guid.Data2), unsigned(guid.Data3), guid.Data4[0], guid.Data4[1], guid.Data4[2],
                                guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    // 32 hex digits and 4 dashes make 36 characters. With any other count the caller's string
    // stays untouched.
    if (n != 36)
        return false;
    out.assign(buf, 36);
    return true;
}
