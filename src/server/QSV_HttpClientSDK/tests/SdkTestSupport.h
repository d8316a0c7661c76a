// Support of the library's tests: a recording host (the test program exports
// the host functions the library looks up by name), a capture of the
// library's log lines, and a library object with a config.ini of its own in
// a temporary folder.
#pragma once

#include "HttpClientSDK_p.h"
#include "sim/PlatformSimulator.h"

#include <log4cplus/appender.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace sdktest {

// What the exported host functions were called with, one text per call:
//   "delete <id>", "add <parent> <- <id>", "delsig <id>",
//   "update <parent> group|signal <id>,<id>...", "broadcast <n>",
//   "modify <id> outputs=<n>"
class HostRecorder {
public:
    static HostRecorder &Get();
    void Reset();
    std::vector<std::string> Calls();
    void Record(std::string call);
    // GetTVKResouce answers from here.
    void Store(std::shared_ptr<TVK_RESOURCE> r);
    std::shared_ptr<TVK_RESOURCE> Find(int type, const std::wstring &id);
    // The records of the last ModifyResource.
    TVK_RESOURCE_LIST Modified();
    void SetModified(const TVK_RESOURCE_LIST &l);

private:
    std::mutex m_lock;
    std::vector<std::string> m_calls;
    std::vector<std::shared_ptr<TVK_RESOURCE>> m_store;
    TVK_RESOURCE_LIST m_modified;
};

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::vector<std::string> Lines() const;
    std::size_t Count(const std::string &text) const;

private:
    class Appender;
    log4cplus::SharedAppenderPtr m_appender;
    Appender *m_raw = nullptr;
};

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::filesystem::path &Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// A config.ini in the folder: section VORLAROOT with `keys` ("Key=value"
// lines), and the library's settings pointing there.
httpsdk::Settings WriteConfig(const TempFolder &folder, const std::string &keys);
// "HostIP=127.0.0.1\nPort=<port>\n" plus `more`.
std::string PlatformKeys(std::uint16_t port, const std::string &more = {});

// The simulator started, or the test fails.
std::unique_ptr<dbsim::PlatformSimulator> StartPlatform();

} // namespace sdktest
