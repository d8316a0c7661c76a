// MD5 digests (RFC 1321, through libcrypto) and the GUID-sized channel ids
// derived from them: a text's code-page bytes hashed into the 16 bytes of a GUID.
#pragma once

#include <platform/export.h>

#include <array>
#include <cstdint>
#include <string>

#ifndef PLEXA_GUID_DEFINED
#define PLEXA_GUID_DEFINED
// A GUID in the platform's in-memory layout (first three fields in host order).
struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
#endif

class PLEXA_API CMD5Maker {
public:
    static CMD5Maker &GetInstance();
    // The 16 digest bytes of the byte string.
    std::array<unsigned char, 16> Digest(const std::string &bytes) const;
    virtual ~CMD5Maker();

private:
    CMD5Maker() = default;
};

// MD5 of the text's code-page bytes, stored byte for byte into the GUID. Always true.
PLEXA_API bool GetZORQChannelID(GUID *out, const std::wstring &text);
// Lower-case 8-4-4-4-12 text without braces; false (out unchanged) when formatting fails.
PLEXA_API bool GetZORQChannel(const GUID &guid, std::wstring &out);
