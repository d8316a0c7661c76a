// Helpers of the master service tests: per-test temporary folders and small
// file utilities.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qsvtest {

// A fresh folder under the system temporary directory, removed on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path &path() const { return m_path; }
    std::wstring wpath() const { return m_path.wstring() + L"/"; }

private:
    std::filesystem::path m_path;
};

void WriteFile(const std::filesystem::path &p, const std::string &text);
std::string ReadFile(const std::filesystem::path &p);

// A test never acts on the machine it runs on. A command that would (a
// service program's "-install", "-delete", "-start", "-stop" or Kandor's
// "-i"/"-u", in full or abbreviated as the programs accept them, and
// `cmake --install`, which runs them) is started only with the test-only
// library preloaded (ServiceTestSettings) and the test's unit folder and
// systemctl given as absolute paths in `env`, the entries the test adds.
// Empty when the command may start; else why it may not (the starters of
// the tests' fixtures refuse it: ServiceProcess::StartWith, the install
// test's runner).
std::string TestSystemRefusal(const std::vector<std::string> &args, const std::vector<std::string> &env);

#ifdef PLEXA_SERVICE_TEST_SETTINGS
// The environment entry that loads the test-only library pointing a service
// program's command line at the PLEXA_TEST_UNIT_DIR, PLEXA_TEST_SYSTEMCTL
// and PLEXA_TEST_ACCOUNT_TOOL of the same environment (the programs read
// none of them themselves).
inline std::string ServiceTestSettings() { return std::string("LD_PRELOAD=") + PLEXA_SERVICE_TEST_SETTINGS; }
#endif

// A stand-in for getent and useradd in `dir` ("account-tool"): it notes each
// call on a line of `log` and knows the account "plexa" (uid kToolUid, gid
// kToolGid) once useradd ran, or from the start when `present`.
struct AccountTool {
    static constexpr unsigned kToolUid = 54321, kToolGid = 54322;
    std::filesystem::path tool, log, mark;
    explicit AccountTool(const std::filesystem::path &dir, bool present = false);
    std::string Env() const { return "PLEXA_TEST_ACCOUNT_TOOL=" + tool.string(); }
    // The calls an install makes when the account is missing.
    static const char *CreateCalls();
};

} // namespace qsvtest

namespace qsvtest {
// The "value" of a key's item in a configuration-item file, or a marker text.
std::string ConfigValueForTest(const std::filesystem::path &file, const std::string &key);
} // namespace qsvtest

namespace qsvtest {
// Polls `cond` every 10 ms until it holds or `timeoutMs` passed; its last answer.
bool WaitUntil(const std::function<bool()> &cond, int timeoutMs = 5000);
} // namespace qsvtest
