// The log-language check: the scanner's cases, then every shipped source of
// the tree.
#include "LogLanguage.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace loglanguage;

// Runs a table of small sources through ScanSource and compares only the number of findings, then
// checks the position, call name and text of one finding in detail. Rows expecting 0 pin down what
// must stay unreported, such as comments, data, preprocessor lines and literals after the call has
// closed.
TEST(LogLanguage, ChineseLiteralsOfLogCallsAreFoundAndNothingElse)
{
    struct Case {
        const char *name;
        const char *source;
        // Counts literals, not calls: the single call in "two literals" gives 2, while "over
        // lines" has two literals and gives 1, because "group " is English.
        int found; // literals reported
    } const cases[] = {
        {"a log macro", "LOG4CPLUS_INFO(Log(), \"收到连接\" << ip);", 1},
        {"a log function", "WriteLog(\"%s 创建心跳计时器失败\", ip);", 1},
        {"a logger's level", "LogHelper::GetInstance()->Info(L\"f\", __LINE__, L\"参数不全\");", 1},
        {"a project helper", "LogError(\"receive\", where, 5, \"错误\");", 1},
        {"full-width colon only", "LOG4CPLUS_WARN(Log(), \"SubID\\xEF\\xBC\\x9A\" << id);", 1},
        {"full-width colon as a character", "WriteLog(\"SubID：%s\", id);", 1},
        {"a \\u escape", "printf(\"\\u673a\\n\");", 1},
        {"a raw string", "LOG4CPLUS_ERROR(Log(), R\"(失败)\");", 1},
        {"a stream of qWarning", "qWarning() << \"a\" << \"失败\";", 1},
        {"std::cerr", "std::cerr << \"启动\" << std::endl;", 1},
        {"over lines", "LOG4CPLUS_INFO(Log(), \"group \" << id\n    << \"，子组\");", 1},
        {"two literals", "WriteLog(\"机芯\", \"上线\");", 2},
        {"English", "LOG4CPLUS_INFO(Log(), \"cube heartbeat from \" << ip);", 0},
        {"in a comment", "// WriteLog(\"机芯\");\n/* LOG4CPLUS_INFO(Log(), \"机芯\"); */ int a = 0;", 0},
        {"data: a protocol string", "const char *kHello = \"机芯\"; Send(\"上线\");", 0},
        {"data: a translation table", "const Pair kTexts[] = {{L\"确定\", L\"OK\"}, {L\"取消\", L\"Cancel\"}};", 0},
        {"a login is no log", "Login(L\"管理员\");", 0},
        {"a log of a variable that holds data", "WriteLog(\"%s\", name.c_str());", 0},
        {"after the call", "WriteLog(\"done\"); const char *n = \"名\";", 0},
        {"a preprocessor line", "#define TITLE \"标题\"\nint x;", 0},
        {"Latin accents are not Chinese", "WriteLog(\"caf\\xC3\\xA9 \xC3\xA9\");", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(static_cast<int>(ScanSource(c.source, "case.cpp").size()), c.found) << c.name;

    const auto where = ScanSource("int a;\n\nLOG4CPLUS_INFO(Log(), \"a\"\n  << \"失败\");", "f.cpp");
    // Fatal, because indexing where[0] below needs an element.
    ASSERT_EQ(where.size(), 1u);
    EXPECT_EQ(where[0].line, 4);
    EXPECT_EQ(where[0].call, "LOG4CPLUS_INFO");
    EXPECT_EQ(where[0].literal, "失败");
}

TEST(LogLanguage, NoLogCallOfAShippedProgramWritesChinese)
{
    const std::filesystem::path root = std::filesystem::path(PLEXA_SOURCE_DIR) / "src";
    const auto files = ShippedSources(root);
    // Without this lower bound, a wrong root that yields no files would let the test pass with
    // nothing scanned.
    ASSERT_GT(files.size(), 100u) << "the sources are found";
    for (const auto &f : files)
        ASSERT_EQ(f.string().find("/tests/"), std::string::npos) << "tests are left out: " << f;
    std::size_t found = 0;
    for (const auto &path : files) {
        std::ifstream in(path, std::ios::binary);
        // A new stream for each file; a shared one would carry earlier files' text along and shift
        // the reported lines.
        std::stringstream text;
        text << in.rdbuf();
        // The findings own their strings, so they stay valid after the temporary text passed to
        // the scanner is gone.
        for (const Finding &f : ScanSource(text.str(), std::filesystem::relative(path, root).string())) {
            // Not fatal, so one run lists the findings of all scanned files.
            ADD_FAILURE() << f.file << ":" << f.line << ": " << f.call << " writes \"" << f.literal
                          << "\": log lines are in English";
            ++found;
        }
    }
    EXPECT_EQ(found, 0u);
}
