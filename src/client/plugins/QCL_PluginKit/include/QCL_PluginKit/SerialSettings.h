// The check of a serial line's settings as device grids store them
// ("M.BauRate"): the short form "9600,n,8,1" (rate, then optionally parity,
// data bits and stop bits, comma-separated) or the keyword form
// "baud=9600 parity=N data=8 stop=1" (keys in any order and letter case,
// blank-separated). Rates 110 to 921600, parity n, e, o, m or s (either
// case), data bits 5 to 8, stop bits 1, 1.5 or 2. Pure; any thread.
#pragma once

#include <string>

namespace pluginkit {

bool IsValidSerialSettings(const std::wstring &text);

} // namespace pluginkit
