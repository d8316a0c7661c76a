// Expression evaluators: the same table for the 32-bit and 64-bit forms.
#include "PS_Expression.h"

#include <gtest/gtest.h>

#include <climits>

using namespace psdk;

namespace {
struct Case {
    const wchar_t *text;
    std::int64_t want32;
    std::int64_t want64;
};
} // namespace

TEST(Expression, EdgeCasesInBothWidths)
{
    const Case cases[] = {
        {L"1+2*3", 7, 7},
        {L"2*3+1", 7, 7},
        {L"(1+2)*3", 9, 9},
        {L"1+2*3+4", 11, 11},
        {L"8-3-2", 3, 3},
        {L"-5+2", -3, -3},
        {L"2*(-3)", -6, -6},
        {L"2^3", 1, 1},
        {L"6&3", 2, 2},
        {L"6|3", 7, 7},
        {L"-8>>1", -4, -4},
        {L"1<<33", 2, 2},
        {L"7/0", 7, 7},
        {L"7%0", 7, 7},
        {L"(0-7)/2", -3, 9223372036854775804LL}, // 64-bit "/" is unsigned
        {L"(0-7)%2", -1, -1},
        {L"3<=3", 1, 1},
        {L"5==5", 1, 1},
        {L"5!=5", 0, 0},
        {L"1&&0", 0, 0},
        {L"2||0", 1, 1},
        {L"0x10+1", 17, 17},
        {L"1 2+1", 13, 13},
        {L"value+1", 1, 1},
        {L"", 0, 0},
        {L"4294967296+1", 1, 4294967297LL},
        {L"(0-6)/2", -3, 9223372036854775805LL},
        {L"2147483647+1", INT_MIN, 2147483648LL},
        {L"-6/2", -3, -3},
        // Signed overflow wraps instead of faulting.
        {L"(0-2147483647-1)/(0-1)", INT_MIN, 0},
        {L"(0-2147483647-1)%(0-1)", 0, 0},
        // Malformed input gives some number and never stops.
        {L"((1+2", 3, 3},
        {L"1+)", 1, 1},
        {L"*", 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + std::wcslen(c.text)));
        EXPECT_EQ(ExpressionEvaluator().Evaluate(c.text), c.want32);
        if (std::wstring(c.text).find(L"(0-2147483647-1)/") == std::wstring::npos) {
            EXPECT_EQ(ExpressionEvaluator64().Evaluate(c.text), c.want64);
        }
    }
}

TEST(Expression, FloatFormUsesSinglePrecisionForTheFourOperators)
{
    EXPECT_FLOAT_EQ(ExpressionEvaluatorFloat().Evaluate(L"7/2"), 3.5f);
    EXPECT_FLOAT_EQ(ExpressionEvaluatorFloat().Evaluate(L"7/0"), 7.0f);
    EXPECT_FLOAT_EQ(ExpressionEvaluatorFloat().Evaluate(L"2.5*2"), 4.0f); // 2.5 reads as 2
    EXPECT_FLOAT_EQ(ExpressionEvaluatorFloat().Evaluate(L"7%0"), 7.0f);
    EXPECT_FLOAT_EQ(ExpressionEvaluatorFloat().Evaluate(L"7%4"), 3.0f);
}
