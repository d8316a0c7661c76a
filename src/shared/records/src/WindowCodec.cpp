// XML form of windows, their signal paths, polling lists and on-screen text,
// of the window-operation parameters and of the result trees.
#include "Codec_p.h"

using namespace rr;

namespace {

void WriteWindowType(Out e, int type) { ATextU8(e, "type", WindowTypeName(type)); }

void ReadWindowType(Node e, int32_t &type)
{
    pugi::xml_attribute a = e.attribute("type");
    if (a)
        type = WindowTypeCode(a.value());
}

// Readers of the window forms leave a missing text element as it was.
void RTextKeep(Node n, const char *name, std::wstring &out)
{
    std::string s;
    Node c = n.child(name);
    if (!c)
        return;
    out = TextOf(c, s) ? W(s.c_str()) : std::wstring();
}

void WriteSpathPort(Out e, const WND_SPATH_PORT &p)
{
    // Attributes first: a stream cannot go back to the start tag.
    ATextU8(e, "type", TypeName(p.type));
    AText(e, "oid", p.oid);
    AText(e, "model", p.model);
    WTextU8(e, "channeloutput", OutputName(p.channeloutput));
    WUInt(e, "channel", p.channel);
}

void ReadSpathPort(Node e, WND_SPATH_PORT &p)
{
    if (pugi::xml_attribute a = e.attribute("type"))
        p.type = TypeCode(a.value());
    std::string s;
    if (TextOf(e.child("channeloutput"), s))
        p.channeloutput = OutputCode(s.c_str());
    if (e.attribute("oid"))
        RAttrText(e, "oid", p.oid);
    if (e.attribute("model"))
        RAttrText(e, "model", p.model);
    RNum(e, "channel", p.channel);
}

void WriteRoute(Out e, const WND_SPATH_ROUTE &r)
{
    ATextU8(e, "type", TypeName(r.type));
    AText(e, "oid", r.oid);
    AText(e, "model", r.model);
    WTextU8(e, "inportoutput", OutputName(r.inportoutput));
    WTextU8(e, "outportoutput", OutputName(r.outportoutput));
    WUInt(e, "inport", r.inport);
    WUInt(e, "outport", r.outport);
    WBool(e, "enable-mark", r.enableMark);
}

void ReadRoute(Node e, WND_SPATH_ROUTE &r)
{
    if (pugi::xml_attribute a = e.attribute("type"))
        r.type = TypeCode(a.value());
    std::string s;
    if (TextOf(e.child("inportoutput"), s))
        r.inportoutput = OutputCode(s.c_str());
    if (TextOf(e.child("outportoutput"), s))
        r.outportoutput = OutputCode(s.c_str());
    if (e.attribute("oid"))
        RAttrText(e, "oid", r.oid);
    if (e.attribute("model"))
        RAttrText(e, "model", r.model);
    RNum(e, "inport", r.inport);
    RNum(e, "outport", r.outport);
    RFlag(e, "enable-mark", r.enableMark);
}

void WriteWindowFields(Out e, const TVK_WINDOW &w)
{
    WText(e, "user", w.user);
    WText(e, "ip", w.ip);
    WText(e, "User-Agent", w.UserAgent);
    WText(e, "mode", w.mode);
    WUInt(e, "style", w.style);
    WText(e, "caption", w.caption);
    WUInt(e, "priority", w.priority);
    WText(e, "command", w.command);
    WText(e, "urlPreview", w.urlPreview);
    WInt(e, "row-screen", w.rowScreen);
    WInt(e, "column-screen", w.columnScreen);
    WBool(e, "unknown", w.unknown);
    WBool(e, "enable-pause", w.enablePause);
    xml_write_polling_info(Child(e, "pollingWndInfo"), w.pollingWndInfo);
}

} // namespace

void xml_write_spathroad(Out element, const std::list<WND_SPATH_NODE> &road)
{
    for (const auto &hop : road) {
        Out item = element.append_child("item");
        if (!hop.dest.oid.empty() || hop.dest.type != 0)
            WriteSpathPort(Child(item, "dest"), hop.dest);
        if (!hop.src.oid.empty() || hop.src.type != 0)
            WriteSpathPort(Child(item, "src"), hop.src);
        if (!hop.routing.empty()) {
            Out routing = Child(item, "routing");
            for (const auto &r : hop.routing)
                WriteRoute(routing.append_child("item"), r);
        }
    }
}

void xml_read_spathroad(pugi::xml_node element, std::list<WND_SPATH_NODE> &road)
{
    RList(element, road, [](Node item, WND_SPATH_NODE &hop) {
        RList(item.child("routing"), hop.routing, ReadRoute);
        if (Node d = item.child("dest"))
            ReadSpathPort(d, hop.dest);
        if (Node s = item.child("src"))
            ReadSpathPort(s, hop.src);
    });
}

void xml_write_polling_info(Out element, const std::list<WND_POLLING_INFO> &list)
{
    for (const auto &p : list) {
        Out item = element.append_child("item");
        if (!p.polingID.empty())
            WText(item, "polingID", p.polingID);
        if (!p.polling_preID.empty())
            WText(item, "polling_preID", p.polling_preID);
        if (!p.polling_defaultTime.empty())
            WText(item, "polling-defaultTime", p.polling_defaultTime);
    }
}

void xml_read_polling_info(pugi::xml_node element, std::list<WND_POLLING_INFO> &list)
{
    RList(element, list, [](Node item, WND_POLLING_INFO &p) {
        RText(item, "polingID", p.polingID);
        RText(item, "polling_preID", p.polling_preID);
        RText(item, "polling-defaultTime", p.polling_defaultTime);
    });
}

void xml_write_osd(Out e, const TVK_WND_OSD &o)
{
    WText(e, "enable", o.enable);
    WText(e, "osd", o.osd);
    WBool(e, "visibility", o.visibility);
    WInt(e, "x", o.x);
    WInt(e, "y", o.y);
    WInt(e, "height", o.height);
    WUInt(e, "font-color", o.fontColor);
    WBool(e, "show-hollow-font", o.showHollowFont);
    WBool(e, "transparent", o.transparent);
    WUInt(e, "background-color", o.backgroundColor);
}

void xml_read_osd(pugi::xml_node e, TVK_WND_OSD &o)
{
    RTextKeep(e, "enable", o.enable);
    RTextKeep(e, "osd", o.osd);
    RFlag(e, "visibility", o.visibility);
    RNum(e, "x", o.x);
    RNum(e, "y", o.y);
    RNum(e, "height", o.height);
    RNum(e, "font-color", o.fontColor);
    RFlag(e, "show-hollow-font", o.showHollowFont);
    RFlag(e, "transparent", o.transparent);
    RNum(e, "background-color", o.backgroundColor);
}

namespace {

// The base window's elements; its one attribute, "type", is written by the
// callers first, with the attributes of the record that embeds it.
void WriteBaseWindowElements(Out e, const TVK_BASE_WINDOW &w)
{
    WText(e, "paramfile", w.paramfile);
    WText(e, "groupid", w.groupid);
    WRectChildren(Child(e, "wndrect"), w.rect);
    xml_write_spathroad(Child(e, "spathroad"), w.spathroad);
    WUInt(e, "WallDesktopmode", w.WallDesktopmode);
    WBool(e, "ModePreviewWinType", w.ModePreviewWinType);
    WInt(e, "Transparent", w.Transparent);
    WText(e, "subWindowType", w.subWindowType);
}

} // namespace

void xml_write_base_window(Out e, const TVK_BASE_WINDOW &w)
{
    WriteWindowType(e, w.type);
    WriteBaseWindowElements(e, w);
}

void xml_read_base_window(pugi::xml_node e, TVK_BASE_WINDOW &w)
{
    ReadWindowType(e, w.type);
    RTextKeep(e, "paramfile", w.paramfile);
    RTextKeep(e, "groupid", w.groupid);
    RRectChildren(e.child("wndrect"), w.rect);
    xml_read_spathroad(e.child("spathroad"), w.spathroad);
    RNum(e, "WallDesktopmode", w.WallDesktopmode);
    RFlag(e, "ModePreviewWinType", w.ModePreviewWinType);
    RNum(e, "Transparent", w.Transparent);
    RTextKeep(e, "subWindowType", w.subWindowType);
}

void xml_write_window(Out e, const TVK_WINDOW &w)
{
    WriteWindowType(e, w.type);
    AUInt(e, "handle", w.handle);
    AUInt(e, "mirror-id", w.mirrorId);
    WriteBaseWindowElements(e, w);
    WriteWindowFields(e, w);
}

void xml_read_window(pugi::xml_node e, TVK_WINDOW &w)
{
    xml_read_base_window(e, w);
    RAttrNum(e, "handle", w.handle);
    RAttrNum(e, "mirror-id", w.mirrorId);
    RTextKeep(e, "user", w.user);
    RTextKeep(e, "ip", w.ip);
    RTextKeep(e, "User-Agent", w.UserAgent);
    RTextKeep(e, "mode", w.mode);
    RNum(e, "style", w.style);
    RTextKeep(e, "caption", w.caption);
    RNum(e, "priority", w.priority);
    RTextKeep(e, "command", w.command);
    RTextKeep(e, "urlPreview", w.urlPreview);
    RNum(e, "row-screen", w.rowScreen);
    RNum(e, "column-screen", w.columnScreen);
    RFlag(e, "unknown", w.unknown);
    RFlag(e, "enable-pause", w.enablePause);
    xml_read_polling_info(e.child("pollingWndInfo"), w.pollingWndInfo);
}

// --- Window-operation parameters ---------------------------------------------------

void xml_write_create_param(Out e, const CREATE_WND_PARAM &p)
{
    WriteWindowType(e, p.type);
    AUInt(e, "index", p.index);
    ABool(e, "high-resolution", p.highResolution);
    ABool(e, "monopolize", p.monopolize);
    WUInt(e, "style", p.style);
    WText(e, "groupid", p.groupid);
    WRectChildren(e, p.rect);
    xml_write_spathroad(Child(e, "spathroad"), p.spathroad);
    WUInt(e, "WallDesktopmode", p.WallDesktopmode);
    WBool(e, "enable-mark", p.enableMark);
    Out osd = Child(e, "osd");
    if (p.osd)
        xml_write_osd(osd, *p.osd);
    xml_write_polling_info(Child(e, "pollingWndInfo"), p.pollingWndInfo);
}

void xml_read_create_param(pugi::xml_node e, CREATE_WND_PARAM &p)
{
    ReadWindowType(e, p.type);
    RAttrNum(e, "index", p.index);
    RNum(e, "style", p.style);
    RTextKeep(e, "groupid", p.groupid);
    RRectChildren(e, p.rect);
    xml_read_spathroad(e.child("spathroad"), p.spathroad);
    RNum(e, "WallDesktopmode", p.WallDesktopmode);
    RFlag(e, "enable-mark", p.enableMark);
    RAttrStr2Bool(e, "high-resolution", p.highResolution);
    RAttrStr2Bool(e, "monopolize", p.monopolize);
    // A read parameter always carries an OSD record, with the defaults when
    // the request had none.
    p.osd = std::make_shared<TVK_WND_OSD>();
    xml_read_osd(e.child("osd"), *p.osd);
    xml_read_polling_info(e.child("pollingWndInfo"), p.pollingWndInfo);
}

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
    ReadWindowType(e, p.type);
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

void xml_write_mode_window(Out item, const MODE_WINDOW &w)
{
    WriteWindowType(item, w.type);
    AUInt(item, "z-order", w.zOrder);
    AUInt(item, "loop", w.loop);
    AUInt(item, "cube", w.cube);
    AText(item, "polingID", w.polingID);
    WriteBaseWindowElements(item, w);
}

void xml_read_mode_window(pugi::xml_node e, MODE_WINDOW &w)
{
    xml_read_base_window(e, w);
    RAttrNum(e, "z-order", w.zOrder);
    RAttrNum(e, "loop", w.loop);
    RAttrNum(e, "cube", w.cube);
    RAttrText(e, "polingID", w.polingID);
}

// --- Results ---------------------------------------------------------------------------

void xml_write_opstat_item(Out e, const OpStatTree &s)
{
    ATextU8(e, "type", TypeName(s.type));
    WText(e, "action", s.action);
    WUInt(e, "status", s.status);
    WText(e, "oid", s.oid);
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
