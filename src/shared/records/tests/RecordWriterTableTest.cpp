// One row per record type the browser dialog's answers carry: a record filled
// field by field (nested lists with one entry each), written through
// xml_write_resource_record in its full and its header form, against texts
// written by hand from the record tables (names, order, attribute or element,
// value forms). Where the shared writer keeps a form of its own, the row says
// so beside the expected text.
#include "TestRecords.h"

#include <QSV_ResourceRecords/ResourceXml.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Named, as the test files of this folder share one unit in unity builds.
namespace recordtable {

// Gives a record of any class the same six base values. Header() spells out these same values as
// text, so a change here needs the same change there or every row fails. The caller passes the
// type number because one class can serve several types, as MODE_RESOURCE does for 4 and 0x1011.
template <class T> std::shared_ptr<T> Filled(int type)
{
    auto r = std::make_shared<T>();
    r->type = type;
    r->oid = L"o1";
    r->name = L"n1";
    r->Section = L"s1";
    // Negative on purpose: the expected order="-3" holds only if the sign survives the writing.
    r->order = -3;
    r->kvmID = 7;
    return r;
}

// Builds the opening tag without its end. Closed() adds "/>" or the body, since which one fits
// depends on the row. The texts are compared character by character, so the order of the
// attributes counts as much as their values.
std::string Header(const char *typeName)
{
    return std::string("<item type=\"") + typeName + "\" oid=\"o1\" name=\"n1\" Section=\"s1\" order=\"-3\" kvmID=\"7\"";
}

// Text form of a map with the single entry k to v, shared by the rows that fill an extra field
// that way. It must stay above kModeExtra, which reads it while the constants of this file are
// initialized from top to bottom.
const std::string kMap = "<item><first>k</first><second>v</second></item>";

// The mode record most rows share: base part, extra and one entry in every
// container of the twelve steps.
void FillMode(MODE_RESOURCE &m)
{
    // These four fields are the whole header form of a mode and also open its full form; kModeBase
    // holds their text. One flag is true and the other false, so a swapped pair would show.
    m.wallid = L"RT_WALL.1";
    m.closeDesktopType = 2;
    m.ReplaceMode = true;
    m.desktopmode = false;
    // A map inside a map: the outer key is a, the inner map holds k to v. The text therefore nests
    // kMap inside the second element of an outer item.
    m.extra = {{L"a", {{L"k", L"v"}}}};
    MODE_WINDOW w;
    // Window types are written as names: 2 comes out as WT_DSP.
    w.type = 2;
    w.paramfile = L"pf";
    w.groupid = L"g";
    // Left, top, width and height, in that order. The negative left edge checks that window
    // positions keep their sign.
    w.rect = {-5, 6, 7, 8};
    WND_SPATH_NODE road;
    // The values are oid, type, channel, output form and model. Type 0x1006 is written as
    // RT_PROCESSOR and output form 7 as HDMI, so this end reads channel 1, HDMI.
    road.dest = {L"RT_PROCESSOR.1", 0x1006, 1, 7, L"pm"};
    // Same layout as dest with other numbers: type 3 becomes RT_SIGNAL, channel is 2 and output
    // form 5 becomes VGA. Different values at the two ends reveal a writer that mixes them up.
    road.src = {L"RT_SIGNAL.1", 3, 2, 5, L"sm"};
    WND_SPATH_ROUTE step;
    step.oid = L"RT_MATRIX.1";
    step.type = 0x1001;
    // The four port values all differ, because the writer does not follow this order: it puts both
    // output forms first (5 as VGA, 7 as HDMI) and the port numbers 3 and 4 after them.
    step.inport = 3;
    step.inportoutput = 5;
    step.outport = 4;
    step.outportoutput = 7;
    step.model = L"mm";
    step.enableMark = true;
    road.routing = {step};
    w.spathroad = {road};
    w.WallDesktopmode = 1;
    w.ModePreviewWinType = true;
    w.Transparent = -2;
    w.subWindowType = L"sub";
    // This field and the next three are set late but written early, as the z-order, loop, cube and
    // polingID attributes of the window's item. The fields set before them, apart from the type,
    // become child elements.
    w.zOrder = 3;
    w.loop = 4;
    w.cube = 5;
    w.polingID = L"poll";
    m.windows.window = {w};
    // Given as 2, 1 but expected as WT_LSP, WT_DSP, that is 1 before 2: the entries come out in
    // ascending order, not in the order given here.
    m.windows.closedwndtype = {2, 1};
    // A rectangle and a flag. The flag becomes CloseCrossingWnd, a sibling of the four edges
    // inside the same item, with no element of its own around the rectangle.
    m.windows.cleararea = {{{-1, 2, 3, 4}, true}};
    m.windows.closeDesktopWnd = true;
    // The pair 3, 4 becomes x and y and the -1 becomes desktop, all three as attributes.
    m.windows.CubeDesktop = {{{3, 4}, -1}};
    m.windows.ModeMDeviceVideoClose = {7};
    m.windows.ModeMDeviceAudioClose = {8};
    // The slave mode sets only its wall and one flag, so its other containers stay empty. It is
    // the case that shows an empty container still being written, as a closed element such as
    // <cleararea/>, rather than left out.
    SLAVE_MODE slave;
    slave.wallid = L"RT_WALL.2";
    slave.windows.closeDesktopWnd = true;
    m.slaveModes = {slave};
    NERK_CHANNEL_PARAM channel;
    channel.channelDevID = L"cd";
    channel.channel = L"1";
    channel.channelType = L"ct";
    channel.isInput = true;
    // Six texts of which the three in the middle are empty. Only oid, value and portlink are
    // expected, so an empty text here leaves no attribute at all, unlike an empty container, which
    // keeps its element.
    channel.value = {{L"Contrast", L"50", L"", L"", L"", L"pl"}};
    // The type 0x100d is written as RT_NERK beside the device id, and the channel list goes into a
    // params element of its own.
    m.DevParam = {{L"RT_NERK.1", 0x100d, {channel}}};
    m.ReplaceModeId = {L"RT_MODE.9"};
}

// Used twice: as the start of the full form and, alone, as the complete header body for types 4
// and 0x1011.
const std::string kModeBase = "<wallid>RT_WALL.1</wallid><closeDesktopType>2</closeDesktopType>"
                              "<ReplaceMode>true</ReplaceMode><desktopmode>false</desktopmode>";
const std::string kModeExtra = "<extra><item><first>a</first><second>" + kMap + "</second></item></extra>";
// Expected text of the one window in FillMode. Attributes come first, then the child elements in
// the writer's order, which differs from the order of the assignments.
const std::string kModeWindow =
    "<window><item type=\"WT_DSP\" z-order=\"3\" loop=\"4\" cube=\"5\" polingID=\"poll\"><paramfile>pf</paramfile>"
    "<groupid>g</groupid><wndrect><left>-5</left><top>6</top><width>7</width><height>8</height></wndrect>"
    "<spathroad><item><dest type=\"RT_PROCESSOR\" oid=\"RT_PROCESSOR.1\" model=\"pm\"><channeloutput>HDMI"
    "</channeloutput><channel>1</channel></dest><src type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.1\" model=\"sm\">"
    "<channeloutput>VGA</channeloutput><channel>2</channel></src><routing><item type=\"RT_MATRIX\" "
    "oid=\"RT_MATRIX.1\" model=\"mm\"><inportoutput>VGA</inportoutput><outportoutput>HDMI</outportoutput>"
    "<inport>3</inport><outport>4</outport><enable-mark>true</enable-mark></item></routing></item></spathroad>"
    "<WallDesktopmode>1</WallDesktopmode><ModePreviewWinType>true</ModePreviewWinType><Transparent>-2"
    "</Transparent><subWindowType>sub</subWindowType></item></window>";
// Everything after the extra part, in the order the writer must keep. Moving an element here
// without the writer doing the same breaks the three rows that use kMode.
const std::string kModeSteps =
    kModeWindow +
    "<closedwndtype><item type=\"WT_LSP\"/><item type=\"WT_DSP\"/></closedwndtype>"
    "<cleararea><item><left>-1</left><top>2</top><width>3</width><height>4</height><CloseCrossingWnd>true"
    "</CloseCrossingWnd></item></cleararea><closeDesktopWnd>true</closeDesktopWnd>"
    "<CubeDesktop><item x=\"3\" y=\"4\" desktop=\"-1\"/></CubeDesktop>"
    "<ModeMDeviceVideoClose><item>7</item></ModeMDeviceVideoClose>"
    "<ModeMDeviceAudioClose><item>8</item></ModeMDeviceAudioClose>"
    "<slave-mode><item wallid=\"RT_WALL.2\"><window/><closedwndtype/><cleararea/><closeDesktopWnd>true"
    "</closeDesktopWnd><CubeDesktop/><ModeMDeviceVideoClose/><ModeMDeviceAudioClose/></item></slave-mode>"
    "<DevParam><item deviceid=\"RT_NERK.1\" type=\"RT_NERK\"><params><item channelDevID=\"cd\" channel=\"1\" "
    "channelType=\"ct\" isInput=\"true\"><value><item oid=\"Contrast\" value=\"50\" portlink=\"pl\"/></value>"
    "</item></params></item></DevParam><ReplaceModeId><item>RT_MODE.9</item></ReplaceModeId>";
// Full form of what FillMode sets. The split screen row appends its own four fields to it, so this
// text must end where the mode's part ends.
const std::string kMode = kModeBase + kModeExtra + kModeSteps;

// One case of the table. The number goes to the writer and the name is what must come out of it,
// so each row also checks one entry of the type name mapping. The name labels failures too.
struct Row {
    int type;
    const char *typeName;
    // Returns the base class, so rows with different record classes fit one vector. The record is
    // built only when the test calls this, not while the table is put together.
    std::function<std::shared_ptr<TVK_RESOURCE>()> make;
    std::string full, header; // what follows the header's attributes; "" is "/>"
};

// Finishes the tag that Header() leaves open. An empty body gives the short form: Closed("<item",
// "") is "<item/>", while a body x gives "<item>x</item>".
std::string Closed(const std::string &header, const std::string &body)
{
    return body.empty() ? header + "/>" : header + ">" + body + "</item>";
}

// The row's type number stands twice, in the row and in the call to Filled(). Both must agree, or
// the record's own type field would differ from the number the writer is given.
std::vector<Row> Rows()
{
    std::vector<Row> rows;
    rows.push_back({2, "RT_USER",
                    [] {
                        auto u = Filled<USER_RESOURCE>(2);
                        u->priority = 3;
                        u->allowrepeat = true;
                        // The option fields are signed: -1 here and -4 below have to appear with
                        // their minus sign.
                        u->walloption = -1;
                        u->signaloption = 1;
                        u->modeoption = 2;
                        u->planoption = -4;
                        u->mdeviceoption = 5;
                        // Given as b, a and expected as a, b: permissions are written in ascending
                        // order whatever order they were added in.
                        u->permission = {L"b", L"a"};
                        u->extra = {{L"k", L"v"}};
                        u->password = L"stored";
                        return u;
                    },
                    // Kept: the shared writer ends with the password element
                    // (the client's account changes send it; the master
                    // blanks it in every answer).
                    "<priority>3</priority><allowrepeat>true</allowrepeat><walloption>-1</walloption>"
                    "<signaloption>1</signaloption><modeoption>2</modeoption><planoption>-4</planoption>"
                    "<mdeviceoption>5</mdeviceoption><permission><item>a</item><item>b</item></permission>"
                    "<extra>" + kMap + "</extra><password>stored</password>",
                    ""});
    rows.push_back({4, "RT_MODE",
                    [] {
                        auto m = Filled<MODE_RESOURCE>(4);
                        FillMode(*m);
                        return m;
                    },
                    kMode, kModeBase});
    rows.push_back({5, "RT_PLAN",
                    [] {
                        // The header form is not simply the start of the full form: wallid opens
                        // the full body but is missing from the header, which carries only manual
                        // and repeat.
                        auto p = Filled<PLAN_RESOURCE>(5);
                        p->wallid = L"w";
                        p->manual = false;
                        p->repeat = true;
                        p->schedule = L"s";
                        // Each day is one bit. 0x01 is written as Sun and 0x40 as Sat, and Sunday
                        // comes first although it is given last, because the values come out in
                        // ascending order.
                        p->week = {0x40, 0x01};
                        // Four values go in but only the action and modeid attributes are
                        // expected; the empty text at the end leaves no attribute behind.
                        p->sequence = {{4, 0, L"RT_MODE.2", L""}};
                        p->user = L"u";
                        // Unlike the week above, this list keeps the order given, b before a. For
                        // a plan's list the order is part of the data, so the row would fail if
                        // the entries were sorted.
                        p->list = {L"b", L"a"};
                        return p;
                    },
                    "<wallid>w</wallid><manual>false</manual><repeat>true</repeat><schedule>s</schedule>"
                    "<week><item day=\"Sun\"/><item day=\"Sat\"/></week><sequence><item action=\"ApplyMode\" "
                    "modeid=\"RT_MODE.2\"/></sequence><user>u</user><list><item>b</item><item>a</item></list>",
                    "<manual>false</manual><repeat>true</repeat>"});
    rows.push_back({8, "RT_WALLMIRROR",
                    [] {
                        auto w = Filled<WALL_MIRROR_RESOURCE>(8);
                        w->enable = true;
                        // Written under an element named oid, not walls, and in ascending order:
                        // w2, w1 becomes w1, w2.
                        w->walls = {L"w2", L"w1"};
                        w->UseWallMirror = true;
                        MIRROR_TARGET t;
                        // The numbers are start column, start row, end column, end row, while the
                        // text puts each row before its column. So 1, 2, 3, 4 reads startrow 2,
                        // startcol 1, endrow 4, endcol 3.
                        t.MirrorZone = {L"RT_WALL.1", 1, 2, 3, 4};
                        // Kept in the order given, d2 before d1, although the walls of the same
                        // record are sorted.
                        t.device = {L"d2", L"d1"};
                        w->targets = {t};
                        return w;
                    },
                    "<enable>true</enable><oid><item>w1</item><item>w2</item></oid><UseWallMirror>true"
                    "</UseWallMirror><list><item><MirrorZone wallid=\"RT_WALL.1\"><startrow>2</startrow>"
                    "<startcol>1</startcol><endrow>4</endrow><endcol>3</endcol></MirrorZone><device><item>d2"
                    "</item><item>d1</item></device></item></list>",
                    "<enable>true</enable><oid><item>w1</item><item>w2</item></oid><UseWallMirror>true"
                    "</UseWallMirror>"});
    rows.push_back({9, "RT_SCENE",
                    [] {
                        // No resource is set, so the full form shows the empty <resource/> element
                        // between image and king. The header form stops after the image.
                        auto s = Filled<SCENE_RESOURCE>(9);
                        s->image = L"i.png";
                        s->king = true;
                        return s;
                    },
                    "<image>i.png</image><resource/><king>true</king>", "<image>i.png</image>"});
    rows.push_back({0x10, "RT_TEXT_STYLE",
                    [] {
                        auto s = Filled<TEXT_STYLE_RESOURCE>(0x10);
                        // The field is called style but its element is image, the same element
                        // name the scene row uses.
                        s->style = L"t.png";
                        s->extra = {{L"k", L"v"}};
                        return s;
                    },
                    "<image>t.png</image><extra>" + kMap + "</extra>", "<image>t.png</image>"});
    rows.push_back({0x1004, "RT_NDECOLLATOR",
                    [] {
                        auto d = Filled<NDECOLLATOR_RESOURCE>(0x1004);
                        d->model = L"m";
                        d->dispModel = L"dm";
                        // Written as an element with an attribute of the same name, so 7 becomes
                        // <output output="HDMI"/>. The support entries further down use the
                        // attribute form too, there on item elements.
                        d->output = 7;
                        // The counts are fields of their own and are set by hand here to match the
                        // one entry placed in each port list below.
                        d->inportcount = 1;
                        d->outportcount = 1;
                        d->extra = {{L"k", L"v"}};
                        // An input port writes support and headwater, an output port support and
                        // availableinput. The output port leaves its support empty, so both the
                        // filled and the empty form of that element occur in this row.
                        SPATH_INPUT_DYNAMIC in;
                        in.logicno = 1;
                        in.support = {5};
                        in.desc = L"d";
                        in.code = L"c";
                        in.outputCount = -1;
                        // The values are oid, type and channel: type 3 becomes RT_SIGNAL and the 2
                        // lands in a channel child element.
                        in.headwater = {{L"RT_SIGNAL.1", 3, 2}};
                        d->inport = {in};
                        SPATH_OUTPUT_STATIC out;
                        out.logicno = 2;
                        out.desc = L"od";
                        out.code = L"oc";
                        // Given as 3, 1 and expected as 1, 3, so available inputs come out in
                        // ascending order.
                        out.availableinput = {3, 1};
                        d->outport = {out};
                        DECODER_OUTPUT o;
                        o.row = 1;
                        o.column = 2;
                        o.outport = 3;
                        // The 4 is the input port shown in the window and the inner braces are its
                        // rectangle, again starting with a negative left edge.
                        o.window = {{4, {-1, 2, 3, 4}}};
                        d->decollator = {o};
                        return d;
                    },
                    "<model>m</model><disp-model>dm</disp-model><output output=\"HDMI\"/><inportcount>1"
                    "</inportcount><outportcount>1</outportcount><extra>" + kMap + "</extra><inport><item "
                    "logicno=\"1\" desc=\"d\" code=\"c\" output-count=\"-1\"><support><item output=\"VGA\"/>"
                    "</support><headwater><item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.1\"><channel>2</channel>"
                    "</item></headwater></item></inport><outport><item logicno=\"2\" desc=\"od\" code=\"oc\">"
                    "<support/><availableinput><item>1</item><item>3</item></availableinput></item></outport>"
                    "<decollator><item><row>1</row><column>2</column><outport>3</outport><window><item><inport>4"
                    "</inport><wndrect><left>-1</left><top>2</top><width>3</width><height>4</height></wndrect>"
                    "</item></window></item></decollator>",
                    "<model>m</model><disp-model>dm</disp-model>"});
    rows.push_back({0x100c, "RT_MDEVICE_LAYOUT",
                    [] {
                        auto l = Filled<MDEVICE_LAYOUT_RESOURCE>(0x100c);
                        l->row = 2;
                        l->column = 3;
                        // The two pairs are the first and last cell of the device, each written as
                        // x and then y: beginindex 1, 2 and endindex 3, 4.
                        l->device = {{L"RT_MDEVICE.1", {1, 2}, {3, 4}}};
                        return l;
                    },
                    "<row>2</row><column>3</column><device><item oid=\"RT_MDEVICE.1\"><beginindex x=\"1\" y=\"2\"/>"
                    "<endindex x=\"3\" y=\"4\"/></item></device>",
                    ""});
    rows.push_back({0x100d, "RT_NERK",
                    [] {
                        auto n = Filled<NERK_RESOURCE>(0x100d);
                        n->model = L"m";
                        n->dispModel = L"dm";
                        n->extraData = {{L"k", L"v"}};
                        NERK_DEVICE_INFO dev;
                        dev.devName = L"dn";
                        dev.deviceid = L"di";
                        dev.channel = L"ch";
                        dev.name = L"nm";
                        dev.type = L"ty";
                        dev.family = L"fa";
                        dev.familyType = L"ft";
                        dev.familyName = L"fn";
                        dev.sceneId = L"sc";
                        // The order in the struct is id, name, device, type, JSON text, but the
                        // text has jsonValue before deviceid and type last. All five are
                        // attributes here; the external device row writes the same kind of data
                        // mostly as child elements.
                        dev.func = {{L"fi", L"fnm", L"fd", 0x100d, L"{}"}};
                        // Only the input list is filled. The output list stays empty and must
                        // still appear as <output/>.
                        n->input = {dev};
                        return n;
                    },
                    "<model>m</model><disp-model>dm</disp-model><extraData>" + kMap + "</extraData><input><item "
                    "devName=\"dn\" deviceid=\"di\" channel=\"ch\" name=\"nm\" type=\"ty\" family=\"fa\" "
                    "familyType=\"ft\" familyName=\"fn\" sceneId=\"sc\"><func><item funcId=\"fi\" name=\"fnm\" "
                    "jsonValue=\"{}\" deviceid=\"fd\" type=\"RT_NERK\"/></func></item></input><output/>",
                    "<model>m</model><disp-model>dm</disp-model>"});
    rows.push_back({0x100e, "RT_SPLIT_SCREEN",
                    [] {
                        auto s = Filled<SPLIT_SCREEN_RESOURCE>(0x100e);
                        // FillMode accepts this record because it is built on the mode record. Its
                        // header form is unusual: it holds the complete mode text and leaves out
                        // only the four size fields set below.
                        FillMode(*s);
                        s->row = 2;
                        s->column = 3;
                        s->unitwidth = 100;
                        s->unitheight = 200;
                        return s;
                    },
                    kMode + "<row>2</row><column>3</column><unitwidth>100</unitwidth><unitheight>200</unitheight>",
                    kMode});
    rows.push_back({0x100f, "RT_KVMBOX_EXTERNALDEVICE",
                    [] {
                        auto d = Filled<KVMBOX_EXTERNAL_DEVICE>(0x100f);
                        d->deviceid = -1;
                        d->outport = 255;
                        d->devType = -7;
                        d->devDesc = L"d";
                        d->groupid = L"g";
                        // Type 0x1010 becomes the only attribute, RT_KVMBOX. The other four values
                        // turn into child elements with lower-case names such as funcid and
                        // jsonvalue.
                        d->funcInfo = {{L"f", L"fn", L"fd", 0x1010, L"j"}};
                        d->devIdBind = -1;
                        d->kvmResIdBind = L"k";
                        d->interfaceBind = 2;
                        d->interfaceIndexBind = 255;
                        d->manufacture = L"m";
                        d->serial = L"s";
                        d->extra = {{L"k", L"v"}};
                        d->ptzSignalId = -3;
                        return d;
                    },
                    "<deviceid>-1</deviceid><outport>255</outport><devType>-7</devType><devDesc>d</devDesc>"
                    "<groupid>g</groupid><funcInfo><item type=\"RT_KVMBOX\"><funcid>f</funcid><funcname>fn"
                    "</funcname><deviceid>fd</deviceid><jsonvalue>j</jsonvalue></item></funcInfo><devIdBind>-1"
                    "</devIdBind><kvmResIdBind>k</kvmResIdBind><interfaceBind>2</interfaceBind>"
                    "<interfaceIndexBind>255</interfaceIndexBind><manufacture>m</manufacture><serial>s</serial>"
                    "<extra>" + kMap + "</extra><ptzSignalId>-3</ptzSignalId>",
                    ""});
    rows.push_back({0x1010, "RT_KVMBOX",
                    [] {
                        auto k = Filled<KVMBOX_DEVICE>(0x1010);
                        k->model = L"km";
                        KVMBOX_INTERFACE i;
                        i.interfaceType = -2;
                        i.interfaceIndex = 255;
                        i.interfacecode = L"ic";
                        // Expected as 0 and not as false: this switch is written as a number,
                        // unlike the flags in the other rows.
                        i.interfaceEnable = 0;
                        i.extradata = {{L"k", L"v"}};
                        k->interfaces = {i};
                        // The interface and the box each have their own extradata. Both get the
                        // same entry, so the expected text holds kMap twice, once inside the
                        // interface item and once after the list.
                        k->extradata = {{L"k", L"v"}};
                        return k;
                    },
                    "<model>km</model><interface><item><interfaceType>-2</interfaceType><interfaceIndex>255"
                    "</interfaceIndex><interfacecode>ic</interfacecode><interfaceEnable>0</interfaceEnable>"
                    "<extradata>" + kMap + "</extradata></item></interface><extradata>" + kMap + "</extradata>",
                    ""});
    rows.push_back({0x1011, "RT_TEMP_WINDOWS",
                    [] {
                        // Same class and content as the RT_MODE row. Only the type number differs,
                        // which shows that the name in the text follows the number and not the
                        // class.
                        auto m = Filled<MODE_RESOURCE>(0x1011);
                        FillMode(*m);
                        return m;
                    },
                    kMode, kModeBase});
    rows.push_back({0x1013, "RT_SENDBOXCOLORTEMPRATURE",
                    [] {
                        auto p = Filled<LED_COLORTEMPERATUE_PLAN>(0x1013);
                        // Written as a child element named oid, next to the oid attribute of the
                        // header. The two values differ (RT_SENDBOX.1 and o1), so mixing them up
                        // would show.
                        p->targetOid = L"RT_SENDBOX.1";
                        p->color_r = 255;
                        p->color_g = 0;
                        // The largest 32-bit unsigned value. If it were handled as a signed 32-bit
                        // number it would come out as -1.
                        p->color_b = 4294967295u;
                        return p;
                    },
                    "<oid>RT_SENDBOX.1</oid><color_r>255</color_r><color_g>0</color_g><color_b>4294967295"
                    "</color_b>",
                    ""});
    rows.push_back({0x1014, "RT_CREATOR",
                    [] {
                        auto c = Filled<CENTRAL_RESOURCE>(0x1014);
                        c->model = L"m";
                        c->dispModel = L"dm";
                        c->extra = {{L"k", L"v"}};
                        // Fills the part all five device lists share. The value helper calls it
                        // first and then adds the switch, the range and the current value.
                        auto base = [](CENTRAL_BASE_INFO &b, const wchar_t *oid) {
                            b.oid = oid;
                            b.channel = 2;
                            b.name = L"nm";
                            b.desc = L"ds";
                            b.type = -1;
                        };
                        auto value = [&](CENTRAL_BASE_VALUE_INFO &v, const wchar_t *oid) {
                            base(v, oid);
                            v.open = true;
                            v.min = -5;
                            v.max = 9;
                            v.value = 4;
                        };
                        // Each list gets one default entry that is then filled in place through a
                        // reference. The oid differs per list, so an entry written under the wrong
                        // element is noticed.
                        c->screen.resize(1);
                        value(c->screen[0], L"sc");
                        c->light.resize(1);
                        value(c->light[0], L"li");
                        c->volume.resize(1);
                        value(c->volume[0], L"vo");
                        c->volume[0].mute = true;
                        c->AC.resize(1);
                        value(c->AC[0], L"ac");
                        c->AC[0].sDirect = 1;
                        c->AC[0].windLevel = 2;
                        c->AC[0].minHeat = 16;
                        c->AC[0].maxHeat = 30;
                        c->AC[0].tmode = -1;
                        c->AC[0].sleepMode = true;
                        c->AC[0].heatEnable = false;
                        // Curtains carry only the shared part, so the expected item ends right
                        // after its type, without open, min, max or value.
                        c->curtain.resize(1);
                        base(c->curtain[0], L"cu");
                        return c;
                    },
                    [] {
                        // Leaves the item open on purpose: each use adds its own fields and then
                        // the closing tag. The type is a child element here, while the other
                        // shared fields are attributes.
                        auto base = [](const char *oid) {
                            return std::string("<item oid=\"") + oid +
                                   "\" channel=\"2\" name=\"nm\" desc=\"ds\"><type>-1</type>";
                        };
                        const std::string value = "<open>true</open><min>-5</min><max>9</max><value>4</value>";
                        return "<model>m</model><disp-model>dm</disp-model><extra>" + kMap + "</extra><screen>" +
                               base("sc") + value + "</item></screen><light>" + base("li") + value +
                               "</item></light><volume>" + base("vo") + value +
                               "<mute>true</mute></item></volume><AC>" + base("ac") + value +
                               "<sDirect>1</sDirect><windLevel>2</windLevel><minHeat>16</minHeat><maxHeat>30"
                               "</maxHeat><tmode>-1</tmode><sleepMode>true</sleepMode><heatEnable>false"
                               "</heatEnable></item></AC><curtain>" + base("cu") + "</item></curtain>";
                    }(),
                    "<model>m</model><disp-model>dm</disp-model>"});
    return rows;
}

TEST(RecordWriterTable, EveryTypeInItsFullAndHeaderForm)
{
    // Every row writes one record twice, first in full and then as a header. EXPECT lets the loop
    // go on after a mismatch, so one run reports all the rows that differ, and the trace adds the
    // type name to each message.
    for (const Row &row : Rows()) {
        const std::shared_ptr<TVK_RESOURCE> record = row.make();
        SCOPED_TRACE(row.typeName);
        EXPECT_EQ(rrtest::RecordXml(*record, row.type, true), Closed(Header(row.typeName), row.full)) << "full form";
        EXPECT_EQ(rrtest::RecordXml(*record, row.type, false), Closed(Header(row.typeName), row.header)) << "header form";
    }
}

} // namespace recordtable
