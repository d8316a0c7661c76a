// The reply readers (see QProReaders.h). One small set of field readers
// carries the rules every record follows: integers only from JSON numbers
// (fractions truncated, integers cut to 32 bits), texts only from strings,
// flags only from booleans, floating fields only from numbers written with a
// fraction or exponent, nested objects entered whatever their type, arrays
// resized and read element by element.
#include <QSV_QSeries/QProReaders.h>

#include <QCL_CommonHelper/StringUtil.h>

#include <cmath>

namespace qseries {

using web::json::value;
using namespace QProcessor;

namespace {

// ---- field rules ----------------------------------------------------------

void Int(const value &o, const char *key, int32_t &out)
{
    if (!o.is_object() || !o.has_number_field(key))
        return;
    const web::json::number &n = o.at(key).as_number();
    if (n.is_integral()) {
        out = n.to_int32();
        return;
    }
    // A number with a fraction or exponent is truncated when an int holds
    // the result; beyond that range (or not finite) converting it is
    // undefined, so the field keeps its value.
    const double d = n.to_double();
    if (std::isfinite(d) && d > -2147483649.0 && d < 2147483648.0)
        out = static_cast<int32_t>(d);
}

void Text(const value &o, const char *key, std::wstring &out)
{
    if (o.is_object() && o.has_string_field(key))
        out = shared::UTF8ToUTF16(o.at(key).as_string());
}

void Flag(const value &o, const char *key, bool &out)
{
    if (o.is_object() && o.has_boolean_field(key))
        out = o.at(key).as_bool();
}

void Double(const value &o, const char *key, double &out)
{
    if (o.is_object() && o.has_double_field(key))
        out = o.at(key).as_double();
}

// A nested member: the reader sees a copy of it; a member that is not an
// object yields none of its fields.
template <class Fn> void Object(const value &o, const char *key, Fn &&read)
{
    if (o.is_object() && o.has_field(key)) {
        const value nested = o.at(key);
        if (nested.is_object())
            read(nested);
    }
}

template <class T, class Fn> void Array(const value &o, const char *key, std::vector<T> &list, Fn &&read)
{
    if (!o.is_object() || !o.has_array_field(key))
        return;
    const auto &array = o.at(key).as_array();
    list.assign(array.size(), T{});
    size_t i = 0;
    for (const auto &element : array) {
        if (element.is_object())
            read(element, list[i]);
        ++i;
    }
}

// The envelope: status and msg, then "data" only when status is 0.
template <class Record, class Fn> std::shared_ptr<Record> Envelope(const value &body, Fn &&readData)
{
    auto record = std::make_shared<Record>();
    int32_t status = record->status;
    Int(body, "status", status);
    record->SetStatus(status);
    std::wstring msg;
    Text(body, "msg", msg);
    record->SetMsg(msg);
    if (record->status == 0 && body.is_object() && body.has_field("data"))
        readData(body.at("data"), *record);
    return record;
}

void ReadRect(const value &o, QProRect &r)
{
    Int(o, "width", r.width);
    Int(o, "height", r.height);
    Int(o, "x", r.x);
    Int(o, "y", r.y);
}

void ReadResolution(const value &o, QProResolution &r)
{
    Int(o, "width", r.width);
    Int(o, "height", r.height);
    Int(o, "refresh", r.refresh);
}

void ReadVerHor(const value &o, QProTimingVerHor &t)
{
    Int(o, "addrTime", t.addrTime);
    Int(o, "frontPorch", t.frontPorch);
    Int(o, "sync", t.sync);
    Int(o, "syncPolarity", t.syncPolarity);
    Int(o, "totalTime", t.totalTime);
}

void ReadTiming(const value &t, QProTiming &timing)
{
    Double(t, "refreshRate", timing.refreshRate);
    Int(t, "templateId", timing.templateId);
    Int(t, "templateOperationType", timing.templateOperationType);
    Object(t, "horizontal", [&](const value &v) { ReadVerHor(v, timing.horizontal); });
    Object(t, "vertical", [&](const value &v) { ReadVerHor(v, timing.vertical); });
}

// An address sent as numbered members ("ip0", "ip1" ...): the parts up to
// the first missing or non-numeric one, at most ten.
void AddressParts(const value &network, const char *prefix, std::vector<int32_t> &parts)
{
    if (!network.is_object() || !network.has_field(prefix))
        return;
    const value address = network.at(prefix);
    for (int i = 0; i < 10; ++i) {
        const std::string key = prefix + std::to_string(i);
        if (!address.is_object() || !address.has_number_field(key))
            return;
        int32_t part = 0;
        Int(address, key.c_str(), part);
        parts.push_back(part);
    }
}

void ReadStream(const value &o, QProIPCChannelStreamInfo &s)
{
    Int(o, "deviceId", s.deviceId);
    Int(o, "slotId", s.slotId);
    Int(o, "sourceId", s.sourceId);
    Int(o, "channelId", s.channelId);
    Int(o, "streamId", s.streamId);
    Int(o, "inputId", s.inputId);
    Int(o, "decodeId", s.decodeId);
    Int(o, "status", s.status);
    Int(o, "streamIndex", s.streamIndex);
    Int(o, "connectCapacity", s.connectCapacity);
    Int(o, "videoMode", s.videoMode);
    Object(o, "protocol", [&](const value &p) {
        Int(p, "type", s.protocol.type);
        Object(p, "gb28181", [&](const value &g) {
            auto &r = s.protocol.gb28181;
            Text(g, "localId", r.localId);
            Text(g, "localIp", r.localIp);
            Int(g, "localPort", r.localPort);
            Text(g, "platformId", r.platformId);
            Text(g, "platformIp", r.platformIp);
            Int(g, "platformPort", r.platformPort);
            Text(g, "sipId", r.sipId);
            Int(g, "sipPort", r.sipPort);
        });
        Object(p, "onvif", [&](const value &v) {
            auto &r = s.protocol.onvif;
            Text(v, "onvifUsrName", r.onvifUsrName);
            Text(v, "onvifPassWord", r.onvifPassWord);
            Text(v, "onvifIp", r.onvifIp);
            Int(v, "onvifType", r.onvifType);
        });
        Object(p, "rtsp", [&](const value &v) {
            auto &r = s.protocol.rtsp;
            Text(v, "rtspUsrName", r.rtspUsrName);
            Text(v, "rtspPassWord", r.rtspPassWord);
            Text(v, "rtspUrl", r.rtspUrl);
            Text(v, "rtspIp", r.rtspIp);
            Int(v, "rtspPort", r.rtspPort);
            Int(v, "manufacturer", r.manufacturer);
        });
    });
}

} // namespace

// ---- element readers ------------------------------------------------------

void ReadScreenLayer(const value &o, QPorScreenLayer &l)
{
    Int(o, "deviceId", l.deviceId);
    Int(o, "screenId", l.screenId);
    Int(o, "layerId", l.layerId);
    Object(o, "lock", [&](const value &v) { Int(v, "lock", l.lock); });
    Object(o, "general", [&](const value &g) {
        Int(g, "layerId", l.general.layerId);
        Text(g, "name", l.general.name);
        Int(g, "filpType", l.general.filpType);
        Flag(g, "isFreeze", l.general.isFreeze);
        Int(g, "sizeType", l.general.sizeType);
        Int(g, "type", l.general.type);
        Int(g, "zorder", l.general.zorder);
    });
    Object(o, "source", [&](const value &s) {
        auto &r = l.source;
        Int(s, "connectCapacity", r.connectCapacity);
        Int(s, "cropId", r.cropId);
        Text(s, "name", r.name);
        Int(s, "decodeId", r.decodeId);
        Int(s, "inputId", r.inputId);
        Int(s, "interfaceType", r.interfaceType);
        Int(s, "modelId", r.modelId);
        Int(s, "originalInputId", r.originalInputId);
        Int(s, "slotId", r.slotId);
        Int(s, "sourceId", r.sourceId);
        Int(s, "streamId", r.streamId);
        Int(s, "sourceType", r.sourceType);
    });
    Object(o, "window", [&](const value &w) { ReadRect(w, l.window); });
}

void ReadScreenInfo(const value &o, QProScreenInfo &s)
{
    Int(o, "deviceId", s.deviceId);
    Int(o, "screenId", s.screenId);
    Object(o, "general", [&](const value &g) {
        Text(g, "name", s.name);
        Text(g, "createTime", s.createTime);
    });
    Int(o, "screenBrightness", s.screenBrightness);
    Object(o, "Freeze", [&](const value &v) { Int(v, "enable", s.freezeEnable); });
    Object(o, "Ftb", [&](const value &v) { Int(v, "enable", s.ftbEnable); });
    Object(o, "outputMode", [&](const value &m) {
        Object(m, "mosaic", [&](const value &v) {
            auto &r = s.outputMode.mosaic;
            Int(v, "row", r.row);
            Int(v, "column", r.column);
            Int(v, "edgeEnable", r.edgeEnable);
            Int(v, "edgeWidth", r.edgeWidth);
            Int(v, "edgeHeight", r.edgeHeight);
        });
        Object(m, "size", [&](const value &v) { ReadRect(v, s.outputMode.size); });
        Array(m, "screenInterfaces", s.outputMode.screenInterfaces, [](const value &v, QProScreenInterface &i) {
            Int(v, "connectCapacity", i.connectCapacity);
            Text(v, "outputName", i.outputName);
            Int(v, "interfaceId", i.interfaceId);
            Int(v, "outputId", i.outputId);
            Int(v, "cropx", i.cropx);
            Int(v, "cropy", i.cropy);
            Int(v, "x", i.x);
            Int(v, "y", i.y);
            Int(v, "width", i.width);
            Int(v, "height", i.height);
            Object(v, "resolution", [&](const value &r) { ReadResolution(r, i.resolution); });
        });
    });
    Array(o, "screenLayers", s.screenLayers, [](const value &v, QPorScreenLayer &l) { ReadScreenLayer(v, l); });
}

void ReadInputInfo(const value &o, QProInputInfo &in)
{
    Int(o, "inputId", in.inputId);
    Int(o, "interfaceId", in.interfaceId);
    Int(o, "interfaceType", in.interfaceType);
    Int(o, "isEDITSetting", in.isEDITSetting);
    Int(o, "iSignal", in.iSignal);
    Int(o, "isUsed", in.isUsed);
    Int(o, "modelId", in.modelId);
    Int(o, "online", in.online);
    Int(o, "slotId", in.slotId);
    Object(o, "general", [&](const value &g) {
        Int(g, "HDCPEncryted", in.general.HDCPEncryted);
        Int(g, "colorDepth", in.general.colorDepth);
        Int(g, "colorSpace", in.general.colorSpace);
        Int(g, "connectCapacity", in.general.connectCapacity);
        Int(g, "cscMode", in.general.cscMode);
        Int(g, "sampleRate", in.general.sampleRate);
        Text(g, "name", in.general.name);
    });
    Object(o, "resolution", [&](const value &r) { ReadResolution(r, in.resolution); });
    Object(o, "timing", [&](const value &t) { ReadTiming(t, in.timing); });
}

void ReadOutputInfo(const value &o, QProOutputInfo &out)
{
    Int(o, "cardCategory", out.cardCategory);
    Int(o, "connectCapacity", out.connectCapacity);
    Int(o, "freeze", out.freeze);
    Int(o, "ftb", out.ftb);
    Int(o, "iSignal", out.iSignal);
    Int(o, "interfaceId", out.interfaceId);
    Int(o, "interfaceType", out.interfaceType);
    Int(o, "isEDIDSetting", out.isEDIDSetting);
    Int(o, "isUsed", out.isUsed);
    Int(o, "modelId", out.modelId);
    Int(o, "outputId", out.outputId);
    Int(o, "presetPoll", out.presetPoll);
    Int(o, "slotId", out.slotId);
    Object(o, "general", [&](const value &g) {
        Int(g, "colorDepth", out.general.colorDepth);
        Int(g, "colorSpace", out.general.colorSpace);
        Text(g, "name", out.general.name);
        Int(g, "sampleRate", out.general.sampleRate);
    });
    Object(o, "resolution", [&](const value &r) {
        ReadResolution(r, out.resolution);
        Int(r, "direction", out.resolutionDirection);
        Int(r, "outputCount", out.resolutionOutputCount);
    });
    Object(o, "timing", [&](const value &t) { ReadTiming(t, out.timing); });
}

// ---- envelope readers -----------------------------------------------------

std::shared_ptr<HttpReply> ParseHttpReply(const value &body)
{
    return Envelope<HttpReply>(body, [](const value &, HttpReply &) {});
}

std::shared_ptr<QProLoginInfo> ParseLoginInfo(const value &body)
{
    return Envelope<QProLoginInfo>(body, [](const value &d, QProLoginInfo &r) {
        Int(d, "deviceId", r.deviceId);
        bool admin = false;
        if (d.is_object() && d.has_boolean_field("isAdmin")) {
            Flag(d, "isAdmin", admin);
            r.isAdmin = admin ? 1 : 0;
        }
        Text(d, "token", r.token);
        Int(d, "userId", r.userId);
        Text(d, "userName", r.userName);
    });
}

std::shared_ptr<QProScreenInfoList> ParseScreenInfoList(const value &body)
{
    return Envelope<QProScreenInfoList>(body, [&](const value &, QProScreenInfoList &r) {
        Array(body, "data", static_cast<std::vector<QProScreenInfo> &>(r),
              [](const value &v, QProScreenInfo &s) { ReadScreenInfo(v, s); });
    });
}

std::shared_ptr<QProScreenInfo> ParseScreenInfo(const value &body)
{
    return Envelope<QProScreenInfo>(body, [](const value &d, QProScreenInfo &r) {
        if (d.is_object())
            ReadScreenInfo(d, r);
    });
}

std::shared_ptr<QProCreateLayer> ParseCreateLayer(const value &body)
{
    return Envelope<QProCreateLayer>(body, [](const value &d, QProCreateLayer &r) {
        Int(d, "id", r.id);
        Array(d, "layers", r.layers, [](const value &v, QPorScreenLayer &l) { ReadScreenLayer(v, l); });
    });
}

std::shared_ptr<QProSetLayerZOrder> ParseSetLayerZOrder(const value &body)
{
    return Envelope<QProSetLayerZOrder>(body, [](const value &d, QProSetLayerZOrder &r) {
        Int(d, "deviceId", r.deviceId);
        Int(d, "screenId", r.screenId);
        Array(d, "layersZOrder", r.layersZOrder, [](const value &v, QProLayerZOrder &z) {
            Int(v, "layerId", z.layerId);
            Int(v, "zOrder", z.zOrder);
        });
    });
}

std::shared_ptr<QPorInputInfoList> ParseInputInfoList(const value &body)
{
    return Envelope<QPorInputInfoList>(body, [&](const value &, QPorInputInfoList &r) {
        Array(body, "data", static_cast<std::vector<QProInputInfo> &>(r),
              [](const value &v, QProInputInfo &in) { ReadInputInfo(v, in); });
    });
}

std::shared_ptr<QProIPCSourceListInfo> ParseIPCSourceList(const value &body)
{
    return Envelope<QProIPCSourceListInfo>(body, [](const value &d, QProIPCSourceListInfo &r) {
        Int(d, "deviceId", r.deviceId);
        Int(d, "isMontage", r.isMontage);
        Int(d, "nums", r.nums);
        Int(d, "online", r.online);
        Int(d, "seqPageIndex", r.seqPageIndex);
        Int(d, "seqPageSize", r.seqPageSize);
        Array(d, "sourceList", r.sourceList, [](const value &v, QProIPCSourceInfo &s) {
            Int(v, "deviceId", s.deviceId);
            Int(v, "channelCount", s.channelCount);
            Double(v, "createTime", s.createTime);
            Text(v, "ip", s.ip);
            Int(v, "slotId", s.slotId);
            Int(v, "sourceId", s.sourceId);
            Text(v, "sourceName", s.sourceName);
            Int(v, "online", s.online);
            Int(v, "onlineCount", s.onlineCount);
        });
    });
}

std::shared_ptr<QProIPCChannelListInfo> ParseIPCChannelList(const value &body)
{
    return Envelope<QProIPCChannelListInfo>(body, [](const value &d, QProIPCChannelListInfo &r) {
        Int(d, "deviceId", r.deviceId);
        Int(d, "sourceId", r.sourceId);
        Array(d, "channelList", r.channelList, [](const value &v, QProIPCChannelInfo &c) {
            Int(v, "channelId", c.channelId);
            Int(v, "channelCount", c.channelCount);
            Int(v, "slotId", c.slotId);
            Int(v, "sourceId", c.sourceId);
            Int(v, "status", c.status);
            Text(v, "channelName", c.channelName);
            Double(v, "createTime", c.createTime);
            Array(v, "streamList", c.streamList, [](const value &s, QProIPCChannelStreamInfo &out) { ReadStream(s, out); });
        });
    });
}

std::shared_ptr<QProInitStatusInfo> ParseInitStatus(const value &body)
{
    return Envelope<QProInitStatusInfo>(body, [](const value &d, QProInitStatusInfo &r) {
        Object(d, "initDetail", [&](const value &v) {
            Int(v, "deviceId", r.deviceId);
            Int(v, "process", r.process);
            Int(v, "rate", r.rate);
        });
        Int(d, "initStatus", r.initStatus);
        Int(d, "languageMode", r.languageMode);
        Int(d, "mainModelId", r.mainModelId);
        Text(d, "softwareVersion", r.softwareVersion);
    });
}

std::shared_ptr<QProGeneralIntOneInfo> ParseLanguageMode(const value &body)
{
    return Envelope<QProGeneralIntOneInfo>(body, [](const value &d, QProGeneralIntOneInfo &r) {
        Int(d, "deviceId", r.deviceId);
        Int(d, "languageMode", r.languageMode);
    });
}

std::shared_ptr<QProDevDetailInfo> ParseDeviceDetail(const value &body)
{
    return Envelope<QProDevDetailInfo>(body, [](const value &d, QProDevDetailInfo &r) {
        Int(d, "dataVersion", r.dataVersion);
        Int(d, "deviceId", r.deviceId);
        Int(d, "deviceType", r.deviceType);
        Int(d, "ethernetStatus", r.ethernetStatus);
        Int(d, "extSignal", r.extSignal);
        Text(d, "MAC", r.MAC);
        Int(d, "memory", r.memory);
        Int(d, "modeId", r.modeId);
        // The processor sends the name as a number; a text is taken too.
        if (d.is_object() && d.has_number_field("name")) {
            int32_t number = 0;
            Int(d, "name", number);
            r.name = std::to_wstring(number);
        } else {
            Text(d, "name", r.name);
        }
        Text(d, "protoVersion", r.protoVersion);
        Int(d, "status", r.deviceStatus);
        Int(d, "temp", r.temp);
        Int(d, "volt", r.volt);
        Object(d, "genlock", [&](const value &g) {
            Int(g, "deviceId", r.genlockDeviceId);
            Int(g, "enable", r.genlockEnable);
            Int(g, "extSignal", r.genlockExtSignal);
            Int(g, "inputId", r.genlockInputId);
            Int(g, "type", r.genlockType);
        });
        Array(d, "fanList", r.fanList, [](const value &v, QProFanInfo &f) {
            Int(v, "fanId", f.fanId);
            Int(v, "status", f.status);
        });
        Object(d, "network", [&](const value &n) {
            Int(n, "deviceId", r.networkDeviceId);
            Int(n, "dhcp", r.dhcp);
            AddressParts(n, "gateway", r.gateway);
            AddressParts(n, "ip", r.ip);
            AddressParts(n, "subnetMask", r.subnetMask);
        });
        Array(d, "powerList", r.powerList, [](const value &v, QProPowerInfo &p) {
            Int(v, "powerId", p.powerId);
            Int(v, "iSignal", p.iSignal);
        });
        Array(d, "slotList", r.slotList, [](const value &v, QProSlotInfo &s) {
            Int(v, "slotId", s.slotId);
            Int(v, "modelId", s.modelId);
            Int(v, "cardCategory", s.cardCategory);
            Int(v, "cardType", s.cardType);
            Int(v, "SenderColorDepth", s.SenderColorDepth);
            Int(v, "status", s.status);
            Int(v, "workStatus", s.workStatus);
            Array(v, "interfaces", s.interfaces, [](const value &i, QProSlotInterface &out) {
                Int(i, "functionType", out.functionType);
                Int(i, "interfaceId", out.interfaceId);
                Int(i, "interfaceType", out.interfaceType);
                Int(i, "iSignal", out.iSignal);
                Int(i, "isUsed", out.isUsed);
            });
            Object(v, "resolution", [&](const value &res) {
                Int(res, "width", s.resolutionWidth);
                Int(res, "height", s.resolutionHeight);
                Int(res, "direction", s.resolutionDirection);
                Int(res, "outputCount", s.resolutionOutputCount);
                Int(res, "refresh", s.resolutionRefresh);
            });
        });
    });
}

std::shared_ptr<QProVideoServerInfo> ParseVideoServerInfo(const value &body)
{
    return Envelope<QProVideoServerInfo>(body, [](const value &d, QProVideoServerInfo &r) {
        Text(d, "echoUrl", r.echoUrl);
        Text(d, "mvrUrl", r.mvrUrl);
        Int(d, "videoStatus", r.videoStatus);
    });
}

std::shared_ptr<QPorOutputInfoList> ParseOutputInfoList(const value &body)
{
    return Envelope<QPorOutputInfoList>(body, [&](const value &, QPorOutputInfoList &r) {
        Array(body, "data", r.outputs, [](const value &v, QProOutputInfo &out) { ReadOutputInfo(v, out); });
    });
}

std::shared_ptr<QProIPCSoltListInfo> ParseIPCSlotList(const value &body)
{
    return Envelope<QProIPCSoltListInfo>(body, [](const value &d, QProIPCSoltListInfo &r) {
        Int(d, "deviceId", r.deviceId);
        Array(d, "ipcSlotList", r.ipcSlotList, [](const value &v, QProIPCSoltInfo &s) {
            Int(v, "slotId", s.slotId);
            Int(v, "sourceCount", s.sourceCount);
            Int(v, "videoMode", s.videoMode);
        });
    });
}

} // namespace qseries
