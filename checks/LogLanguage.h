// The check that every log call of a shipped program writes English: a
// scanner of C++ sources that finds the string literals passed to a log
// call (the project's log macros and functions, printf-style output and
// std::cerr) and reports those holding Chinese text (CJK characters or
// full-width punctuation). Text that must stay Chinese (device protocol
// strings, test data, translation tables) is not inside a log call and so
// is never reported; comments are skipped.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace loglanguage {

struct Finding {
    std::string file; // as given, or relative to the scanned root
    int line = 0;     // of the literal
    std::string call; // the log call's name
    std::string literal;
};

// The findings of one source text.
std::vector<Finding> ScanSource(std::string_view text, const std::string &file);
// True when the UTF-8 text holds a CJK character or full-width punctuation
// (also written as a \u escape).
bool HoldsChinese(std::string_view utf8);
// Every C++ source under `root` that a shipped program is built from: the
// folders of tests, simulators, fuzzers, benchmarks and test support are
// left out.
std::vector<std::filesystem::path> ShippedSources(const std::filesystem::path &root);

} // namespace loglanguage
