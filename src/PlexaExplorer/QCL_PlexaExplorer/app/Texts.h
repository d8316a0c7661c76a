// The program's language texts: looked up under the program's module name
// (the executable's name, as the client core does), loaded at start-up.
#pragma once

#include <QString>

#include <string>

namespace explorer {

// The text of `key`, empty when the language files lack it.
const std::wstring &Text(const wchar_t *key);
QString QText(const wchar_t *key);
// Loads the program's texts and the client core's "DULUI" texts from lang/
// beside the executable.
void LoadProgramTexts();
// The program's version ("FileVersion"); "2.0" when the build has none.
QString FileVersion();
// "PlexaExplorer, Version <version>": the client description of the login.
std::wstring ClientDescription();
// The user's UI language as a language identifier (zh_CN 0x0804, zh_TW and
// zh_HK 0x0404, anything else 0x0409).
unsigned short UserUILanguage();

} // namespace explorer
