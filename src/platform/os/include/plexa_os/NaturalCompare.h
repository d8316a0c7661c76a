// Natural ("logical") order of texts, as names are sorted in file lists:
// runs of decimal digits compare by their numeric value, everything else
// compares without regard to letter case. So "item2" < "item10" and
// "Abc" == "abc".
//
// Ties between runs of equal value but different leading zeros ("01" vs "1")
// are broken after the whole text has compared equal otherwise, the run with
// more leading zeros first, so the order stays total and stable.
#pragma once

#include <platform/export.h>

#include <string>
#include <string_view>

namespace plexa::os {

// <0, 0, >0 like strcmp. Wide texts hold UTF-32 code points on Linux.
PLEXA_API int CompareLogical(std::wstring_view a, std::wstring_view b);
// The same order over UTF-16 code units (what SQLite hands a UTF-16 collation).
PLEXA_API int CompareLogical(std::u16string_view a, std::u16string_view b);
// The same order over UTF-8 bytes; non-ASCII bytes compare as bytes.
PLEXA_API int CompareLogical(std::string_view a, std::string_view b);

// A byte string whose plain byte order (memcmp, shorter first on a common
// prefix) is the order of CompareLogical over UTF-16: keys compare equal
// exactly when the texts do. Stored keys stay valid only while this encoding
// is unchanged.
PLEXA_API std::string LogicalSortKey(std::u16string_view text);

// The name the calling code knows; null pointers order before everything.
PLEXA_API int StrCmpLogicalW(const wchar_t *a, const wchar_t *b);

} // namespace plexa::os
