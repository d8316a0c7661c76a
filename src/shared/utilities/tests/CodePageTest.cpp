// Tests of the code-page setting: GBK (default CP936) and BIG5 both ways, bytes
// that do not decode, characters that do not encode.
#include <QCL_CommonHelper/CodePage.h>

#include <gtest/gtest.h>

using namespace shared;

namespace {
class CodePageTest : public ::testing::Test {
protected:
    void TearDown() override { SetAnsiCodePage("CP936"); }
};
} // namespace

TEST_F(CodePageTest, DefaultIsGbk)
{
    EXPECT_EQ(GetAnsiCodePage(), "CP936");
    const std::string gbk = "A\xD6\xD0\xCE\xC4\x81\x40";
    const std::wstring wide = L"A\u4E2D\u6587\u4E02";
    EXPECT_EQ(AnsiToUTF16(gbk), wide);
    EXPECT_EQ(UTF16ToAnsi(wide), gbk);
}

TEST_F(CodePageTest, SwitchToBig5AndRejectUnknownName)
{
    ASSERT_TRUE(SetAnsiCodePage("BIG5"));
    EXPECT_EQ(AnsiToUTF16(std::string("\xA4\xA4\xA4\xE5")), L"\u4E2D\u6587");
    EXPECT_FALSE(SetAnsiCodePage("NO-SUCH-CODEPAGE"));
    EXPECT_EQ(GetAnsiCodePage(), "BIG5");
}

TEST_F(CodePageTest, UnconvertibleInputIsReplacedNotDropped)
{
    // A cut double-byte character at the end, and a character GBK lacks.
    EXPECT_EQ(AnsiToUTF16(std::string("ab\xD6")), L"ab\uFFFD");
    EXPECT_EQ(UTF16ToAnsi(std::wstring(L"a\U0001F600b")), "a?b");
    EXPECT_EQ(AnsiToUTF16(std::string()), L"");
}

TEST_F(CodePageTest, ExplicitEncodingsConvertBothWays)
{
    const std::wstring wide = L"\u4E2D\u6587";
    EXPECT_EQ(EncodingToUTF16("\xD6\xD0\xCE\xC4", 4, "CP936"), wide);
    EXPECT_EQ(EncodingToUTF16("\xE4\xB8\xAD\xE6\x96\x87", 6, "UTF-8"), wide);
    EXPECT_EQ(UTF16ToEncoding(wide, "CP936"), "\xD6\xD0\xCE\xC4");
    EXPECT_EQ(UTF16ToEncoding(wide, "UTF-8"), "\xE4\xB8\xAD\xE6\x96\x87");
    // Unknown names give nothing rather than a guess.
    EXPECT_EQ(EncodingToUTF16("abc", 3, "NO-SUCH-CODEPAGE"), L"");
    EXPECT_EQ(UTF16ToEncoding(wide, ""), "");
}
