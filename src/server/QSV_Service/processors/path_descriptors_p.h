// Small tests the descriptor builders share (path_descriptors.cpp,
// board_builders.cpp, device_builders.cpp).
#pragma once

#include "path_descriptors.h"
#include "text_p.h"

#include <initializer_list>

namespace qsv {

// Answers yes-or-no questions about a port's supported outputs and about model strings. The
// substring test lowers both sides first, so an empty part is found in any text, while an empty
// model list matches nothing.
inline bool Carries(const SPATH_BASE_CHANNEL &port, int output) { return port.support.count(output) != 0; }

inline bool ContainsNoCase(const std::wstring &text, const std::wstring &part)
{
    return ToLowerAscii(text).find(ToLowerAscii(part)) != std::wstring::npos;
}

inline bool EqualsAny(const std::wstring &model, std::initializer_list<const std::wstring *> models)
{
    for (const std::wstring *m : models)
        if (EqualsNoCase(model, *m))
            return true;
    return false;
}

} // namespace qsv
