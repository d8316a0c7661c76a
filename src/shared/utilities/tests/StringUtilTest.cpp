// Tests of the text tools: Unicode round trips and malformed input, long inputs
// whose characters straddle any buffer size, stream detection on real encoded
// bytes, formatting limits, splitting and trimming edges, hexadecimal text.
#include <QCL_CommonHelper/StringUtil.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace shared;

namespace {
std::string bytes(std::initializer_list<int> list)
{
    std::string s;
    for (int b : list)
        s.push_back(static_cast<char>(b));
    return s;
}
} // namespace

TEST(UnicodeTest, KnownSequencesDecode)
{
    EXPECT_EQ(UTF8ToUTF16(bytes({0xC3, 0xA9})), std::wstring(1, L'\u00E9'));
    EXPECT_EQ(UTF8ToUTF16(bytes({0xE2, 0x82, 0xAC})), std::wstring(1, L'\u20AC'));
    const std::string grin = bytes({0xF0, 0x9F, 0x98, 0x80});
    // A wide string on Linux holds the code point; the wire form holds the pair.
    EXPECT_EQ(UTF8ToUTF16(grin), std::wstring(1, static_cast<wchar_t>(0x1F600)));
    EXPECT_EQ(UTF8ToU16String(grin), (std::u16string{0xD83D, 0xDE00}));
    EXPECT_EQ(UTF8ToUTF32(grin), UTF32String(1, 0x1F600));
}

TEST(UnicodeTest, RoundTripsIncludingNonBmp)
{
    const std::string text = "a\xC3\xA9\xE4\xB8\xAD\xE6\x96\x87\xF0\x9F\x98\x80z\xF4\x8F\xBF\xBF";
    const std::wstring wide = UTF8ToUTF16(text);
    ASSERT_FALSE(wide.empty());
    EXPECT_EQ(UTF16ToUTF8(wide), text);
    EXPECT_EQ(UTF32ToUTF8(UTF8ToUTF32(text)), text);
    EXPECT_EQ(UTF32ToUTF16(UTF16ToUTF32(wide)), wide);
    const std::u16string wire = UTF8ToU16String(text);
    EXPECT_EQ(wire.size(), wide.size() + 2); // two characters above U+FFFF
    EXPECT_EQ(UTF16ToUTF8(wire), text);
    EXPECT_EQ(U16StringToWide(wire), wide);
    EXPECT_EQ(WideToU16String(wide), wire);
}

TEST(UnicodeTest, OneMalformedSequenceEmptiesTheWholeResult)
{
    const std::vector<std::string> bad = {
        bytes({0xC0, 0x80}),             // overlong NUL
        bytes({0xED, 0xA0, 0x80}),       // encoded surrogate
        bytes({0xF4, 0x90, 0x80, 0x80}), // above U+10FFFF
        bytes({0x80}),                   // lone continuation byte
        bytes({0xE2, 0x82}),             // cut off at the end
        bytes({0xF8, 0x88, 0x80, 0x80, 0x80}),
        bytes({0xE0, 0x80, 0x80}), // overlong 3-byte
        bytes({0xC3, 0x28}),       // bad continuation
    };
    for (const auto &b : bad) {
        for (const std::string &text : {b, "valid text " + b, b + " valid text", "x" + b + "y"}) {
            SCOPED_TRACE(BinaryToHexString(text));
            EXPECT_TRUE(UTF8ToUTF16(text).empty());
            EXPECT_TRUE(UTF8ToUTF32(text).empty());
            EXPECT_TRUE(UTF8ToU16String(text).empty());
        }
    }
}

TEST(UnicodeTest, SurrogateEdges)
{
    // High surrogate as the last unit: empty.
    EXPECT_TRUE(UTF16ToUTF8(std::wstring{L'a', static_cast<wchar_t>(0xD83D)}).empty());
    EXPECT_TRUE(UTF16ToUTF32(std::wstring{L'a', static_cast<wchar_t>(0xD83D)}).empty());
    EXPECT_TRUE(U16StringToWide(std::u16string{u'a', 0xD83D}).empty());
    // A lone low surrogate in the middle is carried over, and the UTF-8 written
    // for it no longer converts back.
    const std::wstring lone{L'a', static_cast<wchar_t>(0xDC00), L'b'};
    EXPECT_EQ(UTF16ToUTF32(lone), (UTF32String{'a', 0xDC00, 'b'}));
    const std::string utf8 = UTF16ToUTF8(lone);
    EXPECT_EQ(utf8, bytes({'a', 0xED, 0xB0, 0x80, 'b'}));
    EXPECT_TRUE(UTF8ToUTF16(utf8).empty());
    // Surrogate values and values above U+10FFFF become U+FFFD as UTF-16.
    EXPECT_EQ(UTF32ToUTF16(UTF32String{0xD800, 0x110000}), (std::wstring{0xFFFD, 0xFFFD}));
    EXPECT_TRUE(UTF32ToUTF8(UTF32String{'a', 0x110000}).empty());
    EXPECT_TRUE(UTF16ToUTF8(std::wstring{L'a', static_cast<wchar_t>(0x110000)}).empty());
    // A pair that arrived unit by unit in a wide string is joined.
    EXPECT_EQ(UTF16ToUTF8(std::wstring{static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)}),
              bytes({0xF0, 0x9F, 0x98, 0x80}));
}

TEST(UnicodeTest, LongInputsWithCharactersAcrossEveryBufferBoundary)
{
    // Shift a 4-byte and a 3-byte character across the sizes a chunked
    // conversion would use (4,096 and 8,192 units) and check nothing is lost.
    for (size_t pad : {4093u, 4094u, 4095u, 4096u, 8189u, 8190u, 8191u, 8192u}) {
        SCOPED_TRACE(pad);
        std::string text(pad, 'x');
        text += "\xF0\x9F\x98\x80\xE4\xB8\xAD";
        text += std::string(5000, 'y');
        const std::wstring wide = UTF8ToUTF16(text);
        ASSERT_EQ(wide.size(), pad + 2 + 5000);
        EXPECT_EQ(wide[pad], static_cast<wchar_t>(0x1F600));
        EXPECT_EQ(UTF16ToUTF8(wide), text);
        EXPECT_EQ(UTF16ToUTF8(UTF8ToU16String(text)), text);
        EXPECT_EQ(UTF32ToUTF8(UTF8ToUTF32(text)), text);
        // A malformed byte far past the first chunk still empties everything.
        std::string broken = text;
        broken.back() = static_cast<char>(0xC3);
        EXPECT_TRUE(UTF8ToUTF16(broken).empty());
    }
}

TEST(EncodingDetectionTest, RealByteStreams)
{
    // "中文测试" in each encoding.
    const std::string utf8 = "\xE4\xB8\xAD\xE6\x96\x87\xE6\xB5\x8B\xE8\xAF\x95";
    const std::string gbk = "\xD6\xD0\xCE\xC4\xB2\xE2\xCA\xD4";
    const std::string big5 = "\xA4\xA4\xA4\xE5\xB4\xFA\xB8\xD5";
    // A GBK-only character (U+4E02, outside GB2312): 81 40.
    const std::string gbkOnly = "\x81\x40";

    struct Case {
        const char *name;
        std::string data;
        bool utf8, gb2312, gbk, big5;
    } cases[] = {
        // UTF-8 Chinese also happens to pair up as GBK: detection order matters to callers.
        {"utf8", utf8, true, false, true, false},
        {"gbk text of gb2312 characters", gbk, false, true, true, true},
        {"gbk-only character", gbkOnly, false, false, true, false},
        {"big5", big5, false, true, true, true},
        {"ascii", "plain ascii 123", true, true, true, true},
        {"empty", "", true, true, true, true},
        {"gb2312 first byte E8", "\xE8\xA1", false, false, true, true},
        {"big5 second byte 80", "\xA1\x80", false, false, true, false},
        {"stream ends with a lead byte", "ab\xD6", false, false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ValidateUTF8Stream(c.data.data(), c.data.size()), c.utf8);
        EXPECT_EQ(ValidateGB2312Stream(c.data.data(), c.data.size()), c.gb2312);
        EXPECT_EQ(ValidateGBKStream(c.data.data(), c.data.size()), c.gbk);
        EXPECT_EQ(ValidateBIG5Stream(c.data.data(), c.data.size()), c.big5);
    }
    // The UTF-8 check is structural only.
    EXPECT_TRUE(ValidateUTF8Stream("\xC0\x80", 2));
    EXPECT_TRUE(ValidateUTF8Stream("\xC3\xFF", 2));
    EXPECT_FALSE(ValidateUTF8Stream("\xF8\x80", 2));
    EXPECT_FALSE(ValidateUTF8Stream("\xC3", 1));
}

TEST(StringPrintfTest, SizeLimits)
{
    const std::string k65534(65534, 'a');
    EXPECT_EQ(StringPrintf("%s", k65534.c_str()).size(), 65534u);
    EXPECT_TRUE(StringPrintf("%s", (k65534 + "b").c_str()).empty());
    EXPECT_TRUE(StringPrintf("%s!", (k65534 + "b").c_str()).empty());

    const std::wstring w65534(65534, L'a');
    EXPECT_EQ(StringPrintf(L"%ls", w65534.c_str()).size(), 65534u);
    EXPECT_TRUE(StringPrintf(L"%ls", (w65534 + L"b").c_str()).empty());

    std::string out = "keep";
    StringAppendF(out, "%s", (k65534 + "b").c_str());
    EXPECT_EQ(out, "keep");
    StringAppendF(out, "-%d-%s", 42, "x");
    EXPECT_EQ(out, "keep-42-x");
    StringPrintf(out, "%05.1f", 3.14159);
    EXPECT_EQ(out, "003.1");

    std::wstring wout = L"keep";
    StringAppendF(wout, L"%ls", (w65534 + L"b").c_str());
    EXPECT_EQ(wout, L"keep");
    StringAppendF(wout, L"%d|%ls", 7, L"\u4E2D");
    EXPECT_EQ(wout, L"keep7|\u4E2D");
}

TEST(StringToolsTest, ReplaceAll)
{
    struct Case {
        std::string find, replace, input, expected;
        unsigned count;
    } cases[] = {
        {"a", "bb", "aXa", "bbXbb", 2},   {"aa", "b", "aaa", "ba", 1},
        {"", "x", "abc", "abc", 0},       {"a", "x", "", "", 0},
        {"ab", "ab", "abab", "abab", 2},  {"a", "aa", "aaa", "aaaaaa", 3}, // replaced text is not searched again
        {"xyz", "", "axyzbxyz", "ab", 2},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(StringReplaceAll(c.find, c.replace, c.input), c.count);
        EXPECT_EQ(c.input, c.expected);
    }
    std::wstring w = L"\u4E2D-\u4E2D";
    EXPECT_EQ(StringReplaceAll(std::wstring(L"\u4E2D"), std::wstring(L"ab"), w), 2u);
    EXPECT_EQ(w, L"ab-ab");
}

TEST(StringToolsTest, SplitAndTokenizeEdges)
{
    std::list<std::string> tokens;
    EXPECT_EQ(StringTokenize(std::string("  a  b "), std::string(" "), tokens), 2);
    EXPECT_EQ(tokens, (std::list<std::string>{"a", "b"}));
    EXPECT_EQ(StringTokenize(std::string("a b"), std::string(""), tokens), 1);
    EXPECT_EQ(tokens.front(), "a b");
    EXPECT_EQ(StringTokenize(std::string(""), std::string(" "), tokens), 0);
    EXPECT_EQ(StringTokenize(std::string(",;,"), std::string(",;"), tokens), 0);
    EXPECT_EQ(StringTokenize("a,b;;c", ",;"), (std::list<std::string>{"a", "b", "c"}));
    EXPECT_EQ(StringSplit(std::wstring(L"x\u3000y\u3000\u3000z"), std::wstring(L"\u3000")),
              (std::list<std::wstring>{L"x", L"y", L"z"}));

    std::vector<std::string> pieces{"stale"};
    StringSplit(std::string("a,,b,"), std::string(","), pieces);
    EXPECT_EQ(pieces, (std::vector<std::string>{"a", "b"}));
    StringSplit(std::string("a<>b<><>c"), std::string("<>"), pieces);
    EXPECT_EQ(pieces, (std::vector<std::string>{"a", "b", "c"}));
    StringSplit(std::string("abc"), std::string(""), pieces);
    EXPECT_TRUE(pieces.empty());
    StringSplit(std::string("<>"), std::string("<>"), pieces);
    EXPECT_TRUE(pieces.empty());
}

TEST(StringToolsTest, TrimEdges)
{
    EXPECT_EQ(StringTrim("\t x \x1E"), "x \x1E");
    EXPECT_EQ(StringTrim(" \x01\x1D\r\n"), "");
    EXPECT_EQ(StringTrimLeft("  a  "), "a  ");
    EXPECT_EQ(StringTrimRight("  a  "), "  a");
    // Bytes of UTF-8 sequences (>= 0x80) are never trimmed.
    EXPECT_EQ(StringTrim(" \xE4\xB8\xAD "), "\xE4\xB8\xAD");
    EXPECT_EQ(StringTrim("\x7F\x1F"), "\x7F\x1F");
    std::wstring w = L" \t\u3000x\u3000 ";
    EXPECT_EQ(StringTrim(w), L"\u3000x\u3000");
    EXPECT_EQ(StringTrim(static_cast<const wchar_t *>(nullptr)), L"");
}

TEST(StringToolsTest, CaseMappingIsAsciiOnly)
{
    EXPECT_EQ(MakeLowerString(std::string("AbZ\xC3\x89")), "abz\xC3\x89");
    EXPECT_EQ(MakeUpperString(std::wstring(L"az\u00E9")), L"AZ\u00E9");
}

TEST(StringToolsTest, Hexadecimal)
{
    EXPECT_EQ(BinaryToHexString(bytes({0x00, 0x0A, 0xFF, 0x7F})), "000aff7f");
    std::string out;
    EXPECT_EQ(HexStringToBinary("0aFz12", 6, out), 1);
    EXPECT_EQ(out, bytes({0x0A}));
    EXPECT_EQ(HexStringToBinary(std::string("ABcd1")), bytes({0xAB, 0xCD}));
    EXPECT_EQ(HexCharToInt8('g'), static_cast<char>(0xFF));
    EXPECT_EQ(HexCharToInt8('F'), 15);
}
