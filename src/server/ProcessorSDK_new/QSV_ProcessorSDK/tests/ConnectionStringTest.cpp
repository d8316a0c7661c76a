// Connection strings of protocol-described processors, number texts and the
// host's switch values.
#include "PS_ProcessorSDKInstance.h"

#include <gtest/gtest.h>

using namespace psdk;

namespace {

std::wstring ParamsText(const ConnectionParts &parts)
{
    std::wstring text;
    for (const auto &p : parts.params)
        text += p.oid + L"=" + p.value + L";";
    return text;
}

std::wstring ValuesText(const ConnectionParts &parts)
{
    std::wstring text;
    for (const auto &[name, value] : parts.values)
        text += name + L"=" + value + L";";
    return text;
}

} // namespace

TEST(ConnectionString, PartsOfTheConnectionString)
{
    struct Case {
        const wchar_t *text;
        const wchar_t *host, *port, *params, *values;
    } cases[] = {
        {L"Sim://10.0.0.5:5000/SysId=1&ProcSlaveIP=10.0.0.6", L"10.0.0.5", L"5000", L"ProcSlaveIP=10.0.0.6;",
         L"SysId=1;"},
        // Without parameters the host segment is also the last segment.
        {L"Sim://10.0.0.5:5000", L"10.0.0.5", L"5000", L"", L"10.0.0.5:5000=10.0.0.5:5000;"},
        {L"Sim://h:1/CommandLink=6000/MessageLink=6001/procslaveip=h2", L"h", L"1",
         L"CommandLink=6000;MessageLink=6001;procslaveip=h2;", L""},
        // A pair without "=" names itself; a repeated name keeps its first value.
        {L"Sim://h/Key&a=1&a=2", L"h", L"", L"", L"Key=Key;a=1;"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.text, c.text + std::wcslen(c.text)));
        ConnectionParts parts;
        ASSERT_TRUE(SplitConnectionString(c.text, parts));
        EXPECT_EQ(parts.scheme, L"Sim");
        EXPECT_EQ(parts.host, c.host);
        EXPECT_EQ(parts.port, c.port);
        EXPECT_EQ(ParamsText(parts), c.params);
        EXPECT_EQ(ValuesText(parts), c.values);
    }
    for (const wchar_t *bad : {L"Sim:/h:1/", L"a://b://c", L""}) {
        ConnectionParts parts;
        EXPECT_FALSE(SplitConnectionString(bad, parts));
    }
}

TEST(ConnectionString, NumberTextsAndSwitchValues)
{
    EXPECT_EQ(ReadNumberText(L"0x1F"), 31);
    EXPECT_EQ(ReadNumberText(L"0X10"), 16);
    EXPECT_EQ(ReadNumberText(L"0x"), 0);
    EXPECT_EQ(ReadNumberText(L"42"), 42);
    EXPECT_EQ(ReadNumberText(L"-3"), -3);
    EXPECT_EQ(ReadNumberText(L""), 0);
    EXPECT_EQ(ReadNumberText(L"abc"), 0);
    for (const wchar_t *on : {L"TRUE", L"Enable", L"1", L"true"})
        EXPECT_TRUE(ReadSwitchText(on)) << on;
    for (const wchar_t *off : {L"yes", L"01", L"", L"0"})
        EXPECT_FALSE(ReadSwitchText(off)) << off;
}

TEST(BatchBudget, FirstWaitPlusATenthPerCommandMovedByTheAdjustment)
{
    struct Case {
        std::uint64_t first;
        std::size_t count;
        std::int32_t adjust;
        std::uint64_t budget;
    };
    const Case cases[] = {
        {3000, 3, 0, 3900},
        {3000, 3, -100000, 50}, // more than the budget: 50 ms
        {3000, 3, -900, 3000},
        {3000, 3, 500, 4400},
        {1500, 1, 0, 1650},
        {5, 1, 0, 5}, // a tenth of 5 ms rounds down
    };
    for (const auto &c : cases)
        EXPECT_EQ(CProcessorSDKInstance::BatchBudget(c.first, c.count, c.adjust), c.budget)
            << c.first << " " << c.count << " " << c.adjust;
}
