// End-to-end tests of the joined-system requests (0xA001 to 0xA005) and of
// windows on a joined system's wall, against the real QSV_Service with the
// resource manager's fake "INTERTVK." database as its inter-system plug-in:
// only the link's account is served, only records under the inter-system
// prefix enter the cache, and opens and closes on an "INTERTVK." wall reach
// the plug-in translated.
#include "master_client.h"
#include "record_requests.h"
#include "request_docs.h"

#include "handlers/joined_handlers.h"

#include <QSV_ResourceRecords/Redundancy.h>
#include <QSV_ResourceRecords/ResourceXml.h>

#include <QSV_CommonHelper/EnumTables.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>

using namespace qsvtest;

namespace {

using handlertest::Decimal;
using handlertest::Req;

// A 1 x 4 wall of 1920 x 1080 cells without devices.
const std::string kJoinedWallSql =
    "INSERT INTO RT_WALL (OID, NAME, [ROW], [COLUMN], WIDTH, HEIGHT, GROUPID, WHOLEWIDTH, WHOLEHEIGHT, UINTID) "
    "VALUES ('RT_WALL.w1', 'w1', 1, 4, 1920, 1080, 'RT_WALL.ROOT.ID', 7680, 1080, 81001);";

std::shared_ptr<TVK_RESOURCE> Signal(const std::wstring &id)
{
    auto s = std::make_shared<SIGNAL_RESOURCE>();
    s->oid = id;
    s->type = RT_SIGNAL;
    s->name = id;
    return s;
}

// One window entry per wall: each window shows the signal named (one road
// node); the entry carries the sender's signal records.
struct Entry {
    std::wstring wall;
    std::vector<std::wstring> signals;
    std::vector<std::wstring> interSignals;
};

std::string CreateBody(const std::vector<Entry> &entries)
{
    WALL_WND_CREATE_LIST list;
    for (const auto &e : entries) {
        auto &c = list.emplace_back();
        c.oid = e.wall;
        c.windows = std::make_shared<std::list<WndCreateParmInner>>();
        uint32_t i = 0;
        for (const auto &s : e.signals) {
            WndCreateParmInner &w = c.windows->emplace_back();
            w.index = i++;
            w.type = 2; // WT_DSP
            w.rect = {0, 0, 1920, 1080};
            WND_SPATH_NODE n;
            n.src.oid = s;
            n.src.type = RT_SIGNAL;
            w.spathroad.push_back(n);
        }
    }
    pugi::xml_document doc;
    auto root = doc.append_child("request");
    root.append_attribute("version") = 1;
    auto record = root.append_child("record");
    xml_write_wall_wnd_create_list(record, list);
    auto e = entries.begin();
    for (auto item = record.child("item"); item && e != entries.end(); item = item.next_sibling("item"), ++e) {
        TYPED_RESOURCE_LIST inter;
        inter.type = RT_SIGNAL;
        inter.detail = true;
        for (const auto &id : e->interSignals)
            inter.entries.push_back(Signal(id));
        xml_write_tresource_list(item.append_child("InterSignal"), inter);
    }
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    return out.str();
}

class JoinedSystems : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (WithLinkPlugin())
            run.extraResDB = {FURTHER_RESDB};
        run.seedSql = SeedUserSql("linker", "pw-link", true, {"inter-system-link"}) + "\n" +
                      SeedUserSql("plain", "pw-plain", true, {"admin-options"}) + "\n" + kJoinedWallSql;
        ASSERT_TRUE(run.Start(ServerItems())) << run.service.Output();
        ASSERT_TRUE(link.Connect(run.port));
        ASSERT_EQ(*link.Login("linker", "pw-link").status, Master(0));
        ASSERT_TRUE(admin.Connect(run.port));
        ASSERT_EQ(*admin.Login(kAdminName, kAdminPassword).status, Master(0));
    }
    // Configuration items of the master's start.
    virtual std::string ServerItems() const { return {}; }
    // Whether the fake inter-system plug-in is installed.
    virtual bool WithLinkPlugin() const { return true; }

    MasterRun run;
    MasterClient link;
    MasterClient admin;
};

// No inter-system plug-in takes the link's calls.
class JoinedSystemsWithoutPlugin : public JoinedSystems {
protected:
    bool WithLinkPlugin() const override { return false; }
};

// The master writes its layout snapshot after window operations.
class JoinedSystemsWithSnapshots : public JoinedSystems {
protected:
    std::string ServerItems() const override { return "<item oid=\"Snapshot\" value=\"enable\"/>"; }
    std::filesystem::path Snapshot() const { return run.dir.path() / "snapshot.xml"; }
};

} // namespace

// Any other account gets the refusal for every code, before its body is
// read; the link's account (and the administrator) are served.
TEST_F(JoinedSystems, OnlyTheLinksAccountIsServed)
{
    MasterClient plain;
    ASSERT_TRUE(plain.Connect(run.port));
    ASSERT_EQ(*plain.Login("plain", "pw-plain").status, Master(0));
    const std::string release = Req("");
    const std::string create = CreateBody({{L"DVR_WALL_ID", {}, {L"INTERTVK.RT_SIGNAL.p"}}});
    for (std::uint32_t code : {0xA001u, 0xA002u, 0xA003u, 0xA004u, 0xA005u}) {
        Reply r = plain.Request(code, code == 0xA003 ? create : release);
        ASSERT_TRUE(r.status) << std::hex << code;
        EXPECT_EQ(*r.status, Master(0x1012)) << std::hex << code << ": " << r.xml;
    }
    // The refused create cached nothing: the record is unknown.
    Reply query = admin.Request(0x2005, Req("<item type=\"RT_SIGNAL\" oid=\"INTERTVK.RT_SIGNAL.p\"/>"));
    EXPECT_EQ(query.xml.find("oid=\"INTERTVK.RT_SIGNAL.p\""), std::string::npos) << query.xml;

    Reply served = link.Request(0xA002, release);
    ASSERT_TRUE(served.status);
    EXPECT_EQ(*served.status, 0u) << "0xA002 answers 0 in both halves: " << served.xml;
    Reply byAdmin = admin.Request(0xA002, release);
    ASSERT_TRUE(byAdmin.status);
    EXPECT_EQ(*byAdmin.status, 0u) << byAdmin.xml;
}

// The sender's signal records: those under the inter-system prefix are
// cached and announced once; a record under one of this master's own ids is
// dropped, neither announced nor found afterwards.
TEST_F(JoinedSystems, OnlyPrefixedSignalsAreCachedAndAnnouncedOnce)
{
    MessageClient watcher;
    ASSERT_TRUE(watcher.Connect(run.port + 1));
    ASSERT_EQ(*watcher.Login(kAdminName, kAdminPassword).status, Master(0));
    watcher.ReadUntil(0, 300);

    const std::string body = CreateBody({{L"DVR_WALL_ID", {}, {L"INTERTVK.RT_SIGNAL.cam", L"RT_SIGNAL.sneaked"}}});
    Reply first = link.Request(0xA003, body);
    ASSERT_TRUE(first.status);
    EXPECT_EQ(*first.status, Master(0)) << "the recorder wall opens nothing: " << first.xml;
    auto pushed = watcher.ReadUntil(0, 1500);
    size_t adds = 0;
    for (const auto &m : pushed) {
        if (m.code != 0x10101)
            continue;
        ++adds;
        EXPECT_NE(m.xml.find("INTERTVK.RT_SIGNAL.cam"), std::string::npos) << m.xml;
        EXPECT_EQ(m.xml.find("sneaked"), std::string::npos) << m.xml;
    }
    EXPECT_EQ(adds, 1u);

    // Sent again: cached already, not announced again.
    Reply second = link.Request(0xA003, body);
    ASSERT_TRUE(second.status);
    for (const auto &m : watcher.ReadUntil(0, 1000))
        EXPECT_NE(m.code, 0x10101u) << m.xml;

    // The cached record is found by id.
    Reply cam = admin.Request(0x2005, Req("<item type=\"RT_SIGNAL\" oid=\"INTERTVK.RT_SIGNAL.cam\"/>"));
    EXPECT_NE(cam.xml.find("oid=\"INTERTVK.RT_SIGNAL.cam\""), std::string::npos) << cam.xml;
}

// The walls of a create: an unknown wall fails alone with 0x2011, the
// preview wall is not bound, the recorder wall does nothing; replace
// entries of unknown walls go to the multi-device walls instead.
TEST_F(JoinedSystems, CreateAndReplaceEntriesPerWall)
{
    Reply r = link.Request(0xA003, CreateBody({{L"RT_WALL.nowhere", {L"RT_SIGNAL.a"}, {}},
                                               {L"PREVIEW_ID", {L"RT_SIGNAL.a"}, {}},
                                               {L"DVR_WALL_ID", {L"RT_SIGNAL.a"}, {}}}));
    ASSERT_TRUE(r.status);
    EXPECT_EQ(*r.status, Master(1)) << r.xml;
    EXPECT_NE(r.xml.find(Decimal(Master(0x2011))), std::string::npos) << r.xml;
    EXPECT_NE(r.xml.find(Decimal(Master(0x1016))), std::string::npos) << r.xml;

    Reply replaced = link.Request(
        0xA004, Req("<item oid=\"RT_WALL.nowhere\"><window><item handle=\"7\"/></window><InterSignal/></item>"));
    ASSERT_TRUE(replaced.status);
    EXPECT_EQ(replaced.xml.find(Decimal(Master(0x2011))), std::string::npos) << replaced.xml;
    EXPECT_NE(*replaced.status, Master(0x1012)) << replaced.xml;

    Reply modes = link.Request(0xA005, Req("<item type=\"RT_MODE\" oid=\"RT_MODE.m\"><wallid>RT_WALL.nowhere</wallid>"
                                           "<InterSignal/></item>"));
    ASSERT_TRUE(modes.status);
    EXPECT_NE(*modes.status, Master(0x1012)) << modes.xml;
}

// 0xA001: a signal the link knows answers its linked record; a signal
// without a linked form fails the request (no preview output here).
TEST_F(JoinedSystems, ResourcesBySignalPath)
{
    ASSERT_EQ(*link.Request(0xA003, CreateBody({{L"DVR_WALL_ID", {}, {L"INTERTVK.RT_SIGNAL.cam"}}})).status, Master(0));
    Reply known = link.Request(0xA001, Req("<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.cam\"/>"));
    ASSERT_TRUE(known.status);
    EXPECT_EQ(*known.status, Master(0)) << known.xml;
    EXPECT_NE(known.xml.find("INTERTVK.RT_SIGNAL.cam"), std::string::npos) << known.xml;

    Reply unknown = link.Request(0xA001, Req("<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.cam\"/>"
                                             "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.nolink\"/>"));
    ASSERT_TRUE(unknown.status);
    EXPECT_EQ(*unknown.status, Master(1)) << unknown.xml;
}

// An open on a joined system's wall goes to the inter-system plug-in with
// each road translated: a local signal takes its linked form (and its record
// travels along), a linked signal nobody knows fails that window alone with
// {0x1003, 0x80001}; a close goes the same way.
TEST_F(JoinedSystems, OpenAndCloseOnAJoinedWall)
{
    // The link learns the linked form of the local signal "RT_SIGNAL.cam".
    ASSERT_EQ(*link.Request(0xA003, CreateBody({{L"DVR_WALL_ID", {}, {L"INTERTVK.RT_SIGNAL.cam"}}})).status, Master(0));
    Reply open = admin.Request(
        0x3001, CreateBody({{L"INTERTVK.RT_WALL.x", {L"RT_SIGNAL.cam", L"INTERTVK.RT_SIGNAL.unknown"}, {}}}));
    ASSERT_TRUE(open.status);
    EXPECT_EQ(*open.status, Master(1)) << open.xml;
    EXPECT_NE(open.xml.find(Decimal((0x80001ull << 32) | 0x1003)), std::string::npos) << open.xml;
    // The plug-in's window: 0x7000 + 0x100 x one record sent, first place,
    // and its status 0 says its road named the linked form.
    EXPECT_NE(open.xml.find("handle=\"" + Decimal(0x7100) + "\""), std::string::npos) << open.xml;
    EXPECT_EQ(open.xml.find(Decimal(Master(0x3333))), std::string::npos) << open.xml;

    // A replace goes the same way: a window without a road passes as it is.
    Reply replaced =
        admin.Request(0x3010, Req("<item oid=\"INTERTVK.RT_WALL.x\"><window><item handle=\"12\"/></window></item>"));
    ASSERT_TRUE(replaced.status);
    EXPECT_EQ(*replaced.status, Master(0)) << replaced.xml;
    EXPECT_NE(replaced.xml.find("handle=\"12\""), std::string::npos) << replaced.xml;

    Reply close = admin.Request(0x3003, Req("<item oid=\"INTERTVK.RT_WALL.x\"><window><item>5</item>"
                                            "<item>70000</item></window></item>"));
    ASSERT_TRUE(close.status);
    EXPECT_EQ(*close.status, Master(1)) << close.xml;
    EXPECT_NE(close.xml.find(Decimal(Master(0x3001))), std::string::npos) << close.xml;
    EXPECT_EQ(close.xml.find(Decimal(Master(0x2011))), std::string::npos) << close.xml;
}

// An open on an "INTERTVK." wall that no joined system holds: the link
// answers nothing for its windows, so the request fails as "wall not found"
// instead of answering success with no window.
TEST_F(JoinedSystems, AnOpenOnAWallNoJoinedSystemHoldsFails)
{
    ASSERT_EQ(*link.Request(0xA003, CreateBody({{L"DVR_WALL_ID", {}, {L"INTERTVK.RT_SIGNAL.cam"}}})).status, Master(0));
    Reply open = admin.Request(0x3001, CreateBody({{L"INTERTVK.RT_WALL.nowhere", {L"RT_SIGNAL.cam"}, {}}}));
    ASSERT_TRUE(open.status);
    EXPECT_EQ(*open.status, Master(1)) << open.xml;
    EXPECT_NE(open.xml.find(Decimal(Master(0x2011))), std::string::npos) << open.xml;
}

// Windows that name no wall: one whose output is a joined system's device
// goes to the link (the plug-in's answer, with the signal's record sent
// along), one whose signal cannot be given to the link fails alone with
// {0x1003, 0x80001}, and one on this master's own device stays for the
// multi-device walls here, though its signal has a linked form. A replace of a joined system's multi-device
// window goes to the link the same way, and the replace leaves a snapshot.
TEST_F(JoinedSystemsWithSnapshots, MultiDeviceWindowsOfJoinedSystemsGoThroughTheLink)
{
    ASSERT_EQ(*link.Request(0xA003, CreateBody({{L"DVR_WALL_ID", {}, {L"INTERTVK.RT_SIGNAL.cam"}}})).status, Master(0));
    Reply open =
        admin.Request(0x3001, OpenMDeviceWindowsBody({{L"INTERTVK.RT_SIGNAL.cam", L"INTERTVK.RT_MDEVICE.far"},
                                                      {L"INTERTVK.RT_SIGNAL.unknown", L"INTERTVK.RT_MDEVICE.far"},
                                                      {L"RT_SIGNAL.cam", L"RT_MDEVICE.here"}}));
    ASSERT_TRUE(open.status);
    EXPECT_EQ(*open.status, Master(1)) << open.xml;
    // The plug-in got one window, with one signal record: 0x7000 + 0x100,
    // first place, status 0 (its road names the linked signal).
    EXPECT_NE(open.xml.find("handle=\"" + Decimal(0x7100) + "\""), std::string::npos) << open.xml;
    EXPECT_EQ(open.xml.find("handle=\"" + Decimal(0x7101) + "\""), std::string::npos) << open.xml;
    EXPECT_EQ(open.xml.find(Decimal(Master(0x3333))), std::string::npos)
        << "a local window reached the link: " << open.xml;
    EXPECT_NE(open.xml.find(Decimal((0x80001ull << 32) | 0x1003)), std::string::npos) << open.xml;

    // The open gave the temporary record back: the link teaches it again.
    ASSERT_EQ(*link.Request(0xA003, CreateBody({{L"DVR_WALL_ID", {}, {L"INTERTVK.RT_SIGNAL.cam"}}})).status, Master(0));
    std::filesystem::remove(Snapshot());
    std::string replaceBody;
    {
        pugi::xml_document doc;
        auto root = doc.append_child("request");
        root.append_attribute("version") = 1;
        auto item = root.append_child("record").append_child("item");
        item.append_attribute("oid") = "";
        auto w = item.append_child("window").append_child("item");
        w.append_attribute("handle") = 12;
        WND_SPATH_NODE hop;
        hop.src.oid = L"INTERTVK.RT_SIGNAL.cam";
        hop.src.type = RT_SIGNAL;
        hop.dest.oid = L"INTERTVK.RT_MDEVICE.far";
        hop.dest.type = RT_MDEVICE;
        hop.dest.channel = 1;
        xml_write_spathroad(rr::Out(w.append_child("spathroad")), {hop});
        replaceBody = SaveRequest(doc);
    }
    Reply replaced = admin.Request(0x3010, replaceBody);
    ASSERT_TRUE(replaced.status);
    EXPECT_EQ(*replaced.status, Master(0)) << replaced.xml;
    EXPECT_NE(replaced.xml.find("handle=\"12\""), std::string::npos) << "the plug-in's answer: " << replaced.xml;
    EXPECT_TRUE(std::filesystem::exists(Snapshot()));
}

namespace {

struct ReplacedWnd {
    int handle;
    const wchar_t *signal;
    const wchar_t *output;
};

// 0x3010 of windows on no wall: each window's new road one hop from the
// signal to channel 1 of the output.
std::string ReplaceOnNoWallBody(const std::vector<ReplacedWnd> &windows)
{
    pugi::xml_document doc;
    auto root = doc.append_child("request");
    root.append_attribute("version") = 1;
    auto item = root.append_child("record").append_child("item");
    item.append_attribute("oid") = "";
    auto list = item.append_child("window");
    for (const ReplacedWnd &r : windows) {
        auto w = list.append_child("item");
        w.append_attribute("handle") = r.handle;
        WND_SPATH_NODE hop;
        hop.src.oid = r.signal;
        hop.src.type = RT_SIGNAL;
        hop.dest.oid = r.output;
        hop.dest.type = RT_MDEVICE;
        hop.dest.channel = 1;
        xml_write_spathroad(rr::Out(w.append_child("spathroad")), {hop});
    }
    return SaveRequest(doc);
}

// The status of the answer's entry for the windows on no wall.
std::optional<std::uint64_t> NoWallEntryStatus(const std::string &xml)
{
    pugi::xml_document answer;
    if (!answer.load_string(xml.c_str()))
        return std::nullopt;
    const pugi::xml_node entry = answer.select_node("//record/item[@oid='']").node();
    if (!entry)
        return std::nullopt;
    return entry.attribute("status").as_ullong();
}

} // namespace

// A replace of windows on no wall: the joined system's window goes to the
// link first (its signal's linked record still there), and a window of this
// master's that fails here fails the entry and the request, though the
// link answered its own window with success.
TEST_F(JoinedSystems, AMultiDeviceReplaceFailingHereFailsWhateverTheLinkAnswers)
{
    ASSERT_EQ(*link.Request(0xA003, CreateBody({{L"DVR_WALL_ID", {}, {L"INTERTVK.RT_SIGNAL.cam"}}})).status, Master(0));
    // Window 13 is no window here, so it would open here, which it cannot
    // (a signal this master does not store).
    Reply replaced =
        admin.Request(0x3010, ReplaceOnNoWallBody({{12, L"INTERTVK.RT_SIGNAL.cam", L"INTERTVK.RT_MDEVICE.far"},
                                                   {13, L"RT_SIGNAL.nowhere", L"RT_MDEVICE.here"}}));
    ASSERT_TRUE(replaced.status);
    EXPECT_EQ(*replaced.status, Master(1)) << replaced.xml;
    EXPECT_NE(replaced.xml.find("handle=\"12\" status=\"" + Decimal(Master(0)) + "\""), std::string::npos)
        << "the link's answer: " << replaced.xml;
    EXPECT_EQ(NoWallEntryStatus(replaced.xml), Master(1)) << replaced.xml;
}

// The joined system's part of a replace on no wall fails without a window
// answer (no plug-in takes the call): the entry and the request fail, though
// this master's window was replaced.
namespace {
// A multi-device RT_MDEVICE.md2 fed by RT_SIGNAL.s1, and a window of s1 on
// it opened here: the window's id (0 when it did not open).
int OpenOnMd2(MasterClient &admin)
{
    Reply added = admin.Request(
        0x2006, "<request version=\"1\"><record><item type=\"RT_SIGNAL\" detail=\"true\" groupid=\"\"><list>"
                "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.s1\" name=\"s1\"/></list></item>"
                "<item type=\"RT_MDEVICE\" detail=\"true\" groupid=\"\"><list>"
                "<item type=\"RT_MDEVICE\" oid=\"RT_MDEVICE.md2\" name=\"md2\"><inport><item logicno=\"1\">"
                "<headwater><item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.s1\"/></headwater></item></inport></item>"
                "</list></item></record></request>");
    EXPECT_EQ(added.status, Master(0)) << added.xml;
    Reply here = admin.Request(0x3001, OpenMDeviceWindowsBody({{L"RT_SIGNAL.s1", L"RT_MDEVICE.md2"}}));
    EXPECT_EQ(here.status, Master(0)) << here.xml;
    pugi::xml_document opened;
    if (!here.status || *here.status != Master(0) || !opened.load_string(here.xml.c_str()))
        return 0;
    return opened.select_node("//window/item[@handle]").node().attribute("handle").as_int();
}
} // namespace

TEST_F(JoinedSystemsWithoutPlugin, AMultiDeviceReplaceFailsWhenTheLinkCannotTakeItsPart)
{
    const int handle = OpenOnMd2(admin);
    ASSERT_GT(handle, 0);

    // The link learns the linked record, so the window translates for it.
    ASSERT_EQ(*link.Request(0xA003, CreateBody({{L"DVR_WALL_ID", {}, {L"INTERTVK.RT_SIGNAL.cam"}}})).status, Master(0));
    Reply replaced =
        admin.Request(0x3010, ReplaceOnNoWallBody({{12, L"INTERTVK.RT_SIGNAL.cam", L"INTERTVK.RT_MDEVICE.far"},
                                                   {handle, L"RT_SIGNAL.s1", L"RT_MDEVICE.md2"}}));
    ASSERT_TRUE(replaced.status);
    EXPECT_EQ(*replaced.status, Master(1)) << replaced.xml;
    EXPECT_EQ(NoWallEntryStatus(replaced.xml), Master(1)) << replaced.xml;
    EXPECT_EQ(replaced.xml.find("handle=\"12\""), std::string::npos) << "no answer of the link: " << replaced.xml;
    EXPECT_NE(replaced.xml.find("handle=\"" + std::to_string(handle) + "\" status=\"" + Decimal(Master(0)) + "\""),
              std::string::npos)
        << "replaced here: " << replaced.xml;
}

// Listing the windows on no wall with other systems' windows asked for:
// with no link to list them, this master's own windows are still answered.
TEST_F(JoinedSystemsWithoutPlugin, ListingWindowsOnNoWallKeepsOursWhenNoLinkListsTheOthers)
{
    const int handle = OpenOnMd2(admin);
    ASSERT_GT(handle, 0);
    Reply listed = admin.Request(0x3005, Req("<item oid=\"\" InterSignal=\"true\"/>"));
    ASSERT_TRUE(listed.status);
    EXPECT_EQ(*listed.status, Master(0)) << listed.xml;
    EXPECT_NE(listed.xml.find("handle=\"" + std::to_string(handle) + "\""), std::string::npos) << listed.xml;
}

// A multi-device window the link passes over unanswered (no joined system
// holds its output) did not open: the request fails, also when the windows
// opened here and on the link succeed.
TEST_F(JoinedSystems, AMultiDeviceWindowTheLinkLeavesUnansweredFailsTheOpen)
{
    // A multi-device of this master, fed by a signal of its own.
    Reply added = admin.Request(
        0x2006, "<request version=\"1\"><record><item type=\"RT_SIGNAL\" detail=\"true\" groupid=\"\"><list>"
                "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.s1\" name=\"s1\"/></list></item>"
                "<item type=\"RT_MDEVICE\" detail=\"true\" groupid=\"\"><list>"
                "<item type=\"RT_MDEVICE\" oid=\"RT_MDEVICE.md2\" name=\"md2\"><inport><item logicno=\"1\">"
                "<headwater><item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.s1\"/></headwater></item></inport></item>"
                "</list></item></record></request>");
    ASSERT_TRUE(added.status);
    ASSERT_EQ(*added.status, Master(0)) << added.xml;
    Reply here = admin.Request(0x3001, OpenMDeviceWindowsBody({{L"RT_SIGNAL.s1", L"RT_MDEVICE.md2"}}));
    ASSERT_TRUE(here.status);
    ASSERT_EQ(*here.status, Master(0)) << "a window opens here alone: " << here.xml;
    struct Case {
        const char *what;
        std::vector<std::pair<std::wstring, std::wstring>> roads;
    };
    for (const Case &c : {Case{"alone", {{L"INTERTVK.RT_SIGNAL.cam", L"INTERTVK.RT_MDEVICE.silent"}}},
                          Case{"beside an answered one",
                               {{L"INTERTVK.RT_SIGNAL.cam", L"INTERTVK.RT_MDEVICE.far"},
                                {L"INTERTVK.RT_SIGNAL.cam", L"INTERTVK.RT_MDEVICE.silent"}}},
                          Case{"beside one opened here",
                               {{L"INTERTVK.RT_SIGNAL.cam", L"INTERTVK.RT_MDEVICE.silent"},
                                {L"RT_SIGNAL.s1", L"RT_MDEVICE.md2"}}}}) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(*link.Request(0xA003, CreateBody({{L"DVR_WALL_ID", {}, {L"INTERTVK.RT_SIGNAL.cam"}}})).status,
                  Master(0));
        Reply open = admin.Request(0x3001, OpenMDeviceWindowsBody(c.roads));
        ASSERT_TRUE(open.status);
        EXPECT_EQ(*open.status, Master(1)) << open.xml;
    }
}

namespace {
// 0x2006 of one mode on `wall` with one window showing `signal`.
std::string AddModeOfWallBody(const std::wstring &id, const std::wstring &wall, const std::wstring &signal)
{
    MODE_RESOURCE mode;
    mode.type = RT_MODE;
    mode.oid = id;
    mode.name = id;
    mode.wallid = wall;
    MODE_WINDOW w;
    w.type = 2; // WT_DSP
    w.rect = {0, 0, 1920, 1080};
    WND_SPATH_NODE hop;
    hop.src.oid = signal;
    hop.src.type = RT_SIGNAL;
    w.spathroad.push_back(hop);
    mode.windows.window.push_back(w);
    pugi::xml_document doc;
    auto root = doc.append_child("request");
    root.append_attribute("version") = 1;
    auto item = root.append_child("record").append_child("item");
    item.append_attribute("type") = "RT_MODE";
    item.append_attribute("detail") = "true";
    item.append_attribute("groupid") = "RT_MODE.ROOT.ID";
    xml_write_resource_record(item.append_child("list").append_child("item"), true, RT_MODE, mode);
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    return out.str();
}
} // namespace

// A mode of a joined system's wall is handed to the link before anything is
// applied here: with its signal in linked form nothing is left to fail
// locally; a window whose signal the link cannot be given fails the mode.
TEST_F(JoinedSystems, AModeOfAJoinedWallIsSplitOffForTheLink)
{
    ASSERT_EQ(*link.Request(0xA003, CreateBody({{L"DVR_WALL_ID", {}, {L"INTERTVK.RT_SIGNAL.cam"}}})).status, Master(0));
    for (const auto &[id, signal] :
         {std::pair{L"RT_MODE.linked", L"RT_SIGNAL.cam"}, std::pair{L"RT_MODE.unlinked", L"RT_SIGNAL.nolink"}}) {
        Reply added = admin.Request(0x2006, AddModeOfWallBody(id, L"INTERTVK.RT_WALL.x", signal));
        ASSERT_TRUE(added.status);
        ASSERT_EQ(*added.status, Master(0)) << added.xml;
    }
    Reply linked = admin.Request(0x3009, Req("<item>RT_MODE.linked</item>"));
    ASSERT_TRUE(linked.status);
    EXPECT_EQ(*linked.status, Master(0)) << linked.xml;
    Reply unlinked = admin.Request(0x3009, Req("<item>RT_MODE.unlinked</item>"));
    ASSERT_TRUE(unlinked.status);
    EXPECT_EQ(*unlinked.status, Master(1)) << unlinked.xml;
}

// The prefix the sender put on this master's own ids comes off; the ids of
// the sender's signals keep it.
TEST(JoinedSystemPrefix, StripsOnlyIdsOfThisMaster)
{
    TVK_RESOURCE_LIST inter{Signal(L"INTERTVK.RT_SIGNAL.theirs")};
    std::list<WND_SPATH_NODE> road(2);
    road.front().src.oid = L"intertvk.RT_SIGNAL.theirs";
    road.front().dest.oid = L"INTERTVK.RT_PROCESSOR.ours";
    road.front().routing.resize(1);
    road.front().routing.front().oid = L"INTERTVK.RT_MATRIX.ours";
    road.back().src.oid = L"INTERTVK.RT_SIGNAL.ours";
    road.back().dest.oid = L"INTERTVK";
    qsv::handlers::StripInterPrefix(inter, road);
    EXPECT_EQ(road.front().src.oid, L"intertvk.RT_SIGNAL.theirs");
    EXPECT_EQ(road.front().dest.oid, L"RT_PROCESSOR.ours");
    EXPECT_EQ(road.front().routing.front().oid, L"RT_MATRIX.ours");
    EXPECT_EQ(road.back().src.oid, L"RT_SIGNAL.ours");
    EXPECT_EQ(road.back().dest.oid, L"INTERTVK") << "the prefix without its dot is no prefix";
}
