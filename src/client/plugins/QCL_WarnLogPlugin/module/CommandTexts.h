// The command-text table: the action names of user-operation log entries
// ("COMMAND_CREATE_WINDOW" ...) with the text shown for them, read from
// "PlexaCommand_<code>.xml" of the language folder (code "chs", "cht", else
// "en", by the UI language). The file's root carries a "version" attribute
// and holds "Lang" with "item" children: "oid" is the action name, "name" its
// text; a later item with the same name replaces an earlier one. A missing
// or unparsable file leaves the table empty and names are shown as they are.
#pragma once

#include <map>
#include <string>

namespace warnlog {

using CommandTextTable = std::map<std::wstring, std::wstring>;

// "PlexaCommand_chs.xml" for "chs" or "CHS", "_cht" for "cht", else "_en".
std::wstring CommandTextFileName(const std::wstring &uiLanguage);
// Fills table from the file (cleared first); false when the file is missing
// or does not parse (table empty then).
bool ReadCommandTexts(const std::wstring &path, CommandTextTable &table);
// The process's table, read on its first call (thread-safe) and then kept,
// also when the language changes.
const CommandTextTable &GetCommandTextTable();
// The text of the action, or the empty text.
std::wstring LookupCommandText(const std::wstring &action);

} // namespace warnlog
