// The connection string of a framework processor:
//   model "://" host [":" port] {"/" name "=" value} ["/" key "=" value {"&" key "=" value}]
// The middle segments become a pair list, the last segment (when there is
// one after the host) the option map; "Username" and "Password" of the
// option map give the login.
#pragma once

#include <QSV_DriverInterface/ProcessorSDK.h>

#include <cstdint>
#include <string>

namespace drvfw {

struct ConnectionString {
    std::wstring model;
    std::wstring host;
    uint16_t port = 0;
    PROC_OPTION_LIST pairs; // middle segments, in order (name, value)
    PROC_PARAM_MAP options; // the last segment; the first value of a key wins
    std::wstring userName;
    std::wstring password;
};

// False when the text has no "://", more than one, or nothing after it.
bool ParseConnectionString(const std::wstring &text, ConnectionString &out);

// "0x"/"0X" and at least one more character: hexadecimal; otherwise a signed
// decimal cut to 32 bits. Reading stops at the first foreign character; no
// digits read 0.
uint32_t ParseNumberText(const std::wstring &text);

} // namespace drvfw
