// UI texts looked up by module and key ("IDD_...", "IDC_...", "IDOK" ...).
//
// A module loads its texts once with LoadLangDesc(getLangPath(), module) and
// then looks them up with getLangDesc. The language is "Lang/language" of
// "PlexaExplorer.xml" beside the executable; "auto" or nothing means the
// system's language ("chs", "cht" or "en"). Language files are
// "<folder><module>_<code>.xml". A code other than chs/cht/en takes the keys
// its file lacks from the module's English file; a missing language file
// falls back on the English file entirely; a missing key gives the empty text.
//
// No lock is taken: loading, unloading and the first language lookup must not
// overlap other calls; lookups alone may run on several threads.
#pragma once

#include <platform/export.h>

#include <string>

struct UILANG_ITEM {
    const wchar_t *code; // null ends the list
    const wchar_t *name; // display name
    int isDefault;       // the language to select when the current one is not listed
};

// The UI language code, as configured (case kept) or derived from the system.
PLEXA_API const wchar_t *getUIlang();
PLEXA_API const UILANG_ITEM *enumUIlang();
// The "lang/" folder beside the running executable, with its trailing separator.
PLEXA_API std::wstring getLangPath();
// Loads "<langFolder><module>_<code>.xml" (and the English fallback as above).
// langFolder must end in a separator. The module name must be a plain name:
// one holding a separator, "..", or NUL loads nothing.
PLEXA_API void LoadLangDesc(const std::wstring &langFolder, const std::wstring &module);
// The text, or the empty text; valid until UnloadLangDesc. Module and key
// compare exactly (case matters).
PLEXA_API const std::wstring &getLangDesc(const std::wstring &module, const std::wstring &key);
PLEXA_API const std::wstring &getLangDescFromId(const std::wstring &module, int id);
// Drops every loaded text; the chosen language stays.
PLEXA_API void UnloadLangDesc();

// The language code the client plug-ins hand to the shared result windows
// (the resource, device and wall error lists): "CHS", whatever the UI
// language, since those windows' own texts are Chinese only. Valid for the
// life of the process.
PLEXA_API const std::wstring &ResultWindowLanguage();

// Test and embedding hooks: where the configuration is read (default: beside
// the executable), the locale text standing for the system's language
// (default: the LC_ALL / LC_MESSAGES / LANG environment), and forgetting the
// chosen language so the next getUIlang chooses again.
PLEXA_API void SetLangConfigFileForTest(const std::wstring &path);
PLEXA_API void OverrideSystemLocale(const std::wstring &locale);
PLEXA_API void ResetUIlangForTest();
