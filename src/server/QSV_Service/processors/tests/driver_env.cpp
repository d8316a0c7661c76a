// Helpers of the processor-side tests (see driver_env.h).
#include "driver_env.h"

#include "debug_log.h"
#include "service_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

namespace fs = std::filesystem;

namespace proctest {

DriverRuntime::DriverRuntime() { qsv::SetServiceDir(m_dir.path().wstring() + L"/"); }

DriverRuntime::~DriverRuntime() { m_open.clear(); }

fs::path DriverRuntime::AddDriver(const std::string &variant, const std::string &as)
{
    return m_dir.AddPlugin(fs::path(FAKE_DRIVER_DIR) / (variant + ".so"), "", as);
}

fs::path DriverRuntime::AddPower(const std::string &variant, const std::string &as)
{
    return m_dir.AddPlugin(fs::path(FAKE_DRIVER_DIR) / (variant + ".so"), "ProPowerCtr", as);
}

void DriverRuntime::WriteProcessorXml(const std::vector<std::string> &items)
{
    std::ofstream out(m_dir.path() / "processor.xml");
    out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<processorConfig>\n";
    for (const auto &i : items)
        out << "  <item>" << i << "</item>\n";
    out << "</processorConfig>\n";
}

void *DriverRuntime::Symbol(const fs::path &file, const char *name)
{
    auto lib = std::make_unique<plexa::os::SharedLibrary>();
    std::string error;
    EXPECT_TRUE(lib->Open(file, &error)) << error;
    void *sym = lib->Symbol(name);
    m_open.push_back(std::move(lib));
    return sym;
}

FakeDriverState &DriverRuntime::State(const std::string &as)
{
    auto fn = reinterpret_cast<FakeDriverStateFn>(Symbol(m_dir.path() / (as + ".so"), "FakeDriver_State"));
    EXPECT_NE(fn, nullptr);
    return *fn();
}

FakeDriverReportFn DriverRuntime::Reporter(const std::string &as)
{
    return reinterpret_cast<FakeDriverReportFn>(Symbol(m_dir.path() / (as + ".so"), "FakeDriver_Report"));
}

struct DebugLogCapture::Shared {
    std::mutex lock;
    std::wstring text;
};

DebugLogCapture::DebugLogCapture() : m_shared(std::make_shared<Shared>())
{
    auto shared = m_shared;
    auto log = std::make_shared<qsv::CConsoleDebugLog>([shared](const std::wstring &t) {
        std::lock_guard l(shared->lock);
        shared->text += t;
    });
    qsv::SetCurrentDebugLog(log);
    m_log = log;
}

DebugLogCapture::~DebugLogCapture() { Text(); }

std::wstring DebugLogCapture::Text()
{
    if (m_log) {
        qsv::SetCurrentDebugLog(nullptr);
        m_log.reset(); // the console log flushes its queue as it goes
    }
    std::lock_guard l(m_shared->lock);
    return m_shared->text;
}

StartedDriver::StartedDriver(const std::string &variant)
{
    runtime.AddDriver(variant, "QSV_Fake");
    runtime.WriteProcessorXml({"QSV_Fake.dll"});
    state = &runtime.State("QSV_Fake");
    mgr = std::make_unique<qsv::CProcessorMgr>();
    mgr->Startup();
    EXPECT_EQ(mgr->AddProcessor(L"p1", L"FAKE MODEL", L"FAKE MODEL://10.0.0.9:5000/SysId=1"), MakeDriverResult(0));
}

} // namespace proctest
