// Option records, window results, wall and window items, hardware and the
// status list levels, written and compared with their element names.
#include "CodecTestUtil.h"

#include <QSV_ResourceRecords/MessageRecords.h> // the search record behind SCP_SEARCHDEVICE_RESULT
#include <QSV_ServiceCodecs/HardwareRecords.h>
#include <QSV_ServiceCodecs/OptionRecords.h>
#include <QSV_ServiceCodecs/WindowResults.h>

#include <QSV_CommonHelper/EnumTables.h>

#include <gtest/gtest.h>

#include <sstream>

namespace svc {
namespace {
using namespace svctest;

// The two layouts of a parameter item are checked in both directions. The key L"Brightnesspct"
// selects the colour attributes, and the other keys tried get "portlink". The match is
// case-sensitive, as the lower-case "brightnesspct" row shows.
TEST(OptionRecords, ParamContentColoursOnlyForExactBrightnessKey)
{
    struct Case {
        const wchar_t *key;
        const char *attrs;
    };
    const Case cases[] = {
        {L"Brightnesspct", "oid,value,color_r,color_g,color_b"},
        {L"brightnesspct", "oid,value,portlink"},
        {L"Volume", "oid,value,portlink"},
    };
    for (const auto &c : cases) {
        svc::DEVICE_OPTION_SET v;
        v.oid = L"P.1";
        v.type = RT_PROCESSOR;
        // Colours and link are all filled in every case, so the attributes that come out depend on
        // the key and not on which fields happen to be empty.
        v.option.push_back(PARAM_CONTENT{c.key, L"50", L"1", L"2", L"3", L"link"});
        Node response = NewResponse();
        Node record = response.child(L"record");
        // The second, default-built set covers the empty case: it still gets its own item with an
        // "option" element, and that element has no children.
        xml_write_device_option_value_list(record, {v, svc::DEVICE_OPTION_SET{}});
        pugi::xml_document doc;
        pugi::xml_node item = Reparse(response, doc).child("item");
        EXPECT_EQ(AttrNames(item), "oid,type");
        EXPECT_EQ(Attr(item, "type"), L"RT_PROCESSOR");
        EXPECT_EQ(AttrNames(item.child("option").child("item")), c.attrs);
        pugi::xml_node empty = item.next_sibling("item");
        EXPECT_TRUE(empty.child("option"));
        EXPECT_FALSE(empty.child("option").first_child());

        // And back through a request.
        Node root = LoadRequest(std::wstring(L"<request><record><item oid=\"") + c.key +
                                L"\" value=\"50\" color_r=\"1\" portlink=\"link\"/></record></request>");
        // The request item carries both color_r and portlink. The reader has to drop the one that
        // does not belong to the key, so the field for the other layout stays empty.
        Node rr = root.child(L"record");
        std::list<PARAM_CONTENT> read;
        xml_read_param_content_list(rr, read);
        // ASSERT stops the test here if the list is empty, because front() on an empty list is
        // undefined behaviour.
        ASSERT_EQ(read.size(), 1u);
        const bool bright = std::wstring(c.key) == L"Brightnesspct";
        EXPECT_EQ(read.front().color_r, bright ? L"1" : L"");
        EXPECT_EQ(read.front().portlink, bright ? L"" : L"link");
    }
}

// Each record is left partly unset, so the checks also fix how unset members appear in the answer
// and what the readers give for names the request does not have.
TEST(OptionRecords, WindowOptionParameterFilesAndWindowParameters)
{
    WND_PARAM_FILE_INFO f;
    f.name = L"\u53c2\u6570";
    f.wallid = L"W";
    f.type = RT_PROCESSOR;
    f.handle = 9;
    GET_WND_XML_PARAM x;
    x.wallid = L"W";

    Node response = NewResponse();
    Node record = response.child(L"record");
    // Both items are appended before either is filled. The order of these two calls, not the order
    // of the writes below, decides that the file item comes first and the parameter item second.
    Node b = AppendItem(record), c = AppendItem(record);
    xml_write_wnd_param_file(b, f);
    ::xml_write_record_value(rr::Out(c.element()), x);
    pugi::xml_document doc;
    pugi::xml_node r = Reparse(response, doc);
    pugi::xml_node ib = r.child("item");
    // "output" is present although f.output was not set, so an unset output does not remove the
    // attribute.
    EXPECT_EQ(AttrNames(ib), "name,output");
    EXPECT_EQ(Attr(ib, "name"), L"\u53c2\u6570");
    EXPECT_EQ(ChildNames(ib), "wallid,type,params,handle,autoset");
    // The device type is an attribute "type" on a child that is also called "type". The request
    // for the wall parameter file further down uses the same nested form.
    EXPECT_EQ(Attr(ib.child("type"), "type"), L"RT_PROCESSOR");
    EXPECT_EQ(Text(ib, "autoset"), L"false");
    pugi::xml_node ic = ib.next_sibling("item");
    EXPECT_EQ(AttrNames(ic), "wallid,handle,device");
    EXPECT_TRUE(ic.child("xml"));
    // An empty page still gives an "xml" element, but without even an empty text node below it.
    EXPECT_FALSE(ic.child("xml").first_child());

    // Requests: handle missing keeps the constructed value, hexadecimal reads.
    Node req = LoadRequest(L"<request><record wallid=\"W\" handle=\"0x1A\" device=\"P\"><list><item>4</item></list>"
                           L"<option oid=\"k\" value=\"v\"/></record></request>");
    Node rr = req.child(L"record");
    ::WND_XML_PARAM hex;
    ::xml_read_wnd_xml_param(rr.element(), hex);
    // The 0x prefix is honoured in the attribute: 0x1A is 1 * 16 + 10 = 26.
    EXPECT_EQ(hex.handle, 26u);
    EXPECT_EQ(hex.device, L"P");
    ::WND_XML_PARAM wp;
    Node req2 = LoadRequest(L"<request><record wallid=\"W\"/></request>");
    Node rr2 = req2.child(L"record");
    ::xml_read_wnd_xml_param(rr2.element(), wp);
    // The request names a wall but no handle, so the expected value is the one WND_XML_PARAM
    // starts with, all 32 bits set, and not 0.
    EXPECT_EQ(wp.handle, 0xFFFFFFFFu);

    Node req3 = LoadRequest(
        L"<request><record name=\"N\"><wallid>W</wallid><type type=\"RT_CUBE\"/><params><item oid=\"a\"/></params>"
        L"</record></request>");
    Node rr3 = req3.child(L"record");
    WALL_PARAM_FILE_INFO pf;
    xml_read_wall_param_file(rr3, pf);
    EXPECT_EQ(pf.type, RT_CUBE);
    // The request has no output. The expected value is taken from the conversion of an empty text
    // instead of a fixed number, so the test follows the enum table if its values change.
    EXPECT_EQ(pf.output, Str2SignalOutput(L""));
    EXPECT_EQ(pf.params.size(), 1u);
}

// A window's parameter page goes inside "xml" as nodes (a text that does not
// parse as text), the same bytes whether the answer is streamed or built as
// a tree.
TEST(OptionRecords, WindowParameterPageIsEmbeddedInBothWriterForms)
{
    // Three pages cover the three outcomes: one that parses and becomes nodes, one that does not
    // parse and is kept as text, and an empty one. "nodes" tells whether elements are expected
    // below "xml".
    struct Case {
        const wchar_t *xml;
        bool nodes;
    } cases[] = {{L"<ui><f a=\"1\"/></ui>", true}, {L"a < b", false}, {L"", false}};
    for (const Case &c : cases) {
        ::GET_WND_XML_PARAM x;
        x.wallid = L"W";
        x.handle = 3;
        x.device = L"P";
        x.xml = c.xml;
        // The tree form is built first and examined in detail. The streamed form is then only
        // compared with it as a whole, so a change in the layout has to reach both writers.
        pugi::xml_document tree;
        pugi::xml_node rec = tree.append_child("record");
        ::xml_write_record_value(rr::Out(rec), x);
        EXPECT_EQ(AttrNames(rec), "wallid,handle,device") << c.nodes;
        pugi::xml_node xml = rec.child("xml");
        ASSERT_TRUE(xml);
        // The cast is needed because a pugi node converts to a truth value but is not a bool, and
        // EXPECT_EQ compares two values.
        EXPECT_EQ(static_cast<bool>(xml.child("ui").child("f")), c.nodes);
        if (!c.nodes) {
            // pugi returns the unescaped text, and "" when there is no text node, so the "a < b"
            // case and the empty case fit in one comparison. c.xml[0] is the terminating zero for
            // the empty page.
            EXPECT_EQ(std::string(xml.text().get()), c.xml[0] ? "a < b" : "");
        }

        std::u16string streamed;
        // The stream writes into the string given here, so "streamed" has to outlive it. The root
        // must have the same name as the tree's root element, or the comparison below would fail
        // on the outer tag alone.
        rr::XmlStream stream(streamed);
        ::xml_write_record_value(stream.Root("record"), x);
        // Finish comes before the string is compared, and its result is asserted, so an incomplete
        // document is reported here and not as a puzzling text difference.
        ASSERT_TRUE(stream.Finish());
        std::ostringstream saved;
        // Raw format without a declaration leaves out indentation, line breaks and the XML header.
        // With the default format the tree would differ from the stream in white space.
        rec.print(saved, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
        std::u16string fromTree;
        // Widening byte by byte is right only while each character is a single UTF-8 byte. A case
        // with Chinese text would need a real UTF-8 to UTF-16 conversion here.
        for (char ch : saved.str()) // ASCII cases
            fromTree.push_back(static_cast<char16_t>(ch));
        EXPECT_EQ(streamed, fromTree) << c.nodes;
    }
}

// The same kind of page is handled differently by the list it travels in: the channel list embeds
// it as nodes, while the adjustable parameter list keeps it as escaped text. User data is embedded
// if it parses and is text otherwise.
TEST(OptionRecords, EmbeddedVersusEscapedDescriptions)
{
    std::list<std::unique_ptr<GET_CHANNEL_XML_PROPERTY_PARAM>> channels;
    auto ch = std::make_unique<GET_CHANNEL_XML_PROPERTY_PARAM>();
    ch->xml_ui = L"<ui><f/></ui>";
    ch->channel = 2;
    // The list owns its entries through unique_ptr, so the entry has to be moved in, and ch must
    // not be used after this line.
    channels.push_back(std::move(ch));
    AdjustableWndParamXMLUI adj;
    adj.handle = 4;
    auto p = std::make_shared<AdjustableParamXMLUI>();
    p->xml_ui = L"<ui><f/></ui>";
    adj.list.push_back(p);
    std::list<USER_CUSTOM_DATA> data{{L"K", L"<a/>"}, {L"T", L"text"}};

    Node response = NewResponse();
    Node record = response.child(L"record");
    // The three writers append to the same record, one after another. The checks below walk from
    // sibling to sibling, so they depend on this order of calls.
    xml_write_channel_xml_property_list(record, channels);
    xml_write_adjustable_param_list(record, {adj});
    xml_write_user_custom_data_list(record, data);
    pugi::xml_document doc;
    pugi::xml_node r = Reparse(response, doc);
    pugi::xml_node c = r.child("item");
    EXPECT_EQ(AttrNames(c), "oid,type,channel,handle");
    // The channel page is reachable as real elements, which shows that it was not escaped.
    EXPECT_TRUE(c.child("xml_ui").child("ui").child("f"));
    pugi::xml_node a = c.next_sibling("item");
    pugi::xml_node ai = a.child("list").child("item");
    EXPECT_EQ(AttrNames(ai), "devid,type,inport");
    EXPECT_TRUE(ai.child("output").attribute("output"));
    EXPECT_FALSE(ai.child("xml_ui").child("ui"));
    // Here the markup is the text itself. The reparsed document has undone the escaping, so the
    // value equals the string that was put in, and no "ui" element exists.
    EXPECT_EQ(Text(ai, "xml_ui"), L"<ui><f/></ui>");
    pugi::xml_node d = a.next_sibling("item");
    EXPECT_TRUE(d.child("data").child("a"));
    // The two user data entries differ only in their content: "<a/>" became a node above, and
    // "text" is not markup and stays a text.
    EXPECT_EQ(Text(d.next_sibling("item"), "data"), L"text");

    ::GET_DEVICE_OPTION_PARAM g;
    g.type = RT_KVMBOX;
    Node r2 = NewResponse();
    Node rec2 = r2.child(L"record");
    ::xml_write_record_value(rr::Out(rec2.element()), g);
    pugi::xml_document doc2;
    pugi::xml_node gr = Reparse(r2, doc2);
    // This value is written onto the record itself and not into an item, so its attributes are
    // looked up directly on the node that Reparse returns.
    EXPECT_EQ(AttrNames(gr), "type,oid,ip,flag");
    EXPECT_EQ(ChildNames(gr), "sysid,param");
}

// One wall result layout is used with three kinds of window entry: with an index, with a status
// alone, and with a status tree that may own a window.
TEST(WindowResults, PerWallResultsInTheirThreeForms)
{
    svc::WALL_WND_OPRESULT<WndOpresultIndex> idx;
    idx.oid = L"W";
    idx.status = 0x0001000100000001ull;
    WndOpresultIndex zero, three;
    // "zero" keeps its index as constructed and "three" sets it. The pair shows that "index" is
    // written for the second and left out for the first.
    zero.handle = 1;
    three.handle = 2;
    three.index = 3;
    three.status = 0x0001000100003001ull;
    idx.window = {zero, three};
    svc::WALL_WND_OPRESULT<WndOpResult> plain;
    plain.oid = L"W2";
    WndOpResult op;
    op.status = 0x0001000100003001ull;
    plain.window = {op};
    svc::WALL_WND_OPRESULT<WndOpResultTreePtr> tree;
    auto bare = std::make_unique<WndOpResultTree>();
    // One tree entry has no window object and the other has one. The first must be written without
    // following the null pointer.
    auto withWindow = std::make_unique<WndOpResultTree>();
    withWindow->window = std::make_shared<TVK_BASE_WINDOW>();
    withWindow->window->groupid = L"G";
    tree.window.push_back(std::move(bare));
    tree.window.push_back(std::move(withWindow));

    Node response = NewResponse();
    Node record = response.child(L"record");
    xml_write_wall_opresult_list(record, std::list<svc::WALL_WND_OPRESULT<WndOpresultIndex>>{idx});
    xml_write_wall_opresult_list(record, std::list<svc::WALL_WND_OPRESULT<WndOpResult>>{plain});
    // The list form creates its own items, but the single form fills a node that the caller has
    // already made, so an item is appended for it first.
    Node t = AppendItem(record);
    xml_write_wall_opresult(t, tree);
    pugi::xml_document doc;
    pugi::xml_node r = Reparse(response, doc);
    pugi::xml_node w = r.child("item");
    EXPECT_EQ(AttrNames(w), "oid,status");
    pugi::xml_node first = w.child("window").child("item");
    EXPECT_EQ(AttrNames(first), "handle,status");
    EXPECT_EQ(AttrNames(first.next_sibling("item")), "index,handle,status");
    // The status is written in decimal. 0x0001000100003001 is 2^48 + 2^32 + 0x3001, that is
    // 281474976710656 + 4294967296 + 12289 = 281479271690241, which needs a 64-bit conversion.
    EXPECT_EQ(Attr(first.next_sibling("item"), "status"), L"281479271690241");
    pugi::xml_node p = w.next_sibling("item");
    EXPECT_EQ(Attr(p.child("window").child("item"), "status"), L"281479271690241");
    pugi::xml_node tr = p.next_sibling("item").child("window").child("item");
    // Without a window the entry consists of the status tree alone. With one, the window's own
    // children, such as "groupid", stand beside it.
    EXPECT_EQ(ChildNames(tr), "statustree");
    EXPECT_TRUE(tr.next_sibling("item").child("groupid"));
    EXPECT_TRUE(tr.next_sibling("item").child("statustree"));
}

TEST(WindowResults, EchoLoopsOnlineSystemsRoadsAndEnumeration)
{
    ECHO_INFO echo;
    echo.wallid = L"W";
    // The inner pairs are the begin and the end index. The end pair {3, 4} is the source of the
    // "4" expected for its "y" below.
    echo.list.push_back({{1, 2}, {3, 4}, L"rtsp://x"});
    PRO_ONLINESYS sys;
    sys.sysid = L"S";
    sys.display.push_back({L"P", L"D", 1, 2, 3});
    WALL_WINDOW_SPATHROAD road;
    road.oid = L"W";
    road.window.push_back({5, 0, {WND_SPATH_NODE{}}});
    std::list<std::unique_ptr<ENUM_WND_LIST>> walls;
    walls.push_back(std::make_unique<ENUM_WND_LIST>());
    walls.back()->oid = L"EMPTY";
    // The members are given in declaration order, with the desktop mode 3 before the last flag.
    // The writer puts InterSignal before WallDesktopmode, so the order of the attributes is not
    // that of the members.
    std::list<EnumWndParam> enums{{L"W", true, 3, false}};

    Node response = NewResponse();
    Node record = response.child(L"record");
    // The default-built second record has no streams. It shows that "list" is still written,
    // empty, and it also takes a place in the sibling walk below.
    xml_write_echo_info_list(record, {echo, ECHO_INFO{}});
    xml_write_pro_online_sys_list(record, {sys});
    xml_write_wall_window_spathroad_list(record, {road});
    xml_write_enum_wnd_list(record, walls);
    xml_write_enum_wnd_param_list(record, enums);
    pugi::xml_document doc;
    pugi::xml_node r = Reparse(response, doc);
    pugi::xml_node e = r.child("item");
    EXPECT_EQ(ChildNames(e), "wallid,row,column,unitwidth,unitheight,echoserver,list");
    pugi::xml_node stream = e.child("list").child("item");
    EXPECT_EQ(ChildNames(stream), "beginindex,endindex,rtsp-url");
    EXPECT_EQ(Text(stream.child("endindex"), "y"), L"4");
    pugi::xml_node emptyEcho = e.next_sibling("item");
    EXPECT_FALSE(emptyEcho.child("list").first_child());
    pugi::xml_node s = emptyEcho.next_sibling("item");
    EXPECT_EQ(AttrNames(s), "sysid,protocolVer,name,row,column,width,height");
    EXPECT_EQ(ChildNames(s), "display,displaybackup");
    EXPECT_EQ(AttrNames(s.child("display").child("item")), "processor,display,row,column,channel");
    // Only the main display list was filled. The backup list keeps its element, so a client finds
    // both names in each system item.
    EXPECT_FALSE(s.child("displaybackup").first_child());
    pugi::xml_node rd = s.next_sibling("item");
    EXPECT_EQ(AttrNames(rd), "oid,status");
    EXPECT_TRUE(rd.child("window").child("item").child("spathroad").child("item"));
    pugi::xml_node en = rd.next_sibling("item");
    EXPECT_EQ(Attr(en, "oid"), L"EMPTY");
    EXPECT_TRUE(en.child("window"));
    // A wall without windows is still listed, with an empty "window" element, instead of being
    // skipped.
    EXPECT_FALSE(en.child("window").first_child());
    pugi::xml_node ep = en.next_sibling("item");
    EXPECT_EQ(AttrNames(ep), "oid,fullspath,InterSignal,WallDesktopmode");
    EXPECT_EQ(Attr(ep, "WallDesktopmode"), L"3");

    WALLLOOP loop;
    loop.oid = L"W";
    Node r2 = NewResponse();
    Node rec2 = r2.child(L"record");
    // A loop record fills the given node itself, so "oid" and "cube" are expected on the record
    // and not in an item below it.
    xml_write_wall_loop(rec2, loop);
    pugi::xml_document doc2;
    pugi::xml_node lr = Reparse(r2, doc2);
    EXPECT_EQ(Attr(lr, "oid"), L"W");
    EXPECT_TRUE(lr.child("cube"));
    EXPECT_FALSE(lr.child("cube").first_child());
}

// Default-built ports and cubes fix the complete list of element names, including those of lists
// that have no entries.
TEST(HardwareRecords, ProcessorAndCubeItems)
{
    // The argument 1 builds a list with one default entry, so front() below is valid without a
    // push.
    auto procs = std::make_shared<std::list<WALL_PROCESSOR_HARDWAREINFO>>(1);
    procs->front().oid = L"P";
    procs->front().status = 0x0001000100001001ull;
    procs->front().inports.resize(1);
    auto cubes = std::make_shared<std::list<WALL_CUBE_HARDWAREINFO>>(1);
    cubes->front().wallid = L"W";
    cubes->front().lsp.resize(1);
    cubes->front().lsp.front().status = 5;

    Node response = NewResponse();
    Node record = response.child(L"record");
    xml_write_processor_hardware_list(record, procs);
    xml_write_cube_hardware_record(record, cubes);
    pugi::xml_document doc;
    pugi::xml_node r = Reparse(response, doc);
    pugi::xml_node p = r.child("item");
    EXPECT_EQ(AttrNames(p), "oid,status");
    EXPECT_EQ(ChildNames(p), "unitwidth,unitheight,softversion,commversion,inport,outport,display,collect");
    pugi::xml_node port = p.child("inport").child("item");
    // A default port has its "output-count" attribute but no "headwater" child, so the second is
    // written only under some condition that an untouched port does not meet.
    EXPECT_TRUE(port.attribute("output-count"));
    EXPECT_FALSE(port.child("headwater"));
    EXPECT_FALSE(p.child("display").first_child());
    // Both writers share the record, so the wall item is the sibling that follows the processor
    // item.
    pugi::xml_node w = p.next_sibling("item");
    EXPECT_EQ(AttrNames(w), "wallid,status");
    pugi::xml_node cube = w.child("lsp").child("item");
    EXPECT_EQ(AttrNames(cube), "x,y,status");
    EXPECT_EQ(Attr(cube, "status"), L"5");
    EXPECT_EQ(ChildNames(cube), "engine,mcu,fpga,flash,inport,outport,wndchannel,signalchannel");
    // The cube has no ports, yet "inport" is among its children and is empty.
    EXPECT_FALSE(cube.child("inport").first_child());
}

TEST(StatusLists, ItemFormsOfTheListLevels)
{
    SCP_SEARCHDEVICE_RESULT found;
    found.senderId = L"S-1";
    found.recvcardId = 77;
    found.mfcardId = L"MF-1";
    PREVIEW_URL url{L"S", L"G", 7, L"rtsp://u"};

    Node response = NewResponse();
    Node record = response.child(L"record");
    // One entry per list keeps the order of items equal to the order of these five calls. The walk
    // with "i" below moves one sibling per writer, so a call added in between shifts each check
    // after it.
    xml_write_proc_state_list(record, {PROC_STATE{-2}});
    xml_write_wall_info_list(record, {QUERY_WALL_INFO{}});
    xml_write_switch_pro_list(record, {SWITCHPRO_INFO{4}});
    xml_write_search_device_list(record, {found});
    xml_write_preview_url_list(record, {url});
    pugi::xml_node r;
    pugi::xml_document doc;
    r = Reparse(response, doc);
    pugi::xml_node i = r.child("item");
    // The state is signed, and -2 has to come out as it is, not as a large unsigned number.
    EXPECT_EQ(Attr(i, "ProcState"), L"-2");
    i = i.next_sibling("item");
    EXPECT_EQ(ChildNames(i), "bMainWall,enable");
    EXPECT_EQ(Text(i, "bMainWall"), L"false");
    EXPECT_EQ(Text(i, "enable"), L"false");
    i = i.next_sibling("item");
    // The single number 4 in the record comes out as the text of "walldiscolor".
    EXPECT_EQ(Text(i, "walldiscolor"), L"4");
    i = i.next_sibling("item");
    EXPECT_EQ(ChildNames(i), "deviceInfo,networkInfo");
    EXPECT_EQ(ChildNames(i.child("deviceInfo")), "type,deviceid");
    EXPECT_EQ(ChildNames(i.child("deviceInfo").child("deviceid")), "sender,recvcard,mfcard");
    // Each identity in an "id" child, as the "device found" message has it.
    const pugi::xml_node ids = i.child("deviceInfo").child("deviceid");
    EXPECT_EQ(Text(ids.child("sender"), "id"), L"S-1");
    EXPECT_EQ(Text(ids.child("recvcard"), "id"), L"77");
    EXPECT_EQ(Text(ids.child("mfcard"), "id"), L"MF-1");
    EXPECT_EQ(ChildNames(i.child("networkInfo")), "mac,ip,mask,gateway");
    i = i.next_sibling("item");
    // The identifying fields of the preview are attributes, while the address is the text of a
    // child "rtsp-url".
    EXPECT_EQ(AttrNames(i), "oid,handle,groupid");
    EXPECT_EQ(Text(i, "rtsp-url"), L"rtsp://u");
}

} // namespace
} // namespace svc
