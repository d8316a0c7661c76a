// Every text the wall view asks by key with a Chinese text to fall back on is
// in each shipped language file: without it an English client shows the
// Chinese fallback (the processor status dialog once did).
#include "LanguageKeys.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

TEST(DialogTexts, EveryKeyWithAChineseFallbackIsInEachShippedLanguage)
{
    std::vector<std::vector<fs::path>> languages;
    for (const char *language : {"en", "chs", "cht"})
        languages.push_back({fs::path(WALLVIEW_SOURCE_DIR) / "lang" / (std::string("QCL_DisplayWallView_") + language + ".xml")});
    // The wall view's own dialogs still hold Chinese texts without keys (the
    // report lists them); only the keyed ones are held here.
    langkeys::ExpectEveryChineseTextKeyed(WALLVIEW_SOURCE_DIR, languages, false, 10);
}
