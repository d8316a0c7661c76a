// The checked loader: it binds a complete library and refuses, with exactly
// one log line naming why, a library lacking a required function, a group- or
// world-writable file, and one owned by another user.
#include <plexa_os/Library.h>
#include <plexa_os/Log.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace plexa::os;

namespace {

class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "plexa_lib_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        SetLogSink([this](LogLevel, std::string_view line) {
            std::lock_guard lock(mutex_);
            lines_.emplace_back(line);
        });
    }
    void TearDown() override
    {
        SetLogSink({});
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // A private copy, so permissions can be changed per test.
    fs::path Copy(const char *from, const char *name, fs::perms perms)
    {
        fs::path to = dir_ / name;
        fs::copy_file(from, to);
        fs::permissions(to, perms);
        return to;
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }

    fs::path dir_;
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

const std::vector<std::string> kRequired = {"PluginInit", "PluginExit"};
constexpr fs::perms kOwnerOnly = fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec |
                                 fs::perms::group_read | fs::perms::others_read;

TEST_F(LibraryTest, LoadsALibraryWithEveryRequiredFunction)
{
    fs::path lib = Copy(PLUGIN_FULL, "full.so", kOwnerOnly);
    LoadResult r = LoadCheckedLibrary(lib, kRequired);
    ASSERT_TRUE(r.library) << r.detail;
    EXPECT_EQ(r.refusal, LoadRefusal::None);
    auto init = r.library->Function<int (*)()>("PluginInit");
    ASSERT_NE(init, nullptr);
    EXPECT_EQ(init(), 42);
    EXPECT_EQ(r.library->Symbol("NotThere"), nullptr);
    EXPECT_TRUE(Lines().empty());
}

struct RefusalCase {
    const char *name;
    const char *source;
    fs::perms perms;
    LoadRefusal refusal;
    const char *logged; // text the one log line must hold
};

TEST_F(LibraryTest, RefusesWithOneLogLineNamingWhy)
{
    const RefusalCase cases[] = {
        {"partial.so", PLUGIN_PARTIAL, kOwnerOnly, LoadRefusal::MissingSymbol, "PluginExit"},
        {"groupw.so", PLUGIN_FULL, kOwnerOnly | fs::perms::group_write, LoadRefusal::GroupWritable, "group-writable"},
        {"worldw.so", PLUGIN_FULL, kOwnerOnly | fs::perms::others_write, LoadRefusal::WorldWritable, "world-writable"},
    };
    for (const RefusalCase &c : cases) {
        SCOPED_TRACE(c.name);
        lines_.clear();
        fs::path lib = Copy(c.source, c.name, c.perms);
        LoadResult r = LoadCheckedLibrary(lib, kRequired);
        EXPECT_FALSE(r.library);
        EXPECT_EQ(r.refusal, c.refusal);
        auto lines = Lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(c.logged), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(c.name), std::string::npos) << lines[0];
    }
}

TEST_F(LibraryTest, RefusesMissingFilesAndFilesOfAnotherUser)
{
    LoadResult missing = LoadCheckedLibrary(dir_ / "none.so", kRequired);
    EXPECT_EQ(missing.refusal, LoadRefusal::NotFound);
    EXPECT_EQ(Lines().size(), 1u);

    fs::path lib = Copy(PLUGIN_FULL, "other.so", kOwnerOnly);
    // Another user than the file's owner (and the file not root's) is refused.
    LoadOptions options;
    if (geteuid() == 0) {
        ASSERT_EQ(chown(lib.c_str(), 65534, 65534), 0);
        options.ownerUid = 0;
    } else {
        options.ownerUid = static_cast<long long>(geteuid()) + 1;
    }
    LoadResult r = LoadCheckedLibrary(lib, kRequired, options);
    EXPECT_EQ(r.refusal, LoadRefusal::WrongOwner);
    EXPECT_EQ(Lines().size(), 2u);
    if (geteuid() == 0) {
        // Owned by the service's user: accepted.
        options.ownerUid = 65534;
        EXPECT_TRUE(LoadCheckedLibrary(lib, kRequired, options).library);
    }
}

TEST(Library, HostSymbolsAndFileNames)
{
    EXPECT_NE(FindHostSymbol("malloc"), nullptr);
    EXPECT_EQ(FindHostSymbol("plexa_no_such_symbol"), nullptr);
    EXPECT_EQ(LibraryFileName("QSV_Database"), "QSV_Database.so");
    SharedLibrary lib;
    std::string error;
    EXPECT_FALSE(lib.Open("/nonexistent/x.so", &error));
    EXPECT_FALSE(error.empty());
}

// Without a sink of the program's own, a debug line (a loader's trace, an
// optional function a plug-in lacks) stays off the console; the rest is there.
TEST(Log, TheDefaultSinkLeavesDebugLinesOut)
{
    if (const char *v = std::getenv("PLEXA_LOG_DEBUG"); v && *v && std::string(v) != "0")
        GTEST_SKIP() << "debug lines asked for";
    SetLogSink({});
    ::testing::internal::CaptureStderr();
    Log(LogLevel::Debug, "a trace nobody asked for");
    Log(LogLevel::Warning, "a line that matters");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("a trace nobody asked for"), std::string::npos) << err;
    EXPECT_NE(err.find("[warning] a line that matters"), std::string::npos) << err;
}

} // namespace
