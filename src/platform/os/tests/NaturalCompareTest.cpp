// Natural-order comparison: digit runs by value, letters without case.
#include <plexa_os/NaturalCompare.h>

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

int Sign(int v) { return (v > 0) - (v < 0); }

struct Case {
    const wchar_t *a;
    const wchar_t *b;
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
        {L"a001", L"a1", -1},                                    // equal value: more leading zeros first
        {L"a001b", L"a1a", 1},                                   // ... but only when nothing else decides
        {L"99999999999999999999", L"100000000000000000000", -1}, // beyond 64 bits
        {L"", L"", 0},
        {L"", L"a", -1},
        {L"\u00c4b", L"\u00e4B", 0}, // non-ASCII letters case-blind too
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Sign(plexa::os::CompareLogical(std::wstring_view(c.a), std::wstring_view(c.b))), c.expected)
            << "wide " << testing::PrintToString(std::wstring(c.a)) << " vs "
            << testing::PrintToString(std::wstring(c.b));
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

// The sort key orders texts exactly as the comparison does: random texts
// over an alphabet of the characters that matter (digits and zeros, letters
// in both cases, non-ASCII letters, characters just below '0' and above '9',
// a surrogate half) and the cases above.
TEST(NaturalCompare, SortKeyOrderIsTheComparisonOrder)
{
    auto keySign = [](std::u16string_view a, std::u16string_view b) {
        const std::string ka = plexa::os::LogicalSortKey(a), kb = plexa::os::LogicalSortKey(b);
        const int c = ka.compare(kb); // std::string compares as unsigned bytes, shorter first
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    };
    const char16_t alphabet[] = {u'0', u'0', u'1', u'9', u'5',      u'a',      u'A',      u'b',      u'Z',
                                 u' ', u'/', u':', u'_', u'\u00e4', u'\u00c4', u'\u4e2d', u'\xD83D', u'\uFF11'};
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> len(0, 7), pick(0, sizeof(alphabet) / sizeof(alphabet[0]) - 1);
    auto random = [&] {
        std::u16string s(static_cast<size_t>(len(rng)), u' ');
        for (auto &c : s)
            c = alphabet[pick(rng)];
        return s;
    };
    for (int n = 0; n < 200000; ++n) {
        std::u16string a = random(), b = n % 3 == 0 ? a : random();
        if (n % 3 == 0 && !b.empty())
            b[static_cast<size_t>(pick(rng)) % b.size()] = alphabet[pick(rng)]; // near neighbours
        const int expected = Sign(plexa::os::CompareLogical(std::u16string_view(a), std::u16string_view(b)));
        ASSERT_EQ(keySign(a, b), expected) << testing::PrintToString(a) << " vs " << testing::PrintToString(b);
    }
    EXPECT_LT(keySign(u"item2", u"item10"), 0);
    EXPECT_EQ(keySign(u"ABC", u"abc"), 0);
    EXPECT_LT(keySign(u"a001", u"a1"), 0);
    EXPECT_GT(keySign(u"a001b", u"a1a"), 0);
    EXPECT_LT(keySign(u"99999999999999999999", u"100000000000000000000"), 0);
}

} // namespace
