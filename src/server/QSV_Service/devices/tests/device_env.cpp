// Support of the device tests (see device_env.h).
#include "device_env.h"

#include <QSV_NetworkHelper/VAsyncTypes.h>

#include <devtest/temp_dirs.h>
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <random>

namespace fs = std::filesystem;

namespace devtest {

namespace {
// Gives the device tests their shared surroundings: the network library is started once for the
// whole test program, each TempFolder holds copied plug-ins, and a PluginProbe opens such a copy
// to read or steer it. The probe looks up the plug-in's test functions by name at every call, so a
// plug-in may lack some of them. Probe and code under test must open the same file to share its
// state.
class NetworkEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(VSucceeded(DllInitVAsync())); }
    void TearDown() override { DllUninitVAsync(); }
};
// Registered during static initialisation, before the tests run. The framework owns the object and
// deletes it, so it must not be deleted here.
const auto *const g_env = ::testing::AddGlobalTestEnvironment(new NetworkEnvironment);
} // namespace

TempFolder::TempFolder()
{
    m_root = devtest::MakeOwnedTempDir("devices");
    // With an empty root, AddPlugin would build relative paths and write into the working
    // directory.
    if (m_root.empty())
        throw std::runtime_error("no temporary folder could be made");
}

TempFolder::~TempFolder()
{
    std::error_code ec;
    // The error_code form keeps the destructor from throwing; a folder that cannot be removed is
    // left behind silently.
    fs::remove_all(m_root, ec);
}

fs::path TempFolder::AddPlugin(const std::string &name, const std::string &folder, const std::string &as)
{
    const fs::path dir = m_root / folder;
    fs::create_directories(dir);
    // With name "devctl_model" and as "x" the copy becomes x.so; an empty as keeps
    // devctl_model.so.
    const fs::path target = dir / ((as.empty() ? name : as) + ".so");
    fs::copy_file(fs::path(DEVCTL_PLUGIN_DIR) / (name + ".so"), target, fs::copy_options::overwrite_existing);
    fs::permissions(target, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    return target;
}

PluginProbe::PluginProbe(const fs::path &file)
{
    std::string error;
    EXPECT_TRUE(m_lib.Open(file, &error)) << error;
}

std::vector<std::wstring> PluginProbe::Log() const
{
    std::vector<std::wstring> out;
    // The cast is unchecked: the signature must match the plug-in's export exactly. Without the
    // export the log is empty, which looks the same as no calls.
    if (auto fn = m_lib.Function<void (*)(std::vector<std::wstring> *)>("TestDevCtrlLog"))
        fn(&out);
    return out;
}

std::vector<std::wstring> PluginProbe::Lines(const std::wstring &prefix) const
{
    std::vector<std::wstring> out;
    for (auto &l : Log())
        if (l.rfind(prefix, 0) == 0)
            out.push_back(l);
    return out;
}

void PluginProbe::Reset() const
{
    if (auto fn = m_lib.Function<void (*)()>("TestDevCtrlReset"))
        fn();
}

int PluginProbe::Live() const
{
    auto fn = m_lib.Function<int (*)()>("TestDevCtrlLive");
    // -1 marks a missing export, so it cannot be mistaken for a true count of 0.
    return fn ? fn() : -1;
}

int PluginProbe::Uninits() const
{
    auto fn = m_lib.Function<int (*)()>("TestDevCtrlUninits");
    return fn ? fn() : -1;
}

std::wstring PluginProbe::Halvo() const
{
    std::wstring out;
    if (auto fn = m_lib.Function<void (*)(std::wstring *)>("TestDevCtrlHalvo"))
        fn(&out);
    return out;
}

void PluginProbe::RefuseSwitches(const std::wstring &device, int count) const
{
    // Without the export nothing happens and nothing is reported, so the switches simply run
    // unrefused.
    if (auto fn = m_lib.Function<void (*)(const std::wstring &, int)>("TestDevCtrlRefuseSwitches"))
        fn(device, count);
}

void PluginProbe::SetRelay(const std::wstring &host, int port) const
{
    if (auto fn = m_lib.Function<void (*)(const std::wstring &, int)>("TestDevCtrlSetRelay"))
        fn(host, port);
}

} // namespace devtest
