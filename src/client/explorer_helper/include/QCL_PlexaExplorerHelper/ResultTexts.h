// Texts of 64-bit result codes and of device warning codes in the operator's
// language. Result texts come from "errorcode/status_module_<language>.xml"
// beside the client core's library and the module files it names; warning
// names from "warncode/tvk_warn_code_<language>.xml" beside the program.
// Missing files give the fallback texts; a module whose entry is marked
// "WINDOWS" takes the system's message text for the status.
//
// The texts are loaded once (the first text asked for loads them for the UI
// language, or LoadCodeTexts does); afterwards any thread may read them.
#pragma once

#include <platform/export.h>

#include <cstdint>
#include <string>

// Folders end without a separator or with one; language as "chs", "en" ...
PLEXA_API void LoadCodeTexts(const std::wstring &errorcodeDir, const std::wstring &warncodeDir,
                             const std::wstring &language);
// Loads (again) for the UI language: "errorcode" beside the client core's
// library, "warncode" beside the program.
PLEXA_API void LoadCodeTextsForUILanguage();

// Long form: module desc, "(0x<code>)-->", the entry's customdesc and "-->"
// when it has one, then its desc.
PLEXA_EXTERN_C void TVKStatus2Str(std::wstring &text, unsigned status, unsigned category);
// Short form: the desc alone. Returns text's characters.
PLEXA_EXTERN_C const wchar_t *TVKStatus2StrEx(unsigned status, unsigned category, std::wstring &text);
// What a window shows where a list it could not read from the master would
// be: `pattern` (in the UI language, "The walls could not be read from the
// master: %s") with its "%s" replaced by the short text of the read's
// 64-bit result, or by the result in hex when that text is empty. Every
// pane and dialog that says a read failed says it through this one.
PLEXA_API std::wstring ReadFailureText(const std::wstring &pattern, std::uint64_t status);
// The warning's name for the device kind (RT_PROCESSOR, RT_MATRIX, RT_DVS,
// RT_CREATOR); an empty string when unknown. Valid until the next load.
PLEXA_EXTERN_C const wchar_t *TVKWarnCodeToStr(int deviceKind, std::uint32_t code);
