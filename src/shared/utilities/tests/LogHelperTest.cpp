// Tests of LogHelper: the level split between the two files, the line format
// with its suffix, non-ASCII arguments written as UTF-8, outside text never
// read as a format, rotation into plexa_log.1.log, and calls while not started.
#include <QCL_CommonHelper/FileUtil.h>
#include <QCL_CommonHelper/LogHelper.h>

#include "TempDir.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>
#include <vector>

using namespace shared;

namespace {

class LogHelperTest : public ::testing::Test {
protected:
    void TearDown() override { LogHelper::GetInstance()->UnInitialize(); }

    std::string read(const std::wstring &file)
    {
        std::string text;
        ReadFileToString(tmp / file, text);
        return text;
    }

    TempDir tmp;
};

} // namespace

TEST_F(LogHelperTest, LevelSplitLineFormatAndUtf8Arguments)
{
    LogHelper *log = LogHelper::GetInstance();
    log->Initialize(tmp.wpath(), false); // no trailing separator
    ASSERT_TRUE(log->IsInitialized());

    log->Info(L"CheckConnect", 203, L"Connect Creator {0} failed.", std::wstring(L"\u4E2D\u6587"));
    log->Error(L"wmain", 7, L"code {0} of {1} ({2})", 42, L"\u00E9t\u00E9", std::string("narrow"));
    log->Debug(L"dbg", 1, L"debug only {0}", 1);

    const std::string general = read(L"plexa_log.log");
    const std::string errors = read(L"plexa_error.log");
    const std::regex infoLine(
        R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] \[thread \d+\] \[info\] )"
        "Connect Creator \xE4\xB8\xAD\xE6\x96\x87 failed\\. \\[CheckConnect\\(line:203\\)\\]\r\n");
    EXPECT_TRUE(std::regex_search(general, infoLine)) << general;
    const std::string errorText = "code 42 of \xC3\xA9t\xC3\xA9 (narrow) [wmain(line:7)]\r\n";
    EXPECT_NE(general.find("[error] " + errorText), std::string::npos);
    EXPECT_NE(errors.find("[error] " + errorText), std::string::npos);
    EXPECT_EQ(errors.find("Connect Creator"), std::string::npos);
    EXPECT_EQ(general.find("debug only"), std::string::npos);
    EXPECT_EQ(errors.find("debug only"), std::string::npos);
}

TEST_F(LogHelperTest, OutsideTextIsNeverReadAsFormat)
{
    LogHelper *log = LogHelper::GetInstance();
    log->Initialize(tmp.wpath() + L"/", false);
    ASSERT_TRUE(log->IsInitialized());

    // Text from a peer passed as the message: braces and printf marks stay as they are.
    const std::wstring fromPeer = L"user {0} sent {} {:>999999999} %s%n {";
    log->Error(L"OnReceive", 12, fromPeer);
    // A format that does not match its arguments is logged as text, not thrown.
    EXPECT_NO_THROW(log->Error(L"Bad", 13, L"needs {1} and {2}", 5));
    // A function name with braces is not a format either.
    log->Error(L"lambda{}", 14, L"x");

    const std::string errors = read(L"plexa_error.log");
    EXPECT_NE(errors.find("user {0} sent {} {:>999999999} %s%n { [OnReceive(line:12)]"), std::string::npos) << errors;
    EXPECT_NE(errors.find("needs {1} and {2} (log format error"), std::string::npos) << errors;
    EXPECT_NE(errors.find("x [lambda{}(line:14)]"), std::string::npos) << errors;
}

TEST_F(LogHelperTest, RotatesBySizeIntoNumberedFiles)
{
    LogHelper *log = LogHelper::GetInstance();
    log->Initialize(tmp.wpath(), false, 2048, 3);
    ASSERT_TRUE(log->IsInitialized());
    const std::wstring filler(100, L'x');
    for (int i = 0; i < 200; ++i)
        log->Info(L"fill", i, L"{0} {1}", i, filler);

    EXPECT_TRUE(FilePathIsExist(tmp / L"plexa_log.1.log", false));
    EXPECT_TRUE(FilePathIsExist(tmp / L"plexa_log.3.log", false));
    EXPECT_FALSE(FilePathIsExist(tmp / L"plexa_log.4.log", false));
    for (const wchar_t *f : {L"plexa_log.log", L"plexa_log.1.log", L"plexa_log.2.log", L"plexa_log.3.log"})
        EXPECT_LE(GetFileSize(tmp / f), 2048);
    // The newest line is in the current file, the one before it in .1 or the current.
    EXPECT_NE(read(L"plexa_log.log").find("[fill(line:199)]"), std::string::npos);
    // Nothing was an error, so the error file did not grow or rotate.
    EXPECT_EQ(GetFileSize(tmp / L"plexa_error.log"), 0);
    EXPECT_FALSE(FilePathIsExist(tmp / L"plexa_error.1.log", false));
}

TEST_F(LogHelperTest, ConcurrentWritersLoseNoLines)
{
    LogHelper *log = LogHelper::GetInstance();
    log->Initialize(tmp.wpath(), false);
    ASSERT_TRUE(log->IsInitialized());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([log, t] {
            for (int i = 0; i < 200; ++i)
                log->Info(L"worker", t, L"item {0}", i);
        });
    for (auto &th : threads)
        th.join();
    const std::string general = read(L"plexa_log.log");
    size_t lines = 0;
    for (size_t pos = general.find("\r\n"); pos != std::string::npos; pos = general.find("\r\n", pos + 2))
        ++lines;
    EXPECT_EQ(lines, 800u);
}

TEST_F(LogHelperTest, CreatesDirectoryAndStaysSilentWhenNotStarted)
{
    LogHelper *log = LogHelper::GetInstance();
    log->Info(L"early", 1, L"before start"); // nothing happens

    log->Initialize(tmp / L"logs\\QSV_Service", false);
    ASSERT_TRUE(log->IsInitialized());
    EXPECT_TRUE(FilePathIsExist(tmp / L"logs/QSV_Service/plexa_log.log", false));
    EXPECT_TRUE(FilePathIsExist(tmp / L"logs/QSV_Service/plexa_error.log", false));

    log->UnInitialize();
    log->Error(L"late", 1, L"after stop");
    std::string text;
    ReadFileToString(tmp / L"logs/QSV_Service/plexa_error.log", text);
    EXPECT_EQ(text.find("after stop"), std::string::npos);

    // A directory that cannot be made (a file stands in the way): logging stays off.
    ASSERT_EQ(WriteFile(tmp / L"blocker", std::string("x")), 1);
    log->Initialize(tmp / L"blocker/logs", false);
    EXPECT_FALSE(log->IsInitialized());
    log->Error(L"off", 1, L"nothing");
}
