// Support of the device handlers' end-to-end tests: the real master in a
// temporary runtime folder with test device-control plug-ins copied into its
// DevCtrlPlugins/, a logged-in administrator, and one table row per request
// with the status (and a text) its answer must hold.
#pragma once

#include "master_client.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>

namespace devtest {

inline std::string Req(const std::string &record)
{
    return "<request version=\"1\"><record>" + record + "</record></request>";
}
inline std::string ReqRaw(const std::string &record) { return "<request version=\"1\">" + record + "</request>"; }
constexpr std::uint64_t Plain(std::uint32_t s) { return s; }

struct Case {
    const char *what;
    std::uint32_t code;
    std::string body;
    std::uint64_t status;
    std::string part{}; // text the answer must hold, when not empty
};

class MasterWithPlugins : public ::testing::Test {
protected:
    // Copies build/tests/devctl_plugins/<name>.so for each name, starts the
    // master and logs in.
    void StartWith(std::initializer_list<const char *> plugins)
    {
        namespace fs = std::filesystem;
        for (const char *p : plugins) {
            fs::create_directories(run.dir.path() / "DevCtrlPlugins");
            const fs::path to = run.dir.path() / "DevCtrlPlugins" / (std::string(p) + ".so");
            fs::copy_file(fs::path(DEVCTL_PLUGIN_DIR) / (std::string(p) + ".so"), to);
            fs::permissions(to, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
        }
        ASSERT_TRUE(run.Start()) << run.service.Output();
        ASSERT_TRUE(client.Connect(run.port));
        qsvtest::Reply in = client.Login(qsvtest::kAdminName, qsvtest::kAdminPassword);
        ASSERT_TRUE(in.status) << in.xml;
        ASSERT_EQ(*in.status, qsvtest::Master(0)) << in.xml;
    }
    void Check(const Case &c)
    {
        qsvtest::Reply r = client.Request(c.code, c.body);
        ASSERT_TRUE(r.status) << c.what << ": " << r.xml;
        EXPECT_EQ(*r.status, c.status) << c.what << ": " << r.xml;
        if (!c.part.empty()) {
            EXPECT_NE(r.xml.find(c.part), std::string::npos) << c.what << ": " << r.xml;
        }
    }
    qsvtest::MasterRun run;
    qsvtest::MasterClient client;
};

} // namespace devtest
