// XML form of the item records held inside resource records: central-control
// equipment, KVM box interfaces and external-device functions, Nerk
// sub-devices; and of the two shared pieces, wall areas and the device header.
// Each record's fields are described once (Fields_p.h) for both directions.
#include "Codec_p.h"
#include "Fields_p.h"

namespace rr {

// --- Central-control equipment -------------------------------------------------

namespace {

template <class V, class R> void CentralBaseFields(V &v, R &info)
{
    v.AttrText("oid", info.oid);
    v.AttrU32("channel", info.channel);
    v.AttrText("name", info.name);
    v.AttrText("desc", info.desc);
    v.LeadingInt("type", info.type);
}

template <class V, class R> void CentralValueFields(V &v, R &info)
{
    CentralBaseFields(v, info);
    v.FlagStr2Bool("open", info.open);
    v.Int("min", info.min);
    v.Int("max", info.max);
    v.Int("value", info.value);
}

template <class V, class R> void CentralVolumeFields(V &v, R &info)
{
    CentralValueFields(v, info);
    v.FlagStr2Bool("mute", info.mute);
}

template <class V, class R> void CentralAcFields(V &v, R &info)
{
    CentralValueFields(v, info);
    v.Int("sDirect", info.sDirect);
    v.Int("windLevel", info.windLevel);
    v.Int("minHeat", info.minHeat);
    v.Int("maxHeat", info.maxHeat);
    v.LeadingInt("tmode", info.tmode);
    v.FlagStr2BoolIfText("sleepMode", info.sleepMode);
    v.FlagStr2BoolIfText("heatEnable", info.heatEnable);
}

// --- KVM interfaces and functions ---------------------------------------------

template <class V, class R> void KvmInterfaceFields(V &v, R &i)
{
    v.Int("interfaceType", i.interfaceType);
    v.UInt8Low("interfaceIndex", i.interfaceIndex);
    v.Text("interfacecode", i.interfacecode);
    v.UInt8Low("interfaceEnable", i.interfaceEnable);
    v.Map("extradata", i.extradata);
}

template <class V, class R> void KvmFuncInfoFields(V &v, R &f)
{
    v.AttrTypeName("type", f.type);
    v.Text("funcid", f.funcid);
    v.Text("funcname", f.funcname);
    v.Text("deviceid", f.deviceid);
    v.Text("jsonvalue", f.jsonvalue);
}

// --- Nerk sub-devices ------------------------------------------------------------

template <class V, class R> void NerkDeviceFields(V &v, R &d)
{
    v.AttrText("devName", d.devName);
    v.AttrText("deviceid", d.deviceid);
    v.AttrText("channel", d.channel);
    v.AttrText("name", d.name);
    v.AttrText("type", d.type);
    v.AttrText("family", d.family);
    v.AttrText("familyType", d.familyType);
    v.AttrText("familyName", d.familyName);
    v.AttrText("sceneId", d.sceneId);
    v.List("func", d.func, [](auto &fv, auto &f) {
        fv.AttrText("funcId", f.funcid);
        fv.AttrText("name", f.funcname);
        fv.AttrText("jsonValue", f.jsonvalue);
        fv.AttrText("deviceid", f.deviceid);
        fv.AttrTypeName("type", f.type);
    });
}

} // namespace

RR_FIELD_CODEC(WriteCentralBase, ReadCentralBase, CENTRAL_BASE_INFO, CentralBaseFields)
RR_FIELD_CODEC(WriteCentralValue, ReadCentralValue, CENTRAL_BASE_VALUE_INFO, CentralValueFields)
RR_FIELD_CODEC(WriteCentralVolume, ReadCentralVolume, CENTRAL_VOLUME_INFO, CentralVolumeFields)
RR_FIELD_CODEC(WriteCentralAc, ReadCentralAc, CENTRAL_AC_INFO, CentralAcFields)
RR_FIELD_CODEC(WriteKvmInterface, ReadKvmInterface, KVMBOX_INTERFACE, KvmInterfaceFields)
RR_FIELD_CODEC(WriteKvmFuncInfo, ReadKvmFuncInfo, DEVICE_FUNC_INFO, KvmFuncInfoFields)
RR_FIELD_CODEC(WriteNerkDevice, ReadNerkDevice, NERK_DEVICE_INFO, NerkDeviceFields)
RR_FIELD_CODEC(WriteWallArea, ReadWallArea, WALL_AREA, WallAreaFields)
RR_FIELD_CODEC(WriteDeviceHeader, ReadDeviceHeader, BASE_DEVICE_RESOURCE, DeviceHeaderFields)

void ReadUInt8(Node n, const char *name, uint8_t &out)
{
    FieldReader(n).UInt8Low(name, out);
}

} // namespace rr
