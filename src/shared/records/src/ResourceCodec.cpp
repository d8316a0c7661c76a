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
    // WriteBody runs these field lists with a FieldWriter and ReadBody with a FieldReader, so one
    // line here fixes a field's name and order for both directions. The quoted names are the
    // document's own, odd spellings such as AttachAudo included; changing one makes existing
    // documents lose that field on reading.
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
    // The same element name appears again inside each item below; the two stay apart because one
    // sits on the poll itself and the other within its signal list.
    v.UInt("signal_poll_interval", p.interval);
    v.List("signal", p.items, [](auto &iv, auto &item) {
        iv.Text("signal_poll_item_id", item.signalId);
        iv.Text("signal_poll_item_replaceid", item.replaceId);
        iv.UInt("signal_poll_interval", item.interval);
    });
}

// --- Modes --------------------------------------------------------------------------

template <class V, class R> void BaseModeFields(V &v, R &m)
{
    // Used alone for the list form of a mode and as the start of the detail form, so a change here
    // affects both.
    v.Text("wallid", m.wallid);
    v.UInt("closeDesktopType", m.closeDesktopType);
    v.Flag("ReplaceMode", m.ReplaceMode);
    v.FlagStr2BoolIfText("desktopmode", m.desktopmode);
}

// --- Device option values and channel parameters ------------------------------------

template <class V, class R> void OptionValueFields(V &v, R &o)
{
    // Has to come before the test below: when reading, o.oid is filled by this very call and then
    // decides which attributes are looked for.
    v.AttrText("oid", o.oid);
    v.AttrText("value", o.value);
    // The match is exact. An option with oid "Brightnesspct" carries three colour values and no
    // portlink; an option with another oid carries portlink and no colours.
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
    // Reached in two ways: through the public device channel functions at the end, and for each
    // DevParam entry of a mode. Both therefore share one layout of parameters, channels and option
    // values.
    v.AttrText("deviceid", p.deviceid);
    v.AttrTypeName("type", p.type);
    v.List("params", p.params, [](auto &cv, auto &c) {
        cv.AttrText("channelDevID", c.channelDevID);
        cv.AttrText("channel", c.channel);
        cv.AttrText("channelType", c.channelType);
        cv.AttrFlag("isInput", c.isInput);
        // The lambda wraps OptionValueFields because a function template cannot itself be passed
        // where the visitor type is still to be deduced.
        cv.List("value", c.value, [](auto &ov, auto &o) { OptionValueFields(ov, o); });
    });
}

} // namespace

// Makes a writer and a reader from one field function. Both pairs sit outside the unnamed
// namespace, which would limit them to this translation unit.
RR_FIELD_CODEC(WriteOptionValue, ReadOptionValue, DEVICE_OPTION_VALUE, OptionValueFields)
RR_FIELD_CODEC(WriteDeviceChannelParam, ReadDeviceChannelParam, NERK_DEVICE_CHANNEL_PARAM, DeviceChannelParamFields)

namespace {

// Windows a mode opens and closes, on a mode and on each slave mode.
template <class V, class R> void ModeWindowSetFields(V &v, R &s)
{
    // ListOf is given a writer and a reader as a pair; each window's own fields are laid out in
    // those two functions, not here.
    v.ListOf("window", s.window, xml_write_mode_window, xml_read_mode_window);
    // Window type codes travel as names, so a type needs an entry in both directions,
    // WindowTypeName and WindowTypeCode, to survive a round trip.
    v.CodeSet("closedwndtype", "type", s.closedwndtype, WindowTypeName, WindowTypeCode);
    v.List("cleararea", s.cleararea, [](auto &av, auto &a) {
        // The rectangle is placed on the area's own element rather than in a child of its own,
        // next to its flag.
        av.RectHere(a.rect);
        av.Flag("CloseCrossingWnd", a.closeCrossingWnd);
    });
    v.Flag("closeDesktopWnd", s.closeDesktopWnd);
    v.List("CubeDesktop", s.CubeDesktop, [](auto &dv, auto &d) {
        dv.AttrUInt("x", d.cell.x);
        dv.AttrUInt("y", d.cell.y);
        dv.AttrInt("desktop", d.desktop);
    });
    v.UIntSet("ModeMDeviceVideoClose", s.ModeMDeviceVideoClose);
    v.UIntSet("ModeMDeviceAudioClose", s.ModeMDeviceAudioClose);
}

template <class V, class R> void ModeFields(V &v, R &m)
{
    // The detail form begins with the same fields as the list form, then adds its own.
    BaseModeFields(v, m);
    v.KeyedMaps("extra", m.extra);
    // A mode listed without its contents stops after its extras.
    if (m.contentsOmitted)
        return;
    ModeWindowSetFields(v, m.windows);
    v.List("slave-mode", m.slaveModes, [](auto &sv, auto &s) {
        // Each slave mode names its wall and then repeats the full window set of the main mode,
        // which is why that set has a function of its own.
        sv.AttrText("wallid", s.wallid);
        ModeWindowSetFields(sv, s.windows);
    });
    v.List("DevParam", m.DevParam, [](auto &pv, auto &p) { DeviceChannelParamFields(pv, p); });
    v.Set("ReplaceModeId", m.ReplaceModeId);
}

template <class V, class R> void SplitScreenFields(V &v, R &s)
{
    // The early return for omitted contents leaves just ModeFields, so the four grid values below
    // are still handled for such a record.
    ModeFields(v, s);
    v.UInt("row", s.row);
    v.UInt("column", s.column);
    v.UInt("unitwidth", s.unitwidth);
    v.UInt("unitheight", s.unitheight);
}

// --- Plans ------------------------------------------------------------------------------

template <class V, class R> void BasePlanFields(V &v, R &p)
{
    v.FlagStr2Bool("manual", p.manual);
    v.FlagStr2Bool("repeat", p.repeat);
}

// One step of a plan: its action names which target attributes it carries.
template <class V, class R> void PlanEventFields(V &v, R &ev)
{
    // The action must be known before the switch: when reading, this call fills it, and it selects
    // the attributes that follow.
    v.AttrCode("action", ev.action, PlanEventName, PlanEventCode);
    switch (ev.action) {
    // targetId holds a wall id or a mode id depending on the action: action 2 stores it as wallid,
    // action 4 as modeid. Action 3 has no target, just milliseconds, and an action outside 1 to 5
    // carries nothing more.
    case 1:
    case 2: v.AttrText("wallid", ev.targetId); break;
    case 3: v.AttrUInt("milliseconds", ev.milliseconds); break;
    case 4: v.AttrText("modeid", ev.targetId); break;
    case 5:
        v.AttrText("modeid", ev.targetId);
        v.AttrText("OPTICS_TYPE", ev.opticsType);
        break;
    default: break;
    }
}

template <class V, class R> void PlanFields(V &v, R &p)
{
    // The wall id comes ahead of the shared plan fields and is part of the detail form alone; the
    // list form of a plan consists of manual and repeat.
    v.Text("wallid", p.wallid);
    BasePlanFields(v, p);
    v.Text("schedule", p.schedule);
    // Days are kept as codes in the record and written as names.
    v.CodeSet("week", "day", p.week, WeekName, WeekCode);
    v.List("sequence", p.sequence, [](auto &ev, auto &e) { PlanEventFields(ev, e); });
    v.Text("user", p.user);
    v.TextList("list", p.list);
}

// --- Walls and mirrors ---------------------------------------------------------------

template <class V, class R> void DisplayOutputFields(V &v, R &d)
{
    // One layout for the display outputs of walls and processors, including a processor's backup
    // displays and those of its lstdisplaydev entries.
    v.AttrText("ip", d.ip);
    v.AttrUInt("slot", d.slot);
    v.AttrUInt("channel", d.channel);
    v.Point("cube", d.cube);
}

template <class V, class R> void CellFields(V &v, R &c)
{
    // Serves both the lsp and the sendbox lists of a wall, which differ in element name alone.
    v.AttrText("oid", c.oid);
    v.Point("index", c.index);
}

template <class V, class R> void BaseWallFields(V &v, R &w)
{
    // Makes up the list form of a wall; WallFields puts its three attributes in front of these
    // elements.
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

template <class V, class R> void WallFields(V &v, R &w)
{
    // Attributes before any element: a stream cannot go back to the start tag.
    v.AttrText("wallMainMode", w.wallMainMode);
    v.AttrText("wallBakMode", w.wallBakMode);
    v.AttrFlag("supportDoublePro", w.supportDoublePro);
    // Cannot move above the attributes, as these fields open child elements.
    BaseWallFields(v, w);
    v.List("lsp", w.lsp, [](auto &cv, auto &c) { CellFields(cv, c); });
    v.List("pro", w.pro, [](auto &pv, auto &p) {
        // Within each entry the same order holds: attributes first, then the points, the display
        // list and the text.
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

template <class V, class R> void BaseMirrorFields(V &v, R &m)
{
    v.Flag("enable", m.enable);
    // The element named oid holds the set of walls, not the record's own id.
    v.Set("oid", m.walls);
    v.Flag("UseWallMirror", m.UseWallMirror);
}

template <class V, class R> void MirrorFields(V &v, R &m)
{
    BaseMirrorFields(v, m);
    v.List("list", m.targets, [](auto &tv, auto &t) {
        // Each target pairs one wall area with the devices listed for it.
        tv.Nested("MirrorZone", t.MirrorZone, [](auto &zv, auto &z) { WallAreaFields(zv, z); });
        tv.TextList("device", t.device);
    });
}

// --- Devices ---------------------------------------------------------------------------------

template <class V, class R> void DevicePartFields(V &v, R &d)
{
    DeviceHeaderFields(v, d);
    // The device itself is passed as the nested value, because output is one of its plain fields;
    // the element just gives the attribute a place to sit.
    v.Nested("output", d, [](auto &ov, auto &x) { ov.AttrCode("output", x.output, OutputName, OutputCode); });
    v.UInt("inportcount", d.inportcount);
    v.UInt("outportcount", d.outportcount);
    v.Map("extra", d.extra);
}

template <class V, class R> void MatrixFields(V &v, R &m)
{
    // Shared by several forms: matrices, distributors and mark boxes use it whole, and the DVS and
    // decoder forms add their own fields after it.
    DevicePartFields(v, m);
    // The port lists use the functions in PortCodec.cpp, so inputs include their upstream sources
    // and outputs the inputs they can take.
    v.Named("inport", m.inport, xml_write_inport_list, xml_read_inport_list);
    v.Named("outport", m.outport, xml_write_outport_list, xml_read_outport_list);
}

template <class V, class R> void TimedPowerFields(V &v, R &t)
{
    v.FlagStr2Bool("enable", t.enable);
    v.Int("iExeType", t.iExeType);
    v.Int("time", t.time);
    v.Int("week", t.week);
}

template <class V, class R> void DvsFields(V &v, R &d)
{
    MatrixFields(v, d);
    // The element names are not parallel, timedOn beside timeOff; both are part of the format and
    // have to stay as they are.
    v.Nested("timedOn", d.timedOn, [](auto &tv, auto &t) { TimedPowerFields(tv, t); });
    v.Nested("timeOff", d.timeOff, [](auto &tv, auto &t) { TimedPowerFields(tv, t); });
}

template <class V, class R> void DecoderFields(V &v, R &d)
{
    MatrixFields(v, d);
    // Three levels deep: each entry has a grid and an output port, and its window list ties an
    // input port to a rectangle.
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

template <class V, class R> void BaseProcessorFields(V &v, R &p)
{
    // The list form of a processor already includes its displays and sub-devices; the detail form
    // adds just the two port lists.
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
    // Each sub-device repeats the grid, position and unit size fields of the processor and has a
    // display list of its own.
    v.List("lstdisplaydev", p.lstdisplaydev, [](auto &dv, auto &d) {
        dv.UInt("row", d.row);
        dv.UInt("column", d.column);
        dv.Point("beginindex", d.beginindex);
        dv.Point("endindex", d.endindex);
        dv.UInt("unitwidth", d.unitwidth);
        dv.UInt("unitheight", d.unitheight);
        dv.Text("strsysid", d.strsysid);
        dv.List("display", d.display, [](auto &ov, auto &o) { DisplayOutputFields(ov, o); });
        dv.SecretText("ctrlstring", d.ctrlstring);
    });
}

template <class V, class R> void BaseCubeFields(V &v, R &c)
{
    // For cubes the index comes before the device header, the reverse of the processor's order.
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

template <class V, class R> void LayoutFields(V &v, R &l)
{
    // Reached for the detail form alone; in a list a layout is reduced to its header.
    v.UInt("row", l.row);
    v.UInt("column", l.column);
    v.List("device", l.device, [](auto &dv, auto &d) {
        dv.AttrText("oid", d.oid);
        dv.Point("beginindex", d.beginindex);
        dv.Point("endindex", d.endindex);
    });
}

template <class V, class R> void NerkFields(V &v, R &n)
{
    // The header is the part shared with the list form; extra data and both device lists come with
    // detail.
    DeviceHeaderFields(v, n);
    v.Map("extraData", n.extraData);
    v.ListOf("input", n.input, WriteNerkDevice, ReadNerkDevice);
    v.ListOf("output", n.output, WriteNerkDevice, ReadNerkDevice);
}

template <class V, class R> void KvmBoxFields(V &v, R &k)
{
    v.Text("model", k.model);
    v.ListOf("interface", k.interfaces, WriteKvmInterface, ReadKvmInterface);
    // Written all in lower case here, while the NERK record uses extraData. XML names are
    // case-sensitive, so the two are not interchangeable.
    v.Map("extradata", k.extradata);
}

template <class V, class R> void KvmExternalFields(V &v, R &d)
{
    v.Int("deviceid", d.deviceid);
    // The two port-like numbers, outport and interfaceIndexBind, go through UInt8Low instead of
    // the Int and UInt calls used around them.
    v.UInt8Low("outport", d.outport);
    v.Int("devType", d.devType);
    v.Text("devDesc", d.devDesc);
    v.Text("groupid", d.groupid);
    v.ListOf("funcInfo", d.funcInfo, WriteKvmFuncInfo, ReadKvmFuncInfo);
    v.Int("devIdBind", d.devIdBind);
    v.Text("kvmResIdBind", d.kvmResIdBind);
    v.Int("interfaceBind", d.interfaceBind);
    v.UInt8Low("interfaceIndexBind", d.interfaceIndexBind);
    v.Text("manufacture", d.manufacture);
    v.Text("serial", d.serial);
    v.Map("extra", d.extra);
    v.Int("ptzSignalId", d.ptzSignalId);
}

template <class V, class R> void CentralFields(V &v, R &c)
{
    DeviceHeaderFields(v, c);
    v.Map("extra", c.extra);
    // screen and light entries share one layout; volume and AC have their own, and curtain uses
    // the base one.
    v.ListOf("screen", c.screen, WriteCentralValue, ReadCentralValue);
    v.ListOf("light", c.light, WriteCentralValue, ReadCentralValue);
    v.ListOf("volume", c.volume, WriteCentralVolume, ReadCentralVolume);
    v.ListOf("AC", c.AC, WriteCentralAc, ReadCentralAc);
    v.ListOf("curtain", c.curtain, WriteCentralBase, ReadCentralBase);
}

// --- Users, scenes, styles and the smaller records ---------------------------------------------

template <class V, class R> void BaseUserFields(V &v, R &u)
{
    // No form uses this part alone, since the list form of a user is the bare header; it is kept
    // apart from the two fields UserFields adds.
    v.UInt("priority", u.priority);
    v.FlagStr2Bool("allowrepeat", u.allowrepeat);
    v.Int("walloption", u.walloption);
    v.Int("signaloption", u.signaloption);
    v.Int("modeoption", u.modeoption);
    v.Int("planoption", u.planoption);
    v.Int("mdeviceoption", u.mdeviceoption);
    v.Set("permission", u.permission);
    v.Map("extra", u.extra);
}

template <class V, class R> void UserFields(V &v, R &u)
{
    BaseUserFields(v, u);
    // Belongs to the detail form: with detail off FormOf picks Header for a user, and the body
    // then carries neither this nor the next field.
    v.Text("password", u.password);
    v.TextIfSet("oldpassword", u.oldpassword);
}

template <class V, class R> void GroupFields(V &v, R &g)
{
    // Passes the group itself for the same reason as the output element of a device: the leaf type
    // is a field of the group, wrapped in an element.
    v.Nested("leaf", g, [](auto &lv, auto &x) { lv.AttrTypeName("type", x.leaf); });
}

template <class V, class R> void SignalFields(V &v, R &s)
{
    BaseSignalFields(v, s);
    v.Map("extra", s.extra);
}

template <class V, class R> void BaseSceneFields(V &v, R &s) { v.Text("image", s.image); }

template <class V, class R> void SceneFields(V &v, R &s)
{
    BaseSceneFields(v, s);
    // A scene contains a resource list of its own, handled by the general resource list functions.
    v.Named("resource", s.resources, xml_write_resource_list, xml_read_resource_list);
    v.Flag("king", s.king);
}

// A text style's description travels as "image".
template <class V, class R> void BaseStyleFields(V &v, R &s) { v.Text("image", s.style); }

template <class V, class R> void StyleFields(V &v, R &s)
{
    BaseStyleFields(v, s);
    v.Map("extra", s.extra);
}

template <class V, class R> void ColorTempFields(V &v, R &p)
{
    // This is the id of the record the colours apply to, held in targetOid and separate from the
    // oid every resource has.
    v.Text("oid", p.targetOid);
    v.UInt("color_r", p.color_r);
    v.UInt("color_g", p.color_g);
    v.UInt("color_b", p.color_b);
}

template <class V, class R> void BaseServerFields(V &v, R &s) { v.Text("model", s.model); }

template <class V, class R> void ServerFields(V &v, R &s)
{
    BaseServerFields(v, s);
    v.Map("extra", s.extra);
}

template <class V, class R> void MDeviceFields(V &v, R &m)
{
    DevicePartFields(v, m);
    // Takes an input port list but no output port list, which sets it apart from MatrixFields.
    v.Named("inport", m.inport, xml_write_inport_list, xml_read_inport_list);
}

template <class V, class R> void ProcessorFields(V &v, R &p)
{
    BaseProcessorFields(v, p);
    v.Named("inport", p.inport, xml_write_inport_list, xml_read_inport_list);
    v.Named("outport", p.outport, xml_write_outport_list, xml_read_outport_list);
}

template <class V, class R> void CubeFields(V &v, R &c)
{
    BaseCubeFields(v, c);
    v.Named("inport", c.inport, xml_write_inport_list, xml_read_inport_list);
    v.Named("outport", c.outport, xml_write_outport_list, xml_read_outport_list);
    // wndchannel and signalchannel reuse the output port layout, so the element name is what tells
    // the last three lists apart.
    v.Named("wndchannel", c.wndchannel, xml_write_outport_list, xml_read_outport_list);
    v.Named("signalchannel", c.signalchannel, xml_write_outport_list, xml_read_outport_list);
}

// --- Dispatch -------------------------------------------------------------------------------

enum class Form {
    // No body at all: BodyFields adds nothing and CreateRecord returns a plain TVK_RESOURCE.
    // Besides several list forms, a type FormOf does not know ends here.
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
    // Has the same body as DeviceBase but a class of its own, which is why it is a separate value.
    BaseNerk,
    KvmExternal,
    KvmBox,
    ColorTemp,
    Central,
    Server,
    BaseServer,
};

// The one place that ties a type code and detail flag to a form. WriteBody, ReadBody and
// CreateRecord all ask it, so record class and body agree as long as they get the same two
// arguments. For example, RT_SIGNAL without detail gives BaseSignal: a BASE_SIGNAL_RESOURCE whose
// body ends before the extra map.
Form FormOf(int type, bool detail)
{
    switch (type) {
    // Groups look the same with and without detail.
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
    // A matrix in a list keeps its output kind, port counts and extras, while the other device
    // types below fall back to the device header or to a base form of their own.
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
    // Without detail this is the full Mode form, not BaseMode: a split screen in a list still has
    // its mode fields and lacks just row, column and unit sizes.
    case RT_SPLIT_SCREEN: return detail ? Form::SplitScreen : Form::Mode;
    case RT_KVMBOX_EXTERNALDEVICE: return detail ? Form::KvmExternal : Form::Header;
    case RT_KVMBOX: return detail ? Form::KvmBox : Form::Header;
    case RT_SENDBOXCOLORTEMPRATURE: return detail ? Form::ColorTemp : Form::Header;
    case RT_CREATOR: return detail ? Form::Central : Form::DeviceBase;
    case RT_3RDRESOURCESERVER: return detail ? Form::Server : Form::BaseServer;
    // An unknown type is still handled, as a header without a body.
    default: return Form::Header;
    }
}

// The body of a record in the form `form`, described when the record has
// the class the form needs; a record of another class is written as its
// header alone rather than read out of bounds.
#define RR_AS(T, Fields)                                                                                               \
    if (auto *p = As<T>(r))                                                                                            \
    Fields(v, *p)

// Picks the field list for a form in either direction. A new form needs an enumerator, a line in
// FormOf, a case here and one in CreateRecord; if the class made there does not match the class
// named here, the body is left out.
template <class V, class R> void BodyFields(V &v, Form form, R &r)
{
    switch (form) {
    case Form::Header: break;
    case Form::Group: RR_AS(GROUP_RESOURCE, GroupFields); break;
    case Form::User: RR_AS(USER_RESOURCE, UserFields); break;
    case Form::Signal: RR_AS(SIGNAL_RESOURCE, SignalFields); break;
    case Form::BaseSignal: RR_AS(BASE_SIGNAL_RESOURCE, BaseSignalFields); break;
    case Form::Mode: RR_AS(MODE_RESOURCE, ModeFields); break;
    case Form::BaseMode: RR_AS(BASE_MODE_RESOURCE, BaseModeFields); break;
    case Form::SplitScreen: RR_AS(SPLIT_SCREEN_RESOURCE, SplitScreenFields); break;
    case Form::Plan: RR_AS(PLAN_RESOURCE, PlanFields); break;
    case Form::BasePlan: RR_AS(BASE_PLAN_RESOURCE, BasePlanFields); break;
    case Form::SignalPoll: RR_AS(SIGNALPOLL_RESOURCE, SignalPollFields); break;
    case Form::Wall: RR_AS(WALL_RESOURCE, WallFields); break;
    case Form::BaseWall: RR_AS(BASE_WALL_RESOURCE, BaseWallFields); break;
    case Form::Mirror: RR_AS(WALL_MIRROR_RESOURCE, MirrorFields); break;
    case Form::BaseMirror: RR_AS(BASE_WALL_MIRROR_RESOURCE, BaseMirrorFields); break;
    case Form::Scene: RR_AS(SCENE_RESOURCE, SceneFields); break;
    case Form::BaseScene: RR_AS(BASE_SCENE_RESOURCE, BaseSceneFields); break;
    case Form::Style: RR_AS(TEXT_STYLE_RESOURCE, StyleFields); break;
    case Form::BaseStyle: RR_AS(BASE_TEXT_STYLE_RESOURCE, BaseStyleFields); break;
    // The form also stands for distributors and mark boxes, so As has to accept their classes as
    // MATRIX_RESOURCE, or their bodies would be skipped.
    case Form::Matrix: RR_AS(MATRIX_RESOURCE, MatrixFields); break;
    case Form::MatrixBase: RR_AS(TVK_DEVICE_RESOURCE, DevicePartFields); break;
    case Form::MDevice: RR_AS(MDEVICE_RESOURCE, MDeviceFields); break;
    // Two forms share this case, as both have just the device header fields.
    case Form::DeviceBase:
    case Form::BaseNerk: RR_AS(BASE_DEVICE_RESOURCE, DeviceHeaderFields); break;
    case Form::Dvs: RR_AS(DVS_RESOURCE, DvsFields); break;
    case Form::Decoder: RR_AS(NDECOLLATOR_RESOURCE, DecoderFields); break;
    case Form::Processor: RR_AS(PROCESSOR_RESOURCE, ProcessorFields); break;
    case Form::BaseProcessor: RR_AS(BASE_PROCESSOR_RESOURCE, BaseProcessorFields); break;
    case Form::Cube: RR_AS(CUBE_RESOURCE, CubeFields); break;
    case Form::BaseCube: RR_AS(BASE_CUBE_RESOURCE, BaseCubeFields); break;
    case Form::Layout: RR_AS(MDEVICE_LAYOUT_RESOURCE, LayoutFields); break;
    case Form::Nerk: RR_AS(NERK_RESOURCE, NerkFields); break;
    case Form::KvmExternal: RR_AS(KVMBOX_EXTERNAL_DEVICE, KvmExternalFields); break;
    case Form::KvmBox: RR_AS(KVMBOX_DEVICE, KvmBoxFields); break;
    case Form::ColorTemp: RR_AS(LED_COLORTEMPERATUE_PLAN, ColorTempFields); break;
    case Form::Central: RR_AS(CENTRAL_RESOURCE, CentralFields); break;
    case Form::Server: RR_AS(V3RD_RESOURCE_SERVER, ServerFields); break;
    case Form::BaseServer: RR_AS(BASE_3RD_RESOURCE_SERVER, BaseServerFields); break;
    }
}

#undef RR_AS

} // namespace

// Makes the empty record that ReadBody then fills. Called with another type or detail flag than
// ReadBody, it can yield a class the body does not fit, and just the header would remain.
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
        // Three types share this form and its fields, so the type code is needed once more to
        // choose the class.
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
    // Reached just for a value outside the enumerators; it gives every path a return.
    return std::make_shared<TVK_RESOURCE>();
}
// The record is const here, so the shared field functions are instantiated for a const record and
// cannot change what they write.
void WriteBody(Out e, bool detail, int type, const TVK_RESOURCE &r)
{
    FieldWriter w(e);
    BodyFields(w, FormOf(type, detail), r);
}

// r should come from CreateRecord with the same type and detail. The values read also steer later
// reads, as with a plan event's action or an option's oid.
void ReadBody(Node e, bool detail, int type, TVK_RESOURCE &r)
{
    FieldReader rd(e);
    BodyFields(rd, FormOf(type, detail), r);
}

} // namespace rr

// Public entry to the generated writer, for a parameter block outside a mode; the layout is the
// one a mode's DevParam entries use.
void xml_write_device_channel_param(rr::Out item, const NERK_DEVICE_CHANNEL_PARAM &param)
{
    rr::WriteDeviceChannelParam(item, param);
}

// Counterpart of the writer above, built on the same field function, so the two cannot drift apart
// in names or order.
void xml_read_device_channel_param(pugi::xml_node item, NERK_DEVICE_CHANNEL_PARAM &param)
{
    rr::ReadDeviceChannelParam(item, param);
}
