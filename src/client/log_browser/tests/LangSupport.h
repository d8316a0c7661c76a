// Loads the program's language files (module "PlexaExplorer") and the
// result trees' module ("DULUI") from the source tree in one language.
#pragma once

#include <QCL_LanguageHelper/LanguageHelper.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <stdlib.h>

namespace logtest {

inline const std::wstring kProgram = L"PlexaExplorer";

inline std::wstring LangDir()
{
    const std::string dir = EXPLORER_LANG_DIR;
    return std::filesystem::path(dir).wstring();
}

inline void LoadTexts(const std::string &language)
{
    namespace fs = std::filesystem;
    // In a folder of this process's own: another test program loading
    // another language at the same time must not change or remove it.
    std::string folder = (fs::temp_directory_path() / "qcl_logbrowser_lang_XXXXXX").string();
    if (!::mkdtemp(folder.data()))
        throw std::runtime_error("cannot make a folder for the language setting");
    const fs::path config = fs::path(folder) / "lang.xml";
    std::ofstream(config) << "<PlexaExplorer><Lang><item oid=\"language\" value=\"" << language
                          << "\"/></Lang></PlexaExplorer>";
    SetLangConfigFileForTest(config.wstring());
    ResetUIlangForTest();
    UnloadLangDesc();
    LoadLangDesc(LangDir(), kProgram);
    LoadLangDesc(LangDir(), L"DULUI");
    SetLangConfigFileForTest(L"");
    std::error_code ec;
    fs::remove_all(folder, ec);
}

} // namespace logtest
