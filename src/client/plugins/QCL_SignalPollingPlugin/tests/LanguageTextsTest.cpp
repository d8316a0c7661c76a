// The signal-polling plug-in's texts: each key asked with a Chinese fallback is in each shipped
// language file, and no Chinese text is shown without a key.
#include "LanguageKeys.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

TEST(LanguageTexts, EveryChineseTextIsKeyedAndInEachShippedLanguage)
{
    const fs::path client = fs::path(PLEXA_SOURCE_DIR) / "src" / "client";
    std::vector<std::vector<fs::path>> languages;
    for (const std::string language : {"en", "chs", "cht"}) {
        std::vector<fs::path> files;
        for (const std::string pattern : {"plugins/QCL_SignalPollingPlugin/lang/QCL_SignalPollingPlugin_{}.xml"}) {
            std::string name = pattern;
            name.replace(name.find("{}"), 2, language);
            files.push_back(client / name);
        }
        languages.push_back(files);
    }
    langkeys::ExpectEveryChineseTextKeyed(client / "plugins/QCL_SignalPollingPlugin", languages, true, 10);
}
