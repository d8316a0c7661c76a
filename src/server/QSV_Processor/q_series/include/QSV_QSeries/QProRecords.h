// The reply records of the Q Series processor: the envelope every reply
// carries ("status", "msg") and what the login, start-up state, language,
// device detail, video server, screen, layer, input, output and IP-camera
// replies hold. The records carry what the processor reports,
// unchanged; the readers (QProReaders.h) fill them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The envelope of every reply: a request refused by the processor has a
// non-zero status; -1 when the reply had no numeric "status".
//
// httpCode stays 200 unless an operation that always answers with a record
// (the start-up state and the language mode) records a failed exchange in it.
class HttpReply {
public:
    virtual ~HttpReply() = default;
    void SetStatus(int32_t value) { status = value; }
    void SetMsg(const std::wstring &value) { msg = value; }

    int32_t httpCode = 200;
    int32_t status = -1;
    std::wstring msg;
};

namespace QProcessor {

// ---- login, screens and layers -------------------------------------------

struct QProLoginInfo : HttpReply {
    int32_t deviceId = 0;
    int32_t isAdmin = 0;
    std::wstring token;
    int32_t userId = 1;
    std::wstring userName;
};

// The answer to reading the language mode.
struct QProGeneralIntOneInfo : HttpReply {
    int32_t deviceId = 0;
    int32_t languageMode = 0;
};

// The processor's start-up state.
struct QProInitStatusInfo : HttpReply {
    int32_t deviceId = 0; // in "initDetail"
    int32_t process = 0;  // in "initDetail"
    int32_t rate = 1;     // in "initDetail"
    int32_t initStatus = 0;
    int32_t languageMode = 0;
    int32_t mainModelId = 0;
    std::wstring softwareVersion;
};

// The processor's video server (its echo and recording addresses).
struct QProVideoServerInfo : HttpReply {
    std::wstring echoUrl;
    std::wstring mvrUrl;
    int32_t videoStatus = 0;
};

struct QPorScreenGeneral {
    int32_t layerId = 0;
    std::wstring name;
    int32_t filpType = 0; // the reply's spelling; the create request writes "flipType"
    bool isFreeze = false;
    int32_t sizeType = 0;
    int32_t type = 1;
    int32_t zorder = 0;
};

struct QPorScreenSource {
    int32_t connectCapacity = 0;
    int32_t cropId = 255;
    int32_t decodeId = 0;
    int32_t inputId = 0;
    int32_t interfaceType = 0;
    int32_t modelId = 0;
    std::wstring name;
    int32_t originalInputId = 0;
    int32_t slotId = 0;
    int32_t sourceId = 0;
    int32_t streamId = 0;
    int32_t sourceType = 1;
};

// What a layer shows, as the source write sends it.
using QProLayerSource = QPorScreenSource;

struct QProRect {
    int32_t width = 0;
    int32_t height = 0;
    int32_t x = 0;
    int32_t y = 0;
};

struct QPorScreenLayer {
    int32_t deviceId = 0;
    int32_t screenId = 0;
    int32_t layerId = 0;
    int32_t lock = 0;
    QPorScreenGeneral general;
    QPorScreenSource source;
    QProRect window;
};

struct QProMosaic {
    int32_t row = 0;
    int32_t column = 0;
    int32_t edgeEnable = 0;
    int32_t edgeWidth = 0;
    int32_t edgeHeight = 0;
};

struct QProResolution {
    int32_t width = 0;
    int32_t height = 0;
    int32_t refresh = 0;
};

struct QProScreenInterface {
    int32_t connectCapacity = 0;
    std::wstring outputName;
    int32_t interfaceId = 0;
    int32_t outputId = 0;
    int32_t cropx = 0;
    int32_t cropy = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    QProResolution resolution;
};

struct QProOutputMode {
    QProMosaic mosaic;
    QProRect size;
    std::vector<QProScreenInterface> screenInterfaces;
};

struct QProScreenInfo : HttpReply {
    int32_t deviceId = 0;
    int32_t screenId = 0;
    std::wstring name;
    std::wstring createTime;
    int32_t screenBrightness = 100;
    int32_t freezeEnable = 0;
    int32_t ftbEnable = 0;
    QProOutputMode outputMode;
    std::vector<QPorScreenLayer> screenLayers;
};

// The reply is itself the list of screens.
struct QProScreenInfoList : HttpReply, std::vector<QProScreenInfo> {};

struct QProCreateLayer : HttpReply {
    int32_t id = 0;
    std::vector<QPorScreenLayer> layers;
};

struct QProLayerZOrder {
    int32_t layerId = 0;
    int32_t zOrder = 0;
};

struct QProSetLayerZOrder : HttpReply {
    int32_t deviceId = 0;
    int32_t screenId = 0;
    std::vector<QProLayerZOrder> layersZOrder;
};

// ---- inputs ---------------------------------------------------------------

struct QProTimingVerHor {
    virtual ~QProTimingVerHor() = default;
    int32_t addrTime = 0;
    int32_t frontPorch = 0;
    int32_t sync = 0;
    int32_t syncPolarity = 0;
    int32_t totalTime = 0;
};

struct QProTiming {
    virtual ~QProTiming() = default;
    double refreshRate = 0.0;
    int32_t templateId = 0;
    int32_t templateOperationType = 0;
    QProTimingVerHor horizontal;
    QProTimingVerHor vertical;
};

struct QProInputGeneral {
    virtual ~QProInputGeneral() = default;
    int32_t colorDepth = 0;
    int32_t colorSpace = 0;
    int32_t connectCapacity = 0;
    int32_t cscMode = 0;
    int32_t HDCPEncryted = 0;
    std::wstring name;
    int32_t sampleRate = 0;
};

struct QProInputInfo : HttpReply {
    QProInputGeneral general;
    int32_t inputId = 0;
    int32_t interfaceId = 0;
    int32_t interfaceType = 0;
    int32_t isEDITSetting = 0;
    int32_t iSignal = 0;
    int32_t isUsed = 0;
    int32_t modelId = 0;
    int32_t online = 0;
    QProResolution resolution;
    int32_t slotId = 0;
    QProTiming timing;
};

struct QPorInputInfoList : HttpReply, std::vector<QProInputInfo> {};

// ---- outputs --------------------------------------------------------------

struct QProOutputGeneral {
    int32_t colorDepth = 0;
    int32_t colorSpace = 0;
    std::wstring name;
    int32_t sampleRate = 0;
};

struct QProOutputInfo : HttpReply {
    int32_t cardCategory = 0;
    int32_t connectCapacity = 0;
    int32_t freeze = 0;
    int32_t ftb = 0;
    int32_t iSignal = 0;
    int32_t interfaceId = 0;
    int32_t interfaceType = 0;
    int32_t isEDIDSetting = 0; // outputs spell it with a D, inputs with a T
    int32_t isUsed = 0;
    int32_t modelId = 0;
    int32_t outputId = 0;
    int32_t presetPoll = 0;
    int32_t slotId = 0;
    QProOutputGeneral general;
    QProResolution resolution;
    int32_t resolutionDirection = 0;
    int32_t resolutionOutputCount = 0;
    QProTiming timing;
};

// "data" itself is the array of outputs.
struct QPorOutputInfoList : HttpReply {
    std::vector<QProOutputInfo> outputs;
};

// ---- device detail ---------------------------------------------------------

struct QProFanInfo {
    int32_t fanId = 0;
    int32_t status = 0;
};

struct QProPowerInfo {
    int32_t powerId = 0;
    int32_t iSignal = 0;
};

struct QProSlotInterface {
    int32_t functionType = 255;
    int32_t interfaceId = 0;
    int32_t interfaceType = 0;
    int32_t iSignal = 0;
    int32_t isUsed = 0;
};

struct QProSlotInfo {
    int32_t slotId = 0;
    int32_t modelId = 0;
    int32_t cardCategory = 0;
    int32_t cardType = 0;
    int32_t SenderColorDepth = 0;
    int32_t status = 0;
    int32_t workStatus = 0;
    std::vector<QProSlotInterface> interfaces;
    int32_t resolutionWidth = 0;
    int32_t resolutionHeight = 0;
    int32_t resolutionDirection = 0;
    int32_t resolutionOutputCount = 0;
    int32_t resolutionRefresh = 0;
};

struct QProDevDetailInfo : HttpReply {
    int32_t dataVersion = 0;
    int32_t deviceId = 0;
    int32_t deviceType = 0;
    int32_t ethernetStatus = 0;
    int32_t extSignal = 0;
    std::wstring MAC;
    int32_t memory = 0;
    int32_t modeId = 0;
    std::wstring name; // a JSON number becomes its decimal text
    std::wstring protoVersion;
    int32_t deviceStatus = 0; // "status" inside "data"
    int32_t temp = 0;
    int32_t volt = 0;
    int32_t genlockDeviceId = 0;
    int32_t genlockEnable = 0;
    int32_t genlockExtSignal = 0;
    int32_t genlockInputId = 0;
    int32_t genlockType = 0;
    int32_t networkDeviceId = 0;
    int32_t dhcp = 0;
    // Address parts from "gateway0", "gateway1" ... (at most 10, up to the
    // first missing one).
    std::vector<int32_t> gateway;
    std::vector<int32_t> ip;
    std::vector<int32_t> subnetMask;
    std::vector<QProFanInfo> fanList;
    std::vector<QProPowerInfo> powerList;
    std::vector<QProSlotInfo> slotList;
};

// ---- IP-camera slots, sources and channels ---------------------------------

// One decoding slot (the processor spells it "Solt").
struct QProIPCSoltInfo {
    int32_t slotId = 0;
    int32_t sourceCount = 0;
    int32_t videoMode = 2;
};

struct QProIPCSoltListInfo : HttpReply {
    int32_t deviceId = 0;
    std::vector<QProIPCSoltInfo> ipcSlotList;
};

struct QProIPCSourceInfo {
    virtual ~QProIPCSourceInfo() = default;
    int32_t deviceId = 0;
    int32_t channelCount = 0;
    double createTime = 0.0;
    std::wstring ip;
    int32_t slotId = 0;
    int32_t sourceId = 0;
    std::wstring sourceName;
    int32_t online = 0;
    int32_t onlineCount = 0;
};

struct QProIPCSourceListInfo : HttpReply {
    int32_t deviceId = 0;
    int32_t isMontage = 0;
    int32_t nums = 0;
    int32_t online = 0;
    int32_t seqPageIndex = 0;
    int32_t seqPageSize = 0;
    std::vector<QProIPCSourceInfo> sourceList;
};

struct QProIPCProtocolGB28181 {
    virtual ~QProIPCProtocolGB28181() = default;
    std::wstring localId;
    std::wstring localIp;
    int32_t localPort = 0;
    std::wstring platformId;
    std::wstring platformIp;
    int32_t platformPort = 0;
    std::wstring sipId;
    int32_t sipPort = 0;
};

// The camera passwords are held like any text; nothing logs these records.
struct QProIPCProtocolOnvif {
    virtual ~QProIPCProtocolOnvif() = default;
    std::wstring onvifUsrName;
    std::wstring onvifIp;
    std::wstring onvifPassWord;
    int32_t onvifType = 0;
};

struct QProIPCProtocolRtsp {
    virtual ~QProIPCProtocolRtsp() = default;
    std::wstring rtspUsrName;
    std::wstring rtspPassWord;
    std::wstring rtspUrl;
    std::wstring rtspIp;
    int32_t rtspPort = 0;
    int32_t manufacturer = 0;
};

struct QProIPCProtocol {
    virtual ~QProIPCProtocol() = default;
    int32_t type = 0;
    QProIPCProtocolGB28181 gb28181;
    QProIPCProtocolOnvif onvif;
    QProIPCProtocolRtsp rtsp;
};

struct QProIPCChannelStreamInfo {
    virtual ~QProIPCChannelStreamInfo() = default;
    int32_t deviceId = 0;
    int32_t slotId = 0;
    int32_t sourceId = 0;
    int32_t channelId = 0;
    int32_t streamId = 0;
    int32_t inputId = 0;
    int32_t decodeId = 0;
    int32_t status = 0;
    int32_t connectCapacity = 0;
    int32_t streamIndex = 0;
    int32_t videoMode = 0;
    QProIPCProtocol protocol;
};

struct QProIPCChannelInfo {
    virtual ~QProIPCChannelInfo() = default;
    int32_t channelId = 0;
    std::wstring channelName;
    int32_t channelCount = 0;
    double createTime = 0.0;
    int32_t slotId = 0;
    int32_t sourceId = 0;
    int32_t status = 0; // the channel's own state, not the envelope's
    std::vector<QProIPCChannelStreamInfo> streamList;
};

struct QProIPCChannelListInfo : HttpReply {
    int32_t deviceId = 0;
    int32_t sourceId = 0;
    std::vector<QProIPCChannelInfo> channelList;
};

} // namespace QProcessor
