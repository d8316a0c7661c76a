// The one rule by which stored port texts are read.
#include <QSV_ResourceRecords/PortText.h>

#include <gtest/gtest.h>

TEST(PortText, DecimalDigitsOneTo65535AndNothingElse)
{
    const struct {
        const wchar_t *text;
        int port;
    } cases[] = {
        {L"8989", 8989},  {L"1", 1},        {L"65535", 65535}, {L"65534", 65534}, {L"00080", 80},
        {L"", 0},         {L"0", 0},        {L"00000", 0},     {L"65536", 0},     {L"99999", 0},
        {L"8989x", 0},    {L"x8989", 0},    {L"89 89", 0},     {L" 8989", 0},     {L"8989 ", 0},
        {L"+8989", 0},    {L"-8989", 0},    {L"8989.0", 0},    {L"0x1F", 0},      {L"008989", 0},
        {L"4294975285", 0}, {L"\x0661\x0662", 0}, // digits of another script are no port
    };
    for (const auto &c : cases)
        EXPECT_EQ(ParsePortText(c.text), c.port) << "text \"" << std::string(c.text, c.text + std::wcslen(c.text)) << "\"";
}
