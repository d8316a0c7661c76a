// The reply records of the Q Series processor: the envelope every reply
// carries ("status", "msg") and what the login, screen, layer, input and
// IP-camera replies hold. The records carry what the processor reports,
// unchanged; the readers (QProReaders.h) fill them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The envelope of every reply: a request refused by the processor has a
// non-zero status; -1 when the reply had no numeric "status".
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

// ---- IP-camera sources and channels ---------------------------------------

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
