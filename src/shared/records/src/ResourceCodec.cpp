// Per-type fields of every resource record and the dispatch from (type code,
// detail flag) to the record class and form a list carries. The resource
// header itself is written and read by the frame (ResourceFrame.cpp).
#include "Codec_p.h"
#include "Fields_p.h"

#include <QSV_ResourceRecords/ResourceXml.h>

#include <QSV_CommonHelper/EnumTables.h>

namespace rr {

namespace {

// --- Signals and signal polls ---------------------------------------------------

template <class V, class R> void BaseSignalFields(V &v, R &s)
{
    v.OutputKind("output", s.output);
    v.FlagStr2Bool("AttachAudo", s.AttachAudo);
    v.LeadingDecimal("SoundChannels", s.SoundChannels);
    v.Flag("full-screen", s.fullScreen);
    v.Flag("allow-label", s.allowLabel);
    v.Flag("online", s.online);
    v.Text("model", s.model);
    v.Flag("PTZ", s.PTZ);
    v.Flag("supportkvm", s.supportkvm);
    v.Text("matrixId", s.matrixId);
    v.UInt("matrixInport", s.matrixInport);
    v.Flag("bPreview", s.bPreview);
}

template <class V, class R> void SignalPollFields(V &v, R &p)
{
    v.Text("signal_poll_label", p.label);
    v.UInt("signal_poll_interval", p.interval);
    v.List("signal", p.items, [](auto &iv, auto &item) {
        iv.Text("signal_poll_item_id", item.signalId);
        iv.Text("signal_poll_item_replaceid", item.replaceId);
        iv.UInt("signal_poll_interval", item.interval);
    });
}

RR_FIELD_CODEC(WriteBaseSignal, ReadBaseSignal, BASE_SIGNAL_RESOURCE, BaseSignalFields)
RR_FIELD_CODEC(WriteSignalPoll, ReadSignalPoll, SIGNALPOLL_RESOURCE, SignalPollFields)

// --- Modes --------------------------------------------------------------------------

template <class V, class R> void BaseModeFields(V &v, R &m)
{
    v.Text("wallid", m.wallid);
    v.UInt("closeDesktopType", m.closeDesktopType);
    v.Flag("ReplaceMode", m.ReplaceMode);
    v.FlagStr2BoolIfText("desktopmode", m.desktopmode);
}

RR_FIELD_CODEC(WriteBaseMode, ReadBaseMode, BASE_MODE_RESOURCE, BaseModeFields)

// --- Device option values and channel parameters ------------------------------------

template <class V, class R> void OptionValueFields(V &v, R &o)
{
    v.AttrText("oid", o.oid);
    v.AttrText("value", o.value);
    if (o.oid == L"Brightnesspct") {
        v.AttrText("color_r", o.color_r);
        v.AttrText("color_g", o.color_g);
        v.AttrText("color_b", o.color_b);
    } else {
        v.AttrText("portlink", o.portlink);
    }
}

template <class V, class R> void DeviceChannelParamFields(V &v, R &p)
{
    v.AttrText("deviceid", p.deviceid);
    v.AttrTypeName("type", p.type);
    v.List("params", p.params, [](auto &cv, auto &c) {
        cv.AttrText("channelDevID", c.channelDevID);
        cv.AttrText("channel", c.channel);
        cv.AttrText("channelType", c.channelType);
        cv.AttrFlag("isInput", c.isInput);
        cv.List("value", c.value, [](auto &ov, auto &o) { OptionValueFields(ov, o); });
    });
}

} // namespace

RR_FIELD_CODEC(WriteOptionValue, ReadOptionValue, DEVICE_OPTION_VALUE, OptionValueFields)
RR_FIELD_CODEC(WriteDeviceChannelParam, ReadDeviceChannelParam, NERK_DEVICE_CHANNEL_PARAM, DeviceChannelParamFields)

namespace {

void WriteMode(Out e, const MODE_RESOURCE &m)
{
    WriteBaseMode(e, m);
    Out extra = Child(e, "extra");
    for (const auto &[key, map] : m.extra) {
        Out i = extra.append_child("item");
        WText(i, "first", key);
        WStringMap(i, "second", map);
    }
    if (m.contentsOmitted)
        return;
    WriteModeWindowSet(e, m.windows);
    Out slaves = Child(e, "slave-mode");
    for (const auto &s : m.slaveModes) {
        Out i = slaves.append_child("item");
        AText(i, "wallid", s.wallid);
        WriteModeWindowSet(i, s.windows);
    }
    Out params = Child(e, "DevParam");
    for (const auto &p : m.DevParam)
        WriteDeviceChannelParam(params.append_child("item"), p);
    WStringSet(e, "ReplaceModeId", m.ReplaceModeId);
}

void ReadMode(Node e, MODE_RESOURCE &m)
{
    ReadBaseMode(e, m);
    for (Node i : Items(e.child("extra"))) {
        std::wstring key;
        RText(i, "first", key);
        StringMap map;
        RStringMap(i, "second", map);
        m.extra.emplace(std::move(key), std::move(map));
    }
    if (m.contentsOmitted)
        return;
    ReadModeWindowSet(e, m.windows);
    RList(e.child("slave-mode"), m.slaveModes, [](Node i, SLAVE_MODE &s) {
        ReadModeWindowSet(i, s.windows);
        RAttrText(i, "wallid", s.wallid);
    });
    RList(e.child("DevParam"), m.DevParam, ReadDeviceChannelParam);
    RStringSet(e, "ReplaceModeId", m.ReplaceModeId);
}

template <class V, class R> void SplitScreenGridFields(V &v, R &s)
{
    v.UInt("row", s.row);
    v.UInt("column", s.column);
    v.UInt("unitwidth", s.unitwidth);
    v.UInt("unitheight", s.unitheight);
}

void WriteSplitScreen(Out e, const SPLIT_SCREEN_RESOURCE &s)
{
    WriteMode(e, s);
    FieldWriter w(e);
    SplitScreenGridFields(w, s);
}

void ReadSplitScreen(Node e, SPLIT_SCREEN_RESOURCE &s)
{
    ReadMode(e, s);
    FieldReader r(e);
    SplitScreenGridFields(r, s);
}

// --- Plans ------------------------------------------------------------------------------

template <class V, class R> void BasePlanFields(V &v, R &p)
{
    v.FlagStr2Bool("manual", p.manual);
    v.FlagStr2Bool("repeat", p.repeat);
}

RR_FIELD_CODEC(WriteBasePlan, ReadBasePlan, BASE_PLAN_RESOURCE, BasePlanFields)

void WritePlan(Out e, const PLAN_RESOURCE &p)
{
    WText(e, "wallid", p.wallid);
    WriteBasePlan(e, p);
    WText(e, "schedule", p.schedule);
    Out week = Child(e, "week");
    for (uint32_t day : p.week)
        ATextU8(week.append_child("item"), "day", WeekName(static_cast<int>(day)));
    Out seq = Child(e, "sequence");
    for (const auto &ev : p.sequence) {
        Out i = seq.append_child("item");
        ATextU8(i, "action", PlanEventName(ev.action));
        switch (ev.action) {
        case 1:
        case 2: AText(i, "wallid", ev.targetId); break;
        case 3: AUInt(i, "milliseconds", ev.milliseconds); break;
        case 4: AText(i, "modeid", ev.targetId); break;
        case 5:
            AText(i, "modeid", ev.targetId);
            AText(i, "OPTICS_TYPE", ev.opticsType);
            break;
        default: break;
        }
    }
    WText(e, "user", p.user);
    WStringList(e, "list", p.list);
}

void ReadPlan(Node e, PLAN_RESOURCE &p)
{
    RText(e, "wallid", p.wallid);
    ReadBasePlan(e, p);
    RText(e, "schedule", p.schedule);
    for (Node i : Items(e.child("week")))
        p.week.insert(static_cast<uint32_t>(WeekCode(i.attribute("day").value())));
    RList(e.child("sequence"), p.sequence, [](Node i, PLAN_EVENT &ev) {
        ev.action = PlanEventCode(i.attribute("action").value());
        switch (ev.action) {
        case 1:
        case 2: RAttrText(i, "wallid", ev.targetId); break;
        case 3: RAttrNum(i, "milliseconds", ev.milliseconds); break;
        case 4: RAttrText(i, "modeid", ev.targetId); break;
        case 5:
            RAttrText(i, "modeid", ev.targetId);
            RAttrText(i, "OPTICS_TYPE", ev.opticsType);
            break;
        default: break;
        }
    });
    RText(e, "user", p.user);
    RStringList(e, "list", p.list);
}

// --- Walls and mirrors ---------------------------------------------------------------

template <class V, class R> void DisplayOutputFields(V &v, R &d)
{
    v.AttrText("ip", d.ip);
    v.AttrUInt("slot", d.slot);
    v.AttrUInt("channel", d.channel);
    v.Point("cube", d.cube);
}

template <class V, class R> void CellFields(V &v, R &c)
{
    v.AttrText("oid", c.oid);
    v.Point("index", c.index);
}

template <class V, class R> void BaseWallFields(V &v, R &w)
{
    v.UInt("row", w.row);
    v.UInt("column", w.column);
    v.UInt("unitwidth", w.unitwidth);
    v.UInt("unitheight", w.unitheight);
    v.UInt("wallwidth", w.wallwidth);
    v.UInt("wallheight", w.wallheight);
    v.UInt("offset_x", w.offset_x);
    v.UInt("offset_y", w.offset_y);
    v.Nested("zone", w.zone, [](auto &zv, auto &z) { WallAreaFields(zv, z); });
}

RR_FIELD_CODEC(WriteBaseWall, ReadBaseWall, BASE_WALL_RESOURCE, BaseWallFields)

template <class V, class R> void WallFields(V &v, R &w)
{
    // Attributes before any element: a stream cannot go back to the start tag.
    v.AttrText("wallMainMode", w.wallMainMode);
    v.AttrText("wallBakMode", w.wallBakMode);
    v.AttrFlag("supportDoublePro", w.supportDoublePro);
    BaseWallFields(v, w);
    v.List("lsp", w.lsp, [](auto &cv, auto &c) { CellFields(cv, c); });
    v.List("pro", w.pro, [](auto &pv, auto &p) {
        pv.AttrText("oid", p.oid);
        pv.AttrFlag("master", p.master);
        pv.Point("beginindex", p.beginindex);
        pv.Point("endindex", p.endindex);
        pv.List("display", p.display, [](auto &dv, auto &d) { DisplayOutputFields(dv, d); });
        pv.Text("strsysid", p.strsysid);
    });
    v.List("sendbox", w.sendbox, [](auto &cv, auto &c) { CellFields(cv, c); });
    v.List("WallAudio", w.WallAudio, [](auto &av, auto &a) {
        av.AttrText("oid", a.oid);
        av.Text("extra", a.extra);
    });
    v.Point("syncStartIndex", w.syncStartIndex);
    v.List("mdevicelayout", w.mdevicelayout, [](auto &lv, auto &l) {
        lv.AttrText("oid", l.oid);
        lv.AttrUInt("position", l.position);
    });
}

RR_FIELD_CODEC(WriteWall, ReadWall, WALL_RESOURCE, WallFields)

template <class V, class R> void BaseMirrorFields(V &v, R &m)
{
    v.Flag("enable", m.enable);
    v.Set("oid", m.walls);
    v.Flag("UseWallMirror", m.UseWallMirror);
}

template <class V, class R> void MirrorFields(V &v, R &m)
{
    BaseMirrorFields(v, m);
    v.List("list", m.targets, [](auto &tv, auto &t) {
        tv.Nested("MirrorZone", t.MirrorZone, [](auto &zv, auto &z) { WallAreaFields(zv, z); });
        tv.TextList("device", t.device);
    });
}

RR_FIELD_CODEC(WriteBaseMirror, ReadBaseMirror, BASE_WALL_MIRROR_RESOURCE, BaseMirrorFields)
RR_FIELD_CODEC(WriteMirror, ReadMirror, WALL_MIRROR_RESOURCE, MirrorFields)

// --- Devices ---------------------------------------------------------------------------------

void WriteDevicePart(Out e, const TVK_DEVICE_RESOURCE &d)
{
    WriteDeviceHeader(e, d);
    ATextU8(Child(e, "output"), "output", OutputName(d.output));
    WUInt(e, "inportcount", d.inportcount);
    WUInt(e, "outportcount", d.outportcount);
    WStringMap(e, "extra", d.extra);
}

void ReadDevicePart(Node e, TVK_DEVICE_RESOURCE &d)
{
    ReadDeviceHeader(e, d);
    d.output = OutputCode(e.child("output").attribute("output").value());
    RNum(e, "inportcount", d.inportcount);
    RNum(e, "outportcount", d.outportcount);
    RStringMap(e, "extra", d.extra);
}

void WriteMatrix(Out e, const MATRIX_RESOURCE &m)
{
    WriteDevicePart(e, m);
    xml_write_inport_list(e, "inport", m.inport);
    xml_write_outport_list(e, "outport", m.outport);
}

void ReadMatrix(Node e, MATRIX_RESOURCE &m)
{
    ReadDevicePart(e, m);
    xml_read_inport_list(e, "inport", m.inport);
    xml_read_outport_list(e, "outport", m.outport);
}

template <class V, class R> void TimedPowerFields(V &v, R &t)
{
    v.FlagStr2Bool("enable", t.enable);
    v.Int("iExeType", t.iExeType);
    v.Int("time", t.time);
    v.Int("week", t.week);
}

void WriteTimedPower(Out e, const char *name, const TIMED_POWER &t)
{
    FieldWriter(e).Nested(name, t, [](auto &v, auto &x) { TimedPowerFields(v, x); });
}

void ReadTimedPower(Node e, const char *name, TIMED_POWER &t)
{
    FieldReader(e).Nested(name, t, [](auto &v, auto &x) { TimedPowerFields(v, x); });
}

template <class V, class R> void DecollatorFields(V &v, R &d)
{
    v.List("decollator", d.decollator, [](auto &ov, auto &o) {
        ov.UInt("row", o.row);
        ov.UInt("column", o.column);
        ov.UInt("outport", o.outport);
        ov.List("window", o.window, [](auto &wv, auto &w) {
            wv.UInt("inport", w.inport);
            wv.Rect("wndrect", w.wndrect);
        });
    });
}

void WriteDecoder(Out e, const NDECOLLATOR_RESOURCE &d)
{
    WriteMatrix(e, d);
    FieldWriter w(e);
    DecollatorFields(w, d);
}

void ReadDecoder(Node e, NDECOLLATOR_RESOURCE &d)
{
    ReadMatrix(e, d);
    FieldReader r(e);
    DecollatorFields(r, d);
}

template <class V, class R> void BaseProcessorFields(V &v, R &p)
{
    DeviceHeaderFields(v, p);
    v.UInt("row", p.row);
    v.UInt("column", p.column);
    v.Point("beginindex", p.beginindex);
    v.Point("endindex", p.endindex);
    v.UInt("unitwidth", p.unitwidth);
    v.UInt("unitheight", p.unitheight);
    v.Text("softversion", p.softversion);
    v.Text("commversion", p.commversion);
    v.List("display", p.display, [](auto &dv, auto &d) { DisplayOutputFields(dv, d); });
    v.List("displaybackup", p.displaybackup, [](auto &dv, auto &d) { DisplayOutputFields(dv, d); });
    v.List("collect", p.collect, [](auto &iv, auto &ip) { iv.AttrText("ip", ip); });
    v.Map("extra", p.extra);
    v.Text("strsysid", p.strsysid);
    v.List("lstdisplaydev", p.lstdisplaydev, [](auto &dv, auto &d) {
        dv.UInt("row", d.row);
        dv.UInt("column", d.column);
        dv.Point("beginindex", d.beginindex);
        dv.Point("endindex", d.endindex);
        dv.UInt("unitwidth", d.unitwidth);
        dv.UInt("unitheight", d.unitheight);
        dv.Text("strsysid", d.strsysid);
        dv.List("display", d.display, [](auto &ov, auto &o) { DisplayOutputFields(ov, o); });
        dv.Text("ctrlstring", d.ctrlstring);
    });
}

RR_FIELD_CODEC(WriteBaseProcessor, ReadBaseProcessor, BASE_PROCESSOR_RESOURCE, BaseProcessorFields)

template <class V, class R> void BaseCubeFields(V &v, R &c)
{
    v.Point("index", c.index);
    DeviceHeaderFields(v, c);
    v.UInt("row", c.row);
    v.UInt("column", c.column);
    v.UInt("unitwidth", c.unitwidth);
    v.UInt("unitheight", c.unitheight);
    v.Text("engine", c.engine);
    v.Text("mcu", c.mcu);
    v.Text("fpga", c.fpga);
    v.Text("flash", c.flash);
    v.Map("extra", c.extra);
}

RR_FIELD_CODEC(WriteBaseCube, ReadBaseCube, BASE_CUBE_RESOURCE, BaseCubeFields)

template <class V, class R> void LayoutFields(V &v, R &l)
{
    v.UInt("row", l.row);
    v.UInt("column", l.column);
    v.List("device", l.device, [](auto &dv, auto &d) {
        dv.AttrText("oid", d.oid);
        dv.Point("beginindex", d.beginindex);
        dv.Point("endindex", d.endindex);
    });
}

RR_FIELD_CODEC(WriteLayout, ReadLayout, MDEVICE_LAYOUT_RESOURCE, LayoutFields)

void WriteNerk(Out e, const NERK_RESOURCE &n)
{
    WriteDeviceHeader(e, n);
    WStringMap(e, "extraData", n.extraData);
    Out in = Child(e, "input");
    for (const auto &d : n.input)
        WriteNerkDevice(in.append_child("item"), d);
    Out out = Child(e, "output");
    for (const auto &d : n.output)
        WriteNerkDevice(out.append_child("item"), d);
}

void ReadNerk(Node e, NERK_RESOURCE &n)
{
    ReadDeviceHeader(e, n);
    RStringMap(e, "extraData", n.extraData);
    RList(e.child("input"), n.input, ReadNerkDevice);
    RList(e.child("output"), n.output, ReadNerkDevice);
}

void WriteKvmBox(Out e, const KVMBOX_DEVICE &k)
{
    WText(e, "model", k.model);
    Out list = Child(e, "interface");
    for (const auto &i : k.interfaces)
        WriteKvmInterface(list.append_child("item"), i);
    WStringMap(e, "extradata", k.extradata);
}

void ReadKvmBox(Node e, KVMBOX_DEVICE &k)
{
    RText(e, "model", k.model);
    RList(e.child("interface"), k.interfaces, ReadKvmInterface);
    RStringMap(e, "extradata", k.extradata);
}

void WriteKvmExternal(Out e, const KVMBOX_EXTERNAL_DEVICE &d)
{
    WInt(e, "deviceid", d.deviceid);
    WInt(e, "outport", d.outport);
    WInt(e, "devType", d.devType);
    WText(e, "devDesc", d.devDesc);
    WText(e, "groupid", d.groupid);
    Out funcs = Child(e, "funcInfo");
    for (const auto &f : d.funcInfo)
        WriteKvmFuncInfo(funcs.append_child("item"), f);
    WInt(e, "devIdBind", d.devIdBind);
    WText(e, "kvmResIdBind", d.kvmResIdBind);
    WInt(e, "interfaceBind", d.interfaceBind);
    WInt(e, "interfaceIndexBind", d.interfaceIndexBind);
    WText(e, "manufacture", d.manufacture);
    WText(e, "serial", d.serial);
    WStringMap(e, "extra", d.extra);
    WInt(e, "ptzSignalId", d.ptzSignalId);
}

void ReadKvmExternal(Node e, KVMBOX_EXTERNAL_DEVICE &d)
{
    RNum(e, "deviceid", d.deviceid);
    ReadUInt8(e, "outport", d.outport);
    RNum(e, "devType", d.devType);
    RText(e, "devDesc", d.devDesc);
    RText(e, "groupid", d.groupid);
    RList(e.child("funcInfo"), d.funcInfo, ReadKvmFuncInfo);
    RNum(e, "devIdBind", d.devIdBind);
    RText(e, "kvmResIdBind", d.kvmResIdBind);
    RNum(e, "interfaceBind", d.interfaceBind);
    ReadUInt8(e, "interfaceIndexBind", d.interfaceIndexBind);
    RText(e, "manufacture", d.manufacture);
    RText(e, "serial", d.serial);
    RStringMap(e, "extra", d.extra);
    RNum(e, "ptzSignalId", d.ptzSignalId);
}

template <class T, class WriteOne> void WriteVector(Out e, const char *name, const std::vector<T> &v, WriteOne writeOne)
{
    Out list = Child(e, name);
    for (const auto &entry : v)
        writeOne(list.append_child("item"), entry);
}

void WriteCentral(Out e, const CENTRAL_RESOURCE &c)
{
    WriteDeviceHeader(e, c);
    WStringMap(e, "extra", c.extra);
    WriteVector(e, "screen", c.screen, WriteCentralValue);
    WriteVector(e, "light", c.light, WriteCentralValue);
    WriteVector(e, "volume", c.volume, WriteCentralVolume);
    WriteVector(e, "AC", c.AC, WriteCentralAc);
    WriteVector(e, "curtain", c.curtain, WriteCentralBase);
}

void ReadCentral(Node e, CENTRAL_RESOURCE &c)
{
    ReadDeviceHeader(e, c);
    RStringMap(e, "extra", c.extra);
    RList(e.child("screen"), c.screen, [](Node i, CENTRAL_SCREEN_INFO &s) { ReadCentralValue(i, s); });
    RList(e.child("light"), c.light, [](Node i, CENTRAL_LIGHIT_INFO &s) { ReadCentralValue(i, s); });
    RList(e.child("volume"), c.volume, ReadCentralVolume);
    RList(e.child("AC"), c.AC, ReadCentralAc);
    RList(e.child("curtain"), c.curtain, [](Node i, CENTRAL_CURTAIN_INFO &s) { ReadCentralBase(i, s); });
}

void WriteBaseUser(Out e, const BASE_USER_RESOURCE &u)
{
    WUInt(e, "priority", u.priority);
    WBool(e, "allowrepeat", u.allowrepeat);
    WInt(e, "walloption", u.walloption);
    WInt(e, "signaloption", u.signaloption);
    WInt(e, "modeoption", u.modeoption);
    WInt(e, "planoption", u.planoption);
    WInt(e, "mdeviceoption", u.mdeviceoption);
    WStringSet(e, "permission", u.permission);
    WStringMap(e, "extra", u.extra);
}

void ReadBaseUser(Node e, BASE_USER_RESOURCE &u)
{
    RNum(e, "priority", u.priority);
    RFlagStr2Bool(e, "allowrepeat", u.allowrepeat);
    RNum(e, "walloption", u.walloption);
    RNum(e, "signaloption", u.signaloption);
    RNum(e, "modeoption", u.modeoption);
    RNum(e, "planoption", u.planoption);
    RNum(e, "mdeviceoption", u.mdeviceoption);
    RStringSet(e, "permission", u.permission);
    RStringMap(e, "extra", u.extra);
}

// --- Dispatch -------------------------------------------------------------------------------

enum class Form {
    Header,
    Group,
    User,
    Signal,
    BaseSignal,
    Mode,
    BaseMode,
    SplitScreen,
    Plan,
    BasePlan,
    SignalPoll,
    Wall,
    BaseWall,
    Mirror,
    BaseMirror,
    Scene,
    BaseScene,
    Style,
    BaseStyle,
    Matrix,     // full matrix form; class by type (matrix, distributor, mark box)
    MatrixBase, // TVK_DEVICE_RESOURCE
    MDevice,
    DeviceBase,
    Dvs,
    Decoder,
    Processor,
    BaseProcessor,
    Cube,
    BaseCube,
    Layout,
    Nerk,
    BaseNerk,
    KvmExternal,
    KvmBox,
    ColorTemp,
    Central,
    Server,
    BaseServer,
};

Form FormOf(int type, bool detail)
{
    switch (type) {
    case RT_GROUP: return Form::Group;
    case RT_USER: return detail ? Form::User : Form::Header;
    case RT_SIGNAL: return detail ? Form::Signal : Form::BaseSignal;
    case RT_MODE:
    case RT_TEMP_WINDOWS: return detail ? Form::Mode : Form::BaseMode;
    case RT_PLAN: return detail ? Form::Plan : Form::BasePlan;
    case RT_SIGNALPOLL: return detail ? Form::SignalPoll : Form::Header;
    case RT_WALL: return detail ? Form::Wall : Form::BaseWall;
    case RT_WALLMIRROR: return detail ? Form::Mirror : Form::BaseMirror;
    case RT_SCENE: return detail ? Form::Scene : Form::BaseScene;
    case RT_TEXT_STYLE: return detail ? Form::Style : Form::BaseStyle;
    case RT_MATRIX: return detail ? Form::Matrix : Form::MatrixBase;
    case RT_MDEVICE:
    case RT_PREVIEW: return detail ? Form::MDevice : Form::DeviceBase;
    case RT_DVS: return detail ? Form::Dvs : Form::DeviceBase;
    case RT_NDECOLLATOR: return detail ? Form::Decoder : Form::DeviceBase;
    case RT_DISTRIBUTOR:
    case RT_MARK_BOX: return detail ? Form::Matrix : Form::DeviceBase;
    case RT_PROCESSOR: return detail ? Form::Processor : Form::BaseProcessor;
    case RT_CUBE:
    case RT_SENDBOX: return detail ? Form::Cube : Form::BaseCube;
    case RT_MDEVICE_LAYOUT: return detail ? Form::Layout : Form::Header;
    case RT_NERK: return detail ? Form::Nerk : Form::BaseNerk;
    case RT_SPLIT_SCREEN: return detail ? Form::SplitScreen : Form::Mode;
    case RT_KVMBOX_EXTERNALDEVICE: return detail ? Form::KvmExternal : Form::Header;
    case RT_KVMBOX: return detail ? Form::KvmBox : Form::Header;
    case RT_SENDBOXCOLORTEMPRATURE: return detail ? Form::ColorTemp : Form::Header;
    case RT_CREATOR: return detail ? Form::Central : Form::DeviceBase;
    case RT_3RDRESOURCESERVER: return detail ? Form::Server : Form::BaseServer;
    default: return Form::Header;
    }
}

// Writes the body when the record has the class the form needs; a record of
// another class is written as its header alone rather than read out of bounds.
template <class T, class Fn> void WriteAs(Out e, const TVK_RESOURCE &r, Fn fn)
{
    if (auto *p = dynamic_cast<const T *>(&r))
        fn(e, *p);
}

template <class T, class Fn> void ReadAs(Node e, TVK_RESOURCE &r, Fn fn)
{
    if (auto *p = dynamic_cast<T *>(&r))
        fn(e, *p);
}

void WriteGroup(Out e, const GROUP_RESOURCE &g) { ATextU8(Child(e, "leaf"), "type", TypeName(g.leaf)); }

void ReadGroup(Node e, GROUP_RESOURCE &g) { g.leaf = TypeCode(e.child("leaf").attribute("type").value()); }

} // namespace

TVK_RESOURCE_PTR CreateRecord(int type, bool detail)
{
    switch (FormOf(type, detail)) {
    case Form::Header: return std::make_shared<TVK_RESOURCE>();
    case Form::Group: return std::make_shared<GROUP_RESOURCE>();
    case Form::User: return std::make_shared<USER_RESOURCE>();
    case Form::Signal: return std::make_shared<SIGNAL_RESOURCE>();
    case Form::BaseSignal: return std::make_shared<BASE_SIGNAL_RESOURCE>();
    case Form::Mode: return std::make_shared<MODE_RESOURCE>();
    case Form::BaseMode: return std::make_shared<BASE_MODE_RESOURCE>();
    case Form::SplitScreen: return std::make_shared<SPLIT_SCREEN_RESOURCE>();
    case Form::Plan: return std::make_shared<PLAN_RESOURCE>();
    case Form::BasePlan: return std::make_shared<BASE_PLAN_RESOURCE>();
    case Form::SignalPoll: return std::make_shared<SIGNALPOLL_RESOURCE>();
    case Form::Wall: return std::make_shared<WALL_RESOURCE>();
    case Form::BaseWall: return std::make_shared<BASE_WALL_RESOURCE>();
    case Form::Mirror: return std::make_shared<WALL_MIRROR_RESOURCE>();
    case Form::BaseMirror: return std::make_shared<BASE_WALL_MIRROR_RESOURCE>();
    case Form::Scene: return std::make_shared<SCENE_RESOURCE>();
    case Form::BaseScene: return std::make_shared<BASE_SCENE_RESOURCE>();
    case Form::Style: return std::make_shared<TEXT_STYLE_RESOURCE>();
    case Form::BaseStyle: return std::make_shared<BASE_TEXT_STYLE_RESOURCE>();
    case Form::Matrix:
        if (type == RT_DISTRIBUTOR)
            return std::make_shared<DISTRIBUTOR_RESOURCE>();
        if (type == RT_MARK_BOX)
            return std::make_shared<MARK_BOX_RESOURCE>();
        return std::make_shared<MATRIX_RESOURCE>();
    case Form::MatrixBase: return std::make_shared<TVK_DEVICE_RESOURCE>();
    case Form::MDevice: return std::make_shared<MDEVICE_RESOURCE>();
    case Form::DeviceBase: return std::make_shared<BASE_DEVICE_RESOURCE>();
    case Form::Dvs: return std::make_shared<DVS_RESOURCE>();
    case Form::Decoder: return std::make_shared<NDECOLLATOR_RESOURCE>();
    case Form::Processor: return std::make_shared<PROCESSOR_RESOURCE>();
    case Form::BaseProcessor: return std::make_shared<BASE_PROCESSOR_RESOURCE>();
    case Form::Cube: return std::make_shared<CUBE_RESOURCE>();
    case Form::BaseCube: return std::make_shared<BASE_CUBE_RESOURCE>();
    case Form::Layout: return std::make_shared<MDEVICE_LAYOUT_RESOURCE>();
    case Form::Nerk: return std::make_shared<NERK_RESOURCE>();
    case Form::BaseNerk: return std::make_shared<BASE_NERK_RESOURCE>();
    case Form::KvmExternal: return std::make_shared<KVMBOX_EXTERNAL_DEVICE>();
    case Form::KvmBox: return std::make_shared<KVMBOX_DEVICE>();
    case Form::ColorTemp: return std::make_shared<LED_COLORTEMPERATUE_PLAN>();
    case Form::Central: return std::make_shared<CENTRAL_RESOURCE>();
    case Form::Server: return std::make_shared<V3RD_RESOURCE_SERVER>();
    case Form::BaseServer: return std::make_shared<BASE_3RD_RESOURCE_SERVER>();
    }
    return std::make_shared<TVK_RESOURCE>();
}

void WriteBody(Out e, bool detail, int type, const TVK_RESOURCE &r)
{
    switch (FormOf(type, detail)) {
    case Form::Header: break;
    case Form::Group: WriteAs<GROUP_RESOURCE>(e, r, WriteGroup); break;
    case Form::User:
        WriteAs<USER_RESOURCE>(e, r, [](Out n, const USER_RESOURCE &u) {
            WriteBaseUser(n, u);
            WText(n, "password", u.password);
        });
        break;
    case Form::Signal:
        WriteAs<SIGNAL_RESOURCE>(e, r, [](Out n, const SIGNAL_RESOURCE &s) {
            WriteBaseSignal(n, s);
            WStringMap(n, "extra", s.extra);
        });
        break;
    case Form::BaseSignal: WriteAs<BASE_SIGNAL_RESOURCE>(e, r, WriteBaseSignal); break;
    case Form::Mode: WriteAs<MODE_RESOURCE>(e, r, WriteMode); break;
    case Form::BaseMode: WriteAs<BASE_MODE_RESOURCE>(e, r, WriteBaseMode); break;
    case Form::SplitScreen: WriteAs<SPLIT_SCREEN_RESOURCE>(e, r, WriteSplitScreen); break;
    case Form::Plan: WriteAs<PLAN_RESOURCE>(e, r, WritePlan); break;
    case Form::BasePlan: WriteAs<BASE_PLAN_RESOURCE>(e, r, WriteBasePlan); break;
    case Form::SignalPoll: WriteAs<SIGNALPOLL_RESOURCE>(e, r, WriteSignalPoll); break;
    case Form::Wall: WriteAs<WALL_RESOURCE>(e, r, WriteWall); break;
    case Form::BaseWall: WriteAs<BASE_WALL_RESOURCE>(e, r, WriteBaseWall); break;
    case Form::Mirror: WriteAs<WALL_MIRROR_RESOURCE>(e, r, WriteMirror); break;
    case Form::BaseMirror: WriteAs<BASE_WALL_MIRROR_RESOURCE>(e, r, WriteBaseMirror); break;
    case Form::Scene:
        WriteAs<SCENE_RESOURCE>(e, r, [](Out n, const SCENE_RESOURCE &s) {
            WText(n, "image", s.image);
            xml_write_resource_list(n, "resource", s.resources);
            WBool(n, "king", s.king);
        });
        break;
    case Form::BaseScene:
        WriteAs<BASE_SCENE_RESOURCE>(e, r, [](Out n, const BASE_SCENE_RESOURCE &s) { WText(n, "image", s.image); });
        break;
    case Form::Style:
        WriteAs<TEXT_STYLE_RESOURCE>(e, r, [](Out n, const TEXT_STYLE_RESOURCE &s) {
            WText(n, "image", s.style);
            WStringMap(n, "extra", s.extra);
        });
        break;
    case Form::BaseStyle:
        WriteAs<BASE_TEXT_STYLE_RESOURCE>(e, r,
                                          [](Out n, const BASE_TEXT_STYLE_RESOURCE &s) { WText(n, "image", s.style); });
        break;
    case Form::Matrix: WriteAs<MATRIX_RESOURCE>(e, r, WriteMatrix); break;
    case Form::MatrixBase: WriteAs<TVK_DEVICE_RESOURCE>(e, r, WriteDevicePart); break;
    case Form::MDevice:
        WriteAs<MDEVICE_RESOURCE>(e, r, [](Out n, const MDEVICE_RESOURCE &m) {
            WriteDevicePart(n, m);
            xml_write_inport_list(n, "inport", m.inport);
        });
        break;
    case Form::DeviceBase:
    case Form::BaseNerk: WriteAs<BASE_DEVICE_RESOURCE>(e, r, WriteDeviceHeader); break;
    case Form::Dvs:
        WriteAs<DVS_RESOURCE>(e, r, [](Out n, const DVS_RESOURCE &d) {
            WriteMatrix(n, d);
            WriteTimedPower(n, "timedOn", d.timedOn);
            WriteTimedPower(n, "timeOff", d.timeOff);
        });
        break;
    case Form::Decoder: WriteAs<NDECOLLATOR_RESOURCE>(e, r, WriteDecoder); break;
    case Form::Processor:
        WriteAs<PROCESSOR_RESOURCE>(e, r, [](Out n, const PROCESSOR_RESOURCE &p) {
            WriteBaseProcessor(n, p);
            xml_write_inport_list(n, "inport", p.inport);
            xml_write_outport_list(n, "outport", p.outport);
        });
        break;
    case Form::BaseProcessor: WriteAs<BASE_PROCESSOR_RESOURCE>(e, r, WriteBaseProcessor); break;
    case Form::Cube:
        WriteAs<CUBE_RESOURCE>(e, r, [](Out n, const CUBE_RESOURCE &c) {
            WriteBaseCube(n, c);
            xml_write_inport_list(n, "inport", c.inport);
            xml_write_outport_list(n, "outport", c.outport);
            xml_write_outport_list(n, "wndchannel", c.wndchannel);
            xml_write_outport_list(n, "signalchannel", c.signalchannel);
        });
        break;
    case Form::BaseCube: WriteAs<BASE_CUBE_RESOURCE>(e, r, WriteBaseCube); break;
    case Form::Layout: WriteAs<MDEVICE_LAYOUT_RESOURCE>(e, r, WriteLayout); break;
    case Form::Nerk: WriteAs<NERK_RESOURCE>(e, r, WriteNerk); break;
    case Form::KvmExternal: WriteAs<KVMBOX_EXTERNAL_DEVICE>(e, r, WriteKvmExternal); break;
    case Form::KvmBox: WriteAs<KVMBOX_DEVICE>(e, r, WriteKvmBox); break;
    case Form::ColorTemp:
        WriteAs<LED_COLORTEMPERATUE_PLAN>(e, r, [](Out n, const LED_COLORTEMPERATUE_PLAN &p) {
            WText(n, "oid", p.targetOid);
            WUInt(n, "color_r", p.color_r);
            WUInt(n, "color_g", p.color_g);
            WUInt(n, "color_b", p.color_b);
        });
        break;
    case Form::Central: WriteAs<CENTRAL_RESOURCE>(e, r, WriteCentral); break;
    case Form::Server:
        WriteAs<V3RD_RESOURCE_SERVER>(e, r, [](Out n, const V3RD_RESOURCE_SERVER &s) {
            WText(n, "model", s.model);
            WStringMap(n, "extra", s.extra);
        });
        break;
    case Form::BaseServer:
        WriteAs<BASE_3RD_RESOURCE_SERVER>(e, r,
                                          [](Out n, const BASE_3RD_RESOURCE_SERVER &s) { WText(n, "model", s.model); });
        break;
    }
}

void ReadBody(Node e, bool detail, int type, TVK_RESOURCE &r)
{
    switch (FormOf(type, detail)) {
    case Form::Header: break;
    case Form::Group: ReadAs<GROUP_RESOURCE>(e, r, ReadGroup); break;
    case Form::User:
        ReadAs<USER_RESOURCE>(e, r, [](Node n, USER_RESOURCE &u) {
            ReadBaseUser(n, u);
            RText(n, "password", u.password);
        });
        break;
    case Form::Signal:
        ReadAs<SIGNAL_RESOURCE>(e, r, [](Node n, SIGNAL_RESOURCE &s) {
            ReadBaseSignal(n, s);
            RStringMap(n, "extra", s.extra);
        });
        break;
    case Form::BaseSignal: ReadAs<BASE_SIGNAL_RESOURCE>(e, r, ReadBaseSignal); break;
    case Form::Mode: ReadAs<MODE_RESOURCE>(e, r, ReadMode); break;
    case Form::BaseMode: ReadAs<BASE_MODE_RESOURCE>(e, r, ReadBaseMode); break;
    case Form::SplitScreen: ReadAs<SPLIT_SCREEN_RESOURCE>(e, r, ReadSplitScreen); break;
    case Form::Plan: ReadAs<PLAN_RESOURCE>(e, r, ReadPlan); break;
    case Form::BasePlan: ReadAs<BASE_PLAN_RESOURCE>(e, r, ReadBasePlan); break;
    case Form::SignalPoll: ReadAs<SIGNALPOLL_RESOURCE>(e, r, ReadSignalPoll); break;
    case Form::Wall: ReadAs<WALL_RESOURCE>(e, r, ReadWall); break;
    case Form::BaseWall: ReadAs<BASE_WALL_RESOURCE>(e, r, ReadBaseWall); break;
    case Form::Mirror: ReadAs<WALL_MIRROR_RESOURCE>(e, r, ReadMirror); break;
    case Form::BaseMirror: ReadAs<BASE_WALL_MIRROR_RESOURCE>(e, r, ReadBaseMirror); break;
    case Form::Scene:
        ReadAs<SCENE_RESOURCE>(e, r, [](Node n, SCENE_RESOURCE &s) {
            RText(n, "image", s.image);
            xml_read_resource_list(n, "resource", s.resources);
            RFlag(n, "king", s.king);
        });
        break;
    case Form::BaseScene:
        ReadAs<BASE_SCENE_RESOURCE>(e, r, [](Node n, BASE_SCENE_RESOURCE &s) { RText(n, "image", s.image); });
        break;
    case Form::Style:
        ReadAs<TEXT_STYLE_RESOURCE>(e, r, [](Node n, TEXT_STYLE_RESOURCE &s) {
            RText(n, "image", s.style);
            RStringMap(n, "extra", s.extra);
        });
        break;
    case Form::BaseStyle:
        ReadAs<BASE_TEXT_STYLE_RESOURCE>(e, r, [](Node n, BASE_TEXT_STYLE_RESOURCE &s) { RText(n, "image", s.style); });
        break;
    case Form::Matrix: ReadAs<MATRIX_RESOURCE>(e, r, ReadMatrix); break;
    case Form::MatrixBase: ReadAs<TVK_DEVICE_RESOURCE>(e, r, ReadDevicePart); break;
    case Form::MDevice:
        ReadAs<MDEVICE_RESOURCE>(e, r, [](Node n, MDEVICE_RESOURCE &m) {
            ReadDevicePart(n, m);
            xml_read_inport_list(n, "inport", m.inport);
        });
        break;
    case Form::DeviceBase:
    case Form::BaseNerk: ReadAs<BASE_DEVICE_RESOURCE>(e, r, ReadDeviceHeader); break;
    case Form::Dvs:
        ReadAs<DVS_RESOURCE>(e, r, [](Node n, DVS_RESOURCE &d) {
            ReadMatrix(n, d);
            ReadTimedPower(n, "timedOn", d.timedOn);
            ReadTimedPower(n, "timeOff", d.timeOff);
        });
        break;
    case Form::Decoder: ReadAs<NDECOLLATOR_RESOURCE>(e, r, ReadDecoder); break;
    case Form::Processor:
        ReadAs<PROCESSOR_RESOURCE>(e, r, [](Node n, PROCESSOR_RESOURCE &p) {
            ReadBaseProcessor(n, p);
            xml_read_inport_list(n, "inport", p.inport);
            xml_read_outport_list(n, "outport", p.outport);
        });
        break;
    case Form::BaseProcessor: ReadAs<BASE_PROCESSOR_RESOURCE>(e, r, ReadBaseProcessor); break;
    case Form::Cube:
        ReadAs<CUBE_RESOURCE>(e, r, [](Node n, CUBE_RESOURCE &c) {
            ReadBaseCube(n, c);
            xml_read_inport_list(n, "inport", c.inport);
            xml_read_outport_list(n, "outport", c.outport);
            xml_read_outport_list(n, "wndchannel", c.wndchannel);
            xml_read_outport_list(n, "signalchannel", c.signalchannel);
        });
        break;
    case Form::BaseCube: ReadAs<BASE_CUBE_RESOURCE>(e, r, ReadBaseCube); break;
    case Form::Layout: ReadAs<MDEVICE_LAYOUT_RESOURCE>(e, r, ReadLayout); break;
    case Form::Nerk: ReadAs<NERK_RESOURCE>(e, r, ReadNerk); break;
    case Form::KvmExternal: ReadAs<KVMBOX_EXTERNAL_DEVICE>(e, r, ReadKvmExternal); break;
    case Form::KvmBox: ReadAs<KVMBOX_DEVICE>(e, r, ReadKvmBox); break;
    case Form::ColorTemp:
        ReadAs<LED_COLORTEMPERATUE_PLAN>(e, r, [](Node n, LED_COLORTEMPERATUE_PLAN &p) {
            RText(n, "oid", p.targetOid);
            RNum(n, "color_r", p.color_r);
            RNum(n, "color_g", p.color_g);
            RNum(n, "color_b", p.color_b);
        });
        break;
    case Form::Central: ReadAs<CENTRAL_RESOURCE>(e, r, ReadCentral); break;
    case Form::Server:
        ReadAs<V3RD_RESOURCE_SERVER>(e, r, [](Node n, V3RD_RESOURCE_SERVER &s) {
            RText(n, "model", s.model);
            RStringMap(n, "extra", s.extra);
        });
        break;
    case Form::BaseServer:
        ReadAs<BASE_3RD_RESOURCE_SERVER>(e, r, [](Node n, BASE_3RD_RESOURCE_SERVER &s) { RText(n, "model", s.model); });
        break;
    }
}

// --- Mode window sets ------------------------------------------------------------------

void WriteModeWindowSet(Out e, const MODE_WINDOW_SET &s)
{
    xml_write_mode_windows(Child(e, "window"), s.window);
    Out types = Child(e, "closedwndtype");
    for (int32_t t : s.closedwndtype)
        ATextU8(types.append_child("item"), "type", WindowTypeName(t));
    Out clear = Child(e, "cleararea");
    for (const auto &a : s.cleararea) {
        Out i = clear.append_child("item");
        WRectChildren(i, a.rect);
        WBool(i, "CloseCrossingWnd", a.closeCrossingWnd);
    }
    WBool(e, "closeDesktopWnd", s.closeDesktopWnd);
    Out desktops = Child(e, "CubeDesktop");
    for (const auto &d : s.CubeDesktop) {
        Out i = desktops.append_child("item");
        AUInt(i, "x", d.cell.x);
        AUInt(i, "y", d.cell.y);
        AInt(i, "desktop", d.desktop);
    }
    WUIntSet(e, "ModeMDeviceVideoClose", s.ModeMDeviceVideoClose);
    WUIntSet(e, "ModeMDeviceAudioClose", s.ModeMDeviceAudioClose);
}

void ReadModeWindowSet(Node e, MODE_WINDOW_SET &s)
{
    RList(e.child("window"), s.window, [](Node i, MODE_WINDOW &w) { xml_read_mode_window(i, w); });
    for (Node i : Items(e.child("closedwndtype")))
        s.closedwndtype.insert(WindowTypeCode(i.attribute("type").value()));
    RList(e.child("cleararea"), s.cleararea, [](Node i, MODE_CLEAR_AREA &a) {
        RRectChildren(i, a.rect);
        RFlag(i, "CloseCrossingWnd", a.closeCrossingWnd);
    });
    RFlag(e, "closeDesktopWnd", s.closeDesktopWnd);
    RList(e.child("CubeDesktop"), s.CubeDesktop, [](Node i, CUBE_DESKTOP &d) {
        RAttrNum(i, "x", d.cell.x);
        RAttrNum(i, "y", d.cell.y);
        RAttrNum(i, "desktop", d.desktop);
    });
    RUIntSet(e, "ModeMDeviceVideoClose", s.ModeMDeviceVideoClose);
    RUIntSet(e, "ModeMDeviceAudioClose", s.ModeMDeviceAudioClose);
}

} // namespace rr

void xml_write_device_channel_param(rr::Out item, const NERK_DEVICE_CHANNEL_PARAM &param)
{
    rr::WriteDeviceChannelParam(item, param);
}

void xml_read_device_channel_param(pugi::xml_node item, NERK_DEVICE_CHANNEL_PARAM &param)
{
    rr::ReadDeviceChannelParam(item, param);
}
