// Text conversions of the remover: the install record and the settings are
// UTF-8; the remover keeps its texts as wide strings.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace purgel {

// UTF-8 to wide text, taken up to the first NUL; text that is not valid
// UTF-8 becomes the empty string.
std::wstring WideFromUtf8(std::string_view utf8);
// Wide text to UTF-8; a value that is no Unicode scalar becomes U+FFFD.
std::string Utf8FromWide(std::wstring_view wide);

inline std::filesystem::path PathFromWide(std::wstring_view wide) { return std::filesystem::path(Utf8FromWide(wide)); }
inline std::wstring WideFromPath(const std::filesystem::path &path) { return WideFromUtf8(path.string()); }

} // namespace purgel
