// Every text the wall view asks by key with a Chinese text to fall back on is
// in each shipped language file: without it an English client shows the
// Chinese fallback (the processor status dialog once did).
#include "LanguageKeys.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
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

// The processor status and version pages show the keys the drivers answer
// (the text family's rows) by their texts: each key a processor driver of the
// tree answers there has a text in each shipped language, so no row reads as
// the driver's key name.
TEST(DialogTexts, EveryKeyTheProcessorDriversAnswerOnTheStatusPagesHasATextInEachLanguage)
{
    const fs::path driver =
        fs::path(WALLVIEW_SOURCE_DIR) / ".." / ".." / ".." / "server" / "QSV_Processor" / "orv_text" / "src" / "OrvModel.cpp";
    std::ifstream in(driver);
    ASSERT_TRUE(in.good()) << driver;
    const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::set<std::string> keys;
    static const std::regex row(R"re(rows\.push_back\(DEVICE_OPTION_VALUE\{L"(\w+)")re");
    for (auto it = std::sregex_iterator(source.begin(), source.end(), row); it != std::sregex_iterator(); ++it)
        keys.insert((*it)[1].str());
    EXPECT_EQ(keys, (std::set<std::string>{"InputCards", "OutputCards", "SysId", "Version"}))
        << "the pages' rows of the driver as this test knows them";
    for (const char *language : {"en", "chs", "cht"}) {
        bool read = false;
        const std::set<std::string> named = langkeys::NamedKeys(
            fs::path(WALLVIEW_SOURCE_DIR) / "lang" / (std::string("QCL_DisplayWallView_") + language + ".xml"), &read);
        ASSERT_TRUE(read) << language;
        for (const std::string &key : keys)
            EXPECT_TRUE(named.count(key)) << key << " has no text in " << language;
    }
}
