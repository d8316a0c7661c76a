// Natural-order comparison: digit runs by value, letters without case.
#include <plexa_os/NaturalCompare.h>

#include <gtest/gtest.h>

namespace {

int Sign(int v) { return (v > 0) - (v < 0); }

struct Case {
    const wchar_t* a;
    const wchar_t* b;
    int expected; // sign
};

TEST(NaturalCompare, OrdersTable)
{
    const Case cases[] = {
        {L"a2", L"a10", -1},
        {L"item2", L"item10", -1},
        {L"a10", L"a2", 1},
        {L"ABC", L"abc", 0},
        {L"abc", L"abd", -1},
        {L"a", L"a1", -1},
        {L"x9y", L"x10a", -1},
        {L"2", L"10", -1},
        {L"a001", L"a1", -1},   // equal value: more leading zeros first
        {L"a001b", L"a1a", 1},  // ... but only when nothing else decides
        {L"99999999999999999999", L"100000000000000000000", -1}, // beyond 64 bits
        {L"", L"", 0},
        {L"", L"a", -1},
        {L"\u00c4b", L"\u00e4B", 0}, // non-ASCII letters case-blind too
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Sign(plexa::os::CompareLogical(std::wstring_view(c.a), std::wstring_view(c.b))), c.expected)
            << "wide " << testing::PrintToString(std::wstring(c.a)) << " vs " << testing::PrintToString(std::wstring(c.b));
        EXPECT_EQ(Sign(plexa::os::StrCmpLogicalW(c.b, c.a)), -c.expected);
    }
}

TEST(NaturalCompare, Utf16AndUtf8FormsAgree)
{
    EXPECT_LT(plexa::os::CompareLogical(std::u16string_view(u"Wall2"), std::u16string_view(u"wall10")), 0);
    EXPECT_LT(plexa::os::CompareLogical(std::string_view("Wall2"), std::string_view("wall10")), 0);
    EXPECT_EQ(plexa::os::CompareLogical(std::u16string_view(u"ABC"), std::u16string_view(u"abc")), 0);
    EXPECT_LT(plexa::os::StrCmpLogicalW(nullptr, L""), 0);
}

} // namespace
