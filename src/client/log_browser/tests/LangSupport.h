// Loads the program's language files (module "PlexaExplorer") and the
// result trees' module ("DULUI") from the source tree in one language.
#pragma once

#include <QCL_LanguageHelper/LanguageHelper.h>

#include <filesystem>
#include <fstream>
#include <string>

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
    const fs::path config = fs::temp_directory_path() / "qcl_logbrowser_lang.xml";
    std::ofstream(config) << "<PlexaExplorer><Lang><item oid=\"language\" value=\"" << language
                          << "\"/></Lang></PlexaExplorer>";
    SetLangConfigFileForTest(config.wstring());
    ResetUIlangForTest();
    UnloadLangDesc();
    LoadLangDesc(LangDir(), kProgram);
    LoadLangDesc(LangDir(), L"DULUI");
    SetLangConfigFileForTest(L"");
    fs::remove(config);
}

} // namespace logtest
