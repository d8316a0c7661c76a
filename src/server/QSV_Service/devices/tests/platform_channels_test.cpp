// The platform channel read: the platform's output answer as channels, and
// one read at a time (a second request while one runs is dropped).
#include "platform_channels.h"

#include "TinyHttpServer.h"

#include <QSV_CommonHelper/EnumTables.h>

#include <gtest/gtest.h>

using namespace qsv;

namespace {

TEST(PlatformChannels, OutputAnswerBecomesChannels)
{
    const std::set<int32_t> kinds{3, 7};
    std::vector<SPATH_OUTPUT_STATIC> channels;
    ASSERT_TRUE(
        CPlatformChannels::ParseOutputs(R"({"outputList":[{"outputId":"12","showName":"Screen A","departId":"room1"},)"
                                        R"({"outputId":"x7","showName":"B","departId":"r"},{"outputId":"4"},5]})",
                                        kinds, channels));
    ASSERT_EQ(channels.size(), 4u);
    EXPECT_EQ(channels[0].logicno, 12u);
    EXPECT_EQ(channels[0].desc, L"room1-Screen A");
    EXPECT_EQ(channels[0].support, kinds);
    EXPECT_EQ(channels[1].logicno, 0u) << "not a number";
    EXPECT_EQ(channels[2].logicno, 4u);
    EXPECT_TRUE(channels[2].desc.empty()) << "a name only with all three fields";
    EXPECT_EQ(channels[3].logicno, 0u);

    // No answer to use: nothing appended.
    for (const char *bad : {"", "not json", "[]", R"({"outputs":[]})", R"({"outputList":{}})"}) {
        std::vector<SPATH_OUTPUT_STATIC> none;
        EXPECT_FALSE(CPlatformChannels::ParseOutputs(bad, kinds, none)) << bad;
        EXPECT_TRUE(none.empty()) << bad;
    }
    std::vector<SPATH_OUTPUT_STATIC> empty;
    EXPECT_TRUE(CPlatformChannels::ParseOutputs(R"({"outputList":[]})", kinds, empty));
    EXPECT_TRUE(empty.empty());
}

TEST(PlatformChannels, OneReadAtATime)
{
    httptest::TinyServer silent("", true);
    CPlatformChannels reads(nullptr, 800);
    const TVKRESULT started = MakeMasterResult(kStatusOk), busy = MakeMasterResult(kStatusAnyFailed);
    EXPECT_EQ(reads.UpdateDeviceChannel(L"127.0.0.1", silent.Port(), RT_MATRIX, L"M", {}, 0), started);
    EXPECT_EQ(reads.UpdateDeviceChannel(L"127.0.0.1", silent.Port(), RT_MATRIX, L"M", {}, 0), busy);
    reads.Wait();
    // Ended (the platform never answered): the next read starts.
    EXPECT_EQ(reads.UpdateDeviceChannel(L"127.0.0.1", silent.Port(), RT_MATRIX, L"M", {}, 0), started);
    reads.Wait();
}

} // namespace
