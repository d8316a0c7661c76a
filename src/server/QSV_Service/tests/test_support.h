// Helpers of the master service tests: per-test temporary folders and small
// file utilities.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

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

} // namespace qsvtest

namespace qsvtest {
// The "value" of a key's item in a configuration-item file, or a marker text.
std::string ConfigValueForTest(const std::filesystem::path &file, const std::string &key);
} // namespace qsvtest

namespace qsvtest {
// Polls `cond` every 10 ms until it holds or `timeoutMs` passed; its last answer.
bool WaitUntil(const std::function<bool()> &cond, int timeoutMs = 5000);
} // namespace qsvtest
