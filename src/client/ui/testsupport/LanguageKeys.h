// What a module's sources show in Chinese, read from the sources: the keys
// asked with a Chinese text to fall back on (L"KEY", L"中文": a Text/QText
// call, a control's key and text, a menu table's row), which must be in each
// shipped language file, since without one an English client shows the
// Chinese fallback; and the Chinese literals that have no key at all, which
// no language file can change. Comments are not read; a font's family name
// (宋体 and the like) is no text a user reads.
#pragma once

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace langkeys {

struct SourceTexts {
    std::map<std::string, std::string> keyed; // key -> source file of its first fallback
    std::vector<std::string> unkeyed;         // "file:line: text" of a Chinese literal with no key
    std::size_t files = 0;                    // sources read
};

// The source with its comments blanked (string and character literals kept;
// new lines kept, so line numbers hold).
inline std::string WithoutComments(const std::string &s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (c == '"' || c == '\'') {
            std::size_t j = i + 1;
            while (j < s.size() && s[j] != c && s[j] != '\n')
                j += s[j] == '\\' ? 2 : 1;
            j = std::min(j + 1, s.size());
            out.append(s, i, j - i);
            i = j;
        } else if (s.compare(i, 2, "//") == 0) {
            while (i < s.size() && s[i] != '\n')
                ++i;
        } else if (s.compare(i, 2, "/*") == 0) {
            const std::size_t end = s.find("*/", i + 2);
            const std::size_t j = end == std::string::npos ? s.size() : end + 2;
            for (; i < j; ++i)
                if (s[i] == '\n')
                    out += '\n';
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// A CJK ideograph (U+4E00..U+9FFF: UTF-8 lead bytes 0xE4..0xE9).
inline bool HasChinese(const std::string &text)
{
    for (std::size_t i = 0; i + 2 < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b >= 0xE4 && b <= 0xE9 && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80)
            return true;
    }
    return false;
}

inline bool IsFontFamily(const std::string &text)
{
    static const std::set<std::string> families{"宋体", "新宋体", "黑体", "微软雅黑", "楷体", "仿宋",
                                                "思源黑体 CN Normal"};
    return families.count(text) != 0;
}

// Every .cpp and .h under root, but for the folders named in skip (the
// module's tests) at any depth below root.
inline SourceTexts ScanSources(const std::filesystem::path &root, const std::set<std::string> &skip = {"tests"})
{
    namespace fs = std::filesystem;
    const std::regex pair(R"re(L"([A-Za-z0-9_]+)"\s*,\s*L"([^"\n]*)")re");
    const std::regex literal(R"re((?:L|u8|u)?"((?:[^"\\\n]|\\.)*)")re");
    SourceTexts found;
    const fs::path base = fs::canonical(root);
    for (auto it = fs::recursive_directory_iterator(base); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path &p = it->path();
        if (it->is_directory() && skip.count(p.filename().string())) {
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file() || (p.extension() != ".cpp" && p.extension() != ".h"))
            continue;
        ++found.files;
        std::ifstream in(p);
        std::stringstream text;
        text << in.rdbuf();
        const std::string s = WithoutComments(text.str());
        const std::string name = fs::relative(p, base).string();
        std::set<std::ptrdiff_t> fallbacks;
        for (std::sregex_iterator m(s.begin(), s.end(), pair), end; m != end; ++m)
            if (HasChinese((*m)[2])) {
                found.keyed.emplace((*m)[1], name);
                fallbacks.insert(m->position(2));
            }
        for (std::sregex_iterator m(s.begin(), s.end(), literal), end; m != end; ++m) {
            const std::string t = (*m)[1];
            if (!HasChinese(t) || fallbacks.count(m->position(1)) || IsFontFamily(t))
                continue;
            const auto line = 1 + std::count(s.begin(), s.begin() + m->position(0), '\n');
            found.unkeyed.push_back(name + ":" + std::to_string(line) + ": " + t);
        }
    }
    return found;
}

// The keys a language file gives a text (an item with a non-empty name).
inline std::set<std::string> NamedKeys(const std::filesystem::path &file, bool *read = nullptr)
{
    pugi::xml_document doc;
    const bool ok = static_cast<bool>(doc.load_file(file.c_str()));
    if (read)
        *read = ok;
    std::set<std::string> named;
    for (const pugi::xpath_node &item : doc.select_nodes("//Lang/item"))
        if (*item.node().attribute("name").value())
            named.insert(item.node().attribute("oid").value());
    return named;
}

// The module's check: each key with a Chinese fallback in each of its
// language files (texts it asks of several files, any of them), and, where
// the module holds none, no Chinese literal without a key.
inline void ExpectEveryChineseTextKeyed(const std::filesystem::path &sourceRoot,
                                        const std::vector<std::vector<std::filesystem::path>> &languages,
                                        bool noUnkeyed, std::size_t atLeast = 1)
{
    const SourceTexts texts = ScanSources(sourceRoot);
    ASSERT_GT(texts.files, 0u) << "no sources under " << sourceRoot;
    ASSERT_GE(texts.keyed.size(), atLeast) << "the sources were not read from " << sourceRoot;
    for (const auto &files : languages) {
        std::set<std::string> named;
        for (const auto &file : files) {
            bool read = false;
            const std::set<std::string> one = NamedKeys(file, &read);
            ASSERT_TRUE(read) << file;
            named.insert(one.begin(), one.end());
        }
        for (const auto &[key, where] : texts.keyed)
            EXPECT_TRUE(named.count(key)) << files.front().filename() << " has no text for " << key << " ("
                                          << where << ")";
    }
    if (noUnkeyed)
        for (const std::string &line : texts.unkeyed)
            ADD_FAILURE() << "a Chinese text without a key: " << line;
}

} // namespace langkeys
