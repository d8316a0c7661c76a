// The checked formatter for formats that come from language files.
#include <QCL_SoftwareUI/Format.h>

#include <gtest/gtest.h>

#include <QString>

namespace {

TEST(FormatLangText, FillsMatchingConversionsAndRefusesMismatches)
{
    using ui::FormatArg;
    const struct {
        const wchar_t *format;
        std::vector<FormatArg> args;
        const wchar_t *expected;
    } cases[] = {
        {L"Status: %s", {std::wstring(L"online")}, L"Status: online"},
        {L"After %ds the window closes", {5LL}, L"After 5s the window closes"},
        {L"%d of %d (%.1f%%)", {3LL, 4LL, 75.0}, L"3 of 4 (75.0%)"},
        {L"%08X", {255LL}, L"000000FF"},
        {L"Status: %s", {}, L"Status: %s"},              // a missing argument is never read
        {L"Status: %s %s", {std::wstring(L"a")}, L"Status: %s %s"},
        {L"After %ds", {std::wstring(L"five")}, L"After %ds"}, // a string for a number
        {L"Count %s", {7LL}, L"Count %s"},                    // a number for a string
        {L"Plain", {1LL}, L"Plain"},                          // an argument too many
        {L"Bad %n here", {1LL}, L"Bad %n here"},              // no writing conversions
        {L"100%%", {}, L"100%"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ui::FormatLangText(c.format, c.args), c.expected) << QString::fromWCharArray(c.format).toStdString();
}

} // namespace
