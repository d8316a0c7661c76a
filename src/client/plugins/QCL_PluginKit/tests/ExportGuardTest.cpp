// The exports' guard: a start that returns answers 1, one that throws (a
// standard exception or anything else) answers 0 and nothing escapes; other
// exports hand back their own answer or their failure value.
#include <QCL_PluginKit/Guarded.h>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

TEST(ExportGuard, AStartAnswersOneOnlyWhenItReturned)
{
    const struct {
        const char *what;
        std::function<void()> start;
        std::int32_t answer;
    } cases[] = {
        {"returns", [] {}, 1},
        {"throws a standard exception", [] { throw std::runtime_error("no folder"); }, 0},
        {"throws something else", [] { throw 42; }, 0},
    };
    for (const auto &c : cases) {
        int ran = 0;
        EXPECT_EQ(pluginkit::GuardStart(L"start", [&] {
                      ++ran;
                      c.start();
                  }),
                  c.answer)
            << c.what;
        EXPECT_EQ(ran, 1) << c.what;
    }
}

TEST(ExportGuard, AnExportAnswersItsOwnValueOrItsFailureValue)
{
    EXPECT_EQ(pluginkit::Guarded(L"export", [] { return 7; }, -1), 7);
    EXPECT_EQ(pluginkit::Guarded(L"export", []() -> int { throw std::logic_error("x"); }, -1), -1);
    EXPECT_EQ(pluginkit::Guarded(L"export", []() -> int { throw "text"; }, -1), -1);
}

} // namespace
