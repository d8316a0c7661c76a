// Every text the wall view asks by key with a Chinese text to fall back on is
// in each shipped language file: without it an English client shows the
// Chinese fallback (the processor status dialog once did).
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// The keys of Text(L"KEY", L"...") and QText(L"KEY", L"...") calls whose
// fallback holds a character outside ASCII, in every source of the plug-in.
std::set<std::string> KeysWithChineseFallbacks()
{
    const std::regex call(R"re(Text\(L"([A-Za-z0-9_]+)",\s*L"([^"]*)"\))re");
    std::set<std::string> keys;
    const fs::path root = fs::canonical(WALLVIEW_SOURCE_DIR);
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
        const fs::path &p = entry.path();
        if (!entry.is_regular_file() || *fs::relative(p, root).begin() == "tests" ||
            (p.extension() != ".cpp" && p.extension() != ".h"))
            continue;
        std::ifstream in(p);
        std::stringstream text;
        text << in.rdbuf();
        const std::string s = text.str();
        for (std::sregex_iterator it(s.begin(), s.end(), call), end; it != end; ++it) {
            const std::string fallback = (*it)[2];
            for (unsigned char c : fallback)
                if (c >= 0x80) {
                    keys.insert((*it)[1]);
                    break;
                }
        }
    }
    return keys;
}

} // namespace

TEST(DialogTexts, EveryKeyWithAChineseFallbackIsInEachShippedLanguage)
{
    const std::set<std::string> keys = KeysWithChineseFallbacks();
    ASSERT_GT(keys.size(), 10u) << "the sources were not read from " << WALLVIEW_SOURCE_DIR;
    for (const char *language : {"en", "chs", "cht"}) {
        const fs::path file = fs::path(WALLVIEW_SOURCE_DIR) / "lang" / (std::string("QCL_DisplayWallView_") + language + ".xml");
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_file(file.c_str())) << file;
        std::set<std::string> named;
        for (const pugi::xpath_node &item : doc.select_nodes("//Lang/item"))
            if (*item.node().attribute("name").value())
                named.insert(item.node().attribute("oid").value());
        for (const std::string &key : keys)
            EXPECT_TRUE(named.count(key)) << language << " has no text for " << key;
    }
}
