// The colour-temperature mode files and the attribute item lists: what the
// writer puts on disk, and what the readers make of odd items.
#include "LanFixture.h"
#include "LedModes.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace ledsdk;

namespace {

std::string ReadAll(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::wstring FileText(const std::filesystem::path &file) { return LoadXmlFileText(file.wstring()); }

} // namespace

TEST(LedModeFiles, AnEmptyListSavesTheFrameOnOneLine)
{
    ledtest::HostFolder host("");
    const auto file = ColorTempModeFilePath();
    ASSERT_TRUE(SaveModeValueFile(file, {}));
    EXPECT_EQ(ReadAll(file), "<?xml version=\"1.0\"?><VResource version=\"1\"><VData/></VResource>");
}

TEST(LedModeFiles, ValuesWithMarkupCharactersReadBackUnchanged)
{
    ledtest::HostFolder host("");
    const auto file = ColorTempModeFilePath();
    const std::list<LED_MODE_VALUE> saved = {{L"LightMode_CUSTOM", L"a&b<c>\"d", L"0", L"100"},
                                             {L"Warm", L"3200", L"", L"6500"}};
    ASSERT_TRUE(SaveModeValueFile(file, saved));
    const std::string raw = ReadAll(file);
    EXPECT_NE(raw.find("a&amp;b&lt;c"), std::string::npos) << raw;
    EXPECT_EQ(raw.find('\n'), std::string::npos);
    std::list<LED_MODE_VALUE> read;
    ParseModeValueList(FileText(file), read);
    EXPECT_EQ(read, saved);
}

TEST(LedModeFiles, AFileThatCannotBeWrittenIsReported)
{
    ledtest::HostFolder host("");
    // The file's own folder is made when missing (the state folder has no
    // "LEDSDK_XML" before the first save), but not a whole missing path;
    // and a folder standing where the file should go (tests run as root, so
    // modes alone would not refuse).
    EXPECT_TRUE(SaveModeValueFile(host.Path() / "missing" / "x.xml", {}));
    EXPECT_FALSE(SaveModeValueFile(host.Path() / "no" / "such" / "x.xml", {}));
    const auto blocked = host.Path() / "LEDSDK_XML" / "blocked.xml";
    std::filesystem::create_directories(blocked / "inside");
    std::string error;
    EXPECT_FALSE(SaveModeValueFile(blocked, {{L"Warm", L"1", L"0", L"9"}}, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(std::filesystem::is_directory(blocked / "inside"));
}

TEST(LedModeFiles, RgbItemsReadTheirNumbersAndKeepDefaults)
{
    std::list<LED_MODE_RGB> list;
    ParseModeRgbList(L"<VResource version=\"1\"><VData>"
                     L"<item strModeType=\"Warm\" R=\"-1\" G=\"200\" B=\"\"/>"
                     L"<item strModeType=\"Cold\" G=\"7\"/>"
                     L"</VData></VResource>",
                     list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.front().strModeType, L"Warm");
    EXPECT_EQ(list.front().R, 0u);
    EXPECT_EQ(list.front().G, 200u);
    EXPECT_EQ(list.front().B, 0u);
    EXPECT_EQ(list.back().R, 4294967295u);
    EXPECT_EQ(list.back().G, 7u);
    EXPECT_EQ(list.back().B, 4294967295u);
}

TEST(LedModeFiles, SenderModeListsClampAndCountEveryNode)
{
    std::list<LED_SENDER_MODE> list;
    ParseSenderModeList(L"<X><data><item senderIP=\"1.2.3.4\" nMSMode=\"2147483648\" WallID=\"W\"/>"
                        L"<item nMSMode=\"2\"/></data></X>",
                        list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.front().senderIP, L"1.2.3.4");
    EXPECT_EQ(list.front().nMSMode, 2147483647);
    EXPECT_EQ(list.front().WallID, L"W");
    EXPECT_EQ(list.back().senderIP, L"");
    EXPECT_EQ(list.back().nMSMode, 2);

    std::list<LED_SENDER_MODE> textOnly;
    ParseSenderModeList(L"<X><data>only text</data></X>", textOnly);
    ASSERT_EQ(textOnly.size(), 1u);
    EXPECT_EQ(textOnly.front().senderIP, L"");
    EXPECT_EQ(textOnly.front().nMSMode, 0);

    // No text at all leaves the list as it was.
    ParseSenderModeList(L"", textOnly);
    EXPECT_EQ(textOnly.size(), 1u);
}
