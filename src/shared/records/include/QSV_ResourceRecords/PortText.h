// The one rule by which a stored port is read.
#pragma once

#include <platform/export.h>

#include <string>

// A port as records carry it (a "Port" extra value, the port of a
// "host:port" text): decimal digits only, no sign, blank or other character,
// 1 to 65535. The number, or 0 for any other text. Every check and every
// connection reads a stored port by this one rule, so that no text passes a
// check as one port (or none) and is then connected to as another.
PLEXA_API int ParsePortText(const std::wstring &text);
