// Text conversions at the request API's byte boundaries (wide text is UTF-32
// on Linux; pugixml keeps UTF-8; packet bodies are UTF-16), through the
// common utilities.
#pragma once

#include <QCL_CommonHelper/StringUtil.h>

#include <string>
#include <string_view>

namespace apitext {

inline std::string WideToUtf8(std::wstring_view s) { return shared::UTF16ToUTF8(std::wstring(s)); }
inline std::wstring Utf8ToWide(std::string_view s) { return shared::UTF8ToUTF16(std::string(s)); }
inline std::u16string WideToUtf16(std::wstring_view s) { return shared::WideToU16String(std::wstring(s)); }
inline std::wstring Utf16ToWide(std::u16string_view s) { return shared::U16StringToWide(s.data(), s.size()); }

} // namespace apitext
