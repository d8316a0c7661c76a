// A temporary installed tree of a test's own: an install folder, a home with
// a desktop, an applications folder and the client's settings file, and a
// folder beside them standing for the rest of the system. Removed at the end.
#pragma once

#include "Trace.h"
#include "steps/TreeCheck.h"

#include <chrono>
#include <filesystem>
#include <thread>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace purgeltest {

namespace fs = std::filesystem;

class TestTree {
public:
    TestTree();
    ~TestTree();
    TestTree(const TestTree &) = delete;
    TestTree &operator=(const TestTree &) = delete;

    fs::path root, install, home, desktop, applications, configHome, dataHome, outside;
    fs::path settingsFile() const { return configHome / "TAVEK" / "TVK" / "PlexaExplorer.ini"; }

    // The folders as the remover would find them with HOME and the XDG
    // variables pointed into this tree.
    purgel::UserFolders Folders() const;

    static void Write(const fs::path &file, const std::string &text);
    static std::string Read(const fs::path &file);
    // A desktop entry whose program is `program`.
    static void WriteDesktopEntry(const fs::path &file, const fs::path &program);
    void WriteRecord(const std::string &json) const { Write(install / "install_record.dat", json); }
};

// Collects the trace lines while it lives.
class TraceCapture {
public:
    TraceCapture()
    {
        purgel::SetTraceSink([this](std::string_view line) {
            std::lock_guard lock(m_lock);
            m_lines.emplace_back(line);
        });
    }
    ~TraceCapture() { purgel::SetTraceSink({}); }
    std::vector<std::string> Lines()
    {
        std::lock_guard lock(m_lock);
        return m_lines;
    }
    bool Has(std::string_view part)
    {
        for (const std::string &l : Lines())
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_lines;
};

// A JSON array of the paths' texts.
std::string JsonList(const std::vector<std::string> &items);

// A child process that can be waited for with a bound.
struct Child {
    long pid = -1;
    // Waits at most `limit` for the end; the exit code, or -1 (then killed).
    int Wait(std::chrono::milliseconds limit = std::chrono::seconds(30));
    bool Running() const;
};

// Starts `program` with `args`, the environment extended by `env`
// ("NAME=value"), standard error into `errFile` when given.
Child Start(const fs::path &program, const std::vector<std::string> &args, const std::vector<std::string> &env = {},
            const fs::path &errFile = {});

// A copy of a long-running program (sleep) under the name `file`.
void CopyStandInClient(const fs::path &file);

// Waits (bounded) until `condition` holds, checking it every few
// milliseconds; true when it did.
template <typename Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace purgeltest
