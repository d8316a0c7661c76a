// UUIDs in the layout the calling code knows (Data1..Data4) and their text
// form: lower-case hexadecimal groups 8-4-4-4-12 joined by "-", no braces.
#pragma once

#include <platform/export.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plexa::os {

struct Guid {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    uint8_t Data4[8] = {};

    friend bool operator==(const Guid &a, const Guid &b) = default;
};
static_assert(sizeof(Guid) == 16);

// A random (version 4) UUID from the kernel's random source.
PLEXA_API Guid GenerateGuid();
PLEXA_API std::string GuidToString(const Guid &guid);
PLEXA_API std::wstring GuidToWString(const Guid &guid);
// Accepts the text form with or without braces, either case; nothing else.
PLEXA_API std::optional<Guid> GuidFromString(std::string_view text);
PLEXA_API std::optional<Guid> GuidFromString(std::wstring_view text);

} // namespace plexa::os
