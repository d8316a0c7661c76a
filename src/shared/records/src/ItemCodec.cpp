// XML form of the item records held inside resource records: central-control
// equipment, KVM box interfaces and external-device functions, Nerk
// sub-devices; and of the two shared pieces, wall areas and the device header.
#include "Codec_p.h"

#include <cstdlib>

namespace rr {

namespace {

// "type" and "tmode": a non-empty text gives its leading decimal integer
// (0 when it does not begin with one); missing or empty leaves the field.
void ReadLeadingInt(Node n, const char *name, int32_t &out)
{
    std::string s;
    if (TextOf(n.child(name), s) && !s.empty())
        out = ClampTo<int32_t>(std::strtoll(s.c_str(), nullptr, 10));
}

} // namespace

// --- Central-control equipment -------------------------------------------------

void WriteCentralBase(Out item, const CENTRAL_BASE_INFO &info)
{
    AText(item, "oid", info.oid);
    AUInt(item, "channel", static_cast<uint32_t>(info.channel));
    AText(item, "name", info.name);
    AText(item, "desc", info.desc);
    WInt(item, "type", info.type);
}

void ReadCentralBase(Node item, CENTRAL_BASE_INFO &info)
{
    RAttrText(item, "oid", info.oid);
    uint32_t channel = static_cast<uint32_t>(info.channel);
    RAttrNum(item, "channel", channel);
    info.channel = static_cast<int32_t>(channel);
    RAttrText(item, "name", info.name);
    RAttrText(item, "desc", info.desc);
    ReadLeadingInt(item, "type", info.type);
}

void WriteCentralValue(Out item, const CENTRAL_BASE_VALUE_INFO &info)
{
    WriteCentralBase(item, info);
    WBool(item, "open", info.open);
    WInt(item, "min", info.min);
    WInt(item, "max", info.max);
    WInt(item, "value", info.value);
}

void ReadCentralValue(Node item, CENTRAL_BASE_VALUE_INFO &info)
{
    ReadCentralBase(item, info);
    RFlagStr2Bool(item, "open", info.open);
    RNum(item, "min", info.min);
    RNum(item, "max", info.max);
    RNum(item, "value", info.value);
}

void WriteCentralVolume(Out item, const CENTRAL_VOLUME_INFO &info)
{
    WriteCentralValue(item, info);
    WBool(item, "mute", info.mute);
}

void ReadCentralVolume(Node item, CENTRAL_VOLUME_INFO &info)
{
    ReadCentralValue(item, info);
    RFlagStr2Bool(item, "mute", info.mute);
}

void WriteCentralAc(Out item, const CENTRAL_AC_INFO &info)
{
    WriteCentralValue(item, info);
    WInt(item, "sDirect", info.sDirect);
    WInt(item, "windLevel", info.windLevel);
    WInt(item, "minHeat", info.minHeat);
    WInt(item, "maxHeat", info.maxHeat);
    WInt(item, "tmode", info.tmode);
    WBool(item, "sleepMode", info.sleepMode);
    WBool(item, "heatEnable", info.heatEnable);
}

void ReadCentralAc(Node item, CENTRAL_AC_INFO &info)
{
    ReadCentralValue(item, info);
    RNum(item, "sDirect", info.sDirect);
    RNum(item, "windLevel", info.windLevel);
    RNum(item, "minHeat", info.minHeat);
    RNum(item, "maxHeat", info.maxHeat);
    ReadLeadingInt(item, "tmode", info.tmode);
    RFlagStr2BoolIfText(item, "sleepMode", info.sleepMode);
    RFlagStr2BoolIfText(item, "heatEnable", info.heatEnable);
}

// --- KVM interfaces and functions ---------------------------------------------

void ReadUInt8(Node n, const char *name, uint8_t &out)
{
    std::string s;
    if (TextOf(n.child(name), s))
        out = static_cast<uint8_t>(ClampTo<uint32_t>(ParseInteger(s.c_str())) & 0xFF);
}

void WriteKvmInterface(Out item, const KVMBOX_INTERFACE &i)
{
    WInt(item, "interfaceType", i.interfaceType);
    WUInt(item, "interfaceIndex", i.interfaceIndex);
    WText(item, "interfacecode", i.interfacecode);
    WUInt(item, "interfaceEnable", i.interfaceEnable);
    WStringMap(item, "extradata", i.extradata);
}

void ReadKvmInterface(Node item, KVMBOX_INTERFACE &i)
{
    RNum(item, "interfaceType", i.interfaceType);
    ReadUInt8(item, "interfaceIndex", i.interfaceIndex);
    RText(item, "interfacecode", i.interfacecode);
    ReadUInt8(item, "interfaceEnable", i.interfaceEnable);
    RStringMap(item, "extradata", i.extradata);
}

void WriteKvmFuncInfo(Out item, const DEVICE_FUNC_INFO &f)
{
    ATextU8(item, "type", TypeName(f.type));
    WText(item, "funcid", f.funcid);
    WText(item, "funcname", f.funcname);
    WText(item, "deviceid", f.deviceid);
    WText(item, "jsonvalue", f.jsonvalue);
}

void ReadKvmFuncInfo(Node item, DEVICE_FUNC_INFO &f)
{
    f.type = TypeCode(item.attribute("type").value());
    RText(item, "funcid", f.funcid);
    RText(item, "funcname", f.funcname);
    RText(item, "deviceid", f.deviceid);
    RText(item, "jsonvalue", f.jsonvalue);
}

// --- Nerk sub-devices ------------------------------------------------------------

void WriteNerkDevice(Out item, const NERK_DEVICE_INFO &d)
{
    AText(item, "devName", d.devName);
    AText(item, "deviceid", d.deviceid);
    AText(item, "channel", d.channel);
    AText(item, "name", d.name);
    AText(item, "type", d.type);
    AText(item, "family", d.family);
    AText(item, "familyType", d.familyType);
    AText(item, "familyName", d.familyName);
    AText(item, "sceneId", d.sceneId);
    Out func = Child(item, "func");
    for (const auto &f : d.func) {
        Out fi = func.append_child("item");
        AText(fi, "funcId", f.funcid);
        AText(fi, "name", f.funcname);
        AText(fi, "jsonValue", f.jsonvalue);
        AText(fi, "deviceid", f.deviceid);
        ATextU8(fi, "type", TypeName(f.type));
    }
}

void ReadNerkDevice(Node item, NERK_DEVICE_INFO &d)
{
    RAttrText(item, "devName", d.devName);
    RAttrText(item, "deviceid", d.deviceid);
    RAttrText(item, "channel", d.channel);
    RAttrText(item, "name", d.name);
    RAttrText(item, "type", d.type);
    RAttrText(item, "family", d.family);
    RAttrText(item, "familyType", d.familyType);
    RAttrText(item, "familyName", d.familyName);
    RAttrText(item, "sceneId", d.sceneId);
    RList(item.child("func"), d.func, [](Node fi, DEVICE_FUNC_INFO &f) {
        RAttrText(fi, "funcId", f.funcid);
        RAttrText(fi, "name", f.funcname);
        RAttrText(fi, "jsonValue", f.jsonvalue);
        RAttrText(fi, "deviceid", f.deviceid);
        f.type = TypeCode(fi.attribute("type").value());
    });
}

// --- Wall areas and the device header --------------------------------------------

void WriteWallArea(Out element, const WALL_AREA &area)
{
    AText(element, "wallid", area.wallid);
    WUInt(element, "startrow", area.startrow);
    WUInt(element, "startcol", area.startcol);
    WUInt(element, "endrow", area.endrow);
    WUInt(element, "endcol", area.endcol);
}

void ReadWallArea(Node element, WALL_AREA &area)
{
    RAttrText(element, "wallid", area.wallid);
    RNum(element, "startrow", area.startrow);
    RNum(element, "startcol", area.startcol);
    RNum(element, "endrow", area.endrow);
    RNum(element, "endcol", area.endcol);
}

void WriteDeviceHeader(Out element, const BASE_DEVICE_RESOURCE &device)
{
    WText(element, "model", device.model);
    WText(element, "disp-model", device.dispModel);
    if (!device.ctrlstring.empty())
        WText(element, "ctrlstring", device.ctrlstring);
}

void ReadDeviceHeader(Node element, BASE_DEVICE_RESOURCE &device)
{
    RText(element, "model", device.model);
    RText(element, "disp-model", device.dispModel);
    RText(element, "ctrlstring", device.ctrlstring);
}

} // namespace rr
