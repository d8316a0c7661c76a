// Percent-encoding of one URL component: every byte of the UTF-8 text but
// letters, digits and "-._~" becomes %XX, so an identifier or a credential
// cannot add path segments, parameters or an authority part.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace plexa::http {

inline std::string PercentEncode(std::string_view utf8)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(utf8.size());
    for (unsigned char c : utf8) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

} // namespace plexa::http
