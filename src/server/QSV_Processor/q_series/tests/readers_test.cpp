// The reply readers: the field rules (types, truncation, nesting, arrays)
// and the envelope (data only with status 0).
#include "json_text.h"
#include <QSV_QSeries/QProReaders.h>

#include <gtest/gtest.h>

namespace {

using web::json::value;
using namespace qseries;

using qseriestest::J;

TEST(QSeriesReaders, EnvelopeReadsDataOnlyWithStatusZero)
{
    auto refused = ParseLoginInfo(J(R"({"status":1,"msg":"bad","data":{"userId":7,"token":"t"}})"));
    EXPECT_EQ(refused->status, 1);
    EXPECT_EQ(refused->msg, L"bad");
    // With a status other than 0 the data is ignored: userId keeps its default 1 instead of the 7
    // in the text, and the token stays empty.
    EXPECT_EQ(refused->userId, 1);
    EXPECT_EQ(refused->token, L"");
    auto missing = ParseLoginInfo(J(R"({"data":{"userId":7}})"));
    // A missing status reads as -1, not 0, so a reply without one is never taken as success.
    EXPECT_EQ(missing->status, -1);
    EXPECT_EQ(missing->userId, 1);
    auto null = ParseScreenInfo(value::null());
    EXPECT_EQ(null->status, -1);
    EXPECT_EQ(null->screenBrightness, 100);
    // The status must be a number; the text "0" counts as missing.
    EXPECT_EQ(ParseHttpReply(J(R"({"status":"0"})"))->status, -1);
    auto half = ParseLoginInfo(J(R"({"status":0.5,"data":{"userId":7,"isAdmin":true,"token":"abc"}})"));
    // 0.5 is truncated to 0 before the check, so this reply counts as a success and its data is
    // read.
    EXPECT_EQ(half->status, 0);
    EXPECT_EQ(half->userId, 7);
    EXPECT_EQ(half->isAdmin, 1);
    EXPECT_EQ(half->token, L"abc");
    // isAdmin accepts only a JSON boolean: true gives 1 above, while the number 1 leaves it 0.
    EXPECT_EQ(ParseLoginInfo(J(R"({"status":0,"data":{"isAdmin":1}})"))->isAdmin, 0);
}

TEST(QSeriesReaders, NumbersAreTruncatedAndCut)
{
    struct Case {
        const char *number;
        // Every number is read as a layer id, whose default is 0. Whole numbers are cut to 32
        // bits, so 4294967297, which is 2^32 + 1, gives 1. Numbers with a fraction are truncated
        // first and must then fit: 2147483647.9 does, 2147483648.0 does not.
        int32_t expected;
    } cases[] = {{"12.7", 12},          {"-3.5", -3},        {"4294967297", 1},       {"\"5\"", 0},
                 {"2147483647.9", 2147483647}, {"-2147483648.9", -2147483647 - 1},
                 // Beyond an int: the field keeps its value.
                 {"2147483648.0", 0}, {"-2147483649.0", 0}, {"9e65", 0}, {"-1e300", 0},
                 {"900000000000000000000000000000", 0}};
    for (const auto &c : cases) {
        auto r = ParseCreateLayer(J(std::string(R"({"status":0,"data":{"id":)") + c.number + "}}"));
        EXPECT_EQ(r->id, c.expected) << c.number;
    }
}

TEST(QSeriesReaders, ScreenAndLayerKeysAndDefaults)
{
    auto s = ParseScreenInfo(J(R"({"status":0,"data":{"screenId":3,"general":{"name":"wall"},
        "Freeze":{"enable":1},"Ftb":{"enable":1},
        "outputMode":{"mosaic":{"row":2,"column":3},"size":{"width":5760,"height":2160},
                      "screenInterfaces":[{"x":100,"y":50,"cropx":4},7]},
        "screenLayers":[{"layerId":9,"lock":1,"general":{"name":"w","filpType":2,"flipType":5,"isFreeze":true}},
                        {"layerId":10,"lock":{"lock":1},"source":"x"}]}})"));
    EXPECT_EQ(s->screenId, 3);
    EXPECT_EQ(s->name, L"wall");
    EXPECT_EQ(s->freezeEnable, 1);
    EXPECT_EQ(s->ftbEnable, 1);
    EXPECT_EQ(s->outputMode.mosaic.column, 3);
    EXPECT_EQ(s->outputMode.size.width, 5760);
    // The 7 is not an object but still takes its place in the list, as an entry of defaults, so
    // later entries keep their index.
    ASSERT_EQ(s->outputMode.screenInterfaces.size(), 2u);
    EXPECT_EQ(s->outputMode.screenInterfaces[0].x, 100);
    EXPECT_EQ(s->outputMode.screenInterfaces[0].cropx, 4);
    EXPECT_EQ(s->outputMode.screenInterfaces[1].x, 0);
    ASSERT_EQ(s->screenLayers.size(), 2u);
    EXPECT_EQ(s->screenLayers[0].lock, 0); // a plain number is not the lock object
    // Both spellings are in the text with different values; the reader takes "filpType", the key
    // the processor's layers use, and ignores "flipType".
    EXPECT_EQ(s->screenLayers[0].general.filpType, 2);
    EXPECT_TRUE(s->screenLayers[0].general.isFreeze);
    EXPECT_EQ(s->screenLayers[1].lock, 1);
    // A source that is not an object is treated as absent, so its fields keep defaults that are
    // not zero: cropId 255 and sourceType 1.
    EXPECT_EQ(s->screenLayers[1].source.cropId, 255);
    EXPECT_EQ(s->screenLayers[1].source.sourceType, 1);
    EXPECT_EQ(s->screenLayers[1].general.type, 1);
    auto list = ParseScreenInfoList(J(R"({"status":0,"data":null})"));
    // Null data with status 0 is a successful, empty list, which callers can tell from a failure
    // by the status.
    EXPECT_EQ(list->status, 0);
    EXPECT_TRUE(list->empty());
    auto z = ParseSetLayerZOrder(J(R"({"status":0,"data":{"layersZOrder":[{"layerId":5}]}})"));
    ASSERT_EQ(z->layersZOrder.size(), 1u);
    EXPECT_EQ(z->layersZOrder[0].layerId, 5);
    EXPECT_EQ(z->layersZOrder[0].zOrder, 0);
}

TEST(QSeriesReaders, InputsAndCameras)
{
    auto inputs = ParseInputInfoList(J(R"({"status":0,"data":[
        {"inputId":1,"interfaceType":5,"iSignal":1,"isUsed":true,"online":1,
         "timing":{"refreshRate":59.94,"horizontal":{"sync":44}},"resolution":{"width":1920}},
        {"inputId":2,"timing":{"refreshRate":60}}]})"));
    ASSERT_EQ(inputs->size(), 2u);
    const auto &a = (*inputs)[0];
    // Only the reply as a whole carries a status, so one list entry keeps the default -1; that
    // does not mark the input as failed.
    EXPECT_EQ(a.status, -1);
    // Here the rule is the reverse of isAdmin: isUsed is read as a number, so the boolean true
    // leaves it 0.
    EXPECT_EQ(a.isUsed, 0);
    EXPECT_EQ(a.online, 1);
    EXPECT_DOUBLE_EQ(a.timing.refreshRate, 59.94);
    EXPECT_EQ(a.timing.horizontal.sync, 44);
    EXPECT_EQ(a.timing.vertical.sync, 0);
    EXPECT_EQ(a.resolution.width, 1920);
    // 60 without a decimal point is a JSON integer, and this field takes only fractional numbers
    // such as 59.94, so it stays 0.
    EXPECT_DOUBLE_EQ((*inputs)[1].timing.refreshRate, 0.0);
    // An object where an array is expected gives an empty list, not an error.
    EXPECT_TRUE(ParseInputInfoList(J(R"({"status":0,"data":{}})"))->empty());

    auto sources = ParseIPCSourceList(
        J(R"({"status":0,"data":{"seqPageIndex":2,"seqPageSize":50,"sourceList":[{"sourceId":4,"createTime":1600000000.5}]}})"));
    EXPECT_EQ(sources->seqPageIndex, 2);
    ASSERT_EQ(sources->sourceList.size(), 1u);
    EXPECT_DOUBLE_EQ(sources->sourceList[0].createTime, 1600000000.5);
    auto channels = ParseIPCChannelList(J(R"({"status":0,"data":{"sourceId":4,"channelList":[{"status":1,
        "streamList":[{"streamId":3,"protocol":{"type":2,"rtsp":{"rtspPassWord":"pw","manufacturer":"x"}}},{}]},
        {"channelId":2}]}})"));
    EXPECT_EQ(channels->status, 0);
    ASSERT_EQ(channels->channelList.size(), 2u);
    // A channel has a status field of its own, separate from the reply's: 1 here does not stop its
    // streams from being read.
    EXPECT_EQ(channels->channelList[0].status, 1);
    // The empty object counts as a stream with default values.
    ASSERT_EQ(channels->channelList[0].streamList.size(), 2u);
    const auto &stream = channels->channelList[0].streamList[0];
    EXPECT_EQ(stream.streamId, 3);
    EXPECT_EQ(stream.protocol.type, 2);
    EXPECT_EQ(stream.protocol.rtsp.rtspPassWord, L"pw");
    // Text in a number field leaves the default 0, and its neighbour rtspPassWord is still read.
    EXPECT_EQ(stream.protocol.rtsp.manufacturer, 0);
    // The whole onvif part is missing, yet its fields can be read and hold their defaults, so
    // callers need no check for it.
    EXPECT_EQ(stream.protocol.onvif.onvifIp, L"");
    EXPECT_TRUE(channels->channelList[1].streamList.empty());
    EXPECT_EQ(channels->channelList[1].channelId, 2);
}

} // namespace
