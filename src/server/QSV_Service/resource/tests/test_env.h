// Per-test runtime folders with plug-ins in "ResDB/", access to a fake
// plug-in's state, and a capture of the OS layer's log lines.
#pragma once

#include "fake_resdb.h"

#include <QSV_ResourceMgr/ResourceMgr.h>
#include <QSV_ResourceRecords/MessageRecords.h>
#include <QSV_ResourceRecords/OnlineUser.h>

#include <plexa_os/Library.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace resmgrtest {

// The manager's success result.
inline constexpr qsv::TVKRESULT kOk = qsv::ResCode(qsv::kResOk);

class RuntimeDir {
public:
    RuntimeDir();
    ~RuntimeDir();
    const std::filesystem::path &path() const { return m_root; }
    // Copies a built test plug-in (fake_main, fake_inter, ...) into ResDB/ as `as`.so.
    std::filesystem::path AddPlugin(const std::string &name, const std::string &as = {});
    // Copies the built library `built` into `folder` (relative to the runtime
    // folder, empty: beside the executable) as `as`.so, mode 0755.
    std::filesystem::path AddPlugin(const std::filesystem::path &built, const std::string &folder,
                                    const std::string &as);
    // The state of a fake plug-in copied in (the same loaded object the manager uses).
    FakeState &State(const std::string &as);

private:
    std::filesystem::path m_root;
    std::vector<std::unique_ptr<plexa::os::SharedLibrary>> m_open;
};

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::vector<std::string> Lines();
    bool Contains(const std::string &part);

private:
    std::mutex m_lock;
    std::vector<std::string> m_lines;
};

// A signal record.
std::shared_ptr<SIGNAL_RESOURCE> Signal(const std::wstring &id, const std::wstring &name);

} // namespace resmgrtest
