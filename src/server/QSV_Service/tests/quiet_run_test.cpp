// A plain start of the master as `make run` makes it (shipped configuration,
// the runtime folder's plug-ins, no demo), left idle, then stopped: its log
// files and console must hold no error line and no line written more than
// twice (time stamps aside). A peer that is simply absent or a file that is
// simply not there must not fill the log with the same line every few seconds.
//
// The idle time is PLEXA_IDLE_SECONDS (default 20 s; 300 for the long check).
#include "service_process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace qsvtest;
namespace fs = std::filesystem;

namespace {

constexpr int kStartMs = 30000;
constexpr int kStopMs = 30000;

int IdleSeconds()
{
    const char *v = std::getenv("PLEXA_IDLE_SECONDS");
    const int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : 20;
}

// A log line without the time stamps it carries (date and clock time, with
// or without fractions), so that two writes of one message compare equal.
std::string WithoutTimeStamps(const std::string &line)
{
    static const std::regex stamp(R"((\d{4}[-/]\d{2}[-/]\d{2}[ T])?\d{2}:\d{2}:\d{2}([.,:]\d+)?)");
    return std::regex_replace(line, stamp, "<t>");
}

bool IsErrorLine(const std::string &line)
{
    static const std::regex level(R"((^|[\s\[])(ERROR|FATAL|\[error\])([\s\]]|$))");
    return std::regex_search(line, level);
}

struct Finding {
    std::string file;
    std::string line;
    int count = 0;
};

// The lines of one file written more than twice, and its error lines.
void ReadLog(const fs::path &file, std::vector<Finding> &repeated, std::vector<Finding> &errors)
{
    std::ifstream in(file);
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

std::string Describe(const std::vector<Finding> &findings)
{
    std::ostringstream out;
    for (const Finding &f : findings)
        out << "\n  " << f.file << " (" << f.count << "x): " << f.line;
    return out.str();
}

} // namespace

TEST(QuietRun, AnIdleDefaultRunLogsNoErrorAndNoLineOverAndOver)
{
    TempDir dir;
    ServiceProcess::PrepareDefaultRuntime(dir);
    ServiceProcess service{dir};
    const int port = LaunchOnFreePorts([&](int p) -> ServiceProcess * {
        ServiceProcess::WriteDefaultConfig(dir, p);
        return service.Start() && service.WaitForOutput("Press q or Q to exit.", kStartMs) ? &service : nullptr;
    });
    ASSERT_NE(port, 0) << service.Output();

    // Idle: the only event that may end the wait early is the master ending.
    EXPECT_FALSE(service.WaitForOutput("\x01 never written \x01", IdleSeconds() * 1000));
    ASSERT_FALSE(service.Ended()) << "the master ended while idle:\n" << service.Output();
    ASSERT_TRUE(service.Type("q"));
    EXPECT_EQ(service.WaitExit(kStopMs), 0) << service.Output();

    std::vector<fs::path> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir.path() / "TVK_PlexaServer", ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file())
            files.push_back(it->path());
    ASSERT_FALSE(files.empty()) << "no log file under " << (dir.path() / "TVK_PlexaServer");
    files.push_back(dir.path() / "service.out"); // the console

    std::vector<Finding> repeated, errors;
    for (const fs::path &file : files)
        ReadLog(file, repeated, errors);
    EXPECT_TRUE(repeated.empty()) << "lines written more than twice:" << Describe(repeated);
    EXPECT_TRUE(errors.empty()) << "error lines:" << Describe(errors);
}
