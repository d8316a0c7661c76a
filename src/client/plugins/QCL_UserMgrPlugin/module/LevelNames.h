// The names of the account levels, read once per process from
// "UserLevel_<code>.xml" in the language folder (code "chs" or "cht" when
// the program's language is that one, else "en"): <root version="n"><lang>
// <item oid="level" name="text"/>...</lang></root>. Of several items of one
// level the first stays; levels beyond 32 bits are clamped; a missing or
// broken file gives no names. Any thread after the first use.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace usermgr {

using LevelNameTable = std::map<std::int32_t, std::wstring>;

// "UserLevel_en.xml", "UserLevel_chs.xml" or "UserLevel_cht.xml".
std::wstring LevelFileName(const std::wstring &uiLanguage);
// Reads one file; false (and an empty table) when it is missing or broken.
bool ReadLevelNames(const std::wstring &path, LevelNameTable &out);
// The process's table, loaded at the first call.
const LevelNameTable &LevelNames();
// The name of a level, empty when the table has none.
std::wstring LevelName(std::int32_t level);

} // namespace usermgr
