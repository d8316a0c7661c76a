// QSV_Logger: the default configuration writes to its rotating file, a
// properties file replaces it, and Init/UnInit are counted.
#include <QSV_Logger/TvkLoggerMgr.h>

#include <log4cplus/loggingmacros.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using tvk_logger::CTvkLoggerMgr;

namespace {

// The tests drive the real logger into files under a fresh temporary directory and judge it by
// reading back what landed there. The logger's state is process-wide, so each test balances its
// Init calls with UnInit before it ends; a count left over would turn the next test's Init into a
// no-op. Reading a file that cannot be opened yields an empty string rather than an error.
std::string ReadAll(const fs::path &p)
{
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "plexa_log_XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs a writable string, and dir_ can
        // take the name only afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path dir_;
};

TEST_F(LoggerTest, DefaultConfigurationWritesModuleLinesAndRotates)
{
    fs::path file = dir_ / "logs" / "svc.log";
    // The "logs" directory does not exist yet; the appender creates it. 256 KiB lies above
    // log4cplus's 200 KiB floor, so the limit asked for is the one that applies.
    ASSERT_TRUE(CTvkLoggerMgr::InitDefault(file, false, 256 * 1024));
    log4cplus::Logger log = CTvkLoggerMgr::GetLog("PROCESSOR-SDK");
    ASSERT_TRUE(log.isEnabledFor(log4cplus::INFO_LOG_LEVEL));
    EXPECT_FALSE(log.isEnabledFor(log4cplus::DEBUG_LOG_LEVEL));
    LOG4CPLUS_INFO(log, "hello from the driver");
    // Readable while the log is still open, because the appender flushes after every line.
    std::string text = ReadAll(file);
    EXPECT_NE(text.find("INFO  PROCESSOR-SDK - hello from the driver"), std::string::npos) << text;

    // Past the size limit the file rolls over into svc.log.1.
    const std::string line(1000, 'x');
    // 300 lines of over 1000 bytes exceed 300,000 bytes, past the limit of 262,144 but well short
    // of twice that, so one rollover happens.
    for (int i = 0; i < 300; ++i)
        LOG4CPLUS_INFO(log, line);
    EXPECT_TRUE(fs::exists(dir_ / "logs" / "svc.log.1"));
    EXPECT_LE(fs::file_size(file), 256u * 1024 + 2048);
    CTvkLoggerMgr::UnInit();
}

TEST_F(LoggerTest, InitAndUnInitAreCounted)
{
    fs::path file = dir_ / "count.log";
    ASSERT_TRUE(CTvkLoggerMgr::InitDefault(file, false));
    ASSERT_TRUE(CTvkLoggerMgr::InitDefault(dir_ / "ignored.log", false)); // a library's own Init
    CTvkLoggerMgr::UnInit();                                              // ... and its UnInit
    LOG4CPLUS_ERROR(CTvkLoggerMgr::GetLog("GB28181"), "still logging");
    CTvkLoggerMgr::UnInit();
    // The count has gone 2, 1, 0, so the root has no appender left to take this line.
    LOG4CPLUS_ERROR(CTvkLoggerMgr::GetLog("GB28181"), "after the end");
    std::string text = ReadAll(file);
    EXPECT_NE(text.find("still logging"), std::string::npos);
    EXPECT_EQ(text.find("after the end"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir_ / "ignored.log"));
    CTvkLoggerMgr::UnInit(); // one too many is harmless
}

TEST_F(LoggerTest, PropertiesFileReplacesTheDefault)
{
    fs::path out = dir_ / "from-config.log";
    fs::path config = dir_ / "test.log4cplus.properties";
    // The temporary stream is destroyed at the end of this statement, which writes the file out
    // before Init reads it.
    std::ofstream(config) << "log4cplus.rootLogger=WARN, F\n"
                             "log4cplus.appender.F=log4cplus::FileAppender\n"
                             "log4cplus.appender.F.File="
                          << out.string()
                          << "\n"
                             "log4cplus.appender.F.layout=log4cplus::PatternLayout\n"
                             "log4cplus.appender.F.layout.ConversionPattern=%p %c %m%n\n";
    ASSERT_TRUE(CTvkLoggerMgr::Init(config.string()));
    LOG4CPLUS_INFO(CTvkLoggerMgr::GetLog("GB28181"), "too low");
    LOG4CPLUS_WARN(CTvkLoggerMgr::GetLog("GB28181"), "kept");
    CTvkLoggerMgr::UnInit();
    // The exact match also proves that the INFO line was dropped and the default's padded pattern
    // was not used.
    EXPECT_EQ(ReadAll(out), "WARN GB28181 kept\n");
}

} // namespace
