// What the plug-ins' own language-dependent files share: the file code of
// the program's language ("chs", "cht", else "en"), the reading of a
// "<root><list><item oid=... name=.../></list></root>" file, and the
// letter-case-blind comparison the codes and ids use. Any thread.
#pragma once

#include <functional>
#include <string>

namespace pluginkit {

bool SameTextNoCase(const std::wstring &a, const std::wstring &b);
// "chs" or "cht" for those languages (letter case ignored), else "en".
const wchar_t *LanguageFileCode(const std::wstring &uiLanguage);
// Calls `item` with the "oid" and "name" texts of each "item" under the
// root's `list` element, in document order; false (and no call) when the
// file is missing or does not parse.
bool ReadLangItems(const std::wstring &path, const char *list,
                   const std::function<void(const std::wstring &oid, const std::wstring &name)> &item);

} // namespace pluginkit
