// XML form of windows, their signal paths, polling lists and on-screen text,
// of the window-operation parameters and of the result trees.
#include "Codec_p.h"
#include "Fields_p.h"

using namespace rr;

namespace {

// --- Field descriptions --------------------------------------------------------
// The window forms' readers leave a field whose element or attribute is
// missing as it was (the "Keep" forms).

template <class V, class P> void SpathPortFields(V &v, P &p)
{
    v.AttrTypeNameKeep("type", p.type);
    v.AttrTextKeep("oid", p.oid);
    v.AttrTextKeep("model", p.model);
    v.OutputKindKeep("channeloutput", p.channeloutput);
    v.UInt("channel", p.channel);
}

template <class V, class R> void RouteFields(V &v, R &r)
{
    v.AttrTypeNameKeep("type", r.type);
    v.AttrTextKeep("oid", r.oid);
    v.AttrTextKeep("model", r.model);
    v.OutputKindKeep("inportoutput", r.inportoutput);
    v.OutputKindKeep("outportoutput", r.outportoutput);
    v.UInt("inport", r.inport);
    v.UInt("outport", r.outport);
    v.Flag("enable-mark", r.enableMark);
}

// One hop of a signal path: a port is written when it names something, the
// routing when there is one.
template <class V, class H> void SpathHopFields(V &v, H &hop)
{
    auto port = [](auto &pv, auto &p) { SpathPortFields(pv, p); };
    v.NestedIf("dest", hop.dest, !hop.dest.oid.empty() || hop.dest.type != 0, port);
    v.NestedIf("src", hop.src, !hop.src.oid.empty() || hop.src.type != 0, port);
    v.ListIfAny("routing", hop.routing, [](auto &rv, auto &r) { RouteFields(rv, r); });
}

template <class V, class P> void PollingInfoFields(V &v, P &p)
{
    v.TextIfSet("polingID", p.polingID);
    v.TextIfSet("polling_preID", p.polling_preID);
    v.TextIfSet("polling-defaultTime", p.polling_defaultTime);
}

template <class V, class O> void OsdFields(V &v, O &o)
{
    v.TextKeep("enable", o.enable);
    v.TextKeep("osd", o.osd);
    v.Flag("visibility", o.visibility);
    v.Int("x", o.x);
    v.Int("y", o.y);
    v.Int("height", o.height);
    v.UInt("font-color", o.fontColor);
    v.Flag("show-hollow-font", o.showHollowFont);
    v.Flag("transparent", o.transparent);
    v.UInt("background-color", o.backgroundColor);
}

auto SpathHop = [](auto &v, auto &hop) { SpathHopFields(v, hop); };
auto PollingInfo = [](auto &v, auto &p) { PollingInfoFields(v, p); };

template <class V, class Road> void SpathRoad(V &v, Road &road) { v.List("spathroad", road, SpathHop); }

template <class V, class List> void PollingList(V &v, List &list) { v.List("pollingWndInfo", list, PollingInfo); }

// The base window's elements; its one attribute, "type", comes first with
// the attributes of the record that embeds it.
template <class V, class W> void BaseWindowElements(V &v, W &w)
{
    v.TextKeep("paramfile", w.paramfile);
    v.TextKeep("groupid", w.groupid);
    v.Rect("wndrect", w.rect);
    SpathRoad(v, w.spathroad);
    v.UInt("WallDesktopmode", w.WallDesktopmode);
    v.Flag("ModePreviewWinType", w.ModePreviewWinType);
    v.Int("Transparent", w.Transparent);
    v.TextKeep("subWindowType", w.subWindowType);
}

template <class V, class W> void BaseWindowFields(V &v, W &w)
{
    v.AttrWindowTypeKeep("type", w.type);
    BaseWindowElements(v, w);
}

template <class V, class W> void WindowFields(V &v, W &w)
{
    v.AttrWindowTypeKeep("type", w.type);
    v.AttrUInt("handle", w.handle);
    v.AttrUInt("mirror-id", w.mirrorId);
    BaseWindowElements(v, w);
    v.TextKeep("user", w.user);
    v.TextKeep("ip", w.ip);
    v.TextKeep("User-Agent", w.UserAgent);
    v.TextKeep("mode", w.mode);
    v.UInt("style", w.style);
    v.TextKeep("caption", w.caption);
    v.UInt("priority", w.priority);
    v.TextKeep("command", w.command);
    v.TextKeep("urlPreview", w.urlPreview);
    v.Int("row-screen", w.rowScreen);
    v.Int("column-screen", w.columnScreen);
    v.Flag("unknown", w.unknown);
    v.Flag("enable-pause", w.enablePause);
    PollingList(v, w.pollingWndInfo);
}

// The OSD of a window to open: the element is always written, empty without
// a record; a read parameter always carries a record, with the defaults
// when the request had none.
void CreateOsd(Out e, const std::shared_ptr<TVK_WND_OSD> &osd)
{
    Out o = Child(e, "osd");
    if (osd)
        xml_write_osd(o, *osd);
}
void CreateOsd(Node e, std::shared_ptr<TVK_WND_OSD> &osd)
{
    osd = std::make_shared<TVK_WND_OSD>();
    xml_read_osd(e.child("osd"), *osd);
}

template <class V, class P> void CreateParamFields(V &v, P &p)
{
    v.AttrWindowTypeKeep("type", p.type);
    v.AttrUInt("index", p.index);
    v.AttrFlag("high-resolution", p.highResolution);
    v.AttrFlag("monopolize", p.monopolize);
    v.UInt("style", p.style);
    v.TextKeep("groupid", p.groupid);
    v.RectHere(p.rect);
    SpathRoad(v, p.spathroad);
    v.UInt("WallDesktopmode", p.WallDesktopmode);
    v.Flag("enable-mark", p.enableMark);
    v.Here(p.osd, [](auto e, auto &osd) { CreateOsd(e, osd); });
    PollingList(v, p.pollingWndInfo);
}

template <class V, class W> void ModeWindowFields(V &v, W &w)
{
    v.AttrWindowTypeKeep("type", w.type);
    v.AttrUInt("z-order", w.zOrder);
    v.AttrUInt("loop", w.loop);
    v.AttrUInt("cube", w.cube);
    v.AttrText("polingID", w.polingID);
    BaseWindowElements(v, w);
}

} // namespace

RR_FIELD_ITEMS_CODEC(xml_write_spathroad, xml_read_spathroad, std::list<WND_SPATH_NODE>, SpathHop)
RR_FIELD_ITEMS_CODEC(xml_write_polling_info, xml_read_polling_info, std::list<WND_POLLING_INFO>, PollingInfo)
RR_FIELD_CODEC(xml_write_osd, xml_read_osd, TVK_WND_OSD, OsdFields)
RR_FIELD_CODEC(xml_write_base_window, xml_read_base_window, TVK_BASE_WINDOW, BaseWindowFields)
RR_FIELD_CODEC(xml_write_window, xml_read_window, TVK_WINDOW, WindowFields)

// --- Window-operation parameters ---------------------------------------------------

RR_FIELD_CODEC(xml_write_create_param, xml_read_create_param, CREATE_WND_PARAM, CreateParamFields)

void xml_read_create_param_list(pugi::xml_node listElement, std::list<WndCreateParmInner> &params)
{
    RList(listElement, params, [](Node item, WndCreateParmInner &p) { xml_read_create_param(item, p); });
}

void xml_read_move_param(pugi::xml_node e, INNER_MOVE_WND_PARAM &p)
{
    RAttrNum(e, "handle", p.handle);
    RTextKeep(e, "groupid", p.groupid);
    RRectChildren(e, p.rect);
    xml_read_spathroad(e.child("spathroad"), p.spathroad);
}

void xml_read_replace_param(pugi::xml_node e, INNER_REPLACED_WND_PARAM &p)
{
    RAttrNum(e, "handle", p.handle);
    FieldReader(e).AttrWindowTypeKeep("type", p.type);
    xml_read_spathroad(e.child("spathroad"), p.spathroad);
    RTextKeep(e, "replacedid", p.replacedid);
    RFlag(e, "enable-mark", p.enableMark);
    RTextKeep(e, "signal", p.signal);
    RFlag(e, "high-resolution", p.highResolution);
    RAttrStr2Bool(e, "monopolize", p.monopolize);
    RFlag(e, "ipvideo-prior-replace", p.ipvideoPriorReplace);
    RFlag(e, "flag", p.flag);
    xml_read_polling_info(e.child("pollingWndInfo"), p.pollingWndInfo);
    RTextKeep(e, "groupid", p.groupid);
    RRectChildren(e.child("wndrect"), p.rect);
    RNum(e, "WallDesktopmode", p.WallDesktopmode);
    if (e.attribute("enable-osd"))
        RAttrText(e, "enable-osd", p.enableOsd);
}

void xml_read_close_param(pugi::xml_node e, CLOSE_WND_PARAM &p)
{
    if (e.attribute("oid"))
        RAttrText(e, "oid", p.oid);
    RUIntSet(e, "window", p.window);
    RStringSet(e, "group", p.group);
    RStringSet(e, "mode", p.mode);
    RStringSet(e, "signal", p.signal);
    RNum(e, "WallDesktopmode", p.WallDesktopmode);
    RFlag(e, "close_wnd_by_group_prefix", p.closeWndByGroupPrefix);
    RFlag(e, "force", p.force);
    RTextKeep(e, "subWindowType", p.subWindowType);
}

RR_FIELD_CODEC(xml_write_mode_window, xml_read_mode_window, MODE_WINDOW, ModeWindowFields)

// --- Results ---------------------------------------------------------------------------

void xml_write_opstat_item(Out e, const OpStatTree &s)
{
    ATextU8(e, "type", TypeName(s.type));
    WText(e, "action", s.action);
    WUInt(e, "status", s.status);
    WText(e, "oid", s.oid);
    if (!s.reason.empty())
        WText(e, "reason", s.reason);
    xml_write_opstat_list(e, "subroutine", s.subroutine);
}

void xml_write_opstat_list(Out node, const char *name, const std::list<OpStatTree> &list)
{
    Out l = Child(node, name);
    for (const auto &s : list)
        xml_write_opstat_item(l.append_child("item"), s);
}

void xml_write_opresult(Out e, const WndOpResult &r)
{
    AUInt(e, "handle", r.handle);
    AUInt(e, "status", r.status);
}

void xml_write_opresult(Out e, const WndOpresultIndex &r)
{
    if (r.index != 0)
        AUInt(e, "index", r.index);
    AUInt(e, "handle", r.handle);
    AUInt(e, "status", r.status);
}

void xml_write_opresult_tree(Out e, const WndOpResultTree &r)
{
    xml_write_opresult(e, static_cast<const WndOpresultIndex &>(r));
    if (r.window)
        xml_write_base_window(e, *r.window);
    xml_write_opstat_list(e, "statustree", r.statustree);
}

void xml_write_opresult(Out e, const WndOpResultTreePtr &r)
{
    if (r)
        xml_write_opresult_tree(e, *r);
}

void xml_write_tree_list(Out listElement, const std::list<WndOpResultTreePtr> &results)
{
    for (const auto &r : results)
        xml_write_opresult(listElement.append_child("item"), r);
}
