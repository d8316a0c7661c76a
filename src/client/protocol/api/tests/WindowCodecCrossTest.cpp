// The window requests as the client writes them, read by the master's
// readers; the master's answers (its window-result writers and the records
// library's result writers) read by the client's readers. Each row compares
// the fields that travel, with the values that tell signed from unsigned
// forms apart: left -100, a road channel of -1, a handle of -1.
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/WindowApi.h>

#include <QSV_ServiceCodecs/WindowRequests.h>
#include <QSV_ServiceCodecs/DeviceRequests.h>
#include <QSV_ServiceCodecs/WindowResults.h>

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceXml.h>

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

using namespace plexa::protocol::api;

namespace {

// A request document's "record" with one item written by the client, as the
// master's reader receives it: printed and parsed again.
struct Doc {
    // Owns the tree that record points into. A pugi node is only a handle and owns nothing, so
    // record must be looked up again whenever the contents of doc are replaced.
    pugi::xml_document doc;
    pugi::xml_node record;
    Doc() { record = doc.append_child("request").append_child("record"); }
    // Returns void because ASSERT_TRUE needs a function it can leave with a bare return. A failed
    // parse ends only this function: the test is marked failed, but the loop that called it
    // carries on with its row.
    void Reparse()
    {
        std::ostringstream out;
        // Raw format adds no indentation or line breaks, so the text holds just what the writer
        // put into the tree.
        doc.print(out, "", pugi::format_raw);
        pugi::xml_document again;
        ASSERT_TRUE(again.load_string(out.str().c_str()));
        // reset copies the parsed tree into doc and frees the old nodes, which leaves record
        // dangling until the next line finds it again by name.
        doc.reset(again);
        record = doc.child("request").child("record");
    }
    // Wraps whatever record points to at the time of the call, so it has to come after Reparse for
    // a reader to see the parsed text and not the tree the writer filled.
    wire::xmlprotocol_node Node() { return wire::xmlprotocol_node(record, 1); }
};

// One hop from processor P1 to the given signal, passing through matrix M1. The rows call it both
// to fill a request and to build the expected value, so a change here moves both sides of a
// comparison together.
WND_SPATH_NODE Road(const std::wstring &signal)
{
    WND_SPATH_NODE hop;
    hop.dest.oid = signal;
    hop.dest.type = RT_SIGNAL;
    hop.src.oid = L"P1";
    hop.src.type = RT_PROCESSOR;
    hop.src.channel = 0xFFFFFFFFu; // no port: -1 on the wire's signed reading
    WND_SPATH_ROUTE route;
    route.oid = L"M1";
    route.type = RT_MATRIX;
    route.inport = 3;
    // The same 32-bit pattern as -1, set next to an ordinary inport of 3, so one route carries
    // both a plain port and the extreme one.
    route.outport = 0xFFFFFFFFu;
    hop.routing.push_back(route);
    return hop;
}

// Left and top are negative while width and height are compared as unsigned. A reader that took
// left as an unsigned 32-bit number would see 4294967196 where -100 was sent.
const TVK_RECT kRect{-100, -7, 640, 480};

// The numbers are spelled out here and not taken from kRect, so the two have to be changed
// together. Every check is an EXPECT, so one run reports all the sides that differ.
void ExpectRect(const TVK_RECT &r)
{
    EXPECT_EQ(r.left, -100);
    EXPECT_EQ(r.top, -7);
    EXPECT_EQ(r.width, 640u);
    EXPECT_EQ(r.height, 480u);
}

// The signals an inter-system request carries: full records under "list".
TYPED_RESOURCE_LIST InterSignals()
{
    // The list holds its entries by shared pointer, and ExpectInterSignals casts the entry back to
    // this type to reach output. The oid matches the signal that the inter-system rows put at the
    // end of their roads.
    auto s = std::make_shared<SIGNAL_RESOURCE>();
    s->oid = L"INTERTVK.S1";
    s->type = RT_SIGNAL;
    s->name = L"Camera";
    s->output = 3;
    TYPED_RESOURCE_LIST list;
    list.type = RT_SIGNAL;
    list.detail = true;
    list.entries = {s};
    return list;
}

// The ASSERTs leave only this helper. The row's check that called it goes on, although the test is
// already marked as failed.
void ExpectInterSignals(const TYPED_RESOURCE_LIST &list)
{
    EXPECT_EQ(list.type, RT_SIGNAL);
    EXPECT_TRUE(list.detail);
    ASSERT_EQ(list.entries.size(), 1u);
    // The cast gives null if the reader built some other kind of record for the entry, so the
    // pointer is asserted before its fields are read.
    auto s = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(list.entries.front());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->oid, L"INTERTVK.S1");
    EXPECT_EQ(s->name, L"Camera");
    EXPECT_EQ(s->output, 3);
}

// Table-driven: each row pairs a client writer with the master reader for the same request, and
// the loop at the end carries the row through text in between. A new request needs only a new row.
TEST(WindowCodecCross, RequestsWrittenByTheClientReadByTheMaster)
{
    // Shared by several rows, as the value written and as the value expected. The lambdas capture
    // it by reference, so it must outlive the loop that runs them, which being a local of the test
    // body ensures.
    WND_POLLING_INFO polling{L"S0", L"10", L"POLL1"};

    // The write step gets the bare record and appends its own "item" nodes, so a row decides how
    // many entries its request has. The check step gets the wrapped record and reads the whole
    // list from it.
    struct Row {
        const char *what;
        std::function<void(pugi::xml_node record)> write;
        std::function<void(wire::xmlprotocol_node &record)> check;
    };
    const std::vector<Row> rows = {
        {"open",
         [&](pugi::xml_node rec) {
             CREATE_WALL_WND_PARAM wall;
             wall.oid = L"W1";
             CREATE_WND_PARAM w;
             w.index = 7;
             w.type = 1;
             w.rect = kRect;
             w.style = 5;
             w.groupid = L"G1";
             w.spathroad = {Road(L"S1")};
             w.WallDesktopmode = 2;
             w.enableMark = true;
             w.monopolize = true;
             w.osd = std::make_shared<TVK_WND_OSD>();
             w.osd->osd = L"caption";
             w.pollingWndInfo = {polling};
             wall.window = {w};
             wall.closedHandles = {3, 4};
             wall.closedGroupIds = {L"GA"};
             wall.closedModeIds = {L"MA", L"MB"};
             wall.closedGroupPrefixes = {L"P-"};
             // Written from -1 and expected below as 0xFFFFFFFF: the same 32 bits, set through the
             // client's field and compared as unsigned on the master's side.
             wall.closeDesktopType = -1;
             xml_write_create_wall_wnd_param(rec.append_child("item"), wall);
         },
         [&](wire::xmlprotocol_node &rec) {
             // The plain open request goes through the same list reader as the inter-system create
             // further down. No signal list is written here, so only the create part is looked at.
             std::list<svc::INTER_CREATE_WND_PARAM> list;
             svc::xml_read_inter_create_list(rec, list);
             ASSERT_EQ(list.size(), 1u);
             const WALL_WND_CREATE_RECORD &c = list.front().create;
             EXPECT_EQ(c.oid, L"W1");
             // The window list sits behind something that can be empty, so it is asserted before
             // it is dereferenced. ASSERT works inside these lambdas because they return void; a
             // failure ends this row's check and the loop moves on to the next row.
             ASSERT_TRUE(c.windows);
             ASSERT_EQ(c.windows->size(), 1u);
             const WndCreateParmInner &w = c.windows->front();
             EXPECT_EQ(w.index, 7u);
             EXPECT_EQ(w.type, 1);
             ExpectRect(w.rect);
             EXPECT_EQ(w.style, 5u);
             EXPECT_EQ(w.groupid, L"G1");
             ASSERT_EQ(w.spathroad.size(), 1u);
             EXPECT_EQ(w.spathroad.front(), Road(L"S1"));
             EXPECT_EQ(w.WallDesktopmode, 2u);
             EXPECT_TRUE(w.enableMark);
             EXPECT_TRUE(w.monopolize);
             // The write step never sets this flag, so the row also shows that an untouched flag
             // arrives as false beside two that were set.
             EXPECT_FALSE(w.highResolution);
             ASSERT_TRUE(w.osd);
             EXPECT_EQ(w.osd->osd, L"caption");
             EXPECT_EQ(w.pollingWndInfo, std::list<WND_POLLING_INFO>{polling});
             // The extra parentheses keep the comma between 3 and 4 from splitting the macro's
             // arguments; the sets with a single element do without them. Comparing as sets leaves
             // the order on the wire out of the check.
             EXPECT_EQ(c.closedHandles, (std::set<std::uint32_t>{3, 4}));
             EXPECT_EQ(c.closedGroupIds, std::set<std::wstring>{L"GA"});
             EXPECT_EQ(c.closedModeIds, (std::set<std::wstring>{L"MA", L"MB"}));
             // The two sides name this field differently: closedGroupPrefixes in the client's
             // parameter arrives as closeByGroupPrefixes in the master's record.
             EXPECT_EQ(c.closeByGroupPrefixes, std::set<std::wstring>{L"P-"});
             EXPECT_EQ(c.closeDesktopType, 0xFFFFFFFFu);
         }},
        {"move",
         [&](pugi::xml_node rec) {
             // Two ways of naming the window in one request: the first entry gives a group and no
             // handle, the second a handle and no group. The order matters, as the check takes
             // them as front and back.
             MOVE_WND_PARAM byGroup;
             byGroup.groupid = L"G1";
             byGroup.rect = kRect;
             MOVE_WND_PARAM byHandle;
             byHandle.handle = 12;
             xml_write_move_wnd_entry(rec.append_child("item"), L"W1", {byGroup, byHandle});
         },
         [&](wire::xmlprotocol_node &rec) {
             std::list<svc::WALL_MOVE_WND_ENTRY> list;
             svc::xml_read_move_wnd_list(rec, list);
             ASSERT_EQ(list.size(), 1u);
             EXPECT_EQ(list.front().oid, L"W1");
             ASSERT_EQ(list.front().window->size(), 2u);
             const auto &a = list.front().window->front();
             // The handle was never set for this entry, so -1 is what a move addressed by group
             // carries in its place. It has to stay signed here, unlike handles elsewhere that are
             // compared as 0xFFFFFFFF.
             EXPECT_EQ(a.handle, -1);
             EXPECT_EQ(a.groupid, L"G1");
             ExpectRect(a.rect);
             EXPECT_EQ(list.front().window->back().handle, 12);
         }},
        {"replace",
         [&](pugi::xml_node rec) {
             REPLACED_WND_PARAM r;
             r.handle = 9;
             r.type = 2;
             r.spathroad = {Road(L"S2")};
             // The replaced id is S1 while the new signal and the end of the road are S2, so a
             // writer or reader that mixed up the two fields would fail the checks below.
             r.replacedid = L"S1";
             r.enableMark = true;
             r.signal = L"S2";
             r.highResolution = true;
             r.monopolize = true;
             r.ipvideoPriorReplace = true;
             r.flag = true;
             r.pollingWndInfo = {polling};
             r.groupid = L"G2";
             r.rect = kRect;
             r.WallDesktopmode = 3;
             r.enableOsd = L"auto";
             xml_write_replaced_wnd_entry(rec.append_child("item"), L"W1", {r});
         },
         [&](wire::xmlprotocol_node &rec) {
             std::list<svc::WALL_REPLACE_WND_ENTRY> list;
             svc::xml_read_replaced_wnd_list(rec, list);
             ASSERT_EQ(list.size(), 1u);
             ASSERT_EQ(list.front().window->size(), 1u);
             const auto &r = list.front().window->front();
             EXPECT_EQ(r.handle, 9);
             EXPECT_EQ(r.type, 2);
             EXPECT_EQ(r.spathroad, std::list<WND_SPATH_NODE>{Road(L"S2")});
             EXPECT_EQ(r.replacedid, L"S1");
             EXPECT_TRUE(r.enableMark);
             EXPECT_EQ(r.signal, L"S2");
             EXPECT_TRUE(r.highResolution);
             EXPECT_TRUE(r.monopolize);
             EXPECT_TRUE(r.ipvideoPriorReplace);
             EXPECT_TRUE(r.flag);
             EXPECT_EQ(r.pollingWndInfo, std::list<WND_POLLING_INFO>{polling});
             EXPECT_EQ(r.groupid, L"G2");
             ExpectRect(r.rect);
             EXPECT_EQ(r.WallDesktopmode, 3u);
             EXPECT_EQ(r.enableOsd, L"auto");
         }},
        {"polling",
         [&](pugi::xml_node rec) {
             SET_WND_POLLING_PARAM p;
             p.handle = 4;
             p.enablePause = true;
             p.pollingWndInfo = {polling};
             xml_write_wnd_polling_entry(rec.append_child("item"), L"W1", {p});
         },
         [&](wire::xmlprotocol_node &rec) {
             std::list<svc::WALL_POLLING_WND_ENTRY> list;
             svc::xml_read_wnd_polling_list(rec, list);
             ASSERT_EQ(list.size(), 1u);
             ASSERT_EQ(list.front().window->size(), 1u);
             const auto &p = list.front().window->front();
             EXPECT_EQ(p.handle, 4u);
             EXPECT_TRUE(p.enablePause);
             // Left unset by the write step, so pause and stop are told apart: one arrives true,
             // the other false.
             EXPECT_FALSE(p.pollingStop);
             EXPECT_EQ(p.pollingWndInfo, std::list<WND_POLLING_INFO>{polling});
         }},
        {"style",
         [&](pugi::xml_node rec) {
             // The values are handle, style and mask. The style has its top bit set, so as a
             // signed number it is -2147483647, and the master must get back 0x80000001. Likewise
             // the mask of -1 must come back as 0xFFFFFFFF.
             xml_write_wnd_style_entry(rec.append_child("item"), L"W1", {{5, std::int32_t(0x80000001u), -1}});
         },
         [&](wire::xmlprotocol_node &rec) {
             std::list<svc::WALL_STYLE_ENTRY> list;
             svc::xml_read_wnd_style_list(rec, list);
             ASSERT_EQ(list.size(), 1u);
             EXPECT_EQ(list.front().wallid, L"W1");
             ASSERT_EQ(list.front().style.size(), 1u);
             EXPECT_EQ(list.front().style.front().handle, 5u);
             EXPECT_EQ(list.front().style.front().style, 0x80000001u);
             EXPECT_EQ(list.front().style.front().mask, 0xFFFFFFFFu);
         }},
        {"close",
         [&](pugi::xml_node rec) {
             CLOSE_WND_PARAM p;
             p.oid = L"W1";
             p.window = {1, 2};
             p.group = {L"G-"};
             p.signal = {L"S1"};
             p.WallDesktopmode = 2;
             p.closeWndByGroupPrefix = true;
             p.force = true;
             p.subWindowType = L"sub";
             xml_write_close_wnd_param(rec.append_child("item"), p);
         },
         [&](wire::xmlprotocol_node &rec) {
             std::list<CLOSE_WND_PARAM> list;
             svc::xml_read_close_wnd_list(rec, list);
             ASSERT_EQ(list.size(), 1u);
             const auto &p = list.front();
             EXPECT_EQ(p.oid, L"W1");
             EXPECT_EQ(p.window, (std::set<std::uint32_t>{1, 2}));
             EXPECT_EQ(p.group, std::set<std::wstring>{L"G-"});
             EXPECT_EQ(p.signal, std::set<std::wstring>{L"S1"});
             EXPECT_EQ(p.WallDesktopmode, 2u);
             EXPECT_TRUE(p.closeWndByGroupPrefix);
             EXPECT_TRUE(p.force);
             EXPECT_EQ(p.subWindowType, L"sub");
         }},
        {"enumeration",
         [&](pugi::xml_node rec) {
             xml_write_enum_wnd_param(rec.append_child("item"), EnumWndParam{L"W1", true, 2, true});
             // A second item with a different fullspath value shows that the reader takes the flag
             // from each item and does not carry it over from the one before.
             xml_write_enum_wnd_param(rec.append_child("item"), EnumWndParam{L"W2", false, 0, true});
         },
         [&](wire::xmlprotocol_node &rec) {
             std::list<svc::EnumWndParam> list;
             svc::xml_read_enum_wnd_list(rec, list);
             ASSERT_EQ(list.size(), 2u);
             EXPECT_EQ(list.front().oid, L"W1");
             EXPECT_TRUE(list.front().fullspath);
             EXPECT_EQ(list.front().WallDesktopmode, 2u);
             EXPECT_TRUE(list.front().InterSignal);
             EXPECT_FALSE(list.back().fullspath);
         }},
        {"road query", [&](pugi::xml_node rec) { xml_write_spathroad_query(rec.append_child("item"), L"W1", {42}); },
         [&](wire::xmlprotocol_node &rec) {
             std::list<svc::QUERY_WINDOW_SPATHROAD_PARAM> list;
             svc::xml_read_spathroad_query_list(rec, list);
             ASSERT_EQ(list.size(), 1u);
             EXPECT_EQ(list.front().oid, L"W1");
             EXPECT_EQ(list.front().window, std::list<std::uint32_t>{42});
         }},
        {"inter-system create (0xA003)",
         [&](pugi::xml_node rec) {
             CREATE_WALL_WND_PARAM wall;
             wall.oid = L"W1";
             CREATE_WND_PARAM w;
             w.index = 7;
             // The road ends at the signal whose full record goes along as the third argument of
             // the writer, so the request names the signal and describes it too.
             w.spathroad = {Road(L"INTERTVK.S1")};
             wall.window.push_back(w);
             wall.closedHandles = {3};
             xml_write_inter_create_entry(rec.append_child("item"), wall, InterSignals());
         },
         [&](wire::xmlprotocol_node &rec) {
             std::list<svc::INTER_CREATE_WND_PARAM> list;
             svc::xml_read_inter_create_list(rec, list);
             ASSERT_EQ(list.size(), 1u);
             EXPECT_EQ(list.front().create.oid, L"W1");
             ASSERT_TRUE(list.front().create.windows);
             ASSERT_EQ(list.front().create.windows->size(), 1u);
             EXPECT_EQ(list.front().create.windows->front().index, 7u);
             EXPECT_EQ(list.front().create.closedHandles, std::set<std::uint32_t>{3});
             ExpectInterSignals(list.front().InterSignal);
         }},
        {"inter-system replace (0xA004)",
         [&](pugi::xml_node rec) {
             REPLACED_WND_PARAM r;
             // Here the handle is set to -1 by hand and the group names the target, so both must
             // survive the trip for the entry to keep its meaning.
             r.handle = -1;
             r.groupid = L"G1";
             r.spathroad = {Road(L"INTERTVK.S1")};
             xml_write_inter_replace_entry(rec.append_child("item"), L"W1", {r}, InterSignals());
         },
         [&](wire::xmlprotocol_node &rec) {
             std::list<svc::INTER_REPLACE_WND_PARAM> list;
             svc::xml_read_inter_replace_list(rec, list);
             ASSERT_EQ(list.size(), 1u);
             EXPECT_EQ(list.front().oid, L"W1");
             ASSERT_EQ(list.front().window.size(), 1u);
             EXPECT_EQ(list.front().window.front().handle, -1);
             EXPECT_EQ(list.front().window.front().groupid, L"G1");
             EXPECT_EQ(list.front().window.front().spathroad, std::list<WND_SPATH_NODE>{Road(L"INTERTVK.S1")});
             ExpectInterSignals(list.front().InterSignal);
         }},
        {"inter-system mode (0xA005)",
         [&](pugi::xml_node rec) {
             MODE_RESOURCE m;
             m.oid = L"M1";
             m.type = RT_MODE;
             m.name = L"Mode";
             m.wallid = L"W1";
             m.closeDesktopType = 2;
             MODE_WINDOW w;
             w.spathroad = {Road(L"INTERTVK.S1")};
             m.windows.window.push_back(w);
             xml_write_inter_mode_entry(rec.append_child("item"), m, InterSignals());
         },
         [&](wire::xmlprotocol_node &rec) {
             std::list<svc::INTER_MODE_RESOURCE> list;
             svc::xml_read_inter_mode_list(rec, list);
             ASSERT_EQ(list.size(), 1u);
             // The mode is held by pointer, so it is asserted before the reference below is taken
             // from it.
             ASSERT_TRUE(list.front().mode);
             const MODE_RESOURCE &m = *list.front().mode;
             EXPECT_EQ(m.oid, L"M1");
             EXPECT_EQ(m.name, L"Mode");
             EXPECT_EQ(m.wallid, L"W1");
             EXPECT_EQ(m.closeDesktopType, 2u);
             ASSERT_EQ(m.windows.window.size(), 1u);
             EXPECT_EQ(m.windows.window.front().spathroad, std::list<WND_SPATH_NODE>{Road(L"INTERTVK.S1")});
             ExpectInterSignals(list.front().InterSignal);
         }},
        {"echo start",
         [&](pugi::xml_node rec) { xml_write_echo_start_item(rec.append_child("item"), RT_WALL, L"W1", false); },
         [&](wire::xmlprotocol_node &rec) {
             std::list<svc::ECHO_START_ENTRY> list;
             svc::xml_read_echo_start_list(rec, list);
             ASSERT_EQ(list.size(), 1u);
             EXPECT_EQ(list.front().type, RT_WALL);
             EXPECT_EQ(list.front().oid, L"W1");
             EXPECT_FALSE(list.front().highResolution);
         }},
        {"apply mode",
         [&](pugi::xml_node rec) {
             xml_write_apply_mode2_param(rec.append_child("item"),
                                         APPLY_MODE2_PARAM{L"M1", RT_MODE, L"W1", L"W2", L"G", L"auto"});
         },
         [&](wire::xmlprotocol_node &rec) {
             std::list<svc::MODE_APPLY_ENTRY> list;
             svc::xml_read_apply_mode2_list(rec, list);
             ASSERT_EQ(list.size(), 1u);
             const auto &m = list.front();
             EXPECT_EQ(m.modeid, L"M1");
             EXPECT_EQ(m.type, RT_MODE);
             EXPECT_EQ(m.wallid, L"W1");
             EXPECT_EQ(m.newWallid, L"W2");
             EXPECT_EQ(m.groupid, L"G");
             EXPECT_EQ(m.enableOsd, L"auto");
         }},
    };
    // The steps depend on their order: write fills the tree, Reparse turns it into text and back,
    // and Node then wraps the new record. Each row starts with a fresh document, so nothing leaks
    // from one request into the next, and the trace puts the row's name on any failure.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        Doc d;
        row.write(d.record);
        d.Reparse();
        // Kept in a variable because check takes a non-const reference, which cannot bind to a
        // temporary.
        auto node = d.Node();
        row.check(node);
    }
}

// The master's answer written into a reply's "record", handed to the client's
// reader as text would bring it.
template <class Write> pugi::xml_document Answer(Write &&write)
{
    // Only the parsed copy is returned; the tree the writer filled dies here. The caller must keep
    // the result in a variable, since the nodes taken from it point into it.
    pugi::xml_document doc;
    wire::xmlprotocol_node record(doc.append_child("response").append_child("record"), 1);
    write(record);
    std::ostringstream out;
    doc.print(out, "", pugi::format_raw);
    pugi::xml_document again;
    again.load_string(out.str().c_str());
    return again;
}

// Takes a non-const reference, so a temporary document, whose nodes would dangle, cannot be
// passed. If a level is missing, pugi gives back a null node and the chain does not crash.
pugi::xml_node FirstItem(pugi::xml_document &d) { return d.child("response").child("record").child("item"); }

TEST(WindowCodecCross, AnswersWrittenByTheMasterReadByTheClient)
{
    {
        SCOPED_TRACE("open results with index");
        // The master's result type and the client's share a name but not their fields: oid and
        // window here are read as wallid and open below.
        svc::WALL_WND_OPRESULT<WndOpresultIndex> wall;
        wall.oid = L"W1";
        // Needs more than 32 bits. Cut down to 32 it would read as 1, so the comparison below
        // fails if either side narrows the status. The entry's own status is chosen the same way
        // and would shrink to 0x100A.
        wall.status = 0x1000100000001ull;
        WndOpresultIndex a;
        a.index = 3;
        a.handle = 0xFFFFFFFFu;
        a.status = 0x100010000100Aull;
        wall.window = {a};
        auto doc =
            Answer([&](wire::xmlprotocol_node &rec) { svc::xml_write_wall_opresult_list(rec, std::list{wall}); });
        WALL_WND_OPRESULT<WndOpresultIndex> read;
        xml_read_wall_opresult(FirstItem(doc), read);
        EXPECT_EQ(read.wallid, L"W1");
        EXPECT_EQ(read.status, wall.status);
        ASSERT_EQ(read.open.size(), 1u);
        EXPECT_EQ(read.open.front().index, 3u);
        EXPECT_EQ(read.open.front().handle, 0xFFFFFFFFu);
        EXPECT_EQ(read.open.front().status, a.status);
    }
    {
        SCOPED_TRACE("close results as trees");
        svc::WALL_WND_OPRESULT<WndOpResultTreePtr> wall;
        wall.oid = L"W1";
        auto t = std::make_unique<WndOpResultTree>();
        t->handle = 8;
        t->status = 5;
        t->window = std::make_shared<TVK_BASE_WINDOW>();
        t->window->rect = kRect;
        // The tree is moved into the list and t is empty afterwards, which is why the checks below
        // compare with plain numbers and not with t.
        wall.window.push_back(std::move(t));
        // This case skips Answer: the writer for a single wall fills an item directly, and the
        // client reads that same tree without a trip through text.
        pugi::xml_document doc;
        {
            wire::xmlprotocol_node item(doc.append_child("item"), 1);
            svc::xml_write_wall_opresult(item, wall);
        }
        // The master writes trees, the client reads flat results. Only handle and status are
        // compared; the window rectangle is filled on the writing side alone.
        WALL_WND_OPRESULT<WndOpResult> read;
        xml_read_wall_opresult(doc.child("item"), read);
        ASSERT_EQ(read.open.size(), 1u);
        EXPECT_EQ(read.open.front().handle, 8u);
        EXPECT_EQ(read.open.front().status, 5u);
    }
    {
        SCOPED_TRACE("the records library's result writers");
        pugi::xml_document doc;
        pugi::xml_node item = doc.append_child("item");
        // The wall's own attributes and the "window" node are built by hand, because the writers
        // under test each fill just one result entry.
        item.append_attribute("oid").set_value("W2");
        item.append_attribute("status").set_value("1");
        pugi::xml_node window = item.append_child("window");
        WndOpResult plain;
        plain.handle = 4;
        // The largest unsigned 64-bit value, which a signed 64-bit reading could not hold.
        plain.status = 18446744073709551615ull;
        xml_write_opresult(window.append_child("item"), plain);
        WndOpresultIndex indexed;
        indexed.index = 2;
        indexed.handle = 6;
        xml_write_opresult(window.append_child("item"), indexed);
        // Both entries are read as the indexed type, although the first was written without an
        // index; for that one only the status is checked.
        WALL_WND_OPRESULT<WndOpresultIndex> read;
        xml_read_wall_opresult(item, read);
        EXPECT_EQ(read.wallid, L"W2");
        EXPECT_EQ(read.status, 1u);
        ASSERT_EQ(read.open.size(), 2u);
        EXPECT_EQ(read.open.front().status, plain.status);
        EXPECT_EQ(read.open.back().index, 2u);
        EXPECT_EQ(read.open.back().handle, 6u);
    }
    {
        SCOPED_TRACE("roads");
        svc::WALL_WINDOW_SPATHROAD wall;
        wall.oid = L"W1";
        wall.status = 2;
        // The values are handle, status and road. The handle of 42 and status of 7 differ from the
        // wall's status of 2, so a value taken from the wrong level would be noticed.
        wall.window.push_back(svc::WINDOW_SPATHROAD{42, 7, {Road(L"S1")}});
        auto doc = Answer(
            [&](wire::xmlprotocol_node &rec) { svc::xml_write_wall_window_spathroad_list(rec, std::list{wall}); });
        WALL_WINDOW_SPATHROAD read;
        xml_read_wall_window_spathroad(FirstItem(doc), read);
        EXPECT_EQ(read.oid, L"W1");
        EXPECT_EQ(read.status, 2u);
        ASSERT_EQ(read.window.size(), 1u);
        EXPECT_EQ(read.window.front().handle, 42u);
        EXPECT_EQ(read.window.front().status, 7u);
        EXPECT_EQ(read.window.front().spathroad, std::list<WND_SPATH_NODE>{Road(L"S1")});
    }
    {
        SCOPED_TRACE("enumeration");
        auto wall = std::make_unique<svc::ENUM_WND_LIST>();
        wall->oid = L"W1";
        TVK_WINDOW w;
        w.handle = 11;
        w.rect = kRect;
        w.groupid = L"G1";
        w.spathroad = {Road(L"S1")};
        wall->window = {w};
        std::list<std::unique_ptr<svc::ENUM_WND_LIST>> list;
        // The list holds unique pointers, which cannot be copied out of a braced list, so the
        // entry is moved in after the list is made.
        list.push_back(std::move(wall));
        auto doc = Answer([&](wire::xmlprotocol_node &rec) { svc::xml_write_enum_wnd_list(rec, list); });
        WALL_WINDOW_LIST<TVK_WINDOW_PTR> read;
        xml_read_wall_window_list(FirstItem(doc), read);
        EXPECT_EQ(read.oid, L"W1");
        ASSERT_EQ(read.window.size(), 1u);
        ASSERT_TRUE(read.window.front());
        EXPECT_EQ(read.window.front()->handle, 11u);
        ExpectRect(read.window.front()->rect);
        EXPECT_EQ(read.window.front()->groupid, L"G1");
        EXPECT_EQ(read.window.front()->spathroad, std::list<WND_SPATH_NODE>{Road(L"S1")});
        // The same answer is read a second time into a list that holds windows by value, so both
        // forms of the client's reader are covered by one document.
        WALL_WINDOW_LIST<TVK_WINDOW> byValue;
        xml_read_wall_window_list(FirstItem(doc), byValue);
        ASSERT_EQ(byValue.window.size(), 1u);
        EXPECT_EQ(byValue.window.front().handle, 11u);
    }
    {
        SCOPED_TRACE("mode results");
        MODE_WND_OPRESULT<WndOpResultTreePtr> mode;
        mode.oid = L"M1";
        // Also wider than 32 bits; cut short it would read as 0x100B.
        mode.status = 0x500010000100Bull;
        mode.wallid = L"W1";
        pugi::xml_document doc;
        xml_write_mode_opresult(doc.append_child("item"), mode);
        MODE_APPLY_RESULT read;
        xml_read_mode_apply_result(doc.child("item"), read);
        EXPECT_EQ(read.oid, L"M1");
        EXPECT_EQ(read.status, mode.status);
        EXPECT_EQ(read.wallid, L"W1");
    }
}

// The target is filled before the read, to show what the reader does with old contents: the list
// is brought to the number of items, an attribute that is present but empty gives zero, and a
// missing one leaves the old value alone.
TEST(WindowCodecCross, ResultListsFollowTheListRule)
{
    pugi::xml_document doc;
    // Three items, three cases for status: missing, empty and set to 9. The last item's handle of
    // -1 has to come back as 0xFFFFFFFF.
    doc.load_string("<item oid=\"W\" status=\"\"><window><item handle=\"1\"/><item handle=\"2\" status=\"\"/>"
                    "<item handle=\"-1\" status=\"9\"/></window></item>");
    WALL_WND_OPRESULT<WndOpResult> read;
    read.status = 77;
    // Five entries against three items in the text, so the reader must drop the two left over. The
    // first entry gets 55 as a mark: finding it again after the read shows that entries are reused
    // and not rebuilt.
    read.open.resize(5);
    read.open.front().status = 55;
    xml_read_wall_opresult(doc.child("item"), read);
    EXPECT_EQ(read.status, 0u); // present but empty
    ASSERT_EQ(read.open.size(), 3u);
    EXPECT_EQ(read.open.front().status, 55u); // missing: the entry's value stays
    EXPECT_EQ(read.open.front().handle, 1u);
    EXPECT_EQ(std::next(read.open.begin())->status, 0u);
    EXPECT_EQ(read.open.back().handle, 0xFFFFFFFFu);
    EXPECT_EQ(read.open.back().status, 9u);
}

} // namespace
