// The one checked formatter of the library for printf-style formats that
// come from language files ("Status: %s", "After %ds ..."): every conversion
// is checked against the arguments given, so a translated text whose
// conversions do not match never reads a missing argument. On a mismatch the
// format is returned unfilled and the mismatch is logged once per format.
#pragma once

#include <platform/export.h>

#include <string>
#include <variant>
#include <vector>

namespace ui {

using FormatArg = std::variant<long long, double, std::wstring>;

PLEXA_API std::wstring FormatLangText(const std::wstring &format, const std::vector<FormatArg> &args);

} // namespace ui
