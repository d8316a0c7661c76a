// Reading the log files of a run for what a quiet run must not hold: error
// lines, and lines written more than twice (time stamps aside). Shared by
// the master's plain-run test and the demo's idle-run test.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace qsvtest {

// A log line without the time stamps it carries (date and clock time, with
// or without fractions), so that two writes of one message compare equal.
inline std::string WithoutTimeStamps(const std::string &line)
{
    static const std::regex stamp(R"((\d{4}[-/]\d{2}[-/]\d{2}[ T])?\d{2}:\d{2}:\d{2}([.,:]\d+)?)");
    return std::regex_replace(line, stamp, "<t>");
}

inline bool IsErrorLine(const std::string &line)
{
    static const std::regex level(R"((^|[\s\[])(ERROR|FATAL|\[error\])([\s\]]|$))");
    return std::regex_search(line, level);
}

struct LogFinding {
    std::string file;
    std::string line;
    int count = 0;
};

// The lines of one file from byte `from` on written more than twice, and
// its error lines.
inline void ReadLog(const std::filesystem::path &file, std::vector<LogFinding> &repeated,
                    std::vector<LogFinding> &errors, std::uintmax_t from = 0)
{
    std::ifstream in(file, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(from));
    std::map<std::string, int> seen;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos)
            continue;
        if (IsErrorLine(line))
            errors.push_back({file.string(), line, 1});
        ++seen[WithoutTimeStamps(line)];
    }
    for (const auto &[text, count] : seen)
        if (count > 2)
            repeated.push_back({file.string(), text, count});
}

// Every regular file under the folder, in name order.
inline std::vector<std::filesystem::path> FilesUnder(const std::filesystem::path &dir)
{
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file())
            files.push_back(it->path());
    std::sort(files.begin(), files.end());
    return files;
}

inline std::string Describe(const std::vector<LogFinding> &findings)
{
    std::ostringstream out;
    for (const LogFinding &f : findings)
        out << "\n  " << f.file << " (" << f.count << "x): " << f.line;
    return out.str();
}

} // namespace qsvtest
