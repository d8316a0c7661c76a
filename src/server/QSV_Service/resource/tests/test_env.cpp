// Helpers of the resource manager's tests (see test_env.h).
#include "test_env.h"

#include <plexa_os/Log.h>

#include <QSV_CommonHelper/EnumTables.h>

#include <devtest/temp_dirs.h>
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <random>

namespace fs = std::filesystem;

namespace resmgrtest {

// Gives each test a temporary runtime folder, copies built plug-ins into it and records the OS
// layer's log lines. AddPlugin has to come before State for the same name, because State opens the
// copied file to reach the plug-in's state. The opened libraries stay with the RuntimeDir, which
// deletes the folder when it ends.
RuntimeDir::RuntimeDir()
{
    m_root = devtest::MakeOwnedTempDir("resmgr");
    if (m_root.empty())
        throw std::runtime_error("no temporary folder could be made");
    fs::create_directories(m_root / "ResDB");
}

RuntimeDir::~RuntimeDir()
{
    // Closes the libraries before their files are deleted; left to member destruction, they would
    // close only after this body had run.
    m_open.clear();
    std::error_code ec;
    fs::remove_all(m_root, ec);
}

fs::path RuntimeDir::AddPlugin(const std::string &name, const std::string &as)
{
    return AddPlugin(fs::path(RESMGR_PLUGIN_DIR) / (name + ".so"), "ResDB", as.empty() ? name : as);
}

fs::path RuntimeDir::AddPlugin(const fs::path &built, const std::string &folder, const std::string &as)
{
    const fs::path dir = folder.empty() ? m_root : m_root / folder;
    fs::create_directories(dir);
    // AddPlugin("fake_main", "a") ends up here as ResDB/a.so; an existing file of that name is
    // overwritten.
    const fs::path target = dir / (as + ".so");
    fs::copy_file(built, target, fs::copy_options::overwrite_existing);
    fs::permissions(target, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    return target;
}

FakeState &RuntimeDir::State(const std::string &as)
{
    auto lib = std::make_unique<plexa::os::SharedLibrary>();
    std::string error;
    EXPECT_TRUE(lib->Open(m_root / "ResDB" / (as + ".so"), &error)) << error;
    auto fn = lib->Function<FakeStateFn>("FakeResDB_State");
    EXPECT_NE(fn, nullptr);
    // Keeping the library open keeps the returned reference valid for the life of this RuntimeDir.
    m_open.push_back(std::move(lib));
    return *fn();
}

LogCapture::LogCapture()
{
    // The sink holds a raw `this`, so the destructor has to remove it.
    plexa::os::SetLogSink([this](plexa::os::LogLevel, std::string_view line) {
        std::lock_guard l(m_lock);
        m_lines.emplace_back(line);
    });
}

LogCapture::~LogCapture() { plexa::os::SetLogSink({}); }

std::vector<std::string> LogCapture::Lines()
{
    std::lock_guard l(m_lock);
    return m_lines;
}

bool LogCapture::Contains(const std::string &part)
{
    for (auto &l : Lines())
        if (l.find(part) != std::string::npos)
            return true;
    return false;
}

std::shared_ptr<SIGNAL_RESOURCE> Signal(const std::wstring &id, const std::wstring &name)
{
    auto s = std::make_shared<SIGNAL_RESOURCE>();
    s->oid = id;
    s->name = name;
    s->type = RT_SIGNAL;
    return s;
}

} // namespace resmgrtest
