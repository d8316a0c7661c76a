// The readers against hand-written replies (tests/golden/*.json): defaults,
// nesting, spelling, number forms and the envelope, one table per family.
#include "json_text.h"
#include <QSV_QSeries/QProReaders.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using web::json::value;
using namespace qseries;
using namespace QProcessor;

// Loads one hand-written reply from the golden directory. Q5_GOLDEN_DIR has to come from the build
// as something std::string can be built from. The file is read whole before parsing, and malformed
// JSON makes value::parse throw, which ends the calling test as a failure.
value Golden(const std::string &name)
{
    std::ifstream in(std::string(Q5_GOLDEN_DIR) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return value::parse(text.str());
}

using qseriestest::J;

// One row of a comparison table. Both numbers are copied when the table is built, so an element
// that a row indexes must already exist at that point; Check cannot guard it. Sizes have to be
// cast to int32_t, because braces refuse the narrowing.
struct IntCase {
    const char *what;
    int32_t actual;
    int32_t expected;
};

// Uses EXPECT, not ASSERT, so one wrong row does not hide the rows after it. The row's label is
// printed because the reported location is the same for every row.
void Check(const std::vector<IntCase> &cases)
{
    for (const auto &c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.what;
}

// Pins the values a record has before any reader touches it. The other tests lean on them: a
// skipped or mistyped key shows up as the default staying in place.
TEST(QSeriesGolden, Defaults)
{
    QProLoginInfo login;
    QProInitStatusInfo init;
    QProScreenInfo screen;
    QPorScreenLayer layer;
    QProIPCSoltInfo slot;
    QProSlotInterface itf;
    HttpReply reply;
    Check({{"userId", login.userId, 1},
           {"rate", init.rate, 1},
           {"screenBrightness", screen.screenBrightness, 100},
           {"cropId", layer.source.cropId, 255},
           {"layer type", layer.general.type, 1},
           {"videoMode", slot.videoMode, 2},
           {"functionType", itf.functionType, 255},
           {"status", reply.status, -1},
           {"httpCode", reply.httpCode, 200},
           {"sourceType", layer.source.sourceType, 1}});
    // A reply without "data" keeps them.
    auto parsed = ParseInitStatus(J(R"({"status":0})"));
    // The status moved from its default -1 to 0, so the envelope was read, while rate kept 1
    // because nothing supplied it.
    Check({{"parsed rate", parsed->rate, 1}, {"parsed status", parsed->status, 0}});
}

TEST(QSeriesGolden, ScreensAndLayers)
{
    auto list = ParseScreenInfoList(Golden("screen_list.json"));
    ASSERT_EQ(list->size(), 2u);
    const QProScreenInfo &s = (*list)[0];
    // Fatal on purpose, since the three references below index the list. The null element keeps
    // its place, so the positions still match those in the reply.
    ASSERT_EQ(s.screenLayers.size(), 3u); // [obj, null, obj]
    const auto &cam = s.screenLayers[0], &empty = s.screenLayers[1], &flat = s.screenLayers[2];
    // The number rows show how a value is fitted into int32_t: fractions are cut toward zero, so
    // -2.9 gives -2 and not -3, and a too large integer keeps its low 32 bits, 4294967297 being
    // 2^32 + 1 and so giving 1. The rows about capitals show that keys match by exact case, with a
    // different spelling leaving the default.
    Check({
        {"screenId", s.screenId, 4},
        {"Freeze with a capital", s.freezeEnable, 1},
        {"ftb in lower case is not Ftb", s.ftbEnable, 0},
        {"interfaces only inside outputMode", static_cast<int32_t>(s.outputMode.screenInterfaces.size()), 2},
        {"first interface", s.outputMode.screenInterfaces[0].outputId, 1},
        {"interface refresh", s.outputMode.screenInterfaces[0].resolution.refresh, 60},
        {"mosaic column", s.outputMode.mosaic.column, 4},
        {"nested lock", cam.lock, 1},
        {"filpType read", cam.general.filpType, 2},
        {"camera sourceType", cam.source.sourceType, 3},
        {"camera streamId", cam.source.streamId, 5},
        {"camera decodeId", cam.source.decodeId, 3},
        {"camera cropId default", cam.source.cropId, 255},
        {"window x", cam.window.x, 10},
        {"null layer at defaults", empty.general.type, 1},
        {"null layer id", empty.layerId, 0},
        {"flat lock skipped", flat.lock, 0},
        {"flipType not read", flat.general.filpType, 0},
        {"2.9 gives 2", flat.general.type, 2},
        {"-2.9 gives -2", flat.general.sizeType, -2},
        {"4294967297 gives 1", flat.general.zorder, 1},
        {"second screen brightness default", (*list)[1].screenBrightness, 100},
        {"Ftb with a capital", (*list)[1].ftbEnable, 1},
        {"freeze in lower case is not Freeze", (*list)[1].freezeEnable, 0},
    });
    EXPECT_TRUE(cam.general.isFreeze);
    EXPECT_FALSE(flat.general.isFreeze); // 1 is not a boolean
    EXPECT_EQ(s.name, L"north wall");
    EXPECT_EQ(s.outputMode.screenInterfaces[0].outputName, L"out 1");

    // Copying a screen list copies deeply.
    QProScreenInfoList copy = *list;
    (*list)[0].screenLayers[0].general.name = L"changed";
    (*list)[0].outputMode.screenInterfaces.clear();
    // The copy was taken before the two edits, so it must still hold the old name and both
    // interfaces. Records that shared their layers through pointers would fail here.
    EXPECT_EQ(copy[0].screenLayers[0].general.name, L"cam");
    EXPECT_EQ(copy[0].outputMode.screenInterfaces.size(), 2u);
}

TEST(QSeriesGolden, InputsAndOutputs)
{
    auto inputs = ParseInputInfoList(Golden("input_list.json"));
    EXPECT_EQ(inputs->status, 0); // 0.0 reads "data"
    ASSERT_EQ(inputs->size(), 3u);
    // The two families spell this flag differently, isEDITSetting here and isEDIDSetting for
    // outputs below. Unifying the names would break one of the readers' checks.
    Check({{"isEDITSetting for inputs", (*inputs)[0].isEDITSetting, 1},
           {"HDCPEncryted", (*inputs)[0].general.HDCPEncryted, 1},
           {"timing horizontal", (*inputs)[0].timing.horizontal.totalTime, 2200}});
    // A double field takes only a number written with a fraction: the integer form leaves the
    // default 0.0, while the next source reads 60.0. Exact comparison is fine, as both values have
    // exact binary forms; 59.94 has none, hence EXPECT_DOUBLE_EQ.
    EXPECT_EQ((*inputs)[0].timing.refreshRate, 0.0); // 60 written as an integer
    EXPECT_EQ((*inputs)[1].timing.refreshRate, 60.0);
    EXPECT_DOUBLE_EQ((*inputs)[2].timing.refreshRate, 59.94);

    auto outputs = ParseOutputInfoList(Golden("output_list.json"));
    ASSERT_EQ(outputs->outputs.size(), 2u);
    const auto &o = outputs->outputs[0];
    Check({{"isEDIDSetting for outputs", o.isEDIDSetting, 1},
           {"freeze", o.freeze, 1},
           {"presetPoll", o.presetPoll, 2},
           {"resolution width", o.resolution.width, 3840},
           {"direction", o.resolutionDirection, 1},
           {"outputCount", o.resolutionOutputCount, 4},
           {"colorDepth", o.general.colorDepth, 8}});
    EXPECT_EQ(o.general.name, L"out 1");
    EXPECT_DOUBLE_EQ(o.timing.refreshRate, 29.97);
}

TEST(QSeriesGolden, Envelope)
{
    // Every object row carries languageMode 2, so the last column tells whether "data" was read: 2
    // if it was, 0 if not. Only a numeric status of zero opens it. Status 3 keeps the message but
    // skips the data, and the text "0" leaves status at -1. A msg of the wrong type is dropped
    // without harming the rest.
    struct Case {
        const char *text;
        int32_t status;
        const wchar_t *msg;
        int32_t languageMode;
    } cases[] = {
        {R"({"status":3,"msg":"busy","data":{"languageMode":2}})", 3, L"busy", 0},
        {R"({"status":"0","data":{"languageMode":2}})", -1, L"", 0},
        {R"({"status":0.0,"data":{"languageMode":2}})", 0, L"", 2},
        {R"({"status":0,"data":{"languageMode":2}})", 0, L"", 2},
        {R"({"status":0,"msg":7,"data":{"languageMode":2}})", 0, L"", 2},
        {R"([1,2])", -1, L"", 0},
    };
    // The result is dereferenced unchecked, so the reader must return a record even for a body
    // that is an array. httpCode stays at its default 200, as the reader is given only the body.
    for (const auto &c : cases) {
        auto r = ParseLanguageMode(J(c.text));
        EXPECT_EQ(r->status, c.status) << c.text;
        EXPECT_EQ(r->msg, c.msg) << c.text;
        EXPECT_EQ(r->languageMode, c.languageMode) << c.text;
        EXPECT_EQ(r->httpCode, 200) << c.text;
    }
    // A list reply whose "data" is not an array gives an empty list.
    for (const char *data : {"null", "{}", R"({"screenId":1})", "\"x\"", "3"}) {
        // The fragment is pasted in as raw JSON, so "\"x\"" yields {"status":0,"data":"x"}. The
        // status must survive as 0: a wrong data type is not treated as a failed reply.
        const value body = J(std::string(R"({"status":0,"data":)") + data + "}");
        EXPECT_TRUE(ParseScreenInfoList(body)->empty()) << data;
        EXPECT_TRUE(ParseInputInfoList(body)->empty()) << data;
        EXPECT_TRUE(ParseOutputInfoList(body)->outputs.empty()) << data;
        EXPECT_EQ(ParseOutputInfoList(body)->status, 0) << data;
    }
}

TEST(QSeriesGolden, StartUpStateAndVideoServer)
{
    // rate and process appear twice with different values. The 9s beside initDetail are decoys;
    // the nested 3 and 80 must win, whatever the key order.
    auto init = ParseInitStatus(
        J(R"({"status":0,"data":{"initStatus":1,"initDetail":{"process":80,"rate":3,"deviceId":2},"rate":9,
              "process":9,"softwareVersion":"V1.2","mainModelId":5,"languageMode":1}})"));
    Check({{"initStatus", init->initStatus, 1},
           {"process in initDetail", init->process, 80},
           {"rate in initDetail", init->rate, 3},
           {"deviceId in initDetail", init->deviceId, 2},
           {"mainModelId", init->mainModelId, 5}});
    EXPECT_EQ(init->softwareVersion, L"V1.2");
    auto video = ParseVideoServerInfo(J(R"({"status":0,"data":{"echoUrl":"rtsp://h/echovideo","videoStatus":1}})"));
    EXPECT_EQ(video->echoUrl, L"rtsp://h/echovideo");
    EXPECT_EQ(video->videoStatus, 1);
}

TEST(QSeriesGolden, DeviceDetail)
{
    auto d = ParseDeviceDetail(Golden("device_detail.json"));
    EXPECT_EQ(d->status, 0);
    EXPECT_EQ(d->deviceStatus, 5); // "status" inside "data"
    EXPECT_EQ(d->name, L"12");     // a number becomes its decimal text
    EXPECT_EQ(d->MAC, L"00:11:22:33:44:55");
    EXPECT_EQ(d->ip, (std::vector<int32_t>{192, 168, 1, 20}));
    EXPECT_EQ(d->gateway, (std::vector<int32_t>{192, 168})); // a gap stops the list
    EXPECT_EQ(d->subnetMask, (std::vector<int32_t>{255}));   // a text part stops it too
    // Both list sizes are fatal checks because elements are indexed below. powerList has no such
    // check and goes through at(), which throws on an empty list instead of reading past its end.
    ASSERT_EQ(d->fanList.size(), 2u);
    ASSERT_EQ(d->slotList.size(), 2u);
    const auto &slot = d->slotList[0];
    Check({{"genlock input", d->genlockInputId, 9},
           {"fan status", d->fanList[0].status, 1},
           {"power", d->powerList.at(0).iSignal, 1},
           {"slot status", slot.status, 2},
           {"slot interfaces", static_cast<int32_t>(slot.interfaces.size()), 2},
           {"functionType default", slot.interfaces[0].functionType, 255},
           {"functionType read", slot.interfaces[1].functionType, 1},
           {"slot resolution", slot.resolutionOutputCount, 2},
           {"second slot interfaces", static_cast<int32_t>(d->slotList[1].interfaces.size()), 0}});

    // Address parts are collected from ip0 upward until one is missing, ten at most: twelve keys
    // give 1 to 10, and ip10 and ip11 are ignored. Without ip0 the list is empty even though ip1
    // exists. An array or dotted text is not taken apart.
    struct Case {
        const char *ip;
        std::vector<int32_t> parts;
    } cases[] = {
        {R"({"ip0":1,"ip1":2,"ip2":3,"ip3":4,"ip4":5,"ip5":6,"ip6":7,"ip7":8,"ip8":9,"ip9":10,"ip10":11,"ip11":12})",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {R"([192,168,1,20])", {}},
        {R"("192.168.1.20")", {}},
        {R"({"ip1":168})", {}},
    };
    for (const auto &c : cases) {
        // The three closing braces end network, data and the reply itself.
        auto r = ParseDeviceDetail(J(std::string(R"({"status":0,"data":{"network":{"ip":)") + c.ip + "}}}"));
        EXPECT_EQ(r->ip, c.parts) << c.ip;
    }
    EXPECT_EQ(ParseDeviceDetail(J(R"({"status":0,"data":{"name":"hall"}})"))->name, L"hall");
}

TEST(QSeriesGolden, IpCameraLists)
{
    auto sources = ParseIPCSourceList(Golden("ipc_source_list.json"));
    ASSERT_EQ(sources->sourceList.size(), 2u);
    // nums is taken from the reply and not counted from the list: it says 120 while two sources
    // are present. The list and each source have their own online value, 7 and 1 here, which must
    // not be mixed up.
    Check({{"nums", sources->nums, 120}, {"list online", sources->online, 7}, {"source online", sources->sourceList[0].online, 1}});
    EXPECT_EQ(sources->sourceList[0].createTime, 0.0); // integer form skipped
    EXPECT_EQ(sources->sourceList[1].createTime, 1700000000.0);

    auto channels = ParseIPCChannelList(Golden("ipc_channel_list.json"));
    ASSERT_EQ(channels->channelList.size(), 3u);
    const auto &front = channels->channelList[0];
    // Fatal because streamList[0] is read below. The other two channels must still be present with
    // no streams, so an unusable streamList does not drop its channel.
    ASSERT_EQ(front.streamList.size(), 3u);
    EXPECT_EQ(channels->channelList[1].streamList.size(), 0u);
    EXPECT_EQ(channels->channelList[2].streamList.size(), 0u); // not an array
    const auto &stream = front.streamList[0];
    Check({{"channel status", front.status, 3},
           {"stream inputId", stream.inputId, 3},
           {"stream videoMode", stream.videoMode, 1},
           {"manufacturer only inside rtsp", stream.protocol.rtsp.manufacturer, 2},
           {"gb28181 port", stream.protocol.gb28181.localPort, 5060},
           {"rtsp port", stream.protocol.rtsp.rtspPort, 554}});
    EXPECT_EQ(front.createTime, 1.5);
    // Credentials stay in the record as received.
    EXPECT_EQ(stream.protocol.rtsp.rtspPassWord, L"cam-secret");
    EXPECT_TRUE(stream.protocol.onvif.onvifUsrName.empty());

    auto slots = ParseIPCSlotList(Golden("ipc_slot_list.json"));
    ASSERT_EQ(slots->ipcSlotList.size(), 2u);
    // The second slot falls back to videoMode 2, the record's own default, so the 1 read for the
    // first slot does not carry over.
    Check({{"slot videoMode", slots->ipcSlotList[0].videoMode, 1},
           {"slot videoMode default", slots->ipcSlotList[1].videoMode, 2},
           {"sourceCount", slots->ipcSlotList[0].sourceCount, 4}});
}

} // namespace
