// Fills records of every class with values that differ from the defaults, so
// a field dropped by a writer or a reader shows up in a round trip.
#include "TestRecords.h"

#include <QSV_CommonHelper/EnumTables.h>

#include <gtest/gtest.h>

namespace rrtest {

std::wstring Text(const wchar_t *tag) { return std::wstring(tag) + L" Grüße 信号 \U0001F600 <&>\"'"; }

namespace {

StringMap Map(const wchar_t *tag) { return {{Text(tag) + L"-k1", Text(tag) + L"-v1"}, {Text(tag) + L"-k2", L""}}; }

std::vector<SPATH_INPUT_DYNAMIC> InPorts()
{
    SPATH_INPUT_DYNAMIC in;
    in.logicno = 3;
    in.support = {7, 128};
    in.desc = Text(L"desc");
    in.code = Text(L"code");
    in.outputCount = 4;
    in.headwater.push_back({Text(L"hw"), RT_MATRIX, -1});
    in.headwater.push_back({Text(L"hw2"), RT_DVS, 5});
    SPATH_INPUT_DYNAMIC bare; // empty description and lists
    return {in, bare};
}

std::vector<SPATH_OUTPUT_STATIC> OutPorts()
{
    SPATH_OUTPUT_STATIC out;
    out.logicno = 9;
    out.support = {1, 255};
    out.code = Text(L"ocode");
    out.availableinput = {1, 2, 4000000000u};
    return {out};
}

std::list<DISPLAY_OUTPUT> Displays() { return {{Text(L"ip"), {1, 2}, 3, 4}, {L"10.0.0.1", {5, 6}, 7, 8}}; }

MODE_WINDOW ModeWindow()
{
    MODE_WINDOW w;
    w.paramfile = Text(L"pf");
    w.groupid = Text(L"g");
    w.type = WT_DSP;
    w.rect = {-10, -20, 300, 400};
    WND_SPATH_NODE hop;
    hop.src = {Text(L"src"), RT_SIGNAL, 0x0300, 7, Text(L"m")};
    hop.dest = {L"a|PROC1", RT_PROCESSOR, 0x0200, 5, L"model"};
    WND_SPATH_ROUTE route;
    route.oid = Text(L"r");
    route.type = RT_MATRIX;
    route.inport = 1;
    route.outport = 2;
    route.inportoutput = 7;
    route.outportoutput = 8;
    route.model = L"mx";
    route.enableMark = true;
    hop.routing.push_back(route);
    w.spathroad.push_back(hop);
    w.WallDesktopmode = 2;
    w.ModePreviewWinType = true;
    w.Transparent = -3;
    w.subWindowType = Text(L"sub");
    w.zOrder = 1;
    w.loop = 2;
    w.cube = 3;
    w.polingID = Text(L"poll");
    return w;
}

MODE_WINDOW_SET WindowSet()
{
    MODE_WINDOW_SET s;
    s.window = {ModeWindow(), MODE_WINDOW{}};
    s.closedwndtype = {WT_LSP, WT_KVM};
    s.cleararea = {{{-1, 2, 3, 4}, true}};
    s.closeDesktopWnd = true;
    s.CubeDesktop = {{{1, 2}, -5}};
    s.ModeMDeviceVideoClose = {1, 2};
    s.ModeMDeviceAudioClose = {3};
    return s;
}

template <class T> T *As(TVK_RESOURCE &r) { return dynamic_cast<T *>(&r); }

} // namespace

void Populate(TVK_RESOURCE &r)
{
    r.oid = Text(L"oid");
    r.name = Text(L"name");
    r.Section = Text(L"section");
    r.kvmID = 4000000000u;
    r.order = -7;

    if (auto *g = As<GROUP_RESOURCE>(r))
        g->leaf = RT_SIGNAL;
    if (auto *u = As<BASE_USER_RESOURCE>(r)) {
        u->priority = 9;
        u->allowrepeat = true;
        u->permission = {Text(L"p1"), L"p2"};
        u->extra = Map(L"ue");
        u->walloption = -1;
        u->signaloption = 2;
        u->modeoption = 3;
        u->planoption = 4;
        u->mdeviceoption = 5;
    }
    if (auto *u = As<USER_RESOURCE>(r))
        u->password = Text(L"pw");
    if (auto *s = As<BASE_SIGNAL_RESOURCE>(r)) {
        s->model = Text(L"model");
        s->output = 7;
        s->AttachAudo = true;
        s->fullScreen = true;
        s->allowLabel = true;
        s->online = false;
        s->SoundChannels = 6;
        s->PTZ = true;
        s->supportkvm = true;
        s->bPreview = true;
        s->matrixId = Text(L"mx");
        s->matrixInport = 12;
    }
    if (auto *s = As<SIGNAL_RESOURCE>(r))
        s->extra = Map(L"se");
    if (auto *p = As<SIGNALPOLL_RESOURCE>(r)) {
        p->label = Text(L"label");
        p->interval = 30;
        p->items = {{Text(L"s1"), Text(L"r1"), 5}, {L"s2", L"", 0}};
    }
    if (auto *m = As<BASE_MODE_RESOURCE>(r)) {
        m->wallid = Text(L"wall");
        m->desktopmode = true;
        m->closeDesktopType = 3;
        m->ReplaceMode = true;
    }
    if (auto *m = As<MODE_RESOURCE>(r)) {
        m->windows = WindowSet();
        m->slaveModes = {{WindowSet(), Text(L"slave")}};
        NERK_DEVICE_CHANNEL_PARAM p;
        p.deviceid = Text(L"dev");
        p.type = RT_NERK;
        NERK_CHANNEL_PARAM c;
        c.channelDevID = Text(L"cd");
        c.channel = L"1";
        c.channelType = L"HDMI";
        c.isInput = true;
        c.value.push_back({L"Brightnesspct", L"50", L"1", L"2", L"3", L""});
        c.value.push_back({L"brightnesspct", L"60", L"", L"", L"", Text(L"link")});
        p.params.push_back(c);
        m->DevParam.push_back(p);
        m->ReplaceModeId = {Text(L"rm1"), L"rm2"};
        m->extra = {{Text(L"x"), Map(L"mx")}, {L"empty", {}}};
    }
    if (auto *s = As<SPLIT_SCREEN_RESOURCE>(r)) {
        s->row = 2;
        s->column = 3;
        s->unitwidth = 1280;
        s->unitheight = 720;
    }
    if (auto *p = As<BASE_PLAN_RESOURCE>(r)) {
        p->manual = false;
        p->repeat = true;
    }
    if (auto *p = As<PLAN_RESOURCE>(r)) {
        p->week = {2, 32};
        p->schedule = Text(L"sched");
        p->sequence = {{0, 0, L"", L""},    {1, 0, Text(L"w"), L""},    {2, 0, L"w2", L""},
                       {3, 1500, L"", L""}, {4, 0, Text(L"mode"), L""}, {5, 0, L"m5", Text(L"optic")}};
        p->wallid = Text(L"pw");
        p->user = Text(L"user");
        p->list = {Text(L"l1"), L"l2"};
    }
    if (auto *w = As<BASE_WALL_RESOURCE>(r)) {
        w->row = 1;
        w->column = 2;
        w->unitwidth = 3;
        w->unitheight = 4;
        w->wallwidth = 5;
        w->wallheight = 6;
        w->offset_x = 7;
        w->offset_y = 8;
        w->zone = {Text(L"zw"), 1, 2, 3, 4};
    }
    if (auto *w = As<WALL_RESOURCE>(r)) {
        w->lsp = {{Text(L"lsp"), {1, 2}}};
        w->pro = {{Text(L"pro"), {1, 1}, {2, 2}, Displays(), false, Text(L"sys")}};
        w->sendbox = {{L"sb", {3, 4}}};
        w->syncStartIndex = {1, 2};
        w->WallAudio = {{Text(L"au"), Text(L"aux")}};
        w->mdevicelayout = {{Text(L"ml"), 65535}};
        w->supportDoublePro = true;
        w->wallMainMode = Text(L"main");
        w->wallBakMode = Text(L"bak");
    }
    if (auto *m = As<BASE_WALL_MIRROR_RESOURCE>(r)) {
        m->enable = true;
        m->walls = {Text(L"w1"), L"w2"};
        m->UseWallMirror = true;
    }
    if (auto *m = As<WALL_MIRROR_RESOURCE>(r))
        m->targets = {{{Text(L"mz"), 1, 2, 3, 4}, {Text(L"d1"), L"d2"}}};
    if (auto *s = As<BASE_SCENE_RESOURCE>(r))
        s->image = Text(L"img");
    if (auto *s = As<SCENE_RESOURCE>(r)) {
        auto member = std::make_shared<TVK_RESOURCE>(Text(L"mem"), RT_SIGNAL, Text(L"mn"), 3);
        s->resources = {member, std::make_shared<TVK_RESOURCE>(L"m2", RT_WALL, L"", 0)};
        s->king = true;
    }
    if (auto *s = As<BASE_TEXT_STYLE_RESOURCE>(r))
        s->style = Text(L"style");
    if (auto *s = As<TEXT_STYLE_RESOURCE>(r))
        s->extra = Map(L"ts");
    if (auto *s = As<BASE_3RD_RESOURCE_SERVER>(r))
        s->model = Text(L"3rd");
    if (auto *s = As<V3RD_RESOURCE_SERVER>(r))
        s->extra = Map(L"3e");
    if (auto *d = As<BASE_DEVICE_RESOURCE>(r)) {
        d->model = Text(L"dm");
        d->dispModel = Text(L"disp");
        d->ctrlstring = Text(L"tcp://1.2.3.4:5");
    }
    if (auto *d = As<TVK_DEVICE_RESOURCE>(r)) {
        d->output = 7;
        d->inportcount = 16;
        d->outportcount = 8;
        d->extra = Map(L"de");
    }
    if (auto *d = As<MDEVICE_RESOURCE>(r))
        d->inport = InPorts();
    if (auto *d = As<MATRIX_RESOURCE>(r))
        d->outport = OutPorts();
    if (auto *d = As<DVS_RESOURCE>(r)) {
        d->timedOn = {true, 2, 5000000000LL, 127};
        d->timeOff = {false, -1, -3, 1};
    }
    if (auto *d = As<NDECOLLATOR_RESOURCE>(r)) {
        DECODER_OUTPUT o;
        o.row = 2;
        o.column = 2;
        o.outport = 1;
        o.window = {{3, {-1, -2, 3, 4}}, {}};
        d->decollator = {o, {}};
    }
    if (auto *p = As<BASE_PROCESSOR_RESOURCE>(r)) {
        p->row = 1;
        p->column = 2;
        p->unitwidth = 3;
        p->unitheight = 4;
        p->beginindex = {1, 2};
        p->endindex = {3, 4};
        p->softversion = Text(L"sv");
        p->commversion = Text(L"cv");
        p->display = Displays();
        p->displaybackup = {{L"b", {0, 1}, 2, 3}};
        p->collect = {Text(L"c1"), L"c2"};
        p->extra = Map(L"pe");
        p->strsysid = Text(L"sys");
        DISPLAY_DEVICE dd;
        dd.row = 1;
        dd.column = 2;
        dd.unitwidth = 3;
        dd.unitheight = 4;
        dd.beginindex = {5, 6};
        dd.endindex = {7, 8};
        dd.strsysid = Text(L"dds");
        dd.ctrlstring = Text(L"ddc");
        dd.display = Displays();
        p->lstdisplaydev = {dd};
    }
    if (auto *p = As<PROCESSOR_RESOURCE>(r)) {
        p->inport = InPorts();
        p->outport = OutPorts();
    }
    if (auto *c = As<BASE_CUBE_RESOURCE>(r)) {
        c->row = 1;
        c->column = 2;
        c->unitwidth = 3;
        c->unitheight = 4;
        c->index = {5, 6};
        c->engine = Text(L"eng");
        c->mcu = Text(L"mcu");
        c->fpga = L"fpga";
        c->flash = L"flash";
        c->extra = Map(L"ce");
    }
    if (auto *c = As<CUBE_RESOURCE>(r)) {
        c->inport = InPorts();
        c->signalchannel = OutPorts();
        c->outport = OutPorts();
        c->wndchannel = OutPorts();
    }
    if (auto *l = As<MDEVICE_LAYOUT_RESOURCE>(r)) {
        l->row = 3;
        l->column = 4;
        l->device = {{Text(L"ld"), {1, 2}, {3, 4}}};
    }
    if (auto *n = As<NERK_RESOURCE>(r)) {
        n->extraData = Map(L"ne");
        NERK_DEVICE_INFO d{Text(L"dn"), L"di", L"ch x", L"ty", Text(L"nm"), L"fa", L"ft", L"fn", L"sc", {}};
        d.func = {{Text(L"fid"), Text(L"fname"), L"fdev", RT_CREATOR, L"{\"a\":1}"}};
        n->input = {d};
        n->output = {NERK_DEVICE_INFO{}, d};
    }
    if (auto *k = As<KVMBOX_DEVICE>(r)) {
        k->model = Text(L"kvm");
        k->interfaces = {{3, 255, 0, Text(L"ic"), Map(L"ie")}, {}};
        k->extradata = Map(L"ke");
    }
    if (auto *k = As<BASE_KVMBOX_EXTERNAL_DEVICE>(r)) {
        k->deviceid = -4;
        k->devType = 5;
        k->devDesc = Text(L"desc");
        k->outport = 200;
        k->groupid = Text(L"grp");
        k->manufacture = L"mf";
        k->serial = L"sn";
        k->kvmResIdBind = Text(L"kb");
        k->devIdBind = 7;
        k->interfaceBind = 8;
        k->interfaceIndexBind = 9;
        k->funcInfo = {{Text(L"f"), Text(L"fn"), L"d", RT_KVMBOX, L"{\"k\":\"<v>\"}"}};
    }
    if (auto *k = As<KVMBOX_EXTERNAL_DEVICE>(r)) {
        k->extra = Map(L"xe");
        k->ptzSignalId = -9;
    }
    if (auto *p = As<LED_COLORTEMPERATUE_PLAN>(r)) {
        p->targetOid = Text(L"target");
        p->color_r = 1;
        p->color_g = 2;
        p->color_b = 3;
    }
    if (auto *c = As<CENTRAL_RESOURCE>(r)) {
        c->extra = Map(L"cc");
        CENTRAL_SCREEN_INFO s;
        s.oid = Text(L"scr");
        s.name = L"screen";
        s.desc = L"d";
        s.channel = -1;
        s.open = true;
        s.value = 50;
        c->screen = {s};
        CENTRAL_LIGHIT_INFO l;
        l.channel = 3;
        l.max = 10;
        c->light = {l, {}};
        CENTRAL_VOLUME_INFO v;
        v.mute = true;
        v.type = 7;
        c->volume = {v};
        CENTRAL_AC_INFO ac;
        ac.tmode = 2;
        ac.sDirect = 1;
        ac.windLevel = 3;
        ac.sleepMode = true;
        ac.heatEnable = false;
        ac.minHeat = 10;
        ac.maxHeat = 30;
        c->AC = {ac};
        CENTRAL_CURTAIN_INFO cu;
        cu.oid = L"cur";
        cu.type = 4;
        c->curtain = {cu};
    }
}

std::string RecordXml(const TVK_RESOURCE &record, int type, bool detail)
{
    pugi::xml_document doc;
    pugi::xml_node item = doc.append_child("item");
    xml_write_resource_record(item, detail, type, record);
    return SaveToUtf8(doc);
}

pugi::xml_node ParseOrFail(pugi::xml_document &doc, const std::string &text)
{
    std::string error;
    EXPECT_TRUE(ParseResourceDocument(doc, text.data(), text.size(), &error)) << error << "\n" << text;
    return doc.document_element();
}

} // namespace rrtest
