// A runtime folder for the processor side: the service folder points at it,
// fake drivers sit beside the "executable", power plug-ins in ProPowerCtr/,
// "processor.xml" names the drivers, and the debug log is captured.
#pragma once

#include "fake_driver.h"
#include "test_env.h"

#include <QSV_Processors/ProcessorMgr.h>

#include <plexa_os/Library.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace proctest {

// The manager's results the tests expect: success and "no driver loaded".
inline constexpr qsv::TVKRESULT kOk = 0x0001000100000000ull;
inline constexpr qsv::TVKRESULT kNotLoaded = 0x0001000100001001ull;

class DriverRuntime {
public:
    DriverRuntime();
    ~DriverRuntime();
    const std::filesystem::path &path() const { return m_dir.path(); }
    // Copies fake driver `variant` beside the executable as `as`.so.
    std::filesystem::path AddDriver(const std::string &variant, const std::string &as);
    // Copies a fake power plug-in into ProPowerCtr/ as `as`.so.
    std::filesystem::path AddPower(const std::string &variant, const std::string &as);
    // Writes "processor.xml" with one item per text.
    void WriteProcessorXml(const std::vector<std::string> &items);
    // The state of a driver copied in (the same loaded object the manager uses).
    FakeDriverState &State(const std::string &as);
    FakeDriverReportFn Reporter(const std::string &as);
    // A symbol of any library in the folder (kept open).
    void *Symbol(const std::filesystem::path &file, const char *name);

private:
    resmgrtest::RuntimeDir m_dir;
    std::vector<std::unique_ptr<plexa::os::SharedLibrary>> m_open;
};

// Captures the debug log's entries while alive; Text() ends the capture.
class DebugLogCapture {
public:
    DebugLogCapture();
    ~DebugLogCapture();
    std::wstring Text();

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    std::shared_ptr<void> m_log;
};

// A manager over one fake driver "QSV_Fake" serving "FAKE MODEL", started,
// with processor "p1" connected.
struct StartedDriver {
    DriverRuntime runtime;
    std::unique_ptr<qsv::CProcessorMgr> mgr;
    FakeDriverState *state = nullptr;
    explicit StartedDriver(const std::string &variant = "fake_driver_full");
};

} // namespace proctest
