// A test program whose settings files go into a folder of its own: for the
// whole run XDG_CONFIG_HOME names an owned temporary folder (temp_dirs.h),
// so what the code under test and the programs it starts save as the user's
// settings (the client's PlexaExplorer.ini) never reaches the home folder of
// whoever runs the tests, and no run reads another's. The variable as it was
// comes back, and the folder goes, when the run ends.
//   DEVTEST_OWN_CONFIG_HOME();   // once, at namespace scope of one source
#pragma once

#include <devtest/temp_dirs.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace devtest {

// Set before the tests start and before any thread (setenv is not safe
// beside a thread reading the environment); taken back after the last.
class OwnConfigHomeEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        const char *was = std::getenv("XDG_CONFIG_HOME");
        had_ = was != nullptr;
        before_ = had_ ? was : "";
        dir_ = MakeOwnedTempDir("config_home");
        ASSERT_FALSE(dir_.empty()) << "no folder of its own for the settings: the tests would write the user's";
        ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    }
    void TearDown() override
    {
        if (dir_.empty())
            return;
        if (had_)
            ::setenv("XDG_CONFIG_HOME", before_.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        dir_.clear();
    }

private:
    std::filesystem::path dir_;
    bool had_ = false;
    std::string before_;
};

} // namespace devtest

#define DEVTEST_OWN_CONFIG_HOME()                                                                                      \
    [[maybe_unused]] static ::testing::Environment *const kDevtestOwnConfigHome =                                      \
        ::testing::AddGlobalTestEnvironment(new ::devtest::OwnConfigHomeEnvironment)
